// Types: allocation, derived and qualified types, typedef and stub
// resolution, discrete bounds, the builtin types and the type dump.

#include "debugger/symbols/types/kivtypes.h"

#include <climits>
#include <algorithm>
#include <cstring>
#include <limits>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "utility/cplus-dem.h"
#include "utility/objalloc.h"
#include "utility/floatformat.h"

// An assertion whose message quotes CONDITION as the callers know it.
#define check_condition(cond, text)                                                                \
  ((void)((cond)                                                                                   \
              ? 0                                                                                  \
              : (internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", __func__, text), \
                 0)))

// One shared class record that init_type hands to each class-like type it makes. A write through
// it would show in all those types, so allocate_cplus_struct_type must give a type its own copy
// before anything class-specific is stored.
cplus_struct_type cplus_struct_default;

// Read by check_typedef before it searches for the definition of an opaque struct or union. The
// "opaque-type-resolution" setting writes here directly, and build_builtin_types puts it back to 1
// on each run, so a user's 0 lasts only until then.
int opaque_type_resolution = 1;
int overload_debug = 0;

/* ---------------------------------------------------------------- */
/* Storage.                                                         */

// SIZE zeroed bytes in OBJFILE's pool, or on the heap without one.
static void *type_zalloc(objfile *objfile, size_t size)
{
  void *p;
  if (objfile != nullptr) {
    // Memory from the pool lives exactly as long as the object file and cannot be freed or resized
    // alone. That is why a type whose field array grows with xrealloc must belong to no object
    // file.
    p = objfile_obstack_alloc(objfile, size);
    // The pool block is cleared by hand, while xcalloc already returns zeros, so both branches
    // keep the promise of zeroed storage that the type makers lean on for null pointers and clear
    // flags.
    memset(p, 0, size);
  } else
    p = xcalloc(1, size);
  return p;
}

// The storage of type T's parts: its object file's pool, else the heap.
static void *type_alloc(type *t, size_t size)
{
  return type_zalloc(TYPE_OBJFILE(t), size);
}

// SIZE zeroed bytes for a type record or a type core (never freed, never
// resized) in OBJFILE's pool.  The records of no object file (the built-in
// types, some 500 made at start-up, and the types derived from them) live
// as long as the program: they come from a pool of their own instead of
// taking a heap block each.
static void *type_record_zalloc(objfile *objfile, size_t size)
{
  if (objfile != nullptr)
    return type_zalloc(objfile, size);
  // Created once, on the first request without an object file, and kept for good. A failed
  // creation leaves a null pool, which the allocation below turns into the same out-of-memory
  // report as a failed block.
  static objalloc *pool = objalloc_create();
  void *p = pool != nullptr ? objalloc_alloc(pool, size) : nullptr;
  if (p == nullptr)
    internal_error(__FILE__, __LINE__, "out of memory");
  return memset(p, 0, size);
}

// A type is two records: this one, holding what differs between variants (length, instance flags,
// links), and a core shared by all variants of the type. Both start zeroed, so the new type has no
// links yet and counts as alone in its ring.
type *alloc_type(objfile *objfile)
{
  type *t = static_cast<type *>(type_record_zalloc(objfile, sizeof(type)));
  TYPE_CORE(t) = static_cast<type_core *>(type_record_zalloc(objfile, sizeof(type_core)));
  if (objfile != nullptr)
    objfile->stats.n_types++;
  TYPE_CODE(t) = TYPE_CODE_UNDEF;
  // Zero would name the first field as the table pointer, so "unknown" has to be written as -1.
  // fill_in_vptr_fieldno takes a value of 0 or more as already settled.
  TYPE_VPTR_FIELDNO(t) = -1;
  TYPE_OBJFILE(t) = objfile;
  return t;
}

// T's links, made (empty, T alone in its ring) on first need.
static type_links *links_of(type *t)
{
  // A zeroed chain would be null, and the ring walks stop on coming back to their starting type,
  // not on null. Pointing the chain at T itself makes a ring of one that ends at once.
  if (t->links == nullptr) {
    t->links = static_cast<type_links *>(type_record_zalloc(TYPE_OBJFILE(t), sizeof(type_links)));
    t->links->chain = t;
  }
  return t->links;
}

// Storing null in a type that has no links is skipped, since a type without links already has no
// cached pointer type. This keeps make_type_variant, which clears both caches, from allocating a
// links record just to hold nulls.
void set_type_pointer_type(type *t, type *ptype)
{
  if (ptype != nullptr || t->links != nullptr)
    links_of(t)->pointer_type = ptype;
}

// Follows the same rule as the pointer cache: a null for a type without links allocates nothing.
void set_type_reference_type(type *t, type *rtype)
{
  if (rtype != nullptr || t->links != nullptr)
    links_of(t)->reference_type = rtype;
}

// A type without links already counts as its own successor, so linking T to itself needs no
// record. Callers must keep the ring closed, since the walks have no other stopping condition.
void set_type_chain(type *t, type *next)
{
  if (next != t || t->links != nullptr)
    links_of(t)->chain = next;
}

// Each object file has a table of FT_NUM_MEMBERS slots, made on the first request and filled one
// slot at a time. OBJFILE must not be null. Repeated requests for an id return the same type,
// whatever the current language has become since.
type *lookup_fundamental_type(objfile *objfile, int id)
{
  // Checked before the table is touched, because ID is used directly as an index below. Valid ids
  // run from 0 to FT_NUM_MEMBERS - 1.
  if (id < 0 || id >= FT_NUM_MEMBERS)
    error("internal error - invalid fundamental type id %d", id);
  if (objfile->fundamental_types == nullptr) {
    size_t bytes = FT_NUM_MEMBERS * sizeof(type *);
    objfile->fundamental_types = static_cast<type **>(objfile_obstack_alloc(objfile, bytes));
    std::memset(objfile->fundamental_types, 0, bytes);
    // The statistic counts the whole table when it is made, not the slots as they are filled.
    objfile->stats.n_types += FT_NUM_MEMBERS;
  }
  type **slot = &objfile->fundamental_types[id];
  if (*slot == nullptr) {
    // The pseudo-languages make no types: C's serve them.
    const language_defn *lang = current_language;
    // The test relies on the order of the language enumeration, in which the pseudo-languages come
    // no later than language_auto.
    if (lang->language <= language_auto)
      lang = language_def(language_c);
    *slot = lang->create_fundamental_type(objfile, id);
  }
  return *slot;
}

// A new variant record sharing T's core, alone in its ring.
static type *alloc_type_variant(type *t)
{
  // Length, instance flags and links are left zero here. make_type_variant fills them in and links
  // the record into T's ring; until then the new record is not reachable from T.
  type *v = static_cast<type *>(type_record_zalloc(TYPE_OBJFILE(t), sizeof(type)));
  TYPE_CORE(v) = TYPE_CORE(t);
  return v;
}

// Zeroes T's core, for T to be filled in as another type; the caches, the
// instance flags and the length stay.  The variants in T's ring share the
// core, so they stay in the ring as variants of what T becomes (a volatile
// made of a type before the type was defined): a ring cut at T would leave
// them pointing into a ring that never comes back to them.
static void clear_type_core(type *t)
{
  // The object file pointer sits in the core too, so callers read it first and put it back
  // afterwards. Without that, later storage for the type's parts would come from the heap instead
  // of the file's pool.
  memset(TYPE_CORE(t), 0, sizeof(type_core));
}

// The length is kept in each record and not in the shared core, so a change made to T does not
// reach its variants by itself. A type alone in its ring ends the loop before the first step.
void copy_length_to_variants(type *t)
{
  for (type *v = TYPE_CHAIN(t); v != t; v = TYPE_CHAIN(v))
    TYPE_LENGTH(v) = TYPE_LENGTH(t);
}

// The type in *TYPEPTR, cleared for reuse with its object file kept.
static type *reuse_slot_type(type **typeptr)
{
  type *t = *typeptr;
  objfile *objfile = TYPE_OBJFILE(t);
  // The record keeps its address, so whatever already points at it sees the new type once the
  // caller has filled in the core.
  clear_type_core(t);
  TYPE_OBJFILE(t) = objfile;
  return t;
}

// Makes a type with its own core. With an object file the name is copied into its pool; without
// one the pointer itself is kept, so NAME must then live as long as the program, as a string
// literal does. A null NAME is allowed.
type *init_type(int code, int length, int flags, const char *name, objfile *objfile)
{
  type *t = alloc_type(objfile);
  TYPE_CODE(t) = code;
  TYPE_LENGTH(t) = length;
  TYPE_FLAGS(t) |= flags;
  if (name != nullptr && objfile != nullptr)
    TYPE_NAME(t) = objfile_obstack_savestring(objfile, name, strlen(name));
  else
    TYPE_NAME(t) = const_cast<char *>(name);
  // The match is on the exact name, so "signed char" and "unsigned char" are not affected. The
  // flag is added on top of FLAGS and says that the sign of plain char was not spelled out.
  if (name != nullptr && strcmp(name, "char") == 0)
    TYPE_FLAGS(t) |= TYPE_FLAG_NOSIGN;
  // Class-like types get a class record from the start, so code that reads base class and method
  // counts has something to read. A type made with alloc_type alone has none until it is given
  // one.
  if (type_code_has_cplus_data(code))
    TYPE_CPLUS_SPECIFIC(t) = &cplus_struct_default;
  return t;
}

/* ---------------------------------------------------------------- */
/* Pointers, references, functions.                                 */

// The shared work of the pointer and reference makers; REFERENCE says
// which of T's cached types is made.
static type *make_derived_type(type *t, type **typeptr, bool reference, int code, int flags)
{
  // Each type caches one pointer type and one reference type. A cached type is returned when the
  // caller has no slot or an empty one. When the slot already holds a record, that record is
  // refilled instead, because others may already point at it.
  type *ntype = reference ? type_reference_type(t) : type_pointer_type(t);
  if (ntype != nullptr) {
    if (typeptr == nullptr)
      return ntype;
    if (*typeptr == nullptr) {
      *typeptr = ntype;
      return ntype;
    }
  }
  // No slot or an empty one means a new record, on T's own object file. A filled slot is reused in
  // place, and in that case the object file may differ from T's.
  if (typeptr == nullptr || *typeptr == nullptr) {
    ntype = alloc_type(TYPE_OBJFILE(t));
    if (typeptr != nullptr)
      *typeptr = ntype;
  } else
    ntype = reuse_slot_type(typeptr);
  TYPE_TARGET_TYPE(ntype) = t;
  // T remembers the derived type only when both go away together: a
  // built-in type outlives every file, and a pointer to it made in a file
  // must not stay in its cache once that file is freed.
  if (TYPE_OBJFILE(ntype) == TYPE_OBJFILE(t)) {
    // A reused record replaces whatever was cached before, so later lookups return the one filled
    // in last.
    if (reference)
      set_type_reference_type(t, ntype);
    else
      set_type_pointer_type(t, ntype);
  }
  // The architecture gives the size in bits and a type records bytes: 64 bits become a length of
  // 8. The width is that of the architecture current at the time of the call.
  TYPE_LENGTH(ntype) = kivarch_ptr_bit(current_kivarch) / 8;
  TYPE_CODE(ntype) = code;
  TYPE_FLAGS(ntype) |= flags;
  // A reused record may already have qualified variants in its ring. They share the new core but
  // still carry their old length until this call.
  copy_length_to_variants(ntype);
  return ntype;
}

// Pointer types carry the unsigned flag, which reference types do not. Calls with a null TYPEPTR
// return one and the same record for a given T, because a record made here lies on T's object file
// and therefore enters the cache.
type *make_pointer_type(type *t, type **typeptr)
{
  return make_derived_type(t, typeptr, false, TYPE_CODE_PTR, TYPE_FLAG_UNSIGNED);
}

type *lookup_pointer_type(type *t)
{
  return make_pointer_type(t, nullptr);
}

// References use a cache of their own, so making one leaves T's cached pointer type alone.
type *make_reference_type(type *t, type **typeptr)
{
  return make_derived_type(t, typeptr, true, TYPE_CODE_REF, 0);
}

type *lookup_reference_type(type *t)
{
  return make_reference_type(t, nullptr);
}

// Nothing is cached for functions: each call without a filled slot makes a separate type, even for
// the same return type. Code that compares function types by address must keep this in mind.
type *make_function_type(type *return_type, type **typeptr)
{
  type *ntype;
  if (typeptr == nullptr || *typeptr == nullptr) {
    ntype = alloc_type(TYPE_OBJFILE(return_type));
    if (typeptr != nullptr)
      *typeptr = ntype;
  } else
    ntype = reuse_slot_type(typeptr);
  TYPE_TARGET_TYPE(ntype) = return_type;
  // A function has no size of its own to record, so a nominal length of 1 is stored.
  TYPE_LENGTH(ntype) = 1;
  TYPE_CODE(ntype) = TYPE_CODE_FUNC;
  copy_length_to_variants(ntype);
  return ntype;
}

type *lookup_function_type(type *return_type)
{
  return make_function_type(return_type, nullptr);
}

// Builds on a fresh function type, so marking it as prototyped and giving it parameters cannot
// disturb another function type with the same return type.
type *make_prototyped_function_type(type *return_type, int nparams, type *const *params)
{
  type *ntype = make_function_type(return_type, nullptr);
  TYPE_FLAGS(ntype) |= TYPE_FLAG_PROTOTYPED;
  // The count is narrowed to a short, so NPARAMS must fit in one.
  TYPE_NFIELDS(ntype) = static_cast<short>(nparams);
  // With no parameters the field array stays null and the count 0, which together with the
  // prototyped flag still says that the function takes no arguments.
  if (nparams > 0) {
    TYPE_FIELDS(ntype) =
        static_cast<field *>(type_alloc(ntype, static_cast<size_t>(nparams) * sizeof(field)));
    // Only the types are copied out of PARAMS. The parameters' names and positions keep the zeros
    // of the new storage, and the caller's array is not needed afterwards.
    for (int i = 0; i < nparams; i++)
      TYPE_FIELD_TYPE(ntype, i) = params[i];
  }
  return ntype;
}

/* ---------------------------------------------------------------- */
/* Variants.                                                        */

// The variant of T with instance flags NEW_FLAGS: found in T's ring, else
// STORAGE (when given) or a new record linked in after T.
static type *make_type_variant(type *t, int new_flags, type *storage)
{
  type *ntype = t;
  do {
    // The whole flag word must match, the address space bits as well as const and volatile. T is
    // tested first, so asking for the flags it already has returns T and leaves STORAGE untouched.
    if (TYPE_INSTANCE_FLAGS(ntype) == new_flags)
      return ntype;
    ntype = TYPE_CHAIN(ntype);
  } while (ntype != t);

  if (storage != nullptr) {
    // The storage (a stub taking its complete type) leaves the ring of
    // its own variants, which keep their core; linked into T's ring as it
    // is, its ring would no longer come back to them.
    ntype = storage;
    type *prev = ntype;
    // The ring is linked in one direction, so the record before this one is found by going all the
    // way round. For a record alone in its ring, prev stays the record itself and the unlinking
    // changes nothing.
    while (TYPE_CHAIN(prev) != ntype)
      prev = TYPE_CHAIN(prev);
    set_type_chain(prev, TYPE_CHAIN(ntype));
    set_type_chain(ntype, ntype);
    // Its links stay on its own object file, as the record does.
    links_of(ntype);
    TYPE_CORE(ntype) = TYPE_CORE(t);
  } else
    ntype = alloc_type_variant(t);
  // The caches belong to one variant: a pointer to const int is not a pointer to int. Caches left
  // in reused storage would lead to types made for its former self.
  set_type_pointer_type(ntype, nullptr);
  set_type_reference_type(ntype, nullptr);
  // The new record must take over T's successor before T is pointed at it. In the other order the
  // rest of the ring would be lost. For a lone T and a new const variant the result is T, const T
  // and back to T.
  set_type_chain(ntype, TYPE_CHAIN(t));
  set_type_chain(t, ntype);
  TYPE_INSTANCE_FLAGS(ntype) = new_flags;
  // A variant starts with T's length; later changes reach it through copy_length_to_variants.
  TYPE_LENGTH(ntype) = TYPE_LENGTH(t);
  return ntype;
}

type *make_cv_type(int cnst, int voltl, type *t, type **typeptr)
{
  // Both qualifiers are cleared first and then set as asked, so passing 0 removes one that T
  // already has. Address space bits carry over. Asking for const only of a volatile T gives a type
  // that is const and not volatile.
  int new_flags = TYPE_INSTANCE_FLAGS(t) & ~(TYPE_FLAG_CONST | TYPE_FLAG_VOLATILE);
  if (cnst)
    new_flags |= TYPE_FLAG_CONST;
  if (voltl)
    new_flags |= TYPE_FLAG_VOLATILE;

  type *storage = nullptr;
  if (typeptr != nullptr && *typeptr != nullptr) {
    // A record in the slot is offered as storage for the new variant. It is used only when T's
    // ring has no variant with these flags yet.
    storage = *typeptr;
    if (TYPE_OBJFILE(storage) != TYPE_OBJFILE(t)) {
      // A stub of another object file takes a copy of the complete core on
      // its own object file, so that whoever points at it sees the whole
      // type even when an existing variant is returned below.
      check_condition(TYPE_OBJFILE(storage) == TYPE_OBJFILE(t) || TYPE_STUB(storage),
                      "TYPE_OBJFILE (*typeptr) == TYPE_OBJFILE (type) || TYPE_STUB (*typeptr)");
      type_core *core =
          static_cast<type_core *>(type_record_zalloc(TYPE_OBJFILE(storage), sizeof(type_core)));
      *core = *TYPE_CORE(t);
      // Replaces the core of this one record. Other variants of the stub keep the old core and
      // stay incomplete.
      TYPE_CORE(storage) = core;
    }
  }
  type *ntype = make_type_variant(t, new_flags, storage);
  // The slot may end up pointing at an existing variant instead of the record it held, so callers
  // must go on with the slot or the return value, not with a saved copy of the old pointer.
  if (typeptr != nullptr)
    *typeptr = ntype;
  return ntype;
}

// The address space bits are replaced, not added to: a type in code space that is asked for data
// space ends up in data space alone. Const and volatile stay. SPACE_FLAG is merged as given, so it
// should hold nothing but address space bits.
type *make_type_with_address_space(type *t, int space_flag)
{
  int new_flags = (TYPE_INSTANCE_FLAGS(t) & ~TYPE_FLAG_ADDRESS_SPACE_ALL) | space_flag;
  return make_type_variant(t, new_flags, nullptr);
}

// The names "code" and "data" are matched first, so an architecture's own class cannot redefine
// them. An unknown name ends in an error, which does not return.
int address_space_name_to_int(const char *space_identifier)
{
  kivarch *arch = current_kivarch;
  int type_flags;
  if (strcmp(space_identifier, "code") == 0)
    return TYPE_FLAG_CODE_SPACE;
  if (strcmp(space_identifier, "data") == 0)
    return TYPE_FLAG_DATA_SPACE;
  // The architecture is asked first whether it has such a hook at all. type_flags is read only
  // after the hook has reported success, since it has no value before that.
  if (kivarch_address_class_name_to_type_flags_p(arch) &&
      kivarch_address_class_name_to_type_flags(arch, space_identifier, &type_flags))
    return type_flags;
  error("Unknown address space specifier: \"%s\"", space_identifier);
}

// The reverse of address_space_name_to_int. Code space is tested before data space, and a flag
// word that names no known space gives null, so callers must be ready for that.
const char *address_space_int_to_name(int space_flag)
{
  kivarch *arch = current_kivarch;
  if (space_flag & TYPE_FLAG_CODE_SPACE)
    return "code";
  if (space_flag & TYPE_FLAG_DATA_SPACE)
    return "data";
  if ((space_flag & TYPE_FLAG_ADDRESS_CLASS_ALL) &&
      kivarch_address_class_type_flags_to_name_p(arch))
    return kivarch_address_class_type_flags_to_name(arch, space_flag);
  return nullptr;
}

// Overwrites T's core in place, so T and all its variants become NTYPE while keeping their
// addresses and their ring. The object file pointer is part of what is copied.
void replace_type(type *t, type *ntype)
{
  *TYPE_CORE(t) = *TYPE_CORE(ntype);
  type *chain = t;
  do {
    check_condition(TYPE_ADDRESS_CLASS_ALL(chain) == 0, "TYPE_ADDRESS_CLASS_ALL (chain) == 0");
    // Lengths are not in the core, so each variant is updated by hand. The loop tests at the end
    // so that T itself is included, and a ring of one is handled too.
    TYPE_LENGTH(chain) = TYPE_LENGTH(ntype);
    chain = TYPE_CHAIN(chain);
  } while (chain != t);
  check_condition(TYPE_INSTANCE_FLAGS(ntype) == TYPE_INSTANCE_FLAGS(t),
                  "TYPE_INSTANCE_FLAGS (ntype) == TYPE_INSTANCE_FLAGS (type)");
}

/* ---------------------------------------------------------------- */
/* Members and methods.                                             */

void smash_to_member_type(type *t, type *domain, type *to_type)
{
  // The core is about to be zeroed, and the object file pointer in it with it, so it is saved here
  // and restored right after.
  objfile *objfile = TYPE_OBJFILE(t);
  clear_type_core(t);
  TYPE_OBJFILE(t) = objfile;
  TYPE_TARGET_TYPE(t) = to_type;
  TYPE_DOMAIN_TYPE(t) = domain;
  TYPE_LENGTH(t) = 1;
  TYPE_CODE(t) = TYPE_CODE_MEMBER;
  // T may have been handed out and qualified before it was defined. Its variants see the new core
  // at once but need the length copied.
  copy_length_to_variants(t);
}

// The new type goes on the object file of DOMAIN, not of T. T may be a built-in type that belongs
// to no file, while the member type makes no sense without its class.
type *lookup_member_type(type *t, type *domain)
{
  type *mtype = alloc_type(TYPE_OBJFILE(domain));
  smash_to_member_type(mtype, domain, t);
  return mtype;
}

// Turns T into a method of DOMAIN returning TO_TYPE while keeping its address. ARGS is stored and
// not copied, so the array must live as long as the type; storage from the same object file's pool
// does.
void smash_to_method_type(type *t, type *domain, type *to_type, field *args, int nargs, int varargs)
{
  objfile *objfile = TYPE_OBJFILE(t);
  clear_type_core(t);
  TYPE_OBJFILE(t) = objfile;
  TYPE_TARGET_TYPE(t) = to_type;
  TYPE_DOMAIN_TYPE(t) = domain;
  TYPE_FIELDS(t) = args;
  TYPE_NFIELDS(t) = nargs;
  if (varargs)
    TYPE_FLAGS(t) |= TYPE_FLAG_VARARGS;
  TYPE_LENGTH(t) = 1;
  TYPE_CODE(t) = TYPE_CODE_METHOD;
  copy_length_to_variants(t);
}

// T is the return type. The class and the arguments are still unknown; the stub flag says so until
// resolve_stub_method works them out from the mangled name and clears it.
type *allocate_stub_method(type *t)
{
  type *mtype = init_type(TYPE_CODE_METHOD, 1, TYPE_FLAG_STUB, nullptr, TYPE_OBJFILE(t));
  TYPE_TARGET_TYPE(mtype) = t;
  return mtype;
}

/* ---------------------------------------------------------------- */
/* Ranges, arrays, strings, sets.                                   */

// RESULT, or a new type on the object file of the type it is made from.
static type *result_or_new(type *result_type, type *from)
{
  return result_type != nullptr ? result_type : alloc_type(TYPE_OBJFILE(from));
}

// A range keeps its two bounds in the position members of two fields, low in field 0 and high in
// field 1, which is where get_discrete_bounds and check_typedef read them. A given RESULT_TYPE is
// not cleared first: flags are only added to it.
type *create_range_type(type *result_type, type *index_type, int low_bound, int high_bound)
{
  result_type = result_or_new(result_type, index_type);
  TYPE_CODE(result_type) = TYPE_CODE_RANGE;
  TYPE_TARGET_TYPE(result_type) = index_type;
  // The length of an incomplete index type is not known yet. The target-stub flag makes
  // check_typedef copy it over once the index type has been completed.
  if (TYPE_STUB(index_type))
    TYPE_FLAGS(result_type) |= TYPE_FLAG_TARGET_STUB;
  else
    TYPE_LENGTH(result_type) = TYPE_LENGTH(check_typedef(index_type));
  TYPE_NFIELDS(result_type) = 2;
  TYPE_FIELDS(result_type) = static_cast<field *>(type_alloc(result_type, 2 * sizeof(field)));
  TYPE_FIELD_BITPOS(result_type, 0) = low_bound;
  TYPE_FIELD_BITPOS(result_type, 1) = high_bound;
  TYPE_FIELD_TYPE(result_type, 0) = builtin_type_int;
  TYPE_FIELD_TYPE(result_type, 1) = builtin_type_int;
  // A range such as 0 .. 9 is flagged unsigned and -1 .. 9 is not, whatever the sign of the index
  // type.
  if (low_bound >= 0)
    TYPE_FLAGS(result_type) |= TYPE_FLAG_UNSIGNED;
  return result_type;
}

// The length is computed from the resolved element type and the bounds of RANGE_TYPE, which is
// kept as the type of the array's one field. A new type is placed on the object file of the range,
// not of the element.
type *create_array_type(type *result_type, type *element_type, type *range_type)
{
  LONGEST low_bound, high_bound;
  result_type = result_or_new(result_type, range_type);
  TYPE_CODE(result_type) = TYPE_CODE_ARRAY;
  TYPE_TARGET_TYPE(result_type) = element_type;
  // A range type without usable bounds is treated as 0 .. 0, an array of one element.
  if (get_discrete_bounds(range_type, &low_bound, &high_bound) < 0)
    low_bound = high_bound = 0;
  // Bounds and element lengths are ints, so the product fits 64 bits; a
  // length beyond what a type records is refused rather than wrapped.
  LONGEST length =
      static_cast<LONGEST>(TYPE_LENGTH(check_typedef(element_type))) * (high_bound - low_bound + 1);
  if (length > INT_MAX || length < INT_MIN)
    error("Array type is too large.");
  // An upper bound below the lower one (a damaged file's) makes an empty
  // array, not one of negative length that every copy of a value's bytes
  // would take for a huge one.
  if (length < 0)
    length = 0;
  // With 4-byte elements and bounds 0 .. 9 this is 4 * 10 = 40. Bounds of 0 .. -1 give 4 * 0 = 0,
  // and 5 .. 2 gives 4 * -2, raised to 0 above.
  TYPE_LENGTH(result_type) = static_cast<int>(length);
  TYPE_NFIELDS(result_type) = 1;
  TYPE_FIELDS(result_type) = static_cast<field *>(type_alloc(result_type, sizeof(field)));
  TYPE_FIELD_TYPE(result_type, 0) = range_type;
  // Needed when the caller supplied the record: reuse zeroes the core, and a table pointer field
  // of 0 would look like a real one.
  TYPE_VPTR_FIELDNO(result_type) = -1;
  // An element type that is still incomplete: check_typedef recomputes
  // the length later.
  if (TYPE_LENGTH(result_type) == 0)
    TYPE_FLAGS(result_type) |= TYPE_FLAG_TARGET_STUB;
  // An array that really has no elements carries the flag as well. check_typedef then works the
  // length out again, arrives at 0 and drops the flag.
  return result_type;
}

// Built as an array and then given the string code, so bounds and length are found just as for an
// array. The character type depends on the language and architecture current at the time of the
// call.
type *create_string_type(type *result_type, type *range_type)
{
  type *string_char_type = language_string_char_type(current_language, current_kivarch);
  // A language that names no character type of its own has C's.
  if (string_char_type == nullptr)
    string_char_type = builtin_type_char;
  result_type = create_array_type(result_type, string_char_type, range_type);
  TYPE_CODE(result_type) = TYPE_CODE_STRING;
  return result_type;
}

type *create_set_type(type *result_type, type *domain_type)
{
  result_type = result_or_new(result_type, domain_type);
  TYPE_CODE(result_type) = TYPE_CODE_SET;
  TYPE_NFIELDS(result_type) = 1;
  TYPE_FIELDS(result_type) = static_cast<field *>(type_alloc(result_type, sizeof(field)));
  // An incomplete domain has no bounds to read, so the length and the unsigned flag are left as
  // they are; just the domain itself is recorded below.
  if (!TYPE_STUB(domain_type)) {
    LONGEST low_bound, high_bound;
    if (get_discrete_bounds(domain_type, &low_bound, &high_bound) < 0)
      low_bound = high_bound = 0;
    // One bit per member.  A damaged file's domain may span the whole
    // 64-bit range (the count does not fit a signed number) or have its
    // bounds reversed (no members).
    ULONGEST span = static_cast<ULONGEST>(high_bound) - static_cast<ULONGEST>(low_bound);
    // The subtraction is done unsigned because high minus low may not fit a signed number. Bounds
    // 0 .. 7 give 7 / 8 + 1 = 1 byte and 0 .. 8 give 2. The widest domain gives 2^61 bytes, which
    // the next line caps at INT_MAX.
    ULONGEST bytes = high_bound < low_bound ? 0 : span / 8 + 1;
    TYPE_LENGTH(result_type) = bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
    if (low_bound >= 0)
      TYPE_FLAGS(result_type) |= TYPE_FLAG_UNSIGNED;
  }
  TYPE_FIELD_TYPE(result_type, 0) = domain_type;
  return result_type;
}

/* ---------------------------------------------------------------- */
/* Composite types the debugger assembles itself.                   */

type *init_composite_type(const char *name, int code)
{
  check_condition(code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION,
                  "code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION");
  // Made without an object file on purpose: append_composite_type_field resizes the field array
  // with xrealloc, which works on heap blocks and not on pool memory.
  type *t = init_type(code, 0, 0, nullptr, nullptr);
  // The name becomes the tag while the plain name stays null. The string is kept by pointer, so it
  // has to outlive the type.
  TYPE_TAG_NAME(t) = const_cast<char *>(name);
  return t;
}

void append_composite_type_field(type *t, const char *name, type *field_type)
{
  int n = TYPE_NFIELDS(t);
  // The array may move, so pointers to earlier fields do not survive an append. A type without
  // fields passes null, which makes this a plain allocation. The type must belong to no object
  // file.
  field *fields = static_cast<field *>(xrealloc(TYPE_FIELDS(t), (n + 1) * sizeof(field)));
  memset(&fields[n], 0, sizeof(field));
  TYPE_FIELDS(t) = fields;
  TYPE_NFIELDS(t) = n + 1;
  field *f = &fields[n];
  f->name = const_cast<char *>(name);
  f->type = field_type;
  if (TYPE_CODE(t) == TYPE_CODE_UNION) {
    // Union members all start at bit 0, the zero left by the memset, and the union is as long as
    // its longest member.
    if (TYPE_LENGTH(t) < TYPE_LENGTH(field_type))
      TYPE_LENGTH(t) = TYPE_LENGTH(field_type);
  } else if (TYPE_CODE(t) == TYPE_CODE_STRUCT) {
    // Members are placed one directly after another, with no padding for alignment. A 4-byte
    // member followed by an 8-byte one puts the second at bit 0 + 4 * 8 = 32 and makes the struct
    // 12 bytes long.
    TYPE_LENGTH(t) += TYPE_LENGTH(field_type);
    if (n > 0)
      f->loc.bitpos = fields[n - 1].loc.bitpos + TYPE_LENGTH(fields[n - 1].type) * 8;
  }
}

// Gives T a class record of its own, starting as a copy of the shared default. A type that already
// has one is left alone, so calling this again loses nothing.
void allocate_cplus_struct_type(type *t)
{
  if (HAVE_CPLUS_STRUCT(t))
    return;
  cplus_struct_type *c = static_cast<cplus_struct_type *>(type_alloc(t, sizeof *c));
  *c = cplus_struct_default;
  TYPE_CPLUS_SPECIFIC(t) = c;
}

/* ---------------------------------------------------------------- */
/* Bounds and resolution.                                           */

bool enum_value_follows(bool first, LONGEST prev, LONGEST val)
{
  // The first enumerator follows on only if it is 0, the value a C enumeration starts with; PREV
  // has no meaning in that case.
  if (first)
    return val == 0;
  // The test against the maximum comes first because adding 1 to it would overflow a signed
  // number. Otherwise 5 follows 4, while 4 or 6 after 4 does not.
  return prev != std::numeric_limits<LONGEST>::max() && val == prev + 1;
}

LONGEST enum_field_value(type *t, int i)
{
  // An enumerator's value is kept in 64 bits.  Readers whose numbers are
  // 32 bits wide leave the values from 2^31 on of an unsigned enumeration
  // of up to 4 bytes negative: those are their low 32 bits.
  LONGEST v = TYPE_FIELD_BITPOS(t, i);
  // A stored -1 in a 4-byte unsigned enumeration reads as 4294967295. Without the unsigned flag it
  // stays -1, and values of 8-byte enumerations are returned as they are.
  if (TYPE_UNSIGNED(t) && v < 0 && TYPE_LENGTH(t) <= 4)
    v = static_cast<LONGEST>(static_cast<uint32_t>(v));
  return v;
}

// Returns 1 when the bounds come from a range type, 0 when they follow from another discrete type
// and -1 when T has none. On -1 the results are not written, so callers test for a negative return
// before using them.
int get_discrete_bounds(type *t, LONGEST *lowp, LONGEST *highp)
{
  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_RANGE:
    *lowp = TYPE_FIELD_BITPOS(t, 0);
    *highp = TYPE_FIELD_BITPOS(t, 1);
    return 1;
  case TYPE_CODE_ENUM:
    // Enumerators may come in any order, so the smallest and largest are searched for. An
    // enumeration without any gives 0 .. -1, an empty range. Note the side effect: the unsigned
    // flag may be set on the type while its bounds are read.
    if (TYPE_NFIELDS(t) > 0) {
      *lowp = *highp = enum_field_value(t, 0);
      for (int i = 1; i < TYPE_NFIELDS(t); i++) {
        LONGEST v = enum_field_value(t, i);
        if (v < *lowp)
          *lowp = v;
        if (v > *highp)
          *highp = v;
      }
      // Enums whose values are all non-negative are unsigned.
      if (*lowp >= 0)
        TYPE_FLAGS(t) |= TYPE_FLAG_UNSIGNED;
    } else {
      *lowp = 0;
      *highp = -1;
    }
    return 0;
  case TYPE_CODE_BOOL:
    *lowp = 0;
    *highp = 1;
    return 0;
  case TYPE_CODE_INT:
  case TYPE_CODE_CHAR: {
    int len = TYPE_LENGTH(t);
    // The results are 64-bit numbers, so a 16-byte integer has bounds that cannot be returned.
    if (len > (int)sizeof(LONGEST))
      return -1;
    // One unsigned byte gives 0 .. 255 and one signed byte -128 .. 127. Eight unsigned bytes are a
    // case of their own because a shift by 64 is undefined; the all-ones result reads as -1 in the
    // signed HIGHP. The signed minimum is formed as -max - 1 so that no step overflows.
    if (TYPE_CODE(t) == TYPE_CODE_CHAR || TYPE_UNSIGNED(t)) {
      *lowp = 0;
      *highp = len == 8 ? (LONGEST) ~(ULONGEST)0 : (LONGEST)((ULONGEST(1) << (len * 8)) - 1);
    } else if (len == 0) {
      *lowp = *highp = 0;
    } else {
      *lowp = -(LONGEST)((ULONGEST(1) << (len * 8 - 1)) - 1) - 1;
      *highp = (LONGEST)((ULONGEST(1) << (len * 8 - 1)) - 1);
    }
    return 0;
  }
  default: return -1;
  }
}

// Types whose lookup by name found nothing, with the symbol-table
// generation of the search: check_typedef meets the same incomplete type
// again and again (every pointer to an opaque struct), and a global search
// that failed stays failed until the set of object files changes.  A freed
// objfile's types cannot match, since freeing it moves the generation on.
static std::unordered_map<const type *, unsigned long> failed_completions;

// Runs LOOKUP unless a search for this same type already failed in the current symbol-table
// generation. An entry with an older generation is ignored and then overwritten, so nothing has to
// clear the table when object files change.
template <typename Lookup>
static type *complete_by_name(const type *t, const char *name, Lookup &&lookup)
{
  auto miss = failed_completions.find(t);
  if (miss != failed_completions.end() && miss->second == symtab_generation)
    return nullptr;
  // Counted as a miss while the search runs: the search itself examines
  // the candidates it finds (through check_typedef), which may be T.
  failed_completions[t] = symtab_generation;
  // A nested request for T during this search finds the entry just made and returns null instead
  // of searching again without end. If LOOKUP throws, the entry stays, and T counts as not found
  // until the generation changes.
  type *found = lookup(name);
  if (found != nullptr)
    failed_completions.erase(t);
  return found;
}

// The complete type of the struct, union or enum tag of T (named NAME).
static type *lookup_tag_type(const type *t, const char *name)
{
  // Searches the tag names without a block, so it starts from no particular scope. The result may
  // itself be incomplete, since nothing here checks it.
  return complete_by_name(t, name, [](const char *n) -> type * {
    symbol *sym = lookup_symbol(n, nullptr, DOMAIN_STRUCT, nullptr, nullptr);
    return sym != nullptr ? SYMBOL_TYPE(sym) : nullptr;
  });
}

// The complete definition of the opaque struct or union T (named NAME).
static type *lookup_complete_type(const type *t, const char *name)
{
  return complete_by_name(t, name, [](const char *n) { return lookup_transparent_type(n); });
}

static const char *name_or_unnamed(type *t)
{
  const char *name = type_name_no_tag(t);
  return name != nullptr ? name : "<unnamed>";
}

// Judged by shape alone: no fields, no methods, but a class record present. A struct that is
// complete and really empty matches as well, so callers must cope with a search that finds nothing
// better.
static bool is_opaque(type *t)
{
  return (TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION) &&
         TYPE_NFIELDS(t) == 0 && TYPE_CPLUS_SPECIFIC(t) != nullptr && TYPE_NFN_FIELDS(t) == 0;
}

// How deep check_typedef may recurse through target stubs before it
// takes the chain for a loop that broken debug information made.
enum { MAX_TARGET_STUB_DEPTH = 64 };
// Counts the check_typedef calls nested through target stubs at this moment. It has to be back at
// 0 when the outermost call ends, or later calls would give up too early.
static int target_stub_depth;

// Works in three steps: follow typedefs to a real type, replace an opaque or stub type by its
// definition, then fill in a length that had to wait for the target type. The result can still be
// incomplete when no definition is found, so callers must not take completeness for granted.
type *check_typedef(type *t)
{
  type *orig_type = t;
  // A second cursor at half speed meets the first only when the typedef
  // chain loops back on itself.
  type *slow = t;
  // Makes the slow cursor move on every second step. For typedefs A to B to A, t goes B, A, B
  // while slow goes A, B, B, so they meet on the third step. On a chain that ends, t stays ahead
  // of slow and they never meet.
  bool move_slow = false;

  while (TYPE_CODE(t) == TYPE_CODE_TYPEDEF) {
    if (TYPE_TARGET_TYPE(t) == nullptr) {
      // Looking names up while a symbol table is being expanded would
      // recurse into the reader.
      if (currently_reading_symtab)
        return t;
      const char *name = type_name_no_tag(t);
      if (name == nullptr) {
        // Nothing to look up: a typedef of nothing, which would come back
        // from every resolution as it is, and every caller that resolves
        // until the typedef is gone would never end.
        complaint(&symfile_complaints, "stub type has NULL name");
        return builtin_type_error;
      }
      type *found = lookup_tag_type(t, name);
      // When nothing is found, a blank undefined type becomes the target. That ends the loop here
      // and also keeps later calls from searching for this typedef again.
      TYPE_TARGET_TYPE(t) = found != nullptr ? found : alloc_type(nullptr);
    }
    t = TYPE_TARGET_TYPE(t);
    if (move_slow)
      slow = TYPE_TARGET_TYPE(slow);
    move_slow = !move_slow;
    if (t == slow) {
      // A chain that returns to itself ends in no type; what is returned
      // must not be a typedef, or the callers that resolve until the
      // typedef is gone would follow the loop.
      complaint(&symfile_complaints, "typedef chain of %s loops", name_or_unnamed(t));
      return builtin_type_error;
    }
  }

  // Taken from the type at the end of the typedef chain before t is replaced, so that the
  // definition returned below has the same qualifiers as the incomplete type.
  int is_const = TYPE_CONST(t) != 0;
  int is_volatile = TYPE_VOLATILE(t) != 0;

  if (is_opaque(t) && opaque_type_resolution && !currently_reading_symtab) {
    const char *name = type_name_no_tag(t);
    if (name == nullptr) {
      complaint(&symfile_complaints, "stub type has NULL name");
      return t;
    }
    // Passing the address of t to make_cv_type offers the incomplete record as storage. It can be
    // linked in as a missing variant, and a stub from another object file receives a copy of the
    // full core, so existing pointers to it see the definition. When the search fails, t stays
    // opaque.
    type *newtype = lookup_complete_type(t, name);
    if (newtype != nullptr)
      t = make_cv_type(is_const, is_volatile, newtype, &t);
  } else if (TYPE_STUB(t) && !currently_reading_symtab) {
    const char *name = type_name_no_tag(t);
    if (name == nullptr) {
      complaint(&symfile_complaints, "stub type has NULL name");
      return t;
    }
    // Covers types flagged as stubs that the opaque test does not match, enumerations among them.
    // These are found by tag instead of through the search for a complete struct definition.
    type *found = lookup_tag_type(t, name);
    if (found != nullptr)
      t = make_cv_type(is_const, is_volatile, found, &t);
  }

  if (TYPE_TARGET_STUB(t) && TYPE_TARGET_TYPE(t) != nullptr &&
      target_stub_depth < MAX_TARGET_STUB_DEPTH) {
    // Raised for the nested call and lowered on both ways out. An error thrown by a symbol search
    // would otherwise leave the count too high for the rest of the session. At the limit the block
    // is skipped and the flag stays set.
    target_stub_depth++;
    type *target_type;
    try {
      target_type = check_typedef(TYPE_TARGET_TYPE(t));
    } catch (...) {
      target_stub_depth--;
      throw;
    }
    target_stub_depth--;
    if (TYPE_STUB(target_type) || TYPE_TARGET_STUB(target_type)) {
      // Still incomplete: leave the flag for a later call.
    } else if (TYPE_CODE(t) == TYPE_CODE_ARRAY && TYPE_NFIELDS(t) == 1 &&
               TYPE_CODE(TYPE_FIELD_TYPE(t, 0)) == TYPE_CODE_RANGE) {
      type *range = TYPE_FIELD_TYPE(t, 0);
      // The bounds are read straight from the range's fields, so a range over 0 .. 9 with a target
      // completed to 4 bytes gives 40.
      int low = TYPE_FIELD_BITPOS(range, 0);
      int high = TYPE_FIELD_BITPOS(range, 1);
      // As in create_array_type: reversed bounds make an empty array,
      // and a length is kept inside what a type records.
      LONGEST length = static_cast<LONGEST>(TYPE_LENGTH(target_type)) * (high - (LONGEST)low + 1);
      // An excessive length is capped here, while create_array_type raises an error for it. The
      // flag is dropped on the next line, so this work is done once.
      TYPE_LENGTH(t) = length < 0 ? 0 : length > INT_MAX ? INT_MAX : static_cast<int>(length);
      TYPE_FLAGS(t) &= ~TYPE_FLAG_TARGET_STUB;
    } else if (TYPE_CODE(t) == TYPE_CODE_RANGE) {
      TYPE_LENGTH(t) = TYPE_LENGTH(target_type);
      TYPE_FLAGS(t) &= ~TYPE_FLAG_TARGET_STUB;
    }
  }
  // Stores the length in the type the caller passed in, so code that looks at a typedef's own
  // length afterwards finds the resolved one. The early returns above leave it unchanged.
  TYPE_LENGTH(orig_type) = TYPE_LENGTH(t);
  return t;
}

// The tag wins over the plain name when a type has both. The result is null for a type with
// neither, which check_typedef reports as a stub without a name.
const char *type_name_no_tag(const type *t)
{
  if (TYPE_TAG_NAME(t) != nullptr)
    return TYPE_TAG_NAME(t);
  return TYPE_NAME(t);
}

// Typedefs are resolved on the pointer and again on what it points to, so a pointer to a typedef
// of void is refused too. Null is accepted and gives 0, and so does a reference type.
int can_dereference(type *t)
{
  if (t == nullptr)
    return 0;
  t = check_typedef(t);
  return TYPE_CODE(t) == TYPE_CODE_PTR &&
         TYPE_CODE(check_typedef(TYPE_TARGET_TYPE(t))) != TYPE_CODE_VOID;
}

// Looks through typedefs, but not through pointers or references. Enumerations, ranges and
// booleans count as integral along with integers and characters.
int is_integral_type(type *t)
{
  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_INT:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_ENUM:
  case TYPE_CODE_RANGE:
  case TYPE_CODE_BOOL: return 1;
  default: return 0;
  }
}

/* ---------------------------------------------------------------- */
/* Builtin types.                                                   */

type *builtin_type_void, *builtin_type_char, *builtin_type_true_char, *builtin_type_signed_char,
    *builtin_type_unsigned_char, *builtin_type_short, *builtin_type_unsigned_short,
    *builtin_type_int, *builtin_type_unsigned_int, *builtin_type_long, *builtin_type_unsigned_long,
    *builtin_type_long_long, *builtin_type_unsigned_long_long, *builtin_type_float,
    *builtin_type_double, *builtin_type_long_double, *builtin_type_complex,
    *builtin_type_double_complex, *builtin_type_string, *builtin_type_bool,
    *builtin_type_void_data_ptr, *builtin_type_void_func_ptr, *builtin_type_CORE_ADDR,
    *builtin_type_kox_vma;
// These are structs with one array member called "f", made by make_simd_struct_type.
type *builtin_type_v4sf, *builtin_type_v4si, *builtin_type_v16qi, *builtin_type_v8qi,
    *builtin_type_v8hi, *builtin_type_v4hi, *builtin_type_v2si;
// These are plain arrays carrying the vector flag, made by make_vector_array_type. They also serve
// as members of the vector unions.
type *builtin_type_v2_double, *builtin_type_v4_float, *builtin_type_v2_int64,
    *builtin_type_v4_int32, *builtin_type_v8_int16, *builtin_type_v16_int8, *builtin_type_v2_float,
    *builtin_type_v2_int32, *builtin_type_v4_int16, *builtin_type_v8_int8;
type *builtin_type_vec64, *builtin_type_vec64i, *builtin_type_vec128, *builtin_type_vec128i;
// Lengths are fixed, so build_fixed_size_integers makes these once at start-up. The vector types
// are built from them and need them to exist first.
type *builtin_type_int0, *builtin_type_int8, *builtin_type_uint8, *builtin_type_int16,
    *builtin_type_uint16, *builtin_type_int32, *builtin_type_uint32, *builtin_type_int64,
    *builtin_type_uint64, *builtin_type_int128, *builtin_type_uint128;
type *builtin_type_ieee_single_big, *builtin_type_ieee_single_little, *builtin_type_ieee_double_big,
    *builtin_type_ieee_double_little, *builtin_type_ieee_double_littlebyte_bigword,
    *builtin_type_i387_ext, *builtin_type_m68881_ext, *builtin_type_i960_ext,
    *builtin_type_m88110_ext, *builtin_type_m88110_harris_ext, *builtin_type_arm_ext_big,
    *builtin_type_arm_ext_littlebyte_bigword, *builtin_type_ia64_spill_big,
    *builtin_type_ia64_spill_little, *builtin_type_ia64_quad_big, *builtin_type_ia64_quad_little;
// Element 0 is the big-endian type of each pair and element 1 the little-endian one, in the order
// used for the format pairs.
type *builtin_type_ieee_single[2], *builtin_type_ieee_double[2], *builtin_type_arm_ext[2],
    *builtin_type_ia64_spill[2], *builtin_type_ia64_quad[2];

// BIT is a size in bits: 32 gives a 4-byte type. A missing format or a size that is not positive
// gives the error type instead of a null pointer, so builtin_type_error must already exist by
// then.
type *build_flt(int bit, const char *name, const floatformat *floatformat)
{
  if (bit <= 0 || floatformat == nullptr) {
    check_condition(builtin_type_error != nullptr, "builtin_type_error != NULL");
    return builtin_type_error;
  }
  type *t = init_type(TYPE_CODE_FLT, bit / 8, 0, name, nullptr);
  TYPE_FLOATFORMAT(t) = floatformat;
  return t;
}

// BIT is the size of one part, so 32 gives a type of 2 * 32 / 8 = 8 bytes. An element that is the
// error type makes the whole the error type, which carries a failure of build_flt onward.
type *build_complex(int bit, const char *name, type *target_type)
{
  if (bit <= 0 || target_type == nullptr || target_type == builtin_type_error) {
    check_condition(builtin_type_error != nullptr, "builtin_type_error != NULL");
    return builtin_type_error;
  }
  type *t = init_type(TYPE_CODE_COMPLEX, 2 * bit / 8, 0, name, nullptr);
  TYPE_TARGET_TYPE(t) = target_type;
  return t;
}

// An array of N elements over an int range 0 .. N-1, flagged as a vector.
static type *make_vector_array_type(type *elt_type, int n)
{
  // The upper bound is inclusive, hence n - 1: four 4-byte floats range over 0 .. 3 and take 16
  // bytes.
  type *range = create_range_type(nullptr, builtin_type_int, 0, n - 1);
  type *array = create_array_type(nullptr, elt_type, range);
  TYPE_FLAGS(array) |= TYPE_FLAG_VECTOR;
  return array;
}

// A struct tagged TAG with one member "f", an array of N elements.
static type *make_simd_struct_type(const char *tag, type *elt_type, int n)
{
  type *range = create_range_type(nullptr, builtin_type_int, 0, n - 1);
  // The array inside is left without the vector flag, and the struct is as long as that array
  // because it has no other member.
  type *array = create_array_type(nullptr, elt_type, range);
  type *t = init_composite_type(tag, TYPE_CODE_STRUCT);
  append_composite_type_field(t, "f", array);
  return t;
}

// Holds the address of a type global and not its value. The tables using it are static, while the
// globals are filled later and filled again on each run, so the current type is fetched when a
// union is built.
struct vector_member {
  const char *name;
  type **member;
};

// Overlays the given views of one register at bit 0; the length is that of the longest view. The
// members' types must already be built, because their lengths are read as they are appended.
static type *make_vector_union(const char *tag, const char *name, const vector_member *members,
                               int n)
{
  type *t = init_composite_type(tag, TYPE_CODE_UNION);
  for (int i = 0; i < n; i++)
    append_composite_type_field(t, members[i].name, *members[i].member);
  TYPE_FLAGS(t) |= TYPE_FLAG_VECTOR;
  TYPE_NAME(t) = const_cast<char *>(name);
  return t;
}

// Must run after the vector arrays have been made, since the tables lead to those globals.
static void build_vector_unions(void)
{
  static const vector_member vec64[] = {{"uint64", &builtin_type_int64},
                                        {"v2_float", &builtin_type_v2_float},
                                        {"v2_int32", &builtin_type_v2_int32},
                                        {"v4_int16", &builtin_type_v4_int16},
                                        {"v8_int8", &builtin_type_v8_int8}};
  static const vector_member vec64i[] = {{"uint64", &builtin_type_int64},
                                         {"v2_int32", &builtin_type_v2_int32},
                                         {"v4_int16", &builtin_type_v4_int16},
                                         {"v8_int8", &builtin_type_v8_int8}};
  static const vector_member vec128[] = {{"uint128", &builtin_type_int128},
                                         {"v4_float", &builtin_type_v4_float},
                                         {"v4_int32", &builtin_type_v4_int32},
                                         {"v8_int16", &builtin_type_v8_int16},
                                         {"v16_int8", &builtin_type_v16_int8}};
  static const vector_member vec128i[] = {
      {"v4_float", &builtin_type_v4_float}, {"v2_double", &builtin_type_v2_double},
      {"v16_int8", &builtin_type_v16_int8}, {"v8_int16", &builtin_type_v8_int16},
      {"v4_int32", &builtin_type_v4_int32}, {"v2_int64", &builtin_type_v2_int64},
      {"uint128", &builtin_type_int128}};
  // The last argument is the number of entries in the table. It is written out by hand, so it has
  // to change together with the table.
  builtin_type_vec64 =
      make_vector_union("__kiv_builtin_type_vec64", "builtin_type_vec64", vec64, 5);
  builtin_type_vec64i =
      make_vector_union("__kiv_builtin_type_vec64i", "builtin_type_vec64i", vec64i, 4);
  builtin_type_vec128 =
      make_vector_union("__kiv_builtin_type_vec128", "builtin_type_vec128", vec128, 5);
  builtin_type_vec128i =
      make_vector_union("__kiv_builtin_type_vec128i", "builtin_type_vec128i", vec128i, 7);
}

// Fills the globals for the current architecture, at start-up and again whenever the architecture
// swapping calls it. Each run makes new types, so a pointer saved from one run does not equal the
// global after the next.
void build_builtin_types(void)
{
  kivarch *arch = current_kivarch;
  builtin_type_void = init_type(TYPE_CODE_VOID, 1, 0, "void", nullptr);
  // Plain char is signed or unsigned as the architecture says, and is marked as having no stated
  // sign in either case.
  builtin_type_char = init_type(
      TYPE_CODE_INT, 1, TYPE_FLAG_NOSIGN | (kivarch_char_signed(arch) ? 0 : TYPE_FLAG_UNSIGNED),
      "char", nullptr);
  builtin_type_true_char = init_type(TYPE_CODE_CHAR, 1, 0, "true character", nullptr);
  builtin_type_signed_char = init_type(TYPE_CODE_INT, 1, 0, "signed char", nullptr);
  builtin_type_unsigned_char =
      init_type(TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "unsigned char", nullptr);
  builtin_type_short = init_type(TYPE_CODE_INT, kivarch_short_bit(arch) / 8, 0, "short", nullptr);
  builtin_type_unsigned_short = init_type(TYPE_CODE_INT, kivarch_short_bit(arch) / 8,
                                          TYPE_FLAG_UNSIGNED, "unsigned short", nullptr);
  builtin_type_int = init_type(TYPE_CODE_INT, kivarch_int_bit(arch) / 8, 0, "int", nullptr);
  builtin_type_unsigned_int = init_type(TYPE_CODE_INT, kivarch_int_bit(arch) / 8,
                                        TYPE_FLAG_UNSIGNED, "unsigned int", nullptr);
  builtin_type_long = init_type(TYPE_CODE_INT, kivarch_long_bit(arch) / 8, 0, "long", nullptr);
  builtin_type_unsigned_long = init_type(TYPE_CODE_INT, kivarch_long_bit(arch) / 8,
                                         TYPE_FLAG_UNSIGNED, "unsigned long", nullptr);
  builtin_type_long_long =
      init_type(TYPE_CODE_INT, kivarch_long_long_bit(arch) / 8, 0, "long long", nullptr);
  builtin_type_unsigned_long_long = init_type(TYPE_CODE_INT, kivarch_long_long_bit(arch) / 8,
                                              TYPE_FLAG_UNSIGNED, "unsigned long long", nullptr);
  // No format of their own: a float's format follows its length.
  builtin_type_float = init_type(TYPE_CODE_FLT, kivarch_float_bit(arch) / 8, 0, "float", nullptr);
  builtin_type_double =
      init_type(TYPE_CODE_FLT, kivarch_double_bit(arch) / 8, 0, "double", nullptr);
  builtin_type_long_double =
      init_type(TYPE_CODE_FLT, kivarch_long_double_bit(arch) / 8, 0, "long double", nullptr);
  builtin_type_complex =
      init_type(TYPE_CODE_COMPLEX, 2 * kivarch_float_bit(arch) / 8, 0, "complex", nullptr);
  // The parts of a complex number are described by the target type, so the float types have to
  // exist before this point.
  TYPE_TARGET_TYPE(builtin_type_complex) = builtin_type_float;
  builtin_type_double_complex =
      init_type(TYPE_CODE_COMPLEX, 2 * kivarch_double_bit(arch) / 8, 0, "double complex", nullptr);
  TYPE_TARGET_TYPE(builtin_type_double_complex) = builtin_type_double;
  builtin_type_string = init_type(TYPE_CODE_STRING, 1, 0, "string", nullptr);
  builtin_type_bool = init_type(TYPE_CODE_BOOL, 1, 0, "bool", nullptr);

  // Every architecture turns the setting back on; its commands are made
  // by the first call.
  static bool opaque_commands_made;
  // This function runs more than once, but the command must be added to the set and show lists a
  // single time.
  if (!opaque_commands_made) {
    opaque_commands_made = true;
    cmd_entry *c =
        add_set_cmd("opaque-type-resolution", class_support, var_boolean, &opaque_type_resolution,
                    "Set resolution of opaque struct/class/union types (if set before "
                    "loading symbols).",
                    &setlist);
    deprecated_add_show_from_set(c, &showlist);
  }
  opaque_type_resolution = 1;

  // Uses the fixed-size integers, so build_fixed_size_integers has to come before the first run of
  // this function.
  builtin_type_v4sf = make_simd_struct_type("__builtin_v4sf", builtin_type_float, 4);
  builtin_type_v4si = make_simd_struct_type("__builtin_v4si", builtin_type_int32, 4);
  builtin_type_v16qi = make_simd_struct_type("__builtin_v16qi", builtin_type_int8, 16);
  builtin_type_v8qi = make_simd_struct_type("__builtin_v8qi", builtin_type_int8, 8);
  builtin_type_v8hi = make_simd_struct_type("__builtin_v8hi", builtin_type_int16, 8);
  builtin_type_v4hi = make_simd_struct_type("__builtin_v4hi", builtin_type_int16, 4);
  builtin_type_v2si = make_simd_struct_type("__builtin_v2si", builtin_type_int32, 2);

  builtin_type_v2_double = make_vector_array_type(builtin_type_double, 2);
  builtin_type_v4_float = make_vector_array_type(builtin_type_float, 4);
  builtin_type_v2_int64 = make_vector_array_type(builtin_type_int64, 2);
  builtin_type_v4_int32 = make_vector_array_type(builtin_type_int32, 4);
  builtin_type_v8_int16 = make_vector_array_type(builtin_type_int16, 8);
  builtin_type_v16_int8 = make_vector_array_type(builtin_type_int8, 16);
  builtin_type_v2_float = make_vector_array_type(builtin_type_float, 2);
  builtin_type_v2_int32 = make_vector_array_type(builtin_type_int32, 2);
  builtin_type_v4_int16 = make_vector_array_type(builtin_type_int16, 4);
  builtin_type_v8_int8 = make_vector_array_type(builtin_type_int8, 8);

  // Placed after the arrays above, whose globals supply the members of the unions.
  build_vector_unions();

  builtin_type_void_data_ptr = make_pointer_type(builtin_type_void, nullptr);
  // Goes through a function type returning void, which gives a pointer to code and not a second
  // pointer to void.
  builtin_type_void_func_ptr = lookup_pointer_type(lookup_function_type(builtin_type_void));
  builtin_type_CORE_ADDR = init_type(TYPE_CODE_INT, kivarch_addr_bit(arch) / 8, TYPE_FLAG_UNSIGNED,
                                     "__CORE_ADDR", nullptr);
  builtin_type_kox_vma = init_type(TYPE_CODE_INT, kivarch_kox_vma_bit(arch) / 8, TYPE_FLAG_UNSIGNED,
                                   "__kox_vma", nullptr);
}

// Set when arch_builtin_types is registered at start-up. builtin_type uses it to find an
// architecture's table, so it must not be called earlier.
static kivarch_data_key *builtin_type_data;

// Builds the table of basic types for one architecture. The table comes from the architecture's
// own storage, while the types in it belong to no object file and so live as long as the program.
static void *arch_builtin_types(kivarch *arch)
{
  struct builtin_type *bt =
      static_cast<struct builtin_type *>(kivarch_obstack_zalloc(arch, sizeof *bt));
  bt->builtin_void = init_type(TYPE_CODE_VOID, 1, 0, "void", nullptr);
  bt->builtin_char = init_type(
      TYPE_CODE_INT, 1, TYPE_FLAG_NOSIGN | (kivarch_char_signed(arch) ? 0 : TYPE_FLAG_UNSIGNED),
      "char", nullptr);
  bt->builtin_true_char = init_type(TYPE_CODE_CHAR, 1, 0, "true character", nullptr);
  bt->builtin_signed_char = init_type(TYPE_CODE_INT, 1, 0, "signed char", nullptr);
  bt->builtin_unsigned_char =
      init_type(TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "unsigned char", nullptr);
  // The architecture gives sizes in bits and init_type takes bytes, so a 32-bit int becomes a
  // length of 4.
  int short_len = kivarch_short_bit(arch) / 8, int_len = kivarch_int_bit(arch) / 8;
  int long_len = kivarch_long_bit(arch) / 8, llong_len = kivarch_long_long_bit(arch) / 8;
  bt->builtin_short = init_type(TYPE_CODE_INT, short_len, 0, "short", nullptr);
  bt->builtin_unsigned_short =
      init_type(TYPE_CODE_INT, short_len, TYPE_FLAG_UNSIGNED, "unsigned short", nullptr);
  bt->builtin_int = init_type(TYPE_CODE_INT, int_len, 0, "int", nullptr);
  bt->builtin_unsigned_int =
      init_type(TYPE_CODE_INT, int_len, TYPE_FLAG_UNSIGNED, "unsigned int", nullptr);
  bt->builtin_long = init_type(TYPE_CODE_INT, long_len, 0, "long", nullptr);
  bt->builtin_unsigned_long =
      init_type(TYPE_CODE_INT, long_len, TYPE_FLAG_UNSIGNED, "unsigned long", nullptr);
  bt->builtin_long_long = init_type(TYPE_CODE_INT, llong_len, 0, "long long", nullptr);
  bt->builtin_unsigned_long_long =
      init_type(TYPE_CODE_INT, llong_len, TYPE_FLAG_UNSIGNED, "unsigned long long", nullptr);
  // Unlike the global float types, these carry an explicit format. If the architecture has none
  // for a size, build_flt supplies the error type and the complex type built from it below becomes
  // the error type too.
  bt->builtin_float = build_flt(kivarch_float_bit(arch), "float", kivarch_float_format(arch));
  bt->builtin_double = build_flt(kivarch_double_bit(arch), "double", kivarch_double_format(arch));
  bt->builtin_long_double =
      build_flt(kivarch_long_double_bit(arch), "long double", kivarch_long_double_format(arch));
  // Takes its element from the table, so the float types must be filled in first.
  bt->builtin_complex = build_complex(kivarch_float_bit(arch), "complex", bt->builtin_float);
  bt->builtin_double_complex =
      build_complex(kivarch_double_bit(arch), "double complex", bt->builtin_double);
  bt->builtin_string = init_type(TYPE_CODE_STRING, 1, 0, "string", nullptr);
  bt->builtin_bool = init_type(TYPE_CODE_BOOL, 1, 0, "bool", nullptr);
  bt->builtin_data_ptr = make_pointer_type(bt->builtin_void, nullptr);
  bt->builtin_func_ptr = lookup_pointer_type(lookup_function_type(bt->builtin_void));
  bt->builtin_core_addr = init_type(TYPE_CODE_INT, kivarch_addr_bit(arch) / 8, TYPE_FLAG_UNSIGNED,
                                    "__CORE_ADDR", nullptr);
  return bt;
}

const struct builtin_type *builtin_type(kivarch *arch)
{
  return static_cast<const struct builtin_type *>(kivarch_data(arch, builtin_type_data));
}

// Tries three sources in turn: a type name among the program's symbols as seen from BLOCK, the
// current language's primitive types and the C types of the current architecture. A program's own
// typedef therefore hides a built-in type of the same name.
type *lookup_typename(const char *name, const struct block *block, int noerr)
{
  symbol *sym = lookup_symbol(name, block, DOMAIN_VAR, nullptr, nullptr);
  // A variable or function may have the name too. It is not accepted as a type, and the search
  // goes on with the primitive types.
  if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_TYPE_NAME)
    return SYMBOL_TYPE(sym);
  if (type *prim = language_lookup_primitive_type_by_name(current_language, current_kivarch, name))
    return prim;
  // A language that names no primitive types of its own has C's.
  const struct builtin_type *bt = builtin_type(current_kivarch);
  type *const primitives[] = {bt->builtin_int,
                              bt->builtin_long,
                              bt->builtin_short,
                              bt->builtin_char,
                              bt->builtin_float,
                              bt->builtin_double,
                              bt->builtin_void,
                              bt->builtin_long_long,
                              bt->builtin_signed_char,
                              bt->builtin_unsigned_char,
                              bt->builtin_unsigned_short,
                              bt->builtin_unsigned_int,
                              bt->builtin_unsigned_long,
                              bt->builtin_unsigned_long_long,
                              bt->builtin_long_double,
                              bt->builtin_complex,
                              bt->builtin_double_complex};
  // The name may be null, so it is tested before the comparison. Names must match in full,
  // including the spaces in "unsigned int".
  for (type *t : primitives)
    if (TYPE_NAME(t) != nullptr && strcmp(TYPE_NAME(t), name) == 0)
      return t;
  // A nonzero NOERR makes a failed search return null. Otherwise the error below leaves the
  // function without returning.
  if (noerr)
    return nullptr;
  error("No type named %s.", name);
}

