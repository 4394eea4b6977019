// Character classes, string helpers and multibyte stepping.

#include "cordovan/cvprivate.h"
#include "cordovan/shell.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Checks small helpers directly: character classes and case, a case-blind search, the exported
// screen size, and stepping through multibyte text. No editor is run. The settings that the tests
// change belong to the whole process, so the pathname flag and the locale are put back after use.
// The multibyte tests need a UTF-8 locale and are skipped where there is none.
TEST(CharClasses, AlphabeticAndCase)
{
  EXPECT_TRUE(cv_alphabetic('a'));
  EXPECT_TRUE(cv_alphabetic('7'));
  EXPECT_FALSE(cv_alphabetic('_'));
  // With the flag on, '_' and '/' count as parts of a word; it is cleared below so that later
  // tests see the default.
  _cv_allow_pathname_alphabetic_chars = 1;
  EXPECT_TRUE(cv_alphabetic('_'));
  EXPECT_TRUE(cv_alphabetic('/'));
  _cv_allow_pathname_alphabetic_chars = 0;
  for (int c = 128; c < 256; c++)
    EXPECT_FALSE(cv_alphabetic(c)) << c;
  EXPECT_EQ(_cv_to_upper('q'), 'Q');
  EXPECT_EQ(_cv_to_lower('Q'), 'q');
  EXPECT_EQ(_cv_to_upper(0xE9), 0xE9);
}

TEST(Strings, CaseBlindIndex)
{
  const char *s = "Meta-Control-x";
  // The match starts after the five bytes of "Meta-", whichever side has the capitals.
  EXPECT_EQ(_cv_strindex(s, "control-"), s + 5);
  EXPECT_EQ(_cv_strindex(s, "CONTROL-"), s + 5);
  EXPECT_EQ(_cv_strindex("ab", "abc"), nullptr);
  EXPECT_EQ(_cv_strindex(s, ""), s);
}

// Each resize exports the new size; the strings of the one before are
// freed once replaced, and the environment holds only the latest.
TEST(Environment, ScreenSizeExportsReplaceTheEarlierOnes)
{
  const struct {
    int lines, columns;
    const char *want_lines, *want_columns;
  } sizes[] = {{24, 80, "24", "80"}, {30, 100, "30", "100"}, {-1, 2147483647, "-1", "2147483647"}};
  // The last row has the longest positive int, ten digits, and a negative number, so the text
  // buffers must have room for both.
  for (const auto &s : sizes) {
    sh_set_lines_and_columns(s.lines, s.columns);
    ASSERT_NE(std::getenv("LINES"), nullptr);
    ASSERT_NE(std::getenv("COLUMNS"), nullptr);
    EXPECT_STREQ(std::getenv("LINES"), s.want_lines);
    EXPECT_STREQ(std::getenv("COLUMNS"), s.want_columns);
  }
  // getenv returns a single match, so a duplicate LINES entry would show only by walking the
  // environment itself.
  int lines_entries = 0;
  for (char **e = environ; *e != nullptr; e++)
    lines_entries += std::strncmp(*e, "LINES=", 6) == 0;
  EXPECT_EQ(lines_entries, 1);
}

class Multibyte : public ::testing::Test {
 protected:
  void SetUp() override
  {
    const char *old = std::setlocale(LC_CTYPE, nullptr);
    // Copied, because the next setlocale call may overwrite the string returned here.
    saved = old ? old : "C";
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
      GTEST_SKIP() << "no UTF-8 locale";
  }
  void TearDown() override { std::setlocale(LC_CTYPE, saved.c_str()); }
  std::string saved;
};

TEST_F(Multibyte, Stepping)
{
  // Character starts are at offsets 0, 1 and 3, and the end is at 4; offset 2 is inside the
  // e-acute.
  const char *s = "a\xc3\xa9z"; // a, e-acute (2 bytes), z
  EXPECT_EQ(_cv_find_next_mbchar(s, 0, 1, 0), 1);
  EXPECT_EQ(_cv_find_next_mbchar(s, 1, 1, 0), 3);
  // From inside a character, the next start counts as the step.
  EXPECT_EQ(_cv_find_next_mbchar(s, 2, 1, 0), 3);
  // A start before the string counts as 0, and below a start past the end (99) counts as the end
  // and gives 4.
  EXPECT_EQ(_cv_find_next_mbchar(s, -5, 0, 0), 0);
  EXPECT_EQ(_cv_find_prev_mbchar(s, 4, 0), 3);
  EXPECT_EQ(_cv_find_prev_mbchar(s, 3, 0), 1);
  EXPECT_EQ(_cv_find_prev_mbchar("a\xc3\xa9", 3, 0), 1);
  EXPECT_EQ(_cv_find_prev_mbchar(s, 99, 0), 4);
  // Gives 0 on a character start, 1 from the second byte of the e-acute, and -1 past the end of
  // the string.
  EXPECT_EQ(_cv_adjust_point(s, 2, nullptr), 1);
  EXPECT_EQ(_cv_adjust_point(s, 1, nullptr), 0);
  EXPECT_EQ(_cv_adjust_point(s, 9, nullptr), -1);
  mbstate_t ps{};
  EXPECT_EQ(_cv_get_char_len(s + 1, &ps), 2);
  // As with mbrlen, -2 means a character cut short and -1 a byte that can't begin one.
  EXPECT_EQ(_cv_get_char_len("\xc3", &ps), -2);
  EXPECT_EQ(_cv_get_char_len("\xff", &ps), -1);
  EXPECT_EQ(_cv_get_char_len("", &ps), 0);
  // An invalid byte is stepped over but is not a stopping place backwards.
  EXPECT_EQ(_cv_find_prev_mbchar("a\xff", 2, 0), 0);
  // Whole characters are compared, each at its own offset: the e-acute at 1 in one string equals
  // the one at 0 in the other.
  EXPECT_TRUE(_cv_compare_chars(s, 1, nullptr, "\xc3\xa9", 0, nullptr));
  EXPECT_FALSE(_cv_compare_chars(s, 0, nullptr, s, 1, nullptr));
}

} // namespace
