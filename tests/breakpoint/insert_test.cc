// Planting and lifting: shadow contents and reads through them, the
// gathered insertion failures, hardware breakpoints and data watches
// through the debug-register operations, and the placements across a
// restart, an exec and a detach.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/targets/break/breakpoint.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/target.h"
#include "debugger/base/utils.h"
#include "tests/breakpoint/breakpoint_fixture.h"
#include "tests/support/test-target.h"
#include "utility/xmalloc.h"

namespace {

// The debug registers of the tests: a log of the calls and a number of
// free slots.
struct fake_debug_registers {
  // Goes down on insertion and up on removal; a test lowers it to make insertions fail.
  int free_slots = 4;
  // Calls in order, refused ones too, as "bp+ADDR" or "w+ADDR/LEN/KIND", with '-' in place of '+'
  // for a removal.
  std::vector<std::string> calls;
} dr;

int fake_insert_hw(CORE_ADDR addr, unsigned char *)
{
  dr.calls.push_back("bp+" + std::string(hex_string(addr)));
  if (dr.free_slots == 0)
    return EBUSY;
  dr.free_slots--;
  return 0;
}

int fake_remove_hw(CORE_ADDR addr, unsigned char *)
{
  dr.calls.push_back("bp-" + std::string(hex_string(addr)));
  dr.free_slots++;
  return 0;
}

int fake_insert_watch(CORE_ADDR addr, int len, int kind)
{
  dr.calls.push_back("w+" + std::string(hex_string(addr)) + "/" + std::to_string(len) + "/" +
                     std::to_string(kind));
  if (dr.free_slots == 0)
    return -1;
  dr.free_slots--;
  return 0;
}

int fake_remove_watch(CORE_ADDR addr, int len, int kind)
{
  dr.calls.push_back("w-" + std::string(hex_string(addr)) + "/" + std::to_string(len) + "/" +
                     std::to_string(kind));
  dr.free_slots++;
  return 0;
}

// Runs the breakpoint tests against the logged debug registers. The base SetUp saves the previous
// operations before these are put in, and the base TearDown restores them.
class InsertTest : public BreakpointTest {
 protected:
  void SetUp() override
  {
    BreakpointTest::SetUp();
    dr = fake_debug_registers();
    breakpoint_hw_ops.insert_hw_breakpoint = fake_insert_hw;
    breakpoint_hw_ops.remove_hw_breakpoint = fake_remove_hw;
    breakpoint_hw_ops.insert_watchpoint = fake_insert_watch;
    breakpoint_hw_ops.remove_watchpoint = fake_remove_watch;
  }

