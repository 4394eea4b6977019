// Opening files as kox handles in the tests, probes and fuzz targets of the
// object-file library.  Header only: the fuzz targets are compiled straight
// from the sources, without the build's libraries.
//
// A handle keeps the pointer to the name it was opened with, not a copy, so
// the name must outlive the handle; open_kox hands the library a copy that
// lives as long as the program.
#ifndef TESTS_SUPPORT_KOX_OPEN_H
#define TESTS_SUPPORT_KOX_OPEN_H

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "kox/kox.h"

namespace koxtest {

// A copy of NAME that stays put for the rest of the program (the deque never
// moves its elements).
inline const char *lasting_name(const std::string &name)
{
  static std::deque<std::string> names;
  return names.emplace_back(name).c_str();
}

inline const char *format_name(kox_format format)
{
  switch (format) {
  case kox_object: return "an object file";
  case kox_archive: return "an archive";
  case kox_core: return "a core file";
  default: return "a file of a known format";
  }
}

// Why the last open_kox that failed did: which step, with the library's
// message.
inline std::string &open_error()
{
  static std::string why;
  return why;
}

// Opens PATH for reading with TARGET (null: whichever vector recognises
// it) and checks it as FORMAT.  Returns the handle, or null; then
// open_error() says which step failed and why, and the library's error is
// the one the failing step set.
inline kox *open_kox(const std::string &path, kox_format format = kox_object,
                     const char *target = nullptr)
{
  kox *abfd = kox_openr(lasting_name(path), target);
  if (abfd == nullptr) {
    open_error() = "cannot open " + path + (target ? std::string(" as ") + target : std::string()) +
                   ": " + kox_errmsg(kox_get_error());
    return nullptr;
  }
  if (!kox_check_format(abfd, format)) {
    kox_error_type e = kox_get_error();
    open_error() = path + " is not " + format_name(format) +
                   (target ? std::string(" of ") + target : std::string()) + ": " + kox_errmsg(e);
    kox_close(abfd);
    kox_set_error(e);
    return nullptr;
  }
  return abfd;
}

// A read-only descriptor of a memory file holding DATA, or -1: the library
// then sees a real size and descriptor, as for files on disk (read-only, as
// the debugger opens them; a read-write handle is written back on close).
inline int memory_descriptor(const uint8_t *data, size_t size)
{
  int fd = memfd_create("kox-test-input", 0);
  if (fd < 0)
    return -1;
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  char path[64];
  snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  int ro = open(path, O_RDONLY);
  close(fd);
  return ro;
}

// A read handle named "memory-input" on DATA with TARGET (null: every
// vector), or null.  The format is left for the caller to check.
inline kox *open_memory(const uint8_t *data, size_t size, const char *target)
{
  int fd = memory_descriptor(data, size);
  if (fd < 0)
    return nullptr;
  kox *abfd = kox_fdopenr("memory-input", target, fd);
  if (abfd == nullptr)
    close(fd);
  return abfd;
}

} // namespace koxtest

#endif
