// Source and instruction stepping through the decision on each event:
// over and into calls, recursion told apart by frame ids, functions
// without line information, returns that land mid-line, and what proceed
// does first at a breakpoint.

#include "tests/infrun/infrun-fixture.h"

namespace {

// Frames laid out on the test stack: main's, and caller's called from it.
constexpr uint32_t BM = STACK_LO + 0xff00;
constexpr uint32_t BC = STACK_LO + 0xfe00;
constexpr uint32_t CALLER_SP = BC - 24;

class RunStepping : public InfrunTest {
 protected:
  void SetUp() override
  {
    InfrunTest::SetUp();
    main_ = function("main");
    caller_ = function("caller");
    square_ = function("square");
    fact_ = function("fact");
    nodebug_ = function("nodebug_add");
    ASSERT_NE(main_, 0u);
    ASSERT_NE(caller_, 0u);
    ASSERT_NE(square_, 0u);
    ASSERT_NE(fact_, 0u);
    ASSERT_NE(nodebug_, 0u);
    CORE_ADDR main_call = call_site(main_, main_ + 64, caller_);
    ASSERT_NE(main_call, 0u);
    // main realigns its stack: its frame address is the word below its
    // frame pointer.
    put_word(BM - 4, BM + 0x20);
    put_word(BM, 0);
    put_word(BM + 4, 0);
    put_word(BC, BM);
    put_word(BC + 4, main_call + 5);
  }

