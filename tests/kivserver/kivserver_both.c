/* Served by kivserver in the host and VM tests: the initial thread starts
   two workers, waits until both run, calls all_started, then releases both
   at once; each worker calls both_hit, so that both reach a breakpoint
   there at nearly the same moment.  Exits with the sum of the workers'
   numbers, 3. */
#include <pthread.h>

static volatile int started;
static volatile int release_workers;
volatile int hits;

void all_started(void)
{
}

void both_hit(int n)
{
  __sync_fetch_and_add(&hits, n);
}

static void *worker(void *arg)
{
  __sync_fetch_and_add(&started, 1);
  while (!release_workers)
    ;
  both_hit((int)(long)arg);
  return 0;
}

int main(void)
{
  pthread_t t[2];
  for (long i = 0; i < 2; i++)
    pthread_create(&t[i], 0, worker, (void *)(i + 1));
  while (started < 2)
    ;
  all_started();
  release_workers = 1;
  for (int i = 0; i < 2; i++)
    pthread_join(t[i], 0);
  return hits;
}
