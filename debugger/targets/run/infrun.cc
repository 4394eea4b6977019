// Run control: resuming the program, waiting for it, and deciding on every
// event the target reports whether to stop or keep it going.

#include "debugger/targets/run/infrun.h"

#include <cstring>

#include "debugger/base/ui/annotate.h"
#include "debugger/targets/frame/blockframe.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/targets/dcache.h"
#include "debugger/command/event-top.h"
#include "debugger/targets/exec.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/run/infcmd.h"
#include "debugger/targets/run/infrun-stop.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/solib/solib.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/target.h"
#include "debugger/targets/run/thread.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/values.h"
#include "utility/xstrdup.h"

// ---------------------------------------------------------------------
// Public state.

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
int stop_after_trap;
int proceed_to_finish;
regcache *stop_registers;
enum stop_kind stop_soon;
int stepped_after_stopped_by_watchpoint;
// Set by note_user_interrupt until the next event or resumption.
static int user_interrupt_pending;
int step_stop_if_no_debug;
int inferior_ignoring_leading_exec_events;
const char *scheduler_locking_mode = "off";
const char *follow_fork_mode = "parent";
int stop_on_solib_events;
execution_control_state async_ecss;
execution_control_state *async_ecs;
void (*infrun_solib_add_hook)(int from_tty);
void (*infrun_re_enable_solib_breakpoints_hook)(void);
int (*infrun_in_solib_dynsym_resolve_code_hook)(CORE_ADDR pc);
ptid_t (*deprecated_target_wait_hook)(ptid_t ptid, target_waitstatus *status);
void (*deprecated_context_hook)(int num);

// ---------------------------------------------------------------------
// Private state.

int trap_pending;
int breakpoints_placed;
CORE_ADDR resume_pc;
int print_frame_at_stop = 1;
symbol *step_origin_function;
ptid_t last_announced_ptid;
enum target_waitkind pending_fork = TARGET_WAITKIND_SPURIOUS;
ptid_t last_wait_ptid = {-1, 0, 0};
target_waitstatus last_wait_status;
breakpoint *step_resume_breakpoint;
int singlestep_breakpoints_inserted_p;
ptid_t singlestep_ptid;
int stepping_past_other_singlestep;
ptid_t saved_singlestep_ptid;
int breakpoint_insert_failed;
static cleanup *async_cleanup_mark;

static int software_single_step_p(void)
{
  return kivarch_software_single_step_p(current_kivarch);
}

static int in_resolver_code(CORE_ADDR pc)
{
  return infrun_in_solib_dynsym_resolve_code_hook != nullptr &&
         infrun_in_solib_dynsym_resolve_code_hook(pc);
}

static kox_section *overlay_section_of(CORE_ADDR pc)
{
  if (breakpoint_services_hooks.find_pc_overlay != nullptr)
    return breakpoint_services_hooks.find_pc_overlay(pc);
  return nullptr;
}

static void load_shared_library_symbols(void)
{
  if (infrun_solib_add_hook != nullptr)
    infrun_solib_add_hook(0);
}

// ---------------------------------------------------------------------
// Starting.

void clear_proceed_status(void)
{
  trap_pending = 0;
  step_range_start = 0;
  step_range_end = 0;
  step_frame_id = null_frame_id;
  step_over_calls = STEP_OVER_NODEBUG;
  stop_after_trap = 0;
  stop_soon = STOP_SOON_NO;
  proceed_to_finish = 0;
  breakpoint_proceeded = 1;
  bpstat_clear(&stop_bpstat);
}

void init_wait_for_inferior(void)
{
  resume_pc = 0;
  breakpoints_placed = 0;
  breakpoint_init_inferior(inf_starting);
  stop_signal = TARGET_SIGNAL_0;
  pending_fork = TARGET_WAITKIND_SPURIOUS;
  clear_proceed_status();
  stepping_past_other_singlestep = 0;
}

static void resume_cleanup(void *)
{
  normal_stop();
}

static int scheduler_locked(int stepping)
{
  if (strcmp(scheduler_locking_mode, "on") == 0)
    return 1;
  return strcmp(scheduler_locking_mode, "step") == 0 && stepping;
}

void resume(int step, enum target_signal sig)
{
  cleanup *old_chain = make_cleanup(resume_cleanup, nullptr);
  QUIT;

  if (breakpoint_here_p(read_pc()) == 2)
    error("The program is stopped at a permanent breakpoint, but KIV does not know\n"
          "how to step past a permanent breakpoint on this architecture.  Try using\n"
          "a command like `return' or `jump' to continue execution.");

  if (software_single_step_p() && step) {
    // Plant breakpoints at every possible next instruction and continue.
    kivarch_software_single_step(current_kivarch, sig, 1);
    singlestep_breakpoints_inserted_p = 1;
    singlestep_ptid = inferior_ptid;
    step = 0;
  }

  int should_resume = 1;
  if (pending_fork == TARGET_WAITKIND_FORKED || pending_fork == TARGET_WAITKIND_VFORKED) {
    pending_fork = TARGET_WAITKIND_SPURIOUS;
    if (current_target.to_follow_fork(strcmp(follow_fork_mode, "child") == 0))
      should_resume = 0;
  }

  target_terminal_inferior();

  if (should_resume) {
    ptid_t resume_ptid = minus_one_ptid;
    int stepping = step || singlestep_breakpoints_inserted_p;
    // While one thread steps off a breakpoint, the others must not run
    // past it.
    if (stepping &&
        (stepping_past_other_singlestep || (!breakpoints_placed && breakpoint_here_p(read_pc()))))
      resume_ptid = inferior_ptid;
    if (scheduler_locked(stepping))
      resume_ptid = inferior_ptid;
    if (kivarch_cannot_step_breakpoint(current_kivarch) && step && breakpoints_placed &&
        breakpoint_here_p(read_pc()))
      step = 0;
    if (target_dcache != nullptr)
      dcache_invalidate(target_dcache);
    target_resume(resume_ptid, step, sig);
  }
  discard_cleanups(old_chain);
}

// When the user switched threads since the last stop, go back to the one
// that stopped; 1 when it sits on a breakpoint it must step off first.
static int return_to_stopped_thread(void)
{
  if (last_wait_status.kind != TARGET_WAITKIND_STOPPED)
    return 0;
  if (last_wait_status.value.sig != TARGET_SIGNAL_TRAP &&
      last_wait_status.value.sig != TARGET_SIGNAL_INT)
    return 0;
  if (ptid_equal(last_wait_ptid, minus_one_ptid) || ptid_equal(last_wait_ptid, inferior_ptid))
    return 0;
  CORE_ADDR wait_pc = read_pc_pid(last_wait_ptid);
  if (wait_pc != read_pc()) {
    inferior_ptid = last_wait_ptid;
    flush_cached_frames();
    registers_changed();
    stop_pc = wait_pc;
    select_frame(get_current_frame());
  }
  return breakpoint_here_p(wait_pc) != 0;
}

