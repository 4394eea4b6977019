// The reader of ECOFF symbolic debugging information (the "mdebug"
// tables), from an ECOFF file or from the ".mdebug" section of an ELF
// file: minimal symbols from the external symbols, one partial symtab per
// file descriptor, and their expansion into full symtabs with types, blocks
// and packed line numbers.
#ifndef DEBUGGER_MDEBUGREAD_H
#define DEBUGGER_MDEBUGREAD_H

#include "debugger/base/utils.h" // CORE_ADDR
#include "debugger/symbols/readers/mdebug/mdebug-format.h"

struct objfile;
struct kox_section;
struct symbol;
struct partial_symtab;

// Minimal symbols and partial symtabs of OBJF from the tables INFO, whose
// external records SWAP converts.
void mdebug_build_psymtabs(objfile *objf, const ecoff_debug_swap *swap, ecoff_debug_info *info);

// The same for the ".mdebug" section SEC of an ELF file: the tables are
// loaded first; tables that cannot be loaded are an error naming the file.
void elfmdebug_build_psymtabs(objfile *objf, const ecoff_debug_swap *swap, kox_section *sec);

// The swap table for an ".mdebug" section of ABFD (by the file's byte
// order).
const ecoff_debug_swap *elf_mdebug_swap_table(const kox *abfd);

// Moves the procedure information that SYM's value points to by DELTA.
void ecoff_relocate_efi(symbol *sym, CORE_ADDR delta);

void _initialize_mdebugread(void);

#endif
