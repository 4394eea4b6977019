// Linux ptrace event reporting, fork following, killing and the wait of
// the single-process native child.

#include "debugger/targets/native/linux-nat-events.h"

#include "debugger/targets/break/breakpoint.h"
#include "debugger/targets/native/inflow-inferior.h"
#include "debugger/targets/native/inftarg.h"
#include "debugger/targets/run/infrun.h"
#include "debugger/targets/run/signals.h"
#include "debugger/targets/run/thread.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "utility/xstrdup.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

// Turns ptrace event stops into fork, vfork and exec reports, follows or releases the new process,
// and waits for and kills a single-process child. A lazy probe finds out which events the kernel
// supports, and its cached answers decide the options set on each new or attached process.
// child_wait collects statuses and passes event stops to linux_handle_extended_wait;
// child_follow_fork later acts on the last reported status. Two pieces of state link these steps:
// stopped_pids holds processes that stopped before their creation was reported, and
// held_vfork_parent a parent kept stopped until its child execs or ends.
pid_list *stopped_pids;
// Nonzero makes child_wait log each waitpid result to kiv_stdlog.
int debug_lwp_layer;
// Process id of the stopped vfork parent, or 0 when none is held.
int held_vfork_parent;

// -1 means not probed yet; afterwards 0 or 1. One probe sets both variables.
static int tracefork_supported = -1;
static int tracevforkdone_supported = -1;

void linux_record_stopped_pid(int pid)
{
  // The new node goes to the front and belongs to the list until pid_list_take deletes it.
  stopped_pids = new pid_list{pid, stopped_pids};
}

// Walks with a pointer to the link rather than to the node, so the head needs no special case:
// taking 20 from 30, 20, 10 rewrites the link inside 30. Only the first match goes, so a pid
// recorded twice must be taken twice.
int pid_list_take(pid_list **listp, int pid)
{
  for (pid_list **p = listp; *p != nullptr; p = &(*p)->next) {
    if ((*p)->pid == pid) {
      pid_list *node = *p;
      *p = node->next;
      delete node;
      return 1;
    }
  }
  return 0;
}

// waitpid, retried while a signal interrupts it.
static int wait_retrying(int pid, int *status, int options)
{
  int ret;
  do
    ret = native_waitpid(pid, status, options);
  while (ret == -1 && errno == EINTR);
  return ret;
}

// Tries the feature on a throwaway child instead of asking for a kernel version. The child stops
// itself so that options can be set before it forks; the parent then continues it and looks for a
// fork event that names the second process. Errors raised before the answers are set leave them at
// -1, so a later query probes again.
void linux_test_for_tracefork(void)
{
  int child_pid = fork();
  if (child_pid == -1)
    perror_with_name("linux_test_for_tracefork: fork");
  if (child_pid == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    // Holds the child here until the parent has set its options; without the stop the fork could
    // happen unobserved.
    kill(getpid(), SIGSTOP);
    if (fork() == 0)
      _exit(0);
    _exit(0);
  }

  int status;
  int ret = wait_retrying(child_pid, &status, 0);
  if (ret == -1)
    perror_with_name("linux_test_for_tracefork: waitpid");
  if (ret != child_pid)
    error("linux_test_for_tracefork: waitpid: unexpected result %d.", ret);
  if (!WIFSTOPPED(status))
    error("linux_test_for_tracefork: waitpid: unexpected status %d.", status);

  // Both answers become "no" before anything is tried, so each path out below leaves a definite
  // result.
  tracefork_supported = 0;
  tracevforkdone_supported = 0;
  if (call_ptrace(KIV_PTRACE_SETOPTIONS, child_pid, 0, KIV_PTRACE_O_TRACEFORK) != 0) {
    call_ptrace(PTRACE_KILL, child_pid, 0, 0);
    wait_retrying(child_pid, &status, 0);
    return;
  }
  // Each SETOPTIONS call replaces the whole option set, so fork tracing is asked for again along
  // with the new option.
  tracevforkdone_supported = call_ptrace(KIV_PTRACE_SETOPTIONS, child_pid, 0,
                                         KIV_PTRACE_O_TRACEFORK | KIV_PTRACE_O_TRACEVFORKDONE) == 0;

  call_ptrace(PTRACE_CONT, child_pid, 0, 0);
  ret = wait_retrying(child_pid, &status, 0);
  // Linux puts the event number above the normal 16-bit status. A fork event reads 0x1057f: 0x7f
  // for stopped, 5 for SIGTRAP, and 1 left after the shift.
  if (ret == child_pid && WIFSTOPPED(status) && (status >> 16) == KIV_PTRACE_EVENT_FORK) {
    unsigned long second_pid = 0;
    if (call_ptrace(KIV_PTRACE_GETEVENTMSG, child_pid, 0, (long)&second_pid) == 0 &&
        second_pid != 0) {
      tracefork_supported = 1;
      int second_status;
      // The second process is traced automatically and begins with a stop. That stop has to be
      // collected first, because ptrace can only detach a stopped process.
      wait_retrying((int)second_pid, &second_status, 0);
      call_ptrace(PTRACE_DETACH, (int)second_pid, 0, 0);
    }
  }
  // A child that is still stopped is let go and then reaped, so no zombie remains. If the last
  // wait already showed its exit, it has been reaped and nothing is left to do.
  if (WIFSTOPPED(status)) {
    call_ptrace(PTRACE_DETACH, child_pid, 0, 0);
    wait_retrying(child_pid, &status, 0);
  }
}

