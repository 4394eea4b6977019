// Macro expansion: a table of definitions and texts with the expansion
// (or error) each must give, the invocation-at-a-time expansion the C
// lexer uses, and the lexer's token boundaries.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/symbols/macro/macroexp.h"
#include "debugger/symbols/macro/macrotab.h"
#include "tests/support/kiv-state.h"

namespace {

// Runs texts through the expander against one small macro table and compares the results as
// strings. SetUp puts each definition on a line of its own in a main file and sets the scope below
// them, so that standard_macro_lookup finds the whole set. expand turns a raised error into text,
// which lets one table of cases hold results and failures alike. A test may move the scope's line
// to change which definitions are visible.
class MacroExpand : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    t = new_macro_table(nullptr, nullptr);
    scope.file = macro_set_main(t, "m.c");
    scope.line = 100;
    int line = 1;
    auto obj = [&](const char *name, const char *body) {
      macro_define_object(scope.file, line++, name, body);
    };
    // The parameter count is the size of the list. An empty list still makes a function-like
    // macro, with argc 0, which is invoked as G().
    auto fn = [&](const char *name, std::vector<const char *> params, const char *body) {
      macro_define_function(scope.file, line++, name, static_cast<int>(params.size()),
                            params.data(), body);
    };
    obj("ONE", "1");
    obj("A", "B");
    obj("B", "A");
    obj("P", "+");
    obj("X", "oops");
    obj("CHAIN", "ONE + TWO");
    obj("TWO", "2");
    obj("EMPTY", "");
    obj("SELF", "SELF + 1");
    obj("COMMENTED", "1 /* one */ + 2");
    fn("F", {"x"}, "x+1");
    fn("G", {}, "42");
    fn("ADD", {"a", "b"}, "((a) + (b))");
    fn("ID", {"x"}, "x");
    fn("LATE", {"x"}, "x FN_LATER");
    obj("FN_LATER", "F");
    fn("STR", {"x"}, "#x");
    fn("CAT", {"a", "b"}, "a ## b");
    fn("VA", {"fmt", "..."}, "f(fmt)");
    fn("VAARGS", {"x"}, "g(__VA_ARGS__)");
    fn("REC", {"x"}, "REC(x)");
  }
  void TearDown() override
  {
    free_macro_table(t);
    KivStateTest::TearDown();
  }

  // The expansion of TEXT, or "error: " and the message.
  std::string expand(const char *text)
  {
    std::string result;
    std::string e = error_of([&] {
      char *r = macro_expand(text, standard_macro_lookup, &scope);
      // The text is copied out before xfree, since the caller owns what macro_expand returns. When
      // an error is raised, neither line runs and result stays empty.
      result = r;
      xfree(r);
    });
    return e.empty() ? result : "error: " + e;
  }

  macro_table *t = nullptr;
  macro_scope scope{};
};

