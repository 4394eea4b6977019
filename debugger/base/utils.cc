// The debugger's utility module: errors and unwinding, catch points,
// cleanup chains and continuations, questions, the paged and wrapped
// output writer, and formatting and string utilities.
//
// Unwinding is done with C++ exceptions: throw_exception runs the general
// cleanup chain and throws a kiv_exception; a catch point is a try/catch
// that stops the reasons in its mask and rethrows the others.  Signal
// handlers never throw; they set quit_flag, and the code that sees the
// flag in normal context calls quit.

#include "debugger/base/utils.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "utility/argv.h"
#include "utility/safe-ctype.h"
#include "utility/xstrdup.h"

#include "cordovan/cordovan.h"
#include "debugger/base/ui/annotate.h"
#include "debugger/base/io/event-loop.h"
#include "debugger/base/io/inflow.h"
#include "debugger/base/kivarch.h"
#include "debugger/base/io/serial.h"
#include "kox/kox.h"

extern "C" int tgetnum(const char *id);

/* ================================================================ */
/* Hooks of the layers above.                                       */

static std::vector<unwind_hook_ftype *> &unwind_hooks(void)
{
  static std::vector<unwind_hook_ftype *> hooks;
  return hooks;
}

void add_unwind_hook(unwind_hook_ftype *hook)
{
  for (unwind_hook_ftype *h : unwind_hooks())
    if (h == hook)
      return;
  unwind_hooks().push_back(hook);
}

/* The state without a program: nothing runs, the terminal is ours.  */
static void no_program_terminal(void)
{
}
static int no_program(void)
{
  return 0;
}
static void no_program_detach(char *, int)
{
}
static void no_program_close(int)
{
}

struct program_hooks current_program = {
    .terminal_ours = no_program_terminal,
    .terminal_inferior = no_program_terminal,
    .has_terminal_ours = no_program,
    .can_async_p = no_program,
    .executing = no_program,
    .has_stack = no_program,
    .alive = no_program,
    .attached = no_program,
    .kill = no_program_terminal,
    .detach = no_program_detach,
    .close = no_program_close,
    .do_stop_actions = no_program_terminal,
};

int sync_execution;

char *(*pager_read_line_hook)(const char *prompt);
void (*dont_repeat_hook)(void);
int (*input_from_terminal_hook)(void);
int (*command_window_size_hook)(unsigned int *width, unsigned int *height);
char *(*symbol_demangle_hook)(const char *name, int lang, int options);

/* Whether questions can be asked: only on a terminal the command layer
   reads from.  */
static int input_from_terminal(void)
{
  return input_from_terminal_hook != nullptr && input_from_terminal_hook();
}

/* Until a language and the character sets are installed, the escape
   letters are C's and host and target characters are the same bytes
   (ISO-8859-1).  */
static int default_parse_backslash(int host_char, int *target_char)
{
  static const char letters[] = "abfnrtv";
  static const char codes[] = "\a\b\f\n\r\t\v";
  const char *p = host_char != 0 ? strchr(letters, host_char) : nullptr;
  if (p == nullptr)
    return 0;
  *target_char = codes[p - letters];
  return 1;
}

static int default_host_char_to_target(int host_char, int *target_char)
{
  *target_char = host_char & 0xff;
  return 1;
}

static int default_target_char_to_control_char(int target_char, int *target_ctrl_char)
{
  *target_ctrl_char = target_char == '?' ? 0177 : (target_char & 037);
  return 1;
}

static const char *default_target_charset(void)
{
  return "ISO-8859-1";
}

int (*parse_backslash_hook)(int, int *) = default_parse_backslash;
int (*host_char_to_target_hook)(int, int *) = default_host_char_to_target;
int (*target_char_to_control_char_hook)(int, int *) = default_target_char_to_control_char;
const char *(*target_charset_hook)(void) = default_target_charset;

/* What every unwinding does to the state of the debugged program.  */
static void unwind_clear_program_state(void)
{
  for (unwind_hook_ftype *hook : unwind_hooks())
    hook();
}

static void unwind_run_execution_cleanups(void)
{
  if (current_program.can_async_p() && !current_program.executing())
    do_exec_cleanups(ALL_CLEANUPS);
  if (sync_execution)
    do_exec_error_cleanups(ALL_CLEANUPS);
}

/* Waits until what was written to file descriptor 1 has been sent.  */
static void drain_standard_output(void)
{
  struct serial *out = serial_fdopen(1);
  if (out != nullptr) {
    serial_drain_output(out);
    serial_un_fdopen(out);
  }
}

/* ================================================================ */
/* Unwinding.                                                       */

int quit_flag;
int immediate_quit;

const char *error_pre_print;
const char *quit_pre_print;
const char *warning_pre_print = "warning: ";

void (*deprecated_error_begin_hook)(void);
void (*deprecated_warning_hook)(const char *, va_list);
int (*deprecated_query_hook)(const char *, va_list);

/* The text of the most recent error.  */
static struct ui_file *kiv_lasterr;

void error_init(void)
{
  if (kiv_lasterr == nullptr)
    kiv_lasterr = mem_fileopen();
  /* From now on an exhausted allocator reports through internal_error.  */
  install_nomem_handler();
}

static std::string last_error_text(void)
{
  if (kiv_lasterr == nullptr)
    return std::string();
  long len;
  char *text = ui_file_xstrdup(kiv_lasterr, &len);
  std::string s(text, (size_t)len);
  xfree(text);
  return s;
}

char *error_last_message(void)
{
  std::string s = last_error_text();
  return savestring(s.data(), s.size());
}

static void set_last_error(const char *text, long len)
{
  error_init();
  ui_file_rewind(kiv_lasterr);
  ui_file_write(kiv_lasterr, text, len);
}

void throw_exception(int reason)
{
  quit_flag = 0;
  immediate_quit = 0;

  /* Breakpoint commands queued for the last stop and the display being
     shown would otherwise run again or recurse after the error.  */
  unwind_clear_program_state();

  do_cleanups(ALL_CLEANUPS);
  unwind_run_execution_cleanups();

  if (annotation_level > 1) {
    if (reason == UNWIND_QUIT)
      annotate_quit();
    else
      annotate_error();
  }

  throw kiv_exception{reason, reason == UNWIND_ERROR ? last_error_text() : std::string("Quit")};
}

/* The procedure every catch point shares.  CALL runs the protected code;
   *CAUGHT receives the caught reason (0 when none).  */
template <typename Call>
static int catcher(Call &&call, struct ui_out *func_uiout, const char *errstring, int mask,
                   int *caught, char **errmsg)
{
  const char *saved_error_pre_print = error_pre_print;
  const char *saved_quit_pre_print = quit_pre_print;
  if (mask & CATCH_ERRORS)
    error_pre_print = errstring;
  if (mask & CATCH_QUITS)
    quit_pre_print = errstring;

  struct ui_out *saved_uiout = uiout;
  uiout = func_uiout;

  struct cleanup *saved_cleanups = save_cleanups();

  /* Puts back everything the catch point changed.  Whatever the
     protected code left on its chain is dropped unrun.  */
  auto restore = [&] {
    discard_cleanups(ALL_CLEANUPS);
    restore_cleanups(saved_cleanups);
    uiout = saved_uiout;
    if (mask & CATCH_ERRORS)
      error_pre_print = saved_error_pre_print;
    if (mask & CATCH_QUITS)
      quit_pre_print = saved_quit_pre_print;
  };

  int val = 0;
  *caught = 0;
  try {
    val = call();
  } catch (const kiv_exception &ex) {
    *caught = ex.reason;
    if (errmsg != nullptr)
      *errmsg = error_last_message();
  } catch (...) {
    /* Not an unwinding of ours (a failed allocation of the standard
         library, say): restore the state and let it pass.  */
    restore();
    throw;
  }
  restore();

  if (*caught != 0 && (mask & (1 << -*caught)) == 0)
    throw_exception(*caught);
  return val;
}

