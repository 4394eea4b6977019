// Symbol lookup by name, by pc and by line over symbol tables built with
// the builder, and partial symbol tables expanded on demand.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "debugger/symbols/bcache.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/source.h"
#include "tests/symtab/symbuild_fixture.h"
#include "utility/xmalloc.h"

namespace {

// What the read-in routine of the test's partial symtabs does.
std::function<void(partial_symtab *)> expand_action;

void test_read_symtab(partial_symtab *pst)
{
  expand_action(pst);
}

class LookupTest : public SymbuildTest {
 protected:
  void TearDown() override
  {
    expand_action = nullptr;
    SymbuildTest::TearDown();
  }

  // A partial symbol in LIST, hash-consed in the objfile's cache.
  void add_psym(const char *name, domain_enum domain, address_class aclass, CORE_ADDR addr,
                psymbol_list *list)
  {
    partial_symbol tmp;
    std::memset(&tmp, 0, sizeof tmp);
    symbol_init_language_specific(&tmp.ginfo, language_c);
    symbol_set_names(&tmp.ginfo, name, static_cast<int>(std::strlen(name)), objf_);
    tmp.domain = domain;
    tmp.aclass = aclass;
    tmp.ginfo.value.address = addr;
    auto *p = static_cast<partial_symbol *>(
        const_cast<void *>(deprecated_bcache(&tmp, sizeof tmp, objf_->psymbol_cache)));
    if (list->list == nullptr || list->next >= list->list + list->size)
      extend_psymbol_list(list);
    *list->next++ = p;
  }

  struct psym {
    const char *name;
    domain_enum domain;
    address_class aclass;
    CORE_ADDR addr;
  };

  // A partial symtab for FILENAME over [LOW, HIGH) listing GLOBALS (sorted
  // here by search name, as readers leave them) and STATICS.
  partial_symtab *make_psymtab(const char *filename, CORE_ADDR low, CORE_ADDR high,
                               std::vector<psym> globals, const std::vector<psym> &statics)
  {
    partial_symtab *pst = allocate_psymtab(filename, objf_);
    pst->textlow = low;
    pst->texthigh = high;
    pst->read_symtab = test_read_symtab;
    std::sort(globals.begin(), globals.end(),
              [](const psym &a, const psym &b) { return strcmp_iw_ordered(a.name, b.name) < 0; });
    pst->globals_offset = static_cast<int>(
        objf_->global_psymbols.list ? objf_->global_psymbols.next - objf_->global_psymbols.list
                                    : 0);
    for (const psym &p : globals)
      add_psym(p.name, p.domain, p.aclass, p.addr, &objf_->global_psymbols);
    pst->n_global_syms = static_cast<int>(globals.size());
    pst->statics_offset = static_cast<int>(
        objf_->static_psymbols.list ? objf_->static_psymbols.next - objf_->static_psymbols.list
                                    : 0);
    for (const psym &p : statics)
      add_psym(p.name, p.domain, p.aclass, p.addr, &objf_->static_psymbols);
    pst->n_static_syms = static_cast<int>(statics.size());
    return pst;
  }

  // Builds a unit for FILENAME over [LOW, HIGH) with global variables
  // GLOBALS and static ones STATICS at increasing addresses, and one line.
  symtab *build_variables_unit(const char *filename, CORE_ADDR low, CORE_ADDR high,
                               const std::vector<const char *> &globals,
                               const std::vector<const char *> &statics)
  {
    start_symtab(const_cast<char *>(filename), nullptr, low);
    CORE_ADDR addr = 0x8000;
    for (const char *g : globals)
      add_symbol_to_list(make_symbol(g, DOMAIN_VAR, LOC_STATIC, addr += 4), &global_symbols);
    for (const char *s : statics)
      add_symbol_to_list(make_symbol(s, DOMAIN_VAR, LOC_STATIC, addr += 4), &file_symbols);
    record_line(current_subfile, 1, low);
    return end_symtab(high, objf_, 0);
  }
};

/* By name.  */

class NameLookupTest : public LookupTest {
 protected:
  void SetUp() override
  {
    LookupTest::SetUp();
    // Unit 1: main.c over [0x1000, 0x1400).
    start_symtab(const_cast<char *>("main.c"), "/src", 0x1000);
    add_symbol_to_list(make_symbol("counter", DOMAIN_VAR, LOC_STATIC, 0x8000), &global_symbols);
    add_symbol_to_list(make_symbol("shared", DOMAIN_VAR, LOC_STATIC, 0x8004), &file_symbols);
    add_symbol_to_list(make_symbol("point", DOMAIN_STRUCT, LOC_TYPE_NAME, 0), &file_symbols);
    add_symbol_to_list(make_symbol("point", DOMAIN_VAR, LOC_STATIC, 0x8008), &file_symbols);
    // f (arg x, local x, and a nested block with its own counter).
    symbol *f = make_symbol("f", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0x1000);
    add_symbol_to_list(f, &global_symbols);
    context_stack_entry *ctx = push_context(0, 0x1000);
    ctx->name = f;
    add_symbol_to_list(make_symbol("x", DOMAIN_VAR, LOC_ARGUMENT, 8), &local_symbols);
    add_symbol_to_list(make_symbol("x", DOMAIN_VAR, LOC_LOCAL, 0xfc), &local_symbols);
    context_stack_entry *inner = push_context(1, 0x1040);
    add_symbol_to_list(make_symbol("counter", DOMAIN_VAR, LOC_LOCAL, 0xf8), &local_symbols);
    inner = pop_context();
    finish_block(nullptr, &local_symbols, inner->old_blocks, inner->start_addr, 0x1080, objf_);
    local_symbols = inner->locals;
    ctx = pop_context();
    finish_block(ctx->name, &local_symbols, ctx->old_blocks, ctx->start_addr, 0x1100, objf_);
    local_symbols = ctx->locals;
    // g (two arguments named y, no local).
    add_function("g", 0x1100, 0x1200,
                 {make_symbol("y", DOMAIN_VAR, LOC_ARGUMENT, 8),
                  make_symbol("y", DOMAIN_VAR, LOC_ARGUMENT, 12)});
    record_line(current_subfile, 1, 0x1000);
    main_st_ = end_symtab(0x1400, objf_, 0);

    // Unit 2: other.c over [0x2000, 0x2400).
    start_symtab(const_cast<char *>("other.c"), "/src", 0x2000);
    add_function("other_fn", 0x2000, 0x2100, {});
    add_symbol_to_list(make_symbol("shared", DOMAIN_VAR, LOC_STATIC, 0x9000), &file_symbols);
    record_line(current_subfile, 1, 0x2000);
    other_st_ = end_symtab(0x2400, objf_, 0);
  }

