/* The program of the native target's event cases inside the test VM.  Its
   first argument picks what it does:
     loop        spins until interrupted (for ^C), writing "spinning" now
                 and then, so that a driver knows it runs
     alarm       an alarm interrupts main's loop; the handler ends it
     pause       an alarm ends a wait in the kernel
     fork        a fork child calls in_child and exits with 4; exit 6
     vfork       the same through vfork (the child leaves with _exit(3)); exit 5
     exec        execs ARGV[2] (no arguments) in place of itself
     vforkexec   a vfork child execs ARGV[2]; the parent reports its status
   and with no argument exits with 0. */
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

volatile unsigned spins;
volatile int got_signal;

void on_alarm(int sig)
{
  got_signal = sig;
}

int in_child(int v)
{
  return v + 1;
}

static int report(pid_t pid, int code)
{
  int status;
  waitpid(pid, &status, 0);
  printf("parent done, child status %d\n", WEXITSTATUS(status));
  return code;
}

int main(int argc, char **argv)
{
  const char *mode = argc > 1 ? argv[1] : "";
  if (strcmp(mode, "loop") == 0) {
    for (;;)
      if ((++spins & 0xffffff) == 0)
        (void)!write(1, "spinning\n", 9);
  }
  if (strcmp(mode, "alarm") == 0) {
    signal(SIGALRM, on_alarm);
    alarm(1);
    while (!got_signal)
      spins++;
    return 0;
  }
  if (strcmp(mode, "pause") == 0) {
    signal(SIGALRM, on_alarm);
    alarm(1);
    pause();
    return 0;
  }
  if (strcmp(mode, "fork") == 0) {
    pid_t pid = fork();
    if (pid == 0)
      return in_child(3);
    return report(pid, 6);
  }
  if (strcmp(mode, "vfork") == 0) {
    pid_t pid = vfork();
    if (pid == 0)
      _exit(3);
    return report(pid, 5);
  }
  if (strcmp(mode, "exec") == 0 && argc > 2) {
    execl(argv[2], argv[2], (char *)0);
    perror(argv[2]);
    return 1;
  }
  if (strcmp(mode, "vforkexec") == 0 && argc > 2) {
    pid_t pid = vfork();
    if (pid == 0) {
      execl(argv[2], argv[2], (char *)0);
      _exit(1);
    }
    return report(pid, 8);
  }
  return 0;
}
