// Run control.  The identity of the current inferior lives in inferior.h.
#ifndef DEBUGGER_INFRUN_H
#define DEBUGGER_INFRUN_H

#include "debugger/inferior.h"

// Connects the program's state to the layers below (see current_program).
void _initialize_infrun(void);

#endif
