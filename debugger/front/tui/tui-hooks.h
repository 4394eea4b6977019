// The debugger hooks through which stops, frame selection, breakpoint
// changes and questions reach the text UI's windows.
#ifndef DEBUGGER_TUI_TUI_HOOKS_H
#define DEBUGGER_TUI_TUI_HOOKS_H

void tui_install_hooks(void);
void tui_remove_hooks(void);

// Whether the pager is waiting for its answer: a command is in the middle
// of printing, and what the window keys would do (switch the windows on or
// off, lay them out again, run the size settings) must wait for it.
int tui_pager_waiting(void);

void _initialize_tui_hooks(void);

#endif