  symtab *main_st_ = nullptr;
  symtab *other_st_ = nullptr;
};

TEST_F(NameLookupTest, ScopesFromInnermostOutwards)
{
  struct {
    const char *name;
    CORE_ADDR block_pc; // 0: no block
    domain_enum domain;
    int aclass; // -1: not found
    CORE_ADDR value;
    const char *symtab; // file of the result's symtab
  } cases[] = {
      // In a function block a local hides the argument of its name...
      {"x", 0x1010, DOMAIN_VAR, LOC_LOCAL, 0xfc, "main.c"},
      // ...and with arguments only, the last one wins.
      {"y", 0x1110, DOMAIN_VAR, LOC_ARGUMENT, 12, "main.c"},
      // A nested block's local hides the global.
      {"counter", 0x1050, DOMAIN_VAR, LOC_LOCAL, 0xf8, "main.c"},
      {"counter", 0x1010, DOMAIN_VAR, LOC_STATIC, 0x8000, "main.c"},
      {"counter", 0, DOMAIN_VAR, LOC_STATIC, 0x8000, "main.c"},
      // A file's static is found from its own unit first.
      {"shared", 0x1010, DOMAIN_VAR, LOC_STATIC, 0x8004, "main.c"},
      {"shared", 0x2010, DOMAIN_VAR, LOC_STATIC, 0x9000, "other.c"},
      // Tags and variables live apart.
      {"point", 0x1010, DOMAIN_STRUCT, LOC_TYPE_NAME, 0, "main.c"},
      {"point", 0x1010, DOMAIN_VAR, LOC_STATIC, 0x8008, "main.c"},
      {"point", 0x2010, DOMAIN_VAR, LOC_STATIC, 0x8008, "main.c"},
      {"other_fn", 0x1010, DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0x2000, "other.c"},
      {"x", 0x2010, DOMAIN_VAR, -1, 0, nullptr},
      {"nosuch", 0x1010, DOMAIN_VAR, -1, 0, nullptr},
      {"counter", 0x1010, DOMAIN_LABEL, -1, 0, nullptr},
  };
  for (const auto &c : cases) {
    const block *b = c.block_pc != 0 ? block_for_pc(c.block_pc) : nullptr;
    if (c.block_pc != 0) {
      ASSERT_NE(b, nullptr) << std::hex << c.block_pc;
    }
    symtab *st = reinterpret_cast<symtab *>(1);
    symbol *sym = lookup_symbol(c.name, b, c.domain, nullptr, &st);
    if (c.aclass < 0) {
      EXPECT_EQ(sym, nullptr) << c.name << " from " << std::hex << c.block_pc;
      EXPECT_EQ(st, nullptr);
      continue;
    }
    ASSERT_NE(sym, nullptr) << c.name << " from " << std::hex << c.block_pc;
    EXPECT_EQ(SYMBOL_CLASS(sym), static_cast<unsigned>(c.aclass)) << c.name;
    if (c.aclass != LOC_FUNCTION_BLOCK) {
      EXPECT_EQ(SYMBOL_VALUE_ADDRESS(sym), c.value) << c.name << " from " << std::hex << c.block_pc;
    }
    ASSERT_NE(st, nullptr);
    EXPECT_STREQ(st->filename, c.symtab) << c.name;
    // block_found names the block the symbol came from.
    ASSERT_NE(block_found, nullptr);
    EXPECT_NE(lookup_block_symbol(block_found, c.name, nullptr, c.domain), nullptr);
  }
}

TEST_F(NameLookupTest, CplusNamesAreLookedUpDemangled)
{
  symbol *add = make_symbol("_Z3addii", DOMAIN_VAR, LOC_STATIC, 0x7000, language_cplus);
  ASSERT_STREQ(SYMBOL_NATURAL_NAME(add), "add(int, int)");
  start_symtab(const_cast<char *>("cxx.cc"), nullptr, 0x3000);
  add_symbol_to_list(add, &global_symbols);
  record_line(current_subfile, 1, 0x3000);
  ASSERT_NE(end_symtab(0x3100, objf_, 0), nullptr);

  language_defn cplus{};
  cplus.name = "c++";
  cplus.language = language_cplus;
  const language_defn *saved = current_language;
  current_language = &cplus;
  EXPECT_EQ(lookup_symbol("_Z3addii", nullptr, DOMAIN_VAR, nullptr, nullptr), add);
  EXPECT_EQ(lookup_symbol("add", nullptr, DOMAIN_VAR, nullptr, nullptr), add);
  EXPECT_EQ(lookup_symbol("add(int, int)", nullptr, DOMAIN_VAR, nullptr, nullptr), add);
  // A mangled name whose demangled text matches but linkage name differs.
  EXPECT_EQ(lookup_symbol("_Z3addiiv", nullptr, DOMAIN_VAR, nullptr, nullptr), nullptr);
  current_language = saved;
}

TEST_F(NameLookupTest, WithoutCaseSensitivityCapitalsFindLowerCase)
{
  int saved = case_sensitivity;
  struct {
    int sensitivity;
    const char *name;
    bool found;
  } cases[] = {
      {case_sensitive_on, "counter", true},  {case_sensitive_on, "COUNTER", false},
      {case_sensitive_off, "COUNTER", true}, {case_sensitive_off, "CoUnTeR", true},
      {case_sensitive_off, "counter", true},
  };
  for (const auto &c : cases) {
    case_sensitivity = c.sensitivity;
    symbol *sym = lookup_symbol(c.name, nullptr, DOMAIN_VAR, nullptr, nullptr);
    EXPECT_EQ(sym != nullptr, c.found) << c.name << " sensitivity " << c.sensitivity;
  }
  case_sensitivity = saved;
}

// A language whose nonlocal lookup knows one extra name.
symbol *special_symbol;
symbol *special_nonlocal(const char *name, const char *linkage_name, const block *b,
                         domain_enum domain, symtab **st)
{
  if (std::strcmp(name, "special") == 0) {
    if (st != nullptr)
      *st = nullptr;
    return special_symbol;
  }
  return basic_lookup_symbol_nonlocal(name, linkage_name, b, domain, st);
}

TEST_F(NameLookupTest, TheCurrentLanguageLooksBeyondTheLocalBlocks)
{
  special_symbol = make_symbol("special", DOMAIN_VAR, LOC_STATIC, 0x42);
  language_defn lang{};
  lang.name = "test";
  lang.language = language_c;
  lang.lookup_symbol_nonlocal = special_nonlocal;
  const language_defn *saved = current_language;
  current_language = &lang;
  EXPECT_EQ(lookup_symbol("special", nullptr, DOMAIN_VAR, nullptr, nullptr), special_symbol);
  // Locals still come first, and the rest through the basic lookup.
  const block *f = block_for_pc(0x1010);
  symbol *x = lookup_symbol("x", f, DOMAIN_VAR, nullptr, nullptr);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(x), LOC_LOCAL);
  EXPECT_NE(lookup_symbol("counter", nullptr, DOMAIN_VAR, nullptr, nullptr), nullptr);
  current_language = saved;
}

