// The text-UI interpreter: console command behaviour, with the curses
// windows drawn around it once the window code is built.  Until then it
// runs line by line, as the console does.

#include "debugger/tui/tui-interp.h"

#include "debugger/cli-out.h"
#include "debugger/cli/cli-interp.h"
#include "debugger/interps.h"
#include "debugger/ui-file.h"

void _initialize_tui_interp(void)
{
  interp *tui = interp_new("tui", nullptr, cli_out_new(kiv_stdout), &cli_interp_procs);
  interp_add(tui);
}
