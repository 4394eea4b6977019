// The expression form and the C literal printers as units: string packing,
// the type stack and declarator types, template names, `$'-tokens, the
// prefix order, operator lengths, and c_printstr / c_emit_char.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/symbols/lang/c/c-lang.h"
#include "debugger/symbols/values/charset.h"
#include "debugger/symbols/expr/expprint.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"
#include "tests/types/types_fixture.h"

namespace {

// Fixture on top of TypesTest. The suite setup registers the language, charset and parser modules
// once, and a test then starts with C as the current language and a print limit of 200, whatever
// an earlier test left behind.
class Expressions : public TypesTest {
 protected:
  static void SetUpTestSuite()
  {
    // Googletest calls this again for a repeated run in the same process, and the flag keeps the
    // command lists and modules from being set up twice.
    static bool done = false;
    if (done)
      return;
    done = true;
    init_cmd_lists();
    // The language module registers its per-architecture data before any
    // architecture is made, as at start-up.
    _initialize_language();
    _initialize_c_language();
    _initialize_charset();
    TypesTest::SetUpTestSuite();
    _initialize_parse();
    set_language(language_c);
  }

  void SetUp() override
  {
    TypesTest::SetUp();
    set_language(language_c);
    saved_print_max_ = print_max;
    // Longer than the strings the literal test prints, so the limit cuts nothing until a test
    // lowers it. TearDown puts the saved value back.
    print_max = 200;
  }

  void TearDown() override
  {
    print_max = saved_print_max_;
    TypesTest::TearDown();
  }

  unsigned int saved_print_max_ = 0;

  // A fresh expression being built, as the parse routine starts one.
  static void start_expout()
  {
    // Room for ten elements, so the longer writes below have to enlarge the buffer. The pointer is
    // global: a test frees expout with xfree before it starts the next one.
    expout_size = 10;
    expout_ptr = 0;
    expout = (expression *)xmalloc(sizeof(expression) + EXP_ELEM_TO_BYTES(expout_size));
    expout->language_defn = current_language;
  }

  // The size is passed on its own, so zero bytes inside or at the end of S reach the printer as
  // characters.
  static std::string printstr(const std::string &s, int force_ellipses = 0)
  {
    ui_file *f = mem_fileopen();
    c_printstr(f, (const unsigned char *)s.data(), (unsigned int)s.size(), 1, force_ellipses);
    std::string text = contents(f);
    ui_file_delete(f);
    return text;
  }

