// Number and address formatters, the rotating result cells, name
// comparison, escaped printing and the file and checksum helpers.

#include <cstring>
#include <string>
#include <unistd.h>

#include "tests/support/kiv-state.h"

namespace {

using FormatTest = KivStateTest;

// A value, its size in bytes and the text expected from phex, which pads to two digits a byte, and
// from phex_nz, which does not pad. Sizes 2 and 4 cut the value, so 0x12345 at size 2 loses its
// leading 1. Size 3 is treated like 8: sixteen digits, nothing cut.
struct HexCase {
  ULONGEST value;
  int size;
  const char *phex;
  const char *phex_nz;
};

TEST_F(FormatTest, HexWithAndWithoutLeadingZeros)
{
  const HexCase cases[] = {
      {0x1, 2, "0001", "1"},
      {0x12345, 2, "2345", "2345"},
      {0xab, 4, "000000ab", "ab"},
      {0x100000abcULL, 4, "00000abc", "abc"},
      {0x5, 8, "0000000000000005", "5"},
      {0x1200000034ULL, 8, "0000001200000034", "1200000034"},
      {0x1200000034ULL, 3, "0000001200000034", "1200000034"},
  };
  for (const HexCase &c : cases) {
    SCOPED_TRACE(c.phex);
    EXPECT_STREQ(phex(c.value, c.size), c.phex);
    EXPECT_STREQ(phex_nz(c.value, c.size), c.phex_nz);
  }
}

TEST_F(FormatTest, HexStringsWithMinimumWidth)
{
  EXPECT_STREQ(hex_string(0), "0x0");
  EXPECT_STREQ(hex_string(-1), "0xffffffffffffffff");
  EXPECT_STREQ(hex_string_custom(0x2a, 8), "0x0000002a");
  // The width is a minimum: nine digits at width 4 are all kept, and the negative width in the
  // next check adds no padding.
  EXPECT_STREQ(hex_string_custom(0x123456789LL, 4), "0x123456789");
  EXPECT_STREQ(hex_string_custom(0x7, -3), "0x7");
  EXPECT_STREQ(core_addr_to_string(0xbeef), "0x0000beef");
  EXPECT_STREQ(core_addr_to_string_nz(0xbeef), "0xbeef");
  // 48 digits, "0x" and the terminator need 51 characters, one more than the 50 of a result cell,
  // so the call raises an error instead of cutting the number.
  EXPECT_EQ(unwind_reason([] { hex_string_custom(1, 48); }), UNWIND_ERROR);
  EXPECT_NE(err().find("hex_string_custom: insufficient space to store "
                       "result"),
            std::string::npos);
}

struct IntCase {
  LONGEST value;
  // width counts digits without sign or prefix: -5 at width 3 gives "-005", and 8 in octal at
  // width 4 gives "0010" after the C prefix "0". An octal zero gets no prefix, or it would read
  // "00".
  int radix, is_signed, width, c_format;
  const char *text;
};

TEST_F(FormatTest, IntStringInEachRadix)
{
  // The same -5 read as unsigned is 2^64 - 5. INT64_MIN has no positive counterpart in 64 bits, so
  // its digits can't be had by simply negating it.
  const IntCase cases[] = {
      {0, 8, 0, 0, 1, "0"},
      {0, 8, 0, 0, 0, "0"},
      {8, 8, 0, 0, 1, "010"},
      {8, 8, 0, 0, 0, "10"},
      {8, 8, 0, 4, 1, "00010"},
      /* 2^40 needs two 30-bit chunks.  */
      {1LL << 40, 8, 0, 0, 1, "020000000000000"},
      {-5, 10, 1, 3, 0, "-005"},
      {-5, 10, 0, 0, 0, "18446744073709551611"},
      {1000000001, 10, 0, 0, 0, "1000000001"},
      {1000000001, 10, 0, 12, 0, "001000000001"},
      {INT64_MIN, 10, 1, 0, 1, "-9223372036854775808"},
      {255, 16, 0, 0, 1, "0xff"},
      {255, 16, 0, 0, 0, "ff"},
      {255, 16, 0, 6, 1, "0x0000ff"},
  };
  for (const IntCase &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(int_string(c.value, c.radix, c.is_signed, c.width, c.c_format), c.text);
  }
  EXPECT_EQ(unwind_reason([] { int_string(1, 7, 0, 0, 0); }), UNWIND_ERROR);
}

TEST_F(FormatTest, DecimalAddressesJoinNineDigitChunks)
{
  // The low nine-digit chunk is just 1 and must keep its eight leading zeros; without them the
  // text would be "11".
  EXPECT_STREQ(paddr_u(1000000001u), "1000000001");
  EXPECT_STREQ(paddr_u(0), "0");
  EXPECT_STREQ(paddr_d(-1000000001LL), "-1000000001");
  EXPECT_STREQ(paddr_d(INT64_MAX), "9223372036854775807");
}

TEST_F(FormatTest, HugeWidthsAreCutAtTheCellSize)
{
  /* The text would need 200 characters; it must stay inside its cell.  */
  const char *s = int_string(1, 10, 0, 200, 0);
  // 49 characters and the terminator fill a cell of 50.
  EXPECT_EQ(strlen(s), 49u);
  s = int_string(1, 8, 0, 200, 1);
  EXPECT_EQ(strlen(s), 49u);
  s = int_string(-1, 10, 1, -20, 0);
  EXPECT_STREQ(s, "-1");
}

TEST_F(FormatTest, SixteenResultsLiveTogetherTheSeventeenthReusesACell)
{
  // Takes one cell; the loop below takes the other fifteen, up to phex(16), which gives "0010".
  // Where the rotation starts does not matter, as sixteen calls go once round.
  char *first = phex(1, 2);
  char *results[15];
  for (int i = 0; i < 15; i++)
    results[i] = phex(i + 2, 2);
  EXPECT_STREQ(first, "0001");
  EXPECT_STREQ(results[14], "0010");
  char *seventeenth = phex(0xffff, 2);
  // The same pointer comes back, so the text behind first has changed. A caller that needs a
  // result for longer than fifteen further calls has to copy it.
  EXPECT_EQ(seventeenth, first);
  EXPECT_STREQ(first, "ffff");
}

TEST_F(FormatTest, StringToCoreAddrReadsHexAndDecimal)
{
  EXPECT_EQ(string_to_core_addr("0x1aF"), 0x1afu);
  EXPECT_EQ(string_to_core_addr("0XFF"), 0xffu);
  EXPECT_EQ(string_to_core_addr("4096"), 4096u);
  EXPECT_EQ(string_to_core_addr(""), 0u);
  // The whole string must consist of digits of its base; a valid start such as "0x1" does not
  // yield a partial result.
  EXPECT_EQ(unwind_reason([] { string_to_core_addr("0x1g"); }), UNWIND_ERROR);
  EXPECT_NE(err().find("invalid hex"), std::string::npos);
  EXPECT_EQ(unwind_reason([] { string_to_core_addr("12a"); }), UNWIND_ERROR);
  EXPECT_NE(err().find("invalid decimal"), std::string::npos);
}

struct NameCase {
  const char *a, *b;
  // The match is one-sided: "foo(int)" matches "foo", since b may lack the parameter list, but
  // "foo" does not match "foo(int)".
  bool iw_match;
  int ordered_sign;
};

TEST_F(FormatTest, NameComparisonIgnoresWhiteSpace)
{
  // The rows with bytes from 0x80 up need an unsigned comparison. As signed chars they would be
  // negative and sort before the terminator, turning the sign of "zz\x80" against "zz".
  const NameCase cases[] = {
      {"foo(int, char)", "foo ( int,char )", true, 0},
      {"foo(int)", "foo", true, 1},
      {"foo", "foo(int)", false, -1},
      {"foo", "foo", true, 0},
      {"foo", "food", false, -1},
      {"fooa", "foo(", false, 1},
      {"abd", "abc", false, 1},
      {"", "", true, 0},
      {"zz", "zz\x80", false, -1},
      {"zz\x80", "zz", false, 1},
      {"", "\xc3\xa9", false, -1},
      {"y\x80", "ya", false, 1},
  };
  for (const NameCase &c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(strcmp_iw(c.a, c.b) == 0, c.iw_match);
    int r = strcmp_iw_ordered(c.a, c.b);
    // Reduces the result to -1, 0 or 1, since only its sign carries meaning.
    EXPECT_EQ((r > 0) - (r < 0), c.ordered_sign);
    // The order must be antisymmetric, or sorting by it is undefined.
    int back = strcmp_iw_ordered(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.ordered_sign);
  }
  EXPECT_TRUE(streq("x", "x"));
  EXPECT_FALSE(streq("x", "y"));
  EXPECT_EQ(subset_compare("brea", "breakpoint"), 1);
  EXPECT_EQ(subset_compare("breakpoints", "breakpoint"), 0);
  EXPECT_EQ(subset_compare(nullptr, "x"), 0);
}

TEST_F(FormatTest, EscapedPrintingOfControlAndQuoteCharacters)
{
  // Control characters with a letter escape use it, the others become three octal digits: 0x7f is
  // \177. The byte 0xe9 passes unchanged while sevenbit_strings is 0; with it set, the next part
  // expects \351.
  const char text[] = "a\tb\"c\\d\n\033\007\001\x7f\xe9";
  fputstr_filtered(text, '"', kiv_stdout);
  EXPECT_EQ(out(), "a\\tb\\\"c\\\\d\\n\\e\\a\\001\\177\xe9");

  clear();
  sevenbit_strings = 1;
  fputstr_unfiltered("\xe9'", '\'', kiv_stdout);
  // Switched off before the check, so the global does not stay set for later output.
  sevenbit_strings = 0;
  EXPECT_EQ(out(), "\\351\\'");

  clear();
  // The length is passed in, so the zero byte in the middle is printed as \000 and does not end
  // the text.
  fputstrn_unfiltered("x\0y", 3, 0, kiv_stdout);
  EXPECT_EQ(out(), "x\\000y");
}

TEST_F(FormatTest, ParseEscapeDecodesOctalAndEndings)
{
  // An octal escape takes at most three digits, so "123" is decoded and "4" is left for the
  // caller.
  const char *p = "1234";
  EXPECT_EQ(parse_escape(&p), 0123);
  EXPECT_STREQ(p, "4");
  p = "7x";
  EXPECT_EQ(parse_escape(&p), 7);
  EXPECT_STREQ(p, "x");
  p = "\nrest";
  EXPECT_EQ(parse_escape(&p), -2);
  p = "";
  EXPECT_EQ(parse_escape(&p), 0);
  EXPECT_STREQ(p, "");
}

TEST_F(FormatTest, ParseEscapeControlCharacters)
{
  // "^" clears a letter down to its control code, so "A" and "a" both give 1. In "^\101" the inner
  // escape is decoded first, to "A". A letter without a meaning, such as "q", stands for itself.
  struct {
    const char *text;
    int value;
    const char *rest;
  } cases[] = {
      {"^Ab", 1, "b"},   {"^a", 1, ""},   {"^?", 127, ""},
      {"^\\101", 1, ""}, {"n", '\n', ""}, {"q", 'q', ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const char *p = c.text;
    EXPECT_EQ(parse_escape(&p), c.value);
    EXPECT_STREQ(p, c.rest);
  }
  /* A "^" at the very end never reads past the terminator.  */
  const char *p = "^";
  // The result and any raised error are ignored; what counts is that p stops on the terminator.
  unwind_reason([&] { parse_escape(&p); });
  EXPECT_EQ(*p, '\0');
}

TEST_F(FormatTest, CrcChainsLikeTheStandardChecksum)
{
  const unsigned char *check = (const unsigned char *)"123456789";
  /* The standard CRC-32 check value of "123456789".  */
  EXPECT_EQ(gnu_debuglink_crc32(0, check, 9), 0xcbf43926ul);
  // The checksum of the first 4 bytes is the start value for the other 5, and the pair must equal
  // a single pass over all 9.
  unsigned long part = gnu_debuglink_crc32(0, check, 4);
  EXPECT_EQ(gnu_debuglink_crc32(part, check + 4, 5), 0xcbf43926ul);
  EXPECT_EQ(gnu_debuglink_crc32(0, check, 0), 0ul);
}

TEST_F(FormatTest, FullPathResolvesTheDirectoryPart)
{
  // A writable array, because mkdtemp replaces the X characters in place.
  char dir[] = "/tmp/kiv-xfullpath-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string link = std::string(dir) + "/link";
  ASSERT_EQ(symlink("/tmp", link.c_str()), 0);

  char *s = xfullpath((link + "/file").c_str());
  // /tmp may itself be a symbolic link on some systems, so the expected directory is resolved as
  // well. The file does not exist; only the part before the last slash is resolved.
  char *tmp_real = kiv_realpath("/tmp");
  EXPECT_EQ(std::string(s), std::string(tmp_real) + "/file");
  xfree(s);
  xfree(tmp_real);

  s = xfullpath("plain");
  EXPECT_STREQ(s, "plain");
  xfree(s);
  s = xfullpath("/top");
  EXPECT_STREQ(s, "/top");
  xfree(s);
  // A path that can't be resolved comes back unchanged, but still as an allocation to free.
  s = kiv_realpath("/no/such/path");
  EXPECT_STREQ(s, "/no/such/path");
  xfree(s);

  unlink(link.c_str());
  rmdir(dir);
}

TEST_F(FormatTest, MyreadCollectsUpToEndOfFile)
{
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "abc", 3), 3);
  ASSERT_EQ(write(fds[1], "de", 2), 2);
  // Without this close the pipe would have no end of file, and myread would block waiting for the
  // rest of its 10 bytes.
  close(fds[1]);
  // Zeroed so that the 5 bytes read are followed by a terminator for the string comparison.
  char buf[16] = {};
  EXPECT_EQ(myread(fds[0], buf, 10), 5);
  EXPECT_STREQ(buf, "abcde");
  close(fds[0]);
  EXPECT_LT(myread(-1, buf, 4), 0);
}

} // namespace
