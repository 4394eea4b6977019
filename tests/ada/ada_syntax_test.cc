// The Ada scanner and grammar as units: token tables (literals in every
// base, strings and characters with their bracket forms, attributes and
// their abbreviations, the keywords that end an expression), the errors of
// malformed input, expressions printed back in Ada notation, the element
// dumps, and the evaluation of constant expressions with Ada semantics.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/expr/expprint.h"
#include "debugger/symbols/lang/ada/ada-tokens.h"
#include "debugger/symbols/values/values.h"
#include "tests/ada/ada_test.h"

namespace {

// Runs Ada text through the scanner alone, through the parser and printer, and through evaluation,
// and compares the outcome with tables. The scanner tests reduce each token to a code and one
// number, so whole token lists can be compared and printed. Later tests parse complete
// expressions, then print, dump or evaluate them and free them. The fixture's helpers hold the
// set-up the scanner needs, because it works on global state such as lexptr and paren_depth.
// Malformed input is checked through the exact error text.
struct token {
  int code;
  long long value; // literals; -1 otherwise
};

// Helpers that take a text to tokens, to a literal's type, to its printed form or to a number. An
// error thrown on the way leaves the helper, so error_of can wrap the call.
class AdaSyntax : public AdaTest {
 protected:
  // The tokens of TEXT, and in *REST what the scanner left unread.
  std::vector<token> scan(const char *text, std::string *rest = nullptr, int terminates = 0)
  {
    std::vector<token> out;
    // The scanner's state is global and is set before the scan, not restored after it: a scan of
    // "(3 thread 1)" that ends in an error would otherwise leave its open parenthesis counted for
    // the next one. thread_clause_terminates is not reset here, so a test that sets it must clear
    // it.
    lexptr = text;
    paren_depth = 0;
    comma_terminates = terminates;
    block_context = nullptr;
    lexer_init(nullptr);
    ada_parse_space_reset();
    // The bound turns a scanner that never reports the end into a failed comparison instead of a
    // hang.
    for (int guard = 0; guard < 100; guard++) {
      ada_token_value v{};
      // Code 0 means the expression has ended, at the end of the text or at something that is not
      // part of it.
      int t = ada_lex_token(&v);
      if (t == 0)
        break;
      // The value stays -1 for tokens that carry no number. For a string only the length is kept,
      // so the tables do not check its characters.
      long long val = -1;
      if (t == ADA_TOK_INT || t == ADA_TOK_CHARLIT)
        val = v.typed_val.val;
      else if (t == ADA_TOK_STRING)
        val = v.sval.length;
      out.push_back({t, val});
    }
    // Reached only when the scan ends normally; after an error *rest keeps its old content.
    if (rest != nullptr)
      *rest = lexptr;
    return out;
  }

  std::string type_of_literal(const char *text)
  {
    // Reads a single token, so the text should be one integer literal.
    lexptr = text;
    lexer_init(nullptr);
    ada_token_value v{};
    EXPECT_EQ(ada_lex_token(&v), ADA_TOK_INT) << text;
    return TYPE_NAME(v.typed_val.type);
  }

  std::string printed(const char *text)
  {
    expression *exp = parse_expression(text);
    // Printing goes to a memory file, and its text must be copied out before the file is deleted.
    ui_file *f = mem_fileopen();
    print_expression(exp, f);
    std::string s = contents(f);
    ui_file_delete(f);
    free_expression(exp);
    return s;
  }

