// The LWP layer over a fake kernel: each fake LWP has a queue of wait
// statuses it reports once it runs; SIGSTOPs sent to it join the queue;
// every ptrace request is logged.  The cases drive resume and wait the way
// run control does and check which event comes out, which LWPs were
// resumed with what, and what was left pending.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "debugger/targets/native/inftarg.h"
#include "debugger/targets/native/linux-nat-events.h"
#include "debugger/targets/native/linux-nat.h"
#include "debugger/targets/run/thread.h"
#include "tests/support/kiv-state.h"

namespace {

int stop_status(int sig)
{
  return (sig << 8) | 0x7f;
}
int exit_status(int code)
{
  return code << 8;
}
int extended(int event)
{
  return (event << 16) | stop_status(SIGTRAP);
}

struct fake_lwp {
  bool clone = false;
  bool running = false;
  bool alive = true;
  std::deque<int> events;         // reported in order once running
  std::deque<int> later;          // one joins the events at each resume
  unsigned long long pending = 0; // queued signals (bit N-1: signal N)
  CORE_ADDR pc = 0;
};

struct fake_kernel {
  std::map<int, fake_lwp> lwps;
  std::vector<std::string> log;
  std::set<CORE_ADDR> breakpoints;
  std::vector<std::string> exited;
  std::set<int> silent_signals;
  bool sigint_passed = false;
  int rand_value = 0;
  int attach_errno = 0;
  int specific_wait_errno = 0;
  int interrupted_waits = 0; // specific waits that fail with EINTR first
  int suspends = 0;
  int clone_child = 0;
};
fake_kernel *k;

std::string str(const char *what, int lwp, int a = 0)
{
  return std::string(what) + " " + std::to_string(lwp) + (a ? " " + std::to_string(a) : "");
}

long f_resume(int lwp, int step, int sig)
{
  k->log.push_back(str(step ? "step" : "cont", lwp, sig));
  auto it = k->lwps.find(lwp);
  if (it == k->lwps.end()) {
    errno = ESRCH;
    return -1;
  }
  fake_lwp &l = it->second;
  l.running = true;
  if (l.events.empty() && !l.later.empty()) {
    l.events.push_back(l.later.front());
    l.later.pop_front();
  }
  // A queued signal is reported before anything else the LWP does.
  for (int s = 1; s <= 64; ++s)
    if ((l.pending >> (s - 1)) & 1) {
      l.pending &= ~(1ULL << (s - 1));
      l.events.push_front(stop_status(s));
      break;
    }
  return 0;
}
long f_attach(int lwp)
{
  k->log.push_back(str("attach", lwp));
  if (k->attach_errno) {
    errno = k->attach_errno;
    return -1;
  }
  k->lwps[lwp].events.push_back(stop_status(SIGSTOP));
  k->lwps[lwp].running = true;
  return 0;
}
long f_detach(int lwp, int sig)
{
  k->log.push_back(str("detach", lwp, sig));
  return 0;
}
long f_kill(int lwp)
{
  k->log.push_back(str("kill", lwp));
  k->lwps[lwp].events = {SIGKILL};
  k->lwps[lwp].running = true;
  return 0;
}
long f_peek(int lwp)
{
  auto it = k->lwps.find(lwp);
  if (it == k->lwps.end() || !it->second.alive) {
    errno = ESRCH;
    return -1;
  }
  return 0;
}
int f_waitpid(int pid, int *status, int flags)
{
  bool want_clone = (flags & __WCLONE) != 0;
  if (pid != -1) {
    if (k->interrupted_waits > 0) {
      --k->interrupted_waits;
      errno = EINTR;
      return -1;
    }
    if (k->specific_wait_errno) {
      errno = k->specific_wait_errno;
      return -1;
    }
    auto it = k->lwps.find(pid);
    if (it == k->lwps.end() || it->second.clone != want_clone) {
      errno = ECHILD;
      return -1;
    }
    fake_lwp &l = it->second;
    if (!l.running || l.events.empty()) {
      // The real call would block for ever; the fake refuses.
      ADD_FAILURE() << "waitpid on " << pid << " would block";
      errno = EIO;
      return -1;
    }
    *status = l.events.front();
    l.events.pop_front();
    l.running = false;
    if (WIFEXITED(*status) || WIFSIGNALED(*status))
      k->lwps.erase(it);
    return pid;
  }
  bool any = false;
  for (auto &[id, l] : k->lwps) {
    if (l.clone != want_clone)
      continue;
    any = true;
    if (l.running && !l.events.empty()) {
      *status = l.events.front();
      l.events.pop_front();
      l.running = false;
      const int reaped = id; // the key goes with an erased entry
      if (WIFEXITED(*status) || WIFSIGNALED(*status))
        k->lwps.erase(reaped);
      return reaped;
    }
  }
  if (!any) {
    errno = ECHILD;
    return -1;
  }
  return 0;
}
int f_signal(int lwp, int sig)
{
  k->log.push_back(str("tkill", lwp, sig));
  auto it = k->lwps.find(lwp);
  if (it == k->lwps.end()) {
    errno = ESRCH;
    return -1;
  }
  it->second.events.push_back(stop_status(sig));
  return 0;
}
void f_block(void)
{
}
void f_restore(void)
{
}
void f_suspend(void)
{
  if (++k->suspends > 50)
    error("fake kernel: nothing will ever report");
}
int f_sets(int lwp, unsigned long long *pending, unsigned long long *blocked,
           unsigned long long *ignored)
{
  *pending = k->lwps[lwp].pending;
  *blocked = *ignored = 0;
  return 0;
}
void f_extended(int, int status, target_waitstatus *ev)
{
  if ((status >> 16) == 3 /* clone */) {
    ev->kind = TARGET_WAITKIND_SPURIOUS;
    ev->value.related_pid = k->clone_child;
  } else {
    ev->kind = TARGET_WAITKIND_FORKED;
    ev->value.related_pid = 4242;
  }
}
int f_silent(int sig)
{
  return k->silent_signals.count(sig);
}
int f_sigint_passed(void)
{
  return k->sigint_passed;
}
CORE_ADDR f_read_pc(ptid_t p)
{
  return k->lwps[ptid_get_lwp(p)].pc;
}
void f_write_pc(CORE_ADDR pc, ptid_t p)
{
  k->log.push_back(str("setpc", ptid_get_lwp(p), (int)pc));
  k->lwps[ptid_get_lwp(p)].pc = pc;
}
int f_bp(CORE_ADDR pc)
{
  return k->breakpoints.count(pc);
}
void f_exited(ptid_t p)
{
  k->exited.push_back(std::to_string(ptid_get_lwp(p)));
}
int f_rand(void)
{
  return k->rand_value;
}

lwp_system fake_system = {f_resume,   f_attach,   f_detach, f_kill,          f_peek,
                          f_waitpid,  f_signal,   f_block,  f_restore,       f_suspend,
                          f_sets,     f_extended, f_silent, f_sigint_passed, f_read_pc,
                          f_write_pc, f_bp,       1,        f_exited,        f_rand};

const int PID = 100;

class LwpTest : public KivStateTest {
 protected:
  fake_kernel kernel;
  lwp_system *saved_system = nullptr;
  ptid_t saved_inferior;

