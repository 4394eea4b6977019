// Reading symbol files.
#ifndef DEBUGGER_SYMFILE_H
#define DEBUGGER_SYMFILE_H

// Non-zero while a symbol table is being expanded; type resolution then
// looks nothing up.
extern int currently_reading_symtab;

// Reads the symbols of NAME as the main symbol file; a failure is an error.
void symbol_file_add_main(char *name, int from_tty);

// Object files cannot be read until the object-file library is linked in:
// raises the system error for a file that cannot be opened, and for any
// other file an error that says WHAT cannot be loaded from it.
[[noreturn]] void refuse_object_file(const char *name, const char *what);

#endif
