// The fixture of the register-cache and frame tests.  It makes a small
// architecture current (four raw registers pc, sp, fp and ro, and one
// pseudo register "pair" made of sp and fp), pushes the test target with
// those registers, and installs a scripted unwinder: a table of frames,
// innermost first, each with its pc, stack address and function start.
// The scripted unwinder recognises a frame by the pc unwound from its
// inner neighbour and answers from the table: the caller's pc and sp come
// from the next row, fp is saved in target memory at the frame's stack
// address, ro is optimized out in every caller, and "pair" is not an
// lvalue there.
#ifndef TESTS_FRAME_FRAME_FIXTURE_H
#define TESTS_FRAME_FRAME_FIXTURE_H

#include <functional>
#include <string>
#include <vector>

#include "debugger/targets/frame/frame.h"
#include "debugger/base/kivarch.h"
#include "debugger/targets/regcache.h"
#include "tests/support/kiv-state.h"

enum { PC_REGNUM = 0, SP_REGNUM = 1, FP_REGNUM = 2, RO_REGNUM = 3, PAIR_REGNUM = 4 };

// One row of the script.
struct script_frame {
  CORE_ADDR pc;
  CORE_ADDR sp;
  CORE_ADDR func;
  // How the unwinder answers for this frame's id.
  enum id_kind { NORMAL, OUTERMOST, FAILS } id = NORMAL;
  // When set, the id's stack address (to make corrupt chains).
  CORE_ADDR id_stack = 0;
  frame_type type = NORMAL_FRAME;
};

class FrameTest : public KivStateTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes SCRIPT the stack: the target's pc and sp are row 0's, fp is 0x5000
  // + row, and memory holds every row's saved fp at its stack address.
  void set_script(const std::vector<script_frame> &script);

  // The message of the error F raises, with what an internal error
  // reports on kiv_stderr.
  std::string problem_of(const std::function<void()> &f)
  {
    clear();
    std::string message = error_of(f);
    return message + err();
  }

  // The log of kiv_stdlog.
  std::string log();

  kivarch *arch_ = nullptr;

 public:
  // How often the scripted unwinder computed an id.
  static int this_id_calls;

 private:
  kivarch *saved_arch_ = nullptr;
  ui_file *log_ = nullptr, *saved_log_ = nullptr;
};

// The script the unwinder reads.
extern std::vector<script_frame> frame_script;

// A fresh record of the test architecture (not made current).
kivarch *make_test_arch(void);

#endif
