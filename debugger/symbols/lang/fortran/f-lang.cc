// The Fortran language record, the Fortran built-in types, characters and
// strings in Fortran notation, and the list of COMMON blocks.

#include "debugger/symbols/lang/fortran/f-lang.h"

#include <cstring>

#include "debugger/base/kivarch.h"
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
#include "debugger/base/ui/ui-file.h"

type *builtin_type_f_void;
type *builtin_type_f_character;
type *builtin_type_f_logical_s1;
type *builtin_type_f_integer_s2;
type *builtin_type_f_logical_s2;
type *builtin_type_f_integer;
type *builtin_type_f_logical;
type *builtin_type_f_real;
type *builtin_type_f_real_s8;
type *builtin_type_f_real_s16;
type *builtin_type_f_complex_s8;
type *builtin_type_f_complex_s16;
type *builtin_type_f_complex_s32;

saved_f77_common *head_common_list;

/* ---------------------------------------------------------------- */
/* Characters and strings.                                          */

void f77_emit_char(int c, ui_file *stream, int quoter)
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

void f77_print_char(int c, ui_file *stream)
{
  fputs_filtered("'", stream);
  current_language->emitchar(c, stream, '\'');
  fputs_filtered("'", stream);
}

void f77_print_string(ui_file *stream, const unsigned char *string, unsigned int length, int,
                      int force_ellipses)
{
  if (length == 0) {
    fputs_filtered("''", stream);
    return;
  }
  // A quoted section opens and closes with a tick (escaped for the
  // inspect-it protocol).
  const char *tick = inspect_it ? "\\'" : "'";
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
        fputs_filtered(tick, stream);
        fputs_filtered(", ", stream);
        in_quotes = 0;
      }
      f77_print_char(string[i], stream);
      fprintf_filtered(stream, " <repeats %u times>", reps);
      i = rep1 - 1;
      things_printed += repeat_count_threshold;
      need_comma = 1;
    } else {
      if (!in_quotes) {
        fputs_filtered(tick, stream);
        in_quotes = 1;
      }
      current_language->emitchar(string[i], stream, '"');
      ++things_printed;
    }
  }
  if (in_quotes)
    fputs_filtered(tick, stream);
  if (force_ellipses || i < length)
    fputs_filtered("...", stream);
}

/* ---------------------------------------------------------------- */
/* Types.                                                           */

// A complex type of two PART_LEN-byte parts of type PART.
static type *f77_complex(int part_len, const char *name, type *part, objfile *objfile)
{
  type *t = init_type(TYPE_CODE_COMPLEX, 2 * part_len, 0, name, objfile);
  TYPE_TARGET_TYPE(t) = part;
  return t;
}

