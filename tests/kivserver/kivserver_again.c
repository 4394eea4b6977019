/* A threaded program for sessions run twice in one kiv: main starts a
   worker, which stops at a breakpoint in the sessions, and waits for it.
   Prints its last line and exits with 7. */
#include <pthread.h>
#include <stdio.h>

int counter;

void *worker(void *arg)
{
  int n = *(int *)arg;
  counter += n;
  return NULL;
}

int main(void)
{
  pthread_t t;
  int n = 5;
  pthread_create(&t, NULL, worker, &n);
  pthread_join(t, NULL);
  printf("counter %d\n", counter);
  return 7;
}
