// Ada types whose layout depends on run-time values: records with
// discriminant-dependent variant parts or components, arrays with dynamic
// bounds, and the wrappers the compiler adds for alignment.  The compiler
// describes them by templates (parallel types named with "___XVE",
// "___XVU", "___XA", "___XVS"); each object gets a fixed instance, an
// ordinary type with that object's layout, marked so it is never fixed
// again.  What is read is bounded by the size limit.

#include <cctype>
#include <cstring>
#include <string>

#include "debugger/symbols/lang/ada/ada-lang.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"

// Fixing nests through components and branches; a type that contains
// itself must end.
static int fixing_depth;
// Counts the nested fixing calls for as long as each guard lives. Every function here that
// recurses through components or branches with a guard shares the one counter.
struct depth_guard {
  depth_guard()
  {
    if (++fixing_depth > 64) {
      // The counter is cleared before error() leaves, since the destructor of a guard whose
      // constructor did not finish does not run. The test in the destructor then keeps the outer
      // guards from taking the counter below zero.
      fixing_depth = 0;
      error("Ada type nesting too deep (cyclic type description?)");
    }
  }
  ~depth_guard()
  {
    if (fixing_depth > 0)
      --fixing_depth;
  }
};

int ada_is_fixed_instance(struct type *type)
{
  return type != nullptr && (TYPE_FLAGS(type) & TYPE_FLAG_FIXED_INSTANCE) != 0;
}

void ada_size_guard(struct type *type)
{
  // A length equal to the limit is still accepted, and a null type passes.
  if (type != nullptr && TYPE_LENGTH(type) > varsize_limit)
    error("object size is larger than varsize-limit");
}

// Builds a value from bytes already in hand, or, when VALADDR is null, a lazy one whose contents
// are fetched from ADDRESS on first use. Address 0 means no address, and the value is then not
// marked as living in memory.
struct value *value_from_contents_and_address(struct type *type, const unsigned char *valaddr,
                                              CORE_ADDR address)
{
  struct value *v = allocate_value(type);
  if (valaddr == nullptr)
    VALUE_LAZY(v) = 1;
  else
    memcpy(VALUE_CONTENTS_RAW(v), valaddr, (size_t)TYPE_LENGTH(type));
  VALUE_ADDRESS(v) = address;
  if (address != 0)
    VALUE_LVAL(v) = LVAL_MEMORY;
  return v;
}

// Views the same object through another type, keeping its location, bit position and
// modifiability, so that assignments through the result still reach the original.
struct value *ada_value_with_type(struct value *val, struct type *type)
{
  type = ada_check_typedef(type);
  if (VALUE_TYPE(val) == type)
    return val;
  ada_size_guard(type);
  struct value *result = allocate_value(type);
  VALUE_LVAL(result) = VALUE_LVAL(val);
  VALUE_BITSIZE(result) = VALUE_BITSIZE(val);
  VALUE_BITPOS(result) = VALUE_BITPOS(val);
  // A value held in an internal variable is located by that variable. For the others the offset is
  // folded into the address, which is why it is not copied separately.
  if (VALUE_LVAL(val) == LVAL_INTERNALVAR || VALUE_LVAL(val) == LVAL_INTERNALVAR_COMPONENT)
    VALUE_INTERNALVAR(result) = VALUE_INTERNALVAR(val);
  else
    VALUE_ADDRESS(result) = VALUE_ADDRESS(val) + VALUE_OFFSET(val);
  VALUE_KOX_SECTION(result) = VALUE_KOX_SECTION(val);
  VALUE_MODIFIABLE(result) = VALUE_MODIFIABLE(val);
  // Contents are copied only if they cover the new type. Going from 4 bytes to a 16-byte layout
  // leaves the value lazy, so that the missing 12 bytes are read from the object.
  if (VALUE_LAZY(val) || TYPE_LENGTH(type) > TYPE_LENGTH(VALUE_TYPE(val)))
    VALUE_LAZY(result) = 1;
  else
    memcpy(VALUE_CONTENTS_RAW(result), VALUE_CONTENTS(val), (size_t)TYPE_LENGTH(type));
  return result;
}

