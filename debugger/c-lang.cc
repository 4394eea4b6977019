// The C language.

#include "debugger/c-lang.h"

#include "debugger/charset.h"
#include "debugger/completer.h"
#include "debugger/kivtypes.h"
#include "debugger/language.h"
#include "debugger/utils.h"

int c_parse_backslash(int host_char, int *target_char)
{
  static const struct {
    char letter;
    char code;
  } escapes[] = {
      {'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'v', '\v'},
  };
  for (const auto &e : escapes)
    if (e.letter == host_char)
      return host_char_to_target(e.code, target_char);
  return 0;
}

// The C record; the expression, printing and type slots come with the
// C expression language.
static const language_defn c_language_defn = {"c",
                                              language_c,
                                              nullptr,
                                              range_check_off,
                                              type_check_off,
                                              case_sensitive_on,
                                              array_row_major,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              nullptr,
                                              1,
                                              0,
                                              &builtin_type_char,
                                              default_word_break_characters,
                                              nullptr,
                                              LANG_MAGIC};

void _initialize_c_language(void)
{
  add_language(&c_language_defn);
  // The escape letters parse_escape knows.
  parse_backslash_hook = c_parse_backslash;
}
