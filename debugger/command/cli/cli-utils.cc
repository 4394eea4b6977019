// The paging and printing settings of the utility module, and the hooks
// through which its pager and questions reach the top level.

#include "debugger/command/cli/cli-utils.h"

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/top.h"
#include "debugger/base/utils.h"

static void pagination_on_command(char *, int)
{
  pagination_enabled = 1;
}

static void pagination_off_command(char *, int)
{
  pagination_enabled = 0;
}

void initialize_utils(void)
{
  // The page pause reads its answer with the top level's line reader and
  // then forgets the line an empty line would repeat; questions are asked
  // only when the top level reads from a terminal.
  pager_read_line_hook = kiv_cordovan_wrapper;
  dont_repeat_hook = dont_repeat;
  input_from_terminal_hook = input_from_terminal_p;

  cmd_entry *c;

  c = add_set_cmd("width", class_support, var_uinteger, &line_width,
                  "Set number of characters kiv thinks are in a line.", &setlist);
  deprecated_add_show_from_set(c, &showlist);
  set_cmd_sfunc(c, set_width_command);

  c = add_set_cmd("height", class_support, var_uinteger, &page_height,
                  "Set number of lines kiv thinks are in a page.", &setlist);
  deprecated_add_show_from_set(c, &showlist);
  set_cmd_sfunc(c, set_height_command);

  init_page_info();

  deprecated_add_show_from_set(
      add_set_cmd("demangle", class_support, var_boolean, &demangle,
                  "Set demangling of encoded C++/ObjC names when displaying "
                  "symbols.",
                  &setprintlist),
      &showprintlist);

  deprecated_add_show_from_set(add_set_cmd("pagination", class_support, var_boolean,
                                           &pagination_enabled, "Set state of pagination.",
                                           &setlist),
                               &showlist);

  if (xdb_commands) {
    add_com("am", class_support, pagination_on_command, "Enable pagination");
    add_com("sm", class_support, pagination_off_command, "Disable pagination");
  }

  deprecated_add_show_from_set(
      add_set_cmd("sevenbit-strings", class_support, var_boolean, &sevenbit_strings,
                  "Set printing of 8-bit characters in strings as \\nnn.", &setprintlist),
      &showprintlist);

  deprecated_add_show_from_set(
      add_set_cmd("asm-demangle", class_support, var_boolean, &asm_demangle,
                  "Set demangling of C++/ObjC names in disassembly listings.", &setprintlist),
      &showprintlist);
}
