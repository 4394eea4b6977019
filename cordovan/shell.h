// Process-environment helpers shared by the editor, the history file code
// and tilde expansion.
#ifndef CORDOVAN_SHELL_H
#define CORDOVAN_SHELL_H

// The environment value of NAME, or null.  Not a copy.
const char *sh_get_env_value(const char *name);
// Exports LINES and COLUMNS into the process environment.
void sh_set_lines_and_columns(int lines, int columns);
// The real user's home directory from the password database (a static
// buffer, overwritten by the next call), or null.
const char *sh_get_home_dir(void);
// Clears O_NONBLOCK on FD; 0, or -1 when its flags cannot be read.
int sh_unset_nodelay_mode(int fd);
// A new string: TEXT wrapped in single quotes, each quote inside written
// as '\'' so a shell reads the whole thing back as one word.
char *sh_single_quote(const char *text);

#endif
