// Printing types: type_print, the ptype and whatis commands, typedef
// declarations and scalars printed by their type.

#include "debugger/symbols/types/typeprint.h"

#include <cstring>
#include <string>

#include "debugger/command/cli/cli-decode.h"
#include "debugger/symbols/lang/c/c-typeprint.h"
#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"

// Prints types and scalars in the form the current language uses, and serves the commands that
// show what type an expression has. The ptype and whatis commands both end in type_print, which
// hands over to the language's own printer. When its argument is a bare type, ptype prints that
// directly; otherwise it shares print_expression_type with whatis. Parsed expressions are put on
// the cleanup chain as soon as they exist and are freed by do_cleanups when the command is done.
void type_print(type *t, const char *varstring, ui_file *stream, int show)
{
  // Before a language is chosen (the unknown language has no type printer
  // of its own) types print as C declarations.
  if (current_language->language == language_unknown)
    c_print_type(t, varstring != nullptr ? varstring : "", stream, show, 0);
  else
    current_language->print_type(t, varstring != nullptr ? varstring : "", stream, show, 0);
}

// The layout follows the language: a symbol word over unsigned int comes out as "typedef unsigned
// int word;" in C and as "type word = ...;" in Pascal. A language without a case raises an error
// before anything is written.
void typedef_print(type *t, symbol *new_symbol, ui_file *stream)
{
  const char *symname = SYMBOL_PRINT_NAME(new_symbol);
  switch (current_language->language) {
  case language_c:
  case language_cplus:
  case language_asm:
  case language_minimal:
    fputs_filtered("typedef ", stream);
    type_print(t, "", stream, 0);
    // The comparison uses the linkage name, while the text written is the print name. A type
    // already carrying the symbol's name is not followed by that name a second time.
    if (TYPE_NAME(t) == nullptr || strcmp(TYPE_NAME(t), SYMBOL_LINKAGE_NAME(new_symbol)) != 0)
      fprintf_filtered(stream, " %s", symname);
    fputs_filtered(";\n", stream);
    break;
  case language_m2:
    fputs_filtered("TYPE ", stream);
    // A type that bears the symbol's own name would read as defined by itself, so it is marked as
    // builtin instead.
    if (TYPE_NAME(t) != nullptr && strcmp(TYPE_NAME(t), SYMBOL_LINKAGE_NAME(new_symbol)) == 0)
      fputs_filtered("<builtin> = ", stream);
    else
      fprintf_filtered(stream, "%s = ", symname);
    type_print(t, "", stream, 0);
    fputs_filtered(";\n", stream);
    break;
  case language_pascal:
    fprintf_filtered(stream, "type %s = ", symname);
    type_print(t, "", stream, 0);
    fputs_filtered(";\n", stream);
    break;
  default: error("Language not supported.");
  }
}

void print_type_scalar(type *t, LONGEST val, ui_file *stream)
{
  t = check_typedef(t);
  // A range prints as the type it restricts, so a range over an enumeration shows enumerator
  // names. One level is unwrapped; a range without a target stays a range and ends in the error
  // below.
  if (TYPE_CODE(t) == TYPE_CODE_RANGE && TYPE_TARGET_TYPE(t) != nullptr)
    t = check_typedef(TYPE_TARGET_TYPE(t));
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ENUM: {
    // A missing field array counts as no enumerators, which keeps the search from reading through
    // null.
    int n = TYPE_FIELDS(t) != nullptr ? TYPE_NFIELDS(t) : 0;
    int i = 0;
    // The first match wins: with A = 1 and B = 1, the value 1 prints as A. Reaching n means no
    // enumerator has the value, and the number is printed instead.
    while (i < n && enum_field_value(t, i) != val)
      i++;
    if (i < n && TYPE_FIELD_NAME(t, i) != nullptr)
      fputs_filtered(TYPE_FIELD_NAME(t, i), stream);
    else
      print_longest(stream, 'd', 0, val);
    break;
  }
  case TYPE_CODE_INT: print_longest(stream, TYPE_UNSIGNED(t) ? 'u' : 'd', 0, val); break;
  // Just the low eight bits are printed, so 0x141 shows as the character 0x41.
  case TYPE_CODE_CHAR: current_language->printchar((int)(val & 0xff), stream); break;
  case TYPE_CODE_BOOL: fputs_filtered(val ? "TRUE" : "FALSE", stream); break;
  case TYPE_CODE_UNDEF:
  case TYPE_CODE_PTR:
  case TYPE_CODE_ARRAY:
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
  case TYPE_CODE_FUNC:
  case TYPE_CODE_FLT:
  case TYPE_CODE_VOID:
  case TYPE_CODE_SET:
  case TYPE_CODE_RANGE:
  case TYPE_CODE_STRING:
  case TYPE_CODE_ERROR:
  case TYPE_CODE_MEMBER:
  case TYPE_CODE_METHOD:
  case TYPE_CODE_REF:
  case TYPE_CODE_NAMESPACE: error("internal error: unhandled type in print_type_scalar");
  default: error("Invalid type code in symbol table.");
  }
  kiv_flush(stream);
}

