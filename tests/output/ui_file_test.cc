// Stream objects: the default operations, memory, stdio and tee streams,
// and the magic-number checks that catch a stream of the wrong kind.

#include <cstdio>
#include <cstring>
#include <string>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "tests/support/kiv-state.h"

namespace {

using UiFileTest = KivStateTest;

// Reading does not use up the text: a stream read as "abcd" gives "abcde" after one more
// character.
std::string gather(struct ui_file *f)
{
  return KivStateTest::contents(f);
}

TEST_F(UiFileTest, NewStreamWithoutWriterSwallowsEverything)
{
  struct ui_file *f = ui_file_new();
  fputs_unfiltered("lost", f);
  ui_file_write(f, "also lost", 9);
  char buf[4];
  // Cleared first, so EBADF can only have been set by the read below.
  errno = 0;
  EXPECT_EQ(ui_file_read(f, buf, sizeof buf), 0);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(ui_file_isatty(f), 0);
  EXPECT_EQ(gather(f), "");
  ui_file_delete(f);
}

/* A stream that supplies only fputs gets write for free, one character
   at a time, and the other way round.  */
std::string captured;
void capture_fputs(const char *s, struct ui_file *)
{
  captured += s;
}
// The bar marks the end of each call, so "xyz|" shows that fputs arrived as one write of three
// characters and not as three writes.
void capture_write(struct ui_file *, const char *b, long n)
{
  captured.append(b, (size_t)n);
  captured += '|';
}

TEST_F(UiFileTest, WriteAndFputsFallBackOnEachOther)
{
  struct ui_file *f = ui_file_new();
  set_ui_file_fputs(f, capture_fputs);
  captured.clear();
  ui_file_write(f, "abc", 3);
  EXPECT_EQ(captured, "abc");
  ui_file_delete(f);

  f = ui_file_new();
  set_ui_file_write(f, capture_write);
  captured.clear();
  fputs_unfiltered("xyz", f);
  EXPECT_EQ(captured, "xyz|");
  ui_file_delete(f);
}

TEST_F(UiFileTest, MemoryStreamAppendsRewindsAndPuts)
{
  struct ui_file *f = mem_fileopen();
  // Starts at -1, so the 0 expected below must have been stored by the call.
  long len = -1;
  char *s = ui_file_xstrdup(f, &len);
  EXPECT_STREQ(s, "");
  EXPECT_EQ(len, 0);
  xfree(s);

  ui_file_write(f, "abc", 3);
  fputs_unfiltered("de", f);
  s = ui_file_xstrdup(f, &len);
  EXPECT_STREQ(s, "abcde");
  EXPECT_EQ(len, 5);
  xfree(s);

  ui_file_rewind(f);
  EXPECT_EQ(gather(f), "");
  /* The buffer is kept and reused after a rewind.  */
  std::string big(1000, 'x');
  fputs_unfiltered(big.c_str(), f);
  fputs_unfiltered("y", f);
  EXPECT_EQ(gather(f), big + "y");
  ui_file_delete(f);
}

// Counts the calls made by ui_file_put. Comparing text could not tell no call from a call with
// zero bytes.
int put_calls;
void count_put(void *, const char *, long)
{
  put_calls++;
}

TEST_F(UiFileTest, EmptyMemoryStreamPutsNothing)
{
  struct ui_file *f = mem_fileopen();
  ui_file_write(f, "", 0);
  put_calls = 0;
  ui_file_put(f, count_put, nullptr);
  EXPECT_EQ(put_calls, 0);
  ui_file_write(f, "q", 1);
  ui_file_put(f, count_put, nullptr);
  EXPECT_EQ(put_calls, 1);
  ui_file_delete(f);
}

TEST_F(UiFileTest, StdioStreamOnStdoutLeavesItOpen)
{
  struct ui_file *f = stdio_fileopen(stdout);
  ui_file_delete(f);
  // fcntl with F_GETFD fails with -1 on a closed descriptor, so any other value shows that stdout
  // is still open.
  EXPECT_NE(fcntl(fileno(stdout), F_GETFD), -1);
}

TEST_F(UiFileTest, FileOpenedByNameIsWrittenAndClosed)
{
  char path[] = "/tmp/kiv-ui-file-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only the unique name is needed; the file is opened again by name below.
  close(fd);

  EXPECT_EQ(kiv_fopen("/nonexistent-dir/x", "r"), nullptr);

  struct ui_file *f = kiv_fopen(path, "w");
  ASSERT_NE(f, nullptr);
  fputs_unfiltered("hello ", f);
  ui_file_write(f, "world", 5);
  // Deleting the stream closes the file, which also flushes buffered text; this has to come before
  // the file is read back.
  ui_file_delete(f);

  FILE *in = fopen(path, "r");
  char buf[32] = {};
  ASSERT_NE(fgets(buf, sizeof buf, in), nullptr);
  fclose(in);
  unlink(path);
  EXPECT_STREQ(buf, "hello world");
}

TEST_F(UiFileTest, TeeWritesBothAndDeletesOnlyFlaggedStreams)
{
  struct ui_file *one = mem_fileopen();
  struct ui_file *two = mem_fileopen();
  // The number after each stream says whether the tee deletes it: two goes away with the tee,
  // while one stays with the test and needs its own ui_file_delete.
  struct ui_file *tee = tee_file_new(one, 0, two, 1);
  fputs_unfiltered("ab", tee);
  ui_file_write(tee, "cd", 2);
  EXPECT_EQ(gather(one), "abcd");
  EXPECT_EQ(gather(two), "abcd");
  EXPECT_EQ(ui_file_isatty(tee), 0);
  ui_file_delete(tee);
  /* The first stream was not deleted and still works.  */
  fputs_unfiltered("e", one);
  EXPECT_EQ(gather(one), "abcde");
  ui_file_delete(one);
}

TEST_F(UiFileTest, WrongKindOfStreamIsAnInternalError)
{
  // Both flags are 1, so deleting the tee at the end also frees the two memory streams, to which
  // the test keeps no pointer.
  struct ui_file *tee_data_holder = tee_file_new(mem_fileopen(), 1, mem_fileopen(), 1);
  struct ui_file *mem = mem_fileopen();
  /* Give the memory stream's operations the tee's record.  */
  void *mem_data = mem->to_data;
  mem->to_data = tee_data_holder->to_data;
  EXPECT_EQ(unwind_reason([&] { ui_file_write(mem, "x", 1); }), UNWIND_ERROR);
  EXPECT_NE(err().find("mem_file_write: bad magic number"), std::string::npos);
  // The stream's own record must be back before the deletes. Otherwise mem would be deleted with
  // the tee's record, and its own would be lost.
  mem->to_data = mem_data;
  ui_file_delete(mem);
  ui_file_delete(tee_data_holder);

  // The magic is compared as an address. That of a local variable can't equal one used by a real
  // stream kind, so the check has to fail.
  struct ui_file foreign = {};
  int other_magic;
  foreign.magic = &other_magic;
  clear();
  EXPECT_EQ(unwind_reason([&] { ui_file_data(&foreign); }), UNWIND_ERROR);
  EXPECT_NE(err().find("ui_file_data: bad magic number"), std::string::npos);
}

} // namespace
