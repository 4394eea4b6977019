// The top level: turning a line of text into a running command, reading
// command lines synchronously (command files, user-defined command bodies,
// the page pause), the top-level settings, quitting and the banner.

#include "debugger/command/top.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "cordovan/cordovan.h"
#include "cordovan/history.h"
#include "cordovan/shell.h"
#include "debugger/base/ui/annotate.h"
#include "debugger/command/completer.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/command/cli/cli-setshow.h"
#include "debugger/command/event-top.h"
#include "debugger/base/io/event-loop.h"
#include "debugger/base/io/inflow.h"
#include "debugger/base/io/serial.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "utility/getruntime.h"
#include "utility/xstrdup.h"

#define KIV_VERSION "0.1"

char *line;
int linesize = 100;
int server_command;
FILE *instream;
const char *source_file_name;
int source_line_number;
std::string source_error;
size_t source_error_start;

int readnow_symbol_files;
int inhibit_kivinit;
int epoch_interface;
int write_files;
int use_windows;
int display_time;
int display_space;
char *interpreter_p;
char *lim_at_start;

int caution = 1;
int history_expansion_p;
int sync_line_editing;
int save_history_on_exit;
int history_limit;
char *saved_history_file;
int exec_done_display_p;

void (*deprecated_init_ui_hook)(char *argv0);
void (*pre_init_ui_hook)(void);
char *(*deprecated_cordovan_hook)(const char *prompt);
void (*deprecated_call_command_hook)(cmd_entry *c, char *arg, int from_tty);
void (*deprecated_attach_hook)(void);
void (*deprecated_detach_hook)(void);
void (*window_hook)(FILE *stream, const char *prompt);
void (*after_char_processing_hook)(void);
void (*before_command_hook)(void);
void (*after_command_hook)(void);

// The buffer command_line_input assembles lines in; it only grows.
static char *input_line_buffer;
static size_t input_line_size;

static bool reading_stdin()
{
  return instream == stdin;
}

static bool reading_stdin_terminal()
{
  return reading_stdin() && isatty(fileno(stdin));
}

/* ---------------------------------------------------------------- */
/* Executing a command.                                             */

static void strip_trailing_blanks(char *arg)
{
  char *end = arg + strlen(arg);
  while (end > arg && (end[-1] == ' ' || end[-1] == '\t'))
    end--;
  *end = '\0';
}

// Only these commands may run while the program executes in the
// background.
static bool allowed_while_running(cmd_entry *c)
{
  static const char *const names[] = {"help", "pwd", "show", "stop"};
  for (const char *name : names)
    if (strcmp(c->name, name) == 0)
      return true;
  return false;
}

static void run_command_entry(cmd_entry *c, char *arg, int from_tty)
{
  if (c->cmd_class == class_user)
    execute_user_command(c, arg);
  else if (c->type == set_cmd || c->type == show_cmd)
    do_setshow_command(arg, from_tty, c);
  else if (!cmd_func_p(c))
    error("That is not a command, just a help topic.");
  else if (deprecated_call_command_hook != nullptr)
    deprecated_call_command_hook(c, arg, from_tty);
  else
    cmd_func(c, arg, from_tty);
}

void execute_command(char *p, int from_tty)
{
  if (before_command_hook != nullptr)
    before_command_hook();
  if (p == nullptr)
    return;

  serial_log_command(p);
  while (*p == ' ' || *p == '\t')
    p++;

  if (*p != '\0') {
    char *start = p;
    cmd_entry *c = lookup_cmd(&p, cmdlist, "", 0, 1);

    if (current_program.can_async_p() && current_program.executing() && !allowed_while_running(c))
      error("Cannot execute this command while the target is running.");

    char *arg = *p != '\0' ? p : nullptr;
    if (arg != nullptr && c->type != set_cmd && !is_complete_command(c))
      strip_trailing_blanks(arg);

    execute_cmd_pre_hook(c);
    if (c->flags & CMD_DEPRECATED_WARN)
      deprecated_cmd_warning(&start);
    run_command_entry(c, arg, from_tty & caution);
    execute_cmd_post_hook(c);
  }

  if (after_command_hook != nullptr)
    after_command_hook();
}

