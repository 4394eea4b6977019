/*
 * Checks conversion between host doubles and the raw byte images of other floating-point formats,
 * in both directions. For a given double, expected_images builds the bytes each format should hold
 * from the compiler's own float, double, long double and __float128 encodings, and
 * check_every_format compares them with what encode writes and decode reads back. This needs a
 * little-endian host whose long double is the 80-bit x87 type. The later tests pin down what such
 * a round trip does not show: NaN, negative zero, overflow, truncation, hand-written images and
 * x87 validity.
 */
#include "utility/floatformat.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;

// totalsize counts bits, hence the division. The buffer starts out as 0xEE so that a byte the
// writer leaves untouched, such as padding that must be zero, shows up as a mismatch.
bytes encode(const floatformat &fmt, double v)
{
  bytes out(fmt.totalsize / 8, 0xEE);
  floatformat_from_double(&fmt, &v, out.data());
  return out;
}

// The starting value is one that no fixed case expects, so a conversion that stores nothing cannot
// pass by luck.
double decode(const floatformat &fmt, const bytes &image)
{
  double v = -12345.0;
  floatformat_to_double(&fmt, image.data(), &v);
  return v;
}

// Copies V as the host lays it out in memory, then cuts the image to N bytes. A long double takes
// 16 bytes on x86-64 but only 10 carry its value; the rest is padding with no defined content and
// must not be compared.
template <typename T>
bytes host_bytes(T v, size_t n = sizeof(T))
{
  bytes out(sizeof(T));
  std::memcpy(out.data(), &v, sizeof(T));
  out.resize(n);
  return out;
}

bytes reversed(bytes b)
{
  return bytes(b.rbegin(), b.rend());
}

// Exchanges the two 4-byte halves of the first 8 bytes, so B must hold at least 8. Later bytes
// stay where they are, which the 12-byte arm image relies on.
bytes word_swapped(bytes b)
{
  for (int i = 0; i < 4; i++)
    std::swap(b[i], b[i + 4]);
  return b;
}

// A big-endian image built bit by bit, for the formats that no host type
// has: fields are written at their positions counted from the top bit.
struct bit_image {
  bytes b;
  explicit bit_image(unsigned total) : b(total / 8, 0) {}
  // Writes the low LEN bits of V, highest first, from bit START on. Bits are ORed in, so a field
  // must land where the image is still zero. With start 18, the first bit goes to byte 18 / 8 = 2
  // under the mask 0x80 >> 2 = 0x20.
  void put(unsigned start, unsigned len, uint64_t v)
  {
    for (unsigned i = 0; i < len; i++)
      if ((v >> (len - 1 - i)) & 1)
        b[(start + i) / 8] |= static_cast<unsigned char>(0x80 >> ((start + i) % 8));
  }
};

// The parts of a host x87 long double image: sign, 15-bit exponent and
// 64-bit mantissa with its integer bit.
struct x87_parts {
  bool sign;
  unsigned exp;
  uint64_t man;
};
// The mantissa is in bytes 0 to 7, the sign and exponent in bytes 8 and 9, low byte first. For
// -1.0 those two are 0xFF 0xBF, so top is 0xBFFF, which splits into sign 1 and exponent 0x3FFF.
x87_parts split_x87(long double v)
{
  bytes b = host_bytes(v, 10);
  x87_parts p;
  std::memcpy(&p.man, b.data(), 8);
  unsigned top = b[8] | b[9] << 8;
  p.sign = top >> 15;
  p.exp = top & 0x7fff;
  return p;
}

