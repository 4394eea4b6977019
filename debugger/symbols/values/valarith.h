// Value arithmetic: pointer arithmetic, subscripts, the binary operators on
// numbers and booleans with the debugger's promotion rules, comparisons,
// unary operators, sets, string concatenation and repetition, and
// operators on class objects through their operator member functions.
//
// Operator codes are the expression codes (enum exp_opcode, parse.h);
// NOSIDE is the evaluator's mode.
#ifndef DEBUGGER_VALARITH_H
#define DEBUGGER_VALARITH_H

#include "debugger/base/utils.h"
#include "debugger/symbols/values/values.h"

struct type;

// The element size pointer arithmetic scales by (error for an incomplete
// target).
LONGEST pointer_math_element_size(type *ptr_type);
value *value_add(value *arg1, value *arg2);
value *value_sub(value *arg1, value *arg2);
value *value_binop(value *arg1, value *arg2, int op);
value *value_subscript(value *array, value *idx);
value *value_subscripted_rvalue(value *array, value *idx, int lowerbound);

int binop_user_defined_p(int op, value *arg1, value *arg2);
int unop_user_defined_p(int op, value *arg1);
value *value_x_binop(value *arg1, value *arg2, int op, int otherop, int noside);
value *value_x_unop(value *arg1, int op, int noside);

value *value_concat(value *arg1, value *arg2);

int value_logical_not(value *arg1);
int value_equal(value *arg1, value *arg2);
int value_less(value *arg1, value *arg2);
int compare_string_values(value *arg1, value *arg2);

value *value_neg(value *arg1);
value *value_complement(value *arg1);

int value_bit_index(type *t, const unsigned char *addr, int index);
value *value_in(value *element, value *set);

// The wrapping integer operations: two's-complement results without
// trapping on overflow (INT64_MIN / -1 is INT64_MIN, INT64_MIN % -1 is 0),
// shift counts taken modulo 64.
LONGEST wrapping_add(LONGEST a, LONGEST b);
LONGEST wrapping_sub(LONGEST a, LONGEST b);
LONGEST wrapping_mul(LONGEST a, LONGEST b);
LONGEST wrapping_neg(LONGEST a);
LONGEST wrapping_lsh(LONGEST a, LONGEST count);
// Signed division truncating toward zero and its remainder; B must not be 0.
LONGEST wrapping_div(LONGEST a, LONGEST b);
LONGEST wrapping_rem(LONGEST a, LONGEST b);

void _initialize_valarith(void);

#endif
