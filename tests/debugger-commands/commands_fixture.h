// A fixture that gives each test empty command lists, memory streams in
// place of the standard ones, and a console output object on them.
#ifndef TESTS_DEBUGGER_COMMANDS_COMMANDS_FIXTURE_H
#define TESTS_DEBUGGER_COMMANDS_COMMANDS_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "debugger/cli-out.h"
#include "debugger/cli/cli-cmds.h"
#include "debugger/cli/cli-decode.h"
#include "debugger/ui-file.h"
#include "debugger/ui-out.h"
#include "debugger/utils.h"

class CommandsTest : public ::testing::Test
{
protected:
  void SetUp () override
  {
    out_ = mem_fileopen ();
    err_ = mem_fileopen ();
    saved_out_ = kiv_stdout;
    saved_err_ = kiv_stderr;
    saved_uiout_ = uiout;
    kiv_stdout = out_;
    kiv_stderr = err_;
    uiout = cli_out_new (out_);
    error_init ();
    page_height = UINT_UNLIMITED;
    line_width = UINT_UNLIMITED;
    error_pre_print = nullptr;
    reinitialize_more_filter ();
    init_cmd_lists ();
  }

  void TearDown () override
  {
    wrap_here (nullptr);
    uiout = saved_uiout_;
    kiv_stdout = saved_out_;
    kiv_stderr = saved_err_;
    ui_file_delete (out_);
    ui_file_delete (err_);
  }

  static std::string contents (ui_file *f)
  {
    long len;
    char *s = ui_file_xstrdup (f, &len);
    std::string r (s, (size_t) len);
    xfree (s);
    return r;
  }

  std::string out () { return contents (out_); }
  std::string err () { return contents (err_); }
  void clear ()
  {
    ui_file_rewind (out_);
    ui_file_rewind (err_);
  }

  // The message of the error F raises, or "" when it returns.
  static std::string error_of (const std::function<void ()> &f)
  {
    try
      {
        f ();
      }
    catch (const kiv_exception &e)
      {
        return e.message;
      }
    return "";
  }

  ui_file *out_ = nullptr;
  ui_file *err_ = nullptr;

private:
  ui_file *saved_out_ = nullptr;
  ui_file *saved_err_ = nullptr;
  ui_out *saved_uiout_ = nullptr;
};

#endif
