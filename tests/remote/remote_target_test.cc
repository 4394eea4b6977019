// The remote target against the scriptable fake stub: each test opens a
// connection to a stub that answers from a table of rules, drives the
// target's operations through the target stack and the register cache,
// and checks what the debugger did and what the stub received.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <vector>

#include "debugger/base/io/event-loop.h"
#include "debugger/command/event-top.h"
#include "debugger/targets/inferior.h"
#include "debugger/base/kivarch.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/remote/remote-packet.h"
#include "debugger/targets/remote/remote-settings.h"
#include "debugger/targets/remote/remote.h"
#include "debugger/targets/target.h"
#include "debugger/targets/run/thread.h"
#include "debugger/base/ui/ui-file.h"
#include "tests/remote/remote-test-support.h"
#include "tests/support/kiv-state.h"

namespace {

// One JSON string's text, unescaped (the record file's payloads).
std::string json_unescape(const std::string &s, size_t *pos)
{
  std::string out;
  size_t i = *pos;
  for (; i < s.size() && s[i] != '"'; i++) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    char c = s[++i];
    switch (c) {
    case 'n': out += '\n'; break;
    case 't': out += '\t'; break;
    case 'r': out += '\r'; break;
    case 'u':
      out += static_cast<char>(std::stoi(s.substr(i + 1, 4), nullptr, 16));
      i += 4;
      break;
    default: out += c;
    }
  }
  *pos = i + 1;
  return out;
}

// A fake stub started by the pipe connection "| python3 fake_stub.py".
class FakeStub {
 public:
  explicit FakeStub(const std::string &script)
  {
    char dir[] = "/tmp/kiv-remote-XXXXXX";
    dir_ = mkdtemp(dir);
    script_ = dir_ + "/script.json";
    record_ = dir_ + "/record.jsonl";
    std::ofstream(script_) << script;
  }
  ~FakeStub()
  {
    unlink(script_.c_str());
    unlink(record_.c_str());
    rmdir(dir_.c_str());
  }
  std::string connection() const
  {
    return std::string("| ") + PYTHON_EXECUTABLE + " " + FAKE_STUB + " --stdio --timeout 20" +
           " --script " + script_ + " --record " + record_;
  }
  // The payloads of the packets the stub received, in order.
  std::vector<std::string> packets() const
  {
    std::vector<std::string> out;
    std::ifstream in(record_);
    std::string line;
    while (std::getline(in, line)) {
      size_t at = line.find("\"payload\": \"");
      if (line.find("\"event\": \"packet\"") == std::string::npos || at == std::string::npos)
        continue;
      size_t pos = at + strlen("\"payload\": \"");
      out.push_back(json_unescape(line, &pos));
    }
    return out;
  }
  // How many received packets begin with PREFIX.
  int count(const std::string &prefix) const
  {
    int n = 0;
    for (const std::string &p : packets())
      n += p.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  bool has_event(const std::string &event) const
  {
    std::ifstream in(record_);
    std::string line;
    while (std::getline(in, line))
      if (line.find("\"event\": \"" + event + "\"") != std::string::npos)
        return true;
    return false;
  }

 private:
  std::string dir_, script_, record_;
};

// The rules every connection needs, then the test's own.
std::string script(const std::string &rules, const std::string &extra = "")
{
  return "{\"rules\": [" + rules + (rules.empty() ? "" : ",") +
         "{\"match\": \"Hc\", \"reply\": \"OK\"},"
         "{\"match\": \"Hg\", \"reply\": \"OK\"},"
         "{\"match\": \"qC\", \"exact\": true, \"reply\": \"QC1a2\"},"
         "{\"match\": \"qOffsets\", \"reply\": \"\"},"
         "{\"match\": \"?\", \"exact\": true, \"reply\": \"T05thread:1a2;\"}" +
         "]" + extra + "}";
}

// A "g" reply: the 16 general registers with eax = 0x11111111 * (n + 1),
// then the rest of the block as zeros and EXTRA.
std::string g_reply(const std::string &extra = "")
{
  std::string s;
  char word[9];
  for (int i = 0; i < 16; i++) {
    unsigned v = 0x01010101u * (i + 1);
    snprintf(word, sizeof word, "%02x%02x%02x%02x", v & 255, (v >> 8) & 255, (v >> 16) & 255,
             v >> 24);
    s += word;
  }
  long block = remote_get_arch_state()->sizeof_g_packet;
  s += std::string(2 * (block - 64), '0');
  return s + extra;
}

class RemoteTargetTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    remote_test_bring_up();
    KivStateTest::SetUp();
    targ_ = mem_fileopen();
    saved_targ_ = kiv_stdtarg;
    kiv_stdtarg = targ_;
    saved_timeout_ = remote_timeout;
    remote_timeout = 5;
  }
  void TearDown() override
  {
    close_all();
    remote_timeout = saved_timeout_;
    kiv_stdtarg = saved_targ_;
    ui_file_delete(targ_);
    KivStateTest::TearDown();
  }
  void close_all()
  {
    for (target_struct *t :
         {&remote_ops, &extended_remote_ops, &remote_async_ops, &extended_async_remote_ops})
      unpush_target(t);
    inferior_ptid = null_ptid;
    registers_changed();
  }
  // Opens the "remote" target on STUB; "" or the error.
  // The stub is a Python process that can take seconds to start on a busy
  // machine, and a reply that comes after the timeout is taken for the next
  // request's: the initial exchange gets a generous timeout of its own, and
  // the test's own timeout holds again afterwards.
  std::string open(const FakeStub &stub, target_struct *ops = &remote_ops)
  {
    std::string name = stub.connection();
    int test_timeout = remote_timeout;
    remote_timeout = std::max(test_timeout, 30);
    std::string e = error_of([&] { ops->to_open(const_cast<char *>(name.c_str()), 0); });
    remote_timeout = test_timeout;
    return e;
  }
  std::string targ() { return contents(targ_); }
  static uint32_t reg(int regnum)
  {
    uint32_t v = 0;
    regcache_raw_read(current_regcache, regnum, &v);
    return v;
  }
  static bool pushed(target_struct *t)
  {
    for (target_struct *p = target_stack_top; p != nullptr; p = p->beneath)
      if (p == t)
        return true;
    return false;
  }

  ui_file *targ_ = nullptr, *saved_targ_ = nullptr;
  int saved_timeout_ = 2;
};

TEST_F(RemoteTargetTest, ConnectsAndTakesTheFirstStop)
{
  FakeStub stub(script(""));
  ASSERT_EQ(open(stub), "");
  EXPECT_TRUE(pushed(&remote_ops));
  EXPECT_EQ(ptid_get_pid(inferior_ptid), 0x1a2);
  EXPECT_TRUE(in_thread_list(pid_to_ptid(0x1a2)));
  std::vector<std::string> p = stub.packets();
  ASSERT_GE(p.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(p.begin(), p.begin() + 4),
            (std::vector<std::string>{"Hc-1", "qC", "qOffsets", "?"}));
  EXPECT_STREQ(target_pid_to_str(inferior_ptid), "Thread 418");
}

