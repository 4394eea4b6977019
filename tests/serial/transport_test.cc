// The packet layer against the fake stub over the three real back ends:
// TCP, a pipe to a command, and a pty pair (the terminal back end).  The
// same table of exchanges runs on each; the stub's record shows what it
// received.  Then what only one back end does: the TCP name forms and
// failures, the terminal's speeds, stop bits and raw mode.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <elf.h>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/targets/maint.h"
#include "debugger/targets/remote/remote-packet.h"
#include "debugger/base/io/ser-unix.h"
#include "debugger/base/io/serial.h"
#include "tests/support/kiv-state.h"

namespace {

const char *const stub_path = FAKE_STUB;

// A fake stub process (none for the pipe back end, which starts its own).
struct stub_run {
  pid_t pid = -1;
  std::string name; // what serial_open is given
  std::string record;
};

std::string temp_path(const char *what)
{
  char buf[128];
  snprintf(buf, sizeof buf, "/tmp/kiv-serial-%s-%d-XXXXXX", what, (int)getpid());
  int fd = mkstemp(buf);
  if (fd >= 0)
    close(fd);
  return buf;
}

// Starts the stub in MODE ("tcp", "pty", "pipe") with SCRIPT (JSON text).
stub_run start_stub(const std::string &mode, const std::string &script)
{
  stub_run run;
  std::string script_path = temp_path("script");
  std::ofstream(script_path) << script;
  run.record = temp_path("record");
  std::string args =
      std::string(" --script ") + script_path + " --record " + run.record + " --timeout 20";
  if (mode == "pipe") {
    run.name = std::string("|") + PYTHON_EXECUTABLE + " " + stub_path + " --stdio" + args;
    return run;
  }
  int fds[2];
  if (pipe(fds) != 0)
    return run;
  run.pid = fork();
  if (run.pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::string cmd = std::string("exec ") + PYTHON_EXECUTABLE + " " + stub_path + " --" + mode +
                      (mode == "tcp" ? " 0" : "") + args;
    execl("/bin/sh", "sh", "-c", cmd.c_str(), (char *)nullptr);
    _exit(127);
  }
  close(fds[1]);
  std::string line;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n')
    line += c;
  close(fds[0]);
  if (line.rfind("port ", 0) == 0)
    run.name = "127.0.0.1:" + line.substr(5);
  else if (line.rfind("pty ", 0) == 0)
    run.name = line.substr(4);
  return run;
}

void stop_stub(stub_run &run)
{
  if (run.pid > 0) {
    kill(run.pid, SIGTERM);
    waitpid(run.pid, nullptr, 0);
    run.pid = -1;
  }
}

// The payloads of the "packet" events and the other events' names, in
// order, from the stub's record.
std::vector<std::string> recorded(const stub_run &run, const std::string &event)
{
  std::vector<std::string> out;
  std::ifstream in(run.record);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("\"event\": \"" + event + "\"") == std::string::npos)
      continue;
    size_t p = line.find("\"payload\": \"");
    if (p == std::string::npos) {
      out.push_back(event);
      continue;
    }
    std::string text;
    for (size_t i = p + 12; i < line.size() && line[i] != '"'; i++) {
      if (line[i] != '\\') {
        text += line[i];
        continue;
      }
      char e = line[++i];
      if (e == 'u') {
        text += (char)strtol(line.substr(i + 1, 4).c_str(), nullptr, 16);
        i += 4;
      } else if (e == 'n') {
        text += '\n';
      } else {
        text += e;
      }
    }
    out.push_back(text);
  }
  return out;
}