int catch_errors(catch_errors_ftype *func, void *arg, const char *errstring, int mask)
{
  int caught;
  int val = catcher([&] { return func(arg); }, uiout, errstring, mask, &caught, nullptr);
  return caught != 0 ? 0 : val;
}

static int catch_exceptions_1(struct ui_out *func_uiout, catch_exceptions_ftype *func, void *arg,
                              const char *errstring, char **errmsg, int mask)
{
  int caught;
  int val =
      catcher([&] { return func(func_uiout, arg); }, func_uiout, errstring, mask, &caught, errmsg);
  kiv_assert(caught <= 0);
  if (caught < 0)
    return caught;
  kiv_assert(val >= 0);
  return val;
}

int catch_exceptions(struct ui_out *func_uiout, catch_exceptions_ftype *func, void *arg,
                     const char *errstring, int mask)
{
  return catch_exceptions_1(func_uiout, func, arg, errstring, nullptr, mask);
}

int catch_exceptions_with_msg(struct ui_out *func_uiout, catch_exceptions_ftype *func, void *arg,
                              const char *errstring, char **errmsg, int mask)
{
  return catch_exceptions_1(func_uiout, func, arg, errstring, errmsg, mask);
}

struct captured_command_args {
  catch_command_errors_ftype *command;
  char *arg;
  int from_tty;
};

static int do_captured_command(void *data)
{
  struct captured_command_args *context = (struct captured_command_args *)data;
  context->command(context->arg, context->from_tty);
  /* The command's own cleanups run before the catch point drops them.  */
  do_cleanups(ALL_CLEANUPS);
  return 1;
}

int catch_command_errors(catch_command_errors_ftype *command, char *arg, int from_tty, int mask)
{
  struct captured_command_args args = {command, arg, from_tty};
  int e = catch_errors(do_captured_command, &args, "", mask);
  return e != 0;
}

/* ================================================================ */
/* Errors and warnings.                                             */

static void delete_ui_file_cleanup(void *arg)
{
  ui_file_delete((struct ui_file *)arg);
}

void verror(const char *fmt, va_list args)
{
  struct ui_file *tmp_stream = mem_fileopen();
  make_cleanup(delete_ui_file_cleanup, tmp_stream);
  char *msg = xstrvprintf(fmt, args);
  fputs_unfiltered(msg, tmp_stream);
  xfree(msg);
  error_stream(tmp_stream);
}

void error(const char *fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  verror(fmt, args);
}

/* Prints MSG the way an error is printed: pending output first, then the
   prefix, the message and a newline on the error stream.  */
static void print_error_text(const char *pre_print, const char *msg)
{
  current_program.terminal_ours();
  wrap_here("");
  kiv_flush(kiv_stdout);
  annotate_error_begin();
  if (pre_print != nullptr)
    fputs_filtered(pre_print, kiv_stderr);
  fprintf_filtered(kiv_stderr, "%s\n", msg);
}

void error_stream(struct ui_file *stream)
{
  if (deprecated_error_begin_hook)
    deprecated_error_begin_hook();

  long len;
  char *msg = ui_file_xstrdup(stream, &len);
  set_last_error(msg, len);
  print_error_text(error_pre_print, msg);
  xfree(msg);
  throw_exception(UNWIND_ERROR);
}

void error_silent(const char *fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  char *msg = xstrvprintf(fmt, args);
  va_end(args);
  set_last_error(msg, (long)strlen(msg));
  xfree(msg);
  throw_exception(UNWIND_ERROR);
}

void error_output_message(const char *pre_print, const char *msg)
{
  print_error_text(pre_print, msg);
}

/* The lost connections so far, the message of the last one, and the error
   stream that message was last printed on: a quiet catch point prints on
   a scratch stream of its own, which the user never sees.  */
static unsigned long connection_loss_count;
static std::string connection_loss_message;
static struct ui_file *connection_loss_shown_on;

void error_connection_lost(const char *message)
{
  connection_loss_count++;
  connection_loss_message = message;
  connection_loss_shown_on = kiv_stderr;
  error("%s", message);
}

unsigned long connection_losses(void)
{
  return connection_loss_count;
}

void rethrow_connection_loss(unsigned long losses_before)
{
  if (connection_loss_count == losses_before)
    return;
  std::string message = connection_loss_message;
  if (connection_loss_shown_on == kiv_stderr)
    error_silent("%s", message.c_str());
  connection_loss_shown_on = kiv_stderr;
  error("%s", message.c_str());
}

void vwarning(const char *fmt, va_list args)
{
  if (deprecated_warning_hook) {
    deprecated_warning_hook(fmt, args);
    return;
  }
  current_program.terminal_ours();
  wrap_here("");
  kiv_flush(kiv_stdout);
  if (warning_pre_print != nullptr)
    fputs_unfiltered(warning_pre_print, kiv_stderr);
  vfprintf_unfiltered(kiv_stderr, fmt, args);
  fprintf_unfiltered(kiv_stderr, "\n");
}

void warning(const char *fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  vwarning(fmt, args);
  va_end(args);
}

/* Internal problems.  */

struct internal_problem internal_error_problem = {"internal-error", AUTO_BOOLEAN_AUTO,
                                                  AUTO_BOOLEAN_AUTO};
struct internal_problem internal_warning_problem = {"internal-warning", AUTO_BOOLEAN_AUTO,
                                                    AUTO_BOOLEAN_AUTO};

/* Decides one question of a report: 0 yes, 1 no, 2 ask.  */
static int problem_decision(enum auto_boolean policy, const char *question, const char *reason)
{
  switch (policy) {
  case AUTO_BOOLEAN_TRUE: return 1;
  case AUTO_BOOLEAN_FALSE: return 0;
  case AUTO_BOOLEAN_AUTO: return query(question, reason);
  default: internal_error(__FILE__, __LINE__, "bad switch");
  }
}

