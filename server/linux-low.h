// The Linux low target: drives an i386 program through ptrace.

#ifndef SERVER_LINUX_LOW_H
#define SERVER_LINUX_LOW_H

#include <cstdint>
#include <vector>

#include "server/low-target.h"
#include "server/threads.h"

// One kernel thread of the program.  Its list id is the LWP id.
struct lwp_info : list_entry {
  int thread_known = 0; // the thread library has identified it
  int lwpid = 0;
  unsigned tid = 0; // the id of the debugger-visible thread
  int stop_expected = 0;
  int stopped = 0;
  int status_pending_p = 0;
  int status_pending = 0;
  int pending_is_breakpoint = 0;
  uint64_t pending_stop_pc = 0;
  uint64_t reinsert_addr = 0;
  int stepping = 0;
  std::vector<int> pending_signals; // oldest first
  const resume_entry *resume = nullptr;
};

extern entry_list all_lwps;

void init_low_target(void);

// Attaches the kernel thread LWPID as debugger thread TID.  A failure is
// reported; it ends the server unless thread support is active.
void low_attach_lwp(int lwpid, unsigned tid);

// Forgets LWP, a kernel thread that is ending: its end, the next event it
// reports, is collected first.  For a thread whose descriptor the thread
// library has given to a new thread, which it does only once the kernel
// has let the old one go.
void low_forget_ending_lwp(lwp_info *lwp);

lwp_info *find_lwp(int lwpid);
// The thread record that runs on LWP, or none.
thread_info *thread_of_lwp(lwp_info *lwp);

#endif
