// What the source and disassembly windows share: line buffers, drawing,
// the execution-information column with its breakpoint and execution
// marks, showing a position in whichever code windows the layout has.

#include "debugger/front/tui/tui-winsource.h"

#include <cstring>
#include <string>

#include "debugger/front/tui/tui-data.h"
#include "debugger/front/tui/tui-layout.h"
#include "debugger/front/tui/tui-stack.h"
#include "debugger/front/tui/tui-win.h"
#include "debugger/front/tui/tui-wingeneral.h"
#include "debugger/front/tui/tui.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/target.h"

#define NCURSES_NOMACROS
#include <curses.h>

// Fills, marks and draws the code windows, whose text and marks live in a shared array of content
// lines. The main path is tui_update_source_window_as_is: it has the content set for a source line
// or an address, finds the breakpoint flags, draws the text, then fills and draws the execution
// column. The column's cells are made from the flags in those lines, so a changed flag shows there
// only after tui_update_exec_info. The functions that take just an address or a line pick the
// windows to update by the current layout.
static WINDOW *W(void *handle)
{
  return static_cast<WINDOW *>(handle);
}

// Returns 0 when the window has a buffer of its present size and 1 when it is too small for one;
// callers check this before touching the content. A buffer that still fits is kept with its text
// and marks.
int tui_alloc_source_buffer(tui_win_info *win)
{
  tui_source_info &si = win->detail.source_info;
  int lines = win->generic.height;
  int width = win->generic.width - 1;
  if (lines <= 0 || width <= 0)
    return 1;
  // A window whose size changed gets buffers of its new size.
  if (win->generic.content != nullptr && (si.buffer_lines != lines || si.buffer_width != width))
    tui_free_win_content(&win->generic);
  if (win->generic.content != nullptr)
    return 0;
  char *text = new char[(size_t)lines * width]();
  win->generic.content = tui_alloc_content(lines, win->generic.type);
  for (int i = 0; i < lines; i++)
    win->generic.content[i]->source.line = text + (size_t)i * width;
  si.buffer_lines = lines;
  si.buffer_width = width;
  return 0;
}

int tui_code_content_lines(const tui_win_info *win)
{
  return win->generic.height - 2 > 0 ? win->generic.height - 2 : 0;
}

void tui_set_source_content_nil(tui_win_info *win, const char *message)
{
  if (tui_alloc_source_buffer(win) != 0)
    return;
  int n = tui_code_content_lines(win);
  int width = win->detail.source_info.buffer_width;
  int mid = n / 2 + 1;
  int len = (int)strlen(message);
  int half = (win->generic.width - 2) / 2;
  // With a window 80 wide and a message of 23 characters, half is 39 and the text starts at column
  // 16. A message of 39 or more starts at column 1.
  int x = len < half ? half - len : 1;
  for (int i = 0; i < n; i++) {
    tui_source_line &l = win->generic.content[i]->source;
    l.line_no = 0;
    l.addr = 0;
    l.is_exec_point = 0;
    l.has_break = 0;
    l.line[0] = '\0';
    if (i == mid) {
      std::string t(x, ' ');
      t += message;
      // Blanks fill the slot up to its last character, which is kept for the NUL: strncpy writes
      // none when the text is cut off.
      if ((int)t.size() < width - 1)
        t.append(width - 1 - t.size(), ' ');
      strncpy(l.line, t.c_str(), width - 1);
      l.line[width - 1] = '\0';
    }
  }
  // The buffer has a line for each row of the window, but only those inside the border count as
  // content.
  win->generic.content_size = n;
}

// LINENO is the window row, counted from 1 because row 0 is the border; the text comes from
// content line LINENO - 1.
static void show_code_line(tui_win_info *win, int lineno)
{
  WINDOW *w = W(win->generic.handle);
  tui_source_line &l = win->generic.content[lineno - 1]->source;
  if (l.is_exec_point)
    wattron(w, A_STANDOUT);
  mvwaddstr(w, lineno, 1, l.line);
  // Blanks run from the end of the text to the column before the right border. They cover what a
  // longer line left there and carry the standout bar across the whole row.
  int x = getcurx(w);
  while (x < win->generic.width - 1) {
    waddch(w, ' ');
    x++;
  }
  if (l.is_exec_point)
    wattroff(w, A_STANDOUT);
}

