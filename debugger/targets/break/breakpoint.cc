// Breakpoints: the table of records and placements, numbering, the
// duplicates at one address, deletion and the queries run control asks.

#include "debugger/targets/break/breakpoint.h"

#include <cstring>

#include "debugger/base/ui/annotate.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/command/kiv-events.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/command/observer.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/targets/target.h"
#include "debugger/targets/run/thread.h"
#include "debugger/symbols/types/typeprint.h" // catch_error_quietly
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

// Keeps two linked lists, one of breakpoint records and one of their placements in the program,
// and answers questions about them by walking the lists. Creation runs through set_raw_breakpoint,
// which allocates both halves, links them at the tails and has check_duplicates choose which
// placement at an address is to be planted. delete_breakpoint undoes this in a fixed order:
// remove, unlink, drop references, recount, replant a survivor, free. Overlay, library and
// hardware work goes through two tables of function pointers. _initialize_breakpoint connects the
// code to symbol reading, error unwinding and library unloading.
breakpoint *breakpoint_chain;
// Each record made here owns one placement, reached both through its loc field and through this
// second list. Linking and unlinking must treat the two lists together.
bp_location *bp_location_chain;
// The last number given to a user breakpoint. Internal breakpoints leave it alone.
int breakpoint_count;
// This flag and the three values after it form one position and are replaced together by
// set_default_breakpoint.
int default_breakpoint_valid;
CORE_ADDR default_breakpoint_address;
symtab *default_breakpoint_symtab;
int default_breakpoint_line;
int show_breakpoint_hit_counts = 1;
void (*deprecated_create_breakpoint_hook)(breakpoint *b);
void (*deprecated_delete_breakpoint_hook)(breakpoint *b);
void (*deprecated_modify_breakpoint_hook)(breakpoint *b);
int deprecated_exception_catchpoints_are_fragile;
int deprecated_exception_support_initialized;
int overlay_events_enabled;
// Called by delete_breakpoint once the record is out of both lists but before its fields are
// freed, so the hook can still read the record but must not keep the pointer.
void (*breakpoint_deleted_hook)(breakpoint *b);

const char *const bpdisps[4] = {"del", "dstp", "dis", "keep"};

// Internal breakpoints count down from -1.
static int internal_breakpoint_number = -1;

// Indexed directly by kind, so the rows must stay in the order of the enum; bptype_name does not
// look at the type column.
static const struct {
  int type;
  const char *name;
} bptypes[NUM_BPTYPES] = {
    {bp_none, "?deleted?"},
    {bp_breakpoint, "breakpoint"},
    {bp_hw_breakpoint, "hw breakpoint"},
    {bp_until, "until"},
    {bp_finish, "finish"},
    {bp_watchpoint, "watchpoint"},
    {bp_hw_watchpoint, "hw watchpoint"},
    {bp_read_watchpoint, "read watchpoint"},
    {bp_acc_watchpoint, "acc watchpoint"},
    {bp_longjmp, "longjmp"},
    {bp_longjmp_resume, "longjmp resume"},
    {bp_step_resume, "step resume"},
    {bp_sigtramp, "sigtramp"},
    {bp_watchpoint_scope, "watchpoint scope"},
    {bp_call_dummy, "call dummy"},
    {bp_shlib_events, "shlib events"},
    {bp_thread_events, "thread events"},
    {bp_overlay_events, "overlay events"},
    {bp_catch_load, "catch load"},
    {bp_catch_unload, "catch unload"},
    {bp_catch_fork, "catch fork"},
    {bp_catch_vfork, "catch vfork"},
    {bp_catch_exec, "catch exec"},
    {bp_catch_catch, "catch catch"},
    {bp_catch_throw, "catch throw"},
};

// The result points at static text and must not be freed. A number outside the table gives null,
// while bp_none gives the text for a deleted record.
const char *bptype_name(int type)
{
  if (type < 0 || type >= NUM_BPTYPES)
    return nullptr;
  return bptypes[type].name;
}

