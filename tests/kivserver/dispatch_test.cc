// The command loop's dispatch table over a scripted low target: every
// packet kind the server answers, the resume lists it builds, the end of
// the program, and malformed requests, each of which gets an error reply.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "server/server-signals.h"
#include "tests/kivserver/fake-target.h"

namespace {

class Dispatch : public ::testing::Test {
 protected:
  fake_world world;
  char reply[PBUFSIZ];
  void SetUp() override { install_fake_target(&world); }
  void TearDown() override { server_clear_threads(); }
  std::string ask(const std::string &req, after_packet expect = after_packet::reply)
  {
    EXPECT_EQ(handle_packet(req.c_str(), (int)req.size(), reply), expect) << req;
    return reply;
  }
  void set_reg(int thread, int regno, uint32_t v)
  {
    memcpy(&world.regs[thread][register_byte_offset(regno)], &v, 4);
  }
};

bool same(const resume_entry &a, const resume_entry &b)
{
  return a.thread == b.thread && a.leave_stopped == b.leave_stopped && a.step == b.step &&
         a.sig == b.sig;
}

TEST_F(Dispatch, SimpleRequests)
{
  struct {
    const char *req;
    const char *reply;
  } cases[] = {
      {"Hg100", "OK"},
      {"Hc-1", "OK"},
      {"Hs100", "OK"},
      {"Hx100", ""},
      {"T100", "OK"},
      {"T200", "E01"},
      {"vCont?", "vCont;c;C;s;S"},
      {"vFile:open:", ""},
      {"qfThreadInfo", "m100"},
      {"qsThreadInfo", "l"},
      {"qsThreadInfo", "l"},
      {"qSymbol::", "OK"},
      {"qOffsets", ""},
      {"qC", ""},
      {"Z0,8048000,1", ""},
      {"p8", ""},
      {"P8=00000000", ""},
      {"X8048000,0:", ""},
      {"R00", ""},
      {"j", ""},
      {"d", "d"},
      {"d", "d"},
  };
  for (auto &c : cases)
    EXPECT_EQ(ask(c.req), c.reply) << c.req;
  EXPECT_EQ(world.calls.back(), "symbols");
  EXPECT_EQ(server_verbose, 0);
}

TEST_F(Dispatch, ThreadListWalksEveryThread)
{
  world.thread_ids = {0x100, 0x1a2, 0x1a3};
  install_fake_target(&world);
  EXPECT_EQ(ask("qfThreadInfo"), "m100");
  EXPECT_EQ(ask("qsThreadInfo"), "m1a2");
  EXPECT_EQ(ask("qsThreadInfo"), "m1a3");
  EXPECT_EQ(ask("qsThreadInfo"), "l");
  EXPECT_EQ(ask("qfThreadInfo"), "m100");
}

TEST_F(Dispatch, MalformedRequestsGetAnErrorReply)
{
  const char *bad[] = {
      "m",
      "m8048000",
      "m8048000,",
      "mzz,4",
      "m8048000,10000",
      "m,4",
      "M8048000,2:aa",
      "M8048000,1:zz",
      "M8048000",
      "M8048000,1",
      "M8048000,1:aabb",
      "C",
      "C0",
      "Cxz",
      "C05;8048000",
      "S5",
      "c8048000",
      "s1",
      "Hgzz",
      "Hg",
      "Hc1g",
      "g1",
      "T",
      "Tzz",
      "T123456789",
      "qPart:auxv:read::x,4",
      "qPart:auxv:read::0,",
      "GZZ",
  };
  for (const char *b : bad)
    EXPECT_EQ(ask(b), "E01") << b;
  // None of them resumed the program.
  EXPECT_TRUE(world.resumes.empty());
}

TEST_F(Dispatch, OverflowedPacketGetsAnErrorReply)
{
  server_packet_overflow = true;
  EXPECT_EQ(ask("M8048000,10:0000"), "E01");
  EXPECT_FALSE(server_packet_overflow);
  EXPECT_EQ(ask("?").substr(0, 3), "T05");
}

TEST_F(Dispatch, RegisterBlockReadAndPartialWrite)
{
  set_reg(0x100, 0, 0x11223344);
  set_reg(0x100, 1, 0x55667788);
  set_reg(0x100, 8, 0x08048000);
  std::string g = ask("g");
  ASSERT_EQ(g.size(), 624u);
  EXPECT_EQ(g.substr(0, 16), "4433221188776655");
  EXPECT_EQ(g.substr(64, 8), "00800408");

  testing::internal::CaptureStderr();
  EXPECT_EQ(ask("Gaaaaaaaabbbbbbbb"), "OK");
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "Wrong sized register packet (expected 624 bytes, got 16)"),
            std::string::npos);
  g = ask("g");
  EXPECT_EQ(g.substr(0, 16), "aaaaaaaabbbbbbbb");
  EXPECT_EQ(g.substr(64, 8), "00800408");
  // The change reaches the program once, when it is resumed.
  EXPECT_EQ(world.saves, 0);
  int loads = world.loads;
  ask("c");
  EXPECT_EQ(world.saves, 1);
  uint32_t eax;
  memcpy(&eax, &world.regs[0x100][0], 4);
  EXPECT_EQ(eax, 0xaaaaaaaau);
  // The stop reply fetched the registers afresh, once.
  EXPECT_EQ(world.loads, loads + 1);
  ask("g");
  EXPECT_EQ(world.loads, loads + 1);
}