// Draws what the content holds without computing any marks, so the execution point must be set in
// the lines beforehand. With no content lines it shows the "not available" message instead.
void tui_show_source_content(tui_win_info *win)
{
  if (win->generic.handle == nullptr)
    return;
  if (win->generic.content_size > 0) {
    for (int i = 1; i <= win->generic.content_size; i++)
      show_code_line(win, i);
  } else {
    tui_erase_source_content(win, 1);
  }
  tui_check_and_display_highlight_if_needed(win);
  tui_refresh_window(win->generic.handle);
  win->generic.content_in_use = 1;
}

void tui_erase_source_content(tui_win_info *win, int display_prompt)
{
  if (win->generic.handle == nullptr)
    return;
  WINDOW *w = W(win->generic.handle);
  // This blanks the whole window, border included, so whatever the highlight call draws has to
  // come after it.
  werase(w);
  tui_check_and_display_highlight_if_needed(win);
  if (display_prompt) {
    const char *msg =
        win->generic.type == SRC_WIN ? "[ No Source Available ]" : "[ No Assembly Available ]";
    int half = (win->generic.width - 2) / 2;
    int len = (int)strlen(msg);
    int x = len < half ? half - len : 1;
    mvwaddstr(w, win->generic.height / 2, x, msg);
    // The message is stored as content too, so a later redraw from the content shows it again and
    // no old code lines come back.
    tui_set_source_content_nil(win, msg);
  }
  wrefresh(w);
}

void tui_clear_source_content(tui_win_info *win, int display_prompt)
{
  if (win == nullptr)
    return;
  win->generic.content_in_use = 0;
  tui_erase_source_content(win, display_prompt);
  // This runs after the erase, which may have replaced the content. Without a prompt the old lines
  // stay in the buffer and lose only their marks.
  for (int i = 0; i < win->generic.content_size; i++) {
    tui_source_line &l = win->generic.content[i]->source;
    l.has_break = 0;
    l.is_exec_point = 0;
  }
}

// ---------------------------------------------------------------------
// The execution-information column.

void tui_exec_info_marks(int flags, int is_exec_point, char marks[4])
{
  marks[0] = marks[1] = marks[2] = ' ';
  marks[3] = '\0';
  if (flags & TUI_BP_HIT)
    marks[0] = (flags & TUI_BP_HARDWARE) ? 'H' : 'B';
  else if (flags & (TUI_BP_ENABLED | TUI_BP_DISABLED))
    marks[0] = (flags & TUI_BP_HARDWARE) ? 'h' : 'b';
  // Enabled wins when a line has both kinds of breakpoint. An enabled hardware breakpoint already
  // hit, on the execution line, gives "H+>"; a disabled one never hit, elsewhere, gives "b- ".
  if (flags & TUI_BP_ENABLED)
    marks[1] = '+';
  else if (flags & TUI_BP_DISABLED)
    marks[1] = '-';
  if (is_exec_point)
    marks[2] = '>';
}

