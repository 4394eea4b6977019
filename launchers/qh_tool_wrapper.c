/* qh_tool_wrapper: installed under the names of host tools; runs the tool
   of the same name from the environment's directory of foreign host tools
   through the host dynamic loader, replacing itself with the loader.  */

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "launchers/launcher-util.h"

#define LOADER "/quillhaven/host_shared/lib/ld.so"
#define LIBRARY_PATH "/quillhaven/host_shared/lib/"
#define DEFAULT_TOOL_DIR "/quillhaven/tools/alien_bin"

static void fail(const char *subject)
{
  fprintf(stderr, "qh_tool_wrapper (%s): %s\n", subject, strerror(errno));
  exit(1);
}

int main(int argc, char **argv)
{
  const char *dir = getenv("QHVN_ALIEN_TOOL_DIR");
  char *name, *tool;
  char **args;

  if (argc < 1 || !argv[0] || !*argv[0]) {
    errno = EINVAL;
    fail("no invocation name");
  }
  if (!dir)
    dir = DEFAULT_TOOL_DIR;
  name = invoked_name(argv[0]);
  if (!name)
    fail(argv[0]);
  tool = malloc(strlen(dir) + 1 + strlen(name) + 1);
  /* loader, option, library path, tool, ARGs, end */
  args = malloc((4 + (size_t)argc) * sizeof *args);
  if (!tool || !args)
    fail(name);
  sprintf(tool, "%s/%s", dir, name);

  args[0] = (char *)LOADER;
  args[1] = (char *)"--library-path";
  args[2] = (char *)LIBRARY_PATH;
  args[3] = tool;
  for (int i = 1; i < argc; i++)
    args[3 + i] = argv[i];
  args[3 + argc] = NULL;

  execv(LOADER, args);
  fail(tool);
  return 1;
}
