// The Unix back ends' shared routines (buffered reading, writing, input
// flush, asynchronous scheduling, no-op operations) and the "hardwire"
// back end, which drives a terminal device through termios.

#include "debugger/base/io/ser-unix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <sys/socket.h>
#include <unistd.h>

#include "debugger/base/io/event-loop.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

enum { NOTHING_SCHEDULED = -2, FD_SCHEDULED = -1 };

static void reschedule(serial *scb);

int serial_next_char(serial *scb, int timeout, int (*read_step)(serial *, int))
{
  int ch;
  if (scb->bufcnt > 0) {
    scb->bufcnt--;
    ch = *scb->bufp++;
  } else if (scb->bufcnt < 0) {
    // A sticky failure: every read reports it, with its cause, until the
    // input is flushed.
    ch = scb->bufcnt;
    if (ch == SERIAL_ERROR)
      errno = scb->error;
  } else {
    ch = read_step(scb, timeout);
    if (ch == SERIAL_ERROR)
      scb->error = errno;
    if (ch == SERIAL_ERROR || ch == SERIAL_EOF)
      scb->bufcnt = ch;
  }
  const int saved_errno = errno;
  reschedule(scb);
  errno = saved_errno;
  return ch;
}

// Keeps the rest of the N bytes just read into the buffer for later reads
// and returns the first.
static int take_first_of_read(serial *scb, int n)
{
  scb->bufcnt = n - 1;
  scb->bufp = scb->buf;
  return *scb->bufp++;
}

int ser_unix_wait_for(serial *scb, int timeout)
{
  for (;;) {
    fd_set readfds, exceptfds;
    FD_ZERO(&readfds);
    FD_ZERO(&exceptfds);
    FD_SET(scb->fd, &readfds);
    FD_SET(scb->fd, &exceptfds);
    struct timeval tv = {timeout, 0};
    int n = select(scb->fd + 1, &readfds, nullptr, &exceptfds, timeout >= 0 ? &tv : nullptr);
    if (n > 0)
      return 0;
    if (n == 0)
      return SERIAL_TIMEOUT;
    if (errno != EINTR)
      return SERIAL_ERROR;
  }
}

// The select() read step of the pipe and TCP back ends: waits in steps of
// a second (so that the user interface can ask to stop), then reads a
// block.  End of file is reported as such, so that a peer that went away
// is told apart from one that is merely slow.
static int do_unix_readchar(serial *scb, int timeout)
{
  // Bytes that have already arrived on a socket are taken without waiting
  // first; a descriptor that is not a socket, or has nothing yet, takes the
  // waiting path.  A socket's failure (a reset) is reported here: the
  // kernel tells it once, and the read after the wait would find only the
  // end of the connection.
  if (deprecated_ui_loop_hook == nullptr) {
    ssize_t n = recv(scb->fd, scb->buf, SERIAL_BUFSIZ, MSG_DONTWAIT);
    if (n > 0)
      return take_first_of_read(scb, (int)n);
    if (n == 0)
      return SERIAL_EOF;
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ENOTSOCK)
      return SERIAL_ERROR;
  }
  int delta = timeout == 0 ? 0 : 1;
  int status;
  for (;;) {
    if (deprecated_ui_loop_hook != nullptr && deprecated_ui_loop_hook(0) != 0)
      return SERIAL_TIMEOUT;
    status = ser_unix_wait_for(scb, delta);
    if (timeout > 0)
      timeout -= delta;
    // A negative time-out never runs out.
    if (status != SERIAL_TIMEOUT || timeout == 0)
      break;
  }
  if (status < 0)
    return status;

  ssize_t n;
  do
    n = read(scb->fd, scb->buf, SERIAL_BUFSIZ);
  while (n < 0 && errno == EINTR);
  if (n > 0)
    return take_first_of_read(scb, (int)n);
  if (n == 0)
    return SERIAL_EOF;
  return SERIAL_ERROR;
}

int ser_unix_readchar(serial *scb, int timeout)
{
  return serial_next_char(scb, timeout, do_unix_readchar);
}

int ser_unix_write(serial *scb, const char *str, int len)
{
  while (len > 0) {
    ssize_t cc = write(scb->fd, str, len);
    if (cc < 0) {
      if (errno == EINTR)
        continue;
      return 1;
    }
    len -= (int)cc;
    str += cc;
  }
  return 0;
}

