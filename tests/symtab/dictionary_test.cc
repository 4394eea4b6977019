// Dictionaries (fixed and growable, hashed and linear) and blocks: the
// nesting walks and the innermost block of a pc.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/symtab/symbuild_fixture.h"

namespace {

// Builds dictionaries from pending lists or one symbol at a time, then checks them by full
// iteration and by name lookup; a second fixture builds a small unit and checks the block searches
// on it. Fixed dictionaries are made on the objfile's obstack from a complete list, while growable
// ones take symbols through dict_add_symbol and are released with dict_free. The pending lists are
// kept in lists_ until the tear-down hands their links back, so a test may go on using a list
// after a dictionary was made from it.
class DictionaryTest : public SymbuildTest {
 protected:
  // NAMES as C variables on a fresh pending list, in that order.
  pending *pending_of(const std::vector<std::string> &names)
  {
    pending *list = nullptr;
    for (const std::string &n : names)
      add_symbol_to_list(make_symbol(n.c_str(), DOMAIN_VAR, LOC_STATIC, 0), &list);
    lists_.push_back(list);
    return list;
  }
  void TearDown() override
  {
    for (pending *&l : lists_)
      add_free_pendings(l);
    SymbuildTest::TearDown();
  }

  // The names run from 0 to n - 1, so numbered(250) ends at sym249 and "sym250" is a name sure to
  // be absent.
  static std::vector<std::string> numbered(int n, const char *prefix = "sym")
  {
    std::vector<std::string> v;
    for (int i = 0; i < n; i++)
      v.push_back(prefix + std::to_string(i));
    return v;
  }

  // Every symbol name the iteration yields, in order.
  static std::vector<std::string> iterate(const dictionary *d)
  {
    std::vector<std::string> v;
    dict_iterator it;
    for (symbol *s = dict_iterator_first(d, &it); s != nullptr; s = dict_iterator_next(&it))
      v.push_back(SYMBOL_LINKAGE_NAME(s));
    return v;
  }

  // The symbols the name iteration for NAME yields.
  static std::vector<symbol *> matches(const dictionary *d, const char *name)
  {
    std::vector<symbol *> v;
    dict_iterator it;
    for (symbol *s = dict_iter_name_first(d, name, &it); s != nullptr;
         s = dict_iter_name_next(name, &it))
      v.push_back(s);
    return v;
  }

  std::vector<pending *> lists_;
};

TEST_F(DictionaryTest, FixedHashedBucketsFollowTheSymbolCount)
{
  // The count is symbols / 5 + 1 in whole numbers: 4 gives 1, 5 gives 2 and 12 gives 3. The added
  // one keeps a bucket even for an empty dictionary. Note that dict_size reports buckets for this
  // kind and symbols for the others.
  struct {
    int symbols, buckets;
  } cases[] = {{0, 1}, {4, 1}, {5, 2}, {9, 2}, {12, 3}, {100, 21}, {250, 51}};
  for (const auto &c : cases) {
    dictionary *d = dict_create_hashed(objf_->objfile_obstack, pending_of(numbered(c.symbols)));
    EXPECT_EQ(dict_size(d), c.buckets) << c.symbols << " symbols";
    EXPECT_EQ(dict_kind(d), DICT_HASHED);
    EXPECT_EQ(dict_empty(d), c.symbols == 0);
  }
}

TEST_F(DictionaryTest, EveryKindYieldsEachSymbolOnceAndFindsItByName)
{
  // 250 symbols span three pending links.
  std::vector<std::string> names = numbered(250);
  std::vector<dictionary *> dicts = {
      dict_create_hashed(objf_->objfile_obstack, pending_of(names)),
      dict_create_linear(objf_->objfile_obstack, pending_of(names)),
      dict_create_hashed_expandable(),
      dict_create_linear_expandable(),
  };
  for (const std::string &n : names) {
    dict_add_symbol(dicts[2], make_symbol(n.c_str(), DOMAIN_VAR, LOC_STATIC));
    dict_add_symbol(dicts[3], make_symbol(n.c_str(), DOMAIN_VAR, LOC_STATIC));
  }
  for (dictionary *d : dicts) {
    std::vector<std::string> seen = iterate(d);
    // Size and set are compared together: the set alone would hide a symbol yielded twice, the
    // size alone a wrong one.
    EXPECT_EQ(seen.size(), names.size()) << "kind " << dict_kind(d);
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()),
              std::set<std::string>(names.begin(), names.end()));
    for (const std::string &n : names) {
      std::vector<symbol *> m = matches(d, n.c_str());
      ASSERT_EQ(m.size(), 1u) << n << " in kind " << dict_kind(d);
      EXPECT_STREQ(SYMBOL_LINKAGE_NAME(m[0]), n.c_str());
    }
    EXPECT_TRUE(matches(d, "sym250").empty());
  }
  // Growable dictionaries report their symbol count.
  EXPECT_EQ(dict_size(dicts[2]), 250);
  EXPECT_EQ(dict_size(dicts[3]), 250);
  dict_free(dicts[2]);
  dict_free(dicts[3]);
}

