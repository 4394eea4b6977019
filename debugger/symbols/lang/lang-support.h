// What the Fortran, Pascal and Modula-2 languages share: writing a
// character string with runs of one character folded into a repeat note,
// the escape notation of Fortran and Modula-2 characters, the
// fundamental types made from a table of names, and integer division.
#ifndef DEBUGGER_LANG_SUPPORT_H
#define DEBUGGER_LANG_SUPPORT_H

#include <cstddef>

struct expression;
struct objfile;
struct type;
struct ui_file;
struct value;

// Writes one character C of a string outside a repeat note; *IN_QUOTES
// says whether a quoted run is open, and the writer opens (with QUOTE) or
// closes one as the character needs.
typedef void (*string_char_writer)(int c, struct ui_file *stream, int *in_quotes,
                                   const char *quote);

// Writes the LENGTH characters of STRING: quoted runs opened and closed
// with QUOTE, a run longer than the repeat threshold as the character
// (PRINTCHAR) and " <repeats N times>", at most print_max characters and
// "..." after a cut string or when FORCE_ELLIPSES is set.  An empty string
// is EMPTY_TEXT.
void print_string_with_repeats(struct ui_file *stream, const unsigned char *string,
                               unsigned int length, int force_ellipses, const char *quote,
                               const char *empty_text, void (*printchar)(int, struct ui_file *),
                               string_char_writer write_char);

// The writer of Fortran and Modula-2 strings: a quoted run is opened when
// needed and the character written through the current language's
// emitchar with the double quote as quoter.
void write_string_char_escaped(int c, struct ui_file *stream, int *in_quotes, const char *quote);

// Writes character C in the escape notation of Fortran and Modula-2: \a \b
// \t \n \f \r \e or three octal digits for control characters (and for
// bytes from 128 on when seven-bit strings are set), a backslash before a
// backslash or QUOTER.
void emit_char_with_escapes(int c, struct ui_file *stream, int quoter);

// Writes character C between ticks through the current language's
// emitchar, the tick as quoter (Fortran's and Modula-2's printchar).
void print_char_in_ticks(int c, struct ui_file *stream);

// A row of a language's fundamental types, by fundamental type number.
enum fundamental_size {
  FUNDAMENTAL_NONE, // the language has no type of that number
  FUNDAMENTAL_BYTE,
  FUNDAMENTAL_SHORT,
  FUNDAMENTAL_INT,
  FUNDAMENTAL_LONG,
  FUNDAMENTAL_LONG_LONG,
  FUNDAMENTAL_FLOAT,
  FUNDAMENTAL_DOUBLE,
  FUNDAMENTAL_LONG_DOUBLE,
  FUNDAMENTAL_COMPLEX,             // two floats
  FUNDAMENTAL_DOUBLE_COMPLEX,      // two doubles
  FUNDAMENTAL_LONG_DOUBLE_COMPLEX, // two long doubles
};
struct fundamental_type_row {
  int code; // the type code
  enum fundamental_size size;
  int is_unsigned;
  const char *name;
};

// The number of fundamental types (void to floating decimal).
enum { FUNDAMENTAL_TYPE_COUNT = 26 };

// Type ID of TABLE made for OBJFILE, sized by the current architecture.
// An ID outside the table, or a row the language leaves out, warns
// "internal error: no LANGUAGE fundamental type ID" and gives an int-sized
// integer named "<?type?>".  A complex type's target is left null.
struct type *make_fundamental_type_from_table(struct objfile *objfile, int id,
                                              const struct fundamental_type_row *table,
                                              const char *language);

// Evaluates the integer division (BINOP_INTDIV) at *POS, truncating toward
// zero, and steps past it.
struct value *evaluate_integer_division(struct expression *exp, int *pos, int noside);

#endif
