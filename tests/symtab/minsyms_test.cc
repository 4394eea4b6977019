// Minimal symbols recorded by hand into objfiles with made-up sections:
// the hashes, the collection in bunches, installation with its sorting and
// compaction, and the lookups by name and by pc with their precedence
// rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "tests/symtab/symtab_fixture.h"

namespace {

struct record {
  const char *name;
  CORE_ADDR address;
  minimal_symbol_kind kind;
  const char *filename;
  int section; // 0 text, 1 data, 2 bss, -1 none (absolute)
};

class MinsymsTest : public SymtabTest {
 protected:
  // Sections of every made-up objfile: text [0x1000, 0x2000), data
  // [0x3000, 0x3800), bss [0x3800, 0x4000).
  kox_section text_{}, data_{}, bss_{};
  kox_section *sect_[3] = {&text_, &data_, &bss_};

  void SetUp() override
  {
    SymtabTest::SetUp();
    const struct {
      kox_section *s;
      const char *name;
      CORE_ADDR vma;
      uint32_t size;
    } layout[] = {{&text_, ".text", 0x1000, 0x1000},
                  {&data_, ".data", 0x3000, 0x800},
                  {&bss_, ".bss", 0x3800, 0x800}};
    int index = 0;
    for (const auto &l : layout) {
      l.s->name = l.name;
      l.s->index = index++;
      l.s->vma = l.vma;
      l.s->size = l.size;
      l.s->flags = KOX_SEC_ALLOCATED;
    }
  }

  objfile *make_objfile()
  {
    objfile *o = allocate_objfile(nullptr, 0);
    o->sect_index_text = 0;
    o->sect_index_data = 1;
    o->sect_index_bss = 2;
    o->num_sections = 3;
    o->section_offsets = static_cast<CORE_ADDR *>(objfile_obstack_alloc(o, 3 * sizeof(CORE_ADDR)));
    auto *rows =
        static_cast<objfile_section *>(objfile_obstack_alloc(o, 3 * sizeof(objfile_section)));
    for (int i = 0; i < 3; i++) {
      o->section_offsets[i] = 0;
      rows[i] = objfile_section{static_cast<CORE_ADDR>(sect_[i]->vma),
                                static_cast<CORE_ADDR>(sect_[i]->vma + sect_[i]->size),
                                0,
                                sect_[i],
                                o,
                                0};
    }
    o->sections = rows;
    o->sections_end = rows + 3;
    return o;
  }

  // Records RECORDS into a fresh collection and installs them in O.
  void install(objfile *o, const std::vector<record> &records)
  {
    init_minimal_symbol_collection();
    cleanup *back_to = make_cleanup_discard_minimal_symbols();
    for (const record &r : records) {
      minimal_symbol *m =
          prim_record_minimal_symbol_and_info(r.name, r.address, r.kind, nullptr, r.section,
                                              r.section >= 0 ? sect_[r.section] : nullptr, o);
      if (m != nullptr && r.filename != nullptr)
        m->filename = const_cast<char *>(r.filename);
    }
    install_minimal_symbols(o);
    do_cleanups(back_to);
  }

  // A symbol of O named NAME, of LANGUAGE, DOMAIN and ACLASS, at ADDRESS.
  static symbol *make_symbol(objfile *o, const char *name, enum language language,
                             domain_enum domain, address_class aclass, CORE_ADDR address)
  {
    auto *sym = static_cast<symbol *>(objfile_obstack_alloc(o, sizeof(symbol)));
    std::memset(sym, 0, sizeof *sym);
    symbol_init_language_specific(&sym->ginfo, language);
    symbol_set_names(&sym->ginfo, name, static_cast<int>(std::strlen(name)), o);
    SYMBOL_DOMAIN(sym) = domain;
    SYMBOL_CLASS(sym) = aclass;
    SYMBOL_VALUE_ADDRESS(sym) = address;
    return sym;
  }

