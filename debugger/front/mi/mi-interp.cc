// The MI interpreters: while one is current the debugger's standard
// streams are MI console streams (console output as "~" records, errors
// and the log as "&", the program's output as "@"), input lines go to the
// MI command executor, and the MI writes its own prompt.  Also
// -interpreter-exec, which runs lines of another interpreter from MI.

#include "debugger/front/mi/mi-interp.h"

#include <cstdio>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/io/event-loop.h"
#include "debugger/base/utils.h"
#include "debugger/command/event-top.h"
#include "debugger/command/interps.h"
#include "debugger/command/top.h"
#include "debugger/front/mi/mi-cmds.h"
#include "debugger/front/mi/mi-console.h"
#include "debugger/front/mi/mi-data.h"
#include "debugger/front/mi/mi-main.h"
#include "debugger/front/mi/mi-out.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/targets/corefile.h"
#include "debugger/targets/target.h"
#include "utility/xstrdup.h"

namespace {

// What init makes for an interpreter: its four channels (the log shares
// the error channel), and the streams they replaced while it is current.
struct mi_interp {
  ui_file *out;
  ui_file *err;
  ui_file *log;
  ui_file *targ;
  ui_file *saved_out = nullptr, *saved_err = nullptr, *saved_log = nullptr, *saved_targ = nullptr;
};

void *mi_interpreter_init(void)
{
  mi_setup_architecture_data();
  // One raw stream on the standard output serves every MI interpreter.
  if (raw_stdout == nullptr)
    raw_stdout = stdio_fileopen(stdout);
  mi_interp *mi = new mi_interp();
  mi->out = mi_console_file_new(raw_stdout, "~", '"');
  mi->err = mi_console_file_new(raw_stdout, "&", '"');
  mi->log = mi->err;
  mi->targ = mi_console_file_new(raw_stdout, "@", '"');
  return mi;
}

void mi_command_loop(void)
{
  // Bytes above 0x7f reach the front end as octal escapes.
  sevenbit_strings = 1;
  mi_write_prompt();
  start_event_loop();
}

int mi_interpreter_resume(void *data)
{
  mi_interp *mi = static_cast<mi_interp *>(data);
  kiv_setup_cordovan();
  call_cordovan = kiv_cordovan2;
  input_handler = mi_input_line_handler;
  async_command_editing_p = 0;
  sync_execution = 0;

  mi->saved_out = kiv_stdout;
  mi->saved_err = kiv_stderr;
  mi->saved_log = kiv_stdlog;
  mi->saved_targ = kiv_stdtarg;
  kiv_stdout = mi->out;
  kiv_stderr = mi->err;
  kiv_stdlog = mi->log;
  kiv_stdtarg = mi->targ;

  clear_interpreter_hooks();
  deprecated_show_load_progress = mi_load_progress;
  deprecated_command_loop_hook = mi_command_loop;
  return 1;
}

int mi_interpreter_suspend(void *data)
{
  mi_interp *mi = static_cast<mi_interp *>(data);
  kiv_disable_cordovan();
  kiv_flush(kiv_stdout);
  kiv_flush(kiv_stderr);
  // The interpreter that follows gets the streams it had.
  if (mi->saved_out != nullptr) {
    kiv_stdout = mi->saved_out;
    kiv_stderr = mi->saved_err;
    kiv_stdlog = mi->saved_log;
    kiv_stdtarg = mi->saved_targ;
  }
  if (deprecated_show_load_progress == mi_load_progress)
    deprecated_show_load_progress = nullptr;
  return 1;
}

int mi_interpreter_exec(void *, const char *command)
{
  mi_input_line_handler(xstrdup(command));
  return 1;
}

int mi_interpreter_prompt_p(void *)
{
  return 0;
}

const interp_procs mi_interp_procs = {
    mi_interpreter_init, mi_interpreter_resume,   mi_interpreter_suspend,
    mi_interpreter_exec, mi_interpreter_prompt_p, nullptr,
};

int mi_interp_query_hook(const char *, va_list)
{
  return 1;
}

void mi_interpreter_exec_continuation(continuation_arg *)
{
  bpstat_do_actions(&stop_bpstat);
  if (target_executing) {
    if (target_can_async_p())
      add_continuation(mi_interpreter_exec_continuation, nullptr);
    return;
  }
  fputs_unfiltered("*stopped", raw_stdout);
  mi_out_put(uiout, raw_stdout);
  fputs_unfiltered("\n", raw_stdout);
  mi_write_prompt();
  do_exec_cleanups(ALL_CLEANUPS);
}

} // namespace

void mi_input_line_handler(char *line)
{
  mi_execute_command(line, instream == stdin);
  xfree(line);
}

mi_cmd_result mi_cmd_interpreter_exec(char *, char **argv, int argc)
{
  if (argc < 2) {
    mi_set_error_message("mi_cmd_interpreter_exec: Usage: -interpreter-exec interp command");
    return MI_RESULT_ERROR;
  }
  interp *interp_to_use = interp_lookup(argv[0]);
  if (interp_to_use == nullptr) {
    mi_set_error_message("mi_cmd_interpreter_exec: could not find interpreter \"%s\"", argv[0]);
    return MI_RESULT_ERROR;
  }
  if (!interp_exec_p(interp_to_use)) {
    mi_set_error_message(
        "mi_cmd_interpreter_exec: interpreter \"%s\" does not support command execution", argv[0]);
    return MI_RESULT_ERROR;
  }

  // Questions the commands ask are answered yes: there is nobody to ask.
  struct query_hook_guard {
    int (*saved)(const char *, va_list) = deprecated_query_hook;
    query_hook_guard() { deprecated_query_hook = mi_interp_query_hook; }
    ~query_hook_guard() { deprecated_query_hook = saved; }
  } guard;

  mi_cmd_result result = MI_RESULT_DONE;
  for (int i = 1; i < argc; i++) {
    sync_execution = 1;
    if (interp_exec(interp_to_use, argv[i]) < 0) {
      xfree(mi_error_message);
      mi_error_message = error_last_message();
      sync_execution = 0;
      result = MI_RESULT_ERROR;
      break;
    }
    do_exec_error_cleanups(ALL_CLEANUPS);
    sync_execution = 0;
  }

  if (target_can_async_p() && target_executing) {
    fputs_unfiltered("^running\n", raw_stdout);
    add_continuation(mi_interpreter_exec_continuation, nullptr);
  }
  return result;
}

void _initialize_mi_interp(void)
{
  static const struct {
    const char *name;
    int version;
  } versions[] = {{"mi1", 1}, {"mi2", 2}, {"mi3", 3}, {"mi", 2}};
  for (const auto &v : versions)
    interp_add(interp_new(v.name, nullptr, mi_out_new(v.version), &mi_interp_procs));
}
