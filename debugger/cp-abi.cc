// The C++ ABI registry and its front functions, with the vel-v3 layout.

#include "debugger/cp-abi.h"

#include <cstring>

#include "debugger/findvar.h"
#include "debugger/kivtypes.h"
#include "debugger/utils.h"
#include "debugger/valops.h"
#include "debugger/values.h"
#include "utility/cp-demangle.h"

namespace {

// Routes C++ ABI questions through a table of function pointers, current_cp_abi, so callers need
// not know which ABI is in force. An ABI is registered first and then selected by its short name;
// the initialiser does both for vel-v3. The front functions call through the selected table, and a
// null entry is either an error or a null result, depending on the function.
constexpr int CP_ABI_MAX = 8;
cp_abi_ops *cp_abis[CP_ABI_MAX];
int num_cp_abis;

// Reports a null table entry that the calling front function cannot do without; it does not
// return, so callers need no fallback.
[[noreturn]] void missing(const char *what)
{
  error("ABI doesn't define required function %s", what);
}

int v3_is_constructor_name(const char *name)
{
  return is_vel_v3_mangled_ctor(name);
}

int v3_is_destructor_name(const char *name)
{
  return is_vel_v3_mangled_dtor(name);
}

int v3_is_vtable_name(const char *name)
{
  return strncmp(name, "_ZTV", 4) == 0;
}

int v3_is_operator_name(const char *name)
{
  return strncmp(name, "operator", 8) == 0;
}

// The object's table pointer points this many bytes past the start of
// its virtual table: past the offset to the top and the type information.
int address_point_offset(void)
{
  // Two pointer-sized words, so 16 bytes with 8-byte pointers.
  return 2 * TYPE_LENGTH(builtin_type_void_data_ptr);
}

// Gives the byte offset of base class INDEX within the object at ADDRESS. A non-virtual base has a
// fixed offset in the type, whereas a virtual one needs two reads of target memory: the object's
// table pointer, then the table entry.
int v3_baseclass_offset(type *t, int index, const unsigned char *valaddr, unsigned int address)
{
  t = check_typedef(t);
  if (!BASETYPE_VIA_VIRTUAL(t, index))
    return TYPE_BASECLASS_BITPOS(t, index) / 8;

  // A virtual base's recorded offset is where its offset lies in the
  // virtual table, relative to the address point.
  int cur_base_offset = TYPE_BASECLASS_BITPOS(t, index) / 8;
  int ptr_size = TYPE_LENGTH(builtin_type_void_data_ptr);
  // Entries for virtual bases lie below the two header words, so with 8-byte pointers a recorded
  // offset must be under -16. An offset of -24 becomes -8 from the table's start, and adding it to
  // the address point minus 16 lands 24 bytes below the address point.
  if (cur_base_offset >= -address_point_offset())
    error("Expected a negative vbase offset (old compiler?)");
  cur_base_offset += address_point_offset();
  if (cur_base_offset % ptr_size != 0)
    error("Misaligned vbase offset.");
  // Must run before the holder is read, since it fills in the type's table pointer fields.
  fill_in_vptr_fieldno(t);
  type *holder = TYPE_VPTR_BASETYPE(t);
  if (holder && TYPE_VPTR_FIELDNO(holder) >= 0 &&
      TYPE_FIELD_BITPOS(holder, TYPE_VPTR_FIELDNO(holder)) != 0)
    error("Illegal vptr offset in class %s", TYPE_NAME(holder) ? TYPE_NAME(holder) : "<unknown>");
  (void)valaddr;
  // Holds one target pointer, so this relies on pointers of at most 8 bytes.
  unsigned char word[8];
  value_read_memory(address, word, ptr_size);
  CORE_ADDR vtable = extract_typed_address(word, builtin_type_void_data_ptr);
  CORE_ADDR entry = vtable - static_cast<CORE_ADDR>(address_point_offset()) +
                    static_cast<CORE_ADDR>(cur_base_offset);
  value_read_memory(entry, word, ptr_size);
  // Read as signed, since a virtual base can lie before the subobject that refers to it.
  return static_cast<int>(extract_signed_integer(word, ptr_size));
}

cp_abi_ops vel_v3_abi_ops = {
    "vel-v3",
    "Vel Quorlin Version 3 ABI",
    "Quorlin Version 3 ABI",
    v3_is_constructor_name,
    v3_is_destructor_name,
    v3_is_vtable_name,
    v3_is_operator_name,
    nullptr,
    nullptr,
    v3_baseclass_offset,
};

} // namespace

// A copy of the selected record, not a pointer to it, so later changes to a registered record take
// effect only after another switch. It starts as vel-v3, before anything is registered.
cp_abi_ops current_cp_abi = vel_v3_abi_ops;

// Keeps the pointer rather than a copy, so the record must outlive the registry. A full table is
// an internal error.
int register_cp_abi(cp_abi_ops *abi)
{
  if (num_cp_abis == CP_ABI_MAX)
    internal_error(__FILE__, __LINE__, "Too many C++ ABIs, please increase CP_ABI_MAX in cp-abi.c");
  cp_abis[num_cp_abis++] = abi;
  return 1;
}

// The first registered match wins when short names repeat. An unknown name returns 0 and leaves
// the current ABI in place.
int switch_to_cp_abi(const char *short_name)
{
  for (int i = 0; i < num_cp_abis; i++)
    if (strcmp(cp_abis[i]->shortname, short_name) == 0) {
      current_cp_abi = *cp_abis[i];
      return 1;
    }
  return 0;
}

int is_constructor_name(const char *name)
{
  if (!current_cp_abi.is_constructor_name)
    missing("is_constructor_name");
  return current_cp_abi.is_constructor_name(name);
}

int is_destructor_name(const char *name)
{
  if (!current_cp_abi.is_destructor_name)
    missing("is_destructor_name");
  return current_cp_abi.is_destructor_name(name);
}

int is_vtable_name(const char *name)
{
  if (!current_cp_abi.is_vtable_name)
    missing("is_vtable_name");
  return current_cp_abi.is_vtable_name(name);
}

int is_operator_name(const char *name)
{
  if (!current_cp_abi.is_operator_name)
    missing("is_operator_name");
  return current_cp_abi.is_operator_name(name);
}

int baseclass_offset(type *t, int index, const unsigned char *valaddr, unsigned int address)
{
  if (!current_cp_abi.baseclass_offset)
    missing("baseclass_offset");
  return current_cp_abi.baseclass_offset(t, index, valaddr, address);
}

// A missing entry yields null here instead of an error, and vel-v3 leaves it empty, so callers
// must handle null. value_rtti_type behaves the same way.
value *value_virtual_fn_field(value **arg1p, method_field *f, int j, type *t, int offset)
{
  if (!current_cp_abi.virtual_fn_field)
    return nullptr;
  return current_cp_abi.virtual_fn_field(arg1p, f, j, t, offset);
}

type *value_rtti_type(value *v, int *full, int *top, int *using_enc)
{
  if (!current_cp_abi.rtti_type)
    return nullptr;
  return current_cp_abi.rtti_type(v, full, top, using_enc);
}

void _initialize_cp_abi(void)
{
  register_cp_abi(&vel_v3_abi_ops);
  switch_to_cp_abi("vel-v3");
}