TEST_F(MacroExpand, TextsExpandAsThePreprocessorWould)
{
  struct expand_case {
    const char *text;
    const char *expect;
  };
  // Arguments are expanded before substitution: F(F(2)) turns the inner call into 2+1, then gives
  // 2+1+1. Commas inside nested parentheses do not split arguments, so ADD(1, (2, 3)) has two. A
  // space is added where two tokens would otherwise join into another, as in `+P' giving `+ +',
  // but not for `-P', as `-+' is no token. `1e+X' is one number token, which hides X.
  const std::vector<expand_case> cases = {
      {"ONE", "1"},
      {"ONE + ONE", "1 + 1"},
      {"  ONE  ", "  1  "},
      {"nothing here", "nothing here"},
      {"A", "A"}, // A -> B -> A, which is being rescanned
      {"B", "B"},
      {"SELF", "SELF + 1"},
      {"CHAIN * 3", "1 + 2 * 3"},
      {"EMPTY x EMPTY", " x "},
      {"F(F(2))", "2+1+1"},
      {"F (3)", "3+1"},
      {"F", "F"},
      {"F + 1", "F + 1"},
      {"G()", "42"},
      {"ADD(1, (2, 3))", "((1) + ((2, 3)))"},
      {"ADD(ONE,TWO)", "((1) + (2))"},
      {"ADD( , )", "(() + ())"},
      {"ID(ID)(5)", "ID(5)"},
      // The rescan of a replacement does not read past the invocation.
      {"LATE(0)(7)", "0 F(7)"},
      {"REC(1)", "REC(1)"},
      {"+P", "+ +"},
      {"P+", "+ +"},
      {"-P", "-+"},
      {"P P", "+ +"},
      {"A /* c */ B", "A /* c */ B"},
      {"COMMENTED", "1 /* one */ + 2"},
      {"x // ONE", "x // ONE"},
      {"1e+X", "1e+X"},
      {"1e+ X", "1e+ oops"},
      {"a<=b", "a<=b"},
      {".X", ".X"},
      {"'X' \"X\" L'X'", "'X' \"X\" L'X'"},
      {"'\\''X", "'\\''oops"},
      {"X1 _X X_", "X1 _X X_"},
      {"F(1,2)", "error: Wrong number of arguments to macro `F' (expected 1, got 2)."},
      {"G(1)", "error: Wrong number of arguments to macro `G' (expected 0, got 1)."},
      {"ADD(1)", "error: Wrong number of arguments to macro `ADD' (expected 2, got 1)."},
      {"F(1", "error: Malformed argument list for macro `F'."},
      {"STR(a)", "error: Stringification is not implemented yet."},
      {"CAT(a, b)", "error: Token splicing is not implemented yet."},
      {"VA(1)", "error: Varargs macros not implemented yet."},
      {"VAARGS(1)", "error: Variable-arity macros not implemented yet."},
      {"/* open", "error: Unterminated comment in macro expansion."},
      {"''", "error: A character constant must contain at least one character."},
      {"'a", "error: Unmatched single quote."},
      {"\"abc", "error: Unterminated string in expression."},
      {"\"a\nb\"", "error: Newline characters may not appear in string constants."},
  };
  for (const expand_case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(expand(c.text), c.expect);
  }
}

TEST_F(MacroExpand, ExpandNextTakesOneInvocation)
{
  struct next_case {
    const char *text;
    const char *expect; // null: no expansion
    const char *rest;
  };
  // p moves just when an expansion is made: `  CHAIN;' takes the leading blanks and the name and
  // leaves `;'. A function-like name without an argument list, as in `F * 3', gives null and
  // leaves p where it was.
  const std::vector<next_case> cases = {
      {"ONE + 2", "1", " + 2"},    {"F(2) * 3", "2+1", " * 3"}, {"F * 3", nullptr, "F * 3"},
      {"x ONE", nullptr, "x ONE"}, {"  CHAIN;", "1 + 2", ";"},  {"", nullptr, ""},
  };
  for (const next_case &c : cases) {
    SCOPED_TRACE(c.text);
    const char *p = c.text;
    char *r = macro_expand_next(&p, standard_macro_lookup, &scope);
    if (c.expect) {
      ASSERT_NE(r, nullptr);
      EXPECT_STREQ(r, c.expect);
    } else
      EXPECT_EQ(r, nullptr);
    EXPECT_STREQ(p, c.rest);
    xfree(r);
  }
}

TEST_F(MacroExpand, ExpandOnceIsRefused)
{
  EXPECT_EQ(error_of([&] { macro_expand_once("ONE", standard_macro_lookup, &scope); }),
            "Expand-once not implemented yet.");
}

TEST_F(MacroExpand, DefinitionsFollowTheScope)
{
  macro_undef(scope.file, 50, "ONE");
  EXPECT_EQ(expand("ONE"), "ONE");
  scope.line = 49;
  EXPECT_EQ(expand("ONE"), "1");
}

} // namespace
