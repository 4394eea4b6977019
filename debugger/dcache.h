// The data cache of target memory: 64 lines of 32 bytes that turn many
// small reads of a slow target into few line reads.  So far it is created
// and emptied; transfers through it come with the remote targets.
#ifndef DEBUGGER_DCACHE_H
#define DEBUGGER_DCACHE_H

#include "debugger/utils.h" // CORE_ADDR

enum { DCACHE_LINES = 64, DCACHE_LINE_SIZE = 32 };

// Per-byte states of a line.
enum { ENTRY_INVALID = 0, ENTRY_DIRTY = 1, ENTRY_VALID = 2 };

struct dcache_line {
  dcache_line *next;
  CORE_ADDR addr; // a multiple of DCACHE_LINE_SIZE
  unsigned char data[DCACHE_LINE_SIZE];
  unsigned char state[DCACHE_LINE_SIZE];
  unsigned refs; // hits since the line was taken
  int anydirty;
};

struct dcache_struct {
  dcache_line *free_head, *free_tail;
  dcache_line *valid_head, *valid_tail; // oldest first
  dcache_line *the_cache;               // DCACHE_LINES records
};

// The cache of the current target's memory, and the last one created.
extern dcache_struct *target_dcache;
extern dcache_struct *last_cache;

// A new cache with every line free.
dcache_struct *dcache_init(void);
void dcache_free(dcache_struct *dcache);
// Forgets every cached byte: all lines go back to the free list.
void dcache_invalidate(dcache_struct *dcache);

#endif
