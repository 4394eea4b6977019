// Opening and closing handles, the handle's memory pool, and separate
// debug files named by a ".gnu_debuglink" section.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kox/archive.h"
#include "kox/libkox.h"
#include "utility/lbasename.h"
#include "utility/objalloc.h"

// Creates, opens, converts and destroys handles, and supplies the memory routines and debug-link
// support used with them. An opener takes a bare handle from _kox_new_kox, gives it a target, a
// direction and a stream, and deletes it again if a later step fails. Closing writes the contents
// of a writable handle, runs the target's cleanup, lets go of the stream and ends in
// _kox_delete_kox, which frees the pool and everything kox_alloc took from it. The debug-link
// routines store a file's base name and CRC in a section, and later search for a file of that name
// whose CRC agrees.
static uint32_t kox_id_counter;

kox *_kox_new_kox()
{
  // The block is zeroed, so fields not assigned below start out null, zero or false.
  kox *nbfd = static_cast<kox *>(kox_zmalloc(sizeof(kox)));
  if (nbfd == nullptr)
    return nullptr;
  // Ids follow the order of creation from 0; a handle whose set-up fails further down still uses
  // one up.
  nbfd->id = kox_id_counter++;
  nbfd->pool = objalloc_create();
  if (nbfd->pool == nullptr) {
    free(nbfd);
    kox_set_error(kox_error_no_memory);
    return nullptr;
  }
  nbfd->architecture = &kox_default_arch_struct;
  nbfd->direction = no_direction;
  nbfd->stream = nullptr;
  nbfd->position = 0;
  // When this fails there is no section table to free, so the pool and the handle are released by
  // hand instead of through _kox_delete_kox.
  if (!kox_hash_table_init_n(&nbfd->section_table, kox_section_hash_newfunc, 251)) {
    objalloc_free(nbfd->pool);
    free(nbfd);
    return nullptr;
  }
  nbfd->sections = nullptr;
  // The link points at the place where the next section is to be hooked in, which for an empty
  // list is the list head itself.
  nbfd->section_last_link = &nbfd->sections;
  nbfd->format = kox_unknown;
  return nbfd;
}

// A handle for something inside OBFD shares its target and I/O vector and points back to it
// through the archive field. It is for reading only, and no stream is set here.
kox *_kox_new_kox_contained_in(kox *obfd)
{
  kox *nbfd = _kox_new_kox();
  if (nbfd == nullptr)
    return nullptr;
  nbfd->target_vector = obfd->target_vector;
  nbfd->io_vector = obfd->io_vector;
  nbfd->archive = obfd;
  nbfd->direction = read_direction;
  nbfd->default_target_used = obfd->default_target_used;
  return nbfd;
}

// The pool goes before the handle because the pointer to it is stored there. Pointers obtained
// from kox_alloc or kox_zalloc on this handle are dead afterwards. The stream is not closed here;
// that is left to the callers.
void _kox_delete_kox(kox *abfd)
{
  _kox_unmap_file(abfd);
  kox_hash_table_free(&abfd->section_table);
  objalloc_free(abfd->pool);
  free(abfd);
}

// Makes a handle with TARGET; null (handle deleted) for an unknown target.
static kox *new_handle_for(const char *filename, const char *target)
{
  kox *nbfd = _kox_new_kox();
  if (nbfd == nullptr)
    return nullptr;
  if (kox_find_target(target, nbfd) == nullptr) {
    _kox_delete_kox(nbfd);
    return nullptr;
  }
  // Only the pointer is stored, so the string must live as long as the handle.
  nbfd->filename = filename;
  return nbfd;
}

static kox *open_by_name(const char *filename, const char *target, kox_direction direction)
{
  kox *nbfd = new_handle_for(filename, target);
  if (nbfd == nullptr)
    return nullptr;
  // kox_open_file receives nothing but the handle, so name and direction must be in place before
  // the call.
  nbfd->direction = direction;
  if (kox_open_file(nbfd) == nullptr) {
    kox_set_error(kox_error_system_call);
    _kox_delete_kox(nbfd);
    return nullptr;
  }
  return nbfd;
}

kox *kox_openr(const char *filename, const char *target)
{
  return open_by_name(filename, target, read_direction);
}

