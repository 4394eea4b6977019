// Floating-point images of other machines.  Every image is first brought
// to big-endian byte order in a local buffer, where a field is a run of
// bits counted from the most significant; writing goes the other way.

#include "utility/floatformat.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// No format is wider than 128 bits.
constexpr unsigned max_bytes = 16;

struct image {
  unsigned char bytes[max_bytes];
};

unsigned image_size(const floatformat *fmt)
{
  return fmt->totalsize / 8;
}

void swap_first_words(unsigned char *b)
{
  for (int i = 0; i < 4; i++) {
    unsigned char t = b[i];
    b[i] = b[i + 4];
    b[i + 4] = t;
  }
}

void reverse(unsigned char *b, unsigned n)
{
  for (unsigned i = 0; i < n / 2; i++) {
    unsigned char t = b[i];
    b[i] = b[n - 1 - i];
    b[n - 1 - i] = t;
  }
}

// Memory order <-> big-endian order.  The conversion is its own inverse
// for the plain orders; the word-swapped order exchanges its first two
// words before reading (little order) and after writing.
image to_big_endian(const floatformat *fmt, const void *from)
{
  image im;
  unsigned n = image_size(fmt);
  std::memcpy(im.bytes, from, n);
  if (fmt->byteorder == floatformat_order_littlebyte_bigword)
    swap_first_words(im.bytes);
  if (fmt->byteorder != floatformat_order_big)
    reverse(im.bytes, n);
  return im;
}

void from_big_endian(const floatformat *fmt, image im, void *to)
{
  unsigned n = image_size(fmt);
  if (fmt->byteorder != floatformat_order_big)
    reverse(im.bytes, n);
  if (fmt->byteorder == floatformat_order_littlebyte_bigword)
    swap_first_words(im.bytes);
  std::memcpy(to, im.bytes, n);
}

bool get_bit(const image &im, unsigned pos)
{
  return (im.bytes[pos / 8] >> (7 - pos % 8)) & 1;
}

void set_bit(image &im, unsigned pos, bool on)
{
  unsigned char mask = static_cast<unsigned char>(1u << (7 - pos % 8));
  if (on)
    im.bytes[pos / 8] |= mask;
  else
    im.bytes[pos / 8] &= static_cast<unsigned char>(~mask);
}

// A field of at most 32 bits; bits outside it are neither read nor changed.
uint32_t get_field(const image &im, unsigned start, unsigned len)
{
  uint32_t v = 0;
  for (unsigned i = 0; i < len; i++)
    v = v << 1 | get_bit(im, start + i);
  return v;
}

void put_field(image &im, unsigned start, unsigned len, uint32_t v)
{
  for (unsigned i = 0; i < len; i++)
    set_bit(im, start + len - 1 - i, (v >> i) & 1);
}

// Whether the mantissa says infinity rather than NaN.  An explicit integer
// bit is set in a true infinity of such formats and is not looked at.
bool mantissa_is_zero(const floatformat *fmt, const image &im)
{
  unsigned first = fmt->intbit == floatformat_intbit_explicit ? 1 : 0;
  for (unsigned i = first; i < fmt->man_len; i++)
    if (get_bit(im, fmt->man_start + i))
      return false;
  return true;
}

int always_valid(const floatformat *, const void *)
{
  return 1;
}

// The x87 keeps the integer bit explicitly, and it must agree with the
// exponent: clear exactly for zeros and denormals.
int i387_ext_is_valid(const floatformat *fmt, const void *from)
{
  image im = to_big_endian(fmt, from);
  bool exp_zero = get_field(im, fmt->exp_start, fmt->exp_len) == 0;
  bool int_zero = !get_bit(im, fmt->man_start);
  return exp_zero == int_zero;
}

