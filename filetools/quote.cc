// Quoting of names in messages.
#include "filetools/quote.h"

#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "filetools/support.h"

const char *const quoting_style_names[] = {"literal", "shell",  "shell-always", "c",
                                           "escape",  "locale", "clocale",      nullptr};

static quote_options default_quote_options;

namespace {

// Writes bytes into a caller's buffer while counting the full length.
struct sink {
  char *buf;
  size_t size;
  size_t len = 0;
  void put(char c)
  {
    if (len < size)
      buf[len] = c;
    len++;
  }
  void puts(const char *s)
  {
    while (*s)
      put(*s++);
  }
  void octal(unsigned char c)
  {
    put('\\');
    put((char)('0' + (c >> 6)));
    put((char)('0' + ((c >> 3) & 7)));
    put((char)('0' + (c & 7)));
  }
};

bool has_escapes(int style)
{
  return style == c_quoting_style || style == escape_quoting_style ||
         style == locale_quoting_style || style == clocale_quoting_style;
}

bool in_extra(const uint32_t *extra, unsigned char c)
{
  return extra && ((extra[c / 32] >> (c % 32)) & 1);
}

bool is_shell_special(unsigned char c)
{
  return strchr(" !\"$&()*;<>[^`|", c) != nullptr && c != '\0';
}

bool is_plain(unsigned char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (c != '\0' && strchr("%+,-./:=]_{}", c));
}

// The locale's quotation mark for MSGID; clocale falls back to a double
// quote when there is no translation.
const char *mark(const char *msgid, int style)
{
  const char *t = _(msgid);
  if (style == clocale_quoting_style && strcmp(t, msgid) == 0)
    return "\"";
  return t;
}

// Decides how many bytes the character at P spans and whether it prints.
size_t char_extent(const char *p, size_t remaining, bool *printable)
{
  if (MB_CUR_MAX == 1) {
    *printable = isprint((unsigned char)*p) != 0;
    return 1;
  }
  mbstate_t state;
  memset(&state, 0, sizeof state);
  wchar_t wc;
  size_t n = mbrtowc(&wc, p, remaining, &state);
  if (n == (size_t)-1) {
    *printable = false;
    return 1;
  }
  if (n == (size_t)-2) {
    *printable = false;
    return remaining;
  }
  if (n == 0)
    n = 1;
  *printable = iswprint(wc) != 0;
  return n;
}

enum outcome { QUOTED, RESTART_SHELL_ALWAYS };

// One pass of the quoting loop; shell style may ask for a restart.
outcome quote_pass(sink &out, const char *text, size_t len, int style, const uint32_t *extra)
{
  const char *closing = "";
  if (style == shell_always_quoting_style) {
    out.put('\'');
    closing = "'";
  } else if (style == c_quoting_style) {
    out.put('"');
    closing = "\"";
  } else if (style == locale_quoting_style || style == clocale_quoting_style) {
    out.puts(mark("`", style));
    closing = mark("'", style);
  }
  bool escapes = has_escapes(style);
  size_t closing_len = strlen(closing);
  bool shell = style == shell_quoting_style;

  for (size_t i = 0; len == (size_t)-1 ? text[i] != '\0' : i < len; i++) {
    size_t remaining = len == (size_t)-1 ? strlen(text + i) : len - i;
    unsigned char c = (unsigned char)text[i];
    if (escapes && closing_len && remaining >= closing_len &&
        memcmp(text + i, closing, closing_len) == 0)
      out.put('\\');
    const char *letters = "\a\b\f\n\r\t\v";
    const char *names = "abfnrtv";
    if (c == '\0') {
      if (escapes) {
        out.puts("\\000");
        continue;
      }
    } else if (c == '\\' || strchr(letters, c)) {
      if (shell && (c == '\n' || c == '\r' || c == '\t' || c == '\\'))
        return RESTART_SHELL_ALWAYS;
      if (escapes) {
        out.put('\\');
        out.put(c == '\\' ? '\\' : names[strchr(letters, c) - letters]);
        continue;
      }
    } else if (c == '?') {
      if (shell)
        return RESTART_SHELL_ALWAYS;
      if (style == c_quoting_style && remaining >= 3 && text[i + 1] == '?' &&
          strchr("!'()-/<=>", text[i + 2]) && text[i + 2] != '\0') {
        out.put('?');
        out.put('\\');
        out.put('?');
        out.put(text[i + 2]);
        i += 2;
        continue;
      }
    } else if ((c == '#' || c == '~') && i == 0) {
      if (shell)
        return RESTART_SHELL_ALWAYS;
    } else if (c == '#' || c == '~' || is_plain(c)) {
      // written as it is
    } else if (is_shell_special(c)) {
      if (shell)
        return RESTART_SHELL_ALWAYS;
    } else if (c == '\'') {
      if (shell)
        return RESTART_SHELL_ALWAYS;
      if (style == shell_always_quoting_style) {
        out.puts("'\\''");
        continue;
      }
    } else {
      bool printable;
      size_t n = char_extent(text + i, remaining, &printable);
      if (n > 1 || (escapes && !printable)) {
        for (size_t k = 0; k < n; k++) {
          unsigned char b = (unsigned char)text[i + k];
          if (escapes && !printable) {
            out.octal(b);
          } else {
            if (escapes && in_extra(extra, b))
              out.put('\\');
            out.put((char)b);
          }
        }
        i += n - 1;
        continue;
      }
    }
    if (escapes && in_extra(extra, c))
      out.put('\\');
    out.put((char)c);
  }
  out.puts(closing);
  return QUOTED;
}

struct slot {
  size_t size;
  char *buf;
};

char slot0_buffer[256];
slot slot0 = {sizeof slot0_buffer, slot0_buffer};
slot *slots = &slot0;
int slot_count = 1;

} // namespace

