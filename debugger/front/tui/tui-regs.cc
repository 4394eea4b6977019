// The register window: the registers of one group in a grid of small
// windows, the ones that changed at the last stop highlighted.

#include "utility/xstrdup.h"
#include "debugger/front/tui/tui-regs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/front/tui/tui-data.h"
#include "debugger/front/tui/tui-file.h"
#include "debugger/front/tui/tui-layout.h"
#include "debugger/front/tui/tui-win.h"
#include "debugger/front/tui/tui-wingeneral.h"
#include "debugger/front/tui/tui.h"
#include "debugger/symbols/reggroups.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/target.h"

#define NCURSES_NOMACROS
#include <curses.h>

static WINDOW *W(void *handle)
{
  return static_cast<WINDOW *>(handle);
}

static tui_data_info *data_info(void)
{
  return &TUI_DATA_WIN->detail.data_display_info;
}

// Gives 0 while the data window does not exist, so loops bounded by this count never reach the
// dereferences in item and item_win.
static int item_count(void)
{
  return TUI_DATA_WIN != nullptr ? data_info()->regs_content_count : 0;
}

// Each register has its own small window, and the first content element of that window holds the
// register's number, name, value and text. The index must be below item_count, as nothing is
// checked here.
static tui_data_item *item(int i)
{
  return &data_info()->regs_content[i]->data_window.content[0]->data;
}

static tui_gen_win_info *item_win(int i)
{
  return &data_info()->regs_content[i]->data_window;
}

// ---------------------------------------------------------------------
// Grid arithmetic.

int tui_regs_columns(int win_width, int max_width)
{
  // Two columns go to the borders, and each item gets one blank after its widest text. A window 80
  // wide with texts up to 25 gives 78 / 26 = 3 columns; one 20 wide gives 18 / 26 = 0, raised to 1
  // so that later divisions by the column count are valid.
  int cols = (win_width - 2) / (max_width + 1);
  return cols < 1 ? 1 : cols;
}

// The count is the one stored by the last tui_display_registers_from. Before the first drawing it
// may be 0, and 1 stands in to keep the divisions below defined.
static int columns(void)
{
  return data_info()->regs_column_count > 0 ? data_info()->regs_column_count : 1;
}

int tui_last_regs_line_no(void)
{
  int n = item_count();
  if (n == 0)
    return -1;
  return (n + columns() - 1) / columns();
}

int tui_line_from_reg_element_no(int element_no)
{
  if (element_no >= item_count())
    return -1;
  return element_no / columns();
}

// A result equal to the item count is passed through and only larger ones become -1, so
// tui_display_registers_from_line tests the upper bound again before drawing.
int tui_first_reg_element_no_inline(int line_no)
{
  int first = line_no * columns();
  return first > item_count() ? -1 : first;
}

int tui_last_reg_element_no_in_line(int line_no)
{
  int first = line_no * columns();
  return first > item_count() ? -1 : first + columns() - 1;
}

// ---------------------------------------------------------------------
// Values.

// The register's line as "info registers" prints it, without its newline.
static char *format_register_item(kivarch *arch, frame_info *frame, int regnum)
{
  // Architectures leave the names of unused register numbers null or empty, and such a number
  // yields no text.
  const char *name = kivarch_register_name(arch, regnum);
  if (name == nullptr || *name == '\0')
    return nullptr;
  ui_file *stream = tui_sfileopen(256);
  ui_file *saved = kiv_stdout;
  int saved_pagination = pagination_enabled;
  // Standard output is pointed at the string stream as well, so that output sent there while the
  // register is printed is captured too. With paging off, no prompt can interrupt the capture.
  kiv_stdout = stream;
  pagination_enabled = 0;
  // An error is stopped here so that the two globals are put back whatever happens; whatever text
  // was printed before it is still used.
  catch_error([&] { kivarch_print_registers_info(arch, stream, frame, regnum, 1); });
  kiv_stdout = saved;
  pagination_enabled = saved_pagination;
  std::string text(tui_file_get_strbuf(stream) != nullptr ? tui_file_get_strbuf(stream) : "");
  ui_file_delete(stream);
  if (!text.empty() && text.back() == '\n')
    text.pop_back();
  // The copy belongs to the caller; get_register_item stores it in the item and frees it at the
  // next update.
  return xstrdup(text.c_str());
}

