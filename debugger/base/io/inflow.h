// The debugger's terminal and job control.
#ifndef DEBUGGER_INFLOW_H
#define DEBUGGER_INFLOW_H

// Whether the system has job control (it decides the SIGTSTP handling and
// the wording of the "Quit" message).
extern int job_control;

// Whether the debugger's standard input is a terminal; decided on the
// first call.
int kiv_has_a_terminal(void);

#endif
