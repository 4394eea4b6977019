// Declarations shared by the library's own modules and not published to
// its users: the bounds-checked byte view through which every reader of
// file bytes goes, and the relocation and link records.
#ifndef KOX_LIBKOX_H
#define KOX_LIBKOX_H

#include <cstring>

#include "kox/kox.h"
#include "kox/linker.h"
#include "kox/reloc.h"

// A view of bytes read from a file.  Every offset and length taken from the
// file is checked against the view before it is used; a failed check gives
// null, never a pointer outside the bytes.
struct kox_byte_view {
  const unsigned char *data = nullptr;
  uint64_t size = 0;

  bool contains(uint64_t off, uint64_t len) const { return off <= size && len <= size - off; }
  const unsigned char *at(uint64_t off, uint64_t len) const
  {
    return contains(off, len) ? data + off : nullptr;
  }
  // The NUL-terminated text at OFF, or null when no NUL follows inside the
  // view.
  const char *cstr(uint64_t off) const
  {
    if (off >= size)
      return nullptr;
    const void *nul = memchr(data + off, 0, size - off);
    return nul ? reinterpret_cast<const char *>(data + off) : nullptr;
  }
};

// Products that must not wrap before they are compared with a file size.
inline bool kox_mul_overflows(uint64_t a, uint64_t b, uint64_t *out)
{
  return __builtin_mul_overflow(a, b, out);
}

// Reads exactly SIZE bytes at POS; false (with the I/O layer's error, or
// "File truncated" for a short read) otherwise.
bool _kox_read_at(kox *abfd, file_ptr pos, void *buf, kox_size_type size);

// True when SIZE bytes at OFFSET lie inside ABFD's file, or when the file's
// size cannot be known (streams supplied by the caller).  Counts and sizes
// read from a file are checked with it before anything is allocated by them.
bool _kox_fits_in_file(kox *abfd, uint64_t offset, uint64_t size);

// False when SEC's contents cannot lie in the file: a section that claims
// contents past the end (or a debugging section without contents that is
// larger than the whole file) is damage, refused before a buffer of its
// size is allocated.  Always true when the file's size is unknown.
bool _kox_section_size_plausible(kox *abfd, const kox_section *sec);

// Allocation through the handle's pool of COUNT elements of SIZE bytes; null
// with "Memory exhausted" (or "File too big" when the product overflows).
void *_kox_alloc_array(kox *abfd, uint64_t count, uint64_t size, bool zero);

#endif
