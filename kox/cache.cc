// The open-file cache: at most ten streams of files opened by name stay
// open; the least recently used cacheable one is closed to make room and
// reopened when the file is used again.
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "kox/libkox.h"

static const unsigned kox_cache_max_open = 10;
static unsigned open_files;
kox *kox_last_cache;

unsigned kox_cache_open_count()
{
  return open_files;
}

static void insert(kox *abfd)
{
  if (kox_last_cache == nullptr) {
    abfd->cache_next = abfd;
    abfd->cache_prev = abfd;
  } else {
    abfd->cache_next = kox_last_cache;
    abfd->cache_prev = kox_last_cache->cache_prev;
    abfd->cache_prev->cache_next = abfd;
    abfd->cache_next->cache_prev = abfd;
  }
  kox_last_cache = abfd;
}

static void snip(kox *abfd)
{
  abfd->cache_prev->cache_next = abfd->cache_next;
  abfd->cache_next->cache_prev = abfd->cache_prev;
  if (abfd == kox_last_cache) {
    kox_last_cache = abfd->cache_next;
    if (abfd == kox_last_cache)
      kox_last_cache = nullptr;
  }
}

static bool cache_close_stream(kox *abfd)
{
  bool ret = fclose(static_cast<FILE *>(abfd->stream)) == 0;
  if (!ret)
    kox_set_error(kox_error_system_call);
  snip(abfd);
  abfd->stream = nullptr;
  --open_files;
  return ret;
}

static bool cache_make_room()
{
  if (kox_last_cache == nullptr)
    return true;
  kox *to_kill = kox_last_cache->cache_prev;
  while (!to_kill->cacheable) {
    to_kill = to_kill->cache_prev;
    if (to_kill == kox_last_cache)
      return true; // nothing closable: the cache grows past its limit
  }
  to_kill->position = static_cast<ufile_ptr>(ftello(static_cast<FILE *>(to_kill->stream)));
  return cache_close_stream(to_kill);
}

bool kox_cache_init(kox *abfd)
{
  if (abfd->stream == nullptr)
    kox_assert("cache", __LINE__);
  if (open_files >= kox_cache_max_open && !cache_make_room())
    return false;
  abfd->io_vector = &cached_file_iovec;
  insert(abfd);
  ++open_files;
  return true;
}

bool kox_cache_close(kox *abfd)
{
  if (abfd->io_vector != &cached_file_iovec || abfd->stream == nullptr)
    return true;
  return cache_close_stream(abfd);
}

// Closes every stream the cache can reopen.  A handle opened on a caller's
// descriptor or stream is not cacheable: closed, it could never be read
// again, so it stays open until kox_close.
bool kox_cache_close_all()
{
  bool ret = true;
  kox *keep = nullptr; // the first handle kept, where the walk has come round
  while (kox_last_cache != nullptr && kox_last_cache != keep) {
    kox *abfd = kox_last_cache;
    if (abfd->cacheable) {
      ret &= kox_cache_close(abfd);
      continue;
    }
    if (keep == nullptr)
      keep = abfd;
    kox_last_cache = abfd->cache_next;
  }
  return ret;
}

// Records what file the stream of ABFD is, so that a later reopen by name
// can tell whether the path still names the same, unchanged file.
static void remember_identity(kox *abfd, FILE *f)
{
  struct stat st;
  if (fstat(fileno(f), &st) != 0)
    return;
  abfd->identity_known = true;
  abfd->identity_dev = st.st_dev;
  abfd->identity_ino = st.st_ino;
  abfd->identity_size = st.st_size;
  abfd->identity_mtime_sec = st.st_mtim.tv_sec;
  abfd->identity_mtime_nsec = st.st_mtim.tv_nsec;
}

// True when F is the same file, unchanged, as when ABFD first opened it.
// Files being written change by design and are not checked.
static bool same_file(const kox *abfd, FILE *f)
{
  if (!abfd->identity_known || abfd->direction != read_direction)
    return true;
  struct stat st;
  if (fstat(fileno(f), &st) != 0)
    return false;
  return st.st_dev == abfd->identity_dev && st.st_ino == abfd->identity_ino &&
         st.st_size == abfd->identity_size && st.st_mtim.tv_sec == abfd->identity_mtime_sec &&
         st.st_mtim.tv_nsec == abfd->identity_mtime_nsec;
}

