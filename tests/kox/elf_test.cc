// The ELF reader: format detection over the vector table, recognition
// rules, extended section numbering, symbol sections and values, groups,
// segment sections, versions, synthetic @plt symbols and the line lookup.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kox/elf-kox.h"
#include "kox/kox.h"
#include "tests/kox/elf_builder.h"
#include "tests/support/kox-open.h"

namespace {

std::string fixture(const char *name)
{
  return std::string(KOX_FIXTURE_DIR) + "/" + name;
}

// Stands in for the library's error handler where a test expects refusals, so their messages do
// not clutter the output.
void quiet(const char *, ...)
{
}

// Opens PATH with TARGET (null: the default) and checks it as an object;
// returns the handle or null, leaving the error state.
kox *open_object(const std::string &path, const char *target = nullptr)
{
  return koxtest::open_kox(path, kox_object, target);
}

std::vector<kox_symbol *> read_symbols(kox *abfd, bool dynamic)
{
  long n = dynamic ? kox_get_dynamic_symtab_upper_bound(abfd) : kox_get_symtab_upper_bound(abfd);
  EXPECT_GE(n, 0);
  // The upper bound is in bytes, so it is divided by the pointer size to get slots. The extra slot
  // keeps the vector non-empty even for a bound of 0.
  std::vector<kox_symbol *> syms(static_cast<size_t>(n) / sizeof(kox_symbol *) + 1);
  long count = dynamic ? kox_canonicalize_dynamic_symtab(abfd, syms.data())
                       : kox_canonicalize_symtab(abfd, syms.data());
  EXPECT_GE(count, 0);
  // Cut to the returned count, so callers can iterate and compare sizes without meeting a
  // terminator or unused slots.
  syms.resize(static_cast<size_t>(count));
  return syms;
}

// Returns the first match; later symbols of the same name are not seen.
kox_symbol *find_symbol(const std::vector<kox_symbol *> &syms, const char *name)
{
  for (kox_symbol *s : syms)
    if (strcmp(s->name, name) == 0)
      return s;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Detection.

TEST(Detection, VectorChosenForEachFile)
{
  struct {
    const char *file;
    const char *target; // explicit target, or null
    const char *want;   // null: refused
    kox_error_type error;
  } cases[] = {
      {"kox_exec_nopie", nullptr, "elf32-i386", kox_error_no_error},
      {"kox_shared.so", nullptr, "elf32-i386", kox_error_no_error},
      {"kox_arm.o", nullptr, "elf32-little", kox_error_no_error},
      {"kox_ppc.o", nullptr, "elf32-big", kox_error_no_error},
      // A named vector that declines sends detection through the table.
      {"kox_exec_nopie", "elf32-little", "elf32-i386", kox_error_no_error},
      {"kox_arm.o", "elf32-i386", "elf32-little", kox_error_no_error},
      // "binary" takes anything only when it is named; detection skips it.
      {"kox_prog.c", nullptr, nullptr, kox_error_file_not_recognized},
  };
  kox_error_handler_type old = kox_set_error_handler(quiet);
  for (auto &c : cases) {
    // The C source is read from the source tree, while the other files come from the fixture
    // directory.
    std::string path = strcmp(c.file, "kox_prog.c") == 0
                           ? std::string(KOX_SOURCE_DIR) + "/tests/fixtures/kox_prog.c"
                           : fixture(c.file);
    kox *abfd = open_object(path, c.target);
    if (c.want == nullptr) {
      EXPECT_EQ(abfd, nullptr) << c.file;
      EXPECT_EQ(kox_get_error(), c.error) << c.file;
      // A refused file leaves no handle to close.
      continue;
    }
    ASSERT_NE(abfd, nullptr) << c.file << ": " << kox_errmsg(kox_get_error());
    EXPECT_STREQ(abfd->target_vector->name, c.want) << c.file;
    EXPECT_EQ(abfd->format, kox_object);
    EXPECT_FALSE(kox_check_format(abfd, kox_core)); // settled: no probing
    kox_close(abfd);
  }
  // The handler is global to the library, so the previous one is put back for the tests that
  // follow.
  kox_set_error_handler(old);
}

TEST(Detection, FlagsArchitectureAndStart)
{
  kox *exec = open_object(fixture("kox_exec_nopie"));
  ASSERT_NE(exec, nullptr);
  // The mask includes KOX_DYNAMIC_OBJECT but the expected value does not, so the check also proves
  // that flag is clear.
  EXPECT_EQ(exec->flags &
                (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT | KOX_DEMAND_PAGED | KOX_HAS_SYMBOLS),
            KOX_EXECUTABLE | KOX_DEMAND_PAGED | KOX_HAS_SYMBOLS);
  EXPECT_EQ(kox_get_arch_info(exec), &kox_i386_arch);
  EXPECT_EQ(exec->start_address, elf_tdata(exec)->ehdr.e_entry);
  // The bound is in bytes, 32 for each program header.
  EXPECT_EQ(kox_get_elf_phdr_upper_bound(exec), 32L * elf_tdata(exec)->ehdr.e_phnum);
  kox_close(exec);
  kox *obj = open_object(fixture("kox_reloc.o"));
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->flags & (KOX_HAS_RELOCS | KOX_EXECUTABLE | KOX_DEMAND_PAGED), KOX_HAS_RELOCS);
  // No dynamic symbol table: asking for one is refused.
  EXPECT_EQ(kox_get_dynamic_symtab_upper_bound(obj), -1);
  // The error state is read before the next library call, which might set it again.
  EXPECT_EQ(kox_get_error(), kox_error_invalid_operation);
  EXPECT_EQ(kox_get_dynamic_reloc_upper_bound(obj), -1);
  kox_close(obj);
}

// The identification bytes: one routine checks them for objects, cores and
// images read from memory, another writes them.
TEST(Detection, IdentificationBytes)
{
  // Of the bytes after the magic, index 4 is the class, 5 the byte order (1 little, 2 big) and 6
  // the version. The initializers leave the remaining bytes zero.
  struct {
    const char *what;
    unsigned char ident[16];
    kox_endian order;
    bool check_version, matches;
  } cases[] = {
      {"little-endian object", {0x7f, 'E', 'L', 'F', 1, 1, 1}, KOX_ENDIAN_LITTLE, true, true},
      {"big-endian object", {0x7f, 'E', 'L', 'F', 1, 2, 1}, KOX_ENDIAN_BIG, true, true},
      {"byte order of the other kind",
       {0x7f, 'E', 'L', 'F', 1, 2, 1},
       KOX_ENDIAN_LITTLE,
       true,
       false},
      {"no byte order", {0x7f, 'E', 'L', 'F', 1, 0, 1}, KOX_ENDIAN_LITTLE, true, false},
      {"vector of unknown order", {0x7f, 'E', 'L', 'F', 1, 1, 1}, KOX_ENDIAN_UNKNOWN, true, false},
      {"64-bit class", {0x7f, 'E', 'L', 'F', 2, 1, 1}, KOX_ENDIAN_LITTLE, true, false},
      {"bad magic", {0x7f, 'E', 'L', 'G', 1, 1, 1}, KOX_ENDIAN_LITTLE, true, false},
      {"old version checked", {0x7f, 'E', 'L', 'F', 1, 1, 0}, KOX_ENDIAN_LITTLE, true, false},
      {"old version unchecked", {0x7f, 'E', 'L', 'F', 1, 1, 0}, KOX_ENDIAN_LITTLE, false, true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(_kox_elf_ident_matches(c.ident, c.order, c.check_version), c.matches) << c.what;

  unsigned char ident[16];
  // Filled with a non-zero pattern first, so a padding byte that the routine failed to write would
  // show up in the comparison with the zeros in want.
  memset(ident, 0xaa, sizeof ident);
  _kox_elf_fill_ident(ident, elfc::ELFCLASS32, KOX_ENDIAN_BIG, elfc::EV_CURRENT);
  const unsigned char want[16] = {0x7f, 'E', 'L', 'F', 1, 2, 1};
  EXPECT_EQ(memcmp(ident, want, sizeof want), 0);
  EXPECT_TRUE(_kox_elf_ident_matches(ident, KOX_ENDIAN_BIG, true));
}

// An executable without section headers is read by its program headers;
// a relocatable object without them is refused.
TEST(Detection, SectionHeadersOptionalOnlyForExecutables)
{
  // 52 bytes of file header and 32 of a single program header, 84 in all, which is also the
  // segment's file size below. The section header offset and count stay zero.
  std::vector<unsigned char> f(52 + 32, 0);
  const unsigned char ident[] = {0x7f, 'E', 'L', 'F', 1, 1, 1};
  memcpy(f.data(), ident, sizeof ident);
  elfb::put16(f, elfb::E_TYPE, 2);
  elfb::put16(f, elfb::E_MACHINE, 3);
  elfb::put32(f, 20, 1);
  elfb::put32(f, elfb::E_PHOFF, 52);
  elfb::put16(f, elfb::E_PHENTSIZE, 32);
  elfb::put16(f, elfb::E_PHNUM, 1);
  elfb::put32(f, 52, 1);       // PT_LOAD
  elfb::put32(f, 52 + 16, 84); // file size
  elfb::put32(f, 52 + 20, 84);
  {
    elfb::temp_file tf(f);
    kox *abfd = open_object(tf.path());
    ASSERT_NE(abfd, nullptr);
    EXPECT_EQ(abfd->section_count, 0u);
    EXPECT_EQ(kox_get_elf_phdr_upper_bound(abfd), 32);
    kox_close(abfd);
  }
  // Only the type changes, from executable to relocatable, so the refusal can have no other cause.
  elfb::put16(f, elfb::E_TYPE, 1);
  elfb::temp_file tf(f);
  EXPECT_EQ(open_object(tf.path()), nullptr);
  EXPECT_EQ(kox_get_error(), kox_error_file_not_recognized);
}

// More than 0xff00 sections: the count and the name-table index come from
// section header 0, and section n is the header at position n of the
// table, also in and past the range 0xff00..0xffff.
TEST(Detection, ExtendedSectionNumbering)
{
  elfb::builder b;
  const int count = 70000;
  // Section "s<i>" is the i-th one added, so its ELF index is i, and its size is i too. A lookup
  // by name can therefore be checked against both. The loop adds 69999 sections.
  for (int i = 1; i < count; ++i) {
    elfb::section s;
    s.name = "s" + std::to_string(i);
    s.type = 8; // NOBITS: no contents to write
    s.nobits_size = static_cast<uint32_t>(i);
    b.add(s);
  }
  std::vector<unsigned char> f = b.build();
  // 70001 headers: the null header, 69999 sections and ".shstrtab", which is last and so has index
  // 70000.
  uint32_t shnum = static_cast<uint32_t>(count + 1);
  // build() has stored only the low 16 bits of both numbers. A count of 0 and a name-table index
  // of 0xffff are the ELF escapes that send the reader to the size and link fields of header 0.
  elfb::put16(f, elfb::E_SHNUM, 0);
  elfb::put16(f, elfb::E_SHSTRNDX, 0xffff);
  elfb::put32(f, elfb::shdr_at(f, 0) + elfb::SH_SIZE, shnum);
  elfb::put32(f, elfb::shdr_at(f, 0) + elfb::SH_LINK, shnum - 1);
  elfb::temp_file tf(f);
  kox *abfd = open_object(tf.path());
  ASSERT_NE(abfd, nullptr) << kox_errmsg(kox_get_error());
  // Neither the null header nor ".shstrtab" becomes a section of the handle.
  EXPECT_EQ(abfd->section_count, static_cast<uint32_t>(count - 1));
  kox_section *s = kox_get_section_by_name(abfd, "s65300");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->size, 65300u);
  // Index 65300 is 0xff14, a number that would be reserved in a symbol's section field but is an
  // ordinary position in the header table.
  EXPECT_EQ(kox_section_from_elf_index(abfd, 65300), s);
  kox_section *reserved = kox_get_section_by_name(abfd, "s65290");
  ASSERT_NE(reserved, nullptr);
  EXPECT_EQ(kox_section_from_elf_index(abfd, 65290), reserved);
  kox_close(abfd);
}

// ---------------------------------------------------------------------------
// Symbols.

TEST(Symbols, SectionsAndValuesByIndexAndFileKind)
{
  elfb::builder b;
  elfb::section text;
  text.name = ".text";
  text.flags = 6;
  text.addr = 0x1000;
  text.data.assign(0x200, 0);
  b.add(text);
  // The fields are name, value, size, info and section index. The high half of info is the binding
  // (0 local, 1 global, 2 weak) and the low half the type (1 object, 2 function, 4 file). Index
  // 0xfff1 is absolute and 0xfff2 common; 0xff05 is reserved without being either.
  b.symbols = {{"fn", 0x1100, 4, 0x12, 1},     {"common", 4, 8, 0x11, 0xfff2},
               {"abs", 0x42, 0, 0x10, 0xfff1}, {"reserved", 7, 0, 0x10, 0xff05},
               {"weakref", 0, 0, 0x20, 0},     {"local", 0x1010, 0, 0x02, 1},
               {"file.c", 0, 0, 0x04, 0xfff1}};
  b.add_symtab();
  struct {
    uint16_t type;
    kox_vma fn_value;
  } kinds[] = {{1, 0x1100}, {2, 0x100}}; // relocatable keeps file values
  for (auto &k : kinds) {
    // build() does not change the builder, so one set of sections and symbols serves both kinds
    // and only the type differs.
    b.type = k.type;
    elfb::temp_file tf(b.build());
    kox *abfd = open_object(tf.path());
    ASSERT_NE(abfd, nullptr);
    std::vector<kox_symbol *> syms = read_symbols(abfd, false);
    // One for each symbol given above; the null symbol at entry 0 is not returned.
    ASSERT_EQ(syms.size(), 7u);
    kox_symbol *fn = find_symbol(syms, "fn");
    EXPECT_EQ(fn->value, k.fn_value);
    EXPECT_STREQ(fn->section->name, ".text");
    EXPECT_EQ(fn->flags, KOX_SYM_GLOBAL | KOX_SYM_FUNCTION);
    kox_symbol *common = find_symbol(syms, "common");
    EXPECT_EQ(common->section, &kox_com_section);
    // For a common symbol the file's value field, 4 here, is an alignment. The reader reports the
    // size, 8, as the value.
    EXPECT_EQ(common->value, 8u);
    EXPECT_EQ(common->flags, KOX_SYM_OBJECT); // a common global has no binding flag
    EXPECT_EQ(find_symbol(syms, "abs")->section, &kox_abs_section);
    // A reserved index with no meaning of its own must not be taken for a section number; such a
    // symbol ends up absolute.
    EXPECT_EQ(find_symbol(syms, "reserved")->section, &kox_abs_section);
    EXPECT_EQ(find_symbol(syms, "weakref")->flags, KOX_SYM_WEAK);
    EXPECT_EQ(find_symbol(syms, "weakref")->section, &kox_und_section);
    EXPECT_EQ(find_symbol(syms, "local")->flags, KOX_SYM_LOCAL | KOX_SYM_FUNCTION);
    EXPECT_EQ(find_symbol(syms, "file.c")->flags, KOX_SYM_LOCAL | KOX_SYM_FILE | KOX_SYM_DEBUGGING);
    kox_close(abfd);
  }
}

// A program's string table of some megabytes is read in the mapping of
// the file rather than copied: the names are the same, and a table that
// does not end in a NUL is still copied, its last name ending where the
// table does.  Each table here is over 64 KiB.
TEST(Symbols, LargeStringTablesGiveTheNamesReadInPlaceOrCopied)
{
  for (bool terminated : {true, false}) {
    SCOPED_TRACE(terminated ? "ends in a NUL" : "last name unterminated");
    elfb::builder b;
    elfb::section text;
    text.name = ".text";
    text.flags = 6;
    text.addr = 0x1000;
    text.data.assign(0x4000, 0);
    b.add(text);
    constexpr int COUNT = 3000;
    auto name_of = [](int i) {
      char name[64];
      // Each name is 40 characters and a NUL, so 3000 of them and the leading NUL make 123001
      // bytes, well past 64 KiB.
      snprintf(name, sizeof name, "a_function_with_a_rather_long_name_%05d", i);
      return std::string(name);
    };
    for (int i = 0; i < COUNT; i++)
      b.symbols.push_back({name_of(i), static_cast<uint32_t>(0x1000 + 4 * i), 4, 0x12, 1});
    int symtab = b.add_symtab();
    // The symbol table's link field holds the string table's ELF index; both indexes are one more
    // than the position in the vector. The reference is good only while no further section is
    // added.
    elfb::section &strtab = b.sections[b.sections[symtab - 1].link - 1];
    ASSERT_GT(strtab.data.size(), 64u * 1024);
    if (!terminated)
      strtab.data.back() = 'x';
    elfb::temp_file tf(b.build());
    kox *abfd = open_object(tf.path());
    ASSERT_NE(abfd, nullptr);
    std::vector<kox_symbol *> syms = read_symbols(abfd, false);
    ASSERT_EQ(syms.size(), static_cast<size_t>(COUNT));
    for (int i = 0; i < COUNT; i++) {
      std::string expected = name_of(i) + (!terminated && i == COUNT - 1 ? "x" : "");
      ASSERT_EQ(syms[i]->name, expected) << i;
      // The builder's default type is relocatable, so the values keep the section address of
      // 0x1000.
      EXPECT_EQ(syms[i]->value, static_cast<kox_vma>(0x1000 + 4 * i));
    }
    kox_close(abfd);
  }
}

TEST(Symbols, ElfHashAndLocalLabels)
{
  EXPECT_EQ(kox_elf_hash(""), 0u);
  EXPECT_EQ(kox_elf_hash("a"), 0x61u);
  // Each step shifts the hash left by 4 bits and adds the next character: 0x61 becomes 0x610, and
  // adding 0x62 gives 0x672.
  EXPECT_EQ(kox_elf_hash("ab"), 0x672u);
  kox *abfd = open_object(fixture("kox_reloc.o"));
  ASSERT_NE(abfd, nullptr);
  // The near misses matter most: "_.L_x" is local but "_.Lx" is not, and "L12" without its dot is
  // an ordinary name.
  struct {
    const char *name;
    bool local;
  } labels[] = {{".L12", true},   {"..x", true},  {"_.L_x", true}, {".X1", true},
                {".text", false}, {"L12", false}, {"_.Lx", false}};
  for (auto &l : labels)
    EXPECT_EQ(KOX_SEND(abfd, is_local_label_name, (abfd, l.name)), l.local) << l.name;
  kox_close(abfd);
}

TEST(Symbols, VersionsOfASharedObject)
{
  kox *abfd = open_object(fixture("kox_shared.so"));
  ASSERT_NE(abfd, nullptr);
  // The version tables are not loaded explicitly in this test; the checks below rely on what
  // opening the file and reading its dynamic symbols have filled in.
  std::vector<kox_symbol *> dyn = read_symbols(abfd, true);
  const elf_file_record *t = elf_tdata(abfd);
  ASSERT_EQ(t->cverdefs, 3u);
  EXPECT_STREQ(t->verdef[0].vd_nodename, "kox_shared.so");
  EXPECT_STREQ(t->verdef[1].vd_nodename, "KOX_1.0");
  EXPECT_STREQ(t->verdef[2].vd_nodename, "KOX_2.0");
  // The first auxiliary entry is the version's own name and the second its parent.
  ASSERT_EQ(t->verdef[2].vd_cnt, 2u);
  EXPECT_STREQ(t->verdef[2].vd_auxptr[1].vda_nodename, "KOX_1.0"); // parent
  auto version_of = [&](const char *name) {
    // The generic symbol is viewed as the ELF record that contains it. A name that is not found
    // stays null through the cast and gives -1, which matches no expected version.
    auto *e = reinterpret_cast<elf_symbol_record *>(find_symbol(dyn, name));
    // Bit 15 of a version number marks a hidden symbol, so it is masked off and only the number is
    // compared.
    return e ? e->version & 0x7fff : -1;
  };
  EXPECT_EQ(version_of("kox_lib_function"), 2);
  EXPECT_EQ(version_of("kox_lib_other"), 3);
  ASSERT_NE(t->verref, nullptr);
  EXPECT_STREQ(t->verref->vn_filename, "libc.so.6");
  kox_close(abfd);
}

// A version-needs section that declares no records gives an empty list,
// whatever bytes the section holds.
TEST(Symbols, VersionNeedsWithoutRecordsGiveAnEmptyList)
{
  elfb::builder b;
  b.type = 3; // ET_DYN
  elfb::section dynstr;
  dynstr.name = ".dynstr";
  dynstr.type = 3;
  dynstr.flags = 2;
  // Offset 0 is the empty string, "libc.so.6" starts at 1 and "f" at 11. sizeof counts the
  // literal's closing NUL as well, so "f" is terminated.
  const char names[] = "\0libc.so.6\0f";
  dynstr.data.assign(names, names + sizeof names);
  int dynstr_index = b.add(dynstr);
  elfb::section dynsym;
  dynsym.name = ".dynsym";
  dynsym.type = 11;
  dynsym.flags = 2;
  dynsym.entsize = 16;
  dynsym.align = 4;
  dynsym.link = static_cast<uint32_t>(dynstr_index);
  dynsym.info = 1;
  // Room for the null symbol and one more. Entry 1 starts at 16, so its info byte is at 16 + 12 =
  // 28; its section index at 30 stays zero, which makes it undefined.
  dynsym.data.assign(32, 0);
  elfb::put32(dynsym.data, 16, 11); // "f", an undefined global
  dynsym.data[28] = 0x12;
  b.add(dynsym);
  elfb::section verneed;
  verneed.name = ".gnu.version_r";
  verneed.type = 0x6ffffffe;
  verneed.flags = 2;
  verneed.align = 4;
  verneed.link = static_cast<uint32_t>(dynstr_index);
  // For this section type the info field is the number of records, so zero says there are none.
  verneed.info = 0;
  // Filled with junk, so a reader that parsed the bytes in spite of the count would not come back
  // with an empty list.
  verneed.data.assign(16, 0xee);
  b.add(verneed);
  elfb::temp_file tf(b.build());
  kox *abfd = open_object(tf.path());
  ASSERT_NE(abfd, nullptr);
  EXPECT_EQ(read_symbols(abfd, true).size(), 1u);
  ASSERT_TRUE(_kox_elf_slurp_version_tables(abfd));
  const elf_file_record *t = elf_tdata(abfd);
  // The section was found, so the null list below comes from its zero count and not from the
  // section being overlooked.
  EXPECT_NE(t->dynverref_section, 0u);
  EXPECT_EQ(t->verref, nullptr);
  EXPECT_EQ(t->cverrefs, 0u);
  kox_close(abfd);
}

TEST(Symbols, SyntheticPltEntriesFollowTheRelocations)
{
  kox *abfd = open_object(fixture("kox_shared.so"));
  ASSERT_NE(abfd, nullptr);
  std::vector<kox_symbol *> syms = read_symbols(abfd, false);
  std::vector<kox_symbol *> dyn = read_symbols(abfd, true);
  kox_symbol *synth = nullptr;
  long n = kox_get_synthetic_symtab(abfd, static_cast<long>(syms.size()), syms.data(),
                                    static_cast<long>(dyn.size()), dyn.data(), &synth);
  kox_section *relplt = kox_get_section_by_name(abfd, ".rel.plt");
  kox_section *plt = kox_get_section_by_name(abfd, ".plt");
  ASSERT_TRUE(relplt && plt);
  // An entry of ".rel.plt" is 8 bytes, and each one yields a symbol.
  ASSERT_EQ(n, static_cast<long>(relplt->size / 8));
  for (long i = 0; i < n; ++i) {
    std::string name = synth[i].name;
    EXPECT_EQ(name.substr(name.size() - 4), "@plt");
    EXPECT_EQ(synth[i].section, plt);
    // Values are relative to ".plt". Its first 16 bytes are the shared entry that calls the
    // resolver, so relocation 0 belongs to offset 16 and relocation 1 to offset 32.
    EXPECT_EQ(synth[i].value, static_cast<kox_vma>(16 + 16 * i));
  }
  // The caller owns the array of synthetic symbols; the pointers in syms and dyn are not freed
  // here.
  free(synth);
  kox_close(abfd);
}

// ---------------------------------------------------------------------------
// Sections.

TEST(Sections, GroupsOfARelocatableObject)
{
  kox *abfd = open_object(fixture("kox_reloc.o"));
  ASSERT_NE(abfd, nullptr);
  // The group section goes by its signature, the thunk's symbol name, while the member keeps its
  // own section name.
  kox_section *group = kox_get_section_by_name(abfd, "__x86.get_pc_thunk.bx");
  kox_section *member = kox_get_section_by_name(abfd, ".text.__x86.get_pc_thunk.bx");
  ASSERT_TRUE(group && member);
  EXPECT_EQ(group->flags & (KOX_SEC_GROUP | KOX_SEC_EXCLUDED | KOX_SEC_LINK_ONCE),
            KOX_SEC_GROUP | KOX_SEC_EXCLUDED | KOX_SEC_LINK_ONCE);
  EXPECT_STREQ(elf_section_data(member)->group_name, "__x86.get_pc_thunk.bx");
  EXPECT_EQ(elf_section_data(member)->group_section, group);
  EXPECT_TRUE(kox_elf_is_group_section(abfd, member));
  EXPECT_FALSE(kox_elf_is_group_section(abfd, kox_get_section_by_name(abfd, ".comment")));
  // The group's header keeps its flag word and member list in fields of
  // their own; its contents are not turned into a pointer array.
  elf_file_record *t = elf_tdata(abfd);
  ASSERT_GE(t->num_group, 1);
  const Elf_Internal_Shdr *ghdr = nullptr;
  // The group is looked up through its section pointer, because the object may hold several groups
  // and their order is not fixed here.
  for (int i = 0; i < t->num_group; ++i)
    if (t->group_sect_ptr[i]->kox_section_ptr == group)
      ghdr = t->group_sect_ptr[i];
  ASSERT_NE(ghdr, nullptr);
  EXPECT_EQ(ghdr->group_flags, elfc::GRP_COMDAT);
  ASSERT_EQ(ghdr->group_member_count, 1u);
  EXPECT_EQ(ghdr->group_members[0]->kox_section_ptr, member);
  EXPECT_EQ(ghdr->contents, nullptr);
  // A message about a member names its group; the group section itself is
  // named bare.
  testing::internal::CaptureStderr();
  _kox_default_error_handler("%A|%A", member, group);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "KOX: .text.__x86.get_pc_thunk.bx[__x86.get_pc_thunk.bx]|__x86.get_pc_thunk.bx\n");
  // Relocation sections of debugging sections are debugging too, and the
  // debugging sections carry their relocations.
  kox_section *info = kox_get_section_by_name(abfd, ".debug_info");
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->flags & KOX_SEC_DEBUGGING);
  EXPECT_TRUE(info->flags & KOX_SEC_HAS_RELOCS);
  kox_close(abfd);
}

