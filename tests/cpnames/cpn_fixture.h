// The fixture of the C++ name and ABI tests: the cpn_prog program read
// through the ELF and DWARF 2 readers, with llvm-nm's demangled listing
// and the facts the program printed about itself under qemu-i386.
#ifndef TESTS_CPNAMES_CPN_FIXTURE_H
#define TESTS_CPNAMES_CPN_FIXTURE_H

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/command/arch-utils.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/symbols/types/doublest.h"
#include "debugger/targets/arch/i386/i386-linux-tdep.h"
#include "debugger/targets/arch/i386/i386-tdep.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/command/osabi.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/values/values.h"
#include "tests/dwarf/dwarf_fixture.h"

class CpnTest : public DwarfTest {
 protected:
  void SetUp() override
  {
    DwarfTest::SetUp();
    static bool arch_ready = false;
    if (!arch_ready) {
      // The i386 architecture and its builtin types, in the debugger's
      // initialiser order.
      _initialize_kivtypes();
      _initialize_i386_tdep();
      _initialize_i386_linux_tdep();
      _initialize_kivarch();
      _initialize_kivarch_utils();
      _initialize_kiv_osabi();
      _initialize_doublest();
      _initialize_values();
      // The C++ ABIs, "auto" standing for vel-v2 until a program says
      // otherwise; their per-architecture data is registered before the
      // architecture is made.
      _initialize_vel_v2_abi();
      _initialize_vel_v3_abi();
      _initialize_hpacc_abi();
      switch_to_cp_abi("auto");
      initialize_current_architecture();
      arch_ready = true;
    }
    try {
      objf_ = read_fixture(program());
    } catch (const kiv_exception &e) {
      FAIL() << "reading " << program() << ": " << e.message;
    }
    ASSERT_NE(objf_, nullptr);
    // The program's architecture, as loading it selects.
    set_kivarch_from_file(objf_->obfd);
    std::ifstream nm(fixture("cpn_prog.nm"));
    ASSERT_TRUE(nm.good());
    std::string line;
    while (std::getline(nm, line)) {
      // "0804c01c D outer::counter"
      if (line.size() < 12 || line[8] != ' ' || line[10] != ' ')
        continue;
      nm_[line.substr(11)] = std::stoul(line.substr(0, 8), nullptr, 16);
    }
    std::ifstream facts(fixture("cpn_prog.facts"));
    ASSERT_TRUE(facts.good());
    while (std::getline(facts, line))
      facts_.push_back(line);
    ASSERT_FALSE(facts_.empty());
  }

  // The fixture program the test reads.
  virtual const char *program() { return "cpn_prog"; }

  // The address llvm-nm lists for the demangled NAME.
  unsigned long nm(const std::string &name)
  {
    auto it = nm_.find(name);
    EXPECT_NE(it, nm_.end()) << name;
    return it == nm_.end() ? 0 : it->second;
  }

  // The words of every fact line beginning with KIND.
  std::vector<std::vector<std::string>> facts(const std::string &kind)
  {
    std::vector<std::vector<std::string>> out;
    for (const std::string &l : facts_) {
      std::istringstream in(l);
      std::vector<std::string> words;
      std::string w;
      while (in >> w)
        words.push_back(w);
      if (!words.empty() && words[0] == kind)
        out.push_back(words);
    }
    return out;
  }

  // What F raised (its message and what was written to the error stream),
  // or "" when it returned.
  std::string failure_of(const std::function<void()> &f)
  {
    clear();
    try {
      f();
    } catch (const kiv_exception &e) {
      return "raised: " + e.message + " " + err();
    }
    return "";
  }

  // The block of the function called NAME.
  const block *function_block(const char *name)
  {
    symbol *fn = lookup_symbol(name, nullptr, DOMAIN_VAR, nullptr, nullptr);
    EXPECT_NE(fn, nullptr) << name;
    if (fn == nullptr || SYMBOL_CLASS(fn) != LOC_FUNCTION_BLOCK)
      return nullptr;
    return SYMBOL_BLOCK_VALUE(fn);
  }

  objfile *objf_ = nullptr;
  std::map<std::string, unsigned long> nm_;
  std::vector<std::string> facts_;
};

#endif
