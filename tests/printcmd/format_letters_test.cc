// The /FMT letters: count, format and size with the defaults each format
// takes on the i386 architecture (32-bit pointers).

#include <gtest/gtest.h>

#include <string>

#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/arch/i386/i386-linux-tdep.h"
#include "debugger/targets/arch/i386/i386-tdep.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/command/osabi.h"
#include "debugger/symbols/values/printcmd.h"
#include "tests/support/kiv-state.h"

namespace {

class FormatLettersTest : public KivStateTest {
 protected:
  // The i386 architecture, once per process: registering it again is an
  // internal error.
  static void SetUpTestSuite()
  {
    static bool done = false;
    if (done)
      return;
    done = true;
    init_cmd_lists();
    _initialize_kivtypes();
    _initialize_i386_tdep();
    _initialize_i386_linux_tdep();
    _initialize_kivarch();
    _initialize_kivarch_utils();
    _initialize_kiv_osabi();
    initialize_current_architecture();
  }
};

TEST_F(FormatLettersTest, DefaultsByFormat)
{
  struct {
    const char *text;
    int oformat, osize;
    int count;
    char format, size;
    const char *rest;
  } cases[] = {
      {"", 'x', 'w', 1, 'x', 'w', ""},
      {"4xb &v", 'd', 'h', 4, 'x', 'b', "&v"},
      {"12 \t rest", 'o', 'g', 12, 'o', 'g', "rest"},
      // Later letters override earlier ones.
      {"xdhb", 'x', 'w', 1, 'd', 'b', ""},
      // A size alone keeps the format, except that i becomes x.
      {"h", 'd', 'w', 1, 'd', 'h', ""},
      {"3g", 'i', 'b', 3, 'x', 'g', ""},
      // A format alone: a and s take the pointer size, c a byte, f keeps
      // w or g and otherwise takes g; the others keep the default size.
      {"a", 'x', 'b', 1, 'a', 'w', ""},
      {"s", 'x', 'g', 1, 's', 'w', ""},
      {"c", 'x', 'w', 1, 'c', 'b', ""},
      {"f", 'x', 'w', 1, 'f', 'w', ""},
      {"f", 'x', 'g', 1, 'f', 'g', ""},
      {"f", 'x', 'h', 1, 'f', 'g', ""},
      {"u", 'x', 'h', 1, 'u', 'h', ""},
      // With no default size (print, output, display) they take none.
      {"a", 0, 0, 1, 'a', 0, ""},
      {"c", 0, 0, 1, 'c', 0, ""},
      {"f", 0, 0, 1, 'f', 0, ""},
      {"x", 0, 0, 1, 'x', 0, ""},
      // A count too large for an int is the largest one.
      {"99999999999999999999x", 'x', 'w', 2147483647, 'x', 'w', ""},
      // Upper-case letters and punctuation end the letters.
      {"2X", 'd', 'w', 2, 'd', 'w', "X"},
  };
  for (const auto &c : cases) {
    const char *p = c.text;
    print_format f = parse_format_letters(&p, c.oformat, c.osize);
    EXPECT_EQ(f.count, c.count) << c.text;
    EXPECT_EQ(f.format, c.format) << c.text;
    EXPECT_EQ(f.size, c.size) << c.text;
    EXPECT_EQ(std::string(p), c.rest) << c.text;
  }
}

} // namespace
