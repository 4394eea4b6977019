// Brings every module up: calls each module's initialiser in the fixed
// order in which the modules depend on one another.  The start-up lives
// here, in the top layer, because it is the one place that reaches every
// layer.
#ifndef DEBUGGER_INIT_H
#define DEBUGGER_INIT_H

void initialize_all_files(void);

// Brings the debugger up: the command lists, the targets and paging
// settings, every module, the initial architecture, the built-in
// commands, the top-level settings and the signal handlers.
void kiv_init(char *argv0);

#endif
