// Types shared between the units of one file.  Each unit of a C++ program
// describes again every class of the headers it includes, with all their
// methods: read unit by unit, a program of a few hundred units holds a
// dozen copies of most of its classes.  Before a class (or enumeration)
// is built for a unit, the classes earlier units built under the same name
// are compared with what the builders would make of the DIE now; when one
// is the same in every respect a reader of the type sees, the DIE takes
// it, and so do the DIEs of the types it reaches (pointers, typedefs,
// arrays, the methods' declarations).
//
// The comparison runs the builders' rules over the DIEs without building
// anything: each DIE is taken for the type it is compared with until the
// comparison says otherwise, so that the cycles of a class (its methods
// take pointers to it) close on themselves.  A part whose comparison did
// not lean on a DIE taken earlier is settled as soon as it is done, and
// stays shared even when the class around it differs.  What the rules
// below do not cover (other languages, function-local types, damaged or
// unusual forms) is built as before.

#include "debugger/symbols/readers/dwarf2/dwarf2-die.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "debugger/symbols/lang/cplus/cp-support.h"
#include "utility/xstrdup.h"

namespace {

// How many versions of one class are kept for later units to compare
// with; a class that differs from unit to unit in more ways stays each
// unit's own.
constexpr int MAX_VERSIONS = 4;
// How many DIEs one comparison may look at before it gives up.
constexpr size_t MAX_VISITS = 1u << 20;
// How deep types already built are compared part by part.
constexpr int MAX_BUILT_DEPTH = 8;

uint64_t mix(uint64_t h, uint64_t v)
{
  return (h ^ v) * 0x100000001b3ull + (h >> 29);
}

uint64_t text_hash(const char *s)
{
  uint64_t h = 0xcbf29ce484222325ull;
  for (; s != nullptr && *s != '\0'; s++)
    h = (h ^ static_cast<unsigned char>(*s)) * 0x100000001b3ull;
  return h;
}

bool same_text(const char *a, const char *b)
{
  if (a == b)
    return true;
  return a != nullptr && b != nullptr && strcmp(a, b) == 0;
}

} // namespace

// The types the file's finished units offer, by key: open addressing, at
// most half full, a key's versions one after another in its probe chain.
struct dwarf2_shared_types {
  struct slot {
    uint64_t key;
    struct type *shared; // null: an empty slot
  };
  std::vector<slot> slots = std::vector<slot>(1024);
  size_t count = 0;
};

// What one unit's reading keeps for sharing: the types it built that it
// will offer once its symtab is done, and the comparisons that failed on
// their own (so that the builds that follow them do not run them again).
struct dwarf2_unit_sharing {
  std::vector<dwarf2_shared_types::slot> offered;
  struct failure_hash {
    size_t operator()(const std::pair<const dwarf2_die *, const type *> &p) const
    {
      return std::hash<const void *>()(p.first) * 31 + std::hash<const void *>()(p.second);
    }
  };
  std::unordered_set<std::pair<const dwarf2_die *, const type *>, failure_hash> failed;
};

static void table_insert(dwarf2_shared_types *table, uint64_t key, type *t);

static void table_grow(dwarf2_shared_types *table)
{
  std::vector<dwarf2_shared_types::slot> old(table->slots.size() * 2);
  old.swap(table->slots);
  table->count = 0;
  for (const dwarf2_shared_types::slot &s : old)
    if (s.shared != nullptr)
      table_insert(table, s.key, s.shared);
}

static void table_insert(dwarf2_shared_types *table, uint64_t key, type *t)
{
  if (2 * (table->count + 1) > table->slots.size())
    table_grow(table);
  size_t mask = table->slots.size() - 1;
  int versions = 0;
  size_t i = key & mask;
  for (; table->slots[i].shared != nullptr; i = (i + 1) & mask)
    if (table->slots[i].key == key && ++versions >= MAX_VERSIONS)
      return;
  table->slots[i] = {key, t};
  table->count++;
}

// ---- Keys.

// A class's or enumeration's key: its kind, its name, its size, whether it
// is only declared, and the names of its members and methods (a class
// template's instance lists the methods its unit uses, so that units
// differ in them).  The methods count in any order: the lists they make
// do not depend on it.  Equal types have equal keys; the comparison tells
// the rest.
static uint64_t share_key(dwarf2_die *die, const char *tag_name, dwarf2_unit *unit)
{
  uint64_t kind = die->tag == DW_TAG_union_type ? 2 : die->tag == DW_TAG_enumeration_type ? 3 : 1;
  uint64_t members = 0, methods = 0;
  for (dwarf2_die *c = die->child; c != nullptr && c->tag != 0; c = c->sibling)
    switch (c->tag) {
    case DW_TAG_member:
    case DW_TAG_variable:
    case DW_TAG_inheritance:
    case DW_TAG_enumerator: members = mix(members, c->tag ^ text_hash(die_name(c, unit))); break;
    case DW_TAG_subprogram: methods += mix(1, text_hash(die_name(c, unit))); break;
    default: break;
    }
  uint64_t h = mix(kind, text_hash(tag_name));
  h = mix(h, static_cast<uint32_t>(attr_int(die, DW_AT_byte_size, 0, unit)));
  h = mix(h, dwarf2_die_is_declaration(die, unit) ? 1 : 0);
  h = mix(mix(h, members), methods);
  return h != 0 ? h : 1; // 0 is no key
}

// Whether DIE's type may be taken from another unit or offered to one:
// a DIE of this unit's expansion, read whole (no specification), outside
// any function (the scope a function's types are processed in is the
// function's, which the DIE tree alone does not give).
static bool die_may_share(const dwarf2_die *die, const dwarf2_unit *unit)
{
  if (die->spec_index >= 0 || !offset_in_unit(die->offset, unit))
    return false;
  for (const dwarf2_die *p = die->parent; p != nullptr; p = p->parent)
    switch (p->tag) {
    case DW_TAG_compile_unit: return true;
    case DW_TAG_namespace:
    case DW_TAG_class_type:
    case DW_TAG_structure_type:
    case DW_TAG_union_type: break;
    default: return false;
    }
  return false;
}

// Whether UNIT's reading shares types: a C++ unit expanded for its symtab,
// read with its file's sections.
static bool unit_shares(const dwarf2_unit *unit)
{
  if (unit->language != language_cplus || !dwarf2_expanding || unit->entry == nullptr ||
      unit->entry->psymtab == nullptr || unit->entry->psymtab->readin)
    return false;
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  return info != nullptr && info->objfile == unit->objfile;
}

// ---- Types already built.

