/* Waits in read on its standard input for the server to attach: the
   program ends with status 0 once a byte or the end of its input
   arrives, and with status 1 when the read fails.  With the argument
   "threads" two more threads wait first, each in a read of a pipe that
   nothing writes, so that the server attaches to three. */
#include <pthread.h>
#include <string.h>
#include <unistd.h>

static int quiet[2];

static int wait_for_input(int fd)
{
  char c;
  return read(fd, &c, 1) < 0;
}

static void *waiter(void *arg)
{
  wait_for_input(quiet[0]);
  return arg;
}

int main(int argc, char **argv)
{
  if (argc > 1 && strcmp(argv[1], "threads") == 0) {
    pthread_t t;
    if (pipe(quiet) != 0)
      return 1;
    for (int i = 0; i < 2; i++)
      if (pthread_create(&t, NULL, waiter, NULL) != 0)
        return 1;
  }
  return wait_for_input(0);
}
