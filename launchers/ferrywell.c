/* ferrywell: runs a program built for a foreign processor through the
   configured CPU-transparency method program (the remote shell qhrsh or an
   emulator), forwards termination signals to it, logs the run and exits with
   the program's status.  Every failure of the runner itself exits with 126,
   the status a shell uses for a command it found but cannot execute.

   The runner is linked statically so that it works as the interpreter of
   foreign programs in any root, whatever shared libraries that root has.  */

#define _GNU_SOURCE
#include <ctype.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define FAIL_STATUS 126
#define CONFIG_PATH "/targets/links/quillhaven.config"
#define VERSION_PATH "/quillhaven/etc/quillhaven-version"
#define LINE_SIZE 1024
#define SHEBANG_LINE_SIZE 4096

static const char *progname = "ferrywell";
static FILE *logfile;
static volatile pid_t child_pid = -1;

/* When the run started; the start line of the log is stamped with it.  */
static struct timeval start_time;

/* Prints "PROGNAME: SUBJECT: system error" (or without a subject) and ends
   the run.  */
static void error(const char *subject)
{
  const char *text = strerror(errno);
  if (subject)
    fprintf(stderr, "%s: %s: %s\n", progname, subject, text);
  else
    fprintf(stderr, "%s: %s\n", progname, text);
  exit(FAIL_STATUS);
}

static void *xmalloc(size_t size)
{
  void *p = malloc(size ? size : 1);
  if (!p) {
    errno = ENOMEM;
    error(NULL);
  }
  return p;
}

static char *xstrdup(const char *s)
{
  size_t n = strlen(s) + 1;
  return memcpy(xmalloc(n), s, n);
}

/* A variable counts as set when it exists and is not exactly "no".  */
static int is_set(const char *name)
{
  const char *value = getenv(name);
  return value && strcmp(value, "no") != 0;
}

static void not_set(const char *name)
{
  fprintf(stderr, "%s: %s not set\n", progname, name);
  exit(FAIL_STATUS);
}

/* The value of a variable that must be present and non-empty.  */
static const char *getenv_check(const char *name)
{
  const char *value = getenv(name);
  if (!value || !*value)
    not_set(name);
  return value;
}

/* Reads one line of STREAM into BUF, keeping at most SIZE - 1 characters;
   a '#' starts a comment that runs to the end of the line.  Returns the
   number of characters kept, or -1 when STREAM was already at its end.  */
static int read_line(FILE *stream, char *buf, size_t size)
{
  size_t kept = 0;
  int in_comment = 0;
  int c = getc(stream);
  if (c == EOF)
    return -1;
  for (; c != EOF && c != '\n'; c = getc(stream)) {
    if (c == '#')
      in_comment = 1;
    if (!in_comment && kept + 1 < size)
      buf[kept++] = (char)c;
  }
  buf[kept] = '\0';
  return (int)kept;
}

/* Adds every NAME=value line of the configuration file to the environment,
   unchanged (blanks around the '=' stay part of the name and value).  */
static void read_config(void)
{
  char line[LINE_SIZE];
  FILE *f = fopen(CONFIG_PATH, "re");
  if (!f)
    error(CONFIG_PATH);
  while (read_line(f, line, sizeof line) >= 0)
    if (strchr(line, '=') && putenv(xstrdup(line)) != 0)
      error(NULL);
  fclose(f);
}

static int system_is_098(void)
{
  char line[LINE_SIZE];
  int is_098 = 0;
  FILE *f = fopen(VERSION_PATH, "re");
  if (!f)
    return 0;
  if (read_line(f, line, sizeof line) >= 0)
    is_098 = strncmp(line, "0.9.8", 5) == 0;
  fclose(f);
  return is_098;
}

static int method_is_qhrsh(const char *method)
{
  const char *slash = strrchr(method, '/');
  const char *base = slash ? slash + 1 : method;
  return strncmp(base, "qhrsh", 5) == 0;
}