int ser_unix_flush_input(serial *scb)
{
  if (scb->bufcnt < 0)
    return -1;
  scb->bufcnt = 0;
  scb->bufp = scb->buf;
  return 0;
}

// Asynchronous operation.

static void fd_event(int error, void *context);
static void push_event(void *context);

static void delete_scheduled(serial *scb)
{
  if (scb->async_state == FD_SCHEDULED)
    delete_file_handler(scb->fd);
  else if (scb->async_state >= 0 && scb->async_state != NOTHING_SCHEDULED)
    delete_timer(scb->async_state);
  scb->async_state = NOTHING_SCHEDULED;
}

// With input (or a sticky failure) already buffered the handler should
// run again soon: a timer of 0 ms.  With nothing buffered, watch the
// descriptor.
static void reschedule(serial *scb)
{
  if (scb->async_handler == nullptr)
    return;
  if (scb->bufcnt == 0) {
    if (scb->async_state == FD_SCHEDULED)
      return;
    delete_scheduled(scb);
    add_file_handler(scb->fd, fd_event, scb);
    scb->async_state = FD_SCHEDULED;
    if (serial_debug_p(scb))
      fprintf_unfiltered(kiv_stdlog, "[fd%d->fd-scheduled]\n", scb->fd);
  } else {
    if (scb->async_state != FD_SCHEDULED && scb->async_state != NOTHING_SCHEDULED)
      return; // a timer is already pending
    int was_fd = scb->async_state == FD_SCHEDULED;
    delete_scheduled(scb);
    scb->async_state = create_timer(0, push_event, scb);
    if (was_fd && serial_debug_p(scb))
      fprintf_unfiltered(kiv_stdlog, "[fd%d->timer-scheduled]\n", scb->fd);
  }
}

// Why descriptor FD reported an error condition: a socket's pending error
// (a connection the peer reset), or EIO when it does not say.
static int pending_error(int fd)
{
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err == 0)
    return EIO;
  return err;
}

static void fd_event(int error, void *context)
{
  serial *scb = static_cast<serial *>(context);
  if (error != 0) {
    scb->bufcnt = SERIAL_ERROR;
    scb->error = pending_error(scb->fd);
  } else if (scb->bufcnt == 0) {
    ssize_t n;
    do
      n = read(scb->fd, scb->buf, SERIAL_BUFSIZ);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
      scb->bufcnt = (int)n;
      scb->bufp = scb->buf;
    } else {
      scb->bufcnt = n == 0 ? SERIAL_EOF : SERIAL_ERROR;
      scb->error = errno;
    }
  }
  // A handler that closed the connection (its peer went away) leaves
  // nothing to schedule.
  if (scb->async_handler != nullptr && !serial_run_async_handler(scb))
    return;
  reschedule(scb);
}

static void push_event(void *context)
{
  serial *scb = static_cast<serial *>(context);
  scb->async_state = NOTHING_SCHEDULED;
  if (scb->async_handler != nullptr && !serial_run_async_handler(scb))
    return;
  reschedule(scb);
}

void ser_unix_async(serial *scb, int async_p)
{
  if (async_p) {
    scb->async_state = NOTHING_SCHEDULED;
    if (serial_debug_p(scb))
      fprintf_unfiltered(kiv_stdlog, "[fd%d->asynchronous]\n", scb->fd);
    reschedule(scb);
  } else {
    if (serial_debug_p(scb))
      fprintf_unfiltered(kiv_stdlog, "[fd%d->synchronous]\n", scb->fd);
    delete_scheduled(scb);
  }
}

// The operations of back ends without a terminal.

int ser_unix_nop_flush_output(serial *)
{
  return 0;
}

int ser_unix_nop_send_break(serial *)
{
  return 0;
}

void ser_unix_nop_raw(serial *)
{
}

serial_ttystate ser_unix_nop_get_tty_state(serial *)
{
  // Callers free what they get.
  return xmalloc(8);
}

int ser_unix_nop_set_tty_state(serial *, serial_ttystate)
{
  return 0;
}

void ser_unix_nop_print_tty_state(serial *, serial_ttystate, ui_file *)
{
}

int ser_unix_nop_noflush_set_tty_state(serial *, serial_ttystate, serial_ttystate)
{
  return 0;
}