// Returns 1 when the window has no column or no cells could be had, else 0. The cells are only
// filled here; tui_show_exec_info_content puts them on the screen.
int tui_set_exec_info_content(tui_win_info *win)
{
  tui_gen_win_info *exec = win->detail.source_info.execution_info;
  if (exec == nullptr)
    return 1;
  // Cells are replaced only when there are too few for the window's height; a window that became
  // lower keeps its longer array, and the loops below stop at the shorter count.
  if (exec->content != nullptr && exec->content_size < win->generic.height)
    tui_free_win_content(exec);
  if (exec->content == nullptr) {
    exec->content = tui_alloc_content(win->generic.height, EXEC_INFO_WIN);
    if (exec->content == nullptr)
      return 1;
    exec->content_size = win->generic.height;
  }
  // Only the execution line is looked up again, since a stop there can have changed a hit count.
  // Flags of other lines must already be up to date.
  tui_update_breakpoint_info(win, 1);
  for (int i = 0; i < win->generic.content_size && i < exec->content_size; i++) {
    tui_source_line &l = win->generic.content[i]->source;
    tui_exec_info_marks(l.has_break, l.is_exec_point, exec->content[i]->simple_string);
  }
  // Cells beyond the last code line are blanked so that marks from longer content do not stay in
  // them.
  for (int i = win->generic.content_size; i < exec->content_size; i++)
    tui_exec_info_marks(0, 0, exec->content[i]->simple_string);
  return 0;
}

void tui_show_exec_info_content(tui_win_info *win)
{
  tui_gen_win_info *exec = win->detail.source_info.execution_info;
  if (exec == nullptr || exec->handle == nullptr)
    return;
  WINDOW *w = W(exec->handle);
  // Erased and drawn again in the window's buffer, only the marks that
  // changed reach the terminal.
  werase(w);
  // Cell i goes to row i + 1, the row on which show_code_line draws content line i.
  for (int i = 0; i < win->generic.content_size && i < exec->content_size; i++)
    mvwaddstr(w, i + 1, 0, exec->content[i]->simple_string);
  tui_refresh_window(w);
  exec->content_in_use = 1;
}

void tui_erase_exec_info_content(tui_win_info *win)
{
  tui_gen_win_info *exec = win->detail.source_info.execution_info;
  if (exec == nullptr || exec->handle == nullptr)
    return;
  werase(W(exec->handle));
  wrefresh(W(exec->handle));
}

void tui_clear_exec_info_content(tui_win_info *win)
{
  if (win->detail.source_info.execution_info != nullptr)
    win->detail.source_info.execution_info->content_in_use = 0;
  tui_erase_exec_info_content(win);
}

void tui_update_exec_info(tui_win_info *win)
{
  tui_set_exec_info_content(win);
  tui_show_exec_info_content(win);
}

// ---------------------------------------------------------------------
// Marks.

// The number of a breakpoint whose deletion is being announced: it is
// still in the chain then, but its marks are to go.
static int breakpoint_leaving;

// Gathers the flags of all breakpoints on one line, so several on the same line are merged. The
// source window matches by file name and line number, other windows by address.
static int breakpoint_flags(tui_win_info *win, const tui_source_line &l)
{
  int flags = 0;
  const char *file = win->detail.source_info.filename;
  for (breakpoint *b = breakpoint_chain; b != nullptr; b = b->next) {
    // Breakpoints numbered 0 or below get no marks. That also makes 0 a free value for
    // breakpoint_leaving, meaning that none is being deleted.
    if (b->number <= 0 || b->type == bp_none || b->number == breakpoint_leaving)
      continue;
    bool match;
    if (win == TUI_SRC_WIN)
      match = b->source_file != nullptr && file != nullptr && strcmp(b->source_file, file) == 0 &&
              b->line_number == l.line_no;
    else
      match = b->loc != nullptr && b->loc->address == l.addr && l.addr != 0;
    if (!match)
      continue;
    flags |= b->enable_state == disabled ? TUI_BP_DISABLED : TUI_BP_ENABLED;
    if (b->hit_count > 0)
      flags |= TUI_BP_HIT;
    if (b->cond != nullptr)
      flags |= TUI_BP_CONDITIONAL;
    if (b->type == bp_hw_breakpoint)
      flags |= TUI_BP_HARDWARE;
  }
  return flags;
}

