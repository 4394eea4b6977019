// Member lookup over hand-built class types (single, multiple and virtual
// inheritance, anonymous unions, pointers to pointers), destructor names,
// C++ class facts, and overload ranking.

#include <gtest/gtest.h>

#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "tests/values/values_fixture.h"

namespace {

using bytes = std::vector<unsigned char>;

class MemberTest : public ValuesTest {
 protected:
  // Gives T base classes (type, byte offset or virtual-table offset,
  // virtual flag) as its first fields.
  struct base {
    type *t;
    int offset;
    bool is_virtual;
  };
  static type *derive(const char *name, int length, const std::vector<base> &bases,
                      const std::vector<member> &own)
  {
    std::vector<member> all;
    for (const base &b : bases)
      all.push_back({TYPE_NAME(b.t), b.t, b.offset * 8, 0});
    all.insert(all.end(), own.begin(), own.end());
    type *t = make_struct(name, length, all);
    allocate_cplus_struct_type(t);
    TYPE_N_BASECLASSES(t) = static_cast<short>(bases.size());
    auto *bits = static_cast<unsigned char *>(xcalloc(1, 8));
    for (size_t i = 0; i < bases.size(); i++)
      if (bases[i].is_virtual)
        B_SET(bits, static_cast<int>(i));
    TYPE_CPLUS_SPECIFIC(t)->virtual_field_bits = bits;
    return t;
  }

  // Gives T one method group NAME with overloads of the given parameter
  // types (the object pointer first for non-static ones).
  static void add_methods(type *t, const char *name, const std::vector<std::vector<type *>> &sigs,
                          const std::vector<int> &voffsets)
  {
    allocate_cplus_struct_type(t);
    auto *list = static_cast<method_fieldlist *>(xcalloc(1, sizeof(method_fieldlist)));
    list->name = const_cast<char *>(name);
    list->length = static_cast<int>(sigs.size());
    list->methods = static_cast<method_field *>(xcalloc(sigs.size(), sizeof(method_field)));
    for (size_t i = 0; i < sigs.size(); i++) {
      auto *args = static_cast<field *>(xcalloc(sigs[i].size() + 1, sizeof(field)));
      for (size_t j = 0; j < sigs[i].size(); j++)
        args[j].type = sigs[i][j];
      type *mtype = init_type(TYPE_CODE_METHOD, 1, 0, nullptr, nullptr);
      smash_to_method_type(mtype, t, builtin_type_void, args, static_cast<int>(sigs[i].size()), 0);
      list->methods[i].type = mtype;
      list->methods[i].physname = xstrprintf("_ZN%zu%s%zu%sE%zu", strlen(TYPE_NAME(t)),
                                             TYPE_NAME(t), strlen(name), name, i);
      list->methods[i].voffset = static_cast<unsigned>(voffsets[i]);
    }
    TYPE_NFN_FIELDS(t) = 1;
    TYPE_FN_FIELDLISTS(t) = list;
  }

