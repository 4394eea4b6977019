// The a.out format on files built in memory: where each magic number puts
// the sections, which headers are accepted, damaged tables (every count,
// size and offset checked against the file), symbol translation, the
// nearest-line lookup over stabs, minisymbols and the writer's refusals.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kox/aoutx.h"
#include "kox/kox.h"
#include "tests/support/kox-open.h"

namespace {

using bytes = std::vector<unsigned char>;

// Stores v little-endian at byte offset at, growing the buffer with zeros if it is too short and
// overwriting what is there otherwise. 0x01020304 becomes 04 03 02 01. The builder uses it both to
// append words and to patch finished images.
void put32(bytes &b, size_t at, uint32_t v)
{
  if (b.size() < at + 4)
    b.resize(at + 4);
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// One symbol table entry before encoding. The value goes into the file as given, so it is an
// address and not an offset into a section. The desc field carries the line number in the N_SLINE
// entries.
struct sym {
  std::string name;
  unsigned type;
  uint32_t value;
  int16_t desc = 0;
};

// An a.out file: header words, text, data, relocations, symbols, strings.
// Sizes follow the parts unless a test overrides the header word.
struct aout_image {
  // The two share the first header word: magic in the low 16 bits, machine type in the high 16.
  uint32_t magic = OMAGIC, mach = 100;
  uint32_t entry = 0;
  bytes text, data;
  uint32_t bss = 0;
  bytes trel, drel;
  std::vector<sym> syms;
  // Header words a test sets directly (index 1..7), applied last.
  std::vector<std::pair<int, uint32_t>> overrides;
  // Replaces the string table size word when set.
  bool bad_strsize = false;
  // Written only when bad_strsize is set. The string bytes themselves stay as built, so the word
  // can disagree with them.
  uint32_t strsize_word = 0;
  // When set, the text size word also counts the 32 header bytes, and a ZMAGIC image loses its
  // padding up to byte 1024. The text vector still holds just the bytes after the header.
  bool header_in_text = false;

  // Encodes symbols and strings first, because the header needs their sizes, then appends the
  // parts in file order. The image is returned by value and the object is unchanged, so a test can
  // build, alter and build again.
  bytes build() const
  {
    bytes strings, symtab;
    for (const sym &s : syms) {
      // Index 0 stands for no name. Other indexes count from the start of the string table, whose
      // size word takes the first four bytes, hence the 4: "main" followed by "buf" get 4 and 9.
      uint32_t strx = 0;
      if (!s.name.empty()) {
        strx = static_cast<uint32_t>(strings.size() + 4);
        strings.insert(strings.end(), s.name.begin(), s.name.end());
        strings.push_back(0);
      }
      size_t at = symtab.size();
      put32(symtab, at, strx);
      // Each record is 12 bytes: string index at 0, type at 4, desc at 6 and value at 8. Byte 5
      // stays zero from the resize.
      symtab.resize(at + 12);
      symtab[at + 4] = static_cast<unsigned char>(s.type);
      symtab[at + 6] = static_cast<unsigned char>(s.desc & 0xff);
      symtab[at + 7] = static_cast<unsigned char>((s.desc >> 8) & 0xff);
      put32(symtab, at + 8, s.value);
    }
    bytes out(32, 0);
    put32(out, 0, magic | mach << 16);
    put32(out, 4, static_cast<uint32_t>(text.size() + (header_in_text ? 32 : 0)));
    put32(out, 8, static_cast<uint32_t>(data.size()));
    put32(out, 12, bss);
    put32(out, 16, static_cast<uint32_t>(symtab.size()));
    put32(out, 20, entry);
    put32(out, 24, static_cast<uint32_t>(trel.size()));
    put32(out, 28, static_cast<uint32_t>(drel.size()));
    // In this layout text starts at byte 1024, so the header is padded with zeros up to there.
    if (magic == ZMAGIC && !header_in_text)
      out.resize(1024, 0);
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), trel.begin(), trel.end());
    out.insert(out.end(), drel.begin(), drel.end());
    out.insert(out.end(), symtab.begin(), symtab.end());
    // The size word counts itself, so an image without names still ends in a table of size 4.
    size_t sw = out.size();
    put32(out, sw, bad_strsize ? strsize_word : static_cast<uint32_t>(strings.size() + 4));
    out.insert(out.end(), strings.begin(), strings.end());
    // Runs after everything is in place, so only the header changes and the body keeps its true
    // length. Word 4 is byte 16, the symbol table size.
    for (auto [word, value] : overrides)
      put32(out, static_cast<size_t>(word) * 4, value);
    return out;
  }
};

