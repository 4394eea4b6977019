// Searching symbols by regular expression (info functions, variables and
// types) and completing symbol names, over tables built with the builder
// and the minimal symbols of a compiled program.

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "debugger/symbols/bcache.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/minsyms.h"
#include "tests/symtab/symbuild_fixture.h"
#include "utility/xmalloc.h"

namespace {

// Runs symbol searches and name completion against two small units, b.c and a.c, that SetUp builds
// in one objfile. The helper search turns the chain of matches into strings such as "G b.c main",
// so that block, file, name and order are compared together. Later tests add a partial symtab that
// is expanded on demand, and a compiled program whose minimal symbols lack debug information. The
// printing commands are checked through the captured output, which is cleared between commands.
class SearchTest : public SymbuildTest {
 protected:
  void SetUp() override
  {
    SymbuildTest::SetUp();
    int_type_ = init_type(TYPE_CODE_INT, 4, 0, "int", objf_);
    // The struct has no plain name, only a tag name, and the types listing prints it from that as
    // "struct point".
    type *point = init_type(TYPE_CODE_STRUCT, 8, 0, nullptr, objf_);
    TYPE_TAG_NAME(point) = const_cast<char *>("point");

    start_symtab(const_cast<char *>("b.c"), nullptr, 0x1000);
    // zeta is entered before alpha so that the sorted results cannot come from the order of entry.
    typed("zeta", LOC_STATIC, 0x8000, &global_symbols);
    typed("alpha", LOC_STATIC, 0x8004, &global_symbols);
    // A constant shares the domain and list of the variables; only its class keeps it out of a
    // variable search.
    typed("LIMIT", LOC_CONSTANT, 3, &global_symbols);
    typed("counter", LOC_STATIC, 0x8008, &file_symbols);
    symbol *tag = make_symbol("point", DOMAIN_STRUCT, LOC_TYPE_NAME);
    SYMBOL_TYPE(tag) = point;
    add_symbol_to_list(tag, &file_symbols);
    // The typedef lies in the same domain as variables, so it is LOC_TYPE_NAME that makes it a
    // type for the search.
    symbol *td = make_symbol("count_t", DOMAIN_VAR, LOC_TYPE_NAME);
    SYMBOL_TYPE(td) = int_type_;
    add_symbol_to_list(td, &file_symbols);
    add_function("main", 0x1000, 0x1080, {});
    // Putting it on file_symbols makes this helper static. a.c has one too, so a search must
    // report both.
    add_function("helper", 0x1080, 0x1100, {}, &file_symbols);
    record_line(current_subfile, 1, 0x1000);
    // The header's line entry gives the unit a second source file. Matches are still expected
    // under b.c alone and once each.
    start_subfile("b.h", nullptr);
    record_line(current_subfile, 1, 0x1100);
    end_symtab(0x1200, objf_, 0);

    start_symtab(const_cast<char *>("a.c"), nullptr, 0x2000);
    add_function("helper", 0x2000, 0x2080, {}, &file_symbols);
    typed("beta", LOC_STATIC, 0x9000, &global_symbols);
    record_line(current_subfile, 1, 0x2000);
    end_symtab(0x2100, objf_, 0);
  }

  void typed(const char *name, address_class aclass, CORE_ADDR value, pending **list)
  {
    symbol *s = make_symbol(name, DOMAIN_VAR, aclass, value);
    SYMBOL_TYPE(s) = int_type_;
    add_symbol_to_list(s, list);
  }

  // "BLOCK FILE NAME" of each match, in order.
  static std::vector<std::string> search(const char *regexp, domain_enum kind,
                                         std::vector<std::string> files = {})
  {
    // search_symbols takes non-const char pointers, so they point into the strings of FILES, a
    // by-value copy that lives until the call is over.
    std::vector<char *> argv;
    for (std::string &f : files)
      argv.push_back(f.data());
    search_match *matches = nullptr;
    search_symbols(regexp, kind, static_cast<int>(argv.size()), argv.data(), &matches);
    std::vector<std::string> v;
    // A match carries either a full symbol or, when symbol is null, a minimal symbol, which has no
    // block or file to show.
    for (search_match *m = matches; m != nullptr; m = m->next)
      if (m->symbol != nullptr)
        v.push_back(std::string(m->block == GLOBAL_BLOCK ? "G " : "S ") + m->symtab->filename +
                    " " + SYMBOL_LINKAGE_NAME(m->symbol));
      else
        v.push_back(std::string("M ") + SYMBOL_LINKAGE_NAME(m->msymbol));
    // The names have been copied into V by now, so the chain can go.
    free_search_symbols(matches);
    return v;
  }

