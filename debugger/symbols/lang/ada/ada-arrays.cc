// Ada arrays: plain array types, and arrays reached through descriptors
// that carry their bounds at run time: fat pointers (a record holding a
// pointer to the data, P_ARRAY, and one to a bounds record, P_BOUNDS) and
// thin pointers (pointing at the data, with the bounds just before it).
// Bounds, arity, element and index types; descriptors turned into plain
// arrays; subscripts and slices.

#include <cstring>
#include <string>

#include "debugger/symbols/lang/ada/ada-lang.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/valarith.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"

// Nested array levels of a sane type; deeper nesting means a damaged one.
static const int max_array_levels = 64;

// Strips at most one pointer or reference level and resolves typedefs on both sides of it, so the
// tests below treat a descriptor and a pointer to it alike. Null comes back as null.
struct type *ada_descriptor_base(struct type *type)
{
  type = ada_check_typedef(type);
  if (type != nullptr && (TYPE_CODE(type) == TYPE_CODE_PTR || TYPE_CODE(type) == TYPE_CODE_REF))
    return ada_check_typedef(TYPE_TARGET_TYPE(type));
  return type;
}

// Recognition rests on the type's name suffix, not its layout. Both spellings are needed because
// the record may already be in its ___XVE form.
static int is_thin_pntr(struct type *type)
{
  const char *name = ada_type_name(ada_descriptor_base(type));
  return ada_ends_with(name, "___XUT") || ada_ends_with(name, "___XUT___XVE");
}

// Prefers the parallel ___XVE type as the one whose fields are read. A base already ending in
// ___XVE is returned as it is, and a base with no parallel type stands for itself.
static struct type *thin_descriptor_type(struct type *type)
{
  struct type *base = ada_descriptor_base(type);
  if (base == nullptr)
    return nullptr;
  if (ada_ends_with(ada_type_name(base), "___XVE"))
    return base;
  struct type *alt = ada_find_parallel_type(base, "___XVE");
  return alt != nullptr ? alt : base;
}

// A record counts as soon as it has a P_BOUNDS field. P_ARRAY is not checked here;
// ada_is_array_descriptor_type makes the fuller test.
static int is_fat_pntr(struct type *type)
{
  struct type *base = ada_descriptor_base(type);
  return base != nullptr && TYPE_CODE(base) == TYPE_CODE_STRUCT &&
         lookup_struct_elt_type(base, "P_BOUNDS", 1) != nullptr;
}

// Returns the record that holds the bounds, not a pointer to it. Thin pointers name it directly in
// their BOUNDS field, while fat ones reach it through the P_BOUNDS pointer. Null means TYPE is no
// descriptor or its bounds field has an unexpected form, and ada_descriptor_arity turns that null
// into 0.
struct type *ada_descriptor_bounds_type(struct type *type)
{
  if (type == nullptr)
    return nullptr;
  if (is_thin_pntr(type)) {
    struct type *desc = thin_descriptor_type(type);
    if (desc == nullptr)
      return nullptr;
    struct type *r = lookup_struct_elt_type(desc, "BOUNDS", 1);
    return r != nullptr ? ada_check_typedef(r) : nullptr;
  }
  if (is_fat_pntr(type)) {
    struct type *r =
        ada_check_typedef(lookup_struct_elt_type(ada_descriptor_base(type), "P_BOUNDS", 1));
    if (r != nullptr && TYPE_CODE(r) == TYPE_CODE_PTR)
      return ada_check_typedef(TYPE_TARGET_TYPE(r));
  }
  return nullptr;
}

// Both kinds answer with the type of a pointer to the data, which lets callers take the target
// type without asking which kind they have.
struct type *ada_descriptor_data_type(struct type *type)
{
  if (type == nullptr)
    return nullptr;
  if (is_thin_pntr(type)) {
    struct type *desc = thin_descriptor_type(type);
    if (desc == nullptr || TYPE_NFIELDS(desc) < 2)
      return nullptr;
    // The thin record describes bounds and data laid out together, with the data as its second
    // field, so a pointer type is built around that field's type.
    return lookup_pointer_type(ada_descriptor_base(TYPE_FIELD_TYPE(desc, 1)));
  }
  if (is_fat_pntr(type))
    return lookup_struct_elt_type(ada_descriptor_base(type), "P_ARRAY", 1);
  return nullptr;
}

