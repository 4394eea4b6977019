// The frame chain: the call stack of the stopped thread, built lazily from
// the innermost frame outward.  The innermost frame (level 0) sits on a
// sentinel frame (level -1) that reads the register cache; every outer
// frame is made only when someone asks for the caller of a frame.  Each
// frame's questions (identity, kind, resume address, function, registers,
// base addresses) are answered by its unwinder and cached in the frame.
// All frames live in one pool that every flush releases; code that must
// recognise a frame across a flush keeps its frame_id.
#ifndef DEBUGGER_FRAME_H
#define DEBUGGER_FRAME_H

#include "debugger/base/utils.h"
#include "debugger/symbols/values/values.h" // frame_id, null_frame_id, frame_id_eq

struct frame_info;
struct frame_unwind;
struct frame_base;
struct kivarch;
struct regcache;
struct symtab_and_line;
struct ui_file;

// The kinds of frame.
enum frame_type { NORMAL_FRAME = 0, DUMMY_FRAME = 1, SIGTRAMP_FRAME = 2, SENTINEL_FRAME = 3 };

// Why the chain ends above a frame (what the last get_prev_frame saw).
enum frame_stop_reason {
  FRAME_STOP_NONE = 0,       // the caller exists or was not asked for yet
  FRAME_STOP_NULL_ID,        // the frame's id is invalid: the outermost frame
  FRAME_STOP_INSIDE_MAIN,    // past-main is off and the frame is main's
  FRAME_STOP_LIMIT,          // the backtrace limit was reached
  FRAME_STOP_INNER_ID,       // the caller would be inner to the frame (corrupt stack)
  FRAME_STOP_SAME_ID,        // the caller would have the frame's own id (corrupt stack)
  FRAME_STOP_UNWINDER_ERROR, // the unwinder raised an error for this frame
  FRAME_STOP_INSIDE_ENTRY,   // the frame is the entry point's: nothing called it
  FRAME_STOP_ZERO_PC         // an outer frame resuming at address 0: the stack's end
};

// One frame; zero-filled on the frame pool, never freed one by one.
struct frame_info {
  int level; // -1 sentinel, 0 innermost, +1 per caller
  void *prologue_cache;
  const frame_unwind *unwind;
  // The caller's resume address and function start, as unwound from this
  // frame (a frame's own pc is kept in its inner neighbour).
  int pc_p;
  CORE_ADDR pc;
  CORE_ADDR func;
  int func_p;
  int id_p;
  frame_id id;
  const frame_base *base;
  void *base_cache;
  frame_info *next; // inner neighbour (the sentinel's is itself)
  int prev_p;       // unwinding to the caller was attempted
  frame_info *prev; // the caller, or null
  // Why prev is null once prev_p is set, and the message of the error
  // that stopped it (on the frame pool), or null.
  frame_stop_reason stop_reason;
  const char *stop_message;
  // The caller's registers as this frame's unwinder gave them, so that a
  // backtrace that asks for one several times (the caller's frame id, its
  // frame base, its own unwinding) reads the stack once.  One entry per
  // register, made on first use; gone with the frame.
  struct unwound_register *unwound;
  int unwound_count;
};

// Settings: "set backtrace past-main", "set backtrace limit" (0xffffffff
// is unlimited) and "set debug frame".
extern int backtrace_past_main;
extern unsigned int backtrace_limit;
extern int frame_debug;

// The selected frame (null when none) and the front ends' hook told the
// new selected level.
extern frame_info *deprecated_selected_frame;
extern void (*deprecated_selected_frame_level_changed_hook)(int level);

void _initialize_frame(void);

// Identities.
frame_id frame_id_build(CORE_ADDR stack_addr, CORE_ADDR code_addr);
frame_id frame_id_build_special(CORE_ADDR stack_addr, CORE_ADDR code_addr, CORE_ADDR special_addr);
frame_id frame_id_build_wild(CORE_ADDR stack_addr);
int frame_id_p(frame_id l);
// (frame_id_eq is declared with frame_id in values.h.)
int frame_id_inner(frame_id l, frame_id r);
void fprint_frame_id(ui_file *file, frame_id id);

