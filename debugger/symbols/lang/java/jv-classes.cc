// Java classes read from the running program: every class object is
// turned on demand into a struct type with its base class, fields and
// methods, kept in a synthetic object file so that it is found by name
// later.  Also the primitive types by descriptor letter and name and the
// conversion of type descriptors into Java type names.
#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/java/jv-lang.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/values/valarith.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"
#include "utility/objalloc.h"
#include "utility/xstrdup.h"

namespace {

// Built on first need and dropped together by java_rerun_cleanup. The symbol table and its blocks
// are tied to the object file, so they must not outlive it.
struct java_class_state {
  objfile *dynamics_objfile = nullptr;
  symtab *class_symtab = nullptr;
  // May hold either the struct type or a pointer to it: get_java_object_type stores the type of a
  // symbol, is_object_type the pointer type it was given. java_fill_class_type strips the pointer
  // for this reason.
  type *object_type = nullptr;
};

java_class_state &jcs()
{
  static java_class_state state;
  return state;
}

// Callers rely on the zero fill: unset field bits, bit positions and symbol members all start at
// 0. The memory belongs to the object file and goes away with it, so nothing taken from here is
// freed on its own.
void *pool_alloc(objfile *o, size_t n)
{
  void *p = objfile_obstack_alloc(o, n);
  std::memset(p, 0, n);
  return p;
}

// Clearing the pointer makes a second call do nothing. That matters because java_rerun_cleanup
// calls this directly while it is also installed as the symbol table's free_func.
void java_free_class_block(symtab *st)
{
  block *b = BLOCKVECTOR_BLOCK(st->blockvector, GLOBAL_BLOCK);
  if (BLOCK_DICT(b) != nullptr)
    dict_free(BLOCK_DICT(b));
  BLOCK_DICT(b) = nullptr;
}

// The class objects reached while one type is built: a ring of
// superclasses or element classes in damaged memory must end.
int class_depth;

} // namespace

objfile *java_dynamic_objfile(void)
{
  if (jcs().dynamics_objfile == nullptr)
    jcs().dynamics_objfile = allocate_objfile(nullptr, 0);
  return jcs().dynamics_objfile;
}

// The table starts empty and grows through java_class_symtab_add, which is why the global block
// gets an expandable dictionary. The vector has room for two blocks although nblocks says 1, so
// the static block can still be reached by its index.
symtab *java_class_symtab(void)
{
  if (jcs().class_symtab != nullptr)
    return jcs().class_symtab;
  objfile *objf = java_dynamic_objfile();
  symtab *st = allocate_symtab("<java-classes>", objf);
  st->language = language_java;
  auto *bv = static_cast<blockvector *>(pool_alloc(objf, BLOCKVECTOR_SIZE(2)));
  // Walks over all blocks see only the global block.
  bv->nblocks = 1;
  block *global = allocate_block(objf->objfile_obstack);
  BLOCK_DICT(global) = dict_create_hashed_expandable();
  BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK) = global;
  block *stat = allocate_block(objf->objfile_obstack);
  BLOCK_DICT(stat) = dict_create_linear(objf->objfile_obstack, nullptr);
  BLOCK_SUPERBLOCK(stat) = global;
  BLOCKVECTOR_BLOCK(bv, STATIC_BLOCK) = stat;
  st->blockvector = bv;
  st->free_func = java_free_class_block;
  // Stored only once the blocks are in place, so an error on the way leaves no half-built table in
  // the cache.
  jcs().class_symtab = st;
  return st;
}

void java_class_symtab_add(symbol *sym)
{
  symtab *st = java_class_symtab();
  dict_add_symbol(BLOCK_DICT(BLOCKVECTOR_BLOCK(st->blockvector, GLOBAL_BLOCK)), sym);
}

