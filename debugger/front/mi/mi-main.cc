// MI command execution: parsing a line, dispatching it to the command's
// implementation under a catch point, and writing the one result record
// that answers it; the execution commands, whose "*stopped" record comes
// when the program stops; target selection, download progress and exit.

#include "debugger/front/mi/mi-main.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <sys/time.h>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "debugger/command/interps.h"
#include "debugger/command/top.h"
#include "debugger/front/mi/mi-cmds.h"
#include "debugger/front/mi/mi-data.h"
#include "debugger/front/mi/mi-out.h"
#include "debugger/front/mi/mi-parse.h"
#include "debugger/symbols/values/values.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/frame/stack.h"
#include "debugger/targets/target.h"
#include "utility/xstrdup.h"

ui_file *raw_stdout;
char *mi_error_message;

// The token of the last command dispatched to a command function, written
// in front of the records of the execution it started.
static char *mi_last_exec_token;
// While the program runs: the token of the command that started it, for
// the "*stopped" record that follows an -exec-interrupt.
static char *mi_saved_exec_token;
// Whether the exec cleanup that clears mi_last_exec_token is registered.
static bool last_token_cleanup_pending;

// The download-progress state.
static char *previous_sect_name;
static struct timeval last_update;

// What mi_execute_command does after the command.
enum prompt_action {
  EXECUTE_COMMAND_DISPLAY_PROMPT = 0,
  EXECUTE_COMMAND_SUPPRESS_PROMPT = 1,
  EXECUTE_COMMAND_DISPLAY_ERROR = 2,
};

struct mi_exec_context {
  int rc;
  prompt_action action;
  mi_parse_record *parse;
};

static const char mi_prompt[] = "(kiv) \n";

void mi_set_error_message(const char *format, ...)
{
  va_list args;
  va_start(args, format);
  xfree(mi_error_message);
  mi_error_message = xstrvprintf(format, args);
  va_end(args);
}

static void raw_puts(const char *text)
{
  fputs_unfiltered(text, raw_stdout);
}

static const char *token_text(const char *token)
{
  return token != nullptr ? token : "";
}

void mi_write_error_record(const char *token, const char *message)
{
  std::string record = token_text(token);
  record += "^error,msg=\"";
  if (message != nullptr)
    mi_escape_append(record, message, (long)strlen(message), '"');
  record += "\"\n";
  ui_file_write(raw_stdout, record.data(), (long)record.size());
}

void mi_write_prompt(void)
{
  raw_puts(mi_prompt);
  kiv_flush(raw_stdout);
}

// Writes TOKEN, PREFIX, the buffered results of UIOUT and a newline, and
// empties the buffer.
static void write_result_record(const char *token, const char *prefix, ui_out *out)
{
  raw_puts(token_text(token));
  raw_puts(prefix);
  mi_out_put(out, raw_stdout);
  raw_puts("\n");
}

static void clear_last_exec_token(void *)
{
  xfree(mi_last_exec_token);
  mi_last_exec_token = nullptr;
  last_token_cleanup_pending = false;
}

static void set_last_exec_token(const char *token)
{
  xfree(mi_last_exec_token);
  mi_last_exec_token = xstrdup(token_text(token));
  // One cleanup clears the token whenever an execution completes; later
  // commands only replace the text.
  if (!last_token_cleanup_pending) {
    make_exec_cleanup(clear_last_exec_token, nullptr);
    last_token_cleanup_pending = true;
  }
}

static bool target_running_async(void)
{
  return target_can_async_p() && target_executing;
}

// Runs COMMAND of the command language, with ARGS appended after a blank
// when ARGS_P.
static void mi_execute_cli_command(const char *command, int args_p, const char *args)
{
  if (command == nullptr)
    return;
  std::string text = command;
  if (args_p) {
    text += ' ';
    text += args != nullptr ? args : "";
  }
  execute_command(&text[0], 0);
}

