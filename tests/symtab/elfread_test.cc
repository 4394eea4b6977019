// The ELF symbol reader over compiled i386 programs, checked against the
// LLVM tools' listings of the same files (written at build time):
// `llvm-nm -n --defined-only` for the symbols (`-D` for the stripped
// program, whose symbols come from the dynamic table), `llvm-nm -C` for
// the demangled C++ names and `llvm-objdump -d -j .plt` for the "@plt"
// entries.  Then lookups in a real program, and damaged files.
//
// Normalisation of the oracle's letters to minimal-symbol kinds:
//   T -> text, t -> file-local text, R and D -> data, r and d -> file-local
//   data, B -> bss, b -> file-local bss, A and a -> absolute;
//   W and V (weak) -> file-local text in a code section, data or bss
//   elsewhere (the reader treats weak code as file-local, weak data as
//   external).
// Differences that are expected and filtered out (listed in each case):
//   - the "@plt" symbols, which llvm-nm does not list (checked against
//     llvm-objdump instead);
//   - solib trampolines (undefined dynamic functions with a value), which
//     --defined-only leaves out;
//   - symbols that occur twice with one name and address, which the
//     reader keeps once (the comparison is over sets).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/symbols/complaints.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "tests/symtab/symtab_fixture.h"

namespace {

struct listed_symbol {
  CORE_ADDR address;
  char letter;
  std::string name;
};

std::vector<listed_symbol> read_nm(const std::string &path)
{
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<listed_symbol> v;
  std::string line;
  while (std::getline(in, line)) {
    unsigned long addr;
    char letter;
    char name[4096];
    if (std::sscanf(line.c_str(), "%lx %c %4095[^\n]", &addr, &letter, name) == 3)
      v.push_back({static_cast<CORE_ADDR>(addr), letter, name});
  }
  return v;
}

// The "@plt" entries llvm-objdump disassembles: "08049030 <puts@plt>:".
std::set<std::pair<CORE_ADDR, std::string>> read_plt(const std::string &path)
{
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::set<std::pair<CORE_ADDR, std::string>> entries;
  std::string line;
  while (std::getline(in, line)) {
    unsigned long addr;
    char name[4096];
    if (std::sscanf(line.c_str(), "%lx <%4095[^>]>:", &addr, name) == 2 &&
        std::strstr(name, "@plt") != nullptr)
      entries.emplace(static_cast<CORE_ADDR>(addr), name);
  }
  return entries;
}

char kind_letter(int kind)
{
  return "uTDBAStdb"[kind];
}

// The kind letter the reader should give a symbol that llvm-nm lists with
// LETTER; M (the reader's record at that place) settles the weak ones.
char expected_letter(char letter, const minimal_symbol *m)
{
  switch (letter) {
  case 'T':
  case 't':
  case 'D':
  case 'd':
  case 'B':
  case 'b': return letter;
  case 'R': return 'D';
  case 'r': return 'd';
  case 'A':
  case 'a': return 'A';
  case 'W':
  case 'V': {
    const kox_section *s = m != nullptr ? m->ginfo.the_kox_section : nullptr;
    if (s == nullptr)
      return '?';
    if (s->flags & KOX_SEC_CODE)
      return 't';
    return (s->flags & KOX_SEC_LOADED) ? 'D' : 'B';
  }
  default: return '?';
  }
}

using key = std::pair<CORE_ADDR, std::string>;

class ElfreadTest : public SymtabTest {
 protected:
  // Compares the minimal symbols of FIXTURE with the oracle listing
  // ORACLE; returns the @plt entries the reader made.
  std::set<key> compare_with_oracle(const std::string &fixture_name, const std::string &oracle)
  {
    objfile *o = read_fixture(fixture_name);
    if (o == nullptr)
      return {};
    std::map<key, const minimal_symbol *> ours;
    std::set<key> plt;
    minimal_symbol *m;
    ALL_OBJFILE_MSYMBOLS(o, m)
    {
      key k{SYMBOL_VALUE_ADDRESS(m), m->ginfo.name};
      if (m->type == MSYM_SOLIB_TRAMPOLINE)
        continue; // undefined in the oracle's view
      if (k.second.size() > 4 && k.second.compare(k.second.size() - 4, 4, "@plt") == 0) {
        EXPECT_EQ(m->type, MSYM_TEXT) << k.second;
        plt.insert(k);
        continue;
      }
      ours.emplace(k, m);
    }

    std::set<key> listed;
    std::ostringstream differences;
    for (const listed_symbol &l : read_nm(fixture(oracle))) {
      key k{l.address, l.name};
      listed.insert(k);
      auto it = ours.find(k);
      if (it == ours.end()) {
        differences << "  missing: " << std::hex << l.address << " " << l.letter << " " << l.name
                    << "\n";
        continue;
      }
      char want = expected_letter(l.letter, it->second);
      char got = kind_letter(it->second->type);
      if (want != got)
        differences << "  kind of " << l.name << ": " << got << ", oracle " << l.letter << "\n";
    }
    for (const auto &[k, sym] : ours)
      if (listed.count(k) == 0)
        differences << "  extra: " << std::hex << k.first << " " << k.second << "\n";
    EXPECT_EQ(differences.str(), "") << fixture_name;
    EXPECT_FALSE(ours.empty());
    return plt;
  }
};

TEST_F(ElfreadTest, MinimalSymbolsMatchTheOracle)
{
  for (const char *f : {"symtab_nonpie", "symtab_pie", "symtab_lib.so", "symtab_cxx"}) {
    SCOPED_TRACE(f);
    std::set<key> plt = compare_with_oracle(f, std::string(f) + ".nm");
    EXPECT_EQ(plt, read_plt(fixture(std::string(f) + ".plt")));
    free_every_objfile();
  }
}

TEST_F(ElfreadTest, RelocatableObjectMatchesTheOracle)
{
  // Sections of an object file all start at 0; it has no dynamic table and
  // no procedure linkage table.
  EXPECT_TRUE(compare_with_oracle("symtab_reloc.o", "symtab_reloc.o.nm").empty());
  minimal_symbol *main_sym = lookup_minimal_symbol("main", nullptr, nullptr);
  ASSERT_NE(main_sym, nullptr);
  EXPECT_EQ(main_sym->type, MSYM_TEXT);
  EXPECT_EQ(lookup_minimal_symbol("helper", nullptr, nullptr)->type, MSYM_FILE_TEXT);
}

TEST_F(ElfreadTest, StrippedProgramGetsItsDynamicSymbols)
{
  std::set<key> plt = compare_with_oracle("symtab_stripped", "symtab_stripped.nm");
  EXPECT_EQ(plt, read_plt(fixture("symtab_stripped.plt")));
  EXPECT_FALSE(plt.empty());
  // Only the dynamic table's defined symbols: no local function is known.
  EXPECT_EQ(lookup_minimal_symbol("helper", nullptr, nullptr), nullptr);
  EXPECT_NE(lookup_minimal_symbol("_IO_stdin_used", nullptr, nullptr), nullptr);
}

TEST_F(ElfreadTest, CxxSymbolsCarryTheirDemangledNames)
{
  objfile *o = read_fixture("symtab_cxx");
  ASSERT_NE(o, nullptr);
  std::vector<listed_symbol> raw = read_nm(fixture("symtab_cxx.raw"));
  std::vector<listed_symbol> demangled = read_nm(fixture("symtab_cxx.demangled"));
  ASSERT_EQ(raw.size(), demangled.size());
  int cxx_names = 0;
  std::ostringstream differences;
  for (size_t i = 0; i < raw.size(); i++) {
    minimal_symbol *m = lookup_minimal_symbol(raw[i].name.c_str(), nullptr, o);
    if (m == nullptr) {
      differences << "  not found: " << raw[i].name << "\n";
      continue;
    }
    bool mangled = raw[i].name != demangled[i].name;
    const char *ours = SYMBOL_DEMANGLED_NAME(m);
    if (!mangled) {
      if (ours != nullptr)
        differences << "  " << raw[i].name << " demangled as " << ours << "\n";
      continue;
    }
    cxx_names++;
    EXPECT_EQ(m->ginfo.language, language_cplus) << raw[i].name;
    if (ours == nullptr || demangled[i].name != ours)
      differences << "  " << raw[i].name << ": " << (ours ? ours : "(none)") << ", oracle "
                  << demangled[i].name << "\n";
  }
  EXPECT_EQ(differences.str(), "");
  EXPECT_GE(cxx_names, 5);

  // A bare method name finds the C++ symbol through the demangled table.
  minimal_symbol *area = lookup_minimal_symbol("shapes::circle::area", nullptr, nullptr);
  ASSERT_NE(area, nullptr);
  EXPECT_STREQ(area->ginfo.name, "_ZNK6shapes6circle4areaEv");
  EXPECT_STREQ(SYMBOL_NATURAL_NAME(area), "shapes::circle::area() const");
  EXPECT_EQ(area->type, MSYM_FILE_TEXT); // a weak (inline) function
  minimal_symbol *count = lookup_minimal_symbol("shapes::circle::count", nullptr, nullptr);
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->type, MSYM_BSS);
}

