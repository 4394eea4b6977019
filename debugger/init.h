// Brings every module up: calls each module's initialiser in the fixed
// order in which the modules depend on one another.
#ifndef DEBUGGER_INIT_H
#define DEBUGGER_INIT_H

void initialize_all_files(void);

#endif
