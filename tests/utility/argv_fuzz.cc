// Fuzz target: any text splits without a fault, the copy matches, and
// quoting every word back and splitting again gives the same words.

#include "utility/argv.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string quote(const char *word)
{
  std::string out = "'";
  for (const char *p = word; *p; p++) {
    if (*p == '\\' || *p == '\'')
      out += '\\';
    out += *p;
  }
  return out + "'";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.c_str(); // up to the first NUL, as a C string
  char **argv = buildargv(text.c_str());
  if (argv == nullptr)
    std::abort();
  char **copy = dupargv(argv);
  std::string requoted;
  for (size_t i = 0; argv[i]; i++) {
    if (copy == nullptr || copy[i] == nullptr || std::strcmp(copy[i], argv[i]) != 0)
      std::abort();
    requoted += (i ? " " : "") + quote(argv[i]);
  }
  char **again = buildargv(requoted.c_str());
  for (size_t i = 0; argv[i] || again[i]; i++)
    if (!argv[i] || !again[i] || std::strcmp(argv[i], again[i]) != 0)
      std::abort();
  freeargv(argv);
  freeargv(copy);
  freeargv(again);
  return 0;
}
