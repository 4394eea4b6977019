// Code the debugger steps over: import thunks through "__imp_" pointer
// slots, and the dynamic linker's resolver (absent from a static program).

#include <string>

#include <gtest/gtest.h>

#include "debugger/targets/frame/blockframe.h"
#include "debugger/symbols/readers/dwarf2/dwarf2read.h"
#include "debugger/symbols/readers/elf/elfread.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symfile.h"
#include "tests/i386/i386-fixture.h"

namespace {

const std::string prog_skip = std::string(I386_FIXTURE_DIR) + "/i386_prologues";

class SkipTest : public I386ProgramTest {
 protected:
  SkipTest() : I386ProgramTest(prog_skip) {}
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
