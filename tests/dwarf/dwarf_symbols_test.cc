// The partial pass and symbol expansion over compiled programs, checked
// against llvm-dwarfdump's listing: the partial symbols of each unit (its
// functions with their entry addresses, its file-level variables with
// their addresses, its types and enumerators), each unit read in on demand
// and only once, and after expansion one block per function and per
// lexical block that declares something, with the listed pc ranges and
// the listed variables in them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "debugger/symbols/block.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/symbols/readers/dwarf2/dwarf2-internal.h"
#include "debugger/symbols/readers/dwarf2/dwarf2loc.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "tests/dwarf/dwarf_fixture.h"
#include "utility/lbasename.h"

namespace {

unsigned long num_dwarf_symbols(const std::string &v)
{
  size_t sp = v.rfind(' ');
  return std::stoul(sp == std::string::npos ? v : v.substr(sp + 1), nullptr, 0);
}

// The address of a "DW_OP_addr 0x804c010" location, or 0.
unsigned long addr_of(const listed_die &d)
{
  auto it = d.attrs.find("DW_AT_location");
  if (it == d.attrs.end())
    return 0;
  size_t at = it->second.find("DW_OP_addr 0x");
  return at == std::string::npos ? 0 : std::stoul(it->second.substr(at + 11), nullptr, 16);
}

// A unit's partial symbols, "name class address" (address only where it
// means one).
std::set<std::string> psymbols_of(partial_symtab *pst)
{
  std::set<std::string> out;
  psymtab_with_symbols(pst);
  objfile *objf = pst->objfile;
  auto add = [&](partial_symbol **p, int n) {
    for (int i = 0; i < n; i++) {
      char buf[64];
      int aclass = PSYMBOL_CLASS(p[i]);
      if (aclass == LOC_FUNCTION_BLOCK || aclass == LOC_STATIC)
        snprintf(buf, sizeof buf, " %d 0x%lx", aclass,
                 static_cast<unsigned long>(SYMBOL_VALUE_ADDRESS(p[i])));
      else
        snprintf(buf, sizeof buf, " %d", aclass);
      out.insert(std::string(SYMBOL_LINKAGE_NAME(p[i])) + buf);
    }
  };
  add(objf->global_psymbols.list + pst->globals_offset, pst->n_global_syms);
  add(objf->static_psymbols.list + pst->statics_offset, pst->n_static_syms);
  return out;
}

class DwarfSymbolsTest : public DwarfTest {
 protected:
  void SetUp() override
  {
    DwarfTest::SetUp();
    oracle_ = read_dwarfdump(fixture("dwarf_types.dwarfdump"));
    objf_ = read_fixture("dwarf_types");
    ASSERT_NE(objf_, nullptr);
  }
  partial_symtab *psymtab_named(const std::string &name)
  {
    for (partial_symtab *p = objf_->psymtabs; p != nullptr; p = p->next)
      if (name == p->filename)
        return p;
    return nullptr;
  }
  std::vector<listed_unit> oracle_;
  objfile *objf_ = nullptr;
};

// Each unit's partial symbols are what the listing says its top level
// holds; function bodies are not read.
TEST_F(DwarfSymbolsTest, PartialSymbolsMatchDwarfdump)
{
  ASSERT_EQ(oracle_.size(), 2u);
  for (const listed_unit &u : oracle_) {
    const listed_die &top = u.dies[0];
    SCOPED_TRACE(top.name);
    partial_symtab *pst = psymtab_named(top.name);
    ASSERT_NE(pst, nullptr);
    EXPECT_EQ(pst->textlow, num_dwarf_symbols(top.attrs.at("DW_AT_low_pc")));
    EXPECT_EQ(pst->texthigh, num_dwarf_symbols(top.attrs.at("DW_AT_high_pc")));
    EXPECT_FALSE(pst->readin);

    std::set<std::string> expected;
    for (size_t i = 1; i < u.dies.size(); i++) {
      const listed_die &d = u.dies[i];
      char buf[64];
      if (d.depth == 1 && d.tag == "DW_TAG_subprogram" && d.attrs.count("DW_AT_low_pc")) {
        snprintf(buf, sizeof buf, " %d 0x%lx", LOC_FUNCTION_BLOCK,
                 num_dwarf_symbols(d.attrs.at("DW_AT_low_pc")));
        expected.insert(d.name + buf);
      } else if (d.depth == 1 && d.tag == "DW_TAG_variable" && d.attrs.count("DW_AT_location")) {
        snprintf(buf, sizeof buf, " %d 0x%lx", LOC_STATIC, addr_of(d));
        expected.insert(d.name + buf);
      } else if (d.depth == 1 && (d.tag == "DW_TAG_typedef" || d.tag == "DW_TAG_base_type")) {
        snprintf(buf, sizeof buf, " %d", LOC_TYPE_NAME);
        expected.insert(d.name + buf);
      } else if (d.depth == 1 && !d.name.empty() &&
                 (d.tag == "DW_TAG_structure_type" || d.tag == "DW_TAG_union_type" ||
                  d.tag == "DW_TAG_enumeration_type")) {
        snprintf(buf, sizeof buf, " %d", LOC_TYPE_NAME);
        expected.insert(d.name + buf);
      } else if (d.depth == 2 && d.tag == "DW_TAG_enumerator") {
        snprintf(buf, sizeof buf, " %d", LOC_CONSTANT);
        expected.insert(d.name + buf);
      }
    }
    EXPECT_EQ(psymbols_of(pst), expected);
  }
  // The static local of counter() is inside a function body: not read.
  for (const std::string &s : psymbols_of(psymtab_named(oracle_[0].dies[0].name)))
    EXPECT_NE(s.rfind("calls ", 0), 0u) << s;
}

// Expanding one unit reads that unit only, once; its blocks and symbols
// are those of the listing.
TEST_F(DwarfSymbolsTest, ExpansionBuildsBlocksOnDemandOnce)
{
  const listed_unit &u = oracle_[0];
  partial_symtab *pst = psymtab_named(u.dies[0].name);
  partial_symtab *other = psymtab_named(oracle_[1].dies[0].name);
  ASSERT_NE(pst, nullptr);
  ASSERT_NE(other, nullptr);
  symtab *st = psymtab_to_symtab(pst);
  ASSERT_NE(st, nullptr);
  EXPECT_TRUE(pst->readin);
  EXPECT_FALSE(other->readin);
  EXPECT_EQ(psymtab_to_symtab(pst), st);
  int syms = objf_->stats.n_syms;
  // A second read-in routine call is refused with a warning, reading
  // nothing.
  clear();
  pst->read_symtab(pst);
  EXPECT_EQ(objf_->stats.n_syms, syms);
  EXPECT_NE(err().find("bug: psymtab for"), std::string::npos);

  blockvector *bv = BLOCKVECTOR(st);
  // Every function with code has a block of its range whose function
  // symbol carries its name.
  std::map<std::string, block *> functions;
  for (int i = FIRST_LOCAL_BLOCK; i < BLOCKVECTOR_NBLOCKS(bv); i++) {
    block *b = BLOCKVECTOR_BLOCK(bv, i);
    if (BLOCK_FUNCTION(b) != nullptr)
      functions[SYMBOL_LINKAGE_NAME(BLOCK_FUNCTION(b))] = b;
  }
  int lexical = 0;
  for (size_t i = 1; i < u.dies.size(); i++) {
    const listed_die &d = u.dies[i];
    if (d.tag == "DW_TAG_subprogram" && d.attrs.count("DW_AT_low_pc")) {
      SCOPED_TRACE(d.name);
      ASSERT_TRUE(functions.count(d.name));
      block *b = functions[d.name];
      EXPECT_EQ(BLOCK_START(b), num_dwarf_symbols(d.attrs.at("DW_AT_low_pc")));
      EXPECT_EQ(BLOCK_END(b), num_dwarf_symbols(d.attrs.at("DW_AT_high_pc")));
      // Its parameters and locals (not those of nested blocks).
      std::set<std::string> listed, built;
      for (size_t j = i + 1; j < u.dies.size() && u.dies[j].depth > d.depth; j++)
        if (u.dies[j].depth == d.depth + 1 &&
            (u.dies[j].tag == "DW_TAG_formal_parameter" || u.dies[j].tag == "DW_TAG_variable"))
          listed.insert(u.dies[j].name);
      dict_iterator iter;
      symbol *sym;
      ALL_BLOCK_SYMBOLS(b, iter, sym)
      {
        built.insert(SYMBOL_LINKAGE_NAME(sym));
      }
      EXPECT_EQ(built, listed);
    }
    if (d.tag == "DW_TAG_lexical_block") {
      lexical++;
      CORE_ADDR lo = num_dwarf_symbols(d.attrs.at("DW_AT_low_pc")),
                hi = num_dwarf_symbols(d.attrs.at("DW_AT_high_pc"));
      bool found = false;
      for (int k = FIRST_LOCAL_BLOCK; k < BLOCKVECTOR_NBLOCKS(bv); k++) {
        block *b = BLOCKVECTOR_BLOCK(bv, k);
        if (BLOCK_START(b) == lo && BLOCK_END(b) == hi && BLOCK_FUNCTION(b) == nullptr)
          found = true;
      }
      EXPECT_TRUE(found) << "lexical block at 0x" << std::hex << d.offset;
    }
  }
  EXPECT_EQ(lexical, 2);
  // The static local is in counter's block, at its address.
  dict_iterator iter;
  symbol *sym;
  bool calls = false;
  ALL_BLOCK_SYMBOLS(functions["counter"], iter, sym)
  {
    if (strcmp(SYMBOL_LINKAGE_NAME(sym), "calls") == 0) {
      calls = true;
      EXPECT_EQ(SYMBOL_CLASS(sym), LOC_STATIC);
    }
  }
  EXPECT_TRUE(calls);
}

// The parameters and locals whose locations are single expressions read
// them from records of the object file that symbols with the same bytes
// share: each symbol's record holds the expression the listing gives its
// DIE (n of sum and a of add are both at DW_OP_fbreg +0, b of add is not),
// and no two records hold the same bytes.
TEST_F(DwarfSymbolsTest, EqualLocationExpressionsShareOneRecord)
{
  // Each variable's listed location by its function and name.
  std::map<std::pair<std::string, std::string>, std::string> listed;
  for (const listed_unit &u : oracle_) {
    std::vector<std::string> functions;
    for (const listed_die &d : u.dies) {
      functions.resize(std::min<size_t>(functions.size(), d.depth));
      if (d.tag == "DW_TAG_subprogram")
        functions.resize(d.depth), functions.push_back(d.name);
      if ((d.tag == "DW_TAG_formal_parameter" || d.tag == "DW_TAG_variable") &&
          d.attrs.count("DW_AT_location") && !functions.empty())
        listed[{functions.back(), d.name}] = d.attrs.at("DW_AT_location");
    }
  }
  std::map<std::string, const dwarf2_expr_location *> by_bytes;
  std::map<const dwarf2_expr_location *, int> users;
  int checked = 0;
  for (partial_symtab *pst = objf_->psymtabs; pst != nullptr; pst = pst->next) {
    symtab *st = psymtab_to_symtab(pst);
    if (st == nullptr || !st->primary)
      continue;
    blockvector *bv = BLOCKVECTOR(st);
    for (int i = FIRST_LOCAL_BLOCK; i < BLOCKVECTOR_NBLOCKS(bv); i++) {
      const block *b = BLOCKVECTOR_BLOCK(bv, i), *f = b;
      while (f != nullptr && BLOCK_FUNCTION(f) == nullptr)
        f = BLOCK_SUPERBLOCK(f);
      ASSERT_NE(f, nullptr);
      std::string function = SYMBOL_LINKAGE_NAME(BLOCK_FUNCTION(f));
      dict_iterator iter;
      symbol *sym;
      ALL_BLOCK_SYMBOLS(b, iter, sym)
      {
        if (SYMBOL_OPS(sym) != &dwarf2_locexpr_funcs)
          continue;
        std::string name = SYMBOL_LINKAGE_NAME(sym);
        SCOPED_TRACE(function + " " + name);
        auto *rec = static_cast<const dwarf2_expr_location *>(SYMBOL_LOCATION_BATON(sym));
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->objfile, objf_);
        // DW_OP_fbreg and its signed offset.
        ASSERT_GE(rec->size, 2u);
        ASSERT_EQ(rec->data[0], 0x91);
        int64_t offset = 0;
        unsigned shift = 0, k = 1;
        unsigned char byte;
        do {
          byte = rec->data[k++];
          offset |= int64_t(byte & 0x7f) << shift;
          shift += 7;
        } while ((byte & 0x80) != 0 && k < rec->size);
        if (shift < 64 && (byte & 0x40) != 0)
          offset |= -(int64_t(1) << shift);
        EXPECT_EQ(k, rec->size);
        char text[48];
        snprintf(text, sizeof text, "DW_OP_fbreg %+lld", static_cast<long long>(offset));
        ASSERT_TRUE(listed.count({function, name}));
        EXPECT_EQ(listed.at({function, name}), text);
        std::string bytes(reinterpret_cast<const char *>(rec->data), rec->size);
        auto [it, fresh] = by_bytes.emplace(bytes, rec);
        EXPECT_EQ(it->second, rec) << text;
        users[rec]++;
        checked++;
      }
    }
  }
  EXPECT_GE(checked, 7);
  EXPECT_EQ(users.size(), by_bytes.size());
  int shared = 0;
  for (const auto &[rec, n] : users)
    shared += n > 1;
  EXPECT_GE(shared, 1);
}

