// Value printing: the "set print" and "show print" prefixes and the print
// settings every value printer reads.

#include "debugger/valprint.h"

#include "debugger/cli/cli-cmds.h"
#include "debugger/cli/cli-decode.h"
#include "debugger/cli/cli-setshow.h"
#include "debugger/ui-file.h"
#include "debugger/utils.h"

unsigned int print_max;
unsigned int repeat_count_threshold = 10;
int stop_print_at_null;
int prettyprint_structs;
int prettyprint_arrays;
int unionprint;
int addressprint;

static void set_print(char *, int)
{
  printf_unfiltered("\"set print\" must be followed by the name of a print "
                    "subcommand.\n");
  help_list(setprintlist, "set print ", -1, kiv_stdout);
}

static void show_print(char *, int from_tty)
{
  cmd_show_list(showprintlist, from_tty, "");
}

static void add_print_setting(const char *name, int theclass, int var_type, void *var,
                              const char *doc)
{
  cmd_entry *c = add_set_cmd(name, theclass, var_type, var, doc, &setprintlist);
  deprecated_add_show_from_set(c, &showprintlist);
}

void _initialize_valprint(void)
{
  add_prefix_cmd("print", no_class, set_print, "Generic command for setting how things print.",
                 &setprintlist, "set print ", 0, &setlist);
  add_alias_cmd("p", "print", no_class, 1, &setlist);
  add_alias_cmd("pr", "print", no_class, 1, &setlist);
  add_prefix_cmd("print", no_class, show_print, "Generic command for showing print settings.",
                 &showprintlist, "show print ", 0, &showlist);
  add_alias_cmd("p", "print", no_class, 1, &showlist);
  add_alias_cmd("pr", "print", no_class, 1, &showlist);

  add_print_setting("elements", no_class, var_uinteger, &print_max,
                    "Set limit on string chars or array elements to print.\n"
                    "\"set print elements 0\" causes there to be no limit.");
  add_print_setting("null-stop", no_class, var_boolean, &stop_print_at_null,
                    "Set printing of char arrays to stop at first null "
                    "char.");
  add_print_setting("repeats", no_class, var_uinteger, &repeat_count_threshold,
                    "Set threshold for repeated print elements.\n"
                    "\"set print repeats 0\" causes all elements to be "
                    "individually printed.");
  add_print_setting("pretty", class_support, var_boolean, &prettyprint_structs,
                    "Set prettyprinting of structures.");
  add_print_setting("union", class_support, var_boolean, &unionprint,
                    "Set printing of unions interior to structures.");
  add_print_setting("array", class_support, var_boolean, &prettyprint_arrays,
                    "Set prettyprinting of arrays.");
  add_print_setting("address", class_support, var_boolean, &addressprint,
                    "Set printing of addresses.");

  prettyprint_structs = 0;
  addressprint = 1;
  prettyprint_arrays = 0;
  unionprint = 1;
  print_max = 200;
}