  // Empties the log as it returns it, so a check sees just the calls made since the last one.
  static std::string calls()
  {
    std::string s;
    for (const std::string &c : dr.calls)
      s += (s.empty() ? "" : " ") + c;
    dr.calls.clear();
    return s;
  }
};

TEST_F(InsertTest, PlantedBreakpointsKeepTheProgramsBytesAndReadsThroughThemSeeThose)
{
  CORE_ADDR pc = body("leaf");
  unsigned char before[16];
  // Covers pc - 4 to pc + 11, so the breakpoints at pc and pc + 3 fall on offsets 4 and 7.
  ASSERT_EQ(target_read_memory(pc - 4, before, sizeof before), 0);
  breakpoint *a = user_breakpoint(pc);
  breakpoint *b = user_breakpoint(pc + 3);
  ASSERT_EQ(error_of([] { insert_breakpoints(); }), "");
  // 0xcc is int3, the one-byte i386 breakpoint instruction.
  EXPECT_EQ(byte_at(pc), 0xcc);
  EXPECT_EQ(byte_at(pc + 3), 0xcc);
  EXPECT_EQ(a->loc->shadow[0], before[4]);
  EXPECT_EQ(b->loc->shadow[0], before[7]);

  // Ranges around, over and next to the planted instructions.
  struct range_case {
    int from, len;
  };
  // Against offsets 4 and 7: {2, 8} spans both, {4, 4} starts and ends on them, {5, 1} lies
  // between, {0, 4} stops just before the first and {8, 8} starts just after the second.
  const range_case ranges[] = {{0, 16}, {2, 8}, {4, 1}, {5, 1}, {7, 1},
                               {4, 4},  {6, 2}, {0, 4}, {8, 8}};
  for (const range_case &r : ranges) {
    // One byte more than the longest range, so the fill behind the range shows an overrun.
    unsigned char buf[17];
    memset(buf, 0x5a, sizeof buf);
    ASSERT_EQ(deprecated_read_memory_nobpt(pc - 4 + r.from, buf, r.len), 0) << r.from;
    EXPECT_EQ(memcmp(buf, before + r.from, r.len), 0) << r.from << "+" << r.len;
    EXPECT_EQ(buf[r.len], 0x5a) << "wrote past the range at " << r.from;
  }
  // A range that cannot be read fails with the target's status.
  unsigned char buf[8];
  test_target_fail_memory(pc + 6, pc + 7);
  // The read covers pc + 2 to pc + 9 and so meets the failing byte at pc + 6.
  EXPECT_NE(deprecated_read_memory_nobpt(pc + 2, buf, 8), 0);

  ASSERT_EQ(remove_breakpoints(), 0);
  unsigned char after[16];
  // Offset 10 still fails, so the read stops at offset 5, which takes in the breakpoint at offset
  // 4.
  ASSERT_EQ(target_read_memory(pc - 4, after, 6), 0);
  EXPECT_EQ(memcmp(after, before, 6), 0);
  EXPECT_FALSE(a->loc->inserted);
  EXPECT_FALSE(b->loc->inserted);
}

// One run meets three outcomes: breakpoint 1 is planted, 2 fails on memory and 3 finds no debug
// register. Insertion must go on past a failure and raise the collected text at the end.
TEST_F(InsertTest, InsertionFailuresAreGatheredIntoOneErrorAndTheRestStaysPlanted)
{
  CORE_ADDR good = body("caller");
  CORE_ADDR bad = body("leaf");
  breakpoint *ok = user_breakpoint(good);
  user_breakpoint(bad);
  breakpoint *hw = user_breakpoint(body("main"), bp_hw_breakpoint);
  test_target_fail_memory(bad, bad + 1);
  dr.free_slots = 0;
  std::string message = error_of([] { insert_breakpoints(); });
  EXPECT_EQ(message, "Warning:\nCannot insert breakpoint 2.\nError accessing memory address " +
                         std::string(hex_string(bad)) + ": " + safe_strerror(EIO) +
                         ".\nCannot insert hardware breakpoint 3.\n"
                         "Could not insert hardware breakpoints:\n"
                         "You may have requested too many hardware breakpoints/watchpoints.\n");
  EXPECT_TRUE(ok->loc->inserted);
  EXPECT_FALSE(hw->loc->inserted);
  EXPECT_EQ(byte_at(good), 0xcc);
  // One attempt and no removal: a refused hardware breakpoint holds no slot to give back.
  EXPECT_EQ(calls(), "bp+" + std::string(hex_string(body("main"))));
}

const char *in_library(CORE_ADDR)
{
  return "libfake.so";
}

// A library's memory may be absent when breakpoints are planted, so a failure there sets
// shlib_disabled instead of raising an error. An ordinary failure in the same run still raises
// one, and its text then names the disabled breakpoint too.
TEST_F(InsertTest, BreakpointsInALibraryThatCannotBePlantedAreDisabledQuietly)
{
  breakpoint_services_hooks.solib_address = in_library;
  CORE_ADDR bad = body("leaf");
  breakpoint *lib = user_breakpoint(bad);
  test_target_fail_memory(bad, bad + 1);
  EXPECT_EQ(error_of([] { insert_breakpoints(); }), "");
  EXPECT_EQ(lib->enable_state, shlib_disabled);
  EXPECT_EQ(out() + err(), "");

  // With another failure in the same run, the error lists it too.
  lib->enable_state = enabled;
  // The hook is a plain function pointer, which a capturing lambda cannot become, so the address
  // goes through a static.
  static CORE_ADDR in_lib;
  in_lib = bad;
  breakpoint_services_hooks.solib_address = [](CORE_ADDR a) -> const char * {
    return a == in_lib ? "libfake.so" : nullptr;
  };
  CORE_ADDR bad2 = body("caller");
  user_breakpoint(bad2);
  test_target_fail_memory(bad2, bad2 + 1);
  std::string message = error_of([] { insert_breakpoints(); });
  // rfind with position 0 can match at the start alone, so this compares a prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(message.rfind("Warning:\nCannot insert breakpoint 1.\n"
                          "Temporarily disabling shared library breakpoints:\nbreakpoint #1\n"
                          "Cannot insert breakpoint 2.\n",
                          0),
            0u)
      << message;
}

