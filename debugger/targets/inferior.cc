// Process and thread identities.

#include "debugger/targets/inferior.h"

#include "debugger/base/utils.h"

const ptid_t null_ptid = {0, 0, 0};
const ptid_t minus_one_ptid = {-1, 0, 0};
ptid_t inferior_ptid = {0, 0, 0};

ptid_t ptid_build(int pid, int lwp, int tid)
{
  return ptid_t{pid, lwp, tid};
}

ptid_t pid_to_ptid(int pid)
{
  return ptid_build(pid, 0, 0);
}

int ptid_get_pid(ptid_t ptid)
{
  return ptid.pid;
}

int ptid_get_lwp(ptid_t ptid)
{
  return ptid.lwp;
}

int ptid_get_tid(ptid_t ptid)
{
  return ptid.tid;
}

int ptid_equal(ptid_t a, ptid_t b)
{
  return a.pid == b.pid && a.lwp == b.lwp && a.tid == b.tid;
}

static void restore_inferior_ptid(void *arg)
{
  ptid_t *saved = static_cast<ptid_t *>(arg);
  inferior_ptid = *saved;
  xfree(saved);
}

cleanup *save_inferior_ptid(void)
{
  ptid_t *saved = static_cast<ptid_t *>(xmalloc(sizeof(ptid_t)));
  *saved = inferior_ptid;
  return make_cleanup(restore_inferior_ptid, saved);
}