// Whether B, a type the unit built already, and A are alike in every
// respect a reader sees: the same type, or plain types (numbers,
// pointers, typedefs, functions, arrays) made of such alike parts.
// Classes and enumerations are alike only when they are one.
static bool same_built(type *b, type *a, int depth)
{
  if (b == a)
    return true;
  if (b == nullptr || a == nullptr || depth > MAX_BUILT_DEPTH)
    return false;
  int code = TYPE_CODE(b);
  if (code != TYPE_CODE(a) || TYPE_INSTANCE_FLAGS(b) != TYPE_INSTANCE_FLAGS(a) ||
      TYPE_FLAGS(b) != TYPE_FLAGS(a) || TYPE_OBJFILE(b) != TYPE_OBJFILE(a) ||
      TYPE_NFIELDS(b) != TYPE_NFIELDS(a) || !same_text(TYPE_NAME(b), TYPE_NAME(a)) ||
      !same_text(TYPE_TAG_NAME(b), TYPE_TAG_NAME(a)) ||
      TYPE_VPTR_FIELDNO(b) != TYPE_VPTR_FIELDNO(a) || TYPE_VPTR_BASETYPE(b) != nullptr ||
      TYPE_VPTR_BASETYPE(a) != nullptr ||
      TYPE_ARRAY_UPPER_BOUND_TYPE(b) != TYPE_ARRAY_UPPER_BOUND_TYPE(a) ||
      TYPE_ARRAY_LOWER_BOUND_TYPE(b) != TYPE_ARRAY_LOWER_BOUND_TYPE(a))
    return false;
  // A typedef's length is filled in when it is first resolved.
  if (code != TYPE_CODE_TYPEDEF && TYPE_LENGTH(b) != TYPE_LENGTH(a))
    return false;
  switch (code) {
  case TYPE_CODE_FLT:
    if (TYPE_FLOATFORMAT(b) != TYPE_FLOATFORMAT(a))
      return false;
    [[fallthrough]];
  case TYPE_CODE_INT:
  case TYPE_CODE_BOOL:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_VOID:
  case TYPE_CODE_COMPLEX:
  case TYPE_CODE_PTR:
  case TYPE_CODE_REF:
  case TYPE_CODE_TYPEDEF:
    if (TYPE_NFIELDS(b) != 0)
      return false;
    break;
  case TYPE_CODE_FUNC:
  case TYPE_CODE_ARRAY:
    for (int i = 0; i < TYPE_NFIELDS(b); i++) {
      const field &fb = TYPE_FIELD(b, i), &fa = TYPE_FIELD(a, i);
      if (fb.artificial != fa.artificial || fb.static_kind != 0 || fa.static_kind != 0 ||
          fb.bitsize != 0 || fa.bitsize != 0 || fb.name != nullptr || fa.name != nullptr ||
          fb.loc.bitpos != fa.loc.bitpos || !same_built(fb.type, fa.type, depth + 1))
        return false;
    }
    break;
  case TYPE_CODE_RANGE:
    for (int i = 0; i < TYPE_NFIELDS(b); i++) {
      const field &fb = TYPE_FIELD(b, i), &fa = TYPE_FIELD(a, i);
      if (fb.loc.bitpos != fa.loc.bitpos || fb.type != fa.type || fb.name != fa.name ||
          fb.artificial != fa.artificial || fb.bitsize != fa.bitsize)
        return false;
    }
    break;
  default: return false;
  }
  return same_built(TYPE_TARGET_TYPE(b), TYPE_TARGET_TYPE(a), depth + 1);
}

// ---- The comparison.

namespace {

// One comparison of a DIE of UNIT with a type of an earlier unit.  The
// DIEs taken for types while it runs are on STACK: each has its type and
// (in share_mark) its place on the stack plus one.
struct matcher {
  dwarf2_unit *unit;
  objfile *objf;
  dwarf2_unit_sharing *sharing;
  std::vector<dwarf2_die *> stack;
  size_t visits = 0;
  // The DIE the comparison began with and its name, worked out already by
  // its builder under the scope it set.
  dwarf2_die *root = nullptr;
  const char *root_name = nullptr;
};

// The scope prefix read_type_die gives the build of DIE, in force while
// the object lives.
struct scope_of {
  const char *saved = processing_current_prefix;
  char *prefix = nullptr;
  scope_of(dwarf2_die *die, dwarf2_unit *unit, bool set)
  {
    if (!set)
      return;
    prefix = dwarf2_scope_prefix(die, unit);
    if (prefix != nullptr)
      processing_current_prefix = prefix;
  }
  ~scope_of()
  {
    processing_current_prefix = saved;
    xfree(prefix);
  }
  scope_of(const scope_of &) = delete;
  scope_of &operator=(const scope_of &) = delete;
};

struct malloced_text {
  char *text;
  explicit malloced_text(char *t) : text(t) {}
  ~malloced_text() { xfree(text); }
  malloced_text(const malloced_text &) = delete;
  malloced_text &operator=(const malloced_text &) = delete;
};

} // namespace

static bool match_die(matcher &m, dwarf2_die *die, type *t, size_t &low);

// The DIE a reference attribute names in the unit, or null (another
// unit's, or none: the builder reports that).
static dwarf2_die *ref_in_unit(const dwarf2_attribute *attr, dwarf2_unit *unit)
{
  switch (attr->form) {
  case DW_FORM_ref_addr:
  case DW_FORM_ref1:
  case DW_FORM_ref2:
  case DW_FORM_ref4:
  case DW_FORM_ref8:
  case DW_FORM_ref_udata: break;
  default: return nullptr;
  }
  if (!offset_in_unit(attr->u.unsnd, unit))
    return nullptr;
  return find_die(static_cast<uint32_t>(attr->u.unsnd), unit);
}

// Whether the type die_type gives DIE (its DW_AT_type's, or void) is T.
static bool match_type_attr(matcher &m, dwarf2_die *die, type *t, size_t &low)
{
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_type, m.unit);
  if (attr == nullptr)
    return same_built(dwarf2_cached_fundamental_type(m.objf, 0, m.unit), t, 0);
  dwarf2_die *target = ref_in_unit(attr, m.unit);
  return target != nullptr && match_die(m, target, t, low);
}

