// The core-file target: a core file's sections stand for the memory of
// the program that dumped it.
#ifndef DEBUGGER_CORELOW_H
#define DEBUGGER_CORELOW_H

#include "debugger/target.h"

extern target_struct core_ops;

void _initialize_corelow(void);

#endif
