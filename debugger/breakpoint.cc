// Breakpoints: the chain of the last stop and its command lists.

#include "debugger/breakpoint.h"

#include "debugger/cli/cli-script.h"
#include "debugger/utils.h"

bpstat stop_bpstat;

void bpstat_clear_actions(bpstat bs)
{
  for (; bs != nullptr; bs = bs->next)
    bs->commands = nullptr;
}

void bpstat_do_actions(bpstat *bsp)
{
  // Guard against a breakpoint command that stops again and re-enters.
  static bool running;
  if (running)
    return;
  running = true;
  try {
    for (bpstat bs = *bsp; bs != nullptr; bs = bs->next) {
      command_line *cmd = bs->commands;
      bs->commands = nullptr;
      for (; cmd != nullptr; cmd = cmd->next)
        execute_control_command(cmd);
    }
  } catch (...) {
    running = false;
    throw;
  }
  running = false;
}

static void clear_stop_actions(void)
{
  bpstat_clear_actions(stop_bpstat);
}

static void do_stop_actions(void)
{
  bpstat_do_actions(&stop_bpstat);
}

void _initialize_breakpoint(void)
{
  // An error or quit drops the commands still queued for the last stop,
  // so that they do not run after it; the top level runs them after each
  // command.
  add_unwind_hook(clear_stop_actions);
  current_program.do_stop_actions = do_stop_actions;
}

void breakpoint_init_inferior(enum inf_context)
{
  // Breakpoints are not planted yet, so none is marked inserted and there
  // are no call-dummy, watchpoint-scope or watchpoint records to drop.
}
