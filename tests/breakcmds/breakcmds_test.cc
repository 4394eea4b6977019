// The number-list parser of the breakpoint commands, the machine
// interface's creation and query of breakpoints, and running to a
// location, over the breakpoint tests' program and test target.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debugger/targets/break/breakpoint.h"
#include "debugger/base/ui/cli-out.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/arch/i386/i386-tdep.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/linespec.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/target.h"
#include "debugger/targets/run/thread.h"
#include "debugger/command/top.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/values.h"
#include "tests/breakpoint/breakpoint_fixture.h"
#include "tests/support/test-target.h"

namespace {

// The first position of LINE in the file named BASE, decoded as the
// break commands decode it.
symtab_and_line find_line_of(const char *base, int line)
{
  std::string location = std::string(base) + ":" + std::to_string(line);
  char *p = &location[0];
  symtab_and_line sal;
  init_sal(&sal);
  sal_list sals = decode_line_1(&p, 1, nullptr, 0, nullptr, nullptr);
  if (sals.nelts > 0)
    sal = sals.sals[0];
  xfree(sals.sals);
  resolve_sal_pc(&sal);
  return sal;
}

class BreakCmdsTest : public BreakpointTest {
 protected:
  void SetUp() override
  {
    BreakpointTest::SetUp();
    // Each test starts with empty command lists: the breakpoint commands
    // register again (the lists are put back when the test ends).
    breakpoint_services saved = breakpoint_services_hooks;
    _initialize_breakcmds();
    breakpoint_services_hooks = saved;
  }

