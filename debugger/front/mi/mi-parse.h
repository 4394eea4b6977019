// The MI input parser: one line from a front end split into its token,
// its command (an MI command, looked up in the command table, or a line of
// the command language) and, for MI commands, its argument text and words.
#ifndef DEBUGGER_FRONT_MI_MI_PARSE_H
#define DEBUGGER_FRONT_MI_MI_PARSE_H

struct mi_cmd;

enum mi_command_type { MI_COMMAND = 0, CLI_COMMAND = 1 };

struct mi_parse_record {
  int op;        // mi_command_type
  char *command; // MI: the name without its dash; CLI: the rest of the line
  char *token;   // the leading digits, possibly empty
  const mi_cmd *cmd;
  char *args;  // the argument text, for rows that use it
  char **argv; // the argument words, for rows that use them
  int argc;
};

// Parses LINE; null after an error record was written on raw_stdout.
mi_parse_record *mi_parse(const char *line);
void mi_parse_free(mi_parse_record *parse);

// Splits ARGS into words (a word in double quotes is a C string literal
// with escapes) into PARSE's argv and argc; argv stays null when the text
// is malformed.
void mi_split_args(const char *args, mi_parse_record *parse);

#endif
