// Random environment vectors (one entry per input line) through both
// override functions: whatever the entries, the result must fit in the
// input's slots, hold only the caller's storage, keep no applicable
// override entry, and be the same whether rewritten in place or copied.

#include "envlib/libqh_env.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
  std::string text(reinterpret_cast<const char *>(data), size);
  std::vector<std::string> entries;
  size_t start = 0;
  while (start <= text.size() && entries.size() < 64) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    entries.push_back(text.substr(start, end - start).c_str());
    start = end + 1;
  }

  std::vector<char *> env;
  for (auto &e : entries)
    env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<char *> in_place = env;

  char **out = override_qhvn_env(env.data());
  if (!out)
    abort();
  size_t n = 0;
  for (; out[n]; n++) {
    bool ours = false;
    for (auto &e : entries)
      ours |= out[n] >= e.data() && out[n] <= e.data() + e.size();
    if (!ours)
      abort();
    // No override entry of the input survives, well formed or not.
    for (char *e : env)
      if (e == out[n] && std::strncmp(e, "QHVN_ENV_", 9) == 0)
        abort();
  }
  if (n > entries.size())
    abort();

  replace_qhvn_env(in_place.data());
  for (size_t i = 0; i <= n; i++)
    if (in_place[i] != out[i])
      abort();
  std::free(out);
  return 0;
}