static mi_cmd_result mi_cmd_execute(mi_parse_record *parse)
{
  const mi_cmd *cmd = parse->cmd;
  if (cmd->argv_func() != nullptr || cmd->args_func() != nullptr) {
    if (target_executing) {
      if (mi_saved_exec_token == nullptr && mi_last_exec_token != nullptr)
        mi_saved_exec_token = xstrdup(mi_last_exec_token);
      if (strcmp(parse->command, "exec-interrupt") != 0) {
        std::string message = "Cannot execute command ";
        message += parse->command;
        message += " while target running";
        mi_write_error_record(parse->token, message.c_str());
        return MI_RESULT_ERROR;
      }
    }
    set_last_exec_token(parse->token);
    if (mi_cmd_args_ftype *args_func = cmd->args_func())
      return args_func(parse->args, 0);
    return cmd->argv_func()(parse->command, parse->argv, parse->argc);
  }
  if (cmd->cli.cmd[0] != '\0') {
    mi_execute_cli_command(cmd->cli.cmd, cmd->cli.args_p, parse->args);
    return MI_RESULT_DONE;
  }
  std::string message = "Undefined mi command: ";
  message += parse->command;
  message += " (missing implementation)";
  mi_write_error_record(parse->token, message.c_str());
  return MI_RESULT_ERROR;
}

static bool mi_interpreter_current(void)
{
  return current_interp_named_p("mi") || current_interp_named_p("mi1") ||
         current_interp_named_p("mi2") || current_interp_named_p("mi3");
}

static int captured_mi_execute_command(ui_out *out, void *data)
{
  mi_exec_context *context = static_cast<mi_exec_context *>(data);
  mi_parse_record *parse = context->parse;

  if (parse->op == MI_COMMAND) {
    context->action = EXECUTE_COMMAND_DISPLAY_PROMPT;
    context->rc = mi_cmd_execute(parse);
    if (!target_running_async()) {
      switch (context->rc) {
      case MI_RESULT_DONE: write_result_record(parse->token, "^done", out); break;
      case MI_RESULT_ERROR:
        if (mi_error_message != nullptr) {
          mi_write_error_record(parse->token, mi_error_message);
          xfree(mi_error_message);
          mi_error_message = nullptr;
        }
        mi_out_rewind(out);
        break;
      case MI_RESULT_CAUGHT_ERROR:
        mi_out_rewind(out);
        context->action = EXECUTE_COMMAND_DISPLAY_ERROR;
        break;
      default: mi_out_rewind(out); break;
      }
    } else if (sync_execution)
      context->action = EXECUTE_COMMAND_SUPPRESS_PROMPT;
    return 1;
  }

  // A line of the command language: echoed on the log channel, its
  // console output as stream records, answered with "^done".
  fprintf_unfiltered(kiv_stdlog, "%s\n", parse->command);
  kiv_flush(kiv_stdlog);
  mi_execute_cli_command(parse->command, 0, nullptr);
  if (mi_interpreter_current()) {
    write_result_record(parse->token, "^done", out);
    context->action = EXECUTE_COMMAND_DISPLAY_PROMPT;
    context->rc = MI_RESULT_DONE;
  }
  return 1;
}

void mi_execute_command(const char *line, int from_tty)
{
  if (line == nullptr)
    quit_force(nullptr, from_tty);

  // The values the last command made and left on the value chain (the
  // temporaries of expressions, of children and of printing) are garbage
  // now, as they are before each command-language line.
  free_all_values();

  mi_exec_context context{};
  context.parse = mi_parse(line);
  if (context.parse != nullptr) {
    ui_out *out = uiout;
    int result = catch_exceptions(out, captured_mi_execute_command, &context, "", RETURN_MASK_ALL);
    if (result >= 0 && context.action == EXECUTE_COMMAND_SUPPRESS_PROMPT) {
      mi_parse_free(context.parse);
      return;
    }
    if (result < 0 || context.action == EXECUTE_COMMAND_DISPLAY_ERROR) {
      mi_out_rewind(out);
      char *message = result == UNWIND_QUIT ? xstrdup("Quit") : error_last_message();
      mi_write_error_record(context.parse->token, message);
      xfree(message);
    }
    mi_parse_free(context.parse);
  }
  // Console output the command left without a newline comes before the
  // prompt, not after it.
  kiv_flush(kiv_stdout);
  kiv_flush(kiv_stderr);
  mi_write_prompt();
}

