/* Starts a thread and waits for it, then forks: the child calls
   in_child and exits with 7, the value it returns; the parent waits for
   the child and exits with the child's code. */
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

static void *start(void *arg)
{
  return arg;
}

int in_child(int n)
{
  return n;
}

int main(void)
{
  pthread_t t;
  int status = 0;
  pthread_create(&t, 0, start, 0);
  pthread_join(t, 0);
  pid_t pid = fork();
  if (pid == 0)
    _exit(in_child(7));
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return 2;
  return WEXITSTATUS(status);
}
