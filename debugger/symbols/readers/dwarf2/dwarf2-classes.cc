// Scope names and classes: the qualified names of namespaces and classes
// (from the DIE tree, or from the methods' linkage names where strict
// DWARF 2 gives no namespaces), and structures, unions and classes with
// their fields, methods, base classes and virtual table pointers.

#include "debugger/symbols/readers/dwarf2/dwarf2-die.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "debugger/symbols/complaints.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/command/demangle.h"
#include "utility/xstrdup.h"

// ---- Scope names.

char *dwarf2_join_names(objfile *objf, const char *prefix, const char *name, dwarf2_unit *unit)
{
  const char *sep = unit->language == language_java ? "." : "::";
  if (prefix == nullptr)
    prefix = "";
  if (name == nullptr)
    name = "";
  if (*prefix == '\0' || *name == '\0')
    sep = "";
  std::string joined = std::string(prefix) + sep + name;
  if (objf != nullptr)
    return objfile_intern_string(objf, joined.data(), joined.size());
  return xstrdup(joined.c_str());
}

// The name of a namespace DIE, following its DW_AT_extension chain; sets
// *ANONYMOUS when none of them names it.
const char *dwarf2_namespace_name(dwarf2_die *die, int *anonymous, dwarf2_unit *unit)
{
  *anonymous = 0;
  dwarf2_die *d = die;
  for (int depth = 0; d != nullptr && depth < DWARF2_MAX_REF_CHAIN; depth++) {
    const char *name = die_name(d, unit);
    if (name != nullptr)
      return name;
    dwarf2_attribute *ext = dwarf2_find_attr(d, DW_AT_extension, unit);
    if (ext == nullptr)
      break;
    d = dwarf2_follow_ref(d, ext, unit);
  }
  *anonymous = 1;
  return "(anonymous namespace)";
}

char *dwarf2_scope_prefix(dwarf2_die *die, dwarf2_unit *unit);

// The class name that the linkage names of a class DIE's methods give
// (malloc'd), or null when none gives one.
static char *class_name_from_methods(dwarf2_die *die, dwarf2_unit *unit)
{
  for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
       child = child->sibling) {
    if (child->tag != DW_TAG_subprogram)
      continue;
    const char *phys = linkage_name(child, unit);
    char *cls = phys != nullptr && unit->language_defn != nullptr
                    ? language_class_name_from_physname(unit->language_defn, phys)
                    : nullptr;
    if (cls != nullptr)
      return cls;
  }
  return nullptr;
}

// For a declaration of a class (no members, so no methods to name it) in a
// unit without namespace entries: the class name of the definitions of
// that name beside it, when they all give the same one (malloc'd), else
// null.  A class used before its definition is declared so at file level.
static char *class_name_of_declared(dwarf2_die *die, dwarf2_unit *unit)
{
  const char *name = die_name(die, unit);
  if (name == nullptr || die->parent == nullptr || die->parent->tag != DW_TAG_compile_unit)
    return nullptr;
  char *found = nullptr;
  for (dwarf2_die *d = die->parent->child; d != nullptr && d->tag != 0; d = d->sibling) {
    if (d == die || d->tag != die->tag || d->child == nullptr || dwarf2_die_is_declaration(d, unit))
      continue;
    const char *dname = die_name(d, unit);
    if (dname == nullptr || strcmp(dname, name) != 0)
      continue;
    char *cls = class_name_from_methods(d, unit);
    if (cls == nullptr)
      continue;
    if (found == nullptr) {
      found = cls;
      continue;
    }
    bool same = strcmp(found, cls) == 0;
    xfree(cls);
    if (!same) {
      // Two classes of that name in different scopes: the declaration
      // does not say which.
      xfree(found);
      return nullptr;
    }
  }
  return found;
}

