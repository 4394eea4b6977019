// The Modula-2 support as units: character and string literals, the
// fundamental types, the lexer (number suffixes H, B and C, quotes,
// keywords) and the parser (element dumps, grouping, errors), the
// evaluation of the built-in procedures and DIV, and the C printers
// reached through the record.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/lang/m2/m2-lang.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"
#include "tests/fortran/lang-test-support.h"

namespace {

// SetUp picks Modula-2 after LangTest's own setup, so each test body starts with that language in
// force.
class Modula2 : public LangTest {
 protected:
  void SetUp() override
  {
    LangTest::SetUp();
    set_language(language_m2);
  }

  // A failed parse comes back as text starting with "error: ", so one table can hold good and bad
  // input side by side.
  static std::string parse(const std::string &text) { return parse_dump(language_m2, text); }
};

TEST_F(Modula2, Characters)
{
  // Codes with a C escape use it (10 is \n, 27 is \e). Other control codes take three octal
  // digits: 11 gives \013 and 127 gives \177. 200 goes out as the raw byte 0xc8.
  struct {
    int c;
    const char *text;
  } chars[] = {{'a', "'a'"},    {'\'', "'\\''"}, {'\\', "'\\\\'"}, {27, "'\\e'"},
               {11, "'\\013'"}, {10, "'\\n'"},   {200, "'\xc8'"},  {127, "'\\177'"}};
  for (const auto &c : chars)
    EXPECT_EQ(printed([&](ui_file *s) { m2_printchar(c.c, s); }), c.text) << c.c;
  int saved = sevenbit_strings;
  // The switch is a global that outlives the test, hence the save and restore. With it set, 200 =
  // 3*64 + 1*8 + 0 is written in octal as \310.
  sevenbit_strings = 1;
  EXPECT_EQ(printed([&](ui_file *s) { m2_printchar(200, s); }), "'\\310'");
  sevenbit_strings = saved;
}

TEST_F(Modula2, Strings)
{
  auto str = [](const std::string &s, int force = 0) {
    return printed([&](ui_file *f) {
      m2_printstr(f, (const unsigned char *)s.data(), (unsigned)s.size(), 1, force);
    });
  };
  // The threshold lies between ten and eleven: ten equal characters are still quoted in full,
  // eleven collapse into a count. A run that follows other text closes the quoted part first.
  EXPECT_EQ(str(std::string(11, 'x')), "'x' <repeats 11 times>");
  EXPECT_EQ(str(std::string(10, 'x')), "\"xxxxxxxxxx\"");
  EXPECT_EQ(str("ab" + std::string(20, 'x')), "\"ab\", 'x' <repeats 20 times>");
  EXPECT_EQ(str(""), "\"\"");
  EXPECT_EQ(str("", 1), "\"\"");
  EXPECT_EQ(str("say \"hi\""), "\"say \\\"hi\\\"\"");
  // Set after the other cases, because the limit would cut their strings as well. The dots stand
  // outside the closing quote.
  print_max = 4;
  EXPECT_EQ(str("abcdefg"), "\"abcd\"...");
}

TEST_F(Modula2, FundamentalTypes)
{
  // Number 21 is a complex type over double: two parts of 8 bytes give the length 16.
  type *c = m2_create_fundamental_type(nullptr, 21);
  EXPECT_EQ(TYPE_CODE(c), TYPE_CODE_COMPLEX);
  EXPECT_EQ(TYPE_LENGTH(c), 16);
  EXPECT_STREQ(TYPE_NAME(TYPE_TARGET_TYPE(c)), "double");
  EXPECT_STREQ(TYPE_NAME(m2_create_fundamental_type(nullptr, 10)), "unsigned int");
  clear();
  // An unknown number does not stop the caller. It gets a four-byte placeholder type, and the
  // complaint goes to the error stream.
  type *bad = m2_create_fundamental_type(nullptr, 26);
  EXPECT_STREQ(TYPE_NAME(bad), "<?type?>");
  EXPECT_EQ(TYPE_LENGTH(bad), 4);
  EXPECT_NE(err().find("internal error: no Modula fundamental type 26"), std::string::npos);
}

TEST_F(Modula2, NumbersAndLiterals)
{
  // A bare number is a CARDINAL, one behind a minus an INTEGER under a negation. 10H is 16, 17B is
  // 1*8 + 7 = 15, and 101C is the character with octal code 101, 65. One quoted character is a
  // CHAR; none, or several, make a string. A backslash stays in the string as a character, yet it
  // stops a quote after it from closing the string. 4294967296 is 2^32, one past the largest
  // 32-bit value.
  struct {
    const char *text;
    const char *dump;
  } cases[] = {
      {"5", "CARDINAL:5"},
      {"-5", "UNOP_NEG(INTEGER:5)"},
      {"- - 5", "UNOP_NEG(UNOP_NEG(INTEGER:5))"},
      {"10H", "CARDINAL:16"},
      {"0FFH", "CARDINAL:255"},
      {"17B", "CARDINAL:15"},
      {"101C", "CHAR:65"},
      {"1.5E3", "REAL:1500"},
      {"2.5", "REAL:2.5"},
      {"'a'", "CHAR:97"},
      {"\"a\"", "CHAR:97"},
      {"'ab'", "OP_M2_STRING\"ab\""},
      {"'\\n'", "OP_M2_STRING\"\\n\""},
      {"''", "OP_M2_STRING\"\""},
      {"TRUE", "bool:1"},
      {"TRUEX", "bool:1"},
      {"FALSE", "bool:0"},
      {"1A", "error: Invalid digit 'A' in number."},
      {"19B", "error: Invalid digit '9' in octal number."},
      {"1.5H", "error: Floating point numbers must be base 10."},
      {"1E3", "error: Invalid digit 'E' in number."},
      {"4294967296", "error: Overflow on numeric constant."},
      {"'abc", "error: Unterminated string or character constant."},
      {"\"ab\\\"", "error: Unterminated string or character constant."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse(c.text), c.dump) << c.text;
}

TEST_F(Modula2, Grammar)
{
  // The nesting of the dumps shows the binding: AND binds tighter than OR, and OR tighter than a
  // relation, so 1 = 2 OR 3 compares 1 with (2 OR 3). SIZE of a type is already folded to a
  // constant by the parser. INC with one argument becomes a pre-increment, with two an assignment
  // combined with BINOP_ADD.
  struct {
    const char *text;
    const char *dump;
  } cases[] = {
      {"1 + 2 * 3", "BINOP_ADD(CARDINAL:1, BINOP_MUL(CARDINAL:2, CARDINAL:3))"},
      {"1 = 2 OR 3", "BINOP_EQUAL(CARDINAL:1, BINOP_LOGICAL_OR(CARDINAL:2, CARDINAL:3))"},
      {"1 OR 2 AND 3", "BINOP_LOGICAL_OR(CARDINAL:1, BINOP_LOGICAL_AND(CARDINAL:2, CARDINAL:3))"},
      {"1 AND 2", "BINOP_LOGICAL_AND(CARDINAL:1, CARDINAL:2)"},
      {"7 DIV 2", "BINOP_INTDIV(CARDINAL:7, CARDINAL:2)"},
      {"7 MOD 2", "BINOP_REM(CARDINAL:7, CARDINAL:2)"},
      {"1 # 2", "BINOP_NOTEQUAL(CARDINAL:1, CARDINAL:2)"},
      {"1 <> 2", "BINOP_NOTEQUAL(CARDINAL:1, CARDINAL:2)"},
      {"1 <= 2", "BINOP_LEQ(CARDINAL:1, CARDINAL:2)"},
      {"NOT 1", "UNOP_LOGICAL_NOT(CARDINAL:1)"},
      {"~1", "UNOP_LOGICAL_NOT(CARDINAL:1)"},
      {"- $x ^", "UNOP_NEG(UNOP_IND(OP_INTERNALVAR))"},
      {"$p^.f[1, 2]",
       "MULTI_SUBSCRIPT(STRUCTOP_STRUCT.f(UNOP_IND(OP_INTERNALVAR)), CARDINAL:1, CARDINAL:2)"},
      {"$f(1, 2)", "OP_FUNCALL(OP_INTERNALVAR, CARDINAL:1, CARDINAL:2)"},
      {"$x := 3", "BINOP_ASSIGN(OP_INTERNALVAR, CARDINAL:3)"},
      {"MAX(INTEGER)", "UNOP_MAX<INTEGER>"},
      {"MIN(CHAR)", "UNOP_MIN<CHAR>"},
      {"SIZE(INTEGER)", "int:4"},
      {"VAL(INTEGER, 3)", "BINOP_VAL<INTEGER>(CARDINAL:3)"},
      {"CAP($c)", "UNOP_CAP(OP_INTERNALVAR)"},
      {"CHR(65)", "UNOP_CHR(CARDINAL:65)"},
      {"ORD($c)", "UNOP_ORD(OP_INTERNALVAR)"},
      {"ABS(-1)", "UNOP_ABS(UNOP_NEG(INTEGER:1))"},
      {"HIGH($a)", "UNOP_HIGH(OP_INTERNALVAR)"},
      {"ODD(3)", "UNOP_ODD(CARDINAL:3)"},
      {"TRUNC(1.5)", "UNOP_TRUNC(REAL:1.5)"},
      {"FLOAT(1)", "UNOP_FLOAT(CARDINAL:1)"},
      {"INC($x)", "UNOP_PREINCREMENT(OP_INTERNALVAR)"},
      {"INC($x, 2)", "BINOP_ASSIGN_MODIFY<BINOP_ADD>(OP_INTERNALVAR, CARDINAL:2)"},
      {"DEC($x, 2)", "BINOP_ASSIGN_MODIFY<BINOP_SUB>(OP_INTERNALVAR, CARDINAL:2)"},
      {"INTEGER(1)", "UNOP_CAST<INTEGER>(CARDINAL:1)"},
      {"{CARDINAL} 4", "UNOP_MEMVAL<CARDINAL>(CARDINAL:4)"},
      {"1 @ 3", "BINOP_REPEAT(CARDINAL:1, CARDINAL:3)"},
      {"INTEGER", "type:INTEGER"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse(c.text), c.dump) << c.text;
}

TEST_F(Modula2, Errors)
{
  // The text after "near" starts at the token the parser could not take. In the chained assignment
  // that is the second :=, so := does not associate.
  struct {
    const char *text;
    const char *message;
  } cases[] = {
      {"1 & 2", "A syntax error in expression, near `& 2'."},
      {"$a := $b := 3", "A syntax error in expression, near `:= 3'."},
      {"{1, 2}", "Sets are not implemented."},
      {"1 IN {1}", "Sets are not implemented."},
      {"INCL($s, 1)", "Sets are not implemented."},
      {"$x IF 1", "A syntax error in expression, near `IF 1'."},
      {"1, 2", "A syntax error in expression, near `, 2'."},
      {";", "Invalid character ';' in expression."},
      {".5", "Invalid character '.' in expression."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse(c.text), std::string("error: ") + c.message) << c.text;
  // Nesting this deep has to end in an error, not in an exhausted stack. The check leaves the
  // wording of the message open.
  std::string deep(20000, '(');
  EXPECT_NE(parse(deep + "1").find("error: "), std::string::npos);
}

// The built-in procedures, DIV and string literals, evaluated: each row's
// value as print shows it, or the error.
TEST_F(Modula2, BuiltinsEvaluate)
{
  // HIGH needs an array: $arr is an ARRAY [0..3] OF INTEGER, $open one
  // whose bounds are [5..9].
  type *index = create_range_type(nullptr, builtin_type_m2_int, 0, 3);
  type *arr = create_array_type(nullptr, builtin_type_m2_int, index);
  set_internalvar(lookup_internalvar("arr"), allocate_value(arr));
  // With a lower bound other than 0, the last index and the element count part ways: HIGH must
  // answer 9, the upper bound, and neither 5 nor 4.
  type *index2 = create_range_type(nullptr, builtin_type_m2_int, 5, 9);
  type *arr2 = create_array_type(nullptr, builtin_type_m2_char, index2);
  set_internalvar(lookup_internalvar("open"), allocate_value(arr2));
  // DIV drops the fraction towards zero, so -7 DIV 2 is -3 where rounding down would give -4. It
  // groups from the left: (-8 DIV 2) DIV 2 is -2, the other grouping would give -8. MAX(CARDINAL)
  // DIV 2 is 2147483647 because the division is unsigned. SIZE('abc') counts the characters
  // without a terminator.
  struct {
    const char *text;
    const char *printed;
  } cases[] = {
      {"7 DIV 2", "3"},
      {"-7 DIV 2", "-3"},
      {"7 MOD 2", "1"},
      {"1 DIV 0", "error: Division by zero"},
      {"2.5 DIV 2", "error: Integer division needs two integer operands."},
      {"ABS(-5)", "5"},
      {"ABS(5)", "5"},
      {"ABS(-2.5)", "2.5"},
      {"CAP('a')", "65 'A'"},
      {"CAP('Z')", "90 'Z'"},
      {"CAP('1')", "49 '1'"},
      {"CAP(2.5)", "error: Argument to CAP must be of an ordinal type."},
      {"CHR(66)", "66 'B'"},
      {"CHR(101B)", "65 'A'"},
      {"CHR(256)", "error: Argument to CHR must lie between 0 and 255."},
      {"CHR(-1)", "error: Argument to CHR must lie between 0 and 255."},
      {"ORD('A')", "65"},
      {"ORD(TRUE)", "1"},
      {"ORD(2.5)", "error: Argument to ORD must be of an ordinal type."},
      {"ODD(3)", "true"},
      {"ODD(-4)", "false"},
      {"FLOAT(3) / 2.0", "1.5"},
      {"TRUNC(2.75)", "2"},
      {"TRUNC(-2.75)", "-2"},
      {"TRUNC(3)", "error: Argument to TRUNC must be of a real type."},
      {"TRUNC(1.0E30)", "error: TRUNC of a value outside the integers."},
      {"MAX(INTEGER)", "2147483647"},
      {"MIN(INTEGER)", "-2147483648"},
      {"MAX(CARDINAL)", "4294967295"},
      {"MIN(CARDINAL)", "0"},
      {"MAX(CHAR)", "255 '\xff'"},
      {"MIN(CHAR)", "0 '\\000'"},
      {"MAX(BOOLEAN)", "true"},
      {"MAX(REAL) > 1.0E38", "1"},
      {"MIN(REAL) < -1.0E38", "1"},
      {"VAL(CHAR, 65)", "65 'A'"},
      {"VAL(INTEGER, 'A') + 1", "66"},
      {"VAL(INTEGER, 2.5)", "error: Argument to VAL must be of an ordinal type."},
      {"HIGH($arr)", "3"},
      {"HIGH($open)", "9"},
      {"HIGH(3)", "error: Argument to HIGH must be an array."},
      {"SIZE(INTEGER)", "4"},
      {"SIZE($arr)", "16"},
      {"'ab'", "\"ab\""},
      {"SIZE('abc')", "3"},
      // What follows a string is read after all of it.
      {"SIZE('abc') + SIZE('de')", "5"},
      {"'' * ''", "error: Argument to arithmetic operation not a number or boolean."},
      {"MAX(CARDINAL) DIV 2", "2147483647"},
      {"-8 DIV 2 DIV 2", "-2"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(evaluated(language_m2, c.text), c.printed) << c.text;
}

TEST_F(Modula2, PrintersAreTheCFamilys)
{
  // A record's second field is read at its own offset.
  type *rec = init_composite_type("R", TYPE_CODE_STRUCT);
  append_composite_type_field(rec, "a", builtin_type_m2_int);
  append_composite_type_field(rec, "b", builtin_type_m2_int);
  // Two little-endian ints. As the values differ, a field read at the wrong offset shows up in the
  // output.
  unsigned char bytes[8] = {1, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(printed([&](ui_file *s) { m2_val_print(rec, bytes, 0, 0, s, 0, 1, 0, 0); }),
            "{a = 1, b = 2}");
  unsigned char ch = 'A';
  EXPECT_EQ(
      printed([&](ui_file *s) { m2_val_print(builtin_type_m2_char, &ch, 0, 0, s, 0, 1, 0, 0); }),
      "65 'A'");
  // The type comes before the name, as in a C declaration; Modula-2 itself would write c :
  // CARDINAL.
  EXPECT_EQ(printed([&](ui_file *s) { m2_print_type(builtin_type_m2_card, "c", s, 1, 0); }),
            "CARDINAL c");
  const language_defn *m2 = language_def(language_m2);
  ASSERT_NE(m2, nullptr);
  EXPECT_STREQ(m2->name, "modula-2");
  EXPECT_EQ(m2->string_lower_bound, 0);
}

} // namespace