int ep_is_catchpoint(const breakpoint *b)
{
  // A range test: it holds only while the catch kinds stay contiguous in the enum, with load first
  // and throw last. A new catch kind must go between them.
  return b->type >= bp_catch_load && b->type <= bp_catch_throw;
}

int ep_is_shlib_catchpoint(const breakpoint *b)
{
  return b->type == bp_catch_load || b->type == bp_catch_unload;
}

int ep_is_exception_catchpoint(const breakpoint *b)
{
  return b->type == bp_catch_catch || b->type == bp_catch_throw;
}

// Kinds answering 0 take no part in duplicate counting or replanting, since their placement
// address does not say where something is planted. A kind missing from the switch counts as having
// a real address.
static int type_address_is_meaningful(int type)
{
  switch (type) {
  case bp_watchpoint:
  case bp_hw_watchpoint:
  case bp_read_watchpoint:
  case bp_acc_watchpoint:
  case bp_longjmp_resume:
  case bp_catch_fork:
  case bp_catch_vfork:
  case bp_catch_exec: return 0;
  default: return 1;
  }
}

int breakpoint_address_is_meaningful(const breakpoint *b)
{
  return type_address_is_meaningful(b->type);
}

// Answers 0 for a permanent breakpoint, because the state must be exactly enabled. Callers that
// want permanent ones too have to test for them separately, as live_breakpoint_at does.
int breakpoint_enabled(const breakpoint *b)
{
  return b->enable_state == enabled && !b->pending;
}

int bp_is_watchpoint_type(int type)
{
  // Depends on the four watchpoint kinds being neighbours in the enum, with the software kind
  // first; the hardware test below starts one kind later.
  return type >= bp_watchpoint && type <= bp_acc_watchpoint;
}

int bp_is_hw_watchpoint_type(int type)
{
  return type >= bp_hw_watchpoint && type <= bp_acc_watchpoint;
}

// The default services: no announcement, no shared libraries, no overlays.
static void no_announcement(breakpoint *)
{
}

static void no_sal_resolution(symtab_and_line *)
{
}

static int no_break_family(char *, int, int, breakpoint *)
{
  return 1;
}

static const char *no_solib(CORE_ADDR)
{
  return nullptr;
}

static int no_overlay(kox_section *)
{
  return 0;
}

static CORE_ADDR same_address(CORE_ADDR pc, kox_section *)
{
  return pc;
}

static kox_section *no_overlay_section(CORE_ADDR)
{
  return nullptr;
}

static int off(void)
{
  return 0;
}

static const char *no_so_name(so_list *)
{
  return nullptr;
}

// The slots are filled by position, so this order must match the struct. They are called here
// without a null test, which is why each one has a default function.
breakpoint_services breakpoint_services_hooks = {
    no_announcement, no_sal_resolution, no_break_family,    no_solib, no_overlay,
    no_overlay,      same_address,      no_overlay_section, off,      off,
    no_so_name,
};

// The hardware operations go to the current target's slots by default.
static int target_hw_insert(CORE_ADDR addr, unsigned char *shadow)
{
  // The slot is read from current_target at each call, so a change of target takes effect without
  // refilling the table.
  return current_target.to_insert_hw_breakpoint(addr, shadow);
}

static int target_hw_remove(CORE_ADDR addr, unsigned char *shadow)
{
  return current_target.to_remove_hw_breakpoint(addr, shadow);
}

static int target_watch_insert(CORE_ADDR addr, int len, int kind)
{
  return current_target.to_insert_watchpoint(addr, len, kind);
}

static int target_watch_remove(CORE_ADDR addr, int len, int kind)
{
  return current_target.to_remove_watchpoint(addr, len, kind);
}

static int target_region_ok(CORE_ADDR, int len)
{
  // Only the length reaches the target; the address is ignored by this default.
  return current_target.to_region_size_ok_for_hw_watchpoint(len);
}

