// Namespace-scoped symbol lookup over the fixture's DWARF 2 symbols: the
// block's namespace from the innermost outwards, using directives (named
// and anonymous namespaces), nested types, possible namespaces and
// overload candidates.

#include <malloc.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/types/kivtypes.h"
#include "tests/cpnames/cpn_fixture.h"

namespace {

class CpNamespaceTest : public CpnTest {};

TEST_F(CpNamespaceTest, NonlocalLookupFromFunctionScopes)
{
  struct {
    const char *function, *name;
    int domain;
    const char *found; // the symbol's demangled name in llvm-nm, or null
  } cases[] = {
      // The function's own namespace.
      {"outer::use_depth", "counter", DOMAIN_VAR, "outer::counter"},
      // Through "using namespace inner;" inside outer.
      {"outer::use_depth", "depth", DOMAIN_VAR, "outer::inner::depth"},
      {"outer::use_depth", "twice", DOMAIN_VAR, "outer::inner::twice(int)"},
      // The anonymous namespace inside outer.
      {"outer::peek", "deep_hidden", DOMAIN_VAR, "outer::(anonymous namespace)::deep_hidden"},
      // Globals from inside a namespace.
      {"outer::peek", "int_box", DOMAIN_VAR, "int_box"},
      // The anonymous namespace at file scope, seen from a global function.
      {"main", "hidden", DOMAIN_VAR, "(anonymous namespace)::hidden"},
      // Names of a namespace are not visible from outside it.
      {"main", "counter", DOMAIN_VAR, nullptr},
      {"main", "depth", DOMAIN_VAR, nullptr},
      {"outer::use_depth", "nonesuch", DOMAIN_VAR, nullptr},
  };
  for (const auto &c : cases) {
    const block *b = function_block(c.function);
    ASSERT_NE(b, nullptr) << c.function;
    symbol *sym = cp_lookup_symbol_nonlocal(c.name, nullptr, b, c.domain, nullptr);
    if (c.found == nullptr) {
      EXPECT_EQ(sym, nullptr) << c.function << " " << c.name;
      continue;
    }
    ASSERT_NE(sym, nullptr) << c.function << " " << c.name;
    // A declaration whose storage the minimal symbols give has no address
    // of its own: it is known by its name.
    if (SYMBOL_CLASS(sym) == LOC_UNRESOLVED) {
      EXPECT_STREQ(SYMBOL_NATURAL_NAME(sym), c.found) << c.function << " " << c.name;
      continue;
    }
    unsigned long addr = SYMBOL_CLASS(sym) == LOC_FUNCTION_BLOCK
                             ? BLOCK_START(SYMBOL_BLOCK_VALUE(sym))
                             : SYMBOL_VALUE_ADDRESS(sym);
    EXPECT_EQ(addr, nm(c.found)) << c.function << " " << c.name;
  }
}

TEST_F(CpNamespaceTest, BlocksNameTheirNamespace)
{
  EXPECT_STREQ(block_scope(function_block("outer::use_depth")), "outer");
  EXPECT_STREQ(block_scope(function_block("main")), "");
  // The directives of the unit: inner into outer, and the two anonymous
  // namespaces into their enclosing ones.
  std::set<std::string> directives;
  for (using_direct *u = block_using(function_block("main")); u != nullptr; u = u->next)
    directives.insert(std::string(u->outer) + " <- " + u->inner);
  EXPECT_EQ(directives.count("outer <- outer::inner"), 1u);
  EXPECT_EQ(directives.count("outer <- outer::(anonymous namespace)"), 1u);
  EXPECT_EQ(directives.count(" <- (anonymous namespace)"), 1u);
}

TEST_F(CpNamespaceTest, NamespaceAndNestedTypes)
{
  const block *b = function_block("main");
  symbol *node =
      cp_lookup_symbol_namespace("outer::inner", "Node", nullptr, b, DOMAIN_STRUCT, nullptr);
  ASSERT_NE(node, nullptr);
  type *t = check_typedef(SYMBOL_TYPE(node));
  EXPECT_EQ(TYPE_CODE(t), TYPE_CODE_STRUCT);
  type *leaf = cp_lookup_nested_type(t, "Leaf", b);
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(TYPE_LENGTH(check_typedef(leaf)), 4);
  EXPECT_EQ(cp_lookup_nested_type(t, "Twig", b), nullptr);

  // The run-time type names: a class, a namespace, nothing.
  clear();
  EXPECT_EQ(cp_lookup_rtti_type("Diamond", b) != nullptr, true);
  EXPECT_EQ(cp_lookup_rtti_type("outer", b), nullptr);
  EXPECT_EQ(cp_lookup_rtti_type("Nowhere", b), nullptr);
  EXPECT_NE(err().find("RTTI symbol not found for class 'Nowhere'"), std::string::npos) << err();
}

TEST_F(CpNamespaceTest, PossibleNamespaces)
{
  cp_check_possible_namespace_symbols("alpha::beta::gamma", objf_);
  cp_check_possible_namespace_symbols("alpha::beta::delta", objf_);
  cp_check_possible_namespace_symbols("alpha::(anonymous namespace)::x<a::b>", objf_);
  const block *b = function_block("main");
  symtab *st = nullptr;
  symbol *sym = cp_lookup_symbol_namespace("alpha", "beta", nullptr, b, DOMAIN_VAR, &st);
  ASSERT_NE(sym, nullptr);
  EXPECT_EQ(TYPE_CODE(SYMBOL_TYPE(sym)), TYPE_CODE_NAMESPACE);
  ASSERT_NE(st, nullptr);
  EXPECT_STREQ(st->filename, "<<C++-namespaces>>");
  // Only the prefixes are namespaces; template arguments are not split.
  EXPECT_NE(cp_lookup_symbol_namespace("", "alpha", nullptr, b, DOMAIN_VAR, nullptr), nullptr);
  EXPECT_EQ(cp_lookup_symbol_namespace("alpha::beta", "gamma", nullptr, b, DOMAIN_VAR, nullptr),
            nullptr);
  EXPECT_EQ(cp_lookup_symbol_namespace("", "a", nullptr, b, DOMAIN_VAR, nullptr), nullptr);

  // A damaged name's single ':' at its end or inside its last component
  // ends no namespace.
  cp_check_possible_namespace_symbols("gamma::delta::coun:", objf_);
  cp_check_possible_namespace_symbols("gamma::delta::ge:(int) const", objf_);
  EXPECT_NE(cp_lookup_symbol_namespace("gamma", "delta", nullptr, b, DOMAIN_VAR, nullptr), nullptr);
  EXPECT_EQ(cp_lookup_symbol_namespace("gamma::delta", "coun", nullptr, b, DOMAIN_VAR, nullptr),
            nullptr);
  EXPECT_EQ(cp_lookup_symbol_namespace("gamma::delta", "ge", nullptr, b, DOMAIN_VAR, nullptr),
            nullptr);
}

// The possible namespaces of an objfile go with it: once it is freed, the
// heap holds no more than after the last objfile of as many, however many
// objfiles there were.
TEST_F(CpNamespaceTest, PossibleNamespacesGoWithTheirObjfile)
{
  auto heap_in_use = [] { return mallinfo2().uordblks; };
  std::vector<size_t> after;
  for (int round = 0; round < 3; round++) {
    objfile *objf = allocate_objfile(nullptr, 0);
    for (int i = 0; i < 20000; i++)
      cp_check_possible_namespace_symbols(("space_" + std::to_string(i) + "::f").c_str(), objf);
    const block *b = function_block("main");
    EXPECT_NE(cp_lookup_symbol_namespace("", "space_19999", nullptr, b, DOMAIN_VAR, nullptr),
              nullptr);
    free_objfile(objf);
    after.push_back(heap_in_use());
  }
  // A dictionary of 20,000 symbols' buckets left behind would be some 90
  // KiB a round.
  EXPECT_LT(after[2], after[0] + 64 * 1024) << after[0] << " " << after[1];
}

TEST_F(CpNamespaceTest, OverloadCandidates)
{
  symbol **list = make_symbol_overload_list("overload", "");
  std::set<unsigned long> found;
  for (symbol **p = list; *p != nullptr; p++)
    found.insert(BLOCK_START(SYMBOL_BLOCK_VALUE(*p)));
  free(list);
  EXPECT_EQ(found, (std::set<unsigned long>{nm("overload(int)"), nm("overload(double)"),
                                            nm("overload(char const*)")}));
  list = make_symbol_overload_list("twice", "outer::inner");
  ASSERT_NE(list[0], nullptr);
  EXPECT_EQ(BLOCK_START(SYMBOL_BLOCK_VALUE(list[0])), nm("outer::inner::twice(int)"));
  EXPECT_EQ(list[1], nullptr);
  free(list);
  list = make_symbol_overload_list("twice", "");
  EXPECT_EQ(list[0], nullptr);
  free(list);

  // From a frame in namespace outer, its using directive brings in
  // outer::inner's overloads.
  static const block *selected;
  selected = function_block("outer::use_depth");
  cp_selected_block_hook = [] { return selected; };
  list = make_symbol_overload_list("twice", "outer");
  cp_selected_block_hook = nullptr;
  ASSERT_NE(list[0], nullptr);
  EXPECT_EQ(BLOCK_START(SYMBOL_BLOCK_VALUE(list[0])), nm("outer::inner::twice(int)"));
  EXPECT_EQ(list[1], nullptr);
  free(list);
}

} // namespace
