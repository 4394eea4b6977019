/* A small program with initialised, uninitialised and thread-local data
   and a read-only table, so that its executable has every usual segment. */
#include <stdio.h>
#include <string.h>

static const char table[] = "segments and sections";
int counter = 3;
char buffer[4096];
__thread int per_thread = 5;
__thread char per_thread_buf[32];

int main(int argc, char **argv)
{
  (void)argv;
  memcpy(buffer, table, sizeof table);
  per_thread += argc;
  per_thread_buf[0] = 'x';
  printf("%s %d %d %c\n", buffer, counter + argc, per_thread, per_thread_buf[0]);
  return 0;
}
