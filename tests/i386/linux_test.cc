// The GNU/Linux OS ABI of the i386 back end: the kernel's signal-return
// trampolines recognised by their bytes from any of their instructions,
// and the registers only this ABI has.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/i386/i386-fixture.h"

namespace {

using LinuxTest = I386Test;

// Code memory made of byte runs; reading outside them fails.
struct code_memory {
  std::map<CORE_ADDR, std::vector<unsigned char>> runs;
  bool read(CORE_ADDR addr, unsigned char *buf, int len) const
  {
    for (const auto &[start, bytes] : runs)
      if (addr >= start && addr + len <= start + bytes.size()) {
        std::copy(bytes.begin() + (addr - start), bytes.begin() + (addr - start) + len, buf);
        return true;
      }
    return false;
  }
  i386_linux_code_reader reader() const
  {
    return [this](CORE_ADDR a, unsigned char *b, int n) { return read(a, b, n); };
  }
};

const std::vector<unsigned char> sigreturn = {0x58, 0xb8, 0x77, 0x00, 0x00, 0x00, 0xcd, 0x80};
const std::vector<unsigned char> rt_sigreturn = {0xb8, 0xad, 0x00, 0x00, 0x00, 0xcd, 0x80};

TEST_F(LinuxTest, SignalTrampolinesByTheirBytes)
{
  code_memory mem;
  // Each trampoline with other code after it, so that reads of eight
  // bytes from any of its instructions stay inside the run.
  std::vector<unsigned char> a = sigreturn, b = rt_sigreturn;
  a.insert(a.end(), 8, 0x90);
  b.insert(b.end(), 8, 0x90);
  mem.runs[0x1000] = a;
  mem.runs[0x2000] = b;
  // A look-alike: the right first byte, a different system call.
  mem.runs[0x3000] = {0x58, 0xb8, 0x78, 0x00, 0x00, 0x00, 0xcd, 0x80, 0x90, 0x90};
  // A trampoline whose first byte is the start of readable memory, seen
  // from its int $0x80 in a run that begins after it.
  mem.runs[0x4006] = {0xcd, 0x80, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};

  struct {
    CORE_ADDR pc;
    CORE_ADDR sigtramp, rt_sigtramp;
  } cases[] = {
      {0x1000, 0x1000, 0},                 // on the popl %eax
      {0x1001, 0x1000, 0},                 // on the movl
      {0x1006, 0x1000, 0},                 // on the int $0x80: the start is 6 bytes back
      {0x1002, 0, 0},                      // inside an instruction
      {0x2000, 0, 0x2000},                 // on the real-time movl
      {0x2005, 0, 0x2000},                 // on its int $0x80
      {0x3000, 0, 0},                      // another system call
      {0x3006, 0, 0},      {0x4006, 0, 0}, // the bytes before are unreadable
      {0x5000, 0, 0},                      // nothing readable at all
  };
  for (const auto &c : cases) {
    EXPECT_EQ(i386_linux_sigtramp_start(c.pc, mem.reader()), c.sigtramp) << std::hex << c.pc;
    EXPECT_EQ(i386_linux_rt_sigtramp_start(c.pc, mem.reader()), c.rt_sigtramp) << std::hex << c.pc;
  }
}

// The return path of the kernel's system-call entry as the 64-bit kernel's
// compat page has it: push %ecx; push %edx; push %ebp; mov %ecx,%ebp;
// syscall; int $0x80; pop %ebp; pop %edx; pop %ecx; ret.
TEST_F(LinuxTest, SystemCallEntryReturnPath)
{
  code_memory mem;
  mem.runs[0x1000] = {0x51, 0x52, 0x55, 0x89, 0xcd, 0x0f, 0x05, 0xcd, 0x80, 0x5d, 0x5a,
                      0x59, 0xc3, 0xcc, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
  // sysenter instead of syscall.
  mem.runs[0x2000] = {0x0f, 0x34, 0xcd, 0x80, 0x5d, 0x5a, 0x59, 0xc3, 0x90, 0x90, 0x90, 0x90};
  // An epilogue that pops esp, one of five pops, a syscall without the
  // int $0x80 after it, and a ret with nothing popped.
  mem.runs[0x3000] = {0x5c, 0xc3, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
  mem.runs[0x4000] = {0x58, 0x59, 0x5a, 0x5b, 0x5d, 0xc3, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
  mem.runs[0x5000] = {0x0f, 0x05, 0x5d, 0xc3, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
  mem.runs[0x6000] = {0xc3, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
  // Too short to read the whole sequence.
  mem.runs[0x7000] = {0x5d, 0x5a, 0x59, 0xc3};

  const std::vector<int> ebp_edx_ecx = {I386_EBP_REGNUM, I386_EDX_REGNUM, I386_ECX_REGNUM};
  struct {
    CORE_ADDR pc;
    int pops;
    CORE_ADDR ret_pc;
    std::vector<int> regs;
  } cases[] = {
      {0x1009, 3, 0x100c, ebp_edx_ecx}, // back from the call: on the first pop
      {0x1007, 3, 0x100c, ebp_edx_ecx}, // on the int $0x80 (a restarted call)
      {0x1005, 3, 0x100c, ebp_edx_ecx}, // on the syscall
      {0x100a, 2, 0x100c, {I386_EDX_REGNUM, I386_ECX_REGNUM}},
      {0x100b, 1, 0x100c, {I386_ECX_REGNUM}},
      {0x100c, -1, 0, {}}, // on the ret: nothing left to find
      {0x1000, -1, 0, {}}, // on the pushes
      {0x2000, 3, 0x2007, ebp_edx_ecx},
      {0x3000, -1, 0, {}},
      {0x4000, -1, 0, {}},
      {0x5000, -1, 0, {}},
      {0x6000, -1, 0, {}},
      {0x7000, -1, 0, {}},
      {0x8000, -1, 0, {}}, // unreadable
  };
  for (const auto &c : cases) {
    int regs[I386_LINUX_SYSCALL_MAX_POPS] = {-1, -1, -1, -1};
    CORE_ADDR ret_pc = 0;
    int pops = i386_linux_syscall_return(c.pc, mem.reader(), regs, &ret_pc);
    EXPECT_EQ(pops, c.pops) << std::hex << c.pc;
    if (pops < 0 || pops != c.pops)
      continue;
    EXPECT_EQ(ret_pc, c.ret_pc) << std::hex << c.pc;
    EXPECT_EQ(std::vector<int>(regs, regs + pops), c.regs) << std::hex << c.pc;
  }
}

TEST_F(LinuxTest, WritingThePcCancelsTheSystemCallRestart)
{
  push_test_target();
  test_target_set_register(I386_LINUX_ORIG_EAX_REGNUM, 4); // in write (2)
  registers_changed();
  write_pc(0x08048123);
  EXPECT_EQ(test_target_register(I386_EIP_REGNUM), 0x08048123u);
  EXPECT_EQ(test_target_register(I386_LINUX_ORIG_EAX_REGNUM), 0xffffffffu);
}

} // namespace
