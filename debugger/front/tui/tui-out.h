// The text UI's structured-output back end: like the console's, except
// that a listed source line goes to the source window.
#ifndef DEBUGGER_TUI_TUI_OUT_H
#define DEBUGGER_TUI_TUI_OUT_H

struct ui_out;
struct ui_file;

ui_out *tui_out_new(ui_file *stream);

#endif
