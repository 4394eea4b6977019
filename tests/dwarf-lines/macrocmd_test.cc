// The macro commands run through the command table over the macro table
// the -g3 fixture's .debug_macinfo gives, with the listing position in the
// fixture's main file: info macro's definitions and inclusion chains, and
// macro expand against gcc -E on the same source (macro_expand_oracle.py).

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/symbols/readers/dwarf2/dwarf2-line.h"
#include "debugger/symbols/readers/dwarf2/dwarf2-macro.h"
#include "debugger/symbols/macro/macrocmd.h"
#include "debugger/symbols/macro/macroexp.h"
#include "debugger/symbols/macro/macrotab.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symtab.h"
#include "tests/support/kiv-state.h"
#include "tests/support/kox-open.h"

namespace {

using bytes = std::vector<unsigned char>;

// Fills the handler slot of the `info' prefix; the tests run `info macro' beneath it, so an empty
// body is enough.
void unused_prefix(char *, int)
{
}

// Copies a section into a buffer of its own, so the bytes outlive the open file. A file without
// that section gives an empty vector; a failed read marks the test as failed but still returns a
// buffer of the section's size.
bytes macro_section_of(kox *abfd, const char *name)
{
  kox_section *sec = kox_get_section_by_name(abfd, name);
  bytes b;
  if (sec) {
    b.resize(kox_section_read_size(sec));
    EXPECT_TRUE(kox_get_section_contents(abfd, sec, b.data(), 0, b.size()));
  }
  return b;
}

// Drops whitespace wherever it stands, inside literals too, so that `1 + 2' and `1+2' compare
// equal. The cast matters because isspace is undefined for negative char values.
std::string without_spaces(std::string s)
{
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return isspace((unsigned char)c); }),
          s.end());
  return s;
}

// Builds the macro table straight from the fixture's sections, with no objfile: symtab_ is a
// hand-made symtab that carries table_, and position makes it the current one, which is where the
// commands look for macros.
class MacroCommands : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    add_prefix_cmd("info", class_info, unused_prefix, "Info.", &infolist, "info ", 0, &cmdlist);
    _initialize_macrocmd();

    // The first unit of the fixture: dwl_prog.c.
    std::string path = std::string(DWL_FIXTURE_DIR) + "/dwl_macros";
    kox *abfd = koxtest::open_kox(path);
    ASSERT_NE(abfd, nullptr) << koxtest::open_error();
    // Both sections are copied before kox_close, because the line header and the macro reader work
    // from line_ and macinfo_ afterwards.
    line_ = macro_section_of(abfd, ".debug_line");
    macinfo_ = macro_section_of(abfd, ".debug_macinfo");
    kox_close(abfd);
    dwarf2_line_unit lu{};
    lu.line_buffer = line_.data();
    lu.line_size = line_.size();
    lu.addr_size = 4;
    dwarf2_line_header *lh = dwarf2_read_line_header(0, &lu);
    ASSERT_NE(lh, nullptr);
    dwarf2_macro_unit mu{macinfo_.data(), macinfo_.size(), &table_, nullptr};
    dwarf2_read_macros(lh, 0, "/comp", &mu);
    dwarf2_free_line_header(lh);
    ASSERT_NE(table_, nullptr);
    main_name_ = macro_main(table_)->filename;

    symtab_.filename = const_cast<char *>("dwl_prog.c");
    symtab_.macro_table = table_;
    position(30);
    clear();
  }

  void TearDown() override
  {
    symtab_and_line none;
    init_sal(&none);
    set_current_source_symtab_and_line(&none);
    // table_ is still null when SetUp stopped at an early assertion, since TearDown runs then too.
    if (table_)
      free_macro_table(table_);
    KivStateTest::TearDown();
  }

  // The symtab is handed over by address, so symtab_ must stay alive while the position refers to
  // it; TearDown resets the position before the fixture goes.
  void position(int line)
  {
    symtab_and_line sal;
    init_sal(&sal);
    sal.symtab = &symtab_;
    sal.line = line;
    set_current_source_symtab_and_line(&sal);
  }

  // The output of the command line TEXT, or "error: " and its message.
  std::string output_of(const char *text)
  {
    clear();
    std::string buf(text);
    std::string e = error_of([&] {
      char *p = buf.data();
      cmd_entry *c = lookup_cmd(&p, cmdlist, "", 0, 1);
      cmd_func(c, *p ? p : nullptr, 0);
    });
    return e.empty() ? out() : out() + "error: " + e;
  }

  bytes line_, macinfo_;
  macro_table *table_ = nullptr;
  symtab symtab_{};
  std::string main_name_;
};

