/* userchroot: run through sudo, changes the root directory, takes on the
   ids of the user who invoked sudo, names that user in USER and LOGNAME,
   puts the environment's preload library into LD_PRELOAD and replaces
   itself with the program.

   The supplementary groups are read from the group file inside the new
   root by this program itself rather than through the C library's group
   database: the database would load the name-service modules of the
   user-chosen root while the process is still root.  */

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#define FAIL_STATUS 255
#define PRELOAD_LIBRARY "/quillhaven/tools/lib/libqh.so.0"
#define GROUP_FILE "/etc/group"

extern char **environ;

static void usage(const char *progname)
{
  fprintf(stderr, "usage: sudo %s   /absolute-path  path/program\n", progname);
  fputs("  See 'man chroot'.  This is a version that can be run sudo root\n"
        "  as it restores real user ID before running the program.\n"
        "  Path to the program should be relative to first path!\n",
        stderr);
  exit(FAIL_STATUS);
}

/* Reports the current error ("ERROR: system text"), then LINE when given,
   and ends the launcher.  */
static void fail(const char *line)
{
  perror("ERROR");
  if (line)
    fputs(line, stderr);
  exit(FAIL_STATUS);
}

/* Reads an id from variable NAME: a whole number in C notation (decimal,
   0 octal, 0x hexadecimal) that a uid_t or gid_t can hold.  The all-ones
   value is refused: the kernel takes it to mean "leave unchanged".  */
static unsigned long read_id(const char *name)
{
  const char *text = getenv(name);
  char *end;
  long value;

  errno = 0;
  if (text && *text) {
    value = strtol(text, &end, 0);
    if (errno == 0 && *end == '\0' && value >= 0 && (unsigned long)value < (unsigned long)(uid_t)-1)
      return (unsigned long)value;
  }
  fprintf(stderr, "ERROR: %s is missing or not a valid id: %s\n", name, text ? text : "(unset)");
  exit(FAIL_STATUS);
}

/* True when USER is listed in MEMBERS, a comma-separated list.  */
static int is_member(const char *members, const char *user)
{
  size_t len = strlen(user);
  const char *p = members;
  while (*p) {
    const char *end = strchr(p, ',');
    size_t n = end ? (size_t)(end - p) : strlen(p);
    if (n == len && strncmp(p, user, len) == 0)
      return 1;
    if (!end)
      break;
    p = end + 1;
  }
  return 0;
}

/* Parses one group line "name:password:gid:members" and returns its gid
   when USER is a member, or -1.  Malformed lines are skipped.  */
static long member_gid(char *line, const char *user)
{
  char *fields[4];
  char *p = line;
  char *end;
  unsigned long gid;

  line[strcspn(line, "\n")] = '\0';
  for (int i = 0; i < 4; i++) {
    fields[i] = p;
    p = strchr(p, ':');
    if (!p && i < 3)
      return -1;
    if (p)
      *p++ = '\0';
  }
  errno = 0;
  gid = strtoul(fields[2], &end, 10);
  if (errno || end == fields[2] || *end || gid >= (gid_t)-1)
    return -1;
  return is_member(fields[3], user) ? (long)gid : -1;
}

/* Opens the group file of the new root, which may only be trusted when no
   user other than root could have written it; otherwise the invoking user
   could name any group of the host.  Returns null with no such file or an
   untrusted one, and ends the launcher on any other failure.  */
static FILE *open_group_file(void)
{
  struct stat st;
  FILE *f;
  int fd = open(GROUP_FILE, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT)
      return NULL;
    fail(NULL);
  }
  if (fstat(fd, &st) != 0)
    fail(NULL);
  if (!S_ISREG(st.st_mode) || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH))) {
    fprintf(stderr, "WARNING: ignoring " GROUP_FILE " of the new root: "
                    "not a regular file writable by root alone\n");
    close(fd);
    return NULL;
  }
  f = fdopen(fd, "r");
  if (!f)
    fail(NULL);
  return f;
}

/* Sets the supplementary groups of USER: GID first, then every group of the
   new root's group file that lists USER as a member.  A failure is one
   error report.  */
static void set_groups(const char *user, gid_t gid)
{
  long max = sysconf(_SC_NGROUPS_MAX);
  size_t limit = max > 0 ? (size_t)max : NGROUPS_MAX;
  gid_t *groups = malloc(limit * sizeof *groups);
  size_t n = 0;
  char *line = NULL;
  size_t cap = 0;
  FILE *f;

  if (!groups)
    fail(NULL);
  groups[n++] = gid;
  f = open_group_file();
  while (f && n < limit && getline(&line, &cap, f) >= 0) {
    long g = member_gid(line, user);
    int seen = 0;
    for (size_t i = 0; g >= 0 && i < n; i++)
      seen |= groups[i] == (gid_t)g;
    if (g >= 0 && !seen)
      groups[n++] = (gid_t)g;
  }
  if (f && ferror(f))
    fail(NULL);
  if (f)
    fclose(f);
  free(line);
  if (setgroups(n, groups) != 0)
    fail(NULL);
  free(groups);
}

static void set_variable(const char *name, const char *value)
{
  if (setenv(name, value, 1) != 0)
    fail(NULL);
}

int main(int argc, char **argv)
{
  const char *progname = argc > 0 && argv[0] && *argv[0] ? argv[0] : "userchroot";
  const char *root, *user;
  uid_t uid;
  gid_t gid;

  if (argc < 3 || argv[1][0] != '/')
    usage(progname);
  root = argv[1];

  if (chdir(root) != 0) {
    perror("ERROR");
    fprintf(stderr, "chdir(%s)\n", root);
    exit(FAIL_STATUS);
  }
  if (chroot(root) != 0) {
    perror("ERROR");
    fprintf(stderr, "chroot(%s)\n", root);
    exit(FAIL_STATUS);
  }

  uid = (uid_t)read_id("SUDO_UID");
  gid = (gid_t)read_id("SUDO_GID");
  user = getenv("SUDO_USER");
  /* Without the user's name its groups cannot be set: that step's one
     error report.  */
  if (!user || !*user) {
    errno = EINVAL;
    fail(NULL);
  }
  set_groups(user, gid);
  if (setgid(gid) != 0)
    fail("ERROR: setgid()\n");
  if (setuid(uid) != 0)
    fail("ERROR: setuid()\n");

  set_variable("USER", user);
  set_variable("LOGNAME", user);
  set_variable("LD_PRELOAD", PRELOAD_LIBRARY);

  execve(argv[2], argv + 2, environ);
  perror("ERROR");
  fprintf(stderr, "ERROR: execve(%s, %s..., %s...)\n", argv[2], argv[2],
          environ && environ[0] ? environ[0] : "(null)");
  exit(FAIL_STATUS);
}