  // Runs the command NAME of LIST with ARGS as a command file would;
  // what it printed.
  std::string run(cmd_entry *list, const char *name, const char *args)
  {
    clear();
    std::string text = name;
    char *p = &text[0];
    cmd_entry *c = lookup_cmd(&p, list, "", 0, 1);
    std::string arg_text = args != nullptr ? args : "";
    cmd_func(c, args != nullptr ? &arg_text[0] : nullptr, 0);
    return out();
  }
};

// The numbers a list gives, then "error: MESSAGE" when it failed.
std::vector<std::string> numbers_of(const char *text)
{
  std::vector<std::string> got;
  std::string copy(text);
  char *p = &copy[0];
  std::string message = KivStateTest::error_of([&] {
    while (*p != '\0')
      got.push_back(std::to_string(get_number_or_range(&p)));
  });
  if (!message.empty())
    got.push_back("error: " + message);
  return got;
}

TEST_F(BreakCmdsTest, NumberListsGiveEachNumberOfTheirRanges)
{
  set_breakpoint_count(7);
  set_internalvar(lookup_internalvar("two"), value_from_longest(builtin_type_int, 2));
  set_internalvar(lookup_internalvar("half"), value_from_double(builtin_type_double, 0.5));
  set_internalvar(lookup_internalvar("minus"),
                  value_from_longest(builtin_type_long_long, -2000000000));
  set_internalvar(lookup_internalvar("huge"),
                  value_from_longest(builtin_type_long_long, 1LL << 40));
  struct {
    const char *text;
    std::vector<std::string> numbers;
  } cases[] = {
      {"1 2 3", {"1", "2", "3"}},
      {"2-4", {"2", "3", "4"}},
      {"2 - 4 9", {"2", "3", "4", "9"}},
      {"3-3 5", {"3", "5"}},
      {"$bpnum", {"7"}},
      {"$two-$bpnum", {"2", "3", "4", "5", "6", "7"}},
      {"4-2", {"error: inverted range"}},
      {"-3", {"error: negative value"}},
      // White space may stand on either side of the '-'.
      {"1 -3", {"1", "2", "3"}},
      {"2-3 -5", {"2", "3", "error: negative value"}},
      // Words that are not numbers, and numbers with junk, give 0.
      {"foo 6", {"0", "6"}},
      {"5x 6", {"0", "6"}},
      // Numbers beyond an int stand for its limits instead of wrapping
      // round into a range billions long; a range may not start below 0.
      {"2444444444-5", {"error: inverted range"}},
      {"99999999999999999999", {"2147483647"}},
      {"$minus-2", {"error: negative value"}},
      {"$huge", {"2147483647"}},
      {"$half", {"0"}},
  };
  for (const auto &c : cases) {
    clear();
    EXPECT_EQ(numbers_of(c.text), c.numbers) << c.text;
  }
  EXPECT_EQ(out(), "Convenience variable must have integer value.\n");
  // No text at all: the last breakpoint set.
  char *none = nullptr;
  EXPECT_EQ(get_number(&none), 7);
}

TEST_F(BreakCmdsTest, MachineInterfaceCreationGivesResultCodes)
{
  struct {
    const char *location, *condition;
    int result;
    const char *message;
  } cases[] = {
      {"leaf", nullptr, 2, ""},
      {"leaf", "x > 1", 2, ""},
      {"leaf junk", nullptr, 0, "Garbage junk following breakpoint address"},
      {"leaf", "x >", 0, "A syntax error in expression, near `'."},
      // x is leaf's argument, not main's.
      {"main", "x > 1", 0, "No symbol \"x\" in current context."},
      {"nosuch", nullptr, 0, "Function \"nosuch\" not defined."},
      {nullptr, nullptr, 0, "No default breakpoint address now."},
  };
  int made = 0;
  for (const auto &c : cases) {
    std::string location = c.location != nullptr ? c.location : "";
    std::string condition = c.condition != nullptr ? c.condition : "";
    clear();
    int result = kiv_breakpoint(c.location != nullptr ? &location[0] : nullptr,
                                c.condition != nullptr ? &condition[0] : nullptr, 0, 0, -1, 0);
    EXPECT_EQ(result, c.result) << location;
    EXPECT_EQ(err(), c.message[0] != '\0' ? std::string(c.message) + "\n" : "") << location;
    made += result == 2;
  }
  // Only the successes made records, numbered in turn.
  EXPECT_EQ(breakpoint_count, made);
  breakpoint *conditional = breakpoint_chain->next;
  ASSERT_NE(conditional, nullptr);
  EXPECT_STREQ(conditional->cond_text, "x > 1");
  ASSERT_NE(conditional->cond, nullptr);
  EXPECT_EQ(conditional->loc->address, body("leaf"));

  std::string where = "caller";
  ASSERT_EQ(kiv_breakpoint(&where[0], nullptr, 1, 1, 3, 4), 2);
  breakpoint *b = breakpoint_chain->next->next;
  EXPECT_EQ(b->type, bp_hw_breakpoint);
  EXPECT_EQ(b->disposition, disp_del);
  EXPECT_EQ(b->thread, 3);
  EXPECT_EQ(b->ignore_count, 4);
  EXPECT_STREQ(b->location_text, "caller");
}

TEST_F(BreakCmdsTest, MachineInterfaceQueryPrintsOneRow)
{
  std::string where = "leaf";
  std::string condition = "x == 2";
  ASSERT_EQ(kiv_breakpoint(&where[0], &condition[0], 0, 0, -1, 0), 2);
  ui_file *stream = mem_fileopen();
  ui_out *table = cli_out_new(stream);
  EXPECT_EQ(kiv_breakpoint_query(table, 1), 2);
  // Outside a table the fields stand unaligned, one after the other.
  ASSERT_NE(breakpoint_chain->source_file, nullptr);
  EXPECT_NE(strstr(breakpoint_chain->source_file, "bp_prog.c"), nullptr);
  std::string row = contents(stream);
  std::string expected = "1breakpointkeepy  " + std::string(hex_string_custom(body("leaf"), 8)) +
                         "in leaf at " + breakpoint_chain->source_file +
                         ":28\n\tstop only if x == 2\n";
  EXPECT_EQ(row, expected);
  EXPECT_EQ(kiv_breakpoint_query(table, 99), 1);
  EXPECT_EQ(contents(stream), row);
  ui_file_delete(stream);
}

TEST_F(BreakCmdsTest, AConditionEndsBeforeAThreadClause)
{
  // Either order of "if" and "thread" makes the same breakpoint; a word
  // "thread" inside parentheses or without a number after it is part of
  // the condition.
  add_thread(inferior_ptid);
  struct {
    const char *args;
    const char *cond_text; // null: the command fails with MESSAGE
    int thread;
    const char *message;
  } cases[] = {
      {"leaf if x > 0 thread 1", "x > 0", 1, ""},
      {"leaf if x > 0\tthread\t1", "x > 0", 1, ""},
      {"leaf thread 1 if x > 0", "x > 0", 1, ""},
      {"leaf if (x > 0) thread 1", "(x > 0)", 1, ""},
      {"leaf if counter == table[1] thread 1", "counter == table[1]", 1, ""},
      {"leaf if x > 0 thread 7", nullptr, 0, "Unknown thread 7\n"},
      {"leaf if x > 0 thread", nullptr, 0, "A syntax error in expression, near `thread'."},
      {"leaf if (x > 0 thread 1)", nullptr, 0, "A syntax error in expression, near `thread 1)'."},
  };
  for (const auto &c : cases) {
    int before = breakpoint_count;
    std::string message = error_of([&] { run(cmdlist, "break", c.args); });
    if (c.cond_text == nullptr) {
      EXPECT_EQ(message, c.message) << c.args;
      EXPECT_EQ(breakpoint_count, before) << c.args;
      continue;
    }
    ASSERT_EQ(message, "") << c.args;
    ASSERT_EQ(breakpoint_count, before + 1) << c.args;
    breakpoint *b = breakpoint_chain;
    while (b->next != nullptr)
      b = b->next;
    EXPECT_EQ(b->loc->address, body("leaf")) << c.args;
    EXPECT_STREQ(b->cond_text, c.cond_text) << c.args;
    EXPECT_NE(b->cond, nullptr) << c.args;
    EXPECT_EQ(b->thread, c.thread) << c.args;
  }
}

TEST_F(BreakCmdsTest, TheTableShowsWhatEachBreakpointWaitsFor)
{
  add_thread(inferior_ptid);
  run(cmdlist, "break", "leaf thread 1 if x > 0");
  run(cmdlist, "break", "caller");
  run(cmdlist, "catch", "fork");
  breakpoint *leaf_bp = breakpoint_chain, *caller_bp = leaf_bp->next, *fork_bp = caller_bp->next;
  leaf_bp->hit_count = 1;
  caller_bp->hit_count = 2;
  caller_bp->ignore_count = 3;
  fork_bp->hit_count = 1;
  fork_bp->forked_pid = 4321;
  symtab_and_line sal = find_line_of("bp_prog.c", 30);
  breakpoint *until = set_momentary_breakpoint(sal, current_id(), bp_until);
  std::string file = leaf_bp->source_file;
  std::string rows = "Num Type           Disp Enb Address    What\n"
                     "1   breakpoint     keep y   " +
                     std::string(hex_string_custom(body("leaf"), 8)) + " in leaf at " + file +
                     ":28 thread 1\n"
                     "\tstop only if x > 0\n"
                     "\tstop only in thread 1\n"
                     "\tbreakpoint already hit 1 time\n"
                     "2   breakpoint     keep y   " +
                     std::string(hex_string_custom(body("caller"), 8)) + " in caller at " + file +
                     ":35\n"
                     "\tbreakpoint already hit 2 times\n"
                     "\tignore next 3 hits\n"
                     "3   catch fork     keep y              process 4321 \n"
                     "\tcatchpoint already hit 1 time\n";
  EXPECT_EQ(run(infolist, "breakpoints", nullptr), rows);
  // The maintenance table lists the momentary breakpoint too, which is
  // kept to the current thread and frame.
  EXPECT_EQ(run(maintenanceinfolist, "breakpoints", nullptr),
            rows + "0   until          keep y   " + hex_string_custom(sal.pc, 8) + " in leaf at " +
                file + ":30 thread 1\n\tstop only in stack frame at " +
                hex_string_custom(current_id().stack_addr, 8) + "\n\tstop only in thread 1\n");
  delete_breakpoint(until);
}

TEST_F(BreakCmdsTest, ALocalWatchpointEndsWithItsFrame)
{
  // In leaf, called by caller: y is leaf's local.
  std::string text = "y";
  ASSERT_EQ(error_of([&] { watch_command_wrapper(&text[0], 0); }), "") << err();
  breakpoint *w = breakpoint_chain;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->number, 1);
  EXPECT_NE(w->exp_block, nullptr);
  EXPECT_TRUE(frame_id_eq(w->watch_frame, current_id()));
  // Returning to the caller ends it: a scope breakpoint at the return
  // address, kept to the caller's frame.
  breakpoint *scope = w->scope_breakpoint;
  ASSERT_NE(scope, nullptr);
  EXPECT_EQ(scope->type, bp_watchpoint_scope);
  EXPECT_LT(scope->number, 0);
  EXPECT_EQ(scope->loc->address, get_frame_pc(get_prev_frame(get_current_frame())));
  EXPECT_TRUE(frame_id_eq(scope->stop_frame, caller_id()));

