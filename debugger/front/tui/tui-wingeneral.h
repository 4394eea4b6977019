// Curses window primitives of the text UI: making, boxing, showing,
// hiding, highlighting and refreshing windows.
#ifndef DEBUGGER_TUI_TUI_WINGENERAL_H
#define DEBUGGER_TUI_TUI_WINGENERAL_H

struct tui_gen_win_info;
struct tui_win_info;

void tui_make_window(tui_gen_win_info *win, int box_it);
void tui_make_visible(tui_gen_win_info *win);
void tui_make_invisible(tui_gen_win_info *win);
void tui_make_all_visible(void);
void tui_make_all_invisible(void);
void box_win(tui_gen_win_info *win, int highlight);
void tui_highlight_win(tui_win_info *win);
void tui_unhighlight_win(tui_win_info *win);
void tui_check_and_display_highlight_if_needed(tui_win_info *win);
void tui_refresh_win(tui_gen_win_info *win);
void tui_refresh_all(tui_win_info **list);

#endif
