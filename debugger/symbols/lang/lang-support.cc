// What the Fortran, Pascal and Modula-2 languages share: their string
// writer, the escape notation of Fortran and Modula-2 characters, the
// fundamental types made from each language's table, and integer
// division.

#include "debugger/symbols/lang/lang-support.h"

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/valarith.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"

// Prints strings and characters with quoting and escapes, builds fundamental types from a table,
// and evaluates integer division. The string loop folds long runs itself and hands other
// characters to the write_char callback; both sides share the in_quotes flag, so either can tell
// whether a quote is open. Characters reach the output through the current language's emitchar, so
// the escape notation follows the language in force. Type building takes its sizes from the
// current architecture, and division works on the expression evaluator's position and mode.
void print_string_with_repeats(ui_file *stream, const unsigned char *string, unsigned int length,
                               int force_ellipses, const char *quote, const char *empty_text,
                               void (*printchar)(int, ui_file *), string_char_writer write_char)
{
  if (length == 0) {
    fputs_filtered(empty_text, stream);
    return;
  }
  unsigned int i;
  unsigned int things_printed = 0;
  int in_quotes = 0;
  int need_comma = 0;
  for (i = 0; i < length && things_printed < print_max; ++i) {
    QUIT;
    if (deprecated_interactive_hook != nullptr)
      deprecated_interactive_hook();
    // The separator owed by a repeat note is written only once another element follows, so a note
    // at the end leaves no stray comma.
    if (need_comma) {
      fputs_filtered(", ", stream);
      need_comma = 0;
    }
    unsigned int rep1 = i + 1;
    unsigned int reps = 1;
    // Counts the run from i on. For "aaab" at i = 0 it stops with rep1 = 3 and reps = 3.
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
      printchar(string[i], stream);
      fprintf_filtered(stream, " <repeats %u times>", reps);
      // The loop's ++i then lands on rep1, the first character after the run.
      i = rep1 - 1;
      // A folded run counts as the threshold against print_max, however long it is: with a
      // threshold of 10, 500 equal bytes use up 10.
      things_printed += repeat_count_threshold;
      need_comma = 1;
    } else {
      write_char(string[i], stream, &in_quotes, quote);
      ++things_printed;
    }
  }
  if (in_quotes)
    fputs_filtered(quote, stream);
  // Here i is below length only when print_max ended the loop early.
  if (force_ellipses || i < length)
    fputs_filtered("...", stream);
}

void write_string_char_escaped(int c, ui_file *stream, int *in_quotes, const char *quote)
{
  if (!*in_quotes) {
    fputs_filtered(quote, stream);
    *in_quotes = 1;
  }
  current_language->emitchar(c, stream, '"');
}

void emit_char_with_escapes(int c, ui_file *stream, int quoter)
{
  // Drops sign extension, so a char passed as -1 is handled as 255 and the range tests below hold.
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
    // Three digits are always written, so a digit that follows in the string cannot join the
    // escape: byte 1 gives \001 and byte 127 gives \177.
    default: fprintf_filtered(stream, "\\%.3o", (unsigned int)c); break;
    }
    return;
  }
  if (c == '\\' || c == quoter)
    fputs_filtered("\\", stream);
  fprintf_filtered(stream, "%c", c);
}

void print_char_in_ticks(int c, ui_file *stream)
{
  fputs_filtered("'", stream);
  current_language->emitchar(c, stream, '\'');
  fputs_filtered("'", stream);
}

// The length in bytes of a fundamental size on ARCH.
static int fundamental_length(kivarch *arch, enum fundamental_size size)
{
  switch (size) {
  case FUNDAMENTAL_NONE:
  case FUNDAMENTAL_BYTE: return 1;
  case FUNDAMENTAL_SHORT: return kivarch_short_bit(arch) / 8;
  case FUNDAMENTAL_INT: return kivarch_int_bit(arch) / 8;
  case FUNDAMENTAL_LONG: return kivarch_long_bit(arch) / 8;
  case FUNDAMENTAL_LONG_LONG: return kivarch_long_long_bit(arch) / 8;
  case FUNDAMENTAL_FLOAT: return kivarch_float_bit(arch) / 8;
  case FUNDAMENTAL_DOUBLE: return kivarch_double_bit(arch) / 8;
  case FUNDAMENTAL_LONG_DOUBLE: return kivarch_long_double_bit(arch) / 8;
  // A complex number is two parts side by side, so a 32-bit float gives 2 * 4 = 8 bytes.
  case FUNDAMENTAL_COMPLEX: return 2 * (kivarch_float_bit(arch) / 8);
  case FUNDAMENTAL_DOUBLE_COMPLEX: return 2 * (kivarch_double_bit(arch) / 8);
  case FUNDAMENTAL_LONG_DOUBLE_COMPLEX: return 2 * (kivarch_long_double_bit(arch) / 8);
  }
  return 1;
}

type *make_fundamental_type_from_table(objfile *objfile, int id, const fundamental_type_row *table,
                                       const char *language)
{
  kivarch *arch = current_kivarch;
  // The range tests come first because table[id] may be read only for a valid id; the table must
  // therefore have FUNDAMENTAL_TYPE_COUNT rows.
  if (id < 0 || id >= FUNDAMENTAL_TYPE_COUNT || table[id].size == FUNDAMENTAL_NONE) {
    warning("internal error: no %s fundamental type %d", language, id);
    return init_type(TYPE_CODE_INT, kivarch_int_bit(arch) / 8, 0, "<?type?>", objfile);
  }
  const fundamental_type_row &row = table[id];
  return init_type(row.code, fundamental_length(arch, row.size),
                   row.is_unsigned ? TYPE_FLAG_UNSIGNED : 0, row.name, objfile);
}

value *evaluate_integer_division(expression *exp, int *pos, int noside)
{
  (*pos)++;
  value *arg1 = evaluate_subexp_with_coercion(exp, pos, noside);
  value *arg2 = evaluate_subexp_with_coercion(exp, pos, noside);
  // Both operands have been walked even when skipping, because that is what moves *pos past them.
  if (noside == EVAL_MODE_SKIP)
    return arg1;
  type *t1 = check_typedef(VALUE_TYPE(arg1));
  type *t2 = check_typedef(VALUE_TYPE(arg2));
  if (!is_integral_type(t1) || !is_integral_type(t2))
    error("Integer division needs two integer operands.");
  // The quotient takes a signed operand's type when there is one, so that
  // -7 DIV 2 stays negative beside an unsigned literal.
  type *result = VALUE_TYPE(arg1);
  if (TYPE_UNSIGNED(t1) && !TYPE_UNSIGNED(t2))
    result = VALUE_TYPE(arg2);
  // Without side effects nothing is divided.
  if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
    return value_zero(result, LVAL_NONE);
  // With two unsigned operands the division must be unsigned too: a 64-bit value with the top bit
  // set would otherwise count as negative.
  if (TYPE_UNSIGNED(t1) && TYPE_UNSIGNED(t2)) {
    ULONGEST a = (ULONGEST)value_as_long(arg1), b = (ULONGEST)value_as_long(arg2);
    if (b == 0)
      error("Division by zero");
    return value_from_longest(result, (LONGEST)(a / b));
  }
  LONGEST a = value_as_long(arg1), b = value_as_long(arg2);
  if (b == 0)
    error("Division by zero");
  // Dividing the most negative LONGEST by -1 overflows, which can trap. Negating in unsigned
  // arithmetic wraps instead: 7 gives -7, and the most negative value gives itself.
  if (b == -1)
    return value_from_longest(result, (LONGEST)(0 - (ULONGEST)a));
  return value_from_longest(result, a / b);
}