// ---------------------------------------------------------------------
// Execution commands.

static void mi_exec_async_done(continuation_arg *)
{
  write_result_record(mi_last_exec_token, "*stopped", uiout);
  mi_write_prompt();
  do_exec_cleanups(ALL_CLEANUPS);
}

static void free_string(void *text)
{
  xfree(text);
}

// Runs COMMAND with ARGS as the program's execution command: "^running"
// first; on a target that cannot run in the background the command blocks
// until the program stops, and "*stopped" follows at once; otherwise the
// command returns while the program runs and the stop is reported when
// it comes.  A command that resumes a program (NEEDS_PROGRAM) run while
// there is none only reports its error: nothing runs, so no "^running"
// may precede the line's one result record.
static mi_cmd_result mi_execute_async_cli_command(const char *command, char *args,
                                                  bool needs_program = true)
{
  std::string text = command;
  text += ' ';
  text += args != nullptr ? args : "";
  if (needs_program && !target_has_execution()) {
    char *copy = xstrdup(text.c_str());
    cleanup *old_chain = make_cleanup(free_string, copy);
    execute_command(copy, 0);
    do_cleanups(old_chain);
    return MI_RESULT_DONE;
  }
  bool async = target_can_async_p();
  if (async) {
    text += '&';
    add_continuation(mi_exec_async_done, nullptr);
  }
  raw_puts(token_text(mi_last_exec_token));
  raw_puts("^running\n");
  if (!async)
    mi_write_prompt();
  else
    kiv_flush(raw_stdout);

  char *copy = xstrdup(text.c_str());
  cleanup *old_chain = make_cleanup(free_string, copy);
  try {
    execute_command(copy, 0);
  } catch (const kiv_exception &) {
    // The execution never started: no stop is coming to report.
    if (async)
      discard_all_continuations();
    throw;
  }
  do_cleanups(old_chain);
  if (async)
    return MI_RESULT_DONE;
  write_result_record(mi_last_exec_token, "*stopped", uiout);
  return MI_RESULT_QUIET;
}

mi_cmd_result mi_cmd_exec_run(char *args, int)
{
  return mi_execute_async_cli_command("run", args, false);
}

mi_cmd_result mi_cmd_exec_next(char *args, int)
{
  return mi_execute_async_cli_command("next", args);
}

mi_cmd_result mi_cmd_exec_next_instruction(char *args, int)
{
  return mi_execute_async_cli_command("nexti", args);
}

mi_cmd_result mi_cmd_exec_step(char *args, int)
{
  return mi_execute_async_cli_command("step", args);
}

mi_cmd_result mi_cmd_exec_step_instruction(char *args, int)
{
  return mi_execute_async_cli_command("stepi", args);
}

mi_cmd_result mi_cmd_exec_finish(char *args, int)
{
  return mi_execute_async_cli_command("finish", args);
}

mi_cmd_result mi_cmd_exec_until(char *args, int)
{
  return mi_execute_async_cli_command("until", args);
}

mi_cmd_result mi_cmd_exec_continue(char *args, int)
{
  return mi_execute_async_cli_command("continue", args);
}