TEST_F(ElfreadTest, LookupsInAProgram)
{
  objfile *o = read_fixture("symtab_nonpie");
  ASSERT_NE(o, nullptr);
  std::map<std::string, std::vector<CORE_ADDR>> oracle;
  for (const listed_symbol &l : read_nm(fixture("symtab_nonpie.nm")))
    oracle[l.name].push_back(l.address);

  minimal_symbol *main_sym = lookup_minimal_symbol("main", nullptr, nullptr);
  ASSERT_NE(main_sym, nullptr);
  EXPECT_EQ(SYMBOL_VALUE_ADDRESS(main_sym), oracle["main"].at(0));
  EXPECT_EQ(main_sym->type, MSYM_TEXT);
  EXPECT_STREQ(main_sym->ginfo.the_kox_section->name, ".text");
  EXPECT_EQ(main_sym->ginfo.section, o->sect_index_text);
  EXPECT_GT(main_sym->size, 0u);
  EXPECT_EQ(lookup_minimal_symbol_text("main", o), main_sym);

  CORE_ADDR main_addr = SYMBOL_VALUE_ADDRESS(main_sym);
  EXPECT_EQ(lookup_minimal_symbol_by_pc(main_addr), main_sym);
  EXPECT_EQ(lookup_minimal_symbol_by_pc(main_addr + main_sym->size - 1), main_sym);
  EXPECT_EQ(lookup_minimal_symbol_by_pc_section(main_addr + 1, main_sym->ginfo.the_kox_section),
            main_sym);
  kox_section *data = kox_get_section_by_name(o->obfd, ".data");
  ASSERT_NE(data, nullptr);
  minimal_symbol *in_data = lookup_minimal_symbol_by_pc_section(main_addr + 1, data);
  EXPECT_TRUE(in_data == nullptr ||
              in_data->ginfo.the_kox_section != main_sym->ginfo.the_kox_section);

  // The two file-local "helper" functions, told apart by their files.
  minimal_symbol *prog_helper = lookup_minimal_symbol("helper", "symtab_prog.c", nullptr);
  minimal_symbol *util_helper = lookup_minimal_symbol("helper", "/any/dir/symtab_util.c", nullptr);
  ASSERT_NE(prog_helper, nullptr);
  ASSERT_NE(util_helper, nullptr);
  EXPECT_EQ(prog_helper->type, MSYM_FILE_TEXT);
  EXPECT_STREQ(prog_helper->filename, "symtab_prog.c");
  EXPECT_STREQ(util_helper->filename, "symtab_util.c");
  EXPECT_NE(SYMBOL_VALUE_ADDRESS(prog_helper), SYMBOL_VALUE_ADDRESS(util_helper));
  EXPECT_EQ(oracle["helper"].size(), 2u);
  for (minimal_symbol *h : {prog_helper, util_helper})
    EXPECT_NE(std::find(oracle["helper"].begin(), oracle["helper"].end(), SYMBOL_VALUE_ADDRESS(h)),
              oracle["helper"].end());
  EXPECT_LT(SYMBOL_VALUE_ADDRESS(util_helper),
            SYMBOL_VALUE_ADDRESS(lookup_minimal_symbol("util_twice", nullptr, nullptr)));

  // Weak code is file-local text, weak data is data; both keep sizes.
  EXPECT_EQ(lookup_minimal_symbol("weak_function", nullptr, nullptr)->type, MSYM_FILE_TEXT);
  minimal_symbol *weak_var = lookup_minimal_symbol("weak_variable", nullptr, nullptr);
  EXPECT_EQ(weak_var->type, MSYM_DATA);
  EXPECT_EQ(weak_var->size, 4u);
  EXPECT_EQ(lookup_minimal_symbol("uninitialised_global", nullptr, nullptr)->type, MSYM_BSS);
  EXPECT_EQ(lookup_minimal_symbol("file_static_bss", nullptr, nullptr)->type, MSYM_FILE_BSS);
  EXPECT_EQ(lookup_minimal_symbol("file_static_data", nullptr, nullptr)->type, MSYM_FILE_DATA);
  EXPECT_EQ(lookup_minimal_symbol("read_only_text", nullptr, nullptr)->type, MSYM_DATA);

  // A pc inside a PLT entry is named by it.
  for (const key &entry : read_plt(fixture("symtab_nonpie.plt"))) {
    minimal_symbol *m = lookup_minimal_symbol_by_pc(entry.first + 2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->ginfo.name, entry.second);
    EXPECT_STREQ(m->ginfo.the_kox_section->name, ".plt");
    EXPECT_TRUE(in_plt_section(entry.first, nullptr));
  }
  EXPECT_NE(lookup_minimal_symbol("printf@plt", nullptr, nullptr), nullptr);
}

