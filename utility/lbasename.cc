// Taking the last component of a path without copying it.

#include "utility/lbasename.h"

#include <cstring>

const char *lbasename(const char *path)
{
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}
