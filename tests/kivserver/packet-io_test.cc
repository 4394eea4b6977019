// The packet layer of kivserver, driven over a socket pair: framing,
// checksums, acknowledgements, the interrupt byte, hex conversions and the
// request parsers.

#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "server/packet-io.h"
#include "tests/kivserver/fake-target.h"

namespace {

// The server's end of a socket pair is the connection; the test plays the
// debugger on the other end.
class PacketIo : public ::testing::Test {
 protected:
  int peer = -1;
  void SetUp() override
  {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    server_use_connection(sv[0]);
    peer = sv[1];
    server_verbose = 0;
  }
  void TearDown() override
  {
    server_close_connection();
    close(peer);
  }
  // Both ends run in one thread, so a test writes the peer's bytes before it calls the server;
  // they wait in the socket buffer until the server reads them.
  void send(const std::string &s) { ASSERT_EQ(write(peer, s.data(), s.size()), (ssize_t)s.size()); }
  // Everything the server wrote so far.
  std::string received()
  {
    std::string out;
    char buf[4096];
    for (;;) {
      // MSG_DONTWAIT makes recv fail once the buffer is empty, which ends the loop instead of
      // blocking while the server's end is still open.
      ssize_t n = recv(peer, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0)
        break;
      out.append(buf, (size_t)n);
    }
    return out;
  }
  // Works out the checksum apart from the server's code, as the byte sum modulo 256: "OK" is 0x4f
  // + 0x4b = 0x9a. Nothing is escaped, so payloads must not contain the framing characters.
  static std::string frame(const std::string &payload)
  {
    unsigned sum = 0;
    for (unsigned char c : payload)
      sum += c;
    char cs[3];
    snprintf(cs, sizeof cs, "%02x", sum & 0xff);
    return "$" + payload + "#" + cs;
  }
};

TEST_F(PacketIo, PutpktFramesWithLowerCaseChecksumAndWaitsForAck)
{
  struct {
    const char *payload;
    const char *wire;
  } cases[] = {
      {"OK", "$OK#9a"},
      {"", "$#00"},
      {"E01", "$E01#a6"},
      {"T0505:00000000;", "$T0505:00000000;#" /* checksum checked below */},
  };
  for (auto &c : cases) {
    // The acknowledgement has to be queued first, because putpkt returns only after reading it.
    send("+");
    EXPECT_EQ(putpkt(c.payload), 1);
    std::string got = received();
    EXPECT_EQ(got, frame(c.payload)) << c.payload;
    // Compares only a prefix, since the last case's wire text stops before the checksum digits.
    EXPECT_EQ(got.compare(0, strlen(c.wire), c.wire), 0) << got;
  }
}

TEST_F(PacketIo, PutpktResendsOnNakAndNoise)
{
  // The first copy, one more for '-' and one more for the stray 'x' make three frames; '+' then
  // ends the wait.
  send("-x+");
  EXPECT_EQ(putpkt("OK"), 1);
  EXPECT_EQ(received(), "$OK#9a$OK#9a$OK#9a");
}

TEST_F(PacketIo, InterruptByteDuringAckWaitSignalsAndResends)
{
  static int interrupts;
  // The counter is static so that the captureless lambda can reach it, and it would keep its old
  // value if the test were repeated in one process.
  interrupts = 0;
  server_interrupt_hook = [] { interrupts++; };
  send("\x03+");
  EXPECT_EQ(putpkt("OK"), 1);
  EXPECT_EQ(interrupts, 1);
  EXPECT_EQ(received(), "$OK#9a$OK#9a");
  // The hook is global and would otherwise stay set for the tests that follow.
  server_interrupt_hook = nullptr;
}

// What comes while the server waits for the program: an interrupt byte that
// came before the wait began (read behind the resuming packet, or still
// unread on the connection), and the next request, which the SIGIO handler
// meets byte by byte and must keep for the command loop.
TEST_F(PacketIo, BytesThatComeWhileTheServerWaits)
{
  static int interrupts;
  interrupts = 0;
  server_interrupt_hook = [] { interrupts++; };
  char buf[PBUFSIZ];
  send(frame("c") + "\x03");
  EXPECT_EQ(getpkt(buf, sizeof buf), 1);
  server_take_pending_interrupt();
  EXPECT_EQ(interrupts, 1);
  send("\x03");
  server_take_pending_interrupt();
  EXPECT_EQ(interrupts, 2);
  // With nothing pending the call must return without blocking and must not count an earlier
  // interrupt again.
  server_take_pending_interrupt();
  EXPECT_EQ(interrupts, 2);
  const std::string next = frame("?");
  send(next);
  // One handler call for each byte of the frame. None of them is 0x03, so the count stays at 2,
  // and getpkt must then build the request from the bytes that were kept.
  for (size_t i = 0; i < next.size(); i++)
    input_interrupt(SIGIO);
  EXPECT_EQ(interrupts, 2);
  EXPECT_EQ(getpkt(buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "?");
  EXPECT_EQ(received(), "++");
  server_interrupt_hook = nullptr;
}

TEST_F(PacketIo, PutpktFailsWhenThePeerIsGone)
{
  close(peer);
  // Keeps TearDown from closing a descriptor number that may have been reused since.
  peer = -1;
  // Without this, writing to the closed socket would kill the test process before putpkt could
  // return -1.
  signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(putpkt("OK"), -1);
}

TEST_F(PacketIo, GetpktAcksGoodPacketsAndDiscardsNoise)
{
  char buf[PBUFSIZ];
  send("junk" + frame("m8048000,4"));
  // The result is the payload length without framing: "m8048000,4" has 10 characters.
  EXPECT_EQ(getpkt(buf, sizeof buf), 10);
  EXPECT_STREQ(buf, "m8048000,4");
  EXPECT_EQ(received(), "+");
}

TEST_F(PacketIo, GetpktNaksBadChecksumAndReadsAgain)
{
  char buf[PBUFSIZ];
  // The sum of "g" is 0x67, so 00 is wrong. A single getpkt call answers '-' and goes on to the
  // good copy.
  send("$g#00" + frame("g"));
  EXPECT_EQ(getpkt(buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "g");
  EXPECT_EQ(received(), "-+");
}

TEST_F(PacketIo, UpperCaseChecksumDigitsAreAnError)
{
  char buf[PBUFSIZ];
  // 9A is the right value for "OK"; only the letter's case is wrong, and that throws instead of
  // drawing a '-'.
  send("$OK#9A");
  EXPECT_THROW(getpkt(buf, sizeof buf), server_error);
}

TEST_F(PacketIo, GetpktReportsEndOfFileInEveryState)
{
  // The texts break off before the start, in the payload, after the '#' and between the two
  // checksum digits.
  const char *partials[] = {"", "$", "$abc", "$abc#", "$abc#1"};
  for (const char *p : partials) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    server_use_connection(sv[0]);
    ASSERT_EQ(write(sv[1], p, strlen(p)), (ssize_t)strlen(p));
    // Bytes already written stay readable after the close, so getpkt meets the end of file just
    // behind them.
    close(sv[1]);
    char buf[PBUFSIZ];
    EXPECT_EQ(getpkt(buf, sizeof buf), -1) << p;
    close(sv[0]);
  }
  // The last sv[0] is closed already, so the server must let go of it before TearDown closes its
  // connection.
  server_use_connection(-1);
}

TEST_F(PacketIo, OverlongPacketIsCutAndFlagged)
{
  std::string payload = "M8048000,800:" + std::string(4096, 'a');
  send(frame(payload));
  char buf[64];
  int n = getpkt(buf, sizeof buf);
  // 63 characters and the terminating null fill the 64-byte buffer. The packet is still
  // acknowledged with '+', so the cut shows only in the flag.
  EXPECT_EQ(n, 63);
  EXPECT_TRUE(server_packet_overflow);
  EXPECT_EQ(received(), "+");
  server_packet_overflow = false;
}

TEST(Hex, ConversionsRoundTripAndRejectBadDigits)
{
  const unsigned char bytes[] = {0x00, 0x7f, 0x80, 0xff, 0x0a};
  char text[16];
  bytes_to_hex_text(bytes, text, 5);
  EXPECT_STREQ(text, "007f80ff0a");
  unsigned char back[5];
  hex_text_to_bytes(text, back, 5);
  EXPECT_EQ(memcmp(back, bytes, 5), 0);
  // A count of 0 means up to the terminating null, here 3 bytes.
  EXPECT_EQ(text_to_hex(text, (const unsigned char *)"abc", 0), 3);
  EXPECT_STREQ(text, "616263");
  // Stops at the end of the text and at an unpaired digit.
  unsigned char out[8];
  EXPECT_EQ(hex_to_text(out, "61626", 8), 2);
  // The limit counts bytes produced, not digits read.
  EXPECT_EQ(hex_to_text(out, "6162", 1), 1);
  for (const char *bad : {"0G", "A0", " 1", "x0"})
    EXPECT_THROW(hex_text_to_bytes(bad, out, 1), server_error) << bad;
  uint64_t v;
  parse_hex_address(&v, "ffffffffbffff000", 16);
  EXPECT_EQ(v, 0xffffffffbffff000ull);
}

TEST(Hex, RequestParsers)
{
  uint64_t addr;
  unsigned len;
  // The length is hexadecimal too: "10" means 16 bytes.
  parse_read_request("8048000,10", &addr, &len);
  EXPECT_EQ(addr, 0x8048000u);
  EXPECT_EQ(len, 0x10u);
  unsigned char bytes[16];
  parse_write_request("bffff000,3:0a0b0c", &addr, &len, bytes, sizeof bytes);
  EXPECT_EQ(addr, 0xbffff000u);
  ASSERT_EQ(len, 3u);
  EXPECT_EQ(bytes[2], 0x0c);

  const char *bad_reads[] = {"",
                             ",4",
                             "8048000",
                             "8048000,",
                             "8048000,12345",
                             "80x8000,4",
                             "8048000,4x",
                             "11111111111111111,4"};
  for (const char *r : bad_reads)
    EXPECT_THROW(parse_read_request(r, &addr, &len), server_error) << r;
  // The data must match the count exactly: one byte or three for a count of 2 both fail.
  // "1000,20:" asks for 0x20 = 32 bytes against a buffer of 16.
  const char *bad_writes[] = {"",       "1000",        "1000,",
                              "1000,2", "1000,2:aa",   "1000,2:aabbcc",
                              "1000,:", "1000,2:aaxx", "1000,20:" /* more than the buffer */};
  for (const char *w : bad_writes)
    EXPECT_THROW(parse_write_request(w, &addr, &len, bytes, sizeof bytes), server_error) << w;
}

TEST(Expedited, StopReplyRegistersInLittleEndianOrder)
{
  fake_world world;
  uint32_t eip = 0x08048000, esp = 0xbffff000, ebp = 0;
  // Not started yet, so that the register values below are in place when server_start_program adds
  // the thread.
  install_fake_target(&world, false);
  world.regs[0x100].assign(REGISTER_BLOCK_SIZE, 0);
  memcpy(&world.regs[0x100][register_byte_offset(8)], &eip, 4);
  memcpy(&world.regs[0x100][register_byte_offset(4)], &esp, 4);
  memcpy(&world.regs[0x100][register_byte_offset(5)], &ebp, 4);
  server_start_program();
  char buf[128];
  build_stop_reply(buf);
  // Signal 05 comes first, then registers 5, 4 and 8; esp 0xbffff000 appears as 00f0ffbf, lowest
  // byte first.
  EXPECT_STREQ(buf, "T0505:00000000;04:00f0ffbf;08:00800408;");
  // Register numbers keep two digits at least and grow beyond 0xff.
  char text[64];
  // 41 is 0x29, and the returned pointer lies just past the closing ';'.
  char *end = append_expedited_register(41, text);
  EXPECT_EQ(std::string(text, 3), "29:");
  EXPECT_EQ(*(end - 1), ';');
}

} // namespace