// Installs given answers in place of a probe. Passing -1 for tracefork makes the next query probe
// again; any other value suppresses the probe for both questions.
void linux_reset_tracefork_probe(int tracefork, int vforkdone)
{
  tracefork_supported = tracefork;
  tracevforkdone_supported = vforkdone;
}

int have_tracefork(void)
{
  if (tracefork_supported == -1)
    linux_test_for_tracefork();
  return tracefork_supported;
}

int have_tracevforkdone(void)
{
  // Tests the fork answer on purpose: the probe sets the two together, so one check covers both.
  if (tracefork_supported == -1)
    linux_test_for_tracefork();
  return tracevforkdone_supported;
}

// The options are all or nothing on fork support: without it, exec events are not requested
// either. The process must be stopped, as ptrace requires for setting options.
void linux_enable_event_reporting(ptid_t ptid)
{
  if (!have_tracefork())
    return;
  int options = KIV_PTRACE_O_TRACEFORK | KIV_PTRACE_O_TRACEVFORK | KIV_PTRACE_O_TRACECLONE |
                KIV_PTRACE_O_TRACEEXEC;
  if (have_tracevforkdone())
    options |= KIV_PTRACE_O_TRACEVFORKDONE;
  // ptrace works on single threads, so the LWP id is used when there is one and the process id
  // otherwise.
  int pid = ptid_get_lwp(ptid) != 0 ? ptid_get_lwp(ptid) : ptid_get_pid(ptid);
  call_ptrace(KIV_PTRACE_SETOPTIONS, pid, 0, options);
}

void child_post_attach(int pid)
{
  linux_enable_event_reporting(pid_to_ptid(pid));
}

void linux_child_post_startup_inferior(ptid_t ptid)
{
  linux_enable_event_reporting(ptid);
}

// Lets a vfork parent kept stopped since the child was followed go.
static void release_held_vfork_parent(void)
{
  if (held_vfork_parent == 0)
    return;
  int parent = held_vfork_parent;
  held_vfork_parent = 0;
  // The breakpoints have to leave the parent's memory while it is still stopped; once detached, it
  // would be killed by the trap of any that remained.
  detach_breakpoints(parent);
  call_ptrace(PTRACE_DETACH, parent, 0, 0);
}

// Fills ourstatus from the event number in the upper half of the wait status. A clone is reported
// as SPURIOUS with the new id in related_pid, which child_wait uses to let the new LWP go.
ptid_t linux_handle_extended_wait(int pid, int status, target_waitstatus *ourstatus)
{
  int event = status >> 16;
  if (event == KIV_PTRACE_EVENT_FORK || event == KIV_PTRACE_EVENT_VFORK ||
      event == KIV_PTRACE_EVENT_CLONE) {
    unsigned long new_pid = 0;
    call_ptrace(KIV_PTRACE_GETEVENTMSG, pid, 0, (long)&new_pid);
    // The new process's first stop and the creator's event can arrive in either order. If
    // child_wait saw the stop first, the pid is on the list and must not be waited for again,
    // since that stop has been consumed.
    if (!pid_list_take(&stopped_pids, (int)new_pid)) {
      // The new process starts with a SIGSTOP that has not been seen yet.
      int new_status;
      // A process made by clone may not signal its parent with SIGCHLD, and waitpid only finds
      // such children when given the clone flag.
      int ret = wait_retrying((int)new_pid, &new_status,
                              event == KIV_PTRACE_EVENT_CLONE ? (int)KIV_WCLONE : 0);
      if (ret == -1)
        perror_with_name("waiting for new child");
      if (ret != (int)new_pid)
        internal_error(__FILE__, __LINE__, "wait returned unexpected PID %d", ret);
      if (!WIFSTOPPED(new_status) || WSTOPSIG(new_status) != SIGSTOP)
        internal_error(__FILE__, __LINE__, "wait returned unexpected status 0x%x", new_status);
    }
    ourstatus->kind = event == KIV_PTRACE_EVENT_FORK    ? TARGET_WAITKIND_FORKED
                      : event == KIV_PTRACE_EVENT_VFORK ? TARGET_WAITKIND_VFORKED
                                                        : TARGET_WAITKIND_SPURIOUS;
    ourstatus->value.related_pid = (int)new_pid;
    return inferior_ptid;
  }
  if (event == KIV_PTRACE_EVENT_EXEC) {
    ourstatus->kind = TARGET_WAITKIND_EXECD;
    char *path = deprecated_child_ops.to_pid_to_exec_file != nullptr
                     ? deprecated_child_ops.to_pid_to_exec_file(pid)
                     : nullptr;
    // Copied, so the status keeps its own string whatever becomes of the buffer the lookup
    // returned.
    ourstatus->value.execd_pathname = xstrdup(path != nullptr ? path : "");
    // After its exec the followed child no longer runs in the parent's memory, so a parent held
    // since the vfork can continue.
    release_held_vfork_parent();
    return inferior_ptid;
  }
  internal_error(__FILE__, __LINE__, "unknown ptrace event %d", event);
}

