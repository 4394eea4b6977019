// Fuzz target for the a.out vector: recognition and placement, the symbol
// and string tables, relocations, contents, the nearest-line scan and
// minisymbols, then the a.out linker over the same file (symbols added,
// sections placed, final link into a scratch output).  Library failures
// are fine; crashes, hangs and sanitizer reports are not.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "kox/aoutx.h"
#include "kox/kox.h"
#include "tests/support/kox-open.h"

namespace {

// Drops the library's messages. Damaged inputs provoke them constantly, and their text plays no
// part in the result.
void quiet_handler(const char *, ...)
{
}

bool quiet_report(kox_link_request *, const char *, kox *, kox_section *, kox_vma, bool)
{
  return true;
}

// Walks the reading half of the library over one open file and ignores most results, since a
// damaged table may fail at any step. The symbol vector is filled first because relocations and
// line lookup both take it.
void read_everything(kox *abfd)
{
  long storage = kox_get_symtab_upper_bound(abfd);
  std::vector<kox_symbol *> syms;
  // The storage figure is in bytes and negative on failure. The 16 MiB ceiling keeps one input
  // from exhausting memory.
  if (storage > 0 && storage < (1 << 24)) {
    // The extra slot starts out null, so the table stays terminated and the last loop knows where
    // to stop.
    syms.resize(static_cast<size_t>(storage) / sizeof(kox_symbol *) + 1);
    long n = kox_canonicalize_symtab(abfd, syms.data());
    // An emptied vector makes the section loop skip relocations and line lookup, just as a failed
    // size query does.
    if (n < 0)
      syms.clear();
  }
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if ((s->flags & KOX_SEC_HAS_CONTENTS) && s->size <= (1u << 20)) {
      // One byte more than the section holds, so data() points at real storage even for an empty
      // section.
      std::vector<unsigned char> buf(s->size + 1);
      kox_get_section_contents(abfd, s, buf.data(), 0, s->size);
    }
    long relsize = kox_get_reloc_upper_bound(abfd, s);
    if (relsize > 0 && relsize < (1 << 24) && !syms.empty()) {
      std::vector<reloc_entry *> rels(static_cast<size_t>(relsize) / sizeof(reloc_entry *) + 1);
      kox_canonicalize_reloc(abfd, s, rels.data(), syms.data());
    }
    if (!syms.empty()) {
      const char *file, *func;
      unsigned line;
      kox_find_nearest_line(abfd, s, syms.data(), 0x40, &file, &func, &line);
    }
  }
  for (kox_symbol *s : syms) {
    if (s == nullptr)
      break;
    symbol_info info;
    KOX_SEND(abfd, get_symbol_info, (abfd, s, &info));
  }
}

// Links the file into a temporary output and deletes it. ibfd stays open and belongs to the
// caller.
void link_it(kox *ibfd)
{
  char path[] = "/tmp/kox-aout-fuzz-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0)
    return;
  close(fd);
  kox *obfd = kox_openw(koxtest::lasting_name(path), "a.out-i386-linux");
  if (obfd == nullptr || !kox_set_format(obfd, kox_object)) {
    if (obfd != nullptr)
      kox_close(obfd);
    unlink(path);
    return;
  }
  static const kox_link_reports reports = {nullptr, nullptr, nullptr,      nullptr,
                                           nullptr, nullptr, quiet_report, nullptr,
                                           nullptr, nullptr, nullptr};
  kox_link_request info{};
  info.callbacks = &reports;
  info.hash = KOX_SEND(obfd, link_hash_table_create, (obfd));
  info.input_kox = ibfd;
  aout_data *d = aout_data_of(ibfd);
  if (info.hash != nullptr && d->textsec->size <= (1u << 20) && d->datasec->size <= (1u << 20) &&
      KOX_SEND(ibfd, link_add_symbols, (ibfd, &info))) {
    kox_section *out[3] = {kox_make_section(obfd, ".text"), kox_make_section(obfd, ".data"),
                           kox_make_section(obfd, ".bss")};
    kox_section *in[3] = {d->textsec, d->datasec, d->bsssec};
    // Sections are laid end to end from address 0. With 0x20 bytes of text and 0x10 of data, data
    // goes to 0x20 and bss to 0x30.
    kox_vma vma = 0;
    for (int i = 0; i < 3; ++i) {
      out[i]->flags =
          i < 2 ? KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_HAS_CONTENTS : KOX_SEC_ALLOCATED;
      out[i]->vma = vma;
      out[i]->vma_set_by_user = 1;
      out[i]->size = in[i]->size;
      vma += in[i]->size;
      in[i]->output_section = out[i];
      in[i]->output_offset = 0;
      // Bss occupies no file space, so it gets an address and a size but no link order.
      if (i < 2 && in[i]->size != 0) {
        kox_link_order *lo = kox_new_link_order(obfd, out[i]);
        lo->type = kox_indirect_link_order;
        lo->size = in[i]->size;
        lo->u.indirect.section = in[i];
      }
    }
    if (kox_i386linux_size_dynamic_sections(obfd, &info))
      KOX_SEND(obfd, final_link, (obfd, &info));
  }
  kox_close(obfd);
  if (info.hash != nullptr)
    _kox_generic_link_hash_table_free(info.hash);
  unlink(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool init = [] {
    kox_set_error_handler(quiet_handler);
    return true;
  }();
  (void)init;
  kox *abfd = koxtest::open_memory(data, size, "a.out-i386-linux");
  if (abfd == nullptr)
    return 0;
  // Both helpers depend on a.out data, so a file matched by another vector goes no further.
  if (kox_check_format(abfd, kox_object) && abfd->target_vector == &i386linux_vec) {
    read_everything(abfd);
    void *minisyms = nullptr;
    unsigned msize = 0;
    // A non-negative count hands the array to the caller, who frees it.
    if (KOX_SEND(abfd, read_minisymbols, (abfd, false, &minisyms, &msize)) >= 0)
      free(minisyms);
    link_it(abfd);
  }
  kox_close(abfd);
  return 0;
}
