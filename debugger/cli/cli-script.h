// User-defined commands and command scripts: command-line lists, hooks,
// and running command files.
#ifndef DEBUGGER_CLI_CLI_SCRIPT_H
#define DEBUGGER_CLI_CLI_SCRIPT_H

#include <cstdio>

struct cmd_entry;

enum command_control_type
{
  simple_control = 0,
  break_control = 1,
  continue_control = 2,
  while_control = 3,
  if_control = 4,
  invalid_control = 5
};

// One line of a user-defined or breakpoint command list.
struct command_line
{
  command_line *next;
  char *line;
  int control_type;  // enum command_control_type
  int body_count;
  command_line **body_list;
};

// Runs one line (with its nested lists); returns its result.
int execute_control_command (command_line *cmd);
// Runs the user-defined command C with the argument text ARGS.
void execute_user_command (cmd_entry *c, char *args);
void execute_cmd_pre_hook (cmd_entry *c);
void execute_cmd_post_hook (cmd_entry *c);
// Runs the command file open on STREAM and closes it.
void script_from_file (FILE *stream, const char *file);
void free_command_lines (command_line **lptr);

#endif
