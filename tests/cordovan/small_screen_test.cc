// The editor at screens of a line or a column or two, and with no output
// stream set: redisplay in both modes must draw something and return,
// whatever the line and the cursor.

#include "editor_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class SmallScreen : public ::testing::Test {
 protected:
  void SetUp() override
  {
    out_ = std::tmpfile();
    ASSERT_NE(out_, nullptr);
    cv_get_screen_size(&rows_, &cols_);
    hscroll_ = _cv_horizontal_scroll_mode;
    echoing_ = cordovan_echoing_p;
  }
  void TearDown() override
  {
    cv_outstream = nullptr;
    _cv_out_stream = nullptr;
    _cv_horizontal_scroll_mode = hscroll_;
    cordovan_echoing_p = echoing_;
    if (rows_ > 0 && cols_ > 0)
      cv_set_screen_size(rows_, cols_);
    cv_replace_line("", 0);
    cv_point = cv_end = 0;
    std::fclose(out_);
  }
  // Shows TEXT afresh, then redisplays it with the cursor at every place
  // from the end to the start, as keys moving it would; the bytes written.
  std::string redisplay(const std::string &text)
  {
    std::fflush(out_);
    long start = std::ftell(out_);
    cv_on_new_line();
    cv_replace_line(text.c_str(), 0);
    for (int point = static_cast<int>(text.size()); point >= 0; point--) {
      cv_point = point;
      cv_redisplay();
      cv_redisplay();
    }
    std::fflush(out_);
    std::string written;
    std::fseek(out_, start, SEEK_SET);
    for (int c; (c = std::fgetc(out_)) != EOF;)
      written += static_cast<char>(c);
    return written;
  }

  cvtest::saved_editor_state saved_;
  std::FILE *out_ = nullptr;
  int rows_ = 0, cols_ = 0, hscroll_ = 0, echoing_ = 0;
};

TEST_F(SmallScreen, RedisplayAtEveryTinySize)
{
  cv_outstream = out_;
  _cv_out_stream = out_;
  cordovan_echoing_p = 1;
  cv_set_prompt("(kiv) ");
  const std::string lines[] = {"",
                               "x",
                               "print 1",
                               "list main\tx",
                               "a\x01\x7f"
                               "bc",
                               std::string(200, 'w')};
  for (int hscroll : {1, 0})
    for (int rows = 1; rows <= 3; rows++)
      for (int cols = 1; cols <= 4; cols++)
        for (const std::string &text : lines) {
          _cv_horizontal_scroll_mode = hscroll;
          cv_set_screen_size(rows, cols);
          SCOPED_TRACE(testing::Message() << "hscroll " << hscroll << ", " << rows << "x" << cols
                                          << ", \"" << text << "\"");
          std::string written = redisplay(text);
          // The cursor stays within the width the editor uses (the
          // screen's, or 79 when no column is left past the one a
          // terminal without automatic margins keeps free), and a long
          // line is never written whole at every step.
          int width = 0;
          cv_get_screen_size(nullptr, &width);
          EXPECT_LE(_cv_last_c_pos, width > 0 ? width : 79);
          EXPECT_LT(written.size(), 40 * (text.size() + 10));
        }
}

// With no output stream set and echo off, the editor writes its prompt to
// the standard output instead of to no stream at all.
TEST_F(SmallScreen, PromptWithoutAnOutputStream)
{
  cvtest::isolate_environment();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "abc\n", 4), 4);
  close(fds[1]);
  FILE *in = fdopen(fds[0], "r");
  cv_instream = in;
  cv_outstream = nullptr;
  cordovan_echoing_p = 0;
  char *line = cordovan("p> ");
  ASSERT_NE(line, nullptr);
  EXPECT_STREQ(line, "abc");
  std::free(line);
  std::fclose(in);
  cv_instream = nullptr;
}

} // namespace
