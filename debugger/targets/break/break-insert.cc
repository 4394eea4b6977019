// Breakpoints: planting the placements into the inferior and lifting them,
// across forks, execs and restarts, and reading memory as if none were
// planted.

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "debugger/targets/break/breakpoint.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/targets/target.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

// Plants breakpoints, hardware watchpoints and catchpoints into the inferior and lifts them again,
// walking the chain of placements and recording the outcome in the inserted and load_inserted
// marks. insert_breakpoints passes enabled placements to insert_bp_location, while the remove and
// detach functions go through remove_breakpoint_location, whose keep_marks argument decides
// whether the marks survive. The shadow buffers hold the bytes a planted instruction covers;
// removal passes them back to the target and deprecated_read_memory_nobpt copies from them.
// Planting and lifting a watchpoint must pick the same values, so both walk watched_values through
// value_is_watched.
int value_is_watched(value *v, value *head)
{
  if (VALUE_LVAL(v) != LVAL_MEMORY || VALUE_LAZY(v))
    return 0;
  // The test is by identity: a struct or array is watched as a whole when it is the first value of
  // the list, but gets no watch when it is a later entry, whereas a scalar counts at either place.
  if (v == head)
    return 1;
  type *t = check_typedef(VALUE_TYPE(v));
  return TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_ARRAY;
}

// Gives the kind number the hardware hooks take: 1 for a read watchpoint, 2 for an access
// watchpoint, 0 for other types. Planting and lifting both derive it here, so a watch is lifted
// with the kind it was planted with.
static int watch_kind(int type)
{
  return type == bp_read_watchpoint ? 1 : type == bp_acc_watchpoint ? 2 : 0;
}

// The address is a separate argument because an overlay placement can be planted at its load
// address as well as at loc->address. Callers working on the load address must pass load_shadow
// too, or the two copies would share one buffer. Callers take 0 as success.
static int insert_or_remove_at(bp_location *loc, CORE_ADDR addr, int insert,
                               unsigned char *shadow = nullptr)
{
  if (shadow == nullptr)
    shadow = loc->shadow;
  if (loc->loc_kind == bp_loc_hardware_breakpoint)
    return insert ? breakpoint_hw_ops.insert_hw_breakpoint(addr, shadow)
                  : breakpoint_hw_ops.remove_hw_breakpoint(addr, shadow);
  return insert ? current_target.to_insert_breakpoint(addr, shadow)
                : current_target.to_remove_breakpoint(addr, shadow);
}

// The selected frame's id, or the null id when there is no frame.
static frame_id selected_frame_id(void)
{
  frame_info *fi = deprecated_safe_get_selected_frame();
  return fi != nullptr ? get_frame_id(fi) : null_frame_id;
}

// A null id, or a frame that no longer exists, leaves the current selection as it is.
static void restore_selected_frame(frame_id id)
{
  if (!frame_id_p(id))
    return;
  frame_info *fi = frame_find_by_id(id);
  if (fi != nullptr)
    select_frame(fi);
}

// Sets the disposition of a watchpoint that left its block, and of its
// scope breakpoint, to deletion at the next stop.
void watchpoint_out_of_scope(breakpoint *b)
{
  b->disposition = disp_del_at_next_stop;
  if (b->scope_breakpoint != nullptr)
    b->scope_breakpoint->disposition = disp_del_at_next_stop;
}

