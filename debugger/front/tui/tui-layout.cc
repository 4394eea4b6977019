// The text UI's layouts: geometry, building the windows of a layout, and
// the layout command.

#include "debugger/front/tui/tui-layout.h"

#include <cctype>
#include <cstring>
#include <string>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/front/tui/tui-data.h"
#include "debugger/front/tui/tui-regs.h"
#include "debugger/front/tui/tui-stack.h"
#include "debugger/front/tui/tui-win.h"
#include "debugger/front/tui/tui-wingeneral.h"
#include "debugger/front/tui/tui-winsource.h"
#include "debugger/front/tui/tui.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symtab.h"

#define NCURSES_NOMACROS
#include <curses.h>

// Turns a requested layout into window geometry, places or creates the curses windows for it, and
// then restores focus, source position and registers. Requests arrive through the layout and XDB
// commands or direct calls to tui_set_layout, which saves the old focus and display address before
// build_layout discards the source contents. build_layout hides everything and hands over to one
// of three builders, whose sizes come from tui_layout_shape_for and are measured against the
// command window's present height. The window list, the current layout and the layout definition
// are shared state, so later calls depend on what earlier ones left there.
static const int EXEC_INFO_WIDTH = 3;

// Pure arithmetic on terminal height h and command window height k, touching no window. Each pair
// is a height followed by a top line. Returns -1 for an unknown layout, though the command part is
// filled in by then.
int tui_layout_shape_for(int layout, int h, int k, tui_layout_shape *shape)
{
  *shape = tui_layout_shape{};
  shape->command = {k, h - k};
  switch (layout) {
  case SRC_COMMAND:
  case DISASSEM_COMMAND:
    // With h = 24 and k = 8 the code window gets 15 rows (0 to 14), the locator starts on row 15
    // and the command window on row 16.
    shape->upper = {h - k - 1, 0};
    shape->locator_line = h - k - 1;
    return 0;
  case SRC_DISASSEM_COMMAND: {
    // The two windows share one row, the bottom border of the upper and the top border of the
    // lower, which is why the lower starts at s - 1. With h = 25 and k = 8, s is 8: the upper
    // covers rows 0 to 7, the lower has 9 rows from 7 to 15, and the locator starts on 16. The odd
    // row goes to the lower window.
    int s = (h - k) / 2;
    shape->upper = {s, 0};
    shape->lower = {h - k - s, s - 1};
    shape->locator_line = h - k - 1;
    return 0;
  }
  case SRC_DATA_COMMAND:
  case DISASSEM_DATA_COMMAND: {
    int t = h - k;
    shape->upper = {t / 2, 0};
    shape->lower = {t - t / 2, t / 2 - 1};
    shape->locator_line = t - 1;
    return 0;
  }
  default: return -1;
  }
}

// Only records the numbers; no curses window is made or moved here. The viewport loses two rows to
// a box, but just one in the command window, and a window of height one or less still counts one
// viewport row.
void set_gen_win_geometry(tui_gen_win_info *win, int type, int height, int width, int x, int y)
{
  win->type = type;
  win->width = width;
  win->height = height;
  win->origin_x = x;
  win->origin_y = y;
  if (height > 1)
    win->viewport_height = type == CMD_WIN ? height - 1 : height - 2;
  else
    win->viewport_height = 1;
}

// An existing command window keeps its height across layout changes. Before there is one, a third
// of the terminal is taken, 8 rows of 24.
static int cmd_height(void)
{
  return TUI_CMD_WIN != nullptr ? TUI_CMD_WIN->generic.height : tui_term_height() / 3;
}

// ---------------------------------------------------------------------
// Making the windows.

static void make_layout_window(tui_gen_win_info **slot, int type, int height, int width, int x,
                               int y, int box_it)
{
  // An empty slot gets a fresh record: a bare generic one for auxiliary types, otherwise the
  // generic part inside a full tui_win_info. Callers cast that pointer back to tui_win_info, so
  // the generic part must stay at the very start of the structure.
  tui_gen_win_info *win = *slot;
  if (win == nullptr) {
    if (tui_win_is_auxillary(type))
      win = tui_alloc_generic_win_info();
    else
      win = &tui_alloc_win_info(type)->generic;
  }
  set_gen_win_geometry(win, type, height, width, x, y);
  // Only full window records have can_highlight, so the auxiliary test must come before the cast.
  if (!tui_win_is_auxillary(type) && type != CMD_WIN)
    reinterpret_cast<tui_win_info *>(win)->can_highlight = 1;
  tui_make_window(win, box_it);
  *slot = win;
}