class TransportTest : public KivStateTest, public ::testing::WithParamInterface<const char *> {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    _initialize_ser_hardwire();
    _initialize_ser_pipe();
    _initialize_ser_tcp();
    saved_timeout_ = remote_timeout;
    saved_watchdog_ = watchdog;
    remote_timeout = 1;
    // A wait for the program that the stub never answers ends anyway.
    watchdog = 10;
  }
  void TearDown() override
  {
    disconnect();
    stop_stub(run_);
    remote_timeout = saved_timeout_;
    watchdog = saved_watchdog_;
    quit_flag = 0;
    KivStateTest::TearDown();
  }
  void connect(const std::string &script)
  {
    run_ = start_stub(GetParam(), script);
    ASSERT_FALSE(run_.name.empty()) << "the stub did not start";
    remote_desc = serial_open(run_.name.c_str());
    ASSERT_NE(remote_desc, nullptr) << run_.name << ": " << safe_strerror(errno);
    if (std::string(GetParam()) == "pty")
      serial_raw(remote_desc);
  }
  void disconnect()
  {
    if (remote_desc != nullptr)
      serial_close(remote_desc);
    remote_desc = nullptr;
    // No connection: forgets an acknowledgement still owed, which would
    // otherwise go out first on the next test's line.
    remote_flush_ack();
  }
  // Sends PAYLOAD and reads the reply.
  int exchange(const std::string &payload, std::string *reply, long size = 399)
  {
    std::vector<char> buf((size_t)size);
    EXPECT_EQ(putpkt(payload.c_str()), 1) << payload;
    int r = getpkt(buf.data(), size, 0);
    *reply = buf.data();
    return r;
  }

  stub_run run_;

 private:
  int saved_timeout_ = 2, saved_watchdog_ = 0;
};

const char exchange_script[] = R"({"rules": [
  {"match": "qPlain", "reply": "OK"},
  {"match": "qRle", "reply": "0000000000aa", "fault": "rle"},
  {"match": "qBadSum", "reply": "1234", "fault": "badsum", "count": 2},
  {"match": "qJunk", "reply": "55", "fault": "garbage"},
  {"match": "qUpper", "fault": "raw", "bytes": "$OK#9A"},
  {"match": "qHigh", "fault": "raw", "bytes": "$\u00c1#c1"},
  {"match": "qExtra", "reply": "OK", "fault": "packet_before_ack", "extra": "S05"},
  {"match": "qTrunc", "reply": "abcdef", "fault": "truncate", "keep": 3},
  {"match": "qBig", "reply": "", "fault": "oversize", "size": 1000},
  {"match": "X", "reply": "OK"}],
 "default": ""})";

TEST_P(TransportTest, ExchangesSurviveDamage)
{
  connect(exchange_script);
  struct {
    const char *request;
    int result;
    std::string reply;
  } cases[] = {
      {"qPlain", 0, "OK"},    {"qUnknownPacket", 0, ""}, {"qRle", 0, "0000000000aa"},
      {"qBadSum", 0, "1234"}, {"qJunk", 0, "55"},        {"qUpper", 0, "OK"},
      {"qHigh", 0, "\xc1"},   {"qExtra", 0, "OK"},       {"qTrunc", 1, "abc"},
      {"qPlain", 0, "OK"},
  };
  for (const auto &c : cases) {
    std::string reply;
    EXPECT_EQ(exchange(c.request, &reply), c.result) << c.request;
    EXPECT_EQ(reply, c.reply) << c.request;
  }

  // A binary write arrives escaped as it was sent.
  const unsigned char data[] = {0x23, 0x24, 0x7d, 0x2a};
  unsigned char escaped[16];
  int used;
  int n = remote_escape_output(data, 4, escaped, &used, sizeof escaped);
  std::string x = "X2000,4:" + std::string((const char *)escaped, (size_t)n);
  EXPECT_EQ(putpkt_binary(x.data(), (int)x.size()), 1);
  char buf[399];
  EXPECT_EQ(getpkt(buf, sizeof buf, 0), 0);
  EXPECT_STREQ(buf, "OK");

  std::vector<std::string> packets = recorded(run_, "packet");
  ASSERT_FALSE(packets.empty());
  EXPECT_EQ(packets.back(), "X2000,4:}\x03}\x04}\x5d*");
  // The debugger rejected the two bad checksums with a NAK each.
  EXPECT_GE(recorded(run_, "nak").size(), 2u);
}

TEST_P(TransportTest, OversizedReplyIsRefused)
{
  connect(exchange_script);
  std::string reply;
  EXPECT_EQ(exchange("qBig", &reply), 1);
  EXPECT_LT(reply.size(), 399u);
  EXPECT_NE(out().find("Remote packet too long: "), std::string::npos);
}