struct type *ada_empty_record_type(struct objfile *objfile)
{
  struct type *type = alloc_type(objfile);
  TYPE_CODE(type) = TYPE_CODE_STRUCT;
  TYPE_NFIELDS(type) = 0;
  TYPE_FIELDS(type) = nullptr;
  TYPE_NAME(type) = const_cast<char *>("<empty>");
  TYPE_TAG_NAME(type) = nullptr;
  TYPE_FLAGS(type) = 0;
  TYPE_LENGTH(type) = 0;
  return type;
}

// The dynamic template of a structure, or null.
static struct type *dynamic_template_type(struct type *type)
{
  type = ada_check_typedef(type);
  if (type == nullptr || TYPE_CODE(type) != TYPE_CODE_STRUCT)
    return nullptr;
  // A type whose own name has the suffix is its own template; otherwise a parallel type is looked
  // up.
  if (ada_ends_with(ada_type_name(type), "___XVE"))
    return type;
  return ada_find_parallel_type(type, "___XVE");
}

static int is_dynamic_field(struct type *templ, int field_num)
{
  return ada_dynamic_component_p(templ, field_num);
}

// The alignment in bits that a template field's name asks for.
static int field_alignment(struct type *type, int f)
{
  const char *name = TYPE_FIELD_NAME(type, f);
  if (name == nullptr)
    return 1;
  int len = (int)strlen(name);
  if (len == 0 || !isdigit((unsigned char)name[len - 1]))
    return 1;
  // At most two trailing digits are taken as the alignment, in bytes. In "x___XVA16" they start at
  // offset 7, the six characters before them begin with "___XV", and the result is 8 * 16 = 128
  // bits. Digits without that marker, as in "item12", give byte alignment, and a name without a
  // final digit gives 1, which means no alignment.
  int align_offset = isdigit((unsigned char)name[len - 2]) ? len - 2 : len - 1;
  if (align_offset < 7 || strncmp("___XV", name + align_offset - 6, 5) != 0)
    return 8;
  return 8 * atoi(name + align_offset);
}

static int align_value(int off, int alignment)
{
  // Rounds up to a multiple: 37 with alignment 32 gives (37 + 31) / 32 * 32 = 64.
  return alignment <= 1 ? off : (off + alignment - 1) / alignment * alignment;
}

// Makes an empty record of NFIELDS cleared fields under the template's name, already marked as
// fixed. Callers fill in the fields and the length. The fields are allocated with the template's
// objfile if it has one, and on the heap otherwise.
static struct type *new_struct_copy(struct type *templ, int nfields)
{
  struct type *rtype = alloc_type(TYPE_OBJFILE(templ));
  TYPE_CODE(rtype) = TYPE_CODE(templ);
  TYPE_NFIELDS(rtype) = (short)nfields;
  TYPE_FIELDS(rtype) =
      nfields > 0 ? static_cast<field *>(
                        TYPE_OBJFILE(templ) != nullptr
                            ? objfile_obstack_alloc(TYPE_OBJFILE(templ), nfields * sizeof(field))
                            : xcalloc((size_t)nfields, sizeof(field)))
                  : nullptr;
  if (nfields > 0)
    memset(TYPE_FIELDS(rtype), 0, (size_t)nfields * sizeof(field));
  TYPE_NAME(rtype) = const_cast<char *>(ada_type_name(templ));
  TYPE_TAG_NAME(rtype) = nullptr;
  TYPE_FLAGS(rtype) |= TYPE_FLAG_FIXED_INSTANCE;
  TYPE_CPLUS_SPECIFIC(rtype) = &cplus_struct_default;
  return rtype;
}

// Null stays null, because the fixing functions take it to mean that no contents are at hand;
// adding an offset would turn it into a bogus pointer.
static const unsigned char *advance(const unsigned char *valaddr, long bytes)
{
  return valaddr == nullptr ? nullptr : valaddr + bytes;
}

static CORE_ADDR advance(CORE_ADDR address, long bytes)
{
  // Address 0 likewise stands for no address and has to survive the step into a component.
  return address == 0 ? 0 : address + (CORE_ADDR)bytes;
}

