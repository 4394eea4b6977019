// Types: the type records, how they are allocated and derived, typedef and
// stub resolution, the builtin types and the maintenance dump of a type.
//
// A type is two records: a small per-variant `type` (qualifiers, cached
// pointer and reference types, length) and a shared `type_core` (code,
// name, target, fields, C++ data).  The const, volatile and address-space
// variants of one type share its core and are linked in a ring.  Pass a
// type through check_typedef before looking at its code, length or fields.
#ifndef DEBUGGER_KIVTYPES_H
#define DEBUGGER_KIVTYPES_H

#include <cstdint>

#include "debugger/base/utils.h"

struct objfile;
struct kivarch;
struct ui_file;
struct floatformat;
struct block;

enum type_code {
  TYPE_CODE_UNDEF = 0,
  TYPE_CODE_PTR = 1,
  TYPE_CODE_ARRAY = 2,
  TYPE_CODE_STRUCT = 3,
  TYPE_CODE_UNION = 4,
  TYPE_CODE_ENUM = 5,
  TYPE_CODE_FUNC = 6,
  TYPE_CODE_INT = 7,
  TYPE_CODE_FLT = 8,
  TYPE_CODE_VOID = 9,
  TYPE_CODE_SET = 10,
  TYPE_CODE_RANGE = 11,
  TYPE_CODE_STRING = 12,
  TYPE_CODE_BITSTRING = 13,
  TYPE_CODE_ERROR = 14,
  TYPE_CODE_MEMBER = 15,
  TYPE_CODE_METHOD = 16,
  TYPE_CODE_REF = 17,
  TYPE_CODE_CHAR = 18,
  TYPE_CODE_BOOL = 19,
  TYPE_CODE_COMPLEX = 20,
  TYPE_CODE_TYPEDEF = 21,
  TYPE_CODE_TEMPLATE = 22,
  TYPE_CODE_TEMPLATE_ARG = 23,
  TYPE_CODE_NAMESPACE = 24,
};

// Flags of the core record.
enum {
  TYPE_FLAG_UNSIGNED = 0x1,
  TYPE_FLAG_NOSIGN = 0x2,
  TYPE_FLAG_STUB = 0x4,
  TYPE_FLAG_TARGET_STUB = 0x8,
  TYPE_FLAG_STATIC = 0x10,
  TYPE_FLAG_PROTOTYPED = 0x80,
  TYPE_FLAG_INCOMPLETE = 0x100,
  TYPE_FLAG_VARARGS = 0x800,
  TYPE_FLAG_VECTOR = 0x1000,
};

// Instance flags of a variant.
enum {
  TYPE_FLAG_CONST = 0x20,
  TYPE_FLAG_VOLATILE = 0x40,
  TYPE_FLAG_CODE_SPACE = 0x200,
  TYPE_FLAG_DATA_SPACE = 0x400,
  TYPE_FLAG_ADDRESS_CLASS_1 = 0x2000,
  TYPE_FLAG_ADDRESS_CLASS_2 = 0x4000,
  TYPE_FLAG_ADDRESS_CLASS_ALL = TYPE_FLAG_ADDRESS_CLASS_1 | TYPE_FLAG_ADDRESS_CLASS_2,
  // The address-space part of the instance flags.
  TYPE_FLAG_ADDRESS_SPACE_ALL = 0x6600,
};

// How an array or range bound is found when it is not a constant.
enum array_bound_type {
  BOUND_SIMPLE = 0,
  BOUND_BY_VALUE_IN_REG = 1,
  BOUND_BY_REF_IN_REG = 2,
  BOUND_BY_VALUE_ON_STACK = 3,
  BOUND_BY_REF_ON_STACK = 4,
  BOUND_CANNOT_BE_DETERMINED = 5,
};

// Where a static member is: by its linkage name or by its address.
enum { FIELD_LOC_KIND_BITPOS = 0, FIELD_LOC_KIND_PHYSNAME = 1, FIELD_LOC_KIND_PHYSADDR = 2 };

struct field {
  union {
    LONGEST bitpos; // member offset in bits; the value of a bound or enumerator
    CORE_ADDR physaddr;
    char *physname;
  } loc;
  unsigned int artificial : 1;
  unsigned int static_kind : 2;
  unsigned int bitsize : 29;
  struct type *type;
  char *name;
};

