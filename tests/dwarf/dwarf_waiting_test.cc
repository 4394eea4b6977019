// Units whose partial scan waits until their symbols are first asked for.
// Read later, each gives the symbols, text range and order the scan at
// load gives; while it waits, the leads of the names it knows (or the
// names themselves, for a C unit) and its functions' addresses say no less
// than those symbols do; a lookup reads only the units that may hold its
// name, and a search by regular expression only those whose names may
// match; a change of demangling style reads them all first; and damaged
// units give the same symbols (or the same error) whether their scan
// waited or not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "debugger/command/demangle.h"
#include "debugger/command/top.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/readers/dwarf2/dwarf2-internal.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "utility/cplus-dem.h"
#include "utility/lbasename.h"
#include "tests/dwarf/dwarf_fixture.h"

namespace {

// Every partial symtab of OBJF in order, its symbols made and sorted: its
// name and text range, then each symbol (linkage and search name, domain,
// class, and address where it means one).
std::vector<std::string> listing(objfile *objf)
{
  std::vector<std::string> out;
  for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next) {
    psymtab_sort_globals(p);
    char head[128];
    snprintf(head, sizeof head, " [0x%lx, 0x%lx) %d+%d", static_cast<unsigned long>(p->textlow),
             static_cast<unsigned long>(p->texthigh), p->n_global_syms, p->n_static_syms);
    out.push_back(std::string(p->filename) + head);
    auto add = [&](partial_symbol **list, int n, const char *slice) {
      for (int i = 0; i < n; i++) {
        partial_symbol *s = list[i];
        int aclass = PSYMBOL_CLASS(s);
        char tail[96];
        snprintf(tail, sizeof tail, " %s %d %d 0x%lx", slice, PSYMBOL_DOMAIN(s), aclass,
                 aclass == LOC_FUNCTION_BLOCK || aclass == LOC_STATIC
                     ? static_cast<unsigned long>(SYMBOL_VALUE_ADDRESS(s))
                     : 0ul);
        out.push_back("  " + std::string(SYMBOL_LINKAGE_NAME(s)) + " / " + SYMBOL_SEARCH_NAME(s) +
                      tail);
      }
    };
    add(objf->global_psymbols.list + p->globals_offset, p->n_global_syms, "global");
    add(objf->static_psymbols.list + p->statics_offset, p->n_static_syms, "static");
  }
  return out;
}

class DwarfWaitingTest : public DwarfTest {
 protected:
  void SetUp() override
  {
    DwarfTest::SetUp();
    saved_complaints_ = max_complaints;
  }
  void TearDown() override
  {
    max_complaints = saved_complaints_;
    set_demangling_style("auto");
    DwarfTest::TearDown();
  }
  // Reads PATH with the scans of its units at load (as while complaints
  // are shown) or, where they may, waiting.
  objfile *read_path(const std::string &path, bool at_load)
  {
    max_complaints = at_load ? 1 : 0;
    kox *abfd = open_object(path);
    objfile *objf = abfd != nullptr ? read_elf(abfd) : nullptr;
    max_complaints = 0;
    return objf;
  }
  // The listing of the file at PATH, read with the scans at load or
  // waiting, or the error reading it gives; the objfiles are freed.
  std::vector<std::string> listing_or_error(const std::string &path, bool at_load)
  {
    std::vector<std::string> out;
    std::string error = error_of([&] {
      objfile *objf = read_path(path, at_load);
      if (objf != nullptr)
        out = listing(objf);
    });
    free_every_objfile();
    if (!error.empty())
      out.push_back("error: " + error);
    return out;
  }
  // The names (search and linkage) of the symbols a unit of the file at
  // PATH has, read with every scan at load, that the unit, read waiting,
  // would pass over in a lookup before its scan: "unit: name" for each.
  // A file that cannot be read either way gives none (its listings tell).
  std::vector<std::string> names_passed_over(const std::string &path)
  {
    std::vector<std::pair<std::string, std::vector<std::string>>> units;
    std::string error = error_of([&] {
      objfile *objf = read_path(path, true);
      for (partial_symtab *p = objf != nullptr ? objf->psymtabs : nullptr; p != nullptr;
           p = p->next) {
        std::vector<std::string> names;
        auto add = [&](partial_symbol **list, int n) {
          for (int i = 0; i < n; i++)
            for (const char *name : {SYMBOL_SEARCH_NAME(list[i]), SYMBOL_LINKAGE_NAME(list[i])})
              names.push_back(name);
        };
        add(objf->global_psymbols.list + p->globals_offset, p->n_global_syms);
        add(objf->static_psymbols.list + p->statics_offset, p->n_static_syms);
        units.emplace_back(p->filename, std::move(names));
      }
    });
    free_every_objfile();
    std::vector<std::string> passed_over;
    if (!error.empty())
      return passed_over;
    error_of([&] {
      objfile *objf = read_path(path, false);
      size_t at = 0;
      for (partial_symtab *p = objf != nullptr ? objf->psymtabs : nullptr;
           p != nullptr && at < units.size(); p = p->next, at++) {
        if (!p->symbols_deferred || !psymtab_knows_names(p) || units[at].first != p->filename)
          continue;
        for (const std::string &name : units[at].second)
          if (!deferred_psymtab_may_hold(p, name.c_str()))
            passed_over.push_back(units[at].first + ": " + name);
      }
    });
    free_every_objfile();
    return passed_over;
  }
  static int waiting_units(objfile *objf)
  {
    int n = 0;
    for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
      n += p->symbols_deferred;
    return n;
  }
  int saved_complaints_ = 0;
};

