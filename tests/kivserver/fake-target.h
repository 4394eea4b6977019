// A scripted low target for the kivserver unit tests: a memory image, one
// register block per thread, a queue of stops to report, and a record of
// every resume list and call it received.

#ifndef TESTS_KIVSERVER_FAKE_TARGET_H
#define TESTS_KIVSERVER_FAKE_TARGET_H

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "server/dispatch.h"
#include "server/low-target.h"
#include "server/packet-io.h"
#include "server/shadows.h"
#include "server/threads.h"

// Stands in for a real process under the server: the functions in fake_ops fill a target_ops table
// and work on the one fake_world that the global fake points to. install_fake_target clears the
// server's state, sets that pointer and installs the table, and has to come first because the
// operations use fake without a null check. Registers move between the world's regs and the
// current thread's regcache block, while stops are taken from a queue. A test scripts the world
// beforehand and reads calls, resumes and the counters afterwards.
struct fake_stop {
  char status;
  int sig;
};

struct fake_world {
  // Readable memory: [mem_base, mem_base + mem.size()).
  uint64_t mem_base = 0x08048000;
  std::vector<unsigned char> mem = std::vector<unsigned char>(0x100);
  // The "program's" registers, per thread id.
  std::map<int, std::vector<unsigned char>> regs;
  std::deque<fake_stop> stops;
  std::vector<std::vector<resume_entry>> resumes;
  std::vector<std::string> calls;
  std::vector<int> thread_ids = {0x100};
  int next_pid = 0x100;
  std::vector<unsigned char> auxv;
  int loads = 0, saves = 0;
};

// Does not own the world: the caller keeps it alive for as long as the server may call the target.
inline fake_world *fake;

namespace fake_ops {

inline void add_threads()
{
  for (int id : fake->thread_ids) {
    server_add_thread(id, nullptr);
    // A block that a test filled before the start is kept; only a missing one becomes zeros.
    if (fake->regs[id].empty())
      fake->regs[id].assign(REGISTER_BLOCK_SIZE, 0);
  }
}

inline int start_program(const char *prog, char **)
{
  fake->calls.push_back(std::string("start ") + prog);
  add_threads();
  return fake->next_pid;
}

inline int attach_process(int pid)
{
  fake->calls.push_back("attach " + std::to_string(pid));
  // Process id 999 is the scripted failure: the call is recorded, but no thread is added.
  if (pid == 999)
    return -1;
  add_threads();
  return 0;
}

inline void kill_program()
{
  fake->calls.push_back("kill");
  server_clear_threads();
}

inline void detach_program()
{
  fake->calls.push_back("detach");
}

inline int thread_exists(int id)
{
  return find_thread(id) != nullptr;
}

inline void resume_threads(const std::vector<resume_entry> &list)
{
  flush_all_registers();
  fake->resumes.push_back(list);
}

inline int wait_for_stop(char *status)
{
  // An empty queue reports status T with signal 5, so a test that scripts nothing still gets a
  // stop.
  fake_stop s = fake->stops.empty() ? fake_stop{'T', 5} : fake->stops.front();
  if (!fake->stops.empty())
    fake->stops.pop_front();
  *status = s.status;
  return s.sig;
}

inline void load_registers(int)
{
  fake->loads++;
  // The argument is ignored and the whole block copied. The thread's entry in regs must already
  // hold REGISTER_BLOCK_SIZE bytes, as add_threads leaves it.
  memcpy(current_thread->regcache->block, fake->regs[current_thread->id].data(),
         REGISTER_BLOCK_SIZE);
}

inline void save_registers(int)
{
  fake->saves++;
  memcpy(fake->regs[current_thread->id].data(), current_thread->regcache->block,
         REGISTER_BLOCK_SIZE);
}

inline bool in_mem(uint64_t addr, int len)
{
  return addr >= fake->mem_base && addr + (uint64_t)len <= fake->mem_base + fake->mem.size();
}

inline int peek_memory(uint64_t addr, unsigned char *buf, int len)
{
  if (!in_mem(addr, len))
    return 5; // EIO
  memcpy(buf, &fake->mem[addr - fake->mem_base], (size_t)len);
  return 0;
}

inline int poke_memory(uint64_t addr, const unsigned char *buf, int len)
{
  // A request past the end is refused whole, not cut: two bytes at 0x080480ff in the default image
  // change nothing.
  if (!in_mem(addr, len))
    return 5;
  memcpy(&fake->mem[addr - fake->mem_base], buf, (size_t)len);
  return 0;
}

inline void symbol_lookup()
{
  fake->calls.push_back("symbols");
}

inline void deliver_signal(int sig)
{
  fake->calls.push_back("signal " + std::to_string(sig));
}

inline int read_aux_vector(uint64_t offset, unsigned char *buf, unsigned len)
{
  // An offset equal to the size is valid and reads 0 bytes; with 10 bytes held, offset 8 and len 4
  // give 2.
  if (offset > fake->auxv.size())
    return -1;
  unsigned n = (unsigned)std::min<uint64_t>(len, fake->auxv.size() - offset);
  if (n > 0)
    memcpy(buf, fake->auxv.data() + offset, n);
  return (int)n;
}

// The initializers are positional, so their order must follow the members of target_ops.
inline const target_ops ops = {
    start_program,  attach_process, kill_program,   detach_program,  thread_exists,
    resume_threads, wait_for_stop,  load_registers, save_registers,  peek_memory,
    poke_memory,    symbol_lookup,  deliver_signal, read_aux_vector,
};

} // namespace fake_ops

// Resets the server's state and installs a fresh scripted target with its
// program started and stopped at its first instruction.
inline void install_fake_target(fake_world *world, bool start = true)
{
  forget_server_breakpoints();
  server_clear_threads();
  server = server_state{};
  using_threads = 0;
  server.program = {"/bin/prog", "arg"};
  fake = world;
  install_target_ops(&fake_ops::ops);
  static const unsigned char int3 = 0xcc;
  set_breakpoint_instruction(&int3, 1);
  // Passing false lets a test fill registers or add threads before anything runs.
  if (start)
    server_start_program();
}

#endif
