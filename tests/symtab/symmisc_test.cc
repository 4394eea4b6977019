// The symbol-table maintenance dumps over tables built with the builder:
// full and partial symbol dumps, the symtab and partial-symtab listings
// with their name filters, the consistency check and the statistics.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/symbols/bcache.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/symmisc.h"
#include "tests/symtab/symbuild_fixture.h"

namespace {

// Builds one small compilation unit, dump.c with dump.h, then runs the maintenance commands on it
// and compares the text they print. Commands that take a file name write to dump_path_ and are
// read back with dumped(); the listings are read from out(), which has to be cleared between runs
// because it accumulates. Tests that need partial symtabs add them with add_psymtab before running
// a command. Expected fragments stop at "0x" where a host pointer follows, since its value differs
// from run to run.
class SymmiscTest : public SymbuildTest {
 protected:
  void SetUp() override
  {
    SymbuildTest::SetUp();
    char path[] = "/tmp/kiv-symmisc-XXXXXX";
    // Only the unique name is needed, so the descriptor is closed at once and the dump command
    // opens the file by name.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    dump_path_ = path;

    type *int_type = init_type(TYPE_CODE_INT, 4, 0, "int", objf_);
    // The unit starts at 0x1000 here and ends at the 0x1100 given to end_symtab, which yields the
    // range 0x1000..0x1100 in the dump.
    start_symtab(const_cast<char *>("dump.c"), "/work/src", 0x1000);
    symbol *counter = make_symbol("counter", DOMAIN_VAR, LOC_STATIC, 0x8000);
    SYMBOL_TYPE(counter) = int_type;
    add_symbol_to_list(counter, &global_symbols);
    symbol *limit = make_symbol("LIMIT", DOMAIN_VAR, LOC_CONSTANT, 42);
    SYMBOL_TYPE(limit) = int_type;
    add_symbol_to_list(limit, &file_symbols);
    // No type is set, so the dump shows the bare name, where counter is preceded by "int". The
    // symbols i, r and out are left untyped in the same way.
    add_symbol_to_list(make_symbol("gone", DOMAIN_VAR, LOC_OPTIMIZED_AWAY), &file_symbols);
    symbol *arg = make_symbol("n", DOMAIN_VAR, LOC_ARGUMENT, 8);
    SYMBOL_TYPE(arg) = int_type;
    // The offset is kept as an unsigned address and dumped as 0xfffffffc, not as -4.
    symbol *local = make_symbol("i", DOMAIN_VAR, LOC_LOCAL, 0xfffffffc);
    symbol *reg = make_symbol("r", DOMAIN_VAR, LOC_BASEREG, 16);
    // The register number is stored apart from the value 16, and the dump joins them as "0x10 from
    // register 5".
    SYMBOL_BASEREG(reg) = 5;
    symbol *label = make_symbol("out", DOMAIN_LABEL, LOC_CODE_LABEL, 0x1040);
    add_function("work", 0x1000, 0x1080, {arg, local, reg, label});
    // 70000 does not fit in 16 bits; a line number narrowed to that width would come out as 4464.
    record_lines({{10, 0x1000}, {70000, 0x1010}, {0, 0x1080}});
    // Lines recorded from here on belong to dump.h, because record_lines writes to the current
    // subfile. It gets its own symtab and line table but shares the blockvector of dump.c.
    start_subfile("dump.h", "/work/src");
    record_lines({{3, 0x1080}});
    st_ = end_symtab(0x1100, objf_, 0);
    ASSERT_NE(st_, nullptr);
  }
  void TearDown() override
  {
    unlink(dump_path_.c_str());
    SymbuildTest::TearDown();
  }

