// Positioned reads and writes of a handle (its own position, the archive
// member's origin, in-memory contents) and the byte-order routines.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "kox/libkox.h"

// Moves bytes between callers and a handle that is backed either by a memory buffer or by the
// callbacks of its io_vector. Seeks, reads and writes share abfd->position, which for an archive
// member counts from its origin, so kox_seek adds the origin and kox_tell takes it off again.
// Failures are reported through the library-wide error code as well as the return value. The size
// and range checks build on kox_get_size, where 0 stands for unknown. The byte-order routines use
// no handle and work byte by byte, so pointers need no alignment.
static kox_memory_contents *memory_of(kox *abfd)
{
  return static_cast<kox_memory_contents *>(abfd->stream);
}

// Grows the in-memory buffer to hold NEWSIZE bytes, in steps of 128.
static bool grow_memory(kox_memory_contents *bim, ufile_ptr newsize)
{
  kox_size_type size;
  if (!u32_from_size(newsize, &size)) {
    bim->size = 0;
    kox_set_error(kox_error_file_too_big);
    return false;
  }
  // Capacity is not stored but worked out again from the size. Growing from 100 to 200 bytes gives
  // 128 and 256 and reallocates; from 130 to 200 gives 256 twice and keeps the buffer.
  ufile_ptr oldcap = (static_cast<ufile_ptr>(bim->size) + 127) & ~ufile_ptr{127};
  ufile_ptr newcap = (newsize + 127) & ~ufile_ptr{127};
  if (newcap > oldcap || bim->buffer == nullptr) {
    auto *nb = static_cast<unsigned char *>(kox_realloc(bim->buffer, newcap ? newcap : 128));
    if (nb == nullptr) {
      bim->size = 0;
      return false;
    }
    // Clears the added part, so that a gap left there by a seek past the end reads as zeros.
    if (newcap > oldcap)
      memset(nb + oldcap, 0, newcap - oldcap);
    bim->buffer = nb;
  }
  bim->size = size;
  return true;
}

kox_size_type kox_bread(void *ptr, kox_size_type size, kox *abfd)
{
  if (abfd->flags & KOX_CONTENTS_IN_MEMORY) {
    kox_memory_contents *bim = memory_of(abfd);
    kox_size_type get = size;
    // A read across the end is cut short: at position 90 of 100 bytes, a request for 20 copies 10,
    // moves to 100 and sets the error. Callers must compare the count with what they asked for.
    if (abfd->position + size > bim->size) {
      get = abfd->position < bim->size ? static_cast<kox_size_type>(bim->size - abfd->position) : 0;
      kox_set_error(kox_error_file_truncated);
    }
    if (get != 0)
      memcpy(ptr, bim->buffer + abfd->position, get);
    abfd->position += get;
    return get;
  }
  if (abfd->io_vector == nullptr)
    return 0;
  file_ptr nread = abfd->io_vector->bread(abfd, ptr, size);
  // The size type is unsigned, so failure comes back as its largest value and the position stays
  // put.
  if (nread < 0)
    return static_cast<kox_size_type>(-1);
  abfd->position += nread;
  return static_cast<kox_size_type>(nread);
}

kox_size_type kox_bwrite(const void *ptr, kox_size_type size, kox *abfd)
{
  if (abfd->flags & KOX_CONTENTS_IN_MEMORY) {
    kox_memory_contents *bim = memory_of(abfd);
    // Only a write past the end grows the buffer; one inside it overwrites in place and leaves the
    // size alone.
    if (abfd->position + size > bim->size) {
      if (!grow_memory(bim, abfd->position + size))
        return 0;
    }
    memcpy(bim->buffer + abfd->position, ptr, size);
    abfd->position += size;
    return size;
  }
  if (abfd->io_vector == nullptr)
    return 0;
  file_ptr nwrote = abfd->io_vector->bwrite(abfd, ptr, size);
  if (nwrote != -1)
    abfd->position += nwrote;
  // A short write need not set errno, yet kox_errmsg builds the text of a system call error from
  // it, so a value is supplied here.
  if (nwrote != static_cast<file_ptr>(size)) {
    errno = ENOSPC;
    kox_set_error(kox_error_system_call);
  }
  return static_cast<kox_size_type>(nwrote);
}

