// The register window: one register group in a grid of item windows,
// with the registers whose value changed highlighted.
#ifndef DEBUGGER_TUI_TUI_REGS_H
#define DEBUGGER_TUI_TUI_REGS_H

struct reggroup;
struct frame_info;

// Grid arithmetic: columns for items at most MAX_WIDTH wide in a window
// WIN_WIDTH wide, and the item width.
int tui_regs_columns(int win_width, int max_width);
int tui_last_regs_line_no(void);
int tui_line_from_reg_element_no(int element_no);
int tui_first_reg_element_no_inline(int line_no);
int tui_last_reg_element_no_in_line(int line_no);

void tui_show_registers(reggroup *group);
void tui_check_register_values(frame_info *frame);
void tui_check_data_values(frame_info *frame);
void tui_display_all_data(void);
void tui_erase_data_content(const char *message);
void tui_refresh_data_win(void);
void tui_display_data_from_line(int line);
void tui_vertical_data_scroll(int direction, int n);
int tui_first_data_item_displayed(void);
void tui_delete_data_content_windows(void);

void _initialize_tui_regs(void);

#endif
