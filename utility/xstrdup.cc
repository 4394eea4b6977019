/*
 * Measures the string, then leaves allocation and copying to savestring.
 */
#include "utility/xstrdup.h"

#include "utility/xmalloc.h"

#include <cstring>

char *xstrdup(const char *s)
{
  return savestring(s, std::strlen(s));
}
