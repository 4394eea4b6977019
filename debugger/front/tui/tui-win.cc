// The window commands (focus, winheight, refresh, tabset, the scroll
// commands, info win), the border settings, redrawing everything, and
// the rules for changing window heights.

#include "debugger/base/ui/ui-file.h"
#include "debugger/front/tui/tui-win.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-setshow.h"
#include "debugger/command/top.h"
#include "debugger/front/tui/tui-data.h"
#include "debugger/front/tui/tui-hooks.h"
#include "debugger/front/tui/tui-layout.h"
#include "debugger/front/tui/tui-regs.h"
#include "debugger/front/tui/tui-stack.h"
#include "debugger/front/tui/tui-wingeneral.h"
#include "debugger/front/tui/tui-winsource.h"
#include "debugger/front/tui/tui.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/frame/frame.h"
#include "cordovan/cordovan.h"

#define NCURSES_NOMACROS
#include <curses.h>

// Carries out the window commands and keeps the windows fitting together when a height or the
// terminal changes. A command parses its argument, finds a window by partial name and hands over
// to the scroll, focus or height routines. A height change is checked by tui_height_allowed, then
// set_window_height takes windows down and show_window_again makes them anew, with their positions
// worked out in between; a terminal resize rebuilds them through the layout code instead. Border
// settings are kept as names, which tui_update_variables turns into curses values.
static WINDOW *W(void *handle)
{
  return static_cast<WINDOW *>(handle);
}

// ---------------------------------------------------------------------
// Border settings.

unsigned long tui_border_attrs;
unsigned long tui_active_border_attrs;
unsigned long tui_border_vline, tui_border_hline;
unsigned long tui_border_ulcorner, tui_border_urcorner;
unsigned long tui_border_llcorner, tui_border_lrcorner;

// The null ends the list of accepted names. A name added here also needs a row in the translation
// tables below, or it gets their default value.
static const char *const tui_border_kind_enums[] = {"space", "ascii", "acs", nullptr};
static const char *const tui_border_mode_enums[] = {
    "normal", "standout", "reverse", "half", "half-standout", "bold", "bold-standout", nullptr};

static const char *tui_border_kind = "acs";
static const char *tui_border_mode = "normal";
static const char *tui_active_border_mode = "bold-standout";

// A row of a translation table. The search ends at the null name, and the row after it holds the
// value for a name that isn't found, so each table needs one row beyond its terminator.
struct tui_translate {
  const char *name;
  long value;
};

static const tui_translate tui_border_mode_translate[] = {{"normal", A_NORMAL},
                                                          {"standout", A_STANDOUT},
                                                          {"reverse", A_REVERSE},
                                                          {"half", A_DIM},
                                                          {"half-standout", A_DIM | A_STANDOUT},
                                                          {"bold", A_BOLD},
                                                          {"bold-standout", A_BOLD | A_STANDOUT},
                                                          {nullptr, 0},
                                                          {"normal", A_NORMAL}};

// -1: the curses line-drawing character of the position.
static const tui_translate tui_border_kind_translate_vline[] = {
    {"space", ' '}, {"ascii", '|'}, {"acs", -1}, {nullptr, 0}, {"ascii", '|'}};
static const tui_translate tui_border_kind_translate_hline[] = {
    {"space", ' '}, {"ascii", '-'}, {"acs", -1}, {nullptr, 0}, {"ascii", '-'}};
static const tui_translate tui_border_kind_translate_corner[] = {
    {"space", ' '}, {"ascii", '+'}, {"acs", -1}, {nullptr, 0}, {"ascii", '+'}};

// Compares names by content. A null or unknown NAME gets the row behind the terminator, such as
// A_NORMAL in the mode table or '|' in the one for vertical lines.
static long translate(const char *name, const tui_translate *table)
{
  const tui_translate *t = table;
  for (; t->name != nullptr; t++)
    if (name != nullptr && strcmp(name, t->name) == 0)
      return t->value;
  return (t + 1)->value;
}

static unsigned long border_char(const tui_translate *table, unsigned long acs)
{
  long v = translate(tui_border_kind, table);
  return v < 0 ? acs : (unsigned long)v;
}

int tui_update_variables(void)
{
  int changed = 0;
  unsigned long v = translate(tui_border_mode, tui_border_mode_translate);
  if (v != tui_border_attrs) {
    tui_border_attrs = v;
    changed = 1;
  }
  v = translate(tui_active_border_mode, tui_border_mode_translate);
  if (v != tui_active_border_attrs) {
    tui_active_border_attrs = v;
    changed = 1;
  }
  // The line-drawing characters exist only once curses has started.
  bool acs = stdscr != nullptr;
  v = border_char(tui_border_kind_translate_corner, acs ? ACS_LRCORNER : '+');
  // One corner is tested on behalf of all six characters, because the other five come from the
  // same kind setting and the same curses state.
  if (v != tui_border_lrcorner) {
    tui_border_lrcorner = v;
    changed = 1;
  }
  tui_border_llcorner = border_char(tui_border_kind_translate_corner, acs ? ACS_LLCORNER : '+');
  tui_border_ulcorner = border_char(tui_border_kind_translate_corner, acs ? ACS_ULCORNER : '+');
  tui_border_urcorner = border_char(tui_border_kind_translate_corner, acs ? ACS_URCORNER : '+');
  tui_border_hline = border_char(tui_border_kind_translate_hline, acs ? ACS_HLINE : '-');
  tui_border_vline = border_char(tui_border_kind_translate_vline, acs ? ACS_VLINE : '|');
  return changed;
}

