// The Ada expression evaluator: the Ada meaning of the operators that Ada
// treats differently from the C family (fixed-point arithmetic, integer
// division and remainder, array equality, assignment to bit fields,
// slices, indexing and calls written alike, dereferencing array
// descriptors) and the Ada-only operators and attributes.  Everything
// else goes to the standard evaluator.  Every value produced is unwrapped
// and fixed, so dynamic-size objects come back with their real layout.

#include <cstring>
#include <vector>

#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/expr/expprint.h"
#include "debugger/symbols/lang/ada/ada-lang.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/values/valarith.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"

// Gives skip mode something non-null to return. Callers evaluate in that mode to move *pos over
// the operands, so the long 1 carries no meaning.
static struct value *dummy_value(void)
{
  return value_from_longest(builtin_type_long, 1);
}

// Goes through the evaluator that the expression's own language registered, so the node at *pos
// gets that language's meaning. *pos is left to that evaluator to advance.
struct value *ada_evaluate(struct type *expect_type, struct expression *exp, int *pos, int noside)
{
  return exp->language_defn->exp_desc->evaluate_exp(expect_type, exp, pos, noside);
}

// Use the type and lvalue kind of the result, not its contents: in this mode the cases below
// mostly hand back zeroed or freshly allocated values instead of reading the program.
struct value *ada_evaluate_type_only(struct expression *exp, int *pos)
{
  return ada_evaluate(nullptr, exp, pos, EVAL_MODE_NO_SIDE_EFFECTS);
}

// The order matters: wrappers come off first, so that the layout is then worked out for the inner
// object and not for its container.
static struct value *unwrap_value(struct value *val)
{
  return ada_instance_value(ada_strip_wrappers(val));
}

// A fixed-point object holds a scaled integer, and its type holds the scale. With a delta of 0.25,
// a stored 10 becomes the double 2.5.
static struct value *fixed_to_double_value(struct value *arg)
{
  struct type *type = VALUE_TYPE(arg);
  return value_from_double(builtin_type_double, ada_fixed_to_float(type, value_as_long(arg)));
}

// Rescales through a floating value, because two fixed-point types may use different scales and
// the raw integer cannot simply be carried over. With a target delta of 0.25, 2.5 is stored as 10.
static struct value *value_to_fixed(struct type *type, struct value *arg)
{
  // Only the very same type object takes this shortcut; a typedef of the type goes through the
  // conversion.
  if (type == VALUE_TYPE(arg))
    return arg;
  // A fixed-point source is read through its own scale. Another source is cast to double, and the
  // cast works on a copy so that the caller's value is not the one handed to it.
  DOUBLEST d;
  if (ada_is_fixed_point_type(VALUE_TYPE(arg)))
    d = ada_fixed_to_float(VALUE_TYPE(arg), value_as_long(arg));
  else
    d = value_as_double(value_cast(builtin_type_double, value_copy(arg)));
  return value_from_longest(type, ada_float_to_fixed(type, d));
}

// Prepares the right side of an assignment whose target is not fixed-point. Scalars and records
// come back as they are; only arrays, and pointers assigned to arrays, are adjusted here.
static struct value *coerce_for_assign(struct type *type, struct value *arg)
{
  if (ada_check_typedef(VALUE_TYPE(arg)) == ada_check_typedef(type))
    return arg;
  type = ada_check_typedef(type);
  if (ada_is_array_descriptor_type(type)) {
    // The target's bounds live in its descriptor.
    return arg;
  }
  // An array target accepts a pointer to an array on the right, which is dereferenced here. The
  // source type must be read after this step, since arg may have been replaced.
  if (TYPE_CODE(type) == TYPE_CODE_ARRAY &&
      TYPE_CODE(ada_check_typedef(VALUE_TYPE(arg))) == TYPE_CODE_PTR)
    arg = ada_value_ind(arg);
  struct type *atype = ada_check_typedef(VALUE_TYPE(arg));
  if (TYPE_CODE(type) == TYPE_CODE_ARRAY && TYPE_CODE(atype) == TYPE_CODE_ARRAY) {
    // The test is on total bytes, not on index ranges: with 4-byte elements, 1 .. 4 and 5 .. 8 are
    // both 16 bytes and may be assigned to each other.
    if (TYPE_LENGTH(type) != TYPE_LENGTH(atype))
      error("Incompatible types in assignment");
    // Relabels the value in place, without moving bytes, so the source takes on the target's
    // bounds. The caller's value object changes too.
    VALUE_TYPE(arg) = type;
  }
  return arg;
}

