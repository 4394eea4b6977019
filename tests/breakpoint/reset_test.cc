// Re-setting after the symbols changed, and the internal event, longjmp
// and suspended-watchpoint breakpoints.

#include <gtest/gtest.h>

#include <string>

#include "debugger/targets/break/breakpoint.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/base/kivarch.h"
#include "debugger/command/observer.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/target.h"
#include "debugger/base/utils.h"
#include "tests/breakpoint/breakpoint_fixture.h"
#include "tests/support/test-target.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

namespace {

class ResetTest : public BreakpointTest {
 protected:
  void TearDown() override
  {
    // load_symbols re-sets the breakpoints that exist, so the base class does its own tearing down
    // before the symbols change again.
    BreakpointTest::TearDown();
    // The next test starts from the first program again.
    EXPECT_EQ(load_symbols(prog()), "");
  }
};

TEST_F(ResetTest, ABreakpointFollowsItsFunctionToTheNewProgramAndALostOneIsDisabled)
{
  CORE_ADDR old_leaf = body("leaf");
  breakpoint *moves = user_breakpoint(old_leaf);
  // A re-set looks the text up again, so a function name follows the function where a fixed
  // address would not. The record owns the string: the old one is freed and a heap copy put in, as
  // a literal could not be freed later.
  xfree(moves->location_text);
  moves->location_text = xstrdup("leaf");
  breakpoint *lost = user_breakpoint(body("only_here"));
  xfree(lost->location_text);
  lost->location_text = xstrdup("only_here");
  CORE_ADDR old_main = body("main");
  breakpoint *also_moves = user_breakpoint(old_main);
  xfree(also_moves->location_text);
  also_moves->location_text = xstrdup("main");
  breakpoint *pending = user_breakpoint(old_main);
  pending->pending = 1;

  // Reading the new program's symbols, which frees the old ones, re-sets
  // the breakpoints.
  ASSERT_EQ(test_target_load_file(moved_prog().c_str()), "");
  clear();
  // Emptied right before the load that triggers the re-set, so that the numbers found afterwards
  // come from it alone: 1 and 3 moved, 2 failed, 4 is pending.
  announced.clear();
  ASSERT_EQ(load_symbols(moved_prog()), "");
  CORE_ADDR new_leaf = body("leaf");
  // Without a real change of address the checks below would also pass for breakpoints that never
  // moved.
  ASSERT_NE(new_leaf, old_leaf);
  ASSERT_NE(body("main"), old_main);

  // Both follow their functions and are announced again; the pending one
  // is left alone.
  EXPECT_EQ(moves->loc->address, new_leaf);
  EXPECT_EQ(moves->loc->requested_address, new_leaf);
  EXPECT_EQ(moves->enable_state, enabled);
  EXPECT_EQ(also_moves->loc->address, body("main"));
  EXPECT_EQ(announced, (std::vector<int>{1, 3}));
  EXPECT_EQ(pending->loc->address, old_main);
  EXPECT_EQ(lost->enable_state, disabled);
  // The failure of number 2 is reported and the walk goes on: number 3 comes after it in the chain
  // and still moved to the new main.
  EXPECT_NE(err().find("Error in re-setting breakpoint 2:\n"), std::string::npos) << err();
  EXPECT_NE(err().find("only_here"), std::string::npos) << err();
  // Each entry such as 1:breakpoint takes 12 characters, so four entries and three blanks make 51.
  // Cutting there leaves out what may follow, such as an internal longjmp-resume record made by
  // the re-set.
  EXPECT_EQ(table().substr(0, 51), "1:breakpoint 2:breakpoint 3:breakpoint 4:breakpoint");

  // Re-setting again changes nothing and announces nothing.
  announced.clear();
  clear();
  ASSERT_EQ(error_of([] { breakpoint_re_set(); }), "");
  EXPECT_EQ(announced, std::vector<int>{});
  EXPECT_EQ(moves->loc->address, new_leaf);
}

TEST_F(ResetTest, AReSetMakesTheLongjmpBreakpointsAfreshAndLeavesMomentaryOnesAlone)
{
  breakpoint *user = user_breakpoint(body("leaf"));
  xfree(user->location_text);
  user->location_text = xstrdup("leaf");
  breakpoint *finish =
      set_momentary_breakpoint(find_pc_line(body("caller"), 0), null_frame_id, bp_finish);
  // The re-set deletes this record and makes none in its place, as the program has no longjmp
  // function. The pointer is dangling after that call, so the loop counts records by type and does
  // not look at it.
  breakpoint *stale = create_internal_breakpoint(body("main"), bp_longjmp);
  (void)stale;
  breakpoint_re_set();
  // The program has no longjmp: only the resume breakpoint exists, at 0,
  // disabled, when the architecture can find longjmp targets.
  int resumes = 0, longjmps = 0;
  for (breakpoint *b = breakpoint_chain; b != nullptr; b = b->next) {
    if (b->type == bp_longjmp_resume) {
      resumes++;
      EXPECT_LT(b->number, 0);
      EXPECT_EQ(b->loc->address, 0u);
      EXPECT_EQ(b->enable_state, disabled);
    }
    if (b->type == bp_longjmp)
      longjmps++;
  }
  EXPECT_EQ(longjmps, 0);
  EXPECT_EQ(resumes, kivarch_get_longjmp_target_p(current_kivarch) ? 1 : 0);
  EXPECT_EQ(bpstat_find_breakpoint(nullptr, finish), nullptr);
  EXPECT_EQ(finish->loc->address, body("caller"));

  // The longjmp-resume breakpoint, when there is one, is aimed and
  // enabled by run control.
  if (resumes == 1) {
    // Besides the address this sets the frame and the state, so the record that waited disabled at
    // 0 can be hit, and only in the frame given.
    set_longjmp_resume_breakpoint(body("caller"), current_id());
    for (breakpoint *b = breakpoint_chain; b != nullptr; b = b->next)
      if (b->type == bp_longjmp_resume) {
        EXPECT_EQ(b->loc->address, body("caller"));
        EXPECT_EQ(b->enable_state, enabled);
        EXPECT_TRUE(frame_id_eq(b->stop_frame, current_id()));
      }
    disable_longjmp_breakpoint();
    for (breakpoint *b = breakpoint_chain; b != nullptr; b = b->next) {
      if (b->type == bp_longjmp_resume) {
        EXPECT_EQ(b->enable_state, disabled);
      }
    }
  }
}

TEST_F(ResetTest, EventBreakpointsAreCreatedAndRemovedByKind)
{
  CORE_ADDR pc = body("main");
  breakpoint *shlib = create_solib_event_breakpoint(pc);
  breakpoint *thread = create_thread_event_breakpoint(pc);
  user_breakpoint(pc);
  EXPECT_EQ(shlib->enable_state, enabled);
  EXPECT_EQ(std::string(thread->location_text), std::string("*0x") + paddr(pc));
  // One instruction is planted for all three.
  ASSERT_EQ(error_of([] { insert_breakpoints(); }), "");
  int planted = 0;
  for (bp_location *l = bp_location_chain; l != nullptr; l = l->next)
    planted += l->inserted;
  EXPECT_EQ(planted, 1);
  stop_bpstat = bpstat_stop_status(pc, inferior_ptid, 0);
  EXPECT_EQ(bpstat_what(stop_bpstat).main_action, what_check_shlibs);
  clear();
  // The first entry's message decides.
  EXPECT_EQ(bpstat_print(stop_bpstat), stop_print_nothing);
  EXPECT_EQ(out(), "Stopped due to shared library event\n");
  // The shared library record was made first and holds the planted instruction. Deleting it and
  // then the thread record has to pass the instruction on until breakpoint 1 has it.
  remove_solib_event_breakpoints();
  remove_thread_event_breakpoints();
  EXPECT_EQ(table(), "1:breakpoint");
  // The remaining breakpoint took over the planted instruction.
  EXPECT_EQ(breakpoint_chain->loc->inserted, 1);
  EXPECT_EQ(byte_at(pc), 0xcc);
}

TEST_F(ResetTest, WatchpointsAreSuspendedAroundCallsOfInferiorFunctions)
{
  breakpoint *w = user_watchpoint("counter", bp_hw_watchpoint);
  breakpoint *off = user_watchpoint("table[0]");
  off->enable_state = disabled;
  breakpoint *b = user_breakpoint(body("leaf"));
  // Suspension uses a state of its own, call_disabled. The resume step turns back only records in
  // that state, so off, which was disabled before the call, is not switched on by it. Breakpoints
  // such as b are left out altogether.
  disable_watchpoints_before_interactive_call_start();
  EXPECT_EQ(w->enable_state, call_disabled);
  EXPECT_EQ(off->enable_state, disabled);
  EXPECT_EQ(b->enable_state, enabled);
  enable_watchpoints_after_interactive_call_stop();
  EXPECT_EQ(w->enable_state, enabled);
  EXPECT_EQ(off->enable_state, disabled);
}

TEST_F(ResetTest, LibraryBreakpointsAreDisabledWhenTheLibraryGoesAndComeBack)
{
  static std::string library = "libone.so";
  breakpoint_services_hooks.solib_address = [](CORE_ADDR a) -> const char * {
    return a == body("leaf") || a == body("caller") ? library.c_str() : nullptr;
  };
  breakpoint *a = user_breakpoint(body("leaf"));
  breakpoint *b = user_breakpoint(body("caller"));
  breakpoint *c = user_breakpoint(body("main"));
  ASSERT_EQ(error_of([] { insert_breakpoints(); }), "");
  // One warning covers both records in the library. They get shlib_disabled rather than disabled,
  // which lets re_enable_breakpoints_in_shlibs find them again, and their placements stop counting
  // as inserted without a call of remove_breakpoints.
  disable_breakpoints_in_unloaded_shlib("libone.so");
  EXPECT_EQ(err(), "warning: Temporarily disabling breakpoints for unloaded shared library "
                   "\"libone.so\"\n");
  EXPECT_EQ(a->enable_state, shlib_disabled);
  EXPECT_EQ(b->enable_state, shlib_disabled);
  EXPECT_EQ(c->enable_state, enabled);
  EXPECT_FALSE(a->loc->inserted);
  re_enable_breakpoints_in_shlibs();
  EXPECT_EQ(a->enable_state, enabled);
  EXPECT_EQ(b->enable_state, enabled);

  // The library-unloaded notification does the same, by the library's
  // name; another library's notification touches nothing.
  static int so_one, so_two;
  breakpoint_services_hooks.so_name = [](so_list *so) -> const char * {
    // The two ints serve only as distinct addresses; they are compared and not read as a so_list.
    return so == reinterpret_cast<so_list *>(&so_one) ? "libone.so" : "libtwo.so";
  };
  clear();
  observer_notify_solib_unloaded(reinterpret_cast<so_list *>(&so_two));
  EXPECT_EQ(a->enable_state, enabled);
  observer_notify_solib_unloaded(reinterpret_cast<so_list *>(&so_one));
  EXPECT_EQ(a->enable_state, shlib_disabled);
  EXPECT_EQ(b->enable_state, shlib_disabled);
  EXPECT_EQ(c->enable_state, enabled);
}

} // namespace