static int target_stopped_data_address(CORE_ADDR *addr_p)
{
  return current_target.to_stopped_data_address(&current_target, addr_p);
}

hw_debug_ops breakpoint_hw_ops = {
    target_hw_insert,    target_hw_remove, target_watch_insert,
    target_watch_remove, target_region_ok, target_stopped_data_address,
};

// Overlay tests of a placement: whether overlay debugging is on and the
// section is an overlay at all, and whether such a placement is mapped.
int bp_section_is_overlay(kox_section *section)
{
  // The order of the tests matters: a null section or overlay debugging being off ends the test
  // before section_is_overlay is asked.
  return section != nullptr && breakpoint_services_hooks.overlay_debugging() &&
         breakpoint_services_hooks.section_is_overlay(section);
}

static int placement_mapped(const bp_location *loc)
{
  // A placement outside any overlay counts as mapped, so callers can apply this test to every
  // placement.
  return !bp_section_is_overlay(loc->section) ||
         breakpoint_services_hooks.section_is_mapped(loc->section);
}

void breakpoints_changed(void)
{
  // The annotation is printed only above level 1, after taking the terminal back from the program.
  // The ignore count flag is cleared at any level.
  if (annotation_level > 1) {
    target_terminal_ours();
    printf_unfiltered("\n\032\032breakpoints-invalid\n");
  }
  annotate_ignore_count_changed = 0;
}

// Chooses how a placement is planted. Software watchpoints and the fork, exec and exception
// catchpoints get bp_loc_other, which the address queries below skip. bp_none or an unknown kind
// ends in an internal error.
static int loc_kind_for_type(int type)
{
  switch (type) {
  case bp_breakpoint:
  case bp_until:
  case bp_finish:
  case bp_longjmp:
  case bp_longjmp_resume:
  case bp_step_resume:
  case bp_sigtramp:
  case bp_watchpoint_scope:
  case bp_call_dummy:
  case bp_shlib_events:
  case bp_thread_events:
  case bp_overlay_events:
  case bp_catch_load:
  case bp_catch_unload: return bp_loc_software_breakpoint;
  case bp_hw_breakpoint: return bp_loc_hardware_breakpoint;
  case bp_hw_watchpoint:
  case bp_read_watchpoint:
  case bp_acc_watchpoint: return bp_loc_hardware_watchpoint;
  case bp_watchpoint:
  case bp_catch_fork:
  case bp_catch_vfork:
  case bp_catch_exec:
  case bp_catch_catch:
  case bp_catch_throw: return bp_loc_other;
  default: internal_error(__FILE__, __LINE__, "unknown breakpoint type");
  }
}

static bp_location *allocate_bp_location(breakpoint *b, int type)
{
  // Worked out before allocating, so a bad kind leaves no half-made placement in the list.
  int kind = loc_kind_for_type(type);
  bp_location *loc = static_cast<bp_location *>(xcalloc(1, sizeof(bp_location)));
  // The zeroed memory already means not inserted, not a duplicate and last in the list.
  loc->loc_kind = kind;
  loc->owner = b;
  // Appended: the placements stay in creation order.
  bp_location **tail = &bp_location_chain;
  while (*tail != nullptr)
    tail = &(*tail)->next;
  *tail = loc;
  return loc;
}

// Returns the address to plant at, which may differ from the one asked for. Watchpoints and the
// fork and exec catchpoints pass through unchanged, as does any address when the architecture has
// no adjustment.
CORE_ADDR adjust_breakpoint_address(CORE_ADDR bpaddr, enum bptype type)
{
  if (bp_is_watchpoint_type(type) || type == bp_catch_fork || type == bp_catch_vfork ||
      type == bp_catch_exec)
    return bpaddr;
  if (!kivarch_adjust_breakpoint_address_p(current_kivarch))
    return bpaddr;
  CORE_ADDR adjusted = kivarch_adjust_breakpoint_address(current_kivarch, bpaddr);
  if (adjusted != bpaddr) {
    // Both strings are copied so that two results of the same function can stand in one message;
    // the copies are freed right after it.
    char *a1 = xstrdup(hex_string_custom(bpaddr, 8));
    char *a2 = xstrdup(hex_string_custom(adjusted, 8));
    warning("Breakpoint address adjusted from %s to %s.", a1, a2);
    xfree(a1);
    xfree(a2);
  }
  return adjusted;
}