// Infinities and NaNs.  An explicit integer bit is set as well: without it
// the image is a pseudo-infinity or pseudo-NaN that the x87 rejects.
void put_special(const floatformat *fmt, image &im, bool nan)
{
  put_field(im, fmt->exp_start, fmt->exp_len, fmt->exp_nan);
  if (nan) {
    unsigned len = fmt->man_len < 32 ? fmt->man_len : 32;
    put_field(im, fmt->man_start, len, 1);
  }
  if (fmt->intbit == floatformat_intbit_explicit)
    set_bit(im, fmt->man_start, true);
}

// Fills the mantissa from its start with the fraction F (0 <= F < 1), 32
// bits at a time.  A hidden integer bit is dropped from the first piece.
void put_mantissa(const floatformat *fmt, image &im, double f, bool drop_leading_bit)
{
  unsigned pos = fmt->man_start, left = fmt->man_len;
  while (left > 0) {
    unsigned b = left < 32 ? left : 32;
    f = std::ldexp(f, 32);
    double whole = std::floor(f);
    f -= whole;
    uint32_t piece = static_cast<uint32_t>(whole);
    if (drop_leading_bit) {
      piece <<= 1;
      if (b == 32)
        b = 31;
      drop_leading_bit = false;
    }
    if (b < 32)
      piece >>= 32 - b; // the top B bits are the ones wanted
    put_field(im, pos, b, piece);
    pos += b;
    left -= b;
  }
}

// A finite, positive, nonzero V: exponent and truncated mantissa, or a
// denormal below the format's normal range, or infinity above it.
void put_finite(const floatformat *fmt, image &im, double v)
{
  int x;
  double f = std::frexp(v, &x); // v = f * 2^x, 0.5 <= f < 1
  long exponent = static_cast<long>(x) + fmt->exp_bias - 1;
  if (exponent >= static_cast<long>(fmt->exp_nan)) {
    put_special(fmt, im, false);
    return;
  }
  bool denormal = exponent <= 0;
  if (denormal) {
    f = std::ldexp(f, static_cast<int>(exponent));
    exponent = 0;
  }
  put_field(im, fmt->exp_start, fmt->exp_len, static_cast<uint32_t>(exponent));
  put_mantissa(fmt, im, f, fmt->intbit == floatformat_intbit_hidden && !denormal);
}

} // namespace

