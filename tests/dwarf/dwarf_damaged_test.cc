// Hand-made DWARF 2 sections: the attribute forms decoded one by one, a
// table of damaged sections (each must end in its own Dwarf Error or
// complaint, never in a crash or a read out of bounds), reference cycles,
// and the lookup and ageing of units in the cache.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "debugger/symbols/block.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/symbols/lang/fortran/f-lang.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/readers/dwarf2/dwarf2-die.h"
#include "kox/dwarf2-consts.h"
#include "tests/dwarf/dwarf_fixture.h"

namespace {

using bytes = std::vector<unsigned char>;

void put_uleb(bytes &b, uint64_t v)
{
  do {
    unsigned char c = v & 0x7f;
    v >>= 7;
    b.push_back(v ? (c | 0x80) : c);
  } while (v);
}
void put(bytes &b, uint64_t v, int size)
{
  for (int i = 0; i < size; i++)
    b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// An abbreviation: number, tag, children, (attribute, form) pairs.
void abbrev(bytes &b, unsigned number, unsigned tag, bool children,
            std::vector<std::pair<unsigned, unsigned>> specs)
{
  put_uleb(b, number);
  put_uleb(b, tag);
  b.push_back(children ? 1 : 0);
  for (auto [at, form] : specs) {
    put_uleb(b, at);
    put_uleb(b, form);
  }
  b.push_back(0);
  b.push_back(0);
}

// A unit: 4-byte length, version, abbreviation offset, address size, body.
bytes unit(const bytes &body, unsigned version = 2, uint32_t abbrev_offset = 0,
           unsigned addr_size = 4)
{
  bytes b;
  put(b, body.size() + 7, 4);
  put(b, version, 2);
  put(b, abbrev_offset, 4);
  b.push_back(static_cast<unsigned char>(addr_size));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

bytes concat(std::initializer_list<bytes> parts)
{
  bytes b;
  for (const bytes &p : parts)
    b.insert(b.end(), p.begin(), p.end());
  return b;
}

// The abbreviations most cases use: 1 a unit with children and a name, 2 a
// variable with a name, 3 a variable with a name and a block4 location,
// 4 a structure with children and a sibling reference.
bytes common_abbrevs()
{
  bytes b;
  abbrev(b, 1, DW_TAG_compile_unit, true, {{DW_AT_name, DW_FORM_string}});
  abbrev(b, 2, DW_TAG_variable, false, {{DW_AT_name, DW_FORM_string}});
  abbrev(b, 3, DW_TAG_variable, false,
         {{DW_AT_name, DW_FORM_string}, {DW_AT_location, DW_FORM_block4}});
  abbrev(b, 4, DW_TAG_structure_type, true,
         {{DW_AT_sibling, DW_FORM_ref4}, {DW_AT_name, DW_FORM_string}});
  b.push_back(0);
  return b;
}

// A unit DIE named "u" with BODY as its children, then the list's end.
bytes unit_with(const bytes &children)
{
  bytes b{1, 'u', 0};
  b.insert(b.end(), children.begin(), children.end());
  b.push_back(0);
  return unit(b);
}

// common_abbrevs, and number 5: a lexical block with children whose
// values (a sibling, a size) all have fixed sizes.
bytes fixed_block_abbrevs()
{
  bytes b = common_abbrevs();
  b.pop_back();
  abbrev(b, 5, DW_TAG_lexical_block, true,
         {{DW_AT_sibling, DW_FORM_ref4}, {DW_AT_byte_size, DW_FORM_data4}});
  b.push_back(0);
  return b;
}

class DwarfDamagedTest : public DwarfTest {
 protected:
  // Reads every unit the two ways the reader does: the full DIE tree, then
  // the partial scan; the first error's message, or "".
  std::string read_all()
  {
    return error_of([this] {
      objfile *objf = dwarf2_per_objfile->objfile;
      for (int i = 0; i < dwarf2_per_objfile->n_comp_units; i++) {
        dwarf2_unit *u = read_unit(dwarf2_per_objfile->all_comp_units[i], objf);
        dwarf2_free_unit(u);
        u = read_unit(dwarf2_per_objfile->all_comp_units[i], objf, false);
        try {
          dwarf2_read_partial_dies(u->header.first_die, 0, u);
        } catch (...) {
          dwarf2_free_unit(u);
          throw;
        }
        dwarf2_free_unit(u);
      }
    });
  }
  int complaints_of(const char *fmt) { return complaint_count(&symfile_complaints, fmt); }
};

// Each damaged section ends in the error it names (or, for damage the
// reader can go on past, in a complaint and no error).
TEST_F(DwarfDamagedTest, DamagedSections)
{
  const std::string in = " [in module damaged]";
  bytes deep;
  for (int i = 0; i < 20000; i++)
    deep.insert(deep.end(), {4, 0, 0, 0, 0, 's', 0}); // sibling 0: ignored
  deep.insert(deep.end(), 20000, 0);

  struct damaged {
    const char *what;
    bytes info, abbrev, str;
    std::string error;     // "" when the read succeeds
    const char *complaint; // a complaint format that must be raised, or null
  } cases[] = {
      {"empty .debug_info", {}, common_abbrevs(), {}, "", nullptr},
      {"header cut inside the abbreviation offset",
       {0x10, 0, 0, 0, 2, 0, 0},
       common_abbrevs(),
       {},
       "Dwarf Error: a value runs past the end of its data" + in,
       nullptr},
      {"unit length past the section",
       [] {
         bytes b = unit_with({2, 'v', 0});
         b[0] = 0x40;
         return b;
       }(),
       common_abbrevs(),
       {},
       "Dwarf Error: bad length (0x40) in compilation unit header (offset 0x0 + 0)" + in,
       nullptr},
      {"64-bit unit length that wraps the unit's end to its start",
       [] {
         bytes b{0xff, 0xff, 0xff, 0xff};
         put(b, ~uint64_t(0) - 11, 8);
         put(b, 2, 2);
         put(b, 0, 8);
         b.insert(b.end(), {4, 1, 'u', 0, 0});
         return b;
       }(),
       common_abbrevs(),
       {},
       "Dwarf Error: bad length (0xffffffff) in compilation unit header (offset 0x0 + 0)" + in,
       nullptr},
      {"version 3",
       unit(bytes{1, 'u', 0, 0}, 3),
       common_abbrevs(),
       {},
       "Dwarf Error: wrong version in compilation unit header (is 3, should be 2)" + in,
       nullptr},
      {"abbreviation offset past .debug_abbrev",
       unit(bytes{1, 'u', 0, 0}, 2, 0x400),
       common_abbrevs(),
       {},
       "Dwarf Error: bad offset (0x400) in compilation unit header (offset 0x0 + 6)" + in,
       nullptr},
      {"address size 3",
       unit(bytes{1, 'u', 0, 0}, 2, 0, 3),
       common_abbrevs(),
       {},
       "Dwarf Error: bad address size 3 in compilation unit header (offset 0x0)" + in,
       nullptr},
      {"abbreviation number that does not exist",
       unit_with({7, 'v', 0}),
       common_abbrevs(),
       {},
       "Dwarf Error: could not find abbrev number 7" + in,
       nullptr},
      {"form unknown",
       unit_with({5, 1, 0}),
       [] {
         bytes b = common_abbrevs();
         b.pop_back();
         abbrev(b, 5, DW_TAG_variable, false, {{DW_AT_name, 0x30}});
         b.push_back(0);
         return b;
       }(),
       {},
       "Dwarf Error: Cannot handle DW_FORM_<unknown> in DWARF reader" + in,
       nullptr},
      {"DW_FORM_strp without .debug_str",
       unit_with({5, 0, 0, 0, 0}),
       [] {
         bytes b = common_abbrevs();
         b.pop_back();
         abbrev(b, 5, DW_TAG_variable, false, {{DW_AT_name, DW_FORM_strp}});
         b.push_back(0);
         return b;
       }(),
       {},
       "DW_FORM_strp used without .debug_str section" + in,
       nullptr},
      {"DW_FORM_strp past .debug_str",
       unit_with({5, 9, 0, 0, 0}),
       [] {
         bytes b = common_abbrevs();
         b.pop_back();
         abbrev(b, 5, DW_TAG_variable, false, {{DW_AT_name, DW_FORM_strp}});
         b.push_back(0);
         return b;
       }(),
       {'a', 0},
       "DW_FORM_strp pointing outside of .debug_str section" + in,
       nullptr},
      {"DW_FORM_strp string without its terminator",
       unit_with({5, 1, 0, 0, 0}),
       [] {
         bytes b = common_abbrevs();
         b.pop_back();
         abbrev(b, 5, DW_TAG_variable, false, {{DW_AT_name, DW_FORM_strp}});
         b.push_back(0);
         return b;
       }(),
       {'a', 'b', 'c'},
       "DW_FORM_strp pointing outside of .debug_str section" + in,
       nullptr},
      {"string running to the end of the unit",
       unit(bytes{1, 'u', 0, 2, 'v', 'w'}),
       common_abbrevs(),
       {},
       "Dwarf Error: a string runs past the end of its data" + in,
       nullptr},
      {"block longer than the unit",
       unit_with({3, 'v', 0, 0xff, 0xff, 0xff, 0x7f, 1, 2}),
       common_abbrevs(),
       {},
       "Dwarf Error: a block runs past the end of its data" + in,
       nullptr},
      {"LEB128 running to the end of the unit",
       unit(bytes{1, 'u', 0, 5, 0x80, 0x80, 0x80}),
       [] {
         bytes b = common_abbrevs();
         b.pop_back();
         abbrev(b, 5, DW_TAG_variable, false, {{DW_AT_const_value, DW_FORM_udata}});
         b.push_back(0);
         return b;
       }(),
       {},
       "Dwarf Error: a LEB128 number runs past the end of its data" + in,
       nullptr},
      {"abbreviation table cut inside its attribute list",
       unit_with({}),
       bytes{1, DW_TAG_compile_unit, 1, DW_AT_name, DW_FORM_string, DW_AT_language},
       {},
       "Dwarf Error: a LEB128 number runs past the end of its data" + in,
       nullptr},
      {"child list without its end",
       unit(bytes{1, 'u', 0, 2, 'v', 0}),
       common_abbrevs(),
       {},
       "",
       "DIE list of unit at offset 0x%lx not terminated"},
      {"sibling pointing backwards",
       unit_with({4, 0, 0, 0, 0, 's', 0, 2, 'v', 0, 0}),
       common_abbrevs(),
       {},
       "",
       "DW_AT_sibling of DIE at 0x%lx points outside its unit"},
      {"sibling pointing backwards among values of fixed sizes",
       unit_with({5, 0, 0, 0, 0, 1, 0, 0, 0, 2, 'v', 0, 0, 2, 'w', 0}),
       fixed_block_abbrevs(),
       {},
       "",
       "DW_AT_sibling of DIE at 0x%lx points outside its unit"},
      {"second DIE of an abbreviation of fixed sizes, its sibling pointing backwards",
       unit_with(
           {5, 27, 0, 0, 0, 1, 0, 0, 0, 2, 'v', 0, 0, 5, 0, 0, 0, 0, 1, 0, 0, 0, 2, 'w', 0, 0}),
       fixed_block_abbrevs(),
       {},
       "",
       "DW_AT_sibling of DIE at 0x%lx points outside its unit"},
      {"sibling as an absolute reference",
       unit_with({5, 0x0c, 0, 0, 0, 2, 'v', 0, 0}),
       [] {
         bytes b = common_abbrevs();
         b.pop_back();
         abbrev(b, 5, DW_TAG_structure_type, true, {{DW_AT_sibling, DW_FORM_ref_addr}});
         b.push_back(0);
         return b;
       }(),
       {},
       "",
       "ignoring absolute DW_AT_sibling"},
      {"twenty thousand nested structures",
       unit_with(deep),
       common_abbrevs(),
       {},
       "",
       "DW_AT_sibling of DIE at 0x%lx points outside its unit"},
      {"reference into no unit",
       unit_with({5, 0xff, 0xff, 0xff, 0x7f}),
       [] {
         bytes b = common_abbrevs();
         b.pop_back();
         abbrev(b, 5, DW_TAG_variable, false, {{DW_AT_type, DW_FORM_ref_addr}});
         b.push_back(0);
         return b;
       }(),
       {},
       "invalid dwarf2 offset 2147483647",
       nullptr},
      {"second unit damaged",
       concat({unit_with({2, 'v', 0}), unit(bytes{1, 'u', 0, 9}, 2)}),
       common_abbrevs(),
       {},
       "Dwarf Error: could not find abbrev number 9" + in,
       nullptr},
  };
  for (const damaged &c : cases) {
    SCOPED_TRACE(c.what);
    load_bytes(c.info, c.abbrev, c.str);
    int before = c.complaint ? complaints_of(c.complaint) : 0;
    EXPECT_EQ(read_all(), c.error);
    if (c.complaint) {
      EXPECT_GT(complaints_of(c.complaint), before);
    }
    free_every_objfile();
    // Nothing of the freed file stays behind in the reader: no pointer to
    // its data, no unit kept read.
    EXPECT_EQ(dwarf2_per_objfile, nullptr);
  }
}

// A DIE whose skip plan measures its inline strings, 1-byte blocks and
// small numbers (a C++ class's data members and template parameters) is
// stepped over where the attribute-by-attribute skip ends it; where the
// unit ends inside it, or a number takes more bytes, that skip is left to
// measure it and report what is wrong.
TEST_F(DwarfDamagedTest, MeasuredSkipEndsWhereTheGeneralSkipDoes)
{
  bytes ab = common_abbrevs();
  ab.pop_back();
  abbrev(ab, 5, DW_TAG_member, false,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_decl_line, DW_FORM_data1},
          {DW_AT_data_member_location, DW_FORM_block1},
          {DW_AT_bit_size, DW_FORM_udata},
          {DW_AT_type, DW_FORM_ref4}});
  ab.push_back(0);
  const bytes member = {5, 'm', 'e', 'm', 0, 7, 2, 0x23, 4, 3, 0x10, 0, 0, 0};
  struct variant {
    const char *what;
    bytes die;
    bool quick; // the measured plan ends it
  } variants[] = {
      {"whole", member, true},
      {"empty name and block", {5, 0, 7, 0, 3, 0x10, 0, 0, 0}, true},
      {"two-byte number", {5, 'm', 0, 7, 1, 0x23, 0x81, 0x01, 0x10, 0, 0, 0}, false},
  };
  for (const variant &v : variants) {
    // The DIE alone in its unit, cut after each of its bytes.
    for (size_t cut = 1; cut <= v.die.size(); cut++) {
      SCOPED_TRACE(std::string(v.what) + ", " + std::to_string(cut) + " bytes");
      bytes body{1, 'u', 0};
      body.insert(body.end(), v.die.begin(), v.die.begin() + static_cast<long>(cut));
      objfile *objf = load_bytes(unit(body), ab);
      dwarf2_unit *u = read_unit(dwarf2_per_objfile->all_comp_units[0], objf, false);
      const unsigned char *die = u->header.first_die + 3;
      dwarf2_abbrev *a = abbrev_of_number(5, u);
      const unsigned char *general = nullptr;
      std::string error = error_of([&] { general = dwarf2_skip_die(die + 1, a, u); });
      const unsigned char *quick = quick_skip_die(die + 1, die, a, dwarf2_unit_end(u), u);
      if (cut == v.die.size() && v.quick) {
        EXPECT_EQ(error, "");
        EXPECT_NE(quick, nullptr);
      }
      if (quick != nullptr) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(quick, general);
      } else if (cut < v.die.size()) {
        EXPECT_NE(error, "") << "a cut DIE is reported";
      }
      dwarf2_free_unit(u);
      free_every_objfile();
    }
  }
}