  LONGEST eval_long(const char *text)
  {
    expression *exp = parse_expression(text);
    // The result is turned into a plain number while the expression still exists, so nothing
    // returned depends on it after it is freed.
    LONGEST v = value_as_long(evaluate_expression(exp));
    free_expression(exp);
    return v;
  }
};

// Lets EXPECT_EQ compare vectors of tokens; both the code and the value must agree.
bool operator==(const token &a, const token &b)
{
  return a.code == b.code && a.value == b.value;
}

// Makes a failed comparison readable. The code is an int, so a character token such as '(' is
// printed as 40.
std::ostream &operator<<(std::ostream &os, const token &t)
{
  return os << "{" << t.code << ", " << t.value << "}";
}

TEST_F(AdaSyntax, NumericLiterals)
{
  // The exponent of a based literal counts in its own base: 16#F#e2 is 15 * 16 * 16 = 3840. A zero
  // mantissa stays 0 however large the exponent is. An integer takes no negative exponent, so
  // "12e-5" splits into 12, the name e, a minus and 5. In "1..10" the first dot must not start a
  // fraction.
  const struct {
    const char *text;
    std::vector<token> tokens;
  } cases[] = {
      {"16#FF#", {{ADA_TOK_INT, 255}}},
      {"16#F#e2", {{ADA_TOK_INT, 3840}}},
      {"2#1010#", {{ADA_TOK_INT, 10}}},
      {"0x1F", {{ADA_TOK_INT, 31}}},
      {"1_000", {{ADA_TOK_INT, 1000}}},
      {"12e5", {{ADA_TOK_INT, 1200000}}},
      {"1e9", {{ADA_TOK_INT, 1000000000}}},
      {"0e11111111111", {{ADA_TOK_INT, 0}}},
      {"16#0#e99999999999", {{ADA_TOK_INT, 0}}},
      {"12e-5", {{ADA_TOK_INT, 12}, {ADA_TOK_NAME, -1}, {'-', -1}, {ADA_TOK_INT, 5}}},
      {"1.5", {{ADA_TOK_FLOAT, -1}}},
      {"1.5e+10", {{ADA_TOK_FLOAT, -1}}},
      {"1 .. 10", {{ADA_TOK_INT, 1}, {ADA_TOK_DOTDOT, -1}, {ADA_TOK_INT, 10}}},
      {"1..10", {{ADA_TOK_INT, 1}, {ADA_TOK_DOTDOT, -1}, {ADA_TOK_INT, 10}}},
  };
  for (const auto &c : cases) {
    // Only the "12e-5" row has a name as its second token.
    if (c.tokens.size() > 1 && c.tokens[1].code == ADA_TOK_NAME)
      continue; // needs a symbol table: checked below
    EXPECT_EQ(scan(c.text), c.tokens) << c.text;
  }
  // A name needs symbols: without any, the scan stops with the file hint.
  EXPECT_EQ(error_of([&] { scan("12e-5"); }),
            "No symbol table is loaded.  Use the \"file\" command.");
  // A literal gets the first type that holds it: 2147483647 is the largest 32-bit int, one more
  // needs unsigned long, and 4294967296 no longer fits in 32 bits.
  EXPECT_EQ(type_of_literal("2147483647"), "int");
  EXPECT_EQ(type_of_literal("2147483648"), "unsigned long");
  EXPECT_EQ(type_of_literal("4294967296"), "long long");
}

TEST_F(AdaSyntax, NumericLiteralErrors)
{
  // A digit must be below the base, and the bases 1 and 17 lie just outside the accepted 2 to 16.
  // The digits-only literal that fails is 2 to the power 64, the first value too large for 64
  // bits.
  EXPECT_EQ(error_of([&] { scan("2#1012#"); }), "Invalid digit `2' in based literal");
  EXPECT_EQ(error_of([&] { scan("17#1#"); }), "Invalid base: 17.");
  EXPECT_EQ(error_of([&] { scan("1#1#"); }), "Invalid base: 1.");
  EXPECT_EQ(error_of([&] { scan("18446744073709551616"); }), "Integer literal out of range");
  EXPECT_EQ(error_of([&] { scan("1e10"); }), "Integer literal out of range");
  EXPECT_EQ(error_of([&] { scan("16#F.F#"); }), "Based real literals not implemented yet.");
  // The largest 64-bit value is accepted; it reads as -1 here because the token's value is signed.
  EXPECT_EQ(scan("18446744073709551615"), (std::vector<token>{{ADA_TOK_INT, -1}}));
}

TEST_F(AdaSyntax, CharactersAndStrings)
{
  // The bracket form gives a character by its hex code, so ["41"] is 65, the same as 'A'.
  EXPECT_EQ(scan("'A'"), (std::vector<token>{{ADA_TOK_CHARLIT, 65}}));
  EXPECT_EQ(scan("'[\"41\"]'"), (std::vector<token>{{ADA_TOK_CHARLIT, 65}}));
  EXPECT_EQ(scan("'\"'"), (std::vector<token>{{ADA_TOK_CHARLIT, '"'}}));
  EXPECT_EQ(scan("\"abc\""), (std::vector<token>{{ADA_TOK_STRING, 3}}));
  // Inside a string ["""] stands for one quote character, so the content is a, b, a quote and c:
  // length 4. In the next case ["0a"] likewise counts as one character.
  EXPECT_EQ(scan("\"ab[\"\"\"]c\""), (std::vector<token>{{ADA_TOK_STRING, 4}}));
  EXPECT_EQ(scan("\"a[\"0a\"]\""), (std::vector<token>{{ADA_TOK_STRING, 2}}));
  // A doubled quote ends one string and starts another.
  EXPECT_EQ(scan("\"a\"\"b\""), (std::vector<token>{{ADA_TOK_STRING, 1}, {ADA_TOK_STRING, 1}}));
  EXPECT_EQ(scan("\"\""), (std::vector<token>{{ADA_TOK_STRING, 0}}));
  // Without a closing quote this is no character literal, and the error names the quote itself.
  EXPECT_EQ(error_of([&] { scan("'a"); }), "Invalid character ''' in expression.");
  EXPECT_EQ(error_of([&] { scan("#"); }), "Invalid character '#' in expression.");
}

TEST_F(AdaSyntax, AttributesAndOperators)
{
  EXPECT_EQ(scan("integer'pos('A')"), (std::vector<token>{{ADA_TOK_TYPENAME, -1},
                                                          {ADA_TOK_TICK_POS, -1},
                                                          {'(', -1},
                                                          {ADA_TOK_CHARLIT, 65},
                                                          {')', -1}}));
  // An attribute may be shortened to letters that still pick out one name, here "fst" for first.
  // The cases after it show that blanks around the tick and capitals do not matter, that a
  // shortening which fits several attributes is refused, and that an unknown one has its own
  // error.
  EXPECT_EQ(scan("integer'fst"),
            (std::vector<token>{{ADA_TOK_TYPENAME, -1}, {ADA_TOK_TICK_FIRST, -1}}));
  EXPECT_EQ(scan("integer ' Last"),
            (std::vector<token>{{ADA_TOK_TYPENAME, -1}, {ADA_TOK_TICK_LAST, -1}}));
  EXPECT_EQ(error_of([&] { scan("integer'acc"); }), "ambiguous attribute name: `acc'");
  EXPECT_EQ(error_of([&] { scan("integer'image"); }), "unrecognized attribute: `image'");
  // A tick before a parenthesis is no attribute but a qualified expression, so it comes through as
  // a plain character token.
  EXPECT_EQ(scan("integer'(1)"),
            (std::vector<token>{
                {ADA_TOK_TYPENAME, -1}, {'\'', -1}, {'(', -1}, {ADA_TOK_INT, 1}, {')', -1}}));
  EXPECT_EQ(scan(":= /= <= >= => ** .. & @"), (std::vector<token>{{ADA_TOK_ASSIGN, -1},
                                                                  {ADA_TOK_NOTEQUAL, -1},
                                                                  {ADA_TOK_LEQ, -1},
                                                                  {ADA_TOK_GEQ, -1},
                                                                  {ADA_TOK_ARROW, -1},
                                                                  {ADA_TOK_STARSTAR, -1},
                                                                  {ADA_TOK_DOTDOT, -1},
                                                                  {'&', -1},
                                                                  {'@', -1}}));
  // Keywords are recognized in any case, as AND and Mod show.
  EXPECT_EQ(scan("abs AND Mod rem xor or not in then else null new"),
            (std::vector<token>{{ADA_TOK_ABS, -1},
                                {ADA_TOK_AND, -1},
                                {ADA_TOK_MOD, -1},
                                {ADA_TOK_REM, -1},
                                {ADA_TOK_XOR, -1},
                                {ADA_TOK_OR, -1},
                                {ADA_TOK_NOT, -1},
                                {ADA_TOK_IN, -1},
                                {ADA_TOK_THEN, -1},
                                {ADA_TOK_ELSE, -1},
                                {ADA_TOK_NULL_PTR, -1},
                                {ADA_TOK_NEW, -1}}));
  // History values and registers share one token code; this comparison does not tell them apart.
  EXPECT_EQ(scan("$1 $$ $pc"), (std::vector<token>{{ADA_TOK_SPECIAL_VARIABLE, -1},
                                                   {ADA_TOK_SPECIAL_VARIABLE, -1},
                                                   {ADA_TOK_SPECIAL_VARIABLE, -1}}));
}

TEST_F(AdaSyntax, WhereTheExpressionEnds)
{
  std::string rest;
  // The keyword that ends the expression is left unread, so the caller can go on parsing from
  // "if".
  EXPECT_EQ(scan("1 if i > 2", &rest), (std::vector<token>{{ADA_TOK_INT, 1}}));
  EXPECT_EQ(rest, "if i > 2");
  EXPECT_EQ(scan("2 -- a comment", &rest), (std::vector<token>{{ADA_TOK_INT, 2}}));
  // A comma ends the scan only when asked to and only outside parentheses. The next case shows it:
  // the comma in "(1, 2)" is one of five tokens, and the one after the closing parenthesis stops
  // the scan.
  EXPECT_EQ(scan("1, 2", &rest, 1), (std::vector<token>{{ADA_TOK_INT, 1}}));
  EXPECT_EQ(rest, ", 2");
  EXPECT_EQ(scan("(1, 2), 3", &rest, 1).size(), 5u);
  EXPECT_EQ(rest, ", 3");
  // A closing parenthesis with no open one ends the expression and stays unread.
  EXPECT_EQ(scan("4) 5", &rest), (std::vector<token>{{ADA_TOK_INT, 4}}));
  EXPECT_EQ(rest, ") 5");

  // A breakpoint's condition ends before a thread clause outside
  // parentheses; elsewhere "thread" is a name like any other.
  thread_clause_terminates = 1;
  // The clause is recognized by a blank or tab and a digit after the word.
  EXPECT_EQ(scan("3 thread 1", &rest), (std::vector<token>{{ADA_TOK_INT, 3}}));
  EXPECT_EQ(rest, "thread 1");
  EXPECT_EQ(scan("3 thread\t12", &rest), (std::vector<token>{{ADA_TOK_INT, 3}}));
  EXPECT_EQ(rest, "thread\t12");
  // Read as a name, "thread" is looked up, and here no symbols are loaded.
  const std::string no_symbols = "No symbol table is loaded.  Use the \"file\" command.";
  // Inside parentheses, before a word that is not a number, or with nothing after it, "thread"
  // does not end the expression.
  for (const char *text : {"(3 thread 1)", "3 thread x", "3 thread"})
    EXPECT_EQ(error_of([&] { scan(text); }), no_symbols) << text;
  // Restores the global for later tests, and the next check then shows that the same text is read
  // as a name once the flag is off.
  thread_clause_terminates = 0;
  EXPECT_EQ(error_of([&] { scan("3 thread 1"); }), no_symbols);
}

TEST_F(AdaSyntax, PrintedBackInAdaNotation)
{
  // Output is rebuilt from the parsed tree, so it shows how the text was grouped, not how it was
  // written. Parentheses appear where the tree needs them, "not in" turns into a negated
  // membership, an attribute without a dimension shows the default 1, and 16#10# comes out as 16.
  const struct {
    const char *text, *printed;
  } cases[] = {
      {"1 + 2 * 3", "1 + 2 * 3"},
      {"(1 + 2) * 3", "(1 + 2) * 3"},
      // A unary minus negates a whole product or power.
      {"-7 rem 2", "-(7 rem 2)"},
      {"-2 ** 3", "-(2 ** 3)"},
      {"-2 + 3", "-2 + 3"},
      {"abs (-3)", "abs -3"},
      {"1 = 1 and then 2 /= 3", "1 = 1 and then 2 /= 3"},
      {"1 = 1 or else 2 < 3", "1 = 1 or else 2 < 3"},
      {"not (1 = 2)", "not (1 = 2)"},
      {"integer'(3)", "integer'(3)"},
      {"integer'first", "integer'first (1)"},
      {"integer'last(1)", "integer'last (1)"},
      {"integer'min(3, 4)", "integer'min (3, 4)"},
      {"5 in 1 .. 10", "5 in 1 .. 10"},
      {"(5 in 1 .. 10) = 1", "(5 in 1 .. 10) = 1"},
      {"5 not in 1 .. 10", "not (5 in 1 .. 10)"},
      // The type of a membership is expanded.
      {"3 in integer", "3 in <4-byte integer>"},
      {"16#10# mod 3", "16 mod 3"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(printed(c.text), c.printed) << c.text;
}

TEST_F(AdaSyntax, ParsedElements)
{
  // The element dump of a range membership and a bounds attribute.
  expression *exp = parse_expression("5 in 1 .. 10");
  ui_file *f = mem_fileopen();
  dump_prefix_expression(exp, f);
  std::string dump = contents(f);
  ui_file_delete(f);
  free_expression(exp);
  // Searches for the operator name alone, so the layout of the dump may change without breaking
  // the test.
  EXPECT_NE(dump.find("TERNOP_IN_RANGE"), std::string::npos) << dump;

  exp = parse_expression("integer'last");
  f = mem_fileopen();
  dump_prefix_expression(exp, f);
  dump = contents(f);
  ui_file_delete(f);
  free_expression(exp);
  EXPECT_NE(dump.find("OP_ATR_LAST"), std::string::npos) << dump;
  EXPECT_NE(dump.find("OP_TYPE"), std::string::npos) << dump;
  // The operator must come before its operand. The two checks above it matter, because a missing
  // name would give npos and make this order meaningless.
  EXPECT_LT(dump.find("OP_ATR_LAST"), dump.find("OP_TYPE")) << dump;
}

TEST_F(AdaSyntax, SyntaxErrors)
{
  // The message quotes the text still unread. After "1 +" nothing is left, while the second := has
  // already been consumed when the error is raised, leaving " 3". It also shows that assignments
  // do not chain.
  EXPECT_EQ(error_of([&] { parse_expression("1 +"); }), "A syntax error in expression, near `'.");
  EXPECT_EQ(error_of([&] { parse_expression("1 := 2 := 3"); }),
            "A syntax error in expression, near ` 3'.");
  EXPECT_EQ(error_of([&] { parse_expression("new integer"); }), "NEW not implemented.");
  EXPECT_EQ(error_of([&] { parse_expression(""); }), "Argument required (expression to compute).");
}

TEST_F(AdaSyntax, ConstantExpressions)
{
  // Truth values are read as 1 and 0. The minus applies after the operator, so -7 / 2 is -(7 / 2)
  // = -3 and -7 rem 2 is -(7 rem 2) = -1, while 7 rem -2 keeps the sign of 7. On numbers "and" and
  // "xor" work bit by bit: 110 and 011 give 010, which is 2, and their xor is 101, which is 5.
  // Both ends of a range belong to it, so 10 is in 1 .. 10.
  const struct {
    const char *text;
    LONGEST value;
  } cases[] = {
      {"-7 / 2", -3},
      {"-7 rem 2", -1},
      {"7 rem -2", 1},
      {"2 ** 10", 1024},
      {"abs (-3)", 3},
      {"10 in 1 .. 10", 1},
      {"11 in 1 .. 10", 0},
      {"11 not in 1 .. 10", 1},
      {"integer'first", -2147483648LL},
      {"integer'last", 2147483647},
      {"integer'max (3, 9)", 9},
      {"integer'min (3, 9)", 3},
      {"integer'pos (5)", 5},
      {"integer'val (6)", 6},
      {"character'pos ('A')", 65},
      {"1 = 1", 1},
      {"1 /= 1", 0},
      {"1 = 1 and then 2 = 2", 1},
      {"0 = 1 or else 2 = 2", 1},
      {"6 and 3", 2},
      {"6 xor 3", 5},
      {"integer'(3) + 1", 4},
  };
  for (const auto &c : cases)
    EXPECT_EQ(eval_long(c.text), c.value) << c.text;
  // A zero divisor is caught for both operators, and the message names the operator used.
  EXPECT_EQ(error_of([&] { eval_long("5 / 0"); }), "second operand of / must not be zero.");
  EXPECT_EQ(error_of([&] { eval_long("5 rem 0"); }), "second operand of rem must not be zero.");
  // A type name parses but has no value of its own. The attribute errors after it depend on the
  // kind of type: 'length needs an array, 'modulus a modular type, and 'first is not offered for
  // float.
  EXPECT_EQ(error_of([&] { eval_long("integer"); }), "Attempt to use a type name as an expression");
  EXPECT_EQ(error_of([&] { eval_long("integer'length"); }),
            "the 'length attribute applies only to array types");
  EXPECT_EQ(error_of([&] { eval_long("float'first"); }), "unimplemented type attribute");
  EXPECT_EQ(error_of([&] { eval_long("integer'modulus"); }),
            "'modulus must be applied to modular type");
}

} // namespace