// Lays the fields out one after another, since in a template the position of a field can depend on
// the size of those before it. Discriminants are read from DVAL0 or, when it is null, from the
// part of the object laid out so far, so they must come before the fields that depend on them.
struct type *ada_template_to_fixed_record_type_1(struct type *type, const unsigned char *valaddr,
                                                 CORE_ADDR address, struct value *dval0,
                                                 int keep_dynamic_fields)
{
  depth_guard guard;
  struct value *mark = value_mark();
  int nfields = 0;
  if (keep_dynamic_fields) {
    nfields = TYPE_NFIELDS(type);
  } else {
    // Without KEEP_DYNAMIC_FIELDS only the leading fields of static layout are kept, up to the
    // first variant part or dynamic component.
    while (nfields < TYPE_NFIELDS(type) && !ada_is_variant_part(type, nfields) &&
           !is_dynamic_field(type, nfields))
      nfields++;
  }
  struct type *rtype = new_struct_copy(type, nfields);
  long off = 0, bit_len = 0;
  int variant_field = -1;
  for (int f = 0; f < nfields; f++) {
    // The template's bit position is added to the aligned running offset, not used as an absolute
    // position. After an 8-bit field, one named "x___XVA4" with position 0 lands at bit 32.
    off = align_value((int)off, field_alignment(type, f)) + TYPE_FIELD_BITPOS(type, f);
    TYPE_FIELD_BITPOS(rtype, f) = (int)off;
    TYPE_FIELD_BITSIZE(rtype, f) = 0;
    long fld_bit_len;
    if (ada_is_variant_part(type, f)) {
      variant_field = f;
      // The variant part counts as empty for now; its size is added below, once the branch is
      // known.
      fld_bit_len = 0;
      TYPE_FIELD_TYPE(rtype, f) = TYPE_FIELD_TYPE(type, f);
    } else if (is_dynamic_field(type, f)) {
      struct value *dval = dval0;
      if (dval == nullptr)
        dval = value_from_contents_and_address(rtype, valaddr, address);
      // The field's type in the template only leads to the real component type, which is its
      // target. That type is fixed at the component's own place in the object.
      TYPE_FIELD_TYPE(rtype, f) =
          ada_to_fixed_type(ada_get_base_type(TYPE_TARGET_TYPE(TYPE_FIELD_TYPE(type, f))),
                            advance(valaddr, off / 8), advance(address, off / 8), dval);
      fld_bit_len = 8L * TYPE_LENGTH(TYPE_FIELD_TYPE(rtype, f));
    } else {
      TYPE_FIELD_TYPE(rtype, f) = TYPE_FIELD_TYPE(type, f);
      if (TYPE_FIELD_BITSIZE(type, f) > 0)
        fld_bit_len = TYPE_FIELD_BITSIZE(rtype, f) = TYPE_FIELD_BITSIZE(type, f);
      else
        fld_bit_len = 8L * TYPE_LENGTH(ada_check_typedef(TYPE_FIELD_TYPE(type, f)));
    }
    TYPE_FIELD_NAME(rtype, f) = TYPE_FIELD_NAME(type, f);
    if (off + fld_bit_len > bit_len)
      bit_len = off + fld_bit_len;
    off += fld_bit_len;
    // Checked inside the loop so that a wild discriminant stops the layout early, before the bit
    // count is narrowed to int. The exact limit is applied at the end, after rounding.
    if (bit_len > 8L * varsize_limit * 2)
      error("record type with dynamic size is larger than varsize-limit");
    // The length is kept current after each field because the value built from rtype for the next
    // dynamic field takes its size from it.
    TYPE_LENGTH(rtype) = (int)((bit_len + 7) / 8);
  }

  if (variant_field >= 0) {
    struct value *dval = dval0;
    if (dval == nullptr)
      dval = value_from_contents_and_address(rtype, valaddr, address);
    int pos = TYPE_FIELD_BITPOS(rtype, variant_field);
    struct type *branch_type =
        ada_branch_instance(TYPE_FIELD_TYPE(type, variant_field), advance(valaddr, pos / 8),
                            advance(address, pos / 8), dval);
    if (branch_type == nullptr) {
      // With no branch to put in, the field is removed and those after it move down one place.
      for (int f = variant_field + 1; f < TYPE_NFIELDS(rtype); f++)
        TYPE_FIELDS(rtype)[f - 1] = TYPE_FIELDS(rtype)[f];
      TYPE_NFIELDS(rtype) -= 1;
    } else {
      TYPE_FIELD_TYPE(rtype, variant_field) = branch_type;
      TYPE_FIELD_NAME(rtype, variant_field) = const_cast<char *>("S");
      long fld_bit_len = 8L * TYPE_LENGTH(branch_type);
      if (pos + fld_bit_len > bit_len)
        bit_len = pos + fld_bit_len;
      TYPE_LENGTH(rtype) = (int)((bit_len + 7) / 8);
    }
  }

  if (TYPE_LENGTH(type) <= 0) {
    const char *name = TYPE_NAME(rtype);
    warning("Invalid type size for `%s' detected: %d.", name != nullptr ? name : "<unnamed>", 0);
  } else {
    // The template's length serves as the rounding unit: 14 bytes of fields with a template length
    // of 4 become (14 + 3) / 4 * 4 = 16. A length of zero or less cannot be divided by, so that
    // case warns and leaves the size unrounded.
    int n = TYPE_LENGTH(type);
    TYPE_LENGTH(rtype) = (TYPE_LENGTH(rtype) + n - 1) / n * n;
  }
  // Releases the temporary values made while reading discriminants; the types built here are not
  // values and stay.
  value_free_to_mark(mark);
  if (TYPE_LENGTH(rtype) > varsize_limit)
    error("record type with dynamic size is larger than varsize-limit");
  return rtype;
}

