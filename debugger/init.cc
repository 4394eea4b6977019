// Calls the initialiser of every module that is built, in the fixed order
// of the whole debugger; a module that joins the build adds its call at
// its place in that order.

#include "debugger/init.h"

#include "debugger/c-lang.h"
#include "debugger/cli-out.h"
#include "debugger/cli/cli-interp.h"
#include "debugger/cli/cli-logging.h"
#include "debugger/copying.h"
#include "debugger/demangle.h"
#include "debugger/interps.h"
#include "debugger/kiv-events.h"
#include "debugger/maint.h"
#include "debugger/observer.h"
#include "debugger/parse.h"
#include "debugger/printcmd.h"
#include "debugger/source.h"
#include "debugger/tui/tui-interp.h"
#include "debugger/ui-out.h"
#include "debugger/valprint.h"

void initialize_all_files(void)
{
  _initialize_source();
  _initialize_valprint();
  _initialize_printcmd();
  _initialize_copying();
  _initialize_parse();
  _initialize_kiv_events();
  _initialize_observer();
  _initialize_maint_cmds();
  _initialize_demangler();
  _initialize_c_language();
  _initialize_ui_out();
  _initialize_cli_out();
  _initialize_cli_logging();
  _initialize_interpreter();
  _initialize_cli_interp();
  _initialize_tui_interp();
}
