// Symbol lookup services of the symbol tables.

#include "debugger/symtab.h"

#include "debugger/completer.h"
#include "debugger/kivtypes.h"

type *builtin_type_error;

char **make_symbol_completion_list(char *, char *)
{
  // No object file has been read, so no symbol can complete the text.
  return nullptr;
}

void _initialize_symtab(void)
{
  // Commands complete symbol names by default.
  symbol_completion_hook = make_symbol_completion_list;
  builtin_type_error = init_type(TYPE_CODE_ERROR, 0, 0, "<unknown type>", nullptr);
}

// No object file is read yet, so there are no minimal symbols to find.
minimal_symbol *lookup_minimal_symbol_by_pc_section(CORE_ADDR, kox_section *)
{
  return nullptr;
}

minimal_symbol *lookup_minimal_symbol_by_pc(CORE_ADDR pc)
{
  return lookup_minimal_symbol_by_pc_section(pc, nullptr);
}
