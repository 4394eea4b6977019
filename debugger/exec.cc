// The executable file and its target.

#include "debugger/exec.h"

#include <fcntl.h>
#include <unistd.h>

#include "debugger/utils.h"

kox *exec_kox;

void refuse_object_file(const char *name, const char *what)
{
  int fd = open(name, O_RDONLY);
  if (fd < 0)
    perror_with_name(name);
  close(fd);
  error("%s: cannot load %s: object files cannot be read by this build.", name, what);
}

void exec_file_attach(char *name, int)
{
  if (name == nullptr)
    return;
  refuse_object_file(name, "the executable");
}