  void SetUp() override
  {
    KivStateTest::SetUp();
    k = &kernel;
    saved_system = current_lwp_system;
    current_lwp_system = &fake_system;
    saved_inferior = inferior_ptid;
    inferior_ptid = ptid_build(PID, PID, 0);
    clear_lwp_list();
  }
  void TearDown() override
  {
    clear_lwp_list();
    init_thread_list();
    current_lwp_system = saved_system;
    inferior_ptid = saved_inferior;
    k = nullptr;
    KivStateTest::TearDown();
  }

  // A traced, stopped LWP with the given queued events.
  lwp_record *lwp(int id, std::deque<int> events = {}, CORE_ADDR pc = 0)
  {
    fake_lwp &l = kernel.lwps[id];
    l.clone = id != PID;
    l.events = std::move(events);
    l.pc = pc;
    lwp_record *lp = add_lwp(ptid_build(PID, id, 0));
    lp->via_clone = l.clone;
    lp->stopped = 1;
    return lp;
  }

  ptid_t wait_all(target_waitstatus *ws) { return linux_nat_wait(minus_one_ptid, ws); }

  bool logged(const std::string &entry)
  {
    for (const auto &e : kernel.log)
      if (e == entry)
        return true;
    return false;
  }
};

TEST_F(LwpTest, ListKeepsCountsAndLooksUpByLwp)
{
  lwp(PID);
  EXPECT_EQ(num_lwps, 1);
  EXPECT_EQ(multi_lwp, 0);
  lwp(101);
  EXPECT_EQ(num_lwps, 2);
  EXPECT_EQ(multi_lwp, 1);
  EXPECT_EQ(lwp_lookup(pid_to_ptid(101))->ptid.lwp, 101);
  EXPECT_EQ(lwp_lookup(ptid_build(PID, PID, 0))->ptid.lwp, PID);
  EXPECT_EQ(lwp_lookup(pid_to_ptid(999)), nullptr);
  remove_lwp(ptid_build(PID, 101, 0));
  remove_lwp(ptid_build(PID, 555, 0)); // absent: nothing
  EXPECT_EQ(num_lwps, 1);
  EXPECT_EQ(multi_lwp, 1); // stays until the list is cleared
  EXPECT_EQ(std::string(lwp_layer_pid_to_str(ptid_build(PID, 77, 0))), "LWP 77");
}

TEST_F(LwpTest, SingleLwpReportsBareProcessId)
{
  lwp(PID, {stop_status(SIGTRAP)})->resumed = 1;
  linux_nat_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
  target_waitstatus ws;
  ptid_t got = wait_all(&ws);
  EXPECT_TRUE(ptid_equal(got, pid_to_ptid(PID)));
  EXPECT_EQ(ws.kind, TARGET_WAITKIND_STOPPED);
  EXPECT_EQ(ws.value.sig, TARGET_SIGNAL_TRAP);
  EXPECT_TRUE(ptid_equal(trap_ptid, pid_to_ptid(PID)));
}

TEST_F(LwpTest, SimultaneousBreakpointHitIsPushedBack)
{
  kernel.breakpoints = {0x8000};
  lwp(PID, {stop_status(SIGTRAP)}, 0x8001);
  lwp(101, {stop_status(SIGTRAP)}, 0x8001);
  kernel.rand_value = 0; // the first SIGTRAP from the head: LWP 101
  linux_nat_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
  target_waitstatus ws;
  ptid_t got = wait_all(&ws);
  EXPECT_EQ(ws.value.sig, TARGET_SIGNAL_TRAP);
  int other = got.lwp == PID ? 101 : PID;
  EXPECT_TRUE(logged(str("setpc", other, 0x8000)));
  EXPECT_EQ(lwp_lookup(pid_to_ptid(other))->status, 0);
  EXPECT_TRUE(ptid_equal(trap_ptid, got));
}

TEST_F(LwpTest, ChoiceAmongSigtraps)
{
  struct {
    int rand_value;
    int want; // index counted from the head of the list
  } cases[] = {{0, 0}, {0x2aaaaaab, 1}, {0x55555556, 2}, {0x7fffffff, 2}};
  for (const auto &c : cases) {
    clear_lwp_list();
    kernel.lwps.clear();
    kernel.rand_value = c.rand_value;
    lwp(PID, {stop_status(SIGTRAP)}, 0x10);
    lwp(101, {stop_status(SIGTRAP)}, 0x10);
    lwp(102, {stop_status(SIGTRAP)}, 0x10);
    // The head is the newest record: 102, 101, 100.
    linux_nat_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
    target_waitstatus ws;
    ptid_t got = wait_all(&ws);
    int order[] = {102, 101, PID};
    EXPECT_EQ(got.lwp, order[c.want]) << "rand " << c.rand_value;
  }
}

TEST_F(LwpTest, SteppingLwpWinsOverSigtraps)
{
  for (int stepper : {PID, 101, 102}) {
    clear_lwp_list();
    kernel.lwps.clear();
    lwp(PID, {stop_status(SIGTRAP)}, 0x10);
    lwp(101, {stop_status(SIGTRAP)}, 0x10);
    lwp(102, {stop_status(SIGTRAP)}, 0x10);
    linux_nat_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
    // Every LWP reports and stops; the stepping one must come out first.
    for (lwp_record *lp = lwp_chain; lp; lp = lp->next)
      lp->stepping = lp->ptid.lwp == stepper;
    target_waitstatus ws;
    EXPECT_EQ(wait_all(&ws).lwp, stepper);
  }
}

TEST_F(LwpTest, DelayedSigstopIsSwallowed)
{
  lwp_record *a = lwp(PID, {stop_status(SIGSTOP), stop_status(SIGTRAP)});
  a->sigstop_sent = 1;
  linux_nat_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
  target_waitstatus ws;
  wait_all(&ws);
  EXPECT_EQ(ws.value.sig, TARGET_SIGNAL_TRAP);
  EXPECT_EQ(a->sigstop_sent, 0);
  // Resumed once by run control and once more to discard the SIGSTOP.
  int conts = 0;
  for (const auto &e : kernel.log)
    conts += e == str("cont", PID);
  EXPECT_EQ(conts, 2);
}

TEST_F(LwpTest, SignalMetWhileStoppingIsKeptThenReported)
{
  lwp(PID, {stop_status(SIGTRAP)});
  lwp(101, {stop_status(SIGUSR1)});
  linux_nat_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
  target_waitstatus ws;
  // The main LWP's trap is the event; LWP 101 reports SIGUSR1 before the
  // SIGSTOP the layer sends it, and the signal must be kept.
  ptid_t got = linux_nat_wait(ptid_build(PID, PID, 0), &ws);
  EXPECT_EQ(got.lwp, PID);
  EXPECT_EQ(ws.value.sig, TARGET_SIGNAL_TRAP);
  lwp_record *b = lwp_lookup(pid_to_ptid(101));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->status, stop_status(SIGUSR1));
  EXPECT_EQ(b->stopped, 1);
  // Resuming everything leaves 101 stopped; the next wait reports its
  // signal.
  kernel.log.clear();
  linux_nat_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
  EXPECT_FALSE(logged(str("cont", 101)));
  got = wait_all(&ws);
  EXPECT_EQ(got.lwp, 101);
  EXPECT_EQ(ws.value.sig, TARGET_SIGNAL_USR1);
  EXPECT_EQ(b->status, 0);
}

