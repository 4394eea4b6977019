// Memory regions: address ranges of the program with attributes (access
// mode, access width, caching) that memory transfer honours, and the
// default way of planting software breakpoints.
#ifndef DEBUGGER_MEMATTR_H
#define DEBUGGER_MEMATTR_H

#include "debugger/base/utils.h" // CORE_ADDR

enum mem_access_mode { MEM_RW = 0, MEM_RO = 1, MEM_WO = 2 };

enum mem_access_width {
  MEM_WIDTH_UNSPECIFIED = 0,
  MEM_WIDTH_8 = 1,
  MEM_WIDTH_16 = 2,
  MEM_WIDTH_32 = 3,
  MEM_WIDTH_64 = 4
};

struct mem_attrib {
  int mode;    // enum mem_access_mode
  int width;   // enum mem_access_width
  int hwbreak; // use hardware breakpoints in the region
  int cache;   // the data cache may hold the region
  int verify;  // verify writes
};

struct mem_region {
  mem_region *next;
  CORE_ADDR lo; // first address
  CORE_ADDR hi; // first address past the region; 0: up to the top
  int number;
  int enabled_p;
  mem_attrib attrib;
};

// Read/write, width unspecified, not cached.
extern const mem_attrib default_mem_attrib;
// The user's regions, newest first.
extern mem_region *mem_region_chain;

// The first enabled region holding ADDR; outside every region, a static
// record (overwritten by the next such lookup) spanning the gap between
// the neighbouring enabled regions, with the default attributes.
mem_region *lookup_mem_region(CORE_ADDR addr);

// Whether [LO, HI) and [NLO, NHI) share an address; an upper bound of 0
// means the range reaches the top of the address space.
bool mem_ranges_overlap(CORE_ADDR lo, CORE_ADDR hi, CORE_ADDR nlo, CORE_ADDR nhi);
// Adds the region [LO, HI) with ATTRIB at the head of the list.  An empty
// or reversed range, or one that overlaps an existing region (enabled or
// not), is reported on the standard output and gives null.
mem_region *create_mem_region(CORE_ADDR lo, CORE_ADDR hi, const mem_attrib *attrib);
// Frees every region (the numbering goes on).
void clear_mem_regions(void);

// Plant and lift a software breakpoint at ADDR through the architecture,
// keeping the replaced bytes in SHADOW; 0 or an error number.
int memory_insert_breakpoint(CORE_ADDR addr, unsigned char *shadow);
int memory_remove_breakpoint(CORE_ADDR addr, unsigned char *shadow);
// The architecture's defaults behind them: save the bytes at ADDR and
// write the breakpoint instruction; put the saved bytes back.  Writing is
// not tried when the bytes could not be read.
int default_memory_insert_breakpoint(CORE_ADDR addr, char *contents_cache);
int default_memory_remove_breakpoint(CORE_ADDR addr, char *contents_cache);

// Registers "mem", "info mem", "enable mem", "disable mem", "delete mem"
// and installs the memory-breakpoint defaults in the architecture.
void _initialize_mem(void);

#endif
