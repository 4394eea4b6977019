/* The README's sample program: sums the squares of 1 to 3 and prints the
   total.  With the argument "crash" it writes through a null pointer
   first, for a core file.  */
#include <stdio.h>
#include <string.h>

int square(int x)
{
  return x * x;
}

int main(int argc, char **argv)
{
  int total = 0;
  if (argc > 1 && strcmp(argv[1], "crash") == 0)
    *(volatile int *)0 = 1;
  for (int i = 1; i <= 3; i++)
    total += square(i);
  printf("total = %d\n", total);
  return 0;
}
