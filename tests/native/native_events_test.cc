// Event reporting, fork events and the wait loop of the native child over
// a scripted kernel.

#include "debugger/targets/native/inftarg.h"
#include "debugger/targets/native/linux-nat-events.h"
#include "tests/native/scripted-kernel.h"
#include "tests/support/kiv-state.h"

#include <csignal>
#include <sys/wait.h>

namespace {

// A SIGTRAP stop carrying ptrace event EVENT.
int event_stop(int event)
{
  // For event 1 the status is 0x1057f on Linux: the low 16 bits still read as a SIGTRAP stop
  // through WIFSTOPPED and WSTOPSIG, and a shift right by 16 gives the event back.
  return (event << 16) | W_STOPCODE(SIGTRAP);
}

// The state these tests touch lives in globals: inferior_ptid, the stopped_pids list,
// held_vfork_parent and the tracefork probe. The fixture makes pid 42 the inferior and empties the
// list and the held parent both before and after a test, so that one test's leftovers can't answer
// another's wait.
class NativeEventsTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    saved_ptid_ = inferior_ptid;
    inferior_ptid = pid_to_ptid(42);
    // Taking the head's own pid removes an entry on each pass, so the loop ends once the list is
    // empty.
    while (stopped_pids != nullptr)
      pid_list_take(&stopped_pids, stopped_pids->pid);
    held_vfork_parent = 0;
  }
  void TearDown() override
  {
    while (stopped_pids != nullptr)
      pid_list_take(&stopped_pids, stopped_pids->pid);
    held_vfork_parent = 0;
    // Some tests force the probe to 0 or 1; writing -1, which none of them uses, drops the forced
    // answers before the next test.
    linux_reset_tracefork_probe(-1, -1);
    inferior_ptid = saved_ptid_;
    KivStateTest::TearDown();
  }
  ptid_t saved_ptid_;
};

TEST_F(NativeEventsTest, StoppedPidListTakesEachPidOnce)
{
  // Recording leaves the list as 7, 6, 5. The takes below then unlink from the middle (6), the
  // tail (5) and last the head (7); the repeated 6 and the unknown 99 must return 0 and leave the
  // list as it is.
  for (int pid : {5, 6, 7})
    linux_record_stopped_pid(pid);
  EXPECT_EQ(stopped_pids->pid, 7); // newest first
  EXPECT_EQ(pid_list_take(&stopped_pids, 6), 1);
  EXPECT_EQ(pid_list_take(&stopped_pids, 6), 0);
  EXPECT_EQ(pid_list_take(&stopped_pids, 99), 0);
  EXPECT_EQ(pid_list_take(&stopped_pids, 5), 1);
  EXPECT_EQ(pid_list_take(&stopped_pids, 7), 1);
  EXPECT_EQ(stopped_pids, nullptr);
}

TEST_F(NativeEventsTest, EventOptionsFollowWhatTheKernelSupports)
{
  // The two masks differ in 0x20 alone, the bit that vforkdone adds (0x3e = 0x1e + 0x20). Without
  // tracefork no request may be sent.
  struct {
    int tracefork, vforkdone;
    long want; // -1: no PTRACE_SETOPTIONS at all
  } cases[] = {{1, 1, 0x3e}, {1, 0, 0x1e}, {0, 0, -1}};
  for (auto &c : cases) {
    scripted_kernel k;
    // The probe's answers are set before the call, so that the log is expected to hold the one
    // SETOPTIONS request and nothing from probing.
    linux_reset_tracefork_probe(c.tracefork, c.vforkdone);
    linux_enable_event_reporting(pid_to_ptid(42));
    if (c.want == -1) {
      EXPECT_TRUE(k.calls.empty());
    } else {
      ASSERT_EQ(k.calls.size(), 1u);
      EXPECT_EQ(k.calls[0].request, KIV_PTRACE_SETOPTIONS);
      EXPECT_EQ(k.calls[0].pid, 42);
      EXPECT_EQ(k.calls[0].data, c.want);
    }
  }
}