// Encodes one 8-byte relocation: the address, then a word with the index in its low 24 bits and
// the flags in the top byte. Bit 0 is pcrel, bits 1 and 2 the length as a power of two, bit 3 ext.
// For pcrel, length 2 and ext the flags are 1 + 4 + 8 = 13, so index 0 gives 0x0d000000. The index
// must fit in 24 bits.
bytes reloc(uint32_t address, uint32_t index, bool pcrel, unsigned length, bool ext,
            unsigned extra_flags = 0)
{
  bytes b;
  put32(b, 0, address);
  uint32_t flags = (pcrel ? 1u : 0u) | length << 1 | (ext ? 8u : 0u) | extra_flags;
  put32(b, 4, index | flags << 24);
  return b;
}

// Holds one open file at a time. A test that opens several must close abfd before the next open,
// which overwrites it, and must leave it null or open at the end, since TearDown closes whatever
// it finds there.
class AoutFile : public ::testing::Test {
 protected:
  void TearDown() override
  {
    if (abfd != nullptr)
      kox_close(abfd);
    if (!path.empty())
      unlink(path.c_str());
  }
  // Writes IMG to a file and opens it with the a.out vector.
  kox *open(const bytes &img)
  {
    char tmpl[] = "/tmp/kox-aout-XXXXXX";
    int fd = mkstemp(tmpl);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, img.data(), img.size()), static_cast<ssize_t>(img.size()));
    close(fd);
    path = tmpl;
    abfd = koxtest::open_kox(path, kox_object, "a.out-i386-linux");
    return abfd;
  }
  std::vector<kox_symbol *> symbols()
  {
    // Gives an empty vector when either library call fails, and otherwise exactly the symbols
    // read. The terminating null is trimmed off, so a caller that needs one has to add it.
    long storage = kox_get_symtab_upper_bound(abfd);
    if (storage < 0)
      return {};
    std::vector<kox_symbol *> syms(static_cast<size_t>(storage) / sizeof(kox_symbol *) + 1);
    long n = kox_canonicalize_symtab(abfd, syms.data());
    syms.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return syms;
  }
  kox *abfd = nullptr;
  std::string path;
};

// -- Placement of each layout ------------------------------------------------

struct placement_case {
  // The first five fields shape the image and the rest are the expected placement. text_size
  // leaves out the header even when header_in_text is set.
  const char *what;
  uint32_t magic, text_size, entry;
  bool header_in_text;
  kox_vma text_vma, text_sec_size, data_vma;
  file_ptr text_pos, data_pos;
};

// In the first two rows data follows 32 header bytes and 0x123 of text in the file, at 0x143; only
// the address differs, 0x123 against the next page at 0x1000. In the QMAGIC row the text runs from
// 0x1020 for 0x1fe0 bytes and ends at 0x3000, where data begins. Its file offset is 32 + 0x1fe0 =
// 0x2000.
const placement_case placements[] = {
    {"OMAGIC: data right after the text", OMAGIC, 0x123, 0, false, 0, 0x123, 0x123, 32, 0x143},
    {"NMAGIC: data on the next page", NMAGIC, 0x123, 0, false, 0, 0x123, 0x1000, 32, 0x143},
    {"ZMAGIC, entry 0: text after the first block", ZMAGIC, 0x1000, 0, false, 0, 0x1000, 0x1000,
     1024, 1024 + 0x1000},
    {"ZMAGIC, entry 0x1020: the header lies in the text", ZMAGIC, 0x1fe0, 0x1020, true, 32, 0x1fe0,
     0x2000, 32, 0x2000},
    {"QMAGIC: text at 0x1020 behind the header", QMAGIC, 0x1fe0, 0x1020, true, 0x1020, 0x1fe0,
     0x3000, 32, 0x2000},
};

TEST_F(AoutFile, EachMagicPlacesTheSections)
{
  for (const auto &c : placements) {
    SCOPED_TRACE(c.what);
    aout_image img;
    img.magic = c.magic;
    img.entry = c.entry;
    img.header_in_text = c.header_in_text;
    img.text.assign(c.text_size, 0x90);
    img.data.assign(16, 1);
    ASSERT_NE(open(img.build()), nullptr) << koxtest::open_error();
    aout_data *d = aout_data_of(abfd);
    EXPECT_EQ(d->textsec->vma, c.text_vma);
    EXPECT_EQ(d->textsec->size, c.text_sec_size);
    EXPECT_EQ(d->textsec->file_offset, c.text_pos);
    EXPECT_EQ(d->datasec->vma, c.data_vma);
    EXPECT_EQ(d->datasec->file_offset, c.data_pos);
    // Bss starts where the 16 bytes of data end, without rounding.
    EXPECT_EQ(d->bsssec->vma, c.data_vma + 16);
    kox_close(abfd);
    // Cleared so that TearDown does not close the same handle again.
    abfd = nullptr;
  }
}

