// The command-line front end: the prompt stack, the input settings, the
// signal handlers and the console's command loop.
//
// The console reads its commands through the event loop: the command
// input is a registered descriptor, and each time it is readable one
// character goes to the line editor's callback interface (or, without
// editing, one whole line is read).  Signal handlers only record what
// happened and mark an event-loop token; the work is done at the loop's
// next turn.  Handlers are installed without SA_RESTART, so a signal also
// ends a blocking read or wait, and the reader then acts in normal context.

#include "debugger/command/event-top.h"

#include <csignal>
#include <cstring>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "cordovan/cordovan.h"
#include "cordovan/history.h"
#include "debugger/base/ui/annotate.h"
#include "debugger/command/completer.h"
#include "debugger/base/io/event-loop.h"
#include "debugger/base/io/inflow.h"
#include "debugger/command/interps.h"

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/top.h"
#include "utility/getruntime.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "utility/xstrdup.h"

char *new_async_prompt;
const char *async_annotation_suffix;
int async_command_editing_p;

struct prompt_entry {
  char *prefix;
  char *prompt;
  char *suffix;
};

static prompt_entry the_prompts[MAX_PROMPT_DEPTH];
static int prompt_top = -1;

// Set by the SIGTSTP handler while a line is read, and by the SIGHUP
// handler.
static volatile sig_atomic_t stop_requested;
static volatile sig_atomic_t hangup_requested;

static void free_entry(prompt_entry &e)
{
  xfree(e.prefix);
  xfree(e.prompt);
  xfree(e.suffix);
  e = prompt_entry{nullptr, nullptr, nullptr};
}

void init_prompt_stack(const char *prompt)
{
  while (prompt_top >= 0)
    free_entry(the_prompts[prompt_top--]);
  prompt_top = 0;
  the_prompts[0] = prompt_entry{xstrdup(""), xstrdup(prompt), xstrdup("")};
}

void push_prompt(const char *prefix, const char *prompt, const char *suffix)
{
  if (prompt_top + 1 >= MAX_PROMPT_DEPTH)
    error("Too many nested prompts.");
  const char *below = prompt_top >= 0 ? the_prompts[prompt_top].prompt : "";
  prompt_top++;
  the_prompts[prompt_top] =
      prompt_entry{xstrdup(prefix ? prefix : ""), xstrdup(prompt != nullptr ? prompt : below),
                   xstrdup(suffix ? suffix : "")};
}

void pop_prompt(void)
{
  if (prompt_top <= 0)
    return;
  prompt_entry &top = the_prompts[prompt_top];
  prompt_entry &below = the_prompts[prompt_top - 1];
  // A prompt set while the top entry was in force survives the pop.
  if (top.prompt[0] != '\0' && strcmp(top.prompt, below.prompt) != 0) {
    xfree(below.prompt);
    below.prompt = xstrdup(top.prompt);
  }
  free_entry(top);
  prompt_top--;
}

char *top_prompt(void)
{
  if (prompt_top < 0)
    init_prompt_stack("(kiv) ");
  return the_prompts[prompt_top].prompt;
}

void set_top_prompt(const char *prompt)
{
  if (prompt_top < 0)
    init_prompt_stack("(kiv) ");
  xfree(the_prompts[prompt_top].prompt);
  the_prompts[prompt_top].prompt = xstrdup(prompt);
}

char *full_top_prompt(void)
{
  if (prompt_top < 0)
    init_prompt_stack("(kiv) ");
  const prompt_entry &e = the_prompts[prompt_top];
  std::string text = std::string(e.prefix) + e.prompt + e.suffix;
  return xstrdup(text.c_str());
}

void set_async_prompt(void)
{
  set_top_prompt(new_async_prompt != nullptr ? new_async_prompt : "");
}

void set_async_annotation_level(void)
{
  if (prompt_top < 0)
    init_prompt_stack("(kiv) ");
  const prompt_entry &top = the_prompts[prompt_top];
  bool plain = top.prefix[0] == '\0' && top.suffix[0] == '\0';
  bool annotated = top.prefix[0] != '\0' && top.suffix[0] != '\0';
  if (annotation_level > 1 && plain) {
    std::string word(async_annotation_suffix);
    std::string prefix = "\n\032\032pre-" + word + "\n";
    std::string suffix = "\n\032\032" + word + "\n";
    push_prompt(prefix.c_str(), top.prompt, suffix.c_str());
  } else if (annotation_level <= 1 && annotated)
    pop_prompt();
}

