// Run control: the identity of the current inferior process and thread.
#ifndef DEBUGGER_INFRUN_H
#define DEBUGGER_INFRUN_H

struct ptid_t {
  int pid;
  long lwp;
  long tid;
};

// The identity that names no process.
extern const ptid_t null_ptid;
// The current inferior; null_ptid when there is none.
extern ptid_t inferior_ptid;

ptid_t ptid_build(int pid, long lwp, long tid);
ptid_t pid_to_ptid(int pid);
int ptid_equal(ptid_t a, ptid_t b);

// Connects the program's state to the layers below (see current_program).
void _initialize_infrun(void);

#endif