// N counts dimensions from 1. The bounds record holds a low and a high field per dimension, so
// dimension 2 starts at field 2 * (2 - 1) = 2, and the low bound's type serves as the index type.
struct type *ada_descriptor_index_type(struct type *bounds_type, int n)
{
  if (bounds_type == nullptr || TYPE_CODE(bounds_type) != TYPE_CODE_STRUCT)
    return nullptr;
  if (2 * (n - 1) >= TYPE_NFIELDS(bounds_type) || n < 1)
    return nullptr;
  return TYPE_FIELD_TYPE(bounds_type, 2 * (n - 1));
}

// Two fields make one dimension: a record of four fields gives 2. The 0 for null lets
// ada_array_arity tell that a type has no descriptor bounds.
int ada_descriptor_arity(struct type *bounds_type)
{
  return bounds_type == nullptr ? 0 : TYPE_NFIELDS(bounds_type) / 2;
}

// A pointer to an array counts as simple too, so a caller that goes on to read array fields must
// first step through the pointer, as ada_array_bound_from_type does.
int ada_is_simple_array_type(struct type *type)
{
  if (type == nullptr)
    return 0;
  type = ada_check_typedef(type);
  if (TYPE_CODE(type) == TYPE_CODE_ARRAY)
    return 1;
  return TYPE_CODE(type) == TYPE_CODE_PTR && TYPE_TARGET_TYPE(type) != nullptr &&
         TYPE_CODE(ada_check_typedef(TYPE_TARGET_TYPE(type))) == TYPE_CODE_ARRAY;
}

// Requires data that is an array or a pointer to one, and bounds for at least one dimension. A
// record that merely has the right field names fails here and may be reported by
// ada_is_bogus_array_descriptor.
int ada_is_array_descriptor_type(struct type *type)
{
  struct type *data_type = ada_descriptor_data_type(type);
  if (type == nullptr || data_type == nullptr)
    return 0;
  data_type = ada_check_typedef(data_type);
  bool ok = TYPE_CODE(data_type) == TYPE_CODE_ARRAY ||
            (TYPE_CODE(data_type) == TYPE_CODE_PTR && TYPE_TARGET_TYPE(data_type) != nullptr &&
             TYPE_CODE(ada_check_typedef(TYPE_TARGET_TYPE(data_type))) == TYPE_CODE_ARRAY);
  return ok && ada_descriptor_arity(ada_descriptor_bounds_type(type)) > 0;
}

// True for a record that has at least one of the descriptor field names yet cannot be used as a
// descriptor.
int ada_is_bogus_array_descriptor(struct type *type)
{
  return type != nullptr && TYPE_CODE(type) == TYPE_CODE_STRUCT &&
         (lookup_struct_elt_type(type, "P_BOUNDS", 1) != nullptr ||
          lookup_struct_elt_type(type, "P_ARRAY", 1) != nullptr) &&
         !ada_is_array_descriptor_type(type);
}

// A descriptor's bounds record gives the count directly; otherwise nested array types are counted,
// so an array of arrays of integers gives 2. The level limit ends the walk even on a type that
// refers back to itself.
int ada_array_arity(struct type *type)
{
  if (type == nullptr)
    return 0;
  type = ada_descriptor_base(type);
  int arity = ada_descriptor_arity(ada_descriptor_bounds_type(type));
  if (arity != 0)
    return arity;
  while (type != nullptr && TYPE_CODE(type) == TYPE_CODE_ARRAY && arity < max_array_levels) {
    arity++;
    type = ada_check_typedef(TYPE_TARGET_TYPE(type));
  }
  return arity;
}