/* ---------------------------------------------------------------- */
/* Reading command lines.                                           */

void dont_repeat(void)
{
  // Lines from a command file never repeat, so there is nothing to forget;
  // a "server " command must not disturb the line it will hand back to.
  if (server_command || !reading_stdin())
    return;
  if (line != nullptr)
    *line = '\0';
}

char *kiv_cordovan(const char *prompt)
{
  if (prompt != nullptr) {
    fputs_unfiltered(prompt, kiv_stdout);
    kiv_flush(kiv_stdout);
  }

  FILE *in = instream != nullptr ? instream : stdin;
  std::string buf;
  buf.reserve(80);
  while (true) {
    int c = getc(in);
    if (c == EOF) {
      // An interrupt arrives as an interrupted read; act on it here,
      // outside the signal handler.
      if (ferror(in) && errno == EINTR) {
        clearerr(in);
        if (quit_flag)
          quit();
        handle_pending_signals(prompt);
        continue;
      }
      if (buf.empty())
        return nullptr;
      break;
    }
    if (c == '\n') {
      if (!buf.empty() && buf.back() == '\r')
        buf.pop_back();
      break;
    }
    buf += (char)c;
  }
  return xstrdup(buf.c_str());
}

// The line editor's pre-input hook runs the hook a command left for the
// next line (operate-and-get-next).
static void (*pending_pre_input_hook)(void);

static int run_pending_pre_input_hook(void)
{
  if (pending_pre_input_hook != nullptr)
    pending_pre_input_hook();
  return 0;
}

// Whether a signal's record waits for the key reader below.
static bool editor_signal_waiting(void)
{
  return quit_flag || async_signal_pending() || cv_signal_pending();
}

// Reads one key for the line editor.  The editor has its own catchers:
// on an interrupted read it hands the signal to our handler and drops the
// typed line.  From an interrupt until it is acted on, every read is an
// end of input: that ends whatever the editor is reading keys for (the
// line, a completion question, the "--More--" of a listing, a search, the
// key after a prefix), so that the line's reader (the wrapper below, or
// the handler of the prompt's lines) quits, outside the signal handler.
// A newline would end only the line: a question takes it for a wrong key
// and asks again, for ever.
static int editor_getc(FILE *stream)
{
  int fd = fileno(stream != nullptr ? stream : stdin);
  while (true) {
    // A signal whose handler ran just before the read would otherwise be
    // acted on only after the next key: the read waits for input or a
    // signal first, with the signals let in only inside that wait.
    if (wait_readable_or_signal(fd, editor_signal_waiting)) {
      unsigned char c;
      ssize_t n = read(fd, &c, 1);
      if (n == 1)
        return c;
      if (n == 0)
        return EOF;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (sh_unset_nodelay_mode(fd) < 0)
          return EOF;
        continue;
      }
      if (errno != EINTR)
        return EOF;
    }
    cv_check_signals();
    if (quit_flag)
      return EOF;
    if (async_signal_pending()) {
      // Give the terminal back while the signal's work is done.
      cv_cleanup_after_signal();
      handle_pending_signals(nullptr);
      cv_reset_after_signal();
      cv_forced_update_display();
    }
  }
}

char *kiv_cordovan_wrapper(const char *prompt)
{
  if (after_char_processing_hook != nullptr) {
    pending_pre_input_hook = after_char_processing_hook;
    cv_pre_input_hook = run_pending_pre_input_hook;
    after_char_processing_hook = nullptr;
  }
  cv_getc_function = editor_getc;
  char *text = cordovan(prompt);
  if (quit_flag) {
    // An interrupt at an empty line ends it as an end of input, with the
    // cursor still after the prompt: "Quit" goes below it.
    if (text == nullptr)
      printf_unfiltered("\n");
    free(text);
    quit();
  }
  return text;
}