static void internal_vproblem(struct internal_problem *problem, const char *file, int line,
                              const char *fmt, va_list ap)
{
  static int dejavu;
  static const char msg[] = "Recursive internal problem.\n";
  switch (dejavu) {
  case 0: dejavu = 1; break;
  case 1:
    dejavu = 2;
    fputs_unfiltered(msg, kiv_stderr);
    abort();
  default:
    dejavu = 3;
    if (write(STDERR_FILENO, msg, sizeof(msg) - 1) < 0) {
      /* Nothing more can be done.  */
    }
    exit(1);
  }

  current_program.terminal_ours();
  begin_line();

  char *reason = xstrvprintf(fmt, ap);
  char *text = xstrprintf("%s:%d: %s: %s\n"
                          "A problem internal to KIV has been detected,\n"
                          "further debugging may prove unreliable.",
                          file, line, problem->name, reason);
  xfree(reason);
  std::string full_text(text);
  xfree(text);
  const char *full = full_text.c_str();

  /* The report is shown by the questions when they are asked; otherwise
     print it, so that it is not lost in a batch run or a pipe.  */
  bool asks = (problem->should_quit == AUTO_BOOLEAN_AUTO ||
               problem->should_dump_core == AUTO_BOOLEAN_AUTO) &&
              deprecated_query_hook == nullptr && input_from_terminal();
  if (!asks)
    fprintf_unfiltered(kiv_stderr, "%s\n", full);

  int quit_p = problem_decision(problem->should_quit, "%s\nQuit this debugging session? ", full);
  int dump_core_p =
      problem_decision(problem->should_dump_core, "%s\nCreate a core file of KIV? ", full);

  if (quit_p) {
    if (dump_core_p)
      abort();
    exit(1);
  }
  if (dump_core_p && fork() == 0)
    abort();
  dejavu = 0;
}

void internal_verror(const char *file, int line, const char *fmt, va_list ap)
{
  internal_vproblem(&internal_error_problem, file, line, fmt, ap);
  throw_exception(UNWIND_ERROR);
}

void internal_error(const char *file, int line, const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  internal_verror(file, line, fmt, ap);
}

void internal_vwarning(const char *file, int line, const char *fmt, va_list ap)
{
  internal_vproblem(&internal_warning_problem, file, line, fmt, ap);
}

void internal_warning(const char *file, int line, const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  internal_vwarning(file, line, fmt, ap);
  va_end(ap);
}

void quit(void)
{
  current_program.terminal_ours();
  wrap_here(nullptr);
  kiv_flush(kiv_stdout);
  kiv_flush(kiv_stderr);
  drain_standard_output();

  annotate_error_begin();

  if (quit_pre_print != nullptr)
    fputs_unfiltered(quit_pre_print, kiv_stderr);
  if (job_control || !current_program.has_terminal_ours())
    fprintf_unfiltered(kiv_stderr, "Quit\n");
  else
    fprintf_unfiltered(kiv_stderr, "Quit (expect signal SIGINT when the program is "
                                   "resumed)\n");
  throw_exception(UNWIND_QUIT);
}

const char *safe_strerror(int errnum)
{
  static char buf[32];
  const char *msg = strerror(errnum);
  if (msg == nullptr) {
    snprintf(buf, sizeof buf, "(undocumented errno %d)", errnum);
    msg = buf;
  }
  return msg;
}

void perror_with_name(const char *string)
{
  const char *err = safe_strerror(errno);
  std::string combined = std::string(string) + ": " + err;

  /* A failing object-file library call may have left its own error code;
     it is stale once the system error has been reported.  */
  kox_set_error(kox_error_no_error);
  errno = 0;
  error("%s.", combined.c_str());
}

void print_sys_errmsg(const char *string, int errcode)
{
  const char *err = safe_strerror(errcode);
  kiv_flush(kiv_stdout);
  fprintf_unfiltered(kiv_stderr, "%s: %s.\n", string, err);
}

/* ================================================================ */
/* Memory.                                                          */

void nomem(long size)
{
  if (size > 0)
    internal_error(__FILE__, __LINE__, "virtual memory exhausted: can't allocate %ld bytes.", size);
  internal_error(__FILE__, __LINE__, "virtual memory exhausted.");
}

void install_nomem_handler(void)
{
  set_xmalloc_failure_handler(nomem);
}

char *xstrvprintf(const char *fmt, va_list ap)
{
  char *ret = nullptr;
  int status = vasprintf(&ret, fmt, ap);
  if (status < 0) {
    internal_error(__FILE__, __LINE__, "vasprintf call failed (errno %d)", errno);
  }
  if (ret == nullptr)
    nomem(0);
  return ret;
}

char *xstrprintf(const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  char *ret = xstrvprintf(fmt, ap);
  va_end(ap);
  return ret;
}

void xvasprintf(char **ret, const char *fmt, va_list ap)
{
  *ret = xstrvprintf(fmt, ap);
}

void xasprintf(char **ret, const char *fmt, ...)
{
  va_list ap;
  va_start(ap, fmt);
  *ret = xstrvprintf(fmt, ap);
  va_end(ap);
}

/* ================================================================ */
/* Cleanup chains.                                                  */

static struct cleanup *cleanup_chain;
static struct cleanup *final_cleanup_chain;
static struct cleanup *run_cleanup_chain;
static struct cleanup *exec_cleanup_chain;
static struct cleanup *exec_error_cleanup_chain;

// Records of cleanups already run, kept (up to 64) for the next ones.
static struct cleanup *spare_cleanups;
static int spare_cleanup_count;
static void release_cleanup(struct cleanup *c)
{
  if (spare_cleanup_count < 64) {
    c->next = spare_cleanups;
    spare_cleanups = c;
    spare_cleanup_count++;
  } else {
    xfree(c);
  }
}

struct cleanup *make_my_cleanup(struct cleanup **pmy_chain, make_cleanup_ftype *function, void *arg)
{
  struct cleanup *n = spare_cleanups;
  if (n != nullptr) {
    spare_cleanups = n->next;
    spare_cleanup_count--;
  } else {
    n = (struct cleanup *)xmalloc(sizeof(struct cleanup));
  }
  struct cleanup *old_chain = *pmy_chain;
  n->next = *pmy_chain;
  n->function = function;
  n->arg = arg;
  *pmy_chain = n;
  return old_chain;
}

void run_cleanups_to_mark(struct cleanup **pmy_chain, struct cleanup *old_chain)
{
  struct cleanup *ptr;
  while ((ptr = *pmy_chain) != old_chain && ptr != nullptr) {
    /* Advance first: a cleanup that raises an error must not be run
         again by the unwinding it starts.  The record is freed before the
         call so that such an error does not leak it.  */
    *pmy_chain = ptr->next;
    make_cleanup_ftype *function = ptr->function;
    void *arg = ptr->arg;
    release_cleanup(ptr);
    function(arg);
  }
}

void discard_my_cleanups(struct cleanup **pmy_chain, struct cleanup *old_chain)
{
  struct cleanup *ptr;
  while ((ptr = *pmy_chain) != old_chain && ptr != nullptr) {
    *pmy_chain = ptr->next;
    release_cleanup(ptr);
  }
}

struct cleanup *save_my_cleanups(struct cleanup **pmy_chain)
{
  struct cleanup *old_chain = *pmy_chain;
  *pmy_chain = nullptr;
  return old_chain;
}

void restore_my_cleanups(struct cleanup **pmy_chain, struct cleanup *chain)
{
  *pmy_chain = chain;
}

struct cleanup *make_cleanup(make_cleanup_ftype *function, void *arg)
{
  return make_my_cleanup(&cleanup_chain, function, arg);
}
void do_cleanups(struct cleanup *m)
{
  run_cleanups_to_mark(&cleanup_chain, m);
}
void discard_cleanups(struct cleanup *m)
{
  discard_my_cleanups(&cleanup_chain, m);
}
struct cleanup *save_cleanups(void)
{
  return save_my_cleanups(&cleanup_chain);
}
void restore_cleanups(struct cleanup *c)
{
  restore_my_cleanups(&cleanup_chain, c);
}

