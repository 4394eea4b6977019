// Damaged and hostile files: each case starts from a small valid object,
// breaks one thing, and states which step must fail with which library
// error (or that reading succeeds with the damage reported).  Nothing may
// crash, hang or read outside the file.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kox/elf-kox.h"
#include "kox/kox.h"
#include "kox/libkox.h"
#include "tests/kox/elf_builder.h"

namespace {

using bytes = std::vector<unsigned char>;
using elfb::put16;
using elfb::put32;
using elfb::shdr_at;

// Section indices of the base file.
constexpr uint32_t TEXT = 1, DATA = 2, SYMTAB = 3, STRTAB = 4, RELTEXT = 5, SHSTRTAB = 6;

// The order of the calls fixes the section numbers in the constants above: header 0 is the null
// one, ".text" and ".data" follow, then the symbol table with its strings, the relocations and the
// section names. Adding or moving a section means changing those constants, since the damage cases
// patch headers by them.
elfb::builder base_builder()
{
  elfb::builder b;
  elfb::section text;
  text.name = ".text";
  // ELF flags: 6 is allocated and executable, and the 3 used for ".data" is allocated and
  // writable.
  text.flags = 6;
  text.align = 16;
  text.data.assign(16, 0x90);
  b.add(text);
  elfb::section data;
  data.name = ".data";
  data.flags = 3;
  data.align = 4;
  data.data.assign(8, 0);
  b.add(data);
  // After the null symbol these have the numbers 1 to 3. The info byte holds the binding in its
  // high half and the type in its low half: 3 is a local section symbol, 0x12 a global function
  // and 0x11 a global data object. Local symbols must come before global ones.
  b.symbols = {{"", 0, 0, 3, TEXT}, {"f", 0, 4, 0x12, TEXT}, {"g", 4, 4, 0x11, DATA}};
  b.add_symtab();
  b.add_relocs(TEXT, {{0, 3, 1}, {4, 2, 2}});
  return b;
}

bytes base_file()
{
  return base_builder().build();
}

// The steps of read_all in the order it takes them. A case that names a later step thus also
// states that the earlier ones succeed.
enum class fails_at { nothing, format, symbols, relocs };

struct damage_case {
  const char *what;
  // Changes the bytes of a fresh copy of the base file in place, and may also shorten or extend
  // it.
  std::function<void(bytes &)> damage;
  fails_at where;
  // Compared only when a step is expected to fail. Cases that read through to the end give
  // no_error here.
  kox_error_type error;
};

// Takes the place of the message handler during damaged reads, so that complaints the cases
// provoke on purpose do not fill the test output.
void quiet_damaged(const char *, ...)
{
}

// Where the walk below stores what it read, so that the reads are not
// optimised away.
volatile size_t version_name_chars;

// Reads the version tables of ABFD, when it has any, and walks them the
// way a printer does (every name is read).
void walk_versions(kox *abfd)
{
  // The flavour is tested first because the ELF record fetched below exists only for ELF handles.
  // When the tables cannot be read there is nothing to walk.
  if (abfd->target_vector->flavour != kox_flavour_elf || !_kox_elf_slurp_version_tables(abfd))
    return;
  const elf_file_record *t = elf_tdata(abfd);
  size_t chars = 0;
  // The definitions are an array with a count, and each has a linked list of names. The pointer is
  // tested before the count is used, as a file may have no definitions.
  for (uint32_t i = 0; t->verdef != nullptr && i < t->cverdefs; ++i)
    for (const Elf_Internal_Verdaux *a = t->verdef[i].vd_auxptr; a != nullptr; a = a->vda_nextptr)
      chars += strlen(a->vda_nodename);
  // Needs are linked at both levels: one record per needed file, each with its own list of version
  // names. The strlen calls would fault on a name left null by the reader.
  for (const Elf_Internal_Verneed *n = t->verref; n != nullptr; n = n->vn_nextref) {
    chars += strlen(n->vn_filename);
    for (const Elf_Internal_Vernaux *a = n->vn_auxptr; a != nullptr; a = a->vna_nextptr)
      chars += strlen(a->vna_nodename);
  }
  version_name_chars = chars;
}

// Runs the reader over FILE the way the debugger does; returns the step
// that failed and leaves the error state for the caller.
fails_at read_all(const bytes &file)
{
  // The temporary file is declared before the handle is opened and lives until the function
  // returns, after kox_close.
  elfb::temp_file tf(file);
  kox *abfd = kox_openr(tf.path(), nullptr);
  if (abfd == nullptr)
    return fails_at::format;
  fails_at result = fails_at::nothing;
  std::vector<kox_symbol *> syms;
  // The format check must come first, since the symbol and relocation calls work on a recognised
  // object.
  if (!kox_check_format(abfd, kox_object)) {
    result = fails_at::format;
  } else {
    long n = kox_get_symtab_upper_bound(abfd);
    if (n < 0) {
      result = fails_at::symbols;
    } else {
      // The bound is in bytes, so it is divided by the pointer size. The extra element keeps the
      // array from being empty when the bound is 0.
      syms.resize(static_cast<size_t>(n) / sizeof(kox_symbol *) + 1);
      if (kox_canonicalize_symtab(abfd, syms.data()) < 0)
        result = fails_at::symbols;
    }
    // The dynamic table is tried only after the ordinary symbols were read. After a failure there,
    // -1 skips the whole block and the first error stays in place.
    long dn = result == fails_at::nothing ? kox_get_dynamic_symtab_upper_bound(abfd) : -1;
    if (dn >= 0) { // -1: no dynamic table
      std::vector<kox_symbol *> dyn(static_cast<size_t>(dn) / sizeof(kox_symbol *) + 1);
      long dyncount = kox_canonicalize_dynamic_symtab(abfd, dyn.data());
      if (dyncount < 0)
        result = fails_at::symbols;
      // The version walk and the synthetic symbols may set an error of their own, so the code left
      // by the dynamic symbol read is kept here and restored at the end of the block.
      kox_error_type err = kox_get_error();
      walk_versions(abfd); // after a failure too: nothing half-read may be left
      if (dyncount >= 0) {
        kox_symbol *synth = nullptr;
        // Ordinary and dynamic symbols are both passed in, so this can run only after both were
        // read. The result is a single block owned by the caller. With none or on failure the
        // pointer must stay null, which free accepts.
        long nsynth = kox_get_synthetic_symtab(abfd, 0, syms.data(), dyncount, dyn.data(), &synth);
        if (nsynth <= 0) {
          EXPECT_EQ(synth, nullptr) << "no synthetic symbols, yet a block to free";
        }
        free(synth);
      }
      kox_set_error(err);
    }
    // The condition also tests the result, so no relocations are read after a failed symbol step
    // and the loop ends with the first section that fails.
    for (kox_section *s = abfd->sections; result == fails_at::nothing && s; s = s->next) {
      long n = kox_get_reloc_upper_bound(abfd, s);
      if (n < 0) {
        result = fails_at::relocs;
        break;
      }
      std::vector<reloc_entry *> rel(static_cast<size_t>(n) / sizeof(reloc_entry *) + 1);
      // The entries refer to the symbols read above, so syms must stay alive and unchanged during
      // the loop.
      if (kox_canonicalize_reloc(abfd, s, rel.data(), syms.data()) < 0)
        result = fails_at::relocs;
    }
  }
  // The error is taken before closing, because kox_close may set another one, and put back
  // afterwards for the caller. On success it is set to no_error, whatever the steps left behind.
  kox_error_type err = result == fails_at::nothing ? kox_error_no_error : kox_get_error();
  kox_close(abfd);
  kox_set_error(err);
  return result;
}

// Makes the base file's symbols its dynamic ones and turns ".data" into a
// version section of TYPE holding RECORD (appended to the file) whose
// string table link is out of range.
void version_section_without_strings(bytes &f, uint32_t type, const bytes &record, uint32_t count)
{
  // Type 11 is the dynamic symbol table. With it the reader takes the dynamic path, where the
  // version tables are used.
  put32(f, shdr_at(f, SYMTAB) + elfb::SH_TYPE, 11);
  // The record goes to the end of the file, so its offset is the size before the insertion.
  // Nothing in front of it moves, and the offsets already in the headers stay valid.
  uint32_t at = static_cast<uint32_t>(f.size());
  f.insert(f.end(), record.begin(), record.end());
  put32(f, shdr_at(f, DATA) + elfb::SH_TYPE, type);
  put32(f, shdr_at(f, DATA) + elfb::SH_OFFSET, at);
  put32(f, shdr_at(f, DATA) + elfb::SH_SIZE, static_cast<uint32_t>(record.size()));
  // The base file has seven section headers, so 200 names none of them.
  put32(f, shdr_at(f, DATA) + elfb::SH_LINK, 200);
  // For version sections the info field holds the number of records.
  put32(f, shdr_at(f, DATA) + elfb::SH_INFO, count);
}

const damage_case damage_cases[] = {
    {"file shorter than the ELF header", [](bytes &f) { f.resize(30); }, fails_at::format,
     kox_error_file_not_recognized},
    {"header alone, section table cut off", [](bytes &f) { f.resize(52); }, fails_at::format,
     kox_error_file_truncated},
    {"section table offset past the end",
     [](bytes &f) { put32(f, elfb::E_SHOFF, static_cast<uint32_t>(f.size() + 100)); },
     fails_at::format, kox_error_file_truncated},
    {"section count far beyond the file", [](bytes &f) { put16(f, elfb::E_SHNUM, 0xfef0); },
     fails_at::format, kox_error_file_truncated},
    {"extended section count in header 0 beyond the file",
     [](bytes &f) {
       // A count of 0 in the ELF header means that the real one is in the size field of section
       // header 0. The huge value there must be checked against the file like an ordinary count.
       put16(f, elfb::E_SHNUM, 0);
       put32(f, shdr_at(f, 0) + elfb::SH_SIZE, 0x7fffffff);
     },
     fails_at::format, kox_error_file_truncated},
    {"program header table past the end",
     [](bytes &f) {
       put16(f, elfb::E_PHNUM, 1);
       put16(f, elfb::E_PHENTSIZE, 32);
       // The table starts exactly at the end of the file, so even its single 32-byte entry lies
       // outside.
       put32(f, elfb::E_PHOFF, static_cast<uint32_t>(f.size()));
     },
     fails_at::format, kox_error_file_truncated},
    {"huge program header count",
     [](bytes &f) {
       // 65535 entries of 32 bytes are 2097120 bytes, far more than the file holds after offset
       // 52.
       put16(f, elfb::E_PHNUM, 0xffff);
       put16(f, elfb::E_PHENTSIZE, 32);
       put32(f, elfb::E_PHOFF, 52);
     },
     fails_at::format, kox_error_file_truncated},
    {"section-name table index out of range", [](bytes &f) { put16(f, elfb::E_SHSTRNDX, 200); },
     fails_at::format, kox_error_file_not_recognized},
    {"section header entry size not 40", [](bytes &f) { put16(f, elfb::E_SHENTSIZE, 64); },
     fails_at::format, kox_error_file_not_recognized},
    {"64-bit class", [](bytes &f) { f[4] = 2; }, fails_at::format, kox_error_file_not_recognized},
    {"i386 machine in big-endian byte order", [](bytes &f) { f[5] = 2; }, fails_at::format,
     kox_error_file_not_recognized},
    {"section-name table contents past the end",
     [](bytes &f) { put32(f, shdr_at(f, SHSTRTAB) + elfb::SH_OFFSET, 0x7fff0000); },
     fails_at::format, kox_error_file_truncated},
    {"section name offset past the name table (reported, name empty)",
     [](bytes &f) { put32(f, shdr_at(f, DATA) + elfb::SH_NAME, 0xffff); }, fails_at::nothing,
     kox_error_no_error},
    {"symbol table entry size wrong",
     [](bytes &f) { put32(f, shdr_at(f, SYMTAB) + elfb::SH_ENTSIZE, 8); }, fails_at::format,
     kox_error_file_not_recognized},
    {"symbol table size far beyond the file",
     [](bytes &f) { put32(f, shdr_at(f, SYMTAB) + elfb::SH_SIZE, 0x7ffffff0); }, fails_at::symbols,
     kox_error_file_truncated},
    {"symbol name offset past the string table (reported, name empty)",
     [](bytes &f) {
       // A 32-bit symbol entry has 16 bytes, so adding 16 steps over the null symbol. The name
       // offset is the first field of the entry.
       size_t sym1 = elfb::get32(f, shdr_at(f, SYMTAB) + elfb::SH_OFFSET) + 16;
       put32(f, sym1, 0x10000);
     },
     fails_at::nothing, kox_error_no_error},
    {"symbol section index out of range (absolute)",
     [](bytes &f) {
       size_t sym1 = elfb::get32(f, shdr_at(f, SYMTAB) + elfb::SH_OFFSET) + 16;
       // The section index is the two-byte field at offset 14 of the entry. An ordinary index out
       // of range does not fail the read, unlike the reserved value in the next cases.
       put16(f, sym1 + 14, 200);
     },
     fails_at::nothing, kox_error_no_error},
    {"extended section index without its table",
     [](bytes &f) {
       size_t sym1 = elfb::get32(f, shdr_at(f, SYMTAB) + elfb::SH_OFFSET) + 16;
       // 0xffff says that the real section index is in a separate index table. The file has none,
       // so the symbol cannot be resolved and the whole read fails.
       put16(f, sym1 + 14, 0xffff);
     },
     fails_at::symbols, kox_error_wrong_format},
    {"extended section index in the null symbol, without its table",
     [](bytes &f) {
       // The null symbol is checked like the others: here the offset is that of the table itself,
       // with no 16 added.
       size_t sym0 = elfb::get32(f, shdr_at(f, SYMTAB) + elfb::SH_OFFSET);
       put16(f, sym0 + 14, 0xffff);
     },
     fails_at::symbols, kox_error_wrong_format},
    {"dynamic symbol with an extended section index (no index table serves it)",
     [](bytes &f) {
       put32(f, shdr_at(f, SYMTAB) + elfb::SH_TYPE, 11);
       size_t sym1 = elfb::get32(f, shdr_at(f, SYMTAB) + elfb::SH_OFFSET) + 16;
       put16(f, sym1 + 14, 0xffff);
     },
     fails_at::symbols, kox_error_wrong_format},
    {"string table without a final NUL",
     [](bytes &f) {
       size_t off = elfb::get32(f, shdr_at(f, STRTAB) + elfb::SH_OFFSET);
       size_t size = elfb::get32(f, shdr_at(f, STRTAB) + elfb::SH_SIZE);
       // Overwrites the final NUL, so that the last string would run on into whatever follows the
       // table. The reader has to end it itself, and reading still succeeds.
       f[off + size - 1] = 'x';
     },
     fails_at::nothing, kox_error_no_error},
    {"relocation entry size 0 (kept as a plain section)",
     [](bytes &f) { put32(f, shdr_at(f, RELTEXT) + elfb::SH_ENTSIZE, 0); }, fails_at::nothing,
     kox_error_no_error},
    {"relocation section far beyond the file",
     [](bytes &f) { put32(f, shdr_at(f, RELTEXT) + elfb::SH_SIZE, 0x7ffffff8); }, fails_at::relocs,
     kox_error_file_truncated},
    {"relocation contents past the end",
     [](bytes &f) { put32(f, shdr_at(f, RELTEXT) + elfb::SH_OFFSET, 0x7fff0000); },
     fails_at::relocs, kox_error_file_truncated},
    {"relocation target index out of range (plain section)",
     [](bytes &f) { put32(f, shdr_at(f, RELTEXT) + elfb::SH_INFO, 200); }, fails_at::nothing,
     kox_error_no_error},
    {"relocation link out of range (reported, plain section)",
     [](bytes &f) { put32(f, shdr_at(f, RELTEXT) + elfb::SH_LINK, 200); }, fails_at::nothing,
     kox_error_no_error},
    {"relocation symbol index past the symbol table (reported, absolute)",
     [](bytes &f) {
       size_t off = elfb::get32(f, shdr_at(f, RELTEXT) + elfb::SH_OFFSET);
       // The second word of an entry holds the symbol number above the low eight bits, which are
       // the type. Here that is symbol 50 with type 1, while the table has four symbols counting
       // the null one.
       put32(f, off + 4, 50 << 8 | 1);
     },
     fails_at::nothing, kox_error_no_error},
    {"section-name table typed as a group",
     [](bytes &f) {
       // The index is put together from the header's two bytes, low byte first, so this case
       // follows whatever table the file itself names.
       uint16_t shstrndx =
           static_cast<uint16_t>(f[elfb::E_SHSTRNDX] | f[elfb::E_SHSTRNDX + 1] << 8);
       // Type 17 is a section group. The header that should lead to the section names is thus no
       // longer a string table, and the format check must refuse the file.
       put32(f, shdr_at(f, shstrndx) + elfb::SH_TYPE, 17);
     },
     fails_at::format, kox_error_file_not_recognized},
    {"version definition names in a missing string table",
     [](bytes &f) {
       // One definition (version 1, index 1, one name at 20) and its name.
       bytes rec = {1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 20, 0,
                    0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,  0};
       version_section_without_strings(f, 0x6ffffffd, rec, 1);
     },
     fails_at::symbols, kox_error_wrong_format},
    {"version need file name in a missing string table",
     [](bytes &f) {
       // One need record: version 1, no version names, file name at string offset 1 and no
       // successor. Only the file name needs the string table, so the failure must come from that
       // lookup.
       bytes rec = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
       version_section_without_strings(f, 0x6ffffffe, rec, 1);
     },
     fails_at::symbols, kox_error_wrong_format},
    {"PLT relocations section empty (no synthetic symbols)",
     [](bytes &f) {
       // A shared object whose symbols are the dynamic ones, ".rel.text"
       // renamed ".rel.plt" and emptied, ".data" renamed ".plt".
       put16(f, elfb::E_TYPE, 3);
       put32(f, shdr_at(f, SYMTAB) + elfb::SH_TYPE, 11);
       put32(f, shdr_at(f, RELTEXT) + elfb::SH_SIZE, 0);
       // Overwrites a name where it stands in the file, so the name offsets in the headers still
       // lead to it. The final NUL is part of the search, and a new name must not be longer than
       // the old one or it would run into the next. A failed ASSERT leaves only this lambda, not
       // the case.
       auto rename = [&](const char *from, const char *to) {
         std::string names(f.begin(), f.end());
         size_t at = names.find(std::string(from) + '\0');
         ASSERT_NE(at, std::string::npos) << from;
         memcpy(&f[at], to, strlen(to) + 1);
       };
       rename(".rel.text", ".rel.plt");
       rename(".data", ".plt");
     },
     fails_at::nothing, kox_error_no_error},
    {"extended index table linked to itself",
     [](bytes &f) {
       // Type 18 is an extended index table, whose link should name a symbol table. Here it names
       // itself, so following links without a check would come back to the same section again and
       // again.
       put32(f, shdr_at(f, DATA) + elfb::SH_TYPE, 18);
       put32(f, shdr_at(f, DATA) + elfb::SH_LINK, DATA);
     },
     fails_at::format, kox_error_file_not_recognized},
};

class DamagedFile : public ::testing::TestWithParam<damage_case> {};

TEST_P(DamagedFile, FailsCleanlyAtTheExpectedStep)
{
  const damage_case &c = GetParam();
  // The handler is shared by the whole library. The old one is put back as soon as the file is
  // read, before the expectations, so a failed check cannot leave the quiet one installed.
  kox_error_handler_type old = kox_set_error_handler(quiet_damaged);
  bytes file = base_file();
  c.damage(file);
  // Clears what an earlier test left, so the code compared below belongs to this file.
  kox_set_error(kox_error_no_error);
  fails_at where = read_all(file);
  kox_set_error_handler(old);
  // The casts let a failure print the step as a number, since a scoped enum does not convert to
  // one by itself.
  EXPECT_EQ(static_cast<int>(where), static_cast<int>(c.where)) << c.what;
  if (c.where != fails_at::nothing) {
    EXPECT_EQ(kox_get_error(), c.error) << c.what << ": " << kox_errmsg(kox_get_error());
  }
}

// Failures show the case's description instead of its bytes.
void PrintTo(const damage_case &c, std::ostream *os)
{
  *os << c.what;
}

// Each case is named by its position and words of its description, so
// the names stay the same from run to run.
std::string damage_case_name(const ::testing::TestParamInfo<damage_case> &info)
{
  // The index in front makes the name unique even when two descriptions begin with the same words.
  // "section header entry size not 40" adds "_section_header_entry_size" to it.
  std::string name = std::to_string(info.index);
  int words = 0;
  bool gap = true;
  for (const char *p = info.param.what; *p != '\0'; ++p) {
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // have. Other characters end a word and are dropped, as test names may hold only letters,
    // digits and underscores.
    if (isalnum(static_cast<unsigned char>(*p))) {
      if (gap) {
        // The fifth word ends the loop at its first letter, before an underscore is added, so no
        // name ends with a stray one.
        if (words == 4)
          break;
        name += '_';
        ++words;
      }
      name += *p;
      gap = false;
    } else
      gap = true;
  }
  return name;
}

// The prefix gives the suite the name "Table/DamagedFile", so it stays apart from the plain tests
// below that use the bare name.
INSTANTIATE_TEST_SUITE_P(Table, DamagedFile, ::testing::ValuesIn(damage_cases), damage_case_name);

// The control for the table above: if the base file itself failed to read, a failing case would
// say nothing about its damage. The normal message handler stays in place, so complaints about the
// base file would be seen.
TEST(DamagedFile, UndamagedBaseReadsCompletely)
{
  EXPECT_EQ(static_cast<int>(read_all(base_file())), static_cast<int>(fails_at::nothing));
}

// Every truncation of a valid object either reads or fails with an error;
// none reads outside the file (the sanitizer build checks that).
TEST(DamagedFile, EveryTruncationFailsCleanly)
{
  kox_error_handler_type old = kox_set_error_handler(quiet_damaged);
  bytes file = base_file();
  // The lengths are 0, 7, 14 and so on, which includes the empty file. As 7 is odd, the cuts fall
  // inside fields as well as between them.
  for (size_t len = 0; len < file.size(); len += 7) {
    bytes cut(file.begin(), file.begin() + static_cast<long>(len));
    fails_at where = read_all(cut);
    // Which step fails depends on the length and is not checked. What counts is that a failure
    // carries an error code, because callers have nothing else to tell them the reason.
    if (where != fails_at::nothing) {
      EXPECT_NE(kox_get_error(), kox_error_no_error) << "length " << len;
    }
  }
  kox_set_error_handler(old);
}

} // namespace
