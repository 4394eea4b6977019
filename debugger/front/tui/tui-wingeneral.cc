// Curses window primitives of the text UI.

#include "debugger/front/tui/tui-wingeneral.h"

#include "debugger/front/tui/tui-data.h"
#include "debugger/front/tui/tui-win.h"

#define NCURSES_NOMACROS
#include <curses.h>

// Draws and refreshes curses windows whose handles are kept as untyped pointers in the window
// records. Refreshes made through tui_refresh_window either reach the terminal at once or, while a
// batch is open or deferral is on, go only to curses' virtual screen and set batch_pending. The
// end of the outermost batch or tui_flush_refreshes then sends them with one doupdate, provided
// the other mechanism isn't still holding them back. tui_refresh_win and tui_refresh_all call
// wrefresh directly, so they don't wait for either.
static WINDOW *W(void *handle)
{
  return static_cast<WINDOW *>(handle);
}

static int batch_depth;
static bool batch_pending;
static bool deferred;

void tui_refresh_window(void *handle)
{
  if (handle == nullptr)
    return;
  // wnoutrefresh updates only the virtual screen, so several windows can be noted before a single
  // doupdate writes the combined difference.
  if (batch_depth > 0 || deferred) {
    wnoutrefresh(W(handle));
    batch_pending = true;
  } else {
    wrefresh(W(handle));
  }
}

tui_update_batch::tui_update_batch()
{
  batch_depth++;
}

void tui_defer_refreshes(void)
{
  deferred = true;
}

void tui_flush_refreshes(void)
{
  deferred = false;
  // Inside a batch this only ends the deferral; batch_pending stays set, so the outermost batch's
  // destructor does the sending.
  if (batch_depth > 0 || !batch_pending)
    return;
  batch_pending = false;
  if (TUI_CMD_WIN != nullptr && TUI_CMD_WIN->generic.handle != nullptr)
    wnoutrefresh(W(TUI_CMD_WIN->generic.handle));
  doupdate();
}

tui_update_batch::~tui_update_batch()
{
  // The decrement comes first so that the depth drops on every path. With two nested batches, the
  // inner one takes it from 2 to 1 and returns, and the outer one reaches 0 and may send.
  if (--batch_depth > 0 || deferred || !batch_pending)
    return;
  batch_pending = false;
  // The physical cursor ends where the last window noted left it: the
  // command window's, for what is typed next.
  if (TUI_CMD_WIN != nullptr && TUI_CMD_WIN->generic.handle != nullptr)
    wnoutrefresh(W(TUI_CMD_WIN->generic.handle));
  doupdate();
}

void tui_make_window(tui_gen_win_info *win, int box_it)
{
  if (win == nullptr)
    return;
  WINDOW *handle = newwin(win->height, win->width, win->origin_y, win->origin_x);
  win->handle = handle;
  if (handle == nullptr)
    return;
  if (box_it)
    box_win(win, 0);
  win->is_visible = 1;
  scrollok(handle, TRUE);
}

// Showing a window creates a new curses window and hiding deletes it, so text drawn earlier must
// be drawn again. The command window is exempt in both directions.
static void make_visible(tui_gen_win_info *win, int visible)
{
  if (win == nullptr || win->type == CMD_WIN)
    return;
  if (visible) {
    if (!win->is_visible) {
      tui_make_window(win, !tui_win_is_auxillary(win->type));
      win->is_visible = 1;
    }
  } else if (win->is_visible) {
    tui_delete_win(win->handle);
    // The cleared handle makes the drawing and refresh functions skip a hidden window.
    win->handle = nullptr;
    win->is_visible = 0;
  }
}

void tui_make_visible(tui_gen_win_info *win)
{
  make_visible(win, 1);
}

void tui_make_invisible(tui_gen_win_info *win)
{
  make_visible(win, 0);
}