// Plants the data watches of a hardware watchpoint: 0, or -1 with the
// reason in TMP.
static int insert_hw_watchpoint(bp_location *loc, ui_file *tmp, int *hw_error)
{
  breakpoint *b = loc->owner;
  // The frame is kept as an id and looked up again at the end. Each return below has to call
  // restore_selected_frame first, since select_frame may have moved the user's selection.
  frame_id saved = selected_frame_id();
  frame_info *fi = nullptr;
  // A non-null exp_block means the expression uses names of that block, so it has to be evaluated
  // with the frame the watchpoint was set in selected.
  if (b->exp_block != nullptr) {
    fi = frame_find_by_id(b->watch_frame);
    if (fi == nullptr) {
      printf_filtered("Hardware watchpoint %d deleted ", b->number);
      printf_filtered("because the program has left the block \n");
      printf_filtered("in which its expression is valid.\n");
      // Leaving the block is not an insertion failure: 0 is returned with loc->inserted still 0,
      // and the new disposition makes insert_bp_location pass over this watchpoint from now on.
      watchpoint_out_of_scope(b);
      restore_selected_frame(saved);
      return 0;
    }
    select_frame(fi);
  }

  // The list is rebuilt at each insertion because the expression may now lead to other addresses.
  // Removal walks the same list, so it must not be replaced while watches are planted; the
  // loc->inserted test in insert_bp_location sees to that.
  free_value_list(b->watched_values);
  b->watched_values = nullptr;
  // Values created after this mark become the watch list, intermediate ones included. For an
  // expression such as *p with p in memory, both p and the object it points to are watched, so a
  // change to either is noticed.
  value *mark = value_mark();
  bool failed_eval = catch_error([&] {
    if (b->exp == nullptr)
      error("Watchpoint %d has no expression to watch.", b->number);
    value *v = evaluate_expression(b->exp);
    if (VALUE_LAZY(v))
      value_fetch_lazy(v);
  });
  // Done before the failure test, so that values left by a half-finished evaluation also belong to
  // the watchpoint and are freed by the next insertion.
  b->watched_values = value_release_to_mark(mark);
  if (failed_eval) {
    restore_selected_frame(saved);
    fprintf_unfiltered(tmp, "Could not insert hardware watchpoint %d.\n", b->number);
    *hw_error = 1;
    return -1;
  }

  // Set ahead of the loop and cleared by a failing insert, so after the loop it tells whether all
  // the attempts succeeded.
  loc->inserted = 1;
  int kind = watch_kind(b->type);
  // Every watch is attempted; those that went in are taken out again
  // when any failed (the others were never planted).
  std::vector<std::pair<CORE_ADDR, int>> planted;
  for (value *v = b->watched_values; v != nullptr; v = v->next) {
    if (!value_is_watched(v, b->watched_values))
      continue;
    // The value's offset is added to its base: base 0x1000, offset 8 and length 4 watch the bytes
    // 0x1008 to 0x100b.
    CORE_ADDR addr = VALUE_ADDRESS(v) + VALUE_OFFSET(v);
    int len = TYPE_LENGTH(check_typedef(VALUE_TYPE(v)));
    if (breakpoint_hw_ops.insert_watchpoint(addr, len, kind) == -1)
      loc->inserted = 0;
    else
      planted.emplace_back(addr, len);
  }
  if (!loc->inserted) {
    for (const auto &w : planted)
      breakpoint_hw_ops.remove_watchpoint(w.first, w.second, kind);
    *hw_error = 1;
    fprintf_unfiltered(tmp, "Could not insert hardware watchpoint %d.\n", b->number);
    restore_selected_frame(saved);
    return -1;
  }
  restore_selected_frame(saved);
  return 0;
}

