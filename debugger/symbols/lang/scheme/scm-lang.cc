// The Scheme language record, the SCM type and its conversion to
// integers, and the evaluation of names and forms by calls into the
// program's Scheme interpreter.
#include "debugger/symbols/lang/scheme/scm-lang.h"

#include <cstring>

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/command/completer.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/expr/expprint.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/c/c-lang.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/valarith.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/values/valprint.h"

struct type *builtin_type_scm;

int is_scmvalue_type(struct type *t)
{
  if (t == nullptr || TYPE_NAME(t) == nullptr || std::strcmp(TYPE_NAME(t), "SCM") != 0)
    return 0;
  if (TYPE_CODE(t) == TYPE_CODE_INT)
    return 1;
  // The interpreter's headers declare SCM as a typedef of an integer.
  return TYPE_CODE(t) == TYPE_CODE_TYPEDEF && TYPE_CODE(check_typedef(t)) == TYPE_CODE_INT;
}

int scm_word_size(void)
{
  return kivarch_long_bit(current_kivarch) / 8;
}

LONGEST scm_get_field(LONGEST word, int index)
{
  int size = scm_word_size();
  unsigned char buf[8];
  if (size <= 0 || size > (int)sizeof buf)
    error("Value can't be converted to integer.");
  CORE_ADDR addr = (CORE_ADDR)(word + (LONGEST)index * size);
  value_read_memory(addr, buf, size);
  return extract_signed_integer(buf, size);
}

LONGEST scm_unpack(struct type *t, const unsigned char *valaddr, int context)
{
  if (!is_scmvalue_type(t))
    return unpack_long(t, valaddr);
  LONGEST word = extract_signed_integer(valaddr, TYPE_LENGTH(check_typedef(t)));
  if (context == TYPE_CODE_BOOL)
    return word == SCM_BOOL_F ? 0 : 1;
  switch (word & 7) {
  case 2:
  case 6: return word >> 2;
  case 4:
    if ((word & 0xff) == 0xf4)
      return (word >> 8) & 0xff;
    if (word == SCM_BOOL_F)
      return 0;
    if (word == SCM_BOOL_T)
      return 1;
    error("Value can't be converted to integer.");
  default: return word;
  }
}

void scm_printchar(int c, struct ui_file *stream)
{
  fprintf_filtered(stream, "#\\%c", c);
}

void scm_printstr(struct ui_file *stream, const unsigned char *string, unsigned int length,
                  int width, int force_ellipses)
{
  (void)width;
  (void)force_ellipses;
  fputs_filtered("\"", stream);
  for (unsigned int i = 0; i < length && string[i] != 0; i++)
    fputc_filtered(string[i], stream);
  fputs_filtered("\"", stream);
}

// Copies LEN bytes of TEXT into fresh memory of the program, with a
// terminating zero when TERMINATE is set; the address as a value.
static struct value *copy_to_program(const char *text, int len, bool terminate)
{
  int size = len + (terminate ? 1 : 0);
  struct value *addr = value_allocate_space_in_inferior(size > 0 ? size : 1);
  CORE_ADDR at = value_as_address(addr);
  if (len > 0)
    value_write_memory(at, reinterpret_cast<const unsigned char *>(text), len);
  if (terminate) {
    const unsigned char nul = 0;
    value_write_memory(at + (CORE_ADDR)len, &nul, 1);
  }
  return addr;
}

struct value *scm_evaluate_string(const char *text, int len)
{
  struct value *func = find_function_in_inferior("scm_evstr");
  struct value *arg = copy_to_program(text, len, true);
  struct value *result = value_target.call_function_by_hand(func, 1, &arg);
  // The call hands back the bare integer; the result is of the type the
  // interpreter declares (SCM).
  struct type *ftype = check_typedef(VALUE_TYPE(func));
  if (TYPE_CODE(ftype) == TYPE_CODE_PTR)
    ftype = check_typedef(TYPE_TARGET_TYPE(ftype));
  if (TYPE_CODE(ftype) == TYPE_CODE_FUNC && is_scmvalue_type(TYPE_TARGET_TYPE(ftype)) &&
      TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(ftype))) == TYPE_LENGTH(VALUE_TYPE(result)))
    VALUE_TYPE(result) = TYPE_TARGET_TYPE(ftype);
  return result;
}

