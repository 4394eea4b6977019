// Structure, union and class bodies in stab debug text: the size, the
// base classes ('!'), the data members, the member functions grouped by
// name ("NAME::" variants ';'), and the '~' part naming the class whose
// virtual table the objects point at.  Both C++ ABI generations are read:
// the older one writes virtual-table pointers as "$vf" abbreviations and
// constructors and destructors in one group; the newer one writes mangled
// "_Z" physical names, from which the method names come.

#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/command/demangle.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/stabs/dbxread.h"
#include "debugger/symbols/readers/stabs/stab-codes.h"
#include "debugger/symbols/readers/stabs/stabsread.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "utility/cplus-dem.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

// The most members, base classes or methods one body may have.
constexpr size_t MAX_MEMBERS = 32767;

namespace {

// Visibility codes come straight from the text: '0' private, '1' protected, '2' public. The reader
// itself adds '9', for a member that takes no space and is to be ignored.
struct field_entry {
  char visibility;
  field f;
};

// NAME lives on the objfile's obstack. name_method_group may replace it with another saved string,
// so it is not to be freed.
struct method_group {
  char *name;
  std::vector<pending_method> methods;
};

// The counts are known only when the text has been read, so entries gather in vectors here and
// attach_fields and attach_methods then copy them into arrays on the objfile's obstack.
struct struct_reader {
  objfile *objf;
  type *t;
  // Base classes come first, then data members. The index here becomes the field number in T and
  // the bit number in its visibility bitmaps.
  std::vector<field_entry> fields;
  std::vector<method_group> groups;
};

} // namespace

static bool is_marker(char c)
{
  // Without the cast a character above 127 would reach the test as a negative number where char is
  // signed.
  return is_cplus_marker(static_cast<unsigned char>(c)) != 0;
}

// Moves *PP on to the next record's name when the text continues there.
static void continue_text(char **pp, objfile *objf)
{
  // A '?' counts as a continuation only at the very end of the text, since elsewhere it marks a
  // static member function.
  if (**pp == '\\' || (**pp == '?' && (*pp)[1] == '\0'))
    stabs_continue_text(pp, objf);
}

static char *save(objfile *objf, const char *text, size_t len)
{
  return objfile_obstack_savestring(objf, text, len);
}

static void multiply_defined_complaint(type *t)
{
  const char *kind = "";
  const char *name = TYPE_TAG_NAME(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_STRUCT: kind = "struct "; break;
  case TYPE_CODE_UNION: kind = "union "; break;
  case TYPE_CODE_ENUM: kind = "enum "; break;
  default: break;
  }
  // With no tag the type name stands alone, so the "struct " or "union " prefix is dropped.
  if (name == nullptr) {
    kind = "";
    name = TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : "<unknown>";
  }
  complaint(&symfile_complaints, "struct/union type gets multiply defined: %s%s", kind, name);
}

// ---- Base classes.

