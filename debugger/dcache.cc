// The data cache of target memory: creation and invalidation.

#include "debugger/dcache.h"

// Creates, empties and frees a cache whose lines sit in one array and are linked into lists.
// Creation relies on invalidation to build the free list, and last_cache follows the newest cache
// until that one is freed.
dcache_struct *target_dcache;
dcache_struct *last_cache;

dcache_struct *dcache_init(void)
{
  dcache_struct *dcache = static_cast<dcache_struct *>(xcalloc(1, sizeof(dcache_struct)));
  dcache->the_cache = static_cast<dcache_line *>(xcalloc(DCACHE_LINES, sizeof(dcache_line)));
  dcache_invalidate(dcache);
  last_cache = dcache;
  return dcache;
}

void dcache_free(dcache_struct *dcache)
{
  if (dcache == nullptr)
    return;
  if (last_cache == dcache)
    last_cache = nullptr;
  xfree(dcache->the_cache);
  xfree(dcache);
}

void dcache_invalidate(dcache_struct *dcache)
{
  dcache->free_head = nullptr;
  dcache->free_tail = nullptr;
  dcache->valid_head = nullptr;
  dcache->valid_tail = nullptr;
  // Relinks the lines in array order, whichever list held them before.
  for (int i = 0; i < DCACHE_LINES; i++) {
    dcache_line *line = &dcache->the_cache[i];
    line->next = nullptr;
    if (dcache->free_head == nullptr)
      dcache->free_head = line;
    else
      dcache->free_tail->next = line;
    dcache->free_tail = line;
  }
}
