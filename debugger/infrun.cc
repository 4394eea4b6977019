// Run control.

#include "debugger/infrun.h"

#include "debugger/infcmd.h"
#include "debugger/target.h"
#include "debugger/utils.h"

static int program_alive(void)
{
  return !ptid_equal(inferior_ptid, null_ptid) && target_has_execution();
}

void _initialize_infrun(void)
{
  // The lower layers see the program through these: the error and
  // question code takes the terminal back, the top level asks whether the
  // program runs and stops it when the debugger quits.
  current_program.terminal_ours = target_terminal_ours;
  current_program.terminal_inferior = target_terminal_inferior;
  current_program.has_terminal_ours = target_has_terminal_ours;
  current_program.can_async_p = target_can_async_p;
  current_program.executing = [] { return target_executing; };
  current_program.has_stack = target_has_stack;
  current_program.alive = program_alive;
  current_program.attached = [] { return attach_flag; };
  current_program.kill = target_kill;
  current_program.detach = target_detach;
  current_program.close = [](int quitting) { target_close(&current_target, quitting); };
}
