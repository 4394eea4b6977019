// The objfile's table of names: each distinct linkage name is kept once
// with its demangled form, however many records carry it and however often
// the table grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "debugger/symbols/bcache.h"
#include "debugger/command/demangle.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/utils.h"
#include "tests/symtab/symbuild_fixture.h"
#include "utility/cplus-dem.h"
#include "utility/objalloc.h"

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

  void sort_names_with_white_space()
  {
    // Names with white space, argument lists, characters beyond ASCII and
    // prefixes of each other, twice each (the second copy at another
    // address), must come out in the order the white-space-blind comparison
    // gives, equal names in the order they were entered; "zz" and "" are
    // prefixes of names whose next byte lies beyond ASCII.
    std::vector<std::string> texts = {"f_10",     "f_1",       "f_1 ",
                                      "f 1",      "f_1(int)",  "f_1(char)",
                                      "g",        "G",         "\xc3\xa9t\xc3\xa9",
                                      "\xc3\xa9", "e",         "a b c",
                                      "abc",      "ab",        "ab(",
                                      "ab\t",     "operator<", "x::y",
                                      "x:: y",    "~",         "\x7f",
                                      "y\x80",    "y\x81",     "zz",
                                      "zz\x80",   ""};
    init_psymbol_list(objf_, 100);
    partial_symtab *pst =
        start_psymtab_common(objf_, objf_->section_offsets, "t.c", 0, objf_->global_psymbols.next,
                             objf_->static_psymbols.next);
    std::vector<std::pair<std::string, CORE_ADDR>> expected;
    CORE_ADDR addr = 0x1000;
    for (int round = 0; round < 2; round++)
      for (const std::string &t : texts) {
        add_psymbol_to_list(t.c_str(), static_cast<int>(t.size()), DOMAIN_VAR, LOC_STATIC,
                            &objf_->global_psymbols, 0, addr, language_c, objf_);
        expected.emplace_back(t, addr);
        addr += 4;
      }
    pst->n_global_syms = static_cast<int>(expected.size());
    std::stable_sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) {
      return strcmp_iw_ordered(a.first.c_str(), b.first.c_str()) < 0;
    });
    sort_pst_symbols(pst);
    partial_symbol **first = objf_->global_psymbols.list + pst->globals_offset;
    for (size_t i = 0; i < expected.size(); i++) {
      EXPECT_STREQ(first[i]->ginfo.name, expected[i].first.c_str()) << i;
      EXPECT_EQ(first[i]->ginfo.value.address, expected[i].second) << i;
    }
  }

  void sort_units_of_every_size()
  {
    // Units of sizes around the sort's runs and merges, of names made of a
    // stem and up to PARTS tails: names that share prefixes shorter and
    // longer than the packed bytes and part there at a blank, a parenthesis,
    // an end, a byte beyond ASCII or a plain byte; units of names that differ
    // only in a few bytes after a shared stem, or in their first bytes, with
    // and without one longer name or one with a parameter list.  Some names
    // repeat (the copies must keep their order).
    struct unit_kind {
      std::vector<std::string> stems, tails;
      int parts;
      const char *odd_one; // a name put into every other unit, or null
    };
    const std::vector<unit_kind> kinds = {
        {{"", "f_", "f_1999_", "sqlite3VdbeExe", "sqlite3VdbeExec", "sqlite3VdbeExecu",
          "ns::klass::method_name"},
         {"", "a", "b", "(", "(int)", " ", "\t", "\xc3\xa9", "0", "1", "10", "_", "!", "a b", "ab"},
         3,
         nullptr},
        {{"", "f_", "f_1999_", "sqlite3VdbeExe", "sqlite3VdbeExec", "sqlite3VdbeExecu",
          "ns::klass::method_name"},
         {"", "a", "b", "(", "(int)", "\xc3\xa9", "0", "1", "10", "_", "!", "ab"},
         3,
         nullptr},
        {{"f_1999_"},
         {"", "0", "1", "10", "9", "49", "a", "\xc3\xa9", "_", "!"},
         2,
         "f_1999_(int)"},
        {{"f_1999_"}, {"", "0", "1", "10", "9", "49", "\xff"}, 3, "f_1999_123456789"},
        {{""}, {"a", "b", "ab", "\x7f", "\xff", "0", "!"}, 2, "a b"},
        {{"sqlite3VdbeExe", "sqlite3Vdbe"}, {"", "c", "cu", "0", "E"}, 2, "sqlite3VdbeExecutes"},
        {{"ab", "ac"}, {"00000y", "00000x", "0000x", ""}, 1, nullptr},
    };
    std::mt19937 gen(4321);
    init_psymbol_list(objf_, 100);
    int unit = 0;
    for (const unit_kind &kind : kinds)
      for (int n = 1; n <= 70; n++, unit++) {
        SCOPED_TRACE(unit);
        partial_symtab *pst =
            start_psymtab_common(objf_, objf_->section_offsets, "t.c", 0,
                                 objf_->global_psymbols.next, objf_->static_psymbols.next);
        std::vector<std::pair<std::string, CORE_ADDR>> expected;
        for (int i = 0; i < n; i++) {
          std::string t;
          if (i > 0 && gen() % 6 == 0) {
            t = expected[gen() % expected.size()].first;
          } else if (i == n / 2 && kind.odd_one != nullptr && n % 2 == 0) {
            t = kind.odd_one;
          } else {
            t = kind.stems[gen() % kind.stems.size()];
            for (int parts = static_cast<int>(gen() % kind.parts); parts >= 0; parts--)
              t += kind.tails[gen() % kind.tails.size()];
          }
          CORE_ADDR addr = static_cast<CORE_ADDR>(0x1000 + 4 * (unit * 100 + i));
          add_psymbol_to_list(t.c_str(), static_cast<int>(t.size()), DOMAIN_VAR, LOC_STATIC,
                              &objf_->global_psymbols, 0, addr, language_c, objf_);
          expected.emplace_back(t, addr);
        }
        pst->n_global_syms = n;
        std::stable_sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) {
          return strcmp_iw_ordered(a.first.c_str(), b.first.c_str()) < 0;
        });
        sort_pst_symbols(pst);
        partial_symbol **first = objf_->global_psymbols.list + pst->globals_offset;
        for (int i = 0; i < n; i++) {
          EXPECT_STREQ(first[i]->ginfo.name, expected[i].first.c_str()) << i;
          EXPECT_EQ(first[i]->ginfo.value.address, expected[i].second) << i;
        }
      }
  }

  void sort_long_template_names()
  {
    // C++ units: names that share long beginnings with blanks in them (the
    // arguments of templates) and part far beyond the packed bytes, spaced
    // differently, with parameter lists, at a blank or an end; some units
    // hold a name that ends in a blank, some names repeat.
    const std::vector<std::string> stems = {
        "std::vector<int, std::allocator<int> >::",
        "std::vector<int, std::allocator<int>>::",
        "std::map<std::string, int, std::less<std::string> >::",
        "std::map<std::string,  int, std::less<std::string> >::",
        "app_150::Widget150::",
        ""};
    const std::vector<std::string> tails = {
        "push_back", "size",  "operator[]", " ", "\t",       "(int)", "(char) const",
        "a b",       "<int>", "<int> >",    "x", "\xc3\xa9", ""};
    std::mt19937 gen(8642);
    init_psymbol_list(objf_, 100);
    for (int n = 1; n <= 90; n++) {
      SCOPED_TRACE(n);
      partial_symtab *pst =
          start_psymtab_common(objf_, objf_->section_offsets, "t.cc", 0,
                               objf_->global_psymbols.next, objf_->static_psymbols.next);
      std::vector<std::pair<std::string, CORE_ADDR>> expected;
      for (int i = 0; i < n; i++) {
        std::string t;
        if (i > 0 && gen() % 5 == 0) {
          t = expected[gen() % expected.size()].first;
        } else {
          t = stems[gen() % stems.size()];
          for (int parts = static_cast<int>(gen() % 3); parts >= 0; parts--)
            t += tails[gen() % tails.size()];
        }
        CORE_ADDR addr = static_cast<CORE_ADDR>(0x1000 + 4 * (n * 100 + i));
        add_psymbol_to_list(t.c_str(), static_cast<int>(t.size()), DOMAIN_VAR, LOC_STATIC,
                            &objf_->global_psymbols, 0, addr, language_cplus, objf_);
        expected.emplace_back(t, addr);
      }
      pst->n_global_syms = n;
      std::stable_sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) {
        return strcmp_iw_ordered(a.first.c_str(), b.first.c_str()) < 0;
      });
      sort_pst_symbols(pst);
      partial_symbol **first = objf_->global_psymbols.list + pst->globals_offset;
      for (int i = 0; i < n; i++) {
        EXPECT_STREQ(first[i]->ginfo.name, expected[i].first.c_str()) << i;
        EXPECT_EQ(first[i]->ginfo.value.address, expected[i].second) << i;
      }
    }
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