// Computes signed "/" and "rem" itself, truncating toward zero: -7 / 2 gives -3 and -7 rem 2 gives
// -1. Other operators, non-integer operands, unsigned left operands and "mod" end up in
// value_binop.
static struct value *integer_binop(struct value *arg1, struct value *arg2, int op)
{
  arg1 = ada_deref_reference(arg1);
  arg2 = ada_deref_reference(arg2);
  struct type *type1 = ada_check_typedef(VALUE_TYPE(arg1));
  struct type *type2 = ada_check_typedef(VALUE_TYPE(arg2));
  // Walks from a subrange down to its base type, so operands of constrained integer types count as
  // integers. The walk stops at a range that is its own target, and after 32 steps in case the
  // chain loops.
  for (int g = 0; TYPE_CODE(type1) == TYPE_CODE_RANGE && TYPE_TARGET_TYPE(type1) != type1 && g < 32;
       g++)
    type1 = ada_check_typedef(TYPE_TARGET_TYPE(type1));
  for (int g = 0; TYPE_CODE(type2) == TYPE_CODE_RANGE && TYPE_TARGET_TYPE(type2) != type2 && g < 32;
       g++)
    type2 = ada_check_typedef(TYPE_TARGET_TYPE(type2));
  if (TYPE_CODE(type1) != TYPE_CODE_INT || TYPE_CODE(type2) != TYPE_CODE_INT ||
      (op != BINOP_DIV && op != BINOP_REM && op != BINOP_MOD))
    return value_binop(arg1, arg2, op);
  // The divisor is read as an integer only once both operands are known to be integers. A
  // floating-point division by zero therefore never reaches this check and is left to value_binop.
  LONGEST v2 = value_as_long(arg2);
  if (v2 == 0)
    error("second operand of %s must not be zero.", op_string((enum exp_opcode)op));
  // This must come after the zero check, so that unsigned operands and "mod" get the same error
  // message. Unsigned values cannot use the signed arithmetic below, where a large one would read
  // as negative.
  if (TYPE_UNSIGNED(type1) || op == BINOP_MOD)
    return value_binop(arg1, arg2, op);
  LONGEST v1 = value_as_long(arg1);
  LONGEST v;
  // The most negative LONGEST divided by -1 does not fit, and both / and % are undefined for it in
  // C++. The quotient is therefore formed by negation, and the remainder by -1 is 0 for every
  // dividend.
  if (v2 == -1)
    v = op == BINOP_DIV ? wrapping_neg(v1) : 0;
  else
    v = op == BINOP_DIV ? v1 / v2 : v1 % v2;
  // The result has the base type of the left operand, whatever the width of the right one, and is
  // stored in that many bytes.
  struct value *val = allocate_value(type1);
  store_signed_integer(VALUE_CONTENTS_RAW(val), TYPE_LENGTH(VALUE_TYPE(val)), v);
  return val;
}

// Returns nonzero for equal. If either side is an array or an array descriptor, the elements are
// compared and not the descriptors, which hold addresses and bounds.
static int equal_values(struct value *arg1, struct value *arg2)
{
  struct type *t1 = ada_check_typedef(VALUE_TYPE(arg1));
  struct type *t2 = ada_check_typedef(VALUE_TYPE(arg2));
  if (ada_is_array_descriptor_type(t1) || TYPE_CODE(t1) == TYPE_CODE_ARRAY ||
      ada_is_array_descriptor_type(t2) || TYPE_CODE(t2) == TYPE_CODE_ARRAY) {
    // Both sides are reduced to plain arrays, and their types read again, because the types taken
    // above may describe the descriptors.
    arg1 = ada_simple_array_value(arg1);
    arg2 = ada_simple_array_value(arg2);
    t1 = ada_check_typedef(VALUE_TYPE(arg1));
    t2 = ada_check_typedef(VALUE_TYPE(arg2));
    if (TYPE_CODE(t1) != TYPE_CODE_ARRAY || TYPE_CODE(t2) != TYPE_CODE_ARRAY)
      error("Attempt to compare array with non-array");
    // The length test must come first, as it keeps memcmp from reading past the shorter array.
    // Bounds play no part: 1 .. 3 and 5 .. 7 with the same bytes are equal.
    return TYPE_LENGTH(t1) == TYPE_LENGTH(t2) &&
           memcmp(VALUE_CONTENTS(arg1), VALUE_CONTENTS(arg2), (size_t)TYPE_LENGTH(t1)) == 0;
  }
  return value_equal(arg1, arg2);
}

static const char *shown_name(struct symbol *sym)
{
  return demangle ? SYMBOL_NATURAL_NAME(sym) : SYMBOL_LINKAGE_NAME(sym);
}

// Evaluates 'first, 'last and 'length. The operands are a prefix, either a type or an object,
// followed by an OP_LONG holding the dimension. On entry *pos is at the prefix; on a normal return
// it is past the constant.
static struct value *bounds_attribute(struct expression *exp, int *pos, int noside, int op)
{
  struct value *arg1 = nullptr;
  struct type *type_arg = nullptr;
  if (exp->elts[*pos].opcode == OP_TYPE) {
    // The type node is stepped over in skip mode, because evaluating it normally is an error. It
    // takes three elements, so from the new position the type itself lies two back.
    evaluate_subexp(nullptr, exp, pos, EVAL_MODE_SKIP);
    type_arg = exp->elts[*pos - 2].type;
  } else {
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
  }
  if (exp->elts[*pos].opcode != OP_LONG)
    error("illegal operand to '%s", ada_attribute_name(op));
  // An OP_LONG node takes four elements with the number in the third. *pos moves past it before
  // the skip test, so skipping still leaves the caller at the next node.
  int tem = (int)exp->elts[*pos + 2].longconst;
  *pos += 4;
  if (noside == EVAL_MODE_SKIP)
    return dummy_value();