// The environment handed to the interpreter's lookup: the program's "env"
// while stopped in its evaluator, else false.
static struct value *scm_lookup_environment(void)
{
  struct symtab_and_line cur = get_current_source_symtab_and_line();
  if (cur.symtab != nullptr && cur.symtab->filename != nullptr) {
    const char *file = cur.symtab->filename;
    size_t n = std::strlen(file);
    if (n >= 6 && std::strcmp(file + n - 6, "eval.c") == 0) {
      struct symbol *env =
          lookup_symbol("env", expression_context_block, DOMAIN_VAR, nullptr, nullptr);
      if (env != nullptr)
        return value_of_variable(env, expression_context_block);
    }
  }
  return value_from_longest(builtin_type_scm, SCM_BOOL_F);
}

struct value *scm_lookup_name(const char *name, int len)
{
  // Without a running program (a core file, the program's file alone)
  // the interpreter cannot be asked: its bindings are not known, and the
  // program's own symbols are what can be read.
  if (value_target.has_execution != nullptr && value_target.has_execution()) {
    struct value *args[3];
    args[0] = copy_to_program(name, len, false);
    args[1] = value_from_longest(builtin_type_int, len);
    args[2] = scm_lookup_environment();
    struct value *func = find_function_in_inferior("scm_lookup_cstr");
    struct value *val = value_target.call_function_by_hand(func, 3, args);
    if (!value_logical_not(val))
      return value_ind(val);
  }
  std::string copy(name, (size_t)len);
  struct symbol *sym =
      lookup_symbol(copy.c_str(), expression_context_block, DOMAIN_VAR, nullptr, nullptr);
  if (sym != nullptr)
    return value_of_variable(sym, nullptr);
  error("No symbol \"%s\" in current context.", copy.c_str());
}

// The Scheme evaluator: names and forms carry their text and are resolved
// in the program; everything else is standard.
static struct value *evaluate_subexp_scm(struct type *expect_type, struct expression *exp, int *pos,
                                         int noside)
{
  int pc = *pos;
  enum exp_opcode op = exp->elts[pc].opcode;
  if (op != OP_UNRESOLVED_NAME && op != OP_EXPR_TEXT)
    return evaluate_subexp_standard(expect_type, exp, pos, noside);
  int len = longest_to_int(exp->elts[pc + 1].longconst);
  *pos += 3 + BYTES_TO_EXP_ELEM(len + 1);
  if (noside == EVAL_MODE_SKIP)
    return value_from_longest(builtin_type_long, 1);
  const char *text = &exp->elts[pc + 2].string;
  if (op == OP_UNRESOLVED_NAME)
    return scm_lookup_name(text, len);
  return scm_evaluate_string(text, len);
}

static const struct exp_descriptor exp_descriptor_scm = {
    print_subexp_standard, operator_length_standard, op_name_standard, dump_subexp_body_standard,
    evaluate_subexp_scm};

// Shared code that prints a single character or makes a fundamental type
// through the record finds these instead of an empty slot.
static void scm_emitchar(int c, struct ui_file *stream, int quoter)
{
  (void)quoter;
  fputc_filtered(c, stream);
}

static const struct op_print scm_op_print_tab[] = {{"", OP_NULL, PREC_NULL, 0}};

static const language_defn scm_language_defn = {
    "scheme",
    language_scheme,
    nullptr,
    range_check_off,
    type_check_off,
    case_sensitive_off,
    array_row_major,
    &exp_descriptor_scm,
    scm_parse,
    c_error,
    null_post_parser,
    scm_printchar,
    scm_printstr,
    scm_emitchar,
    c_create_fundamental_type,
    c_print_type,
    scm_val_print,
    scm_value_print,
    nullptr,
    value_of_this,
    basic_lookup_symbol_nonlocal,
    basic_lookup_transparent_type,
    nullptr,
    nullptr,
    scm_op_print_tab,
    1,
    0,
    nullptr,
    default_word_break_characters,
    c_language_arch_info,
    LANG_MAGIC,
};

void _initialize_scheme_language(void)
{
  add_language(&scm_language_defn);
  builtin_type_scm =
      init_type(TYPE_CODE_INT, kivarch_long_bit(current_kivarch) / 8, 0, "SCM", nullptr);
}
