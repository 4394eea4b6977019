// Symbol lookup services of the symbol tables.

#include "debugger/symtab.h"

char **make_symbol_completion_list(char *, char *)
{
  // No object file has been read, so no symbol can complete the text.
  return nullptr;
}
