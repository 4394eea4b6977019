// Floating-point conversion, against the bytes an i386 program stores
// for a table of values (float_bytes.c, run under qemu-i386 at build
// time) and against the host's own float, double and long double.
//
// The host formats convert through the host; the general field-by-field
// conversion is exercised with copies of the same format descriptions
// (which the host path does not recognise), and with the big-endian and
// word-swapped orders of the same numbers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/base/kivarch.h"
#include "tests/types/types_fixture.h"
#include "utility/floatformat.h"

namespace {

class FloatConversion : public TypesTest {};

using bytes = std::vector<unsigned char>;

bytes from_hex(const std::string &hex)
{
  bytes b;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    b.push_back((unsigned char)std::stoul(hex.substr(i, 2), nullptr, 16));
  return b;
}

std::string to_hex(const unsigned char *p, size_t n)
{
  std::string s;
  char buf[3];
  for (size_t i = 0; i < n; i++) {
    snprintf(buf, sizeof buf, "%02x", p[i]);
    s += buf;
  }
  return s;
}

bytes reversed(bytes b)
{
  std::reverse(b.begin(), b.end());
  return b;
}

// A little-endian double with its two 4-byte words exchanged.
bytes word_swapped(bytes b)
{
  std::rotate(b.begin(), b.begin() + 4, b.end());
  return b;
}

struct table_row {
  std::string text; // the program's line, for messages
  long double ld;
  long double f, d; // the value as float and as double
  bytes fb, db, ldb;
};

std::vector<table_row> read_table()
{
  std::vector<table_row> rows;
  std::ifstream in(FLOAT_TABLE);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string ld, f, d, fb, db, ldb;
    words >> ld >> f >> d >> fb >> db >> ldb;
    rows.push_back({line, strtold(ld.c_str(), nullptr), strtold(f.c_str(), nullptr),
                    strtold(d.c_str(), nullptr), from_hex(fb), from_hex(db), from_hex(ldb)});
  }
  return rows;
}

