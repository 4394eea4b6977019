// Reading PE files: recognition (where the PE signature may sit, what is not
// a PE object), section headers and characteristics, symbols, line numbers
// and the nearest-line lookup, relocations.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/kox-coff/coff_test_util.h"

using namespace petest;

namespace {

// A file with one code section and no symbols.
pe_file one_section(uint32_t characteristics = 0x60500020)
{
  // Callers patch or rename this section as sections[0] and count on its 16 content bytes. With no
  // symbols and no optional header unless a test asks for an image, the file holds little besides
  // the headers under test.
  pe_file f;
  f.sections.push_back({".text", characteristics, 0, 0, std::string(16, '\x90'), "", ""});
  return f;
}

// ---------------------------------------------------------------------------
// Recognition.

TEST(CoffRecognition, SignatureOffsets)
{
  struct row {
    const char *what;
    uint32_t sigpos;
    bool recognised;
  } rows[] = {
      {"directly after the MS-DOS header", 64, true}, {"where lld-link puts it", 0x78, true},
      {"after the 64-byte stub", 128, true},          {"far into the file", 0x200, true},
      {"inside the MS-DOS header", 32, false},
  };
  for (const row &r : rows) {
    pe_file f = one_section();
    // The builder gets a signature position of at least 64, so the file is laid out soundly. The
    // row for 32 is made afterwards by overwriting the offset field at byte 60, which leaves that
    // field as the sole difference from a good file.
    f.sigpos = r.sigpos < 64 ? 64 : r.sigpos;
    std::string bytes = f.build();
    if (r.sigpos < 64)
      put32(bytes, 60, r.sigpos);
    handle h(bytes);
    EXPECT_EQ(h.recognised, r.recognised) << r.what;
    if (r.recognised) {
      ASSERT_NE(h.section(".text"), nullptr) << r.what;
      EXPECT_EQ(h.section(".text")->size, 16u) << r.what;
      // Contents begin right after the headers: 4 signature bytes and the 20-byte COFF header make
      // 24, one section header adds 40. With the signature at 128 that gives 192.
      EXPECT_EQ(h.section(".text")->file_offset, static_cast<file_ptr>(f.sigpos + 24 + 40))
          << r.what;
    } else {
      EXPECT_EQ(h.error, kox_error_file_not_recognized) << r.what;
    }
  }
}

// Apart from the 60-byte file, which is shorter than the 64-byte MS-DOS header, the rows take a
// copy of one good file and damage a single field. A refusal can then be traced to that field.
TEST(CoffRecognition, NotPeFiles)
{
  // The default layout puts the signature at 128 and the COFF header at 132, so the patches below
  // use fixed offsets: 132 is the machine and 132 + 16 the optional header's size. A change of the
  // builder's default position would make them hit other bytes.
  std::string good = one_section().build();
  struct row {
    const char *what;
    std::string bytes;
  } rows[] = {
      {"a 60-byte file", std::string(60, 'M')},
      {"signature offset past the end",
       [&] {
         std::string b = good;
         put32(b, 60, 0x10000);
         return b;
       }()},
      {"wrong signature",
       [&] {
         std::string b = good;
         b[128] = 'N';
         return b;
       }()},
      {"wrong MS-DOS magic",
       [&] {
         std::string b = good;
         b[0] = 'Z';
         return b;
       }()},
      {"unknown machine",
       [&] {
         std::string b = good;
         put16(b, 132, 0x8664);
         return b;
       }()},
      {"optional header larger than PE32's",
       [&] {
         std::string b = good;
         put16(b, 132 + 16, 240);
         return b;
       }()},
  };
  for (const row &r : rows) {
    handle h(r.bytes);
    EXPECT_FALSE(h.recognised) << r.what;
    EXPECT_EQ(h.error, kox_error_file_not_recognized) << r.what;
  }
}

TEST(CoffRecognition, ImageIsNotACoreFile)
{
  pe_file f = one_section();
  f.image = true;
  // The same description is built twice and just the requested format differs, so the refusal
  // comes from asking for a core file and not from the contents.
  handle core(f.build(), kox_core);
  EXPECT_FALSE(core.recognised);
  handle object(f.build(), kox_object);
  EXPECT_TRUE(object.recognised);
}

TEST(CoffRecognition, ImageHeaderFields)
{
  pe_file f = one_section();
  f.image = true;
  f.entry = 0x1000;
  f.sections[0].vaddr = 0x1000;
  // The section still holds 16 raw bytes, so a virtual size of 8 is the smaller of the two and
  // becomes the section's size below.
  f.sections[0].vsize = 8;
  positions p;
  std::string bytes = f.build(&p);
  // A directory with an address but no size reads as empty.
  put32(bytes, p.optional_header + 96 + 8 * 6, 0x1234);
  // The directories start 96 bytes into the PE32 optional header, 8 bytes apiece with the address
  // first and the size after it. Entry 5 has its address at 96 + 40 = 136 and its size at 140;
  // entry 6 gets an address and no size.
  put32(bytes, p.optional_header + 96 + 8 * 5, 0x2000);
  put32(bytes, p.optional_header + 100 + 8 * 5, 12);
  handle h(bytes);
  ASSERT_TRUE(h.recognised);
  const pe_file_record *pe = pe_data(h.abfd);
  // Addresses in the headers are relative to the image base, and the reader adds it: entry 0x1000
  // + base 0x400000 = 0x401000. The section's addresses below follow the same sum, while directory
  // addresses stay relative.
  EXPECT_EQ(h.abfd->start_address, 0x401000u);
  EXPECT_EQ(pe->pe.image_base, 0x400000u);
  EXPECT_EQ(pe->pe.data_directory[6].virtual_address, 0u);
  EXPECT_EQ(pe->pe.data_directory[5].virtual_address, 0x2000u);
  EXPECT_EQ(pe->pe.data_directory[5].size, 12u);
  EXPECT_TRUE(h.abfd->flags & KOX_EXECUTABLE);
  EXPECT_TRUE(h.abfd->flags & KOX_DEMAND_PAGED);
  kox_section *text = h.section(".text");
  EXPECT_EQ(text->vma, 0x401000u);
  EXPECT_EQ(text->lma, 0x401000u);
  EXPECT_EQ(text->size, 8u) << "VirtualSize below SizeOfRawData wins";
}

// ---------------------------------------------------------------------------
// Sections.

TEST(CoffSections, AlignmentField)
{
  // The alignment sits in bits 20 to 23 as the power of two plus one: 0x00500000 holds 5 and means
  // 2^4 = 16 bytes, 0x00E00000 holds 14 and means 2^13. The values 0 and 15 name no alignment, and
  // for them the reader falls back to power 2.
  struct row {
    uint32_t field;
    uint32_t power;
  } rows[] = {
      {0x00100000, 0}, {0x00300000, 2},  {0x00700000, 6}, {0x00800000, 7}, {0x00900000, 8},
      {0x00A00000, 9}, {0x00E00000, 13}, {0x00000000, 2}, {0x00F00000, 2},
  };
  for (const row &r : rows) {
    handle h(one_section(0x60000020 | r.field).build());
    ASSERT_TRUE(h.recognised) << std::hex << r.field;
    EXPECT_EQ(h.section(".text")->alignment_power, r.power) << std::hex << r.field;
  }
}

// The outcomes come in three kinds: accepted quietly, accepted with a warning (.np), and refused
// with a warning (.other and .nc). A single section with a refused characteristic is enough to
// make the whole file unrecognised.
TEST(CoffSections, CharacteristicsToFlags)
{
  struct row {
    const char *name;
    uint32_t characteristics;
    bool recognised;
    uint32_t flags; // without HAS_CONTENTS
    const char *warning;
  } rows[] = {
      {".text", 0x60000020, true, 0x33, nullptr},
      {".data", 0xC0000040, true, 0x43, nullptr},
      {".bss", 0xC0000080, true, 0x01, nullptr},
      {".debug_x", 0x42000040, true, 0x10053, nullptr},
      {".reloc", 0x42000040, true, 0x53, nullptr},
      {".drectve", 0x00000A00, true, 0x50010, nullptr},
      {".shared", 0xD0000040, true, 0x4000043, nullptr},
      {".np", 0x48000040, true, 0x53, "IMAGE_SCN_MEM_NOT_PAGED"},
      {".other", 0x40000100, false, 0, "Section flag %s (0x%x) ignored"},
      {".nc", 0x44000040, false, 0, "Section flag %s (0x%x) ignored"},
  };
  for (const row &r : rows) {
    pe_file f;
    // The section has no raw bytes, which is why the table can leave out the contents flag and
    // still compare the flags as a whole.
    f.sections.push_back({r.name, r.characteristics, 0, 0, "", "", ""});
    handle h(f.build());
    EXPECT_EQ(h.recognised, r.recognised) << r.name;
    if (r.recognised) {
      EXPECT_EQ(h.section(r.name)->flags, r.flags) << r.name;
    }
    // The warning is checked apart from recognition, because a refused file must still say which
    // flag was at fault, and an accepted one may warn too.
    if (r.warning) {
      EXPECT_TRUE(warned(r.warning)) << r.name;
    } else {
      EXPECT_TRUE(warnings().empty()) << r.name;
    }
  }
}

TEST(CoffSections, NamesAndSizes)
{
  pe_file f;
  // This string must be added before the section with the long name. The string table opens with
  // its own 4-byte length, so its first string sits at offset 4, the number that the patched "/4"
  // header refers to.
  f.add_string("first_long_name");
  f.sections.push_back({".a_long_section_name", 0x40000040, 0, 0, "abcd", "", ""});
  // A placeholder that fits the 8-byte name field; the header is overwritten after the build,
  // because the builder is given names and not raw string table references.
  f.sections.push_back({"/x1", 0x40000040, 0, 0, "", "", ""});
  // VirtualSize 0x100, raw 0x200: 0x100.  Uninitialised data, raw 0,
  // VirtualSize 0x80: 0x80.
  f.sections.push_back({".v", 0x40000040, 0, 0x100, std::string(0x200, 'v'), "", ""});
  f.sections.push_back({".u", 0xC0000080, 0, 0x80, "", "", ""});
  positions p;
  std::string bytes = f.build(&p);
  // A header naming "/4" takes the first string of the table.
  memcpy(&bytes[p.section_headers[1]], "/4\0\0\0\0\0\0", 8);
  handle h(bytes);
  ASSERT_TRUE(h.recognised);
  std::vector<std::string> names;
  for (kox_section *s = h.abfd->sections; s; s = s->next)
    names.push_back(s->name);
  // Comparing the whole list also fixes the order: sections are linked in the order of their
  // headers, with both long names already resolved.
  EXPECT_EQ(names,
            (std::vector<std::string>{".a_long_section_name", "first_long_name", ".v", ".u"}));
  EXPECT_EQ(h.section(".v")->size, 0x100u);
  EXPECT_EQ(h.section(".u")->size, 0x80u);

  // Not all digits after the slash: the 8 bytes are the name.
  pe_file g = one_section();
  g.sections[0].name = "/4x";
  handle h2(g.build());
  ASSERT_TRUE(h2.recognised);
  EXPECT_NE(h2.section("/4x"), nullptr);
}

TEST(CoffSections, SectionNumbers)
{
  pe_file f = one_section();
  f.sections.push_back({".data", 0xC0000040, 0, 0, "dd", "", ""});
  f.sections.push_back({".bss", 0xC0000080, 0, 0, "", "", ""});
  handle h(f.build());
  ASSERT_TRUE(h.recognised);
  // Section numbers in symbols count from 1, and zero or negative values have meanings of their
  // own: 0 is undefined, -1 absolute, -2 debugging. The last two both map to the absolute section,
  // so the distinction is lost after this call.
  EXPECT_EQ(coff_section_from_kox_index(h.abfd, 0), &kox_und_section);
  EXPECT_EQ(coff_section_from_kox_index(h.abfd, -1), &kox_abs_section);
  EXPECT_EQ(coff_section_from_kox_index(h.abfd, -2), &kox_abs_section);
  EXPECT_EQ(coff_section_from_kox_index(h.abfd, 2), h.section(".data"));
  // A number without a section gives the undefined section rather than a null pointer.
  EXPECT_EQ(coff_section_from_kox_index(h.abfd, 99), &kox_und_section);
}

// ---------------------------------------------------------------------------
// Symbols.

TEST(CoffSymbols, StorageClasses)
{
  pe_file f = one_section();
  // Storage class 0 is judged by the rest of the entry. This symbol has value 0 and passes
  // silently, while the next differs just in its value of 5 and is warned about and marked as
  // debugging.
  f.symbol("nothing", 0, 0, 0, 0);
  f.symbol("odd", 5, 0, 0, 0);
  // A global symbol with section number 0 is common when its value is not zero, and the value is
  // then its size, here 16 bytes. With value 0, as in the next entry, it is a plain undefined
  // reference.
  f.symbol("_common", 16, 0, 0, 2);
  f.symbol("_undef", 0, 0, 0, 2);
  f.symbol("_func", 4, 1, 0x20, 2);
  f.symbol("_weak", 0, 0, 0, 105, 1);
  // The auxiliary entry of a weak external holds the table index of its fallback symbol; 4 is
  // _func, as the four entries before it have no auxiliaries. The weak symbol itself still reads
  // as undefined.
  f.aux(le32(4));
  f.symbol("_static", 8, 1, 0, 3);
  f.symbol(".bf", 0, 1, 0, 101);
  f.symbol("debugsym", 3, -2, 0, 3);
  // A section symbol naming a section the file lacks.
  f.symbol(".newsec", 0, 0, 0, 104);
  handle h(f.build());
  ASSERT_TRUE(h.recognised);
  bool ok = false;
  std::vector<kox_symbol *> syms = h.symbols(&ok);
  ASSERT_TRUE(ok);
  struct row {
    const char *name;
    uint32_t flags;
    const char *section;
    kox_vma value;
  } rows[] = {
      {"nothing", 0, "*UND*", 0},
      {"odd", KOX_SYM_DEBUGGING, "*UND*", 5},
      {"_common", 0, "*COM*", 16},
      {"_undef", 0, "*UND*", 0},
      {"_func", KOX_SYM_GLOBAL | KOX_SYM_FUNCTION | KOX_SYM_NOT_AT_END, ".text", 4},
      {"_weak", KOX_SYM_WEAK, "*UND*", 0},
      {"_static", KOX_SYM_LOCAL, ".text", 8},
      {".bf", KOX_SYM_DEBUGGING | KOX_SYM_DEBUGGING_RELOC, ".text", 0},
      {"debugsym", KOX_SYM_DEBUGGING, "*ABS*", 3},
      {".newsec", KOX_SYM_LOCAL, ".newsec", 0},
  };
  for (const row &r : rows) {
    kox_symbol *s = find_symbol(syms, r.name);
    ASSERT_NE(s, nullptr) << r.name;
    EXPECT_EQ(s->flags, r.flags) << r.name;
    EXPECT_STREQ(s->section->name, r.section) << r.name;
    EXPECT_EQ(s->value, r.value) << r.name;
  }
  EXPECT_TRUE(warned("Unrecognized storage class")) << "for odd";
  EXPECT_EQ(warnings().size(), 1u) << "nothing has no warning";
  kox_section *made = h.section(".newsec");
  ASSERT_NE(made, nullptr);
  // The file has one section, so the section made for this symbol takes the next free number, 2.
  EXPECT_EQ(made->target_index, 2);
  EXPECT_EQ(made->flags, 0x243u);
}

TEST(CoffSymbols, FileNames)
{
  const std::string name30 = "a_source_file_name_of_30_chars"; // 30 characters
  pe_file f = one_section();
  f.symbol(".file", 0, -2, 0, 103, 2);
  // The name is cut at the 18 bytes of an auxiliary entry, leaving 12 for the second. The first
  // piece has no terminating zero, so the reader has to join the entries to get all 30 characters.
  f.aux(name30.substr(0, 18));
  f.aux(name30.substr(18));
  f.symbol(".file", 0, -2, 0, 103, 1);
  uint32_t off = f.add_string("from_the_string_table.c");
  // Four zero bytes at the start mean that the name is not stored in place and that the next four
  // bytes are its string table offset, the same convention as for symbol names.
  f.aux(le32(0) + le32(off));
  handle h(f.build());
  ASSERT_TRUE(h.recognised);
  std::vector<kox_symbol *> syms = h.symbols();
  ASSERT_GE(syms.size(), 2u);
  EXPECT_STREQ(syms[0]->name, name30.c_str());
  EXPECT_STREQ(syms[1]->name, "from_the_string_table.c");
  EXPECT_EQ(syms[0]->flags, KOX_SYM_DEBUGGING);
}

TEST(CoffSymbols, AuxiliaryReferencesAndPrinting)
{
  pe_file f = one_section();
  f.symbol("_fn", 0, 1, 0x20, 2, 1);
  // Tag index 0, total size 6, line pointer 0, end index 3 (the entry after
  // the function).
  f.aux(le32(0) + le32(6) + le32(0) + le32(2));
  // Auxiliary entries count as table entries: _fn is 0, its auxiliary 1, and _next therefore 2,
  // the end index expected below. In the list of symbols, which leaves auxiliaries out, _next is
  // at position 1 and _far at 2.
  f.symbol("_next", 6, 1, 0, 2);
  f.symbol("_far", 0, 1, 0x20, 2, 1);
  // An end index past the table stays an index and is never followed.
  f.aux(le32(0) + le32(2) + le32(0) + le32(500));
  handle h(f.build());
  ASSERT_TRUE(h.recognised);
  std::vector<kox_symbol *> syms = h.symbols();
  coff_decoded_aux aux{};
  ASSERT_TRUE(kox_coff_get_auxent(h.abfd, syms[0], 0, &aux));
  EXPECT_EQ(aux.end_index, 2) << "the table index of _next";
  EXPECT_EQ(aux.total_size, 6u);
  // _fn has one auxiliary entry, so index 1 is out of range and must fail with an error set
  // instead of reading the entry of _next.
  EXPECT_FALSE(kox_coff_get_auxent(h.abfd, syms[0], 1, &aux));
  EXPECT_EQ(kox_get_error(), kox_error_invalid_operation);
  ASSERT_TRUE(kox_coff_get_auxent(h.abfd, syms[2], 0, &aux));
  EXPECT_EQ(aux.end_index, 500);

  char *buf = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&buf, &len);
  KOX_SEND(h.abfd, print_symbol, (h.abfd, out, syms[0], 2));
  // The stream has to be closed before the text is compared, as buf and len are valid only after a
  // flush or close. The buffer then belongs to the caller, who frees it.
  fclose(out);
  EXPECT_STREQ(buf, "[  0](sec  1)(fl 0x00)(ty  20)(scl   2) (nx 1) 0x00000000 _fn\n"
                    "AUX tagndx 0 ttlsiz 0x6 lnnos 0 next 2");
  free(buf);
}