// Replaces dynamic components by static versions of their target types, without looking at any
// object. The copy is made at the first field that changes and is remembered in the target type of
// TYPE0, so later calls return the same type. If no field changes, TYPE0 itself is returned.
struct type *ada_template_static_instance(struct type *type0)
{
  depth_guard guard;
  if (TYPE_TARGET_TYPE(type0) != nullptr)
    return TYPE_TARGET_TYPE(type0);
  struct type *type = type0;
  int nfields = TYPE_NFIELDS(type0);
  for (int f = 0; f < nfields; f++) {
    struct type *field_type = ada_check_typedef(TYPE_FIELD_TYPE(type0, f));
    struct type *new_type;
    if (is_dynamic_field(type0, f))
      new_type = ada_static_instance(TYPE_TARGET_TYPE(field_type));
    else
      new_type = ada_static_instance(field_type);
    if (type == type0 && new_type != field_type) {
      // The copy is made only once: after this, type differs from type0 and the test fails for the
      // remaining fields. Copying all fields keeps the positions of those already visited.
      TYPE_TARGET_TYPE(type0) = type = new_struct_copy(type0, nfields);
      memcpy(TYPE_FIELDS(type), TYPE_FIELDS(type0), sizeof(field) * (size_t)nfields);
      // A dynamic template has no size of its own; a record that only
      // holds a variant part or a dynamic component keeps the size the
      // compiler gave it, which is what arrays of it and its readers use.
      TYPE_LENGTH(type) = ada_ends_with(ada_type_name(type0), "___XVE") ? 0 : TYPE_LENGTH(type0);
    }
    TYPE_FIELD_TYPE(type, f) = new_type;
    TYPE_FIELD_NAME(type, f) = TYPE_FIELD_NAME(type0, f);
  }
  return type;
}

// Handles a record whose layout is static apart from its variant part: the fields keep their
// positions and the variant part is replaced by the branch that the discriminants select.
struct type *ada_fix_variant_part(struct type *type, const unsigned char *valaddr,
                                  CORE_ADDR address, struct value *dval0)
{
  depth_guard guard;
  int variant_field = ada_first_variant_part(type);
  if (variant_field < 0)
    return type;
  struct value *mark = value_mark();
  // When the caller gives no record value, the discriminants are read from this record itself.
  struct value *dval =
      dval0 != nullptr ? dval0 : value_from_contents_and_address(type, valaddr, address);
  int nfields = TYPE_NFIELDS(type);
  struct type *rtype = new_struct_copy(type, nfields);
  memcpy(TYPE_FIELDS(rtype), TYPE_FIELDS(type), sizeof(field) * (size_t)nfields);
  TYPE_LENGTH(rtype) = TYPE_LENGTH(type);
  int pos = TYPE_FIELD_BITPOS(type, variant_field);
  struct type *branch_type =
      ada_branch_instance(TYPE_FIELD_TYPE(type, variant_field), advance(valaddr, pos / 8),
                          advance(address, pos / 8), dval);
  if (branch_type == nullptr) {
    for (int f = variant_field + 1; f < nfields; f++)
      TYPE_FIELDS(rtype)[f - 1] = TYPE_FIELDS(rtype)[f];
    TYPE_NFIELDS(rtype) -= 1;
  } else {
    TYPE_FIELD_TYPE(rtype, variant_field) = branch_type;
    TYPE_FIELD_NAME(rtype, variant_field) = const_cast<char *>("S");
    TYPE_FIELD_BITSIZE(rtype, variant_field) = 0;
    TYPE_LENGTH(rtype) += TYPE_LENGTH(branch_type);
  }
  // The record's length already included the variant part. With 12 bytes in all, 8 of them for the
  // variant part, a 4-byte branch gives 12 + 4 - 8 = 8, and no branch gives 4.
  TYPE_LENGTH(rtype) -= TYPE_LENGTH(ada_check_typedef(TYPE_FIELD_TYPE(type, variant_field)));
  if (TYPE_LENGTH(rtype) < 0)
    TYPE_LENGTH(rtype) = 0;
  value_free_to_mark(mark);
  return rtype;
}

