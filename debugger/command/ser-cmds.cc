// The serial layer's commands: the empty "set serial" / "show serial"
// prefixes, the remote log's file and base, and "set debug serial".  They
// live apart from the layer itself, which sits below the command language.

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-setshow.h"
#include "debugger/base/io/serial.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

static cmd_entry *serial_set_cmdlist;
static cmd_entry *serial_show_cmdlist;

static void serial_set_cmd(char *, int)
{
  printf_unfiltered("\"set serial\" must be followed by the name of a command.\n");
  help_list(serial_set_cmdlist, "set serial ", -1, kiv_stdout);
}

static void serial_show_cmd(char *, int from_tty)
{
  cmd_show_list(serial_show_cmdlist, from_tty, "");
}

void _initialize_serial(void)
{
  add_prefix_cmd("serial", class_maintenance, serial_set_cmd,
                 "Set default serial/parallel port configuration.", &serial_set_cmdlist,
                 "set serial ", 0, &setlist);
  add_prefix_cmd("serial", class_maintenance, serial_show_cmd,
                 "Show default serial/parallel port configuration.", &serial_show_cmdlist,
                 "show serial ", 0, &showlist);

  add_setshow_filename_cmd("remotelogfile", no_class, &serial_logfile,
                           "Set filename for remote session recording.",
                           "Show filename for remote session recording.",
                           "This file is used to record the remote session for future playback\n"
                           "by kivserver.",
                           nullptr, nullptr, nullptr, &setlist, &showlist);

  cmd_entry *c = add_set_enum_cmd("remotelogbase", no_class, serial_logbase_enums, &serial_logbase,
                                  "Set numerical base for remote session logging", &setlist);
  deprecated_add_show_from_set(c, &showlist);

  add_setshow_zinteger_cmd("serial", class_maintenance, &global_serial_debug_p,
                           "Set serial debugging.", "Show serial debugging.",
                           "When non-zero, serial port debugging is enabled.", nullptr, nullptr,
                           nullptr, &setdebuglist, &showdebuglist);
}
