// The frame chain.  What exists so far is the flush of the frame cache,
// which the target stack calls when the program has gone.
#ifndef DEBUGGER_FRAME_H
#define DEBUGGER_FRAME_H

// Drops every cached frame.
void flush_cached_frames(void);
// Drops every cached frame; with a program, the innermost frame is then
// selected again.
void reinit_frame_cache(void);

#endif