static bool read_baseclasses(struct_reader &r, char **pp)
{
  // In "!1,020,(0,5);" the count is 1, then '0' says not virtual, '2' says public, "0," is the bit
  // offset and (0,5) the base's type.
  if (**pp != '!')
    return true;
  (*pp)++;
  int nbits;
  long count = stabs_read_number(pp, ',', &nbits);
  if (nbits != 0 || count < 0 || static_cast<size_t>(count) > MAX_MEMBERS)
    return false;
  // TYPE_CPLUS_SPECIFIC still points at the shared cplus_struct_default, so T needs a block of its
  // own before virtual_field_bits is written.
  allocate_cplus_struct_type(r.t);
  // One bit for each base, rounded up generously: 0 to 7 bases take 1 byte, 8 take 2. The size is
  // thus never zero.
  size_t bytes = static_cast<size_t>(count) / 8 + 1;
  auto *vbits = static_cast<unsigned char *>(objfile_obstack_alloc(r.objf, bytes));
  std::memset(vbits, 0, bytes);
  TYPE_CPLUS_SPECIFIC(r.t)->virtual_field_bits = vbits;
  TYPE_N_BASECLASSES(r.t) = static_cast<short>(count);
  for (long i = 0; i < count; i++) {
    continue_text(pp, r.objf);
    field_entry e{};
    e.f.bitsize = 0;
    switch (**pp) {
    case '0': break;
    case '1': B_SET(vbits, i); break;
    // Stopping at the terminator keeps the step below from moving *PP beyond the end of the text.
    case '\0': return false;
    default:
      complaint(&symfile_complaints, "Unknown virtual character `%c' for baseclass", **pp);
      break;
    }
    (*pp)++;
    e.visibility = **pp;
    if (e.visibility != '0' && e.visibility != '1' && e.visibility != '2') {
      if (e.visibility == '\0')
        return false;
      complaint(&symfile_complaints, "Unknown visibility `%c' for baseclass", e.visibility);
      // An unknown code is read as public, so attach_fields does not complain about the same base
      // again.
      e.visibility = '2';
    }
    (*pp)++;
    e.f.loc.bitpos = static_cast<int>(stabs_read_number(pp, ',', &nbits));
    if (nbits != 0)
      return false;
    e.f.type = stabs_read_type(pp, r.objf);
    // The field shares the base type's own name string and makes no copy.
    e.f.name = const_cast<char *>(type_name_no_tag(e.f.type));
    if (**pp != ';')
      return false;
    (*pp)++;
    r.fields.push_back(e);
  }
  return true;
}

// ---- Data members.

static bool read_cpp_abbrev(struct_reader &r, char **pp, field_entry &e)
{
  // Kept for the complaints, which show the abbreviation from its marker on. A whole one reads
  // "$vf(0,5):(0,6),0;": the class, then the pointer's type and its bit position.
  char *start = *pp;
  (*pp)++; // the marker
  if (**pp != 'v') {
    complaint(&symfile_complaints, "invalid C++ abbreviation `%s'", start);
    return false;
  }
  (*pp)++;
  char kind = **pp;
  (*pp)++;
  std::string name;
  if (kind == 'f') {
    type *context = stabs_read_type(pp, r.objf);
    const char *n = type_name_no_tag(context);
    // read_tilde_fields finds the table pointer by this "_vptr" prefix and the marker after it, so
    // the spelling must stay in step with that search. An unnamed class gives just "_vptr$".
    name = std::string("_vptr") + '$' + (n != nullptr ? n : "");
  } else if (kind == 'b') {
    type *context = stabs_read_type(pp, r.objf);
    const char *n = type_name_no_tag(context);
    if (n == nullptr) {
      complaint(&symfile_complaints, "C++ abbreviated type name unknown at symtab pos %d", symnum);
      n = "FOO";
    }
    name = std::string("_vb") + '$' + n;
  } else {
    complaint(&symfile_complaints, "invalid C++ abbreviation `%s'", start);
    // An unknown kind still goes on to the ':' below; if the rest parses, the member is kept under
    // this name.
    name = "INVALID_CPLUSPLUS_ABBREV";
  }
  e.f.name = save(r.objf, name.data(), name.size());
  if (**pp != ':') {
    complaint(&symfile_complaints, "invalid C++ abbreviation `%s'", start);
    return false;
  }
  (*pp)++;
  e.f.type = stabs_read_type(pp, r.objf);
  if (**pp != ',')
    return false;
  (*pp)++;
  int nbits;
  e.f.loc.bitpos = static_cast<int>(stabs_read_number(pp, ';', &nbits));
  if (nbits != 0)
    return false;
  e.f.bitsize = 0;
  // These members count as private, so a class that has one gets visibility bitmaps in
  // attach_fields.
  e.visibility = '0';
  return true;
}

// Whether a member must be treated as a bit-field. A 32-bit int at bit 32 fills its type on a byte
// boundary and gives false; 3 bits at bit 5, or 32 bits at bit 4, give true.
static bool field_type_packs(type *ft, int bitsize, int bitpos)
{
  // Typedefs are looked through first, or a bit-field declared with a typedef name would fail the
  // test of codes below.
  type *t = check_typedef(ft);
  int code = TYPE_CODE(t);
  if (code != TYPE_CODE_INT && code != TYPE_CODE_RANGE && code != TYPE_CODE_BOOL &&
      code != TYPE_CODE_ENUM)
    return false;
  // In 64 bits: a damaged type's length times 8 may not fit in an int.
  long long full = code == TYPE_CODE_ENUM ? kivarch_int_bit(current_kivarch) : TYPE_LENGTH(t) * 8LL;
  return !(bitsize == full && bitpos % 8 == 0);
}