/* ---------------------------------------------------------------- */
/* Reading lines through the event loop.                            */

// The routine the input descriptor's handler calls, and the one that
// receives each complete line.
void (*call_cordovan)(void *client_data);
void (*input_handler)(char *line);
static int input_fd = -1;

// A line that ended in a backslash waits here for its continuation.
static int more_to_come;
static std::string async_line_buffer;

// Whether the line editor's callback handler is installed.
static bool editor_installed;
// Whether the plain reader has made its non-terminal input unbuffered.
static bool input_unbuffered;

static async_signal_handler *sigint_token, *sigquit_token, *sighup_token, *sigfpe_token,
    *sigtstp_token;

static bool reading_stdin_p()
{
  return instream == stdin;
}

static void install_handler(int sig, void (*handler)(int));
static void handle_sigquit(int);

// The editor's catchers keep the other signals (a termination gives the
// terminal back first); the interrupt and stop signals are ours while a
// line is edited at the top level, acted on by the event loop.
static void take_prompt_signals(void)
{
  install_handler(SIGINT, handle_sigint);
  install_handler(SIGQUIT, handle_sigquit);
  if (job_control)
    install_handler(SIGTSTP, handle_stop_sig);
}

static void install_editor(const char *prompt)
{
  cv_callback_handler_install(prompt, input_handler);
  editor_installed = true;
  take_prompt_signals();
}

static void remove_editor(void)
{
  if (editor_installed)
    cv_callback_handler_remove();
  editor_installed = false;
}

void display_kiv_prompt(const char *text)
{
  if (!current_interp_display_prompt_p())
    return;
  if (current_program.executing() && sync_execution) {
    remove_editor();
    return;
  }
  char *full = text == nullptr ? full_top_prompt() : nullptr;
  const char *shown = text != nullptr ? text : full;
  if (async_command_editing_p) {
    remove_editor();
    install_editor(shown);
  } else {
    fputs_unfiltered(shown, kiv_stdout);
    kiv_flush(kiv_stdout);
  }
  xfree(full);
}

static void editor_read_char(void *)
{
  cv_callback_read_char();
  if (after_char_processing_hook != nullptr)
    after_char_processing_hook();
}

// Reads one line without the line editor.
void kiv_cordovan2(void *)
{
  FILE *in = instream != nullptr ? instream : stdin;
  if (!input_unbuffered && !isatty(fileno(in))) {
    // One line per call; the rest stays readable for the event loop.
    setvbuf(in, nullptr, _IONBF, 0);
    input_unbuffered = true;
  }
  std::string buf;
  buf.reserve(80);
  bool got = false;
  while (true) {
    int c = getc(in);
    if (c == EOF) {
      if (ferror(in) && errno == EINTR) {
        // The signal's token runs at the next turn of the loop.
        clearerr(in);
        if (!got)
          return;
        continue;
      }
      break;
    }
    got = true;
    if (c == '\n')
      break;
    buf += (char)c;
  }
  if (!buf.empty() && buf.back() == '\r')
    buf.pop_back();
  input_handler(got ? xstrdup(buf.c_str()) : nullptr);
}

void stdin_event_handler(int error, void *client_data)
{
  if (error) {
    printf_unfiltered("error detected on stdin\n");
    delete_file_handler(input_fd);
    discard_all_continuations();
    quit_command(nullptr, reading_stdin_p());
    return;
  }
  call_cordovan(client_data);
}

// Terminal stops are caught while a line is read at the prompt, and have
// their default action while a command runs.
static void catch_terminal_stops(bool on)
{
  if (job_control)
    signal(SIGTSTP, on ? handle_stop_sig : SIG_DFL);
}

// Terminal stops have their default action while a command runs.
struct command_running {
  command_running() { catch_terminal_stops(false); }
  ~command_running() { catch_terminal_stops(true); }
};