// For a handle that is not in memory this also overwrites abfd->position with what the stream
// reports, which kox_seek uses to recover after a failure. A member with origin 68 whose stream
// stands at 100 is at 32.
file_ptr kox_tell(kox *abfd)
{
  if (abfd->flags & KOX_CONTENTS_IN_MEMORY)
    return static_cast<file_ptr>(abfd->position);
  file_ptr ptr = 0;
  if (abfd->io_vector != nullptr) {
    ptr = abfd->io_vector->btell(abfd);
    if (abfd->archive != nullptr)
      ptr -= static_cast<file_ptr>(abfd->origin);
  }
  abfd->position = static_cast<ufile_ptr>(ptr);
  return ptr;
}

int kox_flush(kox *abfd)
{
  if (abfd->flags & KOX_CONTENTS_IN_MEMORY)
    return 0;
  return abfd->io_vector ? abfd->io_vector->bflush(abfd) : 0;
}

// Not to be called on an in-memory handle, which aborts. A handle without an io_vector fails like
// a failed bstat.
int kox_stat(kox *abfd, struct stat *statbuf)
{
  if (abfd->flags & KOX_CONTENTS_IN_MEMORY)
    _kox_abort("koxio", __LINE__, "kox_stat");
  int result = abfd->io_vector ? abfd->io_vector->bstat(abfd, statbuf) : -1;
  if (result < 0)
    kox_set_error(kox_error_system_call);
  return result;
}

int kox_seek(kox *abfd, file_ptr position, int direction)
{
  if (direction == SEEK_CUR && position == 0)
    return 0;
  // Seeking from the end is not supported.
  if (direction != SEEK_SET && direction != SEEK_CUR) {
    kox_assert("koxio", __LINE__);
    kox_set_error(kox_error_invalid_operation);
    return -1;
  }
  if (abfd->flags & KOX_CONTENTS_IN_MEMORY) {
    kox_memory_contents *bim = memory_of(abfd);
    if (direction == SEEK_SET)
      abfd->position = static_cast<ufile_ptr>(position);
    else
      abfd->position += position;
    // Past the end, a writable handle grows to the new position, while a reader is put at the end
    // and fails: seeking to 150 in 100 bytes leaves it at 100. A negative target turns into a huge
    // unsigned position and lands here too.
    if (abfd->position > bim->size) {
      if (abfd->direction == write_direction || abfd->direction == both_direction) {
        if (!grow_memory(bim, abfd->position))
          return -1;
      } else {
        abfd->position = bim->size;
        kox_set_error(kox_error_file_truncated);
        return -1;
      }
    }
    return 0;
  }
  if (direction == SEEK_SET && abfd->format != kox_archive && abfd->archive == nullptr &&
      static_cast<ufile_ptr>(static_cast<uint32_t>(position)) == abfd->position)
    return 0;

  // Only an absolute seek needs the origin; a relative one starts from a place already inside the
  // member.
  file_ptr file_position = position;
  if (direction == SEEK_SET && abfd->archive != nullptr)
    file_position += static_cast<file_ptr>(abfd->origin);
  int result = abfd->io_vector ? abfd->io_vector->bseek(abfd, file_position, direction) : -1;
  if (result != 0) {
    // kox_tell calls into the stream and may change errno, so the seek's own value is saved first.
    // It is put back only for a system call error, whose message is read from errno.
    int hold_errno = errno;
    kox_tell(abfd);
    if (hold_errno == EINVAL) {
      kox_set_error(kox_error_file_truncated);
    } else {
      kox_set_error(kox_error_system_call);
      errno = hold_errno;
    }
  } else {
    if (direction == SEEK_SET)
      abfd->position = static_cast<ufile_ptr>(position);
    else
      abfd->position += position;
  }
  return result;
}