// P points at the ':' after the name. In "n:/0(0,1),32,16;" the member n is private, of type
// (0,1), at bit 32 and 16 bits wide; without the '/' part it is public.
static bool read_one_field(struct_reader &r, char **pp, char *p, field_entry &e)
{
  e.f.name = save(r.objf, *pp, static_cast<size_t>(p - *pp));
  *pp = p + 1;
  if (**pp == '/') {
    (*pp)++;
    e.visibility = **pp;
    if (**pp != '\0')
      (*pp)++;
  } else {
    e.visibility = '2';
  }
  e.f.type = stabs_read_type(pp, r.objf);
  if (**pp == ':') {
    // A static member: its physical name runs to ';'.
    char *q = *pp + 1;
    char *semi = std::strchr(q, ';');
    if (semi == nullptr)
      return false;
    e.f.loc.physname = save(r.objf, q, static_cast<size_t>(semi - q));
    // Tells users of the field that loc holds a physical name and not a bit position.
    e.f.static_kind = FIELD_LOC_KIND_PHYSNAME;
    e.f.bitsize = 0;
    *pp = semi + 1;
    return true;
  }
  if (**pp != ',') {
    complaint(&symfile_complaints, "bad structure-type format");
    return false;
  }
  (*pp)++;
  int nbits;
  long pos = stabs_read_number(pp, ',', &nbits);
  if (nbits != 0) {
    complaint(&symfile_complaints, "bad structure-type format");
    return false;
  }
  long size = stabs_read_number(pp, ';', &nbits);
  if (nbits != 0 || size < 0) {
    complaint(&symfile_complaints, "bad structure-type format");
    return false;
  }
  e.f.loc.bitpos = static_cast<int>(pos);
  e.f.bitsize = static_cast<unsigned>(size) & 0x1fffffff;
  // The '9' replaces the visibility read above, so even a private member of this sort gets only
  // the ignore bit.
  if (pos == 0 && size == 0) {
    // An optimized-out member or a zero-length array.
    e.visibility = '9';
    return true;
  }
  // A bit size of zero marks an ordinary member, whose size comes from its type.
  if (!field_type_packs(e.f.type, static_cast<int>(size), static_cast<int>(pos)))
    e.f.bitsize = 0;
  return true;
}

// Stops at ';', at the end of the text, or at the first "NAME::". None of these is consumed:
// read_member_functions starts from the same place and reads that name again.
static bool read_struct_fields(struct_reader &r, char **pp)
{
  for (;;) {
    // This comes before the end test, because a continuation mark can stand where the next
    // member's name would.
    continue_text(pp, r.objf);
    if (**pp == ';' || **pp == '\0')
      break;
    // Base classes count too, which keeps the total within the short that attach_fields stores it
    // in.
    if (r.fields.size() >= MAX_MEMBERS)
      return false;
    field_entry e{};
    char *p = *pp;
    // A marker followed by '_' begins an ordinary member name, not an abbreviation.
    if (is_marker(*p) && p[1] != '_') {
      if (!read_cpp_abbrev(r, pp, e))
        return false;
      r.fields.push_back(e);
      continue;
    }
    while (*p != ':' && *p != '\0')
      p++;
    if (*p == '\0')
      return false;
    if (p[1] == ':')
      return true; // the member functions begin
    if (!read_one_field(r, pp, p, e))
      return false;
    r.fields.push_back(e);
  }
  return true;
}

