// Fuzz target for the readers of the second half of the object-file
// library: archives (map, long names, member walk), ELF and traditional
// core files, the dump formats read as named targets, the DWARF and stabs
// line lookup of ELF objects, ELF private-data printing and exception
// frames.  Library failures are fine; crashes,
// hangs and sanitizer reports are not.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "kox/archive.h"
#include "kox/elf-eh-frame.h"
#include "kox/elf-gc.h"
#include "kox/elf-print.h"
#include "kox/kox.h"
#include "tests/support/kox-open.h"

namespace {

void quiet_handler(const char *, ...)
{
}

// The file's frames through the link editor, as the only input of a link
// whose output is the file itself: parsing, pruning against the file's own
// relocations, offset queries and the write (which a file opened for
// reading refuses, after the editing has run).
void edit_frames(kox *abfd, kox_section *eh)
{
  kox_link_request info{};
  info.hash = _kox_elf_link_hash_table_create(abfd);
  if (info.hash == nullptr)
    return;
  info.input_kox = abfd;
  info.flags = KOX_LINK_EH_FRAME_HDR;
  kox_section *saved_output = eh->output_section;
  eh->output_section = eh;
  elf_link_table(&info)->eh_info.table = true;
  kox_elf_discard_info(abfd, &info);
  for (kox_vma off = 0; off < kox_section_read_size(eh) && off < 4096; off += 7)
    _kox_elf_eh_frame_section_offset(abfd, &info, eh, off);
  kox_size_type size = kox_section_read_size(eh);
  if (size <= kox_get_size(abfd)) {
    std::vector<unsigned char> contents(size);
    if (kox_get_section_contents(abfd, eh, contents.data(), 0, size))
      _kox_elf_write_section_eh_frame(abfd, &info, eh, contents.data());
  }
  _kox_elf_write_section_eh_frame_hdr(abfd, &info);
  eh->output_section = saved_output;
  _kox_generic_link_hash_table_free(info.hash);
}

void read_sections(kox *abfd)
{
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    kox_size_type n = kox_section_read_size(s);
    if (n > (1u << 20))
      n = 1u << 20;
    std::vector<unsigned char> buf(n ? n : 1);
    kox_get_section_contents(abfd, s, buf.data(), 0, n);
  }
}

void ask_lines(kox *abfd)
{
  std::vector<kox_symbol *> syms(1);
  long need = kox_get_symtab_upper_bound(abfd);
  if (need > 0 && need < (1L << 24)) {
    syms.resize(static_cast<size_t>(need) / sizeof(kox_symbol *) + 1);
    if (kox_canonicalize_symtab(abfd, syms.data()) < 0)
      syms.assign(1, nullptr);
  }
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if ((s->flags & KOX_SEC_CODE) == 0)
      continue;
    for (kox_vma off = 0; off < s->size && off < 0x400; off += 0x21) {
      const char *file, *func;
      unsigned line;
      kox_find_nearest_line(abfd, s, syms.data(), off, &file, &func, &line);
    }
  }
}

void walk_archive(kox *abfd)
{
  if (abfd->has_symbol_map) {
    map_symbol *e;
    int n = 0;
    for (long i = kox_get_next_mapent(abfd, -1, &e); i >= 0 && n < 64;
         i = kox_get_next_mapent(abfd, i, &e), ++n)
      _kox_get_elt_at_filepos(abfd, e->file_offset);
  }
  int n = 0;
  for (kox *m = kox_openr_next_archived_file(abfd, nullptr); m != nullptr && n < 64;
       m = kox_openr_next_archived_file(abfd, m), ++n) {
    if (kox_check_format(m, kox_object))
      read_sections(m);
  }
}

void try_target(int fd, const char *target, kox_format format)
{
  int dup_fd = dup(fd);
  if (dup_fd < 0)
    return;
  kox *abfd = kox_fdopenr("fuzz-input", target, dup_fd);
  if (abfd == nullptr) {
    close(dup_fd);
    return;
  }
  if (kox_check_format(abfd, format)) {
    if (format == kox_archive) {
      walk_archive(abfd);
    } else {
      read_sections(abfd);
      if (format == kox_object) {
        ask_lines(abfd);
        if (abfd->target_vector->flavour == kox_flavour_elf) {
          FILE *null = fopen("/dev/null", "w");
          if (null != nullptr) {
            KOX_SEND(abfd, print_private_kox_data, (abfd, null));
            fclose(null);
          }
          kox_link_needed_list *needed;
          kox_elf_get_kox_needed_list(abfd, &needed);
          if (kox_section *eh = kox_get_section_by_name(abfd, ".eh_frame"))
            edit_frames(abfd, eh);
        }
      } else
        kox_core_file_failing_command(abfd);
    }
  }
  kox_close(abfd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  kox_set_error_handler(quiet_handler);
  int fd = koxtest::memory_descriptor(data, size);
  if (fd < 0)
    return 0;
  try_target(fd, nullptr, kox_archive);
  try_target(fd, nullptr, kox_core);
  try_target(fd, nullptr, kox_object);
  try_target(fd, "srec", kox_object);
  try_target(fd, "ihex", kox_object);
  try_target(fd, "tekhex", kox_object);
  try_target(fd, "trad-core", kox_core);
  close(fd);
  return 0;
}