// The symbol shares the type's tag name instead of copying it, so TYPE_TAG_NAME must be set before
// this is called. The symbol's value is the address of the class object in the program.
symbol *java_new_class_symbol(type *t, CORE_ADDR addr)
{
  auto *sym = static_cast<symbol *>(pool_alloc(java_dynamic_objfile(), sizeof(symbol)));
  sym->ginfo.name = TYPE_TAG_NAME(t);
  sym->ginfo.language = language_java;
  sym->ginfo.domain = DOMAIN_STRUCT;
  sym->ginfo.aclass = LOC_TYPE_NAME;
  sym->ginfo.value.address = addr;
  sym->type = t;
  return sym;
}

// Returns null for a name not yet known, which tells type_from_class to build the type.
type *java_lookup_class(const char *name)
{
  symbol *sym = lookup_symbol(name, expression_context_block, DOMAIN_STRUCT, nullptr, nullptr);
  return sym != nullptr ? SYMBOL_TYPE(sym) : nullptr;
}

// A member of a run-time record.
static value *member(value *v, const char *name)
{
  // v is this function's own copy, so whatever the call stores through its address does not change
  // the caller's value.
  return value_struct_elt(&v, nullptr, name, nullptr, "structure");
}

char *java_read_utf8_name(objalloc *pool, value *name)
{
  value *temp = name;
  value *len_val = value_struct_elt(&temp, nullptr, "length", nullptr, "structure");
  LONGEST name_length = value_as_long(len_val);
  // A length the program cannot hold is damage, not a name.
  if (name_length < 0 || name_length > 0x100000)
    error("Java name of %ld bytes at 0x%s.", (long)name_length,
          paddr_nz(VALUE_ADDRESS(len_val) + VALUE_OFFSET(len_val)));
  // The characters follow directly after the length member: a 4-byte length at 0x1000 puts them at
  // 0x1004.
  CORE_ADDR data_addr =
      VALUE_ADDRESS(len_val) + VALUE_OFFSET(len_val) + (CORE_ADDR)TYPE_LENGTH(VALUE_TYPE(len_val));
  // The string lives in the caller's pool and is not freed separately. One extra byte holds the
  // terminator; a name of length 0 becomes an empty string with no memory read.
  auto *chrs = static_cast<char *>(objalloc_alloc(pool, (size_t)name_length + 1));
  if (chrs == nullptr)
    nomem((long)name_length + 1);
  chrs[name_length] = '\0';
  if (name_length > 0)
    value_read_memory(data_addr, reinterpret_cast<unsigned char *>(chrs), (int)name_length);
  return chrs;
}

value *java_class_from_object(value *obj_val)
{
  // A pointer whose target has length 0 offers no members to look up, so the address is viewed as
  // a java.lang.Object, through which the vtable and then the class can be reached.
  if (TYPE_CODE(check_typedef(VALUE_TYPE(obj_val))) == TYPE_CODE_PTR &&
      TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(check_typedef(VALUE_TYPE(obj_val))))) == 0)
    obj_val = value_at(get_java_object_type(), value_as_address(obj_val), nullptr);
  value *vtable_val = member(obj_val, "vtable");
  return member(vtable_val, "class");
}

int java_class_object_is_primitive(value *clas)
{
  value *vtable = value_struct_elt(&clas, nullptr, "vtable", nullptr, "struct");
  CORE_ADDR i = value_as_address(vtable);
  // Only the low 31 bits are compared, so both 0x7fffffff and 0xffffffff mark a primitive class,
  // while an ordinary vtable address does not.
  return (i & 0x7fffffff) == 0x7fffffff;
}