// Per fixture: the listing a wait gives is the listing of a scan at load,
// and each unit that waited knew, before its scan, the lead of every name
// its symbols have (of a C unit, every name itself) and the address of
// every function among them.
TEST_F(DwarfWaitingTest, WaitingUnitsGiveTheSymbolsOfAScanAtLoad)
{
  // Units of strict DWARF 2 C++ (without namespace entries) and units
  // whose own DIE gives no text range are scanned at load.
  const struct {
    const char *name;
    bool waits; // some unit's scan waits
    bool named; // some unit that waits knows its names
  } cases[] = {
      {"dwarf_waiting", true, false},      {"dwarf_classes", true, false},
      {"dwarf_shared", true, false},       {"dwarf_strict_ns", false, false},
      {"dwarf_nullptr", true, false},      {"dwarf_split", false, false},
      {"dwarf_types", true, true},         {"dwarf_types_pie", true, true},
      {"dwarf_types_O2", true, true},      {"dwarf_gc", false, false},
      {"dwarf_waiting_plain", true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    objfile *eager = read_path(fixture(c.name), true);
    ASSERT_NE(eager, nullptr);
    EXPECT_EQ(waiting_units(eager), 0);
    std::vector<std::string> expected = listing(eager);
    // The symbols each unit has, by the unit's place in the list.
    std::vector<std::vector<partial_symbol *>> symbols;
    for (partial_symtab *p = eager->psymtabs; p != nullptr; p = p->next) {
      symbols.emplace_back();
      for (int i = 0; i < p->n_global_syms; i++)
        symbols.back().push_back(eager->global_psymbols.list[p->globals_offset + i]);
      for (int i = 0; i < p->n_static_syms; i++)
        symbols.back().push_back(eager->static_psymbols.list[p->statics_offset + i]);
    }

    objfile *waiting = read_path(fixture(c.name), false);
    ASSERT_NE(waiting, nullptr);
    std::vector<bool> waited;
    for (partial_symtab *p = waiting->psymtabs; p != nullptr; p = p->next)
      waited.push_back(p->symbols_deferred != 0);
    EXPECT_EQ(waiting_units(waiting) > 0, c.waits);
    EXPECT_EQ(listing(waiting), expected);
    EXPECT_EQ(waiting_units(waiting), 0);
    EXPECT_EQ(waiting->deferred_psymbol_units, 0);

    size_t at = 0;
    bool named = false;
    for (partial_symtab *p = waiting->psymtabs; p != nullptr; p = p->next, at++) {
      ASSERT_LT(at, symbols.size());
      if (!waited[at])
        continue;
      // The names of functions, of variables and constants, and of types.
      std::set<std::string> kept_names[3];
      for (uint32_t i = 0; i < p->n_deferred_names; i++) {
        int run = i < p->n_deferred_function_names                              ? 0
                  : i < p->n_deferred_function_names + p->n_deferred_data_names ? 1
                                                                                : 2;
        kept_names[run].insert(p->deferred_names[i]);
      }
      bool knows_names = p->deferred_names != nullptr;
      named |= knows_names;
      if (!psymtab_knows_names(p))
        continue;
      SCOPED_TRACE(p->filename);
      std::map<CORE_ADDR, std::set<std::string>> functions;
      for (partial_symbol *s : symbols[at]) {
        for (const char *name : {SYMBOL_SEARCH_NAME(s), SYMBOL_LINKAGE_NAME(s)}) {
          // A unit that knows its names answers its first lookups from
          // them, the later ones from the leads made from them.
          EXPECT_TRUE(deferred_psymtab_may_hold(p, name)) << name;
          if (knows_names) {
            int aclass = PSYMBOL_CLASS(s);
            int run = aclass == LOC_FUNCTION_BLOCK ? 0 : aclass == LOC_TYPE_NAME ? 2 : 1;
            EXPECT_EQ(kept_names[run].count(name), 1u) << name;
          }
        }
        if (PSYMBOL_CLASS(s) == LOC_FUNCTION_BLOCK)
          functions[SYMBOL_VALUE_ADDRESS(s)].insert(SYMBOL_LINKAGE_NAME(s));
      }
      if (p->deferred_leads == nullptr)
        psymtab_leads_from_names(p);
      psymtab_make_pending_leads(waiting);
      EXPECT_EQ(p->n_pending_leads, 0u);
      for (partial_symbol *s : symbols[at])
        for (const char *name : {SYMBOL_SEARCH_NAME(s), SYMBOL_LINKAGE_NAME(s)}) {
          uint32_t key = name_lead_key(name);
          EXPECT_TRUE(key == 0 || psymtab_may_have_lead(p, key)) << name;
        }
      std::map<CORE_ADDR, std::set<std::string>> known;
      const psymtab_function *sorted = psymtab_deferred_functions(p);
      for (uint32_t i = 0; i < p->n_deferred_functions; i++) {
        const psymtab_function &f = sorted[i];
        if (i > 0) {
          EXPECT_LE(sorted[i - 1].address, f.address);
        }
        auto &names = known[f.address];
        if (f.name != nullptr) {
          names.insert(f.name);
          EXPECT_EQ(functions[f.address].count(f.name), 1u) << f.name;
        }
      }
      EXPECT_EQ(known.size(), functions.size());
      for (const auto &[address, names] : functions)
        EXPECT_EQ(known.count(address), 1u) << std::hex << address;
    }
    EXPECT_EQ(named, c.named);
    free_every_objfile();
  }
}

// The scans step over the bodies of classes and read one when a
// definition outside it names a DIE there: a read at load and a read that
// waited give, per fixture, the listing of a read whose scans read every
// body whole, and a unit that waited passes over no name of its symbols.
TEST_F(DwarfWaitingTest, ClassBodiesSteppedOverGiveTheSymbolsOfBodiesReadWhole)
{
  struct restore_stepping {
    ~restore_stepping() { dwarf2_step_over_class_bodies = true; }
  } restore;
  for (const char *name : {"dwarf_bodies", "dwarf_waiting", "dwarf_classes", "dwarf_shared",
                           "dwarf_static_member", "dwarf_same_names"}) {
    SCOPED_TRACE(name);
    dwarf2_step_over_class_bodies = false;
    const std::vector<std::string> whole = listing_or_error(fixture(name), true);
    objfile *waiting = read_path(fixture(name), false);
    ASSERT_NE(waiting, nullptr);
    const int waited_reading_whole = waiting_units(waiting);
    free_every_objfile();
    dwarf2_step_over_class_bodies = true;
    EXPECT_EQ(listing_or_error(fixture(name), true), whole);
    // A unit waits as it did, and the listing is the same.
    waiting = read_path(fixture(name), false);
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting_units(waiting), waited_reading_whole);
    EXPECT_EQ(listing(waiting), whole);
    free_every_objfile();
    EXPECT_EQ(names_passed_over(fixture(name)), std::vector<std::string>{});
    if (std::string(name) == "dwarf_bodies") {
      EXPECT_GT(waited_reading_whole, 0);
      // The names the definitions take from the declarations in the bodies.
      for (const char *qualified :
           {"bodies::outer::inner::twice(int)", "bodies::outer::inner::count",
            "bodies::outer::inner::deepest::far(long)", "bodies::outer::own(int)",
            "bodies::holder<int>::slot::get() const", "bodies::last_of_block::only()"}) {
        bool found = std::any_of(whole.begin(), whole.end(), [&](const std::string &line) {
          return line.find(" / " + std::string(qualified) + " ") != std::string::npos;
        });
        EXPECT_TRUE(found) << qualified;
      }
    }
  }
}

// Lookups by name and by pc read the units that may answer, and leave the
// others waiting; a name no unit has reads none, in C++ units and in C
// units alike.
TEST_F(DwarfWaitingTest, LookupsReadOnlyTheUnitsThatMayAnswer)
{
  objfile *objf = read_path(fixture("dwarf_waiting"), false);
  ASSERT_NE(objf, nullptr);
  int units = waiting_units(objf);
  ASSERT_GE(units, 3);
  auto unit_of = [&](const char *suffix) -> partial_symtab * {
    for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next) {
      std::string name = p->filename;
      if (name.size() >= strlen(suffix) &&
          name.compare(name.size() - strlen(suffix), strlen(suffix), suffix) == 0)
        return p;
    }
    return nullptr;
  };
  partial_symtab *b = unit_of("dwarf_waiting_b.cc");
  ASSERT_NE(b, nullptr);

  for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
    EXPECT_EQ(lookup_partial_symbol(p, "no_such_name_anywhere", nullptr, 1, DOMAIN_VAR), nullptr);
  EXPECT_EQ(waiting_units(objf), units);

  partial_symtab *found = nullptr;
  for (partial_symtab *p = objf->psymtabs; p != nullptr && found == nullptr; p = p->next)
    if (lookup_partial_symbol(p, "wait_b::only_in_b", nullptr, 0, DOMAIN_VAR) != nullptr)
      found = p;
  EXPECT_EQ(found, b);
  EXPECT_EQ(waiting_units(objf), units - 1);
  EXPECT_FALSE(b->symbols_deferred);

  // A function of the third unit, by its pc: its own unit is the answer,
  // and the others' functions are known without reading them.
  partial_symtab *c = unit_of("dwarf_waiting_c.cc");
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->symbols_deferred);
  ASSERT_GT(c->n_deferred_functions, 0u);
  CORE_ADDR pc = psymtab_deferred_functions(c)[0].address + 1;
  EXPECT_EQ(find_pc_psymtab(pc), c);
  EXPECT_TRUE(c->symbols_deferred);
  partial_symbol *fn = find_pc_psymbol(c, pc);
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(SYMBOL_VALUE_ADDRESS(fn), pc - 1);
  EXPECT_EQ(waiting_units(objf), units - 2);

  // Every unit describes the namespace wait_shared; only the first
  // defines counter::bump, and only it is read for the name.
  partial_symtab *a = unit_of("dwarf_waiting_a.cc");
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->symbols_deferred);
  found = nullptr;
  for (partial_symtab *p = objf->psymtabs; p != nullptr && found == nullptr; p = p->next)
    if (p != a &&
        lookup_partial_symbol(p, "wait_shared::counter::bump", nullptr, 1, DOMAIN_VAR) != nullptr)
      found = p;
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(waiting_units(objf), units - 2);
  EXPECT_NE(lookup_partial_symbol(a, "wait_shared::counter::bump", nullptr, 1, DOMAIN_VAR),
            nullptr);
  EXPECT_EQ(waiting_units(objf), units - 3);
  free_every_objfile();

  // C units answer from their names, and once lookups come often, from
  // the leads made from them.
  objf = read_path(fixture("dwarf_waiting_plain"), false);
  ASSERT_NE(objf, nullptr);
  ASSERT_EQ(waiting_units(objf), 2);
  for (int round = 0; round < 6; round++)
    for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
      EXPECT_EQ(lookup_partial_symbol(p, "no_such_name_anywhere", nullptr, 1, DOMAIN_VAR), nullptr);
  EXPECT_EQ(waiting_units(objf), 2);
  for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
    EXPECT_NE(p->deferred_leads, nullptr);
  found = nullptr;
  for (partial_symtab *p = objf->psymtabs; p != nullptr && found == nullptr; p = p->next)
    if (lookup_partial_symbol(p, "plain_hidden", nullptr, 0, DOMAIN_VAR) != nullptr)
      found = p;
  EXPECT_EQ(found, unit_of("dwarf_plain_a.c"));
  EXPECT_EQ(waiting_units(objf), 1);
}

