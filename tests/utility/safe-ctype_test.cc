// Character classes: agreement with the C locale's classification for ASCII,
// the classes that <cctype> lacks, and locale independence for high bytes.

#include "utility/safe-ctype.h"

#include <cctype>
#include <clocale>

#include <gtest/gtest.h>

namespace {

TEST(SafeCtype, AsciiMatchesCLocale)
{
  // The <cctype> functions follow the current locale, so it is fixed first.
  std::setlocale(LC_CTYPE, "C");
  for (int c = 0; c < 128; c++) {
    SCOPED_TRACE(c);
    // The library functions may return any nonzero value for true, so their result is reduced to a
    // bool before it is compared.
    EXPECT_EQ(ISALPHA(c), std::isalpha(c) != 0);
    EXPECT_EQ(ISALNUM(c), std::isalnum(c) != 0);
    EXPECT_EQ(ISBLANK(c), std::isblank(c) != 0);
    EXPECT_EQ(ISCNTRL(c), std::iscntrl(c) != 0);
    EXPECT_EQ(ISDIGIT(c), std::isdigit(c) != 0);
    EXPECT_EQ(ISGRAPH(c), std::isgraph(c) != 0);
    EXPECT_EQ(ISLOWER(c), std::islower(c) != 0);
    EXPECT_EQ(ISPRINT(c), std::isprint(c) != 0);
    EXPECT_EQ(ISPUNCT(c), std::ispunct(c) != 0);
    EXPECT_EQ(ISSPACE(c), std::isspace(c) != 0);
    EXPECT_EQ(ISUPPER(c), std::isupper(c) != 0);
    EXPECT_EQ(ISXDIGIT(c), std::isxdigit(c) != 0);
    EXPECT_EQ(TOLOWER(c), std::tolower(c));
    EXPECT_EQ(TOUPPER(c), std::toupper(c));
  }
}

TEST(SafeCtype, ClassesBeyondCctype)
{
  // The fields hold the expected answers for identifier start, identifier character, vertical
  // space, other space and ISSPACE. NUL counts as nvsp but not as space, and the newline and
  // carriage return are the two vertical ones.
  struct Case {
    int c;
    bool idst, idnum, vsp, nvsp, space;
  };
  const Case cases[] = {
      {'\0', false, false, false, true, false}, {'\v', false, false, false, true, true},
      {'\f', false, false, false, true, true},  {'\n', false, false, true, false, true},
      {'\r', false, false, true, false, true},  {' ', false, false, false, true, true},
      {'_', true, true, false, false, false},   {'$', false, false, false, false, false},
      {'7', false, true, false, false, false},  {'q', true, true, false, false, false},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.c);
    EXPECT_EQ(ISIDST(k.c), k.idst);
    EXPECT_EQ(ISIDNUM(k.c), k.idnum);
    EXPECT_EQ(IS_VSPACE(k.c), k.vsp);
    EXPECT_EQ(IS_NVSPACE(k.c), k.nvsp);
    // This class is the union of the vertical and nonvertical ones.
    EXPECT_EQ(IS_SPACE_OR_NUL(k.c), k.vsp || k.nvsp);
    EXPECT_EQ(ISSPACE(k.c), k.space);
  }
  // Classes overlap: the underscore is punctuation and can also start an identifier, while the
  // dollar sign is punctuation alone.
  EXPECT_TRUE(ISPUNCT('_'));
  EXPECT_TRUE(ISPUNCT('$'));
  EXPECT_TRUE(ISCNTRL('\0'));
}

TEST(SafeCtype, HighBytesHaveNoClassWhateverTheLocale)
{
  // A locale that classifies Latin-1 letters must not change the answer.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  for (int c = 128; c < 256; c++) {
    SCOPED_TRACE(c);
    EXPECT_EQ(_sch_istable[c], 0);
    EXPECT_EQ(TOLOWER(c), c);
    EXPECT_EQ(TOUPPER(c), c);
    EXPECT_FALSE(hex_p(c));
  }
  // Sign-extended chars index the same row as their unsigned byte.
  EXPECT_EQ(ISALPHA(static_cast<char>(0xe9)), false);
  // The locale belongs to the whole process, so it is put back for later tests.
  std::setlocale(LC_CTYPE, "C");
}

TEST(SafeCtype, HexValues)
{
  hex_init();
  const char digits[] = "0123456789abcdef";
  // A digit's position in the string is its value, so 'b' at index 11 must give 11 in either case.
  for (int v = 0; v < 16; v++) {
    EXPECT_EQ(hex_value(digits[v]), static_cast<unsigned>(v));
    EXPECT_EQ(hex_value(TOUPPER(digits[v])), static_cast<unsigned>(v));
  }
  // Includes the characters right next to the digit ranges: '/' and ':' around 0 to 9, '@' and 'G'
  // around A to F, '`' and 'g' around a to f.
  for (int c : {'g', 'G', 'x', ' ', '\0', '/', ':', '@', '`'}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(hex_value(c), HEX_NOT_DIGIT);
    EXPECT_FALSE(hex_p(c));
  }
}

} // namespace
