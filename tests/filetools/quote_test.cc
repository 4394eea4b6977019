// Quoting of names: styles, escapes, slots and buffer growth.
#include "filetools/quote.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cerrno>
#include <string>

namespace {

// Runs the name quoter on fixed inputs and compares the exact text, both through calls that return
// a string and through quote_into_buffer, which fills the caller's storage and reports a length.
// SetUp puts the process in the "C" locale before each test, so bytes above 0x7f come out as octal
// escapes. The UTF-8 test switches the locale itself, and the next SetUp undoes that.
struct QuoteTest : ::testing::Test {
  void SetUp() override { setlocale(LC_ALL, "C"); }
};

TEST_F(QuoteTest, StyleTable)
{
  struct {
    int style;
    std::string in, out;
  } cases[] = {
      {locale_quoting_style, "plain", "`plain'"},
      {locale_quoting_style, "it's", "`it\\'s'"},
      {locale_quoting_style, "a\nb", "`a\\nb'"},
      {locale_quoting_style, "\x01", "`\\001'"},
      {locale_quoting_style, "back\\slash", "`back\\\\slash'"},
      {locale_quoting_style, "\x7f\xff", "`\\177\\377'"},
      {locale_quoting_style, "a@b", "`a@b'"},
      {clocale_quoting_style, "x", "\"x\""},
      {shell_quoting_style, "word", "word"},
      {shell_quoting_style, "two words", "'two words'"},
      {shell_quoting_style, "it's", "'it'\\''s'"},
      {shell_quoting_style, "#first", "'#first'"},
      {shell_quoting_style, "not#first~", "not#first~"},
      {shell_quoting_style, "tab\there", "'tab\there'"},
      {shell_always_quoting_style, "word", "'word'"},
      {c_quoting_style, "say \"hi\"", "\"say \\\"hi\\\"\""},
      {c_quoting_style, "?\?=", "\"?\\?=\""},
      {c_quoting_style, "??x", "\"??x\""},
      {escape_quoting_style, "a b\t", "a b\\t"},
      {literal_quoting_style, "a\nb", "a\nb"},
  };
  // The input goes in as a C string, so a row cannot carry an embedded zero byte; that needs the
  // explicit length used in the next test.
  for (auto &c : cases)
    EXPECT_EQ(quote_style(c.style, c.in.c_str()), c.out)
        << quoting_style_names[c.style] << " " << c.in;
}

TEST_F(QuoteTest, EmbeddedZeroByte)
{
  quote_options o = {};
  o.style = escape_quoting_style;
  char buf[32];
  // The length 3 makes the zero byte part of the name. Passing (size_t)-1, as the other tests do,
  // has the text measured up to its terminator instead.
  size_t n = quote_into_buffer(buf, sizeof buf, "a\0b", 3, &o);
  EXPECT_EQ(std::string(buf, n), "a\\000b");
}

TEST_F(QuoteTest, ExtraCharactersAndColon)
{
  EXPECT_STREQ(quote_also_colon("a:b"), "a:b"); // literal style: no escapes
  quote_options o = {};
  o.style = escape_quoting_style;
  set_quote_options_char(&o, ':', 1);
  char buf[32];
  quote_into_buffer(buf, sizeof buf, "a:b", (size_t)-1, &o);
  EXPECT_STREQ(buf, "a\\:b");
  // The setter returns the earlier setting, here the 1 stored above, so this line both checks it
  // and clears it for the next call.
  EXPECT_EQ(set_quote_options_char(&o, ':', 0), 1);
  quote_into_buffer(buf, sizeof buf, "a:b", (size_t)-1, &o);
  EXPECT_STREQ(buf, "a:b");
}

TEST_F(QuoteTest, ShortBufferReportsFullLength)
{
  char buf[4] = "zzz";
  // Only three bytes are offered, yet the result is 6, the length the whole text needs. The three
  // stored bytes are all text, with no terminator among them.
  size_t n = quote_into_buffer(buf, 3, "abcdef", (size_t)-1, nullptr);
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST_F(QuoteTest, SlotsHoldSeveralNamesAtOnce)
{
  // All three pointers are taken before the first comparison; if the slots shared storage, a later
  // call would overwrite an earlier result.
  const char *a = quote_name_slot(0, "first");
  const char *b = quote_name_slot(1, "second");
  const char *c = quote_name_slot(2, "third");
  EXPECT_STREQ(a, "`first'");
  EXPECT_STREQ(b, "`second'");
  EXPECT_STREQ(c, "`third'");
}

TEST_F(QuoteTest, LongNameGrowsSlotZero)
{
  std::string name(300, 'n');
  // The result is copied into a std::string, so the check does not depend on storage that later
  // calls may reuse.
  std::string quoted = quote_name(name.c_str());
  EXPECT_EQ(quoted, "`" + name + "'");
  EXPECT_STREQ(quote_name("short"), "`short'");
}

TEST_F(QuoteTest, ErrnoIsPreserved)
{
  errno = EACCES;
  quote_name(std::string(1000, 'x').c_str());
  EXPECT_EQ(errno, EACCES);
}

TEST_F(QuoteTest, UnprintableMultibyteInUtf8)
{
  if (!setlocale(LC_ALL, "C.UTF-8"))
    GTEST_SKIP() << "no C.UTF-8 locale";
  // A printable two-byte character stays; a broken sequence is escaped.
  EXPECT_STREQ(quote_name("\xc3\xa9"), "`\xc3\xa9'");
  // 0xc3 is 195, or 303 in octal, and it starts a two-byte sequence that never gets its second
  // byte.
  EXPECT_STREQ(quote_name("\xc3"), "`\\303'");
}

} // namespace