char *dwarf2_class_name(dwarf2_die *die, dwarf2_unit *unit)
{
  const char *saved = processing_current_prefix;
  char *spec_prefix = nullptr;
  dwarf2_die *spec = dwarf2_find_attr(die, DW_AT_specification, unit) != nullptr
                         ? dwarf2_die_specification(die, unit)
                         : nullptr;
  if (spec != nullptr) {
    spec_prefix = dwarf2_scope_prefix(spec, unit);
    if (spec_prefix != nullptr)
      processing_current_prefix = spec_prefix;
  }
  char *result = nullptr;
  if (!processing_has_namespace_info) {
    result = class_name_from_methods(die, unit);
    if (result == nullptr && die->child == nullptr && dwarf2_die_is_declaration(die, unit))
      result = class_name_of_declared(die, unit);
  }
  if (result == nullptr) {
    const char *name = die_name(die, unit);
    result = dwarf2_join_names(nullptr, processing_current_prefix,
                               name != nullptr ? name : "<<anonymous>>", unit);
  }
  processing_current_prefix = saved;
  xfree(spec_prefix);
  return result;
}

char *dwarf2_scope_prefix(dwarf2_die *die, dwarf2_unit *unit)
{
  if (!unit_is_cplus_or_java(unit))
    return nullptr;
  // Walk up to the nearest namespace or class that names a scope; other
  // parents (unions, functions, blocks) pass their own prefix through.
  dwarf2_die *parent = die->parent;
  while (parent != nullptr && parent->tag != DW_TAG_namespace && parent->tag != DW_TAG_class_type &&
         parent->tag != DW_TAG_structure_type && parent->tag != DW_TAG_compile_unit)
    parent = parent->parent;
  if (parent == nullptr || parent->tag == DW_TAG_compile_unit)
    return xstrdup("");
  if (parent->tag == DW_TAG_namespace) {
    if (parent->type != nullptr && TYPE_TAG_NAME(parent->type) != nullptr)
      return xstrdup(TYPE_TAG_NAME(parent->type));
    int anonymous;
    const char *name = dwarf2_namespace_name(parent, &anonymous, unit);
    char *outer = dwarf2_scope_prefix(parent, unit);
    char *joined = dwarf2_join_names(nullptr, outer, name, unit);
    xfree(outer);
    return joined;
  }
  if (parent->type != nullptr && TYPE_TAG_NAME(parent->type) != nullptr)
    return xstrdup(TYPE_TAG_NAME(parent->type));
  const char *saved = processing_current_prefix;
  char *outer = dwarf2_scope_prefix(parent, unit);
  processing_current_prefix = outer != nullptr ? outer : "";
  char *name = dwarf2_class_name(parent, unit);
  processing_current_prefix = saved;
  xfree(outer);
  return name;
}

// ---- Classes, structures and unions.

namespace {

struct pending_field {
  int accessibility; // DW_ACCESS_*: 1 public, 2 protected, 3 private
  int virtuality;
  field f;
};

struct pending_method_list {
  const char *name;
  // NAME's length and hash, so that the lists are searched for a name
  // without reading each list's name (each elsewhere in .debug_str).
  size_t length;
  uint32_t hash;
  uint32_t count; // of the class's methods (field_list's all_methods) of the name
};

struct field_list {
  std::vector<pending_field> fields;
  int nbaseclasses = 0;
  int non_public = 0;
  std::vector<pending_method_list> methods;
  // Every method, with the index of its name's list, in the order read.
  std::vector<std::pair<uint32_t, pending_method>> all_methods;
  void clear()
  {
    fields.clear();
    nbaseclasses = non_public = 0;
    methods.clear();
    all_methods.clear();
  }
};

} // namespace

CORE_ADDR dwarf2_decode_member_location(dwarf2_attribute *attr, dwarf2_unit *unit)
{
  if (attr->form == DW_FORM_block || attr->form == DW_FORM_block1 || attr->form == DW_FORM_block2 ||
      attr->form == DW_FORM_block4)
    return dwarf2_decode_simple_location(DW_BLOCK(attr), unit);
  // Later producers give the offset as a plain constant.
  return static_cast<CORE_ADDR>(dwarf2_attr_constant(attr, 0));
}

