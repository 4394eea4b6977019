// Switching the text UI's windows on and off, the key modes and the
// line-editor key maps of the text UI (the Ctrl-X window keys and the
// SingleKey mode, in which one letter runs a common command).

#include "debugger/front/tui/tui.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

#include "cordovan/cordovan.h"
#include "debugger/base/utils.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/top.h"
#include "debugger/front/tui/tui-data.h"
#include "debugger/front/tui/tui-hooks.h"
#include "debugger/front/tui/tui-io.h"
#include "debugger/front/tui/tui-layout.h"
#include "debugger/front/tui/tui-regs.h"
#include "debugger/front/tui/tui-stack.h"
#include "debugger/front/tui/tui-win.h"
#include "debugger/front/tui/tui-wingeneral.h"
#include "debugger/front/tui/tui-winsource.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/target.h"

#define NCURSES_NOMACROS
#include <curses.h>

int tui_active;
int tui_current_key_mode = KEY_MODE_COMMAND;
int tui_start_enabled;

static int tui_finish_init = 1;
static SCREEN *tui_screen;

static cv_keymap tui_keymap;
static cv_keymap tui_ctlx_keymap;
static cv_keymap tui_cordovan_standard_keymap;

struct tui_char_command {
  unsigned char key;
  const char *cmd;
};

static const tui_char_command tui_commands[] = {
    {'c', "continue"}, {'d', "down"}, {'f', "finish"},      {'n', "next"}, {'r', "run"},
    {'s', "step"},     {'u', "up"},   {'v', "info locals"}, {'w', "where"}};

static WINDOW *cmd_window(void)
{
  return TUI_CMD_WIN != nullptr ? static_cast<WINDOW *>(TUI_CMD_WIN->generic.handle) : nullptr;
}

// ---------------------------------------------------------------------
// Key routines.

// At the pager's prompt a command is in the middle of printing: the keys
// that switch or lay out the windows would run the size settings and
// redraw under it, so they only ring the bell there.
static bool refused_at_pager(void)
{
  if (!tui_pager_waiting())
    return false;
  cv_ding();
  return true;
}

static void enable_quietly(void)
{
  if (!tui_active)
    catch_error([] { tui_enable(); });
}

// Ctrl-X a: the windows on or off; the line typed so far is dropped.
static int tui_rl_switch_mode(int, int)
{
  if (refused_at_pager())
    return 0;
  if (tui_active) {
    tui_disable();
    (*cv_prep_term_function)(0);
  } else {
    (*cv_deprep_term_function)();
    enable_quietly();
  }
  if (cv_end > 0)
    cv_delete_text(0, cv_end);
  cv_point = 0;
  dont_repeat();
  cv_newline(1, '\n');
  return 0;
}

// Ctrl-X 1: one code window.
static int tui_rl_delete_other_windows(int, int)
{
  if (refused_at_pager())
    return 0;
  enable_quietly();
  if (!tui_active)
    return 0;
  int layout = tui_current_layout();
  tui_set_layout(layout == DISASSEM_COMMAND || layout == DISASSEM_DATA_COMMAND ? DISASSEM_COMMAND
                                                                               : SRC_COMMAND,
                 0);
  return 0;
}

// Ctrl-X 2: the next two-window layout.
static int tui_rl_change_windows(int, int)
{
  if (refused_at_pager())
    return 0;
  enable_quietly();
  if (!tui_active)
    return 0;
  int next;
  switch (tui_current_layout()) {
  case SRC_DISASSEM_COMMAND: next = DISASSEM_DATA_COMMAND; break;
  case DISASSEM_DATA_COMMAND: next = SRC_DATA_COMMAND; break;
  case SRC_COMMAND:
  case DISASSEM_COMMAND:
  case SRC_DATA_COMMAND: next = SRC_DISASSEM_COMMAND; break;
  default: next = SRC_COMMAND; break;
  }
  tui_set_layout(next, 0);
  return 0;
}

// Ctrl-X o: the focus to the next window.
static int tui_rl_other_window(int, int)
{
  if (refused_at_pager())
    return 0;
  enable_quietly();
  if (!tui_active || tui_win_with_focus() == nullptr)
    return 0;
  tui_win_info *win = tui_next_win(tui_win_with_focus());
  if (win != nullptr) {
    tui_set_win_focus_to(win);
    if (TUI_DATA_WIN != nullptr && TUI_DATA_WIN->generic.is_visible)
      tui_refresh_data_win();
    if (cmd_window() != nullptr)
      keypad(cmd_window(), win != TUI_CMD_WIN);
  }
  return 0;
}