// The value of a location that is a plain offset: DW_OP_plus_uconst N (a
// member's), DW_OP_constu N or DW_OP_litN (a virtual method's slot), or a
// constant form.  False for anything else, which the builder decodes (and
// complains of) itself.
static bool plain_offset(const dwarf2_attribute *attr, uint64_t *out)
{
  switch (attr->form) {
  case DW_FORM_data1:
  case DW_FORM_data2:
  case DW_FORM_data4:
  case DW_FORM_data8:
  case DW_FORM_udata: *out = attr->u.unsnd; return true;
  case DW_FORM_sdata: *out = static_cast<uint64_t>(attr->u.snd); return true;
  case DW_FORM_block:
  case DW_FORM_block1:
  case DW_FORM_block2:
  case DW_FORM_block4: break;
  default: return false;
  }
  const dwarf2_block *blk = DW_BLOCK(attr);
  if (blk->size == 0)
    return false;
  const unsigned char *p = blk->data, *end = blk->data + blk->size;
  unsigned op = *p++;
  if (op >= DW_OP_lit0 && op <= DW_OP_lit31) {
    *out = op - DW_OP_lit0;
    return p == end;
  }
  if (op != DW_OP_plus_uconst && op != DW_OP_constu)
    return false;
  uint64_t v = 0;
  for (unsigned shift = 0; p < end && shift < 64; shift += 7) {
    unsigned char byte = *p++;
    v |= uint64_t(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) {
      *out = v;
      return p == end;
    }
  }
  return false;
}

// A member's offset in bits as add_member_field works it out.
static bool member_bitpos(dwarf2_die *die, unsigned bitsize, dwarf2_unit *unit, int64_t *out)
{
  int64_t bitpos = 0;
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_data_member_location, unit);
  uint64_t v;
  if (attr != nullptr) {
    if (!plain_offset(attr, &v))
      return false;
    bitpos = int64_t(static_cast<CORE_ADDR>(v)) * 8;
  }
  attr = dwarf2_find_attr(die, DW_AT_bit_offset, unit);
  if (attr != nullptr) {
    int64_t bit_offset = static_cast<int64_t>(DW_UNSND(attr));
    if (dwarf2_per_objfile->big_endian) {
      bitpos += bit_offset;
    } else {
      // Without a byte size the builder would take the length of the
      // field's type as it is then, which a typedef fills in late.
      dwarf2_attribute *bs = dwarf2_find_attr(die, DW_AT_byte_size, unit);
      if (bs == nullptr)
        return false;
      bitpos += static_cast<int64_t>(DW_UNSND(bs)) * 8 - bit_offset - bitsize;
    }
  }
  *out = bitpos;
  return true;
}

// DW_ACCESS_* of a field-making child, as add_member_field takes it.
static int field_accessibility(dwarf2_die *die, dwarf2_unit *unit)
{
  int acc = die->tag == DW_TAG_inheritance ? 3 : 1;
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_accessibility, unit);
  if (attr != nullptr)
    acc = static_cast<int>(DW_UNSND(attr));
  return acc;
}

// What comparing a class's fields gathers for the checks of the whole.
struct class_fields {
  int count = 0;
  int nbases = 0;
  bool non_public = false;
  std::vector<int> accessibility, virtuality;
};

// One field-making child (a member, a static member, a base class) of
// class T against T's next field.  A static member without a linkage name
// is named in the scope in force (the class's).
static bool match_field(matcher &m, dwarf2_die *child, type *t, class_fields *cf, size_t &low)
{
  dwarf2_unit *unit = m.unit;
  if (child->spec_index >= 0)
    return false;
  int acc = field_accessibility(child, unit);
  int virt = 0;
  dwarf2_attribute *attr = dwarf2_find_attr(child, DW_AT_virtuality, unit);
  if (attr != nullptr)
    virt = static_cast<int>(DW_UNSND(attr));
  if (acc != 1)
    cf->non_public = true;
  bool is_member = child->tag == DW_TAG_member && !dwarf2_die_is_declaration(child, unit);
  const char *name = die_name(child, unit);
  // A static member without a name makes no field.
  if (!is_member && child->tag != DW_TAG_inheritance && name == nullptr)
    return true;
  if (cf->count >= TYPE_NFIELDS(t))
    return false;
  const field &f = TYPE_FIELD(t, cf->count);
  if (f.artificial || f.type == nullptr)
    return false;
  if (is_member) {
    unsigned bitsize = static_cast<unsigned>(attr_int(child, DW_AT_bit_size, 0, unit)) & 0x1fffffff;
    int64_t bitpos;
    if (f.static_kind != 0 || f.bitsize != bitsize || !same_text(f.name, name ? name : "") ||
        !match_type_attr(m, child, f.type, low) || !member_bitpos(child, bitsize, unit, &bitpos) ||
        f.loc.bitpos != static_cast<int>(bitpos))
      return false;
    if (dwarf2_find_attr(child, DW_AT_artificial, unit) != nullptr) {
      acc = 3;
      cf->non_public = true;
    }
  } else if (child->tag == DW_TAG_inheritance) {
    int64_t bitpos = 0;
    attr = dwarf2_find_attr(child, DW_AT_data_member_location, unit);
    uint64_t v;
    if (attr != nullptr) {
      if (!plain_offset(attr, &v))
        return false;
      bitpos = static_cast<int>(static_cast<CORE_ADDR>(v) * 8);
    }
    if (f.static_kind != 0 || f.bitsize != 0 || f.loc.bitpos != bitpos ||
        !match_type_attr(m, child, f.type, low) || !same_text(f.name, type_name_no_tag(f.type)))
      return false;
    cf->nbases++;
  } else {
    const char *phys = linkage_name(child, unit);
    std::string expected;
    if (phys == name && *processing_current_prefix != '\0')
      expected = std::string(processing_current_prefix) + "::" + name;
    else
      expected = phys != nullptr ? phys : "";
    if (f.static_kind != 1 || f.bitsize != 0 || !same_text(f.loc.physname, expected.c_str()) ||
        !same_text(f.name, name) || !match_type_attr(m, child, f.type, low))
      return false;
  }
  cf->accessibility.push_back(acc);
  cf->virtuality.push_back(virt);
  cf->count++;
  return true;
}

// The slot of a virtual method as add_method works it out (0 ordinary,
// 1 static, else the table index plus 2).
static bool method_voffset(dwarf2_die *die, type *mtype, dwarf2_unit *unit, unsigned *out)
{
  unsigned voffset = TYPE_NFIELDS(mtype) == 0 || !TYPE_FIELD_ARTIFICIAL(mtype, 0) ? 1 : 0;
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_vtable_elem_location, unit);
  if (attr != nullptr) {
    uint64_t v;
    if (!is_block_form(attr->form) || !plain_offset(attr, &v))
      return false;
    voffset = static_cast<unsigned>(static_cast<CORE_ADDR>(v) + 2) & 0xffff;
  }
  *out = voffset;
  return true;
}

// Takes DIE for T while the comparison runs.
static void take_tentatively(matcher &m, dwarf2_die *die, type *t)
{
  m.stack.push_back(die);
  die->type = t;
  die->share_mark = static_cast<uint32_t>(m.stack.size());
}

