// The register cache.  What exists so far is its invalidation, which the
// target stack and run control call whenever the registers of the program
// may have changed behind the debugger's back.
#ifndef DEBUGGER_REGCACHE_H
#define DEBUGGER_REGCACHE_H

#include "debugger/inferior.h"

// The thread whose registers the live cache holds; minus_one_ptid at start
// and after every invalidation.
extern ptid_t cached_registers_ptid;
// Called after every invalidation when a front end installs it.
extern void (*deprecated_registers_changed_hook)(void);

// Forgets every register of the live cache.
void registers_changed(void);

#endif
