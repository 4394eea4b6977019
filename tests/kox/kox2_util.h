// Helpers shared by the tests of the second half of the object-file
// library: temporary files, capturing the library's messages, and reading
// a file back through the library.
#ifndef TESTS_KOX2_KOX2_UTIL_H
#define TESTS_KOX2_KOX2_UTIL_H

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kox/kox.h"
#include "tests/kox/elf_builder.h"

namespace kox2 {

using bytes = std::vector<unsigned char>;

inline std::string messages;
inline void capture_handler(const char *fmt, ...)
{
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  messages += buf;
  messages += "\n";
}

// Installs the capturing handler for the life of the object.
struct captured_messages {
  kox_error_handler_type old;
  captured_messages() : old(kox_set_error_handler(capture_handler)) { messages.clear(); }
  ~captured_messages() { kox_set_error_handler(old); }
};

inline std::string slurp(const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline bytes text_bytes(const std::string &s)
{
  return bytes(s.begin(), s.end());
}

// A unique temporary path (the file itself is not made).
inline std::string temp_path(const char *suffix)
{
  static int n = 0;
  char buf[4200];
  // In the test program's own temporary folder (TMPDIR names it).
  const char *dir = getenv("TMPDIR");
  snprintf(buf, sizeof buf, "%s/kox2-%d-%d%s", dir != nullptr && *dir != '\0' ? dir : "/tmp",
           static_cast<int>(getpid()), n++, suffix);
  return buf;
}

// Every byte of every loaded section, by address.
inline std::map<kox_vma, unsigned char> loaded_bytes(kox *abfd)
{
  std::map<kox_vma, unsigned char> out;
  for (kox_section *s = abfd->sections; s != nullptr; s = s->next) {
    if ((s->flags & KOX_SEC_LOADED) == 0)
      continue;
    bytes buf(s->size);
    if (!kox_get_section_contents(abfd, s, buf.data(), 0, s->size))
      return {};
    for (kox_size_type i = 0; i < s->size; ++i)
      out[s->vma + i] = buf[i];
  }
  return out;
}

} // namespace kox2

#endif