static int all_spaces(const char *s)
{
  for (; *s; s++)
    if (!isspace((unsigned char)*s))
      return 0;
  return 1;
}

/* The extra words for the method program, or NULL when there are none.  */
static const char *extra_args_value(void)
{
  const char *extra = getenv("QHVN_CPUTRANSPARENCY_EXTRA_ARGS");
  return extra && !all_spaces(extra) ? extra : NULL;
}

static const char *filter_value(void)
{
  const char *filter = getenv("QHVN_CPUTRANSPARENCY_FILTER");
  return filter && *filter ? filter : NULL;
}

/* The number of words that the extra-words and filter variables add: the
   extra words split at every single space, so doubled spaces give empty
   words, then the filter.  */
static int count_extra_args(void)
{
  int count = 0;
  const char *extra = extra_args_value();
  if (extra) {
    count = 1;
    for (; *extra; extra++)
      count += *extra == ' ';
  }
  return count + (filter_value() != NULL);
}

/* Places the extra words and the filter at ARGS, returning the next free
   position.  */
static char **insert_extra_args(char **args)
{
  const char *extra = extra_args_value();
  const char *filter = filter_value();
  if (extra) {
    char *copy = xstrdup(extra);
    char *word = copy;
    for (char *p = copy;; p++)
      if (*p == ' ' || *p == '\0') {
        int last = *p == '\0';
        *p = '\0';
        *args++ = word;
        if (last)
          break;
        word = p + 1;
      }
  }
  if (filter)
    *args++ = xstrdup(filter);
  return args;
}

/* Writes the log prefix: the time T in UTC and the runner's process id.  */
static void print_prefix(const struct timeval *t)
{
  struct tm tm;
  time_t secs = t->tv_sec;
  if (!logfile)
    return;
  gmtime_r(&secs, &tm);
  fprintf(logfile, "[%04d-%02d-%02d %02d:%02d:%02d %5d] ", tm.tm_year + 1900, tm.tm_mon + 1,
          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, (int)getpid());
}

/* Writes S with the characters that could break the one-record-per-line
   form of the log escaped: control characters, backslash and the double
   quote that closes a field.  */
static void print_escaped(const char *s)
{
  for (; *s; s++) {
    unsigned char c = (unsigned char)*s;
    switch (c) {
    case '\n': fputs("\\n", logfile); break;
    case '\r': fputs("\\r", logfile); break;
    case '\t': fputs("\\t", logfile); break;
    case '\\': fputs("\\\\", logfile); break;
    case '"': fputs("\\\"", logfile); break;
    default:
      if (c < 0x20 || c == 0x7f)
        fprintf(logfile, "\\x%02x", c);
      else
        putc(c, logfile);
    }
  }
}

static void print_field(const char *name, const char *value)
{
  fprintf(logfile, "%s: \"", name);
  print_escaped(value);
  fputs("\"", logfile);
}

/* Writes the start line of the log: the method, the directory and the
   program part of the vector joined by blanks.  The whole line is written
   at once, after everything that can fail before the fork, so a failed run
   never leaves half a line for the next run to continue.  */
static void print_cmd(const char *method, const char *pwd, char *const *cmd)
{
  if (!logfile)
    return;
  print_prefix(&start_time);
  print_field("method", method);
  fputs("  ", logfile);
  print_field("pwd", pwd);
  fputs("  cmd: \"", logfile);
  for (char *const *w = cmd; *w; w++) {
    if (w != cmd)
      putc(' ', logfile);
    print_escaped(*w);
  }
  fputs("\"\n", logfile);
  fflush(logfile);
}

/* Writes the time field: the wall-clock time from START to END.  */
static void print_time(const struct timeval *start, const struct timeval *end)
{
  long secs = (long)(end->tv_sec - start->tv_sec);
  long usecs = (long)(end->tv_usec - start->tv_usec);
  if (usecs < 0) {
    usecs += 1000000;
    secs--;
  } else if (usecs > 999999) {
    usecs -= 1000000;
    secs++;
  }
  fprintf(logfile, "time: %ld.%06ld\n", secs, usecs);
}

