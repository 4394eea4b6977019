/*
 * Runs an optional hook, then ends the process through std::exit.
 */
#include "utility/xexit.h"

#include <cstdlib>

void (*_xexit_cleanup)() = nullptr;

void xexit(int status)
{
  if (_xexit_cleanup != nullptr)
    _xexit_cleanup();
  std::exit(status);
}
