// Leaving the process through an optional clean-up hook.
#ifndef UTILITY_XEXIT_H
#define UTILITY_XEXIT_H

// Run by xexit before the process ends, when set.  Nothing in the tool set
// sets it; it is there for programs that need a last word.
extern void (*_xexit_cleanup)();

// Calls _xexit_cleanup when set, then exit (STATUS).
[[noreturn]] void xexit(int status);

#endif
