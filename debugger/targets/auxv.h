// The auxiliary vector the kernel hands a process at start-up, read from
// whatever target is active (the live child, a core file's NT_AUXV note,
// a remote stub) and shown by "info auxv"; and a stand-alone target vector
// over an object file's sections, never pushed, for code that wants to
// read an object file as if it were target memory.
#ifndef DEBUGGER_AUXV_H
#define DEBUGGER_AUXV_H

#include "debugger/targets/target.h"

struct kox;
struct ui_file;

// The native child's transfer of the auxiliary vector, from
// /proc/PID/auxv of inferior_ptid's process.
LONGEST procfs_xfer_auxv(target_struct *ops, enum target_object object, const char *annex,
                         void *readbuf, const void *writebuf, ULONGEST offset, LONGEST len);

// Reads the whole vector through OPS: its length (> 0) with *DATA set (the
// caller frees it), or 0 / -1 with *DATA null.
LONGEST target_auxv_read(target_struct *ops, unsigned char **data);
// One (type, value) entry at *READPTR, which it passes: 1 with an entry,
// 0 at ENDPTR, -1 when less than one entry is left.
int target_auxv_parse(target_struct *ops, unsigned char **readptr, unsigned char *endptr,
                      CORE_ADDR *typep, CORE_ADDR *valp);
// 1 with *VALP when an entry of TYPE exists, 0 when none does, -1 on a
// truncated vector; a read result of 0 or less is passed back.
int target_auxv_search(target_struct *ops, CORE_ADDR match, CORE_ADDR *valp);
// Prints every entry as "info auxv" does: the count printed, or the read
// result when that is 0 or less.
int fprint_target_auxv(ui_file *file, target_struct *ops);

// A new target vector over ABFD's allocated sections; it owns ABFD and
// is freed by target_close.
target_struct *target_kox_reopen(kox *abfd);
// Fills OPS's section table with ABFD's allocated, non-empty sections;
// returns the number of entries.
int build_target_sections_from_kox(target_struct *ops, kox *abfd);

void _initialize_auxv(void);

#endif
