// Value arithmetic.

#include "debugger/symbols/values/valarith.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <gnu/lib-names.h>
#include <string>
#include <vector>

#include "debugger/symbols/types/doublest.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/values/valops.h"

namespace {

// Reads through a C++ reference, so that the operators below work on the object referred to. They
// still call check_typedef on the result's type, since a typedef may hide the real kind.
value *coerce_ref(value *v)
{
  return deref_reference_value(v);
}

value *coerce_array(value *v)
{
  return coerce_array_and_function(v);
}

// Turns an enum into an unsigned int, the form in which value_x_binop and value_x_unop pass an
// operand on; a value of another type comes back untouched. The type is looked at through
// typedefs, so a typedef of an enum is converted too.
value *coerce_enum(value *v)
{
  if (TYPE_CODE(check_typedef(VALUE_TYPE(v))) == TYPE_CODE_ENUM)
    return value_cast(builtin_type_unsigned_int, v);
  return v;
}

// The current language's boolean type.
type *language_bool_type(void)
{
  return lang_bool_type();
}

bool is_integral(type *t)
{
  return is_integral_type(t) != 0;
}

// The byte order is that of the program being debugged, not of the host. The bitstring and set
// code uses it to pick which end of a byte holds bit 0.
bool big_endian(void)
{
  return kivarch_byte_order(current_kivarch) == KIVARCH_BIG_ENDIAN;
}

} // namespace

/* ---------------------------------------------------------------- */
/* Wrapping integer operations.                                     */

LONGEST wrapping_add(LONGEST a, LONGEST b)
{
  // Signed overflow is undefined in C++, so these helpers do the work on unsigned numbers, which
  // wrap modulo 2^64, and convert back. INT64_MAX + 1 thus gives INT64_MIN, whatever operands the
  // user typed.
  return static_cast<LONGEST>(static_cast<ULONGEST>(a) + static_cast<ULONGEST>(b));
}

LONGEST wrapping_sub(LONGEST a, LONGEST b)
{
  return static_cast<LONGEST>(static_cast<ULONGEST>(a) - static_cast<ULONGEST>(b));
}

LONGEST wrapping_mul(LONGEST a, LONGEST b)
{
  return static_cast<LONGEST>(static_cast<ULONGEST>(a) * static_cast<ULONGEST>(b));
}

LONGEST wrapping_neg(LONGEST a)
{
  return static_cast<LONGEST>(0 - static_cast<ULONGEST>(a));
}

// Shifts left with only the low six bits of COUNT, because a shift by 64 or more is undefined in
// C++. A count of 64 shifts by 0, 65 by 1, and -1 by 63.
LONGEST wrapping_lsh(LONGEST a, LONGEST count)
{
  return static_cast<LONGEST>(static_cast<ULONGEST>(a) << (static_cast<ULONGEST>(count) & 63));
}

// B must not be zero: signed_op tests for it first, and value_sub passes an element size that it
// has already replaced if it was zero.
LONGEST wrapping_div(LONGEST a, LONGEST b)
{
  // The one quotient that does not fit: it wraps to the dividend.
  if (b == -1)
    return wrapping_neg(a);
  return a / b;
}

LONGEST wrapping_rem(LONGEST a, LONGEST b)
{
  // INT64_MIN % -1 is undefined in C++ although the remainder is plainly 0, so a divisor of -1
  // never reaches the host's operator. As in wrapping_div, the caller must rule out zero.
  if (b == -1)
    return 0;
  return a % b;
}

/* ---------------------------------------------------------------- */
/* Pointer arithmetic.                                              */

LONGEST pointer_math_element_size(type *ptr_type)
{
  type *ptr_target = check_typedef(TYPE_TARGET_TYPE(check_typedef(ptr_type)));
  LONGEST sz = TYPE_LENGTH(ptr_target);
  if (sz == 0) {
    if (TYPE_CODE(ptr_target) == TYPE_CODE_VOID)
      return 1;
    // The message uses the typedef or plain name if there is one, then the struct tag, and has a
    // wording of its own for a type with neither. The code counts on error() not returning, here
    // and in the functions that end with it.
    const char *name = TYPE_NAME(ptr_target);
    if (name == nullptr)
      name = TYPE_TAG_NAME(ptr_target);
    if (name == nullptr)
      error("Cannot perform pointer math on incomplete types, "
            "try casting to a known type, or void *.");
    error("Cannot perform pointer math on incomplete type \"%s\", "
          "try casting to a known type, or void *.",
          name);
  }
  return sz;
}

// Adds a pointer and an integer in either order, scaling the integer by the element size; other
// pairs go to value_binop. Two pointers fail the integral test here, and value_binop then rejects
// them as not being numbers.
value *value_add(value *arg1, value *arg2)
{
  arg1 = coerce_array(arg1);
  arg2 = coerce_array(arg2);
  type *type1 = check_typedef(VALUE_TYPE(arg1));
  type *type2 = check_typedef(VALUE_TYPE(arg2));
  if ((TYPE_CODE(type1) == TYPE_CODE_PTR || TYPE_CODE(type2) == TYPE_CODE_PTR) &&
      (is_integral(type1) || is_integral(type2))) {
    value *valptr = arg1, *valint = arg2;
    type *valptrtype = type1;
    if (TYPE_CODE(type1) != TYPE_CODE_PTR) {
      valptr = arg2;
      valint = arg1;
      valptrtype = type2;
    }
    LONGEST sz = pointer_math_element_size(valptrtype);
    // For an int pointer at 0x1000 with 4-byte elements, adding 3 gives 0x1000 + 12 = 0x100c.
    // Adding -1 works too: the product -4 becomes a huge unsigned offset, and the sum wraps round
    // to 0xffc.
    CORE_ADDR addr =
        value_as_address(valptr) + static_cast<CORE_ADDR>(wrapping_mul(sz, value_as_long(valint)));
    value *retval = value_from_pointer(valptrtype, addr);
    // The new value takes its section from the pointer operand, since the integer has no part in
    // where the result points.
    retval->section = valptr->section;
    return retval;
  }
  return value_binop(arg1, arg2, BINOP_ADD);
}

