/* The yardsticks of the native benchmarks inside the test VM.

     vm_stepper step N PROGRAM ARGS...
         starts PROGRAM under ptrace and single-steps it N times from its
         first instruction, the least a debugger can do per step; prints
         "steps N ms T".
     vm_stepper time COMMAND ARGS...
         runs COMMAND (output to /dev/null) and prints "ms T user U sys S"
         (elapsed, user and system time of COMMAND in milliseconds). */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <fcntl.h>

static double now_ms(void)
{
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static pid_t start(char **argv, int traced)
{
  pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    exit(2);
  }
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    if (traced)
      ptrace(PTRACE_TRACEME, 0, 0, 0);
    execv(argv[0], argv);
    perror(argv[0]);
    _exit(127);
  }
  return pid;
}

int main(int argc, char **argv)
{
  int status;
  if (argc >= 4 && strcmp(argv[1], "step") == 0) {
    long n = atol(argv[2]);
    pid_t pid = start(argv + 3, 1);
    waitpid(pid, &status, 0); /* the exec's trap */
    double t0 = now_ms();
    long done = 0;
    for (; done < n; done++) {
      if (ptrace(PTRACE_SINGLESTEP, pid, 0, 0) < 0)
        break;
      if (waitpid(pid, &status, 0) < 0 || !WIFSTOPPED(status))
        break;
    }
    double t1 = now_ms();
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    printf("steps %ld ms %.1f\n", done, t1 - t0);
    return done == n ? 0 : 1;
  }
  if (argc >= 3 && strcmp(argv[1], "time") == 0) {
    double t0 = now_ms();
    pid_t pid = start(argv + 2, 0);
    struct rusage ru;
    wait4(pid, &status, 0, &ru);
    printf("ms %.1f user %.1f sys %.1f\n", now_ms() - t0,
           ru.ru_utime.tv_sec * 1000.0 + ru.ru_utime.tv_usec / 1000.0,
           ru.ru_stime.tv_sec * 1000.0 + ru.ru_stime.tv_usec / 1000.0);
    return 0;
  }
  fprintf(stderr, "usage: vm_stepper step N PROGRAM ARGS... | time COMMAND ARGS...\n");
  return 2;
}