// A method declaration of class T against method J of T's list FIELDS:
// its linkage name, its type as dwarf2_read_method_type makes it (a
// method of T of the same return and parameter types), its flags, its
// slot and the class whose table holds it.
static bool match_method(matcher &m, dwarf2_die *die, type *t, method_field *fields, int j,
                         size_t &low)
{
  dwarf2_unit *unit = m.unit;
  const method_field &mf = fields[j];
  type *mt = mf.type;
  if (die->type != nullptr || die->spec_index >= 0 || mt == nullptr ||
      TYPE_CODE(mt) != TYPE_CODE_METHOD || TYPE_DOMAIN_TYPE(mt) != t ||
      TYPE_OBJFILE(mt) != m.objf || TYPE_INSTANCE_FLAGS(mt) != 0 || TYPE_LENGTH(mt) != 1 ||
      TYPE_NAME(mt) != nullptr || TYPE_TAG_NAME(mt) != nullptr)
    return false;
  const char *phys = linkage_name(die, unit);
  if (!same_text(mf.physname, phys != nullptr ? phys : ""))
    return false;
  // The declaration's DIE is given its method's type, as the build does.
  take_tentatively(m, die, mt);
  if (!match_type_attr(m, die, TYPE_TARGET_TYPE(mt), low))
    return false;
  int nparams = 0;
  bool varargs = false;
  for (dwarf2_die *p = die->child; p != nullptr && p->tag != 0; p = p->sibling) {
    if (p->tag == DW_TAG_unspecified_parameters) {
      varargs = true;
    } else if (p->tag == DW_TAG_formal_parameter) {
      if (nparams >= TYPE_NFIELDS(mt) || p->spec_index >= 0)
        return false;
      const field &f = TYPE_FIELD(mt, nparams);
      if (f.artificial != (attr_flag_set(p, DW_AT_artificial, unit) ? 1u : 0u) ||
          f.name != nullptr || f.static_kind != 0 || f.bitsize != 0 || f.loc.bitpos != 0 ||
          !match_type_attr(m, p, f.type, low))
        return false;
      nparams++;
    }
  }
  if (nparams != TYPE_NFIELDS(mt) || TYPE_FLAGS(mt) != (varargs ? TYPE_FLAG_VARARGS : 0))
    return false;
  unsigned voffset;
  if (!method_voffset(die, mt, unit, &voffset) || mf.voffset != voffset)
    return false;
  int acc = attr_int(die, DW_AT_accessibility, 0, unit);
  method_field expected{};
  expected.is_private = acc == 3;
  expected.is_protected = acc == 2;
  expected.is_artificial = attr_flag_set(die, DW_AT_artificial, unit) != 0;
  if (mf.is_const || mf.is_volatile || mf.is_private != expected.is_private ||
      mf.is_protected != expected.is_protected || mf.is_public || mf.is_abstract || mf.is_static ||
      mf.is_final || mf.is_synchronized || mf.is_native ||
      mf.is_artificial != expected.is_artificial || mf.is_stub || mf.is_inlined || mf.dummy)
    return false;
  type *context = method_fcontext(t, fields, j);
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_containing_type, unit);
  if (attr == nullptr)
    return context == nullptr;
  dwarf2_die *holder = ref_in_unit(attr, unit);
  return holder != nullptr && context != nullptr && match_die(m, holder, context, low);
}

// The method lists of a class, as add_method gathers them: one list per
// name, in the order the names first come.
struct class_methods {
  std::vector<const char *> names;
  std::vector<int> used;
  int total = 0;
};

static bool match_method_child(matcher &m, dwarf2_die *child, type *t, class_methods *cm,
                               size_t &low)
{
  const char *name = die_name(child, m.unit);
  // An unnamed method's declaration still gets a method type, which no
  // list of the class holds.
  if (name == nullptr)
    return false;
  size_t list = 0;
  while (list < cm->names.size() && !same_text(cm->names[list], name))
    list++;
  if (list == cm->names.size()) {
    if (static_cast<int>(list) >= TYPE_NFN_FIELDS(t) ||
        !same_text(TYPE_FN_FIELDLIST_NAME(t, list), name))
      return false;
    cm->names.push_back(name);
    cm->used.push_back(0);
  }
  int j = cm->used[list]++;
  cm->total++;
  return j < TYPE_FN_FIELDLIST_LENGTH(t, list) &&
         match_method(m, child, t, TYPE_FN_FIELDLIST1(t, list), j, low);
}

// Whether T has the name dwarf2_new_symbol gives the type of a class or
// enumeration DIE when processing its scope makes its symbol (PROCESSED):
// its tag name TAG_NAME, else the natural name of the DIE's linkage name
// (an unnamed class has the one of the typedef that declares it), which
// is the linkage name itself unless it demangles.
static bool named_by_symbol(type *t, dwarf2_die *die, const char *tag_name, bool processed,
                            dwarf2_unit *unit)
{
  const char *expected = nullptr;
  if (processed)
    expected = tag_name != nullptr ? tag_name : linkage_name(die, unit);
  return same_text(TYPE_NAME(t), expected);
}

// The C++ data install_fields and install_methods give T for fields CF
// and methods CM.
static bool match_cplus_data(type *t, const class_fields &cf, const class_methods &cm)
{
  bool methods = !cm.names.empty();
  if (HAVE_CPLUS_STRUCT(t) != (cf.non_public || cf.nbases > 0 || methods))
    return false;
  if (!HAVE_CPLUS_STRUCT(t))
    return true;
  const cplus_struct_type *cs = TYPE_CPLUS_SPECIFIC(t);
  if (cs->declared_type != 0 || cs->ntemplate_args != 0 || cs->template_args != nullptr ||
      cs->ninstantiations != 0 || cs->instantiations != nullptr)
    return false;
  if ((cs->private_field_bits != nullptr) != cf.non_public ||
      (cs->protected_field_bits != nullptr) != cf.non_public ||
      (cs->ignore_field_bits != nullptr) != cf.non_public)
    return false;
  for (int i = 0; cf.non_public && i < cf.count; i++) {
    int acc = cf.accessibility[i];
    if (acc != 1 && acc != 2 && acc != 3)
      return false; // the builder complains of it
    if ((B_TST(cs->private_field_bits, i) != 0) != (acc == 3) ||
        (B_TST(cs->protected_field_bits, i) != 0) != (acc == 2) || B_TST(cs->ignore_field_bits, i))
      return false;
  }
  if ((cs->virtual_field_bits != nullptr) != (cf.nbases > 0) || cs->n_baseclasses != cf.nbases)
    return false;
  for (int i = 0; i < cf.nbases; i++) {
    bool is_virtual = cf.virtuality[i] == 1 || cf.virtuality[i] == 2;
    if ((B_TST(cs->virtual_field_bits, i) != 0) != is_virtual)
      return false;
  }
  if (!methods)
    return cs->fn_fieldlists == nullptr && cs->nfn_fields == 0 && cs->nfn_fields_total == 0 &&
           cs->fn_contexts == nullptr;
  if (cm.names.size() > 0x7fff || cm.total > 0x7fff || cs->nfn_fields != int(cm.names.size()) ||
      cs->nfn_fields_total != cm.total)
    return false;
  for (size_t i = 0; i < cm.names.size(); i++)
    if (cm.used[i] != TYPE_FN_FIELDLIST_LENGTH(t, i))
      return false;
  return true;
}

