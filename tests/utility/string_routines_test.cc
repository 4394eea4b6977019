/*
 * Checks the small string, error-text, timing and exit helpers one by one against literal results.
 * Ownership matters throughout: concat, reconcat and xstrdup return blocks the test frees, while
 * concat_copy and concat_copy2 write into buffers the test supplies. Two helpers read global
 * pointers, so their tests set the pointer before the call and clear it afterwards.
 */
#include "utility/concat.h"
#include "utility/getruntime.h"
#include "utility/lbasename.h"
#include "utility/xexit.h"
#include "utility/xstrdup.h"
#include "utility/xstrerror.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(Concat, JoinsEveryForm)
{
  // A null char pointer ends the argument list. The empty string adds nothing and does not end it,
  // so the length is 2 + 0 + 3 + 1 = 6.
  char *joined = concat("ab", "", "cde", "f", static_cast<char *>(nullptr));
  EXPECT_STREQ(joined, "abcdef");
  EXPECT_EQ(concat_length("ab", "", "cde", "f", static_cast<char *>(nullptr)), 6u);

  // The old string may be one of the parts: it is freed after the copy.
  joined = reconcat(joined, joined, "/", joined, static_cast<char *>(nullptr));
  EXPECT_STREQ(joined, "abcdef/abcdef");
  free(joined);
  // With a null old string, reconcat acts as a plain concat.
  char *fresh = reconcat(nullptr, "x", static_cast<char *>(nullptr));
  EXPECT_STREQ(fresh, "x");
  free(fresh);

  char buf[16];
  // The filler shows where writing stops: five characters and the terminator take bytes 0 to 5, so
  // byte 6 must still be '#'.
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(concat_copy(buf, "12", "345", static_cast<char *>(nullptr)), buf);
  EXPECT_STREQ(buf, "12345");
  EXPECT_EQ(buf[6], '#');

  char buf2[8];
  // concat_copy2 takes its destination from this global. It is cleared below because buf2 ends
  // with the test.
  varrick_concat_ptr = buf2;
  EXPECT_EQ(concat_copy2("q", "rs", static_cast<char *>(nullptr)), buf2);
  EXPECT_STREQ(buf2, "qrs");
  varrick_concat_ptr = nullptr;
}

TEST(Lbasename, TakesTextAfterTheLastSlash)
{
  struct {
    const char *path, *base;
  } cases[] = {
      {"/usr/lib/", ""}, {"file", "file"}, {"/usr/lib/libc.so", "libc.so"}, {"/", ""}, {"", ""},
      {"a\\b", "a\\b"},  {"dir//x", "x"},
  };
  for (const auto &c : cases) {
    const char *base = lbasename(c.path);
    EXPECT_STREQ(base, c.base) << c.path;
    // The result must point into the argument and not to a copy: for "/usr/lib/libc.so" that is 16
    // - 7 = 9 characters in.
    EXPECT_EQ(base, c.path + std::strlen(c.path) - std::strlen(c.base));
  }
}

TEST(Xstrdup, MakesAnIndependentCopy)
{
  char source[] = "copy me";
  char *copy = xstrdup(source);
  source[0] = 'X';
  EXPECT_STREQ(copy, "copy me");
  free(copy);
}

TEST(Xstrerror, KnownAndUnknownNumbers)
{
  EXPECT_STREQ(xstrerror(ENOENT), std::strerror(ENOENT));
  EXPECT_STREQ(xstrerror(99999), "undocumented error #99999");
  EXPECT_STREQ(xstrerror(-7), "undocumented error #-7");
}

// Forward time is checked with a busy loop, and the wrap with fixed numbers: -2147483000 -
// 2147483000 is -4294966000, and adding 2^32 gives 1296.
TEST(GetRunTime, CountsProcessorTimeForward)
{
  long start = get_run_time();
  // volatile keeps the compiler from dropping the loop that uses up processor time.
  volatile unsigned sink = 0;
  long spent = 0;
  while (spent < 20000) {
    for (unsigned i = 0; i < 100000; i++)
      sink = sink + i;
    spent = get_run_time_difference(start, get_run_time());
    ASSERT_GE(spent, 0);
  }
  // Differences stay right across the 32-bit wrap.
  EXPECT_EQ(get_run_time_difference(2147483000L, -2147483000L), 1296);
}

int cleanup_calls = 0;
void note_cleanup()
{
  cleanup_calls++;
  // The death test matches its pattern against the child's stderr, so the message has to go there.
  std::fputs("cleanup ran", stderr);
}

TEST(XexitDeathTest, RunsTheCleanupHookThenExits)
{
  _xexit_cleanup = note_cleanup;
  EXPECT_EXIT(xexit(3), ::testing::ExitedWithCode(3), "cleanup ran");
  _xexit_cleanup = nullptr;
  EXPECT_EXIT(xexit(0), ::testing::ExitedWithCode(0), "");
  // EXPECT_EXIT runs the statement in a child process, so the hook's increment happens there and
  // this process still counts 0.
  EXPECT_EQ(cleanup_calls, 0);
}

} // namespace