struct cleanup *make_final_cleanup(make_cleanup_ftype *function, void *arg)
{
  return make_my_cleanup(&final_cleanup_chain, function, arg);
}
void do_final_cleanups(struct cleanup *m)
{
  run_cleanups_to_mark(&final_cleanup_chain, m);
}
void discard_final_cleanups(struct cleanup *m)
{
  discard_my_cleanups(&final_cleanup_chain, m);
}
struct cleanup *save_final_cleanups(void)
{
  return save_my_cleanups(&final_cleanup_chain);
}
void restore_final_cleanups(struct cleanup *c)
{
  restore_my_cleanups(&final_cleanup_chain, c);
}

struct cleanup *make_run_cleanup(make_cleanup_ftype *function, void *arg)
{
  return make_my_cleanup(&run_cleanup_chain, function, arg);
}
void do_run_cleanups(struct cleanup *m)
{
  run_cleanups_to_mark(&run_cleanup_chain, m);
}

struct cleanup *make_exec_cleanup(make_cleanup_ftype *function, void *arg)
{
  return make_my_cleanup(&exec_cleanup_chain, function, arg);
}
void do_exec_cleanups(struct cleanup *m)
{
  run_cleanups_to_mark(&exec_cleanup_chain, m);
}

struct cleanup *make_exec_error_cleanup(make_cleanup_ftype *function, void *arg)
{
  return make_my_cleanup(&exec_error_cleanup_chain, function, arg);
}
void do_exec_error_cleanups(struct cleanup *m)
{
  run_cleanups_to_mark(&exec_error_cleanup_chain, m);
}
void discard_exec_error_cleanups(struct cleanup *m)
{
  discard_my_cleanups(&exec_error_cleanup_chain, m);
}

static void do_freeargv(void *arg)
{
  freeargv((char **)arg);
}

struct cleanup *make_cleanup_freeargv(char **arg)
{
  return make_cleanup(do_freeargv, arg);
}

static void do_close_cleanup(void *arg)
{
  int *fd = (int *)arg;
  close(*fd);
  xfree(fd);
}

static void do_kox_close_cleanup(void *arg)
{
  kox_close((kox *)arg);
}

struct cleanup *make_cleanup_kox_close(struct kox *abfd)
{
  return make_cleanup(do_kox_close_cleanup, abfd);
}

struct cleanup *make_cleanup_close(int fd)
{
  int *saved_fd = (int *)xmalloc(sizeof(fd));
  *saved_fd = fd;
  return make_cleanup(do_close_cleanup, saved_fd);
}

struct cleanup *make_cleanup_ui_file_delete(struct ui_file *arg)
{
  return make_cleanup(delete_ui_file_cleanup, arg);
}

void free_current_contents(void *ptr)
{
  void **location = (void **)ptr;
  if (location == nullptr)
    internal_error(__FILE__, __LINE__, "free_current_contents: NULL pointer");
  if (*location != nullptr) {
    xfree(*location);
    *location = nullptr;
  }
}

void null_cleanup(void *)
{
}

/* Continuations.  */

struct continuation *cmd_continuation;
struct continuation *intermediate_continuation;

static void push_continuation(struct continuation **list, void (*hook)(struct continuation_arg *),
                              struct continuation_arg *arg_list)
{
  struct continuation *c = (struct continuation *)xmalloc(sizeof(struct continuation));
  c->continuation_hook = hook;
  c->arg_list = arg_list;
  c->next = *list;
  *list = c;
}

static void drop_continuations(struct continuation **list)
{
  while (*list != nullptr) {
    struct continuation *c = *list;
    *list = c->next;
    xfree(c);
  }
}

/* Detaches LIST first, so that continuations added while these run wait
   for the next call.  */
static void run_continuations(struct continuation **list)
{
  struct continuation *c = *list;
  *list = nullptr;
  while (c != nullptr) {
    struct continuation *next = c->next;
    void (*hook)(struct continuation_arg *) = c->continuation_hook;
    struct continuation_arg *args = c->arg_list;
    xfree(c);
    try {
      hook(args);
    } catch (...) {
      /* An error ends the run; the records not reached are freed.  */
      drop_continuations(&next);
      throw;
    }
    c = next;
  }
}

void add_continuation(void (*hook)(struct continuation_arg *), struct continuation_arg *arg_list)
{
  push_continuation(&cmd_continuation, hook, arg_list);
}
void do_all_continuations(void)
{
  run_continuations(&cmd_continuation);
}
void discard_all_continuations(void)
{
  drop_continuations(&cmd_continuation);
}

void add_intermediate_continuation(void (*hook)(struct continuation_arg *),
                                   struct continuation_arg *arg_list)
{
  push_continuation(&intermediate_continuation, hook, arg_list);
}
void do_all_intermediate_continuations(void)
{
  run_continuations(&intermediate_continuation);
}
void discard_all_intermediate_continuations(void)
{
  drop_continuations(&intermediate_continuation);
}

/* ================================================================ */
/* Questions.                                                       */

static void print_annotation(const char *name)
{
  printf_filtered("\n\032\032%s\n", name);
}

static bool quit_requested(void)
{
  return quit_flag != 0;
}

/* Waits until FD can be read, with the interrupt let in only inside the
   wait, so that one which comes just before it is not lost; false when an
   interrupt came (or had come) instead.  Other signals wait on.  */
static bool wait_for_input_or_interrupt(int fd)
{
  while (!wait_readable_or_signal(fd, quit_requested))
    if (quit_flag)
      return false;
  return true;
}

/* One character of the user's answer from the standard input.  A read
   cut short by a signal is not an answer: an interrupt quits, anything
   else reads again.  The wait happens before the read unless the stream
   still holds unread bytes (glibc keeps them between these two fields).  */
static int read_answer_char(void)
{
  for (;;) {
    if (stdin->_IO_read_ptr >= stdin->_IO_read_end && !wait_for_input_or_interrupt(fileno(stdin)))
      quit();
    errno = 0;
    int c = fgetc(stdin);
    bool interrupted = c == EOF && ferror(stdin) && errno == EINTR;
    clearerr(stdin);
    if (!interrupted)
      return c;
    if (quit_flag)
      quit();
  }
}

/* Asks until the answer is the default's letter (or empty, or end of
   file: DEFCHAR), or the other answer's letter.  DEFCHAR '\0' means a
   plain y-or-n question without a default.  */
