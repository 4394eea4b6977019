// Floating-point conversion: target float bytes in any known format to
// and from the host's widest float, the tests for sign and NaN, the
// mantissa text of the printers, and the format of a float type.
#ifndef DEBUGGER_DOUBLEST_H
#define DEBUGGER_DOUBLEST_H

struct floatformat;
struct type;

// The host float the debugger computes with: the x87 extended format on
// the i386 and its 64-bit sibling.
typedef long double DOUBLEST;

// Byte-order pairs of the known formats: element 0 big-endian, element 1
// little-endian (the word-swapped variant for the ARM extended format).
extern const floatformat *floatformat_ieee_single[2];
extern const floatformat *floatformat_ieee_double[2];
extern const floatformat *floatformat_ieee_quad[2];
extern const floatformat *floatformat_arm_ext[2];
extern const floatformat *floatformat_ia64_spill[2];

// FMT is required (an internal error otherwise).  The bytes are the
// format's totalsize / 8.
void floatformat_to_doublest(const floatformat *fmt, const void *in, DOUBLEST *out);
void floatformat_from_doublest(const floatformat *fmt, const DOUBLEST *in, void *out);
int floatformat_is_negative(const floatformat *fmt, const void *uval);
int floatformat_is_nan(const floatformat *fmt, const void *uval);
// The mantissa in hexadecimal, in a buffer the next call overwrites.
const char *floatformat_mantissa(const floatformat *fmt, const void *uval);

// The format of a TYPE_CODE_FLT type: its own, else the current
// architecture's by length; error "Unrecognized %d-bit floating-point
// type." when none fits.
const floatformat *floatformat_from_type(const type *t);

DOUBLEST extract_typed_floating(const void *addr, const type *t);
// Clears TYPE_LENGTH (T) bytes at ADDR, then stores VAL in T's format.
void store_typed_floating(void *addr, const type *t, DOUBLEST val);
void convert_typed_floating(const void *from, const type *from_type, void *to, const type *to_type);
DOUBLEST deprecated_extract_floating(const void *addr, int len);
void deprecated_store_floating(void *addr, int len, DOUBLEST val);

void _initialize_doublest(void);

#endif
