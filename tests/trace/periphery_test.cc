// The remote periphery: the Cisco kernel-object library against a model
// of its stub's replies, and the serial-monitor routines against a pipe
// that plays the monitor.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "debugger/base/io/serial.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/targets/kod/kod.h"
#include "debugger/targets/remote/monitor.h"
#include "tests/trace/trace-test-support.h"
#include "utility/xmalloc.h"

namespace {

// The library's callbacks are plain function pointers without a context argument, so the model
// keeps its state in globals. SetUp clears them, or replies would carry over from one test to the
// next.
std::map<std::string, std::string> kod_replies;
std::vector<std::string> kod_queries;
std::string kod_shown;

// A query with no entry in the table gets an empty reply, which the library takes as a command the
// stub does not recognize. SIZE holds the capacity of BUF, and the reply must be strictly shorter
// to leave room for the terminating null.
void model_query(const char *query, char *buf, int *size)
{
  kod_queries.push_back(query);
  auto it = kod_replies.find(query);
  std::string reply = it != kod_replies.end() ? it->second : "";
  ASSERT_LT(reply.size(), static_cast<size_t>(*size));
  strcpy(buf, reply.c_str());
}

void model_display(const char *text)
{
  kod_shown += text;
}

class Periphery : public ::testing::Test {
 protected:
  void SetUp() override
  {
    trace_test_bring_up();
    kod_replies.clear();
    kod_queries.clear();
    kod_shown.clear();
  }
};

TEST_F(Periphery, CiscoOpenChecksTheStubVersion)
{
  kod_replies["oI;"] = "0 stub 0.0.0";
  char *id = nullptr;
  EXPECT_EQ(capture([&] { id = cisco_kod_open(model_display, model_query); }).error, "");
  ASSERT_NE(id, nullptr);
  EXPECT_STREQ(id, "kivkodcisco v0.0.0 - Cisco Kernel Object Display");
  // The caller owns the identification string.
  xfree(id);

  kod_replies["oI;"] = "0 stub 1.2.3";
  EXPECT_EQ(capture([&] { cisco_kod_open(model_display, model_query); }).error,
            "Remote returned unknown stub version: 1.2.3\n");
  // The version is the third word of the reply, so a missing or empty third word is malformed
  // rather than an unknown version.
  for (const char *bad : {"0 stub", "0", "", "0 stub "}) {
    kod_replies["oI;"] = bad;
    EXPECT_EQ(capture([&] { cisco_kod_open(model_display, model_query); }).error,
              "Remote returned malformed packet\n")
        << bad;
  }
  // The text a target without kernel objects gives.
  kod_replies["oI;"] = "ERR: Kernel Object Display not supported by current target\n";
  // The first two words, ERR: and Kernel, are skipped, and the rest is taken as the version. The
  // reply ends in a newline and the message adds its own, hence the two at the end.
  EXPECT_EQ(capture([&] { cisco_kod_open(model_display, model_query); }).error,
            "Remote returned unknown stub version: Object Display not supported by current "
            "target\n\n");
}

TEST_F(Periphery, CiscoListsObjectsAcrossContinuedReplies)
{
  kod_replies["oI;"] = "0 stub 0.0.0";
  char *id = cisco_kod_open(model_display, model_query);
  xfree(id);
  char other[] = "tasks";
  // A name the library does not know and a null name both show the menu.
  cisco_kod_request(other, 0);
  cisco_kod_request(nullptr, 0);
  const char *menu =
      "List of Cisco Kernel Objects\nObject\tDescription\nany\tAny and all objects\n";
  EXPECT_EQ(kod_shown, std::string(menu) + menu);

  // A list reply holds a count, a flag that is 1 on the last part, an id to continue from and the
  // object ids. The first reply has flag 0 and id 0000abcd, so the next query is aL,0000abcd; and
  // its one object follows the first two. Each object is then described by an aI query of its own.
  kod_shown.clear();
  kod_replies["aL;"] = "KAL,02,0,0000abcd;0000000a;0000000b;";
  kod_replies["aL,0000abcd;"] = "KAL,01,1,00000000;0000000c;";
  kod_replies["aI,0000000a;"] = "KAI,0000000a,08001000,00000001;";
  kod_replies["aI,0000000b;"] = "KAI,0000000b,08002000,00000002;";
  kod_replies["aI,0000000c;"] = "KAI,0000000c,08003000,00000003;";
  char any[] = "any";
  cisco_kod_request(any, 0);
  EXPECT_EQ(kod_shown, "Object ID\tObject Pointer\tThread ID\n"
                       "0000000a\t08001000\t00000001\n"
                       "0000000b\t08002000\t00000002\n"
                       "0000000c\t08003000\t00000003\n");

  // Each reply breaks one rule: the count 02 with three ids, 03 with two, a count that is not
  // hexadecimal, a flag other than 0 or 1, an id of seven digits. No heading is shown for these,
  // so the list is checked before any output. An error reply such as E01 is shown as it came.
  struct {
    std::string list, shown;
  } bad[] = {
      {"KAL,02,1,00000000;0000000a;0000000b;0000000c;",
       "Remote target returned malformed packet.\n"},
      {"KAL,03,1,00000000;0000000a;0000000b;", "Remote target returned malformed packet.\n"},
      {"KAL,0x,1,00000000;", "Remote target returned malformed packet.\n"},
      {"KAL,01,2,00000000;0000000a;", "Remote target returned malformed packet.\n"},
      {"KAL,01,1,0000000;0000000a;", "Remote target returned malformed packet.\n"},
      {"", "Remote target did not recognize kernel object query command.\n"},
      {"E01", "E01"},
  };
  for (const auto &b : bad) {
    kod_shown.clear();
    kod_replies["aL;"] = b.list;
    cisco_kod_request(any, 0);
    EXPECT_EQ(kod_shown, b.shown) << b.list;
  }

  kod_replies["aL;"] = "KAL,02,1,00000000;0000000a;0000000b;";
  // The answer for 0000000b names 0000000c, and a mismatch of ids is malformed. The row of the
  // first object has been shown by then and stays.
  kod_replies["aI,0000000b;"] = "KAI,0000000c,08002000,00000002;";
  kod_shown.clear();
  cisco_kod_request(any, 0);
  EXPECT_EQ(kod_shown, "Object ID\tObject Pointer\tThread ID\n"
                       "0000000a\t08001000\t00000001\n"
                       "Remote target returned malformed packet.\n");
  // Without its entry the query gets an empty reply, which has a message of its own.
  kod_replies.erase("aI,0000000b;");
  kod_shown.clear();
  cisco_kod_request(any, 0);
  EXPECT_EQ(kod_shown, "Object ID\tObject Pointer\tThread ID\n"
                       "0000000a\t08001000\t00000001\n"
                       "Remote target did not recognize KOD command.\n");
}

// The monitor's side of the line: bytes written to a pipe that
// sr_settings reads.
class Monitor : public Periphery {
 protected:
  void SetUp() override
  {
    Periphery::SetUp();
    // A pseudo-terminal, as a monitor's serial line would be.
    fds_[1] = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(fds_[1], 0);
    ASSERT_EQ(grantpt(fds_[1]), 0);
    ASSERT_EQ(unlockpt(fds_[1]), 0);
    // The tests write to the master side, fds_[1], and sr_settings reads the slave side, fds_[0].
    // O_NOCTTY keeps the terminal from becoming the test program's controlling one.
    fds_[0] = open(ptsname(fds_[1]), O_RDWR | O_NOCTTY);
    ASSERT_GE(fds_[0], 0);
    sr_settings.desc = serial_fdopen(fds_[0]);
    ASSERT_NE(sr_settings.desc, nullptr);
    // Without raw mode the terminal would hold input back until a newline, and the tests feed
    // none, so the reads would find nothing.
    serial_raw(sr_settings.desc);
    saved_debug_ = remote_debug;
    remote_debug = 0;
  }
  void TearDown() override
  {
    serial_close(sr_settings.desc);
    sr_settings.desc = nullptr;
    // Just the master side is closed by number; the slave descriptor was handed to serial_fdopen.
    close(fds_[1]);
    remote_debug = saved_debug_;
  }
  // The explicit length lets a test send bytes that include a null, which the string literal alone
  // would cut short.
  void feed(const char *s, size_t n) { ASSERT_EQ(write(fds_[1], s, n), static_cast<ssize_t>(n)); }
  void feed(const std::string &s) { feed(s.data(), s.size()); }

