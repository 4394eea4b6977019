// Source file, function and line of an address from DWARF version 1
// (".debug" entries and ".line" tables).
#ifndef KOX_DWARF1_H
#define KOX_DWARF1_H

#include "kox/kox.h"

bool _kox_dwarf1_find_nearest_line(kox *abfd, kox_section *section, kox_symbol **symbols,
                                   kox_vma offset, const char **filename_ptr,
                                   const char **functionname_ptr, unsigned *linenumber_ptr);

#endif
