// The status line: target, process, SingleKey mode, function, line and
// address of the selected frame; and moving the code windows to a frame.
#ifndef DEBUGGER_TUI_TUI_STACK_H
#define DEBUGGER_TUI_TUI_STACK_H

#include <string>

#include "debugger/base/utils.h" // CORE_ADDR

struct frame_info;

// The status text for a terminal WIDTH columns wide (pure: every piece
// is passed in).  LINE_TEXT is the line number's text ("??" when none).
std::string tui_make_status_line(int width, const char *target, const char *process, int single_key,
                                 const char *function, const char *line_text, const char *address);

void tui_show_locator_content(void);
void tui_update_locator_filename(const char *filename);
void tui_set_locator_filename(const char *filename);
void tui_show_frame_info(frame_info *fi);
void strcat_to_buf(char *buf, int buflen, const char *text);

void _initialize_tui_stack(void);

#endif
