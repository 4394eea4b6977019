// Values and the list of temporary values.
#ifndef DEBUGGER_VALUES_H
#define DEBUGGER_VALUES_H

// Frees every temporary value (values in the history are not on the list).
void free_all_values(void);

void _initialize_values(void);

#endif
