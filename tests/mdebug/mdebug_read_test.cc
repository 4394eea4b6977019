// The mdebug reader over tables made in memory.  No vector of the
// object-file library opens ECOFF files, so the ECOFF reader is reached by
// giving an i386 ELF program a copy of its vector that calls itself ECOFF
// (flavour 3) and whose back-end data is a swap table reading the tables
// of the test; the dynamic-symbol pass is fed sections made here.

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "debugger/symbols/block.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/mdebug/mdebug-format.h"
#include "debugger/symbols/readers/mdebug/mdebug-internal.h"
#include "debugger/symbols/readers/mdebug/mdebugread.h"
#include "debugger/symbols/readers/elf/elfread.h"
#include "debugger/symbols/readers/mdebug/mipsread.h"
#include "debugger/symbols/readers/stabs/stabsread.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "kox/kox.h"
#include "utility/xstrdup.h"
#include "tests/types/types_fixture.h"

namespace {

// Bits above the low 16 are dropped. 0x7009 becomes 09 70 in little-endian order and 70 09 in
// big-endian order.
void put16(std::vector<unsigned char> &b, uint32_t v, bool big)
{
  for (int i = 0; i < 2; i++)
    b.push_back(static_cast<unsigned char>(v >> (big ? 8 - 8 * i : 8 * i)));
}
// The shifts run 0, 8, 16, 24 for little-endian and 24, 16, 8, 0 for big-endian, so the loop
// appends the bytes in file order either way.
void put32(std::vector<unsigned char> &b, uint32_t v, bool big)
{
  for (int i = 0; i < 4; i++)
    b.push_back(static_cast<unsigned char>(v >> (big ? 24 - 8 * i : 8 * i)));
}

// The tables of a few files in the 32-bit layout.
struct Tables {
  // One local symbol before packing. bytes() joins st, sc and index into a single word without
  // masking them, so st must fit 6 bits, sc 5 bits and index 20 bits, or they spill into each
  // other.
  struct Sym {
    uint32_t iss, value, st, sc, index;
  };
  // The tables of one source file, with indexes counted from the start of that file. bytes() later
  // joins the files and gives each descriptor the base of its share, so nothing here needs to know
  // about the other files.
  struct File {
    std::string name;
    std::vector<Sym> syms;
    std::vector<uint32_t> aux;
    std::vector<int32_t> rfds;
    int lang = 1;
    uint32_t adr = 0;
    // Starts with one NUL, so offset 0 is the empty name and the first string added lands at
    // offset 1.
    std::string strings = std::string(1, '\0');
    // Returns the offset at which the string begins. A File must add its own name before any other
    // string, because bytes() gives each descriptor name offset 1. Equal strings are stored again,
    // not shared.
    uint32_t str(const std::string &s)
    {
      uint32_t at = static_cast<uint32_t>(strings.size());
      strings += s + '\0';
      return at;
    }
    // An empty name uses offset 0 and adds no string. The returned index lets a caller point an
    // end symbol back at its start, or patch the start once the end is known.
    uint32_t sym(const std::string &n, uint32_t value, uint32_t st, uint32_t sc,
                 uint32_t index = indexNil)
    {
      syms.push_back({n.empty() ? 0 : str(n), value, st, sc, index});
      return static_cast<uint32_t>(syms.size() - 1);
    }
    // Packs a type record in its little-endian form: the basic type in bits 2 to 7 and the first
    // qualifier in bits 8 to 11. Bits 0 and 1, the bitfield and continuation flags, stay clear.
    uint32_t tir(uint32_t bt, uint32_t tq0 = 0)
    {
      aux.push_back(bt << 2 | tq0 << 8);
      return static_cast<uint32_t>(aux.size() - 1);
    }
    // Adds a raw auxiliary word, such as the symbol index where a procedure ends. The index
    // returned lets the caller fill the word in later.
    uint32_t word(uint32_t w)
    {
      aux.push_back(w);
      return static_cast<uint32_t>(aux.size() - 1);
    }
  };
  // An external symbol. ifd is the number of the file it belongs to, and bytes() writes it
  // unchecked, so a test can name a file that does not exist.
  struct Ext {
    int ifd;
    std::string name;
    uint32_t value, st, sc, index;
  };
  std::vector<File> files;
  std::vector<Ext> exts;
  bool big = false;