  // An object prefix may carry its bounds at run time, so they are taken from the value.
  // References and packing are removed first, so that the arity and bounds are those of the array
  // itself.
  if (type_arg == nullptr) {
    arg1 = ada_deref_reference(arg1);
    if (ada_is_packed_array_type(VALUE_TYPE(arg1)))
      arg1 = ada_decode_packed_value(arg1);
    if (tem < 1 || tem > ada_array_arity(VALUE_TYPE(arg1)))
      error("invalid dimension number to '%s", ada_attribute_name(op));
    // Only the type of the index is needed here, so no bound is fetched from the object.
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS) {
      struct type *t = ada_index_type(VALUE_TYPE(arg1), tem);
      if (t == nullptr)
        error("attempt to take bound of something that is not an array");
      return allocate_value(t);
    }
    switch (op) {
    case OP_ATR_FIRST: return ada_array_bound(arg1, tem, 0);
    case OP_ATR_LAST: return ada_array_bound(arg1, tem, 1);
    default: return ada_array_length(arg1, tem);
    }
  }

  struct type *checked = ada_check_typedef(type_arg);
  if (ada_is_discrete_type(checked)) {
    struct type *range = checked;
    // The name of a non-enumeration type is used to look for a range type with the proper bounds.
    // If there is no name or no such range, the type itself supplies them.
    if (TYPE_CODE(checked) != TYPE_CODE_ENUM && ada_type_name(checked) != nullptr) {
      struct type *r =
          ada_range_type_from_name(ada_type_name(checked), nullptr, TYPE_OBJFILE(checked));
      if (r != nullptr)
        range = r;
    }
    switch (op) {
    case OP_ATR_FIRST: return ada_discrete_first(range);
    case OP_ATR_LAST: return ada_discrete_last(range);
    default: error("the 'length attribute applies only to array types");
    }
  }
  if (TYPE_CODE(checked) == TYPE_CODE_FLT)
    error("unimplemented type attribute");
  if (ada_is_packed_array_type(type_arg))
    type_arg = ada_decode_packed_type(type_arg);
  // Dimensions count from 1, so a two-dimensional array accepts 1 and 2.
  if (tem < 1 || tem > ada_array_arity(type_arg))
    error("invalid dimension number to '%s", ada_attribute_name(op));
  struct type *index_type = ada_index_type(type_arg, tem);
  if (index_type == nullptr)
    error("attempt to take bound of something that is not an array");
  if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
    return allocate_value(index_type);
  struct type *bound_type;
  LONGEST v;
  switch (op) {
  case OP_ATR_FIRST: v = ada_array_bound_from_type(type_arg, tem, 0, &bound_type); break;
  case OP_ATR_LAST: v = ada_array_bound_from_type(type_arg, tem, 1, &bound_type); break;
  default:
    // Bounds 3 .. 7 give 7 - 3 + 1 = 5, and the empty 1 .. 0 gives 0. Only the upper-bound call
    // sets bound_type, so the order in which the two calls run does not matter.
    v = ada_array_bound_from_type(type_arg, tem, 1, &bound_type) -
        ada_array_bound_from_type(type_arg, tem, 0, nullptr) + 1;
    break;
  }
  return value_from_longest(bound_type, v);
}

