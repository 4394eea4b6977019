// The debugger hooks through which stops, frame selection, breakpoint
// changes and questions reach the text UI's windows.
#ifndef DEBUGGER_TUI_TUI_HOOKS_H
#define DEBUGGER_TUI_TUI_HOOKS_H

void tui_install_hooks(void);
void tui_remove_hooks(void);

void _initialize_tui_hooks(void);

#endif
