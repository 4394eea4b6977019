/* Runs under kivserver in the test VM: the initial thread starts two
   workers, waits until both run, calls all_started (a place to stop with
   three threads alive), then lets them go; worker 2 calls worker_hit, a
   breakpoint that only a non-initial thread reaches.  Exits with 5.  With
   an argument the initial thread holds before all_started until a debugger
   that attached sets hold_release, and says "holding" when it begins to. */
#include <pthread.h>
#include <unistd.h>

static volatile int started;
static volatile int release_workers;
volatile int hit_by;
volatile int hold_release;

void all_started(void)
{
}

void worker_hit(int n)
{
  hit_by = n;
}

static void *worker(void *arg)
{
  int n = (int)(long)arg;
  __sync_fetch_and_add(&started, 1);
  while (!release_workers)
    ;
  if (n == 2)
    worker_hit(n);
  return 0;
}

int main(int argc, char **argv)
{
  pthread_t t[2];
  for (long i = 0; i < 2; i++)
    pthread_create(&t[i], 0, worker, (void *)(i + 1));
  (void)argv;
  while (started < 2)
    ;
  if (argc > 1) {
    (void)!write(1, "holding\n", 8);
    while (!hold_release)
      ;
  }
  all_started();
  release_workers = 1;
  for (int i = 0; i < 2; i++)
    pthread_join(t[i], 0);
  return 5;
}
