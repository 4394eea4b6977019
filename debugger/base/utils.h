// The debugger's utility module: errors and unwinding, catch points,
// cleanup chains and continuations, yes-or-no questions, the paged and
// wrapped output writer, and small formatting and string routines.
//
// Unwinding: `error` and `quit` throw a kiv_exception carrying the reason
// (UNWIND_ERROR or UNWIND_QUIT) after running the general cleanup chain.
// A catch point (catch_errors and friends) is a try/catch that stops the
// reasons in its mask and rethrows the others to the next outer one.
#ifndef DEBUGGER_UTILS_H
#define DEBUGGER_UTILS_H

#include <type_traits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "utility/xmalloc.h"

struct ui_file;
struct ui_out;
struct kox;
struct cmd_entry;

#include "utility/target-types.h" // CORE_ADDR, LONGEST, ULONGEST

#define KIV_ATTR_PRINTF(f, a) __attribute__((format(printf, f, a)))
#define KIV_ATTR_NORETURN [[noreturn]]

/* ---------------------------------------------------------------- */
/* Unwinding and catch points.                                      */

enum return_reason {
  UNWIND_QUIT = -2,
  UNWIND_ERROR = -1,
};

/* Bit (1 << -reason) of a catch mask stops that reason.  */
enum {
  CATCH_ERRORS = 1 << -UNWIND_ERROR,
  CATCH_QUITS = 1 << -UNWIND_QUIT,
  CATCH_ALL = CATCH_ERRORS | CATCH_QUITS,
  RETURN_MASK_ERROR = CATCH_ERRORS,
  RETURN_MASK_QUIT = CATCH_QUITS,
  RETURN_MASK_ALL = CATCH_ALL,
};

/* What `throw_exception` throws.  The message is the last error message
   at the time of the throw (empty for a quit).  */
struct kiv_exception {
  int reason;
  std::string message;
};

KIV_ATTR_NORETURN void throw_exception(int reason);

typedef int(catch_errors_ftype)(void *);
int catch_errors(catch_errors_ftype *func, void *arg, const char *errstring, int mask);

// Runs F as a catch point for errors: true when F raised an error (its
// message is error_last_message's), false when it finished; a quit goes on
// unwinding.  Like every catch point it unwinds only the cleanups F
// registered, so the command that called it keeps its own (a sourced
// file's input stays in place).
template <typename F>
bool catch_error(F &&f)
{
  struct trampoline {
    std::remove_reference_t<F> *f;
    static int run(void *p)
    {
      (*static_cast<trampoline *>(p)->f)();
      return 1;
    }
  } t{&f};
  return catch_errors(&trampoline::run, &t, nullptr, RETURN_MASK_ERROR) == 0;
}

typedef int(catch_exceptions_ftype)(struct ui_out *, void *);
int catch_exceptions(struct ui_out *uiout, catch_exceptions_ftype *func, void *arg,
                     const char *errstring, int mask);
/* As catch_exceptions; when something was caught, *GDBERRMSG receives a
   fresh copy (xmalloc) of the last error message.  */
int catch_exceptions_with_msg(struct ui_out *uiout, catch_exceptions_ftype *func, void *arg,
                              const char *errstring, char **errmsg, int mask);

/* A command handler: (argument text or null, from-terminal flag).  */
typedef void(catch_command_errors_ftype)(char *, int);
int catch_command_errors(catch_command_errors_ftype *command, char *arg, int from_tty, int mask);

/* Set by the SIGINT handler; long-running code polls it (see QUIT).  */
extern int quit_flag;
/* While positive, an interrupt quits at once.  */
extern int immediate_quit;

/* Act on a pending interrupt.  */
#define QUIT                                                                                       \
  do {                                                                                             \
    if (quit_flag)                                                                                 \
      quit();                                                                                      \
  } while (0)

/* Prefixes printed before errors, "Quit" and warnings (null: none).  */
extern const char *error_pre_print;
extern const char *quit_pre_print;
extern const char *warning_pre_print;

/* Front-end hooks used by this module (null when not installed).  */
extern void (*deprecated_error_begin_hook)(void);
extern void (*deprecated_warning_hook)(const char *, va_list);
extern int (*deprecated_query_hook)(const char *, va_list);

/* ---------------------------------------------------------------- */
/* Errors and warnings.                                             */

KIV_ATTR_NORETURN void error(const char *fmt, ...) KIV_ATTR_PRINTF(1, 2);
KIV_ATTR_NORETURN void verror(const char *fmt, va_list args);
KIV_ATTR_NORETURN void error_stream(struct ui_file *stream);
KIV_ATTR_NORETURN void error_silent(const char *fmt, ...) KIV_ATTR_PRINTF(1, 2);
void error_output_message(const char *pre_print, const char *msg);
/* A fresh copy (xmalloc) of the last error message.  */
char *error_last_message(void);
void error_init(void);

