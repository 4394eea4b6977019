// The C, C++, assembler and minimal languages.

#include "debugger/symbols/lang/c/c-lang.h"

#include <cctype>
#include <cstring>
#include <string>

#include "debugger/symbols/values/charset.h"
#include "debugger/symbols/macro/macroexp.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/symtab.h"
#include "debugger/command/completer.h"
#include "utility/cplus-dem.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/expr/expprint.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"

// Implements the runtime side of the C language family: literal printing, fundamental types,
// macro-aware parsing and the records that tie them together. Strings and characters are printed
// through the current language's hooks, which for these records lead back to the emitter here.
// Parsing first picks a macro scope, then runs the grammar while the lexer's cursor may be
// switched to an expansion and back. That switch lives in file-level state, so one expansion must
// be finished before another begins. The records must be registered through the initializer at the
// end, which also installs the escape-letter hook.
int c_parse_backslash(int host_char, int *target_char)
{
  // Codes are host characters; the conversion to the target's character set happens at the lookup
  // below, so the table itself does not depend on the target.
  static const struct {
    char letter;
    char code;
  } escapes[] = {
      {'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'v', '\v'},
  };
  for (const auto &e : escapes)
    if (e.letter == host_char)
      return host_char_to_target(e.code, target_char);
  // Zero means the letter is not in the table, and *target_char is left untouched. Octal digits,
  // quotes and the backslash itself end up here, so the caller has to deal with them.
  return 0;
}

// Tries three forms in order: a named escape, the literal character if the host can print it, then
// octal. QUOTER is the delimiter of the surrounding literal and decides which quote needs a
// backslash.
void c_emit_char(int c, struct ui_file *stream, int quoter)
{
  const char *escape;
  int host_char;

  // Drops sign extension from a plain char argument: -1 becomes 255 and can then come out as \377
  // rather than as a huge octal number.
  c &= 0xff;
  escape = c_target_char_has_backslash_escape(c);
  if (escape != nullptr) {
    // Without the padded form, a zero byte followed by the character 1 would print as \01, which
    // reads back as a single character. Inside single quotes nothing can follow, so the short form
    // is kept there.
    if (quoter == '"' && strcmp(escape, "0") == 0)
      // Print nulls embedded in double quoted strings as \000 to
      // prevent ambiguity.
      fprintf_filtered(stream, "\\000");
    else
      fprintf_filtered(stream, "\\%s", escape);
  } else if (target_char_to_host(c, &host_char) && host_char_print_literally(host_char)) {
    // The other kind of quote stays bare: an apostrophe inside a double-quoted string prints
    // without a backslash.
    if (host_char == '\\' || host_char == quoter)
      fputs_filtered("\\", stream);
    fprintf_filtered(stream, "%c", host_char);
  } else
    fprintf_filtered(stream, "\\%.3o", (unsigned int)c);
}

// The character goes through the current language's emitter, not straight to c_emit_char, so a
// language that reuses this printer keeps its own escape rules.
void c_printchar(int c, struct ui_file *stream)
{
  fputc_filtered('\'', stream);
  current_language->emitchar(c, stream, '\'');
  fputc_filtered('\'', stream);
}

// The character of WIDTH bytes at P, as an unsigned number in the target's
// byte order.
static unsigned long char_at(const unsigned char *p, int width)
{
  unsigned long v = 0;
  // With no architecture selected, the bytes are read as little-endian.
  int big = current_kivarch != nullptr && kivarch_byte_order(current_kivarch) == KIVARCH_BIG_ENDIAN;
  for (int i = 0; i < width; i++) {
    // Visits the most significant byte first in either order. For the bytes 34 12 with width 2,
    // little-endian takes k = 1 then 0 and gives 0x1234; big-endian takes 0 then 1 and gives
    // 0x3412.
    int k = big ? i : width - 1 - i;
    v = (v << 8) | (unsigned char)p[k];
  }
  return v;
}

// LENGTH counts characters, not bytes; WIDTH is the size of each. Long runs of one character are
// collapsed and printed outside the quotes. With a threshold of 10, three a's, twelve b's and one
// c print as "aaa", 'b' <repeats 12 times>, "c".
void c_printstr(struct ui_file *stream, const unsigned char *string, unsigned int length, int width,
                int force_ellipses)
{
  unsigned int i;
  unsigned int things_printed = 0;
  int in_quotes = 0;
  int need_comma = 0;

  // If the string was not truncated due to `print elements', and the last
  // byte of it is a null, we don't print that, in traditional (non-verbose)
  // mode.
  if (!force_ellipses && length > 0 && char_at(string + (length - 1) * width, width) == 0)
    length--;

  // A string holding just its terminator also gets here, because the step above has cut its length
  // to 0.
  if (length == 0) {
    fputs_filtered("\"\"", stream);
    return;
  }

  // print_max limits things_printed, not the index, since a collapsed run moves i much further
  // than it moves the count.
  for (i = 0; i < length && things_printed < print_max; ++i) {
    // Position of the character we are examining to see whether it is
    // repeated.
    unsigned int rep1;
    // Number of repetitions we have detected so far.
    unsigned int reps;
    unsigned long current_char;

    QUIT;

    // The separator is delayed until another item is certain to follow, so a string ending in a
    // collapsed run has no trailing comma.
    if (need_comma) {
      fputs_filtered(", ", stream);
      need_comma = 0;
    }

    current_char = char_at(string + i * width, width);

    rep1 = i + 1;
    reps = 1;
    // The scan runs to the end of the string rather than to the print limit, so the reported
    // repeat count is the full length of the run.
    while (rep1 < length && char_at(string + rep1 * width, width) == current_char) {
      ++rep1;
      ++reps;
    }

    // The comparison is strict: with a threshold of 10, ten equal characters are printed in full
    // and eleven are collapsed.
    if (reps > repeat_count_threshold) {
      if (in_quotes) {
        fputs_filtered("\", ", stream);
        in_quotes = 0;
      }
      current_language->printchar((int)current_char, stream);
      fprintf_filtered(stream, " <repeats %u times>", reps);
      // Stops on the last character of the run because the loop's own increment then moves to the
      // first one after it.
      i = rep1 - 1;
      // A collapsed run uses up the threshold's worth of the print limit, however long it is: 500
      // equal characters cost 10 when the threshold is 10.
      things_printed += repeat_count_threshold;
      need_comma = 1;
    } else {
      if (!in_quotes) {
        fputs_filtered("\"", stream);
        in_quotes = 1;
      }
      current_language->emitchar((int)current_char, stream, '"');
      // One character is printed per pass, so a short run is measured again from its second
      // character. The count can only shrink, so the rest of the run never turns into a collapsed
      // one.
      ++things_printed;
    }
  }

  // Terminate the quotes if necessary.
  if (in_quotes)
    fputs_filtered("\"", stream);

  // i is still below length when the print limit ended the loop, which means characters were left
  // out.
  if (force_ellipses || i < length)
    fputs_filtered("...", stream);
}

// Builds a new type on each call from a numeric id. The ids are matched by value, so the case
// numbers must stay in step with the callers' constants.
struct type *c_create_fundamental_type(struct objfile *objfile, int typeid_)
{
  // Sizes follow the architecture current at the time of the call; objfile is just handed on to
  // init_type. The bit counts become byte lengths, so a 32-bit int gives 4.
  kivarch *arch = current_kivarch;
  int int_len = kivarch_int_bit(arch) / 8;
  int short_len = kivarch_short_bit(arch) / 8;
  int long_len = kivarch_long_bit(arch) / 8;
  int ll_len = kivarch_long_long_bit(arch) / 8;
  int f_len = kivarch_float_bit(arch) / 8;
  int d_len = kivarch_double_bit(arch) / 8;
  int ld_len = kivarch_long_double_bit(arch) / 8;
  struct type *t;
  switch (typeid_) {
  case 0: return init_type(TYPE_CODE_VOID, 1, 0, "void", objfile);
  case 1: return init_type(TYPE_CODE_BOOL, 1, 0, "bool", objfile);
  case 2: return init_type(TYPE_CODE_INT, 1, TYPE_FLAG_NOSIGN, "char", objfile);
  case 3: return init_type(TYPE_CODE_INT, 1, 0, "signed char", objfile);
  case 4: return init_type(TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "unsigned char", objfile);
  // Plain and explicitly signed variants share one result here, as with 8 and 9 for int and 11 and
  // 12 for long. Long long keeps two cases because the names differ.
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
  // A complex type holds two parts, so its length is twice that of the part, and its target type
  // records what the parts are. A 4-byte float gives a complex float of 8 bytes.
  case 20:
    t = init_type(TYPE_CODE_FLT, 2 * f_len, 0, "complex float", objfile);
    TYPE_TARGET_TYPE(t) = init_type(TYPE_CODE_FLT, f_len, 0, "float", objfile);
    return t;
  case 21:
    t = init_type(TYPE_CODE_FLT, 2 * d_len, 0, "complex double", objfile);
    TYPE_TARGET_TYPE(t) = init_type(TYPE_CODE_FLT, d_len, 0, "double", objfile);
    return t;
  case 22:
    t = init_type(TYPE_CODE_FLT, 2 * ld_len, 0, "complex long double", objfile);
    TYPE_TARGET_TYPE(t) = init_type(TYPE_CODE_FLT, ld_len, 0, "long double", objfile);
    return t;
  case 28: return init_type(TYPE_CODE_TEMPLATE_ARG, 0, 0, "<template arg>", objfile);
  // An unknown id still yields a usable int-sized placeholder, so after the warning symbol reading
  // can go on without a null type.
  default:
    warning("internal error: no C/C++ fundamental type %d", typeid_);
    return init_type(TYPE_CODE_INT, int_len, 0, "<?type?>", objfile);
  }
}

struct type *c_lookup_primitive_type(const char *name)
{
  return language_lookup_primitive_type_by_name(current_language, current_kivarch, name);
}

// The operator table of the C family; the printer takes precedences and
// associativity from it.
const struct op_print c_op_print_tab[] = {
    {",", BINOP_COMMA, PREC_COMMA, 0},
    {"=", BINOP_ASSIGN, PREC_ASSIGN, 1},
    {"||", BINOP_LOGICAL_OR, PREC_LOGICAL_OR, 0},
    {"&&", BINOP_LOGICAL_AND, PREC_LOGICAL_AND, 0},
    {"|", BINOP_BITWISE_IOR, PREC_BITWISE_IOR, 0},
    {"^", BINOP_BITWISE_XOR, precedence(7), 0}, // binds looser than &
    {"&", BINOP_BITWISE_AND, precedence(8), 0},
    {"==", BINOP_EQUAL, PREC_EQUAL, 0},
    {"!=", BINOP_NOTEQUAL, PREC_EQUAL, 0},
    {"<=", BINOP_LEQ, PREC_ORDER, 0},
    {">=", BINOP_GEQ, PREC_ORDER, 0},
    {">", BINOP_GTR, PREC_ORDER, 0},
    {"<", BINOP_LESS, PREC_ORDER, 0},
    {">>", BINOP_RSH, PREC_SHIFT, 0},
    {"<<", BINOP_LSH, PREC_SHIFT, 0},
    {"+", BINOP_ADD, PREC_ADD, 0},
    {"-", BINOP_SUB, PREC_ADD, 0},
    {"*", BINOP_MUL, PREC_MUL, 0},
    {"/", BINOP_DIV, PREC_MUL, 0},
    {"%", BINOP_REM, PREC_MUL, 0},
    {"@", BINOP_REPEAT, PREC_REPEAT, 0},
    {"-", UNOP_NEG, PREC_PREFIX, 0},
    {"!", UNOP_LOGICAL_NOT, PREC_PREFIX, 0},
    {"~", UNOP_COMPLEMENT, PREC_PREFIX, 0},
    {"*", UNOP_IND, PREC_PREFIX, 0},
    {"&", UNOP_ADDR, PREC_PREFIX, 0},
    {"sizeof ", UNOP_SIZEOF, PREC_PREFIX, 0},
    {"++", UNOP_PREINCREMENT, PREC_PREFIX, 0},
    {"--", UNOP_PREDECREMENT, PREC_PREFIX, 0},
    {"", OP_NULL, PREC_NULL, 0},
};

// Macro scanning state: the text position saved while the lexer reads an
// expansion, and the expansion (owned here).
static const char *macro_original_text;
// Set and cleared together with the saved position: both are null while the lexer reads the
// expression itself, and both are non-null while it reads an expansion.
static char *macro_expanded_text;

// Takes ownership of EXPANSION, which is later released with xfree. The asserts rule out nesting,
// as there is room for just one saved position.
void scan_macro_expansion(char *expansion)
{
  kiv_assert(!macro_original_text);
  kiv_assert(!macro_expanded_text);
  macro_expanded_text = expansion;
  // The position must be saved before lexptr is overwritten on the next step, or there would be no
  // way back to the expression.
  macro_original_text = lexptr;
  lexptr = expansion;
}

int scanning_macro_expansion(void)
{
  return macro_original_text != nullptr;
}

void finished_macro_expansion(void)
{
  kiv_assert(macro_original_text);
  kiv_assert(macro_expanded_text);
  // Moves the cursor out of the expansion before that buffer is freed, so lexptr does not point
  // into released memory.
  lexptr = macro_original_text;
  macro_original_text = nullptr;
  xfree(macro_expanded_text);
  macro_expanded_text = nullptr;
}

// Cleanup for a parse that ends inside an expansion. The check is needed because
// finished_macro_expansion asserts that one is active, and in the usual case the lexer has already
// ended it.
static void end_macro_scan(void *)
{
  if (scanning_macro_expansion())
    finished_macro_expansion();
}

// The macro definitions the expression being parsed sees.
static macro_lookup_ftype *expression_macro_lookup_func;
static void *expression_macro_lookup_baton;

// Stands for "no macro scope". c_expand_macro_at compares against its address to skip the expander
// altogether.
static definition_body *no_macro_lookup(const char *, void *)
{
  return nullptr;
}

char *c_expand_macro_at(const char **lexptr_p)
{
  if (expression_macro_lookup_func == nullptr || expression_macro_lookup_func == no_macro_lookup)
    return nullptr;
  // Only an identifier can start a macro invocation; everything else
  // (numbers, quotes, operators) is left to the lexer, with its own
  // diagnostics.
  const char *p = *lexptr_p;
  // Blanks are skipped on a local copy, so when null is returned from the check below, the
  // caller's cursor has not moved.
  while (*p == ' ' || *p == '\t' || *p == '\n')
    p++;
  // The cast matters because isalpha is undefined for negative values, which a plain char holding
  // a non-ASCII byte can have.
  if (!(isalpha(static_cast<unsigned char>(*p)) || *p == '_'))
    return nullptr;
  return macro_expand_next(lexptr_p, expression_macro_lookup_func, expression_macro_lookup_baton);
}

static void free_macro_scope(void *scope)
{
  xfree(scope);
}

// Sets the macro lookup for this expression, runs the grammar and returns its result. Cleanups
// take care of the scope and of any unfinished expansion.
int c_preprocess_and_parse(void)
{
  // The macros in force where the expression is evaluated: at the source
  // line of its context block's pc, else at the default position.
  macro_scope *scope = expression_context_block != nullptr
                           ? sal_macro_scope(find_pc_line(expression_context_pc, 0))
                           : default_macro_scope();
  // back_to marks the older of two cleanups. do_cleanups runs the newer one first, so an active
  // expansion is ended before the scope is freed.
  struct cleanup *back_to = make_cleanup(free_macro_scope, scope);
  if (scope != nullptr) {
    expression_macro_lookup_func = standard_macro_lookup;
    expression_macro_lookup_baton = scope;
  } else {
    // Function and baton are both replaced, so a scope chosen for an earlier expression is not
    // consulted for this one.
    expression_macro_lookup_func = no_macro_lookup;
    expression_macro_lookup_baton = nullptr;
  }
  kiv_assert(!macro_original_text);
  make_cleanup(end_macro_scan, nullptr);
  int result = c_parse();
  do_cleanups(back_to);
  return result;
}

// The built-in types of C++ when it has no per-architecture vector.
static struct type **const cplus_builtin_types[] = {&builtin_type_int,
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
                                                    &builtin_type_bool,
                                                    nullptr};

// Fills in the per-architecture part of a language: its string character type and its list of
// primitive types. C, assembler and minimal share it; C++ uses the static table above, which also
// has bool.
void c_language_arch_info(struct kivarch *arch, struct language_arch_info *info)
{
  const struct builtin_type *bt = builtin_type(arch);
  struct type *const types[] = {
      bt->builtin_int,
      bt->builtin_long,
      bt->builtin_short,
      bt->builtin_char,
      bt->builtin_float,
      bt->builtin_double,
      bt->builtin_void,
      bt->builtin_long_long,
      bt->builtin_signed_char,
      bt->builtin_unsigned_char,
      bt->builtin_unsigned_short,
      bt->builtin_unsigned_int,
      bt->builtin_unsigned_long,
      bt->builtin_unsigned_long_long,
      bt->builtin_long_double,
      bt->builtin_complex,
      bt->builtin_double_complex,
  };
  const int n = sizeof types / sizeof types[0];
  info->string_char_type = bt->builtin_char;
  // One extra slot is allocated, and zeroed memory makes it the null terminator. The 17 types here
  // take 18 slots.
  info->primitive_type_vector =
      (struct type **)kivarch_obstack_zalloc(arch, (n + 1) * sizeof(struct type *));
  for (int i = 0; i < n; i++)
    info->primitive_type_vector[i] = types[i];
}

// Holds what the four records have in common. The initializer is positional, so its order must
// match the fields of language_defn, and a new field there needs a value here too.
#define C_FAMILY_RECORD(NAME, NUMBER, BUILTINS, THIS, NONLOCAL, TRANSPARENT, DEMANGLER, PHYSNAME,  \
                        CHARTYPE, ARCHINFO)                                                        \
  {                                                                                                \
    NAME, NUMBER, BUILTINS, range_check_off, type_check_off, case_sensitive_on, array_row_major,   \
        &exp_descriptor_standard, c_preprocess_and_parse, c_error, null_post_parser, c_printchar,  \
        c_printstr, c_emit_char, c_create_fundamental_type, c_print_type, c_val_print,             \
        c_value_print, nullptr, THIS, NONLOCAL, TRANSPARENT, DEMANGLER, PHYSNAME, c_op_print_tab,  \
        1, 0, CHARTYPE, default_word_break_characters, ARCHINFO, LANG_MAGIC                        \
  }

