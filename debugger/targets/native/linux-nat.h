// The Linux LWP layer: keeps the list of traced light-weight processes of
// one program and makes them look like one inferior to run control
// (resume all or one, wait for the next event while holding back the
// events of the others, stop every LWP when one reports, choose which of
// several simultaneous events to report).
//
// Everything this layer asks of the kernel and of the rest of the debugger
// goes through `lwp_system`, a record of function pointers: the default
// record calls ptrace, waitpid and tkill; tests install a scripted one.
#ifndef DEBUGGER_LINUX_NAT_H
#define DEBUGGER_LINUX_NAT_H

#include "debugger/targets/inferior.h"
#include "debugger/targets/target.h"

struct lwp_record {
  ptid_t ptid;      // process id and LWP id (never 0)
  int via_clone;    // waited for with __WCLONE
  int sigstop_sent; // a SIGSTOP of ours is on its way
  int stopped;      // its last wait status has been collected
  int resumed;      // run control asked it to run
  int status;       // a wait status not yet reported, 0 for none
  int stepping;     // its last resume was a single step
  // A signal run control asked to deliver while the LWP had a status
  // pending; delivered (host number) with its next resume.  0 for none.
  int deferred_signal;
  target_waitstatus pending_event; // kind TARGET_WAITKIND_IGNORE when none
  lwp_record *next;
};

// Whether the SIGTRAP stop of LWPID just collected came from a debug
// register (set by the architecture's layer; null: never).
extern int (*linux_nat_trap_from_debug_register)(int lwpid);
// Whether the last SIGTRAP stop collected of LWPID, reported or still
// pending, came from a debug register.
bool linux_nat_stopped_by_debug_register(int lwpid);

// What the layer needs from the kernel and from the debugger around it.
// Every function returns -1 with errno set on failure, as the system calls.
struct lwp_system {
  // PTRACE_CONT (step 0) or PTRACE_SINGLESTEP (step 1) with host signal.
  long (*resume)(int lwpid, int step, int hostsig);
  long (*attach)(int lwpid);
  long (*detach)(int lwpid, int hostsig);
  long (*kill)(int lwpid);
  // PTRACE_PEEKUSER offset 0: succeeds while the LWP exists.
  long (*peek_user)(int lwpid);
  int (*waitpid)(int pid, int *status, int flags);
  // tkill, or kill where tkill is missing.
  int (*signal_lwp)(int lwpid, int hostsig);
  // Blocks SIGCHLD so that it cannot interrupt ptrace and waitpid.
  void (*block_sigchld)(void);
  // Puts back the signal mask the debugger had before block_sigchld.
  void (*restore_sigmask)(void);
  // Waits until SIGCHLD arrives (sigsuspend).
  void (*suspend)(void);
  // The LWP's pending, blocked and ignored signal sets: bit N-1 is signal N.
  // 0 on success.
  int (*signal_sets)(int lwpid, unsigned long long *pending, unsigned long long *blocked,
                     unsigned long long *ignored);
  // Extended ptrace events (fork, vfork, exec, clone): fills *ev from the
  // LWP's event message.  A clone comes back as TARGET_WAITKIND_SPURIOUS
  // with the new LWP id in value.related_pid.
  void (*extended_event)(int lwpid, int status, target_waitstatus *ev);
  // Run control's view of a host signal: whether it is passed to the
  // program without stopping or printing.
  int (*signal_passes_silently)(int hostsig);
  // Whether run control passes SIGINT to the program.
  int (*sigint_passed)(void);
  CORE_ADDR (*read_pc)(ptid_t ptid);
  void (*write_pc)(CORE_ADDR pc, ptid_t ptid);
  int (*breakpoint_inserted_here)(CORE_ADDR pc);
  int decr_pc_after_break;
  // A known thread ended: drop it from the thread list and say so.
  void (*thread_exited)(ptid_t ptid);
  // C library rand() (the choice among simultaneous events).
  int (*random)(void);
};

// The record in use and the one that calls the real system.
extern lwp_system *current_lwp_system;
extern lwp_system native_lwp_system;

extern lwp_record *lwp_chain;
extern int num_lwps;
extern int multi_lwp;
// The ptid of the last reported SIGTRAP event, null_ptid otherwise.
extern ptid_t trap_ptid;
// The trace switch of the native wait layers (linux-nat-events.h).
extern int debug_lwp_layer;

lwp_record *add_lwp(ptid_t ptid);
void remove_lwp(ptid_t ptid);
lwp_record *lwp_lookup(ptid_t ptid);
// Drops every record; trap_ptid becomes null_ptid and multi_lwp 0.
void clear_lwp_list(void);
lwp_record *iterate_over_lwps(int (*callback)(lwp_record *, void *), void *data);

// Makes sure the LWP of a thread is traced.
void lin_lwp_attach_lwp(ptid_t ptid, int verbose);

void linux_nat_resume(ptid_t ptid, int step, enum target_signal signo);
ptid_t linux_nat_wait(ptid_t ptid, target_waitstatus *ourstatus);
int linux_nat_thread_alive(ptid_t ptid);
// Stops every LWP, collects the statuses, then detaches each but the main
// one (the caller detaches the process).
void linux_nat_detach_lwps(void);
// PTRACE_KILLs and reaps every LWP.
void linux_nat_kill_lwps(void);
char *lwp_layer_pid_to_str(ptid_t ptid);

// The "lwp-layer" target vector.  init_lwp_layer_ops fills and registers
// it (once, from the Linux native start-up); it is never pushed.
extern target_struct lwp_layer_ops;
void init_lwp_layer_ops(void);

// Called with the id of each LWP a clone event adds (the native code
// writes the debug registers into it); may be empty.
extern void (*linux_nat_new_lwp_hook)(int lwpid);

// The Linux native start-up: registers the LWP layer, hands it to the
// thread-debugging layer, and makes the debug registers reach every LWP.
void _initialize_linux_nat(void);

#endif
