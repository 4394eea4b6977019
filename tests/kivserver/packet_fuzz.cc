// Fuzz target: any byte stream from the debugger's side goes through the
// packet reader and the dispatcher of kivserver (over the scripted low
// target) without a fault; every request gets a reply that fits the packet
// buffer, and register and memory requests never reach outside it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/kivserver/fake-target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size > 60000)
    return 0;
  fake_world world;
  install_fake_target(&world);
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0)
    abort();
  int big = 1 << 20;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  if (write(sv[1], data, size) != (ssize_t)size)
    abort();
  shutdown(sv[1], SHUT_WR);
  server_use_connection(sv[0]);
  static char buf[PBUFSIZ];
  static char reply[PBUFSIZ + 64];
  for (int n = 0; n < 4000; n++) {
    int len;
    try {
      len = getpkt(buf, sizeof buf);
    } catch (const server_error &) {
      continue;
    }
    if (len < 1)
      break;
    memset(reply, 0x55, sizeof reply);
    after_packet a = handle_packet(buf, len, reply);
    if (a == after_packet::reply && strnlen(reply, PBUFSIZ) >= PBUFSIZ)
      abort();
    if (reply[PBUFSIZ] != 0x55)
      abort();
    if (a == after_packet::exit_ok || a == after_packet::detach_exit ||
        a == after_packet::detach_wait)
      break;
    if (server.last_status != 'T')
      break;
  }
  server_close_connection();
  close(sv[1]);
  server_clear_threads();
  forget_server_breakpoints();
  return 0;
}