// Builds a record with neutral defaults and links it in. The number stays 0 until the caller
// assigns one. The lists refer to the record from here on, so it must be disposed of with
// delete_breakpoint, not freed directly.
breakpoint *set_raw_breakpoint(symtab_and_line sal, enum bptype type)
{
  // An unknown kind fails before anything is allocated.
  loc_kind_for_type(type);
  breakpoint *b = static_cast<breakpoint *>(xcalloc(1, sizeof(breakpoint)));
  b->loc = allocate_bp_location(b, type);
  // Both addresses are kept: the one asked for, and the one the architecture allows, which the
  // planting and the queries use.
  b->loc->requested_address = sal.pc;
  b->loc->address = adjust_breakpoint_address(sal.pc, type);
  b->loc->section = sal.section;
  b->source_file = sal.symtab != nullptr ? xstrdup(sal.symtab->filename) : nullptr;
  b->type = type;
  b->line_number = sal.line;
  b->language = current_language->language;
  b->input_radix = input_radix;
  b->thread = -1;
  b->enable_state = enabled;
  b->stop_frame = null_frame_id;
  b->watch_frame = null_frame_id;
  b->disposition = disp_donttouch;
  b->forked_pid = 0;
  b->ops = nullptr;

  breakpoint **tail = &breakpoint_chain;
  while (*tail != nullptr)
    tail = &(*tail)->next;
  *tail = b;

  // Must follow the linking and the setting of enable_state, since the count walks the placement
  // list and skips disabled owners.
  check_duplicates(b);
  breakpoints_changed();
  return b;
}

// For the debugger's own use: numbers run -1, -2, -3, so they cannot collide with user numbers,
// and neither breakpoint_count nor the bpnum variable moves.
breakpoint *create_internal_breakpoint(CORE_ADDR address, enum bptype type)
{
  symtab_and_line sal;
  init_sal(&sal);
  sal.pc = address;
  sal.section = breakpoint_services_hooks.find_pc_overlay(address);
  breakpoint *b = set_raw_breakpoint(sal, type);
  b->number = internal_breakpoint_number--;
  b->disposition = disp_donttouch;
  return b;
}

breakpoint *set_breakpoint_sal(symtab_and_line sal)
{
  breakpoint *b = set_raw_breakpoint(sal, bp_breakpoint);
  // With a count of 4, the count and the bpnum variable become 5 and the new breakpoint is number
  // 5.
  set_breakpoint_count(breakpoint_count + 1);
  b->number = breakpoint_count;
  b->cond = nullptr;
  b->thread = -1;
  // An ordinary breakpoint: kept when hit (not deleted at its first hit),
  // and found again at its address when the symbols are re-read.
  b->disposition = disp_donttouch;
  // Written from the adjusted address, not the requested one. The record owns the string, and
  // delete_breakpoint frees it.
  b->location_text = xstrprintf("*0x%s", paddr(b->loc->address));
  return b;
}

// Keeps the counter and the user-visible convenience variable in step; assigning breakpoint_count
// directly would leave bpnum stale.
void set_breakpoint_count(int num)
{
  breakpoint_count = num;
  set_internalvar(lookup_internalvar("bpnum"), value_from_longest(builtin_type_int, num));
}

void make_breakpoint_permanent(breakpoint *b)
{
  b->enable_state = permanent;
  // The mark is required: check_duplicates raises an internal error on a permanent breakpoint
  // whose placement is not marked inserted.
  b->loc->inserted = 1;
}

