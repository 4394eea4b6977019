// Function bounds and the stop at main over a compiled i386 program: the
// function containing an address from the program's symbols, addresses in
// no function, the frame chain ending at main unless past-main is set, and
// the frames of main and of the entry point's function.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debugger/symbols/block.h"
#include "debugger/targets/frame/blockframe.h"
#include "debugger/symbols/readers/dwarf2/dwarf2read.h"
#include "debugger/symbols/readers/elf/elfread.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "kox/kox.h"
#include "tests/frame/frame_fixture.h"

namespace {

const std::string prog = std::string(FRAME_FIXTURE_DIR) + "/frame_prog";

class BoundsTest : public FrameTest {
 protected:
  // The program read and how.
  virtual std::string program() { return prog; }
  virtual int read_flags() { return OBJF_READNOW; }

  void SetUp() override
  {
    FrameTest::SetUp();
    static bool elf_reader = false;
    if (!elf_reader) {
      _initialize_elfread();
      _initialize_dwarf2_read();
      elf_reader = true;
    }
    // Read whole by default, so that the frames' blocks come from the full
    // symbols.
    std::string path = program();
    int flags = read_flags();
    ASSERT_EQ(error_of([&] { symbol_file_add(path.data(), 0, nullptr, 1, flags); }), "");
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
  // The entry point's function was jumped to: the chain ends there.
  EXPECT_EQ(get_prev_frame(f2), nullptr);
  EXPECT_EQ(get_frame_stop_reason(f2), FRAME_STOP_INSIDE_ENTRY);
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

// The same program with its partial symbols only.
class LazyBoundsTest : public BoundsTest {
 protected:
  int read_flags() override { return 0; }
};

TEST_F(LazyBoundsTest, TheStartWithoutTheEndReadsNoFullSymbols)
{
  CORE_ADDR fn = address_of("kox_global_function");
  partial_symtab *pst = find_pc_sect_psymtab(fn + 5, nullptr);
  ASSERT_NE(pst, nullptr);
  ASSERT_EQ(pst->readin, 0);
  const char *name = nullptr;
  CORE_ADDR start = 0;
  ASSERT_EQ(find_pc_partial_function(fn + 5, &name, &start, nullptr), 1);
  EXPECT_STREQ(name, "kox_global_function");
  EXPECT_EQ(start, fn);
  EXPECT_EQ(pst->readin, 0) << "the partial symbols answered";
  CORE_ADDR end = 0;
  ASSERT_EQ(find_pc_partial_function(fn + 5, &name, &start, &end), 1);
  EXPECT_EQ(pst->readin, 1) << "the end needs the full symbols";
  EXPECT_EQ(start, fn);
  EXPECT_GT(end, fn + 5);
}

// A program without debugging information: the minimal symbols alone.
class MinsymBoundsTest : public BoundsTest {
 protected:
  std::string program() override { return std::string(FRAME_FIXTURE_DIR) + "/frame_bounds"; }
  int read_flags() override { return 0; }

  // The address of NAME and the end of .text, read with the object-file
  // library directly.
  static void from_file(const char *name, CORE_ADDR *addr, CORE_ADDR *text_end)
  {
    std::string path = std::string(FRAME_FIXTURE_DIR) + "/frame_bounds";
    kox *abfd = kox_openr(path.c_str(), nullptr);
    ASSERT_NE(abfd, nullptr);
    ASSERT_TRUE(kox_check_format(abfd, kox_object));
    kox_section *text = kox_get_section_by_name(abfd, ".text");
    ASSERT_NE(text, nullptr);
    *text_end = static_cast<CORE_ADDR>(text->vma + text->size);
    long n = kox_get_symtab_upper_bound(abfd);
    std::vector<kox_symbol *> syms(static_cast<size_t>(n) / sizeof(kox_symbol *) + 1);
    long count = kox_canonicalize_symtab(abfd, syms.data());
    *addr = 0;
    for (long i = 0; i < count; i++)
      if (strcmp(syms[i]->name, name) == 0)
        *addr = static_cast<CORE_ADDR>(syms[i]->section->vma + syms[i]->value);
    kox_close(abfd);
  }
};

TEST_F(MinsymBoundsTest, FunctionsEndAtTheNextSymbolOrTheSectionEnd)
{
  CORE_ADDR first, alias, second, text_end;
  from_file("bounds_first", &first, &text_end);
  from_file("bounds_alias", &alias, &text_end);
  from_file("bounds_second", &second, &text_end);
  ASSERT_EQ(alias, first);
  ASSERT_LT(first, second);
  ASSERT_EQ(find_pc_sect_psymtab(first, nullptr), nullptr) << "no debugging information";

  // The alias at the same address does not end the function.
  const char *name = nullptr;
  CORE_ADDR start = 0, end = 0;
  ASSERT_EQ(find_pc_partial_function(first + 1, &name, &start, &end), 1);
  EXPECT_EQ(start, first);
  EXPECT_EQ(end, second);
  EXPECT_TRUE(strcmp(name, "bounds_first") == 0 || strcmp(name, "bounds_alias") == 0) << name;

  // The last function symbol in .text ends at the end of the section.
  CORE_ADDR last = 0;
  for (CORE_ADDR pc = second; pc < text_end; pc = end) {
    ASSERT_EQ(find_pc_partial_function(pc, nullptr, &start, &end), 1);
    ASSERT_GT(end, pc);
    last = start;
  }
  EXPECT_EQ(end, text_end);
  EXPECT_GE(last, second);
  EXPECT_EQ(get_pc_function_start(text_end - 1), last);

  // After the cache is emptied the answers are the same.
  clear_pc_function_cache();
  ASSERT_EQ(find_pc_partial_function(first + 1, nullptr, &start, &end), 1);
  EXPECT_EQ(start, first);
  EXPECT_EQ(end, second);
}

} // namespace