// A time recorded with mtime_known wins over the file's own. 0 is returned when the time cannot be
// read.
int32_t kox_get_mtime(kox *abfd)
{
  if (abfd->mtime_known)
    return abfd->mtime;
  if (abfd->io_vector == nullptr)
    return 0;
  struct stat buf;
  if (abfd->io_vector->bstat(abfd, &buf) != 0)
    return 0;
  abfd->mtime = static_cast<int32_t>(buf.st_mtime);
  return abfd->mtime;
}

// 0 means an empty file or one whose size cannot be found; _kox_fits_in_file treats both as
// unknown.
kox_size_type kox_get_size(kox *abfd)
{
  if (abfd->flags & KOX_CONTENTS_IN_MEMORY)
    return memory_of(abfd)->size;
  if (abfd->io_vector == nullptr)
    return 0;
  struct stat buf;
  if (abfd->io_vector->bstat(abfd, &buf) != 0 || buf.st_size < 0)
    return 0;
  // A file larger than a 32-bit size reports the largest one: every offset
  // and size a 32-bit format can name then lies inside it, as it does.
  // Wrapping would report a small file and refuse its valid contents.
  kox_size_type size;
  if (!u32_from_size(static_cast<uint64_t>(buf.st_size), &size))
    return UINT32_MAX;
  return size;
}

bool _kox_read_at(kox *abfd, file_ptr pos, void *buf, kox_size_type size)
{
  if (kox_seek(abfd, pos, SEEK_SET) != 0)
    return false;
  kox_size_type got = kox_bread(buf, size, abfd);
  // The stream may come up short without setting an error, so truncation is filled in unless a
  // system call error stands.
  if (got != size) {
    if (kox_get_error() != kox_error_system_call)
      kox_set_error(kox_error_file_truncated);
    return false;
  }
  return true;
}

bool _kox_fits_in_file(kox *abfd, uint64_t offset, uint64_t size)
{
  kox_size_type filesize = kox_get_size(abfd);
  if (filesize == 0)
    return true;
  // Subtracting avoids the wrap that offset + size could have. With 100 bytes, offset 90 and size
  // 20 fail as 20 > 10, while offset 100 and size 0 pass.
  return offset <= filesize && size <= filesize - offset;
}

bool kox_range_in_file(kox *abfd, file_ptr offset, uint64_t size)
{
  // A negative offset would become a huge unsigned one, so it passes only when the size is
  // unknown.
  if (offset < 0)
    return kox_get_size(abfd) == 0;
  return _kox_fits_in_file(abfd, static_cast<uint64_t>(offset), size);
}

void *_kox_alloc_array(kox *abfd, uint64_t count, uint64_t size, bool zero)
{
  uint64_t total;
  kox_size_type n;
  // The product must fit first 64 bits, then the 32-bit size: 0x40000000 elements of 8 bytes pass
  // the first test and fail the second.
  if (kox_mul_overflows(count, size, &total) || !u32_from_size(total, &n)) {
    kox_set_error(kox_error_file_too_big);
    return nullptr;
  }
  return zero ? kox_zalloc(abfd, n) : kox_alloc(abfd, n);
}

// ---------------------------------------------------------------------------
// Byte order.

static const unsigned char *bytes(const void *p)
{
  return static_cast<const unsigned char *>(p);
}
static unsigned char *bytes(void *p)
{
  return static_cast<unsigned char *>(p);
}

uint16_t kox_getb16(const void *p)
{
  return static_cast<uint16_t>(bytes(p)[0] << 8 | bytes(p)[1]);
}
uint16_t kox_getl16(const void *p)
{
  return static_cast<uint16_t>(bytes(p)[1] << 8 | bytes(p)[0]);
}
int16_t kox_getb_signed_16(const void *p)
{
  return static_cast<int16_t>(kox_getb16(p));
}
int16_t kox_getl_signed_16(const void *p)
{
  return static_cast<int16_t>(kox_getl16(p));
}

