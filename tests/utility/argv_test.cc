/*
 * Checks how a command string is split into a null-terminated vector of words, and how that vector
 * is copied and freed. The splitting tests compare words by value through one helper that copies
 * them into C++ strings. The copy test keeps the raw pointers, because it has to compare addresses
 * as well as text.
 */
#include "utility/argv.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const char *input)
{
  char **argv = buildargv(input);
  EXPECT_NE(argv, nullptr) << input;
  std::vector<std::string> words;
  // A null vector is reported above without stopping the test, so the loop tests argv before
  // reading through it.
  for (char **p = argv; p && *p; p++)
    words.emplace_back(*p);
  freeargv(argv);
  return words;
}

using Words = std::vector<std::string>;

TEST(Buildargv, SplitsAndUnquotes)
{
  struct {
    const char *input;
    Words words;
  } cases[] = {
      {"", {""}},
      {" \t \t", {""}},
      {"  one \t two  ", {"one", "two"}},
      {"a\"b c\"d", {"ab cd"}},
      {"'' \"\"", {"", ""}},
      {"a\\ b c", {"a b", "c"}},
      {"'it\\'s'", {"it's"}},
      {"\"say \\\"hi\\\"\"", {"say \"hi\""}},
      {"'a \"b\" c'", {"a \"b\" c"}},
      {"\"it's\"", {"it's"}},
      {"line1\nline2 x", {"line1\nline2", "x"}},
      {"open 'quote never closed", {"open", "quote never closed"}},
      {"trailing\\", {"trailing"}},
      {"\\\\", {"\\"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(split(c.input), c.words) << '[' << c.input << ']';
}

TEST(Buildargv, NullInputGivesNull)
{
  EXPECT_EQ(buildargv(nullptr), nullptr);
}

TEST(Buildargv, ManyWordsGrowTheVector)
{
  std::string input;
  Words expected;
  for (int i = 0; i < 100; i++) {
    expected.push_back("w" + std::to_string(i));
    input += expected.back() + " ";
  }
  EXPECT_EQ(split(input.c_str()), expected);
  // No blank follows the 8, so the last word ends at the terminator instead of at a separator.
  EXPECT_EQ(split("1 2 3 4 5 6 7 8"), (Words{"1", "2", "3", "4", "5", "6", "7", "8"}));
}

TEST(Dupargv, CopiesEveryStringSeparately)
{
  char **argv = buildargv("alpha 'beta gamma' delta");
  char **copy = dupargv(argv);
  ASSERT_NE(copy, nullptr);
  int i = 0;
  for (; argv[i]; i++) {
    EXPECT_STREQ(copy[i], argv[i]);
    // Equal text at different addresses shows that the strings are not shared, which lets both
    // vectors be freed.
    EXPECT_NE(copy[i], argv[i]);
  }
  EXPECT_EQ(i, 3);
  EXPECT_EQ(copy[i], nullptr);
  freeargv(argv);
  freeargv(copy);
  EXPECT_EQ(dupargv(nullptr), nullptr);
  freeargv(nullptr);
}

} // namespace
