// Descriptions of floating-point memory formats, and conversions between
// their byte images and the host's double.
//
// Bit positions count from 0 at the most significant bit of the value, as
// in a big-endian image of totalsize / 8 bytes.
#ifndef UTILITY_FLOATFORMAT_H
#define UTILITY_FLOATFORMAT_H

enum floatformat_byteorders {
  floatformat_order_little = 0,
  floatformat_order_big = 1,
  // 32-bit words in big-endian order, bytes within each word little-endian.
  floatformat_order_littlebyte_bigword = 2,
};

enum floatformat_intbit {
  floatformat_intbit_explicit = 0, // the mantissa holds the integer bit
  floatformat_intbit_hidden = 1,   // a normal value has an implied leading 1
};

struct floatformat {
  floatformat_byteorders byteorder;
  unsigned int totalsize; // bits in the image
  unsigned int sign_start;
  unsigned int exp_start;
  unsigned int exp_len;
  int exp_bias;
  unsigned int exp_nan; // exponent of infinities and NaNs
  unsigned int man_start;
  unsigned int man_len;
  floatformat_intbit intbit;
  const char *name;
  int (*is_valid)(const floatformat *fmt, const void *from);
};

extern const floatformat floatformat_ieee_single_big;
extern const floatformat floatformat_ieee_single_little;
extern const floatformat floatformat_ieee_double_big;
extern const floatformat floatformat_ieee_double_little;
extern const floatformat floatformat_ieee_double_littlebyte_bigword;
extern const floatformat floatformat_i387_ext;
extern const floatformat floatformat_m68881_ext;
extern const floatformat floatformat_i960_ext;
extern const floatformat floatformat_m88110_ext;
extern const floatformat floatformat_m88110_harris_ext;
extern const floatformat floatformat_arm_ext_big;
extern const floatformat floatformat_arm_ext_littlebyte_bigword;
extern const floatformat floatformat_ia64_spill_big;
extern const floatformat floatformat_ia64_spill_little;
extern const floatformat floatformat_ia64_quad_big;
extern const floatformat floatformat_ia64_quad_little;

// Nonzero when the image at FROM is a valid value of FMT.
int floatformat_is_valid(const floatformat *fmt, const void *from);
// The value of the image at FROM, stored in *TO.
void floatformat_to_double(const floatformat *fmt, const void *from, double *to);
// Writes the image of *FROM into the totalsize / 8 bytes at TO.  The
// mantissa is truncated, not rounded, when it is shorter than a double's.
void floatformat_from_double(const floatformat *fmt, const double *from, void *to);

#endif