type *type_from_class(value *clas)
{
  struct depth_guard {
    depth_guard()
    {
      if (++class_depth > 256)
        error("Java class objects nest too deeply.");
    }
    ~depth_guard() { class_depth--; }
  } guard;
  // A null class pointer gives a null type. This is how a chain of superclasses ends, and callers
  // must expect it.
  if (TYPE_CODE(check_typedef(VALUE_TYPE(clas))) == TYPE_CODE_PTR) {
    if (value_logical_not(clas))
      return nullptr;
    clas = value_ind(clas);
  }
  CORE_ADDR addr = VALUE_ADDRESS(clas) + VALUE_OFFSET(clas);
  objfile *objf = java_dynamic_objfile();
  if (java_class_object_is_primitive(clas)) {
    // For a primitive class method_count holds the descriptor letter instead of a count: 'I'
    // selects java_int_type.
    value *sig = member(clas, "method_count");
    return java_primitive_type((int)value_as_long(sig));
  }
  // Read into the object file's own pool because the text may become the tag name of the new type.
  char *name = java_read_utf8_name(objf->objfile_obstack, member(clas, "name"));
  // Types are stored under dotted names, so java/lang/String must become java.lang.String before
  // the lookup.
  for (char *p = name; *p != '\0'; p++)
    if (*p == '/')
      *p = '.';
  type *t = java_lookup_class(name);
  if (t != nullptr)
    return t;
  t = alloc_type(objf);
  TYPE_CODE(t) = TYPE_CODE_STRUCT;
  TYPE_CPLUS_SPECIFIC(t) = &cplus_struct_default;
  if (name[0] == '[') {
    int namelen = java_descriptor_name_length(name);
    char *signature = name;
    if (namelen > (int)std::strlen(name))
      name = static_cast<char *>(objfile_obstack_alloc(objf, (size_t)namelen + 1));
    // In the reuse case source and destination are the same memory, so the name is put together in
    // a temporary first.
    std::string demangled((size_t)namelen + 2, '\0');
    java_descriptor_name_copy(&demangled[0], signature);
    std::memcpy(name, demangled.data(), (size_t)namelen);
    name[namelen] = '\0';
    value *temp = clas;
    // In an array class the methods member points to the element class. It is given the type
    // pointer to class and followed, so an array of arrays is resolved one level per call.
    value *elem = value_struct_elt(&temp, nullptr, "methods", nullptr, "structure");
    VALUE_TYPE(elem) = lookup_pointer_type(VALUE_TYPE(clas));
    TYPE_TARGET_TYPE(t) = type_from_class(elem);
  }
  // Until now t points to the shared cplus_struct_default. java_fill_class_type writes bit sets
  // and method lists through that pointer, so t needs data of its own first.
  allocate_cplus_struct_type(t);
  TYPE_TAG_NAME(t) = name;
  // Entered before the fields are filled in. A class with a field of its own type reaches
  // type_from_class again during the fill, finds this type by name and stops there; in the other
  // order it would recurse.
  java_class_symtab_add(java_new_class_symbol(t, addr));
  return java_fill_class_type(t, clas);
}