static tui_gen_win_info *exec_info_for(int type)
{
  return type == SRC_WIN ? tui_source_exec_info_win_ptr() : tui_disassem_exec_info_win_ptr();
}

static void make_code_window(int type, int height, int line)
{
  // Both slots are local variables, so whatever make_layout_window stores in them has to be
  // written back below: the code window to tui_win_list, the column to its source_info.
  tui_gen_win_info *exec = exec_info_for(type);
  make_layout_window(&exec, EXEC_INFO_WIN, height, EXEC_INFO_WIDTH, 0, line, 0);
  tui_gen_win_info *g = tui_win_list[type] != nullptr ? &tui_win_list[type]->generic : nullptr;
  // The code window takes what the column leaves: on an 80-column terminal it is 77 wide and
  // starts at column 3.
  make_layout_window(&g, type, height, tui_term_width() - EXEC_INFO_WIDTH, EXEC_INFO_WIDTH, line,
                     1);
  tui_win_list[type] = reinterpret_cast<tui_win_info *>(g);
  tui_win_list[type]->detail.source_info.execution_info = exec;
}

static void make_cmd_window(int height, int line)
{
  tui_gen_win_info *g = nullptr;
  make_layout_window(&g, CMD_WIN, height, tui_term_width(), 0, line, 0);
  TUI_CMD_WIN = reinterpret_cast<tui_win_info *>(g);
  TUI_CMD_WIN->can_highlight = 0;
}

// Re-initialises an existing code window (and its column) at a new place.
static void reinit_code_window(tui_win_info *win, int height, int line, int has_locator)
{
  // Reuses both records, so the column found here is the one make_code_window attached. The new
  // geometry is set before the windows are made visible again; every build path has hidden them by
  // this point.
  tui_gen_win_info *exec = win->detail.source_info.execution_info;
  set_gen_win_geometry(exec, EXEC_INFO_WIN, height, EXEC_INFO_WIDTH, 0, line);
  set_gen_win_geometry(&win->generic, win->generic.type, height, tui_term_width() - EXEC_INFO_WIDTH,
                       EXEC_INFO_WIDTH, line);
  win->can_highlight = 1;
  win->detail.source_info.has_locator = has_locator;
  tui_make_visible(&win->generic);
  tui_make_visible(exec);
}

static void place_code_window(int type, int height, int line, int has_locator)
{
  if (tui_win_list[type] == nullptr)
    make_code_window(type, height, line);
  else
    reinit_code_window(tui_win_list[type], height, line, has_locator);
  // make_code_window takes no locator flag, so a newly made window gets it here.
  tui_win_list[type]->detail.source_info.has_locator = has_locator;
}

// Leaves the locator without a curses window and marked hidden. Each builder must call
// tui_make_visible and tui_show_locator_content afterwards, once the code window is in place.
static void place_locator(int line)
{
  tui_gen_win_info *loc = tui_locator_win_info_ptr();
  tui_delete_win(loc->handle);
  loc->handle = nullptr;
  loc->is_visible = 0;
  set_gen_win_geometry(loc, LOCATOR_WIN, 2, tui_term_width(), 0, line);
}

static void place_cmd_window(int height, int line)
{
  if (TUI_CMD_WIN == nullptr) {
    make_cmd_window(height, line);
    wrefresh(static_cast<WINDOW *>(TUI_CMD_WIN->generic.handle));
    return;
  }
  // A window kept as it is also keeps the text and cursor position curses holds for it; making it
  // again starts with an empty one.
  tui_gen_win_info *g = &TUI_CMD_WIN->generic;
  // The command window keeps its curses window when nothing moved.
  if (g->handle == nullptr || g->height != height || g->origin_y != line ||
      g->width != tui_term_width()) {
    tui_delete_win(g->handle);
    g->handle = nullptr;
    set_gen_win_geometry(g, CMD_WIN, height, tui_term_width(), 0, line);
    tui_make_window(g, 0);
  }
  TUI_CMD_WIN->can_highlight = 0;
  g->is_visible = 1;
}

// Expects the window to be in tui_win_list already, so it runs after place_code_window.
static void show_code_content(int type)
{
  tui_win_info *w = tui_win_list[type];
  if (w->generic.content_in_use)
    tui_show_source_content(w);
  else
    tui_erase_source_content(w, 1);
}

