// Function bounds.  This first slice answers from the minimal symbols: the
// function is the minimal symbol at or before the address, and it ends at
// the next minimal symbol above it in the same object-file section, or at
// the end of that section.

#include "debugger/blockframe.h"

#include "debugger/minsyms.h"
#include "debugger/objfiles.h"
#include "debugger/symtab.h"

// The object file whose (sorted) minimal-symbol table holds MSYM.
static objfile *objfile_of_msymbol(const minimal_symbol *msym)
{
  objfile *objf;
  ALL_OBJFILES(objf)
  {
    if (objf->msymbols != nullptr && msym >= objf->msymbols &&
        msym < objf->msymbols + objf->minimal_symbol_count)
      return objf;
  }
  return nullptr;
}

int find_pc_partial_function(CORE_ADDR pc, const char **name, CORE_ADDR *address,
                             CORE_ADDR *endaddr)
{
  objfile_section *section = find_pc_section(pc);
  minimal_symbol *msym =
      lookup_minimal_symbol_by_pc_section(pc, section ? section->the_kox_section : nullptr);
  if (msym == nullptr || section == nullptr) {
    // An address outside every object-file section is in no function,
    // even when a symbol precedes it.
    if (name != nullptr)
      *name = nullptr;
    if (address != nullptr)
      *address = 0;
    if (endaddr != nullptr)
      *endaddr = 0;
    return 0;
  }

  CORE_ADDR low = SYMBOL_VALUE_ADDRESS(msym);
  CORE_ADDR high = section->endaddr;
  // The following symbols are sorted by address: the first one at another
  // address inside the same section ends the function.
  if (objfile *objf = objfile_of_msymbol(msym)) {
    minimal_symbol *end = objf->msymbols + objf->minimal_symbol_count;
    for (minimal_symbol *m = msym + 1; m < end && SYMBOL_LINKAGE_NAME(m) != nullptr; m++) {
      CORE_ADDR a = SYMBOL_VALUE_ADDRESS(m);
      if (a != low && a >= section->addr && a < section->endaddr) {
        if (a < high)
          high = a;
        break;
      }
    }
  }
  if (name != nullptr)
    *name = SYMBOL_LINKAGE_NAME(msym);
  if (address != nullptr)
    *address = low;
  if (endaddr != nullptr)
    *endaddr = high;
  return 1;
}