TEST_F(AoutFile, MachineTypeAndExecutableFlag)
{
  struct {
    uint32_t mach;
    bool accepted;
  } machines[] = {{100, true}, {0, true}, {0x65, false}};
  // 100 and 0 are both taken as this machine, while 0x65, one above 100, must be turned away as an
  // unknown file and not as a damaged one.
  for (auto m : machines) {
    aout_image img;
    img.mach = m.mach;
    img.text.assign(8, 0x90);
    bool opened = open(img.build()) != nullptr;
    EXPECT_EQ(opened, m.accepted) << "machine " << m.mach;
    if (!opened) {
      EXPECT_EQ(kox_get_error(), kox_error_file_not_recognized);
    }
    if (abfd != nullptr)
      kox_close(abfd);
    abfd = nullptr;
  }
  // Entry 0 counts as executable only when a non-empty text starts there.
  aout_image empty;
  // No text and entry 0: nothing starts at the entry, so the flag must stay clear. The second
  // image differs just by its eight bytes of text.
  ASSERT_NE(open(empty.build()), nullptr);
  EXPECT_EQ(abfd->flags & KOX_EXECUTABLE, 0u);
  kox_close(abfd);
  aout_image code;
  code.text.assign(8, 0x90);
  ASSERT_NE(open(code.build()), nullptr);
  EXPECT_NE(abfd->flags & KOX_EXECUTABLE, 0u);
}

// -- Damaged tables ------------------------------------------------------------

enum class fails_at { open, symbols, relocs };

struct damage_case {
  const char *what;
  // A plain function pointer, so the lambdas in the table cannot capture anything. They alter the
  // image before it is built.
  void (*damage)(aout_image &);
  fails_at where;
  kox_error_type error;
};

// Each row breaks one thing in an otherwise good image, so the error can be traced to it. Sizes
// that are too large still divide evenly by the record size where that matters: 0x10000 * 12 for
// symbols and 0x800000 for 8-byte relocations. The row about flags sets 0x10 on top of pcrel and
// length 2, which makes 0x15.
const damage_case damages[] = {
    {"symbol table past the end of the file",
     [](aout_image &i) {
       i.overrides.push_back({4, 0x10000 * 12});
     },
     fails_at::open, kox_error_file_truncated},
    {"text relocations past the end of the file",
     [](aout_image &i) {
       i.overrides.push_back({6, 0x800000});
     },
     fails_at::open, kox_error_file_truncated},
    {"text size of four gigabytes",
     [](aout_image &i) {
       i.overrides.push_back({1, 0xffffffff});
     },
     fails_at::open, kox_error_file_truncated},
    {"QMAGIC text smaller than the header inside it",
     [](aout_image &i) {
       i.magic = QMAGIC;
       // The header inside the text takes 32 bytes, so 16 cannot be a valid size.
       i.overrides.push_back({1, 16});
     },
     fails_at::open, kox_error_file_not_recognized},
    {"string table size below its own four bytes",
     [](aout_image &i) {
       i.bad_strsize = true;
       i.strsize_word = 2;
     },
     fails_at::symbols, kox_error_bad_value},
    {"string table past the end of the file",
     [](aout_image &i) {
       i.bad_strsize = true;
       i.strsize_word = 0x100000;
     },
     fails_at::symbols, kox_error_file_truncated},
    {"string table size of four gigabytes",
     [](aout_image &i) {
       i.bad_strsize = true;
       // The largest 32-bit value: adding even one byte to it in 32 bits would wrap to zero, so
       // this also exercises the arithmetic of the check.
       i.strsize_word = 0xffffffff;
     },
     fails_at::symbols, kox_error_file_truncated},
    {"string index equal to the string table size",
     [](aout_image &i) {
       // Only adds a third, nameless symbol. Its index has to equal the finished table's size, so
       // the test patches it in after the build.
       i.syms.push_back({"", N_TEXT | N_EXT, 0});
     },
     fails_at::symbols, kox_error_bad_value},
    {"relocation whose flags select no howto",
     [](aout_image &i) { i.trel = reloc(0, N_TEXT, true, 2, false, 0x10); }, fails_at::relocs,
     kox_error_bad_value},
};