  static value *member_of(value *obj, const char *name)
  {
    int static_memfunc = 0;
    return value_struct_elt(&obj, nullptr, name, &static_memfunc, "structure");
  }
};

TEST_F(MemberTest, SingleAndMultipleInheritance)
{
  type *a = make_struct("A", 4, {{"a", builtin_type_int, 0, 0}});
  type *b = make_struct("B", 4, {{"b", builtin_type_int, 0, 0}});
  type *c = derive("C", 12, {{a, 0, false}, {b, 4, false}}, {{"c", builtin_type_int, 64, 0}});
  serve(0x1000, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
  value *obj = value_at_lazy(c, 0x1000, nullptr);

  struct row {
    const char *name;
    LONGEST want;
    int offset;
  } rows[] = {{"a", 1, 0}, {"b", 2, 4}, {"c", 3, 8}};
  for (const row &r : rows) {
    value *m = member_of(obj, r.name);
    EXPECT_EQ(value_as_long(m), r.want) << r.name;
    EXPECT_EQ(VALUE_OFFSET(m), r.offset) << r.name;
    EXPECT_EQ(VALUE_LVAL(m), LVAL_MEMORY);
  }
  EXPECT_EQ(error_of([&] { member_of(obj, "z"); }), "There is no member named z.");
  EXPECT_EQ(error_of([&] { member_of(value_from_longest(builtin_type_int, 1), "a"); }),
            "Attempt to extract a component of a value that is not a structure.");

  // Through a pointer to a pointer.
  serve(0x3000, {0x00, 0x10, 0, 0, 0x00, 0x30, 0, 0});
  type *cpp = lookup_pointer_type(lookup_pointer_type(c));
  value *pp = value_at_lazy(cpp, 0x3004, nullptr);
  EXPECT_EQ(value_as_long(member_of(pp, "b")), 2);

  // Casts between pointers to the class and to its second base adjust the
  // address by the base's position.
  value *cp = value_from_pointer(lookup_pointer_type(c), 0x1000);
  value *bp = value_cast(lookup_pointer_type(b), cp);
  EXPECT_EQ(value_as_address(bp), 0x1004u);
  value *back = value_cast(lookup_pointer_type(c), bp);
  EXPECT_EQ(value_as_address(back), 0x1000u);
  // A struct cast to a base is that base part.
  value *bpart = value_cast(b, obj);
  EXPECT_EQ(value_as_long(value_field(bpart, 0)), 2);

  EXPECT_EQ(is_ancestor(a, c), 1);
  EXPECT_EQ(is_ancestor(c, a), 0);
  EXPECT_EQ(check_field(obj, "b"), 1);
  EXPECT_EQ(check_field(obj, "q"), 0);
}

TEST_F(MemberTest, MembersNamedThroughTheirClass)
{
  type *a = make_struct("A", 4, {{"a", builtin_type_int, 0, 0}});
  type *b = make_struct("B", 4, {{"b", builtin_type_int, 0, 0}});
  type *c = derive("C", 12, {{a, 0, false}, {b, 4, false}},
                   {{"c", builtin_type_int, 64, 0}, {"bits", builtin_type_int, 72, 3}});
  add_methods(c, "vf", {{lookup_pointer_type(c)}}, {5});
  struct row {
    const char *name;
    LONGEST want;
  } rows[] = {{"c", 8}, {"b", 4}, {"a", 0}, {"vf", 0x80000003LL}};
  for (const row &r : rows) {
    value *v = value_aggregate_elt(c, r.name, 0);
    ASSERT_NE(v, nullptr) << r.name;
    EXPECT_EQ(TYPE_CODE(VALUE_TYPE(v)), TYPE_CODE_REF) << r.name;
    EXPECT_EQ(TYPE_CODE(TYPE_TARGET_TYPE(VALUE_TYPE(v))), TYPE_CODE_MEMBER) << r.name;
    // The offset (or virtual-table index) is the reference's own bits.
    EXPECT_EQ(extract_unsigned_integer(VALUE_CONTENTS_RAW(v), 4), static_cast<ULONGEST>(r.want))
        << r.name;
  }
  EXPECT_EQ(error_of([&] { value_aggregate_elt(c, "bits", 0); }),
            "pointers to bitfield members not allowed");
  EXPECT_EQ(error_of([&] { value_aggregate_elt(c, "~C", 0); }),
            "member pointers to destructors not implemented yet");
  EXPECT_EQ(value_aggregate_elt(c, "none", 0), nullptr);

  // Member types through pointers and bases.
  EXPECT_EQ(lookup_struct_elt_type(lookup_pointer_type(c), "b", 0), builtin_type_int);
  EXPECT_EQ(lookup_struct_elt_type(c, "q", 1), nullptr);
  clear();
  EXPECT_EQ(error_of([&] { lookup_struct_elt_type(c, "q", 0); }), ".");
  EXPECT_EQ(err(), "Type C has no component named q.\n");
  clear();
  EXPECT_EQ(error_of([&] { lookup_struct_elt_type(builtin_type_int, "q", 0); }),
            " is not a structure or union type.");
  EXPECT_EQ(err(), "Type int is not a structure or union type.\n");
}

TEST_F(MemberTest, VirtualBaseFoundThroughTheVirtualTable)
{
  // struct V { int v; };  struct D : virtual V { int d; };  D holds its
  // table pointer at 0, d at 4 and the V part at 8; the table's entry 12
  // bytes before the address point holds that 8.
  type *v = make_struct("V", 4, {{"v", builtin_type_int, 0, 0}});
  type *d = derive("D", 12, {{v, -12, true}},
                   {{"_vptr.D", builtin_type_void_data_ptr, 0, 0}, {"d", builtin_type_int, 32, 0}});
  TYPE_VPTR_FIELDNO(d) = 1;
  TYPE_VPTR_BASETYPE(d) = d;
  serve(0x1000, {0x10, 0x20, 0, 0, 11, 0, 0, 0, 22, 0, 0, 0});
  serve(0x2000, {0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  value *obj = value_at_lazy(d, 0x1000, nullptr);
  EXPECT_EQ(value_as_long(member_of(obj, "d")), 11);
  value *vv = member_of(obj, "v");
  EXPECT_EQ(value_as_long(vv), 22);
  EXPECT_EQ(VALUE_ADDRESS(vv) + VALUE_OFFSET(vv), 0x1008u);
  EXPECT_EQ(virtual_base_list_length(d), 1);
  EXPECT_EQ(has_vtable(d), 1);
  EXPECT_EQ(has_vtable(v), 0);

  // A misaligned table offset is refused.
  type *bad = derive("Bad", 12, {{v, -14, true}}, {{"d", builtin_type_int, 32, 0}});
  value *bobj = value_at_lazy(bad, 0x1000, nullptr);
  EXPECT_EQ(error_of([&] { member_of(bobj, "v"); }), "Misaligned vbase offset.");
  type *pos = derive("Pos", 12, {{v, 4, true}}, {{"d", builtin_type_int, 32, 0}});
  EXPECT_EQ(error_of([&] { member_of(value_at_lazy(pos, 0x1000, nullptr), "v"); }),
            "Expected a negative vbase offset (old compiler?)");
}

TEST_F(MemberTest, VirtualFunctionsFromTheTable)
{
  // struct P { virtual void f(); virtual void g(); int x; }: the table
  // pointer at 0; g is entry 1 (stored offset 3).
  type *p = make_struct(
      "P", 8, {{"_vptr.P", builtin_type_void_data_ptr, 0, 0}, {"x", builtin_type_int, 32, 0}});
  TYPE_VPTR_FIELDNO(p) = 0;
  TYPE_VPTR_BASETYPE(p) = p;
  type *pp = lookup_pointer_type(p);
  add_methods(p, "g", {{pp}}, {3});
  serve(0x1000, {0x08, 0x20, 0, 0, 5, 0, 0, 0});
  serve(0x2000, {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x50, 0, 0, 0x00, 0x60, 0, 0});
  value *obj = value_at_lazy(p, 0x1000, nullptr);
  method_field *f = TYPE_FN_FIELDLIST1(p, 0);
  value *fn = value_virtual_fn_field(&obj, f, 0, p, 0);
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(value_as_address(fn), 0x6000u);
  EXPECT_EQ(TYPE_TARGET_TYPE(VALUE_TYPE(fn)), f[0].type);
  // The object comes back as its address.
  EXPECT_EQ(value_as_address(obj), 0x1000u);
  // Through the method search with a fitting argument list.
  value *obj2 = value_at_lazy(p, 0x1000, nullptr);
  value *args[] = {value_from_pointer(pp, 0x1000), nullptr};
  int static_memfunc = 0;
  value *found = value_struct_elt(&obj2, args, "g", &static_memfunc, "structure");
  EXPECT_EQ(value_as_address(found), 0x6000u);

  type *novptr = make_struct("N", 4, {{"x", builtin_type_int, 0, 0}});
  add_methods(novptr, "h", {{lookup_pointer_type(novptr)}}, {2});
  value *nobj = value_at_lazy(novptr, 0x1000, nullptr);
  EXPECT_EQ(
      error_of([&] { value_virtual_fn_field(&nobj, TYPE_FN_FIELDLIST1(novptr, 0), 0, novptr, 0); }),
      "Could not find virtual table pointer for class \"N\".");
  value *notclass = value_from_longest(builtin_type_int, 1);
  EXPECT_EQ(error_of([&] { value_virtual_fn_field(&notclass, f, 0, p, 0); }),
            "Only classes can have virtual functions.");

  // Without a readable table the run-time type is unknown, not an error;
  // dereferencing such an object still works.
  serve(0x3000, {0x00, 0x00, 0x01, 0x00, 5, 0, 0, 0});
  test_target_fail_memory(0x10000 - 8, 0x10000);
  int full, top, using_enc;
  EXPECT_EQ(value_rtti_type(value_at_lazy(p, 0x3000, nullptr), &full, &top, &using_enc), nullptr);
  value *through = value_ind(value_from_pointer(pp, 0x3000));
  EXPECT_EQ(VALUE_ENCLOSING_TYPE(through), p);
  EXPECT_EQ(value_as_long(value_field(through, 1)), 5);
}

TEST_F(MemberTest, AnonymousUnionsAndElseMembers)
{
  type *u = make_struct("", 4, {{"y", builtin_type_int, 0, 0}, {"z", builtin_type_char, 0, 0}},
                        TYPE_CODE_UNION);
  TYPE_NAME(u) = nullptr;
  type *s = make_struct("S", 8, {{"x", builtin_type_int, 0, 0}, {"", u, 32, 0}});
  serve(0x1000, {1, 0, 0, 0, 0x41, 0, 0, 0});
  value *obj = value_at_lazy(s, 0x1000, nullptr);
  EXPECT_EQ(value_as_long(member_of(obj, "y")), 0x41);
  EXPECT_EQ(value_as_long(member_of(obj, "z")), 0x41);

  type *inner = make_struct("In", 4, {{"w", builtin_type_int, 0, 0}});
  type *variant = make_struct("Var", 4, {{"tag", builtin_type_int, 0, 0}, {"else", inner, 0, 0}},
                              TYPE_CODE_UNION);
  EXPECT_EQ(value_as_long(member_of(value_at_lazy(variant, 0x1004, nullptr), "w")), 0x41);
}

// A method known only by the argument part of its old-style mangled name
// is completed on first use: its full name and its argument types.
TEST_F(MemberTest, StubMethodsAreCompletedOnUse)
{
  type *c = make_struct("Stub", 4, {{"x", builtin_type_int, 0, 0}});
  add_methods(c, "set", {{}, {}}, {0, 1});
  method_field *f = TYPE_FN_FIELDLIST1(c, 0);
  const char *args[] = {"ic", "Pci"};
  for (int j = 0; j < 2; j++) {
    f[j].physname = const_cast<char *>(args[j]);
    f[j].is_stub = 1;
    TYPE_FLAGS(f[j].type) |= TYPE_FLAG_STUB;
  }
  check_stub_method_group(c, 0);
  EXPECT_STREQ(f[0].physname, "set__4Stubic");
  EXPECT_STREQ(f[1].physname, "set__4StubPci");
  EXPECT_FALSE(f[0].is_stub);
  EXPECT_FALSE(TYPE_FLAGS(f[0].type) & TYPE_FLAG_STUB);
  // The instance method starts with the object pointer; the static one
  // does not.
  ASSERT_EQ(TYPE_NFIELDS(f[0].type), 3);
  EXPECT_EQ(TYPE_CODE(TYPE_FIELD_TYPE(f[0].type, 0)), TYPE_CODE_PTR);
  EXPECT_STREQ(TYPE_NAME(TYPE_FIELD_TYPE(f[0].type, 1)), "int");
  EXPECT_STREQ(TYPE_NAME(TYPE_FIELD_TYPE(f[0].type, 2)), "char");
  ASSERT_EQ(TYPE_NFIELDS(f[1].type), 2);
  EXPECT_EQ(TYPE_CODE(TYPE_FIELD_TYPE(f[1].type, 0)), TYPE_CODE_PTR);
  EXPECT_STREQ(TYPE_NAME(TYPE_FIELD_TYPE(f[1].type, 1)), "int");
  EXPECT_EQ(TYPE_DOMAIN_TYPE(f[1].type), c);

  // A name that does not demangle.
  type *bad = make_struct("Bad", 4, {});
  add_methods(bad, "m", {{}}, {0});
  TYPE_FN_FIELDLIST1(bad, 0)[0].physname = const_cast<char *>("_Zbroken");
  TYPE_FN_FIELDLIST1(bad, 0)[0].is_stub = 1;
  EXPECT_EQ(error_of([&] { check_stub_method_group(bad, 0); }),
            "Internal: Cannot demangle mangled name `_Zbroken'.");
}

TEST_F(MemberTest, DestructorNames)
{
  type *c = make_struct("Cls", 4, {});
  type *t = make_struct("Tmpl<int>", 4, {});
  EXPECT_EQ(destructor_name_p("Cls", c), 0);
  EXPECT_EQ(destructor_name_p("~Cls", c), 1);
  EXPECT_EQ(destructor_name_p("~Tmpl", t), 1);
  EXPECT_EQ(error_of([&] { destructor_name_p("~Other", c); }),
            "name of destructor must equal name of class");
}

TEST_F(MemberTest, MethodsWithoutCodeCannotBeTaken)
{
  type *c = make_struct("M", 4, {{"x", builtin_type_int, 0, 0}});
  type *cp = lookup_pointer_type(c);
  add_methods(c, "get", {{cp}, {cp, builtin_type_int}}, {0, 0});
  serve(0x1000, {1, 0, 0, 0});
  value *obj = value_at_lazy(c, 0x1000, nullptr);
  EXPECT_EQ(error_of([&] { member_of(obj, "get"); }),
            "cannot resolve overloaded method `get': no arguments supplied");
  EXPECT_EQ(error_of([&] { member_of(obj, "nope"); }), "There is no member or method named nope.");
  EXPECT_EQ(check_field(obj, "get"), 1);
}

TEST_F(MemberTest, RankOneType)
{
  type *int2 = init_type(TYPE_CODE_INT, 4, 0, "int", nullptr);
  type *cptr = lookup_pointer_type(builtin_type_char);
  type *vptr = lookup_pointer_type(builtin_type_void);
  type *iref = lookup_reference_type(builtin_type_int);
  type *uchar = init_type(TYPE_CODE_CHAR, 1, TYPE_FLAG_UNSIGNED, "uchar", nullptr);
  type *schar = init_type(TYPE_CODE_CHAR, 1, 0, "schar", nullptr);
  type *nchar = init_type(TYPE_CODE_CHAR, 1, TYPE_FLAG_NOSIGN, "nchar", nullptr);
  struct row {
    type *parm, *arg;
    int want;
  } rows[] = {
      {builtin_type_int, int2, 0},
      {builtin_type_long, builtin_type_int, 1},
      {builtin_type_int, builtin_type_long, 2},
      {builtin_type_unsigned_int, builtin_type_int, 2},
      {builtin_type_unsigned_long, builtin_type_unsigned_int, 1},
      {builtin_type_int, cptr, 10},
      {vptr, cptr, 2},
      {cptr, vptr, 100},
      {builtin_type_int, builtin_type_char, 1},
      {builtin_type_int, builtin_type_short, 1},
      {builtin_type_short, builtin_type_int, 2},
      {builtin_type_double, builtin_type_char, 2},
      {builtin_type_double, builtin_type_float, 1},
      {builtin_type_float, builtin_type_double, 2},
      {builtin_type_bool, cptr, 2},
      // Integer types of equal length: signedness decides.
      {builtin_type_unsigned_char, builtin_type_signed_char, 2},
      {builtin_type_signed_char, builtin_type_unsigned_char, 2},
      // Character types.
      {uchar, schar, 1},
      {schar, uchar, 2},
      {schar, nchar, 2},
      {nchar, schar, 2},
      {uchar, builtin_type_short, 2},
      {uchar, builtin_type_double, 2},
      {iref, builtin_type_int, 2},
      {iref, builtin_type_long, 4},
      {builtin_type_int, builtin_type_double, 2},
      {builtin_type_double, builtin_type_int, 2},
  };
  for (const row &r : rows)
    EXPECT_EQ(rank_one_type(r.parm, r.arg), r.want)
        << TYPE_NAME(r.parm) << " <- " << (TYPE_NAME(r.arg) ? TYPE_NAME(r.arg) : "?");
}

TEST_F(MemberTest, RankFunctionAndCompareBadness)
{
  type *f_int[] = {builtin_type_int};
  type *f_double[] = {builtin_type_double};
  type *args[] = {builtin_type_char};
  badness_vector *bi = rank_function(f_int, 1, args, 1);
  badness_vector *bd = rank_function(f_double, 1, args, 1);
  EXPECT_EQ(bi->rank[0], 0);
  EXPECT_EQ(bi->rank[1], 1);
  EXPECT_EQ(bd->rank[1], 2);
  EXPECT_EQ(compare_badness(bi, bd), 2);
  EXPECT_EQ(compare_badness(bd, bi), 3);
  EXPECT_EQ(compare_badness(bi, bi), 0);
  type *two_args[] = {builtin_type_char, builtin_type_char};
  badness_vector *few = rank_function(f_int, 1, two_args, 2);
  EXPECT_EQ(few->length, 3);
  EXPECT_EQ(few->rank[0], 100);
  EXPECT_EQ(few->rank[2], 100);
  EXPECT_EQ(compare_badness(bi, few), 1);
  type *p2[] = {builtin_type_int, builtin_type_double};
  type *p3[] = {builtin_type_double, builtin_type_int};
  badness_vector *x = rank_function(p2, 2, two_args, 2);
  badness_vector *y = rank_function(p3, 2, two_args, 2);
  EXPECT_EQ(compare_badness(x, y), 1);
  for (badness_vector *v : {bi, bd, few, x, y})
    free_badness_vector(v);
}

TEST_F(MemberTest, OverloadChampionAndMatchClasses)
{
  type *c = make_struct("K", 4, {{"x", builtin_type_int, 0, 0}});
  type *cp = lookup_pointer_type(c);
  add_methods(c, "f", {{cp, builtin_type_int}, {cp, builtin_type_double}, {builtin_type_char}},
              {0, 0, 1});
  serve(0x1000, {1, 0, 0, 0});
  value *obj = value_from_pointer(cp, 0x1000);

  struct row {
    type *arg;
    int champion;
    int result;
    const char *message;
  } rows[] = {
      // The static f(char) has a shorter vector than the others: never
      // comparable, so the first stays champion.
      {builtin_type_char, 0, 0, ""},
      {builtin_type_short, 0, 0, ""}, // f(int) by promotion
      {builtin_type_float, 1, 0, ""}, // f(double) by promotion
      {lookup_pointer_type(builtin_type_int), 0, 10,
       "Using non-standard conversion to match method K::f to supplied arguments"},
      {c, -1, 0, "Cannot resolve method K::f to any overloaded instance"},
  };
  int saved = overload_debug;
  for (const row &r : rows) {
    type *args[] = {cp, r.arg};
    value *objv = obj, *fn = nullptr;
    int staticp = -1, result = -1;
    overload_debug = 1;
    clear();
    std::string message = error_of([&] {
      result = find_overload_match(args, 2, "f", 1, &objv, nullptr, &fn, nullptr, &staticp);
    });
    overload_debug = saved;
    std::string trace = err();
    if (r.champion < 0) {
      EXPECT_EQ(message, r.message);
      continue;
    }
    EXPECT_EQ(message, "");
    EXPECT_EQ(result, r.result);
    std::string want = "Overload resolution champion is " + std::to_string(r.champion);
    EXPECT_NE(trace.rfind(want), std::string::npos) << trace;
    EXPECT_EQ(staticp, 0);
    EXPECT_EQ(trace.find(r.message) != std::string::npos, true) << trace;
  }

  // Static methods alone are ranked without the object.
  type *s = make_struct("S", 4, {{"x", builtin_type_int, 0, 0}});
  add_methods(s, "h", {{builtin_type_double}, {builtin_type_char}}, {1, 1});
  value *sobj = value_from_pointer(lookup_pointer_type(s), 0x1000);
  type *sargs[] = {lookup_pointer_type(s), builtin_type_char};
  int staticp = -1;
  overload_debug = 1;
  clear();
  EXPECT_EQ(find_overload_match(sargs, 2, "h", 1, &sobj, nullptr, nullptr, nullptr, &staticp), 0);
  overload_debug = saved;
  EXPECT_NE(err().rfind("Overload resolution champion is 1"), std::string::npos) << err();
  EXPECT_EQ(staticp, 1);

  value *objv = value_from_pointer(cp, 0x1000);
  type *args[] = {cp};
  EXPECT_EQ(error_of([&] {
              find_overload_match(args, 1, "g", 1, &objv, nullptr, nullptr, nullptr, nullptr);
            }),
            "Couldn't find method K::g");
}

} // namespace
