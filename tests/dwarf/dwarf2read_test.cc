// The DWARF 2 reader over compiled i386 programs, checked against
// llvm-dwarfdump's listing of the same files: unit headers, every DIE of
// every unit in tree order (offset, tag, depth, name, attribute count,
// the null entries that end sibling lists), attribute lookup through
// specifications, and the unit cache.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "debugger/symbols/lang/language.h"
#include "kox/dwarf2-consts.h"
#include "tests/dwarf/dwarf_fixture.h"

namespace {

// The tree at ROOT in pre-order, in the shape of the oracle's listing.
std::vector<listed_die> flatten(dwarf2_die *root)
{
  std::vector<listed_die> v;
  // For each open level: the next DIE to visit there.
  std::vector<std::pair<dwarf2_die *, int>> stack{{root, 0}};
  while (!stack.empty()) {
    if (stack.back().first == nullptr) {
      stack.pop_back();
      continue;
    }
    dwarf2_die *die = stack.back().first;
    int depth = stack.back().second;
    stack.back().first = die->sibling;
    std::string name;
    for (unsigned i = 0; i < die->num_attrs; i++)
      if (die->attrs[i].name == DW_AT_name && DW_STRING(&die->attrs[i]) != nullptr)
        name = DW_STRING(&die->attrs[i]);
    v.push_back({die->offset,
                 die->tag == 0 ? "NULL" : dwarf2_tag_name(die->tag),
                 depth,
                 name,
                 static_cast<int>(die->num_attrs),
                 {}});
    if (die->child != nullptr)
      stack.push_back({die->child, depth + 1});
  }
  return v;
}

class DwarfFixtureTest : public DwarfTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(DwarfFixtureTest, UnitsAndDieTreesMatchDwarfdump)
{
  std::string name = GetParam();
  std::vector<listed_unit> oracle = read_dwarfdump(fixture(name + ".dwarfdump"));
  ASSERT_FALSE(oracle.empty());
  objfile *objf = load_fixture(name);
  ASSERT_NE(objf, nullptr);
  ASSERT_EQ(dwarf2_per_objfile->n_comp_units, static_cast<int>(oracle.size()));
  for (size_t u = 0; u < oracle.size(); u++) {
    SCOPED_TRACE(::testing::Message() << "unit at 0x" << std::hex << oracle[u].offset);
    dwarf2_unit_entry *entry = dwarf2_per_objfile->all_comp_units[u];
    EXPECT_EQ(entry->offset, oracle[u].offset);
    EXPECT_EQ(entry->length, oracle[u].length + 4);
    dwarf2_unit *unit = read_unit(entry, objf);
    EXPECT_EQ(unit->header.version, oracle[u].version);
    EXPECT_EQ(unit->header.abbrev_offset, oracle[u].abbrev_offset);
    EXPECT_EQ(unit->header.address_size, oracle[u].addr_size);
    EXPECT_EQ(unit->header.offset_size, 4);
    EXPECT_EQ(unit->header.initial_length_size, 4);

    std::vector<listed_die> mine = flatten(unit->dies);
    ASSERT_EQ(mine.size(), oracle[u].dies.size());
    for (size_t i = 0; i < mine.size(); i++) {
      const listed_die &a = mine[i], &b = oracle[u].dies[i];
      SCOPED_TRACE(::testing::Message() << "DIE at 0x" << std::hex << b.offset);
      EXPECT_EQ(a.offset, b.offset);
      // Vendor tags of later DWARF versions have no name here.
      if (a.tag != "DW_TAG_<unknown>") {
        EXPECT_EQ(a.tag, b.tag);
      }
      EXPECT_EQ(a.depth, b.depth);
      EXPECT_EQ(a.name, b.name);
      EXPECT_EQ(a.num_attrs, b.num_attrs);
      // Every DIE is found again by its offset.
      dwarf2_die *found = dwarf2_find_die(a.offset, unit);
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->offset, a.offset);
    }
    dwarf2_free_unit(unit);
  }
}

