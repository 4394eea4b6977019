// The shared support of the language unit tests.

#include "tests/fortran/lang-test-support.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-utils.h"
#include "debugger/front/init.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/expr/expprint.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"
#include "debugger/targets/target.h"
#include "debugger/base/ui/ui-file.h"

// Gives the language tests a started debugger, known settings and text forms of its results.
// Start-up runs once per process, while SetUp and TearDown save and restore the globals around
// each test. printed() captures stream output and turns a raised debugger error into text. dump()
// renders a parsed expression by walking its flat element array: walk() and operands() call each
// other and share one position, which must end exactly at the element count.
void LangTest::SetUpTestSuite()
{
  // The framework calls this once for each test suite, so without the flag a program with several
  // suites would run the initializers again.
  static bool started = false;
  if (started)
    return;
  started = true;
  // The four global streams share one memory file, assigned before the initializers run so that
  // anything they print has somewhere to go.
  ui_file *out = mem_fileopen();
  kiv_stdout = kiv_stderr = kiv_stdlog = kiv_stdtarg = out;
  init_cmd_lists();
  initialize_targets();
  initialize_utils();
  initialize_all_files();
  initialize_current_architecture();
  init_cli_cmds();
}

void LangTest::SetUp()
{
  KivStateTest::SetUp();
  // The old values must be read before the fixed ones below replace them. Expected texts rely on
  // those: a run of 20 equal characters is folded because the threshold is 10.
  saved_print_max_ = print_max;
  saved_repeats_ = repeat_count_threshold;
  saved_language_ = current_language->language;
  saved_input_radix_ = input_radix;
  print_max = 200;
  repeat_count_threshold = 10;
  input_radix = 10;
}

void LangTest::TearDown()
{
  // This class undoes its own changes first and leaves the base class for last, the reverse of
  // SetUp.
  print_max = saved_print_max_;
  repeat_count_threshold = saved_repeats_;
  input_radix = saved_input_radix_;
  set_language(saved_language_);
  free_all_values();
  KivStateTest::TearDown();
}

std::string LangTest::printed(const std::function<void(ui_file *)> &f)
{
  ui_file *stream = mem_fileopen();
  std::string text;
  try {
    f(stream);
    text = contents(stream);
  } catch (const kiv_exception &e) {
    // The text is read again because the assignment in the try block was skipped. What the
    // callback wrote before failing is kept, giving results such as "real*4 a(error: ...".
    text = contents(stream) + "error: " + e.message;
  }
  ui_file_delete(stream);
  return text;
}