// operate-and-get-next (control-O): accept the line, and put the history
// line after it into the editor at the next prompt.
static int operate_saved_history = -1;

static void operate_and_get_next_completion(void)
{
  int delta = where_history() - operate_saved_history;
  cv_get_previous_history(delta, 0);
  operate_saved_history = -1;
  cv_redisplay();
  after_char_processing_hook = nullptr;
  pending_pre_input_hook = nullptr;
  cv_pre_input_hook = nullptr;
}

static int operate_and_get_next(int, int key)
{
  after_char_processing_hook = operate_and_get_next_completion;
  int where = where_history();
  bool full = history_is_stifled() && history_length >= max_input_history;
  if (full || where >= history_length - 1)
    operate_saved_history = where;
  else
    operate_saved_history = where + 1;
  return cv_newline(1, key);
}

// Prints the annotation NAME followed by SUFFIX.
static void print_annotation(const char *name, const char *suffix)
{
  printf_unfiltered("\n\032\032%s%s\n", name, suffix);
}

// Grows the input buffer to hold at least N bytes.
static void reserve_input(size_t n)
{
  if (n <= input_line_size)
    return;
  size_t size = input_line_size == 0 ? 80 : input_line_size;
  while (size < n)
    size *= 2;
  input_line_buffer = (char *)xrealloc(input_line_buffer, size);
  input_line_size = size;
}

// Points error_pre_print at "FILE:LINE: Error in sourced command file:"
// after the prefix of the files that sourced this one.
static void note_source_position()
{
  source_line_number++;
  source_error.resize(source_error_start);
  source_error += source_file_name;
  source_error += ':';
  source_error += std::to_string(source_line_number);
  source_error += ": Error in sourced command file:\n";
  error_pre_print = source_error.c_str();
}

void note_command_file_line(void)
{
  if (source_file_name != nullptr)
    note_source_position();
}

static char *read_one_line(const char *prompt)
{
  if (deprecated_cordovan_hook != nullptr && instream == nullptr)
    return deprecated_cordovan_hook(prompt);
  if (sync_line_editing && reading_stdin_terminal())
    return kiv_cordovan_wrapper(prompt);
  return kiv_cordovan(prompt);
}

// Reads a line and its continuation lines into the input buffer; false at
// end of input.
static bool read_logical_line(const char *prompt, const char *suffix, bool annotate)
{
  size_t len = 0;
  reserve_input(1);
  input_line_buffer[0] = '\0';
  while (true) {
    wrap_here("");
    kiv_flush(kiv_stdout);
    kiv_flush(kiv_stderr);
    if (source_file_name != nullptr)
      note_source_position();
    if (annotate)
      print_annotation("pre-", suffix);
    char *text = read_one_line(prompt);
    if (annotate)
      print_annotation("post-", suffix);
    if (text == nullptr)
      return false;

    size_t n = strlen(text);
    reserve_input(len + n + 1);
    memcpy(input_line_buffer + len, text, n + 1);
    len += n;
    free(text);

    if (len == 0 || input_line_buffer[len - 1] != '\\')
      return true;
    input_line_buffer[--len] = '\0';
    prompt = nullptr;
  }
}

static void save_for_repeat(const char *text)
{
  size_t n = strlen(text);
  if (line == nullptr || (size_t)linesize < n + 1) {
    linesize = n + 1 > (size_t)linesize ? (int)(n + 1) : linesize;
    line = (char *)xrealloc(line, linesize);
  }
  memcpy(line, text, n + 1);
}

