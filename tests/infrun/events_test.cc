// The target events that are not stops of the program (library loads,
// system calls, forks, execs, nothing to report) and the asynchronous
// wait driven by the event loop.

#include "tests/infrun/infrun-fixture.h"

namespace {

constexpr uint32_t BM_EVENTS = STACK_LO + 0xff00;
constexpr uint32_t BC_EVENTS = STACK_LO + 0xfe00;
constexpr uint32_t SP_EVENTS = BC_EVENTS - 24;

int solib_adds;
int follow_calls;
int follow_child_arg;
int follow_answer;
int async_calls;
void (*async_callback)(enum inferior_event_type, void *);

class RunKinds : public InfrunTest {
 protected:
  void SetUp() override
  {
    InfrunTest::SetUp();
    put_word(BM_EVENTS - 4, BM_EVENTS + 0x20);
    put_word(BC_EVENTS, BM_EVENTS);
    line_ = line_pc("caller-square");
    next_line_ = line_pc("caller-nodebug");
    solib_adds = follow_calls = async_calls = 0;
    follow_child_arg = -1;
    follow_answer = 0;
    async_callback = nullptr;
    infrun_solib_add_hook = [](int) { solib_adds++; };
    set_frame(line_, SP_EVENTS, BC_EVENTS);
    clear_proceed_status();
  }

  void TearDown() override
  {
    infrun_solib_add_hook = nullptr;
    follow_fork_mode = "parent";
    inferior_ignoring_leading_exec_events = 0;
    InfrunTest::TearDown();
  }

  // Pushes the test target again after changing its vector.
  void repush(void)
  {
    unpush_target(&test_target_ops);
    push_target(&test_target_ops);
    inferior_ptid = pid_to_ptid(42);
    registers_changed();
  }

  static target_waitstatus kind(enum target_waitkind k)
  {
    target_waitstatus st{};
    st.kind = k;
    return st;
  }

  CORE_ADDR line_ = 0, next_line_ = 0;
};

TEST_F(RunKinds, EventsThatAreNotStopsResumeTheProgram)
{
  ptid_t t = pid_to_ptid(42);
  struct {
    enum target_waitkind kind;
    bool resumed;     // the program is resumed after it
    bool only_thread; // ... only the reporting thread
    int step;         // ... stepping
    int solib_adds;   // shared-library symbols were loaded
  } cases[] = {
      {TARGET_WAITKIND_LOADED, true, false, 0, 1},
      {TARGET_WAITKIND_SPURIOUS, true, false, 0, 0},
      {TARGET_WAITKIND_SYSCALL_ENTRY, true, false, 0, 0},
      {TARGET_WAITKIND_SYSCALL_RETURN, true, true, 1, 0},
      {TARGET_WAITKIND_IGNORE, false, false, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kind);
    size_t before = test_target_resumes().size();
    solib_adds = 0;
    test_target_queue_event(t, kind(c.kind), {});
    test_target_queue_event(t, exited(0), {});
    set_frame(line_, SP_EVENTS, BC_EVENTS);
    EXPECT_EQ(run_proceed(0), "");
    const std::vector<test_target_resume> &r = test_target_resumes();
    ASSERT_EQ(r.size(), before + (c.resumed ? 2 : 1));
    if (c.resumed) {
      EXPECT_EQ(ptid_equal(r.back().ptid, t), c.only_thread);
      EXPECT_EQ(r.back().step, c.step);
      EXPECT_EQ(r.back().signal, TARGET_SIGNAL_0);
    }
    EXPECT_EQ(solib_adds, c.solib_adds);
    EXPECT_EQ(test_target_events_left(), 0);
    // Each case ends with the exit, which unpushes the target.
    ASSERT_EQ(restart_program(t), "");
    put_word(BM_EVENTS - 4, BM_EVENTS + 0x20);
    put_word(BC_EVENTS, BM_EVENTS);
  }
}

TEST_F(RunKinds, ALoadDuringStartUpReadsNoSymbols)
{
  test_target_queue_event(pid_to_ptid(42), kind(TARGET_WAITKIND_LOADED), {});
  test_target_queue_event(pid_to_ptid(42), stopped(TARGET_SIGNAL_TRAP), {});
  init_wait_for_inferior();
  stop_soon = STOP_SOON_QUIETLY;
  wait_for_inferior();
  EXPECT_EQ(solib_adds, 0);
  EXPECT_EQ(stop_soon, STOP_SOON_QUIETLY);
  EXPECT_EQ(test_target_events_left(), 0);
}

TEST_F(RunKinds, AForkIsFollowedAtTheNextResumption)
{
  test_target_ops.to_follow_fork = [](int child) {
    follow_calls++;
    follow_child_arg = child;
    return follow_answer;
  };
  repush();
  struct {
    const char *mode;
    int answer;
    size_t resumes; // the follow operation resumed the program itself
  } cases[] = {{"parent", 0, 2}, {"child", 0, 2}, {"parent", 1, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.answer));
    follow_fork_mode = c.mode;
    follow_answer = c.answer;
    follow_calls = 0;
    size_t before = test_target_resumes().size();
    target_waitstatus fork = kind(TARGET_WAITKIND_FORKED);
    fork.value.related_pid = 77;
    test_target_queue_event(pid_to_ptid(42), fork, {});
    test_target_queue_event(pid_to_ptid(42), stopped(TARGET_SIGNAL_SEGV), {});
    set_frame(line_, SP_EVENTS, BC_EVENTS);
    clear_proceed_status();
    stop_signal = TARGET_SIGNAL_0;
    EXPECT_EQ(run_proceed(0), "");
    EXPECT_EQ(follow_calls, 1);
    EXPECT_EQ(follow_child_arg, std::string(c.mode) == "child");
    EXPECT_EQ(test_target_resumes().size() - before, c.resumes);
    // Nothing caught the fork: its trap is not delivered.
    EXPECT_EQ(test_target_resumes().back().signal, TARGET_SIGNAL_0);
    // The program stopped at the fault after it.
    EXPECT_EQ(stop_signal, TARGET_SIGNAL_SEGV);
  }
}

