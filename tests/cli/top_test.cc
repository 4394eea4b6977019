// Helpers of the top level and the built-in commands: directory
// canonicalisation, integer expressions, and the bounded prompt stack.

#include <cstdio>
#include <string>
#include <unistd.h>

#include "tests/support/kiv-state.h"
#include "cordovan/cordovan.h"
#include "debugger/command/event-top.h"
#include "debugger/command/top.h"
#include "debugger/symbols/expr/parse.h"

namespace {

using CommandsTest = KivStateTest;

TEST(CanonicalDirectory, Table)
{
  struct {
    const char *in;
    const char *out;
  } cases[] = {
      {"/tmp/./x/../y", "/tmp/y"},
      {"/tmp/x/..", "/tmp"},
      {"/../../a", "/../../a"}, // nothing known above the root
      {"/a/b/../../..", "/.."},
      {"/a//b/./", "/a/b"},
      {"/", "/"},
      {"/..", "/.."},
      {"/home/u/sub", "/home/u/sub"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(canonicalize_directory(c.in), c.out) << c.in;
}

TEST_F(CommandsTest, IntegerConstants)
{
  struct {
    const char *text;
    LONGEST value;
  } good[] = {
      {"0", 0},     {"42", 42},   {" -7 ", -7},
      {"+3", 3},    {"0x1F", 31}, {"010", 8},
      {"10UL", 10}, {"- 5", -5},  {"4294967295", 4294967295LL},
  };
  for (const auto &c : good)
    EXPECT_EQ(parse_and_eval_long(c.text), c.value) << c.text;

  const char *bad[] = {"x", "1x", "0x", "1 2", "--1", "99999999999999999999"};
  for (const char *text : bad)
    EXPECT_EQ(error_of([&] { parse_and_eval_long(text); }),
              std::string("Invalid number \"") + text + "\".")
        << text;
  EXPECT_EQ(error_of([] { parse_and_eval_long("  "); }), "Empty expression.");
}

TEST_F(CommandsTest, PromptStackIsBounded)
{
  init_prompt_stack("(kiv) ");
  for (int i = 1; i < MAX_PROMPT_DEPTH; i++)
    push_prompt("<", nullptr, ">");
  EXPECT_STREQ(top_prompt(), "(kiv) ");
  EXPECT_EQ(error_of([] { push_prompt("", "x", ""); }), "Too many nested prompts.");
  for (int i = 1; i < MAX_PROMPT_DEPTH; i++)
    pop_prompt();
  // The base entry is never popped.
  pop_prompt();
  EXPECT_STREQ(top_prompt(), "(kiv) ");
  char *full = full_top_prompt();
  EXPECT_STREQ(full, "(kiv) ");
  xfree(full);
}

TEST_F(CommandsTest, PromptSetUnderAPushSurvivesThePop)
{
  init_prompt_stack("(kiv) ");
  push_prompt("pre", nullptr, "post");
  char *full = full_top_prompt();
  EXPECT_STREQ(full, "pre(kiv) post");
  xfree(full);
  set_top_prompt("(new) ");
  pop_prompt();
  EXPECT_STREQ(top_prompt(), "(new) ");
  // An empty prompt pushed for a continuation line does not replace it.
  push_prompt("", "", "");
  pop_prompt();
  EXPECT_STREQ(top_prompt(), "(new) ");
}

} // namespace

// An interrupt whose handler ran just before the line editor began its read
// (quit_flag already set, nothing typed) ends the read at once with a quit;
// waiting for a key there is the pager that ignores a ^C.  The body runs in
// a child with an alarm, so a read that waits ends the child instead of the
// test program.
TEST_F(CommandsTest, InterruptThatCameBeforeTheReadQuitsTheLineAtOnce)
{
  run_in_child([] {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE *in = fdopen(fds[0], "r");
    FILE *out = fopen("/dev/null", "w");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    cv_instream = in;
    cv_outstream = out;
    alarm(20);
    quit_flag = 1;
    EXPECT_EQ(unwind_reason([] { xfree(kiv_cordovan_wrapper("---pause---")); }), UNWIND_QUIT);
    alarm(0);
    // The writer stays open until here: the read could not have ended by
    // an end of input.
    close(fds[1]);
  });
}