// What a lookup by file name, the list of source files and the completion
// of a file name tell comes from the units' files and line programs, not
// from their symbols: units whose symbols wait go on waiting, and the
// answers, as the symbols the units give once read, are those of a scan
// at load.
TEST_F(DwarfWaitingTest, LookupsByFileNameLeaveTheUnitsWaiting)
{
  // Each query's answer, then the units read in.
  auto queries = [](objfile *objf) {
    std::vector<std::string> out;
    for (const char *name : {"dwarf_waiting_b.cc", "dwarf_waiting.h", "no_such_file.cc"}) {
      symtab *st = lookup_symtab(name);
      out.push_back(std::string(name) + " -> " +
                    (st != nullptr ? lbasename(st->filename) : std::string("none")));
    }
    char text[] = "dwarf_waiting_";
    char **list = make_source_files_completion_list(text, text);
    std::vector<std::string> offered;
    for (char **p = list; p != nullptr && *p != nullptr; p++) {
      offered.push_back(*p);
      xfree(*p);
    }
    xfree(list);
    std::sort(offered.begin(), offered.end());
    out.insert(out.end(), offered.begin(), offered.end());
    for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
      if (p->readin)
        out.push_back(std::string("read in ") + lbasename(p->filename));
    return out;
  };
  objfile *objf = read_path(fixture("dwarf_waiting"), true);
  ASSERT_NE(objf, nullptr);
  std::vector<std::string> expected = queries(objf);
  std::vector<std::string> expected_listing = listing(objf);
  free_every_objfile();
  ASSERT_GE(expected.size(), 6u);
  EXPECT_EQ(expected[0], "dwarf_waiting_b.cc -> dwarf_waiting_b.cc");
  EXPECT_EQ(expected[2], "no_such_file.cc -> none");

  objf = read_path(fixture("dwarf_waiting"), false);
  ASSERT_NE(objf, nullptr);
  int units = waiting_units(objf);
  ASSERT_GE(units, 3);
  EXPECT_EQ(queries(objf), expected);
  EXPECT_EQ(waiting_units(objf), units);
  // A unit read in before its scan answers lookups by name from its
  // symtab, and gives the symbols of the scan at load when they are read.
  symbol *sym = lookup_symbol("wait_b::only_in_b", nullptr, DOMAIN_VAR, nullptr, nullptr);
  ASSERT_NE(sym, nullptr);
  EXPECT_EQ(listing(objf), expected_listing);
}

// A lookup of a type by its qualified name (as a breakpoint on a method
// looks up the method's class) reads in the first unit whose scan would
// list the type, as the scan at load finds it; a unit that defines the
// type in its namespaces' blocks is read in without its scan.
TEST_F(DwarfWaitingTest, QualifiedTypeLookupsFindTheUnitsAScanFinds)
{
  const struct {
    const char *name;
    bool found;
    bool scan_left_waiting; // the answering unit read in, its scan waiting
  } cases[] = {
      {"wait_b::holder", true, true},
      {"wait_b::either", true, true},
      {"wait_b::level", true, true},
      {"wait_a::inner::point", true, true},
      {"wait_shared::counter", true, true},
      {"wait_colour", true, true},
      // Defined outside its namespace's block: the scan answers.
      {"wait_c::gadget", true, false},
      // Not described: no unit lists it.
      {"wait_a::inner::mode", false, false},
      {"wait_shared::box<int>", true, false},
      {"wait_b::holder::no_such_member", false, false},
      {"no_such_scope::no_such_type", false, false},
  };
  // The answer: the symbol's name, its type's code and its file, or none.
  auto answer = [](const char *name, partial_symtab **unit) {
    symtab *st = nullptr;
    symbol *sym = lookup_symbol(name, nullptr, DOMAIN_STRUCT, nullptr, &st);
    *unit = nullptr;
    if (sym == nullptr)
      return std::string("none");
    for (objfile *objf = object_files; objf != nullptr; objf = objf->next)
      for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
        if (p->symtab == st && st != nullptr && *unit == nullptr)
          *unit = p;
    return std::string(SYMBOL_NATURAL_NAME(sym)) + " " +
           std::to_string(SYMBOL_TYPE(sym) != nullptr ? TYPE_CODE(SYMBOL_TYPE(sym)) : -1) + " " +
           (st != nullptr ? lbasename(st->filename) : "?");
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    partial_symtab *unit = nullptr;
    ASSERT_NE(read_path(fixture("dwarf_waiting"), true), nullptr);
    std::string expected = answer(c.name, &unit);
    free_every_objfile();
    EXPECT_EQ(expected != "none", c.found) << expected;

    objfile *objf = read_path(fixture("dwarf_waiting"), false);
    ASSERT_NE(objf, nullptr);
    int units = waiting_units(objf);
    EXPECT_EQ(answer(c.name, &unit), expected);
    if (c.scan_left_waiting) {
      ASSERT_NE(unit, nullptr);
      EXPECT_TRUE(unit->readin);
      EXPECT_TRUE(unit->symbols_deferred);
      EXPECT_EQ(waiting_units(objf), units);
    }
    // Its symbols, once read, are those of the scan at load.
    std::vector<std::string> waited = listing(objf);
    free_every_objfile();
    ASSERT_NE(read_path(fixture("dwarf_waiting"), true), nullptr);
    EXPECT_EQ(waited, listing(object_files));
    free_every_objfile();
  }
}

