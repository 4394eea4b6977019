// The record of operations through which the command loop drives the
// program: the Linux low target fills it, unit tests install a scripted one.

#ifndef SERVER_LOW_TARGET_H
#define SERVER_LOW_TARGET_H

#include <cstdint>
#include <vector>

// One entry of a resume list; thread -1 is the default for every thread not
// named, and a list ends with it.
struct resume_entry {
  int thread;
  int leave_stopped;
  int step;
  int sig; // host numbering
};

struct target_ops {
  // Starts PROGRAM with ARGV (null-terminated); the process id.
  int (*start_program)(const char *program, char **argv);
  // 0 on success, -1 when attaching failed.
  int (*attach_process)(int pid);
  void (*kill_program)(void);
  void (*detach_program)(void);
  int (*thread_exists)(int thread_id);
  void (*resume_threads)(const std::vector<resume_entry> &list);
  // Waits for the next stop; the status letter ('T', 'W', 'X') into *STATUS
  // and the host signal or exit code as the result.
  int (*wait_for_stop)(char *status);
  // Fetch / store one register (-1: all) between the program and the
  // current thread's register cache.
  void (*load_registers)(int regno);
  void (*save_registers)(int regno);
  // 0, or an error number.
  int (*peek_memory)(uint64_t addr, unsigned char *buf, int len);
  int (*poke_memory)(uint64_t addr, const unsigned char *buf, int len);
  void (*symbol_lookup)(void);
  void (*deliver_signal)(int sig);
  // Bytes read, 0 at the end, -1 on failure.
  int (*read_aux_vector)(uint64_t offset, unsigned char *buf, unsigned len);
};

extern target_ops *the_target;

// Set once thread support through the thread-debugging library has started:
// thread ids are then the library's, and stop replies name their thread.
extern int using_threads;

// A thread id that names one thread: neither 0 (any) nor -1 (all).  Thread
// ids are the library's 32-bit handles and may well have the top bit set.
inline bool is_specific_thread(int id)
{
  return id != 0 && id != -1;
}

void install_target_ops(const target_ops *ops);

#endif