void note_user_interrupt(void)
{
  user_interrupt_pending = 1;
}

int proceeding_for_call;

void proceed(CORE_ADDR addr, enum target_signal sig, int step)
{
  int oneproc = 0;
  user_interrupt_pending = 0;
  // A new command: whatever other threads were stepping for the commands
  // before is over.  A call made for this command keeps them.
  if (!proceeding_for_call)
    forget_saved_steps(step_resume_breakpoint);

  if (step > 0)
    step_origin_function = find_pc_function(read_pc());
  if (step < 0)
    stop_after_trap = 1;

  if (addr == (CORE_ADDR)-1) {
    // Resuming at a breakpoint just hit: step over it with breakpoints
    // lifted before inserting them.
    if (read_pc() == stop_pc && breakpoint_here_p(read_pc()))
      oneproc = 1;
  } else {
    write_pc(addr);
  }

  if (return_to_stopped_thread() && breakpoint_here_p(read_pc()))
    oneproc = 1;

  if (oneproc) {
    trap_pending = 1;
    // Left in by the previous step of the same command: stepping off a
    // breakpoint needs them out.
    if (breakpoints_placed) {
      remove_breakpoints();
      breakpoints_placed = 0;
    }
  } else {
    insert_breakpoints();
    breakpoints_placed = 1;
  }

  if (sig != TARGET_SIGNAL_DEFAULT)
    stop_signal = sig;
  else if (!signal_pass_state(stop_signal))
    stop_signal = TARGET_SIGNAL_0;

  annotate_starting();
  kiv_flush(kiv_stdout);
  resume_pc = read_pc();
  if (oneproc)
    bpstat_note_values_before_step();

  resume(oneproc || step || bpstat_should_step(), stop_signal);

  if (target_can_async_p())
    return;
  wait_for_inferior();
  normal_stop();
}

// An event a step without look took that is not that step's end: the
// next wait takes it instead of the target's.
static bool have_pending_event;
static ptid_t pending_event_ptid;
static target_waitstatus pending_event_status;
// Set by a step without look: stop_pc is that of an earlier stop until
// the next stop reads it.
static bool stop_pc_unread;

void read_stop_pc_if_unread(void)
{
  if (!stop_pc_unread)
    return;
  stop_pc_unread = false;
  if (target_has_execution())
    catch_error([] { stop_pc = read_pc(); });
}

// BREAKPOINT_KIND is what breakpoints_can_stop_program answered.
static bool step_needs_no_look(int breakpoint_kind)
{
  // Every condition is one the event handling of a stepi's end would
  // otherwise look at the registers for, or an observer of each resume.
  return !target_can_async_p() && !software_single_step_p() &&
         !kivarch_has_solib_return_trampolines(current_kivarch) && breakpoint_kind < 2 &&
         step_resume_breakpoint == nullptr && pending_fork == TARGET_WAITKIND_SPURIOUS &&
         !stepping_past_other_singlestep && !singlestep_breakpoints_inserted_p &&
         deprecated_target_wait_hook == nullptr && deprecated_context_hook == nullptr &&
         last_wait_status.kind == TARGET_WAITKIND_STOPPED &&
         ptid_equal(last_wait_ptid, inferior_ptid) && !signal_pass_state(stop_signal);
}

// Hands the event of a step without look to the full handling, as the
// wait of "proceed" would have taken it.
static void handle_event_in_full(ptid_t ptid, const target_waitstatus &status)
{
  have_pending_event = true;
  pending_event_ptid = ptid;
  pending_event_status = status;
  wait_for_inferior();
  normal_stop();
}

int step_instruction_unobserved(void)
{
  const int breakpoint_kind = breakpoints_can_stop_program();
  if (!step_needs_no_look(breakpoint_kind))
    return 0;
  // With breakpoints, all bound to their addresses, a step's end is one
  // of theirs only at one of them: the pc is looked at, nothing else.  A
  // step that starts at one steps off it the full way.
  const bool look_at_pc = breakpoint_kind != 0;
  CORE_ADDR pc = 0;
  if (look_at_pc) {
    pc = read_pc();
    if (breakpoint_set_at_p(pc))
      return 0;
  }
  // What preparing the step and proceeding set, none of which needs the
  // registers or the frame for a step that cannot start at a breakpoint.
  clear_proceed_status();
  step_range_start = step_range_end = 1;
  step_over_calls = STEP_INTO_EVERY_CALL;
  step_multi = 1;
  user_interrupt_pending = 0;
  if (look_at_pc) {
    insert_breakpoints();
    resume_pc = pc;
  }
  breakpoints_placed = 1;
  stop_signal = TARGET_SIGNAL_0;
  annotate_starting();
  kiv_flush(kiv_stdout);

  cleanup *old_chain = make_cleanup(resume_cleanup, nullptr);
  QUIT;
  target_terminal_inferior();
  if (target_dcache != nullptr)
    dcache_invalidate(target_dcache);
  target_resume(scheduler_locked(1) ? inferior_ptid : minus_one_ptid, 1, TARGET_SIGNAL_0);
  discard_cleanups(old_chain);

  last_announced_ptid = inferior_ptid;
  registers_changed();
  target_waitstatus status;
  ptid_t ptid = target_wait(minus_one_ptid, &status);
  if (status.kind != TARGET_WAITKIND_STOPPED || status.value.sig != TARGET_SIGNAL_TRAP ||
      !ptid_equal(ptid, inferior_ptid)) {
    // Exit, signal, another thread: the full handling, from this event.
    handle_event_in_full(ptid, status);
    return 1;
  }
  CORE_ADDR new_pc = 0;
  if (look_at_pc) {
    new_pc = read_pc();
    if (breakpoint_set_at_p(new_pc)) {
      handle_event_in_full(ptid, status);
      return 1;
    }
  }

  // The step's end as the event handling takes it: no breakpoint is at
  // the new pc, and the stop of a step before the last is not shown.
  // Without breakpoints the pc is read by the next step or the stop that
  // ends the command.
  last_wait_ptid = ptid;
  last_wait_status = status;
  flush_cached_frames();
  // Asked as on every stop (a target may show what it finds); with no
  // watchpoint the answer is no.
  if (current_target.to_stopped_by_watchpoint != nullptr)
    current_target.to_stopped_by_watchpoint();
  stop_signal = TARGET_SIGNAL_TRAP;
  bpstat_clear(&stop_bpstat);
  print_frame_at_stop = 1;
  stop_stack_dummy = 0;
  stopped_by_random_signal = 0;
  breakpoint_insert_failed = 0;
  stop_step = 1;
  if (look_at_pc)
    stop_pc = new_pc;
  stop_pc_unread = !look_at_pc;
  print_stop_reason(STOP_REASON_END_STEPPING_RANGE, 0);
  normal_stop();
  return 1;
}