TEST_F(LwpTest, SignalToLwpWithPendingStatusIsDeferred)
{
  lwp_record *a = lwp(PID);
  a->status = stop_status(SIGTRAP);
  std::string message =
      error_of([] { linux_nat_resume(ptid_build(PID, PID, 0), 0, TARGET_SIGNAL_USR1); });
  EXPECT_EQ(message, "");
  EXPECT_TRUE(kernel.log.empty()); // not resumed: it has an event to report
  EXPECT_EQ(a->deferred_signal, SIGUSR1);
  target_waitstatus ws;
  linux_nat_wait(ptid_build(PID, PID, 0), &ws);
  EXPECT_EQ(ws.value.sig, TARGET_SIGNAL_TRAP);
  // The next real resume delivers the signal asked for.
  kernel.lwps[PID].events = {exit_status(0)};
  linux_nat_resume(ptid_build(PID, PID, 0), 0, TARGET_SIGNAL_0);
  EXPECT_TRUE(logged(str("cont", PID, SIGUSR1)));
  EXPECT_EQ(a->deferred_signal, 0);
}

TEST_F(LwpTest, FailingSpecificWaitIsAnError)
{
  for (int err : {EIO, ECHILD}) {
    clear_lwp_list();
    kernel.lwps.clear();
    lwp(PID)->resumed = 1;
    kernel.specific_wait_errno = err;
    std::string message = error_of([] {
      target_waitstatus ws;
      linux_nat_wait(ptid_build(PID, PID, 0), &ws);
    });
    EXPECT_NE(message.find("Cannot wait for LWP 100"), std::string::npos) << message;
  }
}