// Handles pointer minus integer and pointer minus pointer; the rest goes to value_binop. Unlike
// addition this is not symmetric: an integer minus a pointer gets no pointer treatment and is
// refused there.
value *value_sub(value *arg1, value *arg2)
{
  arg1 = coerce_array(arg1);
  arg2 = coerce_array(arg2);
  type *type1 = check_typedef(VALUE_TYPE(arg1));
  type *type2 = check_typedef(VALUE_TYPE(arg2));
  if (TYPE_CODE(type1) == TYPE_CODE_PTR) {
    if (is_integral(type2)) {
      LONGEST sz = pointer_math_element_size(type1);
      return value_from_pointer(type1, value_as_address(arg1) - static_cast<CORE_ADDR>(wrapping_mul(
                                                                    sz, value_as_long(arg2))));
    }
    // Two pointers match when their targets have the same length, not when their types are the
    // same. An int pointer and a float pointer can therefore be subtracted if both targets take 4
    // bytes.
    if (TYPE_CODE(type2) == TYPE_CODE_PTR &&
        TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(type1))) ==
            TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(type2)))) {
      LONGEST sz = TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(type1)));
      // Two void pointers have equal target lengths of 0. Asking pointer_math_element_size turns
      // that into 1, so the difference is in bytes and the division is defined; for an incomplete
      // struct it raises the error instead.
      if (sz == 0)
        sz = pointer_math_element_size(type1);
      // The difference is counted in elements: 0x1010 - 0x1000 is 16 bytes, which with 4-byte
      // elements gives 4. If the first pointer is the lower one the result is negative, and a part
      // of an element is dropped towards zero.
      LONGEST diff = wrapping_sub(value_as_long(arg1), value_as_long(arg2));
      return value_from_longest(builtin_type_long, wrapping_div(diff, sz));
    }
    error("First argument of `-' is a pointer and second argument is neither\n"
          "an integer nor a pointer of the same type.");
  }
  return value_binop(arg1, arg2, BINOP_SUB);
}

/* ---------------------------------------------------------------- */
/* Subscripts.                                                      */

value *value_subscripted_rvalue(value *array, value *idx, int lowerbound)
{
  type *array_type = check_typedef(VALUE_TYPE(array));
  type *elt_type = check_typedef(TYPE_TARGET_TYPE(array_type));
  LONGEST elt_size = TYPE_LENGTH(elt_type);
  LONGEST index = value_as_long(idx);
  // The offset counts from the lower bound, not from zero: with a lower bound of 1 and 4-byte
  // elements, index 3 lies at byte 8.
  LONGEST elt_offs = wrapping_mul(elt_size, wrapping_sub(index, lowerbound));
  // The whole element must lie inside the array's bytes (bounds from
  // damaged debug information may say otherwise).
  if (index < lowerbound || elt_offs >= TYPE_LENGTH(array_type) || elt_offs > INT_MAX ||
      elt_offs + elt_size > TYPE_LENGTH(array_type))
    error("no such vector element");
  value *v = allocate_value(elt_type);
  // If the array's contents have not been fetched yet, the element is left unfetched as well. The
  // place copied below is what a later fetch has to go by, so it must be filled in for lazy
  // elements too.
  if (VALUE_LAZY(array))
    v->lazy = 1;
  else
    memcpy(VALUE_CONTENTS_RAW(v), VALUE_CONTENTS(array) + elt_offs, static_cast<size_t>(elt_size));
  // An element of a debugger variable is marked as a component of it, since the location refers to
  // the whole variable and only the offset singles out the element. Other kinds of place are
  // passed on unchanged.
  v->lval = VALUE_LVAL(array) == LVAL_INTERNALVAR ? LVAL_INTERNALVAR_COMPONENT : VALUE_LVAL(array);
  v->location = array->location;
  v->regnum = array->regnum;
  // Offsets add up over nested subscripts: element 2 of 4-byte items in a row that itself starts
  // at offset 12 gets offset 20.
  v->offset = array->offset + static_cast<int>(elt_offs);
  v->frame_id = array->frame_id;
  v->section = array->section;
  return v;
}

// Chooses between two ways to subscript. Arrays outside memory, and in-range indexes in languages
// without C-style arrays, are cut out of the array value by value_subscripted_rvalue. The others
// become pointer arithmetic, which applies no bounds, as a C user expects. Bitstrings are handled
// apart because their elements are single bits.
value *value_subscript(value *array, value *idx)
{
  int c_style = current_language_c_style_arrays();
  array = coerce_ref(array);
  type *tarray = check_typedef(VALUE_TYPE(array));

  if (TYPE_CODE(tarray) == TYPE_CODE_ARRAY || TYPE_CODE(tarray) == TYPE_CODE_STRING) {
    type *range_type = TYPE_INDEX_TYPE(tarray);
    LONGEST lowerbound, upperbound;
    get_discrete_bounds(range_type, &lowerbound, &upperbound);
    if (VALUE_LVAL(array) != LVAL_MEMORY)
      return value_subscripted_rvalue(array, idx, static_cast<int>(lowerbound));
    if (!c_style) {
      LONGEST index = value_as_long(idx);
      if (index >= lowerbound && index <= upperbound)
        return value_subscripted_rvalue(array, idx, static_cast<int>(lowerbound));
      // An upper bound of -1 or less, as an array with no known size may have, gives no warning,
      // since the index cannot be judged against it. Either way the access goes on as pointer
      // arithmetic, and setting c_style is what lets it pass the test at the end.
      if (upperbound > -1)
        warning("array or string index out of range");
      c_style = 1;
    }
    // Pointer arithmetic starts at the first element, so the lower bound has to come off the index
    // first: with bounds 1 to 10, index 12 becomes offset 11. tarray still describes the array
    // after the coercion below, so the bitstring test that follows does not match.
    if (lowerbound != 0) {
      value *bound = value_from_longest(builtin_type_int, lowerbound);
      idx = value_sub(idx, bound);
    }
    array = value_coerce_array(array);
  }

  if (TYPE_CODE(tarray) == TYPE_CODE_BITSTRING) {
    type *range_type = TYPE_INDEX_TYPE(tarray);
    LONGEST index = value_as_long(idx);
    LONGEST lowerbound, upperbound;
    get_discrete_bounds(range_type, &lowerbound, &upperbound);
    if (index < lowerbound || index > upperbound)
      error("bitstring index out of range");
    // With a lower bound of 0, index 10 falls in byte 1 at bit 2, counted from the low end. On a
    // big-endian target the count runs from the high end, giving bit 5.
    index -= lowerbound;
    int offset = static_cast<int>(index / 8);
    int byte = static_cast<signed char>(VALUE_CONTENTS(array)[offset]);
    int bit_index = static_cast<int>(index % 8);
    if (big_endian())
      bit_index = 7 - bit_index;
    value *v = value_from_longest(language_bool_type(), (byte >> bit_index) & 1);
    // The result records which bit it stands for as well as its value, so that it denotes a
    // one-bit field inside the byte and not a whole object.
    v->bitpos = bit_index;
    v->bitsize = 1;
    v->lval =
        VALUE_LVAL(array) == LVAL_INTERNALVAR ? LVAL_INTERNALVAR_COMPONENT : VALUE_LVAL(array);
    v->location = array->location;
    v->offset = offset + array->offset;
    return v;
  }

  if (c_style)
    return value_ind(value_add(array, idx));
  error("not an array or string");
}

