// Symbol lookups for the thread-debugging library: the "qSymbol:" question
// the server sends, the debugger's answers (over a socket pair, the test
// playing the debugger), what is cached, and the library's error texts.

#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "server/packet-io.h"
#include "server/symbol-cache.h"

namespace {

std::string frame(const std::string &payload)
{
  unsigned sum = 0;
  for (unsigned char c : payload)
    sum += c;
  char cs[3];
  snprintf(cs, sizeof cs, "%02x", sum & 0xff);
  return "$" + payload + "#" + cs;
}

std::string hex(const std::string &s)
{
  std::string out;
  char b[3];
  for (unsigned char c : s) {
    snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

class SymbolLookup : public ::testing::Test {
 protected:
  int peer = -1;
  void SetUp() override
  {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    server_use_connection(sv[0]);
    peer = sv[1];
    server_verbose = 0;
    server_forget_symbols();
    server_symbol_questions_allowed = true;
  }
  void TearDown() override
  {
    server_close_connection();
    close(peer);
  }
  // Looks NAME up while the debugger's side acknowledges the question and
  // sends ANSWER (a raw byte string, or nothing when empty); what the server
  // sent comes back in *ASKED.
  int lookup(const char *name, const std::string &answer, uint64_t *addr, std::string *asked)
  {
    std::thread debugger([&] {
      std::string got;
      char c;
      // The question, up to its checksum.
      while (read(peer, &c, 1) == 1) {
        got += c;
        size_t hash = got.find('#');
        if (hash != std::string::npos && got.size() == hash + 3)
          break;
      }
      *asked = got;
      if (got.empty())
        return;
      std::string reply = "+" + answer;
      ASSERT_EQ(write(peer, reply.data(), reply.size()), (ssize_t)reply.size());
      if (answer.empty())
        shutdown(peer, SHUT_WR);
      else {
        char ack;
        ASSERT_EQ(read(peer, &ack, 1), 1);
      }
    });
    int found = server_lookup_symbol(name, addr);
    debugger.join();
    return found;
  }
};

TEST_F(SymbolLookup, AnswersOfTheDebugger)
{
  struct {
    const char *name;
    std::string answer;
    int found;
    uint64_t addr;
  } cases[] = {
      {"nptl_version", frame("qSymbol:80c9440:" + hex("nptl_version")), 1, 0x80c9440},
      {"_thread_db_sizeof_pthread", frame("qSymbol:80c95a0:" + hex("_thread_db_sizeof_pthread")), 1,
       0x80c95a0},
      // Unknown to the debugger: an empty address.
      {"__nptl_rtld_global", frame("qSymbol::" + hex("__nptl_rtld_global")), 0, 0},
      // Not an answer to the question.
      {"a", frame("OK"), 0, 0},
      {"b", frame("E01"), 0, 0},
      // No second colon, a bad digit, an address wider than 64 bits.
      {"c", frame("qSymbol:8049000"), 0, 0},
      {"d", frame("qSymbol:80x9000:64"), 0, 0},
      {"e", frame("qSymbol:12345678123456781:65"), 0, 0},
      // The connection is lost before the answer.
      {"f", "", 0, 0},
  };
  for (auto &c : cases) {
    uint64_t addr = 0xdead;
    std::string asked;
    EXPECT_EQ(lookup(c.name, c.answer, &addr, &asked), c.found) << c.name;
    EXPECT_EQ(asked, frame(std::string("qSymbol:") + hex(c.name))) << c.name;
    if (c.found)
      EXPECT_EQ(addr, c.addr) << c.name;
    else
      EXPECT_EQ(addr, 0xdeadu) << c.name;
    if (c.answer.empty())
      break;
  }
}

TEST_F(SymbolLookup, FoundSymbolsAreCachedAndUnknownOnesAskedAgain)
{
  uint64_t addr = 0;
  std::string asked;
  ASSERT_EQ(lookup("nptl_version", frame("qSymbol:80c9440:" + hex("nptl_version")), &addr, &asked),
            1);
  ASSERT_EQ(lookup("gone", frame("qSymbol::" + hex("gone")), &addr, &asked), 0);
  // From the cache: nothing goes over the connection.
  addr = 0;
  EXPECT_EQ(server_lookup_symbol("nptl_version", &addr), 1);
  EXPECT_EQ(addr, 0x80c9440u);
  // The unknown one is asked again, and may be known now.
  EXPECT_EQ(lookup("gone", frame("qSymbol:1234:" + hex("gone")), &addr, &asked), 1);
  EXPECT_EQ(asked, frame("qSymbol:" + hex("gone")));
  EXPECT_EQ(addr, 0x1234u);
  // While questions are not allowed only the cache answers.
  server_symbol_questions_allowed = false;
  EXPECT_EQ(server_lookup_symbol("gone", &addr), 1);
  EXPECT_EQ(server_lookup_symbol("never", &addr), 0);
  char c;
  EXPECT_EQ(recv(peer, &c, 1, MSG_DONTWAIT), -1) << "a question went out";
  server_symbol_questions_allowed = true;
  server_forget_symbols();
}

TEST(ThreadDbErrors, Texts)
{
  struct {
    int code;
    const char *text;
  } cases[] = {
      {0, "generic 'call succeeded'"},
      {1, "generic error"},
      {12, "application not linked with libthread"},
      {15, "debugger service failed"},
      {20, "X register set not available for this thread"},
      {21, "unknown thread_db error '21'"},
      {-3, "unknown thread_db error '-3'"},
  };
  for (auto &c : cases)
    EXPECT_STREQ(thread_db_error_text(c.code), c.text) << c.code;
}

} // namespace