// Gives the type left after NINDICES subscripts: for three dimensions and NINDICES 2 it is a
// one-dimensional array. A negative NINDICES strips every dimension, up to the level limit.
struct type *ada_array_element_type(struct type *type, int nindices)
{
  type = ada_descriptor_base(type);
  if (type == nullptr)
    return nullptr;
  if (TYPE_CODE(type) == TYPE_CODE_ARRAY) {
    int k = nindices < 0 ? max_array_levels : nindices;
    struct type *p = type;
    while (k > 0 && p != nullptr && TYPE_CODE(ada_check_typedef(p)) == TYPE_CODE_ARRAY) {
      // P keeps the target type unresolved, so an element type declared through a typedef is
      // returned under its own name.
      p = TYPE_TARGET_TYPE(ada_check_typedef(p));
      k--;
    }
    return p;
  }
  if (ada_is_array_descriptor_type(type)) {
    int k = ada_array_arity(type);
    if (k == 0)
      return nullptr;
    // Never strips more levels than the descriptor has dimensions, because an element may itself
    // be an array that must stay whole.
    if (nindices >= 0 && k > nindices)
      k = nindices;
    struct type *p = ada_check_typedef(ada_descriptor_data_type(type));
    // The data type is a pointer, which is not a dimension, so it is passed before the counting
    // starts.
    if (p != nullptr && TYPE_CODE(p) == TYPE_CODE_PTR)
      p = ada_check_typedef(TYPE_TARGET_TYPE(p));
    while (k > 0 && p != nullptr) {
      p = ada_check_typedef(TYPE_TARGET_TYPE(p));
      k--;
    }
    return p;
  }
  return nullptr;
}

// N counts from 1. The arity check comes first because it also turns away a null type, whose arity
// is 0, before anything reads its fields.
struct type *ada_index_type(struct type *type, int n)
{
  type = ada_descriptor_base(type);
  if (n > ada_array_arity(type) || n < 1)
    return nullptr;
  if (ada_is_simple_array_type(type)) {
    for (int i = 1; i < n; i++)
      type = ada_check_typedef(TYPE_TARGET_TYPE(type));
    // The first field of an array type is its range, and the range's target is the index type
    // proper. An absent or undefined target falls back to int.
    struct type *result =
        TYPE_NFIELDS(type) > 0 ? TYPE_TARGET_TYPE(TYPE_FIELD_TYPE(type, 0)) : nullptr;
    if (result == nullptr || TYPE_CODE(result) == TYPE_CODE_UNDEF)
      result = builtin_type_int;
    return result;
  }
  return ada_descriptor_index_type(ada_descriptor_bounds_type(type), n);
}

// WHICH is 0 for the low bound and 1 for the high one; N counts dimensions from 1. TYPEP may be
// null when the caller has no use for the bound's type.
LONGEST ada_array_bound_from_type(struct type *arr_type, int n, int which, struct type **typep)
{
  if (ada_is_packed_array_type(arr_type))
    arr_type = ada_decode_packed_type(arr_type);
  if (arr_type == nullptr || !ada_is_simple_array_type(arr_type)) {
    if (typep != nullptr)
      *typep = builtin_type_int;
    // Unknown bounds read as 0 .. -1, an empty range: ada_array_length then computes -1 - 0 + 1 =
    // 0.
    return -which;
  }
  struct type *type = ada_check_typedef(arr_type);
  if (TYPE_CODE(type) == TYPE_CODE_PTR)
    type = ada_check_typedef(TYPE_TARGET_TYPE(type));

  // The parallel ___XA type, when present, takes precedence over the array's own ranges. The name
  // of its field N - 1 encodes the range of dimension N; if that yields no range type, the code
  // below uses the array type itself.
  struct type *index_type_desc = ada_find_parallel_type(type, "___XA");
  if (index_type_desc != nullptr && n - 1 < TYPE_NFIELDS(index_type_desc)) {
    struct type *index_type = ada_range_type_from_name(TYPE_FIELD_NAME(index_type_desc, n - 1),
                                                       nullptr, TYPE_OBJFILE(arr_type));
    if (index_type != nullptr && TYPE_CODE(index_type) == TYPE_CODE_RANGE) {
      if (typep != nullptr)
        *typep = TYPE_TARGET_TYPE(index_type);
      // A range type keeps its low bound in the bit position of field 0 and its high bound in that
      // of field 1, so WHICH doubles as the field number.
      return (LONGEST)TYPE_FIELD_BITPOS(index_type, which);
    }
  }
  // Each dimension is one nested array level, so dimension 3 is reached after two steps to the
  // target type.
  for (int i = 1; i < n && type != nullptr; i++)
    type = ada_check_typedef(TYPE_TARGET_TYPE(type));
  if (type == nullptr || TYPE_NFIELDS(type) < 1) {
    if (typep != nullptr)
      *typep = builtin_type_int;
    return -which;
  }
  struct type *range = ada_check_typedef(TYPE_INDEX_TYPE(type));
  struct type *base = TYPE_TARGET_TYPE(range);
  if (typep != nullptr)
    *typep = base == nullptr || TYPE_CODE(base) == TYPE_CODE_UNDEF ? builtin_type_long : base;
  if (TYPE_CODE(range) == TYPE_CODE_RANGE)
    return (LONGEST)TYPE_FIELD_BITPOS(range, which);
  // An index type that is not a range, such as an enumeration, has its bounds worked out from the
  // type.
  LONGEST lo = 0, hi = -1;
  get_discrete_bounds(range, &lo, &hi);
  return which == 0 ? lo : hi;
}

