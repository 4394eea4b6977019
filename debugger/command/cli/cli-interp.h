// The console interpreter.
#ifndef DEBUGGER_CLI_CLI_INTERP_H
#define DEBUGGER_CLI_CLI_INTERP_H

// The name of the console interpreter.
#define INTERP_CONSOLE "console"

struct interp_procs;

// The console's procedures; interpreters that keep the console's command
// behaviour (the text UI) share them.
extern const interp_procs cli_interp_procs;

void _initialize_cli_interp(void);

#endif
