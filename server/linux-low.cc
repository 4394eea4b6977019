// Linux low target of kivserver: processes, waiting and resuming, register
// sets and memory, all through ptrace on i386 programs.

#include "server/linux-low.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "server/dispatch.h"
#include "server/i386-regsets.h"
#include "server/low-target.h"
#include "server/packet-io.h"
#include "server/shadows.h"
#include "server/thread-db.h"
#include "server/threads.h"
#include "server/word-memory.h"

#ifndef __WCLONE
#define __WCLONE 0x80000000
#endif

entry_list all_lwps;

namespace {

// Raw request numbers: the i386 kernel interface, whatever the build host's
// headers call them.
constexpr int REQ_GETREGS = 12, REQ_SETREGS = 13, REQ_GETFPREGS = 14, REQ_SETFPREGS = 15,
              REQ_GETFPXREGS = 18, REQ_SETFPXREGS = 19;

bool stopping_all = false;
bool use_regsets = true;

struct regset_info {
  int get_request, set_request;
  unsigned note; // the set's core-note type, for the length-bounded requests
  int size;
  void (*to_cache)(unsigned char *, const unsigned char *);
  void (*from_cache)(const unsigned char *, unsigned char *);
};
regset_info regsets[] = {
    {REQ_GETREGS, REQ_SETREGS, NT_PRSTATUS, GREGSET_SIZE, server_gregset_to_cache,
     server_gregset_from_cache},
    {REQ_GETFPXREGS, REQ_SETFPXREGS, NT_PRXFPREG, FXSAVE_SIZE, server_fxsave_to_cache,
     server_fxsave_from_cache},
    {REQ_GETFPREGS, REQ_SETFPREGS, NT_PRFPREG, FSAVE_SIZE, server_fsave_to_cache,
     server_fsave_from_cache},
};

long ptrace_req(int req, int pid, long addr, long data)
{
  return ptrace((enum __ptrace_request)req, pid, (void *)addr, (void *)data);
}

// Room for the largest register set the kernel has for any program.
constexpr size_t REGSET_ROOM = 4096;

// Moves register set R between the LWP and BUF (R.size bytes).  An i386
// server's register-set requests move exactly the i386 layouts.  A 64-bit
// server's would move its own, larger structures whatever the program, so it
// asks for the program's own sets by note type with the length bounded, and
// a set that is not of the i386 size is an error instead of bytes written
// past BUF or read as the wrong layout.
long regset_transfer(const regset_info &r, bool get, int lwpid, unsigned char *buf)
{
  if (sizeof(long) == 4)
    return ptrace_req(get ? r.get_request : r.set_request, lwpid, 0, (long)buf);
  std::vector<unsigned char> room(REGSET_ROOM);
  iovec iov{room.data(), room.size()};
  if (ptrace_req(PTRACE_GETREGSET, lwpid, (long)r.note, (long)&iov) != 0)
    return -1;
  if (iov.iov_len != (size_t)r.size)
    error("Cannot access the registers of process %d: a register set of %zu bytes is not an "
          "i386 one",
          lwpid, iov.iov_len);
  if (get) {
    memcpy(buf, room.data(), (size_t)r.size);
    return 0;
  }
  iov = iovec{buf, (size_t)r.size};
  return ptrace_req(PTRACE_SETREGSET, lwpid, (long)r.note, (long)&iov);
}

lwp_info *current_lwp(void)
{
  if (current_thread == nullptr || current_thread->lwp == nullptr)
    error("No thread selected");
  return current_thread->lwp;
}

thread_info *thread_of(lwp_info *lwp)
{
  return static_cast<thread_info *>(list_find(
      &all_threads, [lwp](list_entry *e) { return static_cast<thread_info *>(e)->lwp == lwp; }));
}

lwp_info *add_lwp(int lwpid, unsigned tid)
{
  auto *l = new lwp_info;
  l->id = lwpid;
  l->lwpid = lwpid;
  l->tid = tid;
  list_append(&all_lwps, l);
  return l;
}

// Forgets one kernel thread that has gone, with its debugger thread.
void remove_lwp(lwp_info *l)
{
  if (thread_info *t = thread_of(l))
    server_remove_thread(t);
  list_remove(&all_lwps, l);
  delete l;
}

// The program has gone: every record with it, and the thread support that
// was bound to it.
void free_all(void)
{
  server_clear_threads();
  list_for_each(&all_lwps, [](list_entry *e) { delete static_cast<lwp_info *>(e); });
  all_lwps = entry_list{};
  forget_server_breakpoints();
  thread_db_forget();
}

// ---- registers ----

unsigned char *cache_block(void)
{
  return current_thread->regcache->block;
}

int regsets_fetch(void)
{
  for (int i = 0; i < 3; i++) {
    regset_info &r = regsets[i];
    if (r.size < 1)
      continue;
    std::vector<unsigned char> buf((size_t)r.size);
    if (regset_transfer(r, true, current_lwp()->lwpid, buf.data()) != 0) {
      if (errno == EIO) {
        if (i == 0) {
          use_regsets = false;
          return -1;
        }
        r.size = 0;
        continue;
      }
      char msg[64];
      snprintf(msg, sizeof msg, "ptrace(regsets_fetch_inferior_registers) PID=%d",
               current_lwp()->lwpid);
      perror(msg);
    }
    r.to_cache(cache_block(), buf.data());
    // With the extended set read, the plain one has nothing more to add.
    if (i == 1)
      break;
  }
  return 0;
}

int regsets_store(void)
{
  for (int i = 0; i < 3; i++) {
    regset_info &r = regsets[i];
    if (r.size < 1)
      continue;
    std::vector<unsigned char> buf((size_t)r.size);
    // Read first, so reserved bytes and padding go back as the kernel had them.
    regset_transfer(r, true, current_lwp()->lwpid, buf.data());
    r.from_cache(cache_block(), buf.data());
    if (regset_transfer(r, false, current_lwp()->lwpid, buf.data()) != 0) {
      if (errno == EIO) {
        if (i == 0) {
          use_regsets = false;
          return -1;
        }
        r.size = 0;
        continue;
      }
      perror("Warning: ptrace(regsets_store_inferior_registers)");
    }
    if (i == 1)
      break;
  }
  return 0;
}

void user_fetch_one(int regno)
{
  if (regno >= NUM_USER_REGISTERS)
    return;
  if (regno < 0)
    error("Invalid register number %d.", regno);
  errno = 0;
  long v = ptrace_req(PTRACE_PEEKUSER, current_lwp()->lwpid, host_user_offsets[regno], 0);
  if (errno != 0)
    error("reading register %d: %s", regno, strerror(errno));
  uint32_t w = (uint32_t)v;
  memcpy(cache_block() + register_byte_offset(regno), &w, 4);
}

void user_store_one(int regno)
{
  if (regno >= NUM_USER_REGISTERS)
    return;
  uint32_t w;
  memcpy(&w, cache_block() + register_byte_offset(regno), 4);
  if (ptrace_req(PTRACE_POKEUSER, current_lwp()->lwpid, host_user_offsets[regno], (long)w) != 0)
    error("writing register %d: %s", regno, strerror(errno));
}

void low_fetch_registers(int regno)
{
  if (use_regsets && regsets_fetch() == 0)
    return;
  if (regno == -1 || regno == 0)
    for (int i = 0; i < NUM_USER_REGISTERS; i++)
      user_fetch_one(i);
  else
    user_fetch_one(regno);
}

void low_store_registers(int regno)
{
  if (use_regsets && regsets_store() == 0)
    return;
  if (regno < 0)
    for (int i = 0; i < NUM_USER_REGISTERS; i++)
      user_store_one(i);
  else
    user_store_one(regno);
}

uint64_t read_pc(void)
{
  uint32_t pc;
  fetch_register_value_by_name("eip", &pc);
  return pc;
}

void write_pc(uint64_t pc)
{
  uint32_t v = (uint32_t)pc;
  thread_register_cache(current_thread, 1);
  store_register_value_by_name("eip", &v);
}

// ---- memory ----

// ptrace moves one word of the server's own width: 8 bytes for an x86-64
// server even though the program's words are 4.
int peek_word(void *context, uint64_t addr, unsigned char *bytes)
{
  errno = 0;
  long w = ptrace_req(PTRACE_PEEKTEXT, *static_cast<int *>(context), (long)addr, 0);
  if (errno != 0)
    return errno;
  memcpy(bytes, &w, sizeof w);
  return 0;
}

int poke_word(void *context, uint64_t addr, const unsigned char *bytes)
{
  long w;
  memcpy(&w, bytes, sizeof w);
  if (ptrace_req(PTRACE_POKETEXT, *static_cast<int *>(context), (long)addr, w) != 0)
    return errno;
  return 0;
}

int low_read_memory(uint64_t addr, unsigned char *buf, int len)
{
  int pid = current_lwp()->lwpid;
  return read_by_words({sizeof(long), peek_word, poke_word, &pid}, addr, buf, len);
}

int low_write_memory(uint64_t addr, const unsigned char *buf, int len)
{
  int pid = current_lwp()->lwpid;
  return write_by_words({sizeof(long), peek_word, poke_word, &pid}, addr, buf, len);
}

int low_read_auxv(uint64_t offset, unsigned char *buf, unsigned len)
{
  char name[64];
  snprintf(name, sizeof name, "/proc/%d/auxv", current_lwp()->lwpid);
  int fd = open(name, O_RDONLY);
  if (fd < 0)
    return -1;
  if (offset != 0 && lseek(fd, (off_t)offset, SEEK_SET) != (off_t)offset) {
    close(fd);
    return -1;
  }
  int n = (int)read(fd, buf, len);
  close(fd);
  return n;
}

bool breakpoint_present(uint64_t addr)
{
  unsigned char c;
  return server_read_memory(addr, &c, 1) == 0 && c == 0xcc;
}

// ---- processes ----

int start_program(const char *program, char **argv)
{
  pid_t pid = fork();
  if (pid < 0)
    server_system_error("fork");
  if (pid == 0) {
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    signal(33, SIG_DFL);
    setpgid(0, 0);
    execv(program, argv);
    fprintf(stderr, "Cannot exec %s: %s.\n", program, strerror(errno));
    fflush(stderr);
    _exit(127);
  }
  lwp_info *l = add_lwp(pid, (unsigned)pid);
  server_add_thread(pid, l);
  return pid;
}

int attach_process(int pid)
{
  char exe[64], subject[32];
  snprintf(exe, sizeof exe, "/proc/%d/exe", pid);
  snprintf(subject, sizeof subject, "process %d", pid);
  check_program_architecture(exe, subject);
  low_attach_lwp(pid, (unsigned)pid);
  static_cast<lwp_info *>(all_lwps.head)->stop_expected = 0;
  return 0;
}

void kill_one(lwp_info *l)
{
  int st;
  do {
    ptrace(PTRACE_KILL, l->lwpid, nullptr, nullptr);
    pid_t r = waitpid(l->lwpid, &st, __WALL);
    if (r < 0)
      break;
  } while (WIFSTOPPED(st));
}

} // namespace

