// The COFF linker on objects built byte by byte: debugging type
// descriptions shared by two inputs are written once, ".bf" entries are
// chained across inputs, the file-symbol chain ends at the first global,
// line numbers follow their functions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "tests/kox-coff/coff_link_driver.h"
#include "tests/kox-coff/coff_test_util.h"

using namespace petest;

namespace {

std::string temp_file(const std::string &tag, const std::string &bytes)
{
  std::string path = testing::TempDir() + "coff-link-" + tag + "-" + std::to_string(getpid());
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// An object with a function, its ".bf", a structure description and a
// variable of that structure type.  FN and VAR name the function and the
// variable; WITH_ENTRY adds _efi_main.
std::string object(const char *file, const char *fn, const char *var, bool with_entry)
{
  pe_file f;
  section text{".text", 0x60500020, 0, 0, std::string(16, '\xc3'), "", ""};
  section data{".data", 0xC0300040, 0, 0, std::string(8, '\0'), "", ""};
  f.symbol(".file", 0, -2, 0, 103, 1);
  f.aux(file);
  const uint32_t fsym = f.symbol(fn, 0, 1, 0x20, 2, 1);
  f.aux(le32(0) + le32(8) + le32(0) + le32(0));
  f.symbol(".bf", 0, 1, 0, 101, 1);
  f.aux(le32(0) + le16(7)); // line base 7, no next ".bf"
  // struct point { int x; int y; }: tag, two members, end of structure.
  const uint32_t tag = f.symbol("_point", 0, -2, 8, 10, 1);
  const uint32_t after = tag + 2 + 2 + 2;
  f.aux(le32(0) + le16(0) + le16(8) + le32(0) + le32(after));
  f.symbol("_x", 0, -1, 4, 8);
  f.symbol("_y", 4, -1, 4, 8);
  f.symbol(".eos", 8, -1, 0, 102, 1);
  f.aux(le32(tag) + le16(0) + le16(8));
  f.symbol(var, 0, 2, 8, 2, 1);
  f.aux(le32(tag) + le16(0) + le16(8));
  if (with_entry)
    f.symbol("_efi_main", 8, 1, 0x20, 2);
  text.lines = line(fsym, 0) + line(2, 1) + line(4, 2);
  f.sections.push_back(text);
  f.sections.push_back(data);
  return f.build();
}

struct entry {
  uint32_t index;
  std::string name;
  uint32_t value;
  uint8_t sclass;
  uint8_t naux;
  std::string aux; // raw bytes of the first auxiliary entry
};

// The symbol table of a written file, read straight from its bytes.
std::vector<entry> raw_symbols(const std::string &bytes)
{
  std::vector<entry> out;
  const uint32_t symptr = kox_getl32(&bytes[132 + 8]);
  const uint32_t n = kox_getl32(&bytes[132 + 12]);
  const size_t strtab = symptr + 18ULL * n;
  for (uint32_t i = 0; i < n && symptr + 18ULL * (i + 1) <= bytes.size();) {
    const char *e = &bytes[symptr + 18ULL * i];
    entry r;
    r.index = i;
    if (kox_getl32(e) == 0)
      r.name = &bytes[strtab + kox_getl32(e + 4)];
    else
      r.name = std::string(e, strnlen(e, 8));
    r.value = kox_getl32(e + 8);
    r.sclass = static_cast<uint8_t>(e[16]);
    r.naux = static_cast<uint8_t>(e[17]);
    if (r.naux)
      r.aux = bytes.substr(symptr + 18ULL * (i + 1), 18);
    out.push_back(r);
    i += 1 + r.naux;
  }
  return out;
}

std::string slurp_coff_link(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CoffLink, DebugTypesFileChainAndLines)
{
  const std::string a = temp_file("a", object("a.c", "_fa", "_va", true));
  const std::string b = temp_file("b", object("b.c", "_fb", "_vb", false));
  const std::string out = testing::TempDir() + "coff-link-out-" + std::to_string(getpid());
  coffdriver::link_result r = coffdriver::link_files(out, {a, b}, false);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.undefined.empty());
  const std::string bytes = slurp_coff_link(out);
  std::vector<entry> syms = raw_symbols(bytes);
  unlink(a.c_str());
  unlink(b.c_str());
  unlink(out.c_str());

  auto all = [&](const std::string &name) {
    std::vector<entry> found;
    for (const entry &e : syms)
      if (e.name == name)
        found.push_back(e);
    return found;
  };
  // The structure is written once; both variables refer to that copy.
  ASSERT_EQ(all("_point").size(), 1u);
  EXPECT_EQ(all("_x").size(), 1u);
  EXPECT_EQ(all(".eos").size(), 1u);
  const uint32_t tag = all("_point")[0].index;
  ASSERT_EQ(all("_va").size(), 1u);
  ASSERT_EQ(all("_vb").size(), 1u);
  EXPECT_EQ(kox_getl32(all("_va")[0].aux.data()), tag);
  EXPECT_EQ(kox_getl32(all("_vb")[0].aux.data()), tag);
  // The tag's end index leads past its members.
  EXPECT_EQ(kox_getl32(all("_point")[0].aux.data() + 12), all(".eos")[0].index + 2);

  // ".bf" chain: the first input's ".bf" leads to the second one's.
  std::vector<entry> bf = all(".bf");
  ASSERT_EQ(bf.size(), 2u);
  EXPECT_EQ(kox_getl32(bf[0].aux.data() + 12), bf[1].index);
  EXPECT_EQ(kox_getl32(bf[1].aux.data() + 12), 0u);

  // File chain: a.c leads to b.c, b.c to the first global the table wrote.
  std::vector<entry> files = all(".file");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].value, files[1].index);
  EXPECT_EQ(files[1].value, std::min(all("_va")[0].index, all("_vb")[0].index));

  // Line numbers: each function's record names its output symbol, and the
  // function's auxiliary entry points at it.
  handle h(bytes);
  ASSERT_TRUE(h.recognised);
  kox_section *text = h.section(".text");
  EXPECT_EQ(text->line_count, 6u);
  for (const char *fn : {"_fa", "_fb"}) {
    const entry f = all(fn)[0];
    const uint32_t lp = kox_getl32(f.aux.data() + 8);
    ASSERT_LT(lp + 6ULL, bytes.size()) << fn;
    EXPECT_EQ(kox_getl32(&bytes[lp]), f.index) << fn;
    EXPECT_EQ(kox_getl16(&bytes[lp + 4]), 0u) << fn;
  }
  std::vector<kox_symbol *> got = h.symbols();
  const char *file = nullptr, *func = nullptr;
  unsigned line_no = 0;
  kox_symbol *fb = find_symbol(got, "_fb");
  ASSERT_NE(fb, nullptr);
  ASSERT_TRUE(
      kox_find_nearest_line(h.abfd, text, got.data(), fb->value + 4, &file, &func, &line_no));
  EXPECT_STREQ(func, "_fb");
  EXPECT_STREQ(file, "b.c");
  EXPECT_EQ(line_no, 7u + 2 - 1);
}

