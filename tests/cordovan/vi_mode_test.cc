// vi mode: motions, operators with motions, redo, marks, bracket matching,
// replacement and case change, driven by keys.

#include "editor_harness.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using cvtest::line_of;

namespace {

// Drives the editor in vi mode by feeding it whole key sequences and comparing the line it
// returns. Most tests use a helper that types the text, escapes to command mode at the start of
// the line, runs the commands and accepts. The fixture empties the kill ring and switches to vi
// mode before each test, then selects the other editing mode afterwards. History tests build their
// own list, since it is shared by the whole process.
class ViMode : public ::testing::Test {
 protected:
  void SetUp() override
  {
    _cv_clear_kill_ring();
    cv_vi_editing_mode(1, 0);
  }
  void TearDown() override { cv_halva_editing_mode(1, 0); }
  cvtest::saved_editor_state saved_;
};

// Types TEXT in insertion mode, leaves it, goes to the start of the line,
// runs COMMANDS and accepts the line.
std::string vi(const std::string &text, const std::string &commands)
{
  // An octal escape takes at most three digits, so this is ESC followed by the key 0, which moves
  // to the start of the line.
  return line_of(text + "\0330" + commands + "\n");
}

TEST_F(ViMode, OperatorsAndMotions)
{
  // Counts multiply: 2d3w deletes six words and leaves "g h". In "f(a[1])", % finds the first
  // bracket from the cursor and jumps to its partner, so x removes the final ")". Rubout while
  // replacing brings back the overwritten letters, hence "abc" after "Rxy" and two rubouts. The
  // mark b was not set, so `b leaves the cursor alone and x deletes the "o". In "ywp" the yanked
  // "abc " goes in after the first "a", giving "aabc bc def".
  struct Case {
    const char *text, *commands, *line;
  } cases[] = {
      {"abc def", "dw", "def"},
      {"abc def", "cwX\033", "X def"},
      {"abc def", "de", " def"},
      {"abc def", "dd", ""},
      {"abc def", "ccnew\033", "new"},
      {"abc def", "wD", "abc "},
      {"abc def", "ywP", "abc abc def"},
      {"abc def", "$3x", "abc de"},
      {"a b c d e f g h", "2d3w", "g h"},
      {"abcdef", "3rX", "XXXdef"},
      {"abc def ghi", "cwfoo\033w.", "foo foo ghi"},
      {"f(a[1])", "%x", "f(a[1]"},
      {"no brackets", "%x", "o brackets"},
      {"aB1", "3~", "Ab1"},
      {"abc", "Rxy\177\177\033", "abc"},
      {"abc", "Rxy\033", "xyc"},
      {"one two three", "wmaw`ax", "one wo three"},
      {"one two three", "`bx", "ne two three"},
      {"one two", "A!\033", "one two!"},
      {"one two", "I>\033", ">one two"},
      {"one two", "wi_\033", "one _two"},
      {"one two", "ea_\033", "one_ two"},
      {"one two", "fox", "one tw"},
      {"xoxoxo", "2fox", "xoxxo"},
      {"one two", "tox", "one to"},
      {"one two", "$Fox", "ne two"},
      {"one two", "fo;x", "one tw"},
      {"a-b c", "Wx", "a-b "},
      {"a-b c", "wx", "ab c"},
      {"  lead", "$^x", "  ead"},
      {"abcdef", "4|x", "abcef"},
      {"abc def", "wxu", "abc def"},
      {"abc", "s12\033", "12bc"},
      {"abc", "Sxyz\033", "xyz"},
      {"abc def", "ywp", "aabc bc def"},
      {"abc def", "x.", "c def"},
      {"abc def", "dw.", ""},
      {"ab", "~~", "AB"},
      {"one two", "wcwX\033b.", "X X"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(vi(c.text, c.commands), c.line) << c.text << " / " << c.commands;
}

TEST_F(ViMode, CaseToggleTakesWholeCharactersInUtf8)
{
  cvtest::utf8_locale utf8;
  if (!utf8.active)
    GTEST_SKIP() << "no UTF-8 locale";
  // The count is in characters, not bytes: 3~ on the first row changes five bytes. A character
  // without case is stepped over unchanged, so the x after it is still reached.
  struct Case {
    const char *text, *commands, *line;
  } cases[] = {
      {"\xc3\xa9t\xc3\xa9", "3~", "\xc3\x89T\xc3\x89"}, // é t é
      {"\xc3\x80"
       "b",
       "~~",
       "\xc3\xa0"
       "B"},                                    // À b
      {"\xe6\x97\xa5x", "2~", "\xe6\x97\xa5X"}, // a character without case
      {"a\xce\xa3", "$~", "a\xcf\x83"},         // Σ at the end
  };
  for (const auto &c : cases)
    EXPECT_EQ(vi(c.text, c.commands), c.line) << c.text << " / " << c.commands;
}

TEST_F(ViMode, KillsReplaceRatherThanJoin)
{
  vi("one two three", "dwdw");
  // The second dw replaces "one " in the ring; joined kills would read "one two ". The length of 1
  // relies on the ring having been emptied in SetUp.
  ASSERT_EQ(_cv_kill_ring_length(), 1);
  EXPECT_STREQ(_cv_kill_ring_entry(0), "two ");
}

TEST_F(ViMode, ArgumentAfterOperatorMultiplies)
{
  EXPECT_EQ(vi("a b c d e f g", "d2w"), "c d e f g");
  // The two counts multiply, so four words go.
  EXPECT_EQ(vi("a b c d e f g", "2d2w"), "e f g");
}

TEST_F(ViMode, HistoryAndEof)
{
  clear_history();
  add_history("print foo bar");
  // On an empty line, _ appends a space and the last word of the latest history entry.
  EXPECT_EQ(line_of("\033_\n"), " bar");
  clear_history();
  add_history("first");
  add_history("second");
  EXPECT_EQ(line_of("\033k\n"), "second");
  // This also shows that accepted lines are not added to the history, or the second k would stop
  // at "second" again.
  EXPECT_EQ(line_of("\033kk\n"), "first");
  // Without a count, G goes to the oldest entry.
  EXPECT_EQ(line_of("\033G\n"), "first");
  // In vi mode C-d accepts the line instead of ending input.
  EXPECT_EQ(line_of("abc\004"), "abc");
  clear_history();
}

} // namespace