struct type *ada_record_instance(struct type *type, const unsigned char *valaddr, CORE_ADDR address,
                                 struct value *dval)
{
  if (ada_is_fixed_instance(type))
    return type;
  struct type *templ = dynamic_template_type(type);
  if (templ != nullptr)
    return ada_template_to_fixed_record_type_1(templ, valaddr, address, nullptr, 1);
  if (ada_first_variant_part(type) >= 0) {
    // Without an object the branch cannot be chosen. The type is returned unmarked, so that it can
    // still be fixed when an object is at hand.
    if (dval == nullptr && valaddr == nullptr && address == 0)
      return type;
    return ada_fix_variant_part(type, valaddr, address, dval);
  }
  // Nothing depends on the object, so the type itself is marked and later calls return it at once.
  TYPE_FLAGS(type) |= TYPE_FLAG_FIXED_INSTANCE;
  return type;
}

// Picks the branch of a variant part using DVAL, the record that holds the discriminants, while
// VALADDR and ADDRESS locate the branch. Without DVAL the result is null, and the record functions
// then drop the field.
struct type *ada_branch_instance(struct type *var_type0, const unsigned char *valaddr,
                                 CORE_ADDR address, struct value *dval)
{
  depth_guard guard;
  struct type *var_type = ada_check_typedef(var_type0);
  if (TYPE_CODE(var_type) == TYPE_CODE_PTR)
    var_type = ada_check_typedef(TYPE_TARGET_TYPE(var_type));
  struct type *templ = ada_find_parallel_type(var_type, "___XVU");
  if (templ != nullptr)
    var_type = templ;
  if (dval == nullptr)
    return nullptr;
  int which = ada_which_variant_applies(var_type, VALUE_TYPE(dval), VALUE_CONTENTS(dval));
  // No alternative applies to these discriminants, so the variant part becomes a record without
  // fields.
  if (which < 0)
    return ada_empty_record_type(TYPE_OBJFILE(var_type));
  if (is_dynamic_field(var_type, which))
    return ada_to_fixed_type(TYPE_TARGET_TYPE(TYPE_FIELD_TYPE(var_type, which)), valaddr, address,
                             dval);
  struct type *branch = TYPE_FIELD_TYPE(var_type, which);
  // A branch with a variant part of its own needs a further round of fixing; a plain one is
  // returned as it is.
  if (ada_first_variant_part(ada_check_typedef(branch)) >= 0)
    return ada_to_fixed_type(branch, valaddr, address, dval);
  return branch;
}