// ---------------------------------------------------------------------------
// Line numbers and the nearest line.

// Two functions with line numbers: f1 at 0 (lines 10.. from its ".bf"), f2
// at 0x40 (line base 20); the section is 0x400 bytes long.
pe_file with_lines()
{
  pe_file f;
  section text{".text", 0x60000020, 0, 0, std::string(0x400, '\xc3'), "", ""};
  f.symbol(".file", 0, -2, 0, 103, 1);
  f.aux("prog.c");
  // The .file symbol and its auxiliary take indices 0 and 1, so _f1 is 2 with its auxiliary at 3,
  // and _f2 is 6. BadLineRecords writes 2 and 3 as plain numbers and depends on this order.
  const uint32_t f1 = f.symbol("_f1", 0x00, 1, 0x20, 2, 1);
  f.aux(le32(0) + le32(0x40) + le32(0) + le32(0));
  f.symbol(".bf", 0, 1, 0, 101, 1);
  f.aux(le32(0) + le16(10)); // line base 10
  const uint32_t f2 = f.symbol("_f2", 0x40, 1, 0x20, 2, 1);
  f.aux(le32(0) + le32(0x20) + le32(0) + le32(0));
  f.symbol(".bf", 0x40, 1, 0, 101, 1);
  f.aux(le32(0) + le16(20)); // line base 20
  text.lines = line(f1, 0) + line(0x04, 2) + line(0x10, 3) + line(0x20, 5) + line(f2, 0) +
               line(0x44, 2) + line(0x50, 4);
  f.sections.push_back(text);
  return f;
}