TEST_F(NameLookupTest, TransparentTypesSkipOpaqueDeclarations)
{
  type *opaque = init_type(TYPE_CODE_STRUCT, 0, 0, nullptr, objf_);
  TYPE_TAG_NAME(opaque) = const_cast<char *>("node");
  type *complete = init_type(TYPE_CODE_STRUCT, 8, 0, nullptr, objf_);
  TYPE_TAG_NAME(complete) = const_cast<char *>("node");
  TYPE_NFIELDS(complete) = 1;
  TYPE_FIELDS(complete) = static_cast<field *>(objfile_obstack_alloc(objf_, sizeof(field)));
  std::memset(TYPE_FIELDS(complete), 0, sizeof(field));

  start_symtab(const_cast<char *>("decl.c"), nullptr, 0x5000);
  symbol *decl = make_symbol("node", DOMAIN_STRUCT, LOC_TYPE_NAME);
  SYMBOL_TYPE(decl) = opaque;
  add_symbol_to_list(decl, &global_symbols);
  record_line(current_subfile, 1, 0x5000);
  end_symtab(0x5100, objf_, 0);
  EXPECT_EQ(lookup_transparent_type("node"), nullptr);

  start_symtab(const_cast<char *>("defn.c"), nullptr, 0x6000);
  symbol *defn = make_symbol("node", DOMAIN_STRUCT, LOC_TYPE_NAME);
  SYMBOL_TYPE(defn) = complete;
  add_symbol_to_list(defn, &file_symbols);
  record_line(current_subfile, 1, 0x6000);
  end_symtab(0x6100, objf_, 0);
  EXPECT_EQ(lookup_transparent_type("node"), complete);
}

// A tag found in no table is remembered as absent only until the tables
// change: a symtab or a partial symtab made later in the same command is
// found.
TEST_F(LookupTest, AnAbsentTagIsFoundOnceATableHoldsIt)
{
  auto complete_type = [&](const char *name) {
    type *t = init_type(TYPE_CODE_STRUCT, 4, 0, nullptr, objf_);
    TYPE_TAG_NAME(t) = const_cast<char *>(name);
    TYPE_NFIELDS(t) = 1;
    TYPE_FIELDS(t) = static_cast<field *>(objfile_obstack_alloc(objf_, sizeof(field)));
    std::memset(TYPE_FIELDS(t), 0, sizeof(field));
    return t;
  };
  auto unit_with_tag = [&](const char *file, CORE_ADDR low, const char *name, type *t) {
    start_symtab(const_cast<char *>(file), nullptr, low);
    symbol *sym = make_symbol(name, DOMAIN_STRUCT, LOC_TYPE_NAME);
    SYMBOL_TYPE(sym) = t;
    add_symbol_to_list(sym, &global_symbols);
    record_line(current_subfile, 1, low);
    return end_symtab(low + 0x100, objf_, 0);
  };

  // A symtab made after the failed search.
  type *late = complete_type("late");
  EXPECT_EQ(lookup_transparent_type("late"), nullptr);
  EXPECT_EQ(lookup_transparent_type("late"), nullptr);
  unit_with_tag("late1.c", 0x5000, "late", late);
  EXPECT_EQ(lookup_transparent_type("late"), late);

  // A partial symtab made after it: read in by the search that lists it.
  type *later = complete_type("later");
  EXPECT_EQ(lookup_transparent_type("later"), nullptr);
  int expansions = 0;
  make_psymtab("late2.c", 0x6000, 0x6100, {{"later", DOMAIN_STRUCT, LOC_TYPE_NAME, 0}}, {});
  expand_action = [&](partial_symtab *pst) {
    expansions++;
    pst->symtab = unit_with_tag("late2.c", 0x6000, "later", later);
    pst->readin = 1;
  };
  EXPECT_EQ(lookup_transparent_type("later"), later);
  EXPECT_EQ(expansions, 1);
  // The next command asks again.
  forget_type_lookups();
  EXPECT_EQ(lookup_transparent_type("later"), later);
  EXPECT_EQ(lookup_transparent_type("absent"), nullptr);
  EXPECT_EQ(expansions, 1);
}

/* Partial symtabs.  */

TEST_F(LookupTest, PartialSymtabsExpandOnceOnDemand)
{
  int expansions = 0;
  partial_symtab *lazy = make_psymtab("lazy.c", 0x4000, 0x4100,
                                      {{"gamma", DOMAIN_VAR, LOC_STATIC, 0x8008},
                                       {"alpha", DOMAIN_VAR, LOC_STATIC, 0x8004},
                                       {"beta", DOMAIN_VAR, LOC_STATIC, 0x800c}},
                                      {{"hidden", DOMAIN_VAR, LOC_STATIC, 0x8010}});
  expand_action = [&](partial_symtab *pst) {
    expansions++;
    EXPECT_EQ(pst, lazy);
    pst->symtab =
        build_variables_unit("lazy.c", 0x4000, 0x4100, {"alpha", "gamma", "beta"}, {"hidden"});
    pst->readin = 1;
  };
  EXPECT_EQ(objf_->symtabs, nullptr);

  symtab *st = nullptr;
  symbol *beta = lookup_symbol("beta", nullptr, DOMAIN_VAR, nullptr, &st);
  ASSERT_NE(beta, nullptr);
  EXPECT_EQ(expansions, 1);
  EXPECT_TRUE(lazy->readin);
  ASSERT_NE(st, nullptr);
  EXPECT_STREQ(st->filename, "lazy.c");
  EXPECT_EQ(lookup_symbol("alpha", nullptr, DOMAIN_VAR, nullptr, nullptr) != nullptr, true);
  EXPECT_NE(lookup_symbol("hidden", nullptr, DOMAIN_VAR, nullptr, nullptr), nullptr);
  EXPECT_EQ(lookup_symbol("delta", nullptr, DOMAIN_VAR, nullptr, nullptr), nullptr);
  EXPECT_EQ(expansions, 1);
  EXPECT_EQ(psymtab_to_symtab(lazy), st);
  EXPECT_EQ(expansions, 1);
}

TEST_F(LookupTest, StaticPartialSymbolsAndTheSymtabOfAPcExpandToo)
{
  int expansions = 0;
  make_psymtab("quiet.c", 0x4000, 0x4100, {}, {{"secret", DOMAIN_VAR, LOC_STATIC, 0x8004}});
  expand_action = [&](partial_symtab *pst) {
    expansions++;
    pst->symtab = build_variables_unit("quiet.c", 0x4000, 0x4100, {}, {"secret"});
    pst->readin = 1;
  };
  EXPECT_EQ(find_pc_symtab(0x3fff), nullptr);
  EXPECT_EQ(expansions, 0);
  symtab *st = find_pc_symtab(0x4050);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(expansions, 1);
  EXPECT_STREQ(st->filename, "quiet.c");
  EXPECT_NE(lookup_symbol("secret", nullptr, DOMAIN_VAR, nullptr, nullptr), nullptr);
  EXPECT_EQ(expansions, 1);
}

