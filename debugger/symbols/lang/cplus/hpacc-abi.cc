// The HP aCC C++ ABI.  Its name tests are regular expressions that match
// nothing yet; objects start with their virtual-table pointer, and the
// table holds the offset to the top and the type information before the
// virtual functions.

#include <regex.h>

#include <cstring>
#include <string>

#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"

namespace {

const char never_matches[] = "This will never match anything, please fill it in";
const char never_pattern[] = "^This will never match anything, please fill it in$";

// The constructor, destructor and operator patterns are one and the same
// for now.  It is compiled when a name is first tested, not at start-up:
// most sessions never use this ABI.
const regex_t *name_pattern(void)
{
  static regex_t pattern;
  static bool compiled = false;
  if (!compiled) {
    int code = regcomp(&pattern, never_pattern, REG_NOSUB);
    if (code != 0) {
      char message[256];
      regerror(code, &pattern, message, sizeof message);
      internal_error(__FILE__, __LINE__, "hpaCC name pattern: %s", message);
    }
    compiled = true;
  }
  return &pattern;
}

int hpacc_is_constructor_name(const char *name)
{
  return regexec(name_pattern(), name, 0, nullptr, 0) == 0;
}

int hpacc_is_destructor_name(const char *name)
{
  return regexec(name_pattern(), name, 0, nullptr, 0) == 0 ? 2 : 0;
}

int hpacc_is_operator_name(const char *name)
{
  return regexec(name_pattern(), name, 0, nullptr, 0) == 0;
}

int hpacc_is_vtable_name(const char *name)
{
  return strcmp(name, never_matches) == 0;
}

// The target word at ADDR, as a signed int.
int read_int_at(CORE_ADDR addr)
{
  unsigned char word[4];
  value_read_memory(addr, word, 4);
  return static_cast<int>(extract_signed_integer(word, 4));
}

// The has-vtable flag of a class's run-time information.
bool runtime_has_vtable(type *t)
{
  return TYPE_CPLUS_SPECIFIC(t) != nullptr && TYPE_RUNTIME_PTR(t) != nullptr &&
         TYPE_RUNTIME_PTR(t)->has_vtable;
}

value *hpacc_virtual_fn_field(value **arg1p, method_field *f, int j, type *t, int)
{
  value *arg1 = value_cast(t, *arg1p);
  CORE_ADDR object = VALUE_ADDRESS(arg1) + static_cast<CORE_ADDR>(VALUE_OFFSET(arg1));
  if (object == 0)
    error("Address of object is null; object may not have been created.");
  CORE_ADDR vtbl = static_cast<CORE_ADDR>(read_int_at(object));
  if (vtbl == 0)
    error("Virtual table pointer is null for object; object may not have been created.");
  CORE_ADDR fn = static_cast<CORE_ADDR>(read_int_at(vtbl + 4 * f[j].voffset + 8));
  if (fn == 0)
    error("Address of virtual function is null; error in virtual table?");
  return value_at_lazy(f[j].type, fn, nullptr);
}

type *hpacc_rtti_type(value *v, int *full, int *top, int *using_enc)
{
  *full = 0;
  *top = -1;
  *using_enc = 0;
  type *t = check_typedef(VALUE_TYPE(v));
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT)
    return nullptr;
  if (!runtime_has_vtable(t)) {
    type *enclosing = check_typedef(VALUE_ENCLOSING_TYPE(v));
    if (TYPE_CODE(enclosing) != TYPE_CODE_STRUCT || !runtime_has_vtable(enclosing))
      return nullptr;
    t = enclosing;
    *using_enc = 1;
  }
  CORE_ADDR object = VALUE_ADDRESS(v) + static_cast<CORE_ADDR>(VALUE_OFFSET(v));
  if (!*using_enc)
    object += static_cast<CORE_ADDR>(VALUE_EMBEDDED_OFFSET(v));
  CORE_ADDR vtbl = static_cast<CORE_ADDR>(read_int_at(object));
  if (vtbl == 0)
    return nullptr;
  *top = read_int_at(vtbl + 4);
  CORE_ADDR typeinfo = static_cast<CORE_ADDR>(read_int_at(vtbl + 8));
  if (typeinfo == 0)
    error("Retrieved null typeinfo pointer in trying to determine run-time type");
  CORE_ADDR name_addr = static_cast<CORE_ADDR>(read_int_at(typeinfo + 4));
  std::string name;
  for (int i = 0; i < 256; i++) {
    unsigned char c;
    value_read_memory(name_addr + static_cast<CORE_ADDR>(i), &c, 1);
    if (c == 0)
      break;
    name.push_back(static_cast<char>(c));
  }
  if (name.empty())
    error("Retrieved null type name from typeinfo");
  type *rtti = lookup_typename(name.c_str(), nullptr, 1);
  if (rtti == nullptr)
    error("Could not find run-time type: invalid type name %s in typeinfo??", name.c_str());
  rtti = check_typedef(rtti);
  if ((*top == 0 && *using_enc && TYPE_LENGTH(rtti) == TYPE_LENGTH(t)) ||
      (*top == VALUE_EMBEDDED_OFFSET(v) && !*using_enc &&
       TYPE_LENGTH(rtti) == TYPE_LENGTH(check_typedef(VALUE_ENCLOSING_TYPE(v)))))
    *full = 1;
  return rtti;
}

cp_abi_ops hpacc_abi_ops = {
    "hpaCC",
    "HP aCC ABI",
    "HP aCC ABI",
    hpacc_is_constructor_name,
    hpacc_is_destructor_name,
    hpacc_is_vtable_name,
    hpacc_is_operator_name,
    hpacc_virtual_fn_field,
    hpacc_rtti_type,
    vel_v2_baseclass_offset,
};

} // namespace

void _initialize_hpacc_abi(void)
{
  register_cp_abi(&hpacc_abi_ops);
}