  // Builds the whole image: first it joins the files' tables into one table per kind, then it
  // works out where each table lands behind the header, and last it writes the header and the
  // tables in that same order.
  std::vector<unsigned char> bytes() const
  {
    // The external string space also begins with a NUL, so the first external name is at offset 1.
    std::vector<unsigned char> syms, aux, ss, fdrs, rfds, exts_b, ssext(1, 0);
    for (const File &f : files) {
      // Taken before this file's entries are added, so these are its base indexes. Symbols take 12
      // bytes each and auxiliary entries 4. In two_files() the first file has 12 symbols, so the
      // second one's base is 12.
      uint32_t isym = static_cast<uint32_t>(syms.size() / 12), iaux = aux.size() / 4;
      uint32_t iss = ss.size(), irfd = rfds.size() / 4;
      for (const Sym &s : f.syms) {
        put32(syms, s.iss, big);
        put32(syms, s.value, big);
        // The order of the bit fields flips with the byte order: st sits in the lowest bits of a
        // little-endian word and in the highest bits of a big-endian one. One bit between sc and
        // index stays 0.
        put32(syms, big ? (s.st << 26 | s.sc << 21 | s.index) : (s.st | s.sc << 6 | s.index << 12),
              big);
      }
      for (uint32_t w : f.aux)
        put32(aux, w, false); // the files' auxiliary entries are little-endian
      ss.insert(ss.end(), f.strings.begin(), f.strings.end());
      for (int32_t r : f.rfds)
        put32(rfds, static_cast<uint32_t>(r), big);
      // rss: the file's name is its first string, at 1.
      uint32_t fields[] = {f.adr, 1,
                           iss,   static_cast<uint32_t>(f.strings.size()),
                           isym,  static_cast<uint32_t>(f.syms.size()),
                           0,     0,
                           0,     0};
      for (uint32_t v : fields)
        put32(fdrs, v, big);
      put16(fdrs, 0, big); // ipdFirst
      put16(fdrs, 0, big); // cpd
      put32(fdrs, iaux, big);
      put32(fdrs, static_cast<uint32_t>(f.aux.size()), big);
      // The 1 makes up for the dummy entry put in front of the joined table below. In two_files()
      // the first file has one entry and gets base 1, and the second gets base 2.
      put32(fdrs, f.rfds.empty() ? 0 : irfd + 1, big); // rfdBase (0: no table)
      put32(fdrs, static_cast<uint32_t>(f.rfds.size()), big);
      // The language takes the five bits at the low end of the word, or at the high end when
      // big-endian. The descriptor comes to 72 bytes in all, the stride a test uses to patch one
      // in place.
      put32(fdrs, big ? static_cast<uint32_t>(f.lang) << 27 : static_cast<uint32_t>(f.lang), big);
      put32(fdrs, 0, big);
      put32(fdrs, 0, big);
    }
    // An external entry is 16 bytes: two bytes of flags, the file number, and then a symbol packed
    // like a local one, with its name in the external string space.
    for (const Ext &e : exts) {
      put16(exts_b, 0, big);
      put16(exts_b, static_cast<uint16_t>(e.ifd), big);
      uint32_t iss = ssext.size();
      ssext.insert(ssext.end(), e.name.begin(), e.name.end());
      ssext.push_back(0);
      put32(exts_b, iss, big);
      put32(exts_b, e.value, big);
      put32(exts_b, big ? (e.st << 26 | e.sc << 21 | e.index) : (e.st | e.sc << 6 | e.index << 12),
            big);
    }
    // Relative file table: a dummy first entry, so that rfdBase is never 0.
    std::vector<unsigned char> rfd_all;
    put32(rfd_all, 0, big);
    rfd_all.insert(rfd_all.end(), rfds.begin(), rfds.end());

    std::vector<unsigned char> out;
    // count is in entries, which for the string spaces means bytes. The header stores counts,
    // while offsets advance by the size in bytes.
    struct Part {
      const std::vector<unsigned char> *data;
      uint32_t count;
    };
    // The header below picks its counts and offsets from this array by position, and the final
    // loop writes the data in the same order. A table that moves here has to move in the header as
    // well.
    Part parts[] = {{&syms, static_cast<uint32_t>(syms.size() / 12)},
                    {&aux, static_cast<uint32_t>(aux.size() / 4)},
                    {&ss, static_cast<uint32_t>(ss.size())},
                    {&ssext, static_cast<uint32_t>(ssext.size())},
                    {&fdrs, static_cast<uint32_t>(files.size())},
                    {&rfd_all, static_cast<uint32_t>(rfd_all.size() / 4)},
                    {&exts_b, static_cast<uint32_t>(exts.size())}};
    uint32_t off[7];
    // The header's size: two 16-bit fields and 23 words, 4 + 23 * 4 = 96. The first table starts
    // right behind it.
    uint32_t at = 96;
    for (int i = 0; i < 7; i++) {
      off[i] = at;
      at += static_cast<uint32_t>(parts[i].data->size());
    }
    put16(out, 0x7009, big);
    put16(out, 0, big);
    uint32_t hdr[] = {0,
                      0,
                      0, // lines
                      0,
                      0, // dense numbers
                      0,
                      0, // procedure descriptors
                      parts[0].count,
                      off[0],
                      0,
                      0, // symbols, optimisation entries
                      parts[1].count,
                      off[1],
                      parts[2].count,
                      off[2],
                      parts[3].count,
                      off[3],
                      parts[4].count,
                      off[4],
                      parts[5].count,
                      off[5],
                      parts[6].count,
                      off[6]};
    for (uint32_t v : hdr)
      put32(out, v, big);
    for (const Part &p : parts)
      out.insert(out.end(), p.data->begin(), p.data->end());
    return out;
  }
};

// Hands the bytes to read_test_tables, which is called with the file and has no parameter for
// them. It has to be filled before a load starts.
std::vector<unsigned char> test_tables;

// The ECOFF back end's read of the test: the tables in memory.
bool read_test_tables(kox *, kox_section *, ecoff_debug_info *info)
{
  // The decoded info points into the bytes it was given, so they are copied into memory from the
  // info's own allocator. A later load that replaces test_tables then leaves this file's tables
  // alone.
  auto *copy = static_cast<unsigned char *>(info->alloc(info->alloc_cookie, test_tables.size()));
  std::memcpy(copy, test_tables.data(), test_tables.size());
  if (ecoff_debug_info_from_bytes(&ecoff_swap_little, copy, test_tables.size(), info))
    return true;
  // The loader builds its message from the library's error, so this code is what turns into "Bad
  // value" in the text a test compares.
  kox_set_error(kox_error_bad_value);
  return false;
}

// Both of these have static storage because an open file keeps pointers to them after the function
// that set them up has returned.
ecoff_debug_swap test_swap;
kox_target ecoff_vector;

// Opens a real program under an altered target vector, so that the loader takes the ECOFF path
// over tables made in memory. The tables, the swap table and the vector are globals shared by the
// loads, so files are freed before the next ones are opened.
class MdebugReaderTest : public TypesTest {
 protected:
  void SetUp() override
  {
    TypesTest::SetUp();
    // The readers are registered once per process, while SetUp runs for each test.
    static bool registered = false;
    if (!registered) {
      registered = true;
      _initialize_mipsread();
      _initialize_mdebugread();
      _initialize_stabsread();
      _initialize_elfread();
    }
    test_swap = ecoff_swap_little;
    test_swap.read_debug_info = read_test_tables;
    // The loop ends because free_objfile takes the file off the list. Emptying the list keeps
    // symbols of earlier files out of the lookups.
    while (object_files != nullptr)
      free_objfile(object_files);
  }

