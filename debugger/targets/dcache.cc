// The data cache of target memory: 64 lines of 32 bytes, first in first
// out.  A transfer goes byte by byte through the lines; a line missing a
// byte is read from the target whole, region by region; written bytes are
// sent to the target before the transfer returns.

#include "debugger/targets/dcache.h"

#include <cstring>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/memattr.h"
#include "debugger/targets/target.h"
#include "debugger/base/ui/ui-file.h"

dcache_struct *target_dcache;
dcache_struct *last_cache;
int remote_dcache;

static CORE_ADDR line_base(CORE_ADDR addr)
{
  return addr & ~(CORE_ADDR)(DCACHE_LINE_SIZE - 1);
}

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
  // Every line taken goes to the valid list and leaves it only to be taken
  // again: with none valid and the free list built, nothing was cached
  // since the last invalidation (every resume invalidates, most steps read
  // no memory).
  if (dcache->valid_head == nullptr && dcache->free_head != nullptr)
    return;
  dcache->free_head = nullptr;
  dcache->free_tail = nullptr;
  dcache->valid_head = nullptr;
  dcache->valid_tail = nullptr;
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

dcache_line *dcache_find_line(dcache_struct *dcache, CORE_ADDR addr)
{
  CORE_ADDR base = line_base(addr);
  for (dcache_line *line = dcache->valid_head; line != nullptr; line = line->next)
    if (line->addr == base) {
      line->refs++;
      return line;
    }
  return nullptr;
}

// The length of the chunk of LINE from OFFSET that lies in REGION.
static int region_chunk(const mem_region *region, CORE_ADDR addr, int offset)
{
  int rest = DCACHE_LINE_SIZE - offset;
  if (region->hi == 0 || (uint64_t)region->hi >= (uint64_t)addr + rest)
    return rest;
  return (int)(region->hi - addr);
}

// Transfers LEN bytes with REGION's attributes until all are done: 1, or
// 0 when the target transferred nothing.
static int xfer_all(CORE_ADDR addr, unsigned char *buf, int len, int write, mem_region *region)
{
  while (len > 0) {
    int res = do_xfer_memory(addr, buf, len, write, &region->attrib);
    if (res <= 0)
      return 0;
    if (res > len)
      res = len;
    addr += res;
    buf += res;
    len -= res;
  }
  return 1;
}

int dcache_flush_line(dcache_struct *, dcache_line *line)
{
  if (!line->anydirty)
    return 1;
  int offset = 0;
  while (offset < DCACHE_LINE_SIZE) {
    CORE_ADDR addr = line->addr + offset;
    mem_region *region = lookup_mem_region(addr);
    int chunk = region_chunk(region, addr, offset);
    if (chunk <= 0)
      chunk = 1;
    if (!region->attrib.cache || region->attrib.mode == MEM_RO) {
      // Not the cache's to write: the bytes are dropped, not left dirty
      // to surface in a later write-back.
      for (int i = offset; i < offset + chunk; i++)
        if (line->state[i] == ENTRY_DIRTY)
          line->state[i] = ENTRY_INVALID;
      offset += chunk;
      continue;
    }
    int end = offset + chunk;
    while (offset < end) {
      if (line->state[offset] != ENTRY_DIRTY) {
        offset++;
        continue;
      }
      int run = 0;
      while (offset + run < end && line->state[offset + run] == ENTRY_DIRTY)
        run++;
      if (!xfer_all(line->addr + offset, &line->data[offset], run, 1, region))
        return 0;
      memset(&line->state[offset], ENTRY_VALID, run);
      offset += run;
    }
  }
  line->anydirty = 0;
  return 1;
}

int dcache_fill_line(dcache_struct *dcache, dcache_line *line)
{
  if (line->anydirty && !dcache_flush_line(dcache, line))
    return 0;
  int offset = 0;
  while (offset < DCACHE_LINE_SIZE) {
    CORE_ADDR addr = line->addr + offset;
    mem_region *region = lookup_mem_region(addr);
    int chunk = region_chunk(region, addr, offset);
    if (chunk <= 0)
      chunk = 1;
    if (!region->attrib.cache || region->attrib.mode == MEM_WO) {
      // Bytes the cache may not hold stay invalid: a read of them goes to
      // the target directly instead of returning bytes never read.
      memset(&line->state[offset], ENTRY_INVALID, chunk);
    } else {
      if (!xfer_all(addr, &line->data[offset], chunk, 0, region))
        return 0;
      memset(&line->state[offset], ENTRY_VALID, chunk);
    }
    offset += chunk;
  }
  line->anydirty = 0;
  return 1;
}

// Unlinks LINE, the head of the valid list.
static void pop_valid_head(dcache_struct *dcache)
{
  dcache_line *line = dcache->valid_head;
  dcache->valid_head = line->next;
  if (dcache->valid_head == nullptr)
    dcache->valid_tail = nullptr;
  line->next = nullptr;
}