TEST(CoffLink, DifferentTypesStaySeparate)
{
  std::string bytes_b = object("b.c", "_fb", "_vb", false);
  // Rename the second input's member "_y" to "_z": a different structure.
  const size_t at = bytes_b.find(std::string("_y\0", 3));
  ASSERT_NE(at, std::string::npos);
  bytes_b[at + 1] = 'z';
  const std::string a = temp_file("c", object("a.c", "_fa", "_va", true));
  const std::string b = temp_file("d", bytes_b);
  const std::string out = testing::TempDir() + "coff-link-out2-" + std::to_string(getpid());
  coffdriver::link_result r = coffdriver::link_files(out, {a, b}, false);
  ASSERT_TRUE(r.ok) << r.error;
  std::vector<entry> syms = raw_symbols(slurp_coff_link(out));
  unlink(a.c_str());
  unlink(b.c_str());
  unlink(out.c_str());
  int tags = 0;
  for (const entry &e : syms)
    tags += e.name == "_point";
  EXPECT_EQ(tags, 2);
}

TEST(CoffLink, TaskLinkMakesGlobalsStatic)
{
  const std::string a = temp_file("e", object("a.c", "_fa", "_va", true));
  const std::string b = temp_file("f", object("b.c", "_fb", "_vb", false));
  const std::string out = testing::TempDir() + "coff-link-out3-" + std::to_string(getpid());
  coffdriver::link_result r = coffdriver::link_files(out, {a, b}, false, KOX_LINK_TASK);
  ASSERT_TRUE(r.ok) << r.error;
  std::vector<entry> syms = raw_symbols(slurp_coff_link(out));
  unlink(a.c_str());
  unlink(b.c_str());
  unlink(out.c_str());
  int seen = 0;
  for (const entry &e : syms)
    if (e.name == "_fa" || e.name == "_fb" || e.name == "_va" || e.name == "_vb" ||
        e.name == "_efi_main") {
      EXPECT_EQ(e.sclass, 3) << e.name;
      ++seen;
    }
  EXPECT_EQ(seen, 5) << "each global written once";
}

} // namespace