// Frame properties, each computed once and cached.
frame_id get_frame_id(frame_info *fi);
frame_id frame_unwind_id(frame_info *next_frame);
frame_type get_frame_type(frame_info *fi);
CORE_ADDR frame_pc_unwind(frame_info *frame);
CORE_ADDR get_frame_pc(frame_info *frame);
CORE_ADDR frame_unwind_address_in_block(frame_info *next_frame);
CORE_ADDR get_frame_address_in_block(frame_info *this_frame);
CORE_ADDR frame_func_unwind(frame_info *fi);
CORE_ADDR get_frame_func(frame_info *fi);
CORE_ADDR get_frame_base(frame_info *fi);
CORE_ADDR get_frame_base_address(frame_info *fi);
CORE_ADDR get_frame_locals_address(frame_info *fi);
CORE_ADDR get_frame_args_address(frame_info *fi);
int frame_relative_level(frame_info *fi);
kivarch *get_frame_arch(frame_info *fi);
CORE_ADDR frame_sp_unwind(frame_info *next_frame);
CORE_ADDR get_frame_sp(frame_info *frame);
frame_info *get_next_frame(frame_info *this_frame);
frame_info *get_prev_frame(frame_info *this_frame);
// The raw step: no past-main or limit test.
frame_info *get_prev_frame_1(frame_info *this_frame);
frame_info *frame_find_by_id(frame_id id);
void find_frame_sal(frame_info *frame, symtab_and_line *sal);
// Why get_prev_frame of FI gave (or would give) no caller, and the text of
// the error that stopped it (null when none).
frame_stop_reason get_frame_stop_reason(frame_info *fi);
const char *frame_stop_reason_string(frame_stop_reason reason);
const char *get_frame_stop_message(frame_info *fi);

// Registers of a frame.  frame_register_unwind gives register REGNUM of
// FRAME's caller; frame_register that of FRAME itself.
void frame_register_unwind(frame_info *frame, int regnum, int *optimizedp, int *lvalp,
                           CORE_ADDR *addrp, int *realnump, void *bufferp);
void frame_register(frame_info *frame, int regnum, int *optimizedp, int *lvalp, CORE_ADDR *addrp,
                    int *realnump, void *bufferp);
void frame_unwind_register(frame_info *frame, int regnum, void *buf);
void get_frame_register(frame_info *frame, int regnum, void *buf);
LONGEST frame_unwind_register_signed(frame_info *frame, int regnum);
ULONGEST frame_unwind_register_unsigned(frame_info *frame, int regnum);
LONGEST get_frame_register_signed(frame_info *frame, int regnum);
ULONGEST get_frame_register_unsigned(frame_info *frame, int regnum);
void frame_unwind_unsigned_register(frame_info *frame, int regnum, ULONGEST *val);
int frame_register_read(frame_info *frame, int regnum, void *buf);
void put_frame_register(frame_info *frame, int regnum, const void *buf);
int frame_map_name_to_regnum(frame_info *frame, const char *name, int len);
const char *frame_map_regnum_to_name(frame_info *frame, int regnum);

// Memory seen from a frame.
void get_frame_memory(frame_info *this_frame, CORE_ADDR addr, void *buf, int len);
LONGEST get_frame_memory_signed(frame_info *this_frame, CORE_ADDR memaddr, int len);
ULONGEST get_frame_memory_unsigned(frame_info *this_frame, CORE_ADDR memaddr, int len);
int safe_frame_unwind_memory(frame_info *this_frame, CORE_ADDR addr, void *buf, int len);

// The current and selected frames.
frame_info *get_current_frame(void);
frame_info *get_selected_frame(void);
frame_info *deprecated_safe_get_selected_frame(void);
void select_frame(frame_info *fi);
frame_info *create_new_frame(CORE_ADDR addr, CORE_ADDR pc);
// Drops every cached frame and the selection.
void flush_cached_frames(void);
// A number that changes at every flush: a frame_info pointer taken under
// one number is valid only while the number stays the same.
unsigned long frame_cache_generation(void);
// Drops every cached frame; with a program, the innermost frame is then
// selected again.
void reinit_frame_cache(void);
void frame_pop(frame_info *this_frame);
regcache *frame_save_as_regcache(frame_info *this_frame);
// Zero-filled storage that lives until the next flush.
void *frame_obstack_zalloc(unsigned long size);
void deprecated_update_frame_pc_hack(frame_info *frame, CORE_ADDR pc);
void deprecated_update_frame_base_hack(frame_info *frame, CORE_ADDR base);

// Prints FI as the frame traces do.
void fprint_frame(ui_file *file, frame_info *fi);

#endif
