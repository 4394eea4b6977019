/* Linked statically: main starts one thread, which calls worker, and
   waits for it.  Exits with 3, the value worker leaves. */
#include <pthread.h>

volatile int result;

void worker(int n)
{
  result = n;
}

static void *start(void *arg)
{
  worker((int)(long)arg);
  return 0;
}

int main(void)
{
  pthread_t t;
  pthread_create(&t, 0, start, (void *)3L);
  pthread_join(t, 0);
  return result;
}