// A lookup by name in a unit whose globals still wait for their sort
// answers as the sorted globals do: of the symbols whose names match,
// the first in the order of the names (overloads defined in the reverse
// of that order among them), whatever the domain asked.
TEST_F(DwarfWaitingTest, LookupsBeforeTheSortAnswerAsTheSortedGlobals)
{
  auto describe = [](partial_symbol *p) -> std::string {
    if (p == nullptr)
      return "none";
    char tail[64];
    snprintf(tail, sizeof tail, " %d %d 0x%lx", PSYMBOL_DOMAIN(p), PSYMBOL_CLASS(p),
             static_cast<unsigned long>(SYMBOL_VALUE_ADDRESS(p)));
    return std::string(SYMBOL_LINKAGE_NAME(p)) + tail;
  };
  for (const char *fixture_name : {"dwarf_overlap", "dwarf_same_names", "dwarf_classes",
                                   "dwarf_waiting", "dwarf_bodies", "dwarf_shared"}) {
    SCOPED_TRACE(fixture_name);
    // The lookups: every global's search name, and its text before a
    // parameter list, in the two domains.
    std::vector<std::string> queries;
    std::vector<std::string> sorted_answers;
    objfile *objf = read_path(fixture(fixture_name), false);
    ASSERT_NE(objf, nullptr);
    for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next) {
      psymtab_sort_globals(p);
      partial_symbol **globals = objf->global_psymbols.list + p->globals_offset;
      for (int i = 0; i < p->n_global_syms; i++) {
        std::string name = SYMBOL_SEARCH_NAME(globals[i]);
        queries.push_back(name);
        if (size_t paren = name.find('('); paren != std::string::npos)
          queries.push_back(name.substr(0, paren));
      }
    }
    std::sort(queries.begin(), queries.end());
    queries.erase(std::unique(queries.begin(), queries.end()), queries.end());
    for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
      for (const std::string &q : queries)
        for (domain_enum domain : {DOMAIN_VAR, DOMAIN_STRUCT})
          sorted_answers.push_back(
              describe(lookup_partial_symbol(p, q.c_str(), nullptr, 1, domain)));
    free_every_objfile();

    objf = read_path(fixture(fixture_name), false);
    ASSERT_NE(objf, nullptr);
    std::vector<std::string> answers;
    int unsorted_units = 0;
    for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next) {
      for (const std::string &q : queries)
        for (domain_enum domain : {DOMAIN_VAR, DOMAIN_STRUCT}) {
          // Every lookup is among the first a unit answers unsorted.
          p->unsorted_lookups = 0;
          answers.push_back(describe(lookup_partial_symbol(p, q.c_str(), nullptr, 1, domain)));
        }
      unsorted_units += p->globals_unsorted;
    }
    EXPECT_EQ(answers, sorted_answers);
    EXPECT_GT(unsorted_units, 0);
    free_every_objfile();
  }
}

// A unit whose range of addresses holds another unit's function gives
// way, by pc, to the unit of the function, whether the lookup names the
// function's section or not, while both units wait, and after lookups
// enough to sort their functions.
TEST_F(DwarfWaitingTest, ByPcTheUnitOfTheNearestFunctionWinsOverAUnitWhoseRangeHoldsThePc)
{
  objfile *objf = read_path(fixture("dwarf_overlap"), false);
  ASSERT_NE(objf, nullptr);
  partial_symtab *inner = nullptr, *outer = nullptr;
  for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next) {
    std::string name = p->filename;
    if (name.find("dwarf_overlap_b.cc") != std::string::npos)
      inner = p;
    else if (name.find("dwarf_overlap_a.cc") != std::string::npos)
      outer = p;
  }
  ASSERT_NE(inner, nullptr);
  ASSERT_NE(outer, nullptr);
  ASSERT_TRUE(inner->symbols_deferred);
  ASSERT_TRUE(outer->symbols_deferred);
  minimal_symbol *fn = lookup_minimal_symbol("_ZN9overlap_b6insideEi", nullptr, objf);
  ASSERT_NE(fn, nullptr);
  CORE_ADDR pc = SYMBOL_VALUE_ADDRESS(fn) + 1;
  // The fixture's point: the other unit's range holds the pc, and that
  // unit comes first.
  ASSERT_TRUE(psymtab_holds(outer, pc));
  ASSERT_TRUE(psymtab_holds(inner, pc));
  bool outer_first = false;
  for (partial_symtab *p = objf->psymtabs; p != nullptr && p != inner; p = p->next)
    outer_first |= p == outer;
  ASSERT_TRUE(outer_first);
  kox_section *text = kox_get_section_by_name(objf->obfd, ".text");
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(SYMBOL_KOX_SECTION(fn), text);
  for (int round = 0; round < 12; round++) {
    EXPECT_EQ(find_pc_sect_psymtab(pc, nullptr), inner) << "round " << round;
    EXPECT_EQ(find_pc_sect_psymtab(pc, text), inner) << "round " << round;
  }
  EXPECT_TRUE(inner->symbols_deferred);
  EXPECT_TRUE(outer->symbols_deferred);
}

// A definition outside its namespace's block names the declaration in the
// namespace, which the quick pass keeps as it keeps a method's in its
// class: the unit waits, and a lookup of either name finds what the scan
// at load finds.
TEST_F(DwarfWaitingTest, DefinitionsOfDeclarationsInANamespaceOrAClassWait)
{
  const char *names[] = {"overlap_decl::later(int)", "overlap_decl::shape::area(int) const"};
  std::vector<std::pair<std::string, CORE_ADDR>> eager;
  objfile *objf = read_path(fixture("dwarf_overlap"), true);
  ASSERT_NE(objf, nullptr);
  for (const char *name : names) {
    partial_symbol *found = nullptr;
    for (partial_symtab *p = objf->psymtabs; p != nullptr && found == nullptr; p = p->next)
      found = lookup_partial_symbol(p, name, nullptr, 1, DOMAIN_VAR);
    ASSERT_NE(found, nullptr) << name;
    eager.emplace_back(SYMBOL_SEARCH_NAME(found), SYMBOL_VALUE_ADDRESS(found));
  }
  free_every_objfile();
  objf = read_path(fixture("dwarf_overlap"), false);
  ASSERT_NE(objf, nullptr);
  partial_symtab *unit = nullptr;
  for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
    if (std::string(p->filename).find("dwarf_overlap_b.cc") != std::string::npos)
      unit = p;
  ASSERT_NE(unit, nullptr);
  ASSERT_TRUE(unit->symbols_deferred);
  for (size_t i = 0; i < std::size(names); i++) {
    partial_symbol *found = nullptr;
    for (partial_symtab *p = objf->psymtabs; p != nullptr && found == nullptr; p = p->next)
      found = lookup_partial_symbol(p, names[i], nullptr, 1, DOMAIN_VAR);
    ASSERT_NE(found, nullptr) << names[i];
    EXPECT_EQ(SYMBOL_SEARCH_NAME(found), eager[i].first);
    EXPECT_EQ(SYMBOL_VALUE_ADDRESS(found), eager[i].second);
  }
  free_every_objfile();
}

