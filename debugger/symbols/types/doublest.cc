// Floating-point conversion.
//
// The host's own float, double and long double formats convert through
// the host; every other format is taken apart field by field with the
// description in its floatformat record.

#include "debugger/symbols/types/doublest.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/base/utils.h"
#include "utility/floatformat.h"

// An assertion whose message quotes CONDITION as the callers know it.
#define check_condition(cond, text)                                                                \
  ((void)((cond)                                                                                   \
              ? 0                                                                                  \
              : (internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", __func__, text), \
                 0)))

const floatformat *floatformat_ieee_single[2];
const floatformat *floatformat_ieee_double[2];
const floatformat *floatformat_ieee_quad[2];
const floatformat *floatformat_arm_ext[2];
const floatformat *floatformat_ia64_spill[2];

// Bytes of an image of FMT.
static unsigned format_bytes(const floatformat *fmt)
{
  return (fmt->totalsize + 7) / 8;
}

// The host converts its own formats itself: the x86 float and double are
// the little-endian IEEE formats, and its long double holds the x87
// extended format in its first ten bytes.
enum host_kind { HOST_NONE, HOST_FLOAT, HOST_DOUBLE, HOST_LONG_DOUBLE };

static host_kind host_format(const floatformat *fmt)
{
#if defined(__i386__) || defined(__x86_64__)
  if (fmt == &floatformat_ieee_single_little)
    return HOST_FLOAT;
  if (fmt == &floatformat_ieee_double_little)
    return HOST_DOUBLE;
  if (fmt == &floatformat_i387_ext)
    return HOST_LONG_DOUBLE;
#else
  (void)fmt;
#endif
  return HOST_NONE;
}

// Address of the byte that holds big-endian bit POS of an image of
// TOTAL_LEN bits in ORDER.  The word-swapped order is read as
// little-endian after its words have been put back in order.
static unsigned bit_byte(int order, unsigned total_len, unsigned pos)
{
  unsigned byte = pos / 8;
  if (order != floatformat_order_big)
    byte = (total_len + 7) / 8 - 1 - byte;
  return byte;
}

// The LEN-bit (at most 32) field at big-endian bit START.
static uint32_t read_format_field(const unsigned char *data, int order, unsigned total_len,
                                  unsigned start, unsigned len)
{
  uint32_t result = 0;
  for (unsigned i = 0; i < len; i++) {
    unsigned pos = start + len - 1 - i; // the field's bit i, from its least significant
    if ((data[bit_byte(order, total_len, pos)] >> (7 - pos % 8)) & 1)
      result |= uint32_t(1) << i;
  }
  return result;
}

static void write_format_field(unsigned char *data, int order, unsigned total_len, unsigned start,
                               unsigned len, uint32_t value)
{
  for (unsigned i = 0; i < len; i++) {
    unsigned pos = start + len - 1 - i;
    unsigned char mask = 1 << (7 - pos % 8);
    unsigned char &byte = data[bit_byte(order, total_len, pos)];
    if ((value >> i) & 1)
      byte |= mask;
    else
      byte &= ~mask;
  }
}

// Exchanges the two 4-byte words of each 8-byte pair of a word-swapped
// image (its little-endian form and back).  A trailing half pair stays.
static void swap_word_pairs(unsigned char *data, unsigned total_len)
{
  for (unsigned pair = 0; pair < total_len / 64; pair++) {
    unsigned char tmp[4];
    memcpy(tmp, data + pair * 8, 4);
    memcpy(data + pair * 8, data + pair * 8 + 4, 4);
    memcpy(data + pair * 8 + 4, tmp, 4);
  }
}

// The image at IN as the bytes to read fields from: a word-swapped format
// is first put in little-endian order in BUF.
static const unsigned char *readable_image(const floatformat *fmt, const void *in,
                                           unsigned char *buf)
{
  if (fmt->byteorder != floatformat_order_littlebyte_bigword)
    return static_cast<const unsigned char *>(in);
  memcpy(buf, in, format_bytes(fmt));
  swap_word_pairs(buf, fmt->totalsize);
  return buf;
}

// Largest image of any format, in bytes.
enum { MAX_FORMAT_BYTES = 32 };

static bool mantissa_has_bits(const floatformat *fmt, const unsigned char *data)
{
  unsigned start = fmt->man_start, left = fmt->man_len;
  bool first = true;
  while (left > 0) {
    unsigned n = left < 32 ? left : 32;
    uint32_t chunk = read_format_field(data, fmt->byteorder, fmt->totalsize, start, n);
    // An explicit integer bit says nothing about NaN-ness.
    if (first && fmt->intbit == floatformat_intbit_explicit)
      chunk &= ~(uint32_t(1) << (n - 1));
    if (chunk != 0)
      return true;
    first = false;
    start += n;
    left -= n;
  }
  return false;
}

void floatformat_to_doublest(const floatformat *fmt, const void *in, DOUBLEST *out)
{
  check_condition(fmt != nullptr, "fmt != NULL");
  switch (host_format(fmt)) {
  case HOST_FLOAT: {
    float f;
    memcpy(&f, in, sizeof f);
    *out = f;
    return;
  }
  case HOST_DOUBLE: {
    double d;
    memcpy(&d, in, sizeof d);
    *out = d;
    return;
  }
  case HOST_LONG_DOUBLE: {
    // Only the format's ten bytes are the number; the host's padding
    // after them is not read from the caller's buffer.
    long double ld = 0;
    memcpy(&ld, in, format_bytes(fmt));
    *out = ld;
    return;
  }
  case HOST_NONE: break;
  }

  unsigned char buf[MAX_FORMAT_BYTES];
  const unsigned char *data = readable_image(fmt, in, buf);
  int order = fmt->byteorder;
  long exponent = read_format_field(data, order, fmt->totalsize, fmt->exp_start, fmt->exp_len);
  bool negative = read_format_field(data, order, fmt->totalsize, fmt->sign_start, 1) != 0;

  // Infinities and NaNs stay what they are.
  if (fmt->exp_nan != 0 && exponent == (long)fmt->exp_nan) {
    DOUBLEST v = mantissa_has_bits(fmt, data) ? NAN : INFINITY;
    *out = negative ? -v : v;
    return;
  }

  DOUBLEST dto;
  bool special = exponent == 0;
  if (!special)
    exponent -= fmt->exp_bias;
  else
    exponent = 1 - fmt->exp_bias;
  // A hidden integer bit is 1 in a normal number; an explicit one is the
  // first mantissa bit, so the mantissa is read one place higher.
  if (!special && fmt->intbit == floatformat_intbit_hidden)
    dto = ldexpl(1.0L, exponent);
  else {
    dto = 0;
    if (fmt->intbit == floatformat_intbit_explicit)
      exponent++;
  }

  unsigned start = fmt->man_start, left = fmt->man_len;
  while (left > 0) {
    unsigned n = left < 32 ? left : 32;
    uint32_t chunk = read_format_field(data, order, fmt->totalsize, start, n);
    exponent -= n;
    dto += ldexpl((DOUBLEST)chunk, exponent);
    start += n;
    left -= n;
  }
  *out = negative ? -dto : dto;
}

// Writes the binary fraction G (0 <= G < 1) into the mantissa, 32 bits at a
// time from its start.  With DROP_LEADING the first bit of G is the
// implied integer bit of a normal number and is not stored.
static void write_mantissa(const floatformat *fmt, unsigned char *data, DOUBLEST g,
                           bool drop_leading)
{
  unsigned start = fmt->man_start, left = fmt->man_len;
  bool first = true;
  while (left > 0) {
    g *= 4294967296.0L;
    uint32_t chunk = (uint32_t)g;
    g -= chunk;
    unsigned width = left < 32 ? left : 32;
    if (first && drop_leading) {
      chunk <<= 1;
      if (width == 32)
        width = 31;
    }
    first = false;
    // A narrower field takes the chunk's top bits.  Bits beyond the
    // mantissa are dropped.
    write_format_field(data, fmt->byteorder, fmt->totalsize, start, width,
                       width == 32 ? chunk : chunk >> (32 - width));
    start += width;
    left -= width;
  }
}

// An explicit integer bit is set in infinities and NaNs too: without it
// the x87 takes them for invalid operands (pseudo-infinity, pseudo-NaN).
static void set_integer_bit(const floatformat *fmt, unsigned char *data, int order)
{
  if (fmt->intbit == floatformat_intbit_explicit)
    write_format_field(data, order, fmt->totalsize, fmt->man_start, 1, 1);
}

void floatformat_from_doublest(const floatformat *fmt, const DOUBLEST *in, void *out)
{
  check_condition(fmt != nullptr, "fmt != NULL");
  switch (host_format(fmt)) {
  case HOST_FLOAT: {
    float f = *in;
    memcpy(out, &f, sizeof f);
    return;
  }
  case HOST_DOUBLE: {
    double d = *in;
    memcpy(out, &d, sizeof d);
    return;
  }
  case HOST_LONG_DOUBLE: {
    // The format's ten bytes only: the caller's buffer may hold no more.
    long double ld = *in;
    memcpy(out, &ld, format_bytes(fmt));
    return;
  }
  case HOST_NONE: break;
  }

  unsigned char *data = static_cast<unsigned char *>(out);
  // Fields are written in little-endian order for the word-swapped
  // format, whose words are exchanged at the end.
  int order =
      fmt->byteorder == floatformat_order_big ? floatformat_order_big : floatformat_order_little;
  unsigned total = fmt->totalsize;
  memset(data, 0, format_bytes(fmt));
  DOUBLEST x = *in;

  if (x == 0) {
    // Zero of either sign leaves the image clear.
  } else if (x != x) {
    write_format_field(data, order, total, fmt->exp_start, fmt->exp_len, fmt->exp_nan);
    write_format_field(data, order, total, fmt->man_start, fmt->man_len < 32 ? fmt->man_len : 32,
                       1);
    set_integer_bit(fmt, data, order);
  } else {
    if (x < 0) {
      write_format_field(data, order, total, fmt->sign_start, 1, 1);
      x = -x;
    }
    int e;
    DOUBLEST f = frexpl(x, &e); // x = f * 2^e, 0.5 <= f < 1
    long biased = (long)e + fmt->exp_bias - 1;
    long max_exp = fmt->exp_nan != 0 ? (long)fmt->exp_nan : (1L << fmt->exp_len);
    if (x + x == x || biased >= max_exp) {
      // Infinity, and numbers too large for the format, become infinity.
      write_format_field(data, order, total, fmt->exp_start, fmt->exp_len,
                         fmt->exp_nan != 0 ? fmt->exp_nan : (uint32_t)max_exp - 1);
      set_integer_bit(fmt, data, order);
    } else if (biased <= 0) {
      // Below the smallest normal number: a denormal with exponent field
      // 0, whose mantissa holds the value in units of 2^(1 - bias) (the
      // explicit integer bit being the first mantissa bit).
      int shift = fmt->intbit == floatformat_intbit_hidden ? -1 : -2;
      write_mantissa(fmt, data, ldexpl(f, e + fmt->exp_bias + shift), false);
    } else {
      write_format_field(data, order, total, fmt->exp_start, fmt->exp_len, (uint32_t)biased);
      write_mantissa(fmt, data, f, fmt->intbit == floatformat_intbit_hidden);
    }
  }
  if (fmt->byteorder == floatformat_order_littlebyte_bigword)
    swap_word_pairs(data, total);
}

int floatformat_is_negative(const floatformat *fmt, const void *uval)
{
  check_condition(fmt != nullptr, "fmt != NULL");
  unsigned char buf[MAX_FORMAT_BYTES];
  const unsigned char *data = readable_image(fmt, uval, buf);
  return read_format_field(data, fmt->byteorder, fmt->totalsize, fmt->sign_start, 1) != 0;
}

int floatformat_is_nan(const floatformat *fmt, const void *uval)
{
  check_condition(fmt != nullptr, "fmt != NULL");
  if (fmt->exp_nan == 0)
    return 0;
  unsigned char buf[MAX_FORMAT_BYTES];
  const unsigned char *data = readable_image(fmt, uval, buf);
  if (read_format_field(data, fmt->byteorder, fmt->totalsize, fmt->exp_start, fmt->exp_len) !=
      fmt->exp_nan)
    return 0;
  return mantissa_has_bits(fmt, data) ? 1 : 0;
}

const char *floatformat_mantissa(const floatformat *fmt, const void *uval)
{
  static char res[50];
  check_condition(fmt != nullptr, "fmt != NULL");
  check_condition(sizeof res > ((fmt->man_len + 7) / 8) * 2,
                  "sizeof res > ((fmt->man_len + 7) / 8) * 2");
  unsigned char buf[MAX_FORMAT_BYTES];
  const unsigned char *data = readable_image(fmt, uval, buf);
  unsigned start = fmt->man_start, left = fmt->man_len;
  unsigned n = left % 32 == 0 ? 32 : left % 32;
  char *p = res;
  p += sprintf(p, "%lx",
               (unsigned long)read_format_field(data, fmt->byteorder, fmt->totalsize, start, n));
  start += n;
  left -= n;
  while (left > 0) {
    p += sprintf(p, "%08lx",
                 (unsigned long)read_format_field(data, fmt->byteorder, fmt->totalsize, start, 32));
    start += 32;
    left -= 32;
  }
  return res;
}

// The current architecture's format for a float of LEN bytes, or null.
static const floatformat *floatformat_from_length(int len)
{
  kivarch *arch = current_kivarch;
  int bits = len * 8;
  if (bits == kivarch_float_bit(arch))
    return kivarch_float_format(arch);
  if (bits == kivarch_double_bit(arch))
    return kivarch_double_format(arch);
  if (bits == kivarch_long_double_bit(arch))
    return kivarch_long_double_format(arch);
  // A long double format narrower than its type (the x87 format in 96
  // bits) also serves a type of exactly its own size.
  const floatformat *ld = kivarch_long_double_format(arch);
  if (ld != nullptr && (int)ld->totalsize == bits)
    return ld;
  return nullptr;
}

static const floatformat *format_of_length_or_error(int len)
{
  const floatformat *fmt = floatformat_from_length(len);
  if (fmt == nullptr)
    error("Unrecognized %d-bit floating-point type.", len * 8);
  return fmt;
}

// The format of T, quietly: null when there is none or when its image
// would not fit in the type's bytes.
static const floatformat *type_format(const type *t)
{
  const floatformat *fmt = TYPE_FLOATFORMAT(t);
  if (fmt == nullptr)
    fmt = floatformat_from_length(TYPE_LENGTH(t));
  if (fmt != nullptr && format_bytes(fmt) > (unsigned)TYPE_LENGTH(t))
    return nullptr;
  return fmt;
}

const floatformat *floatformat_from_type(const type *t)
{
  check_condition(TYPE_CODE(t) == TYPE_CODE_FLT, "TYPE_CODE (type) == TYPE_CODE_FLT");
  const floatformat *fmt = type_format(t);
  if (fmt == nullptr)
    error("Unrecognized %d-bit floating-point type.", TYPE_LENGTH(t) * 8);
  return fmt;
}

DOUBLEST extract_typed_floating(const void *addr, const type *t)
{
  check_condition(TYPE_CODE(t) == TYPE_CODE_FLT, "TYPE_CODE (type) == TYPE_CODE_FLT");
  DOUBLEST val;
  floatformat_to_doublest(floatformat_from_type(t), addr, &val);
  return val;
}

void store_typed_floating(void *addr, const type *t, DOUBLEST val)
{
  check_condition(TYPE_CODE(t) == TYPE_CODE_FLT, "TYPE_CODE (type) == TYPE_CODE_FLT");
  const floatformat *fmt = floatformat_from_type(t);
  // Bytes of the type beyond its format's image read as zero.
  memset(addr, 0, TYPE_LENGTH(t));
  floatformat_from_doublest(fmt, &val, addr);
}

void convert_typed_floating(const void *from, const type *from_type, void *to, const type *to_type)
{
  check_condition(TYPE_CODE(from_type) == TYPE_CODE_FLT, "TYPE_CODE (from_type) == TYPE_CODE_FLT");
  check_condition(TYPE_CODE(to_type) == TYPE_CODE_FLT, "TYPE_CODE (to_type) == TYPE_CODE_FLT");
  const floatformat *from_fmt = type_format(from_type);
  const floatformat *to_fmt = type_format(to_type);
  if (from_fmt == nullptr || to_fmt == nullptr) {
    warning("Can't convert floating-point number to desired type.");
    memset(to, 0, TYPE_LENGTH(to_type));
  } else if (from_fmt == to_fmt) {
    int len = TYPE_LENGTH(from_type) < TYPE_LENGTH(to_type) ? TYPE_LENGTH(from_type)
                                                            : TYPE_LENGTH(to_type);
    memset(to, 0, TYPE_LENGTH(to_type));
    memcpy(to, from, len);
  } else {
    DOUBLEST d;
    floatformat_to_doublest(from_fmt, from, &d);
    memset(to, 0, TYPE_LENGTH(to_type));
    floatformat_from_doublest(to_fmt, &d, to);
  }
}

DOUBLEST deprecated_extract_floating(const void *addr, int len)
{
  const floatformat *fmt = format_of_length_or_error(len);
  if (format_bytes(fmt) > (unsigned)len)
    error("Unrecognized %d-bit floating-point type.", len * 8);
  DOUBLEST val;
  floatformat_to_doublest(fmt, addr, &val);
  return val;
}

void deprecated_store_floating(void *addr, int len, DOUBLEST val)
{
  const floatformat *fmt = format_of_length_or_error(len);
  if (format_bytes(fmt) > (unsigned)len)
    error("Unrecognized %d-bit floating-point type.", len * 8);
  memset(addr, 0, len);
  floatformat_from_doublest(fmt, &val, addr);
}

void _initialize_doublest(void)
{
  floatformat_ieee_single[0] = &floatformat_ieee_single_big;
  floatformat_ieee_single[1] = &floatformat_ieee_single_little;
  floatformat_ieee_double[0] = &floatformat_ieee_double_big;
  floatformat_ieee_double[1] = &floatformat_ieee_double_little;
  floatformat_ieee_quad[0] = &floatformat_ia64_quad_big;
  floatformat_ieee_quad[1] = &floatformat_ia64_quad_little;
  floatformat_arm_ext[0] = &floatformat_arm_ext_big;
  floatformat_arm_ext[1] = &floatformat_arm_ext_littlebyte_bigword;
  floatformat_ia64_spill[0] = &floatformat_ia64_spill_big;
  floatformat_ia64_spill[1] = &floatformat_ia64_spill_little;
}
