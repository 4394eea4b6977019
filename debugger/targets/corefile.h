// Between the file commands and the target stack: the core-file command,
// the hooks told about a new executable, the executable reopened when it
// changed, and the checked memory accessors every module reads and writes
// target memory through.
#ifndef DEBUGGER_COREFILE_H
#define DEBUGGER_COREFILE_H

#include <ctime>

#include "debugger/symbols/symfile.h" // veltarget
#include "debugger/base/utils.h"      // CORE_ADDR, LONGEST

struct kox;
struct type;

// The object-file handle of the open core file, or null (set and cleared
// by the core-file target).
extern kox *core_kox;

// Makes NAME the "veltarget" setting ("auto": detect).
void set_veltarget(const char *name);

// The core-file target's open (NAME given) or detach (none).
void core_file_command(char *name, int from_tty);

// Called with the name of each newly attached executable.
extern void (*deprecated_exec_file_display_hook)(char *filename);
// Registers HOOK to be told the name of each newly attached executable;
// hooks are called in registration order.
void specify_exec_file_hook(void (*hook)(char *filename));
void close_exec_file(void);
// Opens the executable again when it changed on disk while the exec
// target is the current one.
void reopen_exec_file(void);
// Warns when the core file does not fit the executable.
void validate_files(void);
// The executable's name; none when there is none and MUST_EXIST is 0, an
// error when it is set.
char *get_exec_file(int must_exist);

// Raises the error for a failed access of ADDR with system error ERRCODE.
[[noreturn]] void memory_error(int errcode, CORE_ADDR memaddr);
// Reads or writes target memory; a failure raises memory_error.
void read_memory(CORE_ADDR memaddr, unsigned char *myaddr, int len);
void write_memory(CORE_ADDR memaddr, const unsigned char *myaddr, int len);
// LEN (1..8) bytes at MEMADDR as an integer in target byte order.
LONGEST read_memory_integer(CORE_ADDR memaddr, int len);
ULONGEST read_memory_unsigned_integer(CORE_ADDR memaddr, int len);
// read_memory_integer under a catch point: 1 and *RETURN_VALUE set, or 0.
int safe_read_memory_integer(CORE_ADDR memaddr, int len, LONGEST *return_value);
// An address of pointer type TYPE stored at ADDR.
CORE_ADDR read_memory_typed_address(CORE_ADDR addr, struct type *type);
// A zero-terminated string at MEMADDR into MYADDR, at most LEN bytes with
// the zero; cut strings are terminated in the last byte.
void read_memory_string(CORE_ADDR memaddr, char *myaddr, int len);
// VAL in LEN bytes of target byte order at ADDR (truncated).
void write_memory_unsigned_integer(CORE_ADDR addr, int len, ULONGEST val);
void write_memory_signed_integer(CORE_ADDR addr, int len, LONGEST val);

// Downloading a program into target memory.  "set download-write-size":
// the largest single write (zero or less: one write per section).
extern int download_write_size;
// Told the section and bytes sent after each write; a non-zero answer
// cancels the download.
extern int (*deprecated_ui_load_progress_hook)(const char *section, unsigned long num);
// Told section, bytes sent, section size, total sent and total size.
extern void (*deprecated_show_load_progress)(const char *section, unsigned long section_sent,
                                             unsigned long section_size, unsigned long total_sent,
                                             unsigned long total_size);
// The load operation of targets that write memory: ARGS is a file name
// and an optional offset added to every load address.
void generic_load(char *args, int from_tty);
// The "load" command: the target's load operation on ARGS or the
// executable.
void load_command(char *args, int from_tty);
// "Transfer rate: ..." for DATA_COUNT bytes in WRITE_COUNT writes (0:
// not counted) that took TIME_COUNT seconds.
void print_transfer_performance(struct ui_file *stream, unsigned long data_count,
                                unsigned long write_count, unsigned long time_count);
void report_transfer_performance(unsigned long data_count, time_t start_time, time_t end_time);

void _initialize_core(void);

#endif
