// Agent expressions: the bytecode of the small stack machine a remote
// agent runs at a tracepoint to compute values and record the memory they
// read.  This module holds the growable buffer of one expression, the
// opcode table the agent decodes, the emitters, a listing for the
// maintenance command, and a static check of stack depth, memory access
// width and registers read.  The debugger never runs bytecode itself.
#ifndef DEBUGGER_AX_H
#define DEBUGGER_AX_H

#include <cstdint>

#include "debugger/base/utils.h" // CORE_ADDR, LONGEST

struct ui_file;
struct cleanup;

// One expression being built.  Operands are big-endian whatever the
// target's byte order.
struct agent_expr {
  unsigned char *buf; // the bytecode
  int len;            // bytes used
  int size;           // bytes allocated (at least 1)
  CORE_ADDR scope;    // the pc the expression is compiled for; 0 none
};

enum agent_op {
  aop_float = 0x01,
  aop_add = 0x02,
  aop_sub = 0x03,
  aop_mul = 0x04,
  aop_div_signed = 0x05,
  aop_div_unsigned = 0x06,
  aop_rem_signed = 0x07,
  aop_rem_unsigned = 0x08,
  aop_lsh = 0x09,
  aop_rsh_signed = 0x0a,
  aop_rsh_unsigned = 0x0b,
  aop_trace = 0x0c,
  aop_trace_quick = 0x0d,
  aop_log_not = 0x0e,
  aop_bit_and = 0x0f,
  aop_bit_or = 0x10,
  aop_bit_xor = 0x11,
  aop_bit_not = 0x12,
  aop_equal = 0x13,
  aop_less_signed = 0x14,
  aop_less_unsigned = 0x15,
  aop_ext = 0x16,
  aop_ref8 = 0x17,
  aop_ref16 = 0x18,
  aop_ref32 = 0x19,
  aop_ref64 = 0x1a,
  aop_ref_float = 0x1b,
  aop_ref_double = 0x1c,
  aop_ref_long_double = 0x1d,
  aop_l_to_d = 0x1e,
  aop_d_to_l = 0x1f,
  aop_if_goto = 0x20,
  aop_goto = 0x21,
  aop_const8 = 0x22,
  aop_const16 = 0x23,
  aop_const32 = 0x24,
  aop_const64 = 0x25,
  aop_reg = 0x26,
  aop_end = 0x27,
  aop_dup = 0x28,
  aop_pop = 0x29,
  aop_zero_ext = 0x2a,
  aop_swap = 0x2b,
  aop_trace16 = 0x30,
  aop_last
};

// One row of the opcode table.
struct aop_map_entry {
  int op;
  char name[16]; // empty: no such opcode (inline: the table holds no pointers)
  int op_size;   // operand bytes
  int data_size; // bits of memory access or constant implied
  int consumed;  // stack entries popped
  int produced;  // stack entries pushed
};

// Indexed by opcode, 0..0x30.
extern const aop_map_entry aop_map[];

// What the static analysis found.
enum agent_flaws {
  agent_flaw_none = 0,
  agent_flaw_bad_instruction = 1,
  agent_flaw_incomplete_instruction = 2,
  agent_flaw_bad_jump = 3,
  agent_flaw_height_mismatch = 4,
  agent_flaw_hole = 5
};

struct ax_requirements {
  int flaw;
  int final_height;
  int max_height;
  int min_height;
  int max_data_size;
  int reg_mask_len;        // bytes of reg_mask (0 when a flaw ended it)
  unsigned char *reg_mask; // register R is bit R%8 of byte R/8; caller frees
};

agent_expr *new_agent_expr(CORE_ADDR scope);
void free_agent_expr(agent_expr *x);
cleanup *make_cleanup_free_agent_expr(agent_expr *x);

void ax_simple(agent_expr *x, int op);
void ax_ext(agent_expr *x, int n);
void ax_zero_ext(agent_expr *x, int n);
void generic_ext(agent_expr *x, int op, int n);
void ax_trace_quick(agent_expr *x, int n);
// Appends a jump with a placeholder target; returns the placeholder's
// offset for ax_label.
int ax_goto(agent_expr *x, int op);
void ax_label(agent_expr *x, int patch, int target);
void ax_const_l(agent_expr *x, LONGEST l);
void ax_const_d(agent_expr *x, double d);
void ax_reg(agent_expr *x, int reg);
// The big-endian unsigned value of N bytes at offset O.
LONGEST read_const(const agent_expr *x, int o, int n);
void ax_print(ui_file *f, const agent_expr *x);
void ax_reqs(const agent_expr *x, ax_requirements *reqs);
void ax_reserve(agent_expr *x, int n);
void ax_put_big_endian(agent_expr *x, LONGEST val, int n);

#endif
