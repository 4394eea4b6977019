// Linux ptrace event reporting (fork, vfork, clone, exec, vfork-done),
// following a fork, the fork/vfork/exec catchpoint hooks, killing, and the
// single-process wait of the native child target.
#ifndef DEBUGGER_LINUX_NAT_EVENTS_H
#define DEBUGGER_LINUX_NAT_EVENTS_H

#include "debugger/targets/inferior.h"
#include "debugger/targets/target.h"

#define KIV_PTRACE_SETOPTIONS 0x4200
#define KIV_PTRACE_GETEVENTMSG 0x4201
#define KIV_PTRACE_O_TRACEFORK 0x2
#define KIV_PTRACE_O_TRACEVFORK 0x4
#define KIV_PTRACE_O_TRACECLONE 0x8
#define KIV_PTRACE_O_TRACEEXEC 0x10
#define KIV_PTRACE_O_TRACEVFORKDONE 0x20
#define KIV_PTRACE_EVENT_FORK 1
#define KIV_PTRACE_EVENT_VFORK 2
#define KIV_PTRACE_EVENT_CLONE 3
#define KIV_PTRACE_EVENT_EXEC 4
#define KIV_PTRACE_EVENT_VFORK_DONE 5
#define KIV_WCLONE 0x80000000
#define KIV_WALL 0x40000000

// Processes that reported a stop before their creation event was seen.
struct pid_list {
  int pid;
  pid_list *next;
};
extern pid_list *stopped_pids;
void linux_record_stopped_pid(int pid);
// 1 when pid was on *listp (and is removed), else 0.
int pid_list_take(pid_list **listp, int pid);

// Trace switch of the native wait layers ("CW: ..." / "LLW: ..." lines).
extern int debug_lwp_layer;

// The kernel's event reporting, probed on first use.
void linux_test_for_tracefork(void);
int have_tracefork(void);
int have_tracevforkdone(void);
// Forget the probe results (tests; a new probe runs on next use).
void linux_reset_tracefork_probe(int tracefork, int vforkdone);

void linux_enable_event_reporting(ptid_t ptid);
void child_post_attach(int pid);
void linux_child_post_startup_inferior(ptid_t ptid);
// Turns an extended SIGTRAP stop of pid into *ourstatus; returns
// inferior_ptid.
ptid_t linux_handle_extended_wait(int pid, int status, target_waitstatus *ourstatus);
int child_follow_fork(int follow_child);
int child_insert_fork_catchpoint(int pid);
int child_insert_vfork_catchpoint(int pid);
int child_insert_exec_catchpoint(int pid);
void kill_inferior(void);
ptid_t child_wait(ptid_t ptid, target_waitstatus *ourstatus);
// "SIG (stopped)", "SIG (terminated)" or "N (exited)" for a host status.
const char *wait_status_text(int status);

// The vfork parent kept stopped after following the child (0: none).
extern int held_vfork_parent;

#endif