TEST_F(ElfreadTest, SharedObjectKeepsHiddenAndLocalFunctionsApart)
{
  objfile *o = read_fixture("symtab_lib.so");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(lookup_minimal_symbol("lib_entry", nullptr, nullptr)->type, MSYM_TEXT);
  // Hidden symbols become local when the object is linked.
  EXPECT_EQ(lookup_minimal_symbol("lib_hidden", nullptr, nullptr)->type, MSYM_FILE_TEXT);
  EXPECT_EQ(lookup_minimal_symbol("lib_local", nullptr, nullptr)->type, MSYM_FILE_TEXT);
  EXPECT_EQ(lookup_minimal_symbol("lib_table", nullptr, nullptr)->type, MSYM_BSS);
  EXPECT_EQ(lookup_minimal_symbol("lib_counter", nullptr, nullptr)->type, MSYM_DATA);
  EXPECT_NE(lookup_minimal_symbol("strlen@plt", nullptr, nullptr), nullptr);
}

TEST_F(ElfreadTest, StabsSectionRecordsMakeNoMinimalSymbols)
{
  const char *no_file = "elf/stab section information %s without a preceding file symbol";
  const char *duplicated = "duplicated elf/stab section information for %s";
  struct {
    const char *fixture;
    int no_file_complaints;
    int duplicate_complaints;
  } cases[] = {
      {"symtab_stabsects.o", 1, 0},      // one record, opened without a file symbol
      {"symtab_stabsects_file.o", 0, 0}, // the records of "first.c"
      {"symtab_stabsects_dup.o", 0, 1},  // "first.c" gives its data address twice
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fixture);
    int no_file_before = complaint_count(&symfile_complaints, no_file);
    int duplicated_before = complaint_count(&symfile_complaints, duplicated);
    objfile *o = read_fixture(c.fixture);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(complaint_count(&symfile_complaints, no_file) - no_file_before, c.no_file_complaints);
    EXPECT_EQ(complaint_count(&symfile_complaints, duplicated) - duplicated_before,
              c.duplicate_complaints);
    std::set<std::string> names;
    minimal_symbol *m;
    ALL_OBJFILE_MSYMBOLS(o, m)
    names.insert(m->ginfo.name);
    EXPECT_EQ(names, (std::set<std::string>{"code_start", "plain_local"}));
    EXPECT_EQ(lookup_minimal_symbol("plain_local", nullptr, o)->type, MSYM_FILE_DATA);
    // Nothing of the records outlives the read, and complaints print
    // nothing unless asked for.
    EXPECT_EQ(static_cast<stabs_objfile_info *>(o->deprecated_sym_stab_info)->stab_section_info,
              nullptr);
    EXPECT_EQ(err(), "");
    free_every_objfile();
  }
}