// Plants one placement: 0, or non-zero with the reason written to TMP.
static int insert_bp_location(bp_location *loc, ui_file *tmp, int *disabled_shlib, int *hw_error)
{
  breakpoint *b = loc->owner;
  // Planting an already inserted placement again would risk saving the breakpoint instruction
  // itself in the shadow as if it were program code.
  if (!breakpoint_enabled(b) || loc->inserted || loc->duplicate)
    return 0;

  if (loc->loc_kind == bp_loc_software_breakpoint || loc->loc_kind == bp_loc_hardware_breakpoint) {
    int val = 0;
    if (!bp_section_is_overlay(loc->section)) {
      val = insert_or_remove_at(loc, loc->address, 1);
    } else {
      // Without overlay events the debugger is not told when a section gets mapped, so a software
      // breakpoint also goes into the copy at the load address and travels with the section when
      // the program copies it in. A failure there leaves val at 0 and does not stop the planting
      // at the mapped address.
      if (!overlay_events_enabled) {
        if (loc->loc_kind == bp_loc_hardware_breakpoint)
          warning("hardware breakpoint %d not supported in overlay!\n", b->number);
        else if (!loc->load_inserted) {
          CORE_ADDR lma =
              breakpoint_services_hooks.overlay_unmapped_address(loc->address, loc->section);
          if (insert_or_remove_at(loc, lma, 1, loc->load_shadow) != 0)
            fprintf_unfiltered(tmp, "Overlay breakpoint %d failed: in ROM?", b->number);
          else {
            // The address is stored along with the mark, so that removal works on the very place
            // that was written without computing it again.
            loc->load_inserted = 1;
            loc->load_address = lma;
          }
        }
      }
      if (!breakpoint_services_hooks.section_is_mapped(loc->section))
        return 0; // planted when its overlay is mapped
      val = insert_or_remove_at(loc, loc->address, 1);
    }

    if (val != 0) {
      // A failure inside a shared library can mean that its memory is not there yet. The
      // breakpoint is parked as shlib_disabled, the state re_enable_breakpoints_in_shlibs looks
      // for, and 0 is returned so that it does not count as an error.
      if (breakpoint_services_hooks.solib_address(loc->address) != nullptr) {
        b->enable_state = shlib_disabled;
        // The flag belongs to insert_breakpoints and lasts for its whole walk, so the heading is
        // written once and followed by one line for each parked breakpoint.
        if (!*disabled_shlib) {
          fprintf_unfiltered(tmp, "Cannot insert breakpoint %d.\n", b->number);
          fprintf_unfiltered(tmp, "Temporarily disabling shared library breakpoints:\n");
        }
        *disabled_shlib = 1;
        fprintf_unfiltered(tmp, "breakpoint #%d\n", b->number);
        return 0;
      }
      if (loc->loc_kind == bp_loc_hardware_breakpoint) {
        *hw_error = 1;
        fprintf_unfiltered(tmp, "Cannot insert hardware breakpoint %d.\n", b->number);
      } else {
        fprintf_unfiltered(tmp, "Cannot insert breakpoint %d.\n", b->number);
        fprintf_filtered(tmp, "Error accessing memory address ");
        print_address_numeric(loc->address, 1, tmp);
        // val is printed as an errno number, so the insert hook's non-zero results are expected to
        // be errno values.
        fprintf_filtered(tmp, ": %s.\n", safe_strerror(val));
      }
      return val;
    }
    loc->inserted = 1;
    return 0;
  }

  if (loc->loc_kind == bp_loc_hardware_watchpoint) {
    // The watchpoint has left its block and is waiting to be deleted; planting it again would
    // evaluate an expression whose frame is gone.
    if (b->disposition == disp_del_at_next_stop)
      return 0;
    return insert_hw_watchpoint(loc, tmp, hw_error);
  }

  if (b->type == bp_catch_fork || b->type == bp_catch_vfork || b->type == bp_catch_exec) {
    int pid = ptid_get_pid(inferior_ptid);
    char *prefix = xstrprintf("warning: inserting catchpoint %d: ", b->number);
    cleanup *old = make_cleanup(xfree, prefix);
    // A hook that throws and one that returns a negative number end alike: the catchpoint is
    // disabled and 0 is returned, so one that cannot be planted does not fail the whole insertion.
    bool failed = catch_error_prefixed(prefix, [&] {
      int val = b->type == bp_catch_fork    ? current_target.to_insert_fork_catchpoint(pid)
                : b->type == bp_catch_vfork ? current_target.to_insert_vfork_catchpoint(pid)
                                            : current_target.to_insert_exec_catchpoint(pid);
      if (val < 0)
        error("%s", "");
    });
    if (failed)
      b->enable_state = disabled;
    else
      loc->inserted = 1;
    do_cleanups(old);
    return 0;
  }

  if (ep_is_exception_catchpoint(b)) {
    // Two steps are needed here, the breakpoint at loc->address and then the target's exception
    // callback; inserted is set only after both have succeeded.
    int val = current_target.to_insert_breakpoint(loc->address, loc->shadow);
    if (val != 0) {
      fprintf_unfiltered(tmp, "Cannot insert catchpoint %d; disabling it.\n", b->number);
      fprintf_filtered(tmp, "Error accessing memory address ");
      print_address_numeric(loc->address, 1, tmp);
      fprintf_filtered(tmp, ": %s.\n", safe_strerror(val));
      b->enable_state = disabled;
      return val;
    }
    char *prefix = xstrprintf("Error inserting catchpoint %d:\n", b->number);
    cleanup *old = make_cleanup(xfree, prefix);
    long result = -1;
    enum exception_event_kind kind = b->type == bp_catch_catch ? EX_EVENT_CATCH : EX_EVENT_THROW;
    if (catch_error_prefixed(prefix, [&] {
          result = reinterpret_cast<long>(current_target.to_enable_exception_callback(kind, 1));
        }))
      result = 0;
    do_cleanups(old);
    if (result == -1) {
      fprintf_unfiltered(kiv_stderr, "Cannot insert catchpoint %d; disabling it.\n", b->number);
      b->enable_state = disabled;
    } else if (result != 0)
      loc->inserted = 1;
    return 0;
  }

  // Software watchpoints and the other catchpoints plant nothing.
  return 0;
}

