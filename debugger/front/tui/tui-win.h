// Window commands (focus, winheight, refresh, tabset, scrolling, info
// win), the border settings and the window-height rules.
#ifndef DEBUGGER_TUI_TUI_WIN_H
#define DEBUGGER_TUI_TUI_WIN_H

struct cmd_entry;
struct tui_win_info;

// The border characters and attributes derived from the settings (curses
// chtype and attr_t values).
extern unsigned long tui_border_attrs;
extern unsigned long tui_active_border_attrs;
extern unsigned long tui_border_vline, tui_border_hline;
extern unsigned long tui_border_ulcorner, tui_border_urcorner;
extern unsigned long tui_border_llcorner, tui_border_lrcorner;

int tui_update_variables(void);
cmd_entry **tui_get_cmd_list(void);
void tui_set_win_focus_to(tui_win_info *win);
void tui_scroll(int direction, tui_win_info *win, int count);
void tui_scroll_forward(tui_win_info *win, int count);
void tui_scroll_backward(tui_win_info *win, int count);
void tui_scroll_left(tui_win_info *win, int count);
void tui_scroll_right(tui_win_info *win, int count);
void tui_refresh_all_win(void);
void tui_update_kiv_sizes(void);
// The sizes a resize changed while the pager waited, once it is done.
void tui_update_pending_kiv_sizes(void);
// Rebuilds the current layout for a terminal of a new size.
void tui_resize_all(void);

// Whether WIN may become NEW_HEIGHT lines high, given the heights of the
// windows of LAYOUT (pure): FIRST and SECOND are the two upper windows
// (the second 0 in the one-window layouts), CMD the command window's.
// WHICH is 0 for the first, 1 for the second, 2 for the command window.
int tui_height_allowed(int layout, int term_height, int first, int second, int cmd, int which,
                       int new_height);
int tui_change_win_heights(tui_win_info *win, int new_height);

void _initialize_tui_win(void);

#endif