TEST_F(LwpTest, InterruptedWaitsAreRetried)
{
  for (int interruptions : {1, 3}) {
    clear_lwp_list();
    kernel.lwps.clear();
    lwp(PID, {stop_status(SIGTRAP)});
    lwp(101);
    linux_nat_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
    kernel.interrupted_waits = interruptions; // while stopping 101
    target_waitstatus ws;
    ptid_t got = null_ptid;
    EXPECT_EQ(error_of([&] { got = wait_all(&ws); }), "") << interruptions;
    EXPECT_EQ(got.lwp, PID);
    lwp_record *b = lwp_lookup(pid_to_ptid(101));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->stopped && b->status == 0 && !b->sigstop_sent);
  }
}

TEST_F(LwpTest, WaitWithNothingLeftIsAnError)
{
  lwp(PID)->resumed = 1;
  kernel.lwps.clear(); // the kernel knows no children
  std::string message = error_of([] {
    target_waitstatus ws;
    linux_nat_wait(minus_one_ptid, &ws);
  });
  EXPECT_EQ(message, "No traced LWPs left to wait for.");
}

TEST_F(LwpTest, MainLwpExitIsNotReportedWhileOthersRun)
{
  lwp(PID, {exit_status(0)});
  lwp(101);
  add_thread(ptid_build(PID, 101, 0));
  inferior_ptid = ptid_build(PID, 101, 0);
  add_thread(ptid_build(PID, PID, 0));
  linux_nat_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
  // 101 runs without an event; it traps only after its next resume.
  kernel.lwps[101].later = {stop_status(SIGTRAP)};
  target_waitstatus ws;
  ptid_t got = null_ptid;
  EXPECT_EQ(error_of([&] { got = wait_all(&ws); }), "");
  EXPECT_EQ(got.lwp, 101);
  EXPECT_EQ(ws.kind, TARGET_WAITKIND_STOPPED);
  EXPECT_EQ(ws.value.sig, TARGET_SIGNAL_TRAP);
  EXPECT_EQ(num_lwps, 1);
  EXPECT_EQ(lwp_lookup(pid_to_ptid(PID)), nullptr);
  EXPECT_EQ(kernel.exited, std::vector<std::string>{"100"});
  // 101 was stopped with a SIGSTOP and resumed while the exit was handled.
  EXPECT_TRUE(logged(str("tkill", 101, SIGSTOP)));
}

