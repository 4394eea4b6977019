// The DWARF 1 reader: the entries of ".debug" and the line fragments of
// ".line" (DWARF version 1).  The ELF reader calls dwarf_build_psymtabs
// when a file has both sections and no DWARF 2.
#ifndef DEBUGGER_DWARFREAD_H
#define DEBUGGER_DWARFREAD_H

#include <cstdint>

struct objfile;

// Scans the whole ".debug" section (DBFOFF, DBFSIZE: its file offset and
// size) and makes one partial symtab per compilation unit; LNOFFSET and
// LNSIZE locate ".line".  A section the file does not hold is the error
// "can't read DWARF data from '%s'"; damaged entries are complaints.
void dwarf_build_psymtabs(objfile *objf, int mainline, int64_t dbfoff, uint32_t dbfsize,
                          int64_t lnoffset, uint32_t lnsize);

#endif
