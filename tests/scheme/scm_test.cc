// The Scheme support as units: the datum reader's elements and errors,
// number conversion, the conversion of tagged words to integers, and the
// printing of tagged words and heap cells laid out in a fake memory of
// the program in the interpreter's encoding.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-utils.h"
#include "debugger/front/init.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/lang/scheme/scm-lang.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"
#include "debugger/targets/target.h"

namespace {

// The program's memory: 4-byte little-endian words at their addresses.
std::map<CORE_ADDR, unsigned char> memory;

int fake_read(CORE_ADDR addr, unsigned char *buf, int len)
{
  for (int i = 0; i < len; i++) {
    auto it = memory.find(addr + (CORE_ADDR)i);
    if (it == memory.end())
      return EIO;
    buf[i] = it->second;
  }
  return 0;
}

void poke(CORE_ADDR addr, uint32_t word)
{
  for (int i = 0; i < 4; i++)
    memory[addr + (CORE_ADDR)i] = (unsigned char)(word >> (8 * i));
}

void poke_text(CORE_ADDR addr, const std::string &text)
{
  for (size_t i = 0; i < text.size(); i++)
    memory[addr + (CORE_ADDR)i] = (unsigned char)text[i];
}

uint32_t inum(int n)
{
  return (uint32_t)((n << 2) + 2);
}

class Scheme : public ::testing::Test {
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

  void SetUp() override
  {
    set_language(language_scheme);
    saved_read_ = value_target.read_memory;
    value_target.read_memory = fake_read;
    saved_print_max_ = print_max;
    print_max = 200;
    memory.clear();
  }

  void TearDown() override
  {
    value_target.read_memory = saved_read_;
    print_max = saved_print_max_;
    set_language(language_c);
  }

  // The elements of the parsed TEXT, one word per operator:
  // "long:N" for a constant, "name:TEXT" for a name lookup, "var:NAME"
  // for a debugger variable.
  static std::string parse(const char *text)
  {
    expression *exp;
    try {
      exp = parse_exp_1(&text, nullptr, 0);
    } catch (const kiv_exception &e) {
      return "error: " + e.message;
    }
    std::string out;
    for (int i = 0; i < exp->nelts;) {
      if (!out.empty())
        out += " ";
      exp_opcode op = exp->elts[i].opcode;
      if (op == OP_LONG) {
        EXPECT_EQ(exp->elts[i + 1].type, builtin_type_scm);
        out += "long:" + std::to_string(exp->elts[i + 2].longconst);
        i += 4;
      } else if (op == OP_UNRESOLVED_NAME) {
        int len = (int)exp->elts[i + 1].longconst;
        out += "name:" + std::string(&exp->elts[i + 2].string, (size_t)len);
        i += 4 + BYTES_TO_EXP_ELEM(len + 1);
      } else if (op == OP_INTERNALVAR || op == OP_LAST) {
        out += "var";
        i += 3;
      } else {
        out += "op:" + std::to_string((int)op);
        i++;
      }
    }
    if (*text != '\0')
      out += " rest:" + std::string(text);
    free_expression(exp);
    return out;
  }

  static std::string error_of(const char *text)
  {
    try {
      free_expression(parse_expression(text));
    } catch (const kiv_exception &e) {
      return e.message;
    }
    return "";
  }

  static std::string show(LONGEST word)
  {
    ui_file *f = mem_fileopen();
    std::string text;
    try {
      scm_scmval_print(word, f, 0, 1, 0, 0);
      long len = 0;
      char *s = ui_file_xstrdup(f, &len);
      text = s;
      xfree(s);
    } catch (const kiv_exception &e) {
      text = std::string("error: ") + (e.message);
    }
    ui_file_delete(f);
    return text;
  }

