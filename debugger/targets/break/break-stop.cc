// Breakpoints: the chain of records that explain a stop, the verdict run
// control draws from it, printing the reason and running the command
// lists.

#include <cstring>

#include "debugger/base/ui/annotate.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/expr/expprint.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/targets/regcache.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/targets/target.h"
#include "debugger/targets/run/thread.h"
#include "debugger/symbols/types/typeprint.h" // catch_error_quietly
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/valarith.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

// Turns a stop of the program into a chain with one record per breakpoint that may explain it,
// then reads that chain several ways. build_stop_chain filters the breakpoints, checks watched
// values, tests conditions, threads and ignore counts, and leaves its findings in the stop and
// print flags, print_it, old_val and commands of each record. bpstat_what folds the records into
// one action for run control, bpstat_print announces the reason, and bpstat_do_actions runs the
// command lists. A chain owns its command copies and old values, so bpstat_clear has to release
// it. For stepping with watchpoints lifted, bpstat_note_values_before_step must run before
// bpstat_watchpoints_changed.
bpstat stop_bpstat;
// Nonzero once a command has set the program running. bpstat_do_actions resets it before each pass
// and tests it after each command, because the chain it was walking may be gone by then.
int breakpoint_proceeded;
// The last answer of the target to an exception query, null when there was no event or the query
// failed. Building the chain sets it; the verdict and the printing read its kind afterwards.
exception_event_record *current_exception_event;
breakpoint_inferior_event_queries breakpoint_inferior_events;

// Classes of an entry, the rows of the decision table.
enum {
  // The order of these values must match the rows of bpstat_what_table, which is indexed by them
  // directly.
  class_no_effect,
  class_watch_silent,
  class_watch_noisy,
  class_break_nostop,
  class_break_silent,
  class_break_noisy,
  class_longjmp,
  class_longjmp_resume,
  class_step_resume,
  class_sigtramp,
  class_shlib_event,
  class_catch_shlib,
  class_last
};