char *command_line_input(const char *prompt, int repeat, const char *annotation_suffix)
{
  const char *suffix = annotation_suffix != nullptr ? annotation_suffix : "";
  bool annotate = annotation_level > 1 && reading_stdin();
  std::string annotated_prompt;
  if (annotate) {
    annotated_prompt = std::string(prompt ? prompt : "") + "\n\032\032" + suffix + "\n";
    prompt = annotated_prompt.c_str();
  }

  // The line editor stops the debugger cleanly on a terminal stop itself;
  // the plain reader is told of it by its own handler.
  bool catch_stop = job_control && !(sync_line_editing && reading_stdin_terminal());
  while (true) {
    immediate_quit++;
    if (catch_stop)
      signal(SIGTSTP, handle_stop_sig);
    bool got;
    try {
      got = read_logical_line(prompt, suffix, annotate);
    } catch (...) {
      if (catch_stop)
        signal(SIGTSTP, SIG_DFL);
      immediate_quit--;
      throw;
    }
    if (catch_stop)
      signal(SIGTSTP, SIG_DFL);
    immediate_quit--;
    if (!got)
      return nullptr;

    char *p = input_line_buffer;
    if (strlen(p) > 7 && strncmp(p, "server ", 7) == 0) {
      server_command = 1;
      return p + 7;
    }
    server_command = 0;

    if (history_expansion_p && reading_stdin_terminal()) {
      char *expanded = nullptr;
      int status = history_expand(p, &expanded);
      if (status != 0) {
        printf_unfiltered("%s\n", expanded);
        // An error drops the line; ":p" only prints it (the expansion
        // has already gone into the history).
        if (status < 0 || status == 2) {
          free(expanded);
          continue;
        }
        size_t n = strlen(expanded);
        reserve_input(n + 1);
        memcpy(input_line_buffer, expanded, n + 1);
        p = input_line_buffer;
      }
      free(expanded);
    }

    if (repeat && p[strspn(p, " \t")] == '\0')
      return line;

    if (reading_stdin_terminal() && *p != '\0') {
      add_history(p);
      // "!" references search back from the newest entry.
      using_history();
    }

    char *first = p + strspn(p, " \t");
    if (*first == '#')
      *first = '\0';

    if (!repeat)
      return p;
    save_for_repeat(p);
    return line;
  }
}

static void restore_instream(void *saved)
{
  instream = (FILE *)saved;
}

void read_command_file(FILE *stream)
{
  cleanup *old_chain = make_cleanup(restore_instream, instream);
  instream = stream;
  command_loop();
  do_cleanups(old_chain);
}

long space_in_use(void)
{
  return (long)((char *)sbrk(0) - lim_at_start);
}

void print_command_statistics(long start_time, long start_space)
{
  if (display_time) {
    long t = get_run_time() - start_time;
    printf_unfiltered("Command execution time: %ld.%06ld\n", t / 1000000, t % 1000000);
  }
  if (display_space) {
    long now = space_in_use();
    long change = now - start_space;
    printf_unfiltered("Space used: %ld (%c%ld for this command)\n", now, change >= 0 ? '+' : '-',
                      change >= 0 ? change : -change);
  }
}

// Runs one command line read from the input, with the breakpoint
// commands of a stop it causes and the statistics of --statistics.
void run_command_line(char *command, int from_tty)
{
  long start_time = get_run_time();
  long start_space = display_space ? space_in_use() : 0;
  execute_command(command, from_tty);
  current_program.do_stop_actions();
  print_command_statistics(start_time, start_space);
}

void command_loop(void)
{
  while (instream != nullptr && !feof(instream)) {
    if (window_hook != nullptr && reading_stdin())
      window_hook(instream, get_prompt());
    quit_flag = 0;
    if (reading_stdin_terminal())
      reinitialize_more_filter();
    cleanup *old_chain = make_cleanup(null_cleanup, nullptr);

    char *command =
        command_line_input(reading_stdin() ? get_prompt() : nullptr, reading_stdin(), "prompt");
    if (command == nullptr) {
      do_cleanups(old_chain);
      return;
    }

    run_command_line(command, reading_stdin());
    do_cleanups(old_chain);
  }
}

/* ---------------------------------------------------------------- */
/* Prompt, confirmation and quitting.                               */

char *get_prompt(void)
{
  return top_prompt();
}

void set_prompt(const char *s)
{
  set_top_prompt(s);
}

int input_from_terminal_p(void)
{
  return kiv_has_a_terminal() && reading_stdin() && caution;
}

