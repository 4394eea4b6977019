// The fixture of the target tests: memory streams in place of the
// standard ones (kiv_stdlog included), fresh command lists, a target
// stack holding only the dummy target, and a reset test target.  The
// vectors a case registers leave the registry when it ends: they are
// often the case's own locals, and a later case looking for a core or a
// runnable target must not find them.
#ifndef TESTS_TARGET_TARGET_FIXTURE_H
#define TESTS_TARGET_TARGET_FIXTURE_H

#include <functional>
#include <string>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/inferior.h"
#include "debugger/targets/target.h"
#include "debugger/command/top.h"
#include "tests/support/kiv-state.h"
#include "tests/support/test-target.h"

class TargetTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    log_ = mem_fileopen();
    saved_log_ = kiv_stdlog;
    kiv_stdlog = log_;
    init_cmd_lists();
    // The "info" prefix, so that "info target" can be typed.
    add_prefix_cmd(
        "info", class_info, [](char *, int) {}, "Generic command.", &infolist, "info ", 0,
        &cmdlist);
    target_trace_level = 0;
    initialize_targets();
    test_target_reset();
    inferior_ptid = null_ptid;
    registered_ = target_struct_size;
  }

  void TearDown() override
  {
    target_struct_size = registered_;
    target_trace_level = 0;
    inferior_ptid = null_ptid;
    kiv_stdlog = saved_log_;
    ui_file_delete(log_);
    KivStateTest::TearDown();
  }

  std::string log() { return contents(log_); }

  // Runs one command line (execute_command edits its text in place).
  static void run(const char *line)
  {
    std::string text(line);
    execute_command(text.data(), 0);
  }

  // The short names of the stack from the top down.
  static std::string stack_names()
  {
    std::string names;
    for (target_struct *t = target_stack_top; t != nullptr; t = t->beneath)
      names += std::string(names.empty() ? "" : " ") + t->to_shortname;
    return names;
  }

 private:
  ui_file *log_ = nullptr, *saved_log_ = nullptr;
  unsigned registered_ = 0;
};

#endif