kox *kox_openw(const char *filename, const char *target)
{
  return open_by_name(filename, target, write_direction);
}

// The direction comes from the descriptor's own access mode, not from the caller. Until fdopen
// succeeds a failure leaves FD open; after that the stream owns it.
kox *kox_fdopenr(const char *filename, const char *target, int fd)
{
  // Set in advance, so that the return after a failing fcntl needs no error code of its own.
  kox_set_error(kox_error_system_call);
  int fdflags = fcntl(fd, F_GETFL, 0);
  if (fdflags == -1)
    return nullptr;
  kox *nbfd = new_handle_for(filename, target);
  if (nbfd == nullptr)
    return nullptr;
  const char *mode;
  // The mask removes flags that do not concern access: O_RDWR | O_APPEND, for example, is treated
  // as O_RDWR and gives both_direction.
  switch (fdflags & O_ACCMODE) {
  case O_RDONLY:
    nbfd->direction = read_direction;
    mode = "r";
    break;
  case O_WRONLY:
    nbfd->direction = write_direction;
    mode = "r+";
    break;
  case O_RDWR:
    nbfd->direction = both_direction;
    mode = "r+";
    break;
  default: _kox_abort("opncls", __LINE__, "kox_fdopenr");
  }
  FILE *f = fdopen(fd, mode);
  if (f == nullptr) {
    _kox_delete_kox(nbfd);
    return nullptr;
  }
  nbfd->stream = f;
  if (!kox_cache_init(nbfd)) {
    // Closing the stream also closes FD, so the caller must not use the descriptor after this
    // failure.
    fclose(f);
    _kox_delete_kox(nbfd);
    return nullptr;
  }
  nbfd->opened_before = true;
  return nbfd;
}

// STREAM stays open when this fails; only the handle is deleted.
kox *kox_openstreamr(const char *filename, const char *target, FILE *stream)
{
  kox *nbfd = new_handle_for(filename, target);
  if (nbfd == nullptr)
    return nullptr;
  nbfd->stream = stream;
  nbfd->direction = read_direction;
  if (!kox_cache_init(nbfd)) {
    _kox_delete_kox(nbfd);
    return nullptr;
  }
  return nbfd;
}

// The private record of a handle whose I/O goes to caller routines.
struct opncls_stream {
  // Whatever the caller's open routine returned; it is passed back unchanged to pread and close.
  void *stream;
  kox_iovec_read_fn pread;
  kox_iovec_close_fn close;
  // The read routine takes an explicit offset, so the current position has to be kept here.
  file_ptr where;
};

// Valid only for handles that use opncls_iovec, whose stream field holds this record instead of a
// FILE, and only until opncls_bclose clears it.
static opncls_stream *opncls_of(kox *abfd)
{
  return static_cast<opncls_stream *>(abfd->stream);
}

static file_ptr opncls_bread(kox *abfd, void *buf, file_ptr nbytes)
{
  opncls_stream *vec = opncls_of(abfd);
  file_ptr nread = vec->pread(abfd, vec->stream, buf, nbytes, vec->where);
  if (nread < 0)
    return nread;
  // A short read advances by what arrived: at position 100, asking for 50 bytes and getting 30
  // moves to 130. A negative result leaves the position alone.
  vec->where += nread;
  return nread;
}

// These handles are read-only, so a write is refused with -1.
static file_ptr opncls_bwrite(kox *, const void *, file_ptr)
{
  return -1;
}
static file_ptr opncls_btell(kox *abfd)
{
  return opncls_of(abfd)->where;
}

static int opncls_bseek(kox *abfd, file_ptr offset, int whence)
{
  opncls_stream *vec = opncls_of(abfd);
  switch (whence) {
  case SEEK_SET: vec->where = offset; break;
  case SEEK_CUR: vec->where += offset; break;
  // SEEK_END ends up here, since the record holds no size to count back from.
  default: return -1;
  }
  return 0;
}

static int opncls_bclose(kox *abfd)
{
  opncls_stream *vec = opncls_of(abfd);
  int status = 0;
  if (vec->close != nullptr)
    status = vec->close(abfd, vec->stream);
  abfd->stream = nullptr;
  // The caller's -1 for failure is turned into the vector's convention, where non-zero means
  // success. Without a close routine the status stays 0, which counts as success. The record
  // itself is pool memory and goes with the handle.
  return status != -1;
}

