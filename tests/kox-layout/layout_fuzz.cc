// Fuzz target for the segment layout: an ELF file is copied section by
// section into a new executable, once with its program headers rewritten
// (one section moved by an amount taken from the input) and once with the
// segments made from the sections alone, and each output's layout is
// computed.  Library failures are fine; crashes, hangs and sanitizer
// reports are not.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kox/elf-output.h"
#include "kox/kox.h"
#include "tests/support/kox-open.h"

namespace {

void quiet_handler(const char *, ...)
{
}

// Copies IN's allocated sections into a fresh output and lays it out.
void copy_and_lay_out(kox *in, bool rewrite, kox_vma move)
{
  char path[] = "/tmp/kox-layout-fuzz-XXXXXX";
  int ofd = mkstemp(path);
  if (ofd < 0)
    return;
  close(ofd);
  kox *out = kox_openw(path, "elf32-i386");
  if (out != nullptr && kox_set_format(out, kox_object)) {
    out->flags |= in->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT | KOX_DEMAND_PAGED);
    int n = 0;
    for (kox_section *s = in->sections; s != nullptr; s = s->next) {
      s->output_section = nullptr;
      if ((s->flags & KOX_SEC_ALLOCATED) == 0)
        continue;
      kox_section *o = kox_make_section_anyway(out, s->name);
      if (o == nullptr)
        break;
      kox_set_section_flags(out, o, s->flags & ~KOX_SEC_HAS_RELOCS);
      kox_set_section_size(out, o, s->size);
      const kox_vma delta = n++ == 1 ? move : 0;
      o->vma = s->vma + delta;
      o->lma = s->lma + delta;
      o->alignment_power = s->alignment_power & 31;
      KOX_SEND(in, copy_private_section_data, (in, s, out, o));
      s->output_section = o;
    }
    bool ok = !rewrite || KOX_SEND(in, copy_private_header_data, (in, out));
    if (ok) {
      _kox_elf_sizeof_headers(out, false);
      ok = _kox_elf_compute_section_file_positions(out, nullptr);
    }
    // A laid-out file is written (headers and tables only), which also
    // releases the writer's tables.
    if (ok) {
      kox_close(out);
      out = nullptr;
    }
  }
  if (out != nullptr)
    kox_close_all_done(out);
  unlink(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  kox_set_error_handler(quiet_handler);
  kox *in = koxtest::open_memory(data, size, "elf32-i386");
  if (in == nullptr)
    return 0;
  if (kox_check_format(in, kox_object)) {
    const kox_vma move = size >= 24 ? static_cast<kox_vma>(data[size - 1]) << 12 : 0;
    copy_and_lay_out(in, true, move);
    copy_and_lay_out(in, false, 0);
  }
  kox_close(in);
  return 0;
}
