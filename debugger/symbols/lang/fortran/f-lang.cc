// The Fortran language record, the Fortran built-in types, characters and
// strings in Fortran notation, and the list of COMMON blocks.

#include "debugger/symbols/lang/fortran/f-lang.h"

#include <cstring>

#include "debugger/base/kivarch.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/command/completer.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/c/c-valprint.h"
#include "debugger/symbols/lang/lang-support.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/objfiles.h"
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

/* ---------------------------------------------------------------- */
/* Characters and strings.                                          */

void f77_emit_char(int c, ui_file *stream, int quoter)
{
  emit_char_with_escapes(c, stream, quoter);
}

void f77_print_char(int c, ui_file *stream)
{
  print_char_in_ticks(c, stream);
}

void f77_print_string(ui_file *stream, const unsigned char *string, unsigned int length, int,
                      int force_ellipses)
{
  // A quoted section opens and closes with a tick (escaped for the
  // inspect-it protocol).
  print_string_with_repeats(stream, string, length, force_ellipses, inspect_it ? "\\'" : "'", "''",
                            f77_print_char, write_string_char_escaped);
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

// The Fortran fundamental types, by number.
static const fundamental_type_row f77_fundamental_types[FUNDAMENTAL_TYPE_COUNT] = {
    {TYPE_CODE_VOID, FUNDAMENTAL_BYTE, 0, "VOID"},
    {TYPE_CODE_BOOL, FUNDAMENTAL_BYTE, 1, "boolean"},
    {TYPE_CODE_INT, FUNDAMENTAL_BYTE, 0, "character"},
    {TYPE_CODE_INT, FUNDAMENTAL_BYTE, 0, "integer*1"},
    {TYPE_CODE_BOOL, FUNDAMENTAL_BYTE, 1, "logical*1"},
    {TYPE_CODE_INT, FUNDAMENTAL_SHORT, 0, "integer*2"},
    {TYPE_CODE_INT, FUNDAMENTAL_SHORT, 0, "short"},
    {TYPE_CODE_BOOL, FUNDAMENTAL_SHORT, 1, "logical*2"},
    {TYPE_CODE_INT, FUNDAMENTAL_INT, 0, "integer*4"},
    {TYPE_CODE_INT, FUNDAMENTAL_INT, 0, "integer"},
    {TYPE_CODE_BOOL, FUNDAMENTAL_INT, 1, "logical*4"},
    {TYPE_CODE_INT, FUNDAMENTAL_LONG, 0, "long"},
    {TYPE_CODE_INT, FUNDAMENTAL_LONG, 0, "long"},
    {TYPE_CODE_INT, FUNDAMENTAL_LONG, 1, "unsigned long"},
    {TYPE_CODE_INT, FUNDAMENTAL_LONG_LONG, 0, "long long"},
    {TYPE_CODE_INT, FUNDAMENTAL_LONG_LONG, 0, "signed long long"},
    {TYPE_CODE_INT, FUNDAMENTAL_LONG_LONG, 1, "unsigned long long"},
    {TYPE_CODE_FLT, FUNDAMENTAL_FLOAT, 0, "real"},
    {TYPE_CODE_FLT, FUNDAMENTAL_DOUBLE, 0, "real*8"},
    {TYPE_CODE_FLT, FUNDAMENTAL_LONG_DOUBLE, 0, "real*16"},
    {TYPE_CODE_COMPLEX, FUNDAMENTAL_COMPLEX, 0, "complex*8"},
    {TYPE_CODE_COMPLEX, FUNDAMENTAL_DOUBLE_COMPLEX, 0, "complex*16"},
    {TYPE_CODE_COMPLEX, FUNDAMENTAL_LONG_DOUBLE_COMPLEX, 0, "complex*32"},
    {TYPE_CODE_STRING, FUNDAMENTAL_BYTE, 0, "string"},
    {TYPE_CODE_INT, FUNDAMENTAL_INT, 0, "fixed decimal"},
    {TYPE_CODE_FLT, FUNDAMENTAL_DOUBLE, 0, "floating decimal"},
};

type *f77_make_fundamental_type(objfile *objfile, int id)
{
  type *t = make_fundamental_type_from_table(objfile, id, f77_fundamental_types, "F77");
  // The complex types' parts are the built-in reals.
  if (id == 20)
    TYPE_TARGET_TYPE(t) = builtin_type_f_real;
  else if (id == 21)
    TYPE_TARGET_TYPE(t) = builtin_type_f_real_s8;
  else if (id == 22)
    TYPE_TARGET_TYPE(t) = builtin_type_f_real_s16;
  return t;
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

// Each objfile's list head; its blocks and entries are in the objfile's
// storage pool, so nothing points into an objfile once it is gone.  The
// key is taken as the program starts, before any objfile exists, so that
// every objfile has its slot (also in programs that read debugging
// information without the languages' initialisers).
static const struct objfile_data *const f77_common_key = register_objfile_data();

saved_f77_common *f77_objfile_common_list(objfile *objf)
{
  if (!objfile_has_data_slot(objf, f77_common_key))
    return nullptr;
  return static_cast<saved_f77_common *>(objfile_data(objf, f77_common_key));
}

void f77_add_common_block(objfile *objf, const char *name, const char *funcname,
                          symbol *const *members, size_t count)
{
  if (!objfile_has_data_slot(objf, f77_common_key) || name == nullptr)
    return;
  auto *block =
      static_cast<saved_f77_common *>(objfile_obstack_alloc(objf, sizeof(saved_f77_common)));
  block->name = objfile_obstack_savestring(objf, name, strlen(name));
  const char *owner = funcname != nullptr ? funcname : "";
  block->owning_function = objfile_obstack_savestring(objf, owner, strlen(owner));
  block->entries = nullptr;
  block->next = nullptr;
  // Members keep their declared order.
  common_entry **tail = &block->entries;
  for (size_t i = 0; i < count; i++) {
    if (members[i] == nullptr)
      continue;
    auto *e = static_cast<common_entry *>(objfile_obstack_alloc(objf, sizeof(common_entry)));
    e->symbol = members[i];
    e->next = nullptr;
    *tail = e;
    tail = &e->next;
  }
  saved_f77_common *head = f77_objfile_common_list(objf);
  if (head == nullptr) {
    set_objfile_data(objf, f77_common_key, block);
    return;
  }
  while (head->next != nullptr)
    head = head->next;
  head->next = block;
}

saved_f77_common *find_common_for_function(const char *name, const char *funcname)
{
  objfile *objf;
  ALL_OBJFILES(objf)
  for (saved_f77_common *c = f77_objfile_common_list(objf); c != nullptr; c = c->next)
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
    {"", OP_NULL, PREC_NULL, 0},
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
