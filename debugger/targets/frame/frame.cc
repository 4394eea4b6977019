// The frame chain: identities, the lazily built chain of frames with
// their cached answers, the registers and memory of a frame, the current
// and selected frames, and the backtrace settings.

#include "debugger/targets/frame/frame.h"

#include <cstring>
#include <string>

#include "debugger/base/ui/annotate.h"
#include "debugger/targets/frame/blockframe.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-setshow.h"
#include "debugger/targets/corefile.h"
#include "debugger/symbols/readers/dwarf2/dwarf2loc.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/targets/frame/frame-base.h"
#include "debugger/targets/frame/frame-unwind.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/macro/macroexp.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/command/observer.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/frame/sentinel-frame.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/target.h"
#include "debugger/symbols/types/typeprint.h" // catch_error_quietly
#include "debugger/symbols/user-regs.h"
#include "debugger/base/ui/ui-file.h"
#include "utility/objalloc.h"

// Builds the chain of stack frames outward from a sentinel that stands for the live registers, one
// frame at a time as callers ask, and caches what each frame has worked out. A frame's pc,
// function and registers come from unwinding its inner neighbour (next), while its id comes from
// its own unwinder. get_prev_frame applies the user's stop rules and get_prev_frame_1 the
// structural ones. Frames live in one pool that flush_cached_frames frees whole, so code that must
// cross a flush keeps a frame_id and looks the frame up again.
int backtrace_past_main;
// The largest unsigned value means no limit; set_backtrace_limit turns a typed 0 into it, so the
// test in get_prev_frame needs no special case.
unsigned int backtrace_limit = 0xffffffffu;
int frame_debug;
// Points into the frame pool. A flush sets it to null, and get_selected_frame then picks the
// innermost frame on the next request.
frame_info *deprecated_selected_frame;
void (*deprecated_selected_frame_level_changed_hook)(int level);

