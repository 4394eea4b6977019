// Reading symbol files.
#ifndef DEBUGGER_SYMFILE_H
#define DEBUGGER_SYMFILE_H

// Reads the symbols of NAME as the main symbol file; a failure is an error.
void symbol_file_add_main(char *name, int from_tty);

#endif