// Ada writes a call and an indexing alike, so the choice is made here from the type of the
// evaluated prefix. A function is called, while an array, an array descriptor or a pointer to
// either is subscripted. pc is the index of the OP_FUNCALL element.
static struct value *evaluate_call(struct type *expect_type, struct expression *exp, int *pos,
                                   int noside, int pc)
{
  (void)expect_type;
  *pos += 2;
  // A name still in the undefined domain was not resolved to a real symbol. It has to be caught
  // before the prefix is evaluated.
  if (exp->elts[*pos].opcode == OP_VAR_VALUE &&
      SYMBOL_DOMAIN(exp->elts[*pos + 2].symbol) == DOMAIN_UNDEF)
    error("Unexpected unresolved symbol, %s, during evaluation",
          shown_name(exp->elts[*pos + 2].symbol));
  int nargs = (int)exp->elts[pc + 1].longconst;
  // Slot 0 holds the function or array, and slots 1 to nargs the arguments or subscripts. That is
  // why the calls below pass argvec.data() + 1.
  std::vector<struct value *> argvec((size_t)nargs + 1);
  for (int tem = 0; tem <= nargs; tem++)
    argvec[(size_t)tem] = evaluate_subexp(nullptr, exp, pos, noside);
  if (noside == EVAL_MODE_SKIP)
    return dummy_value();

  // Arrays in memory, and things held by reference, are turned into pointers so that subscripting
  // can start from an address. An array that is not in memory has none and stays a value, reaching
  // the array case below.
  if (ada_is_packed_array_type(VALUE_TYPE(argvec[0])))
    argvec[0] = ada_coerce_to_simple_array_ptr(argvec[0]);
  else if (TYPE_CODE(VALUE_TYPE(argvec[0])) == TYPE_CODE_REF ||
           (TYPE_CODE(ada_check_typedef(VALUE_TYPE(argvec[0]))) == TYPE_CODE_ARRAY &&
            VALUE_LVAL(argvec[0]) == LVAL_MEMORY))
    argvec[0] = value_addr(argvec[0]);

  struct type *type = ada_check_typedef(VALUE_TYPE(argvec[0]));
  // A pointer to a function or to a descriptor record is replaced by its target type for the
  // switch below. A pointer to an array keeps its pointer type and so selects the pointer case.
  if (TYPE_CODE(type) == TYPE_CODE_PTR) {
    struct type *target = ada_check_typedef(TYPE_TARGET_TYPE(type));
    switch (TYPE_CODE(target)) {
    case TYPE_CODE_FUNC: type = target; break;
    case TYPE_CODE_ARRAY: break;
    case TYPE_CODE_STRUCT:
      // In no-side-effects mode only the type moves to the target and the pointer is not followed.
      // That is enough, since the record case then returns before using argvec[0].
      if (noside != EVAL_MODE_NO_SIDE_EFFECTS)
        argvec[0] = ada_value_ind(argvec[0]);
      type = target;
      break;
    default:
      error("cannot subscript or call something of type `%s'",
            ada_type_name(VALUE_TYPE(argvec[0])) != nullptr ? ada_type_name(VALUE_TYPE(argvec[0]))
                                                            : "");
    }
  }

  switch (TYPE_CODE(type)) {
  case TYPE_CODE_FUNC:
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return allocate_value(TYPE_TARGET_TYPE(type));
    return value_target.call_function_by_hand(argvec[0], nargs, argvec.data() + 1);
  case TYPE_CODE_STRUCT: {
    // The arity must be taken before type is overwritten by the element type. A record that is no
    // array descriptor is rejected by the null element type, before the subscript count is
    // compared.
    int arity = ada_array_arity(type);
    type = ada_array_element_type(type, nargs);
    if (type == nullptr)
      error("cannot subscript or call a record");
    if (arity != nargs)
      error("wrong number of subscripts; expecting %d", arity);
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return value_zero(ada_aligned_type(type), LVAL_MEMORY);
    return unwrap_value(ada_value_subscript(argvec[0], nargs, argvec.data() + 1));
  }
  case TYPE_CODE_ARRAY:
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS) {
      type = ada_array_element_type(type, nargs);
      if (type == nullptr)
        error("element type of array unknown");
      // An element of an array lies in memory: its address may be taken.
      return value_zero(ada_aligned_type(type), LVAL_MEMORY);
    }
    return unwrap_value(
        ada_value_subscript(ada_simple_array_value(argvec[0]), nargs, argvec.data() + 1));
  case TYPE_CODE_PTR: {
    // The target type is given its actual layout before it is used for indexing, as the declared
    // type may have bounds that are not fixed.
    type = ada_array_instance(ada_check_typedef(TYPE_TARGET_TYPE(type)), nullptr);
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS) {
      type = ada_array_element_type(type, nargs);
      if (type == nullptr)
        error("element type of array unknown");
      return value_zero(ada_aligned_type(type), LVAL_MEMORY);
    }
    return unwrap_value(ada_value_ptr_subscript(argvec[0], type, nargs, argvec.data() + 1));
  }
  default: error("Attempt to index or call something other than an array or function");
  }
}

// Handles array (low .. high). The three operands are evaluated before the skip test, so that *pos
// ends past all of them.
static struct value *evaluate_slice(struct expression *exp, int *pos, int noside)
{
  struct value *array = evaluate_subexp(nullptr, exp, pos, noside);
  struct value *low_v = evaluate_subexp(nullptr, exp, pos, noside);
  struct value *high_v = evaluate_subexp(nullptr, exp, pos, noside);
  if (noside == EVAL_MODE_SKIP)
    return dummy_value();
  // Bounds are reduced to integer positions, which lets a slice be written with enumeration
  // literals as well as numbers.
  LONGEST low = ada_pos_value(ada_deref_reference(low_v));
  LONGEST high = ada_pos_value(ada_deref_reference(high_v));