TEST_F(Dispatch, MemoryReadsAndWrites)
{
  for (int i = 0; i < 4; i++)
    world.mem[0x10 + (size_t)i] = (unsigned char)(0xa0 + i);
  EXPECT_EQ(ask("m8048010,4"), "a0a1a2a3");
  EXPECT_EQ(ask("m8048010,0"), "");
  EXPECT_EQ(ask("m7000000,4"), "E01");
  EXPECT_EQ(ask("m80480fe,4"), "E01");
  EXPECT_EQ(ask("M8048020,3:010203"), "OK");
  EXPECT_EQ(world.mem[0x22], 0x03);
  EXPECT_EQ(ask("M7000000,1:00"), "E01");
  // A read is clamped to what one reply carries.
  world.mem.assign(0x1000, 0x5a);
  EXPECT_EQ(ask("m8048000,ffff").size(), 2u * ((PBUFSIZ - 1) / 2));
}

TEST_F(Dispatch, ResumePacketsBuildResumeLists)
{
  struct {
    const char *req;
    std::vector<resume_entry> list;
  } cases[] = {
      {"c", {{-1, 0, 0, 0}}},
      {"s", {{0x100, 0, 1, 0}, {-1, 0, 0, 0}}},
      {"C0b", {{0x100, 0, 0, SIGSEGV}, {-1, 0, 0, 0}}},
      {"S1e", {{0x100, 0, 1, SIGUSR1}, {-1, 0, 0, 0}}},
      {"C0a", {{0x100, 0, 0, SIGBUS}, {-1, 0, 0, 0}}},
      {"vCont;c", {{-1, 0, 0, 0}}},
      {"vCont;s:100;c", {{0x100, 0, 1, 0}, {-1, 0, 0, 0}}},
      {"vCont;c:100", {{0x100, 0, 0, 0}, {-1, 1, 0, 0}}},
      {"vCont;C0b:100;c", {{0x100, 0, 0, SIGSEGV}, {-1, 0, 0, 0}}},
      {"vCont;s;c", {{-1, 0, 0, 0}}},
      // -1 names every thread, 0 any one (the current thread).
      {"vCont;s:-1", {{-1, 0, 1, 0}}},
      {"vCont;c:-1", {{-1, 0, 0, 0}}},
      {"vCont;s:100;c:-1", {{0x100, 0, 1, 0}, {-1, 0, 0, 0}}},
      {"vCont;c:0", {{0x100, 0, 0, 0}, {-1, 1, 0, 0}}},
      {"vCont;s:0;c", {{0x100, 0, 1, 0}, {-1, 0, 0, 0}}},
  };
  for (auto &c : cases) {
    world.resumes.clear();
    server.cont_thread = 0;
    std::string r = ask(c.req);
    EXPECT_EQ(r.substr(0, 3), "T05") << c.req;
    ASSERT_EQ(world.resumes.size(), 1u) << c.req;
    const auto &got = world.resumes[0];
    ASSERT_EQ(got.size(), c.list.size()) << c.req;
    for (size_t i = 0; i < got.size(); i++)
      EXPECT_TRUE(same(got[i], c.list[i])) << c.req << " entry " << i;
  }
}

TEST_F(Dispatch, VContSelectsTheContinueThread)
{
  world.thread_ids = {0x100, 0x1a2};
  install_fake_target(&world);
  ask("vCont;c:1a2");
  EXPECT_EQ(server.cont_thread, 0x1a2);
  ASSERT_EQ(world.resumes.size(), 1u);
  EXPECT_TRUE(same(world.resumes[0].back(), {-1, 1, 0, 0}));
  ask("vCont;s:1a2;c");
  EXPECT_EQ(server.cont_thread, -1);
  // A specific continue thread makes "c" name it and leave the others.
  ask("Hc1a2");
  world.resumes.clear();
  ask("c");
  ASSERT_EQ(world.resumes[0].size(), 2u);
  EXPECT_TRUE(same(world.resumes[0][0], {0x1a2, 0, 0, 0}));
  EXPECT_TRUE(same(world.resumes[0][1], {-1, 1, 0, 0}));
}

