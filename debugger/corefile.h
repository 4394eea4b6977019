// Core files.
#ifndef DEBUGGER_COREFILE_H
#define DEBUGGER_COREFILE_H

// Opens the core file NAME and pushes the core-file target; a failure is
// an error.
void core_file_command(char *name, int from_tty);

#endif
