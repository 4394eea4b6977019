// The fuzz input as a file of its own, so the library sees a real size and
// descriptor, as it does for files on disk.
#ifndef TESTS_FUZZ_FUZZ_INPUT_H
#define TESTS_FUZZ_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "kox/kox.h"

// A read-only descriptor of a memory file holding DATA (the debugger opens
// files read-only; a read-write handle would be written back on close), or
// -1.
inline int fuzz_input_descriptor(const uint8_t *data, size_t size)
{
  int fd = memfd_create("kox-fuzz-input", 0);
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

// A read handle on the input with TARGET (none: every vector), or none.
inline kox *fuzz_open_input(const uint8_t *data, size_t size, const char *target)
{
  int fd = fuzz_input_descriptor(data, size);
  if (fd < 0)
    return nullptr;
  kox *abfd = kox_fdopenr("fuzz-input", target, fd);
  if (abfd == nullptr)
    close(fd);
  return abfd;
}

#endif