// Values of every form, decoded from one DIE.
TEST_F(DwarfDamagedTest, AttributeForms)
{
  bytes ab;
  abbrev(ab, 1, DW_TAG_variable, false,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_const_value, DW_FORM_sdata},
          {DW_AT_byte_size, DW_FORM_data8},
          {DW_AT_decl_line, DW_FORM_udata},
          {DW_AT_comp_dir, DW_FORM_strp},
          {DW_AT_producer, DW_FORM_strp},
          {DW_AT_low_pc, DW_FORM_addr},
          {DW_AT_type, DW_FORM_indirect},
          {DW_AT_location, DW_FORM_block1},
          {DW_AT_external, DW_FORM_flag},
          {DW_AT_bit_size, DW_FORM_data2},
          {DW_AT_sibling, DW_FORM_ref_udata}});
  ab.push_back(0);
  bytes body{1, 0};                    // empty inline string
  body.push_back(0x7f);                // sdata -1
  put(body, 0x1122334455667788ull, 8); // data8
  body.insert(body.end(), {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}); // udata
  put(body, 0, 4);          // strp to ""
  put(body, 1, 4);          // strp to "dir"
  put(body, 0x08049000, 4); // addr
  body.insert(body.end(), {DW_FORM_indirect, DW_FORM_indirect, DW_FORM_ref1, 0x0b});
  body.insert(body.end(), {2, 0x91, 0x7c}); // block1
  body.push_back(1);                        // flag
  put(body, 0xbeef, 2);                     // data2
  body.push_back(0x0b);                     // ref_udata
  bytes info = unit(body);
  load_bytes(info, ab, {0, 'd', 'i', 'r', 0});
  dwarf2_unit *u = read_unit(dwarf2_per_objfile->all_comp_units[0], dwarf2_per_objfile->objfile);
  dwarf2_die *d = u->dies;
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->num_attrs, 12u);
  EXPECT_EQ(DW_STRING(&d->attrs[0]), nullptr);
  EXPECT_EQ(DW_SND(&d->attrs[1]), -1);
  EXPECT_EQ(DW_UNSND(&d->attrs[2]), 0x1122334455667788ull);
  EXPECT_EQ(DW_UNSND(&d->attrs[3]), ~uint64_t(0));
  EXPECT_EQ(DW_STRING(&d->attrs[4]), nullptr);
  EXPECT_STREQ(DW_STRING(&d->attrs[5]), "dir");
  EXPECT_EQ(DW_ADDR(&d->attrs[6]), 0x08049000u);
  EXPECT_EQ(d->attrs[7].form, unsigned(DW_FORM_ref1));
  EXPECT_EQ(DW_UNSND(&d->attrs[7]), 0x0bu);
  ASSERT_EQ(DW_BLOCK(&d->attrs[8])->size, 2u);
  EXPECT_EQ(DW_BLOCK(&d->attrs[8])->data[1], 0x7c);
  EXPECT_EQ(DW_UNSND(&d->attrs[9]), 1u);
  EXPECT_EQ(dwarf2_attr_constant(&d->attrs[10], 0), 0xbeef);
  EXPECT_EQ(dwarf2_attr_constant(&d->attrs[1], 0), -1);
  // A form that is no constant gives the default, with a complaint.
  int before = complaint_count(&symfile_complaints, "Attribute value is not a constant (%s)");
  EXPECT_EQ(dwarf2_attr_constant(&d->attrs[6], 42), 42);
  EXPECT_EQ(complaint_count(&symfile_complaints, "Attribute value is not a constant (%s)"),
            before + 1);
  EXPECT_EQ(dwarf2_ref_offset(&d->attrs[11]), 0x0bu);
  dwarf2_free_unit(u);
}

// A DIE whose values all have fixed sizes is read in place when they lie
// in its unit: each value, the attribute mask and the index of the last
// specification are what the value-by-value reading gives, and a DIE cut
// anywhere, or naming a string past .debug_str, fails as that reading does.
TEST_F(DwarfDamagedTest, FixedSizeValuesReadAsOneByOne)
{
  bytes ab;
  abbrev(ab, 1, DW_TAG_compile_unit, true, {{DW_AT_name, DW_FORM_string}});
  const std::vector<std::pair<unsigned, unsigned>> specs{{DW_AT_external, DW_FORM_flag},
                                                         {DW_AT_decl_file, DW_FORM_data1},
                                                         {DW_AT_decl_line, DW_FORM_data2},
                                                         {DW_AT_byte_size, DW_FORM_data4},
                                                         {DW_AT_const_value, DW_FORM_data8},
                                                         {DW_AT_specification, DW_FORM_ref1},
                                                         {DW_AT_type, DW_FORM_ref2},
                                                         {DW_AT_abstract_origin, DW_FORM_ref4},
                                                         {DW_AT_containing_type, DW_FORM_ref8},
                                                         {DW_AT_low_pc, DW_FORM_addr},
                                                         {DW_AT_name, DW_FORM_strp},
                                                         {DW_AT_producer, DW_FORM_strp}};
  abbrev(ab, 2, DW_TAG_variable, false, specs);
  ab.push_back(0);
  bytes die{2, 1, 7};
  put(die, 0xbeef, 2);
  put(die, 0x80000001u, 4);
  put(die, 0x8877665544332211ull, 8);
  die.push_back(0x0b);
  put(die, 0x0b, 2);
  put(die, 0x0b, 4);
  put(die, 0x0b, 8);
  put(die, 0xfffffff0u, 4); // an address of the top bit, not sign-extended
  put(die, 1, 4);           // "v"
  put(die, 0, 4);           // ""
  const bytes str{0, 'v', 0};
  // The first unit holds one DIE so that references are made absolute
  // by a unit offset that is not 0.
  bytes first = unit(bytes{1, 'u', 0, 0});
  bytes body{1, 'u', 0};
  body.insert(body.end(), die.begin(), die.end());
  body.push_back(0);
  load_bytes(concat({first, unit(body)}), ab, str);
  dwarf2_unit *u = read_unit(dwarf2_per_objfile->all_comp_units[1], dwarf2_per_objfile->objfile);
  ASSERT_NE(u->dies, nullptr);
  dwarf2_die *d = u->dies->child;
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->num_attrs, specs.size());
  const uint64_t base = first.size();
  const uint64_t want[] = {
      1,           7,           0xbeef,      0x80000001u, 0x8877665544332211ull,
      base + 0x0b, base + 0x0b, base + 0x0b, base + 0x0b, 0xfffffff0u};
  uint64_t mask = 0;
  for (size_t i = 0; i < specs.size(); i++) {
    SCOPED_TRACE("attribute " + std::to_string(i));
    EXPECT_EQ(d->attrs[i].name, specs[i].first);
    EXPECT_EQ(d->attrs[i].form, specs[i].second);
    if (i < std::size(want)) {
      EXPECT_EQ(DW_UNSND(&d->attrs[i]), want[i]);
    }
    mask |= uint64_t(1) << (specs[i].first % 64);
  }
  EXPECT_STREQ(DW_STRING(&d->attrs[10]), "v");
  EXPECT_EQ(DW_STRING(&d->attrs[11]), nullptr);
  EXPECT_EQ(d->attr_mask, mask);
  EXPECT_EQ(d->spec_index, 7); // the abstract origin, after the specification
  dwarf2_free_unit(u);
  free_every_objfile();

  const std::string in = " [in module damaged]";
  // Cut after each byte of the DIE's values: the unit ends inside them.
  for (size_t keep = 1; keep < die.size(); keep++) {
    SCOPED_TRACE("cut after " + std::to_string(keep) + " bytes");
    bytes cut{1, 'u', 0};
    cut.insert(cut.end(), die.begin(), die.begin() + static_cast<long>(keep));
    load_bytes(unit(cut), ab, str);
    EXPECT_EQ(read_all(), "Dwarf Error: a value runs past the end of its data" + in);
    free_every_objfile();
  }
  // A name past the end of .debug_str.
  bytes far = body;
  far[far.size() - 9] = 3;
  load_bytes(unit(far), ab, str);
  EXPECT_EQ(read_all(), "DW_FORM_strp pointing outside of .debug_str section" + in);
  free_every_objfile();
}

// An abbreviation table without its terminating 0 stops at the first
// number already read (the next unit's table starts over at 1).
TEST_F(DwarfDamagedTest, UnterminatedAbbreviationTable)
{
  bytes ab;
  abbrev(ab, 1, DW_TAG_compile_unit, true, {});
  abbrev(ab, 2, DW_TAG_variable, false, {});
  abbrev(ab, 1, DW_TAG_base_type, false, {});
  abbrev(ab, 3, DW_TAG_typedef, false, {});
  load_bytes(unit(bytes{1, 2, 0}), ab);
  dwarf2_unit *u = read_unit(dwarf2_per_objfile->all_comp_units[0], dwarf2_per_objfile->objfile);
  ASSERT_NE(dwarf2_find_abbrev(1, u), nullptr);
  EXPECT_EQ(dwarf2_find_abbrev(1, u)->tag, unsigned(DW_TAG_compile_unit));
  EXPECT_NE(dwarf2_find_abbrev(2, u), nullptr);
  EXPECT_EQ(dwarf2_find_abbrev(3, u), nullptr);
  dwarf2_free_unit(u);
}