// Tries each enabled placement even after one has failed, collecting the reasons in a memory file,
// and raises them as a single error at the end. A caller therefore sees either 0 or a thrown
// error, and in the second case the placements that did go in stay planted and marked.
int insert_breakpoints(void)
{
  ui_file *tmp = mem_fileopen();
  cleanup *old = make_cleanup_ui_file_delete(tmp);
  fprintf_unfiltered(tmp, "Warning:\n");
  int return_val = 0;
  int disabled_shlib = 0;
  int hw_error = 0;

  bp_location *loc, *next;
  ALL_BP_LOCATIONS_SAFE(loc, next)
  {
    breakpoint *b = loc->owner;
    if (!breakpoint_enabled(b))
      continue;
    // A null val means there is no old value to compare with yet, as after a restart, when
    // breakpoint_init_inferior drops it. The starting value is taken here, before the program runs
    // on.
    if ((loc->loc_kind == bp_loc_hardware_watchpoint || b->type == bp_watchpoint) &&
        b->val == nullptr && b->exp != nullptr) {
      value *v = evaluate_expression(b->exp);
      // Releasing the value keeps it from being freed with the temporary ones. It is fetched at
      // once because a lazy value would read memory later, when the program may already have
      // changed it.
      release_value(v);
      if (VALUE_LAZY(v))
        value_fetch_lazy(v);
      b->val = v;
    }
    int val = insert_bp_location(loc, tmp, &disabled_shlib, &hw_error);
    if (val != 0)
      return_val = val;
  }

  if (return_val != 0) {
    if (hw_error)
      fprintf_unfiltered(tmp,
                         "Could not insert hardware breakpoints:\n"
                         "You may have requested too many hardware breakpoints/watchpoints.\n");
    target_terminal_ours_for_output();
    // The text is copied out before the cleanup deletes the memory file, and the copy gets a
    // cleanup of its own because error does not return.
    char *text = ui_file_xstrdup(tmp, nullptr);
    do_cleanups(old);
    make_cleanup(xfree, text);
    error("%s", text);
  }
  do_cleanups(old);
  return 0;
}

