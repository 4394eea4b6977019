// The command-language side of the utility module: its paging and
// printing settings, and the services of the command layer it reaches
// through hooks (the utility module sits below the command tables).
#ifndef DEBUGGER_CLI_CLI_UTILS_H
#define DEBUGGER_CLI_CLI_UTILS_H

// Registers "set width", "set height", "set pagination", "set print
// demangle", "set print sevenbit-strings", "set print asm-demangle" (and
// "am"/"sm" in xdb mode), installs the pager's and the questions' hooks,
// and computes the page size.
void initialize_utils(void);

#endif
