// Objective-C as units: the method notation of run-time method symbols,
// the parsing of method and selector texts, the literal printers, and the
// expression parser's elements and errors (without a program: no class
// or selector can be found, so message expressions stop at their
// selector).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-utils.h"
#include "debugger/front/init.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/lang/objc/objc-lang.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"
#include "debugger/targets/target.h"

namespace {

// Runs the debugger's Objective-C code without a program. Start-up happens once per process, while
// the language and print limits, which are globals, are set before each test and put back after
// it. The static helpers turn results into strings, so that the tables below can compare text.
class ObjC : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    // Googletest runs the suite's set-up again when tests are repeated, and the debugger's tables
    // are to be filled once per process.
    static bool started = false;
    if (started)
      return;
    started = true;
    // The streams share one in-memory file and are set before the initialisers run, so output from
    // those does not reach the terminal.
    kiv_stdout = kiv_stderr = kiv_stdlog = kiv_stdtarg = mem_fileopen();
    init_cmd_lists();
    initialize_targets();
    initialize_utils();
    initialize_all_files();
    initialize_current_architecture();
    init_cli_cmds();
  }

  void SetUp() override
  {
    set_language(language_objc);
    saved_print_max_ = print_max;
    saved_repeats_ = repeat_count_threshold;
    // LiteralPrinting depends on these two: its runs of 20 and 12 characters must exceed the
    // repeat threshold of 10, and its longer strings must stay below the print limit.
    print_max = 200;
    repeat_count_threshold = 10;
  }

  void TearDown() override
  {
    print_max = saved_print_max_;
    repeat_count_threshold = saved_repeats_;
    // These two are reset to fixed values, not saved ones; a test that changes them need not
    // restore them itself.
    sevenbit_strings = 0;
    input_radix = 10;
    set_language(language_c);
  }

  // A null result, meaning the name is no method symbol, becomes "(none)". The returned text
  // belongs to the caller, so it is copied before it is freed.
  static std::string demangled(const char *name)
  {
    char *d = objc_demangle(name, 0);
    std::string s = d != nullptr ? d : "(none)";
    xfree(d);
    return s;
  }

  static std::string printstr(const std::string &s)
  {
    ui_file *f = mem_fileopen();
    // The length is passed apart from the text, so a string that contains a zero byte reaches the
    // printer whole.
    objc_print_string(f, (const unsigned char *)s.data(), (unsigned int)s.size(), 1, 0);
    long len = 0;
    // The text is a separate allocation and is freed on its own; the stream is deleted as well.
    char *text = ui_file_xstrdup(f, &len);
    std::string out = text;
    xfree(text);
    ui_file_delete(f);
    return out;
  }

  // The opcodes of the parsed TEXT with their operands: "long:TYPE:N",
  // "sel:TEXT", or the opcode number.
  static std::string parse(const char *text)
  {
    expression *exp;
    // A failed parse hands back no expression, so this path returns without freeing one.
    try {
      exp = parse_expression(text);
    } catch (const kiv_exception &e) {
      return "error: " + e.message;
    }
    std::string out;
    // There is no step in the loop head, because each branch moves on by the size of its own
    // element group. A wrong size would make the next operand read as an opcode.
    for (int i = 0; i < exp->nelts;) {
      if (!out.empty())
        out += " ";
      exp_opcode op = exp->elts[i].opcode;
      if (op == OP_LONG) {
        type *t = exp->elts[i + 1].type;
        out += std::string("long:") + (TYPE_NAME(t) ? TYPE_NAME(t) : "?") + ":" +
               std::to_string(exp->elts[i + 2].longconst);
        // Four elements: the opcode, the type, the value and the opcode again, which lets the
        // group be found from either end.
        i += 4;
      } else if (op == OP_OBJC_SEL_NAME || op == OP_OBJC_STRING) {
        int len = (int)exp->elts[i + 1].longconst;
        out += std::string(op == OP_OBJC_SEL_NAME ? "sel:" : "nsstring:") +
               std::string(&exp->elts[i + 2].string, (size_t)len);
        // The four are the opcode and the length, each stored before and after the text. The text
        // takes as many whole elements as its bytes need, with 1 added for the terminating zero.
        i += 4 + BYTES_TO_EXP_ELEM(len + 1);
      } else if (op == OP_INTERNALVAR) {
        out += "var";
        i += 3;
      } else if (op == UNOP_CAST || op == OP_TYPE) {
        type *t = exp->elts[i + 1].type;
        out += std::string(op == OP_TYPE ? "type:" : "cast:") + (TYPE_NAME(t) ? TYPE_NAME(t) : "?");
        i += 3;
      } else {
        // Prints one element as a number and moves on by one. The array opcode's group passes
        // through here piece by piece: "hi" gives 54 0 2 54, the opcode on both sides of the
        // bounds 0 and 2.
        out += std::to_string((int)op);
        i++;
      }
    }
    free_expression(exp);
    return out;
  }

  // Returns the parser's message, or an empty string when the text parses; a successful parse is
  // freed at once.
  static std::string error_of(const char *text)
  {
    try {
      free_expression(parse_expression(text));
    } catch (const kiv_exception &e) {
      return e.message;
    }
    return "";
  }

  unsigned int saved_print_max_ = 0, saved_repeats_ = 0;
};

