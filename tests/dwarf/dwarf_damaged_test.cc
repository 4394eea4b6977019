// Hand-made DWARF 2 sections: the attribute forms decoded one by one, a
// table of damaged sections (each must end in its own Dwarf Error or
// complaint, never in a crash or a read out of bounds), reference cycles,
// and the lookup and ageing of units in the cache.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "debugger/kivtypes.h"
#include "debugger/symfile.h"
#include "debugger/symtab.h"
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
  {
    SCOPED_TRACE("typedef of itself");
    dwarf2_unit *u = build([](bytes &b) {
      b.insert(b.end(), {3, 't', 0});
      put(b, 0x0c, 4);
    });
    type *t = dwarf2_type_of_die(dwarf2_find_die(0x0c, u), u);
    EXPECT_EQ(TYPE_CODE(t), TYPE_CODE_TYPEDEF);
    EXPECT_EQ(TYPE_TARGET_TYPE(t), t);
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
  // Loads the bytes and runs the partial pass; the error, or "".
  std::string scan(const bytes &info, const bytes &ab)
  {
    objfile *objf = load_bytes(info, ab);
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
    SCOPED_TRACE("a specification naming no kept DIE");
    bytes var{6};
    put(var, 0x0b, 4); // the unit DIE itself
    var.insert(var.end(), {5, DW_OP_addr, 0, 0x20, 0, 0});
    EXPECT_EQ(scan(cu("s.c", DW_LANG_C89, var), ab),
              "Dwarf Error: could not find partial DIE 0xb in cache [in module damaged]");
    free_every_objfile();
  }
}

} // namespace
