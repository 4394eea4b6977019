// The serial-line layer itself: choosing a back end by the form of the
// name, sharing a connection, the remote log in its three bases, sticky
// read failures, and asynchronous delivery through the event loop.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "debugger/base/io/event-loop.h"
#include "debugger/base/io/ser-unix.h"
#include "debugger/base/io/serial.h"
#include "tests/serial/mem-serial.h"
#include "tests/support/kiv-state.h"
#include "utility/xstrdup.h"

namespace {

class SerialTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    _initialize_ser_hardwire();
    _initialize_ser_pipe();
    _initialize_ser_tcp();
  }
  void TearDown() override
  {
    xfree(serial_logfile);
    serial_logfile = nullptr;
    serial_logbase = "ascii";
    global_serial_debug_p = 0;
    if (!log_path_.empty())
      unlink(log_path_.c_str());
    KivStateTest::TearDown();
  }
  // Sets "remotelogfile" to a fresh file.
  void log_to_file(const char *base)
  {
    char path[] = "/tmp/kiv-remote-log-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    log_path_ = path;
    serial_logfile = xstrdup(path);
    serial_logbase = base;
  }
  std::string log_text()
  {
    std::ifstream in(log_path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string log_path_;
};

TEST_F(SerialTest, BackEndComesFromTheFormOfTheName)
{
  // No back end serves these names.
  for (const char *name : {"lpt1", "lpt"}) {
    errno = 0;
    EXPECT_EQ(serial_open(name), nullptr) << name;
  }
  // A device that does not exist fails with the system's reason.
  errno = 0;
  EXPECT_EQ(serial_open("/dev/no-such-serial-device"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  // A command goes to the pipe back end, a name with a colon to TCP.
  serial *pipe = serial_open("|cat");
  ASSERT_NE(pipe, nullptr);
  EXPECT_STREQ(pipe->ops->name, "pipe");
  serial_close(pipe);
  errno = 0;
  EXPECT_EQ(serial_open("127.0.0.1:1"), nullptr);
  EXPECT_EQ(errno, ECONNREFUSED);
}

TEST_F(SerialTest, OneNameOneSharedConnection)
{
  serial *a = mem_serial_open("xy");
  serial *b = serial_open("pc");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refcnt, 2);
  serial_close(b);
  // Still open for the other user.
  EXPECT_EQ(a->refcnt, 1);
  EXPECT_EQ(serial_readchar(a, 0), 'x');
  serial_close(a);

  // Descriptors are shared the same way, and released without closing.
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  serial *c = serial_fdopen(fds[0]);
  serial *d = serial_fdopen(fds[0]);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c, d);
  EXPECT_EQ(deprecated_serial_fd(c), fds[0]);
  serial_un_fdopen(d);
  serial_un_fdopen(c);
  EXPECT_EQ(write(fds[0], "z", 1), 1); // the descriptor is still open
  close(fds[0]);
  close(fds[1]);
}

TEST_F(SerialTest, RemoteLogInEachBase)
{
  struct {
    const char *base;
    std::string expected;
  } cases[] = {
      {"hex", "\nw  24 0a\nr  41 <Timeout: 2 seconds>\nc info\nw  <Break>\nEnd of log\n"},
      {"octal", "\nw  044 012\nr  101 <Timeout: 2 seconds>\nc info\nw  <Break>\nEnd of log\n"},
      {"ascii", "\nw $\\n\nr A<Timeout: 2 seconds>\nc info\nw <Break>\nEnd of log\n"},
  };
  for (const auto &c : cases) {
    log_to_file(c.base);
    serial *scb = mem_serial_open("A");
    ASSERT_NE(scb, nullptr);
    EXPECT_EQ(serial_write(scb, "$\n", 2), 0);
    EXPECT_EQ(serial_readchar(scb, 2), 'A');
    EXPECT_EQ(serial_readchar(scb, 2), SERIAL_TIMEOUT);
    serial_log_command("info");
    serial_send_break(scb);
    serial_close(scb);
    EXPECT_EQ(log_text(), c.expected) << c.base;
    unlink(log_path_.c_str());
    xfree(serial_logfile);
    serial_logfile = nullptr;
  }
}

TEST_F(SerialTest, AsciiLogEscapesControlBytes)
{
  log_to_file("ascii");
  serial *scb = mem_serial_open("");
  const char bytes[] = "\b\t\v\f\r\\\x01\x7f~";
  serial_write(scb, bytes, sizeof bytes - 1);
  serial_close(scb);
  EXPECT_EQ(log_text(), "\nw \\b\\t\\v\\f\\r\\\\\\x01\\x7f~\nEnd of log\n");
}

TEST_F(SerialTest, EndOfFileLoggedAndSticky)
{
  log_to_file("ascii");
  serial *scb = mem_serial_open("");
  mem_wire.eof_at_end = true;
  EXPECT_EQ(serial_readchar(scb, 0), SERIAL_EOF);
  EXPECT_EQ(serial_readchar(scb, 0), SERIAL_EOF);
  EXPECT_EQ(mem_wire.reads, 1); // the second came from the sticky state
  EXPECT_EQ(serial_flush_input(scb), -1);
  serial_close(scb);
  EXPECT_EQ(log_text(), "\nr <Eof><Eof>\nEnd of log\n");
}

TEST_F(SerialTest, UnwritableLogFileIsAnError)
{
  serial_close(mem_serial_open("")); // registers the back end
  serial_logfile = xstrdup("/no-such-dir/remote.log");
  EXPECT_EQ(error_of([] { serial_open("pc"); }),
            "/no-such-dir/remote.log: No such file or directory.");
  // The connection was not left open behind the error: a new open of the
  // name starts afresh.
  xfree(serial_logfile);
  serial_logfile = nullptr;
  serial *scb = serial_open("pc");
  ASSERT_NE(scb, nullptr);
  EXPECT_EQ(scb->refcnt, 1);
  serial_close(scb);
}

TEST_F(SerialTest, DebugTraceShowsEveryRead)
{
  serial *scb = mem_serial_open("k");
  EXPECT_FALSE(serial_debug_p(scb));
  serial_debug(scb, 1);
  EXPECT_TRUE(serial_debug_p(scb));
  serial_readchar(scb, 0);
  serial_readchar(scb, 3);
  EXPECT_EQ(err(), "[k][<Timeout: 3 seconds>]");
  serial_debug(scb, 0);
  global_serial_debug_p = 1;
  EXPECT_TRUE(serial_debug_p(scb));
  serial_close(scb);
}

struct async_seen {
  std::string bytes;
  int calls = 0;
  bool eof = false;
};

void on_input(serial *scb, void *context)
{
  async_seen *seen = static_cast<async_seen *>(context);
  seen->calls++;
  int c = serial_readchar(scb, 0);
  if (c >= 0)
    seen->bytes += (char)c;
  else if (c == SERIAL_EOF)
    seen->eof = true;
}

TEST_F(SerialTest, AsynchronousInputRunsTheHandler)
{
  run_in_child([] {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    serial *scb = serial_fdopen(fds[0]);
    ASSERT_NE(scb, nullptr);
    EXPECT_TRUE(serial_can_async_p(scb));
    EXPECT_FALSE(serial_is_async_p(scb));
    async_seen seen;
    global_serial_debug_p = 1;
    serial_async(scb, on_input, &seen);
    EXPECT_TRUE(serial_is_async_p(scb));
    ASSERT_EQ(write(fds[1], "abc", 3), 3);
    close(fds[1]);
    // One byte per call: the rest stays buffered and comes through a timer.
    for (int i = 0; i < 20 && !seen.eof; i++)
      kiv_do_one_event(nullptr);
    EXPECT_EQ(seen.bytes, "abc");
    EXPECT_TRUE(seen.eof);
    serial_async(scb, nullptr, nullptr);
    EXPECT_FALSE(serial_is_async_p(scb));
    serial_un_fdopen(scb);
    close(fds[0]);
    global_serial_debug_p = 0;
  });
}

} // namespace
