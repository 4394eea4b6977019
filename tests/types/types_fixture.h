// The debugger state fixture with the type system brought up once, the way
// the debugger starts: the type module registers its per-architecture data
// and swapped globals, the architecture modules register the i386 back end,
// and the current architecture is selected (which rebuilds the builtin
// types for it).  The settings the modules register are kept aside and put
// back for every test, since each test starts from empty command lists.
#ifndef TESTS_TYPES_TYPES_FIXTURE_H
#define TESTS_TYPES_TYPES_FIXTURE_H

#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/symbols/types/doublest.h"
#include "debugger/targets/arch/i386/i386-linux-tdep.h"
#include "debugger/targets/arch/i386/i386-tdep.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/command/osabi.h"
#include "tests/support/kiv-state.h"

class TypesTest : public KivStateTest {
 protected:
  static void SetUpTestSuite()
  {
    static bool done = false;
    if (done)
      return;
    done = true;
    init_cmd_lists();
    // In the debugger's initialiser order: the type module's data key and
    // swap registrations come before any architecture is made.
    _initialize_kivtypes();
    _initialize_i386_tdep();
    _initialize_i386_linux_tdep();
    _initialize_kivarch();
    _initialize_kivarch_utils();
    _initialize_kiv_osabi();
    _initialize_doublest();
    initialize_current_architecture();
    if (builtin_type_error == nullptr)
      builtin_type_error = init_type(TYPE_CODE_ERROR, 0, 0, "<unknown type>", nullptr);
    take_lists();
  }

  void SetUp() override
  {
    KivStateTest::SetUp();
    put_back_lists();
    saved_arch_ = current_kivarch;
  }

  void TearDown() override
  {
    if (current_kivarch != saved_arch_)
      deprecated_current_kivarch_select_hack(saved_arch_);
    // A test may re-register a setting (a rebuild of the builtin types
    // does), which can replace the entry at the head of a list: keep the
    // lists as the test left them.
    take_lists();
    KivStateTest::TearDown();
  }

  // The text of the internal error F raises, or "" when it raises none.
  std::string internal_error_of(const std::function<void()> &f)
  {
    clear();
    try {
      f();
    } catch (const kiv_exception &) {
    }
    std::string text = err();
    size_t at = text.find("internal-error: ");
    if (at == std::string::npos)
      return "";
    at += strlen("internal-error: ");
    return text.substr(at, text.find('\n', at) - at);
  }

 private:
  // The lists the modules register their commands and settings in.
  static std::array<cmd_entry **, 5> lists()
  {
    return {&cmdlist, &setlist, &showlist, &setdebuglist, &showdebuglist};
  }
  static std::array<cmd_entry *, 5> &kept_lists()
  {
    static std::array<cmd_entry *, 5> kept;
    return kept;
  }
  static void take_lists()
  {
    for (size_t i = 0; i < kept_lists().size(); i++)
      kept_lists()[i] = *lists()[i];
  }
  static void put_back_lists()
  {
    for (size_t i = 0; i < kept_lists().size(); i++)
      *lists()[i] = kept_lists()[i];
  }

  kivarch *saved_arch_ = nullptr;
};

// An object file that is freed at the end of the scope.
struct scoped_objfile {
  objfile *objf = allocate_objfile(nullptr, 0);
  ~scoped_objfile() { free_objfile(objf); }
  objfile *get() { return objf; }
};

#endif
