// Damaged COFF/PE tables: every count, size and offset read from the file is
// checked before it is used, so each damage gives a clear error (or, where
// the table is optional, a warning and no table) and never a crash or a read
// outside the file.
#include <gtest/gtest.h>

#include <functional>

#include "tests/kox-coff/coff_test_util.h"

using namespace petest;

namespace {

// A healthy file: a section with contents, relocations and line numbers,
// symbols with a long name and an auxiliary entry, a string table.
pe_file healthy()
{
  pe_file f;
  section text{".text", 0x60000020, 0, 0, std::string(32, '\x90'), "", ""};
  f.symbol(".file", 0, -2, 0, 103, 1);
  f.aux("damaged.c");
  const uint32_t fn = f.symbol("_a_function_with_a_long_name", 0, 1, 0x20, 2, 1);
  f.aux(le32(0) + le32(16) + le32(0) + le32(4));
  f.symbol("_data", 16, 1, 0, 2);
  text.relocs = reloc(0, 4, 6) + reloc(8, 2, 20);
  text.lines = line(fn, 0) + line(4, 1) + line(8, 2);
  f.sections.push_back(text);
  return f;
}

// What a damaged file gives: recognition, then symbols, relocations, line
// numbers (read with the symbols, so none when the symbols fail) and
// contents, each read as the debugger reads them.
struct outcome {
  bool recognised = false;
  kox_error_type open_error = kox_error_no_error;
  bool symbols = false;
  kox_error_type symbol_error = kox_error_no_error;
  bool relocs = false;
  kox_error_type reloc_error = kox_error_no_error;
  bool lines = false;
  bool contents = false;
};

outcome read_all(const std::string &bytes, const char *target)
{
  outcome o;
  handle h(bytes, kox_object, target);
  o.recognised = h.recognised;
  o.open_error = h.error;
  if (!h.recognised)
    return o;
  std::vector<kox_symbol *> syms = h.symbols(&o.symbols);
  if (!o.symbols)
    o.symbol_error = kox_get_error();
  kox_section *text = h.section(".text");
  if (text == nullptr)
    return o;
  if (o.symbols) {
    std::vector<reloc_entry *> rel;
    o.relocs = h.relocs(text, syms, &rel) >= 0;
    if (!o.relocs)
      o.reloc_error = kox_get_error();
  }
  o.lines = text->line_numbers != nullptr;
  std::vector<unsigned char> buf(text->size);
  o.contents = kox_get_section_contents(h.abfd, text, buf.data(), 0, text->size);
  return o;
}

// The same damage in a PE-wrapped object and in a plain COFF object.
class CoffDamaged : public testing::TestWithParam<bool> {};

TEST_P(CoffDamaged, Tables)
{
  positions p;
  pe_file f = healthy();
  f.plain = GetParam();
  const char *target = f.plain ? "coff-i386" : "efi-app-ia32";
  const std::string good = f.build(&p);
  const size_t fh = p.file_header;
  const size_t sh = p.section_headers[0];
  using patch = std::function<void(std::string &)>;
  struct row {
    const char *what;
    patch damage;
    bool recognised;
    kox_error_type open_error;
    bool symbols;
    kox_error_type symbol_error;
    bool relocs;
    kox_error_type reloc_error;
    bool lines;
    bool contents;
    const char *warning;
  };
  const auto E0 = kox_error_no_error;
  const row rows[] = {
      {"healthy", [](std::string &) {}, true, E0, true, E0, true, E0, true, true, nullptr},
      {"section count past the file", [&](std::string &b) { put16(b, fh + 2, 5000); }, false,
       kox_error_file_not_recognized, false, E0, false, E0, false, false, nullptr},
      {"symbol count past the file", [&](std::string &b) { put32(b, fh + 12, 0x10000000); }, true,
       E0, false, kox_error_file_truncated, false, E0, false, true, nullptr},
      {"symbol table past the file", [&](std::string &b) { put32(b, fh + 8, 0x7ffffff0); }, true,
       E0, false, kox_error_file_truncated, false, E0, false, true, nullptr},
      {"string offset out of range",
       [&](std::string &b) { put32(b, p.symbols + 2 * 18 + 4, 0x4000); }, true, E0, false,
       kox_error_bad_value, false, E0, false, true, "out of range"},
      {"string table size below 4", [&](std::string &b) { put32(b, p.strings, 2); }, true, E0,
       false, kox_error_bad_value, false, E0, false, true, "bad string table size"},
      {"string table size past the file", [&](std::string &b) { put32(b, p.strings, 0x100000); },
       true, E0, false, kox_error_file_truncated, false, E0, false, true, nullptr},
      {"aux count past the table", [&](std::string &b) { b[p.symbols + 4 * 18 + 17] = 9; }, true,
       E0, false, kox_error_bad_value, false, E0, false, true, "auxiliary entries past the end"},
      {"relocation count past the file", [&](std::string &b) { put16(b, sh + 32, 0xF000); }, true,
       E0, true, E0, false, kox_error_file_truncated, true, true, nullptr},
      {"relocation position past the file", [&](std::string &b) { put32(b, sh + 24, 0xFFFFFF00); },
       true, E0, true, E0, false, kox_error_file_truncated, true, true, nullptr},
      {"extended relocation count past the file",
       [&](std::string &b) {
         put32(b, sh + 36, 0x61000020);
         put32(b, p.relocs[0], 0x7fffffff);
       },
       true, E0, true, E0, false, kox_error_file_truncated, true, true, nullptr},
      {"relocation symbol index past the table",
       [&](std::string &b) { put32(b, p.relocs[0] + 4, 4000); }, true, E0, true, E0, true, E0, true,
       true, "illegal symbol index %ld in relocs"},
      {"line count past the file", [&](std::string &b) { put16(b, sh + 34, 0xF000); }, true, E0,
       true, E0, true, E0, false, true, "line number table read failed"},
      {"line symbol index past the table", [&](std::string &b) { put32(b, p.lines[0], 0x7000000); },
       true, E0, true, E0, true, E0, true, true, "illegal symbol index %ld in line numbers"},
      {"contents past the file", [&](std::string &b) { put32(b, sh + 20, 0x7ffff000); }, true, E0,
       true, E0, true, E0, true, false, nullptr},
      {"section name offset past the string table",
       [&](std::string &b) { memcpy(&b[sh], "/9999\0\0\0", 8); }, false, kox_error_bad_value, false,
       E0, false, E0, false, false, "section name offset"},
      {"file truncated inside the symbol table", [&](std::string &b) { b.resize(p.symbols + 30); },
       true, E0, false, kox_error_file_truncated, false, E0, false, true, nullptr},
      {"file ends right after the symbol table, a long name needing the strings",
       [&](std::string &b) { b.resize(p.strings); }, true, E0, false, kox_error_bad_value, false,
       E0, false, true, "out of range"},
  };
  for (const row &r : rows) {
    std::string bytes = good;
    r.damage(bytes);
    outcome o = read_all(bytes, target);
    SCOPED_TRACE(r.what);
    EXPECT_EQ(o.recognised, r.recognised);
    if (!r.recognised) {
      EXPECT_EQ(o.open_error, r.open_error);
      continue;
    }
    EXPECT_EQ(o.symbols, r.symbols);
    if (!r.symbols) {
      EXPECT_EQ(o.symbol_error, r.symbol_error);
    }
    EXPECT_EQ(o.relocs, r.relocs);
    if (!r.relocs && r.symbols) {
      EXPECT_EQ(o.reloc_error, r.reloc_error);
    }
    EXPECT_EQ(o.lines, r.lines);
    EXPECT_EQ(o.contents, r.contents);
    if (r.warning) {
      EXPECT_TRUE(warned(r.warning));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, CoffDamaged, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &i) {
                           return i.param ? "Plain" : "Wrapped";
                         });

// Headers only the plain form has to judge: an optional header, an image
// flag or another machine make the file not a plain object; a file shorter
// than the header is not one either.
TEST(CoffPlainDamaged, Headers)
{
  positions p;
  pe_file f = healthy();
  f.plain = true;
  const std::string good = f.build(&p);
  const struct {
    const char *what;
    size_t size; // 0: whole
    size_t at;
    uint16_t value;
  } rows[] = {
      {"optional header size", 0, 16, 224},
      {"executable image flag", 0, 18, 0x0102},
      {"another machine", 0, 0, 0x8664},
      {"cut inside the file header", 12, 0, 0x14C},
      {"cut inside the section headers", 30, 0, 0x14C},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    std::string bytes = good;
    put16(bytes, r.at, r.value);
    if (r.size != 0)
      bytes.resize(r.size);
    handle h(bytes, kox_object, "coff-i386");
    EXPECT_FALSE(h.recognised);
    EXPECT_EQ(h.error, kox_error_file_not_recognized);
  }
  handle ok(good, kox_object, "coff-i386");
  EXPECT_TRUE(ok.recognised);
  // Detection without a named vector finds the plain object, and only there.
  kox *abfd =
      koxtest::open_memory(reinterpret_cast<const uint8_t *>(good.data()), good.size(), nullptr);
  ASSERT_NE(abfd, nullptr);
  ASSERT_TRUE(kox_check_format(abfd, kox_object));
  EXPECT_STREQ(abfd->target_vector->name, "coff-i386");
  kox_close(abfd);
}

// A file whose string table holds no strings but whose symbol names are
// all inline reads fine when the file ends right after the symbol table.
TEST(CoffDamaged, EmptyStringTableAtEnd)
{
  pe_file f;
  f.sections.push_back({".text", 0x60000020, 0, 0, "abcd", "", ""});
  f.symbol("_short", 0, 1, 0, 2);
  f.with_string_table = false;
  handle h(f.build());
  ASSERT_TRUE(h.recognised);
  bool ok = false;
  std::vector<kox_symbol *> syms = h.symbols(&ok);
  ASSERT_TRUE(ok);
  EXPECT_STREQ(syms[0]->name, "_short");
  EXPECT_NE(_kox_coff_read_string_table(h.abfd), nullptr) << "an empty table";
}

} // namespace
