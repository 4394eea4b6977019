// Declarations shared by the library's own modules and not published to
// its users: the readers through which every read of file bytes goes, and
// the relocation and link records.
#ifndef KOX_LIBKOX_H
#define KOX_LIBKOX_H

#include <cstring>

#include "kox/kox.h"
#include "kox/linker.h"
#include "kox/reloc.h"
#include "utility/byte-reader.h"

// Readers over bytes of a file, in the byte order of ABFD's data or of its
// headers.  Vectors without a byte order of their own read big-endian, as
// their accessors do.
inline byte_order kox_byte_order_of(kox_endian e)
{
  return e == KOX_ENDIAN_LITTLE ? byte_order::little : byte_order::big;
}
inline byte_reader kox_data_reader(const kox *abfd, const void *data, uint64_t size)
{
  return byte_reader(data, size, kox_byte_order_of(abfd->target_vector->byteorder));
}
inline byte_reader kox_header_reader(const kox *abfd, const void *data, uint64_t size)
{
  return byte_reader(data, size, kox_byte_order_of(abfd->target_vector->header_byteorder));
}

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