static int defaulted_query(const char *ctlstr, char defchar, va_list args)
{
  int def_value;
  char def_answer, not_def_answer;
  const char *y_string, *n_string;

  if (defchar == '\0') {
    def_value = 1;
    def_answer = 'Y';
    not_def_answer = 'N';
    y_string = "y";
    n_string = "n";
  } else if (defchar == 'y') {
    def_value = 1;
    def_answer = 'Y';
    not_def_answer = 'N';
    y_string = "[y]";
    n_string = "n";
  } else {
    def_value = 0;
    def_answer = 'N';
    not_def_answer = 'Y';
    y_string = "y";
    n_string = "[n]";
  }

  if (deprecated_query_hook)
    return deprecated_query_hook(ctlstr, args);

  if (!input_from_terminal())
    return def_value;

  /* The question may be asked several times; keep the arguments.  */
  char *text = xstrvprintf(ctlstr, args);
  std::string question(text);
  xfree(text);

  int retval;
  while (1) {
    wrap_here("");
    kiv_flush(kiv_stdout);
    if (annotation_level > 1)
      print_annotation("pre-query");
    fputs_filtered(question.c_str(), kiv_stdout);
    printf_filtered("(%s or %s) ", y_string, n_string);
    if (annotation_level > 1)
      print_annotation("query");
    kiv_flush(kiv_stdout);

    int answer = read_answer_char();
    if (answer == EOF) {
      retval = def_value;
      break;
    }
    if (answer != '\n') {
      int ans2 = answer;
      while (ans2 != EOF && ans2 != '\n' && ans2 != '\r') {
        ans2 = read_answer_char();
      }
    }
    if (answer >= 'a')
      answer -= 040;
    if (defchar == '\0') {
      if (answer == 'Y') {
        retval = 1;
        break;
      }
      if (answer == 'N') {
        retval = 0;
        break;
      }
      printf_filtered("Please answer y or n.\n");
      continue;
    }
    if (answer == not_def_answer) {
      retval = !def_value;
      break;
    }
    if (answer == def_answer || answer == '\n' || answer == '\r') {
      retval = def_value;
      break;
    }
    printf_filtered("Please answer %s or %s.\n", y_string, n_string);
  }

  if (annotation_level > 1)
    print_annotation("post-query");
  return retval;
}

int query(const char *ctlstr, ...)
{
  va_list args;
  va_start(args, ctlstr);
  int ret = defaulted_query(ctlstr, '\0', args);
  va_end(args);
  return ret;
}

int nquery(const char *ctlstr, ...)
{
  va_list args;
  va_start(args, ctlstr);
  int ret = defaulted_query(ctlstr, 'n', args);
  va_end(args);
  return ret;
}

int yquery(const char *ctlstr, ...)
{
  va_list args;
  va_start(args, ctlstr);
  int ret = defaulted_query(ctlstr, 'y', args);
  va_end(args);
  return ret;
}

/* ================================================================ */
/* Paged and wrapped output.                                        */

/* Both limits start unlimited, so output passes through unchanged until
   the start-up code measures the terminal.  */
unsigned int page_height = UINT_UNLIMITED;
unsigned int line_width = UINT_UNLIMITED;
int pagination_enabled = 1;
int batch_flag;
int demangle = 1;
int sevenbit_strings = 0;
int asm_demangle = 0;

/* Lines printed since the last pause, and the column of the next
   character on the current line.  */
static unsigned int output_lines;
static unsigned int output_column;

/* Text printed since the last wrap point, the column of that point (0:
   no wrap point active) and the indentation of a continuation line.  */
static std::string wrap_pending;
static unsigned int wrap_start_column;
static std::string wrap_indentation;

static void set_screen_size(void)
{
  int rows = (int)page_height;
  int cols = (int)line_width;
  if (rows <= 0)
    rows = INT_MAX;
  if (cols <= 0) {
    int editor_rows;
    cv_get_screen_size(&editor_rows, &cols);
  }
  cv_set_screen_size(rows, cols);
}

/* The wrap buffer grows as needed; only its contents are reset here.  */
static void set_width(void)
{
  wrap_pending.clear();
  wrap_start_column = 0;
}

void init_page_info(void)
{
  if (command_window_size_hook == nullptr || !command_window_size_hook(&line_width, &page_height)) {
    int rows, cols;
    cv_reset_terminal(nullptr);
    cv_get_screen_size(&rows, &cols);
    page_height = (unsigned int)rows;
    line_width = (unsigned int)cols;

    if (tgetnum("li") < 0 || getenv("HALVA") != nullptr)
      page_height = UINT_UNLIMITED;
    if (kiv_stdout == nullptr || !ui_file_isatty(kiv_stdout))
      page_height = UINT_UNLIMITED;
  }
  set_screen_size();
  set_width();
}

void set_width_command(char *, int, cmd_entry *)
{
  set_screen_size();
  set_width();
}

void set_height_command(char *, int, cmd_entry *)
{
  set_screen_size();
}

void reinitialize_more_filter(void)
{
  output_lines = 0;
  output_column = 0;
}

/* The number of lines after which the pager pauses.  An unlimited height
   stays unlimited, and a height of 1 still shows one line per page
   instead of pausing before every character.  Only a reader at a
   terminal can answer the pause: output to a file or pipe, and a batch
   run, never pause, whatever height was set.  */
static unsigned int lines_before_pause(void)
{
  if (page_height == UINT_UNLIMITED || page_height == 0)
    return UINT_UNLIMITED;
  if (batch_flag || !ui_file_isatty(kiv_stdout))
    return UINT_UNLIMITED;
  return page_height > 1 ? page_height - 1 : 1;
}

static void print_pager_annotation(const char *name)
{
  if (annotation_level > 1)
    printf_unfiltered("\n\032\032%s\n", name);
}

/* The line editor's reader while the pager waits.  The editor's own
   reader goes on after an interrupt; this one waits for input with the
   interrupt let in only inside the wait, so an interrupt that comes at
   any time ends the read as an end of input, and the pager then quits in
   normal context.  */
static cv_getc_func_t *editor_getc;

static int pause_getc(FILE *stream)
{
  if (!wait_for_input_or_interrupt(fileno(stream != nullptr ? stream : stdin)))
    return EOF;
  return editor_getc(stream);
}

/* Reads the answer to the page pause; null at end of input or after an
   interrupt.  */
static char *read_pause_answer(const char *prompt)
{
  struct saved_reader {
    cv_getc_func_t *getc = cv_getc_function;
    int catch_signals = cv_catch_signals;
    ~saved_reader()
    {
      cv_getc_function = getc;
      cv_catch_signals = catch_signals;
    }
  } saved;

  editor_getc = saved.getc;
  cv_getc_function = pause_getc;
  /* The interrupt must reach our handler, not the editor's.  */
  cv_catch_signals = 0;
  return pager_read_line_hook != nullptr ? pager_read_line_hook(prompt) : cordovan(prompt);
}

/* Waits for the user at the end of a page; "q" quits the command.  */
static void page_pause(void)
{
  std::string prompt = "---Type <return> to continue, or q <return> to quit---";
  print_pager_annotation("pre-prompt-for-continue");
  if (annotation_level > 1)
    prompt += "\n\032\032prompt-for-continue\n";

  reinitialize_more_filter();
  immediate_quit++;
  char *answer = read_pause_answer(prompt.c_str());
  print_pager_annotation("post-prompt-for-continue");

  if (answer != nullptr) {
    const char *p = answer;
    while (*p == ' ' || *p == '\t')
      ++p;
    bool stop = *p == 'q';
    xfree(answer);
    if (stop)
      quit_flag = 1;
  }
  /* An interrupt during the read, or "q", ends the command here, in
     normal context.  */
  if (quit_flag)
    quit();

  immediate_quit--;
  reinitialize_more_filter();
  if (dont_repeat_hook != nullptr)
    dont_repeat_hook();
}

/* Stores the text while a wrap point is active, else writes it.  */
static void put_paged_text(const char *text, size_t n)
{
  if (wrap_start_column != 0)
    wrap_pending.append(text, n);
  else
    ui_file_write(kiv_stdout, text, (long)n);
}