TEST_F(AoutFile, DamagedTablesAreRefused)
{
  for (const auto &c : damages) {
    SCOPED_TRACE(c.what);
    aout_image img;
    img.text.assign(16, 0x90);
    img.data.assign(8, 0);
    img.syms = {{"main", N_TEXT | N_EXT, 0}, {"buf", N_DATA, 16}};
    c.damage(img);
    bytes raw = img.build();
    if (std::string(c.what) == "string index equal to the string table size") {
      // Point the last symbol's name at the table's end exactly.
      size_t symoff = raw.size() - (4 + 5 + 4) - 3 * 12;
      uint32_t size = 4 + 5 + 4;
      put32(raw, symoff + 24, size);
    }
    kox *f = open(raw);
    if (c.where == fails_at::open) {
      EXPECT_EQ(f, nullptr);
      EXPECT_EQ(kox_get_error(), c.error) << kox_errmsg(kox_get_error());
      // Nothing was opened, so there is nothing to close before the next row.
      continue;
    }
    ASSERT_NE(f, nullptr) << koxtest::open_error();
    long storage = kox_get_symtab_upper_bound(f);
    if (c.where == fails_at::symbols) {
      // Asking for the storage already loads the string table, so the damage shows here, before
      // any symbol is translated.
      EXPECT_EQ(storage, -1);
      EXPECT_EQ(kox_get_error(), c.error) << kox_errmsg(kox_get_error());
    } else {
      ASSERT_GT(storage, 0);
      std::vector<kox_symbol *> syms(static_cast<size_t>(storage) / sizeof(kox_symbol *));
      // The symbols of this image are sound and must still load. Only the relocation may fail.
      ASSERT_GE(kox_canonicalize_symtab(f, syms.data()), 0);
      kox_section *text = aout_data_of(f)->textsec;
      std::vector<reloc_entry *> rels(4);
      EXPECT_EQ(kox_canonicalize_reloc(f, text, rels.data(), syms.data()), -1);
      EXPECT_EQ(kox_get_error(), c.error);
    }
    kox_close(f);
    abfd = nullptr;
  }
}

TEST_F(AoutFile, ShortFileIsNotAnAout)
{
  bytes raw = aout_image{}.build();
  // 20 bytes cut the 32-byte header short.
  raw.resize(20);
  EXPECT_EQ(open(raw), nullptr);
}

// -- Symbols and relocations -----------------------------------------------------

TEST_F(AoutFile, SymbolTypesTranslate)
{
  aout_image img;
  img.text.assign(16, 0x90);
  img.data.assign(8, 0);
  img.bss = 8;
  // With 16 bytes of text at 0 and 8 of data, data starts at 16 and bss at 24, which the values
  // below build on. An undefined external symbol with a non-zero value is a common one of that
  // size, so 24 and 0 separate the first two N_UNDF entries.
  img.syms = {{"", N_TEXT, 4},
              {"common_one", N_UNDF | N_EXT, 24},
              {"undef", N_UNDF | N_EXT, 0},
              {"gdata", N_DATA | N_EXT, 16 + 4},
              {"lbss", N_BSS, 24 + 2},
              {"wtext", N_WEAKT, 8},
              {"setd", N_SETD | N_EXT, 16},
              {"a.c", N_SO, 0}};
  ASSERT_NE(open(img.build()), nullptr);
  auto syms = symbols();
  ASSERT_EQ(syms.size(), 8u);
  aout_data *d = aout_data_of(abfd);
  // A symbol without a name gets an empty string, not a null pointer.
  EXPECT_STREQ(syms[0]->name, "");
  EXPECT_EQ(syms[0]->section, d->textsec);
  EXPECT_EQ(syms[0]->flags, KOX_SYM_LOCAL);
  EXPECT_TRUE(kox_is_com_section(syms[1]->section));
  EXPECT_EQ(syms[1]->value, 24u);
  EXPECT_TRUE(kox_is_und_section(syms[2]->section));
  EXPECT_EQ(syms[3]->section, d->datasec);
  EXPECT_EQ(syms[3]->value, 4u); // relative to .data at 16
  EXPECT_EQ(syms[3]->flags, KOX_SYM_GLOBAL);
  EXPECT_EQ(syms[4]->section, d->bsssec);
  // 26 in the file, less the start of bss at 24.
  EXPECT_EQ(syms[4]->value, 2u);
  EXPECT_EQ(syms[5]->flags, KOX_SYM_WEAK);
  EXPECT_EQ(syms[6]->flags, KOX_SYM_GLOBAL | KOX_SYM_CONSTRUCTOR);
  EXPECT_EQ(syms[6]->value, 16u); // set symbols stay absolute
  EXPECT_EQ(syms[7]->flags, KOX_SYM_DEBUGGING);
}

TEST_F(AoutFile, RelocationsReferToSymbolsAndSections)
{
  aout_image img;
  img.text.assign(16, 0);
  img.data.assign(8, 0);
  img.syms = {{"ext", N_UNDF | N_EXT, 0}};
  // Three relocations in turn: one against symbol 0, one against a section, where the index holds
  // the type N_DATA instead of a symbol number, and one whose symbol 5 does not exist in a table
  // of one.
  img.trel = reloc(1, 0, true, 2, true);
  bytes second = reloc(8, N_DATA, false, 2, false);
  img.trel.insert(img.trel.end(), second.begin(), second.end());
  bytes past = reloc(12, 5, false, 1, true); // symbol past the table: absolute
  img.trel.insert(img.trel.end(), past.begin(), past.end());
  ASSERT_NE(open(img.build()), nullptr);
  auto syms = symbols();
  kox_section *text = aout_data_of(abfd)->textsec;
  std::vector<reloc_entry *> rels(static_cast<size_t>(kox_get_reloc_upper_bound(abfd, text)) /
                                  sizeof(reloc_entry *));
  ASSERT_EQ(kox_canonicalize_reloc(abfd, text, rels.data(), syms.data()), 3);
  EXPECT_STREQ(rels[0]->howto->name, "DISP32");
  // A relocation refers to its symbol through a pointer to a slot, so the symbol vector has to
  // outlive the relocations.
  EXPECT_EQ(*rels[0]->sym_ptr_ptr, syms[0]);
  EXPECT_STREQ(rels[1]->howto->name, "32");
  EXPECT_EQ(*rels[1]->sym_ptr_ptr, aout_data_of(abfd)->datasec->symbol);
  // Data sits at 16 and the field in the text already includes that address. The addend takes it
  // out again; as an unsigned number it is 0xfffffff0.
  EXPECT_EQ(rels[1]->addend, 0u - 16u); // minus the address of .data
  EXPECT_STREQ(rels[2]->howto->name, "16");
  EXPECT_TRUE(kox_is_abs_section((*rels[2]->sym_ptr_ptr)->section));
}

