/* A program for the native i386 tests in the VM: a global changed by a
   helper (watchpoints), a value kept on the x87 stack, a heap block (core
   files carry the heap), a large mapping that cannot be read (core files
   of such programs), a few frames to stop in, and, with an argument, a
   line read from standard input. */
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>

int counter;
char *heap_block;
void *reserved;
double ratio;

static void bump(int i)
{
  counter += i;
  ratio = counter / 4.0;
}

int main(int argc, char **argv)
{
  heap_block = malloc(200000);
  heap_block[0] = 'K';
  heap_block[199999] = 'Q';
  reserved = mmap(NULL, 8 << 20, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  for (int i = 1; i <= 5; i++)
    bump(i);
  printf("counter %d\n", counter);
  if (argc > 1) {
    char line[64];
    if (fgets(line, sizeof line, stdin))
      printf("%s read %s", argv[1], line);
  }
  return 0;
}