  void TearDown() override
  {
    // The files go before the base class tears down its part, while what they were loaded with is
    // still in place.
    while (object_files != nullptr)
      free_objfile(object_files);
    TypesTest::TearDown();
  }

  // The i386 program opened as an ECOFF file whose tables are TABLES.
  objfile *load_as_ecoff(const Tables &tables, std::string *err = nullptr)
  {
    return load_bytes_as_ecoff(tables.bytes(), err);
  }

  // With err null, a load error fails the test. Otherwise the text goes to err, empty on success,
  // and the caller judges it. The result is null when the load raised an error or the program
  // could not be opened.
  objfile *load_bytes_as_ecoff(const std::vector<unsigned char> &bytes, std::string *err)
  {
    // Comes before the load, which calls back into read_test_tables.
    test_tables = bytes;
    // The objfile frees the name it gives the library when it is freed.
    std::string path = std::string(MDEBUG_FIXTURE_DIR) + "/mdebug_prog-good";
    kox *abfd = kox_openr(xstrdup(path.c_str()), nullptr);
    EXPECT_NE(abfd, nullptr) << path;
    if (abfd == nullptr)
      return nullptr;
    EXPECT_TRUE(kox_check_format(abfd, kox_object));
    // Copied after the format check, so that this is the vector the file was recognised with. Just
    // the name, the flavour and the back-end data change; sections are still read as before. The
    // copy is a single global, so a file still open from an earlier load would see it change too.
    ecoff_vector = *abfd->target_vector;
    ecoff_vector.name = "ecoff-test";
    ecoff_vector.flavour = static_cast<kox_flavour>(kox_flavour_ecoff_number);
    ecoff_vector.backend_data = &test_swap;
    abfd->target_vector = &ecoff_vector;
    objfile *objf = nullptr;
    std::string e = error_of([&] { objf = symbol_file_add_from_kox(abfd, 0, nullptr, 1, 0); });
    if (err != nullptr)
      *err = e;
    else
      EXPECT_EQ(e, "");
    return objf;
  }

  static partial_symtab *psymtab_named(objfile *objf, const char *name)
  {
    for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
      if (std::strcmp(p->filename, name) == 0)
        return p;
    return nullptr;
  }

