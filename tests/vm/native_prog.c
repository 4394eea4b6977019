/* The program the native target runs inside the test VM.  Its first
   argument picks what it does: nothing (exits with 7), "vfork" (a vfork
   child that leaves with _exit), "fork" (a fork child that exits) or
   "spin" (runs until killed, for attaching). */
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

int counter = 1;
char text[8] = "abcdefg";

int triple(int x)
{
  counter++;
  return 3 * x;
}

int main(int argc, char **argv)
{
  const char *mode = argc > 1 ? argv[1] : "";
  if (strcmp(mode, "vfork") == 0) {
    pid_t pid = vfork();
    if (pid == 0)
      _exit(3);
    int status;
    waitpid(pid, &status, 0);
    printf("parent done, child status %d\n", WEXITSTATUS(status));
    return 5;
  }
  if (strcmp(mode, "fork") == 0) {
    pid_t pid = fork();
    if (pid == 0)
      return 4;
    int status;
    waitpid(pid, &status, 0);
    printf("parent done, child status %d\n", WEXITSTATUS(status));
    return 6;
  }
  if (strcmp(mode, "spin") == 0) {
    for (;;)
      counter = triple(1);
  }
  int result = triple(2) + 1;
  printf("text %s counter %d\n", text, counter);
  return result;
}
