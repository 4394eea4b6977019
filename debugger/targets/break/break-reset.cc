// Breakpoints: keeping placements in step with the symbol tables, and the
// internal event, longjmp and momentary breakpoints other layers plant.

#include <cstring>

#include "debugger/targets/break/breakpoint.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/linespec.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/targets/frame/stack.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/target.h"
#include "debugger/targets/run/thread.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

// Recomputes addresses, conditions and watch expressions from their saved text when symbols
// change, and creates, switches and deletes the internal breakpoints for longjmp, overlay, thread
// and library events. breakpoint_re_set sends each record through breakpoint_re_set_one under an
// error catcher of its own, then makes the longjmp and overlay breakpoints afresh. Language and
// input radix are global state that decoding changes, so the outer functions save and restore
// them. Breakpoints switched off for a while get a state of their own, shlib_disabled or
// call_disabled, so that the matching enable function finds just those again.
static bool source_file_differs(const breakpoint *b, const symtab_and_line &sal)
{
  if ((b->source_file == nullptr) != (sal.symtab == nullptr))
    return true;
  if (b->source_file == nullptr)
    return false;
  return strcmp(b->source_file, sal.symtab->filename) != 0 || b->line_number != sal.line;
}

// Frees the array only; the sal_list itself is a local variable of the function that registered
// the cleanup.
static void free_sal_list(void *p)
{
  xfree(static_cast<sal_list *>(p)->sals);
}

// A parsed condition points into the symbols it was parsed with, which a
// re-set may be replacing; it goes before anything can fail and is parsed
// again from its text once the place is found, so that a record the re-set
// could not place (left disabled, and perhaps enabled again by the user)
// never evaluates freed symbols.
static void drop_parsed_condition(breakpoint *b)
{
  if (b->cond != nullptr) {
    free_expression(b->cond);
    b->cond = nullptr;
  }
}

// Decodes a breakpoint's location text again and moves its placement.
static void re_set_location(breakpoint *b)
{
  if (b->location_text == nullptr) {
    delete_breakpoint(b);
    return;
  }
  // A pending breakpoint has no place to move yet; resolve_pending_breakpoint deals with it.
  if (b->pending)
    return;

  drop_parsed_condition(b);
  int save_state = b->enable_state;
  int not_found = 0;
  int *not_found_ptr = nullptr;
  // A failure below leaves the breakpoint disabled.
  if (save_state != shlib_disabled)
    b->enable_state = disabled;
  else
    not_found_ptr = &not_found;

  // The text has to be read under the settings stored with the breakpoint: under radix 16, for
  // instance, a 10 in it means 16. breakpoint_re_set restores both globals after its loop, so an
  // error here does not leave them changed.
  set_language(b->language);
  input_radix = b->input_radix;
  // decode_line_1 advances the pointer it is given, so it gets a copy and location_text still
  // points to the start of the string.
  char *s = b->location_text;
  sal_list sals = decode_line_1(&s, 1, nullptr, 0, nullptr, not_found_ptr);
  cleanup *old = make_cleanup(free_sal_list, &sals);
  for (int i = 0; i < sals.nelts; i++) {
    symtab_and_line &sal = sals.sals[i];
    breakpoint_services_hooks.resolve_sal_pc(&sal);
    if (b->cond_text != nullptr) {
      const char *cs = b->cond_text;
      // The condition was dropped before decoding, so this matters from the second place on, when
      // the previous round has already parsed one.
      if (b->cond != nullptr) {
        free_expression(b->cond);
        b->cond = nullptr;
      }
      // Parsed in the block around the new address, so that local names in the condition are
      // looked up where the breakpoint will stop.
      b->cond = parse_exp_1(&cs, block_for_pc(sal.pc), 0);
    }
    if (b->loc->address != sal.pc || source_file_differs(b, sal)) {
      xfree(b->source_file);
      b->source_file = sal.symtab != nullptr ? xstrdup(sal.symtab->filename) : nullptr;
      b->line_number = sal.line;
      // The address asked for is kept beside the one planted, because adjust_breakpoint_address
      // may move the latter.
      b->loc->requested_address = sal.pc;
      b->loc->address = adjust_breakpoint_address(sal.pc, static_cast<enum bptype>(b->type));
      breakpoint_services_hooks.announce_breakpoint(b);
      breakpoints_changed();
    }
    b->loc->section = sal.section;
    // The saved state comes back only once a place has been found and the condition parsed. An
    // error before this, or an empty result, skips it.
    b->enable_state = save_state;
    check_duplicates(b);
  }
  do_cleanups(old);
}

