// Memory regions and memory breakpoints.

#include "debugger/memattr.h"

const mem_attrib default_mem_attrib = {MEM_RW, MEM_WIDTH_UNSPECIFIED, 0, 0, 0};
mem_region *mem_region_chain;

mem_region *lookup_mem_region(CORE_ADDR addr)
{
  static mem_region region;
  CORE_ADDR lo = 0;
  CORE_ADDR hi = ~(CORE_ADDR)0;
  for (mem_region *m = mem_region_chain; m != nullptr; m = m->next) {
    if (!m->enabled_p)
      continue;
    if (addr >= m->lo && (addr < m->hi || m->hi == 0))
      return m;
    // Narrow the gap around ADDR to the nearest regions on either side.
    if (addr >= m->hi && lo < m->hi)
      lo = m->hi;
    if (addr <= m->lo && hi > m->lo)
      hi = m->lo;
  }
  region.next = nullptr;
  region.lo = lo;
  region.hi = hi;
  region.number = 0;
  region.enabled_p = 1;
  region.attrib = default_mem_attrib;
  return &region;
}

// The breakpoint instruction comes from the architecture vector, which
// does not describe one yet; without it a software breakpoint cannot be
// planted.
int memory_insert_breakpoint(CORE_ADDR, unsigned char *)
{
  error("Software breakpoints not implemented for this target.");
}

int memory_remove_breakpoint(CORE_ADDR, unsigned char *)
{
  error("Software breakpoints not implemented for this target.");
}
