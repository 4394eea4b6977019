// Signals, threads and the end of the program as run control meets them:
// the stop/print/pass flags, signals that arrive while stepping, a fault
// reported at a breakpoint, breakpoints hit by the wrong thread, new
// threads, exits, and the state saved around a call into the program.

#include <functional>

#include "debugger/symbols/values/values.h"
#include "tests/infrun/infrun-fixture.h"

namespace {

constexpr uint32_t BM_SIGNALS = STACK_LO + 0xff00;
constexpr uint32_t BC_SIGNALS = STACK_LO + 0xfe00;
constexpr uint32_t SP = BC_SIGNALS - 24;

class RunEvents : public InfrunTest {
 protected:
  void SetUp() override
  {
    InfrunTest::SetUp();
    put_word(BM_SIGNALS, 0);
    put_word(BM_SIGNALS + 4, 0);
    put_word(BC_SIGNALS, BM_SIGNALS);
    CORE_ADDR main_pc = function("main");
    put_word(BC_SIGNALS + 4, call_site(main_pc, main_pc + 64, function("caller")) + 5);
    line_ = line_pc("caller-square");
    next_line_ = line_pc("caller-nodebug");
    set_frame(line_, SP, BC_SIGNALS);
    clear_proceed_status();
  }

  static LONGEST exitcode(void)
  {
    return value_as_long(value_of_internalvar(lookup_internalvar("_exitcode")));
  }