TEST_F(LwpTest, LastLwpExitIsReportedWhateverTheCode)
{
  // An exit with code 0 has the wait status 0, which must not be taken for
  // "no status yet".
  for (int code : {0, 3}) {
    clear_lwp_list();
    kernel.lwps.clear();
    lwp(101, {exit_status(0)});
    lwp(PID, {exit_status(code)});
    inferior_ptid = ptid_build(PID, PID, 0);
    linux_nat_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
    target_waitstatus ws{};
    ptid_t got = null_ptid;
    // The thread's exit is absorbed, the process's is the event.
    EXPECT_EQ(error_of([&] { got = wait_all(&ws); }), "") << code;
    EXPECT_EQ(ws.kind, TARGET_WAITKIND_EXITED) << code;
    EXPECT_EQ(ws.value.integer, code);
    EXPECT_EQ(got.lwp, PID);
    EXPECT_EQ(num_lwps, 1);
  }
}

TEST_F(LwpTest, ExtendedEvents)
{
  // A clone is absorbed: the new LWP is recorded stopped and the parent
  // continued to its next event.
  kernel.clone_child = 101;
  kernel.lwps[101].clone = true;
  lwp(PID, {extended(3), stop_status(SIGTRAP)});
  linux_nat_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
  target_waitstatus ws;
  ptid_t got = wait_all(&ws);
  EXPECT_EQ(ws.value.sig, TARGET_SIGNAL_TRAP);
  EXPECT_EQ(got.lwp, PID);
  lwp_record *child = lwp_lookup(pid_to_ptid(101));
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(child->stopped && child->via_clone && !child->resumed);
  EXPECT_EQ(multi_lwp, 1);
  // A fork is reported as the layer's pending event.
  kernel.lwps[PID].events = {extended(1)};
  linux_nat_resume(ptid_build(PID, PID, 0), 0, TARGET_SIGNAL_0);
  linux_nat_wait(ptid_build(PID, PID, 0), &ws);
  EXPECT_EQ(ws.kind, TARGET_WAITKIND_FORKED);
  EXPECT_EQ(ws.value.related_pid, 4242);
}