type *f77_make_fundamental_type(objfile *objfile, int id)
{
  kivarch *arch = current_kivarch;
  const int int_len = kivarch_int_bit(arch) / 8;
  const int short_len = kivarch_short_bit(arch) / 8;
  const int long_len = kivarch_long_bit(arch) / 8;
  const int ll_len = kivarch_long_long_bit(arch) / 8;
  const int f_len = kivarch_float_bit(arch) / 8;
  const int d_len = kivarch_double_bit(arch) / 8;
  const int ld_len = kivarch_long_double_bit(arch) / 8;
  switch (id) {
  case 0: return init_type(TYPE_CODE_VOID, 1, 0, "VOID", objfile);
  case 1: return init_type(TYPE_CODE_BOOL, 1, TYPE_FLAG_UNSIGNED, "boolean", objfile);
  case 2: return init_type(TYPE_CODE_INT, 1, 0, "character", objfile);
  case 3: return init_type(TYPE_CODE_INT, 1, 0, "integer*1", objfile);
  case 4: return init_type(TYPE_CODE_BOOL, 1, TYPE_FLAG_UNSIGNED, "logical*1", objfile);
  case 5: return init_type(TYPE_CODE_INT, short_len, 0, "integer*2", objfile);
  case 6: return init_type(TYPE_CODE_INT, short_len, 0, "short", objfile);
  case 7: return init_type(TYPE_CODE_BOOL, short_len, TYPE_FLAG_UNSIGNED, "logical*2", objfile);
  case 8: return init_type(TYPE_CODE_INT, int_len, 0, "integer*4", objfile);
  case 9: return init_type(TYPE_CODE_INT, int_len, 0, "integer", objfile);
  case 10: return init_type(TYPE_CODE_BOOL, int_len, TYPE_FLAG_UNSIGNED, "logical*4", objfile);
  case 11:
  case 12: return init_type(TYPE_CODE_INT, long_len, 0, "long", objfile);
  case 13: return init_type(TYPE_CODE_INT, long_len, TYPE_FLAG_UNSIGNED, "unsigned long", objfile);
  case 14: return init_type(TYPE_CODE_INT, ll_len, 0, "long long", objfile);
  case 15: return init_type(TYPE_CODE_INT, ll_len, 0, "signed long long", objfile);
  case 16:
    return init_type(TYPE_CODE_INT, ll_len, TYPE_FLAG_UNSIGNED, "unsigned long long", objfile);
  case 17: return init_type(TYPE_CODE_FLT, f_len, 0, "real", objfile);
  case 18: return init_type(TYPE_CODE_FLT, d_len, 0, "real*8", objfile);
  case 19: return init_type(TYPE_CODE_FLT, ld_len, 0, "real*16", objfile);
  case 20: return f77_complex(f_len, "complex*8", builtin_type_f_real, objfile);
  case 21: return f77_complex(d_len, "complex*16", builtin_type_f_real_s8, objfile);
  case 22: return f77_complex(ld_len, "complex*32", builtin_type_f_real_s16, objfile);
  case 23: return init_type(TYPE_CODE_STRING, 1, 0, "string", objfile);
  case 24: return init_type(TYPE_CODE_INT, int_len, 0, "fixed decimal", objfile);
  case 25: return init_type(TYPE_CODE_FLT, d_len, 0, "floating decimal", objfile);
  default:
    warning("internal error: no F77 fundamental type %d", id);
    return init_type(TYPE_CODE_INT, int_len, 0, "<?type?>", objfile);
  }
}

// Makes the Fortran built-in types for the current architecture.
static void f77_build_types(void)
{
  kivarch *arch = current_kivarch;
  if (arch == nullptr)
    return;
  const int short_len = kivarch_short_bit(arch) / 8;
  const int int_len = kivarch_int_bit(arch) / 8;
  const int f_len = kivarch_float_bit(arch) / 8;
  const int d_len = kivarch_double_bit(arch) / 8;
  const int ld_len = kivarch_long_double_bit(arch) / 8;
  builtin_type_f_void = init_type(TYPE_CODE_VOID, 1, 0, "VOID", nullptr);
  builtin_type_f_character = init_type(TYPE_CODE_INT, 1, 0, "character", nullptr);
  builtin_type_f_logical_s1 =
      init_type(TYPE_CODE_BOOL, 1, TYPE_FLAG_UNSIGNED, "logical*1", nullptr);
  builtin_type_f_integer_s2 = init_type(TYPE_CODE_INT, short_len, 0, "integer*2", nullptr);
  builtin_type_f_logical_s2 =
      init_type(TYPE_CODE_BOOL, short_len, TYPE_FLAG_UNSIGNED, "logical*2", nullptr);
  builtin_type_f_integer = init_type(TYPE_CODE_INT, int_len, 0, "integer", nullptr);
  builtin_type_f_logical =
      init_type(TYPE_CODE_BOOL, int_len, TYPE_FLAG_UNSIGNED, "logical*4", nullptr);
  builtin_type_f_real = init_type(TYPE_CODE_FLT, f_len, 0, "real", nullptr);
  builtin_type_f_real_s8 = init_type(TYPE_CODE_FLT, d_len, 0, "real*8", nullptr);
  builtin_type_f_real_s16 = init_type(TYPE_CODE_FLT, ld_len, 0, "real*16", nullptr);
  builtin_type_f_complex_s8 = f77_complex(f_len, "complex*8", builtin_type_f_real, nullptr);
  builtin_type_f_complex_s16 = f77_complex(d_len, "complex*16", builtin_type_f_real_s8, nullptr);
  builtin_type_f_complex_s32 = f77_complex(ld_len, "complex*32", builtin_type_f_real_s16, nullptr);
  builtin_type_string = init_type(TYPE_CODE_STRING, 1, 0, "character string", nullptr);
}

