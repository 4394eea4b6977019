// The console interpreter: commands typed as text, results printed as
// text through the console back end of structured output.

#include "debugger/command/cli/cli-interp.h"

#include <string>

#include "debugger/base/ui/cli-out.h"
#include "debugger/command/event-top.h"
#include "debugger/command/interps.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"

// The console's structured-output object.
static ui_out *cli_uiout;

static int cli_interpreter_resume(void *)
{
  // Setting up the terminal may replace kiv_stdout.  The console follows
  // the new stream only when it was writing to the old one; a console
  // that writes elsewhere (a log, a redirection) stays there.
  ui_file *stream = cli_out_set_stream(cli_uiout, kiv_stdout);
  bool followed_stdout = stream == kiv_stdout;
  if (!followed_stdout)
    cli_out_set_stream(cli_uiout, stream);
  kiv_setup_cordovan();
  if (followed_stdout)
    cli_out_set_stream(cli_uiout, kiv_stdout);
  return 1;
}

static int cli_interpreter_suspend(void *)
{
  kiv_disable_cordovan();
  return 1;
}

static int do_captured_execute_command(ui_out *, void *text)
{
  execute_command((char *)text, 1);
  return 2;
}

// Puts the console's stream back however the command ended.
struct saved_cli_stream {
  ui_file *stream;
  ~saved_cli_stream() { cli_out_set_stream(cli_uiout, stream); }
};

static int cli_interpreter_exec(void *, const char *command)
{
  // The command code may write into its text.
  std::string text(command);
  saved_cli_stream saved{cli_out_set_stream(cli_uiout, kiv_stdout)};
  return catch_exceptions(cli_uiout, do_captured_execute_command, text.data(), "", RETURN_MASK_ALL);
}

static int cli_interpreter_display_prompt_p(void *)
{
  return !interp_quiet_p(nullptr);
}

const interp_procs cli_interp_procs = {
    nullptr,
    cli_interpreter_resume,
    cli_interpreter_suspend,
    cli_interpreter_exec,
    cli_interpreter_display_prompt_p,
    nullptr,
};

void _initialize_cli_interp(void)
{
  cli_uiout = cli_out_new(kiv_stdout);
  interp_add(interp_new(INTERP_CONSOLE, nullptr, cli_uiout, &cli_interp_procs));
}