  // The objfile holds one list of global and one of static partial symbols for its tables
  // together. A table owns a run of each, given by an offset and a count, so the search has to
  // stay within that run.
  static bool has_psymbol(objfile *objf, partial_symtab *pst, const char *name)
  {
    for (int i = 0; i < pst->n_global_syms; i++)
      if (std::strcmp(objf->global_psymbols.list[pst->globals_offset + i]->ginfo.name, name) == 0)
        return true;
    for (int i = 0; i < pst->n_static_syms; i++)
      if (std::strcmp(objf->static_psymbols.list[pst->statics_offset + i]->ginfo.name, name) == 0)
        return true;
    return false;
  }
};

// A C++ source file with a procedure, a procedure outside the text, a
// static and a structure; a header after it; and their externals.
Tables two_files()
{
  Tables t;
  Tables::File &f = t.files.emplace_back();
  f.name = "prog.cc";
  f.lang = langCplusplusV2;
  f.adr = 0x1000;
  f.str("prog.cc");
  uint32_t int_t = f.tir(btInt);
  f.sym("prog.cc", 0x1000, stFile, scText, 0); // index fixed below
  // A procedure's index leads to two auxiliary entries in a row: the symbol index of its end, then
  // its return type. This word must therefore come directly before the btInt record. It is 0 until
  // the end is known.
  uint32_t end_aux = f.word(0);
  f.tir(btInt);
  uint32_t p = f.sym("compute", 0x1000, stProc, scText, end_aux);
  f.sym("n", 8, stParam, scAbs, int_t);
  // On an end symbol the value is the size of the procedure and the index is its start symbol.
  // 0x1000 + 0x20 gives the upper text bound 0x1020 that the test expects.
  f.sym("compute", 0x20, stEnd, scText, p);
  // One past the end symbol. The file symbol, compute, n and the end are symbols 0 to 3, so this
  // stores 4.
  f.aux[end_aux] = static_cast<uint32_t>(f.syms.size());
  // A procedure whose class is not text: no partial symbol, and the scan
  // goes on with the entry after it.
  uint32_t end2 = f.word(0);
  uint32_t q = f.sym("elsewhere", 0x2000, stProc, scData, end2);
  f.sym("kept", 0x3000, stStatic, scData, int_t);
  f.sym("elsewhere", 0x10, stEnd, scText, q);
  // Symbols 4 to 6 belong to this procedure, so the word becomes 7, the index of the structure
  // that follows.
  f.aux[end2] = static_cast<uint32_t>(f.syms.size());
  // For a structure the value is the length in bytes, while the members' values are offsets in
  // bits: b at 32 is byte 4 of 8.
  uint32_t s = f.sym("pair", 8, stStruct, scInfo);
  f.sym("a", 0, stMember, scInfo, int_t);
  f.sym("b", 32, stMember, scInfo, int_t);
  f.sym("pair", 0, stEnd, scInfo, s);
  // A structure keeps the index past its end in the symbol itself, not in an auxiliary word as a
  // procedure does. Here that is 11.
  f.syms[s].index = static_cast<uint32_t>(f.syms.size());
  f.sym("prog.cc", 0, stEnd, scText, 0);
  // The file symbol spans the whole table, so its index can be set once the last symbol is in: 12.
  f.syms[0].index = static_cast<uint32_t>(f.syms.size());
  f.rfds = {0}; // one entry: no dependencies

  // Adding a second File may move the first one in memory, so the reference f must not be used
  // from here on.
  Tables::File &h = t.files.emplace_back();
  h.name = "prog.defs";
  h.str("prog.defs");
  uint32_t hint = h.tir(btInt);
  h.sym("prog.defs", 0, stFile, scText, 2);
  h.sym("count_t", 0, stTypedef, scInfo, hint);
  h.sym("prog.defs", 0, stEnd, scText, 0);
  h.rfds = {1, 0}; // uses file 0

  // The index of "total" is auxiliary entry 0 of file 0, its int type. "stray" names file 7,
  // although there are just two files.
  t.exts = {{0, "compute", 0x1000, stProc, scText, indexNil},
            {0, "total", 0x3010, stGlobal, scData, 0},
            {0, "shared", 16, stGlobal, scCommon, 0},
            {7, "stray", 0, stGlobal, scData, 0}};
  return t;
}

TEST_F(MdebugReaderTest, EcoffFileGivesMinimalAndPartialSymbols)
{
  objfile *objf = load_as_ecoff(two_files());
  ASSERT_NE(objf, nullptr);

  // Externals: minimal symbols (an ECOFF file has no other symbol table);
  // a common symbol's value is a size and makes none.
  minimal_symbol *m = lookup_minimal_symbol("compute", nullptr, objf);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MSYMBOL_TYPE(m), MSYM_TEXT);
  EXPECT_EQ(SYMBOL_VALUE_ADDRESS(m), 0x1000u);
  m = lookup_minimal_symbol("total", nullptr, objf);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MSYMBOL_TYPE(m), MSYM_DATA);
  EXPECT_EQ(lookup_minimal_symbol("shared", nullptr, objf), nullptr);
  // File number 7 lies outside the two descriptors, so the external is dropped and the rest of the
  // load goes on.
  EXPECT_EQ(lookup_minimal_symbol("stray", nullptr, objf), nullptr);

  partial_symtab *prog = psymtab_named(objf, "prog.cc");
  partial_symtab *defs = psymtab_named(objf, "prog.defs");
  ASSERT_NE(prog, nullptr);
  ASSERT_NE(defs, nullptr);
  EXPECT_TRUE(has_psymbol(objf, prog, "compute"));
  EXPECT_FALSE(has_psymbol(objf, prog, "elsewhere"));
  EXPECT_TRUE(has_psymbol(objf, prog, "kept"));
  EXPECT_TRUE(has_psymbol(objf, prog, "pair"));
  EXPECT_TRUE(has_psymbol(objf, prog, "total"));
  EXPECT_EQ(prog->textlow, 0x1000u);
  EXPECT_EQ(prog->texthigh, 0x1020u);
  // A single relative file entry names only the file itself.
  EXPECT_EQ(prog->number_of_dependencies, 0);
  // The header lists itself and then file 0. The entry for the file itself is no dependency, which
  // leaves one.
  ASSERT_EQ(defs->number_of_dependencies, 1);
  EXPECT_EQ(defs->dependencies[0], prog);

  // The header takes the language of the file before it; expanding it
  // reads the file it depends on first.
  symtab *st = psymtab_to_symtab(defs);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->language, language_cplus);
  EXPECT_TRUE(prog->readin);

  symbol *fn = lookup_symbol("compute", nullptr, DOMAIN_VAR, nullptr, nullptr);
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(fn), LOC_FUNCTION_BLOCK);
  type *ft = SYMBOL_TYPE(fn);
  EXPECT_EQ(TYPE_CODE(ft), TYPE_CODE_FUNC);
  EXPECT_TRUE(TYPE_FLAGS(ft) & TYPE_FLAG_PROTOTYPED);
  ASSERT_EQ(TYPE_NFIELDS(ft), 1);
  EXPECT_EQ(TYPE_CODE(TYPE_FIELD_TYPE(ft, 0)), TYPE_CODE_INT);
  block *fb = SYMBOL_BLOCK_VALUE(fn);
  EXPECT_EQ(BLOCK_START(fb), 0x1000u);
  EXPECT_EQ(BLOCK_END(fb), 0x1020u);
  // The procedure's frame description, which a relocation moves.
  symbol *efi = lookup_block_symbol(fb, "__KIV_EFI_INFO__", nullptr, DOMAIN_LABEL);
  ASSERT_NE(efi, nullptr);
  EXPECT_EQ(SYMBOL_CLASS(efi), LOC_CONSTANT);
  // The symbol's value is a pointer to the frame description, not a number. The relocation below
  // changes that same memory, so reading through proc again shows the moved address.
  auto *proc = reinterpret_cast<const mdebug_proc_info *>(SYMBOL_VALUE_BYTES(efi));
  EXPECT_EQ(proc->numargs, 1);
  // These tables hold no procedure descriptors, so the description keeps the -1 of an empty one.
  EXPECT_EQ(proc->pdr.framereg, -1);
  uint32_t adr_before = proc->pdr.adr;
  ecoff_relocate_efi(efi, 0x100);
  EXPECT_EQ(proc->pdr.adr, adr_before + 0x100);
  symbol *pair = lookup_symbol("pair", nullptr, DOMAIN_STRUCT, nullptr, nullptr);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(TYPE_CODE(SYMBOL_TYPE(pair)), TYPE_CODE_STRUCT);
  EXPECT_EQ(TYPE_LENGTH(SYMBOL_TYPE(pair)), 8);
  ASSERT_EQ(TYPE_NFIELDS(SYMBOL_TYPE(pair)), 2);
  EXPECT_EQ(TYPE_FIELD_BITPOS(SYMBOL_TYPE(pair), 1), 32);
}

