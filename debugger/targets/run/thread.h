// The thread list: every thread of the inferior the debugger knows of,
// each with a small user-visible number, the identity the target knows it
// by, and the run-control stepping state kept for it while another thread
// is current.  Also the commands that list threads, switch between them
// and apply a command to several of them.
#ifndef DEBUGGER_THREAD_H
#define DEBUGGER_THREAD_H

#include "debugger/targets/inferior.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/values.h"

struct breakpoint;
struct bpstats;
struct symtab;
struct ui_out;
struct private_thread_info;

struct thread_info {
  thread_info *next; // the next older thread
  ptid_t ptid;
  int num; // 1 for the first thread since the list was cleared; never reused

  // Run-control state saved while the thread is not current.
  CORE_ADDR prev_pc;
  breakpoint *step_resume_breakpoint; // owned: deleted with the record
  CORE_ADDR step_range_start;
  CORE_ADDR step_range_end;
  frame_id step_frame_id;
  int current_line;
  symtab *current_symtab;
  int trap_expected;
  int stepping_over_breakpoint_in_longjmp; // the in-longjmp flag
  int another_trap;
  int stepping_through_solib_after_catch;
  bpstats *stepping_through_solib_catchpoints;

  // The thread layer's own data; freed with the record.
  private_thread_info *priv;
};

// Forgets every thread and restarts the numbering at 1.
void init_thread_list(void);
// A new thread at the head of the list, with the next number.
thread_info *add_thread(ptid_t ptid);
// Unlinks and frees the first thread with PTID; none: nothing happens.
void delete_thread(ptid_t ptid);
thread_info *thread_by_number(int num);
thread_info *find_thread_pid(ptid_t ptid);
// Calls CALLBACK with each thread, newest first; returns the first for
// which it answers non-zero, else null.
thread_info *iterate_over_threads(int (*callback)(thread_info *, void *), void *data);
// 1 when a thread has number NUM.
int valid_thread_id(int num);
// The number of PTID's thread; 0 when unknown.
int pid_to_thread_id(ptid_t ptid);
// The identity of thread NUM; minus_one_ptid when unknown.
ptid_t thread_id_to_pid(int num);
int in_thread_list(ptid_t ptid);

// Copy run control's stepping state into and out of PTID's record.
void save_infrun_state(ptid_t ptid, CORE_ADDR prev_pc, breakpoint *step_resume_breakpoint,
                       CORE_ADDR step_range_start, CORE_ADDR step_range_end,
                       const frame_id &step_frame_id, int trap_expected, int another_trap,
                       int stepping_through_solib_after_catch,
                       bpstats *stepping_through_solib_catchpoints, int current_line,
                       symtab *current_symtab);
void load_infrun_state(ptid_t ptid, CORE_ADDR *prev_pc, breakpoint **step_resume_breakpoint,
                       CORE_ADDR *step_range_start, CORE_ADDR *step_range_end,
                       frame_id *step_frame_id, int *trap_expected, int *another_trap,
                       int *stepping_through_solib_after_catch,
                       bpstats **stepping_through_solib_catchpoints, int *current_line,
                       symtab **current_symtab);

// Drops the stepping state every thread's record keeps from the commands
// before (a step that another thread's stop ended is over), with the
// step-resume breakpoints that belong to it; CURRENT, run control's own,
// is kept.
void forget_saved_steps(breakpoint *current);

// Deletes *BP (when set), clears every thread's reference to it and
// clears *BP.
void delete_step_resume_breakpoint(breakpoint **bp);

// 1 when the target still has the thread; a dead thread's ptid becomes
// minus_one_ptid.
int thread_is_alive(thread_info *tp);
// Deletes every thread the target reports dead.
void prune_dead_threads(void);
// Makes PTID the current thread: flushes the frame and register caches
// and selects its innermost frame.
void make_thread_current(ptid_t ptid);
// Registers a cleanup that switches back to PTID.
cleanup *make_cleanup_restore_current_thread(ptid_t ptid);

// The machine-interface forms of info threads and thread N.
int kiv_list_thread_ids(ui_out *uiout);
int kiv_thread_select(ui_out *uiout, char *tidstr);

// What the thread list leaves to the breakpoint and frame modules;
// installed by their initialisers.  Empty hooks are skipped.
extern void (*thread_delete_breakpoint_hook)(breakpoint *bp);

void _initialize_thread(void);

#endif