// The demangled leads of a C++ unit's mangled names wait until a lookup
// may need them.  A lookup of a name with a clue makes only those of the
// names that hold it, and answers as the leads made at load would; any
// other lookup, or many of them, makes them all.
TEST_F(DwarfWaitingTest, LeadsThatWaitAnswerAsLeadsMadeAtLoad)
{
  for (const char *name : {"dwarf_waiting", "dwarf_classes", "dwarf_shared"}) {
    SCOPED_TRACE(name);
    const std::string path = fixture(name);
    // The search and linkage names of each unit's symbols, read at load.
    std::vector<std::set<std::string>> names;
    objfile *eager = read_path(path, true);
    ASSERT_NE(eager, nullptr);
    for (partial_symtab *p = eager->psymtabs; p != nullptr; p = p->next) {
      names.emplace_back();
      auto add = [&](partial_symbol **list, int n) {
        for (int i = 0; i < n; i++)
          for (const char *text : {SYMBOL_SEARCH_NAME(list[i]), SYMBOL_LINKAGE_NAME(list[i])})
            names.back().insert(text);
      };
      add(eager->global_psymbols.list + p->globals_offset, p->n_global_syms);
      add(eager->static_psymbols.list + p->statics_offset, p->n_static_syms);
    }
    free_every_objfile();

    // Each name, looked up first in a fresh read, is one its unit may hold;
    // a name with a clue leaves the other leads waiting.
    int waiting_names = 0, clued = 0;
    for (size_t at = 0; at < names.size(); at++) {
      for (const std::string &text : names[at]) {
        objfile *objf = read_path(path, false);
        ASSERT_NE(objf, nullptr);
        partial_symtab *p = objf->psymtabs;
        for (size_t i = 0; i < at && p != nullptr; i++)
          p = p->next;
        ASSERT_NE(p, nullptr);
        if (!p->symbols_deferred || p->n_pending_leads == 0) {
          free_every_objfile();
          continue;
        }
        waiting_names++;
        const uint32_t pending = p->n_pending_leads;
        EXPECT_TRUE(deferred_psymtab_may_hold(p, text.c_str())) << p->filename << ": " << text;
        if (cplus_demangled_name_clue(text.c_str()) != nullptr) {
          clued++;
          EXPECT_EQ(p->n_pending_leads, pending) << text;
        }
        free_every_objfile();
      }
    }
    EXPECT_GT(waiting_names, 20);
    EXPECT_GT(clued, 10);

    // A name no unit has reads none; a lookup without a clue makes every
    // lead, and the leads then hold every name's.
    objfile *objf = read_path(path, false);
    ASSERT_NE(objf, nullptr);
    int units = waiting_units(objf);
    for (const char *absent : {"no_such_name_anywhere", "ns::NoSuchClass", "Run"}) {
      for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
        EXPECT_EQ(lookup_partial_symbol(p, absent, nullptr, 1, DOMAIN_VAR), nullptr) << absent;
    }
    EXPECT_EQ(waiting_units(objf), units);
    bool pending = false;
    for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
      pending |= p->n_pending_leads != 0;
    EXPECT_TRUE(pending);
    for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
      if (p->symbols_deferred && psymtab_knows_names(p))
        deferred_psymtab_may_hold(p, "ns::C::operator==");
    size_t at = 0;
    for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next, at++) {
      EXPECT_EQ(p->n_pending_leads, 0u) << p->filename;
      if (!p->symbols_deferred || p->deferred_leads == nullptr)
        continue;
      for (const std::string &text : names[at]) {
        uint32_t key = name_lead_key(text.c_str());
        EXPECT_TRUE(key == 0 || psymtab_may_have_lead(p, key)) << p->filename << ": " << text;
      }
    }
    free_every_objfile();

    // Many lookups with clues make them all too: their cost is bound.
    objf = read_path(path, false);
    ASSERT_NE(objf, nullptr);
    for (int i = 0; i < 40; i++) {
      std::string absent = "absent_name_" + std::to_string(i);
      for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
        if (p->symbols_deferred && psymtab_knows_names(p)) {
          EXPECT_FALSE(deferred_psymtab_may_hold(p, absent.c_str())) << absent;
        }
    }
    for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
      EXPECT_EQ(p->n_pending_leads, 0u) << p->filename;
    EXPECT_EQ(waiting_units(objf), units);
    free_every_objfile();
  }
}

// A search by regular expression reads the C units whose names may match
// and leaves the others waiting; it finds what it finds, and reads in the
// units it reads in, when every scan runs at load.
TEST_F(DwarfWaitingTest, ASearchReadsOnlyTheUnitsWhoseNamesMayMatch)
{
  const struct {
    const char *regexp;
    domain_enum kind;
    int left_waiting; // of the two units
  } cases[] = {
      {"plain_hidden", DOMAIN_SEARCH_FUNCTIONS, 1},
      {"^main$", DOMAIN_SEARCH_FUNCTIONS, 1},
      // The out-of-line copy of an inlined function, named by its origin.
      {"plain_tw", DOMAIN_SEARCH_FUNCTIONS, 1},
      // The name the scan gives the structure without one.
      {"anonymous", DOMAIN_SEARCH_TYPES, 1},
      {"PLAIN_ON", DOMAIN_SEARCH_VARIABLES, 1},
      {"plain_c", DOMAIN_SEARCH_VARIABLES, 0},
      // Names of other kinds of symbol.
      {"plain_current", DOMAIN_SEARCH_FUNCTIONS, 2},
      {"plain_mode", DOMAIN_SEARCH_VARIABLES, 2},
      {"plain_entry", DOMAIN_SEARCH_TYPES, 2},
      {"no_such_name", DOMAIN_SEARCH_FUNCTIONS, 2},
      {"no_such_name", DOMAIN_SEARCH_TYPES, 2},
      {nullptr, DOMAIN_SEARCH_TYPES, 0},
  };
  // What a search finds ("BLOCK FILE NAME" of each match, in order), then
  // the units it left read in.
  auto search = [](const char *regexp, domain_enum kind) {
    search_match *matches = nullptr;
    search_symbols(regexp, kind, 0, nullptr, &matches);
    std::vector<std::string> found;
    for (search_match *m = matches; m != nullptr; m = m->next)
      if (m->symbol != nullptr)
        found.push_back(std::string(m->block == GLOBAL_BLOCK ? "G " : "S ") + m->symtab->filename +
                        " " + SYMBOL_NATURAL_NAME(m->symbol));
      else
        found.push_back(std::string("M ") + SYMBOL_LINKAGE_NAME(m->msymbol));
    free_search_symbols(matches);
    for (objfile *objf = object_files; objf != nullptr; objf = objf->next)
      for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
        if (p->readin)
          found.push_back(std::string("read in ") + p->filename);
    return found;
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.regexp != nullptr ? c.regexp : "(all)");
    ASSERT_NE(read_path(fixture("dwarf_waiting_plain"), true), nullptr);
    std::vector<std::string> expected = search(c.regexp, c.kind);
    free_every_objfile();

    objfile *objf = read_path(fixture("dwarf_waiting_plain"), false);
    ASSERT_NE(objf, nullptr);
    ASSERT_EQ(waiting_units(objf), 2);
    EXPECT_EQ(search(c.regexp, c.kind), expected);
    EXPECT_EQ(waiting_units(objf), c.left_waiting);
    free_every_objfile();
  }
}

// A lead is the name's last component: names strcmp_iw finds equal share
// it, and so do names that differ only in their scopes.
TEST(NameLeadKey, NamesALookupFindsEqualShareTheirLead)
{
  const struct {
    const char *a, *b;
  } same[] = {
      {"f", "f(int)"},
      {"ns::f", "ns :: f"},
      {"ns::f", "ns::f(std::string::iterator)"},
      {"ns::C<int>::f", "ns::C<int >::f (int, ns::x::y)"},
      {"std::map<int, std::string>::find", "other::find"},
      {"std::vector<std::pair<a::b, c::d> >", "vector<int>"},
      {"ns::C::operator<", "ns::C::operator<(ns::C const&) const"},
      {"ns::C::operator()", "ns::C::operator()(int)"},
      {"ns::C::operator->", "x::operator-> ()"},
      {"ns::C::operator>>", "operator>>"},
      {"ns::C<int>::operator>=(int)", "operator >="},
      {"ns::C::operator std::string", "string"},
      {"ns::C::~C", "ns::C::~C()"},
      {"::main", "main"},
      {"_ZN2ns1fEv", "_ZN2ns1fEv"},
      // A template's own name: its lead ends at its arguments.
      {"allocator<std::pair<a::b const, std::map<c::d, int> > >", "allocator"},
      {"tuple<std::__cxx11::basic_string<char>, x::y>", "x::tuple<int>::tuple"},
      {"vector<a::b> ", "vector"},
      // One whose arguments do not end it: the name after them counts.
      {"vector<a::b>::size", "size"},
      {"vector<a::b<c>::d", "d"},
      {"box<&a::operator+>", "operator+>"},
  };
  for (const auto &c : same) {
    EXPECT_NE(name_lead_key(c.a), 0u) << c.a;
    EXPECT_EQ(name_lead_key(c.a), name_lead_key(c.b)) << c.a << " / " << c.b;
  }
  const struct {
    const char *a, *b;
  } differ[] = {
      {"google::protobuf::Message::Clear", "google::protobuf::Message::New"},
      {"ns::f", "ns::g"},
      {"std::vector<int>", "std::map<int, int>"},
      {"ns::C::~C", "ns::C::C"},
      {"vector<a::b>::size", "vector"},
      {"vector<a::b<c>::d", "vector"},
      // Mangled names that begin alike.
      {"_ZN6google8protobuf8compiler20CommandLineInterface3RunEiPKPKc",
       "_ZN6google8protobuf8compiler20CommandLineInterface5ParseEiPKPKc"},
  };
  for (const auto &c : differ)
    EXPECT_NE(name_lead_key(c.a), name_lead_key(c.b)) << c.a << " / " << c.b;
  // White space anywhere in a lead (among the first characters, the
  // middle or the last ones, of a short lead or a long one) leaves its key
  // as that of the same lead without it.
  const std::string leads[] = {"abcdefghijklmnopqrstuvwxyz0123456789ABCDEF", "abcdefghijklmnopqrst",
                               "abcdefghijklmnopq", "abcdefghijklmnop", "abc"};
  for (const std::string &lead : leads) {
    for (size_t at : {size_t(1), lead.size() / 2, lead.size() - 1}) {
      for (const char *blank : {" ", "\t", "  \n"}) {
        std::string spaced = lead;
        spaced.insert(at, blank);
        EXPECT_EQ(name_lead_key(spaced.c_str()), name_lead_key(lead.c_str())) << spaced;
        EXPECT_EQ(name_lead_key(("ns::" + spaced + "(int)").c_str()), name_lead_key(lead.c_str()))
            << spaced;
      }
    }
  }
  EXPECT_EQ(name_lead_key(""), 0u);
  EXPECT_EQ(name_lead_key("ns::"), 0u);
}

