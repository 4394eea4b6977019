// The fixture of the CFI unit tests: reads hand-built sections into a table
// and collects the problems the reader reports.
#ifndef TESTS_CFI_CFI_TEST_SUPPORT_H
#define TESTS_CFI_CFI_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/symbols/readers/dwarf2/dwarf2-cfi.h"
#include "tests/cfi/cfi_image.h"
#include "tests/support/kiv-state.h"
#include "utility/objalloc.h"

// The row of FS in the form llvm-dwarfdump lists rows: "CFA=ESP+8: EBX=[CFA-8],
// EIP=[CFA-4]" (columns in order, unspecified ones left out); expressions
// are shown as EXPR.
inline std::string format_row(const cfi_frame_state &fs)
{
  auto name = [](uint64_t reg) -> std::string {
    static const char *const names[] = {"EAX", "ECX", "EDX", "EBX", "ESP",
                                        "EBP", "ESI", "EDI", "EIP", "EFLAGS"};
    return reg < 10 ? names[reg] : "reg" + std::to_string(reg);
  };
  auto offset = [](int64_t off) -> std::string {
    if (off == 0)
      return "";
    return (off > 0 ? "+" : "-") + std::to_string(off > 0 ? off : -off);
  };
  std::string s = "CFA=";
  if (fs.regs.cfa_rule == CFA_RULE_REG_OFFSET)
    s += name(fs.regs.cfa_reg) + offset(fs.regs.cfa_offset);
  else if (fs.regs.cfa_rule == CFA_RULE_EXP)
    s += "EXPR";
  else
    s += "unset";
  std::string regs;
  for (size_t col = 0; col < fs.regs.regs.size(); ++col) {
    const cfi_reg_rule &r = fs.regs.regs[col];
    std::string rule;
    switch (r.how) {
    case CFI_REG_UNSPECIFIED: continue;
    case CFI_REG_UNDEFINED: rule = "undefined"; break;
    case CFI_REG_SAVED_OFFSET: rule = "[CFA" + offset(r.loc.offset) + "]"; break;
    case CFI_REG_SAVED_REG: rule = name(r.loc.reg); break;
    case CFI_REG_SAVED_EXP: rule = "[EXPR]"; break;
    case CFI_REG_SAME_VALUE: rule = "same"; break;
    case CFI_REG_SAVED_VAL_OFFSET: rule = "CFA" + offset(r.loc.offset); break;
    case CFI_REG_SAVED_VAL_EXP: rule = "EXPR"; break;
    default: rule = "kind" + std::to_string(r.how); break;
    }
    regs += (regs.empty() ? "" : ", ") + name(col) + "=" + rule;
  }
  return regs.empty() ? s : s + ": " + regs;
}

class CfiTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    problems().clear();
    cfi_problem_observer = [](const char *text) { problems().push_back(text); };
    pool_ = objalloc_create();
  }
  void TearDown() override
  {
    cfi_problem_observer = nullptr;
    objalloc_free(pool_);
    KivStateTest::TearDown();
  }

 public:
  static std::vector<std::string> &problems()
  {
    static std::vector<std::string> p;
    return p;
  }
  // Whether some problem reported contains TEXT.
  static bool reported(const std::string &text)
  {
    for (const std::string &p : problems())
      if (p.find(text) != std::string::npos)
        return true;
    return false;
  }
  static std::string all_problems()
  {
    std::string s;
    for (const std::string &p : problems())
      s += p + "\n";
    return s;
  }

 protected:
  // Reads IMG (kept alive by the fixture) as a section at ADDR.
  void read(const cfitest::cfi_image &img, CORE_ADDR addr = 0, CORE_ADDR data_base = 0,
            CORE_ADDR text_base = 0, cfi_read_pointer_ftype *read_pointer = nullptr,
            void *baton = nullptr)
  {
    kept_.push_back(img.b);
    const std::vector<unsigned char> &bytes = kept_.back();
    cfi_section_info info{};
    info.contents = bytes.data();
    info.size = bytes.size();
    info.addr = addr;
    info.data_base = data_base;
    info.text_base = text_base;
    info.eh_frame = img.eh;
    info.file_name = "test";
    info.section_name = img.eh ? ".eh_frame" : ".debug_frame";
    cfi_read_section(&table_, pool_, &info, read_pointer, baton);
  }
  const cfi_fde *find(CORE_ADDR addr) { return cfi_find_fde(&table_, pool_, addr); }
  size_t fde_count() const { return table_.debug_count + table_.eh_count; }

  objalloc *pool_ = nullptr;
  cfi_table table_;
  // Section images, whose buffers stay put while the table points into them.
  std::vector<std::vector<unsigned char>> kept_{};
};

#endif