static void hide_all(void)
{
  // The register items are windows of their own on top of the data window.
  if (TUI_DATA_WIN != nullptr && TUI_DATA_WIN->generic.content != nullptr)
    tui_del_data_windows(TUI_DATA_WIN->generic.content, TUI_DATA_WIN->generic.content_size);
  // The locator is hidden by a call of its own, since it is not kept in tui_win_list.
  tui_make_all_invisible();
  tui_make_invisible(tui_locator_win_info_ptr());
}

// Serves only the two layouts with a single code window; any layout other than SRC_COMMAND is
// taken as disassembly.
static void build_code_layout(int layout)
{
  tui_layout_shape shape;
  tui_layout_shape_for(layout, tui_term_height(), cmd_height(), &shape);
  int type = layout == SRC_COMMAND ? SRC_WIN : DISASSEM_WIN;
  place_locator(shape.locator_line);
  place_code_window(type, shape.upper.height, shape.upper.line, 1);
  tui_make_visible(tui_locator_win_info_ptr());
  tui_show_locator_content();
  show_code_content(type);
  place_cmd_window(shape.command.height, shape.command.line);
  tui_set_current_layout_to(layout);
}

static void build_split_layout(void)
{
  tui_layout_shape shape;
  tui_layout_shape_for(SRC_DISASSEM_COMMAND, tui_term_height(), cmd_height(), &shape);
  // Only the lower window is flagged as having the locator, because the locator line sits directly
  // beneath it.
  place_code_window(SRC_WIN, shape.upper.height, shape.upper.line, 0);
  place_locator(shape.locator_line);
  place_code_window(DISASSEM_WIN, shape.lower.height, shape.lower.line, 1);
  tui_make_visible(tui_locator_win_info_ptr());
  tui_show_locator_content();
  show_code_content(SRC_WIN);
  show_code_content(DISASSEM_WIN);
  place_cmd_window(shape.command.height, shape.command.line);
  tui_set_current_layout_to(SRC_DISASSEM_COMMAND);
}

// Unlike the other two builders, this one hides the old windows itself, registers its code window
// as a source window, and leaves the command window where it stands.
static void build_register_layout(int layout)
{
  tui_layout_shape shape;
  tui_layout_shape_for(layout, tui_term_height(), cmd_height(), &shape);
  hide_all();
  if (TUI_DATA_WIN == nullptr) {
    tui_gen_win_info *g = nullptr;
    // The data window has no execution column, so it spans the full terminal width from column 0.
    make_layout_window(&g, DATA_WIN, shape.upper.height, tui_term_width(), 0, shape.upper.line, 1);
    TUI_DATA_WIN = reinterpret_cast<tui_win_info *>(g);
  } else {
    set_gen_win_geometry(&TUI_DATA_WIN->generic, DATA_WIN, shape.upper.height, tui_term_width(), 0,
                         shape.upper.line);
    tui_make_visible(&TUI_DATA_WIN->generic);
  }
  TUI_DATA_WIN->can_highlight = 1;
  int type = layout == SRC_DATA_COMMAND ? SRC_WIN : DISASSEM_WIN;
  place_locator(shape.locator_line);
  place_code_window(type, shape.lower.height, shape.lower.line, 1);
  tui_make_visible(tui_locator_win_info_ptr());
  tui_show_locator_content();
  tui_add_to_source_windows(tui_win_list[type]);
  tui_set_current_layout_to(layout);
}

static void build_layout(int layout)
{
  // Asking for the layout already shown does nothing, not even a redraw.
  if (layout == tui_current_layout())
    return;
  // Contents are freed and the source window list emptied before anything is built. The list is
  // then refilled with just the code windows of the new layout, so a window that is now hidden is
  // not left in it.
  tui_free_all_source_wins_content();
  tui_clear_source_windows();
  switch (layout) {
  case SRC_DATA_COMMAND:
  case DISASSEM_DATA_COMMAND:
    build_register_layout(layout);
    tui_refresh_all(tui_win_list);
    break;
  case SRC_COMMAND:
    hide_all();
    build_code_layout(SRC_COMMAND);
    tui_add_to_source_windows(TUI_SRC_WIN);
    break;
  case DISASSEM_COMMAND:
    hide_all();
    build_code_layout(DISASSEM_COMMAND);
    tui_add_to_source_windows(TUI_DISASM_WIN);
    break;
  case SRC_DISASSEM_COMMAND:
    hide_all();
    build_split_layout();
    tui_add_to_source_windows(TUI_SRC_WIN);
    tui_add_to_source_windows(TUI_DISASM_WIN);
    break;
  }
}