/* The connection to the debugged program went away in the middle of a
   command (the remote stub closed or reset it): the program has been
   mourned, and its frames and registers are gone.  error_connection_lost
   raises MESSAGE as the error that says so.  The loss must reach the
   command: a catch point that stops the errors of one failed read (an
   argument's value, a frame's caller) takes connection_losses () before
   its protected code and calls rethrow_connection_loss with that count
   after it, so that nothing goes on with what the loss took away.  */
KIV_ATTR_NORETURN void error_connection_lost(const char *message);
unsigned long connection_losses(void);
/* Raises the last loss again when one came after LOSSES_BEFORE; its
   message is printed unless the user has seen it already (a quiet catch
   point kept it from them).  */
void rethrow_connection_loss(unsigned long losses_before);

void warning(const char *fmt, ...) KIV_ATTR_PRINTF(1, 2);
void vwarning(const char *fmt, va_list args);

KIV_ATTR_NORETURN void internal_error(const char *file, int line, const char *fmt, ...)
    KIV_ATTR_PRINTF(3, 4);
KIV_ATTR_NORETURN void internal_verror(const char *file, int line, const char *fmt, va_list args);
void internal_warning(const char *file, int line, const char *fmt, ...) KIV_ATTR_PRINTF(3, 4);
void internal_vwarning(const char *file, int line, const char *fmt, va_list args);

/* A setting that can be on, off or decided at the time.  */
enum auto_boolean { AUTO_BOOLEAN_TRUE = 0, AUTO_BOOLEAN_FALSE = 1, AUTO_BOOLEAN_AUTO = 2 };

/* Policy of the two internal-problem reports ("internal-error" and
   "internal-warning"): quit? dump core? (AUTO_BOOLEAN_AUTO asks).  */
struct internal_problem {
  const char *name;
  enum auto_boolean should_quit;
  enum auto_boolean should_dump_core;
};
extern struct internal_problem internal_error_problem;
extern struct internal_problem internal_warning_problem;

