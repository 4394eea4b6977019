// Calls the initialiser of every module that is built, in the fixed order
// of the whole debugger; a module that joins the build adds its call at
// its place in that order.  Also the start-up sequence, which reaches
// every layer and so lives in the top one.

#include "debugger/init.h"

#include "debugger/arch-utils.h"
#include "debugger/blockframe.h"
#include "debugger/breakpoint.h"
#include "debugger/c-lang.h"
#include "debugger/c-valprint.h"
#include "debugger/charset.h"
#include "debugger/complaints.h"
#include "debugger/cli-out.h"
#include "debugger/cli/cli-cmds.h"
#include "debugger/cli/cli-interp.h"
#include "debugger/cli/cli-logging.h"
#include "debugger/cli/cli-utils.h"
#include "debugger/copying.h"
#include "debugger/demangle.h"
#include "debugger/disasm.h"
#include "debugger/dwarf2-frame.h"
#include "debugger/dwarf2read.h"
#include "debugger/elfread.h"
#include "debugger/doublest.h"
#include "debugger/dummy-frame.h"
#include "debugger/corelow.h"
#include "debugger/exec.h"
#include "debugger/frame-base.h"
#include "debugger/frame-unwind.h"
#include "debugger/frame.h"
#include "debugger/regcache.h"
#include "debugger/symfile.h"
#include "debugger/event-top.h"
#include "debugger/i386-linux-tdep.h"
#include "debugger/i386-tdep.h"
#include "debugger/auxv.h"
#include "debugger/environ.h"
#include "debugger/infcall.h"
#include "debugger/infcmd.h"
#include "debugger/infrun.h"
#include "debugger/signals/signals.h"
#include "debugger/thread.h"
#include "debugger/interps.h"
#include "debugger/kiv-events.h"
#include "debugger/kivarch.h"
#include "debugger/kivtypes.h"
#include "debugger/solib-svr4.h"
#include "debugger/solib.h"
#include "debugger/language.h"
#include "debugger/macrocmd.h"
#include "debugger/maint.h"
#include "debugger/memattr.h"
#include "debugger/observer.h"
#include "debugger/osabi.h"
#include "debugger/parse.h"
#include "debugger/printcmd.h"
#include "debugger/remote.h"
#include "debugger/dcache.h"
#include "debugger/remote-settings.h"
#include "debugger/ser-unix.h"
#include "debugger/serial.h"
#include "debugger/reggroups.h"
#include "debugger/std-regs.h"
#include "debugger/user-regs.h"
#include "debugger/cli/cli-dump.h"
#include "debugger/source.h"
#include "debugger/stack.h"
#include "debugger/symmisc.h"
#include "debugger/symtab.h"
#include "debugger/target.h"
#include "debugger/top.h"
#include "debugger/tracepoint.h"
#include "debugger/tui/tui-interp.h"
#include "debugger/ui-out.h"
#include "debugger/utils.h"
#include "debugger/typeprint.h"
#include "debugger/valprint.h"
#include "debugger/values.h"
#include "debugger/valarith.h"
#include "debugger/valops.h"
#include "debugger/cp-abi.h"
#include "debugger/cp-support.h"
#include "debugger/inflow-inferior.h"
#include "debugger/inftarg.h"

