/* The program exec_prog replaces itself with: main starts one thread,
   which calls image_worker, and waits for it, then prints "image done".
   Exits with 5, the value image_worker leaves. */
#include <pthread.h>
#include <stdio.h>

volatile int image_result;

void image_worker(int n)
{
  image_result = n;
}

static void *start(void *arg)
{
  image_worker((int)(long)arg);
  return 0;
}

int main(void)
{
  pthread_t t;
  pthread_create(&t, 0, start, (void *)5L);
  pthread_join(t, 0);
  puts("image done");
  return image_result;
}