struct method_field {
  char *physname;
  struct type *type;
  unsigned int is_const : 1;
  unsigned int is_volatile : 1;
  unsigned int is_private : 1;
  unsigned int is_protected : 1;
  unsigned int is_public : 1;
  unsigned int is_abstract : 1;
  unsigned int is_static : 1;
  unsigned int is_final : 1;
  unsigned int is_synchronized : 1;
  unsigned int is_native : 1;
  unsigned int is_artificial : 1;
  unsigned int is_stub : 1;
  unsigned int is_inlined : 1;
  unsigned int dummy : 3;
  // 0 ordinary, 1 static, else the virtual-table index plus 2.
  unsigned int voffset : 16;
};

struct method_fieldlist {
  char *name;
  int length;
  method_field *methods;
};

// A method as a reader gathers it: for a virtual method, FCONTEXT is the
// class whose virtual table holds its entry (null: its own class's).  The
// class keeps the contexts apart from its methods (see method_fcontext):
// few methods are virtual, and a large C++ program has hundreds of
// thousands of methods.
struct pending_method : method_field {
  struct type *fcontext = nullptr;
};

struct template_arg {
  char *name;
  struct type *type;
};

struct runtime_info {
  short has_vtable;
  struct type *primary_base;
  struct type **virtual_base_list;
};

struct local_type_info {
  char *file;
  int line;
};

typedef unsigned char *B_TYPE;

struct cplus_struct_type {
  short n_baseclasses;
  short nfn_fields;
  short nfn_fields_total;
  short declared_type; // 1 union, 2 struct, anything else class
  short ntemplate_args;
  short ninstantiations;
  B_TYPE virtual_field_bits;
  B_TYPE private_field_bits;
  B_TYPE protected_field_bits;
  B_TYPE ignore_field_bits;
  method_fieldlist *fn_fieldlists;
  // The fcontext of each method, in the order of the lists and their
  // methods; null when every method has none.
  struct type **fn_contexts;
  template_arg *template_args;
  struct type **instantiations;
  runtime_info *runtime_ptr;
  local_type_info *localtype_ptr;
};

// The C++ data every struct starts with, shared until it needs its own.
extern cplus_struct_type cplus_struct_default;

// The small members fill the first eight bytes, before the pointers: a
// large C++ program has close to a million types.
struct type_core {
  unsigned char code; // enum type_code
  unsigned char upper_bound_type : 4;
  unsigned char lower_bound_type : 4;
  uint16_t flags; // the core flags above
  short nfields;
  short vptr_fieldno;
  char *name;
  char *tagname;
  struct objfile *objfile;
  struct type *target_type;
  field *fields;
  struct type *vptr_basetype;
  union {
    cplus_struct_type *cplus_stuff;
    const floatformat *float_format;
  } type_specific;
};
static_assert(sizeof(type_core) == 8 + 7 * sizeof(void *), "type_core has grown padding");

// What few variants have: the cached pointer and reference types made of
// it, and the next variant in its ring.  A large C++ program has close to
// a million types, and nine in ten of them have neither a cache nor
// another variant.
struct type_links {
  struct type *pointer_type;
  struct type *reference_type;
  struct type *chain;
};

struct type {
  // Null while the type has no cached pointer or reference type and is
  // alone in its ring; made on first need, on the type's object file.
  struct type_links *links;
  int instance_flags;
  int length;
  struct type_core *type_core;
};

// The cached pointer and reference types of T and the next variant in its
// ring (T itself when it is alone), and their setters.
static inline struct type *type_pointer_type(const struct type *t)
{
  return t->links != nullptr ? t->links->pointer_type : nullptr;
}
static inline struct type *type_reference_type(const struct type *t)
{
  return t->links != nullptr ? t->links->reference_type : nullptr;
}
static inline struct type *type_chain(const struct type *t)
{
  return t->links != nullptr ? t->links->chain : const_cast<struct type *>(t);
}
void set_type_pointer_type(struct type *t, struct type *ptype);
void set_type_reference_type(struct type *t, struct type *rtype);
void set_type_chain(struct type *t, struct type *next);

