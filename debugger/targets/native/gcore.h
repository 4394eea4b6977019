// "generate-core-file" ("gcore"): an ELF core file of the live process,
// made through kox: one note section from the process target, one "load"
// section per memory segment the target stack reports, and a program
// header per section.  The file is written under a temporary name beside
// the destination and renamed into place only when complete; an existing
// file is replaced only with "-f".
#ifndef DEBUGGER_GCORE_H
#define DEBUGGER_GCORE_H

#include "debugger/targets/target.h"

struct kox;

// Segment memory is read and written in pieces of at most this many bytes.
extern unsigned gcore_chunk_size;

void gcore_command(char *args, int from_tty);
int gcore_create_callback(CORE_ADDR start, unsigned long size, int read, int write, int exec,
                          void *obfd);
int objfile_find_memory_regions(find_memory_region_ftype *func, void *data);
int derive_stack_segment(CORE_ADDR *bottom, CORE_ADDR *top);
// The heap of the program, from the executable's data end to the break the
// C library records in memory ("__curbrk"); no code is run in the program.
int derive_heap_segment(kox *abfd, CORE_ADDR *bottom, CORE_ADDR *top);

void _initialize_gcore(void);

#endif