// Expected images of every format for V, from the host's own float,
// double, long double and 128-bit float encodings.
std::vector<std::pair<const floatformat *, bytes>> expected_images(double v)
{
  // Widening a double to long double or __float128 is exact, so these images hold V itself and no
  // rounding enters the comparison.
  bytes d = host_bytes(v);
  bytes ld = host_bytes(static_cast<long double>(v), 10);
  bytes q = host_bytes(static_cast<__float128>(v));
  x87_parts x = split_x87(v);
  std::vector<std::pair<const floatformat *, bytes>> out = {
      {&floatformat_ieee_double_little, d},
      {&floatformat_ieee_double_big, reversed(d)},
      {&floatformat_ieee_double_littlebyte_bigword, word_swapped(d)},
      {&floatformat_i387_ext, ld},
      {&floatformat_m88110_ext, reversed(ld)},
      {&floatformat_ia64_quad_little, q},
      {&floatformat_ia64_quad_big, reversed(q)},
  };
  bytes i960 = ld;
  i960.resize(12, 0);
  out.push_back({&floatformat_i960_ext, i960});
  bytes harris = reversed(d);
  harris.resize(16, 0);
  out.push_back({&floatformat_m88110_harris_ext, harris});

  bit_image m68k(96), arm(96), spill(128);
  // Here the unused bits are 16 to 31, after the exponent; the arm layout has its gap between sign
  // and exponent, in bits 1 to 16.
  m68k.put(0, 1, x.sign), m68k.put(1, 15, x.exp), m68k.put(32, 64, x.man);
  arm.put(0, 1, x.sign), arm.put(17, 15, x.exp), arm.put(32, 64, x.man);
  // Moves the exponent from bias 16383 to bias 65535, so 1.0 goes from 16383 to 65535. Below the
  // old bias the unsigned subtraction wraps and the addition wraps it back. All zeros and all ones
  // are special codes, so they map to the same codes at the new width instead of being rebiased.
  unsigned spill_exp = x.exp == 0 ? 0 : x.exp == 0x7fff ? 0x1ffff : x.exp - 16383 + 65535;
  spill.put(0, 1, x.sign), spill.put(1, 17, spill_exp), spill.put(18, 64, x.man);
  out.push_back({&floatformat_m68881_ext, m68k.b});
  out.push_back({&floatformat_arm_ext_big, arm.b});
  // Reversing puts the low mantissa word first; the swap then gives high mantissa word, low
  // mantissa word, and sign with exponent, each little-endian inside.
  out.push_back({&floatformat_arm_ext_littlebyte_bigword, word_swapped(reversed(arm.b))});
  out.push_back({&floatformat_ia64_spill_big, spill.b});
  out.push_back({&floatformat_ia64_spill_little, reversed(spill.b)});

  float f = static_cast<float>(v);
  // Single images are expected only when V survives the trip through float. Otherwise the cast
  // would round where the writer truncates, and the two could differ in the last bit.
  if (static_cast<double>(f) == v || std::isinf(v)) {
    bytes fb = host_bytes(f);
    out.push_back({&floatformat_ieee_single_little, fb});
    out.push_back({&floatformat_ieee_single_big, reversed(fb)});
  }
  return out;
}

std::string hex(const bytes &b)
{
  std::string s;
  char buf[4];
  for (unsigned char c : b) {
    std::snprintf(buf, sizeof buf, "%02x ", c);
    s += buf;
  }
  return s;
}

// V must not be a NaN, since the value read back is compared with ==.
void check_every_format(double v)
{
  if (v == 0)
    v = 0.0; // a negative zero is written without its sign
  for (const auto &[fmt, image] : expected_images(v)) {
    EXPECT_EQ(hex(encode(*fmt, v)), hex(image)) << fmt->name << " " << v;
    double back = decode(*fmt, image);
    // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
    EXPECT_TRUE(back == v && std::signbit(back) == std::signbit(v))
        << fmt->name << " " << v << " read " << back;
    EXPECT_TRUE(floatformat_is_valid(fmt, image.data())) << fmt->name << " " << v;
  }
}

TEST(Floatformat, SpecialAndBoundaryValuesInEveryFormat)
{
  // Some values change kind between formats: 2^-149 is normal as a double but denormal as a
  // single, and 2^-1074 is denormal as a double but normal in the wider formats. 0.1 and 3.0e38
  // are not exact in single, so the single formats are skipped for them.
  const double values[] = {
      1.0,
      -1.0,
      1.5,
      0.1,
      -2.75,
      1e300,
      -1e-300,
      1.0 + 0x1p-52,
      0x1p-1022,
      0x1p-1074 /* smallest double denormal */,
      0x1.fffffffffffffp1023,
      3.0e38,
      0x1p-126,
      0x1p-149 /* smallest single denormal */,
      0x1.fffffep127,
      123456789.0,
      INFINITY,
      -INFINITY,
  };
  for (double v : values)
    check_every_format(v);
}