/* ---------------------------------------------------------------- */
/* Binary operators on numbers.                                     */

namespace {

// The power function is all the debugger takes from the math library (the
// C library has the rest), so that library is loaded at the first
// exponentiation instead of at every start of the program.
using powl_ftype = long double (*)(long double, long double);

powl_ftype host_powl()
{
  // The static initializer runs once, so the library is looked up a single time. A failure is
  // remembered too: later calls return null again without another attempt, and checked_pow reports
  // it each time. The library is never closed, because the function pointer stays in use.
  static powl_ftype fn = []() -> powl_ftype {
    void *lib = dlopen(LIBM_SO, RTLD_NOW | RTLD_LOCAL);
    return lib != nullptr ? reinterpret_cast<powl_ftype>(dlsym(lib, "powl")) : nullptr;
  }();
  return fn;
}

// Raises a power and turns the math library's errors into debugger errors. errno must be cleared
// first, since a successful call leaves an old value in place, and that would look like a failure.
// A negative base with a fractional exponent is one case that ends in an error.
DOUBLEST checked_pow(DOUBLEST a, DOUBLEST b)
{
  powl_ftype pow_fn = host_powl();
  if (pow_fn == nullptr)
    error("Cannot perform exponentiation: the math library %s cannot be loaded", LIBM_SO);
  errno = 0;
  DOUBLEST v = pow_fn(a, b);
  if (errno)
    error("Cannot perform exponentiation: %s", safe_strerror(errno));
  return v;
}

// An integer power through the host's floating power function, brought
// back to an integer without the host's undefined conversion.
LONGEST integer_pow(LONGEST a, LONGEST b, bool is_unsigned)
{
  DOUBLEST base =
      is_unsigned ? static_cast<DOUBLEST>(static_cast<ULONGEST>(a)) : static_cast<DOUBLEST>(a);
  DOUBLEST expo =
      is_unsigned ? static_cast<DOUBLEST>(static_cast<ULONGEST>(b)) : static_cast<DOUBLEST>(b);
  DOUBLEST r = checked_pow(base, expo);
  // Only a NaN differs from itself. It has no integer counterpart, and converting it would be
  // undefined, so it becomes 0.
  if (r != r)
    return 0;
  if (is_unsigned) {
    // 2^64 is the first value that no longer fits, hence the >=. Results from there on become -1,
    // which unsigned_op reads back as the largest unsigned number, 18446744073709551615.
    if (r >= 18446744073709551616.0L)
      return -1;
    if (r <= 0)
      return 0;
    return static_cast<LONGEST>(static_cast<ULONGEST>(r));
  }
  // Signed results stop at the ends of the range: 2 to the power 64 gives INT64_MAX. Results in
  // range lose their fraction, so 2 to the power -1 is 0.5 and gives 0.
  if (r >= 9223372036854775808.0L)
    return INT64_MAX;
  if (r <= -9223372036854775808.0L)
    return INT64_MIN;
  return static_cast<LONGEST>(r);
}

// Handles a pair in which at least one operand is floating; an integer partner is converted to
// floating point first. Division by zero is not refused as it is for integers. Comparisons do not
// belong here, as value_equal and value_less compare such pairs themselves.
value *float_binop(value *arg1, value *arg2, int op)
{
  DOUBLEST v1 = value_as_double(arg1);
  DOUBLEST v2 = value_as_double(arg2);
  DOUBLEST v;
  switch (op) {
  case BINOP_ADD: v = v1 + v2; break;
  case BINOP_SUB: v = v1 - v2; break;
  case BINOP_MUL: v = v1 * v2; break;
  case BINOP_DIV: v = v1 / v2; break;
  case BINOP_EXP: v = checked_pow(v1, v2); break;
  default: error("Integer-only operation on floating point number.");
  }
  int double_bit = kivarch_double_bit(current_kivarch);
  type *result_type;
  // The result is a double unless an operand is wider than the target's double, so float plus
  // float also gives a double. A 12-byte long double is 96 bits against 64 and makes the result
  // long double.
  if (TYPE_LENGTH(check_typedef(VALUE_TYPE(arg1))) * 8 > double_bit ||
      TYPE_LENGTH(check_typedef(VALUE_TYPE(arg2))) * 8 > double_bit)
    result_type = builtin_type_long_double;
  else
    result_type = builtin_type_double;
  value *val = allocate_value(result_type);
  store_typed_floating(VALUE_CONTENTS_RAW(val), check_typedef(result_type), v);
  return val;
}

// Applies when both operands are booleans; a boolean paired with an integer goes through the
// ordinary promotion in value_binop. The result has the first operand's type, and operators
// outside the list raise an error.
value *bool_binop(value *arg1, value *arg2, int op)
{
  LONGEST v1 = value_as_long(arg1);
  LONGEST v2 = value_as_long(arg2);
  LONGEST v;
  switch (op) {
  case BINOP_BITWISE_AND: v = v1 & v2; break;
  case BINOP_BITWISE_IOR: v = v1 | v2; break;
  case BINOP_BITWISE_XOR: v = v1 ^ v2; break;
  case BINOP_EQUAL: v = v1 == v2; break;
  case BINOP_NOTEQUAL: v = v1 != v2; break;
  default: error("Invalid operation on booleans.");
  }
  type *result_type = VALUE_TYPE(arg1);
  value *val = allocate_value(result_type);
  store_signed_integer(VALUE_CONTENTS_RAW(val), TYPE_LENGTH(check_typedef(result_type)), v);
  return val;
}

// Works on operands that value_binop has already cut to the promoted length. Overflow wraps by the
// rules of unsigned arithmetic. A zero divisor is an error for division and remainder, but MOD
// returns the dividend, so 7 MOD 0 is 7.
ULONGEST unsigned_op(ULONGEST v1, ULONGEST v2, int op)
{
  switch (op) {
  case BINOP_ADD: return v1 + v2;
  case BINOP_SUB: return v1 - v2;
  case BINOP_MUL: return v1 * v2;
  case BINOP_DIV:
  case BINOP_REM:
    if (v2 == 0)
      error("Division by zero");
    return op == BINOP_DIV ? v1 / v2 : v1 % v2;
  case BINOP_MOD:
    if (v2 == 0)
      return v1;
    return v1 - v2 * (v1 / v2);
  case BINOP_EXP:
    return static_cast<ULONGEST>(
        integer_pow(static_cast<LONGEST>(v1), static_cast<LONGEST>(v2), true));
  case BINOP_LSH: return v1 << (v2 & 63);
  case BINOP_RSH: return v1 >> (v2 & 63);
  case BINOP_BITWISE_AND: return v1 & v2;
  case BINOP_BITWISE_IOR: return v1 | v2;
  case BINOP_BITWISE_XOR: return v1 ^ v2;
  case BINOP_LOGICAL_AND: return v1 && v2;
  case BINOP_LOGICAL_OR: return v1 || v2;
  case BINOP_MIN: return v1 < v2 ? v1 : v2;
  case BINOP_MAX: return v1 > v2 ? v1 : v2;
  case BINOP_EQUAL: return v1 == v2;
  case BINOP_NOTEQUAL: return v1 != v2;
  case BINOP_LESS: return v1 < v2;
  case BINOP_GTR: return v1 > v2;
  case BINOP_LEQ: return v1 <= v2;
  case BINOP_GEQ: return v1 >= v2;
  default: error("Invalid binary operation on numbers.");
  }
}

// The signed counterpart of unsigned_op. Addition, subtraction, multiplication, division and left
// shift go through the wrapping helpers, since doing them directly on LONGEST could be undefined
// for extreme operands.
LONGEST signed_op(LONGEST v1, LONGEST v2, int op)
{
  switch (op) {
  case BINOP_ADD: return wrapping_add(v1, v2);
  case BINOP_SUB: return wrapping_sub(v1, v2);
  case BINOP_MUL: return wrapping_mul(v1, v2);
  case BINOP_DIV:
    if (v2 == 0)
      error("Division by zero");
    return wrapping_div(v1, v2);
  case BINOP_REM:
    if (v2 == 0)
      error("Division by zero");
    return wrapping_rem(v1, v2);
  case BINOP_MOD: {
    // The result takes the sign of the divisor.
    if (v2 == 0)
      return v1;
    LONGEST q = wrapping_div(v1, v2);
    if (q < 0 && wrapping_mul(q, v2) != v1)
      q--;
    return wrapping_sub(v1, wrapping_mul(v2, q));
  }
  case BINOP_EXP: return integer_pow(v1, v2, false);
  case BINOP_LSH: return wrapping_lsh(v1, v2);
  // Shifting the signed operand keeps its sign, so -8 >> 1 is -4, where unsigned_op would shift in
  // zeros. The count is cut to six bits as in wrapping_lsh.
  case BINOP_RSH: return v1 >> (static_cast<ULONGEST>(v2) & 63);
  case BINOP_BITWISE_AND: return v1 & v2;
  case BINOP_BITWISE_IOR: return v1 | v2;
  case BINOP_BITWISE_XOR: return v1 ^ v2;
  case BINOP_LOGICAL_AND: return v1 && v2;
  case BINOP_LOGICAL_OR: return v1 || v2;
  case BINOP_MIN: return v1 < v2 ? v1 : v2;
  case BINOP_MAX: return v1 > v2 ? v1 : v2;
  case BINOP_EQUAL: return v1 == v2;
  case BINOP_LESS: return v1 < v2;
  default: error("Invalid binary operation on numbers.");
  }
}

} // namespace