TEST_F(MdebugReaderTest, StabsFileFunctionsTakeTheirProcedureDescriptors)
{
  // The stabs program of the end-to-end tests, whose mdebug file carries a
  // procedure descriptor per function: each function's frame description
  // is a copy of its descriptor at the function's start.
  std::string path = std::string(MDEBUG_FIXTURE_DIR) + "/mdebug_prog-stabs";
  // Opened under its own target vector, unlike the other tests: the tables come from the file and
  // not from test_tables.
  kox *abfd = kox_openr(xstrdup(path.c_str()), nullptr);
  ASSERT_NE(abfd, nullptr) << path;
  ASSERT_TRUE(kox_check_format(abfd, kox_object));
  objfile *objf = nullptr;
  ASSERT_EQ(error_of([&] { objf = symbol_file_add_from_kox(abfd, 0, nullptr, 1, 0); }), "");
  ASSERT_NE(objf, nullptr);
  for (const char *name : {"add", "twice", "main"}) {
    SCOPED_TRACE(name);
    symbol *fn = lookup_symbol(name, nullptr, DOMAIN_VAR, nullptr, nullptr);
    ASSERT_NE(fn, nullptr);
    ASSERT_EQ(SYMBOL_CLASS(fn), LOC_FUNCTION_BLOCK);
    block *fb = SYMBOL_BLOCK_VALUE(fn);
    symbol *efi = lookup_block_symbol(fb, "__KIV_EFI_INFO__", nullptr, DOMAIN_LABEL);
    ASSERT_NE(efi, nullptr);
    auto *proc = reinterpret_cast<const mdebug_proc_info *>(SYMBOL_VALUE_BYTES(efi));
    EXPECT_EQ(proc->pdr.adr, BLOCK_START(fb));
    EXPECT_EQ(SYMBOL_VALUE_ADDRESS(lookup_minimal_symbol(name, nullptr, objf)), BLOCK_START(fb));
    // The descriptor's fields, not the empty description's.
    EXPECT_EQ(proc->pdr.framereg, 0);
    EXPECT_EQ(proc->pdr.lnLow, -1);
  }
}

// A file symbol and its end, with no procedure, data or external between them, leave nothing for a
// partial table to describe, so none is kept.
TEST_F(MdebugReaderTest, StrippedFileEndsWithNoPartialSymtab)
{
  Tables t;
  Tables::File &f = t.files.emplace_back();
  f.name = "empty.c";
  f.str("empty.c");
  f.sym("empty.c", 0, stFile, scText, 2);
  f.sym("empty.c", 0, stEnd, scText, 0);
  objfile *objf = load_as_ecoff(t);
  ASSERT_NE(objf, nullptr);
  EXPECT_EQ(objf->psymtabs, nullptr);
}

