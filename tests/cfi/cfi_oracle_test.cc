// The CFI of compiled i386 programs (-O2 -fomit-frame-pointer, C and C++,
// ".eh_frame" and ".debug_frame") and of the system's 32-bit C and C++
// libraries, checked against llvm-dwarfdump's listing written at build
// time: every FDE the listing shows is found at its start address with its
// range, and at every row address (and the last address before the next
// row) the CFA rule and the register rules are the listing's.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "kox/kox.h"
#include "tests/cfi/cfi_oracle.h"
#include "tests/cfi/cfi_test_support.h"
#include "tests/support/kox-open.h"

using namespace cfitest;

namespace {

struct loaded_file {
  kox *abfd = nullptr;
  std::vector<std::vector<unsigned char>> sections;
};

// Reads the pointer at ADDR from the sections of the file in BATON.
bool read_file_pointer(void *baton, CORE_ADDR addr, CORE_ADDR *value)
{
  kox *abfd = static_cast<kox *>(baton);
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if ((s->flags & KOX_SEC_HAS_CONTENTS) && addr >= s->vma && addr - s->vma + 4 <= s->size) {
      unsigned char b[4];
      if (!kox_get_section_contents(abfd, s, b, addr - s->vma, 4))
        return false;
      *value = b[0] | b[1] << 8 | b[2] << 16 | static_cast<CORE_ADDR>(b[3]) << 24;
      return true;
    }
  }
  return false;
}

} // namespace

class CfiOracleTest : public CfiTest, public ::testing::WithParamInterface<const char *> {
 protected:
  // Reads section NAME of ABFD into its own table.
  void read_section(kox *abfd, const char *name, cfi_table *table)
  {
    kox_section *s = kox_get_section_by_name(abfd, name);
    if (s == nullptr || s->size == 0)
      return;
    kept_.emplace_back(s->size);
    std::vector<unsigned char> &bytes = kept_.back();
    ASSERT_TRUE(kox_get_section_contents(abfd, s, bytes.data(), 0, s->size));
    kox_section *got = kox_get_section_by_name(abfd, ".got");
    kox_section *text = kox_get_section_by_name(abfd, ".text");
    cfi_section_info info{};
    info.contents = bytes.data();
    info.size = bytes.size();
    info.addr = s->vma;
    info.data_base = got ? got->vma : 0;
    info.text_base = text ? text->vma : 0;
    info.eh_frame = strcmp(name, ".eh_frame") == 0;
    info.file_name = abfd->filename;
    info.section_name = name;
    cfi_read_section(table, pool_, &info, read_file_pointer, abfd);
  }
};

TEST_P(CfiOracleTest, RowsMatchTheListing)
{
  std::string path = GetParam();
  std::string file = path;
  if (file[0] != '/')
    file = std::string(CFI_FIXTURE_DIR) + "/" + file;
  std::string base = file.substr(file.rfind('/') + 1);
  std::vector<oracle_fde> oracle = read_oracle(std::string(CFI_FIXTURE_DIR) + "/" + base + ".cfi");
  ASSERT_GT(oracle.size(), 5u) << "no listing for " << file;

  kox *abfd = koxtest::open_kox(file);
  ASSERT_NE(abfd, nullptr) << koxtest::open_error();
  cfi_table debug_table, eh_table;
  read_section(abfd, ".debug_frame", &debug_table);
  read_section(abfd, ".eh_frame", &eh_table);
  EXPECT_EQ(all_problems(), "");

  size_t fdes = 0, rows = 0;
  for (const oracle_fde &o : oracle) {
    if (o.end == o.start)
      continue; // an empty range covers no address to look up
    cfi_table *table = o.eh ? &eh_table : &debug_table;
    const cfi_fde *f = cfi_find_fde(table, pool_, o.start);
    if (f == nullptr) {
      ADD_FAILURE() << "no FDE at " << std::hex << o.start;
      continue;
    }
    EXPECT_EQ(f->start, o.start);
    EXPECT_EQ(f->range, o.end - o.start) << std::hex << o.start;
    ++fdes;
    for (size_t i = 0; i < o.rows.size(); ++i) {
      if (o.rows[i].addr >= o.end)
        break; // a row the program gives past the FDE's range
      CORE_ADDR next = i + 1 < o.rows.size() ? std::min(o.rows[i + 1].addr, o.end) : o.end;
      for (CORE_ADDR at : {o.rows[i].addr, next - 1}) {
        cfi_frame_state fs;
        std::string err = error_of([&] { cfi_run_fde(f, at, &fs); });
        std::string got = err.empty() ? format_row(fs) : "error: " + err;
        std::string want = o.rows[i].rule;
        if (want.rfind("CFA=?", 0) == 0)
          got = "CFA=?" + got.substr(std::min(got.find(':'), got.size()));
        if (got != want) {
          ADD_FAILURE() << base << " at 0x" << std::hex << at << ": " << got
                        << "\n  listing: " << want;
          return;
        }
        ++rows;
      }
    }
  }
  EXPECT_GT(fdes, 5u);
  EXPECT_GE(rows, 2 * fdes);
  kox_close(abfd);
}

INSTANTIATE_TEST_SUITE_P(Programs, CfiOracleTest,
                         ::testing::Values("cfi_c_O2", "cfi_cxx_O2", "cfi_c_debug_frame",
                                           "/usr/lib32/libc.so.6", "/usr/lib32/libstdc++.so.6"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           std::string n = info.param;
                           n = n.substr(n.rfind('/') + 1);
                           for (char &c : n)
                             if (!isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return n;
                         });
