// Output logging.  While logging, the four global output streams and the
// current output object write to one log stream: the file alone
// (redirect) or a tee of the terminal and the file.

#include "debugger/command/cli/cli-logging.h"

#include <cstring>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/ui/ui-out.h"
#include "debugger/base/utils.h"
#include "utility/xstrdup.h"

static int logging_overwrite;
static int logging_redirect;
static char *logging_filename;

static cmd_entry *set_logging_cmdlist;
static cmd_entry *show_logging_cmdlist;

// The state of an active logging period: the file name it writes to and
// the streams it replaced.  Logging is active exactly while NAME is set.
static struct {
  char *name;
  ui_file *log;
  ui_file *out;
  ui_file *err;
  ui_file *log_stream;
  ui_file *targ;
} saved;

void set_logging_on(char *args, int from_tty)
{
  if (args != nullptr && *args != '\0') {
    xfree(logging_filename);
    logging_filename = xstrdup(args);
  }
  if (saved.name != nullptr) {
    printf_unfiltered("Already logging to %s.\n", saved.name);
    return;
  }

  ui_file *file = kiv_fopen(logging_filename, logging_overwrite ? "w" : "a");
  if (file == nullptr)
    perror_with_name("set logging");

  ui_file *log;
  const char *message;
  if (logging_redirect) {
    log = file;
    message = "Redirecting output to %s.\n";
  } else {
    log = tee_file_new(kiv_stdout, 0, file, 1);
    message = "Copying output to %s.\n";
  }
  if (from_tty)
    printf_unfiltered(message, logging_filename);

  saved.name = xstrdup(logging_filename);
  saved.log = log;
  saved.out = kiv_stdout;
  saved.err = kiv_stderr;
  saved.log_stream = kiv_stdlog;
  saved.targ = kiv_stdtarg;
  kiv_stdout = log;
  kiv_stderr = log;
  kiv_stdlog = log;
  kiv_stdtarg = log;

  if (ui_out_redirect(uiout, log) < 0)
    warning("Current output protocol does not support redirection");
}

void set_logging_off(char *, int from_tty)
{
  if (saved.name == nullptr)
    return;

  // Put the terminal streams back before the log stream goes, so nothing
  // can print into a deleted stream.
  kiv_stdout = saved.out;
  kiv_stderr = saved.err;
  kiv_stdlog = saved.log_stream;
  kiv_stdtarg = saved.targ;
  ui_out_redirect(uiout, nullptr);
  ui_file_delete(saved.log);
  saved.log = saved.out = saved.err = saved.log_stream = saved.targ = nullptr;

  if (from_tty)
    printf_unfiltered("Done logging to %s.\n", saved.name);
  xfree(saved.name);
  saved.name = nullptr;
}

static void set_logging_command(char *, int)
{
  printf_unfiltered("\"set logging\" lets you log output to a file.\n");
  printf_unfiltered("Usage: set logging on [FILENAME]\n");
  printf_unfiltered("       set logging off\n");
  printf_unfiltered("       set logging file FILENAME\n");
  printf_unfiltered("       set logging overwrite [on|off]\n");
  printf_unfiltered("       set logging redirect [on|off]\n");
}

static void show_logging_command(char *, int)
{
  if (saved.name != nullptr)
    printf_unfiltered("Currently logging to \"%s\".\n", saved.name);
  if (saved.name == nullptr || strcmp(saved.name, logging_filename) != 0)
    printf_unfiltered("Future logs will be written to %s.\n", logging_filename);

  if (logging_overwrite)
    printf_unfiltered("Logs will overwrite the log file.\n");
  else
    printf_unfiltered("Logs will be appended to the log file.\n");

  if (logging_redirect)
    printf_unfiltered("Output will be sent only to the log file.\n");
  else
    printf_unfiltered("Output will be logged and displayed.\n");
}

void _initialize_cli_logging(void)
{
  add_prefix_cmd("logging", class_support, set_logging_command, "Set logging options",
                 &set_logging_cmdlist, "set logging ", 0, &setlist);
  add_prefix_cmd("logging", class_support, show_logging_command, "Show logging options",
                 &show_logging_cmdlist, "show logging ", 0, &showlist);
  add_setshow_boolean_cmd("overwrite", class_support, &logging_overwrite,
                          "Set whether logging overwrites or appends to the "
                          "log file.",
                          "Show whether logging overwrites or appends to the "
                          "log file.",
                          "If set, logging overrides the log file.",
                          "Whether logging overwrites or appends to the log "
                          "file is %s.",
                          nullptr, nullptr, &set_logging_cmdlist, &show_logging_cmdlist);
  add_setshow_boolean_cmd("redirect", class_support, &logging_redirect,
                          "Set the logging output mode.", "Show the logging output mode.",
                          "If redirect is off, output will go to both the "
                          "screen and the log file.\nIf redirect is on, "
                          "output will go only to the log file.",
                          "The logging output mode is %s.", nullptr, nullptr, &set_logging_cmdlist,
                          &show_logging_cmdlist);
  logging_filename = xstrdup("kiv.txt");
  add_setshow_filename_cmd(
      "file", class_support, &logging_filename, "Set the current logfile.",
      "Show the current logfile.", "The logfile is used when directing KIV's output.",
      "The current logfile is %s.", nullptr, nullptr, &set_logging_cmdlist, &show_logging_cmdlist);
  add_cmd("on", class_support, set_logging_on, "Enable logging.", &set_logging_cmdlist);
  add_cmd("off", class_support, set_logging_off, "Disable logging.", &set_logging_cmdlist);
}
