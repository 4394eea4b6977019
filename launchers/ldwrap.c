/* ldwrap: installed as the linker; runs the real linker ld_orig, or
   ld_fake_native when QHVN_LD_FAKE_NATIVE exists, from the directory of its
   own executable, with its own argument vector unchanged.  */

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define EXE_LINK "/proc/self/exe"
#define EXE_PATH_SIZE 1024

extern char **environ;

int main(int argc, char **argv)
{
  const char *name = getenv("QHVN_LD_FAKE_NATIVE") ? "ld_fake_native" : "ld_orig";
  char exe[EXE_PATH_SIZE];
  char *slash, *path;
  size_t dir_len;
  ssize_t n;

  (void)argc;
  n = readlink(EXE_LINK, exe, sizeof exe);
  if (n < 0) {
    fprintf(stderr, "ldwrap: cannot read %s: %s\n", EXE_LINK, strerror(errno));
    return 1;
  }
  /* A path that fills the buffer may have been cut: never run a cut path.  */
  if ((size_t)n >= sizeof exe) {
    fprintf(stderr, "ldwrap: the path of %s is longer than %d characters\n", EXE_LINK,
            EXE_PATH_SIZE - 1);
    return 1;
  }
  exe[n] = '\0';
  slash = strrchr(exe, '/');
  dir_len = slash ? (size_t)(slash - exe) + 1 : 0;

  path = malloc(dir_len + strlen(name) + 1);
  if (!path) {
    perror("Out of memory");
    return 1;
  }
  memcpy(path, exe, dir_len);
  strcpy(path + dir_len, name);

  execve(path, argv, environ);
  fprintf(stderr, "Error executing program '%s': %s\n", path, strerror(errno));
  return 1;
}