TEST(CoffLines, NearestLine)
{
  handle h(with_lines().build());
  ASSERT_TRUE(h.recognised);
  std::vector<kox_symbol *> syms = h.symbols();
  kox_section *text = h.section(".text");
  ASSERT_NE(text->line_numbers, nullptr);
  struct row {
    kox_vma offset;
    const char *function;
    unsigned line;
  } rows[] = {
      {0x00, "_f1", 10},
      {0x04, "_f1", 11},
      {0x12, "_f1", 12},
      {0x3f, "_f1", 14},
      {0x40, "_f2", 20},
      {0x48, "_f2", 21},
      {0x60, "_f2", 23},
      // 0xF0 past the last function: still its last line; 0x180 past it: none.
      {0x130, "_f2", 23},
      {0x1c0, nullptr, 0},
  };
  // The offsets rise within a pass, and the step from 0x1c0 back to 0x00 between passes checks
  // that a position remembered for a later offset is not used for an earlier one.
  for (int pass = 0; pass < 2; ++pass) {
    // The second pass runs in increasing order again, resuming from the
    // cached position: the answers must not change.
    for (const row &r : rows) {
      const char *file = nullptr, *func = nullptr;
      // The start value 99 matches no row, so the 0 expected for the last row must have been
      // stored by the call.
      unsigned line_no = 99;
      // The call succeeds even where no function is found, because the file name is still known;
      // callers have to test the function pointer separately.
      ASSERT_TRUE(
          kox_find_nearest_line(h.abfd, text, syms.data(), r.offset, &file, &func, &line_no))
          << std::hex << r.offset;
      EXPECT_STREQ(file, "prog.c") << std::hex << r.offset;
      if (r.function)
        EXPECT_STREQ(func, r.function) << std::hex << r.offset;
      else
        EXPECT_EQ(func, nullptr) << std::hex << r.offset;
      EXPECT_EQ(line_no, r.line) << std::hex << r.offset;
    }
  }
  kox_symbol *f1 = find_symbol(syms, "_f1");
  auto *lines = static_cast<coff_line_entry *>(KOX_SEND(h.abfd, get_lineno, (h.abfd, f1)));
  ASSERT_NE(lines, nullptr);
  EXPECT_EQ(lines[1].line_number, 2u);
}