void start_remote(void)
{
  init_thread_list();
  init_wait_for_inferior();
  stop_soon = STOP_SOON_QUIETLY;
  trap_pending = 0;
  wait_for_inferior();
  normal_stop();
}

// ---------------------------------------------------------------------
// Waiting.

static void delete_step_resume_breakpoint_cleanup(void *)
{
  delete_step_resume_breakpoint(&step_resume_breakpoint);
}

void init_execution_control_state(execution_control_state *ecs)
{
  ecs->unexplained_signal = 0;
  ecs->step_after_step_resume = 0;
  ecs->in_longjmp = 0;
  ecs->finishing_solib_catch = 0;
  ecs->solib_catch_status = nullptr;
  // The line stepped from; a step of one instruction stops without
  // looking at lines.
  if (step_range_end == 1)
    init_sal(&ecs->stop_line);
  else
    ecs->stop_line = find_pc_line(resume_pc, 0);
  ecs->step_line = ecs->stop_line.line;
  ecs->step_symtab = ecs->stop_line.symtab;
  ecs->wait_mode = WAIT_NORMAL;
  ecs->wait_ptid = minus_one_ptid;
  ecs->status_dest = &ecs->status;
  ecs->stepping_ptid = inferior_ptid;
  ecs->stepping_state_saved = 0;
}

static ptid_t wait_once(execution_control_state *ecs)
{
  if (have_pending_event) {
    have_pending_event = false;
    *ecs->status_dest = pending_event_status;
    return pending_event_ptid;
  }
  if (deprecated_target_wait_hook != nullptr)
    return deprecated_target_wait_hook(ecs->wait_ptid, ecs->status_dest);
  return target_wait(ecs->wait_ptid, ecs->status_dest);
}

void wait_for_inferior(void)
{
  cleanup *old_cleanups = make_cleanup(delete_step_resume_breakpoint_cleanup, nullptr);
  execution_control_state ecss = {};
  execution_control_state *ecs = &ecss;
  init_execution_control_state(ecs);
  last_announced_ptid = inferior_ptid;
  registers_changed();

  do {
    ecs->ptid = wait_once(ecs);
    handle_inferior_event(ecs);
  } while (ecs->keep_waiting);

  do_cleanups(old_cleanups);
}

void fetch_inferior_event(void *)
{
  async_ecs = &async_ecss;
  execution_control_state *ecs = async_ecs;
  if (!ecs->keep_waiting) {
    async_cleanup_mark = make_exec_cleanup(delete_step_resume_breakpoint_cleanup, nullptr);
    init_execution_control_state(ecs);
    last_announced_ptid = inferior_ptid;
    registers_changed();
  }
  ecs->ptid = wait_once(ecs);
  handle_inferior_event(ecs);
  if (!ecs->keep_waiting) {
    do_exec_cleanups(async_cleanup_mark);
    normal_stop();
    if (step_multi && stop_step)
      inferior_event_handler(INF_EVENT_EXEC_CONTINUE, nullptr);
    else
      inferior_event_handler(INF_EVENT_EXEC_COMPLETE, nullptr);
  }
}

void (*infrun_quit_request_hook)(void);

static void async_target_lost(void)
{
  if (target_can_async_p())
    current_target.to_async(nullptr, nullptr);
  pop_target();
  discard_all_continuations();
  do_exec_error_cleanups(ALL_CLEANUPS);
}

void inferior_event_handler(enum inferior_event_type event_type, void *client_data)
{
  switch (event_type) {
  case INF_EVENT_QUIT_REQUEST:
    if (infrun_quit_request_hook != nullptr)
      infrun_quit_request_hook();
    break;
  case INF_EVENT_REGULAR:
    if (catch_error([&] { fetch_inferior_event(client_data); })) {
      async_target_lost();
      display_kiv_prompt(nullptr);
    }
    break;
  case INF_EVENT_ERROR:
    printf_unfiltered("error detected from target.\n");
    async_target_lost();
    break;
  case INF_EVENT_EXEC_COMPLETE:
    do_all_continuations();
    target_executing = 0;
    if (target_can_async_p())
      current_target.to_async(nullptr, nullptr);
    if (sync_execution) {
      do_exec_error_cleanups(ALL_CLEANUPS);
      display_kiv_prompt(nullptr);
    } else if (exec_done_display_p) {
      printf_unfiltered("completed.\n");
    }
    break;
  case INF_EVENT_EXEC_CONTINUE: do_all_intermediate_continuations(); break;
  default: printf_unfiltered("Event type not recognized.\n"); break;
  }
}

void inferior_event_handler_wrapper(void *client_data)
{
  inferior_event_handler(INF_EVENT_QUIT_REQUEST, client_data);
}

void get_last_target_status(ptid_t *ptidp, target_waitstatus *status)
{
  *ptidp = last_wait_ptid;
  *status = last_wait_status;
}

int inferior_has_forked(int pid, int *child_pid)
{
  if (last_wait_status.kind != TARGET_WAITKIND_FORKED || ptid_get_pid(last_wait_ptid) != pid)
    return 0;
  *child_pid = last_wait_status.value.related_pid;
  return 1;
}

int inferior_has_vforked(int pid, int *child_pid)
{
  if (last_wait_status.kind != TARGET_WAITKIND_VFORKED || ptid_get_pid(last_wait_ptid) != pid)
    return 0;
  *child_pid = last_wait_status.value.related_pid;
  return 1;
}

int inferior_has_execd(int pid, char **execd_pathname)
{
  if (last_wait_status.kind != TARGET_WAITKIND_EXECD || ptid_get_pid(last_wait_ptid) != pid)
    return 0;
  const char *path = last_wait_status.value.execd_pathname;
  *execd_pathname = xstrdup(path != nullptr ? path : "");
  return 1;
}

void follow_inferior_reset_breakpoints(void)
{
  if (step_resume_breakpoint != nullptr)
    breakpoint_re_set_thread(step_resume_breakpoint);
  breakpoint_re_set();
  insert_breakpoints();
}

// ---------------------------------------------------------------------
// The step-resume breakpoint.

void insert_step_resume_breakpoint_at_sal(symtab_and_line sr_sal, frame_id sr_id)
{
  if (step_resume_breakpoint != nullptr)
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.",
                   "insert_step_resume_breakpoint_at_sal", "step_resume_breakpoint == NULL");
  step_resume_breakpoint = set_momentary_breakpoint(sr_sal, sr_id, bp_step_resume);
  if (breakpoints_placed)
    insert_breakpoints();
}

void set_step_resume_at_frame(frame_info *frame)
{
  symtab_and_line sr_sal;
  init_sal(&sr_sal);
  sr_sal.pc = kivarch_addr_bits_remove(current_kivarch, get_frame_pc(frame));
  sr_sal.section = overlay_section_of(sr_sal.pc);
  insert_step_resume_breakpoint_at_sal(sr_sal, get_frame_id(frame));
}

