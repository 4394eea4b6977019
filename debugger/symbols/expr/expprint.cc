// Printing expressions as source text, and the expression dumps.

#include "debugger/symbols/expr/expprint.h"

#include "debugger/symbols/user-regs.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "debugger/symbols/block.h"
#include "debugger/symbols/lang/c/c-lang.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"

// Turns a parsed expression in prefix order back into source text, and writes two debugging dumps
// of its elements. The printer and the subexpression dump read an operator's code, step over the
// elements that belong to it and then recurse into its operands, so their position moves forward
// through one flat array. The recursion goes through dispatchers that use the descriptor of the
// expression's language, which lets a language supply its own routines at any depth. The printer
// passes each operand a precedence, from which the operand decides whether it needs parentheses.
// The subexpression dump keeps its indentation in a static variable shared between calls.
void print_expression(struct expression *exp, struct ui_file *stream)
{
  // The position is passed by address because the recursive printers advance it past whatever they
  // consume.
  int pc = 0;
  print_subexp(exp, &pc, stream, PREC_NULL);
}

// The standard printer recurses through this dispatcher and not directly into itself, so codes
// that a language handles on its own are recognised inside standard operators too. On return *POS
// is the index just after the subexpression.
void print_subexp(struct expression *exp, int *pos, struct ui_file *stream, int prec)
{
  exp_descriptor_of(exp)->print_subexp(exp, pos, stream, prec);
}

// The packed string that starts at element PC + 2 (its length at PC + 1).
static std::string packed_string(struct expression *exp, int pc)
{
  // The bytes are copied by count, so a zero byte inside the string is kept. OP_SCOPE has a type
  // in front of its length and therefore passes PC + 1.
  LONGEST len = exp->elts[pc + 1].longconst;
  return std::string(&exp->elts[pc + 2].string, (size_t)len);
}

// Elements of a block holding a string of LEN bytes with its code and
// length at both ends.
static int string_block_length(LONGEST len)
{
  // Two codes and two lengths make the 4, and the + 1 is room for the terminating zero. The sum
  // must agree with operator_length_standard, or the printer would resume in the middle of a
  // block. Callers that have already stepped over the leading code subtract 1.
  return 4 + BYTES_TO_EXP_ELEM((int)len + 1);
}

// The type's text as a cast or a dump shows it.
static void print_type_text(struct type *t, struct ui_file *stream)
{
  // Types are written in the style of the current language, while the operator table used by
  // print_subexp_standard belongs to the language the expression was parsed in. The two can differ
  // if the language was changed in between.
  current_language->print_type(t, "", stream, 0, 0);
}

// A constant of type T as the value printer shows it.
static void print_constant(struct type *t, LONGEST v, struct ui_file *stream)
{
  value_print_scalar_constant(t, v, stream);
}

static void print_floating_constant(struct type *t, DOUBLEST d, struct ui_file *stream)
{
  value_print_floating_constant(t, d, stream);
}

// A function known only by its address, as the value printer shows it.
static void print_function_at(struct type *t, CORE_ADDR addr, struct ui_file *stream)
{
  // The result has the form {type} 0xaddress <name>.
  fputs_filtered("{", stream);
  print_type_text(t, stream);
  fprintf_filtered(stream, "} %s", hex_string(addr));
  // The lookup by pc may find a symbol that starts below ADDR. The name is added only when the
  // symbol starts exactly there, so an address in the middle of a function is shown without one.
  minimal_symbol *msym = lookup_minimal_symbol_by_pc(addr);
  if (msym != nullptr && SYMBOL_VALUE_ADDRESS(msym) == addr)
    fprintf_filtered(stream, " <%s>", SYMBOL_NATURAL_NAME(msym));
}

