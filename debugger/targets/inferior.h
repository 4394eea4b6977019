// Process and thread identities: the ptid record every operation on a
// process or one of its threads passes around by value, its well-known
// values, and the thread the debugger is working on.
#ifndef DEBUGGER_INFERIOR_H
#define DEBUGGER_INFERIOR_H

struct cleanup;

// (pid, 0, 0) is a process, (pid, lwp, 0) a light-weight process of the
// native layer, (pid, 0, tid) a thread of the system thread library.
struct ptid_t {
  int pid;
  int lwp; // kernel thread id, 0 when not known
  int tid; // thread-library thread id, 0 when not known
};

// No process.
extern const ptid_t null_ptid;
// Every process and thread: the wildcard of resume and wait.
extern const ptid_t minus_one_ptid;
// The thread whose registers, memory and frames the debugger works on;
// null_ptid when there is none.
extern ptid_t inferior_ptid;

ptid_t ptid_build(int pid, int lwp, int tid);
ptid_t pid_to_ptid(int pid);
int ptid_get_pid(ptid_t ptid);
int ptid_get_lwp(ptid_t ptid);
int ptid_get_tid(ptid_t ptid);
// Whether all three fields are equal.
int ptid_equal(ptid_t a, ptid_t b);

// Registers a cleanup that puts the current inferior_ptid back.
cleanup *save_inferior_ptid(void);

#endif