// An abbreviation takes up to 65535 attributes (many more than the room a
// table's block starts with, which grows as they are read); one more is a
// Dwarf Error.  Names and forms of one and two bytes alternate, and the
// abbreviation after the long one is read as well.
TEST_F(DwarfDamagedTest, AbbreviationsOfManyAttributes)
{
  const struct {
    unsigned attrs;
    std::string error;
  } cases[] = {
      {65535, ""},
      {65536, "Dwarf Error: abbrev number 2 has too many attributes [in module damaged]"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.attrs);
    bytes ab;
    abbrev(ab, 1, DW_TAG_compile_unit, true, {{DW_AT_name, DW_FORM_string}});
    // Abbreviation 2 by hand: every other attribute has a vendor's name
    // (two bytes) and DW_FORM_data1 written long (two bytes).
    ab.insert(ab.end(), {2, DW_TAG_variable, 0});
    bytes body{1, 'u', 0, 2};
    for (unsigned i = 0; i < c.attrs; i++) {
      if (i % 2 == 0) {
        ab.insert(ab.end(), {DW_AT_byte_size, DW_FORM_data1});
      } else {
        put_uleb(ab, DW_AT_hi_user - i % 300);
        ab.insert(ab.end(), {0x80 | DW_FORM_data1, 0});
      }
      body.push_back(static_cast<unsigned char>(i));
    }
    ab.insert(ab.end(), {0, 0});
    abbrev(ab, 3, DW_TAG_variable, false, {{DW_AT_name, DW_FORM_string}});
    ab.push_back(0);
    body.insert(body.end(), {3, 'w', 0, 0});
    load_bytes(unit(body), ab);
    EXPECT_EQ(read_all(), c.error);
    if (c.error.empty()) {
      dwarf2_unit *u =
          read_unit(dwarf2_per_objfile->all_comp_units[0], dwarf2_per_objfile->objfile, false);
      const dwarf2_abbrev *a = dwarf2_find_abbrev(2, u);
      ASSERT_NE(a, nullptr);
      ASSERT_EQ(a->num_attrs, c.attrs);
      unsigned wrong = 0;
      for (unsigned i = 0; i < c.attrs; i++)
        if (a->attrs[i].name != (i % 2 == 0 ? DW_AT_byte_size : DW_AT_hi_user - i % 300) ||
            a->attrs[i].form != DW_FORM_data1)
          wrong++;
      EXPECT_EQ(wrong, 0u);
      ASSERT_NE(dwarf2_find_abbrev(3, u), nullptr);
      EXPECT_EQ(dwarf2_find_abbrev(3, u)->attrs[0].form, unsigned(DW_FORM_string));
      dwarf2_free_unit(u);
    }
    free_every_objfile();
  }
}

// Specifications that refer to each other end the lookup with a complaint;
// a reference to an offset where no DIE starts is a Dwarf Error.
TEST_F(DwarfDamagedTest, ReferenceCyclesAndDanglingReferences)
{
  bytes ab;
  abbrev(ab, 1, DW_TAG_compile_unit, true, {});
  abbrev(ab, 2, DW_TAG_variable, false, {{DW_AT_specification, DW_FORM_ref4}});
  ab.push_back(0);
  // Unit DIE at 0xb; DIEs at 0xc and 0x11 name each other; the third at
  // 0x16 names itself; the fourth at 0x1b names an offset inside a DIE.
  bytes body{1};
  body.push_back(2);
  put(body, 0x11, 4);
  body.push_back(2);
  put(body, 0x0c, 4);
  body.push_back(2);
  put(body, 0x16, 4);
  body.push_back(2);
  put(body, 0x0d, 4);
  body.push_back(0);
  load_bytes(unit(body), ab);
  dwarf2_unit *u = read_unit(dwarf2_per_objfile->all_comp_units[0], dwarf2_per_objfile->objfile);
  dwarf2_die *a = dwarf2_find_die(0x0c, u), *self = dwarf2_find_die(0x16, u),
             *dangling = dwarf2_find_die(0x1b, u);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(self, nullptr);
  ASSERT_NE(dangling, nullptr);
  EXPECT_EQ(dwarf2_find_attr(a, DW_AT_name, u), nullptr);
  EXPECT_EQ(dwarf2_find_attr(self, DW_AT_name, u), nullptr);
  EXPECT_EQ(error_of([&] { dwarf2_find_attr(dangling, DW_AT_name, u); }),
            "Dwarf Error: Cannot find DIE at 0xd referenced from DIE at 0x1b [in module damaged]");
  dwarf2_free_unit(u);
}

// The unit of an offset: inside a unit's initial length field it is that
// unit; at the end of the section there is none.
TEST_F(DwarfDamagedTest, ContainingUnits)
{
  bytes first = unit_with({2, 'v', 0}), second = unit_with({});
  load_bytes(concat({first, second}), common_abbrevs());
  objfile *objf = dwarf2_per_objfile->objfile;
  uint32_t second_at = static_cast<uint32_t>(first.size());
  uint32_t end = static_cast<uint32_t>(first.size() + second.size());
  struct {
    uint32_t offset;
    int unit;          // index, or -1 for an error
    std::string error; // for -1
  } cases[] = {
      {0, 0, ""},
      {5, 0, ""},
      {second_at - 1, 0, ""},
      {second_at, 1, ""},
      {second_at + 2, 1, ""},
      {end - 1, 1, ""},
      {end, -1, "invalid dwarf2 offset " + std::to_string(end)},
      {0xffffffffu, -1, "invalid dwarf2 offset " + std::to_string(0xffffffffu)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.offset);
    if (c.unit >= 0) {
      EXPECT_EQ(dwarf2_find_containing_comp_unit(c.offset, objf),
                dwarf2_per_objfile->all_comp_units[c.unit]);
    } else {
      EXPECT_EQ(error_of([&] { dwarf2_find_containing_comp_unit(c.offset, objf); }), c.error);
    }
  }
  EXPECT_EQ(dwarf2_unit_at_offset(second_at, objf), dwarf2_per_objfile->all_comp_units[1]);
  EXPECT_EQ(error_of([&] { dwarf2_unit_at_offset(3, objf); }),
            "no compilation unit with offset 3\n");
}

// Partial DIEs are found across units, which are then cached; ageing
// frees a unit once it has gone unused for more steps than the limit,
// unless a young unit depends on it.
TEST_F(DwarfDamagedTest, UnitCacheAgeing)
{
  bytes a = unit_with({2, 'a', 0}), b = unit_with({2, 'b', 0}), c = unit_with({2, 'c', 0});
  load_bytes(concat({a, b, c}), common_abbrevs());
  objfile *objf = dwarf2_per_objfile->objfile;
  dwarf2_unit_entry *ea = dwarf2_per_objfile->all_comp_units[0],
                    *eb = dwarf2_per_objfile->all_comp_units[1],
                    *ec = dwarf2_per_objfile->all_comp_units[2];
  dwarf2_unit *ua = read_unit(ea, objf, false);
  dwarf2_read_partial_dies(ua->header.first_die + 3, 0, ua);
  uint32_t var_b = eb->offset + 11 + 3, var_c = ec->offset + 11 + 3;
  dwarf2_partial_die *pb = dwarf2_lookup_partial_die(var_b, ua);
  ASSERT_NE(pb, nullptr);
  EXPECT_STREQ(pb->name, "b");
  ASSERT_NE(eb->unit, nullptr);
  EXPECT_STREQ(dwarf2_lookup_partial_die(var_c, ua)->name, "c");
  // A missing partial DIE is a Dwarf Error, not an internal one.
  EXPECT_EQ(
      error_of([&] { dwarf2_lookup_partial_die(eb->offset + 11, ua); }),
      "Dwarf Error: could not find partial DIE 0x" +
          [&] {
            char buf[16];
            snprintf(buf, sizeof buf, "%x", eb->offset + 11);
            return std::string(buf);
          }() +
          " in cache [in module damaged]");

  // C depends on B; C is kept young, B is not used again.
  dwarf2_add_dependence(ec->unit, eb);
  for (int step = 1; step <= 10; step++) {
    ec->unit->last_used = 0;
    dwarf2_age_loaded_units();
    EXPECT_NE(eb->unit, nullptr) << step;
  }
  // Without C's dependence B ages out after the limit.
  dwarf2_free_loaded_unit(ec->unit);
  EXPECT_EQ(ec->unit, nullptr);
  dwarf2_lookup_partial_die(var_b, ua);
  for (int step = 1; step <= 5; step++) {
    dwarf2_age_loaded_units();
    EXPECT_NE(eb->unit, nullptr) << step;
  }
  dwarf2_age_loaded_units();
  EXPECT_EQ(eb->unit, nullptr);
  // With the limit 0 a unit does not survive one step.
  dwarf2_unit_cache_age_limit = 0;
  dwarf2_lookup_partial_die(var_c, ua);
  ASSERT_NE(ec->unit, nullptr);
  dwarf2_age_loaded_units();
  EXPECT_EQ(ec->unit, nullptr);
  EXPECT_EQ(dwarf2_per_objfile->loaded_units, nullptr);
  dwarf2_free_unit(ua);
}

// Type references that loop or nest without end stop with a Dwarf Error
// or terminate; none recurses without bound.
TEST_F(DwarfDamagedTest, DamagedTypeReferences)
{
  bytes ab;
  abbrev(ab, 1, DW_TAG_compile_unit, true, {});
  abbrev(ab, 2, DW_TAG_pointer_type, false, {{DW_AT_type, DW_FORM_ref4}});
  abbrev(ab, 3, DW_TAG_typedef, false, {{DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref4}});
  abbrev(ab, 4, DW_TAG_base_type, false,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_byte_size, DW_FORM_data1},
          {DW_AT_encoding, DW_FORM_data1}});
  abbrev(ab, 5, DW_TAG_subprogram, true, {{DW_AT_name, DW_FORM_string}});
  abbrev(ab, 6, DW_TAG_formal_parameter, false, {{DW_AT_type, DW_FORM_ref4}});
  ab.push_back(0);
  auto build = [&](const std::function<void(bytes &)> &dies) {
    bytes body{1};
    dies(body);
    body.push_back(0);
    load_bytes(unit(body), ab);
    dwarf2_unit *u = read_unit(dwarf2_per_objfile->all_comp_units[0], dwarf2_per_objfile->objfile);
    return u;
  };
  // The first DIE after the unit DIE is at 0xc.
  {
    SCOPED_TRACE("pointer to itself");
    dwarf2_unit *u = build([](bytes &b) {
      b.push_back(2);
      put(b, 0x0c, 4);
    });
    int before = complaint_count(&symfile_complaints, "type of DIE at 0x%lx refers to itself");
    EXPECT_EQ(error_of([&] { dwarf2_type_of_die(dwarf2_find_die(0x0c, u), u); }),
              "Dwarf Error: Cannot find type of die [in module damaged]");
    EXPECT_EQ(complaint_count(&symfile_complaints, "type of DIE at 0x%lx refers to itself"),
              before + 1);
    dwarf2_free_unit(u);
    free_every_objfile();
  }
  // A typedef chain that returns to where it began is never built: the
  // typedef whose target would close the ring names the error type, with
  // a complaint, so resolving any typedef of the chain ends.
  {
    SCOPED_TRACE("typedef of itself");
    dwarf2_unit *u = build([](bytes &b) {
      b.insert(b.end(), {3, 't', 0});
      put(b, 0x0c, 4);
    });
    const char *msg = "typedef at DIE 0x%lx refers to itself";
    int before = complaint_count(&symfile_complaints, msg);
    type *t = dwarf2_type_of_die(dwarf2_find_die(0x0c, u), u);
    EXPECT_EQ(TYPE_CODE(t), TYPE_CODE_TYPEDEF);
    EXPECT_EQ(TYPE_TARGET_TYPE(t), builtin_type_error);
    EXPECT_EQ(complaint_count(&symfile_complaints, msg), before + 1);
    EXPECT_EQ(check_typedef(t), builtin_type_error);
    dwarf2_free_unit(u);
    free_every_objfile();
  }
  {
    SCOPED_TRACE("two typedefs of each other");
    // "a" at 0xc names "b" at 0x13, which names "a".
    dwarf2_unit *u = build([](bytes &b) {
      b.insert(b.end(), {3, 'a', 0});
      put(b, 0x13, 4);
      b.insert(b.end(), {3, 'b', 0});
      put(b, 0x0c, 4);
    });
    type *a = dwarf2_type_of_die(dwarf2_find_die(0x0c, u), u);
    type *b = dwarf2_type_of_die(dwarf2_find_die(0x13, u), u);
    ASSERT_EQ(TYPE_CODE(a), TYPE_CODE_TYPEDEF);
    ASSERT_EQ(TYPE_CODE(b), TYPE_CODE_TYPEDEF);
    // The one read first is the one whose target would close the ring.
    EXPECT_EQ(TYPE_TARGET_TYPE(a), builtin_type_error);
    EXPECT_EQ(TYPE_TARGET_TYPE(b), a);
    EXPECT_EQ(check_typedef(a), builtin_type_error);
    EXPECT_EQ(check_typedef(b), builtin_type_error);
    dwarf2_free_unit(u);
    free_every_objfile();
  }
  for (int functions : {1, 2}) {
    // A parameter of the function's own type: the type is made when the
    // parameter asks for it, once, and is its own parameter's type; a
    // second such function has a type of its own.
    SCOPED_TRACE(functions == 1 ? "function of itself" : "two functions of themselves");
    dwarf2_unit *u = build([&](bytes &b) {
      for (int i = 0; i < functions; i++) {
        b.insert(b.end(), {5, 'f', 0, 6});
        put(b, 0x0c + 9 * i, 4);
        b.push_back(0);
      }
    });
    std::vector<type *> made;
    for (int i = 0; i < functions; i++) {
      type *t = dwarf2_type_of_die(dwarf2_find_die(0x0c + 9 * i, u), u);
      ASSERT_EQ(TYPE_CODE(t), TYPE_CODE_FUNC);
      ASSERT_EQ(TYPE_NFIELDS(t), 1);
      EXPECT_EQ(TYPE_FIELD_TYPE(t, 0), t);
      made.push_back(t);
    }
    if (functions == 2) {
      EXPECT_NE(made[0], made[1]);
    }
    dwarf2_free_unit(u);
    free_every_objfile();
  }
  {
    SCOPED_TRACE("five thousand pointers deep");
    dwarf2_unit *u = build([](bytes &b) {
      for (int i = 0; i < 5000; i++) {
        b.push_back(2);
        put(b, 0x0c + 5 * (i + 1), 4);
      }
      b.insert(b.end(), {4, 'i', 0, 4, DW_ATE_signed});
    });
    EXPECT_EQ(error_of([&] { dwarf2_type_of_die(dwarf2_find_die(0x0c, u), u); }),
              "Dwarf Error: types nested too deeply at DIE 0x1394 [in module damaged]");
    // A chain of ordinary depth is read.
    type *t = dwarf2_type_of_die(dwarf2_find_die(0x0c + 5 * 4990, u), u);
    EXPECT_EQ(TYPE_CODE(t), TYPE_CODE_PTR);
    dwarf2_free_unit(u);
    free_every_objfile();
  }
  {
    SCOPED_TRACE("type reference between DIEs");
    dwarf2_unit *u = build([](bytes &b) {
      b.push_back(2);
      put(b, 0x0e, 4);
    });
    EXPECT_EQ(error_of([&] { dwarf2_type_of_die(dwarf2_find_die(0x0c, u), u); }),
              "Dwarf Error: Cannot find DIE at 0xe referenced from DIE at 0xc [in module damaged]");
    dwarf2_free_unit(u);
  }
}

