// Core files.

#include "debugger/corefile.h"

#include "debugger/symfile.h"
#include "debugger/utils.h"

kox *core_kox;

void core_file_command(char *name, int)
{
  if (name == nullptr)
    error("No core file now.");
  refuse_object_file(name, "the core file");
}