// A relocation table with the alloc flag is part of a program's image (a
// static program's .rel.plt), so in an executable or shared object it is a
// loaded section; elsewhere, and without the flag, it is read as the
// relocations of the section named by its info field.
TEST(Sections, AllocatedRelocationTablesOfProgramsAreLoadedSections)
{
  // 0x42 is the alloc flag 2 with the info-link flag 0x40; the last row drops only the alloc flag.
  struct {
    uint16_t file_type;
    uint32_t rel_flags;
    bool is_section;
  } cases[] = {
      {2, 0x42, true},  // ET_EXEC, SHF_ALLOC | SHF_INFO_LINK
      {3, 0x42, true},  // ET_DYN
      {1, 0x42, false}, // ET_REL: relocations of .got.plt
      {2, 0x40, false}, // ET_EXEC without the alloc flag (kept link-time relocations)
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.file_type << " flags " << c.rel_flags);
    elfb::builder b;
    b.type = c.file_type;
    elfb::section got;
    got.name = ".got.plt";
    got.flags = 3;
    got.addr = 0x2000;
    got.data.assign(16, 0);
    int got_index = b.add(got);
    b.symbols = {{"f", 0x2000, 4, 0x12, 1}};
    // Has to come before add_relocs(), which links the relocation section to the symbol table's
    // index.
    b.add_symtab();
    int rel_index = b.add_relocs(got_index, {{0, 0, 42}, {4, 0, 42}});
    // add_relocs() has named the section ".rel.got.plt" after its target. It is renamed to what a
    // linker calls this table, and the info field still points to ".got.plt".
    b.sections[rel_index - 1].name = ".rel.plt";
    b.sections[rel_index - 1].flags = c.rel_flags;
    b.sections[rel_index - 1].addr = 0x1000;
    elfb::temp_file tf(b.build());
    kox *abfd = open_object(tf.path());
    ASSERT_NE(abfd, nullptr) << koxtest::open_error();
    kox_section *rel = kox_get_section_by_name(abfd, ".rel.plt");
    kox_section *target = kox_get_section_by_name(abfd, ".got.plt");
    ASSERT_NE(target, nullptr);
    if (c.is_section) {
      ASSERT_NE(rel, nullptr);
      EXPECT_EQ(rel->flags & (KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS),
                KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS);
      EXPECT_EQ(rel->vma, 0x1000u);
      // Two entries of 8 bytes.
      EXPECT_EQ(rel->size, 16u);
      // The table is counted once: when it is a section of its own, its target must not claim the
      // entries as relocations too.
      EXPECT_FALSE(target->flags & KOX_SEC_HAS_RELOCS);
      EXPECT_EQ(target->reloc_count, 0u);
      unsigned char bytes[16];
      ASSERT_TRUE(kox_get_section_contents(abfd, rel, bytes, 0, sizeof bytes));
      // Byte 4 begins the entry's second word, whose low 8 bits are the type; the symbol number is
      // 0.
      EXPECT_EQ(bytes[4], 42); // the first entry's type byte
    } else {
      EXPECT_EQ(rel, nullptr);
      EXPECT_TRUE(target->flags & KOX_SEC_HAS_RELOCS);
      EXPECT_EQ(target->reloc_count, 2u);
    }
    kox_close(abfd);
  }
}