// The partial pass over hand-made units: what it records, what it skips
// and where it stops.
class DwarfPartialPassTest : public DwarfDamagedTest {
 protected:
  // Loads the bytes and runs the partial pass; the error, or "".  With
  // MAY_WAIT the objfile has the reader's data, as a file read from disk
  // has it, and the scans of units that may wait do.
  std::string scan(const bytes &info, const bytes &ab, const bytes &str = {}, bool may_wait = false)
  {
    objfile *objf = load_bytes(info, ab, str);
    if (may_wait)
      set_objfile_data(objf, dwarf2_read_objfile_data, dwarf2_per_objfile);
    offsets_[0] = 0;
    objf->section_offsets = offsets_;
    objf->num_sections = 1;
    objf->sect_index_text = 0;
    init_psymbol_list(objf, 1024);
    return error_of([objf] { dwarf2_scan_all_units(objf); });
  }
  // "file: name class" for every partial symbol of every partial symtab.
  std::set<std::string> psymbols()
  {
    std::set<std::string> out;
    objfile *objf = dwarf2_per_objfile->objfile;
    for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next) {
      psymtab_with_symbols(p);
      auto add = [&](partial_symbol **list, int n) {
        for (int i = 0; i < n; i++)
          out.insert(std::string(p->filename) + ": " + SYMBOL_LINKAGE_NAME(list[i]) + " " +
                     std::to_string(PSYMBOL_CLASS(list[i])));
      };
      add(objf->global_psymbols.list + p->globals_offset, p->n_global_syms);
      add(objf->static_psymbols.list + p->statics_offset, p->n_static_syms);
    }
    return out;
  }
  CORE_ADDR offsets_[1];
};

TEST_F(DwarfPartialPassTest, RecordsSkipsAndStops)
{
  bytes ab;
  abbrev(ab, 1, DW_TAG_compile_unit, true,
         {{DW_AT_name, DW_FORM_string}, {DW_AT_language, DW_FORM_data1}});
  abbrev(ab, 2, DW_TAG_subprogram, false,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_MIPS_linkage_name, DW_FORM_string},
          {DW_AT_low_pc, DW_FORM_addr},
          {DW_AT_high_pc, DW_FORM_addr},
          {DW_AT_external, DW_FORM_flag}});
  abbrev(ab, 3, 0x39 /* DW_TAG_namespace */, true, {{DW_AT_name, DW_FORM_string}});
  abbrev(ab, 4, DW_TAG_enumeration_type, true, {{DW_AT_name, DW_FORM_string}});
  abbrev(ab, 5, DW_TAG_enumerator, false,
         {{DW_AT_name, DW_FORM_string}, {DW_AT_const_value, DW_FORM_data1}});
  abbrev(ab, 6, DW_TAG_variable, false,
         {{DW_AT_specification, DW_FORM_ref4}, {DW_AT_location, DW_FORM_block1}});
  ab.push_back(0);
  auto cu = [](const char *name, unsigned lang, const bytes &kids, unsigned version = 2) {
    bytes b{1};
    b.insert(b.end(), name, name + strlen(name) + 1);
    b.push_back(static_cast<unsigned char>(lang));
    b.insert(b.end(), kids.begin(), kids.end());
    b.push_back(0);
    return unit(b, version);
  };
  auto function = [](const char *name, const char *linkage, uint32_t low, uint32_t high) {
    bytes b{2};
    b.insert(b.end(), name, name + strlen(name) + 1);
    b.insert(b.end(), linkage, linkage + strlen(linkage) + 1);
    put(b, low, 4);
    put(b, high, 4);
    b.push_back(1);
    return b;
  };
  const std::string L = " " + std::to_string(LOC_FUNCTION_BLOCK);
  const std::string C = " " + std::to_string(LOC_CONSTANT);
  const std::string T = " " + std::to_string(LOC_TYPE_NAME);

  {
    SCOPED_TRACE("a later-version unit between two readable ones");
    bytes ns{3, 'n', 's', 0, 4, 'e', 0, 5, 'R', 'E', 'D', 0, 0, 5, 'B', 'L', 'U', 'E', 0, 1, 0, 0};
    bytes info = concat(
        {cu("a.c", DW_LANG_C89, function("f", "f_linkage", 0x1000, 0x1010)),
         cu("v3.c", DW_LANG_C89, function("g", "g", 0x2000, 0x2010), 3),
         cu("b.cc", DW_LANG_C_plus_plus,
            concat({function("h", "_Z1hv", 0x3000, 0x3010), function("z", "z", 0, 0x10), ns}))});
    int before = complaints_of(
        "compilation unit at offset 0x%lx has DWARF version %u; only version 2 is read");
    EXPECT_EQ(scan(info, ab), "");
    EXPECT_EQ(complaints_of(
                  "compilation unit at offset 0x%lx has DWARF version %u; only version 2 is read"),
              before + 1);
    // The linkage name names the function; a function at 0 in a linked
    // file is a discarded copy and has no symbol; enumerators take the
    // namespace's scope, not the enumeration's.
    std::set<std::string> expected = {
        "a.c: f_linkage" + L, "b.cc: _Z1hv" + L,   "b.cc: ns" + T,
        "b.cc: ns::e" + T,    "b.cc: ns::RED" + C, "b.cc: ns::BLUE" + C,
    };
    std::set<std::string> got = psymbols();
    // C++ structure-like types are also recorded in the variable domain.
    EXPECT_TRUE(got.count("b.cc: ns::e" + T));
    got.erase("b.cc: ns::e" + T);
    expected.erase("b.cc: ns::e" + T);
    EXPECT_EQ(got, expected);
    free_every_objfile();
  }
  {
    SCOPED_TRACE("a Java unit's scopes, joined by dots");
    bytes ns{3, 'n', 's', 0, 4, 'e', 0, 5, 'R', 'E', 'D', 0, 0, 5, 'B', 'L', 'U', 'E', 0, 1, 0, 0};
    EXPECT_EQ(scan(cu("J.java", 0x0b /* DW_LANG_Java */, ns), ab), "");
    EXPECT_EQ(psymbols(), (std::set<std::string>{"J.java: ns" + T, "J.java: ns.e" + T,
                                                 "J.java: ns.RED" + C, "J.java: ns.BLUE" + C}));
    free_every_objfile();
  }
  {
    SCOPED_TRACE("a specification naming no kept DIE");
    bytes var{6};
    put(var, 0x0b, 4); // the unit DIE itself
    var.insert(var.end(), {5, DW_OP_addr, 0, 0x20, 0, 0});
    EXPECT_EQ(scan(cu("s.c", DW_LANG_C89, var), ab),
              "Dwarf Error: could not find partial DIE 0xb in cache [in module damaged]");
    free_every_objfile();
  }
}

// A unit's functions, in C and in C++ (whose partial symbols take the
// general path): an external one is global, a static one is static, a
// declaration with code widens the unit's range but has no symbol, one
// without code has none either, and one without a name is passed over.
TEST_F(DwarfPartialPassTest, FunctionsAreGlobalOrStaticInEveryLanguage)
{
  bytes ab;
  abbrev(ab, 1, DW_TAG_compile_unit, true,
         {{DW_AT_name, DW_FORM_string}, {DW_AT_language, DW_FORM_data1}});
  abbrev(ab, 2, DW_TAG_subprogram, false,
         {{DW_AT_external, DW_FORM_flag},
          {DW_AT_name, DW_FORM_strp},
          {DW_AT_declaration, DW_FORM_flag},
          {DW_AT_low_pc, DW_FORM_addr},
          {DW_AT_high_pc, DW_FORM_addr}});
  abbrev(ab, 3, DW_TAG_subprogram, false,
         {{DW_AT_low_pc, DW_FORM_addr}, {DW_AT_high_pc, DW_FORM_addr}});
  ab.push_back(0);
  const bytes str{0, 'g', 0, 's', 0, 'd', 0, 'z', 0};
  auto function = [](bool external, uint32_t name, bool declaration, uint32_t low) {
    bytes b{2, static_cast<unsigned char>(external)};
    put(b, name, 4);
    b.push_back(declaration);
    put(b, low, 4);
    put(b, low + 0x10, 4);
    return b;
  };
  for (unsigned lang : {unsigned{DW_LANG_C89}, unsigned{DW_LANG_C_plus_plus}}) {
    SCOPED_TRACE(lang == DW_LANG_C89 ? "C" : "C++");
    bytes body{1, 'u', 0, static_cast<unsigned char>(lang)};
    body = concat({body,
                   function(true, 1, false, 0x1000),
                   function(false, 3, false, 0x1100),
                   function(true, 5, true, 0x2000),
                   function(true, 7, false, 0),
                   {3}});
    put(body, 0x3000, 4);
    put(body, 0x3010, 4);
    body.push_back(0);
    ASSERT_EQ(scan(unit(body), ab, str), "");
    objfile *objf = dwarf2_per_objfile->objfile;
    partial_symtab *p = objf->psymtabs;
    ASSERT_NE(p, nullptr);
    auto names = [](partial_symbol **list, int n) {
      std::vector<std::string> out;
      for (int i = 0; i < n; i++)
        out.push_back(std::string(SYMBOL_LINKAGE_NAME(list[i])) + " " +
                      std::to_string(SYMBOL_VALUE_ADDRESS(list[i])));
      return out;
    };
    EXPECT_EQ(names(objf->global_psymbols.list + p->globals_offset, p->n_global_syms),
              std::vector<std::string>{"g " + std::to_string(0x1000)});
    EXPECT_EQ(names(objf->static_psymbols.list + p->statics_offset, p->n_static_syms),
              std::vector<std::string>{"s " + std::to_string(0x1100)});
    EXPECT_EQ(p->textlow, 0x1000u);
    EXPECT_EQ(p->texthigh, 0x2010u);
    free_every_objfile();
  }
}