TEST_F(ObjC, MethodNotation)
{
  // The letter gives the sign, i for - and c for +. An empty category leaves two underscores after
  // the class, and a third one belongs to the selector, as in _private. Later underscores become
  // colons: _c_Foo_Cat_set_value_ reads as +[Foo(Cat) set:value:]. A name without a selector, or
  // with another letter, is refused.
  struct {
    const char *mangled;
    const char *natural;
  } cases[] = {
      {"_i_Foo__bar_", "-[Foo bar:]"},
      {"_c_Foo_Cat_set_value_", "+[Foo(Cat) set:value:]"},
      {"_i_Foo__init", "-[Foo init]"},
      {"_i_Foo__add_to_", "-[Foo add:to:]"},
      {"_i___Foo__bar", "-[__Foo bar]"},
      {"_i_Foo___private", "-[Foo _private]"},
      {"main", "(none)"},
      {"_i_", "(none)"},
      {"_i_Foo", "(none)"},
      {"_c_Foo_Cat", "(none)"},
      {"_x_Foo__bar", "(none)"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(demangled(c.mangled), c.natural) << c.mangled;
}

TEST_F(ObjC, ParseMethod)
{
  // Blanks inside a selector are dropped, so "set: x:" gives set:x:, and rest starts after the
  // closing quote and the blanks behind it. The refused texts have an open quote, an open
  // category, a missing bracket and a dot in the selector.
  struct {
    const char *text;
    bool ok;
    char type;
    const char *cls, *category, *selector, *rest;
  } cases[] = {
      {"'-[Foo(Bar) set: x:]' rest", true, '-', "Foo", "Bar", "set:x:", "rest"},
      {"+[Foo alloc]", true, '+', "Foo", nullptr, "alloc", ""},
      {"[Foo bar:]", true, 0, "Foo", nullptr, "bar:", ""},
      {"'-[Foo bar]", false, 0, nullptr, nullptr, nullptr, nullptr},
      {"-[Foo(Bar set:]", false, 0, nullptr, nullptr, nullptr, nullptr},
      {"-Foo bar]", false, 0, nullptr, nullptr, nullptr, nullptr},
      {"-[Foo bar.baz]", false, 0, nullptr, nullptr, nullptr, nullptr},
  };
  for (const auto &c : cases) {
    // The parser takes a writable char pointer, so it gets a copy and not the literal. The copy
    // has to outlive the checks, since the results may point into it.
    std::string buf = c.text;
    // Starts as a character no case expects, so the 0 for a method without a sign must have been
    // written by the parser.
    char type = 'x';
    char *cls = nullptr, *category = nullptr, *selector = nullptr;
    char *rest = parse_method(&buf[0], &type, &cls, &category, &selector);
    ASSERT_EQ(rest != nullptr, c.ok) << c.text;
    if (!c.ok)
      continue;
    EXPECT_EQ(type, c.type) << c.text;
    EXPECT_STREQ(cls, c.cls) << c.text;
    EXPECT_STREQ(category, c.category) << c.text;
    EXPECT_STREQ(selector, c.selector) << c.text;
    EXPECT_STREQ(rest, c.rest) << c.text;
  }
}

TEST_F(ObjC, ParseSelector)
{
  // Quotes and blanks around a selector are removed and blanks inside it dropped. A parenthesis or
  // a dot makes the text no selector.
  struct {
    const char *text;
    const char *selector; // null: no selector
  } cases[] = {
      {"initWithFrame:display:", "initWithFrame:display:"},
      {"  'set: x:' ", "set:x:"},
      {"foo(bar)", nullptr},
      {"a.b", nullptr},
  };
  for (const auto &c : cases) {
    std::string buf = c.text;
    char *selector = nullptr;
    char *rest = parse_selector(&buf[0], &selector);
    // On failure the return value alone is checked; the selector has no meaning then.
    if (c.selector == nullptr) {
      EXPECT_EQ(rest, nullptr) << c.text;
    } else {
      ASSERT_NE(rest, nullptr) << c.text;
      EXPECT_STREQ(selector, c.selector) << c.text;
      EXPECT_STREQ(rest, "") << c.text;
    }
  }
}

TEST_F(ObjC, SelectorOrder)
{
  // A blank or a bracket ends a selector, so "bar" is compared with "bar:" here and the shorter
  // one sorts first. The next check has two different end characters and must compare equal.
  EXPECT_EQ(objc_selector_compare_text("bar]", "bar: x]"), -1);
  EXPECT_EQ(objc_selector_compare_text("bar ", "bar]"), 0);
  EXPECT_GT(objc_selector_compare_text("baz", "bar"), 0);
  EXPECT_LT(objc_selector_compare_text("[Base x", "[Foo y"), 0);
}

TEST_F(ObjC, LiteralPrinting)
{
  EXPECT_EQ(printstr("a\tb"), "\"a\\tb\"");
  EXPECT_EQ(printstr(std::string(20, 'x')), "'x' <repeats 20 times>");
  // A run above the threshold leaves the quoted text and forms a piece of its own, with the text
  // on both sides quoted separately and joined by commas.
  EXPECT_EQ(printstr("ab" + std::string(12, 'z') + "c"), "\"ab\", 'z' <repeats 12 times>, \"c\"");
  // The five bytes are q, a double quote, a backslash, escape and bell; the last four print as
  // escapes.
  EXPECT_EQ(printstr(std::string("q\"\\\x1b\x07", 5)), "\"q\\\"\\\\\\e\\a\"");
  // A lone zero byte counts as a terminator and is not printed, although the length given is 1.
  EXPECT_EQ(printstr(std::string("\0", 1)), "\"\"");
  EXPECT_EQ(printstr("\xe9"), "\"\xe9\"");
  // From here on bytes above 127 print in octal: 0xe9 is 233, or 3 * 64 + 5 * 8 + 1, hence \351.
  sevenbit_strings = 1;
  EXPECT_EQ(printstr("\xe9"), "\"\\351\"");
  // The limit counts characters of the string, not quotes or dots; the dots stand outside the
  // quotes to show that text was cut.
  print_max = 3;
  EXPECT_EQ(printstr("abcdef"), "\"abc\"...");
}

TEST_F(ObjC, ParserElements)
{
  // A constant gets the first type that holds it: 4294967295 still fits unsigned int, and one more
  // needs long long. The @ operator binds more loosely than + but tighter than <<. A string
  // literal becomes an array with its terminating zero, so "hi" has bounds 0 to 2. Blanks inside
  // @selector( x ) are kept.
  struct {
    const char *text;
    const char *elements;
  } cases[] = {
      {"4294967295", "long:unsigned int:4294967295"},
      {"4294967296", "long:long long:4294967296"},
      {"0x7fffffff", "long:int:2147483647"},
      {"'a'", "long:char:97"},
      {"@selector(foo:bar:)", "sel:foo:bar:"},
      {"@selector( x )", "sel: x "},
      {"sizeof (int)", "long:int:4"},
      {"(char) 65", "cast:char long:int:65"},
      {"unsigned long", "type:unsigned long"},
      // In prefix order: x@(3+1), then (x@3)<<1.
      {"$a@3+1", "20 var 1 long:int:3 long:int:1"},
      {"$a@3<<1", "7 20 var long:int:3 long:int:1"},
      {"1 ? 2 : 3", "38 long:int:1 long:int:2 long:int:3"},
      {"-$a", "57 var"},
      {"\"hi\"", "54 0 2 54 long:char:104 long:char:105 long:char:0"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse(c.text), c.elements) << c.text;
}

// An operand after a selector literal or a string object is read from
// where the literal ends: the comma's value is its right-hand side, and
// arithmetic on the selector's address finds its other operand.
TEST_F(ObjC, OperandsAfterALiteral)
{
  // With no program a selector's address is 0, so (0 % 3) << 1 gives 0 and @selector(x) + 4 gives
  // 4. Other results would mean that an operand was read from the wrong element.
  struct {
    const char *text;
    LONGEST value;
  } cases[] = {
      {"@selector(foo:), 7", 7},
      {"@selector(foo:bar:), 2 + 3", 5},
      {"(long) @selector(foo:bar:) % 3 << 1", 0},
      {"(long) (@selector(x) + 4)", 4},
      // A string object in the branch not taken is stepped over.
      {"0 ? @\"abc\" : 7", 7},
  };
  for (const auto &c : cases) {
    expression *exp = parse_expression(c.text);
    LONGEST v = value_as_long(evaluate_expression(exp));
    free_expression(exp);
    EXPECT_EQ(v, c.value) << c.text;
  }
  // Only the type is wanted: the operands still line up, and arithmetic on
  // the selector itself is refused, not run on whatever follows it.
  expression *exp = parse_expression("@selector(foo:bar:), 7");
  // The comma's type is that of its right side, the int 7, which is found only when the selector's
  // elements are stepped over in full.
  EXPECT_EQ(TYPE_CODE(VALUE_TYPE(evaluate_type(exp))), TYPE_CODE_INT);
  free_expression(exp);
  exp = parse_expression("@selector(foo:bar:) % 3 << 1, 'a'");
  std::string message;
  try {
    // The comma binds loosest, so the remainder on the selector is checked first and raises the
    // error, although the type of 'a' is all that the whole expression needs.
    evaluate_type(exp);
  } catch (const kiv_exception &e) {
    message = e.message;
  }
  // The error leaves the expression with its caller, so it is freed here whether or not evaluation
  // threw.
  free_expression(exp);
  EXPECT_EQ(message, "Argument to arithmetic operation not a number or boolean.");
}

TEST_F(ObjC, ParserErrors)
{
  // Number suffixes are refused with the whole token in the message. An open quote gives different
  // errors by length: 'ab is an unmatched quote, while 'a is a bad character constant. Message
  // keywords are joined before the lookup, so setX: 1 y: 2 looks for setX:y:, and extra arguments
  // after commas add nothing to the name. An empty message means that the text parses.
  struct {
    const char *text;
    const char *message;
  } cases[] = {
      {"10L", "Invalid number \"10L\"."},
      {"12u", "Invalid number \"12u\"."},
      {"1.5f", "Invalid number \"1.5f\"."},
      {"0x1fUL", "Invalid number \"0x1fUL\"."},
      {"1.2.3", "Invalid number \"1.2.3\"."},
      {"99999999999999999999", "Numeric constant too large."},
      {"@selector", "Missing '(' in @selector(...)"},
      {"@selector(", "Missing ')' in @selector(...)"},
      {"@selector(abc", "Missing ')' in @selector(...)"},
      {"\"abc", "Unterminated string in expression."},
      {"''", "Empty character constant."},
      {"'ab", "Unmatched single quote."},
      {"'", "Unmatched single quote."},
      {"'\\", "Unmatched single quote."},
      {"'a", "Invalid character constant."},
      {"#", "Invalid character '#' in expression."},
      {"1 +", "A syntax error near end of expression."},
      {"(1 2)", "A syntax error in expression, near `)'."},
      {"[1 description]", "Can't find selector \"description\""},
      {"[1 setX: 1 y: 2]", "Can't find selector \"setX:y:\""},
      {"[1 foo: 1, 2, 3]", "Can't find selector \"foo:\""},
      {"nosuch", "No symbol table is loaded.  Use the \"file\" command."},
      // Members qualified by a type that is no structure, after '.' and
      // "->" and alone; a type's name alone after '.' names a member and
      // parses.
      {"$a.char::x", "`char' is not defined as an aggregate type."},
      {"$a->char::x", "`char' is not defined as an aggregate type."},
      {"char::x", "`char' is not defined as an aggregate type."},
      {"$a.char", ""},
      {"$a.char::", "A syntax error near end of expression."},
      {"$a->struct nosuch::x", "No struct type named nosuch."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(error_of(c.text), c.message) << c.text;
  // Nesting this deep has to end in an error, not exhaust the stack. The message quotes what is
  // still unread: 10001 of the 20000 parentheses are consumed, so 9999 remain.
  std::string deep(20000, '(');
  EXPECT_EQ(error_of(deep.c_str()),
            "A parser stack overflow in expression, near `" + deep.substr(10001) + "'.");
}

TEST_F(ObjC, NoProgramNoRuntime)
{
  // Without a running program nothing is called and nothing is found.
  EXPECT_EQ(lookup_objc_class("Foo"), 0u);
  // Zero means not found, which is also why the selector literals above evaluate to 0.
  EXPECT_EQ(lookup_child_selector("bar:"), 0u);
  EXPECT_EQ(value_nsstring("x", 2), nullptr);
  std::vector<objc_method_ref> syms;
  // Both counts start at 1, so the zeros checked below must have been stored by find_imps.
  unsigned int nsym = 1, ndebug = 1;
  const char *text = "-[Foo bar:]";
  // The two sides are compared as pointers: a well-formed method without matches gives back the
  // very text passed in, whereas null is kept for text that is no method or selector, such as
  // "a.b".
  EXPECT_EQ(find_imps(nullptr, nullptr, text, &syms, &nsym, &ndebug), text);
  EXPECT_EQ(nsym, 0u);
  EXPECT_EQ(ndebug, 0u);
  EXPECT_EQ(find_imps(nullptr, nullptr, "a.b", &syms, &nsym, &ndebug), nullptr);
}

} // namespace
