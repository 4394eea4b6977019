// The remote packet layer over the in-memory line: exact bytes on the
// wire, acknowledgement and retransmission, frame reading with every kind
// of damage, waits bounded by the watchdog and interrupted by the user,
// and the hexadecimal and escape routines.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/targets/maint.h"
#include "debugger/targets/remote/remote-packet.h"
#include "debugger/base/io/serial.h"
#include "tests/serial/mem-serial.h"
#include "tests/support/kiv-state.h"

namespace {

class PacketTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    saved_timeout_ = remote_timeout;
    saved_debug_ = remote_debug;
    saved_watchdog_ = watchdog;
    remote_timeout = 1;
    remote_debug = 0;
    watchdog = 0;
  }
  void TearDown() override
  {
    if (remote_desc != nullptr)
      serial_close(remote_desc);
    remote_desc = nullptr;
    remote_flush_ack(); // no connection: forgets an owed acknowledgement
    remote_timeout = saved_timeout_;
    remote_debug = saved_debug_;
    watchdog = saved_watchdog_;
    remote_break = 0;
    quit_flag = 0;
    deprecated_query_hook = nullptr;
    KivStateTest::TearDown();
  }
  void connect(const std::string &input)
  {
    remote_desc = mem_serial_open(input);
    ASSERT_NE(remote_desc, nullptr);
  }

 private:
  int saved_timeout_ = 0, saved_debug_ = 0, saved_watchdog_ = 0;
};

// The wire form of a payload, checksum written out by the test.
std::string wire(const std::string &payload)
{
  unsigned sum = 0;
  for (unsigned char c : payload)
    sum += c;
  char cs[3];
  snprintf(cs, sizeof cs, "%02x", sum & 0xff);
  return "$" + payload + "#" + cs;
}

TEST_F(PacketTest, SendsFramedPacketsAndTakesTheAck)
{
  struct {
    std::string payload, expected;
  } cases[] = {
      {"OK", "$OK#9a"},
      {"", "$#00"},
      {"m1000,4", "$m1000,4#8e"},
  };
  for (const auto &c : cases) {
    connect("+");
    EXPECT_EQ(putpkt(c.payload.c_str()), 1) << c.payload;
    EXPECT_EQ(mem_wire.output, c.expected) << c.payload;
    serial_close(remote_desc);
    remote_desc = nullptr;
  }
}

TEST_F(PacketTest, BinaryPayloadGoesOutEscapedAndCounted)
{
  const unsigned char data[] = {0x23, 0x24, 0x7d, 0x2a, 0x00, 0x41};
  unsigned char escaped[32];
  int consumed = 0;
  int n = remote_escape_output(data, sizeof data, escaped, &consumed, sizeof escaped);
  EXPECT_EQ(consumed, 6);
  ASSERT_EQ(n, 9);
  EXPECT_EQ(std::string((const char *)escaped, 9), std::string("}\x03}\x04}\x5d*\0A", 9));

  connect("+");
  std::string payload = "X10,6:" + std::string((const char *)escaped, (size_t)n);
  EXPECT_EQ(putpkt_binary(payload.data(), (int)payload.size()), 1);
  EXPECT_EQ(mem_wire.output, wire(payload));

  // The output limit stops before an escape pair that would not fit.
  n = remote_escape_output(data, sizeof data, escaped, &consumed, 3);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(consumed, 1);

  unsigned char back[16];
  EXPECT_EQ(remote_unescape_input(escaped, 2, back, sizeof back), 1);
  EXPECT_EQ(back[0], 0x23);
  const unsigned char dangling[] = {'a', '}'};
  EXPECT_EQ(remote_unescape_input(dangling, 2, back, sizeof back), -1);
  EXPECT_EQ(remote_unescape_input(escaped, 2, back, 0), -1);
}

TEST_F(PacketTest, RetransmitsOnNakAndTimeoutThenGivesUp)
{
  struct {
    const char *name;
    std::string input;
    int result, transmissions;
  } cases[] = {
      {"nak then ack", "-+", 1, 2},    {"three naks then ack", "---+", 1, 4},
      {"four naks", "----", 0, 4},     {"silence", "", 0, 4},
      {"nak then silence", "-", 0, 4}, {"endless noise", std::string(300000, 'x'), 0, 4},
  };
  for (const auto &c : cases) {
    connect(c.input);
    EXPECT_EQ(putpkt("g"), c.result) << c.name;
    std::string expected;
    for (int i = 0; i < c.transmissions; i++)
      expected += "$g#67";
    EXPECT_EQ(mem_wire.output, expected) << c.name;
    serial_close(remote_desc);
    remote_desc = nullptr;
  }
}