// Brings the debugger up in two layers: initialize_all_files runs the initialiser of each module
// in a fixed sequence, and kiv_init wraps that call with the steps that must come before and after
// it. The initialisers communicate through global state such as the command lists, the
// architecture defaults and the current_program table, so a call can depend on what was set up
// earlier. Command lists and targets are therefore prepared first, and the architecture, language
// and signal handling are settled once the modules have registered themselves.
void initialize_all_files(void)
{
  _initialize_kivtypes();
  _initialize_i386_tdep();
  _initialize_i386_linux_tdep();
  _initialize_solib();
  _initialize_svr4_solib();
  _initialize_symfile_mem();
  _initialize_ser_hardwire();
  _initialize_ser_pipe();
  _initialize_ser_tcp();
  _initialize_infptrace();
  _initialize_inftarg();
  _initialize_corelow();
  _initialize_remote();
  _initialize_dcache();
  _initialize_tracepoint();
  _initialize_auxv();
  _initialize_breakpoint();
  _initialize_breakcmds();
  _initialize_regcache();
  _initialize_charset();
  _initialize_dummy_frame();
  _initialize_source();
  _initialize_values();
  _initialize_valops();
  _initialize_valarith();
  _initialize_valprint();
  _initialize_printcmd();
  _initialize_symtab();
  _initialize_symfile();
  _initialize_symmisc();
  // Adds its settings to setlist and showlist, which is why the command lists have to be set up
  // before this sequence starts.
  _initialize_infcall();
  // Stores the default register display and argument joiner in the architecture defaults, which
  // must be in place before kiv_init selects the current architecture.
  _initialize_infcmd();
  _initialize_environ();
  // Fills current_program; until this has run, lower layers cannot reach the target's terminal,
  // kill or detach functions through that table.
  _initialize_infrun();
  _initialize_stack();
  _initialize_thread();
  _initialize_interpreter();
  _initialize_macrocmd();
  _initialize_kivarch();
  _initialize_kivarch_utils();
  _initialize_kiv_osabi();
  _initialize_copying();
  _initialize_mem();
  _initialize_parse();
  _initialize_language();
  _initialize_frame_reg();
  _initialize_signals();
  _initialize_kiv_events();
  _initialize_exec();
  _initialize_observer();
  _initialize_maint_cmds();
  _initialize_demangler();
  _initialize_elfread();
  _initialize_dwarf2_read();
  _initialize_core();
  _initialize_dwarf2_frame();
  _initialize_c_language();
  _initialize_ui_out();
  _initialize_cli_out();
  _initialize_complaints();
  _initialize_typeprint();
  _initialize_cp_valprint();
  _initialize_serial();
  _initialize_user_regs();
  _initialize_frame();
  _initialize_frame_unwind();
  _initialize_doublest();
  _initialize_frame_base();
  _initialize_vel_v2_abi();
  _initialize_vel_v3_abi();
  _initialize_hpacc_abi();
  _initialize_cp_abi();
  _initialize_cp_support();
  _initialize_cp_namespace();
  _initialize_reggroup();
  _initialize_inflow();
  _initialize_cli_dump();
  _initialize_cli_logging();
  _initialize_cli_interp();
  _initialize_tui_interp();
  // The settings go into the maintenance set and show lists, which are passed by address so that
  // the callee can add entries to them.
  dwarf2_add_maintenance_settings(&maintenance_set_cmdlist, &maintenance_show_cmdlist);
}

// The order of the steps matters: each relies on global state left by those before it. argv0 is
// used only for the user interface hook at the end.
void kiv_init(char *argv0)
{
  // Runs ahead of all other set-up, so a hook installed here cannot count on commands, targets or
  // an architecture being ready.
  if (pre_init_ui_hook != nullptr)
    pre_init_ui_hook();

  // current_directory owns its string, so the old one is released before the new one replaces it.
  xfree(current_directory);
  current_directory = kiv_getcwd();

  // The module initialisers add commands and settings to these lists, so the lists are set up
  // before any of them runs.
  init_cmd_lists();
  initialize_targets();
  initialize_utils();
  initialize_all_files();
  // The disassemble command of the command language reaches the function
  // bounds and the disassembly listing, which live above it.
  find_pc_partial_function_hook = find_pc_partial_function;
  // Set after the modules are initialised and before the command line interface is, so its
  // commands find the hooks filled in.
  kiv_disassembly_hook = kiv_disassembly;
  // x/i decodes through the same listing code.
  kiv_print_insn_hook = kiv_print_insn;
  // Comes after the modules have registered their architectures and defaults, since the choice
  // draws on both.
  initialize_current_architecture();
  init_cli_cmds();
  init_main();
  async_init_signals();

  // The language is selected first and then copied, so expected_language starts equal to the
  // current one and no mismatch is seen at start-up.
  set_language(language_c);
  expected_language = current_language;

  // Called last, so the interface it creates can use the commands, architecture and language set
  // up above.
  if (deprecated_init_ui_hook != nullptr)
    deprecated_init_ui_hook(argv0);
}