// The table pointer of a class with methods, as dwarf2_read_class_type
// finds it from DW_AT_containing_type (none: T keeps the defaults).
static bool match_vptr(matcher &m, dwarf2_die *die, type *t, bool methods, size_t &low)
{
  dwarf2_attribute *attr = methods ? dwarf2_find_attr(die, DW_AT_containing_type, m.unit) : nullptr;
  if (attr == nullptr)
    return TYPE_VPTR_FIELDNO(t) == -1 && TYPE_VPTR_BASETYPE(t) == nullptr;
  dwarf2_die *holder = ref_in_unit(attr, m.unit);
  if (holder == nullptr)
    return false;
  if (holder == die) {
    int i;
    for (i = TYPE_NFIELDS(t) - 1; i >= TYPE_N_BASECLASSES(t); i--)
      if (dwarf2_is_vptr_name(TYPE_FIELD_NAME(t, i), m.unit))
        break;
    return i >= TYPE_N_BASECLASSES(t) && TYPE_VPTR_BASETYPE(t) == t && TYPE_VPTR_FIELDNO(t) == i;
  }
  type *base = TYPE_VPTR_BASETYPE(t);
  // The build copies the holder's slot when the class is done: a holder
  // whose comparison is still open may not be done yet.
  return base != nullptr && match_die(m, holder, base, low) && holder->share_mark == 0 &&
         TYPE_VPTR_FIELDNO(t) == TYPE_VPTR_FIELDNO(base);
}

// A class, structure or union against T, as dwarf2_read_class_type builds
// it and as processing its scope then names it.
static bool match_class(matcher &m, dwarf2_die *die, type *t, size_t &low)
{
  dwarf2_unit *unit = m.unit;
  int code = die->tag == DW_TAG_union_type ? TYPE_CODE_UNION : TYPE_CODE_STRUCT;
  if (TYPE_CODE(t) != code || TYPE_INSTANCE_FLAGS(t) != 0 ||
      TYPE_LENGTH(t) != attr_int(die, DW_AT_byte_size, 0, unit))
    return false;
  bool root = die == m.root;
  scope_of scope(die, unit, !root);
  const char *name = die_name(die, unit);
  malloced_text made(nullptr);
  const char *class_name = nullptr;
  if (name != nullptr) {
    if (root) {
      class_name = m.root_name;
    } else {
      made.text = dwarf2_class_name(die, unit);
      class_name = made.text;
    }
    processing_current_prefix = class_name;
  }
  if (!same_text(TYPE_TAG_NAME(t), class_name))
    return false;
  bool declaration = dwarf2_die_is_declaration(die, unit);
  bool members = die->child != nullptr && !declaration;
  if (!named_by_symbol(t, die, class_name, members, unit) ||
      TYPE_FLAGS(t) != (declaration ? TYPE_FLAG_STUB : 0))
    return false;
  if (!members)
    return TYPE_NFIELDS(t) == 0 && TYPE_FIELDS(t) == nullptr && !HAVE_CPLUS_STRUCT(t) &&
           TYPE_VPTR_FIELDNO(t) == -1 && TYPE_VPTR_BASETYPE(t) == nullptr;
  class_fields cf;
  class_methods cm;
  for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
       child = child->sibling) {
    if (child->tag == DW_TAG_member || child->tag == DW_TAG_variable ||
        child->tag == DW_TAG_inheritance) {
      if (!match_field(m, child, t, &cf, low))
        return false;
    } else if (child->tag == DW_TAG_subprogram) {
      if (!match_method_child(m, child, t, &cm, low))
        return false;
    }
  }
  if (cf.count > 0x7fff || TYPE_NFIELDS(t) != cf.count || TYPE_FIELDS(t) == nullptr ||
      !match_cplus_data(t, cf, cm))
    return false;
  return match_vptr(m, die, t, !cm.names.empty(), low);
}

// The namespace state processing will read an enumeration's values in:
// 1 or 0, or -1 when it cannot be told yet (no namespace entry read so
// far, the enumeration in a class outside every namespace).
static int namespace_state_at_processing(dwarf2_die *die)
{
  if (processing_has_namespace_info)
    return 1;
  for (dwarf2_die *p = die->parent; p != nullptr; p = p->parent)
    if (p->tag == DW_TAG_namespace)
      return 1; // processing the namespace turns it on first
  return -1;
}

// An enumeration against T, as read_enum_type builds it and processing
// its scope gives it its values and its name.
static bool match_enum(matcher &m, dwarf2_die *die, type *t)
{
  dwarf2_unit *unit = m.unit;
  if (TYPE_CODE(t) != TYPE_CODE_ENUM || TYPE_INSTANCE_FLAGS(t) != 0 ||
      TYPE_LENGTH(t) != attr_int(die, DW_AT_byte_size, 0, unit) || TYPE_TARGET_TYPE(t) != nullptr)
    return false;
  bool root = die == m.root;
  scope_of scope(die, unit, !root);
  const char *scope_name = processing_current_prefix;
  const char *name = die_name(die, unit);
  malloced_text made(nullptr);
  const char *tag_name = name;
  if (root)
    tag_name = m.root_name;
  else if (name != nullptr && processing_has_namespace_info)
    tag_name = made.text = dwarf2_join_names(nullptr, processing_current_prefix, name, unit);
  if (!same_text(TYPE_TAG_NAME(t), tag_name) || !named_by_symbol(t, die, tag_name, true, unit))
    return false;
  if (die->child == nullptr)
    return TYPE_FLAGS(t) == 0 && TYPE_NFIELDS(t) == 0 && TYPE_FIELDS(t) == nullptr;
  bool negative = false;
  for (dwarf2_die *c = die->child; c != nullptr && c->tag != 0; c = c->sibling) {
    if (c->tag != DW_TAG_enumerator || c->spec_index >= 0)
      return false; // processing reads other children as DIEs of their own
    dwarf2_attribute *attr = dwarf2_find_attr(c, DW_AT_const_value, unit);
    if (attr != nullptr && attr->form == DW_FORM_sdata && DW_SND(attr) < 0)
      negative = true;
  }
  if (TYPE_FLAGS(t) != (negative ? 0 : TYPE_FLAG_UNSIGNED))
    return false;
  bool qualify = *scope_name != '\0';
  if (qualify) {
    int state = namespace_state_at_processing(die);
    if (state < 0)
      return false;
    qualify = state == 1;
  }
  int i = 0;
  std::string qualified;
  for (dwarf2_die *c = die->child; c != nullptr && c->tag != 0; c = c->sibling) {
    const char *value_name = die_name(c, unit);
    if (value_name == nullptr)
      continue;
    if (i >= TYPE_NFIELDS(t))
      return false;
    if (qualify) {
      qualified = std::string(scope_name) + "::" + value_name;
      value_name = qualified.c_str();
    }
    LONGEST v = 0;
    dwarf2_attribute *attr = dwarf2_find_attr(c, DW_AT_const_value, unit);
    if (attr != nullptr)
      dwarf2_const_value_integer(attr, t, &v);
    const field &f = TYPE_FIELD(t, i);
    if (f.loc.bitpos != v || !same_text(f.name, value_name) || f.type != nullptr ||
        f.bitsize != 0 || f.static_kind != 0 || f.artificial)
      return false;
    i++;
  }
  return i <= 0x7fff && TYPE_NFIELDS(t) == i && (i == 0) == (TYPE_FIELDS(t) == nullptr);
}