// Relies on the last target status being a fork or vfork event, from which it takes both process
// ids. Each side that is let go has its breakpoints taken out first.
int child_follow_fork(int follow_child)
{
  ptid_t last_ptid;
  target_waitstatus last;
  get_last_target_status(&last_ptid, &last);
  int has_vforked = last.kind == TARGET_WAITKIND_VFORKED;
  int parent_pid = ptid_get_lwp(last_ptid) != 0 ? ptid_get_lwp(last_ptid) : ptid_get_pid(last_ptid);
  int child_pid = last.value.related_pid;

  if (!follow_child) {
    // A forked child carries copies of the inserted breakpoints and would die on one once
    // untraced. A vforked child shares the parent's memory, so this removes the parent's too, and
    // they are put back further down.
    detach_breakpoints(child_pid);
    printf_unfiltered("Detaching after fork from child process %d.\n", child_pid);
    call_ptrace(PTRACE_DETACH, child_pid, 0, 0);
    if (has_vforked) {
      if (have_tracevforkdone()) {
        // Runs the parent up to the point where the child has stopped using the shared memory.
        // Inserting breakpoints earlier would expose the untraced child to them.
        call_ptrace(PTRACE_CONT, parent_pid, 0, 0);
        int status;
        wait_retrying(parent_pid, &status, (int)KIV_WALL);
        if ((status >> 16) != KIV_PTRACE_EVENT_VFORK_DONE)
          warning("Unexpected waitpid result %06x when waiting for vfork-done", status);
      } else {
        // The child is given a moment to leave the shared memory.
        usleep(10000);
      }
      reattach_breakpoints(parent_pid);
    }
  } else {
    // Only a forked child has memory of its own to clean. After a vfork the memory is shared, and
    // the remove_breakpoints call below serves both processes.
    if (!has_vforked)
      detach_breakpoints(child_pid);
    remove_breakpoints();
    printf_unfiltered("Attaching after fork to child process %d.\n", child_pid);
    if (has_vforked) {
      // The parent cannot be released yet, because the child still runs in its memory.
      // release_held_vfork_parent does it when the child execs, exits or is killed.
      held_vfork_parent = parent_pid;
    } else {
      // Detaches the parent, which inferior_ptid still names. When this reaches child_detach,
      // inferior_ptid is cleared and the vector unpushed, so both are set again below.
      target_detach(nullptr, 0);
      // The threads listed were the parent's, which runs on undebugged:
      // the child, one thread, is the program now.
      init_thread_list();
      add_thread(pid_to_ptid(child_pid));
    }
    inferior_ptid = pid_to_ptid(child_pid);
    push_target(&deprecated_child_ops);
    // Comes last, when inferior_ptid already names the child whose breakpoints are to be set up.
    follow_inferior_reset_breakpoints();
  }
  return 0;
}

// Nothing is inserted, since the events were enabled at start-up or attach; this only refuses a
// catchpoint that could never trigger. The vfork and exec versions ask the same question because
// all these options depend on fork support.
int child_insert_fork_catchpoint(int)
{
  if (!have_tracefork())
    error("Your system does not support fork catchpoints.");
  return 0;
}

int child_insert_vfork_catchpoint(int)
{
  if (!have_tracefork())
    error("Your system does not support vfork catchpoints.");
  return 0;
}

int child_insert_exec_catchpoint(int)
{
  if (!have_tracefork())
    error("Your system does not support exec catchpoints.");
  return 0;
}