// Accessors.
#define TYPE_CORE(t) ((t)->type_core)
#define TYPE_CODE(t) (TYPE_CORE(t)->code)
#define TYPE_NAME(t) (TYPE_CORE(t)->name)
#define TYPE_TAG_NAME(t) (TYPE_CORE(t)->tagname)
#define TYPE_OBJFILE(t) (TYPE_CORE(t)->objfile)
#define TYPE_TARGET_TYPE(t) (TYPE_CORE(t)->target_type)
#define TYPE_POINTER_TYPE(t) type_pointer_type(t)
#define TYPE_REFERENCE_TYPE(t) type_reference_type(t)
#define TYPE_CHAIN(t) type_chain(t)
#define TYPE_LENGTH(t) ((t)->length)
#define TYPE_INSTANCE_FLAGS(t) ((t)->instance_flags)
#define TYPE_FLAGS(t) (TYPE_CORE(t)->flags)
#define TYPE_NFIELDS(t) (TYPE_CORE(t)->nfields)
#define TYPE_FIELDS(t) (TYPE_CORE(t)->fields)
#define TYPE_VPTR_FIELDNO(t) (TYPE_CORE(t)->vptr_fieldno)
#define TYPE_VPTR_BASETYPE(t) (TYPE_CORE(t)->vptr_basetype)
#define TYPE_DOMAIN_TYPE(t) (TYPE_CORE(t)->vptr_basetype)
#define TYPE_ARRAY_UPPER_BOUND_TYPE(t) (TYPE_CORE(t)->upper_bound_type)
#define TYPE_ARRAY_LOWER_BOUND_TYPE(t) (TYPE_CORE(t)->lower_bound_type)
#define TYPE_CPLUS_SPECIFIC(t) (TYPE_CORE(t)->type_specific.cplus_stuff)
#define TYPE_FLOATFORMAT(t) (TYPE_CORE(t)->type_specific.float_format)
#define TYPE_INDEX_TYPE(t) TYPE_FIELD_TYPE(t, 0)
#define TYPE_RANGE_TYPE(t) TYPE_FIELD_TYPE(t, 0)

#define TYPE_UNSIGNED(t) (TYPE_FLAGS(t) & TYPE_FLAG_UNSIGNED)
#define TYPE_NOSIGN(t) (TYPE_FLAGS(t) & TYPE_FLAG_NOSIGN)
#define TYPE_STUB(t) (TYPE_FLAGS(t) & TYPE_FLAG_STUB)
#define TYPE_TARGET_STUB(t) (TYPE_FLAGS(t) & TYPE_FLAG_TARGET_STUB)
#define TYPE_STATIC(t) (TYPE_FLAGS(t) & TYPE_FLAG_STATIC)
#define TYPE_PROTOTYPED(t) (TYPE_FLAGS(t) & TYPE_FLAG_PROTOTYPED)
#define TYPE_INCOMPLETE(t) (TYPE_FLAGS(t) & TYPE_FLAG_INCOMPLETE)
#define TYPE_VARARGS(t) (TYPE_FLAGS(t) & TYPE_FLAG_VARARGS)
#define TYPE_VECTOR(t) (TYPE_FLAGS(t) & TYPE_FLAG_VECTOR)
#define TYPE_CONST(t) (TYPE_INSTANCE_FLAGS(t) & TYPE_FLAG_CONST)
#define TYPE_VOLATILE(t) (TYPE_INSTANCE_FLAGS(t) & TYPE_FLAG_VOLATILE)
#define TYPE_CODE_SPACE(t) (TYPE_INSTANCE_FLAGS(t) & TYPE_FLAG_CODE_SPACE)
#define TYPE_DATA_SPACE(t) (TYPE_INSTANCE_FLAGS(t) & TYPE_FLAG_DATA_SPACE)
#define TYPE_ADDRESS_CLASS_ALL(t) (TYPE_INSTANCE_FLAGS(t) & TYPE_FLAG_ADDRESS_CLASS_ALL)

#define TYPE_FIELD(t, n) (TYPE_FIELDS(t)[n])
#define TYPE_FIELD_TYPE(t, n) (TYPE_FIELD(t, n).type)
#define TYPE_FIELD_NAME(t, n) (TYPE_FIELD(t, n).name)
#define TYPE_FIELD_BITPOS(t, n) (TYPE_FIELD(t, n).loc.bitpos)
#define TYPE_FIELD_BITSIZE(t, n) (TYPE_FIELD(t, n).bitsize)
#define TYPE_FIELD_ARTIFICIAL(t, n) (TYPE_FIELD(t, n).artificial)
#define TYPE_FIELD_STATIC_KIND(t, n) (TYPE_FIELD(t, n).static_kind)

