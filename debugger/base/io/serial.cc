// The serial-line layer: the registry of back ends, opening by name with
// sharing, and the remote log.  Every operation passes through to the back
// end; this layer adds the log, the debug traces and the reference counts.

#include "debugger/base/io/serial.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "utility/xstrdup.h"

// Back ends, newest first, and open connections, newest first.
static serial_interface *serial_interface_list;
static serial *scb_base;

char *serial_logfile;
const char *const serial_logbase_enums[] = {"hex", "octal", "ascii", nullptr};
const char *serial_logbase = "ascii";
int global_serial_debug_p;
int (*deprecated_ui_loop_hook)(int);

// The remote log while one is open, and the direction letter of the last
// item written to it ('r', 'w', 'c'; 'x' after a fresh start).
static FILE *serial_logfp;
static int serial_current_type;

// Appends the logged form of CH (a byte or a serial_rc / SERIAL_BREAK) to
// OUT, in the base the user chose.
static void format_log_char(std::string &out, int ch, int timeout)
{
  char tmp[64];
  if (strcmp(serial_logbase, "ascii") != 0)
    out += ' ';
  switch (ch) {
  case SERIAL_BREAK: out += "<Break>"; return;
  case SERIAL_EOF: out += "<Eof>"; return;
  case SERIAL_TIMEOUT:
    snprintf(tmp, sizeof tmp, "<Timeout: %d seconds>", timeout);
    out += tmp;
    return;
  case SERIAL_ERROR:
    out += "<Error: ";
    out += safe_strerror(errno);
    out += '>';
    return;
  default: break;
  }
  if (strcmp(serial_logbase, "hex") == 0) {
    snprintf(tmp, sizeof tmp, "%02x", ch & 0xff);
  } else if (strcmp(serial_logbase, "octal") == 0) {
    snprintf(tmp, sizeof tmp, "%03o", ch & 0xff);
  } else {
    switch (ch) {
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\v': out += "\\v"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    case '\\': out += "\\\\"; return;
    default: break;
    }
    if (ch >= 0x20 && ch < 0x7f)
      snprintf(tmp, sizeof tmp, "%c", ch);
    else
      snprintf(tmp, sizeof tmp, "\\x%02x", ch & 0xff);
  }
  out += tmp;
}

static void serial_log_byte(int direction, int ch, int timeout)
{
  std::string out;
  if (direction != serial_current_type) {
    out += '\n';
    out += (char)direction;
    out += ' ';
    serial_current_type = direction;
  }
  format_log_char(out, ch, timeout);
  fputs(out.c_str(), serial_logfp);
}

void serial_log_command(const char *cmd)
{
  if (serial_logfp == nullptr)
    return;
  serial_current_type = 'c';
  fputs("\nc ", serial_logfp);
  fputs(cmd, serial_logfp);
  fflush(serial_logfp);
}

void serial_add_interface(serial_interface *optable)
{
  // Registering a back end twice would link it to itself.
  for (serial_interface *ops = serial_interface_list; ops != nullptr; ops = ops->next)
    if (ops == optable)
      return;
  optable->next = serial_interface_list;
  serial_interface_list = optable;
}

static serial_interface *serial_interface_lookup(const char *name)
{
  for (serial_interface *ops = serial_interface_list; ops != nullptr; ops = ops->next)
    if (strcmp(name, ops->name) == 0)
      return ops;
  return nullptr;
}

static serial *serial_new(serial_interface *ops)
{
  serial *scb = new serial();
  scb->fd = -1;
  scb->ops = ops;
  scb->bufcnt = 0;
  scb->error = 0;
  scb->bufp = scb->buf;
  scb->async_state = 0;
  return scb;
}

static void serial_link(serial *scb, const char *name)
{
  scb->name = name != nullptr ? xstrdup(name) : nullptr;
  scb->async_handler = nullptr;
  scb->async_context = nullptr;
  scb->refcnt = 1;
  scb->debug_p = 0;
  scb->async_state = 0;
  scb->next = scb_base;
  scb_base = scb;
}

serial *serial_open(const char *name)
{
  for (serial *scb = scb_base; scb != nullptr; scb = scb->next)
    if (scb->name != nullptr && strcmp(scb->name, name) == 0) {
      scb->refcnt++;
      return scb;
    }

  const char *open_name = name;
  serial_interface *ops;
  if (strcmp(name, "pc") == 0)
    ops = serial_interface_lookup("pc");
  else if (strchr(name, ':') != nullptr)
    ops = serial_interface_lookup("tcp");
  else if (strncmp(name, "lpt", 3) == 0)
    ops = serial_interface_lookup("parallel");
  else if (name[0] == '|') {
    ops = serial_interface_lookup("pipe");
    open_name = name + 1;
  } else
    ops = serial_interface_lookup("hardwire");
  if (ops == nullptr) {
    errno = ENODEV;
    return nullptr;
  }

  // Held until linked: a back end may raise an error from its open.
  std::unique_ptr<serial> fresh(serial_new(ops));
  if (ops->open(fresh.get(), open_name) != 0)
    return nullptr;
  serial *scb = fresh.release();
  serial_link(scb, name);

  if (serial_logfile != nullptr && serial_logfile[0] != '\0') {
    if (serial_logfp != nullptr)
      fclose(serial_logfp);
    serial_current_type = 0;
    serial_logfp = fopen(serial_logfile, "w");
    if (serial_logfp == nullptr) {
      // Not left open behind the error: nobody would hold a reference.
      int saved = errno;
      serial_close(scb);
      errno = saved;
      perror_with_name(serial_logfile);
    }
  }
  return scb;
}