TEST(AoutHowtos, GenericCodesFindTheirRows)
{
  // The lookup needs an open handle with the a.out vector but writes no contents, so the null
  // device will do.
  kox *abfd = kox_openw("/dev/null", "a.out-i386-linux");
  ASSERT_NE(abfd, nullptr);
  ASSERT_TRUE(kox_set_format(abfd, kox_object));
  struct {
    int code;
    const char *row;
  } cases[] = {{KOX_RELOC_8, "8"},
               {KOX_RELOC_16, "16"},
               {KOX_RELOC_32, "32"},
               {KOX_RELOC_8_PCREL, "DISP8"},
               {KOX_RELOC_16_PCREL, "DISP16"},
               {KOX_RELOC_32_PCREL, "DISP32"},
               {KOX_RELOC_16_BASEREL, "BASE16"},
               {KOX_RELOC_32_BASEREL, "BASE32"},
               {KOX_RELOC_CTOR, "32"},
               {KOX_RELOC_64, nullptr}};
  // A constructor entry shares the plain 32-bit row, and a 64-bit relocation has no row in this
  // format, so its lookup must give null.
  for (auto c : cases) {
    const reloc_howto *h = kox_reloc_type_lookup(abfd, c.code);
    if (c.row == nullptr)
      EXPECT_EQ(h, nullptr);
    else {
      ASSERT_NE(h, nullptr) << c.row;
      EXPECT_STREQ(h->name, c.row);
    }
  }
  kox_close(abfd);
}

// -- Nearest line over stabs -----------------------------------------------------

TEST_F(AoutFile, NearestLineJoinsDirectoryAndFile)
{
  struct {
    const char *what;
    const char *second_so;
    const char *file;
  } cases[] = {{"directory and name", "a.c", "/src/a.c"}, {"absolute name", "/x/a.c", "/x/a.c"}};
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    aout_image img;
    img.text.assign(64, 0x90);
    img.syms = {{"/src/", N_SO, 0},     {c.second_so, N_SO, 0}, {"main:F1", N_FUN, 0x10},
                {"", N_SLINE, 0x10, 7}, {"", N_SLINE, 0x18, 9}, {"later:F1", N_FUN, 0x30}};
    ASSERT_NE(open(img.build()), nullptr);
    auto syms = symbols();
    // symbols() trims its result to the real count, and the line scan gets no length, so the end
    // has to be marked here.
    syms.push_back(nullptr);
    const char *file = nullptr, *func = nullptr;
    unsigned line = 0;
    ASSERT_TRUE(kox_find_nearest_line(abfd, aout_data_of(abfd)->textsec, syms.data(), 0x1a, &file,
                                      &func, &line));
    EXPECT_STREQ(file, c.file);
    // The type part from the colon on is cut off and an underscore is put in front: "main:F1" is
    // reported as "_main".
    EXPECT_STREQ(func, "_main");
    EXPECT_EQ(line, 9u);
    kox_close(abfd);
    abfd = nullptr;
  }
}

// -- Minisymbols -----------------------------------------------------------------

TEST_F(AoutFile, LargeTablesHandOutRawMinisymbols)
{
  aout_image img;
  img.text.assign(8, 0x90);
  // One symbol more than fits in 1000000 bytes of kox_symbol, which makes the table large enough
  // to be handed out raw. The count follows the size of the struct, so the test keeps working if
  // that changes.
  const size_t n = 1000000 / sizeof(kox_symbol) + 1;
  img.syms.reserve(n);
  // Just the last record has a name, so finding it later proves that the conversion looked at the
  // right place.
  for (size_t i = 0; i < n; ++i)
    img.syms.push_back({i == n - 1 ? "last" : "", N_TEXT, 4});
  ASSERT_NE(open(img.build()), nullptr);
  void *minisyms = nullptr;
  unsigned size = 0;
  long count = KOX_SEND(abfd, read_minisymbols, (abfd, false, &minisyms, &size));
  ASSERT_EQ(count, static_cast<long>(n));
  // 12 is the size of a symbol record in the file. A pointer size here would mean that translated
  // symbols came back.
  EXPECT_EQ(size, 12u);
  kox_symbol *store = kox_make_empty_symbol(abfd);
  kox_symbol *s =
      KOX_SEND(abfd, minisymbol_to_symbol,
               (abfd, false, static_cast<unsigned char *>(minisyms) + (n - 1) * 12, store));
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, "last");
  EXPECT_EQ(s->section, aout_data_of(abfd)->textsec);
  // The array belongs to the caller, unlike the symbol made by the library.
  free(minisyms);
}

