// Breakpoints: what the rest of the debugger sees of the chain of
// breakpoints that explain the last stop.
#ifndef DEBUGGER_BREAKPOINT_H
#define DEBUGGER_BREAKPOINT_H

struct command_line;

// One breakpoint of the last stop and the commands still to run for it.
struct bpstats {
  bpstats *next;
  command_line *commands;
};
typedef bpstats *bpstat;

// The breakpoints that explain the last stop (none before any stop).
extern bpstat stop_bpstat;

// Drops the command lists of the chain without running them.
void bpstat_clear_actions(bpstat bs);
// Runs the command lists of the chain at *BSP, once.
void bpstat_do_actions(bpstat *bsp);

void _initialize_breakpoint(void);

// Where the program is when the breakpoints are told about it.
enum inf_context { inf_starting = 0, inf_running = 1, inf_exited = 2 };

// A program is about to start, or has exited: no breakpoint is inserted
// in it any more.
void breakpoint_init_inferior(enum inf_context context);

#endif