// A DIE whose children are skipped without its sibling (one it gives that
// points back is ignored) is skipped child by child, not by the plan of
// its abbreviation's own values: that plan, made when a DIE of the same
// abbreviation was skipped whole inside a function, would take the first
// child's bytes for a sibling and land inside the next DIE.  The same
// holds whether the unit's scan runs at load or waits.
TEST_F(DwarfPartialPassTest, ChildrenSkippedWithoutASiblingAreSkippedOneByOne)
{
  bytes ab;
  abbrev(ab, 1, DW_TAG_compile_unit, true,
         {{DW_AT_name, DW_FORM_string}, {DW_AT_language, DW_FORM_data1}});
  abbrev(ab, 2, DW_TAG_compile_unit, true,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_language, DW_FORM_data1},
          {DW_AT_low_pc, DW_FORM_addr},
          {DW_AT_high_pc, DW_FORM_addr}});
  abbrev(ab, 3, DW_TAG_subprogram, true,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_low_pc, DW_FORM_addr},
          {DW_AT_high_pc, DW_FORM_addr},
          {DW_AT_external, DW_FORM_flag}});
  abbrev(ab, 4, DW_TAG_structure_type, true,
         {{DW_AT_sibling, DW_FORM_ref4}, {DW_AT_byte_size, DW_FORM_data1}});
  abbrev(ab, 5, DW_TAG_subprogram, false,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_low_pc, DW_FORM_addr},
          {DW_AT_high_pc, DW_FORM_addr},
          {DW_AT_external, DW_FORM_flag}});
  // A member's abbreviation number is its first byte: read as a sibling,
  // it names the byte just after the start of g's DIE (which starts 8
  // bytes later when the unit's DIE gives its text range).
  for (unsigned member : {0x37u, 0x3fu})
    abbrev(ab, member, DW_TAG_member, false, {{DW_AT_data_member_location, DW_FORM_data4}});
  ab.push_back(0);
  for (bool waits : {false, true}) {
    SCOPED_TRACE(waits ? "the scan waits" : "the scan runs at load");
    const unsigned member = waits ? 0x3f : 0x37;
    bytes body{static_cast<unsigned char>(waits ? 2 : 1), 'a', '.', 'c', 0, DW_LANG_C89};
    if (waits) {
      put(body, 0x1000, 4);
      put(body, 0x3000, 4);
    }
    const uint32_t header = 11;
    auto here = [&] { return header + static_cast<uint32_t>(body.size()); };
    // f, whose body holds a structure with a good sibling.
    body.insert(body.end(), {3, 'f', 0});
    put(body, 0x1000, 4);
    put(body, 0x1010, 4);
    body.push_back(1);
    uint32_t inner = here();
    body.push_back(4);
    put(body, inner + 6 + 5 + 1, 4); // past its member and its end
    body.push_back(4);
    body.push_back(static_cast<unsigned char>(member));
    put(body, 0, 4);
    body.push_back(0); // the structure's children end
    body.push_back(0); // f's children end
    // A structure at the top whose sibling points back.
    body.push_back(4);
    put(body, header, 4);
    body.push_back(8);
    uint32_t first_child = here();
    body.push_back(static_cast<unsigned char>(member));
    put(body, 0, 4);
    body.push_back(0);
    ASSERT_EQ(here(), first_child + 6);
    ASSERT_EQ(first_child + 6 + 1, member) << "g must start where the member's number points";
    body.insert(body.end(), {5, 'g', 0});
    put(body, 0x2000, 4);
    put(body, 0x2010, 4);
    body.push_back(1);
    body.push_back(0);
    ASSERT_EQ(scan(unit(body), ab, {}, waits), "");
    EXPECT_EQ(dwarf2_per_objfile->objfile->psymtabs->symbols_deferred, waits);
    const std::string L = " " + std::to_string(LOC_FUNCTION_BLOCK);
    const std::string T = " " + std::to_string(LOC_TYPE_NAME);
    EXPECT_EQ(psymbols(),
              (std::set<std::string>{"a.c: f" + L, "a.c: (anonymous class)" + T, "a.c: g" + L}));
    free_every_objfile();
  }
}

// A C unit with a namespace entry, whose symbols there take its scope:
// while its scan waits it knows the leads of its names, those met before
// the namespace too, not the names themselves (a search by regular
// expression for a qualified name must read it).
TEST_F(DwarfPartialPassTest, ACUnitsNamespaceGivesItsSymbolsScopesWhileItWaits)
{
  bytes ab;
  abbrev(ab, 1, DW_TAG_compile_unit, true,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_language, DW_FORM_data1},
          {DW_AT_low_pc, DW_FORM_addr},
          {DW_AT_high_pc, DW_FORM_addr}});
  abbrev(ab, 2, DW_TAG_subprogram, false,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_low_pc, DW_FORM_addr},
          {DW_AT_high_pc, DW_FORM_addr},
          {DW_AT_external, DW_FORM_flag}});
  abbrev(ab, 3, 0x39 /* DW_TAG_namespace */, true, {{DW_AT_name, DW_FORM_string}});
  abbrev(ab, 4, DW_TAG_enumeration_type, true, {{DW_AT_name, DW_FORM_string}});
  abbrev(ab, 5, DW_TAG_enumerator, false,
         {{DW_AT_name, DW_FORM_string}, {DW_AT_const_value, DW_FORM_data1}});
  ab.push_back(0);
  bytes body{1, 'n', '.', 'c', 0, DW_LANG_C89};
  put(body, 0x1000, 4);
  put(body, 0x2000, 4);
  body.insert(body.end(), {2, 'g', 0});
  put(body, 0x1000, 4);
  put(body, 0x1010, 4);
  body.push_back(1);
  body.insert(body.end(), {3, 'n', 's', 0, 4, 'e', 0, 5, 'R', 'E', 'D', 0, 0, 0, 0, 0});
  ASSERT_EQ(scan(unit(body), ab, {}, true), "");
  partial_symtab *p = dwarf2_per_objfile->objfile->psymtabs;
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->symbols_deferred);
  EXPECT_EQ(p->deferred_names, nullptr);
  ASSERT_NE(p->deferred_leads, nullptr);
  for (const char *name : {"g", "ns", "ns::e", "ns::RED"})
    EXPECT_TRUE(deferred_psymtab_may_hold(p, name)) << name;

  search_match *matches = nullptr;
  search_symbols("s::R", DOMAIN_SEARCH_VARIABLES, 0, nullptr, &matches);
  free_search_symbols(matches);
  EXPECT_FALSE(p->symbols_deferred);
  const std::string L = " " + std::to_string(LOC_FUNCTION_BLOCK);
  const std::string C = " " + std::to_string(LOC_CONSTANT);
  const std::string T = " " + std::to_string(LOC_TYPE_NAME);
  EXPECT_EQ(psymbols(), (std::set<std::string>{"n.c: g" + L, "n.c: ns" + T, "n.c: ns::e" + T,
                                               "n.c: ns::RED" + C}));
  free_every_objfile();
}

// Names in .debug_str are read afresh for each file: files read one after
// another whose string sections lie at the same address (the fixture's
// buffer, reused) but hold other names, of other lengths or the same, at
// the same offsets; within one file, units that share a name all find it, and a
// class of a namespace written in each unit (its name at another place
// in each) is named by both in every unit.
TEST_F(DwarfPartialPassTest, NamesOfTheStringSectionAreThoseOfTheFileRead)
{
  bytes ab;
  abbrev(ab, 1, DW_TAG_compile_unit, true,
         {{DW_AT_name, DW_FORM_string}, {DW_AT_language, DW_FORM_data1}});
  abbrev(ab, 2, DW_TAG_subprogram, false,
         {{DW_AT_name, DW_FORM_strp},
          {DW_AT_low_pc, DW_FORM_addr},
          {DW_AT_high_pc, DW_FORM_addr},
          {DW_AT_external, DW_FORM_flag}});
  abbrev(ab, 3, 0x39 /* DW_TAG_namespace */, true, {{DW_AT_name, DW_FORM_string}});
  abbrev(ab, 4, DW_TAG_structure_type, true, {{DW_AT_name, DW_FORM_strp}});
  abbrev(ab, 5, DW_TAG_member, false, {{DW_AT_name, DW_FORM_string}});
  ab.push_back(0);
  auto cu = [](const char *space, uint32_t name, uint32_t low) {
    bytes b{1, 'u', 0, DW_LANG_C_plus_plus, 2};
    put(b, name, 4);
    put(b, low, 4);
    put(b, low + 0x10, 4);
    b.push_back(1);
    b.push_back(3);
    b.insert(b.end(), space, space + strlen(space) + 1);
    b.push_back(4);
    put(b, 64, 4);
    b.insert(b.end(), {5, 'm', 0, 0, 0, 0});
    return unit(b);
  };
  const std::vector<std::vector<std::string>> files = {
      {"alpha", "beta_function", "Klass"},
      {"a_much_longer_name", "b", "K"},
      {"al", "beta_function_renamed", "Klass_renamed"},
      {"gamma", "delta_function", "Kless"},
  };
  for (const std::vector<std::string> &names : files) {
    SCOPED_TRACE(names[0]);
    // The names at fixed offsets of a section of one size.
    bytes str(96, 0);
    std::copy(names[0].begin(), names[0].end(), str.begin());
    std::copy(names[1].begin(), names[1].end(), str.begin() + 32);
    std::copy(names[2].begin(), names[2].end(), str.begin() + 64);
    const char *space = names[0].size() > 2 ? "ns" : "other";
    ASSERT_EQ(
        scan(concat({cu(space, 0, 0x1000), cu(space, 32, 0x2000), cu(space, 0, 0x3000)}), ab, str),
        "");
    const std::string fn = " " + std::to_string(LOC_FUNCTION_BLOCK);
    const std::string ty = " " + std::to_string(LOC_TYPE_NAME);
    const std::string ns = space;
    EXPECT_EQ(psymbols(),
              (std::set<std::string>{"u: " + names[0] + fn, "u: " + names[1] + fn, "u: " + ns + ty,
                                     "u: " + ns + "::" + names[2] + ty}));
    objfile *objf = dwarf2_per_objfile->objfile;
    int units = 0;
    for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next, units++) {
      std::vector<std::string> got;
      for (int i = 0; i < p->n_global_syms; i++) {
        partial_symbol *sym = objf->global_psymbols.list[p->globals_offset + i];
        got.push_back(SYMBOL_LINKAGE_NAME(sym));
        // Each unit's function at its own address, the same name or not.
        if (PSYMBOL_CLASS(sym) == LOC_FUNCTION_BLOCK) {
          EXPECT_EQ(SYMBOL_VALUE_ADDRESS(sym), p->textlow);
        }
      }
      std::sort(got.begin(), got.end());
      std::vector<std::string> want = {p->textlow == 0x2000 ? names[1] : names[0], ns,
                                       ns + "::" + names[2], ns + "::" + names[2]};
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want);
    }
    EXPECT_EQ(units, 3);
    free_every_objfile();
  }
}

