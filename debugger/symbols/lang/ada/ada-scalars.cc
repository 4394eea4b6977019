// Ada scalar types as the compiler encodes them in type names: fixed point
// (delta and small), VAX floats, ranges whose bounds are in the name, in
// variables or in record components, modular types, character types and
// enumeration literals; and the attribute computations on them ('POS,
// 'VAL, 'FIRST and 'LAST of discrete types).

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "debugger/symbols/lang/ada/ada-lang.h"
#include "debugger/symbols/objfiles.h"
#include "utility/xstrdup.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"

// The type through range types to a different base, for the name tests.
static struct type *through_ranges(struct type *type)
{
  // The self-target test ends a range that is its own base; the count ends a longer cycle of
  // ranges.
  int guard = 0;
  while (type != nullptr && TYPE_CODE(type) == TYPE_CODE_RANGE &&
         TYPE_TARGET_TYPE(type) != nullptr && TYPE_TARGET_TYPE(type) != type && guard++ < 32)
    type = TYPE_TARGET_TYPE(type);
  return type;
}

// Returns the text after "___XF" with its leading underscore, as the scan formats below expect:
// "t___XF_1_100" gives "_1_100". A range whose own name lacks the mark takes it from its target
// type. The result points into the type's name and must not be freed.
static const char *fixed_point_text(struct type *type)
{
  for (int guard = 0; type != nullptr && guard < 32; guard++) {
    if (TYPE_CODE(type) != TYPE_CODE_INT && TYPE_CODE(type) != TYPE_CODE_RANGE)
      return nullptr;
    const char *name = ada_type_name(type);
    const char *p = name != nullptr ? strstr(name, "___XF_") : nullptr;
    if (p != nullptr)
      return p + 5;
    if (TYPE_CODE(type) != TYPE_CODE_RANGE || TYPE_TARGET_TYPE(type) == type)
      return nullptr;
    type = TYPE_TARGET_TYPE(type);
  }
  return nullptr;
}

int ada_is_fixed_point_type(struct type *type)
{
  return fixed_point_text(type) != nullptr;
}

// Takes the first pair of numbers, so "_1_100" gives 0.01. The result is -1.0 when there is no
// such pair or its denominator is zero.
DOUBLEST ada_delta(struct type *type)
{
  const char *text = fixed_point_text(type);
  long num, den;
  if (text == nullptr || sscanf(text, "_%ld_%ld", &num, &den) < 2 || den == 0)
    return -1.0;
  return (DOUBLEST)num / (DOUBLEST)den;
}

// With four numbers the second pair is the scale, otherwise the first: "_1_10_1_16" gives 1/16 and
// "_1_100" gives 1/100. Missing text or a zero denominator falls back to 1.0, which leaves the
// stored integer as it is.
DOUBLEST ada_fixed_scale(struct type *type)
{
  const char *text = fixed_point_text(type);
  unsigned long num0, den0, num1, den1;
  int n = text != nullptr ? sscanf(text, "_%lu_%lu_%lu_%lu", &num0, &den0, &num1, &den1) : 0;
  if (n < 2)
    return 1.0;
  if (n == 4)
    return den1 == 0 ? 1.0 : (DOUBLEST)num1 / (DOUBLEST)den1;
  return den0 == 0 ? 1.0 : (DOUBLEST)num0 / (DOUBLEST)den0;
}

// X is the stored integer: 24 with a scale of 1/16 is 1.5.
DOUBLEST ada_fixed_to_float(struct type *type, LONGEST x)
{
  return (DOUBLEST)x * ada_fixed_scale(type);
}

LONGEST ada_float_to_fixed(struct type *type, DOUBLEST x)
{
  return (LONGEST)(x / ada_fixed_scale(type) + 0.5);
}

// The name must end in "___XF" and one letter, with something before it. Fixed-point names have an
// underscore after "___XF" instead.
int ada_is_vax_floating_type(struct type *type)
{
  if (type == nullptr || (TYPE_CODE(type) != TYPE_CODE_INT && TYPE_CODE(type) != TYPE_CODE_RANGE))
    return 0;
  const char *name = ada_type_name(type);
  if (name == nullptr)
    return 0;
  size_t len = strlen(name);
  return len > 6 && strncmp(name + len - 6, "___XF", 5) == 0 &&
         isalpha((unsigned char)name[len - 1]);
}

// Call this only for a type that ada_is_vax_floating_type accepts, since a null or empty name is
// not handled.
int ada_vax_float_type_suffix(struct type *type)
{
  const char *name = ada_type_name(type);
  return name[strlen(name) - 1];
}