namespace {

// Owns the frames, their register answers and their stop messages. Nothing taken from it is freed
// singly; a flush frees the pool and the next allocation makes a new one.
objalloc *frame_pool;
// The level 0 frame, or the sentinel when unwinding to level 0 failed. Null until
// get_current_frame has built it.
frame_info *cached_current_frame;
// Goes up by one at each flush. Comparing it before and after a step that may talk to the target
// tells whether frame pointers held across that step still point to live memory.
unsigned long frame_generation;

#define frame_assert(expr)                                                                         \
  ((void)((expr)                                                                                   \
              ? 0                                                                                  \
              : (internal_error("frame", __LINE__, "%s: Assertion `%s' failed.", __func__, #expr), \
                 0)))

// A part that is not valid prints as its bare name behind an exclamation mark, so an id with just
// a stack address shows "!code" and "!special".
void fprint_field(ui_file *file, const char *name, int p, CORE_ADDR addr)
{
  if (p)
    fprintf_unfiltered(file, "%s=0x%s", name, paddr_nz(addr));
  else
    fprintf_unfiltered(file, "!%s", name);
}

const char *frame_type_name(const frame_unwind *unwind)
{
  if (unwind == nullptr)
    return "<unknown>";
  switch (unwind->type) {
  case NORMAL_FRAME: return "NORMAL_FRAME";
  case DUMMY_FRAME: return "DUMMY_FRAME";
  case SIGTRAMP_FRAME: return "SIGTRAMP_FRAME";
  default: return "<unknown type>";
  }
}

// The sentinel sits at level -1, inside the innermost frame, and answers register requests from
// REGS. Level 0 can therefore be unwound from its inner neighbour like any other frame.
frame_info *create_sentinel_frame(regcache *regs)
{
  frame_info *frame = static_cast<frame_info *>(frame_obstack_zalloc(sizeof(frame_info)));
  frame->level = -1;
  frame->prologue_cache = sentinel_frame_cache(regs);
  frame->unwind = sentinel_frame_unwind;
  // Linking the sentinel to itself lets code that steps to the inner neighbour do so without a
  // null test.
  frame->next = frame;
  frame->id = null_frame_id;
  // The id counts as known although it is the null one, so get_frame_id returns it without asking
  // the sentinel's unwinder.
  frame->id_p = 1;
  if (frame_debug) {
    fprintf_unfiltered(kiv_stdlog, "{ create_sentinel_frame (...) -> ");
    fprint_frame(kiv_stdlog, frame);
    fprintf_unfiltered(kiv_stdlog, " }\n");
  }
  return frame;
}

// The unwinder of FRAME, found on first use.
const frame_unwind *frame_unwinder(frame_info *frame)
{
  // The search gets the inner neighbour because unwinding that frame yields this frame's
  // registers. If the search raises an error, the field stays null and the next use searches
  // again.
  if (frame->unwind == nullptr)
    frame->unwind = frame_unwind_find_by_frame(frame->next, &frame->prologue_cache);
  return frame->unwind;
}

// Records why FRAME has no caller; the message is kept on the pool.
void stop_unwinding(frame_info *frame, frame_stop_reason reason, const char *message)
{
  frame->stop_reason = reason;
  if (message != nullptr) {
    size_t len = strlen(message) + 1;
    // The caller's text may be a local string that is gone once the error is raised, while this
    // copy lasts as long as the frame.
    char *copy = static_cast<char *>(frame_obstack_zalloc(len));
    memcpy(copy, message, len);
    frame->stop_message = copy;
  } else
    frame->stop_message = nullptr;
}

void frame_observer_target_changed(target_struct *)
{
  flush_cached_frames();
}

// Settings.
cmd_entry *set_backtrace_cmdlist;
cmd_entry *show_backtrace_cmdlist;

void set_backtrace_cmd(char *, int)
{
  help_list(set_backtrace_cmdlist, "set backtrace ", all_commands, kiv_stdout);
}

void show_backtrace_cmd(char *, int from_tty)
{
  cmd_show_list(show_backtrace_cmdlist, from_tty, "");
}

void set_backtrace_limit(char *, int, cmd_entry *)
{
  // 0 typed by the user means no limit.
  if (backtrace_limit == 0)
    backtrace_limit = 0xffffffffu;
}

// The hooks of the layers below.
frame_info *hook_current_frame(void)
{
  return get_current_frame();
}

frame_info *hook_find_by_id(frame_id id)
{
  return frame_find_by_id(id);
}

int hook_register_cached(int regnum)
{
  // Only raw registers of an existing cache are looked up. Anything else answers 0, which differs
  // from the negative state that frame_register_read treats as unavailable.
  if (current_regcache == nullptr || regnum < 0 ||
      regnum >= current_regcache->descr->nr_raw_registers)
    return 0;
  return register_cached(regnum);
}

const block *hook_frame_block(frame_info *frame)
{
  return get_frame_block(frame, nullptr);
}

frame_info *hook_block_innermost_frame(const block *b)
{
  return block_innermost_frame(b);
}

void hook_registers_written(void)
{
  // Registers changed under the frames: every cached unwinding may be
  // stale, so the frames are rebuilt and the selection kept by id.
  frame_id selected = get_frame_id(deprecated_selected_frame);
  // The selection was saved as an id above because this call frees the frame it pointed to. With
  // nothing selected the id is null and the lookup below is skipped.
  reinit_frame_cache();
  if (frame_id_p(selected)) {
    frame_info *fi = frame_find_by_id(selected);
    // When the id is no longer on the stack, the frame chosen by reinit_frame_cache stays
    // selected.
    if (fi != nullptr)
      select_frame(fi);
  }
}

int hook_macro_scope_pc(CORE_ADDR *pc)
{
  // Prefers the selected frame's pc and falls back to the live pc when there is no frame but there
  // are registers. An ordinary error leaves this false, and *PC unwritten, while a lost connection
  // passes through to the caller.
  bool found = false;
  catch_error_quietly_unless_lost([&] {
    if (frame_info *frame = deprecated_safe_get_selected_frame()) {
      *pc = get_frame_pc(frame);
      found = true;
    } else if (target_has_registers()) {
      *pc = read_pc();
      found = true;
    }
  });
  return found;
}

void trace_frame_id_eq(frame_id l, frame_id r, int eq)
{
  if (!frame_debug)
    return;
  fprintf_unfiltered(kiv_stdlog, "{ frame_id_eq (l=");
  fprint_frame_id(kiv_stdlog, l);
  fprintf_unfiltered(kiv_stdlog, ",r=");
  fprint_frame_id(kiv_stdlog, r);
  fprintf_unfiltered(kiv_stdlog, ") -> %d }\n", eq);
}

} // namespace

/* ---------------------------------------------------------------- */
/* Identities.                                                      */

// The architecture vector's dummy-frame id method returns a frame_id,
// which only this layer knows; its getter lives here.
frame_id kivarch_unwind_dummy_id(kivarch *arch, frame_info *next_frame)
{
  return kivarch_unwind_dummy_id_method(arch)(arch, next_frame);
}

frame_id frame_id_build(CORE_ADDR stack_addr, CORE_ADDR code_addr)
{
  // Starting from the null id leaves the parts not given here, such as the special address, marked
  // as not valid.
  frame_id id = null_frame_id;
  id.stack_addr = stack_addr;
  id.stack_addr_p = 1;
  id.code_addr = code_addr;
  id.code_addr_p = 1;
  return id;
}

frame_id frame_id_build_special(CORE_ADDR stack_addr, CORE_ADDR code_addr, CORE_ADDR special_addr)
{
  frame_id id = frame_id_build(stack_addr, code_addr);
  id.special_addr = special_addr;
  id.special_addr_p = 1;
  return id;
}

frame_id frame_id_build_wild(CORE_ADDR stack_addr)
{
  // The code address stays marked as not given, unlike in frame_id_build, where even a code
  // address of 0 counts as given.
  frame_id id = null_frame_id;
  id.stack_addr = stack_addr;
  id.stack_addr_p = 1;
  return id;
}

int frame_id_p(frame_id l)
{
  // Validity is the flag, not the address: an id with stack address 0 is valid if the flag is set,
  // while the id made by create_new_frame carries an address and is still invalid.
  int p = l.stack_addr_p;
  if (frame_debug) {
    fprintf_unfiltered(kiv_stdlog, "{ frame_id_p (l=");
    fprint_frame_id(kiv_stdlog, l);
    fprintf_unfiltered(kiv_stdlog, ") -> %d }\n", p);
  }
  return p;
}

int frame_id_inner(frame_id l, frame_id r)
{
  int inner;
  // Two ids have an order only if both have a stack address; otherwise the answer is "not inner".
  // Where the stack grows down, an id at 0x0ff0 is inner to one at 0x1000.
  if (!l.stack_addr_p || !r.stack_addr_p)
    inner = 0;
  else
    inner = kivarch_inner_than(current_kivarch, l.stack_addr, r.stack_addr);
  if (frame_debug) {
    fprintf_unfiltered(kiv_stdlog, "{ frame_id_inner (l=");
    fprint_frame_id(kiv_stdlog, l);
    fprintf_unfiltered(kiv_stdlog, ",r=");
    fprint_frame_id(kiv_stdlog, r);
    fprintf_unfiltered(kiv_stdlog, ") -> %d }\n", inner);
  }
  return inner;
}

void fprint_frame_id(ui_file *file, frame_id id)
{
  fprintf_unfiltered(file, "{");
  fprint_field(file, "stack", id.stack_addr_p, id.stack_addr);
  fprintf_unfiltered(file, ",");
  fprint_field(file, "code", id.code_addr_p, id.code_addr);
  fprintf_unfiltered(file, ",");
  fprint_field(file, "special", id.special_addr_p, id.special_addr);
  fprintf_unfiltered(file, "}");
}

// Prints only what is cached already and computes nothing. It is called for tracing from inside
// the functions that fill these fields, so looking up a missing value here could recurse or change
// the order of the work being traced.
void fprint_frame(ui_file *file, frame_info *fi)
{
  if (fi == nullptr) {
    fprintf_unfiltered(file, "<NULL frame>");
    return;
  }
  fprintf_unfiltered(file, "{");
  fprintf_unfiltered(file, "level=%d", fi->level);
  fprintf_unfiltered(file, ",");
  fprintf_unfiltered(file, "type=");
  fprintf_unfiltered(file, "%s", frame_type_name(fi->unwind));
  fprintf_unfiltered(file, ",");
  fprintf_unfiltered(file, "unwind=");
  if (fi->unwind != nullptr)
    kiv_print_host_address(fi->unwind, file);
  else
    fprintf_unfiltered(file, "<unknown>");
  fprintf_unfiltered(file, ",");
  fprintf_unfiltered(file, "pc=");
  // The pc and the function of a frame are stored in its inner neighbour, the frame they were
  // unwound from.
  if (fi->next != nullptr && fi->next->pc_p)
    fprintf_unfiltered(file, "0x%s", paddr_nz(fi->next->pc));
  else
    fprintf_unfiltered(file, "<unknown>");
  fprintf_unfiltered(file, ",");
  fprintf_unfiltered(file, "id=");
  if (fi->id_p)
    fprint_frame_id(file, fi->id);
  else
    fprintf_unfiltered(file, "<unknown>");
  fprintf_unfiltered(file, ",");
  fprintf_unfiltered(file, "func=");
  if (fi->next != nullptr && fi->next->func_p)
    fprintf_unfiltered(file, "0x%s", paddr_nz(fi->next->func));
  else
    fprintf_unfiltered(file, "<unknown>");
  fprintf_unfiltered(file, "}");
}

/* ---------------------------------------------------------------- */
/* Frame properties.                                                */

frame_id get_frame_id(frame_info *fi)
{
  if (fi == nullptr)
    return null_frame_id;
  if (!fi->id_p) {
    if (frame_debug)
      fprintf_unfiltered(kiv_stdlog, "{ get_frame_id (fi=%d) ", fi->level);
    const frame_unwind *unwind = frame_unwinder(fi);
    // The unwinder fills a local, and the frame is marked as having an id only after it returns.
    // An error on the way leaves id_p clear, so a later call tries again.
    frame_id id = null_frame_id;
    unwind->this_id(fi->next, &fi->prologue_cache, &id);
    fi->id = id;
    fi->id_p = 1;
    if (frame_debug) {
      fprintf_unfiltered(kiv_stdlog, "-> ");
      fprint_frame_id(kiv_stdlog, fi->id);
      fprintf_unfiltered(kiv_stdlog, " }\n");
    }
  }
  return fi->id;
}

frame_id frame_unwind_id(frame_info *next_frame)
{
  // Goes past the user's stop rules, so the caller's id is found even for main or beyond the
  // backtrace limit. With no caller the result is the null id.
  return get_frame_id(get_prev_frame_1(next_frame));
}

frame_type get_frame_type(frame_info *fi)
{
  frame_assert(fi != nullptr);
  return frame_unwinder(fi)->type;
}

CORE_ADDR frame_pc_unwind(frame_info *frame)
{
  frame_assert(frame != nullptr);
  // The field holds the pc of the frame outside this one: the sentinel's holds that of level 0,
  // and level 0's holds that of level 1.
  if (!frame->pc_p) {
    CORE_ADDR pc;
    // Without an architecture method only the sentinel can answer, since the live pc belongs to
    // level 0 and says nothing about outer frames.
    if (kivarch_unwind_pc_p(current_kivarch))
      pc = kivarch_unwind_pc(current_kivarch, frame);
    else if (frame->level < 0)
      pc = read_pc();
    else
      internal_error("frame", __LINE__, "No kivarch_unwind_pc method");
    frame->pc = pc;
    frame->pc_p = 1;
    if (frame_debug)
      fprintf_unfiltered(kiv_stdlog, "{ frame_pc_unwind (this_frame=%d) -> 0x%s }\n", frame->level,
                         paddr_nz(frame->pc));
  }
  return frame->pc;
}

CORE_ADDR get_frame_pc(frame_info *frame)
{
  frame_assert(frame != nullptr && frame->next != nullptr);
  return frame_pc_unwind(frame->next);
}

CORE_ADDR frame_unwind_address_in_block(frame_info *next_frame)
{
  // For example, a five-byte call at 0x100 resumes at 0x105, and the result is 0x104, still inside
  // the call. The innermost frame, and a frame whose inner neighbour is a signal trampoline, keep
  // their exact pc, because the instruction there has not been run as part of a call.
  CORE_ADDR pc = frame_pc_unwind(next_frame);
  // A return address points after the call; one less stays inside the
  // calling function's block.  Only a normal inner neighbour was called.
  if (next_frame->level >= 0 && get_frame_type(next_frame) == NORMAL_FRAME)
    --pc;
  return pc;
}

CORE_ADDR get_frame_address_in_block(frame_info *this_frame)
{
  frame_assert(this_frame != nullptr && this_frame->next != nullptr);
  return frame_unwind_address_in_block(this_frame->next);
}

CORE_ADDR frame_func_unwind(frame_info *fi)
{
  frame_assert(fi != nullptr);
  if (!fi->func_p) {
    // Looking up the address in the block keeps a function whose last instruction is a call from
    // being taken for the function that follows it. The answer describes the frame outside FI and
    // is kept in FI.
    fi->func = get_pc_function_start(frame_unwind_address_in_block(fi));
    fi->func_p = 1;
    if (frame_debug)
      fprintf_unfiltered(kiv_stdlog, "{ frame_func_unwind (fi=%d) -> 0x%s }\n", fi->level,
                         paddr_nz(fi->func));
  }
  return fi->func;
}

CORE_ADDR get_frame_func(frame_info *fi)
{
  frame_assert(fi != nullptr && fi->next != nullptr);
  return frame_func_unwind(fi->next);
}

CORE_ADDR get_frame_base(frame_info *fi)
{
  // The address is returned without a look at its validity flag, so a frame from create_new_frame
  // gives the address it was made with.
  return get_frame_id(fi).stack_addr;
}

namespace {

enum base_kind { BASE_ADDRESS, LOCALS_ADDRESS, ARGS_ADDRESS };

CORE_ADDR frame_base_of(frame_info *fi, base_kind kind)
{
  frame_assert(fi != nullptr);
  // Dummy and signal trampoline frames have no locals or arguments of their own to locate, so all
  // three addresses are 0 for them.
  if (get_frame_type(fi) != NORMAL_FRAME)
    return 0;
  if (fi->base == nullptr)
    fi->base = frame_base_find_by_frame(fi->next);
  // A handler and an unwinder that belong together agree on the layout of the cache, so the
  // handler can reuse what unwinding computed, as the call-frame-information pair does with its
  // CFA. An unrelated handler gets a separate cache, since it would misread the unwinder's data.
  void **cache = fi->base->unwinder == frame_unwinder(fi) ? &fi->prologue_cache : &fi->base_cache;
  switch (kind) {
  case BASE_ADDRESS: return fi->base->base_address(fi->next, cache);
  case LOCALS_ADDRESS: return fi->base->locals_address(fi->next, cache);
  case ARGS_ADDRESS: return fi->base->args_address(fi->next, cache);
  }
  return 0;
}

} // namespace

CORE_ADDR get_frame_base_address(frame_info *fi)
{
  return frame_base_of(fi, BASE_ADDRESS);
}

CORE_ADDR get_frame_locals_address(frame_info *fi)
{
  return frame_base_of(fi, LOCALS_ADDRESS);
}

CORE_ADDR get_frame_args_address(frame_info *fi)
{
  return frame_base_of(fi, ARGS_ADDRESS);
}

int frame_relative_level(frame_info *fi)
{
  // Null gives -1, the same level as the sentinel.
  return fi == nullptr ? -1 : fi->level;
}

kivarch *get_frame_arch(frame_info *)
{
  return current_kivarch;
}

CORE_ADDR frame_sp_unwind(frame_info *next_frame)
{
  // The architecture's unwind method comes first because it works for any frame. The live SP is
  // right only for the sentinel, and unwinding the SP register is the last resort.
  if (kivarch_unwind_sp_p(current_kivarch))
    return kivarch_unwind_sp(current_kivarch, next_frame);
  if (next_frame->level < 0 && kivarch_read_sp_p(current_kivarch))
    return kivarch_read_sp(current_kivarch);
  if (kivarch_sp_regnum(current_kivarch) >= 0) {
    ULONGEST sp;
    frame_unwind_unsigned_register(next_frame, kivarch_sp_regnum(current_kivarch), &sp);
    return static_cast<CORE_ADDR>(sp);
  }
  internal_error("frame", __LINE__, "Missing unwind SP method");
}

CORE_ADDR get_frame_sp(frame_info *frame)
{
  frame_assert(frame != nullptr && frame->next != nullptr);
  return frame_sp_unwind(frame->next);
}

frame_info *get_next_frame(frame_info *this_frame)
{
  // The inner neighbour of level 0 is the sentinel, which callers must not see as a frame, so
  // level 0 answers null.
  if (this_frame != nullptr && this_frame->level > 0)
    return this_frame->next;
  return nullptr;
}

// Returns the frame's caller, making it on the first request. A new frame is only a shell with a
// level and a link; its id, pc and unwinder are worked out when asked for. The checks here concern
// the stack itself, and the user's settings are left to get_prev_frame.
frame_info *get_prev_frame_1(frame_info *this_frame)
{
  frame_assert(this_frame != nullptr);
  if (frame_debug)
    fprintf_unfiltered(kiv_stdlog, "{ get_prev_frame_1 (this_frame=%d) ", this_frame->level);
  if (this_frame->prev_p) {
    if (frame_debug) {
      fprintf_unfiltered(kiv_stdlog, "-> ");
      fprint_frame(kiv_stdlog, this_frame->prev);
      fprintf_unfiltered(kiv_stdlog, " // cached \n");
    }
    return this_frame->prev;
  }
  // Set before any work, so each failure below leaves "looked for, none found" behind. Later calls
  // then return null at once instead of running a failing unwinder again.
  this_frame->prev_p = 1;

  // An unwinder that fails on this frame ends the chain here: the error
  // reaches this caller with its message, later walks stop quietly.
  frame_id this_id = null_frame_id;
  // Quietly: the error is raised again below, and printed once.  A lost
  // connection took this frame with it and is raised at once.
  if (!catch_error_quietly_unless_lost([&] { this_id = get_frame_id(this_frame); })) {
    // The message is the caller's to free, so it is copied into a string and released before
    // error(), which does not return here. Passing it through "%s" keeps percent signs in it from
    // being read as a format.
    char *message = error_last_message();
    std::string text = message;
    xfree(message);
    stop_unwinding(this_frame, FRAME_STOP_UNWINDER_ERROR, text.c_str());
    error("%s", text.c_str());
  }
  // The sentinel's id is null too, and without the level test level 0 could never be made.
  if (this_frame->level >= 0 && !this_id.stack_addr_p) {
    stop_unwinding(this_frame, FRAME_STOP_NULL_ID, nullptr);
    if (frame_debug) {
      fprintf_unfiltered(kiv_stdlog, "-> ");
      fprint_frame(kiv_stdlog, nullptr);
      fprintf_unfiltered(kiv_stdlog, " // this ID is NULL }\n");
    }
    return nullptr;
  }

  // A signal handler may run on an alternate stack, and the test means
  // nothing against the sentinel.
  frame_info *next = this_frame->next;
  // A caller must lie outside the function it called. Where the stack grows down, a frame at
  // 0x1f00 whose inner neighbour is at 0x2000 breaks this, and the walk ends here instead of
  // following garbage.
  if (next->level >= 0 && frame_unwinder(next)->type != SIGTRAMP_FRAME &&
      frame_id_inner(this_id, get_frame_id(next))) {
    const char *text = "Previous frame inner to this frame (corrupt stack?)";
    stop_unwinding(this_frame, FRAME_STOP_INNER_ID, text);
    error("%s", text);
  }
  // Two neighbours with one id mean that unwinding made no progress, and a walk could repeat the
  // same frame without end. Level 0 is left out because its inner neighbour is the sentinel.
  if (this_frame->level > 0 && frame_id_eq(this_id, get_frame_id(next))) {
    const char *text = "Previous frame identical to this frame (corrupt stack?)";
    stop_unwinding(this_frame, FRAME_STOP_SAME_ID, text);
    error("%s", text);
  }

  // The zeroed memory matters: every "known" flag starts clear and the unwinder starts null, so
  // each property is computed on first use.
  frame_info *prev = static_cast<frame_info *>(frame_obstack_zalloc(sizeof(frame_info)));
  prev->level = this_frame->level + 1;
  prev->next = this_frame;
  this_frame->prev = prev;
  if (frame_debug) {
    fprintf_unfiltered(kiv_stdlog, "-> ");
    fprint_frame(kiv_stdlog, prev);
    fprintf_unfiltered(kiv_stdlog, " }\n");
  }
  return prev;
}

namespace {

// The entry function was jumped to, not called: it has no caller.
bool ends_at_entry(frame_info *fi)
{
  // The sentinel stands for no code, so it is never at the entry function.
  if (fi->level < 0)
    return false;
  bool inside = false;
  // If the test itself fails with an ordinary error, the frame counts as not being the entry
  // function and the walk goes on.
  catch_error_quietly_unless_lost([&] { inside = inside_entry_func(fi); });
  return inside;
}

// An outer frame resuming at address 0 is where the stack begins (an
// unreadable pc is left to the unwinder, which reports it).
bool resumes_at_zero(frame_info *fi)
{
  // Level 0 is exempt: a call through a null pointer leaves the innermost pc at 0, and the frame
  // that made the call must still be reachable.
  if (fi->level <= 0)
    return false;
  // Any nonzero start value will do; it keeps a failed read from looking like address 0.
  CORE_ADDR pc = 1;
  catch_error_quietly_unless_lost([&] { pc = get_frame_pc(fi); });
  return pc == 0;
}

} // namespace

// Applies the rules for where a user's backtrace ends and hands the rest to get_prev_frame_1. A
// stop decided here is not recorded in the frame, so changing "past-main" or the limit takes
// effect on the next call without a flush.
frame_info *get_prev_frame(frame_info *this_frame)
{
  // Null means "start of the chain", but only a frame already built is returned; it may be null,
  // as this path does not call get_current_frame.
  if (this_frame == nullptr) {
    if (frame_debug)
      fprintf_unfiltered(kiv_stdlog, "{ get_prev_frame (this_frame=<NULL>) -> // %s}\n",
                         "this_frame NULL");
    return cached_current_frame;
  }
  // The level test lets the step from the sentinel to level 0 through, so a program stopped in
  // main still has its innermost frame.
  if (this_frame->level >= 0 && !backtrace_past_main && inside_main_func(this_frame)) {
    if (frame_debug)
      fprintf_unfiltered(kiv_stdlog, "{ get_prev_frame (this_frame=%d) -> // %s}\n",
                         this_frame->level, "inside main func");
    return nullptr;
  }
  if (ends_at_entry(this_frame)) {
    if (frame_debug)
      fprintf_unfiltered(kiv_stdlog, "{ get_prev_frame (this_frame=%d) -> // %s}\n",
                         this_frame->level, "inside entry func");
    return nullptr;
  }
  if (resumes_at_zero(this_frame)) {
    if (frame_debug)
      fprintf_unfiltered(kiv_stdlog, "{ get_prev_frame (this_frame=%d) -> // %s}\n",
                         this_frame->level, "zero PC");
    return nullptr;
  }
  // Passing the limit is an error and not a quiet null, so a command that walks the stack ends
  // with a message instead of seeming to have reached the outermost frame.
  if (this_frame->level >= 0 && static_cast<unsigned int>(this_frame->level) > backtrace_limit) {
    if (frame_debug)
      fprintf_unfiltered(kiv_stdlog, "{ get_prev_frame (this_frame=%d) -> // %s}\n",
                         this_frame->level, "backtrace limit exceeded");
    error("Backtrace limit of %d exceeded", static_cast<int>(backtrace_limit));
  }
  return get_prev_frame_1(this_frame);
}

// Repeats the tests of get_prev_frame, since stops decided there leave no mark in the frame, and
// builds no new frame. FRAME_STOP_NONE therefore also covers a frame whose caller exists or has
// not been looked for yet.
frame_stop_reason get_frame_stop_reason(frame_info *fi)
{
  if (fi == nullptr)
    return FRAME_STOP_NONE;
  if (fi->level >= 0 && !backtrace_past_main && inside_main_func(fi))
    return FRAME_STOP_INSIDE_MAIN;
  if (ends_at_entry(fi))
    return FRAME_STOP_INSIDE_ENTRY;
  if (resumes_at_zero(fi))
    return FRAME_STOP_ZERO_PC;
  // The stored reason means something only after get_prev_frame_1 has looked and found no caller;
  // before that the field is just zeroed memory.
  if (fi->prev_p && fi->prev == nullptr)
    return fi->stop_reason;
  if (fi->level >= 0 && static_cast<unsigned int>(fi->level) > backtrace_limit)
    return FRAME_STOP_LIMIT;
  return FRAME_STOP_NONE;
}

const char *get_frame_stop_message(frame_info *fi)
{
  // Null for stops that carry no text, such as an outermost frame. The string lies in the frame
  // pool and must be copied by a caller that keeps it past a flush.
  return fi != nullptr && fi->prev_p && fi->prev == nullptr ? fi->stop_message : nullptr;
}

const char *frame_stop_reason_string(frame_stop_reason reason)
{
  switch (reason) {
  case FRAME_STOP_NONE: return "no reason";
  case FRAME_STOP_NULL_ID: return "outermost";
  case FRAME_STOP_INSIDE_MAIN: return "inside main func";
  case FRAME_STOP_LIMIT: return "backtrace limit exceeded";
  case FRAME_STOP_INNER_ID: return "previous frame inner to this frame (corrupt stack?)";
  case FRAME_STOP_SAME_ID: return "previous frame identical to this frame (corrupt stack?)";
  case FRAME_STOP_UNWINDER_ERROR: return "the frame's unwinder failed";
  case FRAME_STOP_INSIDE_ENTRY: return "inside entry func";
  case FRAME_STOP_ZERO_PC: return "zero PC";
  }
  return "unknown";
}

frame_info *frame_find_by_id(frame_id id)
{
  if (!frame_id_p(id))
    return nullptr;
  // The walk obeys the user's stop rules, so a frame beyond main is normally not found, and
  // passing the backtrace limit raises an error. Where the stack grows down, a search for 0x1000
  // ends at a frame at 0x1100, because frames further out lie higher still.
  for (frame_info *frame = get_current_frame(); frame != nullptr; frame = get_prev_frame(frame)) {
    frame_id this_id = get_frame_id(frame);
    if (frame_id_eq(id, this_id))
      return frame;
    // Past the frame asked for: it is not on the stack.
    if (frame_id_inner(id, this_id))
      return nullptr;
  }
  return nullptr;
}

void find_frame_sal(frame_info *frame, symtab_and_line *sal)
{
  frame_info *next = get_next_frame(frame);
  // When the inner neighbour was called, this frame's pc is a return address, and the line wanted
  // is that of the call, not of the code after it. For level 0, or a frame interrupted by a
  // signal, the pc is taken as it stands.
  int notcurrent = next != nullptr && get_frame_type(next) == NORMAL_FRAME;
  *sal = find_pc_line(get_frame_pc(frame), notcurrent);
}

/* ---------------------------------------------------------------- */
/* Registers.                                                       */

// What frame_register_unwind answered for one register of a frame's
// caller.  The sentinel frame is not remembered: it answers from the
// register cache, which has its own validity rules.
struct unwound_register {
  // Covers the location fields only; whether the bytes are there too is told by has_value.
  int valid;
  // Set once a request has supplied a buffer. An entry filled by a request for the location alone
  // cannot serve one that wants the bytes.
  int has_value;
  int optimized;
  int lval;
  CORE_ADDR addr;
  int realnum;
  unsigned char value[MAX_REGISTER_SIZE];
};

static unwound_register *unwound_entry(frame_info *frame, int regnum)
{
  // Null tells the caller to go without remembering, not that the register is missing.
  if (frame->level < 0 || regnum < 0)
    return nullptr;
  if (frame->unwound == nullptr) {
    int count = kivarch_num_regs(current_kivarch) + kivarch_num_pseudo_regs(current_kivarch);
    if (count <= 0)
      return nullptr;
    // One zeroed entry per raw and pseudo register, made at the frame's first register request, so
    // frames that are only counted or identified need not pay for it.
    frame->unwound = static_cast<unwound_register *>(
        frame_obstack_zalloc(sizeof(unwound_register) * static_cast<unsigned long>(count)));
    frame->unwound_count = count;
  }
  if (regnum >= frame->unwound_count)
    return nullptr;
  return &frame->unwound[regnum];
}

// The bytes of register REGNUM's value: the caller's buffer holds that
// many, often no more.
static size_t unwound_size(int regnum)
{
  int size = register_size(current_kivarch, regnum);
  // A size outside 1 to MAX_REGISTER_SIZE counts as 0, so a copy cannot run past the value array.
  return size > 0 && size <= MAX_REGISTER_SIZE ? static_cast<size_t>(size) : 0;
}

// Answers for the caller of FRAME, not for FRAME itself: the registers of level 2 are asked for
// with level 1, and those of level 0 with the sentinel. The first answer is remembered in FRAME,
// since an unwinder may have to read target memory for each register.
void frame_register_unwind(frame_info *frame, int regnum, int *optimizedp, int *lvalp,
                           CORE_ADDR *addrp, int *realnump, void *bufferp)
{
  frame_assert(frame != nullptr && optimizedp != nullptr && lvalp != nullptr && addrp != nullptr &&
               realnump != nullptr);
  if (frame_debug) {
    const char *name = kivarch_register_name(current_kivarch, regnum);
    fprintf_unfiltered(kiv_stdlog, "{ frame_register_unwind (frame=%d,regnum=%d(%s),...) ",
                       frame->level, regnum, name != nullptr ? name : "");
  }
  unwound_register *known = unwound_entry(frame, regnum);
  if (known != nullptr && known->valid && (bufferp == nullptr || known->has_value)) {
    *optimizedp = known->optimized;
    *lvalp = known->lval;
    *addrp = known->addr;
    *realnump = known->realnum;
    if (bufferp != nullptr)
      memcpy(bufferp, known->value, unwound_size(regnum));
  } else {
    const frame_unwind *unwind = frame_unwinder(frame);
    // An unwinder knows its frame by the inner neighbour, so it gets next along with this frame's
    // own cache.
    unwind->prev_register(frame->next, &frame->prologue_cache, regnum, optimizedp, lvalp, addrp,
                          realnump, bufferp);
    // Remembered only after the unwinder has returned; an error leaves the entry as it was and the
    // next request asks again.
    if (known != nullptr) {
      known->valid = 1;
      known->optimized = *optimizedp;
      known->lval = *lvalp;
      known->addr = *addrp;
      known->realnum = *realnump;
      if (bufferp != nullptr) {
        known->has_value = 1;
        memcpy(known->value, bufferp, unwound_size(regnum));
      }
    }
  }
  if (frame_debug) {
    fprintf_unfiltered(kiv_stdlog, "->");
    fprintf_unfiltered(kiv_stdlog, " *optimizedp=%d", *optimizedp);
    fprintf_unfiltered(kiv_stdlog, " *lvalp=%d", *lvalp);
    fprintf_unfiltered(kiv_stdlog, " *addrp=0x%s", paddr_nz(*addrp));
    fprintf_unfiltered(kiv_stdlog, " *bufferp=");
    if (bufferp == nullptr)
      fprintf_unfiltered(kiv_stdlog, "<NULL>");
    else {
      const unsigned char *buf = static_cast<const unsigned char *>(bufferp);
      fprintf_unfiltered(kiv_stdlog, "[");
      for (int i = 0; i < register_size(current_kivarch, regnum); i++)
        fprintf_unfiltered(kiv_stdlog, "%02x", buf[i]);
      fprintf_unfiltered(kiv_stdlog, "]");
    }
    fprintf_unfiltered(kiv_stdlog, " }\n");
  }
}

void frame_register(frame_info *frame, int regnum, int *optimizedp, int *lvalp, CORE_ADDR *addrp,
                    int *realnump, void *bufferp)
{
  frame_assert(frame != nullptr && frame->next != nullptr);
  // A frame's own registers are what its inner neighbour unwinds to, hence the step to next.
  frame_register_unwind(frame->next, regnum, optimizedp, lvalp, addrp, realnump, bufferp);
}

void frame_unwind_register(frame_info *frame, int regnum, void *buf)
{
  int optimized, lval, realnum;
  CORE_ADDR addr;
  // The location and the unavailable flag are dropped here. A caller that must know whether the
  // value could be recovered uses frame_register_read.
  frame_register_unwind(frame, regnum, &optimized, &lval, &addr, &realnum, buf);
}

void get_frame_register(frame_info *frame, int regnum, void *buf)
{
  frame_assert(frame != nullptr && frame->next != nullptr);
  frame_unwind_register(frame->next, regnum, buf);
}

LONGEST frame_unwind_register_signed(frame_info *frame, int regnum)
{
  // Large enough for any register; the bytes arrive in the target's order and the extraction turns
  // them into a host integer.
  unsigned char buf[MAX_REGISTER_SIZE];
  frame_unwind_register(frame, regnum, buf);
  return extract_signed_integer(buf, register_size(current_kivarch, regnum));
}

ULONGEST frame_unwind_register_unsigned(frame_info *frame, int regnum)
{
  unsigned char buf[MAX_REGISTER_SIZE];
  frame_unwind_register(frame, regnum, buf);
  return extract_unsigned_integer(buf, register_size(current_kivarch, regnum));
}

LONGEST get_frame_register_signed(frame_info *frame, int regnum)
{
  frame_assert(frame != nullptr && frame->next != nullptr);
  return frame_unwind_register_signed(frame->next, regnum);
}

ULONGEST get_frame_register_unsigned(frame_info *frame, int regnum)
{
  frame_assert(frame != nullptr && frame->next != nullptr);
  return frame_unwind_register_unsigned(frame->next, regnum);
}

void frame_unwind_unsigned_register(frame_info *frame, int regnum, ULONGEST *val)
{
  *val = frame_unwind_register_unsigned(frame, regnum);
}

int frame_register_read(frame_info *frame, int regnum, void *buf)
{
  int optimized, lval, realnum;
  CORE_ADDR addr;
  // The buffer may be written even when the result is 0, so a caller must test the result before
  // using the bytes.
  frame_register(frame, regnum, &optimized, &lval, &addr, &realnum, buf);
  // A raw register whose cached state is negative counts as unavailable even if the unwinder
  // reported a value. Pseudo registers have no such state and are judged by the unwinder's answer
  // alone.
  if (current_regcache != nullptr && regnum < current_regcache->descr->nr_raw_registers &&
      register_cached(regnum) < 0)
    return 0;
  return !optimized;
}

void put_frame_register(frame_info *frame, int regnum, const void *buf)
{
  int optimized, lval, realnum;
  CORE_ADDR addr;
  // A null buffer asks for the location alone, which is all a write needs.
  frame_register(frame, regnum, &optimized, &lval, &addr, &realnum, nullptr);
  if (optimized)
    error("Attempt to assign to a value that was optimized out.");
  switch (lval) {
  case 1: // memory
    // The inner function saved this register on the stack, so the frame's value lives there.
    // Writing the live register instead would change the inner function's value and be undone when
    // it restores the saved one.
    write_memory(addr, static_cast<const unsigned char *>(buf),
                 register_size(current_kivarch, regnum));
    break;
  case 2: // a register
    // The number written is the one that holds the value, which need not be REGNUM: call-frame
    // information can say that a caller's register was saved in another register.
    regcache_cooked_write(current_regcache, realnum, buf);
    break;
  // A value that was computed and is stored nowhere, such as an SP derived from the CFA, has no
  // place to write to.
  default: error("Attempt to assign to an unmodifiable value.");
  }
}

// Raw, pseudo and user registers ($pc, $sp, $fp) alike.
int frame_map_name_to_regnum(frame_info *, const char *name, int len)
{
  return user_reg_map_name_to_regnum(current_kivarch, name, len);
}

const char *frame_map_regnum_to_name(frame_info *, int regnum)
{
  return user_reg_map_regnum_to_name(current_kivarch, regnum);
}

/* ---------------------------------------------------------------- */
/* Memory.                                                          */

void get_frame_memory(frame_info *, CORE_ADDR addr, void *buf, int len)
{
  read_memory(addr, static_cast<unsigned char *>(buf), len);
}

LONGEST get_frame_memory_signed(frame_info *, CORE_ADDR memaddr, int len)
{
  return read_memory_integer(memaddr, len);
}

ULONGEST get_frame_memory_unsigned(frame_info *, CORE_ADDR memaddr, int len)
{
  return read_memory_unsigned_integer(memaddr, len);
}

// The program's own bytes: a stop at a breakpoint is looked at while the
// breakpoints are still planted, and an unwinder that recognises code (a
// signal trampoline) must not see their instructions in it.
int safe_frame_unwind_memory(frame_info *, CORE_ADDR addr, void *buf, int len)
{
  // The memory call answers 0 on success; this turns it into non-zero for success.
  return deprecated_read_memory_nobpt(addr, static_cast<unsigned char *>(buf), len) == 0;
}

/* ---------------------------------------------------------------- */
/* The current and selected frames.                                 */

void *frame_obstack_zalloc(unsigned long size)
{
  // A flush leaves no pool behind, so the first allocation after it makes one.
  if (frame_pool == nullptr) {
    frame_pool = objalloc_create();
    if (frame_pool == nullptr)
      internal_error("frame", __LINE__, "out of memory");
  }
  // At least one byte is asked for, so a request of size 0 still yields a usable pointer.
  void *p = objalloc_alloc(frame_pool, size > 0 ? size : 1);
  if (p == nullptr)
    internal_error("frame", __LINE__, "out of memory");
  memset(p, 0, size);
  return p;
}

// Returns the innermost frame, building the sentinel and level 0 when nothing is cached. It never
// returns null: a target without registers, stack or memory raises an error.
frame_info *get_current_frame(void)
{
  // Frames dropped while the innermost one is built take the sentinel
  // with them: the frames are built again from what the target has then.
  for (int tries = 0; tries < 2; tries++) {
    if (!target_has_registers())
      error("No registers.");
    if (!target_has_stack())
      error("No stack.");
    if (!target_has_memory())
      error("No memory.");
    if (cached_current_frame != nullptr)
      return cached_current_frame;
    // Unwinding to level 0 may read from the target, and that can flush the frames; the number is
    // compared afterwards to find out.
    unsigned long generation = frame_generation;
    frame_info *sentinel = create_sentinel_frame(current_regcache);
    frame_info *current = nullptr;
    // A failure to unwind to the innermost frame leaves the sentinel as a
    // degenerate current frame instead of reaching the caller.  A lost
    // connection is not such a failure: the program went away with its
    // frames, and the loss ends the command.
    bool unwound = catch_error_quietly_unless_lost([&] { current = get_prev_frame(sentinel); });
    // If the number changed, both pointers refer to freed memory and must not be stored, so the
    // loop starts over with a new sentinel.
    if (frame_generation == generation) {
      cached_current_frame = unwound && current != nullptr ? current : sentinel;
      return cached_current_frame;
    }
  }
  error("No stack.");
}

frame_info *get_selected_frame(void)
{
  // Selection is lazy: a flush clears it, and the innermost frame becomes the selected one when
  // somebody first asks.
  if (deprecated_selected_frame == nullptr)
    select_frame(get_current_frame());
  // Selecting reads the frame's pc; a target lost on the way (a remote
  // connection that closed) drops every frame, the new one with them.
  if (deprecated_selected_frame == nullptr)
    error("No frame selected.");
  return deprecated_selected_frame;
}

frame_info *deprecated_safe_get_selected_frame(void)
{
  // Gives null where get_selected_frame would raise an error for a missing target. Errors met
  // while the frame is being selected still reach the caller.
  if (!target_has_registers() || !target_has_stack() || !target_has_memory())
    return nullptr;
  return get_selected_frame();
}

void select_frame(frame_info *fi)
{
  // Stored before the hook runs, so a hook that asks for the selected frame sees the new one. For
  // null the hook gets level -1.
  deprecated_selected_frame = fi;
  if (deprecated_selected_frame_level_changed_hook != nullptr)
    deprecated_selected_frame_level_changed_hook(frame_relative_level(fi));
  if (fi == nullptr)
    return;
  // Follow the frame's source language when the language is automatic.
  // A frame whose pc cannot be read keeps the current language: selecting
  // it must still work.
  symtab *s = nullptr;
  // Uses the address in the block, so a caller whose last instruction is a call is matched to its
  // own source file and not to the next function's.
  catch_error_quietly_unless_lost([&] { s = find_pc_symtab(get_frame_address_in_block(fi)); });
  if (s != nullptr && s->language != language_unknown &&
      s->language != current_language->language && language_mode == language_mode_auto)
    set_language(s->language);
}

frame_info *create_new_frame(CORE_ADDR addr, CORE_ADDR pc)
{
  if (frame_debug)
    fprintf_unfiltered(kiv_stdlog, "{ create_new_frame (addr=0x%s, pc=0x%s) ", paddr_nz(addr),
                       paddr_nz(pc));
  frame_info *fi = static_cast<frame_info *>(frame_obstack_zalloc(sizeof(frame_info)));
  // A private sentinel is needed because the pc is written into it; writing to the one behind the
  // real chain would change the pc of level 0.
  fi->next = create_sentinel_frame(current_regcache);
  // The resume address is kept in the inner neighbour; set it before the
  // sniffers look at the frame.
  fi->next->pc = pc;
  fi->next->pc_p = 1;
  fi->unwind = frame_unwind_find_by_frame(fi->next, &fi->prologue_cache);
  // The id's stack address is ADDR but no part of it is valid: the frame
  // has no caller and equals no other frame.
  fi->id_p = 1;
  fi->id = null_frame_id;
  // Kept for get_frame_base, which reads the address without asking whether the id is valid.
  fi->id.stack_addr = addr;
  // A stand-alone frame has nothing to unwind to.
  fi->prev_p = 1;
  fi->stop_reason = FRAME_STOP_NULL_ID;
  if (frame_debug) {
    fprintf_unfiltered(kiv_stdlog, "-> ");
    fprint_frame(kiv_stdlog, fi);
    fprintf_unfiltered(kiv_stdlog, " }\n");
  }
  return fi;
}

unsigned long frame_cache_generation(void)
{
  return frame_generation;
}

void flush_cached_frames(void)
{
  // From here on each frame pointer obtained earlier is dangling, and code that saved the old
  // number can detect it.
  frame_generation++;
  if (frame_pool != nullptr) {
    objalloc_free(frame_pool);
    frame_pool = nullptr;
  }
  cached_current_frame = nullptr;
  // Goes through select_frame so that the level hook hears of the change too; it touches no frame,
  // since null returns before the language lookup.
  select_frame(nullptr);
  // Front ends driving the annotated output drop their frame displays.
  if (annotation_level > 1) {
    target_terminal_ours();
    printf_unfiltered("\n\032\032frames-invalid\n");
  }
  if (frame_debug)
    fprintf_unfiltered(kiv_stdlog, "{ flush_cached_frames () }\n");
}

// Unlike a plain flush, this selects the innermost frame again where there is one. An earlier
// selection of an outer frame is lost unless the caller saves its id first, as
// hook_registers_written does.
void reinit_frame_cache(void)
{
  flush_cached_frames();
  // Without registers, stack or memory there is no frame to select.
  if (ptid_get_pid(inferior_ptid) != 0 && target_has_registers() && target_has_stack() &&
      target_has_memory())
    select_frame(get_current_frame());
}

regcache *frame_save_as_regcache(frame_info *this_frame)
{
  regcache *regs = regcache_xmalloc(current_kivarch);
  // Frees the copy if reading some register raises an error. Discarding the cleanup at the end
  // passes ownership to the caller, who must free the result.
  cleanup *c = make_cleanup_regcache_xfree(regs);
  regcache_save(
      regs,
      [](void *src, int regnum, void *buf) {
        // The result is ignored and the register is reported as present, so one that cannot be
        // recovered is saved with the bytes the read left in the buffer.
        frame_register_read(static_cast<frame_info *>(src), regnum, buf);
        return 1;
      },
      this_frame);
  discard_cleanups(c);
  return regs;
}

void frame_pop(frame_info *this_frame)
{
  // The user's stop rules do not apply, so main can be popped although backtraces end there.
  frame_info *prev = get_prev_frame_1(this_frame);
  if (prev == nullptr)
    error("The outermost frame cannot be popped.");
  // The caller's registers are all computed before any is written. They derive from the live ones,
  // so restoring SP first, for instance, could spoil the unwinding of registers not yet read.
  regcache *scratch = frame_save_as_regcache(prev);
  cleanup *c = make_cleanup_regcache_xfree(scratch);
  regcache_cpy(current_regcache, scratch);
  do_cleanups(c);
  // The chain was unwound from the registers just replaced, THIS_FRAME included, so the caller
  // must not use its frame pointer again.
  flush_cached_frames();
}

void deprecated_update_frame_pc_hack(frame_info *frame, CORE_ADDR pc)
{
  if (frame_debug)
    fprintf_unfiltered(kiv_stdlog, "{ deprecated_update_frame_pc_hack (frame=%d,pc=0x%s) }\n",
                       frame->level, paddr_nz(pc));
  // The pc is kept in the inner neighbour. Only the cached value changes; the target's registers
  // and the stack keep the old one.
  if (frame->next != nullptr) {
    frame->next->pc = pc;
    frame->next->pc_p = 1;
  }
}

void deprecated_update_frame_base_hack(frame_info *frame, CORE_ADDR base)
{
  if (frame_debug)
    fprintf_unfiltered(kiv_stdlog, "{ deprecated_update_frame_base_hack (frame=%d,base=0x%s) }\n",
                       frame->level, paddr_nz(base));
  // Only the cached id changes. The id should have been computed before, because get_frame_id
  // overwrites it while id_p is clear.
  frame->id.stack_addr = base;
}

/* ---------------------------------------------------------------- */

void _initialize_frame(void)
{
  frame_pool = objalloc_create();
  observer_attach_target_changed(frame_observer_target_changed);

  add_prefix_cmd("backtrace", class_maintenance, set_backtrace_cmd,
                 "Set backtrace specific variables.\n"
                 "Configure backtrace variables such as the backtrace limit",
                 &set_backtrace_cmdlist, "set backtrace ", 0, &setlist);
  add_prefix_cmd("backtrace", class_maintenance, show_backtrace_cmd,
                 "Show backtrace specific variables\n"
                 "Show backtrace variables such as the backtrace limit",
                 &show_backtrace_cmdlist, "show backtrace ", 0, &showlist);
  add_setshow_boolean_cmd(
      "past-main", class_obscure, &backtrace_past_main,
      "Set whether backtraces should continue past \"main\".",
      "Show whether backtraces should continue past \"main\".",
      "Normally the caller of \"main\" is not of interest, so KIV will terminate\n"
      "the backtrace at \"main\".  Set this variable if you need to see the rest\n"
      "of the stack trace.",
      "Whether backtraces should continue past \"main\" is %s.", nullptr, nullptr,
      &set_backtrace_cmdlist, &show_backtrace_cmdlist);
  // The new value is stored before set_backtrace_limit runs, which lets that function replace a 0
  // with the "no limit" value.
  add_setshow_uinteger_cmd("limit", class_obscure, &backtrace_limit,
                           "Set an upper bound on the number of backtrace levels.",
                           "Show the upper bound on the number of backtrace levels.",
                           "No more than the specified number of frames can be displayed or "
                           "examined.\nZero is unlimited.",
                           "An upper bound on the number of backtrace levels is %s.",
                           set_backtrace_limit, nullptr, &set_backtrace_cmdlist,
                           &show_backtrace_cmdlist);
  deprecated_add_show_from_set(add_set_cmd("frame", class_maintenance, var_zinteger, &frame_debug,
                                           "Set frame debugging.\n"
                                           "When non-zero, frame specific internal debugging is "
                                           "enabled.",
                                           &setdebuglist),
                               &showdebuglist);

  // The value, location and macro code below reach frames through these.
  value_frames.safe_selected_frame = deprecated_safe_get_selected_frame;
  value_frames.current_frame = hook_current_frame;
  value_frames.get_frame_id = get_frame_id;
  value_frames.find_by_id = hook_find_by_id;
  value_frames.select_frame = select_frame;
  value_frames.reinit_frame_cache = reinit_frame_cache;
  value_frames.frame_register = frame_register;
  value_frames.register_cached = hook_register_cached;
  value_frames.frame_register_read = frame_register_read;
  value_frames.put_frame_register = put_frame_register;
  value_frames.frame_args_address = get_frame_args_address;
  value_frames.frame_locals_address = get_frame_locals_address;
  value_frames.frame_block = hook_frame_block;
  value_frames.block_innermost_frame = hook_block_innermost_frame;
  value_frames.registers_written = hook_registers_written;
  // Location lists are looked up at an address inside the frame's code: a
  // caller's pc is its return address, which lies past the function when
  // the call was its last instruction (a call that does not return).
  dwarf2_loc_target.get_frame_pc = get_frame_address_in_block;
  dwarf2_loc_target.get_frame_function = get_frame_function;
  macro_scope_pc_hook = hook_macro_scope_pc;
  frame_id_eq_trace_hook = trace_frame_id_eq;
  objfile_clear_pc_function_cache_hook = clear_pc_function_cache;
}