// ---------------------------------------------------------------------
// The tui prefix.

static cmd_entry *tuilist;
static cmd_entry *tui_setlist, *tui_showlist;

static void tui_command(char *, int)
{
  printf_unfiltered("\"tui\" must be followed by the name of a tui command.\n");
  help_list(tuilist, "tui ", -1, kiv_stdout);
}

// Returns the address of the list, so a caller can add "tui" subcommands to it without caring
// whether the prefix exists yet; the first call adds the prefix to cmdlist.
cmd_entry **tui_get_cmd_list(void)
{
  // The list stays empty until its first subcommand is added, so whether
  // the prefix exists is remembered on its own.
  static bool registered;
  if (!registered) {
    registered = true;
    add_prefix_cmd("tui", class_tui, tui_command, "Text User Interface commands.", &tuilist, "tui ",
                   0, &cmdlist);
  }
  return &tuilist;
}

static void tui_set_command(char *, int)
{
}

static void tui_show_command(char *, int)
{
}

// ---------------------------------------------------------------------
// Focus and scrolling.

void tui_set_win_focus_to(tui_win_info *win)
{
  if (win == nullptr)
    return;
  // The old window loses its highlight before the focus moves. The command window is skipped on
  // both sides: it can hold the focus but isn't highlighted.
  tui_win_info *old = tui_win_with_focus();
  if (old != nullptr && old->generic.type != CMD_WIN)
    tui_unhighlight_win(old);
  tui_set_win_with_focus(win);
  if (win->generic.type != CMD_WIN)
    tui_highlight_win(win);
}

// Scrolls a code or data window up or down by COUNT lines (a window's
// height less its borders and one line of context when COUNT is 0).
static void scroll_vertically(tui_win_info *win, tui_scroll_direction direction, int count)
{
  if (win == nullptr || win == TUI_CMD_WIN)
    return;
  if (count == 0)
    count = win->generic.height - 3;
  if (win == TUI_SRC_WIN)
    tui_vertical_source_scroll(direction, count);
  else if (win == TUI_DISASM_WIN)
    tui_vertical_disassem_scroll(direction, count);
  else if (win == TUI_DATA_WIN)
    tui_vertical_data_scroll(direction, count);
}

void tui_scroll_forward(tui_win_info *win, int count)
{
  scroll_vertically(win, FORWARD_SCROLL, count);
}

void tui_scroll_backward(tui_win_info *win, int count)
{
  scroll_vertically(win, BACKWARD_SCROLL, count);
}

// Moves a code window sideways, by one step when COUNT is 0; the command and data windows are left
// alone. tui_scroll_right follows the same rules.
void tui_scroll_left(tui_win_info *win, int count)
{
  if (win == nullptr || win == TUI_CMD_WIN)
    return;
  if (count == 0)
    count = 1;
  if (win == TUI_SRC_WIN || win == TUI_DISASM_WIN)
    tui_horizontal_source_scroll(win, LEFT_SCROLL, count);
}

void tui_scroll_right(tui_win_info *win, int count)
{
  if (win == nullptr || win == TUI_CMD_WIN)
    return;
  if (count == 0)
    count = 1;
  if (win == TUI_SRC_WIN || win == TUI_DISASM_WIN)
    tui_horizontal_source_scroll(win, RIGHT_SCROLL, count);
}

void tui_scroll(int direction, tui_win_info *win, int count)
{
  switch (direction) {
  case FORWARD_SCROLL: tui_scroll_forward(win, count); break;
  case BACKWARD_SCROLL: tui_scroll_backward(win, count); break;
  case LEFT_SCROLL: tui_scroll_left(win, count); break;
  case RIGHT_SCROLL: tui_scroll_right(win, count); break;
  }
}

// ---------------------------------------------------------------------
// Redrawing.

void tui_refresh_all_win(void)
{
  // Makes curses repaint the whole screen at the next refresh instead of sending only what it
  // believes has changed, which also clears away text that reached the terminal by other means.
  clearok(curscr, TRUE);
  tui_refresh_all(tui_win_list);
  for (int i = 0; i < MAX_MAJOR_WINDOWS; i++) {
    tui_win_info *w = tui_win_list[i];
    if (w == nullptr || !w->generic.is_visible)
      continue;
    switch (i) {
    case SRC_WIN:
    case DISASSEM_WIN:
      tui_show_source_content(w);
      tui_check_and_display_highlight_if_needed(w);
      tui_erase_exec_info_content(w);
      tui_update_exec_info(w);
      break;
    case DATA_WIN: tui_refresh_data_win(); break;
    }
  }
  tui_show_locator_content();
}