static void add_member_field(field_list *fl, dwarf2_die *die, dwarf2_unit *unit)
{
  pending_field pf{};
  pf.accessibility = die->tag == DW_TAG_inheritance ? 3 : 1;
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_accessibility, unit);
  if (attr != nullptr)
    pf.accessibility = static_cast<int>(DW_UNSND(attr));
  attr = dwarf2_find_attr(die, DW_AT_virtuality, unit);
  if (attr != nullptr)
    pf.virtuality = static_cast<int>(DW_UNSND(attr));
  if (pf.accessibility != 1)
    fl->non_public = 1;
  field &f = pf.f;
  objfile *objf = unit->objfile;

  if (die->tag == DW_TAG_member && !dwarf2_die_is_declaration(die, unit)) {
    f.type = die_type(die, unit);
    f.static_kind = 0;
    f.bitsize = static_cast<unsigned>(attr_int(die, DW_AT_bit_size, 0, unit)) & 0x1fffffff;
    int64_t bitpos = 0;
    attr = dwarf2_find_attr(die, DW_AT_data_member_location, unit);
    if (attr != nullptr)
      bitpos = int64_t(dwarf2_decode_member_location(attr, unit)) * 8;
    attr = dwarf2_find_attr(die, DW_AT_bit_offset, unit);
    if (attr != nullptr) {
      int64_t bit_offset = static_cast<int64_t>(DW_UNSND(attr));
      // The bit offset counts from the most significant bit of the
      // storage unit; the file's byte order says where that lies.
      bool big = dwarf2_per_objfile != nullptr && dwarf2_per_objfile->big_endian;
      if (big) {
        bitpos += bit_offset;
      } else {
        dwarf2_attribute *bs = dwarf2_find_attr(die, DW_AT_byte_size, unit);
        int64_t anonymous_size =
            bs != nullptr ? static_cast<int64_t>(DW_UNSND(bs)) : TYPE_LENGTH(f.type);
        bitpos += anonymous_size * 8 - bit_offset - f.bitsize;
      }
    }
    f.loc.bitpos = static_cast<int>(bitpos);
    const char *name = die_name(die, unit);
    f.name = objfile_intern(objf, name != nullptr ? name : "");
    if (dwarf2_find_attr(die, DW_AT_artificial, unit) != nullptr) {
      pf.accessibility = 3;
      fl->non_public = 1;
    }
  } else if (die->tag == DW_TAG_member || die->tag == DW_TAG_variable) {
    const char *name = die_name(die, unit);
    // A static member without a name has nothing to be found by: leave it
    // out rather than keep an empty field.
    if (name == nullptr)
      return;
    const char *phys = linkage_name(die, unit);
    if (phys == name && unit_is_cplus_or_java(unit) && processing_current_prefix != nullptr &&
        *processing_current_prefix != '\0') {
      // A declaration without a linkage name: the definition is a
      // variable named by the class-qualified name, which is what finds
      // it (the bare member name could be any other variable's).
      f.loc.physname = dwarf2_join_names(objf, processing_current_prefix, name, unit);
    } else {
      f.loc.physname = objfile_intern(objf, phys != nullptr ? phys : "");
    }
    f.static_kind = 1; // by physical name
    f.type = die_type(die, unit);
    f.name = objfile_intern(objf, name);
  } else if (die->tag == DW_TAG_inheritance) {
    attr = dwarf2_find_attr(die, DW_AT_data_member_location, unit);
    f.loc.bitpos =
        attr != nullptr ? static_cast<int>(dwarf2_decode_member_location(attr, unit) * 8) : 0;
    f.bitsize = 0;
    f.static_kind = 0;
    f.type = die_type(die, unit);
    const char *tn = type_name_no_tag(f.type);
    f.name = tn != nullptr ? const_cast<char *>(tn) : nullptr;
    fl->nbaseclasses++;
  }
  fl->fields.push_back(pf);
}

// Whether T is one of the types of its own fields (a parameter naming its
// function's type, which only damaged information does).
static bool refers_to_itself(type *t)
{
  for (int i = 0; i < TYPE_NFIELDS(t); i++)
    if (TYPE_FIELD_TYPE(t, i) == t)
      return true;
  return false;
}

// The hash a method list keeps of its name, of LENGTH characters.
static inline uint32_t method_name_hash(const char *name, size_t length)
{
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < length; i++)
    h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
  return h;
}