TEST_F(NativeEventsTest, CatchpointsNeedForkTracing)
{
  linux_reset_tracefork_probe(0, 0);
  EXPECT_EQ(error_of([] { child_insert_fork_catchpoint(42); }),
            "Your system does not support fork catchpoints.");
  EXPECT_EQ(error_of([] { child_insert_vfork_catchpoint(42); }),
            "Your system does not support vfork catchpoints.");
  EXPECT_EQ(error_of([] { child_insert_exec_catchpoint(42); }),
            "Your system does not support exec catchpoints.");
  // Tracefork alone is enough for the three catchpoints, vfork included, even with vforkdone at 0.
  linux_reset_tracefork_probe(1, 0);
  EXPECT_EQ(child_insert_fork_catchpoint(42), 0);
  EXPECT_EQ(child_insert_vfork_catchpoint(42), 0);
  EXPECT_EQ(child_insert_exec_catchpoint(42), 0);
}

TEST_F(NativeEventsTest, ForkEventsWaitForTheNewProcessUnlessItStoppedFirst)
{
  struct {
    int event;
    bool seen_before;
    target_waitkind kind;
  } cases[] = {
      {KIV_PTRACE_EVENT_FORK, false, TARGET_WAITKIND_FORKED},
      {KIV_PTRACE_EVENT_FORK, true, TARGET_WAITKIND_FORKED},
      {KIV_PTRACE_EVENT_VFORK, false, TARGET_WAITKIND_VFORKED},
      {KIV_PTRACE_EVENT_CLONE, true, TARGET_WAITKIND_SPURIOUS},
  };
  for (auto &c : cases) {
    scripted_kernel k;
    k.event_msg = 77;
    // With 77 already recorded the answer queue stays empty, so a needless wait would fail with
    // ECHILD and show up in waited_pids. Otherwise the handler has to wait for 77 itself.
    if (c.seen_before)
      linux_record_stopped_pid(77);
    else
      k.waits.push_back({77, W_STOPCODE(SIGSTOP), 0});
    target_waitstatus st{};
    ptid_t got = linux_handle_extended_wait(42, event_stop(c.event), &st);
    EXPECT_TRUE(ptid_equal(got, inferior_ptid));
    EXPECT_EQ(st.kind, c.kind);
    // A clone fills in related_pid as well, although its kind is SPURIOUS, so the caller can still
    // tell which process is new.
    EXPECT_EQ(st.value.related_pid, 77);
    // The new process's SIGSTOP is consumed exactly once.
    EXPECT_EQ(k.waited_pids, c.seen_before ? std::vector<int>{} : std::vector<int>{77});
    EXPECT_TRUE(k.waits.empty());
    EXPECT_EQ(stopped_pids, nullptr);
  }
}

TEST_F(NativeEventsTest, ForkEventWhoseChildCannotBeWaitedFor)
{
  scripted_kernel k;
  k.event_msg = 77;
  k.waits.push_back({-1, 0, ECHILD});
  target_waitstatus st{};
  std::string msg = error_of([&] { linux_handle_extended_wait(42, event_stop(1), &st); });
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the rest of the text open.
  EXPECT_EQ(msg.rfind("waiting for new child: ", 0), 0u) << msg;
}

TEST_F(NativeEventsTest, WaitReportsTheInferiorsOwnStatus)
{
  struct {
    int status;
    target_waitkind kind;
    int value;
  } cases[] = {
      {W_STOPCODE(SIGTRAP), TARGET_WAITKIND_STOPPED, TARGET_SIGNAL_TRAP},
      {W_EXITCODE(127, 0), TARGET_WAITKIND_EXITED, 127},
      {W_EXITCODE(0, SIGSEGV), TARGET_WAITKIND_SIGNALLED, TARGET_SIGNAL_SEGV},
  };
  for (auto &c : cases) {
    scripted_kernel k;
    // One answer per case: a second wait would find the queue empty and end in the missing-child
    // result instead of the expected kind.
    k.waits.push_back({42, c.status, 0});
    target_waitstatus st{};
    ptid_t got = child_wait(pid_to_ptid(42), &st);
    EXPECT_EQ(ptid_get_pid(got), 42);
    EXPECT_EQ(st.kind, c.kind);
    EXPECT_EQ(st.value.integer, c.value);
  }
}

