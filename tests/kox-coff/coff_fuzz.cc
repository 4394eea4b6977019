// Fuzz target over the COFF/PE readers: the input is opened as an
// efi-app-ia32 file (a PE image, a wrapped object or an import-library
// member), as a plain coff-i386 object and as an archive of such members;
// then sections, symbols (printed in every style), auxiliary entries, line
// tables, relocations, relocated contents, the nearest line in every
// section and the private-data printout are read the way the debugger and
// the dump tools read them.  Any
// library failure is fine; crashes, hangs and sanitizer reports are not.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kox/archive.h"
#include "kox/coff.h"
#include "tests/support/kox-open.h"

namespace {

void quiet_handler(const char *, ...)
{
}

FILE *sink()
{
  static FILE *f = fopen("/dev/null", "w");
  return f;
}

void read_object(kox *abfd)
{
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    unsigned char buf[64];
    kox_size_type n = s->size < sizeof buf ? s->size : sizeof buf;
    kox_get_section_contents(abfd, s, buf, 0, n);
  }
  std::vector<kox_symbol *> syms(1);
  long need = kox_get_symtab_upper_bound(abfd);
  long count = 0;
  if (need >= 0 && need < (1L << 26)) {
    syms.resize(static_cast<size_t>(need) / sizeof(kox_symbol *) + 1);
    count = kox_canonicalize_symtab(abfd, syms.data());
    if (count < 0)
      count = 0;
  }
  for (long i = 0; i < count; ++i) {
    for (int how = 0; how < 3; ++how)
      KOX_SEND(abfd, print_symbol, (abfd, sink(), syms[i], how));
    coff_decoded_symbol ent;
    if (kox_coff_get_syment(abfd, syms[i], &ent))
      for (int a = 0; a < ent.aux_count; ++a) {
        coff_decoded_aux aux;
        kox_coff_get_auxent(abfd, syms[i], a, &aux);
      }
  }
  syms.resize(static_cast<size_t>(count) + 1);
  syms[static_cast<size_t>(count)] = nullptr;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    long rneed = kox_get_reloc_upper_bound(abfd, s);
    if (rneed >= 0 && rneed < (1L << 26)) {
      std::vector<reloc_entry *> rel(static_cast<size_t>(rneed) / sizeof(reloc_entry *) + 1);
      kox_canonicalize_reloc(abfd, s, rel.data(), syms.data());
    }
    if (s->size < (1u << 20)) {
      unsigned char *data =
          kox_simple_get_relocated_section_contents(abfd, s, nullptr, syms.data());
      free(data);
    }
    for (kox_vma off : {0u, 4u, 0x40u, 0x200u}) {
      const char *file = nullptr, *func = nullptr;
      unsigned line = 0;
      kox_find_nearest_line(abfd, s, syms.data(), off, &file, &func, &line);
    }
  }
  KOX_SEND(abfd, print_private_kox_data, (abfd, sink()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  kox_set_error_handler(quiet_handler);
  // The same bytes as a PE file or wrapped object, and as a plain object.
  for (const char *target : {"efi-app-ia32", "coff-i386"}) {
    if (kox *abfd = koxtest::open_memory(data, size, target)) {
      if (kox_check_format(abfd, kox_object) && abfd->target_vector->flavour == kox_flavour_coff)
        read_object(abfd);
      kox_close(abfd);
    }
  }
  if (kox *ar = koxtest::open_memory(data, size, "efi-app-ia32")) {
    if (kox_check_format(ar, kox_archive)) {
      int members = 0;
      for (kox *m = kox_openr_next_archived_file(ar, nullptr); m != nullptr && members < 16;
           m = kox_openr_next_archived_file(ar, m), ++members)
        if (kox_check_format(m, kox_object) && m->target_vector->flavour == kox_flavour_coff)
          read_object(m);
    }
    kox_close(ar);
  }
  return 0;
}