void kill_inferior(void)
{
  int pid = ptid_get_pid(inferior_ptid);
  if (pid == 0)
    return;
  int status;
  ptid_t last_ptid;
  target_waitstatus last;
  get_last_target_status(&last_ptid, &last);
  // If the last stop was a fork that has not been followed, the new process is traced and stopped
  // as well. It is killed and reaped here, or it would be left behind.
  if (last.kind == TARGET_WAITKIND_FORKED || last.kind == TARGET_WAITKIND_VFORKED) {
    call_ptrace(PTRACE_KILL, last.value.related_pid, 0, 0);
    wait_retrying(last.value.related_pid, &status, 0);
  }
  release_held_vfork_parent();
  // A stopped process takes PTRACE_KILL as a resume; repeat until it is
  // gone.
  int ret;
  do {
    call_ptrace(PTRACE_KILL, pid, 0, 0);
    ret = wait_retrying(pid, &status, 0);
  } while (ret == pid && WIFSTOPPED(status));
  target_mourn_inferior();
}

// Waits until the current inferior has something to report. The kind IGNORE set at the start
// doubles as a marker: if it is still there after the loop, no event was decoded and the raw
// status is translated.
ptid_t child_wait(ptid_t ptid, target_waitstatus *ourstatus)
{
  int status = 0;
  int pid;
  int save_errno;
  ourstatus->kind = TARGET_WAITKIND_IGNORE;
  do {
    set_sigint_trap();
    set_sigio_trap();
    pid = native_waitpid(ptid_get_pid(ptid), &status, 0);
    // ECHILD here may only mean that the process is a clone child, which a plain waitpid does not
    // see, so the wait is repeated with the clone flag.
    if (pid == -1 && errno == ECHILD)
      pid = native_waitpid(ptid_get_pid(ptid), &status, (int)KIV_WCLONE);
    // Saved at once, because the logging and the trap calls below may change errno before it is
    // examined.
    save_errno = errno;
    if (debug_lwp_layer)
      fprintf_unfiltered(kiv_stdlog, "CW:  waitpid %ld received %s\n", (long)pid,
                         pid == -1 ? "nothing" : wait_status_text(status));
    clear_sigio_trap();
    clear_sigint_trap();
    if (pid == -1) {
      if (save_errno == EINTR)
        continue;
      break;
    }

    // Statuses of other processes are not reported to the caller. An early SIGSTOP is remembered,
    // so that linux_handle_extended_wait does not wait for it a second time.
    if (pid != ptid_get_pid(inferior_ptid)) {
      // A process that reports before the event that created it.
      if (WIFSTOPPED(status) && WSTOPSIG(status) == SIGSTOP)
        linux_record_stopped_pid(pid);
      continue;
    }

    // An ordinary breakpoint or step trap reads 0x057f, with nothing above bit 15, and falls
    // through to be reported as a plain SIGTRAP.
    if (WIFSTOPPED(status) && WSTOPSIG(status) == SIGTRAP && (status >> 16) != 0) {
      linux_handle_extended_wait(pid, status, ourstatus);
      if (ourstatus->kind == TARGET_WAITKIND_SPURIOUS) {
        // No thread layer is listening: the new LWP runs free.
        call_ptrace(PTRACE_DETACH, ourstatus->value.related_pid, 0, 0);
        ourstatus->kind = TARGET_WAITKIND_IGNORE;
        call_ptrace(PTRACE_CONT, pid, 0, 0);
        continue;
      }
    }
    break;
  } while (1);

  if (pid == -1) {
    warning("Child process unexpectedly missing: %s", safe_strerror(save_errno));
    // The loss is presented as death by an unknown signal, with minus_one_ptid because no process
    // can be named.
    ourstatus->kind = TARGET_WAITKIND_SIGNALLED;
    ourstatus->value.sig = TARGET_SIGNAL_UNKNOWN;
    return minus_one_ptid;
  }
  if (ourstatus->kind == TARGET_WAITKIND_IGNORE) {
    store_waitstatus(ourstatus, status);
    // The followed child of a vfork is gone without an exec: its parent
    // would otherwise stay stopped for ever.
    if (ourstatus->kind == TARGET_WAITKIND_EXITED || ourstatus->kind == TARGET_WAITKIND_SIGNALLED)
      release_held_vfork_parent();
  }
  return pid_to_ptid(pid);
}

// Returns a static buffer that the next call overwrites, so the text must be used or copied before
// then. Status 0x0300 gives "3 (exited)".
const char *wait_status_text(int status)
{
  static char buf[64];
  if (WIFSTOPPED(status))
    snprintf(buf, sizeof buf, "%s (stopped)", strsignal(WSTOPSIG(status)));
  else if (WIFSIGNALED(status))
    snprintf(buf, sizeof buf, "%s (terminated)", strsignal(WTERMSIG(status)));
  else
    snprintf(buf, sizeof buf, "%d (exited)", WEXITSTATUS(status));
  return buf;
}