FILE *kox_open_file(kox *abfd)
{
  abfd->cacheable = true;
  if (open_files >= kox_cache_max_open && !cache_make_room())
    return nullptr;
  FILE *f = nullptr;
  switch (abfd->direction) {
  case no_direction:
  case read_direction: f = fopen(abfd->filename, "r"); break;
  case write_direction:
  case both_direction:
    if (abfd->opened_before) {
      f = fopen(abfd->filename, "r+");
      if (f == nullptr)
        f = fopen(abfd->filename, "w+");
    } else {
      struct stat s;
      if (stat(abfd->filename, &s) == 0 && s.st_size != 0)
        unlink(abfd->filename);
      f = fopen(abfd->filename, "w+");
      abfd->opened_before = true;
    }
    break;
  }
  if (f == nullptr) {
    kox_set_error(kox_error_system_call);
    return nullptr;
  }
  if (abfd->identity_known && !same_file(abfd, f)) {
    // The file was replaced or changed since it was read: the positions the
    // handle holds would point into different bytes.
    fclose(f);
    errno = ESTALE;
    kox_set_error(kox_error_system_call);
    return nullptr;
  }
  if (!abfd->identity_known)
    remember_identity(abfd, f);
  abfd->stream = f;
  if (!kox_cache_init(abfd)) {
    fclose(f);
    abfd->stream = nullptr;
    return nullptr;
  }
  return f;
}

FILE *kox_cache_lookup_worker(kox *abfd)
{
  if (abfd->flags & KOX_CONTENTS_IN_MEMORY)
    _kox_abort("cache", __LINE__, "kox_cache_lookup_worker");
  while (abfd->archive != nullptr && abfd->stream == nullptr)
    abfd = abfd->archive;
  if (abfd->stream != nullptr) {
    if (abfd != kox_last_cache) {
      snip(abfd);
      insert(abfd);
    }
    return static_cast<FILE *>(abfd->stream);
  }
  // The cache closed this file; reopen it where it was.  A file that cannot
  // be reopened, or no longer is the file that was read, fails the I/O with
  // the reason in the error state.
  if (abfd->direction == no_direction || !abfd->cacheable) {
    kox_set_error(kox_error_invalid_operation);
    return nullptr;
  }
  FILE *f = kox_open_file(abfd);
  if (f == nullptr)
    return nullptr;
  if (fseeko(f, static_cast<off_t>(abfd->position), SEEK_SET) != 0) {
    kox_set_error(kox_error_system_call);
    return nullptr;
  }
  return f;
}

static FILE *lookup(kox *abfd)
{
  if (abfd == kox_last_cache && abfd->stream != nullptr)
    return static_cast<FILE *>(abfd->stream);
  return kox_cache_lookup_worker(abfd);
}

static file_ptr cache_bread(kox *abfd, void *buf, file_ptr nbytes)
{
  if (nbytes == 0)
    return 0;
  FILE *f = lookup(abfd);
  if (f == nullptr)
    return -1;
  size_t nread = fread(buf, 1, static_cast<size_t>(nbytes), f);
  if (nread < static_cast<size_t>(nbytes) && ferror(f)) {
    kox_set_error(kox_error_system_call);
    return -1;
  }
  return static_cast<file_ptr>(nread);
}

static file_ptr cache_bwrite(kox *abfd, const void *buf, file_ptr nbytes)
{
  FILE *f = lookup(abfd);
  if (f == nullptr)
    return -1;
  size_t nwrite = fwrite(buf, 1, static_cast<size_t>(nbytes), f);
  if (nwrite < static_cast<size_t>(nbytes) && ferror(f)) {
    kox_set_error(kox_error_system_call);
    return -1;
  }
  return static_cast<file_ptr>(nwrite);
}

static file_ptr cache_btell(kox *abfd)
{
  FILE *f = lookup(abfd);
  if (f == nullptr)
    return static_cast<file_ptr>(abfd->position);
  return ftello(f);
}

static int cache_bseek(kox *abfd, file_ptr offset, int whence)
{
  FILE *f = lookup(abfd);
  if (f == nullptr)
    return -1;
  return fseeko(f, static_cast<off_t>(offset), whence);
}

static int cache_bclose(kox *abfd)
{
  return kox_cache_close(abfd);
}

static int cache_bflush(kox *abfd)
{
  FILE *f = lookup(abfd);
  if (f == nullptr)
    return -1;
  int sts = fflush(f);
  if (sts < 0)
    kox_set_error(kox_error_system_call);
  return sts;
}

static int cache_bstat(kox *abfd, struct stat *sb)
{
  FILE *f = lookup(abfd);
  if (f == nullptr)
    return -1;
  int sts = fstat(fileno(f), sb);
  if (sts < 0)
    kox_set_error(kox_error_system_call);
  return sts;
}

const kox_iovec cached_file_iovec = {cache_bread,  cache_bwrite, cache_btell, cache_bseek,
                                     cache_bclose, cache_bflush, cache_bstat};