// The null message makes the lookup quiet, so the result is null unless the name has exactly one
// match in the debuggee. An unknown suffix is an error.
struct value *ada_vax_float_print_function(struct type *type)
{
  switch (ada_vax_float_type_suffix(type)) {
  case 'F': return ada_variable_value("DEBUG_STRING_F", nullptr);
  case 'D': return ada_variable_value("DEBUG_STRING_D", nullptr);
  case 'G': return ada_variable_value("DEBUG_STRING_G", nullptr);
  default: error("invalid VAX floating-point type");
  }
}

/* Ranges.  */

int ada_is_range_type_name(const char *name)
{
  return name != nullptr && strstr(name, "___XD") != nullptr;
}

// A bound named after a component of DVAL at TEXT + K.
static int component_bound(const char *text, int k, struct value *dval, LONGEST *px, int *pnew_k)
{
  if (dval == nullptr || text[k] == '\0')
    return 0;
  // The component's name runs to the next "__" or to the end of the text. The new position is left
  // on that "__", and the caller steps over it.
  const char *end = strstr(text + k, "__");
  std::string bound =
      end != nullptr ? std::string(text + k, (size_t)(end - text - k)) : std::string(text + k);
  struct value *v = ada_search_field_value(bound.c_str(), dval, 0, VALUE_TYPE(dval));
  if (v == nullptr)
    return 0;
  *px = value_as_long(v);
  *pnew_k = end != nullptr ? (int)(end - text) : (int)strlen(text);
  return 1;
}

// Builds a range from a name such as "t___XDLU_1__10", where L and U say which bounds the name
// itself holds: here 1 and 10. A bound without its letter is read from the variable "t___L" or
// "t___U". Without the mark, or when a bound in the name cannot be read, the type found under NAME
// is returned, which may be null.
struct type *ada_range_type_from_name(const char *name, struct value *dval, struct objfile *objfile)
{
  struct type *raw = ada_find_any_type(name);
  struct type *base;
  if (raw == nullptr)
    base = builtin_type_int;
  else if (TYPE_CODE(raw) == TYPE_CODE_RANGE)
    base = TYPE_TARGET_TYPE(raw);
  else
    base = raw;
  const char *marker = strstr(name, "___XD");
  if (marker == nullptr)
    return raw;
  std::string prefix(name, (size_t)(marker - name));
  const char *bounds = strchr(marker + 5, '_');
  const char *flags = marker + 5;
  bool have_l = flags[0] == 'L';
  // U follows L when both are there, and otherwise stands first.
  bool have_u = flags[have_l ? 1 : 0] == 'U';
  LONGEST low, high;
  int n = 0;
  if (bounds == nullptr) {
    if (have_l || have_u)
      return raw;
  } else {
    // N is the index just past the underscore that ends the flags, 9 in "t___XDLU_1__10".
    n = (int)(bounds - name) + 1;
  }
  if (have_l) {
    // A bound is either a number or the name of a component of DVAL. A failed number scan leaves N
    // in place, so the component is tried at the same spot.
    if (!ada_scan_number(name, n, &low, &n) && !component_bound(name, n, dval, &low, &n))
      return raw;
    if (name[n] == '_' && name[n + 1] == '_')
      n += 2;
    else if (name[n] == '.')
      n += 1;
  } else {
    int ok;
    low = get_int_var_value((prefix + "___L").c_str(), &ok);
    if (!ok) {
      ada_warning_limited("Unknown lower bound, using 1.");
      low = 1;
    }
  }
  if (have_u) {
    if (!ada_scan_number(name, n, &high, &n) && !component_bound(name, n, dval, &high, &n))
      return raw;
  } else {
    int ok;
    high = get_int_var_value((prefix + "___U").c_str(), &ok);
    if (!ok) {
      ada_warning_limited("Unknown upper bound, using %ld.", (long)low);
      // An unknown upper bound repeats the lower one, giving a range of a single value.
      high = low;
    }
  }
  if (objfile == nullptr)
    objfile = TYPE_OBJFILE(base);
  struct type *range = create_range_type(alloc_type(objfile), base, (int)low, (int)high);
  // The name is copied, so the range does not depend on the caller's string. The copy goes on the
  // objfile's obstack if there is one and on the heap otherwise.
  TYPE_NAME(range) =
      objfile != nullptr ? objfile_obstack_savestring(objfile, name, strlen(name)) : xstrdup(name);
  return range;
}

// Signedness is taken from the type under the ranges; an unsigned enumeration does not count.
int ada_is_modular_type(struct type *type)
{
  if (type == nullptr || TYPE_CODE(type) != TYPE_CODE_RANGE)
    return 0;
  struct type *base = through_ranges(type);
  return base != nullptr && TYPE_CODE(base) != TYPE_CODE_ENUM && TYPE_UNSIGNED(base);
}

