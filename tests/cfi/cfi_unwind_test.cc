// The CFI unwinder on the frame chain: a compiled -O2 -fomit-frame-pointer
// program is loaded, the test target serves its code and a stack built
// from llvm-dwarfdump's rows for the call sites (return addresses in the
// slots the rows name, distinct values in the saved-register slots), and
// the frames the debugger unwinds must come back with the callers' pcs,
// CFAs and saved registers, through frame pointers and CFA expressions.
// Unusable situations (memory that cannot be read, CFI the reader cannot
// run) must stop the chain at that frame with a message.  Also: the
// outermost frame, signal-trampoline CIEs, the architecture's initial
// rules, and a library read at a load bias.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "debugger/command/arch-utils.h"
#include "debugger/targets/frame/blockframe.h"
#include "debugger/targets/corefile.h"
#include "debugger/targets/frame/dwarf2-frame.h"
#include "debugger/targets/frame/frame-unwind.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/front/init.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/targets/regcache.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/target.h"
#include "debugger/base/ui/ui-file.h"
#include "kox/kox.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-utils.h"
#include "tests/cfi/cfi_oracle.h"
#include "tests/support/kox-open.h"
#include "tests/support/test-target.h"
#include "utility/xstrdup.h"

using namespace cfitest;

namespace {

enum { EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI, EIP };
const char *const reg_names[] = {"EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI", "EIP"};

int reg_of(const std::string &name)
{
  for (int i = 0; i <= EIP; ++i)
    if (name == reg_names[i])
      return i;
  return -1;
}

const CORE_ADDR STACK_LO = 0x0ff00000, STACK_HI = 0x0ff10000;

// The value a caller's register REG gets in the stack built for frame N.
uint32_t marker(int frame, int reg)
{
  return 0x0a000000u + static_cast<uint32_t>(frame) * 0x100 + static_cast<uint32_t>(reg);
}

class CfiUnwindTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite()
  {
    static bool started = false;
    if (started)
      return;
    started = true;
    ui_file *out = getenv("CFI_TEST_VERBOSE") ? stdio_fileopen(stderr) : mem_fileopen();
    kiv_stdout = kiv_stderr = kiv_stdlog = kiv_stdtarg = out;
    init_cmd_lists();
    initialize_targets();
    initialize_utils();
    initialize_all_files();
    initialize_current_architecture();
    init_cli_cmds();
    set_language(language_c);
    // The i386 back end puts this unwinder in its table; the test puts it
    // there itself, so that only the CFI describes these frames.
    frame_unwind_append_sniffer(current_kivarch, dwarf2_frame_sniffer);
    // Where the back end does not say yet how a frame's pc and sp are
    // unwound, they are its caller's EIP and ESP.
    if (!kivarch_unwind_pc_p(current_kivarch))
      set_kivarch_unwind_pc(current_kivarch, [](kivarch *, frame_info *next) {
        return static_cast<CORE_ADDR>(frame_unwind_register_unsigned(next, EIP));
      });
    if (!kivarch_unwind_sp_p(current_kivarch))
      set_kivarch_unwind_sp(current_kivarch, [](kivarch *, frame_info *next) {
        return static_cast<CORE_ADDR>(frame_unwind_register_unsigned(next, ESP));
      });
    std::string prog = std::string(CFI_FIXTURE_DIR) + "/cfi_c_O2";
    symbol_file_add_main(prog.data(), 0);
    oracle() = read_oracle(prog + ".cfi");
  }

  static std::vector<oracle_fde> &oracle()
  {
    static std::vector<oracle_fde> o;
    return o;
  }

  void SetUp() override
  {
    flush_cached_frames();
    test_target_reset();
    std::string prog = std::string(CFI_FIXTURE_DIR) + "/cfi_c_O2";
    ASSERT_EQ(test_target_load_file(prog.c_str()), "");
    stack_.assign(STACK_HI - STACK_LO, 0);
    inferior_ptid = pid_to_ptid(4242);
    push_target(&test_target_ops);
  }
  void TearDown() override
  {
    flush_cached_frames();
    registers_changed();
    unpush_target(&test_target_ops);
    inferior_ptid = null_ptid;
  }