// In an optimized program the frame bases are location lists: each
// function's symbol carries the list's place in .debug_loc with the
// bytes to the section's end, and reads through the list functions.
TEST_F(DwarfTest, OptimizedFrameBasesAreLocationLists)
{
  std::vector<listed_unit> oracle = read_dwarfdump(fixture("dwarf_types_O2.dwarfdump"));
  objfile *objf = read_fixture("dwarf_types_O2");
  ASSERT_NE(objf, nullptr);
  // main sits in another section, outside the range its unit names; the
  // unit's partial symtab still covers it.
  unsigned long main_pc = 0;
  for (const listed_die &d : oracle[0].dies)
    if (d.tag == "DW_TAG_subprogram" && d.name == "main" && d.attrs.count("DW_AT_low_pc"))
      main_pc = std::stoul(d.attrs.at("DW_AT_low_pc"), nullptr, 16);
  ASSERT_NE(main_pc, 0u);
  bool covered = false;
  for (partial_symtab *pst = objf->psymtabs; pst != nullptr; pst = pst->next)
    covered |= pst->textlow <= main_pc && main_pc < pst->texthigh;
  EXPECT_TRUE(covered);
  int lists = 0;
  for (partial_symtab *pst = objf->psymtabs; pst != nullptr; pst = pst->next) {
    symtab *st = psymtab_to_symtab(pst);
    if (st == nullptr || !st->primary)
      continue;
    blockvector *bv = BLOCKVECTOR(st);
    for (int i = FIRST_LOCAL_BLOCK; i < BLOCKVECTOR_NBLOCKS(bv); i++) {
      symbol *fn = BLOCK_FUNCTION(BLOCKVECTOR_BLOCK(bv, i));
      if (fn == nullptr)
        continue;
      for (const listed_unit &u : oracle)
        for (const listed_die &d : u.dies) {
          if (d.tag != "DW_TAG_subprogram" || d.name != SYMBOL_LINKAGE_NAME(fn) ||
              !d.attrs.count("DW_AT_frame_base"))
            continue;
          SCOPED_TRACE(d.name);
          const std::string &fb = d.attrs.at("DW_AT_frame_base");
          ASSERT_EQ(fb.rfind("0x", 0), 0u) << fb;
          unsigned long offset = std::stoul(fb.substr(0, fb.find(':')), nullptr, 16);
          EXPECT_EQ(SYMBOL_OPS(fn), &dwarf2_loclist_funcs);
          auto *baton = static_cast<dwarf2_list_location *>(SYMBOL_LOCATION_BATON(fn));
          ASSERT_NE(baton, nullptr);
          EXPECT_EQ(baton->data, dwarf2_per_objfile->loc_buffer + offset);
          EXPECT_EQ(baton->size, dwarf2_per_objfile->loc_size - offset);
          EXPECT_EQ(baton->objfile, objf);
          lists++;
        }
      // Every function of the listing with code has its block.
      EXPECT_LT(BLOCK_START(BLOCKVECTOR_BLOCK(bv, i)), BLOCK_END(BLOCKVECTOR_BLOCK(bv, i)));
    }
  }
  EXPECT_GE(lists, 2);
}

