// Trace frames: selecting one of the frames a trace run collected
// ("tfind" and its forms), after which register and memory reads of the
// remote target are answered from that frame; the convenience variables
// that describe the selection; and "tdump", which prints what the frame
// collected.
#ifndef DEBUGGER_TRACE_FRAME_H
#define DEBUGGER_TRACE_FRAME_H

#include "debugger/base/utils.h" // CORE_ADDR

int get_traceframe_number(void);
void note_traceframe_number(int num);
void note_trace_tracepoint(int num);
// Sets $trace_line, $trace_func and $trace_file from PC; (CORE_ADDR) -1
// clears them.
void note_traceframe_context(CORE_ADDR pc);
// No frame, no tracepoint, no context: the state at the start of a run.
void reset_traceframe_state(void);

// The reply to a frame request decoded: the frame and tracepoint numbers
// (-1 when absent).  A malformed reply raises "Bogus reply from target".
struct traceframe_reply {
  int frame = -1;
  int tracepoint = -1;
};
traceframe_reply parse_traceframe_reply(const char *reply);

// Front-end hook called by "tfind" with its argument.
extern void (*deprecated_trace_find_hook)(char *arg, int from_tty);

void tfind_command(char *args, int from_tty);
void tdump_command(char *args, int from_tty);

void _initialize_trace_frame(void);

#endif
