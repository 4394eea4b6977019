// The sentinel frame: below the innermost frame, it unwinds the innermost
// frame's registers straight from a register cache.
#ifndef DEBUGGER_SENTINEL_FRAME_H
#define DEBUGGER_SENTINEL_FRAME_H

struct frame_unwind;
struct regcache;

// The sentinel's prologue cache, on the frame pool, reading REGCACHE.
void *sentinel_frame_cache(regcache *regcache);

extern const frame_unwind sentinel_frame_unwinder;
extern const frame_unwind *const sentinel_frame_unwind;

#endif
