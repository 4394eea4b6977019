// The text UI's window records and global state.

#include "utility/xstrdup.h"
#include "debugger/front/tui/tui-data.h"

#include <cstring>

#define NCURSES_NOMACROS
#include <curses.h>

tui_win_info *tui_win_list[MAX_MAJOR_WINDOWS];

static tui_win_info *win_with_focus;
static int current_layout = UNDEFINED_LAYOUT;
static int term_height, term_width;
static int default_tab_len = 8;
static tui_layout_definition layout_def = {SRC_WIN, 0, 0, 2};
static tui_list source_windows;

// The auxiliary windows that belong to the code windows and the status
// line: generic parts only, alive for the whole run.
static tui_gen_win_info exec_info[2];
static tui_gen_win_info locator;

tui_win_info *tui_win_with_focus(void)
{
  return win_with_focus;
}

void tui_set_win_with_focus(tui_win_info *win)
{
  win_with_focus = win;
}

int tui_current_layout(void)
{
  return current_layout;
}

void tui_set_current_layout_to(int layout)
{
  current_layout = layout;
}

int tui_term_height(void)
{
  return term_height;
}

void tui_set_term_height_to(int h)
{
  term_height = h;
}

int tui_term_width(void)
{
  return term_width;
}

void tui_set_term_width_to(int w)
{
  term_width = w;
}

int tui_default_tab_len(void)
{
  return default_tab_len;
}

void tui_set_default_tab_len(int len)
{
  default_tab_len = len;
}

tui_layout_definition *tui_layout_def(void)
{
  return &layout_def;
}

tui_list *tui_source_windows(void)
{
  return &source_windows;
}

void set_gen_win_origin(tui_gen_win_info *win, int x, int y)
{
  win->origin_x = x;
  win->origin_y = y;
}

void tui_set_win_highlight(tui_win_info *win, int highlight)
{
  if (win != nullptr)
    win->is_highlighted = highlight;
}

void tui_clear_source_windows(void)
{
  source_windows.list[0] = source_windows.list[1] = nullptr;
  source_windows.count = 0;
}

void tui_add_to_source_windows(tui_win_info *win)
{
  if (source_windows.count < 2)
    source_windows.list[source_windows.count++] = win;
}

void tui_clear_source_windows_detail(void)
{
  for (int i = 0; i < source_windows.count; i++)
    tui_clear_win_detail(source_windows.list[i]);
}

int tui_win_is_source_type(int type)
{
  return type == SRC_WIN || type == DISASSEM_WIN;
}

int tui_win_is_auxillary(int type)
{
  return type > MAX_MAJOR_WINDOWS;
}

int tui_win_has_locator(tui_win_info *win)
{
  return win != nullptr && win->detail.source_info.has_locator;
}

void tui_clear_win_detail(tui_win_info *win)
{
  if (win == nullptr)
    return;
  switch (win->generic.type) {
  case SRC_WIN:
  case DISASSEM_WIN:
    win->detail.source_info.horizontal_offset = 0;
    win->detail.source_info.start_line = 0;
    win->detail.source_info.start_addr = 0;
    break;
  case DATA_WIN: {
    tui_data_info &d = win->detail.data_display_info;
    d.data_content = nullptr;
    d.data_content_count = 0;
    d.regs_content = nullptr;
    d.regs_content_count = 0;
    d.regs_display_type = 0;
    d.regs_column_count = 1;
    d.display_regs = 0;
    break;
  }
  case CMD_WIN:
    win->detail.command_info.cur_line = 0;
    win->detail.command_info.curch = 0;
    win->detail.command_info.start_col = 0;
    break;
  }
}

const char *tui_win_name(const tui_gen_win_info *win)
{
  switch (win->type) {
  case SRC_WIN: return "SRC";
  case DISASSEM_WIN: return "ASM";
  case DATA_WIN: return "REGS";
  case CMD_WIN: return "CMD";
  default: return "";
  }
}

static bool usable(tui_win_info *w)
{
  return w != nullptr && w->generic.is_visible;
}

tui_win_info *tui_next_win(tui_win_info *win)
{
  int type = win->generic.type;
  for (int i = 1; i < MAX_MAJOR_WINDOWS; i++) {
    tui_win_info *w = tui_win_list[(type + i) % MAX_MAJOR_WINDOWS];
    if (usable(w))
      return w;
  }
  return nullptr;
}

tui_win_info *tui_prev_win(tui_win_info *win)
{
  int type = win->generic.type;
  for (int i = 1; i < MAX_MAJOR_WINDOWS; i++) {
    tui_win_info *w = tui_win_list[(type - i + MAX_MAJOR_WINDOWS) % MAX_MAJOR_WINDOWS];
    if (usable(w))
      return w;
  }
  return nullptr;
}

