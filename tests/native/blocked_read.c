/* Blocks in read (0, ...) until a byte or the end of its input arrives; with
   the argument "thread" it then starts a thread and waits for it.  Linked
   dynamically, so the dynamic linker lists the kernel's system-call page. */
#include <pthread.h>
#include <string.h>
#include <unistd.h>

static void *worker(void *arg)
{
  return arg;
}

int main(int argc, char **argv)
{
  char c;
  read(0, &c, 1);
  if (argc > 1 && strcmp(argv[1], "thread") == 0) {
    pthread_t t;
    pthread_create(&t, NULL, worker, NULL);
    pthread_join(t, NULL);
  }
  return 0;
}
