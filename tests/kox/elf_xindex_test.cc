// The ELF reader on relocatable objects with more sections than a symbol's
// 16-bit section field can number (gcc -ffunction-sections on a large
// unit): symbols in those sections name them through the extended-index
// table, also the key symbol of a section group whose header comes before
// the symbol table and its index table.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kox/elf-kox.h"
#include "kox/kox.h"
#include "tests/kox/elf_builder.h"
#include "tests/support/kox-open.h"

namespace {

constexpr uint32_t SHT_GROUP_ = 17, SHT_SYMTAB_SHNDX_ = 18, SHN_XINDEX_ = 0xffff;

struct built {
  std::vector<unsigned char> bytes;
  int key_section = 0;   // the group member holding the key symbol
  int other_section = 0; // a high-numbered section outside the group
};

// A relocatable object of 65300-odd sections.  With GROUP set, section 1 is
// a COMDAT group keyed by symbol "key"; the group's header precedes the
// symbol table (as gcc and the assemblers lay them out), so its key name is
// read before the reader reaches the extended-index table.
built build_object(bool group)
{
  elfb::builder b;
  int group_index = 0;
  if (group) {
    elfb::section g;
    g.name = ".group";
    g.type = SHT_GROUP_;
    g.align = 4;
    g.entsize = 4;
    g.data.assign(8, 0);
    group_index = b.add(g);
  }
  elfb::section low;
  low.name = ".text.low";
  low.flags = 6;
  low.data.assign(16, 0x90);
  int low_index = b.add(low);
  for (int i = 0; i < 65300; ++i) {
    elfb::section s;
    s.name = "f" + std::to_string(i);
    s.type = 8;
    s.nobits_size = 4;
    b.add(s);
  }
  elfb::section key;
  key.name = ".text.key";
  key.flags = group ? 0x206 : 6; // alloc, exec (and group member)
  key.data.assign(16, 0xc3);
  built out;
  out.key_section = b.add(key);
  elfb::section other;
  other.name = ".text.other";
  other.flags = 6;
  other.data.assign(32, 0xc3);
  out.other_section = b.add(other);

  b.symbols = {{"low", 2, 4, 0x12, static_cast<uint32_t>(low_index)},
               {"key", 4, 8, 0x12, SHN_XINDEX_},
               {"other", 8, 12, 0x12, SHN_XINDEX_}};
  int symtab = b.add_symtab();
  elfb::section shndx;
  shndx.name = ".symtab_shndx";
  shndx.type = SHT_SYMTAB_SHNDX_;
  shndx.align = 4;
  shndx.entsize = 4;
  shndx.link = static_cast<uint32_t>(symtab);
  shndx.data.assign(4 * (b.symbols.size() + 1), 0);
  elfb::put32(shndx.data, 4 * 2, static_cast<uint32_t>(out.key_section));
  elfb::put32(shndx.data, 4 * 3, static_cast<uint32_t>(out.other_section));
  b.add(shndx);
  if (group) {
    elfb::section &g = b.sections[group_index - 1];
    g.link = static_cast<uint32_t>(symtab);
    g.info = 2;                // "key"
    elfb::put32(g.data, 0, 1); // GRP_COMDAT
    elfb::put32(g.data, 4, static_cast<uint32_t>(out.key_section));
  }

  out.bytes = b.build();
  uint32_t shnum = static_cast<uint32_t>(b.sections.size() + 2);
  elfb::put16(out.bytes, elfb::E_SHNUM, 0);
  elfb::put16(out.bytes, elfb::E_SHSTRNDX, SHN_XINDEX_);
  elfb::put32(out.bytes, elfb::shdr_at(out.bytes, 0) + elfb::SH_SIZE, shnum);
  elfb::put32(out.bytes, elfb::shdr_at(out.bytes, 0) + elfb::SH_LINK, shnum - 1);
  return out;
}

TEST(ExtendedSymbolIndex, SymbolsAndGroupKeysInHighSections)
{
  for (bool group : {false, true}) {
    SCOPED_TRACE(group ? "with a group" : "without a group");
    built f = build_object(group);
    ASSERT_GT(f.key_section, 0xff00);
    elfb::temp_file tf(f.bytes);
    kox *abfd = koxtest::open_kox(tf.path(), kox_object, nullptr);
    ASSERT_NE(abfd, nullptr) << kox_errmsg(kox_get_error());
    ASSERT_EQ(elf_tdata(abfd)->symtab_shndx_hdr.sh_size, 16u);

    kox_section *key = kox_section_from_elf_index(abfd, static_cast<uint32_t>(f.key_section));
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key->name, ".text.key");
    if (group) {
      kox_section *g = kox_get_section_by_name(abfd, "key");
      ASSERT_NE(g, nullptr);
      EXPECT_NE(g->flags & KOX_SEC_GROUP, 0u);
      EXPECT_NE(g->flags & KOX_SEC_LINK_ONCE, 0u);
    }

    long n = kox_get_symtab_upper_bound(abfd);
    ASSERT_GT(n, 0);
    std::vector<kox_symbol *> syms(static_cast<size_t>(n) / sizeof(kox_symbol *) + 1);
    long count = kox_canonicalize_symtab(abfd, syms.data());
    ASSERT_EQ(count, 3);
    struct {
      const char *name;
      const char *section;
      kox_vma value;
    } want[] = {{"low", ".text.low", 2}, {"key", ".text.key", 4}, {"other", ".text.other", 8}};
    for (auto &w : want) {
      kox_symbol *found = nullptr;
      for (long i = 0; i < count; ++i)
        if (strcmp(syms[i]->name, w.name) == 0)
          found = syms[i];
      ASSERT_NE(found, nullptr) << w.name;
      EXPECT_STREQ(found->section->name, w.section) << w.name;
      EXPECT_EQ(found->value, w.value) << w.name;
    }
    kox_close(abfd);
  }
}

} // namespace
