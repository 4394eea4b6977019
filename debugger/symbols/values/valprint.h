// Value printing: the print settings that shape every printer.
#ifndef DEBUGGER_VALPRINT_H
#define DEBUGGER_VALPRINT_H

#include "debugger/symbols/types/doublest.h"
#include "debugger/base/utils.h"

// "set print elements": most characters or array elements printed.
extern unsigned int print_max;
// "set print repeats": runs longer than this are folded.
extern unsigned int repeat_count_threshold;
extern int stop_print_at_null;  // "set print null-stop"
extern int prettyprint_structs; // "set print pretty"
extern int prettyprint_arrays;  // "set print array"
extern int unionprint;          // "set print union"
extern int addressprint;        // "set print address"

// The radix in which numbers are read when they carry no prefix.
extern unsigned int input_radix;
// The radix in which numbers are printed.
extern unsigned int output_radix;

struct ui_file;
struct type;

// Prints VAL in FORMAT: 'd' signed decimal, 'u' unsigned decimal, 'x'
// hexadecimal, 'o' octal; with USE_C_FORMAT, hexadecimal and octal carry
// their C prefixes.
void print_longest(struct ui_file *stream, int format, int use_c_format, LONGEST val);
// Prints the integer, character, boolean or pointer constant VAL of type T
// as the value printer shows a value of that type.
void value_print_scalar_constant(struct type *t, LONGEST val, struct ui_file *stream);
// Prints the floating number of TYPE at VALADDR: a NaN as nan(0x...) with
// its mantissa, else %.9g, %.17g or %.35Lg by the type's length.
void print_floating(const unsigned char *valaddr, struct type *type, struct ui_file *stream);
// Prints the floating constant VAL of type T (%.9g, %.17g or %.35Lg by its
// size, as the value printer does).
void value_print_floating_constant(struct type *t, DOUBLEST val, struct ui_file *stream);

struct value;

// ARG as an int; "Value out of range." when it does not fit.
int longest_to_int(LONGEST arg);

// Prints a top-level value on STREAM in format FORMAT (0: natural)
// through the current language's printer.  The C printer handles
// numbers, characters, booleans, floats, pointers (with the string of a
// char pointer), functions, character arrays as strings and other arrays
// in braces; structures, unions and enumerations print as "{...}" until
// the C value printer grows them.
int value_print(struct value *val, struct ui_file *stream, int format, int pretty);
// Prints contents of TYPE through the current language's printer.
int val_print(struct type *type, const unsigned char *valaddr, int embedded_offset,
              CORE_ADDR address, struct ui_file *stream, int format, int deref_ref, int recurse,
              int pretty);

// Whether the bytes of field FIELDNO of the structure TYPE (a plain member
// or a bit field, not a static one) lie inside the TYPE_LENGTH bytes of
// the object, so that printing it reads only the object's contents; a
// damaged file's member may claim an offset or a size past them.
bool val_print_field_inside(struct type *type, int fieldno);
// What stands in the place of such a field: "<invalid bit field>" or
// "<invalid member offset>".
void val_print_invalid_field(struct type *type, int fieldno, struct ui_file *stream);

// The default format letter that follows "set output-radix": 0, 'o' or 'x'.
extern int output_format;

// Prints integer contents of TYPE: through print_longest when they fit
// in 8 bytes, else as hexadecimal bytes.
void val_print_type_code_int(struct type *type, const unsigned char *valaddr,
                             struct ui_file *stream);
// Byte printers of LEN bytes at VALADDR, most significant byte first in
// the target's byte order: every bit; "0" and octal digits; decimal;
// "0x" and two hex digits a byte; the characters (leading zero bytes
// dropped).
void print_binary_chars(struct ui_file *stream, const unsigned char *valaddr, unsigned int len);
void print_octal_chars(struct ui_file *stream, const unsigned char *valaddr, unsigned int len);
void print_decimal_chars(struct ui_file *stream, const unsigned char *valaddr, unsigned int len);
void print_hex_chars(struct ui_file *stream, const unsigned char *valaddr, unsigned int len);
void print_char_chars(struct ui_file *stream, const unsigned char *valaddr, unsigned int len);
// Prints the elements of array TYPE at VALADDR from index FIRST, folding
// runs longer than "set print repeats" and stopping at "set print
// elements" with "...".
void val_print_array_elements(struct type *type, const unsigned char *valaddr, CORE_ADDR address,
                              struct ui_file *stream, int format, int deref_ref, int recurse,
                              int pretty, unsigned int first);
// Reads and prints the string of WIDTH-byte characters at ADDR: LEN
// characters, or up to a null one when LEN is -1, at most "set print
// elements"; read errors are reported inline.  Returns the count of
// characters fetched.
int val_print_string(CORE_ADDR addr, int len, int width, struct ui_file *stream);

#include "debugger/symbols/lang/c/c-valprint.h"

void _initialize_valprint(void);

#endif