TEST_F(DictionaryTest, LinearKindsKeepArrivalOrder)
{
  // 130 names fill one link of 100 and put 30 in a newer one, which heads the list. Creation
  // therefore has to undo the newest-first order of the links to give back v0, v1 and so on.
  std::vector<std::string> names = numbered(130, "v");
  dictionary *fixed = dict_create_linear(objf_->objfile_obstack, pending_of(names));
  EXPECT_EQ(iterate(fixed), names);
  EXPECT_EQ(dict_size(fixed), 130);

  dictionary *grow = dict_create_linear_expandable();
  EXPECT_TRUE(dict_empty(grow));
  for (const std::string &n : names)
    dict_add_symbol(grow, make_symbol(n.c_str(), DOMAIN_VAR, LOC_STATIC));
  EXPECT_FALSE(dict_empty(grow));
  EXPECT_EQ(iterate(grow), names);
  dict_free(grow);
}

TEST_F(DictionaryTest, TheEarlierOfTwoEqualNamesIsFoundFirst)
{
  pending *list = nullptr;
  symbol *first = make_symbol("twin", DOMAIN_VAR, LOC_STATIC, 1);
  symbol *second = make_symbol("twin", DOMAIN_VAR, LOC_STATIC, 2);
  add_symbol_to_list(first, &list);
  // The 120 names in between push the second twin into another link, so the order has to hold
  // across links and, in the hashed kind, within the bucket that both twins share. Lookups rely on
  // this when one name is defined twice.
  for (const std::string &n : numbered(120))
    add_symbol_to_list(make_symbol(n.c_str(), DOMAIN_VAR, LOC_STATIC), &list);
  add_symbol_to_list(second, &list);
  lists_.push_back(list);
  for (dictionary *d : {dict_create_hashed(objf_->objfile_obstack, list),
                        dict_create_linear(objf_->objfile_obstack, list)}) {
    std::vector<symbol *> m = matches(d, "twin");
    ASSERT_EQ(m.size(), 2u) << "kind " << dict_kind(d);
    EXPECT_EQ(m[0], first);
    EXPECT_EQ(m[1], second);
  }
}

TEST_F(DictionaryTest, NameMatchingIgnoresBlanksAndAcceptsAParameterList)
{
  // The parameter list may be missing from the name looked up but not from the symbol: "foo" finds
  // "foo(int)", while "foo(int)" does not find a plain "foo". A match also has to reach the end of
  // the name, so "foo" does not find "foobar".
  struct {
    const char *symbol_name;
    const char *looked_up;
    bool found;
  } cases[] = {
      {"foo(int)", "foo", true},  {"foo (int)", "foo(int)", true},   {"ns::f", "ns :: f", true},
      {"a b", "ab", true},        {"foobar", "foo", false},          {"foo", "foobar", false},
      {"foo", "foo(int)", false}, {"operator<", "operator <", true},
  };
  for (const auto &c : cases) {
    pending *list = nullptr;
    // C++ symbols are looked up by their (demangled) search name; these
    // names are plain, so the search name is the name itself.
    add_symbol_to_list(make_symbol(c.symbol_name, DOMAIN_VAR, LOC_STATIC), &list);
    lists_.push_back(list);
    // One symbol gives 1 / 5 + 1 = 1 bucket, so both spellings land in the same bucket and the
    // cases turn on the comparison of names alone.
    dictionary *hashed = dict_create_hashed(objf_->objfile_obstack, list);
    dictionary *linear = dict_create_linear(objf_->objfile_obstack, list);
    EXPECT_EQ(matches(hashed, c.looked_up).size(), c.found ? 1u : 0u)
        << c.symbol_name << " / " << c.looked_up;
    EXPECT_EQ(matches(linear, c.looked_up).size(), c.found ? 1u : 0u)
        << c.symbol_name << " / " << c.looked_up;
  }
}

