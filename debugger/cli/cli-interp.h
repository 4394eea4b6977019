// The console interpreter.
#ifndef DEBUGGER_CLI_CLI_INTERP_H
#define DEBUGGER_CLI_CLI_INTERP_H

// The name of the console interpreter.
#define INTERP_CONSOLE "console"

void _initialize_cli_interp (void);

#endif
