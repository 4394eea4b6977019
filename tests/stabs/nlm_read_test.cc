// The NetWare module reader.  No vector of the object-file library opens
// such modules, so the tests give an i386 ELF program with stabs a copy of
// its vector that calls itself one (the module flavour): loading it then
// goes through the module reader, which must give the program's symbol
// table as minimal symbols and read its ".stab"/".stabstr" sections.

#include <string>
#include <vector>

#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/nlm/nlmread.h"
#include "debugger/symbols/readers/stabs/dbxread.h"
#include "debugger/symbols/readers/stabs/stabsread.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "kox/kox.h"
#include "tests/support/kox-open.h"
#include "tests/types/types_fixture.h"
#include "utility/xstrdup.h"

namespace {

kox_target module_vector;
long no_symbols(kox *)
{
  return -1;
}

class NlmReaderTest : public TypesTest {
 protected:
  void SetUp() override
  {
    TypesTest::SetUp();
    static bool registered = false;
    if (!registered) {
      registered = true;
      _initialize_nlmread();
      _initialize_stabsread();
    }
    while (object_files != nullptr)
      free_objfile(object_files);
  }

  void TearDown() override
  {
    while (object_files != nullptr)
      free_objfile(object_files);
    TypesTest::TearDown();
  }

  // The stabs program opened as a module; BROKEN: its symbol table
  // cannot be read.
  static kox *open_as_module(bool broken = false)
  {
    kox *abfd = koxtest::open_kox(std::string(SYMTAB_FIXTURE_DIR) + "/stabs-prog-static");
    EXPECT_NE(abfd, nullptr) << koxtest::open_error();
    if (abfd == nullptr)
      return nullptr;
    // The objfile made from the handle owns (and frees) its name.
    abfd->filename = xstrdup(abfd->filename);
    module_vector = *abfd->target_vector;
    module_vector.name = "nlm32-i386";
    module_vector.flavour = static_cast<kox_flavour>(NLM_FLAVOUR);
    if (broken)
      module_vector.get_symtab_upper_bound = no_symbols;
    abfd->target_vector = &module_vector;
    return abfd;
  }
};

TEST_F(NlmReaderTest, SymbolTableAndStabsOfAModule)
{
  kox *abfd = open_as_module();
  ASSERT_NE(abfd, nullptr);
  objfile *objf = nullptr;
  ASSERT_EQ(error_of([&] { objf = symbol_file_add_from_kox(abfd, 0, nullptr, 1, 0); }), "");
  ASSERT_NE(objf, nullptr);

  // The symbol table: code and data by their sections.
  struct {
    const char *name;
    minimal_symbol_kind kind;
  } msyms[] = {{"main", MSYM_TEXT},
               {"stabs_util_square", MSYM_TEXT},
               {"message", MSYM_DATA},
               {"origin", MSYM_DATA}};
  for (const auto &m : msyms) {
    SCOPED_TRACE(m.name);
    minimal_symbol *ms = lookup_minimal_symbol(m.name, nullptr, objf);
    ASSERT_NE(ms, nullptr);
    EXPECT_EQ(MSYMBOL_TYPE(ms), m.kind);
  }
  CORE_ADDR main_at = SYMBOL_VALUE_ADDRESS(lookup_minimal_symbol("main", nullptr, objf));

  // The stabs: one partial symtab per unit, expanded on demand.
  bool prog = false, util = false;
  for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next) {
    std::string name = p->filename;
    prog |= name.size() >= 11 && name.compare(name.size() - 11, 11, "stabs-prog.c") == 0;
    util |= name.find("stabs-util.c") != std::string::npos;
  }
  EXPECT_TRUE(prog || util);
  symbol *walk = nullptr;
  ASSERT_EQ(error_of([&] { walk = lookup_symbol("walk", nullptr, DOMAIN_VAR, nullptr, nullptr); }),
            "");
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(walk), LOC_FUNCTION_BLOCK);
  symbol *origin = lookup_symbol("origin", nullptr, DOMAIN_VAR, nullptr, nullptr);
  ASSERT_NE(origin, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(origin), LOC_STATIC);
  EXPECT_EQ(SYMBOL_VALUE_ADDRESS(origin),
            SYMBOL_VALUE_ADDRESS(lookup_minimal_symbol("origin", nullptr, objf)));
  symtab_and_line sal = find_pc_line(main_at, 0);
  ASSERT_NE(sal.symtab, nullptr);
  EXPECT_EQ(sal.line, 98);
}

TEST_F(NlmReaderTest, UnreadableSymbolTableIsAnError)
{
  kox *abfd = open_as_module(true);
  ASSERT_NE(abfd, nullptr);
  std::string err = error_of([&] { symbol_file_add_from_kox(abfd, 0, nullptr, 1, 0); });
  EXPECT_NE(err.find("Can't read symbols from "), std::string::npos) << err;
  EXPECT_NE(err.find("stabs-prog-static"), std::string::npos) << err;
}

} // namespace
