// The dump, append and restore commands: target memory and values to and
// from local files, raw or in the object-file library's dump formats.
#ifndef DEBUGGER_CLI_CLI_DUMP_H
#define DEBUGGER_CLI_CLI_DUMP_H

#include <cstdio>

struct cleanup;

// TEXT after its leading white space (null stays null).
const char *skip_spaces(const char *text);
// The next blank-free word at *CMD (a copy of DEF when there is none),
// freed by a cleanup; *CMD moves past it and the white space after it.
char *scan_expression_with_cleanup(const char **cmd, const char *def);
// The next word at *CMD as a tilde-expanded file name, freed by a cleanup;
// DEF when *CMD is null, and "Missing filename." without either.
char *scan_filename_with_cleanup(const char **cmd, const char *defname);
// fopen that raises the system error for FILENAME, closed by a cleanup.
FILE *fopen_with_cleanup(const char *filename, const char *mode);

void _initialize_cli_dump(void);

#endif