TEST_F(LookupTest, ASymbolListedOnlyInThePartialSymtabIsAClearError)
{
  make_psymtab("ghost.c", 0x4000, 0x4100, {{"ghost", DOMAIN_VAR, LOC_STATIC, 0x8004}}, {});
  expand_action = [&](partial_symtab *pst) {
    pst->symtab = build_variables_unit("ghost.c", 0x4000, 0x4100, {"real"}, {});
    pst->readin = 1;
  };
  std::string msg = error_of([] { lookup_symbol("ghost", nullptr, DOMAIN_VAR, nullptr, nullptr); });
  EXPECT_EQ(msg.rfind("Internal: global symbol `ghost' found in ghost.c psymtab but not in "
                      "symtab.\nghost may be an inlined function",
                      0),
            0u)
      << msg;
  // The debugger goes on: the real symbol is found afterwards.
  EXPECT_NE(lookup_symbol("real", nullptr, DOMAIN_VAR, nullptr, nullptr), nullptr);
}

TEST_F(LookupTest, StaticNamesAreFoundThroughTheIndexInPartialSymtabOrder)
{
  // The first static lookup registers the index's objfile slot; objfiles
  // made from then on have room for it, so this one is searched through
  // the index.
  lookup_symbol("warm_up", nullptr, DOMAIN_VAR, nullptr, nullptr);
  free_objfile(objf_);
  objf_ = allocate_objfile(nullptr, 0);

  std::vector<std::string> names;
  for (int i = 0; i < 300; i++)
    for (int j = 0; j < 5; j++)
      names.push_back("s" + std::to_string(i) + "_" + std::to_string(j));
  std::vector<partial_symtab *> psts;
  std::vector<std::string> expanded;
  expand_action = [&](partial_symtab *pst) {
    expanded.push_back(pst->filename);
    std::vector<const char *> statics;
    for (int k = 0; k < pst->n_static_syms; k++)
      statics.push_back(SYMBOL_LINKAGE_NAME(objf_->static_psymbols.list[pst->statics_offset + k]));
    pst->symtab = build_variables_unit(pst->filename, 0, 0, {}, statics);
    pst->readin = 1;
  };
  // Units are pushed at the head: the last made is first in list order.
  for (int i = 0; i < 300; i++) {
    std::vector<psym> statics;
    for (int j = 0; j < 5; j++)
      statics.push_back({names[i * 5 + j].c_str(), DOMAIN_VAR, LOC_STATIC, 0x100});
    if (i == 10 || i == 200)
      statics.push_back({"dup(int)", DOMAIN_VAR, LOC_STATIC, 0x200});
    std::string file = "u" + std::to_string(i) + ".c";
    psts.push_back(make_psymtab(file.c_str(), 0, 0, {}, statics));
  }
  struct {
    const char *name;
    domain_enum domain;
    const char *unit; // null: not found
  } cases[] = {
      {"s0_0", DOMAIN_VAR, "u0.c"},       {"s299_4", DOMAIN_VAR, "u299.c"},
      {"s150_2", DOMAIN_VAR, "u150.c"},   {"dup", DOMAIN_VAR, "u200.c"},
      {"s150_2", DOMAIN_STRUCT, nullptr}, {"s300_0", DOMAIN_VAR, nullptr},
      {"s1 50_2", DOMAIN_VAR, "u150.c"},
  };
  for (const auto &c : cases) {
    expanded.clear();
    symtab *st = nullptr;
    symbol *sym = lookup_symbol(c.name, nullptr, c.domain, nullptr, &st);
    if (c.unit == nullptr) {
      EXPECT_EQ(sym, nullptr) << c.name;
      EXPECT_TRUE(expanded.empty()) << c.name;
      continue;
    }
    ASSERT_NE(sym, nullptr) << c.name;
    ASSERT_NE(st, nullptr);
    EXPECT_STREQ(st->filename, c.unit) << c.name;
  }
  // Once u200.c is read in, the other unit's dup is found; a unit added
  // afterwards is indexed too.
  EXPECT_NE(lookup_symbol("dup", nullptr, DOMAIN_VAR, nullptr, nullptr), nullptr);
  partial_symtab *late =
      make_psymtab("late.c", 0, 0, {}, {{"late_static", DOMAIN_VAR, LOC_STATIC, 1}});
  symtab *st = nullptr;
  ASSERT_NE(lookup_symbol("late_static", nullptr, DOMAIN_VAR, nullptr, &st), nullptr);
  EXPECT_EQ(st, late->symtab);
}

TEST_F(LookupTest, PartialSymbolBinarySearch)
{
  std::vector<psym> globals;
  std::vector<std::string> names;
  for (int i = 0; i < 200; i++)
    names.push_back("n" + std::to_string(1000 + 7 * i));
  for (const std::string &n : names)
    globals.push_back({n.c_str(), DOMAIN_VAR, LOC_STATIC, 0x100});
  globals.push_back({"dup", DOMAIN_STRUCT, LOC_TYPE_NAME, 1});
  globals.push_back({"dup", DOMAIN_VAR, LOC_STATIC, 2});
  globals.push_back({"fn(int)", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 3});
  partial_symtab *pst = make_psymtab("many.c", 0, 0, globals, {{"s", DOMAIN_VAR, LOC_STATIC, 4}});

  for (const std::string &n : names) {
    partial_symbol *p = lookup_partial_symbol(pst, n.c_str(), nullptr, 1, DOMAIN_VAR);
    ASSERT_NE(p, nullptr) << n;
    EXPECT_STREQ(SYMBOL_LINKAGE_NAME(p), n.c_str());
  }
  struct {
    const char *name;
    int global;
    domain_enum domain;
    CORE_ADDR value; // 0: none
  } cases[] = {
      {"dup", 1, DOMAIN_STRUCT, 1}, {"dup", 1, DOMAIN_VAR, 2},   {"dup", 1, DOMAIN_LABEL, 0},
      {"fn", 1, DOMAIN_VAR, 3},     {"n1001", 1, DOMAIN_VAR, 0}, {"n0", 1, DOMAIN_VAR, 0},
      {"zzz", 1, DOMAIN_VAR, 0},    {"", 1, DOMAIN_VAR, 0},      {"s", 0, DOMAIN_VAR, 4},
      {"s", 1, DOMAIN_VAR, 0},      {"dup", 0, DOMAIN_VAR, 0},
  };
  for (const auto &c : cases) {
    partial_symbol *p = lookup_partial_symbol(pst, c.name, nullptr, c.global, c.domain);
    EXPECT_EQ(p != nullptr ? SYMBOL_VALUE_ADDRESS(p) : 0, c.value)
        << c.name << (c.global ? " global" : " static");
  }
  // With a linkage name the exact spelling decides.
  EXPECT_NE(lookup_partial_symbol(pst, "fn", "fn(int)", 1, DOMAIN_VAR), nullptr);
  EXPECT_EQ(lookup_partial_symbol(pst, "fn", "fn", 1, DOMAIN_VAR), nullptr);
}