TEST(Sections, SegmentSectionsSplitAtTheFileSize)
{
  kox *abfd = koxtest::open_kox(fixture("kox_exec_nopie"));
  ASSERT_NE(abfd, nullptr) << koxtest::open_error();
  // This header is made up rather than read from the file; the open executable only provides a
  // handle to add sections to.
  Elf_Internal_Phdr ph{};
  ph.p_type = 1;
  ph.p_flags = 5; // R X
  ph.p_vaddr = ph.p_paddr = 0x8000;
  ph.p_filesz = 0x1000;
  ph.p_memsz = 0x3000;
  ph.p_align = 0x1000;
  // The index 2 goes into the section names. As memory size exceeds file size, two sections
  // result: "load2a" for the 0x1000 bytes in the file and "load2b" for the other 0x3000 - 0x1000 =
  // 0x2000, starting at 0x8000 + 0x1000 = 0x9000.
  ASSERT_TRUE(kox_section_from_phdr(abfd, &ph, 2));
  kox_section *a = kox_get_section_by_name(abfd, "load2a");
  kox_section *b = kox_get_section_by_name(abfd, "load2b");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size, 0x1000u);
  EXPECT_EQ(b->size, 0x2000u);
  EXPECT_EQ(b->vma, 0x9000u);
  EXPECT_TRUE(a->flags & KOX_SEC_HAS_CONTENTS);
  // The second part exists only in memory, so there is nothing in the file to read for it.
  EXPECT_FALSE(b->flags & KOX_SEC_HAS_CONTENTS);
  EXPECT_EQ(a->flags & (KOX_SEC_CODE | KOX_SEC_READ_ONLY), KOX_SEC_CODE | KOX_SEC_READ_ONLY);
  kox_close(abfd);
}