// The last number of a planted watch is its kind, chosen from the breakpoint type: 0 for writes, 1
// for reads, 2 for either.
TEST_F(InsertTest, HardwareWatchpointsPlantOneDataWatchPerWatchedValue)
{
  struct watch_case {
    const char *exp;
    enum bptype type;
    std::string planted;
  };
  std::string counter = hex_string(sym("counter"));
  // Element 2 of 4-byte elements starts at 2 * 4 = 8.
  std::string table2 = hex_string(sym("table") + 8);
  std::string pr = hex_string(sym("pr"));
  const watch_case cases[] = {
      {"counter", bp_hw_watchpoint, "w+" + counter + "/4/0"},
      {"counter", bp_read_watchpoint, "w+" + counter + "/4/1"},
      {"counter", bp_acc_watchpoint, "w+" + counter + "/4/2"},
      {"table[2]", bp_hw_watchpoint, "w+" + table2 + "/4/0"},
      // The whole structure is the head of the list and is watched; a
      // member read on the way would be watched on its own.
      {"pr", bp_hw_watchpoint, "w+" + pr + "/8/0"},
  };
  for (const watch_case &c : cases) {
    breakpoint *w = user_watchpoint(c.exp, c.type);
    ASSERT_EQ(error_of([] { insert_breakpoints(); }), "") << c.exp;
    EXPECT_TRUE(w->loc->inserted) << c.exp;
    // user_watchpoint sets no value; after insertion the expression has been evaluated and its
    // value kept.
    EXPECT_NE(w->val, nullptr) << c.exp;
    EXPECT_EQ(calls(), c.planted) << c.exp;
    EXPECT_EQ(bpstat_have_active_hw_watchpoints(), 1);
    ASSERT_EQ(remove_breakpoints(), 0);
    std::string removed = c.planted;
    // The removal must name the same address, length and kind, so "w+ADDR/4/0" becomes
    // "w-ADDR/4/0".
    removed[1] = '-';
    EXPECT_EQ(calls(), removed) << c.exp;
    EXPECT_FALSE(w->loc->inserted) << c.exp;
    delete_breakpoint(w);
  }
}

TEST_F(InsertTest, AWatchpointWithoutFreeDebugRegistersFailsAndIsLiftedAgain)
{
  dr.free_slots = 1;
  breakpoint *first = user_watchpoint("counter", bp_hw_watchpoint);
  breakpoint *second = user_watchpoint("table[1]", bp_hw_watchpoint);
  std::string message = error_of([] { insert_breakpoints(); });
  EXPECT_EQ(message, "Warning:\nCould not insert hardware watchpoint 2.\n"
                     "Could not insert hardware breakpoints:\n"
                     "You may have requested too many hardware breakpoints/watchpoints.\n");
  EXPECT_TRUE(first->loc->inserted);
  EXPECT_FALSE(second->loc->inserted);
  // The first watchpoint took the one slot. A removal issued for the refused watch would have
  // raised this to 1, although the first still holds its slot.
  EXPECT_EQ(dr.free_slots, 0);
}

