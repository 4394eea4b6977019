/* A program for the native i386 tests in the VM: a global changed by a
   helper (watchpoints), a heap block (core files carry the heap) and a
   few frames to stop in. */
#include <stdio.h>
#include <stdlib.h>

int counter;
char *heap_block;

static void bump(int i)
{
  counter += i;
}

int main(void)
{
  heap_block = malloc(200000);
  heap_block[0] = 'K';
  heap_block[199999] = 'Q';
  for (int i = 1; i <= 5; i++)
    bump(i);
  printf("counter %d\n", counter);
  return 0;
}