type *java_fill_class_type(type *t, value *clas)
{
  objfile *objf = java_dynamic_objfile();
  const char *tname = TYPE_TAG_NAME(t);
  const char *unqualified = std::strrchr(tname, '.');
  if (unqualified == nullptr)
    unqualified = tname;
  CORE_ADDR addr = VALUE_ADDRESS(clas) + VALUE_OFFSET(clas);
  value *superclass = member(clas, "superclass");
  type *base;
  bool base_private = false;
  // The root class has no superclass to follow, so it takes the type from get_java_object_type as
  // a private base. Other classes build their superclass first, since its type has to be at hand
  // for field 0.
  if (std::strcmp(tname, "java.lang.Object") == 0) {
    base = get_java_object_type();
    if (base != nullptr && TYPE_CODE(base) == TYPE_CODE_PTR)
      base = TYPE_TARGET_TYPE(base);
    base_private = true;
  } else {
    base = type_from_class(superclass);
  }
  // Damaged class objects may chain superclasses into a ring, which would
  // make the class its own base.
  for (type *b = base; b != nullptr;) {
    // Suppose A names B as superclass and B names A. While B is filled, A is found by name and
    // becomes its base; back in A, the walk goes from B to A and meets t here.
    if (b == t)
      error("Java class %s is its own superclass.", tname);
    b = TYPE_CODE(b) == TYPE_CODE_STRUCT && TYPE_N_BASECLASSES(b) > 0 ? TYPE_BASECLASS(b, 0)
                                                                      : nullptr;
  }
  int ninterfaces = 0;
  int nbases = base != nullptr ? 1 + ninterfaces : 0;
  LONGEST field_count = value_as_long(member(clas, "field_count"));
  if (field_count < 0 || field_count > 65535)
    error("Java class %s claims %ld fields.", tname, (long)field_count);
  // The order is base class, declared fields, then one extra field named class. With a base and 3
  // declared fields that makes 5: index 0, indexes 1 to 3, and index 4.
  int nfields = (int)field_count + nbases + 1;
  TYPE_NFIELDS(t) = (short)nfields;
  TYPE_FIELDS(t) = static_cast<field *>(pool_alloc(objf, sizeof(field) * (size_t)nfields));
  // One bit per field, rounded up to whole bytes: 5 fields take 1 byte, 9 take 2. The zeroed sets
  // mean that a field is public until a bit is set.
  size_t bitbytes = (size_t)(nfields + 7) / 8;
  cplus_struct_type *cp = TYPE_CPLUS_SPECIFIC(t);
  cp->private_field_bits = static_cast<B_TYPE>(pool_alloc(objf, bitbytes));
  cp->protected_field_bits = static_cast<B_TYPE>(pool_alloc(objf, bitbytes));
  cp->ignore_field_bits = static_cast<B_TYPE>(pool_alloc(objf, bitbytes));
  cp->virtual_field_bits = static_cast<B_TYPE>(pool_alloc(objf, (size_t)(nbases + 7) / 8 + 1));
  // The bit position is left at the 0 from pool_alloc, which places the base at the start of the
  // object.
  if (base != nullptr) {
    TYPE_FIELD_TYPE(t, 0) = base;
    TYPE_FIELD_NAME(t, 0) = const_cast<char *>("");
    if (base_private)
      B_SET(cp->private_field_bits, 0);
  }
  TYPE_N_BASECLASSES(t) = (short)nbases;
  // A tag name ending in ] means an array. Its length is taken as that of the base plus 4, so a
  // base of 8 bytes gives 12; other classes report their own size_in_bytes.
  size_t tlen = std::strlen(tname);
  if (tlen > 2 && tname[tlen - 1] == ']' && base != nullptr)
    TYPE_LENGTH(t) = TYPE_LENGTH(base) + 4;
  else
    TYPE_LENGTH(t) = (int)value_as_long(member(clas, "size_in_bytes"));

  int class_field = nfields - 1;
  TYPE_FIELD_NAME(t, class_field) = const_cast<char *>("class");
  // The field is static and its address is that of the class object, so it takes no room in the
  // instances.
  TYPE_FIELD_STATIC_KIND(t, class_field) = 2;
  TYPE_FIELD_STATIC_PHYSADDR(t, class_field) = addr;
  TYPE_FIELD_TYPE(t, class_field) = VALUE_TYPE(clas);
  B_SET(cp->private_field_bits, class_field);

  value *field = nullptr;
  for (int i = nbases; i < class_field; i++) {
    QUIT;
    if (i == nbases) {
      // The first record comes from the pointer in the class object; later ones are found by
      // adding the record length, so a 16-byte record at 0x1000 is followed by one at 0x1010.
      field = value_ind(member(clas, "fields"));
    } else {
      // The next record of the array, read anew.
      CORE_ADDR next =
          VALUE_ADDRESS(field) + VALUE_OFFSET(field) + (CORE_ADDR)TYPE_LENGTH(VALUE_TYPE(field));
      field = value_at_lazy(VALUE_TYPE(field), next, nullptr);
    }
    char *fname = java_read_utf8_name(objf->objfile_obstack, member(field, "name"));
    LONGEST accflags = value_as_long(member(field, "accflags"));
    value *info = member(field, "info");
    // One number with two uses: for a static field it is the address of its storage, for an
    // instance field the byte offset in the object. Offset 12 becomes bit position 96.
    LONGEST boffset = value_as_long(member(info, "boffset"));
    TYPE_FIELD_NAME(t, i) = fname;
    // The bits 0x0002, 0x0004 and 0x0008 are Java's standard access flags for private, protected
    // and static.
    if (accflags & 0x0002)
      B_SET(cp->private_field_bits, i);
    if (accflags & 0x0004)
      B_SET(cp->protected_field_bits, i);
    if (accflags & 0x0008) {
      TYPE_FIELD_STATIC_KIND(t, i) = 2;
      TYPE_FIELD_STATIC_PHYSADDR(t, i) = (CORE_ADDR)boffset;
    } else {
      TYPE_FIELD_BITPOS(t, i) = (int)(8 * boffset);
    }
    type *ftype;
    // With this bit set the type member is not followed and the field is shown as a
    // java.lang.Object.
    if (accflags & 0x8000) {
      ftype = get_java_object_type();
    } else {
      // This may build further classes, and so come back into this function. Java variables refer
      // to objects, so a class or array type is wrapped in a pointer while primitives stay as they
      // are.
      ftype = type_from_class(member(field, "type"));
      if (ftype != nullptr && TYPE_CODE(ftype) == TYPE_CODE_STRUCT)
        ftype = lookup_pointer_type(ftype);
    }
    TYPE_FIELD_TYPE(t, i) = ftype;
  }

  LONGEST method_count = value_as_long(member(clas, "method_count"));
  if (method_count < 0 || method_count > 65535)
    error("Java class %s claims %ld methods.", tname, (long)method_count);
  int nmethods = (int)method_count;
  // The added byte keeps the request above zero for a class without methods.
  auto *methods =
      static_cast<method_field *>(pool_alloc(objf, sizeof(method_field) * (size_t)nmethods + 1));
  // One entry for each distinct method name: length methods starting at index first of the methods
  // array. The lists lie side by side without gaps, in the order in which their names first
  // appeared.
  struct list {
    char *name;
    int length;
    int first;
  };
  std::vector<list> lists;
  value *method = nullptr;
  for (int i = 0; i < nmethods; i++) {
    QUIT;
    if (i == 0) {
      method = value_ind(member(clas, "methods"));
    } else {
      CORE_ADDR next =
          VALUE_ADDRESS(method) + VALUE_OFFSET(method) + (CORE_ADDR)TYPE_LENGTH(VALUE_TYPE(method));
      method = value_at_lazy(VALUE_TYPE(method), next, nullptr);
    }
    char *mname = java_read_utf8_name(objf->objfile_obstack, member(method, "name"));
    if (std::strcmp(mname, "<init>") == 0)
      mname = const_cast<char *>(unqualified);
    int j = (int)lists.size() - 1;
    while (j >= 0 && std::strcmp(lists[(size_t)j].name, mname) != 0)
      j--;
    int slot;
    if (j < 0) {
      lists.push_back(list{mname, 1, i});
      slot = i;
    } else {
      // Methods of one name stay together: open a slot after the list's
      // last entry and move the later lists on.
      list &l = lists[(size_t)j];
      // For methods named a, b, a, the third belongs in slot 1: the entry for b moves from 1 to 2,
      // the list of a grows to 2 and the list of b now starts at 2. At most i - slot entries move,
      // so nothing goes beyond index i.
      slot = l.first + l.length;
      std::memmove(&methods[slot + 1], &methods[slot], sizeof(method_field) * (size_t)(i - slot));
      l.length++;
      for (size_t k = (size_t)j + 1; k < lists.size(); k++)
        lists[k].first++;
    }
    method_field &m = methods[slot];
    // After a move the slot still holds the entry that was copied away, so it has to be cleared.
    std::memset(&m, 0, sizeof m);
    m.physname = const_cast<char *>("");
    m.is_stub = 1;
    // A fresh type per method, because its code is changed to TYPE_CODE_METHOD just below. The
    // signature is not read: each method is recorded as a stub returning void.
    type *ft = make_function_type(java_void_type, nullptr);
    TYPE_CODE(ft) = TYPE_CODE_METHOD;
    m.type = ft;
  }
  // Built after the loop because inserting a method can still shift where a list starts; pointers
  // taken earlier could address the wrong entry.
  auto *fn_lists = static_cast<method_fieldlist *>(
      pool_alloc(objf, sizeof(method_fieldlist) * (lists.size() + 1)));
  for (size_t k = 0; k < lists.size(); k++) {
    fn_lists[k].name = lists[k].name;
    fn_lists[k].length = lists[k].length;
    fn_lists[k].methods = &methods[lists[k].first];
  }
  cp->fn_fieldlists = fn_lists;
  // Counts distinct names, while the total counts methods: a, b, a gives 2 and 3.
  cp->nfn_fields = (short)lists.size();
  cp->nfn_fields_total = (short)nmethods;
  return t;
}

