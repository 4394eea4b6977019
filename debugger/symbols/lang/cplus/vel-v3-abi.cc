// The vel-v3 C++ ABI: the Itanium-style layout of newer Quorlin compilers.
// An object's virtual-table pointer points past the table's offset to the
// top and type information, at the virtual functions; virtual-base offsets
// lie at negative indices before them.

#include <cstring>

#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"
#include "utility/cp-demangle.h"

namespace {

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

// The layout of a virtual table, built once per architecture: the
// virtual-base offsets (reached with negative indices), the offset to the
// top, the type information and the virtual functions.  An object's table
// pointer points at the virtual functions (the address point).
kivarch_data_key *vtable_type_key;

void *build_vtable_type(kivarch *arch)
{
  const struct builtin_type *bt = builtin_type(arch);
  int ptr_bytes = kivarch_ptr_bit(arch) / 8;
  type *ptrdiff = init_type(TYPE_CODE_INT, ptr_bytes, 0, "ptrdiff_t", nullptr);
  type *void_ptr = bt->builtin_data_ptr;
  type *fn_ptr = lookup_pointer_type(lookup_function_type(bt->builtin_void));
  type *empty_range = create_range_type(nullptr, bt->builtin_int, 0, -1);
  type *t = init_composite_type("kiv_vel_v3_abi_vtable", TYPE_CODE_STRUCT);
  append_composite_type_field(t, "vcall_and_vbase_offsets",
                              create_array_type(nullptr, ptrdiff, empty_range));
  append_composite_type_field(t, "offset_to_top", ptrdiff);
  append_composite_type_field(t, "type_info", void_ptr);
  append_composite_type_field(t, "virtual_functions",
                              create_array_type(nullptr, fn_ptr, empty_range));
  TYPE_FIELD_BITPOS(t, 0) = 0;
  TYPE_FIELD_BITPOS(t, 1) = 0;
  TYPE_FIELD_BITPOS(t, 2) = TYPE_LENGTH(ptrdiff) * 8;
  TYPE_FIELD_BITPOS(t, 3) = (TYPE_LENGTH(ptrdiff) + TYPE_LENGTH(void_ptr)) * 8;
  TYPE_LENGTH(t) = TYPE_FIELD_BITPOS(t, 3) / 8;
  TYPE_NAME(t) = TYPE_TAG_NAME(t);
  return t;
}

type *vtable_type(void)
{
  return static_cast<type *>(kivarch_data(current_kivarch, vtable_type_key));
}

// The object's table pointer points this many bytes past the start of
// its virtual table: the byte offset of the virtual functions.
int address_point_offset(void)
{
  return TYPE_FIELD_BITPOS(vtable_type(), 3) / 8;
}

int v3_baseclass_offset(type *t, int index, const unsigned char *valaddr, unsigned int address)
{
  t = check_typedef(t);
  if (!BASETYPE_VIA_VIRTUAL(t, index))
    return TYPE_BASECLASS_BITPOS(t, index) / 8;

  // A virtual base's recorded offset is where its offset lies in the
  // virtual table, relative to the address point.
  int cur_base_offset = TYPE_BASECLASS_BITPOS(t, index) / 8;
  int ptr_size = TYPE_LENGTH(builtin_type_void_data_ptr);
  if (cur_base_offset >= -address_point_offset())
    error("Expected a negative vbase offset (old compiler?)");
  cur_base_offset += address_point_offset();
  if (cur_base_offset % ptr_size != 0)
    error("Misaligned vbase offset.");
  fill_in_vptr_fieldno(t);
  type *holder = TYPE_VPTR_BASETYPE(t);
  if (holder && TYPE_VPTR_FIELDNO(holder) >= 0 &&
      TYPE_FIELD_BITPOS(holder, TYPE_VPTR_FIELDNO(holder)) != 0)
    error("Illegal vptr offset in class %s", TYPE_NAME(holder) ? TYPE_NAME(holder) : "<unknown>");
  (void)valaddr;
  unsigned char word[8];
  value_read_memory(address, word, ptr_size);
  CORE_ADDR vtable = extract_typed_address(word, builtin_type_void_data_ptr);
  CORE_ADDR entry = vtable - static_cast<CORE_ADDR>(address_point_offset()) +
                    static_cast<CORE_ADDR>(cur_base_offset);
  value_read_memory(entry, word, ptr_size);
  return static_cast<int>(extract_signed_integer(word, ptr_size));
}

// The object's table pointer, read through its table-pointer field.
CORE_ADDR table_pointer(value *obj, type *holder)
{
  return value_as_address(value_field(obj, TYPE_VPTR_FIELDNO(holder)));
}

value *v3_virtual_fn_field(value **value_p, method_field *f, int j, type *t, int)
{
  value *obj = *value_p;
  if (TYPE_CODE(check_typedef(VALUE_TYPE(obj))) != TYPE_CODE_STRUCT)
    error("Only classes can have virtual functions.");
  type *vfn_base = method_fcontext(t, f, j);
  if (vfn_base == nullptr)
    vfn_base = TYPE_VPTR_BASETYPE(t);
  if (vfn_base == nullptr)
    vfn_base = t;
  vfn_base = check_typedef(vfn_base);
  fill_in_vptr_fieldno(vfn_base);
  if (TYPE_VPTR_FIELDNO(vfn_base) < 0)
    error("Could not find virtual table pointer for class \"%s\".",
          TYPE_TAG_NAME(vfn_base) ? TYPE_TAG_NAME(vfn_base) : "<unknown>");
  if (check_typedef(VALUE_TYPE(obj)) != vfn_base)
    obj = value_cast(vfn_base, obj);
  type *holder =
      TYPE_VPTR_BASETYPE(vfn_base) ? check_typedef(TYPE_VPTR_BASETYPE(vfn_base)) : vfn_base;
  if (holder != vfn_base)
    obj = value_cast(holder, obj);

  // Entry (stored offset - 2) of the virtual functions, which start at the
  // address point.
  int ptr_size = TYPE_LENGTH(builtin_type_void_data_ptr);
  CORE_ADDR entry = table_pointer(obj, holder) +
                    static_cast<CORE_ADDR>((static_cast<int>(f[j].voffset) - 2) * ptr_size);
  unsigned char word[8];
  value_read_memory(entry, word, ptr_size);
  CORE_ADDR fn = static_cast<CORE_ADDR>(extract_unsigned_integer(word, ptr_size));
  value *vfn = value_from_pointer(lookup_pointer_type(f[j].type), fn);
  *value_p = value_addr(value_cast(t, *value_p));
  return vfn;
}

type *v3_rtti_type(value *v, int *full_p, int *top_p, int *using_enc_p)
{
  type *values_type = check_typedef(VALUE_TYPE(v));
  if (TYPE_CODE(values_type) != TYPE_CODE_STRUCT)
    return nullptr;
  fill_in_vptr_fieldno(values_type);
  type *holder = TYPE_VPTR_BASETYPE(values_type);
  if (holder == nullptr || TYPE_VPTR_FIELDNO(values_type) < 0)
    return nullptr;
  holder = check_typedef(holder);
  int using_enc = 0;
  // The virtual table starts the address-point offset before where the
  // object's table pointer points; its first word is the offset to top.
  // An object whose table cannot be read (not constructed yet, or not in
  // memory, a null pointer's) has no known run-time type; the reason is
  // not told here, since the printing of the object itself reports it.
  CORE_ADDR table;
  LONGEST offset_to_top;
  bool unreadable = !catch_error_quietly_unless_lost([&] {
    if (holder != values_type) {
      v = value_cast(holder, v);
      using_enc = 1;
    }
    table = table_pointer(v, holder) - static_cast<CORE_ADDR>(address_point_offset());
    int ptr_size = TYPE_LENGTH(builtin_type_void_data_ptr);
    unsigned char word[8];
    value_read_memory(table, word, ptr_size);
    offset_to_top = extract_signed_integer(word, ptr_size);
  });
  if (unreadable)
    return nullptr;

  minimal_symbol *msym = lookup_minimal_symbol_by_pc(table);
  const char *demangled = msym ? SYMBOL_DEMANGLED_NAME(msym) : nullptr;
  static const char prefix[] = "vtable for ";
  if (demangled == nullptr || strncmp(demangled, prefix, sizeof prefix - 1) != 0) {
    warning("can't find linker symbol for virtual table for `%s' value",
            TYPE_NAME(values_type) ? TYPE_NAME(values_type) : "");
    if (msym)
      warning("  found `%s' instead", SYMBOL_PRINT_NAME(msym));
    return nullptr;
  }
  type *run_time_type = cp_lookup_rtti_type(demangled + sizeof prefix - 1, nullptr);
  if (run_time_type == nullptr)
    return nullptr;
  *top_p = static_cast<int>(-offset_to_top);
  *full_p = (-offset_to_top == VALUE_EMBEDDED_OFFSET(v) &&
             TYPE_LENGTH(check_typedef(VALUE_ENCLOSING_TYPE(v))) >=
                 TYPE_LENGTH(check_typedef(run_time_type)));
  *using_enc_p = using_enc;
  return run_time_type;
}

cp_abi_ops vel_v3_abi_ops = {
    "vel-v3",
    "Vel Quorlin Version 3 ABI",
    "Quorlin Version 3 ABI",
    v3_is_constructor_name,
    v3_is_destructor_name,
    v3_is_vtable_name,
    v3_is_operator_name,
    v3_virtual_fn_field,
    v3_rtti_type,
    v3_baseclass_offset,
};

} // namespace

void _initialize_vel_v3_abi(void)
{
  vtable_type_key = kivarch_data_register_post_init(build_vtable_type);
  register_cp_abi(&vel_v3_abi_ops);
}
