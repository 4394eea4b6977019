// DWARF 2 macro information: a -g3 fixture's .debug_macinfo read into a
// macro table and checked entry by entry against llvm-dwarfdump's listing
// (macro_oracle.py); the definition parser and damaged sections as tables.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/symbols/complaints.h"
#include "debugger/symbols/readers/dwarf2/dwarf2-line.h"
#include "debugger/symbols/readers/dwarf2/dwarf2-macro.h"
#include "debugger/symbols/macro/macrotab.h"
#include "tests/support/kiv-state.h"
#include "tests/support/kox-open.h"

namespace {

using bytes = std::vector<unsigned char>;

class DwarfMacros : public KivStateTest {
 protected:
  int complaints(const char *fmt) { return complaint_count(&symfile_complaints, fmt); }
};

bytes section_of(kox *abfd, const char *name)
{
  kox_section *sec = kox_get_section_by_name(abfd, name);
  bytes b;
  if (sec) {
    b.resize(kox_section_read_size(sec));
    EXPECT_TRUE(kox_get_section_contents(abfd, sec, b.data(), 0, b.size()));
  }
  return b;
}

// The definition as the compiler wrote it: "NAME REPL" or "NAME(A,B) REPL".
std::string as_written(const char *name, const definition_body *d)
{
  std::string s = name;
  if (d->kind == macro_function_like) {
    s += "(";
    for (int i = 0; i < d->argc; i++)
      s += (i ? "," : "") + std::string(d->argv[i]);
    s += ")";
  }
  return s + " " + d->replacement;
}

// The file of SOURCE's inclusion at LINE.
macro_source *included_at(macro_source *source, int line)
{
  for (macro_source *s = source->includes; s; s = s->next_sibling)
    if (s->include_line == line)
      return s;
  return nullptr;
}

TEST_F(DwarfMacros, FixtureTableMatchesTheOracle)
{
  std::string path = std::string(DWL_FIXTURE_DIR) + "/dwl_macros";
  kox *abfd = koxtest::open_kox(path);
  ASSERT_NE(abfd, nullptr) << koxtest::open_error();
  bytes line = section_of(abfd, ".debug_line"), macinfo = section_of(abfd, ".debug_macinfo");
  kox_close(abfd);
  ASSERT_FALSE(macinfo.empty());

  std::ifstream in(path + ".macros");
  ASSERT_TRUE(in.good());
  const char *outside_fmt = "debug info gives macro %s outside of any file: %s";
  int outside_before = complaints(outside_fmt), outside_expected = 0;
  int units = 0, checked = 0;
  macro_table *table = nullptr;
  std::vector<macro_source *> stack;
  dwarf2_line_header *lh = nullptr;
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream is(text);
    std::string kind;
    is >> kind;
    if (kind == "unit") {
      unsigned stmt_list, macro_info;
      std::string comp_dir;
      is >> stmt_list >> macro_info >> comp_dir;
      dwarf2_line_unit lu{};
      lu.line_buffer = line.data();
      lu.line_size = line.size();
      lu.addr_size = 4;
      lh = dwarf2_read_line_header(stmt_list, &lu);
      ASSERT_NE(lh, nullptr);
      table = nullptr;
      dwarf2_macro_unit mu{macinfo.data(), macinfo.size(), &table, nullptr};
      dwarf2_read_macros(lh, macro_info, comp_dir.c_str(), &mu);
      ASSERT_NE(table, nullptr);
      stack.clear();
      units++;
    } else if (kind == "start") {
      int at, file;
      is >> at >> file;
      macro_source *s = stack.empty() ? macro_main(table) : included_at(stack.back(), at);
      ASSERT_NE(s, nullptr) << text;
      // The source names the file entry, with its directory.
      std::string name = lh->file_names[file - 1].name;
      EXPECT_EQ(std::string(s->filename).substr(strlen(s->filename) - name.size()), name);
      stack.push_back(s);
    } else if (kind == "end") {
      ASSERT_FALSE(stack.empty());
      stack.pop_back();
    } else if (kind == "define" || kind == "undef") {
      int at;
      is >> at;
      std::string body;
      std::getline(is, body);
      body = body.substr(1);
      std::string name = body.substr(0, body.find_first_of(" ("));
      definition_body *d = macro_lookup_definition(stack.back(), at, name.c_str());
      SCOPED_TRACE(text);
      if (kind == "undef") {
        EXPECT_EQ(d, nullptr);
      } else {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(as_written(name.c_str(), d), body);
      }
      checked++;
    } else if (kind == "outside") {
      int n;
      is >> n;
      outside_expected += n;
      EXPECT_TRUE(stack.empty());
      dwarf2_free_line_header(lh);
      free_macro_table(table);
    }
  }
  EXPECT_EQ(units, 2);
  EXPECT_GT(checked, 10);
  EXPECT_EQ(complaints(outside_fmt) - outside_before, outside_expected);
}

