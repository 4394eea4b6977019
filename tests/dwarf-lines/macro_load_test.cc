// The macro information of the -g3 fixture as the debugger loads it: the
// ELF reader hands the debug sections to the DWARF reader, whose symtabs
// carry the units' macro tables; the macro commands then answer from the
// listing position in those symtabs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/symbols/readers/dwarf2/dwarf2read.h"
#include "debugger/symbols/readers/elf/elfread.h"
#include "debugger/symbols/macro/macrocmd.h"
#include "debugger/symbols/macro/macrotab.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "tests/types/types_fixture.h"

namespace {

// Loads the compiled fixture as a symbol file and runs macro commands against the tables its
// symtabs carry. LoadedMacros builds the command table and adds the objfile; the test then moves
// the current source position between symtabs, sends command lines through output_of and compares
// the captured text. That position is global state: a command answers for whatever symtab and line
// were set last.
void unused_prefix_macro_load(char *, int)
{
}

class LoadedMacros : public TypesTest {
 protected:
  void SetUp() override
  {
    TypesTest::SetUp();
    // The two readers are registered once per process, whereas the commands below are added at
    // each set-up.
    static bool registered = false;
    if (!registered) {
      _initialize_elfread();
      _initialize_dwarf2_read();
      registered = true;
    }
    add_prefix_cmd("info", class_info, unused_prefix_macro_load, "Info.", &infolist, "info ", 0,
                   &cmdlist);
    _initialize_macrocmd();
    std::string path = std::string(DWL_FIXTURE_DIR) + "/dwl_macros";
    objf_ = symbol_file_add(path.data(), 0, nullptr, 0, OBJF_READNOW);
    clear();
  }

  void TearDown() override
  {
    // The position points at a symtab of an objfile, so it is reset before the loop frees them.
    // The loop ends once free_objfile has taken the last head off object_files.
    symtab_and_line none;
    init_sal(&none);
    set_current_source_symtab_and_line(&none);
    while (object_files)
      free_objfile(object_files);
    symfile_objfile = nullptr;
    TypesTest::TearDown();
  }

  std::string output_of(const char *text)
  {
    clear();
    // lookup_cmd advances p past the command words and gets a writable copy: `info macro
    // DWL_LIMIT' leaves p at DWL_LIMIT. An empty rest is passed on as null.
    std::string buf(text);
    std::string e = error_of([&] {
      char *p = buf.data();
      cmd_entry *c = lookup_cmd(&p, cmdlist, "", 0, 1);
      cmd_func(c, *p ? p : nullptr, 0);
    });
    return e.empty() ? out() : out() + "error: " + e;
  }

  objfile *objf_ = nullptr;
};

TEST_F(LoadedMacros, EveryUnitsSymtabsCarryItsMacroTable)
{
  ASSERT_NE(objf_, nullptr);
  symtab *prog = lookup_symtab("dwl_prog.c");
  symtab *util = lookup_symtab("dwl_util.c");
  ASSERT_NE(prog, nullptr);
  ASSERT_NE(util, nullptr);
  ASSERT_NE(prog->macro_table, nullptr);
  ASSERT_NE(util->macro_table, nullptr);
  EXPECT_NE(prog->macro_table, util->macro_table);

  // The names come from the table itself, so the expected text fits whatever directory the fixture
  // was compiled in; dir is main_name up to its last slash.
  std::string main_name = macro_main(prog->macro_table)->filename;
  std::string dir = main_name.substr(0, main_name.rfind('/'));
  symtab_and_line sal;
  init_sal(&sal);
  sal.symtab = prog;
  struct info_case {
    symtab *where;
    int line;
    const char *command;
    std::string expect;
  };
  const std::vector<info_case> cases = {
      {prog, 30, "info macro DWL_LIMIT", "Defined at " + main_name + ":8\n#define DWL_LIMIT 6\n"},
      {prog, 30, "info macro DWL_SCALE",
       "Defined at " + dir + "/dwl_shared.h:6\n  included at " + main_name +
           ":3\n#define DWL_SCALE 3\n"},
      {prog, 30, "macro expand DWL_SQUARE(DWL_LIMIT) + dwl_values[0]",
       "expands to: ((6) * (6)) + dwl_values[0]\n"},
      // The second unit never defines DWL_LIMIT.
      {util, 8, "macro expand DWL_LIMIT + DWL_TWICE(n)", "expands to: DWL_LIMIT + ((n) + (n))\n"},
      {util, 1, "macro expand DWL_SCALE", "expands to: DWL_SCALE\n"},
  };
  for (const info_case &c : cases) {
    SCOPED_TRACE(c.command);
    sal.symtab = c.where;
    sal.line = c.line;
    set_current_source_symtab_and_line(&sal);
    EXPECT_EQ(output_of(c.command), c.expect);
  }
}

} // namespace