TEST(Floatformat, RandomDoublesInEveryFormat)
{
  std::mt19937_64 rng(2024);
  for (int i = 0; i < 1000; i++) {
    uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isnan(v))
      continue;
    check_every_format(v);
    // Many random exponents lie outside the single range, so this cast often gives infinity or
    // zero.
    check_every_format(static_cast<float>(v)); // exact in single as well
  }
}

// Reading x87 images of the double range that a double cannot hold
// exactly: a single rounding, the same the host's conversion makes.
TEST(Floatformat, RandomX87ImagesReadAsTheHostReadsThem)
{
  std::mt19937_64 rng(77);
  for (int i = 0; i < 20000; i++) {
    bytes image(10);
    // The shift binds before the OR: the top bit, the explicit integer bit, is set, which makes
    // the number normal.
    uint64_t man = rng() | uint64_t{1} << 63;
    std::memcpy(image.data(), &man, 8);
    // Unbiased exponents run from -1000 to 999, inside a double's normal range of -1022 to 1023
    // even if rounding carries upward. No value overflows or turns denormal, so the one rounding
    // is from 64 mantissa bits to 53.
    unsigned exp = 16383 - 1000 + static_cast<unsigned>(rng() % 2000);
    unsigned top = exp | (rng() & 1) << 15;
    image[8] = top & 0xff, image[9] = top >> 8;
    long double host;
    std::memcpy(&host, image.data(), 10);
    EXPECT_EQ(decode(floatformat_i387_ext, image), static_cast<double>(host)) << hex(image);
  }
}

