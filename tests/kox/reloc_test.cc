// The relocation engine and the i386 relocation descriptions.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kox/elf-kox.h"
#include "kox/elf32-i386.h"
#include "kox/kox.h"
#include "kox/libkox.h"
#include "tests/kox/elf_builder.h"
#include "tests/support/kox-open.h"

namespace {

TEST(Overflow, RulesByCheckKind)
{
  struct {
    complain_overflow how;
    unsigned bits;
    kox_vma value;
    reloc_status want;
  } cases[] = {
      {complain_overflow_bitfield, 32, 0xffffffff, kox_reloc_ok},
      {complain_overflow_bitfield, 8, 0xffffff00, kox_reloc_ok},
      {complain_overflow_bitfield, 8, 0x1ff, kox_reloc_overflow},
      {complain_overflow_bitfield, 8, 0xff, kox_reloc_ok},
      {complain_overflow_signed, 8, 0xffffff80, kox_reloc_ok},
      {complain_overflow_signed, 8, 0x80, kox_reloc_overflow},
      {complain_overflow_signed, 8, 0x7f, kox_reloc_ok},
      {complain_overflow_unsigned, 8, 0xff, kox_reloc_ok},
      {complain_overflow_unsigned, 8, 0x100, kox_reloc_overflow},
      {complain_overflow_dont, 8, 0x12345678, kox_reloc_ok},
  };
  for (auto &c : cases)
    EXPECT_EQ(kox_check_overflow(c.how, c.bits, 0, 32, c.value), c.want)
        << c.how << " " << c.bits << " " << std::hex << c.value;
}

TEST(CodeNames, ByValue)
{
  EXPECT_STREQ(kox_get_reloc_code_name(KOX_RELOC_32), "KOX_RELOC_32");
  EXPECT_EQ(KOX_RELOC_CTOR, 355);
  EXPECT_STREQ(kox_get_reloc_code_name(355), "KOX_RELOC_CTOR");
  EXPECT_STREQ(kox_get_reloc_code_name(KOX_RELOC_XTENSA_ASM_SIMPLIFY),
               "KOX_RELOC_XTENSA_ASM_SIMPLIFY");
  EXPECT_NE(strstr(kox_get_reloc_code_name(940), "KOX_RELOC_UNUSED"), nullptr);
  EXPECT_EQ(kox_get_reloc_code_name(941), nullptr);
}

// A small world for applying relocations: an i386 handle with an input
// section and a target section, both of 32 bytes.
class Engine : public ::testing::Test {
 protected:
  void SetUp() override
  {
    abfd = _kox_new_kox();
    kox_find_target("elf32-i386", abfd);
    abfd->direction = write_direction;
    abfd->format = kox_object;
    abfd->format_data = kox_zalloc(abfd, sizeof(elf_file_record));
    kox_default_set_arch_mach(abfd, kox_arch_i386, 0);
    input = kox_make_section(abfd, ".debug_x");
    input->size = 32;
    output = kox_make_section(abfd, ".out");
    target = kox_make_section(abfd, ".target");
    input->output_section = output;
    target->output_section = target;
    memset(data, 0, sizeof data);
  }
  void TearDown() override { kox_close_all_done(abfd); }

  reloc_status apply(const reloc_howto *howto, kox_symbol *sym, kox_vma address, kox_vma addend,
                     kox *output_kox = nullptr)
  {
    slot = sym;
    entry = {&slot, address, addend, howto};
    char *msg = nullptr;
    return kox_perform_relocation(abfd, &entry, data, input, output_kox, &msg);
  }

