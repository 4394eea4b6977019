// The GNU/Linux OS ABI of the i386 back end: the extra register
// "orig_eax" and the kernel's layouts of the general-register block and
// of the signal context.
#ifndef DEBUGGER_I386_LINUX_TDEP_H
#define DEBUGGER_I386_LINUX_TDEP_H

#include <functional>

#include "debugger/base/kivarch.h"

// "orig_eax": the system call the kernel would restart.
enum { I386_LINUX_ORIG_EAX_REGNUM = 41 };
enum { I386_LINUX_NUM_REGS = I386_LINUX_ORIG_EAX_REGNUM + 1 };

const char *i386_linux_reg_name(int regnum);
// Offsets of the raw registers in the kernel's 68-byte general-register
// block, -1 for registers it does not hold.
extern const int i386_linux_gregset_reg_offset[I386_LINUX_NUM_REGS];
// Offsets of registers 0-15 in the kernel's signal context.
extern const int i386_linux_sc_reg_offset[16];

// Reads LEN bytes at ADDR into BUF; false when they cannot be read.
using i386_linux_code_reader = std::function<bool(CORE_ADDR addr, unsigned char *buf, int len)>;
// The start of the kernel's signal-return trampoline (popl %eax; movl
// $0x77,%eax; int $0x80) when PC lies on one of its instructions, else 0.
CORE_ADDR i386_linux_sigtramp_start(CORE_ADDR pc, const i386_linux_code_reader &read);
// The same for the real-time trampoline (movl $0xad,%eax; int $0x80).
CORE_ADDR i386_linux_rt_sigtramp_start(CORE_ADDR pc, const i386_linux_code_reader &read);

// The return path of the kernel's system-call entry (__kernel_vsyscall
// in the system-call page) at PC: an optional system-call instruction
// (int $0x80, or syscall/sysenter followed by int $0x80), then 1 to 4 pops
// of general registers and a ret.  Fills REGS with the popped registers in
// order and *RET_PC with the address of the ret; returns the number of
// pops, or -1 when the code at PC is not such a sequence.
enum { I386_LINUX_SYSCALL_MAX_POPS = 4 };
int i386_linux_syscall_return(CORE_ADDR pc, const i386_linux_code_reader &read,
                              int regs[I386_LINUX_SYSCALL_MAX_POPS], CORE_ADDR *ret_pc);

struct frame_info;
struct reggroup;
struct ptid_t;
int i386_linux_in_reggroup(kivarch *arch, int regnum, reggroup *group);
// Writes the pc of PTID and -1 to its orig_eax.
void i386_linux_set_pc(CORE_ADDR pc, const ptid_t &ptid);
int i386_linux_is_sigtramp(frame_info *next_frame);
// The address of the signal context a signal-trampoline frame saved.
CORE_ADDR i386_linux_sigcontext_at(frame_info *next_frame);
// Where stepping into the dynamic linker's symbol resolver at PC comes
// out (the caller's pc when PC is its "fixup"), else 0.
CORE_ADDR hostrt_skip_solib_resolver(kivarch *arch, CORE_ADDR pc);

void i386_linux_osabi_init(kivarch_info info, kivarch *arch);

void _initialize_i386_linux_tdep(void);

#endif