// FRESH: DIE's function type was read for this method just now, so nothing
// but DIE holds it.
static void add_method(field_list *fl, dwarf2_die *die, type *class_type, dwarf2_unit *unit,
                       bool fresh)
{
  const char *name = die_name(die, unit);
  if (name == nullptr)
    return;
  size_t list = 0;
  const size_t length = strlen(name);
  const uint32_t hash = method_name_hash(name, length);
  while (list < fl->methods.size() &&
         (fl->methods[list].hash != hash || fl->methods[list].length != length ||
          memcmp(fl->methods[list].name, name, length) != 0))
    list++;
  if (list == fl->methods.size())
    fl->methods.push_back({name, length, hash, 0});
  pending_method m{};
  const char *phys = linkage_name(die, unit);
  m.physname = objfile_intern(unit->objfile, phys != nullptr ? phys : "");
  type *ftype = die->type;
  if (ftype != nullptr && TYPE_CODE(ftype) == TYPE_CODE_METHOD &&
      TYPE_DOMAIN_TYPE(ftype) == class_type) {
    m.type = ftype;
    if (TYPE_NFIELDS(ftype) == 0 || !TYPE_FIELD_ARTIFICIAL(ftype, 0))
      m.voffset = 1; // static
  } else if (ftype != nullptr && TYPE_CODE(ftype) == TYPE_CODE_FUNC) {
    int nparams = TYPE_NFIELDS(ftype);
    field *params = TYPE_FIELDS(ftype);
    type *ret = TYPE_TARGET_TYPE(ftype);
    bool varargs = TYPE_VARARGS(ftype) != 0;
    if (nparams == 0 || !TYPE_FIELD_ARTIFICIAL(ftype, 0))
      m.voffset = 1; // static
    // A function type read only for this declaration is made the method's
    // type in place: a class of the standard library has hundreds of
    // methods, and a second record for each would double their storage.
    if (fresh && TYPE_OBJFILE(ftype) == unit->objfile && TYPE_CHAIN(ftype) == ftype &&
        TYPE_POINTER_TYPE(ftype) == nullptr && TYPE_REFERENCE_TYPE(ftype) == nullptr &&
        !refers_to_itself(ftype))
      m.type = ftype;
    else
      m.type = alloc_type(unit->objfile);
    smash_to_method_type(m.type, class_type, ret, params, nparams, varargs);
  } else {
    m.type = alloc_type(unit->objfile);
    complaint(&symfile_complaints, "member function type missing for '%s'", m.physname);
  }
  if (dwarf2_find_attr(die, DW_AT_containing_type, unit) != nullptr)
    m.fcontext = dwarf2_containing_type(die, unit);
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_accessibility, unit);
  if (attr != nullptr) {
    if (DW_UNSND(attr) == 3)
      m.is_private = 1;
    else if (DW_UNSND(attr) == 2)
      m.is_protected = 1;
  }
  if (attr_flag_set(die, DW_AT_artificial, unit))
    m.is_artificial = 1;
  attr = dwarf2_find_attr(die, DW_AT_vtable_elem_location, unit);
  if (attr != nullptr) {
    if (attr->form == DW_FORM_block || attr->form == DW_FORM_block1 ||
        attr->form == DW_FORM_block2 || attr->form == DW_FORM_block4)
      m.voffset =
          static_cast<unsigned>(dwarf2_decode_simple_location(DW_BLOCK(attr), unit) + 2) & 0xffff;
    else if (attr->form == DW_FORM_data4 || attr->form == DW_FORM_data8)
      complaint(&symfile_complaints, "location expression too complex");
    else
      complaint(&symfile_complaints, "invalid attribute class or form for '%s' in '%s'",
                "DW_AT_vtable_elem_location", name);
  }
  fl->methods[list].count++;
  fl->all_methods.emplace_back(static_cast<uint32_t>(list), m);
}

static B_TYPE alloc_bits(type *t, size_t count)
{
  return static_cast<B_TYPE>(type_zalloc(t, 1 + count / 8));
}