/* ---------------------------------------------------------------- */
/* The maintenance dump.                                            */

// The types already dumped by the outermost call in progress.
static std::vector<type *> *dumped_types;

// Indexed by the type code, so the order has to follow the TYPE_CODE enumeration up to
// TYPE_CODE_NAMESPACE. dump_type_node tests the upper end before it looks a name up.
static const char *const type_code_names[] = {
    "TYPE_CODE_UNDEF",    "TYPE_CODE_PTR",       "TYPE_CODE_ARRAY",    "TYPE_CODE_STRUCT",
    "TYPE_CODE_UNION",    "TYPE_CODE_ENUM",      "TYPE_CODE_FUNC",     "TYPE_CODE_INT",
    "TYPE_CODE_FLT",      "TYPE_CODE_VOID",      "TYPE_CODE_SET",      "TYPE_CODE_RANGE",
    "TYPE_CODE_STRING",   "TYPE_CODE_BITSTRING", "TYPE_CODE_ERROR",    "TYPE_CODE_MEMBER",
    "TYPE_CODE_METHOD",   "TYPE_CODE_REF",       "TYPE_CODE_CHAR",     "TYPE_CODE_BOOL",
    "TYPE_CODE_COMPLEX",  "TYPE_CODE_TYPEDEF",   "TYPE_CODE_TEMPLATE", "TYPE_CODE_TEMPLATE_ARG",
    "TYPE_CODE_NAMESPACE"};

