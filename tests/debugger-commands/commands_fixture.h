// The output tests' fixture (memory streams in place of the standard ones,
// no paging) plus a console output object on those streams and empty
// command lists for each test.
#ifndef TESTS_DEBUGGER_COMMANDS_COMMANDS_FIXTURE_H
#define TESTS_DEBUGGER_COMMANDS_COMMANDS_FIXTURE_H

#include <functional>
#include <string>

#include "debugger/cli-out.h"
#include "debugger/cli/cli-cmds.h"
#include "debugger/cli/cli-decode.h"
#include "debugger/ui-out.h"
#include "tests/debugger-output/output_fixture.h"

class CommandsTest : public OutputTest {
 protected:
  void SetUp() override
  {
    OutputTest::SetUp();
    saved_uiout_ = uiout;
    uiout = cli_out_new(out_);
    init_cmd_lists();
  }

  void TearDown() override
  {
    uiout = saved_uiout_;
    OutputTest::TearDown();
  }

  // The message of the error F raises, or "" when it returns.
  static std::string error_of(const std::function<void()> &f)
  {
    try {
      f();
    } catch (const kiv_exception &e) {
      return e.message;
    }
    return "";
  }

 private:
  ui_out *saved_uiout_ = nullptr;
};

#endif
