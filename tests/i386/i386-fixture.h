// The fixture of the i386 back-end tests: the architecture modules brought
// up once as at start-up (i386, little-endian, GNU/Linux current), and a
// way to make another OS ABI's record current for one test.
#ifndef TESTS_I386_I386_FIXTURE_H
#define TESTS_I386_I386_FIXTURE_H

#include <array>

#include "debugger/arch-utils.h"
#include "debugger/cli/cli-cmds.h"
#include "debugger/cli/cli-decode.h"
#include "debugger/doublest.h"
#include "debugger/i386-linux-tdep.h"
#include "debugger/i386-tdep.h"
#include "debugger/kivarch.h"
#include "debugger/kivtypes.h"
#include "debugger/osabi.h"
#include "debugger/reggroups.h"
#include "kox/kox.h"
#include "tests/support/kiv-state.h"

class I386Test : public KivStateTest {
 protected:
  void SetUp() override
  {
    bring_up();
    KivStateTest::SetUp();
    cmdlist = lists()[0];
    setlist = lists()[1];
    showlist = lists()[2];
    maintenanceprintlist = lists()[3];
    saved_arch_ = current_kivarch;
  }

  void TearDown() override
  {
    if (current_kivarch != saved_arch_)
      deprecated_current_kivarch_select_hack(saved_arch_);
    KivStateTest::TearDown();
  }

  // The i386 record of OSABI, made current until the test ends.
  kivarch *select_osabi(int osabi)
  {
    kivarch_info info;
    kivarch_info_init(&info);
    info.kox_arch_info = &kox_i386_arch;
    info.byte_order = KIVARCH_LITTLE_ENDIAN;
    info.osabi = osabi;
    kivarch *arch = kivarch_find_by_info(info);
    deprecated_current_kivarch_select_hack(arch);
    return arch;
  }

 private:
  static void no_prefix(char *, int) {}

  static std::array<cmd_entry *, 4> &lists()
  {
    static std::array<cmd_entry *, 4> saved;
    return saved;
  }

  static void bring_up()
  {
    static bool done = false;
    if (done)
      return;
    done = true;
    init_cmd_lists();
    add_prefix_cmd("set", class_vars, no_prefix, "Set things.", &setlist, "set ", 0, &cmdlist);
    add_prefix_cmd("show", class_info, no_prefix, "Show things.", &showlist, "show ", 0, &cmdlist);
    _initialize_kivtypes();
    _initialize_i386_tdep();
    _initialize_i386_linux_tdep();
    _initialize_kivarch();
    _initialize_kivarch_utils();
    _initialize_kiv_osabi();
    _initialize_doublest();
    _initialize_reggroup();
    initialize_current_architecture();
    lists() = {cmdlist, setlist, showlist, maintenanceprintlist};
  }

  kivarch *saved_arch_ = nullptr;
};

#endif
