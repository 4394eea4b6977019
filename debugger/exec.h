// The executable file and its target.
#ifndef DEBUGGER_EXEC_H
#define DEBUGGER_EXEC_H

struct kox;

// The object-file handle of the program being debugged, or null.
extern kox *exec_kox;

// Makes NAME the program to debug; a file that cannot be opened is an
// error.
void exec_file_attach(char *name, int from_tty);

// Opens the executable again when it changed on disk while the exec-file
// target is the current one.
void reopen_exec_file(void);

#endif