// Lifts one placement from the process inferior_ptid names. With keep_marks set the marks stay at
// 1 afterwards, for the case where the placement is still planted in another process. A non-zero
// result from the target is passed back before inserted is touched.
int remove_breakpoint_location(bp_location *loc, int keep_marks)
{
  breakpoint *b = loc->owner;
  if (b->enable_state == permanent)
    return 0;
  if (b->type == bp_none)
    warning("attempted to remove apparently deleted breakpoint #%d?", b->number);

  if (loc->loc_kind == bp_loc_software_breakpoint || loc->loc_kind == bp_loc_hardware_breakpoint) {
    int val = 0;
    if (!bp_section_is_overlay(loc->section)) {
      // loc->inserted is not tested on this path. Callers check the marks first; without that, the
      // target would be given a shadow that may not match what is in memory.
      val = insert_or_remove_at(loc, loc->address, 0);
    } else {
      // The load-address copy, whether or not the section was mapped;
      // failures there are ignored.
      if (loc->load_inserted &&
          insert_or_remove_at(loc, loc->load_address, 0, loc->load_shadow) == 0)
        loc->load_inserted = keep_marks ? 1 : 0;
      // remove_breakpoints also comes here with load_inserted alone set, when the section was not
      // mapped at insertion; then there is nothing to lift at the mapped address.
      if (loc->inserted)
        val = insert_or_remove_at(loc, loc->address, 0);
    }
    if (val != 0)
      return val;
    loc->inserted = keep_marks ? 1 : 0;
    return 0;
  }

  if (loc->loc_kind == bp_loc_hardware_watchpoint && breakpoint_enabled(b) && !loc->duplicate) {
    // The mark is set to its final value first and put back to 1 by a watch that cannot be lifted.
    // With keep_marks 0, a mark still set after the loop therefore means failure, which is
    // reported as a warning while 0 is returned.
    loc->inserted = keep_marks ? 1 : 0;
    int kind = watch_kind(b->type);
    for (value *v = b->watched_values; v != nullptr; v = v->next) {
      if (!value_is_watched(v, b->watched_values))
        continue;
      CORE_ADDR addr = VALUE_ADDRESS(v) + VALUE_OFFSET(v);
      int len = TYPE_LENGTH(check_typedef(VALUE_TYPE(v)));
      if (breakpoint_hw_ops.remove_watchpoint(addr, len, kind) != 0)
        loc->inserted = 1;
    }
    if (!keep_marks && loc->inserted)
      warning("Could not remove hardware watchpoint %d.", b->number);
    return 0;
  }

  if ((b->type == bp_catch_fork || b->type == bp_catch_vfork || b->type == bp_catch_exec) &&
      breakpoint_enabled(b) && !loc->duplicate) {
    int pid = ptid_get_pid(inferior_ptid);
    int val = b->type == bp_catch_fork    ? current_target.to_remove_fork_catchpoint(pid)
              : b->type == bp_catch_vfork ? current_target.to_remove_vfork_catchpoint(pid)
                                          : current_target.to_remove_exec_catchpoint(pid);
    if (val != 0)
      return val;
    loc->inserted = keep_marks ? 1 : 0;
    return 0;
  }

  if (ep_is_exception_catchpoint(b) && breakpoint_enabled(b) && !loc->duplicate) {
    int val = current_target.to_remove_breakpoint(loc->address, loc->shadow);
    if (val != 0)
      return val;
    loc->inserted = keep_marks ? 1 : 0;
    return 0;
  }
  return 0;
}

// Stops at the first failure. Placements lifted before it have their marks cleared already, so a
// later call goes on with those still marked.
int remove_breakpoints(void)
{
  for (bp_location *loc = bp_location_chain; loc != nullptr; loc = loc->next)
    if (loc->inserted || loc->load_inserted) {
      int val = remove_breakpoint_location(loc, 0);
      if (val != 0)
        return val;
    }
  return 0;
}

int remove_hw_watchpoints(void)
{
  for (bp_location *loc = bp_location_chain; loc != nullptr; loc = loc->next)
    if (loc->inserted && loc->loc_kind == bp_loc_hardware_watchpoint) {
      int val = remove_breakpoint_location(loc, 0);
      if (val != 0)
        return val;
    }
  return 0;
}

// Changes the debugger's records only and writes nothing to the inferior. It fits when the memory
// that held the breakpoints has been replaced, as by an exec or a new run; otherwise planted
// instructions would stay behind with no record of them.
void mark_breakpoints_out(void)
{
  for (bp_location *loc = bp_location_chain; loc != nullptr; loc = loc->next) {
    loc->inserted = 0;
    loc->load_inserted = 0;
  }
}