#define TYPE_N_BASECLASSES(t) (TYPE_CPLUS_SPECIFIC(t)->n_baseclasses)
#define TYPE_NFN_FIELDS(t) (TYPE_CPLUS_SPECIFIC(t)->nfn_fields)
#define TYPE_NFN_FIELDS_TOTAL(t) (TYPE_CPLUS_SPECIFIC(t)->nfn_fields_total)
#define TYPE_DECLARED_TYPE(t) (TYPE_CPLUS_SPECIFIC(t)->declared_type)
#define TYPE_FN_FIELDLISTS(t) (TYPE_CPLUS_SPECIFIC(t)->fn_fieldlists)
#define HAVE_CPLUS_STRUCT(t) (TYPE_CPLUS_SPECIFIC(t) != &cplus_struct_default)
#define TYPE_RUNTIME_PTR(t) (TYPE_CPLUS_SPECIFIC(t)->runtime_ptr)

// Bit vectors of the C++ data: bit N is bit N % 8 of byte N / 8.
#define B_TST(a, x) ((a)[(x) >> 3] & (1 << ((x)&7)))
#define B_SET(a, x) ((a)[(x) >> 3] |= (1 << ((x)&7)))
#define TYPE_BASECLASS(t, i) TYPE_FIELD_TYPE(t, i)
#define TYPE_BASECLASS_NAME(t, i) TYPE_FIELD_NAME(t, i)
#define TYPE_BASECLASS_BITPOS(t, i) TYPE_FIELD_BITPOS(t, i)
#define BASETYPE_VIA_VIRTUAL(t, i)                                                                 \
  (TYPE_CPLUS_SPECIFIC(t)->virtual_field_bits != nullptr &&                                        \
   B_TST(TYPE_CPLUS_SPECIFIC(t)->virtual_field_bits, i))
#define TYPE_FIELD_STATIC(t, n) (TYPE_FIELD(t, n).static_kind != 0)
#define TYPE_FIELD_STATIC_HAS_ADDR(t, n) (TYPE_FIELD(t, n).static_kind == 2)
#define TYPE_FIELD_STATIC_PHYSNAME(t, n) (TYPE_FIELD(t, n).loc.physname)
#define TYPE_FIELD_STATIC_PHYSADDR(t, n) (TYPE_FIELD(t, n).loc.physaddr)
#define TYPE_FN_FIELDLIST(t, n) (TYPE_CPLUS_SPECIFIC(t)->fn_fieldlists[n])
#define TYPE_FN_FIELDLIST_NAME(t, n) (TYPE_FN_FIELDLIST(t, n).name)
#define TYPE_FN_FIELDLIST1(t, n) (TYPE_FN_FIELDLIST(t, n).methods)
#define TYPE_FN_FIELDLIST_LENGTH(t, n) (TYPE_FN_FIELDLIST(t, n).length)
#define TYPE_FN_FIELD(f, n) ((f)[n])
#define TYPE_FN_FIELD_PHYSNAME(f, n) ((f)[n].physname)
#define TYPE_FN_FIELD_TYPE(f, n) ((f)[n].type)
#define TYPE_FN_FIELD_ARGS(f, n) TYPE_FIELDS((f)[n].type)
#define TYPE_FN_FIELD_STUB(f, n) ((f)[n].is_stub)
#define TYPE_FN_FIELD_VOFFSET(f, n) ((f)[n].voffset - 2)
#define TYPE_FN_FIELD_VIRTUAL_P(f, n) ((f)[n].voffset > 1)
#define TYPE_FN_FIELD_STATIC_P(f, n) ((f)[n].voffset == 1)

// The codes whose type_specific holds C++ data.
static inline bool type_code_has_cplus_data(int code)
{
  return code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION || code == TYPE_CODE_NAMESPACE;
}