// Reads the register's value; with CHANGED, notes whether it differs from
// the stored one.  0 on success.
static int get_register_item(kivarch *arch, frame_info *frame, tui_data_item *d, int regnum,
                             int *changed)
{
  // The failure returns in this function come before the item is touched, so a register that
  // cannot be read keeps its previous value and text.
  if (!target_has_registers())
    return 1;
  unsigned char buf[MAX_REGISTER_SIZE] = {};
  if (catch_error([&] { get_frame_register(frame, regnum, buf); }))
    return 1;
  // The live cache knows only raw registers; a pseudo register is made
  // from them and was read above.
  if (regnum < kivarch_num_regs(arch) && register_cached(regnum) < 0)
    return 1;
  int size = register_size(arch, regnum);
  if (size > MAX_REGISTER_SIZE)
    size = MAX_REGISTER_SIZE;
  // Without a change request the value is stored and the text rebuilt unconditionally. With one,
  // an equal value returns early and skips the costly formatting, while a different value replaces
  // the stored one and becomes the baseline for the next comparison.
  if (changed != nullptr) {
    if (memcmp(d->value, buf, size) != 0) {
      memcpy(d->value, buf, size);
      *changed = 1;
    } else {
      *changed = 0;
      return 0;
    }
  } else {
    memcpy(d->value, buf, size);
  }
  xfree(d->content);
  d->content = format_register_item(arch, frame, regnum);
  return 0;
}

// Fills the data window with the group's registers. With refresh_values_only the existing items
// are kept and only their values and texts are read again, provided the number of members still
// matches. It returns 0 on each path, so failure in tui_show_registers means that no target state
// or frame was available.
static int show_register_group(kivarch *arch, reggroup *group, frame_info *frame,
                               int refresh_values_only)
{
  tui_gen_win_info *g = &TUI_DATA_WIN->generic;
  xfree(g->title);
  std::string title = std::string("Register group: ") + reggroup_name(group);
  if (title.size() > 79)
    title.resize(79);
  g->title = xstrdup(title.c_str());

  int total = kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch);
  std::vector<int> members;
  // Pseudo registers are numbered directly after the raw ones, so one loop over the sum covers
  // both.
  for (int i = 0; i < total; i++) {
    const char *name = kivarch_register_name(arch, i);
    if (name != nullptr && *name != '\0' && kivarch_register_reggroup_p(arch, i, group))
      members.push_back(i);
  }
  tui_data_info *d = data_info();
  if (d->regs_content_count > 0 && !refresh_values_only) {
    tui_free_data_content(d->regs_content, d->regs_content_count);
    d->regs_content = nullptr;
    d->regs_content_count = 0;
    // The window's content and regs_content are the same array, set together further down, so both
    // pointers must be dropped once it has been freed.
    g->content = nullptr;
    g->content_size = 0;
  }
  if (d->regs_content_count == 0 || (int)members.size() != d->regs_content_count) {
    if (d->regs_content_count > 0)
      tui_free_data_content(d->regs_content, d->regs_content_count);
    g->content = nullptr;
    g->content_size = 0;
    if (members.empty()) {
      d->regs_content = nullptr;
      d->regs_content_count = 0;
      return 0;
    }
    tui_add_content_elements(g, (int)members.size());
    d->regs_content = g->content;
    d->regs_content_count = (int)members.size();
    // The new items have no number, name or highlight yet, so a refresh that had to rebuild them
    // must fill in those fields as well.
    refresh_values_only = 0;
  }
  for (size_t k = 0; k < members.size(); k++) {
    tui_data_item *it = item((int)k);
    if (!refresh_values_only) {
      it->item_no = members[k];
      it->name = kivarch_register_name(arch, members[k]);
      it->highlight = 0;
    }
    // The value buffer has the full maximum register size because get_register_item compares and
    // copies up to that many bytes in place.
    if (it->value == nullptr)
      it->value = static_cast<char *>(xcalloc(MAX_REGISTER_SIZE, 1));
    get_register_item(arch, frame, it, members[k], nullptr);
  }
  g->content_size = d->regs_content_count + d->data_content_count;
  return 0;
}

// ---------------------------------------------------------------------
// Drawing.