#define FLOATFORMAT(NAME, ORDER, TOTAL, SIGN, EXP, EXPLEN, BIAS, NAN, MAN, MANLEN, INTBIT, TEXT,   \
                    VALID)                                                                         \
  const floatformat NAME = {                                                                       \
      floatformat_order_##ORDER,   TOTAL, SIGN, EXP, EXPLEN, BIAS, NAN, MAN, MANLEN,               \
      floatformat_intbit_##INTBIT, TEXT,  VALID}

FLOATFORMAT(floatformat_ieee_single_big, big, 32, 0, 1, 8, 127, 255, 9, 23, hidden,
            "floatformat_ieee_single_big", always_valid);
FLOATFORMAT(floatformat_ieee_single_little, little, 32, 0, 1, 8, 127, 255, 9, 23, hidden,
            "floatformat_ieee_single_little", always_valid);
FLOATFORMAT(floatformat_ieee_double_big, big, 64, 0, 1, 11, 1023, 2047, 12, 52, hidden,
            "floatformat_ieee_double_big", always_valid);
FLOATFORMAT(floatformat_ieee_double_little, little, 64, 0, 1, 11, 1023, 2047, 12, 52, hidden,
            "floatformat_ieee_double_little", always_valid);
FLOATFORMAT(floatformat_ieee_double_littlebyte_bigword, littlebyte_bigword, 64, 0, 1, 11, 1023,
            2047, 12, 52, hidden, "floatformat_ieee_double_littlebyte_bigword", always_valid);
FLOATFORMAT(floatformat_i387_ext, little, 80, 0, 1, 15, 16383, 32767, 16, 64, explicit,
            "floatformat_i387_ext", i387_ext_is_valid);
FLOATFORMAT(floatformat_m68881_ext, big, 96, 0, 1, 15, 16383, 32767, 32, 64, explicit,
            "floatformat_m68881_ext", always_valid);
FLOATFORMAT(floatformat_i960_ext, little, 96, 16, 17, 15, 16383, 32767, 32, 64, explicit,
            "floatformat_i960_ext", always_valid);
FLOATFORMAT(floatformat_m88110_ext, big, 80, 0, 1, 15, 16383, 32767, 16, 64, explicit,
            "floatformat_m88110_ext", always_valid);
FLOATFORMAT(floatformat_m88110_harris_ext, big, 128, 0, 1, 11, 1023, 2047, 12, 52, hidden,
            "floatformat_m88110_ext_harris", always_valid);
FLOATFORMAT(floatformat_arm_ext_big, big, 96, 0, 17, 15, 16383, 32767, 32, 64, explicit,
            "floatformat_arm_ext_big", always_valid);
FLOATFORMAT(floatformat_arm_ext_littlebyte_bigword, littlebyte_bigword, 96, 0, 17, 15, 16383, 32767,
            32, 64, explicit, "floatformat_arm_ext_littlebyte_bigword", always_valid);
FLOATFORMAT(floatformat_ia64_spill_big, big, 128, 0, 1, 17, 65535, 131071, 18, 64, explicit,
            "floatformat_ia64_spill_big", always_valid);
FLOATFORMAT(floatformat_ia64_spill_little, little, 128, 0, 1, 17, 65535, 131071, 18, 64, explicit,
            "floatformat_ia64_spill_little", always_valid);
FLOATFORMAT(floatformat_ia64_quad_big, big, 128, 0, 1, 15, 16383, 32767, 16, 112, hidden,
            "floatformat_ia64_quad_big", always_valid);
FLOATFORMAT(floatformat_ia64_quad_little, little, 128, 0, 1, 15, 16383, 32767, 16, 112, hidden,
            "floatformat_ia64_quad_little", always_valid);

int floatformat_is_valid(const floatformat *fmt, const void *from)
{
  return fmt->is_valid(fmt, from);
}

void floatformat_to_double(const floatformat *fmt, const void *from, double *to)
{
  image im = to_big_endian(fmt, from);
  long e = get_field(im, fmt->exp_start, fmt->exp_len);
  double value;
  if (e == static_cast<long>(fmt->exp_nan)) {
    value = mantissa_is_zero(fmt, im) ? INFINITY : NAN;
  } else {
    // The running exponent k weighs the next mantissa bit read.
    long k;
    if (fmt->intbit == floatformat_intbit_hidden) {
      k = (e == 0 ? 1 : e) - fmt->exp_bias;
      value = e == 0 ? 0.0 : std::ldexp(1.0, static_cast<int>(k));
    } else {
      // The first mantissa bit is the integer bit, weighing 2^(e - bias);
      // a zero exponent weighs like 1, as in a denormal.
      k = (e == 0 ? 1 : e) - fmt->exp_bias + 1;
      value = 0.0;
    }
    unsigned pos = fmt->man_start, left = fmt->man_len;
    while (left > 0) {
      unsigned b = left < 32 ? left : 32;
      k -= b;
      value += std::ldexp(static_cast<double>(get_field(im, pos, b)), static_cast<int>(k));
      pos += b;
      left -= b;
    }
  }
  if (get_bit(im, fmt->sign_start))
    value = -value;
  *to = value;
}

void floatformat_from_double(const floatformat *fmt, const double *from, void *to)
{
  image im;
  std::memset(im.bytes, 0, sizeof im.bytes);
  double v = *from;
  if (v < 0) {
    set_bit(im, fmt->sign_start, true);
    v = -v;
  }
  if (v == 0) {
    // Nothing more: a zero is all zero bits (but the sign).
  } else if (std::isnan(v)) {
    put_special(fmt, im, true);
  } else if (v + v == v) {
    put_special(fmt, im, false);
  } else {
    put_finite(fmt, im, v);
  }
  from_big_endian(fmt, im, to);
}