static void install_fields(field_list *fl, type *t)
{
  size_t n = std::min<size_t>(fl->fields.size(), 0x7fff);
  TYPE_NFIELDS(t) = static_cast<short>(n);
  TYPE_FIELDS(t) = static_cast<field *>(type_zalloc(t, sizeof(field) * (n ? n : 1)));
  if (fl->non_public) {
    allocate_cplus_struct_type(t);
    TYPE_CPLUS_SPECIFIC(t)->private_field_bits = alloc_bits(t, n);
    TYPE_CPLUS_SPECIFIC(t)->protected_field_bits = alloc_bits(t, n);
    TYPE_CPLUS_SPECIFIC(t)->ignore_field_bits = alloc_bits(t, n);
  }
  if (fl->nbaseclasses) {
    allocate_cplus_struct_type(t);
    TYPE_CPLUS_SPECIFIC(t)->virtual_field_bits = alloc_bits(t, fl->nbaseclasses);
    TYPE_N_BASECLASSES(t) = static_cast<short>(std::min(fl->nbaseclasses, 0x7fff));
  }
  for (size_t i = 0; i < n; i++) {
    const pending_field &pf = fl->fields[i];
    TYPE_FIELD(t, i) = pf.f;
    switch (pf.accessibility) {
    case 3:
      if (fl->non_public)
        TYPE_CPLUS_SPECIFIC(t)->private_field_bits[i >> 3] |= 1 << (i & 7);
      break;
    case 2:
      if (fl->non_public)
        TYPE_CPLUS_SPECIFIC(t)->protected_field_bits[i >> 3] |= 1 << (i & 7);
      break;
    case 1: break;
    default:
      complaint(&symfile_complaints, "unsupported accessibility %d", pf.accessibility);
      break;
    }
    if (static_cast<int>(i) < fl->nbaseclasses && (pf.virtuality == 1 || pf.virtuality == 2))
      TYPE_CPLUS_SPECIFIC(t)->virtual_field_bits[i >> 3] |= 1 << (i & 7);
  }
}

static void install_methods(field_list *fl, type *t)
{
  allocate_cplus_struct_type(t);
  size_t nlists = std::min<size_t>(fl->methods.size(), 0x7fff);
  auto *lists = static_cast<method_fieldlist *>(type_zalloc(t, sizeof(method_fieldlist) * nlists));
  int total = 0;
  for (size_t i = 0; i < nlists; i++) {
    pending_method_list &pl = fl->methods[i];
    lists[i].name =
        TYPE_OBJFILE(t) != nullptr ? objfile_intern(TYPE_OBJFILE(t), pl.name) : xstrdup(pl.name);
    lists[i].methods = static_cast<method_field *>(type_zalloc(t, sizeof(method_field) * pl.count));
    total += static_cast<int>(pl.count);
  }
  // Each list takes its methods in the order they were read (LENGTH counts
  // them in), and the contexts go in the order of the lists: from START,
  // each list's first place among them.
  static std::vector<type *> contexts;
  static std::vector<uint32_t> start;
  contexts.assign(static_cast<size_t>(total), nullptr);
  start.resize(nlists);
  for (size_t i = 0, at = 0; i < nlists; i++) {
    start[i] = static_cast<uint32_t>(at);
    at += fl->methods[i].count;
  }
  for (const auto &[list, m] : fl->all_methods) {
    if (list >= nlists)
      continue;
    int k = lists[list].length++;
    lists[list].methods[k] = m;
    contexts[start[list] + static_cast<size_t>(k)] = m.fcontext;
  }
  TYPE_FN_FIELDLISTS(t) = lists;
  TYPE_NFN_FIELDS(t) = static_cast<short>(nlists);
  TYPE_NFN_FIELDS_TOTAL(t) = static_cast<short>(std::min(total, 0x7fff));
  set_method_fcontexts(t, contexts.data(), TYPE_NFN_FIELDS_TOTAL(t));
}

bool dwarf2_is_vptr_name(const char *name, dwarf2_unit *unit)
{
  if (name == nullptr)
    return false;
  if (unit->language == language_java)
    return strncmp(name, "vtable", 6) == 0;
  return strncmp(name, "_vptr", 5) == 0 && is_cplus_marker(name[5]);
}

