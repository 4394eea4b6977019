// The "tui" interpreter: console commands, with the curses windows drawn
// around them while they are on.  The console interpreter's name stands
// for it with the windows off, so that the windows can be switched on at
// any time; kivtui starts with them on.

#include "utility/xstrdup.h"
#include "debugger/front/tui/tui-interp.h"

#include <cstring>
#include <unistd.h>

#include "debugger/base/io/event-loop.h"
#include "debugger/base/ui/cli-out.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/event-top.h"
#include "debugger/command/interps.h"
#include "debugger/command/top.h"
#include "debugger/front/tui/tui-data.h"
#include "debugger/front/tui/tui-io.h"
#include "debugger/front/tui/tui-winsource.h"
#include "debugger/front/tui/tui.h"

static ui_out *tui_interp_uiout;

static void *tui_init(void)
{
  atexit(tui_restore_terminal);
  tui_initialize_static_data();
  tui_initialize_io();
  tui_initialize_cordovan();
  return nullptr;
}

static int tui_resume(void *)
{
  // Setting up the terminal may replace kiv_stdout: the classic output
  // follows the new stream only when it was writing to the old one.
  ui_file *stream = cli_out_set_stream(tui_old_uiout, kiv_stdout);
  bool followed_stdout = stream == kiv_stdout;
  if (!followed_stdout)
    cli_out_set_stream(tui_old_uiout, stream);
  kiv_setup_cordovan();
  if (followed_stdout)
    cli_out_set_stream(tui_old_uiout, kiv_stdout);
  // Windows need a terminal on both sides; elsewhere (a pipe, a batch
  // run) the interpreter reads line by line.
  if (tui_start_enabled && isatty(fileno(stdin)) && isatty(fileno(stdout))) {
    if (catch_error([] { tui_enable(); }))
      tui_start_enabled = 0;
  }
  return 1;
}

static int tui_suspend(void *)
{
  tui_start_enabled = tui_active;
  tui_disable();
  kiv_disable_cordovan();
  return 1;
}

static int tui_exec(void *, const char *)
{
  internal_error(__FILE__, __LINE__, "tui_exec called");
}

static int tui_display_prompt_p(void *)
{
  return !interp_quiet_p(nullptr);
}

static int do_one_event_cover(void *)
{
  return kiv_do_one_event(nullptr);
}

static void tui_command_loop(void *)
{
  if (kiv_input_fd() < 0)
    kiv_setup_cordovan();
  display_kiv_prompt(nullptr);
  while (true) {
    int result = catch_errors(do_one_event_cover, nullptr, "", RETURN_MASK_ALL);
    if (result < 0)
      break;
    // A catch point put back the output object of its caller; the
    // windows decide which one is current.
    uiout = tui_active ? tui_out : tui_old_uiout;
    if (result == 0) {
      if (event_loop_error_hook != nullptr)
        event_loop_error_hook();
      else
        display_kiv_prompt(nullptr);
      if (after_char_processing_hook != nullptr)
        after_char_processing_hook();
    }
  }
}

static const interp_procs tui_interp_procs = {
    tui_init, tui_resume, tui_suspend, tui_exec, tui_display_prompt_p, tui_command_loop,
};

void _initialize_tui_interp(void)
{
  tui_interp_uiout = cli_out_new(kiv_stdout);
  tui_old_uiout = tui_interp_uiout;
  interp_add(interp_new("tui", nullptr, tui_interp_uiout, &tui_interp_procs));
  // The kivtui start asks for "tui": its windows come on.  The console
  // becomes the text UI with its windows off.
  if (interpreter_p != nullptr && strcmp(interpreter_p, "tui") == 0)
    tui_start_enabled = 1;
  else if (interpreter_p != nullptr && strcmp(interpreter_p, "console") == 0) {
    xfree(interpreter_p);
    interpreter_p = xstrdup("tui");
  }

  // While its windows are shown, the text UI decides the page size and
  // has window commands named by punctuation.
  command_window_size_hook = tui_get_command_dimension;
  tui_active_hook = [] { return tui_active; };
  // The disassemble command shows its listing in a visible disassembly
  // window.
  tui_get_low_disassembly_address_hook = tui_get_low_disassembly_address;
  tui_show_assembly_hook = [](CORE_ADDR addr) {
    if (!tui_is_window_visible(DISASSEM_WIN))
      return 0;
    tui_show_assembly(addr);
    return 1;
  };
}