TEST_F(SymbolNamesTest, RoomMadeAheadKeepsTheNamesAlreadyEntered)
{
  // Room asked for before any name, after some, for none and for far more
  // than are entered: every name entered before or after is found again
  // as the same copy, and different names stay apart.
  struct reserve_case {
    size_t room;
    int before, after;
  };
  const std::vector<reserve_case> cases = {
      {0, 0, 50},         {1, 5, 50},        {3000, 0, 2000},
      {3000, 1000, 1000}, {100000, 300, 40}, {10, 600, 600},
  };
  int round = 0;
  for (const reserve_case &c : cases) {
    SCOPED_TRACE(round);
    std::string prefix = "r" + std::to_string(round++) + "_";
    std::vector<std::string> texts;
    std::vector<const char *> copies;
    for (int i = 0; i < c.before + c.after; i++) {
      if (i == c.before)
        symbol_reserve_names(objf_, c.room);
      texts.push_back(prefix + std::to_string(i));
      copies.push_back(name(texts.back()).name);
    }
    for (size_t i = 0; i < texts.size(); i++) {
      std::string again = texts[i];
      EXPECT_EQ(name(again).name, copies[i]) << texts[i];
      EXPECT_STREQ(copies[i], texts[i].c_str());
    }
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(std::unique(copies.begin(), copies.end()), copies.end());
  }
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

TEST_F(SymbolNamesTest, NameCutShortByAZeroByteIsItsTextAlone)
{
  // A name is its text up to a zero byte within its length: the bytes
  // after the zero are no part of its entry, and never read as the
  // demangled form of a record that names the same text.
  struct cut_case {
    std::string bytes; // the name as handed in, zero byte included
    std::string text;  // what precedes the zero
    int language;
  };
  const std::vector<cut_case> cases = {
      {std::string("abc\0xyz", 7), "abc", language_c},
      {std::string("def\0_Z3fooi", 11), "def", language_auto},
      {std::string("ghi\0\0", 5), "ghi", language_auto},
      {std::string("\0tail", 5), "", language_c},
  };
  for (const cut_case &c : cases) {
    SCOPED_TRACE(c.text);
    symbol_common cut = name(c.bytes, c.language);
    EXPECT_STREQ(cut.name, c.text.c_str());
    EXPECT_EQ(cut.demangled_name, nullptr);
    symbol_common whole = name(c.text, c.language);
    EXPECT_EQ(whole.name, cut.name);
    EXPECT_EQ(whole.demangled_name, nullptr);
    EXPECT_EQ(whole.language, cut.language);
    // And the other way round, in a fresh objfile: the text first.
    objfile *other = allocate_objfile(nullptr, 0);
    symbol_common g1, g2;
    std::memset(&g1, 0, sizeof g1);
    std::memset(&g2, 0, sizeof g2);
    symbol_init_language_specific(&g1, c.language);
    symbol_init_language_specific(&g2, c.language);
    symbol_set_names(&g1, c.text.data(), static_cast<int>(c.text.size()), other);
    symbol_set_names(&g2, c.bytes.data(), static_cast<int>(c.bytes.size()), other);
    EXPECT_EQ(g2.name, g1.name);
    EXPECT_EQ(g2.demangled_name, nullptr);
    EXPECT_EQ(g2.language, g1.language);
  }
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

TEST_F(SymbolNamesTest, PlainNamesSkipTheDemanglerInEveryStyleThatCannotDecodeThem)
{
  // Names that the quick test passes over must be names that no demangler
  // of the style decodes: spelled-out special names, names of the older
  // schemes and random strings over the characters those schemes use.
  std::vector<std::string> names = {"main",        "f_1999_49",       "x",
                                    "Foo$bar",     "vt$3Foo",         "a.b",
                                    "Q2_3Foo",     "t3Foo1Zi",        "ti3Foo",
                                    "GLOBAL_$I$x", "thunk_4_foo__Fi", "foo__Fi",
                                    "__ct__3Foo",  "_Z3fooi",         "_GLOBAL_$I$main",
                                    "_$_3Foo",     "_3Foo$bar",       "__vt_3Foo",
                                    "__tf3Foo",    "_imp__foo",       "__std__x",
                                    "f__",         "f___1Ai",         "bar__3FooFv",
                                    "__3Foo",      "f__pt__2_i",      "_ada_x",
                                    "pkg__sub__2", "JArray"};
  std::mt19937 gen(1234);
  const std::string alphabet = "_$.aZQtKF0123iv";
  for (int i = 0; i < 20000; i++) {
    std::string s;
    for (int n = 1 + static_cast<int>(gen() % 10); n > 0; n--)
      s += alphabet[gen() % alphabet.size()];
    names.push_back(s);
  }

  const char *saved = current_demangling_style_string;
  std::string restore = saved != nullptr ? saved : "auto";
  int skipped = 0;
  for (const demangler_engine *dem = varrick_demanglers; dem->demangling_style_name != nullptr;
       ++dem) {
    set_demangling_style(dem->demangling_style_name);
    for (const std::string &n : names) {
      if (demangle_name_may_be_mangled(n.c_str()))
        continue;
      skipped++;
      for (int options :
           {DEMANGLE_PARAMS | DEMANGLE_ANSI, DEMANGLE_PARAMS | DEMANGLE_ANSI | DEMANGLE_JAVA}) {
        char *d = cplus_demangle(n.c_str(), options);
        EXPECT_EQ(d, nullptr) << dem->demangling_style_name << ": " << n << " -> " << d;
        std::free(d);
      }
    }
  }
  set_demangling_style(restore.c_str());
  EXPECT_GT(skipped, 1000);

  // Where every name may change the quick test lets all through; the
  // usual style skips the plain C name and keeps the mangled ones.
  set_demangling_style("none");
  EXPECT_TRUE(demangle_name_may_be_mangled("main"));
  set_demangling_style("vosk");
  EXPECT_TRUE(demangle_name_may_be_mangled("pkg"));
  set_demangling_style("auto");
  EXPECT_FALSE(demangle_name_may_be_mangled("main"));
  EXPECT_TRUE(demangle_name_may_be_mangled("_Z3fooi"));
  EXPECT_TRUE(demangle_name_may_be_mangled("foo__Fi"));
  set_demangling_style(restore.c_str());
  // The names still demangle through the symbol records.
  EXPECT_STREQ(name("foo__Fi", language_auto).demangled_name, "foo(int)");
  EXPECT_EQ(name("f_1999_49", language_auto).demangled_name, nullptr);
}

TEST_F(SymbolNamesTest, EnteredNamesDemangleAsTheirRecordsWouldInEveryStyle)
{
  // A name entered into the table gets the language and demangled form
  // that demangling the record's own name gives, in every style: the
  // table's quick look for '_' and "__" (a word at a time) must pass every
  // name a demangler may take, wherever in the words the underscores fall.
  std::vector<std::string> names = {"abcdefg__Fiiiiiii",
                                    "abcdefghijklmno__Fiiiiiii",
                                    "main",
                                    "_Z3fooi",
                                    "foo__Fi",
                                    "__ct__3Foo",
                                    "f___1Ai",
                                    "bar__3FooFv",
                                    "abcdefg__3Foo",
                                    "abcdefgh__3Foo",
                                    "abcdef_^_x",
                                    "f_1999_49",
                                    "_",
                                    "__",
                                    "a_",
                                    "abcdefghijklmno__Fi",
                                    "Q2_3Foo",
                                    "abcdefg_",
                                    "abcdefg_h",
                                    "abcdefg__",
                                    "_ada_x",
                                    "pkg__sub__2",
                                    "x^_y"};
  std::mt19937 gen(99);
  const std::string alphabet = "_^$.aZQtKF0123iv";
  for (int i = 0; i < 3000; i++) {
    std::string t;
    for (int n = 1 + static_cast<int>(gen() % 20); n > 0; n--)
      t += alphabet[gen() % alphabet.size()];
    names.push_back(t);
  }
  const char *saved = current_demangling_style_string;
  std::string restore = saved != nullptr ? saved : "auto";
  objalloc *pool = objalloc_create();
  for (const demangler_engine *dem = varrick_demanglers; dem->demangling_style_name != nullptr;
       ++dem) {
    set_demangling_style(dem->demangling_style_name);
    objfile *fresh = allocate_objfile(nullptr, 0);
    for (const std::string &n : names) {
      SCOPED_TRACE(std::string(dem->demangling_style_name) + ": " + n);
      symbol_common entered, own;
      std::memset(&entered, 0, sizeof entered);
      std::memset(&own, 0, sizeof own);
      symbol_init_language_specific(&entered, language_auto);
      symbol_init_language_specific(&own, language_auto);
      symbol_set_names(&entered, n.data(), static_cast<int>(n.size()), fresh);
      own.name = const_cast<char *>(n.c_str());
      symbol_init_demangled_name(&own, pool);
      // (The table keeps an empty demangled form as none.)
      if (own.demangled_name != nullptr && *own.demangled_name == '\0')
        own.demangled_name = nullptr;
      EXPECT_EQ(entered.language, own.language);
      ASSERT_EQ(entered.demangled_name == nullptr, own.demangled_name == nullptr);
      if (own.demangled_name != nullptr) {
        EXPECT_STREQ(entered.demangled_name, own.demangled_name);
      }
    }
  }
  objalloc_free(pool);
  set_demangling_style(restore.c_str());
}

TEST_F(SymbolNamesTest, WaitingNamesAreMadeAsEnteringThemWouldHaveMadeThem)
{
  // A minimal symbol's name entered to wait, then read, and records of
  // other kinds named by the same entry before or after it is read, get
  // the language and demangled form that entering each name at once
  // gives, in every style (only the new-ABI names of the auto and vel-v3
  // styles wait).
  std::vector<std::string> names = {"_Z3fooi",
                                    "_ZN6shapes5scaleEi",
                                    "_ZNSt6vectorIiSaIiEE9push_backERKi",
                                    "_ZTV3Foo",
                                    "_Zfoo__3Bar",
                                    "_ZL3foov",
                                    "_Z3fooU3barPi",
                                    "_Z",
                                    "_Zx",
                                    "_i_Foo__bar",
                                    "foo__Fi",
                                    "main"};
  std::mt19937 gen(7);
  const std::string alphabet = "_ZNE0123iv3S";
  for (int i = 0; i < 500; i++) {
    std::string t = "_Z";
    for (int n = static_cast<int>(gen() % 12); n > 0; n--)
      t += alphabet[gen() % alphabet.size()];
    names.push_back(t);
  }
  const char *saved = current_demangling_style_string;
  std::string restore = saved != nullptr ? saved : "auto";
  int waited = 0;
  for (const demangler_engine *dem = varrick_demanglers; dem->demangling_style_name != nullptr;
       ++dem) {
    set_demangling_style(dem->demangling_style_name);
    objfile *at_once = allocate_objfile(nullptr, 0);
    objfile *late = allocate_objfile(nullptr, 0);
    for (const std::string &n : names) {
      SCOPED_TRACE(std::string(dem->demangling_style_name) + ": " + n);
      int len = static_cast<int>(n.size());
      for (int other_language : {language_cplus, language_c, language_auto}) {
        // The minimal symbol first, then a record of another kind, then
        // another minimal symbol; the first read at one of three points.
        for (int read_at = 0; read_at < 3; read_at++) {
          std::string text = n + std::to_string(other_language) + std::to_string(read_at);
          auto enter = [&](int language) {
            symbol_common g;
            std::memset(&g, 0, sizeof g);
            symbol_init_language_specific(&g, language);
            symbol_set_names(&g, text.data(), static_cast<int>(text.size()), at_once);
            return g;
          };
          symbol_common e1 = enter(language_auto), e2 = enter(other_language),
                        e3 = enter(language_auto);
          symbol_common w1, w2, w3;
          for (symbol_common *g : {&w1, &w2, &w3})
            std::memset(g, 0, sizeof *g);
          symbol_init_language_specific(&w1, language_auto);
          symbol_init_language_specific(&w2, other_language);
          symbol_init_language_specific(&w3, language_auto);
          symbol_set_names_waiting(&w1, text.data(), len + 2, nullptr, late);
          waited += symbol_name_waits(&w1);
          if (read_at == 0)
            symbol_language(&w1);
          symbol_set_names(&w2, text.data(), len + 2, late);
          if (read_at == 1)
            symbol_demangled_name(&w1);
          symbol_set_names_waiting(&w3, text.data(), len + 2, nullptr, late);
          const symbol_common *pairs[][2] = {{&e1, &w1}, {&e2, &w2}, {&e3, &w3}};
          for (auto &p : pairs) {
            EXPECT_EQ(symbol_language(p[1]), p[0]->language);
            EXPECT_STREQ(symbol_natural_name(p[1]), symbol_natural_name(p[0]));
            const char *d0 = p[0]->demangled_name;
            const char *d1 = p[1]->demangled_name;
            ASSERT_EQ(d0 == nullptr, d1 == nullptr);
            if (d0 != nullptr) {
              EXPECT_STREQ(d1, d0);
            }
          }
          // One copy of the demangled name serves every record.
          EXPECT_EQ(w2.demangled_name, w1.demangled_name);
          EXPECT_EQ(w3.demangled_name, w1.demangled_name);
        }
      }
    }
  }
  set_demangling_style(restore.c_str());
  EXPECT_GT(waited, 500);
}

TEST_F(SymbolNamesTest, WaitingNamesAreMadeInTheStyleTheyWereReadIn)
{
  // Names that wait when the style changes are made in the style they were
  // read in: "none" would keep the mangled name as its demangled form.
  const char *saved = current_demangling_style_string;
  std::string restore = saved != nullptr ? saved : "auto";
  set_demangling_style("auto");
  symbol_common g;
  std::memset(&g, 0, sizeof g);
  symbol_init_language_specific(&g, language_auto);
  symbol_set_names_waiting(&g, "_ZN6shapes5scaleEi", 18, nullptr, objf_);
  ASSERT_TRUE(symbol_name_waits(&g));
  set_demangling_style("none");
  EXPECT_STREQ(symbol_demangled_name(&g), "shapes::scale(int)");
  EXPECT_EQ(g.language, language_cplus);
  // A record of another kind then named by the entry takes that form too.
  symbol_common later = name("_ZN6shapes5scaleEi", language_cplus);
  EXPECT_EQ(later.demangled_name, g.demangled_name);
  char *made;
  EXPECT_STREQ(symbol_name_demangled_form(objf_, language_cplus, "_ZN6shapes5scaleEi", &made),
               "shapes::scale(int)");
  EXPECT_EQ(made, nullptr);
  set_demangling_style(restore.c_str());
}

TEST_F(SymbolNamesTest, PartialSymbolsEnteredTogetherMatchOneAtATime)
{
  // Enough symbols to grow the table of names and the cache several
  // times, with repeats (equal records share one copy), mangled, Java and
  // cut-short names, and values of both kinds, entered one at a time into
  // one objfile and in batches of sizes around the group size into another.
  std::vector<std::string> texts;
  std::vector<psymbol_request> requests;
  for (int i = 0; i < 7000; i++)
    texts.push_back(i % 7 == 0 ? "_Z1fi" : "f_" + std::to_string(i % 2500) + "_x");
  objfile *one = objf_;
  objfile *batched = allocate_objfile(nullptr, 0);
  for (int i = 0; i < 7000; i++) {
    int language = i % 11 == 0 ? language_java : i % 3 == 0 ? language_auto : language_c;
    int len = static_cast<int>(texts[i].size()) - (i % 13 == 0 ? 2 : 0);
    requests.push_back(psymbol_request{
        texts[i].c_str(), len, i % 5 == 0 ? DOMAIN_STRUCT : DOMAIN_VAR, LOC_STATIC, nullptr,
        i % 4 == 0 ? i % 100 : 0, static_cast<CORE_ADDR>(0x8048000 + (i % 3000) * 16), language});
  }
  for (const psymbol_request &r : requests)
    add_psymbol_to_list(r.name, r.namelength, r.domain, r.aclass,
                        r.domain == DOMAIN_STRUCT ? &one->static_psymbols : &one->global_psymbols,
                        r.val, r.coreaddr, r.language, one);
  for (psymbol_request &r : requests)
    r.list = r.domain == DOMAIN_STRUCT ? &batched->static_psymbols : &batched->global_psymbols;
  size_t done = 0;
  for (size_t n : {1, 15, 16, 17, 33, 500}) {
    add_psymbols_to_lists(&requests[done], static_cast<int>(n), batched);
    done += n;
  }
  add_psymbols_to_lists(&requests[done], static_cast<int>(requests.size() - done), batched);

  EXPECT_EQ(batched->stats.n_psyms, one->stats.n_psyms);
  byte_cache *a = one->psymbol_cache, *b = batched->psymbol_cache;
  EXPECT_EQ(b->total_count, a->total_count);
  EXPECT_EQ(b->unique_count, a->unique_count);
  EXPECT_LT(a->unique_count, a->total_count);
  EXPECT_EQ(b->num_buckets, a->num_buckets);
  EXPECT_EQ(b->expand_count, a->expand_count);
  // (The records hold their names' addresses, which differ between the
  // objfiles, so the chains themselves are not comparable.)
  for (auto list : {&objfile::global_psymbols, &objfile::static_psymbols}) {
    psymbol_list &la = one->*list, &lb = batched->*list;
    ASSERT_EQ(lb.next - lb.list, la.next - la.list);
    for (long i = 0; i < la.next - la.list; i++) {
      const partial_symbol *pa = la.list[i], *pb = lb.list[i];
      EXPECT_STREQ(pb->ginfo.name, pa->ginfo.name) << i;
      EXPECT_EQ(pb->ginfo.demangled_name == nullptr, pa->ginfo.demangled_name == nullptr) << i;
      if (pa->ginfo.demangled_name != nullptr && pb->ginfo.demangled_name != nullptr) {
        EXPECT_STREQ(pb->ginfo.demangled_name, pa->ginfo.demangled_name) << i;
      }
      EXPECT_EQ(pb->ginfo.language, pa->ginfo.language) << i;
      EXPECT_EQ(pb->ginfo.value.address, pa->ginfo.value.address) << i;
      EXPECT_EQ(pb->domain, pa->domain) << i;
      // The same records are shared: the first entry with this record
      // sits at the same place in both lists.
      EXPECT_EQ(std::find(lb.list, lb.next, pb) - lb.list,
                std::find(la.list, la.next, pa) - la.list)
          << i;
    }
  }
}

TEST_F(SymbolNamesTest, PartialSymbolsThatDifferInOneFieldAreKeptApart)
{
  // Each record differs from the first in one field only, the Java one in
  // its language and the name it is filed by; entering them all twice
  // stores each once, and each copy shares its twin's record.
  struct field_case {
    const char *name;
    int domain, aclass;
    long val;
    CORE_ADDR addr;
    int language;
  };
  const std::vector<field_case> cases = {
      {"rec", DOMAIN_VAR, LOC_STATIC, 0, 0x1000, language_c},
      {"rec", DOMAIN_STRUCT, LOC_STATIC, 0, 0x1000, language_c},
      {"rec", DOMAIN_VAR, LOC_TYPE_NAME, 0, 0x1000, language_c},
      {"rec", DOMAIN_VAR, LOC_STATIC, 0, 0x1004, language_c},
      {"rec", DOMAIN_VAR, LOC_STATIC, 7, 0x1000, language_c},
      {"rec", DOMAIN_VAR, LOC_STATIC, 0, 0x1000, language_fortran},
      {"rec", DOMAIN_VAR, LOC_STATIC, 0, 0x1000, language_java},
      {"red", DOMAIN_VAR, LOC_STATIC, 0, 0x1000, language_c},
  };
  std::vector<const partial_symbol *> first;
  for (int round = 0; round < 2; round++)
    for (size_t i = 0; i < cases.size(); i++) {
      const field_case &c = cases[i];
      const partial_symbol *p =
          add_psymbol_to_list(c.name, static_cast<int>(std::strlen(c.name)), c.domain, c.aclass,
                              &objf_->global_psymbols, c.val, c.addr, c.language, objf_);
      if (round == 0)
        first.push_back(p);
      else
        EXPECT_EQ(p, first[i]) << i;
    }
  std::vector<const partial_symbol *> distinct = first;
  std::sort(distinct.begin(), distinct.end());
  EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
  EXPECT_EQ(objf_->psymbol_cache->unique_count, cases.size());
  EXPECT_EQ(objf_->psymbol_cache->total_count, 2 * cases.size());
}

TEST_F(SymbolNamesTest, PartialSymtabsSortTheirGlobalsIgnoringWhiteSpace)
{
  sort_names_with_white_space();
}

TEST_F(SymbolNamesTest, PartialSymtabsOfEverySizeSortNamesThatAgreeLong)
{
  sort_units_of_every_size();
}

TEST_F(SymbolNamesTest, PartialSymtabsOfCxxNamesSortLongTemplateNamesIgnoringWhiteSpace)
{
  sort_long_template_names();
}

TEST_F(SymbolNamesTest, PartialSymtabsSortedWhileTheirNamesAreRememberedKeepTheSameOrder)
{
  // The same units sorted while the order of the names met is kept from
  // one unit to the next: names met again, in other units and at other
  // places, and new names between them.
  begin_psymbol_sorts(objf_);
  sort_names_with_white_space();
  sort_units_of_every_size();
  sort_long_template_names();
  sort_names_with_white_space();
  end_psymbol_sorts();
}

TEST_F(SymbolNamesTest, PartialSymtabsSortedWhileTheirNamesAreRememberedTakeManyNamesInOnePlace)
{
  // Units whose new names all fall between the same two names met before,
  // each after the last (the way the units of a program bring names of
  // their own), before the first, or in the middle, thousands in all; then
  // every name again, shuffled, with copies that differ in blanks only.
  struct order_case {
    const char *what;
    int (*place)(int i, int n); // the I-th name entered of N
  };
  const std::vector<order_case> cases = {
      {"ascending", [](int i, int) { return i; }},
      {"descending", [](int i, int n) { return n - 1 - i; }},
      {"inward", [](int i, int n) { return i % 2 == 0 ? i / 2 : n - 1 - i / 2; }},
  };
  std::mt19937 gen(97531);
  for (const order_case &c : cases) {
    SCOPED_TRACE(c.what);
    begin_psymbol_sorts(objf_);
    init_psymbol_list(objf_, 100);
    const int n = 3000, per_unit = 150;
    auto text_of = [&](int k) {
      char buf[64];
      snprintf(buf, sizeof buf, "ns::m%s::f%05d", c.what, k);
      return std::string(buf);
    };
    std::vector<std::string> all;
    std::vector<std::vector<std::string>> units;
    // Each unit brings PER_UNIT new names and the two that bound them all.
    for (int start = 0; start < n; start += per_unit) {
      std::vector<std::string> unit = {"ns::m", "ns::z"};
      for (int i = start; i < start + per_unit; i++)
        unit.push_back(text_of(c.place(i, n)));
      units.push_back(unit);
      all.insert(all.end(), unit.begin() + 2, unit.end());
    }
    std::shuffle(all.begin(), all.end(), gen);
    for (int i = 0; i < 40; i++)
      all.push_back(all[i].substr(0, 4) + " " + all[i].substr(4));
    units.push_back(all);
    CORE_ADDR addr = 0x1000;
    for (const std::vector<std::string> &texts : units) {
      partial_symtab *pst =
          start_psymtab_common(objf_, objf_->section_offsets, "t.cc", 0,
                               objf_->global_psymbols.next, objf_->static_psymbols.next);
      std::vector<std::pair<std::string, CORE_ADDR>> expected;
      for (const std::string &t : texts) {
        add_psymbol_to_list(t.c_str(), static_cast<int>(t.size()), DOMAIN_VAR, LOC_STATIC,
                            &objf_->global_psymbols, 0, addr, language_cplus, objf_);
        expected.emplace_back(t, addr);
        addr += 4;
      }
      pst->n_global_syms = static_cast<int>(expected.size());
      std::stable_sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) {
        return strcmp_iw_ordered(a.first.c_str(), b.first.c_str()) < 0;
      });
      sort_pst_symbols(pst);
      partial_symbol **first = objf_->global_psymbols.list + pst->globals_offset;
      int wrong = 0;
      for (size_t i = 0; i < expected.size(); i++)
        if (strcmp(first[i]->ginfo.name, expected[i].first.c_str()) != 0 ||
            first[i]->ginfo.value.address != expected[i].second)
          wrong++;
      EXPECT_EQ(wrong, 0) << "unit of " << expected.size() << " names";
    }
    end_psymbol_sorts();
  }
}