// Copies the collected fields into T. It must run before read_tilde_fields, which searches T's
// fields and not the vector.
static void attach_fields(struct_reader &r)
{
  type *t = r.t;
  int n = static_cast<int>(r.fields.size());
  TYPE_NFIELDS(t) = static_cast<short>(n);
  // The extra element keeps the request above zero bytes for a body with no fields.
  TYPE_FIELDS(t) = static_cast<field *>(objfile_obstack_alloc(r.objf, sizeof(field) * (n + 1)));
  std::memset(TYPE_FIELDS(t), 0, sizeof(field) * (n + 1));
  bool non_public = false;
  for (int i = 0; i < n; i++) {
    TYPE_FIELD(t, i) = r.fields[i].f;
    if (r.fields[i].visibility != '2')
      non_public = true;
  }
  // With everything public no bitmaps are made, so users of the type must not expect them to be
  // there.
  if (!non_public)
    return;
  allocate_cplus_struct_type(t);
  size_t bytes = static_cast<size_t>(n) / 8 + 1;
  auto alloc_bits = [&]() {
    auto *b = static_cast<unsigned char *>(objfile_obstack_alloc(r.objf, bytes));
    std::memset(b, 0, bytes);
    return b;
  };
  cplus_struct_type *cp = TYPE_CPLUS_SPECIFIC(t);
  cp->private_field_bits = alloc_bits();
  cp->protected_field_bits = alloc_bits();
  cp->ignore_field_bits = alloc_bits();
  for (int i = 0; i < n; i++) {
    switch (r.fields[i].visibility) {
    case '0': B_SET(cp->private_field_bits, i); break;
    case '1': B_SET(cp->protected_field_bits, i); break;
    case '9': B_SET(cp->ignore_field_bits, i); break;
    case '2': break;
    // No bit is set for an unknown code, so the member ends up public.
    default:
      complaint(&symfile_complaints, "Unknown visibility `%c' for field", r.fields[i].visibility);
      break;
    }
  }
}

// ---- Member functions.

static bool read_method_variants(struct_reader &r, char **pp, method_group &g)
{
  // Holds a type already read at the end of one variant that turned out to belong to the next. Its
  // text is consumed and may have defined type numbers, so it is passed on and not read twice.
  type *look_ahead_type = nullptr;
  do {
    continue_text(pp, r.objf);
    if (g.methods.size() >= MAX_MEMBERS)
      return false;
    pending_method m{};
    if (look_ahead_type == nullptr) {
      m.type = stabs_read_type(pp, r.objf);
      if (**pp != ':')
        return false;
    } else {
      m.type = look_ahead_type;
      look_ahead_type = nullptr;
    }
    // On both paths above *PP stands on the ':' before the physical name.
    char *q = *pp + 1;
    char *semi = std::strchr(q, ';');
    if (semi == nullptr)
      return false;
    m.physname = save(r.objf, q, static_cast<size_t>(semi - q));
    *pp = semi + 1;
    // The short "##" form gives only a return type, so the method's class is filled in here. One
    // that is already set is kept.
    if (TYPE_CODE(m.type) == TYPE_CODE_METHOD && TYPE_STUB(m.type)) {
      if (TYPE_DOMAIN_TYPE(m.type) == nullptr)
        TYPE_DOMAIN_TYPE(m.type) = r.t;
      m.is_stub = 1;
    }
    // Anything other than '0' or '1' leaves both flags clear, which means public.
    switch (**pp) {
    case '0': m.is_private = 1; break;
    case '1': m.is_protected = 1; break;
    case '\0': return false;
    default: break;
    }
    (*pp)++;
    // 'A' is neither const nor volatile, 'B' const, 'C' volatile and 'D' both.
    switch (**pp) {
    case 'A': (*pp)++; break;
    case 'B':
      m.is_const = 1;
      (*pp)++;
      break;
    case 'C':
      m.is_volatile = 1;
      (*pp)++;
      break;
    case 'D':
      m.is_const = 1;
      m.is_volatile = 1;
      (*pp)++;
      break;
    // The text may leave the indicator out. The character is then the kind of function, left in
    // place for the next switch.
    case '*':
    case '?':
    case '.': break;
    default:
      complaint(&symfile_complaints, "const/volatile indicator missing, got '%c'", **pp);
      break;
    }
    switch (**pp) {
    case '*': {
      (*pp)++;
      int nbits;
      long index = stabs_read_number(pp, ';', &nbits);
      if (nbits != 0)
        return false;
      // The bias of 2 keeps virtual slots apart from 0, an ordinary method, and 1, a static one:
      // index 0 is stored as 2, index 5 as 7.
      m.voffset = static_cast<unsigned>(index + 2) & 0xffff;
      // This ';' ends the whole group, so it stays for the loop test below.
      if (**pp == ';' || **pp == '\0') {
        m.fcontext = nullptr;
      } else {
        type *context = stabs_read_type(pp, r.objf);
        // A type after the index is ambiguous until the next character: ':' makes it the next
        // variant's type, ';' this variant's context class.
        if (**pp == ':') {
          look_ahead_type = context; // the next variant's type
        } else {
          m.fcontext = context;
          if (**pp != ';')
            return false;
          (*pp)++;
        }
      }
      break;
    }
    case '?': {
      (*pp)++;
      m.voffset = 1;
      size_t len = std::strlen(g.name);
      // A physical name of the form NAME__..., such as "f__1Ai" for f, is taken as complete. Any
      // other static method is marked as a stub.
      if (!(std::strncmp(m.physname, g.name, len) == 0 && m.physname[len] == '_' &&
            m.physname[len + 1] == '_'))
        m.is_stub = 1;
      break;
    }
    case '.': (*pp)++; break;
    default:
      complaint(&symfile_complaints, "member function type missing, got '%c'", **pp);
      if (**pp != '\0')
        (*pp)++;
      break;
    }
    g.methods.push_back(m);
  } while (**pp != ';' && **pp != '\0');
  if (**pp == ';')
    (*pp)++;
  return true;
}

