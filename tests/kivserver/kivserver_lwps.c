/* Served by kivserver in the host and VM tests; what it does is chosen by
   its first argument.

   "list": one thread is created and joined, so that the next one takes
   its descriptor and stack; then two more are created and, while both
   are alive, the initial thread calls all_alive.  Exits with 0.

   "detach": the initial thread and two workers meet at a barrier, which
   lets all three go at once into at_barrier, so that more than one may
   reach a breakpoint there together; then they meet at a second barrier
   and go on to the end.  Prints "all threads done" and exits with 0.

   "stay FILE": writes FILE and then stays for ten minutes, so that a run
   it should not have had is seen. */
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static volatile int alive;
static volatile int release_workers;
static pthread_barrier_t barrier;

void all_alive(void)
{
}

void at_barrier(long n)
{
  __sync_fetch_and_add(&alive, (int)n);
}

static void *short_lived(void *arg)
{
  return arg;
}

static void *stays_alive(void *arg)
{
  __sync_fetch_and_add(&alive, 1);
  while (!release_workers)
    ;
  return arg;
}

static void *meets(void *arg)
{
  pthread_barrier_wait(&barrier);
  at_barrier((long)arg);
  pthread_barrier_wait(&barrier);
  return arg;
}

static int list(void)
{
  pthread_t t[3];
  pthread_create(&t[0], 0, short_lived, 0);
  pthread_join(t[0], 0);
  for (long i = 1; i < 3; i++)
    pthread_create(&t[i], 0, stays_alive, (void *)i);
  while (alive < 2)
    ;
  all_alive();
  release_workers = 1;
  for (int i = 1; i < 3; i++)
    pthread_join(t[i], 0);
  return 0;
}

static int detach(void)
{
  pthread_t t[2];
  pthread_barrier_init(&barrier, 0, 3);
  for (long i = 0; i < 2; i++)
    pthread_create(&t[i], 0, meets, (void *)(i + 1));
  meets(0);
  for (int i = 0; i < 2; i++)
    pthread_join(t[i], 0);
  printf("all threads done\n");
  return 0;
}

static int stay(const char *file)
{
  FILE *f = fopen(file, "w");
  if (f != 0) {
    fputs("ran\n", f);
    fclose(f);
  }
  sleep(600);
  return 0;
}

int main(int argc, char **argv)
{
  if (argc > 1 && strcmp(argv[1], "list") == 0)
    return list();
  if (argc > 1 && strcmp(argv[1], "detach") == 0)
    return detach();
  if (argc > 2 && strcmp(argv[1], "stay") == 0)
    return stay(argv[2]);
  fprintf(stderr, "usage: kivserver_lwps list | detach | stay FILE\n");
  return 2;
}