// -- Writing -----------------------------------------------------------------------

TEST(AoutWrite, SectionsTheFormatCannotHold)
{
  char path[] = "/tmp/kox-aout-w-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  kox *abfd = kox_openw(path, "a.out-i386-linux");
  ASSERT_NE(abfd, nullptr);
  ASSERT_TRUE(kox_set_format(abfd, kox_object));
  kox_section *bss = kox_make_section(abfd, ".bss");
  kox_section *other = kox_make_section(abfd, ".comment");
  ASSERT_NE(bss, nullptr);
  ASSERT_NE(other, nullptr);
  // Both sections claim to have contents, so the refusals below come from what the format can
  // store and not from a missing flag. Bss has no bytes in the file, and .comment is not one of
  // its three sections.
  kox_set_section_flags(abfd, bss, KOX_SEC_ALLOCATED | KOX_SEC_HAS_CONTENTS);
  kox_set_section_size(abfd, bss, 4);
  kox_set_section_flags(abfd, other, KOX_SEC_HAS_CONTENTS);
  kox_set_section_size(abfd, other, 4);
  const char four[4] = {1, 2, 3, 4};
  EXPECT_FALSE(kox_set_section_contents(abfd, bss, four, 0, 4));
  EXPECT_EQ(kox_get_error(), kox_error_no_contents);
  EXPECT_FALSE(kox_set_section_contents(abfd, other, four, 0, 4));
  EXPECT_EQ(kox_get_error(), kox_error_nonrepresentable_section);
  kox_close(abfd);
  unlink(path);
}

// -- Links of in-memory objects -----------------------------------------------

std::vector<std::string> link_messages;
// Keeps the format string and drops the arguments, so tests can compare messages without knowing
// temporary file names. The handler carries no context pointer, hence the global list, which SetUp
// empties.
void record_link_message(const char *format, ...)
{
  link_messages.emplace_back(format);
}