TEST_F(LookupTest, NearestFunctionPartialSymbol)
{
  partial_symtab *at0 = make_psymtab("zero.c", 0, 0x100,
                                     {{"start", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0},
                                      {"first_dup", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0x40},
                                      {"second_dup", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0x40},
                                      {"data", DOMAIN_VAR, LOC_STATIC, 0x50}},
                                     {{"local_fn", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0x80}});
  partial_symtab *high = make_psymtab("high.c", 0x1000, 0x1100,
                                      {{"entry", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0x1000}}, {});
  struct {
    partial_symtab *pst;
    CORE_ADDR pc;
    const char *name; // null: none
  } cases[] = {
      {at0, 0, "start"},        {at0, 0x3f, "start"},    {at0, 0x40, "first_dup"},
      {at0, 0x7f, "first_dup"}, {at0, 0x80, "local_fn"}, {at0, 0xfff, "local_fn"},
      {high, 0x1000, "entry"},  {high, 0xfff, nullptr},
  };
  for (const auto &c : cases) {
    partial_symbol *p = find_pc_psymbol(c.pst, c.pc);
    if (c.name == nullptr)
      EXPECT_EQ(p, nullptr) << std::hex << c.pc;
    else if (p == nullptr)
      ADD_FAILURE() << "nothing at " << std::hex << c.pc;
    else
      EXPECT_STREQ(SYMBOL_LINKAGE_NAME(p), c.name) << std::hex << c.pc;
  }
  // Without a partial symtab the one covering the pc is found first.
  EXPECT_EQ(find_pc_psymtab(0x1050), high);
  EXPECT_EQ(find_pc_psymtab(0x50), at0);
  EXPECT_EQ(find_pc_psymtab(0x100), nullptr);
  partial_symbol *p = find_pc_psymbol(nullptr, 0x1050);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(SYMBOL_LINKAGE_NAME(p), "entry");
}

// Globals a reader left unsorted answer searches by pc, and lookups of
// names they lack, as the sorted slice does, without being sorted: of the
// functions at one address the one first by name wins (at 0 in a unit
// from 0, the last), beside statics at the same addresses.
TEST_F(LookupTest, UnsortedGlobalsAnswerAsSortedOnes)
{
  // In the order a scan of the unit lists them, which is not by name.
  std::vector<psym> globals = {
      {"zeta", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0x40},
      {"alpha", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0x40},
      {"mid", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0x40},
      {"alpha", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0x60},
      {"omega", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0},
      {"beta", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0},
      {"kappa", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0},
      {"gamma", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0x90},
      {"gamma", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0x90},
      {"data", DOMAIN_VAR, LOC_STATIC, 0x70},
      {"tag", DOMAIN_STRUCT, LOC_TYPE_NAME, 0},
  };
  std::vector<psym> statics = {{"local_a", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0x60},
                               {"local_b", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0xa0}};
  struct unit {
    CORE_ADDR low;
    partial_symtab *pst;
  };
  std::vector<unit> units;
  // A unit whose globals are in the scan's order, waiting for their sort.
  auto unsorted_unit = [&](const char *filename, CORE_ADDR low, CORE_ADDR high,
                           const std::vector<psym> &unit_statics) {
    partial_symtab *pst = make_psymtab(filename, low, high, {}, unit_statics);
    pst->globals_offset =
        static_cast<int>(objf_->global_psymbols.next - objf_->global_psymbols.list);
    for (const psym &g : globals)
      add_psym(g.name, g.domain, g.aclass, g.addr, &objf_->global_psymbols);
    pst->n_global_syms = static_cast<int>(globals.size());
    pst->globals_unsorted = 1;
    return pst;
  };
  for (CORE_ADDR low : {CORE_ADDR{0}, CORE_ADDR{0x20}})
    units.push_back({low, unsorted_unit(low == 0 ? "from0.c" : "from20.c", low, 0x100, statics)});

  std::vector<CORE_ADDR> pcs = {0, 0x1f, 0x20, 0x3f, 0x40, 0x41, 0x60, 0x61, 0x90, 0xa0, 0xff};
  auto answers = [&](partial_symtab *pst) {
    std::vector<partial_symbol *> found;
    for (CORE_ADDR pc : pcs)
      found.push_back(find_pc_psymbol(pst, pc));
    // The same through the memo of functions by address.
    pc_symtab_memo memo;
    for (CORE_ADDR pc : pcs)
      found.push_back(find_pc_psymbol(pst, pc));
    return found;
  };
  for (const unit &u : units) {
    SCOPED_TRACE(u.pst->filename);
    std::vector<partial_symbol *> unsorted = answers(u.pst);
    for (const char *absent : {"delta", "alp", "zeta1", "data"})
      EXPECT_EQ(
          lookup_partial_symbol(u.pst, absent, nullptr, 1,
                                std::strcmp(absent, "data") == 0 ? DOMAIN_STRUCT : DOMAIN_VAR),
          nullptr)
          << absent;
    EXPECT_EQ(u.pst->globals_unsorted, 1) << "searches that need no order sorted the unit";
    psymtab_sort_globals(u.pst);
    ASSERT_EQ(u.pst->globals_unsorted, 0);
    std::vector<partial_symbol *> sorted = answers(u.pst);
    ASSERT_EQ(unsorted.size(), sorted.size());
    for (size_t i = 0; i < sorted.size(); i++)
      EXPECT_EQ(unsorted[i], sorted[i])
          << "pc 0x" << std::hex << pcs[i % pcs.size()] << (i >= pcs.size() ? " (memo)" : "")
          << ": " << (unsorted[i] ? SYMBOL_LINKAGE_NAME(unsorted[i]) : "none") << " against "
          << (sorted[i] ? SYMBOL_LINKAGE_NAME(sorted[i]) : "none");
  }
  // What the sorted slices give.
  auto name_at = [&](partial_symtab *pst, CORE_ADDR pc) {
    partial_symbol *p = find_pc_psymbol(pst, pc);
    return std::string(p != nullptr ? SYMBOL_LINKAGE_NAME(p) : "none");
  };
  EXPECT_EQ(name_at(units[0].pst, 0), "omega");
  EXPECT_EQ(name_at(units[0].pst, 0x41), "alpha");
  EXPECT_EQ(name_at(units[0].pst, 0x61), "alpha");
  EXPECT_EQ(name_at(units[1].pst, 0x20), "none");
  EXPECT_EQ(name_at(units[1].pst, 0x90), "gamma");
  EXPECT_EQ(name_at(units[1].pst, 0xa0), "local_b");

  // A name a unit has is answered without the sort, as the sorted slice
  // answers it; lookups that keep visiting sort the unit.
  partial_symtab *again = unsorted_unit("again.c", 0x200, 0x300, {});
  partial_symbol *hit = lookup_partial_symbol(again, "gamma", nullptr, 1, DOMAIN_VAR);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(again->globals_unsorted, 1);
  int misses = 0;
  while (again->globals_unsorted && misses < 100) {
    EXPECT_EQ(lookup_partial_symbol(again, "absent", nullptr, 1, DOMAIN_VAR), nullptr);
    misses++;
  }
  EXPECT_GT(misses, 1);
  EXPECT_LT(misses, 20);
  EXPECT_EQ(lookup_partial_symbol(again, "gamma", nullptr, 1, DOMAIN_VAR), hit);
}

