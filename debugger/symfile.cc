// Reading symbol files.

#include "debugger/symfile.h"

#include "debugger/exec.h"
#include "debugger/utils.h"

void symbol_file_add_main(char *name, int)
{
  refuse_object_file(name, "its symbols");
}
