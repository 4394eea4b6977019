// Java as units: primitive types by name and descriptor, descriptor
// names, the character escapes, the class-part helpers, and the
// expression parser's elements and errors.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-utils.h"
#include "debugger/front/init.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/java/jv-lang.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/targets/target.h"

namespace {

class Java : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    static bool started = false;
    if (started)
      return;
    started = true;
    kiv_stdout = kiv_stderr = kiv_stdlog = kiv_stdtarg = mem_fileopen();
    init_cmd_lists();
    initialize_targets();
    initialize_utils();
    initialize_all_files();
    initialize_current_architecture();
    init_cli_cmds();
  }

  void SetUp() override { set_language(language_java); }

  void TearDown() override
  {
    input_radix = 10;
    set_language(language_c);
  }

  static std::string message_of(const std::function<void()> &f)
  {
    try {
      f();
    } catch (const kiv_exception &e) {
      return e.message;
    }
    return "";
  }

  static std::string emit(int c)
  {
    ui_file *f = mem_fileopen();
    java_emitchar(c, f, '"');
    long len = 0;
    char *text = ui_file_xstrdup(f, &len);
    std::string out = text;
    xfree(text);
    ui_file_delete(f);
    return out;
  }

  static std::string type_name(type *t)
  {
    return t != nullptr && TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : "(none)";
  }

  // The elements of the parsed TEXT: "long:TYPE:N", "double:TYPE",
  // "cast:TYPE", "type:TYPE", "string:TEXT", or the opcode number.
  static std::string parse(const char *text)
  {
    expression *exp;
    try {
      exp = parse_expression(text);
    } catch (const kiv_exception &e) {
      return "error: " + e.message;
    }
    std::string out;
    for (int i = 0; i < exp->nelts;) {
      if (!out.empty())
        out += " ";
      exp_opcode op = exp->elts[i].opcode;
      if (op == OP_LONG) {
        out += "long:" + type_name(exp->elts[i + 1].type) + ":" +
               std::to_string(exp->elts[i + 2].longconst);
        i += 4;
      } else if (op == OP_DOUBLE) {
        out += "double:" + type_name(exp->elts[i + 1].type);
        i += 4;
      } else if (op == UNOP_CAST || op == OP_TYPE) {
        type *t = exp->elts[i + 1].type;
        std::string name = type_name(t);
        if (TYPE_CODE(t) == TYPE_CODE_ARRAY)
          name = type_name(TYPE_TARGET_TYPE(t)) + "[]";
        out += std::string(op == OP_TYPE ? "type:" : "cast:") + name;
        i += 3;
      } else if (op == OP_STRING) {
        int len = (int)exp->elts[i + 1].longconst;
        out += "string:" + std::string(&exp->elts[i + 2].string, (size_t)len);
        i += 4 + BYTES_TO_EXP_ELEM(len + 1);
      } else if (op == OP_INTERNALVAR) {
        out += "var";
        i += 3;
      } else {
        out += std::to_string((int)op);
        i++;
      }
    }
    free_expression(exp);
    return out;
  }
};

TEST_F(Java, PrimitiveTypes)
{
  EXPECT_EQ(java_primitive_type_from_name("int", 3), java_int_type);
  EXPECT_EQ(java_primitive_type_from_name("boolean", 7), java_boolean_type);
  EXPECT_EQ(java_primitive_type_from_name("integer", 7), nullptr);
  EXPECT_EQ(java_primitive_type_from_name("in", 2), nullptr);
  EXPECT_EQ(java_primitive_type_from_name("int[]", 3), java_int_type);
  const char letters[] = "BCDFIJSVZ";
  const char *names[] = {"byte", "char",  "double", "float",  "int",
                         "long", "short", "void",   "boolean"};
  for (int i = 0; letters[i] != '\0'; i++)
    EXPECT_EQ(type_name(java_primitive_type(letters[i])), names[i]);
  EXPECT_EQ(message_of([] { java_primitive_type('Q'); }),
            "unknown signature 'Q' for primitive type");
  EXPECT_EQ(TYPE_LENGTH(java_char_type), 2);
  EXPECT_TRUE(TYPE_UNSIGNED(java_char_type));
  EXPECT_EQ(TYPE_LENGTH(java_long_type), 8);
  EXPECT_EQ(java_array_type(java_int_type, 0), java_int_type);
  type *two = java_array_type(java_int_type, 2);
  EXPECT_EQ(TYPE_CODE(two), TYPE_CODE_ARRAY);
  EXPECT_EQ(TYPE_CODE(TYPE_TARGET_TYPE(two)), TYPE_CODE_ARRAY);
  EXPECT_EQ(TYPE_TARGET_TYPE(TYPE_TARGET_TYPE(two)), java_int_type);
}

