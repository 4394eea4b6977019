// Import-library members: the short header is checked, and the object it
// stands for is built with the sections, contents, symbols and relocations
// a linker needs.
#include <gtest/gtest.h>

#include "tests/kox-coff/coff_test_util.h"

using namespace petest;

namespace {

std::string member(uint16_t machine, uint16_t types, uint16_t ordinal, const std::string &data)
{
  return le16(0) + le16(0xFFFF) + le16(0) + le16(machine) + le32(0) +
         le32(static_cast<uint32_t>(data.size())) + le16(ordinal) + le16(types) + data;
}

std::string names(const char *symbol, const char *dll)
{
  return std::string(symbol) + '\0' + dll + '\0';
}

std::vector<std::string> section_names(kox *abfd)
{
  std::vector<std::string> out;
  for (kox_section *s = abfd->sections; s; s = s->next)
    out.push_back(s->name);
  return out;
}

std::string contents(kox *abfd, const char *name)
{
  kox_section *s = kox_get_section_by_name(abfd, name);
  if (s == nullptr)
    return "<none>";
  std::string buf(s->size, '\0');
  if (!kox_get_section_contents(abfd, s, buf.data(), 0, s->size))
    return "<unreadable>";
  return buf;
}

TEST(PeImportMember, CodeImportByName)
{
  handle h(member(0x14C, 0x0004, 0x0102, names("_Func", "kernel.dll")));
  ASSERT_TRUE(h.recognised) << kox_errmsg(h.error);
  EXPECT_EQ(section_names(h.abfd),
            (std::vector<std::string>{".idata$4", ".idata$5", ".idata$6", ".text"}));
  bool ok = false;
  std::vector<kox_symbol *> syms = h.symbols(&ok);
  ASSERT_TRUE(ok);
  std::vector<std::string> sym_names;
  for (kox_symbol *s : syms)
    if (s)
      sym_names.push_back(s->name);
  EXPECT_EQ(sym_names,
            (std::vector<std::string>{".idata$4", ".idata$5", ".idata$6", ".text", "__imp__Func",
                                      "_Func", "__IMPORT_DESCRIPTOR_kernel"}));
  // The hint, the name and its NUL, and one byte of padding.
  EXPECT_EQ(contents(h.abfd, ".idata$6"), std::string("\x02\x01_Func\0\0", 9));
  EXPECT_EQ(contents(h.abfd, ".text"), std::string("\xff\x25\0\0\0\0\x90\x90", 8));
  kox_symbol *func = find_symbol(syms, "_Func");
  EXPECT_EQ(func->flags, KOX_SYM_GLOBAL | KOX_SYM_FUNCTION | KOX_SYM_NOT_AT_END);
  EXPECT_EQ(func->section, h.section(".text"));
  EXPECT_EQ(find_symbol(syms, "__IMPORT_DESCRIPTOR_kernel")->section, &kox_und_section);
  std::vector<reloc_entry *> rel;
  ASSERT_EQ(h.relocs(h.section(".text"), syms, &rel), 1);
  EXPECT_EQ(rel[0]->address, 2u);
  EXPECT_STREQ(rel[0]->howto->name, "dir32");
  EXPECT_STREQ((*rel[0]->sym_ptr_ptr)->name, "__imp__Func");
  ASSERT_EQ(h.relocs(h.section(".idata$5"), syms, &rel), 1);
  EXPECT_STREQ(rel[0]->howto->name, "rva32");
  EXPECT_STREQ((*rel[0]->sym_ptr_ptr)->name, ".idata$6");
}

TEST(PeImportMember, NameTypes)
{
  struct row {
    const char *what;
    uint16_t types;
    const char *symbol;
    const char *hint_name;     // null: no ".idata$6"
    const char *public_symbol; // null: no ".text" symbol
    const char *imp_symbol;    // null: no "__imp_" symbol
  } rows[] = {
      {"by name", 0x0004, "_F@12", "_F@12", "_F@12", "__imp__F@12"},
      {"without prefix", 0x0008, "_F@12", "F@12", "_F@12", "__imp__F@12"},
      {"undecorated", 0x000C, "_F@12", "F", "_F", "__imp__F"},
      {"each prefix once", 0x0008, "?@__G", "_G", "?@__G", "__imp_?@__G"},
      {"data import", 0x0005, "_var", "_var", nullptr, nullptr},
  };
  for (const row &r : rows) {
    handle h(member(0x14C, r.types, 0, names(r.symbol, "lib.dll")));
    ASSERT_TRUE(h.recognised) << r.what;
    std::vector<kox_symbol *> syms = h.symbols();
    if (r.hint_name) {
      std::string want = std::string(2, '\0') + r.hint_name;
      want.resize(strlen(r.symbol) + 4, '\0');
      EXPECT_EQ(contents(h.abfd, ".idata$6"), want) << r.what;
    }
    EXPECT_EQ(h.section(".text") != nullptr, r.public_symbol != nullptr) << r.what;
    if (r.public_symbol) {
      kox_symbol *s = find_symbol(syms, r.public_symbol);
      ASSERT_NE(s, nullptr) << r.what;
      EXPECT_EQ(s->section, h.section(".text")) << r.what;
    }
    bool has_imp = false;
    for (kox_symbol *s : syms)
      if (s && strncmp(s->name, "__imp_", 6) == 0) {
        has_imp = true;
        if (r.imp_symbol) {
          EXPECT_STREQ(s->name, r.imp_symbol) << r.what;
        }
      }
    EXPECT_EQ(has_imp, r.imp_symbol != nullptr) << r.what;
  }
}

TEST(PeImportMember, OrdinalImport)
{
  handle h(member(0x14C, 0x0000, 7, names("_Ord", "lib.dll")));
  ASSERT_TRUE(h.recognised);
  EXPECT_EQ(contents(h.abfd, ".idata$4"), std::string("\x07\0\0\x80", 4));
  EXPECT_EQ(contents(h.abfd, ".idata$5"), std::string("\x07\0\0\x80", 4));
  EXPECT_EQ(h.section(".idata$6"), nullptr);
}

TEST(PeImportMember, BadHeaders)
{
  const std::string ok = names("_F", "lib.dll");
  struct row {
    const char *what;
    std::string bytes;
    kox_error_type error;
    const char *warning;
  } rows[] = {
      {"ARM member", member(0x1C0, 4, 0, ok), kox_error_file_not_recognized,
       "Recognised but unhandled machine type"},
      {"unknown machine", member(0x1F0, 4, 0, ok), kox_error_malformed_archive,
       "Unrecognised machine type"},
      {"size zero", member(0x14C, 4, 0, ""), kox_error_malformed_archive, "size field is zero"},
      {"size past the file", member(0x14C, 4, 0, ok).substr(0, 24), kox_error_malformed_archive,
       nullptr},
      {"names not terminated", member(0x14C, 4, 0, "_Flib.dll"), kox_error_malformed_archive,
       "string not null terminated"},
      {"no DLL name", member(0x14C, 4, 0, std::string("_F\0", 3)), kox_error_malformed_archive,
       "string not null terminated"},
      {"ordinal import of ordinal 0", member(0x14C, 0, 0, ok), kox_error_malformed_archive,
       "ordinal import without an ordinal"},
      {"constant import", member(0x14C, 0x0006, 0, ok), kox_error_file_not_recognized,
       "Unhandled import type"},
      {"import type 3", member(0x14C, 0x0007, 0, ok), kox_error_file_not_recognized,
       "Unrecognised import type"},
      {"name type 5", member(0x14C, 0x0014, 0, ok), kox_error_file_not_recognized,
       "Unrecognised import name type"},
      {"short header", member(0x14C, 4, 0, ok).substr(0, 12), kox_error_file_not_recognized,
       nullptr},
  };
  for (const row &r : rows) {
    handle h(r.bytes);
    EXPECT_FALSE(h.recognised) << r.what;
    EXPECT_EQ(h.error, r.error) << r.what;
    if (r.warning) {
      EXPECT_TRUE(warned(r.warning)) << r.what;
    }
  }
}

} // namespace