TEST_F(RemoteTargetTest, TheFourVectors)
{
  const struct {
    target_struct *ops;
    const char *shortname;
    int extended, async;
  } cases[] = {
      {&remote_ops, "remote", 0, 0},
      {&extended_remote_ops, "extended-remote", 1, 0},
      {&remote_async_ops, "async", 0, 1},
      {&extended_async_remote_ops, "extended-async", 1, 1},
  };
  for (const auto &c : cases) {
    FakeStub stub(script(""));
    ASSERT_EQ(open(stub, c.ops), "") << c.shortname;
    EXPECT_STREQ(current_target.to_shortname, c.shortname);
    EXPECT_EQ(c.ops->to_stratum, process_stratum);
    EXPECT_EQ(c.ops->to_magic, OPS_MAGIC);
    EXPECT_EQ(c.ops->to_create_inferior != nullptr, c.extended != 0) << c.shortname;
    EXPECT_EQ(c.ops->to_async_mask_value, c.async) << c.shortname;
    EXPECT_EQ(c.ops->to_can_async_p != nullptr, c.async != 0) << c.shortname;
    EXPECT_EQ(stub.count("!"), c.extended) << c.shortname;
    EXPECT_EQ(ptid_get_pid(inferior_ptid), 0x1a2) << c.shortname;
    clear();
    target_files_info();
    EXPECT_NE(out().find("Debugging a target over a serial line.\n"), std::string::npos);
    close_all();
  }
}

