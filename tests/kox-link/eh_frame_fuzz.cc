// Fuzz target for the link-time frame editor: the input is taken as an
// i386 relocatable object and linked twice (so that CIEs of two sections
// meet), with one code section of the second copy dropped; the frames are
// parsed, pruned, queried, relocated and written with their header.
// Failures are fine; crashes, hangs and sanitizer reports are not.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "tests/kox-link/link_harness.h"

namespace {

void quiet_handler(const char *, ...)
{
}

// Scratch files live in the temporary directory, never in the directory the
// fuzzer happens to be started from.
std::string scratch_path(const char *suffix)
{
  const char *dir = getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0')
    dir = "/tmp";
  return std::string(dir) + "/koxlink-fuzz-" + std::to_string(getpid()) + suffix;
}

} // namespace

// The harness lays sections out at their alignment; an input claiming
// alignments of a gigabyte would only make it write gigabyte outputs.
static bool alignments_sane(kox *abfd)
{
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next)
    if (s->alignment_power > 12)
      return false;
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  kox_set_error_handler(quiet_handler);
  static const std::string in_path = scratch_path(".o");
  FILE *f = fopen(in_path.c_str(), "wb");
  if (f == nullptr)
    return 0;
  bool written = fwrite(data, 1, size, f) == size;
  fclose(f);
  if (!written)
    return 0;
  {
    koxlink::harness h(scratch_path(".out"));
    if (h.add_input(in_path) && h.add_input(in_path) && alignments_sane(h.inputs[0].abfd)) {
      // Drop the first code section of the second copy.
      for (kox_section *s = h.inputs[1].abfd->sections; s != nullptr; s = s->next)
        if ((s->flags & KOX_SEC_CODE) && s->size != 0) {
          h.discard_in.push_back({1, s->name});
          break;
        }
      if (h.setup(size % 2 ? KOX_LINK_SHARED : 0)) {
        kox_elf_discard_info(h.out, &h.info);
        if (kox_section *eh = h.eh_frame(0))
          for (kox_vma off = 0; off < kox_section_read_size(eh) && off < 1024; off += 3)
            _kox_elf_eh_frame_section_offset(h.out, &h.info, eh, off);
        h.finish();
      }
    }
  }
  remove(in_path.c_str());
  return 0;
}