void set_default_breakpoint(int valid, CORE_ADDR addr, symtab *symtab, int line)
{
  default_breakpoint_valid = valid;
  default_breakpoint_address = addr;
  default_breakpoint_symtab = symtab;
  default_breakpoint_line = line;
}

static int state_blocks_planting(int state)
{
  // A permanent breakpoint does not block planting, so it remains a candidate in check_duplicates.
  return state == disabled || state == shlib_disabled || state == call_disabled;
}

// Recomputes the duplicate flags at the address of BPT, leaving one placement there to be planted.
// It reads only the kind, address and section of BPT, so it also works for a record already
// unlinked. Three enabled breakpoints at 0x1000 get the flags 0, 1, 1 in creation order; once the
// first is unlinked, the other two get 0, 1.
void check_duplicates(breakpoint *bpt)
{
  if (!breakpoint_address_is_meaningful(bpt))
    return;
  CORE_ADDR address = bpt->loc->address;
  kox_section *section = bpt->loc->section;
  int overlays = breakpoint_services_hooks.overlay_debugging();

  // Sections are compared only while overlay debugging is on, when two overlays may share one
  // address. Placements that fail this test keep whatever flag they had.
  auto candidate = [&](bp_location *l) {
    return !state_blocks_planting(l->owner->enable_state) && !l->owner->pending &&
           l->address == address && (!overlays || section == l->section) &&
           breakpoint_address_is_meaningful(l->owner);
  };

  int count = 0;
  bp_location *perm = nullptr;
  for (bp_location *l = bp_location_chain; l != nullptr; l = l->next) {
    if (!candidate(l))
      continue;
    if (l->owner->enable_state == permanent) {
      perm = l;
      // Stopping here leaves the flags half done, but the second pass below sets them for all the
      // other candidates.
      break;
    }
    count++;
    l->duplicate = count > 1;
  }

  if (perm == nullptr)
    return;
  perm->duplicate = 0;
  if (!perm->inserted)
    internal_error(__FILE__, __LINE__, "allegedly permanent breakpoint is not actually inserted");
  for (bp_location *l = bp_location_chain; l != nullptr; l = l->next) {
    if (l == perm || !candidate(l))
      continue;
    // The permanent instruction is part of the program, so nothing else may be planted over it.
    if (l->inserted)
      internal_error(__FILE__, __LINE__,
                     "another breakpoint was inserted on top of a permanent breakpoint");
    l->duplicate = 1;
  }
}

// Software and hardware breakpoint placements at PC whose owner is enabled
// or permanent, and that count (an overlay section must be mapped).
static int live_breakpoint_at(const bp_location *l, CORE_ADDR pc)
{
  if (l->loc_kind != bp_loc_software_breakpoint && l->loc_kind != bp_loc_hardware_breakpoint)
    return 0;
  if (!breakpoint_enabled(l->owner) && l->owner->enable_state != permanent)
    return 0;
  return l->address == pc && placement_mapped(l);
}

// Returns 0 for none, 1 for an ordinary breakpoint and 2 for a permanent one. A permanent one wins
// wherever it stands in the list, which is why the walk goes on after an ordinary match.
int breakpoint_here_p(CORE_ADDR pc)
{
  int any = 0;
  for (bp_location *l = bp_location_chain; l != nullptr; l = l->next) {
    if (!live_breakpoint_at(l, pc))
      continue;
    if (l->owner->enable_state == permanent)
      return 2;
    any = 1;
  }
  return any;
}

// Goes by the inserted mark and not by the owner's state, so a breakpoint that was disabled while
// still planted is found here, though breakpoint_here_p passes over it.
int breakpoint_inserted_here_p(CORE_ADDR pc)
{
  for (bp_location *l = bp_location_chain; l != nullptr; l = l->next) {
    if (l->loc_kind != bp_loc_software_breakpoint && l->loc_kind != bp_loc_hardware_breakpoint)
      continue;
    if (l->inserted && l->address == pc && placement_mapped(l))
      return 1;
  }
  return 0;
}

