/* Three workers add their number to a counter three times each, under a
   lock, while main waits for them.  Exits with 18, the sum.  A debugger
   watching the counter sees every change in the worker that made it, on
   the line that follows the addition. */
#include <pthread.h>

int counter;
pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

static void *worker(void *arg)
{
  int id = *(int *)arg;
  for (int i = 0; i < 3; i++) {
    pthread_mutex_lock(&lock);
    counter += id;
    pthread_mutex_unlock(&lock); /* after the addition */
  }
  return 0;
}

int main(void)
{
  pthread_t t[3];
  int ids[3] = {1, 2, 3};
  for (int i = 0; i < 3; i++)
    pthread_create(&t[i], 0, worker, &ids[i]);
  for (int i = 0; i < 3; i++)
    pthread_join(t[i], 0);
  return counter;
}