static void show_register_item(tui_data_item *d, tui_gen_win_info *w)
{
  if (w->handle == nullptr)
    return;
  WINDOW *win = W(w->handle);
  if (d->highlight)
    wattron(win, A_STANDOUT);
  wmove(win, 0, 0);
  // Blanking the cell first removes the remains of a longer old text and lets the standout
  // attribute cover the whole item. The last column is left out, which keeps neighbouring items
  // apart.
  for (int i = 0; i < w->width - 1; i++)
    waddch(win, ' ');
  wmove(win, 0, 0);
  if (d->content != nullptr) {
    // Tabs expand to the next multiple of 8 within the item.
    int col = 0;
    for (const char *p = d->content; *p != '\0' && col < w->width - 1; p++) {
      if (*p == '\t') {
        // At column 3 this writes five blanks and stops at column 8; near the right edge it stops
        // at the width limit instead.
        do
          waddch(win, ' ');
        while (++col % 8 != 0 && col < w->width - 1);
      } else {
        waddch(win, (unsigned char)*p);
        col++;
      }
    }
  }
  if (d->highlight)
    wattroff(win, A_STANDOUT);
  tui_refresh_window(win);
}

// Counts columns with the same tab stops that show_register_item draws: a tab at column 3 moves to
// (3 / 8 + 1) * 8 = 8, and one at column 8 moves to 16. A null text has width 0.
static int text_width(const char *text)
{
  int col = 0;
  for (const char *p = text != nullptr ? text : ""; *p != '\0'; p++)
    col = *p == '\t' ? (col / 8 + 1) * 8 : col + 1;
  return col;
}

// Lays out the items from START row by row, until the viewport or the items run out, and records
// the column count that the line arithmetic above depends on. Item windows before START are not
// removed here, so callers that scroll delete them first.
static void tui_display_registers_from(int start)
{
  int n = item_count();
  if (n == 0 || start < 0)
    return;
  int max_width = 0;
  // The width is taken over all items, not just those about to be shown, so scrolling alone does
  // not change the number of columns.
  for (int i = 0; i < n; i++)
    max_width = std::max(max_width, text_width(item(i)->content));
  tui_gen_win_info *g = &TUI_DATA_WIN->generic;
  int cols = tui_regs_columns(g->width, max_width);
  data_info()->regs_column_count = cols;
  int width = (g->width - 2) / cols;
  int i = start;
  for (int line = 1; line <= g->viewport_height && i < n; line++) {
    for (int x = 1, c = 0; c < cols && i < n; c++, x += width, i++) {
      tui_gen_win_info *w = item_win(i);
      int y = g->origin_y + line;
      int ox = g->origin_x + x;
      // A curses window is reused only if its size and place are unchanged; otherwise it is
      // deleted and made anew at the new position.
      if (w->handle != nullptr &&
          (w->height != 1 || w->width != width || w->origin_x != ox || w->origin_y != y)) {
        tui_delete_win(w->handle);
        w->handle = nullptr;
      }
      w->height = 1;
      w->width = width;
      w->origin_x = ox;
      w->origin_y = y;
      if (w->handle == nullptr) {
        w->handle = newwin(1, width, y, ox);
        w->is_visible = w->handle != nullptr;
      }
      if (w->handle != nullptr)
        touchwin(W(w->handle));
      show_register_item(item(i), w);
    }
  }
}

// Clearing the handles also resets the scroll position, since tui_first_data_item_displayed finds
// the first visible item through them.
void tui_delete_data_content_windows(void)
{
  for (int i = 0; i < item_count(); i++) {
    tui_gen_win_info *w = item_win(i);
    tui_delete_win(w->handle);
    w->handle = nullptr;
    w->is_visible = 0;
  }
}

void tui_erase_data_content(const char *message)
{
  if (TUI_DATA_WIN == nullptr || TUI_DATA_WIN->generic.handle == nullptr)
    return;
  tui_gen_win_info *g = &TUI_DATA_WIN->generic;
  WINDOW *w = W(g->handle);
  werase(w);
  tui_check_and_display_highlight_if_needed(TUI_DATA_WIN);
  if (message != nullptr) {
    int half = (g->width - 2) / 2;
    int len = (int)strlen(message);
    int x = len < half ? half - len : 1;
    mvwaddstr(w, g->height / 2, x, message);
  }
  wrefresh(w);
}

void tui_display_all_data(void)
{
  if (TUI_DATA_WIN == nullptr)
    return;
  if (TUI_DATA_WIN->generic.content_size <= 0) {
    tui_erase_data_content("[ No Data Values Displayed ]");
    return;
  }
  tui_erase_data_content(nullptr);
  tui_delete_data_content_windows();
  tui_check_and_display_highlight_if_needed(TUI_DATA_WIN);
  tui_display_registers_from(0);
}