// A freed objfile leaves the parser no block of its own: the next parse
// that widens the innermost block would read freed storage (a breakpoint's
// condition parsed again after the program's file is read anew).
TEST_F(LookupTest, TheParsersInnermostBlockGoesWithItsObjfile)
{
  symtab *st = build_variables_unit("inner.c", 0x1000, 0x1100, {"g"}, {"s"});
  ASSERT_NE(st, nullptr);
  innermost_block = BLOCKVECTOR_BLOCK(BLOCKVECTOR(st), STATIC_BLOCK);
  ASSERT_NE(innermost_block, nullptr);
  free_objfile(objf_);
  objf_ = allocate_objfile(nullptr, 0);
  EXPECT_EQ(innermost_block, nullptr);
}

TEST_F(LookupTest, PsymbolListsGrowFrom255ByDoubling)
{
  psymbol_list list = {nullptr, nullptr, 0};
  for (int size : {255, 510, 1020}) {
    partial_symbol **next = extend_psymbol_list(&list);
    EXPECT_EQ(list.size, size);
    EXPECT_EQ(next, list.next);
    // Fill it to the end.
    while (list.next < list.list + list.size)
      *list.next++ = nullptr;
  }
  xfree(list.list);
}

/* By pc and by line.  */

class LineLookupTest : public LookupTest {
 protected:
  void SetUp() override
  {
    LookupTest::SetUp();
    // One unit over [0x1000, 0x1100) whose code comes from main.c and an
    // included inc.h; each table ends its runs with line 0.
    start_symtab(const_cast<char *>("main.c"), "/src", 0x1000);
    add_function("f", 0x1000, 0x1100, {});
    record_lines(
        {{10, 0x1010}, {11, 0x1018}, {0, 0x1030}, {12, 0x1040}, {13, 0x1050}, {0, 0x1060}});
    start_subfile("inc.h", "/src");
    record_lines({{5, 0x1030}, {6, 0x1038}, {0, 0x1040}});
    main_ = end_symtab(0x1100, objf_, 0);
    inc_ = main_->next;
  }
  symtab *main_ = nullptr;
  symtab *inc_ = nullptr;
};

TEST_F(LineLookupTest, LineOfAPc)
{
  ASSERT_NE(inc_, nullptr);
  ASSERT_STREQ(inc_->filename, "inc.h");
  struct {
    CORE_ADDR pc;
    int notcurrent;
    char file; // main.c, inc.h, or 0: no symtab
    int line;
    CORE_ADDR start, end;
  } cases[] = {
      // Before every table's first item: the line before the closest one,
      // at the unit's end, up to that item.
      {0x1000, 0, 'm', 9, 0x1100, 0x1010},
      {0x1010, 0, 'm', 10, 0x1010, 0x1018},
      {0x1014, 0, 'm', 10, 0x1010, 0x1018},
      {0x1018, 0, 'm', 11, 0x1018, 0x1030},
      // The included file's lines where main.c's run ended.
      {0x1030, 0, 'i', 5, 0x1030, 0x1038},
      {0x1034, 0, 'i', 5, 0x1030, 0x1038},
      {0x103c, 0, 'i', 6, 0x1038, 0x1040},
      {0x1044, 0, 'm', 12, 0x1040, 0x1050},
      {0x105f, 0, 'm', 13, 0x1050, 0x1060},
      // After the end of every sequence: no line, the searched pc.
      {0x1060, 0, 0, 0, 0x1060, 0},
      {0x10ff, 0, 0, 0, 0x10ff, 0},
      // A return address: the line of the call before it.
      {0x1018, 1, 'm', 10, 0x1010, 0x1018},
      {0x1019, 1, 'm', 11, 0x1018, 0x1030},
      // Outside every unit the asked pc comes back unchanged.
      {0x2000, 0, 0, 0, 0x2000, 0},
      {0x2000, 1, 0, 0, 0x2000, 0},
  };
  for (const auto &c : cases) {
    symtab_and_line sal = find_pc_line(c.pc, c.notcurrent);
    symtab *want = c.file == 'm' ? main_ : c.file == 'i' ? inc_ : nullptr;
    EXPECT_EQ(sal.symtab, want) << std::hex << c.pc << " notcurrent " << c.notcurrent;
    EXPECT_EQ(sal.line, c.line) << std::hex << c.pc;
    EXPECT_EQ(sal.pc, c.start) << std::hex << c.pc;
    EXPECT_EQ(sal.end, c.end) << std::hex << c.pc;
  }
  CORE_ADDR start = 0, end = 0;
  EXPECT_TRUE(find_pc_line_pc_range(0x1034, &start, &end));
  EXPECT_EQ(start, 0x1030u);
  EXPECT_EQ(end, 0x1038u);
  EXPECT_FALSE(find_pc_line_pc_range(0x3000, &start, &end));
}

TEST_F(LineLookupTest, PcOfALine)
{
  struct {
    int line;
    int found;
    CORE_ADDR pc;
  } cases[] = {
      {10, 1, 0x1010}, {13, 1, 0x1050}, {9, 1, 0x1010}, // no code: the next line that has some
      {1, 1, 0x1010},  {14, 0, 0},      {0, 0, 0},      {-3, 0, 0},
  };
  for (const auto &c : cases) {
    CORE_ADDR pc = 0xdead;
    EXPECT_EQ(find_line_pc(main_, c.line, &pc), c.found) << c.line;
    EXPECT_EQ(pc, c.pc) << c.line;
  }
  CORE_ADDR pc = 0xdead;
  EXPECT_EQ(find_line_pc(nullptr, 10, &pc), 0);

  // A line without code has an empty range at the next line's code.
  symtab_and_line sal;
  init_sal(&sal);
  sal.symtab = main_;
  sal.line = 9;
  CORE_ADDR start = 0, end = 0;
  EXPECT_EQ(find_line_pc_range(sal, &start, &end), 1);
  EXPECT_EQ(start, 0x1010u);
  EXPECT_EQ(end, 0x1010u);
  sal.line = 12;
  EXPECT_EQ(find_line_pc_range(sal, &start, &end), 1);
  EXPECT_EQ(start, 0x1040u);
  EXPECT_EQ(end, 0x1050u);
}