// Where a plain walk from the end, one character at a time, finds the
// last component of NAME (up to its first '('): after the last "::" outside
// template arguments, or after one before an operator's name.
size_t plain_last_component(const std::string &name)
{
  const size_t stop = std::min(name.find('('), name.size());
  auto is_space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  auto names_operator = [&](size_t at) {
    for (const char *w = "operator"; *w != '\0'; w++) {
      while (at < name.size() && is_space(name[at]))
        at++;
      if (at >= name.size() || name[at++] != *w)
        return false;
    }
    while (at < name.size() && is_space(name[at]))
      at++;
    return at >= name.size() || !(isalnum(static_cast<unsigned char>(name[at])) || name[at] == '_');
  };
  size_t after = std::string::npos;
  int depth = 0;
  for (size_t q = stop; q > 0;) {
    char c = name[--q];
    if (is_space(c))
      continue;
    if (c == '>')
      depth++;
    else if (c == '<')
      depth--;
    else if (c == ':' && after != std::string::npos && name[after] == ':' &&
             (depth <= 0 || names_operator(after + 1)))
      return after + 1;
    after = q;
  }
  return 0;
}

// Long names of brackets, colons, blanks and operators, cut at every
// length: the key of each is the key of the last component the plain walk
// finds, taken alone.
TEST(NameLeadKey, TheLastComponentOfALongNameIsFoundFromItsEnd)
{
  const char *pieces[] = {"a",  "bcdefgh",  "::", ":",           "<",          ">",
                          " ",  "\t",       "\n", "x1",          "operator->", "operator<<",
                          " >", "operator", "_9", "::operator<", "(",          "\r"};
  uint32_t seed = 7;
  int compared = 0;
  for (int round = 0; round < 400; round++) {
    std::string name;
    while (name.size() < 20 + static_cast<size_t>(round % 90)) {
      seed = seed * 1103515245u + 12345u;
      name += pieces[(seed >> 16) % (sizeof pieces / sizeof pieces[0])];
    }
    for (size_t len = 1; len <= name.size(); len++) {
      std::string cut = name.substr(0, len);
      size_t stop = std::min(cut.find('('), cut.size());
      std::string lead = cut.substr(plain_last_component(cut), std::string::npos);
      lead = lead.substr(0, std::min({lead.find('<'), lead.find('('), lead.size()}));
      // Alone, a lead without a colon is its own last component.
      if (lead.find(':') != std::string::npos || stop == 0)
        continue;
      EXPECT_EQ(name_lead_key(cut.c_str()), name_lead_key(lead.c_str())) << '"' << cut << '"';
      compared++;
    }
  }
  EXPECT_GT(compared, 5000);
}

