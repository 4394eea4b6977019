// Value printing: the "set print" and "show print" prefixes and the print
// settings every value printer reads.

#include "debugger/valprint.h"

#include "debugger/cli/cli-cmds.h"
#include "debugger/cli/cli-decode.h"
#include "debugger/cli/cli-setshow.h"
#include "debugger/ui-file.h"
#include "debugger/utils.h"
#include "debugger/doublest.h"
#include "debugger/kivtypes.h"
#include "debugger/values.h"

// Registers the "set print" and "show print" commands over a group of global settings and prints
// single values in C notation. Start-up creates the two prefixes first, then one set and show pair
// per setting, and last assigns the defaults. The value printer strips typedefs and chooses a
// format by type code. It writes scalars itself and shortens aggregates to "{...}".
unsigned int print_max;
// This default comes from the initialiser; most of the others are assigned at the end of
// _initialize_valprint.
unsigned int repeat_count_threshold = 10;
int stop_print_at_null;
int prettyprint_structs;
int prettyprint_arrays;
int unionprint;
int addressprint;

// Reached when "set print" is given without a subcommand: it explains this and lists the choices.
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

// Creates the "set" command and derives the "show" command from it, so both work on the same
// variable. VAR must point to an object of the type VAR_TYPE implies, because the pointer is
// passed untyped: an unsigned int for var_uinteger, an int for var_boolean.
static void add_print_setting(const char *name, int theclass, int var_type, void *var,
                              const char *doc)
{
  cmd_entry *c = add_set_cmd(name, theclass, var_type, var, doc, &setprintlist);
  deprecated_add_show_from_set(c, &showprintlist);
}

// The format and pretty arguments are accepted but have no effect, and the result is 0 on every
// path.
int value_print(value *val, ui_file *stream, int, int)
{
  if (val == nullptr) {
    printf_filtered("<address of value unknown>");
    return 0;
  }
  // Tested before the contents are read, since an optimized-out value has none to show.
  if (VALUE_OPTIMIZED_OUT(val)) {
    printf_filtered("<value optimized out>");
    return 0;
  }
  // Without this a typedef of int would reach the default case and print as "{...}".
  type *t = check_typedef(VALUE_TYPE(val));
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_VOID: fprintf_filtered(stream, "void"); break;
  case TYPE_CODE_INT:
  case TYPE_CODE_RANGE:
  // Enumerators appear as their number, not their name.
  case TYPE_CODE_ENUM:
    if (TYPE_UNSIGNED(t))
      fprintf_filtered(stream, "%llu", static_cast<unsigned long long>(value_as_long(val)));
    else
      fprintf_filtered(stream, "%lld", static_cast<long long>(value_as_long(val)));
    break;
  case TYPE_CODE_CHAR: {
    LONGEST c = value_as_long(val);
    fprintf_filtered(stream, "%lld", static_cast<long long>(c));
    // The character is added after the number only for printable ASCII: 65 prints as "65 'A'", 10
    // as "10". The mask makes a negative char usable in the test: -1 becomes 255 and gets no
    // character.
    if ((c & 0xff) >= 0x20 && (c & 0xff) < 0x7f)
      fprintf_filtered(stream, " '%c'", static_cast<int>(c & 0xff));
    break;
  }
  case TYPE_CODE_BOOL: fprintf_filtered(stream, "%s", value_as_long(val) ? "true" : "false"); break;
  case TYPE_CODE_FLT: {
    DOUBLEST d = value_as_double(val);
    // The precision follows the size of the type: 9 digits are enough to read back a 4-byte IEEE
    // float exactly, 17 an 8-byte double, and 35 cover the wider formats.
    if (TYPE_LENGTH(t) <= 4)
      fprintf_filtered(stream, "%.9Lg", d);
    else if (TYPE_LENGTH(t) <= 8)
      fprintf_filtered(stream, "%.17Lg", d);
    else
      fprintf_filtered(stream, "%.35Lg", d);
    break;
  }
  case TYPE_CODE_PTR:
  case TYPE_CODE_REF: fprintf_filtered(stream, "0x%s", paddr_nz(value_as_address(val))); break;
  // Arrays, structures and other types without a case end here.
  default: fprintf_filtered(stream, "{...}"); break;
  }
  return 0;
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

  // The defaults are plain assignments after registration, so they replace whatever the variables
  // held before. Null-stop is not listed and keeps its static 0.
  prettyprint_structs = 0;
  addressprint = 1;
  prettyprint_arrays = 0;
  unionprint = 1;
  print_max = 200;
}
