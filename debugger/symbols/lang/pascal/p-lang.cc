// The Pascal language record, the Pascal string layouts, Pascal character
// and string literals and the Pascal fundamental types.

#include "debugger/symbols/lang/pascal/p-lang.h"

#include <cstring>

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/command/completer.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/expr/expprint.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/lang-support.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"

// Supplies what the debugger needs to work in Pascal: a language record whose pointers lead to the
// parser, printers, operator table and type tables, registered by the initialisation function at
// the end. Character and string output share one routine, which tracks through a caller's flag
// whether a quote is open, so that quoted runs and #N codes can alternate. Evaluation departs from
// the standard evaluator for a single operator. The string recogniser is not part of the record;
// it tells Pascal strings from ordinary records by their field names and layout.
int is_pascal_string_type(type *t, int *length_pos, int *length_size, int *string_pos,
                          int *char_size, const char **arrayname)
{
  // Typedefs are not resolved here, so a typedef of a string record gives 0 unless the caller has
  // stripped it.
  if (t == nullptr || TYPE_CODE(t) != TYPE_CODE_STRUCT)
    return 0;
  // The match is exact, including case, and a field without a name matches nothing.
  auto field_named = [t](int i, const char *name) {
    return TYPE_FIELD_NAME(t, i) != nullptr && strcmp(TYPE_FIELD_NAME(t, i), name) == 0;
  };
  int length_field, string_field;
  if (TYPE_NFIELDS(t) == 2 && field_named(0, "length") && field_named(1, "st")) {
    // The short string: a length byte and its characters.
    length_field = 0;
    string_field = 1;
  } else if (TYPE_NFIELDS(t) == 3 && field_named(0, "Capacity") && field_named(1, "length")) {
    // The schema string of extended Pascal.
    length_field = 1;
    // The third field's name is not tested; it is handed back through arrayname.
    string_field = 2;
  } else {
    return 0;
  }
  // The length must be a whole number inside the record, and the
  // characters start inside it: a damaged file's layout that does not
  // fit is a plain record.
  type *length_type = TYPE_FIELD_TYPE(t, length_field);
  // Field positions are kept in bits: a character field at bit 8 starts at byte 1.
  long lpos = TYPE_FIELD_BITPOS(t, length_field) / 8;
  long spos = TYPE_FIELD_BITPOS(t, string_field) / 8;
  if (length_type == nullptr || TYPE_FIELD_BITPOS(t, length_field) < 0 ||
      TYPE_FIELD_BITPOS(t, string_field) < 0 || TYPE_LENGTH(length_type) < 1 ||
      TYPE_LENGTH(length_type) > 8 || lpos + TYPE_LENGTH(length_type) > TYPE_LENGTH(t) ||
      spos > TYPE_LENGTH(t))
    return 0;
  if (length_pos != nullptr)
    *length_pos = TYPE_FIELD_BITPOS(t, length_field) / 8;
  if (length_size != nullptr)
    *length_size = TYPE_LENGTH(TYPE_FIELD_TYPE(t, length_field));
  if (string_pos != nullptr)
    *string_pos = TYPE_FIELD_BITPOS(t, string_field) / 8;
  if (char_size != nullptr)
    *char_size = 1;
  if (arrayname != nullptr)
    *arrayname = TYPE_FIELD_NAME(t, string_field);
  // The index of the character field plus one, which gives 2 for the short string and 3 for the
  // schema string, so a match is never 0.
  return string_field + 1;
}

// Writes character C, opening or closing a quoted run as needed: control
// characters stand outside the quotes as #N.
static void pascal_one_char(int c, ui_file *stream, int *in_quotes)
{
  // A character may arrive sign-extended; the mask brings -28 back to 228 before the range tests.
  c &= 0xff;
  // Codes 0 to 31 and 127 to 159 are written as numbers, and everything from 128 up as well when
  // sevenbit_strings is set. So 200 is written as itself by default and as #200 with that setting.
  if (c != '\'' && (c < 32 || (c >= 127 && c < 160) || (sevenbit_strings && c >= 128))) {
    // An open run must be closed before the number: a, newline, b comes out as 'a'#10'b' once the
    // caller has closed the last quote.
    if (*in_quotes)
      fputs_filtered("'", stream);
    *in_quotes = 0;
    fprintf_filtered(stream, "#%d", c);
    return;
  }
  if (!*in_quotes)
    fputs_filtered("'", stream);
  *in_quotes = 1;
  // A quote inside a literal is doubled, so a lone quote character prints as four quotes in all:
  // opening, two for the character, closing.
  if (c == '\'')
    fputs_filtered("''", stream);
  else
    fprintf_filtered(stream, "%c", c);
}