TEST_F(MdebugReaderTest, UnreadableTablesAreAnErrorNamingTheFile)
{
  // Tables that cannot be loaded, and a file descriptor whose symbols lie
  // outside the symbol table.
  std::vector<unsigned char> cut = two_files().bytes();
  // 50 bytes do not even hold the 96-byte header, so the read callback itself fails.
  cut.resize(50);
  Tables outside = two_files();
  // Leaves the second file one symbol, 13 in the whole table. Together with the patched count
  // below, its descriptor claims symbols 12 to 211.
  outside.files[1].syms.resize(1);
  std::vector<unsigned char> b = outside.bytes();
  // csym of file descriptor 1 (at the file descriptors' offset + 72 + 20).
  uint32_t fdr_off = b[76] | b[77] << 8 | b[78] << 16;
  b[fdr_off + 72 + 20] = 200;
  struct {
    const char *what;
    std::vector<unsigned char> bytes;
    const char *error;
  } cases[] = {
      // The library's message alone.
      {"cut short", cut, "Error reading symbol table: Bad value"},
      {"file descriptor outside", b,
       "Error reading ECOFF debugging information: file descriptor 1: local symbols"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string err;
    load_bytes_as_ecoff(c.bytes, &err);
    // The first message must match in full, which also shows that no file name is added. The
    // second is searched for its parts, because it names the program by a path that depends on the
    // build.
    if (std::strcmp(c.what, "cut short") == 0) {
      EXPECT_EQ(err, c.error);
    } else {
      EXPECT_NE(err.find(c.error), std::string::npos) << err;
      EXPECT_NE(err.find("mdebug_prog-good"), std::string::npos) << err;
    }
    // The next case rewrites the shared tables and vector, so the files of this one have to be
    // gone first.
    while (object_files != nullptr)
      free_objfile(object_files);
  }
}

TEST_F(MdebugReaderTest, TableDecodingInBothByteOrders)
{
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    Tables t = two_files();
    t.big = big;
    std::vector<unsigned char> b = t.bytes();
    const ecoff_debug_swap *swap = big ? &ecoff_swap_big : &ecoff_swap_little;
    ecoff_debug_info info{};
    ASSERT_TRUE(ecoff_debug_info_from_bytes(swap, b.data(), b.size(), &info))
        << ecoff_debug_error();
    EXPECT_EQ(info.symbolic_header.ifdMax, 2);
    EXPECT_EQ(info.symbolic_header.iextMax, 4);
    FDR fdr;
    swap->swap_fdr_in(nullptr, info.external_fdr, &fdr);
    EXPECT_EQ(fdr.adr, 0x1000u);
    EXPECT_EQ(fdr.lang, static_cast<unsigned>(langCplusplusV2));
    EXPECT_EQ(fdr.csym, static_cast<int32_t>(t.files[0].syms.size()));
    SYMR sym;
    // Symbol 0 is the file itself, so entry 1 is the procedure.
    swap->swap_sym_in(nullptr, info.external_sym + 1 * swap->external_sym_size, &sym);
    EXPECT_EQ(sym.st, static_cast<unsigned>(stProc));
    EXPECT_EQ(sym.sc, static_cast<unsigned>(scText));
    EXPECT_EQ(sym.value, 0x1000u);
    EXPECT_EQ(std::string(info.ss + sym.iss), "compute");
    EXTR ext;
    // The decoder passes the file number on as it stands. Refusing 7 is left to the reader, as the
    // first test shows.
    swap->swap_ext_in(nullptr, info.external_ext + 3 * swap->external_ext_size, &ext);
    EXPECT_EQ(ext.ifd, 7);
    EXPECT_EQ(std::string(info.ssext + ext.asym.iss), "stray");
  }
  // Type-information records and relative indexes in each order.
  unsigned char le[4] = {0x01 | (btStruct << 2) | 0x02, 0x31, 0x00, 0x00};
  TIR tir;
  ecoff_swap_little.swap_tir_in(0, le, &tir);
  EXPECT_EQ(tir.fBitfield, 1u);
  EXPECT_EQ(tir.continued, 1u);
  EXPECT_EQ(tir.bt, static_cast<unsigned>(btStruct));
  EXPECT_EQ(tir.tq0, 1u);
  EXPECT_EQ(tir.tq1, 3u);
  // Big-endian records are mirrored: the bitfield flag is the top bit, the basic type fills the
  // low six bits, and the first qualifier is the high half of the next byte.
  unsigned char be[4] = {static_cast<unsigned char>(0x80 | btEnum), 0x10, 0, 0};
  ecoff_swap_big.swap_tir_in(1, be, &tir);
  EXPECT_EQ(tir.fBitfield, 1u);
  EXPECT_EQ(tir.continued, 0u);
  EXPECT_EQ(tir.bt, static_cast<unsigned>(btEnum));
  EXPECT_EQ(tir.tq0, 1u);
  RNDXR rn;
  // The file number is the low 12 bits, 0xff plus the low half of 0x5f, which gives 0xfff. The
  // other half, 5, starts the index.
  unsigned char rle[4] = {0xff, 0x5f, 0x00, 0x00};
  ecoff_swap_little.swap_rndx_in(0, rle, &rn);
  EXPECT_EQ(rn.rfd, 0xfffu);
  EXPECT_EQ(rn.index, 5u);
}