// Indexed by the bound kind in the same way, with BOUND_CANNOT_BE_DETERMINED as the last valid
// entry.
static const char *const bound_type_names[] = {
    "BOUND_SIMPLE",          "BOUND_BY_VALUE_IN_REG",
    "BOUND_BY_REF_IN_REG",   "BOUND_BY_VALUE_ON_STACK",
    "BOUND_BY_REF_ON_STACK", "BOUND_CANNOT_BE_DETERMINED"};

struct flag_name {
  int bit;
  const char *name;
};

static const flag_name instance_flag_names[] = {
    {TYPE_FLAG_CONST, "TYPE_FLAG_CONST"},
    {TYPE_FLAG_VOLATILE, "TYPE_FLAG_VOLATILE"},
    {TYPE_FLAG_CODE_SPACE, "TYPE_FLAG_CODE_SPACE"},
    {TYPE_FLAG_DATA_SPACE, "TYPE_FLAG_DATA_SPACE"},
    {TYPE_FLAG_ADDRESS_CLASS_1, "TYPE_FLAG_ADDRESS_CLASS_1"},
    {TYPE_FLAG_ADDRESS_CLASS_2, "TYPE_FLAG_ADDRESS_CLASS_2"}};

// These flags live in the core and are the same for all variants of a type, whereas the table
// above names the flags each variant has for itself.
static const flag_name core_flag_names[] = {{TYPE_FLAG_UNSIGNED, "TYPE_FLAG_UNSIGNED"},
                                            {TYPE_FLAG_NOSIGN, "TYPE_FLAG_NOSIGN"},
                                            {TYPE_FLAG_STUB, "TYPE_FLAG_STUB"},
                                            {TYPE_FLAG_TARGET_STUB, "TYPE_FLAG_TARGET_STUB"},
                                            {TYPE_FLAG_STATIC, "TYPE_FLAG_STATIC"},
                                            {TYPE_FLAG_PROTOTYPED, "TYPE_FLAG_PROTOTYPED"},
                                            {TYPE_FLAG_INCOMPLETE, "TYPE_FLAG_INCOMPLETE"},
                                            {TYPE_FLAG_VARARGS, "TYPE_FLAG_VARARGS"},
                                            {TYPE_FLAG_VECTOR, "TYPE_FLAG_VECTOR"}};

