// The fixture of the breakpoint tests: the whole debugger initialised
// once, the symbols of a compiled i386 program loaded, and the test
// target serving that program's memory plus a small stack, so that
// breakpoints are planted into (and lifted from) real code bytes and
// frames unwind through the program's own call-frame information.
#ifndef TESTS_BREAKPOINT_BREAKPOINT_FIXTURE_H
#define TESTS_BREAKPOINT_BREAKPOINT_FIXTURE_H

#include <functional>
#include <string>
#include <vector>

#include "debugger/targets/break/breakpoint.h"
#include "tests/support/kiv-state.h"

class BreakpointTest : public KivStateTest {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

 public:
  static std::string prog();
  static std::string moved_prog();

  // Makes PATH the program whose symbols are loaded: "" or the error.
  static std::string load_symbols(const std::string &path);

  // The address of the text or data symbol NAME.
  static CORE_ADDR sym(const char *name);
  // The address after the prologue of function NAME.
  static CORE_ADDR body(const char *name);

  // A numbered user breakpoint of TYPE at ADDR, as the break commands
  // make one (no announcement).
  static breakpoint *user_breakpoint(CORE_ADDR addr, enum bptype type = bp_breakpoint);
  // A numbered watchpoint of TYPE on the expression TEXT (global scope).
  static breakpoint *user_watchpoint(const char *text, enum bptype type = bp_watchpoint);
  // Gives B the condition TEXT, parsed in the global scope.
  static void set_condition(breakpoint *b, const char *text);

  // One byte of target memory as the program sees it now.
  static int byte_at(CORE_ADDR addr);
  static void poke32(CORE_ADDR addr, uint32_t value);
  static uint32_t peek32(CORE_ADDR addr);

  // Stops the program in leaf, called from caller, called from main: the
  // registers and the stack of that stop (frames 0, 1 and 2).
  static void stop_in_leaf(void);
  // Stops the program in main after caller returned (leaf's and caller's
  // frames are gone).
  static void stop_in_main(void);
  // The frame ids of the current frame and of its caller.
  static frame_id current_id(void);
  static frame_id caller_id(void);

  // The message of the error F raises, with what an internal error
  // reports on kiv_stderr.
  std::string problem_of(const std::function<void()> &f)
  {
    clear();
    std::string message = error_of(f);
    return message + err();
  }

  // The names of the records of breakpoint_chain with their numbers.
  static std::string table(void);

  // The announcements made through the services (numbers, in order).
  static std::vector<int> announced;
};

#endif
