// The GNU/Linux OS ABI of the i386 back end.

#include "debugger/i386-linux-tdep.h"

#include <cstring>

#include "debugger/i386-tdep.h"
#include "debugger/osabi.h"
#include "kox/kox.h"

const int i386_linux_gregset_reg_offset[I386_LINUX_NUM_REGS] = {
    24, 4,  8,  0,  60, 20, 12, 16, // eax ecx edx ebx esp ebp esi edi
    48, 56, 52, 64, 28, 32, 36, 40, // eip eflags cs ss ds es fs gs
    -1, -1, -1, -1, -1, -1, -1, -1, // st0-st7
    -1, -1, -1, -1, -1, -1, -1, -1, // x87 control
    -1, -1, -1, -1, -1, -1, -1, -1, // xmm0-xmm7
    -1,                             // mxcsr
    44                              // orig_eax
};

const int i386_linux_sc_reg_offset[16] = {
    44, 40, 36, 32, 28, 24, 20, 16, // eax ecx edx ebx esp ebp esi edi
    56, 64, 60, 72, 12, 8,  4,  0   // eip eflags cs ss ds es fs gs
};

// The kernel's two signal-return trampolines, byte for byte.
static const unsigned char linux_sigtramp_code[] = {
    0x58,                         // popl %eax
    0xb8, 0x77, 0x00, 0x00, 0x00, // movl $0x77 (sigreturn),%eax
    0xcd, 0x80                    // int $0x80
};
static const unsigned char linux_rt_sigtramp_code[] = {
    0xb8, 0xad, 0x00, 0x00, 0x00, // movl $0xad (rt_sigreturn),%eax
    0xcd, 0x80                    // int $0x80
};
enum { LINUX_SIGTRAMP_LEN = sizeof linux_sigtramp_code };
enum { LINUX_RT_SIGTRAMP_LEN = sizeof linux_rt_sigtramp_code };

CORE_ADDR i386_linux_sigtramp_start(CORE_ADDR pc, const i386_linux_code_reader &read)
{
  unsigned char buf[LINUX_SIGTRAMP_LEN];
  if (!read(pc, buf, LINUX_SIGTRAMP_LEN))
    return 0;
  if (buf[0] != 0x58) {
    // Stopped on the movl or the int: find the popl before it.
    if (buf[0] == 0xb8)
      pc -= 1;
    else if (buf[0] == 0xcd)
      pc -= 6;
    else
      return 0;
    if (!read(pc, buf, LINUX_SIGTRAMP_LEN))
      return 0;
  }
  return memcmp(buf, linux_sigtramp_code, LINUX_SIGTRAMP_LEN) == 0 ? pc : 0;
}

CORE_ADDR i386_linux_rt_sigtramp_start(CORE_ADDR pc, const i386_linux_code_reader &read)
{
  unsigned char buf[LINUX_RT_SIGTRAMP_LEN];
  if (!read(pc, buf, LINUX_RT_SIGTRAMP_LEN))
    return 0;
  if (buf[0] != 0xb8) {
    if (buf[0] != 0xcd)
      return 0;
    pc -= 5;
    if (!read(pc, buf, LINUX_RT_SIGTRAMP_LEN))
      return 0;
  }
  return memcmp(buf, linux_rt_sigtramp_code, LINUX_RT_SIGTRAMP_LEN) == 0 ? pc : 0;
}

const char *i386_linux_reg_name(int regnum)
{
  if (regnum == I386_LINUX_ORIG_EAX_REGNUM)
    return "orig_eax";
  return i386_register_name(regnum);
}

void i386_linux_osabi_init(kivarch_info info, kivarch *arch)
{
  struct kivarch_tdep *tdep = kivarch_tdep(arch);
  i386_elf_init_abi(info, arch);
  set_kivarch_num_regs(arch, I386_LINUX_NUM_REGS);
  set_kivarch_register_name(arch, i386_linux_reg_name);
  tdep->gregset_offsets = i386_linux_gregset_reg_offset;
  tdep->gregset_count = I386_LINUX_NUM_REGS;
  tdep->sizeof_gregset = 68;
  tdep->jmpbuf_pc_offset = 20;
  tdep->sc_offsets = i386_linux_sc_reg_offset;
  tdep->sc_num_regs = 16;
}

void _initialize_i386_linux_tdep(void)
{
  kivarch_register_osabi(kox_arch_i386, 0, KIV_OSABI_LINUX, i386_linux_osabi_init);
}
