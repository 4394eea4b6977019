// The executable file and its target.
#ifndef DEBUGGER_EXEC_H
#define DEBUGGER_EXEC_H

struct kox;

// The object-file handle of the program being debugged, or null.
extern kox *exec_kox;

// Makes NAME the program to debug; a file that cannot be opened is an
// error.
void exec_file_attach(char *name, int from_tty);

// Object files cannot be read until the object-file library is linked in:
// raises the system error for a file that cannot be opened, and for any
// other file an error that says WHAT cannot be loaded from it.
[[noreturn]] void refuse_object_file(const char *name, const char *what);

#endif
