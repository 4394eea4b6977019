// Process-environment helpers: environment lookup, LINES/COLUMNS export,
// the home directory and shell quoting.

#include "cordovan/shell.h"

#include "utility/xmalloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

const char *sh_get_env_value(const char *name)
{
  return name ? std::getenv(name) : nullptr;
}

// putenv keeps the pointer it is given, so the strings must stay allocated
// for as long as the environment refers to them; the ones an earlier call
// put there are freed once the new ones have taken their places.
void sh_set_lines_and_columns(int lines, int columns)
{
  static char *lines_entry;
  static char *columns_entry;
  char *l = static_cast<char *>(xmalloc(32));
  std::snprintf(l, 32, "LINES=%d", lines);
  if (putenv(l) == 0) {
    xfree(lines_entry);
    lines_entry = l;
  } else {
    xfree(l);
  }
  char *c = static_cast<char *>(xmalloc(32));
  std::snprintf(c, 32, "COLUMNS=%d", columns);
  if (putenv(c) == 0) {
    xfree(columns_entry);
    columns_entry = c;
  } else {
    xfree(c);
  }
}

const char *sh_get_home_dir(void)
{
  static char *home;
  struct passwd *pw = getpwuid(getuid());
  const char *dir = pw ? pw->pw_dir : nullptr;
  xfree(home);
  home = dir ? savestring(dir, std::strlen(dir)) : nullptr;
  endpwent();
  return home;
}

int sh_unset_nodelay_mode(int fd)
{
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0)
    return -1;
  if (flags & O_NONBLOCK) {
    flags &= ~O_NONBLOCK;
    return fcntl(fd, F_SETFL, flags) < 0 ? -1 : 0;
  }
  return 0;
}

char *sh_single_quote(const char *text)
{
  size_t n = std::strlen(text);
  char *out = static_cast<char *>(xmalloc(3 + 4 * n));
  char *r = out;
  *r++ = '\'';
  for (const char *s = text; *s; s++) {
    *r++ = *s;
    if (*s == '\'') {
      // Close the quote, add an escaped quote, open again.
      *r++ = '\\';
      *r++ = '\'';
      *r++ = '\'';
    }
  }
  *r++ = '\'';
  *r = '\0';
  return out;
}

int sh_read_file(const char *path, bool regular_only, std::string &out)
{
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno;
  struct stat st;
  int err = 0;
  if (fstat(fd, &st) < 0)
    err = errno;
  else if (regular_only && !S_ISREG(st.st_mode))
    err = EINVAL;
  else if (static_cast<unsigned long long>(st.st_size) > static_cast<unsigned long long>(SSIZE_MAX))
    err = EFBIG;
  if (err) {
    close(fd);
    return err;
  }
  try {
    out.assign(static_cast<size_t>(st.st_size), '\0');
  } catch (const std::bad_alloc &) {
    close(fd);
    return ENOMEM;
  }
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = read(fd, &out[got], out.size() - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0)
      break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  out.resize(got);
  return err;
}
