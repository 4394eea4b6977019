// The "tcp" back end: HOST:PORT, tcp:HOST:PORT or udp:HOST:PORT.  The
// connect is non-blocking and waited for in half-second polls, so the
// user interface can ask to stop and a dead host gives up after 15
// seconds.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include "debugger/base/io/ser-unix.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

enum { POLL_INTERVAL_USEC = 500000, MAX_POLLS = 30, MAX_HOST = 100 };

// Closes FD keeping errno, and fails.
static int fail_closing(serial *scb)
{
  int saved = errno;
  close(scb->fd);
  scb->fd = -1;
  errno = saved;
  return -1;
}

// Waits for a non-blocking connect to finish: 0 when it did (its result
// still to be read), -1 with errno otherwise.
static int wait_for_connect(int fd)
{
  for (int polls = 0; polls < MAX_POLLS; polls++) {
    if (deprecated_ui_loop_hook != nullptr && deprecated_ui_loop_hook(0) != 0) {
      errno = EINTR;
      return -1;
    }
    fd_set rset, wset;
    FD_ZERO(&rset);
    FD_SET(fd, &rset);
    wset = rset;
    struct timeval t = {0, POLL_INTERVAL_USEC};
    int n = select(fd + 1, &rset, &wset, nullptr, &t);
    if (n > 0)
      return 0;
    if (n < 0 && errno != EINTR)
      return -1;
  }
  errno = ETIMEDOUT;
  return -1;
}

static int net_open(serial *scb, const char *name)
{
  bool use_udp = false;
  if (strncmp(name, "udp:", 4) == 0) {
    use_udp = true;
    name += 4;
  } else if (strncmp(name, "tcp:", 4) == 0) {
    name += 4;
  }

  const char *port_str = strchr(name, ':');
  if (port_str == nullptr)
    error("net_open: No colon in host name!");
  char hostname[MAX_HOST];
  size_t tmp = (size_t)(port_str - name);
  if (tmp > sizeof hostname - 1)
    tmp = sizeof hostname - 1;
  memcpy(hostname, name, tmp);
  hostname[tmp] = '\0';

  char *end;
  errno = 0;
  long port = strtol(port_str + 1, &end, 10);
  if (end == port_str + 1 || *end != '\0' || port < 0 || port > 65535 || errno != 0) {
    errno = EINVAL;
    return -1;
  }

  // An empty host part is the local machine.
  if (hostname[0] == '\0')
    strcpy(hostname, "localhost");

  struct addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = use_udp ? SOCK_DGRAM : SOCK_STREAM;
  struct addrinfo *res = nullptr;
  if (getaddrinfo(hostname, nullptr, &hints, &res) != 0 || res == nullptr) {
    fprintf_unfiltered(kiv_stderr, "%s: unknown host\n", hostname);
    errno = ENOENT;
    return -1;
  }
  struct sockaddr_in sockaddr;
  memcpy(&sockaddr, res->ai_addr, sizeof sockaddr);
  freeaddrinfo(res);
  sockaddr.sin_port = htons((uint16_t)port);

  scb->fd = socket(PF_INET, use_udp ? SOCK_DGRAM : SOCK_STREAM, 0);
  if (scb->fd < 0)
    return -1;

  int flags = fcntl(scb->fd, F_GETFL, 0);
  fcntl(scb->fd, F_SETFL, flags | O_NONBLOCK);
  int n = connect(scb->fd, (struct sockaddr *)&sockaddr, sizeof sockaddr);
  if (n < 0 && errno != EINPROGRESS)
    return fail_closing(scb);
  if (n < 0 && wait_for_connect(scb->fd) < 0)
    return fail_closing(scb);

  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(scb->fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
    return fail_closing(scb);
  if (err != 0) {
    errno = err;
    return fail_closing(scb);
  }

  fcntl(scb->fd, F_SETFL, flags & ~O_NONBLOCK);
  if (!use_udp) {
    int one = 1;
    setsockopt(scb->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  signal(SIGPIPE, SIG_IGN);
  return 0;
}

static void net_close(serial *scb)
{
  if (scb->fd < 0)
    return;
  close(scb->fd);
  scb->fd = -1;
}

static serial_interface tcp_ops = {
    "tcp",
    nullptr,
    net_open,
    net_close,
    ser_unix_readchar,
    ser_unix_write,
    ser_unix_nop_flush_output,
    ser_unix_flush_input,
    ser_unix_nop_send_break,
    ser_unix_nop_raw,
    ser_unix_nop_get_tty_state,
    ser_unix_nop_set_tty_state,
    ser_unix_nop_print_tty_state,
    ser_unix_nop_noflush_set_tty_state,
    ser_unix_nop_setbaudrate,
    ser_unix_nop_setstopbits,
    ser_unix_nop_drain_output,
    ser_unix_async,
};

void _initialize_ser_tcp(void)
{
  serial_add_interface(&tcp_ops);
}
