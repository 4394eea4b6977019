// Support routines shared by the file utilities.
#include "filetools/support.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <clocale>
#include <error.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <libintl.h>
#include <new>
#include <unistd.h>

#include "filetools/quote.h"

int failure_status = 1;
void (*memory_failure_hook)() = nullptr;

static const char *stdout_check_name = nullptr;

const char *translate(const char *msgid)
{
  return dgettext(FILETOOLS_DOMAIN, msgid);
}

void init_program_locale()
{
  // Containers that cannot grow end the program like every other
  // allocation failure.
  std::set_new_handler(memory_exhausted_die);
  setlocale(LC_ALL, "");
  bindtextdomain(FILETOOLS_DOMAIN, FILETOOLS_LOCALEDIR);
  textdomain(FILETOOLS_DOMAIN);
}

void report(int status, int errnum, const char *format, ...)
{
  va_list ap;
  va_start(ap, format);
  char *text = nullptr;
  int n = vasprintf(&text, format, ap);
  va_end(ap);
  // The C library's error() adds the program name, the system text and the
  // newline, and ends the program for a non-zero status.
  error(status, errnum, "%s", n < 0 ? format : text);
  free(text);
}

void set_stdout_check_name(const char *name)
{
  stdout_check_name = name;
}

void check_stdout_at_exit()
{
  // Nothing written and no error: leave the stream to the normal exit.
  if (!ferror(stdout) && __fpending(stdout) == 0)
    return;
  bool had_error = ferror(stdout) != 0;
  bool close_failed = fclose(stdout) != 0;
  if (!had_error && !close_failed)
    return;
  int errnum = close_failed ? errno : 0;
  if (stdout_check_name)
    report(failure_status, errnum, "%s: %s", quote_also_colon(stdout_check_name), _("write error"));
  else
    report(failure_status, errnum, "%s", _("write error"));
}

void memory_exhausted_die()
{
  if (memory_failure_hook)
    memory_failure_hook();
  report(failure_status, 0, "%s", _("memory exhausted"));
  abort();
}

// Sizes are checked against 32 bits so both builds fail alike.
static size_t checked_product(size_t count, size_t size)
{
  uint32_t product;
  if (count > UINT32_MAX || size > UINT32_MAX ||
      __builtin_mul_overflow((uint32_t)count, (uint32_t)size, &product))
    memory_exhausted_die();
  return product;
}

void *alloc_or_die(size_t size)
{
  checked_product(size, 1);
  void *p = malloc(size);
  if (!p && size != 0)
    memory_exhausted_die();
  return p ? p : alloc_or_die(1);
}

void *alloc_array_or_die(size_t count, size_t size)
{
  return alloc_or_die(checked_product(count, size));
}

void *alloc_zeroed_or_die(size_t size)
{
  return memset(alloc_or_die(size), 0, size);
}

void *calloc_or_die(size_t count, size_t size)
{
  size_t total = checked_product(count, size);
  void *p = calloc(total ? count : 1, total ? size : 1);
  if (!p)
    memory_exhausted_die();
  return p;
}

void *realloc_or_die(void *block, size_t size)
{
  checked_product(size, 1);
  void *p = realloc(block, size ? size : 1);
  if (!p)
    memory_exhausted_die();
  return p;
}

void *realloc_array_or_die(void *block, size_t count, size_t size)
{
  return realloc_or_die(block, checked_product(count, size));
}

void *grow_or_die(void *block, size_t *size)
{
  size_t n = *size;
  if (!block) {
    if (n == 0)
      n = 64;
  } else {
    if (n > (size_t)INT32_MAX / 2)
      memory_exhausted_die();
    n *= 2;
  }
  *size = n;
  return realloc_or_die(block, n);
}

void *grow_array_or_die(void *block, size_t *count, size_t elsize)
{
  size_t n = *count;
  if (!block) {
    if (n == 0) {
      n = 64 / elsize;
      if (n == 0)
        n = 1;
    }
  } else {
    if (n > (size_t)INT32_MAX / 2 / elsize)
      memory_exhausted_die();
    n *= 2;
  }
  *count = n;
  return realloc_array_or_die(block, n, elsize);
}