  type *int_type_ = nullptr;
};

using V = std::vector<std::string>;

TEST_F(SearchTest, MatchesBySearchClassSortedWithinEachBlock)
{
  // The expression may match anywhere in a name unless anchored: "elp" finds helper, while "^[ab]"
  // takes alpha and beta but not zeta.
  struct {
    const char *regexp;
    domain_enum kind;
    V want;
  } cases[] = {
      // Units newest first; each block's matches sorted by name; constants
      // and types are not variables.
      {nullptr,
       DOMAIN_SEARCH_VARIABLES,
       {"G a.c beta", "G b.c alpha", "G b.c zeta", "S b.c counter"}},
      {"^[ab]", DOMAIN_SEARCH_VARIABLES, {"G a.c beta", "G b.c alpha"}},
      {nullptr, DOMAIN_SEARCH_FUNCTIONS, {"S a.c helper", "G b.c main", "S b.c helper"}},
      {"elp", DOMAIN_SEARCH_FUNCTIONS, {"S a.c helper", "S b.c helper"}},
      {nullptr, DOMAIN_SEARCH_TYPES, {"S b.c count_t", "S b.c point"}},
      {"nomatch", DOMAIN_SEARCH_TYPES, {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(search(c.regexp, c.kind), c.want) << (c.regexp ? c.regexp : "(all)") << " " << c.kind;
  // A file list names files by their last component.
  EXPECT_EQ(search(nullptr, DOMAIN_SEARCH_FUNCTIONS, {"a.c"}), V{"S a.c helper"});
  EXPECT_EQ(search(nullptr, DOMAIN_SEARCH_FUNCTIONS, {"c.c"}), V{});
}

TEST_F(SearchTest, BadRequestsAreErrors)
{
  search_match *m = nullptr;
  // DOMAIN_VAR is a domain symbols are stored under, not one of the search classes, so it is
  // refused.
  EXPECT_EQ(error_of([&] { search_symbols(nullptr, DOMAIN_VAR, 0, nullptr, &m); }),
            "must search on specific domain");
  std::string msg =
      error_of([&] { search_symbols("a\\(", DOMAIN_SEARCH_FUNCTIONS, 0, nullptr, &m); });
  // Only the start of the message and the quoted expression are compared; the text between the
  // parentheses comes from the regexp library.
  EXPECT_EQ(msg.rfind("Invalid regexp (", 0), 0u) << msg;
  EXPECT_NE(msg.find("): a\\("), std::string::npos) << msg;
}

TEST_F(SearchTest, PartialSymtabsThatMayMatchAreReadIn)
{
  int expansions = 0;
  auto *pst = static_cast<partial_symtab *>(objfile_obstack_alloc(objf_, sizeof(partial_symtab)));
  // Fields not set below must read as zero, among them readin, which marks the symtab as still
  // unexpanded.
  std::memset(pst, 0, sizeof *pst);
  pst->filename = const_cast<char *>("lazy.c");
  pst->objfile = objf_;
  partial_symbol tmp;
  // The cache compares records byte by byte over their full size, so padding and unused fields
  // need a defined value as well.
  std::memset(&tmp, 0, sizeof tmp);
  symbol_init_language_specific(&tmp.ginfo, language_c);
  symbol_set_names(&tmp.ginfo, "lazy_fn", 7, objf_);
  tmp.domain = DOMAIN_VAR;
  tmp.aclass = LOC_FUNCTION_BLOCK;
  // Room must be made before the write through next. The offset is taken afterwards, but before
  // the append, so it is the index of the new entry.
  extend_psymbol_list(&objf_->static_psymbols);
  pst->statics_offset = static_cast<int>(objf_->static_psymbols.next - objf_->static_psymbols.list);
  *objf_->static_psymbols.next++ = static_cast<partial_symbol *>(
      const_cast<void *>(deprecated_bcache(&tmp, sizeof tmp, objf_->psymbol_cache)));
  pst->n_static_syms = 1;
  // read_symtab is a plain function pointer and cannot capture, so its lambda reaches the test's
  // state through this static function object.
  static std::function<void(partial_symtab *)> expand;
  expand = [&](partial_symtab *p) {
    expansions++;
    start_symtab(const_cast<char *>("lazy.c"), nullptr, 0x3000);
    add_function("lazy_fn", 0x3000, 0x3010, {}, &file_symbols);
    record_line(current_subfile, 1, 0x3000);
    // Storing the symtab and setting readin is what lets the second search below find lazy_fn
    // without another expansion.
    p->symtab = end_symtab(0x3100, objf_, 0);
    p->readin = 1;
  };
  pst->read_symtab = [](partial_symtab *p) { expand(p); };
  pst->next = objf_->psymtabs;
  objf_->psymtabs = pst;

  // Variables: the partial symtab holds none, so it stays unread.
  search(nullptr, DOMAIN_SEARCH_VARIABLES);
  EXPECT_EQ(expansions, 0);
  EXPECT_EQ(search("lazy", DOMAIN_SEARCH_FUNCTIONS), V{"S lazy.c lazy_fn"});
  EXPECT_EQ(expansions, 1);
  EXPECT_EQ(search("lazy", DOMAIN_SEARCH_FUNCTIONS), V{"S lazy.c lazy_fn"});
  EXPECT_EQ(expansions, 1);
  // The static object outlives this test, while its lambda refers to local variables, so it is
  // emptied here.
  expand = nullptr;
}

TEST_F(SearchTest, InfoCommandsPrintFilesStaticsAndTypes)
{
  symtab_symbol_info("^[hm]", DOMAIN_SEARCH_FUNCTIONS);
  // Static functions are marked as such and follow the global ones of their file. The expression
  // is quoted in the heading.
  EXPECT_EQ(out(), "All functions matching regular expression \"^[hm]\":\n"
                   "\nFile a.c:\nstatic <type unknown> helper;\n"
                   "\nFile b.c:\n<type unknown> main;\nstatic <type unknown> helper;\n");
  clear();
  symtab_symbol_info(nullptr, DOMAIN_SEARCH_VARIABLES);
  EXPECT_EQ(out(), "All defined variables:\n"
                   "\nFile a.c:\nint beta;\n"
                   "\nFile b.c:\nint alpha;\nint zeta;\nstatic int counter;\n");
  clear();
  symtab_symbol_info(nullptr, DOMAIN_SEARCH_TYPES);
  EXPECT_EQ(out(), "All defined types:\n\nFile b.c:\ntypedef int count_t;\nstruct point;\n");
}

// The completions of TEXT with the word starting at WORD_AT.
std::vector<std::string> complete(const char *text, size_t word_at)
{
  // Both arguments must point into one writable buffer, the word being a position within the text.
  std::string copy = text;
  char **list = make_symbol_completion_list(copy.data(), copy.data() + word_at);
  std::vector<std::string> v;
  // The list ends with a null pointer. The caller owns the strings as well as the array, so each
  // is freed after it is copied.
  for (char **p = list; p != nullptr && *p != nullptr; ++p) {
    v.push_back(*p);
    xfree(*p);
  }
  xfree(list);
  // Sorting makes the result independent of the order in which the tables are visited.
  std::sort(v.begin(), v.end());
  return v;
}

TEST_F(SearchTest, SymbolCompletion)
{
  // WORD_AT need not be where the symbol starts. In "print zeta" the symbol starts at 6 and the
  // word at 8, so the completion loses its first two letters and is "ta". In "print x+ze" the
  // operator ends the earlier name, so only "ze" is completed. Static functions of equal name each
  // give an entry, hence helper twice.
  struct {
    const char *text;
    size_t word_at;
    V want;
  } cases[] = {
      {"print he", 6, {"helper", "helper"}},
      {"print ze", 6, {"zeta"}},
      {"print a", 6, {"alpha"}},
      {"break b.c:mai", 10, {"main"}},
      {"print 'co", 7, {"count_t", "counter"}}, // inside a single-quoted name
      {"print \"co", 7, {}},                    // inside a string: nothing
      {"print zeta", 8, {"ta"}},                // the word starts later
      {"print x+ze", 8, {"zeta"}},
      {"print nomatch", 6, {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(complete(c.text, c.word_at), c.want) << c.text;
}

TEST_F(SearchTest, MinimalSymbolsWithoutDebugInformation)
{
  objfile *prog = read_fixture("symtab_nonpie");
  ASSERT_NE(prog, nullptr);
  // main and helper are functions of the built tables, so the program's
  // minimal symbols of those names count as described; util_twice is not.
  V functions = search("^\\(main\\|util_twice\\|helper\\)$", DOMAIN_SEARCH_FUNCTIONS);
  // Matches from minimal symbols come after all those from full symbols, whatever their names.
  EXPECT_EQ(functions, (V{"S a.c helper", "G b.c main", "S b.c helper", "M util_twice"}));
  // Without a function lacking debug information no minimal symbol is
  // listed at all.
  EXPECT_EQ(search("^\\(main\\|helper\\)$", DOMAIN_SEARCH_FUNCTIONS),
            (V{"S a.c helper", "G b.c main", "S b.c helper"}));
  V variables = search("_global$", DOMAIN_SEARCH_VARIABLES);
  EXPECT_EQ(variables, (V{"M initialised_global", "M uninitialised_global"}));
  // A minimal symbol with a variable symbol of its name is not listed.
  V with_debug = search("^\\(zeta\\|initialised_global\\)$", DOMAIN_SEARCH_VARIABLES);
  EXPECT_EQ(with_debug, (V{"G b.c zeta", "M initialised_global"}));
  // Completion draws on minimal symbols too: none of the built units has a symbol of this name.
  EXPECT_EQ(complete("print util_t", 6), V{"util_twice"});
}

} // namespace