static void free_expression_cleanup(void *exp)
{
  free_expression((struct expression *)exp);
}

// Prints the type of EXP (or of the last history value) for ptype and
// whatis; SHOW says how far bodies expand.
static void print_expression_type(const char *exp, int show)
{
  // The null cleanup marks a place in the chain, so do_cleanups below has a point to unwind to
  // whether or not an expression was parsed.
  struct cleanup *old_chain = make_cleanup(null_cleanup, nullptr);
  value *val;
  if (exp != nullptr) {
    expression *expr = parse_expression(exp);
    make_cleanup(free_expression_cleanup, expr);
    val = evaluate_type(expr);
  } else {
    val = access_value_history(0);
  }
  type *t = VALUE_TYPE(val);
  type *real_type = nullptr;
  int full = 0, top = -1, using_enc = 0;
  if (objectprint) {
    // Typedefs are stripped from rt for the tests only; t keeps them, so the declared type is
    // printed under the name it was given.
    type *rt = check_typedef(t);
    if ((TYPE_CODE(rt) == TYPE_CODE_PTR || TYPE_CODE(rt) == TYPE_CODE_REF) &&
        TYPE_TARGET_TYPE(rt) != nullptr &&
        TYPE_CODE(check_typedef(TYPE_TARGET_TYPE(rt))) == TYPE_CODE_STRUCT) {
      // If the run-time type cannot be read, real_type stays null and the declared type is still
      // printed. A lost connection is raised again and ends the command.
      catch_error_quietly_unless_lost(
          [&] { real_type = value_rtti_target_type(val, &full, &top, &using_enc); });
      // The lookup yields the type pointed to, so the pointer or reference is put back: Derived
      // found behind a Base * is shown as Derived *.
      if (real_type != nullptr)
        real_type = TYPE_CODE(rt) == TYPE_CODE_PTR ? lookup_pointer_type(real_type)
                                                   : lookup_reference_type(real_type);
    } else if (TYPE_CODE(rt) == TYPE_CODE_STRUCT) {
      catch_error_quietly_unless_lost(
          [&] { real_type = value_rtti_type(val, &full, &top, &using_enc); });
    }
  }
  printf_filtered("type = ");
  if (real_type != nullptr) {
    printf_filtered("/* real type = ");
    type_print(real_type, "", kiv_stdout, -1);
    if (!full)
      printf_filtered(" (incomplete object)");
    printf_filtered(" */\n");
  }
  type_print(t, "", kiv_stdout, show);
  printf_filtered("\n");
  do_cleanups(old_chain);
}

static void whatis_command(char *exp, int)
{
  print_expression_type(exp, -1);
}

// A null argument falls through to print_expression_type, which takes the last history value.
static void ptype_command(char *typename_, int)
{
  if (typename_ != nullptr) {
    expression *expr = parse_expression(typename_);
    struct cleanup *old_chain = make_cleanup(free_expression_cleanup, expr);
    // A bare type parses to OP_TYPE in the first element with the type itself in the second, so
    // there is nothing to evaluate.
    if (expr->elts[0].opcode == OP_TYPE) {
      printf_filtered("type = ");
      type_print(expr->elts[1].type, "", kiv_stdout, 1);
      printf_filtered("\n");
      do_cleanups(old_chain);
      return;
    }
    // This copy can go, because print_expression_type parses the text again.
    do_cleanups(old_chain);
  }
  print_expression_type(typename_, 1);
}

void maintenance_print_type(char *type_name, int)
{
  if (type_name == nullptr)
    return;
  // A builtin type's name is dumped without the parser, so that the
  // architecture's own type (with its float format) is shown.
  std::string name(type_name);
  size_t begin = name.find_first_not_of(" \t");
  size_t end = name.find_last_not_of(" \t");
  // For "  int " begin is 2 and end is 4, giving three characters. Text made only of blanks gives
  // npos, which must be tested first because substr throws on a start past the end.
  name = begin == std::string::npos ? "" : name.substr(begin, end - begin + 1);
  if (type *builtin = lookup_typename(name.c_str(), nullptr, 1)) {
    recursive_dump_type(builtin, 0);
    return;
  }
  expression *expr = parse_expression(type_name);
  struct cleanup *old_chain = make_cleanup(free_expression_cleanup, expr);
  if (expr->elts[0].opcode == OP_TYPE) {
    recursive_dump_type(expr->elts[1].type, 0);
  } else {
    value *val = evaluate_type(expr);
    recursive_dump_type(VALUE_TYPE(val), 0);
  }
  do_cleanups(old_chain);
}

void _initialize_typeprint(void)
{
  add_com("ptype", class_vars, ptype_command,
          "Print definition of type TYPE.\n"
          "Argument may be a type name defined by typedef, or \"struct STRUCT-TAG\"\n"
          "or \"class CLASS-NAME\" or \"union UNION-TAG\" or \"enum ENUM-TAG\".\n"
          "The selected stack frame's lexical context is used to look up the name.");
  add_com("whatis", class_vars, whatis_command, "Print data type of expression EXP.");
}