  // Runs BODY, turning a debugger error into a test failure with its text.
  template <typename F>
  static void guarded(F &&body)
  {
    try {
      body();
    } catch (const kiv_exception &e) {
      ADD_FAILURE() << "error: " << e.message;
    }
  }

  static CORE_ADDR function(const char *name)
  {
    minimal_symbol *m = lookup_minimal_symbol(name, nullptr, nullptr);
    EXPECT_NE(m, nullptr) << name;
    return m ? SYMBOL_VALUE_ADDRESS(m) : 0;
  }

  // The return address of CALLER's first call of CALLEE.
  static CORE_ADDR return_address(const char *caller, const char *callee)
  {
    CORE_ADDR from = function(caller), to = function(callee);
    CORE_ADDR lo = 0, hi = 0;
    EXPECT_TRUE(find_pc_partial_function(from, nullptr, &lo, &hi)) << caller;
    std::vector<unsigned char> code(hi > from ? hi - from : 1);
    read_memory(from, code.data(), static_cast<int>(code.size()));
    for (size_t i = 0; i + 5 <= code.size(); ++i) {
      if (code[i] != 0xe8)
        continue;
      int32_t rel;
      memcpy(&rel, &code[i + 1], 4);
      if (static_cast<CORE_ADDR>(from + i + 5 + static_cast<uint32_t>(rel)) == to)
        return static_cast<CORE_ADDR>(from + i + 5);
    }
    ADD_FAILURE() << "no call of " << callee << " in " << caller << std::hex << " [" << lo << ", "
                  << hi << ") " << (int)code[0] << " " << code.size();
    return 0;
  }

  // The listing's row at PC: "CFA=...: REG=..., ...".
  static std::string row_at(CORE_ADDR pc)
  {
    for (const oracle_fde &f : oracle()) {
      if (!f.eh || pc < f.start || pc >= f.end)
        continue;
      std::string rule;
      for (const oracle_row &r : f.rows)
        if (r.addr <= pc)
          rule = r.rule;
      return rule;
    }
    return "";
  }

  void put32(CORE_ADDR addr, uint32_t v)
  {
    ASSERT_TRUE(addr >= STACK_LO && addr + 4 <= STACK_HI) << std::hex << addr;
    memcpy(&stack_[addr - STACK_LO], &v, 4);
  }

  // Builds the frame of a caller whose callee's CFA is CALLEE_CFA (the
  // caller's SP), stopped at RESUME, per the listing's row there: the saved
  // registers get marker(LEVEL, reg), the return address CALLER_RESUME.
  // Returns the caller's CFA; *EBP is the caller's EBP (set when the row
  // computes the CFA from it).
  CORE_ADDR build_frame(int level, CORE_ADDR resume, CORE_ADDR callee_cfa, uint32_t *ebp,
                        CORE_ADDR caller_resume, const std::map<int, uint32_t> &values = {})
  {
    std::string row = row_at(resume);
    std::smatch m;
    static const std::regex cfa_re("^CFA=([A-Z]+)\\+([0-9]+)");
    if (!std::regex_search(row, m, cfa_re)) {
      ADD_FAILURE() << "unusable row at " << std::hex << resume << ": " << row;
      return 0;
    }
    CORE_ADDR cfa;
    if (m[1] == "ESP") {
      cfa = callee_cfa + static_cast<CORE_ADDR>(std::stoul(m[2]));
    } else {
      // A frame pointer: put it well above the callee's frame.
      cfa = callee_cfa + 0x100;
      *ebp = cfa - static_cast<CORE_ADDR>(std::stoul(m[2]));
    }
    static const std::regex saved_re("([A-Z]+)=\\[CFA-([0-9]+)\\]");
    for (auto it = std::sregex_iterator(row.begin(), row.end(), saved_re);
         it != std::sregex_iterator(); ++it) {
      int reg = reg_of((*it)[1]);
      CORE_ADDR slot = cfa - static_cast<CORE_ADDR>(std::stoul((*it)[2]));
      auto given = values.find(reg);
      put32(slot, reg == EIP              ? caller_resume
                  : given != values.end() ? given->second
                                          : marker(level, reg));
    }
    return cfa;
  }