TEST_F(Dispatch, MalformedVContResumesNothing)
{
  const char *bad[] = {"vCont;x", "vCont;C",  "vCont;C9",  "vCont;c:",  "vCont;c:1a2x",
                       "vCont;",  "vCont;cc", "vCont;C99", "vCont;c:zz"};
  for (const char *b : bad)
    EXPECT_EQ(ask(b), "") << b;
  EXPECT_TRUE(world.resumes.empty());
}

TEST_F(Dispatch, VContForAThreadThatDoesNotExistIsAnError)
{
  // The only thread is 0x100: an action naming another resumes nothing,
  // neither that thread nor the others.
  const char *missing[] = {"vCont;c:1", "vCont;s:1a2;c", "vCont;c:100;s:1"};
  for (const char *m : missing)
    EXPECT_EQ(ask(m), "E01") << m;
  EXPECT_TRUE(world.resumes.empty());
}

// Selecting a thread that does not exist is an error that leaves the
// selection as it was: a later "c" resumes what it resumed before, and "g"
// reads the thread it read before, never some other thread in its place.
TEST_F(Dispatch, SelectingAThreadThatDoesNotExistIsAnError)
{
  world.thread_ids = {0x100, 0x1a2};
  install_fake_target(&world);
  ASSERT_EQ(ask("Hg1a2"), "OK");
  ASSERT_EQ(ask("Hc-1"), "OK");
  const char *missing[] = {"Hg1", "Hc1", "Hs1", "Hc2a2"};
  for (const char *m : missing)
    EXPECT_EQ(ask(m), "E01") << m;
  EXPECT_EQ(server.general_thread, 0x1a2);
  EXPECT_EQ(server.cont_thread, -1);
  world.resumes.clear();
  ask("c");
  ASSERT_EQ(world.resumes.size(), 1u);
  ASSERT_EQ(world.resumes[0].size(), 1u);
  EXPECT_TRUE(same(world.resumes[0][0], {-1, 0, 0, 0}));
  // Every thread and any thread are always there.
  EXPECT_EQ(ask("Hc0"), "OK");
  EXPECT_EQ(ask("Hg-1"), "OK");
}

TEST_F(Dispatch, ProgramEndInOrdinaryMode)
{
  world.stops = {{'W', 3}};
  EXPECT_EQ(ask("c"), "W03");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(check_program_end());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Child exited with status 3"), std::string::npos);
  EXPECT_NE(err.find("KIVserver exiting"), std::string::npos);
}

TEST_F(Dispatch, SignalEndReportsProtocolNumber)
{
  world.stops = {{'X', SIGUSR1}};
  EXPECT_EQ(ask("c"), "X1e");
}

TEST_F(Dispatch, ExtendedModeRestartsTheProgram)
{
  EXPECT_EQ(ask("!").substr(0, 3), "T05");
  EXPECT_EQ(server.extended, 1);
  world.stops = {{'W', 0}, {'T', 5}};
  EXPECT_EQ(ask("c"), "W00");
  world.calls.clear();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(check_program_end());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(world.calls, (std::vector<std::string>{"kill", "start /bin/prog"}));
  EXPECT_EQ(ask("?").substr(0, 3), "T05");

  world.calls.clear();
  testing::internal::CaptureStderr();
  ask("k", after_packet::no_reply);
  ask("R", after_packet::no_reply);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(world.calls,
            (std::vector<std::string>{"kill", "start /bin/prog", "kill", "start /bin/prog"}));
}

TEST_F(Dispatch, KillInOrdinaryModeExits)
{
  EXPECT_EQ(ask("R"), "");
  testing::internal::CaptureStderr();
  ask("k", after_packet::exit_ok);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Killing inferior\n");
}