// The attributes the partial pass has no use for (source positions,
// types, frame bases) are stepped over in every form, between the ones it
// uses; the address of the function and a typed external variable without
// a location still come out.  An unused attribute cut off by the unit's
// end fails with the error the value's own reader gives.
TEST_F(DwarfPartialPassTest, UnusedAttributesAreSteppedOverInEveryForm)
{
  struct form_case {
    const char *what;
    unsigned form;
    bytes value;
  };
  const std::vector<form_case> cases = {
      {"data1", DW_FORM_data1, {7}},
      {"data2", DW_FORM_data2, {1, 2}},
      {"data4", DW_FORM_data4, {1, 2, 3, 4}},
      {"data8", DW_FORM_data8, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"flag", DW_FORM_flag, {1}},
      {"udata of three bytes", DW_FORM_udata, {0x80, 0x80, 0x01}},
      {"sdata", DW_FORM_sdata, {0x7f}},
      {"ref1", DW_FORM_ref1, {0x0b}},
      {"ref2", DW_FORM_ref2, {0x0b, 0}},
      {"ref4", DW_FORM_ref4, {0x0b, 0, 0, 0}},
      {"ref8", DW_FORM_ref8, {0x0b, 0, 0, 0, 0, 0, 0, 0}},
      {"ref_udata", DW_FORM_ref_udata, {0x8b, 0x00}},
      {"addr", DW_FORM_addr, {0, 0x30, 0, 0}},
      {"block1", DW_FORM_block1, {2, 0x91, 0x08}},
      {"empty block1", DW_FORM_block1, {0}},
      {"block2", DW_FORM_block2, {1, 0, 0x50}},
      {"string", DW_FORM_string, {'x', 'y', 0}},
      {"indirect data2", DW_FORM_indirect, {DW_FORM_data2, 5, 0}},
  };
  for (unsigned unused : {unsigned{DW_AT_decl_line}, unsigned{DW_AT_type}})
    for (const form_case &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (unused == DW_AT_type ? " type" : " decl_line"));
      bytes ab;
      abbrev(ab, 1, DW_TAG_compile_unit, true,
             {{DW_AT_name, DW_FORM_string}, {unused, c.form}, {DW_AT_language, DW_FORM_data1}});
      abbrev(ab, 2, DW_TAG_subprogram, false,
             {{unused, c.form},
              {DW_AT_name, DW_FORM_string},
              {unused, c.form},
              {DW_AT_low_pc, DW_FORM_addr},
              {DW_AT_high_pc, DW_FORM_addr},
              {unused, c.form},
              {DW_AT_external, DW_FORM_flag}});
      abbrev(ab, 3, DW_TAG_variable, false,
             {{DW_AT_name, DW_FORM_string}, {unused, c.form}, {DW_AT_external, DW_FORM_flag}});
      ab.push_back(0);
      bytes body{1, 'a', '.', 'c', 0};
      body.insert(body.end(), c.value.begin(), c.value.end());
      body.push_back(DW_LANG_C89);
      body.push_back(2);
      for (int i = 0; i < 3; i++) {
        body.insert(body.end(), c.value.begin(), c.value.end());
        if (i == 0)
          body.insert(body.end(), {'f', 0});
        if (i == 1) {
          put(body, 0x1000, 4);
          put(body, 0x1010, 4);
        }
      }
      body.push_back(1);
      body.insert(body.end(), {3, 'v', 0});
      body.insert(body.end(), c.value.begin(), c.value.end());
      body.push_back(1);
      body.push_back(0);
      ASSERT_EQ(scan(unit(body), ab), "");
      const std::string L = " " + std::to_string(LOC_FUNCTION_BLOCK);
      const std::string S = " " + std::to_string(LOC_STATIC);
      // An external variable is recorded without a location only when it
      // has a type.
      std::set<std::string> expected = {"a.c: f" + L};
      if (unused == DW_AT_type)
        expected.insert("a.c: v" + S);
      EXPECT_EQ(psymbols(), expected);
      objfile *objf = dwarf2_per_objfile->objfile;
      ASSERT_NE(objf->psymtabs, nullptr);
      EXPECT_EQ(objf->psymtabs->textlow, 0x1000u);
      EXPECT_EQ(objf->psymtabs->texthigh, 0x1010u);
      free_every_objfile();
    }

  struct cut_case {
    const char *what;
    unsigned form;
    bytes value; // runs into the unit's end
    std::string error;
  };
  const std::string past = " runs past the end of its data [in module damaged]";
  const std::vector<cut_case> cuts = {
      {"data4", DW_FORM_data4, {1, 2}, "Dwarf Error: a value" + past},
      {"data8", DW_FORM_data8, {1, 2, 3}, "Dwarf Error: a value" + past},
      {"udata", DW_FORM_udata, {0x80, 0x80}, "Dwarf Error: a LEB128 number" + past},
      {"sdata", DW_FORM_sdata, {0xff}, "Dwarf Error: a LEB128 number" + past},
      {"block1", DW_FORM_block1, {5, 1}, "Dwarf Error: a block" + past},
      {"addr", DW_FORM_addr, {1, 2, 3}, "Dwarf Error: a value" + past},
  };
  for (const cut_case &c : cuts) {
    SCOPED_TRACE(std::string("cut ") + c.what);
    bytes ab;
    abbrev(ab, 1, DW_TAG_compile_unit, true, {{DW_AT_name, DW_FORM_string}});
    abbrev(ab, 2, DW_TAG_subprogram, false,
           {{DW_AT_name, DW_FORM_string}, {DW_AT_decl_line, c.form}});
    ab.push_back(0);
    bytes body{1, 'a', '.', 'c', 0, 2, 'f', 0};
    body.insert(body.end(), c.value.begin(), c.value.end());
    EXPECT_EQ(scan(unit(body), ab), c.error);
    free_every_objfile();
  }
}

// A function whose unused values of fixed size come in runs, between the
// values the partial pass decodes (a name from .debug_str or in place, the
// addresses, the external flag, a sibling): its partial symbol, range and
// the DIE after it come out; a DIE cut off by the unit's end anywhere in
// those values fails with the error of the value that does not fit.
TEST_F(DwarfPartialPassTest, RunsOfUnusedValuesAndDecodedValuesCutAnywhere)
{
  const bytes str{0, 'g', 0};
  for (unsigned name_form : {unsigned{DW_FORM_strp}, unsigned{DW_FORM_string}}) {
    SCOPED_TRACE(name_form == DW_FORM_strp ? "strp name" : "string name");
    bytes ab;
    abbrev(ab, 1, DW_TAG_compile_unit, true,
           {{DW_AT_name, DW_FORM_string}, {DW_AT_language, DW_FORM_data1}});
    abbrev(ab, 2, DW_TAG_subprogram, true,
           {{DW_AT_sibling, DW_FORM_ref4},
            {DW_AT_external, DW_FORM_flag},
            {DW_AT_name, name_form},
            {DW_AT_decl_file, DW_FORM_data1},
            {DW_AT_decl_line, DW_FORM_data2},
            {DW_AT_type, DW_FORM_ref4},
            {DW_AT_low_pc, DW_FORM_addr},
            {DW_AT_high_pc, DW_FORM_addr},
            {DW_AT_frame_base, DW_FORM_data4},
            {DW_AT_prototyped, DW_FORM_flag}});
    abbrev(
        ab, 3, DW_TAG_variable, false,
        {{DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref4}, {DW_AT_external, DW_FORM_flag}});
    abbrev(ab, 4, DW_TAG_base_type, false, {{DW_AT_name, DW_FORM_string}});
    ab.push_back(0);
    // The unit's header takes 11 bytes, then the unit DIE and the
    // function's abbreviation 7; the function's sibling is the variable
    // after it.
    bytes head{1, 'a', '.', 'c', 0, DW_LANG_C89, 2};
    bytes fn;
    fn.push_back(1); // external
    if (name_form == DW_FORM_strp)
      put(fn, 1, 4);
    else
      fn.insert(fn.end(), {'g', 0});
    fn.insert(fn.end(), {1, 7, 0, 0x0b, 0, 0, 0});
    put(fn, 0x2000, 4);
    put(fn, 0x2040, 4);
    fn.insert(fn.end(), {0, 0, 0, 0, 1});
    bytes child{4, 'l', 0, 0}; // a child the sibling steps over, and the list's end
    uint32_t sibling = static_cast<uint32_t>(11 + head.size() + 4 + fn.size() + child.size());
    bytes body = head;
    put(body, sibling, 4);
    body.insert(body.end(), fn.begin(), fn.end());
    body.insert(body.end(), child.begin(), child.end());
    body.insert(body.end(), {3, 'v', 0, 0x0b, 0, 0, 0, 1, 0});
    ASSERT_EQ(scan(unit(body), ab, str), "");
    const std::string L = " " + std::to_string(LOC_FUNCTION_BLOCK);
    const std::string S = " " + std::to_string(LOC_STATIC);
    EXPECT_EQ(psymbols(), (std::set<std::string>{"a.c: g" + L, "a.c: v" + S}));
    objfile *objf = dwarf2_per_objfile->objfile;
    ASSERT_NE(objf->psymtabs, nullptr);
    EXPECT_EQ(objf->psymtabs->textlow, 0x2000u);
    EXPECT_EQ(objf->psymtabs->texthigh, 0x2040u);
    free_every_objfile();

    // Cut the function's DIE after each of its bytes but the last.
    const std::string past = " runs past the end of its data [in module damaged]";
    size_t name_at = 5, name_end = name_form == DW_FORM_strp ? 9 : 7;
    bytes whole;
    put(whole, sibling, 4);
    whole.insert(whole.end(), fn.begin(), fn.end());
    for (size_t keep = 0; keep < whole.size(); keep++) {
      SCOPED_TRACE("cut after " + std::to_string(keep) + " bytes");
      bytes cut = head;
      cut.insert(cut.end(), whole.begin(), whole.begin() + static_cast<long>(keep));
      std::string what = "a value";
      if (name_form == DW_FORM_string && keep >= name_at && keep < name_end)
        what = "a string";
      EXPECT_EQ(scan(unit(cut), ab, str), "Dwarf Error: " + what + past);
      free_every_objfile();
    }
  }
}

// Full symbols of a hand-made unit: constants by form and signedness,
// locations that are empty or missing, enumerations, subranges with a
// computed bound, code-less functions and empty lexical blocks, a
// machine-name prefix on the compilation directory.
TEST_F(DwarfPartialPassTest, FullSymbolsOfAHandMadeUnit)
{
  enum : unsigned {
    A_UNIT = 1,
    A_BASE,
    A_VAR_CONST,
    A_VAR_LOC,
    A_VAR_EXT,
    A_ENUM,
    A_ENUMERATOR,
    A_FUNC,
    A_FUNC_NOPC,
    A_BLOCK,
    A_SUBRANGE,
    A_ARRAY
  };
  bytes ab;
  abbrev(ab, A_UNIT, DW_TAG_compile_unit, true,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_comp_dir, DW_FORM_string},
          {DW_AT_language, DW_FORM_data1},
          {DW_AT_low_pc, DW_FORM_addr},
          {DW_AT_high_pc, DW_FORM_addr}});
  abbrev(ab, A_BASE, DW_TAG_base_type, false,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_byte_size, DW_FORM_data1},
          {DW_AT_encoding, DW_FORM_data1}});
  abbrev(ab, A_VAR_CONST, DW_TAG_variable, false,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_type, DW_FORM_ref4},
          {DW_AT_const_value, DW_FORM_data1}});
  abbrev(
      ab, A_VAR_LOC, DW_TAG_variable, false,
      {{DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref4}, {DW_AT_location, DW_FORM_block1}});
  abbrev(
      ab, A_VAR_EXT, DW_TAG_variable, false,
      {{DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref4}, {DW_AT_external, DW_FORM_flag}});
  abbrev(ab, A_ENUM, DW_TAG_enumeration_type, true,
         {{DW_AT_name, DW_FORM_string}, {DW_AT_byte_size, DW_FORM_data1}});
  abbrev(ab, A_ENUMERATOR, DW_TAG_enumerator, false,
         {{DW_AT_name, DW_FORM_string}, {DW_AT_const_value, DW_FORM_sdata}});
  abbrev(ab, A_FUNC, DW_TAG_subprogram, true,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_low_pc, DW_FORM_addr},
          {DW_AT_high_pc, DW_FORM_addr},
          {DW_AT_external, DW_FORM_flag}});
  abbrev(ab, A_FUNC_NOPC, DW_TAG_subprogram, true, {{DW_AT_name, DW_FORM_string}});
  abbrev(ab, A_BLOCK, DW_TAG_lexical_block, true,
         {{DW_AT_low_pc, DW_FORM_addr}, {DW_AT_high_pc, DW_FORM_addr}});
  abbrev(ab, A_SUBRANGE, DW_TAG_subrange_type, false,
         {{DW_AT_type, DW_FORM_ref4},
          {DW_AT_lower_bound, DW_FORM_data1},
          {DW_AT_upper_bound, DW_FORM_block1}});
  abbrev(ab, A_ARRAY, DW_TAG_array_type, true,
         {{DW_AT_name, DW_FORM_string}, {DW_AT_type, DW_FORM_ref4}});
  ab.push_back(0);

  // The DIEs, with their offsets tracked for the references.
  bytes body;
  auto at = [&] { return static_cast<uint32_t>(11 + body.size()); };
  auto str = [&](const char *t) { body.insert(body.end(), t, t + strlen(t) + 1); };
  body.push_back(A_UNIT);
  str("hand.c");
  str("build.example.:/abs/dir");
  body.push_back(DW_LANG_C89);
  put(body, 0x1000, 4);
  put(body, 0x2000, 4);
  uint32_t schar = at();
  body.push_back(A_BASE);
  str("signed char");
  body.insert(body.end(), {1, DW_ATE_signed_char});
  uint32_t uchar = at();
  body.push_back(A_BASE);
  str("unsigned char");
  body.insert(body.end(), {1, DW_ATE_unsigned_char});
  body.push_back(A_VAR_CONST);
  str("sc");
  put(body, schar, 4);
  body.push_back(0xff);
  body.push_back(A_VAR_CONST);
  str("uc");
  put(body, uchar, 4);
  body.push_back(0xff);
  body.push_back(A_VAR_LOC);
  str("gone");
  put(body, schar, 4);
  body.push_back(0); // an empty location
  body.push_back(A_VAR_EXT);
  str("elsewhere");
  put(body, uchar, 4);
  body.push_back(1);
  body.push_back(A_ENUM);
  str("signs");
  body.push_back(4);
  body.push_back(A_ENUMERATOR);
  str("MINUS");
  body.push_back(0x7f); // -1
  body.push_back(A_ENUMERATOR);
  str("PLUS");
  body.push_back(1);
  body.push_back(0);
  body.push_back(A_ENUM);
  str("bits");
  body.push_back(4);
  body.push_back(A_ENUMERATOR);
  str("ZERO");
  body.push_back(0);
  body.push_back(A_ENUMERATOR);
  str("ONE");
  body.push_back(1);
  body.push_back(0);
  body.push_back(A_ARRAY);
  str("dyn");
  put(body, uchar, 4);
  body.push_back(A_SUBRANGE);
  put(body, schar, 4);
  body.push_back(3);
  body.insert(body.end(), {2, DW_OP_lit0, DW_OP_lit0 + 1});
  body.push_back(0);
  body.push_back(A_FUNC);
  str("work");
  put(body, 0x1000, 4);
  put(body, 0x1100, 4);
  body.push_back(1);
  body.push_back(A_BLOCK); // declares nothing: no block of its own
  put(body, 0x1010, 4);
  put(body, 0x1020, 4);
  body.push_back(0);
  body.push_back(0);
  body.push_back(A_FUNC_NOPC); // no code: no symbol, its DIEs unread
  str("abstract");
  body.push_back(A_VAR_CONST);
  str("hidden");
  put(body, schar, 4);
  body.push_back(1);
  body.push_back(0);
  body.push_back(0);

  ASSERT_EQ(scan(unit(body), ab), "");
  objfile *objf = dwarf2_per_objfile->objfile;
  partial_symtab *pst = objf->psymtabs;
  ASSERT_NE(pst, nullptr);
  symtab *st = psymtab_to_symtab(pst);
  ASSERT_NE(st, nullptr);
  EXPECT_STREQ(st->dirname, "/abs/dir");
  blockvector *bv = BLOCKVECTOR(st);
  block *global = BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK),
        *statics = BLOCKVECTOR_BLOCK(bv, STATIC_BLOCK);
  auto find = [](block *b, const char *name, domain_enum domain = DOMAIN_VAR) {
    return lookup_block_symbol(b, name, nullptr, domain);
  };
  symbol *sc = find(statics, "sc"), *uc = find(statics, "uc");
  ASSERT_NE(sc, nullptr);
  ASSERT_NE(uc, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(sc), LOC_CONSTANT);
  EXPECT_EQ(SYMBOL_VALUE(sc), -1);
  EXPECT_EQ(SYMBOL_VALUE(uc), 255);
  symbol *gone = find(statics, "gone");
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(gone), LOC_OPTIMIZED_AWAY);
  symbol *elsewhere = find(global, "elsewhere");
  ASSERT_NE(elsewhere, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(elsewhere), LOC_UNRESOLVED);

  symbol *signs = find(statics, "signs", DOMAIN_STRUCT),
         *bits = find(statics, "bits", DOMAIN_STRUCT);
  ASSERT_NE(signs, nullptr);
  ASSERT_NE(bits, nullptr);
  EXPECT_FALSE(TYPE_UNSIGNED(SYMBOL_TYPE(signs)));
  EXPECT_TRUE(TYPE_UNSIGNED(SYMBOL_TYPE(bits)));
  ASSERT_EQ(TYPE_NFIELDS(SYMBOL_TYPE(signs)), 2);
  EXPECT_STREQ(TYPE_FIELD_NAME(SYMBOL_TYPE(signs), 0), "MINUS");
  EXPECT_EQ(TYPE_FIELD_BITPOS(SYMBOL_TYPE(signs), 0), -1);
  symbol *minus = find(statics, "MINUS");
  ASSERT_NE(minus, nullptr);
  EXPECT_EQ(SYMBOL_VALUE(minus), -1);

  // The function has its block; the empty lexical block none; the
  // code-less function and what it holds are not read.
  EXPECT_NE(find(global, "work"), nullptr);
  EXPECT_EQ(find(statics, "abstract"), nullptr);
  EXPECT_EQ(find(global, "abstract"), nullptr);
  int functions = 0, lexical = 0;
  for (int i = FIRST_LOCAL_BLOCK; i < BLOCKVECTOR_NBLOCKS(bv); i++) {
    block *b = BLOCKVECTOR_BLOCK(bv, i);
    if (BLOCK_FUNCTION(b) != nullptr)
      functions++;
    else
      lexical++;
    dict_iterator iter;
    symbol *sym;
    ALL_BLOCK_SYMBOLS(b, iter, sym)
    {
      EXPECT_STRNE(SYMBOL_LINKAGE_NAME(sym), "hidden");
    }
  }
  EXPECT_EQ(functions, 1);
  EXPECT_EQ(lexical, 0);
}

