// The executable file and its target.

#include "debugger/exec.h"

#include "debugger/symfile.h"

kox *exec_kox;

void exec_file_attach(char *name, int)
{
  if (name == nullptr)
    return;
  refuse_object_file(name, "the executable");
}

void reopen_exec_file(void)
{
  // This build never keeps an executable open (exec_file_attach refuses
  // object files), so there is nothing to reopen.
}
