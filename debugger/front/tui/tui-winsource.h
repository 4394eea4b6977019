// The code windows (source and disassembly) and their execution columns:
// filling, drawing, breakpoint and execution marks, scrolling.
#ifndef DEBUGGER_TUI_TUI_WINSOURCE_H
#define DEBUGGER_TUI_TUI_WINSOURCE_H

#include "debugger/base/utils.h" // CORE_ADDR

struct symtab;
struct tui_win_info;

// The marks of an execution column cell for a line's breakpoint flags
// and execution point (3 characters and a NUL).
void tui_exec_info_marks(int break_flags, int is_exec_point, char marks[4]);

int tui_alloc_source_buffer(tui_win_info *win);
// The lines a code window shows inside its border: none when the window is
// too low for any (a terminal shrunk to a few lines).
int tui_code_content_lines(const tui_win_info *win);
void tui_set_source_content_nil(tui_win_info *win, const char *message);
void tui_show_source_content(tui_win_info *win);
void tui_erase_source_content(tui_win_info *win, int display_prompt);
void tui_clear_source_content(tui_win_info *win, int display_prompt);
int tui_set_exec_info_content(tui_win_info *win);
void tui_show_exec_info_content(tui_win_info *win);
void tui_erase_exec_info_content(tui_win_info *win);
void tui_clear_exec_info_content(tui_win_info *win);
void tui_update_exec_info(tui_win_info *win);
int tui_update_breakpoint_info(tui_win_info *win, int current_only);
void tui_update_all_breakpoint_info(void);
// The same while breakpoint NUMBER is being deleted: its deletion is
// announced before it leaves the breakpoint chain.
void tui_update_all_breakpoint_info_without(int number);
void tui_set_is_exec_point_at(int line_no, CORE_ADDR addr, tui_win_info *win);
int tui_line_is_displayed(int line, tui_win_info *win, int check_threshold);
int tui_addr_is_displayed(CORE_ADDR addr, tui_win_info *win, int check_threshold);
void tui_update_source_window(tui_win_info *win, symtab *s, int line, CORE_ADDR addr, int noerror);
void tui_update_source_window_as_is(tui_win_info *win, symtab *s, int line, CORE_ADDR addr,
                                    int noerror);
void tui_update_source_windows_with_addr(CORE_ADDR addr);
void tui_update_source_windows_with_line(symtab *s, int line);
void tui_horizontal_source_scroll(tui_win_info *win, int direction, int n);
void tui_display_main(void);

// The source window.
int tui_set_source_content(symtab *s, int line_no, int noerror);
void tui_show_symtab_source(symtab *s, int line, int noerror);
int tui_source_is_displayed(const char *filename);
void tui_vertical_source_scroll(int direction, int n);
// Expands one source line into the window's text: the number, the
// characters with tabs and control characters expanded, at most MAX
// characters.
void tui_format_source_line(int line_no, const char *text, int tab_len, int max, char *out);

// The disassembly window.
int tui_set_disassem_content(CORE_ADDR pc);
void tui_show_disassem(CORE_ADDR addr);
void tui_show_disassem_and_update_source(CORE_ADDR addr);
CORE_ADDR tui_get_begin_asm_address(void);
CORE_ADDR tui_get_low_disassembly_address(CORE_ADDR low, CORE_ADDR pc);
// The disassembly window's instructions are decoded again from here on:
// the symbols or a print setting changed.
void tui_forget_disassembly_text(void);
void tui_vertical_disassem_scroll(int direction, int n);

#endif