  // Disabled and enabled again while leaf runs: the value is taken again.
  disable_breakpoint(w);
  EXPECT_EQ(w->enable_state, disabled);
  enable_breakpoint(w);
  EXPECT_EQ(w->enable_state, enabled);

  // Once leaf has returned there is no frame to watch y in.
  disable_breakpoint(w);
  stop_in_main();
  clear();
  enable_breakpoint(w);
  EXPECT_EQ(out(), "Cannot enable watchpoint 1 because the block in which its expression\n"
                   "is valid is not currently in scope.\n");
  EXPECT_EQ(w->enable_state, disabled);

  // Deleting it by number deletes its scope breakpoint too.
  std::string number = "1";
  delete_command(&number[0], 0);
  EXPECT_EQ(breakpoint_chain, nullptr) << table();
}

TEST_F(BreakCmdsTest, AWatchpointThatLostItsExpressionStillListsAndRefusesToEnable)
{
  // What a re-set leaves when the watched expression no longer parses.
  std::string text = "counter + 1";
  ASSERT_EQ(error_of([&] { watch_command_wrapper(&text[0], 0); }), "") << err();
  breakpoint *w = breakpoint_chain;
  free_expression(w->exp);
  w->exp = nullptr;
  w->enable_state = disabled;
  EXPECT_EQ(run(infolist, "breakpoints", nullptr),
            "Num Type           Disp Enb Address    What\n"
            "1   hw watchpoint  keep n              counter + 1\n");
  clear();
  EXPECT_EQ(error_of([&] { enable_breakpoint(w); }),
            "Cannot enable watchpoint 1: its expression cannot be evaluated.");
  EXPECT_EQ(err(), "Watchpoint 1 has no expression to evaluate.\n"
                   "Cannot enable watchpoint 1: its expression cannot be evaluated.\n");
}