void *memdup_or_die(const void *bytes, size_t size)
{
  return memcpy(alloc_or_die(size), bytes, size);
}

char *strdup_or_die(const char *text)
{
  return (char *)memdup_or_die(text, strlen(text) + 1);
}

void free_if_set(void *block)
{
  if (block)
    free(block);
}

long write_retrying(int fd, const void *bytes, size_t count)
{
  // Some kernels reject very large single writes; stay below 2 GiB.
  if (count > (size_t)INT32_MAX)
    count = 2147475456;
  for (;;) {
    ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR)
      continue;
    return n;
  }
}

size_t write_all(int fd, const void *bytes, size_t count)
{
  size_t total = 0;
  const char *p = (const char *)bytes;
  while (count > 0) {
    long n = write_retrying(fd, p, count);
    if (n < 0)
      break;
    if (n == 0) {
      errno = ENOSPC;
      break;
    }
    total += n;
    p += n;
    count -= n;
  }
  return total;
}

// Multiply *VALUE by BASE to the POWER; gives READ_OVERFLOW (with the
// largest value) when it does not fit.
static int scale(unsigned long *value, unsigned base, int power)
{
  int result = READ_OK;
  for (int i = 0; i < power; i++) {
    if (*value > ULONG_MAX / base) {
      *value = ULONG_MAX;
      return READ_OVERFLOW;
    }
    *value *= base;
  }
  return result;
}

static int apply_suffix(char **p, unsigned long *value, const char *suffixes)
{
  char *s = *p;
  unsigned base = 1024;
  int len = 1;
  if (strchr(suffixes, '0')) {
    if (s[1] == 'i' && s[2] == 'B')
      len = 3;
    else if (s[1] == 'B' || s[1] == 'D') {
      base = 1000;
      len = 2;
    }
  }
  int power = 0;
  unsigned multiplier = 0;
  switch (*s) {
  case 'b': multiplier = 512; break;
  case 'B': multiplier = 1024; break;
  case 'c': multiplier = 1; break;
  case 'w': multiplier = 2; break;
  case 'K':
  case 'k': power = 1; break;
  case 'M':
  case 'm': power = 2; break;
  case 'G':
  case 'g': power = 3; break;
  case 'T':
  case 't': power = 4; break;
  case 'P': power = 5; break;
  case 'E': power = 6; break;
  case 'Z': power = 7; break;
  case 'Y': power = 8; break;
  default: return READ_BAD_SUFFIX;
  }
  int result;
  if (multiplier) {
    len = 1;
    result = scale(value, multiplier, 1);
  } else {
    result = scale(value, base, power);
  }
  *p = s + len;
  return result;
}

int read_unsigned(const char *text, char **end, int base, unsigned long *value,
                  const char *suffixes)
{
  char *local_end;
  char **p = end ? end : &local_end;
  const char *q = text;
  while (isspace((unsigned char)*q))
    q++;
  if (*q == '-')
    return READ_INVALID;
  errno = 0;
  unsigned long v = strtoul(text, p, base);
  int result = READ_OK;
  if (*p == text) {
    if (suffixes && **p && strchr(suffixes, **p))
      v = 1;
    else
      return READ_INVALID;
  } else if (errno == ERANGE) {
    result = READ_OVERFLOW;
  } else if (errno != 0) {
    return READ_INVALID;
  }
  if (!suffixes) {
    *value = v;
    return result;
  }
  if (**p != '\0') {
    if (!strchr(suffixes, **p)) {
      *value = v;
      return result | READ_BAD_SUFFIX;
    }
    int r = apply_suffix(p, &v, suffixes);
    result |= r;
    if (**p != '\0')
      result |= READ_BAD_SUFFIX;
  }
  *value = v;
  return result;
}

