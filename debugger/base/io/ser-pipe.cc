// The "pipe" back end: "| COMMAND" runs COMMAND through /bin/sh with its
// standard input and output on one end of a socket pair; the connection
// is the other end.

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "debugger/base/io/ser-unix.h"
#include "debugger/base/utils.h"

struct pipe_state {
  pid_t pid;
};

static int pipe_open(serial *scb, const char *name)
{
  int pdes[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pdes) < 0)
    return -1;

  // fork rather than vfork: the child runs more than an exec (descriptor
  // shuffling), which vfork does not allow.
  pid_t pid = fork();
  if (pid == -1) {
    int saved = errno;
    close(pdes[0]);
    close(pdes[1]);
    errno = saved;
    return -1;
  }
  if (pid == 0) {
    close(pdes[0]);
    if (pdes[1] != STDOUT_FILENO) {
      dup2(pdes[1], STDOUT_FILENO);
      close(pdes[1]);
    }
    dup2(STDOUT_FILENO, STDIN_FILENO);
    execl("/bin/sh", "sh", "-c", name, (char *)nullptr);
    _exit(127);
  }

  close(pdes[1]);
  scb->state = new pipe_state{pid};
  scb->fd = pdes[0];
  signal(SIGPIPE, SIG_IGN);
  return 0;
}

static void pipe_close(serial *scb)
{
  pipe_state *state = static_cast<pipe_state *>(scb->state);
  if (scb->fd >= 0) {
    close(scb->fd);
    scb->fd = -1;
  }
  scb->state = nullptr;
  if (state == nullptr)
    return;
  kill(state->pid, SIGTERM);
  // Reap the shell so that no zombie is left behind; it had SIGTERM, and
  // a command that ignores it is not waited for.
  for (int i = 0; i < 50; i++) {
    pid_t r = waitpid(state->pid, nullptr, WNOHANG);
    if (r != 0)
      break;
    usleep(10000);
  }
  delete state;
}

static serial_interface pipe_ops = {
    "pipe",
    nullptr,
    pipe_open,
    pipe_close,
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

void _initialize_ser_pipe(void)
{
  serial_add_interface(&pipe_ops);
}
