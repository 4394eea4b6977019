// The text-UI interpreter.
#ifndef DEBUGGER_TUI_TUI_INTERP_H
#define DEBUGGER_TUI_TUI_INTERP_H

void _initialize_tui_interp(void);

#endif
