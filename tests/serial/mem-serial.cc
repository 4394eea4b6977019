// The in-memory serial back end of the packet-layer tests.

#include "tests/serial/mem-serial.h"

#include <cerrno>
#include <cstring>

#include "debugger/base/io/ser-unix.h"

// Serves a serial connection from one global line, so a test can script the input and inspect the
// output while the connection is in use. Reads go from mem_readchar through serial_next_char,
// which is handed mem_read_step to refill the buffer from the input. Opening replaces the whole
// line, so failure settings and counters must be set after mem_serial_open.
mem_line mem_wire;

static int mem_open(serial *scb, const char *)
{
  scb->fd = 9999; // never a real descriptor: nothing selects on it
  return 0;
}

static void mem_close(serial *scb)
{
  scb->fd = -1;
}

static int mem_read_step(serial *scb, int timeout)
{
  mem_wire.reads++;
  mem_wire.last_timeout = timeout;
  if (mem_wire.pos >= mem_wire.input.size()) {
    // A scripted error takes precedence over eof_at_end.
    if (mem_wire.error_at_end != 0) {
      errno = mem_wire.error_at_end;
      return SERIAL_ERROR;
    }
    return mem_wire.eof_at_end ? SERIAL_EOF : SERIAL_TIMEOUT;
  }
  // Hand out at most 7 bytes per read so that the buffering across reads
  // is exercised too.
  size_t n = mem_wire.input.size() - mem_wire.pos;
  if (n > 7)
    n = 7;
  memcpy(scb->buf, mem_wire.input.data() + mem_wire.pos, n);
  mem_wire.pos += n;
  // The first byte is returned directly, so the buffer counts only the rest: ten input bytes leave
  // 6, then 2. The end check above keeps n at least 1.
  scb->bufcnt = (int)n - 1;
  scb->bufp = scb->buf + 1;
  return scb->buf[0];
}

static int mem_readchar(serial *scb, int timeout)
{
  return serial_next_char(scb, timeout, mem_read_step);
}

static int mem_write(serial *, const char *str, int len)
{
  // A failing write uses up one scripted failure and leaves output and writes untouched.
  if (mem_wire.fail_writes > 0) {
    mem_wire.fail_writes--;
    errno = mem_wire.write_errno;
    return 1;
  }
  mem_wire.output.append(str, (size_t)len);
  mem_wire.writes++;
  return 0;
}

static int mem_send_break(serial *)
{
  mem_wire.breaks++;
  return 0;
}

static serial_interface mem_ops = {
    "pc",
    nullptr,
    mem_open,
    mem_close,
    mem_readchar,
    mem_write,
    ser_unix_nop_flush_output,
    ser_unix_flush_input,
    mem_send_break,
    ser_unix_nop_raw,
    ser_unix_nop_get_tty_state,
    ser_unix_nop_set_tty_state,
    ser_unix_nop_print_tty_state,
    ser_unix_nop_noflush_set_tty_state,
    ser_unix_nop_setbaudrate,
    ser_unix_nop_setstopbits,
    ser_unix_nop_drain_output,
    nullptr,
};

serial *mem_serial_open(const std::string &input)
{
  serial_add_interface(&mem_ops);
  mem_wire = mem_line();
  mem_wire.input = input;
  return serial_open("pc");
}