// Field 1 of a range holds its upper bound, so 0 .. 255 gives 256. TYPE must be a range.
ULONGEST ada_modulus(struct type *type)
{
  return (ULONGEST)(LONGEST)(int)TYPE_FIELD_BITPOS(type, 1) + 1;
}

int ada_is_system_address_type(struct type *type)
{
  return type != nullptr && TYPE_NAME(type) != nullptr &&
         strcmp(TYPE_NAME(type), "system__address") == 0;
}

int ada_is_character_type(struct type *type)
{
  if (type == nullptr)
    return 0;
  int code = TYPE_CODE(type);
  const char *name = ada_type_name(type);
  return (code == TYPE_CODE_INT || code == TYPE_CODE_RANGE || code == TYPE_CODE_CHAR) &&
         name != nullptr &&
         (strcmp(name, "character") == 0 || strcmp(name, "wide_character") == 0 ||
          strcmp(name, "unsigned char") == 0);
}

// Pointers are refused before the array tests. What remains must be a simple array or an array
// descriptor with one dimension and a character element type.
int ada_is_string_type(struct type *type)
{
  type = ada_check_typedef(type);
  if (type == nullptr || TYPE_CODE(type) == TYPE_CODE_PTR)
    return 0;
  if (!ada_is_simple_array_type(type) && !ada_is_array_descriptor_type(type))
    return 0;
  if (ada_array_arity(type) != 1)
    return 0;
  return ada_is_character_type(ada_array_element_type(type, 1));
}

// Reduces an encoded literal to what the user wrote: "pkg__color__red" gives "red", "QU41" gives
// 'A' in quotes and "QW03c0" gives ["03c0"]. The result points either into NAME or into a static
// buffer that later calls reuse, so copy it to keep it.
const char *ada_enum_name(const char *name)
{
  static char *result;
  static size_t result_len;
  const char *tmp = strrchr(name, '.');
  if (tmp != nullptr) {
    name = tmp + 1;
  } else {
    while ((tmp = strstr(name, "__")) != nullptr) {
      // A "__" before a digit begins a suffix, not another name part. It ends the loop here and is
      // cut off below, so "red__2" becomes "red".
      if (isdigit((unsigned char)tmp[2]))
        break;
      name = tmp + 2;
    }
  }
  if (name[0] == 'Q' && (name[1] == 'U' || name[1] == 'W')) {
    unsigned long v;
    int pos;
    if (sscanf(name + 2, "%lx%n", &v, &pos) == 1) {
      if (result == nullptr) {
        result_len = 16;
        result = static_cast<char *>(xmalloc(result_len));
      }
      if (v < 128 && isprint((int)v))
        snprintf(result, result_len, "'%c'", (int)v);
      else if (name[1] == 'U')
        snprintf(result, result_len, "[\"%02x\"]", (unsigned)(v & 0xffff));
      else
        snprintf(result, result_len, "[\"%04x\"]", (unsigned)(v & 0xffff));
      return result;
    }
    return name;
  }
  tmp = strstr(name, "__");
  if (tmp == nullptr)
    tmp = strchr(name, '$');
  if (tmp != nullptr) {
    size_t len = (size_t)(tmp - name);
    grow_vect(&result, &result_len, len + 1, 1);
    memcpy(result, name, len);
    result[len] = '\0';
    return result;
  }
  return name;
}

const char *ada_attribute_name(int op)
{
  // The order must follow the OP_ATR_ codes from OP_ATR_FIRST to OP_ATR_VAL, because the code's
  // distance from the first is the index.
  static const char *const names[] = {"first",   "last", "length", "image", "max", "min",
                                      "modulus", "pos",  "size",   "tag",   "val"};
  if (op >= OP_ATR_FIRST && op <= OP_ATR_VAL)
    return names[op - OP_ATR_FIRST];
  return "<?>";
}

/* Positions and bounds.  */

LONGEST ada_pos_value(struct value *arg)
{
  struct type *type = ada_check_typedef(VALUE_TYPE(arg));
  if (!ada_is_discrete_type(type))
    error("'POS only defined on discrete types");
  // The field index is the position and the field's bit position holds the literal's value. For
  // literals valued 1, 5 and 9, the value 5 has position 1.
  if (TYPE_CODE(type) == TYPE_CODE_ENUM) {
    LONGEST v = value_as_long(arg);
    for (int i = 0; i < TYPE_NFIELDS(type); i++)
      if (v == TYPE_FIELD_BITPOS(type, i))
        return i;
    error("enumeration value is invalid: can't find 'POS");
  }
  return value_as_long(arg);
}

struct value *ada_pos_attribute(struct value *arg)
{
  return value_from_longest(builtin_type_int, ada_pos_value(arg));
}