static void re_set_watchpoint(breakpoint *b)
{
  drop_parsed_condition(b);
  // The parser records the innermost block it needs in this global. Cleared first, it stays null
  // when the expression uses no block-local names, and exp_block then says that no particular
  // frame is required.
  innermost_block = nullptr;
  if (b->exp != nullptr) {
    free_expression(b->exp);
    b->exp = nullptr;
  }
  const char *s = b->exp_text;
  b->exp = parse_exp_1(&s, nullptr, 0);
  b->exp_block = innermost_block;
  // Evaluation leaves intermediate values behind. They are freed back to this mark at the end,
  // while b->val survives because it is released from the chain.
  value *mark = value_mark();
  if (b->val != nullptr) {
    value_free(b->val);
    b->val = nullptr;
  }
  b->val = evaluate_expression(b->exp);
  release_value(b->val);
  // For a disabled watchpoint the value stays lazy, so its memory is not read here.
  if (VALUE_LAZY(b->val) && breakpoint_enabled(b))
    value_fetch_lazy(b->val);
  if (b->cond_text != nullptr) {
    const char *cs = b->cond_text;
    if (b->cond != nullptr) {
      free_expression(b->cond);
      b->cond = nullptr;
    }
    // Unlike a breakpoint's condition, this one is parsed in the currently selected block, since a
    // watchpoint has no code address of its own to take a block from.
    b->cond = parse_exp_1(&cs, get_selected_block(nullptr), 0);
  }
  if (breakpoint_enabled(b))
    breakpoint_services_hooks.announce_breakpoint(b);
  value_free_to_mark(mark);
}

// May throw: breakpoint_re_set catches the error and goes on with the next breakpoint. It may also
// delete b, so the caller must not use b afterwards.
static void breakpoint_re_set_one(breakpoint *b)
{
  switch (b->type) {
  case bp_none: warning("attempted to reset apparently deleted breakpoint #%d?", b->number); return;
  case bp_breakpoint:
  case bp_hw_breakpoint:
  case bp_catch_load:
  case bp_catch_unload: re_set_location(b); return;
  case bp_watchpoint:
  case bp_hw_watchpoint:
  case bp_read_watchpoint:
  case bp_acc_watchpoint:
    if (b->exp_text != nullptr)
      re_set_watchpoint(b);
    return;
  case bp_longjmp:
  case bp_longjmp_resume:
  case bp_overlay_events:
    // Made afresh at the end of every re-set.
    delete_breakpoint(b);
    return;
  case bp_until:
  case bp_finish:
  case bp_step_resume:
  case bp_watchpoint_scope:
  case bp_call_dummy:
  case bp_shlib_events:
  case bp_thread_events:
  case bp_catch_fork:
  case bp_catch_vfork:
  case bp_catch_exec:
  case bp_catch_catch:
  case bp_catch_throw: return;
  default:
    printf_filtered("Deleting unknown breakpoint type %d\n", b->type);
    delete_breakpoint(b);
    return;
  }
}

// With a name, places a breakpoint on that function, or does nothing when the program has no such
// symbol. With null, makes the resume breakpoint at address 0, which set_longjmp_resume_breakpoint
// later replaces with a real address.
static void create_longjmp_breakpoint(const char *func_name)
{
  breakpoint *b;
  if (func_name != nullptr) {
    minimal_symbol *m = lookup_minimal_symbol_text(func_name, nullptr);
    if (m == nullptr)
      return;
    b = create_internal_breakpoint(SYMBOL_VALUE_ADDRESS(m), bp_longjmp);
    b->location_text = xstrdup(func_name);
  } else
    b = create_internal_breakpoint(0, bp_longjmp_resume);
  // Created switched off; enable_longjmp_breakpoint turns on the named ones when they are wanted.
  b->enable_state = disabled;
  b->silent = 1;
  check_duplicates(b);
}

