// Frame-base handlers: the addresses a frame's locals and arguments are
// relative to.  Each architecture keeps a list of sniffer functions and a
// default handler.
#ifndef DEBUGGER_FRAME_BASE_H
#define DEBUGGER_FRAME_BASE_H

#include "debugger/targets/frame/frame.h"

struct kivarch;
struct frame_unwind;

typedef CORE_ADDR frame_this_base_ftype(frame_info *next_frame, void **this_base_cache);
typedef CORE_ADDR frame_this_locals_ftype(frame_info *next_frame, void **this_base_cache);
typedef CORE_ADDR frame_this_args_ftype(frame_info *next_frame, void **this_base_cache);

struct frame_base {
  // The unwinder this handler belongs with (null: none); when it is the
  // frame's own unwinder the handler shares the unwinder's cache.
  const frame_unwind *unwinder;
  frame_this_base_ftype *base_address;
  frame_this_locals_ftype *locals_address;
  frame_this_args_ftype *args_address;
};

// A sniffer: the handler for the frame above NEXT_FRAME, or null.
typedef const frame_base *frame_base_sniffer_ftype(frame_info *next_frame);

// All three addresses are get_frame_base of the frame.
extern const frame_base default_frame_base;

void _initialize_frame_base(void);

void frame_base_append_sniffer(kivarch *arch, frame_base_sniffer_ftype *sniffer);
void frame_base_set_default(kivarch *arch, const frame_base *def);
const frame_base *frame_base_find_by_frame(frame_info *next_frame);

#endif
