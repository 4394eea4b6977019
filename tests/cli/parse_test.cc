// Integer constants at the edges of the 64-bit range: the most negative
// value is exact, and anything beyond the range is an error instead of a
// silently wrapped value.

#include <cstdint>
#include <string>

#include "tests/support/kiv-state.h"
#include "debugger/symbols/expr/parse.h"

using CommandsTest = KivStateTest;

namespace {

TEST_F(CommandsTest, IntegerConstantsAtTheEdgesOfTheRange)
{
  struct {
    const char *text;
    LONGEST value;
  } good[] = {
      {"9223372036854775807", INT64_MAX},
      {"0x7fffffffffffffff", INT64_MAX},
      {"-9223372036854775807", -INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-0x8000000000000000", INT64_MIN},
      {"- 01000000000000000000000", INT64_MIN},
      {"-0", 0},
  };
  for (const auto &c : good)
    EXPECT_EQ(parse_and_eval_long(c.text), c.value) << c.text;

  const char *too_large[] = {
      "9223372036854775808",   "0x8000000000000000",    "-9223372036854775809",
      "-0x8000000000000001",   "0xffffffffffffffff",    "18446744073709551615",
      "-18446744073709551615", "+0x8000000000000000UL",
  };
  for (const char *text : too_large)
    EXPECT_EQ(error_of([&] { parse_and_eval_long(text); }), "Numeric constant too large.") << text;
}

} // namespace
