// kivserver's thread support through the system's thread-debugging library.

#ifndef SERVER_THREAD_DB_H
#define SERVER_THREAD_DB_H

// Starts thread support on the program: binds the library to it, asks it to
// report thread creation at a breakpoint and attaches every thread it
// lists.  True when support is active; false (with a warning, or silently
// when the program has no thread library) otherwise.
bool thread_db_start(void);

// Drops the library's handle on a program that has gone.
void thread_db_forget(void);

#endif