TEST_F(LookupTest, BestLineOverSymtabsOfTheSameFileName)
{
  // Two units compiled from files both called util.c.
  start_symtab(const_cast<char *>("util.c"), "/a", 0x1000);
  record_lines({{10, 0x1000}, {20, 0x1010}});
  symtab *first = end_symtab(0x1100, objf_, 0);
  start_symtab(const_cast<char *>("util.c"), "/b", 0x2000);
  record_lines({{15, 0x2000}, {17, 0x2010}});
  symtab *second = end_symtab(0x2100, objf_, 0);

  struct {
    int line;
    symtab *want;
    CORE_ADDR pc;
    int exact;
  } cases[] = {
      {10, first, 0x1000, 1},
      {15, second, 0x2000, 1}, // an exact line elsewhere beats a near one here
      {12, second, 0x2000, 0}, // the smallest following line over both
      {16, second, 0x2010, 0},
      {18, first, 0x1010, 0},
  };
  for (const auto &c : cases) {
    int index = -1, exact = -1;
    symtab *st = find_line_symtab(first, c.line, &index, &exact);
    ASSERT_EQ(st, c.want) << c.line;
    EXPECT_EQ(LINETABLE(st)->item[index].pc, c.pc) << c.line;
    EXPECT_EQ(exact, c.exact) << c.line;
  }
  EXPECT_EQ(find_line_symtab(first, 21, nullptr, nullptr), nullptr);
}

TEST_F(LookupTest, LinesBeyond65535)
{
  start_symtab(const_cast<char *>("generated.c"), nullptr, 0x3000);
  record_lines({{65535, 0x2ffc}, {65536, 0x3000}, {70000, 0x3004}, {70001, 0x3008}, {0, 0x3010}});
  symtab *st = end_symtab(0x3100, objf_, 0);
  symtab_and_line sal = find_pc_line(0x3006, 0);
  EXPECT_EQ(sal.symtab, st);
  EXPECT_EQ(sal.line, 70000);
  EXPECT_EQ(sal.pc, 0x3004u);
  EXPECT_EQ(sal.end, 0x3008u);
  CORE_ADDR pc = 0;
  EXPECT_EQ(find_line_pc(st, 70001, &pc), 1);
  EXPECT_EQ(pc, 0x3008u);
  // Line 65535 is never recorded: asking for it gives the next line.
  EXPECT_EQ(find_line_pc(st, 65535, &pc), 1);
  EXPECT_EQ(pc, 0x3000u);
  EXPECT_EQ(find_line_pc(st, 4464, &pc), 1); // 70000 cut to 16 bits
  EXPECT_EQ(pc, 0x3000u);
}

TEST_F(LookupTest, TheSmallestUnitHoldingAPcWins)
{
  build_variables_unit("big.c", 0x1000, 0x9000, {}, {});
  build_variables_unit("small.c", 0x4000, 0x5000, {}, {});
  struct {
    CORE_ADDR pc;
    const char *file;
  } cases[] = {{0x1000, "big.c"},   {0x3fff, "big.c"}, {0x4000, "small.c"},
               {0x4fff, "small.c"}, {0x5000, "big.c"}, {0x9000, nullptr}};
  for (const auto &c : cases) {
    symtab *st = find_pc_symtab(c.pc);
    if (c.file == nullptr)
      EXPECT_EQ(st, nullptr) << std::hex << c.pc;
    else if (st == nullptr)
      ADD_FAILURE() << "no symtab at " << std::hex << c.pc;
    else
      EXPECT_STREQ(st->filename, c.file) << std::hex << c.pc;
  }
}

/* Functions.  */

CORE_ADDR skip_three(CORE_ADDR pc)
{
  return pc + 3;
}

CORE_ADDR skip_six(CORE_ADDR pc)
{
  return pc + 6;
}

TEST_F(LookupTest, FunctionStartsAfterThePrologue)
{
  start_symtab(const_cast<char *>("fn.c"), nullptr, 0x1000);
  symbol *fn = add_function("fn", 0x1000, 0x1100, {});
  symbol *moved = add_function("moved", 0x1100, 0x1200, {});
  record_lines({{10, 0x1000}, {11, 0x1006}, {12, 0x1010}, {0, 0x1020}});
  record_lines({{30, 0x1100}, {29, 0x1104}, {31, 0x1108}, {0, 0x1120}});
  end_symtab(0x1200, objf_, 0);

  symtab_and_line sal = find_function_start_sal(fn, 0);
  EXPECT_EQ(sal.pc, 0x1000u);
  EXPECT_EQ(sal.line, 10);

  ASSERT_NE(current_kivarch, nullptr);
  auto saved = current_kivarch->skip_prologue;
  struct {
    kivarch_skip_prologue_ftype *skip;
    CORE_ADDR pc;
    int line;
  } cases[] = {
      {skip_six, 0x1006, 11},   // the prologue ends at a line's start
      {skip_three, 0x1006, 11}, // mid-line: the next line's start
  };
  for (const auto &c : cases) {
    current_kivarch->skip_prologue = c.skip;
    sal = find_function_start_sal(fn, 1);
    EXPECT_EQ(sal.pc, c.pc);
    EXPECT_EQ(sal.line, c.line);
  }
  current_kivarch->skip_prologue = saved;

  EXPECT_EQ(in_prologue(0x1000, 0), 1);
  EXPECT_EQ(in_prologue(0x1005, 0), 1);
  EXPECT_EQ(in_prologue(0x1006, 0), 0);
  EXPECT_EQ(in_prologue(0x1050, 0), 0);
  EXPECT_EQ(skip_prologue_using_sal(0x1000), 0x1006u);
  // Code moved into the prologue carries an earlier line.
  EXPECT_EQ(skip_prologue_using_sal(0x1100), 0x1108u);
  EXPECT_EQ(SYMBOL_BLOCK_VALUE(moved)->startaddr, 0x1100u);

  // A function symbol without a body is an error, not a crash.
  symbol *bodiless = make_symbol("bodiless", DOMAIN_VAR, LOC_FUNCTION_BLOCK);
  EXPECT_EQ(error_of([&] { find_function_start_sal(bodiless, 1); }),
            "Function \"bodiless\" has no code.");
}

