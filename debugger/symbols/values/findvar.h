// Variables and registers as values: target-order bytes to host integers
// and addresses and back, and the values of symbols and registers.
#ifndef DEBUGGER_FINDVAR_H
#define DEBUGGER_FINDVAR_H

#include "debugger/base/utils.h"
#include "debugger/symbols/values/values.h"

struct type;
struct symbol;
struct block;
struct frame_info;

// Target-order integers.  The byte order is the current architecture's.
// Lengths above 8 are the error "That operation is not available on
// integers of more than 8 bytes.".
LONGEST extract_signed_integer(const void *addr, int len);
ULONGEST extract_unsigned_integer(const void *addr, int len);
// 1 with *PVAL when the LEN-byte number fits in 8 bytes, else 0.
int extract_long_unsigned_integer(const void *addr, int orig_len, LONGEST *pval);
// Bytes beyond the eighth are filled with the sign (signed) or zero.
void store_signed_integer(void *addr, int len, LONGEST val);
void store_unsigned_integer(void *addr, int len, ULONGEST val);
// Pointer and reference types only (an internal error otherwise).
CORE_ADDR extract_typed_address(const void *buf, type *t);
void store_typed_address(void *buf, type *t, CORE_ADDR addr);

// The generic pointer conversions the architectures use by default.
CORE_ADDR unsigned_pointer_to_address(type *t, const void *buf);
CORE_ADDR signed_pointer_to_address(type *t, const void *buf);
void unsigned_address_to_pointer(type *t, void *buf, CORE_ADDR addr);
void address_to_signed_pointer(type *t, void *buf, CORE_ADDR addr);

// Frames and registers as the value code reaches them.  The frame code
// lives in a higher layer and installs these slots from its initialiser;
// until then (and in programs that link only the lower layers) there is no
// frame: the selected frame is null, and every slot that needs a frame is
// never reached.  No slot is ever null.
struct value_frame_hooks {
  // The selected frame when the target has registers, stack and memory.
  frame_info *(*safe_selected_frame)(void);
  frame_info *(*current_frame)(void);
  frame_id (*get_frame_id)(frame_info *frame);
  frame_info *(*find_by_id)(frame_id id);
  void (*select_frame)(frame_info *frame);
  void (*reinit_frame_cache)(void);
  // The register REGNUM as FRAME sees it.
  void (*frame_register)(frame_info *frame, int regnum, int *optimizedp, int *lvalp,
                         CORE_ADDR *addrp, int *realnump, void *bufferp);
  // -1 when the register is unavailable.
  int (*register_cached)(int regnum);
  int (*frame_register_read)(frame_info *frame, int regnum, void *buf);
  void (*put_frame_register)(frame_info *frame, int regnum, const void *buf);
  CORE_ADDR (*frame_args_address)(frame_info *frame);
  CORE_ADDR (*frame_locals_address)(frame_info *frame);
  const block *(*frame_block)(frame_info *frame);
  frame_info *(*block_innermost_frame)(const block *b);
  // A user register (numbers at and above the raw and pseudo ones).
  value *(*value_of_user_reg)(int regnum, frame_info *frame);
  // Told after a register was written by assignment.
  void (*registers_written)(void);
};
extern value_frame_hooks value_frames;

// Values of symbols and registers; null when there is none in this
// context.
value *value_of_register(int regnum, frame_info *frame);
value *value_from_register(type *t, int regnum, frame_info *frame);
value *read_var_value(symbol *var, frame_info *frame);
int symbol_read_needs_frame(symbol *sym);
// A pointer value holding the variable's address.
value *locate_var_value(symbol *var, frame_info *frame);

#endif