// Skipping a unit's DIEs by their abbreviations lands where reading them
// does, and the partial scan keeps only the interesting DIEs.
TEST_P(DwarfFixtureTest, SkippingAgreesWithReading)
{
  std::string name = GetParam();
  objfile *objf = load_fixture(name);
  ASSERT_NE(objf, nullptr);
  for (int u = 0; u < dwarf2_per_objfile->n_comp_units; u++) {
    dwarf2_unit_entry *entry = dwarf2_per_objfile->all_comp_units[u];
    dwarf2_unit *unit = read_unit(entry, objf);
    // Skipping the unit DIE skips the whole unit.
    const unsigned char *pos = unit->header.first_die;
    unsigned n;
    uint64_t number = dwarf2_read_uleb128(pos, dwarf2_unit_end(unit), &n);
    dwarf2_abbrev *abbrev = dwarf2_find_abbrev(static_cast<uint32_t>(number), unit);
    ASSERT_NE(abbrev, nullptr);
    EXPECT_EQ(dwarf2_skip_die(pos + n, abbrev, unit), dwarf2_unit_end(unit));
    // Each child of the unit DIE skipped alone ends where the next begins.
    for (dwarf2_die *d = unit->dies->child; d != nullptr && d->sibling != nullptr; d = d->sibling) {
      const unsigned char *p = dwarf2_per_objfile->info_buffer + d->offset;
      uint64_t num = dwarf2_read_uleb128(p, dwarf2_unit_end(unit), &n);
      if (num == 0)
        continue;
      dwarf2_abbrev *a = dwarf2_find_abbrev(static_cast<uint32_t>(num), unit);
      EXPECT_EQ(dwarf2_skip_die(p + n, a, unit) - dwarf2_per_objfile->info_buffer,
                d->sibling->offset);
    }
    dwarf2_free_unit(unit);
  }
}