static bool plain_header(type *t, int code, objfile *objf)
{
  return TYPE_CODE(t) == code && TYPE_INSTANCE_FLAGS(t) == 0 && TYPE_OBJFILE(t) == objf &&
         TYPE_TAG_NAME(t) == nullptr && TYPE_VPTR_FIELDNO(t) == -1 &&
         TYPE_VPTR_BASETYPE(t) == nullptr;
}

// A pointer or reference DIE against T: the cached pointer or reference
// type of its target, of the unit's address size.
static bool match_pointer(matcher &m, dwarf2_die *die, type *t, size_t &low)
{
  bool reference = die->tag == DW_TAG_reference_type;
  if (!plain_header(t, reference ? TYPE_CODE_REF : TYPE_CODE_PTR, m.objf) ||
      TYPE_NAME(t) != nullptr || TYPE_NFIELDS(t) != 0 ||
      TYPE_FLAGS(t) != (reference ? 0 : TYPE_FLAG_UNSIGNED))
    return false;
  int size = attr_int(die, DW_AT_byte_size, m.unit->header.address_size, m.unit);
  if (TYPE_LENGTH(t) != size || (!reference && attr_int(die, DW_AT_address_class, 0, m.unit) != 0))
    return false;
  type *target = TYPE_TARGET_TYPE(t);
  if (target == nullptr ||
      (reference ? TYPE_REFERENCE_TYPE(target) : TYPE_POINTER_TYPE(target)) != t)
    return false;
  return match_type_attr(m, die, target, low);
}

// A const or volatile DIE against T: the variant of its base with the
// qualifier added.
static bool match_cv(matcher &m, dwarf2_die *die, type *t, size_t &low)
{
  int qualifier = die->tag == DW_TAG_const_type ? TYPE_FLAG_CONST : TYPE_FLAG_VOLATILE;
  if (TYPE_OBJFILE(t) != m.objf || (TYPE_INSTANCE_FLAGS(t) & qualifier) == 0)
    return false;
  int base_flags = TYPE_INSTANCE_FLAGS(t) & ~qualifier;
  type *base = t;
  do {
    base = TYPE_CHAIN(base);
  } while (base != t && TYPE_INSTANCE_FLAGS(base) != base_flags);
  return base != t && TYPE_CORE(base) == TYPE_CORE(t) && match_type_attr(m, die, base, low);
}

static bool match_typedef(matcher &m, dwarf2_die *die, type *t, size_t &low)
{
  const char *name = die_name(die, m.unit);
  int flags =
      TYPE_FLAG_TARGET_STUB | (name != nullptr && strcmp(name, "char") == 0 ? TYPE_FLAG_NOSIGN : 0);
  if (!plain_header(t, TYPE_CODE_TYPEDEF, m.objf) || !same_text(TYPE_NAME(t), name) ||
      TYPE_FLAGS(t) != flags || TYPE_NFIELDS(t) != 0 || TYPE_TARGET_TYPE(t) == nullptr ||
      TYPE_TARGET_TYPE(t) == builtin_type_error)
    return false;
  return match_type_attr(m, die, TYPE_TARGET_TYPE(t), low);
}

// A base type against T: a named one as read_base_type makes it, an
// unnamed one the unit's fundamental type.
static bool match_base(matcher &m, dwarf2_die *die, type *t)
{
  dwarf2_unit *unit = m.unit;
  int encoding = attr_int(die, DW_AT_encoding, 0, unit);
  int size = attr_int(die, DW_AT_byte_size, 0, unit);
  const char *name = die_name(die, unit);
  if (name == nullptr) {
    int id = dwarf2_fundamental_type_id(encoding, size);
    return same_built(dwarf2_cached_fundamental_type(m.objf, id, unit), t, 0);
  }
  int code, flags;
  type *target;
  if (!dwarf2_named_base_type_form(encoding, size, unit, &code, &flags, &target))
    return false; // the builder complains of it
  if (strcmp(name, "char") == 0)
    flags |= TYPE_FLAG_NOSIGN;
  return plain_header(t, code, m.objf) && TYPE_LENGTH(t) == size && TYPE_FLAGS(t) == flags &&
         same_text(TYPE_NAME(t), name) && TYPE_NFIELDS(t) == 0 &&
         TYPE_CORE(t)->type_specific.cplus_stuff == nullptr &&
         same_built(target, TYPE_TARGET_TYPE(t), 0);
}

// A subroutine type (the type a function pointer points to) against T.
static bool match_subroutine(matcher &m, dwarf2_die *die, type *t, size_t &low)
{
  if (!plain_header(t, TYPE_CODE_FUNC, m.objf) || TYPE_NAME(t) != nullptr || TYPE_LENGTH(t) != 1)
    return false;
  int nparams = 0;
  int flags = TYPE_FLAG_PROTOTYPED;
  for (dwarf2_die *p = die->child; p != nullptr && p->tag != 0; p = p->sibling) {
    if (p->tag == DW_TAG_unspecified_parameters) {
      flags |= TYPE_FLAG_VARARGS;
    } else if (p->tag == DW_TAG_formal_parameter) {
      if (nparams >= TYPE_NFIELDS(t) || p->spec_index >= 0)
        return false;
      const field &f = TYPE_FIELD(t, nparams);
      if (f.artificial != (attr_flag_set(p, DW_AT_artificial, m.unit) ? 1u : 0u) ||
          f.name != nullptr || f.static_kind != 0 || f.bitsize != 0 || f.loc.bitpos != 0 ||
          !match_type_attr(m, p, f.type, low))
        return false;
      nparams++;
    }
  }
  return nparams == TYPE_NFIELDS(t) && (nparams == 0) == (TYPE_FIELDS(t) == nullptr) &&
         TYPE_FLAGS(t) == flags && match_type_attr(m, die, TYPE_TARGET_TYPE(t), low);
}

