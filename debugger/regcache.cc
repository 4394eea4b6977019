// The register cache: invalidation of the live cache.

#include "debugger/regcache.h"

ptid_t cached_registers_ptid = {-1, 0, 0};
void (*deprecated_registers_changed_hook)(void);

void registers_changed(void)
{
  cached_registers_ptid = minus_one_ptid;
  if (deprecated_registers_changed_hook != nullptr)
    deprecated_registers_changed_hook();
}
