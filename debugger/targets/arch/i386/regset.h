// Register sets: how a block of register bytes (a core-file section, a
// ptrace buffer) is supplied to a register cache or collected from one.
// An architecture hands them out through its regset_from_core_section
// method; the core-file target and the native register transfer use them.
#ifndef DEBUGGER_REGSET_H
#define DEBUGGER_REGSET_H

#include <cstddef>

struct kivarch;
struct regcache;
struct regset;

// Copies register REGNUM (-1: every register the set holds) from the
// LEN-byte block REGS into REGCACHE.
typedef void supply_regset_ftype(const regset *regset, regcache *regcache, int regnum,
                                 const void *regs, size_t len);
// Copies register REGNUM (-1: every register the set holds) from REGCACHE
// into the LEN-byte block REGS; bytes of other registers stay as they are.
typedef void collect_regset_ftype(const regset *regset, const regcache *regcache, int regnum,
                                  void *regs, size_t len);

struct regset {
  // Private data of the back end; null from regset_alloc.
  const void *descr;
  supply_regset_ftype *supply_regset;
  collect_regset_ftype *collect_regset;
  kivarch *arch;
};

// A new register set on ARCH's obstack.
regset *regset_alloc(kivarch *arch, supply_regset_ftype *supply, collect_regset_ftype *collect);

#endif