dcache_line *dcache_take_line(dcache_struct *dcache, CORE_ADDR addr)
{
  dcache_line *line = dcache->free_head;
  if (line != nullptr) {
    dcache->free_head = line->next;
    if (dcache->free_head == nullptr)
      dcache->free_tail = nullptr;
  } else {
    line = dcache->valid_head;
    if (!dcache_flush_line(dcache, line))
      return nullptr;
    pop_valid_head(dcache);
  }

  line->next = nullptr;
  line->refs = 0;
  line->addr = line_base(addr);
  line->anydirty = 0;
  memset(line->state, ENTRY_INVALID, sizeof line->state);

  if (dcache->valid_tail == nullptr)
    dcache->valid_head = line;
  else
    dcache->valid_tail->next = line;
  dcache->valid_tail = line;
  return line;
}

int dcache_read_byte(dcache_struct *dcache, CORE_ADDR addr, unsigned char *ptr)
{
  dcache_line *line = dcache_find_line(dcache, addr);
  if (line == nullptr && (line = dcache_take_line(dcache, addr)) == nullptr)
    return 0;
  int offset = (int)(addr - line->addr);
  if (line->state[offset] == ENTRY_INVALID) {
    if (!dcache_fill_line(dcache, line))
      return 0;
    if (line->state[offset] == ENTRY_INVALID) {
      // A byte of an uncached region: read it from the target as it is.
      mem_region *region = lookup_mem_region(addr);
      if (region->attrib.mode == MEM_WO)
        return 0;
      return xfer_all(addr, ptr, 1, 0, region);
    }
  }
  *ptr = line->data[offset];
  return 1;
}

int dcache_write_byte(dcache_struct *dcache, CORE_ADDR addr, unsigned char *ptr)
{
  dcache_line *line = dcache_find_line(dcache, addr);
  if (line == nullptr && (line = dcache_take_line(dcache, addr)) == nullptr)
    return 0;
  int offset = (int)(addr - line->addr);
  line->data[offset] = *ptr;
  line->state[offset] = ENTRY_DIRTY;
  line->anydirty = 1;
  return 1;
}

int dcache_write_all(dcache_struct *dcache)
{
  for (dcache_line *line = dcache->valid_head; line != nullptr; line = line->next)
    if (!dcache_flush_line(dcache, line))
      return 0;
  return 1;
}

// After a write that failed part-way: what was not sent must not reach
// the target later, and what the cache holds for it is not known.
static void drop_dirty(dcache_struct *dcache)
{
  for (dcache_line *line = dcache->valid_head; line != nullptr; line = line->next) {
    if (!line->anydirty)
      continue;
    for (int i = 0; i < DCACHE_LINE_SIZE; i++)
      if (line->state[i] == ENTRY_DIRTY)
        line->state[i] = ENTRY_INVALID;
    line->anydirty = 0;
  }
}

int dcache_xfer_memory(dcache_struct *dcache, CORE_ADDR memaddr, unsigned char *myaddr, int len,
                       int should_write)
{
  if (len < 0)
    return 0;
  for (int i = 0; i < len; i++) {
    int ok = should_write ? dcache_write_byte(dcache, memaddr + i, myaddr + i)
                          : dcache_read_byte(dcache, memaddr + i, myaddr + i);
    if (!ok) {
      if (should_write) {
        dcache_write_all(dcache);
        drop_dirty(dcache);
      }
      return 0;
    }
  }
  // Writes go through at once; one that the target refused is reported,
  // not left to look like success.
  if (should_write && !dcache_write_all(dcache)) {
    drop_dirty(dcache);
    return 0;
  }
  return len;
}

void dcache_info_command(char *, int)
{
  printf_filtered("Dcache line width %d, depth %d\n", DCACHE_LINE_SIZE, DCACHE_LINES);
  if (last_cache == nullptr)
    return;
  printf_filtered("Cache state:\n");
  for (dcache_line *line = last_cache->valid_head; line != nullptr; line = line->next) {
    printf_filtered("Line at %s, referenced %d times\n", paddr(line->addr), (int)line->refs);
    for (int j = 0; j < DCACHE_LINE_SIZE; j++)
      printf_filtered("%02x", line->data[j]);
    printf_filtered("\n");
    for (int j = 0; j < DCACHE_LINE_SIZE; j++)
      printf_filtered("%2x", line->state[j]);
    printf_filtered("\n");
  }
}

void _initialize_dcache(void)
{
  add_setshow_boolean_cmd("remotecache", class_support, &remote_dcache,
                          "Set cache use for remote targets.", "Show cache use for remote targets.",
                          "When on, use data caching for remote targets.  For many remote "
                          "targets\nthis option can offer better throughput for reading target "
                          "memory.\nUnfortunately, kiv does not currently know anything about "
                          "volatile\nregisters and thus data caching will produce incorrect "
                          "results with\nvolatile registers are in use.  By default, this option "
                          "is off.",
                          nullptr, nullptr, nullptr, &setlist, &showlist);
  add_info("dcache", dcache_info_command, "Print information on the dcache performance.");
}
