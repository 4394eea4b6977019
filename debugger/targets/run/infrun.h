// Run control: the state the execution commands set up before the program
// runs and the event handler reads while it runs, the entry points that
// resume the program (proceed, resume, start_remote), the two ways of
// waiting for it (the synchronous loop and the event-loop driven one),
// the decision on every target event, the final stop report, the
// per-signal stop/print/pass tables and the saving of the whole state
// around a call into the program.  The identity of the current inferior
// lives in inferior.h.
#ifndef DEBUGGER_INFRUN_H
#define DEBUGGER_INFRUN_H

#include "debugger/targets/inferior.h"
#include "debugger/targets/run/signals.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/target.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/values.h" // frame_id

struct bpstats;
struct breakpoint;
struct frame_info;
struct regcache;
struct symbol;
struct symtab;

// ---------------------------------------------------------------------
// Public run-control state.

// The pc of the thread at the last stop.
extern CORE_ADDR stop_pc;
// The signal of the last stop; the signal to deliver at the next resume.
extern enum target_signal stop_signal;
// The address range being stepped through: stepping goes on while the pc
// stays in [start, end).  0 / 0: not stepping; 1 / 1: one instruction.
extern CORE_ADDR step_range_start;
extern CORE_ADDR step_range_end;
// The frame in which the step began.
extern frame_id step_frame_id;

enum step_over_calls_kind {
  STEP_INTO_EVERY_CALL = 0, // instruction stepping: stop in any callee
  STEP_OVER_EVERY_CALL = 1, // "next"
  STEP_OVER_NODEBUG = 2     // "step": enter callees with line information
};
extern enum step_over_calls_kind step_over_calls;

// Non-zero while a step command with a count above 1 runs; its
// intermediate stops are not reported.
extern int step_multi;
// Set when the last stop ended a stepping range.
extern int stop_step;
// Set while a function of the program is called from the debugger: that
// proceed is part of the command that called it.
extern int proceeding_for_call;
// Set when the last stop is the return of a function the debugger called.
extern int stop_stack_dummy;
// Set when the last stop was a signal nothing explains.
extern int stopped_by_random_signal;
// Set to 1 whenever the program is resumed, so that a running breakpoint
// command list notices that the program moved.
extern int breakpoint_proceeded;
// Stop silently at the next trap, whatever it is.
extern int stop_after_trap;
// When set, the stop copies every register into stop_registers.
extern int proceed_to_finish;
// The registers at the last stop (a per-architecture global).
extern regcache *stop_registers;

enum stop_kind {
  STOP_SOON_NO = 0,                 // normal
  STOP_SOON_QUIETLY = 1,            // stop at the next event, unreported
  STOP_SOON_QUIET_DROP_SIGSTOP = 2, // as 1, and drop a SIGSTOP (attaching)
  STOP_SOON_STARTUP = 3             // as 1, and an exit is left to the startup to report
};
extern enum stop_kind stop_soon;

// True while the event being handled follows the single step over an
// instruction that triggered a watchpoint.
extern int stepped_after_stopped_by_watchpoint;
// The setting "step-mode".
extern int step_stop_if_no_debug;
// Exec events still to let pass without a stop.
extern int inferior_ignoring_leading_exec_events;

// The settings "scheduler-locking" and "follow-fork-mode", and
// "stop-on-solib-events".
extern const char *scheduler_locking_mode; // "off", "on" or "step"
extern const char *follow_fork_mode;       // "parent" or "child"
extern int stop_on_solib_events;

// ---------------------------------------------------------------------
// One wait-and-decide cycle.

enum infwait_states {
  WAIT_NORMAL = 0,
  WAIT_THREAD_HOP = 1,   // one thread steps off another thread's breakpoint
  WAIT_NONSTEP_WATCH = 2 // one thread steps over a watchpoint trigger
};

struct execution_control_state {
  target_waitstatus status;
  target_waitstatus *status_dest; // where the next wait stores its status
  int expect_another_trap;
  int unexplained_signal;
  CORE_ADDR func_start;
  CORE_ADDR func_end;
  const char *func_name;
  symtab_and_line stop_line;
  int step_line;
  symtab *step_symtab;
  int in_longjmp;
  ptid_t ptid; // the thread that reported the event
  ptid_t saved_ptid;
  ptid_t stepping_ptid;     // the thread the command started, which it may step
  int stepping_state_saved; // its stepping state was saved into its record
  int step_after_step_resume;
  int finishing_solib_catch;
  bpstats *solib_catch_status;
  int new_thread;
  enum infwait_states wait_mode;
  ptid_t wait_ptid; // minus_one_ptid: any thread
  int keep_waiting;
};

// The state of asynchronous execution, carried from one event to the next.
extern execution_control_state async_ecss;
extern execution_control_state *async_ecs;

void init_execution_control_state(execution_control_state *ecs);
// Decides on the event in ECS->status from ECS->ptid: stop (keep_waiting
// clear) or resume and wait (keep_waiting set).
void handle_inferior_event(execution_control_state *ecs);

// ---------------------------------------------------------------------
// Starting and waiting.