// A damaged file's references that lead back to themselves end in an
// unknown type instead of a printer that never returns; references to
// references to a class print the class.
TEST_F(Java, TypePrinterReferences)
{
  auto ptype = [](type *t) {
    ui_file *f = mem_fileopen();
    java_print_type(t, "", f, 1, 0);
    long length;
    char *text = ui_file_xstrdup(f, &length);
    std::string out = text;
    xfree(text);
    ui_file_delete(f);
    return out;
  };
  type *loop = init_type(TYPE_CODE_PTR, 4, 0, nullptr, nullptr);
  TYPE_TARGET_TYPE(loop) = loop;
  EXPECT_EQ(ptype(loop), "<type unknown>");
  type *object = init_type(TYPE_CODE_STRUCT, 8, 0, "java.lang.Object", nullptr);
  TYPE_TAG_NAME(object) = (char *)"java.lang.Object";
  type *twice = init_type(TYPE_CODE_PTR, 4, 0, nullptr, nullptr);
  TYPE_TARGET_TYPE(twice) = lookup_pointer_type(object);
  EXPECT_EQ(ptype(twice), "class java.lang.Object {\n    <no data fields>\n}");
}

// A damaged file's class whose base is no class at all (an integer type,
// without class data): the base is printed without bases or field flags
// of its own, and the class is no object type.
TEST_F(Java, BaseThatIsNoClass)
{
  type *plain = init_type(TYPE_CODE_INT, 4, 0, "Plain", nullptr);
  type *derived = init_composite_type(nullptr, TYPE_CODE_STRUCT);
  append_composite_type_field(derived, "Plain", plain);
  append_composite_type_field(derived, "x", java_int_type);
  allocate_cplus_struct_type(derived);
  TYPE_N_BASECLASSES(derived) = 1;
  TYPE_TAG_NAME(derived) = (char *)"Derived";
  EXPECT_EQ(is_object_type(lookup_pointer_type(derived)), 0);
  unsigned char bytes[8] = {0, 0, 0, 0, 5, 0, 0, 0};
  ui_file *f = mem_fileopen();
  java_val_print(derived, bytes, 0, 0, f, 0, 0, 0, 0);
  long length;
  char *text = ui_file_xstrdup(f, &length);
  std::string out = text;
  xfree(text);
  ui_file_delete(f);
  EXPECT_EQ(out, "{<Plain> = {}, x: 5}");
}

TEST_F(Java, DescriptorNames)
{
  struct {
    const char *descriptor;
    const char *name;
  } cases[] = {
      {"[[Ljava/lang/String;", "java.lang.String[][]"},
      {"[I", "int[]"},
      {"I", "int"},
      {"Lpkg/Foo;", "pkg.Foo"},
      {"[Lpkg/Foo", "pkg.Foo[]"},
      {"[[[Z", "boolean[][][]"},
  };
  for (const auto &c : cases) {
    char *name = java_demangle_type_signature(c.descriptor);
    EXPECT_STREQ(name, c.name) << c.descriptor;
    xfree(name);
  }
  EXPECT_EQ(message_of([] { xfree(java_demangle_type_signature("[Q")); }),
            "unknown signature 'Q' for primitive type");
}