int detach_breakpoints(int pid)
{
  if (pid == ptid_get_pid(inferior_ptid))
    error("Cannot detach breakpoints of inferior_ptid");
  // Removal acts on the process in inferior_ptid, so it is switched for the walk; the cleanup puts
  // it back, also when an error is thrown on the way.
  cleanup *old = save_inferior_ptid();
  inferior_ptid = pid_to_ptid(pid);
  int result = 0;
  for (bp_location *loc = bp_location_chain; loc != nullptr; loc = loc->next)
    if (loc->inserted) {
      // A forked child starts with a copy of its parent's memory, planted instructions included.
      // Lifting them from the child must leave the marks set, since the parent's are still in
      // place.
      int val = remove_breakpoint_location(loc, 1);
      if (val != 0) {
        result = val;
        break;
      }
    }
  do_cleanups(old);
  return result;
}

int reattach_breakpoints(int pid)
{
  cleanup *old = save_inferior_ptid();
  inferior_ptid = pid_to_ptid(pid);
  int result = 0;
  for (bp_location *loc = bp_location_chain; loc != nullptr; loc = loc->next) {
    if (!loc->inserted || (loc->loc_kind != bp_loc_software_breakpoint &&
                           loc->loc_kind != bp_loc_hardware_breakpoint))
      continue;
    // Lifted before being planted again, so that the insertion saves the program's own bytes in
    // the shadow and not a breakpoint instruction left there earlier.
    remove_breakpoint_location(loc, 1);
    int val = insert_or_remove_at(loc, loc->address, 1);
    if (val != 0) {
      result = val;
      break;
    }
  }
  do_cleanups(old);
  return result;
}

void update_breakpoints_after_exec(void)
{
  // The exec has replaced the old memory image, so the marks go first; otherwise later steps could
  // try to lift instructions out of a program that never had them.
  mark_breakpoints_out();
  breakpoint *b, *next;
  ALL_BREAKPOINTS_SAFE(b, next)
  {
    // Inside this switch, continue moves on to the next breakpoint, while break leads to the
    // location_text test after it.
    switch (b->type) {
    case bp_finish: continue;
    case bp_step_resume:
    case bp_sigtramp:
    case bp_shlib_events:
    case bp_thread_events:
    case bp_overlay_events:
    case bp_catch_catch:
    case bp_catch_throw: delete_breakpoint(b); continue;
    case bp_catch_fork:
    case bp_catch_vfork:
    case bp_catch_exec: b->loc->address = 0; continue;
    default: break;
    }
    // With no text to decode again, the address from the old program cannot be carried over to the
    // new one.
    if (b->location_text == nullptr) {
      delete_breakpoint(b);
      continue;
    }
    // Re-setting computes the address in the new program.
    b->loc->address = 0;
  }
  // The old overlay event breakpoint was deleted in the loop above; this one is looked up in the
  // symbols now loaded.
  create_overlay_event_breakpoint("_ovly_debug_event");
}

void breakpoint_init_inferior(enum inf_context context)
{
  // A warning due from an earlier call waits until a program starts.
  static int warning_needed;

  mark_breakpoints_out();
  breakpoint *b, *next;
  ALL_BREAKPOINTS_SAFE(b, next)
  {
    switch (b->type) {
    case bp_call_dummy:
    // Both types are tied to stack frames of the run that is over.
    case bp_watchpoint_scope: delete_breakpoint(b); break;
    case bp_watchpoint:
    case bp_hw_watchpoint:
    case bp_read_watchpoint:
    case bp_acc_watchpoint:
      if (b->exp_block != nullptr)
        delete_breakpoint(b);
      else if (context == inf_starting && b->val != nullptr) {
        // Insertion reads the starting value again.
        value_free(b->val);
        b->val = nullptr;
      }
      break;
    case bp_catch_catch:
    case bp_catch_throw:
      if (deprecated_exception_catchpoints_are_fragile) {
        warning_needed = 1;
        delete_breakpoint(b);
      }
      break;
    default: break;
    }
  }
  if (deprecated_exception_catchpoints_are_fragile)
    deprecated_exception_support_initialized = 0;
  if (warning_needed && context != inf_exited) {
    warning("Exception catchpoints from last run were deleted.");
    warning("You must reinsert them explicitly.");
    warning_needed = 0;
  }
}