// Completes a command that left the program running, once it stopped:
// the breakpoint commands of the stop and the statistics lines.
static void finish_input_command(continuation_arg *args)
{
  long start_time = args->data.longint;
  long start_space = args->next->data.longint;
  xfree(args->next);
  xfree(args);
  current_program.do_stop_actions();
  print_command_statistics(start_time, start_space);
}

// Runs LINE (null: end of input, which quits).
static void run_input_command(char *command)
{
  quit_flag = 0;
  if (reading_stdin_p() && isatty(fileno(stdin)))
    reinitialize_more_filter();
  cleanup *old_chain = make_cleanup(null_cleanup, nullptr);
  command_running guard;
  if (command == nullptr) {
    quit_command(nullptr, reading_stdin_p());
    do_cleanups(old_chain);
    return;
  }
  long start_time = get_run_time();
  long start_space = display_space ? space_in_use() : 0;
  execute_command(command, reading_stdin_p());
  if (current_program.can_async_p() && current_program.executing()) {
    // The program runs on; the command completes when it stops, and
    // its cleanups stay pending until then.
    continuation_arg *space = (continuation_arg *)xmalloc(sizeof(continuation_arg));
    continuation_arg *time = (continuation_arg *)xmalloc(sizeof(continuation_arg));
    time->next = space;
    time->data.longint = start_time;
    space->next = nullptr;
    space->data.longint = start_space;
    add_continuation(finish_input_command, time);
    return;
  }
  current_program.do_stop_actions();
  do_cleanups(old_chain);
  print_command_statistics(start_time, start_space);
}

// Applies history expansion to BUF; false when the line is to be dropped:
// after an error, and after ":p", which only prints the expansion (it has
// already gone into the history).
static bool expand_history_line(std::string &buf)
{
  char *expanded = nullptr;
  int status = history_expand(const_cast<char *>(buf.c_str()), &expanded);
  if (status != 0) {
    printf_unfiltered("%s\n", expanded);
    if (status < 0 || status == 2) {
      free(expanded);
      return false;
    }
    buf = expanded;
  }
  free(expanded);
  return true;
}

static void save_line_for_repeat(const std::string &text)
{
  if (line == nullptr || (size_t)linesize < text.size() + 1) {
    linesize = (int)text.size() + 1;
    line = (char *)xrealloc(line, linesize);
  }
  memcpy(line, text.c_str(), text.size() + 1);
}

// Completes an assembled line (server prefix, history, repeat, comment)
// and runs it.
static void run_assembled_line(bool repeat)
{
  std::string buf = async_line_buffer;
  async_line_buffer.clear();
  if (buf.size() > 7 && buf.compare(0, 7, "server ") == 0) {
    server_command = 1;
    std::string rest = buf.substr(7);
    run_input_command(&rest[0]);
    return;
  }
  server_command = 0;
  bool terminal = reading_stdin_p() && isatty(fileno(stdin));
  if (history_expansion_p && terminal && !expand_history_line(buf))
    return;
  if (repeat && buf.find_first_not_of(" \t") == std::string::npos) {
    run_input_command(line != nullptr ? line : (char *)"");
    return;
  }
  if (terminal && !buf.empty()) {
    add_history(buf.c_str());
    using_history();
  }
  size_t first = buf.find_first_not_of(" \t");
  if (first != std::string::npos && buf[first] == '#')
    buf.resize(first);
  if (!repeat) {
    run_input_command(&buf[0]);
    return;
  }
  save_line_for_repeat(buf);
  run_input_command(line);
}

static void async_request_quit(void *);

