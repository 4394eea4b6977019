// The sentinel frame: the innermost frame's registers are the register
// cache's.

#include "debugger/targets/frame/sentinel-frame.h"

#include "debugger/targets/frame/frame-unwind.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/base/kivarch.h"
#include "debugger/targets/regcache.h"

namespace {

struct sentinel_cache {
  regcache *regs;
};

void sentinel_frame_this_id(frame_info *, void **, frame_id *)
{
  // The sentinel's id is set when it is made; asking its unwinder is a
  // fault in the frame code.
  internal_error("sentinel-frame", __LINE__, "sentinel_frame_this_id called");
}

void sentinel_frame_prev_register(frame_info *, void **this_prologue_cache, int regnum,
                                  int *optimizedp, int *lvalp, CORE_ADDR *addrp, int *realnump,
                                  void *bufferp)
{
  sentinel_cache *cache = static_cast<sentinel_cache *>(*this_prologue_cache);
  *optimizedp = 0;
  *lvalp = 2; // a register
  *addrp = register_offset_hack(current_kivarch, regnum);
  *realnump = regnum;
  // A cooked read, so that the innermost frame's pseudo registers are
  // composed from the cache too.
  if (bufferp != nullptr)
    regcache_cooked_read(cache->regs, regnum, bufferp);
}

} // namespace

const frame_unwind sentinel_frame_unwinder = {
    SENTINEL_FRAME, sentinel_frame_this_id, sentinel_frame_prev_register, nullptr, nullptr,
};
const frame_unwind *const sentinel_frame_unwind = &sentinel_frame_unwinder;

void *sentinel_frame_cache(regcache *regcache)
{
  sentinel_cache *cache =
      static_cast<sentinel_cache *>(frame_obstack_zalloc(sizeof(sentinel_cache)));
  cache->regs = regcache;
  return cache;
}