// A stub on a UDP socket: each datagram's packet is acknowledged and
// answered from a small table.
class UdpStub {
 public:
  UdpStub()
  {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~UdpStub()
  {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::string name() const { return "udp:127.0.0.1:" + std::to_string(port_); }

 private:
  void serve()
  {
    while (!stop_) {
      pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0)
        continue;
      char buf[512];
      sockaddr_in from;
      socklen_t len = sizeof from;
      ssize_t n = recvfrom(fd_, buf, sizeof buf - 1, 0, reinterpret_cast<sockaddr *>(&from), &len);
      if (n <= 0)
        continue;
      std::string in(buf, n);
      size_t start = in.find('$'), end = in.find('#');
      if (start == std::string::npos || end == std::string::npos)
        continue;
      std::string payload = in.substr(start + 1, end - start - 1);
      std::string reply = payload == "qC"         ? "QC1"
                          : payload == "?"        ? "S05"
                          : payload == "qOffsets" ? ""
                                                  : "OK";
      unsigned sum = 0;
      for (char c : reply)
        sum += static_cast<unsigned char>(c);
      char cs[4];
      snprintf(cs, sizeof cs, "%02x", sum & 255);
      std::string out = "+$" + reply + "#" + cs;
      sendto(fd_, out.data(), out.size(), 0, reinterpret_cast<sockaddr *>(&from), len);
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The warning is given once per process: the connections are made in a
// child, so that a repeated run sees it again.
TEST_F(RemoteTargetTest, UdpWarnsOnce)
{
  run_in_child([this] {
    UdpStub stub;
    std::string name = stub.name();
    for (int i = 0; i < 2; i++) {
      clear();
      ASSERT_EQ(error_of([&] { remote_ops.to_open(const_cast<char *>(name.c_str()), 0); }), "");
      EXPECT_EQ(err(), i == 0 ? "warning: The remote protocol may be unreliable over UDP.\n"
                                "warning: Some events may be lost, rendering further debugging "
                                "impossible.\n"
                              : "");
      EXPECT_EQ(ptid_get_pid(inferior_ptid), 1);
      close_all();
    }
  });
}

TEST_F(RemoteTargetTest, ConnectionFailures)
{
  EXPECT_EQ(error_of([] { remote_ops.to_open(nullptr, 0); }),
            "To open a remote debug connection, you need to specify what\n"
            "serial device is attached to the remote system\n"
            "(e.g. /dev/ttyS0, /dev/ttya, COM1, etc.).");
  EXPECT_FALSE(pushed(&remote_ops));
  // A stub that hangs up during the initial exchange: the error, nothing
  // pushed, no connection left.
  FakeStub closing(script("{\"match\": \"qC\", \"reply\": \"QC1\", \"fault\": \"close\"}"));
  std::string e = open(closing);
  EXPECT_EQ(e, "Remote connection closed");
  EXPECT_FALSE(pushed(&remote_ops));
  EXPECT_EQ(remote_desc, nullptr);
  EXPECT_NE(err().find("Couldn't establish connection to remote target\n"), std::string::npos);
}

TEST_F(RemoteTargetTest, RegistersThroughGWithUnavailableOnes)
{
  // eax..edi from data, eip marked unavailable, the rest short.
  std::string reply = g_reply().substr(0, 64) + std::string(8, 'x');
  FakeStub stub(script("{\"match\": \"g\", \"exact\": true, \"reply\": \"" + reply + "\"}"));
  ASSERT_EQ(open(stub), "");
  EXPECT_EQ(reg(0), 0x01010101u);
  EXPECT_EQ(reg(7), 0x08080808u);
  EXPECT_EQ(register_cached(8), REG_UNAVAILABLE);
  EXPECT_EQ(reg(9), 0u); // past the reply: zeros
  EXPECT_EQ(remote_g_reply_bytes, 36);
  // The stop reply named the thread, which needs no selection for
  // register access; one "g" serves all registers.
  EXPECT_EQ(stub.count("Hg"), 0);
  EXPECT_EQ(stub.count("g"), 1);
}

// The receive buffer of "g" replies is kept from one fetch to the next: a
// shorter reply after a full one leaves nothing of the earlier one behind.
TEST_F(RemoteTargetTest, ShorterRegisterBlockAfterAFullOne)
{
  std::string full = g_reply();
  std::string shorter = g_reply().substr(0, 16);
  FakeStub stub(script("{\"match\": \"g\", \"exact\": true, \"times\": 1, \"reply\": \"" + full +
                       "\"}, {\"match\": \"g\", \"exact\": true, \"reply\": \"" + shorter + "\"}"));
  ASSERT_EQ(open(stub), "");
  EXPECT_EQ(reg(8), 0x09090909u);
  registers_changed();
  EXPECT_EQ(reg(0), 0x01010101u);
  EXPECT_EQ(reg(1), 0x02020202u);
  EXPECT_EQ(reg(8), 0u); // past the short reply
  EXPECT_EQ(remote_g_reply_bytes, 8);
  EXPECT_EQ(stub.count("g"), 2);
}

TEST_F(RemoteTargetTest, SingleRegisterFetchFallsBackToG)
{
  FakeStub stub(script("{\"match\": \"p\", \"reply\": \"\"},"
                       "{\"match\": \"g\", \"exact\": true, \"reply\": \"" +
                       g_reply() + "\"}"));
  ASSERT_EQ(open(stub), "");
  target_fetch_registers(8);
  EXPECT_EQ(reg(8), 0x09090909u);
  registers_changed();
  target_fetch_registers(8);
  EXPECT_EQ(stub.count("p"), 1);
  EXPECT_EQ(stub.count("g"), 2);
  EXPECT_EQ(remote_protocol_p.support, PACKET_DISABLE);
}

TEST_F(RemoteTargetTest, SingleRegisterFetchWithP)
{
  FakeStub stub(script("{\"match\": \"p8\", \"exact\": true, \"reply\": \"44332211\"},"
                       "{\"match\": \"p9\", \"exact\": true, \"reply\": \"112\"},"
                       "{\"match\": \"pa\", \"exact\": true, \"reply\": \"1122334455\"}"));
  ASSERT_EQ(open(stub), "");
  target_fetch_registers(8);
  EXPECT_EQ(reg(8), 0x11223344u);
  EXPECT_EQ(remote_protocol_p.support, PACKET_ENABLE);
  EXPECT_EQ(error_of([] { target_fetch_registers(9); }),
            "fetch_register_using_p: early buf termination");
  EXPECT_EQ(error_of([] { target_fetch_registers(10); }),
            "Remote reply to \"p\" holds more than the 4 bytes of register 10: 1122334455");
}

TEST_F(RemoteTargetTest, RegisterWriteWithGKeepsTheStubsOwnBytes)
{
  // A block longer than ours: its extra bytes are ignored on reading.
  FakeStub stub(script("{\"match\": \"P\", \"reply\": \"\"},"
                       "{\"match\": \"G\", \"reply\": \"OK\"},"
                       "{\"match\": \"g\", \"exact\": true, \"reply\": \"" +
                       g_reply("abcdef01") + "\"}"));
  ASSERT_EQ(open(stub), "");
  uint32_t v = 0xdeadbeef;
  regcache_raw_write(current_regcache, 0, &v);
  EXPECT_EQ(reg(0), 0xdeadbeefu);
  std::vector<std::string> p = stub.packets();
  std::string g;
  for (const std::string &s : p)
    if (s[0] == 'G')
      g = s;
  ASSERT_FALSE(g.empty());
  // The whole block comes back, eax changed, the rest as it was read.
  std::string want = "G" + std::string("efbeadde") + g_reply().substr(8);
  EXPECT_EQ(g, want);
  EXPECT_EQ(stub.count("P0="), 1);
  EXPECT_EQ(remote_protocol_P.support, PACKET_DISABLE);
}

TEST_F(RemoteTargetTest, BadRegisterReplies)
{
  const struct {
    std::string rules;
    const char *error;
  } cases[] = {
      {"{\"match\": \"g\", \"exact\": true, \"reply\": \"E01\"}", "Remote failure reply: E01"},
      {"{\"match\": \"g\", \"exact\": true, \"reply\": \"0102zz\"}",
       "Reply contains invalid hex digit 122"},
      // A stub that never sends a block: given up after a few packets.
      {"{\"match\": \"g\", \"exact\": true, \"reply\": \"OK\", \"then\": [\"Q1\", "
       "\"Q2\", \"Q3\", \"Q4\", \"Q5\"]}",
       "Remote reply to \"g\" is not a register block: Q4"},
  };
  remote_timeout = 1;
  for (const auto &c : cases) {
    FakeStub stub(script(c.rules));
    ASSERT_EQ(open(stub), "");
    EXPECT_EQ(error_of([] { target_fetch_registers(-1); }), c.error) << c.rules;
    close_all();
  }
}

TEST_F(RemoteTargetTest, MemoryReads)
{
  std::string bytes;
  for (int i = 0; i < 300; i++) {
    char b[3];
    snprintf(b, sizeof b, "%02x", i & 255);
    bytes += b;
  }
  // Reads of at most 100 bytes per packet.
  memory_packet_config saved = memory_read_packet_config;
  memory_read_packet_config.size = 200;
  long chunk = 100;
  std::string rules;
  for (long at = 0; at < 300; at += chunk) {
    char match[32];
    snprintf(match, sizeof match, "m%lx,%lx", 0x1000 + at, chunk);
    rules += std::string("{\"match\": \"") + match + "\", \"exact\": true, \"reply\": \"" +
             bytes.substr(2 * at, 2 * chunk) + "\"},";
  }
  FakeStub stub(script(rules + "{\"match\": \"m2000,\", \"reply\": \"E01\"},"
                               "{\"match\": \"m3000,\", \"reply\": \"0102\"},"
                               "{\"match\": \"m4000,\", \"reply\": \"0102030405\"}"));
  ASSERT_EQ(open(stub), "");
  ASSERT_EQ(remote_read_packet_size(), 2 * chunk);
  unsigned char buf[300];
  ASSERT_EQ(target_read_memory(0x1000, buf, 300), 0) << ::testing::PrintToString(stub.packets());
  for (int i = 0; i < 300; i++)
    ASSERT_EQ(buf[i], i & 255) << i;
  EXPECT_EQ(target_read_memory(0x2000, buf, 4), EIO);
  // A short reply is a partial read.
  errno = 0;
  EXPECT_EQ(remote_read_bytes(0x3000, buf, 4), 2);
  // More than asked is an error, not an overrun.
  EXPECT_EQ(error_of([&] { remote_read_bytes(0x4000, buf, 2); }),
            "Remote reply to a memory read holds more than the 2 bytes asked for: 0102030405");
  memory_read_packet_config = saved;
}

TEST_F(RemoteTargetTest, MemoryWrites)
{
  const unsigned char data[] = {0x7d, 0x01, 0x23};
  // Without "X" the probe is answered empty and writes go as "M".
  {
    FakeStub stub(script("{\"match\": \"X\", \"reply\": \"\"},"
                         "{\"match\": \"M\", \"reply\": \"OK\"}"));
    ASSERT_EQ(open(stub), "");
    ASSERT_EQ(target_write_memory(0x2000, data, 3), 0);
    ASSERT_EQ(target_write_memory(0x2004, data, 1), 0);
    EXPECT_EQ(stub.count("X2000,0:"), 1);
    EXPECT_EQ(stub.count("X"), 1); // probed once per connection
    EXPECT_EQ(stub.count("M2000,3:7d0123"), 1);
    EXPECT_EQ(stub.count("M2004,1:7d"), 1);
    close_all();
  }
  // With "X", binary data with escapes; an error reply fails the write.
  {
    FakeStub stub(script("{\"match\": \"X2000,0:\", \"reply\": \"OK\"},"
                         "{\"match\": \"X3000\", \"reply\": \"E03\"},"
                         "{\"match\": \"X\", \"reply\": \"OK\"}"));
    ASSERT_EQ(open(stub), "");
    ASSERT_EQ(target_write_memory(0x2000, data, 3), 0);
    EXPECT_EQ(stub.count("X2000,3:}]\x01}\x03"), 1);
    EXPECT_EQ(target_write_memory(0x3000, data, 3), EIO);
    EXPECT_EQ(remote_protocol_binary_download.support, PACKET_ENABLE);
  }
}

TEST_F(RemoteTargetTest, ResumeWithVContAndStopReplies)
{
  FakeStub stub(script("{\"match\": \"vCont?\", \"reply\": \"vCont;c;C;s;S\"},"
                       "{\"match\": \"vCont;s\", \"reply\": \"O48690a\", \"then\": "
                       "[\"T0508:78563412;thread:1a2;\"]},"
                       "{\"match\": \"vCont;c\", \"reply\": \"T05watch:2000;thread:1a3;\"}"));
  ASSERT_EQ(open(stub), "");
  clear();
  // A stepi: resume one step, wait for the stop, the pc from the reply.
  registers_changed();
  target_resume(minus_one_ptid, 1, TARGET_SIGNAL_0);
  target_waitstatus ws;
  ptid_t ptid = target_wait(minus_one_ptid, &ws);
  EXPECT_EQ(ws.kind, TARGET_WAITKIND_STOPPED);
  EXPECT_EQ(ws.value.sig, TARGET_SIGNAL_TRAP);
  EXPECT_EQ(ptid_get_pid(ptid), 0x1a2);
  EXPECT_EQ(register_cached(8), REG_VALID);
  EXPECT_EQ(reg(8), 0x12345678u);
  EXPECT_EQ(targ(), "Hi\n");
  EXPECT_EQ(stub.count("vCont?"), 1);
  EXPECT_EQ(stub.count("vCont;s:1a2;c"), 1);

  // A watchpoint stop in a new thread.
  target_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
  ptid = target_wait(minus_one_ptid, &ws);
  EXPECT_EQ(ptid_get_pid(ptid), 0x1a3);
  EXPECT_EQ(out(), "[New Thread 419]\n");
  EXPECT_TRUE(current_target.to_stopped_by_watchpoint());
  CORE_ADDR addr = 0;
  EXPECT_EQ(current_target.to_stopped_data_address(&current_target, &addr), 1);
  EXPECT_EQ(addr, 0x2000u);
  EXPECT_EQ(stub.count("vCont?"), 1);
}

TEST_F(RemoteTargetTest, ResumeWithoutVCont)
{
  FakeStub stub(script("{\"match\": \"vCont?\", \"reply\": \"vCont;c;s\"},"
                       "{\"match\": \"C0b\", \"reply\": \"\"},"
                       "{\"match\": \"c\", \"exact\": true, \"reply\": \"W00\"}"));
  ASSERT_EQ(open(stub), "");
  clear();
  // The stub cannot pass signals: the message, and the resume again
  // without it.
  target_resume(minus_one_ptid, 0, TARGET_SIGNAL_SEGV);
  target_waitstatus ws;
  target_wait(minus_one_ptid, &ws);
  EXPECT_EQ(ws.kind, TARGET_WAITKIND_EXITED);
  EXPECT_EQ(ws.value.integer, 0);
  EXPECT_EQ(out(), "Can't send signals to this remote system.  SIGSEGV not sent.\n");
  std::vector<std::string> p = stub.packets();
  std::vector<std::string> tail(p.end() - 4, p.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"vCont?", "Hc0", "C0b", "c"}));
}

TEST_F(RemoteTargetTest, WaitReportsAndSkipsOddReplies)
{
  FakeStub stub(script("{\"match\": \"vCont?\", \"reply\": \"\"},"
                       "{\"match\": \"c\", \"exact\": true, \"reply\": \"E01\", \"then\": "
                       "[\"Q\", \"X09\"]},"
                       "{\"match\": \"s\", \"exact\": true, \"reply\": \"T05thread\"},"
                       "{\"match\": \"k\", \"reply\": \"OK\"}"));
  ASSERT_EQ(open(stub), "");
  clear();
  target_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
  target_waitstatus ws;
  target_wait(minus_one_ptid, &ws);
  EXPECT_EQ(ws.kind, TARGET_WAITKIND_SIGNALLED);
  EXPECT_EQ(ws.value.sig, TARGET_SIGNAL_KILL);
  EXPECT_EQ(err(), "warning: Remote failure reply: E01\nwarning: Invalid remote reply: Q\n");
  // After termination by a signal, kill sends nothing and mourns.
  target_kill();
  EXPECT_EQ(stub.count("k"), 0);
  EXPECT_FALSE(pushed(&remote_ops));
}

TEST_F(RemoteTargetTest, MalformedStopReplyEndsTheWait)
{
  FakeStub stub(script("{\"match\": \"vCont?\", \"reply\": \"\"},"
                       "{\"match\": \"s\", \"exact\": true, \"reply\": \"T05thread\"}"));
  ASSERT_EQ(open(stub), "");
  target_resume(minus_one_ptid, 1, TARGET_SIGNAL_0);
  target_waitstatus ws;
  EXPECT_EQ(error_of([&] { target_wait(minus_one_ptid, &ws); }),
            "Malformed packet(a) (missing colon): thread\nPacket: 'T05thread'\n");
}

TEST_F(RemoteTargetTest, InterruptAndGiveUp)
{
  // The first interrupt sends 0x03 and the stub stops the program.
  {
    FakeStub stub(script("{\"match\": \"vCont?\", \"reply\": \"\"},"
                         "{\"match\": \"c\", \"exact\": true, \"reply\": null}",
                         ", \"on_interrupt\": \"S02\""));
    ASSERT_EQ(open(stub), "");
    target_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
    quit_flag = 1;
    target_waitstatus ws;
    target_wait(minus_one_ptid, &ws);
    EXPECT_EQ(ws.kind, TARGET_WAITKIND_STOPPED);
    EXPECT_EQ(ws.value.sig, TARGET_SIGNAL_INT);
    EXPECT_TRUE(stub.has_event("interrupt"));
    close_all();
  }
  // A stub that ignores it: the second interrupt asks, and giving up
  // mourns the program and quits.
  {
    FakeStub stub(script("{\"match\": \"vCont?\", \"reply\": \"\"},"
                         "{\"match\": \"c\", \"exact\": true, \"reply\": null}",
                         ", \"on_interrupt\": null"));
    ASSERT_EQ(open(stub), "");
    target_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
    static std::string asked;
    deprecated_query_hook = [](const char *fmt, va_list) {
      asked = fmt;
      return 1;
    };
    quit_flag = 1;
    // The second interrupt comes from a signal handler while the wait is
    // under way, as the user's does.  (Not from a thread: under the i386
    // emulator a thread's start moves the segment of the main thread's own
    // thread data once a signal has been handled.)
    struct sigaction second = {}, saved_alarm;
    second.sa_handler = [](int) { quit_flag = 1; };
    sigaction(SIGALRM, &second, &saved_alarm);
    itimerval in_a_while = {{0, 0}, {1, 500000}}, off = {};
    setitimer(ITIMER_REAL, &in_a_while, nullptr);
    target_waitstatus ws;
    int reason = unwind_reason([&] { target_wait(minus_one_ptid, &ws); });
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &saved_alarm, nullptr);
    EXPECT_EQ(reason, UNWIND_QUIT);
    EXPECT_FALSE(pushed(&remote_ops));
    EXPECT_EQ(asked,
              "Interrupted while waiting for the program.\nGive up (and stop debugging it)? ");
    deprecated_query_hook = nullptr;
    quit_flag = 0;
  }
}

TEST_F(RemoteTargetTest, LostConnectionPopsTheTarget)
{
  FakeStub stub(script("{\"match\": \"m\", \"reply\": \"01\", \"fault\": \"close\"}"));
  ASSERT_EQ(open(stub, &extended_remote_ops), "");
  unsigned char buf[4];
  EXPECT_EQ(error_of([&] { remote_read_bytes(0x1000, buf, 4); }), "Remote connection closed");
  EXPECT_FALSE(pushed(&extended_remote_ops));
  EXPECT_EQ(remote_desc, nullptr);
}

TEST_F(RemoteTargetTest, DetachKillAndExtendedMourning)
{
  {
    FakeStub stub(script("{\"match\": \"D\", \"reply\": \"OK\"}"));
    ASSERT_EQ(open(stub), "");
    EXPECT_EQ(error_of([] { target_detach(const_cast<char *>("1"), 0); }),
              "Argument given to \"detach\" when remotely debugging.");
    clear();
    target_detach(nullptr, 1);
    EXPECT_EQ(out(), "Ending remote debugging.\n");
    EXPECT_EQ(stub.count("D"), 1);
    EXPECT_FALSE(pushed(&remote_ops));
  }
  {
    FakeStub stub(script("{\"match\": \"k\", \"reply\": null},"
                         "{\"match\": \"R0\", \"exact\": true, \"reply\": null},"
                         "{\"match\": \"vCont?\", \"reply\": \"\"},"
                         "{\"match\": \"c\", \"exact\": true, \"reply\": \"W00\"},"
                         "{\"match\": \"g\", \"exact\": true, \"reply\": \"" +
                         g_reply() + "\"}"));
    ASSERT_EQ(open(stub, &extended_remote_ops), "");
    EXPECT_EQ(stub.count("!"), 1);
    target_kill();
    // The extended target stays for the next run, which restarts the
    // program, takes its first stop and runs it (here to its end).
    EXPECT_TRUE(pushed(&extended_remote_ops));
    EXPECT_EQ(stub.count("k"), 1);
    EXPECT_EQ(error_of([] { current_target.to_create_inferior(nullptr, nullptr, nullptr, 0); }),
              "");
    std::vector<std::string> p = stub.packets();
    auto r0 = std::find(p.begin(), p.end(), "R0");
    ASSERT_NE(r0, p.end());
    EXPECT_EQ(std::vector<std::string>(r0, r0 + 2), (std::vector<std::string>{"R0", "?"}));
    EXPECT_NE(std::find(r0, p.end(), "c"), p.end()); // then resumed
    EXPECT_TRUE(pushed(&extended_remote_ops));
    target_disconnect(nullptr, 0);
    EXPECT_FALSE(pushed(&extended_remote_ops));
  }
  // A stub that does not know "R" answers it empty and its program was
  // not restarted: the run is refused, and nothing is resumed.
  {
    FakeStub stub(script("{\"match\": \"R0\", \"exact\": true, \"reply\": \"\"},"
                         "{\"match\": \"g\", \"exact\": true, \"reply\": \"" +
                         g_reply() + "\"}"));
    ASSERT_EQ(open(stub, &extended_remote_ops), "");
    EXPECT_EQ(error_of([] { current_target.to_create_inferior(nullptr, nullptr, nullptr, 0); }),
              "The remote stub cannot restart the program (it does not know the \"R\" packet).");
    EXPECT_EQ(stub.packets().back(), "R0");
    EXPECT_EQ(ptid_get_pid(inferior_ptid), 0x1a2);
  }
}

TEST_F(RemoteTargetTest, Threads)
{
  FakeStub stub(script("{\"match\": \"qfThreadInfo\", \"reply\": \"m1a2,1a3\"},"
                       "{\"match\": \"qsThreadInfo\", \"reply\": \"m0,1a4\", \"times\": 1},"
                       "{\"match\": \"qsThreadInfo\", \"reply\": \"l\"},"
                       "{\"match\": \"qThreadExtraInfo,1a2\", \"reply\": \"776f726b6572\"},"
                       "{\"match\": \"qThreadExtraInfo\", \"reply\": \"\"},"
                       "{\"match\": \"qP\", \"reply\": \"qQ0000001f00000000000001a3"
                       "0000000201"
                       "1"
                       "0000000806"
                       "worker\"},"
                       "{\"match\": \"T000001a2\", \"reply\": \"OK\"},"
                       "{\"match\": \"T\", \"reply\": \"E01\"}"));
  ASSERT_EQ(open(stub), "");
  current_target.to_find_new_threads();
  for (int th : {0x1a2, 0x1a3, 0x1a4})
    EXPECT_TRUE(in_thread_list(pid_to_ptid(th))) << th;
  EXPECT_FALSE(in_thread_list(pid_to_ptid(0)));
  thread_info *tp = find_thread_pid(pid_to_ptid(0x1a2));
  ASSERT_NE(tp, nullptr);
  EXPECT_STREQ(current_target.to_extra_thread_info(tp), "worker");
  tp = find_thread_pid(pid_to_ptid(0x1a3));
  EXPECT_STREQ(current_target.to_extra_thread_info(tp), " Name: worker ");
  EXPECT_STREQ(current_target.to_extra_thread_info(tp), " Name: worker ");
  EXPECT_EQ(stub.count("qThreadExtraInfo"), 2); // qP from then on
  EXPECT_EQ(stub.count("qP0000001f00000000000001a3"), 2);
  EXPECT_TRUE(current_target.to_thread_alive(pid_to_ptid(0x1a2)));
  EXPECT_FALSE(current_target.to_thread_alive(pid_to_ptid(0x1a3)));
  // Register access for the same thread twice: one selection.
  inferior_ptid = pid_to_ptid(0x1a3);
  remote_select_thread(0x1a3, 1);
  remote_select_thread(0x1a3, 1);
  remote_select_thread(-1, 0); // already selected at connection
  EXPECT_EQ(stub.count("Hg1a3"), 1);
  EXPECT_EQ(stub.count("Hc-1"), 1);
}

TEST_F(RemoteTargetTest, EndlessThreadListIsRefused)
{
  FakeStub stub(script("{\"match\": \"qfThreadInfo\", \"reply\": \"m1\"},"
                       "{\"match\": \"qsThreadInfo\", \"reply\": \"mzz\"}"));
  ASSERT_EQ(open(stub), "");
  EXPECT_EQ(error_of([] { current_target.to_find_new_threads(); }),
            "Malformed thread list reply from the remote target: mzz");
}

TEST_F(RemoteTargetTest, Breakpoints)
{
  FakeStub stub(script("{\"match\": \"Z0,1234,1\", \"reply\": \"\"},"
                       "{\"match\": \"X\", \"reply\": \"\"},"
                       "{\"match\": \"m1234,1\", \"reply\": \"55\"},"
                       "{\"match\": \"M\", \"reply\": \"OK\"},"
                       "{\"match\": \"Z1,\", \"reply\": \"OK\"},"
                       "{\"match\": \"Z2,\", \"reply\": \"E01\"},"
                       "{\"match\": \"Z3,\", \"reply\": \"\"},"
                       "{\"match\": \"Z4,\", \"reply\": \"OK\"}"));
  ASSERT_EQ(open(stub), "");
  unsigned char shadow[16] = {0};
  // No "Z0": the breakpoint goes into memory, and "Z0" is not tried again.
  EXPECT_EQ(current_target.to_insert_breakpoint(0x1234, shadow), 0);
  EXPECT_EQ(current_target.to_insert_breakpoint(0x1234, shadow), 0);
  EXPECT_EQ(stub.count("Z0,1234,1"), 1);
  EXPECT_EQ(stub.count("M1234,1:cc"), 2);
  EXPECT_EQ(shadow[0], 0x55);
  EXPECT_EQ(current_target.to_insert_hw_breakpoint(0x1234, shadow), 0);
  EXPECT_EQ(stub.count("Z1,1234,1"), 1);
  EXPECT_EQ(current_target.to_insert_watchpoint(0x2000, 4, 0), -1);
  EXPECT_EQ(current_target.to_insert_watchpoint(0x2000, 4, 1), -1);
  EXPECT_EQ(current_target.to_insert_watchpoint(0x2000, 8, 2), 0);
  EXPECT_EQ(stub.count("Z2,2000,4"), 1);
  EXPECT_EQ(stub.count("Z4,2000,8"), 1);
  EXPECT_EQ(error_of([] { current_target.to_insert_watchpoint(0x2000, 4, 1); }),
            "Can't set hardware watchpoints without the 'Z3' (read-watchpoint) packet\n");
  remote_protocol_Z[Z_PACKET_HARDWARE_BP].support = PACKET_DISABLE;
  EXPECT_EQ(error_of([&] { current_target.to_insert_hw_breakpoint(0x1234, shadow); }),
            "Can't set hardware breakpoint without the 'Z1' (hardware-breakpoint) packet\n");
}

// A stub that describes its registers (here in qemu's i386 layout, with
// segment bases and control registers after the segment registers, and
// the x87 stack in physical order) is read and written by its
// description: st0 is the physical register at the top of the stack.
TEST_F(RemoteTargetTest, RegistersLaidOutByTheStubsDescription)
{
  std::string xml = "<target>";
  for (const char *name :
       {"eax",       "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi",     "eip",
        "eflags",    "cs",  "ss",  "ds",  "es",  "fs",  "gs",  "fs_base", "gs_base",
        "k_gs_base", "cr0", "cr2", "cr3", "cr4", "cr8", "efer"})
    xml += std::string("<reg name='") + name + "' bitsize='32'/>";
  for (int i = 0; i < 8; i++)
    xml += "<reg name='st" + std::to_string(i) + "' bitsize='80'/>";
  for (const char *name : {"fctrl", "fstat", "ftag", "fiseg", "fioff", "foseg", "fooff", "fop"})
    xml += std::string("<reg name='") + name + "' bitsize='32'/>";
  xml += "</target>";
  // The block: eax = 5, fs_base = 0x1000, st6 = 2.0, st7 = 3.5, fstat
  // with the top of the stack at 7.
  std::vector<unsigned char> block(212, 0);
  block[0] = 5;
  block[65] = 0x10;
  const unsigned char two[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x40};
  const unsigned char three_half[10] = {0, 0, 0, 0, 0, 0, 0, 0xe0, 0x00, 0x40};
  memcpy(&block[100 + 60], two, 10);
  memcpy(&block[100 + 70], three_half, 10);
  block[185] = 0x38; // fstat 0x3800
  std::string hex;
  char pair[3];
  for (unsigned char b : block) {
    snprintf(pair, sizeof pair, "%02x", b);
    hex += pair;
  }
  FakeStub stub(script("{\"match\": \"qXfer:features:read:target.xml:0,\", \"reply\": \"l" + xml +
                       "\"},"
                       "{\"match\": \"g\", \"exact\": true, \"reply\": \"" +
                       hex +
                       "\"},"
                       "{\"match\": \"G\", \"reply\": \"OK\"},"
                       "{\"match\": \"P\", \"reply\": \"OK\"}"));
  ASSERT_EQ(open(stub), "");
  remote_arch_state *rs = remote_get_arch_state();
  EXPECT_EQ(rs->sizeof_g_packet, 212);
  EXPECT_EQ(rs->x87_physical_order, 1);
  int st0 = -1;
  for (int i = 0; i < kivarch_num_regs(current_kivarch); i++)
    if (strcmp(kivarch_register_name(current_kivarch, i), "st0") == 0)
      st0 = i;
  ASSERT_GE(st0, 0);
  unsigned char value[10];
  regcache_raw_read(current_regcache, st0, value);
  EXPECT_EQ(memcmp(value, three_half, 10), 0); // physical R7
  regcache_raw_read(current_regcache, st0 + 7, value);
  EXPECT_EQ(memcmp(value, two, 10), 0); // physical R6
  EXPECT_EQ(reg(0), 5u);
  EXPECT_EQ(stub.count("p"), 0); // single registers come with the block
  // Writing st0 writes physical R7 in a whole block, fs_base kept.
  regcache_raw_write(current_regcache, st0, two);
  std::string g;
  for (const std::string &p : stub.packets())
    if (p[0] == 'G')
      g = p;
  ASSERT_EQ(g.size(), 1 + 2 * 212u);
  EXPECT_EQ(g.substr(1 + 2 * 64, 8), "00100000");
  EXPECT_EQ(g.substr(1 + 2 * 170, 20), "00000000000000800040");
  EXPECT_EQ(stub.count("P"), 0);
  remote_reset_register_layout(rs, current_kivarch);
}

// The resource check asks the stub once per kind whether it has the
// packet: a kind it answers empty for is "not supported" (so that run
// control makes the watchpoint in software), an error reply or "OK" shows
// the packet is there; the limits are applied first and need no packet.
TEST_F(RemoteTargetTest, HardwareKindsProbedOncePerConnection)
{
  FakeStub stub(script("{\"match\": \"Z1,0,1\", \"reply\": \"OK\"},"
                       "{\"match\": \"z1,0,1\", \"reply\": \"OK\"},"
                       "{\"match\": \"Z2,\", \"reply\": \"\"},"
                       "{\"match\": \"Z3,\", \"reply\": \"E22\"},"
                       "{\"match\": \"Z4,\", \"reply\": \"\"}"));
  ASSERT_EQ(open(stub), "");
  const struct {
    int type, count, other, result;
  } cases[] = {
      {2, 1, 0, 1},               // hbreak: Z1 answered OK
      {2, 5, 0, 1}, {6, 1, 0, 0}, // watch: no Z2
      {6, 1, 0, 0}, {7, 1, 0, 1}, // rwatch: Z3 known (an error reply)
      {8, 1, 0, 0},               // awatch: no Z4
  };
  for (const auto &c : cases)
    EXPECT_EQ(current_target.to_can_use_hw_breakpoint(c.type, c.count, c.other), c.result)
        << "type " << c.type << " count " << c.count;
  EXPECT_EQ(stub.count("Z1,0,1"), 1);
  EXPECT_EQ(stub.count("z1,0,1"), 1); // the probe lifted what it planted
  EXPECT_EQ(stub.count("Z2,0,1"), 1);
  EXPECT_EQ(stub.count("z2"), 0);
  EXPECT_EQ(stub.count("Z3,0,1"), 1);
  EXPECT_EQ(stub.count("z3"), 0);
  EXPECT_EQ(stub.count("Z4,0,1"), 1);
  // Without "Z2" no region can be watched by the stub (so a watchpoint is
  // made in software); the size limit stands before any packet.
  EXPECT_EQ(current_target.to_region_size_ok_for_hw_watchpoint(4), 0);
  EXPECT_EQ(current_target.to_region_size_ok_for_hw_watchpoint(8), 0);
  EXPECT_EQ(stub.count("Z2,0,1"), 1);
  // A refused kind is not sent again when planted: the error says why.
  EXPECT_EQ(error_of([] { current_target.to_insert_watchpoint(0x2000, 4, 0); }),
            "Can't set hardware watchpoints without the 'Z2' (write-watchpoint) packet\n");
  // The limits answer before any packet: a limit of 0 is "not supported".
  int saved = remote_hw_breakpoint_limit;
  remote_hw_breakpoint_limit = 0;
  EXPECT_EQ(current_target.to_can_use_hw_breakpoint(2, 1, 0), 0);
  remote_hw_breakpoint_limit = 1;
  EXPECT_EQ(current_target.to_can_use_hw_breakpoint(2, 2, 0), -1);
  remote_hw_breakpoint_limit = saved;
  EXPECT_EQ(stub.count("Z1,0,1"), 1);
}

// The asynchronous vectors: a resume hands the connection to the event
// loop (the target now runs asynchronously and is executing), the stop
// reply arriving on it is a regular event for the callback, and the wait
// then reads it.  The synchronous vector stays synchronous.
TEST_F(RemoteTargetTest, AsyncResumeLetsTheEventLoopTakeTheStop)
{
  static int events;
  static inferior_event_type last;
  auto count_event = [](inferior_event_type type, void *) {
    events++;
    last = type;
  };
  const std::string rules = "{\"match\": \"vCont?\", \"reply\": \"vCont;c;C;s;S\"},"
                            "{\"match\": \"vCont;c\", \"reply\": \"T05thread:1a2;\","
                            " \"fault\": \"delay\", \"seconds\": 0.3}";
  {
    FakeStub stub(script(rules));
    ASSERT_EQ(open(stub, &remote_ops), "");
    target_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
    EXPECT_FALSE(target_is_async_p());
    EXPECT_EQ(target_executing, 0);
    target_waitstatus ws;
    target_wait(minus_one_ptid, &ws);
    EXPECT_EQ(ws.kind, TARGET_WAITKIND_STOPPED);
    close_all();
  }
  FakeStub stub(script(rules));
  ASSERT_EQ(open(stub, &remote_async_ops), "");
  EXPECT_TRUE(target_can_async_p());
  EXPECT_FALSE(target_is_async_p());
  target_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
  EXPECT_TRUE(target_is_async_p());
  EXPECT_EQ(target_executing, 1);
  // The test's own callback instead of run control's.
  events = 0;
  current_target.to_async(count_event, nullptr);
  for (int i = 0; i < 100 && events == 0; i++)
    kiv_do_one_event(nullptr);
  EXPECT_GE(events, 1);
  EXPECT_EQ(last, INF_EVENT_REGULAR);
  target_waitstatus ws;
  ptid_t ptid = target_wait(minus_one_ptid, &ws);
  EXPECT_EQ(ws.kind, TARGET_WAITKIND_STOPPED);
  EXPECT_EQ(ws.value.sig, TARGET_SIGNAL_TRAP);
  EXPECT_EQ(ptid_get_pid(ptid), 0x1a2);
  current_target.to_async(nullptr, nullptr);
  EXPECT_FALSE(target_is_async_p());
  target_executing = 0;
}

// While a synchronous execution command gives the program the terminal,
// SIGINT belongs to the asynchronous remote target: the interrupt reaches
// the stub as the interrupt byte from the event loop, and taking the
// terminal back restores the debugger's own SIGINT handling.
TEST_F(RemoteTargetTest, AsyncInterruptWhileTheProgramHasTheTerminal)
{
  FakeStub stub(script("", ", \"on_interrupt\": \"T02thread:1a2;\""));
  ASSERT_EQ(open(stub, &remote_async_ops), "");
  struct sigaction before;
  sigaction(SIGINT, nullptr, &before);
  int saved_sync = sync_execution;
  sync_execution = 1;
  target_terminal_inferior();
  struct sigaction during;
  sigaction(SIGINT, nullptr, &during);
  EXPECT_NE(during.sa_handler, before.sa_handler);
  raise(SIGINT);
  // The handler only marked a token; the event loop sends the interrupt.
  EXPECT_FALSE(stub.has_event("interrupt"));
  kiv_do_one_event(nullptr);
  target_waitstatus ws;
  target_wait(minus_one_ptid, &ws);
  EXPECT_TRUE(stub.has_event("interrupt"));
  EXPECT_EQ(ws.kind, TARGET_WAITKIND_STOPPED);
  EXPECT_EQ(ws.value.sig, TARGET_SIGNAL_INT);
  target_terminal_ours();
  struct sigaction after;
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, handle_sigint);
  sync_execution = saved_sync;
}