bool same_value(long double a, long double b)
{
  if (std::isnan(a) || std::isnan(b))
    return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

long double to_host(const floatformat *fmt, const bytes &b)
{
  DOUBLEST v;
  floatformat_to_doublest(fmt, b.data(), &v);
  return v;
}

bytes from_host(const floatformat *fmt, long double v)
{
  bytes out((fmt->totalsize + 7) / 8, 0xee);
  DOUBLEST d = v;
  floatformat_from_doublest(fmt, &d, out.data());
  return out;
}

// Copies of the host formats: same description, different record, so
// every conversion takes the general path.
const floatformat general_single = floatformat_ieee_single_little;
const floatformat general_double = floatformat_ieee_double_little;
const floatformat general_x87 = floatformat_i387_ext;

TEST_F(FloatConversion, TableOfTheI386)
{
  std::vector<table_row> rows = read_table();
  ASSERT_GE(rows.size(), 30u) << "the i386 float table " << FLOAT_TABLE << " is missing";
  for (const table_row &r : rows) {
    SCOPED_TRACE(r.text);
    ASSERT_EQ(r.fb.size(), 4u);
    ASSERT_EQ(r.db.size(), 8u);
    ASSERT_EQ(r.ldb.size(), 10u);
    struct check {
      const char *what;
      const floatformat *fmt;
      bytes image;
      long double value;
    };
    const check checks[] = {
        {"host float", &floatformat_ieee_single_little, r.fb, r.f},
        {"host double", &floatformat_ieee_double_little, r.db, r.d},
        {"host long double", &floatformat_i387_ext, r.ldb, r.ld},
        {"general float", &general_single, r.fb, r.f},
        {"general double", &general_double, r.db, r.d},
        {"general x87", &general_x87, r.ldb, r.ld},
        {"big-endian float", &floatformat_ieee_single_big, reversed(r.fb), r.f},
        {"big-endian double", &floatformat_ieee_double_big, reversed(r.db), r.d},
        {"word-swapped double", &floatformat_ieee_double_littlebyte_bigword, word_swapped(r.db),
         r.d},
    };
    for (const check &c : checks) {
      SCOPED_TRACE(c.what);
      EXPECT_TRUE(same_value(to_host(c.fmt, c.image), c.value));
      EXPECT_EQ(floatformat_is_nan(c.fmt, c.image.data()), std::isnan(c.value) ? 1 : 0);
      EXPECT_EQ(floatformat_is_negative(c.fmt, c.image.data()), std::signbit(c.value) ? 1 : 0);
      // A NaN's payload is the converter's own; every other value comes
      // back as the target's bytes, zero of either sign as all zero on the
      // general path.
      if (std::isnan(c.value))
        continue;
      bytes expected = c.image;
      bool general = c.fmt != &floatformat_ieee_single_little &&
                     c.fmt != &floatformat_ieee_double_little && c.fmt != &floatformat_i387_ext;
      if (general && c.value == 0)
        std::fill(expected.begin(), expected.end(), 0);
      bytes out = from_host(c.fmt, c.value);
      EXPECT_EQ(to_hex(out.data(), out.size()), to_hex(expected.data(), expected.size()));
    }
    // The host's own bytes agree with the i386 program's.
    float f = (float)r.ld;
    double d = (double)r.ld;
    EXPECT_EQ(to_hex((unsigned char *)&f, 4), to_hex(r.fb.data(), 4));
    EXPECT_EQ(to_hex((unsigned char *)&d, 8), to_hex(r.db.data(), 8));
    if (!std::isnan(r.ld)) {
      long double ld = r.ld;
      EXPECT_EQ(to_hex((unsigned char *)&ld, 10), to_hex(r.ldb.data(), 10));
    }
  }
}

TEST_F(FloatConversion, SpecialValuesThroughTheGeneralPath)
{
  const bytes one_big = {0x3f, 0xf0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(to_host(&floatformat_ieee_double_big, one_big), 1.0L);
  EXPECT_EQ(from_host(&floatformat_ieee_double_big, 1.0L), one_big);
  EXPECT_EQ(to_host(&floatformat_ieee_double_little, reversed(one_big)), 1.0L);

  // The sign of zero is lost.
  EXPECT_EQ(from_host(&floatformat_ieee_double_big, -0.0L), bytes(8, 0));

  // A NaN: exponent all ones and mantissa value 1.
  bytes nan = from_host(&floatformat_ieee_single_big, NAN);
  EXPECT_EQ(nan, (bytes{0x7f, 0x80, 0x00, 0x01}));
  EXPECT_EQ(floatformat_is_nan(&floatformat_ieee_single_big, nan.data()), 1);
  bytes inf = from_host(&floatformat_ieee_single_big, -INFINITY);
  EXPECT_EQ(inf, (bytes{0xff, 0x80, 0x00, 0x00}));
  EXPECT_EQ(floatformat_is_nan(&floatformat_ieee_single_big, inf.data()), 0);
  EXPECT_EQ(to_host(&floatformat_ieee_single_big, inf), -INFINITY);
  EXPECT_TRUE(std::isnan(to_host(&floatformat_ieee_single_big, nan)));

  // The x87 has an explicit integer bit, which its infinities and NaNs
  // carry as well.
  bytes x87_nan = from_host(&general_x87, NAN);
  EXPECT_EQ(floatformat_is_nan(&general_x87, x87_nan.data()), 1);
  EXPECT_EQ(x87_nan[7] & 0x80, 0x80);
  EXPECT_TRUE(std::isnan(to_host(&floatformat_i387_ext, x87_nan)));

  // Too large for the format: infinity.
  EXPECT_EQ(from_host(&floatformat_ieee_single_big, 1e300L), (bytes{0x7f, 0x80, 0, 0}));

  // The x87 integer bit does not make a NaN.
  bytes int_bit_only = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xff, 0x7f};
  EXPECT_EQ(floatformat_is_nan(&floatformat_i387_ext, int_bit_only.data()), 0);
  int_bit_only[0] = 1;
  EXPECT_EQ(floatformat_is_nan(&floatformat_i387_ext, int_bit_only.data()), 1);

  // Formats without a host counterpart: values that fit round-trip.
  for (const floatformat *fmt :
       {&floatformat_m68881_ext, &floatformat_i960_ext, &floatformat_arm_ext_big,
        &floatformat_arm_ext_littlebyte_bigword, &floatformat_ia64_spill_big,
        &floatformat_ia64_quad_little, &floatformat_ia64_quad_big}) {
    for (long double v : {1.0L, -2.5L, 0.1L, 1e100L, 3.0e-30L}) {
      SCOPED_TRACE(fmt->name);
      EXPECT_EQ(to_host(fmt, from_host(fmt, v)), v);
    }
  }
}

TEST_F(FloatConversion, MantissaText)
{
  double d = 1.5;
  EXPECT_STREQ(floatformat_mantissa(&floatformat_ieee_double_little, &d), "8000000000000");
  float f = 1.75f;
  EXPECT_STREQ(floatformat_mantissa(&floatformat_ieee_single_little, &f), "600000");
  long double ld = 1.0L;
  EXPECT_STREQ(floatformat_mantissa(&floatformat_i387_ext, &ld), "8000000000000000");
}

TEST_F(FloatConversion, FormatsOfTypes)
{
  EXPECT_EQ(floatformat_from_type(builtin_type_float), &floatformat_ieee_single_little);
  EXPECT_EQ(floatformat_from_type(builtin_type_double), &floatformat_ieee_double_little);
  EXPECT_EQ(floatformat_from_type(builtin_type_long_double), &floatformat_i387_ext);
  EXPECT_EQ(floatformat_from_type(builtin_type_m68881_ext), &floatformat_m68881_ext);
  // A type as long as the x87 format itself.
  type *ten = init_type(TYPE_CODE_FLT, 10, 0, "ten", nullptr);
  EXPECT_EQ(floatformat_from_type(ten), &floatformat_i387_ext);
  type *odd = init_type(TYPE_CODE_FLT, 6, 0, "odd", nullptr);
  EXPECT_EQ(error_of([&] { floatformat_from_type(odd); }),
            "Unrecognized 48-bit floating-point type.");
  EXPECT_EQ(internal_error_of([&] { floatformat_from_type(builtin_type_int); }),
            "floatformat_from_type: Assertion `TYPE_CODE (type) == TYPE_CODE_FLT' failed.");
  EXPECT_EQ(internal_error_of([] {
              DOUBLEST v;
              floatformat_to_doublest(nullptr, "", &v);
            }),
            "floatformat_to_doublest: Assertion `fmt != NULL' failed.");
}

TEST_F(FloatConversion, TypedValues)
{
  unsigned char buf[12];
  memset(buf, 0xee, sizeof buf);
  store_typed_floating(buf, builtin_type_long_double, -3.25L);
  EXPECT_EQ(buf[10], 0);
  EXPECT_EQ(buf[11], 0);
  EXPECT_EQ(extract_typed_floating(buf, builtin_type_long_double), -3.25L);

  store_typed_floating(buf, builtin_type_ieee_double_big, 0.5L);
  EXPECT_EQ(to_hex(buf, 8), "3fe0000000000000");
  EXPECT_EQ(extract_typed_floating(buf, builtin_type_ieee_double_big), 0.5L);

  // Between formats through the host, and a plain copy for one format.
  unsigned char from[8], to[12];
  double d = 6.5;
  memcpy(from, &d, 8);
  convert_typed_floating(from, builtin_type_double, to, builtin_type_ieee_single_big);
  EXPECT_EQ(to_hex(to, 4), "40d00000");
  memset(to, 0xee, sizeof to);
  convert_typed_floating(from, builtin_type_double, to, builtin_type_ieee_double_little);
  EXPECT_EQ(to_hex(to, 8), to_hex(from, 8));

  // A type without a format: a warning and a cleared result.
  type *odd = init_type(TYPE_CODE_FLT, 6, 0, "odd", nullptr);
  memset(to, 0xee, sizeof to);
  convert_typed_floating(from, builtin_type_double, to, odd);
  EXPECT_EQ(to_hex(to, 6), "000000000000");
  EXPECT_NE(err().find("Can't convert floating-point number to desired type."), std::string::npos);
  EXPECT_EQ(internal_error_of([&] { convert_typed_floating(from, builtin_type_int, to, odd); }),
            "convert_typed_floating: Assertion `TYPE_CODE (from_type) == TYPE_CODE_FLT' failed.");
}

TEST_F(FloatConversion, ByLength)
{
  unsigned char buf[12];
  deprecated_store_floating(buf, 4, 2.0L);
  EXPECT_EQ(to_hex(buf, 4), "00000040");
  EXPECT_EQ(deprecated_extract_floating(buf, 4), 2.0L);
  deprecated_store_floating(buf, 12, 2.0L);
  EXPECT_EQ(deprecated_extract_floating(buf, 12), 2.0L);
  EXPECT_EQ(error_of([&] { deprecated_extract_floating(buf, 3); }),
            "Unrecognized 24-bit floating-point type.");
}

TEST_F(FloatConversion, ByteOrderPairs)
{
  EXPECT_EQ(floatformat_ieee_single[0], &floatformat_ieee_single_big);
  EXPECT_EQ(floatformat_ieee_single[1], &floatformat_ieee_single_little);
  EXPECT_EQ(floatformat_ieee_double[1], &floatformat_ieee_double_little);
  EXPECT_EQ(floatformat_ieee_quad[0], &floatformat_ia64_quad_big);
  EXPECT_EQ(floatformat_arm_ext[1], &floatformat_arm_ext_littlebyte_bigword);
  EXPECT_EQ(floatformat_ia64_spill[1], &floatformat_ia64_spill_little);
}

} // namespace