/* Script substitution: when the program is started as a script (its path
   repeated as the first or second argument), the method must be given the
   interpreter named on its "#!" line instead.  CMD is the program part of
   the vector, its program word first.  */
static void fix_args(char **cmd)
{
  char line[SHEBANG_LINE_SIZE];
  char magic[2];
  FILE *f;
  const char *w0 = cmd[0];
  if (!w0)
    return;
  if (!((cmd[1] && strcmp(cmd[1], w0) == 0) || (cmd[1] && cmd[2] && strcmp(cmd[2], w0) == 0)))
    return;
  f = fopen(w0, "re");
  if (!f)
    error(w0);
  if (fread(magic, 1, 2, f) < 2) {
    if (!ferror(f))
      errno = ENOEXEC;
    error(w0);
  }
  if (magic[0] == '#' && magic[1] == '!' && read_line(f, line, sizeof line) > 0) {
    char *p = line;
    char *end;
    while (*p && isspace((unsigned char)*p))
      p++;
    for (end = p; *end && !isspace((unsigned char)*end); end++)
      ;
    *end = '\0';
    if (*p)
      cmd[0] = xstrdup(p);
  }
  fclose(f);
}

/* The method options of the remote shell: the per-target configuration, or
   the target name and the user's configuration, then the directory.  Fills
   WORDS (room for 8) and returns their number.  */
static int qhrsh_options(const char **words, const char *pwd)
{
  const char *target = getenv_check("QHVN_TARGET_NAME");
  const char *user_config = getenv("_QHVN_USER_QHRSH_CONFIG");
  int n = 0;
  struct stat st;
  char *target_config = xmalloc(strlen("/targets/") + strlen(target) + strlen(".qhrsh") + 1);
  sprintf(target_config, "/targets/%s.qhrsh", target);

  if (stat(target_config, &st) == 0) {
    words[n++] = "-c";
    words[n++] = target_config;
  } else {
    if (!system_is_098())
      words[n++] = "-t";
    words[n++] = target;
    if (user_config && *user_config) {
      words[n++] = "-c";
      words[n++] = user_config;
    }
  }
  words[n++] = "-d";
  words[n++] = pwd;
  return n;
}

/* Builds the method program's argument vector from the runner's words
   ARGV[1..ARGC-1] (FILE, NAME, ARGs) and writes the start line of the log.  */
static char **build_args(const char *pwd, int argc, char **argv, const char *method)
{
  int qhrsh = method_is_qhrsh(method);
  const char *options[8];
  int n_options = 0;
  int n_program = argc >= 3 ? argc - 2 : 0;
  char **args, **p, **cmd;

  if (qhrsh && !is_set("QHVN_CPUTRANSPARENCY_NOWARN")) {
    char *resolved = realpath(argv[1], NULL);
    if (resolved && strncmp(resolved, "/tmp/", 5) == 0)
      fprintf(stderr, "Warning: Trying to execute binary from /tmp directory: %s\n", resolved);
    free(resolved);
  }
  if (qhrsh)
    n_options = qhrsh_options(options, pwd);

  args = xmalloc((size_t)(1 + n_options + count_extra_args() + n_program + 1) * sizeof *args);
  p = args;
  *p++ = xstrdup(method);
  for (int i = 0; i < n_options; i++)
    *p++ = xstrdup(options[i]);
  p = insert_extra_args(p);
  cmd = p;
  if (n_program) {
    *p++ = qhrsh ? argv[2] : argv[1];
    for (int i = 3; i < argc; i++)
      *p++ = argv[i];
  }
  *p = NULL;

  fix_args(cmd);
  print_cmd(method, pwd, cmd);
  return args;
}

static void dummy_handler(int sig)
{
  (void)sig;
}