TEST_F(RemoteTargetTest, PacketSupportLearnedAndForced)
{
  // A stub that knew "Z0" and then does not is a protocol error.
  {
    FakeStub stub(script("{\"match\": \"Z0\", \"reply\": \"OK\", \"times\": 1},"
                         "{\"match\": \"Z0\", \"reply\": \"\"}"));
    ASSERT_EQ(open(stub), "");
    unsigned char shadow[16];
    EXPECT_EQ(current_target.to_insert_breakpoint(0x1000, shadow), 0);
    EXPECT_EQ(error_of([&] { current_target.to_insert_breakpoint(0x1004, shadow); }),
              "Protocol error: Z0 (software-breakpoint) conflicting enabled responses.");
    close_all();
  }
  // "vCont" forced on against a stub without it.
  {
    enum auto_boolean saved = remote_protocol_vcont.detect;
    remote_protocol_vcont.detect = AUTO_BOOLEAN_TRUE;
    FakeStub stub(script("{\"match\": \"vCont\", \"reply\": \"\"}"));
    ASSERT_EQ(open(stub), "");
    EXPECT_EQ(remote_protocol_vcont.support, PACKET_ENABLE);
    target_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
    EXPECT_EQ(stub.count("vCont;c"), 1); // sent without a probe
    remote_protocol_vcont.detect = saved;
    close_all();
  }
  // "vCont" forced off: the older packets at once.
  {
    enum auto_boolean saved = remote_protocol_vcont.detect;
    remote_protocol_vcont.detect = AUTO_BOOLEAN_FALSE;
    FakeStub stub(script("{\"match\": \"s\", \"exact\": true, \"reply\": \"S05\"}"));
    ASSERT_EQ(open(stub), "");
    target_resume(minus_one_ptid, 1, TARGET_SIGNAL_0);
    target_waitstatus ws;
    target_wait(minus_one_ptid, &ws);
    EXPECT_EQ(stub.count("vCont"), 0);
    EXPECT_EQ(stub.count("s"), 1);
    remote_protocol_vcont.detect = saved;
  }
}

