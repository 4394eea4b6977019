// The MI option scanner.

#include "debugger/front/mi/mi-getopt.h"

#include <cstring>

#include "debugger/base/utils.h"

int mi_getopt(const char *prefix, int argc, char **argv, const mi_option *opts, int *optind,
              char **optarg)
{
  if (*optind < 0 || *optind > argc)
    internal_error("mi/mi-getopt", __LINE__, "mi_getopt_long: optind out of bounds");
  if (*optind == argc)
    return -1;
  char *arg = argv[*optind];
  if (strcmp(arg, "--") == 0) {
    *optind += 1;
    *optarg = nullptr;
    return -1;
  }
  if (arg[0] != '-') {
    *optarg = nullptr;
    return -1;
  }
  for (const mi_option *opt = opts; opt != nullptr && opt->name != nullptr; opt++) {
    if (strcmp(opt->name, arg + 1) != 0)
      continue;
    if (opt->arg_p) {
      if (*optind + 2 > argc)
        error("%s: Option %s requires an argument", prefix, arg);
      *optarg = argv[*optind + 1];
      *optind += 2;
    } else {
      *optarg = nullptr;
      *optind += 1;
    }
    return opt->index;
  }
  error("%s: Unknown option ``%s''", prefix, arg + 1);
}

int mi_valid_noargs(const char *prefix, int argc, char **argv)
{
  int optind = 0;
  char *optarg;
  static const mi_option opts[] = {{nullptr, 0, 0}};
  return mi_getopt(prefix, argc, argv, opts, &optind, &optarg) == -1;
}
