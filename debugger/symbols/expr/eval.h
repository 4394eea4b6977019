// The expression evaluator: computes a value from an expression, and the
// parse-and-evaluate entry points of the commands.
#ifndef DEBUGGER_EVAL_H
#define DEBUGGER_EVAL_H

#include "debugger/symbols/expr/parse.h"

struct value;
struct type;

// The modes in which a subexpression is evaluated.
enum eval_mode {
  // With all effects: reads, stores, calls into the program.
  EVAL_MODE_NORMAL = 0,
  // Only step over the subexpression.
  EVAL_MODE_SKIP = 1,
  // Compute a value of the right type without storing, calling or
  // dividing (ptype, whatis, sizeof).
  EVAL_MODE_NO_SIDE_EFFECTS = 2,
};

struct value *evaluate_expression(struct expression *exp);
struct value *evaluate_type(struct expression *exp);
struct value *evaluate_subexp_standard(struct type *expect_type, struct expression *exp, int *pos,
                                       int noside);
struct value *evaluate_subexp(struct type *expect_type, struct expression *exp, int *pos,
                              int noside);
struct value *evaluate_subexp_with_coercion(struct expression *exp, int *pos, int noside);

struct value *parse_and_eval(const char *exp);
CORE_ADDR parse_and_eval_address_1(const char **expptr);
struct value *parse_to_comma_and_eval(const char **expp);
struct type *parse_and_eval_type(const char *p, int length);
int calc_f77_array_dims(struct type *array_type);

// What the command layer's parse_and_eval_long and parse_and_eval_address
// run (installed by the expression module's initialiser).
LONGEST evaluate_long_argument(const char *text);
CORE_ADDR evaluate_address_argument(const char *text);

#endif