TEST_F(Dispatch, AttachedServerIgnoresExtendedModeAndDetaches)
{
  install_fake_target(&world, false);
  server_attach_program(0x100);
  EXPECT_EQ(ask("!"), "");
  EXPECT_EQ(server.extended, 0);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  server_use_connection(sv[0]);
  ASSERT_EQ(write(sv[1], "+", 1), 1);
  testing::internal::CaptureStderr();
  ask("D", after_packet::detach_exit);
  testing::internal::GetCapturedStderr();
  char buf[16] = {};
  EXPECT_GT(read(sv[1], buf, sizeof buf - 1), 0);
  EXPECT_STREQ(buf, "$OK#9a");
  EXPECT_EQ(world.calls.back(), "detach");
  server_close_connection();
  close(sv[1]);
}

TEST_F(Dispatch, AttachFailureIsAnError)
{
  install_fake_target(&world, false);
  testing::internal::CaptureStderr();
  EXPECT_THROW(server_attach_program(999), server_error);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Attaching not supported on this target\n");
}

TEST_F(Dispatch, AuxiliaryVectorReads)
{
  world.auxv = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(ask("qPart:auxv:read::0,4"), "01020304");
  EXPECT_EQ(ask("qPart:auxv:read::4,10"), "0506");
  EXPECT_EQ(ask("qPart:auxv:read::6,10"), "OK");
  EXPECT_EQ(ask("qPart:auxv:read::7,10"), "E01");
}

TEST(CommandLine, UsageErrorsAndForms)
{
  struct {
    std::vector<const char *> argv;
    bool ok;
    int pid;
    size_t nprog;
  } cases[] = {
      {{"kivserver"}, false, 0, 0},
      {{"kivserver", ":2345"}, false, 0, 0},
      {{"kivserver", ":2345", "prog"}, true, 0, 1},
      {{"kivserver", ":2345", "prog", "a", "b"}, true, 0, 3},
      {{"kivserver", ":2345", "--attach", "123"}, true, 123, 0},
      {{"kivserver", ":2345", "--attach"}, false, 0, 0},
      {{"kivserver", ":2345", "--attach", "0"}, false, 0, 0},
      {{"kivserver", ":2345", "--attach", "12x"}, false, 0, 0},
      {{"kivserver", ":2345", "--attach", "12", "13"}, false, 0, 0},
      {{"kivserver", ":2345", "--attach", "-5"}, false, 0, 0},
  };
  for (auto &c : cases) {
    const char *comm;
    int pid = -1;
    std::vector<std::string> prog;
    bool ok = parse_command_line((int)c.argv.size(), const_cast<char **>(c.argv.data()), &comm,
                                 &pid, &prog);
    EXPECT_EQ(ok, c.ok) << c.argv.size();
    if (ok) {
      EXPECT_EQ(pid, c.pid);
      EXPECT_EQ(prog.size(), c.nprog);
    }
  }
}

TEST(Signals, HostAndProtocolNumbers)
{
  struct {
    int host, proto;
  } cases[] = {{SIGHUP, 1},   {SIGINT, 2},   {SIGTRAP, 5},  {SIGBUS, 10},  {SIGSEGV, 11},
               {SIGUSR1, 30}, {SIGUSR2, 31}, {SIGCHLD, 20}, {SIGCONT, 19}, {SIGSTOP, 17},
               {SIGTSTP, 18}, {SIGURG, 16},  {SIGIO, 23},   {SIGPWR, 32},  {SIGSYS, 12},
               {33, 45},      {63, 75},      {32, 77},      {64, 78}};
  for (auto &c : cases) {
    EXPECT_EQ(server_signal_from_host(c.host), c.proto) << c.host;
    EXPECT_EQ(server_signal_to_host(c.proto), c.host) << c.proto;
  }
  // Every host signal that has a protocol number comes back unchanged.
  for (int h = 1; h <= 64; h++) {
    int p = server_signal_from_host(h);
    if (p != 143) {
      EXPECT_EQ(server_signal_to_host(p), h) << h;
    }
  }
  EXPECT_EQ(server_signal_to_host(7), 0);   // EMT: none on this host
  EXPECT_EQ(server_signal_to_host(150), 0); // unknown
  EXPECT_EQ(server_signal_from_host(16), 143);
}

} // namespace

namespace {

// The command loop over a socket pair: the stream the debugger sent is
// written up front and ends with end of file.
std::string run_loop(const std::string &input, bool *ended, int *status)
{
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  EXPECT_EQ(write(sv[1], input.data(), input.size()), (ssize_t)input.size());
  shutdown(sv[1], SHUT_WR);
  server_use_connection(sv[0]);
  testing::internal::CaptureStderr();
  *ended = command_loop(status);
  testing::internal::GetCapturedStderr();
  server_close_connection();
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = recv(sv[1], buf, sizeof buf, MSG_DONTWAIT)) > 0)
    out.append(buf, (size_t)n);
  close(sv[1]);
  return out;
}