void create_overlay_event_breakpoint(const char *func_name)
{
  minimal_symbol *m = lookup_minimal_symbol_text(func_name, nullptr);
  if (m == nullptr)
    return;
  breakpoint *b = create_internal_breakpoint(SYMBOL_VALUE_ADDRESS(m), bp_overlay_events);
  b->location_text = xstrdup(func_name);
  // The breakpoint's state and overlay_events_enabled have to change together: insert_bp_location
  // reads the flag to decide whether an overlay breakpoint also needs a copy at the load address.
  if (breakpoint_services_hooks.overlay_auto()) {
    b->enable_state = enabled;
    overlay_events_enabled = 1;
  } else {
    b->enable_state = disabled;
    overlay_events_enabled = 0;
  }
  check_duplicates(b);
}

void breakpoint_re_set(void)
{
  int save_language = current_language->language;
  unsigned save_radix = input_radix;
  breakpoint *b, *next;
  // The safe form of the loop is needed because a re-set can delete the breakpoint it is working
  // on.
  ALL_BREAKPOINTS_SAFE(b, next)
  {
    char *message = xstrprintf("Error in re-setting breakpoint %d:\n", b->number);
    cleanup *old = make_cleanup(xfree, message);
    catch_error_prefixed(message, [&] { breakpoint_re_set_one(b); });
    do_cleanups(old);
  }
  set_language(save_language);
  input_radix = save_radix;

  // The loop above deleted the earlier longjmp and resume breakpoints, so repeated re-sets do not
  // pile up copies. Architectures that cannot find a longjmp's target get none.
  if (kivarch_get_longjmp_target_p(current_kivarch)) {
    create_longjmp_breakpoint("longjmp");
    create_longjmp_breakpoint("_longjmp");
    create_longjmp_breakpoint("siglongjmp");
    create_longjmp_breakpoint("_siglongjmp");
    create_longjmp_breakpoint(nullptr);
  }
  create_overlay_event_breakpoint("_ovly_debug_event");
}

void breakpoint_re_set_thread(breakpoint *b)
{
  // A thread of -1 means the breakpoint is not tied to one thread, and it stays that way; a
  // thread-specific one moves to the current thread if that is in the thread list.
  if (b->thread != -1 && in_thread_list(inferior_ptid))
    b->thread = pid_to_thread_id(inferior_ptid);
}

static void set_state_of_kind(int type1, int type2, int state)
{
  for (breakpoint *b = breakpoint_chain; b != nullptr; b = b->next)
    if (b->type == type1 || b->type == type2) {
      b->enable_state = state;
      check_duplicates(b);
    }
}

void enable_longjmp_breakpoint(void)
{
  // The resume breakpoint is left out on purpose, as it has no useful address until
  // set_longjmp_resume_breakpoint gives it one; switching off covers both types.
  set_state_of_kind(bp_longjmp, bp_longjmp, enabled);
}

void disable_longjmp_breakpoint(void)
{
  set_state_of_kind(bp_longjmp, bp_longjmp_resume, disabled);
}

// Gives the resume breakpoint its address and the frame it should stop in, then enables it. The
// walk ends at the first one found, and nothing happens if there is none.
void set_longjmp_resume_breakpoint(CORE_ADDR pc, frame_id id)
{
  for (breakpoint *b = breakpoint_chain; b != nullptr; b = b->next)
    if (b->type == bp_longjmp_resume) {
      b->loc->requested_address = pc;
      b->loc->address = adjust_breakpoint_address(pc, bp_longjmp_resume);
      b->enable_state = enabled;
      b->stop_frame = id;
      check_duplicates(b);
      return;
    }
}

void enable_overlay_breakpoints(void)
{
  set_state_of_kind(bp_overlay_events, bp_overlay_events, enabled);
  overlay_events_enabled = 1;
}

void disable_overlay_breakpoints(void)
{
  set_state_of_kind(bp_overlay_events, bp_overlay_events, disabled);
  overlay_events_enabled = 0;
}

breakpoint *create_thread_event_breakpoint(CORE_ADDR address)
{
  breakpoint *b = create_internal_breakpoint(address, bp_thread_events);
  b->enable_state = enabled;
  b->location_text = xstrprintf("*0x%s", paddr(b->loc->address));
  return b;
}

static void delete_of_kind(int type)
{
  breakpoint *b, *next;
  // Deleting takes b off the chain, so the next pointer has to be fetched beforehand.
  ALL_BREAKPOINTS_SAFE(b, next)
  if (b->type == type)
    delete_breakpoint(b);
}

