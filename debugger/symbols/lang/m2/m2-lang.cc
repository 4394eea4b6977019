// The Modula-2 language record, its built-in types, characters and
// strings in Modula-2 notation and its fundamental types.

#include "debugger/symbols/lang/m2/m2-lang.h"

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/command/completer.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/c/c-valprint.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"

type *builtin_type_m2_int;
type *builtin_type_m2_card;
type *builtin_type_m2_real;
type *builtin_type_m2_char;
type *builtin_type_m2_bool;

void m2_emit_char(int c, ui_file *stream, int quoter)
{
  c &= 0xff;
  if (c < 32 || (c >= 127 && c < 160) || (sevenbit_strings && c >= 128)) {
    switch (c) {
    case 7: fputs_filtered("\\a", stream); break;
    case 8: fputs_filtered("\\b", stream); break;
    case 9: fputs_filtered("\\t", stream); break;
    case 10: fputs_filtered("\\n", stream); break;
    case 12: fputs_filtered("\\f", stream); break;
    case 13: fputs_filtered("\\r", stream); break;
    case 27: fputs_filtered("\\e", stream); break;
    default: fprintf_filtered(stream, "\\%.3o", (unsigned int)c); break;
    }
    return;
  }
  if (c == '\\' || c == quoter)
    fputs_filtered("\\", stream);
  fprintf_filtered(stream, "%c", c);
}

void m2_printchar(int c, ui_file *stream)
{
  fputs_filtered("'", stream);
  current_language->emitchar(c, stream, '\'');
  fputs_filtered("'", stream);
}

void m2_printstr(ui_file *stream, const unsigned char *string, unsigned int length, int,
                 int force_ellipses)
{
  if (length == 0) {
    fputs_filtered("\"\"", stream);
    return;
  }
  const char *quote = inspect_it ? "\\\"" : "\"";
  unsigned int i;
  unsigned int things_printed = 0;
  int in_quotes = 0;
  int need_comma = 0;
  for (i = 0; i < length && things_printed < print_max; ++i) {
    QUIT;
    if (deprecated_interactive_hook != nullptr)
      deprecated_interactive_hook();
    if (need_comma) {
      fputs_filtered(", ", stream);
      need_comma = 0;
    }
    unsigned int rep1 = i + 1;
    unsigned int reps = 1;
    while (rep1 < length && string[rep1] == string[i]) {
      ++rep1;
      ++reps;
    }
    if (reps > repeat_count_threshold) {
      if (in_quotes) {
        fputs_filtered(quote, stream);
        fputs_filtered(", ", stream);
        in_quotes = 0;
      }
      m2_printchar(string[i], stream);
      fprintf_filtered(stream, " <repeats %u times>", reps);
      i = rep1 - 1;
      things_printed += repeat_count_threshold;
      need_comma = 1;
    } else {
      if (!in_quotes) {
        fputs_filtered(quote, stream);
        in_quotes = 1;
      }
      current_language->emitchar(string[i], stream, '"');
      ++things_printed;
    }
  }
  if (in_quotes)
    fputs_filtered(quote, stream);
  if (force_ellipses || i < length)
    fputs_filtered("...", stream);
}

