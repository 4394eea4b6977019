// The Modula-2 language record, its built-in types, characters and
// strings in Modula-2 notation and its fundamental types.

#include "debugger/symbols/lang/m2/m2-lang.h"

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/command/completer.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/c/c-valprint.h"
#include "debugger/symbols/lang/lang-support.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"

// Defines the record through which the debugger reaches Modula-2, with the types, printers and
// tables it points to. At start-up _initialize_m2_language makes the five types and then registers
// the record, so these globals are null until it has run. The evaluator reads the same globals to
// type its results, such as BOOLEAN for ODD and CARDINAL for ORD. The record and m2_builtin_types
// hold the addresses of the variables, not their values, so both can be constant data that exists
// before the types do.
type *builtin_type_m2_int;
type *builtin_type_m2_card;
type *builtin_type_m2_real;
type *builtin_type_m2_char;
type *builtin_type_m2_bool;

void m2_emit_char(int c, ui_file *stream, int quoter)
{
  emit_char_with_escapes(c, stream, quoter);
}

void m2_printchar(int c, ui_file *stream)
{
  print_char_in_ticks(c, stream);
}

// The width is accepted to fit the record's slot but ignored: STRING is taken as LENGTH one-byte
// characters, in line with the one-byte CHAR.
void m2_printstr(ui_file *stream, const unsigned char *string, unsigned int length, int,
                 int force_ellipses)
{
  // With inspect_it set, the delimiter is a backslash followed by the quote instead of the bare
  // quote.
  print_string_with_repeats(stream, string, length, force_ellipses, inspect_it ? "\\\"" : "\"",
                            "\"\"", m2_printchar, write_string_char_escaped);
}

// The Modula-2 fundamental types, by number.
static const fundamental_type_row m2_fundamental_types[FUNDAMENTAL_TYPE_COUNT] = {
    {TYPE_CODE_VOID, FUNDAMENTAL_BYTE, 0, "void"},
    {TYPE_CODE_BOOL, FUNDAMENTAL_BYTE, 1, "boolean"},
    {TYPE_CODE_INT, FUNDAMENTAL_BYTE, 0, "char"},
    {TYPE_CODE_INT, FUNDAMENTAL_BYTE, 0, "signed char"},
    {TYPE_CODE_INT, FUNDAMENTAL_BYTE, 1, "unsigned char"},
    {TYPE_CODE_INT, FUNDAMENTAL_SHORT, 0, "short"},
    {TYPE_CODE_INT, FUNDAMENTAL_SHORT, 0, "short"},
    {TYPE_CODE_INT, FUNDAMENTAL_SHORT, 1, "unsigned short"},
    {TYPE_CODE_INT, FUNDAMENTAL_INT, 0, "int"},
    {TYPE_CODE_INT, FUNDAMENTAL_INT, 0, "int"},
    {TYPE_CODE_INT, FUNDAMENTAL_INT, 1, "unsigned int"},
    {TYPE_CODE_INT, FUNDAMENTAL_LONG, 0, "long"},
    {TYPE_CODE_INT, FUNDAMENTAL_LONG, 0, "long"},
    {TYPE_CODE_INT, FUNDAMENTAL_LONG, 1, "unsigned long"},
    {TYPE_CODE_INT, FUNDAMENTAL_LONG_LONG, 0, "long long"},
    {TYPE_CODE_INT, FUNDAMENTAL_LONG_LONG, 0, "signed long long"},
    {TYPE_CODE_INT, FUNDAMENTAL_LONG_LONG, 1, "unsigned long long"},
    {TYPE_CODE_FLT, FUNDAMENTAL_FLOAT, 0, "float"},
    {TYPE_CODE_FLT, FUNDAMENTAL_DOUBLE, 0, "double"},
    {TYPE_CODE_FLT, FUNDAMENTAL_LONG_DOUBLE, 0, "long double"},
    {TYPE_CODE_COMPLEX, FUNDAMENTAL_COMPLEX, 0, "complex"},
    {TYPE_CODE_COMPLEX, FUNDAMENTAL_DOUBLE_COMPLEX, 0, "double complex"},
    {TYPE_CODE_COMPLEX, FUNDAMENTAL_LONG_DOUBLE_COMPLEX, 0, "long double complex"},
    {TYPE_CODE_STRING, FUNDAMENTAL_BYTE, 0, "string"},
    {TYPE_CODE_INT, FUNDAMENTAL_INT, 0, "fixed decimal"},
    {TYPE_CODE_FLT, FUNDAMENTAL_DOUBLE, 0, "floating decimal"},
};

// ID is the row number in m2_fundamental_types, so moving or inserting a row changes what each id
// means and breaks the complex types. For them the function calls itself once: id 21, double
// complex, asks for 18, double, which lies outside 20 to 22 and ends the recursion.
type *m2_create_fundamental_type(objfile *objfile, int id)
{
  type *t = make_fundamental_type_from_table(objfile, id, m2_fundamental_types, "Modula");
  // A complex type's parts: the float, double or long double type (17-19).
  if (id >= 20 && id <= 22)
    TYPE_TARGET_TYPE(t) = m2_create_fundamental_type(objfile, id - 3);
  return t;
}

// The record has no fill_arch_info, so this vector is what supplies the language's built-in types.
// Readers stop at the null entry, which has to stay last.
static type **const m2_builtin_types[] = {&builtin_type_m2_char, &builtin_type_m2_int,
                                          &builtin_type_m2_card, &builtin_type_m2_real,
                                          &builtin_type_m2_bool, nullptr};