// A compilation unit DIE among a function's children (a damaged tag) is
// passed over with a complaint: read as a unit it would start the symtab
// again under the function's open scope, whose end then found no scope.
TEST_F(DwarfPartialPassTest, UnitDieInsideAFunctionIsPassedOver)
{
  enum : unsigned { A_UNIT = 1, A_FUNC, A_VAR };
  bytes ab;
  abbrev(
      ab, A_UNIT, DW_TAG_compile_unit, true,
      {{DW_AT_name, DW_FORM_string}, {DW_AT_low_pc, DW_FORM_addr}, {DW_AT_high_pc, DW_FORM_addr}});
  abbrev(ab, A_FUNC, DW_TAG_subprogram, true,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_low_pc, DW_FORM_addr},
          {DW_AT_high_pc, DW_FORM_addr},
          {DW_AT_external, DW_FORM_flag}});
  abbrev(ab, A_VAR, DW_TAG_variable, false, {{DW_AT_name, DW_FORM_string}});
  ab.push_back(0);
  bytes body{A_UNIT, 'o', '.', 'c', 0};
  put(body, 0x1000, 4);
  put(body, 0x2000, 4);
  body.insert(body.end(), {A_FUNC, 'f', 0});
  put(body, 0x1000, 4);
  put(body, 0x1100, 4);
  body.push_back(1);
  body.insert(body.end(), {A_UNIT, 'i', '.', 'c', 0});
  put(body, 0x1000, 4);
  put(body, 0x1100, 4);
  body.insert(body.end(), {A_VAR, 'v', 0, 0}); // the inner unit's child, its end
  body.insert(body.end(), {0, 0});             // the function's children, the unit's

  ASSERT_EQ(scan(unit(body), ab), "");
  objfile *objf = dwarf2_per_objfile->objfile;
  ASSERT_NE(objf->psymtabs, nullptr);
  int before = complaints_of("compilation unit DIE at 0x%lx inside another DIE");
  symtab *st = nullptr;
  EXPECT_EQ(error_of([&] { st = psymtab_to_symtab(objf->psymtabs); }), "");
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(complaints_of("compilation unit DIE at 0x%lx inside another DIE"), before + 1);
  EXPECT_STREQ(st->filename, "o.c");
  symbol *f = lookup_block_symbol(BLOCKVECTOR_BLOCK(BLOCKVECTOR(st), GLOBAL_BLOCK), "f", nullptr,
                                  DOMAIN_VAR);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(SYMBOL_BLOCK_VALUE(f), nullptr);
  EXPECT_EQ(BLOCK_START(SYMBOL_BLOCK_VALUE(f)), 0x1000u);
}

// COMMON blocks: the members of a block with a location are placed at its
// address plus their member offsets; each block is listed for the
// function that declares it (blank COMMON under its own name), a block
// at file scope for none; a location of a data form is refused with a
// complaint and its members are placed from address 0.
TEST_F(DwarfPartialPassTest, CommonBlocksAreListedPerFunction)
{
  enum : unsigned { A_UNIT = 1, A_BASE, A_FUNC, A_COMMON, A_COMMON_BLANK, A_COMMON_DATA, A_MEMBER };
  bytes ab;
  abbrev(ab, A_UNIT, DW_TAG_compile_unit, true,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_language, DW_FORM_data1},
          {DW_AT_low_pc, DW_FORM_addr},
          {DW_AT_high_pc, DW_FORM_addr}});
  abbrev(ab, A_BASE, DW_TAG_base_type, false,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_byte_size, DW_FORM_data1},
          {DW_AT_encoding, DW_FORM_data1}});
  abbrev(ab, A_FUNC, DW_TAG_subprogram, true,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_low_pc, DW_FORM_addr},
          {DW_AT_high_pc, DW_FORM_addr},
          {DW_AT_external, DW_FORM_flag}});
  abbrev(ab, A_COMMON, DW_TAG_common_block, true,
         {{DW_AT_name, DW_FORM_string}, {DW_AT_location, DW_FORM_block1}});
  abbrev(ab, A_COMMON_BLANK, DW_TAG_common_block, true, {{DW_AT_location, DW_FORM_block1}});
  abbrev(ab, A_COMMON_DATA, DW_TAG_common_block, true,
         {{DW_AT_name, DW_FORM_string}, {DW_AT_location, DW_FORM_data4}});
  abbrev(ab, A_MEMBER, DW_TAG_variable, false,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_type, DW_FORM_ref4},
          {DW_AT_data_member_location, DW_FORM_block1}});
  ab.push_back(0);

  bytes body;
  auto at = [&] { return static_cast<uint32_t>(11 + body.size()); };
  auto str = [&](const char *t) { body.insert(body.end(), t, t + strlen(t) + 1); };
  auto member = [&](const char *name, uint32_t type, unsigned offset) {
    body.push_back(A_MEMBER);
    str(name);
    put(body, type, 4);
    body.insert(body.end(), {2, DW_OP_plus_uconst, static_cast<unsigned char>(offset)});
  };
  auto located = [&](uint32_t address) {
    body.insert(body.end(), {5, DW_OP_addr});
    put(body, address, 4);
  };
  body.push_back(A_UNIT);
  str("common.f");
  body.push_back(DW_LANG_Fortran77);
  put(body, 0x1000, 4);
  put(body, 0x2000, 4);
  uint32_t integer = at();
  body.push_back(A_BASE);
  str("integer");
  body.insert(body.end(), {4, DW_ATE_signed});
  body.push_back(A_FUNC);
  str("work_");
  put(body, 0x1000, 4);
  put(body, 0x1100, 4);
  body.push_back(1);
  body.push_back(A_COMMON);
  str("blk");
  located(0x3000);
  member("x", integer, 0);
  member("y", integer, 4);
  body.push_back(0);
  body.push_back(A_COMMON_BLANK);
  located(0x4000);
  member("z", integer, 8);
  body.push_back(0);
  body.push_back(A_COMMON_DATA);
  str("odd");
  put(body, 0x5000, 4);
  member("w", integer, 4);
  body.push_back(0);
  body.push_back(0); // end of work_
  body.push_back(A_COMMON);
  str("outside");
  located(0x6000);
  member("v", integer, 0);
  body.push_back(0);
  body.push_back(0);

  ASSERT_EQ(scan(unit(body), ab), "");
  objfile *objf = dwarf2_per_objfile->objfile;
  ASSERT_NE(psymtab_to_symtab(objf->psymtabs), nullptr);

  std::vector<std::string> listed;
  for (saved_f77_common *c = f77_objfile_common_list(objf); c != nullptr; c = c->next) {
    std::string row = std::string(c->name) + " of '" + c->owning_function + "':";
    for (common_entry *e = c->entries; e != nullptr; e = e->next) {
      char buf[64];
      snprintf(buf, sizeof buf, " %s@0x%lx", SYMBOL_LINKAGE_NAME(e->symbol),
               static_cast<unsigned long>(SYMBOL_VALUE_ADDRESS(e->symbol)));
      row += buf;
    }
    listed.push_back(row);
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"blk of 'work_': x@0x3000 y@0x3004",
                                              "__BLANK of 'work_': z@0x4008",
                                              "odd of 'work_': w@0x4", "outside of '': v@0x6000"}));
  EXPECT_NE(find_common_for_function("blk", "work_"), nullptr);
  EXPECT_NE(find_common_for_function("__BLANK", "work_"), nullptr);
  EXPECT_EQ(find_common_for_function("blk", "other_"), nullptr);
  EXPECT_EQ(find_common_for_function("nosuch", "work_"), nullptr);
}