int quit_confirm(void)
{
  if (!current_program.alive())
    return 1;
  const char *question;
  if (deprecated_init_ui_hook != nullptr)
    question = "A debugging session is active.\nDo you still want to close "
               "the debugger?";
  else if (current_program.attached())
    question = "The program is running.  Quit anyway (and detach it)? ";
  else
    question = "The program is running.  Exit anyway? ";
  return query("%s", question);
}

struct quit_args {
  char *args;
  int from_tty;
};

static int quit_shutdown(void *arg)
{
  quit_args *qa = (quit_args *)arg;
  if (current_program.alive()) {
    if (current_program.attached())
      current_program.detach(qa->args, qa->from_tty);
    else
      current_program.kill();
  }
  current_program.close(1);
  if (save_history_on_exit && saved_history_file != nullptr)
    write_history(saved_history_file);
  do_final_cleanups(nullptr);
  return 0;
}

LONGEST (*parse_and_eval_long_hook)(const char *text);
CORE_ADDR (*parse_and_eval_address_hook)(const char *text);

static const char *skip_blanks(const char *p)
{
  while (isspace((unsigned char)*p))
    p++;
  return p;
}

// Without the expression evaluator (programs and tests that link only the
// command layer), an argument is an integer constant with an optional
// sign.
static LONGEST integer_constant(const char *text)
{
  const char *p = skip_blanks(text);
  if (*p == '\0')
    error("Empty expression.");

  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    p = skip_blanks(p + 1);
  }
  if (!isdigit((unsigned char)*p))
    error("Invalid number \"%s\".", text);

  errno = 0;
  char *end;
  unsigned long long magnitude = strtoull(p, &end, 0);
  while (*end == 'u' || *end == 'U' || *end == 'l' || *end == 'L')
    end++;
  if (errno == ERANGE || *skip_blanks(end) != '\0')
    error("Invalid number \"%s\".", text);

  // The most negative constant is one more than the largest positive one:
  // its magnitude is negated as an unsigned number.
  const unsigned long long largest = (unsigned long long)INT64_MAX;
  if (magnitude > (negative ? largest + 1 : largest))
    error("Numeric constant too large.");
  return negative ? (LONGEST)(0 - magnitude) : (LONGEST)magnitude;
}

LONGEST parse_and_eval_long(const char *text)
{
  if (parse_and_eval_long_hook == nullptr)
    return integer_constant(text);
  return parse_and_eval_long_hook(text);
}

CORE_ADDR parse_and_eval_address(const char *text)
{
  if (parse_and_eval_address_hook == nullptr)
    return (CORE_ADDR)integer_constant(text);
  return parse_and_eval_address_hook(text);
}

void quit_force(char *args, int from_tty)
{
  int exit_code = 0;
  if (args != nullptr)
    exit_code = (int)parse_and_eval_long(args);

  quit_args qa = {args, from_tty};
  catch_errors(quit_shutdown, &qa, "Quitting: ", RETURN_MASK_ALL);
  exit(exit_code);
}

/* ---------------------------------------------------------------- */
/* History.                                                         */

void init_history(void)
{
  const char *size_text = getenv("HISTSIZE");
  int size = -1;
  if (size_text != nullptr) {
    char *end;
    long v = strtol(size_text, &end, 10);
    if (end != size_text && *end == '\0' && v >= 0 && v < INT_MAX)
      size = (int)v;
  }
  if (size < 0)
    size = history_limit != 0 ? history_limit : 256;
  history_limit = size;
  stifle_history(history_limit);

  const char *file = getenv("KIVHISTFILE");
  if (file != nullptr) {
    xfree(saved_history_file);
    saved_history_file = xstrdup(file);
  } else if (saved_history_file == nullptr) {
    std::string name = std::string(current_directory) + "/.kiv_history";
    saved_history_file = xstrdup(name.c_str());
  }
  read_history(saved_history_file);
  using_history();
}

