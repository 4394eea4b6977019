/* Runs inside the test VM: proves that i386 programs start there and that
   their exit status and output come back through the console. */
#include <stdio.h>

static int triple(int x)
{
  return 3 * x;
}

int main(int argc, char **argv)
{
  printf("vm fixture: %d args, first %s\n", argc, argc > 1 ? argv[1] : "(none)");
  return triple(14);
}