  // Serves the stack and the registers of the innermost frame.
  void start(const std::map<int, uint32_t> &regs)
  {
    test_target_add_memory(STACK_LO, stack_);
    registers_changed();
    for (int r = 0; r < kivarch_num_regs(current_kivarch); ++r) {
      std::vector<unsigned char> buf(register_size(current_kivarch, r), 0);
      auto it = regs.find(r);
      if (it != regs.end())
        memcpy(buf.data(), &it->second, 4);
      else if (r <= EIP) {
        uint32_t v = r == EAX ? marker(9, EAX) : marker(0, r);
        memcpy(buf.data(), &v, 4);
      }
      regcache_raw_supply(current_regcache, r, buf.data());
    }
  }

  // The system's C library read at BIAS from its link-time addresses.
  static objfile *load_libc(CORE_ADDR bias)
  {
    const char *lib = "/usr/lib32/libc.so.6";
    kox *abfd = symfile_kox_open(lib);
    CORE_ADDR text = static_cast<CORE_ADDR>(kox_get_section_by_name(abfd, ".text")->vma);
    kox_close(abfd);
    section_addr_info *addrs = alloc_section_addr_info(1);
    addrs->other[0].name = xstrdup(".text");
    addrs->other[0].addr = text + bias;
    addrs->other[0].sectindex = -1;
    objfile *objf = symbol_file_add(const_cast<char *>(lib), 0, addrs, 0, 0);
    free_section_addr_info(addrs);
    return objf;
  }

  static uint32_t reg(frame_info *f, int r)
  {
    return static_cast<uint32_t>(get_frame_register_unsigned(f, r));
  }

  std::vector<unsigned char> stack_;
};

} // namespace

// leaf, stopped at its first instruction, called from many_saved (which
// pushed four registers and keeps its frame without a frame pointer),
// called from main.
TEST_F(CfiUnwindTest, ThroughRegisterSavingFramesWithoutFramePointer)
{
  guarded([&] {
    CORE_ADDR leaf = function("leaf");
    CORE_ADDR ret1 = return_address("many_saved", "leaf");
    CORE_ADDR ret2 = return_address("main", "many_saved");
    ASSERT_NE(ret1, 0u);
    ASSERT_NE(ret2, 0u);
    CORE_ADDR esp0 = STACK_LO + 0x1000;
    put32(esp0, ret1); // leaf's return address: CFA=ESP+4, EIP=[CFA-4]
    CORE_ADDR cfa0 = esp0 + 4;
    uint32_t ebp = marker(0, EBP);
    CORE_ADDR cfa1 = build_frame(1, ret1, cfa0, &ebp, ret2);
    ASSERT_NE(cfa1, 0u);
    start({{EIP, leaf}, {ESP, esp0}, {EBP, ebp}});

    std::string row1 = row_at(ret1);
    frame_info *f0 = get_current_frame();
    ASSERT_NE(f0, nullptr);
    EXPECT_EQ(get_frame_pc(f0), leaf);
    EXPECT_EQ(get_frame_id(f0).stack_addr, cfa0);
    frame_info *f1 = get_prev_frame(f0);
    ASSERT_NE(f1, nullptr) << (get_frame_stop_message(f0) ? get_frame_stop_message(f0) : "");
    EXPECT_EQ(get_frame_pc(f1), ret1);
    EXPECT_EQ(get_frame_id(f1).stack_addr, cfa1) << row1;
    // many_saved's SP is leaf's CFA; registers leaf does not touch are the
    // same in many_saved.
    EXPECT_EQ(reg(f1, ESP), cfa0);
    EXPECT_EQ(reg(f1, EBX), marker(0, EBX));

    frame_info *f2 = get_prev_frame(f1);
    ASSERT_NE(f2, nullptr) << (get_frame_stop_message(f1) ? get_frame_stop_message(f1) : "");
    EXPECT_EQ(get_frame_pc(f2), ret2);
    EXPECT_EQ(reg(f2, ESP), cfa1);
    // Every register many_saved saved comes back from its slot, the others
    // unchanged.
    static const std::regex saved_re("([A-Z]+)=\\[CFA-([0-9]+)\\]");
    int saved = 0;
    for (int r : {EBX, EBP, ESI, EDI}) {
      bool in_row = row1.find(std::string(reg_names[r]) + "=[CFA-") != std::string::npos;
      saved += in_row;
      EXPECT_EQ(reg(f2, r), in_row ? marker(1, r) : reg(f1, r)) << reg_names[r] << " " << row1;
    }
    EXPECT_GE(saved, 2) << "many_saved saves no registers at " << std::hex << ret1;
    // The eax of every frame is the innermost one's: the CFI says nothing.
    EXPECT_EQ(reg(f2, EAX), marker(9, EAX));
  });
}