int ser_unix_nop_setbaudrate(serial *, int)
{
  return 0;
}

int ser_unix_nop_setstopbits(serial *, int)
{
  return 0;
}

int ser_unix_nop_drain_output(serial *)
{
  return 0;
}

// The hardwire back end.

static int hardwire_open(serial *scb, const char *name)
{
  // Without O_NONBLOCK the open of a line without carrier would wait for
  // one; reads wait through the terminal's own time-out instead.
  scb->fd = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (scb->fd < 0)
    return -1;
  int flags = fcntl(scb->fd, F_GETFL, 0);
  if (flags >= 0)
    fcntl(scb->fd, F_SETFL, flags & ~O_NONBLOCK);
  return 0;
}

static void hardwire_close(serial *scb)
{
  if (scb->fd < 0)
    return;
  close(scb->fd);
  scb->fd = -1;
}

static int get_tty_state(serial *scb, termios *state)
{
  return tcgetattr(scb->fd, state);
}

static int set_tty_state(serial *scb, const termios *state)
{
  return tcsetattr(scb->fd, TCSANOW, state);
}

static serial_ttystate hardwire_get_tty_state(serial *scb)
{
  termios *state = static_cast<termios *>(xmalloc(sizeof(termios)));
  if (get_tty_state(scb, state) != 0) {
    xfree(state);
    return nullptr;
  }
  return state;
}

static int hardwire_set_tty_state(serial *scb, serial_ttystate ttystate)
{
  return set_tty_state(scb, static_cast<termios *>(ttystate));
}

static int hardwire_noflush_set_tty_state(serial *scb, serial_ttystate new_ttystate,
                                          serial_ttystate)
{
  return set_tty_state(scb, static_cast<termios *>(new_ttystate));
}

static void hardwire_print_tty_state(serial *, serial_ttystate ttystate, ui_file *stream)
{
  const termios *state = static_cast<const termios *>(ttystate);
  fprintf_filtered(stream, "c_iflag = 0x%x, c_oflag = 0x%x,\n", (unsigned)state->c_iflag,
                   (unsigned)state->c_oflag);
  fprintf_filtered(stream, "c_cflag = 0x%x, c_lflag = 0x%x\n", (unsigned)state->c_cflag,
                   (unsigned)state->c_lflag);
  fprintf_filtered(stream, "c_cc: ");
  for (int i = 0; i < NCCS; i++)
    fprintf_filtered(stream, "0x%x ", state->c_cc[i]);
  fprintf_filtered(stream, "\n");
}

static int hardwire_drain_output(serial *scb)
{
  return tcdrain(scb->fd);
}

static int hardwire_flush_output(serial *scb)
{
  return tcflush(scb->fd, TCOFLUSH);
}

static int hardwire_flush_input(serial *scb)
{
  ser_unix_flush_input(scb);
  return tcflush(scb->fd, TCIFLUSH);
}

static int hardwire_send_break(serial *scb)
{
  return tcsendbreak(scb->fd, 0);
}

static void hardwire_raw(serial *scb)
{
  termios state;
  if (get_tty_state(scb, &state) != 0)
    fprintf_unfiltered(kiv_stderr, "get_tty_state failed: %s\n", safe_strerror(errno));
  state.c_iflag = 0;
  state.c_oflag = 0;
  state.c_lflag = 0;
  state.c_cflag &= ~(CSIZE | PARENB);
  state.c_cflag |= CLOCAL | CS8;
  state.c_cc[VMIN] = 0;
  state.c_cc[VTIME] = 0;
  scb->current_timeout = 0;
  if (set_tty_state(scb, &state) != 0)
    fprintf_unfiltered(kiv_stderr, "set_tty_state failed: %s\n", safe_strerror(errno));
}