TEST_F(PacketTest, PacketInsteadOfAckIsReadAndDropped)
{
  connect("$S05#b8+");
  remote_debug = 1;
  EXPECT_EQ(putpkt("c"), 1);
  // Nothing acknowledges the dropped packet.
  EXPECT_EQ(mem_wire.output, "$c#63");
  EXPECT_NE(err().find("Packet instead of Ack, ignoring it"), std::string::npos);
}

TEST_F(PacketTest, JunkBeforeTheAckIsTracedAndSkipped)
{
  connect("xy\n+");
  remote_debug = 1;
  EXPECT_EQ(putpkt("?"), 1);
  std::string log = err();
  EXPECT_NE(log.find("Sending packet: $?#3f..."), std::string::npos) << log;
  EXPECT_NE(log.find("putpkt: Junk: xy"), std::string::npos) << log;
  EXPECT_NE(log.find("Ack"), std::string::npos) << log;
}

TEST_F(PacketTest, FailedWriteIsAnError)
{
  connect("+");
  mem_wire.fail_writes = 1;
  mem_wire.write_errno = EIO;
  EXPECT_EQ(error_of([] { putpkt("g"); }), "putpkt: write failed: Input/output error.");
}

// A failure that says the peer is gone ends the connection as its end of
// file does; any other stays an error of the one transfer.  Every read of a
// sticky failure tells the same cause.
TEST_F(PacketTest, PeerGoneOnReadOrWriteIsALostConnection)
{
  const struct {
    int err;
    const char *read, *write;
  } cases[] = {
      {ECONNRESET, "Remote connection closed", "Remote connection closed"},
      {EPIPE, "Remote connection closed", "Remote connection closed"},
      {ENOTCONN, "Remote connection closed", "Remote connection closed"},
      {EIO, "Remote communication error: Input/output error.",
       "putpkt: write failed: Input/output error."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(safe_strerror(c.err));
    connect("");
    mem_wire.error_at_end = c.err;
    for (int i = 0; i < 2; i++) {
      errno = 0;
      EXPECT_EQ(error_of([] { remote_readchar(1); }), c.read);
    }
    serial_close(remote_desc);
    connect("+");
    mem_wire.fail_writes = 1;
    mem_wire.write_errno = c.err;
    EXPECT_EQ(error_of([] { putpkt("g"); }), c.write);
    serial_close(remote_desc);
    remote_desc = nullptr;
  }
}

struct receive_case {
  const char *name;
  std::string input;
  long size;
  int result;          // getpkt's
  std::string payload; // what the buffer holds
  std::string acks;    // what the debugger wrote
  std::string printed; // a text expected on standard output
};

TEST_F(PacketTest, ReceivesFramesAndRejectsDamagedOnes)
{
  const receive_case cases[] = {
      {"plain", "$OK#9a", 399, 0, "OK", "+", ""},
      {"empty", "$#00", 399, 0, "", "+", ""},
      {"upper-case checksum", "$OK#9A", 399, 0, "OK", "+", ""},
      {"run-length", "$0* #7a", 399, 0, "0000", "+", ""},
      {"eight-bit byte kept", "$\xc1#c1", 399, 0, "\xc1", "+", ""},
      {"junk before the frame", "noise\x03$OK#9a", 399, 0, "OK", "+", ""},
      {"bad checksum then good", "$OK#00" + wire("OK"), 399, 0, "OK", "-+", ""},
      // Three failed tries: "-" asks for another copy after the first two;
      // after the last the reply is given up with "+" alone, so that no copy
      // comes to be read as the reply to the next request.
      {"timeout mid-packet", "$OK", 399, 1, "OK", "--+", "Ignoring packet error, continuing...\n"},
      {"timeout in checksum", "$OK#9", 399, 1, "OK", "--+", "Ignoring packet error"},
      {"nothing at all", "", 399, 1, "timeout", "--+", "Ignoring packet error"},
      {"star first", "$*!#4b", 399, 1, "", "--+", "Repeat count 4 too large for buffer: \n"},
      {"count below 30", "$0*\x1d#77", 399, 1, "0", "--+", "Repeat count 0 too large"},
      {"run past the buffer", "$0*~#d8", 8, 1, "0", "--+",
       "Repeat count 97 too large for buffer: 0\n"},
      {"run filling the buffer", "$00*\"#ac", 8, 0, "0000000", "+", ""},
      {"run one past the buffer", "$000*\"#dc", 8, 1, "000", "--+", "Repeat count 5 too large"},
      {"too long", wire("0123456789"), 8, 1, "0123456", "--+", "Remote packet too long: 0123456\n"},
      {"longest that fits", wire("0123456"), 8, 0, "0123456", "+", ""},
      {"new packet start", "$OK$OK#9a", 399, 1, "OK", "--+", ""},
      {"endless noise", std::string(200000, 'x'), 399, 1, "timeout", "--+",
       "Ignoring packet error"},
  };
  for (const auto &c : cases) {
    clear();
    connect(c.input);
    std::vector<char> buf((size_t)c.size + 8, '\x7f');
    int result = getpkt(buf.data(), c.size, 0);
    // A good packet's acknowledgement is owed until the next request or
    // the end of the command.
    remote_flush_ack();
    EXPECT_EQ(result, c.result) << c.name;
    // The payload is a terminated string inside the buffer's size.
    EXPECT_LT(strnlen(buf.data(), (size_t)c.size), (size_t)c.size) << c.name;
    EXPECT_EQ(buf[(size_t)c.size], '\x7f') << c.name << ": wrote past the buffer";
    EXPECT_EQ(std::string(buf.data()), c.payload) << c.name;
    EXPECT_EQ(mem_wire.output, c.acks) << c.name;
    if (!c.printed.empty()) {
      EXPECT_NE(out().find(c.printed), std::string::npos) << c.name << ": " << out();
    }
    serial_close(remote_desc);
    remote_desc = nullptr;
  }
}

TEST_F(PacketTest, DebugTraceOfReceivedFrames)
{
  struct {
    std::string input;
    const char *trace;
  } cases[] = {
      {"$OK#9a", "Packet received: OK\n"},
      {"$\x01#01", "Packet received: \\001\n"},
      {"$OK#00" + wire("OK"), "Bad checksum, sentsum=0x0, csum=0x9a, buf=OK\n"},
      {"$OK", "Timeout in mid-packet, retrying\n"},
      {"$OK#9", "Timeout in checksum, retrying\n"},
      {"$O$", "Saw new packet start in middle of old one\n"},
      {"", "Timed out.\n"},
  };
  remote_debug = 1;
  for (const auto &c : cases) {
    clear();
    connect(c.input);
    char buf[64];
    getpkt(buf, sizeof buf, 0);
    EXPECT_NE(err().find(c.trace), std::string::npos) << c.trace << " in: " << err();
    serial_close(remote_desc);
    remote_desc = nullptr;
  }
}

TEST_F(PacketTest, ReceiveErrorsUnwindWithAClearMessage)
{
  char buf[64];
  connect("$OK#zz");
  EXPECT_EQ(error_of([&] { getpkt(buf, sizeof buf, 0); }), "Reply contains invalid hex digit 122");
  serial_close(remote_desc);

  // The peer goes away in the middle of a packet.
  connect("$OK");
  mem_wire.eof_at_end = true;
  EXPECT_EQ(error_of([&] { getpkt(buf, sizeof buf, 0); }), "Remote connection closed");
  // And stays gone: the next read reports it again at once.
  EXPECT_EQ(error_of([&] { getpkt(buf, sizeof buf, 0); }), "Remote connection closed");
  serial_close(remote_desc);

  connect("+" + wire("E01"));
  strcpy(buf, "g");
  EXPECT_EQ(error_of([&] { remote_exchange(buf, sizeof buf); }), "Remote failure reply: E01");
  serial_close(remote_desc);

  // With no connection at all.
  remote_desc = nullptr;
  EXPECT_EQ(error_of([] { putpkt("g"); }), "Remote connection closed");
}

TEST_F(PacketTest, ExchangeReturnsTheReplyInTheSameBuffer)
{
  connect("+" + wire("1122"));
  char buf[64] = "p8";
  remote_exchange(buf, sizeof buf);
  EXPECT_STREQ(buf, "1122");
  EXPECT_EQ(mem_wire.output, "$p8#a8");
  remote_flush_ack();
  EXPECT_EQ(mem_wire.output, "$p8#a8+");
}

// The acknowledgement of a reply goes out in the same write as the next
// request; it is written at once before the debugger waits for a packet
// (a stub may hold its next packet until it has it), and never twice.
TEST_F(PacketTest, AcknowledgementTravelsWithTheNextRequest)
{
  connect(wire("1122") + "+" + wire("OK") + wire("S05"));
  char buf[64];
  ASSERT_EQ(getpkt(buf, sizeof buf, 0), 0);
  EXPECT_EQ(mem_wire.output, "");
  ASSERT_EQ(putpkt("g"), 1);
  EXPECT_EQ(mem_wire.output, "+$g#67");
  EXPECT_EQ(mem_wire.writes, 1);
  ASSERT_EQ(getpkt(buf, sizeof buf, 0), 0);
  EXPECT_STREQ(buf, "OK");
  // Waiting for the next packet pays the debt first.
  ASSERT_EQ(getpkt(buf, sizeof buf, 0), 0);
  EXPECT_STREQ(buf, "S05");
  EXPECT_EQ(mem_wire.output, "+$g#67+");
  remote_flush_ack();
  remote_flush_ack();
  EXPECT_EQ(mem_wire.output, "+$g#67++");
}

TEST_F(PacketTest, WaitingForTheProgramIsBoundedByTheWatchdog)
{
  char buf[64];
  connect("");
  watchdog = 2;
  EXPECT_EQ(error_of([&] { getpkt(buf, sizeof buf, 1); }),
            "Watchdog has expired.  Target detached.\n");
  // Two one-second steps, then the give-up.
  EXPECT_EQ(mem_wire.reads, 2);
  EXPECT_EQ(mem_wire.last_timeout, 1);
  serial_close(remote_desc);

  // A stop reply that comes in time is taken.
  connect(wire("S05"));
  EXPECT_EQ(getpkt(buf, sizeof buf, 1), 0);
  EXPECT_STREQ(buf, "S05");
}

TEST_F(PacketTest, InterruptWhileWaitingStopsTheProgramOnce)
{
  char buf[64];
  struct {
    int use_break;
    std::string sent;
    int breaks;
  } cases[] = {{0, "\003", 0}, {1, "", 1}};
  for (const auto &c : cases) {
    connect("");
    remote_break = c.use_break;
    watchdog = 2;
    quit_flag = 1;
    EXPECT_EQ(error_of([&] { getpkt(buf, sizeof buf, 1); }),
              "Watchdog has expired.  Target detached.\n");
    EXPECT_EQ(mem_wire.output, c.sent);
    EXPECT_EQ(mem_wire.breaks, c.breaks);
    serial_close(remote_desc);
    remote_desc = nullptr;
  }
}

TEST_F(PacketTest, SecondInterruptAsksWhetherToGiveUp)
{
  char buf[64];
  // The first interrupt stops the program, the stub does not answer, and
  // the user presses ^C again: the question comes, and yes unwinds with a
  // quit.
  remote_interrupt_hook = [] {
    remote_send_interrupt();
    quit_flag = 1;
  };
  struct {
    int answer;
    int reason;
  } cases[] = {{1, UNWIND_QUIT}, {0, UNWIND_ERROR}};
  for (const auto &c : cases) {
    connect("");
    watchdog = 5;
    quit_flag = 1;
    deprecated_query_hook = c.answer ? [](const char *, va_list) { return 1; }
                                     : [](const char *, va_list) { return 0; };
    // Declining keeps waiting, up to the watchdog.
    EXPECT_EQ(unwind_reason([&] { getpkt(buf, sizeof buf, 1); }), c.reason) << c.answer;
    EXPECT_EQ(mem_wire.output, "\003") << c.answer;
    serial_close(remote_desc);
    remote_desc = nullptr;
  }
  remote_interrupt_hook = remote_send_interrupt;
}

TEST(HexRoutines, DigitsAndNumbers)
{
  struct {
    int c, value;
  } digits[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
                {'g', -1}, {'G', -1}, {' ', -1}, {':', -1}, {'@', -1}, {0, -1}};
  for (const auto &d : digits) {
    EXPECT_EQ(hex_digit_or_minus(d.c), d.value) << d.c;
    int v = -7;
    EXPECT_EQ(hex_digit_check(d.c, &v), d.value >= 0) << d.c;
    if (d.value >= 0) {
      EXPECT_EQ(v, d.value);
    }
  }

  struct {
    uint64_t value;
    int length;
    const char *text;
  } numbers[] = {{0, 1, "0"},
                 {0xf, 1, "f"},
                 {0x10, 2, "10"},
                 {0x8048000, 7, "8048000"},
                 {0xffffffff, 8, "ffffffff"},
                 {UINT64_C(0x123456789abcdef0), 16, "123456789abcdef0"}};
  for (const auto &n : numbers) {
    char buf[32];
    EXPECT_EQ(hex_number_length(n.value), n.length);
    EXPECT_EQ(hex_number_string(n.value, buf), n.length);
    EXPECT_STREQ(buf, n.text);
  }
  char buf[16];
  EXPECT_EQ(hex_number_fixed(0x1234, buf, 2), 2);
  EXPECT_STREQ(buf, "34");
  EXPECT_EQ(hex_number_fixed(0x5, buf, 4), 4);
  EXPECT_STREQ(buf, "0005");
  EXPECT_EQ(hex_digit_char(11), 'b');
}

TEST(HexRoutines, VariableLengthAndFields)
{
  struct {
    const char *text;
    int64_t value;
    size_t consumed;
  } cases[] = {{"1f;rest", 0x1f, 2},
               {"ffffffff", -1, 8},
               {"7fffffff", 0x7fffffff, 8},
               {"123456789", 0x23456789, 9}, // only the last eight digits count
               {";", 0, 0},
               {"", 0, 0},
               {"ABcd", 0xabcd, 4}};
  for (const auto &c : cases) {
    int64_t v = 99;
    const char *end = unpack_varlen_hex(c.text, &v);
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ((size_t)(end - c.text), c.consumed) << c.text;
  }
  EXPECT_EQ(hex_field_value("08048000", 8), 0x08048000u);
  EXPECT_EQ(hex_field_value("1234", 2), 0x12u);
}

TEST_F(PacketTest, BytesAndHexText)
{
  unsigned char bin[8] = {};
  EXPECT_EQ(hex_to_bytes("0102aBff", bin, 8), 4);
  EXPECT_EQ(bin[2], 0xab);
  EXPECT_EQ(bin[3], 0xff);
  // An unpaired last digit and the end of the text stop early; a count
  // stops before them.
  EXPECT_EQ(hex_to_bytes("0102a", bin, 8), 2);
  EXPECT_EQ(hex_to_bytes("01020304", bin, 1), 1);
  EXPECT_EQ(error_of([&] { hex_to_bytes("01x2", bin, 2); }),
            "Reply contains invalid hex digit 120");

  // Checked replies: nothing is written unless the whole reply fits.
  struct {
    const char *reply;
    int count, result;
    const char *error;
  } replies[] = {
      {"0102", 4, 2, ""},
      {"01020304", 4, 4, ""},
      {"", 4, 0, ""},
      {"0102030405", 4, 0, "Remote reply holds 5 bytes, more than the 4 asked for"},
      {"010", 4, 0, "Remote reply has an odd number of hex digits: 010"},
      {"01g2", 4, 0, "Reply contains invalid hex digit 103"},
  };
  for (const auto &r : replies) {
    unsigned char out4[4] = {9, 9, 9, 9};
    int result = -1;
    EXPECT_EQ(error_of([&] { result = hex_reply_to_bytes(r.reply, out4, r.count); }), r.error)
        << r.reply;
    if (r.error[0] == '\0') {
      EXPECT_EQ(result, r.result) << r.reply;
    } else {
      EXPECT_EQ(out4[0], 9) << r.reply;
    }
  }

  char hex[32];
  const unsigned char data[] = {0x00, 0x7f, 0x80, 0xff};
  EXPECT_EQ(bytes_to_hex(data, hex, 4), 4);
  EXPECT_STREQ(hex, "007f80ff");
  EXPECT_EQ(bytes_to_hex((const unsigned char *)"Hi", hex, 0), 2);
  EXPECT_STREQ(hex, "4869");
}

TEST(HexRoutines, AddressMask)
{
  int saved = remote_address_size;
  struct {
    int bits;
    uint64_t in, out;
  } cases[] = {{32, UINT64_C(0x1ffffffff), 0xffffffff},
               {16, 0x12345, 0x2345},
               {1, 3, 1},
               {63, UINT64_MAX, UINT64_MAX >> 1},
               {0, UINT64_MAX, UINT64_MAX},
               {64, UINT64_MAX, UINT64_MAX},
               {-3, 0x12345, 0x12345}};
  for (const auto &c : cases) {
    remote_address_size = c.bits;
    EXPECT_EQ(mask_remote_address(c.in), c.out) << c.bits;
  }
  remote_address_size = saved;
}

} // namespace
