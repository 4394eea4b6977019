// Serial handles over file descriptors, and the remote-protocol log.
#ifndef DEBUGGER_SERIAL_H
#define DEBUGGER_SERIAL_H

struct serial;

// A handle for descriptor FD, shared with an existing one for the same
// descriptor.
serial *serial_fdopen(const int fd);
// Waits until output written to the handle has been transmitted.
int serial_drain_output(serial *scb);
// Releases the handle without closing its descriptor.
void serial_un_fdopen(serial *scb);
// Records a command in the remote log file, when one is open.
void serial_log_command(const char *cmd);

#endif