  CORE_ADDR main_ = 0, caller_ = 0, square_ = 0, fact_ = 0, nodebug_ = 0;
};

TEST_F(RunStepping, NextRunsOverACallUnderAStepResumeBreakpoint)
{
  CORE_ADDR line = line_pc("caller-square");
  CORE_ADDR next_line = line_pc("caller-nodebug");
  CORE_ADDR call = call_site(line, next_line, square_);
  ASSERT_NE(call, 0u);
  CORE_ADDR ret = call + 5;
  put_word(CALLER_SP - 8, ret);

  start_step(line, CALLER_SP, BC, STEP_OVER_EVERY_CALL);
  step_to(call, CALLER_SP - 4, BC);
  step_to(square_, CALLER_SP - 8, BC);
  // While square runs, the return address carries a breakpoint.
  unsigned char planted = 0;
  hit(ret, CALLER_SP - 4, BC, pid_to_ptid(42), [&] { planted = byte_at(ret); });
  step_to(ret + 3, CALLER_SP, BC);
  step_to(next_line, CALLER_SP, BC);

  EXPECT_EQ(run_proceed(1), "");
  EXPECT_EQ(planted, 0xcc);
  EXPECT_EQ(resume_steps(), (std::vector<int>{1, 1, 0, 1, 1}));
  EXPECT_EQ(test_target_events_left(), 0);
  EXPECT_EQ(stop_pc, next_line);
  EXPECT_EQ(stop_step, 1);
  EXPECT_EQ(step_resume_breakpoint, nullptr);
  EXPECT_EQ(step_resume_breakpoints_left(), 0);
  // Nothing stays planted after the stop.
  EXPECT_NE(byte_at(ret), 0xcc);
}

TEST_F(RunStepping, NextOverRecursionIgnoresTheReturnOfAnInnerFrame)
{
  // The outer fact's frame, called from main.
  const uint32_t b1 = STACK_LO + 0xfd00, sp1 = b1 - 8;
  put_word(b1, BM);
  put_word(b1 + 4, call_site(main_, main_ + 64, fact_) + 5);
  CORE_ADDR line = line_pc("fact-recurse");
  CORE_ADDR end_line = line_pc("fact-end");
  CORE_ADDR call = call_site(line, end_line, fact_);
  ASSERT_NE(call, 0u);
  CORE_ADDR ret = call + 5;
  // The rest of the line after the multiply's operand load.
  symtab_and_line second = find_pc_line(ret + 3, 0);
  ASSERT_GT(second.pc, ret);
  ASSERT_LT(second.pc, end_line);
  put_word(sp1 - 20, ret);
  // The inner fact's frame, whose return reaches the same address.
  const uint32_t b2 = sp1 - 24;
  put_word(b2, b1);
  put_word(b2 + 4, ret);

  start_step(line, sp1, b1, STEP_OVER_EVERY_CALL);
  step_to(call, sp1 - 16, b1);
  step_to(fact_, sp1 - 20, b1);
  // The inner call returns first: its frame is not the stepping frame.
  hit(ret, b2 - 8, b2);
  step_to(ret + 3, b2 - 8, b2);
  // Then the outer one.
  hit(ret, sp1 - 16, b1);
  step_to(second.pc, sp1, b1);
  step_to(end_line, sp1, b1);

  EXPECT_EQ(run_proceed(1), "");
  // The inner return is stepped over with breakpoints lifted, then the
  // program runs on to the outer one.
  EXPECT_EQ(resume_steps(), (std::vector<int>{1, 1, 0, 1, 0, 1, 1}));
  EXPECT_EQ(test_target_events_left(), 0);
  EXPECT_EQ(stop_pc, end_line);
  EXPECT_EQ(stop_step, 1);
  // The second part of the same line was stepped as a range of its own.
  EXPECT_EQ(step_range_start, second.pc);
  EXPECT_EQ(step_range_end, end_line);
}

TEST_F(RunStepping, StepEntersAFunctionWithLinesAfterItsPrologue)
{
  CORE_ADDR line = line_pc("caller-square");
  CORE_ADDR call = call_site(line, line_pc("caller-nodebug"), square_);
  CORE_ADDR body = line_pc("square-body");
  put_word(CALLER_SP - 8, call + 5);

  start_step(line, CALLER_SP, BC, STEP_OVER_NODEBUG);
  step_to(square_, CALLER_SP - 8, BC);
  // Square's prologue ran up to the breakpoint at its first line.
  const uint32_t bs = CALLER_SP - 12;
  put_word(bs, BC);
  hit(body, bs - 16, bs);

  EXPECT_EQ(run_proceed(1), "");
  EXPECT_EQ(resume_steps(), (std::vector<int>{1, 0}));
  EXPECT_EQ(stop_pc, body);
  EXPECT_EQ(stop_step, 1);
  EXPECT_EQ(step_resume_breakpoints_left(), 0);
}

TEST_F(RunStepping, StepRunsOverAFunctionWithoutLines)
{
  CORE_ADDR line = line_pc("caller-nodebug");
  CORE_ADDR next_line = line_pc("caller-return");
  CORE_ADDR call = call_site(line, next_line, nodebug_);
  ASSERT_NE(call, 0u);
  ASSERT_EQ(find_pc_line(nodebug_, 0).line, 0);
  put_word(CALLER_SP - 16, call + 5);

  start_step(line, CALLER_SP, BC, STEP_OVER_NODEBUG);
  step_to(nodebug_, CALLER_SP - 16, BC);
  hit(call + 5, CALLER_SP - 12, BC);
  step_to(next_line, CALLER_SP, BC);

  EXPECT_EQ(run_proceed(1), "");
  EXPECT_EQ(resume_steps(), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(stop_pc, next_line);
  EXPECT_EQ(stop_step, 1);
}

TEST_F(RunStepping, StepModeStopsAtTheFirstInstructionOfAFunctionWithoutLines)
{
  CORE_ADDR line = line_pc("caller-nodebug");
  CORE_ADDR call = call_site(line, line_pc("caller-return"), nodebug_);
  put_word(CALLER_SP - 16, call + 5);
  step_stop_if_no_debug = 1;

  start_step(line, CALLER_SP, BC, STEP_OVER_NODEBUG);
  step_to(nodebug_, CALLER_SP - 16, BC);

  EXPECT_EQ(run_proceed(1), "");
  EXPECT_EQ(resume_steps(), (std::vector<int>{1}));
  EXPECT_EQ(stop_pc, nodebug_);
  EXPECT_EQ(stop_step, 1);
  EXPECT_EQ(step_resume_breakpoints_left(), 0);
}

TEST_F(RunStepping, InstructionStepsIntoAndOverACall)
{
  CORE_ADDR line = line_pc("caller-square");
  CORE_ADDR call = call_site(line, line_pc("caller-nodebug"), square_);
  put_word(CALLER_SP - 8, call + 5);
  struct {
    enum step_over_calls_kind kind;
    std::vector<int> steps;
    CORE_ADDR stop;
  } cases[] = {
      // stepi stops at the callee's first instruction.
      {STEP_INTO_EVERY_CALL, {1}, square_},
      // nexti runs the call and stops after it.
      {STEP_OVER_EVERY_CALL, {1, 0}, call + 5},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_EQ(restart_program(), "");
    put_word(BM, 0);
    put_word(BC, BM);
    put_word(BC + 4, call_site(main_, main_ + 64, caller_) + 5);
    put_word(CALLER_SP - 8, call + 5);

    start_stepi(call, CALLER_SP - 4, BC, c.kind);
    step_to(square_, CALLER_SP - 8, BC);
    if (c.kind == STEP_OVER_EVERY_CALL)
      hit(call + 5, CALLER_SP - 4, BC);

    EXPECT_EQ(run_proceed(1), "");
    EXPECT_EQ(resume_steps(), c.steps);
    EXPECT_EQ(stop_pc, c.stop);
    EXPECT_EQ(stop_step, 1);
    EXPECT_EQ(test_target_events_left(), 0);
  }
}

// A stepi stops after its instruction without unwinding past the current
// frame: the stack above it, here unreadable, is never needed.
TEST_F(RunStepping, InstructionStepNeedsNoCallerFrame)
{
  CORE_ADDR line = line_pc("caller-square");
  test_target_reset();
  test_target_set_register_count(42);
  ASSERT_EQ(test_target_load_file(program_.c_str()), "");
  test_target_add_memory(STACK_LO, std::vector<unsigned char>(STACK_SIZE));
  test_target_fail_memory(STACK_LO, STACK_LO + STACK_SIZE);
  push_target(&test_target_ops);
  inferior_ptid = pid_to_ptid(42);
  start_stepi(line, CALLER_SP - 4, BC, STEP_INTO_EVERY_CALL);
  step_to(line + 1, CALLER_SP - 4, BC);
  EXPECT_EQ(run_proceed(1), "");
  EXPECT_EQ(stop_pc, line + 1);
  EXPECT_EQ(stop_step, 1);
  EXPECT_EQ(test_target_events_left(), 0);
}

TEST_F(RunStepping, AReturnMidLineStepsOnToTheCallersNextLine)
{
  // Stepping square's closing line returns into the middle of caller's
  // line; the step goes on to the start of the next one.
  CORE_ADDR line = line_pc("caller-square");
  CORE_ADDR next_line = line_pc("caller-nodebug");
  CORE_ADDR call = call_site(line, next_line, square_);
  CORE_ADDR ret = call + 5;
  const uint32_t bs = CALLER_SP - 12;
  put_word(bs, BC);
  put_word(bs + 4, ret);
  symtab_and_line closing = find_pc_line(line_pc("square-body"), 0);
  closing = find_pc_line(closing.end, 0); // "return r;"
  closing = find_pc_line(closing.end, 0); // "}"
  ASSERT_NE(closing.line, 0);
  CORE_ADDR ret_insn = closing.end - 1;

  start_step(closing.pc, bs - 16, bs, STEP_OVER_NODEBUG);
  step_to(ret_insn, bs + 4, BC);
  step_to(ret, CALLER_SP - 4, BC);
  step_to(ret + 3, CALLER_SP, BC);
  step_to(next_line, CALLER_SP, BC);

  EXPECT_EQ(run_proceed(1), "");
  EXPECT_EQ(resume_steps(), (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(stop_pc, next_line);
  // The range and frame were taken over from the caller's line.
  EXPECT_EQ(step_range_start, line);
  EXPECT_EQ(step_range_end, next_line);
}

TEST_F(RunStepping, LandingMidwayInTheLastLineOfAFunctionStopsAtOnce)
{
  // Leaving square lands in the middle of caller's closing line (on its
  // return instruction): no next line to run to in that function, so the
  // step ends there.
  symtab_and_line closing_caller = find_pc_line(line_pc("caller-return"), 0);
  closing_caller = find_pc_line(closing_caller.end, 0);
  ASSERT_GT(closing_caller.end, closing_caller.pc + 1);
  CORE_ADDR mid = closing_caller.end - 1;
  CORE_ADDR func_end = 0;
  ASSERT_TRUE(find_pc_partial_function(mid, nullptr, nullptr, &func_end));
  ASSERT_EQ(closing_caller.end, func_end);
  const uint32_t bs = CALLER_SP - 12;
  put_word(bs, BM);
  put_word(bs + 4, mid);
  symtab_and_line closing = find_pc_line(line_pc("square-body"), 0);
  closing = find_pc_line(closing.end, 0);
  closing = find_pc_line(closing.end, 0);

  start_step(closing.pc, bs - 16, bs, STEP_OVER_NODEBUG);
  step_to(closing.end - 1, bs + 4, BM);
  step_to(mid, BC + 4, BM);

  EXPECT_EQ(run_proceed(1), "");
  EXPECT_EQ(resume_steps(), (std::vector<int>{1, 1}));
  EXPECT_EQ(stop_pc, mid);
  EXPECT_EQ(stop_step, 1);
}

// ---------------------------------------------------------------------
// What proceed does before the first resumption.

TEST_F(RunStepping, ContinuingFromABreakpointJustHitStepsOffItFirst)
{
  CORE_ADDR at = line_pc("caller-square");
  CORE_ADDR after = line_pc("caller-nodebug");
  user_breakpoint(at);
  set_frame(at, CALLER_SP, BC);
  stop_pc = at;
  clear_proceed_status();
  // The step off runs with the breakpoint lifted; the run after it with
  // the breakpoint planted.
  unsigned char during_step = 0, during_run = 0;
  event(TARGET_SIGNAL_TRAP, at + 3, CALLER_SP - 4, BC, pid_to_ptid(42),
        [&] { during_step = byte_at(at); });
  hit(at, CALLER_SP, BC, pid_to_ptid(42), [&] { during_run = byte_at(at); });
  (void)after;

  EXPECT_EQ(run_proceed(0), "");
  EXPECT_NE(during_step, 0xcc);
  EXPECT_EQ(during_run, 0xcc);
  EXPECT_EQ(resume_steps(), (std::vector<int>{1, 0}));
  EXPECT_EQ(stop_pc, at);
  EXPECT_NE(stop_bpstat, nullptr);
}

TEST_F(RunStepping, ProceedingElsewhereDoesNotStepFirst)
{
  CORE_ADDR at = line_pc("caller-square");
  CORE_ADDR elsewhere = line_pc("caller-nodebug");
  user_breakpoint(at);
  set_frame(at, CALLER_SP, BC);
  stop_pc = at;
  clear_proceed_status();
  test_target_queue_event(pid_to_ptid(42), exited(0), {});

  EXPECT_EQ(run_proceed(0, elsewhere), "");
  EXPECT_EQ(resume_steps(), (std::vector<int>{0}));
}

TEST_F(RunStepping, APermanentBreakpointAtThePcRefusesEveryResumption)
{
  CORE_ADDR at = line_pc("caller-square");
  make_breakpoint_permanent(user_breakpoint(at));
  set_frame(at, CALLER_SP, BC);
  clear_proceed_status();
  EXPECT_EQ(run_proceed(0),
            "The program is stopped at a permanent breakpoint, but KIV does not know\n"
            "how to step past a permanent breakpoint on this architecture.  Try using\n"
            "a command like `return' or `jump' to continue execution.");
  EXPECT_TRUE(test_target_resumes().empty());
}

} // namespace
