// Run control.  The identity of the current inferior lives in inferior.h.
#ifndef DEBUGGER_INFRUN_H
#define DEBUGGER_INFRUN_H

#include "debugger/inferior.h"

#endif
