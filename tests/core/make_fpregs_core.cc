// Writes crash-fpregs.core (see fpregs-core.h) with the object-file
// library: the notes come from its ELF core-note writers, the file from its
// ELF writer with one NOTE and one LOAD program header.

#include <cstdio>
#include <cstdlib>

#include "kox/elfcore.h"
#include "kox/kox.h"
#include "tests/core/fpregs-core.h"

namespace {

// Builds one core file in a fixed order: open the output and set its format, gather all notes in a
// single growing buffer, declare the sections and program headers, then write the contents and
// close. The values come from fpcore, so a reader of the file can compare against the same source.
// A library failure goes through fail, which prints the library's last error and yields exit
// status 1, while a wrong argument count yields 2.
int fail(const char *what)
{
  std::fprintf(stderr, "make_fpregs_core: %s: %s\n", what, kox_errmsg(kox_get_error()));
  return 1;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  kox *abfd = kox_openw(argv[1], "elf32-i386");
  if (abfd == nullptr)
    return fail(argv[1]);
  if (!kox_set_format(abfd, kox_core) ||
      !abfd->target_vector->set_arch_mach(abfd, kox_arch_i386, 0))
    return fail("set format");

  std::vector<uint32_t> gregs = fpcore::gregs();
  std::vector<unsigned char> fs = fpcore::fsave(), fx = fpcore::fxsave();
  std::vector<uint32_t> aux = fpcore::auxv();
  char *notes = nullptr;
  int size = 0;
  // Each writer takes the buffer so far and returns the extended one, which may have moved, so the
  // result must replace notes. The size grows along with it, and a null result skips the remaining
  // writers.
  notes = elfcore_write_prstatus(abfd, notes, &size, fpcore::pid, fpcore::signal, gregs.data());
  if (notes != nullptr)
    notes = elfcore_write_prpsinfo(abfd, notes, &size, fpcore::fname, fpcore::psargs);
  if (notes != nullptr)
    notes = elfcore_write_prfpreg(abfd, notes, &size, fs.data(), static_cast<int>(fs.size()));
  if (notes != nullptr)
    notes = elfcore_write_prxfpreg(abfd, notes, &size, fx.data(), static_cast<int>(fx.size()));
  if (notes != nullptr)
    notes = elfcore_write_note(abfd, notes, &size, "CORE", 6 /* NT_AUXV */, aux.data(),
                               static_cast<int>(aux.size() * 4));
  if (notes == nullptr)
    return fail("notes");

  kox_section *note = kox_make_section_anyway(abfd, "note0");
  kox_section *load = kox_make_section_anyway(abfd, "load");
  if (note == nullptr || load == nullptr)
    return fail("sections");
  kox_set_section_flags(abfd, note, KOX_SEC_ALLOCATED | KOX_SEC_READ_ONLY | KOX_SEC_HAS_CONTENTS);
  // The size is final only once the last note has been appended.
  kox_set_section_size(abfd, note, static_cast<kox_size_type>(size));
  kox_set_section_flags(abfd, load,
                        KOX_SEC_ALLOCATED | KOX_SEC_LOADED | KOX_SEC_DATA | KOX_SEC_HAS_CONTENTS);
  kox_set_section_size(abfd, load, fpcore::load_size);
  load->vma = load->lma = fpcore::load_vma;
  load->alignment_power = 2;
  if (!kox_record_phdr(abfd, 4 /* PT_NOTE */, false, 0, false, 0, false, false, 1, &note) ||
      !kox_record_phdr(abfd, 1 /* PT_LOAD */, true, 6, false, 0, false, false, 1, &load))
    return fail("program headers");

  std::vector<unsigned char> memory(fpcore::load_size);
  // The filler cycles through seven values, 0x90 to 0x96, so the byte at offset 8 is 0x91.
  for (size_t i = 0; i < memory.size(); ++i)
    memory[i] = static_cast<unsigned char>(0x90 + i % 7);
  // Overwrites the filler at offset 0x40, the address that the auxiliary vector's platform entry
  // points to.
  std::snprintf(reinterpret_cast<char *>(&memory[fpcore::platform_at - fpcore::load_vma]), 16, "%s",
                fpcore::platform);
  if (!kox_set_section_contents(abfd, note, notes, 0, static_cast<kox_size_type>(size)) ||
      !kox_set_section_contents(abfd, load, memory.data(), 0, memory.size()))
    return fail("contents");
  free(notes);
  // The result of closing counts too: a failure here must not end in exit status 0.
  if (!kox_close(abfd))
    return fail(argv[1]);
  return 0;
}