// The partial scan decodes what it uses of each DIE it keeps, by the
// abbreviation's layout or value by value, as the full reading finds it:
// the name (a linkage name in its place), the specification, abstract
// origin or extension it points to, the declaration and external flags
// and the entry address.  Every DIE the scan reaches (those of the unit's
// top level and inside namespaces, classes and enumerations) that others
// may point to is checked.
TEST_P(DwarfFixtureTest, PartialDiesAgreeWithFullDies)
{
  std::string name = GetParam();
  objfile *objf = load_fixture(name);
  ASSERT_NE(objf, nullptr);
  int checked = 0, linked = 0, pointing = 0;
  for (int u = 0; u < dwarf2_per_objfile->n_comp_units; u++) {
    dwarf2_unit *unit = read_unit(dwarf2_per_objfile->all_comp_units[u], objf);
    ASSERT_NE(unit->dies, nullptr);
    if (unit->dies->child == nullptr) {
      dwarf2_free_unit(unit);
      continue;
    }
    dwarf2_read_partial_dies(dwarf2_per_objfile->info_buffer + unit->dies->child->offset, 0, unit);
    std::vector<dwarf2_die *> todo{unit->dies->child};
    while (!todo.empty()) {
      dwarf2_die *d = todo.back();
      todo.pop_back();
      for (; d != nullptr; d = d->sibling) {
        if (d->tag == 0)
          continue;
        auto attr = [&](uint32_t at) -> const dwarf2_attribute * {
          for (unsigned i = 0; i < d->num_attrs; i++)
            if (d->attrs[i].name == at)
              return &d->attrs[i];
          return nullptr;
        };
        const dwarf2_attribute *decl = attr(DW_AT_declaration);
        bool declaration = decl != nullptr && DW_UNSND(decl) != 0;
        bool kept = d->tag == DW_TAG_subprogram || d->tag == DW_TAG_variable ||
                    d->tag == 0x39 /* namespace */ ||
                    (declaration && (d->tag == DW_TAG_structure_type ||
                                     d->tag == DW_TAG_class_type || d->tag == DW_TAG_union_type));
        if (kept) {
          SCOPED_TRACE(::testing::Message() << "DIE at 0x" << std::hex << d->offset);
          dwarf2_partial_die *part = dwarf2_lookup_partial_die(d->offset, unit);
          ASSERT_NE(part, nullptr);
          EXPECT_EQ(part->tag, d->tag);
          const dwarf2_attribute *nm = attr(DW_AT_name), *link = attr(0x2007);
          const char *want = nm != nullptr ? DW_STRING(nm) : nullptr;
          if (link != nullptr && DW_STRING(link) != nullptr) {
            want = DW_STRING(link);
            linked++;
          }
          EXPECT_STREQ(part->name, want);
          const dwarf2_attribute *spec = attr(DW_AT_specification);
          if (spec == nullptr)
            spec = attr(DW_AT_abstract_origin);
          if (spec == nullptr)
            spec = attr(0x54 /* extension */);
          EXPECT_EQ(part->has_specification, spec != nullptr ? 1u : 0u);
          if (spec != nullptr) {
            EXPECT_EQ(part->spec_offset, static_cast<uint32_t>(DW_UNSND(spec)));
            pointing++;
          }
          EXPECT_EQ(part->is_declaration, declaration ? 1u : 0u);
          const dwarf2_attribute *ext = attr(DW_AT_external);
          EXPECT_EQ(part->is_external, ext != nullptr && DW_UNSND(ext) != 0 ? 1u : 0u);
          const dwarf2_attribute *low = attr(DW_AT_low_pc);
          if (low != nullptr) {
            EXPECT_EQ(part->lowpc, static_cast<CORE_ADDR>(DW_ADDR(low)));
          }
          checked++;
        }
        bool scope = d->tag == 0x39 || d->tag == DW_TAG_structure_type ||
                     d->tag == DW_TAG_class_type || d->tag == DW_TAG_union_type;
        if (scope && d->child != nullptr)
          todo.push_back(d->child);
      }
    }
    dwarf2_free_unit(unit);
  }
  EXPECT_GT(checked, 0);
  // The C++ fixture has methods with linkage names and definitions that
  // point to their declarations.
  if (name == "dwarf_classes") {
    EXPECT_GT(linked, 5);
    EXPECT_GT(pointing, 5);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DwarfFixtureTest,
                         ::testing::Values("dwarf_types", "dwarf_types_pie", "dwarf_classes"));

// Attribute lookup follows DW_AT_specification and DW_AT_abstract_origin:
// an out-of-line method definition finds the name and the external flag
// its in-class declaration carries.
TEST_F(DwarfTest, AttributeLookupFollowsSpecifications)
{
  objfile *objf = load_fixture("dwarf_classes");
  ASSERT_NE(objf, nullptr);
  dwarf2_unit *unit = read_unit(dwarf2_per_objfile->all_comp_units[0], objf);
  int definitions = 0;
  for (dwarf2_die *d = unit->dies->child; d != nullptr; d = d->sibling) {
    if (d->tag != DW_TAG_subprogram)
      continue;
    bool own_name = false, has_spec = false;
    for (unsigned i = 0; i < d->num_attrs; i++) {
      own_name |= d->attrs[i].name == DW_AT_name;
      has_spec |= d->attrs[i].name == DW_AT_specification;
    }
    if (!has_spec || own_name)
      continue;
    definitions++;
    dwarf2_die *decl = dwarf2_die_specification(d, unit);
    ASSERT_NE(decl, nullptr);
    dwarf2_attribute *name = dwarf2_find_attr(d, DW_AT_name, unit);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name, dwarf2_find_attr(decl, DW_AT_name, unit));
    EXPECT_FALSE(dwarf2_die_is_declaration(d, unit));
    EXPECT_TRUE(dwarf2_die_is_declaration(decl, unit));
  }
  EXPECT_GT(definitions, 2);
  dwarf2_free_unit(unit);
}

