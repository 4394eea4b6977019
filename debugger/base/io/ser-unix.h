// What the three Unix back ends (hardwire, pipe, tcp) share: the buffered
// reader over a select() wait, the writer, the input flush, asynchronous
// scheduling in the event loop and the no-op operations of back ends that
// have no terminal.
#ifndef DEBUGGER_SER_UNIX_H
#define DEBUGGER_SER_UNIX_H

#include "debugger/base/io/serial.h"

struct ui_file;

// Waits until SCB's descriptor is readable or has an exceptional
// condition; TIMEOUT < 0 waits for ever.  0 ready, SERIAL_TIMEOUT,
// SERIAL_ERROR.
int ser_unix_wait_for(serial *scb, int timeout);
// The buffered reader over the select() read step.
int ser_unix_readchar(serial *scb, int timeout);
// Writes all LEN bytes; 1 as soon as a write fails, 0 when done.
int ser_unix_write(serial *scb, const char *str, int len);
// Empties the buffer; a sticky failure stays, and then -1 is returned.
int ser_unix_flush_input(serial *scb);
void ser_unix_async(serial *scb, int async_p);

// The buffered reader shared by every back end: the next buffered byte,
// the sticky failure, or READ_STEP's result.
int serial_next_char(serial *scb, int timeout, int (*read_step)(serial *, int));

int ser_unix_nop_flush_output(serial *scb);
int ser_unix_nop_send_break(serial *scb);
void ser_unix_nop_raw(serial *scb);
serial_ttystate ser_unix_nop_get_tty_state(serial *scb);
int ser_unix_nop_set_tty_state(serial *scb, serial_ttystate ttystate);
void ser_unix_nop_print_tty_state(serial *scb, serial_ttystate ttystate, ui_file *stream);
int ser_unix_nop_noflush_set_tty_state(serial *scb, serial_ttystate new_ttystate,
                                       serial_ttystate old_ttystate);
int ser_unix_nop_setbaudrate(serial *scb, int rate);
int ser_unix_nop_setstopbits(serial *scb, int num);
int ser_unix_nop_drain_output(serial *scb);

// The back ends' registrations.
void _initialize_ser_hardwire(void);
void _initialize_ser_pipe(void);
void _initialize_ser_tcp(void);

#endif
