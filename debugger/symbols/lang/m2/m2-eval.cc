// The evaluation of what only Modula-2 expressions contain: the built-in
// procedures ABS, CAP, CHR, FLOAT, HIGH, MAX, MIN, ODD, ORD, TRUNC and
// VAL, integer division (DIV) and string literals.  Everything else is
// the standard evaluation.

#include <cfloat>
#include <climits>
#include <cstring>

#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/expr/expprint.h"
#include "debugger/symbols/lang/lang-support.h"
#include "debugger/symbols/lang/m2/m2-lang.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/valarith.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"

namespace {

// What a built-in procedure is applied to, by kind.
bool is_ordinal(type *t)
{
  // Typedefs are not looked through here, so a caller has to pass a type that has been through
  // check_typedef. A subrange counts as ordinal without a look at its base type.
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_INT:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_BOOL:
  case TYPE_CODE_ENUM:
  case TYPE_CODE_RANGE: return true;
  default: return false;
  }
}

type *operand_type(value *v)
{
  return check_typedef(VALUE_TYPE(v));
}

// Reports the error itself, so a caller that gets control back may read the value as an integer.
// PROCEDURE is the name shown to the user.
void need_ordinal(value *v, const char *procedure)
{
  if (!is_ordinal(operand_type(v)))
    error("Argument to %s must be of an ordinal type.", procedure);
}

value *m2_bool_value(bool b)
{
  return value_from_longest(builtin_type_m2_bool, b ? 1 : 0);
}

// The largest or smallest value of an integer type of LEN bytes.
LONGEST integer_limit(int len, bool is_unsigned, bool want_max)
{
  // Keeps the shift counts below within the width of LONGEST. A length of 0 would otherwise shift
  // by -1.
  if (len <= 0 || len > (int)sizeof(LONGEST))
    error("MAX and MIN do not take a type of %d bytes.", len);
  const int bits = len * 8;
  if (is_unsigned) {
    if (!want_max)
      return 0;
    // The all-ones value of the type, as the value's bits hold it.
    return bits >= 64 ? (LONGEST)-1 : (LONGEST)((((ULONGEST)1) << bits) - 1);
  }
  const ULONGEST top = ((ULONGEST)1) << (bits - 1);
  // Two signed bytes give top = 32768, so the limits are 32767 and -32767 - 1 = -32768.
  // Subtracting the one last keeps each step in range even for eight bytes, where the magnitude of
  // the minimum does not fit in LONGEST.
  return want_max ? (LONGEST)(top - 1) : -(LONGEST)(top - 1) - 1;
}

// MAX (T) or MIN (T) as a value of T.
value *type_limit(type *declared, bool want_max)
{
  // The resolved type selects the case, while results are built with DECLARED so that they keep
  // the type the user named.
  type *t = check_typedef(declared);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_INT:
  case TYPE_CODE_CHAR:
    return value_from_longest(declared, integer_limit(TYPE_LENGTH(t), TYPE_UNSIGNED(t), want_max));
  case TYPE_CODE_BOOL: return value_from_longest(declared, want_max ? 1 : 0);
  case TYPE_CODE_ENUM: {
    if (TYPE_NFIELDS(t) == 0)
      error("The enumeration type has no values.");
    // Starts from the first enumerator, not from zero, since zero need not be a member. An
    // enumeration with values 4, 2 and 7 gives MAX 7 and MIN 2, whatever the declaration order.
    LONGEST best = TYPE_FIELD_BITPOS(t, 0);
    for (int i = 1; i < TYPE_NFIELDS(t); i++) {
      LONGEST v = TYPE_FIELD_BITPOS(t, i);
      if (want_max ? v > best : v < best)
        best = v;
    }
    return value_from_longest(declared, best);
  }
  case TYPE_CODE_RANGE: {
    LONGEST low, high;
    if (get_discrete_bounds(t, &low, &high) < 0)
      error("The bounds of the subrange type are not known.");
    return value_from_longest(declared, want_max ? high : low);
  }
  case TYPE_CODE_FLT: {
    DOUBLEST limit = TYPE_LENGTH(t) <= 4 ? (DOUBLEST)FLT_MAX : (DOUBLEST)DBL_MAX;
    if (TYPE_LENGTH(t) > 8)
      limit = (DOUBLEST)LDBL_MAX;
    // The minimum of a real type is the most negative finite value, not the smallest positive one.
    return value_from_double(declared, want_max ? limit : -limit);
  }
  default: error("MAX and MIN take an ordinal or real type.");
  }
}