namespace {

std::string type_label(type *t)
{
  if (t == nullptr)
    return "?";
  return TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : "<anon>";
}

// The operator is at pc, the length at pc + 1, and the bytes start at pc + 2 and run on through
// the following elements. Using the stored length keeps embedded zero bytes.
std::string string_operand(expression *exp, int pc)
{
  LONGEST len = exp->elts[pc + 1].longconst;
  return std::string(&exp->elts[pc + 2].string, (size_t)len);
}

// Counts elements, not bytes: two ahead of the text and two behind it, plus as many as the text
// and its terminating zero fill.
int string_length(expression *exp, int pc)
{
  return 4 + BYTES_TO_EXP_ELEM((int)exp->elts[pc + 1].longconst + 1);
}

// Declared ahead because operands() and walk() call each other.
void walk(expression *exp, int *pos, std::string &out);

// Each walk() leaves the position at the start of the next operand, so the operands have to be
// taken in order. A count of 0 still prints an empty pair of parentheses.
void operands(expression *exp, int *pos, int n, std::string &out)
{
  out += "(";
  for (int i = 0; i < n; i++) {
    if (i > 0)
      out += ", ";
    walk(exp, pos, out);
  }
  out += ")";
}

// One subexpression in prefix order.
void walk(expression *exp, int *pos, std::string &out)
{
  // An operator may claim more operands than the array holds; the marker is written instead of
  // reading past the end.
  if (*pos >= exp->nelts) {
    out += "<end>";
    return;
  }
  // pc stays at the operator while *pos moves on. Each case must step *pos over its own elements
  // before it walks operands, or they would be read from the wrong place.
  int pc = *pos;
  int op = exp->elts[pc].opcode;
  const char *name = op_name_standard(op);
  std::string opname = name != nullptr ? name : "";
  if (op == OP_F77_CALL_OR_SUBSCRIPT)
    opname = "OP_F77_CALL_OR_SUBSCRIPT";
  else if (op == OP_COMPLEX_PAIR)
    opname = "OP_COMPLEX_PAIR";
  char buf[64];
  switch (op) {
  // Constants have the type at pc + 1 and the value at pc + 2, and take four elements in all.
  // OP_BOOL has no type, so its value is at pc + 1 and it takes three.
  case OP_LONG:
    snprintf(buf, sizeof buf, "%" PRId64, (int64_t)exp->elts[pc + 2].longconst);
    out += type_label(exp->elts[pc + 1].type) + ":" + buf;
    *pos += 4;
    return;
  case OP_DOUBLE:
    snprintf(buf, sizeof buf, "%Lg", (long double)exp_elt_doublest(&exp->elts[pc + 2]));
    out += type_label(exp->elts[pc + 1].type) + ":" + buf;
    *pos += 4;
    return;
  case OP_VAR_VALUE:
    out += std::string("var:") + SYMBOL_LINKAGE_NAME(exp->elts[pc + 2].symbol);
    *pos += 4;
    return;
  case OP_BOOL:
    snprintf(buf, sizeof buf, "bool:%" PRId64, (int64_t)exp->elts[pc + 1].longconst);
    out += buf;
    *pos += 3;
    return;
  case OP_LAST:
  case OP_REGISTER:
  case OP_INTERNALVAR:
    out += opname;
    *pos += 3;
    return;
  case OP_TYPE:
    out += "type:" + type_label(exp->elts[pc + 1].type);
    *pos += 3;
    return;
  case OP_THIS:
    out += "this";
    *pos += 2;
    return;
  case OP_STRING:
  case OP_M2_STRING:
    out += opname + "\"" + string_operand(exp, pc) + "\"";
    *pos += string_length(exp, pc);
    return;
  case STRUCTOP_STRUCT:
  case STRUCTOP_PTR:
    out += opname + "." + string_operand(exp, pc);
    *pos += string_length(exp, pc);
    operands(exp, pos, 1, out);
    return;
  // The type comes ahead of the length here, so the name starts at pc + 3 and the fixed part is
  // five elements instead of four.
  case OP_SCOPE:
    out += "scope:" + type_label(exp->elts[pc + 1].type) + "::";
    out += std::string(&exp->elts[pc + 3].string, (size_t)exp->elts[pc + 2].longconst);
    *pos += 5 + BYTES_TO_EXP_ELEM((int)exp->elts[pc + 2].longconst + 1);
    return;
  case UNOP_CAST:
  case UNOP_MEMVAL:
    out += opname + "<" + type_label(exp->elts[pc + 1].type) + ">";
    *pos += 3;
    operands(exp, pos, 1, out);
    return;
  case UNOP_MIN:
  case UNOP_MAX:
    out += opname + "<" + type_label(exp->elts[pc + 1].type) + ">";
    *pos += 3;
    return;
  case BINOP_VAL:
    out += opname + "<" + type_label(exp->elts[pc + 1].type) + ">";
    *pos += 3;
    operands(exp, pos, 1, out);
    return;
  // The operator that is combined with the assignment is stored as an opcode in the second element
  // and shown in angle brackets.
  case BINOP_ASSIGN_MODIFY: {
    const char *inner = op_name_standard(exp->elts[pc + 1].opcode);
    out += opname + "<" + (inner != nullptr ? inner : "?") + ">";
    *pos += 3;
    operands(exp, pos, 2, out);
    return;
  }
  case OP_FUNCALL:
  case OP_F77_CALL_OR_SUBSCRIPT:
  case MULTI_SUBSCRIPT: {
    // The count covers only the arguments. The called or subscripted object comes first as an
    // operand of its own, hence n + 1: "$f()" has n = 0 and prints one operand.
    int n = (int)exp->elts[pc + 1].longconst;
    out += opname;
    *pos += 3;
    operands(exp, pos, n + 1, out);
    return;
  }
  case OP_ARRAY: {
    // Both bounds are inclusive, so 0..2 walks three elements.
    int lo = (int)exp->elts[pc + 1].longconst, hi = (int)exp->elts[pc + 2].longconst;
    snprintf(buf, sizeof buf, "OP_ARRAY[%d..%d]", lo, hi);
    out += buf;
    *pos += 4;
    operands(exp, pos, hi - lo + 1, out);
    return;
  }
  case OP_COMPLEX_PAIR:
    out += opname;
    *pos += 1;
    operands(exp, pos, 2, out);
    return;
  default: break;
  }
  int oplen = 0, args = 0;
  // The standard lengths of the remaining codes: unary and binary
  // operators of one element.
  if (opname.rfind("UNOP_", 0) == 0)
    args = 1;
  else if (opname.rfind("BINOP_", 0) == 0)
    args = 2;
  // Stepping over one element also guarantees progress on an unlisted code; without either prefix
  // it prints with empty parentheses.
  oplen = 1;
  out += opname;
  *pos += oplen;
  operands(exp, pos, args, out);
}

} // namespace

std::string LangTest::dump(expression *exp)
{
  std::string out;
  int pos = 0;
  walk(exp, &pos, out);
  // Stopping short means that an operator's length or operand count did not match what the parser
  // stored, so the dump says so.
  if (pos != exp->nelts)
    out += " <trailing elements>";
  return out;
}

std::string LangTest::parse_dump(int language, const std::string &text)
{
  int saved = set_language(language);
  std::string result;
  try {
    expression *exp = parse_expression(text.c_str());
    result = dump(exp);
    free_expression(exp);
  } catch (const kiv_exception &e) {
    result = std::string("error: ") + e.message;
  }
  // Reached after success and after a debugger error alike, since the handler only records the
  // message.
  set_language(saved);
  return result;
}

std::string LangTest::evaluated(int language, const std::string &text)
{
  int saved = set_language(language);
  std::string result = printed([&](ui_file *s) {
    // The owner frees the expression even when evaluation raises an error. printed() catches that
    // error, so the language is still restored below.
    std::unique_ptr<expression, void (*)(expression *)> exp(parse_expression(text.c_str()),
                                                            free_expression);
    value_print(evaluate_expression(exp.get()), s, 0, 0);
  });
  set_language(saved);
  return result;
}
