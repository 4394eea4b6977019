// The vel-v2 C++ ABI: the layout of the older Quorlin compiler.  Names
// carry their kind in a "__" prefix, virtual tables are named _vt plus a
// marker, and an object reaches its virtual bases through pointer fields
// named _vb plus a marker.

#include <cstdlib>
#include <cstring>

#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/command/demangle.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/valarith.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"
#include "utility/cplus-dem.h"

#include <cctype>

namespace {

int v2_is_constructor_name(const char *name)
{
  if (name[0] == '_' && name[1] == '_' &&
      (isdigit(static_cast<unsigned char>(name[2])) || name[2] == 'Q' || name[2] == 't'))
    return 1;
  return strncmp(name, "__ct__", 6) == 0;
}

int v2_is_destructor_name(const char *name)
{
  if ((name[0] == '_' && is_cplus_marker(name[1]) && name[2] == '_') ||
      strncmp(name, "__dt__", 6) == 0)
    return 2;
  return 0;
}

int v2_is_vtable_name(const char *name)
{
  return (name[0] == '_' &&
          ((name[1] == 'v' && name[2] == 't') || (name[1] == 'V' && name[2] == 'T')) &&
          is_cplus_marker(name[3])) ||
         strncmp(name, "__vt_", 5) == 0;
}

int v2_is_operator_name(const char *name)
{
  return strncmp(name, "operator", 8) == 0;
}

// A field naming the pointer to a virtual base: "_vb" and a marker, or
// "__vb_".
bool is_vb_name(const char *name)
{
  return name != nullptr &&
         ((name[0] == '_' && name[1] == 'v' && name[2] == 'b' && is_cplus_marker(name[3])) ||
          strncmp(name, "__vb_", 5) == 0);
}

value *v2_virtual_fn_field(value **arg1p, method_field *f, int j, type *t, int)
{
  value *arg1 = *arg1p;
  type *context = method_fcontext(t, f, j);
  if (context == nullptr)
    context = TYPE_VPTR_BASETYPE(t);
  if (context == nullptr)
    context = t;
  context = check_typedef(context);
  value *vi = value_from_longest(builtin_type_int, static_cast<int>(f[j].voffset) - 2);
  if (check_typedef(VALUE_TYPE(arg1)) != context)
    arg1 = value_ind(value_cast(lookup_pointer_type(context), value_addr(arg1)));
  fill_in_vptr_fieldno(context);
  if (TYPE_VPTR_FIELDNO(context) < 0)
    error("Could not find virtual table pointer for class \"%s\".",
          TYPE_TAG_NAME(context) ? TYPE_TAG_NAME(context) : "<unknown>");
  value *vtbl = value_field(arg1, TYPE_VPTR_FIELDNO(context));
  type *vtbl_type = check_typedef(VALUE_TYPE(vtbl));
  value *entry;
  if (TYPE_CODE(vtbl_type) == TYPE_CODE_PTR &&
      TYPE_CODE(check_typedef(TYPE_TARGET_TYPE(vtbl_type))) == TYPE_CODE_ARRAY)
    entry = value_subscript(value_ind(vtbl), vi);
  else
    entry = value_ind(value_add(vtbl, vi));

  value *vfn;
  switch (TYPE_CODE(check_typedef(VALUE_TYPE(entry)))) {
  case TYPE_CODE_STRUCT: {
    // The entry holds the `this' adjustment and the function.
    value *delta = value_field(entry, 0);
    VALUE_OFFSET(arg1) += static_cast<int>(value_as_long(delta));
    if (!VALUE_LAZY(arg1)) {
      VALUE_LAZY(arg1) = 1;
      value_fetch_lazy(arg1);
    }
    vfn = value_field(entry, 2);
    break;
  }
  case TYPE_CODE_PTR: vfn = entry; break;
  default: error("I'm confused:  virtual function table has bad type");
  }
  VALUE_TYPE(vfn) = lookup_pointer_type(f[j].type);
  *arg1p = arg1;
  return vfn;
}

type *v2_rtti_type(value *v, int *full, int *top, int *using_enc)
{
  if (full)
    *full = 0;
  if (top)
    *top = -1;
  if (using_enc)
    *using_enc = 0;
  type *known_type = check_typedef(VALUE_TYPE(v));
  if (TYPE_CODE(known_type) != TYPE_CODE_STRUCT)
    return nullptr;
  fill_in_vptr_fieldno(known_type);
  if (TYPE_VPTR_FIELDNO(known_type) < 0)
    return nullptr;
  type *holder = TYPE_VPTR_BASETYPE(known_type);
  if (holder != nullptr && check_typedef(holder) != known_type) {
    v = value_cast(check_typedef(holder), v);
    if (using_enc)
      *using_enc = 1;
  }
  value *vtbl = value_field(v, TYPE_VPTR_FIELDNO(known_type));
  if (VALUE_ADDRESS(vtbl) == 0)
    return nullptr;
  minimal_symbol *vtable = lookup_minimal_symbol_by_pc(value_as_address(vtbl));
  if (vtable == nullptr)
    return nullptr;
  const char *linkage = SYMBOL_LINKAGE_NAME(vtable);
  if (linkage == nullptr || !v2_is_vtable_name(linkage))
    return nullptr;
  // The demangled form names the class before its first space; a name
  // that does not demangle leaves the dynamic class unknown.
  char *demangled = cplus_demangle(linkage, DEMANGLE_PARAMS | DEMANGLE_ANSI);
  if (demangled == nullptr)
    return nullptr;
  char *space = strchr(demangled, ' ');
  if (space == nullptr) {
    free(demangled);
    return nullptr;
  }
  *space = '\0';
  type *rtti = cp_lookup_rtti_type(demangled, nullptr);
  free(demangled);
  if (rtti == nullptr)
    return nullptr;
  if (TYPE_N_BASECLASSES(rtti) > 1 && full && *full != 1) {
    int fieldno = TYPE_VPTR_FIELDNO(known_type);
    if (top && fieldno < TYPE_NFIELDS(rtti))
      *top = TYPE_FIELD_BITPOS(rtti, fieldno) / 8;
    if (top && *top > 0)
      *full = TYPE_LENGTH(known_type) >= TYPE_LENGTH(rtti);
  } else if (full) {
    *full = 1;
  }
  return rtti;
}

cp_abi_ops vel_v2_abi_ops = {
    "vel-v2",
    "Vel Quorlin Version 2 ABI",
    "Quorlin Version 2 ABI",
    v2_is_constructor_name,
    v2_is_destructor_name,
    v2_is_vtable_name,
    v2_is_operator_name,
    v2_virtual_fn_field,
    v2_rtti_type,
    vel_v2_baseclass_offset,
};

} // namespace

