// The fixture of the core tests: the target-test fixture with the i386
// GNU/Linux architecture selected, as at start-up.
#ifndef TESTS_CORE_CORE_FIXTURE_H
#define TESTS_CORE_CORE_FIXTURE_H

#include "debugger/command/arch-utils.h"
#include "debugger/targets/frame/frame-base.h"
#include "debugger/targets/frame/frame-unwind.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/regcache.h"
#include "debugger/symbols/reggroups.h"
#include "debugger/targets/arch/i386/i386-linux-tdep.h"
#include "debugger/targets/arch/i386/i386-tdep.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/command/osabi.h"
#include "tests/target/target_fixture.h"

class I386TargetTest : public TargetTest {
 protected:
  static void SetUpTestSuite()
  {
    // The architecture registry outlives the tests: register it once.
    static bool done;
    if (done)
      return;
    done = true;
    init_cmd_lists();
    _initialize_kivtypes();
    _initialize_reggroup();
    _initialize_regcache();
    _initialize_frame();
    _initialize_frame_unwind();
    _initialize_frame_base();
    _initialize_i386_tdep();
    _initialize_i386_linux_tdep();
    _initialize_kivarch();
    _initialize_kivarch_utils();
    _initialize_kiv_osabi();
    initialize_current_architecture();
  }
};

#endif
