// The objfile's table of names: each distinct linkage name is kept once
// with its demangled form, however many records carry it and however often
// the table grows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debugger/language.h"
#include "debugger/symtab.h"
#include "tests/symtab/symbuild_fixture.h"

namespace {

class SymbolNamesTest : public SymbuildTest {
 protected:
  // A record of LANGUAGE named by the first LEN bytes of TEXT.
  symbol_common name(const std::string &text, int language = language_c, int len = -1)
  {
    symbol_common g;
    std::memset(&g, 0, sizeof g);
    symbol_init_language_specific(&g, language);
    symbol_set_names(&g, text.data(), len < 0 ? static_cast<int>(text.size()) : len, objf_);
    return g;
  }
};

TEST_F(SymbolNamesTest, EachNameIsKeptOnceThroughTheTablesGrowth)
{
  // Enough names to grow the table several times; prefixes of each other
  // ("n1", "n12", "n123") must stay apart.
  std::vector<std::string> texts;
  for (int i = 0; i < 5000; i++)
    texts.push_back("n" + std::to_string(i));
  std::vector<const char *> first;
  for (const std::string &t : texts)
    first.push_back(name(t).name);
  for (size_t i = 0; i < texts.size(); i++) {
    EXPECT_STREQ(first[i], texts[i].c_str());
    // Another buffer holding the same text finds the same copy.
    std::string again = texts[i];
    EXPECT_EQ(name(again).name, first[i]) << texts[i];
    EXPECT_NE(first[i], again.c_str());
  }
  EXPECT_NE(name("n1").name, name("n12").name);
  EXPECT_NE(name("n12").name, name("n123").name);
}

TEST_F(SymbolNamesTest, OnlyTheGivenLengthCounts)
{
  const char *whole = name("abc").name;
  symbol_common part = name("abcdef", language_c, 3);
  EXPECT_EQ(part.name, whole);
  symbol_common longer = name("abcdef");
  EXPECT_STREQ(longer.name, "abcdef");
  EXPECT_NE(longer.name, whole);
  EXPECT_STREQ(name("", language_c).name, "");
}

TEST_F(SymbolNamesTest, DemangledFormIsStoredWithTheNameAndSetsTheLanguage)
{
  symbol_common cxx = name("_Z3fooi", language_auto);
  EXPECT_EQ(cxx.language, language_cplus);
  ASSERT_NE(cxx.demangled_name, nullptr);
  EXPECT_STREQ(cxx.demangled_name, "foo(int)");
  // A later record of the same name takes the language the stored
  // demangled form implies, without a second copy.
  symbol_common again = name("_Z3fooi", language_auto);
  EXPECT_EQ(again.language, language_cplus);
  EXPECT_EQ(again.name, cxx.name);
  EXPECT_EQ(again.demangled_name, cxx.demangled_name);

  symbol_common plain = name("plain_c", language_auto);
  EXPECT_EQ(plain.demangled_name, nullptr);
  EXPECT_EQ(name("plain_c", language_auto).language, plain.language);
  EXPECT_EQ(name("plain_c", language_c).language, language_c);
}

TEST_F(SymbolNamesTest, JavaNamesAreKeptApartFromEqualOtherNames)
{
  symbol_common c = name("Widget", language_c);
  symbol_common java = name("Widget", language_java);
  EXPECT_STREQ(java.name, "Widget");
  EXPECT_NE(java.name, c.name);
  EXPECT_EQ(name("Widget", language_java).name, java.name);
  EXPECT_EQ(name("Widget", language_c).name, c.name);
}

} // namespace
