/* A program of three threads (main and two workers) for the thread tests.
   Both workers call hit_point, so a breakpoint there is hit by two
   threads; worker 2 writes `watched' (a watchpoint on it triggers in a
   thread that is not the main one) and then spins, counting, until
   worker 1 has passed step_here (scheduler locking keeps the count still
   while worker 1 is stepped).

   "bench N" instead starts N threads that each call bench_point
   1000 / N times: a conditional breakpoint there that is never true
   measures the cost of a stop that does not stop.  */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

volatile int watched;
volatile unsigned long spins;
volatile int stop_spinning;
volatile int never;
static pthread_barrier_t barrier;

int hit_point(int id)
{
  return id * 2;
}

int slow_sum(int n)
{
  volatile int sum = 0;
  for (int i = 0; i < n; i++)
    sum += i;
  return sum;
}

int step_here(int id)
{
  int total = slow_sum(200000);
  total += slow_sum(200000);
  total += id;
  return total;
}

static void *worker(void *arg)
{
  int id = (int)(long)arg;
  pthread_barrier_wait(&barrier);
  hit_point(id);
  if (id == 1) {
    while (spins == 0)
      ; /* the spinner runs before this thread is stepped */
    step_here(id);
    stop_spinning = 1;
  } else {
    watched = 42;
    while (!stop_spinning)
      spins++;
  }
  return NULL;
}

int bench_point(int i)
{
  return i + 1;
}

static void *bench_worker(void *arg)
{
  int calls = (int)(long)arg;
  for (int i = 0; i < calls; i++)
    bench_point(i);
  return NULL;
}

static int bench(int nthreads)
{
  pthread_t threads[64];
  if (nthreads < 1 || nthreads > 64)
    return 2;
  for (long i = 0; i < nthreads; i++)
    pthread_create(&threads[i], NULL, bench_worker, (void *)(long)(1000 / nthreads));
  for (int i = 0; i < nthreads; i++)
    pthread_join(threads[i], NULL);
  printf("bench done\n");
  return 0;
}

int main(int argc, char **argv)
{
  pthread_t t1, t2;
  if (argc > 2 && strcmp(argv[1], "bench") == 0)
    return bench(atoi(argv[2]));
  pthread_barrier_init(&barrier, NULL, 3);
  pthread_create(&t1, NULL, worker, (void *)1L);
  pthread_create(&t2, NULL, worker, (void *)2L);
  pthread_barrier_wait(&barrier);
  pthread_join(t1, NULL);
  pthread_join(t2, NULL);
  printf("watched=%d\n", watched);
  return 0;
}
