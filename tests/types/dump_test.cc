// The maintenance dump of a type record.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "debugger/symbols/types/typeprint.h"
#include "tests/types/types_fixture.h"
#include "utility/floatformat.h"

namespace {

// Tests here build type records, dump each one into the captured output and search the text. Since
// dumped addresses differ from run to run, the expected strings are put together with addr() from
// the live records.
class TypeDump : public TypesTest {
 protected:
  // Clears the capture first, so the result holds this dump alone and a test may require a match
  // at offset 0.
  std::string dump(type *t)
  {
    clear();
    recursive_dump_type(t, 0);
    return out();
  }
};

// Formats a pointer as the dump does, in lower-case hex. A null pointer gives "0x0", which the
// cast and %lx guarantee where %p would not.
std::string addr(const void *p)
{
  char buf[32];
  snprintf(buf, sizeof buf, "0x%lx", (unsigned long)(uintptr_t)p);
  return buf;
}

// Counts matches, overlapping ones included, because the search resumes one character after the
// last hit: "aa" occurs twice in "aaa".
size_t count(const std::string &text, const std::string &what)
{
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    n++;
  return n;
}

TEST_F(TypeDump, ScalarTypeEveryLine)
{
  type *t = builtin_type_unsigned_char;
  // Comparing the whole text also fixes the order of the lines. The pointer, reference and chain
  // lines are read from the record, since other tests in the process may already have filled those
  // caches.
  std::string expected =
      "type node " + addr(t) + "\n" + "name 'unsigned char' (" + addr(TYPE_NAME(t)) + ")\n" +
      "tagname '<NULL>' (0x0)\n"
      "code 0x7 (TYPE_CODE_INT)\n"
      "length 1\n"
      "upper_bound_type 0x0 (BOUND_SIMPLE)\n"
      "lower_bound_type 0x0 (BOUND_SIMPLE)\n"
      "objfile 0x0\n"
      "target_type 0x0\n"
      "pointer_type " +
      addr(TYPE_POINTER_TYPE(t)) + "\n" + "reference_type " + addr(TYPE_REFERENCE_TYPE(t)) + "\n" +
      "type_chain " + addr(TYPE_CHAIN(t)) + "\n" +
      "instance_flags 0x0\n"
      "flags 0x1 TYPE_FLAG_UNSIGNED\n"
      "nfields 0 0x0\n"
      "vptr_basetype 0x0\n"
      "vptr_fieldno -1\n"
      "type_specific 0x0\n";
  EXPECT_EQ(dump(t), expected);
}

TEST_F(TypeDump, FlagsTargetsAndFieldsNest)
{
  type *c = make_cv_type(1, 1, builtin_type_char, nullptr);
  type *p = lookup_pointer_type(c);
  std::string text = dump(p);
  EXPECT_EQ(text.find("type node " + addr(p) + "\n"), 0u);
  EXPECT_NE(text.find("code 0x1 (TYPE_CODE_PTR)\n"), std::string::npos);
  // The target's full record follows its address at once, indented by two columns.
  EXPECT_NE(text.find("target_type " + addr(c) + "\n  type node " + addr(c) + "\n"),
            std::string::npos);
  EXPECT_NE(text.find("  instance_flags 0x60 TYPE_FLAG_CONST TYPE_FLAG_VOLATILE\n"),
            std::string::npos);
  // The sign flag belongs to plain char and shows through its const volatile variant, while the
  // qualifiers appear under instance_flags.
  EXPECT_NE(text.find("  flags 0x2 TYPE_FLAG_NOSIGN\n"), std::string::npos);

  // An array has one field, its index range, and the range has two, its bounds. Each level adds
  // two to the indent: array 0, its field 2, the range's record 4, the range's fields 6.
  type *array = create_array_type(nullptr, builtin_type_int,
                                  create_range_type(nullptr, builtin_type_int, 0, 2));
  text = dump(array);
  EXPECT_NE(text.find("nfields 1 " + addr(TYPE_FIELDS(array)) + "\n  [0] bitpos 0 bitsize 0 type " +
                      addr(TYPE_FIELD_TYPE(array, 0)) + " name '<NULL>' (0x0)\n    type node " +
                      addr(TYPE_FIELD_TYPE(array, 0)) + "\n"),
            std::string::npos);
  EXPECT_NE(text.find("    code 0xb (TYPE_CODE_RANGE)\n"), std::string::npos);
  // A range keeps its bounds in the bitpos of its fields, so field 1 shows the upper bound, 2.
  EXPECT_NE(text.find("      [1] bitpos 2 bitsize 0 type "), std::string::npos);
}

TEST_F(TypeDump, FloatFormats)
{
  EXPECT_NE(dump(builtin_type_ieee_double_big).find("\nfloatformat floatformat_ieee_double_big\n"),
            std::string::npos);
  EXPECT_NE(dump(builtin_type_double).find("\nfloatformat (null)\n"), std::string::npos);
}

TEST_F(TypeDump, SelfReferencingStructStopsAtTheSecondEncounter)
{
  type *node = init_composite_type("node", TYPE_CODE_STRUCT);
  append_composite_type_field(node, "value", builtin_type_int);
  // The pointer needs only the address of node, so the struct can refer to itself while its fields
  // are still being added.
  append_composite_type_field(node, "next", lookup_pointer_type(node));
  std::string text = dump(node);
  EXPECT_EQ(count(text, "<same as already seen type>"), 1u);
  // The member "next" (indent 4) points (indent 6) back to the struct.
  EXPECT_NE(text.find("\n      type node " + addr(node) + " <same as already seen type>\n"),
            std::string::npos);
  // This struct was given no C++ data of its own, so the address is that of the shared default,
  // with all counts zero.
  EXPECT_NE(text.find("cplus_stuff " + addr(&cplus_struct_default) +
                      "\nn_baseclasses 0\nnfn_fields 0\nnfn_fields_total 0\n"),
            std::string::npos);
  // A second dump starts a fresh list.
  EXPECT_EQ(dump(node), text);
  // A union's C++ data is shown as unknown data.
  type *u = init_composite_type("u", TYPE_CODE_UNION);
  EXPECT_NE(dump(u).find("type_specific " + addr(&cplus_struct_default) + " (unknown data form)\n"),
            std::string::npos);
}

TEST_F(TypeDump, ClassWithBasesAndMethods)
{
  type *base = init_composite_type("B", TYPE_CODE_STRUCT);
  type *cls = init_composite_type("C", TYPE_CODE_STRUCT);
  // Ten fields, of which n_baseclasses makes the first two base classes. The virtual bits
  // therefore cover 2 entries and the private bits all 10.
  for (int i = 0; i < 10; i++)
    append_composite_type_field(cls, "f", base);
  // Must come before the writes through cp: until then the class points at cplus_struct_default,
  // which other aggregates share.
  allocate_cplus_struct_type(cls);
  cplus_struct_type *cp = TYPE_CPLUS_SPECIFIC(cls);
  cp->n_baseclasses = 2;
  // Bits print lowest first, in groups of eight. 0x2 over 2 bits gives "01"; the private bytes
  // 0x01, 0x02 set bits 0 and 9 and give "10000000 01".
  static unsigned char virtual_bits[] = {0x2};
  static unsigned char private_bits[] = {0x01, 0x02};
  cp->virtual_field_bits = virtual_bits;
  cp->private_field_bits = private_bits;

  static method_field methods[1] = {};
  static method_fieldlist groups[1] = {};
  static char group_name[] = "get", physname[] = "_ZN1C3getEv";
  type *mtype = alloc_type(nullptr);
  // The method type keeps this array by address rather than copying it, so it is static.
  static field args[1] = {};
  args[0].type = lookup_pointer_type(cls);
  smash_to_method_type(mtype, cls, builtin_type_int, args, 1, 0);
  methods[0].physname = physname;
  methods[0].type = mtype;
  methods[0].is_const = 1;
  // The dump shows the stored number less two, so 5 here is printed as 3.
  methods[0].voffset = 5;
  groups[0] = {group_name, 1, methods};
  cp->nfn_fields = 1;
  cp->nfn_fields_total = 1;
  cp->fn_fieldlists = groups;

  std::string text = dump(cls);
  EXPECT_NE(text.find("\nn_baseclasses 2\nnfn_fields 1\nnfn_fields_total 1\n"), std::string::npos);
  EXPECT_NE(text.find("\nvirtual_field_bits (2 bits at *" + addr(virtual_bits) + ") 01\n"),
            std::string::npos);
  EXPECT_NE(
      text.find("\nprivate_field_bits (10 bits at *" + addr(private_bits) + ") 10000000 01\n"),
      std::string::npos);
  EXPECT_NE(text.find("\nfn_fieldlists " + addr(groups) + "\n  [0] name 'get' (" +
                      addr(group_name) + ") length 1\n    [0] physname '_ZN1C3getEv' (" +
                      addr(physname) + ")\n        type " + addr(mtype) + "\n"),
            std::string::npos);
  EXPECT_NE(text.find("        is_const 1\n        is_volatile 0\n"), std::string::npos);
  EXPECT_NE(text.find("        voffset 3\n"), std::string::npos);
  // The method's argument leads back to the class, which was seen.
  EXPECT_GE(count(text, "<same as already seen type>"), 1u);
}

TEST_F(TypeDump, MaintenancePrintTypeDumpsABuiltinTypeByName)
{
  // The blanks around the name must not stop it from being found as a type.
  char name[] = " unsigned long ";
  clear();
  maintenance_print_type(name, 0);
  type *t = lookup_typename("unsigned long", nullptr, 0);
  EXPECT_EQ(out().find("type node " + addr(t) + "\nname 'unsigned long' ("), 0u);

  // Anything else is an expression for the parser, which needs a language.
  char expr[] = "x + 1";
  // The text is the one raised by the error slot of the pseudo-languages.
  EXPECT_EQ(error_of([&] { maintenance_print_type(expr, 0); }),
            "Attempted to parse an expression with unknown language");
}

} // namespace