// Computes OP on two numbers after reading through references. The order of the tests matters:
// non-numbers are refused first, then a floating operand decides, then a pair of booleans, and
// only integers reach the promotion rules. Pointers are refused, which is why value_add and
// value_sub deal with them beforehand.
value *value_binop(value *arg1, value *arg2, int op)
{
  arg1 = coerce_ref(arg1);
  arg2 = coerce_ref(arg2);
  type *type1 = check_typedef(VALUE_TYPE(arg1));
  type *type2 = check_typedef(VALUE_TYPE(arg2));

  if ((TYPE_CODE(type1) != TYPE_CODE_FLT && !is_integral(type1)) ||
      (TYPE_CODE(type2) != TYPE_CODE_FLT && !is_integral(type2)))
    error("Argument to arithmetic operation not a number or boolean.");

  if (TYPE_CODE(type1) == TYPE_CODE_FLT || TYPE_CODE(type2) == TYPE_CODE_FLT)
    return float_binop(arg1, arg2, op);
  if (TYPE_CODE(type1) == TYPE_CODE_BOOL && TYPE_CODE(type2) == TYPE_CODE_BOOL)
    return bool_binop(arg1, arg2, op);

  // Promotion: operands shorter than int become (signed) int; the longer
  // operand decides, and equal lengths are unsigned when either is.
  int int_len = TYPE_LENGTH(check_typedef(builtin_type_int));
  int promoted_len1 = TYPE_LENGTH(type1);
  int promoted_len2 = TYPE_LENGTH(type2);
  int is_unsigned1 = TYPE_UNSIGNED(type1) ? 1 : 0;
  int is_unsigned2 = TYPE_UNSIGNED(type2) ? 1 : 0;
  // An unsigned type shorter than int loses its unsignedness, because int can hold all its values.
  // An unsigned short plus an int is thus a signed operation of int length.
  if (promoted_len1 < int_len) {
    is_unsigned1 = 0;
    promoted_len1 = int_len;
  }
  if (promoted_len2 < int_len) {
    is_unsigned2 = 0;
    promoted_len2 = int_len;
  }
  int result_len;
  int unsigned_operation;
  // The longer operand alone settles the signedness: a 4-byte unsigned int with an 8-byte long is
  // signed, as long can hold every unsigned int. With a 4-byte int instead the lengths are equal,
  // and the operation is unsigned.
  if (promoted_len1 > promoted_len2) {
    unsigned_operation = is_unsigned1;
    result_len = promoted_len1;
  } else if (promoted_len2 > promoted_len1) {
    unsigned_operation = is_unsigned2;
    result_len = promoted_len2;
  } else {
    unsigned_operation = is_unsigned1 || is_unsigned2;
    result_len = promoted_len1;
  }

  int long_len = kivarch_long_bit(current_kivarch) / 8;
  value *val;
  if (unsigned_operation) {
    ULONGEST v1 = static_cast<ULONGEST>(value_as_long(arg1));
    ULONGEST v2 = static_cast<ULONGEST>(value_as_long(arg2));
    // A negative int arrives sign-extended to 64 bits. Cutting it to the operation's length gives
    // the number C would use: -1 at 4 bytes becomes 4294967295. At 8 bytes there is nothing to
    // cut, and the shift by 64 that would build the mask is undefined.
    if (result_len < 8) {
      ULONGEST mask = (static_cast<ULONGEST>(1) << (result_len * 8)) - 1;
      v1 &= mask;
      v2 &= mask;
    }
    ULONGEST v = unsigned_op(v1, v2, op);
    // Integer results are at least as long as the target's long, even for two ints. The long long
    // types are used only when the operation is wider than that, for example 8-byte operands on a
    // target with a 4-byte long.
    type *result_type =
        result_len > long_len ? builtin_type_unsigned_long_long : builtin_type_unsigned_long;
    val = allocate_value(result_type);
    store_unsigned_integer(VALUE_CONTENTS_RAW(val), TYPE_LENGTH(check_typedef(result_type)), v);
  } else {
    LONGEST v = signed_op(value_as_long(arg1), value_as_long(arg2), op);
    type *result_type = result_len > long_len ? builtin_type_long_long : builtin_type_long;
    val = allocate_value(result_type);
    store_signed_integer(VALUE_CONTENTS_RAW(val), TYPE_LENGTH(check_typedef(result_type)), v);
  }
  return val;
}

