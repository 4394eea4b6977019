// The GNU/Linux OS ABI of the i386 back end: the extra register
// "orig_eax" and the kernel's layouts of the general-register block and
// of the signal context.
#ifndef DEBUGGER_I386_LINUX_TDEP_H
#define DEBUGGER_I386_LINUX_TDEP_H

#include "debugger/kivarch.h"

// "orig_eax": the system call the kernel would restart.
enum { I386_LINUX_ORIG_EAX_REGNUM = 41 };
enum { I386_LINUX_NUM_REGS = I386_LINUX_ORIG_EAX_REGNUM + 1 };

const char *i386_linux_reg_name(int regnum);
// Offsets of the raw registers in the kernel's 68-byte general-register
// block, -1 for registers it does not hold.
extern const int i386_linux_gregset_reg_offset[I386_LINUX_NUM_REGS];
// Offsets of registers 0-15 in the kernel's signal context.
extern const int i386_linux_sc_reg_offset[16];

void i386_linux_osabi_init(kivarch_info info, kivarch *arch);

void _initialize_i386_linux_tdep(void);

#endif
