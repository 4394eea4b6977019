// The text UI's windows as data: the window records, their content
// elements, and the global state (window list, focus, layout, terminal
// size, tab width, the code windows of the current layout).  Nothing here
// draws; curses windows are made and deleted by the layout code.
#ifndef DEBUGGER_TUI_TUI_DATA_H
#define DEBUGGER_TUI_TUI_DATA_H

#include "debugger/base/utils.h" // CORE_ADDR

struct reggroup;

// Window kinds; the first four are the major windows.
enum tui_win_type {
  SRC_WIN = 0,
  DISASSEM_WIN = 1,
  DATA_WIN = 2,
  CMD_WIN = 3,
  MAX_MAJOR_WINDOWS = 4,
  LOCATOR_WIN = 5,
  EXEC_INFO_WIN = 6,
  DATA_ITEM_WIN = 7,
  UNDEFINED_WIN = 8
};

enum tui_layout_type {
  SRC_COMMAND = 0,
  DISASSEM_COMMAND = 1,
  SRC_DISASSEM_COMMAND = 2,
  SRC_DATA_COMMAND = 3,
  DISASSEM_DATA_COMMAND = 4,
  UNDEFINED_LAYOUT = 5
};

enum tui_scroll_direction {
  FORWARD_SCROLL = 0,
  BACKWARD_SCROLL = 1,
  LEFT_SCROLL = 2,
  RIGHT_SCROLL = 3
};

// Breakpoint flags of a code-window line.
enum {
  TUI_BP_ENABLED = 0x01,
  TUI_BP_DISABLED = 0x02,
  TUI_BP_HIT = 0x04,
  TUI_BP_CONDITIONAL = 0x08,
  TUI_BP_HARDWARE = 0x10
};

// Sizes of the status line's names and of an execution-information cell.
enum { MAX_LOCATOR_ELEMENT_LEN = 100, TUI_EXECINFO_SIZE = 4 };

struct tui_win_element;

// The generic part of every window.  HANDLE is the curses WINDOW (kept
// untyped so that curses' macros stay out of the debugger's headers).
struct tui_gen_win_info {
  void *handle;
  int type;
  int width;
  int height;
  int origin_x;
  int origin_y;
  tui_win_element **content;
  int content_size;
  int content_in_use;
  int viewport_height;
  int last_visible_line;
  int is_visible;
  char *title;
};

struct tui_source_line {
  char *line;
  int line_no;    // source window
  CORE_ADDR addr; // disassembly window
  int is_exec_point;
  int has_break;
};

struct tui_data_item {
  const char *name;
  int item_no;
  int type;
  char *value;
  int highlight;
  char *content;
};

struct tui_locator_record {
  char file_name[MAX_LOCATOR_ELEMENT_LEN];
  char proc_name[MAX_LOCATOR_ELEMENT_LEN];
  int line_no;
  CORE_ADDR addr;
};

// One content element: a highlight flag and the part that the owning
// window's kind uses.
struct tui_win_element {
  int highlight;
  tui_source_line source;
  tui_gen_win_info data_window; // a register item's own window
  tui_data_item data;
  tui_locator_record locator;
  char simple_string[TUI_EXECINFO_SIZE];
  char *command_line;
};

struct tui_source_info {
  int has_locator;
  tui_gen_win_info *execution_info;
  int horizontal_offset;
  int start_line;       // source window
  CORE_ADDR start_addr; // disassembly window
  char *filename;
  // The size the line buffers were made for.
  int buffer_lines;
  int buffer_width;
};

struct tui_data_info {
  tui_win_element **data_content;
  int data_content_count;
  tui_win_element **regs_content;
  int regs_content_count;
  int regs_display_type;
  int regs_column_count;
  int display_regs;
  reggroup *current_group;
};

struct tui_command_info {
  int cur_line;
  int curch;
  int start_line;
  // The column the prompt starts in: output that ended without a newline
  // keeps the text before it.
  int start_col;
};

struct tui_win_info {
  tui_gen_win_info generic;
  struct {
    tui_source_info source_info;
    tui_data_info data_display_info;
    tui_command_info command_info;
  } detail;
  int can_highlight;
  int is_highlighted;
};

struct tui_layout_definition {
  int display_mode; // SRC_WIN or DISASSEM_WIN
  int split;
  int regs_display_type;
  int float_regs_display_type;
};

struct tui_list {
  tui_win_info *list[2];
  int count;
};

extern tui_win_info *tui_win_list[MAX_MAJOR_WINDOWS];
#define TUI_SRC_WIN tui_win_list[SRC_WIN]
#define TUI_DISASM_WIN tui_win_list[DISASSEM_WIN]
#define TUI_DATA_WIN tui_win_list[DATA_WIN]
#define TUI_CMD_WIN tui_win_list[CMD_WIN]

tui_win_info *tui_win_with_focus(void);
void tui_set_win_with_focus(tui_win_info *win);
int tui_current_layout(void);
void tui_set_current_layout_to(int layout);
// The smallest terminal the windows are laid out for: the text UI is not
// switched on in a smaller one.
constexpr int TUI_MIN_TERM_HEIGHT = 8;
constexpr int TUI_MIN_TERM_WIDTH = 20;
int tui_term_height(void);
void tui_set_term_height_to(int h);
int tui_term_width(void);
void tui_set_term_width_to(int w);
int tui_default_tab_len(void);
void tui_set_default_tab_len(int len);
tui_layout_definition *tui_layout_def(void);
tui_list *tui_source_windows(void);
void set_gen_win_origin(tui_gen_win_info *win, int x, int y);
void tui_set_win_highlight(tui_win_info *win, int highlight);

void tui_clear_source_windows(void);
void tui_add_to_source_windows(tui_win_info *win);
void tui_clear_source_windows_detail(void);
int tui_win_is_source_type(int type);
int tui_win_is_auxillary(int type);
int tui_win_has_locator(tui_win_info *win);
void tui_clear_win_detail(tui_win_info *win);
const char *tui_win_name(const tui_gen_win_info *win);
tui_win_info *tui_next_win(tui_win_info *win);
tui_win_info *tui_prev_win(tui_win_info *win);
// The first window whose name begins with NAME (already upper-cased).
tui_win_info *tui_partial_win_by_name(const char *name);

tui_win_info *tui_alloc_win_info(int type);
tui_gen_win_info *tui_alloc_generic_win_info(void);
void tui_init_generic_part(tui_gen_win_info *win);
void init_win_info(tui_win_info *win);
void init_content_element(tui_win_element *element, int type);
tui_win_element **tui_alloc_content(int n, int type);
int tui_add_content_elements(tui_gen_win_info *win, int n);

void tui_free_win_content(tui_gen_win_info *win);
void tui_free_data_content(tui_win_element **content, int n);
void tui_del_data_windows(tui_win_element **content, int n);
void tui_del_window(tui_win_info *win);
void tui_free_window(tui_win_info *win);
void tui_free_all_source_wins_content(void);
void tui_initialize_static_data(void);

tui_gen_win_info *tui_source_exec_info_win_ptr(void);
tui_gen_win_info *tui_disassem_exec_info_win_ptr(void);
tui_gen_win_info *tui_locator_win_info_ptr(void);

// Deletes a curses window (nothing for none).
void tui_delete_win(void *handle);

#endif