TEST(CoffLines, BadLineRecords)
{
  pe_file f = with_lines();
  // The function entry names an auxiliary entry, and a second entry names
  // the same function again.
  f.sections[0].lines = line(3, 0) + line(0x04, 2) + line(2, 0) + line(0x10, 3) + line(2, 0);
  // The first record names entry 3, the auxiliary of _f1, which is no symbol. The third names _f1
  // properly at 2, and the fifth names it again. Both faults give warnings and the file stays
  // recognised.
  handle h(f.build());
  ASSERT_TRUE(h.recognised);
  std::vector<kox_symbol *> syms = h.symbols();
  EXPECT_TRUE(warned("illegal symbol index %ld in line numbers"));
  EXPECT_TRUE(warned("duplicate line number information"));
}

// ---------------------------------------------------------------------------
// Relocations.

pe_file with_relocs(const std::string &relocs)
{
  pe_file f;
  // The fields lie at offsets 0, 4 and 8 as 32-bit words, at 12 as a single byte, and at 13 as one
  // more word. The first word holds 8, so a relocation that ignored the stored contents would show
  // up in the result.
  std::string data = le32(8) + le32(0) + le32(0) + std::string(1, '\x00') + le32(0);
  f.sections.push_back({".data", 0xC0000040, 0, 0, data, relocs, ""});
  f.symbol("_target", 0x1000, 1, 0, 2);
  f.symbol("_ext", 0, 0, 0, 2);
  return f;
}

