// Switching the text UI's windows on and off, the key modes (ordinary
// editing, SingleKey), the Ctrl-X window keys, and the queries other
// modules make of the text UI.
#ifndef DEBUGGER_TUI_TUI_H
#define DEBUGGER_TUI_TUI_H

#include "debugger/base/utils.h" // CORE_ADDR

struct symtab;

// Non-zero while the text UI's windows are shown.
extern int tui_active;

enum tui_key_mode { KEY_MODE_COMMAND = 0, KEY_MODE_SINGLE = 1, KEY_MODE_ONE_COMMAND = 2 };
extern int tui_current_key_mode;

// Set while the windows should come on whenever the "tui" interpreter
// resumes (the kivtui start).
extern int tui_start_enabled;

void tui_enable(void);
void tui_disable(void);
void tui_set_key_mode(int mode);
// The editor's ordinary key map, whatever the key mode (for reading an
// answer in SingleKey mode).
void tui_use_standard_keymap(void);
int tui_is_window_visible(int type);
// 1 with the command window's size while the text UI is active, else 0.
int tui_get_command_dimension(unsigned int *width, unsigned int *height);
void tui_show_source(const char *filename, int line);
void tui_show_assembly(CORE_ADDR addr);
// Sets up the line editor's key maps of the text UI (once).
void tui_initialize_cordovan(void);
// Ends the windows, restoring the terminal, on any way out of the
// debugger.
void tui_restore_terminal(void);

void _initialize_tui(void);

#endif
