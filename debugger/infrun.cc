// Run control: the identity of the current inferior.

#include "debugger/infrun.h"

#include "debugger/infcmd.h"
#include "debugger/target.h"
#include "debugger/utils.h"

const ptid_t null_ptid = {0, 0, 0};
ptid_t inferior_ptid = {0, 0, 0};

ptid_t ptid_build(int pid, long lwp, long tid)
{
  return ptid_t{pid, lwp, tid};
}

ptid_t pid_to_ptid(int pid)
{
  return ptid_build(pid, 0, 0);
}

int ptid_equal(ptid_t a, ptid_t b)
{
  return a.pid == b.pid && a.lwp == b.lwp && a.tid == b.tid;
}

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
