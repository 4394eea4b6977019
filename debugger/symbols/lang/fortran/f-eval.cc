// The evaluation of a Fortran name with arguments in parentheses: a
// subscript of an array (column-major, bounds read from the selected
// frame when they are not constants), a substring of a character
// variable, or a call of a function.

#include <vector>

#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/lang/fortran/f-lang.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/valarith.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"

// The most subscripts a Fortran array takes.
enum { MAX_FORTRAN_DIMS = 7 };

static value *skip_args(expression *exp, int *pos, int nargs)
{
  for (int i = 0; i < nargs; i++)
    evaluate_subexp(nullptr, exp, pos, EVAL_MODE_SKIP);
  return value_from_longest(builtin_type_long, 1);
}

static value *f77_subscript(value *array, type *t, expression *exp, int *pos, int noside, int nargs)
{
  if (nargs > MAX_FORTRAN_DIMS)
    error("Too many subscripts for F77 (%d Max)", MAX_FORTRAN_DIMS);
  int ndimensions = calc_f77_array_dims(t);
  if (nargs != ndimensions)
    error("Wrong number of subscripts");
  int subscripts[MAX_FORTRAN_DIMS] = {};
  int sizes[MAX_FORTRAN_DIMS] = {};
  for (int i = 0; i < nargs; i++)
    subscripts[i] = (int)value_as_long(evaluate_subexp_with_coercion(exp, pos, noside));

  // The outermost array type holds the last dimension: dimension k from
  // the outside is subscript nargs - 1 - k.
  type *level = t;
  for (int k = 0; k < nargs; k++) {
    int upper = 0, lower = 0;
    if (f77_get_dynamic_upperbound(level, &upper) == BOUND_FETCH_ERROR)
      error("Cannot obtain dynamic upper bound");
    if (f77_get_dynamic_lowerbound(level, &lower) == BOUND_FETCH_ERROR)
      error("Cannot obtain dynamic lower bound");
    sizes[nargs - 1 - k] = upper - lower + 1;
    subscripts[nargs - 1 - k] -= lower;
    if (k != nargs - 1)
      level = check_typedef(TYPE_TARGET_TYPE(level));
  }
  LONGEST offset = subscripts[nargs - 1];
  for (int i = nargs - 1; i > 0; --i)
    offset = (LONGEST)sizes[i - 1] * offset + subscripts[i - 1];

  // The array is taken as a one-dimensional array of its elements and
  // indexed by the element offset.
  VALUE_TYPE(array) = level;
  value *index = value_from_longest(builtin_type_f_integer, offset);
  return value_ind(value_add(value_coerce_array(array), index));
}

value *f77_evaluate_call_or_subscript(expression *exp, int *pos, int noside)
{
  int pc = *pos;
  int nargs = (int)exp->elts[pc + 1].longconst;
  *pos += 3;
  value *name = evaluate_subexp_with_coercion(exp, pos, noside);
  if (noside == EVAL_MODE_SKIP)
    return skip_args(exp, pos, nargs);
  type *t = check_typedef(VALUE_TYPE(name));
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ARRAY: return f77_subscript(name, t, exp, pos, noside, nargs);

  case TYPE_CODE_STRING: {
    if (nargs < 1)
      error("Cannot perform substring on this type");
    value *from = evaluate_subexp_with_coercion(exp, pos, noside);
    if (nargs < 2)
      return value_subscript(name, from);
    value *to = evaluate_subexp_with_coercion(exp, pos, noside);
    int low = (int)value_as_long(from);
    return value_slice(name, low, (int)value_as_long(to) - low + 1);
  }

  case TYPE_CODE_PTR:
  case TYPE_CODE_FUNC: {
    std::vector<value *> args((size_t)nargs + 1);
    for (int i = 0; i < nargs; i++)
      args[(size_t)i] = evaluate_subexp_with_coercion(exp, pos, noside);
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS) {
      type *ftype = t;
      if (TYPE_CODE(ftype) == TYPE_CODE_PTR)
        ftype = check_typedef(TYPE_TARGET_TYPE(ftype));
      type *ret = TYPE_TARGET_TYPE(ftype);
      if (ret == nullptr || TYPE_CODE(ftype) != TYPE_CODE_FUNC)
        error("Expression of type other than \"Function returning ...\" used as function");
      return allocate_value(ret);
    }
    return value_target.call_function_by_hand(name, nargs, args.data());
  }

  default: error("Cannot perform substring on this type");
  }
}