// A subrange DIE (an array's dimension) against the range type R.
static bool match_subrange(matcher &m, dwarf2_die *die, type *r, size_t &low)
{
  dwarf2_unit *unit = m.unit;
  if (die->type != nullptr || die->spec_index >= 0 || !plain_header(r, TYPE_CODE_RANGE, m.objf) ||
      TYPE_NFIELDS(r) != 2 || TYPE_ARRAY_UPPER_BOUND_TYPE(r) != BOUND_SIMPLE ||
      TYPE_ARRAY_LOWER_BOUND_TYPE(r) != BOUND_SIMPLE)
    return false;
  type *base = TYPE_TARGET_TYPE(r);
  if (base == nullptr || TYPE_CODE(base) == TYPE_CODE_VOID ||
      dwarf2_find_attr(die, DW_AT_type, unit) == nullptr)
    return false;
  int64_t low_bound = 0;
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_lower_bound, unit);
  uint64_t v;
  if (attr != nullptr) {
    if (attr->form == DW_FORM_block1 || !plain_offset(attr, &v) || is_block_form(attr->form))
      return false;
    low_bound = dwarf2_attr_constant(attr, 0);
  }
  int64_t high;
  attr = dwarf2_find_attr(die, DW_AT_upper_bound, unit);
  if (attr == nullptr)
    high = -1;
  else if (attr->form == DW_FORM_block1)
    high = low_bound - 1;
  else if (is_block_form(attr->form) || !plain_offset(attr, &v))
    return false;
  else
    high = dwarf2_attr_constant(attr, 1);
  int lo = static_cast<int>(low_bound), hi = static_cast<int>(high);
  int flags = (TYPE_STUB(base) ? TYPE_FLAG_TARGET_STUB : 0) | (lo >= 0 ? TYPE_FLAG_UNSIGNED : 0);
  const char *name = die_name(die, unit);
  attr = dwarf2_find_attr(die, DW_AT_byte_size, unit);
  int length = attr != nullptr   ? static_cast<int>(DW_UNSND(attr))
               : TYPE_STUB(base) ? 0
                                 : TYPE_LENGTH(check_typedef(base));
  if (TYPE_FLAGS(r) != flags || TYPE_LENGTH(r) != length || !same_text(TYPE_NAME(r), name) ||
      TYPE_FIELD_BITPOS(r, 0) != lo || TYPE_FIELD_BITPOS(r, 1) != hi ||
      TYPE_FIELD_TYPE(r, 0) != builtin_type_int || TYPE_FIELD_TYPE(r, 1) != builtin_type_int ||
      TYPE_FIELD_NAME(r, 0) != nullptr || TYPE_FIELD_NAME(r, 1) != nullptr)
    return false;
  take_tentatively(m, die, r);
  return match_type_attr(m, die, base, low);
}

// An array DIE of C or C++ (row-major: the first dimension outermost)
// against T.
static bool match_array(matcher &m, dwarf2_die *die, type *t, size_t &low)
{
  dwarf2_unit *unit = m.unit;
  if (dwarf2_find_attr(die, DW_AT_ordering, unit) != nullptr || TYPE_NAME(t) != nullptr)
    return false;
  std::vector<dwarf2_die *> dims;
  for (dwarf2_die *c = die->child; c != nullptr && c->tag != 0; c = c->sibling)
    if (c->tag == DW_TAG_subrange_type)
      dims.push_back(c);
  // An array without dimensions has one of the unit's int, which is not
  // worth telling apart from the others.
  if (dims.empty())
    return false;
  std::vector<type *> arrays;
  type *a = t;
  for (dwarf2_die *dim : dims) {
    if (a == nullptr || !plain_header(a, TYPE_CODE_ARRAY, m.objf) || TYPE_NFIELDS(a) != 1 ||
        TYPE_NAME(a) != nullptr || TYPE_FIELD_NAME(a, 0) != nullptr ||
        !match_subrange(m, dim, TYPE_FIELD_TYPE(a, 0), low))
      return false;
    arrays.push_back(a);
    a = TYPE_TARGET_TYPE(a);
  }
  if (!match_type_attr(m, die, a, low))
    return false;
  // Lengths and flags as create_array_type works them out, innermost first.
  bool vector = attr_flag_set(die, DW_AT_GNU_vector, unit) != 0;
  for (size_t i = arrays.size(); i-- > 0;) {
    type *range = TYPE_FIELD_TYPE(arrays[i], 0);
    LONGEST n = TYPE_FIELD_BITPOS(range, 1) - TYPE_FIELD_BITPOS(range, 0) + 1;
    LONGEST length =
        static_cast<LONGEST>(TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(arrays[i])))) * n;
    if (length > INT_MAX || length < INT_MIN)
      return false;
    if (length < 0)
      length = 0;
    int flags =
        (length == 0 ? TYPE_FLAG_TARGET_STUB : 0) | (i == 0 && vector ? TYPE_FLAG_VECTOR : 0);
    if (TYPE_LENGTH(arrays[i]) != length || TYPE_FLAGS(arrays[i]) != flags ||
        TYPE_ARRAY_UPPER_BOUND_TYPE(arrays[i]) != BOUND_SIMPLE ||
        TYPE_ARRAY_LOWER_BOUND_TYPE(arrays[i]) != BOUND_SIMPLE)
      return false;
  }
  return true;
}

static bool match_member_pointer(matcher &m, dwarf2_die *die, type *t, size_t &low)
{
  dwarf2_unit *unit = m.unit;
  if (TYPE_CODE(t) != TYPE_CODE_MEMBER || TYPE_INSTANCE_FLAGS(t) != 0 ||
      TYPE_OBJFILE(t) != m.objf || TYPE_NAME(t) != nullptr || TYPE_TAG_NAME(t) != nullptr ||
      TYPE_FLAGS(t) != 0 || TYPE_NFIELDS(t) != 0 || TYPE_TARGET_TYPE(t) == nullptr ||
      TYPE_DOMAIN_TYPE(t) == nullptr)
    return false;
  type *to = TYPE_TARGET_TYPE(t);
  bool method = TYPE_CODE(to) == TYPE_CODE_FUNC || TYPE_CODE(to) == TYPE_CODE_METHOD;
  int length = unit->header.address_size * (method ? 2 : 1);
  int given = attr_int(die, DW_AT_byte_size, length, unit);
  if (given > 0 && given <= 16)
    length = given;
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_containing_type, unit);
  dwarf2_die *domain = attr != nullptr ? ref_in_unit(attr, unit) : nullptr;
  return TYPE_LENGTH(t) == length && domain != nullptr && match_type_attr(m, die, to, low) &&
         match_die(m, domain, TYPE_DOMAIN_TYPE(t), low);
}