// PREC is the precedence required by the surroundings: an operator that binds less tightly puts
// itself in parentheses. Each case must advance *POS over its operator's whole block before it
// prints operands, since in prefix order the first operand starts right behind that block.
void print_subexp_standard(struct expression *exp, int *pos, struct ui_file *stream, int prec)
{
  const struct op_print *op_print_tab = exp->language_defn->op_print_tab;
  // From here *POS is PC + 1. The cases below therefore add the block's length less one: OP_LONG
  // occupies 4 elements (code, type, value, code) and adds 3.
  int pc = (*pos)++;
  enum exp_opcode opcode = exp->elts[pc].opcode;
  int myprec = 0, assoc = 0, nargs;
  const char *op_str;

  switch (opcode) {
  case OP_SCOPE: {
    // The type at PC + 1 shifts the packed string by one element, which also makes this block one
    // longer than that of a plain string.
    std::string name = packed_string(exp, pc + 1);
    (*pos) += 4 + BYTES_TO_EXP_ELEM((int)name.size() + 1);
    fputs_filtered(type_name_no_tag(exp->elts[pc + 1].type), stream);
    fputs_filtered("::", stream);
    fputs_filtered(name.c_str(), stream);
    return;
  }

  case OP_LONG:
    (*pos) += 3;
    print_constant(exp->elts[pc + 1].type, exp->elts[pc + 2].longconst, stream);
    return;

  case OP_DOUBLE:
    (*pos) += 3;
    print_floating_constant(exp->elts[pc + 1].type, exp_elt_doublest(&exp->elts[pc + 2]), stream);
    return;

  case OP_VAR_VALUE: {
    const struct block *b = exp->elts[pc + 1].block;
    (*pos) += 3;
    // A variable whose block belongs to a function is qualified with the function's name, as in
    // main::i. With no block, no function or no printable name, the bare symbol name is used.
    if (b != nullptr && BLOCK_FUNCTION(b) != nullptr &&
        SYMBOL_PRINT_NAME(BLOCK_FUNCTION(b)) != nullptr) {
      fputs_filtered(SYMBOL_PRINT_NAME(BLOCK_FUNCTION(b)), stream);
      fputs_filtered("::", stream);
    }
    fputs_filtered(SYMBOL_PRINT_NAME(exp->elts[pc + 2].symbol), stream);
    return;
  }

  case OP_LAST:
    (*pos) += 2;
    fprintf_filtered(stream, "$%d", (int)exp->elts[pc + 1].longconst);
    return;

  case OP_REGISTER: {
    (*pos) += 2;
    // A number for which the architecture has no name prints as a lone `$', because a null pointer
    // must not reach the %s.
    const char *name =
        user_reg_map_regnum_to_name(current_kivarch, (int)exp->elts[pc + 1].longconst);
    fprintf_filtered(stream, "$%s", name != nullptr ? name : "");
    return;
  }

  case OP_BOOL:
    (*pos) += 2;
    fprintf_filtered(stream, "%s", exp->elts[pc + 1].longconst ? "TRUE" : "FALSE");
    return;

  case OP_INTERNALVAR:
    (*pos) += 2;
    fprintf_filtered(stream, "$%s", internalvar_name(exp->elts[pc + 1].internalvar));
    return;

  case OP_FUNCALL:
    (*pos) += 2;
    // The count covers the arguments alone. The function is a further operand that comes first, so
    // f (a, b) has a count of 2 and three subexpressions.
    nargs = (int)exp->elts[pc + 1].longconst;
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    fputs_filtered(" (", stream);
    for (int tem = 0; tem < nargs; tem++) {
      if (tem != 0)
        fputs_filtered(", ", stream);
      // Arguments are printed at a precedence above the comma operator, so a comma expression used
      // as one argument keeps its parentheses: f ((a, b), c) does not turn into a call with three
      // arguments.
      print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
    }
    fputs_filtered(")", stream);
    return;

  case OP_UNRESOLVED_NAME:
  case OP_EXPR_TEXT: {
    // Both codes hold their text as a packed string, which is written out unquoted.
    std::string text = packed_string(exp, pc);
    (*pos) += string_block_length((int)text.size()) - 1;
    fputs_filtered(text.c_str(), stream);
    return;
  }

  case OP_STRING: {
    std::string text = packed_string(exp, pc);
    (*pos) += string_block_length((int)text.size()) - 1;
    current_language->printstr(stream, (const unsigned char *)text.data(),
                               (unsigned int)text.size(), 1, 0);
    return;
  }

  case OP_BITSTRING: {
    // The length of a bit string counts bits, so it is rounded up to bytes before the elements are
    // computed: 9 bits take (9 + 7) / 8 = 2 bytes. The contents are stepped over and a fixed text
    // stands for them.
    LONGEST nbits = exp->elts[pc + 1].longconst;
    (*pos) += 3 + BYTES_TO_EXP_ELEM((int)((nbits + 7) / 8));
    fprintf_filtered(stream, "B'<unimplemented>'");
    return;
  }

  case OP_OBJC_STRING: {
    std::string text = packed_string(exp, pc);
    (*pos) += string_block_length((int)text.size()) - 1;
    fputs_filtered("@\"", stream);
    current_language->printstr(stream, (const unsigned char *)text.data(),
                               (unsigned int)text.size(), 1, 0);
    fputs_filtered("\"", stream);
    return;
  }

  case OP_OBJC_MESSAGE:
    // Sending messages needs the program's selectors; no parser of this
    // system writes the code.
    error("Invalid expression");

  case OP_ARRAY: {
    (*pos) += 3;
    // The bounds are inclusive: [0:2] gives 2 - 0 + 1 = 3 operands.
    nargs = (int)(exp->elts[pc + 2].longconst - exp->elts[pc + 1].longconst + 1);
    // A C array of character constants prints as a string literal.
    if (exp->language_defn->language == language_c && nargs > 0) {
      // The scan runs on a copy of the position. If an element turns out not to be a character
      // constant, *POS still points at the first operand and the general form below can print the
      // whole array.
      int tempval = *pos;
      bool all_chars = true;
      std::string text;
      for (int tem = 0; tem < nargs; tem++) {
        // The block of a constant takes four elements, so the last of them must lie inside the
        // expression before its type and value are read.
        if (tempval + 3 >= exp->nelts || exp->elts[tempval].opcode != OP_LONG ||
            exp->elts[tempval + 1].type != builtin_type_char) {
          all_chars = false;
          break;
        }
        text.push_back((char)exp->elts[tempval + 2].longconst);
        tempval += 4;
      }
      if (all_chars) {
        // The last element is left out because it is the literal's terminating zero: the elements
        // 'a', 'b', 0 print as "ab".
        current_language->printstr(stream, (const unsigned char *)text.data(),
                                   (unsigned int)text.size() - 1, 1, 0);
        *pos = tempval;
        return;
      }
    }
    fputs_filtered(" {", stream);
    for (int tem = 0; tem < nargs; tem++) {
      if (tem != 0)
        fputs_filtered(", ", stream);
      print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
    }
    fputs_filtered("}", stream);
    return;
  }

  case OP_LABELED: {
    // The label precedes its operand both in the elements and in the text, so it can be written
    // before the recursion.
    std::string name = packed_string(exp, pc);
    (*pos) += string_block_length((int)name.size()) - 1;
    fputs_filtered(name.c_str(), stream);
    fputs_filtered(": ", stream);
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    return;
  }

  case TERNOP_COND:
    // The tests here and at the end must be the same, or the parentheses would not balance.
    if ((int)prec > (int)PREC_COMMA)
      fputs_filtered("(", stream);
    // Print the subexpressions, forcing parentheses around any binary
    // operations within them.  This is more parentheses than are strictly
    // necessary, but it looks clearer.
    print_subexp(exp, pos, stream, PREC_HYPER);
    fputs_filtered(" ? ", stream);
    print_subexp(exp, pos, stream, PREC_HYPER);
    fputs_filtered(" : ", stream);
    print_subexp(exp, pos, stream, PREC_HYPER);
    if ((int)prec > (int)PREC_COMMA)
      fputs_filtered(")", stream);
    return;

  case TERNOP_SLICE:
  case TERNOP_SLICE_COUNT:
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    fputs_filtered("(", stream);
    print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
    // The first form gives the two ends of the slice, the second a start and a count; the
    // separator is what tells them apart in the text.
    fputs_filtered(opcode == TERNOP_SLICE ? " : " : " UP ", stream);
    print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
    fputs_filtered(")", stream);
    return;

  case STRUCTOP_STRUCT:
  case STRUCTOP_PTR: {
    // In prefix order the member name lies in the operator's block, ahead of the object it is
    // taken from. It is read and stepped over first, but written after the object, to give
    // object.name or object->name.
    std::string name = packed_string(exp, pc);
    (*pos) += string_block_length((int)name.size()) - 1;
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    fputs_filtered(opcode == STRUCTOP_STRUCT ? "." : "->", stream);
    fputs_filtered(name.c_str(), stream);
    return;
  }

  case BINOP_SUBSCRIPT:
    // The array is printed as the operand of a suffix operator, so a + b used as the array becomes
    // (a + b)[i]. The index stands between brackets and needs parentheses only around a comma
    // expression.
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    fputs_filtered("[", stream);
    print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
    fputs_filtered("]", stream);
    return;

  case UNOP_POSTINCREMENT:
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    fputs_filtered("++", stream);
    return;

  case UNOP_POSTDECREMENT:
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    fputs_filtered("--", stream);
    return;

  case UNOP_CAST:
    (*pos) += 2;
    // A cast binds like a prefix operator. Under a suffix operator it must enclose itself, or ((T)
    // p)->m would read back as a cast of p->m.
    if ((int)prec > (int)PREC_PREFIX)
      fputs_filtered("(", stream);
    fputs_filtered("(", stream);
    print_type_text(exp->elts[pc + 1].type, stream);
    fputs_filtered(") ", stream);
    print_subexp(exp, pos, stream, PREC_PREFIX);
    if ((int)prec > (int)PREC_PREFIX)
      fputs_filtered(")", stream);
    return;

  case UNOP_MEMVAL:
    (*pos) += 2;
    if ((int)prec > (int)PREC_PREFIX)
      fputs_filtered("(", stream);
    // *POS is now PC + 3, the operand's code. If that is a constant, its block runs from PC + 3 to
    // PC + 6, which the bounds test checks, and the address is the element at PC + 5. This is the
    // shape that write_exp_msymbol produces for a function.
    if (TYPE_CODE(exp->elts[pc + 1].type) == TYPE_CODE_FUNC && *pos + 3 < exp->nelts &&
        exp->elts[pc + 3].opcode == OP_LONG) {
      // A minimal symbol: print the function at its address.
      (*pos) += 4;
      print_function_at(exp->elts[pc + 1].type, (CORE_ADDR)exp->elts[pc + 5].longconst, stream);
    } else {
      fputs_filtered("{", stream);
      print_type_text(exp->elts[pc + 1].type, stream);
      fputs_filtered("} ", stream);
      print_subexp(exp, pos, stream, PREC_PREFIX);
    }
    if ((int)prec > (int)PREC_PREFIX)
      fputs_filtered(")", stream);
    return;

  case BINOP_ASSIGN_MODIFY: {
    // The block is the assignment code, the code of the combined operator and the assignment code
    // again. The middle one replaces OPCODE, and its row in the table gives the text: for
    // BINOP_ADD the row's "+" becomes "+=".
    opcode = exp->elts[pc + 1].opcode;
    (*pos) += 2;
    myprec = PREC_ASSIGN;
    assoc = 1;
    const struct op_print *row = op_print_tab;
    // The row with an empty text ends the table. Reaching it means that the language has no
    // spelling for this operator.
    for (; row->text[0] != '\0'; row++)
      if (row->opcode == opcode)
        break;
    if (row->text[0] == '\0')
      error("Invalid expression");
    std::string op = std::string(row->text) + "=";
    if ((int)prec > myprec)
      fputs_filtered("(", stream);
    // With ASSOC at 1 the left operand needs a precedence above assignment and the right one does
    // not: a += b += c prints as it stands, while (a += b) += c keeps its parentheses.
    print_subexp(exp, pos, stream, (int)myprec + assoc);
    fprintf_filtered(stream, " %s ", op.c_str());
    print_subexp(exp, pos, stream, (int)myprec + 1 - assoc);
    if ((int)prec > myprec)
      fputs_filtered(")", stream);
    return;
  }

  case OP_THIS:
    // The block is just the code written twice, so one more step passes the second copy.
    ++(*pos);
    fputs_filtered("this", stream);
    return;

  case OP_OBJC_SELF:
    ++(*pos);
    fputs_filtered("self", stream);
    return;

  case MULTI_SUBSCRIPT:
    (*pos) += 2;
    // The count covers the subscripts and not the array itself, which is printed first as a
    // separate operand.
    nargs = (int)exp->elts[pc + 1].longconst;
    print_subexp(exp, pos, stream, PREC_SUFFIX);
    fprintf_unfiltered(stream, " [");
    for (int tem = 0; tem < nargs; tem++) {
      if (tem != 0)
        fprintf_unfiltered(stream, ", ");
      print_subexp(exp, pos, stream, PREC_ABOVE_COMMA);
    }
    fprintf_unfiltered(stream, "]");
    return;

  case BINOP_VAL:
    (*pos) += 2;
    fprintf_unfiltered(stream, "VAL(");
    print_type_text(exp->elts[pc + 1].type, stream);
    fprintf_unfiltered(stream, ",");
    print_subexp(exp, pos, stream, PREC_PREFIX);
    fprintf_unfiltered(stream, ")");
    return;

  case BINOP_INCL:
  case BINOP_EXCL: error("print_subexp:  Not implemented.");

  default:
    op_str = "???";
    int tem;
    // Operators without a case of their own take their text, precedence and associativity from the
    // language's table. For a unary operator the associativity field has another use: nonzero
    // marks a postfix operator.
    for (tem = 0; op_print_tab[tem].text[0] != '\0'; tem++)
      if (op_print_tab[tem].opcode == opcode) {
        op_str = op_print_tab[tem].text;
        myprec = op_print_tab[tem].precedence;
        assoc = op_print_tab[tem].right_assoc;
        break;
      }
    if (op_print_tab[tem].text[0] == '\0') {
      // Not found; don't try to keep going because we don't know how to
      // interpret further elements.
      error("Invalid expression");
    }
  }

  // In the C grammar `@' binds looser than the additive and multiplicative
  // operators, though its row ranks it above them: as their operand it
  // needs parentheses, or x @ n + 1 would not read back as (x @ n) + 1.
  bool parens = (int)prec > myprec || (opcode == BINOP_REPEAT && prec > PREC_SHIFT);
  // The outcome is kept in a variable so that the closing parenthesis below depends on the same
  // test as this one.
  if (parens)
    fputs_filtered("(", stream);
  // Codes above BINOP_END that get this far have one operand; the binary codes are numbered below
  // it.
  if ((int)opcode > (int)BINOP_END) {
    if (assoc) {
      // Unary postfix operator.
      print_subexp(exp, pos, stream, PREC_SUFFIX);
      fputs_filtered(op_str, stream);
    } else {
      // Unary prefix operator.
      fputs_filtered(op_str, stream);
      // An operator with the precedence of a built-in function is written as a call, with its
      // operand in parentheses.
      if (myprec == PREC_BUILTIN_FUNCTION)
        fputs_filtered("(", stream);
      print_subexp(exp, pos, stream, PREC_PREFIX);
      if (myprec == PREC_BUILTIN_FUNCTION)
        fputs_filtered(")", stream);
    }
  } else {
    // Binary operator.  Print left operand.  If operator is
    // right-associative, increment precedence for this operand.
    print_subexp(exp, pos, stream, myprec + assoc);
    // Print the operator itself.
    if (op_str[0] == ',')
      fprintf_filtered(stream, "%s ", op_str);
    else
      fprintf_filtered(stream, " %s ", op_str);
    // Print right operand.  If operator is left-associative, increment
    // precedence for this operand.
    print_subexp(exp, pos, stream, myprec + !assoc);
  }
  if (parens)
    fputs_filtered(")", stream);
}