TEST_F(RemoteTargetTest, MonitorCommands)
{
  const struct {
    std::string reply, then;
    std::string output, error;
  } cases[] = {
      {"O6f6e650a", "\"OK\"", "one\n", ""},
      {"74776f0a", "", "two\n", ""},
      {"", "", "", "Target does not support this command\n"},
      {"E01", "", "", "Protocol error with Rcmd"},
      {"OK", "", "", ""},
  };
  for (const auto &c : cases) {
    FakeStub stub(script("{\"match\": \"qRcmd,68656c70\", \"reply\": \"" + c.reply + "\"" +
                         (c.then.empty() ? "" : ", \"then\": [" + c.then + "]") + "}"));
    ASSERT_EQ(open(stub), "");
    ui_file *out = mem_fileopen();
    EXPECT_EQ(error_of([&] { current_target.to_rcmd(const_cast<char *>("help"), out); }), c.error)
        << c.reply;
    EXPECT_EQ(contents(out) + targ(), c.output) << c.reply;
    ui_file_delete(out);
    ui_file_rewind(targ_);
    close_all();
  }
  std::string huge(400, 'a');
  FakeStub stub(script(""));
  ASSERT_EQ(open(stub), "");
  EXPECT_EQ(error_of([&] { current_target.to_rcmd(const_cast<char *>(huge.c_str()), kiv_stdout); }),
            "\"monitor\" command ``" + huge + "'' is too long\n");
}

