// The truth type of the current language: C++ and Pascal take the
// program's own boolean type by name when it is one, C takes int.

#include <gtest/gtest.h>

#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/targets/arch/i386/i386-linux-tdep.h"
#include "debugger/targets/arch/i386/i386-tdep.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/command/osabi.h"
#include "debugger/symbols/lang/language.h"
#include "tests/symtab/symbuild_fixture.h"

namespace {

class LanguageBoolTest : public SymbuildTest {
 protected:
  // The builtin types of the i386, as at start-up.
  static void SetUpTestSuite() { start_i386_architecture(); }

  // A global variable-domain symbol NAME of type T.
  void add_global(const char *name, type *t)
  {
    symbol *sym = make_symbol(name, DOMAIN_VAR, LOC_TYPE_NAME);
    SYMBOL_TYPE(sym) = t;
    add_symbol_to_list(sym, &global_symbols);
  }

  void begin() { start_symtab(const_cast<char *>("prog.cc"), nullptr, 0x1000); }

  void build()
  {
    record_line(current_subfile, 1, 0x1000);
    ASSERT_NE(end_symtab(0x1100, objf_, 0), nullptr);
  }

  type *bool_type_in(const char *lang_name, int lang)
  {
    language_defn record{};
    record.name = lang_name;
    record.language = lang;
    const language_defn *saved = current_language;
    current_language = &record;
    type *t = lang_bool_type();
    current_language = saved;
    return t;
  }
};

TEST_F(LanguageBoolTest, OwnBooleanTypeByName)
{
  ASSERT_NE(builtin_type_bool, nullptr);
  ASSERT_NE(builtin_type_int, nullptr);
  begin();
  type *own_bool = init_type(TYPE_CODE_BOOL, 1, 0, "bool", objf_);
  type *own_boolean = init_type(TYPE_CODE_BOOL, 4, 0, "boolean", objf_);
  add_global("bool", own_bool);
  add_global("boolean", own_boolean);
  // "logical" names a type that is no boolean: the built-in one stands.
  add_global("logical", builtin_type_int);
  build();
  const struct {
    const char *name;
    int lang;
    type *expected;
  } cases[] = {
      {"c++", language_cplus, own_bool},    {"pascal", language_pascal, own_boolean},
      {"java", language_java, own_boolean}, {"fortran", language_fortran, builtin_type_bool},
      {"c", language_c, builtin_type_int},  {"asm", language_asm, builtin_type_int},
  };
  for (const auto &c : cases)
    EXPECT_EQ(bool_type_in(c.name, c.lang), c.expected) << c.name;
}

TEST_F(LanguageBoolTest, BuiltinBooleanWithoutSymbols)
{
  ASSERT_NE(builtin_type_bool, nullptr);
  begin();
  build();
  EXPECT_EQ(bool_type_in("c++", language_cplus), builtin_type_bool);
  EXPECT_EQ(bool_type_in("pascal", language_pascal), builtin_type_bool);
}

} // namespace
