// Code the debugger steps over: import thunks through "__imp_" pointer
// slots, and the dynamic linker's resolver (absent from a static program).

#include <string>

#include <gtest/gtest.h>

#include "debugger/blockframe.h"
#include "debugger/dwarf2read.h"
#include "debugger/elfread.h"
#include "debugger/objfiles.h"
#include "debugger/symfile.h"
#include "tests/i386/i386-fixture.h"

namespace {

const std::string prog = std::string(I386_FIXTURE_DIR) + "/i386_prologues";

class SkipTest : public I386Test {
 protected:
  void SetUp() override
  {
    I386Test::SetUp();
    static bool elf_reader = false;
    if (!elf_reader) {
      _initialize_elfread();
      _initialize_dwarf2_read();
      elf_reader = true;
    }
    push_test_target();
    ASSERT_EQ(test_target_load_file(prog.c_str()), "");
    ASSERT_EQ(error_of([] {
                symbol_file_add(const_cast<char *>(prog.c_str()), 0, nullptr, 1, OBJF_READNOW);
              }),
              "");
  }

  void TearDown() override
  {
    flush_cached_frames();
    while (object_files != nullptr)
      free_objfile(object_files);
    symfile_objfile = nullptr;
    clear_pc_function_cache();
    I386Test::TearDown();
  }
};

TEST_F(SkipTest, ImportThunks)
{
  const CORE_ADDR thunk = 0x09000000 + 0x40 * 13;
  char name[] = "target";
  struct {
    CORE_ADDR pc;
    char *name;
    CORE_ADDR want;
  } cases[] = {
      {thunk, nullptr, 0x09000300}, // the target in the "__imp_" slot
      {thunk, name, 1},             // with a name: only "it is a thunk"
      {thunk + 6, nullptr, 0},      // a slot of another name
      {0x09000000, nullptr, 0},     // not an indirect jump
      {0, nullptr, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(i386_pe_skip_trampoline_code(c.pc, c.name), c.want) << std::hex << c.pc;
}

TEST_F(SkipTest, NoResolverInAStaticProgram)
{
  test_target_set_register(I386_EIP_REGNUM, 0x09000300);
  test_target_set_register(I386_ESP_REGNUM, 0x09000380);
  registers_changed();
  for (CORE_ADDR pc : {0x09000000u, 0x09000300u, 0u})
    EXPECT_EQ(kivarch_skip_solib_resolver(current_kivarch, pc), 0u) << std::hex << pc;
}

} // namespace