static void print_address(const void *p)
{
  kiv_print_host_address(p, kiv_stdout);
}

static const char *name_or_null(const char *name)
{
  return name != nullptr ? name : "<NULL>";
}

// Names are printed in table order. A bit missing from the table is passed over here, but callers
// print the whole value in hexadecimal first, so it is not lost.
static void print_flags(int value, const flag_name *names, size_t n)
{
  for (size_t i = 0; i < n; i++)
    if (value & names[i].bit)
      printf_filtered(" %s", names[i].name);
  puts_filtered("\n");
}

static void print_bit_vector(const B_TYPE bits, int nbits)
{
  for (int bitno = 0; bitno < nbits; bitno++) {
    if ((bitno % 8) == 0)
      puts_filtered(" ");
    // Bits are counted from the low end of each byte: number 10 is bit 2 of byte 1. A space starts
    // each group of eight.
    puts_filtered((bits[bitno >> 3] >> (bitno & 7)) & 1 ? "1" : "0");
  }
}

static void dump_bit_vector(const char *label, const B_TYPE bits, int nbits, int spaces)
{
  printfi_filtered(spaces, "%s (%d bits at *", label, nbits);
  print_address(bits);
  puts_filtered(")");
  // A null vector is shown by its address alone.
  if (bits != nullptr)
    print_bit_vector(bits, nbits);
  puts_filtered("\n");
}

