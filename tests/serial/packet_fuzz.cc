// Fuzz target for the packet reader: the bytes are what a stub sends,
// fed through an in-memory serial back end into putpkt (waiting for its
// acknowledgement) and getpkt, then the received payloads go through the
// hexadecimal and escape decoders.  Every input must end in packets, a
// give-up or a clean error, never a write past the receive buffer.
//
// Input: the first byte picks the receive buffer size (16 to 1036 bytes)
// and whether replies are awaited as stop replies; the rest is the wire.
//
// The target is compiled from the serial layer and the packet layer
// alone; the few debugger services they call are provided below.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-script.h"
#include "debugger/targets/maint.h"
#include "debugger/targets/remote/remote-packet.h"
#include "debugger/targets/run/infrun.h"
#include "debugger/base/io/serial.h"
#include "debugger/targets/target.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

// Services of the rest of the debugger.

int remote_debug;
int remote_timeout = 2;
int watchdog;
int quit_flag;
void (*deprecated_interactive_hook)(void);
int (*deprecated_query_hook)(const char *, va_list);
ui_file *kiv_stdlog;
ui_file *kiv_stderr;

static std::string last_error;

void error(const char *fmt, ...)
{
  va_list args;
  va_start(args, fmt);
  char buf[1024];
  vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  last_error = buf;
  throw kiv_exception{UNWIND_ERROR, buf};
}

void error_connection_lost(const char *message)
{
  error("%s", message);
}

void internal_error(const char *, int, const char *fmt, ...)
{
  fprintf(stderr, "internal error: %s\n", fmt);
  abort();
}

void perror_with_name(const char *string)
{
  error("%s: %s.", string, strerror(errno));
}

void quit(void)
{
  throw kiv_exception{UNWIND_QUIT, ""};
}

int query(const char *, ...)
{
  return 1;
}

int catch_errors(catch_errors_ftype *func, void *arg, const char *, int)
{
  try {
    return func(arg);
  } catch (const kiv_exception &e) {
    if (e.reason != UNWIND_ERROR)
      throw;
    return 0;
  }
}

const char *safe_strerror(int errnum)
{
  return strerror(errnum);
}

char *xstrvprintf(const char *fmt, va_list args)
{
  char *p = nullptr;
  if (vasprintf(&p, fmt, args) < 0)
    abort();
  return p;
}

char *xstrdup(const char *s)
{
  return strdup(s);
}

void xfree(void *p)
{
  free(p);
}

void *xmalloc(size_t n)
{
  void *p = malloc(n ? n : 1);
  if (p == nullptr)
    abort();
  return p;
}

ui_file *mem_fileopen(void)
{
  return nullptr;
}

void ui_file_delete(ui_file *)
{
}

void kiv_flush(ui_file *)
{
}

void fputs_unfiltered(const char *, ui_file *)
{
}

void fprintf_unfiltered(ui_file *, const char *, ...)
{
}

int fputc_unfiltered(int c, ui_file *)
{
  return c;
}

void fputstrn_unfiltered(const char *, int, int, ui_file *)
{
}

void printf_filtered(const char *, ...)
{
}

void puts_filtered(const char *)
{
}

void target_mourn_inferior(void)
{
  error("You can't do that without a process to debug.");
}

void target_terminal_ours(void)
{
}

void target_terminal_inferior(void)
{
}

// An interrupt typed while waiting for a stop is noted for run control.
void note_user_interrupt(void)
{
}

// The in-memory line.

static const uint8_t *wire;
static size_t wire_len, wire_pos;

static int fuzz_open(serial *scb, const char *)
{
  scb->fd = 99;
  return 0;
}

static void fuzz_close(serial *scb)
{
  scb->fd = -1;
}

static int fuzz_readchar(serial *scb, int)
{
  if (scb->bufcnt > 0) {
    scb->bufcnt--;
    return *scb->bufp++;
  }
  if (scb->bufcnt < 0)
    return scb->bufcnt;
  if (wire_pos >= wire_len) {
    scb->bufcnt = SERIAL_EOF;
    return SERIAL_EOF;
  }
  size_t n = wire_len - wire_pos;
  if (n > 13)
    n = 13;
  memcpy(scb->buf, wire + wire_pos, n);
  wire_pos += n;
  scb->bufcnt = (int)n - 1;
  scb->bufp = scb->buf + 1;
  return scb->buf[0];
}

static int fuzz_write(serial *, const char *, int)
{
  return 0;
}

static int zero(serial *)
{
  return 0;
}

static serial_interface fuzz_ops = {
    "pc",    nullptr, fuzz_open, fuzz_close, fuzz_readchar, fuzz_write, zero,    zero,    zero,
    nullptr, nullptr, nullptr,   nullptr,    nullptr,       nullptr,    nullptr, nullptr, nullptr,
};

static void decode_payload(const char *buf, long len)
{
  unsigned char bytes[2048];
  remote_unescape_input((const unsigned char *)buf, (int)len, bytes, sizeof bytes);
  int64_t value;
  const char *p = buf;
  while (*p != '\0') {
    const char *next = unpack_varlen_hex(p, &value);
    p = next == p ? p + 1 : next;
  }
  try {
    hex_to_bytes(buf, bytes, (int)sizeof bytes);
  } catch (const kiv_exception &) {
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1)
    return 0;
  static bool registered;
  if (!registered) {
    serial_add_interface(&fuzz_ops);
    registered = true;
  }
  long bufsize = 16 + (data[0] & 0x7f) * 8;
  int forever = (data[0] & 0x80) != 0;
  wire = data + 1;
  wire_len = size - 1;
  wire_pos = 0;
  remote_desc = serial_open("pc");

  std::vector<char> buf((size_t)bufsize + 16, '\x5a');
  try {
    putpkt("g");
    for (int i = 0; i < 64; i++) {
      long len = getpkt_sane(buf.data(), bufsize, forever);
      if (strnlen(buf.data(), (size_t)bufsize) >= (size_t)bufsize)
        abort(); // not terminated inside the buffer
      for (size_t j = (size_t)bufsize; j < buf.size(); j++)
        if (buf[j] != '\x5a')
          abort(); // written past the buffer
      if (len >= 0)
        decode_payload(buf.data(), len);
    }
  } catch (const kiv_exception &) {
  }
  serial_close(remote_desc);
  remote_desc = nullptr;
  return 0;
}
