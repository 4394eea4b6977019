// Commands that start, attach to and configure the debugged program.
#ifndef DEBUGGER_INFCMD_H
#define DEBUGGER_INFCMD_H

// Non-zero when the program was attached rather than started.
extern int attach_flag;
// The terminal for the program's input and output ("tty"), or null.
extern char *inferior_io_terminal;

void attach_command(char *args, int from_tty);
void tty_command(char *file, int from_tty);

struct kivarch;
// Records the program's arguments from the debugger's own command line
// (the vector is kept, not copied); they are joined when first asked for.
void set_inferior_args_vector(int argc, char **argv);
// The program's arguments as one string (owned here; never null): a
// pending vector is joined first.
char *get_inferior_args(void);
// Makes NEWARGS (owned from now on) the argument string and forgets a
// pending vector; returns the previous string for the caller to free.
char *set_inferior_args(char *newargs);
// Joins ARGV into one shell command-line fragment that /bin/sh splits back
// into the same words: blank-separated, shell characters escaped, an empty
// argument as '' and a newline quoted.  The caller frees the result.
char *default_construct_inferior_arguments(kivarch *arch, int argc, char **argv);

// A trailing "&" asks for the command to run in the background: when the
// first "&" of *ARGS is its last character, removes it with the blanks
// before it (*ARGS becomes null when nothing else is left) and returns 1;
// else returns 0 and leaves *ARGS alone.
int strip_background_marker(char **args);

struct ui_file;
struct frame_info;
// The register printer of architectures without their own: REGNUM, or
// with -1 the "general" group (ALL: the "all" group), one row each.
void default_print_registers_info(kivarch *arch, ui_file *file, frame_info *frame, int regnum,
                                  int all);

// Registers the execution commands built so far.
void _initialize_infcmd(void);

#endif