/* ---------------------------------------------------------------- */
/* Comparisons.                                                     */

int value_logical_not(value *arg1)
{
  arg1 = coerce_array(arg1);
  arg1 = coerce_enum(arg1);
  type *type1 = check_typedef(VALUE_TYPE(arg1));
  // Floating numbers are compared as numbers because negative zero has its sign bit set; the byte
  // test below would take it for true.
  if (TYPE_CODE(type1) == TYPE_CODE_FLT)
    return value_as_double(arg1) == 0;
  int len = TYPE_LENGTH(type1);
  const unsigned char *p = VALUE_CONTENTS(arg1);
  for (int i = 0; i < len; i++)
    if (p[i])
      return 0;
  return 1;
}

// Orders two strings as strcmp does, by sign of the result, but by their type lengths, so embedded
// null bytes take part. Bytes compare as signed, which puts 0x80 (-128) before 'a'. When one
// string is the start of the other the shorter comes first: "ab" is less than "abc".
int compare_string_values(value *arg1, value *arg2)
{
  int len1 = TYPE_LENGTH(check_typedef(VALUE_TYPE(arg1)));
  int len2 = TYPE_LENGTH(check_typedef(VALUE_TYPE(arg2)));
  const signed char *s1 = reinterpret_cast<const signed char *>(VALUE_CONTENTS(arg1));
  const signed char *s2 = reinterpret_cast<const signed char *>(VALUE_CONTENTS(arg2));
  int len = len1 < len2 ? len1 : len2;
  for (int i = 0; i < len; i++) {
    if (s1[i] < s2[i])
      return -1;
    if (s1[i] > s2[i])
      return 1;
  }
  if (len1 < len2)
    return -1;
  if (len1 > len2)
    return 1;
  return 0;
}