TEST_F(Dispatch, LoopNaksABadChecksumDigitAndGoesOn)
{
  bool ended;
  int status = -1;
  std::string out = run_loop("$OK#9A$?#3f", &ended, &status);
  EXPECT_FALSE(ended);
  EXPECT_EQ(out.substr(0, 6), "-+$T05") << out;
}

TEST_F(Dispatch, LoopEndsOnEmptyPacketAndOnKill)
{
  bool ended;
  int status = -1;
  EXPECT_EQ(run_loop("$#00$?#3f", &ended, &status), "+");
  EXPECT_FALSE(ended);
  EXPECT_EQ(run_loop("$k#6b", &ended, &status), "+");
  EXPECT_TRUE(ended);
  EXPECT_EQ(status, 0);
}

// The thread library's ids are addresses: on i386 they often have the top
// bit set, and some debuggers send those negated.
TEST_F(Dispatch, ThreadIdsWithTheTopBitSet)
{
  const int a = (int)0xf7702b40u, b = (int)0x08d91380u;
  world.thread_ids = {b, a};
  install_fake_target(&world);
  EXPECT_EQ(ask("qfThreadInfo"), "m8d91380");
  EXPECT_EQ(ask("qsThreadInfo"), "mf7702b40");
  struct {
    const char *req;
    const char *reply;
  } cases[] = {
      {"Tf7702b40", "OK"},  {"T-88fd4c0", "OK"}, {"T-88fd4c1", "E01"},
      {"T-", "E01"},        {"T-x1", "E01"},     {"T--1", "E01"},
      {"Hg-88fd4c0", "OK"}, {"Hg-", "E01"},      {"Hg1ffffffff", "E01"},
  };
  for (auto &c : cases)
    EXPECT_EQ(ask(c.req), c.reply) << c.req;

  // A continue thread with the top bit set is one thread, not "all".
  struct {
    const char *select, *resume;
    std::vector<resume_entry> list;
  } resumes[] = {
      {"Hcf7702b40", "c", {{a, 0, 0, 0}, {-1, 1, 0, 0}}},
      {"Hc-88fd4c0", "s", {{a, 0, 1, 0}, {-1, 1, 0, 0}}},
      {"Hc-1", "s", {{b, 0, 1, 0}, {-1, 0, 0, 0}}},
      {"Hc0", "c", {{-1, 0, 0, 0}}},
      {"Hc0", "vCont;c:f7702b40", {{a, 0, 0, 0}, {-1, 1, 0, 0}}},
      {"Hc0", "vCont;s:-88fd4c0;c", {{a, 0, 1, 0}, {-1, 0, 0, 0}}},
  };
  for (auto &r : resumes) {
    world.resumes.clear();
    ASSERT_EQ(ask(r.select), "OK") << r.select;
    ask(r.resume);
    ASSERT_EQ(world.resumes.size(), 1u) << r.resume;
    const auto &got = world.resumes[0];
    ASSERT_EQ(got.size(), r.list.size()) << r.select << " " << r.resume;
    for (size_t i = 0; i < got.size(); i++)
      EXPECT_TRUE(same(got[i], r.list[i])) << r.select << " " << r.resume << " entry " << i;
  }
  // The step thread counts only while no single continue thread is chosen.
  ask("Hsf7702b40");
  ask("Hc-1");
  world.resumes.clear();
  ask("s");
  EXPECT_TRUE(same(world.resumes[0][0], {a, 0, 1, 0}));
}

TEST_F(Dispatch, StopRepliesNameTheirThreadOnceThreadsAreOn)
{
  const int a = (int)0xf7702b40u;
  world.thread_ids = {0x100, a};
  install_fake_target(&world);
  set_reg(a, 8, 0x08049752);
  // Without thread support the reply names no thread.
  EXPECT_EQ(ask("?").find("thread:"), std::string::npos);
  using_threads = 1;
  EXPECT_EQ(ask("?"), "T0505:00000000;04:00000000;08:00000000;thread:100;");
  // A stop in another thread reports it and makes it the general thread,
  // so that "g" reads that thread's registers.
  ask("Hcf7702b40");
  std::string stop = ask("c");
  EXPECT_EQ(stop, "T0505:00000000;04:00000000;08:52970408;thread:f7702b40;");
  EXPECT_EQ(server.general_thread, a);
  EXPECT_EQ(ask("g").substr(64, 8), "52970408");
  world.stops = {{'W', 5}};
  EXPECT_EQ(ask("c"), "W05");
}

} // namespace
