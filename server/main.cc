// kivserver: serves one program to the debugger over a tty or TCP.

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "server/dispatch.h"
#include "server/linux-low.h"
#include "server/low-target.h"
#include "server/packet-io.h"

namespace {

void interrupt_program(void)
{
  the_target->deliver_signal(SIGINT);
}

int serve(int argc, char **argv)
{
  const char *comm;
  int attach_pid;
  if (!parse_command_line(argc, argv, &comm, &attach_pid, &server.program)) {
    fputs(server_usage, stderr);
    return 1;
  }
  init_low_target();
  server_interrupt_hook = interrupt_program;
  try {
    if (attach_pid != 0)
      server_attach_program(attach_pid);
    else
      server_start_program();
    for (;;) {
      server_open_connection(comm);
      int status = 0;
      if (command_loop(&status)) {
        server_close_connection();
        return status;
      }
      if (server.extended) {
        server_close_connection();
        return 0;
      }
      fprintf(stderr, "Remote side has terminated connection.  KIVserver will reopen the "
                      "connection.\n");
      server_close_connection();
    }
  } catch (const server_error &) {
    // The message has been printed.
    try {
      server_let_program_go();
    } catch (const server_error &) {
      // So has this one's; the server ends all the same.
    }
  }
  fprintf(stderr, "Exiting\n");
  return 1;
}

} // namespace

int main(int argc, char **argv)
{
  return serve(argc, argv);
}
