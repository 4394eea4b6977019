/* qh_alien: runs a host program through the environment's own host dynamic
   loader, so that it finds its shared libraries in the environment's host
   library directory.  A linker is also handed the caller's library search
   paths and the standard library directories.  The launcher replaces itself
   with the loader.  */

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define FAIL_STATUS 245
#define LOADER "/quillhaven/host_shared/lib/ld.so"
#define DEFAULT_LIBRARY_PATH "/quillhaven/host_shared/lib/"

static const char *const linker_path_vars[] = {"LD_LIBRARY_PATH", "LD_RUN_PATH"};
static const char *const linker_lib_options[] = {"-L/usr/local/lib", "-L/lib", "-L/usr/lib"};

#define N_ELEMENTS(a) (sizeof(a) / sizeof(a)[0])

/* True when the last component of PROGRAM ends with "ld".  */
static int names_linker(const char *program)
{
  const char *slash = strrchr(program, '/');
  const char *base = slash ? slash + 1 : program;
  size_t len = strlen(base);
  return len >= 2 && strcmp(base + len - 2, "ld") == 0;
}

/* True when one of the ARGS already gives the linker a run path.  */
static int has_rpath_option(char **args)
{
  for (; *args; args++)
    if (strncmp(*args, "-rpath", 6) == 0)
      return 1;
  return 0;
}

static void out_of_memory(const char *progname)
{
  fprintf(stderr, "%s: %s\n", progname, strerror(ENOMEM));
  exit(FAIL_STATUS);
}

int main(int argc, char **argv)
{
  const char *progname = argc > 0 && argv[0] && *argv[0] ? argv[0] : "qh_alien";
  const char *program, *library_path;
  char **args, **p;
  int linker, add_rpath_links;

  if (argc < 2) {
    fprintf(stderr, "Usage: %s PROGRAM [ARG ...]\n", progname);
    return FAIL_STATUS;
  }
  program = argv[1];
  linker = names_linker(program);
  add_rpath_links = linker && !has_rpath_option(argv + 2);
  library_path = getenv("QHALIEN_LIBRARY_PATH");
  if (!library_path)
    library_path = DEFAULT_LIBRARY_PATH;

  /* loader, option, path, program, rpath pairs, ARGs, -L options, end */
  args = malloc((4 + 2 * N_ELEMENTS(linker_path_vars) + (size_t)(argc - 2) +
                 N_ELEMENTS(linker_lib_options) + 1) *
                sizeof *args);
  if (!args)
    out_of_memory(progname);
  p = args;
  *p++ = (char *)LOADER;
  *p++ = (char *)"--library-path";
  *p++ = (char *)library_path;
  *p++ = (char *)program;
  for (size_t i = 0; add_rpath_links && i < N_ELEMENTS(linker_path_vars); i++) {
    const char *value = getenv(linker_path_vars[i]);
    if (!value)
      continue;
    *p++ = (char *)"-rpath-link";
    if (!(*p++ = strdup(value)))
      out_of_memory(progname);
  }
  for (int i = 2; i < argc; i++)
    *p++ = argv[i];
  for (size_t i = 0; linker && i < N_ELEMENTS(linker_lib_options); i++)
    *p++ = (char *)linker_lib_options[i];
  *p = NULL;

  execv(LOADER, args);
  fprintf(stderr, "qh_alien (running %s): %s\n", program, strerror(errno));
  return FAIL_STATUS;
}
