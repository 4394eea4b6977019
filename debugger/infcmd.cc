// Commands that start, attach to and configure the debugged program.

#include "debugger/infcmd.h"

#include <string>

#include "debugger/cli/cli-cmds.h"
#include "debugger/cli/cli-decode.h"
#include "debugger/top.h"
#include "debugger/frame.h"
#include "debugger/stack.h"
#include "debugger/target.h"
#include "debugger/thread.h"
#include "kox/kox.h"
#include "debugger/utils.h"
#include "utility/xstrdup.h"

int attach_flag;
char *inferior_io_terminal;

static std::string inferior_args;

void attach_command(char *args, int from_tty)
{
  if (args == nullptr)
    error_no_arg("process-id to attach");
  current_target.to_attach(args, from_tty);
}

void tty_command(char *file, int)
{
  if (file == nullptr)
    error_no_arg("terminal name for running target process");
  xfree(inferior_io_terminal);
  inferior_io_terminal = xstrdup(file);
}

void set_inferior_args_vector(int argc, char **argv)
{
  inferior_args.clear();
  for (int i = 0; i < argc; i++) {
    if (i > 0)
      inferior_args += ' ';
    inferior_args += argv[i];
  }
}

const char *get_inferior_args(void)
{
  return inferior_args.c_str();
}

// "detach": lets go of the program or file the target stack holds.
static void detach_command(char *args, int from_tty)
{
  dont_repeat();
  target_detach(args, from_tty);
  if (deprecated_detach_hook != nullptr)
    deprecated_detach_hook();
}

// "disconnect": leaves the target without asking it to let the program
// go.
static void disconnect_command(char *args, int from_tty)
{
  dont_repeat();
  target_disconnect(args, from_tty);
  if (deprecated_detach_hook != nullptr)
    deprecated_detach_hook();
}

// "kill": ends the program on whatever target runs it.
static void kill_command(char *, int)
{
  if (ptid_equal(inferior_ptid, null_ptid))
    error("The program is not being run.");
  if (!query("Kill the program being debugged? "))
    error("Not confirmed.");
  target_kill();
  init_thread_list();
  // A target beneath (a core file) may still show a stack.
  if (target_has_stack()) {
    printf_filtered("In %s,\n", current_target.to_longname);
    if (deprecated_selected_frame == nullptr)
      printf_filtered("No selected stack frame.\n");
    else
      print_stack_frame(get_selected_frame(), 1, PRINT_SOURCE_AND_LOCATION);
  }
  kox_cache_close_all();
}

void _initialize_infcmd(void)
{
  add_com("detach", class_run, detach_command,
          "Detach a process or file previously attached.\n"
          "If a process, it is no longer traced, and it continues its execution.  If\n"
          "you were debugging a file, the file is closed and kiv no longer accesses it.");
  add_com("disconnect", class_run, disconnect_command, "Disconnect from a target.");
  add_com("kill", class_run, kill_command, "Kill execution of program being debugged.");
}
