// The text UI's state as other modules see it.
#ifndef DEBUGGER_TUI_TUI_H
#define DEBUGGER_TUI_TUI_H

// Non-zero while the text UI's windows are shown.
extern int tui_active;

// 1 with the command window's size while the text UI is active, else 0.
int tui_get_command_dimension(unsigned int *width, unsigned int *height);

#endif