static bool match_unspecified(matcher &m, dwarf2_die *die, type *t)
{
  const char *name = die_name(die, m.unit);
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_byte_size, m.unit);
  int length = attr != nullptr ? static_cast<int>(DW_UNSND(attr)) : 1;
  return plain_header(t, TYPE_CODE_VOID, m.objf) && TYPE_LENGTH(t) == length &&
         TYPE_FLAGS(t) == 0 && TYPE_NFIELDS(t) == 0 && TYPE_TARGET_TYPE(t) == nullptr &&
         same_text(TYPE_NAME(t), name != nullptr ? name : "void");
}

static bool match_by_tag(matcher &m, dwarf2_die *die, type *t, size_t &low)
{
  switch (die->tag) {
  case DW_TAG_class_type:
  case DW_TAG_structure_type:
  case DW_TAG_union_type: return match_class(m, die, t, low);
  case DW_TAG_enumeration_type: return match_enum(m, die, t);
  case DW_TAG_pointer_type:
  case DW_TAG_reference_type: return match_pointer(m, die, t, low);
  case DW_TAG_const_type:
  case DW_TAG_volatile_type: return match_cv(m, die, t, low);
  case DW_TAG_typedef: return match_typedef(m, die, t, low);
  case DW_TAG_base_type: return match_base(m, die, t);
  case DW_TAG_subroutine_type: return match_subroutine(m, die, t, low);
  case DW_TAG_array_type: return match_array(m, die, t, low);
  case DW_TAG_ptr_to_member_type: return match_member_pointer(m, die, t, low);
  case DW_TAG_unspecified_type: return match_unspecified(m, die, t);
  default: return false;
  }
}

// Gives back the DIEs taken from the stack's entry FROM on.
static void roll_back(matcher &m, size_t from)
{
  while (m.stack.size() > from) {
    dwarf2_die *d = m.stack.back();
    m.stack.pop_back();
    d->type = nullptr;
    d->share_mark = 0;
  }
}

// Settles the DIEs taken from the stack's entry FROM on: their comparison
// leaned on no DIE taken before them.
static void settle(matcher &m, size_t from)
{
  for (size_t i = from; i < m.stack.size(); i++) {
    dwarf2_die *d = m.stack[i];
    d->share_mark = 0;
    d->type_shared = 1;
    dwarf2_set_die_type(d, d->type, m.unit);
  }
  m.stack.resize(from);
}

// Whether DIE's type, as the builders would make it now, is T in every
// respect a reader sees.  LOW is lowered to the stack entry of the
// earliest DIE taken before DIE that the comparison leaned on.
static bool match_die(matcher &m, dwarf2_die *die, type *t, size_t &low)
{
  if (t == nullptr)
    return false;
  if (die->type != nullptr) {
    if (die->share_mark != 0) {
      low = std::min(low, size_t(die->share_mark - 1));
      return die->type == t;
    }
    if (die->type == t)
      return true;
    // A type still being built is not yet what it will be.
    return die->building_type == 0 && same_built(die->type, t, 0);
  }
  if (die->building_type >= 2 || ++m.visits > MAX_VISITS || TYPE_OBJFILE(t) != m.objf ||
      !die_may_share(die, m.unit) || m.sharing->failed.count({die, t}) != 0)
    return false;
  size_t at = m.stack.size();
  take_tentatively(m, die, t);
  size_t own_low = at;
  bool same = match_by_tag(m, die, t, own_low);
  if (!same) {
    // A failure that leaned on no earlier DIE fails again whatever those
    // turn out to be.
    if (own_low >= at)
      m.sharing->failed.insert({die, t});
    roll_back(m, at);
  } else if (own_low >= at) {
    settle(m, at);
  }
  low = std::min(low, own_low);
  return same;
}

// ---- Entry points.

static dwarf2_unit_sharing *sharing_of(dwarf2_unit *unit)
{
  if (unit->sharing == nullptr)
    unit->sharing = new dwarf2_unit_sharing;
  return unit->sharing;
}

type *dwarf2_shared_type(dwarf2_die *die, const char *tag_name, dwarf2_unit *unit, uint64_t *keyp)
{
  *keyp = 0;
  if (!unit_shares(unit) || !die_may_share(die, unit))
    return nullptr;
  uint64_t key = *keyp = share_key(die, tag_name, unit);
  dwarf2_shared_types *table = dwarf2_per_objfile->shared_types;
  if (table == nullptr)
    return nullptr;
  matcher m;
  m.unit = unit;
  m.objf = unit->objfile;
  m.sharing = sharing_of(unit);
  m.root = die;
  m.root_name = tag_name;
  size_t mask = table->slots.size() - 1;
  for (size_t i = key & mask; table->slots[i].shared != nullptr; i = (i + 1) & mask) {
    if (table->slots[i].key != key)
      continue;
    type *candidate = table->slots[i].shared;
    size_t low = 0;
    bool same;
    try {
      same = match_die(m, die, candidate, low);
    } catch (...) {
      roll_back(m, 0);
      throw;
    }
    if (same)
      return candidate;
  }
  return nullptr;
}

void dwarf2_offer_type(type *t, uint64_t key, dwarf2_unit *unit)
{
  if (key != 0 && t != nullptr && TYPE_OBJFILE(t) == unit->objfile)
    sharing_of(unit)->offered.push_back({key, t});
}

void dwarf2_publish_unit_types(dwarf2_unit *unit)
{
  dwarf2_unit_sharing *sharing = unit->sharing;
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  if (sharing == nullptr || info == nullptr || info->objfile != unit->objfile)
    return;
  if (!sharing->offered.empty()) {
    if (info->shared_types == nullptr)
      info->shared_types = new dwarf2_shared_types;
    for (const dwarf2_shared_types::slot &s : sharing->offered)
      table_insert(info->shared_types, s.key, s.shared);
  }
  dwarf2_free_unit_sharing(unit);
}

void dwarf2_free_unit_sharing(dwarf2_unit *unit)
{
  delete unit->sharing;
  unit->sharing = nullptr;
}

void dwarf2_free_shared_types(dwarf2_objfile_info *info)
{
  delete info->shared_types;
  info->shared_types = nullptr;
}