  int (*saved_read_)(CORE_ADDR, unsigned char *, int) = nullptr;
  unsigned int saved_print_max_ = 0;
};

TEST_F(Scheme, NumberConversion)
{
  struct {
    const char *text;
    LONGEST word;
  } cases[] = {
      {"42", 170},
      {"-3", -10},
      {"#x1F", 126},
      {"#e#x10", 66},
      {"#b101", 22},
      {"+7", 30},
      {"0", 2},
      {"#o17", 62},
      {"#d9", 38},
      {"ff", SCM_BOOL_F},
      {"#b102", SCM_BOOL_F},
      {"#i5", SCM_BOOL_F},
      {"+", SCM_BOOL_F},
      {"-", SCM_BOOL_F},
      {"1.5", SCM_BOOL_F},
      {"#x#x1", SCM_BOOL_F},
      {"#e#e1", SCM_BOOL_F},
      {"#q1", SCM_BOOL_F},
      {"#x", SCM_BOOL_F},
      {"#x-", SCM_BOOL_F},
  };
  for (const auto &c : cases)
    EXPECT_EQ(scm_parse_number(c.text, (int)std::strlen(c.text)), c.word) << c.text;
}

TEST_F(Scheme, ReaderElements)
{
  struct {
    const char *text;
    const char *elements;
  } cases[] = {
      {"42", "long:170"},      {"  -3", "long:-10"},
      {"#x1F", "long:126"},    {"#e#x10", "long:66"},
      {"#b102", "name:#b102"}, {"#i5", "name:#i5"},
      {"+", "name:+"},         {"-", "name:-"},
      {"1.5", "name:1.5"},     {"#t", "long:9076"},
      {"#F", "long:8564"},     {"foo", "name:foo"},
      {",@x", "name:x"},       {"#| a #| b |# c |# 5", "long:22"},
      {"[vec]", "name:vec"},   {"car x", "name:car rest: x"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse(c.text), c.elements) << c.text;
  // Data that write nothing leave an empty expression, which the
  // expression layer refuses; the text after them is left over.
  for (const char *text : {"\"a string\"", "#\\a", "#*0101", ":key", "#{odd name}# 1"})
    EXPECT_EQ(parse(text).rfind("error: ", 0), 0u) << text;
  // The elements of a list are read in turn (the expression layer keeps
  // the last one as the expression's value).
  EXPECT_EQ(parse("(a ; note\n b)").rfind("name:b", 0), 0u);
  EXPECT_EQ(parse("#(1 2)").rfind("long:10", 0), 0u);
}

TEST_F(Scheme, ReaderErrors)
{
  struct {
    const char *text;
    const char *message;
  } cases[] = {
      {"(a b", "missing close paren"},
      {")", "unexpected #\\)"},
      {"]", "unexpected #\\]"},
      {"\"abc", "non-terminated string literal"},
      {"\"abc\\", "non-terminated string literal"},
      {"#| open", "unbalanced comment"},
      {"#| a #| b |#", "unbalanced comment"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(error_of(c.text), c.message) << c.text;
  // A quoted form is evaluated in the program at once: with no program
  // there is nothing to call.
  EXPECT_NE(error_of("'foo"), "");
  // Nesting deep enough to exhaust the stack is refused.
  std::string deep(100000, '(');
  EXPECT_EQ(error_of(deep.c_str()), "Expression nested too deeply.");
}

TEST_F(Scheme, Unpack)
{
  type *t = builtin_type_scm;
  auto unpack = [t](LONGEST word, int context) {
    unsigned char buf[4];
    for (int i = 0; i < 4; i++)
      buf[i] = (unsigned char)((ULONGEST)word >> (8 * i));
    return scm_unpack(t, buf, context);
  };
  EXPECT_EQ(unpack(22, TYPE_CODE_INT), 5);
  EXPECT_EQ(unpack(-2, TYPE_CODE_INT), -1);
  EXPECT_EQ(unpack(0x41f4, TYPE_CODE_INT), 65);
  EXPECT_EQ(unpack(SCM_BOOL_F, TYPE_CODE_INT), 0);
  EXPECT_EQ(unpack(SCM_BOOL_T, TYPE_CODE_INT), 1);
  EXPECT_EQ(unpack(SCM_BOOL_F, TYPE_CODE_BOOL), 0);
  EXPECT_EQ(unpack(22, TYPE_CODE_BOOL), 1);
  EXPECT_EQ(unpack(0x1000, TYPE_CODE_INT), 0x1000);
  // #<eof> is no number.
  bool raised = false;
  try {
    unpack((19 << 9) | 4, TYPE_CODE_INT);
  } catch (const kiv_exception &e) {
    raised = true;
    EXPECT_EQ(e.message, "Value can't be converted to integer.");
  }
  EXPECT_TRUE(raised);
  // unpack_long goes through the tags while Scheme is the language.
  unsigned char buf[4] = {22, 0, 0, 0};
  EXPECT_EQ(unpack_long(t, buf), 5);
  EXPECT_TRUE(is_scmvalue_type(t));
  EXPECT_FALSE(is_scmvalue_type(builtin_type_long));
}

TEST_F(Scheme, Immediates)
{
  struct {
    LONGEST word;
    const char *text;
  } cases[] = {
      {22, "5"},
      {-2, "-1"},
      {0x41f4, "#\\A"},
      {SCM_BOOL_F, "#f"},
      {SCM_BOOL_T, "#t"},
      {(0 << 9) | 4, "and"},
      {(15 << 9) | 4, "call-with-current-continuation"},
      {(20 << 9) | 4, "()"},
      {(21 << 9) | 4, "#<unspecified>"},
      {(3L << 20) | (1 << 19) | (2 << 8) | 0xfc, "#@2-3"},
      {(3L << 20) | (2 << 8) | 0xfc, "#@2+3"},
      {3, "#<unknown-immediate 0x3>"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(show(c.word), c.text) << c.word;
}

TEST_F(Scheme, HeapCells)
{
  // (1 2 3) at 0x1000; (1 . 2) at 0x1100.
  poke(0x1000, inum(1));
  poke(0x1004, 0x1008);
  poke(0x1008, inum(2));
  poke(0x100c, 0x1010);
  poke(0x1010, inum(3));
  poke(0x1014, (uint32_t)SCM_BOOL_F);
  poke(0x1100, inum(1));
  poke(0x1104, inum(2));
  // The symbol x, a string with a quote and a backslash, a vector.
  poke_text(0x2000, "xyz");
  poke(0x1200, (3 << 8) | 5);
  poke(0x1204, 0x2000);
  poke_text(0x2100, "a\"b\\");
  poke(0x1300, (4 << 8) | 13);
  poke(0x1304, 0x2100);
  poke(0x2200, inum(1));
  poke(0x2204, 0x41f4);
  poke(0x2208, (uint32_t)SCM_BOOL_T);
  poke(0x1400, (3 << 8) | 21);
  poke(0x1404, 0x2200);
  // A closure whose code cell 0x1500 holds the list (1 2 3).
  poke(0x1500, 0x1000);
  poke(0x1504, (uint32_t)SCM_BOOL_F);
  poke(0x1600, 0x1500 + 3);
  poke(0x1604, (uint32_t)SCM_BOOL_F);
  // Primitive procedure 5; an unknown cell kind.
  poke(0x1700, (5 << 8) | 85);
  poke(0x1704, 0);
  poke(0x1800, 15);
  poke(0x1804, 7);
  // A global cell holding 42, reached directly and as a pair's first
  // field; a pair whose global cell has no value.
  poke(0x1900, inum(42));
  poke(0x1904, inum(1));
  poke(0x1a00, 0x1900 + 1);
  poke(0x1a04, (uint32_t)SCM_BOOL_F);
  poke(0x1b00, 0);
  poke(0x1b04, 0);
  poke(0x1c00, 0x1b00 + 1);
  poke(0x1c04, (uint32_t)SCM_BOOL_F);
  // A global cell that refers to itself.
  poke(0x1d00, 0x1d00 + 1);

  struct {
    LONGEST word;
    const char *text;
  } cases[] = {
      {0x1000, "(1 2 3)"},
      {0x1100, "(1 . 2)"},
      {0x1200, "xyz"},
      {0x1300, "\"a\\\"b\\\\\""},
      {0x1400, "#(1 #\\A #t)"},
      {0x1600, "#<CLOSURE 1 2 3>"},
      {0x1700, "#<primitive-procedure #5>"},
      {0x1800, "#<unknown-type (0xf . 0x7) @ 0x1800>"},
      {0x1900 + 1, "42"},
      {0x1a00, "(42)"},
      {0x1c00, "#<latte ??? #X1c00>"},
      {0x7ff0, "error: Cannot access memory at address 0x7ff0"},
      {0x1d00 + 1, "error: Chain of global cells at 0x1d01 does not end."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(show(c.word), c.text) << std::hex << c.word;

  print_max = 2;
  EXPECT_EQ(show(0x1000), "(1 2 ...)");
  EXPECT_EQ(show(0x1300), "\"a\\\"...\"");
}

TEST_F(Scheme, DeepNestingPrintsDots)
{
  // (1 (1 (1 ...))) nested ten deep: each level is a cell holding 1 and
  // a cell holding the level below.
  CORE_ADDR prev = 0;
  for (int i = 0; i < 10; i++) {
    CORE_ADDR head = 0x3000 + (CORE_ADDR)i * 0x20, second = head + 0x10;
    poke(head, inum(1));
    poke(head + 4, i == 0 ? (uint32_t)SCM_BOOL_F : second);
    poke(second, prev);
    poke(second + 4, (uint32_t)SCM_BOOL_F);
    prev = head;
  }
  LONGEST next = (LONGEST)prev;
  std::string text = show((LONGEST)next);
  EXPECT_NE(text.find("..."), std::string::npos) << text;
  EXPECT_EQ(text.rfind("(1 ", 0), 0u) << text;
}

} // namespace