// Walks the method groups of a class and the overloads in each. A null list at either level ends
// that level, even if the count beside it says there are entries.
static void dump_fn_fieldlists(type *t, int spaces)
{
  printfi_filtered(spaces, "fn_fieldlists ");
  print_address(TYPE_FN_FIELDLISTS(t));
  puts_filtered("\n");
  for (int i = 0; TYPE_FN_FIELDLISTS(t) != nullptr && i < TYPE_NFN_FIELDS(t); i++) {
    method_fieldlist *list = &TYPE_FN_FIELDLISTS(t)[i];
    printfi_filtered(spaces + 2, "[%d] name '%s' (", i, name_or_null(list->name));
    print_address(list->name);
    printf_filtered(") length %d\n", list->length);
    for (int j = 0; list->methods != nullptr && j < list->length; j++) {
      method_field *m = &list->methods[j];
      printfi_filtered(spaces + 4, "[%d] physname '%s' (", j, name_or_null(m->physname));
      print_address(m->physname);
      puts_filtered(")\n");
      printfi_filtered(spaces + 8, "type ");
      print_address(m->type);
      puts_filtered("\n");
      // The deeper indentation is never 0, so recursive_dump_type treats this as part of the dump
      // in progress and keeps using its list of seen types.
      if (m->type != nullptr)
        recursive_dump_type(m->type, spaces + 8 + 2);
      // A method's arguments are the fields of its type, so a method without a type shows a null
      // argument list.
      field *args = m->type != nullptr ? TYPE_FIELDS(m->type) : nullptr;
      printfi_filtered(spaces + 8, "args ");
      print_address(args);
      puts_filtered("\n");
      for (int a = 0; args != nullptr && a < TYPE_NFIELDS(m->type); a++)
        if (args[a].type != nullptr)
          recursive_dump_type(args[a].type, spaces + 8 + 2);
      printfi_filtered(spaces + 8, "fcontext ");
      print_address(method_fcontext(t, list->methods, j));
      puts_filtered("\n");
      printfi_filtered(spaces + 8, "is_const %d\n", m->is_const);
      printfi_filtered(spaces + 8, "is_volatile %d\n", m->is_volatile);
      printfi_filtered(spaces + 8, "is_private %d\n", m->is_private);
      printfi_filtered(spaces + 8, "is_protected %d\n", m->is_protected);
      printfi_filtered(spaces + 8, "is_stub %d\n", m->is_stub);
      // The stored offset is raised by 2, because 0 and 1 mark methods that are not virtual: table
      // entry 0 is stored as 2. For a method that is not virtual the unsigned subtraction wraps,
      // so a stored 0 prints as 4294967294.
      printfi_filtered(spaces + 8, "voffset %u\n", (unsigned)m->voffset - 2);
    }
  }
}