// The opcode tells apart rows that share a text: "-" is binary at PREC_ADD and unary at
// PREC_PREFIX. Assignment is the one row that groups to the right. The OP_NULL row ends the table,
// so new rows belong before it.
static const struct op_print m2_op_print_tab[] = {
    {"+", BINOP_ADD, PREC_ADD, 0},
    {"+", UNOP_PLUS, PREC_PREFIX, 0},
    {"-", BINOP_SUB, PREC_ADD, 0},
    {"-", UNOP_NEG, PREC_PREFIX, 0},
    {"*", BINOP_MUL, PREC_MUL, 0},
    {"/", BINOP_DIV, PREC_MUL, 0},
    {"DIV", BINOP_INTDIV, PREC_MUL, 0},
    {"MOD", BINOP_REM, PREC_MUL, 0},
    {":=", BINOP_ASSIGN, PREC_ASSIGN, 1},
    {"OR", BINOP_LOGICAL_OR, PREC_LOGICAL_OR, 0},
    {"AND", BINOP_LOGICAL_AND, PREC_LOGICAL_AND, 0},
    {"NOT", UNOP_LOGICAL_NOT, PREC_PREFIX, 0},
    {"=", BINOP_EQUAL, PREC_EQUAL, 0},
    {"<>", BINOP_NOTEQUAL, PREC_EQUAL, 0},
    {"<=", BINOP_LEQ, PREC_ORDER, 0},
    {">=", BINOP_GEQ, PREC_ORDER, 0},
    {">", BINOP_GTR, PREC_ORDER, 0},
    {"<", BINOP_LESS, PREC_ORDER, 0},
    {"^", UNOP_IND, PREC_PREFIX, 0},
    {"@", BINOP_REPEAT, PREC_REPEAT, 0},
    {"CAP", UNOP_CAP, PREC_BUILTIN_FUNCTION, 0},
    {"CHR", UNOP_CHR, PREC_BUILTIN_FUNCTION, 0},
    {"ORD", UNOP_ORD, PREC_BUILTIN_FUNCTION, 0},
    {"FLOAT", UNOP_FLOAT, PREC_BUILTIN_FUNCTION, 0},
    {"HIGH", UNOP_HIGH, PREC_BUILTIN_FUNCTION, 0},
    {"MAX", UNOP_MAX, PREC_BUILTIN_FUNCTION, 0},
    {"MIN", UNOP_MIN, PREC_BUILTIN_FUNCTION, 0},
    {"ODD", UNOP_ODD, PREC_BUILTIN_FUNCTION, 0},
    {"TRUNC", UNOP_TRUNC, PREC_BUILTIN_FUNCTION, 0},
    {"", OP_NULL, PREC_NULL, 0},
};

// The initialisers are positional and must follow the member order of language_defn. The null
// slots are skip_trampoline, demangler, class_name_from_physname and fill_arch_info, all of which
// may be null. The two zeros after the operator table say that arrays do not decay to pointers,
// which HIGH depends on because it accepts only arrays and strings, and that literals are indexed
// from 0, as the evaluator also does.
static const language_defn m2_language_defn = {
    "modula-2",
    language_m2,
    m2_builtin_types,
    range_check_on,
    type_check_on,
    case_sensitive_on,
    array_row_major,
    &exp_descriptor_m2,
    m2_parse,
    m2_error,
    null_post_parser,
    m2_printchar,
    m2_printstr,
    m2_emit_char,
    m2_create_fundamental_type,
    m2_print_type,
    m2_val_print,
    c_value_print,
    nullptr,
    value_of_this,
    basic_lookup_symbol_nonlocal,
    basic_lookup_transparent_type,
    nullptr,
    nullptr,
    m2_op_print_tab,
    0,
    0,
    &builtin_type_m2_char,
    default_word_break_characters,
    nullptr,
    LANG_MAGIC,
};

void _initialize_m2_language(void)
{
  // Made once, from the architecture current at start-up.
  kivarch *arch = current_kivarch;
  // The architecture gives sizes in bits and init_type takes bytes, so 32 bits become 4. Without a
  // current architecture, 4 bytes are assumed.
  const int int_len = arch != nullptr ? kivarch_int_bit(arch) / 8 : 4;
  const int float_len = arch != nullptr ? kivarch_float_bit(arch) / 8 : 4;
  builtin_type_m2_int = init_type(TYPE_CODE_INT, int_len, 0, "INTEGER", nullptr);
  builtin_type_m2_card = init_type(TYPE_CODE_INT, int_len, TYPE_FLAG_UNSIGNED, "CARDINAL", nullptr);
  builtin_type_m2_real = init_type(TYPE_CODE_FLT, float_len, 0, "REAL", nullptr);
  // CHAR is unsigned, so MIN(CHAR) is 0 and MAX(CHAR) is 255, the same range that CHR accepts.
  builtin_type_m2_char = init_type(TYPE_CODE_CHAR, 1, TYPE_FLAG_UNSIGNED, "CHAR", nullptr);
  // BOOLEAN is as wide as INTEGER, unlike the one-byte "boolean" of the fundamental types.
  builtin_type_m2_bool = init_type(TYPE_CODE_BOOL, int_len, TYPE_FLAG_UNSIGNED, "BOOLEAN", nullptr);
  // Registered last, so that the types the record leads to already exist when it can first be
  // found.
  add_language(&m2_language_defn);
}
