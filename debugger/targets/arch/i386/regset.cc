// Register sets.

#include "debugger/targets/arch/i386/regset.h"

#include "debugger/base/kivarch.h"

// Allocates on the architecture's obstack, so the set needs no separate free; the zeroed memory
// leaves descr null.
regset *regset_alloc(kivarch *arch, supply_regset_ftype *supply, collect_regset_ftype *collect)
{
  regset *set = static_cast<regset *>(kivarch_obstack_zalloc(arch, sizeof(regset)));
  set->supply_regset = supply;
  set->collect_regset = collect;
  set->arch = arch;
  return set;
}