type *get_java_object_type(void)
{
  if (jcs().object_type == nullptr) {
    symbol *sym = lookup_symbol("java.lang.Object", nullptr, DOMAIN_STRUCT, nullptr, nullptr);
    if (sym == nullptr)
      error("cannot find java.lang.Object");
    jcs().object_type = SYMBOL_TYPE(sym);
  }
  return jcs().object_type;
}

// Unlike get_java_object_type, this raises no error when java.lang.Object is unknown.
int get_java_object_header_size(void)
{
  type *objtype = jcs().object_type;
  if (objtype == nullptr) {
    symbol *sym = lookup_symbol("java.lang.Object", nullptr, DOMAIN_STRUCT, nullptr, nullptr);
    if (sym != nullptr)
      objtype = jcs().object_type = SYMBOL_TYPE(sym);
  }
  // A quarter of the pointer's bits is the size of two pointers in bytes: 8 for 32-bit and 16 for
  // 64-bit programs.
  if (objtype == nullptr)
    return kivarch_ptr_bit(current_kivarch) / 4;
  return TYPE_LENGTH(objtype);
}

// Accepts a pointer to a struct whose topmost base is java.lang.Object by tag name or, failing
// that, has vtable as its first field. A type without bases is itself the one tested.
int is_object_type(type *t)
{
  t = check_typedef(t);
  if (TYPE_CODE(t) != TYPE_CODE_PTR)
    return 0;
  type *ttype = check_typedef(TYPE_TARGET_TYPE(t));
  if (TYPE_CODE(ttype) != TYPE_CODE_STRUCT)
    return 0;
  // Down to the root class; a damaged file's base may be no class at all
  // (no class data to ask for its bases) or none.
  for (int guard = 0; guard < 256 && type_code_has_cplus_data(TYPE_CODE(ttype)) &&
                      HAVE_CPLUS_STRUCT(ttype) && TYPE_N_BASECLASSES(ttype) > 0 &&
                      TYPE_NFIELDS(ttype) > 0 && TYPE_BASECLASS(ttype, 0) != nullptr;
       guard++)
    ttype = check_typedef(TYPE_BASECLASS(ttype, 0));
  const char *name = TYPE_TAG_NAME(ttype);
  if (name != nullptr && std::strcmp(name, "java.lang.Object") == 0)
    return 1;
  name = TYPE_NFIELDS(ttype) > 0 ? TYPE_FIELD_NAME(ttype, 0) : nullptr;
  if (name != nullptr && std::strcmp(name, "vtable") == 0) {
    if (jcs().object_type == nullptr)
      jcs().object_type = t;
    return 1;
  }
  return 0;
}