TEST(Sections, InvalidStringOffsetGivesEmptyTextAndAMessage)
{
  kox *abfd = open_object(fixture("kox_reloc.o"));
  ASSERT_NE(abfd, nullptr);
  uint32_t shstrndx = elf_tdata(abfd)->ehdr.e_shstrndx;
  // Valid offsets run from 0 to size - 1, so the size itself is the first one out of range.
  uint32_t size = elf_tdata(abfd)->elf_sect_ptr[shstrndx]->sh_size;
  testing::internal::CaptureStderr();
  EXPECT_STREQ(kox_elf_string_from_elf_section(abfd, shstrndx, size), "");
  std::string msg = testing::internal::GetCapturedStderr();
  EXPECT_NE(msg.find("invalid string offset"), std::string::npos) << msg;
  EXPECT_NE(msg.find(".shstrtab"), std::string::npos) << msg;
  // A section index beyond the table gives null, unlike a bad offset in a real string table, which
  // gives an empty string.
  EXPECT_EQ(kox_elf_string_from_elf_section(abfd, 100000, 1), nullptr);
  kox_close(abfd);
}

// ---------------------------------------------------------------------------
// Line lookup: without line information the nearest function symbol
// answers, with line 0.
TEST(Lines, NearestFunctionFromTheSymbolTable)
{
  kox *abfd = open_object(fixture("kox_exec_nopie"));
  ASSERT_NE(abfd, nullptr);
  std::vector<kox_symbol *> syms = read_symbols(abfd, false);
  // The lookup is given no count, so the array needs a null at its end; read_symbols() returns it
  // without one.
  syms.push_back(nullptr);
  kox_symbol *fn = find_symbol(syms, "kox_global_function");
  ASSERT_NE(fn, nullptr);
  const char *file = nullptr, *func = nullptr;
  // Starts at a value the lookup should not return, so the 0 checked below must have been written
  // by the call.
  unsigned line = 99;
  ASSERT_TRUE(
      kox_find_nearest_line(abfd, fn->section, syms.data(), fn->value + 2, &file, &func, &line));
  EXPECT_STREQ(func, "kox_global_function");
  EXPECT_EQ(line, 0u);
  kox_close(abfd);
}

} // namespace