tui_win_info *tui_partial_win_by_name(const char *name)
{
  if (name == nullptr)
    return nullptr;
  size_t len = strlen(name);
  for (int i = 0; i < MAX_MAJOR_WINDOWS; i++) {
    tui_win_info *w = tui_win_list[i];
    if (w != nullptr && strncmp(name, tui_win_name(&w->generic), len) == 0)
      return w;
  }
  return nullptr;
}

// ---------------------------------------------------------------------
// Allocation.

void tui_init_generic_part(tui_gen_win_info *win)
{
  win->width = win->height = 0;
  win->origin_x = win->origin_y = 0;
  win->handle = nullptr;
  win->content = nullptr;
  win->content_in_use = 0;
  win->is_visible = 0;
  win->content_size = 0;
  win->viewport_height = 0;
  win->last_visible_line = 0;
  win->title = nullptr;
}

void init_win_info(tui_win_info *win)
{
  tui_init_generic_part(&win->generic);
  win->can_highlight = win->is_highlighted = 0;
  switch (win->generic.type) {
  case SRC_WIN:
  case DISASSEM_WIN:
    win->detail.source_info.execution_info = nullptr;
    win->detail.source_info.has_locator = 0;
    win->detail.source_info.filename = nullptr;
    break;
  case CMD_WIN:
    win->detail.command_info.start_line = 0;
    win->detail.command_info.start_col = 0;
    break;
  }
  tui_clear_win_detail(win);
}

tui_win_info *tui_alloc_win_info(int type)
{
  tui_win_info *win = new tui_win_info();
  win->generic.type = type;
  init_win_info(win);
  return win;
}

tui_gen_win_info *tui_alloc_generic_win_info(void)
{
  tui_gen_win_info *win = new tui_gen_win_info();
  tui_init_generic_part(win);
  return win;
}

void init_content_element(tui_win_element *element, int type)
{
  element->highlight = 0;
  switch (type) {
  case SRC_WIN:
  case DISASSEM_WIN: element->source = tui_source_line{}; break;
  case DATA_WIN:
    tui_init_generic_part(&element->data_window);
    element->data_window.type = DATA_ITEM_WIN;
    element->data_window.content = tui_alloc_content(1, DATA_ITEM_WIN);
    element->data_window.content_size = 1;
    break;
  case CMD_WIN: element->command_line = nullptr; break;
  case LOCATOR_WIN: element->locator = tui_locator_record{}; break;
  case EXEC_INFO_WIN: memset(element->simple_string, ' ', TUI_EXECINFO_SIZE); break;
  case DATA_ITEM_WIN:
    element->data = tui_data_item{};
    element->data.item_no = -1;
    break;
  }
}

tui_win_element **tui_alloc_content(int n, int type)
{
  if (n <= 0)
    return nullptr;
  tui_win_element **content = new tui_win_element *[n];
  if (type != DATA_WIN) {
    tui_win_element *block = new tui_win_element[n]();
    for (int i = 0; i < n; i++) {
      init_content_element(&block[i], type);
      content[i] = &block[i];
    }
  } else {
    for (int i = 0; i < n; i++)
      content[i] = nullptr;
  }
  return content;
}

int tui_add_content_elements(tui_gen_win_info *win, int n)
{
  // The caller sizes the array: register items come in one batch, the
  // status line has one element.
  if (win->content == nullptr) {
    win->content = new tui_win_element *[n];
    win->content_size = 0;
  }
  int first = win->content_size;
  for (int i = 0; i < n; i++) {
    tui_win_element *e = new tui_win_element[1]();
    init_content_element(e, win->type);
    win->content[first + i] = e;
    win->content_size++;
  }
  return first;
}

// ---------------------------------------------------------------------
// Release.

void tui_delete_win(void *handle)
{
  if (handle != nullptr)
    delwin(static_cast<WINDOW *>(handle));
}

static void free_data_item(tui_win_element *e)
{
  if (e->data.type != 0)
    free(const_cast<char *>(e->data.name));
  xfree(e->data.value);
  xfree(e->data.content);
}

static void free_content(tui_win_element **content, int n, int type)
{
  if (content == nullptr)
    return;
  switch (type) {
  case SRC_WIN:
  case DISASSEM_WIN:
    // One text block for all lines, reached through the first line.
    if (n > 0 && content[0] != nullptr)
      delete[] content[0]->source.line;
    delete[] content[0];
    break;
  case DATA_WIN:
    for (int i = 0; i < n; i++)
      if (content[i] != nullptr) {
        tui_gen_win_info *item = &content[i]->data_window;
        tui_delete_win(item->handle);
        if (item->content != nullptr) {
          free_data_item(item->content[0]);
          delete[] item->content[0];
          delete[] item->content;
        }
        delete[] content[i];
      }
    break;
  case DATA_ITEM_WIN:
    if (n > 0 && content[0] != nullptr)
      free_data_item(content[0]);
    delete[] content[0];
    break;
  case CMD_WIN:
    for (int i = 0; i < n; i++)
      if (content[i] != nullptr)
        xfree(content[i]->command_line);
    delete[] content[0];
    break;
  default: delete[] content[0]; break;
  }
  delete[] content;
}