// Programs the terminal's read time-out for one wait of TIMEOUT seconds
// (negative: block until a byte arrives).  VTIME counts tenths of a second
// in a byte, so longer waits are split, the rest kept in
// timeout_remaining.
static void wait_for_step(serial *scb, int timeout)
{
  if (timeout == scb->current_timeout)
    return;
  scb->current_timeout = timeout;
  termios state;
  if (get_tty_state(scb, &state) != 0)
    fprintf_unfiltered(kiv_stderr, "get_tty_state failed: %s\n", safe_strerror(errno));
  if (timeout < 0) {
    state.c_cc[VTIME] = 0;
    state.c_cc[VMIN] = 1;
  } else {
    state.c_cc[VMIN] = 0;
    state.c_cc[VTIME] = timeout * 10;
    if (state.c_cc[VTIME] != timeout * 10) {
      state.c_cc[VTIME] = 120;
      scb->current_timeout = 12;
      scb->timeout_remaining = timeout - 12;
    }
  }
  if (set_tty_state(scb, &state) != 0)
    fprintf_unfiltered(kiv_stderr, "set_tty_state failed: %s\n", safe_strerror(errno));
}

// The terminal read step: waits in one-second steps through VTIME.
static int do_hardwire_readchar(serial *scb, int timeout)
{
  if (timeout > 0)
    timeout++;
  for (;;) {
    if (deprecated_ui_loop_hook != nullptr && deprecated_ui_loop_hook(0) != 0)
      return SERIAL_TIMEOUT;
    int delta = timeout == 0 ? 0 : 1;
    scb->timeout_remaining = timeout < 0 ? timeout : timeout - delta;
    wait_for_step(scb, delta);
    ssize_t n = read(scb->fd, scb->buf, SERIAL_BUFSIZ);
    if (n > 0)
      return take_first_of_read(scb, (int)n);
    if (n == 0) {
      if (scb->timeout_remaining > 0) {
        timeout = scb->timeout_remaining;
        continue;
      }
      if (scb->timeout_remaining < 0)
        continue;
      return SERIAL_TIMEOUT;
    }
    if (errno == EINTR)
      continue;
    return SERIAL_ERROR;
  }
}

static int hardwire_readchar(serial *scb, int timeout)
{
  return serial_next_char(scb, timeout, do_hardwire_readchar);
}

struct baud_entry {
  int rate;
  speed_t code;
};

static const baud_entry baudtab[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
};
enum { N_BAUDS = sizeof baudtab / sizeof baudtab[0] };

// The termios code of RATE; otherwise a warning naming the nearest
// supported rates and false.
static bool rate_to_code(int rate, speed_t *code)
{
  for (int i = 0; i < N_BAUDS; i++) {
    if (baudtab[i].rate == rate) {
      *code = baudtab[i].code;
      return true;
    }
    if (rate < baudtab[i].rate) {
      if (i == 0)
        warning("Invalid baud rate %d.  Minimum value is %d.", rate, baudtab[0].rate);
      else
        warning("Invalid baud rate %d.  Closest values are %d and %d.", rate, baudtab[i - 1].rate,
                baudtab[i].rate);
      return false;
    }
  }
  warning("Invalid baud rate %d.  Maximum value is %d.", rate, baudtab[N_BAUDS - 1].rate);
  return false;
}

static int hardwire_setbaudrate(serial *scb, int rate)
{
  speed_t code;
  if (!rate_to_code(rate, &code)) {
    errno = EINVAL;
    return -1;
  }
  termios state;
  if (get_tty_state(scb, &state) != 0)
    return -1;
  cfsetospeed(&state, code);
  cfsetispeed(&state, code);
  return set_tty_state(scb, &state);
}

static int hardwire_setstopbits(serial *scb, int num)
{
  termios state;
  if (get_tty_state(scb, &state) != 0)
    return -1;
  switch (num) {
  case SERIAL_1_STOPBITS: state.c_cflag &= ~CSTOPB; break;
  case SERIAL_1_AND_A_HALF_STOPBITS:
  case SERIAL_2_STOPBITS: state.c_cflag |= CSTOPB; break;
  default: return 1;
  }
  return set_tty_state(scb, &state);
}

static serial_interface hardwire_ops = {
    "hardwire",
    nullptr,
    hardwire_open,
    hardwire_close,
    hardwire_readchar,
    ser_unix_write,
    hardwire_flush_output,
    hardwire_flush_input,
    hardwire_send_break,
    hardwire_raw,
    hardwire_get_tty_state,
    hardwire_set_tty_state,
    hardwire_print_tty_state,
    hardwire_noflush_set_tty_state,
    hardwire_setbaudrate,
    hardwire_setstopbits,
    hardwire_drain_output,
    ser_unix_async,
};

void _initialize_ser_hardwire(void)
{
  serial_add_interface(&hardwire_ops);
}
