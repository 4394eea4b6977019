// The i386 GNU/Linux native registers: see i386-linux-nat.h.
#include "debugger/targets/native/i386-linux-nat.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "debugger/targets/native/i386-nat.h"
#include "debugger/targets/arch/i386/i387-tdep.h"
#include "debugger/targets/native/inftarg.h"
#include "debugger/targets/native/linux-nat.h"
#include "debugger/base/kivarch.h"
#include "debugger/targets/regcache.h"
#include "debugger/base/utils.h"

// Moves registers between current_regcache and a stopped i386 process or LWP, and carries the
// debug-register mirror of i386-nat.cc into the program. Fetch and store pick a ptrace block
// request by register number; once have_ptrace_getregs is cleared, both go word by word through
// the user area instead. x87 and SSE state uses the larger fpx block first, with the plain
// floating-point block as its fallback. Debug-register writes run over the LWPs that
// i386_linux_iterate_lwps lists, while the status is read from the current thread alone.
// _initialize_i386_linux_nat has to run first, as it installs these routines in i386_dr_low and
// deprecated_child_ops.
const int i386_linux_regmap[] = {
    6,  1,  2,  0,  15, 5,  3,  4,  // eax ecx edx ebx esp ebp esi edi
    12, 14, 13, 16, 7,  8,  9,  10, // eip eflags cs ss ds es fs gs
    -1, -1, -1, -1, -1, -1, -1, -1, // st0-st7
    -1, -1, -1, -1, -1, -1, -1, -1, // x87 control
    -1, -1, -1, -1, -1, -1, -1, -1, // xmm0-xmm7
    -1,                             // mxcsr
    11,                             // orig_eax
};
// The table has 42 entries, so indexes 0 to 41 are valid and ORIG_EAX_REGNUM is the last of them.
enum { REGMAP_SIZE = sizeof i386_linux_regmap / sizeof i386_linux_regmap[0] };
// Numbers 0 to 15 are general registers and 16 to 40 are x87 and SSE state. orig_eax is a general
// register too, but sits after that range, so loops up to NUM_GREGS miss it and it needs its own
// step.
enum { ORIG_EAX_REGNUM = 41, NUM_GREGS = 16, FIRST_FP_REGNUM = 16, LAST_FP_REGNUM = 40 };
// Offset of DR0 in the user area.
enum { DR_USER_OFFSET = 252 };

int have_ptrace_getregs = 1;
int have_ptrace_getfpxregs = 1;
void (*i386_linux_iterate_lwps)(void (*fn)(int lwpid, void *data), void *data);