TEST_F(LwpTest, NewCloneStoppingBeforeItsParentReportsIsRemembered)
{
  lwp(PID, {stop_status(SIGTRAP)});
  kernel.lwps[105].clone = true; // not yet known to the layer
  kernel.lwps[105].running = true;
  kernel.lwps[105].events = {stop_status(SIGSTOP)};
  linux_nat_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
  target_waitstatus ws;
  EXPECT_TRUE(ptid_equal(wait_all(&ws), pid_to_ptid(PID))); // one LWP: bare id
  EXPECT_EQ(ws.value.sig, TARGET_SIGNAL_TRAP);
  EXPECT_EQ(lwp_lookup(pid_to_ptid(105)), nullptr);
  // The clone event's handler finds its stop already taken.
  EXPECT_EQ(pid_list_take(&stopped_pids, 105), 1);
}

TEST_F(LwpTest, SilentlyPassedSignalIsRedeliveredAtOnce)
{
  kernel.silent_signals = {SIGALRM};
  lwp(PID, {stop_status(SIGALRM), stop_status(SIGTRAP)});
  linux_nat_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
  target_waitstatus ws;
  wait_all(&ws);
  EXPECT_EQ(ws.value.sig, TARGET_SIGNAL_TRAP);
  EXPECT_TRUE(logged(str("cont", PID, SIGALRM)));
}

TEST_F(LwpTest, KeyboardInterruptCopiesAreFlushed)
{
  for (int passed : {0, 1}) {
    clear_lwp_list();
    kernel.lwps.clear();
    kernel.sigint_passed = passed;
    lwp(PID, {stop_status(SIGINT)});
    lwp(101);
    linux_nat_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
    // The terminal's SIGINT reached 101 too; the kernel has not delivered
    // it yet.
    kernel.lwps[101].pending = 1ULL << (SIGINT - 1);
    target_waitstatus ws;
    ptid_t got = wait_all(&ws);
    EXPECT_EQ(got.lwp, PID);
    EXPECT_EQ(ws.value.sig, TARGET_SIGNAL_INT);
    lwp_record *b = lwp_lookup(pid_to_ptid(101));
    if (!passed) {
      EXPECT_EQ(kernel.lwps[101].pending, 0u);
      EXPECT_EQ(b->status, 0);
    } else {
      // Passed to the program: 101's copy stays for it.
      EXPECT_NE(kernel.lwps[101].pending, 0u);
      EXPECT_EQ(b->status, 0);
    }
  }
}