// The tests go from numeric to raw. Numbers are compared by value, so that an int equals a double
// of the same value; a pointer and an integer are compared as addresses. Only then are two values
// of the same kind and length compared byte by byte.
int value_equal(value *arg1, value *arg2)
{
  arg1 = coerce_array(arg1);
  arg2 = coerce_array(arg2);
  type *type1 = check_typedef(VALUE_TYPE(arg1));
  type *type2 = check_typedef(VALUE_TYPE(arg2));
  int code1 = TYPE_CODE(type1);
  int code2 = TYPE_CODE(type2);
  bool is_int1 = is_integral(type1);
  bool is_int2 = is_integral(type2);

  if (is_int1 && is_int2)
    return static_cast<int>(value_as_long(value_binop(arg1, arg2, BINOP_EQUAL)) != 0);
  if ((code1 == TYPE_CODE_FLT || is_int1) && (code2 == TYPE_CODE_FLT || is_int2))
    return value_as_double(arg1) == value_as_double(arg2);
  if (code1 == TYPE_CODE_PTR && is_int2)
    return value_as_address(arg1) == static_cast<CORE_ADDR>(value_as_long(arg2));
  if (code2 == TYPE_CODE_PTR && is_int1)
    return static_cast<CORE_ADDR>(value_as_long(arg1)) == value_as_address(arg2);
  if (code1 == code2 && TYPE_LENGTH(type1) == TYPE_LENGTH(type2))
    return memcmp(VALUE_CONTENTS(arg1), VALUE_CONTENTS(arg2),
                  static_cast<size_t>(TYPE_LENGTH(type1))) == 0;
  // Only strings of different lengths get here, as equal lengths were settled by the byte
  // comparison. They come out unequal instead of raising the type error below.
  if (code1 == TYPE_CODE_STRING && code2 == TYPE_CODE_STRING)
    return compare_string_values(arg1, arg2) == 0;
  error("Invalid type combination in equality test.");
}

int value_less(value *arg1, value *arg2)
{
  arg1 = coerce_array(arg1);
  arg2 = coerce_array(arg2);
  type *type1 = check_typedef(VALUE_TYPE(arg1));
  type *type2 = check_typedef(VALUE_TYPE(arg2));
  int code1 = TYPE_CODE(type1);
  int code2 = TYPE_CODE(type2);
  bool is_int1 = is_integral(type1);
  bool is_int2 = is_integral(type2);

  if (is_int1 && is_int2)
    return static_cast<int>(value_as_long(value_binop(arg1, arg2, BINOP_LESS)) != 0);
  if ((code1 == TYPE_CODE_FLT || is_int1) && (code2 == TYPE_CODE_FLT || is_int2))
    return value_as_double(arg1) < value_as_double(arg2);
  // Two pointers need a case of their own here, unlike in value_equal: comparing bytes can show
  // that they are equal, but on a little-endian target it would not put them in address order.
  if (code1 == TYPE_CODE_PTR && code2 == TYPE_CODE_PTR)
    return value_as_address(arg1) < value_as_address(arg2);
  if (code1 == TYPE_CODE_PTR && is_int2)
    return value_as_address(arg1) < static_cast<CORE_ADDR>(value_as_long(arg2));
  if (code2 == TYPE_CODE_PTR && is_int1)
    return static_cast<CORE_ADDR>(value_as_long(arg1)) < value_as_address(arg2);
  if (code1 == TYPE_CODE_STRING && code2 == TYPE_CODE_STRING)
    return compare_string_values(arg1, arg2) < 0;
  error("Invalid type combination in ordering comparison.");
}

/* ---------------------------------------------------------------- */
/* Unary operators.                                                 */

// The type a unary operation on ARG gives: the operand's own type (its
// typedef name kept), or for a reference the type it refers to, so that
// negating a reference gives a number and not a reference to an address.
static type *unop_result_type(value *arg)
{
  type *own = VALUE_TYPE(arg);
  type *resolved = check_typedef(own);
  return TYPE_CODE(resolved) == TYPE_CODE_REF ? TYPE_TARGET_TYPE(resolved) : own;
}

value *value_neg(value *arg1)
{
  // The result type must be taken before coerce_ref replaces the operand, since it is worked out
  // from the original type.
  type *result_type = unop_result_type(arg1);
  arg1 = coerce_ref(arg1);
  type *t = check_typedef(VALUE_TYPE(arg1));
  if (TYPE_CODE(t) == TYPE_CODE_FLT)
    return value_from_double(result_type, -value_as_double(arg1));
  if (is_integral(t)) {
    // Operands shorter than int are promoted as in C, so negating an unsigned char 1 gives the int
    // -1. Longer ones keep their type. The most negative 64-bit number wraps to itself.
    if (TYPE_LENGTH(t) < TYPE_LENGTH(check_typedef(builtin_type_int)))
      result_type = builtin_type_int;
    return value_from_longest(result_type, wrapping_neg(value_as_long(arg1)));
  }
  error("Argument to negate operation not a number.");
}

value *value_complement(value *arg1)
{
  type *result_type = unop_result_type(arg1);
  arg1 = coerce_ref(arg1);
  type *t = check_typedef(VALUE_TYPE(arg1));
  if (!is_integral(t))
    error("Argument to complement operation not an integer or boolean.");
  if (TYPE_LENGTH(t) < TYPE_LENGTH(check_typedef(builtin_type_int)))
    result_type = builtin_type_int;
  // Inverts all 64 bits of the widened operand; the promotion above makes ~ on a char holding 0
  // the int -1.
  return value_from_longest(result_type, ~value_as_long(arg1));
}

/* ---------------------------------------------------------------- */
/* Sets.                                                            */

int value_bit_index(type *t, const unsigned char *valaddr, int index)
{
  LONGEST low_bound, high_bound;
  type *range = TYPE_FIELD_TYPE(t, 0);
  if (get_discrete_bounds(range, &low_bound, &high_bound) < 0)
    return -2;
  if (index < low_bound || index > high_bound)
    return -1;
  LONGEST rel_index = index - low_bound;
  // A set whose bounds claim more bits than its bytes hold.
  if (rel_index / 8 >= TYPE_LENGTH(t))
    return -1;
  // With a low bound of 10, index 13 is the relative index 3: byte 0, bit 3 from the low end, or
  // bit 4 on a big-endian target. The low bound has to be subtracted first, since the set stores
  // no bits for indexes below it.
  unsigned word = valaddr[rel_index / 8];
  int bit = static_cast<int>(rel_index % 8);
  if (big_endian())
    bit = 7 - bit;
  return (word >> bit) & 1;
}

