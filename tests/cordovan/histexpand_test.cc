// History expansion: events, word designators, modifiers, substitutions,
// errors, and the word tokenizer.

#include "cordovan/history.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs history_expand over a small, known history and compares both its return code and its text.
// Code 0 means nothing was expanded, 1 that something was, 2 that the result is only to be
// printed, and -1 an error whose message takes the place of the text. The search word and the last
// substitution are remembered between calls, so the order of some checks matters. The closing
// tests call the tokenizer and the argument extractor directly.
struct Expansion {
  int code;
  std::string text;
};

Expansion expand(const std::string &line)
{
  char *out = nullptr;
  int code = history_expand(line.c_str(), &out);
  // A null result becomes "<null>", because a std::string cannot be built from a null pointer and
  // a failed comparison should show what happened.
  Expansion e{code, out ? out : "<null>"};
  std::free(out);
  return e;
}

class HistExpand : public ::testing::Test {
 protected:
  void SetUp() override { reset({"print x", "break main"}); }
  void TearDown() override { clear_history(); }
  static void reset(std::initializer_list<const char *> lines)
  {
    clear_history();
    history_base = 1;
    for (const char *l : lines)
      add_history(l);
    // Puts the position after the newest line, so it must come after the lines are added; relative
    // events such as "!!" count back from there.
    using_history();
  }
};

TEST_F(HistExpand, EventDesignators)
{
  // "!-2" counts back from the end, and a "?" search may omit its closing mark. An exclamation
  // mark at the end of the line or before "=" is plain text. "!#" stands for the line so far, so
  // word 0 of "cmd " is "cmd".
  struct Case {
    const char *line;
    int code;
    const char *text;
  } cases[] = {
      {"!!", 1, "break main"},
      {"!p", 1, "print x"},
      {"!-2", 1, "print x"},
      {"!1", 1, "print x"},
      {"!?mai?", 1, "break main"},
      {"!?int", 1, "print x"},
      {"echo !! now", 1, "echo break main now"},
      {"!xyz", -1, "!xyz: event not found"},
      {"!7", -1, "!7: event not found"},
      {"echo a!", 0, "echo a!"},
      {"print x != 0", 0, "print x != 0"},
      {"!! a!", -1, "!: event not found"},
      {"say \\!!", -1, "!: event not found"},
      {"cmd !#:0", 1, "cmd cmd"},
      {"!#:0 x", -1, ":0: bad word specifier"}, // nothing typed before it
  };
  for (const auto &c : cases) {
    Expansion e = expand(c.line);
    EXPECT_EQ(e.code, c.code) << c.line;
    EXPECT_EQ(e.text, c.text) << c.line;
    // Looking up an event must leave the history position at the end, or the next row would count
    // from the wrong place.
    EXPECT_EQ(where_history(), history_length) << c.line;
  }
}

TEST_F(HistExpand, SearchWordIsRememberedForPercent)
{
  EXPECT_EQ(expand("!?mai?").text, "break main");
  // "%" is the whole word the last "?" search matched, here "main" for "mai", so this has to
  // follow the search above.
  EXPECT_EQ(expand("!!:%").text, "main");
  // An empty search text reuses the remembered one.
  EXPECT_EQ(expand("!??").text, "break main");
}

TEST_F(HistExpand, WordDesignators)
{
  // Words are numbered from 0, so this line has words 0 to 3. "1-" stops before the last word,
  // "-1" starts at word 0, and "2*" runs to the end. A number past 3 or a reversed range is an
  // error.
  reset({"cat /usr/lib/x.so a b"});
  struct Case {
    const char *line;
    int code;
    const char *text;
  } cases[] = {
      {"!!:0", 1, "cat"},
      {"!!:$", 1, "b"},
      {"!$", 1, "b"},
      {"!!:36", 1, "b"},
      {"!^", 1, "/usr/lib/x.so"},
      {"!!:1-2", 1, "/usr/lib/x.so a"},
      {"!!:1-", 1, "/usr/lib/x.so a"},
      {"!!:-1", 1, "cat /usr/lib/x.so"},
      {"!!:2*", 1, "a b"},
      {"!*", 1, "/usr/lib/x.so a b"},
      {"!!:9", -1, ":9: bad word specifier"},
      {"!!:3-1", -1, ":3-1: bad word specifier"},
  };
  for (const auto &c : cases) {
    Expansion e = expand(c.line);
    EXPECT_EQ(e.code, c.code) << c.line;
    EXPECT_EQ(e.text, c.text) << c.line;
  }
  reset({"single"});
  // With no arguments "!*" is empty text and not an error.
  EXPECT_EQ(expand("x !*").text, "x ");
}

