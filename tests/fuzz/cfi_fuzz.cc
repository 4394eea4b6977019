// Fuzz target for the call-frame-information reader: CIEs and FDEs of
// either section format, pointer encodings, augmentations, the alignment
// work-around, the FDE index and the CFA programs run up to several
// addresses of every FDE.  Every input must end in tables and rows or in
// clean errors (a C++ exception here), without reading outside the
// section, looping or growing without bound.
//
// Input: one byte of flags (bit 0: ".eh_frame" layout, bit 1: big-endian),
// then the section's bytes.  The section sits at 0x08048000.
//
// The target is compiled from the reader's source alone; the few services
// it calls are provided below.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "debugger/symbols/complaints.h"
#include "debugger/symbols/readers/dwarf2/dwarf2-cfi.h"
#include "utility/objalloc.h"

namespace {
struct fuzz_error {
  std::string message;
};
} // namespace

void error(const char *fmt, ...)
{
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  throw fuzz_error{buf};
}

void nomem(long)
{
  abort();
}

complaints *symfile_complaints;
void complaint(complaints **, const char *, ...)
{
}

// An indirect pointer reads a value made from its address, or nothing.
static bool read_pointer(void *, CORE_ADDR addr, CORE_ADDR *value)
{
  if (addr & 1)
    return false;
  *value = addr ^ 0x5a5a5a5a;
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size < 1)
    return 0;
  uint8_t flags = data[0];
  std::vector<unsigned char> section(data + 1, data + size);

  objalloc *pool = objalloc_create();
  cfi_table table;
  cfi_section_info info{};
  info.contents = section.data();
  info.size = section.size();
  info.addr = 0x08048000;
  info.data_base = 0x0804a000;
  info.text_base = 0x08048100;
  info.big_endian = (flags & 2) != 0;
  info.eh_frame = (flags & 1) != 0;
  info.file_name = "fuzz";
  info.section_name = info.eh_frame ? ".eh_frame" : ".debug_frame";
  cfi_read_section(&table, pool, &info, read_pointer, nullptr);
  cfi_index_table(&table, pool);

  // Every FDE read must be found again, and its programs run.
  int runs = 0;
  for (cfi_fde *list : {table.debug_fdes, table.eh_fdes}) {
    for (cfi_fde *f = list; f != nullptr && runs < 256; f = f->next) {
      if (f->range != 0 && cfi_find_fde(&table, pool, f->start) == nullptr)
        abort();
      for (CORE_ADDR at : {f->start, f->start + f->range / 2, f->start + f->range - 1}) {
        cfi_frame_state fs;
        try {
          cfi_run_fde(f, at, &fs);
        } catch (const fuzz_error &) {
        }
        ++runs;
      }
    }
  }
  // Addresses nothing may cover, and the edges of the address space.
  for (CORE_ADDR at : {0u, 0x08048000u, 0xffffffffu})
    cfi_find_fde(&table, pool, at);
  objalloc_free(pool);
  return 0;
}