const char *op_string(enum exp_opcode op)
{
  // This searches the table of the current language, for which no expression is needed. The end is
  // recognised here by the code OP_NULL, so OP_NULL itself is never found and gives null.
  const struct op_print *op_print_tab = current_language->op_print_tab;
  for (int tem = 0; op_print_tab[tem].opcode != OP_NULL; tem++)
    if (op_print_tab[tem].opcode == op)
      return op_print_tab[tem].text;
  return nullptr;
}

const char *op_name_by_language(struct expression *exp, int opcode)
{
  return exp_descriptor_of(exp)->op_name(opcode);
}

// Names a code by using its number as an index into the table. A negative number, one past the end
// or a null entry yields "<unknown N>" in a static buffer, which the next such call overwrites.
const char *op_name_standard(int opcode)
{
  // The position of an entry is its code's number, so the order must follow enum exp_opcode and an
  // unnamed number needs a null in its place. The numbers beside the nulls help to check the
  // count; dropping one entry would shift each name after it.
  static const char *const names[] = {
      "OP_NULL",
      "BINOP_ADD",
      "BINOP_SUB",
      "BINOP_MUL",
      "BINOP_DIV",
      "BINOP_REM",
      "BINOP_MOD",
      "BINOP_LSH",
      "BINOP_RSH",
      "BINOP_LOGICAL_AND",
      "BINOP_LOGICAL_OR",
      "BINOP_BITWISE_AND",
      "BINOP_BITWISE_IOR",
      "BINOP_BITWISE_XOR",
      "BINOP_EQUAL",
      "BINOP_NOTEQUAL",
      "BINOP_LESS",
      "BINOP_GTR",
      "BINOP_LEQ",
      "BINOP_GEQ",
      "BINOP_REPEAT",
      "BINOP_ASSIGN",
      "BINOP_COMMA",
      "BINOP_SUBSCRIPT",
      "BINOP_EXP",
      "BINOP_MIN",
      "BINOP_MAX",
      "STRUCTOP_MEMBER",
      "STRUCTOP_MPTR",
      "BINOP_INTDIV",
      "BINOP_ASSIGN_MODIFY",
      "BINOP_VAL",
      "BINOP_INCL",
      "BINOP_EXCL",
      "BINOP_CONCAT",
      nullptr, // 35
      "BINOP_RANGE",
      "BINOP_END",
      "TERNOP_COND",
      "TERNOP_SLICE",
      "TERNOP_SLICE_COUNT",
      "MULTI_SUBSCRIPT",
      "OP_LONG",
      "OP_DOUBLE",
      "OP_VAR_VALUE",
      "OP_LAST",
      "OP_REGISTER",
      "OP_INTERNALVAR",
      "OP_FUNCALL",
      nullptr, // 49
      nullptr, // 50
      nullptr, // 51
      "OP_STRING",
      "OP_BITSTRING",
      "OP_ARRAY",
      "UNOP_CAST",
      "UNOP_MEMVAL",
      "UNOP_NEG",
      "UNOP_LOGICAL_NOT",
      "UNOP_COMPLEMENT",
      "UNOP_IND",
      "UNOP_ADDR",
      "UNOP_PREINCREMENT",
      "UNOP_POSTINCREMENT",
      "UNOP_PREDECREMENT",
      "UNOP_POSTDECREMENT",
      "UNOP_SIZEOF",
      "UNOP_PLUS",
      "UNOP_CAP",
      "UNOP_CHR",
      "UNOP_ORD",
      "UNOP_ABS",
      "UNOP_FLOAT",
      "UNOP_HIGH",
      "UNOP_MAX",
      "UNOP_MIN",
      "UNOP_ODD",
      "UNOP_TRUNC",
      "UNOP_LOWER",
      "UNOP_UPPER",
      "UNOP_LENGTH",
      nullptr, // 81
      nullptr, // 82
      nullptr, // 83
      "OP_BOOL",
      "OP_M2_STRING",
      "STRUCTOP_STRUCT",
      "STRUCTOP_PTR",
      "OP_THIS",
      "OP_OBJC_SELF",
      nullptr, // 90
      "OP_SCOPE",
      "OP_LABELED",
      "OP_TYPE",
  };
  if (opcode >= 0 && opcode < (int)(sizeof names / sizeof names[0]) && names[opcode] != nullptr)
    return names[opcode];
  static char buf[30];
  snprintf(buf, sizeof buf, "<unknown %d>", opcode);
  return buf;
}

