// Commands that start, attach to and configure the debugged program.
#ifndef DEBUGGER_INFCMD_H
#define DEBUGGER_INFCMD_H

// Non-zero when the program was attached rather than started.
extern int attach_flag;
// The terminal for the program's input and output ("tty"), or null.
extern char *inferior_io_terminal;

void attach_command(char *args, int from_tty);
void tty_command(char *file, int from_tty);
// The program's arguments, from the words after the program name.
void set_inferior_args_vector(int argc, char **argv);
// The program's arguments as one string.
const char *get_inferior_args(void);

// Registers the execution commands built so far.
void _initialize_infcmd(void);

#endif