// Returns 1 when some line's flags changed, which lets callers skip redrawing the column. With
// CURRENT_ONLY, lines other than the execution point keep their old flags.
int tui_update_breakpoint_info(tui_win_info *win, int current_only)
{
  int changed = 0;
  for (int i = 0; i < win->generic.content_size; i++) {
    tui_source_line &l = win->generic.content[i]->source;
    if (current_only && !l.is_exec_point)
      continue;
    int flags = breakpoint_flags(win, l);
    if (flags != l.has_break) {
      l.has_break = flags;
      changed = 1;
    }
  }
  return changed;
}

void tui_update_all_breakpoint_info(void)
{
  tui_list *list = tui_source_windows();
  for (int i = 0; i < list->count; i++)
    if (tui_update_breakpoint_info(list->list[i], 0))
      tui_update_exec_info(list->list[i]);
}

void tui_update_all_breakpoint_info_without(int number)
{
  breakpoint_leaving = number;
  tui_update_all_breakpoint_info();
  breakpoint_leaving = 0;
}

void tui_set_is_exec_point_at(int line_no, CORE_ADDR addr, tui_win_info *win)
{
  int changed = 0;
  for (int i = 0; i < win->generic.content_size; i++) {
    tui_source_line &l = win->generic.content[i]->source;
    int now = win->generic.type == SRC_WIN ? l.line_no == line_no : l.addr == addr;
    if (now != l.is_exec_point) {
      l.is_exec_point = now;
      changed = 1;
      if (win->generic.handle != nullptr)
        show_code_line(win, i + 1);
    }
  }
  if (changed && win->generic.handle != nullptr)
    tui_refresh_window(win->generic.handle);
}

// With the threshold the last two lines do not count: of 20 lines, a position on the 19th or 20th
// is reported as not displayed. With two lines or fewer, nothing is.
static int displayed_limit(tui_win_info *win, int check_threshold)
{
  int n = win->generic.content_size;
  return check_threshold ? n - 2 : n;
}

int tui_line_is_displayed(int line, tui_win_info *win, int check_threshold)
{
  int n = displayed_limit(win, check_threshold);
  for (int i = 0; i < n; i++)
    if (win->generic.content[i]->source.line_no == line)
      return 1;
  return 0;
}

int tui_addr_is_displayed(CORE_ADDR addr, tui_win_info *win, int check_threshold)
{
  int n = displayed_limit(win, check_threshold);
  for (int i = 0; i < n; i++)
    if (win->generic.content[i]->source.addr == addr)
      return 1;
  return 0;
}

// ---------------------------------------------------------------------
// Showing positions.

void tui_update_source_window(tui_win_info *win, symtab *s, int line, CORE_ADDR addr, int noerror)
{
  // A new position starts at the left edge. Callers that must keep the sideways scroll use the
  // _as_is form directly.
  win->detail.source_info.horizontal_offset = 0;
  tui_update_source_window_as_is(win, s, line, addr, noerror);
}

void tui_update_source_window_as_is(tui_win_info *win, symtab *s, int line, CORE_ADDR addr,
                                    int noerror)
{
  int failed = win->generic.type == SRC_WIN ? tui_set_source_content(s, line, noerror)
                                            : tui_set_disassem_content(addr);
  // On failure both the text and the column are cleared, and the current source position stays as
  // it was.
  if (failed) {
    tui_clear_source_content(win, 1);
    tui_clear_exec_info_content(win);
    return;
  }
  // All lines are looked up here because the new content may have breakpoints anywhere; the update
  // of the column below looks only at the execution line.
  tui_update_breakpoint_info(win, 0);
  tui_show_source_content(win);
  tui_update_exec_info(win);
  if (win->generic.type == SRC_WIN) {
    symtab_and_line sal;
    init_sal(&sal);
    sal.symtab = s;
    sal.line = line + (win->generic.content_size - 2);
    set_current_source_symtab_and_line(&sal);
    // Showing the source takes the focus from a disassembly window that
    // is no longer on the screen.
    if (tui_win_with_focus() == TUI_DISASM_WIN && tui_current_layout() != SRC_DISASSEM_COMMAND)
      tui_set_win_focus_to(TUI_SRC_WIN);
  }
}

