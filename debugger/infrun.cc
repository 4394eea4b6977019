// Run control.

#include "debugger/infrun.h"

#include "debugger/infcmd.h"
#include "debugger/target.h"
#include "debugger/utils.h"

// Holds the run-control state shared across the debugger and connects the layers below to the
// running program. _initialize_infrun fills the current_program table with function pointers, so
// lower code can query, stop or release the program without calling this layer by name.
CORE_ADDR stop_pc;
enum target_signal stop_signal;
CORE_ADDR step_range_start;
CORE_ADDR step_range_end;
frame_id step_frame_id;
enum step_over_calls_kind step_over_calls = STEP_OVER_NODEBUG;
int step_multi;
int stop_step;
int stop_stack_dummy;
int stopped_by_random_signal;
int breakpoint_proceeded;
int stop_after_trap;
int proceed_to_finish;
regcache *stop_registers;
enum stop_kind stop_soon;
int stepped_after_stopped_by_watchpoint;
int step_stop_if_no_debug;
int inferior_ignoring_leading_exec_events;
const char *scheduler_locking_mode = "off";
const char *follow_fork_mode = "parent";
int stop_on_solib_events;
execution_control_state async_ecss;
execution_control_state *async_ecs;
void (*infrun_solib_add_hook)(int from_tty);
void (*infrun_re_enable_solib_breakpoints_hook)(void);
ptid_t (*deprecated_target_wait_hook)(ptid_t ptid, target_waitstatus *status);
void (*deprecated_context_hook)(int num);

// Both tests are needed: an inferior must be selected, and the target must be able to execute it,
// which a core file cannot.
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
  // The lambda reads the variable at each call, so callers see its present value and not the one
  // at start-up.
  current_program.executing = [] { return target_executing; };
  current_program.has_stack = target_has_stack;
  current_program.alive = program_alive;
  current_program.attached = [] { return attach_flag; };
  current_program.kill = target_kill;
  current_program.detach = target_detach;
  // Binds the current target, so that callers pass only the quitting flag.
  current_program.close = [](int quitting) { target_close(&current_target, quitting); };
}
