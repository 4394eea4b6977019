// Splitting C++ names into components, prefixes and parameter lists, the
// parts of mangled method names, and the using directives the readers
// record for a compilation unit.

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/symbols/block.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/symtab.h"
#include "tests/support/kiv-state.h"
#include "utility/objalloc.h"

namespace {

class CpSupportTest : public KivStateTest {};

std::string take(char *s)
{
  if (s == nullptr)
    return "<null>";
  std::string r(s);
  free(s);
  return r;
}

TEST_F(CpSupportTest, FirstComponent)
{
  struct {
    const char *name;
    const char *first;
  } cases[] = {
      {"foo", "foo"},
      {"A::B::f", "A"},
      {"::f", ""},
      // A "::" inside a template argument list belongs to the component.
      {"A<B::C>::f", "A<B::C>"},
      {"A<B::C, std::D<E::F> >::g(int)", "A<B::C, std::D<E::F> >"},
      // The shift, call and arrow operators are not brackets.
      {"A::operator<<(int)", "A"},
      {"operator<<(int)", "operator<<(int)"},
      {"operator()", "operator()"},
      {"A::operator()(int)::x", "A"},
      {"operator->", "operator->"},
      {"operator>>", "operator>>"},
      {"operator<", "operator<"},
      {"X<operator>", "X<operator>"},
      {"f(int, char*)", "f(int, char*)"},
      {"f(A::B)::local", "f(A::B)"},
      {"A::f(int) const", "A"},
      {"(anonymous namespace)::x", "(anonymous namespace)"},
      // "operator" only after a blank or bracket: "cooperator" is a name.
      {"cooperator<int>::x", "cooperator<int>"},
      // Malformed names count as one component.
      {"A>::B", "A>::B"},
      {"A<B::C", "A<B::C"},
      {"f(int>", "f(int>"},
      {"A<B:C>::d", "A<B:C>::d"},
      // A single ':' is no scope operator: a name that has one (a damaged
      // file's) is one component too, also where it ends the name.
      {"coun:", "coun:"},
      {"a:b::c", "a:b::c"},
      {":x", ":x"},
  };
  for (const auto &c : cases) {
    unsigned int len = cp_find_first_component(c.name);
    EXPECT_EQ(std::string(c.name, len), c.first) << c.name;
  }
}

TEST_F(CpSupportTest, EntirePrefixLength)
{
  struct {
    const char *name;
    unsigned int len;
  } cases[] = {
      {"f", 0},
      {"A::f", 1},
      {"A::B::f", 4},
      {"A<B::C>::D::f(int)", 10},
      {"N::operator<<(int)", 1},
      {"(anonymous namespace)::g", 21},
      // The last component of a damaged name may hold a single ':'.
      {"ns::S::coun:", 5},
      {"ns::S::ge:(int) const", 5},
      {"ns:", 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(cp_entire_prefix_len(c.name), c.len) << c.name;
}

TEST_F(CpSupportTest, FuncNameAndParams)
{
  struct {
    const char *name;
    const char *func, *stripped;
  } cases[] = {
      {"N::C::method(int, char*) const", "method", "N::C::method"},
      {"f(int)", "f", "f"},
      {"f (void (*)(int))", "f", "f"},
      {"A<int>::g(B<C>::D)", "g", "A<int>::g"},
      {"A::operator()(int)", "operator()", "A::operator()"},
      {"plain", "<null>", "<null>"},
      {"N::var", "<null>", "<null>"},
      {"ns::S::ge:(int) const", "ge:", "ns::S::ge:"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(take(cp_func_name(c.name)), c.func) << c.name;
    EXPECT_EQ(take(cp_strip_params(c.name)), c.stripped) << c.name;
  }
  EXPECT_EQ(cp_func_name(nullptr), nullptr);
  // A name whose parentheses do not balance (damaged debug information)
  // has no parameter list, rather than being an internal error.
  EXPECT_EQ(cp_strip_params("broken)(int))"), nullptr);
}

TEST_F(CpSupportTest, PhysnameParts)
{
  struct {
    const char *physname;
    const char *cls, *method;
  } cases[] = {
      {"_ZN5Outer5Inner6methodEi", "Outer::Inner", "method"},
      {"_ZN5ShapeC2Ev", "Shape", "Shape"},
      {"_ZN1AIiE3getEv", "A<int>", "get"},
      {"_ZN1AlsEi", "A", "operator<<"},
      {"_ZNK2ns1C4sizeEv", "ns::C", "size"},
      {"_Z4freei", "<null>", "<null>"},
      {"not_mangled", "<null>", "<null>"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(take(cp_class_name_from_physname(c.physname)), c.cls) << c.physname;
    EXPECT_EQ(take(method_name_from_physname(c.physname)), c.method) << c.physname;
  }
}

// Directives are kept once, in the order recorded, and hang on the static
// block; anonymous namespaces in a demangled name each import into their
// enclosing namespace.
TEST_F(CpSupportTest, UsingDirectives)
{
  objalloc *pool = objalloc_create();
  block *global = allocate_block(pool);
  block *b = allocate_block(pool);
  BLOCK_SUPERBLOCK(b) = global;
  cp_initialize_namespace();
  cp_add_using_directive("A::B", 1, 4);
  cp_add_using_directive("A::B", 1, 4);
  cp_add_using_directive("std", 0, 3);
  cp_finalize_namespace(b, pool);
  using_direct *u = block_using(b);
  ASSERT_NE(u, nullptr);
  EXPECT_STREQ(u->inner, "A::B");
  EXPECT_STREQ(u->outer, "A");
  ASSERT_NE(u->next, nullptr);
  EXPECT_STREQ(u->next->inner, "std");
  EXPECT_STREQ(u->next->outer, "");
  EXPECT_EQ(u->next->next, nullptr);

  // An outer namespace as long as the inner one is a reader fault.
  clear();
  EXPECT_NE(unwind_reason([] { cp_add_using_directive("AB", 2, 2); }), 0);
  EXPECT_NE(err().find("outer_len < inner_len"), std::string::npos) << err();
  objalloc_free(pool);
}
// Without namespace information from the reader, a demangled name that
// passes through anonymous namespaces imports each into the namespace
// around it, and a function's block takes the name's prefix as its scope.
TEST_F(CpSupportTest, ScopesFromDemangledNames)
{
  objalloc *pool = objalloc_create();
  block *global = allocate_block(pool);
  block *stat = allocate_block(pool);
  BLOCK_SUPERBLOCK(stat) = global;
  block *fn = allocate_block(pool);
  BLOCK_SUPERBLOCK(fn) = stat;

  symbol sym{};
  sym.ginfo.language = language_cplus;
  char linkage[] = "_ZN1A12_GLOBAL__N_11B12_GLOBAL__N_11fEi";
  char demangled[] = "A::(anonymous namespace)::B::(anonymous namespace)::f(int)";
  sym.ginfo.name = linkage;
  sym.ginfo.demangled_name = demangled;

  cp_initialize_namespace();
  cp_scan_for_anonymous_namespaces(&sym);
  cp_set_block_scope(&sym, fn, pool);
  cp_finalize_namespace(stat, pool);
  EXPECT_STREQ(block_scope(fn), "A::(anonymous namespace)::B::(anonymous namespace)");
  std::vector<std::string> got;
  for (using_direct *u = block_using(fn); u != nullptr; u = u->next)
    got.push_back(std::string(u->outer) + " <- " + u->inner);
  EXPECT_EQ(got, (std::vector<std::string>{
                     "A <- A::(anonymous namespace)",
                     "A::(anonymous namespace)::B <- A::(anonymous namespace)::B::(anonymous "
                     "namespace)",
                 }));

  // With the reader's namespace information the current prefix is used
  // and the name is not scanned.
  processing_has_namespace_info = 1;
  processing_current_prefix = "Outer::Inner";
  block *fn2 = allocate_block(pool);
  BLOCK_SUPERBLOCK(fn2) = stat;
  cp_scan_for_anonymous_namespaces(&sym);
  cp_set_block_scope(&sym, fn2, pool);
  EXPECT_STREQ(block_scope(fn2), "Outer::Inner");
  cp_initialize_namespace();
  EXPECT_EQ(processing_has_namespace_info, 0);
  processing_current_prefix = "";
  objalloc_free(pool);
}
} // namespace