TEST(CoffRelocs, Entries)
{
  // dir32 on 8 and DISP32 against a symbol of value 0x1000 (its section at
  // address 0); DISP8 and dir32 without symbol.
  handle h(
      with_relocs(reloc(0, 0, 6) + reloc(4, 0, 20) + reloc(12, -1, 18) + reloc(8, -1, 6)).build());
  // The four relocations are listed in file order, not by address: the byte at 12 comes before the
  // word at 8, so rel[2] is the DISP8 and rel[3] the dir32 without a symbol.
  ASSERT_TRUE(h.recognised);
  std::vector<kox_symbol *> syms = h.symbols();
  std::vector<reloc_entry *> rel;
  kox_section *data = h.section(".data");
  ASSERT_EQ(h.relocs(data, syms, &rel), 4);
  EXPECT_STREQ(rel[0]->howto->name, "dir32");
  EXPECT_STREQ((*rel[0]->sym_ptr_ptr)->name, "_target");
  // On reading, the addend is set to minus the symbol's value. It is not the 8 stored in the
  // section, which stays in the contents and is added when the relocation is applied.
  EXPECT_EQ(rel[0]->addend, static_cast<kox_vma>(-0x1000));
  EXPECT_STREQ(rel[1]->howto->name, "DISP32");
  EXPECT_EQ(rel[1]->addend, static_cast<kox_vma>(-0x1000));
  // Symbol index -1 stands for no symbol. The entry is tied to the absolute symbol so that its
  // symbol pointer can still be followed, and with value 0 there is nothing to put in the addend.
  EXPECT_EQ(*rel[3]->sym_ptr_ptr, kox_abs_symbol);
  EXPECT_EQ(rel[3]->addend, 0u);

  unsigned char *out =
      kox_simple_get_relocated_section_contents(h.abfd, data, nullptr, syms.data());
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(kox_getl32(out), 0x1008u) << "dir32: 8 + 0x1000";
  // The distance is counted from the byte after the field: target 0x1000, less the field's address
  // 4, less its length 4, gives 0xff8. For the byte at 12 the same rule gives 0 - 12 - 1 = -13,
  // stored as 0xf3.
  EXPECT_EQ(kox_getl32(out + 4), 0x1000u - 4 - 4) << "DISP32 from the end of its field";
  EXPECT_EQ(out[12], static_cast<unsigned char>(-1 - 12)) << "DISP8 lowered by 1";
  free(out);
}

