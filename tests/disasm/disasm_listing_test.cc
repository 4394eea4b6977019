// The listing's instruction limit, plain and mixed with source lines: asked
// for N instructions it shows exactly N, whether N ends inside main's first
// source line, at its end or beyond it.  The range runs past the end of the
// unit's code, over the line table's end marker.

#include <gtest/gtest.h>

#include <string>

#include "debugger/targets/disasm.h"
#include "debugger/symbols/readers/dwarf2/dwarf2read.h"
#include "debugger/symbols/readers/elf/elfread.h"
#include "debugger/targets/exec.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/target.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/base/ui/ui-out.h"
#include "tests/types/types_fixture.h"

namespace {

class DisasmListing : public TypesTest {
 protected:
  void SetUp() override
  {
    TypesTest::SetUp();
    init_cmd_lists();
    add_prefix_cmd(
        "info", class_info, [](char *, int) {}, "Info.", &infolist, "info ", 0, &cmdlist);
    initialize_targets();
    static bool registered = false;
    if (!registered) {
      _initialize_elfread();
      _initialize_dwarf2_read();
      _initialize_exec();
      _initialize_source();
      registered = true;
    }
    std::string path = std::string(DISASM_FIXTURE_DIR) + "/dwl_lines_O0";
    ASSERT_EQ(error_of([&] { exec_file_attach(path.data(), 0); }), "");
    objf_ = symbol_file_add(path.data(), 0, nullptr, 0, OBJF_READNOW);
    clear();
  }

  void TearDown() override
  {
    symtab_and_line none;
    init_sal(&none);
    set_current_source_symtab_and_line(&none);
    while (object_files)
      free_objfile(object_files);
    symfile_objfile = nullptr;
    TypesTest::TearDown();
  }

  static int instructions_in(const std::string &text)
  {
    int n = 0;
    for (size_t at = 0; (at = text.find("\n0x", at)) != std::string::npos; at++)
      n++;
    return n + (text.rfind("0x", 0) == 0 ? 1 : 0);
  }

  objfile *objf_ = nullptr;
};

TEST_F(DisasmListing, LimitShowsExactlyThatManyInstructions)
{
  ASSERT_NE(objf_, nullptr);
  minimal_symbol *main_sym = lookup_minimal_symbol("main", nullptr, nullptr);
  ASSERT_NE(main_sym, nullptr);
  CORE_ADDR low = SYMBOL_VALUE_ADDRESS(main_sym);
  CORE_ADDR high = low + 0x60;
  // main's first source line holds 8 instructions and the next 4, so the
  // limits below end inside the first range, at its end and inside the
  // second.
  for (int mixed : {0, 1})
    for (int limit : {1, 3, 8, 10}) {
      clear();
      ASSERT_EQ(error_of([&] { kiv_disassembly(uiout, nullptr, 0, mixed, limit, low, high); }), "")
          << "mixed " << mixed << " limit " << limit << "\n"
          << out();
      std::string text = out();
      EXPECT_EQ(instructions_in(text), limit) << "mixed " << mixed << "\n" << text;
      if (mixed) {
        EXPECT_EQ(text.rfind("21\t{\n0x", 0), 0u) << text;
      }
    }
}

} // namespace