// The same chain one frame further: main keeps its frame with a realigned
// stack, so its CFA is an expression (EBP-12, dereferenced) and its saved
// registers are at addresses expressions compute from EBP.
TEST_F(CfiUnwindTest, ThroughExpressionRules)
{
  guarded([&] {
    CORE_ADDR leaf = function("leaf");
    CORE_ADDR ret1 = return_address("many_saved", "leaf");
    CORE_ADDR ret2 = return_address("main", "many_saved");
    std::string row2 = row_at(ret2);
    ASSERT_EQ(row2.rfind("CFA=EXPR", 0), 0u) << row2;
    CORE_ADDR esp0 = STACK_LO + 0x1000;
    put32(esp0, ret1);
    uint32_t ebp = marker(0, EBP);
    // main's EBP, saved by many_saved, points into the stack.
    const CORE_ADDR main_ebp = STACK_LO + 0x3000, main_cfa = STACK_LO + 0x4000;
    const CORE_ADDR outer_pc = 0x08049133;
    CORE_ADDR cfa1 = build_frame(1, ret1, esp0 + 4, &ebp, ret2, {{EBP, main_ebp}});
    ASSERT_NE(cfa1, 0u);
    put32(main_ebp - 12, main_cfa);
    put32(main_ebp - 8, marker(2, EBX));
    put32(main_ebp - 4, marker(2, ESI));
    put32(main_ebp, marker(2, EBP));
    put32(main_cfa - 4, outer_pc);
    start({{EIP, leaf}, {ESP, esp0}, {EBP, ebp}});

    frame_info *f2 = get_prev_frame(get_prev_frame(get_current_frame()));
    ASSERT_NE(f2, nullptr);
    EXPECT_EQ(get_frame_pc(f2), ret2);
    EXPECT_EQ(reg(f2, EBP), main_ebp);
    EXPECT_EQ(get_frame_id(f2).stack_addr, main_cfa);
    // The chain ends at main (the backtrace does not go past it), but
    // main's caller's registers are unwound all the same.
    EXPECT_EQ(get_prev_frame(f2), nullptr);
    EXPECT_EQ(get_frame_stop_reason(f2), FRAME_STOP_INSIDE_MAIN);
    EXPECT_EQ(frame_pc_unwind(f2), outer_pc);
    auto caller_reg = [&](int r) {
      return static_cast<uint32_t>(frame_unwind_register_unsigned(f2, r));
    };
    EXPECT_EQ(caller_reg(ESP), main_cfa);
    EXPECT_EQ(caller_reg(EBX), marker(2, EBX));
    EXPECT_EQ(caller_reg(ESI), marker(2, ESI));
    EXPECT_EQ(caller_reg(EBP), marker(2, EBP));
    // The saved slots are memory lvalues at the addresses the expressions
    // computed.
    int optimized, lval, realnum;
    CORE_ADDR addr;
    frame_register_unwind(f2, EBX, &optimized, &lval, &addr, &realnum, nullptr);
    EXPECT_EQ(lval, 1);
    EXPECT_EQ(addr, main_ebp - 8);
  });
}