// Settles the name of group G from what its variants are.
static void name_method_group(struct_reader &r, method_group &g)
{
  // Only zero or non-zero matters in these counts. The mixed case is tested first, so constructors
  // and destructors are split whichever way their names are mangled.
  int has_destructor = 0, has_other = 0, has_stub = 0, has_v3 = 0;
  for (const method_field &m : g.methods) {
    if (is_destructor_name(m.physname))
      has_destructor++;
    else
      has_other++;
    if (m.is_stub)
      has_stub++;
    if (m.physname[0] == '_' && m.physname[1] == 'Z')
      has_v3++;
  }
  if (has_destructor && has_other) {
    // The older ABI writes destructors with the constructors: they move
    // to a group of their own, before this one.
    method_group d;
    std::string n = std::string("~") + g.name;
    d.name = save(r.objf, n.data(), n.size());
    std::vector<pending_method> others;
    for (const pending_method &m : g.methods)
      (is_destructor_name(m.physname) ? d.methods : others).push_back(m);
    g.methods = others;
    // The caller adds G itself after this returns, which puts "~NAME" just before NAME.
    r.groups.push_back(d);
  } else if (has_v3) {
    // The first variant stands for the group, since the variants share one name. The string is
    // released with xfree below once it is copied to the obstack.
    char *name = method_name_from_physname(g.methods[0].physname);
    if (name == nullptr && std::strncmp(g.name, "__ct_", 5) == 0 && TYPE_TAG_NAME(r.t) != nullptr) {
      // A constructor whose name the demangler cannot read: the class's.
      const char *tag = TYPE_TAG_NAME(r.t);
      const char *colon = std::strrchr(tag, ':');
      // For the tag "ns::Foo" this gives "Foo". The copy lets the xfree below serve both sources
      // of the name.
      name = xstrdup(colon != nullptr ? colon + 1 : tag);
    }
    if (name == nullptr) {
      complaint(&symfile_complaints, "Method has bad physname %s\n", g.methods[0].physname);
    } else {
      g.name = save(r.objf, name, std::strlen(name));
      xfree(name);
    }
  } else if (has_destructor && g.name[0] != '~') {
    std::string n = std::string("~") + g.name;
    g.name = save(r.objf, n.data(), n.size());
  } else if (has_stub == 0) {
    // Turns an encoded operator name into its source form, such as "__pl" into "operator+". A name
    // that is no operator stays as it was.
    char buf[DEMANGLE_OPNAME_MAX];
    if (cplus_demangle_opname(g.name, buf, DEMANGLE_ANSI) || cplus_demangle_opname(g.name, buf, 0))
      g.name = save(r.objf, buf, std::strlen(buf));
  }
}