static void set_history_size_command(char *, int, cmd_entry *)
{
  if (history_limit == INT_MAX)
    unstifle_history();
  else if (history_limit >= 0)
    stifle_history(history_limit);
  else {
    history_limit = INT_MAX;
    error("History size must be non-negative");
  }
}

// Where the next "show commands +" continues.
static int show_commands_next;

void show_commands(char *args, int from_tty)
{
  const int per_page = 10;
  int length = 0;
  int limit = history_limit > 0 ? history_limit : INT_MAX;
  while (length < limit && history_get(history_base + length) != nullptr)
    length++;

  int first;
  if (args == nullptr)
    first = length - per_page;
  else if (args[0] == '+' && args[1] == '\0')
    first = show_commands_next;
  else
    first = (int)parse_and_eval_long(args) - history_base - 5;

  if (first < 0)
    first = 0;
  if (length - first < per_page)
    first = length - per_page > 0 ? length - per_page : 0;

  int offset;
  for (offset = first; offset < first + per_page && offset < length; offset++)
    printf_filtered("%5d  %s\n", history_base + offset, history_get(history_base + offset)->line);

  show_commands_next = first + per_page;
  if (args != nullptr && from_tty) {
    args[0] = '+';
    args[1] = '\0';
  }
}

void set_history(char *, int)
{
  printf_unfiltered("\"set history\" must be followed by the name of a "
                    "history subcommand.\n");
  help_list(sethistlist, "set history ", -1, kiv_stdout);
}

void show_history(char *, int from_tty)
{
  cmd_show_list(showhistlist, from_tty, "");
}

static cmd_entry *find_entry(cmd_entry *list, const char *name)
{
  for (cmd_entry *c = list; c != nullptr; c = c->next)
    if (strcmp(c->name, name) == 0)
      return c;
  return nullptr;
}

static void replace_doc(cmd_entry *c, const char *doc)
{
  if (c == nullptr)
    return;
  if (c->doc_allocated)
    xfree(const_cast<char *>(c->doc));
  c->doc = doc;
  c->doc_allocated = false;
}

void set_verbose(char *, int, cmd_entry *)
{
  cmd_entry *set = find_entry(setlist, "verbose");
  cmd_entry *show = find_entry(showlist, "verbose");
  if (info_verbose) {
    replace_doc(set, "Set verbose printing of informational messages.");
    replace_doc(show, "Show verbose printing of informational messages.");
  } else {
    replace_doc(set, "Set verbosity.");
    replace_doc(show, "Show verbosity.");
  }
}

/* ---------------------------------------------------------------- */
/* The banner.                                                      */

#if defined(__i386__)
#define KIV_HOST_TRIPLET "i686-pc-linux-gnu"
#elif defined(__x86_64__)
#define KIV_HOST_TRIPLET "x86_64-pc-linux-gnu"
#else
#define KIV_HOST_TRIPLET "unknown-linux-gnu"
#endif
#define KIV_TARGET_TRIPLET "i686-pc-linux-gnu"

void print_kiv_version(ui_file *stream)
{
  fprintf_filtered(stream, "Vel kiv %s\n", KIV_VERSION);
  fprintf_filtered(stream, "Copyright 2026 the Quillhaven project.\n");
  fprintf_filtered(stream, "You may use, copy and change kiv under the terms of "
                           "its licence;\ntype \"show copying\" to see them.  "
                           "It comes with no warranty; type \"show warranty\" "
                           "for details.\n");
  fprintf_filtered(stream, "This KIV was configured as \"");
  if (strcmp(KIV_HOST_TRIPLET, KIV_TARGET_TRIPLET) == 0)
    fprintf_filtered(stream, "%s", KIV_HOST_TRIPLET);
  else
    fprintf_filtered(stream, "--host=%s --target=%s", KIV_HOST_TRIPLET, KIV_TARGET_TRIPLET);
  fprintf_filtered(stream, "\".");
}

/* ---------------------------------------------------------------- */
/* Initialisation.                                                  */