uint32_t kox_getb32(const void *p)
{
  const unsigned char *a = bytes(p);
  // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return uint32_t{a[0]} << 24 | uint32_t{a[1]} << 16 | uint32_t{a[2]} << 8 | a[3];
}

uint32_t kox_getl32(const void *p)
{
  const unsigned char *a = bytes(p);
  return uint32_t{a[3]} << 24 | uint32_t{a[2]} << 16 | uint32_t{a[1]} << 8 | a[0];
}

int32_t kox_getb_signed_32(const void *p)
{
  return static_cast<int32_t>(kox_getb32(p));
}
int32_t kox_getl_signed_32(const void *p)
{
  return static_cast<int32_t>(kox_getl32(p));
}

uint64_t kox_getb64(const void *p)
{
  return uint64_t{kox_getb32(p)} << 32 | kox_getb32(bytes(p) + 4);
}

uint64_t kox_getl64(const void *p)
{
  return uint64_t{kox_getl32(bytes(p) + 4)} << 32 | kox_getl32(p);
}

int64_t kox_getb_signed_64(const void *p)
{
  return static_cast<int64_t>(kox_getb64(p));
}
int64_t kox_getl_signed_64(const void *p)
{
  return static_cast<int64_t>(kox_getl64(p));
}

// Only the low 16 bits of V are stored; higher ones are dropped.
void kox_putb16(uint32_t v, void *p)
{
  bytes(p)[0] = static_cast<unsigned char>(v >> 8);
  bytes(p)[1] = static_cast<unsigned char>(v);
}

void kox_putl16(uint32_t v, void *p)
{
  bytes(p)[0] = static_cast<unsigned char>(v);
  bytes(p)[1] = static_cast<unsigned char>(v >> 8);
}

void kox_putb32(uint32_t v, void *p)
{
  for (int i = 0; i < 4; ++i)
    bytes(p)[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

void kox_putl32(uint32_t v, void *p)
{
  for (int i = 0; i < 4; ++i)
    bytes(p)[i] = static_cast<unsigned char>(v >> (8 * i));
}

void kox_putb64(uint64_t v, void *p)
{
  kox_putb32(static_cast<uint32_t>(v >> 32), p);
  kox_putb32(static_cast<uint32_t>(v), bytes(p) + 4);
}

void kox_putl64(uint64_t v, void *p)
{
  kox_putl32(static_cast<uint32_t>(v), p);
  kox_putl32(static_cast<uint32_t>(v >> 32), bytes(p) + 4);
}

// Stores the low BITS bits, which must be a multiple of 8. The lowest byte goes first, so
// big-endian fills from the end: 0x123456 in 24 bits puts 56 at index 2, 34 at 1 and 12 at 0.
void kox_put_bits(uint64_t data, void *p, int bits, bool big_p)
{
  if (bits % 8 != 0)
    _kox_abort("koxio", __LINE__, "kox_put_bits");
  int n = bits / 8;
  for (int i = 0; i < n; ++i) {
    int index = big_p ? n - 1 - i : i;
    bytes(p)[index] = static_cast<unsigned char>(data);
    data >>= 8;
  }
}

// The reverse of kox_put_bits: bytes are taken from the most significant down, each pushing the
// earlier ones up by 8. Zero bits give 0.
uint64_t kox_get_bits(const void *p, int bits, bool big_p)
{
  if (bits % 8 != 0)
    _kox_abort("koxio", __LINE__, "kox_get_bits");
  uint64_t data = 0;
  int n = bits / 8;
  for (int i = 0; i < n; ++i) {
    int index = big_p ? i : n - 1 - i;
    data = (data << 8) | bytes(p)[index];
  }
  return data;
}

bool kox_write_bigendian_4byte_int(kox *abfd, uint32_t i)
{
  unsigned char buffer[4];
  kox_putb32(i, buffer);
  return kox_bwrite(buffer, 4, abfd) == 4;
}

// Rounds down: 8 and 9 both give 3. 0 gives 0, the same as 1.
unsigned kox_log2(uint64_t x)
{
  unsigned result = 0;
  while ((x >>= 1) != 0)
    ++result;
  return result;
}
