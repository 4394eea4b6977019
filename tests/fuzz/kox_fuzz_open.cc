// Fuzz target: opens the input as a file and
// runs format detection, then reads sections, symbols, dynamic symbols,
// synthetic symbols and relocations the way the debugger does.  Any
// library failure is fine; crashes, hangs and sanitizer reports are not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "kox/kox.h"
#include "kox/libkox.h"
#include "tests/support/kox-open.h"

namespace {

void quiet_handler(const char *, ...)
{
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
      kox_symbol *synth = nullptr;
      if (kox_get_synthetic_symtab(abfd, symcount, syms.data(), dyncount, dynsyms.data(), &synth) >
          0)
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
      }
    }
  }
  kox_close(abfd);
  return 0;
}
