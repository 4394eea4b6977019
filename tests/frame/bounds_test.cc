// Function bounds and the stop at main over a compiled i386 program: the
// function containing an address from the program's symbols, addresses in
// no function, the frame chain ending at main unless past-main is set, and
// the frames of main and of the entry point's function.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/block.h"
#include "debugger/blockframe.h"
#include "debugger/dwarf2read.h"
#include "debugger/elfread.h"
#include "debugger/minsyms.h"
#include "debugger/objfiles.h"
#include "debugger/symfile.h"
#include "debugger/symtab.h"
#include "tests/frame/frame_fixture.h"

namespace {

const std::string prog = std::string(FRAME_FIXTURE_DIR) + "/frame_prog";

class BoundsTest : public FrameTest {
 protected:
  void SetUp() override
  {
    FrameTest::SetUp();
    static bool elf_reader = false;
    if (!elf_reader) {
      _initialize_elfread();
      _initialize_dwarf2_read();
      elf_reader = true;
    }
    // Read whole, so that the frames' blocks come from the full symbols.
    ASSERT_EQ(error_of([] {
                symbol_file_add(const_cast<char *>(prog.c_str()), 0, nullptr, 1, OBJF_READNOW);
              }),
              "");
    ASSERT_NE(symfile_objfile, nullptr);
  }
  void TearDown() override
  {
    flush_cached_frames();
    while (object_files != nullptr)
      free_objfile(object_files);
    symfile_objfile = nullptr;
    clear_pc_function_cache();
    FrameTest::TearDown();
  }

  static CORE_ADDR address_of(const char *name)
  {
    minimal_symbol *m = lookup_minimal_symbol(name, nullptr, symfile_objfile);
    EXPECT_NE(m, nullptr) << name;
    return m != nullptr ? SYMBOL_VALUE_ADDRESS(m) : 0;
  }
};

TEST_F(BoundsTest, TheFunctionContainingAnAddress)
{
  CORE_ADDR fn = address_of("kox_global_function");
  CORE_ADDR main_addr = address_of("main");
  struct {
    const char *what;
    CORE_ADDR pc;
    const char *name;
    CORE_ADDR start;
  } cases[] = {
      {"first byte", fn, "kox_global_function", fn},
      {"inside", fn + 5, "kox_global_function", fn},
      {"inside main", main_addr + 3, "main", main_addr},
  };
  for (const auto &c : cases) {
    const char *name = nullptr;
    CORE_ADDR start = 0, end = 0;
    ASSERT_EQ(find_pc_partial_function(c.pc, &name, &start, &end), 1) << c.what;
    EXPECT_STREQ(name, c.name) << c.what;
    EXPECT_EQ(start, c.start) << c.what;
    EXPECT_GT(end, c.pc) << c.what;
    // The end is the start of the next function: nothing in between
    // belongs to another one.
    EXPECT_EQ(get_pc_function_start(end - 1), c.start) << c.what;
    EXPECT_NE(get_pc_function_start(end), c.start) << c.what;
    EXPECT_EQ(get_pc_function_start(c.pc), c.start) << c.what;
    // Asked again (now from the cache), the answer is the same.
    const char *again = nullptr;
    CORE_ADDR start2 = 0, end2 = 0;
    ASSERT_EQ(find_pc_partial_function(c.pc, &again, &start2, &end2), 1);
    EXPECT_STREQ(again, name);
    EXPECT_EQ(start2, start);
    EXPECT_EQ(end2, end);
  }
  // Outside every section: no function, and the outputs cleared.
  const char *name = "stale";
  CORE_ADDR start = 1, end = 1;
  EXPECT_EQ(find_pc_partial_function(0x10, &name, &start, &end), 0);
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 0u);
  EXPECT_EQ(get_pc_function_start(0x10), 0u);
}

TEST_F(BoundsTest, TheChainEndsAtMainUnlessPastMainIsSet)
{
  CORE_ADDR inner = address_of("kox_global_function");
  CORE_ADDR main_addr = address_of("main");
  CORE_ADDR entry = entry_point_address();
  ASSERT_NE(entry, 0u);
  set_script({{inner + 4, 0x8000, inner},
              {main_addr + 0x20, 0x8100, main_addr},
              {entry + 0x10, 0x8200, entry},
              {0x4040, 0x8300, 0x4000, script_frame::OUTERMOST}});
  frame_info *f0 = get_current_frame();
  frame_info *f1 = get_prev_frame(f0);
  ASSERT_NE(f1, nullptr);
  EXPECT_TRUE(inside_main_func(f1));
  EXPECT_FALSE(inside_main_func(f0));
  EXPECT_EQ(get_frame_func(f1), main_addr);
  EXPECT_EQ(get_prev_frame(f1), nullptr);
  EXPECT_EQ(get_frame_stop_reason(f1), FRAME_STOP_INSIDE_MAIN);

  // Switched on, the same frame unwinds without a flush.
  backtrace_past_main = 1;
  frame_info *f2 = get_prev_frame(f1);
  ASSERT_NE(f2, nullptr);
  EXPECT_EQ(get_frame_stop_reason(f1), FRAME_STOP_NONE);
  EXPECT_TRUE(inside_entry_func(f2));
  EXPECT_FALSE(inside_entry_func(f1));
}

TEST_F(BoundsTest, FrameFunctionFromTheFullSymbols)
{
  CORE_ADDR fn = address_of("kox_global_function");
  set_script({{fn + 4, 0x8000, fn}, {0x4040, 0x8300, 0x4000, script_frame::OUTERMOST}});
  frame_info *f0 = get_current_frame();
  symbol *func = get_frame_function(f0);
  ASSERT_NE(func, nullptr);
  EXPECT_STREQ(SYMBOL_LINKAGE_NAME(func), "kox_global_function");
  CORE_ADDR addr = 0;
  block *b = get_frame_block(f0, &addr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(addr, fn + 4);
  EXPECT_LE(BLOCK_START(b), addr);
  EXPECT_GT(BLOCK_END(b), addr);
  EXPECT_EQ(block_innermost_frame(b), f0);
}

} // namespace