// Allocation and derived types.  Derived types live on the object file of
// the type they come from; a null object file means the heap, until exit.
type *alloc_type(objfile *objfile);
type *init_type(int code, int length, int flags, const char *name, objfile *objfile);
type *make_pointer_type(type *t, type **typeptr);
type *lookup_pointer_type(type *t);
type *make_reference_type(type *t, type **typeptr);
type *lookup_reference_type(type *t);
type *make_function_type(type *return_type, type **typeptr);
type *lookup_function_type(type *return_type);
// A new prototyped function type returning RETURN_TYPE whose NPARAMS
// parameters have the types PARAMS.
type *make_prototyped_function_type(type *return_type, int nparams, type *const *params);
type *make_cv_type(int cnst, int voltl, type *t, type **typeptr);
// Gives every other variant in T's ring T's length: the variants of a type
// made before the type was filled in.
void copy_length_to_variants(type *t);
type *make_type_with_address_space(type *t, int space_flag);
int address_space_name_to_int(const char *space_identifier);
const char *address_space_int_to_name(int space_flag);
void replace_type(type *t, type *ntype);
// Fundamental type ID (0 void .. 22 long double complex, 28 template
// argument) of OBJFILE, made once per object file by the current language;
// an id above 28 is an error.
constexpr int FT_NUM_MEMBERS = 29;
type *lookup_fundamental_type(objfile *objfile, int id);
type *create_range_type(type *result_type, type *index_type, int low_bound, int high_bound);
type *create_array_type(type *result_type, type *element_type, type *range_type);
type *create_string_type(type *result_type, type *range_type);
type *create_set_type(type *result_type, type *domain_type);
type *lookup_member_type(type *t, type *domain);
void smash_to_member_type(type *t, type *domain, type *to_type);
void smash_to_method_type(type *t, type *domain, type *to_type, field *args, int nargs,
                          int varargs);
type *allocate_stub_method(type *t);
type *init_composite_type(const char *name, int code);
void append_composite_type_field(type *t, const char *name, type *field_type);
void allocate_cplus_struct_type(type *t);
int get_discrete_bounds(type *t, LONGEST *lowp, LONGEST *highp);
// The value of enumerator I of the enumeration T as the type holds it.
LONGEST enum_field_value(type *t, int i);
// Whether an enumerator of value VAL takes it without saying so in a
// declaration: the first one (FIRST) when VAL is 0, a later one when VAL is
// one more than the value PREV of the one before.  After the largest value
// there is no next one, so nothing wraps round to the smallest.
bool enum_value_follows(bool first, LONGEST prev, LONGEST val);
type *check_typedef(type *t);
const char *type_name_no_tag(const type *t);
int can_dereference(type *t);
int is_integral_type(type *t);

// A type by name, as the expression parser finds it: for now the current
// architecture's builtin types.  Null when NOERR and nothing matches, else
// the error "No type named %s.".
type *lookup_typename(const char *name, const struct block *block, int noerr);

// Types by name and tag for the parsers and commands.
type *lookup_unsigned_typename(const char *name);
type *lookup_signed_typename(const char *name);
type *lookup_struct(const char *name, const struct block *block);
type *lookup_union(const char *name, const struct block *block);
type *lookup_enum(const char *name, const struct block *block);
type *lookup_template_type(const char *name, type *t, const struct block *block);
// The type of member NAME of struct or union T (through pointers and
// references, then base classes); null with NOERR when there is none.
type *lookup_struct_elt_type(type *t, const char *name, int noerr);

// C++ classes.
// The class whose virtual table holds the entry of method J of F, one of
// T's method lists, or null.
type *method_fcontext(type *t, const method_field *f, int j);
// Gives T's N methods, in the order of its lists, the N CONTEXTS; nothing
// is kept when all are null.
void set_method_fcontexts(type *t, type *const *contexts, int n);
void check_stub_method_group(type *t, int method_id);
void fill_in_vptr_fieldno(type *t);
int get_destructor_fn_field(type *t, int *method_indexp, int *field_indexp);
int is_ancestor(type *base, type *dclass);
int has_vtable(type *dclass);
type *primary_base_class(type *dclass);
// A new null-terminated array (free it) of the virtual bases of DCLASS.
type **virtual_base_list(type *dclass);
int virtual_base_list_length(type *dclass);
int virtual_base_list_length_skip_primaries(type *dclass);
int virtual_base_index(type *base, type *dclass);
int virtual_base_index_skip_primaries(type *base, type *dclass);
int class_index_in_primary_list(type *dclass);
int count_virtual_fns(type *dclass);

