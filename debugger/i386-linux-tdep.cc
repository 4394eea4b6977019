// The GNU/Linux OS ABI of the i386 back end.

#include "debugger/i386-linux-tdep.h"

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