serial *serial_fdopen(const int fd)
{
  for (serial *scb = scb_base; scb != nullptr; scb = scb->next)
    if (scb->fd == fd) {
      scb->refcnt++;
      return scb;
    }
  serial_interface *ops = serial_interface_lookup("hardwire");
  if (ops == nullptr)
    return nullptr;
  serial *scb = serial_new(ops);
  scb->fd = fd;
  serial_link(scb, nullptr);
  return scb;
}

static void do_serial_close(serial *scb, int really_close)
{
  if (serial_logfp != nullptr) {
    fputs("\nEnd of log\n", serial_logfp);
    serial_current_type = 0;
    fclose(serial_logfp);
    serial_logfp = nullptr;
  }

  if (--scb->refcnt > 0)
    return;

  if (scb->async_handler != nullptr)
    serial_async(scb, nullptr, nullptr);
  if (really_close)
    scb->ops->close(scb);
  xfree(scb->name);
  for (serial **link = &scb_base; *link != nullptr; link = &(*link)->next)
    if (*link == scb) {
      *link = scb->next;
      break;
    }
  // Closed from its own asynchronous handler: the back end that called
  // the handler still holds the record, which is freed when it returns.
  if (scb->handlers_running > 0)
    scb->closed_in_handler = 1;
  else
    delete scb;
}

void serial_close(serial *scb)
{
  do_serial_close(scb, 1);
}

void serial_un_fdopen(serial *scb)
{
  do_serial_close(scb, 0);
}

int serial_readchar(serial *scb, int timeout)
{
  // A packet in flight is mostly bytes already buffered by the last read:
  // with nothing to log and no asynchronous reader to re-arm, hand them out
  // without going through the back end.
  if (scb->bufcnt > 0 && scb->async_handler == nullptr && serial_logfp == nullptr &&
      !serial_debug_p(scb)) {
    scb->bufcnt--;
    return *scb->bufp++;
  }
  int ch = scb->ops->readchar(scb, timeout);
  // The caller learns why a read failed from errno: the log and the trace
  // must not change it.
  const int saved_errno = errno;
  if (serial_logfp != nullptr) {
    serial_log_byte('r', ch, timeout);
    fflush(serial_logfp);
  }
  if (serial_debug_p(scb)) {
    std::string out = "[";
    format_log_char(out, ch, timeout);
    out += ']';
    fputs_unfiltered(out.c_str(), kiv_stdlog);
    kiv_flush(kiv_stdlog);
  }
  errno = saved_errno;
  return ch;
}

int serial_write(serial *scb, const char *str, int len)
{
  if (serial_logfp != nullptr) {
    for (int i = 0; i < len; i++)
      serial_log_byte('w', str[i] & 0xff, 0);
    fflush(serial_logfp);
  }
  return scb->ops->write(scb, str, len);
}

void serial_printf(serial *scb, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  char *buf = xstrvprintf(format, args);
  va_end(args);
  serial_write(scb, buf, (int)strlen(buf));
  xfree(buf);
}

int serial_drain_output(serial *scb)
{
  return scb->ops->drain_output(scb);
}

int serial_flush_output(serial *scb)
{
  return scb->ops->flush_output(scb);
}

int serial_flush_input(serial *scb)
{
  return scb->ops->flush_input(scb);
}

int serial_send_break(serial *scb)
{
  if (serial_logfp != nullptr)
    serial_log_byte('w', SERIAL_BREAK, 0);
  return scb->ops->send_break(scb);
}

void serial_raw(serial *scb)
{
  scb->ops->go_raw(scb);
}

serial_ttystate serial_get_tty_state(serial *scb)
{
  return scb->ops->get_tty_state(scb);
}

int serial_set_tty_state(serial *scb, serial_ttystate ttystate)
{
  return scb->ops->set_tty_state(scb, ttystate);
}

void serial_print_tty_state(serial *scb, serial_ttystate ttystate, ui_file *stream)
{
  scb->ops->print_tty_state(scb, ttystate, stream);
}

int serial_noflush_set_tty_state(serial *scb, serial_ttystate new_ttystate,
                                 serial_ttystate old_ttystate)
{
  return scb->ops->noflush_set_tty_state(scb, new_ttystate, old_ttystate);
}

int serial_setbaudrate(serial *scb, int rate)
{
  return scb->ops->setbaudrate(scb, rate);
}

int serial_setstopbits(serial *scb, int num)
{
  return scb->ops->setstopbits(scb, num);
}

int serial_can_async_p(serial *scb)
{
  return scb->ops->async != nullptr;
}

int serial_is_async_p(serial *scb)
{
  return scb->ops->async != nullptr && scb->async_handler != nullptr;
}

void serial_async(serial *scb, serial_event_ftype *handler, void *context)
{
  int changed = (handler != nullptr) != (scb->async_handler != nullptr);
  // The handler is stored first: the back end's scheduling looks at it.
  scb->async_handler = handler;
  scb->async_context = context;
  if (changed && scb->ops->async != nullptr)
    scb->ops->async(scb, handler != nullptr);
}

bool serial_run_async_handler(serial *scb)
{
  struct running {
    serial *scb;
    explicit running(serial *s) : scb(s) { scb->handlers_running++; }
    ~running()
    {
      if (--scb->handlers_running == 0 && scb->closed_in_handler)
        delete scb;
    }
  } guard(scb);
  scb->async_handler(scb, scb->async_context);
  return !scb->closed_in_handler;
}

int deprecated_serial_fd(serial *scb)
{
  if (scb->fd < 0)
    internal_error(__FILE__, __LINE__, "serial: FD not valid");
  return scb->fd;
}

void serial_debug(serial *scb, int debug_p)
{
  scb->debug_p = debug_p;
}

int serial_debug_p(serial *scb)
{
  return scb->debug_p || global_serial_debug_p;
}
