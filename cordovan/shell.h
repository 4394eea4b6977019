// Process-environment helpers shared by the editor, the history file code
// and tilde expansion.
#ifndef CORDOVAN_SHELL_H
#define CORDOVAN_SHELL_H

#include <string>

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
// Reads the file PATH into OUT, as many bytes as its status gives as its
// size (so a device or a pipe cannot keep the reader going for ever).
// With REGULAR_ONLY, anything but a regular file gives EINVAL.  Returns 0
// or an errno value (EFBIG for a size that does not fit in memory).
int sh_read_file(const char *path, bool regular_only, std::string &out);

#endif