// A line program that names one header as a relative name in a directory
// and by its full name: rows of the relative name go to the subfile of its
// own name until one of the joined name exists, and to that one from then
// on, however often the program switches between the files.
TEST_F(DwarfTest, RowsOfAFileFollowItsJoinedNameOnceItIsASubfile)
{
  objfile *objf = read_fixture("dwarf_line_files");
  ASSERT_NE(objf, nullptr);
  symbol *sym = lookup_symbol("main", nullptr, DOMAIN_VAR, nullptr, nullptr);
  ASSERT_NE(sym, nullptr);
  CORE_ADDR main_pc = BLOCK_START(SYMBOL_BLOCK_VALUE(sym));
  std::map<std::string, std::vector<std::pair<int, CORE_ADDR>>> rows;
  for (symtab *s = objf->symtabs; s != nullptr; s = s->next)
    if (s->linetable != nullptr)
      for (int i = 0; i < s->linetable->nitems; i++)
        if (s->linetable->item[i].line != 0)
          rows[s->filename].emplace_back(s->linetable->item[i].line,
                                         s->linetable->item[i].pc - main_pc);
  using L = std::vector<std::pair<int, CORE_ADDR>>;
  EXPECT_EQ(rows["foo.h"], (L{{10, 0}}));
  EXPECT_EQ(rows["/d/foo.h"], (L{{20, 2}, {30, 4}, {50, 8}, {60, 10}}));
  EXPECT_EQ(rows["main.c"], (L{{40, 6}}));
  EXPECT_EQ(rows.size(), 3u);
}

