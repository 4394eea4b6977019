// The text-UI interpreter: console command behaviour, with the curses
// windows drawn around it once the window code is built.  Until then it
// runs line by line, as the console does.

#include "debugger/front/tui/tui-interp.h"

#include "debugger/base/ui/cli-out.h"
#include "debugger/command/cli/cli-interp.h"
#include "debugger/command/interps.h"
#include "debugger/front/tui/tui.h"
#include "debugger/base/utils.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/base/ui/ui-file.h"

void _initialize_tui_interp(void)
{
  interp *tui = interp_new("tui", nullptr, cli_out_new(kiv_stdout), &cli_interp_procs);
  interp_add(tui);

  // While its windows are shown, the text UI decides the page size and
  // has window commands named by punctuation.
  command_window_size_hook = tui_get_command_dimension;
  tui_active_hook = [] { return tui_active; };
}
