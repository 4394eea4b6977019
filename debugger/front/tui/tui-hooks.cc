// The hooks through which the rest of the debugger keeps the text UI's
// windows current: stops and frame selection move the code windows and
// the status line, breakpoint changes redraw the marks, questions are
// asked in the command window.

#include "debugger/base/ui/ui-file.h"
#include "debugger/front/tui/tui-hooks.h"

#include <cstdarg>
#include <string>

#include "cordovan/cordovan.h"
#include "debugger/base/utils.h"
#include "debugger/command/cli/cli-setshow.h"
#include "debugger/command/kiv-events.h"
#include "debugger/command/top.h"
#include "debugger/front/tui/tui-data.h"
#include "debugger/front/tui/tui-io.h"
#include "debugger/front/tui/tui-regs.h"
#include "debugger/front/tui/tui-stack.h"
#include "debugger/front/tui/tui-wingeneral.h"
#include "debugger/front/tui/tui-winsource.h"
#include "debugger/front/tui/tui.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/frame/stack.h"
#include "debugger/targets/regcache.h"
#include "debugger/targets/run/infrun.h"
#include "debugger/targets/target.h"

#define NCURSES_NOMACROS
#include <curses.h>

// Whether showing FI went through without an error.
static bool show_frame(frame_info *fi)
{
  tui_update_batch batch;
  return !catch_error([&] { tui_show_frame_info(fi); });
}

// The frame the windows were moved to when it was selected, until the
// frame's listing follows: a stop or a frame command selects the frame and
// then prints it, and both would move the windows to the same place.
static frame_info *frame_just_shown;

static int tui_query_hook(const char *format, va_list args)
{
  if (!input_from_terminal_p())
    return 1;
  char *text = xstrvprintf(format, args);
  std::string question(text);
  xfree(text);
  echo();
  int result;
  while (true) {
    wrap_here("");
    kiv_flush(kiv_stdout);
    fputs_filtered(question.c_str(), kiv_stdout);
    printf_filtered("(y or n) ");
    kiv_flush(kiv_stdout);
    int answer = tui_getc(stdin);
    clearerr(stdin);
    if (answer == EOF) {
      result = 1;
      break;
    }
    int next = answer;
    while (next != EOF && next != '\n' && next != '\r')
      next = tui_getc(stdin);
    if (answer >= 'a' && answer <= 'z')
      answer -= 'a' - 'A';
    if (answer == 'Y') {
      result = 1;
      break;
    }
    if (answer == 'N') {
      result = 0;
      break;
    }
    printf_filtered("Please answer y or n.\n");
  }
  noecho();
  return result;
}

static ptid_t tui_target_wait_hook(ptid_t pid, target_waitstatus *status)
{
  // What the last stop changed goes out before the program runs; the
  // next stop's changes are gathered until the next wait.
  struct defer_after {
    ~defer_after() { tui_defer_refreshes(); }
  } defer;
  frame_just_shown = nullptr;
  tui_flush_refreshes();
  return target_wait(pid, status);
}

static void tui_selected_frame_level_changed_hook(int)
{
  frame_info *fi = deprecated_selected_frame;
  frame_just_shown = nullptr;
  if (fi == nullptr)
    return;
  tui_update_batch batch;
  // The windows show what can be read of the frame; a lost connection
  // takes the frame with the program, and nothing more may be shown of it.
  unsigned long losses = connection_losses();
  catch_error([&] {
    symtab *s = find_pc_symtab(get_frame_address_in_block(fi));
    if (s != nullptr)
      select_source_symtab(s);
  });
  rethrow_connection_loss(losses);
  bool shown = show_frame(fi);
  rethrow_connection_loss(losses);
  if (shown)
    frame_just_shown = fi;
  if (tui_is_window_visible(DATA_WIN))
    tui_check_data_values(fi);
  rethrow_connection_loss(losses);
}

static void tui_print_frame_info_listing_hook(symtab *s, int, int, int)
{
  select_source_symtab(s);
  frame_info *fi = deprecated_selected_frame;
  bool shown = fi != nullptr && fi == frame_just_shown;
  frame_just_shown = nullptr;
  if (!shown) {
    unsigned long losses = connection_losses();
    show_frame(fi);
    rethrow_connection_loss(losses);
  }
}