void remove_thread_event_breakpoints(void)
{
  delete_of_kind(bp_thread_events);
}

breakpoint *create_solib_event_breakpoint(CORE_ADDR address)
{
  return create_internal_breakpoint(address, bp_shlib_events);
}

void remove_solib_event_breakpoints(void)
{
  delete_of_kind(bp_shlib_events);
}

// Sets a numbered load or unload catchpoint on the dynamic linker's hook function. The name must
// decode to exactly one place; with none or several, it warns and creates nothing.
static void solib_load_unload_1(char *hookname, int tempflag, char *dll_pathname, char *cond_string,
                                enum bptype type)
{
  char *s = hookname;
  // An empty list from the start lets a null or empty hookname go through the warning path, and
  // the cleanup then frees a null pointer.
  sal_list sals = {nullptr, 0};
  char **canonical = nullptr;
  if (s != nullptr && *s != '\0')
    sals = decode_line_1(&s, 1, nullptr, 0, &canonical, nullptr);
  cleanup *old = make_cleanup(free_sal_list, &sals);
  // This frees the array of names but not the strings in it. They are freed one by one when there
  // are several places, and the first passes to the breakpoint when there is one.
  if (canonical != nullptr)
    make_cleanup(xfree, canonical);
  if (sals.nelts == 0) {
    warning("Unable to set a breakpoint on dynamic linker callback.");
    warning("Suggest linking with /opt/langtools/lib/end.o.");
    warning("KIV will be unable to track shl_load/shl_unload calls");
    do_cleanups(old);
    return;
  }
  if (sals.nelts != 1) {
    warning("Unable to set unique breakpoint on dynamic linker callback.");
    warning("KIV will be unable to track shl_load/shl_unload calls");
    for (int i = 0; canonical != nullptr && i < sals.nelts; i++)
      xfree(canonical[i]);
    do_cleanups(old);
    return;
  }
  breakpoint_services_hooks.resolve_sal_pc(&sals.sals[0]);
  breakpoint *b = set_raw_breakpoint(sals.sals[0], type);
  // The counter is raised first and then used as the number: with a count of 4, the new breakpoint
  // is number 5.
  set_breakpoint_count(breakpoint_count + 1);
  b->number = breakpoint_count;
  b->cond = nullptr;
  b->cond_text = cond_string != nullptr ? xstrdup(cond_string) : nullptr;
  b->thread = -1;
  // Without a canonical name, the part of hookname that decode_line_1 consumed is copied. If it
  // moved s forward by 6 characters, the text is the first 6.
  if (canonical != nullptr && canonical[0] != nullptr)
    b->location_text = canonical[0];
  else
    b->location_text = savestring(hookname, s - hookname);
  b->enable_state = enabled;
  b->disposition = tempflag ? disp_del : disp_donttouch;
  b->library_name = dll_pathname != nullptr ? xstrdup(dll_pathname) : nullptr;
  breakpoint_services_hooks.announce_breakpoint(b);
  do_cleanups(old);
}

void create_solib_load_event_breakpoint(char *hookname, int tempflag, char *dll_pathname,
                                        char *cond_string)
{
  solib_load_unload_1(hookname, tempflag, dll_pathname, cond_string, bp_catch_load);
}

void create_solib_unload_event_breakpoint(char *hookname, int tempflag, char *dll_pathname,
                                          char *cond_string)
{
  solib_load_unload_1(hookname, tempflag, dll_pathname, cond_string, bp_catch_unload);
}

void disable_breakpoints_in_shlibs(int silent)
{
  int disabled_any = 0;
  for (breakpoint *b = breakpoint_chain; b != nullptr; b = b->next) {
    // Breakpoints that are already off are passed over, so one the user disabled does not become
    // shlib_disabled and get enabled later along with the library's.
    if ((b->type != bp_breakpoint && b->type != bp_hw_breakpoint) || !breakpoint_enabled(b) ||
        b->loc->duplicate || breakpoint_services_hooks.solib_address(b->loc->address) == nullptr)
      continue;
    b->enable_state = shlib_disabled;
    if (!silent) {
      if (!disabled_any) {
        target_terminal_ours_for_output();
        warning("Temporarily disabling shared library breakpoints:");
      }
      disabled_any = 1;
      warning("breakpoint #%d ", b->number);
    }
  }
}

