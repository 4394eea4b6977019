// The frame chain over scripted stacks: identities, walking and caching,
// every reason the chain ends, the backtrace limit, registers and memory
// of outer frames, stand-alone frames, the unwinder and frame-base tables
// and the sentinel frame.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "debugger/base/ui/annotate.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/targets/frame/frame-base.h"
#include "debugger/targets/frame/frame-unwind.h"
#include "debugger/command/observer.h"
#include "debugger/targets/frame/sentinel-frame.h"
#include "debugger/targets/target.h"
#include "debugger/base/ui/ui-file.h"
#include "tests/frame/frame_fixture.h"
#include "tests/support/test-target.h"

namespace {

// Runs the frame code over stacks loaded with set_script and checks the level, pc, id and stop
// reason of the frames it builds. A typical test takes get_current_frame, walks outwards with
// get_prev_frame, and catches errors as text with error_of, or with problem_of where an internal
// error's report matters too. Frames live in a cache that set_script and flush_cached_frames
// empty, so frame pointers must be fetched again after either. The table tests put fresh
// architecture records in place of the fixture's, and the last test walks random stacks from a
// fixed seed.
const char inner_msg[] = "Previous frame inner to this frame (corrupt stack?)";
const char same_msg[] = "Previous frame identical to this frame (corrupt stack?)";

// Four well-formed frames; the outermost has no id.
std::vector<script_frame> good_stack(void)
{
  // The stack addresses rise by 0x100 from row to row, so each caller is outer to its callee and
  // the order check passes.
  std::vector<script_frame> s = {
      {0x1010, 0x8000, 0x1000},
      {0x2020, 0x8100, 0x2000},
      {0x3030, 0x8200, 0x3000},
      {0x4040, 0x8300, 0x4000},
  };
  // Without this the last row would act as its own caller, and the walk would end in the
  // identical-frame error instead of quietly.
  s.back().id = script_frame::OUTERMOST;
  return s;
}

std::string id_text(frame_id id)
{
  ui_file *f = mem_fileopen();
  fprint_frame_id(f, id);
  // The text is taken out as a string before the stream is deleted.
  std::string text = KivStateTest::contents(f);
  ui_file_delete(f);
  return text;
}

TEST(FrameIdTest, EqualityAndInnerRules)
{
  frame_id a = frame_id_build(0x100, 0x10);
  // The stack address must match, while a code or special part missing on one side matches
  // anything. Equality is therefore not transitive: ids with special 7 and special 8 both equal
  // the plain id a, yet differ from each other. A null id equals nothing, not even another null
  // id.
  struct {
    const char *what;
    frame_id l, r;
    bool eq;
  } cases[] = {
      {"same stack and code", a, frame_id_build(0x100, 0x10), true},
      {"different code", a, frame_id_build(0x100, 0x20), false},
      {"different stack", a, frame_id_build(0x104, 0x10), false},
      {"wild code matches any code", frame_id_build_wild(0x100), a, true},
      {"wild with another stack", frame_id_build_wild(0x104), a, false},
      {"two null ids", null_frame_id, null_frame_id, false},
      {"null against a valid id", null_frame_id, a, false},
      {"special only on one side", frame_id_build_special(0x100, 0x10, 7), a, true},
      {"same special", frame_id_build_special(0x100, 0x10, 7),
       frame_id_build_special(0x100, 0x10, 7), true},
      {"different special", frame_id_build_special(0x100, 0x10, 7),
       frame_id_build_special(0x100, 0x10, 8), false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(frame_id_eq(c.l, c.r) != 0, c.eq) << c.what;
    // Both orders are tried because the missing part may be on either side.
    EXPECT_EQ(frame_id_eq(c.r, c.l) != 0, c.eq) << c.what << " (swapped)";
  }
  EXPECT_EQ(frame_id_p(a), 1);
  EXPECT_EQ(frame_id_p(null_frame_id), 0);
  EXPECT_EQ(id_text(a), "{stack=0x100,code=0x10,!special}");
  EXPECT_EQ(id_text(frame_id_build_special(0x100, 0x10, 0xff)),
            "{stack=0x100,code=0x10,special=0xff}");
  EXPECT_EQ(id_text(null_frame_id), "{!stack,!code,!special}");
}

using FrameChainTest = FrameTest;

TEST_F(FrameChainTest, InnerTestFollowsTheStackDirection)
{
  // The comparison is strict: equal stack addresses are not inner, and neither is a pair with a
  // null id on either side.
  struct {
    frame_id l, r;
    int inner;
  } cases[] = {
      {frame_id_build(0x100, 0), frame_id_build(0x200, 0), 1},
      {frame_id_build(0x200, 0), frame_id_build(0x100, 0), 0},
      {frame_id_build(0x100, 0), frame_id_build(0x100, 0), 0},
      {null_frame_id, frame_id_build(0x200, 0), 0},
      {frame_id_build(0x100, 0), null_frame_id, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(frame_id_inner(c.l, c.r), c.inner) << id_text(c.l) << " against " << id_text(c.r);
}

TEST_F(FrameChainTest, WalksTheScriptedStack)
{
  set_script(good_stack());
  frame_info *f = get_current_frame();
  std::vector<frame_info *> frames;
  // The outermost frame's null id makes get_prev_frame return null without an error, which ends
  // the loop.
  for (; f != nullptr; f = get_prev_frame(f))
    frames.push_back(f);
  ASSERT_EQ(frames.size(), 4u);
  for (size_t i = 0; i < frames.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frame_relative_level(frames[i]), static_cast<int>(i));
    EXPECT_EQ(get_frame_pc(frames[i]), frame_script[i].pc);
    EXPECT_EQ(get_frame_sp(frames[i]), frame_script[i].sp);
    EXPECT_EQ(get_frame_type(frames[i]), NORMAL_FRAME);
    // Frame 0 does have a sentinel as its inner neighbour, but get_next_frame hides it and answers
    // null.
    EXPECT_EQ(get_next_frame(frames[i]), i == 0 ? nullptr : frames[i - 1]);
  }
  // Stops one short of the end: the outermost frame's id is null and would not compare equal even
  // to itself.
  for (size_t i = 0; i + 1 < frames.size(); i++) {
    EXPECT_TRUE(frame_id_eq(get_frame_id(frames[i]),
                            frame_id_build(frame_script[i].sp, frame_script[i].func)));
    EXPECT_EQ(get_frame_base(frames[i]), frame_script[i].sp);
    EXPECT_EQ(frame_find_by_id(get_frame_id(frames[i])), frames[i]);
  }
  // The reason is recorded on the frame whose caller was refused, when the loop above asked for
  // it.
  EXPECT_EQ(get_frame_stop_reason(frames.back()), FRAME_STOP_NULL_ID);
  EXPECT_EQ(get_frame_stop_reason(frames[1]), FRAME_STOP_NONE);
  // An id the chain does not hold: the walk stops once past it.
  EXPECT_EQ(frame_find_by_id(frame_id_build(0x8150, 0x2000)), nullptr);
  // The null id is not taken as a match for the outermost frame, although that frame's id is null
  // too.
  EXPECT_EQ(frame_find_by_id(null_frame_id), nullptr);
  // The address in the block of a caller is one before its resume address.
  EXPECT_EQ(get_frame_address_in_block(frames[0]), 0x1010u);
  // 0x2020 is where the caller resumes after its call. When the call is the last instruction of a
  // block, that address already lies outside the block, so 0x2020 - 1 is looked up instead.
  EXPECT_EQ(get_frame_address_in_block(frames[1]), 0x201fu);
  EXPECT_EQ(frame_relative_level(nullptr), -1);
}

TEST_F(FrameChainTest, EveryAnswerIsComputedOncePerFlush)
{
  set_script(good_stack());
  frame_info *f0 = get_current_frame();
  frame_info *f1 = get_prev_frame(f0);
  // Asking for frame 1's caller needs the ids of frames 1 and 0, to compare them; frame 2 is
  // created without its id being computed, which gives the count of 2.
  get_prev_frame(f1);
  int calls = this_id_calls;
  EXPECT_EQ(calls, 2) << "ids of frames 0 and 1";
  EXPECT_EQ(get_prev_frame(f0), f1) << "the caller is cached";
  get_frame_id(f0);
  get_frame_id(f1);
  EXPECT_EQ(this_id_calls, calls);
  // Compared as a count before and after, so the test does not depend on how many fetches the walk
  // itself needed.
  size_t fetches = test_target_fetch_requests().size();
  get_frame_pc(f0);
  get_frame_pc(f1);
  EXPECT_EQ(test_target_fetch_requests().size(), fetches) << "registers come from the cache";

  flush_cached_frames();
  // With a null argument get_prev_frame returns the current frame if one exists and does not
  // create one. From here on f0 and f1 are stale.
  EXPECT_EQ(get_prev_frame(nullptr), nullptr) << "no current frame after a flush";
  frame_info *again = get_current_frame();
  EXPECT_EQ(get_prev_frame(nullptr), again);
  get_frame_id(again);
  // The stored id went with the flushed frames, so it is computed once more.
  EXPECT_EQ(this_id_calls, calls + 1);
}

TEST_F(FrameChainTest, CorruptChainsEndWithAnErrorOnceThenQuietly)
{
  // In the first case row 1's 0x7f00 lies below row 0's 0x8000, so frame 1 can be reached but its
  // caller is refused. In the second, rows 1 and 2 share the id 0x8100/0x2000 but have different
  // pcs, because the unwinder finds rows by pc.
  struct {
    const char *what;
    std::vector<script_frame> script;
    size_t frames;       // reachable without an error
    const char *message; // of asking for the caller of the last one
    frame_stop_reason reason;
  } cases[] = {
      {"caller inner to its callee",
       {{0x1010, 0x8000, 0x1000}, {0x2020, 0x7f00, 0x2000}, {0x3030, 0x8200, 0x3000}},
       2,
       inner_msg,
       FRAME_STOP_INNER_ID},
      {"caller with its callee's id",
       {{0x1010, 0x8000, 0x1000},
        {0x2020, 0x8100, 0x2000},
        {0x2030, 0x8100, 0x2000},
        {0x3030, 0x8200, 0x3000}},
       3,
       same_msg,
       FRAME_STOP_SAME_ID},
      {"unwinder failing on a frame",
       {{0x1010, 0x8000, 0x1000},
        {0x2020, 0x8100, 0x2000, script_frame::FAILS},
        {0x3030, 0x8200, 0x3000}},
       2,
       "Corrupt unwind information at 0x2020.",
       FRAME_STOP_UNWINDER_ERROR},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    set_script(c.script);
    frame_info *f = get_current_frame();
    // These calls are outside error_of, so the frames up to the given count must be reachable
    // without an error.
    for (size_t i = 1; i < c.frames; i++)
      f = get_prev_frame(f);
    ASSERT_NE(f, nullptr);
    // Which frame gets the failing caller test: the one above the last
    // reachable frame for the id tests, the last one for the unwinder.
    frame_info *prev = nullptr;
    std::string err = error_of([&] {
      // If this call already raises the error, prev stays null and the frame examined below is f
      // itself.
      prev = get_prev_frame(f);
      if (prev != nullptr)
        get_prev_frame(prev);
    });
    EXPECT_EQ(err, c.message);
    frame_info *failed = prev != nullptr ? prev : f;
    // The stop reason stays on the frame, which is how the next request can return null without
    // raising the error again.
    EXPECT_EQ(get_frame_stop_reason(failed), c.reason);
    EXPECT_STREQ(get_frame_stop_message(failed), c.message);
    EXPECT_EQ(error_of([&] { EXPECT_EQ(get_prev_frame(failed), nullptr); }), "")
        << "the second attempt stops quietly";
  }
}

TEST_F(FrameChainTest, AnOuterFrameResumingAtZeroEndsTheChain)
{
  // The innermost frame may be at 0: a call through a null pointer.
  set_script({{0, 0x8000, 0}, {0x2020, 0x8100, 0x2000, script_frame::OUTERMOST}});
  frame_info *f0 = get_current_frame();
  EXPECT_EQ(get_frame_pc(f0), 0u);
  // The zero pc is accepted here because the frame is at level 0.
  EXPECT_NE(get_prev_frame(f0), nullptr);

  set_script({{0x1010, 0x8000, 0x1000},
              {0x2020, 0x8100, 0x2000},
              {0, 0x8200, 0},
              {0x4040, 0x8300, 0x4000}});
  frame_info *f1 = get_prev_frame(get_current_frame());
  ASSERT_NE(f1, nullptr);
  // The frame at pc 0 is itself created; it is its caller that is refused, so row 3 is not
  // reached. The stop is quiet, with no error.
  frame_info *f2 = get_prev_frame(f1);
  ASSERT_NE(f2, nullptr);
  EXPECT_EQ(get_frame_pc(f2), 0u);
  EXPECT_EQ(get_prev_frame(f2), nullptr);
  EXPECT_EQ(get_frame_stop_reason(f2), FRAME_STOP_ZERO_PC);
}

TEST_F(FrameChainTest, SameIdAsTheInnermostFrameStillMakesFrameOne)
{
  // Rows 0 and 1 share the id 0x8000/0x1000; the pcs 0x1010 and 0x1110 keep the rows distinct for
  // the unwinder.
  set_script(
      {{0x1010, 0x8000, 0x1000}, {0x1010 + 0x100, 0x8000, 0x1000}, {0x3030, 0x8200, 0x3000}});
  frame_info *f0 = get_current_frame();
  frame_info *f1 = get_prev_frame(f0);
  ASSERT_NE(f1, nullptr) << "frame 0 is never compared with the sentinel or refused";
  // Frame 1 has a real inner neighbour, frame 0, so its id is compared and found identical.
  EXPECT_EQ(error_of([&] { get_prev_frame(f1); }), same_msg);
}

TEST_F(FrameChainTest, SignalTrampolinesMayHaveInnerCallers)
{
  std::vector<script_frame> s = {
      {0x1010, 0x8000, 0x1000},
      {0x2020, 0x8100, 0x2000},
      {0x3030, 0x7000, 0x3000},
      {0x4040, 0x8300, 0x4000, script_frame::OUTERMOST},
  };
  // Row 2's stack address 0x7000 is inner to row 1's 0x8100, which would be a corrupt stack after
  // a normal frame. A signal handler may run on a stack of its own, so the order is not checked
  // across a trampoline.
  s[1].type = SIGTRAMP_FRAME;
  set_script(s);
  frame_info *f = get_current_frame();
  int n = 0;
  EXPECT_EQ(error_of([&] {
              for (; f != nullptr; f = get_prev_frame(f))
                n++;
            }),
            "");
  // All four rows were visited, including the one that goes inward.
  EXPECT_EQ(n, 4);
}

TEST_F(FrameChainTest, TheBacktraceLimitStopsWithAnErrorEachTime)
{
  std::vector<script_frame> s;
  for (unsigned i = 0; i < 10; i++)
    s.push_back({0x1010 + 0x1000 * i, 0x8000 + 0x100 * i, 0x1000 + 0x1000 * i});
  set_script(s);
  // With a limit of 3 the caller of frame 3 is still handed out; the refusal comes when frame 4,
  // whose level exceeds 3, is asked for its caller.
  backtrace_limit = 3;
  frame_info *f = get_current_frame();
  for (int level = 1; level <= 4; level++) {
    f = get_prev_frame(f);
    ASSERT_NE(f, nullptr) << level;
  }
  EXPECT_EQ(frame_relative_level(f), 4);
  // Unlike a corrupt chain, which turns quiet after the first error, the limit is tested and
  // reported at each request.
  for (int attempt = 0; attempt < 2; attempt++)
    EXPECT_EQ(error_of([&] { get_prev_frame(f); }), "Backtrace limit of 3 exceeded");
  EXPECT_EQ(get_frame_stop_reason(f), FRAME_STOP_LIMIT);
  // The error does not flush the cache, so f is still valid for the check that follows.
  EXPECT_EQ(frame_relative_level(get_current_frame()), 0);
  // Raising the limit lets the same frame unwind: nothing was cached.
  backtrace_limit = 0xffffffffu;
  EXPECT_NE(get_prev_frame(f), nullptr);
}

TEST_F(FrameChainTest, AnUnreadablePcIsAnErrorNotZero)
{
  set_script({{0x1010, 0x8000, 0x1000}});
  // Comes after set_script, which emptied the register cache; the next read of pc has to go to the
  // target and fails.
  test_target_withhold_register(PC_REGNUM);
  frame_info *f = nullptr;
  // Frame 0 is created without reading its pc, so this succeeds and the failure shows up at the
  // first use of the pc.
  EXPECT_EQ(error_of([&] { f = get_current_frame(); }), "");
  EXPECT_EQ(frame_relative_level(f), 0);
  EXPECT_EQ(error_of([&] { get_frame_pc(f); }), "The target supplied no value for register pc.");
  // Unwinding needs the pc to find the row, so the same error comes out and is recorded as the
  // unwinder's.
  EXPECT_EQ(error_of([&] { get_prev_frame(f); }), "The target supplied no value for register pc.");
  EXPECT_EQ(get_frame_stop_reason(f), FRAME_STOP_UNWINDER_ERROR);
}

TEST_F(FrameChainTest, NoTargetStateNoFrame)
{
  struct {
    int *flag;
    const char *message;
  } cases[] = {
      {&test_target_ops.to_has_registers, "No registers."},
      {&test_target_ops.to_has_stack, "No stack."},
      {&test_target_ops.to_has_memory, "No memory."},
  };
  set_script(good_stack());
  for (const auto &c : cases) {
    // The flag is changed while the target is off the stack, so that pushing it again takes up the
    // new value.
    unpush_target(&test_target_ops);
    *c.flag = 0;
    push_target(&test_target_ops);
    // A frame still in the cache would be returned without the target being asked.
    flush_cached_frames();
    EXPECT_EQ(error_of([] { get_current_frame(); }), c.message);
    // The safe variant answers null where get_current_frame raises an error.
    EXPECT_EQ(deprecated_safe_get_selected_frame(), nullptr);
    // Puts the flag back before the next case, so that each case lacks exactly one thing.
    unpush_target(&test_target_ops);
    *c.flag = 1;
    push_target(&test_target_ops);
  }
}

TEST_F(FrameChainTest, RegistersOfOuterFramesAndWritingThem)
{
  set_script(good_stack());
  frame_info *f0 = get_current_frame();
  frame_info *f1 = get_prev_frame(f0);
  EXPECT_EQ(get_frame_register_unsigned(f1, PC_REGNUM), 0x2020u);
  // Frame 1's fp was saved by its callee: 0x5001 at row 0's stack address 0x8000.
  EXPECT_EQ(get_frame_register_unsigned(f1, FP_REGNUM), 0x5001u) << "saved in memory";
  // Eight bytes, enough for pair, the widest register.
  unsigned char buf[8];
  EXPECT_EQ(frame_register_read(f1, RO_REGNUM, buf), 0) << "optimized out";
  EXPECT_EQ(frame_register_read(f1, SP_REGNUM, buf), 1);

  // Frame 1's fp lives in memory at frame 0's stack address.
  const unsigned char fp[4] = {0x78, 0x56, 0, 0};
  // The write goes to where the register was saved, so the bytes 78 56 00 00 land in target memory
  // as 0x5678.
  put_frame_register(f1, FP_REGNUM, fp);
  unsigned char mem[4];
  ASSERT_EQ(target_read_memory(0x8000, mem, 4), 0);
  EXPECT_EQ(extract_unsigned_integer(mem, 4), 0x5678u);

  // Frame 0's registers are the live cache's.
  const unsigned char sp[4] = {0x00, 0x90, 0, 0};
  // Frame 0 has no callee that saved its registers, so the write goes through to the target's own
  // sp.
  put_frame_register(f0, SP_REGNUM, sp);
  EXPECT_EQ(test_target_register(SP_REGNUM), 0x9000u);

  // In frame 1 these two registers have no place to write to: the unwinder reports ro as optimized
  // out and pair as no lvalue. What buf holds does not matter, since both writes are refused.
  struct {
    int regnum;
    const char *message;
  } refused[] = {
      {RO_REGNUM, "Attempt to assign to a value that was optimized out."},
      {PAIR_REGNUM, "Attempt to assign to an unmodifiable value."},
  };
  for (const auto &c : refused)
    EXPECT_EQ(error_of([&] { put_frame_register(f1, c.regnum, buf); }), c.message);
}

TEST_F(FrameChainTest, TheSentinelComposesPseudoRegisters)
{
  set_script(good_stack());
  // Replaces the 0x5000 that set_script supplied. Nothing has been read since the register cache
  // was emptied, so the new value is the one seen.
  test_target_set_register(FP_REGNUM, 0xcafe);
  frame_info *f0 = get_current_frame();
  int optimized, lval, realnum;
  CORE_ADDR addr;
  unsigned char buf[8];
  frame_register(f0, PAIR_REGNUM, &optimized, &lval, &addr, &realnum, buf);
  EXPECT_EQ(optimized, 0);
  // A live register, where the scripted unwinder reports 1 for memory and 0 for no lvalue.
  EXPECT_EQ(lval, 2);
  // Four raw registers of 4 bytes come first: 4 * 4 = 16.
  EXPECT_EQ(addr, 16u) << "the pseudo register's offset in the layout";
  EXPECT_EQ(realnum, PAIR_REGNUM);
  // The low half is sp, 0x8000, and the high half is fp, 0xcafe.
  EXPECT_EQ(extract_unsigned_integer(buf, 8), 0x0000cafe00008000ull);
}

TEST_F(FrameChainTest, AStandAloneFrame)
{
  set_script(good_stack());
  // The pc is that of row 2, so the script can answer for it, but the stack address 0x9000 is in
  // no row and must come from the argument.
  frame_info *f = create_new_frame(0x9000, 0x3030);
  EXPECT_EQ(frame_relative_level(f), 0);
  EXPECT_EQ(get_frame_pc(f), 0x3030u);
  EXPECT_EQ(get_frame_base(f), 0x9000u);
  // The base is known although the id is null, and the null id leaves the frame without a caller.
  EXPECT_FALSE(frame_id_p(get_frame_id(f)));
  EXPECT_EQ(get_prev_frame(f), nullptr);
}

TEST_F(FrameChainTest, SelectionAndFlushes)
{
  set_script(good_stack());
  frame_info *f1 = get_prev_frame(get_current_frame());
  select_frame(f1);
  EXPECT_EQ(get_selected_frame(), f1);
  // Flushing clears the selection too, since f1 points to a frame that no longer exists.
  flush_cached_frames();
  EXPECT_EQ(deprecated_selected_frame, nullptr);
  EXPECT_EQ(frame_relative_level(get_selected_frame()), 0) << "the current frame is selected";
  // A target change flushes the frames and the registers.
  select_frame(get_prev_frame(get_current_frame()));
  // Unwinding frame 0 read the pc through the register cache; this makes the later check for 0
  // meaningful.
  EXPECT_EQ(register_cached(PC_REGNUM), 1);
  observer_notify_target_changed(&current_target);
  EXPECT_EQ(deprecated_selected_frame, nullptr);
  EXPECT_EQ(get_prev_frame(nullptr), nullptr);
  EXPECT_EQ(register_cached(PC_REGNUM), 0);
  // Annotated output tells the front end that its frames are gone.
  clear();
  annotation_level = 2;
  // Written once: the second flush runs at annotation level 0 and adds nothing to the expected
  // output.
  flush_cached_frames();
  annotation_level = 0;
  flush_cached_frames();
  EXPECT_EQ(out(), "\n\032\032frames-invalid\n");
}

TEST_F(FrameChainTest, PoppingAFrameRestoresItsCallersRegisters)
{
  set_script(good_stack());
  frame_info *f0 = get_current_frame();
  frame_pop(f0);
  // The caller's values become the target's live registers: pc and sp from row 1, fp from the
  // memory at row 0's stack address.
  EXPECT_EQ(test_target_register(PC_REGNUM), 0x2020u);
  EXPECT_EQ(test_target_register(SP_REGNUM), 0x8100u);
  EXPECT_EQ(test_target_register(FP_REGNUM), 0x5001u);
}

TEST_F(FrameChainTest, TracesWhenFrameDebuggingIsOn)
{
  set_script(good_stack());
  // Switched on after set_script, so the traces start with the walk and not with the script's own
  // flush.
  frame_debug = 1;
  get_frame_pc(get_prev_frame(get_current_frame()));
  get_frame_pc(get_current_frame());
  frame_id_eq(get_frame_id(get_current_frame()), null_frame_id);
  // Must run before tracing is switched off, because its own trace line is among those looked for.
  flush_cached_frames();
  frame_debug = 0;
  std::string text = log();
  // Each text is searched for on its own, so their order is not tested. The bytes [20200000] are
  // the pc 0x2020 in little-endian order.
  for (const char *line :
       {"{ get_frame_id (fi=0) ", "-> {stack=0x8000,code=0x1000,!special} }\n",
        "{ frame_pc_unwind (this_frame=-1) -> 0x1010 }\n",
        "{ get_prev_frame_1 (this_frame=-1) -> {level=0,type=<unknown>,unwind=<unknown>,",
        "{ frame_register_unwind (frame=0,regnum=0(pc),...) ",
        "-> *optimizedp=0 *lvalp=0 *addrp=0x0 *bufferp=[20200000] }\n",
        "{ frame_id_eq (l={stack=0x8000,code=0x1000,!special},r={!stack,!code,!special}) -> 0 }\n",
        "{ flush_cached_frames () }\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text;
}

// Unwinder and frame-base tables of a fresh architecture record.

std::vector<std::string> sniffed;

const frame_unwind *declining_sniffer(frame_info *)
{
  sniffed.push_back("declining");
  // Null passes the search on to the next entry of the table.
  return nullptr;
}

int record_sniffer(const frame_unwind *self, frame_info *, void **)
{
  // The record's data field carries its label, so one function can serve both records and still
  // tell them apart.
  sniffed.push_back(static_cast<const char *>(self->unwind_data));
  return 1;
}

// The id and register callbacks are null because the tests only select these records and do not
// unwind with them.
const frame_unwind first_record = {NORMAL_FRAME, nullptr, nullptr, "first", record_sniffer};
const frame_unwind second_record = {NORMAL_FRAME, nullptr, nullptr, "second", record_sniffer};

const frame_unwind *accepting_sniffer(frame_info *)
{
  sniffed.push_back("accepting");
  // Returns the record directly without running its sniffer, so "first" is missing from the
  // expected order.
  return &first_record;
}

CORE_ADDR base_seven(frame_info *, void **)
{
  return 7;
}
// One function serves the base, locals and arguments addresses, so 7 shows that this table was
// used.
const frame_base seven_base = {nullptr, base_seven, base_seven, base_seven};
const frame_base *no_base_sniffer(frame_info *)
{
  return nullptr;
}

TEST_F(FrameChainTest, UnwinderTableOrder)
{
  set_script(good_stack());
  // An unwinder is looked up through the inner neighbour, so the sentinel stands for the search
  // for frame 0's unwinder. It is fetched before the architecture is swapped out.
  frame_info *sentinel = get_current_frame()->next;
  kivarch *saved = current_kivarch_swap_out_hack();
  struct {
    const char *what;
    std::function<void(kivarch *)> build;
    const frame_unwind *found;
    std::vector<std::string> order;
  } cases[] = {
      {"a declining sniffer lets the search go on",
       [](kivarch *a) {
         frame_unwind_append_sniffer(a, declining_sniffer);
         frame_unwind_append_sniffer(a, accepting_sniffer);
       },
       &first_record,
       {"declining", "accepting"}},
      {"records prepended later come first, before appended sniffers",
       [](kivarch *a) {
         frame_unwind_append_sniffer(a, declining_sniffer);
         frame_unwind_prepend_unwinder(a, &first_record);
         frame_unwind_prepend_unwinder(a, &second_record);
       },
       &second_record,
       {"second"}},
  };
  for (const auto &c : cases) {
    // A new record for each case: the scripted unwinder is registered with the fixture's
    // architecture alone and cannot answer here.
    kivarch *a = make_test_arch();
    current_kivarch = a;
    c.build(a);
    sniffed.clear();
    void *cache = nullptr;
    EXPECT_EQ(frame_unwind_find_by_frame(sentinel, &cache), c.found) << c.what;
    EXPECT_EQ(sniffed, c.order) << c.what;
    // Leaves no architecture current, the state that follows a swap-out.
    current_kivarch = nullptr;
  }
  // No entry answers: an internal error.
  kivarch *empty = make_test_arch();
  current_kivarch = empty;
  void *cache = nullptr;
  // problem_of is used because it adds what an internal error reports on kiv_stderr to the
  // message.
  EXPECT_NE(problem_of([&] {
              frame_unwind_find_by_frame(sentinel, &cache);
            }).find("frame_unwind_find_by_frame failed"),
            std::string::npos);
  // Frame bases: the default until replaced, sniffers that decline fall
  // through to it.
  frame_base_append_sniffer(empty, no_base_sniffer);
  EXPECT_EQ(frame_base_find_by_frame(sentinel), &default_frame_base);
  frame_base_set_default(empty, &seven_base);
  EXPECT_EQ(frame_base_find_by_frame(sentinel), &seven_base);
  // Cleared before the saved architecture is swapped back in, as TearDown does by swapping out
  // first.
  current_kivarch = nullptr;
  current_kivarch_swap_in_hack(saved);
}

TEST_F(FrameChainTest, FrameBasesOfNormalFrames)
{
  set_script(good_stack());
  frame_info *f1 = get_prev_frame(get_current_frame());
  // The default frame base answers with the stack address of the frame's id for all three
  // addresses.
  EXPECT_EQ(get_frame_base_address(f1), 0x8100u);
  EXPECT_EQ(get_frame_locals_address(f1), 0x8100u);
  EXPECT_EQ(get_frame_args_address(f1), 0x8100u);
  frame_base_set_default(current_kivarch, &seven_base);
  // Frames made under the old default are dropped, so f1 has to be fetched again before its
  // address is asked for.
  flush_cached_frames();
  f1 = get_prev_frame(get_current_frame());
  EXPECT_EQ(get_frame_args_address(f1), 7u);
  frame_base_set_default(current_kivarch, &default_frame_base);
}

TEST_F(FrameChainTest, TheSentinelHasNoId)
{
  set_script(good_stack());
  frame_info *sentinel = get_current_frame()->next;
  void *cache = nullptr;
  // Asking the sentinel for an id is an internal error and not a null id, so the frame code must
  // check for the sentinel before it asks.
  EXPECT_NE(problem_of([&] {
              frame_id id;
              sentinel_frame_unwind->this_id(sentinel, &cache, &id);
            }).find("sentinel_frame_this_id called"),
            std::string::npos);
}

} // namespace

namespace {

TEST_F(FrameChainTest, TheValueLayerReachesFramesThroughItsHooks)
{
  set_script(good_stack());
  frame_info *f0 = get_current_frame();
  frame_info *f1 = get_prev_frame(f0);
  value *sp1 = value_of_register(SP_REGNUM, f1);
  ASSERT_NE(sp1, nullptr);
  EXPECT_EQ(value_as_long(sp1), 0x8100);
  // The value records its frame by id, which find_by_id can turn back into a frame.
  EXPECT_TRUE(frame_id_eq(sp1->frame_id, get_frame_id(f1)));
  value *fp1 = value_of_register(FP_REGNUM, f1);
  ASSERT_NE(fp1, nullptr);
  EXPECT_EQ(VALUE_LVAL(fp1), 1) << "saved in memory";
  // The fp of frame 1 was saved at its callee's stack address, that of row 0.
  EXPECT_EQ(fp1->location.address, 0x8000u);
  EXPECT_EQ(value_frames.find_by_id(get_frame_id(f1)), f1);
  // No frame has been selected so far, so the current frame is the answer.
  EXPECT_EQ(value_frames.safe_selected_frame(), f0);
  // Selecting a frame whose pc cannot be read still selects it.
  set_script(good_stack());
  test_target_withhold_register(PC_REGNUM);
  frame_info *bare = get_current_frame();
  EXPECT_EQ(error_of([&] { select_frame(bare); }), "");
  EXPECT_EQ(deprecated_selected_frame, bare);
}

TEST_F(FrameChainTest, ReinitSelectsTheInnermostFrameOnlyWithAProgram)
{
  set_script(good_stack());
  reinit_frame_cache();
  EXPECT_EQ(frame_relative_level(deprecated_selected_frame), 0);
  // A null process id means no program: the cache is rebuilt without selecting a frame.
  inferior_ptid = null_ptid;
  reinit_frame_cache();
  EXPECT_EQ(deprecated_selected_frame, nullptr);
  // Now there is a process id but no target to supply registers, which must lead to no selection
  // and no error.
  inferior_ptid = pid_to_ptid(42);
  unpush_target(&test_target_ops);
  EXPECT_EQ(error_of([] { reinit_frame_cache(); }), "");
  EXPECT_EQ(deprecated_selected_frame, nullptr);
}

} // namespace

namespace {

// Random stacks, from a fixed seed: ids that repeat, go inward, vanish or
// fail, signal trampolines and limits.  Whatever the stack, a walk ends
// within the script with at most one plain error, never an internal one,
// and the levels count up from 0.
TEST_F(FrameChainTest, RandomStacksEndCleanly)
{
  // The fixed seed makes the rounds the same in each run, and the round number in the trace
  // identifies a failing stack.
  unsigned seed = 12345;
  auto next = [&seed](unsigned n) {
    // Unsigned arithmetic wraps by definition. The result is taken from the upper bits, because
    // the low bits of such a generator repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 300; round++) {
    SCOPED_TRACE(round);
    std::vector<script_frame> s;
    // From 1 to 8 rows, so the script is not empty.
    size_t depth = 1 + next(8);
    for (size_t i = 0; i < depth; i++) {
      // The pcs differ and are not zero, as the row lookup needs. With six stack addresses and
      // four functions to draw from, repeated ids and inward steps are frequent.
      script_frame f{static_cast<CORE_ADDR>(0x1000 * (i + 1) + 0x10),
                     static_cast<CORE_ADDR>(0x8000 + 0x100 * next(6)),
                     static_cast<CORE_ADDR>(0x1000 * (next(4) + 1))};
      switch (next(8)) {
      case 0: f.id = script_frame::OUTERMOST; break;
      case 1: f.id = script_frame::FAILS; break;
      case 2: f.type = SIGTRAMP_FRAME; break;
      default: break;
      }
      s.push_back(f);
    }
    set_script(s);
    // About one round in three gets a limit from 0 to 3, the others none.
    backtrace_limit = next(3) == 0 ? next(4) : 0xffffffffu;
    int frames = 0;
    int last_level = -1;
    std::string problem = problem_of([&] {
      for (frame_info *f = get_current_frame(); f != nullptr; f = get_prev_frame(f)) {
        // Counted before the caller is asked for, so a frame whose caller is refused is included.
        frames++;
        EXPECT_EQ(frame_relative_level(f), last_level + 1);
        last_level = frame_relative_level(f);
        get_frame_pc(f);
        // Stops a walk that would not end. The bound is one above the depth because the last row
        // is its own caller and can appear as one extra frame. Inside the lambda a failure returns
        // from the lambda alone.
        ASSERT_LE(static_cast<size_t>(frames), depth + 1);
      }
    });
    EXPECT_EQ(problem.find("internal-error"), std::string::npos) << problem;
    // An error is printed once, as it is raised.
    size_t half = problem.size() / 2;
    // The text is the message followed by the message and a newline, 2n + 1 characters, and
    // integer division gives back n. For "abc" that is 7 / 2 = 3.
    if (!problem.empty()) {
      EXPECT_EQ(problem.substr(half), problem.substr(0, half) + "\n") << problem;
    }
    // Walking again stops at the same place, quietly unless the limit
    // stopped it (the limit is asked again every time).
    int again = 0;
    // Walks the cached chain without a flush, so it meets the stop reasons stored by the first
    // walk.
    std::string second = problem_of([&] {
      for (frame_info *f = get_current_frame(); f != nullptr; f = get_prev_frame(f))
        again++;
    });
    // Holds with a limit too, since the limit refuses the same frame's caller again.
    EXPECT_EQ(again, frames);
    if (problem.find("Backtrace limit") == std::string::npos)
      EXPECT_EQ(second, "");
    else
      EXPECT_EQ(second, problem);
    clear();
  }
}

} // namespace
