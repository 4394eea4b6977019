// The stop chain: which records explain a stop, their conditions, thread
// restrictions and ignore counts, watched values and their scope, the
// verdict folded from the chain, the printed reason and the command lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/targets/break/breakpoint.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/regcache.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/target.h"
#include "debugger/targets/run/thread.h"
#include "debugger/base/utils.h"
#include "tests/breakpoint/breakpoint_fixture.h"
#include "tests/support/test-target.h"
#include "utility/xmalloc.h"
#include "utility/xstrdup.h"

namespace {

using StopTest = BreakpointTest;

// A command list of the lines given.
command_line *lines(const std::vector<const char *> &texts)
{
  // tail points at the link to fill next: first head, then the next field of the node added last.
  // The first node thus needs no special case, and an empty vector yields a null list.
  command_line *head = nullptr, **tail = &head;
  for (const char *t : texts) {
    command_line *c = new command_line();
    c->line = xstrdup(t);
    c->control_type = simple_control;
    *tail = c;
    tail = &c->next;
  }
  return head;
}

// What the test command "test-mark ARG" was run with, in order.
std::string marks;
// marks is a file-scope string because the handler is a plain function pointer and cannot capture
// anything. It outlives each test, hence the clearing here. Each run appends its argument and a
// semicolon, so test-mark 9 gives "9;" and a missing argument gives just the semicolon.
void define_test_mark(void)
{
  add_com(
      "test-mark", class_obscure,
      [](char *arg, int) { marks += std::string(arg != nullptr ? arg : "") + ";"; },
      "Records its argument.");
  marks.clear();
}

// The values index cond_texts, so the two have to keep the same order: COND_TRUE is 1 and picks
// counter == 5. NO_COND picks the null entry, which the test does not pass to set_condition.
enum cond_kind { NO_COND, COND_TRUE, COND_FALSE, COND_ERROR };

TEST_F(StopTest, EachKindFoldsToItsActionUnderConditionsIgnoreCountsAndSilence)
{
  struct stop_case {
    enum bptype type;
    bool silent;
    cond_kind cond;
    int ignore;
    // Expected: the entry's stop and print, the verdict, the hit count.
    int stop, print, action, hits;
  };
  // The checks run in a fixed order: condition, hit count, ignore count, silence. With COND_FALSE
  // and ignore 2 the first check ends it: no hit, and the count stays 2. With silence, COND_TRUE
  // and ignore 1 the hit counts but the entry does not stop, and print stays 1 because silence is
  // applied only to a record that stops.
  const stop_case cases[] = {
      {bp_breakpoint, false, NO_COND, 0, 1, 1, what_stop_noisy, 1},
      {bp_breakpoint, true, NO_COND, 0, 1, 0, what_stop_silent, 1},
      {bp_breakpoint, false, COND_TRUE, 0, 1, 1, what_stop_noisy, 1},
      {bp_breakpoint, false, COND_FALSE, 0, 0, 1, what_single, 0},
      {bp_breakpoint, false, COND_ERROR, 0, 1, 1, what_stop_noisy, 1},
      {bp_breakpoint, false, NO_COND, 2, 0, 1, what_single, 1},
      {bp_breakpoint, false, COND_FALSE, 2, 0, 1, what_single, 0},
      {bp_breakpoint, true, COND_TRUE, 1, 0, 1, what_single, 1},
      {bp_hw_breakpoint, false, NO_COND, 0, 1, 1, what_stop_noisy, 1},
      {bp_hw_breakpoint, true, COND_ERROR, 0, 1, 0, what_stop_silent, 1},
      {bp_until, false, NO_COND, 0, 1, 1, what_stop_noisy, 1},
      {bp_until, false, COND_FALSE, 0, 0, 1, what_single, 0},
      {bp_finish, true, NO_COND, 0, 1, 0, what_stop_silent, 1},
      {bp_finish, false, NO_COND, 1, 0, 1, what_single, 1},
      {bp_step_resume, false, NO_COND, 0, 1, 1, what_step_resume, 1},
      {bp_step_resume, false, COND_FALSE, 0, 0, 1, what_single, 0},
      {bp_longjmp, true, NO_COND, 0, 1, 0, what_set_longjmp_resume, 1},
      {bp_longjmp_resume, false, NO_COND, 0, 1, 1, what_clear_longjmp_resume, 1},
      {bp_call_dummy, false, NO_COND, 0, 1, 1, what_stop_silent, 1},
      {bp_shlib_events, false, NO_COND, 0, 1, 1, what_check_shlibs, 1},
      {bp_shlib_events, false, COND_FALSE, 0, 0, 1, what_check_shlibs, 0},
      {bp_thread_events, false, NO_COND, 0, 1, 1, what_single, 1},
      {bp_overlay_events, false, NO_COND, 0, 1, 1, what_single, 1},
      {bp_watchpoint_scope, false, NO_COND, 0, 1, 1, what_single, 1},
      {bp_sigtramp, false, NO_COND, 0, 1, 1, what_through_sigtramp, 1},
  };
  CORE_ADDR pc = body("leaf");
  // counter starts at 5, which makes the second text true and the third false. The last one reads
  // address 16, which the target cannot read; such a condition is treated as true, so the user
  // gets the stop and the message.
  const char *const cond_texts[] = {nullptr, "counter == 5", "counter == 6", "*(int *) 16"};
  for (const stop_case &c : cases) {
    std::string label = std::string(bptype_name(c.type)) + " silent=" + std::to_string(c.silent) +
                        " cond=" + std::to_string(c.cond) + " ignore=" + std::to_string(c.ignore);
    breakpoint *b = user_breakpoint(pc, c.type);
    b->silent = c.silent;
    b->ignore_count = c.ignore;
    if (c.cond != NO_COND)
      set_condition(b, cond_texts[c.cond]);
    clear();
    bpstat bs = bpstat_stop_status(pc, inferior_ptid, 0);
    ASSERT_NE(bs, nullptr) << label;
    EXPECT_EQ(bs->next, nullptr) << label;
    EXPECT_EQ(bs->stop, c.stop) << label;
    EXPECT_EQ(bs->print, c.print) << label;
    // An entry that passes over the stop must not print even though its print flag is 1, so
    // print_normal needs both flags.
    EXPECT_EQ(bs->print_it, c.stop && c.print ? print_normal : print_noop) << label;
    // The kinds differ in how they use stop: a step-resume record with stop 0 folds to
    // what_single, but a shared library record gives what_check_shlibs whether or not it stops.
    EXPECT_EQ(bpstat_what(bs).main_action, c.action) << label;
    EXPECT_EQ(bpstat_what(bs).call_dummy, c.type == bp_call_dummy) << label;
    EXPECT_EQ(b->hit_count, c.hits) << label;
    EXPECT_EQ(b->ignore_count, c.ignore > 0 && c.cond != COND_FALSE ? c.ignore - 1 : c.ignore)
        << label;
    if (c.cond == COND_ERROR)
      EXPECT_EQ(err(),
                "Error in testing breakpoint condition:\nCannot access memory at address 0x10\n")
          << label;
    else
      EXPECT_EQ(err(), "") << label;
    bpstat_clear(&bs);
    delete_breakpoint(b);
  }
}

TEST_F(StopTest, AnIgnoreCountPassesOverThatManyHitsAndCountsThem)
{
  CORE_ADDR pc = body("leaf");
  breakpoint *b = user_breakpoint(pc);
  b->ignore_count = 3;
  for (int hit = 1; hit <= 4; hit++) {
    bpstat bs = bpstat_stop_status(pc, inferior_ptid, 0);
    // Hits 1 to 3 use up the count, from 3 down to 0, and the fourth stops. hit_count rises on all
    // four, so it counts arrivals and not stops.
    EXPECT_EQ(bs->stop, hit == 4) << hit;
    EXPECT_EQ(b->hit_count, hit);
    bpstat_clear(&bs);
  }
}

TEST_F(StopTest, ABreakpointOfAnotherThreadDoesNotStopNorCount)
{
  CORE_ADDR pc = body("leaf");
  add_thread(pid_to_ptid(4242));
  ptid_t second = ptid_build(4242, 0, 2);
  add_thread(second);
  breakpoint *b = user_breakpoint(pc);
  b->thread = pid_to_thread_id(second);
  bpstat bs = bpstat_stop_status(pc, inferior_ptid, 0);
  EXPECT_EQ(bs->stop, 0);
  EXPECT_EQ(b->hit_count, 0);
  bpstat_clear(&bs);
  // The thread is taken from the argument; inferior_ptid is unchanged. The thread test comes
  // before the counting, so the first arrival left hit_count at 0, though it did give an entry
  // with stop 0.
  bs = bpstat_stop_status(pc, second, 0);
  EXPECT_EQ(bs->stop, 1);
  EXPECT_EQ(b->hit_count, 1);
  bpstat_clear(&bs);
}

TEST_F(StopTest, AFailingConditionStopsWithItsMessageAndKeepsTheTable)
{
  CORE_ADDR pc = body("leaf");
  breakpoint *b = user_breakpoint(pc);
  set_condition(b, "*(int *) 16 == 3");
  // A second record behind the failing one shows that the error is caught per condition: it must
  // not unwind the building of the chain, and this record's condition is still tested and found
  // true.
  breakpoint *other = user_breakpoint(pc);
  set_condition(other, "counter == 5");
  stop_bpstat = bpstat_stop_status(pc, inferior_ptid, 0);
  EXPECT_EQ(err(),
            "Error in testing breakpoint condition:\nCannot access memory at address 0x10\n");
  EXPECT_EQ(table(), "1:breakpoint 2:breakpoint");
  ASSERT_NE(stop_bpstat, nullptr);
  EXPECT_EQ(stop_bpstat->stop, 1);
  ASSERT_NE(stop_bpstat->next, nullptr);
  EXPECT_EQ(stop_bpstat->next->stop, 1);
  EXPECT_NE(b->cond, nullptr);
  EXPECT_EQ(bpstat_what(stop_bpstat).main_action, what_stop_noisy);
}

TEST_F(StopTest, ChainsOfSeveralEntriesFoldThroughTheTable)
{
  struct entry {
    enum bptype type;
    int stop, print;
  };
  // bpstat_what folds from left to right: the verdict so far is the row and the class of the next
  // entry the column. The table is not symmetric. A sigtramp entry followed by a shared library
  // one gives what_through_sigtramp, the reverse order what_check_shlibs, so the order of entries
  // is part of each case.
  struct fold_case {
    std::vector<entry> chain;
    int action;
  };
  // Expected actions are the table's entries for the class of each
  // entry, row by row from what_keep_checking.
  const fold_case cases[] = {
      {{{bp_breakpoint, 1, 0}, {bp_breakpoint, 1, 1}}, what_stop_noisy},
      {{{bp_breakpoint, 1, 1}, {bp_breakpoint, 1, 0}}, what_stop_noisy},
      {{{bp_breakpoint, 0, 1}, {bp_breakpoint, 1, 0}}, what_stop_silent},
      {{{bp_until, 0, 1}}, what_single},
      {{{bp_step_resume, 1, 1}}, what_step_resume},
      {{{bp_step_resume, 1, 1}, {bp_breakpoint, 1, 1}}, what_step_resume},
      {{{bp_breakpoint, 1, 1}, {bp_step_resume, 1, 1}}, what_step_resume},
      {{{bp_longjmp, 1, 1}, {bp_breakpoint, 0, 1}}, what_set_longjmp_resume},
      {{{bp_breakpoint, 0, 1}, {bp_longjmp_resume, 1, 1}}, what_clear_longjmp_resume_single},
      {{{bp_longjmp_resume, 1, 1}, {bp_breakpoint, 0, 1}}, what_clear_longjmp_resume_single},
      {{{bp_longjmp, 1, 1}, {bp_longjmp_resume, 1, 1}}, what_stop_noisy},
      {{{bp_watchpoint, 0, 1}, {bp_watchpoint, 1, 0}}, what_stop_silent},
      {{{bp_hw_watchpoint, 1, 1}, {bp_breakpoint, 0, 1}}, what_stop_noisy},
      {{{bp_shlib_events, 1, 1}, {bp_step_resume, 1, 1}}, what_check_shlibs},
      {{{bp_sigtramp, 1, 1}, {bp_shlib_events, 1, 1}}, what_through_sigtramp},
      {{{bp_shlib_events, 1, 1}, {bp_sigtramp, 1, 1}}, what_check_shlibs},
      {{{bp_step_resume, 1, 1}, {bp_sigtramp, 1, 1}}, what_through_sigtramp},
      {{{bp_catch_load, 1, 1}, {bp_shlib_events, 1, 1}}, what_check_shlibs_resume_from_hook},
      {{{bp_catch_load, 0, 1}}, what_keep_checking},
      {{{bp_catch_fork, 1, 1}}, what_stop_noisy},
      {{{bp_catch_exec, 0, 1}}, what_keep_checking},
      {{{bp_call_dummy, 1, 1}, {bp_breakpoint, 1, 1}}, what_stop_noisy},
      {{}, what_keep_checking},
  };
  for (const fold_case &c : cases) {
    // Both vectors get their full size at once, because entries hold pointers to records and to
    // each other; growing one later could move its elements and leave the pointers dangling.
    std::vector<bpstats> entries(c.chain.size());
    std::vector<breakpoint> records(c.chain.size());
    std::string label;
    for (size_t i = 0; i < c.chain.size(); i++) {
      records[i] = breakpoint{};
      records[i].type = c.chain[i].type;
      entries[i] = bpstats{};
      entries[i].breakpoint_at = &records[i];
      entries[i].stop = c.chain[i].stop;
      entries[i].print = c.chain[i].print;
      entries[i].next = i + 1 < c.chain.size() ? &entries[i + 1] : nullptr;
      label += std::string(bptype_name(c.chain[i].type)) + "/" + std::to_string(c.chain[i].stop) +
               std::to_string(c.chain[i].print) + " ";
    }
    // An empty vector has no element 0 to take the address of, so the empty chain is passed as
    // null. It folds to the starting verdict, what_keep_checking.
    bpstat_what_result r = bpstat_what(c.chain.empty() ? nullptr : &entries[0]);
    EXPECT_EQ(r.main_action, c.action) << label;
  }
  // An entry whose record was deleted is skipped.
  bpstats orphan = {};
  // breakpoint_at is null from the empty initializer, as in an entry whose record was deleted.
  // Even with stop and print set, it leaves the verdict at its starting value.
  orphan.stop = 1;
  orphan.print = 1;
  EXPECT_EQ(bpstat_what(&orphan).main_action, what_keep_checking);
}

TEST_F(StopTest, AWatchpointStopsOnlyWhenItsValueChangedAndPrintsBoth)
{
  CORE_ADDR pc = body("leaf");
  breakpoint *w = user_watchpoint("counter");
  ASSERT_EQ(error_of([] { insert_breakpoints(); }), "");
  // insert_breakpoints has taken the value 5 to compare with. A software watchpoint is checked by
  // comparing values after each step, so while one is active the program has to be single-stepped.
  EXPECT_EQ(bpstat_should_step(), 1);

  // Unchanged: the entry neither stops nor prints.
  bpstat bs = bpstat_stop_status(pc, inferior_ptid, 0);
  ASSERT_NE(bs, nullptr);
  EXPECT_EQ(bs->stop, 0);
  EXPECT_EQ(bs->print_it, print_noop);
  EXPECT_EQ(w->hit_count, 0);
  // An unchanged watchpoint adds nothing to the verdict, whereas a breakpoint that passes over its
  // stop folds to what_single.
  EXPECT_EQ(bpstat_what(bs).main_action, what_keep_checking);
  bpstat_clear(&bs);

  poke32(sym("counter"), 11);
  stop_bpstat = bpstat_stop_status(pc, inferior_ptid, 0);
  ASSERT_NE(stop_bpstat, nullptr);
  EXPECT_EQ(stop_bpstat->stop, 1);
  EXPECT_EQ(w->hit_count, 1);
  EXPECT_EQ(bpstat_what(stop_bpstat).main_action, what_stop_noisy);
  clear();
  EXPECT_EQ(bpstat_print(stop_bpstat), stop_print_unknown);
  EXPECT_EQ(out(), "Watchpoint 1: counter\n\nOld value = 5\nNew value = 11\n");
  // The old value was consumed by printing.
  EXPECT_EQ(stop_bpstat->old_val, nullptr);
}

TEST_F(StopTest, TheStepOffABreakpointReportsOnlyWriteWatchpointsThatChanged)
{
  // The step runs with everything lifted: a breakpoint at the new pc, a
  // read watchpoint and a hardware watchpoint the target did not report
  // say nothing there; a changed value of a write watchpoint, software or
  // hardware, stops.
  breakpoint_hw_ops.insert_watchpoint = [](CORE_ADDR, int, int) { return 0; };
  breakpoint_hw_ops.remove_watchpoint = [](CORE_ADDR, int, int) { return 0; };
  CORE_ADDR pc = body("leaf");
  user_breakpoint(pc);
  breakpoint *soft = user_watchpoint("counter");
  breakpoint *hard = user_watchpoint("table[1]", bp_hw_watchpoint);
  user_watchpoint("table[2]", bp_read_watchpoint);
  // Planted (which takes the values) and lifted for the step.
  ASSERT_EQ(error_of([] {
              insert_breakpoints();
              remove_breakpoints();
            }),
            "");
  EXPECT_EQ(bpstat_watchpoints_changed(inferior_ptid), nullptr);
  EXPECT_EQ(soft->hit_count + hard->hit_count, 0);

  struct change_case {
    const char *watched;
    CORE_ADDR addr;
    breakpoint *stops;
  } cases[] = {
      {"counter", sym("counter"), soft},
      {"table[1]", sym("table") + 4, hard},
      {"table[2]", sym("table") + 8, nullptr},
  };
  for (const change_case &c : cases) {
    // Each change is reported once: the value seen becomes the new one to compare with. So in the
    // second round, which raises table[1], counter no longer differs and only hard stops, and
    // hit_count is 1 for either record.
    poke32(c.addr, peek32(c.addr) + 1);
    bpstat bs = bpstat_watchpoints_changed(inferior_ptid);
    if (c.stops == nullptr) {
      EXPECT_EQ(bs, nullptr) << c.watched;
      continue;
    }
    ASSERT_NE(bs, nullptr) << c.watched;
    for (bpstat e = bs; e != nullptr; e = e->next) {
      EXPECT_TRUE(e->breakpoint_at == soft || e->breakpoint_at == hard) << c.watched;
      EXPECT_EQ(e->stop, e->breakpoint_at == c.stops) << c.watched;
    }
    EXPECT_EQ(c.stops->hit_count, 1) << c.watched;
    EXPECT_EQ(bpstat_what(bs).main_action, what_stop_noisy) << c.watched;
    bpstat_clear(&bs);
  }
}

TEST_F(StopTest, AChangeMadeBeforeTheStepOffIsLeftToItsOwnStop)
{
  // Another thread wrote the watched values while this one sat at its
  // breakpoint; that thread's trap is still to come.  The step off the
  // breakpoint must not claim those writes, only one made by the stepped
  // instruction; the earlier ones are reported at the next stop that sees
  // them.
  breakpoint_hw_ops.insert_watchpoint = [](CORE_ADDR, int, int) { return 0; };
  breakpoint_hw_ops.remove_watchpoint = [](CORE_ADDR, int, int) { return 0; };
  breakpoint *soft = user_watchpoint("counter");
  breakpoint *hard = user_watchpoint("table[1]", bp_hw_watchpoint);
  breakpoint *other = user_watchpoint("table[3]", bp_hw_watchpoint);
  ASSERT_EQ(error_of([] {
              insert_breakpoints();
              remove_breakpoints();
            }),
            "");
  poke32(sym("counter"), peek32(sym("counter")) + 1);
  poke32(sym("table") + 4, peek32(sym("table") + 4) + 1);
  // Takes a second set of values next to the ones the watchpoints compare with at a stop. The step
  // is judged against this set, in which counter and table[1] are already raised, so neither is
  // reported. The older set has to stay untouched, or the later trap would find nothing changed
  // and the writes would be lost.
  bpstat_note_values_before_step();
  EXPECT_EQ(bpstat_watchpoints_changed(inferior_ptid), nullptr);

  // The step itself writes table[3].
  poke32(sym("table") + 12, peek32(sym("table") + 12) + 1);
  bpstat bs = bpstat_watchpoints_changed(inferior_ptid);
  ASSERT_NE(bs, nullptr);
  EXPECT_EQ(bs->breakpoint_at, other);
  EXPECT_EQ(bs->next, nullptr);
  bpstat_clear(&bs);

  // The trap of the thread that wrote them reports both, with the values
  // they had before.
  bs = bpstat_stop_status(0, inferior_ptid, 1);
  // pc 0 matches no breakpoint, and the last argument says that a watchpoint triggered. The
  // expected count is 2 and not 3: table[3] was reported for the step and its new value already
  // taken over.
  int reported = 0;
  for (bpstat e = bs; e != nullptr; e = e->next)
    if (e->stop) {
      EXPECT_TRUE(e->breakpoint_at == soft || e->breakpoint_at == hard);
      EXPECT_NE(e->old_val, nullptr);
      reported++;
    }
  EXPECT_EQ(reported, 2);
  bpstat_clear(&bs);
}

TEST_F(StopTest, ALocalWatchpointLeavingItsFrameIsReportedOnceAndDeletedAtTheNextStop)
{
  breakpoint *w = user_watchpoint("counter");
  static int fake_block;
  // A block makes the watchpoint a local one, bound to the frame in watch_frame. The address of
  // fake_block merely supplies a non-null pointer.
  w->exp_block = reinterpret_cast<const block *>(&fake_block);
  w->watch_frame = current_id();
  breakpoint *scope =
      set_momentary_breakpoint(find_pc_line(body("caller"), 0), caller_id(), bp_watchpoint_scope);
  w->scope_breakpoint = scope;
  ASSERT_EQ(error_of([] { insert_breakpoints(); }), "");
  ASSERT_EQ(remove_breakpoints(), 0);

  // Moves the thread out to main, so the frame stored in watch_frame is gone when the chain is
  // built. The pc is read after this, as it changes along with the frame.
  stop_in_main();
  CORE_ADDR pc = read_pc();
  stop_bpstat = bpstat_stop_status(pc, inferior_ptid, 0);
  EXPECT_EQ(out(), "\nWatchpoint 1 deleted because the program has left the block in\n"
                   "which its expression is valid.\n");
  ASSERT_NE(stop_bpstat, nullptr);
  // The message was already written while the chain was built. print_done keeps bpstat_print from
  // printing the entry a second time.
  EXPECT_EQ(stop_bpstat->print_it, print_done);
  EXPECT_EQ(bpstat_print(stop_bpstat), stop_print_src_and_loc);
  EXPECT_EQ(w->disposition, disp_del_at_next_stop);
  // The two are marked together, as a scope breakpoint has no use without its watchpoint. Marking
  // instead of deleting keeps the records alive for the chain that points at them.
  EXPECT_EQ(scope->disposition, disp_del_at_next_stop);
  breakpoint_auto_delete(stop_bpstat);
  EXPECT_EQ(table(), "");
  bpstat cursor = stop_bpstat;
  EXPECT_EQ(bpstat_num(&cursor), -1);
}

TEST_F(StopTest, AWatchedExpressionThatFailsIsDeletedAtTheNextStop)
{
  breakpoint *w = user_watchpoint("*(int *) counter");
  // counter has to hold a readable address before insert_breakpoints evaluates the expression for
  // the first time. Setting it to 16 afterwards makes the next evaluation read address 0x10 and
  // fail.
  poke32(sym("counter"), sym("table"));
  ASSERT_EQ(error_of([] { insert_breakpoints(); }), "");
  poke32(sym("counter"), 16);
  stop_bpstat = bpstat_stop_status(body("leaf"), inferior_ptid, 0);
  EXPECT_EQ(err(), "Error evaluating expression for watchpoint 1\n"
                   "Cannot access memory at address 0x10\n");
  EXPECT_EQ(out(), "Watchpoint 1 deleted.\n");
  EXPECT_EQ(stop_bpstat->print_it, print_done);
  EXPECT_EQ(stop_bpstat->stop, 1);
  EXPECT_EQ(w->disposition, disp_del_at_next_stop);
  breakpoint_auto_delete(stop_bpstat);
  EXPECT_EQ(table(), "");
}

TEST_F(StopTest, AWatchpointRecordWithoutAnExpressionIsReportedNotFollowed)
{
  symtab_and_line sal;
  init_sal(&sal);
  breakpoint *w = set_raw_breakpoint(sal, bp_watchpoint);
  w->number = 1;
  ASSERT_EQ(error_of([] { insert_breakpoints(); }), "");
  stop_bpstat = bpstat_stop_status(body("leaf"), inferior_ptid, 0);
  EXPECT_EQ(err(), "Error evaluating expression for watchpoint 1\n"
                   "Watchpoint 1 has no expression to watch.\n");
  EXPECT_EQ(out(), "Watchpoint 1 deleted.\n");
  breakpoint_auto_delete(stop_bpstat);
  EXPECT_EQ(table(), "");
}

TEST_F(StopTest, CatchpointsWithoutTheirEventDoNotHideTheBreakpointsHit)
{
  CORE_ADDR pc = body("leaf");
  // This target reports no library, fork or exception events (its
  // exception query fails).
  for (enum bptype t : {bp_catch_load, bp_catch_unload, bp_catch_fork, bp_catch_vfork,
                        bp_catch_exec, bp_catch_catch, bp_catch_throw})
    user_breakpoint(pc, t);
  // Made last, behind seven catchpoints at the same pc, and yet the head of the chain: a
  // catchpoint whose event did not happen gets no entry at all, unlike a breakpoint with a false
  // condition, which gets one with stop 0.
  breakpoint *b = user_breakpoint(pc);
  bpstat bs = nullptr;
  ASSERT_EQ(error_of([&] { bs = bpstat_stop_status(pc, inferior_ptid, 0); }), "");
  ASSERT_NE(bs, nullptr);
  EXPECT_EQ(bs->breakpoint_at, b);
  EXPECT_EQ(bs->next, nullptr);
  EXPECT_EQ(bpstat_what(bs).main_action, what_stop_noisy);
  bpstat_clear(&bs);
}

int fake_forked(int pid, int *child)
{
  if (pid != 4242)
    return 0;
  *child = 77;
  return 1;
}

int fake_execd(int, char **program)
{
  *program = xstrdup("/bin/true");
  return 1;
}

TEST_F(StopTest, ProcessCatchpointsStopOnTheirEventsAndNameThem)
{
  breakpoint_inferior_event_queries saved = breakpoint_inferior_events;
  // The null in the middle leaves the vfork question without a function, and its catchpoint then
  // gets no entry. The address 0 of the records does not matter, since these catchpoints are
  // matched by event and not by pc.
  breakpoint_inferior_events = {fake_forked, nullptr, fake_execd};
  breakpoint *fork = user_breakpoint(0, bp_catch_fork);
  breakpoint *vfork = user_breakpoint(0, bp_catch_vfork);
  breakpoint *exec = user_breakpoint(0, bp_catch_exec);
  CORE_ADDR pc = body("leaf");
  bpstat bs = nullptr;
  ASSERT_EQ(error_of([&] { bs = bpstat_stop_status(pc, inferior_ptid, 0); }), "");
  breakpoint_inferior_events = saved;

  ASSERT_NE(bpstat_find_breakpoint(bs, fork), nullptr);
  EXPECT_EQ(bpstat_find_breakpoint(bs, vfork), nullptr);
  ASSERT_NE(bpstat_find_breakpoint(bs, exec), nullptr);
  EXPECT_EQ(fork->forked_pid, 77);
  EXPECT_STREQ(exec->exec_program, "/bin/true");
  EXPECT_EQ(bpstat_what(bs).main_action, what_stop_noisy);
  clear();
  EXPECT_EQ(bpstat_print(bs), stop_print_src_and_loc);
  EXPECT_EQ(out(), "\nCatchpoint 1 (forked process 77), ");
  clear();
  EXPECT_EQ(bpstat_print(bs->next), stop_print_src_and_loc);
  EXPECT_EQ(out(), "\nCatchpoint 3 (exec'd /bin/true), ");
  bpstat_clear(&bs);
}

TEST_F(StopTest, ACatchpointTheTargetCannotPlantIsDisabledWithAWarning)
{
  breakpoint *fork = user_breakpoint(0, bp_catch_fork);
  breakpoint *b = user_breakpoint(body("leaf"));
  // A catchpoint that cannot be planted must not end the insertion: it is disabled and warned
  // about, no error is thrown, and the breakpoint behind it is still planted.
  ASSERT_EQ(error_of([] { insert_breakpoints(); }), "");
  EXPECT_EQ(err(),
            "warning: inserting catchpoint 1: You can't do that when your target is `test'\n");
  EXPECT_EQ(fork->enable_state, disabled);
  EXPECT_FALSE(fork->loc->inserted);
  EXPECT_TRUE(b->loc->inserted);
}

CORE_ADDR triggered_address;
int fake_stopped_data_address(CORE_ADDR *addr)
{
  if (triggered_address == 0)
    return 0;
  *addr = triggered_address;
  return 1;
}

TEST_F(StopTest, ReadAndAccessWatchpointsFireOnTheirAddressOnly)
{
  breakpoint_hw_ops.insert_watchpoint = [](CORE_ADDR, int, int) { return 0; };
  breakpoint_hw_ops.remove_watchpoint = [](CORE_ADDR, int, int) { return 0; };
  breakpoint_hw_ops.stopped_data_address = fake_stopped_data_address;
  breakpoint *rw = user_watchpoint("counter", bp_read_watchpoint);
  breakpoint *aw = user_watchpoint("table[1]", bp_acc_watchpoint);
  ASSERT_EQ(error_of([] { insert_breakpoints(); }), "");
  CORE_ADDR pc = body("leaf");

  struct access_case {
    CORE_ADDR data;
    bool write_counter;
    int read_stops, access_stops;
  };
  const access_case cases[] = {
      {sym("counter"), false, 1, 0},     // a read of counter
      {sym("counter") + 3, false, 1, 0}, // its last byte
      {sym("counter"), true, 0, 0},      // a write does not fire a read watchpoint
      {sym("table") + 4, false, 0, 1},   // table[1]
      {sym("table") + 8, false, 0, 0},   // table[2] is not watched
      {0, false, 1, 1},                  // no data address known: both stop
  };
  for (const access_case &c : cases) {
    triggered_address = c.data;
    // Raising counter makes its value differ from the stored one, which marks the access as a
    // write, so the read watchpoint stays quiet. The new value is then stored: the last case, with
    // no address known, finds counter unchanged and stops.
    if (c.write_counter)
      poke32(sym("counter"), peek32(sym("counter")) + 1);
    bpstat bs = bpstat_stop_status(pc, inferior_ptid, 1);
    bpstat r = bpstat_find_breakpoint(bs, rw), a = bpstat_find_breakpoint(bs, aw);
    EXPECT_EQ(r != nullptr && r->stop, c.read_stops) << std::hex << c.data;
    EXPECT_EQ(a != nullptr && a->stop, c.access_stops) << std::hex << c.data;
    bpstat_clear(&bs);
  }
  // Without the stopped-by-watchpoint flag neither is looked at.
  triggered_address = sym("counter");
  bpstat bs = bpstat_stop_status(pc, inferior_ptid, 0);
  EXPECT_EQ(bs, nullptr);
  triggered_address = 0;
}

TEST_F(StopTest, MomentaryBreakpointsStopOnlyInTheirFrame)
{
  add_thread(pid_to_ptid(4242));
  CORE_ADDR pc = body("leaf");
  breakpoint *mine = set_momentary_breakpoint(find_pc_line(pc, 0), current_id(), bp_finish);
  // Momentary breakpoints take neither a user nor an internal number. The thread has to be
  // registered before, because the record is bound to the id of the current thread.
  EXPECT_EQ(mine->number, 0);
  EXPECT_EQ(mine->thread, pid_to_thread_id(inferior_ptid));
  breakpoint *callers = set_momentary_breakpoint(find_pc_line(pc, 0), caller_id(), bp_step_resume);
  bpstat bs = bpstat_stop_status(pc, inferior_ptid, 0);
  bpstat m = bpstat_find_breakpoint(bs, mine), c = bpstat_find_breakpoint(bs, callers);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(m->stop, 1);
  EXPECT_EQ(c->stop, 0);
  // The step-resume breakpoint is there but not for this frame.
  EXPECT_EQ(bpstat_what(bs).main_action, what_stop_noisy);
  // The search goes by type and does not look at stop: callers is found although its frame does
  // not match and its stop is 0.
  EXPECT_EQ(bpstat_find_step_resume_breakpoint(bs), callers);
  bpstat_clear(&bs);

  EXPECT_EQ(error_of([] { bpstat_find_step_resume_breakpoint(nullptr); }),
            "Internal error (bpstat_find_step_resume_breakpoint)");
  delete_breakpoint(callers);
  bs = bpstat_stop_status(pc, inferior_ptid, 0);
  EXPECT_EQ(error_of([&] { bpstat_find_step_resume_breakpoint(bs); }),
            "Internal error (no step_resume breakpoint found)");
  bpstat_clear(&bs);
}

TEST_F(StopTest, TheStopMessageNamesTheBreakpointAndCommandsMayTurnItOff)
{
  CORE_ADDR pc = body("leaf");
  breakpoint *b = user_breakpoint(pc);
  define_test_mark();
  b->commands = lines({"silent", "test-mark 9"});
  breakpoint *noisy = user_breakpoint(pc);
  stop_bpstat = bpstat_stop_status(pc, inferior_ptid, 0);
  EXPECT_EQ(stop_bpstat->print, 0);
  EXPECT_EQ(stop_bpstat->next->print, 1);
  EXPECT_EQ(bpstat_what(stop_bpstat).main_action, what_stop_noisy);
  clear();
  // The first entry is silent, so printing moves on to the next and names breakpoint 2.
  EXPECT_EQ(bpstat_print(stop_bpstat), stop_print_src_and_loc);
  EXPECT_EQ(out(), "\nBreakpoint 2, ");

  // The entry's copy of the commands lacks "silent"; running them works
  // through the list once.
  ASSERT_NE(stop_bpstat->commands, nullptr);
  EXPECT_STREQ(stop_bpstat->commands->line, "test-mark 9");
  EXPECT_EQ(stop_bpstat->commands->next, nullptr);
  // The entry has its own copy, made when the chain was built: "silent" is dropped from the copy,
  // and running it uses up the copy while b->commands stays for the next hit.
  EXPECT_NE(b->commands, stop_bpstat->commands);
  ASSERT_EQ(error_of([] { bpstat_do_actions(&stop_bpstat); }), "");
  EXPECT_EQ(marks, "9;");
  EXPECT_EQ(stop_bpstat->commands, nullptr);
  (void)noisy;
}

TEST_F(StopTest, ACommandThatResumesHandsOverToTheCommandsOfTheNewStop)
{
  CORE_ADDR pc = body("leaf");
  breakpoint *b = user_breakpoint(pc);
  // "resume" stands for a command that runs the program: the new stop's
  // chain replaces the variable and breakpoint_proceeded is set.
  static bpstat new_chain;
  add_com(
      "test-resume", class_obscure,
      [](char *, int) {
        // This frees the chain whose commands are being run. bpstat_do_actions therefore must not
        // touch the old entries once breakpoint_proceeded is set; it starts over from the head of
        // the new stop_bpstat.
        bpstat_clear(&stop_bpstat);
        stop_bpstat = new_chain;
        breakpoint_proceeded = 1;
      },
      "Stands for a command that resumes.");
  define_test_mark();
  b->commands = lines({"test-mark 1", "test-resume", "test-mark 2"});
  stop_bpstat = bpstat_stop_status(pc, inferior_ptid, 0);
  // Each chain copied the commands when it was built, so changing the record between the two calls
  // gives the old stop three lines and the new stop one.
  b->commands = lines({"test-mark new"});
  new_chain = bpstat_stop_status(pc, inferior_ptid, 0);
  ASSERT_EQ(error_of([] { bpstat_do_actions(&stop_bpstat); }), "");
  // The rest of the old list did not run; the new stop's commands did.
  EXPECT_EQ(marks, "1;new;");
  // Running them again does nothing: each list ran once.
  ASSERT_EQ(error_of([] { bpstat_do_actions(&stop_bpstat); }), "");
  EXPECT_EQ(marks, "1;new;");
}

} // namespace