// A caller may give an object's sections addresses of their own (as the
// debugger lays out a relocatable object) before reading the relocations:
// the places stay offsets in the section, and the relocated contents
// follow the section's new address.
TEST(CoffRelocs, SectionMovedBeforeTheRelocationsAreRead)
{
  handle h(with_relocs(reloc(0, 0, 6) + reloc(4, 0, 20)).build());
  ASSERT_TRUE(h.recognised);
  kox_section *data = h.section(".data");
  // The move must come before the relocations are read, since the test is about addresses in the
  // file and in memory no longer agreeing at that moment. Reading them first would not exercise
  // this.
  data->vma = data->lma = 0x200;
  std::vector<kox_symbol *> syms = h.symbols();
  std::vector<reloc_entry *> rel;
  ASSERT_EQ(h.relocs(data, syms, &rel), 2);
  EXPECT_EQ(rel[0]->address, 0u);
  EXPECT_EQ(rel[1]->address, 4u);
  // Mapping a section onto itself at offset 0 makes its output address equal to its own vma, so
  // the new 0x200 takes part in the results.
  for (kox_section *s = h.abfd->sections; s != nullptr; s = s->next) {
    s->output_section = s;
    s->output_offset = 0;
  }
  unsigned char *out =
      kox_simple_get_relocated_section_contents(h.abfd, data, nullptr, syms.data());
  ASSERT_NE(out, nullptr) << kox_errmsg(kox_get_error());
  EXPECT_EQ(kox_getl32(out), 0x1208u) << "dir32: 8 + the symbol at 0x200 + 0x1000";
  // Both ends move by 0x200 and the shift cancels: 0x1200 - 0x204 - 4 = 0xff8, as in the section
  // at address 0.
  EXPECT_EQ(kox_getl32(out + 4), 0x1000u - 4 - 4) << "DISP32 within the moved section";
  free(out);
}

