// The Pascal support as units: the string layouts, character and string
// literals (#10 outside the quotes), fundamental types, the lexer and
// parser (element dumps, word operators in any case, number forms,
// errors), the type printer and the value printer.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/lang/pascal/p-lang.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/valprint.h"
#include "tests/fortran/lang-test-support.h"
#include "utility/xmalloc.h"

namespace {

class Pascal : public LangTest {
 protected:
  void SetUp() override
  {
    LangTest::SetUp();
    set_language(language_pascal);
  }

  static std::string parse(const std::string &text) { return parse_dump(language_pascal, text); }

  static std::string ptype(type *t, const char *name, int show = 1)
  {
    return printed([&](ui_file *s) { pascal_print_type(t, name, s, show, 0); });
  }

  static std::string value(type *t, const std::vector<unsigned char> &bytes)
  {
    return printed([&](ui_file *s) { pascal_val_print(t, bytes.data(), 0, 0, s, 0, 1, 0, 0); });
  }

  static type *named_int(const char *name, int length, int flags = 0)
  {
    return init_type(TYPE_CODE_INT, length, flags, name, nullptr);
  }

  static type *record(std::initializer_list<std::pair<const char *, type *>> fields)
  {
    type *t = init_composite_type(nullptr, TYPE_CODE_STRUCT);
    for (const auto &f : fields)
      append_composite_type_field(t, f.first, f.second);
    return t;
  }

