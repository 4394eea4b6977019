// The text UI's stream: on a C-library file (its text goes into the
// command window) or on a growing string.
#ifndef DEBUGGER_TUI_TUI_FILE_H
#define DEBUGGER_TUI_TUI_FILE_H

#include <cstdio>

struct ui_file;

ui_file *tui_fileopen(FILE *stream);
ui_file *tui_sfileopen(int n);
char *tui_file_get_strbuf(ui_file *file);
void tui_file_adjust_strbuf(int n, ui_file *file);

#endif
