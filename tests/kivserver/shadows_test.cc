// The server's own breakpoints stay invisible to the debugger's memory
// reads and writes, and survive being lifted and re-planted.

#include <gtest/gtest.h>

#include "tests/kivserver/fake-target.h"

namespace {

// Sends debugger packets straight to the packet handler over a fake target, so a test can compare
// two views of one address: what ask() reports to the debugger and what mem() finds really stored.
// SetUp installs the fixture's own world and fills it with a known pattern. The tests then insert,
// lift, restore or delete breakpoints and check that 0xcc shows up in raw memory but not in
// replies.
class Shadows : public ::testing::Test {
 protected:
  fake_world world;
  char reply[PBUFSIZ];
  void SetUp() override
  {
    install_fake_target(&world);
    // Gives each byte the low byte of its offset, so the tests can read the original content off
    // the address: 0x8048011 holds 0x11.
    for (size_t i = 0; i < world.mem.size(); i++)
      world.mem[i] = (unsigned char)i;
  }
  std::string ask(const std::string &req)
  {
    handle_packet(req.c_str(), (int)req.size(), reply);
    return reply;
  }
  // Bypasses the packet handler, so a planted 0xcc is visible here. The index is unchecked: addr
  // must lie inside the fake memory.
  unsigned char &mem(uint64_t addr) { return world.mem[addr - world.mem_base]; }
};

TEST_F(Shadows, ReadsShowTheReplacedBytes)
{
  insert_server_breakpoint(0x8048011, nullptr);
  insert_server_breakpoint(0x8048013, nullptr);
  EXPECT_EQ(mem(0x8048011), 0xcc);
  // The ranges lie on, across, between, up to and just past the two breakpoints; "m804800f,3", for
  // one, ends exactly on the first.
  struct {
    const char *req, *reply;
  } cases[] = {{"m8048011,1", "11"},   {"m8048010,4", "10111213"}, {"m8048012,1", "12"},
               {"m8048013,2", "1314"}, {"m804800f,3", "0f1011"},   {"m8048014,1", "14"}};
  for (auto &c : cases)
    EXPECT_EQ(ask(c.req), c.reply) << c.req;
}

TEST_F(Shadows, WritesUpdateSavedBytesAndKeepTheInstruction)
{
  server_breakpoint *bp = insert_server_breakpoint(0x8048021, nullptr);
  EXPECT_EQ(ask("M8048020,3:aabbcc"), "OK");
  EXPECT_EQ(mem(0x8048020), 0xaa);
  EXPECT_EQ(mem(0x8048021), 0xcc);
  // This 0xcc is the third data byte of the packet, not a breakpoint; only 0x8048021 has one.
  EXPECT_EQ(mem(0x8048022), 0xcc);
  EXPECT_EQ(ask("m8048021,1"), "bb");
  // Deleting puts back the saved byte, which the packet changed from 0x21 to 0xbb.
  delete_server_breakpoint(bp);
  EXPECT_EQ(mem(0x8048021), 0xbb);
}

TEST_F(Shadows, WriteOverALiftedBreakpointReachesMemory)
{
  insert_server_breakpoint(0x8048030, nullptr);
  lift_server_breakpoint(0x8048030);
  EXPECT_EQ(mem(0x8048030), 0x30);
  EXPECT_EQ(ask("M8048030,1:77"), "OK");
  EXPECT_EQ(mem(0x8048030), 0x77);
  restore_server_breakpoint(0x8048030);
  EXPECT_EQ(mem(0x8048030), 0xcc);
  EXPECT_EQ(ask("m8048030,1"), "77");
}

TEST_F(Shadows, ErrorsOfLiftAndRestore)
{
  testing::internal::CaptureStderr();
  EXPECT_THROW(lift_server_breakpoint(0x8048040), server_error);
  EXPECT_THROW(restore_server_breakpoint(0x8048040), server_error);
  insert_server_breakpoint(0x8048040, nullptr);
  // Fails for another reason than the call above: the breakpoint now exists but was never lifted.
  EXPECT_THROW(restore_server_breakpoint(0x8048040), server_error);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Could not find breakpoint in list (uninserting)."), std::string::npos);
  EXPECT_NE(err.find("Breakpoint already inserted at reinsert time."), std::string::npos);
}

TEST_F(Shadows, HandlersRunOnlyForPlantedBreakpoints)
{
  static uint64_t hit;
  hit = 0;
  insert_server_breakpoint(0x8048050, [](uint64_t a) { hit = a; });
  EXPECT_EQ(run_breakpoint_handler(0x8048051), 0);
  EXPECT_EQ(run_breakpoint_handler(0x8048050), 1);
  EXPECT_EQ(hit, 0x8048050u);
  lift_server_breakpoint(0x8048050);
  // Cleared so that a handler wrongly run for the lifted breakpoint would show.
  hit = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_breakpoint_handler(0x8048050), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Hit a removed breakpoint?"),
            std::string::npos);
  EXPECT_EQ(hit, 0u);
}

TEST_F(Shadows, StepOverByTemporaryBreakpoint)
{
  insert_server_breakpoint(0x8048060, nullptr);
  step_over_by_breakpoint(0x8048060, 0x8048062);
  EXPECT_EQ(mem(0x8048060), 0x60);
  EXPECT_EQ(mem(0x8048062), 0xcc);
  // Handling the temporary breakpoint also removes it and re-plants the one stepped over.
  EXPECT_EQ(run_breakpoint_handler(0x8048062), 1);
  EXPECT_EQ(mem(0x8048060), 0xcc);
  EXPECT_EQ(mem(0x8048062), 0x62);
  EXPECT_EQ(find_server_breakpoint(0x8048062), nullptr);
  EXPECT_FALSE(find_server_breakpoint(0x8048060)->lifted);
}

TEST_F(Shadows, NoInstructionNoBreakpoints)
{
  set_breakpoint_instruction(nullptr, 0);
  testing::internal::CaptureStderr();
  EXPECT_THROW(insert_server_breakpoint(0x8048070, nullptr), server_error);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(mem(0x8048070), 0x70);
}

} // namespace