TEST_F(BreakCmdsTest, RunningToALocationStopsThereAndLeavesNoBreakpointsBehind)
{
  // The program stands at leaf's body (leaf called by caller called by
  // main); "until bp_prog.c:30" runs to leaf's "return y;", where the
  // target reports the trap of the breakpoint planted there.
  symtab_and_line line = find_line_of("bp_prog.c", 30);
  ASSERT_NE(line.pc, 0u);
  target_waitstatus trap;
  trap.kind = TARGET_WAITKIND_STOPPED;
  trap.value.sig = TARGET_SIGNAL_TRAP;
  CORE_ADDR after_trap = line.pc + kivarch_decr_pc_after_break(current_kivarch);
  test_target_queue_event(inferior_ptid, trap, {{I386_EIP_REGNUM, after_trap}});
  CORE_ADDR return_pc = get_frame_pc(get_prev_frame(get_current_frame()));
  int here_byte = byte_at(line.pc), return_byte = byte_at(return_pc);
  std::string location = "bp_prog.c:30";
  std::string problem = error_of([&] { until_break_command(&location[0], 0, 0); });
  EXPECT_EQ(problem, "") << err();
  EXPECT_EQ(test_target_events_left(), 0);
  EXPECT_EQ(test_target_resumes().size(), 1u);
  // The trap was the breakpoint's, not a signal to report, and the pc
  // was moved back onto it.
  EXPECT_EQ(out().find("SIGTRAP"), std::string::npos) << out();
  EXPECT_EQ(read_pc(), line.pc);
  // Both momentary breakpoints (here and at the caller's return) were
  // planted, and are gone with the program's own code bytes back.
  EXPECT_EQ(breakpoint_chain, nullptr) << table();
  EXPECT_EQ(test_target_written(line.pc, 1), std::vector<unsigned char>{(unsigned char)here_byte});
  EXPECT_EQ(test_target_written(return_pc, 1),
            std::vector<unsigned char>{(unsigned char)return_byte});
}

TEST_F(BreakCmdsTest, RunningToALocationRefusesBadLocationsBeforeResuming)
{
  struct {
    const char *where, *message;
  } cases[] = {
      {"bp_prog.c:30 junk", "Junk at end of arguments."},
      {"nosuch", "Function \"nosuch\" not defined."},
      {"", "Argument required (a location)."},
  };
  for (const auto &c : cases) {
    std::string location = c.where;
    EXPECT_EQ(error_of([&] { until_break_command(&location[0], 0, 0); }), c.message) << c.where;
  }
  EXPECT_TRUE(test_target_resumes().empty());
  EXPECT_EQ(breakpoint_chain, nullptr) << table();
}

} // namespace
