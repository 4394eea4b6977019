/*
 * Checks the allocation wrappers at their edges: zero sizes, null pointers, a bounded string copy
 * and a request that cannot be met.
 */
#include "utility/xmalloc.h"

#include <gtest/gtest.h>
#include <cstring>

TEST(Xmalloc, ZeroSizedRequestsGiveUsableBlocks)
{
  char *a = static_cast<char *>(xmalloc(0));
  ASSERT_NE(a, nullptr);
  // Writing a byte shows that a zero-sized request still yields room for one.
  a[0] = 'x';
  char *b = static_cast<char *>(xcalloc(0, 16));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[0], 0);
  char *c = static_cast<char *>(xrealloc(nullptr, 0));
  ASSERT_NE(c, nullptr);
  xfree(a);
  xfree(b);
  xfree(c);
  xfree(nullptr);
}

TEST(Xmalloc, SavestringCopiesExactlyNBytes)
{
  char *s = savestring("abcdef", 3);
  EXPECT_STREQ(s, "abc");
  xfree(s);
}

namespace {
// Leaves by throwing the size, so control returns to the test instead of ending the process.
[[noreturn]] void throwing_handler(long size)
{
  throw size;
}
}

TEST(Xmalloc, FailureReachesInstalledHandler)
{
  xmalloc_failure_handler old = set_xmalloc_failure_handler(throwing_handler);
  long seen = 0;
  try {
    // More than any address space can give.
    volatile size_t huge = static_cast<size_t>(-1) - 64;
    xmalloc(huge);
  } catch (long size) {
    seen = size;
  }
  // The handler is global, so the old one goes back before the check.
  set_xmalloc_failure_handler(old);
  EXPECT_NE(seen, 0);
}
