// What the unit tests of the Fortran, Pascal and Modula-2 support share:
// the debugger brought up once as it starts (every module's initialiser,
// the i386 architecture), an expression parsed in a language and written
// as a compact prefix dump or evaluated, and printers run on memory
// streams.
#ifndef TESTS_FORTRAN_LANG_TEST_SUPPORT_H
#define TESTS_FORTRAN_LANG_TEST_SUPPORT_H

#include <functional>
#include <string>

#include "tests/support/kiv-state.h"

struct expression;
struct type;

class LangTest : public KivStateTest {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

 public:
  // The expression TEXT parsed in LANGUAGE, as a dump: each operator as
  // its name with its operands in parentheses, literals as type:value,
  // names and strings quoted; or "error: MESSAGE".
  static std::string parse_dump(int language, const std::string &text);
  // The expression TEXT parsed in LANGUAGE and evaluated, as print shows
  // its value, or "error: MESSAGE".
  static std::string evaluated(int language, const std::string &text);
  // The dump of a parsed expression.
  static std::string dump(expression *exp);
  // What F writes on a fresh memory stream.
  static std::string printed(const std::function<void(struct ui_file *)> &f);

 private:
  unsigned int saved_print_max_ = 0;
  unsigned int saved_repeats_ = 0;
  int saved_language_ = 0;
  unsigned int saved_input_radix_ = 0;
};

#endif