static const language_defn c_language_defn =
    // The string character type also without the per-architecture pair
    // (before the language module's data exists for an architecture).
    C_FAMILY_RECORD("c", language_c, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    &builtin_type_char, c_language_arch_info);
// C++ names are looked up through the block's namespaces and the using
// directives, and a class's name may come from its methods' linkage names.
static struct symbol *cplus_lookup_symbol_nonlocal(const char *name, const char *linkage_name,
                                                   const struct block *block, domain_enum domain,
                                                   struct symtab **symtab)
{
  return cp_lookup_symbol_nonlocal(name, linkage_name, block, domain, symtab);
}

// Takes its primitive types from the record and leaves the architecture hook null, the reverse of
// the C record.
static const language_defn cplus_language_defn =
    C_FAMILY_RECORD("c++", language_cplus, cplus_builtin_types, value_of_this,
                    cplus_lookup_symbol_nonlocal, cp_lookup_transparent_type, cplus_demangle,
                    cp_class_name_from_physname, &builtin_type_char, nullptr);
// The record itself has no string character type; c_language_arch_info supplies it per
// architecture.
static const language_defn asm_language_defn =
    C_FAMILY_RECORD("asm", language_asm, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, c_language_arch_info);
static const language_defn minimal_language_defn =
    C_FAMILY_RECORD("minimal", language_minimal, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, c_language_arch_info);

void _initialize_c_language(void)
{
  add_language(&c_language_defn);
  add_language(&cplus_language_defn);
  add_language(&asm_language_defn);
  add_language(&minimal_language_defn);
  // The escape letters parse_escape knows.
  parse_backslash_hook = c_parse_backslash;
}