void pascal_printchar(int c, ui_file *stream)
{
  // Starts outside quotes and closes what was opened, so each call yields a complete literal such
  // as 'a' or #10.
  int in_quotes = 0;
  pascal_one_char(c, stream, &in_quotes);
  if (in_quotes)
    fputs_filtered("'", stream);
}

static void pascal_emit_char(int c, ui_file *stream, int)
{
  pascal_printchar(c, stream);
}

// A character of a string outside a repeat note: a printable one opens a
// quoted run; control characters stand outside it as #N.
static void pascal_string_char(int c, ui_file *stream, int *in_quotes, const char *quote)
{
  int sc = (signed char)c;
  // The opening mark is the one passed in, which may be an escaped form. Setting the flag here
  // keeps pascal_one_char from writing a second one.
  if (!*in_quotes && sc >= 32 && sc != 127) {
    fputs_filtered(quote, stream);
    *in_quotes = 1;
  }
  pascal_one_char(c, stream, in_quotes);
}

void pascal_printstr(ui_file *stream, const unsigned char *string, unsigned int length, int,
                     int force_ellipses)
{
  // A terminating null is not part of the text unless the string was cut.
  if (!force_ellipses && length > 0 && string[length - 1] == '\0')
    length--;
  // Two character printers are passed: pascal_printchar writes a self-contained literal, while
  // pascal_string_char continues the string's open run.
  print_string_with_repeats(stream, string, length, force_ellipses, inspect_it ? "\\'" : "'", "''",
                            pascal_printchar, pascal_string_char);
}

// The Pascal fundamental types, by number (no boolean, complex, string or
// decimal types).
static const fundamental_type_row pascal_fundamental_types[FUNDAMENTAL_TYPE_COUNT] = {
    {TYPE_CODE_VOID, FUNDAMENTAL_BYTE, 0, "void"},
    {TYPE_CODE_INT, FUNDAMENTAL_NONE, 0, nullptr},
    {TYPE_CODE_CHAR, FUNDAMENTAL_BYTE, 0, "char"},
    {TYPE_CODE_INT, FUNDAMENTAL_BYTE, 0, "shortint"},
    {TYPE_CODE_INT, FUNDAMENTAL_BYTE, 1, "byte"},
    {TYPE_CODE_INT, FUNDAMENTAL_SHORT, 0, "integer"},
    {TYPE_CODE_INT, FUNDAMENTAL_SHORT, 0, "integer"},
    {TYPE_CODE_INT, FUNDAMENTAL_SHORT, 1, "word"},
    {TYPE_CODE_INT, FUNDAMENTAL_INT, 0, "longint"},
    {TYPE_CODE_INT, FUNDAMENTAL_INT, 0, "longint"},
    {TYPE_CODE_INT, FUNDAMENTAL_INT, 1, "cardinal"},
    {TYPE_CODE_INT, FUNDAMENTAL_LONG, 0, "long"},
    {TYPE_CODE_INT, FUNDAMENTAL_LONG, 0, "long"},
    {TYPE_CODE_INT, FUNDAMENTAL_LONG, 1, "unsigned long"},
    {TYPE_CODE_INT, FUNDAMENTAL_LONG_LONG, 0, "long long"},
    {TYPE_CODE_INT, FUNDAMENTAL_LONG_LONG, 0, "signed long long"},
    {TYPE_CODE_INT, FUNDAMENTAL_LONG_LONG, 1, "unsigned long long"},
    {TYPE_CODE_FLT, FUNDAMENTAL_FLOAT, 0, "float"},
    {TYPE_CODE_FLT, FUNDAMENTAL_DOUBLE, 0, "double"},
    {TYPE_CODE_FLT, FUNDAMENTAL_LONG_DOUBLE, 0, "extended"},
};

type *pascal_create_fundamental_type(objfile *objfile, int id)
{
  // ID selects the row by position, so rows in the table above cannot be reordered or removed
  // without changing what the later numbers mean. Places after the last row listed are
  // zero-filled.
  return make_fundamental_type_from_table(objfile, id, pascal_fundamental_types, "Pascal");
}

// The expression operations: the standard ones, and div.
static value *pascal_evaluate_subexp(type *expect_type, expression *exp, int *pos, int noside)
{
  // The opcode is looked at without moving *pos, since either evaluator expects to start at the
  // operator itself. The "/" operator has its own opcode, BINOP_DIV, and takes the standard path.
  if (exp->elts[*pos].opcode == BINOP_INTDIV)
    return evaluate_integer_division(exp, pos, noside);
  return evaluate_subexp_standard(expect_type, exp, pos, noside);
}