// Links a.out objects built in memory with the Linux vector, placing their
// sections as a link editor would (text at 0x1020, data on the next page).
class AoutLink : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // Messages are recorded from here until TearDown restores the old handler. The temporary file
    // is created only to reserve a name for the output.
    link_messages.clear();
    old = kox_set_error_handler(record_link_message);
    char tmpl[] = "/tmp/kox-aout-out-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    outpath = tmpl;
  }
  void TearDown() override
  {
    for (kox *f : ins)
      kox_close(f);
    for (auto &p : paths)
      unlink(p.c_str());
    // Setting AOUT_KEEP in the environment leaves the output in place for inspection.
    if (getenv("AOUT_KEEP") == nullptr)
      unlink(outpath.c_str());
    else
      fprintf(stderr, "kept %s\n", outpath.c_str());
    kox_set_error_handler(old);
  }
  void input(const aout_image &img) { input_file(img.build()); }
  // Writes the bytes to a file of its own and opens it. The handle and path stay in ins and paths
  // until TearDown, and the order of calls is the link order.
  void input_file(const bytes &raw)
  {
    char tmpl[] = "/tmp/kox-aout-in-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, raw.data(), raw.size()), static_cast<ssize_t>(raw.size()));
    close(fd);
    paths.push_back(tmpl);
    kox *f = koxtest::open_kox(tmpl);
    ASSERT_NE(f, nullptr) << koxtest::open_error();
    ins.push_back(f);
  }
  // The whole link; false with the library's error when a step fails.
  bool link(uint32_t flags = 0, kox_link_strip strip = strip_none)
  {
    // Once a step fails, ok stays false and the later library steps are skipped, but the cleanup
    // at the end still runs. The inputs stay open for the test to look into.
    kox *out = kox_openw(koxtest::lasting_name(outpath), "a.out-i386-linux");
    if (out == nullptr || !kox_set_format(out, kox_object))
      return false;
    KOX_SEND(out, set_arch_mach, (out, kox_arch_i386, 0));
    const bool relocatable = (flags & KOX_LINK_RELOCATABLE) != 0;
    kox_set_file_flags(out, relocatable ? uint32_t{KOX_HAS_RELOCS}
                                        : uint32_t{KOX_DEMAND_PAGED | KOX_EXECUTABLE});
    kox_link_request info{};
    static const kox_link_reports quiet{};
    info.callbacks = &quiet;
    info.flags = flags;
    info.strip = strip;
    info.hash = KOX_SEND(out, link_hash_table_create, (out));
    // last points at the link to fill next, so inputs are appended and the chain keeps the order
    // of ins.
    kox **last = &info.input_kox;
    bool ok = info.hash != nullptr;
    for (kox *f : ins) {
      ok = ok && KOX_SEND(f, link_add_symbols, (f, &info));
      *last = f;
      last = &f->next_link_input;
    }
    // Has to come after all symbols are added and before the sections are placed, because it can
    // give an input a .linux-dynamic section whose size the loop below must count.
    ok = ok && kox_i386linux_size_dynamic_sections(out, &info);
    kox_section *o[3] = {kox_make_section(out, ".text"), kox_make_section(out, ".data"),
                         kox_make_section(out, ".bss")};
    o[0]->flags = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS | KOX_SEC_CODE;
    o[1]->flags = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS | KOX_SEC_DATA;
    o[2]->flags = KOX_SEC_ALLOCATED;
    kox_vma size[3] = {0, 0, 0};
    for (kox *f : ins) {
      for (kox_section *s = f->sections; s != nullptr; s = s->next) {
        // Code goes to .text, anything else with contents to .data, and the remainder to .bss.
        int k = s->flags & KOX_SEC_CODE ? 0 : (s->flags & KOX_SEC_HAS_CONTENTS) ? 1 : 2;
        s->output_section = o[k];
        s->output_offset = size[k];
        // Every piece is rounded up to four bytes, so the next starts aligned: 5 bytes take 8, and
        // 8 stay 8.
        size[k] += (s->size + 3) & ~3u;
        // Sections whose contents are held in memory take up space here but get no link order to
        // copy them from an input file.
        if (k < 2 && s->size != 0 && (s->flags & KOX_SEC_CONTENTS_IN_MEMORY) == 0) {
          kox_link_order *lo = kox_new_link_order(out, o[k]);
          lo->type = kox_indirect_link_order;
          lo->offset = s->output_offset;
          lo->size = s->size;
          lo->u.indirect.section = s;
        }
      }
    }
    kox_vma tvma = relocatable ? 0 : 0x1020;
    o[0]->vma = tvma;
    o[0]->size = size[0];
    // Rounds up to the next 4 KiB page: 0x50 bytes of text end at 0x1070, so data starts at
    // 0x2000. In a relocatable output text starts at 0 and data follows directly.
    o[1]->vma = relocatable ? size[0] : (tvma + size[0] + 0xfff) & ~kox_vma{0xfff};
    o[1]->size = size[1];
    o[2]->vma = o[1]->vma + size[1];
    o[2]->size = size[2];
    for (auto *sec : o)
      sec->vma_set_by_user = 1;
    ok = ok && KOX_SEND(out, final_link, (out, &info));
    // Read after the final link has fixed the offsets and before the close, after which the
    // sections can no longer be used.
    data_pos = o[1]->file_offset;
    data_size = o[1]->size;
    // Closing and freeing may change the library's error, so the reason for a failed link is saved
    // here and put back for the test.
    kox_error_type why = kox_get_error();
    bool closed = kox_close(out);
    if (info.hash != nullptr)
      _kox_generic_link_hash_table_free(info.hash);
    kox_set_error(why);
    return ok && closed;
  }
  bytes output_bytes()
  {
    // A file that cannot be opened gives an empty vector, which the size checks in the tests then
    // catch.
    FILE *f = fopen(outpath.c_str(), "rb");
    bytes b;
    // An int, so that a 0xff byte is not mistaken for EOF.
    int c;
    while (f != nullptr && (c = fgetc(f)) != EOF)
      b.push_back(static_cast<unsigned char>(c));
    if (f != nullptr)
      fclose(f);
    return b;
  }
  kox_error_handler_type old;
  file_ptr data_pos = 0;       // where the output's data went
  kox_size_type data_size = 0; // and its size
  std::string outpath;
  std::vector<std::string> paths;
  std::vector<kox *> ins;
};