TEST_F(DwarfMacros, DefinitionStringsParse)
{
  struct parse_case {
    const char *body;
    const char *written; // null: nothing defined
    int malformed, spaces;
  };
  const std::vector<parse_case> cases = {
      {"ONE 1", "ONE 1", 0, 0},    {"BARE", "BARE ", 1, 0},
      {"EMPTY ", "EMPTY ", 0, 0},  {"F(x) x+1", "F(x) x+1", 0, 0},
      {"G() 42", "G() 42", 0, 0},  {"H(a, b) a+b", "H(a,b) a+b", 0, 1},
      {"K( a) a", "K(a) a", 0, 1}, {"L(a)", "L(a) ", 1, 0},
      {"M(a", nullptr, 2, 0},      {"N(a,,b) a", "N(a,b) a", 1, 0},
      {"O(a)x", nullptr, 1, 0},
  };
  const char *malformed = "macro debug info contains a malformed macro definition:\n`%s'";
  const char *spaces = "macro definition contains spaces in formal argument list:\n`%s'";
  for (const parse_case &c : cases) {
    SCOPED_TRACE(c.body);
    macro_table *t = new_macro_table(nullptr, nullptr);
    macro_source *m = macro_set_main(t, "m.c");
    int m0 = complaints(malformed), s0 = complaints(spaces);
    dwarf2_parse_macro_definition(m, 1, c.body);
    std::string name(c.body, strcspn(c.body, " ("));
    definition_body *d = macro_lookup_definition(m, 2, name.c_str());
    if (c.written) {
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(as_written(name.c_str(), d), c.written);
    } else {
      EXPECT_EQ(d, nullptr);
    }
    EXPECT_EQ(complaints(malformed) - m0, c.malformed);
    EXPECT_EQ(complaints(spaces) - s0, c.spaces);
    free_macro_table(t);
  }
}

