// kivserver's thread support through the system's thread-debugging library.

#ifndef SERVER_THREAD_DB_H
#define SERVER_THREAD_DB_H

// Starts thread support on the program: binds the library to it, asks it to
// report thread creation at a breakpoint and attaches every thread it
// lists.  True when support is active; false (with a warning, or silently
// when the program has no thread library) otherwise.
// FROM_STOP: a retry at a stop of the program, which may not ask the
// debugger about symbols it has not answered before.
bool thread_db_start(bool from_stop);

// Whether a start-up came too early and is to be tried at the next stop.
bool thread_db_retry_pending(void);

// Drops the library's handle on a program that has gone.
void thread_db_forget(void);

#endif