// A step-resume breakpoint at PC for any frame.
static void set_step_resume_at_pc(CORE_ADDR pc)
{
  symtab_and_line sr_sal;
  init_sal(&sr_sal);
  sr_sal.pc = pc;
  sr_sal.section = overlay_section_of(pc);
  insert_step_resume_breakpoint_at_sal(sr_sal, null_frame_id);
}

// ---------------------------------------------------------------------
// The steps every path of the handler ends with.

static void stop_waiting(execution_control_state *ecs)
{
  ecs->keep_waiting = 0;
}

static void await_next_event(execution_control_state *ecs)
{
  if (ecs->wait_mode == WAIT_NORMAL) {
    registers_changed();
    ecs->wait_ptid = minus_one_ptid;
    ecs->status_dest = &ecs->status;
  }
  ecs->keep_waiting = 1;
}

static int is_stepping(execution_control_state *ecs)
{
  return (!ecs->in_longjmp &&
          ((step_range_end != 0 && step_resume_breakpoint == nullptr) || trap_pending)) ||
         ecs->finishing_solib_catch || bpstat_should_step();
}

static void context_switch_to_event_thread(execution_control_state *ecs);

// After another thread's event that does not stop the program (a thread
// event breakpoint, a breakpoint of another thread), the thread that the
// command steps through a line goes back to being stepped.  Resumed freely
// with the others, it would leave its line unobserved and the step would
// end wherever it next stopped.  Only a plain step through a line is taken
// up again: a thread with a step-resume breakpoint stops there by itself,
// and nothing is switched while the current thread still steps, steps off
// a breakpoint or has a signal to take.
static void return_to_stepping_thread(execution_control_state *ecs)
{
  if (!ecs->stepping_state_saved || ptid_equal(ecs->stepping_ptid, inferior_ptid) ||
      !in_thread_list(inferior_ptid) || step_range_end != 0 || step_resume_breakpoint != nullptr ||
      trap_pending || ecs->expect_another_trap || ecs->finishing_solib_catch || ecs->in_longjmp ||
      stop_signal != TARGET_SIGNAL_0 || singlestep_breakpoints_inserted_p)
    return;
  thread_info *tp = find_thread_pid(ecs->stepping_ptid);
  if (tp == nullptr || tp->step_range_end == 0 || tp->step_resume_breakpoint != nullptr ||
      tp->trap_expected || tp->another_trap || tp->stepping_through_solib_after_catch ||
      tp->stepping_over_breakpoint_in_longjmp)
    return;
  ecs->ptid = ecs->stepping_ptid;
  context_switch_to_event_thread(ecs);
  resume_pc = read_pc();
}

// Whether the user interrupted while the program was stepped or stopped
// for an event of the debugger's own; if so the program stops here as the
// interrupt would.  Asked before the program is resumed for the event and
// again just before the resumption itself, which quits the command at an
// interrupt still pending: one that comes while the breakpoints are
// planted or the watched values read again (over a remote connection, the
// longest part of a step) stops the program as well.
static bool stopped_for_user_interrupt(execution_control_state *ecs)
{
  if (!quit_flag && !user_interrupt_pending)
    return false;
  quit_flag = 0;
  user_interrupt_pending = 0;
  stop_signal = TARGET_SIGNAL_INT;
  stopped_by_random_signal = 1;
  target_terminal_ours_for_output();
  print_stop_reason(STOP_REASON_SIGNAL_RECEIVED, stop_signal);
  stop_waiting(ecs);
  return true;
}

static void continue_after_event(execution_control_state *ecs)
{
  if (stopped_for_user_interrupt(ecs))
    return;
  resume_pc = read_pc();
  if (trap_pending && stop_signal != TARGET_SIGNAL_TRAP) {
    // A signal arrived while stepping off a breakpoint: deliver it and
    // step again, breakpoints still lifted.
    if (stopped_for_user_interrupt(ecs))
      return;
    resume(is_stepping(ecs), stop_signal);
  } else {
    if (!breakpoints_placed && !ecs->expect_another_trap) {
      if (catch_error([] { insert_breakpoints(); })) {
        breakpoint_insert_failed = 1;
        stop_waiting(ecs);
        return;
      }
      breakpoints_placed = 1;
    }
    trap_pending = ecs->expect_another_trap;
    if (stop_signal == TARGET_SIGNAL_TRAP && !signal_pass_state(TARGET_SIGNAL_TRAP))
      stop_signal = TARGET_SIGNAL_0;
    return_to_stepping_thread(ecs);
    if (trap_pending)
      bpstat_note_values_before_step();
    if (stopped_for_user_interrupt(ecs))
      return;
    resume(is_stepping(ecs), stop_signal);
  }
  await_next_event(ecs);
}

static void resume_only(ptid_t ptid, int step)
{
  if (target_dcache != nullptr)
    dcache_invalidate(target_dcache);
  target_resume(ptid, step, TARGET_SIGNAL_0);
}

static void switch_thread_context(execution_control_state *ecs)
{
  if (in_thread_list(inferior_ptid) && in_thread_list(ecs->ptid)) {
    if (ptid_equal(inferior_ptid, ecs->stepping_ptid))
      ecs->stepping_state_saved = 1;
    save_infrun_state(inferior_ptid, resume_pc, step_resume_breakpoint, step_range_start,
                      step_range_end, step_frame_id, trap_pending, ecs->expect_another_trap,
                      ecs->finishing_solib_catch, ecs->solib_catch_status, ecs->step_line,
                      ecs->step_symtab);
    find_thread_pid(inferior_ptid)->stepping_over_breakpoint_in_longjmp = ecs->in_longjmp;
    load_infrun_state(ecs->ptid, &resume_pc, &step_resume_breakpoint, &step_range_start,
                      &step_range_end, &step_frame_id, &trap_pending, &ecs->expect_another_trap,
                      &ecs->finishing_solib_catch, &ecs->solib_catch_status, &ecs->step_line,
                      &ecs->step_symtab);
    ecs->in_longjmp = find_thread_pid(ecs->ptid)->stepping_over_breakpoint_in_longjmp;
  }
  inferior_ptid = ecs->ptid;
}

static void context_switch_to_event_thread(execution_control_state *ecs)
{
  switch_thread_context(ecs);
  if (deprecated_context_hook != nullptr)
    deprecated_context_hook(pid_to_thread_id(ecs->ptid));
  flush_cached_frames();
}

