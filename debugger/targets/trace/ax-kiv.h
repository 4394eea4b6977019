// Translation of parsed C expressions into agent bytecode.  In trace mode
// every memory fetch is preceded by a record of the bytes it reads, so
// that the value can be computed again later from the trace buffer alone.
#ifndef DEBUGGER_AX_KIV_H
#define DEBUGGER_AX_KIV_H

#include "debugger/base/utils.h" // CORE_ADDR

struct agent_expr;
struct expression;
struct symbol;
struct type;
union exp_element;

enum axs_lvalue_kind {
  axs_rvalue = 0,          // the value itself is on top of the agent's stack
  axs_lvalue_memory = 1,   // the object's address is on top of the stack
  axs_lvalue_register = 2, // nothing on the stack; the object is a register
};

// The translator's description of a subexpression's value.
struct axs_value {
  axs_lvalue_kind kind;
  struct type *type;
  int reg; // for axs_lvalue_register
};
typedef axs_value ax_value;

// 1 while translating for a tracepoint.
extern int ax_trace_mode;

// Bytecode that computes EXPR at SCOPE, records every byte it reads, and
// records or discards its value; ends with "end".  The caller owns it.
agent_expr *gen_trace_for_expr(CORE_ADDR scope, expression *expr);
// Bytecode that records the variable VAR at SCOPE, as tracing the
// expression of its name does.
agent_expr *gen_trace_for_var(CORE_ADDR scope, symbol *var);
// Bytecode that computes EXPR (not traced, no "end"), and its value in
// *VALUE.
agent_expr *expr_to_agent(expression *expr, axs_value *value);

void gen_expr(union exp_element **pc, agent_expr *ax, axs_value *value);
void gen_fetch(agent_expr *ax, type *type);
void gen_var_ref(agent_expr *ax, axs_value *value, symbol *var);
void gen_bitfield_ref(agent_expr *ax, axs_value *value, type *type, int start, int end);
void gen_deref(agent_expr *ax, axs_value *value);
int find_field(type *type, const char *name);

// The architecture's number of the register REGNUM of an expression:
// itself, or for the user registers $pc, $sp and $ps the register they
// stand for; -1 for a register the agent cannot read.
int agent_register_number(int regnum);

void _initialize_ax_kiv(void);

#endif