  // Reads the file afresh on each call, so a test can dump several times and look at each result.
  std::string dumped()
  {
    std::ifstream in(dump_path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Adds a partial symtab for FILENAME listing the global GLOBAL_NAME.
  partial_symtab *add_psymtab(const char *filename, const char *global_name, CORE_ADDR low,
                              CORE_ADDR high, symtab *st)
  {
    // Lives on the objfile's pool and is never freed singly. The zeroing below also supplies the
    // empty parts of the listings: no dependencies, no static symbols and a null full name.
    auto *pst = static_cast<partial_symtab *>(objfile_obstack_alloc(objf_, sizeof(partial_symtab)));
    std::memset(pst, 0, sizeof *pst);
    pst->filename = objfile_obstack_savestring(objf_, filename, std::strlen(filename));
    pst->objfile = objf_;
    pst->textlow = low;
    pst->texthigh = high;
    pst->symtab = st;
    // A partial symtab counts as read in exactly when it has a full symtab; passing null keeps it
    // unexpanded.
    pst->readin = st != nullptr;
    partial_symbol tmp;
    // The whole object, padding included, must be zeroed because the cache compares entries byte
    // by byte. Stray bytes would make equal symbols look different.
    std::memset(&tmp, 0, sizeof tmp);
    symbol_init_language_specific(&tmp.ginfo, language_c);
    symbol_set_names(&tmp.ginfo, global_name, static_cast<int>(std::strlen(global_name)), objf_);
    tmp.domain = DOMAIN_VAR;
    tmp.aclass = LOC_STATIC;
    tmp.ginfo.value.address = 0x8000;
    psymbol_list &l = objf_->global_psymbols;
    // Room is made before the store, also for the first symbol, when there is no list yet.
    if (l.list == nullptr || l.next >= l.list + l.size)
      extend_psymbol_list(&l);
    // Kept as an index because the list may move when it grows, and taken before next advances.
    // The first call in a test gives 0 and the second gives 1.
    pst->globals_offset = static_cast<int>(l.next - l.list);
    *l.next++ = static_cast<partial_symbol *>(
        const_cast<void *>(deprecated_bcache(&tmp, sizeof tmp, objf_->psymbol_cache)));
    pst->n_global_syms = 1;
    // Pushed on the front, so commands that walk the list meet the most recently added partial
    // symtab first.
    pst->next = objf_->psymtabs;
    objf_->psymtabs = pst;
    return pst;
  }

  static void expect_has(const std::string &text, const std::string &want)
  {
    // Not fatal, so a loop over many fragments reports each one that is missing, along with the
    // full text.
    EXPECT_NE(text.find(want), std::string::npos) << "missing: " << want << "\nin:\n" << text;
  }

  std::string dump_path_;
  // Lives on the objfile's storage, so TearDown does not free it.
  symtab *st_ = nullptr;
};

TEST_F(SymmiscTest, FullSymbolDump)
{
  maintenance_print_symbols(const_cast<char *>(dump_path_.c_str()), 0);
  std::string text = dumped();
  // The growing indentation in front of the block numbers follows their nesting: the static block
  // lies inside the global one, and the block of work inside the static one.
  for (const char *want : {
           "\nSymtab for file dump.c\nCompilation directory is /work/src\n"
           "Read from object file <<anonymous objfile>> (0x",
           "Language: c\n",
           "\nLine table:\n\n line 10 at 0x1000\n line 70000 at 0x1010\n line 0 at 0x1080\n",
           "\nBlockvector:\n\nblock #000, object at 0x",
           ", 1 syms/buckets in 0x1000..0x1100\n",
           "int counter; static at 0x8000\n",
           "int LIMIT; const 42 (0x2a)\n",
           "gone optimized out\n",
           "  block #001, object at ",
           "    block #002, object at ",
           ", 4 syms/buckets in 0x1000..0x1080, function work\n",
           "     int n; arg at offset 0x8\n",
           "     i local at offset 0xfffffffc\n",
           "     r local at 0x10 from register 5\n",
           "     label out at 0x1040\n",
           "work block object 0x",
           "\nSymtab for file dump.h\n",
           "\nBlockvector same as previous symtab\n\n",
       })
    expect_has(text, want);

  // Restricted to one file.
  std::string args = dump_path_ + " dump.h";
  // Same output path as before. The check that dump.c is absent also depends on this dump
  // replacing the earlier contents.
  maintenance_print_symbols(const_cast<char *>(args.c_str()), 0);
  text = dumped();
  expect_has(text, "Symtab for file dump.h");
  EXPECT_EQ(text.find("Symtab for file dump.c"), std::string::npos);
}

TEST_F(SymmiscTest, DumpArgumentErrors)
{
  struct {
    void (*dump)(char *, int);
    const char *usage;
  } cases[] = {
      {maintenance_print_symbols,
       "Arguments missing: an output file name and an optional symbol file name"},
      {maintenance_print_psymbols,
       "print-psymbols takes an output file name and optional symbol file name"},
      {maintenance_print_msymbols,
       "print-msymbols takes an output file name and optional symbol file name"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(error_of([&] { c.dump(nullptr, 0); }), c.usage);
    std::string msg = error_of([&] { c.dump(const_cast<char *>("/nonexistent-dir/out"), 0); });
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the message is the system's own error text.
    EXPECT_EQ(msg.rfind("/nonexistent-dir/out: ", 0), 0u) << msg;
  }
}

TEST_F(SymmiscTest, PartialSymbolDumpAndListing)
{
  add_psymtab("lazy.c", "lazy_var", 0x4000, 0x4100, nullptr);
  maintenance_print_psymbols(const_cast<char *>(dump_path_.c_str()), 0);
  std::string text = dumped();
  for (const char *want : {
           "\nPartial symtab for source file lazy.c (object 0x",
           "  Read from object file <<anonymous objfile>> (0x",
           "  Symbols cover text addresses 0x4000-0x4100\n",
           "  Depends on 0 other partial symtabs.\n",
           "  Global partial symbols:\n    `lazy_var', static, 0x8000\n",
       })
    expect_has(text, want);
  // A heading is printed only for a list that has symbols, and add_psymtab adds none to the static
  // list.
  EXPECT_EQ(text.find("Static partial symbols"), std::string::npos);

  maintenance_info_psymtabs(nullptr, 0);
  std::string listing = out();
  expect_has(listing, "{ objfile <<anonymous objfile>> ((struct objfile *) 0x");
  expect_has(listing, "  { psymtab lazy.c ((struct partial_symtab *) 0x");
  expect_has(listing, "    readin no\n    fullname (null)\n    text addresses 0x4000 -- 0x4100\n"
                      "    globals (* (struct partial_symbol **) 0x");
  // The 1 after the @ is the number of global symbols, starting at this partial symtab's offset in
  // the shared list.
  expect_has(listing, " @ 1)\n    statics (none)\n    dependencies (none)\n  }\n}\n");

  clear();
  maintenance_info_psymtabs(const_cast<char *>("^nomatch"), 0);
  // When nothing matches, the line for the objfile is left out too.
  EXPECT_EQ(out(), "");
}

TEST_F(SymmiscTest, SymtabListingAndItsFilter)
{
  // Null and the empty string both mean no filter. The pattern is searched for anywhere in the
  // name unless anchored, so "h$" selects only dump.h and "^dump" selects both.
  struct {
    const char *regexp;
    bool dump_c, dump_h;
  } cases[] = {
      {nullptr, true, true}, {"", true, true},      {"\\.c$", true, false},
      {"h$", false, true},   {"zzz", false, false}, {"^dump", true, true},
  };
  for (const auto &c : cases) {
    clear();
    maintenance_info_symtabs(const_cast<char *>(c.regexp), 0);
    std::string listing = out();
    EXPECT_EQ(listing.find("{ symtab dump.c ") != std::string::npos, c.dump_c) << c.regexp;
    EXPECT_EQ(listing.find("{ symtab dump.h ") != std::string::npos, c.dump_h) << c.regexp;
    // The objfile line appears as soon as one of its symtabs matches, and not for "zzz".
    EXPECT_EQ(listing.find("{ objfile ") != std::string::npos, c.dump_c || c.dump_h);
  }
  clear();
  maintenance_info_symtabs(nullptr, 0);
  expect_has(out(), "    dirname /work/src\n    fullname (null)\n    blockvector ((struct "
                    "blockvector *) 0x");
  expect_has(out(), ") (primary)\n    debugformat unknown\n  }\n");
}

TEST_F(SymmiscTest, BadRegularExpressionsAreReportedNotFatal)
{
  // An unclosed group, bracket and repeat count, written in basic syntax, where the backslash
  // gives the parenthesis and the brace their special meaning.
  for (const char *bad : {"a\\(", "[z", "x\\{1"}) {
    std::string msg = error_of([&] { maintenance_info_symtabs(const_cast<char *>(bad), 0); });
    EXPECT_EQ(msg.rfind("Invalid regexp: ", 0), 0u) << bad << ": " << msg;
    msg = error_of([&] { maintenance_info_psymtabs(const_cast<char *>(bad), 0); });
    EXPECT_EQ(msg.rfind("Invalid regexp: ", 0), 0u) << bad << ": " << msg;
  }
  // Nothing was left half-done: the listing still works.
  clear();
  maintenance_info_symtabs(const_cast<char *>("dump"), 0);
  expect_has(out(), "{ symtab dump.c ");
}

TEST_F(SymmiscTest, ConsistencyCheck)
{
  // Consistent: the global is in the symtab's global block, the range
  // inside its unit.
  add_psymtab("dump.c", "counter", 0x1000, 0x1100, st_);
  maintenance_check_symtabs(nullptr, 0);
  EXPECT_EQ(out(), "");

  // Wrong in two ways: the symbol is missing from the global block, and the range reaches past
  // both ends of 0x1000 - 0x1100.
  add_psymtab("dump.c", "phantom", 0x0f00, 0x1200, st_);
  // Low and high are swapped, while the symbol itself exists, so only the range is reported.
  add_psymtab("dump.c", "counter", 0x1100, 0x1000, st_);
  clear();
  maintenance_check_symtabs(nullptr, 0);
  // The messages run from the last partial symtab added to the first, which is why the swapped
  // range precedes phantom. The consistent one adds no line.
  EXPECT_EQ(out(), "Psymtab dump.c covers bad range 0x1100 - 0x1000\n"
                   "Global symbol `phantom' only found in dump.c psymtab\n"
                   "Psymtab dump.c covers 0xf00 - 0x1200 but symtab covers only 0x1000 - 0x1100\n");
}

TEST_F(SymmiscTest, ObjfileListingAndStatistics)
{
  add_psymtab("lazy.c", "lazy_var", 0x4000, 0x4100, nullptr);
  maintenance_print_objfiles(nullptr, 0);
  std::string text = out();
  expect_has(text, "\nObject file <<anonymous objfile>>:  Objfile at 0x");
  expect_has(text, "Psymtabs:\nlazy.c at 0x");
  expect_has(text, "Symtabs:\ndump.c at 0x");
  EXPECT_EQ(text.find("NOT ON CHAIN"), std::string::npos);

  clear();
  // Both files have line tables, but they share one blockvector, which is counted once. Only
  // lazy.c counts as not yet expanded.
  print_objfile_statistics();
  text = out();
  expect_has(text, "  Number of psym tables (not yet expanded): 1\n"
                   "  Number of symbol tables: 2\n"
                   "  Number of symbol tables with line tables: 2\n"
                   "  Number of symbol tables with blockvectors: 1\n");
}

// A partial-symbol list trimmed to its symbols keeps them in order with
// its next slot after them, and grows again from there; an empty list and
// one already full are left as they are.
TEST(PsymbolLists, TrimmedListKeepsItsSymbolsAndGrowsAgain)
{
  psymbol_list l{};
  // Trimming a list that was never allocated must leave it null.
  trim_psymbol_list(&l);
  EXPECT_EQ(l.list, nullptr);
  std::vector<partial_symbol *> want;
  auto add = [&](int i) {
    if (l.list == nullptr || l.next >= l.list + l.size)
      extend_psymbol_list(&l);
    // Made-up, distinct, non-null values starting at 16. They are only stored and compared, never
    // followed.
    auto *p = reinterpret_cast<partial_symbol *>(static_cast<uintptr_t>(16 * (i + 1)));
    *l.next++ = p;
    want.push_back(p);
  };
  // Built anew from the list's current bounds on each call, because growing or trimming may move
  // the storage.
  auto held = [&] { return std::vector<partial_symbol *>(l.list, l.next); };
  for (int i = 0; i < 300; i++)
    add(i);
  // This is the capacity, not the 300 symbols held, so the trim below has 210 unused slots to give
  // back.
  EXPECT_EQ(l.size, 510);
  trim_psymbol_list(&l);
  EXPECT_EQ(l.size, 300);
  EXPECT_EQ(held(), want);
  trim_psymbol_list(&l);
  EXPECT_EQ(l.size, 300);
  EXPECT_EQ(held(), want);
  // The trimmed list is full, so one more symbol forces growth, which doubles the size from 300 to
  // 600.
  add(300);
  EXPECT_EQ(l.size, 600);
  EXPECT_EQ(held(), want);
  // No objfile owns this list, so the test frees it itself.
  xfree(l.list);
}

} // namespace