/* Values.  */

static struct value *value_with_type_at_address(struct type *type, struct value *val)
{
  return value_from_pointer(type, VALUE_ADDRESS(val) + VALUE_OFFSET(val));
}

// Returns a pointer to the bounds record, or null when ARR is not a descriptor. The pointer itself
// may be zero at run time, which ada_type_of_array checks before following it.
struct value *ada_descriptor_bounds(struct value *arr)
{
  struct type *type = VALUE_TYPE(arr);
  if (is_thin_pntr(type)) {
    struct type *bounds_type = ada_descriptor_bounds_type(type);
    if (bounds_type == nullptr)
      error("Bad Vosk array descriptor");
    CORE_ADDR addr;
    // A pointer value holds the data's address as its contents; otherwise ARR is the object itself
    // and its own location is the data's address.
    if (TYPE_CODE(ada_check_typedef(type)) == TYPE_CODE_PTR)
      addr = value_as_address(arr);
    else
      addr = VALUE_ADDRESS(arr) + VALUE_OFFSET(arr);
    // The bounds end where the data begins: with data at 0x1000 and an 8-byte bounds record, the
    // bounds are at 0xff8.
    return value_from_pointer(lookup_pointer_type(bounds_type), addr - TYPE_LENGTH(bounds_type));
  }
  if (is_fat_pntr(type))
    return value_struct_elt(&arr, nullptr, "P_BOUNDS", nullptr, "Bad Vosk array descriptor");
  return nullptr;
}

// Returns a pointer to the first element's storage for both kinds of descriptor, and null for
// other values. The bounds are not consulted.
struct value *ada_descriptor_data(struct value *arr)
{
  struct type *type = VALUE_TYPE(arr);
  if (is_thin_pntr(type)) {
    struct type *data_type = ada_descriptor_data_type(type);
    if (data_type == nullptr)
      error("Bad Vosk array descriptor");
    // The cast works on a copy, which keeps ARR's own type intact for callers that still need it
    // to find the bounds.
    if (TYPE_CODE(ada_check_typedef(type)) == TYPE_CODE_PTR)
      return value_cast(data_type, value_copy(arr));
    return value_with_type_at_address(data_type, arr);
  }
  if (is_fat_pntr(type))
    return value_struct_elt(&arr, nullptr, "P_ARRAY", nullptr, "Bad Vosk array descriptor");
  return nullptr;
}

// Builds the field name from a zero-based dimension number: N = 2 with WHICH = 1 gives "UB1", and
// N = 1 with WHICH = 0 gives "LB0".
struct value *ada_descriptor_bound(struct value *bounds, int n, int which)
{
  char name[16];
  snprintf(name, sizeof name, "%cB%d", which == 0 ? 'L' : 'U', n - 1);
  return value_struct_elt(&bounds, nullptr, name, nullptr, "Bad Vosk array descriptor bounds");
}

