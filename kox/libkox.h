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
// Unmaps the file mapped by kox_map_section_contents, if any.
void _kox_unmap_file(kox *abfd);
// The SIZE bytes at OFFSET of ABFD's file, in the mapping of the whole file
// (made now if need be), for a plain reader of a file; null when they
// cannot be mapped.  They live as long as ABFD.
const unsigned char *_kox_map_file_range(kox *abfd, uint64_t offset, uint64_t size);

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

// ---------------------------------------------------------------------------
// Internal routines of the library's modules and vectors.

// Message texts are marked for the "kox" catalogue; no catalogue is installed
// so they pass through unchanged.
#define _(text) (text)

extern kox_error_handler_type _kox_error_handler;
void _kox_default_error_handler(const char *format, ...);
[[noreturn]] void _kox_abort(const char *file, int line, const char *fn);
#define KOX_ASSERT(module, cond)                                                                   \
  do {                                                                                             \
    if (!(cond))                                                                                   \
      kox_assert(module, __LINE__);                                                                \
  } while (0)
#define KOX_FAIL(module) _kox_abort(module, __LINE__, __func__)

kox *_kox_new_kox();
kox *_kox_new_kox_contained_in(kox *archive);
void _kox_delete_kox(kox *abfd);

// Generic slot routines that the vectors share.
bool _kox_generic_get_section_contents(kox *abfd, kox_section *sec, void *location, file_ptr offset,
                                       kox_size_type count);
bool _kox_generic_set_section_contents(kox *abfd, kox_section *sec, const void *location,
                                       file_ptr offset, kox_size_type count);
bool _kox_generic_get_section_contents_in_window(kox *, kox_section *, void *, file_ptr,
                                                 kox_size_type);
void _kox_strip_section_from_output(kox_link_request *info, kox_section *s);
kox_symbol *_kox_generic_make_empty_symbol(kox *abfd);
long _kox_generic_read_minisymbols(kox *abfd, bool dynamic, void **minisymsp, unsigned *sizep);
kox_symbol *_kox_generic_minisymbol_to_symbol(kox *abfd, bool dynamic, const void *minisym,
                                              kox_symbol *sym);
bool _kox_stab_section_find_nearest_line(kox *abfd, kox_symbol **symbols, kox_section *section,
                                         kox_vma offset, bool *found, const char **filename_ptr,
                                         const char **functionname_ptr, unsigned *line_ptr,
                                         void **pinfo);
extern const size_t _kox_target_vector_entries;
const kox_target *_kox_dummy_target(kox *abfd);
kox_vma _kox_get_gp_value(kox *abfd);
void _kox_set_gp_value(kox *abfd, kox_vma v);
bool _kox_generic_verify_endian_match(kox *ibfd, kox *obfd);

// String tables for writing.
struct kox_strtab_hash;
kox_strtab_hash *_kox_stringtab_init();
kox_strtab_hash *_kox_xcoff_stringtab_init();
void _kox_stringtab_free(kox_strtab_hash *table);
kox_size_type _kox_stringtab_size(kox_strtab_hash *table);
kox_size_type _kox_stringtab_add(kox_strtab_hash *table, const char *str, bool hash, bool copy);
bool _kox_stringtab_emit(kox *abfd, kox_strtab_hash *table);

#endif