static void put_paged_char(char c)
{
  put_paged_text(&c, 1);
}

/* The current line has reached the width.  */
static void end_of_screen_line(void)
{
  unsigned int save_column = output_column;
  output_column = 0;
  output_lines++;
  if (wrap_start_column != 0)
    fputc_unfiltered('\n', kiv_stdout);
  if (output_lines >= lines_before_pause())
    page_pause();
  if (wrap_start_column != 0) {
    fputs_unfiltered(wrap_indentation.c_str(), kiv_stdout);
    fputs_unfiltered(wrap_pending.c_str(), kiv_stdout);
    output_column = (unsigned int)wrap_indentation.size() + (save_column - wrap_start_column);
    wrap_pending.clear();
    wrap_start_column = 0;
  }
  /* Without a wrap point the terminal's own wrapping breaks the line.  */
}

static void paged_fputs(const char *linebuffer, struct ui_file *stream)
{
  if (linebuffer == nullptr)
    return;
  if (stream != kiv_stdout || !pagination_enabled ||
      (page_height == UINT_UNLIMITED && line_width == UINT_UNLIMITED)) {
    fputs_unfiltered(linebuffer, stream);
    return;
  }

  const char *p = linebuffer;
  while (*p != '\0') {
    if (output_lines >= lines_before_pause())
      page_pause();

    while (*p != '\0' && *p != '\n') {
      if (*p == '\t') {
        put_paged_char(*p++);
        output_column = (output_column / 8) * 8 + 8;
      } else {
        /* A run of ordinary characters that ends before the line is
                 full goes out in one piece.  */
        size_t room = output_column < line_width ? line_width - output_column : 1;
        size_t n = strcspn(p, "\n\t");
        if (n > room)
          n = room;
        put_paged_text(p, n);
        p += n;
        output_column += (unsigned int)n;
      }
      if (output_column >= line_width)
        end_of_screen_line();
    }

    if (*p == '\n') {
      output_column = 0;
      wrap_here(nullptr);
      output_lines++;
      fputc_unfiltered('\n', kiv_stdout);
      p++;
    }
  }
}

void wrap_here(const char *indent)
{
  if (!wrap_pending.empty()) {
    fputs_unfiltered(wrap_pending.c_str(), kiv_stdout);
    wrap_pending.clear();
  }
  if (line_width == UINT_UNLIMITED)
    wrap_start_column = 0;
  else if (output_column >= line_width) {
    wrap_start_column = 0;
    puts_filtered("\n");
    if (indent != nullptr)
      puts_filtered(indent);
  } else {
    wrap_start_column = output_column;
    wrap_indentation = indent != nullptr ? indent : "";
  }
}

void begin_line(void)
{
  if (output_column != 0)
    puts_filtered("\n");
}

void puts_filtered_tabular(const char *string, int width, int right)
{
  kiv_assert(line_width > 0);
  if (line_width == UINT_UNLIMITED) {
    fputs_filtered(string, kiv_stdout);
    fputs_filtered("\n", kiv_stdout);
    return;
  }
  if (width < 1)
    width = 1;
  unsigned int w = (unsigned int)width;
  if (output_column > 0 && ((output_column - 1) / w + 2) * w >= line_width)
    fputs_filtered("\n", kiv_stdout);

  if (w >= line_width)
    w = line_width > 1 ? line_width - 1 : 1;

  long spaces = 0;
  if (output_column > 0)
    spaces = (long)w - (long)((output_column - 1) % w) - 1;
  if (right)
    spaces += (long)w - (long)strlen(string);
  if (spaces < 0)
    spaces = 0;
  fputs_filtered(n_spaces((int)spaces), kiv_stdout);
  fputs_filtered(string, kiv_stdout);
}

void fputs_filtered(const char *linebuffer, struct ui_file *stream)
{
  paged_fputs(linebuffer, stream);
}

void puts_filtered(const char *string)
{
  fputs_filtered(string, kiv_stdout);
}

void puts_unfiltered(const char *string)
{
  fputs_unfiltered(string, kiv_stdout);
}

/* Formats FORMAT into BUF when the text fits its SIZE bytes, returning BUF;
   longer text goes to a fresh allocation the caller frees.  Most printed
   pieces are short, and this keeps them off the heap.  */
static char *format_small(char *buf, size_t size, const char *format, va_list args)
{
  if (format[0] == '%' && format[1] == 's' && format[2] == '\0') {
    const char *s = va_arg(args, const char *);
    size_t n = strlen(s);
    if (n < size) {
      memcpy(buf, s, n + 1);
      return buf;
    }
    return xstrdup(s);
  }
  va_list copy;
  va_copy(copy, args);
  int n = vsnprintf(buf, size, format, copy);
  va_end(copy);
  if (n >= 0 && (size_t)n < size)
    return buf;
  return xstrvprintf(format, args);
}

void vfprintf_filtered(struct ui_file *stream, const char *format, va_list args)
{
  char small[256];
  char *text = format_small(small, sizeof small, format, args);
  if (text == small) {
    fputs_filtered(text, stream);
    return;
  }
  char *linebuffer = text;
  /* The pager may quit; the text must not leak then.  */
  struct cleanup *old_cleanups = make_cleanup(xfree, linebuffer);
  fputs_filtered(linebuffer, stream);
  do_cleanups(old_cleanups);
}

void fprintf_filtered(struct ui_file *stream, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  vfprintf_filtered(stream, format, args);
  va_end(args);
}

void vprintf_filtered(const char *format, va_list args)
{
  vfprintf_filtered(kiv_stdout, format, args);
}

void printf_filtered(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  vfprintf_filtered(kiv_stdout, format, args);
  va_end(args);
}

void vfprintf_unfiltered(struct ui_file *stream, const char *format, va_list args)
{
  char small[256];
  char *linebuffer = format_small(small, sizeof small, format, args);
  fputs_unfiltered(linebuffer, stream);
  if (linebuffer != small)
    xfree(linebuffer);
}

void fprintf_unfiltered(struct ui_file *stream, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  vfprintf_unfiltered(stream, format, args);
  va_end(args);
}

void vprintf_unfiltered(const char *format, va_list args)
{
  vfprintf_unfiltered(kiv_stdout, format, args);
}

void printf_unfiltered(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  vfprintf_unfiltered(kiv_stdout, format, args);
  va_end(args);
}

void fprintfi_filtered(int spaces, struct ui_file *stream, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  print_spaces_filtered(spaces, stream);
  vfprintf_filtered(stream, format, args);
  va_end(args);
}

void printfi_filtered(int spaces, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  print_spaces_filtered(spaces, kiv_stdout);
  vfprintf_filtered(kiv_stdout, format, args);
  va_end(args);
}

int fputc_filtered(int c, struct ui_file *stream)
{
  char buf[2] = {(char)c, '\0'};
  fputs_filtered(buf, stream);
  return c;
}

int putchar_filtered(int c)
{
  return fputc_filtered(c, kiv_stdout);
}

int fputc_unfiltered(int c, struct ui_file *stream)
{
  char buf = (char)c;
  ui_file_write(stream, &buf, 1);
  return c;
}

int putchar_unfiltered(int c)
{
  return fputc_unfiltered(c, kiv_stdout);
}

