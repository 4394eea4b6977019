// Annotations for front ends that drive the debugger through its text
// output: at annotation level 2 and above, marked lines announce events.
#ifndef DEBUGGER_ANNOTATE_H
#define DEBUGGER_ANNOTATE_H

// The annotation level ("set annotate", --annotate): 0 none, 1 file
// positions for editors, 2 and above the marked lines.
extern int annotation_level;

void annotate_error(void);
void annotate_error_begin(void);
void annotate_quit(void);

// Breakpoints: the stop markers "breakpoint N", "watchpoint N" and
// "catchpoint N", and the note that an ignore count changed (the next
// "stopped" marker is then followed by "breakpoints-invalid").
extern int annotate_ignore_count_changed;
void annotate_breakpoint(int num);
void annotate_watchpoint(int num);
void annotate_catchpoint(int num);
void annotate_ignore_count_change(void);

#endif
