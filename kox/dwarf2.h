// Source file, function and line of an address from DWARF 2 line programs
// and subprogram entries; a light reader of its own, separate from the
// debugger's full DWARF reader.
#ifndef KOX_DWARF2_H
#define KOX_DWARF2_H

#include "kox/kox.h"

bool _kox_dwarf2_find_nearest_line(kox *abfd, kox_section *section, kox_symbol **symbols,
                                   kox_vma offset, const char **filename_ptr,
                                   const char **functionname_ptr, unsigned *linenumber_ptr,
                                   unsigned addr_size, void **pinfo);

#endif
