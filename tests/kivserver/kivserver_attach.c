/* Waits in read on its standard input for the server to attach: the
   program ends with status 0 once a byte or the end of its input
   arrives, and with status 1 when the read fails. */
#include <unistd.h>

static int wait_for_input(int fd)
{
  char c;
  return read(fd, &c, 1) < 0;
}

int main(void)
{
  return wait_for_input(0);
}
