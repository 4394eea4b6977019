// Test driver: reads names (one a line) from the standard input or the
// arguments and prints each one demangled, or the name itself when it does
// not demangle.  Options: -s STYLE (a style key), -p (no parameters),
// -a (no ANSI qualifiers), -v (verbose abbreviations), -t (accept bare
// types), -j (java_demangle_v3), -n (print "(null)" for failures).

#include "utility/cp-demangle.h"
#include "utility/cplus-dem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

int options = DEMANGLE_PARAMS | DEMANGLE_ANSI;
bool java = false;
bool show_null = false;

void demangle_one(const std::string &name)
{
  char *out = java ? java_demangle_v3(name.c_str()) : cplus_demangle(name.c_str(), options);
  if (out)
    std::fputs(out, stdout);
  else if (show_null)
    std::fputs("(null)", stdout);
  else
    std::fputs(name.c_str(), stdout);
  std::fputc('\n', stdout);
  std::free(out);
}

int usage()
{
  std::fprintf(stderr,
               "usage: demangle-driver [-s style] [-p] [-a] [-v] [-t] [-j] [-n] [name...]\n");
  return 2;
}

} // namespace

int main(int argc, char **argv)
{
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1]; ++i) {
    const char *a = argv[i];
    if (std::strcmp(a, "-s") == 0 && i + 1 < argc) {
      demangling_styles st = cplus_demangle_name_to_style(argv[++i]);
      if (st == unknown_demangling) {
        std::fprintf(stderr, "demangle-driver: unknown style \"%s\"\n", argv[i]);
        return 2;
      }
      cplus_demangle_set_style(st);
    } else if (std::strcmp(a, "-p") == 0)
      options &= ~DEMANGLE_PARAMS;
    else if (std::strcmp(a, "-a") == 0)
      options &= ~DEMANGLE_ANSI;
    else if (std::strcmp(a, "-v") == 0)
      options |= DEMANGLE_VERBOSE;
    else if (std::strcmp(a, "-t") == 0)
      options |= DEMANGLE_TYPES;
    else if (std::strcmp(a, "-j") == 0)
      java = true;
    else if (std::strcmp(a, "-n") == 0)
      show_null = true;
    else
      return usage();
  }
  if (i < argc) {
    for (; i < argc; ++i)
      demangle_one(argv[i]);
    return 0;
  }
  std::string line;
  while (std::getline(std::cin, line))
    demangle_one(line);
  return 0;
}