  static type *array_of(type *element, int low, int high)
  {
    return create_array_type(nullptr, element,
                             create_range_type(nullptr, builtin_type_int, low, high));
  }
};

TEST_F(Pascal, StringLayouts)
{
  type *byte = named_int("byte", 1, TYPE_FLAG_UNSIGNED);
  type *chars = array_of(builtin_type_char, 1, 6);
  type *shortstring = record({{"length", byte}, {"st", chars}});
  int length_pos = -1, length_size = -1, string_pos = -1, char_size = -1;
  const char *name = nullptr;
  EXPECT_EQ(
      is_pascal_string_type(shortstring, &length_pos, &length_size, &string_pos, &char_size, &name),
      2);
  EXPECT_EQ(length_pos, 0);
  EXPECT_EQ(length_size, 1);
  EXPECT_EQ(string_pos, 1);
  EXPECT_EQ(char_size, 1);
  EXPECT_STREQ(name, "st");
  // Absent out-arguments are skipped.
  EXPECT_EQ(is_pascal_string_type(shortstring, nullptr, nullptr, nullptr, nullptr, nullptr), 2);

  type *schema =
      record({{"Capacity", builtin_type_int}, {"length", builtin_type_int}, {"text", chars}});
  EXPECT_EQ(is_pascal_string_type(schema, &length_pos, nullptr, &string_pos, nullptr, &name), 3);
  EXPECT_EQ(length_pos, 4);
  EXPECT_EQ(string_pos, 8);
  EXPECT_STREQ(name, "text");

  type *three = record({{"length", byte}, {"st", chars}, {"x", byte}});
  EXPECT_EQ(is_pascal_string_type(three, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  type *tdef = init_type(TYPE_CODE_TYPEDEF, 0, 0, "ShortString", nullptr);
  TYPE_TARGET_TYPE(tdef) = shortstring;
  EXPECT_EQ(is_pascal_string_type(tdef, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(is_pascal_string_type(builtin_type_int, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);

  // The record prints as its string; the length is bounded by the record.
  std::vector<unsigned char> bytes = {3, 'a', 'b', 'c', 'd', 'e', 'f'};
  EXPECT_EQ(value(shortstring, bytes), "'abc'");
  bytes[0] = 200;
  EXPECT_EQ(value(shortstring, bytes), "'abcdef'");

  // A damaged file's layout whose length lies outside the record, or is
  // no whole number of 1 to 8 bytes, is a plain record: its members are
  // printed (and checked) one by one.
  const struct {
    int length_bitpos, length_size;
    const char *printed;
  } damaged[] = {
      {56, 1, "{length = <invalid member offset>, st = 'abcdef'}"},
      {-8, 1, "{length = <invalid member offset>, st = 'abcdef'}"},
      {0, 0, "{length = 0, st = 'abcdef'}"},
      {0, 16, "{length = <invalid member offset>, st = 'abcdef'}"},
  };
  for (const auto &c : damaged) {
    type *bad =
        record({{"length", named_int("len", c.length_size, TYPE_FLAG_UNSIGNED)}, {"st", chars}});
    TYPE_LENGTH(bad) = 7;
    TYPE_FIELD_BITPOS(bad, 0) = c.length_bitpos;
    TYPE_FIELD_BITPOS(bad, 1) = 8;
    EXPECT_EQ(is_pascal_string_type(bad, nullptr, nullptr, nullptr, nullptr, nullptr), 0)
        << c.length_bitpos << " " << c.length_size;
    EXPECT_EQ(value(bad, bytes), c.printed) << c.length_bitpos << " " << c.length_size;
  }
}

TEST_F(Pascal, CharactersAndStrings)
{
  struct {
    int c;
    const char *text;
  } chars[] = {{'a', "'a'"}, {10, "#10"},   {'\'', "''''"},
               {0, "#0"},    {127, "#127"}, {200, "'\xc8'"}};
  for (const auto &c : chars)
    EXPECT_EQ(printed([&](ui_file *s) { pascal_printchar(c.c, s); }), c.text) << c.c;

  auto str = [](const std::string &s, int force = 0) {
    return printed([&](ui_file *f) {
      pascal_printstr(f, (const unsigned char *)s.data(), (unsigned)s.size(), 1, force);
    });
  };
  EXPECT_EQ(str(std::string("ab\0", 3)), "'ab'");
  EXPECT_EQ(str(std::string("ab\0", 3), 1), "'ab'#0...");
  EXPECT_EQ(str("a\nb"), "'a'#10'b'");
  EXPECT_EQ(str("it's"), "'it''s'");
  EXPECT_EQ(str(""), "''");
  EXPECT_EQ(str(std::string(12, 'z')), "'z' <repeats 12 times>");
  EXPECT_EQ(str("ab" + std::string(12, 'z')), "'ab', 'z' <repeats 12 times>");
}

TEST_F(Pascal, FundamentalTypes)
{
  EXPECT_STREQ(TYPE_NAME(pascal_create_fundamental_type(nullptr, 19)), "extended");
  EXPECT_EQ(TYPE_LENGTH(pascal_create_fundamental_type(nullptr, 19)), 12);
  type *cardinal = pascal_create_fundamental_type(nullptr, 10);
  EXPECT_STREQ(TYPE_NAME(cardinal), "cardinal");
  EXPECT_TRUE(TYPE_UNSIGNED(cardinal));
  EXPECT_EQ(TYPE_CODE(pascal_create_fundamental_type(nullptr, 2)), TYPE_CODE_CHAR);
  clear();
  type *bad = pascal_create_fundamental_type(nullptr, 1);
  EXPECT_STREQ(TYPE_NAME(bad), "<?type?>");
  EXPECT_NE(err().find("internal error: no Pascal fundamental type 1"), std::string::npos);
}

TEST_F(Pascal, Parser)
{
  struct {
    const char *text;
    const char *dump;
  } cases[] = {
      {"1 + 2 * 3", "BINOP_ADD(int:1, BINOP_MUL(int:2, int:3))"},
      // div and mod bind as tightly as * and /.
      {"1 + 2 div 3", "BINOP_ADD(int:1, BINOP_INTDIV(int:2, int:3))"},
      {"1 - 2 mod 3", "BINOP_SUB(int:1, BINOP_REM(int:2, int:3))"},
      {"6 div 3 * 2", "BINOP_MUL(BINOP_INTDIV(int:6, int:3), int:2)"},
      {"1 = 2 and 3", "BINOP_BITWISE_AND(BINOP_EQUAL(int:1, int:2), int:3)"},
      {"1 AND 2", "BINOP_BITWISE_AND(int:1, int:2)"},
      {"1 Or 2", "BINOP_BITWISE_IOR(int:1, int:2)"},
      {"1 xor 2", "BINOP_BITWISE_XOR(int:1, int:2)"},
      {"7 MOD 2", "BINOP_REM(int:7, int:2)"},
      {"1 shl 2", "BINOP_LSH(int:1, int:2)"},
      {"8 SHR 1", "BINOP_RSH(int:8, int:1)"},
      {"1 <> 2", "BINOP_NOTEQUAL(int:1, int:2)"},
      {"1 >= 2", "BINOP_GEQ(int:1, int:2)"},
      {"not 1", "UNOP_LOGICAL_NOT(int:1)"},
      {"-1", "UNOP_NEG(int:1)"},
      {"$a := $b := 3", "BINOP_ASSIGN(OP_INTERNALVAR, BINOP_ASSIGN(OP_INTERNALVAR, int:3))"},
      {"1, 2", "BINOP_COMMA(int:1, int:2)"},
      {"$p^", "UNOP_IND(OP_INTERNALVAR)"},
      {"@$x", "UNOP_ADDR(OP_INTERNALVAR)"},
      {"$a[1]", "BINOP_SUBSCRIPT(OP_INTERNALVAR, int:1)"},
      {"$f(1, 2)", "OP_FUNCALL(OP_INTERNALVAR, int:1, int:2)"},
      {"inc($x)", "UNOP_PREINCREMENT(OP_INTERNALVAR)"},
      {"true", "bool:1"},
      {"FALSE", "bool:0"},
      {"int(1)", "UNOP_CAST<int>(int:1)"},
      {"sizeof(int)", "int:4"},
      {"0x1F", "int:31"},
      {"017", "int:15"},
      {"4294967295", "unsigned int:4294967295"},
      {"1l", "long:1"},
      {"1ul", "unsigned long:1"},
      {"1.5", "double:1.5"},
      {"'a'", "char:97"},
      {"'\\n'", "char:10"},
      {"\"ab\"", "OP_ARRAY[0..2](char:97, char:98, char:0)"},
      {"\"a\\tb\"", "OP_ARRAY[0..3](char:97, char:9, char:98, char:0)"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse(c.text), c.dump) << c.text;
  input_radix = 16;
  EXPECT_EQ(parse("10"), "int:16");
}

// Integer division (div) evaluated, truncating toward zero; real
// operands are refused.
TEST_F(Pascal, IntegerDivision)
{
  struct {
    const char *text;
    const char *printed;
  } cases[] = {
      {"7 div 2", "3"},
      {"-7 div 2", "-3"},
      {"7 div -2", "-3"},
      {"6 div 3 * 2", "4"},
      {"7 mod 2 + 7 div 2", "4"},
      {"1 div 0", "error: Division by zero"},
      {"7.5 div 2", "error: Integer division needs two integer operands."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(evaluated(language_pascal, c.text), c.printed) << c.text;
}

TEST_F(Pascal, Errors)
{
  struct {
    const char *text;
    const char *message;
  } cases[] = {
      {"1lu2", "Invalid number \"1lu2\"."},
      {"1.5f", "Invalid number \"1.5f\"."},
      {"99999999999999999999", "Numeric constant too large."},
      {"''", "Empty character constant."},
      {"'abc", "Unmatched single quote."},
      {"\"abc", "Unterminated string in expression."},
      {"#1", "Invalid character '#' in expression."},
      {"1 ; 2", "Invalid character ';' in expression."},
      {"1 2", "A syntax error in expression, near `2'."},
      {"if", "A syntax error in expression, near `if'."},
      {"IF", "A syntax error in expression, near `IF'."},
      {"If", "A syntax error in expression, near `If'."},
      // Word operators count only as whole words: this is one name.
      {"android", "No symbol table is loaded.  Use the \"file\" command."},
      // A "<" with a matching ">" is part of the name.
      {"a<b or c>d", "No symbol table is loaded.  Use the \"file\" command."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse(c.text), std::string("error: ") + c.message) << c.text;
  std::string deep(20000, '(');
  EXPECT_NE(parse(deep + "1").find("error: "), std::string::npos);
}

TEST_F(Pascal, TypePrinter)
{
  type *integer = named_int("integer", 2);
  type *a = array_of(integer, 0, 9);
  EXPECT_EQ(ptype(a, "x"), "x : array [0..9] of integer");
  EXPECT_EQ(ptype(lookup_pointer_type(a), "p"), "p : ^(array [0..9] of integer)");
  EXPECT_EQ(ptype(lookup_pointer_type(integer), "q"), "q : ^integer");
  EXPECT_EQ(ptype(lookup_pointer_type(builtin_type_void), "v"), "v : ^pointer");

  type *proc = lookup_function_type(builtin_type_void);
  EXPECT_EQ(ptype(proc, "p"), "procedure p");
  type *func = make_function_type(integer, nullptr);
  TYPE_NFIELDS(func) = 1;
  TYPE_FIELDS(func) = (field *)xcalloc(1, sizeof(field));
  TYPE_FIELD_TYPE(func, 0) = integer;
  EXPECT_EQ(ptype(func, "f"), "function  f(integer) : integer");

  type *e = init_type(TYPE_CODE_ENUM, 4, 0, nullptr, nullptr);
  TYPE_NFIELDS(e) = 3;
  TYPE_FIELDS(e) = (field *)xcalloc(3, sizeof(field));
  const char *names[] = {"a", "b", "c"};
  int values[] = {0, 1, 5};
  for (int i = 0; i < 3; i++) {
    TYPE_FIELD_NAME(e, i) = (char *)names[i];
    TYPE_FIELD_BITPOS(e, i) = values[i];
  }
  EXPECT_EQ(ptype(e, ""), " = (a, b, c := 5)");
  TYPE_FIELD_BITPOS(e, 0) = 2;
  TYPE_FIELD_BITPOS(e, 1) = 3;
  TYPE_NFIELDS(e) = 2;
  EXPECT_EQ(ptype(e, ""), " = (a := 2, b)");

  type *empty = init_composite_type(nullptr, TYPE_CODE_STRUCT);
  EXPECT_EQ(ptype(empty, ""), "record \n    <no data fields>\nend");
  TYPE_FLAGS(empty) |= TYPE_FLAG_STUB;
  EXPECT_EQ(ptype(empty, ""), "record \n    <incomplete type>\nend");
  type *r = record({{"i", integer}, {"c", builtin_type_char}});
  EXPECT_EQ(ptype(r, "r"), "r : record \n    i : integer;\n    c : char;\nend");

  // A damaged file's pointers that lead back to themselves, directly or
  // through a named type, end in an unknown type instead of a printer
  // that never returns.
  type *loop = init_type(TYPE_CODE_PTR, 4, 0, nullptr, nullptr);
  TYPE_TARGET_TYPE(loop) = loop;
  std::string looped = ptype(loop, "p");
  EXPECT_EQ(looped.substr(0, 5), "p : ^");
  EXPECT_EQ(looped.substr(looped.find_first_not_of('^', 4)), "<type unknown>");
  type *node = init_type(TYPE_CODE_TYPEDEF, 4, 0, "node", nullptr);
  type *to_node = lookup_pointer_type(node);
  TYPE_TARGET_TYPE(node) = to_node;
  EXPECT_EQ(ptype(to_node, "p"), "p : ^<type unknown>");

  type *range = create_range_type(nullptr, integer, 1, 10);
  EXPECT_EQ(ptype(range, "", 1), "1..10");
  EXPECT_EQ(ptype(create_set_type(nullptr, range), "s", 1), "s : set of 1..10");

  EXPECT_EQ(printed([](ui_file *s) { pascal_type_print_method_args("3int4char", "m", s); }),
            "m (int, char)");
  EXPECT_EQ(printed([](ui_file *s) { pascal_type_print_method_args("10abcdefghij3int", "m", s); }),
            "m (abcdefghij, int)");
  EXPECT_EQ(printed([](ui_file *s) { pascal_type_print_method_args("__ct__", "Init", s); }),
            "Init");
  // A length running past the end of the name stops there.
  EXPECT_EQ(printed([](ui_file *s) { pascal_type_print_method_args("99ab", "m", s); }), "m (ab)");
}

TEST_F(Pascal, ValuePrinter)
{
  type *boolean = init_type(TYPE_CODE_BOOL, 1, TYPE_FLAG_UNSIGNED, "boolean", nullptr);
  EXPECT_EQ(value(boolean, {0}), "false");
  EXPECT_EQ(value(boolean, {1}), "true");
  EXPECT_EQ(value(boolean, {2}), "true (2)");

  type *range = create_range_type(nullptr, builtin_type_int, 1, 10);
  type *set = create_set_type(nullptr, range);
  // Members 1, 2, 3 and 5: bits 0, 1, 2 and 4 counted from the low bound.
  EXPECT_EQ(value(set, {0x17, 0}), "[1..3, 5]");
  EXPECT_EQ(value(set, {0, 0}), "[]");
  EXPECT_EQ(value(set, {0xff, 0x03}), "[1..10]");
  EXPECT_EQ(value(set, {0x41, 0x02}), "[1, 7, 10]");

  type *ch = init_type(TYPE_CODE_CHAR, 1, TYPE_FLAG_UNSIGNED, "char", nullptr);
  EXPECT_EQ(value(ch, {65}), "65 'A'");
  EXPECT_EQ(value(ch, {10}), "10 #10");

  type *bytes = array_of(named_int("byte", 1), 0, 3);
  std::vector<unsigned char> abc = {'a', 'b', 0, 'c'};
  stop_print_at_null = 1;
  EXPECT_EQ(value(bytes, abc), "'ab'");
  stop_print_at_null = 0;
  EXPECT_EQ(value(bytes, abc), "'ab'#0'c'");
  // Elements of the character type print one by one.
  EXPECT_EQ(value(array_of(ch, 0, 1), {'A', 'B'}), "{65 'A', 66 'B'}");

  type *integer = named_int("integer", 2);
  type *r = record({{"i", integer}, {"j", integer}});
  EXPECT_EQ(value(r, {1, 0, 0xfe, 0xff}), "{i = 1, j = -2}");
  // A damaged file's member that claims bytes past the record's four is
  // not read: its offset, its type's size or its bits lie outside.
  const struct {
    int bitpos, bitsize, length;
    const char *printed;
  } damaged[] = {
      {64, 0, 2, "{i = 1, j = <invalid member offset>}"},
      {-16, 0, 2, "{i = 1, j = <invalid member offset>}"},
      {16, 0, 0x80, "{i = 1, j = <invalid member offset>}"},
      {28, 8, 2, "{i = 1, j = <invalid bit field>}"},
      {16, 65, 2, "{i = 1, j = <invalid bit field>}"},
  };
  for (const auto &c : damaged) {
    type *bad = record({{"i", integer}, {"j", named_int("word", c.length)}});
    TYPE_LENGTH(bad) = 4;
    TYPE_FIELD_BITPOS(bad, 1) = c.bitpos;
    TYPE_FIELD_BITSIZE(bad, 1) = c.bitsize;
    EXPECT_EQ(value(bad, {1, 0, 0xfe, 0xff}), c.printed) << c.bitpos << " " << c.length;
  }

  // A class that is its own base class (a damaged file's reference)
  // nests to a bound instead of for ever.
  type *self = record({{"self", integer}, {"j", integer}});
  allocate_cplus_struct_type(self);
  TYPE_N_BASECLASSES(self) = 1;
  TYPE_FIELD_TYPE(self, 0) = self;
  TYPE_FIELD_BITPOS(self, 0) = 0;
  std::string nested = value(self, {1, 0, 2, 0});
  EXPECT_EQ(nested.substr(0, 12), "{<> = {<> = ");
  EXPECT_NE(nested.find("...}"), std::string::npos);
  EXPECT_EQ(nested.substr(nested.size() - 6), "j = 2}");

  type *e = init_type(TYPE_CODE_ENUM, 4, 0, nullptr, nullptr);
  TYPE_NFIELDS(e) = 2;
  TYPE_FIELDS(e) = (field *)xcalloc(2, sizeof(field));
  TYPE_FIELD_NAME(e, 0) = (char *)"red";
  TYPE_FIELD_NAME(e, 1) = (char *)"green";
  TYPE_FIELD_BITPOS(e, 1) = 1;
  EXPECT_EQ(value(e, {1, 0, 0, 0}), "green");
  EXPECT_EQ(value(e, {7, 0, 0, 0}), "7");
  type *member = init_type(TYPE_CODE_MEMBER, 4, 0, nullptr, nullptr);
  EXPECT_EQ(value(member, {0, 0, 0, 0}), "error: not implemented: member type in pascal_val_print");
}

} // namespace