static void make_all(int visible)
{
  for (int i = 0; i < MAX_MAJOR_WINDOWS; i++) {
    tui_win_info *w = tui_win_list[i];
    if (w == nullptr || i == CMD_WIN)
      continue;
    if (tui_win_is_source_type(i))
      make_visible(w->detail.source_info.execution_info, visible);
    make_visible(&w->generic, visible);
  }
}

void tui_make_all_visible(void)
{
  make_all(1);
}

void tui_make_all_invisible(void)
{
  make_all(0);
}

void box_win(tui_gen_win_info *win, int highlight)
{
  if (win == nullptr || win->handle == nullptr)
    return;
  WINDOW *w = W(win->handle);
  attr_t attrs = highlight ? tui_active_border_attrs : tui_border_attrs;
  wattron(w, attrs);
  wborder(w, tui_border_vline, tui_border_vline, tui_border_hline, tui_border_hline,
          tui_border_ulcorner, tui_border_urcorner, tui_border_llcorner, tui_border_lrcorner);
  // The title stops short of the upper-right corner: written on, it
  // would overwrite the corner and wrap into the window's first line.
  int room = getmaxx(w) - 4;
  // In a window 80 columns wide, room is 76: the title may fill columns 3 to 78, leaving the
  // corner at 79. At 4 columns or fewer no title is drawn.
  if (win->title != nullptr && room > 0)
    mvwaddnstr(w, 0, 3, win->title, room);
  // Without this, text written to the window later would inherit the border's attributes.
  wattroff(w, attrs);
}

void tui_highlight_win(tui_win_info *win)
{
  if (win != nullptr && win->can_highlight && win->generic.handle != nullptr) {
    box_win(&win->generic, 1);
    tui_refresh_window(win->generic.handle);
    tui_set_win_highlight(win, 1);
  }
}

void tui_unhighlight_win(tui_win_info *win)
{
  if (win != nullptr && win->generic.handle != nullptr) {
    box_win(&win->generic, 0);
    tui_refresh_window(win->generic.handle);
    tui_set_win_highlight(win, 0);
  }
}

// Redraws the border in both cases, bringing the screen in line with the stored is_highlighted
// flag.
void tui_check_and_display_highlight_if_needed(tui_win_info *win)
{
  if (win == nullptr || win->generic.type == CMD_WIN)
    return;
  if (win->is_highlighted)
    tui_highlight_win(win);
  else
    tui_unhighlight_win(win);
}

void tui_refresh_win(tui_gen_win_info *win)
{
  if (win == nullptr || win->type == CMD_WIN)
    return;
  // The register items lie on top of the data window: it goes first.
  if (win->handle != nullptr) {
    // touchwin marks every line as changed; otherwise curses would skip lines it believes are
    // already on the screen.
    touchwin(W(win->handle));
    wrefresh(W(win->handle));
  }
  if (win->type == DATA_WIN && win->content_size > 0) {
    for (int i = 0; i < win->content_size; i++) {
      tui_gen_win_info *item = &win->content[i]->data_window;
      if (item->handle != nullptr) {
        touchwin(W(item->handle));
        wrefresh(W(item->handle));
      }
    }
  }
}

void tui_refresh_all(tui_win_info **list)
{
  for (int i = 0; i < MAX_MAJOR_WINDOWS; i++) {
    tui_win_info *w = list[i];
    if (w == nullptr || !w->generic.is_visible)
      continue;
    if (tui_win_is_source_type(i)) {
      tui_gen_win_info *exec = w->detail.source_info.execution_info;
      if (exec != nullptr && exec->handle != nullptr) {
        touchwin(W(exec->handle));
        tui_refresh_win(exec);
      }
    }
    if (w->generic.handle != nullptr) {
      touchwin(W(w->generic.handle));
      // tui_refresh_win returns at once for the command window, so it has to be refreshed here.
      if (i == CMD_WIN)
        wrefresh(W(w->generic.handle));
    }
    tui_refresh_win(&w->generic);
  }
  tui_gen_win_info *loc = tui_locator_win_info_ptr();
  if (loc->is_visible && loc->handle != nullptr) {
    touchwin(W(loc->handle));
    tui_refresh_win(loc);
  }
}