TEST_F(LwpTest, AttachingAnLwp)
{
  kernel.lwps[101].clone = true;
  kernel.attach_errno = EPERM;
  lwp(PID);
  std::string message = error_of([] { lin_lwp_attach_lwp(ptid_build(PID, 101, 0), 0); });
  EXPECT_EQ(message, "Can't attach LWP 101: Operation not permitted");
  EXPECT_EQ(lwp_lookup(pid_to_ptid(101)), nullptr);
  kernel.attach_errno = 0;
  lin_lwp_attach_lwp(ptid_build(PID, 101, 0), 0);
  lwp_record *lp = lwp_lookup(pid_to_ptid(101));
  ASSERT_NE(lp, nullptr);
  EXPECT_TRUE(lp->via_clone && lp->stopped);
  // Known LWPs and the main one are not attached again.
  kernel.log.clear();
  lin_lwp_attach_lwp(ptid_build(PID, 101, 0), 0);
  lin_lwp_attach_lwp(ptid_build(PID, PID, 0), 0);
  EXPECT_TRUE(kernel.log.empty());
}

TEST_F(LwpTest, DetachPassesPendingSignals)
{
  lwp(PID);
  lwp(101)->status = stop_status(SIGUSR1);
  lwp(102);
  linux_nat_detach_lwps();
  EXPECT_TRUE(logged(str("detach", 101, SIGUSR1)));
  EXPECT_TRUE(logged(str("detach", 102)));
  EXPECT_FALSE(logged(str("detach", PID)));
  EXPECT_EQ(num_lwps, 1);
}

TEST_F(LwpTest, KillReapsEveryLwp)
{
  lwp(PID);
  lwp(101);
  linux_nat_kill_lwps();
  EXPECT_TRUE(logged(str("kill", PID)));
  EXPECT_TRUE(logged(str("kill", 101)));
  EXPECT_TRUE(kernel.lwps.empty());
}

// Random event mixes over three LWPs: every wait either reports an event
// one of them queued or ends with a clear error, and leaves every LWP it
// knows stopped.
TEST_F(LwpTest, RandomEventMixesKeepTheListConsistent)
{
  const int kinds[] = {stop_status(SIGTRAP), stop_status(SIGUSR1), stop_status(SIGCHLD),
                       exit_status(0)};
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    clear_lwp_list();
    kernel.lwps.clear();
    kernel.rand_value = (int)(rng() & 0x7fffffff);
    for (int id : {PID, 101, 102}) {
      std::deque<int> events;
      for (int n = 1 + rng() % 3; n > 0; --n)
        events.push_back(kinds[rng() % 4]);
      // An LWP ends at most once, as its last event; the main one never
      // ends first here (that path has its own test).
      for (size_t e = 0; e + 1 < events.size(); ++e)
        if (WIFEXITED(events[e]))
          events[e] = stop_status(SIGTRAP);
      if (id == PID && WIFEXITED(events.back()))
        events.back() = stop_status(SIGUSR1);
      std::deque<int> queued = events;
      lwp(id)->resumed = 1;
      kernel.lwps[id].later = queued;
    }
    for (int step = 0; step < 12 && num_lwps > 0; ++step) {
      target_waitstatus ws;
      ptid_t got = null_ptid;
      std::string message = error_of([&] {
        linux_nat_resume(minus_one_ptid, 0, TARGET_SIGNAL_0);
        got = wait_all(&ws);
      });
      if (!message.empty()) {
        if (message == "fake kernel: nothing will ever report") {
          // Only right when no LWP is left stopped with script to run.
          for (auto &[id, l] : kernel.lwps) {
            lwp_record *lp = lwp_lookup(pid_to_ptid(id));
            bool left_behind = !l.running && (!l.later.empty() || !l.events.empty()) &&
                               lp != nullptr && lp->status == 0;
            EXPECT_FALSE(left_behind) << "round " << round << " lwp " << id << " step " << step;
          }
        } else {
          EXPECT_EQ(message, "No traced LWPs left to wait for.") << "round " << round;
        }
        break;
      }
      EXPECT_TRUE(ws.kind == TARGET_WAITKIND_STOPPED || ws.kind == TARGET_WAITKIND_EXITED)
          << "round " << round;
      for (lwp_record *lp = lwp_chain; lp; lp = lp->next) {
        EXPECT_TRUE(lp->stopped) << "round " << round << " lwp " << lp->ptid.lwp;
        EXPECT_FALSE(lp->sigstop_sent) << "round " << round << " lwp " << lp->ptid.lwp;
      }
      if (ws.kind == TARGET_WAITKIND_EXITED)
        break;
      // Once an LWP has run out of script it stays quiet; stop there.
      bool more = false;
      for (auto &[id, l] : kernel.lwps)
        more = more || !l.later.empty() || !l.events.empty();
      for (lwp_record *lp = lwp_chain; lp; lp = lp->next)
        more = more || lp->status != 0;
      if (!more)
        break;
    }
  }
}

