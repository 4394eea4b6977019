// Joining null-terminated lists of strings.

#include "utility/concat.h"

#include "utility/xmalloc.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

// Joins null-terminated argument lists in up to two walks: vlength adds the lengths, then vcopy
// appends the strings and one terminator. The variadic functions open and close the va_list around
// these helpers. The concat_copy pair does not measure, so its destination must already be large
// enough, and concat_copy2 needs varrick_concat_ptr set beforehand.
char *varrick_concat_ptr = nullptr;

namespace {

size_t vlength(const char *first, va_list args)
{
  size_t total = 0;
  // A null first argument ends the walk at once, so concat(nullptr) yields an empty string.
  for (const char *s = first; s != nullptr; s = va_arg(args, const char *))
    total += std::strlen(s);
  return total;
}

char *vcopy(char *dst, const char *first, va_list args)
{
  char *end = dst;
  for (const char *s = first; s != nullptr; s = va_arg(args, const char *)) {
    size_t n = std::strlen(s);
    std::memcpy(end, s, n);
    end += n;
  }
  *end = '\0';
  return dst;
}

// Measures, allocates and copies; the argument list is walked twice.
char *vconcat(const char *first, va_list args)
{
  va_list again;
  // vlength uses up args, so the second walk's copy must be taken before it runs.
  va_copy(again, args);
  char *result = static_cast<char *>(xmalloc(vlength(first, args) + 1));
  vcopy(result, first, again);
  va_end(again);
  return result;
}

} // namespace

char *concat(const char *first, ...)
{
  va_list args;
  va_start(args, first);
  char *result = vconcat(first, args);
  va_end(args);
  return result;
}

char *reconcat(char *old, const char *first, ...)
{
  va_list args;
  va_start(args, first);
  char *result = vconcat(first, args);
  va_end(args);
  std::free(old);
  return result;
}

size_t concat_length(const char *first, ...)
{
  va_list args;
  va_start(args, first);
  size_t total = vlength(first, args);
  va_end(args);
  return total;
}

char *concat_copy(char *dst, const char *first, ...)
{
  va_list args;
  va_start(args, first);
  vcopy(dst, first, args);
  va_end(args);
  return dst;
}

char *concat_copy2(const char *first, ...)
{
  va_list args;
  va_start(args, first);
  vcopy(varrick_concat_ptr, first, args);
  va_end(args);
  return varrick_concat_ptr;
}