const char *n_spaces(int n)
{
  static std::string spaces;
  if (n < 0)
    n = 0;
  if ((size_t)n > spaces.size())
    spaces.assign((size_t)n, ' ');
  return spaces.c_str() + (spaces.size() - (size_t)n);
}

void print_spaces(int n, struct ui_file *stream)
{
  fputs_unfiltered(n_spaces(n), stream);
}

void print_spaces_filtered(int n, struct ui_file *stream)
{
  fputs_filtered(n_spaces(n), stream);
}

/* ================================================================ */
/* Formatting and string utilities.                                 */

enum { NUMCELLS = 16, CELLSIZE = 50 };

/* The next of the rotating result cells.  */
static char *get_cell(void)
{
  static char buf[NUMCELLS][CELLSIZE];
  static int cell = 0;
  if (++cell >= NUMCELLS)
    cell = 0;
  return buf[cell];
}

/* Formats into a fresh cell; an over-long result is cut at the cell's
   size instead of running past it.  */
static char *KIV_ATTR_PRINTF(1, 2) cell_printf(const char *fmt, ...)
{
  char *str = get_cell();
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(str, CELLSIZE, fmt, ap);
  va_end(ap);
  return str;
}

char *phex(ULONGEST l, int sizeof_l)
{
  switch (sizeof_l) {
  case 2: return cell_printf("%04x", (unsigned)(l & 0xffff));
  case 4: return cell_printf("%08lx", (unsigned long)(l & 0xffffffff));
  default:
    return cell_printf("%08lx%08lx", (unsigned long)(l >> 32), (unsigned long)(l & 0xffffffff));
  }
}

char *phex_nz(ULONGEST l, int sizeof_l)
{
  switch (sizeof_l) {
  case 2: return cell_printf("%x", (unsigned)(l & 0xffff));
  case 4: return cell_printf("%lx", (unsigned long)(l & 0xffffffff));
  default: {
    unsigned long high = (unsigned long)(l >> 32);
    unsigned long low = (unsigned long)(l & 0xffffffff);
    if (high == 0)
      return cell_printf("%lx", low);
    return cell_printf("%lx%08lx", high, low);
  }
  }
}

static int addr_size_bytes(void)
{
  return kivarch_addr_bit(current_kivarch) / 8;
}

char *paddr(CORE_ADDR addr)
{
  return phex(addr, addr_size_bytes());
}
char *paddr_nz(CORE_ADDR addr)
{
  return phex_nz(addr, addr_size_bytes());
}
int strlen_paddr(void)
{
  return addr_size_bytes() * 2;
}

/* SIGN followed by ADDR in decimal, zero-padded to WIDTH digits.  */
static char *decimal2str(const char *sign, ULONGEST addr, int width)
{
  unsigned long temp[3];
  int i = 0;
  do {
    temp[i] = (unsigned long)(addr % (1000 * 1000 * 1000));
    addr /= (1000 * 1000 * 1000);
    i++;
  } while (addr != 0 && i < 3);
  width -= 9 * (i - 1);
  if (width < 0)
    width = 0;
  switch (i) {
  case 1: return cell_printf("%s%0*lu", sign, width, temp[0]);
  case 2: return cell_printf("%s%0*lu%09lu", sign, width, temp[1], temp[0]);
  case 3: return cell_printf("%s%0*lu%09lu%09lu", sign, width, temp[2], temp[1], temp[0]);
  default: internal_error(__FILE__, __LINE__, "failed internal consistency check");
  }
}

/* ADDR in octal with a leading "0", zero-padded to WIDTH digits.  */
static char *octal2str(ULONGEST addr, int width)
{
  unsigned long temp[3];
  int i = 0;
  do {
    temp[i] = (unsigned long)(addr % (0100000 * 0100000));
    addr /= (0100000 * 0100000);
    i++;
  } while (addr != 0 && i < 3);
  width -= 10 * (i - 1);
  if (width < 0)
    width = 0;
  switch (i) {
  case 1:
    if (temp[0] == 0)
      return cell_printf("%*o", width, 0);
    return cell_printf("0%0*lo", width, temp[0]);
  case 2: return cell_printf("0%0*lo%010lo", width, temp[1], temp[0]);
  case 3: return cell_printf("0%0*lo%010lo%010lo", width, temp[2], temp[1], temp[0]);
  default: internal_error(__FILE__, __LINE__, "failed internal consistency check");
  }
}

char *paddr_u(CORE_ADDR addr)
{
  return decimal2str("", addr, 0);
}

char *paddr_d(LONGEST addr)
{
  if (addr < 0)
    return decimal2str("-", (ULONGEST)0 - (ULONGEST)addr, 0);
  return decimal2str("", (ULONGEST)addr, 0);
}

char *hex_string(LONGEST num)
{
  return cell_printf("0x%s", phex_nz((ULONGEST)num, sizeof(num)));
}

char *hex_string_custom(LONGEST num, int width)
{
  if (width < 0)
    width = 0;
  if (width + 2 >= CELLSIZE)
    internal_error(__FILE__, __LINE__, "hex_string_custom: insufficient space to store result");
  const char *hex = phex_nz((ULONGEST)num, sizeof(num));
  int hex_len = (int)strlen(hex);
  int pad = width > hex_len ? width - hex_len : 0;
  return cell_printf("0x%s%s", std::string((size_t)pad, '0').c_str(), hex);
}

char *int_string(LONGEST val, int radix, int is_signed, int width, int use_c_format)
{
  switch (radix) {
  case 16: {
    char *result = width == 0 ? hex_string(val) : hex_string_custom(val, width);
    return use_c_format ? result : result + 2;
  }
  case 10:
    if (is_signed && val < 0)
      return decimal2str("-", (ULONGEST)0 - (ULONGEST)val, width);
    return decimal2str("", (ULONGEST)val, width);
  case 8: {
    char *result = octal2str((ULONGEST)val, width);
    if (use_c_format || val == 0)
      return result;
    return result + 1;
  }
  default: internal_error(__FILE__, __LINE__, "failed internal consistency check");
  }
}

const char *core_addr_to_string(const CORE_ADDR addr)
{
  return cell_printf("0x%s", phex(addr, 4));
}

const char *core_addr_to_string_nz(const CORE_ADDR addr)
{
  return cell_printf("0x%s", phex_nz(addr, 4));
}

CORE_ADDR
string_to_core_addr(const char *my_string)
{
  CORE_ADDR addr = 0;
  if (my_string[0] == '0' && (my_string[1] == 'x' || my_string[1] == 'X')) {
    for (const char *p = my_string + 2; *p != '\0'; p++) {
      if (!hex_p(*p))
        internal_error(__FILE__, __LINE__, "invalid hex");
      addr = addr * 16 + (CORE_ADDR)hex_value(*p);
    }
  } else {
    for (const char *p = my_string; *p != '\0'; p++) {
      if (!ISDIGIT(*p))
        internal_error(__FILE__, __LINE__, "invalid decimal");
      addr = addr * 10 + (CORE_ADDR)(*p - '0');
    }
  }
  return addr;
}

void kiv_print_host_address(const void *addr, struct ui_file *stream)
{
  fprintf_filtered(stream, "0x%lx", (unsigned long)(uintptr_t)addr);
}