static void tui_event_breakpoint(int)
{
  tui_update_all_breakpoint_info();
}

static void tui_event_delete_breakpoint(int number)
{
  tui_update_all_breakpoint_info_without(number);
}

static void tui_event_ignore(int)
{
}

static kiv_events tui_event_hooks = {tui_event_breakpoint,
                                     tui_event_delete_breakpoint,
                                     tui_event_breakpoint,
                                     tui_event_ignore,
                                     tui_event_ignore,
                                     tui_event_ignore,
                                     nullptr};
static kiv_events *saved_event_hooks;

static void tui_registers_changed_hook(void)
{
}

static void tui_register_changed_hook(int)
{
  frame_info *fi = deprecated_selected_frame;
  tui_update_batch batch;
  if (fi != nullptr)
    tui_check_data_values(fi);
}

static void tui_detach_hook(void)
{
  frame_just_shown = nullptr;
  show_frame(nullptr);
  catch_error([] { tui_display_main(); });
}

void tui_install_hooks(void)
{
  deprecated_target_wait_hook = tui_target_wait_hook;
  deprecated_selected_frame_level_changed_hook = tui_selected_frame_level_changed_hook;
  deprecated_print_frame_info_listing_hook = tui_print_frame_info_listing_hook;
  deprecated_query_hook = tui_query_hook;
  saved_event_hooks = deprecated_set_kiv_event_hooks(&tui_event_hooks);
  deprecated_registers_changed_hook = tui_registers_changed_hook;
  deprecated_register_changed_hook = tui_register_changed_hook;
  deprecated_detach_hook = tui_detach_hook;
}

void tui_remove_hooks(void)
{
  deprecated_target_wait_hook = nullptr;
  deprecated_selected_frame_level_changed_hook = nullptr;
  deprecated_print_frame_info_listing_hook = nullptr;
  deprecated_query_hook = nullptr;
  deprecated_registers_changed_hook = nullptr;
  deprecated_register_changed_hook = nullptr;
  deprecated_detach_hook = nullptr;
  deprecated_set_kiv_event_hooks(saved_event_hooks);
}

static objfile *(*tui_old_new_objfile_hook)(objfile *);

static objfile *tui_new_objfile_hook(objfile *objf)
{
  tui_forget_disassembly_text();
  if (tui_active)
    catch_error([] { tui_display_main(); });
  if (tui_old_new_objfile_hook != nullptr)
    return tui_old_new_objfile_hook(objf);
  return objf;
}

static void (*tui_old_set_hook)(cmd_entry *);

// Any setting may change how instructions and addresses are printed.
static void tui_set_hook(cmd_entry *c)
{
  tui_forget_disassembly_text();
  if (tui_old_set_hook != nullptr)
    tui_old_set_hook(c);
}

static char *(*tui_old_pager_read_line_hook)(const char *prompt);
static int tui_pager_depth;

int tui_pager_waiting(void)
{
  return tui_pager_depth > 0;
}

// The pager's answer is read with the line editor, with the text UI's keys
// bound.  While it is read, the interrupted command still holds the values
// it prints and the text it wraps; the key routines ask tui_pager_waiting
// and leave the windows alone.  In SingleKey mode the answer is typed with
// the ordinary keys (a letter would otherwise run a command, or "q" leave
// the mode instead of answering).
static char *tui_pager_read_line(const char *prompt)
{
  struct reading {
    cv_keymap keymap = cv_get_keymap();
    reading() { tui_pager_depth++; }
    ~reading()
    {
      tui_pager_depth--;
      cv_set_keymap(keymap);
    }
  } r;
  if (tui_active && tui_current_key_mode != KEY_MODE_COMMAND)
    tui_use_standard_keymap();
  return tui_old_pager_read_line_hook != nullptr ? tui_old_pager_read_line_hook(prompt)
                                                 : cordovan(prompt);
}

void _initialize_tui_hooks(void)
{
  tui_old_pager_read_line_hook = pager_read_line_hook;
  pager_read_line_hook = tui_pager_read_line;
  tui_old_set_hook = deprecated_set_hook;
  deprecated_set_hook = tui_set_hook;
  tui_old_new_objfile_hook = deprecated_target_new_objfile_hook;
  deprecated_target_new_objfile_hook = tui_new_objfile_hook;
}
