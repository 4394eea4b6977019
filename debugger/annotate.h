// Annotations for front ends that drive the debugger through its text
// output: at annotation level 2 and above, marked lines announce events.
#ifndef DEBUGGER_ANNOTATE_H
#define DEBUGGER_ANNOTATE_H

void annotate_error(void);
void annotate_error_begin(void);
void annotate_quit(void);

#endif
