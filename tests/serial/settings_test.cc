// Judging replies to optional packets: what each reply teaches the
// configuration, the errors of a stub that contradicts itself or ignores a
// forced packet, and the support lines.

#include <gtest/gtest.h>

#include <string>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/targets/remote/remote-settings.h"
#include "tests/support/kiv-state.h"

namespace {

// Feeds canned replies and settings to the packet-support functions and checks the state, messages
// and errors that come out; no connection is opened. Each case builds its own
// packet_support_config, so nothing learned in one carries into the next. packet_ok moves the
// support field according to a reply, apply_packet_setting moves it according to the user's
// setting, and print_packet_support turns the result into text. Captured output accumulates, so it
// is cleared wherever a case compares a whole line.
class PacketConfigTest : public KivStateTest {};

TEST_F(PacketConfigTest, RepliesTeachSupport)
{
  // An error reply still proves that the packet is known: "E01" gives PACKET_ERROR yet moves
  // support from unknown to enabled. Only the empty reply counts as unknown.
  struct {
    enum auto_boolean detect;
    enum packet_support before;
    const char *reply;
    enum packet_result result;
    enum packet_support after;
    const char *error;
  } cases[] = {
      {AUTO_BOOLEAN_AUTO, PACKET_SUPPORT_UNKNOWN, "OK", PACKET_OK, PACKET_ENABLE, ""},
      {AUTO_BOOLEAN_AUTO, PACKET_SUPPORT_UNKNOWN, "", PACKET_UNKNOWN, PACKET_DISABLE, ""},
      {AUTO_BOOLEAN_AUTO, PACKET_SUPPORT_UNKNOWN, "E01", PACKET_ERROR, PACKET_ENABLE, ""},
      {AUTO_BOOLEAN_AUTO, PACKET_ENABLE, "Ef3", PACKET_ERROR, PACKET_ENABLE, ""},
      // Only "E" and exactly two hex digits is an error reply.
      {AUTO_BOOLEAN_AUTO, PACKET_ENABLE, "E1", PACKET_OK, PACKET_ENABLE, ""},
      {AUTO_BOOLEAN_AUTO, PACKET_ENABLE, "E0g", PACKET_OK, PACKET_ENABLE, ""},
      {AUTO_BOOLEAN_AUTO, PACKET_ENABLE, "E012", PACKET_OK, PACKET_ENABLE, ""},
      {AUTO_BOOLEAN_AUTO, PACKET_ENABLE, "1234abcd", PACKET_OK, PACKET_ENABLE, ""},
      {AUTO_BOOLEAN_FALSE, PACKET_DISABLE, "", PACKET_UNKNOWN, PACKET_DISABLE, ""},
      // Support shown earlier, then denied.
      {AUTO_BOOLEAN_AUTO, PACKET_ENABLE, "", PACKET_UNKNOWN, PACKET_ENABLE,
       "Protocol error: vCont (verbose-resume) conflicting enabled responses."},
      // Forced on by the user, unknown to the stub.
      {AUTO_BOOLEAN_TRUE, PACKET_ENABLE, "", PACKET_UNKNOWN, PACKET_ENABLE,
       "Enabled packet vCont (verbose-resume) not recognized by stub"},
  };
  for (const auto &c : cases) {
    packet_support_config config{"vCont", "verbose-resume", c.detect, c.before};
    enum packet_result result = PACKET_ERROR;
    EXPECT_EQ(error_of([&] { result = packet_ok(c.reply, &config); }), c.error) << c.reply;
    // When packet_ok raises an error the assignment never happens and result keeps its initial
    // PACKET_ERROR, so the result column of the last two rows is not compared.
    if (c.error[0] == '\0') {
      EXPECT_EQ(result, c.result) << c.reply;
    }
    // Checked after an error too: a refused empty reply leaves support at PACKET_ENABLE.
    EXPECT_EQ(config.support, c.after) << c.reply;
  }
}

TEST_F(PacketConfigTest, TraceOfLearnedSupport)
{
  int saved = remote_debug;
  remote_debug = 1;
  packet_support_config yes{"Z0", "software-breakpoint", AUTO_BOOLEAN_AUTO, PACKET_SUPPORT_UNKNOWN};
  packet_support_config no{"qSymbol", "symbol-lookup", AUTO_BOOLEAN_AUTO, PACKET_SUPPORT_UNKNOWN};
  // Both configs start as unknown, so each reply settles one and traces one line, in call order.
  packet_ok("OK", &yes);
  packet_ok("", &no);
  EXPECT_EQ(err(), "Packet Z0 (software-breakpoint) is supported\n"
                   "Packet qSymbol (symbol-lookup) is NOT supported\n");
  remote_debug = saved;
}

TEST_F(PacketConfigTest, SettingDecidesSupportAndTheLine)
{
  struct {
    enum auto_boolean detect;
    enum packet_support support;
    const char *line;
  } cases[] = {
      {AUTO_BOOLEAN_TRUE, PACKET_ENABLE,
       "Support for remote protocol `X' (binary-download) packet is currently enabled.\n"},
      {AUTO_BOOLEAN_FALSE, PACKET_DISABLE,
       "Support for remote protocol `X' (binary-download) packet is currently disabled.\n"},
      {AUTO_BOOLEAN_AUTO, PACKET_SUPPORT_UNKNOWN,
       "Support for remote protocol `X' (binary-download) packet is auto-detected, currently "
       "unknown.\n"},
  };
  for (const auto &c : cases) {
    clear();
    // Starting from unknown shows that the forced rows get their support from
    // apply_packet_setting, which must therefore run before the line is printed.
    packet_support_config config{"X", "binary-download", c.detect, PACKET_SUPPORT_UNKNOWN};
    apply_packet_setting(&config);
    EXPECT_EQ(config.support, c.support);
    print_packet_support(&config);
    EXPECT_EQ(out(), c.line);
  }
  clear();
  // The setting is not applied here, since AUTO_BOOLEAN_TRUE would replace the out-of-range 7 with
  // PACKET_ENABLE.
  packet_support_config odd{"X", "binary-download", AUTO_BOOLEAN_TRUE, (enum packet_support)7};
  print_packet_support(&odd);
  EXPECT_EQ(
      out(),
      "Support for remote protocol `X' (binary-download) packet is currently internal-error.\n");
}

} // namespace
