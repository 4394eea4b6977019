// Support routines: number reading, argument matching, complete writes and
// the backup-method chooser built on them.
#include "filetools/support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "filetools/paths.h"
#include "tests/filetools/scratch_dir.h"

namespace {

// Checks the support routines mostly through tables of inputs and expected results, and runs the
// calls that should end the process as death tests in a child. Several tests act on state shared
// by the whole process: VERSION_CONTROL, standard input, the locale and errno. They set it just
// before the call under test, and the environment tests unset the variable at the end so that
// later tests start without it.
TEST(Support, ReadUnsignedTable)
{
  // The suffix rows scale the number: "10k" is 10 * 1024, "3b" is 3 * 512 and "2w" is 2 * 2. With
  // '0' in the suffix list a second letter picks the base, so "10kB" is 10 * 1000 while "10KiB"
  // stays 10 * 1024. A suffix alone counts as one unit. A null list leaves trailing text unjudged,
  // which is why "12abc" reads as 12.
  struct {
    const char *text;
    int base;
    const char *suffixes;
    int result;
    unsigned long value;
  } cases[] = {
      {"10k", 10, "k", READ_OK, 10240},      {"10kB", 10, "kB0", READ_OK, 10000},
      {"10KiB", 10, "K0", READ_OK, 10240},   {"3b", 10, "b", READ_OK, 1536},
      {"2w", 10, "w", READ_OK, 4},           {"0x1f", 0, nullptr, READ_OK, 31},
      {"017", 0, nullptr, READ_OK, 15},      {"12abc", 10, nullptr, READ_OK, 12},
      {"  7", 10, nullptr, READ_OK, 7},      {"k", 10, "k", READ_OK, 1024},
      {"10x", 10, "k", READ_BAD_SUFFIX, 10}, {"10kx", 10, "k", READ_BAD_SUFFIX, 10240},
  };
  for (auto &c : cases) {
    // Reset for each row, so a value left by the row before cannot satisfy the check. Rows with a
    // bad suffix still store what was read: "10kx" gives 10240.
    unsigned long v = 0;
    EXPECT_EQ(read_unsigned(c.text, nullptr, c.base, &v, c.suffixes), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  // A minus sign is refused even after blanks, although strtoul itself would accept it and wrap
  // the value around.
  unsigned long v;
  for (const char *bad : {"-1", " -5", "", "x"})
    EXPECT_EQ(read_unsigned(bad, nullptr, 10, &v, nullptr), READ_INVALID) << bad;
  EXPECT_EQ(read_unsigned("99999999999999999999999", nullptr, 10, &v, nullptr), READ_OVERFLOW);
  EXPECT_EQ(v, ULONG_MAX);
  // 1Y is 1024 to the eighth power, 2^80, which does not fit an unsigned long; the stored value
  // saturates instead of wrapping.
  EXPECT_EQ(read_unsigned("1Y", nullptr, 10, &v, "Y"), READ_OVERFLOW);
  EXPECT_EQ(v, ULONG_MAX);
}

// Runs parallel to method_values: names with equal values are synonyms. The closing null ends the
// list and has no value of its own.
const char *const method_names[] = {"none", "off",      "simple", "never", "existing",
                                    "nil",  "numbered", "t",      nullptr};
const int method_values[] = {0, 0, 1, 1, 2, 2, 3, 3};

TEST(Support, MatchArgument)
{
  auto match = [](const char *arg) {
    return match_argument(arg, method_names, (const char *)method_values, sizeof method_values[0]);
  };
  // A result of zero or more is an index into the names, not a value. "nu" fits only "numbered" at
  // 6, while "n" fits four names with different values and gives -2. No match at all gives -1.
  EXPECT_EQ(match("nu"), 6);
  EXPECT_EQ(match("n"), -2);
  EXPECT_EQ(match("t"), 7);
  EXPECT_EQ(match("ex"), 4);
  EXPECT_EQ(match("o"), 1);
  EXPECT_EQ(match("bogus"), -1);
  // Several prefix matches with one value are not ambiguous.
  const char *const names[] = {"alpha", "alps", nullptr};
  // Both names carry 5, so "al" resolves to the first match, index 0.
  const int same[] = {5, 5};
  EXPECT_EQ(match_argument("al", names, (const char *)same, sizeof same[0]), 0);
  const char *const none[] = {nullptr};
  EXPECT_EQ(match_argument("x", none, nullptr, 0), -1);
}

TEST(Support, BackupMethodFromTextAndEnvironment)
{
  // Explicit text is tried first, and null or empty text falls through to the variable. If that is
  // unset or empty too, the result is numbered_existing_backups.
  struct {
    const char *text, *env;
    backup_kind kind;
  } cases[] = {
      {"numbered", nullptr, numbered_backups},
      {"nil", nullptr, numbered_existing_backups},
      {"never", nullptr, simple_backups},
      {"off", nullptr, no_backups},
      {nullptr, "t", numbered_backups},
      {"", "simple", simple_backups},
      {nullptr, nullptr, numbered_existing_backups},
      {nullptr, "", numbered_existing_backups},
  };
  for (auto &c : cases) {
    if (c.env)
      setenv("VERSION_CONTROL", c.env, 1);
    else
      unsetenv("VERSION_CONTROL");
    EXPECT_EQ(backup_method("backup type", c.text, [] { exit(9); }), c.kind)
        << (c.text ? c.text : "(null)") << " / " << (c.env ? c.env : "(unset)");
  }
  unsetenv("VERSION_CONTROL");
}

TEST(SupportDeath, AmbiguousBackupMethodListsChoices)
{
  // The child's exit status 9 comes from the callback, which shows that it ran after the message.
  // The expected text lists synonyms on one line because their values are equal.
  EXPECT_EXIT(backup_method("backup type", "n", [] { exit(9); }), ::testing::ExitedWithCode(9),
              "ambiguous argument `n' for `backup type'\n"
              "Valid arguments are:\n  - `none', `off'\n  - `simple', `never'\n"
              "  - `existing', `nil'\n  - `numbered', `t'\n");
  // Set in the parent so that the child sees it too. The dollar sign in the pattern is escaped
  // because the text is matched as a regular expression.
  setenv("VERSION_CONTROL", "bogus", 1);
  EXPECT_EXIT(backup_method("backup type", nullptr, [] { exit(9); }), ::testing::ExitedWithCode(9),
              "invalid argument `bogus' for `\\$VERSION_CONTROL'");
  unsetenv("VERSION_CONTROL");
}

TEST(Support, WriteAllToPipeAndFullDevice)
{
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Nothing reads until write_all returns, so the data must fit in the pipe's buffer or the test
  // would block.
  std::string data(10000, 'q');
  EXPECT_EQ(write_all(fds[1], data.data(), data.size()), data.size());
  // The reading loop ends only once the last write end is closed; otherwise read would wait for
  // more data.
  close(fds[1]);
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0)
    got.append(buf, n);
  close(fds[0]);
  EXPECT_EQ(got, data);

  // Writing to /dev/full fails with ENOSPC, which gives a count of 0 here. Systems without the
  // device skip this part.
  int full = open("/dev/full", O_WRONLY);
  if (full >= 0) {
    errno = 0;
    EXPECT_EQ(write_all(full, "abc", 3), 0u);
    EXPECT_EQ(errno, ENOSPC);
    close(full);
  }
}

TEST(Support, ReadYesNo)
{
  setlocale(LC_ALL, "C");
  scratch_dir d;
  // Leading blanks are ignored, either case of the letter counts, and the last line may lack its
  // newline. Empty input means no.
  struct {
    const char *input;
    bool yes;
  } cases[] = {{"  y\n", true}, {"yes\n", true}, {"Y", true},       {"n\n", false},
               {"\n", false},   {"", false},     {"maybe\n", false}};
  for (auto &c : cases) {
    set_stdin_text(d, c.input);
    EXPECT_EQ(read_yes_no(), c.yes) << c.input;
  }
  // Only one line is consumed per answer.
  set_stdin_text(d, "n\ny\n");
  EXPECT_FALSE(read_yes_no());
  EXPECT_TRUE(read_yes_no());
}

TEST(Support, GrowRoutines)
{
  size_t size = 0;
  void *p = grow_or_die(nullptr, &size);
  // Growth starts from a size of 0 and doubles: 0 becomes 64, then 128. The size is updated
  // through the pointer, so the same variable must go to the next call.
  EXPECT_EQ(size, 64u);
  p = grow_or_die(p, &size);
  EXPECT_EQ(size, 128u);
  free(p);
  size_t count = 0;
  p = grow_array_or_die(nullptr, &count, 100);
  // For the array form the count is in elements, here of 100 bytes each, and goes from 0 to 1 to
  // 2.
  EXPECT_EQ(count, 1u);
  p = grow_array_or_die(p, &count, 100);
  EXPECT_EQ(count, 2u);
  free(p);
  char *s = strdup_or_die("text");
  EXPECT_STREQ(s, "text");
  free_if_set(s);
  free_if_set(nullptr);
}

TEST(SupportDeath, OverflowingArrayIsMemoryExhausted)
{
  EXPECT_EXIT(alloc_array_or_die(0x10000, 0x10001), ::testing::ExitedWithCode(1),
              "memory exhausted");
}

TEST(Support, VersionTextAuthorLines)
{
  struct {
    std::vector<const char *> authors;
    const char *line;
  } cases[] = {
      {{"A"}, "Written by A.\n"},
      {{"A", "B"}, "Written by A and B.\n"},
      {{"A", "B", "C"}, "Written by A, B, and C.\n"},
      {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
       "Written by 1, 2, 3, 4, 5, 6, 7, 8, 9, and others.\n"},
  };
  for (auto &c : cases) {
    // The author list is ended by a null pointer, which the rows leave out. With ten names, nine
    // are printed and the rest become "and others".
    c.authors.push_back(nullptr);
    char *text;
    size_t len;
    FILE *f = open_memstream(&text, &len);
    print_version_text(f, "install", "marrowkit", "1.0", c.authors.data());
    // The buffer and its length are settled only after the stream is flushed or closed; the memory
    // then belongs to the caller, who frees it.
    fclose(f);
    std::string out = text;
    free(text);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(out.rfind("install (marrowkit) 1.0\n", 0), 0u) << out;
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
  }
}

} // namespace
