// i386 frames without call-frame information: the prologue unwinder over
// gcc's -O0 code with a hand-made stack, a frame stopped at its entry, the
// outermost frame, and a signal handler's caller unwound through the
// GNU/Linux signal trampoline and its signal context.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "debugger/targets/frame/blockframe.h"
#include "debugger/symbols/readers/dwarf2/dwarf2read.h"
#include "debugger/symbols/readers/elf/elfread.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symfile.h"
#include "tests/i386/i386-fixture.h"

namespace {

// Without call-frame information: every frame goes to prologue analysis
// (or the signal-trampoline unwinder).
const std::string prog = std::string(I386_FIXTURE_DIR) + "/i386_frames_nocfi";

class UnwindTest : public I386ProgramTest {
 protected:
  explicit UnwindTest(const std::string &program = prog) : I386ProgramTest(program) {}

  static CORE_ADDR address_of(const char *name)
  {
    minimal_symbol *m = lookup_minimal_symbol(name, nullptr, symfile_objfile);
    EXPECT_NE(m, nullptr) << name;
    return m != nullptr ? SYMBOL_VALUE_ADDRESS(m) : 0;
  }

  // Little-endian words at ADDR.
  static void words(CORE_ADDR addr, const std::vector<uint32_t> &values)
  {
    std::vector<unsigned char> bytes;
    for (uint32_t v : values)
      for (int i = 0; i < 4; i++)
        bytes.push_back((unsigned char)(v >> (8 * i)));
    test_target_add_memory(addr, bytes);
  }