static void back_up_pc_after_breakpoint(execution_control_state *ecs)
{
  CORE_ADDR decr = kivarch_decr_pc_after_break(current_kivarch);
  if (decr == 0)
    return;
  if (ecs->status_dest->kind != TARGET_WAITKIND_STOPPED ||
      ecs->status_dest->value.sig != TARGET_SIGNAL_TRAP)
    return;
  CORE_ADDR breakpoint_pc = read_pc_pid(ecs->ptid) - decr;
  if (software_single_step_p()) {
    if (singlestep_breakpoints_inserted_p || software_breakpoint_inserted_here_p(breakpoint_pc))
      write_pc_pid(breakpoint_pc, ecs->ptid);
    return;
  }
  // A hardware single step that finished one instruction further on is
  // not a breakpoint hit, even when it lands just after one.  Only the
  // current thread is stepped: another known thread that reports a trap
  // was running freely, and a trap just after a breakpoint is a hit (a new
  // thread reaching the thread library's death event while the current one
  // steps through its line).
  bool other_thread = !ptid_equal(ecs->ptid, inferior_ptid) && in_thread_list(inferior_ptid) &&
                      in_thread_list(ecs->ptid);
  if (is_stepping(ecs) && resume_pc != breakpoint_pc && !other_thread)
    return;
  if (software_breakpoint_inserted_here_p(breakpoint_pc))
    write_pc_pid(breakpoint_pc, ecs->ptid);
}

// Stops with an end-of-step report.
static void stop_stepping_range(execution_control_state *ecs)
{
  stop_step = 1;
  print_stop_reason(STOP_REASON_END_STEPPING_RANGE, 0);
  stop_waiting(ecs);
}

// Runs on to the caller of the current frame with a step-resume
// breakpoint at its return address.  A frame without a caller (its pc and
// stack cannot be read, as when a stub reports the registers unavailable)
// has nowhere to return to: the step ends where it is.
static void step_out_to_caller(execution_control_state *ecs)
{
  frame_info *caller = get_prev_frame(get_current_frame());
  if (caller == nullptr) {
    stop_stepping_range(ecs);
    return;
  }
  set_step_resume_at_frame(caller);
  continue_after_event(ecs);
}

static void step_into_callee(execution_control_state *ecs)
{
  symtab_and_line here = find_pc_line(stop_pc, 0);
  if (here.symtab == nullptr || here.symtab->language != language_asm)
    ecs->func_start = kivarch_skip_prologue(current_kivarch, ecs->func_start);

  symtab_and_line sr_sal = find_pc_line(ecs->func_start, 0);
  // Stop at the first line boundary after the prologue.
  if (sr_sal.end != 0 && sr_sal.pc != ecs->func_start && sr_sal.end < ecs->func_end)
    ecs->func_start = sr_sal.end;

  if (kivarch_adjust_breakpoint_address_p(current_kivarch))
    ecs->func_start = kivarch_adjust_breakpoint_address(current_kivarch, ecs->func_start);

  if (ecs->func_start == stop_pc) {
    stop_stepping_range(ecs);
    return;
  }
  set_step_resume_at_pc(ecs->func_start);
  // The stop at that breakpoint ends the step.
  step_range_end = step_range_start;
  continue_after_event(ecs);
}

// ---------------------------------------------------------------------
// Deciding on one event.

static void handle_stepping(execution_control_state *ecs);
static void follow_exec(const char *path);
static void handle_breakpoint_verdict(execution_control_state *ecs);
static void handle_unexplained_signal(execution_control_state *ecs);

// Gives the terminal to the debugger, loads the symbols of new shared
// libraries and gives it back, with breakpoints lifted meanwhile.
static void check_shared_libraries(int reinsert)
{
  int were_placed = breakpoints_placed;
  if (breakpoints_placed) {
    remove_breakpoints();
    breakpoints_placed = 0;
  }
  target_terminal_ours_for_output();
  load_shared_library_symbols();
  target_terminal_inferior();
  if (reinsert && were_placed) {
    insert_breakpoints();
    breakpoints_placed = 1;
  }
}

static void handle_thread_hop(execution_control_state *ecs)
{
  if (singlestep_breakpoints_inserted_p) {
    kivarch_software_single_step(current_kivarch, TARGET_SIGNAL_0, 0);
    singlestep_breakpoints_inserted_p = 0;
  }
  if (remove_breakpoints() != 0) {
    // The thread cannot step past the breakpoint without lifting it, and
    // moving its pc over the breakpoint would skip the instruction the
    // breakpoint replaced.  Stop in that thread instead; the stop report
    // says why execution cannot go on.
    if (!ptid_equal(ecs->ptid, inferior_ptid))
      context_switch_to_event_thread(ecs);
    breakpoint_insert_failed = 1;
    print_frame_at_stop = 1;
    stop_waiting(ecs);
    return;
  }
  breakpoints_placed = 0;
  if (!ptid_equal(ecs->ptid, inferior_ptid))
    switch_thread_context(ecs);
  ecs->status_dest = &ecs->status;
  ecs->expect_another_trap = 1;
  ecs->wait_mode = WAIT_THREAD_HOP;
  ecs->wait_ptid = ecs->ptid;
  continue_after_event(ecs);
  registers_changed();
}

