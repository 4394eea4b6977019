// Writing PE files through the library and reading them back: section
// order and numbering, empty sections, long section names, symbols and
// their string table, file symbols, relocations, image header defaults and
// the line-count overflow.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/kox-coff/coff_test_util.h"

using namespace petest;

namespace {

std::string temp_path(const char *tag)
{
  return testing::TempDir() + "coff-write-" + tag + "-" + std::to_string(getpid());
}

std::string slurp(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

kox *open_output(const std::string &path, const char *target = "efi-app-ia32")
{
  kox *abfd = kox_openw(koxtest::lasting_name(path), target);
  if (abfd == nullptr || !kox_set_format(abfd, kox_object))
    return nullptr;
  KOX_SEND(abfd, set_arch_mach, (abfd, kox_arch_i386, 0));
  return abfd;
}

kox_section *add_section(kox *abfd, const char *name, kox_vma vma, kox_size_type size,
                         uint32_t flags)
{
  kox_section *s = kox_make_section_anyway(abfd, name);
  if (s == nullptr)
    return nullptr;
  s->vma = s->lma = vma;
  s->size = size;
  s->flags = flags;
  return s;
}

constexpr uint32_t CODE =
    KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_CODE | KOX_SEC_HAS_CONTENTS | KOX_SEC_READ_ONLY;
constexpr uint32_t DATA = KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_DATA | KOX_SEC_HAS_CONTENTS;
constexpr uint32_t BSS = KOX_SEC_ALLOCATED;

TEST(CoffWrite, SectionOrderAndNumbers)
{
  const std::string path = temp_path("order");
  kox *out = open_output(path);
  ASSERT_NE(out, nullptr);
  ASSERT_NE(add_section(out, ".text", 0x1000, 16, CODE), nullptr);
  ASSERT_NE(add_section(out, ".data", 0x3000, 8, DATA), nullptr);
  ASSERT_NE(add_section(out, ".bss", 0x2000, 32, BSS), nullptr);
  ASSERT_NE(add_section(out, ".empty", 0x2800, 0, DATA), nullptr);
  ASSERT_NE(add_section(out, ".a_long_section_name", 0x4000, 4, DATA), nullptr);
  ASSERT_TRUE(kox_set_section_contents(out, kox_get_section_by_name(out, ".text"),
                                       "0123456789abcdef", 0, 16));
  EXPECT_EQ(kox_get_section_by_name(out, ".text")->target_index, 1);
  EXPECT_EQ(kox_get_section_by_name(out, ".bss")->target_index, 2);
  EXPECT_EQ(kox_get_section_by_name(out, ".empty")->target_index, 1);
  EXPECT_EQ(kox_get_section_by_name(out, ".data")->target_index, 3);
  ASSERT_TRUE(kox_close(out)) << kox_errmsg(kox_get_error());

  std::string bytes = slurp(path);
  unlink(path.c_str());
  EXPECT_EQ(kox_getl16(&bytes[132 + 2]), 4u) << "the empty section has no header";
  EXPECT_EQ(bytes.compare(152 + 3 * 40, 8, std::string("/4\0\0\0\0\0\0", 8)), 0)
      << "the first long name is at offset 4 of the string table";
  handle h(bytes);
  ASSERT_TRUE(h.recognised) << kox_errmsg(h.error);
  std::vector<std::string> names;
  for (kox_section *s = h.abfd->sections; s; s = s->next)
    names.push_back(s->name);
  EXPECT_EQ(names, (std::vector<std::string>{".text", ".bss", ".data", ".a_long_section_name"}));
  EXPECT_NE(pe_data(h.abfd)->coff.symbol_table_position, 0)
      << "a string table for the long name, without symbols";
  EXPECT_TRUE(pe_data(h.abfd)->characteristics & 0x0008) << "local symbols stripped";
  std::vector<unsigned char> text(16);
  ASSERT_TRUE(kox_get_section_contents(h.abfd, h.section(".text"), text.data(), 0, 16));
  EXPECT_EQ(std::string(text.begin(), text.end()), "0123456789abcdef");
}

TEST(CoffWrite, SymbolsAndRelocations)
{
  const std::string path = temp_path("symbols");
  kox *out = open_output(path);
  ASSERT_NE(out, nullptr);
  kox_section *text = add_section(out, ".text", 0, 8, CODE | KOX_SEC_HAS_RELOCS);
  kox_section *data = add_section(out, ".data", 0, 4, DATA);
  ASSERT_TRUE(text && data);
  text->output_section = text;
  data->output_section = data;
  auto make = [&](const char *name, kox_section *sec, kox_vma value, uint32_t flags) {
    kox_symbol *s = kox_make_empty_symbol(out);
    s->name = name;
    s->section = sec;
    s->value = value;
    s->flags = flags;
    return s;
  };
  // A file symbol with a name longer than its auxiliary entry holds.
  kox_symbol *file = make("a_source_file_name_of_30_chars", &kox_abs_section, 0, KOX_SYM_DEBUGGING);
  auto *rec = reinterpret_cast<coff_symbol_record *>(file);
  rec->native = static_cast<coff_table_entry *>(kox_zalloc(out, 2 * sizeof(coff_table_entry)));
  rec->native[0].sym.storage_class = 103;
  rec->native[0].sym.aux_count = 1;
  rec->native[1].is_aux = true;
  kox_symbol *undef = make("_an_undefined_function", &kox_und_section, 0, 0);
  kox_symbol *var = make("_var", data, 0, KOX_SYM_GLOBAL);
  kox_symbol *local = make("_local", text, 4, KOX_SYM_LOCAL);
  kox_symbol *syms[] = {undef, file, var, local, nullptr};
  ASSERT_TRUE(kox_set_symtab(out, syms, 4));
  // The writer reorders the output symbol array; relocations refer to
  // symbols through slots of their own.
  kox_symbol *var_slot = var, *undef_slot = undef;
  reloc_entry r1{&var_slot, 0, 0, &i386_pe_howto_table[6]};
  reloc_entry r2{&undef_slot, 4, 0, &i386_pe_howto_table[20]};
  reloc_entry *rels[] = {&r1, &r2, nullptr};
  kox_set_reloc(out, text, rels, 2);
  ASSERT_TRUE(kox_set_section_contents(out, text, "\xa1\0\0\0\0\xe8\0\0", 0, 8));
  ASSERT_TRUE(kox_set_section_contents(out, data, "abcd", 0, 4));
  ASSERT_TRUE(kox_close(out)) << kox_errmsg(kox_get_error());

  std::string bytes = slurp(path);
  unlink(path.c_str());
  handle h(bytes);
  ASSERT_TRUE(h.recognised) << kox_errmsg(h.error);
  bool ok = false;
  std::vector<kox_symbol *> got = h.symbols(&ok);
  ASSERT_TRUE(ok);
  std::vector<std::string> names;
  for (kox_symbol *s : got)
    if (s)
      names.push_back(s->name);
  // Locals first, then defined globals, then undefined symbols; the file
  // name cut at the 18 bytes of its auxiliary entry.
  EXPECT_EQ(names, (std::vector<std::string>{"a_source_file_name", "_local", "_var",
                                             "_an_undefined_function"}));
  kox_symbol *v = find_symbol(got, "_var");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->flags, KOX_SYM_GLOBAL);
  EXPECT_EQ(v->section, h.section(".data"));
  kox_symbol *l = find_symbol(got, "_local");
  EXPECT_EQ(l->value, 4u);
  EXPECT_EQ(l->flags, KOX_SYM_LOCAL);
  std::vector<reloc_entry *> rel;
  ASSERT_EQ(h.relocs(h.section(".text"), got, &rel), 2);
  EXPECT_STREQ((*rel[0]->sym_ptr_ptr)->name, "_var");
  EXPECT_EQ(rel[0]->howto->type, 6u);
  EXPECT_STREQ((*rel[1]->sym_ptr_ptr)->name, "_an_undefined_function");
  EXPECT_EQ(rel[1]->howto->type, 20u);
  EXPECT_EQ(rel[1]->address, 4u);
}

TEST(CoffWrite, ImageDefaults)
{
  const std::string path = temp_path("image");
  kox *out = open_output(path);
  ASSERT_NE(out, nullptr);
  pe_data(out)->pe.image_base = 0x10000000;
  kox_section *text = add_section(out, ".text", 0x10001000, 16, CODE);
  ASSERT_NE(text, nullptr);
  out->flags |= KOX_DEMAND_PAGED;
  ASSERT_TRUE(kox_set_start_address(out, 0x10001004));
  ASSERT_TRUE(kox_set_section_contents(out, text, std::string(16, '\xc3').data(), 0, 16));
  ASSERT_TRUE(kox_close(out)) << kox_errmsg(kox_get_error());
  std::string bytes = slurp(path);
  unlink(path.c_str());
  handle h(bytes);
  ASSERT_TRUE(h.recognised);
  const pe_file_record *pe = pe_data(h.abfd);
  EXPECT_EQ(pe->pe.file_alignment, 512u);
  EXPECT_EQ(pe->pe.section_alignment, 4096u);
  EXPECT_EQ(pe->pe.subsystem, 10u);
  EXPECT_EQ(pe->pe.number_of_rva_and_sizes, 16u);
  EXPECT_EQ(h.abfd->start_address, 0x10001004u);
  EXPECT_EQ(h.section(".text")->vma, 0x10001000u);
  EXPECT_EQ(h.section(".text")->file_offset % 512, 0) << "demand-paged contents on a page";
  EXPECT_NE(pe->pe.checksum, 0u);
  EXPECT_TRUE(h.abfd->flags & KOX_EXECUTABLE);
}

TEST(CoffWrite, LineCountOverflow)
{
  const std::string path = temp_path("overflow");
  kox *out = open_output(path);
  ASSERT_NE(out, nullptr);
  kox_section *text = add_section(out, ".text", 0, 4, CODE);
  ASSERT_NE(text, nullptr);
  text->line_count = 0x12345;
  warnings().clear();
  kox_set_error_handler(catch_warning);
  EXPECT_FALSE(kox_close(out));
  EXPECT_TRUE(warned("line number overflow"));
  unlink(path.c_str());
}

TEST(CoffWrite, RefusesOtherArchitectures)
{
  const std::string path = temp_path("arch");
  kox *out = kox_openw(koxtest::lasting_name(path), "efi-app-ia32");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(kox_set_format(out, kox_object));
  EXPECT_FALSE(KOX_SEND(out, set_arch_mach, (out, static_cast<kox_architecture>(3), 0)));
  EXPECT_TRUE(KOX_SEND(out, set_arch_mach, (out, kox_arch_i386, 0)));
  kox_close(out);
  unlink(path.c_str());
}

// A plain COFF object: the bare file header at 0, section headers right
// behind it, exact section sizes (no padding to 512 bytes or to the
// alignment), uninitialised data sized in SizeOfRawData; an image is
// refused.
TEST(CoffWrite, PlainObject)
{
  const std::string path = temp_path("plain");
  kox *out = open_output(path, "coff-i386");
  ASSERT_NE(out, nullptr);
  kox_section *text = add_section(out, ".text", 0, 5, CODE);
  text->alignment_power = 4;
  add_section(out, ".bss", 0, 24, BSS);
  ASSERT_TRUE(kox_set_section_contents(out, text, "\x55\x89\xe5\xc9\xc3", 0, 5));
  ASSERT_TRUE(kox_close(out));
  const std::string f = slurp(path);
  ASSERT_GE(f.size(), 20u + 2 * 40u);
  auto u16 = [&](size_t at) { return uint32_t(uint8_t(f[at]) | uint8_t(f[at + 1]) << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  EXPECT_EQ(u16(0), 0x14Cu);
  EXPECT_EQ(u16(2), 2u);            // sections
  EXPECT_EQ(u16(16), 0u);           // no optional header
  EXPECT_EQ(u16(18) & 0x0003u, 0u); // neither relocations stripped nor executable
  const struct {
    const char *name;
    uint32_t raw_size;
    bool has_position;
  } want[] = {{".text", 5, true}, {".bss", 24, false}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(want[i].name);
    const size_t h = 20 + 40 * i;
    EXPECT_EQ(f.substr(h, strlen(want[i].name)), want[i].name);
    EXPECT_EQ(u32(h + 8), 0u); // VirtualSize
    EXPECT_EQ(u32(h + 16), want[i].raw_size);
    EXPECT_EQ(u32(h + 20) != 0, want[i].has_position);
  }
  EXPECT_EQ(f.substr(u32(20 + 20), 5), "\x55\x89\xe5\xc9\xc3");
  handle back(f, kox_object, "coff-i386");
  ASSERT_TRUE(back.recognised);
  EXPECT_EQ(back.section(".text")->size, 5u);
  EXPECT_EQ(back.section(".bss")->size, 24u);
  unlink(path.c_str());

  kox *image = open_output(path, "coff-i386");
  ASSERT_NE(image, nullptr);
  add_section(image, ".text", 0x401000, 4, CODE);
  image->flags |= KOX_EXECUTABLE;
  EXPECT_FALSE(kox_close(image));
  EXPECT_EQ(kox_get_error(), kox_error_invalid_operation);
  unlink(path.c_str());
}

} // namespace
