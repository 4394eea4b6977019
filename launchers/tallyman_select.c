/* tallyman_select: installed under the names of the tallyman build tools;
   runs the version of the tool that its invoked name asks for (or the
   default version), replacing itself with it.  */

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "launchers/launcher-util.h"

#define PATH_SIZE 4096
#define DEFAULT_VERSION "1.8"

/* Searched in this order: the first that occurs in the name decides.  */
static const char *const versions[] = {"1.4", "1.7", "1.8", "1.9"};

static void fail(const char *subject, const char *text)
{
  fprintf(stderr, "tallyman_select (%s): %s\n", subject, text);
  exit(1);
}

/* The version text of NAME: the rest of the name from the first known
   version in it, or null when it holds none.  */
static const char *version_of(const char *name)
{
  for (size_t i = 0; i < sizeof versions / sizeof versions[0]; i++) {
    const char *found = strstr(name, versions[i]);
    if (found)
      return found;
  }
  return NULL;
}

int main(int argc, char **argv)
{
  char path[PATH_SIZE];
  const char *version;
  char **args;
  char *name;
  int len;

  if (argc < 1 || !argv[0] || !*argv[0])
    fail("no invocation name", strerror(EINVAL));
  name = invoked_name(argv[0]);
  if (!name)
    fail(argv[0], strerror(ENOMEM));
  version = version_of(name);
  if (!version)
    version = getenv("QHVN_DEFAULT_TALLYMAN");
  if (!version)
    version = DEFAULT_VERSION;

  len =
      snprintf(path, sizeof path, "/quillhaven/tools/autotools/tallyman-%s/bin/%s", version, name);
  if (len < 0 || (size_t)len >= sizeof path)
    fail(name, "program path too long");

  args = malloc((size_t)(argc + 1) * sizeof *args);
  if (!args)
    fail(path, strerror(ENOMEM));
  args[0] = path;
  for (int i = 1; i < argc; i++)
    args[i] = argv[i];
  args[argc] = NULL;

  execv(path, args);
  fail(path, strerror(errno));
  return 1;
}
