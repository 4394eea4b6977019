// Fuzz target for the text readers of the file utilities: quoting in every
// style, mode texts, unsigned numbers with suffixes and argument matching.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "filetools/modechange.h"
#include "filetools/quote.h"
#include "filetools/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::string text(reinterpret_cast<const char *>(data), size);
  const char *c_text = text.c_str();

  for (int style = 0; style <= clocale_quoting_style; style++) {
    quote_options o = {};
    o.style = style;
    set_quote_options_char(&o, ':', 1);
    char small[8];
    size_t need = quote_into_buffer(small, sizeof small, text.data(), text.size(), &o);
    std::string full(need + 1, '\0');
    if (quote_into_buffer(full.data(), full.size(), text.data(), text.size(), &o) != need)
      abort();
    // A result that fit the small buffer must be the same text.
    if (need < sizeof small && memcmp(small, full.data(), need) != 0)
      abort();
  }
  quote_name_slot((int)(size % 4), c_text);

  int code;
  if (mode_step *steps = compile_mode_text(c_text, MODE_MASK_PLUS, &code)) {
    if (apply_mode_steps(0100644, steps) & ~07777)
      abort();
    free_mode_steps(steps);
  }

  unsigned long value;
  read_unsigned(c_text, nullptr, 0, &value, "bcwkKMGTPEZY0iBD");
  read_unsigned(c_text, nullptr, 10, &value, nullptr);

  static const char *const names[] = {"none", "off", "simple", "never", nullptr};
  static const int values[] = {0, 0, 1, 1};
  match_argument(c_text, names, reinterpret_cast<const char *>(values), sizeof values[0]);
  return 0;
}