  static void set_registers(CORE_ADDR pc, CORE_ADDR sp, CORE_ADDR fp)
  {
    test_target_set_register(I386_EIP_REGNUM, pc);
    test_target_set_register(I386_ESP_REGNUM, sp);
    test_target_set_register(I386_EBP_REGNUM, fp);
    registers_changed();
    flush_cached_frames();
  }
};

TEST_F(UnwindTest, FrameWithSavedRegisters)
{
  // keeps_registers: push %ebp; mov %esp,%ebp; push %edi; push %esi;
  // push %ebx; sub $16,%esp.  Stopped after the sub.
  CORE_ADDR func = address_of("keeps_registers");
  const CORE_ADDR entry_sp = 0xbfff0100, base = entry_sp - 4;
  const CORE_ADDR return_pc = address_of("main") + 5;
  words(base - 28, {0, 0, 0, 0,                         // locals
                    0x33333333, 0x22222222, 0x11111111, // ebx, esi, edi
                    0xbfff0200,                         // caller's ebp
                    return_pc, 2, 3});                  // return address, arguments
  words(0xbfff0200, {0, 0});                            // main's frame: outermost
  set_registers(func + 9, base - 28, base);
  test_target_set_register(I386_EBX_REGNUM, 0xaaaa);
  test_target_set_register(I386_EFLAGS_REGNUM, 0x646); // direction flag set
  registers_changed();

  frame_info *frame = get_current_frame();
  EXPECT_EQ(get_frame_pc(frame), func + 9);
  EXPECT_EQ(get_frame_func(frame), func);
  EXPECT_EQ(get_frame_base(frame), base + 8);
  EXPECT_EQ(get_frame_base_address(frame), base);
  frame_id id = get_frame_id(frame);
  EXPECT_TRUE(frame_id_eq(id, frame_id_build(base + 8, func)));

  frame_info *caller = get_prev_frame(frame);
  ASSERT_NE(caller, nullptr);
  EXPECT_EQ(get_frame_type(caller), NORMAL_FRAME);
  EXPECT_EQ(get_frame_pc(caller), return_pc);
  struct {
    int regnum;
    ULONGEST value;
  } regs[] = {
      {I386_EBX_REGNUM, 0x33333333},
      {I386_ESI_REGNUM, 0x22222222},
      {I386_EDI_REGNUM, 0x11111111},
      {I386_EBP_REGNUM, 0xbfff0200},
      {I386_ESP_REGNUM, base + 8},
      {I386_EIP_REGNUM, return_pc},
      // The direction flag is clear at every call.
      {I386_EFLAGS_REGNUM, 0x246},
  };
  for (const auto &r : regs)
    EXPECT_EQ(get_frame_register_unsigned(caller, r.regnum), r.value)
        << kivarch_register_name(current_kivarch, r.regnum);

  // A saved register is an lvalue in memory; eflags and esp are computed.
  int optimized, lval, realnum;
  CORE_ADDR addr;
  unsigned char buf[MAX_REGISTER_SIZE];
  frame_register_unwind(frame, I386_ESI_REGNUM, &optimized, &lval, &addr, &realnum, buf);
  EXPECT_EQ(lval, LVAL_MEMORY);
  EXPECT_EQ(addr, base - 8);
  frame_register_unwind(frame, I386_EFLAGS_REGNUM, &optimized, &lval, &addr, &realnum, buf);
  EXPECT_EQ(lval, LVAL_NONE);
  frame_register_unwind(frame, I386_ESP_REGNUM, &optimized, &lval, &addr, &realnum, buf);
  EXPECT_EQ(lval, LVAL_NONE);
  // main's saved ebp is 0: it is the outermost frame.
  EXPECT_EQ(get_prev_frame(caller), nullptr);
}

TEST_F(UnwindTest, FrameStoppedAtItsEntry)
{
  CORE_ADDR func = address_of("leaf");
  const CORE_ADDR sp = 0xbfff0300;
  const CORE_ADDR return_pc = address_of("main") + 7;
  words(sp, {return_pc, 41});
  words(0xbfff0400, {0, 0});
  set_registers(func, sp, 0xbfff0400);
  frame_info *frame = get_current_frame();
  // No frame set-up has run: the return address is at esp.
  EXPECT_EQ(get_frame_base_address(frame), sp - 4);
  frame_info *caller = get_prev_frame(frame);
  ASSERT_NE(caller, nullptr);
  EXPECT_EQ(get_frame_pc(caller), return_pc);
  EXPECT_EQ(get_frame_register_unsigned(caller, I386_ESP_REGNUM), sp + 4);
  EXPECT_EQ(get_frame_register_unsigned(caller, I386_EBP_REGNUM), 0xbfff0400u);
}

TEST_F(UnwindTest, ZeroFramePointerEndsTheChain)
{
  CORE_ADDR func = address_of("keeps_registers");
  words(0xbfff0500, {0, 0, 0, 0});
  set_registers(func + 9, 0xbfff0500, 0);
  frame_info *frame = get_current_frame();
  EXPECT_FALSE(frame_id_p(get_frame_id(frame)));
  EXPECT_EQ(get_prev_frame(frame), nullptr);
}

TEST_F(UnwindTest, SignalHandlerCallerThroughTheTrampoline)
{
  // A handler stopped at its entry, called from the kernel's signal-return
  // trampoline (the popl %eax not yet run), with the signal context after
  // the signal number.
  const CORE_ADDR tramp = 0x0a000000;
  test_target_add_memory(tramp, {0x58, 0xb8, 0x77, 0x00, 0x00, 0x00, 0xcd, 0x80, 0x90, 0x90});
  CORE_ADDR handler = address_of("leaf");
  const CORE_ADDR sp = 0xbfff0600;
  const CORE_ADDR interrupted_pc = address_of("main") + 3;
  std::vector<uint32_t> stack = {tramp, 11 /* SIGSEGV */};
  std::vector<uint32_t> context(19, 0);
  context[0] = 0x63;            // gs
  context[6] = 0xbfff0720;      // ebp
  context[7] = 0xbfff0700;      // esp
  context[8] = 0x1003;          // ebx
  context[11] = 0x1234;         // eax
  context[14] = interrupted_pc; // eip
  context[16] = 0x10202;        // eflags
  stack.insert(stack.end(), context.begin(), context.end());
  words(sp, stack);
  words(0xbfff0700, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  set_registers(handler, sp, 0xbfff0800);

  frame_info *frame = nullptr;
  ASSERT_EQ(problem_of([&] { frame = get_current_frame(); }), "");
  frame_info *tramp_frame = nullptr;
  ASSERT_EQ(problem_of([&] { tramp_frame = get_prev_frame(frame); }), "");
  ASSERT_NE(tramp_frame, nullptr);
  EXPECT_EQ(get_frame_type(tramp_frame), SIGTRAMP_FRAME);
  EXPECT_EQ(get_frame_pc(tramp_frame), tramp);
  frame_info *interrupted = nullptr;
  ASSERT_EQ(problem_of([&] { interrupted = get_prev_frame(tramp_frame); }), "");
  ASSERT_NE(interrupted, nullptr);
  EXPECT_EQ(get_frame_pc(interrupted), interrupted_pc);
  struct {
    int regnum;
    ULONGEST value;
  } regs[] = {{I386_EAX_REGNUM, 0x1234},
              {I386_EBX_REGNUM, 0x1003},
              {I386_ESP_REGNUM, 0xbfff0700},
              {I386_EBP_REGNUM, 0xbfff0720},
              {I386_GS_REGNUM, 0x63}};
  for (const auto &r : regs)
    EXPECT_EQ(get_frame_register_unsigned(interrupted, r.regnum), r.value)
        << kivarch_register_name(current_kivarch, r.regnum);
  EXPECT_EQ(i386_linux_sigcontext_at(frame), sp + 8);

  // After the popl %eax the context starts at the stack pointer.
  words(sp + 0x400, {tramp + 1});
  set_registers(handler, sp + 0x400, 0xbfff0800);
  frame = get_current_frame();
  EXPECT_EQ(i386_linux_sigcontext_at(frame), sp + 0x404);

  // Anything else there is no trampoline.
  words(sp + 0x500, {address_of("main")});
  set_registers(handler, sp + 0x500, 0xbfff0800);
  frame = get_current_frame();
  EXPECT_EQ(error_of([&] { i386_linux_sigcontext_at(frame); }),
            "Couldn't recognize signal trampoline.");
}

// The hand-made entries, among them gcc's stack-realigning main.
class RealignedUnwindTest : public UnwindTest {
 protected:
  RealignedUnwindTest() : UnwindTest(std::string(I386_FIXTURE_DIR) + "/i386_prologues") {}

  static void set_ecx(CORE_ADDR value)
  {
    test_target_set_register(I386_ECX_REGNUM, value);
    registers_changed();
    flush_cached_frames();
  }
};

TEST_F(RealignedUnwindTest, LocalsFromTheFramePointerCallerFromTheKeptStackPointer)
{
  // realigned: leal 4(%esp),%ecx; andl $-16,%esp; pushl -4(%ecx);
  // pushl %ebp; movl %esp,%ebp; pushl %ebx; pushl %ecx; subl $48,%esp.
  CORE_ADDR func = address_of("realigned");
  const CORE_ADDR entry_sp = 0xbfff0104, fp = 0xbfff00f8;
  const CORE_ADDR return_pc = address_of("main") + 1;
  words(entry_sp, {return_pc, 7});
  // The realigned stack: 48 bytes of locals, ecx, ebx, the caller's ebp,
  // the copied return address.
  words(fp - 56,
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, entry_sp + 4, 0x33333333, 0xbfff0200, return_pc});
  words(0xbfff0200, {0, 0});
  set_registers(func + 18, fp - 56, fp);
  set_ecx(0x5555);

  frame_info *frame = get_current_frame();
  // Stabs locals are offsets from the frame pointer.
  EXPECT_EQ(get_frame_base_address(frame), fp);
  EXPECT_EQ(get_frame_locals_address(frame), fp);
  EXPECT_TRUE(frame_id_eq(get_frame_id(frame), frame_id_build(fp + 8, func)));
  frame_info *caller = get_prev_frame(frame);
  ASSERT_NE(caller, nullptr);
  EXPECT_EQ(get_frame_pc(caller), return_pc);
  EXPECT_EQ(get_frame_register_unsigned(caller, I386_ESP_REGNUM), entry_sp + 4);
  EXPECT_EQ(get_frame_register_unsigned(caller, I386_EBP_REGNUM), 0xbfff0200u);
  EXPECT_EQ(get_frame_register_unsigned(caller, I386_EBX_REGNUM), 0x33333333u);
}

TEST_F(RealignedUnwindTest, StoppedInsideTheRealignment)
{
  CORE_ADDR func = address_of("realigned");
  const CORE_ADDR entry_sp = 0xbfff0104, caller_fp = 0xbfff0200;
  const CORE_ADDR return_pc = address_of("main") + 1;
  words(entry_sp, {return_pc, 7});
  words(0xbfff00f8, {caller_fp, return_pc});
  words(caller_fp, {0, 0});
  struct {
    int offset;         // where the frame stopped
    CORE_ADDR sp;       // esp there
    CORE_ADDR ebp_slot; // where the caller's ebp is, 0: in ebp
  } cases[] = {
      {4, entry_sp, 0},             // on the and: nothing moved yet
      {7, 0xbfff0100, 0},           // after the and: esp rounded down
      {10, 0xbfff00fc, 0},          // after the copy of the return address
      {11, 0xbfff00f8, 0xbfff00f8}, // after push %ebp, before the mov
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.offset);
    set_registers(func + c.offset, c.sp, caller_fp);
    set_ecx(entry_sp + 4);
    frame_info *frame = get_current_frame();
    // The base is the entry stack pointer less 4, as without realignment,
    // so the frame keeps its id while the prologue runs.
    EXPECT_EQ(get_frame_base_address(frame), entry_sp - 4);
    frame_info *caller = get_prev_frame(frame);
    ASSERT_NE(caller, nullptr);
    EXPECT_EQ(get_frame_pc(caller), return_pc);
    EXPECT_EQ(get_frame_register_unsigned(caller, I386_ESP_REGNUM), entry_sp + 4);
    EXPECT_EQ(get_frame_register_unsigned(caller, I386_EBP_REGNUM), caller_fp);
    int optimized, lval, realnum;
    CORE_ADDR addr;
    unsigned char buf[MAX_REGISTER_SIZE];
    frame_register_unwind(frame, I386_EBP_REGNUM, &optimized, &lval, &addr, &realnum, buf);
    if (c.ebp_slot != 0) {
      EXPECT_EQ(lval, LVAL_MEMORY);
      EXPECT_EQ(addr, c.ebp_slot);
    } else {
      EXPECT_NE(lval, LVAL_MEMORY);
    }
  }
}

TEST_F(RealignedUnwindTest, WideRoundingThroughEdx)
{
  // realigned_wide: leal 4(%esp),%edx; andl $-256,%esp; pushl -4(%edx);
  // pushl %ebp; movl %esp,%ebp; pushl %edx.
  CORE_ADDR func = address_of("realigned_wide");
  const CORE_ADDR entry_sp = 0xbfff0184, fp = 0xbfff00f8;
  const CORE_ADDR return_pc = address_of("main") + 1;
  words(entry_sp, {return_pc});
  words(fp - 4, {entry_sp + 4, 0xbfff0200, return_pc});
  words(0xbfff0200, {0, 0});
  set_registers(func + 17, fp - 4, fp);
  frame_info *frame = get_current_frame();
  EXPECT_EQ(get_frame_locals_address(frame), fp);
  frame_info *caller = get_prev_frame(frame);
  ASSERT_NE(caller, nullptr);
  EXPECT_EQ(get_frame_pc(caller), return_pc);
  EXPECT_EQ(get_frame_register_unsigned(caller, I386_ESP_REGNUM), entry_sp + 4);
}

} // namespace