static bool read_member_functions(struct_reader &r, char **pp)
{
  // Each round reads one name and its variants. NAME keeps the spelling in the text, because
  // G.name may be rewritten.
  for (;;) {
    continue_text(pp, r.objf);
    if (**pp == ';' || **pp == '\0')
      break;
    char *p = *pp;
    std::string name;
    if (p[0] == 'o' && p[1] == 'p' && is_marker(p[2]) && p[3] == ':' && p[4] == ':') {
      // An operator name that may hold colons: "op$::NAME.".
      char *q = p + 5;
      char *dot = std::strchr(q, '.');
      if (dot == nullptr)
        return false;
      // The name is put together with '$' whichever marker the text used: "op$::plus." gives
      // "op$plus".
      name = std::string("op$") + std::string(q, static_cast<size_t>(dot - q));
      *pp = dot + 1;
    } else {
      while (*p != '\0' && !(p[0] == ':' && p[1] == ':'))
        p++;
      if (*p == '\0')
        return false;
      name.assign(*pp, static_cast<size_t>(p - *pp));
      *pp = p + 2;
    }
    if (r.groups.size() >= MAX_MEMBERS)
      return false;
    method_group g;
    g.name = save(r.objf, name.data(), name.size());
    // Groups dropped just below are read in full all the same, to move *PP past them and to record
    // types defined inside them.
    if (!read_method_variants(r, pp, g))
      return false;
    // The duplicates of the callable constructors and destructors, under
    // the names of both compiler generations.
    if (name == "__base_ctor" || name == "__base_dtor" || name == "__deleting_dtor" ||
        name == "__ct_base " || name == "__dt_base " || name == "__dt_del ")
      continue;
    name_method_group(r, g);
    if (!g.methods.empty())
      r.groups.push_back(g);
  }
  return true;
}

// Copies the groups to the obstack and builds one flat list of context classes, in the order of
// groups and then of variants. With groups of 2 and 3 variants, the second group's first context
// is at index 2.
static void attach_methods(struct_reader &r)
{
  if (r.groups.empty())
    return;
  type *t = r.t;
  allocate_cplus_struct_type(t);
  int n = static_cast<int>(r.groups.size());
  auto *lists =
      static_cast<method_fieldlist *>(objfile_obstack_alloc(r.objf, sizeof(method_fieldlist) * n));
  int total = 0;
  std::vector<type *> contexts;
  for (int i = 0; i < n; i++) {
    method_group &g = r.groups[i];
    int len = static_cast<int>(g.methods.size());
    lists[i].name = g.name;
    lists[i].length = len;
    lists[i].methods = static_cast<method_field *>(
        objfile_obstack_alloc(r.objf, sizeof(method_field) * (len > 0 ? len : 1)));
    for (int j = 0; j < len; j++) {
      lists[i].methods[j] = g.methods[j];
      contexts.push_back(g.methods[j].fcontext);
    }
    total += len;
  }
  TYPE_FN_FIELDLISTS(t) = lists;
  TYPE_NFN_FIELDS(t) = static_cast<short>(n);
  TYPE_NFN_FIELDS_TOTAL(t) = static_cast<short>(total);
  set_method_fcontexts(t, contexts.data(), total);
}

// The newer ABI's stabs name a class without its namespaces; its members'
// mangled names have them.  The class takes the qualified name.
static void name_class_from_physnames(struct_reader &r)
{
  // The first mangled name that yields a class name settles the matter, whether or not the tag is
  // changed.
  for (const method_group &g : r.groups) {
    for (const method_field &m : g.methods) {
      if (m.physname[0] != '_' || m.physname[1] != 'Z')
        continue;
      char *cls = cp_class_name_from_physname(m.physname);
      if (cls == nullptr)
        continue;
      // Only a qualified name such as "ns::A" is taken. One with '<' is passed over, since in
      // "A<ns::B>" the colons belong to an argument.
      if (std::strchr(cls, ':') != nullptr && std::strchr(cls, '<') == nullptr)
        TYPE_TAG_NAME(r.t) = save(r.objf, cls, std::strlen(cls));
      xfree(cls);
      return;
    }
  }
}