TEST_F(LookupTest, SourceFilesByName)
{
  // Full names come from the source-file code, along the default path.
  init_source_path();
  char dir_template[] = "/tmp/kiv-lookup-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  std::string dir = dir_template;
  std::string link = dir + "/link";
  ASSERT_EQ(symlink(dir.c_str(), link.c_str()), 0);
  // The source file exists, so that paths to it can be resolved.
  std::string lib = dir + "/lib";
  ASSERT_EQ(mkdir(lib.c_str(), 0700), 0);
  std::string source = lib + "/util.c";
  FILE *f = fopen(source.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);

  start_symtab(const_cast<char *>("lib/util.c"), dir.c_str(), 0x1000);
  record_line(current_subfile, 1, 0x1000);
  symtab *util = end_symtab(0x1100, objf_, 0);
  int expansions = 0;
  make_psymtab("lazy.c", 0x4000, 0x4100, {}, {});
  expand_action = [&](partial_symtab *pst) {
    expansions++;
    pst->symtab = build_variables_unit("lazy.c", 0x4000, 0x4100, {"v"}, {});
    pst->readin = 1;
  };

  struct {
    std::string name;
    const char *file; // null: none
  } cases[] = {
      {"lib/util.c", "lib/util.c"},
      {"util.c", "lib/util.c"},            // the last component of a bare name
      {dir + "/lib/util.c", "lib/util.c"}, // the full name
      {dir + "/lib/../lib/util.c", "lib/util.c"},
      {link + "/lib/util.c", "lib/util.c"}, // through a symbolic link
      {"ib/util.c", nullptr},
      {"nosuch.c", nullptr},
      {"lazy.c", "lazy.c"}, // from its partial symtab
  };
  for (const auto &c : cases) {
    symtab *st = lookup_symtab(c.name.c_str());
    if (c.file == nullptr)
      EXPECT_EQ(st, nullptr) << c.name;
    else if (st == nullptr)
      ADD_FAILURE() << "no symtab for " << c.name;
    else
      EXPECT_STREQ(st->filename, c.file) << c.name;
  }
  EXPECT_EQ(expansions, 1);
  EXPECT_EQ(lookup_symtab("util.c"), util);
  EXPECT_NE(lookup_partial_symtab("lazy.c"), nullptr);
  EXPECT_EQ(lookup_partial_symtab("util.c"), nullptr);

  unlink(source.c_str());
  rmdir(lib.c_str());
  unlink(link.c_str());
  rmdir(dir.c_str());
}

TEST_F(LookupTest, MainName)
{
  EXPECT_STREQ(main_name(), "main");
  set_main_name("MAIN__");
  EXPECT_STREQ(main_name(), "MAIN__");
  make_psymtab("f.c", 0, 0, {{"MAIN__", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0x10}}, {});
  partial_symtab *with_main = find_main_psymtab();
  ASSERT_NE(with_main, nullptr);
  EXPECT_STREQ(with_main->filename, "f.c");
  set_main_name(nullptr);
  EXPECT_STREQ(main_name(), "main");
  EXPECT_EQ(find_main_psymtab(), nullptr);
}

/* Sections, over a compiled program.  */

TEST_F(LookupTest, SymbolsLearnTheirSectionFromTheProgram)
{
  objfile *prog = read_fixture("symtab_nonpie");
  ASSERT_NE(prog, nullptr);
  minimal_symbol *main_msym = lookup_minimal_symbol("main", nullptr, prog);
  ASSERT_NE(main_msym, nullptr);
  // Named like the minimal symbol at its address: that symbol's section.
  symbol *by_name = make_symbol("main", DOMAIN_VAR, LOC_STATIC, SYMBOL_VALUE_ADDRESS(main_msym),
                                language_c, prog);
  EXPECT_EQ(fixup_symbol_section(by_name, prog), by_name);
  ASSERT_NE(SYMBOL_KOX_SECTION(by_name), nullptr);
  EXPECT_STREQ(SYMBOL_KOX_SECTION(by_name)->name, ".text");
  // Otherwise the section that holds its address.
  symbol *by_addr = make_symbol("no_such_minsym", DOMAIN_VAR, LOC_STATIC,
                                SYMBOL_VALUE_ADDRESS(main_msym), language_c, prog);
  fixup_symbol_section(by_addr, prog);
  ASSERT_NE(SYMBOL_KOX_SECTION(by_addr), nullptr);
  EXPECT_STREQ(SYMBOL_KOX_SECTION(by_addr)->name, ".text");
  // An address no section holds changes nothing.
  symbol *nowhere = make_symbol("nowhere", DOMAIN_VAR, LOC_STATIC, 0x10, language_c, prog);
  fixup_symbol_section(nowhere, prog);
  EXPECT_EQ(SYMBOL_KOX_SECTION(nowhere), nullptr);
  EXPECT_EQ(fixup_symbol_section(nullptr, prog), nullptr);
  EXPECT_EQ(fixup_psymbol_section(nullptr, prog), nullptr);
}

} // namespace

namespace {

/* Names of C++ method stubs.  */

TEST_F(LookupTest, MangledNamesOfMethodStubs)
{
  type *cls = init_type(TYPE_CODE_STRUCT, 4, 0, "Point", objf_);
  allocate_cplus_struct_type(cls);
  type *anon = init_type(TYPE_CODE_STRUCT, 4, 0, nullptr, objf_);
  allocate_cplus_struct_type(anon);
  struct {
    type *owner;
    const char *method;
    const char *physname;
    bool is_const, is_volatile;
    const char *mangled;
  } cases[] = {
      {cls, "move", "ii", false, false, "move__5Pointii"},
      {cls, "norm", "", true, false, "norm__C5Point"},
      {cls, "get", "i", true, true, "get__CV5Pointi"},
      {cls, "Point", "i", false, false, "__5Pointi"}, // constructor
      {cls, "Point", "__ct__5Pointi", false, false, "__ct__5Pointi"},
      {cls, "~Point", "__dt__5Point", false, false, "__dt__5Point"},
      {cls, "operator+", "_ZN5PointplERKS_", false, false, "_ZN5PointplERKS_"},
      {cls, "run", "_ZN5Point3runEv", false, false, "_ZN5Point3runEv"},
      {cls, "tmpl", "t4List1Zi", false, false, "tmpl__t4List1Zi"}, // no class for templates
      {cls, "qual", "Q2_1A1B", false, false, "qual__Q2_1A1B"},
      {anon, "f", "i", false, false, "f__i"}, // a class without a name
      {cls, "operator_name", "i", false, false, "operator_name__5Pointi"},
  };
  for (const auto &c : cases) {
    method_field field;
    std::memset(&field, 0, sizeof field);
    field.physname = const_cast<char *>(c.physname);
    field.is_const = c.is_const;
    field.is_volatile = c.is_volatile;
    method_fieldlist list = {const_cast<char *>(c.method), 1, &field};
    TYPE_FN_FIELDLISTS(c.owner) = &list;
    TYPE_NFN_FIELDS(c.owner) = 1;
    char *mangled = kiv_mangle_name(c.owner, 0, 0);
    EXPECT_STREQ(mangled, c.mangled) << c.method << " " << c.physname;
    xfree(mangled);
    TYPE_FN_FIELDLISTS(c.owner) = nullptr;
    TYPE_NFN_FIELDS(c.owner) = 0;
  }
}

} // namespace
