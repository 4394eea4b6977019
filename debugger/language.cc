// The language table and the current language.

#include "debugger/language.h"

#include <vector>

#include "debugger/kivtypes.h"
#include "debugger/top.h"
#include "debugger/utils.h"

const language_defn *current_language;
const language_defn *expected_language;
int language_mode = language_mode_auto;

static std::vector<const language_defn *> &languages()
{
  static std::vector<const language_defn *> table;
  return table;
}

void add_language(const language_defn *lang)
{
  languages().push_back(lang);
}

const language_defn *language_def(int lang)
{
  for (const language_defn *l : languages())
    if (l->la_language == lang)
      return l;
  return nullptr;
}

void set_language(int lang)
{
  const language_defn *l = language_def(lang);
  if (l != nullptr)
    current_language = l;
}

void language_info(int quietly)
{
  if (quietly && current_language == expected_language)
    return;
  expected_language = current_language;
  if (current_language != nullptr)
    printf_unfiltered("Current language:  %s\n", current_language->la_name);
}

char *language_demangle(const language_defn *lang, const char *mangled, int options)
{
  if (lang != nullptr && lang->la_demangle != nullptr)
    return lang->la_demangle(mangled, options);
  return nullptr;
}

static char *demangle_symbol(const char *name, int lang, int options)
{
  return language_demangle(language_def(lang), name, options);
}

// Whether the frame-language warning was given since the language last
// changed.
static int language_warned;

// After each command: a command that changed the language in auto mode
// announces the new one.
static void check_language_change(void)
{
  if (current_language != expected_language) {
    if (language_mode == language_mode_auto)
      language_info(1);
    language_warned = 0;
  }
}

void _initialize_language(void)
{
  symbol_demangle_hook = demangle_symbol;
  after_command_hook = check_language_change;
}

type *language_string_char_type(const language_defn *, kivarch *arch)
{
  return builtin_type(arch)->builtin_char;
}
