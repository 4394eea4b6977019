// A scripted stand-in for ptrace and waitpid: the inferior's memory is a
// map of 4-byte words, every request is logged, and waitpid answers from
// a queue.
#ifndef TESTS_NATIVE_SCRIPTED_KERNEL_H
#define TESTS_NATIVE_SCRIPTED_KERNEL_H

#include "debugger/targets/native/inftarg.h"

#include <cerrno>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <sys/ptrace.h>
#include <vector>

// One logged request, with its arguments as passed. For an event message request, data is the
// caller's pointer turned into a number.
struct ptrace_call {
  int request;
  int pid;
  CORE_ADDR addr;
  long data;
};

// One queued result of waitpid; status is ignored when pid is -1.
struct wait_answer {
  int pid; // -1: fail with err
  int status;
  int err;
};

// Installs itself as native_ptrace and native_waitpid for its lifetime. Let just one live at a
// time: the destructor sets current to null, not back to an earlier kernel.
struct scripted_kernel {
  std::map<CORE_ADDR, uint32_t> words; // word-aligned address -> word
  std::set<CORE_ADDR> poke_data_fails; // POKEDATA refused here
  std::set<CORE_ADDR> poke_text_fails; // POKETEXT refused here
  std::map<int, long> options_result;  // PTRACE_SETOPTIONS result per option set
  unsigned long event_msg = 0;
  std::vector<ptrace_call> calls;
  std::deque<wait_answer> waits;
  std::vector<int> waited_pids;

  // The hooks are plain function pointers and carry no object, so they find the script through
  // this.
  static inline scripted_kernel *current = nullptr;

  static long ptrace_fn(int request, int pid, CORE_ADDR addr, long data)
  {
    scripted_kernel &k = *current;
    // Logged before it is answered, so refused requests count too.
    k.calls.push_back({request, pid, addr, data});
    switch (request) {
    case PTRACE_PEEKTEXT:
    case PTRACE_PEEKDATA: {
      auto it = k.words.find(addr);
      if (it == k.words.end() || addr % 4 != 0) {
        errno = EIO;
        return -1;
      }
      // The word is unsigned, so where long has 64 bits a word of 0xffffffff does not read as the
      // error value -1.
      return (long)it->second;
    }
    case PTRACE_POKEDATA:
    case PTRACE_POKETEXT: {
      auto &fails = request == PTRACE_POKEDATA ? k.poke_data_fails : k.poke_text_fails;
      // Writes can't create words: an address missing from the map is refused as unmapped.
      if (fails.count(addr) || !k.words.count(addr)) {
        errno = EIO;
        return -1;
      }
      k.words[addr] = (uint32_t)data;
      return 0;
    }
    case 0x4200: { // PTRACE_SETOPTIONS
      auto it = k.options_result.find((int)data);
      return it == k.options_result.end() ? 0 : it->second;
    }
    case 0x4201: // PTRACE_GETEVENTMSG
      *(unsigned long *)(uintptr_t)data = k.event_msg;
      return 0;
    // Other requests, such as continue and detach, succeed and leave just their log entry.
    default: return 0;
    }
  }

  static int waitpid_fn(int pid, int *status, int)
  {
    scripted_kernel &k = *current;
    k.waited_pids.push_back(pid);
    // An empty queue fails at once, so a wait loop under test ends instead of blocking.
    if (k.waits.empty()) {
      errno = ECHILD;
      return -1;
    }
    wait_answer a = k.waits.front();
    k.waits.pop_front();
    if (a.pid == -1) {
      errno = a.err;
      return -1;
    }
    *status = a.status;
    return a.pid;
  }

  scripted_kernel()
  {
    current = this;
    saved_ptrace = native_ptrace;
    saved_waitpid = native_waitpid;
    native_ptrace = ptrace_fn;
    native_waitpid = waitpid_fn;
  }
  ~scripted_kernel()
  {
    native_ptrace = saved_ptrace;
    native_waitpid = saved_waitpid;
    current = nullptr;
  }

  int count(int request) const
  {
    int n = 0;
    for (auto &c : calls)
      n += c.request == request;
    return n;
  }
  bool has(int request, int pid) const
  {
    for (auto &c : calls)
      if (c.request == request && c.pid == pid)
        return true;
    return false;
  }

 private:
  native_ptrace_ftype saved_ptrace;
  native_waitpid_ftype saved_waitpid;
};

#endif
