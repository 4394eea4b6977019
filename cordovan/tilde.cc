// Tilde expansion.

#include "cordovan/tilde.h"
#include "cordovan/shell.h"

#include "utility/xmalloc.h"

#include <cstring>
#include <pwd.h>
#include <string>

static const char *default_prefixes[] = {" ~", "\t~", nullptr};
static const char *default_suffixes[] = {" ", "\n", nullptr};

const char **tilde_additional_prefixes = default_prefixes;
const char **tilde_additional_suffixes = default_suffixes;
tilde_hook_func_t *tilde_expansion_preexpansion_hook;
tilde_hook_func_t *tilde_expansion_failure_hook;

static char *new_string(const std::string &s)
{
  return savestring(s.data(), s.size());
}

// Asks HOOK about USER; on a text, stores it plus REST in OUT.
static bool try_hook(tilde_hook_func_t *hook, const std::string &user, const char *rest,
                     std::string &out)
{
  if (!hook)
    return false;
  std::string copy = user;
  char *text = hook(copy.data());
  if (!text)
    return false;
  out = std::string(text) + rest;
  xfree(text);
  return true;
}

char *tilde_expand_word(const char *word)
{
  if (!word)
    return nullptr;
  if (word[0] != '~')
    return new_string(word);
  if (word[1] == '\0' || word[1] == '/') {
    const char *home = sh_get_env_value("HOME");
    if (!home)
      home = sh_get_home_dir();
    return new_string(std::string(home ? home : "") + (word + 1));
  }
  const char *slash = std::strchr(word, '/');
  size_t name_len = slash ? static_cast<size_t>(slash - word) - 1 : std::strlen(word) - 1;
  std::string user(word + 1, name_len);
  const char *rest = word + 1 + name_len;
  std::string out;
  if (try_hook(tilde_expansion_preexpansion_hook, user, rest, out))
    return new_string(out);
  struct passwd *pw = getpwnam(user.c_str());
  if (pw)
    out = std::string(pw->pw_dir) + rest;
  endpwent();
  if (pw || try_hook(tilde_expansion_failure_hook, user, rest, out))
    return new_string(out);
  return new_string(word);
}

// Where the next tilde word begins in TEXT (an index at a '~'), or the
// text's length when there is none.
static size_t next_tilde_start(const char *text)
{
  if (text[0] == '~')
    return 0;
  size_t best = std::strlen(text);
  for (const char **p = tilde_additional_prefixes; p && *p; p++) {
    const char *hit = std::strstr(text, *p);
    if (hit) {
      size_t at = static_cast<size_t>(hit - text) + std::strlen(*p) - 1;
      if (at < best)
        best = at;
    }
  }
  return best;
}

// Length of the tilde word at TEXT: up to "/" or the first suffix.
static size_t tilde_word_length(const char *text)
{
  size_t n = 0;
  for (; text[n] && text[n] != '/'; n++)
    for (const char **s = tilde_additional_suffixes; s && *s; s++)
      if (**s && std::strncmp(text + n, *s, std::strlen(*s)) == 0)
        return n;
  return n;
}

char *tilde_expand(const char *text)
{
  std::string out;
  const char *s = text ? text : "";
  for (;;) {
    size_t start = next_tilde_start(s);
    out.append(s, start);
    s += start;
    size_t wlen = *s ? tilde_word_length(s) : 0;
    if (start == 0 && wlen == 0) {
      // Nothing copied and no tilde word: copy the rest and stop.
      out.append(s);
      break;
    }
    if (wlen) {
      char *expanded = tilde_expand_word(std::string(s, wlen).c_str());
      out += expanded;
      xfree(expanded);
      s += wlen;
    }
  }
  return new_string(out);
}