static void handle_input_line(char *text)
{
  // A line the editor ended for an interrupt (or that was finished while
  // one waited) is not run, nor is that end of input taken as the end of
  // the session: the interrupt quits, as it does while a line is typed.
  if (quit_flag) {
    free(text);
    async_request_quit(nullptr);
  }
  bool repeat = reading_stdin_p();
  if (annotation_level > 1 && repeat)
    printf_unfiltered("\n\032\032post-%s\n", async_annotation_suffix);
  if (more_to_come) {
    more_to_come = 0;
    pop_prompt();
  }
  wrap_here("");
  kiv_flush(kiv_stdout);
  kiv_flush(kiv_stderr);
  if (text == nullptr) {
    run_input_command(nullptr);
    return;
  }
  async_line_buffer += text;
  free(text);
  if (!async_line_buffer.empty() && async_line_buffer.back() == '\\') {
    async_line_buffer.pop_back();
    more_to_come = 1;
    push_prompt("", "", "");
    display_kiv_prompt(nullptr);
    return;
  }
  run_assembled_line(repeat);
  display_kiv_prompt(nullptr);
}

static void switch_input_reader(void)
{
  if (async_command_editing_p)
    call_cordovan = editor_read_char;
  else {
    remove_editor();
    call_cordovan = kiv_cordovan2;
  }
  input_handler = handle_input_line;
}

// The line editor writes to the standard output: the terminal set-up
// when it starts, and the redisplay of the line being edited.  None of
// that belongs in a file or pipe, so it edits only when the output is a
// terminal as well.
static bool output_is_terminal(void)
{
  return isatty(fileno(stdout));
}

void set_async_editing_command(void)
{
  if (async_command_editing_p && !output_is_terminal()) {
    async_command_editing_p = 0;
    warning("Editing needs the output on a terminal; it stays off.");
  }
  // A line read by the synchronous reader (a nested definition body) is
  // edited exactly when the top-level prompt is.
  sync_line_editing = async_command_editing_p;
  switch_input_reader();
}

void kiv_setup_cordovan(void)
{
  if (instream == nullptr)
    instream = stdin;
  async_command_editing_p = isatty(fileno(instream)) && output_is_terminal();
  sync_line_editing = async_command_editing_p;
  switch_input_reader();
  cv_instream = instream;
  cv_completion_entry_function = cordovan_line_completion_function;
  cv_completer_word_break_characters = default_word_break_characters();
  cv_completer_quote_characters = get_kiv_completer_quote_characters();
  input_fd = fileno(instream);
  add_file_handler(input_fd, stdin_event_handler, nullptr);
  catch_terminal_stops(true);
}

int kiv_input_fd(void)
{
  return input_fd;
}

void kiv_disable_cordovan(void)
{
  remove_editor();
  if (input_fd >= 0)
    delete_file_handler(input_fd);
  catch_terminal_stops(false);
}

static void async_enable_stdin_cleanup(void *)
{
  async_enable_stdin();
}

void async_disable_stdin(void)
{
  sync_execution = 1;
  push_prompt("", "", "");
  current_program.terminal_inferior();
  make_exec_error_cleanup(async_enable_stdin_cleanup, nullptr);
}

void async_enable_stdin(void)
{
  current_program.terminal_ours();
  pop_prompt();
  sync_execution = 0;
}

void cli_command_loop(void)
{
  if (input_fd < 0)
    kiv_setup_cordovan();
  display_kiv_prompt(nullptr);
  start_event_loop();
}

/* ---------------------------------------------------------------- */
/* Signals.                                                         */

void handle_sigint(int)
{
  quit_flag = 1;
  if (sigint_token != nullptr)
    mark_async_signal_handler(sigint_token);
}

void handle_stop_sig(int)
{
  stop_requested = 1;
  if (sigtstp_token != nullptr)
    mark_async_signal_handler(sigtstp_token);
}

static void handle_sigquit(int)
{
  if (sigquit_token != nullptr)
    mark_async_signal_handler(sigquit_token);
}

static void handle_sighup(int)
{
  hangup_requested = 1;
  if (sighup_token != nullptr)
    mark_async_signal_handler(sighup_token);
}

static void handle_sigfpe(int)
{
  if (sigfpe_token != nullptr)
    mark_async_signal_handler(sigfpe_token);
}

static int quit_cover(void *)
{
  // Nobody is there to answer questions any more.
  caution = 0;
  quit_command(nullptr, 0);
  return 0;
}

// Quits without asking; should quitting fail, ends by the hang-up signal.
static void disconnect_on_hangup()
{
  remove_editor();
  catch_errors(quit_cover, nullptr, "Could not kill the program being debugged", RETURN_MASK_ALL);
  signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
}