// A SingleKey letter: its command, as if typed.
static int tui_rl_command_key(int, int key)
{
  reinitialize_more_filter();
  for (const tui_char_command &c : tui_commands) {
    if (c.key != key)
      continue;
    if (cv_end > 0)
      cv_delete_text(0, cv_end);
    cv_point = 0;
    cv_insert_text(c.cmd);
    cv_newline(1, '\n');
    break;
  }
  return 0;
}

// Any other key in SingleKey mode: one command typed normally.
static int tui_rl_command_mode(int, int key)
{
  tui_set_key_mode(KEY_MODE_ONE_COMMAND);
  char text[2] = {(char)key, '\0'};
  cv_insert_text(text);
  return 0;
}

// Ctrl-X s and q: SingleKey mode on or off.
static int tui_rl_next_keymap(int, int)
{
  if (refused_at_pager())
    return 0;
  enable_quietly();
  if (!tui_active)
    return 0;
  tui_set_key_mode(tui_current_key_mode == KEY_MODE_COMMAND ? KEY_MODE_SINGLE : KEY_MODE_COMMAND);
  return 0;
}

static void check_terminal_size(void)
{
  struct winsize ws;
  if (ioctl(fileno(stdout), TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row != LINES || ws.ws_col != COLS)) {
    resizeterm(ws.ws_row, ws.ws_col);
    tui_resize_all();
  }
}

// Run by the editor at the start of every line while the windows are on.
static int tui_cordovan_startup_hook(void)
{
  cv_already_prompted = 1;
  // The pager's answer is read with the ordinary keys (see
  // tui_pager_waiting); a size changed meanwhile is taken once the
  // command is done, at the next line's start.
  if (tui_current_key_mode != KEY_MODE_COMMAND && !tui_pager_waiting())
    tui_set_key_mode(KEY_MODE_SINGLE);
  // The editor's own resize catcher comes and goes with each line; the
  // windows take the signal themselves, and a size that changed while a
  // command ran is caught up here.
  tui_install_resize_handler();
  check_terminal_size();
  tui_update_pending_kiv_sizes();
  tui_redisplay_cordovan();
  return 0;
}

void tui_use_standard_keymap(void)
{
  if (tui_cordovan_standard_keymap != nullptr)
    cv_set_keymap(tui_cordovan_standard_keymap);
}

void tui_set_key_mode(int mode)
{
  tui_current_key_mode = mode;
  if (tui_cordovan_standard_keymap == nullptr)
    tui_cordovan_standard_keymap = cv_get_keymap();
  cv_set_keymap(mode == KEY_MODE_SINGLE ? tui_keymap : tui_cordovan_standard_keymap);
  tui_show_locator_content();
}

// The TUI's key maps and its keys in the editor's Control-X map.  The
// editor runs this when its built-in maps are first filled (reading the
// current map in tui_set_key_mode does), so a run that never reads a key
// never builds them.
static void tui_bind_keys(void)
{
  tui_keymap = cv_make_bare_keymap();
  tui_ctlx_keymap = cv_make_bare_keymap();
  for (const tui_char_command &c : tui_commands)
    cv_bind_key_in_map(c.key, tui_rl_command_key, tui_keymap);
  cv_generic_bind(CV_ISKMAP, "\\C-x", tui_ctlx_keymap, tui_keymap);
  for (int i = ' '; i < 0x7f; i++) {
    bool taken = false;
    for (const tui_char_command &c : tui_commands)
      taken = taken || c.key == i;
    if (!taken)
      cv_bind_key_in_map(i, tui_rl_command_mode, tui_keymap);
  }
  for (cv_keymap map : {static_cast<cv_keymap>(halva_ctlx_keymap), tui_ctlx_keymap}) {
    cv_bind_key_in_map('a', tui_rl_switch_mode, map);
    cv_bind_key_in_map('A', tui_rl_switch_mode, map);
    cv_bind_key_in_map(1, tui_rl_switch_mode, map);
    cv_bind_key_in_map('1', tui_rl_delete_other_windows, map);
    cv_bind_key_in_map('2', tui_rl_change_windows, map);
    cv_bind_key_in_map('o', tui_rl_other_window, map);
    cv_bind_key_in_map('s', tui_rl_next_keymap, map);
  }
  cv_bind_key_in_map('q', tui_rl_next_keymap, tui_keymap);
}

void tui_initialize_cordovan(void)
{
  cv_add_defun("tui-switch-mode", tui_rl_switch_mode, -1);
  cv_add_defun("kiv-command", tui_rl_command_key, -1);
  cv_add_defun("next-keymap", tui_rl_next_keymap, -1);
  cv_defer_keymap_setup(tui_bind_keys);
}

// ---------------------------------------------------------------------
// On and off.

void tui_restore_terminal(void)
{
  if (tui_screen != nullptr && !isendwin())
    endwin();
}

// A termination signal while the windows are on gives the terminal back
// before the process ends the way the signal ends it.
static struct sigaction saved_term_action;

