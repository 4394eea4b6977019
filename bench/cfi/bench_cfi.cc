// Times the call-frame-information reader on real libraries: reading
// ".eh_frame" and ".debug_frame", building the FDE index, looking up the
// start (and the last address) of every FDE through the index and, for
// comparison, through a walk of the FDE list, and running every FDE's
// programs to its end.  Each figure is the best of several rounds.
//
// usage: bench_cfi FILE...

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "debugger/symbols/readers/dwarf2/dwarf2-cfi.h"
#include "kox/kox.h"
#include "tests/support/kox-open.h"
#include "utility/objalloc.h"

namespace {

// Reads the unwind sections of each named file into memory once, then times the work on them phase
// by phase. Each read round rebuilds the pool and the table from scratch, so indexing, lookups and
// program runs all use what the last round left. The FDEs with a nonzero range are gathered after
// indexing, and that list drives the lookups, the list walk and the runs. Missed lookups and
// failed programs are only counted and are reported under the file's row.
double best_ms(int rounds, const std::function<void()> &f)
{
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    // Other activity on the machine can only lengthen a round, so the shortest one is closest to
    // the true cost.
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

// After a successful load, infos[i] describes bytes[i], and its contents pointer is good only as
// long as this object keeps the bytes.
struct loaded {
  std::vector<std::vector<unsigned char>> bytes;
  std::vector<cfi_section_info> infos;
};

// A file with neither section still loads and gives empty lists. False means that the file could
// not be opened or a section's bytes could not be read.
bool load(const char *path, loaded *out)
{
  kox *abfd = koxtest::open_kox(path);
  if (abfd == nullptr) {
    fprintf(stderr, "bench_cfi: %s\n", koxtest::open_error().c_str());
    return false;
  }
  kox_section *got = kox_get_section_by_name(abfd, ".got");
  kox_section *text = kox_get_section_by_name(abfd, ".text");
  for (const char *name : {".eh_frame", ".debug_frame"}) {
    kox_section *s = kox_get_section_by_name(abfd, name);
    if (s == nullptr || s->size == 0 || !(s->flags & KOX_SEC_HAS_CONTENTS))
      continue;
    out->bytes.emplace_back(s->size);
    if (!kox_get_section_contents(abfd, s, out->bytes.back().data(), 0, s->size))
      return false;
    cfi_section_info info{};
    info.contents = out->bytes.back().data();
    info.size = s->size;
    info.addr = s->vma;
    info.data_base = got ? got->vma : 0;
    info.text_base = text ? text->vma : 0;
    // The two sections differ in details such as how an FDE refers to its CIE, so the reader is
    // told which one it gets.
    info.eh_frame = strcmp(name, ".eh_frame") == 0;
    info.file_name = path;
    info.section_name = name;
    out->infos.push_back(info);
  }
  // The infos point into bytes, which stay put from here on.
  for (size_t i = 0; i < out->infos.size(); ++i)
    out->infos[i].contents = out->bytes[i].data();
  return true;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc < 2) {
    fprintf(stderr, "usage: bench_cfi FILE...\n");
    return 2;
  }
  const int rounds = 5;
  printf("%-28s %6s %9s %9s %11s %12s %10s\n", "file", "FDEs", "read ms", "index ms", "lookup ms",
         "list walk ms", "rows ms");
  for (int a = 1; a < argc; ++a) {
    loaded l;
    if (!load(argv[a], &l))
      return 1;
    objalloc *pool = nullptr;
    cfi_table table;
    // Freeing the previous round's pool is part of the timed work from the second round on. The
    // table is emptied too, so no list is carried over from the round before.
    auto read_all = [&] {
      if (pool)
        objalloc_free(pool);
      pool = objalloc_create();
      table = cfi_table{};
      for (const cfi_section_info &info : l.infos)
        cfi_read_section(&table, pool, &info);
    };
    double read_ms = best_ms(rounds, read_all);
    double index_ms = best_ms(rounds, [&] { cfi_index_table(&table, pool); });

    // An empty range is left out because its last address, start + range - 1, would lie before its
    // start.
    std::vector<const cfi_fde *> all;
    for (cfi_fde *list : {table.debug_fdes, table.eh_fdes})
      for (cfi_fde *f = list; f; f = f->next)
        if (f->range != 0)
          all.push_back(f);
    size_t missed = 0;
    double lookup_ms = best_ms(rounds, [&] {
      // Reset in each round so that the count is that of one round, not five; the list walk below
      // adds its own misses.
      missed = 0;
      for (const cfi_fde *f : all) {
        missed += cfi_find_fde(&table, pool, f->start) == nullptr;
        missed += cfi_find_fde(&table, pool, f->start + f->range - 1) == nullptr;
      }
    });
    // What finding them took with one walk of the list per lookup.
    double walk_ms = best_ms(1, [&] {
      for (const cfi_fde *f : all) {
        for (CORE_ADDR at : {f->start, f->start + f->range - 1}) {
          // Comparing at - g->start with the range, rather than at with the end, cannot overflow
          // for a range that reaches the top of the address space. With start 0x1000 and range
          // 0x20, address 0x101f gives 0x1f and is a hit.
          const cfi_fde *hit = nullptr;
          for (cfi_fde *list : {table.debug_fdes, table.eh_fdes})
            for (cfi_fde *g = list; g && !hit; g = g->next)
              if (g->start <= at && at - g->start < g->range)
                hit = g;
          missed += hit == nullptr;
        }
      }
    });
    size_t errors = 0;
    double rows_ms = best_ms(rounds, [&] {
      errors = 0;
      for (const cfi_fde *f : all) {
        cfi_frame_state fs;
        try {
          cfi_run_fde(f, f->start + f->range - 1, &fs);
        } catch (...) {
          // A program that throws is counted and the round goes on with the next FDE.
          ++errors;
        }
      }
    });
    const char *base = strrchr(argv[a], '/');
    printf("%-28s %6zu %9.2f %9.2f %11.2f %12.2f %10.2f\n", base ? base + 1 : argv[a], all.size(),
           read_ms, index_ms, lookup_ms, walk_ms, rows_ms);
    if (missed || errors)
      printf("  (%zu lookups missed, %zu programs failed)\n", missed, errors);
    objalloc_free(pool);
  }
  return 0;
}