  CORE_ADDR line_ = 0, next_line_ = 0;
};

TEST_F(RunEvents, ExitsAreReportedWithTheirCode)
{
  struct {
    int code;
    const char *text;
  } cases[] = {
      {0, "\nProgram exited normally.\n"},
      {3, "\nProgram exited with code 03.\n"},
      {8, "\nProgram exited with code 010.\n"},
      {255, "\nProgram exited with code 0377.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.code);
    test_target_reset();
    test_target_set_register_count(42);
    push_target(&test_target_ops);
    inferior_ptid = pid_to_ptid(42);
    set_frame(0x1000, SP, BC_SIGNALS);
    clear();
    test_target_queue_event(pid_to_ptid(42), exited(c.code), {});
    EXPECT_EQ(run_proceed(0), "");
    EXPECT_EQ(out(), c.text);
    EXPECT_EQ(exitcode(), c.code);
    // The target was mourned: no program any more.
    EXPECT_FALSE(target_has_execution());
    EXPECT_TRUE(ptid_equal(inferior_ptid, null_ptid));
  }
}

TEST_F(RunEvents, SignalFlagsDecideStopPrintAndDelivery)
{
  struct {
    const char *handle; // flags to set first, or null
    enum target_signal sig;
    bool stops;
    bool prints;
    int delivered; // the signal of the resumption after it
  } cases[] = {
      // SIGSEGV stops and prints by default.
      {nullptr, TARGET_SIGNAL_SEGV, true, true, -1},
      // SIGALRM passes silently.
      {nullptr, TARGET_SIGNAL_ALRM, false, false, TARGET_SIGNAL_ALRM},
      // Printed, not stopped, passed.
      {"SIGUSR1 nostop", TARGET_SIGNAL_USR1, false, true, TARGET_SIGNAL_USR1},
      // Neither, and kept from the program.
      {"SIGUSR1 nostop noprint nopass", TARGET_SIGNAL_USR1, false, false, TARGET_SIGNAL_0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(target_signal_to_name(c.sig));
    ASSERT_EQ(restart_program(), "");
    reset_signal_tables();
    if (c.handle != nullptr) {
      std::string args = c.handle;
      ASSERT_EQ(error_of([&] { handle_command(args.data(), 0); }), "");
    }
    set_frame(line_, SP, BC_SIGNALS);
    clear_proceed_status();
    clear();
    event(c.sig, line_ + 3, SP, BC_SIGNALS);
    if (!c.stops)
      test_target_queue_event(pid_to_ptid(42), exited(0), {});

    EXPECT_EQ(run_proceed(0), "");
    std::string report = std::string("\nProgram received signal ") + target_signal_to_name(c.sig) +
                         ", " + target_signal_to_string(c.sig) + ".\n";
    EXPECT_EQ(out().find(report) != std::string::npos, c.prints) << out();
    if (c.stops) {
      EXPECT_EQ(resume_steps().size(), 1u);
      EXPECT_EQ(stop_signal, c.sig);
      EXPECT_EQ(stopped_by_random_signal, 1);
      EXPECT_EQ(stop_pc, line_ + 3);
    } else {
      ASSERT_EQ(resume_signals().size(), 2u);
      EXPECT_EQ(resume_signals()[1], c.delivered);
    }
  }
}

// The steps of "stepi N" before its last, when nothing but the step can
// end one: each is a resume and a wait, with no register read, and the
// stop's pc is read when it is wanted.
TEST_F(RunEvents, StepsNothingCanEndEarlyReadNoRegisters)
{
  add_thread(pid_to_ptid(42));
  last_wait_ptid = pid_to_ptid(42);
  last_wait_status = stopped(TARGET_SIGNAL_TRAP);
  stop_signal = TARGET_SIGNAL_TRAP;
  for (int i = 1; i <= 3; i++)
    step_to(line_ + i, SP, BC_SIGNALS);
  clear();
  size_t fetches = test_target_fetch_requests().size();
  for (int i = 0; i < 3; i++)
    ASSERT_EQ(step_instruction_unobserved(), 1);
  EXPECT_EQ(test_target_fetch_requests().size(), fetches);
  EXPECT_EQ(resume_steps(), std::vector<int>({1, 1, 1}));
  EXPECT_EQ(resume_signals(), std::vector<int>(3, TARGET_SIGNAL_0));
  EXPECT_EQ(stop_step, 1);
  EXPECT_EQ(test_target_events_left(), 0);
  EXPECT_EQ(out(), "");
  read_stop_pc_if_unread();
  EXPECT_EQ(stop_pc, line_ + 3);
}

// Whatever could end a step otherwise makes it look as usual: a
// watchpoint, a breakpoint where the step starts, a signal the step would
// pass, a stop of another thread last.  A breakpoint elsewhere only makes
// the step read the pc it reaches; a disabled one is no reason at all.
TEST_F(RunEvents, StepsLookWhenSomethingCouldEndThem)
{
  const CORE_ADDR elsewhere = next_line_;
  const CORE_ADDR here = line_;
  struct {
    const char *what;
    std::function<void()> set_up;
    int taken;
    size_t fetches; // register fetches of the step
  } cases[] = {
      {"nothing", [] {}, 1, 0},
      {"breakpoint elsewhere", [elsewhere] { user_breakpoint(elsewhere); }, 1, 1},
      {"disabled breakpoint", [elsewhere] { user_breakpoint(elsewhere)->enable_state = disabled; },
       1, 0},
      {"breakpoint where the step starts", [here] { user_breakpoint(here); }, 0, 0},
      {"watchpoint", [elsewhere] { user_breakpoint(elsewhere)->type = bp_watchpoint; }, 0, 0},
      {"signal to pass", [] { stop_signal = TARGET_SIGNAL_ALRM; }, 0, 0},
      {"another thread's stop", [] { last_wait_ptid = pid_to_ptid(43); }, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(restart_program(), "");
    init_thread_list();
    add_thread(pid_to_ptid(42));
    set_frame(line_, SP, BC_SIGNALS);
    last_wait_ptid = pid_to_ptid(42);
    last_wait_status = stopped(TARGET_SIGNAL_TRAP);
    stop_signal = TARGET_SIGNAL_TRAP;
    c.set_up();
    step_to(line_ + 1, SP, BC_SIGNALS);
    read_pc(); // the registers of the stop, as its handling left them
    size_t fetches = test_target_fetch_requests().size();
    EXPECT_EQ(step_instruction_unobserved(), c.taken);
    EXPECT_EQ(resume_steps().size(), static_cast<size_t>(c.taken));
    EXPECT_EQ(test_target_fetch_requests().size() - fetches, c.fetches);
    if (c.taken) {
      EXPECT_EQ(stop_step, 1);
    }
    breakpoint *b, *tmp;
    ALL_BREAKPOINTS_SAFE(b, tmp)
    delete_breakpoint(b);
  }
}

// An event other than the step's end is handled in full, from the
// registers it left: a signal that stops, or the program's exit, which
// ends the steps.
TEST_F(RunEvents, AnEventOtherThanAStepsEndIsHandledInFull)
{
  add_thread(pid_to_ptid(42));
  last_wait_ptid = pid_to_ptid(42);
  last_wait_status = stopped(TARGET_SIGNAL_TRAP);
  stop_signal = TARGET_SIGNAL_TRAP;
  event(TARGET_SIGNAL_SEGV, line_ + 2, SP, BC_SIGNALS);
  clear();
  ASSERT_EQ(step_instruction_unobserved(), 1);
  EXPECT_EQ(stop_step, 0);
  EXPECT_EQ(stopped_by_random_signal, 1);
  EXPECT_EQ(stop_signal, TARGET_SIGNAL_SEGV);
  EXPECT_EQ(stop_pc, line_ + 2);
  EXPECT_NE(out().find("\nProgram received signal SIGSEGV"), std::string::npos) << out();

  last_wait_status = stopped(TARGET_SIGNAL_TRAP);
  stop_signal = TARGET_SIGNAL_TRAP;
  stop_step = 1;
  test_target_queue_event(pid_to_ptid(42), exited(0), {});
  clear();
  ASSERT_EQ(step_instruction_unobserved(), 1);
  EXPECT_EQ(stop_step, 0);
  EXPECT_EQ(out(), "\nProgram exited normally.\n");
  EXPECT_EQ(test_target_events_left(), 0);
}

// A step without look that reaches a breakpoint is that breakpoint's hit,
// handled and shown in full.
TEST_F(RunEvents, AStepWithoutLookThatReachesABreakpointIsItsHit)
{
  add_thread(pid_to_ptid(42));
  last_wait_ptid = pid_to_ptid(42);
  last_wait_status = stopped(TARGET_SIGNAL_TRAP);
  stop_signal = TARGET_SIGNAL_TRAP;
  breakpoint *b = user_breakpoint(next_line_);
  step_to(next_line_, SP, BC_SIGNALS);
  clear();
  ASSERT_EQ(step_instruction_unobserved(), 1);
  EXPECT_EQ(stop_step, 0);
  EXPECT_EQ(stop_pc, next_line_);
  ASSERT_NE(stop_bpstat, nullptr);
  EXPECT_EQ(b->hit_count, 1);
  EXPECT_NE(out().find("Breakpoint " + std::to_string(b->number) + ", "), std::string::npos)
      << out();
  EXPECT_EQ(test_target_events_left(), 0);
}

TEST_F(RunEvents, AFaultAtAPlantedBreakpointIsThatBreakpointsTrap)
{
  user_breakpoint(next_line_);
  clear();
  // Some systems report the breakpoint instruction as a fault, with the
  // pc at the breakpoint itself.
  event(TARGET_SIGNAL_SEGV, next_line_, SP, BC_SIGNALS);
  EXPECT_EQ(run_proceed(0), "");
  EXPECT_EQ(stop_signal, TARGET_SIGNAL_TRAP);
  EXPECT_EQ(stopped_by_random_signal, 0);
  EXPECT_NE(stop_bpstat, nullptr);
  EXPECT_EQ(out().find("Program received signal"), std::string::npos) << out();
}

TEST_F(RunEvents, AFaultAwayFromBreakpointsIsTheProgramsOwn)
{
  user_breakpoint(next_line_);
  event(TARGET_SIGNAL_SEGV, line_ + 3, SP, BC_SIGNALS);
  EXPECT_EQ(run_proceed(0), "");
  EXPECT_EQ(stop_signal, TARGET_SIGNAL_SEGV);
  EXPECT_EQ(stopped_by_random_signal, 1);
  EXPECT_EQ(stop_bpstat, nullptr);
}

TEST_F(RunEvents, ASignalInsideTheStepRangeRunsItsHandlerUnderAStepResumeBreakpoint)
{
  // SIGALRM passes silently: its handler runs freely and the step then
  // finishes the line.
  CORE_ADDR mid = line_ + 3;
  start_step(line_, SP, BC_SIGNALS, STEP_OVER_NODEBUG);
  event(TARGET_SIGNAL_ALRM, mid, SP - 4, BC_SIGNALS);
  unsigned char planted = 0;
  hit(mid, SP - 4, BC_SIGNALS, pid_to_ptid(42), [&] { planted = byte_at(mid); });
  step_to(next_line_, SP, BC_SIGNALS);

  EXPECT_EQ(run_proceed(1), "");
  EXPECT_EQ(planted, 0xcc);
  EXPECT_EQ(resume_steps(), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(resume_signals(), (std::vector<int>{0, TARGET_SIGNAL_ALRM, 0}));
  EXPECT_EQ(stop_pc, next_line_);
  EXPECT_EQ(stop_step, 1);
  EXPECT_EQ(step_resume_breakpoints_left(), 0);
}

TEST_F(RunEvents, ASignalDuringTheStepOffABreakpointComesBackAndStepsAgain)
{
  // Stopped at a breakpoint; continuing steps off it with breakpoints
  // lifted, and SIGALRM arrives before the instruction ran.
  user_breakpoint(line_);
  stop_pc = line_;
  const CORE_ADDR handler = function("square");
  event(TARGET_SIGNAL_ALRM, line_, SP, BC_SIGNALS);
  // The step with the signal enters the handler...
  step_to(handler, SP - 64, BC_SIGNALS);
  // ...which returns to the breakpoint address, where the step-resume
  // breakpoint waits.
  hit(line_, SP, BC_SIGNALS);
  // One more step off the breakpoint, then the run.
  step_to(line_ + 3, SP - 4, BC_SIGNALS);
  test_target_queue_event(pid_to_ptid(42), exited(0), {});

  EXPECT_EQ(run_proceed(0), "");
  EXPECT_EQ(resume_steps(), (std::vector<int>{1, 1, 0, 1, 0}));
  EXPECT_EQ(resume_signals(), (std::vector<int>{0, TARGET_SIGNAL_ALRM, 0, 0, 0}));
  EXPECT_EQ(test_target_events_left(), 0);
}

TEST_F(RunEvents, StopAfterTrapStopsSilentlyAtAnyTrap)
{
  step_to(line_ + 3, SP, BC_SIGNALS);
  clear();
  EXPECT_EQ(run_proceed(-1), "");
  EXPECT_EQ(stop_after_trap, 1);
  EXPECT_EQ(print_frame_at_stop, 0);
  EXPECT_EQ(out(), "");
}

TEST_F(RunEvents, AnInterruptIsNotPassedOnByDefault)
{
  stop_signal = TARGET_SIGNAL_INT;
  test_target_queue_event(pid_to_ptid(42), exited(0), {});
  EXPECT_EQ(run_proceed(0), "");
  EXPECT_EQ(resume_signals(), (std::vector<int>{TARGET_SIGNAL_0}));
  // An explicit signal is delivered as given.
  set_frame(line_, SP, BC_SIGNALS);
  test_target_reset();
}

// ---------------------------------------------------------------------
// Threads.

class RunThreads : public RunEvents {
 protected:
  void SetUp() override
  {
    RunEvents::SetUp();
    t1_ = ptid_build(42, 42, 0);
    t2_ = ptid_build(42, 43, 0);
    add_thread(t1_);
    add_thread(t2_);
    inferior_ptid = t1_;
    for (ptid_t t : {t1_, t2_}) {
      test_target_set_thread_register(t, R_EIP, line_);
      test_target_set_thread_register(t, R_ESP, SP);
      test_target_set_thread_register(t, R_EBP, BC_SIGNALS);
    }
    registers_changed();
    flush_cached_frames();
    clear_proceed_status();
  }

  ptid_t t1_{}, t2_{};
};

TEST_F(RunThreads, ABreakpointOfAnotherThreadIsSteppedOverByTheHopper)
{
  // The breakpoint is for thread 1 only; thread 2 hits it.
  user_breakpoint(next_line_, pid_to_thread_id(t1_));
  unsigned char during_hop = 0xcc;
  hit(next_line_, SP, BC_SIGNALS, t2_);
  event(TARGET_SIGNAL_TRAP, next_line_ + 3, SP, BC_SIGNALS, t2_,
        [&] { during_hop = byte_at(next_line_); });
  test_target_queue_event(t2_, exited(0), {});
  clear();

  EXPECT_EQ(run_proceed(0), "");
  const std::vector<test_target_resume> &r = test_target_resumes();
  ASSERT_EQ(r.size(), 3u);
  // All threads run; the hopper steps alone with the breakpoint lifted;
  // then all run again.
  EXPECT_TRUE(ptid_equal(r[0].ptid, minus_one_ptid));
  EXPECT_TRUE(ptid_equal(r[1].ptid, t2_));
  EXPECT_EQ(r[1].step, 1);
  EXPECT_NE(during_hop, 0xcc);
  EXPECT_TRUE(ptid_equal(r[2].ptid, minus_one_ptid));
  EXPECT_EQ(r[2].step, 0);
  // The event of the hop is awaited from the hopper alone.
  const std::vector<ptid_t> &w = test_target_wait_ptids();
  ASSERT_EQ(w.size(), 3u);
  EXPECT_TRUE(ptid_equal(w[0], minus_one_ptid));
  EXPECT_TRUE(ptid_equal(w[1], t2_));
  EXPECT_TRUE(ptid_equal(w[2], minus_one_ptid));
  // The breakpoint never explained a stop of the other thread.
  EXPECT_EQ(breakpoint_chain->hit_count, 0);
  EXPECT_NE(out().find("Program exited normally."), std::string::npos);
}

TEST_F(RunThreads, AHopperThatCannotLiftTheBreakpointStopsInsteadOfSkippingTheInstruction)
{
  user_breakpoint(next_line_, pid_to_thread_id(t1_));
  // Once planted, the breakpoint cannot be taken out again.
  hit(next_line_, SP, BC_SIGNALS, t2_,
      [this] { test_target_refuse_writes(next_line_, next_line_ + 1); });
  clear();

  EXPECT_EQ(run_proceed(0), "");
  EXPECT_EQ(resume_steps(), (std::vector<int>{0}));
  // The hopper is current, its pc at the breakpoint: not moved past it.
  EXPECT_TRUE(ptid_equal(inferior_ptid, t2_));
  EXPECT_EQ(test_target_thread_register(t2_, R_EIP), next_line_);
  EXPECT_EQ(breakpoint_insert_failed, 1);
  EXPECT_NE(out().find("Cannot remove breakpoints because program is no longer writable.\n"),
            std::string::npos)
      << out();
}

// While thread 1 steps through its line, thread 2 traps one byte past a
// breakpoint that does not stop the program: the thread library's event
// breakpoint, or a breakpoint of thread 1 only.  Thread 2 ran freely, so
// the trap is that breakpoint's hit (its pc goes back to the breakpoint)
// and not the end of a step; thread 2 steps off it alone, and then thread
// 1 is stepped on through its line, not let run.
TEST_F(RunThreads, AnotherThreadsBreakpointDuringAStepIsSteppedOverAndTheStepGoesOn)
{
  struct {
    const char *name;
    std::function<void(CORE_ADDR)> plant;
  } cases[] = {
      {"thread event breakpoint", [](CORE_ADDR at) { create_thread_event_breakpoint(at); }},
      {"breakpoint of the stepping thread",
       [this](CORE_ADDR at) { user_breakpoint(at, pid_to_thread_id(t1_)); }},
  };
  const CORE_ADDR at = function("fact");
  ASSERT_NE(at, 0u);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    breakpoint *b, *tmp;
    ALL_BREAKPOINTS_SAFE(b, tmp)
    delete_breakpoint(b);
    ASSERT_EQ(restart_program(t1_), "");
    for (ptid_t t : {t1_, t2_}) {
      test_target_set_thread_register(t, R_EIP, line_);
      test_target_set_thread_register(t, R_ESP, SP);
      test_target_set_thread_register(t, R_EBP, BC_SIGNALS);
    }
    c.plant(at);
    start_step(line_, SP, BC_SIGNALS, STEP_OVER_EVERY_CALL);
    CORE_ADDR stepped_off_from = 0;
    ptid_t stepping_at_end = null_ptid;
    hit(at, SP, BC_SIGNALS, t2_);
    event(TARGET_SIGNAL_TRAP, at + 3, SP, BC_SIGNALS, t2_,
          [&] { stepped_off_from = test_target_thread_register(t2_, R_EIP); });
    event(TARGET_SIGNAL_TRAP, next_line_, SP, BC_SIGNALS, t1_,
          [&] { stepping_at_end = inferior_ptid; });
    clear();

    EXPECT_EQ(run_proceed(1), "");
    std::string o = out();
    EXPECT_EQ(o.find("SIGTRAP"), std::string::npos) << o;
    EXPECT_EQ(o.find("Switching"), std::string::npos) << o;
    EXPECT_EQ(test_target_events_left(), 0);
    EXPECT_EQ(stepped_off_from, at);
    const std::vector<test_target_resume> &r = test_target_resumes();
    ASSERT_EQ(r.size(), 3u);
    // Thread 1 steps with the others running; thread 2 steps off alone;
    // thread 1 steps again.
    EXPECT_TRUE(ptid_equal(r[0].ptid, minus_one_ptid));
    EXPECT_EQ(r[0].step, 1);
    EXPECT_TRUE(ptid_equal(r[1].ptid, t2_));
    EXPECT_EQ(r[1].step, 1);
    EXPECT_TRUE(ptid_equal(r[2].ptid, minus_one_ptid));
    EXPECT_EQ(r[2].step, 1);
    EXPECT_TRUE(ptid_equal(stepping_at_end, t1_));
    EXPECT_TRUE(ptid_equal(inferior_ptid, t1_));
    EXPECT_EQ(stop_step, 1);
    EXPECT_EQ(stop_pc, next_line_);
  }
}

// A "next" of thread 1 that another thread's breakpoint ended is over: a
// later "continue" must not take it up again when thread 1 next reports
// inside that line (here at the thread library's event breakpoint, which
// does not stop), or thread 1 would be stepped on to a bogus end of step.
TEST_F(RunThreads, AStepThatAnotherThreadsBreakpointEndedIsNotTakenUpByTheNextCommand)
{
  user_breakpoint(next_line_ + 3);
  create_thread_event_breakpoint(line_ + 1);

  // "next" in thread 1; thread 2 stops at the user's breakpoint.
  start_step(line_, SP, BC_SIGNALS, STEP_OVER_EVERY_CALL);
  hit(next_line_ + 3, SP, BC_SIGNALS, t2_);
  clear();
  EXPECT_EQ(run_proceed(1), "");
  EXPECT_TRUE(ptid_equal(inferior_ptid, t2_));
  EXPECT_EQ(stop_step, 0);

  // "continue": thread 2 steps off its breakpoint, thread 1 passes the
  // event breakpoint inside the old line and is stepped off it, then the
  // program runs freely to its end.
  clear_proceed_status();
  size_t before = test_target_resumes().size();
  event(TARGET_SIGNAL_TRAP, next_line_ + 5, SP, BC_SIGNALS, t2_);
  hit(line_ + 1, SP, BC_SIGNALS, t1_);
  event(TARGET_SIGNAL_TRAP, line_ + 3, SP, BC_SIGNALS, t1_);
  test_target_queue_event(t1_, exited(0), {});
  clear();
  EXPECT_EQ(run_proceed(0), "");
  EXPECT_EQ(out().find("should not stop"), std::string::npos) << out();
  EXPECT_EQ(stop_step, 0);
  EXPECT_EQ(test_target_events_left(), 0);
  std::vector<int> steps = resume_steps();
  steps.erase(steps.begin(), steps.begin() + static_cast<long>(before));
  // Off thread 2's breakpoint, on; off the event breakpoint, on.
  EXPECT_EQ(steps, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(RunThreads, ANewThreadIsAnnouncedOnceAndDoesNotStop)
{
  ptid_t t3 = ptid_build(42, 44, 0);
  test_target_set_thread_register(t3, R_EIP, line_);
  event(TARGET_SIGNAL_STOP, line_, SP, BC_SIGNALS, t3);
  event(TARGET_SIGNAL_SEGV, line_ + 3, SP, BC_SIGNALS, t3);
  clear();

  EXPECT_EQ(run_proceed(0), "");
  EXPECT_TRUE(in_thread_list(t3));
  EXPECT_EQ(resume_steps(), (std::vector<int>{0, 0}));
  // The new thread's own stop signal is dropped.
  EXPECT_EQ(resume_signals()[1], TARGET_SIGNAL_0);
  std::string o = out();
  EXPECT_EQ(o.find("[New LWP 44]\n"), 0u) << o;
  EXPECT_EQ(o.find("[New LWP 44]", 1), std::string::npos) << o;
  // The stop in the new thread switches to it, once.
  EXPECT_TRUE(ptid_equal(inferior_ptid, t3));
  EXPECT_NE(o.find("[Switching to LWP 44]\n"), std::string::npos) << o;
}

TEST_F(RunThreads, SchedulerLockingDecidesWhichThreadsRun)
{
  struct {
    const char *mode;
    int step;
    bool all;
  } cases[] = {
      {"off", 0, true}, {"off", 1, true}, {"step", 0, true}, {"step", 1, false}, {"on", 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.step ? " step" : " continue"));
    scheduler_locking_mode = c.mode;
    size_t before = test_target_resumes().size();
    resume(c.step, TARGET_SIGNAL_0);
    ASSERT_EQ(test_target_resumes().size(), before + 1);
    EXPECT_EQ(ptid_equal(test_target_resumes().back().ptid, minus_one_ptid), c.all);
  }
}

// ---------------------------------------------------------------------
// The state around a call into the program.

TEST_F(RunEvents, SavedStatusComesBackAfterACall)
{
  stop_pc = line_;
  stop_signal = TARGET_SIGNAL_USR1;
  step_range_start = 0x100;
  step_range_end = 0x200;
  stop_step = 1;
  inferior_status *saved = save_inferior_status(1);
  write_inferior_status_register(saved, R_EAX, 0x1234);

  // The call changes all of it.
  clear_proceed_status();
  proceed_to_finish = 1;
  hit(next_line_, SP, BC_SIGNALS);
  user_breakpoint(next_line_);
  EXPECT_EQ(run_proceed(0), "");
  EXPECT_EQ(stop_pc, next_line_);

  restore_inferior_status(saved);
  EXPECT_EQ(stop_pc, line_);
  EXPECT_EQ(stop_signal, TARGET_SIGNAL_USR1);
  EXPECT_EQ(step_range_start, 0x100u);
  EXPECT_EQ(step_range_end, 0x200u);
  EXPECT_EQ(stop_step, 1);
  EXPECT_EQ(proceed_to_finish, 0);
  // The registers went back to the target, with the value written into
  // the saved copy.
  EXPECT_EQ(test_target_register(R_EIP), line_);
  EXPECT_EQ(test_target_register(R_EAX), 0x1234u);
}

TEST_F(RunEvents, AProgramThatExitsDuringACallLeavesNothingToRestore)
{
  inferior_status *saved = save_inferior_status(1);
  clear_proceed_status();
  proceed_to_finish = 1;
  test_target_queue_event(pid_to_ptid(42), exited(2), {});
  clear();
  EXPECT_EQ(run_proceed(0), "");
  EXPECT_EQ(out(), "\nProgram exited with code 02.\n");
  EXPECT_EQ(error_of([&] { restore_inferior_status(saved); }), "");
  EXPECT_FALSE(target_has_execution());
}

} // namespace
