// Writes a small two-thread i386 core file (status, floating-point, extended
// floating-point, process and auxiliary-vector notes, one load segment) to
// the path given; the fuzz target starts from it.

#include <cstdio>

#include "tests/kox/core_builder.h"

int main(int argc, char **argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  coreb::core c;
  c.notes = coreb::notes_of({{"CORE", 1, coreb::prstatus(11, 101, 0x1000)},
                             {"CORE", 2, coreb::bytes(108, 0x5a)},
                             {"LINUX", 0x46e62b7f, coreb::bytes(512, 0x33)},
                             {"CORE", 3, coreb::prpsinfo("prog", "./prog -x ")},
                             {"CORE", 6, coreb::bytes(48, 0x11)},
                             {"CORE", 1, coreb::prstatus(6, 102, 0x2000)}});
  c.loads = {{0x8048000, coreb::bytes(64, 0x90)}};
  coreb::bytes out = c.build();
  std::FILE *f = std::fopen(argv[1], "wb");
  if (f == nullptr || std::fwrite(out.data(), 1, out.size(), f) != out.size() ||
      std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