  kox *abfd = nullptr;
  kox_section *input = nullptr, *output = nullptr, *target = nullptr;
  unsigned char data[32];
  kox_symbol *slot = nullptr;
  reloc_entry entry{};
};

const reloc_howto pcrel32 = {
    2,       0,    2,    32,         true,       0,   complain_overflow_bitfield,
    nullptr, "PC", true, 0xffffffff, 0xffffffff, true};
const reloc_howto abs32 = {
    1,       0,     2,    32,         false,      0,    complain_overflow_bitfield,
    nullptr, "ABS", true, 0xffffffff, 0xffffffff, false};
const reloc_howto neg32 = {
    1,       0,     -2,   32,         false,      0,    complain_overflow_dont,
    nullptr, "NEG", true, 0xffffffff, 0xffffffff, false};

TEST_F(Engine, PcRelativeWithInPlaceAddend)
{
  kox_symbol sym{abfd, "s", 0x1000, KOX_SYM_GLOBAL, target, nullptr};
  output->vma = 0x100;
  kox_putl32(0x10, data + 0x10); // stored addend
  EXPECT_EQ(apply(&pcrel32, &sym, 0x10, static_cast<kox_vma>(-4)), kox_reloc_ok);
  EXPECT_EQ(kox_getl32(data + 0x10), 0x10u + 0x1000 - 4 - 0x100 - 0x10);
  EXPECT_EQ(entry.addend, 0u); // consumed without an output file
}

TEST_F(Engine, NegatedFieldSubtracts)
{
  kox_symbol sym{abfd, "s", 0x30, KOX_SYM_GLOBAL, target, nullptr};
  kox_putl32(0x100, data);
  EXPECT_EQ(apply(&neg32, &sym, 0, 0), kox_reloc_ok);
  EXPECT_EQ(kox_getl32(data), 0xd0u);
}

TEST_F(Engine, UndefinedWeakAbsoluteAndOutOfRange)
{
  kox_symbol weak{abfd, "w", 0, KOX_SYM_WEAK, &kox_und_section, nullptr};
  EXPECT_EQ(apply(&abs32, &weak, 0, 0), kox_reloc_ok);
  kox_symbol strong{abfd, "u", 0, 0, &kox_und_section, nullptr};
  EXPECT_EQ(apply(&abs32, &strong, 0, 0), kox_reloc_undefined);

  kox_symbol absolute{abfd, "a", 0x77, KOX_SYM_GLOBAL, &kox_abs_section, nullptr};
  input->output_offset = 0x40;
  kox_putl32(0x1234, data);
  EXPECT_EQ(apply(&abs32, &absolute, 4, 0, abfd), kox_reloc_ok);
  EXPECT_EQ(entry.address, 0x44u); // only moved
  EXPECT_EQ(kox_getl32(data), 0x1234u);
  input->output_offset = 0;

  kox_symbol sym{abfd, "s", 1, KOX_SYM_GLOBAL, target, nullptr};
  EXPECT_EQ(apply(&abs32, &sym, 33, 0), kox_reloc_outofrange);
  // A field that starts inside the section but ends past it is refused too.
  EXPECT_EQ(apply(&abs32, &sym, 30, 0), kox_reloc_outofrange);
  EXPECT_EQ(apply(&abs32, &sym, 28, 0), kox_reloc_ok);
}

// ---------------------------------------------------------------------------
// i386 descriptions.

TEST(I386, TypesMapToRowsAndUnknownTypesToNone)
{
  kox *abfd = _kox_new_kox();
  abfd->filename = "x.o";
  kox_find_target("elf32-i386", abfd);
  struct {
    unsigned type;
    const char *name;
  } cases[] = {{0, "R_386_NONE"},         {1, "R_386_32"},
               {2, "R_386_PC32"},         {10, "R_386_GOTPC"},
               {11, "R_386_NONE"},        {13, "R_386_NONE"},
               {14, "R_386_TLS_TPOFF"},   {23, "R_386_PC8"},
               {24, "R_386_NONE"},        {31, "R_386_NONE"},
               {32, "R_386_TLS_LDO_32"},  {37, "R_386_TLS_TPOFF32"},
               {38, "R_386_NONE"},        {42, "R_386_IRELATIVE"},
               {43, "R_386_NONE"},        {250, "R_386_GNU_VTINHERIT"},
               {251, "R_386_GNU_VTENTRY"}};
  for (auto &c : cases) {
    reloc_entry r{};
    Elf_Internal_Rela rela{0, (5u << 8) | c.type, 0};
    testing::internal::CaptureStderr();
    elf_i386_set_howto(abfd, &r, &rela);
    std::string msg = testing::internal::GetCapturedStderr();
    ASSERT_NE(r.howto, nullptr);
    EXPECT_STREQ(r.howto->name, c.name) << c.type;
    bool invalid = strcmp(c.name, "R_386_NONE") == 0 && c.type != 0;
    EXPECT_EQ(msg.find("invalid relocation type") != std::string::npos, invalid) << c.type;
    if (r.howto->type != 0) {
      EXPECT_EQ(r.howto->type, c.type);
    }
  }
  _kox_delete_kox(abfd);
}

TEST(I386, GenericCodesMapToRows)
{
  struct {
    int code;
    const char *name;
  } cases[] = {{KOX_RELOC_NONE, "R_386_NONE"},
               {KOX_RELOC_32, "R_386_32"},
               {KOX_RELOC_CTOR, "R_386_32"},
               {KOX_RELOC_32_PCREL, "R_386_PC32"},
               {KOX_RELOC_386_GOT32, "R_386_GOT32"},
               {KOX_RELOC_386_GOTPC, "R_386_GOTPC"},
               {KOX_RELOC_386_TLS_TPOFF, "R_386_TLS_TPOFF"},
               {KOX_RELOC_386_TLS_LDM, "R_386_TLS_LDM"},
               {KOX_RELOC_16, "R_386_16"},
               {KOX_RELOC_8_PCREL, "R_386_PC8"},
               {KOX_RELOC_386_TLS_LDO_32, "R_386_TLS_LDO_32"},
               {KOX_RELOC_386_TLS_TPOFF32, "R_386_TLS_TPOFF32"},
               {KOX_RELOC_VTABLE_ENTRY, "R_386_GNU_VTENTRY"},
               {KOX_RELOC_64, nullptr}};
  for (auto &c : cases) {
    const reloc_howto *h = elf_i386_lookup_howto_by_code(nullptr, c.code);
    if (c.name == nullptr)
      EXPECT_EQ(h, nullptr);
    else
      EXPECT_STREQ(h ? h->name : "(none)", c.name) << c.code;
  }
  // Only the 8-bit pc-relative row checks as a signed quantity.
  const reloc_howto *pc8 = elf_i386_lookup_howto_by_code(nullptr, KOX_RELOC_8_PCREL);
  EXPECT_EQ(pc8->complain_on_overflow, complain_overflow_signed);
  EXPECT_EQ(kox_check_overflow(pc8->complain_on_overflow, 8, 0, 32, static_cast<kox_vma>(-128)),
            kox_reloc_ok);
  EXPECT_EQ(kox_check_overflow(pc8->complain_on_overflow, 8, 0, 32, 128), kox_reloc_overflow);
}

TEST(I386, DynamicClassesAndPltAddresses)
{
  auto cls = [](unsigned type) {
    Elf_Internal_Rela r{0, type, 0};
    return elf_i386_dynamic_reloc_class(&r);
  };
  EXPECT_EQ(cls(8), 1);
  EXPECT_EQ(cls(7), 2);
  EXPECT_EQ(cls(5), 3);
  EXPECT_EQ(cls(6), 0);
  kox_section plt{};
  plt.vma = 0x1000;
  EXPECT_EQ(elf_i386_plt_entry_address(2, &plt, nullptr, nullptr), 0x1030u);
}

// A PLT of a reserved first entry and entries pushing the given .rel.plt
// offsets; an offset of -1 makes an entry of another form (an IBT entry that
// begins with endbr32).
std::vector<unsigned char> plt_pushing(const std::vector<int64_t> &offsets, bool pic)
{
  std::vector<unsigned char> b(16, 0);
  for (size_t k = 0; k < offsets.size(); ++k) {
    unsigned char e[16] = {0xff, 0x25, 0, 0, 0, 0, 0x68};
    if (pic)
      e[1] = 0xa3;
    uint32_t off = static_cast<uint32_t>(offsets[k]);
    memcpy(e + 7, &off, 4);
    e[11] = 0xe9;
    if (offsets[k] < 0) {
      static const unsigned char endbr[] = {0xf3, 0x0f, 0x1e, 0xfb, 0x68};
      memcpy(e, endbr, sizeof endbr);
    }
    b.insert(b.end(), e, e + 16);
  }
  return b;
}

// The entry of a relocation is the one that pushes the relocation's offset:
// the R_386_IRELATIVE relocations of a file's indirect functions come last
// in .rel.plt while their entries lie among the others.
TEST(I386, PltEntryOfEachRelocationIsTheOneThatPushesIt)
{
  kox_section plt{};
  plt.vma = 0x1020;
  const kox_vma none = static_cast<kox_vma>(-1);
  struct row {
    const char *what;
    std::vector<int64_t> pushed; // per entry
    bool pic;
    size_t cut;                // bytes dropped from the end
    std::vector<kox_vma> want; // per relocation 0, 1, 2
  } rows[] = {
      {"in order", {0, 8, 16}, false, 0, {0x1030, 0x1040, 0x1050}},
      {"irelative entries first", {32, 0, 24, 8, 16}, true, 0, {0x1040, 0x1060, 0x1070}},
      {"relocation without entry", {0, 16}, false, 0, {0x1030, none, 0x1040}},
      {"other form: by number", {-1, -1, -1}, false, 0, {0x1030, 0x1040, 0x1050}},
      {"last entry cut short", {8, 0, 16}, true, 1, {0x1040, 0x1030, none}},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<unsigned char> bytes = plt_pushing(r.pushed, r.pic);
    bytes.resize(bytes.size() - r.cut);
    byte_reader view(bytes.data(), bytes.size());
    for (size_t i = 0; i < r.want.size(); ++i)
      EXPECT_EQ(elf_i386_plt_entry_address(static_cast<kox_vma>(i), &plt, &view, nullptr),
                r.want[i])
          << "relocation " << i;
  }
}

// ---------------------------------------------------------------------------
// Relocated contents of a relocatable object.

TEST(Relocated, SectionsWithoutRelocationsAndRestoredMappings)
{
  std::string path = std::string(KOX_FIXTURE_DIR) + "/kox_debugrel.o";
  kox *abfd = koxtest::open_kox(path);
  ASSERT_NE(abfd, nullptr) << koxtest::open_error();
  kox_section *data = kox_get_section_by_name(abfd, ".data");
  kox_section *dbg = kox_get_section_by_name(abfd, ".debug_kox");
  ASSERT_TRUE(data && dbg);
  std::vector<unsigned char> plain(data->size);
  ASSERT_TRUE(kox_get_section_contents(abfd, data, plain.data(), 0, data->size));
  unsigned char *copy = kox_simple_get_relocated_section_contents(abfd, data, nullptr, nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(memcmp(copy, plain.data(), plain.size()), 0);
  free(copy);

  unsigned char *rel = kox_simple_get_relocated_section_contents(abfd, dbg, nullptr, nullptr);
  ASSERT_NE(rel, nullptr);
  EXPECT_EQ(kox_getl32(rel + 4), 0x10u); // kox_second lies 16 bytes into .text
  free(rel);
  for (kox_section *s = abfd->sections; s; s = s->next) {
    EXPECT_EQ(s->output_section, nullptr) << s->name;
    EXPECT_EQ(s->output_offset, 0u) << s->name;
  }
  kox_close(abfd);
}

// The relocation pass adds the object's symbols to a link table of its
// own; a name defined twice must not stop it (nobody is told of it).
TEST(Relocated, DuplicateGlobalDefinitionsStillRelocate)
{
  elfb::builder b;
  elfb::section text;
  text.name = ".text";
  text.flags = 6;
  text.data.assign(16, 0x90);
  b.add(text);
  elfb::section data;
  data.name = ".data";
  data.flags = 3;
  data.data.assign(8, 0);
  b.add(data);
  elfb::section info;
  info.name = ".debug_info";
  info.data.assign(8, 0);
  int info_index = b.add(info);
  b.symbols = {{"f", 4, 0, 0x10, 1}, {"f", 2, 0, 0x10, 2}};
  b.add_symtab();
  b.add_relocs(info_index, {{0, 1, 1}, {4, 2, 1}});
  elfb::temp_file tf(b.build());
  kox *abfd = kox_openr(tf.path(), nullptr);
  ASSERT_TRUE(kox_check_format(abfd, kox_object));
  kox_section *dbg = kox_get_section_by_name(abfd, ".debug_info");
  ASSERT_NE(dbg, nullptr);
  unsigned char *rel = kox_simple_get_relocated_section_contents(abfd, dbg, nullptr, nullptr);
  ASSERT_NE(rel, nullptr) << kox_errmsg(kox_get_error());
  EXPECT_EQ(kox_getl32(rel), 4u);
  EXPECT_EQ(kox_getl32(rel + 4), 2u);
  free(rel);
  kox_close(abfd);
}

} // namespace