void dump_raw_expression(struct expression *exp, struct ui_file *stream)
{
  fprintf_filtered(stream, "Dump of expression @ ");
  kiv_print_host_address(exp, stream);
  fprintf_filtered(stream, "'\n\tLanguage %s, %d elements, %ld bytes each.\n",
                   exp->language_defn->name, exp->nelts, (long)sizeof(union exp_element));
  fprintf_filtered(stream, "\t%5s  %20s  %16s  %s\n", "Index", "Opcode", "Hex Value",
                   "String Value");
  // Elements are listed one by one without regard to blocks, so operands such as pointers and
  // lengths are also looked up as if they were codes. The name column means something only where
  // the element really is a code.
  for (int elt = 0; elt < exp->nelts; elt++) {
    fprintf_filtered(stream, "\t%5d  ", elt);
    const char *opcode_name = op_name_by_language(exp, exp->elts[elt].opcode);
    fprintf_filtered(stream, "%20s  ", opcode_name);
    print_longest(stream, 'd', 0, exp->elts[elt].longconst);
    fprintf_filtered(stream, "  ");
    // The raw bytes are shown as characters, which makes packed strings readable; unprintable
    // bytes appear as dots.
    for (size_t i = 0; i < sizeof(union exp_element); i++) {
      unsigned char c = exp->elts[elt].bytes[i];
      fprintf_filtered(stream, "%c", isprint(c) ? c : '.');
    }
    fprintf_filtered(stream, "\n");
  }
}