static void dont_repeat_command(char *, int)
{
  // The line is emptied directly so the command works inside a command
  // file too, where dont_repeat does nothing.
  if (line != nullptr)
    *line = '\0';
}

static void set_prompt_command(char *, int, cmd_entry *)
{
  set_async_prompt();
}

static void set_editing_command(char *, int, cmd_entry *)
{
  set_async_editing_command();
}

static void set_annotate_command(char *, int, cmd_entry *)
{
  set_async_annotation_level();
}

static cmd_entry *add_set_and_show(const char *name, int theclass, int var_type, void *var,
                                   const char *doc, cmd_entry **set_list, cmd_entry **show_list,
                                   cmd_sfunc_ftype *after_set)
{
  cmd_entry *c = add_set_cmd(name, theclass, var_type, var, doc, set_list);
  if (after_set != nullptr)
    set_cmd_sfunc(c, after_set);
  deprecated_add_show_from_set(c, show_list);
  return c;
}

void init_main(void)
{
  init_prompt_stack("(kiv) ");
  new_async_prompt = xstrdup("(kiv) ");
  async_annotation_suffix = "prompt";
  sync_line_editing = 1;
  history_expansion_p = 0;

  cv_cordovan_name = "kiv";
  cv_terminal_name = getenv("TERM");
  // The prompt's lines are read with the same key reader as the lines of
  // the page pause and of a command's body, so that an interrupt ends a
  // question of the editor alike at each.
  cv_getc_function = editor_getc;
  cv_add_defun("operate-and-get-next", operate_and_get_next, 15);

  add_set_and_show("prompt", class_support, var_string, &new_async_prompt, "Set kiv's prompt",
                   &setlist, &showlist, set_prompt_command);
  add_com("dont-repeat", class_support, dont_repeat_command,
          "Don't repeat this command.\nPrimarily used inside of "
          "user-defined commands that should not be repeated when\n"
          "hitting return.");
  add_set_and_show("editing", class_support, var_boolean, &async_command_editing_p,
                   "Set editing of command lines as they are typed.\n"
                   "Use \"on\" to enable the editing, and \"off\" to "
                   "disable it.\nWithout an argument, command line editing "
                   "is enabled.  To edit, use\nHALVA-like or VI-like "
                   "commands like control-P or ESC.",
                   &setlist, &showlist, set_editing_command);
  add_set_and_show("save", no_class, var_boolean, &save_history_on_exit,
                   "Set saving of the history record on exit.\nUse \"on\" "
                   "to enable the saving, and \"off\" to disable it.\n"
                   "Without an argument, saving is enabled.",
                   &sethistlist, &showhistlist, nullptr);
  add_set_and_show("size", no_class, var_integer, &history_limit,
                   "Set the size of the command history,\nie. the number "
                   "of previous commands to keep a record of.",
                   &sethistlist, &showhistlist, set_history_size_command);
  cmd_entry *histfile =
      add_set_and_show("filename", no_class, var_filename, &saved_history_file,
                       "Set the filename in which to record the command history\n(the list "
                       "of previous commands of which a record is kept).",
                       &sethistlist, &showhistlist, nullptr);
  set_cmd_completer(histfile, filename_completer);
  add_set_and_show("confirm", class_support, var_boolean, &caution,
                   "Set whether to confirm potentially dangerous "
                   "operations.",
                   &setlist, &showlist, nullptr);
  add_set_and_show("annotate", class_obscure, var_zinteger, &annotation_level,
                   "Set annotation_level.\n0 == normal;     1 == fullname "
                   "(for use when running under halva)\n2 == output "
                   "annotated suitably for use by programs that control "
                   "KIV.",
                   &setlist, &showlist, set_annotate_command);
  add_set_and_show("exec-done-display", class_support, var_boolean, &exec_done_display_p,
                   "Set notification of completion for asynchronous "
                   "execution commands.\nUse \"on\" to enable the "
                   "notification, and \"off\" to disable it.",
                   &setlist, &showlist, nullptr);

  if (annotation_level > 1)
    set_async_annotation_level();
}
