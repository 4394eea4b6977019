// Fuzz target: opens the input as a file and
// runs format detection, then reads sections, symbols, dynamic symbols,
// synthetic symbols, symbol versions and relocations the way the debugger
// does, and the relocated contents of debugging sections both with the
// symbols read here and with none given (the library then reads and links
// them itself).  Any library failure is fine; crashes, hangs and sanitizer
// reports are not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "kox/elf-kox.h"
#include "kox/kox.h"
#include "kox/libkox.h"
#include "tests/support/kox-open.h"

namespace {

void quiet_handler(const char *, ...)
{
}

// Where the walk below stores what it read, so that the reads are not
// optimised away.
volatile size_t version_name_chars;

// Walks the version definitions and needs the way a printer does.
void walk_versions(kox *abfd)
{
  if (abfd->target_vector->flavour != kox_flavour_elf || !_kox_elf_slurp_version_tables(abfd))
    return;
  const elf_file_record *t = elf_tdata(abfd);
  size_t chars = 0;
  for (const Elf_Internal_Verdef *d = t->verdef; d != nullptr; d = d->vd_nextdef)
    for (const Elf_Internal_Verdaux *a = d->vd_auxptr; a != nullptr; a = a->vda_nextptr)
      chars += strlen(a->vda_nodename);
  for (const Elf_Internal_Verneed *n = t->verref; n != nullptr; n = n->vn_nextref) {
    chars += strlen(n->vn_filename);
    for (const Elf_Internal_Vernaux *a = n->vn_auxptr; a != nullptr; a = a->vna_nextptr)
      chars += strlen(a->vna_nodename);
  }
  version_name_chars = chars;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  kox_set_error_handler(quiet_handler);
  kox *abfd = koxtest::open_memory(data, size, nullptr);
  if (abfd == nullptr)
    return 0;
  if (kox_check_format(abfd, kox_object)) {
    for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
      unsigned char buf[64];
      kox_size_type n =
          kox_section_read_size(s) < sizeof buf ? kox_section_read_size(s) : sizeof buf;
      kox_get_section_contents(abfd, s, buf, 0, n);
    }
    std::vector<kox_symbol *> syms(1), dynsyms(1);
    long symcount = 0, dyncount = 0;
    long size_needed = kox_get_symtab_upper_bound(abfd);
    if (size_needed >= 0 && size_needed < (1L << 26)) {
      syms.resize(static_cast<size_t>(size_needed) / sizeof(kox_symbol *) + 1);
      symcount = kox_canonicalize_symtab(abfd, syms.data());
      if (symcount < 0)
        symcount = 0;
    }
    size_needed = kox_get_dynamic_symtab_upper_bound(abfd);
    if (size_needed >= 0 && size_needed < (1L << 26)) {
      dynsyms.resize(static_cast<size_t>(size_needed) / sizeof(kox_symbol *) + 1);
      dyncount = kox_canonicalize_dynamic_symtab(abfd, dynsyms.data());
      if (dyncount < 0)
        dyncount = 0;
      walk_versions(abfd);
      kox_symbol *synth = nullptr;
      kox_get_synthetic_symtab(abfd, symcount, syms.data(), dyncount, dynsyms.data(), &synth);
      free(synth);
      long relsize = kox_get_dynamic_reloc_upper_bound(abfd);
      if (relsize >= 0 && relsize < (1L << 26)) {
        std::vector<reloc_entry *> rel(static_cast<size_t>(relsize) / sizeof(reloc_entry *) + 1);
        kox_canonicalize_dynamic_reloc(abfd, rel.data(), dynsyms.data());
      }
    }
    for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
      long relsize = kox_get_reloc_upper_bound(abfd, s);
      if (relsize < 0 || relsize >= (1L << 26))
        continue;
      std::vector<reloc_entry *> rel(static_cast<size_t>(relsize) / sizeof(reloc_entry *) + 1);
      kox_canonicalize_reloc(abfd, s, rel.data(), syms.data());
      if (s->flags & KOX_SEC_DEBUGGING) {
        unsigned char *c = kox_simple_get_relocated_section_contents(abfd, s, nullptr, syms.data());
        free(c);
        c = kox_simple_get_relocated_section_contents(abfd, s, nullptr, nullptr);
        free(c);
      }
    }
  }
  kox_close(abfd);
  return 0;
}
