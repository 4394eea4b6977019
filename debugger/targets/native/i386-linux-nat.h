// The i386 GNU/Linux native registers: moving the general, floating-point
// and SSE registers between the register cache and a stopped process or
// LWP with the ptrace register requests (one user-area word at a time when
// the kernel lacks them), the debug registers written into every LWP, and
// the thread-area callback of the thread-debugging library.
#ifndef DEBUGGER_I386_LINUX_NAT_H
#define DEBUGGER_I386_LINUX_NAT_H

#include "debugger/targets/inferior.h"
#include "utility/target-types.h"

// Sizes of the kernel's register blocks.
enum {
  I386_LINUX_GREGS_WORDS = 17,
  I386_LINUX_GREGS_SIZE = 4 * I386_LINUX_GREGS_WORDS,
  I386_LINUX_FSAVE_SIZE = 108,
  I386_LINUX_FXSAVE_SIZE = 512,
};

// ptrace requests (the i386 kernel's numbers).
enum {
  KIV_PTRACE_PEEKUSER = 3,
  KIV_PTRACE_POKEUSER = 6,
  KIV_PTRACE_GETREGS = 12,
  KIV_PTRACE_SETREGS = 13,
  KIV_PTRACE_GETFPREGS = 14,
  KIV_PTRACE_SETFPREGS = 15,
  KIV_PTRACE_GETFPXREGS = 18,
  KIV_PTRACE_SETFPXREGS = 19,
  KIV_PTRACE_GET_THREAD_AREA = 25,
  KIV_PTRACE_GETSIGINFO = 0x4202,
};

// Register number -> word of the user register block (-1: none).
extern const int i386_linux_regmap[];

// Cleared for good the first time the kernel answers EIO.
extern int have_ptrace_getregs;
extern int have_ptrace_getfpxregs;

void supply_gregset(const void *gregs);
void fill_gregset(void *gregs, int regno);
void supply_fpregset(const void *fpregs);
void fill_fpregset(void *fpregs, int regno);
void supply_fpxregset(const void *fpxregs);
void fill_fpxregset(void *fpxregs, int regno);

int cannot_fetch_register(int regno);
int cannot_store_register(int regno);
CORE_ADDR register_u_addr(CORE_ADDR blockend, int regnum);
int kernel_u_size(void);

void fetch_inferior_registers(int regno);
void store_inferior_registers(int regno);

// Debug registers through the user area (byte 252 + 4n).  Writes go to
// every LWP that i386_linux_iterate_lwps lists (the process alone when it
// is null), so that a watchpoint sees writes from any thread.
void i386_linux_dr_set_control(unsigned long control);
void i386_linux_dr_set_addr(int regnum, CORE_ADDR addr);
void i386_linux_dr_reset_addr(int regnum);
unsigned long i386_linux_dr_get_status(void);
// Whether the stopped thread's SIGTRAP came from a debug register.
int i386_linux_debug_trap(void);
// Installed by the LWP layer: calls FN with the id of every LWP.
extern void (*i386_linux_iterate_lwps)(void (*fn)(int lwpid, void *data), void *data);
// Writes the current debug-register mirror into a new LWP LWPID (the LWP
// layer calls it when it starts tracing a new thread).
void i386_linux_new_lwp(int lwpid);

// The thread-area base of LWP for descriptor IDX: 0 ok, 1 error.  The
// thread-debugging library looks it up by its C name.
struct ps_prochandle;
extern "C" int ps_get_thread_area(const struct ps_prochandle *ph, int lwpid, int idx, void **base);

void _initialize_i386_linux_nat(void);

#endif