static int opncls_bflush(kox *)
{
  return 0;
}

// Nothing is known about the caller's stream, so the call succeeds with every field zero, the size
// included.
static int opncls_bstat(kox *, struct stat *sb)
{
  memset(sb, 0, sizeof *sb);
  return 0;
}

static const kox_iovec opncls_iovec = {opncls_bread,  opncls_bwrite, opncls_btell, opncls_bseek,
                                       opncls_bclose, opncls_bflush, opncls_bstat};

kox *kox_openr_iovec(const char *filename, const char *target, kox_iovec_open_fn open,
                     void *open_arg, kox_iovec_read_fn pread, kox_iovec_close_fn close)
{
  kox *nbfd = new_handle_for(filename, target);
  if (nbfd == nullptr)
    return nullptr;
  nbfd->direction = read_direction;
  // The routine sees a handle that already has its name, target and direction. A null result means
  // the open failed.
  void *stream = open(nbfd, open_arg);
  if (stream == nullptr) {
    _kox_delete_kox(nbfd);
    return nullptr;
  }
  // Zeroed memory makes reading start at offset 0, and taking it from the pool ties its life to
  // the handle.
  auto *vec = static_cast<opncls_stream *>(kox_zalloc(nbfd, sizeof(opncls_stream)));
  if (vec == nullptr) {
    _kox_delete_kox(nbfd);
    return nullptr;
  }
  vec->stream = stream;
  vec->pread = pread;
  vec->close = close;
  nbfd->io_vector = &opncls_iovec;
  nbfd->stream = vec;
  return nbfd;
}

// The target is taken from TEMPL without a lookup. The handle has no stream and no direction yet,
// which is the state kox_make_writable requires.
kox *kox_create(const char *filename, kox *templ)
{
  kox *nbfd = _kox_new_kox();
  if (nbfd == nullptr)
    return nullptr;
  nbfd->filename = filename;
  nbfd->target_vector = templ->target_vector;
  nbfd->direction = no_direction;
  kox_set_format(nbfd, kox_object);
  return nbfd;
}

bool kox_make_writable(kox *abfd)
{
  if (abfd->direction != no_direction) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  // Taken from the heap and not from the pool, because free_memory_contents releases both this
  // record and its buffer with free.
  auto *bim = static_cast<kox_memory_contents *>(kox_malloc(sizeof(kox_memory_contents)));
  if (bim == nullptr)
    return false;
  abfd->stream = bim;
  bim->size = 0;
  bim->buffer = nullptr;
  // This flag tells the closing routines that the stream field holds a memory record, to be freed
  // and not closed as a file.
  abfd->flags |= KOX_CONTENTS_IN_MEMORY;
  abfd->direction = write_direction;
  abfd->position = 0;
  return true;
}

// Turns finished in-memory output into input: the contents are written, the target's writing state
// is cleaned up, the handle is reset, and the format is then recognised afresh from the same
// buffer. The stream field is kept throughout.
bool kox_make_readable(kox *abfd)
{
  if (abfd->direction != write_direction || (abfd->flags & KOX_CONTENTS_IN_MEMORY) == 0) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  // Has to run first, while the sections and format data that describe the output still exist;
  // both are dropped below.
  if (!KOX_SEND_FMT(abfd, write_contents, (abfd)))
    return false;
  if (!KOX_SEND(abfd, close_and_cleanup, (abfd)))
    return false;
  abfd->architecture = &kox_default_arch_struct;
  abfd->position = 0;
  abfd->format = kox_unknown;
  abfd->archive = nullptr;
  abfd->origin = 0;
  abfd->opened_before = false;
  abfd->output_started = false;
  abfd->cacheable = false;
  abfd->mtime_known = false;
  abfd->user_data = nullptr;
  // A plain assignment, so all flags from writing are dropped except the one that says where the
  // bytes are.
  abfd->flags = KOX_CONTENTS_IN_MEMORY;
  abfd->default_target_used = true;
  abfd->direction = read_direction;
  kox_section_list_clear(abfd);
  abfd->symbol_count = 0;
  abfd->output_symbols = nullptr;
  abfd->format_data = nullptr;
  kox_check_format(abfd, kox_object);
  return true;
}