TEST_F(RemoteTargetTest, SymbolQueries)
{
  // "main" is not known without a program: the stub is told so.
  FakeStub stub(script("{\"match\": \"qSymbol::\", \"exact\": true, \"reply\": "
                       "\"qSymbol:6d61696e\"},"
                       "{\"match\": \"qSymbol::6d61696e\", \"reply\": \"OK\"}"));
  ASSERT_EQ(open(stub), "");
  remote_answer_symbol_queries();
  EXPECT_EQ(stub.count("qSymbol::6d61696e"), 1);
  EXPECT_EQ(remote_protocol_qSymbol.support, PACKET_ENABLE);
}

TEST_F(RemoteTargetTest, AuxiliaryVector)
{
  FakeStub stub(script("{\"match\": \"qPart:auxv:read::0,\", \"reply\": \"0102030405060708\"},"
                       "{\"match\": \"qPart:auxv:read::8,\", \"reply\": \"OK\"}"));
  ASSERT_EQ(open(stub), "");
  unsigned char buf[64];
  EXPECT_EQ(target_read_partial(&current_target, TARGET_OBJECT_AUXV, nullptr, buf, 0, 64), 8);
  EXPECT_EQ(buf[7], 8);
}

// A stub that serves the auxiliary vector only as "qXfer:auxv:read": the
// reply is binary, so bytes above 0x7f and the escaped '#', '$', '}' and
// '*' must arrive whole (the checksum is over the eight-bit bytes) and a
// run-length run must expand.
TEST_F(RemoteTargetTest, AuxiliaryVectorInBinary)
{
  // 80 ff '#' '$' '}' '*' 00 7f, then fe repeated four times by "*"
  // with count ' ' (3 more), then a second piece with the last byte.
  const std::string first = "m\\u0080\\u00ff}\\u0003}\\u0004}]}\\n\\u0000\\u007f\\u00fe* ";
  FakeStub stub(script("{\"match\": \"qXfer:auxv:read::0,\", \"reply\": \"" + first +
                       "\", \"times\": 2},"
                       "{\"match\": \"qXfer:auxv:read::c,\", \"reply\": \"l\\u00c3\"}"));
  ASSERT_EQ(open(stub), "");
  const unsigned char want[] = {0x80, 0xff, '#',  '$',  '}',  '*', 0x00,
                                0x7f, 0xfe, 0xfe, 0xfe, 0xfe, 0xc3};
  for (int round = 0; round < 2; round++) {
    unsigned char buf[64] = {};
    ASSERT_EQ(target_read_partial(&current_target, TARGET_OBJECT_AUXV, nullptr, buf, 0, 64),
              static_cast<LONGEST>(sizeof want))
        << "round " << round;
    EXPECT_EQ(memcmp(buf, want, sizeof want), 0) << "round " << round;
  }
  // The old request was tried once on this connection, then no more.
  EXPECT_EQ(stub.count("qPart:auxv:read"), 1);
  EXPECT_EQ(stub.count("qXfer:auxv:read"), 4);
  EXPECT_FALSE(stub.has_event("bad_checksum"));
}