TEST_P(TransportTest, NaksAreAnsweredByRetransmission)
{
  // Every retransmission here must answer a NAK: a stub that is slow to
  // start on a loaded machine must not also make the debugger give up
  // waiting for an acknowledgement and send once more.
  remote_timeout = 10;
  connect(R"({"nak_first": 3, "rules": [{"match": "g", "reply": "00"}]})");
  std::string reply;
  EXPECT_EQ(exchange("g", &reply), 0);
  EXPECT_EQ(reply, "00");
  EXPECT_EQ(recorded(run_, "packet"), std::vector<std::string>(4, "g"));
}

TEST_P(TransportTest, UnacknowledgedPacketIsSentFourTimes)
{
  connect(R"({"no_ack": true})");
  EXPECT_EQ(putpkt("k"), 0);
  disconnect();
  stop_stub(run_);
  EXPECT_EQ(recorded(run_, "packet"), std::vector<std::string>(4, "k"));
}

TEST_P(TransportTest, InterruptStopsTheWaitingProgram)
{
  connect(R"({"on_interrupt": "T02"})");
  char buf[399];
  quit_flag = 1;
  EXPECT_EQ(getpkt(buf, sizeof buf, 1), 0);
  EXPECT_STREQ(buf, "T02");
  EXPECT_EQ(recorded(run_, "interrupt").size(), 1u);
}

TEST_P(TransportTest, StopReplyWaitOutlastsTheTimeoutUpToTheWatchdog)
{
  connect(R"({"rules": [{"match": "c", "reply": "S05", "fault": "delay", "seconds": 2, "times": 1},
                        {"match": "c", "reply": "S05", "fault": "delay", "seconds": 5}]})");
  char buf[399];
  // remote_timeout is 1: the wait for the program is not bound by it.
  EXPECT_EQ(putpkt("c"), 1);
  EXPECT_EQ(getpkt(buf, sizeof buf, 1), 0);
  EXPECT_STREQ(buf, "S05");
  // The watchdog is (a terminal's step may add a second to it).
  watchdog = 1;
  EXPECT_EQ(putpkt("c"), 1);
  EXPECT_EQ(error_of([&] { getpkt(buf, sizeof buf, 1); }),
            "Watchdog has expired.  Target detached.\n");
}

TEST_P(TransportTest, ConnectionClosedMidPacketIsAnError)
{
  connect(R"({"rules": [{"match": "g", "reply": "00112233", "fault": "close", "keep": 4}]})");
  char buf[399];
  // The error may come while waiting for the acknowledgement already: a
  // pty drops what its closed side had sent.
  int got = 0;
  std::string message = error_of([&] {
    putpkt("g");
    got = getpkt_sane(buf, sizeof buf, 0);
  });
  // A socket or pipe reports end of file; a pty whose other side closed
  // reports an I/O error, on a read or on the retransmission.
  bool closed = message == "Remote connection closed" ||
                message == "Remote communication error: Input/output error." ||
                message == "putpkt: write failed: Input/output error.";
  // A pty may instead just fall silent when its other side is still held
  // open somewhere (the stub's start-up): then the read fails with the
  // time-outs, never with a packet.
  bool silent = std::string(GetParam()) == "pty" && message.empty() && got < 0;
  EXPECT_TRUE(closed || silent) << message << " (getpkt gave " << got << ")";
}

INSTANTIATE_TEST_SUITE_P(Backends, TransportTest, ::testing::Values("tcp", "pipe", "pty"));

// What only a TCP peer can do: reset the connection.
class TcpResetTest : public TransportTest {};

TEST_P(TcpResetTest, ResetIsALostConnection)
{
  // The reset meets the wait for the next request's acknowledgement, or
  // (after a reply) the acknowledgement of the reply, so that the next
  // request's write fails.
  const char *const scripts[] = {
      R"({"reset_after": 2, "rules": [{"match": "qPlain", "reply": "OK"}]})",
      R"({"rules": [{"match": "qPlain", "reply": "OK", "fault": "reset_after_reply"}]})",
  };
  for (const char *script : scripts) {
    SCOPED_TRACE(script);
    connect(script);
    std::string reply;
    EXPECT_EQ(exchange("qPlain", &reply), 0);
    EXPECT_EQ(reply, "OK");
    remote_flush_ack();
    EXPECT_EQ(error_of([] { putpkt("g"); }), "Remote connection closed");
    disconnect();
    stop_stub(run_);
  }
}

INSTANTIATE_TEST_SUITE_P(Tcp, TcpResetTest, ::testing::Values("tcp"));

class BackendTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    _initialize_ser_hardwire();
    _initialize_ser_pipe();
    _initialize_ser_tcp();
  }
};

// A listening socket on the loopback that accepts nothing.
struct listener {
  int fd = -1;
  int port = 0;
  int type;
  explicit listener(int socktype = SOCK_STREAM) : type(socktype)
  {
    fd = socket(AF_INET, socktype, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, (sockaddr *)&a, sizeof a);
    if (socktype == SOCK_STREAM)
      listen(fd, 4);
    socklen_t len = sizeof a;
    getsockname(fd, (sockaddr *)&a, &len);
    port = ntohs(a.sin_port);
  }
  ~listener() { close(fd); }
};

TEST_F(BackendTest, TcpNameForms)
{
  listener l;
  listener u(SOCK_DGRAM);
  std::string p = std::to_string(l.port);
  const std::string good[] = {"127.0.0.1:" + p, "tcp:127.0.0.1:" + p, ":" + p, "localhost:" + p,
                              "udp:127.0.0.1:" + std::to_string(u.port)};
  for (const auto &name : good) {
    serial *scb = serial_open(name.c_str());
    EXPECT_NE(scb, nullptr) << name << ": " << safe_strerror(errno);
    if (scb != nullptr)
      serial_close(scb);
  }

  // A port nobody listens on, a bad port, an unknown host.
  int closed_port;
  {
    listener gone;
    closed_port = gone.port;
  }
  struct {
    std::string name;
    int err;
  } bad[] = {{"127.0.0.1:" + std::to_string(closed_port), ECONNREFUSED},
             {"127.0.0.1:port", EINVAL},
             {"127.0.0.1:99999", EINVAL},
             {"no-such-host.invalid:1", ENOENT}};
  for (const auto &b : bad) {
    errno = 0;
    EXPECT_EQ(serial_open(b.name.c_str()), nullptr) << b.name;
    EXPECT_EQ(errno, b.err) << b.name;
  }
  EXPECT_NE(err().find("no-such-host.invalid: unknown host\n"), std::string::npos);
  EXPECT_EQ(error_of([] { serial_open("udp:nocolon"); }), "net_open: No colon in host name!");
}

