// The fixture of the value tests: the type system and the i386
// architecture brought up as the debugger starts them, a target stack with
// the test target ready to push, and a clean value state (no temporary
// values, no history, no convenience variables) around every test.
#ifndef TESTS_VALUES_VALUES_FIXTURE_H
#define TESTS_VALUES_VALUES_FIXTURE_H

#include <cstring>
#include <string>
#include <vector>

#include "debugger/symbols/lang/c/c-lang.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/targets/inferior.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/targets/target.h"
#include "debugger/symbols/values/valarith.h"
#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"
#include "tests/support/test-target.h"
#include "tests/types/types_fixture.h"

class ValuesTest : public TypesTest {
 protected:
  static void SetUpTestSuite()
  {
    // Once per program, like the debugger's start-up.
    static bool done = false;
    if (done)
      return;
    done = true;
    // The generic pointer conversions, as the value module installs them
    // before any architecture is made.
    kivarch_upper_defaults.pointer_to_address = unsigned_pointer_to_address;
    kivarch_upper_defaults.address_to_pointer = unsigned_address_to_pointer;
    // The language module's per-architecture data comes before any
    // architecture is made, as at start-up; C, and a language whose arrays
    // do not decay and whose strings start at 1 (so that its strings stay
    // in the debugger).
    init_cmd_lists();
    _initialize_language();
    _initialize_c_language();
    // The parser's type stack, for the types parsed out of method names.
    _initialize_parse();
    // The C++ object layout of the compilers this debugger knows: the
    // tests build their classes the way that ABI lays them out.
    _initialize_cp_abi();
    _initialize_vel_v3_abi();
    switch_to_cp_abi("vel-v3");
    static language_defn no_decay = *language_def(language_c);
    no_decay.name = "modula-2";
    no_decay.language = language_m2;
    no_decay.c_style_arrays = 0;
    no_decay.string_lower_bound = 1;
    add_language(&no_decay);
    TypesTest::SetUpTestSuite();
  }

  // Makes LANG current for the rest of the test.
  void use_language(int lang)
  {
    language_mode = language_mode_manual;
    set_language(lang);
  }

  void SetUp() override
  {
    TypesTest::SetUp();
    initialize_targets();
    test_target_reset();
    inferior_ptid = null_ptid;
    set_language(language_c);
  }

  void TearDown() override
  {
    set_language(language_c);
    language_mode = language_mode_auto;
    free_all_values();
    clear_value_history();
    clear_internalvars();
    while (target_stack_top && target_stack_top != nullptr &&
           std::string(target_stack_top->to_shortname) == "test")
      unpush_target(&test_target_ops);
    TypesTest::TearDown();
  }

  // Pushes the test target serving BYTES at ADDR.
  void serve(CORE_ADDR addr, const std::vector<unsigned char> &bytes)
  {
    test_target_add_memory(addr, bytes);
    if (std::string(target_stack_top->to_shortname) != "test")
      push_target(&test_target_ops);
  }

  // A struct type named NAME with the given members (name, type, bit
  // position, bit size), LENGTH bytes long.
  struct member {
    const char *name;
    type *t;
    int bitpos;
    int bitsize;
  };
  static type *make_struct(const char *name, int length, const std::vector<member> &members,
                           int code = TYPE_CODE_STRUCT)
  {
    type *t = init_type(code, length, 0, name, nullptr);
    TYPE_TAG_NAME(t) = TYPE_NAME(t);
    TYPE_NFIELDS(t) = static_cast<short>(members.size());
    TYPE_FIELDS(t) = static_cast<field *>(xcalloc(members.size() + 1, sizeof(field)));
    for (size_t i = 0; i < members.size(); i++) {
      field &f = TYPE_FIELDS(t)[i];
      f.name = const_cast<char *>(members[i].name);
      f.type = members[i].t;
      f.loc.bitpos = members[i].bitpos;
      f.bitsize = static_cast<unsigned>(members[i].bitsize);
    }
    TYPE_VPTR_FIELDNO(t) = -1;
    return t;
  }

  static std::string hexbytes(const unsigned char *p, int n)
  {
    std::string s;
    char buf[4];
    for (int i = 0; i < n; i++) {
      snprintf(buf, sizeof buf, "%02x", p[i]);
      s += buf;
    }
    return s;
  }
};

#endif
