// A test fixture that points the debugger's standard streams at memory
// streams, makes internal errors unwind instead of asking, and puts the
// pager and the catch-point state back afterwards.
#ifndef TESTS_DEBUGGER_OUTPUT_OUTPUT_FIXTURE_H
#define TESTS_DEBUGGER_OUTPUT_OUTPUT_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "debugger/ui-file.h"
#include "debugger/utils.h"

// Captures what the debugger prints by swapping its global output streams for memory files during
// each test. SetUp saves every global it changes except the two message prefixes, and TearDown
// puts the saved ones back, so a derived fixture must call both. Tests read the captured text with
// out() and err(), and clear() separates one step's output from the next.
class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    out_ = mem_fileopen();
    err_ = mem_fileopen();
    saved_out_ = kiv_stdout;
    saved_err_ = kiv_stderr;
    kiv_stdout = out_;
    kiv_stderr = err_;
    error_init();
    saved_quit_ = internal_error_problem.should_quit;
    saved_core_ = internal_error_problem.should_dump_core;
    // With both answers fixed to "no", an internal error has nothing to ask the user.
    internal_error_problem.should_quit = AUTO_BOOLEAN_FALSE;
    internal_error_problem.should_dump_core = AUTO_BOOLEAN_FALSE;
    saved_height_ = page_height;
    saved_width_ = line_width;
    page_height = UINT_UNLIMITED;
    line_width = UINT_UNLIMITED;
    error_pre_print = nullptr;
    quit_pre_print = nullptr;
    reinitialize_more_filter();
  }

  void TearDown() override
  {
    // Runs while the global streams still point at the memory files, which are deleted below.
    wrap_here(nullptr);
    page_height = saved_height_;
    line_width = saved_width_;
    internal_error_problem.should_quit = saved_quit_;
    internal_error_problem.should_dump_core = saved_core_;
    kiv_stdout = saved_out_;
    kiv_stderr = saved_err_;
    ui_file_delete(out_);
    ui_file_delete(err_);
  }

 public:
  static std::string contents(struct ui_file *f)
  {
    long len;
    char *s = ui_file_xstrdup(f, &len);
    // Built from the reported length, so a NUL byte in the output does not cut the text short.
    std::string r(s, (size_t)len);
    xfree(s);
    return r;
  }

 protected:
  std::string out() { return contents(out_); }
  std::string err() { return contents(err_); }
  void clear()
  {
    ui_file_rewind(out_);
    ui_file_rewind(err_);
  }

  struct ui_file *out_ = nullptr, *err_ = nullptr;

 private:
  struct ui_file *saved_out_ = nullptr, *saved_err_ = nullptr;
  enum auto_boolean saved_quit_ = AUTO_BOOLEAN_AUTO;
  enum auto_boolean saved_core_ = AUTO_BOOLEAN_AUTO;
  unsigned int saved_height_ = 0, saved_width_ = 0;
};

/* Runs F and returns the reason it unwound with (0: it returned).  */
template <typename F>
int unwind_reason(F &&f)
{
  try {
    f();
  } catch (const kiv_exception &e) {
    return e.reason;
  }
  return 0;
}

#endif
