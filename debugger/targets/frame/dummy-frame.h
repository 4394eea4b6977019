// The stack of dummy frames: one for every call of a program function that
// the debugger has made and not yet seen return, innermost first, each
// with the caller's registers saved before the call.  Its unwinder lets
// frame walks pass through a dummy frame to the code that was interrupted.
#ifndef DEBUGGER_DUMMY_FRAME_H
#define DEBUGGER_DUMMY_FRAME_H

#include "debugger/targets/frame/frame.h"

struct regcache;

// Records a new dummy frame with id DUMMY_ID; takes ownership of
// CALLER_REGCACHE.  Entries inner than DUMMY_ID are left over from calls
// that a longjmp or an error abandoned, and are freed first.
void dummy_frame_push(regcache *caller_regcache, const frame_id *dummy_id);

// Whether PC lies at the return breakpoint of some dummy frame (up to the
// architecture's pc decrement after a breakpoint past it).
int deprecated_pc_in_call_dummy(CORE_ADDR pc);

// How many dummy frames are recorded.
int dummy_frame_count(void);

void _initialize_dummy_frame(void);

#endif
