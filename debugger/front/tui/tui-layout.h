// The text UI's layouts: the fixed arrangements of the windows on the
// terminal, their geometry, and the layout command.
#ifndef DEBUGGER_TUI_TUI_LAYOUT_H
#define DEBUGGER_TUI_TUI_LAYOUT_H

#include "debugger/base/utils.h" // CORE_ADDR

struct tui_win_info;
struct tui_gen_win_info;

// The place of one window: its height and first line.
struct tui_win_place {
  int height;
  int line;
};

// Where a layout puts its windows on an H-line terminal whose command
// window is K lines high: UPPER is the first window (the code window of
// the one-window layouts, the source window of the split layout, the
// register window of the register layouts), LOWER the second (height 0
// when there is none).  Returns 0, or -1 for a layout with no geometry.
struct tui_layout_shape {
  tui_win_place upper;
  tui_win_place lower;
  int locator_line;
  tui_win_place command;
};
int tui_layout_shape_for(int layout, int term_height, int cmd_height, tui_layout_shape *shape);

// 0 after switching to LAYOUT (with the register display REGS_REQUEST),
// 1 for an undefined layout without a register request.
int tui_set_layout(int layout, int regs_request);
// Parses a layout name ("src", "next", "regs"...) and switches to it:
// 0 on success, 1 on failure.
int tui_set_layout_for_display_command(const char *text);
// The layout that a layout name chooses from CURRENT (-1 for an
// ambiguous or unknown name) and whether it asks for the registers.
int tui_layout_for_name(const char *text, int current, int *regs_request, int *ambiguous);
void tui_add_win_to_layout(int type);
int tui_default_win_height(int type, int layout);
int tui_default_win_viewport_height(int type, int layout);
void set_gen_win_geometry(tui_gen_win_info *win, int type, int height, int width, int x, int y);

void _initialize_tui_layout(void);

#endif
