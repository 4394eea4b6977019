// Types shared between units: a class (with what it reaches) that two
// units describe alike is one type, whichever unit is read first; one that
// differs from its namesake in any way a reader sees stays each unit's
// own, and so does every class that reaches it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debugger/symbols/readers/dwarf2/dwarf2-internal.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "tests/dwarf/dwarf_fixture.h"

namespace {

class DwarfSharingTest : public DwarfTest {
 protected:
  // Reads dwarf_same_names and expands its two units, the one of FIRST
  // ("a" or "b") first.
  void expand(const char *first)
  {
    objf_ = read_fixture("dwarf_same_names");
    ASSERT_NE(objf_, nullptr);
    std::string leading = std::string("dwarf_same_names_") + first + ".cc";
    std::vector<partial_symtab *> order;
    for (partial_symtab *p = objf_->psymtabs; p != nullptr; p = p->next)
      if (p->read_symtab_private != nullptr && p->filename != nullptr) {
        std::string name = lbasename(p->filename);
        if (name == leading)
          order.insert(order.begin(), p);
        else if (name.rfind("dwarf_same_names_", 0) == 0)
          order.push_back(p);
      }
    ASSERT_EQ(order.size(), 2u);
    for (partial_symtab *p : order)
      psymtab_to_symtab(p);
  }
  // The type of the static variable NAME.
  type *type_of(const char *name)
  {
    symbol *sym = lookup_symbol(name, nullptr, DOMAIN_VAR, nullptr, nullptr);
    EXPECT_NE(sym, nullptr) << name;
    return sym != nullptr ? SYMBOL_TYPE(sym) : nullptr;
  }
  static type *field_type(type *t, int i)
  {
    EXPECT_LT(i, TYPE_NFIELDS(t));
    return i < TYPE_NFIELDS(t) ? TYPE_FIELD_TYPE(t, i) : nullptr;
  }
  static std::string name_of(type *t)
  {
    const char *n = t != nullptr ? type_name_no_tag(t) : nullptr;
    return n != nullptr ? n : "";
  }
  objfile *objf_ = nullptr;
};

class DwarfSharingOrderTest : public DwarfSharingTest,
                              public ::testing::WithParamInterface<const char *> {};

// The classes of the header, alike in both units, are one type with their
// methods, their members' types and their methods' types; so are the
// enumeration and the typedef they reach.
TEST_P(DwarfSharingOrderTest, ClassesAlikeInBothUnitsAreOneType)
{
  expand(GetParam());
  type *point = type_of("point_a"), *box = type_of("box_a");
  ASSERT_NE(point, nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(type_of("point_b"), point);
  EXPECT_EQ(type_of("box_b"), box);
  // So is a class with a base, a static member, an array, a function
  // pointer, bit fields, an anonymous union and virtual methods.
  type *rich = type_of("rich_a");
  ASSERT_NE(rich, nullptr);
  EXPECT_EQ(type_of("rich_b"), rich);
  EXPECT_EQ(TYPE_N_BASECLASSES(rich), 1);
  EXPECT_EQ(TYPE_VPTR_BASETYPE(rich), rich);
  EXPECT_EQ(name_of(point), "same::Point");
  EXPECT_EQ(name_of(box), "same::Box<int>");
  ASSERT_GE(TYPE_NFN_FIELDS(point), 3);
  for (int i = 0; i < TYPE_NFN_FIELDS(point); i++)
    for (int j = 0; j < TYPE_FN_FIELDLIST_LENGTH(point, i); j++)
      EXPECT_EQ(TYPE_DOMAIN_TYPE(TYPE_FN_FIELD_TYPE(TYPE_FN_FIELDLIST1(point, i), j)), point);
  // Box<int>::uses is of the typedef count_type, one type too.
  type *uses = field_type(box, 1);
  ASSERT_NE(uses, nullptr);
  EXPECT_EQ(TYPE_CODE(uses), TYPE_CODE_TYPEDEF);
  EXPECT_EQ(name_of(uses), "count_type");
  // Each unit still has its own symbols of the shared class.
  int class_symbols = 0;
  for (symtab *st = objf_->symtabs; st != nullptr; st = st->next) {
    if (st->primary == 0)
      continue;
    symbol *sym = lookup_block_symbol(BLOCKVECTOR_BLOCK(BLOCKVECTOR(st), GLOBAL_BLOCK),
                                      "same::Point", nullptr, DOMAIN_STRUCT);
    if (sym != nullptr) {
      class_symbols++;
      EXPECT_EQ(SYMBOL_TYPE(sym), point);
    }
  }
  EXPECT_EQ(class_symbols, 2);
}

// A class that differs from its namesake of the other unit in a member's
// type or name, its methods, a member's access, an enumeration's values or
// their number, the type a typedef names, which method is virtual, the
// widths of its bit fields, an array's dimensions, a function pointer's
// parameter, its base class, a union member's type or a static member's
// type keeps its own type in each unit.
TEST_P(DwarfSharingOrderTest, ClassesThatDifferStayEachUnitsOwn)
{
  expand(GetParam());
  struct row {
    const char *name;
    int code;
  };
  for (row r :
       {row{"cell", TYPE_CODE_STRUCT}, row{"pair", TYPE_CODE_STRUCT},
        row{"gauge", TYPE_CODE_STRUCT}, row{"guard", TYPE_CODE_STRUCT},
        row{"outer", TYPE_CODE_STRUCT}, row{"holder", TYPE_CODE_STRUCT},
        row{"mode", TYPE_CODE_ENUM}, row{"speed", TYPE_CODE_ENUM}, row{"span", TYPE_CODE_STRUCT},
        row{"virt", TYPE_CODE_STRUCT}, row{"bits", TYPE_CODE_STRUCT}, row{"buf", TYPE_CODE_STRUCT},
        row{"hook", TYPE_CODE_STRUCT}, row{"derived", TYPE_CODE_STRUCT},
        row{"word", TYPE_CODE_UNION}, row{"counted", TYPE_CODE_STRUCT}}) {
    SCOPED_TRACE(r.name);
    type *a = type_of((std::string(r.name) + "_a").c_str());
    type *b = type_of((std::string(r.name) + "_b").c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(TYPE_CODE(a), r.code);
    EXPECT_EQ(name_of(a), name_of(b));
  }
  EXPECT_EQ(name_of(field_type(type_of("cell_a"), 0)), "int");
  EXPECT_EQ(name_of(field_type(type_of("cell_b"), 0)), "long int");
  // Each Cell points to its own unit's Cell.
  EXPECT_EQ(TYPE_TARGET_TYPE(field_type(type_of("cell_a"), 1)), type_of("cell_a"));
  EXPECT_EQ(TYPE_TARGET_TYPE(field_type(type_of("cell_b"), 1)), type_of("cell_b"));
  EXPECT_STREQ(TYPE_FIELD_NAME(type_of("pair_a"), 1), "second");
  EXPECT_STREQ(TYPE_FIELD_NAME(type_of("pair_b"), 1), "last");
  EXPECT_EQ(TYPE_NFN_FIELDS(type_of("gauge_a")), 1);
  EXPECT_EQ(TYPE_NFN_FIELDS(type_of("gauge_b")), 2);
  // Guard's second member is private in the first unit, its first in the
  // second.
  for (int unit = 0; unit < 2; unit++) {
    type *guard = type_of(unit == 0 ? "guard_a" : "guard_b");
    ASSERT_TRUE(HAVE_CPLUS_STRUCT(guard));
    ASSERT_EQ(TYPE_NFIELDS(guard), 2);
    const unsigned char *bits = TYPE_CPLUS_SPECIFIC(guard)->private_field_bits;
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(B_TST(bits, 0) != 0, unit == 1);
    EXPECT_EQ(B_TST(bits, 1) != 0, unit == 0);
  }
  type *mode_a = type_of("mode_a"), *mode_b = type_of("mode_b");
  ASSERT_EQ(TYPE_NFIELDS(mode_a), 2);
  ASSERT_EQ(TYPE_NFIELDS(mode_b), 2);
  EXPECT_EQ(TYPE_FIELD_BITPOS(mode_a, 0), 0);
  EXPECT_EQ(TYPE_FIELD_BITPOS(mode_b, 0), 2);
  EXPECT_EQ(TYPE_NFIELDS(type_of("speed_a")), 2);
  EXPECT_EQ(TYPE_NFIELDS(type_of("speed_b")), 3);
  EXPECT_EQ(name_of(TYPE_TARGET_TYPE(field_type(type_of("span_a"), 0))), "int");
  EXPECT_EQ(name_of(TYPE_TARGET_TYPE(field_type(type_of("span_b"), 0))), "long int");
}

// A class whose text is the same in both units but which reaches a class
// that differs (its member's member, the class its member points to) is
// each unit's own; what it reaches that is alike is still one type.
TEST_P(DwarfSharingOrderTest, WhatReachesADifferenceStaysApart)
{
  expand(GetParam());
  type *outer_a = type_of("outer_a"), *outer_b = type_of("outer_b");
  ASSERT_NE(outer_a, nullptr);
  ASSERT_NE(outer_b, nullptr);
  EXPECT_EQ(field_type(outer_a, 0), type_of("point_a"));
  EXPECT_EQ(field_type(outer_b, 0), type_of("point_a"));
  type *inner_a = field_type(outer_a, 1), *inner_b = field_type(outer_b, 1);
  ASSERT_NE(inner_a, nullptr);
  ASSERT_NE(inner_b, nullptr);
  EXPECT_NE(inner_a, inner_b);
  EXPECT_EQ(name_of(field_type(inner_a, 0)), "int");
  EXPECT_EQ(name_of(field_type(inner_b, 0)), "unsigned int");

  type *holder_a = type_of("holder_a"), *holder_b = type_of("holder_b");
  ASSERT_NE(holder_a, nullptr);
  ASSERT_NE(holder_b, nullptr);
  EXPECT_EQ(TYPE_TARGET_TYPE(field_type(holder_a, 0)), type_of("cell_a"));
  EXPECT_EQ(TYPE_TARGET_TYPE(field_type(holder_b, 0)), type_of("cell_b"));
  EXPECT_EQ(field_type(holder_a, 1), type_of("box_a"));
  EXPECT_EQ(field_type(holder_b, 1), type_of("box_a"));
}

INSTANTIATE_TEST_SUITE_P(EitherUnitFirst, DwarfSharingOrderTest, ::testing::Values("a", "b"));

} // namespace
