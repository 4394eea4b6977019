/* Starts a thread and waits for it, then replaces itself with the program
   named by its first argument, passing "from-exec".  Exits with 2 when
   there is no argument or the exec fails. */
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

static void *start(void *arg)
{
  return arg;
}

int main(int argc, char **argv)
{
  pthread_t t;
  if (argc < 2)
    return 2;
  pthread_create(&t, 0, start, 0);
  pthread_join(t, 0);
  execl(argv[1], argv[1], "from-exec", (char *)0);
  perror("execl");
  return 2;
}
