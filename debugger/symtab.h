// Symbol lookup services of the symbol tables.
#ifndef DEBUGGER_SYMTAB_H
#define DEBUGGER_SYMTAB_H

#include "debugger/utils.h" // CORE_ADDR

struct kox_section;
struct minimal_symbol;

// The symbol names that begin with TEXT, each placed for WORD as the
// command completer does; a null-terminated array of fresh strings, or
// null.  The default completer of every command.
char **make_symbol_completion_list(char *text, char *word);

void _initialize_symtab(void);

// The minimal symbol with the highest address not above PC within SECTION
// (any section that contains PC when SECTION is null), or null.
minimal_symbol *lookup_minimal_symbol_by_pc_section(CORE_ADDR pc, kox_section *section);
minimal_symbol *lookup_minimal_symbol_by_pc(CORE_ADDR pc);

#endif