  int fds_[2];
  int saved_debug_ = 0;
};

TEST_F(Monitor, ExpectRestartsAfterAMismatch)
{
  // In "aab" the second a restarts the match and the b is then compared
  // with a: no match, and the wait goes on to the next "ab".
  feed("aabxab");
  sr_expect("ab");
  EXPECT_EQ(sr_pollchar(), 0) << "nothing should be left";
}

TEST_F(Monitor, MultiScanWithWildcardAndEcho)
{
  feed("xE1");
  const char *list[] = {"OK", "E?", nullptr};
  int index = -2;
  // The x fits no pattern and is echoed because the second argument is 1; E1 then matches "E?",
  // entry 1, and is not echoed. An index of -2 would mean the call never returned a value, as -1
  // is the result for an empty list.
  captured c = capture([&] { index = gr_multi_scan(list, 1); });
  EXPECT_EQ(index, 1);
  EXPECT_EQ(c.out, "x");
  const char *empty[] = {nullptr};
  EXPECT_EQ(gr_multi_scan(empty, 0), -1);
}

TEST_F(Monitor, HexWordsAndDigits)
{
  feed("  0000002a");
  // Leading blanks are skipped, and 0000002a is 2 * 16 + 10 = 42.
  EXPECT_EQ(sr_get_hex_word(), 42);
  feed(" 7F");
  char b = 0;
  sr_get_hex_byte(&b);
  EXPECT_EQ(static_cast<unsigned char>(b), 0x7fu);
  feed("g");
  EXPECT_EQ(capture([] { sr_get_hex_digit(1); }).error, "Invalid hex digit from remote system.");
  feed("ab\0cd", 5);
  char buf[8];
  // Five bytes were sent and eight asked for, but the count covers just the two before the null.
  EXPECT_EQ(sr_timed_read(buf, 8), 2);
}

TEST_F(Periphery, ScanArgsSetsDeviceSpeedAndDebug)
{
  // The speed and debug settings are globals shared with other tests, so they are saved here and
  // put back at the end.
  int saved_baud = baud_rate, saved_debug = remote_debug;
  sr_scan_args("mon", "/dev/ttyS0 9600 1");
  EXPECT_STREQ(sr_settings.device, "/dev/ttyS0");
  EXPECT_EQ(baud_rate, 9600);
  EXPECT_EQ(remote_debug, 1);
  // Reset so that the next call, which names a device alone, can be seen to leave the speed as it
  // was.
  baud_rate = -1;
  remote_debug = 0;
  sr_scan_args("mon", "host:1234");
  EXPECT_STREQ(sr_settings.device, "host:1234");
  EXPECT_EQ(baud_rate, -1);
  const char *usage = "Usage: target mon [DEVICE [SPEED [DEBUG]]]\n"
                      "where DEVICE is the name of a device or HOST:PORT";
  captured c = capture([] { sr_scan_args("mon", "/dev/ttyS0 fast"); });
  EXPECT_EQ(c.error, usage);
  // The unparsed rest, with its leading blank, is reported on the output before the usage error is
  // raised; the comparison takes the first line only.
  EXPECT_EQ(c.out.substr(0, c.out.find('\n') + 1), "Unrecognized arguments: ` fast'.\n");
  EXPECT_EQ(capture([] { sr_scan_args("mon", "/dev/ttyS0 "); }).error, usage);
  EXPECT_EQ(capture([] { sr_scan_args("mon", "/dev/ttyS0 9600 1 x"); }).error, usage);
  baud_rate = saved_baud;
  remote_debug = saved_debug;
  xfree(sr_settings.device);
  // Cleared after the release so that nothing later reads or frees the old name.
  sr_settings.device = nullptr;
}

} // namespace
