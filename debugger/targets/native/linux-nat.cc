// The Linux LWP layer: the list of traced LWPs of one program and the
// resume / wait / stop-all logic over it.  See linux-nat.h.
#include "debugger/targets/native/linux-nat.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdarg>
#include <set>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "debugger/targets/break/breakpoint.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/native/i386-linux-nat.h"
#include "debugger/targets/native/inftarg.h"
#include "debugger/targets/run/infrun.h"
#include "debugger/targets/native/linux-nat-events.h"
#include "debugger/targets/native/linux-proc.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/run/signals.h"
#include "debugger/targets/native/thread-db.h"
#include "debugger/targets/run/thread.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

#ifndef __WCLONE
#define __WCLONE 0x80000000
#endif

lwp_record *lwp_chain;
void (*linux_nat_new_lwp_hook)(int lwpid);
int num_lwps;
int multi_lwp;
ptid_t trap_ptid;

namespace {

void trace(const char *fmt, ...) KIV_ATTR_PRINTF(1, 2);
void trace(const char *fmt, ...)
{
  if (!debug_lwp_layer)
    return;
  va_list ap;
  va_start(ap, fmt);
  char *text = xstrvprintf(fmt, ap);
  va_end(ap);
  fputs_unfiltered(text, kiv_stdlog);
  xfree(text);
}

int is_lwp(ptid_t ptid)
{
  return ptid_get_lwp(ptid) != 0;
}

int bare_lwp(const lwp_record *lp)
{
  return ptid_get_lwp(lp->ptid);
}

int stop_status_of(int sig)
{
  return (sig << 8) | 0x7f;
}

bool sigtrap_stop(int status)
{
  return status != 0 && WIFSTOPPED(status) && WSTOPSIG(status) == SIGTRAP;
}

bool extended_status(int status)
{
  return sigtrap_stop(status) && (status >> 16) != 0;
}

const char *status_text(int status)
{
  static char buf[64];
  if (WIFEXITED(status))
    snprintf(buf, sizeof buf, "exited, status %d", WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    snprintf(buf, sizeof buf, "killed by signal %d", WTERMSIG(status));
  else if (WIFSTOPPED(status))
    snprintf(buf, sizeof buf, "stopped by signal %d", WSTOPSIG(status));
  else
    snprintf(buf, sizeof buf, "status 0x%x", status);
  return buf;
}

const char *lwp_text(const lwp_record *lp)
{
  return lwp_layer_pid_to_str(lp->ptid);
}

lwp_system &sys()
{
  return *current_lwp_system;
}

// Resumes one LWP for run control; a signal held back while the LWP had a
// status pending goes with it.
void resume_lwp(lwp_record *lp, int step, int hostsig)
{
  if (hostsig == 0) {
    hostsig = lp->deferred_signal;
  }
  lp->deferred_signal = 0;
  if (sys().resume(bare_lwp(lp), step, hostsig) < 0)
    error("Can't continue %s: %s", lwp_text(lp), safe_strerror(errno));
}

int resumed_callback(lwp_record *lp, void *)
{
  return lp->resumed;
}

int running_callback(lwp_record *lp, void *)
{
  return !lp->stopped || lp->status != 0;
}

} // namespace

int lwp_extended_event(lwp_record *lp, int status);

// ---------------------------------------------------------------------------
// The list.

lwp_record *add_lwp(ptid_t ptid)
{
  kiv_assert(is_lwp(ptid));
  lwp_record *lp = new lwp_record{};
  lp->ptid = ptid;
  lp->pending_event.kind = TARGET_WAITKIND_IGNORE;
  lp->next = lwp_chain;
  lwp_chain = lp;
  ++num_lwps;
  if (num_lwps > 1)
    multi_lwp = 1;
  return lp;
}

void remove_lwp(ptid_t ptid)
{
  for (lwp_record **link = &lwp_chain; *link != nullptr; link = &(*link)->next) {
    lwp_record *lp = *link;
    if (ptid_equal(lp->ptid, ptid)) {
      *link = lp->next;
      --num_lwps;
      delete lp;
      return;
    }
  }
}

lwp_record *lwp_lookup(ptid_t ptid)
{
  int key = is_lwp(ptid) ? ptid_get_lwp(ptid) : ptid_get_pid(ptid);
  for (lwp_record *lp = lwp_chain; lp != nullptr; lp = lp->next)
    if (ptid_get_lwp(lp->ptid) == key)
      return lp;
  return nullptr;
}

void clear_lwp_list(void)
{
  while (lwp_chain != nullptr) {
    lwp_record *lp = lwp_chain;
    lwp_chain = lp->next;
    delete lp;
  }
  num_lwps = 0;
  multi_lwp = 0;
  trap_ptid = null_ptid;
}

lwp_record *iterate_over_lwps(int (*callback)(lwp_record *, void *), void *data)
{
  for (lwp_record *lp = lwp_chain, *next; lp != nullptr; lp = next) {
    next = lp->next;
    if (callback(lp, data))
      return lp;
  }
  return nullptr;
}

char *lwp_layer_pid_to_str(ptid_t ptid)
{
  static char buf[64];
  if (is_lwp(ptid)) {
    snprintf(buf, sizeof buf, "LWP %ld", (long)ptid_get_lwp(ptid));
    return buf;
  }
  return normal_pid_to_str(ptid);
}

// ---------------------------------------------------------------------------
// Attaching.

void lin_lwp_attach_lwp(ptid_t ptid, int verbose)
{
  kiv_assert(is_lwp(ptid));
  sys().block_sigchld();
  if (verbose)
    printf_filtered("[New %s]\n", target_pid_to_str(ptid));

  lwp_record *lp = lwp_lookup(ptid);
  bool known = lp != nullptr;
  if (lp == nullptr)
    lp = add_lwp(ptid);
  if (ptid_get_lwp(ptid) == ptid_get_pid(ptid) || known) {
    lp->stopped = 1;
    return;
  }

  int lwpid = ptid_get_lwp(ptid);
  if (sys().attach(lwpid) < 0) {
    int err = errno;
    remove_lwp(lp->ptid);
    error("Can't attach %s: %s", lwp_layer_pid_to_str(ptid), safe_strerror(err));
  }
  trace("LLAL: PTRACE_ATTACH %s, 0, 0 (OK)\n", lwp_layer_pid_to_str(ptid));

  int status = 0;
  int pid = sys().waitpid(lwpid, &status, 0);
  if (pid == -1 && errno == ECHILD) {
    pid = sys().waitpid(lwpid, &status, __WCLONE);
    lp->via_clone = 1;
  }
  kiv_assert(pid == lwpid && WIFSTOPPED(status) && WSTOPSIG(status));
  lp->stopped = 1;
  trace("LLAL: waitpid %s received %s\n", lwp_layer_pid_to_str(ptid), status_text(status));
}

// ---------------------------------------------------------------------------
// Resuming.

void linux_nat_resume(ptid_t ptid, int step, enum target_signal signo)
{
  bool resume_all = ptid_get_pid(ptid) == -1;
  for (lwp_record *lp = lwp_chain; lp != nullptr; lp = lp->next)
    lp->resumed = resume_all;
  if (resume_all)
    ptid = inferior_ptid;

  int hostsig = signo == TARGET_SIGNAL_0 ? 0 : target_signal_to_host(signo);
  lwp_record *lp = lwp_lookup(ptid);
  if (lp != nullptr) {
    ptid = pid_to_ptid(bare_lwp(lp));
    lp->stepping = step;
    lp->resumed = 1;
    if (lp->status != 0) {
      // The LWP has an event to report first; it stays stopped.  A signal
      // asked for now is delivered when it next really runs.
      if (hostsig != 0)
        lp->deferred_signal = hostsig;
      trace("LLR: Short circuiting for status %s\n", status_text(lp->status));
      return;
    }
    lp->stopped = 0;
  }

  if (resume_all) {
    for (lwp_record *sib = lwp_chain; sib != nullptr; sib = sib->next) {
      if (!sib->stopped || sib->status != 0)
        continue;
      resume_lwp(sib, 0, 0);
      trace("RC:  PTRACE_CONT %s, 0, 0 (resume sibling)\n", lwp_text(sib));
      sib->stopped = 0;
      sib->stepping = 0;
    }
  }

  if (lp != nullptr) {
    resume_lwp(lp, step, hostsig);
  } else if (sys().resume(ptid_get_pid(ptid), step, hostsig) < 0) {
    error("Can't continue %s: %s", lwp_layer_pid_to_str(ptid), safe_strerror(errno));
  }
  trace("LLR: %s %s, %s (resume event thread)\n", step ? "PTRACE_SINGLESTEP" : "PTRACE_CONT",
        lwp_layer_pid_to_str(ptid),
        signo == TARGET_SIGNAL_0 ? "0" : target_signal_to_string(signo));
}

// ---------------------------------------------------------------------------
// Stopping.

namespace {

int stop_callback(lwp_record *lp, void *)
{
  if (lp->stopped || lp->sigstop_sent)
    return 0;
  trace("SC:  kill %s **<SIGSTOP>**\n", lwp_text(lp));
  int ret = sys().signal_lwp(bare_lwp(lp), SIGSTOP);
  trace("SC:  lwp kill %d %s\n", ret, ret == 0 ? "ERRNO-OK" : safe_strerror(errno));
  lp->sigstop_sent = 1;
  kiv_assert(lp->status == 0);
  return 0;
}

void note_lwp_exit(lwp_record *lp)
{
  if (in_thread_list(lp->ptid) && sys().thread_exited != nullptr)
    sys().thread_exited(lp->ptid);
}

// Collects the next status of LP; 0 when the LWP is gone (its record is
// removed then).
int wait_lwp(lwp_record *lp)
{
  kiv_assert(!lp->stopped);
  kiv_assert(lp->status == 0);
  for (;;) {
    int status = 0;
    bool vanished = false;
    int pid = sys().waitpid(bare_lwp(lp), &status, 0);
    if (pid == -1 && errno == EINTR)
      continue; // a keyboard interrupt; the LWP's status is still to come
    if (pid == -1 && errno == ECHILD) {
      do
        pid = sys().waitpid(bare_lwp(lp), &status, __WCLONE);
      while (pid == -1 && errno == EINTR);
      if (pid == -1 && errno == ECHILD) {
        vanished = true;
        trace("WL: %s vanished.\n", lwp_text(lp));
      }
    }
    if (!vanished) {
      if (pid != bare_lwp(lp))
        error("Cannot wait for %s: %s", lwp_text(lp),
              pid < 0 ? safe_strerror(errno) : "unexpected process");
      trace("WL: waitpid %s received %s\n", lwp_text(lp), status_text(status));
    }
    if (vanished || WIFEXITED(status) || WIFSIGNALED(status)) {
      trace("WL: %s exited.\n", lwp_text(lp));
      note_lwp_exit(lp);
      remove_lwp(lp->ptid);
      return 0;
    }
    kiv_assert(WIFSTOPPED(status));
    if (extended_status(status)) {
      trace("WL: Handling extended status 0x%06x\n", status);
      if (lwp_extended_event(lp, status))
        continue;
    }
    return status;
  }
}

} // namespace

// Fills LP's pending event from an extended ptrace status; a clone is
// consumed here (the new LWP is recorded, left stopped) and answers 1.
int lwp_extended_event(lwp_record *lp, int status)
{
  sys().extended_event(bare_lwp(lp), status, &lp->pending_event);
  if (lp->pending_event.kind != TARGET_WAITKIND_SPURIOUS)
    return 0;
  int new_lwp = lp->pending_event.value.related_pid;
  lwp_record *child = add_lwp(ptid_build(ptid_get_pid(inferior_ptid), new_lwp, 0));
  child->via_clone = 1;
  child->stopped = 1;
  if (linux_nat_new_lwp_hook != nullptr)
    linux_nat_new_lwp_hook(new_lwp);
  lp->pending_event.kind = TARGET_WAITKIND_IGNORE;
  trace("LLHE: Got clone event from LWP %ld, resuming\n", (long)bare_lwp(lp));
  if (sys().resume(bare_lwp(lp), 0, 0) < 0)
    error("Can't continue %s: %s", lwp_text(lp), safe_strerror(errno));
  return 1;
}

namespace {

bool in_set(const unsigned long long *set, int sig)
{
  return set != nullptr && sig >= 1 && sig <= 64 && ((*set >> (sig - 1)) & 1) != 0;
}

void cont_quietly(lwp_record *lp, const char *why)
{
  long ret = sys().resume(bare_lwp(lp), 0, 0);
  trace("%sPTRACE_CONT %s, 0, 0 (%s)\n", why, lwp_text(lp), ret < 0 ? safe_strerror(errno) : "OK");
}

bool lwp_still_listed(const lwp_record *lp)
{
  for (lwp_record *p = lwp_chain; p != nullptr; p = p->next)
    if (p == lp)
      return true;
  return false;
}

// Collects the SIGSTOP this layer sent LP.  Other events met meanwhile are
// kept as LP's pending status (one) or sent back to the LWP.  Answers false
// when the LWP went away (its record is freed).
bool stop_wait_lwp(lwp_record *lp, const unsigned long long *flush_set)
{
  while (!lp->stopped) {
    ptid_t id = lp->ptid;
    int status = wait_lwp(lp);
    if (status == 0)
      return false;
    int sig = WSTOPSIG(status);
    if (in_set(flush_set, sig)) {
      if (!lp->sigstop_sent) {
        lp->stopped = 1;
        break;
      }
      cont_quietly(lp, "");
      continue;
    }
    if (sig == SIGSTOP) {
      lp->stopped = 1;
      lp->sigstop_sent = 0;
      break;
    }
    if (sig == SIGTRAP) {
      cont_quietly(lp, "");
      trace("SWC: Candidate SIGTRAP event in %s\n", lwp_text(lp));
      if (!stop_wait_lwp(lp, nullptr)) {
        (void)id;
        return false;
      }
      if (lp->status != 0) {
        trace("SWC: kill %s, %s\n", lwp_text(lp), status_text(lp->status));
        sys().signal_lwp(bare_lwp(lp), WSTOPSIG(lp->status));
      }
      lp->status = status;
      break;
    }
    trace("SWC: Pending event %s in %s\n", status_text(status), lwp_text(lp));
    cont_quietly(lp, "SWC: ");
    if (!stop_wait_lwp(lp, nullptr))
      return false;
    if (lp->status == 0) {
      lp->status = status;
    } else {
      trace("SWC: kill %s, %s\n", lwp_text(lp), status_text(status));
      sys().signal_lwp(bare_lwp(lp), sig);
    }
    break;
  }
  return true;
}

bool lwp_has_flushable_signal(int lwpid, const unsigned long long *flush_set)
{
  if (flush_set == nullptr)
    return false;
  unsigned long long pending = 0, blocked = 0, ignored = 0;
  if (sys().signal_sets(lwpid, &pending, &blocked, &ignored) != 0)
    return false;
  pending &= *flush_set & ~blocked & ~ignored;
  return pending != 0;
}

void flush_pending_signals(lwp_record *lp, const unsigned long long *flush_set)
{
  if (num_lwps == 1 && !linux_nat_thread_alive(lp->ptid))
    return;
  if (lp->status != 0 && WIFSTOPPED(lp->status) && in_set(flush_set, WSTOPSIG(lp->status))) {
    trace("FC: LP has pending status %06x\n", lp->status);
    lp->status = 0;
  }
  // Bounded: each round consumes one queued copy of a flushed signal.
  for (int round = 0; round < 64 && lwp_has_flushable_signal(bare_lwp(lp), flush_set); ++round) {
    long ret = sys().resume(bare_lwp(lp), 0, 0);
    trace("FC: Sent PTRACE_CONT, ret %ld %d\n", ret, errno);
    lp->stopped = 0;
    if (!stop_wait_lwp(lp, flush_set))
      return;
    trace("FC: Wait finished; saved status is %d\n", lp->status);
  }
}

// Picks the event to report among the LWPs with pending statuses: a
// single-stepping LWP first, else one of the SIGTRAPs at random.
void choose_event_lwp(lwp_record **event_lp, int *status)
{
  (*event_lp)->status = *status;
  lwp_record *chosen = nullptr;
  for (lwp_record *lp = lwp_chain; lp != nullptr; lp = lp->next)
    if (lp->stepping && lp->status != 0) {
      chosen = lp;
      trace("SEL: Select single-step %s\n", lwp_text(lp));
      break;
    }
  if (chosen == nullptr) {
    int n = 0;
    for (lwp_record *lp = lwp_chain; lp != nullptr; lp = lp->next)
      n += sigtrap_stop(lp->status);
    if (n > 0) {
      int k = (int)(((long long)n * sys().random()) >> 31);
      if (k >= n)
        k = n - 1;
      if (n > 1)
        trace("SEL: Found %d SIGTRAP events, selecting #%d\n", n, k);
      for (lwp_record *lp = lwp_chain; lp != nullptr; lp = lp->next)
        if (sigtrap_stop(lp->status) && k-- == 0) {
          chosen = lp;
          break;
        }
    }
  }
  if (chosen != nullptr) {
    *event_lp = chosen;
    *status = chosen->status;
  }
  (*event_lp)->status = 0;
}

void push_back_breakpoint_hit(lwp_record *event_lp)
{
  for (lwp_record *lp = lwp_chain; lp != nullptr; lp = lp->next) {
    if (lp == event_lp || !sigtrap_stop(lp->status))
      continue;
    CORE_ADDR pc = sys().read_pc(lp->ptid) - sys().decr_pc_after_break;
    if (!sys().breakpoint_inserted_here(pc))
      continue;
    trace("CBC: Push back breakpoint for %s\n", lwp_text(lp));
    if (sys().decr_pc_after_break != 0)
      sys().write_pc(pc, lp->ptid);
    lp->status = 0;
  }
}

void stop_then_resume(lwp_record *lp)
{
  if (lp->stopped || lp->sigstop_sent)
    return;
  stop_callback(lp, nullptr);
  if (!stop_wait_lwp(lp, nullptr))
    return;
  if (lp->status == 0) {
    resume_lwp(lp, 0, 0);
    lp->stopped = 0;
    lp->stepping = 0;
  }
  lp->resumed = 1;
}

// An LWP is gone while others remain: drop it.  Answers whether LWPs
// remain to wait for.
bool drop_exited_lwp(lwp_record *lp)
{
  note_lwp_exit(lp);
  if (bare_lwp(lp) == ptid_get_pid(lp->ptid)) {
    // The main thread's exit is not the program's: keep the others running.
    lp->stopped = 1;
    for (lwp_record *p = lwp_chain, *next; p != nullptr; p = next) {
      next = p->next;
      if (p != lp)
        stop_then_resume(p);
    }
  }
  trace("LLW: %s exited.\n", lwp_text(lp));
  remove_lwp(lp->ptid);
  if (num_lwps > 0)
    kiv_assert(iterate_over_lwps(running_callback, nullptr));
  return num_lwps > 0;
}

int pending_resumed_callback(lwp_record *lp, void *)
{
  return lp->status != 0 && lp->resumed;
}

// An exec leaves the process one LWP, which has the process's id (the
// kernel reports the exec of any thread under it): the other records go,
// and the process is traced as at its start, as one LWP.
void keep_only_exec_lwp(lwp_record *lp)
{
  for (lwp_record *p = lwp_chain, *next; p != nullptr; p = next) {
    next = p->next;
    if (p != lp)
      remove_lwp(p->ptid);
  }
  multi_lwp = 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Waiting.

ptid_t linux_nat_wait(ptid_t ptid, target_waitstatus *ourstatus)
{
  int pid = ptid_get_pid(ptid);
  unsigned long long flush_set = 0;
  sys().block_sigchld();

retry:
  kiv_assert(num_lwps == 0 || iterate_over_lwps(resumed_callback, nullptr));
  lwp_record *lp = nullptr;
  int status = 0;
  int options = 0;
  if (pid == -1) {
    lp = iterate_over_lwps(pending_resumed_callback, nullptr);
    if (lp != nullptr) {
      status = lp->status;
      lp->status = 0;
      trace("LLW: Using pending wait status %s for %s.\n", status_text(status), lwp_text(lp));
    }
    options = __WCLONE | WNOHANG;
  } else if (is_lwp(ptid)) {
    trace("LLW: Waiting for specific LWP %s.\n", lwp_layer_pid_to_str(ptid));
    lp = lwp_lookup(ptid);
    if (lp == nullptr)
      error("Cannot wait for %s: it is not traced", lwp_layer_pid_to_str(ptid));
    status = lp->status;
    lp->status = 0;
    if (status != 0)
      trace("LLW: Using pending wait status %s for %s.\n", status_text(status), lwp_text(lp));
    options = lp->via_clone ? __WCLONE : 0;
    pid = bare_lwp(lp);
  }

  if (status != 0 && lp->sigstop_sent) {
    // Our SIGSTOP is still on its way: let it arrive and swallow it.
    trace("LLW: %s %s, 0, 0 (expect SIGSTOP)\n", lp->stepping ? "PTRACE_SINGLESTEP" : "PTRACE_CONT",
          lwp_text(lp));
    if (sys().resume(bare_lwp(lp), lp->stepping, 0) < 0)
      error("Can't continue %s: %s", lwp_text(lp), safe_strerror(errno));
    lp->stopped = 0;
    kiv_assert(lp->resumed);
    lp->status = 0;
    stop_wait_lwp(lp, nullptr);
    if (!lwp_still_listed(lp))
      error("LWP vanished while stopping it.");
  }

  int echild_rounds = 0;
  // A pending status is never 0 (it is a stop); a fresh one may be: the
  // exit of an LWP with code 0.
  bool have_status = status != 0;
  while (!have_status) {
    int wstatus = 0;
    int lwpid = sys().waitpid(pid, &wstatus, options);
    if (lwpid <= 0) {
      if (pid != -1) {
        // A specific LWP that cannot be waited for will not report.
        if (lwpid < 0 && errno == EINTR)
          continue;
        error("Cannot wait for %s: %s",
              lwp_layer_pid_to_str(ptid_build(ptid_get_pid(ptid), pid, 0)),
              lwpid < 0 ? safe_strerror(errno) : "no status");
      }
      echild_rounds = lwpid < 0 && errno == ECHILD ? echild_rounds + 1 : 0;
      if (echild_rounds >= 2)
        error("No traced LWPs left to wait for.");
      options ^= __WCLONE;
      if (options & __WCLONE)
        sys().suspend();
      continue;
    }
    echild_rounds = 0;
    kiv_assert(pid == -1 || lwpid == pid);
    trace("LLW: waitpid %ld received %s\n", (long)lwpid, status_text(wstatus));

    lp = lwp_lookup(pid_to_ptid(lwpid));
    if (lp == nullptr) {
      // Not ours yet: a new clone's first stop can come before its
      // parent's clone event, which then must not wait for it again.
      if (WIFSTOPPED(wstatus))
        linux_record_stopped_pid(lwpid);
      continue;
    }
    if (extended_status(wstatus)) {
      trace("LLW: Handling extended status 0x%06x\n", wstatus);
      if (lwp_extended_event(lp, wstatus))
        continue;
    }
    if (num_lwps > 1 && (WIFEXITED(wstatus) || WIFSIGNALED(wstatus))) {
      if (!drop_exited_lwp(lp))
        error("No traced LWPs left to wait for.");
      continue;
    }
    if (num_lwps > 1 && WIFSTOPPED(wstatus) && !linux_nat_thread_alive(lp->ptid)) {
      if (!drop_exited_lwp(lp))
        error("No traced LWPs left to wait for.");
      continue;
    }
    if (lp->sigstop_sent && WIFSTOPPED(wstatus) && WSTOPSIG(wstatus) == SIGSTOP) {
      trace("LLW: Delayed SIGSTOP caught for %s.\n", lwp_text(lp));
      lp->sigstop_sent = 0;
      trace("LLW: %s %s, 0, 0 (discard SIGSTOP)\n",
            lp->stepping ? "PTRACE_SINGLESTEP" : "PTRACE_CONT", lwp_text(lp));
      if (sys().resume(bare_lwp(lp), lp->stepping, 0) < 0)
        error("Can't continue %s: %s", lwp_text(lp), safe_strerror(errno));
      lp->stopped = 0;
      kiv_assert(lp->resumed);
      continue;
    }
    status = wstatus;
    have_status = true;
  }
  kiv_assert(lp != nullptr);

  if (WIFSTOPPED(status) && !extended_status(status) &&
      sys().signal_passes_silently(WSTOPSIG(status))) {
    // Neither stopped on nor printed: hand it over at once, without
    // stopping the other LWPs.
    registers_changed();
    trace("LLW: %s %s, %d (preempt 'handle')\n", lp->stepping ? "PTRACE_SINGLESTEP" : "PTRACE_CONT",
          lwp_text(lp), WSTOPSIG(status));
    if (sys().resume(bare_lwp(lp), lp->stepping, WSTOPSIG(status)) < 0)
      error("Can't continue %s: %s", lwp_text(lp), safe_strerror(errno));
    lp->stopped = 0;
    goto retry;
  }
  if (WIFSTOPPED(status) && WSTOPSIG(status) == SIGINT && !sys().sigint_passed())
    flush_set |= 1ULL << (SIGINT - 1);

  lp->stopped = 1;
  trace("LLW: Candidate event %s in %s.\n", status_text(status), lwp_text(lp));
  iterate_over_lwps(stop_callback, nullptr);
  for (lwp_record *p = lwp_chain, *next; p != nullptr; p = next) {
    next = p->next;
    stop_wait_lwp(p, &flush_set);
  }
  for (lwp_record *p = lwp_chain, *next; p != nullptr; p = next) {
    next = p->next;
    flush_pending_signals(p, &flush_set);
  }
  if (ptid_get_pid(ptid) == -1)
    choose_event_lwp(&lp, &status);
  push_back_breakpoint_hit(lp);
  if (lp->pending_event.kind == TARGET_WAITKIND_EXECD)
    keep_only_exec_lwp(lp);

  ptid_t event_ptid = multi_lwp ? lp->ptid : pid_to_ptid(bare_lwp(lp));
  if (sigtrap_stop(status)) {
    trap_ptid = event_ptid;
    trace("LLW: trap_ptid is %s.\n", lwp_layer_pid_to_str(trap_ptid));
  } else {
    trap_ptid = null_ptid;
  }
  if (lp->pending_event.kind != TARGET_WAITKIND_IGNORE) {
    *ourstatus = lp->pending_event;
    lp->pending_event.kind = TARGET_WAITKIND_IGNORE;
  } else {
    store_waitstatus(ourstatus, status);
  }
  return event_ptid;
}

// ---------------------------------------------------------------------------
// Aliveness, kill and detach.

int linux_nat_thread_alive(ptid_t ptid)
{
  kiv_assert(is_lwp(ptid));
  errno = 0;
  long ret = sys().peek_user(ptid_get_lwp(ptid));
  int err = errno;
  trace("LLTA: PTRACE_PEEKUSER %s, 0, 0 (%s)\n", lwp_layer_pid_to_str(ptid),
        err != 0 ? safe_strerror(err) : "OK");
  (void)ret;
  return err == 0;
}

void linux_nat_kill_lwps(void)
{
  for (lwp_record *lp = lwp_chain; lp != nullptr; lp = lp->next) {
    errno = 0;
    long ret = sys().kill(bare_lwp(lp));
    trace("KC:  PTRACE_KILL %s, 0, 0 (%s)\n", lwp_text(lp), ret < 0 ? safe_strerror(errno) : "OK");
  }
  for (lwp_record *lp = lwp_chain; lp != nullptr; lp = lp->next) {
    int status;
    // Bounded: a killed LWP reports its end once or twice, never forever.
    for (int pass = lp->via_clone ? 0 : 1; pass < 2; ++pass) {
      int flags = pass == 0 ? (int)__WCLONE : 0;
      for (int i = 0; i < 16 && sys().waitpid(bare_lwp(lp), &status, flags) == bare_lwp(lp); ++i)
        trace("KWC: wait %s received unknown.\n", lwp_text(lp));
    }
  }
}

void linux_nat_detach_lwps(void)
{
  for (lwp_record *lp = lwp_chain, *next; lp != nullptr; lp = next) {
    next = lp->next;
    kiv_assert(lp->status == 0 || WIFSTOPPED(lp->status));
    int sig = lp->status != 0 ? WSTOPSIG(lp->status) : 0;
    if (lp->status != 0)
      trace("DC:  Pending %s for %s on detach.\n", status_text(lp->status), lwp_text(lp));
    if (lp->sigstop_sent && lp->stopped) {
      if (sys().resume(bare_lwp(lp), 0, sig) < 0)
        error("Can't continue %s: %s", lwp_text(lp), safe_strerror(errno));
      trace("DC:  PTRACE_CONTINUE (%s, 0, %d) (OK)\n", lwp_text(lp), sig);
      lp->stopped = 0;
      lp->sigstop_sent = 0;
      lp->status = 0;
      sig = 0;
    }
    if (bare_lwp(lp) != ptid_get_pid(lp->ptid)) {
      if (sys().detach(bare_lwp(lp), sig) < 0)
        error("Can't detach %s: %s", lwp_text(lp), safe_strerror(errno));
      trace("PTRACE_DETACH (%s, %d, 0) (OK)\n", lwp_text(lp), sig);
      remove_lwp(lp->ptid);
    }
  }
  kiv_assert(num_lwps <= 1);
}

// ---------------------------------------------------------------------------
// The real system.

int (*linux_nat_trap_from_debug_register)(int lwpid);

namespace {

long native_resume(int lwpid, int step, int hostsig)
{
  return call_ptrace(step ? PTRACE_SINGLESTEP : PTRACE_CONT, lwpid, 1, hostsig);
}
long native_attach(int lwpid)
{
  return call_ptrace(PTRACE_ATTACH, lwpid, 0, 0);
}
long native_detach(int lwpid, int hostsig)
{
  return call_ptrace(PTRACE_DETACH, lwpid, 1, hostsig);
}
long native_kill(int lwpid)
{
  // A stopped LWP may ignore PTRACE_KILL; SIGKILL ends it in any state.
  kill(lwpid, SIGKILL);
  return call_ptrace(PTRACE_KILL, lwpid, 0, 0);
}
long native_peek_user(int lwpid)
{
  return call_ptrace(PTRACE_PEEKUSER, lwpid, 0, 0);
}
// The LWPs whose last SIGTRAP stop came from a debug register, as their
// signal record said when the stop was collected: a stop kept pending
// loses that record once the LWP has been let go to take our SIGSTOP.
std::set<int> debug_register_traps;

int native_waitpid_lwp(int pid, int *status, int flags)
{
  int got = native_waitpid(pid, status, flags);
  if (got > 0 && WIFSTOPPED(*status) && WSTOPSIG(*status) == SIGTRAP) {
    if (linux_nat_trap_from_debug_register != nullptr && linux_nat_trap_from_debug_register(got))
      debug_register_traps.insert(got);
    else
      debug_register_traps.erase(got);
  }
  return got;
}

bool tkill_unavailable;
int native_signal_lwp(int lwpid, int hostsig)
{
#ifdef SYS_tkill
  if (!tkill_unavailable) {
    int ret = (int)syscall(SYS_tkill, lwpid, hostsig);
    if (ret == 0 || errno != ENOSYS)
      return ret;
    tkill_unavailable = true;
  }
#endif
  return kill(lwpid, hostsig);
}

sigset_t startup_sigmask;
bool sigchld_blocked;
void empty_handler(int)
{
}
void native_block_sigchld(void)
{
  if (sigchld_blocked)
    return;
  sigprocmask(SIG_SETMASK, nullptr, &startup_sigmask);
  struct sigaction sa = {};
  sa.sa_handler = empty_handler;
  sigaction(SIGCHLD, &sa, nullptr);
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGCHLD);
  sigprocmask(SIG_BLOCK, &block, nullptr);
  sigchld_blocked = true;
}
void native_restore_sigmask(void)
{
  if (!sigchld_blocked)
    return;
  sigprocmask(SIG_SETMASK, &startup_sigmask, nullptr);
  sigchld_blocked = false;
}
void native_suspend(void)
{
  sigset_t mask = startup_sigmask;
  sigdelset(&mask, SIGCHLD);
  sigsuspend(&mask);
}

unsigned long long parse_sigset(const char *hex)
{
  return strtoull(hex, nullptr, 16);
}
int native_signal_sets(int lwpid, unsigned long long *pending, unsigned long long *blocked,
                       unsigned long long *ignored)
{
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", lwpid);
  FILE *f = fopen(path, "r");
  if (f == nullptr)
    return -1;
  char line[256];
  *pending = *blocked = *ignored = 0;
  unsigned long long shared = 0;
  while (fgets(line, sizeof line, f) != nullptr) {
    if (strncmp(line, "SigPnd:", 7) == 0)
      *pending |= parse_sigset(line + 7);
    else if (strncmp(line, "ShdPnd:", 7) == 0)
      shared = parse_sigset(line + 7);
    else if (strncmp(line, "SigBlk:", 7) == 0)
      *blocked = parse_sigset(line + 7);
    else if (strncmp(line, "SigIgn:", 7) == 0)
      *ignored = parse_sigset(line + 7);
  }
  *pending |= shared;
  fclose(f);
  return 0;
}

void native_extended_event(int lwpid, int status, target_waitstatus *ev)
{
  linux_handle_extended_wait(lwpid, status, ev);
}

int native_passes_silently(int hostsig)
{
  int sig = (int)target_signal_from_host(hostsig);
  return signal_stop_state(sig) == 0 && signal_print_state(sig) == 0 && signal_pass_state(sig) == 1;
}
int native_sigint_passed(void)
{
  return signal_pass_state((int)TARGET_SIGNAL_INT);
}

void native_thread_exited(ptid_t ptid)
{
  if (!ptid_equal(ptid, inferior_ptid))
    delete_thread(ptid);
  printf_unfiltered("[%s exited]\n", target_pid_to_str(ptid));
}

int native_random(void)
{
  return rand();
}

} // namespace

lwp_system native_lwp_system = {
    native_resume,
    native_attach,
    native_detach,
    native_kill,
    native_peek_user,
    native_waitpid_lwp,
    native_signal_lwp,
    native_block_sigchld,
    native_restore_sigmask,
    native_suspend,
    native_signal_sets,
    native_extended_event,
    native_passes_silently,
    native_sigint_passed,
    read_pc_pid,
    write_pc_pid,
    breakpoint_inserted_here_p,
    1,
    native_thread_exited,
    native_random,
};
lwp_system *current_lwp_system = &native_lwp_system;

// ---------------------------------------------------------------------------
// The target vector.  It is registered but never pushed: the multi-thread
// layer calls it as the layer beneath, and it calls the native child
// target for what one process needs.

target_struct lwp_layer_ops;

namespace {

void linux_nat_attach(char *args, int from_tty)
{
  deprecated_child_ops.to_attach(args, from_tty);
  int pid = ptid_get_pid(inferior_ptid);
  lwp_record *lp = add_lwp(ptid_build(pid, pid, 0));
  int status = 0;
  int got = sys().waitpid(pid, &status, 0);
  if (got == -1 && errno == ECHILD) {
    warning("%s is a cloned process", lwp_layer_pid_to_str(inferior_ptid));
    got = sys().waitpid(pid, &status, __WCLONE);
    lp->via_clone = 1;
  }
  if (got != pid || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGSTOP) {
    int err = errno;
    remove_lwp(lp->ptid);
    error("Can't attach %s: %s", lwp_layer_pid_to_str(pid_to_ptid(pid)),
          got < 0 ? safe_strerror(err) : status_text(status));
  }
  lp->stopped = 1;
  // Run control expects the stop of an attach to be reported by a wait.
  lp->status = stop_status_of(SIGSTOP);
  lp->resumed = 1;
  trace("LLA: waitpid %ld, faking SIGSTOP\n", (long)pid);
}

void linux_nat_detach(char *args, int from_tty)
{
  linux_nat_detach_lwps();
  int pid = ptid_get_pid(inferior_ptid);
  clear_lwp_list();
  sys().restore_sigmask();
  inferior_ptid = pid_to_ptid(pid);
  deprecated_child_ops.to_detach(args, from_tty);
}

void lwp_layer_kill(void)
{
  linux_nat_kill_lwps();
  target_mourn_inferior();
}

void lwp_layer_mourn(void)
{
  clear_lwp_list();
  sys().restore_sigmask();
  deprecated_child_ops.to_mourn_inferior();
}

void lwp_layer_create_inferior(char *exec_file, char *args, char **env, int from_tty)
{
  deprecated_child_ops.to_create_inferior(exec_file, args, env, from_tty);
}

int lwp_layer_xfer_memory(CORE_ADDR addr, unsigned char *buf, int len, int write,
                          mem_attrib *attrib, target_struct *target)
{
  cleanup *old = save_inferior_ptid();
  if (is_lwp(inferior_ptid))
    inferior_ptid = pid_to_ptid(ptid_get_lwp(inferior_ptid));
  // Longer reads go through /proc in one request; the rest word by word.
  int moved = linux_proc_xfer_memory(addr, buf, len, write, attrib, target);
  if (moved == 0)
    moved = child_xfer_memory(addr, buf, len, write, attrib, target);
  do_cleanups(old);
  return moved;
}

void fetch_through_child(int regno)
{
  if (deprecated_child_ops.to_fetch_registers != nullptr)
    deprecated_child_ops.to_fetch_registers(regno);
}
void store_through_child(int regno)
{
  if (deprecated_child_ops.to_store_registers != nullptr)
    deprecated_child_ops.to_store_registers(regno);
}

} // namespace

bool linux_nat_stopped_by_debug_register(int lwpid)
{
  return debug_register_traps.count(lwpid) != 0;
}

void init_lwp_layer_ops(void)
{
  target_struct &t = lwp_layer_ops;
  t.to_shortname = "lwp-layer";
  t.to_longname = "lwp-layer";
  t.to_doc = "Low level threads support (LWP layer)";
  t.to_attach = linux_nat_attach;
  t.to_post_attach = child_post_attach;
  t.to_detach = linux_nat_detach;
  t.to_resume = linux_nat_resume;
  t.to_wait = linux_nat_wait;
  t.to_fetch_registers = fetch_through_child;
  t.to_store_registers = store_through_child;
  t.to_xfer_memory = lwp_layer_xfer_memory;
  t.to_kill = lwp_layer_kill;
  t.to_create_inferior = lwp_layer_create_inferior;
  t.to_post_startup_inferior = linux_child_post_startup_inferior;
  t.to_insert_fork_catchpoint = child_insert_fork_catchpoint;
  t.to_insert_vfork_catchpoint = child_insert_vfork_catchpoint;
  t.to_insert_exec_catchpoint = child_insert_exec_catchpoint;
  t.to_mourn_inferior = lwp_layer_mourn;
  t.to_thread_alive = linux_nat_thread_alive;
  t.to_pid_to_str = lwp_layer_pid_to_str;
  t.to_stratum = thread_stratum;
  t.to_has_thread_control = 1;
  t.to_magic = OPS_MAGIC;
  add_target(&lwp_layer_ops);
}

namespace {

// The debug registers go into every traced LWP; before the LWP layer
// knows any, into the process.
void iterate_lwps_for_debug_registers(void (*fn)(int lwpid, void *data), void *data)
{
  if (lwp_chain == nullptr) {
    fn(ptid_get_pid(inferior_ptid), data);
    return;
  }
  for (lwp_record *lp = lwp_chain; lp != nullptr; lp = lp->next)
    fn(bare_lwp(lp), data);
}

} // namespace

void _initialize_linux_nat(void)
{
  init_lwp_layer_ops();
  thread_db_init(&lwp_layer_ops);
  i386_linux_iterate_lwps = iterate_lwps_for_debug_registers;
  // A new LWP starts with clear debug registers.
  linux_nat_new_lwp_hook = i386_linux_new_lwp;
  _initialize_thread_db();
  add_setshow_zinteger_cmd(
      "lin-lwp", no_class, &debug_lwp_layer, "Set debugging of GNU/Linux lwp module.",
      "Show debugging of GNU/Linux lwp module.", "Enables printf debugging output.", nullptr,
      nullptr, nullptr, &setdebuglist, &showdebuglist);
}
