/* Starts three threads one after another.  On the line after each start
   main waits for the thread to run, then counts on to 200: a "next" over
   that line steps it an instruction at a time while the thread ends.
   Exits with 6, the sum the threads leave. */
#include <pthread.h>

volatile int total, started;

static void *worker(void *arg)
{
  started = (int)(long)arg;
  total += started;
  return 0;
}

int main(void)
{
  pthread_t t;
  int i;
  /* Each loop stays on one line: the "next" over it steps it whole. */
  /* clang-format off */
  pthread_create(&t, 0, worker, (void *)1L);
  for (i = 0; i < 200; i += started == 1) ;
  pthread_join(t, 0);
  pthread_create(&t, 0, worker, (void *)2L);
  for (i = 0; i < 200; i += started == 2) ;
  pthread_join(t, 0);
  pthread_create(&t, 0, worker, (void *)3L);
  for (i = 0; i < 200; i += started == 3) ;
  pthread_join(t, 0);
  return total;
  /* clang-format on */
}