void low_attach_lwp(int lwpid, unsigned tid)
{
  if (ptrace(PTRACE_ATTACH, lwpid, nullptr, nullptr) != 0) {
    fprintf(stderr, "Cannot attach to process %d: %s (%d)\n", lwpid, strerror(errno), errno);
    fflush(stderr);
    // A thread of a program being served (support active, or waiting for
    // the program's thread library to set itself up) is only reported.
    if (using_threads || thread_db_retry_pending())
      return;
    exit(127);
  }
  lwp_info *l = add_lwp(lwpid, tid);
  server_add_thread((int)tid, l);
  if (!stopping_all)
    l->stop_expected = 1;
}

void low_forget_ending_lwp(lwp_info *lwp)
{
  for (;;) {
    int st;
    pid_t r = waitpid(lwp->lwpid, &st, __WALL);
    if (r < 0 && errno == EINTR)
      continue;
    // No child of that id: it has been collected, it is gone all the same.
    if (r < 0 || WIFEXITED(st) || WIFSIGNALED(st))
      break;
    // A stop on its way out: it goes on to its end.
    ptrace(PTRACE_CONT, lwp->lwpid, nullptr, nullptr);
  }
  remove_lwp(lwp);
}

lwp_info *find_lwp(int lwpid)
{
  return static_cast<lwp_info *>(list_find_id(&all_lwps, lwpid));
}