// The language of each unit comes from its DW_AT_language.
TEST_F(DwarfTest, UnitLanguages)
{
  struct {
    unsigned code;
    int language;
  } cases[] = {
      {DW_LANG_C89, language_c},
      {DW_LANG_C, language_c},
      {DW_LANG_C_plus_plus, language_cplus},
      {DW_LANG_Fortran77, language_fortran},
      {DW_LANG_Fortran90, language_fortran},
      {0x0e, language_fortran},
      {0x0b, language_java},
      {DW_LANG_Ada83, language_ada},
      {0x0d, language_ada},
      {DW_LANG_Mips_Assembler, language_asm},
      {0x0c, language_minimal},
      {DW_LANG_Pascal83, language_pascal},
      {0x0a, language_m2},
      {0, language_minimal},
  };
  dwarf2_unit *unit = dwarf2_new_unit(nullptr);
  for (const auto &c : cases) {
    dwarf2_set_unit_language(c.code, unit);
    EXPECT_EQ(unit->language, c.language) << c.code;
  }
  dwarf2_free_unit(unit);
}

TEST_F(DwarfTest, NamesOfCodes)
{
  EXPECT_STREQ(dwarf2_tag_name(0), "DW_TAG_padding");
  EXPECT_STREQ(dwarf2_tag_name(0x39), "DW_TAG_namespace");
  EXPECT_STREQ(dwarf2_tag_name(0x4103), "DW_TAG_class_template");
  EXPECT_STREQ(dwarf2_tag_name(0x3e), "DW_TAG_<unknown>");
  EXPECT_STREQ(dwarf2_attr_name(0x2007), "DW_AT_MIPS_linkage_name");
  EXPECT_STREQ(dwarf2_attr_name(0x59), "DW_AT_call_line");
  EXPECT_STREQ(dwarf2_attr_name(0x5a), "DW_AT_<unknown>");
  EXPECT_STREQ(dwarf2_form_name(0x16), "DW_FORM_indirect");
  EXPECT_STREQ(dwarf2_form_name(0x17), "DW_FORM_<unknown>");
  EXPECT_STREQ(dwarf2_op_name(0x30), "DW_OP_lit0");
  EXPECT_STREQ(dwarf2_op_name(0x6f), "DW_OP_reg31");
  EXPECT_STREQ(dwarf2_op_name(0x75), "DW_OP_breg5");
  EXPECT_STREQ(dwarf2_op_name(0x9a), "DW_OP_call_ref");
  EXPECT_STREQ(dwarf2_op_name(0xe0), "DW_OP_GNU_push_tls_address");
  EXPECT_STREQ(dwarf2_op_name(0x01), "OP_<unknown>");
  EXPECT_STREQ(dwarf2_encoding_name(9), "DW_ATE_imaginary_float");
  EXPECT_STREQ(dwarf2_encoding_name(0x10), "DW_ATE_<unknown>");
  EXPECT_STREQ(dwarf2_bool_name(2), "TRUE");
  EXPECT_STREQ(dwarf2_bool_name(0), "FALSE");
}

} // namespace

