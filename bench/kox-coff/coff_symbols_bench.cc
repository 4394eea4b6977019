// Times reading the symbol table of a PE image through the library: open,
// recognise, canonicalise every symbol and look up each symbol's section,
// repeated N times.  Prints the symbol count and the best and mean wall
// times in milliseconds.
//
//   coff_symbols_bench IMAGE [REPEATS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kox/kox.h"

int main(int argc, char **argv)
{
  if (argc < 2) {
    fprintf(stderr, "usage: coff_symbols_bench IMAGE [REPEATS]\n");
    return 2;
  }
  const int repeats = argc > 2 ? atoi(argv[2]) : 5;
  double best = 1e30, total = 0;
  long count = 0;
  size_t checksum = 0;
  for (int r = 0; r < repeats; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    kox *abfd = kox_openr(argv[1], "efi-app-ia32");
    if (abfd == nullptr || !kox_check_format(abfd, kox_object)) {
      fprintf(stderr, "coff_symbols_bench: %s: %s\n", argv[1], kox_errmsg(kox_get_error()));
      return 1;
    }
    long need = kox_get_symtab_upper_bound(abfd);
    if (need < 0) {
      fprintf(stderr, "coff_symbols_bench: symbols: %s\n", kox_errmsg(kox_get_error()));
      return 1;
    }
    std::vector<kox_symbol *> syms(static_cast<size_t>(need) / sizeof(kox_symbol *) + 1);
    count = kox_canonicalize_symtab(abfd, syms.data());
    for (long i = 0; i < count; ++i)
      checksum +=
          syms[static_cast<size_t>(i)]->value + (syms[static_cast<size_t>(i)]->section != nullptr);
    kox_close(abfd);
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    best = ms < best ? ms : best;
    total += ms;
  }
  printf("symbols %ld best %.1f ms mean %.1f ms (checksum %zu)\n", count, best, total / repeats,
         checksum);
  return 0;
}