int tui_first_data_item_displayed(void)
{
  for (int i = 0; i < item_count(); i++)
    if (item_win(i)->handle != nullptr && item_win(i)->is_visible)
      return i;
  return -1;
}

// Draws from the given line after limiting it to the existing ones: negative lines become 0 and,
// with FORCE, lines past the end become the line of the last item. Returns -1 when there is
// nothing to draw.
static int tui_display_registers_from_line(int line, int force)
{
  if (item_count() <= 0)
    return -1;
  if (line < 0)
    line = 0;
  if (force && line >= tui_last_regs_line_no())
    line = tui_line_from_reg_element_no(item_count() - 1);
  int first = tui_first_reg_element_no_inline(line);
  if (first < 0 || first >= item_count())
    return -1;
  // Keep the last page full.
  int last_line = tui_last_regs_line_no();
  int height = TUI_DATA_WIN->generic.height;
  int first_line_of_last_page = std::max(0, last_line + 2 - height);
  if (first != 0 && line != 0 && line > first_line_of_last_page)
    first = tui_first_reg_element_no_inline(first_line_of_last_page);
  tui_display_registers_from(first);
  return line;
}

void tui_display_data_from_line(int line)
{
  tui_check_and_display_highlight_if_needed(TUI_DATA_WIN);
  tui_display_registers_from_line(line < 0 ? 0 : line, 1);
}

// Repaints the frame and then the items from the first one on display, so the scroll position
// survives. With no content, the message depends on whether a group was ever shown successfully: a
// failed tui_show_registers leaves the current group null.
void tui_refresh_data_win(void)
{
  if (TUI_DATA_WIN == nullptr || TUI_DATA_WIN->generic.handle == nullptr)
    return;
  werase(W(TUI_DATA_WIN->generic.handle));
  tui_check_and_display_highlight_if_needed(TUI_DATA_WIN);
  wrefresh(W(TUI_DATA_WIN->generic.handle));
  if (TUI_DATA_WIN->generic.content_size > 0) {
    int first = tui_first_data_item_displayed();
    tui_display_registers_from(first < 0 ? 0 : first);
  } else {
    tui_erase_data_content(data_info()->current_group == nullptr ? "[ Register Values Unavailable ]"
                                                                 : "[ No Data Values Displayed ]");
  }
}

void tui_vertical_data_scroll(int direction, int n)
{
  if (TUI_DATA_WIN == nullptr)
    return;
  // The position must be read before the item windows are deleted below, because it is found
  // through their handles.
  int first = tui_first_data_item_displayed();
  int line = first < 0 ? 0 : tui_line_from_reg_element_no(first);
  line += direction == FORWARD_SCROLL ? n : -n;
  tui_erase_data_content(nullptr);
  tui_delete_data_content_windows();
  // The line may now be negative or past the end; the display functions bring it back into range.
  tui_display_data_from_line(line);
}

// ---------------------------------------------------------------------
// Showing a group and following changes.

void tui_show_registers(reggroup *group)
{
  tui_enable();
  if (!tui_active)
    return;
  // The register layout is chosen only if the window is missing or hidden. That switch can fail,
  // hence the second null test.
  if (TUI_DATA_WIN == nullptr || !TUI_DATA_WIN->generic.is_visible)
    tui_set_layout_for_display_command("REGS");
  if (TUI_DATA_WIN == nullptr)
    return;
  if (group == nullptr)
    group = general_reggroup;
  tui_data_info *d = data_info();
  // Set before the registers are read, so that after a failure tui_check_register_values tries
  // again at a later check, once there is a frame.
  d->display_regs = 1;
  int failed = 1;
  if (target_has_registers() && target_has_stack() && target_has_memory()) {
    frame_info *frame = nullptr;
    if (catch_error([&] { frame = get_selected_frame(); }) || frame == nullptr)
      frame = nullptr;
    // Showing the current group again only refreshes its values; another group rebuilds the items.
    if (frame != nullptr)
      failed = show_register_group(current_kivarch, group, frame, group == d->current_group);
  }
  if (!failed) {
    // The values were just read for display, not compared with an earlier stop, so no item counts
    // as changed.
    for (int i = 0; i < item_count(); i++)
      item(i)->highlight = 0;
    d->current_group = group;
    tui_display_all_data();
  } else {
    d->current_group = nullptr;
    tui_erase_data_content("[ Register Values Unavailable ]");
  }
}

static bool checking;

