// llvm-dwarfdump's listing of call-frame information (--eh-frame, which
// lists ".debug_frame" too), read as the tests' oracle: every FDE with its
// range and its rows.
#ifndef TESTS_CFI_CFI_ORACLE_H
#define TESTS_CFI_CFI_ORACLE_H

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "debugger/base/utils.h"

namespace cfitest {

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

inline cfa_text parse_cfa(const std::string &rule)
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
inline std::vector<oracle_fde> read_oracle(const std::string &path)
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

} // namespace cfitest

#endif