// The lead of a C++ mangled name, seen in the mangled text where its shape
// allows, is the lead of the name's demangled form: every key of that form
// is among the keys the lead pass gives.  A table of shapes (with whether
// the mangled text shows the lead), then the minimal symbols of C++
// programs and of the system's C++ library, and the
// names in the file KIV_LEAD_NAMES names, one a line, when it is set.
TEST_F(DwarfWaitingTest, AMangledNamesLeadIsTheLeadOfItsDemangledForm)
{
  objfile *objf = read_path(fixture("dwarf_classes"), false);
  ASSERT_NE(objf, nullptr);
  int checked = 0;
  auto check = [&](const std::string &name) {
    std::vector<uint32_t> keys;
    psymbol_name_leads(objf, language_cplus, name.c_str(), &keys);
    // The first is the key of the name itself.
    ASSERT_FALSE(keys.empty()) << name;
    EXPECT_EQ(keys[0], name_lead_key(name.c_str())) << name;
    // What the key's pass sees of the name on the way: its length, and
    // that it is one whose demangled form holds a matching name's clue.
    size_t length = 0;
    bool clue_applies = false;
    EXPECT_EQ(psymbol_own_lead_key(name.c_str(), &length, &clue_applies), keys[0]) << name;
    EXPECT_EQ(length, name.size()) << name;
    if (clue_applies) {
      EXPECT_TRUE(cplus_demangle_clue_applies(name.c_str(), name.size())) << name;
    }
    char *demangled =
        cplus_demangle(name.c_str(), DEMANGLE_PARAMS | DEMANGLE_ANSI | DEMANGLE_RET_DROP);
    if (demangled != nullptr) {
      uint32_t k = name_lead_key(demangled);
      EXPECT_TRUE(k == 0 || std::find(keys.begin(), keys.end(), k) != keys.end())
          << name << " -> " << demangled;
      checked++;
    }
    std::free(demangled);
  };
  const struct {
    const char *mangled;
    bool seen; // the mangled text shows the lead
  } shapes[] = {
      {"_ZN6google8protobuf8compiler20CommandLineInterface3RunEiPKPKc", true},
      {"_ZNK3foo3barEv", true},
      {"_ZNKR3foo3barEv", true},
      {"_ZN3fooC2Ev", true},
      {"_ZN3fooC1ERKS_", true},
      {"_ZN3fooD1Ev", true},
      {"_ZN3fooD0Ev", true},
      {"_ZN5Outer5InnerC2Ev", true},
      {"_ZNSt6vectorIiSaIiEEC2Ev", true},
      {"_ZNSt6vectorIiSaIiEED2Ev", true},
      {"_ZNSt6vectorIiSaIiEE9push_backERKi", true},
      {"_ZNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEE7reserveEj", true},
      {"_ZN12_GLOBAL__N_13fooEv", true},
      {"_ZN2ns12_GLOBAL__N_13fooEi", true},
      {"_ZN2ns12_GLOBAL__N_13fooC2Ev", true},
      {"_ZN3fooB5cxx113barEv", true},
      {"_ZN3foo3barB5cxx11Ev", false},
      {"_Z3fooi", true},
      {"_Z4mainv", true},
      {"_Z3fooIiEvT_", true},
      {"_ZN2ns3fooIiEEvT_", true},
      {"_ZN3fooIiE3barIdEEvT_", true},
      {"_ZSt4swapIiEvRT_S1_", true},
      {"_ZSt4cout", true},
      {"_ZL7counter", true},
      {"_ZN2nsL7counterE", true},
      {"_ZN2ns7counterE", true},
      {"_ZN3foo3barEv.cold", true},
      {"_ZN3foo3barEv.constprop.0", true},
      {"_ZN3foo3barE.lto_priv.0", false},
      {"_ZN3fooILi5EE3getEv", true},
      {"_ZN3fooILin5EE3getEv", true},
      {"_ZN3fooILb1EE3getEv", true},
      {"_ZN3fooILj7EEC2Ev", true},
      {"_ZN3fooIA4_iE3getEv", true},
      {"_ZN3fooIPKcRiE3getEv", true},
      {"_ZN3fooIJiiEE3getEv", true},
      {"_ZN3fooIDiE3getEv", true},
      {"_ZN3fooILc65EE3getEv", false},
      {"_ZN3fooIFviEE3getEv", false},
      {"_ZNKSt8functionIFvvEEclEv", false},
      {"_ZN3fooIDnE3getEv", false},
      {"_ZN3fooIN12_GLOBAL__N_13barEE3getEv", false},
      {"_ZN3fooIXadL_Z3barvEEE3getEv", false},
      {"_ZN3fooplERKS_", true},
      {"_ZN3fooaSEOS_", true},
      {"_ZNSt6vectorIiSaIiEEixEj", true},
      {"_ZlsRSoRKS_", true},
      {"_ZStlsISt11char_traitsIcEERSt13basic_ostreamIcT_ES5_PKc", true},
      {"_ZN3foonwEj", true},
      {"_ZN3foodaEPv", true},
      {"_ZN3foorSEi", true},
      {"_ZNK3fooptEv", true},
      {"_ZNK3foopmEv", true},
      {"_ZNK3fooclEv", true},
      {"_ZNK3fooclIiEEvT_", true},
      {"_ZNK3foogtERKS_", true},
      {"_ZN3fooeqIiEEbRKT_", true},
      {"_ZN3foocmEi", true},
      {"_ZN3foocviEv", false},
      {"_ZN3fooli2_xEPKc", false},
      {"_ZNSaIcEC1Ev", true},
      {"_ZNSaIcED2Ev", true},
      {"_ZNSbIwSt11char_traitsIwESaIwEEC2Ev", true},
      {"_ZNSsC1Ev", false},
      {"_ZZN3foo3barEvE5count", false},
      {"_ZZN3foo3barEvENKUlvE_clEv", false},
      {"_ZTV3foo", false},
      {"_ZGVZN3foo3barEvE1x", false},
      {"_ZThn4_N3foo3barEv", false},
      {"_ZN3fooIT_E3getEv", false},
      {"_ZN3foo", false},
      {"_ZN3foo3barIiE", false},
      {"_ZN999foo3barEv", false},
  };
  // Names that are not plain mangled text, and short ones, beside them.
  for (const char *odd :
       {"_Z1fv", "_ZN3foo3barEv", "_ZN6google8protobuf3fooEv:x", "_ZN6google8protobuf3fooEv(int)",
        "_ZN6google8protobuf3fooEv\tcold", "_ZN6google8protobuf3fooEv<x>",
        "_ZN6google8protobuf 3fooEv", "_ZN6google8protobuf3fooEv\x7f",
        "_ZN6google8protobuf3fooEv\xc3\xa9", "_ZN6google8protobuf3fooEv::x",
        "_ZN3f(x)oo6google8protobuf8compiler3fooEv", "_ZN3f::x6google8protobuf8compiler3fooEv",
        "_ZN3f<x6google8protobuf8compiler3fooEv", "_ZN3f x6google8protobuf8compiler3fooEv",
        "_ZN6google8protobuf8compiler3fooEvU3bar", "_ZN6google8protobuf8compilerU3bar3fooEv",
        "_ZN6google8protobuf8compiler3URL3fooEv"})
    check(odd);
  for (const auto &c : shapes) {
    cplus_mangled_lead lead;
    EXPECT_EQ(cplus_mangled_name_lead(c.mangled, std::strlen(c.mangled), &lead), c.seen)
        << c.mangled;
    check(c.mangled);
  }
  int shown = checked;
  for (std::string program : {fixture("dwarf_classes"), fixture("cpn_prog"),
                              fixture("bpcmd_cxx_static"), std::string(I386_LIBSTDCXX)}) {
    objfile *o = read_path(program, false);
    ASSERT_NE(o, nullptr) << program;
    minimal_symbol *m;
    ALL_OBJFILE_MSYMBOLS(o, m)
    if (m->ginfo.name[0] == '_' && m->ginfo.name[1] == 'Z')
      check(m->ginfo.name);
  }
  EXPECT_GT(checked - shown, 5000); // the C++ library's names among them
  if (const char *file = std::getenv("KIV_LEAD_NAMES")) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
      check(line);
  }
}

// The names a unit's symbols take depend on the demangling style: the
// units still waiting are read before the style changes.
TEST_F(DwarfWaitingTest, ADemanglingStyleChangeReadsTheWaitingUnitsFirst)
{
  objfile *objf = read_path(fixture("dwarf_waiting"), false);
  ASSERT_NE(objf, nullptr);
  ASSERT_GT(waiting_units(objf), 0);
  set_demangling_style("vel-v3");
  EXPECT_EQ(waiting_units(objf), 0);
  bool demangled = false;
  for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
    for (int i = 0; i < p->n_global_syms; i++)
      demangled |=
          std::string(SYMBOL_SEARCH_NAME(objf->global_psymbols.list[p->globals_offset + i])) ==
          "wait_shared::counter::bump()";
  EXPECT_TRUE(demangled);
}

// The bytes of the fixture NAME, and the place and size of its section
// SECTION, from the section headers of the 32-bit ELF file (0, 0 when it
// has none).
struct fixture_bytes {
  std::vector<char> file;
  uint32_t u32(size_t at) const
  {
    uint32_t v;
    memcpy(&v, file.data() + at, 4);
    return v;
  }
  std::pair<uint32_t, uint32_t> section(const char *section_name) const
  {
    uint16_t shnum, shstrndx;
    memcpy(&shnum, file.data() + 0x30, 2);
    memcpy(&shstrndx, file.data() + 0x32, 2);
    uint32_t shoff = u32(0x20), names = u32(shoff + shstrndx * 40 + 16);
    for (uint32_t i = 0; i < shnum; i++) {
      size_t sh = shoff + i * 40;
      if (std::string(file.data() + names + u32(sh)) == section_name)
        return {u32(sh + 16), u32(sh + 20)};
    }
    return {0, 0};
  }
};