// Runs "set NAME VALUE" as the set command does, but not as a command of
// its own: that would first free the values of the command that may be
// printing (a resize can come at any key read, the pager's included).
static void set_size_setting(const char *name, int value)
{
  std::string text = std::string(name) + " " + std::to_string(value);
  // lookup_cmd moves P past the setting's name, so that "width 80" leaves "80". P still points
  // into TEXT, which therefore has to live until the setting is applied.
  char *p = text.data();
  cmd_entry *c = lookup_cmd(&p, setlist, "set ", 0, 1);
  do_setshow_command(*p != '\0' ? p : nullptr, 0, c);
}

static bool sizes_pending;

void tui_update_kiv_sizes(void)
{
  // At the pager's prompt the interrupted command still wraps and counts
  // its lines by the old sizes; setting the width would drop the text it
  // keeps for wrapping.  The new sizes are taken when it is done.
  if (tui_pager_waiting()) {
    sizes_pending = true;
    return;
  }
  sizes_pending = false;
  int width, height;
  // While the text UI is on, output wraps and pages by the command window, otherwise by the whole
  // screen.
  if (tui_active && TUI_CMD_WIN != nullptr) {
    width = TUI_CMD_WIN->generic.width;
    height = TUI_CMD_WIN->generic.height;
  } else {
    cv_get_screen_size(&height, &width);
  }
  set_size_setting("width", width);
  set_size_setting("height", height);
}

void tui_update_pending_kiv_sizes(void)
{
  if (sizes_pending && !tui_pager_waiting())
    tui_update_kiv_sizes();
}

// ---------------------------------------------------------------------
// Window heights.

int tui_height_allowed(int layout, int h, int first, int second, int cmd, int which, int new_height)
{
  if (new_height >= h)
    return 0;
  // WHICH is 0 for the first window, 1 for the second and 2 for the command window. In the
  // one-window layouts the limits leave room for the rest of the screen. With H 24 the command
  // window may have 3 to 20 lines, since 3 code lines and the status line need 4; the code window
  // may have 3 to 22, which leaves the status line and one command line.
  if (layout == SRC_COMMAND || layout == DISASSEM_COMMAND) {
    if (which == 2)
      return new_height >= 3 && new_height <= h - 4 && cmd + first <= h;
    return new_height >= 3 && new_height <= h - 2 && first + cmd <= h;
  }
  int total = first + second + cmd;
  // The upper windows share the lines the command window gives up or takes, and need 6 between
  // them, 3 each. With heights 8, 9 and 8, a command window of 15 leaves them 10 and is allowed;
  // one of 20 leaves 5 and is refused.
  if (which == 2) {
    int d = cmd - new_height;
    return first + second + d >= 6 && new_height >= 3 && new_height + first + second + d <= total;
  }
  int old = which == 0 ? first : second;
  int other = which == 0 ? second : first;
  // D is negative when the window grows. The lines come from the command window if at least one
  // stays there; otherwise the other upper window must be able to give them and keep 3. Growing by
  // 10 with 8 command lines thus needs 13 lines or more in the other window.
  int d = old - new_height;
  if (!(cmd + d > 0 || other + d >= 3))
    return 0;
  return new_height + other + cmd + d <= total && new_height >= 3;
}

// The two upper windows of the current layout (the second null in the
// one-window layouts).
static void layout_pair(tui_win_info **first, tui_win_info **second)
{
  *first = *second = nullptr;
  switch (tui_current_layout()) {
  case SRC_COMMAND:
  case DISASSEM_COMMAND: *first = tui_source_windows()->list[0]; break;
  case SRC_DISASSEM_COMMAND:
    *first = TUI_SRC_WIN;
    *second = TUI_DISASM_WIN;
    break;
  // Any layout not named above is taken to pair the data window with the first listed code window.
  default:
    *first = TUI_DATA_WIN;
    *second = tui_source_windows()->list[0];
    break;
  }
}

static int win_height_allowed(tui_win_info *win, int new_height)
{
  tui_win_info *first, *second;
  layout_pair(&first, &second);
  if (first == nullptr || TUI_CMD_WIN == nullptr)
    return 0;
  int which = win == TUI_CMD_WIN ? 2 : win == first ? 0 : 1;
  if (which == 1 && second == nullptr)
    return 0;
  return tui_height_allowed(tui_current_layout(), tui_term_height(), first->generic.height,
                            second != nullptr ? second->generic.height : 0,
                            TUI_CMD_WIN->generic.height, which, new_height);
}

// Gives WIN its new height and the sizes that follow from it, but leaves its curses window taken
// down; show_window_again has to make it again. The execution-info window and, if WIN carries it,
// the status line are placed from WIN's origin_y as it is now. A caller that moves WIN must
// therefore set origin_y before this call, or correct those positions afterwards.
static void set_window_height(tui_win_info *win, int height)
{
  tui_gen_win_info *g = &win->generic;
  if (g->type != CMD_WIN) {
    tui_make_invisible(g);
  } else {
    tui_delete_win(g->handle);
    g->handle = nullptr;
    g->is_visible = 0;
  }
  g->height = height;
  // Code and data windows lose two lines of their height, the command window one: height 10 gives
  // viewports of 8 and 9. A command window of height 1 keeps a viewport of 1 instead of 0.
  g->viewport_height = height > 1 ? height - 1 : height;
  if (g->type != CMD_WIN)
    g->viewport_height--;
  if (tui_win_is_source_type(g->type)) {
    tui_gen_win_info *exec = win->detail.source_info.execution_info;
    tui_make_invisible(exec);
    exec->height = height;
    exec->origin_y = g->origin_y;
    exec->viewport_height = g->viewport_height;
    if (tui_win_has_locator(win)) {
      tui_gen_win_info *loc = tui_locator_win_info_ptr();
      tui_make_invisible(loc);
      loc->origin_y = g->origin_y + height;
    }
  } else if (g->type == DATA_WIN && g->content != nullptr) {
    tui_del_data_windows(g->content, g->content_size);
  }
}

