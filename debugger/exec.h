// The executable file and its target.
#ifndef DEBUGGER_EXEC_H
#define DEBUGGER_EXEC_H

// Makes NAME the program to debug; a file that cannot be opened is an
// error.
void exec_file_attach(char *name, int from_tty);

#endif