// Fills myaddr with memory as it would be without software breakpoints. The first planted copy
// overlapping the range is taken from its shadow, and the parts before and after it are read by
// recursive calls. For 16 bytes at 0x1000 with a one-byte breakpoint at 0x1004, shadow[0] goes to
// myaddr[4], then 4 bytes are read at 0x1000 and 11 at 0x1005. Returns 0 or the first failing
// read's status.
int deprecated_read_memory_nobpt(CORE_ADDR memaddr, unsigned char *myaddr, unsigned len)
{
  CORE_ADDR probe = 0;
  int bplen = 0;
  const unsigned char *insn = kivarch_breakpoint_from_pc(current_kivarch, &probe, &bplen);
  if (insn == nullptr || len == 0)
    return target_read_memory(memaddr, myaddr, len);

  for (bp_location *loc = bp_location_chain; loc != nullptr; loc = loc->next) {
    if (loc->owner->type == bp_none)
      warning("reading through apparently deleted breakpoint #%d?", loc->owner->number);
    if (loc->loc_kind != bp_loc_software_breakpoint)
      continue;
    // The instruction at the placement's address, and the copy at an
    // overlay's load address.
    const struct {
      bool planted;
      CORE_ADDR addr;
      const unsigned char *shadow;
    } copies[2] = {{loc->inserted != 0, loc->address, loc->shadow},
                   {loc->load_inserted != 0, loc->load_address, loc->load_shadow}};
    for (const auto &copy : copies) {
      if (!copy.planted)
        continue;
      // The architecture may adjust the address through the pointer, so it gets a local copy, and
      // the adjusted address is the one matched with the start of the shadow.
      CORE_ADDR bp_addr = copy.addr;
      int bp_size = 0;
      if (kivarch_breakpoint_from_pc(current_kivarch, &bp_addr, &bp_size) == nullptr ||
          bp_size <= 0)
        continue;
      if (bp_size > BREAKPOINT_MAX)
        bp_size = BREAKPOINT_MAX;
      // 64-bit arithmetic keeps ranges that end at the top of the address
      // space from wrapping.
      uint64_t lo = memaddr, hi = uint64_t(memaddr) + len;
      uint64_t blo = bp_addr, bhi = uint64_t(bp_addr) + unsigned(bp_size);
      // Both ranges are half-open, so one that merely touches the other does not overlap: with hi
      // at 0x1010, a breakpoint at 0x1010 is passed over.
      if (bhi <= lo || blo >= hi)
        continue;
      uint64_t clo = blo < lo ? lo : blo;
      uint64_t chi = bhi > hi ? hi : bhi;
      // The overlap may begin inside the breakpoint. With lo 0x1000 and a 4-byte breakpoint at
      // 0x0ffe, clo is 0x1000 and chi 0x1002, so two bytes are copied from shadow + 2 to the start
      // of myaddr.
      memcpy(myaddr + (clo - lo), copy.shadow + (clo - blo), chi - clo);
      // The recursion ends because each remaining part is shorter than the whole range, and it
      // also deals with further breakpoints lying in that part.
      if (clo > lo) {
        int status = deprecated_read_memory_nobpt(memaddr, myaddr, unsigned(clo - lo));
        if (status != 0)
          return status;
      }
      if (chi < hi) {
        int status =
            deprecated_read_memory_nobpt(CORE_ADDR(chi), myaddr + (chi - lo), unsigned(hi - chi));
        if (status != 0)
          return status;
      }
      return 0;
    }
  }
  return target_read_memory(memaddr, myaddr, len);
}
