// Run control's own state, shared between the resume and decision code
// (infrun.cc) and the stop report, signal tables and saved status
// (infrun-stop.cc), and read by the unit tests.  No other module includes
// this.
#ifndef DEBUGGER_INFRUN_STOP_H
#define DEBUGGER_INFRUN_STOP_H

#include "debugger/targets/run/infrun.h"

struct cmd_entry;

// The program was resumed with breakpoints lifted to step one instruction
// off a breakpoint; a trap is expected.
extern int trap_pending;
// Breakpoints are inserted in the program now.
extern int breakpoints_placed;
// The pc at the last resume.
extern CORE_ADDR resume_pc;
// Whether normal_stop prints the frame.
extern int print_frame_at_stop;
// The function that held the pc when a source step began.
extern symbol *step_origin_function;
// The thread last announced with "[Switching to ...]".
extern ptid_t last_announced_ptid;
// A fork or vfork event not yet followed; TARGET_WAITKIND_SPURIOUS: none.
extern enum target_waitkind pending_fork;
extern ptid_t last_wait_ptid;
extern target_waitstatus last_wait_status;
// The momentary step-resume breakpoint, at most one.
extern breakpoint *step_resume_breakpoint;
extern int singlestep_breakpoints_inserted_p;
extern ptid_t singlestep_ptid;
extern int stepping_past_other_singlestep;
extern ptid_t saved_singlestep_ptid;
// The last attempt to insert breakpoints failed.
extern int breakpoint_insert_failed;
// The "stop" command, whose pre-hook runs at every reported stop.
extern cmd_entry *stop_hook_command;

// Registers the signal tables, the stop report's commands and the
// run-control settings (infrun-stop.cc).
void _initialize_infrun_stop(void);

// The debugger's own signal stop/print/pass tables back to their
// start-up values (for tests that change them).
void reset_signal_tables(void);

#endif