static void handle_stopped(execution_control_state *ecs)
{
  if (ecs->new_thread) {
    // The new thread's own stop (its start) is not reported.
    resume_only(minus_one_ptid, 0);
    await_next_event(ecs);
    return;
  }

  stop_pc = read_pc_pid(ecs->ptid);
  stop_pc_unread = false;

  if (stepping_past_other_singlestep) {
    if (!(software_single_step_p() && singlestep_breakpoints_inserted_p))
      internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "handle_inferior_event",
                     "SOFTWARE_SINGLE_STEP_P () && singlestep_breakpoints_inserted_p");
    if (!ptid_equal(singlestep_ptid, ecs->ptid))
      internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "handle_inferior_event",
                     "ptid_equal (singlestep_ptid, ecs->ptid)");
    if (ptid_equal(singlestep_ptid, saved_singlestep_ptid))
      internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "handle_inferior_event",
                     "!ptid_equal (singlestep_ptid, saved_singlestep_ptid)");
    stepping_past_other_singlestep = 0;
    if (stop_signal == TARGET_SIGNAL_TRAP) {
      kivarch_software_single_step(current_kivarch, TARGET_SIGNAL_0, 0);
      singlestep_breakpoints_inserted_p = 0;
      ecs->ptid = saved_singlestep_ptid;
      context_switch_to_event_thread(ecs);
      resume(1, TARGET_SIGNAL_0);
      await_next_event(ecs);
      return;
    }
  } else {
    stepping_past_other_singlestep = 0;
    if (stop_signal == TARGET_SIGNAL_TRAP) {
      int thread_hop = 0;
      if (breakpoints_placed && breakpoint_here_p(stop_pc)) {
        thread_hop = !breakpoint_thread_match(stop_pc, ecs->ptid);
      } else if (singlestep_breakpoints_inserted_p) {
        if (!ptid_equal(singlestep_ptid, ecs->ptid) && in_thread_list(singlestep_ptid)) {
          thread_hop = 1;
          stepping_past_other_singlestep = 1;
          saved_singlestep_ptid = singlestep_ptid;
        }
      }
      if (thread_hop) {
        handle_thread_hop(ecs);
        return;
      }
    }
  }

  if (!ptid_equal(ecs->ptid, inferior_ptid))
    context_switch_to_event_thread(ecs);

  if (singlestep_breakpoints_inserted_p) {
    kivarch_software_single_step(current_kivarch, TARGET_SIGNAL_0, 0);
    singlestep_breakpoints_inserted_p = 0;
  }

  int stopped_by_watchpoint = current_target.to_stopped_by_watchpoint != nullptr &&
                              current_target.to_stopped_by_watchpoint();
  if (kivarch_have_nonsteppable_watchpoint(current_kivarch) && stopped_by_watchpoint) {
    // Step over the triggering instruction alone, breakpoints lifted; the
    // next event sees the value change.
    remove_breakpoints();
    breakpoints_placed = 0;
    registers_changed();
    resume_only(ecs->ptid, 1);
    ecs->status_dest = &ecs->status;
    ecs->wait_mode = WAIT_NONSTEP_WATCH;
    ecs->wait_ptid = ecs->ptid;
    await_next_event(ecs);
    return;
  }

  ecs->func_name = nullptr;
  ecs->func_start = 0;
  ecs->func_end = 0;
  if (find_pc_partial_function(stop_pc, &ecs->func_name, &ecs->func_start, &ecs->func_end))
    ecs->func_start += kivarch_deprecated_function_start_offset(current_kivarch);
  else
    ecs->func_name = nullptr;

  ecs->expect_another_trap = 0;
  bpstat_clear(&stop_bpstat);
  print_frame_at_stop = 1;
  stop_step = 0;
  stop_stack_dummy = 0;
  ecs->unexplained_signal = 0;
  stopped_by_random_signal = 0;
  breakpoint_insert_failed = 0;

  if (stop_signal == TARGET_SIGNAL_TRAP && stop_after_trap) {
    print_frame_at_stop = 0;
    stop_waiting(ecs);
    return;
  }

  int breakpoint_like = stop_signal == TARGET_SIGNAL_ILL || stop_signal == TARGET_SIGNAL_SEGV ||
                        stop_signal == TARGET_SIGNAL_EMT;
  if (stop_signal == TARGET_SIGNAL_TRAP || (breakpoints_placed && breakpoint_like) ||
      stop_soon != STOP_SOON_NO) {
    if (stop_soon == STOP_SOON_QUIETLY || stop_soon == STOP_SOON_STARTUP) {
      stop_waiting(ecs);
      return;
    }
    if (stop_soon == STOP_SOON_QUIET_DROP_SIGSTOP) {
      stop_waiting(ecs);
      if (stop_signal == TARGET_SIGNAL_STOP)
        stop_signal = TARGET_SIGNAL_0;
      return;
    }
    if (stop_signal == TARGET_SIGNAL_TRAP && trap_pending) {
      // The trap of the step off a breakpoint is not a breakpoint hit.
      // The stepped instruction ran with the watchpoints lifted, though:
      // a watched value it changed is reported here.
      bpstat_clear(&stop_bpstat);
      stop_bpstat = bpstat_watchpoints_changed(ecs->ptid);
    } else {
      stop_bpstat = bpstat_stop_status(stop_pc, ecs->ptid, stopped_by_watchpoint);
      print_frame_at_stop = 1;
    }
    if (stop_signal == TARGET_SIGNAL_TRAP) {
      // A watchpoint's trap that nothing explains any more (the watchpoint
      // was deleted while the trap waited) is the debugger's, not the
      // program's: the program goes on.
      ecs->unexplained_signal = !(stop_bpstat != nullptr || trap_pending || stopped_by_watchpoint ||
                                  (step_range_end != 0 && step_resume_breakpoint == nullptr));
    } else {
      ecs->unexplained_signal = stop_bpstat == nullptr;
      if (stop_bpstat != nullptr)
        stop_signal = TARGET_SIGNAL_TRAP;
    }
  } else {
    ecs->unexplained_signal = 1;
  }

  if (ecs->unexplained_signal)
    handle_unexplained_signal(ecs);
  else
    handle_breakpoint_verdict(ecs);
}

static void handle_unexplained_signal(execution_control_state *ecs)
{
  stopped_by_random_signal = 1;
  int printed = 0;
  if (signal_print_state(stop_signal)) {
    printed = 1;
    target_terminal_ours_for_output();
    print_stop_reason(STOP_REASON_SIGNAL_RECEIVED, stop_signal);
  }
  if (signal_stop_state(stop_signal)) {
    stop_waiting(ecs);
    return;
  }
  if (printed)
    target_terminal_inferior();
  if (!signal_pass_state(stop_signal))
    stop_signal = TARGET_SIGNAL_0;

  if (stop_pc == resume_pc && !breakpoints_placed && breakpoint_here_p(stop_pc) &&
      step_resume_breakpoint == nullptr) {
    // The signal came while stepping off a breakpoint: let the handler
    // run freely, come back here, then step off again.
    set_step_resume_at_frame(get_current_frame());
    ecs->step_after_step_resume = 1;
  } else if (step_range_end != 0 && stop_signal != TARGET_SIGNAL_0 && stop_pc >= step_range_start &&
             stop_pc < step_range_end &&
             frame_id_eq(get_frame_id(get_current_frame()), step_frame_id)) {
    // The handler runs freely; stepping resumes when it returns.
    set_step_resume_at_frame(get_current_frame());
  }
  continue_after_event(ecs);
}

static void lift_breakpoints(void)
{
  remove_breakpoints();
  breakpoints_placed = 0;
}