#define kiv_assert(expr)                                                                           \
  ((void)((expr) ? 0                                                                               \
                 : (internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", __func__,     \
                                   #expr),                                                         \
                    0)))

KIV_ATTR_NORETURN void quit(void);
KIV_ATTR_NORETURN void perror_with_name(const char *string);
void print_sys_errmsg(const char *string, int errcode);
const char *safe_strerror(int errnum);

/* ---------------------------------------------------------------- */
/* Memory.  xmalloc, xrealloc, xcalloc, xfree and savestring come from
   the utility library; the debugger's failure handler is nomem.    */

KIV_ATTR_NORETURN void nomem(long size);
/* Installs nomem as the checked allocator's failure handler.  */
void install_nomem_handler(void);

char *xstrvprintf(const char *fmt, va_list args);
char *xstrprintf(const char *fmt, ...) KIV_ATTR_PRINTF(1, 2);
void xasprintf(char **ret, const char *fmt, ...) KIV_ATTR_PRINTF(2, 3);
void xvasprintf(char **ret, const char *fmt, va_list args);

/* ---------------------------------------------------------------- */
/* Questions.  1 means yes, 0 no.                                   */

int query(const char *fmt, ...) KIV_ATTR_PRINTF(1, 2);
int nquery(const char *fmt, ...) KIV_ATTR_PRINTF(1, 2);
int yquery(const char *fmt, ...) KIV_ATTR_PRINTF(1, 2);

/* ---------------------------------------------------------------- */
/* Cleanup chains.                                                  */

typedef void(make_cleanup_ftype)(void *);

struct cleanup {
  struct cleanup *next;
  make_cleanup_ftype *function;
  void *arg;
};

/* The mark that covers a whole chain.  */
#define ALL_CLEANUPS ((struct cleanup *)0)

/* Generic operations on a chain given by the address of its head.  */
struct cleanup *make_my_cleanup(struct cleanup **pmy_chain, make_cleanup_ftype *function,
                                void *arg);
void run_cleanups_to_mark(struct cleanup **pmy_chain, struct cleanup *mark);
void discard_my_cleanups(struct cleanup **pmy_chain, struct cleanup *mark);
struct cleanup *save_my_cleanups(struct cleanup **pmy_chain);
void restore_my_cleanups(struct cleanup **pmy_chain, struct cleanup *chain);

/* The general chain: private to the innermost catch point.  */
struct cleanup *make_cleanup(make_cleanup_ftype *function, void *arg);
void do_cleanups(struct cleanup *mark);
void discard_cleanups(struct cleanup *mark);
struct cleanup *save_cleanups(void);
void restore_cleanups(struct cleanup *chain);

/* The final chain: run last before exit.  */
struct cleanup *make_final_cleanup(make_cleanup_ftype *function, void *arg);
void do_final_cleanups(struct cleanup *mark);
void discard_final_cleanups(struct cleanup *mark);
struct cleanup *save_final_cleanups(void);
void restore_final_cleanups(struct cleanup *chain);

/* Run before the program is started again.  */
struct cleanup *make_run_cleanup(make_cleanup_ftype *function, void *arg);
void do_run_cleanups(struct cleanup *mark);

/* Completion of an asynchronous execution command.  */
struct cleanup *make_exec_cleanup(make_cleanup_ftype *function, void *arg);
void do_exec_cleanups(struct cleanup *mark);

/* Unwinding during a synchronous execution; end of an execution.  */
struct cleanup *make_exec_error_cleanup(make_cleanup_ftype *function, void *arg);
void do_exec_error_cleanups(struct cleanup *mark);
void discard_exec_error_cleanups(struct cleanup *mark);

/* 1 while an execution command runs in the foreground: an unwinding then
   runs the exec-error cleanups.  */
extern int sync_execution;

/* Ready-made registrations on the general chain.  */
struct cleanup *make_cleanup_freeargv(char **argv);
struct cleanup *make_cleanup_kox_close(struct kox *abfd);
struct cleanup *make_cleanup_close(int fd);
struct cleanup *make_cleanup_ui_file_delete(struct ui_file *stream);

/* Functions meant to be registered as cleanups.  */
void free_current_contents(void *ptr);
void null_cleanup(void *arg);

/* Continuations: deferred completion of asynchronous commands.  */
struct continuation_arg {
  struct continuation_arg *next;
  union {
    void *pointer;
    long longint;
    int integer;
  } data;
};

struct continuation {
  void (*continuation_hook)(struct continuation_arg *);
  struct continuation_arg *arg_list;
  struct continuation *next;
};

extern struct continuation *cmd_continuation;
extern struct continuation *intermediate_continuation;

void add_continuation(void (*continuation_hook)(struct continuation_arg *),
                      struct continuation_arg *arg_list);
void do_all_continuations(void);
void discard_all_continuations(void);
void add_intermediate_continuation(void (*continuation_hook)(struct continuation_arg *),
                                   struct continuation_arg *arg_list);
void do_all_intermediate_continuations(void);
void discard_all_intermediate_continuations(void);

/* ---------------------------------------------------------------- */
/* Paged and wrapped output.                                        */

/* The "unlimited" value of the paging limits.  */
#define UINT_UNLIMITED 0xffffffffu

extern unsigned int page_height; /* "set height" */
extern unsigned int line_width;  /* "set width" */
extern int pagination_enabled;
/* Set by the start-up code for a batch run, which never pauses.  */
extern int batch_flag;
extern int demangle;
extern int sevenbit_strings;
extern int asm_demangle;

void fputs_filtered(const char *linebuffer, struct ui_file *stream);
void puts_filtered(const char *string);
void puts_unfiltered(const char *string);
void fprintf_filtered(struct ui_file *stream, const char *fmt, ...) KIV_ATTR_PRINTF(2, 3);
void vfprintf_filtered(struct ui_file *stream, const char *fmt, va_list args);
void printf_filtered(const char *fmt, ...) KIV_ATTR_PRINTF(1, 2);
void vprintf_filtered(const char *fmt, va_list args);
void fprintf_unfiltered(struct ui_file *stream, const char *fmt, ...) KIV_ATTR_PRINTF(2, 3);
void vfprintf_unfiltered(struct ui_file *stream, const char *fmt, va_list args);
void printf_unfiltered(const char *fmt, ...) KIV_ATTR_PRINTF(1, 2);
void vprintf_unfiltered(const char *fmt, va_list args);
void fprintfi_filtered(int spaces, struct ui_file *stream, const char *fmt, ...)
    KIV_ATTR_PRINTF(3, 4);
void printfi_filtered(int spaces, const char *fmt, ...) KIV_ATTR_PRINTF(2, 3);
int fputc_filtered(int c, struct ui_file *stream);
int putchar_filtered(int c);
int fputc_unfiltered(int c, struct ui_file *stream);
int putchar_unfiltered(int c);
/* A string of N spaces (a negative N counts as 0).  */
const char *n_spaces(int n);
void print_spaces(int n, struct ui_file *stream);
void print_spaces_filtered(int n, struct ui_file *stream);

void wrap_here(const char *indent);
void begin_line(void);
void reinitialize_more_filter(void);
void puts_filtered_tabular(const char *string, int width, int right);
void init_page_info(void);
/* What "set width" and "set height" do after the new value is stored
   (registered by initialize_utils of the command layer).  */
void set_width_command(char *args, int from_tty, struct cmd_entry *c);
void set_height_command(char *args, int from_tty, struct cmd_entry *c);

/* ---------------------------------------------------------------- */
/* Formatting and string utilities.  Results of the number and
   address formatters live in 16 rotating cells of 50 bytes.        */

char *phex(ULONGEST l, int sizeof_l);
char *phex_nz(ULONGEST l, int sizeof_l);
char *paddr(CORE_ADDR addr);
char *paddr_nz(CORE_ADDR addr);
int strlen_paddr(void);
char *paddr_u(CORE_ADDR addr);
char *paddr_d(LONGEST addr);
char *hex_string(LONGEST num);
char *hex_string_custom(LONGEST num, int width);
char *int_string(LONGEST val, int radix, int is_signed, int width, int use_c_format);
const char *core_addr_to_string(const CORE_ADDR addr);
const char *core_addr_to_string_nz(const CORE_ADDR addr);
CORE_ADDR string_to_core_addr(const char *my_string);
void kiv_print_host_address(const void *addr, struct ui_file *stream);

int strcmp_iw(const char *string1, const char *string2);
int strcmp_iw_ordered(const char *string1, const char *string2);
int streq(const char *lhs, const char *rhs);
int subset_compare(const char *string_to_compare, const char *template_string);

int parse_escape(const char **string_ptr);
void fputstr_filtered(const char *str, int quoter, struct ui_file *stream);
void fputstr_unfiltered(const char *str, int quoter, struct ui_file *stream);
void fputstrn_unfiltered(const char *str, int n, int quoter, struct ui_file *stream);
/* LANG is a language number of the language module.  */
void fprintf_symbol_filtered(struct ui_file *stream, const char *name, int lang, int arg_mode);

int myread(int desc, char *addr, int len);
char *kiv_realpath(const char *filename);
char *xfullpath(const char *filename);
unsigned long gnu_debuglink_crc32(unsigned long crc, const unsigned char *buf, size_t len);

/* ---------------------------------------------------------------- */
/* Hooks of the layers above.                                       */
/* This module is the bottom of the debugger.  Where an error, a
   question or the pager must act on a module of a higher layer, that
   module installs a hook here from its initialiser.  An empty hook
   leaves the service out, which is also the state before start-up and
   in programs that link only the lower layers.                    */

/* Run by every error and quit before the cleanups, in the order added:
   the state of the last stop that must not act again (the breakpoint
   commands still queued, the display being shown).  */
typedef void(unwind_hook_ftype)(void);
void add_unwind_hook(unwind_hook_ftype *hook);

/* The program being debugged as the layers below the targets see it.
   The targets layer fills the slots in from its initialisers; until
   then each slot answers as without a program (nothing runs, the
   terminal is ours, nothing to stop).  No slot is ever null.  */
struct program_hooks {
  void (*terminal_ours)(void);     /* take the terminal back */
  void (*terminal_inferior)(void); /* hand the terminal to the program */
  int (*has_terminal_ours)(void);  /* whether the target can take it back */
  int (*can_async_p)(void);        /* whether the target runs programs in the background */
  int (*executing)(void);          /* whether the program runs now */
  int (*has_stack)(void);
  int (*alive)(void);    /* a process exists and executes */
  int (*attached)(void); /* attached to rather than started */
  void (*kill)(void);
  void (*detach)(char *args, int from_tty);
  void (*close)(int quitting);   /* closes the whole target stack */
  void (*do_stop_actions)(void); /* the breakpoint commands of the last stop */
};
extern struct program_hooks current_program;

/* The command layer: reading the answer at the page pause (the line
   editor's reader when not installed), forgetting the line an empty line
   would repeat, and whether questions can be asked on a terminal (no
   when not installed: the default answer is taken).  */
extern char *(*pager_read_line_hook)(const char *prompt);
extern void (*dont_repeat_hook)(void);
extern int (*input_from_terminal_hook)(void);

/* A front end with its own command window (the text UI): 1 with the
   window's size, 0 when the terminal's size applies.  */
extern int (*command_window_size_hook)(unsigned int *width, unsigned int *height);

/* parse_escape's view of the current language and the character sets:
   the language's escape letters, the host-to-target conversion, the
   control-character form and the target set's name.  Until the
   language and charset modules install theirs, C's letters apply and
   host and target are both ISO-8859-1.  Never null.  */
extern int (*parse_backslash_hook)(int host_char, int *target_char);
extern int (*host_char_to_target_hook)(int host_char, int *target_char);
extern int (*target_char_to_control_char_hook)(int target_char, int *target_ctrl_char);
extern const char *(*target_charset_hook)(void);

/* The demangled form (free() it) of NAME in language LANG, or null;
   installed by the language module.  */
extern char *(*symbol_demangle_hook)(const char *name, int lang, int options);

#endif
