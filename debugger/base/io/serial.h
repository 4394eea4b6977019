// The serial-line layer: one kind of connection object, `serial`, whatever
// carries the bytes (a terminal device, a pipe to a shell command, a TCP or
// UDP socket).  Back ends register a `serial_interface`; a connection is
// opened by name, shared between users of the same name or descriptor,
// buffers its input, offers read time-outs, can record every byte to the
// remote log and can be switched to asynchronous operation in the event
// loop.
#ifndef DEBUGGER_SERIAL_H
#define DEBUGGER_SERIAL_H

struct ui_file;
struct serial;

// Results of a read besides a byte 0-255.
enum serial_rc {
  SERIAL_ERROR = -1,   // errno tells why, each time a sticky one is returned
  SERIAL_TIMEOUT = -2, // nothing arrived in time
  SERIAL_EOF = -3,     // the peer closed the connection
};

// The pseudo-character that stands for a line break in the remote log.
enum { SERIAL_BREAK = 1235 };

// Stop-bit counts for serial_setstopbits.
enum { SERIAL_1_STOPBITS = 1, SERIAL_1_AND_A_HALF_STOPBITS = 2, SERIAL_2_STOPBITS = 3 };

// Size of a connection's input buffer, and of one read from the back end.
enum { SERIAL_BUFSIZ = 8192 };

// Terminal attributes as a back end snapshots them; opaque to callers.
typedef void *serial_ttystate;

// Called from the event loop when input, an error or end of file is ready.
typedef void(serial_event_ftype)(serial *scb, void *context);

// The operations of one back end, in this order.
struct serial_interface {
  const char *name;
  serial_interface *next;
  int (*open)(serial *scb, const char *name); // 0, or -1 with errno set
  void (*close)(serial *scb);
  int (*readchar)(serial *scb, int timeout);           // a byte or a serial_rc
  int (*write)(serial *scb, const char *str, int len); // 0 on success
  int (*flush_output)(serial *scb);
  int (*flush_input)(serial *scb);
  int (*send_break)(serial *scb);
  void (*go_raw)(serial *scb);
  serial_ttystate (*get_tty_state)(serial *scb);
  int (*set_tty_state)(serial *scb, serial_ttystate state);
  void (*print_tty_state)(serial *scb, serial_ttystate state, ui_file *stream);
  int (*noflush_set_tty_state)(serial *scb, serial_ttystate new_state, serial_ttystate old_state);
  int (*setbaudrate)(serial *scb, int rate);
  int (*setstopbits)(serial *scb, int num);
  int (*drain_output)(serial *scb);
  void (*async)(serial *scb, int async_p);
};

// One open connection.
struct serial {
  int fd; // -1 once closed
  serial_interface *ops;
  void *state;         // back-end private data
  int bufcnt;          // unread bytes; negative: a sticky serial_rc
  int error;           // errno of a sticky SERIAL_ERROR, given again with it
  unsigned char *bufp; // next unread byte
  unsigned char buf[SERIAL_BUFSIZ];
  int current_timeout;   // time-out last programmed into a terminal
  int timeout_remaining; // seconds left of a long terminal wait
  char *name;            // owned; null for a descriptor connection
  serial *next;          // list of open connections
  int refcnt;
  int debug_p;
  int async_state; // -2 nothing, -1 fd watched, else a timer id
  void *async_context;
  serial_event_ftype *async_handler;
  int handlers_running;  // calls of async_handler under way
  int closed_in_handler; // closed by one of them: freed when they end
};

// Puts a back end at the head of the registry.
void serial_add_interface(serial_interface *optable);

// Opens NAME: "HOST:PORT", "tcp:HOST:PORT" and "udp:HOST:PORT" by TCP/UDP,
// "|COMMAND" through the shell, anything else as a terminal device.  A name
// already open is shared.  Null on failure, errno telling why.
serial *serial_open(const char *name);
// A "hardwire" connection around an open descriptor, shared with an
// existing one for the same descriptor; null when no such back end exists.
serial *serial_fdopen(const int fd);
// Drops one reference; the last closes the back end and frees SCB.
void serial_close(serial *scb);
// As serial_close, without closing the descriptor.
void serial_un_fdopen(serial *scb);

// A byte, or SERIAL_ERROR / SERIAL_TIMEOUT / SERIAL_EOF.  TIMEOUT is in
// seconds: -1 waits for ever, 0 polls.
int serial_readchar(serial *scb, int timeout);
// 0 on success, non-zero on failure.
int serial_write(serial *scb, const char *str, int len);
void serial_printf(serial *scb, const char *format, ...) __attribute__((format(printf, 2, 3)));

int serial_drain_output(serial *scb);
int serial_flush_output(serial *scb);
int serial_flush_input(serial *scb);
int serial_send_break(serial *scb);
void serial_raw(serial *scb);
serial_ttystate serial_get_tty_state(serial *scb);
int serial_set_tty_state(serial *scb, serial_ttystate ttystate);
void serial_print_tty_state(serial *scb, serial_ttystate ttystate, ui_file *stream);
int serial_noflush_set_tty_state(serial *scb, serial_ttystate new_ttystate,
                                 serial_ttystate old_ttystate);
int serial_setbaudrate(serial *scb, int rate);
int serial_setstopbits(serial *scb, int num);

// Asynchronous operation in the event loop.
int serial_can_async_p(serial *scb);
int serial_is_async_p(serial *scb);
void serial_async(serial *scb, serial_event_ftype *handler, void *context);
// For the back ends: runs SCB's asynchronous handler, which may close SCB
// (the program's connection lost while its event is handled).  False when
// it did: SCB is then freed and may not be used.
bool serial_run_async_handler(serial *scb);

// The descriptor; a negative one is an internal error.
int deprecated_serial_fd(serial *scb);

void serial_debug(serial *scb, int debug_p);
int serial_debug_p(serial *scb);

// Records a command in the remote log file, when one is open.
void serial_log_command(const char *cmd);

// Settings, registered by the command module (ser-cmds): "set
// remotelogfile" (null: no log), "set remotelogbase" (one of
// serial_logbase_enums) and "set debug serial".
extern char *serial_logfile;
extern const char *serial_logbase;
extern const char *const serial_logbase_enums[];
extern int global_serial_debug_p;

// Called with 0 while a serial read or connect waits; a non-zero result
// asks the wait to stop (a front end's way to keep its window alive).
extern int (*deprecated_ui_loop_hook)(int);

// Registers "set/show serial", "remotelogfile", "remotelogbase" and
// "set debug serial" (ser-cmds.cc, in the command layer).
void _initialize_serial(void);

#endif