TEST_F(Java, EscapesAndClassParts)
{
  EXPECT_EQ(emit(0x263a), "\\u263a");
  EXPECT_EQ(emit('\t'), "\\t");
  EXPECT_EQ(emit('\''), "\\'");
  EXPECT_EQ(emit('\\'), "\\\\");
  EXPECT_EQ(emit('"'), "\"");
  EXPECT_EQ(emit('a'), "a");
  EXPECT_EQ(emit(1), "\\u0001");
  const char *text = "pkg.Cls.meth(int)";
  EXPECT_EQ(java_last_dot_before_args(text), text + 7);
  EXPECT_EQ(java_last_dot_before_args("meth(int)"), nullptr);
  EXPECT_EQ(java_last_dot_before_args("pkg.Cls"), nullptr);
  EXPECT_EQ(java_last_dot_before_args(".meth(int)"), nullptr);
}

TEST_F(Java, ParserElements)
{
  struct {
    const char *text;
    const char *elements;
  } cases[] = {
      {"0x80000000", "long:int:2147483648"},
      {"0x80000001", "long:uint64_t:2147483649"},
      {"123L", "long:long:123"},
      {"'x'", "long:char:120"},
      {"1.5", "double:double"},
      {"true", "long:boolean:1"},
      {"(int) 5", "cast:int long:int:5"},
      {"(int[]) 5", "cast:int[] long:int:5"},
      {"int", "type:int"},
      {"long[]", "type:long[]"},
      {"\"abc\"", "string:abc"},
      // In prefix order.
      {"1 + 2 * 3", "1 long:int:1 3 long:int:2 long:int:3"},
      {"- 1", "57 long:int:1"},
      {"$a = 1 + 2", "21 var 1 long:int:1 long:int:2"},
      {"$a += 1", "30 1 30 var long:int:1"},
      {"(1)", "long:int:1"},
      {"1 ? 2 : 3", "38 long:int:1 long:int:2 long:int:3"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse(c.text), c.elements) << c.text;
  input_radix = 16;
  EXPECT_EQ(parse("abc"), "long:int:2748");
}

TEST_F(Java, ParserErrors)
{
  struct {
    const char *text;
    const char *message;
  } cases[] = {
      {"1.5f", "Invalid number \"1.5f\""},
      {"12q", "Invalid number \"12q\""},
      {"99999999999999999999", "Numeric constant too large"},
      {"\"abc", "Unterminated string in expression"},
      {"''", "Empty character constant"},
      {"'ab", "Unmatched single quote"},
      {"'", "Unmatched single quote"},
      {"'\\", "Unmatched single quote"},
      {"'a", "Invalid character constant"},
      {"#", "Invalid character '#' in expression"},
      {"new Foo()", "FIXME - ClassInstanceCreationExpression"},
      {"new int[3]", "FIXME - ArrayCreationExpression"},
      {"($a + 1) $b", "Invalid cast expression"},
      {"$a.m()", "Form of method invocation not implemented"},
      {"super.m()", "Form of method invocation not implemented"},
      {"$a = $b = $c", "syntax error: near `= $c'"},
      {"1 = 2", "syntax error: near `= 2'"},
      {"1 +", "syntax error: near `'"},
      {"nosuch", "No symbol table is loaded.  Use the \"file\" command"},
      {"(Nosuch[]) 1", "No class named `Nosuch'"},
      {"a.b", "unknown type `a.b'"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(message_of([&] { free_expression(parse_expression(c.text)); }), c.message) << c.text;
  // A string literal parses but cannot be made in the program.
  EXPECT_EQ(message_of([] {
              expression *exp = parse_expression("\"abc\"");
              try {
                evaluate_expression(exp);
              } catch (...) {
                free_expression(exp);
                throw;
              }
              free_expression(exp);
            }),
            "not implemented - java_value_string");
  std::string deep(20000, '(');
  EXPECT_EQ(message_of([&] { free_expression(parse_expression(deep.c_str())); }).substr(0, 22),
            "parser stack overflow:");
}

} // namespace
