// Run control: the identity of the current inferior.

#include "debugger/infrun.h"

const ptid_t null_ptid = {0, 0, 0};
ptid_t inferior_ptid = {0, 0, 0};

ptid_t ptid_build(int pid, long lwp, long tid)
{
  return ptid_t{pid, lwp, tid};
}

ptid_t pid_to_ptid(int pid)
{
  return ptid_build(pid, 0, 0);
}

int ptid_equal(ptid_t a, ptid_t b)
{
  return a.pid == b.pid && a.lwp == b.lwp && a.tid == b.tid;
}
