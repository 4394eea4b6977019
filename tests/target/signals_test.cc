// Target signal numbers, host translation, and process identities.

#include <gtest/gtest.h>

#include "debugger/targets/inferior.h"
#include "debugger/targets/run/signals.h"
#include "debugger/base/utils.h"
#include "tests/support/kiv-state.h"

namespace {

using SignalsTest = KivStateTest;

TEST_F(SignalsTest, NamesAndDescriptions)
{
  struct {
    int sig;
    const char *name, *string;
  } const cases[] = {
      {0, "0", "Signal 0"},
      {11, "SIGSEGV", "Segmentation fault"},
      {45, "SIG33", "Real-time event 33"},
      {75, "SIG63", "Real-time event 63"},
      {76, "SIGCANCEL", "LWP internal signal"},
      {77, "SIG32", "Real-time event 32"},
      {78, "SIG64", "Real-time event 64"},
      {141, "SIG127", "Real-time event 127"},
      {142, "SIGINFO", "Information request"},
      {143, "?", "Unknown signal"},
      {144, "?", "Internal error: printing TARGET_SIGNAL_DEFAULT"},
      {150, "EXC_BREAKPOINT", "Breakpoint"},
      {151, "?", "TARGET_SIGNAL_MAGIC"},
      {152, "?", "Unknown signal"},
      {999, "?", "Unknown signal"},
  };
  for (const auto &c : cases) {
    EXPECT_STREQ(target_signal_to_name((enum target_signal)c.sig), c.name) << c.sig;
    EXPECT_STREQ(target_signal_to_string((enum target_signal)c.sig), c.string) << c.sig;
  }
  EXPECT_EQ(target_signal_from_name("SIGINT"), TARGET_SIGNAL_INT);
  EXPECT_EQ(target_signal_from_name("SIG100"), 100 + 14);
  EXPECT_EQ(target_signal_from_name("sigint"), TARGET_SIGNAL_UNKNOWN);
  EXPECT_EQ(target_signal_from_name("0"), TARGET_SIGNAL_UNKNOWN);
}

TEST_F(SignalsTest, HostTranslationBothWays)
{
  // Every host signal 1 .. 64 except 16 has a target number that maps back.
  for (int host = 1; host <= 64; host++) {
    enum target_signal sig = target_signal_from_host(host);
    if (host == 16) {
      EXPECT_EQ(sig, TARGET_SIGNAL_UNKNOWN);
      continue;
    }
    ASSERT_NE(sig, TARGET_SIGNAL_UNKNOWN) << host;
    EXPECT_EQ(target_signal_to_host(sig), host) << host;
  }
  EXPECT_EQ(target_signal_from_host(7), TARGET_SIGNAL_BUS);
  EXPECT_EQ(target_signal_from_host(33), 45);
  EXPECT_EQ(target_signal_from_host(65), TARGET_SIGNAL_UNKNOWN);
  EXPECT_EQ(target_signal_to_host(TARGET_SIGNAL_POLL), 29);
  EXPECT_EQ(target_signal_to_host_p(TARGET_SIGNAL_EMT), 0);
  EXPECT_EQ(target_signal_to_host_p((enum target_signal)79), 0); // SIG65
  EXPECT_EQ(target_signal_to_host_p((enum target_signal)141), 0);

  EXPECT_EQ(target_signal_to_host(TARGET_SIGNAL_EMT), 0);
  EXPECT_NE(err().find("Signal SIGEMT does not exist on this system.\n"), std::string::npos)
      << err();
}

TEST_F(SignalsTest, NumericSignalsFromTheUser)
{
  EXPECT_EQ(target_signal_from_command(1), TARGET_SIGNAL_HUP);
  EXPECT_EQ(target_signal_from_command(15), TARGET_SIGNAL_TERM);
  for (int n : {0, 16, -1}) {
    try {
      target_signal_from_command(n);
      ADD_FAILURE() << n;
    } catch (const kiv_exception &e) {
      EXPECT_EQ(e.message, "Only signals 1-15 are valid as numeric signals.\n"
                           "Use \"info signals\" for a list of symbolic signals.");
    }
  }
}

TEST_F(SignalsTest, PtidsCompareAllFieldsAndSavingRestores)
{
  EXPECT_FALSE(ptid_equal(ptid_build(5, 7, 0), pid_to_ptid(5)));
  EXPECT_TRUE(ptid_equal(ptid_build(5, 0, 0), pid_to_ptid(5)));
  EXPECT_EQ(ptid_get_lwp(ptid_build(5, 7, 9)), 7);
  EXPECT_EQ(ptid_get_tid(ptid_build(5, 7, 9)), 9);
  EXPECT_EQ(ptid_get_pid(minus_one_ptid), -1);

  inferior_ptid = pid_to_ptid(3);
  cleanup *mark = save_inferior_ptid();
  inferior_ptid = pid_to_ptid(4);
  do_cleanups(mark);
  EXPECT_TRUE(ptid_equal(inferior_ptid, pid_to_ptid(3)));

  mark = save_inferior_ptid();
  inferior_ptid = pid_to_ptid(4);
  discard_cleanups(mark);
  EXPECT_TRUE(ptid_equal(inferior_ptid, pid_to_ptid(4)));
  inferior_ptid = null_ptid;
}

} // namespace
