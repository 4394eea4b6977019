// Mode texts: compiling and applying octal and symbolic changes.
#include "filetools/modechange.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

mode_t apply_text(const char *text, mode_t old, int masking = 0)
{
  int code = -1;
  mode_step *steps = compile_mode_text(text, masking, &code);
  EXPECT_TRUE(steps) << text;
  mode_t m = apply_mode_steps(old, steps);
  free_mode_steps(steps);
  return m;
}

TEST(ModeChange, ApplyTable)
{
  struct {
    const char *text;
    mode_t old, result;
  } cases[] = {
      {"755", 0, 0755},
      {"755", S_IFREG | 07777, 0755},
      {"0", S_IFREG | 0644, 0},
      {"u+x", 0, 0100},
      {"a+rX", S_IFREG | 0600, 0644},
      {"a+rX", S_IFDIR | 0700, 0755},
      {"a+X", S_IFREG | 0100, 0111},
      {"go=u", S_IFREG | 0750, 0777},
      {"u=g,o-w", S_IFREG | 0652, 0550},
      {"u+s,g+s,+t", 0, 07000},
      {"ug=rw", S_IFREG | 0777, 0667},
      {"a-x+w", S_IFREG | 0555, 0666},
      {"=", S_IFREG | 0777, 0},
      {"o+rwx,u-r", S_IFREG | 0400, 0007},
  };
  for (auto &c : cases)
    EXPECT_EQ(apply_text(c.text, c.old), c.result) << c.text;
}

TEST(ModeChange, InvalidTexts)
{
  for (const char *text : {"", "10000", "u=rg", "u+z", "x", "u", "u+x,", "7a", "u+r;"}) {
    int code = -1;
    EXPECT_EQ(compile_mode_text(text, 0, &code), nullptr) << text;
    EXPECT_EQ(code, MODE_INVALID) << text;
  }
}

TEST(ModeChange, MaskingAppliesToOperatorsWithoutWho)
{
  mode_t old_mask = umask(022);
  EXPECT_EQ(apply_text("+w", 0, MODE_MASK_PLUS), 0200u);
  EXPECT_EQ(apply_text("+w", 0, 0), 0222u);
  EXPECT_EQ(apply_text("a+w", 0, MODE_MASK_PLUS), 0222u);
  EXPECT_EQ(apply_text("=rw", S_IFREG | 0777, MODE_MASK_EQUALS), 0644u);
  umask(old_mask);
}

TEST(ModeChange, ReferenceFile)
{
  int code = -1;
  EXPECT_EQ(mode_steps_from_file("/nonexistent/file", &code), nullptr);
  EXPECT_EQ(code, MODE_BAD_REFERENCE);
  mode_step *s = mode_steps_from_file("/", &code);
  ASSERT_TRUE(s);
  struct stat st;
  stat("/", &st);
  EXPECT_EQ(apply_mode_steps(0, s), st.st_mode & 07777);
  free_mode_steps(s);
}

} // namespace