// Indentation of the subexpression dump, kept between calls.
static int dump_indent;

// Dumps the subexpression whose code is at ELT and returns the index just behind it, which is how
// a caller finds the next operand. The line break comes first, so that the body can go on writing
// on this line and each nested subexpression starts its own.
int dump_subexp(struct expression *exp, struct ui_file *stream, int elt)
{
  fprintf_filtered(stream, "\n");
  fprintf_filtered(stream, "\t%5d  ", elt);
  for (int i = 1; i <= dump_indent; i++)
    fprintf_filtered(stream, " ");
  dump_indent += 2;
  fprintf_filtered(stream, "%-20s  ", op_name_by_language(exp, exp->elts[elt].opcode));
  try {
    elt = dump_subexp_body_by_language(exp, stream, elt);
  } catch (...) {
    // An error unwinds through several levels that have not taken back their indentation. Clearing
    // it lets the next dump start at the left margin.
    dump_indent = 0;
    throw;
  }
  dump_indent -= 2;
  return elt;
}

int dump_subexp_body_by_language(struct expression *exp, struct ui_file *stream, int elt)
{
  return exp_descriptor_of(exp)->dump_subexp_body(exp, stream, elt);
}

static void dump_type_ref(struct type *t, struct ui_file *stream)
{
  fprintf_filtered(stream, "Type @");
  kiv_print_host_address(t, stream);
  fprintf_filtered(stream, " (");
  print_type_text(t, stream);
  fprintf_filtered(stream, ")");
}