// ---------------------------------------------------------------------
// Damaged files.

std::string read_file(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string &path, const std::string &bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

uint32_t get32(const std::string &b, size_t at)
{
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4); // the fixtures and both hosts are little-endian
  return v;
}

void put32(std::string &b, size_t at, uint32_t v)
{
  std::memcpy(b.data() + at, &v, 4);
}

// The file offset of the section header of the first section of TYPE.
size_t section_header_of(const std::string &b, uint32_t type)
{
  uint32_t shoff = get32(b, 0x20);
  uint16_t shentsize, shnum;
  std::memcpy(&shentsize, b.data() + 0x2e, 2);
  std::memcpy(&shnum, b.data() + 0x30, 2);
  for (uint16_t i = 0; i < shnum; i++) {
    size_t hdr = shoff + static_cast<size_t>(i) * shentsize;
    if (get32(b, hdr + 4) == type)
      return hdr;
  }
  ADD_FAILURE() << "no section of type " << type;
  return 0;
}

constexpr uint32_t SHT_SYMTAB_TYPE = 2;

class DamagedElfTest : public SymtabTest {
 protected:
  // Reads the damaged BYTES; returns "" when they were read, "refused"
  // when the library does not take them as an object file, else the
  // error message.
  std::string try_read(const std::string &bytes, const std::string &name)
  {
    std::string path = ::testing::TempDir() + "/" + name;
    write_file(path, bytes);
    kox *abfd = open_object(path);
    std::string result = "refused";
    if (abfd != nullptr) {
      objfile *o = nullptr;
      result = error_of([&] { o = read_elf(abfd); });
      if (result.empty()) {
        EXPECT_EQ(o->msymbols[o->minimal_symbol_count].ginfo.name, nullptr);
      }
    }
    std::remove(path.c_str());
    return result;
  }
  std::string program_ = read_file(fixture("symtab_nonpie"));
};