// Attaching through the vector: the child target attaches, the layer
// collects the SIGSTOP and keeps it for run control's first wait.
const int ATTACHED = 300;
void fake_child_attach(char *, int)
{
  inferior_ptid = pid_to_ptid(ATTACHED);
}

TEST_F(LwpTest, AttachThroughTheVector)
{
  static bool registered = false;
  if (!registered)
    init_lwp_layer_ops();
  registered = true;
  auto saved_attach = deprecated_child_ops.to_attach;
  deprecated_child_ops.to_attach = fake_child_attach;
  struct {
    int first_status;
    const char *error;
  } cases[] = {{stop_status(SIGSTOP), ""},
               {stop_status(SIGTRAP), "Can't attach process 300: stopped by signal 5"},
               {exit_status(1), "Can't attach process 300: exited, status 1"}};
  for (const auto &c : cases) {
    clear_lwp_list();
    kernel.lwps.clear();
    kernel.lwps[ATTACHED].events = {c.first_status};
    kernel.lwps[ATTACHED].running = true;
    std::string message = error_of([] { lwp_layer_ops.to_attach(const_cast<char *>("300"), 0); });
    EXPECT_EQ(message, c.error);
    if (*c.error != 0) {
      EXPECT_EQ(num_lwps, 0) << c.error;
      continue;
    }
    lwp_record *lp = lwp_lookup(pid_to_ptid(ATTACHED));
    ASSERT_NE(lp, nullptr);
    EXPECT_TRUE(lp->stopped && lp->resumed);
    // The first wait reports the attach stop without asking the kernel.
    target_waitstatus ws;
    ptid_t got = linux_nat_wait(minus_one_ptid, &ws);
    EXPECT_TRUE(ptid_equal(got, pid_to_ptid(ATTACHED)));
    EXPECT_EQ(ws.kind, TARGET_WAITKIND_STOPPED);
    EXPECT_EQ(ws.value.sig, TARGET_SIGNAL_STOP);
  }
  deprecated_child_ops.to_attach = saved_attach;
}

// The real system table's signal mask handling: SIGCHLD is blocked while
// LWPs are traced and the debugger's own mask comes back afterwards.
TEST(LwpSystem, SigchldBlockedWhileTracingThenRestored)
{
  auto chld_blocked = [] {
    sigset_t now;
    sigprocmask(SIG_SETMASK, nullptr, &now);
    return sigismember(&now, SIGCHLD) == 1;
  };
  ASSERT_FALSE(chld_blocked());
  for (int repeat = 0; repeat < 2; ++repeat) {
    native_lwp_system.block_sigchld();
    native_lwp_system.block_sigchld(); // twice: the first mask is kept
    EXPECT_TRUE(chld_blocked());
    native_lwp_system.restore_sigmask();
    EXPECT_FALSE(chld_blocked());
  }
}

} // namespace
