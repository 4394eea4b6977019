// The executable file and its target.
#ifndef DEBUGGER_EXEC_H
#define DEBUGGER_EXEC_H

#include "debugger/targets/corefile.h" // reopen_exec_file
#include "debugger/targets/target.h"
#include "debugger/base/utils.h" // CORE_ADDR

struct kox;
struct kox_section;

// One loaded section: the addresses [addr, endaddr) hold the contents of
// THE_KOX_SECTION of the object file KOX.
struct section_table {
  CORE_ADDR addr;
  CORE_ADDR endaddr;
  kox_section *the_kox_section;
  kox *the_kox;
};

// The object-file handle of the program being debugged, or null.
extern kox *exec_kox;
// The exec target.
extern target_struct exec_ops;
// The "write" setting (write_files, kept with the start-up options) opens
// executable and core files for writing.

// Makes NAME the program to debug (null: none); a file that cannot be
// opened or read is an error.
void exec_file_attach(char *name, int from_tty);
// Removes the executable.
void exec_file_clear(int from_tty);
void exec_file_command(char *args, int from_tty);
void file_command(char *args, int from_tty);

// Fills *START..*END with one row per allocated, non-empty section of
// ABFD (the old array in *START is freed); returns 0.
int build_section_table(kox *abfd, section_table **start, section_table **end);

// Transfers LEN bytes at MEMADDR through TARGET's section table: the bytes
// moved, 0 when the table cannot help or the file failed, or minus the
// number of bytes to skip before the next section.
int xfer_memory(CORE_ADDR memaddr, unsigned char *myaddr, int len, int write, mem_attrib *attrib,
                target_struct *target);

// Prints TARGET's section table as "info files" shows it, for ABFD.
void print_section_info(target_struct *target, kox *abfd);

// Moves the exec sections: code by TEXT, data or loaded ones by DATA,
// other allocated ones by BSS.
void exec_set_section_offsets(CORE_ADDR text, CORE_ADDR data, CORE_ADDR bss);

// Places the executable's sections, and the entry point "info files"
// shows, DISPLACEMENT from the file's addresses (where the system loaded
// a position-independent program); each call replaces the last one's.
void exec_relocate_sections(CORE_ADDR displacement);

void exec_set_find_memory_regions(int (*func)(find_memory_region_ftype *, void *));

// The exec target's open: offers to kill a running program, then attaches
// NAME.
void exec_open(char *name, int from_tty);

void _initialize_exec(void);

#endif
