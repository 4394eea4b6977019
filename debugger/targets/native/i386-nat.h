// The x86 hardware debug registers: a mirror of DR0-DR3, DR7 and DR6 that
// hands out the four address registers to watchpoints and hardware
// breakpoints, shares a register between requests for the same address and
// kind, and splits unaligned or long ranges into aligned pieces.  The
// mirror is written into the program through the low-level operations in
// i386_dr_low (installed by the operating-system layer, e.g. the Linux one
// in i386-linux-nat.cc).
#ifndef DEBUGGER_I386_NAT_H
#define DEBUGGER_I386_NAT_H

#include "utility/target-types.h"

// How the mirror reaches the program.  Each may be null: the mirror is then
// only kept, not written (get_status answers 0).
struct i386_dr_low_ops {
  void (*set_control)(unsigned long control);
  void (*set_addr)(int regnum, CORE_ADDR addr);
  void (*reset_addr)(int regnum);
  unsigned long (*get_status)(void);
  // Whether the stopped thread's trap came from a debug register (its
  // signal says so, whatever the status register still holds).
  int (*debug_trap)(void);
};
extern struct i386_dr_low_ops i386_dr_low;

// Number of address registers.
enum { DR_NADDR = 4 };

// Watch kinds as the breakpoint module passes them.
enum i386_watch_kind { hw_write = 0, hw_read = 1, hw_access = 2, hw_execute = 3 };

// The mirror (read-only for callers; tests and the "show" output use it).
extern CORE_ADDR dr_mirror[DR_NADDR];
extern int dr_ref_count[DR_NADDR];
extern unsigned long dr_control_mirror;
extern unsigned long dr_status_mirror;

// "maint set show-debug-regs".
extern int maint_show_dr;

void i386_cleanup_dregs(void);
int i386_insert_watchpoint(CORE_ADDR addr, int len, int type);
int i386_remove_watchpoint(CORE_ADDR addr, int len, int type);
int i386_region_ok_for_watchpoint(CORE_ADDR addr, int len);
int i386_stopped_data_address(CORE_ADDR *addr_p);
int i386_stopped_by_watchpoint(void);
// Whether a data watchpoint has been planted in this program: only then
// can a thread's trap be one of a watchpoint removed since.
bool i386_data_watchpoints_used(void);
int i386_stopped_by_hwbp(void);
int i386_insert_hw_breakpoint(CORE_ADDR addr, void *shadow);
int i386_remove_hw_breakpoint(CORE_ADDR addr, void *shadow);

void _initialize_i386_nat(void);

#endif