// With BOUNDS zero the result is the array type as declared, found from the type alone. With
// BOUNDS nonzero it is a pointer to an array type made with the bounds read from the descriptor,
// or null when the bounds pointer is zero. Packed arrays and values that are no descriptor are
// settled first, whatever BOUNDS says.
struct type *ada_type_of_array(struct value *arr, int bounds)
{
  if (ada_is_packed_array_type(VALUE_TYPE(arr)))
    return ada_decode_packed_type(VALUE_TYPE(arr));
  if (!ada_is_array_descriptor_type(VALUE_TYPE(arr)))
    return VALUE_TYPE(arr);
  if (!bounds)
    return ada_check_typedef(TYPE_TARGET_TYPE(ada_descriptor_data_type(VALUE_TYPE(arr))));

  struct type *elt_type = ada_array_element_type(VALUE_TYPE(arr), -1);
  int arity = ada_array_arity(VALUE_TYPE(arr));
  if (elt_type == nullptr || arity == 0)
    return ada_check_typedef(VALUE_TYPE(arr));
  struct value *descriptor = ada_descriptor_bounds(arr);
  if (value_as_long(descriptor) == 0)
    return nullptr;
  objfile *objf = TYPE_OBJFILE(VALUE_TYPE(arr));
  // Wraps the element type from the last dimension outwards, since the last index is the innermost
  // array. For two dimensions, LB1 and UB1 make the inner array and LB0 and UB0 the outer one.
  while (arity > 0) {
    struct value *low = ada_descriptor_bound(descriptor, arity, 0);
    struct value *high = ada_descriptor_bound(descriptor, arity, 1);
    LONGEST lo = value_as_long(low), hi = value_as_long(high);
    // The range type is created from int bounds, so wider values must be refused before the casts
    // below would cut them off.
    if (lo < INT32_MIN || lo > INT32_MAX || hi < INT32_MIN || hi > INT32_MAX)
      error("Array bounds out of range: %ld .. %ld", (long)lo, (long)hi);
    struct type *range = create_range_type(alloc_type(objf), VALUE_TYPE(low), (int)lo, (int)hi);
    elt_type = create_array_type(alloc_type(objf), elt_type, range);
    arity -= 1;
  }
  return lookup_pointer_type(elt_type);
}

// A descriptor becomes a plain pointer to an array with real bounds, a packed array is decoded,
// and anything else passes unchanged. The null result stands for a descriptor with no bounds, and
// callers must test for it.
struct value *ada_coerce_to_simple_array_ptr(struct value *arr)
{
  if (ada_is_array_descriptor_type(VALUE_TYPE(arr))) {
    struct type *arr_type = ada_type_of_array(arr, 1);
    if (arr_type == nullptr)
      return nullptr;
    return value_cast(arr_type, value_copy(ada_descriptor_data(arr)));
  }
  if (ada_is_packed_array_type(VALUE_TYPE(arr)))
    return ada_decode_packed_value(arr);
  return arr;
}

struct value *ada_simple_array_value(struct value *arr)
{
  if (ada_is_array_descriptor_type(VALUE_TYPE(arr))) {
    struct value *arrval = ada_coerce_to_simple_array_ptr(arr);
    if (arrval == nullptr)
      error("Bounds unavailable for null array pointer.");
    // The array's size follows from bounds read at run time, so it is checked before the
    // dereference below.
    ada_size_guard(TYPE_TARGET_TYPE(VALUE_TYPE(arrval)));
    return value_ind(arrval);
  }
  if (ada_is_packed_array_type(VALUE_TYPE(arr)))
    return ada_decode_packed_value(arr);
  return arr;
}

// ada_type_of_array takes a value, so a dummy one is given TYPE. This works because BOUNDS is
// zero: on that path just the value's type is looked at, not its contents. The dummy is released
// again through the mark.
struct type *ada_coerce_to_simple_array_type(struct type *type)
{
  struct value *mark = value_mark();
  struct value *dummy = value_from_longest(builtin_type_long, 0);
  VALUE_TYPE(dummy) = type;
  struct type *result = ada_type_of_array(dummy, 0);
  value_free_to_mark(mark);
  return result;
}

