/* Stands in for every program that the launchers start (loaders, linkers,
   method programs, tools).  It writes one JSON record of how it was started
   to its standard output: its executable's path, argument vector, working
   directory, ids, supplementary groups and environment.  Built for the host
   and statically, so it runs in any test root and is started directly by
   the kernel even when the launcher under test runs under an emulator.

   Variables that shape its end, for the tests of the runner:
     REC_EXIT=N     exit with status N
     REC_SIGNAL=N   end by signal N after writing the record
     REC_PAUSE=1    wait for a signal after writing the record
     REC_SIGNAL_PARENT=N  send signal N to the parent first thing, before
                    the record (a user signalling a runner whose method
                    has only just started), then wait for a signal
     REC_SLEEP_MS=N sleep N milliseconds before ending
     REC_EXEC_NOARGS=PATH  instead of recording, execute PATH with an empty
                    argument vector (no program name at all)  */

#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static void put_string(FILE *out, const char *s)
{
  putc('"', out);
  for (; *s; s++) {
    unsigned char c = (unsigned char)*s;
    if (c == '"' || c == '\\')
      fprintf(out, "\\%c", c);
    else if (c < 0x20 || c >= 0x7f)
      fprintf(out, "\\u%04x", c);
    else
      putc(c, out);
  }
  putc('"', out);
}

static void put_strings(FILE *out, const char *key, char **v)
{
  fprintf(out, "\"%s\": [", key);
  for (int i = 0; v && v[i]; i++) {
    if (i)
      fputs(", ", out);
    put_string(out, v[i]);
  }
  fputs("]", out);
}

static void record(int argc, char **argv)
{
  char cwd[4096];
  char exe[4096];
  ssize_t exe_len = readlink("/proc/self/exe", exe, sizeof exe - 1);
  gid_t groups[256];
  int n = getgroups(256, groups);
  FILE *out = stdout;

  (void)argc;
  exe[exe_len > 0 ? exe_len : 0] = '\0';
  fputs("{\"exe\": ", out);
  put_string(out, exe);
  fputs(", ", out);
  put_strings(out, "argv", argv);
  fputs(", \"cwd\": ", out);
  put_string(out, getcwd(cwd, sizeof cwd) ? cwd : "?");
  fprintf(out, ", \"uid\": %u, \"euid\": %u, \"gid\": %u, \"egid\": %u", (unsigned)getuid(),
          (unsigned)geteuid(), (unsigned)getgid(), (unsigned)getegid());
  fputs(", \"groups\": [", out);
  for (int i = 0; i < n; i++)
    fprintf(out, "%s%u", i ? ", " : "", (unsigned)groups[i]);
  fputs("], ", out);
  put_strings(out, "env", environ);
  fputs("}\n", out);
  fflush(out);
}

int main(int argc, char **argv)
{
  const char *noargs = getenv("REC_EXEC_NOARGS");
  const char *value;

  if (noargs) {
    char *empty[] = {NULL};
    unsetenv("REC_EXEC_NOARGS");
    execve(noargs, empty, environ);
    perror("recorder: execve");
    return 99;
  }
  if ((value = getenv("REC_SIGNAL_PARENT"))) {
    kill(getppid(), atoi(value));
    pause();
  }
  record(argc, argv);
  if ((value = getenv("REC_SLEEP_MS"))) {
    long ms = atol(value);
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
  }
  if ((value = getenv("REC_PAUSE")))
    pause();
  if ((value = getenv("REC_SIGNAL"))) {
    signal(atoi(value), SIG_DFL);
    raise(atoi(value));
  }
  if ((value = getenv("REC_EXIT")))
    return atoi(value);
  return 0;
}