// Gives an executable written through HANDLE's open descriptor the execute
// bits the umask allows.  Done on the descriptor, before the stream is
// closed, so the change cannot land on another file that has taken the
// path meanwhile.
static void make_executable_if_wanted(kox *abfd)
{
  // The vector test matters because kox_cache_lookup_worker yields a FILE, which only a handle on
  // a cached file has.
  if (abfd->direction != write_direction || (abfd->flags & KOX_EXECUTABLE) == 0 ||
      (abfd->flags & KOX_CONTENTS_IN_MEMORY) != 0 || abfd->io_vector != &cached_file_iovec)
    return;
  FILE *f = kox_cache_lookup_worker(abfd);
  if (f == nullptr)
    return;
  fflush(f);
  int fd = fileno(f);
  struct stat buf;
  if (fstat(fd, &buf) != 0)
    return;
  // The umask can be read only by setting it, so the second call puts the old value back.
  mode_t mask = umask(0);
  umask(mask);
  // Mode 0644 with umask 022 becomes 0755; mode 0600 with umask 077 becomes 0700. The last mask
  // keeps the permission bits alone.
  fchmod(fd, (buf.st_mode | (0111 & ~mask)) & 0777);
}

// The contents of an in-memory handle go with it.
static void free_memory_contents(kox *abfd)
{
  auto *bim = static_cast<kox_memory_contents *>(abfd->stream);
  if (bim != nullptr) {
    free(bim->buffer);
    free(bim);
  }
  abfd->stream = nullptr;
}

// False from writing or cleanup leaves the handle in existence, whereas false from the stream's
// close comes after the handle has been deleted.
bool kox_close(kox *abfd)
{
  if (abfd->direction == write_direction || abfd->direction == both_direction) {
    if (!KOX_SEND_FMT(abfd, write_contents, (abfd)))
      return false;
  }
  // Members opened from an archive share its stream and go with it.
  _kox_archive_close_members(abfd);
  if (!KOX_SEND(abfd, close_and_cleanup, (abfd)))
    return false;
  bool ret = true;
  if ((abfd->flags & KOX_CONTENTS_IN_MEMORY) == 0) {
    // Must precede bclose, since it works on the open descriptor.
    make_executable_if_wanted(abfd);
    // The I/O vector's close reports success as non-zero.
    if (abfd->io_vector != nullptr)
      ret = abfd->io_vector->bclose(abfd) != 0;
  } else {
    free_memory_contents(abfd);
  }
  _kox_delete_kox(abfd);
  return ret;
}

// For handles whose contents are already written: unlike kox_close it calls neither write_contents
// nor the target's cleanup. The handle is gone whatever the result.
bool kox_close_all_done(kox *abfd)
{
  make_executable_if_wanted(abfd);
  bool ret = true;
  if ((abfd->flags & KOX_CONTENTS_IN_MEMORY) == 0)
    ret = kox_cache_close(abfd);
  else
    free_memory_contents(abfd);
  _kox_delete_kox(abfd);
  return ret;
}

// ---------------------------------------------------------------------------
// Memory.

void *kox_alloc(kox *abfd, kox_size_type size)
{
  // A request for 0 bytes takes 4, so null always means that memory ran out.
  void *ret = objalloc_alloc(abfd->pool, size ? size : 4);
  if (ret == nullptr)
    kox_set_error(kox_error_no_memory);
  return ret;
}

void *kox_zalloc(kox *abfd, kox_size_type size)
{
  void *ret = kox_alloc(abfd, size);
  if (ret != nullptr)
    memset(ret, 0, size);
  return ret;
}

void kox_release(kox *abfd, void *block)
{
  objalloc_free_block(abfd->pool, block);
}

void *kox_malloc(size_t size)
{
  // One byte stands in for an empty request, because malloc(0) may return null, which callers
  // would take for a failure.
  void *ret = malloc(size ? size : 1);
  if (ret == nullptr && size != 0)
    kox_set_error(kox_error_no_memory);
  return ret;
}