long match_argument(const char *arg, const char *const *names, const char *values, size_t valsize)
{
  if (!names || !names[0])
    return -1;
  size_t arglen = strlen(arg);
  long found = -1;
  bool ambiguous = false;
  for (long i = 0; names[i]; i++) {
    if (strncmp(names[i], arg, arglen) != 0)
      continue;
    if (strlen(names[i]) == arglen)
      return i;
    if (found == -1)
      found = i;
    else if (memcmp(values + found * valsize, values + i * valsize, valsize) != 0)
      ambiguous = true;
  }
  return ambiguous ? -2 : found;
}

void report_bad_argument(const char *context, const char *arg, long problem)
{
  const char *format =
      problem == -1 ? _("invalid argument %s for %s") : _("ambiguous argument %s for %s");
  report(0, 0, format, quote_name_slot(0, arg), quote_name_slot(1, context));
}

void list_valid_arguments(const char *const *names, const char *values, size_t valsize)
{
  const char *last = nullptr;
  fputs(_("Valid arguments are:"), stderr);
  for (size_t i = 0; names[i]; i++) {
    const char *v = values + i * valsize;
    if (i == 0 || memcmp(last, v, valsize) != 0) {
      fprintf(stderr, "\n  - `%s'", names[i]);
      last = v;
    } else {
      fprintf(stderr, ", `%s'", names[i]);
    }
  }
  putc('\n', stderr);
}

long match_argument_or_die(const char *context, const char *arg, const char *const *names,
                           const char *values, size_t valsize, void (*exit_fn)())
{
  long i = match_argument(arg, names, values, valsize);
  if (i >= 0)
    return i;
  report_bad_argument(context, arg, i);
  list_valid_arguments(names, values, valsize);
  exit_fn();
  return -1;
}

bool read_yes_no()
{
  char answer[128];
  size_t n = 0;
  bool leading = true;
  int c;
  while ((c = getchar()) != EOF && c != '\n') {
    if (leading && isspace(c))
      continue;
    leading = false;
    if (n < sizeof answer - 1)
      answer[n++] = (char)c;
  }
  answer[n] = '\0';
  return rpmatch(answer) == 1;
}

void print_version_text(FILE *stream, const char *command, const char *package, const char *version,
                        const char *const *authors)
{
  if (command)
    fprintf(stream, "%s (%s) %s\n", command, package, version);
  else
    fprintf(stream, "%s %s\n", package, version);
  size_t n = 0;
  while (authors && authors[n])
    n++;
  if (n == 0)
    abort(); // a version text always names its authors
  std::string line = _("Written by ");
  size_t shown = n >= 10 ? 9 : n;
  for (size_t i = 0; i < shown; i++) {
    if (i > 0)
      line += (n == 2) ? " " : ", ";
    if (i == shown - 1 && n > 1 && n < 10)
      line += _("and ");
    line += authors[i];
  }
  if (n >= 10)
    line += _(", and others");
  line += ".\n";
  fputs(line.c_str(), stream);
  fputs("\n", stream);
  fputs(_("Copyright (C) 2026 The Quillhaven developers.\n"), stream);
  fputs(_("This is free software; see the source for copying conditions.  There is NO\n"
          "warranty; not even for MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.\n"),
        stream);
}

char *current_dir_name()
{
  size_t size = 128;
  for (;;) {
    char *buf = (char *)alloc_or_die(size);
    if (getcwd(buf, size)) {
      // A very long name must still lead back here to be of any use.
      struct stat a, b;
      if (strlen(buf) >= 3840 && (stat(buf, &a) != 0 || stat(".", &b) != 0 ||
                                  a.st_dev != b.st_dev || a.st_ino != b.st_ino)) {
        free(buf);
        errno = ENAMETOOLONG;
        return nullptr;
      }
      return buf;
    }
    int saved = errno;
    free(buf);
    if (saved != ERANGE) {
      errno = saved;
      return nullptr;
    }
    if (size > (size_t)INT32_MAX / 2)
      memory_exhausted_die();
    size *= 2;
  }
}