TEST_F(DictionaryTest, GrowableHashedKeepsEverySymbolAcrossRehashes)
{
  dictionary *d = dict_create_hashed_expandable();
  EXPECT_TRUE(dict_empty(d));
  // Rehashes at 50 (10 -> 21 buckets), 105, 215, ...: after each add every
  // symbol so far must still be reachable by name.
  std::vector<std::string> names = numbered(400, "g");
  for (size_t i = 0; i < names.size(); i++) {
    dict_add_symbol(d, make_symbol(names[i].c_str(), DOMAIN_VAR, LOC_STATIC));
    // The index is one less than the number of symbols, so 48, 49 and 50 mean 49, 50 and 51
    // symbols, on both sides of the first rehash. Looking at six chosen points takes 761 lookups;
    // doing so after every add would take 80200.
    if (i == 48 || i == 49 || i == 50 || i == 104 || i == 105 || i == 399) {
      for (size_t j = 0; j <= i; j++)
        ASSERT_EQ(matches(d, names[j].c_str()).size(), 1u) << names[j] << " after " << i + 1;
    }
  }
  EXPECT_EQ(iterate(d).size(), 400u);
  dict_free(d);
}

TEST_F(DictionaryTest, AddingToAFixedDictionaryIsAnInternalErrorNotACrash)
{
  dictionary *d = dict_create_hashed(objf_->objfile_obstack, pending_of({"a"}));
  symbol *extra = make_symbol("b", DOMAIN_VAR, LOC_STATIC);
  EXPECT_NE(internal_error_of([&] {
              dict_add_symbol(d, extra);
            }).find("dict_add_symbol: non-expandable dictionary"),
            std::string::npos);
  dictionary *l = dict_create_linear(objf_->objfile_obstack, pending_of({"a"}));
  EXPECT_NE(internal_error_of([&] {
              dict_add_symbol(l, extra);
            }).find("dict_add_symbol: non-expandable dictionary"),
            std::string::npos);
  // The refused symbol must not have been linked in before the error was raised, so the dictionary
  // still yields its single name.
  EXPECT_EQ(iterate(d), std::vector<std::string>{"a"});
}

/* Blocks.  */

class BlockTest : public SymbuildTest {
 protected:
  // One unit at [0x1000, 0x2000): f1 [0x1000, 0x1100) holding a nested
  // block [0x1010, 0x1020), a gap, f2 [0x1200, 0x1300).
  symtab *build_unit()
  {
    start_symtab(const_cast<char *>("unit.c"), "/src", 0x1000);
    symbol *f1 = make_symbol("f1", DOMAIN_VAR, LOC_FUNCTION_BLOCK, 0x1000);
    add_symbol_to_list(f1, &global_symbols);
    context_stack_entry *outer = push_context(0, 0x1000);
    // The function symbol on the entry makes the finished block the block of f1; the nested scope
    // has none and stays a plain lexical block.
    outer->name = f1;
    add_symbol_to_list(make_symbol("x", DOMAIN_VAR, LOC_LOCAL, 8), &local_symbols);
    context_stack_entry *inner = push_context(1, 0x1010);
    // Opening the nested scope gave it an empty list, so y goes there and not beside x.
    add_symbol_to_list(make_symbol("y", DOMAIN_VAR, LOC_LOCAL, 12), &local_symbols);
    inner = pop_context();
    finish_block(nullptr, &local_symbols, inner->old_blocks, inner->start_addr, 0x1020, objf_);
    // Brings back the list that holds x, which then becomes the dictionary of f1.
    local_symbols = inner->locals;
    outer = pop_context();
    finish_block(outer->name, &local_symbols, outer->old_blocks, outer->start_addr, 0x1100, objf_);
    local_symbols = outer->locals;
    add_function("f2", 0x1200, 0x1300, {});
    record_line(current_subfile, 1, 0x1000);
    // The end given here bounds the global and static blocks, which is why addresses between f2
    // and 0x2000 still belong to the unit.
    return end_symtab(0x2000, objf_, 0);
  }
};

