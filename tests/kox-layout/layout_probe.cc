// The driver of the layout oracle comparison:
//   kox-layout-probe copy IN OUT [--move NAME DELTA]... [--drop NAME]...
//       copies an executable through the copy-private operations, prints
//       the segment requests ("request TYPE PADDR FILEHDR PHDRS SECTIONS")
//       and writes OUT;
//   kox-layout-probe syms FILE
//       prints every symbol as "NAME INDEX", INDEX the ELF number of its
//       section or UND, ABS, COM.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/kox-layout/copy_util.h"
#include "tests/support/kox-open.h"
#include "tests/kox-layout/layout_util.h"

namespace {

int usage()
{
  fprintf(stderr, "usage: kox-layout-probe copy IN OUT [--move NAME DELTA]... [--drop NAME]...\n"
                  "       kox-layout-probe syms FILE\n");
  return 2;
}

int copy(int argc, char **argv)
{
  if (argc < 4)
    return usage();
  layout::copy_options opt;
  for (int i = 4; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--move" && i + 2 < argc) {
      opt.moves[argv[i + 1]] = static_cast<kox_vma>(strtoul(argv[i + 2], nullptr, 0));
      i += 2;
    } else if (a == "--drop" && i + 1 < argc) {
      opt.drops.insert(argv[++i]);
    } else {
      return usage();
    }
  }
  layout::file_copy c;
  if (!c.prepare(argv[2], argv[3], opt)) {
    fprintf(stderr, "%s\n", c.error.c_str());
    return 1;
  }
  for (elf_segment_request *m : c.requests()) {
    printf("request %#x %#x %d %d", static_cast<unsigned>(m->p_type),
           static_cast<unsigned>(m->p_paddr), m->includes_filehdr ? 1 : 0,
           m->includes_phdrs ? 1 : 0);
    for (uint32_t i = 0; i < m->count; ++i)
      printf(" %s", m->sections[i]->name);
    printf("\n");
  }
  if (!c.finish()) {
    fprintf(stderr, "%s\n", c.error.c_str());
    return 1;
  }
  return 0;
}

int syms(const char *path)
{
  kox *abfd = koxtest::open_kox(path);
  if (abfd == nullptr) {
    fprintf(stderr, "%s\n", koxtest::open_error().c_str());
    return 1;
  }
  long need = kox_get_symtab_upper_bound(abfd);
  if (need < 0) {
    fprintf(stderr, "%s: %s\n", path, kox_errmsg(kox_get_error()));
    return 1;
  }
  std::vector<kox_symbol *> table(static_cast<size_t>(need) / sizeof(kox_symbol *) + 1);
  long n = kox_canonicalize_symtab(abfd, table.data());
  if (n < 0) {
    fprintf(stderr, "%s: %s\n", path, kox_errmsg(kox_get_error()));
    return 1;
  }
  const std::map<const kox_section *, uint32_t> numbers = layout::elf_numbers(abfd);
  for (long i = 0; i < n; ++i) {
    const kox_symbol *s = table[static_cast<size_t>(i)];
    const kox_section *sec = s->section;
    if (kox_is_und_section(sec))
      printf("%s UND\n", s->name);
    else if (kox_is_abs_section(sec))
      printf("%s ABS\n", s->name);
    else if (kox_is_com_section(sec))
      printf("%s COM\n", s->name);
    else
      printf("%s %u\n", s->name, numbers.count(sec) ? numbers.at(sec) : 0u);
  }
  kox_close(abfd);
  return 0;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc >= 2 && std::string(argv[1]) == "copy")
    return copy(argc, argv);
  if (argc == 3 && std::string(argv[1]) == "syms")
    return syms(argv[2]);
  return usage();
}
