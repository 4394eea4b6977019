// Set/show execution: parse a set command's argument by the type of its
// variable and store it; print a show command's value after the first line
// of its documentation; list every setting of a show list.
#ifndef DEBUGGER_CLI_CLI_SETSHOW_H
#define DEBUGGER_CLI_CLI_SETSHOW_H

struct cmd_entry;

// Parses a boolean word: 1 on, 0 off; anything else is an error.
int parse_binary_operation(const char *arg);
// Parses an auto-boolean word into an enum auto_boolean value.
int parse_auto_binary_operation(const char *arg);

// Called after every set command when a front end installed it.
extern void (*deprecated_set_hook)(cmd_entry *c);

void do_setshow_command(char *arg, int from_tty, cmd_entry *c);
void cmd_show_list(cmd_entry *list, int from_tty, const char *prefix);

#endif