namespace {

int num_regs()
{
  return kivarch_num_regs(current_kivarch);
}

// The LWP id of inferior_ptid, or its pid when it has none.
int current_tid()
{
  int tid = ptid_get_lwp(inferior_ptid);
  return tid ? tid : ptid_get_pid(inferior_ptid);
}

bool is_greg(int regno)
{
  return (regno >= 0 && regno < NUM_GREGS) || regno == ORIG_EAX_REGNUM;
}
bool is_fpreg(int regno)
{
  return regno >= FIRST_FP_REGNUM && regno <= LAST_FP_REGNUM;
}

// One word at a time through the user area.
void fetch_register(int regno)
{
  // The word-by-word path is for kernels without the block request, so the flag must already be
  // cleared.
  kiv_assert(!have_ptrace_getregs);
  // A register with no user-area word, such as st0, is supplied as null instead of read: its map
  // entry of -1 would give the offset -4.
  if (i386_linux_regmap[regno] == -1) {
    regcache_raw_supply(current_regcache, regno, nullptr);
    return;
  }
  // PEEKUSER returns the word itself, so -1 can be real data. Only errno tells a failure, and only
  // if it was zero before the call.
  errno = 0;
  long val = call_ptrace(KIV_PTRACE_PEEKUSER, current_tid(), register_u_addr(0, regno), 0);
  if (errno != 0)
    error("Couldn't read register %s (#%d): %s.", kivarch_register_name(current_kivarch, regno),
          regno, safe_strerror(errno));
  // The cache takes raw bytes through a pointer, so the value is first cut to the 32 bits of the
  // register, whatever the width of long on the host.
  uint32_t word = (uint32_t)val;
  regcache_raw_supply(current_regcache, regno, &word);
}

void store_register(int regno)
{
  kiv_assert(!have_ptrace_getregs);
  // Skipping here lets a store of all registers pass over the floating-point ones instead of
  // stopping with an error.
  if (i386_linux_regmap[regno] == -1)
    return;
  uint32_t word = 0;
  regcache_raw_collect(current_regcache, regno, &word);
  errno = 0;
  call_ptrace(KIV_PTRACE_POKEUSER, current_tid(), register_u_addr(0, regno), (long)word);
  if (errno != 0)
    error("Couldn't write register %s (#%d): %s.", kivarch_register_name(current_kivarch, regno),
          regno, safe_strerror(errno));
}

void one_word_all(bool store)
{
  // Takes the smaller count: the architecture may define fewer registers than the table has, and a
  // number past the table would read beyond its end.
  int n = num_regs() < REGMAP_SIZE ? num_regs() : REGMAP_SIZE;
  for (int r = 0; r < n; r++)
    store ? store_register(r) : fetch_register(r);
}

// The block requests take the buffer in ptrace's data argument; the address argument is unused and
// stays 0.
long block_request(int request, int tid, void *block)
{
  return call_ptrace(request, tid, 0, (long)(uintptr_t)block);
}

// May return with nothing supplied: on EIO it clears have_ptrace_getregs, so a caller must test
// that flag afterwards and read through the user area.
void fetch_regs(int tid)
{
  uint32_t regs[I386_LINUX_GREGS_WORDS];
  if (block_request(KIV_PTRACE_GETREGS, tid, regs) < 0) {
    if (errno == EIO) {
      // The kernel lacks the request: use the user area from now on.
      have_ptrace_getregs = 0;
      return;
    }
    perror_with_name("Couldn't get registers");
  }
  supply_gregset(regs);
}

// SETREGS writes the whole block. The current values are read first and fill_gregset replaces just
// REGNO (or all for -1); without that read, the other registers would be set from uninitialized
// stack memory.
void store_regs(int tid, int regno)
{
  uint32_t regs[I386_LINUX_GREGS_WORDS];
  if (block_request(KIV_PTRACE_GETREGS, tid, regs) < 0)
    perror_with_name("Couldn't get registers");
  fill_gregset(regs, regno);
  if (block_request(KIV_PTRACE_SETREGS, tid, regs) < 0)
    perror_with_name("Couldn't write registers");
}

void fetch_fpregs(int tid)
{
  alignas(16) unsigned char fp[I386_LINUX_FSAVE_SIZE];
  if (block_request(KIV_PTRACE_GETFPREGS, tid, fp) < 0)
    perror_with_name("Couldn't get floating point status");
  supply_fpregset(fp);
}

// Read, change and write back, as in store_regs, because this request also replaces the whole
// block.
void store_fpregs(int tid, int regno)
{
  alignas(16) unsigned char fp[I386_LINUX_FSAVE_SIZE];
  if (block_request(KIV_PTRACE_GETFPREGS, tid, fp) < 0)
    perror_with_name("Couldn't get floating point status");
  fill_fpregset(fp, regno);
  if (block_request(KIV_PTRACE_SETFPREGS, tid, fp) < 0)
    perror_with_name("Couldn't write floating point status");
}

// 1 when done, 0 when the kernel lacks the request (now remembered).
int fetch_fpxregs(int tid)
{
  if (!have_ptrace_getfpxregs)
    return 0;
  alignas(16) unsigned char fpx[I386_LINUX_FXSAVE_SIZE];
  if (block_request(KIV_PTRACE_GETFPXREGS, tid, fpx) < 0) {
    if (errno == EIO) {
      have_ptrace_getfpxregs = 0;
      return 0;
    }
    perror_with_name("Couldn't read floating-point and SSE registers");
  }
  supply_fpxregset(fpx);
  return 1;
}

// The read doubles as the probe for kernel support, so an EIO is seen before anything has been
// written and the caller can still fall back to store_fpregs. Once the read has worked, a failing
// write is an error and not a reason to fall back.
int store_fpxregs(int tid, int regno)
{
  if (!have_ptrace_getfpxregs)
    return 0;
  alignas(16) unsigned char fpx[I386_LINUX_FXSAVE_SIZE];
  if (block_request(KIV_PTRACE_GETFPXREGS, tid, fpx) < 0) {
    if (errno == EIO) {
      have_ptrace_getfpxregs = 0;
      return 0;
    }
    perror_with_name("Couldn't read floating-point and SSE registers");
  }
  fill_fpxregset(fpx, regno);
  if (block_request(KIV_PTRACE_SETFPXREGS, tid, fpx) < 0)
    perror_with_name("Couldn't write floating-point and SSE registers");
  return 1;
}

} // namespace