// Reads a little-endian word, the reverse of put32. There is no range check, so at + 4 must lie
// within b. The top byte is made unsigned first because shifting a value of 0x80 or more by 24
// would overflow an int.
uint32_t get32(const bytes &b, size_t at)
{
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST_F(AoutLink, SharedLibraryJumpFixupsFillTheTable)
{
  // A defines the table's marker, the function and its first jump place;
  // B has a second jump place for the same function.
  aout_image a;
  // Text lands at 0x1020, so foo, at offset 0, gets that address. The __PLT_ symbols are absolute
  // and keep their values wherever the sections go.
  a.text.assign(0x40, 0x90);
  a.data.assign(8, 0);
  a.syms = {{"__SHARABLE_CONFLICTS__", N_SETD | N_EXT, 0x40},
            {"foo", N_TEXT | N_EXT, 0},
            {"__PLT_foo", N_ABS | N_EXT, 0x1030}};
  aout_image b;
  b.text.assign(0x10, 0x90);
  b.syms = {{"__PLT_foo", N_ABS | N_EXT, 0x1040}};
  input(a);
  input(b);
  ASSERT_TRUE(link()) << kox_errmsg(kox_get_error());
  EXPECT_EQ(link_messages, std::vector<std::string>{});
  kox_section *table = kox_get_section_by_name(ins[0], ".linux-dynamic");
  ASSERT_NE(table, nullptr);
  // 4 bytes for the count, 8 for each of the two pairs and 4 for the last word.
  ASSERT_EQ(table->size, 24u); // count, two pairs, the builtin-table word
  bytes file = output_bytes();
  size_t at = static_cast<size_t>(data_pos + table->output_offset);
  ASSERT_LE(at + 24, file.size());
  EXPECT_EQ(get32(file, at), 2u);
  // Newest first: the place of the first definition, then B's place; each
  // a relative jump from the place to foo at 0x1020.
  EXPECT_EQ(get32(file, at + 4), 0x1020u - (0x1030u + 5));
  EXPECT_EQ(get32(file, at + 8), 0x1031u);
  EXPECT_EQ(get32(file, at + 12), 0x1020u - (0x1040u + 5));
  EXPECT_EQ(get32(file, at + 16), 0x1041u);
  EXPECT_EQ(get32(file, at + 20), 0u);
}

TEST_F(AoutLink, RepeatedHeaderStabsBecomeOneExclusion)
{
  for (int i = 0; i < 2; ++i) {
    aout_image img;
    img.text.assign(8, 0x90);
    // The stabs between N_BINCL and N_EINCL are identical in both files, which is what lets the
    // second set be dropped. The global names differ so that the two files do not define the same
    // symbol.
    img.syms = {{"hdr.h", N_BINCL, 0},
                {"size_t:t1=r1;0;-1;", 0x80, 0},
                {"", N_EINCL, 0},
                {i == 0 ? "one" : "two", N_TEXT | N_EXT, 0}};
    input(img);
  }
  ASSERT_TRUE(link()) << kox_errmsg(kox_get_error());
  kox *out = koxtest::open_kox(outpath);
  ASSERT_NE(out, nullptr) << koxtest::open_error();
  long storage = kox_get_symtab_upper_bound(out);
  ASSERT_GT(storage, 0);
  std::vector<kox_symbol *> syms(static_cast<size_t>(storage) / sizeof(kox_symbol *));
  long n = kox_canonicalize_symtab(out, syms.data());
  std::vector<unsigned> stab_types;
  for (long i = 0; i < n; ++i) {
    // The cast reaches the raw a.out type behind the generic symbol. Masking with N_STAB leaves
    // out ordinary symbols such as "one" and "two".
    unsigned t = reinterpret_cast<aout_canonical_symbol *>(syms[i])->type;
    if (t & N_STAB)
      stab_types.push_back(t);
  }
  // The first file's header in full; the second's as one N_EXCL.
  EXPECT_EQ(stab_types, (std::vector<unsigned>{N_BINCL, 0x80, N_EINCL, N_EXCL}));
  kox_close(out);
}

TEST_F(AoutLink, StrippedLinkStillReachesItsFullLength)
{
  aout_image img;
  img.text.assign(8, 0x90);
  img.data.assign(12, 0);
  img.syms = {{"main", N_TEXT | N_EXT, 0}};
  input(img);
  ASSERT_TRUE(link(0, strip_all)) << kox_errmsg(kox_get_error());
  bytes file = output_bytes();
  // Without symbols or relocations nothing follows the data: a zero byte
  // at its last place gives the file its length.
  EXPECT_EQ(data_pos, 0x1000);
  // Eight bytes of text put data at 0x2000 in memory and at 0x1000 in the file. With 12 bytes of
  // data the file must be 0x100c long.
  EXPECT_EQ(file.size(), static_cast<size_t>(data_pos) + data_size);
  EXPECT_EQ(get32(file, 16), 0u); // no symbol table
}

TEST_F(AoutLink, RelocatableLinkOfAnotherFormatIsRefused)
{
  kox *elf = koxtest::open_kox(std::string(AOUT_FIXTURE_DIR) + "/aout_util.o");
  ASSERT_NE(elf, nullptr) << koxtest::open_error();
  // Handing the ELF object to ins lets link() use it like any other input and TearDown close it.
  // The fixture's path is not added to paths, so it is not deleted.
  ins.push_back(elf);
  EXPECT_FALSE(link(KOX_LINK_RELOCATABLE));
  // Still the error of the failed step, because link() restores it after its cleanup.
  EXPECT_EQ(kox_get_error(), kox_error_invalid_operation);
  EXPECT_EQ(link_messages,
            std::vector<std::string>{"%s: relocatable link from %s to %s not supported"});
}

} // namespace
