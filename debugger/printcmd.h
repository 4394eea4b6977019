// The print, output, examine and display commands, and the top-level
// "set" command that assigns to program variables.
#ifndef DEBUGGER_PRINTCMD_H
#define DEBUGGER_PRINTCMD_H

// When a display expression is being shown, disables it so that an error
// it causes does not repeat at every stop.
void disable_current_display(void);

void _initialize_printcmd(void);

#endif