static void handle_breakpoint_verdict(execution_control_state *ecs)
{
  bpstat_what_result what = bpstat_what(stop_bpstat);
  if (what.call_dummy)
    stop_stack_dummy = 1;

  switch (what.main_action) {
  case what_keep_checking:
  case what_last: break;
  case what_stop_silent:
    print_frame_at_stop = 0;
    stop_waiting(ecs);
    return;
  case what_stop_noisy:
    print_frame_at_stop = 1;
    stop_waiting(ecs);
    return;
  case what_single:
    if (breakpoints_placed)
      remove_breakpoints();
    breakpoints_placed = 0;
    ecs->expect_another_trap = 1;
    break;
  case what_set_longjmp_resume: {
    disable_longjmp_breakpoint();
    lift_breakpoints();
    CORE_ADDR jmp_buf_pc;
    if (kivarch_get_longjmp_target_p(current_kivarch) &&
        kivarch_get_longjmp_target(current_kivarch, &jmp_buf_pc)) {
      delete_step_resume_breakpoint(&step_resume_breakpoint);
      set_longjmp_resume_breakpoint(jmp_buf_pc, null_frame_id);
      ecs->in_longjmp = 1;
    }
    continue_after_event(ecs);
    return;
  }
  case what_clear_longjmp_resume:
  case what_clear_longjmp_resume_single:
    lift_breakpoints();
    disable_longjmp_breakpoint();
    ecs->in_longjmp = 0;
    if (what.main_action == what_clear_longjmp_resume_single)
      ecs->expect_another_trap = 1;
    break;
  case what_step_resume:
    if (step_resume_breakpoint == nullptr)
      step_resume_breakpoint = bpstat_find_step_resume_breakpoint(stop_bpstat);
    delete_step_resume_breakpoint(&step_resume_breakpoint);
    if (ecs->step_after_step_resume) {
      ecs->step_after_step_resume = 0;
      lift_breakpoints();
      ecs->expect_another_trap = 1;
      continue_after_event(ecs);
      return;
    }
    break;
  case what_through_sigtramp:
    if (trap_pending)
      ecs->expect_another_trap = 1;
    break;
  case what_check_shlibs:
  case what_check_shlibs_resume_from_hook:
    check_shared_libraries(0);
    if (infrun_re_enable_solib_breakpoints_hook != nullptr)
      infrun_re_enable_solib_breakpoints_hook();
    else
      re_enable_breakpoints_in_shlibs();
    if (stop_on_solib_events || stop_stack_dummy) {
      stop_waiting(ecs);
      return;
    }
    if (what.main_action == what_check_shlibs_resume_from_hook) {
      bpstat_get_triggered_catchpoints(stop_bpstat, &ecs->solib_catch_status);
      ecs->finishing_solib_catch = 1;
    }
    ecs->expect_another_trap = 1;
    break;
  default: break;
  }
  handle_stepping(ecs);
}

static void handle_stepping(execution_control_state *ecs)
{
  if (ecs->finishing_solib_catch) {
    ecs->finishing_solib_catch = 0;
    bpstat_clear(&stop_bpstat);
    stop_bpstat = bpstat_copy(ecs->solib_catch_status);
    bpstat_clear(&ecs->solib_catch_status);
    print_frame_at_stop = 1;
    stop_waiting(ecs);
    return;
  }
  if (step_resume_breakpoint != nullptr || step_range_end == 0 ||
      (stop_pc >= step_range_start && stop_pc < step_range_end)) {
    continue_after_event(ecs);
    return;
  }

  if (step_over_calls == STEP_OVER_NODEBUG && in_resolver_code(stop_pc)) {
    CORE_ADDR pc_after_resolver = kivarch_skip_solib_resolver(current_kivarch, stop_pc);
    if (pc_after_resolver != 0) {
      set_step_resume_at_pc(pc_after_resolver);
      continue_after_event(ecs);
      return;
    }
    // Just entered a linkage stub (or the resolver) from the stepping
    // frame: treat it as the call it is.  Single-stepping on through the
    // dynamic linker needs its symbols, which a stripped linker lacks; it
    // would stop in whatever function the linker calls (an indirect
    // function's selector) and take minutes besides.
    if (!frame_id_eq(frame_unwind_id(get_current_frame()), step_frame_id)) {
      continue_after_event(ecs);
      return;
    }
  }

  if (step_range_end != 1 &&
      (step_over_calls == STEP_OVER_EVERY_CALL || step_over_calls == STEP_OVER_NODEBUG) &&
      get_frame_type(get_current_frame()) == SIGTRAMP_FRAME) {
    // Single-step out of the signal trampoline.
    continue_after_event(ecs);
    return;
  }

  // A stepi stops after its one instruction whether or not that entered a
  // subroutine, so the caller's frame id (a read of the stack) is not
  // needed to decide.
  if (step_range_end == 1 && step_over_calls == STEP_INTO_EVERY_CALL &&
      !kivarch_in_solib_return_trampoline(current_kivarch, stop_pc, (char *)ecs->func_name)) {
    stop_stepping_range(ecs);
    return;
  }

  if (frame_id_eq(frame_unwind_id(get_current_frame()), step_frame_id)) {
    // A subroutine call from the stepping frame.
    if (step_over_calls == STEP_INTO_EVERY_CALL ||
        (step_range_end == 1 && in_prologue(resume_pc, ecs->func_start))) {
      stop_stepping_range(ecs);
      return;
    }
    if (step_over_calls == STEP_OVER_EVERY_CALL) {
      step_out_to_caller(ecs);
      return;
    }
    CORE_ADDR real_stop_pc = skip_language_trampoline(stop_pc);
    if (real_stop_pc == 0)
      real_stop_pc = kivarch_skip_trampoline_code(current_kivarch, stop_pc);
    if (real_stop_pc != 0)
      ecs->func_start = real_stop_pc;
    if (in_resolver_code(ecs->func_start)) {
      // When the stub's target is not known the stub itself is the
      // function: a breakpoint where the program already stands would
      // never be reached again, so run over the whole call instead.
      if (ecs->func_start == stop_pc) {
        step_out_to_caller(ecs);
        return;
      }
      set_step_resume_at_pc(ecs->func_start);
      continue_after_event(ecs);
      return;
    }
    symtab_and_line callee = find_pc_line(ecs->func_start, 0);
    if (callee.line != 0) {
      step_into_callee(ecs);
      return;
    }
    if (step_over_calls == STEP_OVER_NODEBUG && step_stop_if_no_debug) {
      stop_stepping_range(ecs);
      return;
    }
    step_out_to_caller(ecs);
    return;
  }

  if (kivarch_in_solib_return_trampoline(current_kivarch, stop_pc, (char *)ecs->func_name)) {
    CORE_ADDR tramp_target = kivarch_skip_trampoline_code(current_kivarch, stop_pc);
    if (tramp_target != 0) {
      set_step_resume_at_pc(tramp_target);
      continue_after_event(ecs);
      return;
    }
  }

  if (step_over_calls == STEP_OVER_NODEBUG && ecs->func_name == nullptr) {
    // No symbol at all here: run back out unless the user wants to stop.
    if (step_stop_if_no_debug) {
      stop_stepping_range(ecs);
      return;
    }
    step_out_to_caller(ecs);
    return;
  }

  if (step_range_end == 1) {
    stop_stepping_range(ecs);
    return;
  }

  ecs->stop_line = find_pc_line(stop_pc, 0);
  if (ecs->stop_line.line == 0) {
    stop_stepping_range(ecs);
    return;
  }
  if (stop_pc == ecs->stop_line.pc &&
      (ecs->stop_line.line != ecs->step_line || ecs->stop_line.symtab != ecs->step_symtab)) {
    // At the start of a new line.
    stop_stepping_range(ecs);
    return;
  }
  if (ecs->func_end != 0 && ecs->stop_line.end >= ecs->func_end) {
    // The last line of the function (its epilogue): stop now.
    stop_stepping_range(ecs);
    return;
  }
  // Mid-line, or the same line again: step through the rest of it.
  step_range_start = ecs->stop_line.pc;
  step_range_end = ecs->stop_line.end;
  step_frame_id = get_frame_id(get_current_frame());
  ecs->step_line = ecs->stop_line.line;
  ecs->step_symtab = ecs->stop_line.symtab;
  continue_after_event(ecs);
}