// Makes WIN's curses window again from its stored geometry and refills it. A command window comes
// back empty with its cursor fields at 0, so what it showed is gone. A code window also gets its
// execution-info window back, and the status line if it carries it, so the positions of both must
// be final before this call.
static void show_window_again(tui_win_info *win)
{
  tui_gen_win_info *g = &win->generic;
  if (g->type == CMD_WIN) {
    tui_make_window(g, 0);
    win->detail.command_info.cur_line = 0;
    win->detail.command_info.curch = 0;
    win->detail.command_info.start_line = 0;
    win->detail.command_info.start_col = 0;
    wmove(W(g->handle), 0, 0);
    return;
  }
  tui_make_visible(g);
  tui_check_and_display_highlight_if_needed(win);
  if (g->type == DATA_WIN) {
    tui_display_all_data();
    return;
  }
  tui_gen_win_info *exec = win->detail.source_info.execution_info;
  tui_free_win_content(exec);
  tui_make_visible(exec);
  if (g->content != nullptr) {
    symtab_and_line cursal = get_current_source_symtab_and_line();
    tui_update_source_window(win, cursal.symtab, win->detail.source_info.start_line,
                             win->detail.source_info.start_addr, 1);
  } else if (deprecated_selected_frame != nullptr) {
    symtab_and_line cursal = get_current_source_symtab_and_line();
    frame_info *fi = deprecated_selected_frame;
    symtab *s = find_pc_symtab(get_frame_pc(fi));
    int line = cursal.line > 0 ? cursal.line : 1;
    CORE_ADDR addr = 0;
    if (g->type == DISASSEM_WIN && s != nullptr)
      find_line_pc(s, line, &addr);
    tui_update_source_window(win, s, line, addr, 1);
  }
  if (tui_win_has_locator(win)) {
    tui_make_visible(tui_locator_win_info_ptr());
    tui_show_locator_content();
  }
}

// Returns 0 when the height is refused, with nothing touched, and 1 when it was applied or already
// in place. What WIN gains or loses is taken from or given to the other windows, so the sum of
// their heights stays the same.
int tui_change_win_heights(tui_win_info *win, int new_height)
{
  if (win == nullptr || !win_height_allowed(win, new_height))
    return 0;
  if (new_height == win->generic.height)
    return 1;
  tui_win_info *first, *second;
  layout_pair(&first, &second);
  tui_win_info *cmd = TUI_CMD_WIN;
  int d = win->generic.height - new_height;
  int layout = tui_current_layout();
  tui_gen_win_info *loc = tui_locator_win_info_ptr();

  if (layout == SRC_COMMAND || layout == DISASSEM_COMMAND) {
    // The one other window takes the whole difference. With 16 code and 7 command lines on 24 rows
    // and the code window at row 0, growing the command window to 10 gives D -3: 13 code lines,
    // the status line on row 13 and the command window on rows 14 to 23.
    tui_win_info *other = win == cmd ? first : cmd;
    set_window_height(win, new_height);
    set_window_height(other, other->generic.height + d);
    // The status line lies between the code window and the command window.
    cmd->generic.origin_y = first->generic.origin_y + first->generic.height + 1;
    show_window_again(first);
    show_window_again(cmd);
  } else if (win == cmd) {
    int first_split = d / 2, second_split = d / 2;
    // The odd line goes to the taller upper window, or to the second on a tie, whether lines are
    // added or taken: D -5 is -2 for each and -1 for the taller.
    if (d % 2 != 0) {
      int extra = d > 0 ? 1 : -1;
      if (first->generic.height > second->generic.height)
        first_split += extra;
      else
        second_split += extra;
    }
    // Neither upper window may end below 3 lines. Heights 4 and 9 with D -7 split into -3 and -4,
    // which would leave the first window 1 line; two steps make it -1 and -6, so both have 3. The
    // height check has ensured 6 lines between them, so the second loop can take lines back from
    // the first window without pushing it below 3.
    while (first->generic.height + first_split < 3) {
      first_split++;
      second_split--;
    }
    while (second->generic.height + second_split < 3) {
      second_split++;
      first_split--;
    }
    set_window_height(first, first->generic.height + first_split);
    // The second window starts on the first one's last row, so the two share a border row: a first
    // window of 8 lines puts the second at row 7. This has to precede the next call, which copies
    // the position to the execution-info window.
    second->generic.origin_y = first->generic.height - 1;
    set_window_height(second, second->generic.height + second_split);
    set_window_height(cmd, new_height);
    cmd->generic.origin_y = second->generic.origin_y + second->generic.height + 1;
  } else {
    tui_win_info *other = win == first ? second : first;
    int cmd_height = cmd->generic.height;
    int other_height = other->generic.height;
    // When the command window can't give enough lines and keep one, the rest comes from the other
    // upper window. Growing WIN by 10 with 8 command lines and 15 in the other window starts with
    // D -10; three steps leave D -7, 12 lines in the other window and 1 in the command window.
    while (cmd_height + d < 1) {
      other_height--;
      d++;
    }
    set_window_height(win, new_height);
    set_window_height(other, other_height);
    second->generic.origin_y = first->generic.height - 1;
    // set_window_height ran before the second window was moved, so its execution-info window has
    // to follow here.
    if (second->detail.source_info.execution_info != nullptr &&
        tui_win_is_source_type(second->generic.type))
      second->detail.source_info.execution_info->origin_y = second->generic.origin_y;
    int new_cmd = std::max(1, cmd_height + d);
    set_window_height(cmd, new_cmd);
    cmd->generic.origin_y = second->generic.origin_y + second->generic.height + 1;
  }
  if (layout != SRC_COMMAND && layout != DISASSEM_COMMAND) {
    if (tui_win_is_source_type(second->generic.type))
      second->detail.source_info.execution_info->origin_y = second->generic.origin_y;
    // Set before the windows are shown, since showing the code window that carries the status line
    // also draws the status line.
    loc->origin_y = second->generic.origin_y + second->generic.height;
    show_window_again(cmd);
    show_window_again(second);
    show_window_again(first);
  }
  for (tui_win_info *w : {first, second})
    if (w != nullptr && tui_win_is_source_type(w->generic.type) && w->generic.content == nullptr)
      tui_erase_source_content(w, 1);
  return 1;
}

