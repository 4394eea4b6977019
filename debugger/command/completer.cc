// Completion of commands, sub-commands, setting keywords, file names and
// locations.

#include "debugger/command/completer.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cordovan/cordovan.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/base/utils.h"
#include "utility/xstrdup.h"

const char kiv_command_word_break_characters[] = " \t\n!@#$%^&*()+=|~`}{[]\"';:?/>.<,";
const char kiv_filename_word_break_characters[] = " \t\n*|\"';:?><";
// The word-break characters of the C family of languages.
static const char c_word_break_characters[] = " \t\n!@#$%^&*()+=|~`}{[]\"';:?/>.<,-";

const char *default_word_break_characters(void)
{
  return c_word_break_characters;
}

const char *get_kiv_completer_quote_characters(void)
{
  return "'";
}

char *completion_for_word(const char *name, const char *text, const char *word)
{
  if (word == text)
    return xstrdup(name);
  if (word > text) {
    size_t cut = word - text;
    return xstrdup(strlen(name) >= cut ? name + cut : "");
  }
  std::string s(word, text - word);
  s += name;
  return xstrdup(s.c_str());
}

// NAMES as a fresh null-terminated array (EMPTY_AS_NULL: null when empty).
static char **to_array(const std::vector<char *> &names, bool empty_as_null)
{
  if (names.empty() && empty_as_null)
    return nullptr;
  char **result = (char **)xmalloc((names.size() + 1) * sizeof(char *));
  for (size_t i = 0; i < names.size(); i++)
    result[i] = names[i];
  result[names.size()] = nullptr;
  return result;
}

static void free_list(char **list)
{
  for (size_t i = 0; list != nullptr && list[i] != nullptr; i++)
    xfree(list[i]);
  xfree(list);
}

static size_t list_length(char **list)
{
  size_t n = 0;
  while (list != nullptr && list[n] != nullptr)
    n++;
  return n;
}

char **noop_completer(char *, char *)
{
  return nullptr;
}

char **command_completer(char *text, char *word)
{
  return complete_on_cmdlist(cmdlist, text, word);
}

char **filename_completer(char *text, char *word)
{
  std::vector<char *> names;
  for (int state = 0;; state++) {
    char *p = cv_filename_completion_function(text, state);
    if (p == nullptr)
      break;
    size_t n = strlen(p);
    // Backup files are never offered.
    if (n > 0 && p[n - 1] == '~') {
      free(p);
      continue;
    }
    names.push_back(completion_for_word(p, text, word));
    free(p);
  }
  return to_array(names, false);
}

// Appends the strings of TAIL to HEAD (both consumed).
static char **concat_lists(char **head, char **tail)
{
  size_t a = list_length(head), b = list_length(tail);
  char **result = (char **)xmalloc((a + b + 1) * sizeof(char *));
  for (size_t i = 0; i < a; i++)
    result[i] = head[i];
  for (size_t i = 0; i < b; i++)
    result[a + i] = tail[i];
  result[a + b] = nullptr;
  xfree(head);
  xfree(tail);
  return result;
}

// Where the symbol part of a location starts, and the end of a file name
// before a colon (null without one).
static void scan_location(char *text, char **symbol_start, char **colon)
{
  const char *breaks = default_word_break_characters();
  *symbol_start = text;
  *colon = nullptr;
  char quote = 0;
  for (char *p = text; *p != '\0'; p++) {
    if (*p == '\\' && p[1] == '\'' && !quote) {
      p++;
      continue;
    }
    if (quote) {
      if (*p == '\\' && p[1] == quote)
        p++;
      else if (*p == quote)
        quote = 0;
      continue;
    }
    if (*p == '\'' || *p == '"') {
      quote = *p;
      continue;
    }
    if (*p == ':' && *colon == nullptr) {
      *colon = p;
      *symbol_start = p + 1;
    } else if (strchr(breaks, *p) != nullptr)
      *symbol_start = p + 1;
  }
}

char **(*symbol_completion_hook)(char *text, char *word);
char **(*source_files_completion_hook)(char *text, char *word);

char **symbol_completer(char *text, char *word)
{
  if (symbol_completion_hook == nullptr)
    return nullptr;
  return symbol_completion_hook(text, word);
}

char **location_completer(char *text, char *word)
{
  char *symbol_start, *colon;
  scan_location(text, &symbol_start, &colon);
  if (*text == '\'' || *text == '"')
    text++;
  if (colon != nullptr) {
    // Symbols of one file: the symbol tables offer no per-file lists
    // yet, so the symbols of every file stand in for them.
    return symbol_completer(symbol_start, word);
  }
  char **symbols = symbol_completer(symbol_start, word);
  char **files = nullptr;
  if (source_files_completion_hook != nullptr &&
      strpbrk(text, kiv_filename_word_break_characters) == nullptr)
    files = source_files_completion_hook(text, text);
  if (symbols != nullptr && list_length(symbols) == 0) {
    xfree(symbols);
    symbols = nullptr;
  }
  if (files != nullptr && list_length(files) == 0) {
    xfree(files);
    files = nullptr;
  }
  if (symbols != nullptr && files != nullptr)
    return concat_lists(symbols, files);
  if (symbols != nullptr)
    return symbols;
  if (files != nullptr) {
    // The names start at the text; the line editor expects them from the
    // word.
    for (char **f = files; *f != nullptr; f++)
      if (word > text && strlen(*f) >= (size_t)(word - text))
        memmove(*f, *f + (word - text), strlen(*f + (word - text)) + 1);
    return files;
  }
  return symbol_completer(text, word);
}