int software_breakpoint_inserted_here_p(CORE_ADDR pc)
{
  for (bp_location *l = bp_location_chain; l != nullptr; l = l->next) {
    if (l->loc_kind != bp_loc_software_breakpoint)
      continue;
    // Stricter than breakpoint_inserted_here_p: the owner must also be enabled or permanent.
    if (live_breakpoint_at(l, pc) && l->inserted)
      return 1;
  }
  return 0;
}

int breakpoint_thread_match(CORE_ADDR pc, ptid_t ptid)
{
  int thread = pid_to_thread_id(ptid);
  for (bp_location *l = bp_location_chain; l != nullptr; l = l->next) {
    // A thread of -1 means the breakpoint applies to all threads. One matching placement is
    // enough, even if others at the address belong to different threads.
    if (live_breakpoint_at(l, pc) && (l->owner->thread == -1 || l->owner->thread == thread))
      return 1;
  }
  return 0;
}

void free_value_list(value *v)
{
  while (v != nullptr) {
    // The link is read first, because it is gone once the value is freed.
    value *next = v->next;
    value_free(v);
    v = next;
  }
}

// Takes the record and its placement out of both lists without freeing them. Walking by pointer to
// link treats the head like any other element, and an absent item changes nothing.
static void unlink_breakpoint(breakpoint *bpt)
{
  for (breakpoint **p = &breakpoint_chain; *p != nullptr; p = &(*p)->next)
    if (*p == bpt) {
      *p = bpt->next;
      break;
    }
  for (bp_location **p = &bp_location_chain; *p != nullptr; p = &(*p)->next)
    if (*p == bpt->loc) {
      *p = bpt->loc->next;
      break;
    }
}

// Plants the placement that stands in for a deleted one at its address:
// 0, or the failing status with ERRMSG filled.
static void replant_at_address_of(breakpoint *bpt)
{
  // Relies on the record being unlinked and the duplicate flags recomputed beforehand: the flag
  // then singles out the survivor to plant. Failure is reported through error(), which
  // delete_breakpoint catches.
  for (breakpoint *b = breakpoint_chain; b != nullptr; b = b->next) {
    if (b->loc->address != bpt->loc->address || b->loc->section != bpt->loc->section ||
        b->loc->duplicate || state_blocks_planting(b->enable_state) || b->pending ||
        !breakpoint_address_is_meaningful(b))
      continue;
    if (b->enable_state == permanent)
      internal_error(__FILE__, __LINE__,
                     "another breakpoint was inserted on top of a permanent breakpoint");
    int val;
    if (b->type == bp_hw_breakpoint)
      val = breakpoint_hw_ops.insert_hw_breakpoint(b->loc->address, b->loc->shadow);
    else
      val = current_target.to_insert_breakpoint(b->loc->address, b->loc->shadow);
    if (val != 0) {
      ui_file *tmp = mem_fileopen();
      cleanup *old = make_cleanup_ui_file_delete(tmp);
      if (b->type == bp_hw_breakpoint)
        fprintf_unfiltered(tmp,
                           "Cannot insert hardware breakpoint %d.\n"
                           "You may have requested too many hardware breakpoints.\n",
                           b->number);
      else {
        fprintf_unfiltered(tmp, "Cannot insert breakpoint %d.\n", b->number);
        fprintf_filtered(tmp, "Error accessing memory address ");
        print_address_numeric(b->loc->address, 1, tmp);
        // The status is treated as a system error number here, so a target's insert function must
        // return one on failure.
        fprintf_filtered(tmp, ": %s.\n", safe_strerror(val));
      }
      fprintf_unfiltered(tmp, "The same program may be running in another process.");
      // The text is copied out before the memory file is deleted. The copy gets its own cleanup,
      // because error() does not return and the unwinding must free it.
      char *text = ui_file_xstrdup(tmp, nullptr);
      do_cleanups(old);
      make_cleanup(xfree, text);
      target_terminal_ours_for_output();
      error("%s", text);
    }
    b->loc->inserted = 1;
  }
}