TEST_F(SymbolNamesTest, PartialSymtabsSortedWhileTheirNamesAreRememberedAfterALargeFirstUnit)
{
  // A first unit of more names than the order takes at once is sorted by
  // its names; later units that repeat them, shuffled and with new names
  // among them, are sorted by the order; a unit of new names only, after
  // them, by its names again.  Each comes out as sorting it stably by name
  // gives.
  begin_psymbol_sorts(objf_);
  init_psymbol_list(objf_, 100);
  std::mt19937 gen(24680);
  auto text_of = [](const char *stem, int k) {
    char buf[64];
    snprintf(buf, sizeof buf, "%s%05d", stem, k);
    return std::string(buf);
  };
  std::vector<std::string> first;
  for (int k = 0; k < 6000; k++)
    first.push_back(text_of("big::f", k));
  std::vector<std::vector<std::string>> units = {first};
  for (int round = 0; round < 2; round++) {
    std::vector<std::string> again = first;
    for (int k = 0; k < 500; k++)
      again.push_back(text_of(round == 0 ? "big::f_" : "big::g", k));
    std::shuffle(again.begin(), again.end(), gen);
    units.push_back(again);
  }
  std::vector<std::string> fresh;
  for (int k = 0; k < 300; k++)
    fresh.push_back(text_of("other", 299 - k));
  units.push_back(fresh);
  CORE_ADDR addr = 0x1000;
  for (const std::vector<std::string> &texts : units) {
    partial_symtab *pst =
        start_psymtab_common(objf_, objf_->section_offsets, "t.cc", 0, objf_->global_psymbols.next,
                             objf_->static_psymbols.next);
    std::vector<std::pair<std::string, CORE_ADDR>> expected;
    for (const std::string &t : texts) {
      add_psymbol_to_list(t.c_str(), static_cast<int>(t.size()), DOMAIN_VAR, LOC_STATIC,
                          &objf_->global_psymbols, 0, addr, language_cplus, objf_);
      expected.emplace_back(t, addr);
      addr += 4;
    }
    pst->n_global_syms = static_cast<int>(expected.size());
    std::stable_sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) {
      return strcmp_iw_ordered(a.first.c_str(), b.first.c_str()) < 0;
    });
    sort_pst_symbols(pst);
    partial_symbol **sorted = objf_->global_psymbols.list + pst->globals_offset;
    int wrong = 0;
    for (size_t i = 0; i < expected.size(); i++)
      if (strcmp(sorted[i]->ginfo.name, expected[i].first.c_str()) != 0 ||
          sorted[i]->ginfo.value.address != expected[i].second)
        wrong++;
    EXPECT_EQ(wrong, 0) << "unit of " << expected.size() << " names";
  }
  end_psymbol_sorts();
}

} // namespace