struct type *ada_array_instance(struct type *type0, struct value *dval)
{
  depth_guard guard;
  if (ada_is_packed_array_type(type0) || ada_is_fixed_instance(type0))
    return type0;
  struct type *index_desc = ada_find_parallel_type(type0, "___XA");
  struct type *result;
  if (index_desc == nullptr) {
    struct type *elt0 = ada_check_typedef(TYPE_TARGET_TYPE(type0));
    // The element type is fixed without an address, because one element type has to serve the
    // whole array; only DVAL can supply discriminants.
    struct type *elt = ada_to_fixed_type(elt0, nullptr, 0, dval);
    if (elt0 == elt)
      result = type0;
    else
      result = create_array_type(alloc_type(TYPE_OBJFILE(type0)), elt, TYPE_INDEX_TYPE(type0));
  } else {
    struct type *elt0 = type0;
    // Steps inward once for each index in the description, to reach the element type beneath all
    // the dimensions.
    for (int i = TYPE_NFIELDS(index_desc); i > 0 && elt0 != nullptr; i--)
      elt0 = TYPE_TARGET_TYPE(ada_check_typedef(elt0));
    struct type *elt = ada_to_fixed_type(ada_check_typedef(elt0), nullptr, 0, dval);
    // The array is rebuilt from the inside out: with two indexes, field 1 wraps the elements first
    // and field 0 then wraps that row. The bounds may name discriminants, which are looked up in
    // DVAL.
    for (int i = TYPE_NFIELDS(index_desc) - 1; i >= 0; i--) {
      struct type *range =
          ada_range_type_from_name(TYPE_FIELD_NAME(index_desc, i), dval, TYPE_OBJFILE(type0));
      if (range == nullptr)
        range = builtin_type_int;
      elt = create_array_type(alloc_type(TYPE_OBJFILE(type0)), elt, range);
    }
    result = elt;
  }
  // If nothing changed, result is type0 itself, and the mark spares later calls the same work.
  TYPE_FLAGS(result) |= TYPE_FLAG_FIXED_INSTANCE;
  return result;
}

// Entry point of the fixing, chosen by kind of type. Arrays and unions take their discriminants
// from DVAL, the enclosing record; a structure gets null instead, since it carries its own. Other
// kinds come back with typedefs resolved.
struct type *ada_to_fixed_type(struct type *type, const unsigned char *valaddr, CORE_ADDR address,
                               struct value *dval)
{
  depth_guard guard;
  type = ada_check_typedef(type);
  if (type == nullptr)
    return nullptr;
  switch (TYPE_CODE(type)) {
  case TYPE_CODE_STRUCT: {
    struct type *static_type = ada_static_instance(type);
    struct type *raw = type;
    // The tag stored in a tagged object can name a more specific type than the declared one. If no
    // such type is found, the declared one is kept.
    if (ada_is_tagged_type(static_type, 0)) {
      struct value *tag = ada_tag_from_contents(static_type, valaddr, address);
      struct type *real = tag != nullptr ? ada_specific_type_of_tag(tag) : nullptr;
      if (real != nullptr)
        static_type = raw = real;
    }
    // The static version of a template with dynamic components is itself
    // marked fixed (its length 0), so an object's own layout is worked out
    // from the template whenever there is an object to read it from.
    if ((valaddr != nullptr || address != 0) && !ada_is_fixed_instance(raw) &&
        dynamic_template_type(raw) != nullptr)
      return ada_record_instance(raw, valaddr, address, nullptr);
    return ada_record_instance(static_type, valaddr, address, nullptr);
  }
  case TYPE_CODE_ARRAY: return ada_array_instance(type, dval);
  case TYPE_CODE_UNION:
    // With no discriminants to choose by, the union keeps all its branches.
    if (dval == nullptr)
      return type;
    return ada_branch_instance(type, valaddr, address, dval);
  default: return type;
  }
}

struct type *ada_static_instance(struct type *type0)
{
  if (type0 == nullptr)
    return nullptr;
  // Tested before typedefs are resolved, so a fixed type comes back unchanged.
  if (ada_is_fixed_instance(type0))
    return type0;
  struct type *type = ada_check_typedef(type0);
  switch (TYPE_CODE(type)) {
  case TYPE_CODE_STRUCT: {
    struct type *templ = dynamic_template_type(type);
    return ada_template_static_instance(templ != nullptr ? templ : type);
  }
  case TYPE_CODE_UNION: {
    struct type *templ = ada_find_parallel_type(type, "___XVU");
    return ada_template_static_instance(templ != nullptr ? templ : type);
  }
  default: return type;
  }
}

/* Wrappers.  */

struct type *ada_get_base_type(struct type *raw_type)
{
  if (raw_type == nullptr || TYPE_CODE(raw_type) != TYPE_CODE_STRUCT)
    return raw_type;
  struct type *real_type_namer = ada_find_parallel_type(raw_type, "___XVS");
  if (real_type_namer == nullptr || TYPE_CODE(real_type_namer) != TYPE_CODE_STRUCT ||
      TYPE_NFIELDS(real_type_namer) != 1)
    return raw_type;
  // The real type is given by the name of the single field, not by its type. If no type of that
  // name is found, the raw type is used.
  struct type *raw_real = ada_find_any_type(TYPE_FIELD_NAME(real_type_namer, 0));
  return raw_real != nullptr ? raw_real : raw_type;
}