  static std::string name_of(const minimal_symbol *m)
  {
    return m != nullptr ? m->ginfo.name : "(null)";
  }
};

TEST_F(MinsymsTest, NameHashes)
{
  EXPECT_EQ(msymbol_hash(""), 0u);
  EXPECT_EQ(msymbol_hash("a"), static_cast<unsigned>('a' - 113));
  EXPECT_EQ(msymbol_hash("ab"), static_cast<unsigned>(('a' - 113) * 67 + 'b' - 113));
  // Characters count as signed bytes.
  EXPECT_EQ(msymbol_hash("\xe9"), static_cast<unsigned>(-23 - 113));
  EXPECT_EQ(msymbol_hash_iw("foo(int)"), msymbol_hash("foo"));
  EXPECT_EQ(msymbol_hash_iw(" f o\to (char, long)"), msymbol_hash("foo"));
  EXPECT_NE(msymbol_hash_iw("foobar"), msymbol_hash("foo"));
  // The hash of a measured name, taken several characters a step, is the
  // one-character formula's at every length and with signed bytes at
  // every position of a step.
  for (const char *name : {"", "a", "ab", "abc", "abcd", "abcde", "f_1999_49", "_ZN6shapes5scaleEi",
                           "\xe9t\xe9", "x\xff\x80y\xc3\xa9z", "\x80\x81\x82\x83\x84"})
    EXPECT_EQ(msymbol_hash_n(name, std::strlen(name)), msymbol_hash(name)) << name;
  // Names of every length to past three words, the last word partial or
  // whole, each with one signed byte at every position in turn and with
  // none.
  std::string long_name;
  for (int len = 1; len <= 27; len++) {
    long_name.push_back(static_cast<char>('A' + len * 7 % 58));
    for (int at = -1; at < len; at++) {
      std::string name = long_name;
      if (at >= 0)
        name[at] = static_cast<char>(0x80 + at * 5);
      EXPECT_EQ(msymbol_hash_n(name.data(), name.size()), msymbol_hash(name.c_str()))
          << len << " " << at;
    }
  }
  // Without regard to blanks, up to the first '(': the hash of the name's
  // other characters, for names to past three blocks of sixteen with a
  // blank, a control character that is no blank, a '(' or a signed byte at
  // every position, and with a second blank after each.
  auto iw_reference = [](const std::string &name) {
    std::string kept;
    for (char c : name) {
      if (c == '(')
        break;
      if (c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r')
        kept.push_back(c);
    }
    return msymbol_hash(kept.c_str());
  };
  std::string base;
  for (int len = 1; len <= 50; len++) {
    base.push_back(static_cast<char>('a' + len * 11 % 26));
    for (char special : {' ', '\t', '\x01', '(', '\xc3'})
      for (int at = 0; at < len; at++)
        for (int second = -1; second < len; second += 3) {
          std::string name = base;
          name[at] = special;
          if (second > at)
            name[second] = '\r';
          ASSERT_EQ(msymbol_hash_iw(name.c_str()), iw_reference(name))
              << len << " " << at << " " << int(special) << " " << second;
        }
  }
  const char *demangled = "std::map<std::__cxx11::basic_string<char, std::char_traits<char>, "
                          "std::allocator<char> >, int>::operator[](std::string const&)";
  EXPECT_EQ(msymbol_hash_iw(demangled), iw_reference(demangled));
}

TEST_F(MinsymsTest, MeasuredNamesHaveTheKeysOfTheTableOfNames)
{
  // A reader's measured name is keyed as the table keys the name, at
  // every length around the table's words, and as the table keys a longer
  // text that the name ends at its first zero.
  std::string name;
  for (int len = 0; len <= 26; len++) {
    symbol_name_key measured = symbol_name_key_of_measured(name.c_str(), len);
    symbol_name_key table = symbol_name_key_of(name.c_str(), len);
    EXPECT_EQ(measured.hash, table.hash) << len;
    EXPECT_EQ(measured.text_length, static_cast<size_t>(len));
    EXPECT_EQ(table.text_length, static_cast<size_t>(len));
    std::string longer = name + '\0' + "tail after the zero";
    symbol_name_key ended = symbol_name_key_of(longer.data(), static_cast<int>(longer.size()));
    EXPECT_EQ(ended.hash, measured.hash) << len;
    EXPECT_EQ(ended.text_length, static_cast<size_t>(len));
    // The key is the minimal symbols' hash of the text, which a minimal
    // symbol recorded with it takes as its own.
    EXPECT_EQ(measured.hash, msymbol_hash(name.c_str())) << len;
    name.push_back(static_cast<char>(len % 3 == 0 ? 0xe0 + len : 'a' + len * 5 % 26));
  }
  EXPECT_NE(symbol_name_key_of_measured("abcdefghij", 10).hash,
            symbol_name_key_of_measured("abcdefghik", 10).hash);
}

TEST_F(MinsymsTest, InstallationSortsAddressesOfAnySpan)
{
  // Addresses over the whole 32-bit range and ones that differ only in
  // their lowest or highest bits, recorded out of order, with runs of one
  // address under several names (and one name twice).
  const CORE_ADDR addresses[] = {0xfffffff0, 0x10,       0x80000000, 0x7fffffff, 0x00010000,
                                 0x1000,     0xfffffff1, 0x0,        0x80000001, 0x1000,
                                 0x00fff000, 0x01000000, 0x10,       0xfffffff0, 0x7ffffffe};
  const char *names[] = {"m", "b", "q", "p", "f", "d", "z", "a", "r", "c", "g", "h", "e", "n", "o"};
  std::vector<record> records;
  for (size_t i = 0; i < std::size(addresses); i++)
    records.push_back({names[i], addresses[i], MSYM_ABS, nullptr, -1});
  records.push_back({"m", 0xfffffff0, MSYM_ABS, nullptr, -1});
  objfile *o = make_objfile();
  install(o, records);

  ASSERT_EQ(o->minimal_symbol_count, static_cast<int>(std::size(addresses)));
  std::string order;
  for (int i = 0; i < o->minimal_symbol_count; i++) {
    order += o->msymbols[i].ginfo.name;
    if (i > 0) {
      EXPECT_LE(SYMBOL_VALUE_ADDRESS(&o->msymbols[i - 1]), SYMBOL_VALUE_ADDRESS(&o->msymbols[i]));
    }
  }
  EXPECT_EQ(order, "abecdfghopqrmnz");
  for (const char *name : names)
    EXPECT_EQ(name_of(lookup_minimal_symbol(name, nullptr, o)), name);
}

TEST_F(MinsymsTest, CollectionGrowsInBunchesOf127)
{
  objfile *o = make_objfile();
  init_minimal_symbol_collection();
  cleanup *back_to = make_cleanup_discard_minimal_symbols();
  std::vector<std::string> names;
  for (int i = 0; i < 128; i++)
    names.push_back("fn" + std::to_string(i));
  // Recorded from the highest address down, so installation has to sort.
  for (int i = 0; i < 127; i++)
    prim_record_minimal_symbol(names[i].c_str(), 0x1f00 - 16 * i, MSYM_TEXT, o);
  EXPECT_EQ(minimal_symbol_collection_count(), 127);
  prim_record_minimal_symbol(names[127].c_str(), 0x1f00 - 16 * 127, MSYM_TEXT, o);
  EXPECT_EQ(minimal_symbol_collection_count(), 128);
  install_minimal_symbols(o);
  do_cleanups(back_to);

  ASSERT_EQ(o->minimal_symbol_count, 128);
  EXPECT_EQ(o->stats.n_minsyms, 128);
  EXPECT_EQ(name_of(&o->msymbols[0]), "fn127");
  EXPECT_EQ(name_of(&o->msymbols[127]), "fn0");
  EXPECT_EQ(o->msymbols[128].ginfo.name, nullptr); // the terminator
  for (int i = 1; i < 128; i++)
    EXPECT_LT(SYMBOL_VALUE_ADDRESS(&o->msymbols[i - 1]), SYMBOL_VALUE_ADDRESS(&o->msymbols[i]));
  EXPECT_EQ(o->msymbols[5].ginfo.section, 0);
  for (const std::string &n : names)
    EXPECT_EQ(name_of(lookup_minimal_symbol(n.c_str(), nullptr, nullptr)), n);
  EXPECT_EQ(have_minimal_symbols(), 1);
}

TEST_F(MinsymsTest, EqualNameAndAddressCollapseKeepingAKnownKind)
{
  objfile *o = make_objfile();
  install(o, {{"twice", 0x1100, MSYM_TEXT, nullptr, 0},
              {"twice", 0x1100, MSYM_UNKNOWN, nullptr, 0},
              {"other", 0x1100, MSYM_TEXT, nullptr, 0},
              {"twice", 0x1200, MSYM_TEXT, nullptr, 0}});
  ASSERT_EQ(o->minimal_symbol_count, 3);
  EXPECT_EQ(name_of(&o->msymbols[0]), "other");
  EXPECT_EQ(name_of(&o->msymbols[1]), "twice");
  EXPECT_EQ(o->msymbols[1].type, MSYM_TEXT);
  EXPECT_EQ(SYMBOL_VALUE_ADDRESS(&o->msymbols[2]), 0x1200u);

  // A second installation merges with what the objfile already has.
  install(o, {{"later", 0x1050, MSYM_TEXT, nullptr, 0}, {"other", 0x1100, MSYM_TEXT, nullptr, 0}});
  ASSERT_EQ(o->minimal_symbol_count, 4);
  EXPECT_EQ(name_of(&o->msymbols[0]), "later");
  EXPECT_EQ(name_of(lookup_minimal_symbol("twice", nullptr, o)), "twice");
}

TEST_F(MinsymsTest, EqualRecordsKeepTheirOrderAcrossBunchesAndInstallations)
{
  // Installation takes the objfile's symbols first, then the bunches from
  // the newest back; of equal records (address and name) the last in that
  // order is kept.  "dup" is recorded in the first and in the second bunch
  // with different files; the first bunch's comes later and is kept.
  objfile *o = make_objfile();
  std::vector<std::string> names;
  for (int i = 0; i < 140; i++)
    names.push_back("filler" + std::to_string(i));
  std::vector<record> records;
  records.push_back({"dup", 0x1100, MSYM_FILE_TEXT, "first.c", 0});
  for (int i = 0; i < 140; i++)
    records.push_back(
        {names[i].c_str(), static_cast<CORE_ADDR>(0x1f00 - 8 * i), MSYM_TEXT, nullptr, 0});
  records.push_back({"dup", 0x1100, MSYM_FILE_TEXT, "second.c", 0});
  // Same address, other names: ordered by name whatever the recording order.
  records.push_back({"zeta", 0x1100, MSYM_TEXT, nullptr, 0});
  records.push_back({"alpha", 0x1100, MSYM_TEXT, nullptr, 0});
  install(o, records);

  ASSERT_EQ(o->minimal_symbol_count, 143);
  EXPECT_EQ(name_of(&o->msymbols[0]), "alpha");
  EXPECT_EQ(name_of(&o->msymbols[1]), "dup");
  EXPECT_STREQ(o->msymbols[1].filename, "first.c");
  EXPECT_EQ(name_of(&o->msymbols[2]), "zeta");
  for (int i = 3; i < 143; i++) {
    EXPECT_LE(SYMBOL_VALUE_ADDRESS(&o->msymbols[i - 1]), SYMBOL_VALUE_ADDRESS(&o->msymbols[i]));
    EXPECT_EQ(name_of(&o->msymbols[i]), names[142 - i]);
  }

  // A later installation's records come after the objfile's own: the
  // installed "dup" is now the earlier one and gives way.
  install(o, {{"dup", 0x1100, MSYM_FILE_TEXT, "third.c", 0}});
  ASSERT_EQ(o->minimal_symbol_count, 143);
  EXPECT_STREQ(o->msymbols[1].filename, "third.c");
}

TEST_F(MinsymsTest, RunsOfOneAddressAreOrderedByNameOfAnyLength)
{
  // Runs of one address as long as the short runs' sort goes and past
  // it, their names recorded out of order; one name is recorded twice,
  // and of the two, both in one bunch, the later one stays.
  const char *letters = "kcxagqembtoiwd";
  for (size_t n : {2u, 3u, 7u, 8u, 9u, 13u}) {
    objfile *o = make_objfile();
    std::vector<std::string> names;
    for (size_t i = 0; i < n; i++)
      names.push_back(std::string(1, letters[i]) + "_run");
    std::vector<record> records;
    records.push_back({"before", 0x1080, MSYM_TEXT, nullptr, 0});
    for (size_t i = 0; i < n; i++)
      records.push_back({names[i].c_str(), 0x1100, MSYM_TEXT, i == 1 ? "first.c" : nullptr, 0});
    records.push_back({names[1].c_str(), 0x1100, MSYM_TEXT, "second.c", 0});
    records.push_back({"after", 0x1000, MSYM_TEXT, nullptr, 0});
    install(o, records);

    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(o->minimal_symbol_count, static_cast<int>(n + 2)) << n;
    EXPECT_EQ(name_of(&o->msymbols[0]), "after");
    EXPECT_EQ(name_of(&o->msymbols[1]), "before");
    for (size_t i = 0; i < n; i++) {
      const minimal_symbol *m = &o->msymbols[i + 2];
      EXPECT_EQ(name_of(m), sorted[i]) << n << " " << i;
      EXPECT_STREQ(m->filename, name_of(m) == names[1] ? "second.c" : nullptr) << n;
    }
  }
}

TEST_F(MinsymsTest, CompilerMarkersAreNotRecorded)
{
  objfile *o = make_objfile();
  install(o, {{"gcc2_compiled.", 0x1000, MSYM_FILE_TEXT, nullptr, 0},
              {"gcc_compiled.", 0x1000, MSYM_FILE_TEXT, nullptr, 0},
              {"__gnu_compiled_c", 0x1000, MSYM_FILE_TEXT, nullptr, 0},
              {"gcc2_compiled.", 0x3000, MSYM_FILE_DATA, nullptr, 1}});
  ASSERT_EQ(o->minimal_symbol_count, 1);
  EXPECT_EQ(o->msymbols[0].type, MSYM_FILE_DATA);
}

TEST_F(MinsymsTest, RecordingByKindNeedsTheMainSectionIndexes)
{
  objfile *o = allocate_objfile(nullptr, 0);
  init_minimal_symbol_collection();
  cleanup *back_to = make_cleanup_discard_minimal_symbols();
  EXPECT_NE(internal_error_of([&] {
              prim_record_minimal_symbol("f", 1, MSYM_TEXT, o);
            }).find("sect_index_text not initialized"),
            std::string::npos);
  EXPECT_NE(internal_error_of([&] {
              prim_record_minimal_symbol("v", 1, MSYM_FILE_DATA, o);
            }).find("sect_index_data not initialized"),
            std::string::npos);
  // Bss takes its index unchecked, absolute symbols have none.
  minimal_symbol *b = prim_record_minimal_symbol("b", 1, MSYM_BSS, o);
  minimal_symbol *a = prim_record_minimal_symbol("a", 1, MSYM_ABS, o);
  EXPECT_EQ(b->ginfo.section, -1);
  EXPECT_EQ(a->ginfo.section, -1);
  o->sect_index_text = 0;
  o->sect_index_data = 1;
  EXPECT_EQ(prim_record_minimal_symbol("f", 1, MSYM_SOLIB_TRAMPOLINE, o)->ginfo.section, 0);
  EXPECT_EQ(prim_record_minimal_symbol("d", 1, MSYM_DATA, o)->ginfo.section, 1);
  do_cleanups(back_to);
}

TEST_F(MinsymsTest, ExternalSymbolsWinOverFileLocalOnesAndTrampolines)
{
  objfile *first = make_objfile();
  objfile *second = make_objfile();
  install(first, {{"shared_name", 0x1100, MSYM_FILE_TEXT, "a.c", 0},
                  {"local_or_stub", 0x1200, MSYM_SOLIB_TRAMPOLINE, nullptr, 0},
                  {"stub_only", 0x1300, MSYM_SOLIB_TRAMPOLINE, nullptr, 0},
                  {"per_file", 0x1400, MSYM_FILE_TEXT, "a.c", 0},
                  {"per_file", 0x1500, MSYM_FILE_TEXT, "b.c", 0}});
  install(second, {{"shared_name", 0x1800, MSYM_TEXT, nullptr, 0},
                   {"local_or_stub", 0x1900, MSYM_FILE_DATA, "c.c", 0}});

  minimal_symbol *m = lookup_minimal_symbol("shared_name", nullptr, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->type, MSYM_TEXT);
  EXPECT_EQ(SYMBOL_VALUE_ADDRESS(m), 0x1800u);
  // Restricted to the first objfile, the file-local one is all there is.
  EXPECT_EQ(lookup_minimal_symbol("shared_name", nullptr, first)->type, MSYM_FILE_TEXT);

  EXPECT_EQ(lookup_minimal_symbol("local_or_stub", nullptr, nullptr)->type, MSYM_FILE_DATA);
  EXPECT_EQ(lookup_minimal_symbol("stub_only", nullptr, nullptr)->type, MSYM_SOLIB_TRAMPOLINE);
  EXPECT_EQ(lookup_minimal_symbol("missing", nullptr, nullptr), nullptr);

  // A source file picks among file-local symbols by its last component.
  EXPECT_EQ(SYMBOL_VALUE_ADDRESS(lookup_minimal_symbol("per_file", "/src/dir/b.c", nullptr)),
            0x1500u);
  EXPECT_EQ(SYMBOL_VALUE_ADDRESS(lookup_minimal_symbol("per_file", "a.c", nullptr)), 0x1400u);
  EXPECT_EQ(lookup_minimal_symbol("per_file", "z.c", nullptr), nullptr);

  EXPECT_EQ(SYMBOL_VALUE_ADDRESS(lookup_minimal_symbol_text("shared_name", nullptr)), 0x1800u);
  EXPECT_EQ(lookup_minimal_symbol_text("shared_name", first)->type, MSYM_FILE_TEXT);
  EXPECT_EQ(lookup_minimal_symbol_text("local_or_stub", second), nullptr); // data
  EXPECT_EQ(lookup_minimal_symbol_solib_trampoline("local_or_stub", nullptr)->type,
            MSYM_SOLIB_TRAMPOLINE);
  EXPECT_EQ(lookup_minimal_symbol_solib_trampoline("shared_name", nullptr), nullptr);
}

// A symbol takes the section of the minimal symbol of its name only when
// it stands for a place in memory: a structure named as a function is
// (as "struct stat" and "stat" are), a constant or a register, lies in no
// section.
TEST_F(MinsymsTest, OnlySymbolsWithAPlaceTakeTheSectionOfTheirNamesake)
{
  objfile *o = make_objfile();
  install(o, {{"point", 0x1100, MSYM_TEXT, nullptr, 0}, {"total", 0x3100, MSYM_DATA, nullptr, 1}});
  auto make = [&](const char *name, domain_enum domain, address_class aclass) {
    // A variable is given its own place.
    return make_symbol(o, name, language_c, domain, aclass, aclass == LOC_STATIC ? 0x3100 : 0);
  };
  const struct {
    const char *name;
    domain_enum domain;
    address_class aclass;
    kox_section *section;
  } cases[] = {
      {"point", DOMAIN_VAR, LOC_FUNCTION_BLOCK, &text_},
      {"total", DOMAIN_VAR, LOC_STATIC, &data_},
      {"point", DOMAIN_LABEL, LOC_CODE_LABEL, &text_},
      {"point", DOMAIN_STRUCT, LOC_TYPE_NAME, nullptr},
      {"point", DOMAIN_VAR, LOC_TYPE_NAME, nullptr},
      {"total", DOMAIN_VAR, LOC_CONSTANT, nullptr},
      {"total", DOMAIN_VAR, LOC_IN_REGISTER, nullptr},
      {"total", DOMAIN_VAR, LOC_LOCAL, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " of class " + std::to_string(c.aclass));
    symbol *sym = fixup_symbol_section(make(c.name, c.domain, c.aclass), o);
    EXPECT_EQ(SYMBOL_KOX_SECTION(sym), c.section);
  }
}

// A variable takes the section of the minimal symbol of its name at its
// own address (by its linkage or its demangled name), even where that
// section is not the one its address lies in; a namesake elsewhere (a
// static of another file) gives it nothing, and the section that holds
// its address is taken instead.
TEST_F(MinsymsTest, AVariableTakesTheSectionOfItsNamesakeAtItsAddress)
{
  objfile *o = make_objfile();
  install(o, {{"counter", 0x3100, MSYM_FILE_DATA, "a.c", 1},
              {"placed", 0x3200, MSYM_DATA, nullptr, 2},
              {"_ZN6shapes5totalE", 0x3300, MSYM_DATA, nullptr, 2}});
  auto make = [&](const char *name, CORE_ADDR address) {
    return make_symbol(o, name, language_cplus, DOMAIN_VAR, LOC_STATIC, address);
  };
  const struct {
    const char *name;
    CORE_ADDR address;
    kox_section *section;
  } cases[] = {
      {"counter", 0x3100, &data_},      // its own minimal symbol
      {"counter", 0x3900, &bss_},       // b.c's, in .bss: a.c's is a namesake
      {"placed", 0x3200, &bss_},        // the minimal symbol's section counts
      {"shapes::total", 0x3300, &bss_}, // found by its demangled name
      {"shapes::total", 0x3410, &data_}, {"nowhere", 0x5000, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.address));
    symbol *sym = fixup_symbol_section(make(c.name, c.address), o);
    EXPECT_EQ(SYMBOL_KOX_SECTION(sym), c.section);
  }
}

// A lookup by linkage name passes over demangled names, and goes on to
// the objfiles after the first.
TEST_F(MinsymsTest, ALinkageLookupTakesNoDemangledName)
{
  objfile *first = make_objfile();
  objfile *second = make_objfile();
  install(first, {{"_ZN6shapes5scaleEi", 0x1100, MSYM_TEXT, nullptr, 0}});
  install(second, {{"binder_name", 0x3000, MSYM_DATA, nullptr, 1}});
  EXPECT_EQ(name_of(lookup_minimal_symbol_linkage("_ZN6shapes5scaleEi", nullptr)),
            "_ZN6shapes5scaleEi");
  EXPECT_EQ(lookup_minimal_symbol_linkage("shapes::scale(int)", nullptr), nullptr);
  EXPECT_EQ(name_of(lookup_minimal_symbol("shapes::scale(int)", nullptr, nullptr)),
            "_ZN6shapes5scaleEi");
  EXPECT_EQ(name_of(lookup_minimal_symbol_linkage("binder_name", nullptr)), "binder_name");
  EXPECT_EQ(lookup_minimal_symbol_linkage("binder_name", first), nullptr);
}

TEST_F(MinsymsTest, LookupByPc)
{
  objfile *o = make_objfile();
  install(o, {{"first_fn", 0x1100, MSYM_TEXT, nullptr, 0},
              {"second_fn", 0x1200, MSYM_TEXT, nullptr, 0},
              {"alias_a", 0x1300, MSYM_TEXT, nullptr, 0},
              {"alias_b", 0x1300, MSYM_FILE_TEXT, nullptr, 0},
              {"abs_value", 0x1400, MSYM_ABS, nullptr, -1},
              {"var", 0x3000, MSYM_DATA, nullptr, 1}});
  struct {
    CORE_ADDR pc;
    const char *expected;
  } cases[] = {
      {0x1000, "(null)"},                         // in .text, below every symbol
      {0x10ff, "(null)"},   {0x1100, "first_fn"}, // exactly at a symbol
      {0x11ff, "first_fn"}, {0x1250, "second_fn"},
      {0x1300, "alias_b"}, // the last of equal addresses (sorted by name)
      {0x1450, "alias_b"}, // only an absolute symbol lies between
      {0x1fff, "alias_b"}, // past the last code symbol, still in .text
      {0x2000, "(null)"},  // outside every section
      {0x3004, "var"},      {0x5000, "(null)"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(name_of(lookup_minimal_symbol_by_pc(c.pc)), c.expected) << std::hex << c.pc;

  // Within a section, symbols of another section are passed over.
  EXPECT_EQ(name_of(lookup_minimal_symbol_by_pc_section(0x3004, &text_)), "alias_b");
  EXPECT_EQ(name_of(lookup_minimal_symbol_by_pc_section(0x3004, &data_)), "var");
  EXPECT_EQ(name_of(lookup_minimal_symbol_by_pc_section(0x3004, nullptr)), "var");
}

TEST_F(MinsymsTest, NearestSymbolAcrossObjfiles)
{
  objfile *a = make_objfile();
  objfile *b = make_objfile();
  install(a, {{"in_a", 0x1100, MSYM_TEXT, nullptr, 0},
              {"shared_addr_a", 0x1600, MSYM_TEXT, nullptr, 0}});
  install(b, {{"in_b", 0x1400, MSYM_TEXT, nullptr, 0},
              {"shared_addr_b", 0x1600, MSYM_TEXT, nullptr, 0}});
  EXPECT_EQ(name_of(lookup_minimal_symbol_by_pc(0x1450)), "in_b");
  EXPECT_EQ(name_of(lookup_minimal_symbol_by_pc(0x1200)), "in_a");
  // Equal addresses in two objfiles: the first objfile wins.
  EXPECT_EQ(name_of(lookup_minimal_symbol_by_pc(0x1650)), "shared_addr_a");
}

TEST_F(MinsymsTest, TrampolineTargetIsTheCodeSymbolOfTheSameName)
{
  objfile *program = make_objfile();
  objfile *library = make_objfile();
  install(program, {{"lib_fn", 0x1100, MSYM_SOLIB_TRAMPOLINE, nullptr, 0},
                    {"own_fn", 0x1200, MSYM_TEXT, nullptr, 0},
                    {"unresolved_fn", 0x1300, MSYM_SOLIB_TRAMPOLINE, nullptr, 0}});
  install(library, {{"lib_fn", 0x1800, MSYM_TEXT, nullptr, 0}});
  EXPECT_EQ(name_of(lookup_solib_trampoline_symbol_by_pc(0x1104)), "lib_fn");
  EXPECT_EQ(lookup_solib_trampoline_symbol_by_pc(0x1204), nullptr);
  EXPECT_EQ(find_solib_trampoline_target(0x1104), 0x1800u);
  EXPECT_EQ(find_solib_trampoline_target(0x1204), 0u);
  EXPECT_EQ(find_solib_trampoline_target(0x1304), 0u);
}

TEST_F(MinsymsTest, CxxNamesAreDemangledOnceAndFoundByTheirBareName)
{
  objfile *o = make_objfile();
  install(o, {{"_ZN6shapes5scaleEi", 0x1100, MSYM_TEXT, nullptr, 0},
              {"_ZN6shapes5scaleEd", 0x1200, MSYM_TEXT, nullptr, 0},
              {"plain_c", 0x1300, MSYM_TEXT, nullptr, 0},
              {"plain_c", 0x3000, MSYM_DATA, nullptr, 1}});
  minimal_symbol *m = lookup_minimal_symbol("_ZN6shapes5scaleEi", nullptr, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(SYMBOL_DEMANGLED_NAME(m), "shapes::scale(int)");
  EXPECT_EQ(m->ginfo.language, language_cplus);
  EXPECT_STREQ(SYMBOL_NATURAL_NAME(m), "shapes::scale(int)");

  // By the demangled name, with or without the parameter list.
  EXPECT_EQ(lookup_minimal_symbol("shapes::scale(int)", nullptr, nullptr), m);
  EXPECT_EQ(lookup_minimal_symbol("shapes::scale(int )", nullptr, nullptr), m);
  minimal_symbol *any = lookup_minimal_symbol("shapes::scale", nullptr, nullptr);
  ASSERT_NE(any, nullptr);
  EXPECT_EQ(std::string(SYMBOL_DEMANGLED_NAME(any)).rfind("shapes::scale(", 0), 0u);
  EXPECT_STREQ(
      SYMBOL_DEMANGLED_NAME(lookup_minimal_symbol("shapes::scale(double)", nullptr, nullptr)),
      "shapes::scale(double)");

  // A C name has no demangled form and stays in the linkage-name table;
  // the two records of one name share a single copy of it.
  minimal_symbol *c_text = lookup_minimal_symbol_text("plain_c", nullptr);
  minimal_symbol *c_data = &o->msymbols[o->minimal_symbol_count - 1];
  ASSERT_NE(c_text, nullptr);
  EXPECT_EQ(SYMBOL_DEMANGLED_NAME(c_text), nullptr);
  EXPECT_EQ(c_text->ginfo.language, language_auto);
  EXPECT_STREQ(c_data->ginfo.name, "plain_c");
  EXPECT_EQ(c_data->ginfo.name, c_text->ginfo.name);
}

TEST_F(MinsymsTest, CxxNamesWaitUntilFirstReadAndAreMadeOnce)
{
  objfile *o = make_objfile();
  install(o, {{"_ZN6shapes5scaleEi", 0x1100, MSYM_TEXT, nullptr, 0},
              {"_ZN6shapes5scaleEi", 0x1200, MSYM_FILE_TEXT, "b.cc", 0},
              {"_ZN6shapes4areaEv", 0x1300, MSYM_TEXT, nullptr, 0},
              {"_ZN6shapes5scaleEf", 0x1400, MSYM_TEXT, nullptr, 0},
              {"plain_c", 0x1500, MSYM_TEXT, nullptr, 0}});
  ASSERT_EQ(o->minimal_symbol_count, 5);
  minimal_symbol *first = &o->msymbols[0], *second = &o->msymbols[1];
  minimal_symbol *area = &o->msymbols[2], *by_float = &o->msymbols[3];
  // The first "_Z" name is made at installation (it tells the C++ ABI);
  // the others wait, the C name has nothing to wait for.
  EXPECT_FALSE(symbol_name_waits(&first->ginfo));
  EXPECT_TRUE(symbol_name_waits(&second->ginfo));
  EXPECT_TRUE(symbol_name_waits(&area->ginfo));
  EXPECT_TRUE(symbol_name_waits(&by_float->ginfo));
  EXPECT_FALSE(symbol_name_waits(&o->msymbols[4].ginfo));
  EXPECT_NE(o->msymbols_unhashed, nullptr);

  // Each way of reading a record's names makes them, and its language.
  EXPECT_EQ(SYMBOL_LANGUAGE(area), language_cplus);
  EXPECT_FALSE(symbol_name_waits(&area->ginfo));
  EXPECT_STREQ(SYMBOL_DEMANGLED_NAME(area), "shapes::area()");
  EXPECT_STREQ(SYMBOL_SEARCH_NAME(by_float), "shapes::scale(float)");
  EXPECT_EQ(by_float->ginfo.language, language_cplus);
  // The second record of a name takes the one copy the first made.
  EXPECT_STREQ(SYMBOL_PRINT_NAME(second), "shapes::scale(int)");
  EXPECT_EQ(second->ginfo.demangled_name, first->ginfo.demangled_name);
  EXPECT_EQ(second->ginfo.name, first->ginfo.name);
}

TEST_F(MinsymsTest, LookupsByDemangledNamesAnswerAsWhenEveryNameIsMade)
{
  // C++ names of every kind of record, several of which match a lookup
  // (by their linkage or their demangled names, as file-local records of
  // two files, as trampolines), among many that match none: each lookup
  // from a table still waiting for most names must pick the record that
  // the table of every name picks.
  std::vector<record> records = {
      {"_Z4twini", 0x1100, MSYM_TEXT, nullptr, 0},
      {"_Z4twind", 0x1110, MSYM_TEXT, nullptr, 0},
      {"twin", 0x3000, MSYM_DATA, nullptr, 1},
      {"_Z5localv", 0x1200, MSYM_FILE_TEXT, "a.cc", 0},
      // The lowest "_Z" name, made at installation: the table holds it.
      {"_Z5locali", 0x1050, MSYM_FILE_TEXT, "b.cc", 0},
      {"_Z4stubv", 0x1300, MSYM_SOLIB_TRAMPOLINE, nullptr, 0},
      {"_Z4stubi", 0x1310, MSYM_FILE_TEXT, "a.cc", 0},
      {"_ZN2ns4stubE", 0x3010, MSYM_FILE_DATA, "a.cc", 1},
      {"_ZN2ns4twinEv", 0x1400, MSYM_TEXT, nullptr, 0},
      {"_ZN9__gnu_cxx4twinEv", 0x1410, MSYM_TEXT, nullptr, 0},
      {"_Z6twinnyv", 0x1420, MSYM_TEXT, nullptr, 0},
      {"_ZN2ns5inner4twinEv", 0x1430, MSYM_FILE_TEXT, "a.cc", 0},
      {"_ZN2ns1AC1Ev", 0x1440, MSYM_TEXT, nullptr, 0},
      {"_ZN2ns1AC2Ev", 0x1440, MSYM_TEXT, nullptr, 0},
      {"_ZTVN2ns1AE", 0x3020, MSYM_DATA, nullptr, 1},
  };
  std::vector<std::string> fillers;
  for (int i = 0; i < 64; i++) {
    char text[32];
    std::snprintf(text, sizeof text, "_ZN6filler3f%02dEv", i);
    fillers.push_back(text);
  }
  for (size_t i = 0; i < fillers.size(); i++)
    records.push_back(
        {fillers[i].c_str(), static_cast<CORE_ADDR>(0x1800 + 8 * i), MSYM_TEXT, nullptr, 0});
  objfile *waiting = make_objfile();
  install(waiting, records);
  objfile *made = make_objfile();
  install(made, records);
  // A lookup without a clue makes every name.
  EXPECT_EQ(lookup_minimal_symbol("no such name", nullptr, made), nullptr);
  ASSERT_EQ(made->msymbols_unhashed, nullptr);
  for (int i = 0; i < made->minimal_symbol_count; i++)
    ASSERT_FALSE(symbol_name_waits(&made->msymbols[i].ginfo)) << i;

  auto same_answer = [&](const char *name, const char *sfile) {
    SCOPED_TRACE(std::string(name) + (sfile != nullptr ? std::string(" in ") + sfile : ""));
    minimal_symbol *w = lookup_minimal_symbol(name, sfile, waiting);
    minimal_symbol *m = lookup_minimal_symbol(name, sfile, made);
    EXPECT_EQ(w == nullptr, m == nullptr);
    if (w != nullptr && m != nullptr) {
      EXPECT_EQ(w - waiting->msymbols, m - made->msymbols);
    }
    return m;
  };
  // Lookups whose clue few names hold answer from the table as it is.
  const struct {
    const char *name;
    const char *sfile;
    CORE_ADDR expected; // 0: none
  } clued[] = {
      {"twin", nullptr, 0x3000},
      {"_Z4twind", nullptr, 0x1110},
      {"local", nullptr, 0x1050},
      {"local", "b.cc", 0x1050},
      {"stub", nullptr, 0x1310},
      {"stub", "z.cc", 0x1300},
      {"ns::stub", nullptr, 0x3010},
      {"ns::twin", nullptr, 0x1400},
      {"__gnu_cxx::twin", nullptr, 0x1410},
      {"twinny", nullptr, 0x1420},
      {"ns::inner::twin", nullptr, 0x1430},
      {"ns::A::A", nullptr, 0x1440},
      {"missing", nullptr, 0},
      {"ns::missing", nullptr, 0},
      {"filler::f07", nullptr, 0x1838},
      {"f07", nullptr, 0},
  };
  for (const auto &c : clued) {
    minimal_symbol *m = same_answer(c.name, c.sfile);
    EXPECT_EQ(m != nullptr ? SYMBOL_VALUE_ADDRESS(m) : 0, c.expected) << c.name;
  }
  // A namespace's name, which most names hold but whose shapes rule out,
  // leaves them waiting too.
  for (const char *name : {"filler", "ns", "ns::inner"})
    EXPECT_EQ(same_answer(name, nullptr), nullptr) << name;
  int still_waiting = 0;
  for (int i = 0; i < waiting->minimal_symbol_count; i++)
    still_waiting += symbol_name_waits(&waiting->msymbols[i].ginfo);
  EXPECT_GT(still_waiting, 50);
  EXPECT_NE(waiting->msymbols_unhashed, nullptr);
  // Names with parameter lists complete the table; the answers stay those
  // of the table of every name.
  for (const char *name : {"twin(int)", "twin (double)", "ns::A::A()", "twin", "filler::f63"})
    same_answer(name, nullptr);
  EXPECT_EQ(waiting->msymbols_unhashed, nullptr);
}

} // namespace
