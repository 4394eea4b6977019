// Demangling throughput: reads a list of names (one a line), demangles the
// whole list REPEAT times in this process and reports names per second.
// Under callgrind, REPEAT 1 gives the instructions of one pass (the reading
// of the list is a small, fixed part).
//
// usage: demangle-bench [-k] NAMES-FILE [REPEAT]
//   -k  the options kiv's symbol reader passes (parameters, ANSI
//       qualifiers, no result type of template functions) instead of
//       parameters and ANSI qualifiers alone

#include "utility/cplus-dem.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
  int options = DEMANGLE_PARAMS | DEMANGLE_ANSI;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "-k") == 0) {
    options |= DEMANGLE_RET_DROP;
    ++arg;
  }
  if (arg >= argc) {
    std::fprintf(stderr, "usage: demangle-bench [-k] NAMES-FILE [REPEAT]\n");
    return 2;
  }
  std::ifstream in(argv[arg]);
  if (!in) {
    std::fprintf(stderr, "demangle-bench: cannot read %s\n", argv[arg]);
    return 1;
  }
  int repeat = arg + 1 < argc ? std::atoi(argv[arg + 1]) : 5;
  if (repeat < 1)
    repeat = 1;
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);)
    if (!line.empty())
      names.push_back(line);

  size_t demangled = 0;
  size_t bytes = 0;
  auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < repeat; ++r) {
    for (const std::string &n : names) {
      char *out = cplus_demangle(n.c_str(), options);
      if (out) {
        ++demangled;
        bytes += std::strlen(out);
        std::free(out);
      }
    }
  }
  std::chrono::duration<double> secs = std::chrono::steady_clock::now() - start;
  double total = static_cast<double>(names.size()) * repeat;
  std::printf("names: %zu x %d; demangled: %zu; output bytes: %zu\n", names.size(), repeat,
              demangled / repeat, bytes / repeat);
  std::printf("in-process: %.3f s, %.0f names/s\n", secs.count(), total / secs.count());
  return 0;
}
