// Function bounds.  This first slice answers from the minimal symbols: the
// function is the text symbol at or before the address, and it ends at its
// recorded size or else at the next symbol above it in the same section
// (at the section's end when none follows).

#include "debugger/blockframe.h"

#include "debugger/minsyms.h"
#include "debugger/objfiles.h"
#include "debugger/symtab.h"

// The lowest minimal-symbol address above START within [START, LIMIT).
static CORE_ADDR next_symbol_address(CORE_ADDR start, CORE_ADDR limit)
{
  CORE_ADDR best = limit;
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    if (objf->msymbols == nullptr)
      continue;
    for (int i = 0; i < objf->minimal_symbol_count; i++) {
      CORE_ADDR a = SYMBOL_VALUE_ADDRESS(&objf->msymbols[i]);
      if (a > start && a < best)
        best = a;
    }
  }
  return best;
}

int find_pc_partial_function(CORE_ADDR pc, const char **name, CORE_ADDR *address,
                             CORE_ADDR *endaddr)
{
  minimal_symbol *msym = lookup_minimal_symbol_by_pc(pc);
  if (msym == nullptr)
    return 0;
  objfile_section *section = find_pc_section(pc);
  CORE_ADDR start = SYMBOL_VALUE_ADDRESS(msym);
  CORE_ADDR limit = section != nullptr ? section->endaddr : CORE_ADDR(-1);
  CORE_ADDR end;
  if (MSYMBOL_SIZE(msym) != 0 && start + MSYMBOL_SIZE(msym) > pc)
    end = start + MSYMBOL_SIZE(msym);
  else
    end = next_symbol_address(start, limit);
  if (end <= pc)
    return 0;
  if (name != nullptr)
    *name = SYMBOL_LINKAGE_NAME(msym);
  if (address != nullptr)
    *address = start;
  if (endaddr != nullptr)
    *endaddr = end;
  return 1;
}