TEST_F(RemoteTargetTest, BadBinaryAuxiliaryVectorReplies)
{
  struct Case {
    const char *what;
    std::string rule; // the reply to the first "qXfer:auxv:read"
    LONGEST result;   // the read's result when it gives no error
    const char *error;
  };
  const Case cases[] = {
      {"escape at the end", "\"reply\": \"l}\"", 0,
       "Remote reply to an auxiliary-vector read ends inside an escape"},
      {"more than asked for", "\"reply\": \"l" + std::string(9, 'x') + "\"", 0,
       "Remote reply to an auxiliary-vector read holds more than the 8 bytes asked for"},
      {"error reply", "\"reply\": \"E01\"", -1, nullptr},
      {"unknown to the stub", "\"reply\": \"\"", -1, nullptr},
      {"bad checksum, resent", "\"reply\": \"l\\u0090\\u00a0\", \"fault\": \"badsum\"", 2, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FakeStub stub(script("{\"match\": \"qXfer:auxv:read\", " + c.rule + "}"));
    ASSERT_EQ(open(stub), "");
    unsigned char buf[8] = {};
    LONGEST got = 0;
    std::string err = error_of([&] {
      got = target_read_partial(&current_target, TARGET_OBJECT_AUXV, nullptr, buf, 0, 8);
    });
    EXPECT_EQ(err, c.error != nullptr ? c.error : "");
    if (c.error == nullptr) {
      EXPECT_EQ(got, c.result);
    }
    if (c.result == 2) {
      EXPECT_EQ(buf[1], 0xa0);
    }
    close_all();
  }
  // Turned off by the user: neither request goes out.
  enum auto_boolean saved = remote_protocol_qPart_auxv.detect;
  remote_protocol_qPart_auxv.detect = AUTO_BOOLEAN_FALSE;
  FakeStub stub(script(""));
  ASSERT_EQ(open(stub), "");
  unsigned char buf[8];
  EXPECT_EQ(target_read_partial(&current_target, TARGET_OBJECT_AUXV, nullptr, buf, 0, 8), -1);
  EXPECT_EQ(stub.count("qPart:auxv"), 0);
  EXPECT_EQ(stub.count("qXfer:auxv"), 0);
  remote_protocol_qPart_auxv.detect = saved;
}

} // namespace