TEST_F(InsertTest, AHardwareWatchpointWhoseFrameIsGoneIsScheduledForDeletion)
{
  breakpoint *w = user_watchpoint("counter", bp_hw_watchpoint);
  // A local expression: its frame is leaf's, which is gone after the
  // return to main.
  static int fake_block;
  w->exp_block = reinterpret_cast<const block *>(&fake_block);
  // Taken while leaf is the current frame; after stop_in_main this id matches no frame on the
  // stack.
  w->watch_frame = current_id();
  breakpoint *scope = create_internal_breakpoint(body("caller"), bp_watchpoint_scope);
  w->scope_breakpoint = scope;
  stop_in_main();
  ASSERT_EQ(error_of([] { insert_breakpoints(); }), "");
  EXPECT_EQ(out(), "Hardware watchpoint 1 deleted because the program has left the block \n"
                   "in which its expression is valid.\n");
  // Insertion marks both records but leaves them in the chain; breakpoint_auto_delete is what
  // removes them.
  EXPECT_EQ(w->disposition, disp_del_at_next_stop);
  EXPECT_EQ(scope->disposition, disp_del_at_next_stop);
  EXPECT_EQ(calls(), "");
  breakpoint_auto_delete(nullptr);
  EXPECT_EQ(table(), "");
}

// One overlay section, mapped or not, whose load address is main's body.
int overlay_mapped;
// Its address alone identifies the section; the hooks compare it and read nothing behind it.
int fake_section;
kox_section *const overlay_section = reinterpret_cast<kox_section *>(&fake_section);

// An overlay's code runs at one address (vma) but is stored at another (lma) and copied over when
// mapped. A breakpoint at lma is carried along by a later copy, while vma may hold other code as
// long as the section is unmapped.
TEST_F(InsertTest, OverlayBreakpointsArePlantedAtTheLoadAddressAndWhenMapped)
{
  breakpoint_services_hooks.overlay_debugging = [] { return 1; };
  breakpoint_services_hooks.section_is_overlay = [](kox_section *s) {
    return s == overlay_section ? 1 : 0;
  };
  breakpoint_services_hooks.section_is_mapped = [](kox_section *) { return overlay_mapped; };
  breakpoint_services_hooks.overlay_unmapped_address = [](CORE_ADDR, kox_section *) {
    return body("main");
  };
  CORE_ADDR vma = body("leaf"), lma = body("main");
  int vma_byte = byte_at(vma), lma_byte = byte_at(lma);
  breakpoint *b = user_breakpoint(vma);
  b->loc->section = overlay_section;
  overlay_events_enabled = 0;

  struct overlay_case {
    int mapped;
    int at_vma, at_lma, inserted, here;
  };
  const overlay_case cases[] = {
      {0, vma_byte, 0xcc, 0, 0}, // unmapped: only the load address, no error
      {1, 0xcc, 0xcc, 1, 1},     // mapped: both
  };
  for (const overlay_case &c : cases) {
    overlay_mapped = c.mapped;
    ASSERT_EQ(error_of([] { insert_breakpoints(); }), "") << c.mapped;
    EXPECT_EQ(byte_at(vma), c.at_vma) << c.mapped;
    EXPECT_EQ(byte_at(lma), c.at_lma) << c.mapped;
    // The mark speaks of vma alone: it is 0 in the unmapped case although lma holds a breakpoint,
    // which remove_breakpoints must still lift.
    EXPECT_EQ(b->loc->inserted, c.inserted) << c.mapped;
    EXPECT_EQ(breakpoint_here_p(vma), c.here) << c.mapped;
    // Reads through both copies see the program's bytes.
    unsigned char seen[2];
    ASSERT_EQ(deprecated_read_memory_nobpt(vma, seen, 1), 0);
    ASSERT_EQ(deprecated_read_memory_nobpt(lma, seen + 1, 1), 0);
    EXPECT_EQ(seen[0], vma_byte) << c.mapped;
    EXPECT_EQ(seen[1], lma_byte) << c.mapped;
    ASSERT_EQ(remove_breakpoints(), 0) << c.mapped;
    EXPECT_EQ(byte_at(vma), vma_byte) << c.mapped;
    EXPECT_EQ(byte_at(lma), lma_byte) << c.mapped;
    EXPECT_FALSE(b->loc->inserted);
  }

  // A hardware breakpoint in an overlay is not supported without overlay
  // events.
  overlay_mapped = 1;
  breakpoint *hw = user_breakpoint(body("caller"), bp_hw_breakpoint);
  hw->loc->section = overlay_section;
  clear();
  ASSERT_EQ(error_of([] { insert_breakpoints(); }), "");
  EXPECT_EQ(err(), "warning: hardware breakpoint 2 not supported in overlay!\n\n");
  // The warning does not keep the hardware breakpoint from being inserted.
  EXPECT_TRUE(hw->loc->inserted);
  ASSERT_EQ(remove_breakpoints(), 0);
}