// ---- The '~' part.

static bool read_tilde_fields(struct_reader &r, char **pp)
{
  // This is the ';' at which the member functions, or the fields when there are none, stopped
  // without consuming it.
  if (**pp == ';')
    (*pp)++;
  if (**pp != '~')
    return true;
  (*pp)++;
  // The sign carries nothing that is kept; only a '%' after it leads on to a class.
  if (**pp == '=' || **pp == '+' || **pp == '-')
    (*pp)++;
  if (**pp != '%')
    return true;
  (*pp)++;
  type *vbase = stabs_read_type(pp, r.objf);
  char *semi = std::strchr(*pp, ';');
  if (semi == nullptr)
    return false;
  *pp = semi + 1;
  type *t = r.t;
  TYPE_VPTR_BASETYPE(t) = vbase;
  // In "~%(0,5);" the type is the class that holds the table pointer. If that is T itself, the
  // pointer is searched for among T's own members, from the last back to the first after the
  // bases.
  if (vbase == t) {
    for (int i = TYPE_NFIELDS(t) - 1; i >= TYPE_N_BASECLASSES(t); i--) {
      const char *name = TYPE_FIELD_NAME(t, i);
      if (name != nullptr && std::strncmp(name, "_vptr", 5) == 0 && is_marker(name[5])) {
        TYPE_VPTR_FIELDNO(t) = static_cast<short>(i);
        return true;
      }
    }
    complaint(&symfile_complaints,
              "virtual function table pointer not found when defining class `%s'",
              TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : "");
    return false;
  }
  // An inherited pointer takes the field number its class has at this moment, so that class has to
  // be read before this one.
  TYPE_VPTR_FIELDNO(t) = TYPE_VPTR_FIELDNO(vbase);
  return true;
}

// Fills T in place, so whatever already points at T sees the body. For
// "8x:(0,1),0,32;y:(0,1),32,32;;" the length is 8 bytes, x is at bit 0 and y at bit 32. Failure
// returns the error type, not T.
type *stabs_read_struct_type(char **pp, type *t, int code, objfile *objf)
{
  // Only an undefined, typedef or stub record may be filled. A complete type keeps its first
  // definition.
  if (TYPE_CODE(t) != TYPE_CODE_UNDEF && TYPE_CODE(t) != TYPE_CODE_TYPEDEF && !TYPE_STUB(t)) {
    multiply_defined_complaint(t);
    return t;
  }
  // The default block is shared between types, so the steps that store class data call
  // allocate_cplus_struct_type first.
  TYPE_CPLUS_SPECIFIC(t) = &cplus_struct_default;
  TYPE_CODE(t) = static_cast<unsigned char>(code);
  TYPE_FLAGS(t) &= ~TYPE_FLAG_STUB;
  TYPE_TARGET_TYPE(t) = nullptr;
  // A body that does not parse leaves T an incomplete type again: other
  // stabs may already point at it, and a type that claims to be complete
  // while its core is half built would be taken for the definition when
  // a later lookup by name replaces the stub.
  auto fail = [&]() {
    TYPE_FLAGS(t) |= TYPE_FLAG_STUB;
    return stabs_error_type(pp, objf);
  };
  int nbits;
  // With no end character given, the number stops at the first non-digit, the '!' or the first
  // member's name, which is left unread.
  long length = stabs_read_number(pp, 0, &nbits);
  if (nbits != 0 || length < 0)
    return fail();
  TYPE_LENGTH(t) = static_cast<int>(length);

  struct_reader r{objf, t, {}, {}};
  // The order follows the text, and it also gives the base classes the lowest field numbers.
  if (!read_baseclasses(r, pp) || !read_struct_fields(r, pp))
    return fail();
  attach_fields(r);
  if (!read_member_functions(r, pp))
    return fail();
  attach_methods(r);
  // Works from the collected groups, so it has to follow read_member_functions.
  name_class_from_physnames(r);
  if (!read_tilde_fields(r, pp))
    return fail();
  return t;
}