// Compares each shown register with its stored value and redraws only what needs it. If there are
// no items but a display was requested, the whole group is shown instead, the general one when the
// current group is null.
void tui_check_register_values(frame_info *frame)
{
  if (TUI_DATA_WIN == nullptr || !TUI_DATA_WIN->generic.is_visible || frame == nullptr)
    return;
  tui_data_info *d = data_info();
  if (d->regs_content_count <= 0 && d->display_regs) {
    tui_show_registers(d->current_group);
    return;
  }
  for (int i = 0; i < d->regs_content_count; i++) {
    tui_data_item *it = item(i);
    int was = it->highlight;
    int changed = 0;
    if (get_register_item(current_kivarch, frame, it, it->item_no, &changed) != 0)
      changed = 0;
    it->highlight = changed;
    // An item that was highlighted and has not changed again is redrawn too, to take the highlight
    // off. A register that changes at one stop and stays the same at the next is therefore drawn
    // twice.
    if (changed || was)
      show_register_item(it, item_win(i));
  }
}

void tui_check_data_values(frame_info *frame)
{
  // A nested call returns at once. The flag is reliably cleared afterwards because catch_error
  // keeps an error from leaving this function.
  if (checking)
    return;
  checking = true;
  catch_error([&] { tui_check_register_values(frame); });
  checking = false;
}

// ---------------------------------------------------------------------
// Commands.

static cmd_entry *tuireglist;

static void show_group_command(reggroup *group)
{
  tui_enable();
  if (tui_active)
    tui_show_registers(group);
}

static void tui_reg_float_command(char *, int)
{
  show_group_command(float_reggroup);
}

static void tui_reg_general_command(char *, int)
{
  show_group_command(general_reggroup);
}

static void tui_reg_system_command(char *, int)
{
  show_group_command(system_reggroup);
}

static void tui_reg_all_command(char *, int)
{
  show_group_command(all_reggroup);
}

static void tui_reg_next_command(char *, int)
{
  tui_enable();
  // The current group is stored in the data window, so without that window there is nothing to
  // step from and the general group is shown.
  if (!tui_active || TUI_DATA_WIN == nullptr) {
    show_group_command(general_reggroup);
    return;
  }
  reggroup *group = reggroup_next(current_kivarch, data_info()->current_group);
  // After the last group the search restarts with a null group, which yields the first, so
  // repeated use cycles through them.
  if (group == nullptr)
    group = reggroup_next(current_kivarch, nullptr);
  tui_show_registers(group);
}

static void tui_reg_command(char *, int)
{
  printf_unfiltered("\"tui reg\" must be followed by the name of a tui reg command.\n");
  help_list(tuireglist, "tui reg ", -1, kiv_stdout);
}

// Scrolls the register window by one line of the grid, which can hold several registers, and
// leaves the other windows alone.
static void tui_scroll_regs_forward_command(char *, int)
{
  tui_scroll(FORWARD_SCROLL, TUI_DATA_WIN, 1);
}

static void tui_scroll_regs_backward_command(char *, int)
{
  tui_scroll(BACKWARD_SCROLL, TUI_DATA_WIN, 1);
}

void _initialize_tui_regs(void)
{
  cmd_entry **tuicmd = tui_get_cmd_list();
  add_prefix_cmd("reg", class_tui, tui_reg_command, "TUI commands to control the register window.",
                 &tuireglist, "tui reg ", 0, tuicmd);
  add_cmd("float", class_tui, tui_reg_float_command, "Display only floating point registers\n",
          &tuireglist);
  add_cmd("general", class_tui, tui_reg_general_command, "Display only general registers\n",
          &tuireglist);
  add_cmd("system", class_tui, tui_reg_system_command, "Display only system registers\n",
          &tuireglist);
  add_cmd("all", class_tui, tui_reg_all_command, "Display all registers\n", &tuireglist);
  add_cmd("next", class_tui, tui_reg_next_command, "Display next register group\n", &tuireglist);
  // The short top-level names exist only in this command mode; the first three run the same
  // functions as their "tui reg" counterparts.
  if (xdb_commands) {
    add_com("fr", class_tui, tui_reg_float_command, "Display only floating point registers\n");
    add_com("gr", class_tui, tui_reg_general_command, "Display only general registers\n");
    add_com("sr", class_tui, tui_reg_system_command, "Display only special registers\n");
    add_com("+r", class_tui, tui_scroll_regs_forward_command,
            "Scroll the registers window forward\n");
    add_com("-r", class_tui, tui_scroll_regs_backward_command,
            "Scroll the register window backward\n");
  }
}