TEST_F(HistExpand, Modifiers)
{
  reset({"cat /usr/lib/x.so"});
  struct Case {
    const char *line;
    int code;
    const char *text;
  } cases[] = {
      {"!!:$:h", 1, "/usr/lib"},
      {"!!:$:t", 1, "x.so"},
      {"!!:$:r", 1, "/usr/lib/x"},
      {"!!:$:e", 1, ".so"},
      {"!!:0:h", 1, "cat"},
      {"!!:z", -1, "z: unrecognized history modifier"},
      {"!!:s/usr/opt/", 1, "cat /opt/lib/x.so"},
      {"!!:s/nothere/x/", -1, ":s/nothere/x/: substitution failed"},
  };
  for (const auto &c : cases) {
    Expansion e = expand(c.line);
    EXPECT_EQ(e.code, c.code) << c.line;
    EXPECT_EQ(e.text, c.text) << c.line;
  }
}

TEST_F(HistExpand, QuotingModifiers)
{
  reset({"echo a b"});
  EXPECT_EQ(expand("!!:q").text, "'echo a b'");
  // "x" quotes word by word and "q" the whole text; with both given, the whole is quoted once.
  EXPECT_EQ(expand("!!:x").text, "'echo' 'a' 'b'");
  EXPECT_EQ(expand("!!:x:q").text, "'echo a b'");
  reset({"it's"});
  // A quote inside the text closes the quoting, appears escaped, and opens it again.
  EXPECT_EQ(expand("!!:q").text, "'it'\\''s'");
}

TEST_F(HistExpand, Substitutions)
{
  reset({"aaa"});
  struct Case {
    const char *line;
    const char *text;
  } cases[] = {
      {"!!:s/a/b/", "baa"},      {"!!:gs/a/b/", "bbb"}, {"!!:s/a/[&]/", "[a]aa"},
      {"!!:s/a/\\&/", "&aa"},    {"!!:s|a|x", "xaa"}, // final delimiter left out
      {"!!:s/\\/a/q/", "<err>"},                      // escaped delimiter belongs to the old text
      {"!!:gs/a/aa/", "aaaaaa"},                      // no rescan of inserted text
  };
  for (const auto &c : cases) {
    Expansion e = expand(c.line);
    // "<err>" is a mark for rows where only the failure code is checked.
    if (std::string(c.text) == "<err>")
      EXPECT_EQ(e.code, -1) << c.line;
    else
      EXPECT_EQ(e.text, c.text) << c.line;
  }
  // ":&" repeats the last substitution; an empty old text reuses it.
  EXPECT_EQ(expand("!!:s/a/z/").text, "zaa");
  // Expansions are not added to the history, so this works on "aaa" again and gives "zaa", not
  // "zza".
  EXPECT_EQ(expand("!!:&").text, "zaa");
  EXPECT_EQ(expand("!!:g&").text, "zzz");
  EXPECT_EQ(expand("!!:s//y/").text, "yaa");
}

TEST_F(HistExpand, QuickSubstitutionAndPrintOnly)
{
  // Short for substituting in the previous line.
  Expansion e = expand("^main^foo^");
  EXPECT_EQ(e.code, 1);
  EXPECT_EQ(e.text, "break foo");

  int before = history_length;
  e = expand("!!:p");
  EXPECT_EQ(e.code, 2);
  EXPECT_EQ(e.text, "break main");
  EXPECT_EQ(history_length, before + 1);
  // The newest entry's number is the base plus the length less one: 1 + 3 - 1 = 3 here.
  EXPECT_STREQ(history_get(history_base + history_length - 1)->line, "break main");
}

