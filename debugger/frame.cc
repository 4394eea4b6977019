// The frame chain: flushing the frame cache.

#include "debugger/frame.h"

void flush_cached_frames(void)
{
  // No frame is built before the unwinders exist, so the cache is always
  // empty here and there is no selection to clear.
}

void reinit_frame_cache(void)
{
  // Selecting the innermost frame again after the flush needs the
  // unwinders as well; until then the flush is the whole of it.
  flush_cached_frames();
}