// ---------------------------------------------------------------------
// Switching layouts.

static CORE_ADDR current_display_start(void)
{
  switch (tui_current_layout()) {
  case SRC_COMMAND:
  case SRC_DATA_COMMAND: {
    if (TUI_SRC_WIN == nullptr)
      return 0;
    // A source window knows only its first line, so the line is looked up in the current symtab.
    // Without a symtab, or when the line has no code address, the result is 0.
    symtab_and_line cursal = get_current_source_symtab_and_line();
    CORE_ADDR pc = 0;
    if (cursal.symtab != nullptr &&
        find_line_pc(cursal.symtab, TUI_SRC_WIN->detail.source_info.start_line, &pc))
      return pc;
    return 0;
  }
  case DISASSEM_COMMAND:
  case SRC_DISASSEM_COMMAND:
  case DISASSEM_DATA_COMMAND:
    return TUI_DISASM_WIN != nullptr ? TUI_DISASM_WIN->detail.source_info.start_addr : 0;
  default: return 0;
  }
}

// Returns 1 only when neither a layout nor registers are asked for, otherwise 0, even if nothing
// had to change.
int tui_set_layout(int layout, int regs_request)
{
  if (layout == UNDEFINED_LAYOUT && !regs_request)
    return 1;
  int cur = tui_current_layout();
  CORE_ADDR addr = current_display_start();
  tui_win_info *focus = tui_win_with_focus();
  tui_layout_definition *def = tui_layout_def();

  int new_layout = layout;
  // A bare register request keeps the kind of code on show: source stays source, and split counts
  // as disassembly. With no layout yet, new_layout stays undefined and nothing is built.
  if (layout == UNDEFINED_LAYOUT && regs_request) {
    if (cur == SRC_COMMAND || cur == SRC_DATA_COMMAND)
      new_layout = SRC_DATA_COMMAND;
    else if (cur == DISASSEM_COMMAND || cur == SRC_DISASSEM_COMMAND || cur == DISASSEM_DATA_COMMAND)
      new_layout = DISASSEM_DATA_COMMAND;
  }
  int show_regs =
      new_layout == SRC_DATA_COMMAND || new_layout == DISASSEM_DATA_COMMAND || regs_request;

  if (new_layout != cur && new_layout != UNDEFINED_LAYOUT) {
    build_layout(new_layout);
    // The focus was read before the rebuild. Unless it was the command window, it moves to a
    // window of the new layout and the layout definition used by the XDB toggles is brought in
    // line. With the command window focused the definition stays as it was, and addr remains the
    // old display start.
    if (focus == nullptr || focus != TUI_CMD_WIN) {
      switch (new_layout) {
      case SRC_COMMAND:
        tui_set_win_focus_to(TUI_SRC_WIN);
        def->display_mode = SRC_WIN;
        def->split = 0;
        break;
      case DISASSEM_COMMAND:
        addr = tui_get_begin_asm_address();
        tui_set_win_focus_to(TUI_DISASM_WIN);
        def->display_mode = DISASSEM_WIN;
        def->split = 0;
        break;
      case SRC_DISASSEM_COMMAND:
        addr = tui_get_begin_asm_address();
        // Source keeps the focus if it had it; any other window gives it to the disassembly.
        // display_mode is left alone, so it still tells which window to show when the split ends.
        tui_set_win_focus_to(focus == TUI_SRC_WIN ? TUI_SRC_WIN : TUI_DISASM_WIN);
        def->split = 1;
        break;
      case SRC_DATA_COMMAND:
        tui_set_win_focus_to(focus == TUI_DATA_WIN ? TUI_DATA_WIN : TUI_SRC_WIN);
        def->display_mode = SRC_WIN;
        def->split = 0;
        break;
      case DISASSEM_DATA_COMMAND:
        addr = tui_get_begin_asm_address();
        tui_set_win_focus_to(focus == TUI_DATA_WIN ? TUI_DATA_WIN : TUI_DISASM_WIN);
        def->display_mode = DISASSEM_WIN;
        def->split = 0;
        break;
      }
    } else {
      // The focus stays on the command window; its border never shows.
      tui_set_win_focus_to(TUI_CMD_WIN);
    }
    // The rebuild threw the contents away, so the code windows are filled again from the address
    // chosen above.
    tui_update_source_windows_with_addr(addr);
  } else if (!regs_request) {
    // Same layout and no register request. A register request for the current layout goes on, to
    // show the current register group again.
    return 0;
  }
  if (show_regs && TUI_DATA_WIN != nullptr)
    tui_show_registers(TUI_DATA_WIN->detail.data_display_info.current_group);
  return 0;
}

