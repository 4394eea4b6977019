// The hooks through which the base layer acts on higher modules: an error
// runs the unwind hooks in the order added and the execution cleanups the
// program's state calls for, "Quit" warns by the target's answer, the
// page size comes from a front end's command window, and the modules of
// the higher layers install what they own from their initialisers.

#include <string>
#include <vector>

#include "debugger/targets/break/breakpoint.h"
#include "debugger/symbols/lang/c/c-lang.h"
#include "debugger/symbols/values/charset.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/base/io/inflow.h"
#include "tests/support/kiv-state.h"

namespace {

class HooksTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    saved_program_ = current_program;
  }
  void TearDown() override
  {
    current_program = saved_program_;
    sync_execution = 0;
    KivStateTest::TearDown();
  }

 private:
  program_hooks saved_program_{};
};

std::string trace;

void first_hook(void)
{
  trace += "1";
}
void second_hook(void)
{
  trace += "2";
}
void record(void *arg)
{
  trace += (const char *)arg;
}

// An unwind hook stays for the life of the process: the hooks are added in
// a child, so that the errors of later tests do not run them.
TEST_F(HooksTest, UnwindHooksRunOnceEachInTheOrderAdded)
{
  run_in_child([] {
    add_unwind_hook(first_hook);
    add_unwind_hook(second_hook);
    add_unwind_hook(first_hook);
    trace.clear();
    EXPECT_EQ(unwind_reason([] { error("x"); }), UNWIND_ERROR);
    EXPECT_EQ(trace, "12");
    trace.clear();
    EXPECT_EQ(unwind_reason([] { quit(); }), UNWIND_QUIT);
    EXPECT_EQ(trace, "12");
  });
}

TEST_F(HooksTest, AnErrorDropsTheBreakpointCommandsOfTheLastStop)
{
  _initialize_breakpoint();
  command_line cmd = {nullptr, (char *)"echo hi", simple_control, 0, nullptr};
  // The entries own their command lists; the error frees them.
  bpstats second = {};
  bpstats first = {};
  first.next = &second;
  first.commands = copy_command_lines(&cmd);
  second.commands = copy_command_lines(&cmd);
  bpstat saved = stop_bpstat;
  stop_bpstat = &first;
  unwind_reason([] { error("stop"); });
  stop_bpstat = saved;
  EXPECT_EQ(first.commands, nullptr);
  EXPECT_EQ(second.commands, nullptr);
}

TEST_F(HooksTest, ErrorsRunTheExecutionCleanupsTheProgramStateCallsFor)
{
  static int can_async, executing;
  current_program.can_async_p = [] { return can_async; };
  current_program.executing = [] { return executing; };
  struct {
    int can_async, executing, sync;
    const char *ran;
  } cases[] = {
      {0, 0, 0, ""}, {1, 0, 0, "e"}, {1, 1, 0, ""}, {0, 0, 1, "E"}, {1, 0, 1, "eE"}, {1, 1, 1, "E"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.can_async << c.executing << c.sync);
    can_async = c.can_async;
    executing = c.executing;
    sync_execution = c.sync;
    trace.clear();
    make_exec_cleanup(record, (void *)"e");
    make_exec_error_cleanup(record, (void *)"E");
    unwind_reason([] { error("x"); });
    EXPECT_EQ(trace, c.ran);
    // Leave both chains empty for the next row.
    do_exec_cleanups(ALL_CLEANUPS);
    discard_exec_error_cleanups(ALL_CLEANUPS);
  }
}

TEST_F(HooksTest, QuitWarnsOfTheSignalOnlyWithoutJobControl)
{
  current_program.has_terminal_ours = [] { return 1; };
  int saved_job_control = job_control;
  job_control = 0;
  unwind_reason([] { quit(); });
  EXPECT_EQ(err(), "Quit (expect signal SIGINT when the program is resumed)\n");
  clear();
  job_control = 1;
  unwind_reason([] { quit(); });
  EXPECT_EQ(err(), "Quit\n");
  job_control = saved_job_control;
}

TEST_F(HooksTest, ACommandWindowDecidesThePageSize)
{
  command_window_size_hook = [](unsigned int *width, unsigned int *height) {
    *width = 50;
    *height = 20;
    return 1;
  };
  init_page_info();
  command_window_size_hook = nullptr;
  EXPECT_EQ(line_width, 50u);
  EXPECT_EQ(page_height, 20u);
}

TEST_F(HooksTest, EscapesReadTheSameThroughTheInstalledCharacterSets)
{
  struct {
    const char *text;
    int value;
  } cases[] = {{"n", '\n'}, {"a", 7}, {"^?", 127}, {"^A", 1}, {"101", 'A'}, {"q", 'q'}};
  for (int installed = 0; installed < 2; installed++) {
    if (installed) {
      _initialize_charset();
      _initialize_c_language();
    }
    for (const auto &c : cases) {
      const char *p = c.text;
      EXPECT_EQ(parse_escape(&p), c.value) << c.text << (installed ? " installed" : "");
    }
  }
  EXPECT_EQ(parse_backslash_hook, c_parse_backslash);
  EXPECT_EQ(target_charset_hook, target_charset);
}

} // namespace
