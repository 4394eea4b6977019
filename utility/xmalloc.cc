// Checked allocation shared by every program of the tool set.

#include "utility/xmalloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void default_failure(long size)
{
  // A size that is zero or negative after the conversion to long gets the message without a
  // number.
  if (size > 0)
    std::fprintf(stderr, "virtual memory exhausted: can't allocate %ld bytes.\n", size);
  else
    std::fprintf(stderr, "virtual memory exhausted.\n");
  std::exit(1);
}

xmalloc_failure_handler failure_handler = default_failure;

[[noreturn]] void fail(size_t size)
{
  failure_handler(static_cast<long>(size));
  // A handler that returns breaks the contract; never hand back null.
  default_failure(static_cast<long>(size));
}

} // namespace

xmalloc_failure_handler set_xmalloc_failure_handler(xmalloc_failure_handler handler)
{
  xmalloc_failure_handler old = failure_handler;
  // The stored handler is never null, so fail can call it unchecked and the returned one can be
  // passed back to restore it.
  failure_handler = handler ? handler : default_failure;
  return old;
}

void *xmalloc(size_t size)
{
  // malloc(0) may return null on success, which would look like exhaustion, so one byte is
  // requested.
  if (size == 0)
    size = 1;
  void *p = std::malloc(size);
  if (p == nullptr)
    fail(size);
  return p;
}

void *xrealloc(void *block, size_t size)
{
  // Also keeps realloc from being given size 0, which may free the block.
  if (size == 0)
    size = 1;
  void *p = block ? std::realloc(block, size) : std::malloc(size);
  if (p == nullptr)
    fail(size);
  return p;
}

void *xcalloc(size_t count, size_t size)
{
  if (count == 0 || size == 0)
    count = size = 1;
  void *p = std::calloc(count, size);
  if (p == nullptr)
    fail(count * size);
  return p;
}

void xfree(void *block)
{
  if (block != nullptr)
    std::free(block);
}

char *savestring(const char *bytes, size_t n)
{
  // The extra byte holds the terminator, so N of 0 yields an empty string. Embedded NULs are
  // copied too.
  char *p = static_cast<char *>(xmalloc(n + 1));
  std::memcpy(p, bytes, n);
  p[n] = '\0';
  return p;
}