TEST_F(MdebugReaderTest, DamagedHeadersAreRefused)
{
  std::vector<unsigned char> good = two_files().bytes();
  auto set32 = [](std::vector<unsigned char> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
      b[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  // Header field offsets: isymMax 32, cbSymOffset 36, issMax 56, ifdMax 72.
  struct {
    const char *what;
    std::function<void(std::vector<unsigned char> &)> damage;
    const char *error;
  } cases[] = {
      {"cut short", [](std::vector<unsigned char> &b) { b.resize(60); },
       "the symbolic header is cut short"},
      {"bad magic", [](std::vector<unsigned char> &b) { b[0] = 0; }, "bad magic number"},
      {"negative count", [&](std::vector<unsigned char> &b) { set32(b, 32, 0xffffffff); },
       "negative count of local symbols"},
      {"offset past the end", [&](std::vector<unsigned char> &b) { set32(b, 36, 0x100000); },
       "local symbols"},
      {"absurd count", [&](std::vector<unsigned char> &b) { set32(b, 72, 0x7fffffff); },
       "file descriptors (2147483647 entries"},
      {"strings without their NUL",
       [&](std::vector<unsigned char> &b) {
         // Two bytes cover the small string space. One byte less cuts off the final NUL, so the
         // space ends in the last letter of "prog.defs".
         uint32_t n = b[56] | b[57] << 8;
         set32(b, 56, n - 1);
       },
       "the local string space does not end in a NUL"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh copy, so the damage does not add up.
    std::vector<unsigned char> b = good;
    c.damage(b);
    ecoff_debug_info info{};
    EXPECT_FALSE(ecoff_debug_info_from_bytes(&ecoff_swap_little, b.data(), b.size(), &info));
    EXPECT_NE(std::string(ecoff_debug_error()).find(c.error), std::string::npos)
        << ecoff_debug_error();
  }
}

// The dynamic symbols of a MIPS file: a dynamic table with the two GOT
// tags, symbols of each kind, and a GOT.
struct DynamicSections {
  std::vector<unsigned char> dynsym, dynstr, dynamic, got;
  // The result points into the vectors and copies nothing. Adding to a section afterwards may move
  // its data, so call this again for each read.
  ecoff_dynamic_sections secs() const
  {
    return {dynsym.data(), dynstr.data(),  dynamic.data(), got.data(), dynsym.size(),
            dynstr.size(), dynamic.size(), got.size(),     false};
  }
  uint32_t name(const char *n)
  {
    uint32_t at = static_cast<uint32_t>(dynstr.size());
    dynstr.insert(dynstr.end(), n, n + std::strlen(n) + 1);
    return at;
  }
  // A symbol takes 24 bytes: the name's offset at 0, the value at 8, bind and type together in
  // byte 20, and the section number at 22. Bind 1 with type 2 gives 0x12.
  void sym(uint32_t name_off, uint32_t value, unsigned bind, unsigned type, unsigned shndx)
  {
    put32(dynsym, name_off, false);
    put32(dynsym, 0, false);
    put32(dynsym, value, false);
    put32(dynsym, 0, false);
    put32(dynsym, 0, false);
    dynsym.push_back(static_cast<unsigned char>(bind << 4 | type));
    dynsym.push_back(0);
    put16(dynsym, shndx, false);
  }
  // An entry takes 16 bytes, the tag at 0 and the value at 8, each followed by a zero word.
  void entry(uint32_t tag, uint32_t value)
  {
    put32(dynamic, tag, false);
    put32(dynamic, 0, false);
    put32(dynamic, value, false);
    put32(dynamic, 0, false);
  }
};

TEST_F(MdebugReaderTest, DynamicSymbolsOfAMipsFile)
{
  objfile *objf = load_as_ecoff(two_files());
  ASSERT_NE(objf, nullptr);
  DynamicSections d;
  d.dynstr.push_back(0);
  d.sym(0, 0, 0, 0, 0);                       // the null entry
  d.sym(d.name("dyn_call"), 0, 1, 2, 0);      // GOT entry 1 - 1 + 1 = 1: 0x4000
  d.sym(d.name("dyn_nogot"), 0, 1, 2, 0);     // its GOT entry is 0
  d.sym(d.name("dyn_stub"), 0x5000, 1, 2, 0); // value given
  d.sym(d.name("dyn_data"), 0, 1, 1, 0);      // not a function
  // Its section number is not 0, which sets this symbol apart as a defined one.
  d.sym(d.name("dyn_text"), 0x6000, 1, 2, 0xff01);
  d.sym(d.name(".hidden"), 0x7000, 1, 2, 0);
  d.sym(0x7fffffff, 0x7000, 1, 2, 0); // name outside ".dynstr"
  d.entry(0x7000000a, 1);             // local GOT entries
  d.entry(0x70000013, 1);             // first dynamic symbol with a GOT entry
  // If this one counted, dyn_call would get GOT entry 1 - 5 + 1 = -3 and lose its address.
  d.entry(0x70000013, 5);             // a second one does not count
  d.entry(0, 0);
  // Eight entries of 8 bytes, written as a low and a high word. Entry 1 belongs to dyn_call; entry
  // 2, which is 0, to dyn_nogot.
  for (uint32_t v : {0u, 0x4000u, 0u, 0u, 0u, 0u, 0u, 0u}) {
    put32(d.got, v, false);
    put32(d.got, 0, false);
  }

  // The pass with a symbol table has to come first. Installing adds to the symbols the file
  // already has, so a dyn_text from a stripped pass would still be found afterwards.
  for (bool stripped : {false, true}) {
    SCOPED_TRACE(stripped ? "stripped" : "with a symbol table");
    // Symbols are gathered between this call and install_minimal_symbols, and lookups see them
    // after the install.
    init_minimal_symbol_collection();
    ecoff_dynamic_symbols_from(objf, d.secs(), stripped);
    install_minimal_symbols(objf);
    minimal_symbol *m = lookup_minimal_symbol("dyn_call", nullptr, objf);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(MSYMBOL_TYPE(m), MSYM_SOLIB_TRAMPOLINE);
    EXPECT_EQ(SYMBOL_VALUE_ADDRESS(m), 0x4000u);
    EXPECT_EQ(lookup_minimal_symbol("dyn_nogot", nullptr, objf), nullptr);
    ASSERT_NE(lookup_minimal_symbol("dyn_stub", nullptr, objf), nullptr);
    EXPECT_EQ(lookup_minimal_symbol("dyn_data", nullptr, objf), nullptr);
    EXPECT_EQ(lookup_minimal_symbol(".hidden", nullptr, objf), nullptr);
    // Defined symbols only when the file has no symbol table of its own.
    m = lookup_minimal_symbol("dyn_text", nullptr, objf);
    if (stripped) {
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(MSYMBOL_TYPE(m), MSYM_TEXT);
    } else {
      EXPECT_EQ(m, nullptr);
    }
  }

  // Without the GOT tags nothing is read.
  DynamicSections none = d;
  // Leaves a dynamic table with just its end mark, while the symbols and the GOT stay as they
  // were. The count must not move even though stripped is passed as true.
  none.dynamic.clear();
  none.entry(0, 0);
  none.dynstr[d.dynstr.size() - 1] = 0;
  init_minimal_symbol_collection();
  size_t before = objf->minimal_symbol_count;
  ecoff_dynamic_symbols_from(objf, none.secs(), true);
  install_minimal_symbols(objf);
  EXPECT_EQ(static_cast<size_t>(objf->minimal_symbol_count), before);
}

TEST_F(MdebugReaderTest, IncludedSourceStabsMakePartialSymtabsOfTheirOwn)
{
  // A file carrying stabs: its source file, then two included sources (one
  // named twice, one the file itself, which names nothing new) and a type.
  auto stab = [](Tables::File &f, const std::string &text, uint32_t type) {
    f.sym(text, 0, stNil, scNil, 0x8f300 + type);
  };
  Tables t;
  Tables::File &f = t.files.emplace_back();
  f.name = "unit.c";
  f.str("unit.c");
  f.sym("unit.c", 0, stFile, scText, 0);
  f.sym("@stabs", 0, stNil, scNil);
  stab(f, "unit.c", 0x64);
  stab(f, "shapes.h", 0x84);
  stab(f, "int:t1=r1;-2147483648;2147483647;", 0x80);
  stab(f, "shapes.h", 0x84);
  stab(f, "unit.c", 0x84);
  stab(f, "colours.h", 0x84);
  // Set last, once the eight symbols are in.
  f.syms[0].index = static_cast<uint32_t>(f.syms.size());
  objfile *objf = load_as_ecoff(t);
  ASSERT_NE(objf, nullptr);
  std::map<std::string, partial_symtab *> by_name;
  for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
    by_name[p->filename] = p;
  // Each included name once, beside the unit's own table.
  EXPECT_EQ(by_name.count("shapes.h"), 1u);
  EXPECT_EQ(by_name.count("colours.h"), 1u);
  // The map holds a name at most once, however often it occurs, so a repeated table would not show
  // there. Counting along the list itself does show it.
  int named_shapes = 0;
  for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next)
    named_shapes += std::strcmp(p->filename, "shapes.h") == 0;
  EXPECT_EQ(named_shapes, 1);
  // Indexing the map with an absent name yields a null pointer, which the check on the next line
  // catches.
  partial_symtab *unit = by_name["unit.c"];
  ASSERT_NE(unit, nullptr);
  for (const char *inc : {"shapes.h", "colours.h"}) {
    SCOPED_TRACE(inc);
    partial_symtab *p = by_name[inc];
    ASSERT_NE(p, nullptr);
    // An included file's table has no symbols and no text range of its own. Its one link is the
    // dependency on the unit, and through it the symbols are read.
    ASSERT_EQ(p->number_of_dependencies, 1);
    EXPECT_EQ(p->dependencies[0], unit);
    EXPECT_EQ(p->n_global_syms + p->n_static_syms, 0);
    EXPECT_EQ(p->textlow, 0u);
    EXPECT_EQ(p->texthigh, 0u);
  }
  // Reading an included file's table reads its unit's.
  psymtab_to_symtab(by_name["shapes.h"]);
  EXPECT_TRUE(unit->readin);
}

} // namespace
