// Splitting a command line into an argument vector with shell-like quoting.
// These use the unchecked system allocator and report exhaustion with a
// null result, so that callers may recover.

#include "utility/argv.h"

#include <cstdlib>
#include <cstring>

namespace {

bool is_blank(char c)
{
  return c == ' ' || c == '\t';
}

// Copies one word starting at *INPUT into OUT, undoing the quoting, and
// leaves *INPUT just after it.  An open quote or a trailing backslash
// simply ends at the end of the input.
void scan_word(const char **input, char *out)
{
  bool escape = false, squote = false, dquote = false;
  const char *p = *input;
  for (; *p != '\0'; p++) {
    char c = *p;
    if (escape) {
      *out++ = c;
      escape = false;
    } else if (c == '\\') {
      escape = true;
    } else if (squote) {
      if (c == '\'')
        squote = false;
      else
        *out++ = c;
    } else if (dquote) {
      if (c == '"')
        dquote = false;
      else
        *out++ = c;
    } else if (c == '\'') {
      squote = true;
    } else if (c == '"') {
      dquote = true;
    } else if (is_blank(c)) {
      break;
    } else {
      *out++ = c;
    }
  }
  *out = '\0';
  *input = p;
}

const char *skip_blanks(const char *p)
{
  while (is_blank(*p))
    p++;
  return p;
}

// Makes room for one more word and its terminating null.
bool reserve(char ***argv, size_t count, size_t *capacity)
{
  if (*argv == nullptr) {
    *capacity = 8;
    *argv = static_cast<char **>(std::malloc(*capacity * sizeof(char *)));
    return *argv != nullptr;
  }
  if (count < *capacity - 1)
    return true;
  size_t bigger = *capacity * 2;
  auto *grown = static_cast<char **>(std::realloc(*argv, bigger * sizeof(char *)));
  if (grown == nullptr)
    return false;
  *argv = grown;
  *capacity = bigger;
  return true;
}

} // namespace

char **buildargv(const char *input)
{
  if (input == nullptr)
    return nullptr;
  char *scratch = static_cast<char *>(std::malloc(std::strlen(input) + 1));
  if (scratch == nullptr)
    return nullptr;
  char **argv = nullptr;
  size_t count = 0, capacity = 0;
  const char *p = input;
  do {
    p = skip_blanks(p);
    if (!reserve(&argv, count, &capacity))
      goto fail;
    argv[count] = nullptr;
    scan_word(&p, scratch);
    argv[count] = strdup(scratch);
    if (argv[count] == nullptr)
      goto fail;
    argv[++count] = nullptr;
    p = skip_blanks(p);
  } while (*p != '\0');
  std::free(scratch);
  return argv;

fail:
  std::free(scratch);
  freeargv(argv);
  return nullptr;
}

char **dupargv(char *const *argv)
{
  if (argv == nullptr)
    return nullptr;
  size_t count = 0;
  while (argv[count] != nullptr)
    count++;
  auto *copy = static_cast<char **>(std::malloc((count + 1) * sizeof(char *)));
  if (copy == nullptr)
    return nullptr;
  for (size_t i = 0; i <= count; i++)
    copy[i] = nullptr;
  for (size_t i = 0; i < count; i++) {
    copy[i] = strdup(argv[i]);
    if (copy[i] == nullptr) {
      freeargv(copy);
      return nullptr;
    }
  }
  return copy;
}

void freeargv(char **argv)
{
  if (argv == nullptr)
    return;
  for (char **p = argv; *p != nullptr; p++)
    std::free(*p);
  std::free(argv);
}
