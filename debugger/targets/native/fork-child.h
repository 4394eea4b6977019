// Starting a new program through the user's shell, and the handshake that
// takes it to its first instruction.
#ifndef DEBUGGER_FORK_CHILD_H
#define DEBUGGER_FORK_CHILD_H

#include <string>

// Whether SHELL names a csh-like shell (ends in "csh", at least 3 long).
bool shell_is_csh(const char *shell);

// The command the shell is given: "exec PATH ARGS", PATH single-quoted when
// it holds a blank, tab, newline or one of ! " $ & ' ( ) ; < >, with ' as
// '\'' and, for a csh-like shell, ! as \!.
std::string fork_shell_command(const char *exec_file, const char *args, bool csh);

// Forks a child that runs EXEC_FILE (or the current executable) with ARGS
// under $SHELL with environment ENV; TRACEME runs in the child before the
// exec, INIT_TRACE in the debugger with the child's pid afterwards.
void fork_inferior(char *exec_file, char *allargs, char **env, void (*traceme_fun)(void),
                   void (*init_trace_fun)(int pid));

// Waits through NTRAPS exec traps (the shell's and the program's), passing
// other signals on.  A program that exits or dies during start-up is
// reported with an error and the target is mourned.
void startup_inferior(int ntraps);

#endif
