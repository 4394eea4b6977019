// Core files.
#ifndef DEBUGGER_COREFILE_H
#define DEBUGGER_COREFILE_H

struct kox;

// The object-file handle of the open core file, or null.
extern kox *core_kox;

// Opens the core file NAME and pushes the core-file target; a failure is
// an error.
void core_file_command(char *name, int from_tty);

#endif