// Parks the enabled breakpoints whose address lies in the named library. It goes by the kind of
// placement and not by breakpoint type, so internal event breakpoints are covered too. A null
// so_name matches nothing.
void disable_breakpoints_in_unloaded_shlib(const char *so_name)
{
  int disabled_any = 0;
  for (breakpoint *b = breakpoint_chain; b != nullptr; b = b->next) {
    bp_location *loc = b->loc;
    if ((loc->loc_kind != bp_loc_software_breakpoint &&
         loc->loc_kind != bp_loc_hardware_breakpoint) ||
        !breakpoint_enabled(b) || loc->duplicate)
      continue;
    const char *lib = breakpoint_services_hooks.solib_address(loc->address);
    if (lib == nullptr || so_name == nullptr || strcmp(lib, so_name) != 0)
      continue;
    b->enable_state = shlib_disabled;
    // The library's memory is gone: nothing is planted there any more.
    loc->inserted = 0;
    if (!disabled_any) {
      target_terminal_ours_for_output();
      warning("Temporarily disabling breakpoints for unloaded shared library \"%s\"", so_name);
    }
    disabled_any = 1;
  }
}

// Tries the saved text again under the breakpoint's own language and radix. A result of 2 means it
// was resolved, and the caller then deletes the pending record; an error counts as 0, so the
// record stays for a later attempt.
int resolve_pending_breakpoint(breakpoint *b)
{
  int save_language = current_language->language;
  unsigned save_radix = input_radix;
  set_language(b->language);
  input_radix = b->input_radix;
  int rc = 0;
  if (catch_error([&] {
        rc = breakpoint_services_hooks.break_family(b->location_text, b->flag, b->from_tty, b);
      }))
    rc = 0;
  // Reached after an error as well, because catch_error has stopped it, so the user's settings
  // come back either way.
  set_language(save_language);
  input_radix = save_radix;
  if (rc == 2)
    printf_filtered("Pending breakpoint \"%s\" resolved\n", b->location_text);
  return rc;
}

void re_enable_breakpoints_in_shlibs(void)
{
  breakpoint *b, *next;
  ALL_BREAKPOINTS_SAFE(b, next)
  {
    if (b->enable_state == shlib_disabled) {
      // One byte is read as a probe: the library may be listed while its memory is not readable
      // yet, and enabling the breakpoint then would make the next insertion fail.
      unsigned char byte;
      if (breakpoint_services_hooks.solib_address(b->loc->address) != nullptr &&
          target_read_memory(b->loc->address, &byte, 1) == 0)
        b->enable_state = enabled;
    } else if (b->pending && b->enable_state == enabled) {
      if (resolve_pending_breakpoint(b) == 2)
        delete_breakpoint(b);
    }
  }
}

// Makes an enabled breakpoint for a passing need, tied to the given frame and, when the current
// thread is in the thread list, to that thread. Its disposition does not ask for deletion, so
// whoever sets it has to delete it.
breakpoint *set_momentary_breakpoint(symtab_and_line sal, frame_id id, enum bptype type)
{
  breakpoint *b = set_raw_breakpoint(sal, type);
  b->enable_state = enabled;
  b->disposition = disp_donttouch;
  b->stop_frame = id;
  if (in_thread_list(inferior_ptid))
    b->thread = pid_to_thread_id(inferior_ptid);
  return b;
}

void disable_watchpoints_before_interactive_call_start(void)
{
  for (breakpoint *b = breakpoint_chain; b != nullptr; b = b->next)
    if ((bp_is_watchpoint_type(b->type) || ep_is_exception_catchpoint(b)) &&
        breakpoint_enabled(b)) {
      // A state apart from disabled lets enable_watchpoints_after_interactive_call_stop turn back
      // on just those switched off here, leaving alone the ones the user had disabled.
      b->enable_state = call_disabled;
      check_duplicates(b);
    }
}

void enable_watchpoints_after_interactive_call_stop(void)
{
  for (breakpoint *b = breakpoint_chain; b != nullptr; b = b->next)
    if ((bp_is_watchpoint_type(b->type) || ep_is_exception_catchpoint(b)) &&
        b->enable_state == call_disabled) {
      b->enable_state = enabled;
      check_duplicates(b);
    }
}