// The class record must not be null; the caller checks that. The access vectors have one bit per
// field and may be absent, while the virtual vector has one bit per base class.
static void print_cplus_stuff(type *t, int spaces)
{
  cplus_struct_type *c = TYPE_CPLUS_SPECIFIC(t);
  printfi_filtered(spaces, "n_baseclasses %d\n", c->n_baseclasses);
  printfi_filtered(spaces, "nfn_fields %d\n", c->nfn_fields);
  printfi_filtered(spaces, "nfn_fields_total %d\n", c->nfn_fields_total);
  if (c->n_baseclasses > 0)
    dump_bit_vector("virtual_field_bits", c->virtual_field_bits, c->n_baseclasses, spaces);
  if (TYPE_NFIELDS(t) > 0) {
    if (c->private_field_bits != nullptr)
      dump_bit_vector("private_field_bits", c->private_field_bits, TYPE_NFIELDS(t), spaces);
    if (c->protected_field_bits != nullptr)
      dump_bit_vector("protected_field_bits", c->protected_field_bits, TYPE_NFIELDS(t), spaces);
  }
  if (c->nfn_fields > 0)
    dump_fn_fieldlists(t, spaces);
}

// Whether T was dumped before in this outermost dump; records it if not.
// Only types that can lead back to themselves (with fields or methods)
// are recorded.
static bool seen_before(type *t)
{
  // The class record has to be known to exist before its method count is read, hence the order of
  // the tests.
  bool has_methods = type_code_has_cplus_data(TYPE_CODE(t)) && TYPE_CPLUS_SPECIFIC(t) != nullptr &&
                     TYPE_NFN_FIELDS(t) > 0;
  // A type with neither fields nor methods is printed in full each time. This still ends: for a
  // struct node holding a pointer to itself the pointer is not recorded, but node is, and is
  // recognised when the pointer leads back to it.
  if (TYPE_NFIELDS(t) <= 0 && !has_methods)
    return false;
  // Compares addresses, so a const variant is dumped separately from the plain type although both
  // share one core.
  for (type *seen : *dumped_types)
    if (seen == t)
      return true;
  dumped_types->push_back(t);
  return false;
}

static void dump_type_node(type *t, int spaces)
{
  // Recording happens before any part of T is printed, so a path that comes back to T while it is
  // being dumped stops here.
  if (seen_before(t)) {
    printfi_filtered(spaces, "type node ");
    print_address(t);
    puts_filtered(" <same as already seen type>\n");
    return;
  }

  printfi_filtered(spaces, "type node ");
  print_address(t);
  puts_filtered("\n");
  printfi_filtered(spaces, "name '%s' (", name_or_null(TYPE_NAME(t)));
  print_address(TYPE_NAME(t));
  puts_filtered(")\n");
  printfi_filtered(spaces, "tagname '%s' (", name_or_null(TYPE_TAG_NAME(t)));
  print_address(TYPE_TAG_NAME(t));
  puts_filtered(")\n");

  int code = TYPE_CODE(t);
  // The number is printed as well as the name, so a code beyond the name table can still be read
  // from the dump.
  printfi_filtered(spaces, "code 0x%x ", code);
  printf_filtered("(%s)\n",
                  code <= TYPE_CODE_NAMESPACE ? type_code_names[code] : "UNKNOWN TYPE CODE");
  printfi_filtered(spaces, "length %d\n", TYPE_LENGTH(t));
  int upper = TYPE_ARRAY_UPPER_BOUND_TYPE(t), lower = TYPE_ARRAY_LOWER_BOUND_TYPE(t);
  printfi_filtered(spaces, "upper_bound_type 0x%x ", upper);
  printf_filtered("(%s)\n", upper <= BOUND_CANNOT_BE_DETERMINED ? bound_type_names[upper]
                                                                : "unknown bound type");
  printfi_filtered(spaces, "lower_bound_type 0x%x ", lower);
  printf_filtered("(%s)\n", lower <= BOUND_CANNOT_BE_DETERMINED ? bound_type_names[lower]
                                                                : "unknown bound type");

  printfi_filtered(spaces, "objfile ");
  print_address(TYPE_OBJFILE(t));
  puts_filtered("\n");
  printfi_filtered(spaces, "target_type ");
  print_address(TYPE_TARGET_TYPE(t));
  puts_filtered("\n");
  if (TYPE_TARGET_TYPE(t) != nullptr)
    recursive_dump_type(TYPE_TARGET_TYPE(t), spaces + 2);
  // The cached pointer and reference types and the next variant are shown by address and not
  // followed. They lead away from T to types derived from it, not to its parts.
  printfi_filtered(spaces, "pointer_type ");
  print_address(TYPE_POINTER_TYPE(t));
  puts_filtered("\n");
  printfi_filtered(spaces, "reference_type ");
  print_address(TYPE_REFERENCE_TYPE(t));
  puts_filtered("\n");
  printfi_filtered(spaces, "type_chain ");
  print_address(TYPE_CHAIN(t));
  puts_filtered("\n");
  printfi_filtered(spaces, "instance_flags 0x%x", TYPE_INSTANCE_FLAGS(t));
  print_flags(TYPE_INSTANCE_FLAGS(t), instance_flag_names, std::size(instance_flag_names));
  printfi_filtered(spaces, "flags 0x%x", TYPE_FLAGS(t));
  print_flags(TYPE_FLAGS(t), core_flag_names, std::size(core_flag_names));

  printfi_filtered(spaces, "nfields %d ", TYPE_NFIELDS(t));
  print_address(TYPE_FIELDS(t));
  puts_filtered("\n");
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    printfi_filtered(spaces + 2, "[%d] bitpos %lld bitsize %d type ", i,
                     (long long)TYPE_FIELD_BITPOS(t, i), (int)TYPE_FIELD_BITSIZE(t, i));
    print_address(TYPE_FIELD_TYPE(t, i));
    printf_filtered(" name '%s' (", name_or_null(TYPE_FIELD_NAME(t, i)));
    print_address(TYPE_FIELD_NAME(t, i));
    puts_filtered(")\n");
    // A field may have no type recorded, so null is tested before going deeper.
    if (TYPE_FIELD_TYPE(t, i) != nullptr)
      recursive_dump_type(TYPE_FIELD_TYPE(t, i), spaces + 4);
  }

  printfi_filtered(spaces, "vptr_basetype ");
  print_address(TYPE_VPTR_BASETYPE(t));
  puts_filtered("\n");
  if (TYPE_VPTR_BASETYPE(t) != nullptr)
    recursive_dump_type(TYPE_VPTR_BASETYPE(t), spaces + 2);
  printfi_filtered(spaces, "vptr_fieldno %d\n", TYPE_VPTR_FIELDNO(t));

  // What the type-specific pointer means depends on the code: a class record for a struct and a
  // format for a float. For other codes just the address is printed, since its contents are not
  // known here.
  switch (code) {
  case TYPE_CODE_STRUCT:
    printfi_filtered(spaces, "cplus_stuff ");
    print_address(TYPE_CPLUS_SPECIFIC(t));
    puts_filtered("\n");
    if (TYPE_CPLUS_SPECIFIC(t) != nullptr)
      print_cplus_stuff(t, spaces);
    break;
  case TYPE_CODE_FLT: {
    const floatformat *fmt = TYPE_FLOATFORMAT(t);
    printfi_filtered(spaces, "floatformat ");
    puts_filtered(fmt == nullptr || fmt->name == nullptr ? "(null)" : fmt->name);
    puts_filtered("\n");
    break;
  }
  default:
    printfi_filtered(spaces, "type_specific ");
    print_address(TYPE_CPLUS_SPECIFIC(t));
    if (TYPE_CPLUS_SPECIFIC(t) != nullptr)
      puts_filtered(" (unknown data form)");
    puts_filtered("\n");
    break;
  }
}

// The outermost call has to pass 0 for SPACES, because that is what makes it set up the list
// seen_before reads. Nested calls arrive with the list in place.
void recursive_dump_type(type *t, int spaces)
{
  if (spaces != 0 || dumped_types != nullptr) {
    dump_type_node(t, spaces);
    return;
  }
  // The outermost call owns the list of types already dumped.
  std::vector<type *> seen;
  dumped_types = &seen;
  try {
    dump_type_node(t, spaces);
  } catch (...) {
    // The list lives in this call's frame. If the pointer to it stayed set after an error, the
    // next dump would use a destroyed vector.
    dumped_types = nullptr;
    throw;
  }
  dumped_types = nullptr;
}

/* ---------------------------------------------------------------- */
/* Start-up.                                                        */

// The globals that each architecture keeps its own copy of.
static type **const swapped_types[] = {
    &builtin_type_void,         &builtin_type_char,           &builtin_type_short,
    &builtin_type_int,          &builtin_type_long,           &builtin_type_long_long,
    &builtin_type_signed_char,  &builtin_type_unsigned_char,  &builtin_type_unsigned_short,
    &builtin_type_unsigned_int, &builtin_type_unsigned_long,  &builtin_type_unsigned_long_long,
    &builtin_type_float,        &builtin_type_double,         &builtin_type_long_double,
    &builtin_type_complex,      &builtin_type_double_complex, &builtin_type_string,
    &builtin_type_v4sf,         &builtin_type_v4si,           &builtin_type_v16qi,
    &builtin_type_v8qi,         &builtin_type_v8hi,           &builtin_type_v4hi,
    &builtin_type_v2si,         &builtin_type_v2_double,      &builtin_type_v4_float,
    &builtin_type_v2_int64,     &builtin_type_v4_int32,       &builtin_type_v8_int16,
    &builtin_type_v16_int8,     &builtin_type_v2_float,       &builtin_type_v2_int32,
    &builtin_type_v8_int8,      &builtin_type_v4_int16,       &builtin_type_vec128,
    &builtin_type_vec128i,      &builtin_type_void_data_ptr,  &builtin_type_void_func_ptr,
    &builtin_type_CORE_ADDR,    &builtin_type_kox_vma};

// Lengths here are in bytes and the same for every architecture, so these types are not among the
// swapped globals and are made just once.
static void build_fixed_size_integers(void)
{
  builtin_type_int0 = init_type(TYPE_CODE_INT, 0, 0, "int0_t", nullptr);
  builtin_type_int8 = init_type(TYPE_CODE_INT, 1, 0, "int8_t", nullptr);
  builtin_type_uint8 = init_type(TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "uint8_t", nullptr);
  builtin_type_int16 = init_type(TYPE_CODE_INT, 2, 0, "int16_t", nullptr);
  builtin_type_uint16 = init_type(TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED, "uint16_t", nullptr);
  builtin_type_int32 = init_type(TYPE_CODE_INT, 4, 0, "int32_t", nullptr);
  builtin_type_uint32 = init_type(TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "uint32_t", nullptr);
  builtin_type_int64 = init_type(TYPE_CODE_INT, 8, 0, "int64_t", nullptr);
  builtin_type_uint64 = init_type(TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "uint64_t", nullptr);
  builtin_type_int128 = init_type(TYPE_CODE_INT, 16, 0, "int128_t", nullptr);
  builtin_type_uint128 = init_type(TYPE_CODE_INT, 16, TYPE_FLAG_UNSIGNED, "uint128_t", nullptr);
}