  // QUOTER is the quote character around the text, which decides whether a quote needs a
  // backslash.
  static std::string emit(int c, int quoter)
  {
    ui_file *f = mem_fileopen();
    c_emit_char(c, f, quoter);
    std::string text = contents(f);
    ui_file_delete(f);
    return text;
  }
};

// A string takes one element for its length, the elements of its text with a terminator, and one
// more for the length, so it can be measured from either end.
TEST_F(Expressions, StringsArePackedWithTheirLengthAtBothEnds)
{
  // The counts fit elements of 12 bytes: 11 characters and the terminator fill one, 12 need 13
  // bytes and so two, 23 fill two exactly, and 24 take three.
  struct {
    std::string text;
    int elements; // of text between the two lengths
  } cases[] = {{"", 1},
               {"abcdefghijk", 1},
               {"abcdefghijkl", 2},
               {std::string(23, 'x'), 2},
               {std::string(24, 'x'), 3}};
  for (const auto &c : cases) {
    start_expout();
    write_exp_string({c.text.data(), (int)c.text.size()});
    EXPECT_EQ(expout_ptr, 2 + c.elements) << c.text;
    EXPECT_EQ(expout->elts[0].longconst, (LONGEST)c.text.size());
    EXPECT_EQ(expout->elts[expout_ptr - 1].longconst, (LONGEST)c.text.size());
    EXPECT_EQ(std::string(&expout->elts[1].string), c.text);
    xfree(expout);
  }

  // 97 bits: 13 bytes in two elements, no terminator.
  start_expout();
  std::string bits(13, '\xa5');
  // The length given and stored is in bits. 97 bits round up to 13 bytes, one more than an element
  // holds, so two elements and two lengths make four.
  write_exp_bitstring({bits.data(), 97});
  EXPECT_EQ(expout_ptr, 4);
  EXPECT_EQ(expout->elts[0].longconst, 97);
  EXPECT_EQ(expout->elts[3].longconst, 97);
  EXPECT_EQ(std::string((const char *)expout->elts[1].bytes, 13), bits);
  xfree(expout);

  // Growth keeps everything written so far.
  start_expout();
  for (int i = 0; i < 1000; i++)
    write_exp_elt_longcst(i);
  std::string big(500, 'q');
  write_exp_string({big.data(), (int)big.size()});
  for (int i = 0; i < 1000; i++)
    ASSERT_EQ(expout->elts[i].longconst, i);
  // The constants fill elements 0 to 999 and the string's length element 1000, so its text starts
  // at 1001.
  EXPECT_EQ(std::string(&expout->elts[1001].string), big);
  xfree(expout);
}

TEST_F(Expressions, TypeStackGrowsAndDeclaratorsNest)
{
  // Empties the stack first, since entries left by earlier parsing would count towards the growth
  // below. An empty stack answers tp_end.
  while (pop_type() != tp_end)
    ;
  for (int i = 0; i < 81; i++)
    push_type(tp_pointer);
  // 81 entries do not fit in 80 slots, and the capacity after them is twice that.
  EXPECT_EQ(type_stack_allocated(), 160);
  while (pop_type() != tp_end)
    ;
  EXPECT_EQ(pop_type_int(), 0);

  struct {
    const char *text;
    const char *printed;
  } casts[] = {
      {"(int *const) 0", "int * const"},
      {"(const int *) 0", "const int *"},
      {"(char *[3]) 0", "char *[3]"},
      {"(char (*)[3]) 0", "char (*)[3]"},
      {"(int (*)(int, char)) 0", "int (*)(int, char)"},
      {"(unsigned long long *) 0", "unsigned long long *"},
      {"(int [2][3]) 0", "int [2][3]"},
      {"(int []) 0", "int []"},
  };
  for (const auto &c : casts) {
    expression *exp = parse_expression(c.text);
    // The cast only serves to make the parser build a type. In prefix order the opcode comes first
    // and the type is the next element.
    ASSERT_EQ(exp->elts[0].opcode, UNOP_CAST) << c.text;
    ui_file *f = mem_fileopen();
    c_print_type(exp->elts[1].type, "", f, 0, 0);
    EXPECT_EQ(contents(f), c.printed) << c.text;
    ui_file_delete(f);
    free_expression(exp);
  }

  // The text above shows the spelling; these checks look at the type itself. In the first cast the
  // pointer is const and its target is not, in the second it is the other way round.
  expression *exp = parse_expression("(int *const) 0");
  type *t = exp->elts[1].type;
  EXPECT_EQ(TYPE_CODE(t), TYPE_CODE_PTR);
  EXPECT_TRUE(TYPE_CONST(t));
  EXPECT_FALSE(TYPE_CONST(TYPE_TARGET_TYPE(t)));
  free_expression(exp);
  exp = parse_expression("(const int *) 0");
  t = exp->elts[1].type;
  EXPECT_FALSE(TYPE_CONST(t));
  EXPECT_TRUE(TYPE_CONST(TYPE_TARGET_TYPE(t)));
  free_expression(exp);
  exp = parse_expression("(char *[3]) 0");
  t = exp->elts[1].type;
  EXPECT_EQ(TYPE_CODE(t), TYPE_CODE_ARRAY);
  // Three pointers of 4 bytes.
  EXPECT_EQ(TYPE_LENGTH(t), 12);
  EXPECT_EQ(TYPE_CODE(TYPE_TARGET_TYPE(t)), TYPE_CODE_PTR);
  free_expression(exp);
}

TEST_F(Expressions, TemplateNamesEnd)
{
  // The offset is the one just past the closing bracket: "<int, char*>x" gives 12, the place of
  // the x. Nested closing brackets need a space between them, so "<vector<int> >" ends at 14 and
  // "<vector<int>>" has no end. Text that does not start with "<" has none either.
  struct {
    const char *text;
    int end; // offset of the result, -1 for none
  } cases[] = {
      {"<int, char*>x", 12}, {"<a::b::c>", 9},    {"<a:::b>", -1},         {"<vector<int> >", 14},
      {"<vector<int>>", -1}, {"<a{b}>", -1},      {"<'a'>", -1},           {"<a", -1},
      {"x<a>", -1},          {"<a(b)[c]&*>", 11}, {"<a<b::c<d> > >z", 14}, {"<a:<b>>", -1},
  };
  for (const auto &c : cases) {
    const char *r = find_template_name_end(c.text);
    EXPECT_EQ(r == nullptr ? -1 : (int)(r - c.text), c.end) << c.text;
  }
  EXPECT_EQ(find_template_name_end(nullptr), nullptr);
}

TEST_F(Expressions, DollarTokens)
{
  // One dollar keeps the number and two negate it. With no digits, "$" stands for 0 and "$$" for
  // -1.
  struct {
    const char *text;
    exp_opcode op;
    LONGEST n;
  } cases[] = {
      {"$", OP_LAST, 0},  {"$$", OP_LAST, -1}, {"$$3", OP_LAST, -3},
      {"$7", OP_LAST, 7}, {"$$0", OP_LAST, 0},
  };
  for (const auto &c : cases) {
    expression *exp = parse_expression(c.text);
    ASSERT_EQ(exp->nelts, 3) << c.text;
    EXPECT_EQ(exp->elts[0].opcode, c.op) << c.text;
    EXPECT_EQ(exp->elts[1].longconst, c.n) << c.text;
    free_expression(exp);
  }
  expression *exp = parse_expression("$eax");
  EXPECT_EQ(exp->elts[0].opcode, OP_REGISTER);
  EXPECT_EQ(exp->elts[1].longconst, 0);
  free_expression(exp);
  // "1x" starts with a digit but is not a number throughout, so it names a variable instead of
  // history value 1.
  for (const char *name : {"foo", "1x"}) {
    exp = parse_expression((std::string("$") + name).c_str());
    EXPECT_EQ(exp->elts[0].opcode, OP_INTERNALVAR);
    EXPECT_STREQ(internalvar_name(exp->elts[1].internalvar), name);
    free_expression(exp);
  }
}

TEST_F(Expressions, PrefixOrderLengthsAndNames)
{
  expression *exp = parse_expression("1 + 2 * 3");
  std::vector<int> codes;
  for (int i = 0; i < exp->nelts;) {
    codes.push_back(exp->elts[i].opcode);
    // A constant takes four elements and a binary operator one. A wrong step would read a type or
    // a value as an opcode.
    i += exp->elts[i].opcode == OP_LONG ? 4 : 1;
  }
  EXPECT_EQ(codes, (std::vector<int>{BINOP_ADD, OP_LONG, BINOP_MUL, OP_LONG, OP_LONG}));
  // Three constants of four elements and two operators of one: 12 + 2.
  EXPECT_EQ(exp->nelts, 14);
  free_expression(exp);

  // "abc" is four characters and an array of them.
  exp = parse_expression("\"abc\"");
  EXPECT_EQ(exp->nelts, 4 * 4 + 4);
  EXPECT_EQ(exp->elts[0].opcode, OP_ARRAY);
  EXPECT_EQ(exp->elts[1].longconst, 0);
  EXPECT_EQ(exp->elts[2].longconst, 3);
  // The array operation takes elements 0 to 3 and each character four more. The fourth character
  // starts at 16, and its value, two further on at 18, is the terminating zero.
  EXPECT_EQ(exp->elts[4 + 4 * 3 + 2].longconst, 0);
  free_expression(exp);

  exp = parse_expression("1");
  // End position 0 leaves no element before it to take an opcode from.
  EXPECT_EQ(error_of([&] { length_of_subexp(exp, 0); }), "?error in operator_length_standard");
  free_expression(exp);

  EXPECT_STREQ(op_name_standard(35), "<unknown 35>");
  EXPECT_STREQ(op_name_standard(97), "<unknown 97>");
  EXPECT_STREQ(op_name_standard(OP_TYPE), "OP_TYPE");
  EXPECT_STREQ(op_string(BINOP_REPEAT), "@");
  // An operator without a spelling in the table gives null, so a caller has to check before
  // printing it.
  EXPECT_EQ(op_string(UNOP_POSTINCREMENT), nullptr);

  // parse_exp_1 stops before an unmatched parenthesis.
  const char *text = "1 + 2) * 3";
  exp = parse_exp_1(&text, nullptr, 0);
  EXPECT_STREQ(text, ") * 3");
  free_expression(exp);
  text = "1, 2";
  // With a last argument of 1 the parser stops at the top-level comma and leaves TEXT on it, so a
  // caller can go on with the next expression.
  exp = parse_exp_1(&text, nullptr, 1);
  EXPECT_STREQ(text, ", 2");
  free_expression(exp);
  // parse_expression must use up the whole text, so what parse_exp_1 leaves for its caller is an
  // error here.
  EXPECT_EQ(error_of([] { parse_expression("1 + 2) * 3"); }), "Junk after end of expression.");
  EXPECT_EQ(error_of([] { parse_expression(""); }), "Argument required (expression to compute).");
}

TEST_F(Expressions, PrintingAnOperatorTypeExpressionIsRefused)
{
  expression *exp = parse_expression("int");
  EXPECT_EQ(exp->elts[0].opcode, OP_TYPE);
  ui_file *f = mem_fileopen();
  EXPECT_EQ(error_of([&] { print_expression(exp, f); }), "Invalid expression");
  // Drops whatever was written before the error, so the search below sees the dump's text alone.
  ui_file_rewind(f);
  dump_prefix_expression(exp, f);
  EXPECT_NE(contents(f).find("Expression: `Type printing not yet supported....'"),
            std::string::npos);
  ui_file_delete(f);
  free_expression(exp);
}

TEST_F(Expressions, StringLiteralsFoldRunsAndStopAtTheLimit)
{
  // Ten equal characters stay in the quotes and twelve become a repeat, set off by a comma. One
  // zero byte at the end is dropped, so of two the first is still printed. Forced dots follow "ab"
  // but not an empty string.
  struct {
    std::string text;
    int force_ellipses;
    const char *printed;
  } cases[] = {
      {std::string(12, 'a'), 0, "'a' <repeats 12 times>"},
      {"xyz" + std::string(12, 'a'), 0, "\"xyz\", 'a' <repeats 12 times>"},
      {std::string(12, 'a') + "xyz", 0, "'a' <repeats 12 times>, \"xyz\""},
      {std::string(10, 'a'), 0, "\"aaaaaaaaaa\""},
      {"ab" + std::string(1, '\0'), 0, "\"ab\""},
      {"ab" + std::string(2, '\0'), 0, "\"ab\\000\""},
      {"", 0, "\"\""},
      {"", 1, "\"\""},
      {"a\"b\\c\n", 0, "\"a\\\"b\\\\c\\n\""},
      {"it's", 0, "\"it's\""},
      {"ab", 1, "\"ab\"..."},
      {"\x01\x7f", 0, "\"\\001\\177\""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(printstr(c.text, c.force_ellipses), c.printed);
  print_max = 3;
  EXPECT_EQ(printstr("abcdef"), "\"abc\"...");

  // Inside a string a digit may follow and would be read as part of a short octal escape, so zero
  // takes all three digits there. A character constant has nothing after it.
  EXPECT_EQ(emit(0, '\''), "\\0");
  EXPECT_EQ(emit(0, '"'), "\\000");
  EXPECT_EQ(emit('\'', '\''), "\\'");
  EXPECT_EQ(emit('\'', '"'), "'");
  EXPECT_EQ(emit('"', '"'), "\\\"");
  EXPECT_EQ(emit('\\', '"'), "\\\\");
  EXPECT_EQ(emit(0x1b, '"'), "\\033");
}

TEST_F(Expressions, FundamentalTypes)
{
  // The lengths are those of the i386: 4 for long, 12 for long double.
  struct {
    int id;
    int code;
    int length;
    const char *name;
  } cases[] = {
      {0, TYPE_CODE_VOID, 1, "void"},
      {2, TYPE_CODE_INT, 1, "char"},
      {7, TYPE_CODE_INT, 2, "unsigned short"},
      {12, TYPE_CODE_INT, 4, "long"},
      {15, TYPE_CODE_INT, 8, "signed long long"},
      {19, TYPE_CODE_FLT, 12, "long double"},
      {21, TYPE_CODE_FLT, 16, "complex double"},
      {28, TYPE_CODE_TEMPLATE_ARG, 0, "<template arg>"},
  };
  for (const auto &c : cases) {
    type *t = c_create_fundamental_type(nullptr, c.id);
    EXPECT_EQ(TYPE_CODE(t), c.code) << c.id;
    EXPECT_EQ(TYPE_LENGTH(t), c.length) << c.id;
    EXPECT_STREQ(TYPE_NAME(t), c.name) << c.id;
  }
  clear();
  // An unknown number still gives a usable type, a placeholder of length 4, and the complaint goes
  // to the error stream, cleared just before so that it holds this message.
  type *t = c_create_fundamental_type(nullptr, 25);
  EXPECT_STREQ(TYPE_NAME(t), "<?type?>");
  EXPECT_EQ(TYPE_LENGTH(t), 4);
  EXPECT_NE(err().find("internal error: no C/C++ fundamental type 25"), std::string::npos);
}

} // namespace
