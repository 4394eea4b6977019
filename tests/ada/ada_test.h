// The fixture of the Ada unit tests: the type system and the C and Ada
// languages brought up as at start-up, Ada the current language.
#ifndef TESTS_ADA_ADA_TEST_H
#define TESTS_ADA_ADA_TEST_H

#include <string>

#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/ada/ada-lang.h"
#include "debugger/symbols/lang/c/c-lang.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/values/charset.h"
#include "debugger/symbols/values/valprint.h"
#include "tests/types/types_fixture.h"

class AdaTest : public TypesTest {
 protected:
  static void SetUpTestSuite()
  {
    static bool done = false;
    if (done)
      return;
    done = true;
    init_cmd_lists();
    _initialize_language();
    _initialize_c_language();
    _initialize_ada_language();
    _initialize_charset();
    TypesTest::SetUpTestSuite();
    _initialize_parse();
  }

  void SetUp() override
  {
    TypesTest::SetUp();
    set_language(language_ada);
    saved_print_max_ = print_max;
    saved_threshold_ = repeat_count_threshold;
    print_max = 200;
    repeat_count_threshold = 10;
  }

  void TearDown() override
  {
    print_max = saved_print_max_;
    repeat_count_threshold = saved_threshold_;
    set_language(language_c);
    TypesTest::TearDown();
  }

  unsigned int saved_print_max_ = 0, saved_threshold_ = 0;
};

#endif
