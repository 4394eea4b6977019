// The paged and wrapped writer: wrap points, tabs, pass-through when the
// limits are off, the tabular printer, and the bounded space buffer.

#include <string>

#include "tests/support/kiv-state.h"

namespace {

class PagerTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    pagination_enabled = 1;
  }
};

TEST_F(PagerTest, LineBreaksAtTheWrapPointWithIndentation)
{
  line_width = 20;
  puts_filtered("first part, ");
  wrap_here("    ");
  puts_filtered("second part");
  puts_filtered("\n");
  EXPECT_EQ(out(), "first part, \n    second part\n");
}

TEST_F(PagerTest, ShortLinesKeepTheirWrapPointsInvisible)
{
  line_width = 40;
  puts_filtered("abc ");
  wrap_here("  ");
  puts_filtered("def");
  wrap_here("  ");
  puts_filtered("\n");
  EXPECT_EQ(out(), "abc def\n");
}

TEST_F(PagerTest, WithoutWrapPointOnlyTheCountersMove)
{
  line_width = 10;
  std::string longline(25, 'x');
  puts_filtered(longline.c_str());
  /* No newline is inserted; the terminal wraps by itself.  */
  EXPECT_EQ(out(), longline);
  /* The column is 5 now: begin_line starts a fresh line.  */
  begin_line();
  EXPECT_EQ(out(), longline + "\n");
  begin_line();
  EXPECT_EQ(out(), longline + "\n");
}

TEST_F(PagerTest, TabsAdvanceToTheNextMultipleOfEight)
{
  /* The column after a tab decides where a 12-wide line breaks.  */
  struct Case {
    const char *before_tab;
    const char *expected;
  } cases[] = {
      /* column 5 -> 8; "abc" fits before 12.  */
      {"12345", "12345\tab\n  cd\n"},
      /* column 8 -> 16, past the width at once: the stored tab moves.  */
      {"12345678", "12345678\n  \tabcd\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.before_tab);
    clear();
    reinitialize_more_filter();
    line_width = 12;
    puts_filtered(c.before_tab);
    wrap_here("  ");
    puts_filtered("\t");
    puts_filtered("ab");
    wrap_here("  ");
    puts_filtered("cd\n");
    EXPECT_EQ(out(), c.expected);
  }
}

TEST_F(PagerTest, UnlimitedOrDisabledPassesTextThrough)
{
  std::string text(100, 'y');
  text += "\n\tz\n";
  /* Both limits off, and pagination off with finite limits.  */
  for (int disabled = 0; disabled < 2; disabled++) {
    clear();
    page_height = disabled ? 5 : UINT_UNLIMITED;
    line_width = disabled ? 10 : UINT_UNLIMITED;
    pagination_enabled = !disabled;
    puts_filtered("a ");
    wrap_here("   ");
    puts_filtered(text.c_str());
    EXPECT_EQ(out(), "a " + text);
  }
  pagination_enabled = 1;
}

TEST_F(PagerTest, OtherStreamsAreNeverWrapped)
{
  line_width = 5;
  fputs_filtered("a long error line\n", kiv_stderr);
  EXPECT_EQ(err(), "a long error line\n");
}

TEST_F(PagerTest, FormattedOutputGoesThroughTheWriter)
{
  line_width = 16;
  printf_filtered("%s=%d, ", "alpha", 1);
  wrap_here("\t");
  printf_filtered("%s=%d\n", "beta", 22);
  printfi_filtered(3, "%c\n", 'k');
  putchar_filtered('!');
  fputc_unfiltered('?', kiv_stdout);
  EXPECT_EQ(out(), "alpha=1, \n\tbeta=22\n   k\n!?");
}

TEST_F(PagerTest, SpacesAreBoundedAndShared)
{
  EXPECT_STREQ(n_spaces(3), "   ");
  EXPECT_STREQ(n_spaces(0), "");
  /* A negative count must not read before the buffer.  */
  EXPECT_STREQ(n_spaces(-7), "");
  EXPECT_EQ(std::string(n_spaces(300)), std::string(300, ' '));
  print_spaces(2, kiv_stdout);
  print_spaces_filtered(-1, kiv_stdout);
  EXPECT_EQ(out(), "  ");
}

TEST_F(PagerTest, TabularPrinterLaysOutColumns)
{
  line_width = 20;
  puts_filtered_tabular("one", 8, 0);
  puts_filtered_tabular("two", 8, 0);
  /* A third column of 8 would pass the width: a new line begins.  */
  puts_filtered_tabular("three", 8, 0);
  puts_filtered_tabular("4", 8, 1);
  EXPECT_EQ(out(), "one     two\nthree          4");

  clear();
  reinitialize_more_filter();
  line_width = UINT_UNLIMITED;
  puts_filtered_tabular("alone", 8, 0);
  EXPECT_EQ(out(), "alone\n");
}

TEST_F(PagerTest, WrapPointPastTheWidthBreaksAtOnce)
{
  line_width = 8;
  puts_filtered("12345678");
  /* output_column is 0 again after the width was reached.  */
  puts_filtered("abcdefghij");
  wrap_here("--");
  puts_filtered("z\n");
  EXPECT_EQ(out(), "12345678abcdefghijz\n");
}

} // namespace
