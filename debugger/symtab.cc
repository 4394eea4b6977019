// Symbol lookup services of the symbol tables.

#include "debugger/symtab.h"

#include "debugger/completer.h"

char **make_symbol_completion_list(char *, char *)
{
  // No object file has been read, so no symbol can complete the text.
  return nullptr;
}

void _initialize_symtab(void)
{
  // Commands complete symbol names by default.
  symbol_completion_hook = make_symbol_completion_list;
}