// Expects a block of at least 17 words, since ss lives in word 16. Each register is found at 4
// times its map entry: eax maps to word 6, so it is taken from byte 24.
void supply_gregset(const void *gregs)
{
  const unsigned char *b = (const unsigned char *)gregs;
  for (int r = 0; r < NUM_GREGS; r++)
    regcache_raw_supply(current_regcache, r, b + 4 * i386_linux_regmap[r]);
  // Register 41 exists only when the architecture defines at least 42 registers; otherwise the
  // cache has no place for it.
  if (num_regs() > ORIG_EAX_REGNUM)
    regcache_raw_supply(current_regcache, ORIG_EAX_REGNUM,
                        b + 4 * i386_linux_regmap[ORIG_EAX_REGNUM]);
}

// Copies one register from the cache into the block, or all general ones for -1. Other words keep
// what the caller put there, which store_regs relies on. A floating-point number changes nothing.
void fill_gregset(void *gregs, int regno)
{
  unsigned char *b = (unsigned char *)gregs;
  for (int r = 0; r < NUM_GREGS; r++)
    if (regno == -1 || regno == r)
      regcache_raw_collect(current_regcache, r, b + 4 * i386_linux_regmap[r]);
  if ((regno == -1 || regno == ORIG_EAX_REGNUM) && num_regs() > ORIG_EAX_REGNUM)
    regcache_raw_collect(current_regcache, ORIG_EAX_REGNUM,
                         b + 4 * i386_linux_regmap[ORIG_EAX_REGNUM]);
}

// The -1 supplies the whole block to the cache, even when the caller wanted a single register.
void supply_fpregset(const void *fpregs)
{
  i387_supply_fsave(current_regcache, -1, fpregs);
}
void fill_fpregset(void *fpregs, int regno)
{
  i387_fill_fsave(fpregs, regno);
}
void supply_fpxregset(const void *fpxregs)
{
  i387_supply_fxsave(current_regcache, -1, fpxregs);
}
void fill_fpxregset(void *fpxregs, int regno)
{
  i387_fill_fxsave(fpxregs, regno);
}

// The answer depends on the mode. While the block requests work, each register in range can be
// fetched; after the fallback, those without a user-area word cannot. For st0 (16) it changes from
// 0 to 1.
int cannot_fetch_register(int regno)
{
  kiv_assert(regno >= 0 && regno < num_regs());
  return !have_ptrace_getregs && (regno >= REGMAP_SIZE || i386_linux_regmap[regno] == -1);
}

int cannot_store_register(int regno)
{
  return cannot_fetch_register(regno);
}

// Turns a register number into a byte offset: eip is register 8, maps to word 12 and so gives 48
// with a BLOCKEND of 0. Nothing is checked here, so REGNUM must be inside the table and have an
// entry other than -1.
CORE_ADDR register_u_addr(CORE_ADDR blockend, int regnum)
{
  return blockend + 4 * i386_linux_regmap[regnum];
}

int kernel_u_size(void)
{
  return 284;
}

// REGNO is one register or -1 for all. A request for one register still refreshes its whole block
// in the cache when a block request is used.
void fetch_inferior_registers(int regno)
{
  if (!have_ptrace_getregs) {
    if (regno == -1)
      one_word_all(false);
    else if (regno >= 0 && regno < REGMAP_SIZE)
      fetch_register(regno);
    else
      internal_error(__FILE__, __LINE__, "Got request for bad register number %d.", regno);
    return;
  }
  int tid = current_tid();
  if (regno == -1) {
    fetch_regs(tid);
    // fetch_regs may just have found the request lacking and supplied nothing, so the flag is
    // tested again. The word-by-word pass then covers the full range, and the floating-point
    // requests are not tried.
    if (!have_ptrace_getregs) {
      one_word_all(false);
      return;
    }
    if (!fetch_fpxregs(tid))
      fetch_fpregs(tid);
    return;
  }
  if (is_greg(regno)) {
    fetch_regs(tid);
    // The same late switch for a single register: it has not been supplied yet if the flag was
    // cleared a moment ago.
    if (!have_ptrace_getregs)
      fetch_register(regno);
    return;
  }
  if (is_fpreg(regno)) {
    // The fpx block comes first because it also holds the xmm registers and mxcsr, which the older
    // block does not have.
    if (!fetch_fpxregs(tid))
      fetch_fpregs(tid);
    return;
  }
  internal_error(__FILE__, __LINE__, "Got request for bad register number %d.", regno);
}