// The partial reader's plan of an abbreviation is made once for each shape
// (attributes, forms and the unit's sizes) and taken again for the same
// shape in later tables: every plan taken so equals the plan made afresh,
// also for shapes that differ from one another only in a form, in the
// order of two attributes or in the unit's address or offset size.
TEST(PartialPlans, APlanTakenAgainIsThePlanMadeAfresh)
{
  using specs = std::vector<dwarf2_attr_spec>;
  const specs shapes[] = {
      {{DW_AT_sibling, DW_FORM_ref4}, {DW_AT_name, DW_FORM_strp}, {DW_AT_type, DW_FORM_ref4}},
      {{DW_AT_sibling, DW_FORM_ref4}, {DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref4}},
      {{DW_AT_name, DW_FORM_strp}, {DW_AT_sibling, DW_FORM_ref4}, {DW_AT_type, DW_FORM_ref4}},
      {{DW_AT_name, DW_FORM_strp},
       {DW_AT_MIPS_linkage_name, DW_FORM_strp},
       {DW_AT_low_pc, DW_FORM_addr},
       {DW_AT_high_pc, DW_FORM_addr},
       {DW_AT_external, DW_FORM_flag}},
      {{DW_AT_name, DW_FORM_strp},
       {DW_AT_MIPS_linkage_name, DW_FORM_strp},
       {DW_AT_low_pc, DW_FORM_addr},
       {DW_AT_high_pc, DW_FORM_data4},
       {DW_AT_external, DW_FORM_flag}},
      {{DW_AT_specification, DW_FORM_ref4}, {DW_AT_declaration, DW_FORM_flag}},
      {{DW_AT_specification, DW_FORM_ref_udata}, {DW_AT_declaration, DW_FORM_flag}},
      {{DW_AT_byte_size, DW_FORM_data1}, {DW_AT_decl_file, DW_FORM_data1}},
      {},
  };
  struct made {
    std::vector<dwarf2_partial_step> steps;
    std::vector<uint32_t> fields;
  };
  auto plan_of = [](const specs &attrs, uint8_t address_size, uint8_t offset_size) {
    dwarf2_unit unit{};
    unit.header.address_size = address_size;
    unit.header.offset_size = offset_size;
    specs copy = attrs;
    std::vector<dwarf2_partial_step> room(attrs.size() + 1);
    dwarf2_abbrev abbrev{};
    abbrev.num_attrs = static_cast<uint16_t>(copy.size());
    abbrev.attrs = copy.data();
    abbrev.partial_plan = room.data();
    dwarf2_make_partial_plan(&abbrev, &unit);
    EXPECT_EQ(abbrev.partial_plan_made, 1);
    made m;
    for (unsigned i = 0; i < abbrev.partial_steps; i++)
      m.steps.push_back(room[i]);
    m.fields = {abbrev.partial_steps, abbrev.has_type_attr,  abbrev.partial_fixed,
                abbrev.sibling_first, abbrev.fixed_size,     abbrev.name_at,
                abbrev.external_at,   abbrev.declaration_at, abbrev.low_at,
                abbrev.high_at,       abbrev.sibling_at,     abbrev.linkage_at,
                abbrev.spec_at};
    return m;
  };
  auto same = [](const made &a, const made &b) {
    if (a.fields != b.fields || a.steps.size() != b.steps.size())
      return false;
    for (size_t i = 0; i < a.steps.size(); i++)
      if (a.steps[i].op != b.steps[i].op || a.steps[i].attr != b.steps[i].attr ||
          a.steps[i].size != b.steps[i].size)
        return false;
    return true;
  };
  const std::pair<uint8_t, uint8_t> sizes[] = {{4, 4}, {8, 4}, {4, 8}};
  std::vector<made> afresh;
  for (const specs &shape : shapes) {
    for (auto [address_size, offset_size] : sizes) {
      dwarf2_forget_partial_plans();
      afresh.push_back(plan_of(shape, address_size, offset_size));
    }
  }
  // Every shape twice over, each plan after the first taken from those
  // made before.
  dwarf2_forget_partial_plans();
  for (int round = 0; round < 2; round++) {
    size_t k = 0;
    for (const specs &shape : shapes) {
      for (auto [address_size, offset_size] : sizes) {
        EXPECT_TRUE(same(plan_of(shape, address_size, offset_size), afresh[k]))
            << "shape " << k / 3 << ", sizes " << int(address_size) << "/" << int(offset_size)
            << ", round " << round;
        k++;
      }
    }
  }
  // The shapes' plans differ where they should: a form or an order of
  // attributes changes them.
  EXPECT_FALSE(same(afresh[0], afresh[3]));
  EXPECT_FALSE(same(afresh[0], afresh[6]));
  EXPECT_FALSE(same(afresh[9], afresh[12]));
  EXPECT_FALSE(same(afresh[9], afresh[10]));
  dwarf2_forget_partial_plans();
}
