// The DWARF expression machine: a stack machine that evaluates DWARF 2
// location and value expressions at run time.  A caller makes a context,
// fills in its caller data (the baton) and the callbacks that read
// registers, memory, the frame base and thread-local addresses, runs one
// expression with dwarf_expr_eval and reads the result from the top of the
// stack, the in_reg flag and the pieces.
//
// Every operand is read against the end of the expression and every jump
// must land inside it: damaged expressions are errors, never reads past
// their bytes.
#ifndef DEBUGGER_DWARF2EXPR_H
#define DEBUGGER_DWARF2EXPR_H

#include "debugger/base/utils.h"

struct type;

// One piece of a value described by DW_OP_piece: an address, or a DWARF
// register number when in_reg is set, and its size in bytes.
struct dwarf_expr_piece {
  int in_reg;
  CORE_ADDR value;
  ULONGEST size;
};

struct dwarf_expr_context {
  // The value stack (target addresses), its length and its capacity.
  CORE_ADDR *stack;
  int stack_len;
  int stack_allocated;

  // Caller data, passed first to every callback.
  void *baton;
  // The value of DWARF register REGNUM.
  CORE_ADDR (*read_reg)(void *baton, int regnum);
  // Reads LEN bytes of target memory at ADDR into BUF.
  void (*read_mem)(void *baton, unsigned char *buf, CORE_ADDR addr, size_t len);
  // The bytes of the expression that computes the frame base; they stay
  // valid until the evaluation ends.
  void (*get_frame_base)(void *baton, const unsigned char **start, size_t *length);
  // The address of OFFSET in the current thread's thread-local block.
  CORE_ADDR (*get_tls_address)(void *baton, CORE_ADDR offset);

  // Non-zero when the top of the stack is a register number, not an
  // address.
  int in_reg;

  // The pieces recorded by DW_OP_piece (null while there is none).
  int num_pieces;
  dwarf_expr_piece *pieces;

  // How deeply DW_OP_fbreg evaluations are nested right now, and how many
  // operations this evaluation has run, nested ones included.
  int fbreg_depth;
  long steps;
};

dwarf_expr_context *new_dwarf_expr_context(void);
void free_dwarf_expr_context(dwarf_expr_context *ctx);
// free_dwarf_expr_context as a cleanup.
struct cleanup *make_cleanup_free_dwarf_expr_context(dwarf_expr_context *ctx);

void dwarf_expr_push(dwarf_expr_context *ctx, CORE_ADDR value);
void dwarf_expr_pop(dwarf_expr_context *ctx);
// The value N entries below the top (0 is the top).
CORE_ADDR dwarf_expr_fetch(dwarf_expr_context *ctx, int n);
// Evaluates the LEN bytes at ADDR.
void dwarf_expr_eval(dwarf_expr_context *ctx, const unsigned char *addr, size_t len);

// LEB128 decoders bounded by END; each returns the position after the
// number and raises an error when the number runs into END.
const unsigned char *read_uleb128(const unsigned char *buf, const unsigned char *end, ULONGEST *r);
const unsigned char *read_sleb128(const unsigned char *buf, const unsigned char *end, LONGEST *r);
// A target address (the architecture's address size, in its byte order) at
// BUF; *BYTES_READ gets its size.
CORE_ADDR dwarf2_read_address(const unsigned char *buf, const unsigned char *end, int *bytes_read);

// The built-in unsigned / signed integer type as wide as a target address.
type *dwarf_expr_unsigned_address_type(void);
type *dwarf_expr_signed_address_type(void);

// The most operations one evaluation runs, frame-base evaluations included
// (a backward DW_OP_skip or DW_OP_bra can loop for ever), and the deepest
// nesting of DW_OP_fbreg.
enum { DWARF_EXPR_MAX_STEPS = 100000, DWARF_EXPR_MAX_FBREG_DEPTH = 8 };

#endif