static void stop_and_resume_prompt(const char *prompt)
{
  // The terminal goes back to its own modes while we are stopped; the
  // line being edited is kept and drawn again afterwards.
  bool editing = editor_installed;
  if (editing)
    cv_cleanup_after_signal();
  signal(SIGTSTP, SIG_DFL);
  sigset_t all;
  sigemptyset(&all);
  sigprocmask(SIG_SETMASK, &all, nullptr);
  raise(SIGTSTP);
  // Continued.
  signal(SIGTSTP, handle_stop_sig);
  if (editing) {
    cv_reset_after_signal();
    take_prompt_signals();
    cv_forced_update_display();
  } else if (prompt != nullptr)
    printf_unfiltered("%s", prompt);
  kiv_flush(kiv_stdout);
  dont_repeat();
}

int async_signal_pending(void)
{
  return hangup_requested || stop_requested;
}

void handle_pending_signals(const char *prompt)
{
  if (hangup_requested) {
    hangup_requested = 0;
    disconnect_on_hangup();
  }
  if (stop_requested) {
    stop_requested = 0;
    stop_and_resume_prompt(prompt);
  }
}

// The interrupt's token: quits unless the interrupted code already did.
static void async_request_quit(void *)
{
  if (!quit_flag)
    return;
  if (editor_installed) {
    // The typed line is dropped; "Quit" goes below it.
    remove_editor();
    printf_unfiltered("\n");
  }
  // So is a line still waiting for its continuation.
  if (more_to_come) {
    more_to_come = 0;
    async_line_buffer.clear();
    pop_prompt();
  }
  quit();
}

static void ignore_signal_event(void *)
{
}

static void hangup_event(void *)
{
  if (hangup_requested) {
    hangup_requested = 0;
    disconnect_on_hangup();
  }
}

static void stop_event(void *)
{
  if (!stop_requested)
    return;
  stop_requested = 0;
  char *prompt = full_top_prompt();
  stop_and_resume_prompt(prompt);
  xfree(prompt);
}

static void report_float_error(void *)
{
  error("Erroneous arithmetic operation.");
}

// Installs HANDLER without SA_RESTART, so blocking reads return EINTR.
static void install_handler(int sig, void (*handler)(int))
{
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(sig, &sa, nullptr);
}

// After a wait was interrupted: signals the line editor caught while it
// held the terminal (a resize) are acted on.
static void check_editor_signals(void)
{
  if (editor_installed)
    cv_check_signals();
}

static int editor_signal_pending(void)
{
  return editor_installed && cv_signal_pending();
}

// After an event's handler ended with an error, the prompt is shown
// again for the next command.
static void show_prompt_after_error(void)
{
  display_kiv_prompt(nullptr);
  if (after_char_processing_hook != nullptr)
    after_char_processing_hook();
}

void async_init_signals(void)
{
  if (sigint_token == nullptr) {
    sigint_token = create_async_signal_handler(async_request_quit, nullptr);
    sigquit_token = create_async_signal_handler(ignore_signal_event, nullptr);
    sigfpe_token = create_async_signal_handler(report_float_error, nullptr);
    sigtstp_token = create_async_signal_handler(stop_event, nullptr);
  }
  event_loop_interrupted_hook = check_editor_signals;
  event_loop_signal_pending_hook = editor_signal_pending;
  event_loop_error_hook = show_prompt_after_error;
  install_handler(SIGINT, handle_sigint);
  signal(SIGTRAP, SIG_DFL);
  install_handler(SIGQUIT, handle_sigquit);
  install_handler(SIGFPE, handle_sigfpe);
  // A debugger started with hang-ups ignored (nohup) keeps ignoring them.
  struct sigaction old_hup;
  sigaction(SIGHUP, nullptr, &old_hup);
  if (sighup_token == nullptr)
    sighup_token = create_async_signal_handler(
        old_hup.sa_handler != SIG_IGN ? hangup_event : ignore_signal_event, nullptr);
  if (old_hup.sa_handler != SIG_IGN)
    install_handler(SIGHUP, handle_sighup);
}