void tui_free_win_content(tui_gen_win_info *win)
{
  if (win->content != nullptr) {
    free_content(win->content, win->content_size, win->type);
    win->content = nullptr;
  }
  win->content_size = 0;
}

void tui_free_data_content(tui_win_element **content, int n)
{
  free_content(content, n, DATA_WIN);
}

void tui_del_data_windows(tui_win_element **content, int n)
{
  for (int i = 0; i < n; i++) {
    if (content[i] == nullptr)
      continue;
    tui_gen_win_info *item = &content[i]->data_window;
    tui_delete_win(item->handle);
    item->handle = nullptr;
    item->is_visible = 0;
  }
}

void tui_del_window(tui_win_info *win)
{
  switch (win->generic.type) {
  case SRC_WIN:
  case DISASSEM_WIN: {
    tui_gen_win_info *loc = tui_locator_win_info_ptr();
    tui_delete_win(loc->handle);
    loc->handle = nullptr;
    loc->is_visible = 0;
    xfree(win->detail.source_info.filename);
    win->detail.source_info.filename = nullptr;
    tui_gen_win_info *exec = win->detail.source_info.execution_info;
    if (exec != nullptr) {
      tui_delete_win(exec->handle);
      exec->handle = nullptr;
      exec->is_visible = 0;
    }
    break;
  }
  case DATA_WIN:
    if (win->generic.content != nullptr) {
      tui_data_info &d = win->detail.data_display_info;
      tui_del_data_windows(d.regs_content, d.regs_content_count);
      tui_del_data_windows(d.data_content, d.data_content_count);
    }
    break;
  }
  tui_delete_win(win->generic.handle);
  win->generic.handle = nullptr;
  win->generic.is_visible = 0;
}

void tui_free_window(tui_win_info *win)
{
  switch (win->generic.type) {
  case SRC_WIN:
  case DISASSEM_WIN: {
    tui_gen_win_info *loc = tui_locator_win_info_ptr();
    tui_delete_win(loc->handle);
    loc->handle = nullptr;
    tui_free_win_content(loc);
    xfree(win->detail.source_info.filename);
    win->detail.source_info.filename = nullptr;
    tui_gen_win_info *exec = win->detail.source_info.execution_info;
    if (exec != nullptr) {
      tui_delete_win(exec->handle);
      exec->handle = nullptr;
      tui_free_win_content(exec);
    }
    break;
  }
  case DATA_WIN:
    // The register items are the window's content (below).
    win->detail.data_display_info.regs_content = nullptr;
    win->detail.data_display_info.regs_content_count = 0;
    win->detail.data_display_info.data_content = nullptr;
    win->detail.data_display_info.data_content_count = 0;
    win->detail.data_display_info.regs_column_count = 1;
    win->detail.data_display_info.display_regs = 0;
    break;
  }
  tui_delete_win(win->generic.handle);
  win->generic.handle = nullptr;
  tui_free_win_content(&win->generic);
  xfree(win->generic.title);
  for (int i = 0; i < MAX_MAJOR_WINDOWS; i++)
    if (tui_win_list[i] == win)
      tui_win_list[i] = nullptr;
  if (win_with_focus == win)
    win_with_focus = nullptr;
  delete win;
}

void tui_free_all_source_wins_content(void)
{
  for (int i = 0; i < source_windows.count; i++) {
    tui_win_info *w = source_windows.list[i];
    if (w == nullptr)
      continue;
    tui_free_win_content(&w->generic);
    if (w->detail.source_info.execution_info != nullptr)
      tui_free_win_content(w->detail.source_info.execution_info);
  }
}

void tui_initialize_static_data(void)
{
  tui_init_generic_part(&exec_info[0]);
  tui_init_generic_part(&exec_info[1]);
  tui_init_generic_part(&locator);
  exec_info[0].type = exec_info[1].type = EXEC_INFO_WIN;
  locator.type = LOCATOR_WIN;
}

tui_gen_win_info *tui_source_exec_info_win_ptr(void)
{
  return &exec_info[0];
}

tui_gen_win_info *tui_disassem_exec_info_win_ptr(void)
{
  return &exec_info[1];
}

tui_gen_win_info *tui_locator_win_info_ptr(void)
{
  return &locator;
}
