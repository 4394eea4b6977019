// The fixture of the DWARF 2 reader tests: reads a compiled fixture's
// debug sections the way the partial pass does, reads units on demand,
// parses llvm-dwarfdump's listing of the same file, and builds damaged
// sections from hand-made bytes.
#ifndef TESTS_DWARF_DWARF_FIXTURE_H
#define TESTS_DWARF_DWARF_FIXTURE_H

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "debugger/symbols/complaints.h"
#include "debugger/symbols/readers/dwarf2/dwarf2read.h"
#include "debugger/symbols/types/kivtypes.h"
#include "tests/dwarf/dwarf_die_walk.h"
#include "tests/symtab/symtab_fixture.h"

// One DIE as llvm-dwarfdump lists it.
struct listed_die {
  uint32_t offset;
  std::string tag; // "NULL" for the entry that ends a sibling list
  int depth;
  std::string name; // DW_AT_name, "" when absent
  int num_attrs;
  // Each attribute's value as listed (its first line, without the
  // parentheses).
  std::map<std::string, std::string> attrs;
};

struct listed_unit {
  uint32_t offset, length, abbrev_offset;
  unsigned version, addr_size;
  std::vector<listed_die> dies;
};

inline std::vector<listed_unit> read_dwarfdump(const std::string &path)
{
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<listed_unit> units;
  static const std::regex unit_re("^0x([0-9a-f]+): Compile Unit: length = 0x([0-9a-f]+), format = "
                                  "DWARF32, version = 0x([0-9a-f]+), abbr_offset = 0x([0-9a-f]+), "
                                  "addr_size = 0x([0-9a-f]+)");
  static const std::regex die_re("^0x([0-9a-f]+):( +)(DW_TAG_\\w+|NULL)");
  static const std::regex attr_re("^ +(DW_AT_\\w+)\\t\\((.*)$");
  std::string line;
  int base_indent = -1;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_search(line, m, unit_re)) {
      units.push_back({static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)),
                       static_cast<uint32_t>(std::stoul(m[2], nullptr, 16)),
                       static_cast<uint32_t>(std::stoul(m[4], nullptr, 16)),
                       static_cast<unsigned>(std::stoul(m[3], nullptr, 16)),
                       static_cast<unsigned>(std::stoul(m[5], nullptr, 16)),
                       {}});
      base_indent = -1;
    } else if (std::regex_search(line, m, die_re) && !units.empty()) {
      int indent = static_cast<int>(m[2].length());
      if (base_indent < 0)
        base_indent = indent;
      units.back().dies.push_back({static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)),
                                   m[3],
                                   (indent - base_indent) / 2,
                                   "",
                                   0,
                                   {}});
    } else if (std::regex_search(line, m, attr_re) && !units.empty() &&
               !units.back().dies.empty()) {
      listed_die &d = units.back().dies.back();
      d.num_attrs++;
      std::string v = m[2];
      if (m[1] == "DW_AT_name" && v.size() >= 3 && v.front() == '"')
        d.name = v.substr(1, v.size() - 3);
      if (!v.empty() && v.back() == ')')
        v.pop_back();
      d.attrs[m[1]] = v;
    }
  }
  return units;
}

class DwarfTest : public SymtabTest {
 protected:
  void SetUp() override
  {
    SymtabTest::SetUp();
    static bool registered = false;
    if (!registered) {
      _initialize_dwarf2_read();
      registered = true;
    }
    // The type a reader gives what it cannot build, as the symbol table
    // module makes it at start-up.
    if (builtin_type_error == nullptr)
      builtin_type_error = init_type(TYPE_CODE_ERROR, 0, 0, "<unknown type>", nullptr);
    saved_age_ = dwarf2_unit_cache_age_limit;
  }
  void TearDown() override
  {
    if (dwarf2_per_objfile != nullptr) {
      dwarf2_free_loaded_units(nullptr);
      dwarf2_per_objfile = nullptr;
    }
    dwarf2_unit_cache_age_limit = saved_age_;
    SymtabTest::TearDown();
  }

  // Opens fixture NAME and reads its debug sections and unit table.
  objfile *load_fixture(const std::string &name)
  {
    objfile *objf = read_fixture(name);
    if (objf == nullptr)
      return nullptr;
    EXPECT_TRUE(dwarf2_has_info(objf)) << name;
    dwarf2_objfile_info *info = dwarf2_per_objfile;
    info->info_buffer = dwarf2_read_section(objf, dwarf_info_section);
    info->abbrev_buffer = dwarf2_read_section(objf, dwarf_abbrev_section);
    info->str_buffer = dwarf2_read_section(objf, dwarf_str_section);
    dwarf2_make_unit_table(objf);
    return objf;
  }

  // An objfile without a file, named NAME, whose debug sections are the
  // given bytes (kept alive by the fixture).
  objfile *load_bytes(const std::vector<unsigned char> &info,
                      const std::vector<unsigned char> &abbrev,
                      const std::vector<unsigned char> &str = {}, const char *name = "damaged")
  {
    objfile *objf = allocate_objfile(nullptr, 0);
    objf->name = xstrdup(name);
    info_ = info;
    abbrev_ = abbrev;
    str_ = str;
    auto *rec = static_cast<dwarf2_objfile_info *>(
        objfile_obstack_alloc(objf, sizeof(dwarf2_objfile_info)));
    memset(rec, 0, sizeof *rec);
    rec->objfile = objf;
    rec->info_buffer = info_.empty() ? nullptr : info_.data();
    rec->info_size = static_cast<uint32_t>(info_.size());
    rec->abbrev_buffer = abbrev_.empty() ? nullptr : abbrev_.data();
    rec->abbrev_size = static_cast<uint32_t>(abbrev_.size());
    rec->str_buffer = str_.empty() ? nullptr : str_.data();
    rec->str_size = static_cast<uint32_t>(str_.size());
    dwarf2_per_objfile = rec;
    dwarf2_make_unit_table(objf);
    return objf;
  }

  // The unit at ENTRY with its header checked, its abbreviations read and
  // (when TREE) its full DIE tree; the caller frees it with dwarf2_free_unit.
  dwarf2_unit *read_unit(dwarf2_unit_entry *entry, objfile *objf, bool tree = true)
  {
    dwarf2_unit *unit = dwarf2_new_unit(objf);
    try {
      dwarf2_check_unit_header(&unit->header, dwarf2_per_objfile->info_buffer + entry->offset);
      dwarf2_read_abbrev_table(unit);
      if (tree)
        unit->dies = dwarf2_read_die_tree(unit->header.first_die, unit);
    } catch (...) {
      dwarf2_free_unit(unit);
      throw;
    }
    return unit;
  }

  std::vector<unsigned char> info_, abbrev_, str_;
  int saved_age_ = 5;
};

#endif
