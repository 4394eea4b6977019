/* The README's sample program that reads its standard input: it greets
   the name on its first line.  */
#include <stdio.h>
#include <string.h>

int main(void)
{
  char name[64] = "";
  if (fgets(name, sizeof name, stdin) != NULL)
    name[strcspn(name, "\n")] = '\0';
  printf("hello, %s\n", name);
  return 0;
}
