// The data cache of target memory: 64 lines of 32 bytes that turn many
// small reads of a slow target into few line reads.  Transfers go through
// it only for memory regions with the cache attribute; writes reach the
// target before the transfer returns.
#ifndef DEBUGGER_DCACHE_H
#define DEBUGGER_DCACHE_H

#include "debugger/base/utils.h" // CORE_ADDR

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

// Transfers LEN bytes at MEMADDR to or from MYADDR through the cache:
// LEN, or 0 when a byte could not be transferred.
int dcache_xfer_memory(dcache_struct *dcache, CORE_ADDR memaddr, unsigned char *myaddr, int len,
                       int should_write);

// The valid line holding ADDR (its reference count raised), or null.
dcache_line *dcache_find_line(dcache_struct *dcache, CORE_ADDR addr);
// A line prepared for ADDR; null when the line to reuse could not be
// written back.
dcache_line *dcache_take_line(dcache_struct *dcache, CORE_ADDR addr);
// Fills LINE from the target: 1, or 0 on failure.
int dcache_fill_line(dcache_struct *dcache, dcache_line *line);
// Writes LINE's dirty bytes to the target: 1, or 0 on failure.
int dcache_flush_line(dcache_struct *dcache, dcache_line *line);
// Writes back every valid line, oldest first: 1, or 0 at the first failure.
int dcache_write_all(dcache_struct *dcache);
int dcache_read_byte(dcache_struct *dcache, CORE_ADDR addr, unsigned char *ptr);
int dcache_write_byte(dcache_struct *dcache, CORE_ADDR addr, unsigned char *ptr);

// "info dcache".
void dcache_info_command(char *exp, int tty);

// "set remotecache" (not consulted: the region attribute decides).
extern int remote_dcache;

// Registers "set/show remotecache" and "info dcache".
void _initialize_dcache(void);

#endif