  // If the reference leads to an aligner wrapper, it is made to refer to the type inside, so the
  // tests that follow see the array.
  if (TYPE_CODE(VALUE_TYPE(array)) == TYPE_CODE_REF &&
      ada_is_aligner_type(TYPE_TARGET_TYPE(VALUE_TYPE(array))))
    TYPE_TARGET_TYPE(VALUE_TYPE(array)) = ada_aligned_type(TYPE_TARGET_TYPE(VALUE_TYPE(array)));
  if (ada_is_packed_array_type(VALUE_TYPE(array)))
    error("cannot slice a packed array");
  // As with indexing, an array in memory is handled through its address. This sends it to the
  // pointer branch near the end, which slices without starting from the whole array's value.
  if (TYPE_CODE(VALUE_TYPE(array)) == TYPE_CODE_REF ||
      (TYPE_CODE(ada_check_typedef(VALUE_TYPE(array))) == TYPE_CODE_ARRAY &&
       VALUE_LVAL(array) == LVAL_MEMORY))
    array = value_addr(array);
  // With a descriptor in this mode the real bounds are not consulted. An empty array of the right
  // type is enough to give the slice its type.
  if (noside == EVAL_MODE_NO_SIDE_EFFECTS &&
      ada_is_array_descriptor_type(ada_check_typedef(VALUE_TYPE(array))))
    return ada_empty_array_value(ada_type_of_array(array, 0), low);