// The letters are those of Java type descriptors. L and [ are not among them and end in the error,
// so the descriptor functions below deal with both before calling this.
type *java_primitive_type(int signature)
{
  switch (signature) {
  case 'B': return java_byte_type;
  case 'S': return java_short_type;
  case 'I': return java_int_type;
  case 'J': return java_long_type;
  case 'Z': return java_boolean_type;
  case 'C': return java_char_type;
  case 'F': return java_float_type;
  case 'D': return java_double_type;
  case 'V': return java_void_type;
  default: error("unknown signature '%c' for primitive type", signature);
  }
}

type *java_primitive_type_from_name(const char *name, int namelen)
{
  struct {
    const char *name;
    type **t;
  } table[] = {
      {"byte", &java_byte_type},     {"boolean", &java_boolean_type}, {"char", &java_char_type},
      {"double", &java_double_type}, {"float", &java_float_type},     {"int", &java_int_type},
      {"long", &java_long_type},     {"short", &java_short_type},     {"void", &java_void_type}};
  // name need not end at namelen, so the lengths must agree first: the text integer with namelen 3
  // matches int, while in with namelen 2 matches nothing.
  for (const auto &row : table)
    if ((int)std::strlen(row.name) == namelen && std::strncmp(name, row.name, (size_t)namelen) == 0)
      return *row.t;
  return nullptr;
}