type *m2_create_fundamental_type(objfile *objfile, int id)
{
  kivarch *arch = current_kivarch;
  const int int_len = kivarch_int_bit(arch) / 8;
  const int short_len = kivarch_short_bit(arch) / 8;
  const int long_len = kivarch_long_bit(arch) / 8;
  const int ll_len = kivarch_long_long_bit(arch) / 8;
  const int f_len = kivarch_float_bit(arch) / 8;
  const int d_len = kivarch_double_bit(arch) / 8;
  const int ld_len = kivarch_long_double_bit(arch) / 8;
  type *t;
  switch (id) {
  case 0: return init_type(TYPE_CODE_VOID, 1, 0, "void", objfile);
  case 1: return init_type(TYPE_CODE_BOOL, 1, TYPE_FLAG_UNSIGNED, "boolean", objfile);
  case 2: return init_type(TYPE_CODE_INT, 1, 0, "char", objfile);
  case 3: return init_type(TYPE_CODE_INT, 1, 0, "signed char", objfile);
  case 4: return init_type(TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "unsigned char", objfile);
  case 5:
  case 6: return init_type(TYPE_CODE_INT, short_len, 0, "short", objfile);
  case 7: return init_type(TYPE_CODE_INT, short_len, TYPE_FLAG_UNSIGNED, "unsigned short", objfile);
  case 8:
  case 9: return init_type(TYPE_CODE_INT, int_len, 0, "int", objfile);
  case 10: return init_type(TYPE_CODE_INT, int_len, TYPE_FLAG_UNSIGNED, "unsigned int", objfile);
  case 11:
  case 12: return init_type(TYPE_CODE_INT, long_len, 0, "long", objfile);
  case 13: return init_type(TYPE_CODE_INT, long_len, TYPE_FLAG_UNSIGNED, "unsigned long", objfile);
  case 14: return init_type(TYPE_CODE_INT, ll_len, 0, "long long", objfile);
  case 15: return init_type(TYPE_CODE_INT, ll_len, 0, "signed long long", objfile);
  case 16:
    return init_type(TYPE_CODE_INT, ll_len, TYPE_FLAG_UNSIGNED, "unsigned long long", objfile);
  case 17: return init_type(TYPE_CODE_FLT, f_len, 0, "float", objfile);
  case 18: return init_type(TYPE_CODE_FLT, d_len, 0, "double", objfile);
  case 19: return init_type(TYPE_CODE_FLT, ld_len, 0, "long double", objfile);
  case 20:
    t = init_type(TYPE_CODE_COMPLEX, 2 * f_len, 0, "complex", objfile);
    TYPE_TARGET_TYPE(t) = m2_create_fundamental_type(objfile, 17);
    return t;
  case 21:
    t = init_type(TYPE_CODE_COMPLEX, 2 * d_len, 0, "double complex", objfile);
    TYPE_TARGET_TYPE(t) = m2_create_fundamental_type(objfile, 18);
    return t;
  case 22:
    t = init_type(TYPE_CODE_COMPLEX, 2 * ld_len, 0, "long double complex", objfile);
    TYPE_TARGET_TYPE(t) = m2_create_fundamental_type(objfile, 19);
    return t;
  case 23: return init_type(TYPE_CODE_STRING, 1, 0, "string", objfile);
  case 24: return init_type(TYPE_CODE_INT, int_len, 0, "fixed decimal", objfile);
  case 25: return init_type(TYPE_CODE_FLT, d_len, 0, "floating decimal", objfile);
  default:
    warning("internal error: no Modula fundamental type %d", id);
    return init_type(TYPE_CODE_INT, int_len, 0, "<?type?>", objfile);
  }
}

static type **const m2_builtin_types[] = {&builtin_type_m2_char, &builtin_type_m2_int,
                                          &builtin_type_m2_card, &builtin_type_m2_real,
                                          &builtin_type_m2_bool, nullptr};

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
    {nullptr, OP_NULL, PREC_NULL, 0},
};

static const language_defn m2_language_defn = {
    "modula-2",
    language_m2,
    m2_builtin_types,
    range_check_on,
    type_check_on,
    case_sensitive_on,
    array_row_major,
    &exp_descriptor_standard,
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
  const int int_len = arch != nullptr ? kivarch_int_bit(arch) / 8 : 4;
  const int float_len = arch != nullptr ? kivarch_float_bit(arch) / 8 : 4;
  builtin_type_m2_int = init_type(TYPE_CODE_INT, int_len, 0, "INTEGER", nullptr);
  builtin_type_m2_card = init_type(TYPE_CODE_INT, int_len, TYPE_FLAG_UNSIGNED, "CARDINAL", nullptr);
  builtin_type_m2_real = init_type(TYPE_CODE_FLT, float_len, 0, "REAL", nullptr);
  builtin_type_m2_char = init_type(TYPE_CODE_CHAR, 1, TYPE_FLAG_UNSIGNED, "CHAR", nullptr);
  builtin_type_m2_bool = init_type(TYPE_CODE_BOOL, int_len, TYPE_FLAG_UNSIGNED, "BOOLEAN", nullptr);
  add_language(&m2_language_defn);
}