// The other four operations are the standard ones; evaluation is the one slot with a Pascal
// routine.
static const struct exp_descriptor exp_descriptor_pascal = {
    print_subexp_standard, operator_length_standard, op_name_standard, dump_subexp_body_standard,
    pascal_evaluate_subexp};

// Holds the addresses of the type variables, not their values, so a type assigned to a variable
// later is seen through the table. The null entry ends it.
static type **const pascal_builtin_types[] = {&builtin_type_int,
                                              &builtin_type_long,
                                              &builtin_type_short,
                                              &builtin_type_char,
                                              &builtin_type_float,
                                              &builtin_type_double,
                                              &builtin_type_void,
                                              &builtin_type_long_long,
                                              &builtin_type_signed_char,
                                              &builtin_type_unsigned_char,
                                              &builtin_type_unsigned_short,
                                              &builtin_type_unsigned_int,
                                              &builtin_type_unsigned_long,
                                              &builtin_type_unsigned_long_long,
                                              &builtin_type_long_double,
                                              &builtin_type_complex,
                                              &builtin_type_double_complex,
                                              nullptr};

// Links each opcode with its Pascal spelling and precedence; a last column of 1 marks right
// association, as for ":=". Text alone does not identify a row, since "-" and "@" each appear
// twice with different opcodes. The OP_NULL row ends the table.
static const struct op_print pascal_op_print_tab[] = {
    {",", BINOP_COMMA, PREC_COMMA, 0},
    {":=", BINOP_ASSIGN, PREC_ASSIGN, 1},
    {"or", BINOP_BITWISE_IOR, PREC_BITWISE_IOR, 0},
    {"xor", BINOP_BITWISE_XOR, PREC_BITWISE_XOR, 0},
    {"and", BINOP_BITWISE_AND, PREC_BITWISE_AND, 0},
    {"=", BINOP_EQUAL, PREC_EQUAL, 0},
    {"<>", BINOP_NOTEQUAL, PREC_EQUAL, 0},
    {"<=", BINOP_LEQ, PREC_ORDER, 0},
    {">=", BINOP_GEQ, PREC_ORDER, 0},
    {">", BINOP_GTR, PREC_ORDER, 0},
    {"<", BINOP_LESS, PREC_ORDER, 0},
    {"shr", BINOP_RSH, PREC_SHIFT, 0},
    {"shl", BINOP_LSH, PREC_SHIFT, 0},
    {"+", BINOP_ADD, PREC_ADD, 0},
    {"-", BINOP_SUB, PREC_ADD, 0},
    {"*", BINOP_MUL, PREC_MUL, 0},
    {"/", BINOP_DIV, PREC_MUL, 0},
    {"div", BINOP_INTDIV, PREC_MUL, 0},
    {"mod", BINOP_REM, PREC_MUL, 0},
    {"@", BINOP_REPEAT, PREC_REPEAT, 0},
    {"-", UNOP_NEG, PREC_PREFIX, 0},
    {"not", UNOP_LOGICAL_NOT, PREC_PREFIX, 0},
    {"^", UNOP_IND, PREC_SUFFIX, 1},
    {"@", UNOP_ADDR, PREC_PREFIX, 0},
    {"sizeof", UNOP_SIZEOF, PREC_PREFIX, 0},
    {"", OP_NULL, PREC_NULL, 0},
};

// The initialisers are matched to fields by position, so an entry added or moved here must follow
// the order of language_defn.
static const language_defn pascal_language_defn = {
    "pascal",
    language_pascal,
    pascal_builtin_types,
    range_check_on,
    type_check_on,
    case_sensitive_on,
    array_row_major,
    &exp_descriptor_pascal,
    pascal_parse,
    pascal_error,
    null_post_parser,
    pascal_printchar,
    pascal_printstr,
    pascal_emit_char,
    pascal_create_fundamental_type,
    pascal_print_type,
    pascal_val_print,
    pascal_value_print,
    nullptr,
    value_of_this,
    basic_lookup_symbol_nonlocal,
    basic_lookup_transparent_type,
    nullptr,
    nullptr,
    pascal_op_print_tab,
    // Arrays keep their bounds: a Pascal array indexed from 1 must not
    // decay to a pointer, or a[1] would read the second element.
    0,
    0,
    &builtin_type_char,
    default_word_break_characters,
    nullptr,
    LANG_MAGIC,
};

void _initialize_pascal_language(void)
{
  // The record is static, so the pointer handed over stays valid for the whole run.
  add_language(&pascal_language_defn);
}
