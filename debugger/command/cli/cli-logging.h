// Output logging: "set logging" copies everything the debugger prints into
// a file, or diverts it there.
#ifndef DEBUGGER_CLI_CLI_LOGGING_H
#define DEBUGGER_CLI_CLI_LOGGING_H

void set_logging_on(char *args, int from_tty);
void set_logging_off(char *args, int from_tty);

void _initialize_cli_logging(void);

#endif