// Packed arrays are decoded and asked again, simple arrays answer from their type, and the rest
// must be descriptors whose bounds are read from the value.
struct value *ada_array_bound(struct value *arr, int n, int which)
{
  struct type *arr_type = VALUE_TYPE(arr);
  if (ada_is_packed_array_type(arr_type))
    return ada_array_bound(ada_decode_packed_value(arr), n, which);
  if (ada_is_simple_array_type(arr_type)) {
    struct type *type;
    LONGEST v = ada_array_bound_from_type(arr_type, n, which, &type);
    return value_from_longest(type, v);
  }
  return ada_descriptor_bound(ada_descriptor_bounds(arr), n, which);
}

// Takes the same three routes as ada_array_bound. The length is high - low + 1, so bounds 3 .. 7
// give 5 and the empty range 1 .. 0 gives 0.
struct value *ada_array_length(struct value *arr, int n)
{
  struct type *arr_type = ada_check_typedef(VALUE_TYPE(arr));
  if (ada_is_packed_array_type(arr_type))
    return ada_array_length(ada_decode_packed_value(arr), n);
  if (ada_is_simple_array_type(arr_type)) {
    struct type *type;
    LONGEST v = ada_array_bound_from_type(arr_type, n, 1, &type) -
                ada_array_bound_from_type(arr_type, n, 0, nullptr) + 1;
    return value_from_longest(type, v);
  }
  struct value *bounds = ada_descriptor_bounds(arr);
  return value_from_longest(builtin_type_int,
                            value_as_long(ada_descriptor_bound(bounds, n, 1)) -
                                value_as_long(ada_descriptor_bound(bounds, n, 0)) + 1);
}

struct value *ada_value_subscript(struct value *arr, int arity, struct value **ind)
{
  struct value *elt = ada_simple_array_value(arr);
  struct type *elt_type = ada_check_typedef(VALUE_TYPE(elt));
  // A nonzero bit size on the array's index field marks packed elements. These need not start on a
  // byte, so all the subscripts go to the packed routine at once.
  if (TYPE_CODE(elt_type) == TYPE_CODE_ARRAY && TYPE_NFIELDS(elt_type) > 0 &&
      TYPE_FIELD_BITSIZE(elt_type, 0) > 0)
    return ada_packed_subscript(elt, arity, ind);
  for (int k = 0; k < arity; k++) {
    // K dimensions have been used up when the type stops being an array, so two subscripts on a
    // one-dimensional array report "1 expected".
    if (TYPE_CODE(elt_type) != TYPE_CODE_ARRAY)
      error("too many subscripts (%d expected)", k);
    elt = value_subscript(elt, value_from_longest(builtin_type_int, ada_pos_value(ind[k])));
    elt_type = ada_check_typedef(VALUE_TYPE(elt));
  }
  return elt;
}

// Works on a pointer to the array and moves it one dimension at a time, so just the final element
// is dereferenced rather than the whole array. TYPE supplies the bounds.
struct value *ada_value_ptr_subscript(struct value *arr, struct type *type, int arity,
                                      struct value **ind)
{
  for (int k = 0; k < arity; k++) {
    type = ada_check_typedef(type);
    if (TYPE_CODE(type) != TYPE_CODE_ARRAY)
      error("too many subscripts (%d expected)", k);
    // As a pointer to the element type, ARR moves by whole elements in value_add: whole rows for
    // the first of two dimensions, single elements for the last.
    arr = value_cast(lookup_pointer_type(TYPE_TARGET_TYPE(type)), value_copy(arr));
    LONGEST lwb = 0, upb = 0;
    get_discrete_bounds(TYPE_INDEX_TYPE(type), &lwb, &upb);
    LONGEST pos = ada_pos_value(ind[k]);
    // Pointer steps count from zero: index 5 in an array starting at 3 moves 2 elements.
    if (lwb != 0)
      pos -= lwb;
    arr = value_add(arr, value_from_longest(builtin_type_int, pos));
    type = TYPE_TARGET_TYPE(type);
  }
  return value_ind(arr);
}