// The inverse of ada_pos_value: with literals valued 1, 5 and 9, position 1 gives the literal
// valued 5. The position is checked before it is used as an index.
struct value *ada_val_attribute(struct type *type, struct value *arg)
{
  type = ada_check_typedef(type);
  if (!ada_is_discrete_type(type))
    error("'VAL only defined on discrete types");
  if (!ada_is_integral_type(VALUE_TYPE(arg)))
    error("'VAL requires integral argument");
  if (TYPE_CODE(type) == TYPE_CODE_ENUM) {
    LONGEST pos = value_as_long(arg);
    if (pos < 0 || pos >= TYPE_NFIELDS(type))
      error("argument to 'VAL out of range");
    return value_from_longest(type, TYPE_FIELD_BITPOS(type, pos));
  }
  return value_from_longest(type, value_as_long(arg));
}

LONGEST ada_type_max_value(struct type *type)
{
  int bits = 8 * TYPE_LENGTH(type);
  // Eight-byte types are handled apart because shifting a 64-bit number by 64 is undefined. The
  // unsigned maximum comes back as -1, all bits set, so the caller must read it as unsigned. One
  // byte gives 255 or 127.
  if (bits >= 64)
    return TYPE_UNSIGNED(type) ? (LONGEST)-1 : (LONGEST)(~0ULL >> 1);
  if (TYPE_UNSIGNED(type))
    return (LONGEST)((1ULL << bits) - 1);
  return (LONGEST)((1ULL << (bits - 1)) - 1);
}

LONGEST ada_type_min_value(struct type *type)
{
  int bits = 8 * TYPE_LENGTH(type);
  if (TYPE_UNSIGNED(type))
    return 0;
  // Handled apart because negating the lowest 64-bit value would overflow. One signed byte gives
  // -128.
  if (bits >= 64)
    return (LONGEST)(1ULL << 63);
  return -(LONGEST)(1ULL << (bits - 1));
}

// A range gives its stored bound in the type it ranges over, an enumeration its last literal, and
// an integer type the limit set by its size. An enumeration without literals leaves the switch and
// ends in the error, like other kinds of type.
struct value *ada_discrete_last(struct type *type)
{
  type = ada_check_typedef(type);
  switch (TYPE_CODE(type)) {
  case TYPE_CODE_RANGE:
    return value_from_longest(TYPE_TARGET_TYPE(type), (int)TYPE_FIELD_BITPOS(type, 1));
  case TYPE_CODE_ENUM:
    if (TYPE_NFIELDS(type) > 0)
      return value_from_longest(type, TYPE_FIELD_BITPOS(type, TYPE_NFIELDS(type) - 1));
    break;
  case TYPE_CODE_INT: return value_from_longest(type, ada_type_max_value(type));
  default: break;
  }
  error("Unexpected type in discrete_type_high_bound.");
}

struct value *ada_discrete_first(struct type *type)
{
  type = ada_check_typedef(type);
  switch (TYPE_CODE(type)) {
  case TYPE_CODE_RANGE:
    // The cast to int brings back the sign of a negative bound.
    return value_from_longest(TYPE_TARGET_TYPE(type), (int)TYPE_FIELD_BITPOS(type, 0));
  case TYPE_CODE_ENUM:
    if (TYPE_NFIELDS(type) > 0)
      return value_from_longest(type, TYPE_FIELD_BITPOS(type, 0));
    break;
  case TYPE_CODE_INT: return value_from_longest(type, ada_type_min_value(type));
  default: break;
  }
  error("Unexpected type in discrete_type_low_bound.");
}

/* Debuggee variables.  */

struct value *ada_variable_value(const char *name, const char *err_msg)
{
  ada_symbol_candidate *syms;
  int n = ada_lookup_symbol_list(name, ada_selected_block(), DOMAIN_VAR, &syms);
  // Several matches are treated like none: no candidate is picked, and the caller gets null or, if
  // it gave ERR_MSG, that error.
  if (n != 1) {
    if (err_msg == nullptr)
      return nullptr;
    error("%s", err_msg);
  }
  return value_of_variable(syms[0].sym, syms[0].block);
}

// Lookup and conversion are each wrapped, so an error in either one ends in a zero *FLAG. The
// caller must test *FLAG, since a result of 0 may also be the variable's real value.
LONGEST get_int_var_value(const char *name, int *flag)
{
  struct value *v = nullptr;
  if (!catch_error_quietly([&] { v = ada_variable_value(name, nullptr); }) || v == nullptr) {
    *flag = 0;
    return 0;
  }
  LONGEST result = 0;
  if (!catch_error_quietly([&] { result = value_as_long(v); })) {
    *flag = 0;
    return 0;
  }
  *flag = 1;
  return result;
}