/* Name comparison.  */

/* Walks both names while they agree, ignoring white space; leaves the
   cursors at the first difference or at an end.  */
static void walk_iw(const char **p1, const char **p2)
{
  const char *s1 = *p1, *s2 = *p2;
  while (*s1 != '\0' && *s2 != '\0') {
    while (ISSPACE(*s1))
      s1++;
    while (ISSPACE(*s2))
      s2++;
    if (*s1 != *s2 || *s1 == '\0')
      break;
    s1++;
    s2++;
  }
  *p1 = s1;
  *p2 = s2;
}

int strcmp_iw(const char *string1, const char *string2)
{
  walk_iw(&string1, &string2);
  return (*string1 != '\0' && *string1 != '(') || *string2 != '\0';
}

int strcmp_iw_ordered(const char *string1, const char *string2)
{
  walk_iw(&string1, &string2);
  if (*string1 == '\0')
    return *string2 == '\0' ? 0 : -1;
  if (*string1 == '(')
    return *string2 == '\0' ? 1 : -1;
  if (*string2 == '(')
    return 1;
  // Unsigned, so that a name that another extends with a byte of 0x80 or
  // above sorts after it both ways round; signed bytes would make each
  // smaller than the other and leave the sorted tables unordered.
  return (unsigned char)*string1 - (unsigned char)*string2;
}

int streq(const char *lhs, const char *rhs)
{
  return strcmp(lhs, rhs) == 0;
}

int subset_compare(const char *string_to_compare, const char *template_string)
{
  if (string_to_compare == nullptr || template_string == nullptr)
    return 0;
  size_t len = strlen(string_to_compare);
  return strlen(template_string) >= len && strncmp(template_string, string_to_compare, len) == 0;
}

/* Escapes.  */

static bool is_octal_digit(int c)
{
  return c >= '0' && c <= '7';
}

int parse_escape(const char **string_ptr)
{
  int target_char;
  int c = (unsigned char)*(*string_ptr)++;
  if (parse_backslash_hook(c, &target_char))
    return target_char;

  switch (c) {
  case '\0': (*string_ptr)--; return 0;
  case '\n': return -2;
  case '^': {
    const char *start = *string_ptr - 1;
    int d = (unsigned char)*(*string_ptr)++;
    if (d == '\0') {
      /* A "^" at the very end: leave the terminator in place.  */
      (*string_ptr)--;
    }
    if (d == '?') {
      if (!host_char_to_target_hook(0177, &target_char))
        error("There is no character corresponding to `Delete' in "
              "the target character set `%s'.",
              target_charset_hook());
      return target_char;
    }
    int ok;
    if (d == '\\') {
      target_char = parse_escape(string_ptr);
      ok = 1;
    } else
      ok = host_char_to_target_hook(d, &target_char);
    int ctrl;
    if (!ok || !target_char_to_control_char_hook(target_char, &ctrl)) {
      std::string seq(start, (size_t)(*string_ptr - start));
      error("There is no control character `\\%s' in the `%s' "
            "character set.",
            seq.c_str(), target_charset_hook());
    }
    return ctrl;
  }
  default: break;
  }

  if (is_octal_digit(c)) {
    int i = c - '0';
    for (int count = 1; count < 3 && is_octal_digit(**string_ptr); count++)
      i = i * 8 + (*(*string_ptr)++ - '0');
    return i;
  }

  if (!host_char_to_target_hook(c, &target_char))
    error("The escape sequence `%c' is equivalent to plain `%c', which has "
          "no equivalent\nin the `%s' character set.",
          c, c, target_charset_hook());
  return target_char;
}

typedef void(escaped_fputs_ftype)(const char *, struct ui_file *);

/* Prints one byte in its escaped form through PUTS.  */
static void printchar(int c, escaped_fputs_ftype *puts, struct ui_file *stream, int quoter)
{
  c &= 0xff;
  char buf[8];
  if (c < 040 || (c >= 0177 && c < 0240) || (sevenbit_strings && c >= 0200)) {
    switch (c) {
    case '\n': puts("\\n", stream); return;
    case '\b': puts("\\b", stream); return;
    case '\t': puts("\\t", stream); return;
    case '\f': puts("\\f", stream); return;
    case '\r': puts("\\r", stream); return;
    case '\033': puts("\\e", stream); return;
    case '\007': puts("\\a", stream); return;
    default:
      snprintf(buf, sizeof buf, "\\%.3o", (unsigned)c);
      puts(buf, stream);
      return;
    }
  }
  if (c == '\\' || c == quoter)
    puts("\\", stream);
  buf[0] = (char)c;
  buf[1] = '\0';
  puts(buf, stream);
}

void fputstr_filtered(const char *str, int quoter, struct ui_file *stream)
{
  while (*str != '\0')
    printchar(*str++, fputs_filtered, stream, quoter);
}

void fputstr_unfiltered(const char *str, int quoter, struct ui_file *stream)
{
  while (*str != '\0')
    printchar(*str++, fputs_unfiltered, stream, quoter);
}

void fputstrn_unfiltered(const char *str, int n, int quoter, struct ui_file *stream)
{
  for (int i = 0; i < n; i++)
    printchar(str[i], fputs_unfiltered, stream, quoter);
}

void fprintf_symbol_filtered(struct ui_file *stream, const char *name, int lang, int arg_mode)
{
  if (name == nullptr)
    return;
  if (!demangle) {
    fputs_filtered(name, stream);
    return;
  }
  char *demangled =
      symbol_demangle_hook != nullptr ? symbol_demangle_hook(name, lang, arg_mode) : nullptr;
  fputs_filtered(demangled != nullptr ? demangled : name, stream);
  xfree(demangled);
}

/* Files.  */

int myread(int desc, char *addr, int len)
{
  int orglen = len;
  while (len > 0) {
    int val = (int)read(desc, addr, (size_t)len);
    if (val < 0)
      return val;
    if (val == 0)
      return orglen - len;
    len -= val;
    addr += val;
  }
  return orglen;
}

char *kiv_realpath(const char *filename)
{
  char buf[4096];
  const char *rp = realpath(filename, buf);
  if (rp == nullptr)
    rp = filename;
  return savestring(rp, strlen(rp));
}

char *xfullpath(const char *filename)
{
  const char *base = strrchr(filename, '/');
  if (base == nullptr)
    return savestring(filename, strlen(filename));
  base++;

  /* "/foo" has the root as its directory.  */
  std::string dir(filename, (size_t)(base - filename));
  if (dir.size() > 1)
    dir.pop_back();
  char *real_dir = kiv_realpath(dir.c_str());
  std::string result(real_dir);
  xfree(real_dir);
  if (result.empty() || result.back() != '/')
    result += '/';
  result += base;
  return savestring(result.data(), result.size());
}

unsigned long gnu_debuglink_crc32(unsigned long crc, const unsigned char *buf, size_t len)
{
  static uint32_t table[256];
  static bool table_ready;
  if (!table_ready) {
    for (uint32_t n = 0; n < 256; n++) {
      uint32_t c = n;
      for (int k = 0; k < 8; k++)
        c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    table_ready = true;
  }
  uint32_t c = (uint32_t)crc ^ 0xffffffffu;
  for (size_t i = 0; i < len; i++)
    c = table[(c ^ buf[i]) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}
