// Source files: the search path for source files.
#ifndef DEBUGGER_SOURCE_H
#define DEBUGGER_SOURCE_H

// The directories searched for source files, separated by ':'.
extern char *source_path;

void init_source_path(void);
// Adds the directories in DIRNAME to the front of the search path.
void directory_command(char *dirname, int from_tty);
// Forgets cached source-file positions and full names.
void forget_cached_source_info(void);

void _initialize_source(void);

#endif