// CFI the unwinder cannot use, patched over the start of many_saved's FDE
// program: each ends the chain above leaf with its own message, and leaves
// leaf's frame usable.
TEST_F(CfiUnwindTest, UnusableCfiStopsTheChainWithAMessage)
{
  struct patch_case {
    const char *name;
    std::vector<unsigned char> bytes;
    const char *message;
  };
  const patch_case cases[] = {
      {"unknown opcode", {0x17}, "Unknown CFI encountered: opcode 0x17 in the CFI of"},
      {"register column near 2^20",
       {0x07, 0xff, 0xff, 0x3f},
       "Register column 1048575 beyond the last one (1023)"},
      {"CFA expression needing a frame base",
       {0x0f, 0x02, 0x91, 0x00},
       "Support for DW_OP_fbreg is unimplemented"},
      {"CFA in a register the machine lacks",
       {0x0d, 0xc8, 0x01, 0x00},
       "The CFI names DWARF register 200, which this architecture does not have"},
  };
  guarded([&] {
    CORE_ADDR leaf = function("leaf");
    CORE_ADDR ret1 = return_address("many_saved", "leaf");
    CORE_ADDR esp0 = STACK_LO + 0x1000;
    put32(esp0, ret1);
    uint32_t ebp = marker(0, EBP);
    build_frame(1, ret1, esp0 + 4, &ebp, 0x1234);
    start({{EIP, leaf}, {ESP, esp0}, {EBP, ebp}});
    CORE_ADDR offset;
    const cfi_fde *fde = dwarf2_frame_find_fde(ret1, &offset);
    ASSERT_NE(fde, nullptr);
    auto *program = const_cast<unsigned char *>(fde->instructions);
    for (const patch_case &c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_LE(c.bytes.size(), static_cast<size_t>(fde->end - fde->instructions));
      std::vector<unsigned char> saved(program, program + c.bytes.size());
      std::copy(c.bytes.begin(), c.bytes.end(), program);
      flush_cached_frames();
      frame_info *f1 = nullptr;
      std::string err;
      try {
        f1 = get_prev_frame(get_current_frame());
        if (f1 != nullptr && get_prev_frame(f1) != nullptr)
          err = "a caller above many_saved";
        else if (f1 != nullptr && get_frame_stop_message(f1) != nullptr)
          err = get_frame_stop_message(f1);
      } catch (const kiv_exception &e) {
        err = "thrown: " + e.message;
      }
      std::copy(saved.begin(), saved.end(), program);
      ASSERT_NE(f1, nullptr);
      EXPECT_EQ(get_frame_pc(f1), ret1);
      EXPECT_EQ(get_frame_stop_reason(f1), FRAME_STOP_UNWINDER_ERROR);
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  });
}

// The start-up code's CFI says its return address is undefined: its frame
// is the outermost, not the first of an endless chain of copies.
TEST_F(CfiUnwindTest, UndefinedReturnAddressEndsTheChain)
{
  guarded([&] {
    CORE_ADDR start_pc = function("_start");
    ASSERT_NE(row_at(start_pc).find("EIP=undefined"), std::string::npos) << row_at(start_pc);
    start({{EIP, start_pc + 4}, {ESP, STACK_LO + 0x2000}});
    frame_info *f0 = get_current_frame();
    EXPECT_EQ(get_frame_pc(f0), start_pc + 4);
    EXPECT_FALSE(frame_id_p(get_frame_id(f0)));
    EXPECT_EQ(get_prev_frame(f0), nullptr);
    // _start is also the entry point's function, and the chain checks that
    // rule first; either way the chain ends here.
    EXPECT_TRUE(get_frame_stop_reason(f0) == FRAME_STOP_NULL_ID ||
                get_frame_stop_reason(f0) == FRAME_STOP_INSIDE_ENTRY)
        << get_frame_stop_reason(f0);
    // The caller's pc is not recoverable.
    int optimized, lval, realnum;
    CORE_ADDR addr;
    frame_register_unwind(f0, EIP, &optimized, &lval, &addr, &realnum, nullptr);
    EXPECT_EQ(optimized, 1);
  });
}

// Code whose CIE has the signal-frame augmentation is a signal trampoline:
// the frame it interrupted is looked up at its pc, not one byte before.
TEST_F(CfiUnwindTest, SignalFrameAugmentationMakesASignalTrampolineFrame)
{
  guarded([&] {
    CORE_ADDR leaf = function("leaf");
    CORE_ADDR ret1 = return_address("many_saved", "leaf");
    CORE_ADDR esp0 = STACK_LO + 0x1000;
    put32(esp0, ret1);
    uint32_t ebp = marker(0, EBP);
    build_frame(1, ret1, esp0 + 4, &ebp, 0x1234);
    start({{EIP, leaf}, {ESP, esp0}, {EBP, ebp}});
    CORE_ADDR offset;
    const cfi_fde *fde = dwarf2_frame_find_fde(leaf, &offset);
    ASSERT_NE(fde, nullptr);
    fde->cie->signal_frame = 1; // the fixture's one CIE, for this test only
    frame_info *f0 = nullptr, *f1 = nullptr;
    CORE_ADDR f1_block = 0;
    std::string err;
    try {
      f0 = get_current_frame();
      f1 = get_prev_frame(f0);
      if (f1 != nullptr)
        f1_block = get_frame_address_in_block(f1);
    } catch (const kiv_exception &e) {
      err = e.message;
    }
    fde->cie->signal_frame = 0;
    EXPECT_EQ(err, "");
    ASSERT_NE(f0, nullptr);
    EXPECT_EQ(get_frame_type(f0), SIGTRAMP_FRAME);
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(f1_block, ret1);
  });
}

// The architecture's initial rules apply where the CFI says nothing: a hook
// that marks EAX (call-clobbered on i386) unrecoverable makes every
// caller's EAX optimized out, while the PC and SP keep their usual rules.
bool eax_is_clobbered;
void clobbering_init_reg(kivarch *arch, int regnum, cfi_reg_rule *rule)
{
  if (regnum == kivarch_pc_regnum(arch))
    rule->how = CFI_REG_RA;
  else if (regnum == kivarch_sp_regnum(arch))
    rule->how = CFI_REG_CFA;
  else if (regnum == EAX && eax_is_clobbered)
    rule->how = CFI_REG_UNDEFINED;
}

TEST_F(CfiUnwindTest, ArchitectureGivesTheInitialRules)
{
  guarded([&] {
    CORE_ADDR leaf = function("leaf");
    CORE_ADDR ret1 = return_address("many_saved", "leaf");
    CORE_ADDR esp0 = STACK_LO + 0x1000;
    put32(esp0, ret1);
    start({{EIP, leaf}, {ESP, esp0}});
    dwarf2_frame_set_init_reg(current_kivarch, clobbering_init_reg);
    for (bool clobbered : {true, false}) {
      SCOPED_TRACE(clobbered);
      eax_is_clobbered = clobbered;
      flush_cached_frames();
      frame_info *f0 = get_current_frame();
      int optimized, lval, realnum;
      CORE_ADDR addr;
      frame_register_unwind(f0, EAX, &optimized, &lval, &addr, &realnum, nullptr);
      EXPECT_EQ(optimized, clobbered ? 1 : 0);
      EXPECT_EQ(frame_pc_unwind(f0), ret1);
      EXPECT_EQ(static_cast<uint32_t>(frame_unwind_register_unsigned(f0, ESP)), esp0 + 4);
    }
  });
}

// A shared library read at a load bias: its FDEs are found at their
// run-time addresses, with the bias given back, and not at the link-time
// ones.
TEST_F(CfiUnwindTest, LibraryLoadedAtAnOffset)
{
  guarded([&] {
    const CORE_ADDR bias = 0xf7000000;
    std::vector<oracle_fde> fdes = read_oracle(std::string(CFI_FIXTURE_DIR) + "/libc.so.6.cfi");
    ASSERT_GT(fdes.size(), 100u);
    objfile *objf = load_libc(bias);
    ASSERT_NE(objf, nullptr);
    size_t checked = 0;
    for (size_t i = 0; i < fdes.size(); i += fdes.size() / 40) {
      const oracle_fde &o = fdes[i];
      if (!o.eh || o.end == o.start)
        continue;
      CORE_ADDR offset = 0;
      const cfi_fde *f = dwarf2_frame_find_fde(o.start + bias, &offset);
      ASSERT_NE(f, nullptr) << std::hex << o.start;
      EXPECT_EQ(f->start, o.start);
      EXPECT_EQ(offset, bias);
      f = dwarf2_frame_find_fde(o.end - 1 + bias, &offset);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->start, o.start);
      EXPECT_EQ(dwarf2_frame_find_fde(o.start, &offset), nullptr) << std::hex << o.start;
      ++checked;
    }
    EXPECT_GE(checked, 20u);
    free_objfile(objf);
  });
}