// The command window's lines up to where the prompt (or the output of a
// command in progress) starts, the last one cut at that column; trailing
// blanks are dropped.
static std::vector<std::string> command_window_text(void)
{
  std::vector<std::string> lines;
  if (TUI_CMD_WIN == nullptr || TUI_CMD_WIN->generic.handle == nullptr)
    return lines;
  WINDOW *w = W(TUI_CMD_WIN->generic.handle);
  const tui_command_info &ci = TUI_CMD_WIN->detail.command_info;
  int height = getmaxy(w), width = getmaxx(w);
  int last = std::min(std::max(ci.start_line, 0), height - 1);
  std::vector<char> buf(width + 1);
  for (int y = 0; y <= last; y++) {
    int n = y == last ? std::min(std::max(ci.start_col, 0), width) : width;
    std::string line;
    if (n > 0 && mvwinnstr(w, y, 0, buf.data(), n) != ERR)
      line.assign(buf.data());
    // On an all-blank line the search gives npos, and npos + 1 is 0, so the whole line is erased.
    // The last line keeps its blanks, because the column where the prompt starts depends on them.
    if (y < last)
      line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

// Writes the last lines of TEXT that fit into the new command window, cut
// to its width, and starts the prompt after the last one.
static void restore_command_window_text(const std::vector<std::string> &text)
{
  WINDOW *w = W(TUI_CMD_WIN->generic.handle);
  tui_command_info &ci = TUI_CMD_WIN->detail.command_info;
  if (w == nullptr || text.empty())
    return;
  int height = getmaxy(w), width = getmaxx(w);
  // With more lines than rows the oldest are dropped: 10 lines for a window of 4 start at index 6.
  size_t shown = std::min(text.size(), static_cast<size_t>(height));
  size_t first = text.size() - shown;
  for (size_t i = 0; i < shown; i++) {
    // The prompt line keeps at least its last column free for the cursor.
    const std::string &line = text[first + i];
    int room = i + 1 == shown ? width - 1 : width;
    mvwaddnstr(w, static_cast<int>(i), 0, line.c_str(),
               std::min(static_cast<int>(line.size()), std::max(room, 0)));
  }
  ci.start_line = ci.cur_line = static_cast<int>(shown) - 1;
  // The column is read back from curses after the writing, so it is right even when the last line
  // was cut.
  ci.start_col = ci.curch = getcurx(w);
  wmove(w, ci.start_line, ci.start_col);
}

// Rebuilds the windows of the current layout for a terminal of a new
// size; the command window keeps its share of the height.  The share is
// the one it had in the last terminal large enough for the windows: a
// terminal dragged down to a line or two and back must not leave the
// command window filling the screen.  A height this routine gave the
// command window itself is the share rounded, so the share is taken
// again only from a height set otherwise (a layout, winheight): taken
// from each rounded height, the window would lose a line at every other
// resize until one line was left.
void tui_resize_all(void)
{
  // Kept between calls: the share as a pair of heights, and the sizes this routine last set, by
  // which the next call can tell that the command window still has the height given to it here.
  static int share_of_height, share_cmd_height;
  static int resized_height, resized_cmd_height;
  int old_h = tui_term_height();
  int rows = LINES, cols = COLS;
  tui_set_term_height_to(rows);
  tui_set_term_width_to(cols);
  int layout = tui_current_layout();
  tui_win_info *focus = tui_win_with_focus();
  int cmd_h = TUI_CMD_WIN != nullptr ? TUI_CMD_WIN->generic.height : rows / 3;
  bool as_resized = share_of_height > 0 && old_h == resized_height && cmd_h == resized_cmd_height;
  if ((old_h >= TUI_MIN_TERM_HEIGHT && !as_resized) || share_of_height == 0) {
    share_of_height = old_h;
    share_cmd_height = cmd_h;
  }
  // Rounds to the nearest line: 8 of 24 lines on a 40-row terminal give (320 + 12) / 24 = 13. Back
  // at 24 rows the kept pair gives 8 again.
  if (share_of_height > 0)
    cmd_h = (share_cmd_height * rows + share_of_height / 2) / share_of_height;
  // Like winheight, a resize leaves the command window 3 lines at least
  // (1 on a terminal too small for the windows): fewer would hide the
  // output of every command behind its own prompt.
  int least = rows >= TUI_MIN_TERM_HEIGHT ? 3 : 1;
  if (cmd_h < least)
    cmd_h = least;
  // Leaves 3 rows for the rest of the screen: on 6 rows the command window gets 3 at most. On 4
  // rows or fewer it is held to 1.
  if (cmd_h > rows - 3)
    cmd_h = rows > 4 ? rows - 3 : 1;
  resized_height = rows;
  resized_cmd_height = cmd_h;
  // Every window is made again at its new place; the command window
  // keeps its text.
  std::vector<std::string> cmd_text = command_window_text();
  for (int i = 0; i < MAX_MAJOR_WINDOWS; i++)
    if (tui_win_list[i] != nullptr)
      tui_del_window(tui_win_list[i]);
  if (TUI_CMD_WIN != nullptr) {
    set_gen_win_geometry(&TUI_CMD_WIN->generic, CMD_WIN, cmd_h, cols, 0, rows - cmd_h);
    tui_make_window(&TUI_CMD_WIN->generic, 0);
    // Keypad translation is on while another window has the focus. With the command window
    // focused, curses passes arrow and function keys on as their raw sequences.
    keypad(W(TUI_CMD_WIN->generic.handle), focus != TUI_CMD_WIN);
    restore_command_window_text(cmd_text);
  }
  // The windows outside the layout are freed; the layout is built anew.
  tui_set_current_layout_to(UNDEFINED_LAYOUT);
  clear();
  refresh();
  tui_set_layout(layout == UNDEFINED_LAYOUT ? SRC_COMMAND : layout, 0);
  // The rebuilt layout may not show the window that had the focus, so the focus goes back to it
  // only if it is visible.
  if (focus != nullptr && focus->generic.is_visible)
    tui_set_win_focus_to(focus);
  // tui_show_frame_info raises an error when no function contains the pc. Caught here, it can't
  // stop the resize before the redraw and the size update below.
  if (deprecated_selected_frame != nullptr)
    catch_error([] { tui_show_frame_info(deprecated_selected_frame); });
  tui_refresh_all_win();
  // Comes last, because the width and height settings are taken from the rebuilt command window.
  tui_update_kiv_sizes();
}

// ---------------------------------------------------------------------
// Commands.

static const char invalid_window[] =
    "Invalid window specified. \nThe window name specified must be valid and visible.\n";

static std::string upcase(const char *text)
{
  std::string s;
  for (; text != nullptr && *text != '\0'; text++)
    s += (char)toupper((unsigned char)*text);
  return s;
}

static void set_keypad_for_focus(void)
{
  if (TUI_CMD_WIN != nullptr && TUI_CMD_WIN->generic.handle != nullptr)
    keypad(W(TUI_CMD_WIN->generic.handle), tui_win_with_focus() != TUI_CMD_WIN);
}

// The window and count of a scroll command's argument; false after the
// invalid-window warning.
static bool parse_scrolling_args(const char *arg, tui_win_info **win, int *count)
{
  *win = tui_win_with_focus();
  // The argument is a count, a window name, or a count followed by a name. "5" sets the count and
  // keeps the focus window, "5 src" sets both, and "src" leaves the count as the caller passed it
  // in.
  if (arg != nullptr) {
    std::string text(arg);
    std::string name;
    if (!text.empty() && isdigit((unsigned char)text[0])) {
      size_t space = text.find(' ');
      *count = atoi(text.substr(0, space).c_str());
      if (space != std::string::npos)
        name = text.substr(space + 1);
      else
        name.clear();
      if (space == std::string::npos)
        return true;
    } else {
      name = text;
    }
    size_t start = name.find_first_not_of(' ');
    name = start == std::string::npos ? "" : name.substr(start);
    std::string up = upcase(name.c_str());
    *win = up.empty() ? nullptr : tui_partial_win_by_name(up.c_str());
    if (*win == nullptr || !(*win)->generic.is_visible) {
      warning("%s", invalid_window);
      return false;
    }
    // The command window doesn't scroll, so naming it scrolls the first listed code window
    // instead.
    if (*win == TUI_CMD_WIN)
      *win = tui_source_windows()->list[0];
  }
  return true;
}

// Shared by the four scroll commands. DEFAULT_COUNT applies when there is no argument; with one,
// the count starts at 0, which the scroll routines take as a page up or down, or one step
// sideways. So "+" moves the focus window one line, while "+ src" moves the source window a page.
static void scroll_command(char *arg, int direction, int default_count)
{
  tui_enable();
  if (!tui_active)
    return;
  int count = arg == nullptr ? default_count : 0;
  tui_win_info *win;
  if (parse_scrolling_args(arg, &win, &count))
    tui_scroll(direction, win, count);
}

static void tui_scroll_forward_command(char *arg, int)
{
  scroll_command(arg, FORWARD_SCROLL, 1);
}

static void tui_scroll_backward_command(char *arg, int)
{
  scroll_command(arg, BACKWARD_SCROLL, 1);
}

static void tui_scroll_left_command(char *arg, int)
{
  scroll_command(arg, LEFT_SCROLL, 0);
}

static void tui_scroll_right_command(char *arg, int)
{
  scroll_command(arg, RIGHT_SCROLL, 0);
}

static void tui_refresh_all_command(char *, int)
{
  tui_enable();
  if (tui_active)
    tui_refresh_all_win();
}

static void tui_set_tab_width_command(char *arg, int)
{
  tui_enable();
  if (arg == nullptr)
    return;
  // atoi gives 0 for text that doesn't start with a number, so that ends in the warning too.
  int n = atoi(arg);
  if (n > 0)
    tui_set_default_tab_len(n);
  else
    warning("Tab widths greater than 0 must be specified.\n");
}

static void tui_all_windows_info(char *, int)
{
  tui_win_info *focus = tui_win_with_focus();
  for (int i = 0; i < MAX_MAJOR_WINDOWS; i++) {
    tui_win_info *w = tui_win_list[i];
    if (w == nullptr || !w->generic.is_visible)
      continue;
    if (w == focus)
      printf_filtered("        %s\t(%d lines)  <has focus>\n", tui_win_name(&w->generic),
                      w->generic.height);
    else
      printf_filtered("        %s\t(%d lines)\n", tui_win_name(&w->generic), w->generic.height);
  }
}

static void tui_set_focus_command(char *arg, int)
{
  tui_enable();
  if (!tui_active)
    return;
  if (arg == nullptr) {
    warning("Incorrect Number of Arguments.\n%s", "Usage: focus {<win> | next | prev}\n");
    return;
  }
  std::string up = upcase(arg);
  tui_win_info *focus = tui_win_with_focus();
  tui_win_info *win;
  // A leading part of NEXT or PREV is enough, "n" included, and is tried before the window names.
  // Without a focus window both give null and end in the warning.
  if (!up.empty() && strncmp(up.c_str(), "NEXT", up.size()) == 0 && up.size() <= 4)
    win = focus != nullptr ? tui_next_win(focus) : nullptr;
  else if (!up.empty() && strncmp(up.c_str(), "PREV", up.size()) == 0 && up.size() <= 4)
    win = focus != nullptr ? tui_prev_win(focus) : nullptr;
  else
    win = tui_partial_win_by_name(up.c_str());
  if (win != nullptr && win->generic.is_visible) {
    tui_set_win_focus_to(win);
    set_keypad_for_focus();
  } else {
    warning("%s", invalid_window);
  }
  if (TUI_DATA_WIN != nullptr && TUI_DATA_WIN->generic.is_visible)
    tui_refresh_data_win();
  focus = tui_win_with_focus();
  printf_filtered("Focus set to %s window.\n",
                  focus != nullptr ? tui_win_name(&focus->generic) : "");
}

static const char winheight_usage[] = "Usage: winheight <win_name> [+ | -] <#lines>\n";

static void tui_set_win_height_command(char *arg, int)
{
  tui_enable();
  if (!tui_active)
    return;
  // The name and the height must be separated by a blank; the splitting below relies on finding
  // one.
  if (arg == nullptr || strchr(arg, ' ') == nullptr) {
    printf_filtered("%s", winheight_usage);
    return;
  }
  std::string text(arg);
  size_t space = text.find(' ');
  std::string up = upcase(text.substr(0, space).c_str());
  tui_win_info *win = tui_partial_win_by_name(up.c_str());
  if (win == nullptr || !win->generic.is_visible) {
    warning("%s", invalid_window);
    return;
  }
  const char *p = arg + space;
  while (*p == ' ')
    p++;
  if (*p == '\0')
    return;
  // With a sign the number is relative to the window's present height: "src -5" on a window of 15
  // lines asks for 10. Without a sign it is the height itself.
  int sign = 0;
  if (*p == '+' || *p == '-') {
    sign = *p == '+' ? 1 : -1;
    p++;
  }
  char *end;
  long n = strtol(p, &end, 10);
  // Needs at least one digit and a positive number. The upper limit keeps the cast to int and the
  // sum below from overflowing.
  bool ok = end != p && n > 0 && n < 100000;
  if (ok) {
    int height = sign == 0 ? (int)n : win->generic.height + sign * (int)n;
    // Changing one window's height can change the command window's too, so the paging sizes are
    // taken again on success.
    if (tui_change_win_heights(win, height))
      tui_update_kiv_sizes();
    else
      ok = false;
  }
  if (!ok)
    warning("Invalid window height specified.\n%s", winheight_usage);
}

static void tui_xdb_set_win_height_command(char *arg, int)
{
  tui_enable();
  if (!tui_active)
    return;
  if (arg != nullptr) {
    int n = atoi(arg);
    if (n > 0 && TUI_CMD_WIN != nullptr) {
      // The command window is asked to take what remains below N lines and one more: on 24 rows an
      // argument of 15 asks for 8.
      int height = tui_term_height() - n - 1;
      if (win_height_allowed(TUI_CMD_WIN, height) && tui_change_win_heights(TUI_CMD_WIN, height))
        return;
    }
  }
  warning("Invalid window height specified.\n%s", "Usage: w <#lines>\n");
}

static void show_border_setting(char *, int, cmd_entry *)
{
}

void _initialize_tui_win(void)
{
  tui_get_cmd_list();
  add_prefix_cmd("tui", class_tui, tui_set_command, "TUI configuration variables", &tui_setlist,
                 "set tui ", 0, &setlist);
  add_prefix_cmd("tui", class_tui, tui_show_command, "TUI configuration variables", &tui_showlist,
                 "show tui ", 0, &showlist);

  add_com("refresh", class_tui, tui_refresh_all_command, "Refresh the terminal display.\n");
  // xdb_commands is read while the commands are registered, so it has to be set before this runs
  // for "U" and "w" to exist.
  if (xdb_commands)
    add_com_alias("U", "refresh", class_xdb, 0);
  add_com("tabset", class_tui, tui_set_tab_width_command,
          "Set the width (in characters) of tab stops.\nUsage: tabset <n>\n");
  add_com("winheight", class_tui, tui_set_win_height_command,
          "Set the height of a specified window.\n"
          "Usage: winheight <win_name> [+ | -] <#lines>\n"
          "Window names are:\n"
          "src  : the source window\n"
          "cmd  : the command window\n"
          "asm  : the disassembly window\n"
          "regs : the register display\n");
  add_com_alias("wh", "winheight", class_tui, 0);
  add_info("win", tui_all_windows_info, "List of all displayed windows.\n");
  add_com("focus", class_tui, tui_set_focus_command,
          "Set focus to named window or next/prev window.\n"
          "Usage: focus {<win> | next | prev}\n"
          "Valid Window names are:\n"
          "src  : the source window\n"
          "asm  : the disassembly window\n"
          "regs : the register display\n"
          "cmd  : the command window\n");
  add_com_alias("fs", "focus", class_tui, 0);
  add_com("+", class_tui, tui_scroll_forward_command,
          "Scroll window forward.\nUsage: + [win] [n]\n");
  add_com("-", class_tui, tui_scroll_backward_command,
          "Scroll window backward.\nUsage: - [win] [n]\n");
  add_com("<", class_tui, tui_scroll_left_command, "Scroll window forward.\nUsage: < [win] [n]\n");
  add_com(">", class_tui, tui_scroll_right_command,
          "Scroll window backward.\nUsage: > [win] [n]\n");
  if (xdb_commands)
    add_com("w", class_xdb, tui_xdb_set_win_height_command,
            "XDB compatibility command for setting the height of a command window.\n"
            "Usage: w <#lines>\n");

  // Each border setting is added to the set list and then mirrored into the show list. The command
  // stores just a name; the curses values change when tui_update_variables next runs.
  cmd_entry *c = add_set_enum_cmd("border-kind", class_tui, tui_border_kind_enums, &tui_border_kind,
                                  "Set the kind of border for TUI windows.\n"
                                  "This variable controls the border of TUI windows:\n"
                                  "space           use a white space\n"
                                  "ascii           use ascii characters + - | for the border\n"
                                  "acs             use the Alternate Character Set",
                                  &tui_setlist);
  deprecated_add_show_from_set(c, &tui_showlist);
  c = add_set_enum_cmd("border-mode", class_tui, tui_border_mode_enums, &tui_border_mode,
                       "Set the attribute mode to use for the TUI window borders.\n"
                       "This variable controls the attributes to use for the window borders:\n"
                       "normal          normal display\n"
                       "standout        use highlight mode of terminal\n"
                       "reverse         use reverse video mode\n"
                       "half            use half bright\n"
                       "half-standout   use half bright and standout mode\n"
                       "bold            use extra bright or bold\n"
                       "bold-standout   use extra bright or bold with standout mode",
                       &tui_setlist);
  deprecated_add_show_from_set(c, &tui_showlist);
  c = add_set_enum_cmd("active-border-mode", class_tui, tui_border_mode_enums,
                       &tui_active_border_mode,
                       "Set the attribute mode to use for the active TUI window border.\n"
                       "This variable controls the attributes to use for the active window "
                       "border:\n"
                       "normal          normal display\n"
                       "standout        use highlight mode of terminal\n"
                       "reverse         use reverse video mode\n"
                       "half            use half bright\n"
                       "half-standout   use half bright and standout mode\n"
                       "bold            use extra bright or bold\n"
                       "bold-standout   use extra bright or bold with standout mode",
                       &tui_setlist);
  deprecated_add_show_from_set(c, &tui_showlist);
  (void)show_border_setting;
}
