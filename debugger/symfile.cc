// Reading symbol files.

#include "debugger/symfile.h"

#include <fcntl.h>
#include <unistd.h>

#include "debugger/utils.h"

int currently_reading_symtab = 0;

void refuse_object_file(const char *name, const char *what)
{
  int fd = open(name, O_RDONLY);
  if (fd < 0)
    perror_with_name(name);
  close(fd);
  error("%s: cannot load %s: object files cannot be read by this build.", name, what);
}

void symbol_file_add_main(char *name, int)
{
  refuse_object_file(name, "its symbols");
}
