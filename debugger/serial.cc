// Serial handles over file descriptors, and the remote-protocol log.

#include "debugger/serial.h"

#include <cstdio>
#include <termios.h>
#include <unistd.h>

struct serial {
  int fd;
  int refcnt;
  serial *next;
};

// Open handles, so that one descriptor gets one handle.
static serial *scb_base;

// The remote log file ("set remotelogfile"); none until one is opened.
static FILE *serial_logfp;

serial *serial_fdopen(const int fd)
{
  for (serial *s = scb_base; s != nullptr; s = s->next)
    if (s->fd == fd) {
      s->refcnt++;
      return s;
    }
  serial *s = new serial{fd, 1, scb_base};
  scb_base = s;
  return s;
}

int serial_drain_output(serial *scb)
{
  // Only a terminal queues output; for pipes and files there is nothing
  // to wait for.
  if (!isatty(scb->fd))
    return 0;
  return tcdrain(scb->fd);
}

void serial_un_fdopen(serial *scb)
{
  if (--scb->refcnt > 0)
    return;
  for (serial **link = &scb_base; *link != nullptr; link = &(*link)->next)
    if (*link == scb) {
      *link = scb->next;
      break;
    }
  delete scb;
}

void serial_log_command(const char *cmd)
{
  if (serial_logfp == nullptr)
    return;
  fprintf(serial_logfp, "\nc %s", cmd);
  fflush(serial_logfp);
}