void handle_inferior_event(execution_control_state *ecs)
{
  last_wait_ptid = ecs->ptid;
  last_wait_status = *ecs->status_dest;

  back_up_pc_after_breakpoint(ecs);

  switch (ecs->wait_mode) {
  case WAIT_THREAD_HOP:
    ecs->wait_ptid = minus_one_ptid;
    stepped_after_stopped_by_watchpoint = 0;
    break;
  case WAIT_NORMAL: stepped_after_stopped_by_watchpoint = 0; break;
  case WAIT_NONSTEP_WATCH:
    insert_breakpoints();
    breakpoints_placed = 1;
    stepped_after_stopped_by_watchpoint = 1;
    break;
  default: internal_error(__FILE__, __LINE__, "bad switch");
  }
  ecs->wait_mode = WAIT_NORMAL;

  flush_cached_frames();

  target_waitstatus *st = ecs->status_dest;
  ecs->new_thread = !ptid_equal(ecs->ptid, inferior_ptid) &&
                    !ptid_equal(ecs->ptid, minus_one_ptid) && !in_thread_list(ecs->ptid);
  if (ecs->new_thread && st->kind != TARGET_WAITKIND_EXITED &&
      st->kind != TARGET_WAITKIND_SIGNALLED) {
    add_thread(ecs->ptid);
    ui_out_text(uiout, "[New ");
    ui_out_text(uiout, target_pid_to_str(ecs->ptid));
    ui_out_text(uiout, "]\n");
  }

  switch (st->kind) {
  case TARGET_WAITKIND_LOADED:
    if (stop_soon == STOP_SOON_NO)
      check_shared_libraries(1);
    resume(0, TARGET_SIGNAL_0);
    await_next_event(ecs);
    return;

  case TARGET_WAITKIND_SPURIOUS:
  case TARGET_WAITKIND_SYSCALL_ENTRY:
    resume(0, TARGET_SIGNAL_0);
    await_next_event(ecs);
    return;

  case TARGET_WAITKIND_IGNORE: await_next_event(ecs); return;

  case TARGET_WAITKIND_EXITED:
    // The exit ends a step command with a count: no step ended.
    stop_step = 0;
    target_terminal_ours();
    // An exit before the program's first instruction (the shell could not
    // run it) is reported once, by the startup, as its own.
    if (stop_soon != STOP_SOON_STARTUP)
      print_stop_reason(STOP_REASON_EXITED, st->value.integer);
    set_internalvar(lookup_internalvar("_exitcode"),
                    value_from_longest(builtin_type_int, (LONGEST)st->value.integer));
    kiv_flush(kiv_stdout);
    target_mourn_inferior();
    singlestep_breakpoints_inserted_p = 0;
    print_frame_at_stop = 0;
    stop_waiting(ecs);
    return;

  case TARGET_WAITKIND_SIGNALLED:
    stop_step = 0;
    print_frame_at_stop = 0;
    stop_signal = st->value.sig;
    target_terminal_ours();
    target_mourn_inferior();
    if (stop_soon != STOP_SOON_STARTUP)
      print_stop_reason(STOP_REASON_EXITED_SIGNALLED, stop_signal);
    singlestep_breakpoints_inserted_p = 0;
    stop_waiting(ecs);
    return;

  case TARGET_WAITKIND_FORKED:
  case TARGET_WAITKIND_VFORKED:
    pending_fork = st->kind;
    stop_signal = TARGET_SIGNAL_TRAP;
    stop_pc = read_pc();
    bpstat_clear(&stop_bpstat);
    stop_bpstat = bpstat_stop_status(stop_pc, ecs->ptid, 0);
    if (stop_bpstat == nullptr) {
      stop_signal = TARGET_SIGNAL_0;
      continue_after_event(ecs);
      return;
    }
    handle_breakpoint_verdict(ecs);
    return;

  case TARGET_WAITKIND_EXECD: {
    stop_signal = TARGET_SIGNAL_TRAP;
    if (inferior_ignoring_leading_exec_events) {
      inferior_ignoring_leading_exec_events--;
      resume_only(ecs->ptid, 0);
      await_next_event(ecs);
      return;
    }
    inferior_ignoring_leading_exec_events =
        current_target.to_reported_exec_events_per_exec_call() - 1;
    follow_exec(st->value.execd_pathname);
    stop_pc = read_pc_pid(ecs->ptid);
    ptid_t saved = inferior_ptid;
    inferior_ptid = ecs->ptid;
    bpstat_clear(&stop_bpstat);
    stop_bpstat = bpstat_stop_status(stop_pc, ecs->ptid, 0);
    inferior_ptid = saved;
    if (stop_bpstat == nullptr) {
      stop_signal = TARGET_SIGNAL_0;
      continue_after_event(ecs);
      return;
    }
    handle_breakpoint_verdict(ecs);
    return;
  }

  case TARGET_WAITKIND_SYSCALL_RETURN:
    resume_only(ecs->ptid, 1);
    await_next_event(ecs);
    return;

  case TARGET_WAITKIND_STOPPED:
    stop_signal = st->value.sig;
    handle_stopped(ecs);
    return;
  }
  // A kind outside the table: wait for the next event.
  await_next_event(ecs);
}

// ---------------------------------------------------------------------

// The process now runs PATH: its old image went with the breakpoints
// planted in it, and the old program's symbols and libraries no longer
// describe it.  Read the new program as "file PATH" would and re-set the
// breakpoints in it, so that they are planted at the new program's
// addresses (those whose location it lacks are left as the re-setting
// says) instead of overwriting its code with the old program's bytes.
static void follow_exec(const char *path)
{
  mark_breakpoints_out();
  if (path == nullptr || *path == '\0')
    return;
  char *name = xstrdup(path);
  cleanup *chain = make_cleanup(xfree, name);
  clear_solib();
  if (catch_error([&] {
        exec_file_attach(name, 0);
        symbol_file_clear(0);
        symbol_file_add_main(name, 0);
      })) {
    char *why = error_last_message();
    make_cleanup(xfree, why);
    warning("Cannot read the program \"%s\" after its exec: %s", name, why);
  }
  reinit_frame_cache();
  // Library events come from the new program's dynamic linker.
  solib_create_inferior_hook();
  breakpoint_re_set();
  do_cleanups(chain);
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
  // A thread's step-resume breakpoint is deleted with the thread or when
  // the step it served is over.
  thread_delete_breakpoint_hook = delete_breakpoint;
  // The fork, vfork and exec catchpoints ask whether the last event was
  // theirs; without these answers they would never stop the program.
  breakpoint_inferior_events.has_forked = inferior_has_forked;
  breakpoint_inferior_events.has_vforked = inferior_has_vforked;
  breakpoint_inferior_events.has_execd = inferior_has_execd;

  _initialize_infrun_stop();
}