struct value *ada_slice_value(struct value *array, LONGEST low, LONGEST high)
{
  struct type *type = ada_check_typedef(VALUE_TYPE(array));
  struct type *index_type = TYPE_INDEX_TYPE(type);
  struct type *slice_range =
      create_range_type(alloc_type(TYPE_OBJFILE(type)), index_type, (int)low, (int)high);
  struct type *slice_type =
      create_array_type(alloc_type(TYPE_OBJFILE(type)), TYPE_TARGET_TYPE(type), slice_range);
  // value_slice takes a start and a count, so 3 .. 5 asks for 3 elements. The cast then gives the
  // result the bounds LOW .. HIGH.
  return value_cast(slice_type, value_slice(array, (int)low, (int)(high - low + 1)));
}

struct value *ada_slice_from_pointer(struct value *array_ptr, struct type *type, LONGEST low,
                                     LONGEST high)
{
  type = ada_check_typedef(type);
  LONGEST lwb = 0, upb = 0;
  get_discrete_bounds(TYPE_INDEX_TYPE(type), &lwb, &upb);
  struct type *elt = ada_check_typedef(TYPE_TARGET_TYPE(type));
  // LOW is counted from the array's own lower bound: for LOW 4, lower bound 1 and 8-byte elements,
  // the slice starts 24 bytes past the pointer.
  CORE_ADDR base = value_as_address(array_ptr) + (CORE_ADDR)((low - lwb) * TYPE_LENGTH(elt));
  // When the index type is a range, its target is the type under it; a type without a target
  // serves as its own base.
  struct type *index_base = TYPE_TARGET_TYPE(TYPE_INDEX_TYPE(type));
  if (index_base == nullptr)
    index_base = TYPE_INDEX_TYPE(type);
  struct type *slice_range =
      create_range_type(alloc_type(TYPE_OBJFILE(type)), index_base, (int)low, (int)high);
  struct type *slice_type =
      create_array_type(alloc_type(TYPE_OBJFILE(type)), TYPE_TARGET_TYPE(type), slice_range);
  ada_size_guard(slice_type);
  // Going through a reference type places the slice in memory at BASE, with no need to fetch the
  // full array first.
  return ada_deref_reference(value_from_pointer(lookup_reference_type(slice_type), base));
}

// The range LOW .. LOW - 1 has length zero yet keeps the lower bound that was asked for: LOW 5
// gives 5 .. 4.
struct value *ada_empty_array_value(struct type *arr_type, LONGEST low)
{
  struct type *type = ada_check_typedef(arr_type);
  struct type *index = TYPE_INDEX_TYPE(type);
  struct type *index_base = TYPE_TARGET_TYPE(index) != nullptr ? TYPE_TARGET_TYPE(index) : index;
  struct type *range =
      create_range_type(alloc_type(TYPE_OBJFILE(type)), index_base, (int)low, (int)(low - 1));
  struct type *elt = ada_array_element_type(type, 1);
  return allocate_value(create_array_type(alloc_type(TYPE_OBJFILE(type)), elt, range));
}

/* Calls: passing a plain array where a descriptor is expected.  */

static void store_field_bits(struct value *v, struct type *type, int fieldno, LONGEST val)
{
  int bitpos = TYPE_FIELD_BITPOS(type, fieldno);
  int bitsize = TYPE_FIELD_BITSIZE(type, fieldno);
  // A bit size of zero means the field is not packed, so its width is that of its type.
  if (bitsize == 0)
    bitsize = 8 * TYPE_LENGTH(ada_check_typedef(TYPE_FIELD_TYPE(type, fieldno)));
  modify_field(VALUE_CONTENTS_RAW(v) + bitpos / 8, val, bitpos % 8, bitsize);
}

// A value already in memory stays where it is. Any other is written below *SP, which moves down by
// its length, so later pushes must use the updated pointer.
static struct value *place_on_stack(struct value *val, CORE_ADDR *sp)
{
  if (VALUE_LVAL(val) == LVAL_MEMORY)
    return val;
  int len = TYPE_LENGTH(ada_check_typedef(VALUE_TYPE(val)));
  *sp -= (CORE_ADDR)len;
  value_write_memory(*sp, VALUE_CONTENTS(val), len);
  return value_at_lazy(VALUE_TYPE(val), *sp, nullptr);
}