// Before any resumption by a command.
void clear_proceed_status(void);
// Before a new program runs or is attached.
void init_wait_for_inferior(void);
// One low-level resumption; STEP non-zero asks for one instruction.
void resume(int step, enum target_signal sig);
// The user interrupted a wait for the program, and the target may not stop
// it for that (a remote stub that ignores the interrupt byte): instead of
// resuming after the next event, which comes anyway when the program is
// being stepped (software watchpoints), run control stops there as for a
// SIGINT.
void note_user_interrupt(void);
// Resume from where the program stopped.  ADDR (CORE_ADDR)-1: the current
// pc, else the pc is set to it first; SIG TARGET_SIGNAL_DEFAULT: deliver
// the last stop's signal when it is passed; STEP > 0: a source step, < 0:
// stop silently at the next trap.
void proceed(CORE_ADDR addr, enum target_signal sig, int step);
// Takes control of a program that already runs (the remote target).
void start_remote(void);
// The synchronous wait loop.
void wait_for_inferior(void);
// One step of "stepi N" other than its last, when nothing but the step
// or a breakpoint at the pc it reaches can end it (no watchpoint or
// catchpoint enabled, no signal to pass, the thread that stopped last
// still current, no breakpoint where it starts): the program is stepped
// without building its frame, and without reading its registers at all
// when no breakpoint is enabled, since the stop is known beforehand; any
// other event, or a breakpoint reached, is handled as "proceed" would.
// 0, with nothing done, when the step cannot be taken so.
int step_instruction_unobserved(void);
// After steps without look: reads the pc of the last stop into stop_pc
// when no stop since has (a command ended by an error between them).
void read_stop_pc_if_unread(void);
// One step of the asynchronous wait.
void fetch_inferior_event(void *client_data);
// The entry for events of an asynchronous target.
void inferior_event_handler(enum inferior_event_type event_type, void *client_data);
void inferior_event_handler_wrapper(void *client_data);
// The thread and status of the last event handled.
void get_last_target_status(ptid_t *ptid, target_waitstatus *status);

// Fork, vfork and exec events of process PID as the last wait status.
int inferior_has_forked(int pid, int *child_pid);
int inferior_has_vforked(int pid, int *child_pid);
// *EXECD_PATHNAME: a new copy the caller frees.
int inferior_has_execd(int pid, char **execd_pathname);
// After switching to the child of a fork.
void follow_inferior_reset_breakpoints(void);

// The step-resume breakpoint.
void insert_step_resume_breakpoint_at_sal(symtab_and_line sr_sal, frame_id sr_id);
void set_step_resume_at_frame(frame_info *frame);

// ---------------------------------------------------------------------
// Stopping.

// Reports the stop and leaves the debugger ready for commands.
void normal_stop(void);

enum inferior_stop_reason {
  STOP_REASON_UNKNOWN = 0,
  STOP_REASON_END_STEPPING_RANGE = 1,
  STOP_REASON_BREAKPOINT = 2,
  STOP_REASON_EXITED_SIGNALLED = 3, // value: the signal
  STOP_REASON_EXITED = 4,           // value: the exit code
  STOP_REASON_SIGNAL_RECEIVED = 5   // value: the signal
};
void print_stop_reason(enum inferior_stop_reason stop_reason, int stop_info);

// The per-signal flags.
int signal_stop_state(int signo);
int signal_print_state(int signo);
int signal_pass_state(int signo);
// Store the flag and return the previous one.
int signal_stop_update(int signo, int state);
int signal_print_update(int signo, int state);
int signal_pass_update(int signo, int state);

// The "handle" and "info signals" commands.
void handle_command(char *args, int from_tty);
void info_signals_command(char *signum_exp, int from_tty);

// The run-control state saved around a call into the program.
struct inferior_status;
inferior_status *save_inferior_status(int restore_stack_info);
void restore_inferior_status(inferior_status *inf_status);
cleanup *make_cleanup_restore_inferior_status(inferior_status *inf_status);
void discard_inferior_status(inferior_status *inf_status);
void write_inferior_status_register(inferior_status *inf_status, int regno, LONGEST val);

// ---------------------------------------------------------------------
// What run control needs from modules of the same layer that may not be
// linked in (shared libraries); installed by their initialisers.  An empty
// hook is skipped.

// Loads the symbols of shared libraries the dynamic linker just reported
// (solib_add with the current target and the auto-solib-add setting).
extern void (*infrun_solib_add_hook)(int from_tty);
// Re-enables breakpoints in newly loaded shared libraries (when empty,
// the breakpoint module's own re_enable_breakpoints_in_shlibs).
extern void (*infrun_re_enable_solib_breakpoints_hook)(void);
// Whether PC lies in the dynamic linker's symbol-resolution code.
extern int (*infrun_in_solib_dynsym_resolve_code_hook)(CORE_ADDR pc);
// The remote target's handling of a second interrupt request.
extern void (*infrun_quit_request_hook)(void);

// Front-end hooks, empty by default.
extern ptid_t (*deprecated_target_wait_hook)(ptid_t ptid, target_waitstatus *status);
extern void (*deprecated_context_hook)(int num);

void _initialize_infrun(void);

#endif