// Switches to the nearest layout containing the window and does nothing if it is already part of
// the current one. For example, adding source to disassembly with registers gives source with
// registers. Focus and display address are not handled here as they are in tui_set_layout.
void tui_add_win_to_layout(int type)
{
  int cur = tui_current_layout();
  switch (type) {
  case SRC_WIN:
    if (cur != SRC_COMMAND && cur != SRC_DISASSEM_COMMAND && cur != SRC_DATA_COMMAND) {
      tui_clear_source_windows_detail();
      build_layout(cur == DISASSEM_DATA_COMMAND ? SRC_DATA_COMMAND : SRC_COMMAND);
    }
    break;
  case DISASSEM_WIN:
    if (cur != DISASSEM_COMMAND && cur != SRC_DISASSEM_COMMAND && cur != DISASSEM_DATA_COMMAND) {
      tui_clear_source_windows_detail();
      build_layout(cur == SRC_DATA_COMMAND ? DISASSEM_DATA_COMMAND : DISASSEM_COMMAND);
    }
    break;
  case DATA_WIN:
    // Only disassembly alone keeps disassembly under the registers; source, split and no layout at
    // all lead to source with registers.
    if (cur != SRC_DATA_COMMAND && cur != DISASSEM_DATA_COMMAND)
      build_layout(cur == DISASSEM_COMMAND ? DISASSEM_DATA_COMMAND : SRC_DATA_COMMAND);
    break;
  }
}

int tui_default_win_height(int type, int layout)
{
  // An existing window's own height wins and layout is then ignored. Otherwise, on 24 rows with a
  // command window of 8, a single code window gets 16 and each of two gets 8; without a command
  // window these are 12 and 8.
  if (tui_win_list[type] != nullptr)
    return tui_win_list[type]->generic.height;
  int h = tui_term_height();
  switch (layout) {
  case SRC_COMMAND:
  case DISASSEM_COMMAND: return TUI_CMD_WIN == nullptr ? h / 2 : h - TUI_CMD_WIN->generic.height;
  case SRC_DISASSEM_COMMAND:
  case SRC_DATA_COMMAND:
  case DISASSEM_DATA_COMMAND:
    return TUI_CMD_WIN == nullptr ? h / 3 : (h - TUI_CMD_WIN->generic.height) / 2;
  default: return 0;
  }
}

int tui_default_win_viewport_height(int type, int layout)
{
  int h = tui_default_win_height(type, layout);
  return type == CMD_WIN ? h - 1 : h - 2;
}

// ---------------------------------------------------------------------
// The layout command.

int tui_layout_for_name(const char *text, int current, int *regs_request, int *ambiguous)
{
  *regs_request = 0;
  *ambiguous = 0;
  // A result of -1 means no layout. The flags are cleared first, so callers can read them whatever
  // the result.
  if (text == nullptr)
    return -1;
  std::string up;
  for (const char *p = text; *p != '\0'; p++)
    up += (char)toupper((unsigned char)*p);
  // An empty string is a prefix of every name and would otherwise select SRC.
  if (up.empty())
    return -1;
  // S begins both SRC and SPLIT, and $ begins several register names. Two letters settle it: SR is
  // source, SP is split.
  if (up.size() == 1 && (up[0] == 'S' || up[0] == '$')) {
    *ambiguous = 1;
    return -1;
  }
  // Names may be shortened and typed in either case, since the text was upper-cased above. The
  // tests run in order and the first match wins.
  auto prefix_of = [&](const char *name) { return strncmp(up.c_str(), name, up.size()) == 0; };
  if (up.size() <= 3 && prefix_of("SRC"))
    return SRC_COMMAND;
  if (up.size() <= 3 && prefix_of("ASM"))
    return DISASSEM_COMMAND;
  if (up.size() <= 5 && prefix_of("SPLIT"))
    return SRC_DISASSEM_COMMAND;
  static const char *const regs_names[] = {"REGS", "$REGS", "$GREGS", "$FREGS", "$SREGS"};
  for (const char *name : regs_names)
    if (up.size() <= strlen(name) && prefix_of(name)) {
      *regs_request = 1;
      // All register names lead to the same two layouts; which group was named is not passed on.
      // Split and no layout give disassembly with registers.
      return current == SRC_COMMAND || current == SRC_DATA_COMMAND ? SRC_DATA_COMMAND
                                                                   : DISASSEM_DATA_COMMAND;
    }
  // Stepping relies on the layout constants being consecutive, with SRC_COMMAND first and
  // DISASSEM_DATA_COMMAND last. Next wraps from the last to the first and prev the other way; with
  // no layout, next gives the first and prev the last.
  if (up.size() <= 4 && prefix_of("NEXT"))
    return current == DISASSEM_DATA_COMMAND || current == UNDEFINED_LAYOUT ? SRC_COMMAND
                                                                           : current + 1;
  if (up.size() <= 4 && prefix_of("PREV"))
    return current == SRC_COMMAND || current == UNDEFINED_LAYOUT ? DISASSEM_DATA_COMMAND
                                                                 : current - 1;
  return -1;
}