// Makes a descriptor of TYPE for the plain array ARR and returns it as a value in memory. Up to
// two further objects, the bounds and the array, may be pushed along the way.
static struct value *build_descriptor(struct type *type, struct value *arr, CORE_ADDR *sp)
{
  struct type *bounds_type = ada_descriptor_bounds_type(type);
  struct type *desc_type = ada_descriptor_base(type);
  struct value *descriptor = allocate_value(desc_type);
  struct value *bounds = allocate_value(bounds_type);
  for (int i = ada_array_arity(ada_check_typedef(VALUE_TYPE(arr))); i > 0; i--) {
    // Dimension I, counted from 1, owns fields 2 * I - 2 and 2 * I - 1, so dimension 2 fills
    // fields 2 and 3 with its low and high bound.
    store_field_bits(bounds, bounds_type, 2 * i - 2, value_as_long(ada_array_bound(arr, i, 0)));
    store_field_bits(bounds, bounds_type, 2 * i - 1, value_as_long(ada_array_bound(arr, i, 1)));
  }
  // Bounds and data must have addresses before the descriptor can hold them, so the descriptor is
  // filled in and pushed last.
  bounds = place_on_stack(bounds, sp);
  arr = place_on_stack(arr, sp);
  store_field_bits(descriptor, desc_type, 0, VALUE_ADDRESS(arr) + VALUE_OFFSET(arr));
  store_field_bits(descriptor, desc_type, 1, VALUE_ADDRESS(bounds) + VALUE_OFFSET(bounds));
  return place_on_stack(descriptor, sp);
}

// Fits one argument to its parameter's type. The array cases come first, because the general
// pointer rules below would pass an array where a descriptor is wanted, or the reverse.
static struct value *convert_actual(struct value *actual, struct type *formal_type0, CORE_ADDR *sp)
{
  struct type *actual_type = ada_check_typedef(VALUE_TYPE(actual));
  struct type *formal_type = ada_check_typedef(formal_type0);
  struct type *formal_target = TYPE_CODE(formal_type) == TYPE_CODE_PTR
                                   ? ada_check_typedef(TYPE_TARGET_TYPE(formal_type))
                                   : formal_type;
  struct type *actual_target = TYPE_CODE(actual_type) == TYPE_CODE_PTR
                                   ? ada_check_typedef(TYPE_TARGET_TYPE(actual_type))
                                   : actual_type;
  if (ada_is_array_descriptor_type(formal_target) && TYPE_CODE(actual_target) == TYPE_CODE_ARRAY) {
    struct value *d = build_descriptor(formal_target, actual, sp);
    return TYPE_CODE(formal_type) == TYPE_CODE_PTR ? value_addr(d) : d;
  }
  if (TYPE_CODE(formal_type) == TYPE_CODE_PTR) {
    // The callee expects a bare pointer to the data, so the descriptor's bounds are dropped.
    if (TYPE_CODE(formal_target) == TYPE_CODE_ARRAY && ada_is_array_descriptor_type(actual_target))
      return ada_descriptor_data(actual);
    // A pointer parameter needs an address, so an argument that is not in memory is first given a
    // place on the stack.
    if (TYPE_CODE(actual_type) != TYPE_CODE_PTR)
      return value_addr(place_on_stack(actual, sp));
  } else if (TYPE_CODE(actual_type) == TYPE_CODE_PTR) {
    return ada_value_ind(actual);
  }
  return actual;
}

// Replaces the entries of ARGS in place and lowers *SP for whatever had to be pushed. A function
// type that lists no parameters, or a different number of arguments, leaves everything as it was.
void ada_convert_actuals(struct value *func, int nargs, struct value *args[], CORE_ADDR *sp)
{
  struct type *ft = ada_check_typedef(VALUE_TYPE(func));
  if (TYPE_NFIELDS(ft) == 0 || nargs != TYPE_NFIELDS(ft))
    return;
  for (int i = 0; i < nargs; i++)
    args[i] = convert_actual(args[i], TYPE_FIELD_TYPE(ft, i), sp);
}
