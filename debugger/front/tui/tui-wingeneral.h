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

// Sends what changed in the curses window HANDLE to the terminal; inside
// a tui_update_batch only notes it, and the batch's end sends the changes
// of every window at once.
void tui_refresh_window(void *handle);

// From a stop until the debugger next waits for the program or for a key,
// refreshes are gathered too: the hooks that a stop runs one after the
// other then reach the terminal as one update.  tui_flush_refreshes sends
// what was gathered (waiting for a key sends it anyway).
void tui_defer_refreshes(void);
void tui_flush_refreshes(void);

// While one lives (they nest), window refreshes made through
// tui_refresh_window are gathered: a stop that moves marks in several
// windows, the status line and the registers reaches the terminal as one
// update, with the cursor back in the command window.
class tui_update_batch {
 public:
  tui_update_batch();
  ~tui_update_batch();
  tui_update_batch(const tui_update_batch &) = delete;
  tui_update_batch &operator=(const tui_update_batch &) = delete;
};

#endif
