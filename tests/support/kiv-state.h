// The fixture of every debugger unit test.  The debugger keeps its state in
// module globals (the standard streams, the current output object, the
// command lists, the paging limits and counters, the catch-point prefixes,
// the internal-problem policy, the prompt stack...).  KivStateTest saves
// what a test may change, gives each test a known starting point (memory
// streams in place of the standard ones, no paging, empty command lists, a
// console output object on the memory stream) and puts the saved state back
// afterwards, so that the tests of a program pass alone, in any order and
// repeated.
#ifndef TESTS_SUPPORT_KIV_STATE_H
#define TESTS_SUPPORT_KIV_STATE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"

class KivStateTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:
  // The text written to F so far.
  static std::string contents(struct ui_file *f);

  // The message of the error F raises, or "" when it returns.
  static std::string error_of(const std::function<void()> &f);

 protected:
  // What the test wrote to kiv_stdout (and uiout) and to kiv_stderr.
  std::string out() { return contents(out_); }
  std::string err() { return contents(err_); }
  // Empties both memory streams.
  void clear();

  struct ui_file *out_ = nullptr, *err_ = nullptr;

 private:
  struct saved_state;
  saved_state *saved_ = nullptr;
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

// Runs BODY in a child process and fails the calling test unless the child
// ends normally without a failed assertion.  For tests that make a one-way
// change to a module (the event loop's switch from poll to select), which
// must not leak into the tests that run after them in this process.  The
// child's assertion messages appear in the output as usual.
void run_in_child(const std::function<void()> &body);

// Runs BODY in a child process: 0 when it ended normally without a failed
// assertion, else its wait status (or -1 when no child could be made).
int child_status(const std::function<void()> &body);

#endif