value *value_in(value *element, value *set)
{
  type *settype = check_typedef(VALUE_TYPE(set));
  type *eltype = check_typedef(VALUE_TYPE(element));
  // A subrange element is judged by the type it is a range of, so a value declared as 1..5 is
  // accepted as an integer.
  if (TYPE_CODE(eltype) == TYPE_CODE_RANGE)
    eltype = TYPE_TARGET_TYPE(eltype);
  if (TYPE_CODE(settype) != TYPE_CODE_SET)
    error("Second argument of 'IN' has wrong type");
  if (TYPE_CODE(eltype) != TYPE_CODE_INT && TYPE_CODE(eltype) != TYPE_CODE_CHAR &&
      TYPE_CODE(eltype) != TYPE_CODE_ENUM && TYPE_CODE(eltype) != TYPE_CODE_BOOL)
    error("First argument of 'IN' has wrong type");
  int member =
      value_bit_index(settype, VALUE_CONTENTS(set), static_cast<int>(value_as_long(element)));
  // Both negative codes of value_bit_index end here, so an unusable bound and an index outside the
  // set give the same message. What remains is 0 or 1.
  if (member < 0)
    error("First argument of 'IN' not in range");
  return value_from_longest(language_bool_type(), member);
}

/* ---------------------------------------------------------------- */
/* Concatenation and repetition.                                    */

value *value_concat(value *arg1, value *arg2)
{
  value *inval1 = arg1, *inval2 = arg2;
  // An integer operand comes first, as the repeat count.
  if (TYPE_CODE(check_typedef(VALUE_TYPE(arg2))) == TYPE_CODE_INT) {
    inval1 = arg2;
    inval2 = arg1;
  }
  type *type1 = check_typedef(VALUE_TYPE(inval1));
  type *type2 = check_typedef(VALUE_TYPE(inval2));
  int code1 = TYPE_CODE(type1);
  int code2 = TYPE_CODE(type2);

  if (code1 == TYPE_CODE_INT) {
    LONGEST count = value_as_long(inval1);
    if (code2 == TYPE_CODE_STRING || code2 == TYPE_CODE_CHAR) {
      int inval2len = code2 == TYPE_CODE_CHAR ? 1 : TYPE_LENGTH(type2);
      // Refuse counts below one and sizes that do not fit before
      // allocating anything.
      if (count < 1 || count > INT_MAX)
        error("Invalid number %d of repetitions.", static_cast<int>(count < INT_MIN   ? INT_MIN
                                                                    : count > INT_MAX ? INT_MAX
                                                                                      : count));
      // Dividing avoids computing a product that might not fit in an int: for a 3-byte string the
      // largest count is 2147483647 / 3 = 715827882. An empty string skips the test, which would
      // divide by zero, and repeats to an empty string.
      if (inval2len > 0 && count > INT_MAX / inval2len)
        error("Invalid number %d of repetitions.", static_cast<int>(count < INT_MIN   ? INT_MIN
                                                                    : count > INT_MAX ? INT_MAX
                                                                                      : count));
      std::string bytes;
      bytes.reserve(static_cast<size_t>(count * inval2len));
      if (code2 == TYPE_CODE_CHAR) {
        char c = static_cast<char>(value_as_long(inval2));
        bytes.assign(static_cast<size_t>(count), c);
      } else {
        const char *s = reinterpret_cast<const char *>(VALUE_CONTENTS(inval2));
        for (LONGEST i = 0; i < count; i++)
          bytes.append(s, static_cast<size_t>(inval2len));
      }
      return value_string(bytes.data(), static_cast<int>(bytes.size()));
    }
    if (code2 == TYPE_CODE_BITSTRING || code2 == TYPE_CODE_BOOL)
      error("unimplemented support for bitstring/boolean repeats");
    error("can't repeat values of that type");
  }
  if (code1 == TYPE_CODE_STRING || code1 == TYPE_CODE_CHAR) {
    if (code2 != TYPE_CODE_STRING && code2 != TYPE_CODE_CHAR)
      error("Strings can only be concatenated with other strings.");
    // A character adds one byte and a string adds its whole type length, so null bytes inside a
    // string are kept. The total is checked against INT_MAX before it is narrowed to the int
    // length of value_string.
    std::string bytes;
    if (code1 == TYPE_CODE_CHAR)
      bytes.push_back(static_cast<char>(value_as_long(inval1)));
    else
      bytes.append(reinterpret_cast<const char *>(VALUE_CONTENTS(inval1)),
                   static_cast<size_t>(TYPE_LENGTH(type1)));
    if (code2 == TYPE_CODE_CHAR)
      bytes.push_back(static_cast<char>(value_as_long(inval2)));
    else
      bytes.append(reinterpret_cast<const char *>(VALUE_CONTENTS(inval2)),
                   static_cast<size_t>(TYPE_LENGTH(type2)));
    if (bytes.size() > static_cast<size_t>(INT_MAX))
      error("Concatenated string too long.");
    return value_string(bytes.data(), static_cast<int>(bytes.size()));
  }
  if (code1 == TYPE_CODE_BITSTRING || code1 == TYPE_CODE_BOOL) {
    if (code2 != TYPE_CODE_BITSTRING && code2 != TYPE_CODE_BOOL)
      error("Bitstrings or booleans can only be concatenated with other bitstrings or "
            "booleans.");
    error("unimplemented support for bitstring/boolean concatenation.");
  }
  error("illegal operands for concatenation.");
}

/* ---------------------------------------------------------------- */
/* Operators on class objects.                                      */

int binop_user_defined_p(int op, value *arg1, value *arg2)
{
  if (op == BINOP_ASSIGN || op == BINOP_CONCAT)
    return 0;
  for (value *arg : {arg1, arg2}) {
    type *t = check_typedef(VALUE_TYPE(arg));
    if (TYPE_CODE(t) == TYPE_CODE_REF)
      t = check_typedef(TYPE_TARGET_TYPE(t));
    if (TYPE_CODE(t) == TYPE_CODE_STRUCT)
      return 1;
  }
  return 0;
}