// Counts the characters of the Java name without a terminator, so callers add room for one.
// [Ljava/lang/String; gives 16 plus 2 for the brackets, 18 in all.
int java_descriptor_name_length(const char *signature)
{
  int array = 0;
  for (; *signature == '['; signature++)
    array += 2;
  if (*signature == 'L') {
    // The 1 taken off is for the closing semicolon. A lone L would come to -1 and is counted as 0.
    int len = (int)std::strlen(signature + 1) - 1;
    return (len > 0 ? len : 0) + array;
  }
  return (int)std::strlen(TYPE_NAME(java_primitive_type(*signature))) + array;
}

void java_descriptor_name_copy(char *result, const char *signature)
{
  int array = 0;
  for (; *signature == '['; signature++)
    array++;
  const char *ptr;
  int len;
  if (*signature == 'L') {
    ptr = signature + 1;
    const char *end = std::strchr(ptr, ';');
    len = end != nullptr ? (int)(end - ptr) : (int)std::strlen(ptr);
  } else {
    ptr = TYPE_NAME(java_primitive_type(*signature));
    len = (int)std::strlen(ptr);
  }
  for (int i = 0; i < len; i++)
    *result++ = ptr[i] == '/' ? '.' : ptr[i];
  while (--array >= 0) {
    *result++ = '[';
    *result++ = ']';
  }
}

char *java_demangle_type_signature(const char *signature)
{
  int len = java_descriptor_name_length(signature);
  // The copy never writes past the name of its own length.
  std::string out((size_t)len + 64, '\0');
  java_descriptor_name_copy(&out[0], signature);
  // The result is a separate heap copy, since the local string ends with the call; the caller has
  // to free it.
  return xstrdup(out.c_str());
}

type *java_array_type(type *t, int dims)
{
  // Each turn wraps the type once more, so dims 2 on int gives an array of arrays of int. With
  // dims 0 or less t comes back unchanged. The bounds 0:0 say nothing about the length of a real
  // array.
  while (dims-- > 0) {
    type *range = create_range_type(nullptr, builtin_type_int, 0, 0);
    t = create_array_type(nullptr, t, range);
  }
  return t;
}

void java_rerun_cleanup(void)
{
  // The dictionary must go first, because it is reached through blocks allocated in the object
  // file that is freed next.
  if (jcs().class_symtab != nullptr) {
    java_free_class_block(jcs().class_symtab);
    jcs().class_symtab = nullptr;
  }
  if (jcs().dynamics_objfile != nullptr) {
    free_objfile(jcs().dynamics_objfile);
    jcs().dynamics_objfile = nullptr;
  }
  // The cached type may live in the object file just freed, so it is dropped too; the next request
  // looks it up again.
  jcs().object_type = nullptr;
}
