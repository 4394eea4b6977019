// The dynamic symbols of a.out programs.  The object-file library's a.out
// vectors read no dynamic symbol table, so the tests give the a.out
// fixtures a copy of their vector that reports a dynamic program and
// answers with a small dynamic symbol table: a program without ordinary
// symbols must get those as minimal symbols, by section and binding; a
// program with ordinary symbols, or one that is not dynamic, must not.

#include <string>
#include <vector>

#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/stabs/dbxread.h"
#include "debugger/symbols/readers/stabs/stabsread.h"
#include "debugger/symbols/symfile.h"
#include "kox/kox.h"
#include "tests/support/kox-open.h"
#include "tests/types/types_fixture.h"
#include "utility/xstrdup.h"

namespace {

kox_target dynamic_vector;
std::vector<kox_symbol> dynamic_symbols;

long dynamic_bound(kox *)
{
  return static_cast<long>((dynamic_symbols.size() + 1) * sizeof(kox_symbol *));
}

long dynamic_table(kox *, kox_symbol **out)
{
  for (size_t i = 0; i < dynamic_symbols.size(); i++)
    out[i] = &dynamic_symbols[i];
  out[dynamic_symbols.size()] = nullptr;
  return static_cast<long>(dynamic_symbols.size());
}

class AoutDynamicTest : public TypesTest {
 protected:
  void SetUp() override
  {
    TypesTest::SetUp();
    static bool registered = false;
    if (!registered) {
      registered = true;
      _initialize_dbxread();
      _initialize_stabsread();
    }
    // Data symbols are checked for virtual-table names by the C++ ABI.
    if (!cp_abi_is_registered("vel-v3")) {
      _initialize_cp_abi();
      _initialize_vel_v2_abi();
      _initialize_vel_v3_abi();
      switch_to_cp_abi("vel-v3");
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

  // The a.out fixture NAME with the dynamic table above; DYNAMIC: marked
  // as a dynamically linked program.
  static objfile *load(const char *name, bool dynamic)
  {
    kox *abfd = koxtest::open_kox(std::string(SYMTAB_FIXTURE_DIR) + "/" + name);
    EXPECT_NE(abfd, nullptr) << koxtest::open_error();
    if (abfd == nullptr)
      return nullptr;
    abfd->filename = xstrdup(abfd->filename);
    dynamic_vector = *abfd->target_vector;
    dynamic_vector.get_dynamic_symtab_upper_bound = dynamic_bound;
    dynamic_vector.canonicalize_dynamic_symtab = dynamic_table;
    abfd->target_vector = &dynamic_vector;
    if (dynamic)
      abfd->flags |= KOX_DYNAMIC_OBJECT;
    kox_section *text = kox_get_section_by_name(abfd, ".text");
    kox_section *data = kox_get_section_by_name(abfd, ".data");
    kox_section *bss = kox_get_section_by_name(abfd, ".bss");
    EXPECT_TRUE(text != nullptr && data != nullptr && bss != nullptr);
    dynamic_symbols = {
        {abfd, "dyn_function", 0x10, KOX_SYM_GLOBAL, text, nullptr},
        {abfd, "dyn_local", 0x4, KOX_SYM_LOCAL, data, nullptr},
        {abfd, "dyn_common", 0x8, KOX_SYM_GLOBAL, bss, nullptr},
        {abfd, "dyn_absolute", 0x1234, KOX_SYM_GLOBAL, &kox_abs_section, nullptr},
    };
    objfile *objf = nullptr;
    EXPECT_EQ(error_of([&] { objf = symbol_file_add_from_kox(abfd, 0, nullptr, 1, 0); }), "");
    return objf;
  }
};

TEST_F(AoutDynamicTest, StrippedDynamicProgramGetsItsDynamicSymbols)
{
  objfile *objf = load("stabs-aout-nosyms.out", true);
  ASSERT_NE(objf, nullptr);
  kox *abfd = objf->obfd;
  struct {
    const char *name;
    const char *section;
    CORE_ADDR value;
    minimal_symbol_kind kind;
  } cases[] = {
      {"dyn_function", ".text", 0x10, MSYM_TEXT},
      {"dyn_local", ".data", 0x4, MSYM_FILE_DATA},
      {"dyn_common", ".bss", 0x8, MSYM_BSS},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    minimal_symbol *m = lookup_minimal_symbol(c.name, nullptr, objf);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(MSYMBOL_TYPE(m), c.kind);
    EXPECT_EQ(SYMBOL_VALUE_ADDRESS(m),
              static_cast<CORE_ADDR>(kox_get_section_by_name(abfd, c.section)->vma) + c.value);
  }
  // A symbol of no loaded section is left out.
  EXPECT_EQ(lookup_minimal_symbol("dyn_absolute", nullptr, objf), nullptr);
}

TEST_F(AoutDynamicTest, OrdinarySymbolsOrAStaticProgramKeepTheDynamicTableOut)
{
  struct {
    const char *fixture;
    bool dynamic;
    const char *present; // an ordinary symbol the program has, or null
  } cases[] = {
      {"stabs-aout.out", true, "aout_main"},
      {"stabs-aout-nosyms.out", false, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fixture);
    objfile *objf = load(c.fixture, c.dynamic);
    ASSERT_NE(objf, nullptr);
    EXPECT_EQ(lookup_minimal_symbol("dyn_function", nullptr, objf), nullptr);
    if (c.present != nullptr) {
      EXPECT_NE(lookup_minimal_symbol(c.present, nullptr, objf), nullptr);
    }
    while (object_files != nullptr)
      free_objfile(object_files);
  }
}

} // namespace