// Taking an address answers 0 even for a struct. For the other operators, references are followed
// until something else is found.
int unop_user_defined_p(int op, value *arg1)
{
  if (op == UNOP_ADDR)
    return 0;
  type *t = check_typedef(VALUE_TYPE(arg1));
  while (TYPE_CODE(t) == TYPE_CODE_REF)
    t = check_typedef(TYPE_TARGET_TYPE(t));
  return TYPE_CODE(t) == TYPE_CODE_STRUCT;
}

namespace {

// Looks up the operator function NAME for ARG1 and calls it. ARGVEC holds the object's address
// first, then the operands, then a null that ends the list; NARGS counts the object too. The
// lookup gets the address of arg1 and so may replace it.
value *call_operator(value *arg1, value **argvec, int nargs, const char *name, int noside)
{
  int static_memfuncp = 0;
  value *fn = value_struct_elt(&arg1, argvec, name, &static_memfuncp, "structure");
  if (fn == nullptr)
    error("member function %s not found", name);
  value **args = argvec;
  // A static member function takes no object, so the address in front is skipped and the count
  // drops by one.
  if (static_memfuncp) {
    args = argvec + 1;
    nargs--;
  }
  // When only the type is wanted, a zero of the function's return type stands in for the result
  // and nothing runs in the target. The lookup above has been done by then, so a missing operator
  // is reported in this mode as well.
  if (noside == EVAL_MODE_NO_SIDE_EFFECTS) {
    type *return_type = TYPE_TARGET_TYPE(check_typedef(VALUE_TYPE(fn)));
    return value_zero(return_type, VALUE_LVAL(arg1));
  }
  return value_target.call_function_by_hand(fn, nargs, args);
}

} // namespace

// Runs a binary operator defined by the class of ARG1, which must be a struct once references are
// read through; a struct on the right alone is not enough. OTHEROP matters only for
// BINOP_ASSIGN_MODIFY, where it names the operation joined to the assignment: BINOP_ADD gives
// "operator+=".
value *value_x_binop(value *arg1, value *arg2, int op, int otherop, int noside)
{
  arg1 = coerce_enum(coerce_ref(arg1));
  arg2 = coerce_enum(coerce_ref(arg2));
  if (TYPE_CODE(check_typedef(VALUE_TYPE(arg1))) != TYPE_CODE_STRUCT)
    error("Can't do that binary op on that type");

  const char *text;
  switch (op) {
  case BINOP_ADD: text = "+"; break;
  case BINOP_SUB: text = "-"; break;
  case BINOP_MUL: text = "*"; break;
  case BINOP_DIV: text = "/"; break;
  case BINOP_REM: text = "%"; break;
  case BINOP_LSH: text = "<<"; break;
  case BINOP_RSH: text = ">>"; break;
  case BINOP_LOGICAL_AND: text = "&&"; break;
  case BINOP_LOGICAL_OR: text = "||"; break;
  case BINOP_BITWISE_AND: text = "&"; break;
  case BINOP_BITWISE_IOR: text = "|"; break;
  case BINOP_BITWISE_XOR: text = "^"; break;
  case BINOP_EQUAL: text = "=="; break;
  case BINOP_NOTEQUAL: text = "!="; break;
  case BINOP_LESS: text = "<"; break;
  case BINOP_GTR: text = ">"; break;
  case BINOP_LEQ: text = "<="; break;
  case BINOP_GEQ: text = ">="; break;
  case BINOP_ASSIGN: text = "="; break;
  case BINOP_SUBSCRIPT: text = "[]"; break;
  case BINOP_MIN: text = "<?"; break;
  case BINOP_MAX: text = ">?"; break;
  case BINOP_ASSIGN_MODIFY:
    switch (otherop) {
    case BINOP_ADD: text = "+="; break;
    case BINOP_SUB: text = "-="; break;
    case BINOP_MUL: text = "*="; break;
    case BINOP_DIV: text = "/="; break;
    case BINOP_REM: text = "%="; break;
    case BINOP_BITWISE_AND: text = "&="; break;
    case BINOP_BITWISE_IOR: text = "|="; break;
    case BINOP_BITWISE_XOR: text = "^="; break;
    default: error("Invalid binary operation specified.");
    }
    break;
  default: error("Invalid binary operation specified.");
  }
  std::string name = std::string("operator") + text;
  value *argvec[3] = {value_addr(arg1), arg2, nullptr};
  return call_operator(arg1, argvec, 2, name.c_str(), noside);
}

// The unary form of value_x_binop: the object's address is the only argument, except for the
// postfix operators.
value *value_x_unop(value *arg1, int op, int noside)
{
  arg1 = coerce_enum(coerce_ref(arg1));
  if (TYPE_CODE(check_typedef(VALUE_TYPE(arg1))) != TYPE_CODE_STRUCT)
    error("Can't do that unary op on that type");
  const char *text;
  int nargs = 1;
  switch (op) {
  case UNOP_NEG: text = "-"; break;
  case UNOP_LOGICAL_NOT: text = "!"; break;
  case UNOP_COMPLEMENT: text = "~"; break;
  case UNOP_IND: text = "*"; break;
  case UNOP_PREINCREMENT: text = "++"; break;
  case UNOP_PREDECREMENT: text = "--"; break;
  // C++ tells the postfix form from the prefix one by an extra int parameter, since both are named
  // "operator++". Counting two arguments makes the code below pass an int 0 in that place, so that
  // the lookup can pick the right function.
  case UNOP_POSTINCREMENT:
    text = "++";
    nargs = 2;
    break;
  case UNOP_POSTDECREMENT:
    text = "--";
    nargs = 2;
    break;
  default: error("Invalid unary operation specified.");
  }
  std::string name = std::string("operator") + text;
  value *argvec[3] = {value_addr(arg1), nullptr, nullptr};
  if (nargs == 2)
    argvec[1] = value_from_longest(builtin_type_int, 0);
  return call_operator(arg1, argvec, nargs, name.c_str(), noside);
}

// Has nothing to set up: the power function, the only state kept here between calls, is loaded by
// host_powl when first needed.
void _initialize_valarith(void)
{
}