// HIGH (a): the last index of the array A.
value *array_high(value *array)
{
  type *t = operand_type(array);
  if (TYPE_CODE(t) != TYPE_CODE_ARRAY && TYPE_CODE(t) != TYPE_CODE_STRING)
    error("Argument to HIGH must be an array.");
  type *index = TYPE_INDEX_TYPE(t);
  LONGEST low, high;
  // The null test must come first, as it keeps a missing index type from reaching
  // get_discrete_bounds. The bounds are used only after that call succeeds.
  if (index == nullptr || get_discrete_bounds(index, &low, &high) < 0)
    error("The bounds of the array are not known.");
  // The index's base type when it is a subrange, else INTEGER.
  type *result = builtin_type_m2_int;
  // Looks through a typedef to find the subrange. An array indexed by 3..9 gives 9 in the
  // subrange's base type: the result is the upper bound, not the element count.
  type *range = check_typedef(index);
  if (TYPE_CODE(range) == TYPE_CODE_RANGE && TYPE_TARGET_TYPE(range) != nullptr)
    result = TYPE_TARGET_TYPE(range);
  return value_from_longest(result, high);
}

// One built-in procedure of one operand, applied to ARG.
value *apply_builtin(enum exp_opcode op, value *arg)
{
  type *t = operand_type(arg);
  switch (op) {
  case UNOP_ABS:
    // Reals are handled before need_ordinal, which would reject them.
    if (TYPE_CODE(t) == TYPE_CODE_FLT) {
      DOUBLEST d = value_as_double(arg);
      return value_from_double(VALUE_TYPE(arg), d < 0 ? -d : d);
    }
    need_ordinal(arg, "ABS");
    // Compares with a zero of the argument's own type, and returns a non-negative argument itself
    // instead of a copy.
    return value_less(arg, value_zero(VALUE_TYPE(arg), LVAL_NONE)) ? value_neg(arg) : arg;
  case UNOP_CAP: {
    need_ordinal(arg, "CAP");
    LONGEST c = value_as_long(arg);
    // Only the letters a to z change: 'a' (97) becomes 65, while a digit or a capital passes
    // through. The result is CHAR even if the argument was an integer.
    if (c >= 'a' && c <= 'z')
      c -= 'a' - 'A';
    return value_from_longest(builtin_type_m2_char, c);
  }
  case UNOP_CHR: {
    need_ordinal(arg, "CHR");
    LONGEST c = value_as_long(arg);
    if (c < 0 || c > UCHAR_MAX)
      error("Argument to CHR must lie between 0 and %d.", UCHAR_MAX);
    return value_from_longest(builtin_type_m2_char, c);
  }
  case UNOP_ORD:
    need_ordinal(arg, "ORD");
    return value_from_longest(builtin_type_m2_card, value_as_long(arg));
  // Tests against zero, not one, because the remainder takes the sign of the dividend: -3 % 2 is
  // -1, which still counts as odd.
  case UNOP_ODD: need_ordinal(arg, "ODD"); return m2_bool_value(value_as_long(arg) % 2 != 0);
  case UNOP_FLOAT:
    if (TYPE_CODE(t) == TYPE_CODE_FLT)
      return value_cast(builtin_type_m2_real, arg);
    need_ordinal(arg, "FLOAT");
    return value_from_double(builtin_type_m2_real, (DOUBLEST)value_as_long(arg));
  case UNOP_TRUNC: {
    if (TYPE_CODE(t) != TYPE_CODE_FLT)
      error("Argument to TRUNC must be of a real type.");
    DOUBLEST d = value_as_double(arg);
    // The range test is written as a negation so that a NaN, for which both comparisons are false,
    // is rejected too. It must precede the cast, which is undefined for values LONGEST cannot
    // hold. The cast drops the fraction towards zero, so -2.7 gives -2.
    if (!(d > (DOUBLEST)LLONG_MIN - 1 && d < (DOUBLEST)LLONG_MAX))
      error("TRUNC of a value outside the integers.");
    return value_from_longest(builtin_type_m2_int, (LONGEST)d);
  }
  case UNOP_HIGH: return array_high(arg);
  default: error("KIV does not (yet) know how to evaluate that kind of expression");
  }
}