// A float type of LENGTH bytes in FORMAT, named by its global.
static type *format_type(int length, const char *name, const floatformat *format)
{
  // LENGTH is in bytes here, while build_flt takes bits.
  type *t = init_type(TYPE_CODE_FLT, length, 0, name, nullptr);
  TYPE_FLOATFORMAT(t) = format;
  return t;
}

static void build_float_format_types(void)
{
  builtin_type_ieee_single_big =
      format_type(4, "builtin_type_ieee_single_big", &floatformat_ieee_single_big);
  builtin_type_ieee_single_little =
      format_type(4, "builtin_type_ieee_single_little", &floatformat_ieee_single_little);
  builtin_type_ieee_double_big =
      format_type(8, "builtin_type_ieee_double_big", &floatformat_ieee_double_big);
  builtin_type_ieee_double_little =
      format_type(8, "builtin_type_ieee_double_little", &floatformat_ieee_double_little);
  builtin_type_ieee_double_littlebyte_bigword =
      format_type(8, "builtin_type_ieee_double_littlebyte_bigword",
                  &floatformat_ieee_double_littlebyte_bigword);
  builtin_type_i387_ext = format_type(10, "builtin_type_i387_ext", &floatformat_i387_ext);
  builtin_type_m68881_ext = format_type(12, "builtin_type_m68881_ext", &floatformat_m68881_ext);
  builtin_type_i960_ext = format_type(12, "builtin_type_i960_ext", &floatformat_i960_ext);
  builtin_type_m88110_ext = format_type(10, "builtin_type_m88110_ext", &floatformat_m88110_ext);
  builtin_type_m88110_harris_ext =
      format_type(16, "builtin_type_m88110_harris_ext", &floatformat_m88110_harris_ext);
  builtin_type_arm_ext_big = format_type(12, "builtin_type_arm_ext_big", &floatformat_arm_ext_big);
  builtin_type_arm_ext_littlebyte_bigword = format_type(
      12, "builtin_type_arm_ext_littlebyte_bigword", &floatformat_arm_ext_littlebyte_bigword);
  builtin_type_ia64_spill_big =
      format_type(16, "builtin_type_ia64_spill_big", &floatformat_ia64_spill_big);
  builtin_type_ia64_spill_little =
      format_type(16, "builtin_type_ia64_spill_little", &floatformat_ia64_spill_little);
  builtin_type_ia64_quad_big =
      format_type(16, "builtin_type_ia64_quad_big", &floatformat_ia64_quad_big);
  builtin_type_ia64_quad_little =
      format_type(16, "builtin_type_ia64_quad_little", &floatformat_ia64_quad_little);

  // The pairs are separate types from the single globals above, though names and formats agree.
  // Comparing the two by address gives unequal.
  builtin_type_ieee_single[0] =
      build_flt(32, "builtin_type_ieee_single_big", &floatformat_ieee_single_big);
  builtin_type_ieee_single[1] =
      build_flt(32, "builtin_type_ieee_single_little", &floatformat_ieee_single_little);
  builtin_type_ieee_double[0] =
      build_flt(64, "builtin_type_ieee_double_big", &floatformat_ieee_double_big);
  builtin_type_ieee_double[1] =
      build_flt(64, "builtin_type_ieee_double_little", &floatformat_ieee_double_little);
  builtin_type_arm_ext[0] = build_flt(96, "builtin_type_arm_ext_big", &floatformat_arm_ext_big);
  builtin_type_arm_ext[1] = build_flt(96, "builtin_type_arm_ext_littlebyte_bigword",
                                      &floatformat_arm_ext_littlebyte_bigword);
  builtin_type_ia64_spill[0] =
      build_flt(128, "builtin_type_ia64_spill_big", &floatformat_ia64_spill_big);
  builtin_type_ia64_spill[1] =
      build_flt(128, "builtin_type_ia64_spill_little", &floatformat_ia64_spill_little);
  builtin_type_ia64_quad[0] =
      build_flt(128, "builtin_type_ia64_quad_big", &floatformat_ia64_quad_big);
  builtin_type_ia64_quad[1] =
      build_flt(128, "builtin_type_ia64_quad_little", &floatformat_ia64_quad_little);
}

// The order matters: the vector types made by build_builtin_types use the fixed-size integers, so
// those come first. The float format types depend on no architecture and can wait until the
// swapping has been registered.
void _initialize_kivtypes(void)
{
  build_fixed_size_integers();
  build_builtin_types();
  // Registers the builder and keeps the key with which builtin_type later asks for an
  // architecture's table.
  builtin_type_data = kivarch_data_register_post_init(arch_builtin_types);
  for (type **global : swapped_types)
    deprecated_register_kivarch_swap(global, sizeof(type *), nullptr);
  // No storage goes with this entry, just the function that fills the globals registered in the
  // loop above.
  deprecated_register_kivarch_swap(nullptr, 0, build_builtin_types);
  build_float_format_types();
  add_setshow_zinteger_cmd(
      "overload", no_class, &overload_debug, "Set debugging of C++ overloading.",
      "Show debugging of C++ overloading.", "When enabled, ranking of the functions is displayed.",
      nullptr, nullptr, nullptr, &setdebuglist, &showdebuglist);
}

/* ---------------------------------------------------------------- */
/* C++ classes: table pointers, ancestry and virtual bases.         */

void fill_in_vptr_fieldno(type *t)
{
  t = check_typedef(t);
  // A known field number is kept, and a type without class data has no base classes to search.
  if (TYPE_VPTR_FIELDNO(t) >= 0 || !type_code_has_cplus_data(TYPE_CODE(t)))
    return;
  for (int i = 0; i < TYPE_N_BASECLASSES(t); i++) {
    type *baseclass = check_typedef(TYPE_BASECLASS(t, i));
    // The base is settled first, so a table pointer several levels up is handed down one level at
    // a time.
    fill_in_vptr_fieldno(baseclass);
    if (TYPE_VPTR_FIELDNO(baseclass) >= 0) {
      // The number counts fields in the class that holds the pointer, not in T, so it is useful
      // only together with the base type stored beside it. If B keeps its pointer in field 0, a
      // class derived from B also gets 0, with B as the base type.
      TYPE_VPTR_FIELDNO(t) = TYPE_VPTR_FIELDNO(baseclass);
      TYPE_VPTR_BASETYPE(t) = TYPE_VPTR_BASETYPE(baseclass);
      break;
    }
  }
}

// A class counts as its own ancestor. Otherwise the base classes of DCLASS are searched depth
// first, virtual ones included, and the first match ends the search.
int is_ancestor(type *base, type *dclass)
{
  base = check_typedef(base);
  dclass = check_typedef(dclass);
  if (base == dclass)
    return 1;
  // Two object files can each hold a record of the same class, so equal names count as the same
  // class even when the addresses differ.
  if (TYPE_NAME(base) && TYPE_NAME(dclass) && strcmp(TYPE_NAME(base), TYPE_NAME(dclass)) == 0)
    return 1;
  if (!type_code_has_cplus_data(TYPE_CODE(dclass)))
    return 0;
  for (int i = 0; i < TYPE_N_BASECLASSES(dclass); i++)
    if (is_ancestor(base, TYPE_BASECLASS(dclass, i)))
      return 1;
  return 0;
}

// DCLASS is used as it is, without resolving typedefs, and anything but a struct gives 0. The
// cheap tests come first: a virtual base, then a virtual method, and last a recursion into the
// bases that are not virtual.
int has_vtable(type *dclass)
{
  if (TYPE_CODE(dclass) != TYPE_CODE_STRUCT)
    return 0;
  cplus_struct_type *c = TYPE_CPLUS_SPECIFIC(dclass);
  if (c->virtual_field_bits)
    for (int i = 0; i < c->n_baseclasses; i++)
      if (B_TST(c->virtual_field_bits, i))
        return 1;
  // A voffset above 1 marks a virtual method. The first method of each name group is the one
  // tested, and an empty group is passed over before its list is read.
  for (int i = 0; i < c->nfn_fields; i++)
    if (c->fn_fieldlists[i].length > 0 && c->fn_fieldlists[i].methods[0].voffset > 1)
      return 1;
  if (c->virtual_field_bits)
    for (int i = 0; i < c->n_baseclasses; i++)
      if (!B_TST(c->virtual_field_bits, i) && has_vtable(TYPE_FIELD_TYPE(dclass, i)))
        return 1;
  return 0;
}

// The first base that is not virtual and has a table is the primary one, whose table the class
// extends. Virtual bases cannot serve, and the order of declaration decides between several
// candidates.
type *primary_base_class(type *dclass)
{
  if (TYPE_CODE(dclass) != TYPE_CODE_STRUCT)
    return nullptr;
  for (int i = 0; i < TYPE_N_BASECLASSES(dclass); i++)
    if (!BASETYPE_VIA_VIRTUAL(dclass, i) && has_vtable(TYPE_FIELD_TYPE(dclass, i)))
      return TYPE_FIELD_TYPE(dclass, i);
  return nullptr;
}

int count_virtual_fns(type *dclass)
{
  if (TYPE_CODE(dclass) != TYPE_CODE_STRUCT)
    return 0;
  type *pbc = primary_base_class(dclass);
  // Starts from the count of the primary base and adds the virtual methods listed in the class
  // itself. A primary base with 2 and a class listing 1 give 3. Other bases add nothing.
  int vfuncs = pbc ? count_virtual_fns(pbc) : 0;
  for (int fn = 0; fn < TYPE_NFN_FIELDS(dclass); fn++)
    for (int oi = 0; oi < TYPE_FN_FIELDLIST_LENGTH(dclass, fn); oi++)
      if (TYPE_FN_FIELDLIST1(dclass, fn)[oi].voffset > 1)
        vfuncs++;
  return vfuncs;
}

namespace {

// Visits the bases depth first and adds a virtual base after the virtual bases below it. If D has
// the virtual base A and A has the virtual base V, the list is V, A. The index functions depend on
// this order.
void collect_virtual_bases(type *dclass, std::vector<type *> &list)
{
  for (int i = 0; i < TYPE_N_BASECLASSES(dclass); i++) {
    // Resolved so that the comparison by address below recognises a base reached under a typedef
    // as the same class.
    type *base = check_typedef(TYPE_FIELD_TYPE(dclass, i));
    collect_virtual_bases(base, list);
    if (BASETYPE_VIA_VIRTUAL(dclass, i)) {
      // A class inherited virtually along several paths exists once in the object, so it is listed
      // once, at the place where it was first met.
      bool seen = false;
      for (type *t : list)
        if (t == base)
          seen = true;
      if (!seen)
        list.push_back(base);
    }
  }
}

std::vector<type *> virtual_bases_of(type *dclass)
{
  std::vector<type *> list;
  if (TYPE_CODE(dclass) == TYPE_CODE_STRUCT)
    collect_virtual_bases(dclass, list);
  return list;
}

// Reads what was recorded in the class's runtime information. This is not the same as
// primary_base_class, which works the answer out from the bases.
type *recorded_primary(type *dclass)
{
  runtime_info *rt = TYPE_RUNTIME_PTR(dclass);
  return rt ? rt->primary_base : nullptr;
}

} // namespace

// Returns a heap array ending in null, which the caller owns and has to free. A struct without
// virtual bases gives an array holding just that null, while a type that is not a struct gives a
// null pointer.
type **virtual_base_list(type *dclass)
{
  std::vector<type *> list = virtual_bases_of(dclass);
  if (TYPE_CODE(dclass) != TYPE_CODE_STRUCT)
    return nullptr;
  type **result = static_cast<type **>(xmalloc((list.size() + 1) * sizeof(type *)));
  for (size_t i = 0; i < list.size(); i++)
    result[i] = list[i];
  result[list.size()] = nullptr;
  return result;
}

int virtual_base_list_length(type *dclass)
{
  return static_cast<int>(virtual_bases_of(dclass).size());
}

// Leaves out the virtual bases that the recorded primary base has as well. With the list V, A and
// a primary base that has V, the result is 1. Without a recorded primary base all of them count.
int virtual_base_list_length_skip_primaries(type *dclass)
{
  if (TYPE_CODE(dclass) != TYPE_CODE_STRUCT)
    return 0;
  type *primary = recorded_primary(dclass);
  std::vector<type *> list = virtual_bases_of(dclass);
  if (!primary)
    return static_cast<int>(list.size());
  int i = 0;
  for (type *t : list)
    if (virtual_base_index(t, primary) < 0)
      i++;
  return i;
}

// Compares addresses against a list of resolved types, so BASE should have been through
// check_typedef. Not being a virtual base and not being a struct both give -1.
int virtual_base_index(type *base, type *dclass)
{
  if (TYPE_CODE(dclass) != TYPE_CODE_STRUCT || TYPE_CODE(base) != TYPE_CODE_STRUCT)
    return -1;
  std::vector<type *> list = virtual_bases_of(dclass);
  for (size_t i = 0; i < list.size(); i++)
    if (list[i] == base)
      return static_cast<int>(i);
  return -1;
}

int virtual_base_index_skip_primaries(type *base, type *dclass)
{
  if (TYPE_CODE(dclass) != TYPE_CODE_STRUCT || TYPE_CODE(base) != TYPE_CODE_STRUCT)
    return -1;
  type *primary = recorded_primary(dclass);
  int j = -1;
  for (type *t : virtual_bases_of(dclass)) {
    // The index moves on only for bases that have no index of their own in the primary base. With
    // the list V, A and V shared with the primary base, j is still -1 at V and becomes 0 at A.
    if (!primary || virtual_base_index_skip_primaries(t, primary) < 0)
      j++;
    if (t == base)
      return j;
  }
  return -1;
}

// Counts the steps along the chain of recorded primary bases. If C has the primary base B, B has A
// and A has none, the result for C is 2.
int class_index_in_primary_list(type *dclass)
{
  type *primary = recorded_primary(dclass);
  if (!primary)
    return 0;
  return 1 + class_index_in_primary_list(primary);
}

/* ---------------------------------------------------------------- */
/* C++ methods.                                                     */