// A DIE that names a type in another unit (DW_FORM_ref_addr): expanding
// its unit reads the other one too, and the type is the other unit's.  A
// third unit expanded later names the same type: the other unit, freed
// once expanded, is read again and gives back the type it made.
TEST_F(DwarfPartialPassTest, ReferencesAcrossUnits)
{
  bytes ab;
  abbrev(ab, 1, DW_TAG_compile_unit, true, {{DW_AT_name, DW_FORM_string}});
  abbrev(ab, 2, DW_TAG_variable, false,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_type, DW_FORM_ref_addr},
          {DW_AT_location, DW_FORM_block1}});
  abbrev(ab, 3, DW_TAG_base_type, false,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_byte_size, DW_FORM_data1},
          {DW_AT_encoding, DW_FORM_data1}});
  ab.push_back(0);
  // Unit A at 0: "a.c" with v of the type at 0x2c in unit B.
  bytes a{1, 'a', '.', 'c', 0, 2, 'v', 0};
  put(a, 0, 4); // patched below
  a.insert(a.end(), {5, DW_OP_addr, 0, 0x10, 0, 0, 0});
  bytes ua = unit(a);
  bytes b{1, 'b', '.', 'c', 0, 3, 'w', 'i', 'd', 'e', 0, 8, DW_ATE_signed, 0};
  bytes ub = unit(b);
  // Unit C: "c.c" with u of the same type.
  bytes c{1, 'c', '.', 'c', 0, 2, 'u', 0};
  put(c, 0, 4);
  c.insert(c.end(), {5, DW_OP_addr, 0, 0x20, 0, 0, 0});
  bytes uc = unit(c);
  uint32_t type_at = static_cast<uint32_t>(ua.size() + 11 + 5);
  for (int i = 0; i < 4; i++) {
    ua[11 + 8 + i] = static_cast<unsigned char>(type_at >> (8 * i));
    uc[11 + 8 + i] = static_cast<unsigned char>(type_at >> (8 * i));
  }
  ASSERT_EQ(scan(concat({ua, ub, uc}), ab), "");
  EXPECT_EQ(dwarf2_per_objfile->refers_across_units, 1);
  objfile *objf = dwarf2_per_objfile->objfile;
  std::map<std::string, partial_symtab *> psymtabs;
  for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
    psymtabs[p->filename] = p;
  partial_symtab *pa = psymtabs["a.c"], *pb = psymtabs["b.c"], *pc = psymtabs["c.c"];
  ASSERT_NE(pa, nullptr);
  ASSERT_NE(pb, nullptr);
  ASSERT_NE(pc, nullptr);
  symtab *st = psymtab_to_symtab(pa);
  ASSERT_NE(st, nullptr);
  EXPECT_TRUE(pb->readin);
  EXPECT_FALSE(pc->readin);
  symbol *v = lookup_block_symbol(BLOCKVECTOR_BLOCK(BLOCKVECTOR(st), STATIC_BLOCK), "v", nullptr,
                                  DOMAIN_VAR);
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(TYPE_NAME(SYMBOL_TYPE(v)), "wide");
  EXPECT_EQ(TYPE_LENGTH(SYMBOL_TYPE(v)), 8);
  EXPECT_EQ(SYMBOL_VALUE_ADDRESS(v), 0x1000u);
  EXPECT_EQ(dwarf2_per_objfile->all_comp_units[1]->unit, nullptr);

  symtab *stc = psymtab_to_symtab(pc);
  ASSERT_NE(stc, nullptr);
  symbol *u = lookup_block_symbol(BLOCKVECTOR_BLOCK(BLOCKVECTOR(stc), STATIC_BLOCK), "u", nullptr,
                                  DOMAIN_VAR);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(SYMBOL_TYPE(u), SYMBOL_TYPE(v));
  EXPECT_EQ(SYMBOL_VALUE_ADDRESS(u), 0x2000u);
}

// Abbreviation tables as units meet them: one table's bytes read by units
// of different address sizes (each gets the plan of its own sizes), a
// second copy of the same bytes elsewhere, the same bytes cut off by the
// section's end without their terminating 0, and numbers too sparse for
// an index by number.  Each unit's function keeps its own range.
TEST_F(DwarfPartialPassTest, AbbreviationTablesSharedAndSparse)
{
  bytes table;
  abbrev(table, 1, DW_TAG_compile_unit, true, {{DW_AT_name, DW_FORM_string}});
  abbrev(table, 2, DW_TAG_subprogram, false,
         {{DW_AT_external, DW_FORM_flag},
          {DW_AT_name, DW_FORM_strp},
          {DW_AT_decl_line, DW_FORM_data2},
          {DW_AT_low_pc, DW_FORM_addr},
          {DW_AT_high_pc, DW_FORM_addr}});
  table.push_back(0);
  bytes sparse;
  abbrev(sparse, 1, DW_TAG_compile_unit, true, {{DW_AT_name, DW_FORM_string}});
  abbrev(sparse, 300, DW_TAG_subprogram, false,
         {{DW_AT_name, DW_FORM_strp}, {DW_AT_low_pc, DW_FORM_addr}, {DW_AT_high_pc, DW_FORM_addr}});
  abbrev(sparse, 70000, DW_TAG_variable, false,
         {{DW_AT_name, DW_FORM_string}, {DW_AT_location, DW_FORM_block1}});
  sparse.push_back(0);
  const uint32_t copy_at = static_cast<uint32_t>(table.size());
  const uint32_t sparse_at = 2 * copy_at;
  const uint32_t cut_at = sparse_at + static_cast<uint32_t>(sparse.size());
  bytes ab = concat({table, table, sparse, bytes(table.begin(), table.end() - 1)});
  const bytes str{0, 'f', 0};

  // A unit named NAME whose function f lies at LOW..LOW+0x10.
  auto function_unit = [](const char *name, uint32_t abbrev_at, unsigned addr_size, uint64_t low) {
    bytes b{1};
    b.insert(b.end(), name, name + strlen(name) + 1);
    b.push_back(2);
    b.push_back(1);
    put(b, 1, 4);
    put(b, 7, 2);
    put(b, low, static_cast<int>(addr_size));
    put(b, low + 0x10, static_cast<int>(addr_size));
    b.push_back(0);
    return unit(b, 2, abbrev_at, addr_size);
  };
  bytes sparse_body{1, 's', '.', 'c', 0};
  put_uleb(sparse_body, 300);
  put(sparse_body, 1, 4);
  put(sparse_body, 0x9000, 4);
  put(sparse_body, 0x9010, 4);
  put_uleb(sparse_body, 70000);
  sparse_body.insert(sparse_body.end(), {'v', 0, 5, DW_OP_addr, 0, 0xa0, 0, 0, 0});
  bytes info =
      concat({function_unit("a4.c", 0, 4, 0x1000), function_unit("a8.c", 0, 8, 0x2000),
              function_unit("b4.c", 0, 4, 0x3000), function_unit("copy.c", copy_at, 4, 0x4000),
              function_unit("copy8.c", copy_at, 8, 0x5000), unit(sparse_body, 2, sparse_at),
              function_unit("cut.c", cut_at, 4, 0x6000)});
  ASSERT_EQ(scan(info, ab, str), "");
  std::map<std::string, std::pair<CORE_ADDR, CORE_ADDR>> ranges;
  for (partial_symtab *p = dwarf2_per_objfile->objfile->psymtabs; p != nullptr; p = p->next)
    ranges[p->filename] = {p->textlow, p->texthigh};
  const std::map<std::string, std::pair<CORE_ADDR, CORE_ADDR>> expected = {
      {"a4.c", {0x1000, 0x1010}},   {"a8.c", {0x2000, 0x2010}},    {"b4.c", {0x3000, 0x3010}},
      {"copy.c", {0x4000, 0x4010}}, {"copy8.c", {0x5000, 0x5010}}, {"s.c", {0x9000, 0x9010}},
      {"cut.c", {0x6000, 0x6010}}};
  EXPECT_EQ(ranges, expected);
  const std::string L = " " + std::to_string(LOC_FUNCTION_BLOCK);
  const std::string S = " " + std::to_string(LOC_STATIC);
  EXPECT_EQ(psymbols(),
            (std::set<std::string>{"a4.c: f" + L, "a8.c: f" + L, "b4.c: f" + L, "copy.c: f" + L,
                                   "copy8.c: f" + L, "s.c: f" + L, "s.c: v" + S, "cut.c: f" + L}));
  free_every_objfile();

  // A number between the sparse ones names no abbreviation.
  bytes missing{1, 's', '.', 'c', 0};
  put_uleb(missing, 299);
  missing.push_back(0);
  EXPECT_EQ(scan(unit(missing, 2, sparse_at), ab, str),
            "Dwarf Error: Could not find abbrev number 299 [in module damaged]");
  free_every_objfile();
}

// Pc bounds from DW_AT_low_pc/high_pc and from .debug_ranges lists: base
// selection entries, lists that end at once, offsets past the section,
// lists without a base, and the discarded copies at address 0.
TEST_F(DwarfDamagedTest, PcBoundsAndRanges)
{
  bytes ab;
  abbrev(ab, 1, DW_TAG_compile_unit, true, {});
  abbrev(ab, 2, DW_TAG_subprogram, false, {{0x55 /* DW_AT_ranges */, DW_FORM_data4}});
  abbrev(ab, 3, DW_TAG_subprogram, false,
         {{DW_AT_low_pc, DW_FORM_addr}, {DW_AT_high_pc, DW_FORM_addr}});
  ab.push_back(0);
  // .debug_ranges: at 0 two ranges relative to the unit base; at 0x18 a
  // base selection then one range; at 0x30 an empty list.
  bytes ranges;
  for (uint32_t v : {0x10u, 0x20u, 0x40u, 0x48u, 0u, 0u,       // 0x00
                     0xffffffffu, 0x5000u, 0x4u, 0x8u, 0u, 0u, // 0x18
                     0u, 0u})                                  // 0x30
    put(ranges, v, 4);
  struct {
    const char *what;
    bytes die;
    bool base_known;
    int result;
    CORE_ADDR low, high;
    const char *complaint;
  } cases[] = {
      {"two ranges from the unit base", {2, 0x00, 0, 0, 0}, true, -1, 0x1010, 0x1048, nullptr},
      {"a base selection entry", {2, 0x18, 0, 0, 0}, false, -1, 0x5004, 0x5008, nullptr},
      {"a list that ends at once", {2, 0x30, 0, 0, 0}, true, 0, 0, 0, nullptr},
      {"an offset past the section",
       {2, 0x00, 0x10, 0, 0},
       true,
       0,
       0,
       0,
       "Offset %d out of bounds for DW_AT_ranges attribute"},
      {"no base address",
       {2, 0x00, 0, 0, 0},
       false,
       0,
       0,
       0,
       "Invalid .debug_ranges data (no base address)"},
      {"low and high", {3, 0x00, 0x20, 0, 0, 0x10, 0x20, 0, 0}, true, 1, 0x2000, 0x2010, nullptr},
      {"high below low", {3, 0x10, 0x20, 0, 0, 0x00, 0x20, 0, 0}, true, 0, 0, 0, nullptr},
      {"a discarded copy at 0", {3, 0, 0, 0, 0, 0x10, 0, 0, 0}, true, 0, 0, 0, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    bytes body{1};
    body.insert(body.end(), c.die.begin(), c.die.end());
    body.push_back(0);
    load_bytes(unit(body), ab);
    dwarf2_per_objfile->ranges_buffer = ranges.data();
    dwarf2_per_objfile->ranges_size = static_cast<uint32_t>(ranges.size());
    dwarf2_unit *u = read_unit(dwarf2_per_objfile->all_comp_units[0], dwarf2_per_objfile->objfile);
    u->header.base_address = 0x1000;
    u->header.base_known = c.base_known;
    int before = c.complaint ? complaints_of(c.complaint) : 0;
    CORE_ADDR low = 0, high = 0;
    EXPECT_EQ(dwarf2_die_pc_bounds(u->dies->child, &low, &high, u), c.result);
    if (c.result != 0) {
      EXPECT_EQ(low, c.low);
      EXPECT_EQ(high, c.high);
    }
    if (c.complaint) {
      EXPECT_EQ(complaints_of(c.complaint), before + 1);
    }
    dwarf2_free_unit(u);
    free_every_objfile();
  }
}

// The dump written before a type error stops the read.
TEST_F(DwarfDamagedTest, DieDump)
{
  bytes ab;
  abbrev(ab, 1, DW_TAG_variable, false,
         {{DW_AT_name, DW_FORM_string},
          {DW_AT_low_pc, DW_FORM_addr},
          {DW_AT_location, DW_FORM_block1},
          {DW_AT_byte_size, DW_FORM_data1},
          {DW_AT_external, DW_FORM_flag},
          {DW_AT_type, DW_FORM_ref4},
          {DW_AT_sibling, DW_FORM_ref_udata}});
  ab.push_back(0);
  bytes body{1, 'v', 0};
  put(body, 0x8049000, 4);
  body.insert(body.end(), {2, 0x91, 0x7c, 8, 1});
  put(body, 0x0b, 4);
  body.push_back(0x0b);
  load_bytes(unit(body), ab);
  dwarf2_unit *u = read_unit(dwarf2_per_objfile->all_comp_units[0], dwarf2_per_objfile->objfile);
  clear();
  dwarf2_dump_die(u->dies);
  EXPECT_EQ(err(), "Die: DW_TAG_variable (abbrev = 1, offset = 11)\n"
                   "\thas children: FALSE\n"
                   "\tattributes:\n"
                   "\t\tDW_AT_name (DW_FORM_string) string: \"v\"\n"
                   "\t\tDW_AT_low_pc (DW_FORM_addr) address: 0x8049000\n"
                   "\t\tDW_AT_location (DW_FORM_block1) block: size 2\n"
                   "\t\tDW_AT_byte_size (DW_FORM_data1) constant: 8\n"
                   "\t\tDW_AT_external (DW_FORM_flag) flag: TRUE\n"
                   "\t\tDW_AT_type (DW_FORM_ref4) constant ref: 11 (adjusted)\n"
                   "\t\tDW_AT_sibling (DW_FORM_ref_udata) unsupported attribute form: 21.\n");
  dwarf2_free_unit(u);
}

} // namespace