// Writes cache values to the thread, with the same choice of path as the fetch. For one register,
// the rest of its block is written back as just read from the kernel.
void store_inferior_registers(int regno)
{
  if (!have_ptrace_getregs) {
    if (regno == -1)
      one_word_all(true);
    else if (regno >= 0 && regno < REGMAP_SIZE)
      store_register(regno);
    else
      internal_error(__FILE__, __LINE__, "Got request to store bad register number %d.", regno);
    return;
  }
  int tid = current_tid();
  if (regno == -1) {
    store_regs(tid, -1);
    if (!store_fpxregs(tid, -1))
      store_fpregs(tid, -1);
    return;
  }
  if (is_greg(regno)) {
    store_regs(tid, regno);
    return;
  }
  if (is_fpreg(regno)) {
    if (!store_fpxregs(tid, regno))
      store_fpregs(tid, regno);
    return;
  }
  internal_error(__FILE__, __LINE__, "Got request to store bad register number %d.", regno);
}

namespace {

// Packs offset and value behind the single data pointer of the LWP iterator. It lives on the
// caller's stack, so the pointer is good only during the call.
struct dr_write {
  int offset;
  unsigned long value;
};

void poke_dr(int tid, void *data)
{
  dr_write *w = (dr_write *)data;
  errno = 0;
  call_ptrace(KIV_PTRACE_POKEUSER, tid, w->offset, (long)w->value);
  if (errno != 0)
    perror_with_name("Couldn't write debug register");
}

// Writes one debug register into every LWP of the program.
void write_dr(int regnum, unsigned long value)
{
  // Debug registers are consecutive 4-byte words: DR7 is at 252 + 4 * 7 = 280.
  dr_write w = {DR_USER_OFFSET + 4 * regnum, value};
  if (i386_linux_iterate_lwps)
    i386_linux_iterate_lwps(poke_dr, &w);
  else
    poke_dr(ptid_get_pid(inferior_ptid), &w);
}

enum { DR_CONTROL = 7, DR_STATUS = 6, DR_FIRSTADDR = 0, DR_LASTADDR = 3 };

} // namespace

void i386_linux_dr_set_control(unsigned long control)
{
  write_dr(DR_CONTROL, control);
}

void i386_linux_dr_set_addr(int regnum, CORE_ADDR addr)
{
  // Only numbers 0 to 3 are address registers; 6 or 7 would overwrite the status or the control
  // register.
  kiv_assert(regnum >= 0 && regnum <= DR_LASTADDR - DR_FIRSTADDR);
  write_dr(DR_FIRSTADDR + regnum, addr);
}

// Clears just the address. Whether the slot is enabled is held in DR7, which remove_aligned
// updates before it gets here.
void i386_linux_dr_reset_addr(int regnum)
{
  i386_linux_dr_set_addr(regnum, 0);
}

unsigned long i386_linux_dr_get_status(void)
{
  // The status of the thread that stopped.
  errno = 0;
  // A failed read answers 0, which callers see as no slot having triggered.
  long v = call_ptrace(KIV_PTRACE_PEEKUSER, current_tid(), DR_USER_OFFSET + 4 * DR_STATUS, 0);
  if (errno != 0)
    return 0;
  // Going through 32 bits stops a set top bit from being sign-extended where long is wider.
  return (unsigned long)(uint32_t)v;
}

