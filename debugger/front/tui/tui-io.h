// The text UI's terminal input and output: command output drawn into
// the command window, the line editor reading keys from it and drawing
// its line there, keys for the focused window scrolling it.
#ifndef DEBUGGER_TUI_TUI_IO_H
#define DEBUGGER_TUI_TUI_IO_H

#include <cstdio>
#include <string>
#include <vector>

struct ui_out;
struct ui_file;

extern ui_out *tui_out;
extern ui_out *tui_old_uiout;

// The text of OUTPUT as the command window shows it: annotations (two
// Ctrl-Z characters up to the end of their line) dropped.  SKIP carries
// the filter's state between calls (start at -1).
std::string tui_filter_annotations(const char *output, int *skip);

// The shape of a completion listing: COUNT matches of at most MAX_LEN
// characters in a window WIDTH columns wide.
void tui_completion_grid(int count, int max_len, int width, int *columns, int *rows);

void tui_puts(const char *text);
void tui_redisplay_cordovan(void);
int tui_getc(FILE *stream);
void tui_setup_io(int mode);
void tui_initialize_io(void);
// Makes the text UI's handler the one of terminal resizes.
void tui_install_resize_handler(void);
// Handles a terminal resize or continue noted by the signal handlers.
void tui_handle_pending_signals(void);

#endif