// The order of steps is the contract: hooks see a complete record, removal comes before unlinking,
// and the memory goes last. A planting failure is raised only at the very end, so a caller that
// catches the error must still treat the record as gone.
void delete_breakpoint(breakpoint *bpt)
{
  if (bpt == nullptr)
    error("Internal error (attempted to delete a NULL breakpoint)");
  // Deleted already (a cleanup after an explicit deletion, or a record
  // deleted by its disposition at the stop): the record may be freed, so
  // it is looked for in the chain before it is touched.
  breakpoint *b = breakpoint_chain;
  while (b != nullptr && b != bpt)
    b = b->next;
  // The null test comes first, so a pointer not found in the list is never followed.
  if (b == nullptr || bpt->type == bp_none)
    return;

  if (deprecated_delete_breakpoint_hook != nullptr)
    deprecated_delete_breakpoint_hook(bpt);
  breakpoint_delete_event(bpt->number);

  // Saved before the removal, because the decision to replant further down depends on the state at
  // entry.
  int was_inserted = bpt->loc->inserted;
  if (was_inserted || bpt->loc->load_inserted)
    remove_breakpoint_location(bpt->loc, /*keep_marks=*/1);
  free_value_list(bpt->watched_values);
  bpt->watched_values = nullptr;

  unlink_breakpoint(bpt);

  // Only a live program has an exception callback to turn off. The message is owned by its cleanup
  // and freed by do_cleanups.
  if (ep_is_exception_catchpoint(bpt) && target_has_execution()) {
    char *msg = xstrprintf("Error in deleting catchpoint %d:\n", bpt->number);
    cleanup *old = make_cleanup(xfree, msg);
    enum exception_event_kind kind = bpt->type == bp_catch_catch ? EX_EVENT_CATCH : EX_EVENT_THROW;
    catch_error_prefixed(msg, [&] { current_target.to_enable_exception_callback(kind, 0); });
    do_cleanups(old);
  }

  // Everything that still points at the record lets go of it before it
  // is freed, even when planting its replacement fails below.
  for (bpstat bs = stop_bpstat; bs != nullptr; bs = bs->next)
    if (bs->breakpoint_at == bpt) {
      // The stop entry itself stays in its list, so code reading stop_bpstat must expect a null
      // breakpoint_at.
      bs->breakpoint_at = nullptr;
      bs->old_val = nullptr;
    }
  for (breakpoint *b = breakpoint_chain; b != nullptr; b = b->next)
    if (b->scope_breakpoint == bpt)
      b->scope_breakpoint = nullptr;
  if (breakpoint_deleted_hook != nullptr)
    breakpoint_deleted_hook(bpt);

  // The record is out of the chains: a remaining breakpoint at the
  // address becomes the planted one.
  check_duplicates(bpt);

  // Replanting is needed only if removing this one took away the instruction others relied on.
  // With breakpoints 1 and 2 at 0x1000, only 1 is inserted; deleting it clears the duplicate flag
  // of 2, which is then planted. Deleting 2 changes nothing in the program.
  bool replant = was_inserted && !bp_is_hw_watchpoint_type(bpt->type) &&
                 bpt->type != bp_catch_fork && bpt->type != bp_catch_vfork &&
                 bpt->type != bp_catch_exec;
  bool failed = false;
  char *failure = nullptr;
  if (replant && breakpoint_address_is_meaningful(bpt)) {
    // The error is held back so that the freeing below still happens. Its text is copied so that
    // it does not depend on the storage of the last message.
    failed = !catch_error_quietly([&] { replant_at_address_of(bpt); });
    if (failed)
      failure = xstrdup(error_last_message());
  }

  free_command_lines(&bpt->commands);
  if (bpt->cond != nullptr)
    free_expression(bpt->cond);
  if (bpt->exp != nullptr)
    free_expression(bpt->exp);
  xfree(bpt->cond_text);
  xfree(bpt->location_text);
  xfree(bpt->exp_text);
  if (bpt->val != nullptr)
    value_free(bpt->val);
  xfree(bpt->source_file);
  xfree(bpt->library_name);
  xfree(bpt->triggered_library);
  xfree(bpt->exec_program);

  bpt->type = bp_none;
  // Freed only now, since the recount and the replanting both read the address and section of the
  // deleted placement.
  xfree(bpt->loc);
  xfree(bpt);

  if (failed) {
    // Registered as a cleanup because error() leaves the function; the unwinding frees the text.
    make_cleanup(xfree, failure);
    error("%s", failure);
  }
}