// Whether the SIGTRAP stop of LWPID came from a debug register, by the
// code of its signal.  Only asked once a data watchpoint has been planted:
// before that no trap is one of a watchpoint, and every step's trap would
// pay for the question.
static int trap_from_debug_register(int lwpid)
{
  if (!i386_data_watchpoints_used())
    return 0;
  // The kernel's signal record: number, error, code, then the rest.
  struct {
    // Three words and the 29 after them make 128 bytes, the size of the record the kernel copies
    // out; a shorter buffer would be overrun.
    int32_t signo, error, code;
    int32_t rest[29];
  } info = {};
  const int32_t trap_signal = 5, hardware_trap = 4;
  errno = 0;
  call_ptrace(KIV_PTRACE_GETSIGINFO, lwpid, 0, (long)(uintptr_t)&info);
  if (errno != 0)
    return 0;
  return info.signo == trap_signal && info.code == hardware_trap;
}

// Asks the LWP layer, which gets trap_from_debug_register through the hook set in
// _initialize_i386_linux_nat.
int i386_linux_debug_trap(void)
{
  return linux_nat_stopped_by_debug_register(current_tid());
}

// Copies the slots in use into one more thread; otherwise watchpoints planted earlier would miss
// its accesses.
void i386_linux_new_lwp(int lwpid)
{
  // Addresses first, so that the control register never enables a stale one.
  for (int i = 0; i < DR_NADDR; i++) {
    dr_write w = {DR_USER_OFFSET + 4 * i, dr_mirror[i]};
    poke_dr(lwpid, &w);
  }
  dr_write c = {DR_USER_OFFSET + 4 * DR_CONTROL, dr_control_mirror};
  poke_dr(lwpid, &c);
}

int ps_get_thread_area(const struct ps_prochandle *, int lwpid, int idx, void **base)
{
  // The kernel fills four words: entry number, base address, limit and flags. Word 1 is therefore
  // the base. On failure *BASE is left untouched.
  uint32_t desc[4];
  if (call_ptrace(KIV_PTRACE_GET_THREAD_AREA, lwpid, (CORE_ADDR)idx, (long)(uintptr_t)desc) < 0)
    return 1; // PS_ERR
  *base = (void *)(uintptr_t)desc[1];
  return 0; // PS_OK
}

void _initialize_i386_linux_nat(void)
{
  i386_dr_low.set_control = i386_linux_dr_set_control;
  i386_dr_low.set_addr = i386_linux_dr_set_addr;
  i386_dr_low.reset_addr = i386_linux_dr_reset_addr;
  i386_dr_low.get_status = i386_linux_dr_get_status;
  i386_dr_low.debug_trap = i386_linux_debug_trap;
  linux_nat_trap_from_debug_register = trap_from_debug_register;
  deprecated_child_ops.to_fetch_registers = fetch_inferior_registers;
  deprecated_child_ops.to_store_registers = store_inferior_registers;
  // A newly started program has no debug registers set, so the mirror is emptied to match and
  // slots of the previous run are not taken for live ones.
  add_child_post_startup_hook([](ptid_t) { i386_cleanup_dregs(); });
  // Hardware watchpoints and breakpoints through the debug registers.
  deprecated_child_ops.to_can_use_hw_breakpoint = [](int, int, int) { return 1; };
  deprecated_child_ops.to_insert_hw_breakpoint = [](CORE_ADDR addr, unsigned char *shadow) {
    return i386_insert_hw_breakpoint(addr, shadow);
  };
  deprecated_child_ops.to_remove_hw_breakpoint = [](CORE_ADDR addr, unsigned char *shadow) {
    return i386_remove_hw_breakpoint(addr, shadow);
  };
  deprecated_child_ops.to_insert_watchpoint = i386_insert_watchpoint;
  deprecated_child_ops.to_remove_watchpoint = i386_remove_watchpoint;
  deprecated_child_ops.to_stopped_by_watchpoint = i386_stopped_by_watchpoint;
  deprecated_child_ops.to_stopped_data_address = [](target_struct *, CORE_ADDR *addr_p) {
    return i386_stopped_data_address(addr_p);
  };
  // Only a length is asked here: answer for the best-aligned start.
  deprecated_child_ops.to_region_size_ok_for_hw_watchpoint = [](int len) {
    // From address 0, 16 bytes fit in four pieces and 17 do not. A yes is no promise for other
    // starts: 16 bytes from address 1 split into 1, 2, 4, 4, 4 and 1.
    return i386_region_ok_for_watchpoint(0, len);
  };
}
