// The Fortran support as units: character and string literals, the
// fundamental types, the lexer and parser (element dumps of expressions,
// number forms, dotted operators, strings, errors), the type printer
// (dimensions, assumed sizes, pointers, run-time bounds without a frame)
// and the value printer (logicals, complex values, column-major arrays).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/symbols/lang/fortran/f-lang.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/valprint.h"
#include "tests/fortran/lang-test-support.h"

namespace {

// Drives the Fortran parser and printers and compares their output as plain text. The static
// helpers build array types and little-endian data, then send the printers through printed(),
// which turns a raised error into text after whatever was already written. Expected strings can
// therefore end in the middle of a line with "error: ". Limits such as print_max and input_radix
// are globals that tests change freely, because the base fixture saves and restores them.
class Fortran : public LangTest {
 protected:
  void SetUp() override
  {
    // The base SetUp records the current language for TearDown to restore, so it has to run before
    // the language is switched.
    LangTest::SetUp();
    set_language(language_fortran);
  }

  static std::string parse(const std::string &text) { return parse_dump(language_fortran, text); }

  static std::string ptype(type *t, const char *name = "a", int show = 1)
  {
    return printed([&](ui_file *s) { f_print_type(t, name, s, show, 0); });
  }

  // The printer receives only a pointer to the bytes and no count, so the vector must hold as much
  // as the type makes it read.
  static std::string value(type *t, const std::vector<unsigned char> &bytes)
  {
    return printed([&](ui_file *s) { f_val_print(t, bytes.data(), 0, 0, s, 0, 1, 0, 0); });
  }

  // Lays out each value as four bytes, lowest first: -42 becomes d6 ff ff ff. The cast to unsigned
  // keeps the shift free of sign extension.
  static std::vector<unsigned char> ints(std::initializer_list<int> v)
  {
    std::vector<unsigned char> out;
    for (int x : v)
      for (int i = 0; i < 4; i++)
        out.push_back((unsigned char)((unsigned)x >> (8 * i)));
    return out;
  }

