// Breakpoint records: numbering, the duplicates at one address, permanent
// breakpoints, the queries run control asks, and deletion (also while the
// chain is walked, and when planting the replacement fails).

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "debugger/targets/break/breakpoint.h"
#include "debugger/targets/target.h"
#include "debugger/targets/run/thread.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/values/values.h"
#include "tests/breakpoint/breakpoint_fixture.h"
#include "tests/support/test-target.h"

namespace {

using RecordsTest = BreakpointTest;

TEST_F(RecordsTest, UserAndInternalBreakpointsAreNumberedApartAndKeptInCreationOrder)
{
  breakpoint *one = user_breakpoint(body("leaf"));
  // Internal records draw on a counter of their own that runs downward. If this one got -1,
  // internal2 would get -2, while the user records made around them still get 1 and 2. The
  // expected strings below are built from internal->number, so they don't depend on where that
  // counter starts.
  breakpoint *internal = create_internal_breakpoint(body("main"), bp_shlib_events);
  breakpoint *two = user_breakpoint(body("caller"));
  breakpoint *internal2 = create_internal_breakpoint(body("main"), bp_thread_events);
  EXPECT_EQ(one->number, 1);
  EXPECT_EQ(two->number, 2);
  EXPECT_LT(internal->number, 0);
  EXPECT_EQ(internal2->number, internal->number - 1);
  EXPECT_EQ(internal->disposition, disp_donttouch);
  EXPECT_EQ(table(), "1:breakpoint " + std::to_string(internal->number) +
                         ":shlib events 2:breakpoint " + std::to_string(internal2->number) +
                         ":thread events");
  // The placements follow the same order.
  std::string order;
  for (bp_location *l = bp_location_chain; l != nullptr; l = l->next)
    order += std::to_string(l->owner->number) + " ";
  EXPECT_EQ(order, "1 " + std::to_string(internal->number) + " 2 " +
                       std::to_string(internal2->number) + " ");
  // The last user number is also the convenience variable $bpnum.
  value *v = value_of_internalvar(lookup_internalvar("bpnum"));
  EXPECT_EQ(value_as_long(v), 2);
}

TEST_F(RecordsTest, ABreakpointMadeFromALocationIsKeptWhenHitAndSurvivesAReSet)
{
  CORE_ADDR pc = body("caller");
  user_breakpoint(body("leaf"));
  breakpoint *b = set_breakpoint_sal(find_pc_line(pc, 0));
  EXPECT_EQ(b->number, 2);
  EXPECT_EQ(b->type, bp_breakpoint);
  EXPECT_EQ(b->thread, -1);
  EXPECT_EQ(b->disposition, disp_donttouch);
  EXPECT_EQ(announced, std::vector<int>{});

  // Two hits, and the auto-deletion after each stop keeps it.
  for (int hit = 1; hit <= 2; hit++) {
    stop_bpstat = bpstat_stop_status(b->loc->address, inferior_ptid, 0);
    ASSERT_NE(stop_bpstat, nullptr);
    EXPECT_EQ(stop_bpstat->stop, 1);
    // The auto-deletion reads the chain to learn which records were hit, so it has to run before
    // bpstat_clear frees the entries. It keeps this record because its disposition is
    // disp_donttouch; with disp_del the first pass would already shorten the table.
    breakpoint_auto_delete(stop_bpstat);
    bpstat_clear(&stop_bpstat);
    EXPECT_EQ(table(), "1:breakpoint 2:breakpoint") << hit;
  }
  CORE_ADDR address = b->loc->address;
  ASSERT_EQ(error_of([] { breakpoint_re_set(); }), "");
  EXPECT_EQ(b->loc->address, address);
  EXPECT_EQ(b->enable_state, enabled);
}

TEST_F(RecordsTest, OnlyTheFirstEnabledBreakpointAtAnAddressIsPlanted)
{
  struct state_case {
    int first_state;
    int first_pending;
    bool second_is_duplicate;
  };
  // A disabled, suspended or pending first breakpoint never stands in for
  // the second.
  const state_case cases[] = {
      {enabled, 0, true},        {disabled, 0, false}, {shlib_disabled, 0, false},
      {call_disabled, 0, false}, {enabled, 1, false},
  };
  CORE_ADDR pc = body("leaf");
  for (const state_case &c : cases) {
    breakpoint *first = user_breakpoint(pc);
    first->enable_state = c.first_state;
    first->pending = c.first_pending;
    // Writing the fields directly does not recompute the duplicate flags, so this is asked for by
    // hand. In the case {disabled, 0, false} first no longer counts, second is made as a
    // non-duplicate, and insert_breakpoints then plants second and leaves first alone.
    check_duplicates(first);
    breakpoint *second = user_breakpoint(pc);
    EXPECT_FALSE(first->loc->duplicate) << c.first_state << "/" << c.first_pending;
    EXPECT_EQ(second->loc->duplicate != 0, c.second_is_duplicate)
        << c.first_state << "/" << c.first_pending;
    ASSERT_EQ(error_of([] { insert_breakpoints(); }), "");
    EXPECT_EQ(byte_at(pc), 0xcc);
    EXPECT_EQ(first->loc->inserted != 0, breakpoint_enabled(first));
    EXPECT_EQ(second->loc->inserted != 0, !c.second_is_duplicate);
    // Lifting comes before the deletions, since deleting a planted record plants its duplicate in
    // its place. It also gives the next case the program's own byte at the same pc.
    ASSERT_EQ(remove_breakpoints(), 0);
    delete_breakpoint(first);
    delete_breakpoint(second);
  }
}

TEST_F(RecordsTest, DeletingThePlantedBreakpointPlantsTheDuplicateAtOnce)
{
  CORE_ADDR pc = body("leaf");
  int original = byte_at(pc);
  breakpoint *first = user_breakpoint(pc);
  breakpoint *second = user_breakpoint(pc);
  ASSERT_EQ(error_of([] { insert_breakpoints(); }), "");
  ASSERT_TRUE(first->loc->inserted);
  ASSERT_FALSE(second->loc->inserted);

  // The order inside the deletion matters: first's instruction has to be lifted before second is
  // planted. Planted the other way round, second would save 0xcc as its shadow, and the later
  // remove_breakpoints would write 0xcc back where the program's byte belongs.
  delete_breakpoint(first);
  EXPECT_EQ(table(), "2:breakpoint");
  EXPECT_FALSE(second->loc->duplicate);
  EXPECT_TRUE(second->loc->inserted);
  EXPECT_EQ(byte_at(pc), 0xcc);
  // Its shadow holds the program's byte, not the first one's instruction.
  ASSERT_EQ(remove_breakpoints(), 0);
  EXPECT_EQ(byte_at(pc), original);
}

// Fails every insertion after the first N.
int insertions_allowed;
int (*real_insert)(CORE_ADDR, unsigned char *);
int limited_insert(CORE_ADDR addr, unsigned char *shadow)
{
  // The value is tested before it is lowered. With 0 the first call already fails; with 1 the
  // first call passes and leaves 0, and the second fails.
  if (insertions_allowed-- <= 0)
    return EIO;
  return real_insert(addr, shadow);
}

TEST_F(RecordsTest, AFailedReplantStillDeletesTheRecordAndDropsEveryReferenceToIt)
{
  CORE_ADDR pc = body("leaf");
  int original = byte_at(pc);
  breakpoint *first = user_breakpoint(pc);
  breakpoint *second = user_breakpoint(pc);
  breakpoint *scope_owner = user_watchpoint("counter");
  scope_owner->scope_breakpoint = first;
  ASSERT_EQ(error_of([] { insert_breakpoints(); }), "");
  stop_bpstat = bpstat_stop_status(pc, inferior_ptid, 0);
  ASSERT_NE(bpstat_find_breakpoint(stop_bpstat, first), nullptr);

  // The swap comes after insert_breakpoints, so first is planted normally and the one insertion
  // that fails is that of second during the deletion. error_of turns the error into a string, so
  // control returns and the real method is restored before the checks.
  real_insert = current_target.to_insert_breakpoint;
  insertions_allowed = 0;
  current_target.to_insert_breakpoint = limited_insert;
  std::string message = error_of([&] { delete_breakpoint(first); });
  current_target.to_insert_breakpoint = real_insert;

  EXPECT_EQ(message, "Cannot insert breakpoint 2.\nError accessing memory address " +
                         std::string(hex_string(pc)) + ": " + safe_strerror(EIO) +
                         ".\nThe same program may be running in another process.");
  // The record is gone and nothing points at it any more.
  EXPECT_EQ(table(), "2:breakpoint 3:watchpoint");
  EXPECT_EQ(scope_owner->scope_breakpoint, nullptr);
  // bpstat_num moves the cursor it is given, so it gets a copy and stop_bpstat keeps its head. An
  // entry whose record was deleted yields -1, a live one its number: first gives -1 and second
  // gives 2.
  bpstat cursor = stop_bpstat;
  EXPECT_EQ(bpstat_num(&cursor), -1);
  EXPECT_EQ(bpstat_num(&cursor), 2);
  EXPECT_FALSE(second->loc->inserted);
  EXPECT_EQ(byte_at(pc), original);
}

TEST_F(RecordsTest, APermanentBreakpointMakesEveryOtherOneThereADuplicate)
{
  CORE_ADDR pc = body("caller");
  int original = byte_at(pc);
  breakpoint *perm = create_internal_breakpoint(pc, bp_breakpoint);
  // From here on the placement counts as inserted although nothing was written: the trap is taken
  // to be part of the program. That is why the flag is still set after remove_breakpoints, and why
  // other stays a duplicate.
  make_breakpoint_permanent(perm);
  breakpoint *other = user_breakpoint(pc);
  EXPECT_FALSE(perm->loc->duplicate);
  EXPECT_TRUE(other->loc->duplicate);
  // The answer has three values: 0 for no enabled breakpoint, 1 for an ordinary one and 2 for a
  // permanent one. A caller that compares with 1 would miss this case.
  EXPECT_EQ(breakpoint_here_p(pc), 2);

  // Neither planting nor lifting touches the program's instruction.
  ASSERT_EQ(error_of([] { insert_breakpoints(); }), "");
  EXPECT_EQ(byte_at(pc), original);
  EXPECT_FALSE(other->loc->inserted);
  ASSERT_EQ(remove_breakpoints(), 0);
  EXPECT_TRUE(perm->loc->inserted);

  // A breakpoint found inserted on top of it is an internal error.
  other->loc->inserted = 1;
  EXPECT_NE(problem_of([&] {
              check_duplicates(other);
            }).find("another breakpoint was inserted on top of a permanent breakpoint"),
            std::string::npos);
  other->loc->inserted = 0;
  perm->loc->inserted = 0;
  EXPECT_NE(problem_of([&] {
              check_duplicates(other);
            }).find("allegedly permanent breakpoint is not actually inserted"),
            std::string::npos);
  perm->loc->inserted = 1;
}

TEST_F(RecordsTest, TheQueriesSeeOnlyEnabledBreakpointsAtExactlyThePc)
{
  CORE_ADDR pc = body("leaf");
  breakpoint *b = user_breakpoint(pc);
  add_thread(pid_to_ptid(4242));
  ptid_t other = ptid_build(4242, 0, 77);
  add_thread(other);
  struct query_case {
    int state;
    int thread;
    CORE_ADDR at;
    int here, inserted_here, software_here, thread_match_1, thread_match_2;
  };
  int t1 = pid_to_thread_id(pid_to_ptid(4242));
  int t2 = pid_to_thread_id(other);
  const query_case cases[] = {
      {enabled, -1, pc, 1, 1, 1, 1, 1},  {enabled, -1, pc + 1, 0, 0, 0, 0, 0},
      {disabled, -1, pc, 0, 1, 0, 0, 0}, {enabled, t2, pc, 1, 1, 1, 0, 1},
      {enabled, t1, pc, 1, 1, 1, 1, 0},
  };
  // Planted once, ahead of the loop, while the cases then rewrite only the record's fields. The
  // placement therefore stays inserted throughout. This is how {disabled, -1, pc} gets 0 from
  // breakpoint_here_p but 1 from breakpoint_inserted_here_p: the first looks at the state, the
  // second at the placement.
  ASSERT_EQ(error_of([] { insert_breakpoints(); }), "");
  for (const query_case &c : cases) {
    b->enable_state = c.state;
    b->thread = c.thread;
    EXPECT_EQ(breakpoint_here_p(c.at), c.here) << c.state << " " << c.thread;
    EXPECT_EQ(breakpoint_inserted_here_p(c.at), c.inserted_here) << c.state << " " << c.thread;
    EXPECT_EQ(software_breakpoint_inserted_here_p(c.at), c.software_here)
        << c.state << " " << c.thread;
    // The thread counts only in this query. With t2 set, the three queries above still answer 1,
    // but thread 4242 gets 0 and the other gets 1; with -1 both match. The field holds a thread id
    // from the thread list, which is why both threads are registered first.
    EXPECT_EQ(breakpoint_thread_match(c.at, pid_to_ptid(4242)), c.thread_match_1)
        << c.state << " " << c.thread;
    EXPECT_EQ(breakpoint_thread_match(c.at, other), c.thread_match_2) << c.state << " " << c.thread;
  }
  b->enable_state = enabled;
}

TEST_F(RecordsTest, AutoDeletionRemovesHitTemporaryAndScheduledRecordsDuringTheWalk)
{
  CORE_ADDR pc = body("leaf");
  breakpoint *temp = user_breakpoint(pc);
  temp->disposition = disp_del;
  breakpoint *kept = user_breakpoint(pc);
  breakpoint *temp_elsewhere = user_breakpoint(body("caller"));
  temp_elsewhere->disposition = disp_del;
  breakpoint *next_stop = user_breakpoint(body("main"));
  next_stop->disposition = disp_del_at_next_stop;
  // Two neighbours in the chain are both due for deletion, so the walk has to fetch the next
  // record before it deletes the current one.
  breakpoint *next_stop2 = user_breakpoint(body("main"));
  next_stop2->disposition = disp_del_at_next_stop;
  ASSERT_EQ(error_of([] { insert_breakpoints(); }), "");

  stop_bpstat = bpstat_stop_status(pc, inferior_ptid, 0);
  breakpoint_auto_delete(stop_bpstat);
  // The temporary breakpoint that was hit and both scheduled ones are
  // gone; the one not hit stays; the kept one at the pc is planted now.
  EXPECT_EQ(table(), "2:breakpoint 3:breakpoint");
  EXPECT_TRUE(kept->loc->inserted);
  bpstat cursor = stop_bpstat;
  EXPECT_EQ(bpstat_num(&cursor), -1);
  EXPECT_EQ(bpstat_num(&cursor), 2);
  EXPECT_EQ(bpstat_num(&cursor), 0);
}

TEST_F(RecordsTest, DeletionRejectsANullRecordAndCountsAreCleared)
{
  EXPECT_EQ(error_of([] { delete_breakpoint(nullptr); }),
            "Internal error (attempted to delete a NULL breakpoint)");
  breakpoint *b = user_breakpoint(body("leaf"));
  b->hit_count = 4;
  b->ignore_count = 3;
  clear_breakpoint_hit_counts();
  EXPECT_EQ(b->hit_count, 0);
  EXPECT_EQ(b->ignore_count, 3);
  breakpoint_clear_ignore_counts();
  EXPECT_EQ(b->ignore_count, 0);
}

TEST_F(RecordsTest, ACleanupDeletesItsRecordOnceEvenWhenItWasDeletedBefore)
{
  CORE_ADDR pc = body("leaf");
  breakpoint *kept = user_breakpoint(pc);
  breakpoint *momentary = set_momentary_breakpoint(find_pc_line(pc, 0), null_frame_id, bp_until);
  cleanup *old = make_cleanup_delete_breakpoint(momentary);
  do_cleanups(old);
  EXPECT_EQ(table(), "1:breakpoint");

  // A temporary breakpoint deleted at its stop before the command's
  // cleanups run: the cleanup finds it gone and leaves the table alone.
  breakpoint *temp = set_momentary_breakpoint(find_pc_line(pc, 0), null_frame_id, bp_finish);
  temp->disposition = disp_del;
  // The cleanup is registered while the record still exists and runs after the auto-deletion freed
  // it. It therefore has to look for the record in the chain before it deletes; following the
  // stored pointer would use freed memory.
  old = make_cleanup_delete_breakpoint(temp);
  stop_bpstat = bpstat_stop_status(pc, inferior_ptid, 0);
  breakpoint_auto_delete(stop_bpstat);
  EXPECT_EQ(table(), "1:breakpoint");
  do_cleanups(old);
  EXPECT_EQ(table(), "1:breakpoint");
  EXPECT_EQ(breakpoint_chain, kept);
}

TEST_F(RecordsTest, KindsHaveTheirNamesAndRangeTests)
{
  EXPECT_STREQ(bptype_name(bp_none), "?deleted?");
  EXPECT_STREQ(bptype_name(bp_hw_breakpoint), "hw breakpoint");
  EXPECT_STREQ(bptype_name(bp_acc_watchpoint), "acc watchpoint");
  EXPECT_STREQ(bptype_name(bp_catch_throw), "catch throw");
  // NUM_BPTYPES is one past the last kind and -1 one before the first, so both ends of the name
  // table are tested; a caller must expect a null name.
  EXPECT_EQ(bptype_name(NUM_BPTYPES), nullptr);
  EXPECT_EQ(bptype_name(-1), nullptr);
  // An unknown kind has no placement kind.
  symtab_and_line sal;
  init_sal(&sal);
  EXPECT_NE(problem_of([&] {
              set_raw_breakpoint(sal, static_cast<enum bptype>(25));
            }).find("unknown breakpoint type"),
            std::string::npos);
  EXPECT_EQ(table(), "");
}

} // namespace