thread_info *thread_of_lwp(lwp_info *lwp)
{
  return thread_of(lwp);
}

namespace {

void kill_program(void)
{
  if (all_lwps.head == nullptr)
    return;
  list_for_each(&all_lwps, [](list_entry *e) {
    if (e != all_lwps.head)
      kill_one(static_cast<lwp_info *>(e));
  });
  kill_one(static_cast<lwp_info *>(all_lwps.head));
  free_all();
}

int thread_exists(int id)
{
  return find_thread(id) != nullptr;
}

void signal_lwp(lwp_info *l, int sig)
{
  static bool no_tkill = false;
  if (!no_tkill) {
    if (syscall(SYS_tkill, l->lwpid, sig) == 0)
      return;
    if (errno != ENOSYS)
      return;
    no_tkill = true;
  }
  kill(l->lwpid, sig);
}

// ---- waiting ----

uint64_t stop_pc(lwp_info *l)
{
  uint64_t pc = read_pc();
  return l->stepping ? pc : pc - 1;
}

// The debugger removed the breakpoint an LWP's pending stop was at: the pc
// goes back to it and the stop is dropped.
bool check_breakpoint_gone(lwp_info *l)
{
  if (!l->pending_is_breakpoint)
    return false;
  thread_info *saved = current_thread;
  current_thread = thread_of(l);
  bool gone = false;
  if (read_pc() - 1 != l->pending_stop_pc) {
    l->pending_is_breakpoint = 0;
  } else if (!breakpoint_present(l->pending_stop_pc)) {
    write_pc(l->pending_stop_pc);
    l->pending_is_breakpoint = 0;
    l->status_pending_p = 0;
    gone = true;
  }
  current_thread = saved;
  return gone;
}

// ---- detaching ----

// Whether a SIGSTOP waits in the kernel for LWPID: one sent to the thread
// itself (by the server, or by the attach), not yet delivered.
bool sigstop_waiting(int lwpid)
{
  char name[64];
  snprintf(name, sizeof name, "/proc/%d/status", lwpid);
  FILE *f = fopen(name, "r");
  if (f == nullptr)
    return false;
  char line[256];
  unsigned long long pending = 0;
  bool found = false;
  while (!found && fgets(line, sizeof line, f) != nullptr)
    found = sscanf(line, "SigPnd: %llx", &pending) == 1;
  fclose(f);
  return found && (pending >> (SIGSTOP - 1) & 1) != 0;
}

// Takes the SIGSTOP that the server caused and LWP has still to receive:
// let go with it waiting, the thread would stop the whole program, with no
// one to resume it.  The thread is resumed into the stop; other signals
// that it takes first are kept to be delivered after the detach.  False
// when the thread ended instead.
bool take_expected_stop(lwp_info *l)
{
  bool waiting = l->stop_expected && sigstop_waiting(l->lwpid);
  l->stop_expected = 0;
  if (!waiting)
    return true;
  for (;;) {
    if (ptrace(PTRACE_CONT, l->lwpid, nullptr, nullptr) != 0)
      return true;
    int st;
    pid_t r;
    do
      r = waitpid(l->lwpid, &st, __WALL);
    while (r < 0 && errno == EINTR);
    if (r < 0 || !WIFSTOPPED(st))
      return false;
    if (WSTOPSIG(st) == SIGSTOP)
      return true;
    l->pending_signals.push_back(WSTOPSIG(st));
  }
}

// Lets LWP go.  An event collected but not reported goes back to the
// program: a breakpoint's trap puts the pc back before the breakpoint,
// when it is gone, and is dropped; a signal is delivered.  So are the
// signals kept for the thread, the oldest with the detach.
void detach_lwp(lwp_info *l)
{
  if (l->status_pending_p && WIFSTOPPED(l->status_pending)) {
    int sig = WSTOPSIG(l->status_pending);
    if (sig != SIGTRAP && sig != SIGSTOP)
      l->pending_signals.insert(l->pending_signals.begin(), sig);
  }
  thread_info *t = thread_of(l);
  if (t != nullptr) {
    check_breakpoint_gone(l);
    flush_thread_registers(t);
  }
  l->status_pending_p = 0;
  l->reinsert_addr = 0;
  if (!take_expected_stop(l))
    return;
  int sig = 0;
  if (!l->pending_signals.empty()) {
    sig = l->pending_signals.front();
    l->pending_signals.erase(l->pending_signals.begin());
  }
  if (ptrace(PTRACE_DETACH, l->lwpid, nullptr, (void *)(long)sig) != 0)
    return;
  for (int later : l->pending_signals)
    signal_lwp(l, later);
}

void detach_program(void)
{
  // The program runs on alone: none of the server's breakpoints may stay.
  if (current_thread != nullptr)
    delete_all_server_breakpoints();
  list_for_each(&all_lwps, [](list_entry *e) { detach_lwp(static_cast<lwp_info *>(e)); });
  free_all();
}

void resume_one_lwp(lwp_info *l, int step, int sig)
{
  if (!l->stopped)
    return;
  if (sig != 0 && (l->status_pending_p || !l->pending_signals.empty() || l->reinsert_addr)) {
    l->pending_signals.push_back(sig);
    sig = 0;
  }
  if (l->status_pending_p && !check_breakpoint_gone(l))
    return;
  if (l->reinsert_addr) {
    if (!step)
      fprintf(stderr, "BAD - reinserting but not stepping.\n");
    step = 1;
    sig = 0;
  }
  check_breakpoint_gone(l);
  if (!l->reinsert_addr && !l->pending_signals.empty() && sig == 0) {
    sig = l->pending_signals.front();
    l->pending_signals.erase(l->pending_signals.begin());
  }
  flush_thread_registers(thread_of(l));
  l->stopped = 0;
  l->stepping = step;
  if (ptrace(step ? PTRACE_SINGLESTEP : PTRACE_CONT, l->lwpid, nullptr, (void *)(long)sig) != 0)
    server_system_error("ptrace");
}

lwp_info *wait_for_lwp(int lwpid, int *status)
{
  for (;;) {
    int st;
    pid_t r = waitpid(lwpid, &st, WNOHANG);
    bool no_child = r < 0;
    if (r < 0 && errno != ECHILD)
      server_system_error("waitpid");
    if (r <= 0) {
      // Threads are clone children: the plain wait does not see them.
      r = waitpid(lwpid, &st, WNOHANG | __WCLONE);
      if (r < 0 && errno != ECHILD)
        server_system_error("waitpid (WCLONE)");
      no_child = no_child && r < 0;
    }
    if (r <= 0) {
      if (no_child)
        error("waitpid: no child");
      // Nothing has happened yet: sleep in the kernel until the next event
      // of either kind.  A step or a breakpoint stops the program within
      // microseconds, so polling would add a sleep's length to each.  An
      // interrupt from the debugger comes by SIGIO and stops the program,
      // which ends the wait.
      r = waitpid(lwpid, &st, __WALL);
      if (r < 0) {
        if (errno == EINTR)
          continue;
        if (errno == ECHILD)
          error("waitpid: no child");
        server_system_error("waitpid");
      }
    }
    lwp_info *l = find_lwp(r);
    if (l == nullptr)
      error("event from unknown child");
    l->stopped = 1;
    l->pending_is_breakpoint = 0;
    *status = st;
    return l;
  }
}

// The thread library's own real-time signals (cancellation, set*id): the
// program handles them itself.
bool thread_library_signal(int sig)
{
  return sig == 32 || sig == 33;
}

// An event collected earlier and not reported yet, of LWPID (-1: any):
// the first whose breakpoint the debugger has not removed meanwhile.  One
// whose breakpoint is gone has been put back before its breakpoint, and runs
// on to be waited for.
lwp_info *take_pending_event(int lwpid, int *status)
{
  for (list_entry *e = all_lwps.head; e != nullptr;) {
    auto *l = static_cast<lwp_info *>(e);
    e = e->next;
    if (lwpid != -1 && l->lwpid != lwpid)
      continue;
    if (!l->status_pending_p)
      continue;
    if (check_breakpoint_gone(l)) {
      resume_one_lwp(l, 0, 0);
      continue;
    }
    l->status_pending_p = 0;
    *status = l->status_pending;
    return l;
  }
  return nullptr;
}

int wait_for_event(int lwpid)
{
  for (;;) {
    // Pending events first; they are judged like new ones.
    int st;
    lwp_info *l = take_pending_event(lwpid, &st);
    if (l == nullptr)
      l = wait_for_lwp(lwpid, &st);
    current_thread = thread_of(l);
    if (current_thread == nullptr)
      error("event from unknown child");
    if (using_threads && !WIFSTOPPED(st)) {
      if (all_lwps.head == all_lwps.tail)
        return st;
      // One thread of several has ended; the program goes on.
      remove_lwp(l);
      current_thread = static_cast<thread_info *>(all_threads.head);
      if (lwpid != -1)
        return st;
      continue;
    }
    if (!WIFSTOPPED(st))
      return st;
    if (WSTOPSIG(st) == SIGSTOP && l->stop_expected) {
      l->stop_expected = 0;
      resume_one_lwp(l, l->stepping, 0);
      continue;
    }
    if (using_threads && thread_library_signal(WSTOPSIG(st))) {
      resume_one_lwp(l, l->stepping, WSTOPSIG(st));
      continue;
    }
    if (WSTOPSIG(st) != SIGTRAP)
      return st;
    uint64_t pc = stop_pc(l);
    if (l->reinsert_addr) {
      restore_server_breakpoint(l->reinsert_addr);
      l->reinsert_addr = 0;
      l->stepping = 0;
      resume_one_lwp(l, 0, 0);
      continue;
    }
    if (run_breakpoint_handler(pc)) {
      // The handler may have attached new threads and switched threads.
      current_thread = thread_of(l);
      write_pc(pc);
      if (find_server_breakpoint(pc) == nullptr) {
        // The handler gave the breakpoint up: the instruction is back.
        resume_one_lwp(l, 0, 0);
        continue;
      }
      l->pending_is_breakpoint = 1;
      l->pending_stop_pc = pc;
      l->reinsert_addr = pc;
      lift_server_breakpoint(pc);
      resume_one_lwp(l, 1, 0);
      continue;
    }
    if (l->stepping) {
      l->stepping = 0;
      return st;
    }
    if (breakpoint_present(pc)) {
      l->pending_is_breakpoint = 1;
      l->pending_stop_pc = pc;
    }
    return st;
  }
}

// A stop collected while stopping every LWP.  A thread that has ended is
// forgotten; one that finished stepping over a server breakpoint gets the
// breakpoint back and stays stopped like the others; any other event is
// kept to be reported later, with the SIGSTOP still to come.
void collect_stop(lwp_info *l, int st)
{
  if (!WIFSTOPPED(st)) {
    if (all_lwps.head != all_lwps.tail)
      remove_lwp(l);
    else {
      l->status_pending_p = 1;
      l->status_pending = st;
    }
    return;
  }
  if (WSTOPSIG(st) == SIGSTOP)
    return;
  if (WSTOPSIG(st) == SIGTRAP && l->reinsert_addr != 0) {
    thread_info *saved = current_thread;
    current_thread = thread_of(l);
    restore_server_breakpoint(l->reinsert_addr);
    current_thread = saved;
    l->reinsert_addr = 0;
    l->stepping = 0;
    l->pending_is_breakpoint = 0;
    l->stop_expected = 1;
    return;
  }
  // A breakpoint hit that waits its turn: when the debugger removes the
  // breakpoint before the stop is reported, the thread is put back before
  // it and the stop is dropped.  A server breakpoint counts too: the thread
  // goes back and hits it again, its handler running then.
  if (WSTOPSIG(st) == SIGTRAP && !l->stepping) {
    thread_info *saved = current_thread;
    current_thread = thread_of(l);
    uint64_t pc = read_pc() - 1;
    server_breakpoint *bp = find_server_breakpoint(pc);
    if ((bp != nullptr && !bp->lifted) || breakpoint_present(pc)) {
      l->pending_is_breakpoint = 1;
      l->pending_stop_pc = pc;
    }
    current_thread = saved;
  }
  l->status_pending_p = 1;
  l->status_pending = st;
  l->stop_expected = 1;
}

void stop_all_lwps(void)
{
  stopping_all = true;
  thread_info *saved = current_thread;
  list_for_each(&all_lwps, [](list_entry *e) {
    auto *l = static_cast<lwp_info *>(e);
    if (l->stopped)
      return;
    if (l->stop_expected)
      l->stop_expected = 0;
    else
      signal_lwp(l, SIGSTOP);
  });
  list_for_each(&all_lwps, [](list_entry *e) {
    auto *l = static_cast<lwp_info *>(e);
    if (l->stopped)
      return;
    int st;
    wait_for_lwp(l->lwpid, &st);
    collect_stop(l, st);
  });
  if (list_find(&all_threads, [saved](list_entry *e) { return e == saved; }) != nullptr)
    current_thread = saved;
  else
    select_current_thread(0);
  stopping_all = false;
}

void low_resume(const std::vector<resume_entry> &list)
{
  const resume_entry *def = &list.back();
  list_for_each(&all_lwps, [&](list_entry *e) {
    auto *l = static_cast<lwp_info *>(e);
    thread_info *t = thread_of(l);
    l->resume = def;
    for (const resume_entry &r : list)
      if (t != nullptr && r.thread == t->id)
        l->resume = &r;
  });
  lwp_info *pending = static_cast<lwp_info *>(list_find(&all_lwps, [](list_entry *e) {
    auto *l = static_cast<lwp_info *>(e);
    return !l->resume->leave_stopped && l->status_pending_p && !check_breakpoint_gone(l);
  }));
  if (pending != nullptr) {
    list_for_each(&all_lwps, [](list_entry *e) {
      auto *l = static_cast<lwp_info *>(e);
      if (!l->resume->leave_stopped && l->resume->sig != 0)
        l->pending_signals.push_back(l->resume->sig);
    });
    return;
  }
  server_block_sigio();
  server_install_sigio();
  list_for_each(&all_lwps, [def](list_entry *e) {
    auto *l = static_cast<lwp_info *>(e);
    const resume_entry *r = l->resume;
    if (r->leave_stopped)
      return;
    int step = r != def ? r->step : (r->step || l->stepping);
    resume_one_lwp(l, step, r->sig);
  });
}

int low_wait(char *status)
{
  if (is_specific_thread(server.cont_thread) && find_thread(server.cont_thread) == nullptr)
    low_resume({{-1, 0, 0, 0}});
  // With SIGIO blocked, an interrupt byte is acted on once: by the look
  // at what already came, or by the handler when SIGIO is let through.
  server_block_sigio();
  server_install_sigio();
  server_take_pending_interrupt();
  server_unblock_sigio();
  int st;
  for (;;) {
    int lwpid = -1;
    if (is_specific_thread(server.cont_thread)) {
      thread_info *t = find_thread(server.cont_thread);
      if (t != nullptr && t->lwp != nullptr)
        lwpid = t->lwp->lwpid;
    }
    st = wait_for_event(lwpid);
    if (WIFSTOPPED(st) || all_lwps.head == all_lwps.tail)
      break;
    // An ending thread among several that was not forgotten on the way
    // (thread support off): forget it and wait on.
    lwp_info *gone = current_thread != nullptr ? current_thread->lwp : nullptr;
    if (gone != nullptr && !using_threads)
      remove_lwp(gone);
  }
  if (WIFSTOPPED(st)) {
    stop_all_lwps();
    if (!using_threads && thread_db_retry_pending()) {
      try {
        using_threads = thread_db_start(true) ? 1 : 0;
      } catch (const server_error &) {
        // The message is out; the stop is reported without threads.
      }
      // Collect the stops of the threads attached just now.
      if (using_threads)
        stop_all_lwps();
    }
  }
  server_ignore_sigio();
  if (WIFEXITED(st)) {
    fprintf(stderr, "\nChild exited with retcode = %x \n", WEXITSTATUS(st));
    *status = 'W';
    free_all();
    return WEXITSTATUS(st);
  }
  if (WIFSIGNALED(st)) {
    fprintf(stderr, "\nChild terminated with signal = %x \n", WTERMSIG(st));
    *status = 'X';
    free_all();
    return WTERMSIG(st);
  }
  *status = 'T';
  return WSTOPSIG(st);
}

void symbol_lookup(void)
{
  if (using_threads)
    return;
  using_threads = thread_db_start(false) ? 1 : 0;
  // Threads attached just now stop on their own; collect those stops so
  // that every thread is stopped, as the debugger believes.
  if (using_threads)
    stop_all_lwps();
}

void deliver_signal(int sig)
{
  if (is_specific_thread(server.cont_thread) && current_thread != nullptr &&
      current_thread->lwp != nullptr)
    signal_lwp(current_thread->lwp, sig);
  else
    kill(server.signal_pid, sig);
}

const target_ops linux_target_ops = {
    start_program,    attach_process, kill_program,        detach_program,      thread_exists,
    low_resume,       low_wait,       low_fetch_registers, low_store_registers, low_read_memory,
    low_write_memory, symbol_lookup,  deliver_signal,      low_read_auxv,
};

} // namespace

void init_low_target(void)
{
  install_target_ops(&linux_target_ops);
  static const unsigned char int3 = 0xcc;
  set_breakpoint_instruction(&int3, 1);
  signal(33, SIG_IGN);
}
