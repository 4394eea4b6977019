// User-defined commands and command scripts: command-line lists with
// while/if control structures, argument substitution, hooks, define and
// document, and running command files.
#ifndef DEBUGGER_CLI_CLI_SCRIPT_H
#define DEBUGGER_CLI_CLI_SCRIPT_H

#include <cstdio>

struct cmd_entry;
struct ui_file;
struct ui_out;

enum command_control_type {
  simple_control = 0,
  break_control = 1,
  continue_control = 2,
  while_control = 3,
  if_control = 4,
  invalid_control = 5
};

// One line of a user-defined or breakpoint command list.
struct command_line {
  command_line *next;
  char *line;
  int control_type; // enum command_control_type
  int body_count;
  command_line **body_list;
};

// The nesting depth of the control structure being read (drives the
// continuation prompt); reading refuses to go deeper than 253.
extern int control_level;

// Front-end hooks around reading a command list and inside while loops.
extern void (*deprecated_cordovan_begin_hook)(const char *fmt, ...);
extern void (*deprecated_cordovan_end_hook)(void);
extern void (*deprecated_interactive_hook)(void);

// Reads a command list up to "end"; null when the input ended at once or
// the list held an error.
command_line *read_command_lines(const char *prompt, int from_tty);
void free_command_lines(command_line **lptr);
struct cleanup *make_cleanup_free_command_lines(command_line **arg);
command_line *copy_command_lines(command_line *cmds);
// Prints LIST the way it is typed, indented two blanks per DEPTH.
void print_command_lines(ui_out *uiout, command_line *list, int depth);

// Runs one line (with its nested lists); returns its result.
int execute_control_command(command_line *cmd);
// Runs the user-defined command C with the argument text ARGS.
void execute_user_command(cmd_entry *c, char *args);
void execute_cmd_pre_hook(cmd_entry *c);
void execute_cmd_post_hook(cmd_entry *c);

void while_command(char *arg, int from_tty);
void if_command(char *arg, int from_tty);
void define_command(char *comname, int from_tty);
void document_command(char *comname, int from_tty);

// Runs the command file open on STREAM and closes it.
void script_from_file(FILE *stream, const char *file);
// Prints the definition of the user command C.
void show_user_1(cmd_entry *c, ui_file *stream);

#endif