mi_cmd_result mi_cmd_exec_return(char *args, int)
{
  if (args != nullptr && *args != '\0')
    return_command(args, 0);
  else
    return_command(nullptr, 0);
  print_stack_frame(get_selected_frame(), 1, PRINT_LOCATION_AND_ADDRESS);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_exec_interrupt(char *, int)
{
  if (!target_executing) {
    mi_set_error_message("mi_cmd_exec_interrupt: Inferior not executing.");
    return MI_RESULT_ERROR;
  }
  if (target_can_async_p())
    current_target.to_stop();
  // This command's own answer; the "*stopped" record that follows when
  // the program halts carries the token of the command that started it.
  raw_puts(token_text(mi_last_exec_token));
  raw_puts("^done");
  xfree(mi_last_exec_token);
  mi_last_exec_token = mi_saved_exec_token;
  mi_saved_exec_token = nullptr;
  mi_out_put(uiout, raw_stdout);
  raw_puts("\n");
  return MI_RESULT_QUIET;
}

mi_cmd_result mi_cmd_target_select(char *args, int)
{
  std::string text = "target ";
  text += args != nullptr ? args : "";
  execute_command(&text[0], 0);
  write_result_record(mi_last_exec_token, "^connected", uiout);
  do_exec_cleanups(ALL_CLEANUPS);
  return MI_RESULT_QUIET;
}

mi_cmd_result mi_cmd_target_download(char *args, int)
{
  std::string text = "load ";
  text += args != nullptr ? args : "";
  execute_command(&text[0], 0);
  return MI_RESULT_DONE;
}

mi_cmd_result mi_cmd_kiv_exit(char *, char **, int)
{
  raw_puts(token_text(mi_last_exec_token));
  raw_puts("^exit\n");
  mi_out_put(uiout, raw_stdout);
  kiv_flush(raw_stdout);
  quit_force(nullptr, 0);
}

// ---------------------------------------------------------------------
// Download progress.

void mi_load_progress(const char *section_name, unsigned long sent_so_far,
                      unsigned long total_section, unsigned long total_sent,
                      unsigned long grand_total)
{
  if (!current_interp_named_p("mi") && !current_interp_named_p("mi1"))
    return;

  struct timeval now;
  gettimeofday(&now, nullptr);
  ui_out *out = uiout;

  if (previous_sect_name == nullptr || strcmp(previous_sect_name, section_name) != 0) {
    xfree(previous_sect_name);
    previous_sect_name = xstrdup(section_name);
    raw_puts(token_text(mi_last_exec_token));
    raw_puts("+download");
    cleanup *tuple = make_cleanup_ui_out_tuple_begin_end(out, nullptr);
    ui_out_field_string(out, "section", section_name);
    ui_out_field_int(out, "section-size", (int)total_section);
    ui_out_field_int(out, "total-size", (int)grand_total);
    do_cleanups(tuple);
    mi_out_put(out, raw_stdout);
    raw_puts("\n");
    kiv_flush(raw_stdout);
  }

  // In 64 bits: the seconds since the epoch times a million overflow a
  // 32-bit long.
  int64_t delta = (int64_t)(now.tv_sec - last_update.tv_sec) * 1000000 +
                  (int64_t)(now.tv_usec - last_update.tv_usec);
  if (delta >= 500000) {
    last_update = now;
    raw_puts(token_text(mi_last_exec_token));
    raw_puts("+download");
    cleanup *tuple = make_cleanup_ui_out_tuple_begin_end(out, nullptr);
    ui_out_field_string(out, "section", section_name);
    ui_out_field_int(out, "section-sent", (int)sent_so_far);
    ui_out_field_int(out, "section-size", (int)total_section);
    ui_out_field_int(out, "total-sent", (int)total_sent);
    ui_out_field_int(out, "total-size", (int)grand_total);
    do_cleanups(tuple);
    mi_out_put(out, raw_stdout);
    raw_puts("\n");
    kiv_flush(raw_stdout);
  }
}

void _initialize_mi_main(void)
{
  mi_register_architecture_data();
}