// A caller stopped at a call that does not return (the C library calls
// its fatal-error routines at the ends of blocks), where the next
// instruction starts a row with another CFA: the caller's frame is the
// state at the call, not the row at the resume address.
TEST_F(CfiUnwindTest, RowsOfTheCallNotOfTheResumeAddress)
{
  guarded([&] {
    const CORE_ADDR bias = 0xf7000000;
    std::vector<oracle_fde> fdes = read_oracle(std::string(CFI_FIXTURE_DIR) + "/libc.so.6.cfi");
    // A return address A that starts a row whose CFA=ESP+N differs from
    // the row in force at the call before it.
    kox *abfd = koxtest::open_kox("/usr/lib32/libc.so.6");
    ASSERT_NE(abfd, nullptr);
    kox_section *text = kox_get_section_by_name(abfd, ".text");
    std::vector<unsigned char> code(text->size);
    ASSERT_TRUE(kox_get_section_contents(abfd, text, code.data(), 0, text->size));
    static const std::regex esp_re("^CFA=ESP\\+([0-9]+)");
    CORE_ADDR resume = 0;
    long at_call = 0;
    for (const oracle_fde &f : fdes) {
      for (size_t i = 1; i < f.rows.size() && resume == 0; ++i) {
        std::smatch a, b;
        CORE_ADDR at = f.rows[i].addr;
        if (!std::regex_search(f.rows[i].rule, a, esp_re) ||
            !std::regex_search(f.rows[i - 1].rule, b, esp_re) || a[1] == b[1] ||
            at < text->vma + 5 || at >= text->vma + text->size || at >= f.end)
          continue;
        if (code[at - 5 - text->vma] == 0xe8 && f.rows[i - 1].addr <= at - 5) {
          resume = at;
          at_call = std::stol(b[1]);
        }
      }
      if (resume != 0)
        break;
    }
    kox_close(abfd);
    ASSERT_NE(resume, 0u) << "no such call in the C library";

    objfile *objf = load_libc(bias);
    ASSERT_NE(objf, nullptr);
    CORE_ADDR leaf = function("leaf");
    CORE_ADDR esp0 = STACK_LO + 0x1000;
    put32(esp0, resume + bias);
    CORE_ADDR cfa1 = esp0 + 4 + static_cast<CORE_ADDR>(at_call);
    put32(cfa1 - 4, 0x08049133);
    start({{EIP, leaf}, {ESP, esp0}});
    frame_info *f1 = get_prev_frame(get_current_frame());
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(get_frame_pc(f1), resume + bias);
    EXPECT_EQ(get_frame_id(f1).stack_addr, cfa1) << std::hex << "resume 0x" << resume;
    EXPECT_EQ(frame_pc_unwind(f1), 0x08049133u);
    free_objfile(objf);
  });
}

