// Unwinders: how a frame finds its caller.  Each architecture keeps an
// ordered table of unwinder records and sniffer functions; the frame chain
// asks it once per frame for the unwinder of that frame.
#ifndef DEBUGGER_FRAME_UNWIND_H
#define DEBUGGER_FRAME_UNWIND_H

#include "debugger/targets/frame/frame.h"

struct kivarch;

// Fills in *THIS_ID, the id of the frame whose inner neighbour is
// NEXT_FRAME; *THIS_PROLOGUE_CACHE is the frame's private cache (null
// until the unwinder fills it from frame_obstack_zalloc).
typedef void frame_this_id_ftype(frame_info *next_frame, void **this_prologue_cache,
                                 frame_id *this_id);
// The value and location of REGNUM in the caller of the frame: *OPTIMIZEDP
// non-zero when unavailable, *LVALP the lvalue kind (0 none, 1 memory, 2
// register), *ADDRP the address (or the register's offset), *REALNUMP the
// register that really holds it (-1 none); BUFFERP may be null.
typedef void frame_prev_register_ftype(frame_info *next_frame, void **this_prologue_cache,
                                       int regnum, int *optimizedp, int *lvalp, CORE_ADDR *addrp,
                                       int *realnump, void *bufferp);
struct frame_unwind;
// Non-zero when SELF handles the frame whose inner neighbour is NEXT_FRAME.
typedef int frame_sniffer_ftype(const frame_unwind *self, frame_info *next_frame,
                                void **this_prologue_cache);

struct frame_unwind {
  frame_type type;
  frame_this_id_ftype *this_id;
  frame_prev_register_ftype *prev_register;
  const void *unwind_data; // for the unwinder's own use
  frame_sniffer_ftype *sniffer;
};

// A sniffer function: the unwinder for the frame above NEXT_FRAME, or null.
typedef const frame_unwind *frame_unwind_sniffer_ftype(frame_info *next_frame);

// The inferior-call dummy frames' unwinder, first in every table made
// afterwards.  Until the inferior-call module installs its own, it is a
// record that accepts no frame (no dummy frame exists without calls).
extern const frame_unwind *dummy_frame_unwind;

void _initialize_frame_unwind(void);

// Appends a sniffer function at the end of ARCH's table.
void frame_unwind_append_sniffer(kivarch *arch, frame_unwind_sniffer_ftype *sniffer);
// Inserts UNWINDER right after the dummy-frame unwinder: before every
// record prepended earlier and every appended sniffer.
void frame_unwind_prepend_unwinder(kivarch *arch, const frame_unwind *unwinder);
// The unwinder of the frame whose inner neighbour is NEXT_FRAME.
const frame_unwind *frame_unwind_find_by_frame(frame_info *next_frame, void **this_cache);

#endif
