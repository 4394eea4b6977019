// What the Linux native support reads from the process file system: the
// executable of a process, its memory map (for core files), the notes of a
// core file written from a live process, "info proc", fast memory reads
// through /proc/PID/mem and the signal sets of a process.  Every path is
// built under linux_proc_root ("/proc"), which tests point at a fake tree.
// Every field read is bounded: names longer than the buffers are cut, never
// written past their end.
#ifndef DEBUGGER_LINUX_PROC_H
#define DEBUGGER_LINUX_PROC_H

#include <csignal>
#include <cstdio>

#include "debugger/targets/inferior.h"
#include "debugger/targets/target.h"

struct kox;

extern const char *linux_proc_root;

// Buffer sizes of the readers (including the terminating zero).
enum { LINUX_PROC_PATH_MAX = 4096, LINUX_PROC_PERM_MAX = 8, LINUX_PROC_DEV_MAX = 32 };

// The executable of PID: the target of PROC/PID/exe, or that path itself
// when the link cannot be read.  The result is freed by the current
// cleanups; copy it before they run.
char *child_pid_to_exec_file(int pid);

// One line of a maps file.  PERMISSIONS holds LINUX_PROC_PERM_MAX bytes,
// DEVICE LINUX_PROC_DEV_MAX and FILENAME LINUX_PROC_PATH_MAX; longer fields
// are cut.  The name is empty when the inode is 0.  1 while a line was read.
int parse_maps_line(FILE *f, unsigned long long *start, unsigned long long *end, char *permissions,
                    unsigned long long *offset, char *device, unsigned long long *inode,
                    char *filename);

// The child target's find_memory_regions: every line of the maps file of
// inferior_ptid's process, given to FUNC.
int proc_maps_regions(find_memory_region_ftype *func, void *data);

// The child target's make_corefile_notes.  The buffer is freed by the
// current cleanups.
char *linux_corefile_notes(kox *obfd, int *note_size);

// Lists the LWPs of the program for the core notes, calling FN for each in
// order until it answers nonzero; installed by the LWP layer.  Null: the
// program has no LWP records and the process itself is written.
extern void (*linux_proc_iterate_lwps)(int (*fn)(ptid_t ptid, void *data), void *data);

void info_proc_command(char *args, int from_tty);

// Reads of 12 bytes or more through PROC/PID/mem; 0 (declined) for
// writes, short reads and failures, so that the caller uses ptrace.
int linux_proc_xfer_memory(CORE_ADDR addr, unsigned char *myaddr, int len, int write,
                           mem_attrib *attrib, target_struct *target);

// The pending, blocked and ignored signals of PID from its status file.
void linux_proc_pending_signals(int pid, sigset_t *pending, sigset_t *blocked, sigset_t *ignored);
// Adds the signals of one status-file set (hexadecimal digits, the most
// significant first, ending in a newline) to SET; a bad text raises
// "Could not parse signal set: TEXT".
void linux_proc_add_signal_set(const char *text, sigset_t *set);

// The argument text of the core's process note: the executable path, a
// blank and ARGS, cut to fit LEN bytes with its terminating zero.
void linux_proc_psargs(char *out, size_t len, const char *exec_file, const char *args);

void _initialize_linux_proc(void);

#endif