TEST_F(DamagedElfTest, TruncatedFilesAreRefusedOrReportedNeverCrash)
{
  ASSERT_GT(program_.size(), 4096u);
  size_t symtab = section_header_of(program_, SHT_SYMTAB_TYPE);
  size_t symtab_end = get32(program_, symtab + 16) + get32(program_, symtab + 20);
  for (size_t size : {size_t{0}, size_t{16}, size_t{52}, size_t{600}, program_.size() / 2,
                      symtab_end - 8, program_.size() - 1}) {
    SCOPED_TRACE(size);
    std::string result = try_read(program_.substr(0, size), "truncated");
    EXPECT_TRUE(result == "refused" || result.rfind("Can't read symbols from ", 0) == 0) << result;
    free_every_objfile();
  }
}

TEST_F(DamagedElfTest, SymbolTablePastTheEndOfTheFile)
{
  std::string bytes = program_;
  size_t symtab = section_header_of(bytes, SHT_SYMTAB_TYPE);
  put32(bytes, symtab + 16, static_cast<uint32_t>(bytes.size() + 4096)); // sh_offset
  std::string result = try_read(bytes, "symtab-offset");
  EXPECT_TRUE(result == "refused" || result.rfind("Can't read symbols from ", 0) == 0) << result;
  if (result != "refused") {
    EXPECT_NE(result.find("/symtab-offset: "), std::string::npos) << result;
  }
}

TEST_F(DamagedElfTest, HugeSymbolTableSize)
{
  std::string bytes = program_;
  size_t symtab = section_header_of(bytes, SHT_SYMTAB_TYPE);
  put32(bytes, symtab + 20, 0x7ffffff0u); // sh_size
  std::string result = try_read(bytes, "symtab-size");
  EXPECT_TRUE(result == "refused" || result.rfind("Can't read symbols from ", 0) == 0) << result;
}

TEST_F(DamagedElfTest, NamesOutsideTheStringTable)
{
  std::string bytes = program_;
  size_t symtab = section_header_of(bytes, SHT_SYMTAB_TYPE);
  uint32_t off = get32(bytes, symtab + 16);
  uint32_t count = get32(bytes, symtab + 20) / 16;
  // Every other symbol gets a name offset far past the string table.
  for (uint32_t i = 1; i < count; i += 2)
    put32(bytes, off + i * 16, 0x00fffff0u);
  std::string result = try_read(bytes, "bad-names");
  EXPECT_TRUE(result.empty() || result == "refused" ||
              result.rfind("Can't read symbols from ", 0) == 0)
      << result;
}

} // namespace