// Builtin types.
type *build_flt(int bit, const char *name, const floatformat *floatformat);
type *build_complex(int bit, const char *name, type *target_type);
void recursive_dump_type(type *t, int spaces);

// The C types of one architecture, made on first request.
struct builtin_type {
  type *builtin_data_ptr;
  type *builtin_func_ptr;
  type *builtin_core_addr;
  type *builtin_true_char;
  type *builtin_void;
  type *builtin_char;
  type *builtin_short;
  type *builtin_int;
  type *builtin_long;
  type *builtin_signed_char;
  type *builtin_unsigned_char;
  type *builtin_unsigned_short;
  type *builtin_unsigned_int;
  type *builtin_unsigned_long;
  type *builtin_float;
  type *builtin_double;
  type *builtin_long_double;
  type *builtin_complex;
  type *builtin_double_complex;
  type *builtin_string;
  type *builtin_bool;
  type *builtin_long_long;
  type *builtin_unsigned_long_long;
};
const builtin_type *builtin_type(kivarch *arch);

// Rebuilds the architecture-dependent globals for the current architecture.
void build_builtin_types(void);

extern int opaque_type_resolution;
extern int overload_debug;

// Made by the symbol-table start-up; the type of unknown things.
extern type *builtin_type_error;

// Architecture-dependent globals.
extern type *builtin_type_void;
extern type *builtin_type_char;
extern type *builtin_type_true_char;
extern type *builtin_type_signed_char;
extern type *builtin_type_unsigned_char;
extern type *builtin_type_short;
extern type *builtin_type_unsigned_short;
extern type *builtin_type_int;
extern type *builtin_type_unsigned_int;
extern type *builtin_type_long;
extern type *builtin_type_unsigned_long;
extern type *builtin_type_long_long;
extern type *builtin_type_unsigned_long_long;
extern type *builtin_type_float;
extern type *builtin_type_double;
extern type *builtin_type_long_double;
extern type *builtin_type_complex;
extern type *builtin_type_double_complex;
extern type *builtin_type_string;
extern type *builtin_type_bool;
extern type *builtin_type_void_data_ptr;
extern type *builtin_type_void_func_ptr;
extern type *builtin_type_CORE_ADDR;
extern type *builtin_type_kox_vma;

extern type *builtin_type_v4sf, *builtin_type_v4si, *builtin_type_v16qi, *builtin_type_v8qi,
    *builtin_type_v8hi, *builtin_type_v4hi, *builtin_type_v2si;
extern type *builtin_type_v2_double, *builtin_type_v4_float, *builtin_type_v2_int64,
    *builtin_type_v4_int32, *builtin_type_v8_int16, *builtin_type_v16_int8, *builtin_type_v2_float,
    *builtin_type_v2_int32, *builtin_type_v4_int16, *builtin_type_v8_int8;
extern type *builtin_type_vec64, *builtin_type_vec64i, *builtin_type_vec128, *builtin_type_vec128i;

// Fixed-size integers, made once.
extern type *builtin_type_int0, *builtin_type_int8, *builtin_type_uint8, *builtin_type_int16,
    *builtin_type_uint16, *builtin_type_int32, *builtin_type_uint32, *builtin_type_int64,
    *builtin_type_uint64, *builtin_type_int128, *builtin_type_uint128;

// One float type per known format, made once.
extern type *builtin_type_ieee_single_big, *builtin_type_ieee_single_little,
    *builtin_type_ieee_double_big, *builtin_type_ieee_double_little,
    *builtin_type_ieee_double_littlebyte_bigword, *builtin_type_i387_ext, *builtin_type_m68881_ext,
    *builtin_type_i960_ext, *builtin_type_m88110_ext, *builtin_type_m88110_harris_ext,
    *builtin_type_arm_ext_big, *builtin_type_arm_ext_littlebyte_bigword,
    *builtin_type_ia64_spill_big, *builtin_type_ia64_spill_little, *builtin_type_ia64_quad_big,
    *builtin_type_ia64_quad_little;
// By byte order: element 0 big-endian, element 1 little-endian.
extern type *builtin_type_ieee_single[2], *builtin_type_ieee_double[2], *builtin_type_arm_ext[2],
    *builtin_type_ia64_spill[2], *builtin_type_ia64_quad[2];

void _initialize_kivtypes(void);

#endif
