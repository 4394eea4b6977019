// What the two modules of the breakpoint commands share: the setting
// commands (breakcmds.cc) and the commands that change and list
// breakpoints (break-cmd-manage.cc).
#ifndef DEBUGGER_BREAKCMDS_H
#define DEBUGGER_BREAKCMDS_H

#include "debugger/targets/break/breakpoint.h"

// Whether the kind is one the user sets (and "info breakpoints" lists).
int user_settable_breakpoint(const breakpoint *b);
// Whether the kind is one of the four watchpoint kinds.
int breakpoint_is_watchpoint(const breakpoint *b);
// Prints the expression watchpoint B watches.
void print_watched_expression(breakpoint *b, ui_file *stream);
// Evaluates a watchpoint's expression afresh: a released value, fetched.
value *fetch_watchpoint_value(breakpoint *b);
// The first record numbered NUM, or null.
breakpoint *find_breakpoint_by_number(int num);
// Tells the hooks and observers that B changed.
void breakpoint_modified(breakpoint *b);

// Registers the commands that change and list breakpoints.
void _initialize_break_cmd_manage(void);

#endif