TEST_F(RunKinds, LeadingExecEventsPassWithoutAStop)
{
  inferior_ignoring_leading_exec_events = 1;
  target_waitstatus exec = kind(TARGET_WAITKIND_EXECD);
  test_target_queue_event(pid_to_ptid(42), exec, {});
  test_target_queue_event(pid_to_ptid(42), exec, {});
  test_target_queue_event(pid_to_ptid(42), stopped(TARGET_SIGNAL_SEGV), {});
  EXPECT_EQ(run_proceed(0), "");
  const std::vector<test_target_resume> &r = test_target_resumes();
  ASSERT_EQ(r.size(), 3u);
  // The ignored one resumes the reporting thread only, the next one
  // (no catchpoint) the whole program.
  EXPECT_TRUE(ptid_equal(r[1].ptid, pid_to_ptid(42)));
  EXPECT_TRUE(ptid_equal(r[2].ptid, minus_one_ptid));
  EXPECT_EQ(inferior_ignoring_leading_exec_events, 0);
}

// A thread's watchpoint trap that waited to be reported while the
// watchpoint was deleted: the target says a watchpoint stopped it, and no
// watchpoint is left to explain it.  It is the debugger's own trap, not a
// signal of the program's: the program goes on, and the trap is not given
// to it.
TEST_F(RunKinds, TheTrapOfAWatchpointDeletedMeanwhileIsNoSignal)
{
  int (*saved)(void) = current_target.to_stopped_by_watchpoint;
  current_target.to_stopped_by_watchpoint = [] { return 1; };
  test_target_queue_event(pid_to_ptid(42), stopped(TARGET_SIGNAL_TRAP), {});
  test_target_queue_event(pid_to_ptid(42), stopped(TARGET_SIGNAL_SEGV), {});
  std::string error = run_proceed(0);
  current_target.to_stopped_by_watchpoint = saved;
  EXPECT_EQ(error, "");
  EXPECT_EQ(out().find("SIGTRAP"), std::string::npos) << out();
  EXPECT_EQ(stop_signal, TARGET_SIGNAL_SEGV);
  const std::vector<test_target_resume> &r = test_target_resumes();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].signal, TARGET_SIGNAL_0);
}