fixture_bytes read_fixture_bytes(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return {
      std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
}

// Byte by byte damage to the units: a file read with waiting scans gives
// the listing (or the error) that the same file read with every scan at
// load gives, and before their scans its waiting units pass over no name
// of their symbols.
TEST_F(DwarfWaitingTest, DamagedUnitsGiveTheSameSymbolsWaitingOrNot)
{
  const fixture_bytes bytes = read_fixture_bytes(fixture("dwarf_waiting"));
  const std::vector<char> &file = bytes.file;
  ASSERT_GT(file.size(), 64u);
  auto [info_at, info_size] = bytes.section(".debug_info");
  ASSERT_GT(info_size, 0u);

  std::string path = testing::TempDir() + "dwarf_waiting_damaged";
  auto read_listing = [&](bool at_load) { return listing_or_error(path, at_load); };
  uint32_t seed = 12345;
  int cases = 0, differing_bytes = 0;
  for (int round = 0; round < 150; round++) {
    std::vector<char> damaged = file;
    // One to three bytes of a unit, each set to a value of its own.
    int count = 1 + round % 3;
    for (int k = 0; k < count; k++) {
      seed = seed * 1103515245u + 12345u;
      uint32_t at = info_at + (seed >> 8) % info_size;
      seed = seed * 1103515245u + 12345u;
      damaged[at] = static_cast<char>(seed >> 16);
      differing_bytes += damaged[at] != file[at];
    }
    std::ofstream(path, std::ios::binary).write(damaged.data(), damaged.size());
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::string> at_load = read_listing(true);
    EXPECT_EQ(read_listing(false), at_load);
    EXPECT_EQ(names_passed_over(path), std::vector<std::string>{});
    cases++;
  }
  EXPECT_EQ(cases, 150);
  EXPECT_GT(differing_bytes, 100);
  std::remove(path.c_str());
}

// A string offset sent past .debug_str, in DIEs of every layout (names in
// .debug_str next to inline strings and blocks, whose DIEs the pass reads
// value by value): each file read with waiting scans gives the listing (or
// the error) of a read with every scan at load, and its waiting units pass
// over no name of their symbols.
TEST_F(DwarfWaitingTest, StringsOutsideDebugStrGiveTheSameSymbolsWaitingOrNot)
{
  const fixture_bytes bytes = read_fixture_bytes(fixture("dwarf_waiting"));
  const std::vector<char> &file = bytes.file;
  ASSERT_GT(file.size(), 64u);
  auto [info_at, info_size] = bytes.section(".debug_info");
  auto [str_at, str_size] = bytes.section(".debug_str");
  ASSERT_GT(info_size, 4u);
  ASSERT_GT(str_size, 1u);
  // The words of .debug_info that may be offsets of strings: each names
  // the start of one.
  std::vector<uint32_t> offsets;
  for (uint32_t at = info_at; at + 4 <= info_at + info_size; at++) {
    uint32_t v = bytes.u32(at);
    if (v > 0 && v < str_size && file[str_at + v - 1] == 0 && file[str_at + v] != 0)
      offsets.push_back(at);
  }
  ASSERT_GT(offsets.size(), 200u);

  std::string path = testing::TempDir() + "dwarf_waiting_strings";
  auto read_listing = [&](bool at_load) { return listing_or_error(path, at_load); };
  std::ofstream(path, std::ios::binary).write(file.data(), file.size());
  const std::vector<std::string> undamaged = read_listing(true);
  int seen = 0;
  const size_t cases = 120, stride = offsets.size() / cases;
  for (size_t k = 0; k < cases; k++) {
    std::vector<char> damaged = file;
    uint32_t outside = str_size + 16;
    memcpy(damaged.data() + offsets[k * stride], &outside, 4);
    std::ofstream(path, std::ios::binary).write(damaged.data(), damaged.size());
    SCOPED_TRACE("offset at " + std::to_string(offsets[k * stride]));
    std::vector<std::string> at_load = read_listing(true);
    EXPECT_EQ(read_listing(false), at_load);
    EXPECT_EQ(names_passed_over(path), std::vector<std::string>{});
    seen += at_load != undamaged;
  }
  // Many such words are names the scans read.
  EXPECT_GT(seen, 20);
  std::remove(path.c_str());
}

// Where each DW_AT_sibling of form DW_FORM_ref4 lies in the fixture's
// .debug_info (its four bytes, from the file's start), with the offsets
// of its DIE and its unit in the section: a walk of the DWARF 2 units
// over the forms their producer uses.
struct sibling_site {
  uint32_t at, die, unit;
};

std::vector<sibling_site> sibling_sites(const fixture_bytes &bytes)
{
  std::vector<sibling_site> sites;
  auto [info_at, info_size] = bytes.section(".debug_info");
  auto [abbrev_at, abbrev_size] = bytes.section(".debug_abbrev");
  const unsigned char *file = reinterpret_cast<const unsigned char *>(bytes.file.data());
  auto uleb = [&](uint32_t &pos) {
    uint64_t v = 0;
    for (unsigned shift = 0;; shift += 7) {
      unsigned char b = file[pos++];
      v |= uint64_t(b & 0x7f) << shift;
      if ((b & 0x80) == 0)
        return v;
    }
  };
  for (uint32_t unit = 0; unit + 11 <= info_size;) {
    uint32_t length = bytes.u32(info_at + unit), end = unit + 4 + length;
    if (length == 0 || end > info_size)
      break;
    // Its abbreviations: number, then the (attribute, form) pairs.
    std::map<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>> abbrevs;
    uint32_t a = abbrev_at + bytes.u32(info_at + unit + 6);
    for (uint64_t number; a < abbrev_at + abbrev_size && (number = uleb(a)) != 0;) {
      uleb(a); // the tag
      a++;     // children or not
      auto &attrs = abbrevs[number];
      for (uint64_t name, form; (name = uleb(a)) | (form = uleb(a));)
        attrs.push_back({name, form});
    }
    const unsigned addr_size = file[info_at + unit + 10];
    for (uint32_t pos = info_at + unit + 11; pos < info_at + end;) {
      uint32_t die = pos - info_at;
      uint64_t number = uleb(pos);
      if (number == 0)
        continue;
      auto found = abbrevs.find(number);
      if (found == abbrevs.end())
        return sites; // a form or an abbreviation the walk does not know
      for (auto [name, form] : found->second) {
        if (form == DW_FORM_indirect)
          form = uleb(pos);
        if (name == DW_AT_sibling && form == DW_FORM_ref4)
          sites.push_back({pos, die, unit});
        switch (form) {
        case DW_FORM_addr: pos += addr_size; break;
        case DW_FORM_data1:
        case DW_FORM_ref1:
        case DW_FORM_flag: pos += 1; break;
        case DW_FORM_data2:
        case DW_FORM_ref2: pos += 2; break;
        case DW_FORM_data4:
        case DW_FORM_ref4:
        case DW_FORM_strp:
        case DW_FORM_ref_addr: pos += 4; break;
        case DW_FORM_data8:
        case DW_FORM_ref8: pos += 8; break;
        case DW_FORM_string:
          pos += static_cast<uint32_t>(std::strlen(bytes.file.data() + pos)) + 1;
          break;
        case DW_FORM_block1: pos += 1 + file[pos]; break;
        case DW_FORM_block2: pos += 2 + (file[pos] | file[pos + 1] << 8); break;
        case DW_FORM_block4: pos += 4 + bytes.u32(pos); break;
        case DW_FORM_block: {
          uint64_t n = uleb(pos);
          pos += static_cast<uint32_t>(n);
          break;
        }
        case DW_FORM_sdata:
        case DW_FORM_udata:
        case DW_FORM_ref_udata: uleb(pos); break;
        default: return sites;
        }
      }
    }
    unit = end;
  }
  return sites;
}

// A DIE's sibling sent back to the DIE itself, or past its unit's end:
// the scans ignore such a sibling and walk the DIE's children.  Each file
// read with waiting scans gives the listing (or the error) of a read with
// every scan at load, and its waiting units pass over no name of their
// symbols.
TEST_F(DwarfWaitingTest, SiblingsSentAstrayGiveTheSameSymbolsWaitingOrNot)
{
  const fixture_bytes bytes = read_fixture_bytes(fixture("dwarf_waiting"));
  ASSERT_GT(bytes.file.size(), 64u);
  std::vector<sibling_site> sites = sibling_sites(bytes);
  ASSERT_GT(sites.size(), 100u);
  std::string path = testing::TempDir() + "dwarf_waiting_siblings";
  const size_t cases = 120, stride = std::max<size_t>(1, sites.size() / cases);
  int checked = 0;
  for (size_t k = 0; k < sites.size() && k / stride < cases; k += stride) {
    const sibling_site &site = sites[k];
    uint32_t unit_length = bytes.u32(bytes.section(".debug_info").first + site.unit);
    for (uint32_t target : {site.die - site.unit, unit_length + 8}) {
      std::vector<char> damaged = bytes.file;
      memcpy(damaged.data() + site.at, &target, 4);
      std::ofstream(path, std::ios::binary).write(damaged.data(), damaged.size());
      SCOPED_TRACE("sibling at " + std::to_string(site.at) + " to " + std::to_string(target));
      std::vector<std::string> at_load = listing_or_error(path, true);
      EXPECT_EQ(listing_or_error(path, false), at_load);
      EXPECT_EQ(names_passed_over(path), std::vector<std::string>{});
      checked++;
    }
  }
  EXPECT_GE(checked, 200);
  std::remove(path.c_str());
}

} // namespace