// The main action after an entry of a class, given the action so far.
static const int bpstat_what_table[class_last][what_last] = {
    /* no_effect */ {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
    /* watch_silent */ {1, 1, 2, 1, 1, 1, 1, 7, 8, 9, 10},
    /* watch_noisy */ {2, 2, 2, 2, 2, 2, 2, 7, 8, 9, 10},
    /* break_nostop */ {3, 1, 2, 3, 4, 6, 6, 7, 8, 9, 10},
    /* break_silent */ {1, 1, 2, 1, 1, 1, 1, 7, 8, 9, 10},
    /* break_noisy */ {2, 2, 2, 2, 2, 2, 2, 7, 8, 9, 10},
    /* longjmp */ {4, 1, 2, 4, 4, 2, 2, 7, 8, 9, 10},
    /* longjmp_resume */ {5, 1, 2, 6, 2, 2, 2, 7, 8, 9, 10},
    /* step_resume */ {7, 7, 7, 7, 7, 7, 7, 7, 8, 9, 10},
    /* sigtramp */ {8, 8, 8, 8, 8, 8, 8, 8, 8, 9, 10},
    /* shlib_event */ {9, 9, 9, 9, 9, 9, 9, 9, 8, 9, 10},
    /* catch_shlib */ {10, 10, 10, 10, 10, 10, 10, 10, 8, 10, 10},
};

// ---------------------------------------------------------------------
// Chains.

static bpstat new_bpstat(breakpoint *b, bpstat *tail)
{
  // The zeroed memory leaves next, old_val and commands null, so a record can be cleared before
  // anything has been filled in. The tail must point at a real record, which is why
  // build_stop_chain starts from a dummy root.
  bpstat bs = static_cast<bpstats *>(xcalloc(1, sizeof(bpstats)));
  bs->breakpoint_at = b;
  bs->print_it = print_normal;
  (*tail)->next = bs;
  *tail = bs;
  return bs;
}

// Releases all that the chain owns and nulls the caller's pointer, so a second call does nothing.
// A null argument and an empty chain are both accepted.
void bpstat_clear(bpstat *bsp)
{
  if (bsp == nullptr)
    return;
  bpstat p = *bsp;
  while (p != nullptr) {
    // The link is read before the record is freed.
    bpstat q = p->next;
    if (p->old_val != nullptr)
      value_free(p->old_val);
    free_command_lines(&p->commands);
    xfree(p);
    p = q;
  }
  *bsp = nullptr;
}

// Makes a deep copy that can be cleared independently of the source. The plain structure copy
// shares next, commands and old_val at first, so each must be replaced, or both chains would free
// the same memory.
bpstat bpstat_copy(bpstat bs)
{
  bpstat retval = nullptr, *tail = &retval;
  for (; bs != nullptr; bs = bs->next) {
    bpstat tmp = static_cast<bpstats *>(xmalloc(sizeof(bpstats)));
    *tmp = *bs;
    tmp->next = nullptr;
    tmp->commands = bs->commands != nullptr ? copy_command_lines(bs->commands) : nullptr;
    if (bs->old_val != nullptr) {
      tmp->old_val = value_copy(bs->old_val);
      // Taking the copy off the list of temporary values keeps a later value_free_to_mark from
      // freeing it under the chain.
      release_value(tmp->old_val);
    }
    *tail = tmp;
    tail = &tmp->next;
  }
  return retval;
}

bpstat bpstat_find_breakpoint(bpstat bs, breakpoint *b)
{
  for (; bs != nullptr; bs = bs->next)
    if (bs->breakpoint_at == b)
      return bs;
  return nullptr;
}

// Finds the step-resume record for the current thread, where thread -1 on a breakpoint stands for
// all threads. It does not return null: an empty chain or a missing record raises an error.
breakpoint *bpstat_find_step_resume_breakpoint(bpstat bs)
{
  if (bs == nullptr)
    error("Internal error (bpstat_find_step_resume_breakpoint)");
  int current_thread = pid_to_thread_id(inferior_ptid);
  for (; bs != nullptr; bs = bs->next) {
    breakpoint *b = bs->breakpoint_at;
    if (b != nullptr && b->type == bp_step_resume &&
        (b->thread == current_thread || b->thread == -1))
      return b;
  }
  error("Internal error (no step_resume breakpoint found)");
}

// Works as an iterator: it yields the number of the first record and moves the caller's pointer
// on. The result is 0 at the end of the chain and -1 for a record whose breakpoint pointer is
// null, so callers must tell these apart.
int bpstat_num(bpstat *bsp)
{
  if (*bsp == nullptr)
    return 0;
  breakpoint *b = (*bsp)->breakpoint_at;
  *bsp = (*bsp)->next;
  return b == nullptr ? -1 : b->number;
}

// Drops the command lists and old values but keeps the records, so the chain still tells which
// breakpoints were involved.
void bpstat_clear_actions(bpstat bs)
{
  for (; bs != nullptr; bs = bs->next) {
    free_command_lines(&bs->commands);
    if (bs->old_val != nullptr) {
      value_free(bs->old_val);
      bs->old_val = nullptr;
    }
  }
}

// Only the bp_watchpoint type counts here, since the hardware types are found through their
// inserted locations in bpstat_have_active_hw_watchpoints.
int bpstat_should_step(void)
{
  for (breakpoint *b = breakpoint_chain; b != nullptr; b = b->next)
    if (breakpoint_enabled(b) && b->type == bp_watchpoint)
      return 1;
  return 0;
}

int bpstat_have_active_hw_watchpoints(void)
{
  for (bp_location *l = bp_location_chain; l != nullptr; l = l->next)
    if (breakpoint_enabled(l->owner) && l->inserted && l->loc_kind == bp_loc_hardware_watchpoint)
      return 1;
  return 0;
}

// Replaces the caller's list with copies of the library and exception catchpoint records. The old
// list is freed first, so cp_list must hold null or a valid chain, and must not be the chain being
// read.
void bpstat_get_triggered_catchpoints(bpstat bs, bpstat *cp_list)
{
  bpstat_clear(cp_list);
  bpstat *tail = cp_list;
  for (; bs != nullptr; bs = bs->next) {
    breakpoint *b = bs->breakpoint_at;
    if (b == nullptr)
      break;
    if (!ep_is_shlib_catchpoint(b) && !ep_is_exception_catchpoint(b))
      continue;
    bpstat copy = static_cast<bpstats *>(xmalloc(sizeof(bpstats)));
    *copy = *bs;
    copy->next = nullptr;
    copy->commands = bs->commands != nullptr ? copy_command_lines(bs->commands) : nullptr;
    // The old value is not duplicated, and sharing the pointer would make both chains free it.
    copy->old_val = nullptr;
    *tail = copy;
    tail = &copy->next;
    xfree(b->triggered_library);
    // The name is consumed once reported. An allocated empty string takes its place, so the next
    // xfree of the field remains valid.
    b->triggered_library = xstrdup("");
  }
}

// A disp_del breakpoint goes only if its own record still says stop, so one whose condition was
// false survives. A disp_del_at_next_stop breakpoint goes whether or not it is in the chain.
void breakpoint_auto_delete(bpstat bs)
{
  for (; bs != nullptr; bs = bs->next)
    if (bs->breakpoint_at != nullptr && bs->breakpoint_at->disposition == disp_del && bs->stop)
      delete_breakpoint(bs->breakpoint_at);
  breakpoint *b, *next;
  // This form of the loop fetches the next breakpoint before the body runs, which deleting the
  // current one requires.
  ALL_BREAKPOINTS_SAFE(b, next)
  if (b->disposition == disp_del_at_next_stop)
    delete_breakpoint(b);
}

// ---------------------------------------------------------------------
// Building the chain.

enum { WP_DELETED = 1, WP_VALUE_CHANGED = 2, WP_VALUE_NOT_CHANGED = 3 };

// Compares a watched expression with its saved value.
static int watchpoint_check(bpstat bs)
{
  breakpoint *b = bs->breakpoint_at;
  frame_info *fr = nullptr;
  bool within_current_scope;
  // An expression without a block does not depend on a frame and so cannot go out of scope.
  if (b->exp_block == nullptr)
    within_current_scope = true;
  else {
    reinit_frame_cache();
    fr = frame_find_by_id(b->watch_frame);
    within_current_scope = fr != nullptr;
    // In the epilogue the frame is half torn down: the value read there
    // would be garbage, so wait until the function has returned.
    if ((fr == nullptr || fr == get_current_frame()) &&
        kivarch_in_function_epilogue_p(current_kivarch, read_pc()))
      return WP_VALUE_NOT_CHANGED;
    if (fr != nullptr)
      select_frame(fr);
  }

  if (!within_current_scope) {
    if (ui_out_is_mi_like_p(uiout))
      ui_out_field_string(uiout, "reason", "watchpoint-scope");
    ui_out_text(uiout, "\nWatchpoint ");
    ui_out_field_int(uiout, "wpnum", b->number);
    ui_out_text(uiout, " deleted because the program has left the block in\n"
                       "which its expression is valid.\n");
    // The message has already been printed here, which is why the caller marks the record
    // print_done for WP_DELETED.
    watchpoint_out_of_scope(b);
    return WP_DELETED;
  }

  if (b->exp == nullptr)
    error("Watchpoint %d has no expression to watch.", b->number);
  // Values made from here on are temporaries, released together by value_free_to_mark on both
  // paths out.
  value *mark = value_mark();
  value *new_val = evaluate_expression(b->exp);
  // A watchpoint with no saved value counts as changed, and its old_val then stays null, which
  // print_by_kind tests before showing an old value.
  if (b->val != nullptr && value_equal(b->val, new_val)) {
    value_free_to_mark(mark);
    return WP_VALUE_NOT_CHANGED;
  }
  // The new value outlives this call, so it must leave the temporary list before that is freed. A
  // lazy value is fetched now, since otherwise it would be read from memory later, after the
  // program may have changed it again.
  release_value(new_val);
  if (VALUE_LAZY(new_val))
    value_fetch_lazy(new_val);
  value_free_to_mark(mark);
  // Ownership moves along: the previous value passes to the record, which frees it, and the new
  // one becomes the base for the next comparison.
  bs->old_val = b->val;
  b->val = new_val;
  return WP_VALUE_CHANGED;
}

// The value check under an error catcher: its result, or 0 after an
// error (printed with the watchpoint's number).
static int checked_watchpoint(bpstat bs)
{
  breakpoint *b = bs->breakpoint_at;
  char *message = xstrprintf("Error evaluating expression for watchpoint %d\n", b->number);
  cleanup *old = make_cleanup(xfree, message);
  // 0 is none of the WP_ codes, so after an error the switches in build_stop_chain fall to their
  // default branch and call watchpoint_error.
  int result = 0;
  if (catch_error_prefixed(message, [&] { result = watchpoint_check(bs); }))
    result = 0;
  do_cleanups(old);
  return result;
}

// Retires a watchpoint whose expression can no longer be evaluated. The stop flag is left alone,
// so the user sees the program halt along with the message.
static void watchpoint_error(bpstat bs)
{
  breakpoint *b = bs->breakpoint_at;
  printf_filtered("Watchpoint %d deleted.\n", b->number);
  watchpoint_out_of_scope(b);
  bs->print_it = print_done;
}

// How the chain is built: for a stop the target reports, or for the
// trap of a step made with the watchpoints lifted, where only a change
// of a watched value can explain a stop.
enum chain_mode { CHAIN_TARGET_STOP, CHAIN_VALUES_ONLY };

// Whether the record must be looked at for a stop at BP_ADDR.
static bool record_may_explain_stop(breakpoint *b, CORE_ADDR bp_addr, int stopped_by_watchpoint,
                                    chain_mode mode)
{
  // A value that already differed before the step was not changed by it, so that watchpoint is
  // left out. Read and access watchpoints are left out too, since comparing values cannot reveal a
  // read.
  if (mode == CHAIN_VALUES_ONLY)
    return (b->type == bp_watchpoint || b->type == bp_hw_watchpoint) && !b->changed_before_step;
  // These kinds can explain a stop at whatever address it occurred; the others must sit exactly at
  // bp_addr.
  bool address_free = bp_is_watchpoint_type(b->type) || b->type == bp_catch_fork ||
                      b->type == bp_catch_vfork || b->type == bp_catch_exec ||
                      ep_is_exception_catchpoint(b);
  if (!address_free) {
    if (b->loc->address != bp_addr)
      return false;
    // Overlay sections can share one address range, so a matching address counts only while the
    // section of this breakpoint is mapped in.
    if (bp_section_is_overlay(b->loc->section) &&
        !breakpoint_services_hooks.section_is_mapped(b->loc->section))
      return false;
  }
  // Software watchpoints are not held back by this test: their values are compared at every
  // reported stop.
  if (bp_is_hw_watchpoint_type(b->type) && !stopped_by_watchpoint)
    return false;
  if (ep_is_shlib_catchpoint(b))
    return false; // this target reports no library events
  int pid = ptid_get_pid(inferior_ptid);
  if (b->type == bp_catch_fork || b->type == bp_catch_vfork) {
    int (*has)(int, int *) = b->type == bp_catch_fork ? breakpoint_inferior_events.has_forked
                                                      : breakpoint_inferior_events.has_vforked;
    // The query also stores the process id in the breakpoint, and print_by_kind shows it later. A
    // null hook means no such event can be reported.
    return has != nullptr && has(pid, &b->forked_pid);
  }
  if (b->type == bp_catch_exec) {
    char *program = nullptr;
    if (breakpoint_inferior_events.has_execd == nullptr ||
        !breakpoint_inferior_events.has_execd(pid, &program))
      return false;
    // The breakpoint owns the name of the executed program, so the name from an earlier event is
    // freed before the new one is stored.
    xfree(b->exec_program);
    b->exec_program = program;
    return true;
  }
  if (ep_is_exception_catchpoint(b)) {
    // A target without exception support answers with an error: no event.
    exception_event_record *event = nullptr;
    catch_error_quietly([&] { event = current_target.to_get_current_exception_event(); });
    current_exception_event = event;
    // The kind of event is not compared here. A throw catchpoint and a catch catchpoint both enter
    // the chain, and entry_class and print_by_kind sort them out by kind.
    return event != nullptr;
  }
  return true;
}

// Evaluates the condition of B: 1 true or failed to evaluate (with the
// error printed), 0 false.  A watchpoint on an expression of a frame
// tests its condition in that frame, where its expression is read, even
// when a callee made the change; anything else tests it in the current
// frame, which stays selected afterwards.
static int condition_holds(breakpoint *b)
{
  frame_info *frame = nullptr;
  // If the watch frame cannot be found, frame stays null and the condition is tested in the
  // current frame instead.
  if (bp_is_watchpoint_type(b->type) && b->exp_block != nullptr)
    frame = frame_find_by_id(b->watch_frame);
  select_frame(frame != nullptr ? frame : get_current_frame());
  int value_is_zero = 0;
  value *mark = value_mark();
  if (catch_error_prefixed("Error in testing breakpoint condition:\n", [&] {
        // The result is inverted: value_is_zero is 1 for a false condition. Resetting it to 0
        // after an error makes a broken condition stop the program rather than be skipped
        // silently.
        value_is_zero = value_logical_not(evaluate_expression(b->cond));
      }))
    value_is_zero = 0;
  value_free_to_mark(mark);
  if (frame != nullptr)
    select_frame(get_current_frame());
  return !value_is_zero;
}

// A permanent breakpoint counts beside the enabled ones, the same rule build_stop_chain applies.
static bool breakpoint_counts(const breakpoint *b)
{
  return breakpoint_enabled(b) || b->enable_state == permanent;
}

// Whether B can explain a stop away from its own address.
static bool address_free(const breakpoint *b)
{
  return bp_is_watchpoint_type(b->type) || b->type == bp_catch_fork || b->type == bp_catch_vfork ||
         b->type == bp_catch_exec || ep_is_exception_catchpoint(b) || ep_is_shlib_catchpoint(b);
}

// Returns 0 if nothing counts, 1 if all that count are tied to an address, and 2 as soon as one
// can stop the program anywhere. With 1, a caller can ask breakpoint_set_at_p about single
// addresses.
int breakpoints_can_stop_program(void)
{
  int kind = 0;
  breakpoint *b;
  ALL_BREAKPOINTS(b)
  {
    if (!breakpoint_counts(b))
      continue;
    if (address_free(b))
      return 2;
    kind = 1;
  }
  return kind;
}

// Looks at the address alone. Conditions, threads and ignore counts are not tested, so 1 means a
// breakpoint is there, not that it would stop.
int breakpoint_set_at_p(CORE_ADDR pc)
{
  breakpoint *b;
  ALL_BREAKPOINTS(b)
  if (breakpoint_counts(b) && !address_free(b) && b->loc != nullptr && b->loc->address == pc)
    return 1;
  return 0;
}

static bpstat build_stop_chain(CORE_ADDR bp_addr, ptid_t ptid, int stopped_by_watchpoint,
                               chain_mode mode)
{
  int thread_id = pid_to_thread_id(ptid);
  // The dummy root gives new_bpstat a record to append to even when the chain is empty; the real
  // chain starts at root.next.
  bpstats root = {};
  bpstat tail = &root;

  breakpoint *b, *next;
  ALL_BREAKPOINTS_SAFE(b, next)
  {
    if (!breakpoint_enabled(b) && b->enable_state != permanent)
      continue;
    if (!record_may_explain_stop(b, bp_addr, stopped_by_watchpoint, mode))
      continue;

    bpstat bs = new_bpstat(b, &tail);
    // Each record starts out as a noisy stop, and the tests below can only take that away.
    bs->stop = 1;
    bs->print = 1;

    // These two kinds fire on a change of value. An unchanged one leaves the loop early, so it is
    // not counted as a hit and uses up neither its condition nor its ignore count.
    if (b->type == bp_watchpoint || b->type == bp_hw_watchpoint) {
      switch (checked_watchpoint(bs)) {
      case WP_DELETED: bs->print_it = print_done; break;
      case WP_VALUE_CHANGED: ++b->hit_count; break;
      case WP_VALUE_NOT_CHANGED:
        bs->print_it = print_noop;
        bs->stop = 0;
        continue;
      default: watchpoint_error(bs); break;
      }
    } else if (b->type == bp_read_watchpoint || b->type == bp_acc_watchpoint) {
      CORE_ADDR addr;
      if (!breakpoint_hw_ops.stopped_data_address(&addr))
        continue;
      bool found = false;
      for (value *v = b->watched_values; v != nullptr && !found; v = v->next) {
        // The list can hold values that are only by-products of the evaluation, so those not
        // actually watched are passed over.
        if (!value_is_watched(v, b->watched_values))
          continue;
        CORE_ADDR vaddr = VALUE_ADDRESS(v) + VALUE_OFFSET(v);
        uint64_t len = TYPE_LENGTH(check_typedef(VALUE_TYPE(v)));
        // The range excludes its end: for a 4-byte value at 0x1000, addresses 0x1000 to 0x1003
        // match and 0x1004 does not.
        found = addr >= vaddr && uint64_t(addr) < uint64_t(vaddr) + len;
      }
      if (!found) {
        bs->print_it = print_noop;
        bs->stop = 0;
        continue;
      }
      switch (checked_watchpoint(bs)) {
      case WP_DELETED: bs->print_it = print_done; break;
      case WP_VALUE_CHANGED:
        if (b->type == bp_read_watchpoint) {
          // A read watchpoint does not fire on a write.
          bs->print_it = print_noop;
          bs->stop = 0;
          // The check has already saved the new value in the breakpoint, so the next read is
          // compared with it and can fire.
          continue;
        }
        ++b->hit_count;
        break;
      // For these kinds the access itself is the event, so an unchanged value still counts as a
      // hit.
      case WP_VALUE_NOT_CHANGED: ++b->hit_count; break;
      default: watchpoint_error(bs); break;
      }
    } else {
      ++b->hit_count;
    }

    // With a stop frame set, only the invocation of that frame stops. A recursive call reaching
    // the same address in another frame runs on.
    if (frame_id_p(b->stop_frame) && !frame_id_eq(b->stop_frame, get_frame_id(get_current_frame())))
      bs->stop = 0;
    else {
      // The order matters: a false condition or a wrong thread takes back the hit and leaves the
      // ignore count untouched. Hits that are ignored stay counted. With ignore_count 2, the first
      // two qualifying hits pass, and the third stops with hit_count 3.
      int cond_true = 1;
      if (b->cond != nullptr)
        cond_true = condition_holds(b);
      if (b->cond != nullptr && !cond_true) {
        bs->stop = 0;
        --b->hit_count;
      } else if (b->thread != -1 && b->thread != thread_id) {
        bs->stop = 0;
        --b->hit_count;
      } else if (b->ignore_count > 0) {
        b->ignore_count--;
        annotate_ignore_count_change();
        bs->stop = 0;
      } else {
        // The breakpoint is disabled only once all tests have passed, so hits that did not stop
        // the program do not use it up.
        if (b->disposition == disp_disable)
          b->enable_state = disabled;
        if (b->silent)
          bs->print = 0;
        command_line *cmds = b->commands;
        // A leading "silent" is a marker rather than a command, so it is stripped from what will
        // run and turns off the printing.
        if (cmds != nullptr &&
            (strcmp(cmds->line, "silent") == 0 || (xdb_commands && strcmp(cmds->line, "Q") == 0))) {
          cmds = cmds->next;
          bs->print = 0;
        }
        // The record gets its own copy, so running or freeing the list does not touch the commands
        // stored in the breakpoint.
        bs->commands = cmds != nullptr ? copy_command_lines(cmds) : nullptr;
      }
    }
    // This also overrides print_done, so a record that is silent or no longer stops adds nothing
    // to the printed reason.
    if (!bs->stop || !bs->print)
      bs->print_it = print_noop;
  }

  bpstat chain = root.next;
  if (mode == CHAIN_VALUES_ONLY) {
    // Only a change stops here: the records that saw none say nothing.
    bool changed = false;
    for (bpstat bs = chain; bs != nullptr && !changed; bs = bs->next)
      changed = bs->stop;
    if (!changed)
      bpstat_clear(&chain);
    return chain;
  }
  // A hardware watchpoint that saw no change: plant everything again so
  // that the watched expression and its data watches are current.
  if (chain != nullptr && !chain->stop && chain->breakpoint_at != nullptr &&
      bp_is_hw_watchpoint_type(chain->breakpoint_at->type)) {
    remove_breakpoints();
    insert_breakpoints();
  }
  return chain;
}

// Builds the chain for a stop the target reported. The caller owns the result and frees it with
// bpstat_clear; it is null if no breakpoint qualifies.
bpstat bpstat_stop_status(CORE_ADDR bp_addr, ptid_t ptid, int stopped_by_watchpoint)
{
  return build_stop_chain(bp_addr, ptid, stopped_by_watchpoint, CHAIN_TARGET_STOP);
}

// The zero address and zero watchpoint flag are not consulted in this mode. The result depends on
// the flags left by bpstat_note_values_before_step and is null unless some record stops.
bpstat bpstat_watchpoints_changed(ptid_t ptid)
{
  return build_stop_chain(0, ptid, 0, CHAIN_VALUES_ONLY);
}

void bpstat_note_values_before_step(void)
{
  breakpoint *b;
  ALL_BREAKPOINTS(b)
  {
    // The flag is cleared before anything can fail, so a watchpoint that is skipped or cannot be
    // read is treated as unchanged and checked after the step.
    b->changed_before_step = false;
    if ((b->type != bp_watchpoint && b->type != bp_hw_watchpoint) || !breakpoint_enabled(b) ||
        b->exp == nullptr || b->val == nullptr)
      continue;
    // Quietly: a value that cannot be read now, or a watchpoint whose
    // frame is not this thread's, is left to the checks at the stop.  A
    // lost connection leaves no stop to check at.
    catch_error_quietly_unless_lost([b] {
      if (b->exp_block != nullptr) {
        frame_info *fr = frame_find_by_id(b->watch_frame);
        if (fr == nullptr)
          return;
        select_frame(fr);
      }
      value *mark = value_mark();
      value *now = evaluate_expression(b->exp);
      // Only the flag is set; the saved value stays as it was, so a change made before the step is
      // still there for a later regular check to find.
      b->changed_before_step = !value_equal(b->val, now);
      value_free_to_mark(mark);
    });
  }
}

// ---------------------------------------------------------------------
// The verdict.

static int entry_class(bpstat bs, int *call_dummy)
{
  breakpoint *b = bs->breakpoint_at;
  // Picks the class from the stop and print flags. A breakpoint that does not stop still asks for
  // an action through class_break_nostop, while a watchpoint that does not stop has no effect.
  auto noisy = [&](int noisy_class, int silent_class, int nostop_class) {
    if (!bs->stop)
      return nostop_class;
    return bs->print ? noisy_class : silent_class;
  };
  switch (b->type) {
  // The negative result tells bpstat_what to pass over the record.
  case bp_none: return -1;
  case bp_breakpoint:
  case bp_hw_breakpoint:
  case bp_until:
  case bp_finish: return noisy(class_break_noisy, class_break_silent, class_break_nostop);
  case bp_watchpoint:
  case bp_hw_watchpoint:
  case bp_read_watchpoint:
  case bp_acc_watchpoint: return noisy(class_watch_noisy, class_watch_silent, class_no_effect);
  case bp_longjmp: return class_longjmp;
  case bp_longjmp_resume: return class_longjmp_resume;
  case bp_step_resume: return bs->stop ? class_step_resume : class_break_nostop;
  case bp_sigtramp: return class_sigtramp;
  case bp_watchpoint_scope:
  case bp_thread_events:
  case bp_overlay_events: return class_break_nostop;
  case bp_shlib_events: return class_shlib_event;
  // Besides stopping silently, this raises a separate flag, because the main action alone would
  // not show that a called function has returned.
  case bp_call_dummy: *call_dummy = 1; return class_break_silent;
  case bp_catch_load:
  case bp_catch_unload: return bs->stop ? class_catch_shlib : class_no_effect;
  case bp_catch_fork:
  case bp_catch_vfork:
  case bp_catch_exec: return noisy(class_break_noisy, class_break_silent, class_no_effect);
  case bp_catch_catch:
  case bp_catch_throw: {
    // Kind 1 is a catch and kind 0 a throw. A record of the other kind entered the chain on the
    // same event and must not stop the program.
    int wanted = b->type == bp_catch_catch ? 1 : 0;
    if (bs->stop && current_exception_event != nullptr && current_exception_event->kind == wanted)
      return bs->print ? class_break_noisy : class_break_silent;
    return class_break_nostop;
  }
  default: return class_no_effect;
  }
}

// Folds the chain into one action, starting from what_keep_checking. For a breakpoint that does
// not stop followed by a noisy watchpoint, row break_nostop turns 0 into 3, and row watch_noisy
// turns 3 into 2. An empty chain leaves the starting action.
bpstat_what_result bpstat_what(bpstat bs)
{
  bpstat_what_result retval = {what_keep_checking, 0};
  int current = what_keep_checking;
  for (; bs != nullptr; bs = bs->next) {
    if (bs->breakpoint_at == nullptr)
      continue;
    int cls = entry_class(bs, &retval.call_dummy);
    if (cls < 0)
      continue;
    current = bpstat_what_table[cls][current];
  }
  retval.main_action = current;
  return retval;
}

// ---------------------------------------------------------------------
// Printing the reason of the stop.

static void print_value_field(const char *field, value *v)
{
  if (v == nullptr) {
    // Never read (the expression failed when the watch was planted).
    ui_out_field_string(uiout, field, "<unknown>");
    return;
  }
  ui_stream *stb = ui_out_stream_new(uiout);
  // The cleanup deletes the stream even if printing the value raises an error.
  cleanup *old = make_cleanup_ui_out_stream_delete(stb);
  value_print(v, stb->stream, 0, 0);
  ui_out_field_stream(uiout, field, stb);
  do_cleanups(old);
}

// The watchpoint's one-line announcement, as when it was set.
static void mention_watchpoint(breakpoint *b)
{
  const char *text = "Watchpoint ";
  const char *tuple = "wpt";
  if (b->type == bp_hw_watchpoint)
    text = "Hardware watchpoint ";
  else if (b->type == bp_read_watchpoint) {
    text = "Hardware read watchpoint ";
    tuple = "hw-rwpt";
  } else if (b->type == bp_acc_watchpoint) {
    text = "Hardware access (read/write) watchpoint ";
    tuple = "hw-awpt";
  }
  ui_out_text(uiout, text);
  cleanup *old = make_cleanup_ui_out_tuple_begin_end(uiout, tuple);
  ui_out_field_int(uiout, "number", b->number);
  ui_out_text(uiout, ": ");
  ui_stream *stb = ui_out_stream_new(uiout);
  make_cleanup_ui_out_stream_delete(stb);
  if (b->exp != nullptr)
    print_expression(b->exp, stb->stream);
  ui_out_field_stream(uiout, "exp", stb);
  // Runs both cleanups, newest first: the stream is deleted, then the tuple is closed. The newline
  // for the command line therefore falls outside the tuple.
  do_cleanups(old);
  if (!ui_out_is_mi_like_p(uiout))
    ui_out_text(uiout, "\n");
}

static void mi_reason(const char *reason)
{
  if (ui_out_is_mi_like_p(uiout))
    ui_out_field_string(uiout, "reason", reason);
}

static int print_by_kind(bpstat bs)
{
  breakpoint *b = bs->breakpoint_at;
  if (b == nullptr)
    return stop_print_unknown;
  switch (b->type) {
  case bp_breakpoint:
  case bp_hw_breakpoint: {
    // The two addresses differ when the breakpoint had to be moved from where it was requested, so
    // the user is reminded why the stop is elsewhere.
    if (b->loc->requested_address != b->loc->address) {
      char *a1 = xstrdup(hex_string_custom(b->loc->requested_address, 8));
      char *a2 = xstrdup(hex_string_custom(b->loc->address, 8));
      warning("Breakpoint %d address previously adjusted from %s to %s.", b->number, a1, a2);
      xfree(a1);
      xfree(a2);
    }
    annotate_breakpoint(b->number);
    ui_out_text(uiout, "\nBreakpoint ");
    mi_reason("breakpoint-hit");
    ui_out_field_int(uiout, "bkptno", b->number);
    ui_out_text(uiout, ", ");
    return stop_print_src_and_loc;
  }
  // Only the machine interface gets a reason here; the unknown result lets bpstat_print go on to
  // the next record.
  case bp_until: mi_reason("location-reached"); return stop_print_unknown;
  case bp_finish: mi_reason("function-finished"); return stop_print_unknown;
  case bp_watchpoint:
  case bp_hw_watchpoint:
    // Without an old value there is no change to show, and nothing is printed.
    if (bs->old_val != nullptr) {
      annotate_watchpoint(b->number);
      mi_reason("watchpoint-trigger");
      mention_watchpoint(b);
      cleanup *old = make_cleanup_ui_out_tuple_begin_end(uiout, "value");
      ui_out_text(uiout, "\nOld value = ");
      print_value_field("old", bs->old_val);
      ui_out_text(uiout, "\nNew value = ");
      print_value_field("new", b->val);
      do_cleanups(old);
      ui_out_text(uiout, "\n");
      value_free(bs->old_val);
      // Nulling the pointer keeps bpstat_clear from freeing the value again, and makes a second
      // print of this chain skip it.
      bs->old_val = nullptr;
    }
    return stop_print_unknown;
  case bp_read_watchpoint: {
    mi_reason("read-watchpoint-trigger");
    mention_watchpoint(b);
    cleanup *old = make_cleanup_ui_out_tuple_begin_end(uiout, "value");
    ui_out_text(uiout, "\nValue = ");
    print_value_field("value", b->val);
    do_cleanups(old);
    ui_out_text(uiout, "\n");
    return stop_print_unknown;
  }
  case bp_acc_watchpoint: {
    cleanup *old;
    // An old value is present only if the access changed the value. Otherwise a single value is
    // shown, though its field is still named "new".
    if (bs->old_val != nullptr) {
      annotate_watchpoint(b->number);
      mi_reason("access-watchpoint-trigger");
      mention_watchpoint(b);
      old = make_cleanup_ui_out_tuple_begin_end(uiout, "value");
      ui_out_text(uiout, "\nOld value = ");
      print_value_field("old", bs->old_val);
      value_free(bs->old_val);
      bs->old_val = nullptr;
      ui_out_text(uiout, "\nNew value = ");
    } else {
      mention_watchpoint(b);
      mi_reason("access-watchpoint-trigger");
      old = make_cleanup_ui_out_tuple_begin_end(uiout, "value");
      ui_out_text(uiout, "\nValue = ");
    }
    print_value_field("new", b->val);
    do_cleanups(old);
    ui_out_text(uiout, "\n");
    return stop_print_unknown;
  }
  case bp_shlib_events:
    printf_filtered("Stopped due to shared library event\n");
    return stop_print_nothing;
  case bp_thread_events:
    printf_filtered("Thread Event Breakpoint: kiv should not stop!\n");
    return stop_print_nothing;
  case bp_overlay_events:
    printf_filtered("Overlay Event Breakpoint: kiv should not stop!\n");
    return stop_print_nothing;
  case bp_catch_load:
  case bp_catch_unload:
    annotate_catchpoint(b->number);
    printf_filtered("\nCatchpoint %d (", b->number);
    printf_filtered("%s", b->type == bp_catch_load ? "loaded" : "unloaded");
    printf_filtered(" %s), ", b->triggered_library != nullptr ? b->triggered_library : "");
    return stop_print_src_and_loc;
  case bp_catch_fork:
  case bp_catch_vfork:
    annotate_catchpoint(b->number);
    printf_filtered("\nCatchpoint %d (", b->number);
    printf_filtered("%s", b->type == bp_catch_fork ? "forked" : "vforked");
    printf_filtered(" process %d), ", b->forked_pid);
    return stop_print_src_and_loc;
  case bp_catch_exec:
    annotate_catchpoint(b->number);
    printf_filtered("\nCatchpoint %d (exec'd %s), ", b->number,
                    b->exec_program != nullptr ? b->exec_program : "");
    return stop_print_src_and_loc;
  case bp_catch_catch:
  case bp_catch_throw: {
    int wanted = b->type == bp_catch_catch ? 1 : 0;
    exception_event_record *ev = current_exception_event;
    // The event belongs to the other kind of catchpoint, whose own record will announce it.
    if (ev == nullptr || ev->kind != wanted)
      return stop_print_unknown;
    annotate_catchpoint(b->number);
    printf_filtered(wanted ? "\nCatchpoint %d (exception caught), "
                           : "\nCatchpoint %d (exception thrown), ",
                    b->number);
    printf_filtered("throw location ");
    // A location is printed only when both its address and its line are known.
    if (ev->throw_pc != 0 && ev->throw_line != 0)
      printf_filtered("%s:%d", ev->throw_file != nullptr ? ev->throw_file : "", ev->throw_line);
    else
      printf_filtered("unknown");
    printf_filtered(", catch location ");
    if (ev->catch_pc != 0 && ev->catch_line != 0)
      printf_filtered("%s:%d", ev->catch_file != nullptr ? ev->catch_file : "", ev->catch_line);
    else
      printf_filtered("unknown");
    printf_filtered("\n");
    return stop_print_src_only;
  }
  default: return stop_print_unknown;
  }
}

// Chooses the source of the message. print_done means the text came out while the chain was built,
// so only the location is left to show. For print_normal, a print_it hook of the breakpoint takes
// precedence over the built-in text.
static int print_bp_stop_message(bpstat bs)
{
  switch (bs->print_it) {
  case print_noop: return stop_print_unknown;
  case print_done: return stop_print_src_and_loc;
  case print_normal:
    if (bs->breakpoint_at != nullptr && bs->breakpoint_at->ops != nullptr &&
        bs->breakpoint_at->ops->print_it != nullptr)
      return bs->breakpoint_at->ops->print_it(bs->breakpoint_at);
    return print_by_kind(bs);
  default: internal_error(__FILE__, __LINE__, "print_bp_stop_message: unrecognized enum value");
  }
}

// Stops at the first record that settles how the location is shown. A changed watchpoint returns
// unknown, so if it precedes a breakpoint both are announced; in the reverse order only the
// breakpoint is.
int bpstat_print(bpstat bs)
{
  for (; bs != nullptr; bs = bs->next) {
    int val = print_bp_stop_message(bs);
    if (val == stop_print_src_only || val == stop_print_src_and_loc || val == stop_print_nothing)
      return val;
  }
  return stop_print_unknown;
}

// ---------------------------------------------------------------------
// Running the command lists.

static int executing_breakpoint_commands;

int breakpoint_commands_executing(void)
{
  return executing_breakpoint_commands;
}

// Runs as a cleanup, so an error in a command also clears the flag; otherwise no later command
// list would run.
static void clear_executing(void *)
{
  executing_breakpoint_commands = 0;
}

static void free_list(void *p)
{
  free_command_lines(static_cast<command_line **>(p));
}

// Takes a pointer to the chain variable because a command may resume the program, and the next
// stop then puts a new chain there.
void bpstat_do_actions(bpstat *bsp)
{
  // A stop caused by a running command can lead back here. The inner call returns at once, and the
  // outer loop picks up the new chain.
  if (executing_breakpoint_commands)
    return;
  executing_breakpoint_commands = 1;
  cleanup *old = make_cleanup(clear_executing, nullptr);

top:
  breakpoint_proceeded = 0;
  for (bpstat bs = *bsp; bs != nullptr; bs = bs->next) {
    command_line *cmds = bs->commands;
    // The list is detached before it runs, so clearing the chain from within a command cannot free
    // it, and a later pass over the same record does not run it twice.
    bs->commands = nullptr;
    // The cleanup holds the address of a local variable, so it must run before the variable goes
    // out of scope at the end of each round.
    cleanup *this_list = make_cleanup(free_list, &cmds);
    for (command_line *c = cmds; c != nullptr; c = c->next) {
      execute_control_command(c);
      if (breakpoint_proceeded)
        break;
    }
    do_cleanups(this_list);
    // Tested before the loop advances, since the record in bs may have been freed when the program
    // ran. The remaining lists of the old stop are dropped.
    if (breakpoint_proceeded)
      // The program ran: the variable holds the chain of the new stop.
      goto top;
  }
  do_cleanups(old);
}
