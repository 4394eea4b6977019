// Function bounds: the function that contains a code address.
#ifndef DEBUGGER_BLOCKFRAME_H
#define DEBUGGER_BLOCKFRAME_H

#include "debugger/utils.h"

// The function containing PC: its name in *NAME and its code range
// [*ADDRESS, *ENDADDR) (each pointer may be null).  Returns 0, setting
// nothing, when no function is known there.
int find_pc_partial_function(CORE_ADDR pc, const char **name, CORE_ADDR *address,
                             CORE_ADDR *endaddr);

#endif
