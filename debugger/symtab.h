// Symbol lookup services of the symbol tables.
#ifndef DEBUGGER_SYMTAB_H
#define DEBUGGER_SYMTAB_H

// The symbol names that begin with TEXT, each placed for WORD as the
// command completer does; a null-terminated array of fresh strings, or
// null.  The default completer of every command.
char **make_symbol_completion_list(char *text, char *word);

void _initialize_symtab(void);

#endif