  array = ada_coerce_to_simple_array_ptr(array);
  if (array == nullptr)
    error("Bounds unavailable for null array pointer.");
  // Follows pointers to pointers until one level is left, with 64 steps as the limit. The code
  // below expects either an array or a single pointer to one.
  for (int g = 0;
       g < 64 && TYPE_CODE(ada_check_typedef(VALUE_TYPE(array))) == TYPE_CODE_PTR &&
       TYPE_CODE(ada_check_typedef(TYPE_TARGET_TYPE(VALUE_TYPE(array)))) == TYPE_CODE_PTR;
       g++)
    array = value_ind(array);
  if (!ada_is_simple_array_type(VALUE_TYPE(array)))
    error("cannot take slice of non-array");
  struct type *type = ada_check_typedef(VALUE_TYPE(array));
  if (TYPE_CODE(type) == TYPE_CODE_PTR) {
    struct type *target = ada_check_typedef(TYPE_TARGET_TYPE(type));
    // A slice such as 5 .. 4 is legal in Ada and empty. It is answered from the type alone,
    // without going to the target's memory, and keeps its low bound.
    if (high < low || noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return ada_empty_array_value(target, low);
    return ada_slice_from_pointer(array, ada_array_instance(target, nullptr), low, high);
  }
  if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
    return array;
  if (high < low)
    return ada_empty_array_value(type, low);
  return ada_slice_value(array, low, high);
}

// Evaluates the prefix-form node at *pos and leaves *pos after its last operand. pc keeps the
// opcode's index, for data stored inside the node. Cases evaluate operands in stored order even
// when skipping, because that is what moves *pos. In no-side-effects mode, a result is wanted
// mainly for its type.
struct value *ada_evaluate_subexp(struct type *expect_type, struct expression *exp, int *pos,
                                  int noside)
{
  int pc = *pos;
  int op = exp->elts[pc].opcode;
  struct value *arg1, *arg2, *arg3;
  struct type *type;

  *pos += 1;
  switch (op) {
  // The standard evaluator reads the opcode itself, so *pos is put back on it first.
  default: *pos -= 1; return unwrap_value(evaluate_subexp_standard(expect_type, exp, pos, noside));

  case OP_STRING: {
    *pos -= 1;
    struct value *result = evaluate_subexp_standard(expect_type, exp, pos, noside);
    // A string literal is relabelled as an array so that the array tests in this evaluator, such
    // as those for equality and slicing, accept it. The change is made in the type object itself.
    if (TYPE_CODE(VALUE_TYPE(result)) == TYPE_CODE_STRING)
      TYPE_CODE(VALUE_TYPE(result)) = TYPE_CODE_ARRAY;
    return result;
  }

  case UNOP_CAST:
    *pos += 2;
    // The cast node is opcode, type, opcode, with the operand after it. The target type is also
    // passed down as the operand's expected type.
    type = exp->elts[pc + 1].type;
    arg1 = evaluate_subexp(type, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    if (type != ada_check_typedef(VALUE_TYPE(arg1))) {
      // The fixed-point tests come first, since a plain cast would treat the scaled integer as the
      // number itself. Converting 2.5 held as 10 must give 2.5, not 10.
      if (ada_is_fixed_point_type(type))
        arg1 = value_to_fixed(type, arg1);
      else if (ada_is_fixed_point_type(VALUE_TYPE(arg1)))
        arg1 = value_cast(type, fixed_to_double_value(arg1));
      else if (VALUE_LVAL(arg1) == LVAL_MEMORY) {
        if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
          return value_zero(ada_static_instance(type), LVAL_NONE);
        // An operand in memory is not converted: the bytes at its address are viewed as the target
        // type, whose actual layout is worked out there.
        arg1 = ada_instance_value_at(type, VALUE_ADDRESS(arg1) + VALUE_OFFSET(arg1), nullptr);
      } else
        arg1 = value_cast(type, arg1);
    }
    return arg1;

  case UNOP_QUAL:
    *pos += 2;
    // The qualifying type only serves as the expected type of the operand. The operand's value is
    // returned without a conversion.
    type = exp->elts[pc + 1].type;
    return ada_evaluate_subexp(type, exp, pos, noside);

  case BINOP_ASSIGN:
    arg1 = evaluate_subexp(expect_type, exp, pos, noside);
    // The left side is evaluated first because its type is the expected type for the right side.
    arg2 = evaluate_subexp(VALUE_TYPE(arg1), exp, pos, noside);
    if (noside == EVAL_MODE_SKIP || noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return arg1;
    // A fixed-point target needs the source rescaled to its own delta. The reverse, fixed-point
    // into something else, is refused, as the raw scaled integer would be stored as if it were the
    // number.
    if (ada_is_fixed_point_type(VALUE_TYPE(arg1)))
      arg2 = value_to_fixed(VALUE_TYPE(arg1), arg2);
    else if (ada_is_fixed_point_type(VALUE_TYPE(arg2)))
      error("Fixed-point values must be assigned to fixed-point variables");
    else
      arg2 = coerce_for_assign(VALUE_TYPE(arg1), arg2);
    return ada_assign_value(arg1, arg2);

  case BINOP_ADD:
  case BINOP_SUB:
    arg1 = evaluate_subexp_with_coercion(exp, pos, noside);
    arg2 = evaluate_subexp_with_coercion(exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    // Operands of one type share one scale, so their raw integers can be added directly: with
    // delta 0.25, 10 + 6 = 16 stands for 2.5 + 1.5 = 4.0. With different scales the sum would mean
    // nothing.
    if ((ada_is_fixed_point_type(VALUE_TYPE(arg1)) || ada_is_fixed_point_type(VALUE_TYPE(arg2))) &&
        VALUE_TYPE(arg1) != VALUE_TYPE(arg2))
      error(op == BINOP_ADD ? "Operands of fixed-point addition must have the same type"
                            : "Operands of fixed-point subtraction must have the same type");
    // The cast restores the left operand's type, because the arithmetic may yield a wider one and
    // a fixed-point result would lose its scale.
    return value_cast(VALUE_TYPE(arg1),
                      op == BINOP_ADD ? value_add(arg1, arg2) : value_sub(arg1, arg2));

  case BINOP_MUL:
  case BINOP_DIV:
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS && op == BINOP_DIV)
      return value_zero(VALUE_TYPE(arg1), LVAL_NONE);
    // Raw values cannot be multiplied directly, since the scale would count twice: with delta
    // 0.25, 10 * 6 = 60 reads as 15.0, while 2.5 * 1.5 is 3.75. The result is therefore a double
    // and not a fixed-point value.
    if (ada_is_fixed_point_type(VALUE_TYPE(arg1)))
      arg1 = fixed_to_double_value(arg1);
    if (ada_is_fixed_point_type(VALUE_TYPE(arg2)))
      arg2 = fixed_to_double_value(arg2);
    return integer_binop(arg1, arg2, op);

  case BINOP_REM:
  case BINOP_MOD:
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    // Returns before integer_binop for the same reason as division: a zeroed right operand would
    // be reported as a zero divisor.
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return value_zero(VALUE_TYPE(arg1), LVAL_NONE);
    return integer_binop(arg1, arg2, op);

  case BINOP_EXP:
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return value_zero(VALUE_TYPE(arg1), LVAL_NONE);
    return value_binop(arg1, arg2, op);

  case BINOP_EQUAL:
  case BINOP_NOTEQUAL: {
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(VALUE_TYPE(arg1), exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    // In no-side-effects mode the operands are not compared and only the boolean type of the
    // result matters; "/=" then happens to yield 1.
    int tem = noside == EVAL_MODE_NO_SIDE_EFFECTS ? 0 : equal_values(arg1, arg2);
    if (op == BINOP_NOTEQUAL)
      tem = !tem;
    return value_from_longest(lang_bool_type(), tem);
  }

  case UNOP_NEG:
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    // Negating the raw integer negates the number, as the scale is unchanged. The cast keeps the
    // fixed-point type, which the negation might otherwise replace.
    if (ada_is_fixed_point_type(VALUE_TYPE(arg1)))
      return value_cast(VALUE_TYPE(arg1), value_neg(arg1));
    return value_neg(arg1);

  case UNOP_PLUS:
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    return arg1;

  case UNOP_ABS:
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    // The zero has the operand's own type, so the comparison works on like values. A fixed-point
    // zero is also a raw 0.
    if (value_less(arg1, value_zero(VALUE_TYPE(arg1), LVAL_NONE)))
      return value_neg(arg1);
    return arg1;

  case UNOP_IND:
    if (expect_type != nullptr && TYPE_CODE(expect_type) == TYPE_CODE_PTR)
      expect_type = ada_check_typedef(TYPE_TARGET_TYPE(expect_type));
    arg1 = evaluate_subexp(expect_type, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    type = ada_check_typedef(VALUE_TYPE(arg1));
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS) {
      if (ada_is_array_descriptor_type(type)) {
        struct type *arr = ada_type_of_array(arg1, 0);
        if (arr == nullptr)
          error("Attempt to dereference null array pointer.");
        // The value is lazy, so nothing is read from address 0; it exists to carry the array type.
        return value_at_lazy(arr, 0, nullptr);
      }
      if (TYPE_CODE(type) == TYPE_CODE_PTR || TYPE_CODE(type) == TYPE_CODE_REF ||
          TYPE_CODE(type) == TYPE_CODE_ARRAY) {
        // The size guard runs on the target type before a zeroed value of that type is built.
        struct type *target = ada_aligned_type(ada_check_typedef(TYPE_TARGET_TYPE(type)));
        ada_size_guard(target);
        return value_zero(ada_static_instance(target), LVAL_MEMORY);
      }
      // An integer is taken as the address of an int, so the result has type int and counts as
      // being in memory.
      if (TYPE_CODE(type) == TYPE_CODE_INT)
        return value_zero(builtin_type_int, LVAL_MEMORY);
      error("Attempt to take contents of a non-pointer value.");
    }
    // References go first and the type is read again, since what lies behind one may be a
    // descriptor. Dereferencing a descriptor gives the array it describes.
    arg1 = ada_deref_reference(arg1);
    type = ada_check_typedef(VALUE_TYPE(arg1));
    if (ada_is_array_descriptor_type(type))
      return ada_simple_array_value(arg1);
    return ada_value_ind(arg1);

  case STRUCTOP_STRUCT: {
    // The field name is stored inside the node: opcode, length, the characters with their final
    // null, length, opcode. The record expression follows, so *pos must jump over the name before
    // evaluating it.
    int tem = (int)exp->elts[pc + 1].longconst;
    *pos += 3 + BYTES_TO_EXP_ELEM(tem + 1);
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    const char *field = &exp->elts[pc + 2].string;
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS) {
      struct type *type1 = VALUE_TYPE(arg1);
      // The object may belong to an extension with more fields than its declared tagged type. A
      // field that is not found therefore gives a void value here and not an error.
      if (ada_is_tagged_type(type1, 1)) {
        type = ada_field_type(type1, field, 1, 1, nullptr);
        if (type == nullptr)
          return value_zero(builtin_type_void, LVAL_MEMORY);
      } else {
        type = ada_field_type(type1, field, 1, 0, nullptr);
      }
      return value_zero(ada_aligned_type(type), LVAL_MEMORY);
    }
    return unwrap_value(ada_value_struct_elt(arg1, field, "record"));
  }

  case OP_VAR_VALUE:
    // The node takes four elements, with the symbol in the third. Skipping moves past the
    // remaining three without looking at the symbol.
    if (noside == EVAL_MODE_SKIP) {
      *pos += 3;
      return dummy_value();
    }
    if (SYMBOL_DOMAIN(exp->elts[pc + 2].symbol) == DOMAIN_UNDEF)
      error("Unexpected unresolved symbol, %s, during evaluation",
            shown_name(exp->elts[pc + 2].symbol));
    // The type comes from the symbol alone, so the variable's storage is not read.
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS) {
      *pos += 3;
      return value_zero(
          ada_static_instance(ada_strip_wrappers_type(SYMBOL_TYPE(exp->elts[pc + 2].symbol))),
          LVAL_NONE);
    }
    *pos -= 1;
    return unwrap_value(evaluate_subexp_standard(expect_type, exp, pos, noside));

  case OP_FUNCALL: return evaluate_call(expect_type, exp, pos, noside, pc);

  case TERNOP_SLICE: return evaluate_slice(exp, pos, noside);

  case OP_TYPE:
    *pos += 2;
    // Attributes with a type prefix rely on this branch: they evaluate the prefix in skip mode to
    // step over it, which must not raise the error below.
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return allocate_value(builtin_type_void);
    error("Attempt to use a type name as an expression");

  case BINOP_IN_BOUNDS: {
    *pos += 2;
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return value_zero(builtin_type_int, LVAL_NONE);
    // The dimension is stored in the node itself, at pc + 1, ahead of the two operands.
    int tem = (int)exp->elts[pc + 1].longconst;
    if (tem < 1 || tem > ada_array_arity(VALUE_TYPE(arg2)))
      error("invalid dimension number to '%s", "range");
    // The upper bound must be taken first, because the next line replaces the array in arg2 with
    // its lower bound. For bounds 3 .. 7, the test is then value <= 7 and not value < 3.
    arg3 = ada_array_bound(arg2, tem, 1);
    arg2 = ada_array_bound(arg2, tem, 0);
    return value_from_longest(builtin_type_int, value_less(arg1, arg3) || value_equal(arg1, arg3)
                                                    ? !value_less(arg1, arg2)
                                                    : 0);
  }

  case TERNOP_IN_RANGE:
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(nullptr, exp, pos, noside);
    arg3 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    // Both ends are included. An empty range such as 5 .. 4 holds nothing: 5 fails the upper test
    // and 4 fails the lower one.
    return value_from_longest(builtin_type_int,
                              (value_less(arg1, arg3) || value_equal(arg1, arg3)) &&
                                  !value_less(arg1, arg2));

  case UNOP_IN_RANGE:
    *pos += 2;
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    type = ada_check_typedef(exp->elts[pc + 1].type);
    if (TYPE_CODE(type) != TYPE_CODE_RANGE) {
      ada_warning_limited("Membership test incompletely implemented; always returns true");
      return value_from_longest(builtin_type_int, 1);
    }
    // A range type keeps its low and high bounds in the bit-position slots of fields 0 and 1, so
    // these are bounds and not offsets.
    arg2 = value_from_longest(builtin_type_int, (int)TYPE_FIELD_BITPOS(type, 0));
    arg3 = value_from_longest(builtin_type_int, (int)TYPE_FIELD_BITPOS(type, 1));
    return value_from_longest(builtin_type_int,
                              (value_less(arg1, arg3) || value_equal(arg1, arg3)) &&
                                  !value_less(arg1, arg2));

  case OP_ATR_FIRST:
  case OP_ATR_LAST:
  case OP_ATR_LENGTH: return bounds_attribute(exp, pos, noside, op);

  case OP_ATR_MIN:
  case OP_ATR_MAX:
    // The first operand is the type prefix, which is only stepped over. The two values to compare
    // follow it.
    evaluate_subexp(nullptr, exp, pos, EVAL_MODE_SKIP);
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return value_zero(VALUE_TYPE(arg1), LVAL_NONE);
    return value_binop(arg1, arg2, op == OP_ATR_MIN ? BINOP_MIN : BINOP_MAX);

  case OP_ATR_MODULUS: {
    // The prefix node starts at pc + 1, so its type is at pc + 2. It is read from there because
    // skipping the node returns only a dummy value.
    struct type *type_arg = exp->elts[pc + 2].type;
    evaluate_subexp(nullptr, exp, pos, EVAL_MODE_SKIP);
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    // A modulus that is a power of two filling the type's storage
    // (mod 256 in a byte) is described as a plain unsigned integer type:
    // its modulus is 2 to the number of its bits, given in a type wide
    // enough to hold it.
    struct type *plain = ada_check_typedef(type_arg);
    // One byte gives 1 << 8 = 256 and four bytes give 4294967296. Eight bytes are left out, as a
    // shift by 64 is undefined in C++.
    if (plain != nullptr && TYPE_CODE(plain) == TYPE_CODE_INT && TYPE_UNSIGNED(plain) &&
        TYPE_LENGTH(plain) >= 1 && TYPE_LENGTH(plain) < 8)
      return value_from_longest(builtin_type_long_long,
                                (LONGEST)((ULONGEST)1 << (8 * TYPE_LENGTH(plain))));
    if (!ada_is_modular_type(type_arg))
      error("'modulus must be applied to modular type");
    return value_from_longest(TYPE_TARGET_TYPE(type_arg), (LONGEST)ada_modulus(type_arg));
  }

  case OP_ATR_POS:
    evaluate_subexp(nullptr, exp, pos, EVAL_MODE_SKIP);
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return value_zero(builtin_type_int, LVAL_NONE);
    return ada_pos_attribute(arg1);

  case OP_ATR_SIZE:
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return value_zero(builtin_type_int, LVAL_NONE);
    // The size is in bits, so a 12-byte object gives 96. The type used is that of the evaluated
    // object, with its actual layout.
    return value_from_longest(builtin_type_int,
                              8 * (LONGEST)TYPE_LENGTH(ada_check_typedef(VALUE_TYPE(arg1))));

  case OP_ATR_TAG:
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS) {
      // Only the tag's type is looked up here. A null type means that the operand has no tag,
      // which is reported before value_zero is given it.
      struct type *tag_type = ada_tag_type(arg1);
      if (tag_type == nullptr)
        error("Attempt to extract a component of a value that is not a record.");
      return value_zero(tag_type, LVAL_NONE);
    }
    return ada_value_tag(arg1);

  case OP_ATR_VAL: {
    evaluate_subexp(nullptr, exp, pos, EVAL_MODE_SKIP);
    // The type is read directly from the expression, since the skipped prefix yields only a dummy
    // value. The position to convert is the next operand.
    type = exp->elts[pc + 2].type;
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return dummy_value();
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return value_zero(type, LVAL_NONE);
    return ada_val_attribute(type, arg1);
  }
  }
}
