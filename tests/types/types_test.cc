// Type records: allocation and ownership, derived and qualified types,
// ranges, arrays, sets and composites, discrete bounds and typedef
// resolution.

#include <gtest/gtest.h>

#include <climits>

#include "debugger/symbols/symfile.h"
#include "debugger/symbols/values/values.h"
#include "tests/types/types_fixture.h"

namespace {

class TypeRecords : public TypesTest {};

TEST_F(TypeRecords, FreshTypeIsUndefinedAndAloneInItsRing)
{
  type *t = alloc_type(nullptr);
  EXPECT_EQ(TYPE_CODE(t), TYPE_CODE_UNDEF);
  EXPECT_EQ(TYPE_VPTR_FIELDNO(t), -1);
  EXPECT_EQ(TYPE_CHAIN(t), t);
  EXPECT_EQ(TYPE_LENGTH(t), 0);
  EXPECT_EQ(TYPE_FLAGS(t), 0);
  EXPECT_EQ(TYPE_OBJFILE(t), nullptr);
  EXPECT_EQ(TYPE_NAME(t), nullptr);
}

TEST_F(TypeRecords, InitTypeSetsCodeLengthFlagsAndName)
{
  type *t = init_type(TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED, "u16", nullptr);
  EXPECT_EQ(TYPE_CODE(t), TYPE_CODE_INT);
  EXPECT_EQ(TYPE_LENGTH(t), 2);
  EXPECT_TRUE(TYPE_UNSIGNED(t));
  EXPECT_STREQ(TYPE_NAME(t), "u16");

  // Plain char's signedness is unspecified.
  EXPECT_EQ(TYPE_FLAGS(init_type(TYPE_CODE_INT, 1, 0, "char", nullptr)), TYPE_FLAG_NOSIGN);
  EXPECT_EQ(TYPE_FLAGS(init_type(TYPE_CODE_INT, 1, 0, "signed char", nullptr)), 0);

  // Aggregates share the default C++ data until they need their own.
  for (int code : {TYPE_CODE_STRUCT, TYPE_CODE_UNION, TYPE_CODE_NAMESPACE})
    EXPECT_EQ(TYPE_CPLUS_SPECIFIC(init_type(code, 0, 0, nullptr, nullptr)), &cplus_struct_default);
  EXPECT_EQ(TYPE_CPLUS_SPECIFIC(init_type(TYPE_CODE_ENUM, 4, 0, nullptr, nullptr)), nullptr);
}

TEST_F(TypeRecords, ObjfileTypesLiveInItsPoolAndAreCounted)
{
  scoped_objfile of;
  char name[] = "my_int";
  type *t = init_type(TYPE_CODE_INT, 4, 0, name, of.get());
  EXPECT_EQ(TYPE_OBJFILE(t), of.get());
  EXPECT_EQ(of.get()->stats.n_types, 1);
  // The name is a copy in the pool, not the caller's text.
  EXPECT_NE(TYPE_NAME(t), name);
  name[0] = 'X';
  EXPECT_STREQ(TYPE_NAME(t), "my_int");

  // Derived types are made on the object file of their base.
  type *p = lookup_pointer_type(t);
  type *r = lookup_reference_type(t);
  type *f = lookup_function_type(t);
  type *c = make_cv_type(1, 0, t, nullptr);
  for (type *d : {p, r, f, c})
    EXPECT_EQ(TYPE_OBJFILE(d), of.get());
  // Three new types; a variant shares the core and counts nothing.
  EXPECT_EQ(of.get()->stats.n_types, 4);

  // Types made without an object file stay on the heap.
  EXPECT_EQ(TYPE_OBJFILE(lookup_pointer_type(builtin_type_int)), nullptr);
}

TEST_F(TypeRecords, PointerTypesAreCachedOnTheirTarget)
{
  scoped_objfile of;
  type *t = init_type(TYPE_CODE_INT, 4, 0, "int", of.get());
  type *p = lookup_pointer_type(t);
  int allocated = of.get()->stats.n_types;
  EXPECT_EQ(lookup_pointer_type(t), p);
  EXPECT_EQ(of.get()->stats.n_types, allocated);
  EXPECT_EQ(TYPE_POINTER_TYPE(t), p);
  EXPECT_EQ(TYPE_CODE(p), TYPE_CODE_PTR);
  EXPECT_EQ(TYPE_TARGET_TYPE(p), t);
  EXPECT_EQ(TYPE_LENGTH(p), 4);
  EXPECT_TRUE(TYPE_UNSIGNED(p));

  type *r = lookup_reference_type(t);
  EXPECT_EQ(lookup_reference_type(t), r);
  EXPECT_EQ(TYPE_CODE(r), TYPE_CODE_REF);
  EXPECT_EQ(TYPE_LENGTH(r), 4);
  EXPECT_FALSE(TYPE_UNSIGNED(r));
  EXPECT_NE(r, p);
}

TEST_F(TypeRecords, MakePointerTypeFillsOrReusesTheSlot)
{
  type *t = init_type(TYPE_CODE_INT, 4, 0, "int", nullptr);

  // An empty slot receives the (new) pointer type.
  type *slot = nullptr;
  type *p = make_pointer_type(t, &slot);
  EXPECT_EQ(slot, p);
  // ... and later the cached one.
  type *slot2 = nullptr;
  EXPECT_EQ(make_pointer_type(t, &slot2), p);
  EXPECT_EQ(slot2, p);

  // A slot holding a type is cleared and becomes the pointer type, keeping
  // its object file.
  scoped_objfile of;
  type *u = init_type(TYPE_CODE_INT, 2, 0, "short", nullptr);
  type *placeholder = init_type(TYPE_CODE_STRUCT, 8, TYPE_FLAG_STUB, "later", of.get());
  type *slot3 = placeholder;
  type *q = make_pointer_type(u, &slot3);
  EXPECT_EQ(q, placeholder);
  EXPECT_EQ(TYPE_CODE(q), TYPE_CODE_PTR);
  EXPECT_EQ(TYPE_TARGET_TYPE(q), u);
  EXPECT_EQ(TYPE_NAME(q), nullptr);
  EXPECT_EQ(TYPE_OBJFILE(q), of.get());
  EXPECT_EQ(TYPE_FLAGS(q), TYPE_FLAG_UNSIGNED);
  // The short type outlives the file the pointer was made in, so it does
  // not keep that pointer as its own: freeing the file would leave it
  // pointing at freed memory.
  EXPECT_EQ(TYPE_POINTER_TYPE(u), nullptr);
  // A slot of the short type's own lifetime is remembered as before.
  type *slot4 = init_type(TYPE_CODE_STRUCT, 8, TYPE_FLAG_STUB, "later", nullptr);
  type *r = make_pointer_type(u, &slot4);
  EXPECT_EQ(TYPE_POINTER_TYPE(u), r);
}

TEST_F(TypeRecords, FunctionTypesAreNeverCached)
{
  type *f1 = lookup_function_type(builtin_type_int);
  type *f2 = lookup_function_type(builtin_type_int);
  EXPECT_NE(f1, f2);
  EXPECT_EQ(TYPE_CODE(f1), TYPE_CODE_FUNC);
  EXPECT_EQ(TYPE_LENGTH(f1), 1);
  EXPECT_EQ(TYPE_TARGET_TYPE(f1), builtin_type_int);
}

TEST_F(TypeRecords, QualifiedVariantsShareTheCoreInOneRing)
{
  type *t = init_type(TYPE_CODE_INT, 4, 0, "int", nullptr);
  type *c = make_cv_type(1, 0, t, nullptr);
  EXPECT_NE(c, t);
  EXPECT_EQ(make_cv_type(1, 0, t, nullptr), c);
  EXPECT_EQ(make_cv_type(0, 0, c, nullptr), t);
  EXPECT_EQ(TYPE_CORE(c), TYPE_CORE(t));
  EXPECT_TRUE(TYPE_CONST(c));
  EXPECT_EQ(TYPE_LENGTH(c), 4);

  type *cv = make_cv_type(1, 1, t, nullptr);
  EXPECT_EQ(TYPE_INSTANCE_FLAGS(cv), TYPE_FLAG_CONST | TYPE_FLAG_VOLATILE);
  // The ring holds the three variants.
  int n = 0;
  type *v = t;
  do {
    n++;
    v = TYPE_CHAIN(v);
  } while (v != t);
  EXPECT_EQ(n, 3);

  // A variant keeps its own pointer type.
  EXPECT_NE(lookup_pointer_type(c), lookup_pointer_type(t));
  EXPECT_EQ(TYPE_TARGET_TYPE(lookup_pointer_type(c)), c);
}

// A type gets its record of caches and ring only once it has a cached
// pointer or reference type or another variant, and each variant has a
// record of its own: the caches of one variant are never another's.
TEST_F(TypeRecords, CachesAndRingAreEachVariantsOwn)
{
  scoped_objfile of;
  type *t = init_type(TYPE_CODE_INT, 4, 0, "int", of.get());
  type *alone = init_type(TYPE_CODE_INT, 2, 0, "short", of.get());
  EXPECT_EQ(t->links, nullptr);
  // Setting what a type already has (no cache, alone) makes nothing.
  set_type_pointer_type(t, nullptr);
  set_type_reference_type(t, nullptr);
  set_type_chain(t, t);
  EXPECT_EQ(t->links, nullptr);

  type *r = lookup_reference_type(t);
  ASSERT_NE(t->links, nullptr);
  EXPECT_EQ(TYPE_REFERENCE_TYPE(t), r);
  EXPECT_EQ(TYPE_POINTER_TYPE(t), nullptr);
  EXPECT_EQ(TYPE_CHAIN(t), t);
  EXPECT_EQ(r->links, nullptr);

  type *c = make_cv_type(1, 0, t, nullptr);
  ASSERT_NE(c->links, nullptr);
  EXPECT_NE(c->links, t->links);
  EXPECT_EQ(TYPE_CHAIN(t), c);
  EXPECT_EQ(TYPE_CHAIN(c), t);
  EXPECT_EQ(TYPE_REFERENCE_TYPE(c), nullptr);
  type *pt = lookup_pointer_type(t), *pc = lookup_pointer_type(c);
  EXPECT_NE(pt, pc);
  EXPECT_EQ(TYPE_POINTER_TYPE(t), pt);
  EXPECT_EQ(TYPE_POINTER_TYPE(c), pc);
  EXPECT_EQ(TYPE_TARGET_TYPE(pc), c);
  EXPECT_EQ(TYPE_REFERENCE_TYPE(t), r);
  // Asked again, the cache answers; a type never derived from has none.
  EXPECT_EQ(lookup_pointer_type(t), pt);
  EXPECT_EQ(alone->links, nullptr);
  EXPECT_EQ(TYPE_CHAIN(alone), alone);
}

// Whether the ring from T comes back to T within a few steps, and its size.
static int ring_size(type *t)
{
  type *v = t;
  for (int n = 1; n <= 16; n++) {
    v = TYPE_CHAIN(v);
    if (v == t)
      return n;
  }
  return -1;
}

TEST_F(TypeRecords, VariantsOfATypeFilledInLaterStayInItsRing)
{
  // A volatile of a type not yet defined; the type then filled in as a
  // pointer, a function, a member and a method type in its record.
  const struct {
    const char *what;
    void (*fill)(type **slot);
    int length;
  } fillers[] = {
      {"pointer", [](type **slot) { make_pointer_type(builtin_type_int, slot); }, 4},
      {"function", [](type **slot) { make_function_type(builtin_type_int, slot); }, 1},
      {"member",
       [](type **slot) { smash_to_member_type(*slot, builtin_type_int, builtin_type_int); }, 1},
      {"method",
       [](type **slot) {
         smash_to_method_type(*slot, builtin_type_int, builtin_type_int, nullptr, 0, 0);
       },
       1},
  };
  for (const auto &f : fillers) {
    SCOPED_TRACE(f.what);
    scoped_objfile of;
    type *forward = alloc_type(of.get());
    type *v = make_cv_type(0, 1, forward, nullptr);
    type *slot = forward;
    // The pointer to int made first, so that the filler's cache has it.
    lookup_pointer_type(builtin_type_int);
    f.fill(&slot);
    EXPECT_EQ(slot, forward);
    ASSERT_EQ(ring_size(v), 2);
    ASSERT_EQ(ring_size(forward), 2);
    EXPECT_EQ(TYPE_CORE(v), TYPE_CORE(forward));
    EXPECT_EQ(TYPE_LENGTH(v), f.length);
    // The const of the volatile joins the same ring.
    type *cv = make_cv_type(1, 1, v, nullptr);
    EXPECT_EQ(ring_size(cv), 3);
    EXPECT_EQ(make_cv_type(0, 1, cv, nullptr), v);
  }

  // A stub with a variant of its own that takes its complete type: the
  // stub leaves its ring, and both rings stay rings.
  type *complete = init_type(TYPE_CODE_STRUCT, 8, 0, "pair", nullptr);
  type *stub = init_type(TYPE_CODE_STRUCT, 0, TYPE_FLAG_STUB, "pair", nullptr);
  type *const_stub = make_cv_type(1, 0, stub, nullptr);
  type *slot = stub;
  EXPECT_EQ(make_cv_type(0, 1, complete, &slot), stub);
  EXPECT_EQ(ring_size(complete), 2);
  ASSERT_EQ(ring_size(const_stub), 1);
  type *cv_stub = make_cv_type(1, 1, const_stub, nullptr);
  EXPECT_EQ(TYPE_INSTANCE_FLAGS(cv_stub), TYPE_FLAG_CONST | TYPE_FLAG_VOLATILE);
  EXPECT_EQ(ring_size(const_stub), 2);
}

TEST_F(TypeRecords, AStubOfAnotherObjfileTakesACopyOfTheCompleteCore)
{
  scoped_objfile reader, other;
  type *complete = init_type(TYPE_CODE_STRUCT, 12, 0, "point", other.get());
  type *stub = init_type(TYPE_CODE_STRUCT, 0, TYPE_FLAG_STUB, "point", reader.get());
  type *slot = stub;
  type *result = make_cv_type(0, 0, complete, &slot);
  // The unqualified variant of the complete type already exists ...
  EXPECT_EQ(result, complete);
  EXPECT_EQ(slot, complete);
  // ... and the stub now carries its own copy of the complete core.
  EXPECT_NE(TYPE_CORE(stub), TYPE_CORE(complete));
  EXPECT_EQ(TYPE_LENGTH(stub), 0);
  EXPECT_FALSE(TYPE_STUB(stub));
  EXPECT_STREQ(TYPE_NAME(stub), "point");
  EXPECT_EQ(TYPE_OBJFILE(stub), other.get());

  // A complete type of another object file may not be overwritten.
  type *not_stub = init_type(TYPE_CODE_STRUCT, 4, 0, "other", reader.get());
  type *slot2 = not_stub;
  EXPECT_EQ(internal_error_of([&] { make_cv_type(1, 0, complete, &slot2); }),
            "make_cv_type: Assertion `TYPE_OBJFILE (*typeptr) == TYPE_OBJFILE (type) || "
            "TYPE_STUB (*typeptr)' failed.");
}

TEST_F(TypeRecords, AddressSpaces)
{
  EXPECT_EQ(address_space_name_to_int("code"), TYPE_FLAG_CODE_SPACE);
  EXPECT_EQ(address_space_name_to_int("data"), TYPE_FLAG_DATA_SPACE);
  EXPECT_STREQ(address_space_int_to_name(TYPE_FLAG_CODE_SPACE), "code");
  EXPECT_STREQ(address_space_int_to_name(TYPE_FLAG_DATA_SPACE), "data");
  EXPECT_EQ(address_space_int_to_name(0), nullptr);
  // The i386 knows no address classes.
  EXPECT_EQ(address_space_int_to_name(TYPE_FLAG_ADDRESS_CLASS_1), nullptr);
  EXPECT_EQ(error_of([] { address_space_name_to_int("far"); }),
            "Unknown address space specifier: \"far\"");

  // A new space replaces the old one and keeps the qualifiers.
  type *t = init_type(TYPE_CODE_INT, 4, 0, "int", nullptr);
  type *c = make_cv_type(1, 0, t, nullptr);
  type *code = make_type_with_address_space(c, TYPE_FLAG_CODE_SPACE);
  EXPECT_EQ(TYPE_INSTANCE_FLAGS(code), TYPE_FLAG_CONST | TYPE_FLAG_CODE_SPACE);
  type *data = make_type_with_address_space(code, TYPE_FLAG_DATA_SPACE);
  EXPECT_EQ(TYPE_INSTANCE_FLAGS(data), TYPE_FLAG_CONST | TYPE_FLAG_DATA_SPACE);
  EXPECT_EQ(make_type_with_address_space(c, TYPE_FLAG_CODE_SPACE), code);
}

TEST_F(TypeRecords, ReplaceTypeCopiesTheCoreAndEveryVariantsLength)
{
  type *t = init_type(TYPE_CODE_STRUCT, 0, TYPE_FLAG_STUB, "s", nullptr);
  type *c = make_cv_type(1, 0, t, nullptr);
  type *full = init_type(TYPE_CODE_STRUCT, 24, 0, "s", nullptr);
  replace_type(t, full);
  EXPECT_EQ(TYPE_LENGTH(t), 24);
  EXPECT_EQ(TYPE_LENGTH(c), 24);
  EXPECT_FALSE(TYPE_STUB(c));

  type *u = init_type(TYPE_CODE_INT, 4, 0, "u", nullptr);
  type *cu = make_cv_type(1, 0, init_type(TYPE_CODE_INT, 4, 0, "v", nullptr), nullptr);
  EXPECT_EQ(internal_error_of([&] { replace_type(u, cu); }),
            "replace_type: Assertion `TYPE_INSTANCE_FLAGS (ntype) == TYPE_INSTANCE_FLAGS (type)' "
            "failed.");
}

TEST_F(TypeRecords, RangesArraysStringsAndSets)
{
  type *range = create_range_type(nullptr, builtin_type_int, 2, 11);
  EXPECT_EQ(TYPE_CODE(range), TYPE_CODE_RANGE);
  EXPECT_EQ(TYPE_LENGTH(range), 4);
  EXPECT_EQ(TYPE_TARGET_TYPE(range), builtin_type_int);
  EXPECT_TRUE(TYPE_UNSIGNED(range));
  ASSERT_EQ(TYPE_NFIELDS(range), 2);
  EXPECT_EQ(TYPE_FIELD_TYPE(range, 0), builtin_type_int);
  EXPECT_FALSE(TYPE_UNSIGNED(create_range_type(nullptr, builtin_type_int, -1, 1)));

  type *array = create_array_type(nullptr, builtin_type_short, range);
  EXPECT_EQ(TYPE_CODE(array), TYPE_CODE_ARRAY);
  EXPECT_EQ(TYPE_LENGTH(array), 20);
  EXPECT_EQ(TYPE_TARGET_TYPE(array), builtin_type_short);
  EXPECT_EQ(TYPE_FIELD_TYPE(array, 0), range);
  EXPECT_FALSE(TYPE_TARGET_STUB(array));

  type *string = create_string_type(nullptr, create_range_type(nullptr, builtin_type_int, 0, 7));
  EXPECT_EQ(TYPE_CODE(string), TYPE_CODE_STRING);
  EXPECT_EQ(TYPE_LENGTH(string), 8);
  EXPECT_EQ(TYPE_CODE(TYPE_TARGET_TYPE(string)), TYPE_CODE_INT);
  EXPECT_STREQ(TYPE_NAME(TYPE_TARGET_TYPE(string)), "char");

  type *set = create_set_type(nullptr, create_range_type(nullptr, builtin_type_int, 0, 9));
  EXPECT_EQ(TYPE_CODE(set), TYPE_CODE_SET);
  EXPECT_EQ(TYPE_LENGTH(set), 2);
  EXPECT_TRUE(TYPE_UNSIGNED(set));
  // A damaged file's domain: reversed bounds have no members, and the
  // whole 64-bit range of a long long more than a type's length holds.
  EXPECT_EQ(
      TYPE_LENGTH(create_set_type(nullptr, create_range_type(nullptr, builtin_type_int, 5, 2))), 0);
  type *wide = init_type(TYPE_CODE_INT, 8, 0, "long long", nullptr);
  EXPECT_EQ(TYPE_LENGTH(create_set_type(nullptr, wide)), INT_MAX);
  // A stub domain leaves the size open.
  type *stub_domain = init_type(TYPE_CODE_ENUM, 0, TYPE_FLAG_STUB, "e", nullptr);
  type *open_set = create_set_type(nullptr, stub_domain);
  EXPECT_EQ(TYPE_LENGTH(open_set), 0);
  EXPECT_FALSE(TYPE_UNSIGNED(open_set));

  // A result type is filled in place.
  type *result = alloc_type(nullptr);
  EXPECT_EQ(create_range_type(result, builtin_type_int, 0, 1), result);
}

TEST_F(TypeRecords, AnArrayOfAStubGetsItsLengthOnceTheElementIsComplete)
{
  type *elt = init_type(TYPE_CODE_STRUCT, 0, TYPE_FLAG_STUB, "later", nullptr);
  type *array = create_array_type(nullptr, elt, create_range_type(nullptr, builtin_type_int, 0, 4));
  EXPECT_EQ(TYPE_LENGTH(array), 0);
  EXPECT_TRUE(TYPE_TARGET_STUB(array));
  // Still a stub: nothing changes.
  EXPECT_EQ(check_typedef(array), array);
  EXPECT_TRUE(TYPE_TARGET_STUB(array));

  replace_type(elt, init_type(TYPE_CODE_STRUCT, 6, 0, "later", nullptr));
  EXPECT_EQ(check_typedef(array), array);
  EXPECT_EQ(TYPE_LENGTH(array), 30);
  EXPECT_FALSE(TYPE_TARGET_STUB(array));

  // A damaged file's bounds in reverse (16..0) make an empty array, when
  // the array is made and when its length is worked out later: a negative
  // length would be taken for a huge one by every copy of its bytes.
  EXPECT_EQ(TYPE_LENGTH(create_array_type(nullptr, builtin_type_short,
                                          create_range_type(nullptr, builtin_type_int, 16, 0))),
            0);
  type *later = init_type(TYPE_CODE_STRUCT, 0, TYPE_FLAG_STUB, "later2", nullptr);
  type *reversed =
      create_array_type(nullptr, later, create_range_type(nullptr, builtin_type_int, 16, 0));
  replace_type(later, init_type(TYPE_CODE_STRUCT, 6, 0, "later2", nullptr));
  check_typedef(reversed);
  EXPECT_EQ(TYPE_LENGTH(reversed), 0);

  // A range over a stub index type waits the same way.
  type *index = init_type(TYPE_CODE_ENUM, 0, TYPE_FLAG_STUB, "idx", nullptr);
  type *range = create_range_type(nullptr, index, 0, 3);
  EXPECT_TRUE(TYPE_TARGET_STUB(range));
  replace_type(index, init_type(TYPE_CODE_ENUM, 2, 0, "idx", nullptr));
  check_typedef(range);
  EXPECT_EQ(TYPE_LENGTH(range), 2);
  EXPECT_FALSE(TYPE_TARGET_STUB(range));
}

TEST_F(TypeRecords, CompositeTypesLayOutTheirFields)
{
  type *s = init_composite_type("pair", TYPE_CODE_STRUCT);
  EXPECT_STREQ(TYPE_TAG_NAME(s), "pair");
  EXPECT_EQ(TYPE_NAME(s), nullptr);
  append_composite_type_field(s, "a", builtin_type_int64);
  append_composite_type_field(s, "b", builtin_type_int32);
  EXPECT_EQ(TYPE_LENGTH(s), 12);
  ASSERT_EQ(TYPE_NFIELDS(s), 2);
  EXPECT_EQ(TYPE_FIELD_BITPOS(s, 0), 0);
  EXPECT_EQ(TYPE_FIELD_BITPOS(s, 1), 64);
  EXPECT_STREQ(TYPE_FIELD_NAME(s, 1), "b");

  type *u = init_composite_type("either", TYPE_CODE_UNION);
  append_composite_type_field(u, "small", builtin_type_int8);
  append_composite_type_field(u, "big", builtin_type_int64);
  append_composite_type_field(u, "mid", builtin_type_int32);
  EXPECT_EQ(TYPE_LENGTH(u), 8);
  EXPECT_EQ(TYPE_FIELD_BITPOS(u, 2), 0);

  EXPECT_EQ(internal_error_of([] { init_composite_type("bad", TYPE_CODE_ENUM); }),
            "init_composite_type: Assertion `code == TYPE_CODE_STRUCT || code == "
            "TYPE_CODE_UNION' failed.");
}

TEST_F(TypeRecords, MembersMethodsAndCplusData)
{
  scoped_objfile of;
  type *cls = init_type(TYPE_CODE_STRUCT, 8, 0, "A", of.get());
  type *member = lookup_member_type(builtin_type_int, cls);
  EXPECT_EQ(TYPE_CODE(member), TYPE_CODE_MEMBER);
  EXPECT_EQ(TYPE_TARGET_TYPE(member), builtin_type_int);
  EXPECT_EQ(TYPE_DOMAIN_TYPE(member), cls);
  EXPECT_EQ(TYPE_OBJFILE(member), of.get());
  EXPECT_EQ(TYPE_LENGTH(member), 1);

  type *stub = allocate_stub_method(builtin_type_void);
  EXPECT_EQ(TYPE_CODE(stub), TYPE_CODE_METHOD);
  EXPECT_TRUE(TYPE_STUB(stub));
  EXPECT_EQ(TYPE_TARGET_TYPE(stub), builtin_type_void);

  field args[2] = {};
  args[0].type = lookup_pointer_type(cls);
  args[1].type = builtin_type_int;
  smash_to_method_type(stub, cls, builtin_type_long, args, 2, 1);
  EXPECT_EQ(TYPE_CODE(stub), TYPE_CODE_METHOD);
  EXPECT_FALSE(TYPE_STUB(stub));
  EXPECT_TRUE(TYPE_VARARGS(stub));
  EXPECT_EQ(TYPE_NFIELDS(stub), 2);
  EXPECT_EQ(TYPE_FIELDS(stub), args);
  EXPECT_EQ(TYPE_DOMAIN_TYPE(stub), cls);
  EXPECT_EQ(TYPE_TARGET_TYPE(stub), builtin_type_long);

  EXPECT_FALSE(HAVE_CPLUS_STRUCT(cls));
  allocate_cplus_struct_type(cls);
  ASSERT_TRUE(HAVE_CPLUS_STRUCT(cls));
  cplus_struct_type *own = TYPE_CPLUS_SPECIFIC(cls);
  allocate_cplus_struct_type(cls);
  EXPECT_EQ(TYPE_CPLUS_SPECIFIC(cls), own);
  EXPECT_EQ(TYPE_N_BASECLASSES(cls), 0);
}

type *make_enum(std::initializer_list<int> values)
{
  type *t = init_type(TYPE_CODE_ENUM, 4, 0, "e", nullptr);
  TYPE_NFIELDS(t) = values.size();
  TYPE_FIELDS(t) = static_cast<field *>(xcalloc(values.size() + 1, sizeof(field)));
  int i = 0;
  for (int v : values)
    TYPE_FIELD_BITPOS(t, i++) = v;
  return t;
}

TEST_F(TypeRecords, DiscreteBounds)
{
  struct bounds_case {
    const char *what;
    type *t;
    int result;
    LONGEST low, high;
  };
  const bounds_case cases[] = {
      {"range", create_range_type(nullptr, builtin_type_int, -3, 7), 1, -3, 7},
      {"enum -1 3", make_enum({3, -1, 0}), 0, -1, 3},
      {"enum without values", make_enum({}), 0, 0, -1},
      {"bool", init_type(TYPE_CODE_BOOL, 1, 0, "bool", nullptr), 0, 0, 1},
      {"signed char", builtin_type_signed_char, 0, -128, 127},
      {"unsigned int", builtin_type_unsigned_int, 0, 0, 4294967295LL},
      {"int", builtin_type_int, 0, -2147483648LL, 2147483647},
      {"long long", builtin_type_long_long, 0, INT64_MIN, INT64_MAX},
      {"unsigned long long", builtin_type_unsigned_long_long, 0, 0, -1},
      {"true character", init_type(TYPE_CODE_CHAR, 2, 0, "wchar", nullptr), 0, 0, 65535},
  };
  for (const bounds_case &c : cases) {
    LONGEST low = 99, high = 99;
    EXPECT_EQ(get_discrete_bounds(c.t, &low, &high), c.result) << c.what;
    EXPECT_EQ(low, c.low) << c.what;
    EXPECT_EQ(high, c.high) << c.what;
  }

  // The failures leave the outputs alone.
  for (type *t :
       {builtin_type_int128, builtin_type_double, lookup_pointer_type(builtin_type_int)}) {
    LONGEST low = 99, high = 98;
    EXPECT_EQ(get_discrete_bounds(t, &low, &high), -1);
    EXPECT_EQ(low, 99);
    EXPECT_EQ(high, 98);
  }

  // An enum of non-negative values becomes unsigned; a negative one stays
  // signed.
  type *neg = make_enum({-1, 3});
  type *pos = make_enum({0, 5});
  LONGEST low, high;
  get_discrete_bounds(neg, &low, &high);
  get_discrete_bounds(pos, &low, &high);
  EXPECT_FALSE(TYPE_UNSIGNED(neg));
  EXPECT_TRUE(TYPE_UNSIGNED(pos));
}

TEST_F(TypeRecords, CheckTypedefFollowsChainsAndFixesTheLength)
{
  type *inner = init_type(TYPE_CODE_TYPEDEF, 0, 0, "myint", nullptr);
  TYPE_TARGET_TYPE(inner) = builtin_type_int;
  type *outer = init_type(TYPE_CODE_TYPEDEF, 0, 0, "myint2", nullptr);
  TYPE_TARGET_TYPE(outer) = inner;
  EXPECT_EQ(check_typedef(outer), builtin_type_int);
  // The type first passed in learns the length.
  EXPECT_EQ(TYPE_LENGTH(outer), 4);
  EXPECT_EQ(check_typedef(builtin_type_int), builtin_type_int);

  // Qualifiers of the reached type survive.
  type *c = make_cv_type(1, 0, builtin_type_int, nullptr);
  type *td = init_type(TYPE_CODE_TYPEDEF, 0, 0, "cint", nullptr);
  TYPE_TARGET_TYPE(td) = c;
  EXPECT_EQ(check_typedef(td), c);
}

TEST_F(TypeRecords, UnresolvedTypedefs)
{
  // While a symbol table is read nothing is looked up.
  type *td = init_type(TYPE_CODE_TYPEDEF, 0, 0, "nowhere_t", nullptr);
  currently_reading_symtab = 1;
  EXPECT_EQ(check_typedef(td), td);
  EXPECT_EQ(TYPE_TARGET_TYPE(td), nullptr);
  currently_reading_symtab = 0;

  // A name that finds nothing resolves to an unknown type, once.
  type *unknown = check_typedef(td);
  EXPECT_NE(unknown, td);
  EXPECT_EQ(TYPE_CODE(unknown), TYPE_CODE_UNDEF);
  EXPECT_EQ(TYPE_TARGET_TYPE(td), unknown);
  EXPECT_EQ(check_typedef(td), unknown);

  // A nameless one is a complaint and the error type: returned as it
  // is, it would be a typedef every resolution gives back.  A nameless
  // stub of another kind comes back as it is.
  type *nameless = init_type(TYPE_CODE_TYPEDEF, 0, 0, nullptr, nullptr);
  EXPECT_EQ(check_typedef(nameless), builtin_type_error);
  type *nameless_stub = init_type(TYPE_CODE_ENUM, 0, TYPE_FLAG_STUB, nullptr, nullptr);
  EXPECT_EQ(check_typedef(nameless_stub), nameless_stub);
}

TEST_F(TypeRecords, LoopsMadeByBrokenDebugInformationEnd)
{
  // typedef a b; typedef b a;
  type *a = init_type(TYPE_CODE_TYPEDEF, 0, 0, "a", nullptr);
  type *b = init_type(TYPE_CODE_TYPEDEF, 0, 0, "b", nullptr);
  TYPE_TARGET_TYPE(a) = b;
  TYPE_TARGET_TYPE(b) = a;
  // A loop is the error type, never one of the typedefs: a caller that
  // resolves until no typedef is left must end.
  EXPECT_EQ(check_typedef(a), builtin_type_error);
  EXPECT_EQ(check_typedef(b), builtin_type_error);
  type *self = init_type(TYPE_CODE_TYPEDEF, 0, 0, "self", nullptr);
  TYPE_TARGET_TYPE(self) = self;
  ASSERT_EQ(check_typedef(self), builtin_type_error);
  const unsigned char bytes[4] = {1, 0, 0, 0};
  EXPECT_EQ(error_of([&] { unpack_long(self, bytes); }), "Value can't be converted to integer.");

  // An array whose element is itself, still waiting for its length.
  type *array = create_array_type(nullptr, builtin_type_int,
                                  create_range_type(nullptr, builtin_type_int, 0, 1));
  TYPE_TARGET_TYPE(array) = array;
  TYPE_FLAGS(array) |= TYPE_FLAG_TARGET_STUB;
  EXPECT_EQ(check_typedef(array), array);
}

TEST_F(TypeRecords, Predicates)
{
  EXPECT_TRUE(can_dereference(lookup_pointer_type(builtin_type_int)));
  EXPECT_FALSE(can_dereference(lookup_pointer_type(builtin_type_void)));
  EXPECT_FALSE(can_dereference(builtin_type_int));
  EXPECT_FALSE(can_dereference(nullptr));
  for (type *t : {builtin_type_int, builtin_type_bool, builtin_type_true_char,
                  create_range_type(nullptr, builtin_type_int, 0, 1), make_enum({1})})
    EXPECT_TRUE(is_integral_type(t)) << TYPE_NAME(t);
  for (type *t : {builtin_type_double, builtin_type_void, builtin_type_complex})
    EXPECT_FALSE(is_integral_type(t)) << TYPE_NAME(t);

  type *s = init_type(TYPE_CODE_STRUCT, 4, 0, "struct s", nullptr);
  EXPECT_STREQ(type_name_no_tag(s), "struct s");
  TYPE_TAG_NAME(s) = const_cast<char *>("s");
  EXPECT_STREQ(type_name_no_tag(s), "s");
}

} // namespace