static bool command_word_char(char c)
{
  return isalnum((unsigned char)c) || c == '-' || c == '_';
}

// Calls C's completer for the argument at P, with the start it expects.
static char **complete_argument(cmd_entry *c, char *copy, char *p, char *word)
{
  completer_ftype *completer = c->completer != nullptr ? c->completer : symbol_completer;
  char *start = p;
  if (completer == filename_completer) {
    // After a redirection such as ">>" only the file name completes.
    start = word;
    while (start > copy && strchr(kiv_filename_word_break_characters, start[-1]) == nullptr)
      start--;
    cv_completer_word_break_characters = kiv_filename_word_break_characters;
  } else if (completer == location_completer) {
    start = word;
    while (start > copy && start[-1] != ' ' && start[-1] != '\t')
      start--;
  }
  return completer(start, word);
}

static cmd_entry *list_of(cmd_entry *prefix)
{
  return prefix != nullptr ? *prefix->sub_list : cmdlist;
}

char **complete_line(char *text, char *line_buffer, int point)
{
  cv_completer_word_break_characters = default_word_break_characters();
  size_t textlen = strlen(text);
  if (point < 0)
    point = 0;
  if ((size_t)point > strlen(line_buffer))
    point = (int)strlen(line_buffer);
  std::string buf(line_buffer, point);
  char *copy = &buf[0];
  char *word = copy + (textlen <= (size_t)point ? point - textlen : 0);

  cmd_entry *result_list = nullptr;
  cmd_entry *c = CMD_LIST_AMBIGUOUS;
  char *p = copy;
  if (point > 0) {
    c = lookup_cmd_1(&p, cmdlist, &result_list, 1);
    while (*p == ' ' || *p == '\t')
      p++;
  }

  if (c == nullptr)
    return nullptr;
  if (c == CMD_LIST_AMBIGUOUS) {
    char *q = p;
    while (command_word_char(*q))
      q++;
    if (*q != '\0')
      return nullptr;
    cv_completer_word_break_characters = kiv_command_word_break_characters;
    return complete_on_cmdlist(list_of(result_list), p, word);
  }
  if (*p == '\0') {
    if (p > copy && (p[-1] == ' ' || p[-1] == '\t')) {
      if (c->sub_list != nullptr) {
        cv_completer_word_break_characters = kiv_command_word_break_characters;
        return complete_on_cmdlist(*c->sub_list, p, word);
      }
      if (c->enums != nullptr) {
        cv_completer_word_break_characters = kiv_command_word_break_characters;
        return complete_on_enum(c->enums, p, word);
      }
      return complete_argument(c, copy, p, word);
    }
    char *q = p;
    while (q > copy && command_word_char(q[-1]))
      q--;
    cv_completer_word_break_characters = kiv_command_word_break_characters;
    return complete_on_cmdlist(list_of(result_list), q, word);
  }
  if (c->sub_list != nullptr && !c->allow_unknown)
    return nullptr;
  if (c->enums != nullptr)
    return complete_on_enum(c->enums, p, word);
  return complete_argument(c, copy, p, word);
}

static char **completion_list;
static size_t completion_index;

char *cordovan_line_completion_function(const char *text, int state)
{
  if (state == 0) {
    free_list(completion_list);
    completion_list = nullptr;
    completion_index = 0;
    std::string t(text);
    completion_list = complete_line(&t[0], cv_line_buffer, cv_point);
  }
  if (completion_list == nullptr || completion_list[completion_index] == nullptr)
    return nullptr;
  // The editor owns what it is given: hand out a copy it can free().
  char *next = completion_list[completion_index++];
  char *result = strdup(next);
  return result;
}

char *skip_quoted_chars(char *str, const char *quotechars, const char *breakchars)
{
  if (quotechars == nullptr)
    quotechars = get_kiv_completer_quote_characters();
  if (breakchars == nullptr)
    breakchars = default_word_break_characters();
  char quote = 0;
  char *p = str;
  for (; *p != '\0'; p++) {
    if (quote) {
      if (*p == quote)
        return p + 1;
      continue;
    }
    if (strchr(quotechars, *p) != nullptr)
      quote = *p;
    else if (strchr(breakchars, *p) != nullptr)
      break;
  }
  return p;
}

char *skip_quoted(char *str)
{
  return skip_quoted_chars(str, nullptr, nullptr);
}