// ---------------------------------------------------------------------
// Asynchronous execution.

class RunAsync : public RunKinds {
 protected:
  void SetUp() override
  {
    RunKinds::SetUp();
    test_target_ops.to_can_async_p = [] { return 1; };
    test_target_ops.to_is_async_p = [] { return 1; };
    test_target_ops.to_async = [](void (*cb)(enum inferior_event_type, void *), void *) {
      async_calls++;
      async_callback = cb;
    };
    repush();
    async_ecss = {};
  }

  void TearDown() override
  {
    discard_all_continuations();
    discard_all_intermediate_continuations();
    async_ecss = {};
    RunKinds::TearDown();
  }
};

int continuations_run;

TEST_F(RunAsync, ProceedReturnsAndEachEventIsHandledWhenTheLoopDeliversIt)
{
  CORE_ADDR mid = line_ + 3;
  start_step(line_, SP_EVENTS, BC_EVENTS, STEP_OVER_NODEBUG);
  step_to(mid, SP_EVENTS - 4, BC_EVENTS);
  step_to(next_line_, SP_EVENTS, BC_EVENTS);
  continuations_run = 0;
  add_continuation([](continuation_arg *) { continuations_run++; }, nullptr);

  EXPECT_EQ(run_proceed(1), "");
  // Resumed, not waited for.
  EXPECT_EQ(test_target_resumes().size(), 1u);
  EXPECT_EQ(test_target_events_left(), 2);

  inferior_event_handler(INF_EVENT_REGULAR, nullptr);
  EXPECT_EQ(test_target_resumes().size(), 2u);
  EXPECT_EQ(async_ecss.keep_waiting, 1);
  EXPECT_EQ(continuations_run, 0);

  inferior_event_handler(INF_EVENT_REGULAR, nullptr);
  EXPECT_EQ(test_target_resumes().size(), 2u);
  EXPECT_EQ(async_ecss.keep_waiting, 0);
  EXPECT_EQ(stop_pc, next_line_);
  EXPECT_EQ(stop_step, 1);
  // The command's continuations ran once the stop was reported.
  EXPECT_EQ(continuations_run, 1);
  EXPECT_EQ(target_executing, 0);
}

TEST_F(RunAsync, AnIntermediateStepOfACountedStepRunsTheIntermediateContinuations)
{
  start_step(line_, SP_EVENTS, BC_EVENTS, STEP_OVER_NODEBUG);
  step_to(next_line_, SP_EVENTS, BC_EVENTS);
  step_multi = 1;
  continuations_run = 0;
  add_intermediate_continuation([](continuation_arg *) { continuations_run += 10; }, nullptr);
  add_continuation([](continuation_arg *) { continuations_run++; }, nullptr);
  clear();
  EXPECT_EQ(run_proceed(1), "");
  inferior_event_handler(INF_EVENT_REGULAR, nullptr);
  step_multi = 0;
  EXPECT_EQ(continuations_run, 10);
  // The intermediate stop is not reported.
  EXPECT_EQ(out(), "");
}

TEST_F(RunAsync, AFailureWhileHandlingAnEventDropsTheTarget)
{
  clear_proceed_status();
  EXPECT_EQ(run_proceed(0), "");
  int closes = test_target_close_count();
  // No event to fetch: the wait fails.
  inferior_event_handler(INF_EVENT_REGULAR, nullptr);
  EXPECT_GT(test_target_close_count(), closes);
  EXPECT_FALSE(target_has_execution());
}

TEST_F(RunAsync, UnknownEventsAreReported)
{
  clear();
  inferior_event_handler(INF_EVENT_TIMER, nullptr);
  EXPECT_EQ(out(), "Event type not recognized.\n");
  clear();
  inferior_event_handler(INF_EVENT_ERROR, nullptr);
  EXPECT_EQ(out(), "error detected from target.\n");
  EXPECT_FALSE(target_has_execution());
}

} // namespace