void tui_update_source_windows_with_addr(CORE_ADDR addr)
{
  tui_list *list = tui_source_windows();
  // Address 0 stands for no position: every code window shows its message and loses its marks,
  // whatever the layout.
  if (addr == 0) {
    for (int i = 0; i < list->count; i++) {
      tui_clear_source_content(list->list[i], 1);
      tui_clear_exec_info_content(list->list[i]);
    }
    return;
  }
  switch (tui_current_layout()) {
  case SRC_DISASSEM_COMMAND: tui_show_disassem_and_update_source(addr); break;
  case DISASSEM_COMMAND:
  case DISASSEM_DATA_COMMAND: tui_show_disassem(addr); break;
  default: {
    symtab_and_line sal = find_pc_line(addr, 0);
    tui_show_symtab_source(sal.symtab, sal.line, 0);
    break;
  }
  }
}

// Whether the disassembly window already shows where the selected frame
// is and that place is on line LINE of S: then showing the line leaves
// the listing as it is (the frame's own update moves the mark), instead
// of listing from the line's start and then again around the pc.
static bool disassembly_shows_frame_line(symtab *s, int line)
{
  tui_win_info *win = TUI_DISASM_WIN;
  if (s == nullptr || win == nullptr || win->generic.content_size == 0 ||
      deprecated_selected_frame == nullptr || !target_has_stack())
    return false;
  bool shown = false;
  // Finding the pc or its line can raise an error. SHOWN then stays false, and the caller lists
  // the disassembly anew.
  catch_error_quietly([&] {
    CORE_ADDR pc = get_frame_pc(deprecated_selected_frame);
    symtab_and_line sal = find_pc_line(pc, 0);
    shown = sal.symtab == s && sal.line == line && tui_addr_is_displayed(pc, win, 0);
  });
  return shown;
}

void tui_update_source_windows_with_line(symtab *s, int line)
{
  CORE_ADDR pc = 0;
  switch (tui_current_layout()) {
  case DISASSEM_COMMAND:
  case DISASSEM_DATA_COMMAND:
    // Without a symtab the pc stays 0, and the call below then clears the windows.
    if (s != nullptr)
      find_line_pc(s, line, &pc);
    tui_update_source_windows_with_addr(pc);
    break;
  default:
    tui_show_symtab_source(s, line, 0);
    if (tui_current_layout() == SRC_DISASSEM_COMMAND && !disassembly_shows_frame_line(s, line)) {
      if (s != nullptr)
        find_line_pc(s, line, &pc);
      tui_show_disassem(pc);
    }
    break;
  }
}

void tui_horizontal_source_scroll(tui_win_info *win, int direction, int n)
{
  if (win->generic.content == nullptr || !win->generic.content_in_use)
    return;
  int &offset = win->detail.source_info.horizontal_offset;
  if (direction == LEFT_SCROLL)
    offset += n;
  else {
    // The offset never goes below the first column: at 3, scrolling back by 8 gives -5, which
    // becomes 0. Scrolling left has no such limit here.
    offset -= n;
    if (offset < 0)
      offset = 0;
  }
  // The window is filled again from the same first line and address, so only the sideways position
  // changes. The source text is taken from the current symtab.
  symtab_and_line cursal = get_current_source_symtab_and_line();
  tui_update_source_window_as_is(win, cursal.symtab, win->detail.source_info.start_line,
                                 win->detail.source_info.start_addr, 0);
}

void tui_display_main(void)
{
  if (tui_source_windows()->count == 0)
    return;
  // With no address to begin from, the windows and the locator are left as they are.
  CORE_ADDR addr = tui_get_begin_asm_address();
  if (addr == 0)
    return;
  tui_update_source_windows_with_addr(addr);
  symtab_and_line sal = find_pc_line(addr, 0);
  tui_update_locator_filename(sal.symtab != nullptr ? sal.symtab->filename : "??");
}