// Evaluates the element at *POS and leaves *POS just past it and its operands. That must hold in
// skip mode as well, so each case advances before it tests NOSIDE; otherwise the next operand
// would be read from the wrong place.
value *m2_evaluate_subexp(type *expect_type, expression *exp, int *pos, int noside)
{
  const int pc = *pos;
  const enum exp_opcode op = exp->elts[pc].opcode;
  switch (op) {
  case UNOP_ABS:
  case UNOP_CAP:
  case UNOP_CHR:
  case UNOP_ORD:
  case UNOP_ODD:
  case UNOP_FLOAT:
  case UNOP_TRUNC:
  case UNOP_HIGH: {
    (*pos)++;
    value *arg = evaluate_subexp_with_coercion(exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return arg;
    return apply_builtin(op, arg);
  }
  case UNOP_MAX:
  case UNOP_MIN: {
    type *t = exp->elts[pc + 1].type;
    *pos += 3;
    // The type is an element of the expression, not an operand to evaluate, so skipping needs
    // nothing more than the advance and a dummy value.
    if (noside == EVAL_MODE_SKIP)
      return value_from_longest(builtin_type_m2_int, 1);
    return type_limit(t, op == UNOP_MAX);
  }
  case BINOP_VAL: {
    type *t = exp->elts[pc + 1].type;
    *pos += 3;
    value *arg = evaluate_subexp(t, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return arg;
    type *target = check_typedef(t);
    // An ordinal target refuses a real argument, so VAL(INTEGER, 2.5) is an error and TRUNC has to
    // be used. For other targets the decision is left to value_cast.
    if (is_ordinal(target) && !is_ordinal(operand_type(arg)))
      error("Argument to VAL must be of an ordinal type.");
    return value_cast(t, arg);
  }
  case BINOP_INTDIV: return evaluate_integer_division(exp, pos, noside);
  case OP_M2_STRING: {
    // A string literal: an array of CHAR holding its characters.
    // The opcode, the length, the characters, the length, the opcode.
    const int len = (int)exp->elts[pc + 1].longconst;
    *pos += 4 + BYTES_TO_EXP_ELEM(len + 1);
    if (noside == EVAL_MODE_SKIP)
      return value_from_longest(builtin_type_m2_int, 1);
    // The index runs from 0, so "abc" has length 3 and bounds 0..2, and HIGH of it gives 2.
    type *range = create_range_type(nullptr, builtin_type_m2_int, 0, len - 1);
    value *v = allocate_value(create_array_type(nullptr, builtin_type_m2_char, range));
    // Copies exactly the counted characters; the array has no room for a terminating zero.
    memcpy(VALUE_CONTENTS_RAW(v), &exp->elts[pc + 2].string, (size_t)len);
    return v;
  }
  default: return evaluate_subexp_standard(expect_type, exp, pos, noside);
  }
}

} // namespace

// Only evaluation differs from the standard operations. The extern declaration in m2-lang.h gives
// this const object external linkage, which the language record needs to take its address.
const struct exp_descriptor exp_descriptor_m2 = {print_subexp_standard, operator_length_standard,
                                                 op_name_standard, dump_subexp_body_standard,
                                                 m2_evaluate_subexp};