int dump_subexp_body_standard(struct expression *exp, struct ui_file *stream, int elt)
{
  // ELT now points behind the leading code. The offsets below count from there and include the
  // trailing copy of the code.
  int opcode = exp->elts[elt++].opcode;
  switch (opcode) {
  case TERNOP_COND:
  case TERNOP_SLICE:
  // The cases fall through so that each group dumps one operand and the next group the rest: three
  // for a ternary operator, two for a binary and one for a unary one.
  case TERNOP_SLICE_COUNT: elt = dump_subexp(exp, stream, elt); [[fallthrough]];
  case BINOP_ADD:
  case BINOP_SUB:
  case BINOP_MUL:
  case BINOP_DIV:
  case BINOP_REM:
  case BINOP_MOD:
  case BINOP_LSH:
  case BINOP_RSH:
  case BINOP_LOGICAL_AND:
  case BINOP_LOGICAL_OR:
  case BINOP_BITWISE_AND:
  case BINOP_BITWISE_IOR:
  case BINOP_BITWISE_XOR:
  case BINOP_EQUAL:
  case BINOP_NOTEQUAL:
  case BINOP_LESS:
  case BINOP_GTR:
  case BINOP_LEQ:
  case BINOP_GEQ:
  case BINOP_REPEAT:
  case BINOP_ASSIGN:
  case BINOP_COMMA:
  case BINOP_SUBSCRIPT:
  case BINOP_EXP:
  case BINOP_MIN:
  case BINOP_MAX:
  case STRUCTOP_MEMBER:
  case STRUCTOP_MPTR:
  case BINOP_INTDIV:
  case BINOP_INCL:
  case BINOP_EXCL:
  case BINOP_CONCAT:
  case BINOP_IN_SET:
  case BINOP_RANGE: elt = dump_subexp(exp, stream, elt); [[fallthrough]];
  case UNOP_NEG:
  case UNOP_LOGICAL_NOT:
  case UNOP_COMPLEMENT:
  case UNOP_IND:
  case UNOP_ADDR:
  case UNOP_PREINCREMENT:
  case UNOP_POSTINCREMENT:
  case UNOP_PREDECREMENT:
  case UNOP_POSTDECREMENT:
  case UNOP_SIZEOF:
  case UNOP_PLUS:
  case UNOP_CAP:
  case UNOP_CHR:
  case UNOP_ORD:
  case UNOP_ABS:
  case UNOP_FLOAT:
  case UNOP_HIGH:
  case UNOP_ODD:
  case UNOP_TRUNC:
  case UNOP_LOWER:
  case UNOP_UPPER:
  case UNOP_LENGTH:
  case UNOP_RESERVED_81:
  case UNOP_RESERVED_82:
  case UNOP_RESERVED_83: elt = dump_subexp(exp, stream, elt); break;
  case OP_LONG:
    dump_type_ref(exp->elts[elt].type, stream);
    // The hexadecimal form shows the low 32 bits only: -1 appears as "value -1 (0xffffffff)".
    fprintf_filtered(stream, ", value %ld (0x%lx)", (long)exp->elts[elt + 1].longconst,
                     (unsigned long)(uint32_t)exp->elts[elt + 1].longconst);
    elt += 3;
    break;
  case OP_DOUBLE:
    dump_type_ref(exp->elts[elt].type, stream);
    fprintf_filtered(stream, ", value %g", (double)exp_elt_doublest(&exp->elts[elt + 1]));
    elt += 3;
    break;
  case OP_VAR_VALUE:
    fprintf_filtered(stream, "Block @");
    kiv_print_host_address(exp->elts[elt].block, stream);
    fprintf_filtered(stream, ", symbol @");
    kiv_print_host_address(exp->elts[elt + 1].symbol, stream);
    fprintf_filtered(stream, " (%s)", SYMBOL_LINKAGE_NAME(exp->elts[elt + 1].symbol));
    elt += 3;
    break;
  case OP_LAST:
    fprintf_filtered(stream, "History element %ld", (long)exp->elts[elt].longconst);
    elt += 2;
    break;
  case OP_REGISTER:
    fprintf_filtered(stream, "Register %ld", (long)exp->elts[elt].longconst);
    elt += 2;
    break;
  case OP_INTERNALVAR:
    fprintf_filtered(stream, "Internal var @");
    kiv_print_host_address(exp->elts[elt].internalvar, stream);
    fprintf_filtered(stream, " (%s)", internalvar_name(exp->elts[elt].internalvar));
    elt += 2;
    break;
  case OP_FUNCALL: {
    int nargs = (int)exp->elts[elt].longconst;
    fprintf_filtered(stream, "Number of args: %d", nargs);
    elt += 2;
    // The extra round is for the function, which precedes its arguments.
    for (int i = 1; i <= nargs + 1; i++)
      elt = dump_subexp(exp, stream, elt);
    break;
  }
  case OP_ARRAY: {
    int lower = (int)exp->elts[elt].longconst;
    int upper = (int)exp->elts[elt + 1].longconst;
    fprintf_filtered(stream, "Bounds [%d:%d]", lower, upper);
    elt += 3;
    for (int i = 1; i <= upper - lower + 1; i++)
      elt = dump_subexp(exp, stream, elt);
    break;
  }
  case UNOP_MEMVAL:
  case UNOP_CAST:
    dump_type_ref(exp->elts[elt].type, stream);
    // The 2 steps over the type and the trailing code, to the start of the operand.
    elt = dump_subexp(exp, stream, elt + 2);
    break;
  case OP_TYPE:
    dump_type_ref(exp->elts[elt].type, stream);
    elt += 2;
    break;
  case STRUCTOP_STRUCT:
  case STRUCTOP_PTR: {
    int len = (int)exp->elts[elt].longconst;
    // The precision limits the output to the stored length.
    fprintf_filtered(stream, "Element name: `%.*s'", len, &exp->elts[elt + 1].string);
    elt += 4 + BYTES_TO_EXP_ELEM(len + 1) - 1;
    elt = dump_subexp(exp, stream, elt);
    break;
  }
  case OP_SCOPE: {
    dump_type_ref(exp->elts[elt].type, stream);
    fprintf_filtered(stream, " ");
    int len = (int)exp->elts[elt + 1].longconst;
    fprintf_filtered(stream, "Field name: `%.*s'", len, &exp->elts[elt + 2].string);
    elt += 5 + BYTES_TO_EXP_ELEM(len + 1) - 1;
    break;
  }
  default: {
    // The operands of the other codes are stepped over whole, never read
    // beyond the expression's end.
    fprintf_filtered(stream, "Unknown format");
    int start = elt - 1;
    int len = 1;
    // Measure the subexpression from its end: walk forward over the block.
    int oplen, args;
    int end = start + 1;
    // Only the last code of a block tells its length, so candidates for the end are tried until
    // one leads back to START. For an OP_BOOL at element 4, END = 5 gives 5 - 3 = 2 and is
    // rejected, while END = 7 gives 7 - 3 = 4 and is taken. An operand that happens to equal the
    // code fails the same test.
    for (; end <= exp->nelts; end++) {
      if (exp->elts[end - 1].opcode != (enum exp_opcode)opcode)
        continue;
      operator_length(exp, end, &oplen, &args);
      if (end - oplen == start)
        break;
    }
    // Without a matching end the length is unknown. Returning the total count ends the dump, since
    // the loop of dump_prefix_expression stops there.
    if (end > exp->nelts)
      return exp->nelts;
    len = end - start;
    elt = start + len;
    operator_length(exp, end, &oplen, &args);
    for (int i = 0; i < args && elt < exp->nelts; i++)
      elt = dump_subexp(exp, stream, elt);
    break;
  }
  }
  return elt;
}

void dump_prefix_expression(struct expression *exp, struct ui_file *stream)
{
  fprintf_filtered(stream, "Dump of expression @ ");
  kiv_print_host_address(exp, stream);
  fputs_filtered(", after conversion to prefix form:\nExpression: `", stream);
  // A bare type is not printed as an expression, because the standard printer has no case for
  // OP_TYPE. An empty expression takes the same branch, and the loop below then does nothing.
  if (exp->nelts > 0 && exp->elts[0].opcode != OP_TYPE)
    print_expression(exp, stream);
  else
    fputs_filtered("Type printing not yet supported....", stream);
  fprintf_filtered(stream, "'\n\tLanguage %s, %d elements, %ld bytes each.\n",
                   exp->language_defn->name, exp->nelts, (long)sizeof(union exp_element));
  fputs_filtered("\n", stream);
  dump_indent = 0;
  // Each dump returns the index behind what it covered, so a single tree is finished in one round;
  // leftover elements would be dumped as further trees.
  for (int elt = 0; elt < exp->nelts;)
    elt = dump_subexp(exp, stream, elt);
  fputs_filtered("\n", stream);
}