TEST(Floatformat, ImagesOfTheDocumentedValues)
{
  struct {
    const floatformat *fmt;
    double v;
    bytes image;
  } cases[] = {
      {&floatformat_ieee_single_little, 1.5, {0x00, 0x00, 0xC0, 0x3F}},
      {&floatformat_ieee_double_big, 1.0, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
      {&floatformat_i387_ext, 1.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(encode(*c.fmt, c.v), c.image) << c.fmt->name;
    EXPECT_EQ(decode(*c.fmt, c.image), c.v) << c.fmt->name;
  }
  EXPECT_EQ(decode(floatformat_ieee_double_little, host_bytes(1.0 + 0x1p-52)), 1.0 + 0x1p-52);
}

TEST(Floatformat, NanExponentReadsAsInfinityOrNan)
{
  bytes inf = {0x7F, 0xF0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(decode(floatformat_ieee_double_big, inf), INFINITY);
  bytes minus_inf = {0xFF, 0xF0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(decode(floatformat_ieee_double_big, minus_inf), -INFINITY);
  bytes nan = {0x7F, 0xF0, 0, 0, 0, 0, 0, 1};
  EXPECT_TRUE(std::isnan(decode(floatformat_ieee_double_big, nan)));
  bytes single_nan = {0x7F, 0x80, 0x00, 0x01};
  EXPECT_TRUE(std::isnan(decode(floatformat_ieee_single_big, single_nan)));
  // The x87 infinity carries its integer bit; it is not a NaN.
  bytes x87_inf = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F};
  EXPECT_EQ(decode(floatformat_i387_ext, x87_inf), INFINITY);
  // 0xC0 sets the integer bit and the bit below it; that nonzero fraction is what separates this
  // image from the infinity above.
  bytes x87_nan = {0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F};
  EXPECT_TRUE(std::isnan(decode(floatformat_i387_ext, x87_nan)));
}

TEST(Floatformat, NanAndNegativeZeroImages)
{
  const floatformat *all[] = {
      &floatformat_ieee_single_big,
      &floatformat_ieee_single_little,
      &floatformat_ieee_double_big,
      &floatformat_ieee_double_little,
      &floatformat_ieee_double_littlebyte_bigword,
      &floatformat_i387_ext,
      &floatformat_m68881_ext,
      &floatformat_i960_ext,
      &floatformat_m88110_ext,
      &floatformat_m88110_harris_ext,
      &floatformat_arm_ext_big,
      &floatformat_arm_ext_littlebyte_bigword,
      &floatformat_ia64_spill_big,
      &floatformat_ia64_spill_little,
      &floatformat_ia64_quad_big,
      &floatformat_ia64_quad_little,
  };
  for (const floatformat *fmt : all) {
    bytes zero(fmt->totalsize / 8, 0);
    // The sign is dropped and the padding must be written as zero, so the whole image is zero
    // bytes.
    EXPECT_EQ(encode(*fmt, -0.0), zero) << fmt->name;
    for (double nan : {NAN, -NAN}) {
      bytes image = encode(*fmt, nan);
      EXPECT_TRUE(std::isnan(decode(*fmt, image))) << fmt->name;
      EXPECT_FALSE(std::signbit(decode(*fmt, image))) << fmt->name;
      EXPECT_TRUE(floatformat_is_valid(fmt, image.data())) << fmt->name;
    }
  }
  // The NaN's mantissa holds 1 in its first 32 bits.
  EXPECT_EQ(encode(floatformat_ieee_single_big, NAN), (bytes{0x7F, 0x80, 0x00, 0x01}));
  // 32 of a double's 52 mantissa bits leave 20 below them, so the 1 lands at bit 20 and the low
  // word is 0x00100000. In a single, with 23 bits, it is the last bit.
  EXPECT_EQ(encode(floatformat_ieee_double_big, NAN),
            (bytes{0x7F, 0xF0, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00}));
}

TEST(Floatformat, OutOfRangeValuesBecomeInfinity)
{
  EXPECT_EQ(decode(floatformat_ieee_single_little, encode(floatformat_ieee_single_little, 1e300)),
            INFINITY);
  EXPECT_EQ(decode(floatformat_ieee_single_big, encode(floatformat_ieee_single_big, -1e39)),
            -INFINITY);
  // Too small for a single denormal: zero, keeping the sign.
  EXPECT_EQ(encode(floatformat_ieee_single_big, -1e-50), (bytes{0x80, 0, 0, 0}));
}

TEST(Floatformat, MantissaIsTruncatedNotRounded)
{
  // 1 + 2^-23 + 2^-24 + 2^-30: a single keeps 1 + 2^-23 and drops the rest.
  double v = 1.0 + 0x1p-23 + 0x1p-24 + 0x1p-30;
  // The dropped part is more than half a unit of the last place, so rounding to nearest would give
  // 1 + 2^-22 instead.
  EXPECT_EQ(decode(floatformat_ieee_single_little, encode(floatformat_ieee_single_little, v)),
            1.0 + 0x1p-23);
}

// The rule behind the table: the integer bit must be clear when the exponent is zero and set for
// any other exponent.
TEST(Floatformat, X87Validity)
{
  struct {
    bytes image;
    bool valid;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}, true},  // 1.0
      {{0, 0, 0, 0, 0, 0, 0, 0x00, 0xFF, 0x3F}, false}, // integer bit clear
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},           // zero
      {{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},           // denormal
      {{0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0}, false},       // zero exponent, integer bit set
      {{0, 0, 0, 0, 0, 0, 0, 0x00, 0xFF, 0x7F}, false}, // pseudo-infinity
      {{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}, true},  // infinity
  };
  for (const auto &c : cases)
    EXPECT_EQ(floatformat_is_valid(&floatformat_i387_ext, c.image.data()) != 0, c.valid)
        << hex(c.image);
  // An exponent of 0x3FFF with a clear integer bit, which the i387 format rejects in the second
  // row above. The i960 layout is the same with two padding bytes, yet it accepts the image.
  bytes odd = {0, 0, 0, 0, 0, 0, 0, 0x00, 0xFF, 0x3F, 0, 0};
  EXPECT_TRUE(floatformat_is_valid(&floatformat_i960_ext, odd.data()));
  EXPECT_TRUE(floatformat_is_valid(&floatformat_m68881_ext, odd.data()));
}

TEST(Floatformat, NamesAndLayouts)
{
  // The name string is not the variable's name: ext and harris change places, and failure messages
  // print this spelling.
  EXPECT_STREQ(floatformat_m88110_harris_ext.name, "floatformat_m88110_ext_harris");
  EXPECT_STREQ(floatformat_i387_ext.name, "floatformat_i387_ext");
  EXPECT_EQ(floatformat_i387_ext.byteorder, floatformat_order_little);
  EXPECT_EQ(floatformat_ieee_double_littlebyte_bigword.byteorder,
            floatformat_order_littlebyte_bigword);
  EXPECT_EQ(floatformat_ieee_single_big.intbit, floatformat_intbit_hidden);
}

} // namespace