  // Both bounds are inclusive. Calls nest from the inside out, so the innermost call describes the
  // first Fortran dimension and the outermost the last.
  static type *array_of(type *element, int low, int high)
  {
    return create_array_type(nullptr, element,
                             create_range_type(nullptr, builtin_type_int, low, high));
  }
};

TEST_F(Fortran, CharactersAndStrings)
{
  // Codes without a letter escape print as three octal digits: 11 is 013 and 150 is 226 (2 * 64 +
  // 2 * 8 + 6). For a single character the quoter is the apostrophe, so that is escaped and the
  // double quote is not.
  struct {
    int c;
    const char *text;
  } chars[] = {{'a', "'a'"},     {7, "'\\a'"},    {27, "'\\e'"},    {11, "'\\013'"},
               {'\\', "'\\\\'"}, {'\'', "'\\''"}, {150, "'\\226'"}, {'"', "'\"'"}};
  for (const auto &c : chars)
    EXPECT_EQ(printed([&](ui_file *s) { f77_print_char(c.c, s); }), c.text) << c.c;

  // The length is passed explicitly with a character width of 1. A nonzero force adds the trailing
  // dots even when the whole string was printed.
  auto str = [](const std::string &s, int force = 0) {
    return printed([&](ui_file *f) {
      f77_print_string(f, (const unsigned char *)s.data(), (unsigned)s.size(), 1, force);
    });
  };
  EXPECT_EQ(str(""), "''");
  // The fixture sets the repeat threshold to 10, so runs of 20 and 12 are folded. A folded run
  // stands outside the quotes, which splits the surrounding text into comma-separated pieces.
  EXPECT_EQ(str(std::string(20, 'x')), "'x' <repeats 20 times>");
  EXPECT_EQ(str("ab" + std::string(12, 'z')), "'ab', 'z' <repeats 12 times>");
  EXPECT_EQ(str("a\tb"), "'a\\tb'");
  EXPECT_EQ(str("a\\b"), "'a\\\\b'");
  // The quoter of string characters is the double quote.
  EXPECT_EQ(str("it's"), "'it's'");
  EXPECT_EQ(str("say \"x\""), "'say \\\"x\\\"'");
  EXPECT_EQ(str("abc", 1), "'abc'...");
  // Three of the six characters are printed, and the dots show that more follow. TearDown puts the
  // limit back.
  print_max = 3;
  EXPECT_EQ(str("abcdef"), "'abc'...");
}

TEST_F(Fortran, FundamentalTypes)
{
  // The number in a name need not be the storage size: "real*16" takes 12 bytes here, so
  // "complex*32", made of two of them, takes 24.
  struct {
    int id;
    int code;
    int length;
    const char *name;
  } table[] = {{0, TYPE_CODE_VOID, 1, "VOID"},
               {1, TYPE_CODE_BOOL, 1, "boolean"},
               {2, TYPE_CODE_INT, 1, "character"},
               {4, TYPE_CODE_BOOL, 1, "logical*1"},
               {5, TYPE_CODE_INT, 2, "integer*2"},
               {7, TYPE_CODE_BOOL, 2, "logical*2"},
               {9, TYPE_CODE_INT, 4, "integer"},
               {10, TYPE_CODE_BOOL, 4, "logical*4"},
               {16, TYPE_CODE_INT, 8, "unsigned long long"},
               {17, TYPE_CODE_FLT, 4, "real"},
               {18, TYPE_CODE_FLT, 8, "real*8"},
               {19, TYPE_CODE_FLT, 12, "real*16"},
               {20, TYPE_CODE_COMPLEX, 8, "complex*8"},
               {22, TYPE_CODE_COMPLEX, 24, "complex*32"},
               {23, TYPE_CODE_STRING, 1, "string"},
               {25, TYPE_CODE_FLT, 8, "floating decimal"}};
  for (const auto &row : table) {
    type *t = f77_make_fundamental_type(nullptr, row.id);
    EXPECT_EQ(TYPE_CODE(t), row.code) << row.id;
    EXPECT_EQ(TYPE_LENGTH(t), row.length) << row.id;
    EXPECT_STREQ(TYPE_NAME(t), row.name) << row.id;
  }
  EXPECT_EQ(TYPE_TARGET_TYPE(f77_make_fundamental_type(nullptr, 22)), builtin_type_f_real_s16);
  clear();
  // An unknown id does not raise an error to the caller. It yields a four-byte type with a marker
  // name and reports the problem on the error stream.
  type *bad = f77_make_fundamental_type(nullptr, 26);
  EXPECT_STREQ(TYPE_NAME(bad), "<?type?>");
  EXPECT_EQ(TYPE_LENGTH(bad), 4);
  EXPECT_NE(err().find("internal error: no F77 fundamental type 26"), std::string::npos) << err();
}

TEST_F(Fortran, ParsedElements)
{
  // The dump is in prefix form, so its parentheses show how operators group. ".NOT. 1 .EQ. 2"
  // negates the 1 before comparing, and "-$a(1)" negates the subscripted result. Two values in
  // parentheses form a complex pair, and a type name there makes a cast. sizeof is already folded
  // to a constant, and a doubled apostrophe stands for one.
  struct {
    const char *text;
    const char *dump;
  } cases[] = {
      {"1 + 2 * 3", "BINOP_ADD(int:1, BINOP_MUL(int:2, int:3))"},
      {"(1 + 2) * 3", "BINOP_MUL(BINOP_ADD(int:1, int:2), int:3)"},
      {".TRUE. .AND. .FALSE. .OR. .true.",
       "BINOP_LOGICAL_OR(BINOP_LOGICAL_AND(bool:1, bool:0), bool:1)"},
      {".NOT. 1 .EQ. 2", "BINOP_EQUAL(UNOP_LOGICAL_NOT(int:1), int:2)"},
      {"1 .ne. 2 .and. 3 .le. 4",
       "BINOP_LOGICAL_AND(BINOP_NOTEQUAL(int:1, int:2), BINOP_LEQ(int:3, int:4))"},
      {"1 .GT. 2", "BINOP_GTR(int:1, int:2)"},
      {"1 .lt. 2", "BINOP_LESS(int:1, int:2)"},
      {"1 .GE. 2", "BINOP_GEQ(int:1, int:2)"},
      {"1 .eqv. 2", "BINOP_EQUAL(int:1, int:2)"},
      {"1 .NEQV. 2", "BINOP_NOTEQUAL(int:1, int:2)"},
      {"7 % 4", "BINOP_REM(int:7, int:4)"},
      {"1 @ 2", "BINOP_REPEAT(int:1, int:2)"},
      {"1 / 2 - 3", "BINOP_SUB(BINOP_DIV(int:1, int:2), int:3)"},
      {"-5", "UNOP_NEG(int:5)"},
      {"-$a(1)", "UNOP_NEG(OP_F77_CALL_OR_SUBSCRIPT(OP_INTERNALVAR, int:1))"},
      {"$x(2:5)", "OP_F77_CALL_OR_SUBSCRIPT(OP_INTERNALVAR, int:2, int:5)"},
      {"$x(1, 2, 3)", "OP_F77_CALL_OR_SUBSCRIPT(OP_INTERNALVAR, int:1, int:2, int:3)"},
      {"$f()", "OP_F77_CALL_OR_SUBSCRIPT(OP_INTERNALVAR)"},
      {"(1.0, 2.0)", "OP_COMPLEX_PAIR(real*8:1, real*8:2)"},
      {"(1, 2)", "OP_COMPLEX_PAIR(int:1, int:2)"},
      {"(real_8) 1", "UNOP_CAST<real*8>(int:1)"},
      {"(integer_2) 1", "UNOP_CAST<integer*2>(int:1)"},
      {"sizeof (complex_16)", "integer:16"},
      {"sizeof (logical_1)", "integer:1"},
      {"realx", "type:real"},
      {"character", "type:character"},
      {"complex_32", "type:complex*32"},
      {"'it''s'", "OP_STRING\"it's\""},
      {"'a'", "OP_STRING\"a\""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse(c.text), c.dump) << c.text;
}

TEST_F(Fortran, Numbers)
{
  // The type follows from the value: 2147483647 still fits an int, while 2147483648 (2^31) becomes
  // unsigned int. A leading 0 means octal, so "017" is 15 and "09" is invalid, while "0t" forces
  // decimal. Exponents may use d or e. The suffixes l and u work singly, but "1lu" is refused.
  struct {
    const char *text;
    const char *dump;
  } cases[] = {
      {"1.5d3", "real*8:1500"},
      {"1.5D3", "real*8:1500"},
      {"1e5", "real*8:100000"},
      {"2.5e-1", "real*8:0.25"},
      {".5", "real*8:0.5"},
      {"0x1F", "int:31"},
      {"017", "int:15"},
      {"0t19", "int:19"},
      {"0", "int:0"},
      {"10l", "long:10"},
      {"7u", "unsigned int:7"},
      {"4294967295", "unsigned int:4294967295"},
      {"2147483647", "int:2147483647"},
      {"2147483648", "unsigned int:2147483648"},
      {"09", "error: Invalid number \"09\"."},
      {"12x", "error: Invalid number \"12x\"."},
      {"1lu", "error: Invalid number \"1lu\"."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse(c.text), c.dump) << c.text;
  // With radix 16, bare digits are read as hexadecimal, and "ff" becomes a number instead of a
  // name.
  input_radix = 16;
  EXPECT_EQ(parse("10"), "int:16");
  EXPECT_EQ(parse("ff"), "int:255");
}

TEST_F(Fortran, BadInput)
{
  // A syntax error quotes the input from the token where parsing stopped: "1, 2" reports ", 2",
  // and "1 +" reports nothing because the input had ended. ".True." fails because the dotted words
  // are matched in all upper or all lower case, as the accepted ".TRUE." and ".true." show.
  struct {
    const char *text;
    const char *message;
  } cases[] = {
      {"''", "Invalid character ''' in expression."},
      {"'abc", "Invalid character ''' in expression."},
      {"#", "Invalid character '#' in expression."},
      {"1 2", "A syntax error in expression, near `2'."},
      {"1 +", "A syntax error in expression, near `'."},
      {"1, 2", "A syntax error in expression, near `, 2'."},
      {"$x(1, 2:3)", "A syntax error in expression, near `:3)'."},
      {"$x(:3)", "A syntax error in expression, near `:3)'."},
      {".True.", "A syntax error in expression, near `.True.'."},
      {"1 .foo. 2", "A syntax error in expression, near `.foo. 2'."},
      {"(1, 2, 3)", "A syntax error in expression, near `, 3)'."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse(c.text), std::string("error: ") + c.message) << c.text;
  // Deep nesting ends in a clean error, not a crash.
  std::string deep(20000, '(');
  // Only the prefix is checked, so the test holds whichever error stops the nesting.
  EXPECT_NE(parse(deep + "1").find("error: "), std::string::npos);
  // "if" ends an expression: nothing before it is a syntax error.
  EXPECT_EQ(parse("if"), "error: A syntax error in expression, near `if'.");
}

TEST_F(Fortran, TypePrinter)
{
  type *integer = builtin_type_f_integer;
  // A lower bound of 1 is Fortran's default and is left out; another one is written, as in 0:9.
  EXPECT_EQ(ptype(array_of(integer, 1, 10)), "integer a(10)");
  EXPECT_EQ(ptype(array_of(integer, 0, 9)), "integer a(0:9)");
  // The innermost array type holds the first dimension.
  EXPECT_EQ(ptype(array_of(array_of(integer, 1, 4), 1, 3)), "integer a(4,3)");
  EXPECT_EQ(ptype(array_of(array_of(integer, -2, 2), 0, 1)), "integer a(-2:2,0:1)");

  type *assumed = array_of(array_of(integer, 1, 4), 1, 1);
  // The marker overrides the number stored as upper bound. It sits on the outer type, which is the
  // last dimension, so the star comes second.
  TYPE_ARRAY_UPPER_BOUND_TYPE(assumed) = BOUND_CANNOT_BE_DETERMINED;
  EXPECT_EQ(ptype(assumed), "integer a(4,*)");

  // The length of a character type comes from its range: 1 to 10 gives character*10. With the
  // upper bound marked as undeterminable it prints as (*).
  type *chars = create_string_type(nullptr, create_range_type(nullptr, builtin_type_int, 1, 10));
  EXPECT_EQ(ptype(chars, ""), "character*10");
  type *any_length =
      create_string_type(nullptr, create_range_type(nullptr, builtin_type_int, 1, 1));
  TYPE_ARRAY_UPPER_BOUND_TYPE(any_length) = BOUND_CANNOT_BE_DETERMINED;
  EXPECT_EQ(ptype(any_length, "s"), "character*(*) s");

  EXPECT_EQ(ptype(lookup_pointer_type(integer), "p"), "PTR TO -> ( integer p)");
  EXPECT_EQ(ptype(lookup_function_type(integer), "f"), "integer f()");
  EXPECT_EQ(ptype(builtin_type_double, "", 0), "real*8");
  EXPECT_EQ(ptype(builtin_type_f_complex_s16, "z", 1), "complex*16 z");
  EXPECT_EQ(ptype(nullptr, ""), "<type unknown>");

  // A bound kept in the frame cannot be read without one.
  type *adjustable = array_of(builtin_type_f_real, 1, 0);
  TYPE_ARRAY_UPPER_BOUND_TYPE(adjustable) = BOUND_BY_VALUE_ON_STACK;
  // The literal is split because two question marks followed by a closing parenthesis form a
  // trigraph, which a compiler may replace with a bracket.
  EXPECT_EQ(ptype(adjustable), "real*4 a(??"
                               "?)");
  TYPE_ARRAY_UPPER_BOUND_TYPE(adjustable) = BOUND_BY_VALUE_IN_REG;
  // Unlike the stack bound, this one raises an error. The text up to the open parenthesis was
  // already written and stays in the result.
  EXPECT_EQ(ptype(adjustable), "real*4 a(error: ??? unhandled dynamic array bound type ???");
  type *no_lower = array_of(builtin_type_f_real, 1, 3);
  TYPE_ARRAY_LOWER_BOUND_TYPE(no_lower) = BOUND_CANNOT_BE_DETERMINED;
  EXPECT_EQ(ptype(no_lower), "real*4 a(error: Lower bound may not be '*' in F77");
}

TEST_F(Fortran, ValuePrinter)
{
  // 0 and 1 print as the logical words; another value, such as 7, prints as a plain number. Sizes
  // the printer does not know, such as three bytes, raise an error.
  EXPECT_EQ(value(builtin_type_f_logical, ints({1})), ".TRUE.");
  EXPECT_EQ(value(builtin_type_f_logical, ints({0})), ".FALSE.");
  EXPECT_EQ(value(builtin_type_f_logical, ints({7})), "7");
  EXPECT_EQ(value(builtin_type_f_logical_s1, {1}), ".TRUE.");
  type *odd_logical = init_type(TYPE_CODE_BOOL, 3, TYPE_FLAG_UNSIGNED, "logical*3", nullptr);
  EXPECT_EQ(value(odd_logical, {1, 0, 0}), "error: Logicals of length 3 bytes not supported");

  // The host's own doubles serve as target data, real part first. The 16 bytes split into two
  // 8-byte halves, just as complex*8 below splits into two floats.
  double parts[2] = {1.0, -2.5};
  std::vector<unsigned char> z((unsigned char *)parts, (unsigned char *)parts + sizeof parts);
  EXPECT_EQ(value(builtin_type_f_complex_s16, z), "(1,-2.5)");
  float fparts[2] = {0.5f, 3.0f};
  std::vector<unsigned char> c((unsigned char *)fparts, (unsigned char *)fparts + sizeof fparts);
  EXPECT_EQ(value(builtin_type_f_complex_s8, c), "(0.5,3)");
  type *complex24 = init_type(TYPE_CODE_COMPLEX, 24, 0, "complex*24", nullptr);
  // The bytes are zero because their content does not matter: the length of 24 is refused.
  EXPECT_EQ(value(complex24, std::vector<unsigned char>(24)),
            "error: Cannot print out complex*24 variables");

  type *int1 = init_type(TYPE_CODE_INT, 1, 0, "integer*1", nullptr);
  // One-byte integers also show the character they stand for.
  EXPECT_EQ(value(int1, {65}), "65 'A'");
  EXPECT_EQ(value(builtin_type_f_integer, ints({-42})), "-42");
  EXPECT_EQ(value(builtin_type_f_void, {0}), "VOID");

  // Column-major: the outer level walks the last dimension.
  type *a23 = array_of(array_of(builtin_type_f_integer, 1, 2), 1, 3);
  // The first dimension varies fastest in memory, so each adjacent pair of integers is one group
  // and the three groups follow the last dimension.
  EXPECT_EQ(value(a23, ints({1, 2, 3, 4, 5, 6})), "(( 1, 2) ( 3, 4) ( 5, 6) )");
  // The limit counts elements over the whole array, not per group: two groups of two use up the 4,
  // and dots replace the third.
  print_max = 4;
  EXPECT_EQ(value(a23, ints({1, 2, 3, 4, 5, 6})), "(( 1, 2) ( 3, 4) ...)");
  print_max = 3;
  EXPECT_EQ(value(array_of(builtin_type_f_integer, 1, 5), ints({1, 2, 3, 4, 5})), "(1, 2, 3, ...)");
  // The string check further down prints five characters, which a limit of 3 would cut short.
  print_max = 200;

  // More than seven dimensions cannot be laid out.
  type *deep = builtin_type_f_integer;
  // Each wrap adds one dimension of a single element, so eight dimensions still need only one
  // integer of data. The open parenthesis in the result is printed before the dimensions are
  // counted.
  for (int i = 0; i < 8; i++)
    deep = array_of(deep, 1, 1);
  EXPECT_EQ(value(deep, ints({0})),
            "(error: Type node corrupt! F77 arrays cannot have 8 subscripts (7 Max)");
  // A damaged file's element types that lead back to the array, directly
  // or through a typedef, are refused instead of counted for ever.
  type *self = array_of(builtin_type_f_integer, 1, 2);
  // The links are set after creation, since a type must exist before something can point to it.
  // The second loop runs from outer through a new array and the typedef back to outer.
  TYPE_TARGET_TYPE(self) = self;
  type *outer = array_of(builtin_type_f_integer, 1, 2);
  type *name = init_type(TYPE_CODE_TYPEDEF, 4, 0, "cycle", nullptr);
  TYPE_TARGET_TYPE(name) = outer;
  TYPE_TARGET_TYPE(outer) = array_of(name, 1, 2);
  for (type *cyclic : {self, outer})
    EXPECT_EQ(value(cyclic, ints({0, 0})),
              "(error: Can't get dimensions for an array whose element types form a cycle");

  type *chars = create_string_type(nullptr, create_range_type(nullptr, builtin_type_int, 1, 5));
  EXPECT_EQ(value(chars, {'h', 'e', 'l', 'l', 'o'}), "'hello'");

  // A bound that lives in a frame, with none to read it from.
  type *adjustable = array_of(builtin_type_f_real, 1, 0);
  TYPE_ARRAY_UPPER_BOUND_TYPE(adjustable) = BOUND_BY_VALUE_ON_STACK;
  // The type printer shows question marks for such a bound, but a value cannot be laid out without
  // it, so this is an error. It is raised before data is read, hence the empty vector.
  EXPECT_EQ(value(adjustable, {}), "(error: Cannot obtain dynamic upper bound");
}

TEST_F(Fortran, LanguageRecord)
{
  const language_defn *f = language_def(language_fortran);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->name, "fortran");
  EXPECT_EQ(f->case_sensitivity_default, case_sensitive_off);
  EXPECT_EQ(f->array_ordering, array_column_major);
  EXPECT_EQ(f->string_lower_bound, 1);
  // The lookup must return the very same type object, not just an equal one. complex*32 can be
  // made by its fundamental type id but cannot be found by name here.
  EXPECT_EQ(language_lookup_primitive_type_by_name(f, current_kivarch, "logical*2"),
            builtin_type_f_logical_s2);
  EXPECT_EQ(language_lookup_primitive_type_by_name(f, current_kivarch, "complex*32"), nullptr);
  EXPECT_STREQ(TYPE_NAME(builtin_type_string), "character string");
}

} // namespace