TEST_F(NativeEventsTest, WaitSkipsOtherProcessesAndRemembersEarlyStops)
{
  scripted_kernel k;
  k.waits.push_back({-1, 0, EINTR});               // interrupted: wait again
  k.waits.push_back({90, W_STOPCODE(SIGSTOP), 0}); // a child not yet announced
  k.waits.push_back({91, W_EXITCODE(0, 0), 0});    // some other process ended
  k.waits.push_back({42, W_STOPCODE(SIGTRAP), 0});
  target_waitstatus st{};
  // This one call drains four answers: EINTR is retried, the SIGSTOP of 90 goes on stopped_pids,
  // the exit of 91 is dropped, and the SIGTRAP of 42 ends the loop.
  child_wait(pid_to_ptid(42), &st);
  EXPECT_EQ(st.kind, TARGET_WAITKIND_STOPPED);
  EXPECT_TRUE(k.waits.empty());
  ASSERT_NE(stopped_pids, nullptr);
  EXPECT_EQ(stopped_pids->pid, 90);
  EXPECT_EQ(stopped_pids->next, nullptr);
}

TEST_F(NativeEventsTest, CloneWithoutAThreadLayerRunsFree)
{
  scripted_kernel k;
  k.event_msg = 50;
  // The order counts, because waitpid_fn hands out answers in turn whatever pid is asked for. The
  // clone event leads to a wait for 50, which takes the second answer; the third is left for the
  // loop and is what child_wait reports.
  k.waits.push_back({42, event_stop(KIV_PTRACE_EVENT_CLONE), 0});
  k.waits.push_back({50, W_STOPCODE(SIGSTOP), 0});
  k.waits.push_back({42, W_STOPCODE(SIGINT), 0});
  target_waitstatus st{};
  child_wait(pid_to_ptid(42), &st);
  EXPECT_TRUE(k.has(PTRACE_DETACH, 50));
  EXPECT_TRUE(k.has(PTRACE_CONT, 42));
  EXPECT_EQ(st.kind, TARGET_WAITKIND_STOPPED);
  EXPECT_EQ(st.value.sig, TARGET_SIGNAL_INT);
}

TEST_F(NativeEventsTest, WaitWithNoChildEndsWithAWarning)
{
  scripted_kernel k; // no answers: ECHILD, twice
  target_waitstatus st{};
  ptid_t got = child_wait(pid_to_ptid(42), &st);
  EXPECT_TRUE(ptid_equal(got, minus_one_ptid));
  // With no process left to report, the caller gets an invented death by an unknown signal.
  EXPECT_EQ(st.kind, TARGET_WAITKIND_SIGNALLED);
  EXPECT_EQ(st.value.sig, TARGET_SIGNAL_UNKNOWN);
  EXPECT_NE(err().find("Child process unexpectedly missing: "), std::string::npos) << err();
  // Tried once plainly and once for clones, then gave up.
  EXPECT_EQ(k.waited_pids.size(), 2u);
}

TEST_F(NativeEventsTest, HeldVforkParentIsReleasedWhenTheChildEnds)
{
  // After following a vfork child, the parent is held stopped until the
  // child execs; a child that ends without exec must let it go too.
  struct {
    int status;
    bool released;
  } cases[] = {
      {W_EXITCODE(0, 0), true},
      {W_EXITCODE(0, SIGKILL), true},
      {W_STOPCODE(SIGTRAP), false},
  };
  for (auto &c : cases) {
    scripted_kernel k;
    // The held parent has another pid than the child waited for, so a detach of 41 in the log
    // can't be mistaken for a request to 42.
    held_vfork_parent = 41;
    k.waits.push_back({42, c.status, 0});
    target_waitstatus st{};
    child_wait(pid_to_ptid(42), &st);
    EXPECT_EQ(k.has(PTRACE_DETACH, 41), c.released) << std::hex << c.status;
    EXPECT_EQ(held_vfork_parent, c.released ? 0 : 41);
    held_vfork_parent = 0;
  }
}

TEST_F(NativeEventsTest, UnknownEventIsAnInternalError)
{
  scripted_kernel k;
  target_waitstatus st{};
  // This failure unwinds with a nonzero reason and writes its message to the error stream, so it
  // is checked through unwind_reason and err() rather than error_of.
  EXPECT_NE(unwind_reason([&] { linux_handle_extended_wait(42, event_stop(9), &st); }), 0);
  EXPECT_NE(err().find("unknown ptrace event 9"), std::string::npos) << err();
}

} // namespace