size_t quote_into_buffer(char *buf, size_t size, const char *text, size_t len,
                         const quote_options *options)
{
  int saved_errno = errno;
  const quote_options *o = options ? options : &default_quote_options;
  sink out{buf, size};
  if (quote_pass(out, text, len, o->style, o->extra) == RESTART_SHELL_ALWAYS) {
    out.len = 0;
    quote_pass(out, text, len, shell_always_quoting_style, o->extra);
  }
  if (out.len < size)
    buf[out.len] = '\0';
  errno = saved_errno;
  return out.len;
}

char *quote_in_slot(int n, const char *text, size_t len, const quote_options *options)
{
  int saved_errno = errno;
  if (n < 0)
    abort(); // a negative slot is a programming error
  if (n >= slot_count) {
    if (n == INT_MAX)
      memory_exhausted_die();
    bool first_growth = slots == &slot0;
    slots = (slot *)realloc_array_or_die(first_growth ? nullptr : slots, n + 1, sizeof *slots);
    if (first_growth)
      slots[0] = slot0;
    for (int i = slot_count; i <= n; i++)
      slots[i] = {0, nullptr};
    slot_count = n + 1;
  }
  slot &s = slots[n];
  size_t needed = quote_into_buffer(s.buf, s.size, text, len, options);
  if (needed >= s.size) {
    s.size = needed + 1;
    if (s.buf != slot0_buffer)
      free(s.buf);
    s.buf = (char *)alloc_or_die(s.size);
    quote_into_buffer(s.buf, s.size, text, len, options);
  }
  errno = saved_errno;
  return s.buf;
}

char *quote_slot_style(int n, int style, const char *text)
{
  quote_options o = {};
  o.style = style;
  return quote_in_slot(n, text, (size_t)-1, &o);
}

char *quote_style(int style, const char *text)
{
  return quote_slot_style(0, style, text);
}

char *quote_slot(int n, const char *text)
{
  return quote_in_slot(n, text, (size_t)-1, &default_quote_options);
}

char *quote_default(const char *text)
{
  return quote_slot(0, text);
}

char *quote_also_char(const char *text, char c)
{
  quote_options o = default_quote_options;
  set_quote_options_char(&o, c, 1);
  return quote_in_slot(0, text, (size_t)-1, &o);
}

char *quote_also_colon(const char *text)
{
  return quote_also_char(text, ':');
}

char *quote_name_slot(int n, const char *name)
{
  return quote_slot_style(n, locale_quoting_style, name);
}

char *quote_name(const char *name)
{
  return quote_name_slot(0, name);
}

quote_options *copy_quote_options(const quote_options *options)
{
  int saved_errno = errno;
  quote_options *copy =
      (quote_options *)memdup_or_die(options ? options : &default_quote_options, sizeof *copy);
  errno = saved_errno;
  return copy;
}

int quote_options_style(const quote_options *options)
{
  return (options ? options : &default_quote_options)->style;
}

void set_quote_options_style(quote_options *options, int style)
{
  (options ? options : &default_quote_options)->style = style;
}

int set_quote_options_char(quote_options *options, char c, int on)
{
  quote_options *o = options ? options : &default_quote_options;
  unsigned char u = (unsigned char)c;
  uint32_t bit = 1u << (u % 32);
  int previous = (o->extra[u / 32] & bit) != 0;
  if (on)
    o->extra[u / 32] |= bit;
  else
    o->extra[u / 32] &= ~bit;
  return previous;
}