// The partial symtabs of included files are made when the list is first
// walked in full, not by searches for names, and each unit's then stand
// just before the unit's own, as when they are made with the unit.
TEST_F(DwarfTest, IncludedFilesTakeTheirPlacesWhenMadeLater)
{
  auto listing = [](objfile *objf) {
    std::vector<std::string> out;
    for (partial_symtab *p = objfile_psymtabs(objf); p != nullptr; p = p->next) {
      std::string line = p->filename;
      for (int i = 0; i < p->number_of_dependencies; i++)
        line += std::string(" <- ") + p->dependencies[i]->filename;
      out.push_back(line);
    }
    return out;
  };
  // Without the reader's key its data cannot be found again: the included
  // files are made with each unit.
  const struct objfile_data *key = dwarf2_read_objfile_data;
  dwarf2_read_objfile_data = nullptr;
  objfile *at_once = read_fixture("dwarf_shared");
  dwarf2_read_objfile_data = key;
  ASSERT_NE(at_once, nullptr);
  EXPECT_EQ(at_once->make_deferred_psymtabs, nullptr);
  std::vector<std::string> expected = listing(at_once);

  objfile *later = read_fixture("dwarf_shared");
  ASSERT_NE(later, nullptr);
  size_t units = 0;
  for (partial_symtab *p = later->psymtabs; p != nullptr; p = p->next)
    units++;
  symbol *sym = lookup_symbol("main", nullptr, DOMAIN_VAR, nullptr, nullptr);
  ASSERT_NE(sym, nullptr);
  EXPECT_STREQ(SYMBOL_PRINT_NAME(sym), "main");
  EXPECT_NE(later->make_deferred_psymtabs, nullptr);

  std::vector<std::string> made = listing(later);
  EXPECT_EQ(later->make_deferred_psymtabs, nullptr);
  EXPECT_EQ(made, expected);
  EXPECT_GT(made.size(), units);
  size_t headers = 0;
  for (const std::string &line : made)
    headers += line.find("dwarf_shared.h <- ") != std::string::npos;
  EXPECT_EQ(headers, 2u);
  // A file name finds the first included file of that name, over the
  // objfiles in turn.
  partial_symtab *header = lookup_partial_symtab("dwarf_shared.h");
  ASSERT_NE(header, nullptr);
  partial_symtab *first = nullptr;
  objfile *objf;
  partial_symtab *p;
  ALL_PSYMTABS(objf, p)
  if (first == nullptr && strcmp(lbasename(p->filename), "dwarf_shared.h") == 0)
    first = p;
  EXPECT_EQ(header, first);
  ASSERT_EQ(header->number_of_dependencies, 1);
}

