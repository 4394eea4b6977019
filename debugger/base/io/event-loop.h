// The event loop: input on registered descriptors, signals noted by their
// handlers, and timers, each turned into a queued event and dispatched
// one per turn under a catch point.
#ifndef DEBUGGER_EVENT_LOOP_H
#define DEBUGGER_EVENT_LOOP_H

// A descriptor's handler: (error flag, client data).
typedef void(handler_func)(int error, void *client_data);
// The procedure of a signal token or of a timer.
typedef void(sig_handler_func)(void *client_data);
typedef void(timer_handler_func)(void *client_data);

struct async_signal_handler;

// Registers FD for input; a descriptor already registered gets the new
// handler.  A descriptor that cannot be waited on (negative, or beyond
// the limit of select once select is in use) is refused with an error.
void add_file_handler(int fd, handler_func *proc, void *client_data);
// Unregisters FD; an unknown descriptor is ignored.
void delete_file_handler(int fd);

async_signal_handler *create_async_signal_handler(sig_handler_func *proc, void *client_data);
// Safe in signal context: two flag stores.
void mark_async_signal_handler(async_signal_handler *token);
void delete_async_signal_handler(async_signal_handler **token);

// A timer due in MILLISECONDS; returns its number (from 1, never reused).
int create_timer(int milliseconds, timer_handler_func *proc, void *client_data);
void delete_timer(int id);

// One turn: 1 when an event was handled or waited for, -1 when there is
// nothing to wait for.
int kiv_do_one_event(void *unused);
// Runs turns until no descriptor is registered; errors of a handler end
// only that handler, after which the prompt is shown again.
void start_event_loop(void);

// Called after a wait was interrupted by a signal, before the next turn
// (the line editor uses it to pass signals it caught on).
extern void (*event_loop_interrupted_hook)(void);
// Whether a signal caught by someone else (the line editor) waits to be
// acted on; asked with the signals blocked, just before each wait.
extern int (*event_loop_signal_pending_hook)(void);

// Called after a turn whose handler ended with an error (the command-line
// front end shows its prompt again).
extern void (*event_loop_error_hook)(void);

// Whether the loop waits with select (it switches once poll rejects a
// descriptor, and stays there).
int event_loop_uses_select(void);

// Waits until FD can be read outside the event loop (a line read while a
// command runs).  The wake-up signals are let in only inside the wait, so
// one whose handler ran just before it is not slept through: when PENDING
// says a signal's record waits (asked first, with the signals blocked), or
// a signal comes during the wait, the answer is false.  True when FD is
// readable, or when the wait failed (the read then tells why).
bool wait_readable_or_signal(int fd, bool (*pending)(void));

#endif