void *kox_realloc(void *block, size_t size)
{
  // Size 0 becomes 1, so realloc is never asked to shrink a block to nothing. When it fails, the
  // old block is still valid and still the caller's.
  void *ret = block == nullptr ? malloc(size ? size : 1) : realloc(block, size ? size : 1);
  if (ret == nullptr && size != 0)
    kox_set_error(kox_error_no_memory);
  return ret;
}

void *kox_zmalloc(size_t size)
{
  void *ret = calloc(1, size ? size : 1);
  if (ret == nullptr && size != 0)
    kox_set_error(kox_error_no_memory);
  return ret;
}

// ---------------------------------------------------------------------------
// Separate debug files.

uint32_t kox_calc_gnu_debuglink_crc32(uint32_t crc, const unsigned char *buf, size_t len)
{
  static uint32_t table[256];
  static bool ready;
  if (!ready) {
    // Entry N is the effect of byte N on the CRC, worked out bit by bit. For 128, seven shifts
    // give 1 and the eighth step gives 0xedb88320.
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k)
        c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    ready = true;
  }
  // The inversion on entry undoes the one on exit of the previous call, so a file can be fed in
  // pieces starting from 0. An empty buffer returns CRC unchanged.
  crc = ~crc;
  for (size_t i = 0; i < len; ++i)
    crc = table[(crc ^ buf[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

// The CRC of a whole regular file, or false when it is not one or cannot be
// read.  Devices and fifos are refused: reading them could block or never
// end.
static bool file_crc(const char *name, uint32_t *crc)
{
  // Without O_NONBLOCK, opening a fifo that has no writer would hang before its type could be
  // checked.
  int fd = open(name, O_RDONLY | O_NONBLOCK);
  if (fd < 0)
    return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  unsigned char buffer[8192];
  uint32_t c = 0;
  ssize_t count;
  // After the loop COUNT is 0 at the end of the file and negative after a read error. An empty
  // file yields CRC 0.
  while ((count = read(fd, buffer, sizeof buffer)) > 0)
    c = kox_calc_gnu_debuglink_crc32(c, buffer, static_cast<size_t>(count));
  close(fd);
  if (count < 0)
    return false;
  *crc = c;
  return true;
}

// The base name stored in ABFD's ".gnu_debuglink" section and its CRC, or
// null.  The result lives in a kox_malloc buffer the caller frees.
static char *get_debug_link_info(kox *abfd, uint32_t *crc32_out)
{
  kox_section *sect = kox_get_section_by_name(abfd, ".gnu_debuglink");
  if (sect == nullptr)
    return nullptr;
  unsigned char *contents = nullptr;
  if (!kox_malloc_and_get_section(abfd, sect, &contents)) {
    free(contents);
    return nullptr;
  }
  byte_reader view = kox_data_reader(abfd, contents, kox_section_read_size(sect));
  const char *name = view.cstr_at(0);
  if (name == nullptr) {
    free(contents);
    return nullptr;
  }
  // The CRC follows the name and its NUL at the next multiple of 4: "prog.debug" has 10
  // characters, so (10 + 4) & ~3 gives 12.
  size_t crc_offset = (strlen(name) + 4) & ~size_t{3};
  uint32_t crc = view.u32_at(crc_offset);
  if (view.failed()) {
    free(contents);
    return nullptr;
  }
  *crc32_out = crc;
  // The name starts at offset 0, so the section buffer itself serves as the string and one free
  // releases it.
  return reinterpret_cast<char *>(contents);
}

char *kox_follow_gnu_debuglink(kox *abfd, const char *dir)
{
  if (dir == nullptr)
    dir = ".";
  if (abfd->filename == nullptr)
    return nullptr;
  uint32_t crc32 = 0;
  char *basename = get_debug_link_info(abfd, &crc32);
  if (basename == nullptr)
    return nullptr;
  // The name comes from the file: a name that is empty or reaches into
  // another directory is not followed.
  if (*basename == '\0' || strchr(basename, '/') != nullptr) {
    free(basename);
    return nullptr;
  }
  // Keeps the trailing slash: "/usr/bin/prog" gives "/usr/bin/", and a bare "prog" gives an empty
  // string.
  std::string file_dir(abfd->filename, lbasename(abfd->filename) - abfd->filename);
  std::string global_dir = dir;
  std::string candidates[3];
  // For "/usr/bin/prog", link name "prog.debug" and DIR "/dbg" the candidates are
  // "/usr/bin/prog.debug", "/usr/bin/.debug/prog.debug" and "/dbg/usr/bin/prog.debug".
  candidates[0] = file_dir + basename;
  candidates[1] = file_dir + ".debug/" + basename;
  candidates[2] = global_dir;
  if (global_dir.size() >= 2 && global_dir.back() != '/' &&
      (file_dir.empty() || file_dir[0] != '/'))
    candidates[2] += "/";
  candidates[2] += file_dir + basename;
  free(basename);
  for (const std::string &c : candidates) {
    uint32_t file_crc_value;
    // A file that is missing, unreadable, not regular or of another CRC just moves the search on;
    // the first match wins. The caller frees the returned path.
    if (file_crc(c.c_str(), &file_crc_value) && file_crc_value == crc32) {
      char *result = static_cast<char *>(kox_malloc(c.size() + 1));
      if (result != nullptr)
        memcpy(result, c.c_str(), c.size() + 1);
      return result;
    }
  }
  return nullptr;
}

// Only reserves the section, as its size depends on the name alone.
// kox_fill_in_gnu_debuglink_section supplies the bytes later. A second such section is refused.
kox_section *kox_create_gnu_debuglink_section(kox *abfd, const char *filename)
{
  if (abfd == nullptr || filename == nullptr) {
    kox_set_error(kox_error_invalid_operation);
    return nullptr;
  }
  filename = lbasename(filename);
  if (kox_get_section_by_name(abfd, ".gnu_debuglink") != nullptr) {
    kox_set_error(kox_error_invalid_operation);
    return nullptr;
  }
  kox_section *sect = kox_make_section(abfd, ".gnu_debuglink");
  if (sect == nullptr)
    return nullptr;
  if (!kox_set_section_flags(abfd, sect,
                             KOX_SEC_HAS_CONTENTS | KOX_SEC_READ_ONLY | KOX_SEC_DEBUGGING))
    return nullptr;
  // Room for the name, its NUL, padding to a multiple of 4 and the CRC: "prog.debug" needs 12 + 4
  // = 16 bytes.
  kox_size_type size = static_cast<kox_size_type>(((strlen(filename) + 4) & ~size_t{3}) + 4);
  if (!kox_set_section_size(abfd, sect, size))
    return nullptr;
  return sect;
}

bool kox_fill_in_gnu_debuglink_section(kox *abfd, kox_section *sect, const char *filename)
{
  if (abfd == nullptr || sect == nullptr || filename == nullptr) {
    kox_set_error(kox_error_invalid_operation);
    return false;
  }
  FILE *handle = fopen(filename, "r");
  if (handle == nullptr) {
    kox_set_error(kox_error_system_call);
    return false;
  }
  uint32_t crc32 = 0;
  unsigned char buffer[8192];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, handle)) > 0)
    crc32 = kox_calc_gnu_debuglink_crc32(crc32, buffer, count);
  fclose(handle);

  const char *base = lbasename(filename);
  kox_size_type debuglink_size = sect->size;
  // The section was sized from a name given earlier, so a longer one may not fit. "prog.debug"
  // needs at least 10 + 1 + 4 = 15 bytes.
  if (debuglink_size < strlen(base) + 1 + 4) {
    kox_set_error(kox_error_bad_value);
    return false;
  }
  // Zeroed, so the padding between the name and the CRC is defined.
  auto *contents = static_cast<unsigned char *>(kox_zmalloc(debuglink_size));
  if (contents == nullptr)
    return false;
  strcpy(reinterpret_cast<char *>(contents), base);
  // The CRC takes the last four bytes in the target's byte order. In a 16-byte section that is
  // offset 12, where get_debug_link_info looks for it.
  abfd->target_vector->putx32(crc32, contents + debuglink_size - 4);
  bool ok = kox_set_section_contents(abfd, sect, contents, 0, debuglink_size);
  free(contents);
  return ok;
}