// Records bound to a frame or call of the old run go: the watchpoint with a block, the call dummy
// and the scope breakpoint. Breakpoint 1 and the global watchpoint 2 stay.
TEST_F(InsertTest, ARestartForgetsPlacementsAndDropsFrameBoundRecords)
{
  CORE_ADDR pc = body("leaf");
  breakpoint *b = user_breakpoint(pc);
  breakpoint *global = user_watchpoint("counter");
  breakpoint *local = user_watchpoint("counter");
  static int fake_block;
  local->exp_block = reinterpret_cast<const block *>(&fake_block);
  create_internal_breakpoint(pc, bp_call_dummy);
  create_internal_breakpoint(pc, bp_watchpoint_scope);
  ASSERT_EQ(error_of([] { insert_breakpoints(); }), "");
  ASSERT_NE(global->val, nullptr);

  breakpoint_init_inferior(inf_starting);
  EXPECT_EQ(table(), "1:breakpoint 2:watchpoint");
  // The new process starts with its own code bytes, so a mark from the old run would be wrong.
  EXPECT_FALSE(b->loc->inserted);
  // The global watchpoint reads its starting value again.
  EXPECT_EQ(global->val, nullptr);
}

// An exec replaces the program. The user breakpoint stays because its location text can be looked
// up again; the step-resume and shlib-event breakpoints and the user breakpoint without text are
// dropped.
TEST_F(InsertTest, AfterAnExecOnlyRecordsThatCanBeFoundAgainRemain)
{
  CORE_ADDR pc = body("leaf");
  breakpoint *user = user_breakpoint(pc);
  breakpoint *finish = create_internal_breakpoint(pc, bp_finish);
  create_internal_breakpoint(pc, bp_step_resume);
  create_internal_breakpoint(pc, bp_shlib_events);
  breakpoint *no_text = user_breakpoint(pc);
  xfree(no_text->location_text);
  no_text->location_text = nullptr;
  ASSERT_EQ(error_of([] { insert_breakpoints(); }), "");

  update_breakpoints_after_exec();
  EXPECT_EQ(table(), "1:breakpoint " + std::to_string(finish->number) + ":finish");
  EXPECT_FALSE(user->loc->inserted);
  // The old address means nothing in the new program, so it is 0 until the location text is
  // resolved again.
  EXPECT_EQ(user->loc->address, 0u);
  EXPECT_EQ(finish->loc->address, pc);
}

// Detaching is for another process that shares the planted code, such as a fork's child: the bytes
// are put back there, while the marks go on describing the process being debugged.
TEST_F(InsertTest, DetachingLiftsTheBreakpointsButKeepsThemMarked)
{
  CORE_ADDR pc = body("leaf");
  int original = byte_at(pc);
  breakpoint *b = user_breakpoint(pc);
  ASSERT_EQ(error_of([] { insert_breakpoints(); }), "");
  // SetUp made 4242 the debugged process, so it is refused; 999 is a different one.
  EXPECT_EQ(error_of([] { detach_breakpoints(4242); }),
            "Cannot detach breakpoints of inferior_ptid");
  EXPECT_EQ(detach_breakpoints(999), 0);
  EXPECT_EQ(byte_at(pc), original);
  EXPECT_TRUE(b->loc->inserted);
  EXPECT_EQ(reattach_breakpoints(999), 0);
  EXPECT_EQ(byte_at(pc), 0xcc);
  // The calls for process 999 must leave the debugged process selected.
  EXPECT_EQ(ptid_get_pid(inferior_ptid), 4242);
  mark_breakpoints_out();
  EXPECT_FALSE(b->loc->inserted);
  // Just the mark was cleared; memory is not written, so the breakpoint instruction stays.
  EXPECT_EQ(byte_at(pc), 0xcc);
}

} // namespace