namespace {

// TEXT (LEN bytes) parsed as a type with errors kept quiet; void when it
// does not parse.
type *parse_type_quietly(const char *text, int len)
{
  // Sends error output to a stream nobody reads for as long as this object lives. The destructor
  // puts the old stream back on every way out of the function, so a failed parse cannot leave the
  // debugger silent.
  struct quiet_stderr {
    ui_file *saved = kiv_stderr;
    quiet_stderr() { kiv_stderr = ui_file_new(); }
    ~quiet_stderr()
    {
      ui_file_delete(kiv_stderr);
      kiv_stderr = saved;
    }
  } quiet;
  type *result = nullptr;
  // An error while parsing is caught and leaves result null, which becomes void below. One
  // argument type that cannot be read thus does not stop the rest of the method from being
  // resolved.
  catch_error([&] { result = parse_and_eval_type(text, len); });
  return result ? result : builtin_type_void;
}

// Completes the stub method SIGNATURE_ID of group METHOD_ID of T from
// its full mangled name: the argument types and the complete name.
void resolve_stub_method(type *t, int method_id, int signature_id)
{
  method_field *f = &TYPE_FN_FIELDLIST1(t, method_id)[signature_id];
  // On success this string becomes the method's physname below, so it must not be freed at the end
  // as the demangled one is.
  char *mangled_name = kiv_mangle_name(t, method_id, signature_id);
  char *demangled_name = cplus_demangle(mangled_name, DEMANGLE_PARAMS | DEMANGLE_ANSI);
  // The argument list is taken to start at the first opening parenthesis of the demangled name. A
  // name that cannot be demangled, or that has none, ends in an error.
  const char *argtypetext = demangled_name ? strchr(demangled_name, '(') : nullptr;
  if (argtypetext == nullptr) {
    xfree(demangled_name);
    error("Internal: Cannot demangle mangled name `%s'.", mangled_name);
  }
  argtypetext++;

  // Count the arguments at nesting depth 0.
  int argcount = 1, depth = 0;
  // Commas inside parentheses or angle brackets belong to one argument: "int, pair<char, long>)"
  // counts as 2. The count starts at 1 and so may be too high for an empty list, which costs one
  // spare slot.
  for (const char *p = argtypetext; *p; p++) {
    if (*p == '(' || *p == '<')
      depth++;
    else if (*p == ')' || *p == '>')
      depth--;
    else if (*p == ',' && depth == 0)
      argcount++;
  }
  // One slot more than the arguments counted, for the object pointer that a method with an object
  // receives.
  auto *argtypes = static_cast<field *>(type_alloc(t, (argcount + 1) * sizeof(field)));
  memset(argtypes, 0, (argcount + 1) * sizeof(field));
  int argcount_found = 0;
  // A voffset of 1 marks a static method, which gets no object pointer. For the others a pointer
  // to T becomes the first argument.
  if (f->voffset != 1)
    argtypes[argcount_found++].type = lookup_pointer_type(t);

  if (*argtypetext != ')') {
    depth = 0;
    const char *arg_start = argtypetext;
    for (const char *p = argtypetext; *p; p++) {
      if (*p == '(' || *p == '<')
        depth++;
      else if ((*p == ')' || *p == ',') && depth <= 0) {
        int len = static_cast<int>(p - arg_start);
        // An ellipsis adds no argument and is recorded as a flag further down. A lone "void" means
        // an empty list.
        bool skip = (len == 3 && strncmp(arg_start, "...", 3) == 0) ||
                    (len == 4 && strncmp(arg_start, "void", 4) == 0);
        // The limit matches the allocation: indexes 0 to argcount are valid, which is argcount + 1
        // slots.
        if (!skip && argcount_found <= argcount)
          argtypes[argcount_found++].type = parse_type_quietly(arg_start, len);
        // The next argument starts after the comma. A space that follows it is passed on to the
        // parser as part of the text.
        arg_start = p + 1;
        if (*p == ')')
          break;
      } else if (*p == ')' || *p == '>') {
        depth--;
      }
    }
  }

  f->physname = mangled_name;
  type *mtype = f->type;
  TYPE_DOMAIN_TYPE(mtype) = t;
  TYPE_FIELDS(mtype) = argtypes;
  TYPE_NFIELDS(mtype) = static_cast<short>(argcount_found);
  // The stub mark is kept twice, on the method's type and on its entry in the class. Both go, or
  // check_stub_method_group would resolve the method again.
  TYPE_FLAGS(mtype) &= ~TYPE_FLAG_STUB;
  f->is_stub = 0;
  size_t dlen = strlen(demangled_name);
  // A variable argument list ends in "...)", so the character before the last one is a dot.
  if (dlen >= 2 && demangled_name[dlen - 2] == '.')
    TYPE_FLAGS(mtype) |= TYPE_FLAG_VARARGS;
  xfree(demangled_name);
}

} // namespace

// F must be the start of a method group of T and J an index in it. Null comes back when no
// contexts were kept, when F is not one of T's groups or when J is out of range.
type *method_fcontext(type *t, const method_field *f, int j)
{
  if (!HAVE_CPLUS_STRUCT(t) || TYPE_CPLUS_SPECIFIC(t)->fn_contexts == nullptr)
    return nullptr;
  // The contexts of all groups lie in one array, group after group, so this adds up the lengths of
  // the groups before F. With groups of 2 and 3 methods, method 1 of the second group is at 2 + 1
  // = 3.
  int at = 0;
  for (int i = 0; i < TYPE_NFN_FIELDS(t); i++) {
    if (TYPE_FN_FIELDLIST1(t, i) == f)
      return j >= 0 && j < TYPE_FN_FIELDLIST_LENGTH(t, i) && at + j < TYPE_NFN_FIELDS_TOTAL(t)
                 ? TYPE_CPLUS_SPECIFIC(t)->fn_contexts[at + j]
                 : nullptr;
    at += TYPE_FN_FIELDLIST_LENGTH(t, i);
  }
  return nullptr;
}

// CONTEXTS has one entry per method in the flat order method_fcontext reads. T must have its own
// class record, since this writes to it and the default record is shared. The array is copied, so
// the caller keeps its own.
void set_method_fcontexts(type *t, type *const *contexts, int n)
{
  TYPE_CPLUS_SPECIFIC(t)->fn_contexts = nullptr;
  // When all entries are null, or there are none, nothing is stored. method_fcontext answers null
  // in that case anyway.
  if (std::find_if(contexts, contexts + n, [](type *c) { return c != nullptr; }) == contexts + n)
    return;
  auto *kept = static_cast<type **>(type_record_zalloc(TYPE_OBJFILE(t), sizeof(type *) * n));
  std::copy(contexts, contexts + n, kept);
  TYPE_CPLUS_SPECIFIC(t)->fn_contexts = kept;
}

// Completes the stub methods of one group, which has to happen before their argument types are
// used. Groups without stubs are left as they are, so calling it again is cheap.
void check_stub_method_group(type *t, int method_id)
{
  int len = TYPE_FN_FIELDLIST_LENGTH(t, method_id);
  method_field *f = TYPE_FN_FIELDLIST1(t, method_id);
  bool found_stub = false;
  for (int j = len - 1; j >= 0; j--)
    if (f[j].is_stub) {
      found_stub = true;
      resolve_stub_method(t, method_id, j);
    }
  // A group of the older mangling names its operators by their codes.
  if (found_stub && len > 0 && f[0].physname && strncmp(f[0].physname, "_Z", 2) != 0) {
    // "_Z" starts the names of the current C++ ABI, so a group without it gets its name decoded.
    // The first call tries the ANSI operator codes and the second the older ones; if neither knows
    // the name, it stays.
    std::vector<char> dem(static_cast<size_t>(DEMANGLE_OPNAME_MAX), '\0');
    const char *name = TYPE_FN_FIELDLIST_NAME(t, method_id);
    if (cplus_demangle_opname(name, dem.data(), DEMANGLE_ANSI) ||
        cplus_demangle_opname(name, dem.data(), 0))
      TYPE_FN_FIELDLIST_NAME(t, method_id) = savestring(dem.data(), strlen(dem.data()));
  }
}

// Returns the first destructor found, going through the groups in order. The two results are
// written only when 1 is returned. A method without a physical name is passed over.
int get_destructor_fn_field(type *t, int *method_indexp, int *field_indexp)
{
  for (int i = 0; i < TYPE_NFN_FIELDS(t); i++) {
    method_field *f = TYPE_FN_FIELDLIST1(t, i);
    for (int j = 0; j < TYPE_FN_FIELDLIST_LENGTH(t, i); j++) {
      if (f[j].physname && is_destructor_name(f[j].physname) != 0) {
        *method_indexp = i;
        *field_indexp = j;
        return 1;
      }
    }
  }
  return 0;
}

/* ---------------------------------------------------------------- */
/* Types by name and tag.                                           */

type *lookup_unsigned_typename(const char *name)
{
  // An unknown name ends in an error, so the result is never null.
  std::string uns = std::string("unsigned ") + name;
  return lookup_typename(uns.c_str(), nullptr, 0);
}

type *lookup_signed_typename(const char *name)
{
  std::string s = std::string("signed ") + name;
  // Failure is allowed here because not every type has a separate signed name. "signed char" is
  // found as such, while for "int" the C types have no "signed int" and the plain name is looked
  // up next.
  type *t = lookup_typename(s.c_str(), nullptr, 1);
  if (t != nullptr)
    return t;
  return lookup_typename(name, nullptr, 0);
}

namespace {

// The type of the tag NAME in BLOCK, or null.
type *lookup_tag(const char *name, const struct block *block)
{
  // Structs, unions and enumerations share one tag space, so the callers check the kind of type
  // they receive.
  symbol *sym = lookup_symbol(name, block, DOMAIN_STRUCT, nullptr, nullptr);
  return sym ? SYMBOL_TYPE(sym) : nullptr;
}

} // namespace

type *lookup_struct(const char *name, const struct block *block)
{
  type *t = lookup_tag(name, block);
  if (t == nullptr)
    error("No struct type named %s.", name);
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT)
    error("This context has class, union or enum %s, not a struct.", name);
  return t;
}

type *lookup_union(const char *name, const struct block *block)
{
  type *t = lookup_tag(name, block);
  if (t == nullptr)
    error("No union type named %s.", name);
  if (TYPE_CODE(t) == TYPE_CODE_UNION)
    return t;
  // A C++ class declared as a union.
  if (type_code_has_cplus_data(TYPE_CODE(t)) && HAVE_CPLUS_STRUCT(t) && TYPE_DECLARED_TYPE(t) == 1)
    return t;
  error("This context has class, struct or enum %s, not a union.", name);
}

type *lookup_enum(const char *name, const struct block *block)
{
  type *t = lookup_tag(name, block);
  if (t == nullptr)
    error("No enum type named %s.", name);
  if (TYPE_CODE(t) != TYPE_CODE_ENUM)
    error("This context has class, struct or union %s, not an enum.", name);
  return t;
}

type *lookup_template_type(const char *name, type *t, const struct block *block)
{
  // The name is built with a space before the closing bracket, so "vec" with the type int becomes
  // "vec<int >". The symbol has to be recorded in just this spelling to be found. A T without a
  // name leaves the brackets empty.
  std::string full = std::string(name) + "<" + (TYPE_NAME(t) ? TYPE_NAME(t) : "") + " >";
  symbol *sym = lookup_symbol(full.c_str(), block, DOMAIN_VAR, nullptr, nullptr);
  if (sym == nullptr)
    error("No template type named %s.", name);
  if (TYPE_CODE(SYMBOL_TYPE(sym)) != TYPE_CODE_STRUCT)
    error("This context has class, union or enum %s, not a struct.", name);
  return SYMBOL_TYPE(sym);
}

namespace {

type *find_member_type(type *t, const char *name)
{
  t = check_typedef(t);
  int nbases = type_code_has_cplus_data(TYPE_CODE(t)) ? TYPE_N_BASECLASSES(t) : 0;
  // The first nbases fields stand for the base classes and are not members, so the search stops
  // before them. It runs from the last field to the first and compares names without regard to
  // white space.
  for (int i = TYPE_NFIELDS(t) - 1; i >= nbases; i--) {
    const char *t_field_name = TYPE_FIELD_NAME(t, i);
    if (t_field_name != nullptr && strcmp_iw(t_field_name, name) == 0)
      return TYPE_FIELD_TYPE(t, i);
  }
  // Bases are searched after the class's own members, so a member of the class hides one of the
  // same name in a base. Among the bases the last one is tried first.
  for (int i = nbases - 1; i >= 0; i--)
    if (type *found = find_member_type(TYPE_BASECLASS(t, i), name))
      return found;
  return nullptr;
}

[[noreturn]] void not_a_member(type *t, const char *text, const char *name)
{
  // The terminal is taken back and pending output flushed before anything goes to the error
  // stream, so the message cannot appear ahead of earlier output.
  current_program.terminal_ours();
  kiv_flush(kiv_stdout);
  fprintf_unfiltered(kiv_stderr, "Type ");
  // The type as its name shows it (the full type printer prints it in the
  // language's syntax).
  const char *kind = TYPE_CODE(t) == TYPE_CODE_STRUCT  ? "struct "
                     : TYPE_CODE(t) == TYPE_CODE_UNION ? "union "
                     : TYPE_CODE(t) == TYPE_CODE_ENUM  ? "enum "
                                                       : "";
  if (TYPE_NAME(t))
    fprintf_unfiltered(kiv_stderr, "%s", TYPE_NAME(t));
  else if (TYPE_TAG_NAME(t))
    fprintf_unfiltered(kiv_stderr, "%s%s", kind, TYPE_TAG_NAME(t));
  else
    fprintf_unfiltered(kiv_stderr, "%s{...}", kind);
  if (name)
    fprintf_unfiltered(kiv_stderr, " has no component named %s", name);
  // The message is finished by the error text: NAME null leads to the full explanation in TEXT,
  // while a given NAME has been printed already and just the full stop follows.
  error("%s", text);
}

} // namespace

type *lookup_struct_elt_type(type *t, const char *name, int noerr)
{
  // Strips pointers and references at any depth, resolving typedefs between the steps, so a
  // pointer to a pointer to a struct is accepted as well.
  for (;;) {
    t = check_typedef(t);
    if (TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_REF)
      break;
    t = TYPE_TARGET_TYPE(t);
  }
  // This failure raises an error whatever NOERR says. NOERR covers just the case of a struct or
  // union without the member.
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    not_a_member(t, " is not a structure or union type.", nullptr);
  if (type *found = find_member_type(t, name))
    return found;
  if (noerr)
    return nullptr;
  not_a_member(t, ".", name);
}