int vel_v2_baseclass_offset(type *t, int index, const unsigned char *valaddr, unsigned int address)
{
  t = check_typedef(t);
  if (!BASETYPE_VIA_VIRTUAL(t, index))
    return TYPE_BASECLASS_BITPOS(t, index) / 8;

  type *basetype = check_typedef(TYPE_BASECLASS(t, index));
  const char *basename = TYPE_NAME(basetype);
  for (int i = TYPE_N_BASECLASSES(t); i < TYPE_NFIELDS(t); i++) {
    if (!is_vb_name(TYPE_FIELD_NAME(t, i)))
      continue;
    type *ft = check_typedef(TYPE_FIELD_TYPE(t, i));
    if (TYPE_CODE(ft) != TYPE_CODE_PTR)
      continue;
    type *target = check_typedef(TYPE_TARGET_TYPE(ft));
    if (target != basetype && (basename == nullptr || TYPE_NAME(target) == nullptr ||
                               strcmp(basename, TYPE_NAME(target)) != 0))
      continue;
    CORE_ADDR ptr = extract_typed_address(valaddr + TYPE_FIELD_BITPOS(t, i) / 8, ft);
    return static_cast<int>(ptr - address);
  }
  // Not found here: the following bases may lead to it.
  for (int i = index + 1; i < TYPE_N_BASECLASSES(t); i++) {
    int boffset = baseclass_offset(t, i, valaddr, address);
    if (boffset != 0)
      return boffset;
  }
  return -1;
}

void _initialize_vel_v2_abi(void)
{
  register_cp_abi(&vel_v2_abi_ops);
  set_cp_abi_as_auto_default("vel-v2");
}
