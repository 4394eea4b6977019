// The print, output, examine and display commands, and the top-level
// "set" command.

#include "debugger/printcmd.h"

#include "debugger/cli/cli-cmds.h"
#include "debugger/cli/cli-decode.h"
#include "debugger/ui-file.h"
#include "debugger/utils.h"

// The number of the display expression being shown, or -1.
static int current_display_number = -1;

void disable_current_display(void)
{
  if (current_display_number == -1)
    return;
  fprintf_unfiltered(kiv_stderr, "Disabling display %d to avoid infinite recursion.\n",
                     current_display_number);
  current_display_number = -1;
}

// "set EXPR": what is not a setting is an assignment to evaluate.
static void set_command(char *exp, int)
{
  if (exp == nullptr)
    error_no_arg("expression to evaluate");
  error("Cannot evaluate \"%s\": expressions are not supported yet.", exp);
}

void _initialize_printcmd(void)
{
  // An error while a display is shown disables that display.
  add_unwind_hook(disable_current_display);

  add_prefix_cmd("set", class_vars, set_command,
                 "Evaluate expression EXP and assign result to variable "
                 "VAR, using assignment\nsyntax appropriate for the current "
                 "language (VAR = EXP or VAR := EXP for\nexample).  VAR may "
                 "be a debugger \"convenience\" variable (names starting\n"
                 "with $), a register (a few standard names starting with "
                 "$), or an actual\nvariable in the program being debugged."
                 "  EXP is any valid expression.\nUse \"set variable\" for "
                 "variables with names identical to set subcommands.\n\n"
                 "With a subcommand, this command modifies parts of the kiv "
                 "environment.\nYou can see these environment settings with "
                 "the \"show\" command.",
                 &setlist, "set ", 1, &cmdlist);
}