// Adapts delete_breakpoint to the untyped argument that cleanups take.
static void do_delete_breakpoint_cleanup(void *b)
{
  delete_breakpoint(static_cast<breakpoint *>(b));
}

cleanup *make_cleanup_delete_breakpoint(breakpoint *b)
{
  return make_cleanup(do_delete_breakpoint_cleanup, b);
}

// Differs from the function above only in the list the cleanup joins, the one for exec cleanups.
cleanup *make_exec_cleanup_delete_breakpoint(breakpoint *b)
{
  return make_exec_cleanup(do_delete_breakpoint_cleanup, b);
}

void clear_breakpoint_hit_counts(void)
{
  for (breakpoint *b = breakpoint_chain; b != nullptr; b = b->next)
    b->hit_count = 0;
}

// Covers every record in the list, internal ones included.
void breakpoint_clear_ignore_counts(void)
{
  for (breakpoint *b = breakpoint_chain; b != nullptr; b = b->next)
    b->ignore_count = 0;
}

static void clear_stop_actions(void)
{
  bpstat_clear_actions(stop_bpstat);
}

static void do_stop_actions(void)
{
  // Passes the address of stop_bpstat, unlike clear_stop_actions, so the callee can see or change
  // the variable itself while the commands run.
  bpstat_do_actions(&stop_bpstat);
}

// Symbols dropped or read afresh (another symbol file, a rebuilt program
// read again, libraries read again for a new run) take the breakpoints
// along: each location is decoded again and each condition parsed again,
// instead of keeping pointers into the freed symbol tables.  Reading
// symbols while none were freed leaves the breakpoints as they are.
static unsigned long frees_at_last_re_set;

static void re_set_after_symbols_freed(void)
{
  if (objfile_free_count == frees_at_last_re_set)
    return;
  // Saved before the call, so a nested entry with no further frees returns at once. If the saved
  // count is 2 and the current one 3, the breakpoints are set again once, and later reads at 3 do
  // nothing.
  frees_at_last_re_set = objfile_free_count;
  breakpoint_re_set();
}

// The default position (that of the last frame shown) on symbol tables
// being freed, or when all symbol users are reset, is forgotten.
static void forget_default_position(objfile *objf)
{
  // A null OBJF means forget unconditionally. Otherwise the position is dropped only if its symbol
  // table belongs to OBJF, so freeing one file leaves a position in another intact.
  if (objf == nullptr ||
      (default_breakpoint_symtab != nullptr && default_breakpoint_symtab->objfile == objf))
    set_default_breakpoint(0, 0, nullptr, 0);
}

void _initialize_breakpoint(void)
{
  // An error or quit drops the commands still queued for the last stop,
  // so that they do not run after it; the top level runs them after each
  // command.
  add_unwind_hook(clear_stop_actions);
  current_program.do_stop_actions = do_stop_actions;
  objfile_breakpoint_re_set_hook = re_set_after_symbols_freed;
  objfile_forget_default_position_hook = forget_default_position;
  // The breakpoints of a library that goes away are disabled.
  observer_attach_solib_unloaded([](so_list *so) {
    // The library is passed on by name, looked up through the service table; with the default
    // service that name is null.
    disable_breakpoints_in_unloaded_shlib(breakpoint_services_hooks.so_name(so));
  });
}
