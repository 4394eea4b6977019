// Error-catching forms of the expression and value operations: each runs
// its operation under a catch point, so that an error in the debugged
// program's data (unreadable memory, a bad expression) is reported and
// becomes a failure return (0) instead of unwinding the caller; success
// returns 1 and stores the result.
#ifndef DEBUGGER_FRONT_VAROBJ_WRAPPER_H
#define DEBUGGER_FRONT_VAROBJ_WRAPPER_H

struct block;
struct expression;
struct type;
struct ui_out;
struct value;

int kiv_parse_exp_1(const char **stringptr, const block *block, int comma, expression **result);
int kiv_evaluate_expression(expression *exp, value **result);
int kiv_value_fetch_lazy(value *val);
int kiv_value_equal(value *val1, value *val2, int *result);
int kiv_value_assign(value *val1, value *val2, value **result);
int kiv_value_subscript(value *val1, value *val2, value **result);
int kiv_value_ind(value *val, value **result);
// Errors and quits are caught.
int kiv_parse_and_eval_type(const char *p, int length, type **result);
// value_struct_elt under catch_exceptions with UIOUT: its success code,
// or the negative code of what was caught (errors and quits).
int kiv_value_struct_elt(ui_out *uiout, value **result, value **argp, value **args,
                         const char *name, int *static_memfuncp, const char *err);

#endif