TEST_F(BackendTest, PeerClosingIsEndOfFileAndSticks)
{
  listener l;
  serial *scb = serial_open(("127.0.0.1:" + std::to_string(l.port)).c_str());
  ASSERT_NE(scb, nullptr);
  int peer = accept(l.fd, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  ASSERT_EQ(write(peer, "ab", 2), 2);
  close(peer);
  EXPECT_EQ(serial_readchar(scb, 2), 'a');
  EXPECT_EQ(serial_readchar(scb, 2), 'b');
  EXPECT_EQ(serial_readchar(scb, 2), SERIAL_EOF);
  // The failure stays, through a flush too.
  EXPECT_EQ(serial_flush_input(scb), -1);
  EXPECT_EQ(serial_readchar(scb, 0), SERIAL_EOF);
  serial_close(scb);
}

TEST_F(BackendTest, PeerResettingIsAnErrorThatSticksWithItsCause)
{
  listener l;
  serial *scb = serial_open(("127.0.0.1:" + std::to_string(l.port)).c_str());
  ASSERT_NE(scb, nullptr);
  int peer = accept(l.fd, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  ASSERT_EQ(write(peer, "a", 1), 1);
  // A zero linger time makes the close a reset.
  linger reset = {1, 0};
  ASSERT_EQ(setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
  close(peer);
  EXPECT_EQ(serial_readchar(scb, 2), 'a');
  for (int timeout : {2, 0}) {
    errno = 0;
    EXPECT_EQ(serial_readchar(scb, timeout), SERIAL_ERROR);
    EXPECT_EQ(errno, ECONNRESET) << safe_strerror(errno);
  }
  serial_close(scb);
}

TEST_F(BackendTest, ReadTimeoutsAreKept)
{
  listener l;
  serial *scb = serial_open(("127.0.0.1:" + std::to_string(l.port)).c_str());
  ASSERT_NE(scb, nullptr);
  int peer = accept(l.fd, nullptr, nullptr);
  struct {
    int timeout;
    double min_s, max_s;
  } cases[] = {{0, 0.0, 0.5}, {1, 0.9, 2.5}};
  for (const auto &c : cases) {
    struct timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    EXPECT_EQ(serial_readchar(scb, c.timeout), SERIAL_TIMEOUT);
    clock_gettime(CLOCK_MONOTONIC, &b);
    double s = (double)(b.tv_sec - a.tv_sec) + (double)(b.tv_nsec - a.tv_nsec) / 1e9;
    EXPECT_GE(s, c.min_s) << c.timeout;
    EXPECT_LE(s, c.max_s) << c.timeout;
  }
  close(peer);
  serial_close(scb);
}

TEST_F(BackendTest, TerminalSpeedsStopBitsAndRawMode)
{
  stub_run run = start_stub("pty", "{}");
  ASSERT_FALSE(run.name.empty());
  serial *scb = serial_open(run.name.c_str());
  ASSERT_NE(scb, nullptr);

  struct {
    int rate, result;
    const char *warning;
  } speeds[] = {{38400, 0, nullptr},
                {460800, 0, nullptr},
                {50, 0, nullptr},
                {40, -1, "Invalid baud rate 40.  Minimum value is 50."},
                {500000, -1, "Invalid baud rate 500000.  Maximum value is 460800."},
                {1000, -1, "Invalid baud rate 1000.  Closest values are 600 and 1200."}};
  for (const auto &s : speeds) {
    clear();
    errno = 0;
    EXPECT_EQ(serial_setbaudrate(scb, s.rate), s.result) << s.rate;
    if (s.warning != nullptr) {
      EXPECT_NE(err().find(s.warning), std::string::npos) << err();
      EXPECT_EQ(errno, EINVAL);
    }
  }
  termios t;
  ASSERT_EQ(serial_setbaudrate(scb, 9600), 0);
  ASSERT_EQ(tcgetattr(scb->fd, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), (speed_t)B9600);

  struct {
    int count, result;
    bool cstopb;
  } stops[] = {{SERIAL_2_STOPBITS, 0, true},
               {SERIAL_1_STOPBITS, 0, false},
               {SERIAL_1_AND_A_HALF_STOPBITS, 0, true},
               {7, 1, true}};
  for (const auto &s : stops) {
    EXPECT_EQ(serial_setstopbits(scb, s.count), s.result) << s.count;
    ASSERT_EQ(tcgetattr(scb->fd, &t), 0);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, s.cstopb) << s.count;
  }

  serial_raw(scb);
  ASSERT_EQ(tcgetattr(scb->fd, &t), 0);
  EXPECT_EQ(t.c_lflag, 0u);
  EXPECT_EQ(t.c_cflag & CSIZE, (tcflag_t)CS8);
  EXPECT_NE(t.c_cflag & CLOCAL, 0u);

  serial_ttystate state = serial_get_tty_state(scb);
  ASSERT_NE(state, nullptr);
  clear();
  serial_print_tty_state(scb, state, kiv_stdout);
  EXPECT_EQ(out().rfind("c_iflag = 0x0, c_oflag = 0x0,\nc_cflag = 0x", 0), 0u) << out();
  EXPECT_NE(out().find("c_cc: 0x"), std::string::npos);
  EXPECT_EQ(serial_set_tty_state(scb, state), 0);
  xfree(state);

  // A read with a time-out of 1 comes back as a time-out, in whole steps.
  EXPECT_EQ(serial_readchar(scb, 1), SERIAL_TIMEOUT);
  EXPECT_EQ(serial_readchar(scb, 0), SERIAL_TIMEOUT);
  serial_close(scb);
  stop_stub(run);
}

TEST_F(BackendTest, PipeRunsTheCommandThroughTheShell)
{
  serial *scb = serial_open("|printf 'hello'; read x; echo \"got $x\"");
  ASSERT_NE(scb, nullptr);
  std::string got;
  for (int i = 0; i < 5; i++)
    got += (char)serial_readchar(scb, 5);
  EXPECT_EQ(got, "hello");
  EXPECT_EQ(serial_write(scb, "it\n", 3), 0);
  got.clear();
  for (int c; (c = serial_readchar(scb, 5)) >= 0;)
    got += (char)c;
  EXPECT_EQ(got, "got it\n");
  serial_close(scb);
}

// The file bytes at virtual address ADDR of the i386 executable PATH.
std::vector<unsigned char> file_bytes_at(const char *path, uint32_t addr, size_t len)
{
  std::ifstream in(path, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<unsigned char> out;
  if (image.size() < sizeof(Elf32_Ehdr))
    return out;
  Elf32_Ehdr eh;
  memcpy(&eh, image.data(), sizeof eh);
  for (int i = 0; i < eh.e_phnum; i++) {
    Elf32_Phdr ph;
    size_t off = eh.e_phoff + (size_t)i * eh.e_phentsize;
    if (off + sizeof ph > image.size())
      break;
    memcpy(&ph, image.data() + off, sizeof ph);
    if (ph.p_type == PT_LOAD && addr >= ph.p_vaddr && addr + len <= ph.p_vaddr + ph.p_filesz) {
      size_t at = ph.p_offset + (addr - ph.p_vaddr);
      out.assign(image.begin() + (long)at, image.begin() + (long)(at + len));
    }
  }
  return out;
}

// The packet layer against a real stub: qemu-i386 serving a program that
// stops at its entry point.
TEST_F(BackendTest, TalksToQemusStub)
{
  if (access(QEMU_I386, X_OK) != 0 || access(SERIAL_PROG, R_OK) != 0)
    GTEST_SKIP() << "qemu-i386 or the fixture is missing";
  int port;
  {
    listener probe;
    port = probe.port;
  }
  pid_t pid = fork();
  if (pid == 0) {
    std::string p = std::to_string(port);
    execl(QEMU_I386, "qemu-i386", "-g", p.c_str(), SERIAL_PROG, (char *)nullptr);
    _exit(127);
  }
  std::string name = "127.0.0.1:" + std::to_string(port);
  serial *scb = nullptr;
  for (int i = 0; i < 100 && scb == nullptr; i++) {
    scb = serial_open(name.c_str());
    if (scb == nullptr)
      usleep(50000);
  }
  ASSERT_NE(scb, nullptr) << "qemu's stub did not listen";
  int saved_timeout = remote_timeout;
  remote_timeout = 5;
  remote_desc = scb;

  std::vector<char> buf(4096);
  EXPECT_EQ(putpkt("?"), 1);
  ASSERT_EQ(getpkt(buf.data(), (long)buf.size(), 0), 0);
  EXPECT_TRUE(buf[0] == 'T' || buf[0] == 'S') << buf.data();
  EXPECT_EQ(hex_field_value(buf.data() + 1, 2), 5u) << buf.data(); // SIGTRAP

  // The registers: eip (the ninth 32-bit register) is the entry point.
  EXPECT_EQ(putpkt("g"), 1);
  ASSERT_EQ(getpkt(buf.data(), (long)buf.size(), 0), 0);
  ASSERT_GE(strlen(buf.data()), 72u) << buf.data();
  unsigned char eip_bytes[4];
  ASSERT_EQ(hex_to_bytes(buf.data() + 64, eip_bytes, 4), 4);
  uint32_t eip =
      eip_bytes[0] | eip_bytes[1] << 8 | eip_bytes[2] << 16 | (uint32_t)eip_bytes[3] << 24;
  std::vector<unsigned char> expected = file_bytes_at(SERIAL_PROG, eip, 8);
  ASSERT_EQ(expected.size(), 8u) << std::hex << eip;

  // Memory at the entry point is the file's code there.
  char request[64];
  snprintf(request, sizeof request, "m%x,8", eip);
  EXPECT_EQ(putpkt(request), 1);
  ASSERT_EQ(getpkt(buf.data(), (long)buf.size(), 0), 0);
  unsigned char code[8];
  EXPECT_EQ(hex_reply_to_bytes(buf.data(), code, 8), 8) << buf.data();
  EXPECT_EQ(std::vector<unsigned char>(code, code + 8), expected);

  // A request the stub does not know gets the empty reply.
  EXPECT_EQ(putpkt("qKivNoSuchQuery"), 1);
  ASSERT_EQ(getpkt(buf.data(), (long)buf.size(), 0), 0);
  EXPECT_STREQ(buf.data(), "");

  putpkt("k");
  serial_close(scb);
  remote_desc = nullptr;
  remote_timeout = saved_timeout;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

} // namespace