// The two kinds of fault are treated differently. An unknown type makes the whole read fail with
// -1, while a bad symbol index costs a warning and the entry is kept, tied to the absolute symbol.
TEST(CoffRelocs, TypesAndIndices)
{
  // The table behind these records has two symbols, so 7 is beyond its end. Type 20 is accepted
  // and 21 refused, which marks the upper limit of the types.
  struct row {
    const char *what;
    std::string records;
    long count;
    const char *warning;
  } rows[] = {
      {"type 20", reloc(0, 0, 20), 1, nullptr},
      {"type 21", reloc(0, 0, 21), -1, "illegal relocation type"},
      {"index past the table", reloc(0, 7, 6), 1, "illegal symbol index %ld in relocs"},
      {"index below -1", reloc(0, -5, 6), 1, "illegal symbol index %ld in relocs"},
  };
  for (const row &r : rows) {
    handle h(with_relocs(r.records).build());
    ASSERT_TRUE(h.recognised) << r.what;
    std::vector<kox_symbol *> syms = h.symbols();
    std::vector<reloc_entry *> rel;
    EXPECT_EQ(h.relocs(h.section(".data"), syms, &rel), r.count) << r.what;
    if (r.count < 0) {
      EXPECT_EQ(kox_get_error(), kox_error_bad_value) << r.what;
    } else if (r.warning) {
      EXPECT_EQ(*rel[0]->sym_ptr_ptr, kox_abs_symbol) << r.what;
    }
    if (r.warning) {
      EXPECT_TRUE(warned(r.warning)) << r.what;
    }
  }
}

TEST(CoffRelocs, GenericCodes)
{
  struct row {
    int code;
    int type;
  } rows[] = {
      {KOX_RELOC_32, 6},        {KOX_RELOC_RVA, 7},       {KOX_RELOC_32_SECREL, 11},
      {KOX_RELOC_8, 15},        {KOX_RELOC_16, 16},       {KOX_RELOC_8_PCREL, 18},
      {KOX_RELOC_16_PCREL, 19}, {KOX_RELOC_32_PCREL, 20},
  };
  // The lookup depends on the target and not on the file's contents, so a file without symbols or
  // relocations will do.
  handle h(one_section().build());
  for (const row &r : rows) {
    const reloc_howto *howto = kox_reloc_type_lookup(h.abfd, r.code);
    ASSERT_NE(howto, nullptr) << r.code;
    EXPECT_EQ(static_cast<int>(howto->type), r.type);
  }
  // Which places an image's base-relocation table must list.
  const struct {
    int row;
    bool needs;
  } base[] = {{6, true},   {17, true},  {7, false},  {11, false},
              {15, false}, {16, false}, {18, false}, {20, false}};
  // A base relocation corrects a stored absolute address when the image is loaded away from its
  // preferred base. Of the rows listed, 6 and 17 need one.
  for (const auto &b : base)
    EXPECT_EQ(i386_pe_needs_base_reloc(&i386_pe_howto_table[b.row]), b.needs) << b.row;
}

} // namespace