TEST_F(MacroCommands, InfoMacroShowsDefinitionsAndInclusions)
{
  std::string shared = main_name_.substr(0, main_name_.rfind('/')) + "/dwl_shared.h";
  struct info_case {
    int line;
    const char *command;
    std::string expect;
  };
  const std::vector<info_case> cases = {
      {30, "info macro DWL_LIMIT", "Defined at " + main_name_ + ":8\n#define DWL_LIMIT 6\n"},
      {6, "info macro DWL_LIMIT", "Defined at " + main_name_ + ":5\n#define DWL_LIMIT 8\n"},
      {7, "info macro DWL_LIMIT",
       "The symbol `DWL_LIMIT' has no definition as a C/C++ preprocessor macro\nat " + main_name_ +
           ":7\n"},
      {30, "info macro DWL_SCALE",
       "Defined at " + shared + ":6\n  included at " + main_name_ + ":3\n#define DWL_SCALE 3\n"},
      {30, "info macro DWL_TWICE",
       "Defined at " + shared + ":7\n  included at " + main_name_ +
           ":3\n#define DWL_TWICE(x) ((x) + (x))\n"},
      {3, "info macro DWL_SCALE",
       "The symbol `DWL_SCALE' has no definition as a C/C++ preprocessor macro\nat " + main_name_ +
           ":3\n"},
      {30, "info macro",
       "error: You must follow the `info macro' command with the name of the "
       "macro\nwhose definition you want to see."},
      {30, "macro expand",
       "error: You must follow the `macro expand' command with the "
       "expression you\nwant to expand."},
      {30, "macro expand-once DWL_LIMIT", "error: Expand-once not implemented yet."},
      {30, "macro exp1 DWL_LIMIT", "error: Expand-once not implemented yet."},
      {30, "macro expand-once",
       "error: You must follow the `macro expand-once' command with "
       "the expression\nyou want to expand."},
      {30, "macro exp DWL_LIMIT*2", "expands to: 6*2\n"},
      {30, "macro define X 1", "error: Command not implemented yet."},
      {30, "macro undef X", "error: Command not implemented yet."},
      {30, "macro list", "error: Command not implemented yet."},
  };
  for (const info_case &c : cases) {
    SCOPED_TRACE(c.command);
    position(c.line);
    EXPECT_EQ(output_of(c.command), c.expect);
  }
}

TEST_F(MacroCommands, MacroExpandMatchesThePreprocessor)
{
  std::ifstream cases(DWL_CASES), oracle(std::string(DWL_FIXTURE_DIR) + "/dwl_macros.expand");
  ASSERT_TRUE(cases.good() && oracle.good());
  std::string text, line;
  int n = 0;
  while (std::getline(cases, text)) {
    // Blank lines in the case file have no counterpart in the oracle, so they are skipped before
    // an oracle line is read; reading first would shift the later pairs.
    if (text.empty())
      continue;
    ASSERT_TRUE(std::getline(oracle, line));
    // The expansion follows the first tab. Without a tab, find gives npos, npos + 1 wraps to 0,
    // and the whole line is compared.
    std::string expect = line.substr(line.find('\t') + 1);
    SCOPED_TRACE(text);
    std::string got = output_of(("macro expand " + text).c_str());
    ASSERT_EQ(got.rfind("expands to: ", 0), 0u) << got;
    // The 12 characters cut off are `expands to: ', checked just above.
    EXPECT_EQ(without_spaces(got.substr(12)), without_spaces(expect));
    n++;
  }
  // Guards against a pass on an empty or nearly empty case file.
  EXPECT_GT(n, 5);
}

TEST_F(MacroCommands, NoMacroInformationWithoutAPosition)
{
  symtab_and_line none;
  init_sal(&none);
  set_current_source_symtab_and_line(&none);
  // With no position, macro expand prints the message as normal output, while info macro raises it
  // as an error.
  EXPECT_EQ(output_of("macro expand X"),
            "KIV has no preprocessor macro information for that code.\n");
  EXPECT_EQ(output_of("info macro X"),
            "error: KIV has no preprocessor macro information for that code.");

  // A symtab whose file the unit's macro information does not cover: the
  // main file before any line, with a complaint.
  symtab other{};
  other.filename = const_cast<char *>("elsewhere.c");
  other.macro_table = table_;
  symtab_and_line sal;
  init_sal(&sal);
  sal.symtab = &other;
  sal.line = 30;
  set_current_source_symtab_and_line(&sal);
  EXPECT_EQ(output_of("macro expand DWL_LIMIT"), "expands to: DWL_LIMIT\n");
}

} // namespace