// Returns 0 on success. Ambiguous input warns here and still returns 1, so the layout command adds
// its own warning.
int tui_set_layout_for_display_command(const char *text)
{
  int regs = 0, ambiguous = 0;
  int layout = tui_layout_for_name(text, tui_current_layout(), &regs, &ambiguous);
  if (ambiguous)
    warning("Ambiguous command input.\n");
  if (layout < 0)
    return 1;
  return tui_set_layout(layout, regs);
}

static const char layout_usage[] = "Usage: layout prev | next | <layout_name> \n";

static void tui_layout_command(char *arg, int)
{
  tui_enable();
  // Enabling may leave the windows off, and there is then nothing to lay out.
  if (!tui_active)
    return;
  if (tui_set_layout_for_display_command(arg) != 0)
    warning("Invalid layout specified.\n%s", layout_usage);
}

// The XDB toggles: source or disassembly alone, and alone or split.
static void apply_layout_def(void)
{
  tui_layout_definition *def = tui_layout_def();
  if (def->split) {
    tui_set_layout(SRC_DISASSEM_COMMAND, 0);
    // The layout must be set first: it creates the windows, and display_mode is an index into
    // tui_win_list.
    tui_set_win_focus_to(tui_win_list[def->display_mode]);
  } else if (def->display_mode == SRC_WIN) {
    tui_set_layout(SRC_COMMAND, 0);
  } else {
    tui_set_layout(DISASSEM_DATA_COMMAND, def->regs_display_type);
  }
}

static void tui_toggle_layout_command(char *, int)
{
  tui_enable();
  if (!tui_active)
    return;
  tui_layout_definition *def = tui_layout_def();
  def->display_mode = def->display_mode == SRC_WIN ? DISASSEM_WIN : SRC_WIN;
  // While split, the flip is only remembered; it decides which window has the focus or is shown
  // the next time the definition is applied.
  if (!def->split)
    apply_layout_def();
}

static void tui_toggle_split_layout_command(char *, int)
{
  tui_enable();
  if (!tui_active)
    return;
  tui_layout_definition *def = tui_layout_def();
  def->split = !def->split;
  apply_layout_def();
}

void _initialize_tui_layout(void)
{
  add_com("layout", class_tui, tui_layout_command,
          "Change the layout of windows.\n"
          "Usage: layout prev | next | <layout_name> \n"
          "Layout names are:\n"
          "   src   : Displays source and command windows.\n"
          "   asm   : Displays disassembly and command windows.\n"
          "   split : Displays source, disassembly and command windows.\n"
          "   regs  : Displays register window. If existing layout\n"
          "           is source/command or assembly/command, the \n"
          "           register window is displayed. If the\n"
          "           source/assembly/command (split) is displayed, \n"
          "           the register window is displayed with \n"
          "           the window that has current logical focus.\n");
  // The setting is read once, when this runs, so td and ts exist only if it was already on.
  if (xdb_commands) {
    add_com("td", class_xdb, tui_toggle_layout_command,
            "Toggle between Source/Command and Disassembly/Command layouts.\n");
    add_com("ts", class_xdb, tui_toggle_split_layout_command,
            "Toggle between Source/Command or Disassembly/Command and \n"
            "Source/Disassembly/Command layouts.\n");
  }
}