// leaf called from with_vla, whose variable-length array makes it keep a
// frame pointer (CFA=EBP+8 at the call).
TEST_F(CfiUnwindTest, ThroughAFramePointerFrame)
{
  guarded([&] {
    CORE_ADDR leaf = function("leaf");
    CORE_ADDR ret1 = return_address("with_vla", "leaf");
    CORE_ADDR ret2 = return_address("main", "with_vla");
    ASSERT_NE(ret1, 0u);
    ASSERT_NE(ret2, 0u);
    ASSERT_NE(row_at(ret1).find("CFA=EBP+"), std::string::npos) << row_at(ret1);
    CORE_ADDR esp0 = STACK_LO + 0x1000;
    put32(esp0, ret1);
    uint32_t ebp = 0;
    CORE_ADDR cfa1 = build_frame(1, ret1, esp0 + 4, &ebp, ret2);
    start({{EIP, leaf}, {ESP, esp0}, {EBP, ebp}});

    frame_info *f1 = get_prev_frame(get_current_frame());
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(get_frame_pc(f1), ret1);
    EXPECT_EQ(get_frame_id(f1).stack_addr, cfa1);
    frame_info *f2 = get_prev_frame(f1);
    ASSERT_NE(f2, nullptr);
    EXPECT_EQ(get_frame_pc(f2), ret2);
    EXPECT_EQ(reg(f2, EBP), marker(1, EBP));
    EXPECT_EQ(reg(f2, ESP), cfa1);
  });
}