static void tui_fatal_signal(int sig)
{
  tui_restore_terminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

static void catch_termination(bool on)
{
  if (on) {
    struct sigaction sa = {};
    sa.sa_handler = tui_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, &saved_term_action);
  } else {
    sigaction(SIGTERM, &saved_term_action, nullptr);
  }
}

static void start_curses(void)
{
  if (!isatty(fileno(stdin)) || !isatty(fileno(stdout)))
    error("Cannot enable the TUI when output is not a terminal");
  const char *term = getenv("TERM");
  // The windows take terminal resizes themselves; installed first, the
  // handler keeps curses from installing its own.
  tui_install_resize_handler();
  tui_screen = newterm(nullptr, stdout, stdin);
  if (tui_screen == nullptr)
    error("Cannot enable the TUI: terminal type \"%s\" is unknown", term != nullptr ? term : "");
  if (LINES < TUI_MIN_TERM_HEIGHT || COLS < TUI_MIN_TERM_WIDTH) {
    endwin();
    error("Cannot enable the TUI: the terminal (%dx%d) is too small", COLS, LINES);
  }
  atexit(tui_restore_terminal);
  cbreak();
  noecho();
  // Refreshes run to their end without first asking the terminal for
  // keys typed ahead: a stop's update is small, and the keys are read
  // afterwards all the same.
  typeahead(-1);
  nodelay(stdscr, FALSE);
  nl();
  keypad(stdscr, TRUE);
  tui_set_term_height_to(LINES);
  tui_set_term_width_to(COLS);
  def_prog_mode();
  tui_update_variables();
  tui_show_frame_info(nullptr);
  tui_set_layout(SRC_COMMAND, 0);
  tui_set_win_focus_to(TUI_SRC_WIN);
  keypad(cmd_window(), TRUE);
  wrefresh(cmd_window());
  tui_finish_init = 0;
}

void tui_enable(void)
{
  if (tui_active)
    return;
  if (tui_finish_init) {
    start_curses();
  } else {
    def_shell_mode();
    clearok(stdscr, TRUE);
    // The terminal may have changed size while the windows were off.
    check_terminal_size();
  }
  tui_install_hooks();
  catch_termination(true);
  cv_startup_hook = tui_cordovan_startup_hook;
  tui_update_variables();
  tui_setup_io(1);
  tui_active = 1;
  if (deprecated_selected_frame != nullptr)
    catch_error([] { tui_show_frame_info(deprecated_selected_frame); });
  tui_set_key_mode(tui_current_key_mode);
  tui_refresh_all_win();
  // The redraw put the terminal back into the windows' mode (after an
  // earlier switch-off it was the shell's until now): that is the mode a
  // continued process restores.
  savetty();
  tui_update_kiv_sizes();
}

void tui_disable(void)
{
  if (!tui_active)
    return;
  if (tui_cordovan_standard_keymap != nullptr)
    cv_set_keymap(tui_cordovan_standard_keymap);
  tui_remove_hooks();
  catch_termination(false);
  cv_startup_hook = nullptr;
  cv_already_prompted = 0;
  endwin();
  tui_setup_io(0);
  tui_active = 0;
  tui_update_kiv_sizes();
}

int tui_is_window_visible(int type)
{
  if (!tui_active || type < 0 || type >= MAX_MAJOR_WINDOWS || tui_win_list[type] == nullptr)
    return 0;
  return tui_win_list[type]->generic.is_visible;
}

int tui_get_command_dimension(unsigned int *width, unsigned int *height)
{
  if (!tui_active || TUI_CMD_WIN == nullptr)
    return 0;
  *width = (unsigned int)TUI_CMD_WIN->generic.width;
  *height = (unsigned int)TUI_CMD_WIN->generic.height;
  return 1;
}

void tui_show_source(const char *filename, int line)
{
  tui_update_batch batch;
  symtab_and_line cursal = get_current_source_symtab_and_line();
  tui_add_win_to_layout(SRC_WIN);
  tui_update_source_windows_with_line(cursal.symtab, line);
  tui_update_locator_filename(filename);
}

void tui_show_assembly(CORE_ADDR addr)
{
  tui_add_win_to_layout(DISASSEM_WIN);
  tui_update_source_windows_with_addr(addr);
}

static void tui_enable_command(char *, int)
{
  tui_enable();
}

static void tui_disable_command(char *, int)
{
  tui_disable();
}

void _initialize_tui(void)
{
  cmd_entry **tuicmd = tui_get_cmd_list();
  add_cmd("enable", class_tui, tui_enable_command, "Enable TUI display mode.", tuicmd);
  add_cmd("disable", class_tui, tui_disable_command, "Disable TUI display mode.", tuicmd);
}