namespace {

// A COMDAT section: its section symbol with the selection, then the symbol
// the section is kept for.
TEST(CoffSections, ComdatRecordAndMessages)
{
  struct row {
    uint8_t selection;
    uint32_t flags; // the link-once bits
  } rows[] = {{2, KOX_SEC_LINK_ONCE},
              {1, 0},
              {5, 0},
              {3, KOX_SEC_LINK_ONCE | KOX_SEC_LINK_DUPLICATES_SAME_SIZE},
              {4, KOX_SEC_LINK_ONCE | KOX_SEC_LINK_DUPLICATES_SAME_CONTENTS}};
  for (const row &r : rows) {
    pe_file f;
    f.sections.push_back({".text$fn", 0x60001020, 0, 0, "\xc3", "", ""});
    f.symbol(".text$fn", 0, 1, 0, 3, 1);
    // The selection is the byte at offset 14 of the auxiliary entry, after the length (4), the two
    // counts (2 + 2), the checksum (4) and the section number (2). Further down the same place is
    // reached with 4 + 10 bytes.
    f.aux(le32(1) + le16(0) + le16(0) + le32(0) + le16(0) + std::string(1, r.selection));
    f.symbol("_fn", 0, 1, 0x20, 2);
    handle h(f.build());
    ASSERT_TRUE(h.recognised);
    kox_section *s = h.section(".text$fn");
    // The mask drops the code and alignment flags, so the row states just how duplicates are
    // handled. Selections 1 and 5 must leave these bits clear.
    EXPECT_EQ(s->flags & (KOX_SEC_LINK_ONCE | KOX_SEC_LINK_DUPLICATES), r.flags)
        << int(r.selection);
    coff_comdat_record *c = kox_coff_get_comdat_section(h.abfd, s);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "_fn");
    // The section symbol is entry 0 and its auxiliary entry 1, so _fn is at 2; the record keeps
    // the table index, with auxiliaries counted.
    EXPECT_EQ(c->symbol_index, 2);
    // Messages name the section with its COMDAT symbol.
    kox_set_error_handler(_kox_default_error_handler);
    testing::internal::CaptureStderr();
    _kox_error_handler("%A", s);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(".text$fn[_fn]"), std::string::npos);
  }
  // A section symbol that does not match the section's name is reported.
  pe_file g;
  // The symbol points at section 1 but is called .other. The mismatch gives a warning, and the
  // file is still recognised.
  g.sections.push_back({".text$fn", 0x60001020, 0, 0, "\xc3", "", ""});
  g.symbol(".other", 0, 1, 0, 3, 1);
  g.aux(le32(1) + std::string(10, '\0') + std::string(1, '\2'));
  g.symbol("_fn", 0, 1, 0x20, 2);
  handle h(g.build());
  ASSERT_TRUE(h.recognised);
  EXPECT_TRUE(warned("does not match section name"));
}

// A section symbol with section number 0 read while the COMDAT section's
// symbols are looked at, before the sections after it are made (as in
// clang's objects with .llvm_addrsig): the section made for it is numbered
// above every section of the file, and each section symbol stays in its
// own section.
TEST(CoffSections, SectionMadeWhileTheHeadersAreRead)
{
  pe_file f;
  f.sections.push_back({".text", 0x60500020, 0, 0, "\xc3", "", ""});
  f.sections.push_back({".text$fn", 0x60501020, 0, 0, "\xc3", "", ""});
  f.sections.push_back({".data", 0xC0300040, 0, 0, "dddd", "", ""});
  f.sections.push_back({".llvm_addrsig", 0x00000800, 0, 0, "\x01", "", ""});
  f.symbol(".text", 0, 1, 0, 3, 1);
  f.aux(le32(1));
  // This entry stands before the symbols of .text$fn, so the search for that section's COMDAT
  // symbol passes it while .data and .llvm_addrsig do not exist yet.
  f.symbol(".mysec", 0, 0, 0, 104);
  f.symbol(".text$fn", 0, 2, 0, 3, 1);
  f.aux(le32(1) + std::string(10, '\0') + std::string(1, '\2'));
  f.symbol("_fn", 0, 2, 0x20, 2);
  f.symbol(".data", 0, 3, 0, 3, 1);
  f.aux(le32(4));
  f.symbol(".llvm_addrsig", 0, 4, 0, 3, 1);
  f.aux(le32(1));
  handle h(f.build());
  ASSERT_TRUE(h.recognised);
  kox_section *made = h.section(".mysec");
  ASSERT_NE(made, nullptr);
  // The file has four sections, so the number is 5. A number taken from the sections made so far
  // would be given out again to a later section of the file.
  EXPECT_EQ(made->target_index, 5);
  std::vector<int> indexes;
  for (kox_section *s = h.abfd->sections; s != nullptr; s = s->next)
    indexes.push_back(s->target_index);
  // The made section may stand anywhere in the list, so the numbers are sorted first. Comparing
  // with 1 to 5 then catches both a duplicate and a gap.
  std::sort(indexes.begin(), indexes.end());
  EXPECT_EQ(indexes, (std::vector<int>{1, 2, 3, 4, 5}));
  bool ok = false;
  std::vector<kox_symbol *> syms = h.symbols(&ok);
  ASSERT_TRUE(ok);
  for (const char *name : {".text", ".text$fn", ".data", ".llvm_addrsig", ".mysec"}) {
    kox_symbol *sym = find_symbol(syms, name);
    ASSERT_NE(sym, nullptr) << name;
    // With two sections sharing a number, a symbol could be resolved to the wrong one; as these
    // symbols are named after their sections, comparing the names shows it.
    EXPECT_STREQ(sym->section->name, name);
  }
}

} // namespace