TEST_F(DwarfMacros, DamagedSectionsAreComplaints)
{
  // A header with one directory and two files.
  dwarf2_line_header lh{};
  const char *dirs[] = {"/inc"};
  dwarf2_line_file files[] = {{"main.c", 0, 0, 0, 0}, {"h.h", 1, 0, 0, 0}};
  lh.include_dirs = dirs;
  lh.num_include_dirs = 1;
  lh.file_names = files;
  lh.num_file_names = 2;

  const unsigned char S = 3, E = 4, D = 1, U = 2;
  struct macinfo_case {
    const char *what;
    bytes section;
    const char *complaint; // null: none
    const char *name;      // a macro that must be defined at the end of main.c
  };
  const std::vector<macinfo_case> cases = {
      {"well formed",
       {S, 0, 1, D, 1, 'A', ' ', '1', 0, S, 2, 2, D, 1, 'B', ' ', '2', 0, E, E, 0},
       nullptr,
       "B"},
      {"define before any file",
       {D, 1, 'A', ' ', '1', 0, S, 0, 1, E, 0},
       "debug info gives macro %s outside of any file: %s",
       nullptr},
      {"undef before any file",
       {U, 1, 'A', 0, S, 0, 1, E, 0},
       "debug info gives macro %s outside of any file: %s",
       nullptr},
      {"no terminating zero",
       {S, 0, 1, D, 1, 'A', ' ', '1', 0, E, D},
       "no terminating 0-type entry for macros in `.debug_macinfo' section",
       "A"},
      {"ends after closing the main file",
       {S, 0, 1, D, 1, 'A', ' ', '1', 0, E},
       "macro info runs off end of `.debug_macinfo' section",
       "A"},
      {"ends inside a file",
       {S, 0, 1, D, 1, 'A', ' ', '1', 0},
       "macro info runs off end of `.debug_macinfo' section",
       "A"},
      {"unterminated string",
       {S, 0, 1, D, 1, 'A', ' ', '1'},
       "macro info runs off end of `.debug_macinfo' section",
       nullptr},
      {"truncated line number",
       {S, 0, 1, D, 0x80},
       "macro info runs off end of `.debug_macinfo' section",
       nullptr},
      {"unmatched close",
       {E, S, 0, 1, D, 1, 'A', ' ', '1', 0, E, 0},
       "macro debug info has an unmatched `close_file' directive",
       "A"},
      {"file index past the table",
       {S, 0, 9, D, 1, 'A', ' ', '1', 0, E, 0},
       "bad file number %u in macro information",
       nullptr},
      {"file index 0", {S, 0, 0, E, 0}, "bad file number %u in macro information", nullptr},
      {"vendor entries and unknown types are skipped",
       {S, 0, 1, 255, 5, 'v', 0, 7, D, 1, 'A', ' ', '1', 0, E, 0},
       nullptr,
       "A"},
  };
  for (const macinfo_case &c : cases) {
    SCOPED_TRACE(c.what);
    int before = c.complaint ? complaints(c.complaint) : 0;
    macro_table *table = nullptr;
    dwarf2_macro_unit mu{c.section.data(), c.section.size(), &table, nullptr};
    dwarf2_read_macros(&lh, 0, "/cu", &mu);
    if (c.complaint) {
      EXPECT_EQ(complaints(c.complaint) - before, 1);
    }
    if (c.name) {
      ASSERT_NE(table, nullptr);
      EXPECT_NE(macro_lookup_definition(macro_main(table), 1000, c.name), nullptr);
      EXPECT_STREQ(macro_main(table)->filename, "/cu/main.c");
    }
    if (table)
      free_macro_table(table);
  }

  // A header file's name carries its directory.
  macro_table *table = nullptr;
  bytes s = {S, 0, 1, S, 3, 2, E, E, 0};
  dwarf2_macro_unit mu{s.data(), s.size(), &table, nullptr};
  dwarf2_read_macros(&lh, 0, nullptr, &mu);
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(macro_main(table)->filename, "main.c");
  ASSERT_NE(macro_main(table)->includes, nullptr);
  EXPECT_STREQ(macro_main(table)->includes->filename, "/inc/h.h");
  free_macro_table(table);

  int missing = complaints("missing .debug_macinfo section");
  dwarf2_macro_unit none{nullptr, 0, &table, nullptr};
  dwarf2_read_macros(&lh, 0, nullptr, &none);
  EXPECT_EQ(complaints("missing .debug_macinfo section") - missing, 1);
  int off_end = complaints("macro info runs off end of `.debug_macinfo' section");
  dwarf2_macro_unit past{s.data(), s.size(), &table, nullptr};
  dwarf2_read_macros(&lh, 100, nullptr, &past);
  EXPECT_EQ(complaints("macro info runs off end of `.debug_macinfo' section") - off_end, 1);
}

} // namespace
