// User registers on i386: names and numbers after the architecture's own
// registers, and the standard $pc, $sp, $fp and $ps in a frame.

#include <string>

#include <gtest/gtest.h>

#include "debugger/targets/frame/std-regs.h"
#include "debugger/symbols/user-regs.h"
#include "debugger/symbols/values/values.h"
#include "tests/i386/i386-fixture.h"

namespace {

// Checks the registers a user can name beyond the architecture's own: the mapping between names
// and numbers in both directions, then the values of $pc, $sp, $ps and $fp in a frame made from
// the test target's registers. Their numbers start right after the raw and pseudo registers, so
// each test works out that first number from the current architecture.
class UserRegsTest : public I386Test {
 protected:
  static void SetUpTestSuite()
  {
    static bool done = false;
    // Suite set-up runs again when the tests are repeated in one process, and the initializers
    // must run only once.
    if (!done) {
      _initialize_frame_reg();
      _initialize_user_regs();
      done = true;
    }
  }
};

TEST_F(UserRegsTest, NamesAndNumbers)
{
  kivarch *arch = current_kivarch;
  const int first = kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch); // 50
  ASSERT_EQ(first, 50);
  // A length of -1 takes the whole string; otherwise only that many characters count. So pcx with
  // 2 finds pc and espresso with 3 finds esp, number 4, but p alone matches nothing.
  struct {
    const char *name;
    int len;
    int regnum;
  } names[] = {
      {"fp", -1, first},     {"pc", -1, first + 1}, {"sp", -1, first + 2}, {"ps", -1, first + 3},
      {"eip", -1, 8},        {"mm7", -1, 49},       {"orig_eax", -1, 41},  {"p", 1, -1},
      {"pcx", 2, first + 1}, {"espresso", 3, 4},    {"nosuch", -1, -1},    {"", 0, -1},
  };
  for (const auto &n : names)
    EXPECT_EQ(user_reg_map_name_to_regnum(arch, n.name, n.len), n.regnum) << n.name;
  // Both -1 and first + 4, one past the four standard registers, have no name.
  struct {
    int regnum;
    const char *name;
  } numbers[] = {{-1, nullptr},     {0, "eax"},        {42, "mm0"},         {first, "fp"},
                 {first + 1, "pc"}, {first + 3, "ps"}, {first + 4, nullptr}};
  for (const auto &n : numbers) {
    const char *got = user_reg_map_regnum_to_name(arch, n.regnum);
    if (n.name == nullptr)
      EXPECT_EQ(got, nullptr) << n.regnum;
    else
      EXPECT_STREQ(got, n.name) << n.regnum;
  }
}

TEST_F(UserRegsTest, StandardRegistersInAFrame)
{
  push_test_target();
  test_target_set_register(I386_EIP_REGNUM, 0x08048123);
  test_target_set_register(I386_ESP_REGNUM, 0xbffff100);
  test_target_set_register(I386_EBP_REGNUM, 0xbffff120);
  test_target_set_register(I386_EFLAGS_REGNUM, 0x246);
  // Drops cached registers, so the frame below is built from the values just set.
  registers_changed();
  kivarch *arch = current_kivarch;
  const int first = kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch);
  frame_info *frame = get_current_frame();
  struct {
    const char *name;
    ULONGEST want;
  } cases[] = {
      {"pc", 0x08048123},
      {"sp", 0xbffff100},
      {"ps", 0x246},
      // No legacy frame-pointer register: the frame's base.  Without a
      // known function the frame is taken as frameless at its entry.
      {"fp", 0xbffff100 - 4},
  };
  for (const auto &c : cases) {
    int regnum = user_reg_map_name_to_regnum(arch, c.name, -1);
    value *v = nullptr;
    EXPECT_EQ(problem_of([&] { v = value_of_user_reg(regnum, frame); }), "") << c.name;
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_EQ(value_as_address(v), c.want) << c.name;
  }
  // A number past the last user register fails an assertion, whose text problem_of hands back.
  EXPECT_NE(problem_of([&] { value_of_user_reg(first + 4, frame); }).find("reg != NULL"),
            std::string::npos);
}

} // namespace
