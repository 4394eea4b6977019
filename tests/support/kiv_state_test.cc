// The debugger-state fixture itself: each test starts from the same state,
// and what a test changes is put back when it ends, whatever it left half
// done (text held for a wrap point, cleanups, command lists).

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "debugger/command/event-top.h"
#include "tests/support/kiv-state.h"

namespace {

// The fixture driven by hand, as gtest would around one test.
class Fixture : public KivStateTest {
 public:
  void TestBody() override {}
  void set_up() { SetUp(); }
  void tear_down() { TearDown(); }
  std::string written() { return out(); }
};

void no_command(char *, int)
{
}

int cleanups_run;
void count_cleanup(void *)
{
  cleanups_run++;
}

TEST(KivState, EachTestStartsFromTheSameState)
{
  Fixture f;
  f.set_up();
  EXPECT_EQ(cmdlist, nullptr);
  EXPECT_EQ(setlist, nullptr);
  EXPECT_EQ(page_height, UINT_UNLIMITED);
  EXPECT_EQ(line_width, UINT_UNLIMITED);
  EXPECT_EQ(quit_flag, 0);
  EXPECT_EQ(error_pre_print, nullptr);
  EXPECT_EQ(internal_error_problem.should_quit, AUTO_BOOLEAN_FALSE);
  // The standard streams and the output object write to memory.
  printf_filtered("to out ");
  ui_out_text(uiout, "and through uiout");
  EXPECT_EQ(f.written(), "to out and through uiout");
  char *prompt = top_prompt();
  EXPECT_STREQ(prompt, "(kiv) ");
  f.tear_down();
}

TEST(KivState, WhatATestChangesIsPutBack)
{
  ui_file *out = kiv_stdout, *err = kiv_stderr, *log = kiv_stdlog;
  ui_out *u = uiout;
  cmd_entry *commands = cmdlist;
  unsigned int height = page_height, width = line_width;
  int depth = max_user_call_depth;
  internal_problem problem = internal_error_problem;
  cleanups_run = 0;

  Fixture f;
  f.set_up();
  add_com("left-behind", class_support, no_command, "A command a test leaves.");
  page_height = 5;
  line_width = 10;
  max_user_call_depth = 3;
  quit_flag = 1;
  error_pre_print = "prefix";
  internal_error_problem.should_quit = AUTO_BOOLEAN_TRUE;
  kiv_stdlog = nullptr;
  make_cleanup(count_cleanup, nullptr);
  // Text held back at a wrap point, in a line that has not ended.
  puts_filtered("abc ");
  wrap_here("  ");
  puts_filtered("def");
  f.tear_down();

  EXPECT_EQ(kiv_stdout, out);
  EXPECT_EQ(kiv_stderr, err);
  EXPECT_EQ(kiv_stdlog, log);
  EXPECT_EQ(uiout, u);
  EXPECT_EQ(cmdlist, commands);
  EXPECT_EQ(page_height, height);
  EXPECT_EQ(line_width, width);
  EXPECT_EQ(max_user_call_depth, depth);
  EXPECT_EQ(quit_flag, 0);
  EXPECT_EQ(error_pre_print, nullptr);
  EXPECT_EQ(internal_error_problem.should_quit, problem.should_quit);
  // The cleanup left on the chain was dropped, not run.
  EXPECT_EQ(cleanups_run, 0);

  // The next test writes from the start of a line, without a wrap point.
  f.set_up();
  line_width = 10;
  puts_filtered(std::string(25, 'x').c_str());
  EXPECT_EQ(f.written(), std::string(25, 'x'));
  f.tear_down();
}

TEST(KivState, ChildReportsFailedAssertionsAndAbnormalEnds)
{
  EXPECT_EQ(child_status([] { EXPECT_EQ(1 + 1, 2); }), 0);
  // The child's failure is printed in its output; the status carries it.
  EXPECT_NE(child_status([] { ADD_FAILURE() << "a failure expected in a child process"; }), 0);
  EXPECT_NE(child_status([] { std::abort(); }), 0);
  EXPECT_NE(child_status([] { _exit(3); }), 0);
}

} // namespace