// A unit's global partial symbols wait for their sort until something
// depends on their order; sorted then, they are in the order a sort of
// the same symbols without the scan's order of names gives.
TEST_F(DwarfTest, GlobalPartialSymbolsSortedWhenFirstNeeded)
{
  objfile *objf = read_fixture("dwarf_shared");
  ASSERT_NE(objf, nullptr);
  int waiting = 0;
  // Units whose scan waited are scanned now; their symbols too wait for
  // the sort.
  for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
    waiting += psymtab_with_symbols(p)->globals_unsorted;
  EXPECT_GE(waiting, 2);
  EXPECT_NE(objf->deferred_psymbol_order, nullptr);
  int checked = 0;
  for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next) {
    if (!p->globals_unsorted)
      continue;
    partial_symbol **first = objf->global_psymbols.list + p->globals_offset;
    std::vector<partial_symbol *> unsorted(first, first + p->n_global_syms);
    psymtab_sort_globals(p);
    EXPECT_EQ(p->globals_unsorted, 0);
    std::vector<partial_symbol *> sorted(first, first + p->n_global_syms);
    std::copy(unsorted.begin(), unsorted.end(), first);
    sort_pst_symbols(p);
    EXPECT_EQ(std::vector<partial_symbol *>(first, first + p->n_global_syms), sorted)
        << p->filename;
    // Each symbol is found by its name.
    for (partial_symbol *sym : sorted) {
      partial_symbol *found = lookup_partial_symbol(p, SYMBOL_SEARCH_NAME(sym), nullptr, 1,
                                                    static_cast<domain_enum>(PSYMBOL_DOMAIN(sym)));
      ASSERT_NE(found, nullptr) << SYMBOL_SEARCH_NAME(sym);
      EXPECT_STREQ(SYMBOL_SEARCH_NAME(found), SYMBOL_SEARCH_NAME(sym));
    }
    checked++;
  }
  EXPECT_EQ(checked, waiting);
  // The last sort lets go of the order of names.
  EXPECT_EQ(objf->deferred_psymbol_order, nullptr);
}

} // namespace