TEST(HistExpandSettings, CommentAndQuoteInhibition)
{
  clear_history();
  add_history("prev");
  using_history();
  // These settings are globals and no fixture restores them, so each block sets its own back. The
  // comment character counts only at the start of a word: in "a#!! !!" both events expand.
  history_comment_char = '#';
  EXPECT_EQ(expand("x # !!").code, 0);
  EXPECT_EQ(expand("x #!! !!").text, "x #!! !!");
  EXPECT_EQ(expand("a#!! !!").text, "a#prev prev");
  history_comment_char = 0;

  history_quotes_inhibit_expansion = 1;
  EXPECT_EQ(expand("echo '!!'").code, 0);
  EXPECT_EQ(expand("echo '!!' !!").text, "echo '!!' prev");
  history_quotes_inhibit_expansion = 0;

  history_expansion_char = 0;
  EXPECT_EQ(expand("!!").code, 0);
  history_expansion_char = '!';
  // A null result pointer is accepted and gives 0, though the line holds an event.
  EXPECT_EQ(history_expand("!!", nullptr), 0);
  clear_history();
}

TEST(HistTokenize, WordsAndOperators)
{
  // Operators take the longest form, so "<<-" and "$(" stay whole. Quotes, backquotes and
  // backslashes keep spaces inside a word and remain in it.
  struct Case {
    const char *line;
    std::vector<std::string> words;
  } cases[] = {
      {"a>&b 'c d'", {"a", ">&", "b", "'c d'"}},
      {"x<<-y", {"x", "<<-", "y"}},
      {"a&&b||c;d", {"a", "&&", "b", "||", "c", ";", "d"}},
      {"f(x) $(y) $$", {"f", "(", "x", ")", "$(", "y", ")", "$$"}},
      {"say \"a b\" c\\ d `e f`", {"say", "\"a b\"", "c\\ d", "`e f`"}},
      {"  ", {}},
  };
  for (const auto &c : cases) {
    char **w = history_tokenize(c.line);
    std::vector<std::string> got;
    // A blank line has no words; the loop accepts either a null array or an empty one for it.
    for (char **p = w; p && *p; p++) {
      got.push_back(*p);
      std::free(*p);
    }
    std::free(w);
    EXPECT_EQ(got, c.words) << c.line;
  }
}

TEST(HistArgExtract, RangesAndOutOfRange)
{
  // Words 0 to 3. '$' names the last word and a last of -1 stops one before it, so 0 to -1 gives
  // "a b c". Reversed or outside ranges give null, which free accepts.
  const char *line = "a b c d";
  struct Case {
    int first, last;
    const char *text;
  } cases[] = {
      {0, 0, "a"},     {1, '$', "b c d"}, {'$', '$', "d"},  {0, -1, "a b c"},
      {2, 1, nullptr}, {0, 4, nullptr},   {-9, 1, nullptr},
  };
  for (const auto &c : cases) {
    char *r = history_arg_extract(c.first, c.last, line);
    if (c.text)
      EXPECT_STREQ(r, c.text) << c.first << "," << c.last;
    else
      EXPECT_EQ(r, nullptr) << c.first << "," << c.last;
    std::free(r);
  }
}

// Each "!#" repeats everything typed so far, so a short line of them would
// double its result dozens of times; the expansion is refused instead.
TEST_F(HistExpand, RepeatedLineSoFarIsBounded)
{
  // Each repeat adds a space and then doubles the text: 16 characters become 34, then 70, and
  // forty repeats would pass 10 to the 13th.
  std::string line = "0123456789abcdef";
  for (int i = 0; i < 40; i++)
    line += " !#";
  Expansion e = expand(line);
  EXPECT_EQ(e.code, -1);
  EXPECT_NE(e.text.find("expansion too long"), std::string::npos) << e.text;

  // A few repeats stay well inside the bound and expand as usual.
  EXPECT_EQ(expand("ab !#").text, "ab ab ");
}

} // namespace