void dwarf2_read_class_type(dwarf2_die *die, dwarf2_unit *unit)
{
  if (die->type != nullptr)
    return;
  objfile *objf = unit->objfile;
  const char *saved_prefix = processing_current_prefix;
  char *class_prefix = nullptr;
  const char *name = die_name(die, unit);
  if (name != nullptr && unit_is_cplus_or_java(unit))
    class_prefix = dwarf2_class_name(die, unit);
  uint64_t share_key;
  try {
    // The same class as an earlier unit's is that unit's type.
    if (dwarf2_shared_type(die, class_prefix, unit, &share_key) != nullptr) {
      xfree(class_prefix);
      return;
    }
  } catch (...) {
    xfree(class_prefix);
    throw;
  }
  type *t = alloc_type(objf);
  TYPE_CPLUS_SPECIFIC(t) = &cplus_struct_default;
  if (class_prefix != nullptr) {
    TYPE_TAG_NAME(t) = objfile_intern(objf, class_prefix);
    processing_current_prefix = class_prefix;
  } else if (name != nullptr && !unit_is_cplus_or_java(unit)) {
    TYPE_TAG_NAME(t) = const_cast<char *>(name);
  }
  TYPE_CODE(t) = die->tag == DW_TAG_union_type ? TYPE_CODE_UNION : TYPE_CODE_STRUCT;
  TYPE_LENGTH(t) = attr_int(die, DW_AT_byte_size, 0, unit);
  bool declaration = dwarf2_die_is_declaration(die, unit);
  if (declaration)
    TYPE_FLAGS(t) |= TYPE_FLAG_STUB;
  dwarf2_set_die_type(die, t, unit);

  try {
    if (die->child != nullptr && !declaration) {
      // One list per class being read (they nest, as a member's type is
      // read while its class is), kept from class to class with its room.
      static std::vector<std::unique_ptr<field_list>> lists_in_use;
      static size_t nesting = 0;
      if (nesting == lists_in_use.size())
        lists_in_use.push_back(std::make_unique<field_list>());
      field_list &fl = *lists_in_use[nesting];
      fl.clear();
      struct nested {
        nested() { nesting++; }
        ~nested() { nesting--; }
      } in_class;
      for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
           child = child->sibling) {
        if (child->tag == DW_TAG_member || child->tag == DW_TAG_variable ||
            child->tag == DW_TAG_inheritance) {
          add_member_field(&fl, child, unit);
        } else if (child->tag == DW_TAG_subprogram) {
          bool fresh = child->type == nullptr;
          dwarf2_read_method_type(child, t, unit);
          add_method(&fl, child, t, unit, fresh);
        }
      }
      install_fields(&fl, t);
      if (!fl.methods.empty()) {
        install_methods(&fl, t);
        if (dwarf2_find_attr(die, DW_AT_containing_type, unit) != nullptr) {
          type *holder = dwarf2_containing_type(die, unit);
          TYPE_VPTR_BASETYPE(t) = holder;
          if (holder == t) {
            int i;
            for (i = TYPE_NFIELDS(t) - 1; i >= TYPE_N_BASECLASSES(t); i--)
              if (dwarf2_is_vptr_name(TYPE_FIELD_NAME(t, i), unit)) {
                TYPE_VPTR_FIELDNO(t) = static_cast<short>(i);
                break;
              }
            if (i < TYPE_N_BASECLASSES(t))
              complaint(&symfile_complaints,
                        "virtual function table pointer not found when defining class '%s'",
                        TYPE_TAG_NAME(t) != nullptr ? TYPE_TAG_NAME(t) : "");
          } else {
            TYPE_VPTR_FIELDNO(t) = TYPE_VPTR_FIELDNO(holder);
          }
        }
      }
    }
  } catch (...) {
    processing_current_prefix = saved_prefix;
    xfree(class_prefix);
    throw;
  }
  processing_current_prefix = saved_prefix;
  dwarf2_offer_type(t, share_key, unit);
  xfree(class_prefix);
}
