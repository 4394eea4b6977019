// Benchmark driver: opens each file named on the command line and reads
// all of its symbols, dynamic symbols and relocations (per section and
// dynamic) through the object-file library, the way the debugger loads a
// file.  Prints the counts so the work cannot be skipped.
#include <cstdio>
#include <vector>

#include "kox/kox.h"
#include "kox/libkox.h"

namespace {

void quiet(const char *, ...)
{
}

bool read_file(const char *path)
{
  kox *abfd = kox_openr(path, nullptr);
  if (abfd == nullptr || !kox_check_format(abfd, kox_object)) {
    fprintf(stderr, "%s: %s\n", path, kox_errmsg(kox_get_error()));
    if (abfd)
      kox_close(abfd);
    return false;
  }
  std::vector<kox_symbol *> syms(1), dyn(1);
  long nsyms = 0, ndyn = 0, nrel = 0, ndynrel = 0;
  long n = kox_get_symtab_upper_bound(abfd);
  if (n > 0) {
    syms.resize(static_cast<size_t>(n) / sizeof(kox_symbol *) + 1);
    nsyms = kox_canonicalize_symtab(abfd, syms.data());
  }
  n = kox_get_dynamic_symtab_upper_bound(abfd);
  if (n > 0) {
    dyn.resize(static_cast<size_t>(n) / sizeof(kox_symbol *) + 1);
    ndyn = kox_canonicalize_dynamic_symtab(abfd, dyn.data());
    long rn = kox_get_dynamic_reloc_upper_bound(abfd);
    if (rn > 0) {
      std::vector<reloc_entry *> rel(static_cast<size_t>(rn) / sizeof(reloc_entry *) + 1);
      ndynrel = kox_canonicalize_dynamic_reloc(abfd, rel.data(), dyn.data());
    }
  }
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    long rn = kox_get_reloc_upper_bound(abfd, s);
    if (rn <= 0)
      continue;
    std::vector<reloc_entry *> rel(static_cast<size_t>(rn) / sizeof(reloc_entry *) + 1);
    long c = kox_canonicalize_reloc(abfd, s, rel.data(), syms.data());
    if (c > 0)
      nrel += c;
  }
  printf("%s: %ld symbols, %ld dynamic symbols, %ld relocations, %ld dynamic relocations\n", path,
         nsyms, ndyn, nrel, ndynrel);
  return kox_close(abfd);
}

} // namespace

int main(int argc, char **argv)
{
  kox_set_error_handler(quiet);
  bool ok = true;
  for (int i = 1; i < argc; ++i)
    ok &= read_file(argv[i]);
  return ok ? 0 : 1;
}