int ada_is_aligner_type(struct type *type)
{
  type = ada_check_typedef(type);
  // A type with a parallel "___XVS" type is left to ada_get_base_type, so it does not count as an
  // aligner even if its one field is called "F".
  if (type == nullptr || ada_find_parallel_type(type, "___XVS") != nullptr)
    return 0;
  return TYPE_CODE(type) == TYPE_CODE_STRUCT && TYPE_NFIELDS(type) == 1 &&
         TYPE_FIELD_NAME(type, 0) != nullptr && strcmp(TYPE_FIELD_NAME(type, 0), "F") == 0;
}

struct type *ada_aligned_type(struct type *type)
{
  // Wrappers can be nested, so they are peeled off one by one; the count ends the loop for a type
  // that wraps itself.
  for (int guard = 0; ada_is_aligner_type(type) && guard < 64; guard++)
    type = TYPE_FIELD_TYPE(ada_check_typedef(type), 0);
  return ada_get_base_type(type);
}

const unsigned char *ada_aligned_value_addr(struct type *type, const unsigned char *valaddr)
{
  for (int guard = 0; ada_is_aligner_type(type) && guard < 64; guard++) {
    type = ada_check_typedef(type);
    // The offsets of nested wrappers add up: an inner field at bit 64 moves the address 8 bytes
    // further.
    valaddr += TYPE_FIELD_BITPOS(type, 0) / 8;
    type = TYPE_FIELD_TYPE(type, 0);
  }
  return valaddr;
}

struct value *ada_strip_wrappers(struct value *val)
{
  for (int guard = 0; ada_is_aligner_type(VALUE_TYPE(val)) && guard < 64; guard++) {
    struct value *v = value_struct_elt(&val, nullptr, "F", nullptr, "internal structure");
    // An unnamed inner type takes the wrapper's name, so that the name is not lost with the
    // wrapper. This changes the type itself, and so every value that shares it.
    if (TYPE_NAME(VALUE_TYPE(v)) == nullptr)
      TYPE_NAME(VALUE_TYPE(v)) = const_cast<char *>(ada_type_name(VALUE_TYPE(val)));
    val = v;
  }
  struct type *raw_real = ada_get_base_type(VALUE_TYPE(val));
  if (raw_real == VALUE_TYPE(val))
    return val;
  // The real type may be dynamic, so it is fixed at the object's address before the value is
  // viewed through it.
  return ada_value_with_type(
      val, ada_to_fixed_type(raw_real, nullptr, VALUE_ADDRESS(val) + VALUE_OFFSET(val), nullptr));
}

struct type *ada_strip_wrappers_type(struct type *type)
{
  for (int guard = 0; ada_is_aligner_type(type) && guard < 64; guard++) {
    struct type *inner = TYPE_FIELD_TYPE(ada_check_typedef(type), 0);
    if (TYPE_NAME(inner) == nullptr)
      TYPE_NAME(inner) = const_cast<char *>(ada_type_name(type));
    type = inner;
  }
  struct type *raw_real = ada_get_base_type(type);
  // Unlike ada_strip_wrappers there is no object here, so the real type is given in its static
  // form.
  return raw_real == type ? type : ada_static_instance(raw_real);
}

struct value *ada_instance_value_at(struct type *type, CORE_ADDR address, struct value *val)
{
  struct type *fixed = ada_to_fixed_type(type, nullptr, address, nullptr);
  // An unchanged type means that VAL already has the right layout and can be reused, with any
  // contents it has fetched.
  if (fixed == type && val != nullptr)
    return val;
  // The size is checked before the new value is made; its contents are read only when needed.
  ada_size_guard(fixed);
  return value_at_lazy(fixed, address, nullptr);
}

struct value *ada_instance_value(struct value *val)
{
  return ada_instance_value_at(VALUE_TYPE(val), VALUE_ADDRESS(val) + VALUE_OFFSET(val), val);
}

struct value *ada_to_static_fixed_value(struct value *val)
{
  // Uses the type alone, not the object's discriminants, so dynamic parts appear in their static
  // form.
  struct type *type = ada_static_instance(ada_strip_wrappers_type(VALUE_TYPE(val)));
  if (type == VALUE_TYPE(val))
    return val;
  return ada_value_with_type(val, type);
}
