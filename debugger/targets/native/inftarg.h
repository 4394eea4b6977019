// The native child target: a process on this i386 Linux machine, debugged
// through ptrace.  The vector is filled by _initialize_inftarg; the Linux
// native layers complete it:
//   - the register transfer (to_fetch_registers, to_store_registers),
//     to_pid_to_exec_file, to_find_memory_regions and
//     to_make_corefile_notes are installed by the Linux native start-up;
//   - a layer that must clear its own state after a new program starts
//     (the debug-register mirror) adds itself with
//     add_child_post_startup_hook;
//   - a layer that must look at a process once it is attached to and its
//     symbols are read (the thread layer) adds itself with
//     add_child_post_attach_hook.
#ifndef DEBUGGER_INFTARG_H
#define DEBUGGER_INFTARG_H

#include "debugger/targets/inferior.h"
#include "debugger/base/kivarch.h"
#include "debugger/targets/run/signals.h"
#include "debugger/targets/target.h"

#include <cstdint>
#include <string>

extern target_struct deprecated_child_ops;

// The ptrace system call the native layers use.  Every native module goes
// through this pointer so that unit tests can script the kernel.  The
// result and errno are those of ptrace(2).
typedef long (*native_ptrace_ftype)(int request, int pid, CORE_ADDR addr, long data);
extern native_ptrace_ftype native_ptrace;

// waitpid(2), replaceable the same way.
typedef int (*native_waitpid_ftype)(int pid, int *status, int options);
extern native_waitpid_ftype native_waitpid;

// ptrace (request, pid, address, data) through native_ptrace.
long call_ptrace(int request, int pid, CORE_ADDR addr, long data);

// PTRACE_ATTACH to pid; sets attach_flag.  A failure raises "ptrace: ...".
int attach(int pid);
// PTRACE_DETACH from inferior_ptid delivering signal (a host signal
// number); clears attach_flag.
void detach(int signal);

// The vector's operations.
void child_attach(char *args, int from_tty);
void child_detach(char *args, int from_tty);
void child_create_inferior(char *exec_file, char *allargs, char **env, int from_tty);
void child_resume(ptid_t ptid, int step, enum target_signal signal);
int child_xfer_memory(CORE_ADDR memaddr, unsigned char *myaddr, int len, int write,
                      mem_attrib *attrib, target_struct *target);
LONGEST child_xfer_partial(target_struct *ops, enum target_object object, const char *annex,
                           void *readbuf, const void *writebuf, ULONGEST offset, LONGEST len);
// 1 when the host wait status says the process exited (*exit_status = its
// exit code) or was killed by a signal (*exit_status = 0); 0 when it is
// only stopped.
int child_has_exited(int pid, int wait_status, int *exit_status);

// The process id an "attach" argument names: an integer with the C base
// prefixes (0x1f, 017, 31); trailing text after the digits is ignored.
// Raises "Illegal process-id: TEXT\n" when no digit was read.
int parse_attach_pid(const char *args);

// Runs after the new program has reached its first instruction (after
// the event reporting is enabled), in the order added.
void add_child_post_startup_hook(void (*hook)(ptid_t ptid));
void add_child_post_attach_hook(void (*hook)(int pid));

// Whether this host can trace a child process with ptrace (probed once).
// The child target offers to run or attach only when it can.
int native_ptrace_usable(void);

void _initialize_infptrace(void);
void _initialize_inftarg(void);

#endif
