// Overloaded C++ functions chosen by ranking: the candidates are the
// function symbols of the program's symbol tables (built here the way a
// debug-information reader builds them), searched from the innermost
// namespace of the called function's name outwards.

#include <gtest/gtest.h>

#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symtab.h"
#include "tests/values/values_fixture.h"

namespace {

class OverloadTest : public ValuesTest {
 protected:
  void SetUp() override
  {
    ValuesTest::SetUp();
    buildsym_init();
    objf_ = allocate_objfile(nullptr, 0);
    start_symtab(const_cast<char *>("over.cc"), "/src", 0x1000);
  }
  void TearDown() override
  {
    free_objfile(objf_);
    ValuesTest::TearDown();
  }

  // A C++ function LINKAGE (shown as NATURAL) taking PARAMS, with a body
  // at START.
  symbol *function(const char *linkage, const char *natural, const std::vector<type *> &params,
                   CORE_ADDR start)
  {
    auto *sym = static_cast<symbol *>(objfile_obstack_alloc(objf_, sizeof(symbol)));
    memset(sym, 0, sizeof(symbol));
    symbol_init_language_specific(&sym->ginfo, language_cplus);
    symbol_set_names(&sym->ginfo, linkage, static_cast<int>(strlen(linkage)), objf_);
    sym->ginfo.demangled_name = const_cast<char *>(natural);
    sym->ginfo.domain = DOMAIN_VAR;
    sym->ginfo.aclass = LOC_FUNCTION_BLOCK;
    type *ftype = init_type(TYPE_CODE_FUNC, 1, 0, nullptr, nullptr);
    TYPE_TARGET_TYPE(ftype) = builtin_type_int;
    TYPE_NFIELDS(ftype) = static_cast<short>(params.size());
    TYPE_FIELDS(ftype) = static_cast<field *>(xcalloc(params.size() + 1, sizeof(field)));
    for (size_t i = 0; i < params.size(); i++)
      TYPE_FIELDS(ftype)[i].type = params[i];
    sym->type = ftype;
    add_symbol_to_list(sym, &global_symbols);
    context_stack_entry *ctx = push_context(0, start);
    ctx->name = sym;
    ctx = pop_context();
    finish_block(ctx->name, &local_symbols, ctx->old_blocks, ctx->start_addr, start + 0x10, objf_);
    local_symbols = ctx->locals;
    return sym;
  }

  void finish() { ASSERT_NE(end_symtab(0x2000, objf_, 0), nullptr); }

  // The symbol chosen for a call of FSYM with one argument of type ARG,
  // or the error.
  std::string choose(symbol *fsym, type *arg, int *result = nullptr)
  {
    type *args[] = {arg};
    symbol *chosen = nullptr;
    int r = -1;
    std::string message = error_of([&] {
      r = find_overload_match(args, 1, nullptr, 0, nullptr, fsym, nullptr, &chosen, nullptr);
    });
    if (result)
      *result = r;
    if (!message.empty())
      return message;
    return chosen ? SYMBOL_NATURAL_NAME(chosen) : "(none)";
  }

  objfile *objf_ = nullptr;
};

TEST_F(OverloadTest, FunctionsOfOneScope)
{
  type *cp = lookup_pointer_type(builtin_type_char);
  symbol *f_int = function("_Z1fi", "f(int)", {builtin_type_int}, 0x1000);
  function("_Z1fd", "f(double)", {builtin_type_double}, 0x1010);
  function("_Z1fii", "f(int, int)", {builtin_type_int, builtin_type_int}, 0x1020);
  finish();
  type *s = make_struct("S", 4, {});

  EXPECT_EQ(choose(f_int, builtin_type_char), "f(int)");      // promotion beats conversion
  EXPECT_EQ(choose(f_int, builtin_type_float), "f(double)");  // promotion
  EXPECT_EQ(choose(f_int, builtin_type_long_long), "f(int)"); // both conversions: first stays
  int result = -1;
  clear();
  EXPECT_EQ(choose(f_int, cp, &result), "f(int)");
  EXPECT_EQ(result, 10);
  EXPECT_EQ(err(), "warning: Using non-standard conversion to match function f to supplied "
                   "arguments\n");
  EXPECT_EQ(choose(f_int, s), "Cannot resolve function f to any overloaded instance");
}

TEST_F(OverloadTest, InnerNamespaceFirstThenOuter)
{
  type *cp = lookup_pointer_type(builtin_type_char);
  symbol *inner = function("_ZN2ns1gEi", "ns::g(int)", {builtin_type_int}, 0x1000);
  function("_Z1gPc", "g(char*)", {cp}, 0x1010);
  finish();
  // A standard match in the function's own namespace wins at once.
  EXPECT_EQ(choose(inner, builtin_type_double), "ns::g(int)");
  // Only a non-standard one there: the outer namespace's exact match.
  EXPECT_EQ(choose(inner, cp), "g(char*)");
}

TEST_F(OverloadTest, PlainCFunctionsAreTakenAsTheyAre)
{
  auto *sym = static_cast<symbol *>(objfile_obstack_alloc(objf_, sizeof(symbol)));
  memset(sym, 0, sizeof(symbol));
  symbol_init_language_specific(&sym->ginfo, language_c);
  symbol_set_names(&sym->ginfo, "plain", 5, objf_);
  sym->type = builtin_type_int;
  end_symtab(0x2000, objf_, 0); // nothing recorded: no table
  EXPECT_EQ(choose(sym, builtin_type_int), "plain");
  type *args[] = {builtin_type_int};
  symbol *chosen = nullptr;
  EXPECT_EQ(find_overload_match(args, 1, nullptr, 0, nullptr, sym, nullptr, &chosen, nullptr), 0);
  EXPECT_EQ(chosen, sym);
}

} // namespace