TEST_F(BlockTest, InnermostBlockOfAPc)
{
  symtab *st = build_unit();
  ASSERT_NE(st, nullptr);
  blockvector *bv = BLOCKVECTOR(st);
  ASSERT_EQ(BLOCKVECTOR_NBLOCKS(bv), 5);
  // Sorted by start; enclosing blocks before the blocks they enclose.
  const block *f1 = BLOCKVECTOR_BLOCK(bv, 2);
  const block *nested = BLOCKVECTOR_BLOCK(bv, 3);
  const block *f2 = BLOCKVECTOR_BLOCK(bv, 4);
  ASSERT_EQ(BLOCK_START(nested), 0x1010u);
  ASSERT_EQ(BLOCK_START(f2), 0x1200u);

  // Ranges include their start and exclude their end, and the answer is the last block in the
  // vector that holds the pc. At 0x1020 the nested block has just ended, so index 2 is left. In
  // the gap the global block fits as well, but the static one comes after it, so the answer is 1
  // and not 0.
  struct {
    CORE_ADDR pc;
    int index; // -1: no block
  } cases[] = {
      {0x0fff, -1},                  // below the unit
      {0x1000, 2},                   // first byte of f1
      {0x100f, 2},                   // just before the nested block
      {0x1010, 3},                   // the nested block's start
      {0x101f, 3},                   // its last byte
      {0x1020, 2},                   // its end belongs to f1 again
      {0x10ff, 2},      {0x1100, 1}, // f1's end: the gap is the file's static block
      {0x11ff, 1},      {0x1200, 4}, // f2
      {0x12ff, 4},      {0x1300, 1}, {0x1fff, 1}, {0x2000, -1}, // the unit's end
      {0xffffffff, -1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(blockvector_find_block(bv, c.pc), c.index) << std::hex << c.pc;
    // A value that is no valid index, so a call that finds a block but leaves the index unset
    // fails the comparison below.
    int index = -5;
    blockvector *found = blockvector_for_pc_sect(c.pc, nullptr, &index, st);
    EXPECT_EQ(found != nullptr, c.index >= 0) << std::hex << c.pc;
    if (found != nullptr) {
      EXPECT_EQ(index, c.index) << std::hex << c.pc;
    }
    // Without a symtab the unit is found by pc.
    block *b = block_for_pc(c.pc);
    EXPECT_EQ(b, c.index >= 0 ? BLOCKVECTOR_BLOCK(bv, c.index) : nullptr) << std::hex << c.pc;
  }
  // The nested block has no function of its own, so the walk goes up to f1. From the static block
  // it runs out of parents and gives null.
  EXPECT_EQ(block_function(nested), BLOCK_FUNCTION(f1));
  EXPECT_STREQ(SYMBOL_LINKAGE_NAME(block_function(f2)), "f2");
  EXPECT_EQ(block_function(BLOCKVECTOR_BLOCK(bv, STATIC_BLOCK)), nullptr);
}

TEST_F(BlockTest, NestingWalks)
{
  symtab *st = build_unit();
  blockvector *bv = BLOCKVECTOR(st);
  const block *global = BLOCKVECTOR_BLOCK(bv, GLOBAL_BLOCK);
  const block *stat = BLOCKVECTOR_BLOCK(bv, STATIC_BLOCK);
  const block *f1 = BLOCKVECTOR_BLOCK(bv, 2);
  const block *nested = BLOCKVECTOR_BLOCK(bv, 3);

  EXPECT_EQ(BLOCK_SUPERBLOCK(global), nullptr);
  EXPECT_EQ(BLOCK_SUPERBLOCK(stat), global);
  EXPECT_EQ(BLOCK_SUPERBLOCK(f1), stat);
  EXPECT_EQ(BLOCK_SUPERBLOCK(nested), f1);

  EXPECT_EQ(block_static_block(nullptr), nullptr);
  // The global block lies above the static one, so the walk upwards from it cannot meet a static
  // block.
  EXPECT_EQ(block_static_block(global), nullptr);
  EXPECT_EQ(block_static_block(stat), stat);
  EXPECT_EQ(block_static_block(nested), stat);
  EXPECT_EQ(block_global_block(nullptr), nullptr);
  EXPECT_EQ(block_global_block(nested), global);

  EXPECT_TRUE(contained_in(nested, f1));
  // A block counts as contained in itself, and null on either side gives false.
  EXPECT_TRUE(contained_in(f1, f1));
  EXPECT_FALSE(contained_in(f1, nested));
  EXPECT_FALSE(contained_in(nullptr, f1));
  EXPECT_FALSE(contained_in(f1, nullptr));

  EXPECT_STREQ(block_scope(nested), "");
  // The scope is set on f1 and found from the nested block by walking outwards. The static block
  // encloses f1 and so is not affected.
  block_set_scope(const_cast<block *>(f1), "ns", objf_->objfile_obstack);
  EXPECT_STREQ(block_scope(nested), "ns");
  EXPECT_STREQ(block_scope(stat), "");
}

TEST_F(BlockTest, AOneBlockVectorAndAnEmptyOne)
{
  // Built by hand, since a finished unit has at least a global and a static block. The search must
  // manage without them and return 0 for the single block.
  auto *bv = static_cast<blockvector *>(objfile_obstack_alloc(objf_, BLOCKVECTOR_SIZE(1)));
  bv->nblocks = 1;
  block *b = allocate_block(objf_->objfile_obstack);
  b->startaddr = 0x10;
  b->endaddr = 0x20;
  bv->block[0] = b;
  EXPECT_EQ(blockvector_find_block(bv, 0x10), 0);
  EXPECT_EQ(blockvector_find_block(bv, 0x1f), 0);
  EXPECT_EQ(blockvector_find_block(bv, 0x20), -1);
  EXPECT_EQ(blockvector_find_block(bv, 0x0f), -1);
  // The block pointer stays in place, so the count alone has to stop the search.
  bv->nblocks = 0;
  EXPECT_EQ(blockvector_find_block(bv, 0x10), -1);
}

} // namespace
