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
#include "tests/cfi/cfi_test_support.h"
#include "tests/support/kox-open.h"

namespace {

struct oracle_row {
  CORE_ADDR addr;
  std::string rule;
};
struct oracle_fde {
  bool eh;
  CORE_ADDR start, end;
  std::vector<oracle_row> rows;
};

// A CFA rule "REG+N" as the listing writes it, followed through the
// instructions it lists; known is false once an instruction this follower
// does not model (expressions, factored offsets) set it.
struct cfa_text {
  bool known = false;
  std::string reg;
  long offset = 0;
  std::string str() const
  {
    if (offset == 0)
      return reg;
    return reg + (offset > 0 ? "+" : "-") + std::to_string(offset > 0 ? offset : -offset);
  }
};

cfa_text parse_cfa(const std::string &rule)
{
  static const std::regex re("^CFA=([A-Z]+)([+-][0-9]+)?(:.*)?$");
  std::smatch m;
  cfa_text c;
  if (std::regex_match(rule, m, re)) {
    c.known = true;
    c.reg = m[1];
    c.offset = m[2].matched ? std::stol(m[2]) : 0;
  }
  return c;
}

// The FDEs of llvm-dwarfdump --eh-frame's listing in PATH (both sections),
// with expressions written as EXPR.
//
// That llvm-dwarfdump's rows keep the CFA rule across DW_CFA_restore_state,
// where the rule remembered by DW_CFA_remember_state applies (compilers
// emit epilogues in the middle of functions that rely on it: the code after
// them runs with the full frame).  So the CFA of the listed instructions is
// followed here, and a row that follows a restore-state gets the CFA that
// was remembered; when that CFA is not one this follower models, the row's
// CFA is not compared (marked "CFA=?").
std::vector<oracle_fde> read_oracle(const std::string &path)
{
  std::ifstream in(path);
  std::vector<oracle_fde> fdes;
  std::map<std::string, cfa_text> cie_cfa;
  std::string line, cie;
  bool eh = false, in_fde = false, in_cie = false;
  // While in an FDE: the followed CFA, the remembered ones, the pc, and the
  // CFA that each row start must show when it differs from the listing's.
  cfa_text cfa;
  std::vector<cfa_text> stack;
  bool restored = false;
  CORE_ADDR pc = 0;
  std::map<CORE_ADDR, std::string> corrected;
  static const std::regex fde_re("^[0-9a-f]+ [0-9a-f]+ [0-9a-f]+ FDE cie=([0-9a-f]+) "
                                 "pc=([0-9a-f]+)\\.\\.\\.([0-9a-f]+)");
  static const std::regex cie_re("^([0-9a-f]+) [0-9a-f]+ [0-9a-f]+ CIE");
  static const std::regex row_re("^  0x([0-9a-f]+): (.*)$");
  static const std::regex exp_re("DW_OP_[^,:\\]]*(, DW_OP_[^,:\\]]*)*");
  static const std::regex insn_re("^  (DW_CFA_[a-z_0-9]+):? ?(.*)$");
  std::smatch m;
  auto end_row = [&] {
    if (restored)
      corrected[pc] = cfa.known ? "CFA=" + cfa.str() : "CFA=?";
  };
  while (std::getline(in, line)) {
    if (line == ".debug_frame contents:" || line == ".eh_frame contents:") {
      eh = line == ".eh_frame contents:";
      in_fde = in_cie = false;
    } else if (std::regex_search(line, m, fde_re)) {
      fdes.push_back({eh,
                      static_cast<CORE_ADDR>(std::stoul(m[2], nullptr, 16)),
                      static_cast<CORE_ADDR>(std::stoul(m[3], nullptr, 16)),
                      {}});
      in_fde = true;
      in_cie = false;
      cfa = cie_cfa[(eh ? "e" : "d") + m[1].str()];
      stack.clear();
      restored = false;
      pc = fdes.back().start;
      corrected.clear();
    } else if (std::regex_search(line, m, cie_re)) {
      in_fde = false;
      in_cie = true;
      cie = (eh ? "e" : "d") + m[1].str();
    } else if (in_cie && line.rfind("  CFA=", 0) == 0) {
      cie_cfa[cie] = parse_cfa(line.substr(2));
    } else if (in_fde && std::regex_match(line, m, insn_re)) {
      std::string op = m[1], arg = m[2];
      if (op == "DW_CFA_advance_loc" || op == "DW_CFA_advance_loc1" ||
          op == "DW_CFA_advance_loc2" || op == "DW_CFA_advance_loc4") {
        end_row();
        pc += static_cast<CORE_ADDR>(std::stoul(arg)); // code alignment 1 on i386
      } else if (op == "DW_CFA_def_cfa_offset") {
        cfa.offset = std::stol(arg);
        restored = false;
      } else if (op == "DW_CFA_def_cfa") {
        cfa.known = true;
        cfa.reg = arg.substr(0, arg.find(' '));
        cfa.offset = std::stol(arg.substr(arg.find(' ') + 1));
        restored = false;
      } else if (op == "DW_CFA_def_cfa_register") {
        cfa.reg = arg;
        restored = false;
      } else if (op.rfind("DW_CFA_def_cfa", 0) == 0) {
        cfa.known = false;
        restored = false;
      } else if (op == "DW_CFA_remember_state") {
        stack.push_back(cfa);
      } else if (op == "DW_CFA_restore_state" && !stack.empty()) {
        cfa = stack.back();
        stack.pop_back();
        restored = true;
      } else if (op == "DW_CFA_set_loc") {
        end_row();
        restored = false; // not followed: rows after it are compared as listed
      }
    } else if (in_fde && std::regex_match(line, m, row_re)) {
      if (fdes.back().rows.empty())
        end_row();
      CORE_ADDR at = static_cast<CORE_ADDR>(std::stoul(m[1], nullptr, 16));
      std::string rule = std::regex_replace(m[2].str(), exp_re, "EXPR");
      auto fix = corrected.find(at);
      if (fix != corrected.end())
        rule = fix->second + rule.substr(std::min(rule.find(':'), rule.size()));
      fdes.back().rows.push_back({at, rule});
    }
  }
  return fdes;
}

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
