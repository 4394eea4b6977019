// Fuzzes the text the user controls: history expansion (with the word
// tokenizer and argument extraction) and init-file lines.  The first byte
// picks which.

#include "cordovan/cordovan.h"
#include "cordovan/history.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Rebinding a key that was a prefix drops the prefix's key map without
// freeing it: copies of key maps share their sub-maps, so the editor cannot
// know that nobody else holds it.  Those are the only leaks to overlook.
extern "C" const char *__lsan_default_suppressions()
{
  return "leak:cv_make_bare_keymap\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready) {
    add_history("print x");
    add_history("break main.c:12 if a > 'b'");
    add_history("cat /usr/lib/x.so a b");
    ready = true;
  }
  if (size == 0)
    return 0;
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  text = text.c_str(); // the interfaces take NUL-terminated text
  switch (data[0] % 3) {
  case 0: {
    char *out = nullptr;
    history_expand(text.c_str(), &out);
    std::free(out);
    // ":p" adds to the list; keep it short.
    while (history_length > 10)
      free_history_entry(remove_history(3));
    using_history();
    break;
  }
  case 1: {
    char **words = history_tokenize(text.c_str());
    for (char **w = words; w && *w; w++)
      std::free(*w);
    std::free(words);
    char *arg = history_arg_extract(text.size() % 5, '$', text.c_str());
    std::free(arg);
    break;
  }
  default: {
    // Every new key sequence allocates keymaps that live as long as the
    // editor does (as in a real session); a long run of bindings would
    // grow past the fuzzer's memory limit, so the run binds a bounded
    // number of lines.
    static int binds_left = 20000;
    if (binds_left == 0)
      break;
    binds_left--;
    std::string line = text;
    cv_parse_and_bind(line.data());
    break;
  }
  }
  return 0;
}