static void kill_handler(int sig)
{
  if (child_pid > 0)
    kill(child_pid, sig);
}

static void install_handler(int sig, void (*handler)(int))
{
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(sig, &sa, NULL);
}

/* Waits for the method program, passing on the signals that arrive
   meanwhile, and returns its wait status.  */
static int wait_child(void)
{
  int status;
  while (waitpid(child_pid, &status, 0) < 0) {
    int saved = errno;
    if (saved == EINTR)
      continue;
    if (saved != ECHILD) {
      kill(child_pid, SIGTERM);
      errno = saved;
    }
    error(NULL);
  }
  return status;
}

static void log_end(int status)
{
  struct timeval end_time;
  gettimeofday(&end_time, NULL);
  if (!logfile)
    return;
  print_prefix(&end_time);
  if (WIFEXITED(status))
    fprintf(logfile, "rc: %d  ", WEXITSTATUS(status));
  else {
    const char *desc = strsignal(WTERMSIG(status));
    print_field("signal", desc ? desc : "unknown signal");
    fputs("  ", logfile);
  }
  print_time(&start_time, &end_time);
  fflush(logfile);
}

int main(int argc, char **argv)
{
  const char *inherited_method, *method, *log_path;
  char *pwd;
  char **args;
  int status;

  if (argc > 0 && argv[0] && *argv[0])
    progname = argv[0];
  if (argc < 2) {
    fprintf(stderr, "Usage: %s command [args]\n", progname);
    return FAIL_STATUS;
  }
  if (is_set("QHVN_DISABLE_CPUTRANSPARENCY")) {
    fprintf(stderr, "%s: cannot execute binary file\n", argv[1]);
    return FAIL_STATUS;
  }

  inherited_method = getenv("QHVN_CPUTRANSPARENCY_METHOD");
  if (inherited_method)
    inherited_method = xstrdup(inherited_method);
  read_config();

  log_path = getenv("QHVN_CPUTRANSPARENCY_LOG");
  if (log_path && !*log_path)
    log_path = NULL;
  if (is_set("QHVN_CPUTRANSPARENCY_VERBOSE"))
    fprintf(stderr, "\n ### INFO ###  CPU-Transparency!  See %s for details!\n",
            log_path ? log_path : "(null)");
  if (log_path && !(logfile = fopen(log_path, "ae")))
    error(log_path);

  pwd = get_current_dir_name();
  if (!pwd)
    error(NULL);
  gettimeofday(&start_time, NULL);

  /* An inherited method wins even when empty, but an empty name cannot be
     executed: it is reported like a missing one.  */
  method = inherited_method ? inherited_method : getenv_check("QHVN_CPUTRANSPARENCY_METHOD");
  if (!*method)
    not_set("QHVN_CPUTRANSPARENCY_METHOD");
  method = xstrdup(method);
  args = build_args(pwd, argc, argv, method);

  install_handler(SIGCHLD, dummy_handler);
  install_handler(SIGTERM, kill_handler);
  install_handler(SIGHUP, kill_handler);
  install_handler(SIGINT, kill_handler);

  /* The method program can start, and a user can signal the runner, before
     fork returns here: the signals to pass on wait, blocked, until the
     child's pid is known, so none of them is lost.  */
  sigset_t forwarded, saved_mask;
  sigemptyset(&forwarded);
  sigaddset(&forwarded, SIGTERM);
  sigaddset(&forwarded, SIGHUP);
  sigaddset(&forwarded, SIGINT);
  sigprocmask(SIG_BLOCK, &forwarded, &saved_mask);
  pid_t pid = fork();
  if (pid < 0)
    error(NULL);
  if (pid == 0) {
    sigprocmask(SIG_SETMASK, &saved_mask, NULL);
    execvp(method, args);
    error(method);
  }
  child_pid = pid;
  sigprocmask(SIG_SETMASK, &saved_mask, NULL);

  status = wait_child();
  log_end(status);
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  return FAIL_STATUS;
}
