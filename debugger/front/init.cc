// Calls the initialiser of every module that is built, in the fixed order
// of the whole debugger, and runs the start-up sequence, which reaches
// every layer and so lives in the top one.  The initialisers and their
// order come from the init.list file of each folder: the build turns them
// into init-sequence.inc, so a module that joins the build names its
// initialiser in its own folder's list and nowhere else.

#include "debugger/front/init.h"

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/annotate.h"
#include "debugger/base/utils.h"
#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-utils.h"
#include "debugger/command/event-top.h"
#include "debugger/command/top.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/targets/disasm.h"
#include "debugger/targets/frame/blockframe.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/target.h"

// Every initialiser takes no arguments and returns nothing.
#define KIV_INITIALIZER(name) void name(void);
#include "debugger/front/init-sequence.inc"
#undef KIV_INITIALIZER

void initialize_all_files(void)
{
#define KIV_INITIALIZER(name) name();
#include "debugger/front/init-sequence.inc"
#undef KIV_INITIALIZER
}

// The pc of the selected frame for the disassemble command; 0 when there
// is no frame to select.
static int selected_frame_pc(CORE_ADDR *pc)
{
  frame_info *frame = deprecated_safe_get_selected_frame();
  if (frame == nullptr)
    return 0;
  *pc = get_frame_pc(frame);
  return 1;
}

void kiv_init(char *argv0)
{
  if (pre_init_ui_hook != nullptr)
    pre_init_ui_hook();

  xfree(current_directory);
  current_directory = kiv_getcwd();

  init_cmd_lists();
  initialize_targets();
  initialize_utils();
  initialize_all_files();
  // The disassemble command of the command language reaches the function
  // bounds and the disassembly listing, which live above it.
  find_pc_partial_function_hook = find_pc_partial_function;
  kiv_disassembly_hook = kiv_disassembly;
  selected_frame_pc_hook = selected_frame_pc;
  // x/i decodes through the same listing code.
  kiv_print_insn_hook = kiv_print_insn;
  // The annotations ask about types, the terminal and breakpoints.
  annotate_can_dereference_hook = can_dereference;
  annotate_terminal_ours_hook = target_terminal_ours;
  annotate_breakpoints_changed_hook = breakpoints_changed;
  // Started with annotations (not when they are set later), every deleted
  // or changed breakpoint makes the front end read the table again.
  if (annotation_level > 1) {
    deprecated_delete_breakpoint_hook = [](breakpoint *) { breakpoints_changed(); };
    deprecated_modify_breakpoint_hook = [](breakpoint *) { breakpoints_changed(); };
  }
  initialize_current_architecture();
  init_cli_cmds();
  init_main();
  async_init_signals();

  set_language(language_c);
  expected_language = current_language;

  if (deprecated_init_ui_hook != nullptr)
    deprecated_init_ui_hook(argv0);
}