// A return-address slot that cannot be read ends the chain at that frame
// with the memory error; the frames inside it stay usable.
TEST_F(CfiUnwindTest, UnreadableSavedRegisterStopsTheChainWithAMessage)
{
  guarded([&] {
    CORE_ADDR leaf = function("leaf");
    CORE_ADDR ret1 = return_address("many_saved", "leaf");
    CORE_ADDR esp0 = STACK_LO + 0x1000;
    put32(esp0, ret1);
    uint32_t ebp = marker(0, EBP);
    CORE_ADDR cfa1 = build_frame(1, ret1, esp0 + 4, &ebp, 0x1234);
    test_target_fail_memory(cfa1 - 4, cfa1);
    start({{EIP, leaf}, {ESP, esp0}, {EBP, ebp}});

    frame_info *f1 = get_prev_frame(get_current_frame());
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(get_frame_pc(f1), ret1);
    frame_info *f2 = nullptr;
    std::string err;
    char hex[16];
    snprintf(hex, sizeof hex, "%x", cfa1 - 4);
    // The chain may stop above many_saved, or make the caller and fail on
    // its pc: either way the message names the slot.
    try {
      f2 = get_prev_frame(f1);
      if (f2 != nullptr)
        err = "caller at " + std::to_string(get_frame_pc(f2));
    } catch (const kiv_exception &e) {
      err = e.message;
    }
    if (err.empty() && get_frame_stop_message(f1) != nullptr)
      err = get_frame_stop_message(f1);
    EXPECT_NE(err.find(std::string("Cannot access memory at address 0x") + hex), std::string::npos)
        << err;
  });
}
