// The prompt stack: its bound, the prompt a push repeats, and a prompt set
// while an upper entry is in force surviving the pop.

#include <gtest/gtest.h>

#include <string>

#include "debugger/command/event-top.h"
#include "tests/support/kiv-state.h"

namespace {

std::string shown()
{
  char *p = full_top_prompt();
  std::string s(p);
  xfree(p);
  return s;
}

// The fixture starts each test with a stack holding only "(kiv) ".
using PromptStackTest = KivStateTest;

TEST_F(PromptStackTest, PushShowsItsPartsAndPopRestores)
{
  push_prompt("<", nullptr, ">");
  EXPECT_EQ(shown(), "<(kiv) >"); // a missing prompt repeats the one below
  push_prompt("", "", "");
  EXPECT_EQ(shown(), "");
  pop_prompt();
  EXPECT_EQ(shown(), "<(kiv) >");
  // A prompt set while the upper entry is in force survives its pop...
  set_top_prompt("(new) ");
  pop_prompt();
  EXPECT_EQ(shown(), "(new) ");
  // ...but an empty one (a continuation line) does not.
  push_prompt("", "", "");
  pop_prompt();
  EXPECT_EQ(shown(), "(new) ");
  // The base entry is never popped.
  pop_prompt();
  EXPECT_EQ(shown(), "(new) ");
}

TEST_F(PromptStackTest, PushBeyondTheBoundIsRefused)
{
  for (int i = 1; i < MAX_PROMPT_DEPTH; i++)
    push_prompt(std::to_string(i).c_str(), nullptr, "");
  EXPECT_EQ(shown(), std::to_string(MAX_PROMPT_DEPTH - 1) + "(kiv) ");
  std::string message;
  try {
    push_prompt("overflow", nullptr, "");
  } catch (const kiv_exception &e) {
    message = e.message;
  }
  EXPECT_EQ(message, "Too many nested prompts.");
  // Nothing was overwritten: the entries pop back in order.
  for (int i = MAX_PROMPT_DEPTH - 1; i >= 1; i--) {
    EXPECT_EQ(shown(), std::to_string(i) + "(kiv) ");
    pop_prompt();
  }
  EXPECT_EQ(shown(), "(kiv) ");
}

} // namespace
