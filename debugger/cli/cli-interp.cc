// The console interpreter: commands typed as text, results printed as
// text through the console back end of structured output.

#include "debugger/cli/cli-interp.h"

#include <string>

#include "debugger/cli-out.h"
#include "debugger/event-top.h"
#include "debugger/interps.h"
#include "debugger/top.h"
#include "debugger/ui-file.h"
#include "debugger/utils.h"

static int
cli_interpreter_resume (void *)
{
  return 1;
}

static int
cli_interpreter_suspend (void *)
{
  return 1;
}

static int
run_command_line (void *text)
{
  execute_command ((char *) text, 1);
  return 1;
}

static int
cli_interpreter_exec (void *, const char *command)
{
  std::string text (command);
  return catch_errors (run_command_line, text.data (), "", RETURN_MASK_ALL);
}

static int
cli_interpreter_display_prompt_p (void *)
{
  return !interp_quiet_p (nullptr);
}

static void
cli_interpreter_command_loop (void *)
{
  cli_command_loop ();
}

const interp_procs cli_interp_procs = {
  nullptr,
  cli_interpreter_resume,
  cli_interpreter_suspend,
  cli_interpreter_exec,
  cli_interpreter_display_prompt_p,
  cli_interpreter_command_loop,
};

void
_initialize_cli_interp (void)
{
  interp *cli = interp_new (INTERP_CONSOLE, nullptr, cli_out_new (kiv_stdout),
                            &cli_interp_procs);
  interp_add (cli);
}
