/* Small routines shared by the launchers.  */
#include "launchers/launcher-util.h"

#include <stdlib.h>
#include <string.h>

char *invoked_name(const char *path)
{
  size_t end, start;
  char *name;

  if (!path || !*path)
    return strdup(".");
  end = strlen(path);
  while (end > 1 && path[end - 1] == '/')
    end--;
  start = end;
  while (start > 0 && path[start - 1] != '/')
    start--;
  if (start == end) /* the path is "/" or made of slashes */
    start = end - 1;
  name = malloc(end - start + 1);
  if (!name)
    return NULL;
  memcpy(name, path + start, end - start);
  name[end - start] = '\0';
  return name;
}