// The language's primitive types, in the order "info types" and the
// parser's lookups see them.
static type **const f_builtin_types[] = {&builtin_type_f_character,
                                         &builtin_type_f_logical,
                                         &builtin_type_f_logical_s1,
                                         &builtin_type_f_logical_s2,
                                         &builtin_type_f_integer,
                                         &builtin_type_f_integer_s2,
                                         &builtin_type_f_real,
                                         &builtin_type_f_real_s8,
                                         &builtin_type_f_real_s16,
                                         &builtin_type_f_complex_s8,
                                         &builtin_type_f_complex_s16,
                                         &builtin_type_f_void,
                                         nullptr};

/* ---------------------------------------------------------------- */
/* COMMON blocks.                                                   */

saved_f77_common *find_common_for_function(const char *name, const char *funcname)
{
  for (saved_f77_common *c = head_common_list; c != nullptr; c = c->next)
    if (strcmp(c->name, name) == 0 && strcmp(c->owning_function, funcname) == 0)
      return c;
  return nullptr;
}

/* ---------------------------------------------------------------- */
/* The record.                                                      */

const struct op_print f77_operator_table[] = {
    {"+", BINOP_ADD, PREC_ADD, 0},
    {"+", UNOP_PLUS, PREC_PREFIX, 0},
    {"-", BINOP_SUB, PREC_ADD, 0},
    {"-", UNOP_NEG, PREC_PREFIX, 0},
    {"*", BINOP_MUL, PREC_MUL, 0},
    {"/", BINOP_DIV, PREC_MUL, 0},
    {"DIV", BINOP_INTDIV, PREC_MUL, 0},
    {"MOD", BINOP_REM, PREC_MUL, 0},
    {"=", BINOP_ASSIGN, PREC_ASSIGN, 1},
    {".OR.", BINOP_LOGICAL_OR, PREC_LOGICAL_OR, 0},
    {".AND.", BINOP_LOGICAL_AND, PREC_LOGICAL_AND, 0},
    {".NOT.", UNOP_LOGICAL_NOT, PREC_PREFIX, 0},
    {".EQ.", BINOP_EQUAL, PREC_EQUAL, 0},
    {".NE.", BINOP_NOTEQUAL, PREC_EQUAL, 0},
    {".LE.", BINOP_LEQ, PREC_ORDER, 0},
    {".GE.", BINOP_GEQ, PREC_ORDER, 0},
    {".GT.", BINOP_GTR, PREC_ORDER, 0},
    {".LT.", BINOP_LESS, PREC_ORDER, 0},
    {"**", UNOP_IND, PREC_PREFIX, 0},
    {"@", BINOP_REPEAT, PREC_REPEAT, 0},
    {nullptr, OP_NULL, PREC_NULL, 0},
};

static const language_defn f_language_defn = {
    "fortran",
    language_fortran,
    f_builtin_types,
    range_check_on,
    type_check_on,
    case_sensitive_off,
    array_column_major,
    &exp_descriptor_standard,
    f_parse,
    f_error,
    null_post_parser,
    f77_print_char,
    f77_print_string,
    f77_emit_char,
    f77_make_fundamental_type,
    f_print_type,
    f_val_print,
    c_value_print,
    nullptr,
    value_of_this,
    basic_lookup_symbol_nonlocal,
    basic_lookup_transparent_type,
    nullptr,
    nullptr,
    f77_operator_table,
    0,
    1,
    &builtin_type_f_character,
    default_word_break_characters,
    nullptr,
    LANG_MAGIC,
};

void _initialize_f_language(void)
{
  f77_build_types();
  type **const swapped[] = {
      &builtin_type_f_void,       &builtin_type_f_character,  &builtin_type_f_logical_s1,
      &builtin_type_f_integer_s2, &builtin_type_f_logical_s2, &builtin_type_f_integer,
      &builtin_type_f_logical,    &builtin_type_f_real,       &builtin_type_f_real_s8,
      &builtin_type_f_real_s16,   &builtin_type_f_complex_s8, &builtin_type_f_complex_s16,
      &builtin_type_f_complex_s32};
  // builtin_type_string is swapped by the type module, which made it first.
  for (type **t : swapped)
    deprecated_register_kivarch_swap(t, sizeof(type *), nullptr);
  deprecated_register_kivarch_swap(nullptr, 0, f77_build_types);
  add_language(&f_language_defn);
}
