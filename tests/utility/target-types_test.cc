/*
 * Checks conversions between 64-bit integers, host sizes and 32-bit target addresses, on both
 * sides of the 2^32 limit. Two styles are compared: the wrapping helpers keep the low 32 bits,
 * while the checked ones return false and leave the output as it was.
 */
#include "utility/target-types.h"

#include <gtest/gtest.h>
#include <cstdint>

namespace {

TEST(TargetTypes, AddressesWrapOnlyThroughTheWrappingHelpers)
{
  struct {
    uint64_t in;
    CORE_ADDR wrapped;
    bool fits;
  } cases[] = {
      {0, 0, true},
      {0xffffffffu, 0xffffffffu, true},
      {0x100000000ull, 0, false},
      {0x1234567887654321ull, 0x87654321u, false},
      {~uint64_t{0}, 0xffffffffu, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(addr_from_u64(c.in), c.wrapped);
    EXPECT_EQ(addr_fits_u64(c.in), c.fits);
    // A recognisable starting value, so that a write on the refused path would show.
    CORE_ADDR out = 0xdeadbeefu;
    EXPECT_EQ(addr_checked_from_u64(c.in, &out), c.fits);
    EXPECT_EQ(out, c.fits ? c.wrapped : 0xdeadbeefu) << "a refused value leaves the output alone";
  }
  EXPECT_EQ(addr_from_s64(-1), 0xffffffffu);
  EXPECT_EQ(addr_from_s64(-0x10), 0xfffffff0u);
  // INT64_MIN has just its top bit set, so its low 32 bits are zero.
  EXPECT_EQ(addr_from_s64(INT64_MIN), 0u);
}

TEST(TargetTypes, SizeConversionsRefuseWhatDoesNotFit)
{
  uint32_t u = 7;
  EXPECT_TRUE(u32_from_size(0xffffffffu, &u));
  EXPECT_EQ(u, 0xffffffffu);
  u = 7;
  EXPECT_FALSE(u32_from_size(0x100000000ull, &u));
  EXPECT_EQ(u, 7u);
  size_t s = 7;
  EXPECT_TRUE(host_size_from_u64(12, &s));
  EXPECT_EQ(s, 12u);
  s = 7;
  // 2^32 fits a 64-bit size_t but not a 32-bit one, so the expected result depends on the host.
  EXPECT_EQ(host_size_from_u64(0x100000000ull, &s), sizeof(size_t) == 8);
  EXPECT_EQ(s, sizeof(size_t) == 8 ? size_t(0x100000000ull) : 7u);
}

} // namespace
