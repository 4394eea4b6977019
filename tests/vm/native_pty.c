/* Runs a program on a new pseudo-terminal, in a session of its own with
   the terminal as its controlling terminal, and drives it from a file of
   steps (busybox has no "script" or "expect"):

     expect TEXT   read until TEXT appears in what came since the last
                   expect (a timeout ends the run)
     until FILE TEXT
                   copy what comes until the file FILE holds TEXT (a
                   program on a terminal of its own writes there)
     send TEXT     type TEXT and a newline
     intr          type the interrupt character (^C)
     sleep MS      wait MS milliseconds, copying what comes

   A step waits at most ten minutes: the program may run in a guest that
   an emulator runs many times slower on a busy host.

   Everything the program writes is copied to standard output; the run
   ends with "@@PTY-EXIT STATUS@@" (the wait status in hexadecimal) or
   "@@PTY-TIMEOUT TEXT@@".

   usage: native_pty STEPS PROGRAM ARGS... */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static const long STEP_MS = 600000;

static int master;
static char seen[65536];
static size_t seen_len;

static long now_ms(void)
{
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000;
}

/* Copies what the program writes for up to MS milliseconds, or until
   UNTIL (when not null) has been seen.  Returns 0 on EOF. */
static int pump(long ms, const char *until)
{
  long end = now_ms() + ms;
  for (;;) {
    if (until && memmem(seen, seen_len, until, strlen(until)))
      return 1;
    long left = end - now_ms();
    if (left <= 0)
      return 1;
    struct pollfd p = {master, POLLIN, 0};
    int n = poll(&p, 1, (int)left);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      continue;
    char buf[4096];
    ssize_t got = read(master, buf, sizeof buf);
    if (got <= 0)
      return 0;
    fwrite(buf, 1, (size_t)got, stdout);
    fflush(stdout);
    if (seen_len + (size_t)got > sizeof seen)
      seen_len = 0;
    memcpy(seen + seen_len, buf, (size_t)got);
    seen_len += (size_t)got;
  }
}

/* Whether FILE comes to hold TEXT within MS milliseconds; what the program
   writes meanwhile is copied. */
static int file_holds(const char *file, const char *text, long ms)
{
  long end = now_ms() + ms;
  static char buf[65536];
  for (;;) {
    FILE *f = fopen(file, "r");
    if (f) {
      size_t n = fread(buf, 1, sizeof buf, f);
      fclose(f);
      if (memmem(buf, n, text, strlen(text)))
        return 1;
    }
    if (now_ms() > end)
      return 0;
    pump(50, NULL);
  }
}

static void type(const char *text, size_t len)
{
  while (len > 0) {
    ssize_t n = write(master, text, len);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      perror("native_pty: write");
      exit(2);
    }
    text += n;
    len -= (size_t)n;
  }
}

int main(int argc, char **argv)
{
  if (argc < 3) {
    fprintf(stderr, "usage: native_pty STEPS PROGRAM ARGS...\n");
    return 2;
  }
  FILE *steps = fopen(argv[1], "r");
  if (!steps) {
    perror(argv[1]);
    return 2;
  }
  master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) < 0 || unlockpt(master) < 0) {
    perror("native_pty: pty");
    return 2;
  }
  const char *slave_name = ptsname(master);
  pid_t pid = fork();
  if (pid < 0) {
    perror("native_pty: fork");
    return 2;
  }
  if (pid == 0) {
    setsid();
    int slave = open(slave_name, O_RDWR);
    if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) < 0) {
      perror(slave_name);
      _exit(126);
    }
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2)
      close(slave);
    close(master);
    execv(argv[2], argv + 2);
    perror(argv[2]);
    _exit(127);
  }

  char line[1024];
  while (fgets(line, sizeof line, steps)) {
    line[strcspn(line, "\n")] = 0;
    if (strncmp(line, "expect ", 7) == 0) {
      seen_len = 0;
      pump(STEP_MS, line + 7);
      if (!memmem(seen, seen_len, line + 7, strlen(line + 7))) {
        printf("\n@@PTY-TIMEOUT %s@@\n", line + 7);
        kill(-pid, SIGKILL);
        waitpid(pid, NULL, 0);
        return 1;
      }
      /* What follows the match counts for the next expect. */
      char *at = memmem(seen, seen_len, line + 7, strlen(line + 7)) + strlen(line + 7);
      seen_len -= (size_t)(at - seen);
      memmove(seen, at, seen_len);
    } else if (strncmp(line, "until ", 6) == 0) {
      char *file = line + 6, *text = strchr(file, ' ');
      if (text == NULL) {
        fprintf(stderr, "native_pty: bad step: %s\n", line);
        kill(-pid, SIGKILL);
        return 2;
      }
      *text++ = 0;
      if (!file_holds(file, text, STEP_MS)) {
        printf("\n@@PTY-TIMEOUT %s in %s@@\n", text, file);
        kill(-pid, SIGKILL);
        waitpid(pid, NULL, 0);
        return 1;
      }
    } else if (strncmp(line, "send ", 5) == 0) {
      type(line + 5, strlen(line + 5));
      type("\n", 1);
    } else if (strcmp(line, "intr") == 0) {
      type("\003", 1);
    } else if (strncmp(line, "sleep ", 6) == 0) {
      pump(atol(line + 6), NULL);
    } else if (line[0] && line[0] != '#') {
      fprintf(stderr, "native_pty: bad step: %s\n", line);
      kill(-pid, SIGKILL);
      return 2;
    }
  }
  /* The program's last words, then its status. */
  int status = 0;
  long end = now_ms() + STEP_MS;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (now_ms() > end) {
      printf("\n@@PTY-TIMEOUT exit@@\n");
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      return 1;
    }
    if (!pump(100, NULL))
      usleep(20000);
  }
  pump(200, NULL);
  printf("\n@@PTY-EXIT %x@@\n", status);
  return 0;
}
