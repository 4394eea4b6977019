// strerror that never hands back null or a text for an unknown number
// dressed up as a real one.

#include "utility/xstrerror.h"

#include <cstdio>
#include <cstring>

const char *xstrerror(int errnum)
{
  // strerror itself describes any number ("Unknown error N"), so ask the
  // table of known descriptions whether the number is one of them.
  if (strerrordesc_np(errnum) != nullptr) {
    const char *text = std::strerror(errnum);
    if (text != nullptr)
      return text;
  }
  static char buffer[48];
  std::snprintf(buffer, sizeof buffer, "undocumented error #%d", errnum);
  return buffer;
}
