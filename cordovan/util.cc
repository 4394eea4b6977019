// Character classes, string helpers, multibyte stepping and the locale
// check shared by the whole editor.

#include "cordovan/cvprivate.h"

#include "utility/xmalloc.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

// Classifies and folds characters by ASCII rules alone, whatever the locale, and steps through
// strings whose characters may take several bytes. The stepping functions work with byte offsets
// and decode from the start of the string, since a byte in the middle does not tell where its
// character began. They depend on the locale that _cv_init_eightbit sets, through MB_CUR_MAX.
int _cv_allow_pathname_alphabetic_chars = 0;
static const char pathname_alphabetic_chars[] = "/-_=~.#$";

static bool ascii(int c)
{
  return c >= 0 && c < 128;
}

// Digits count as alphabetic, which makes them part of a word for the word commands; the pathname
// characters join them when the flag is set.
int cv_alphabetic(int c)
{
  if (!ascii(c))
    return 0;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    return 1;
  // The test of C is needed because strchr also finds the closing NUL, which would make 0
  // alphabetic.
  return _cv_allow_pathname_alphabetic_chars && c && std::strchr(pathname_alphabetic_chars, c);
}

int _cv_digit_p(int c)
{
  return c >= '0' && c <= '9';
}

// Does no check, so C must be a digit: '7' gives 7.
int _cv_digit_value(int c)
{
  return c - '0';
}

int _cv_lowercase_p(int c)
{
  return c >= 'a' && c <= 'z';
}

int _cv_uppercase_p(int c)
{
  return c >= 'A' && c <= 'Z';
}

int _cv_pure_alphabetic(int c)
{
  return _cv_lowercase_p(c) || _cv_uppercase_p(c);
}

int _cv_to_lower(int c)
{
  return _cv_uppercase_p(c) ? c + ('a' - 'A') : c;
}

int _cv_to_upper(int c)
{
  return _cv_lowercase_p(c) ? c - ('a' - 'A') : c;
}

// Finds S2 in S1 without regard to ASCII case, or returns null. An empty S2 matches at the start;
// the loop ends once the rest is shorter than S2.
char *_cv_strindex(const char *s1, const char *s2)
{
  size_t l = std::strlen(s2);
  for (const char *p = s1; std::strlen(p) >= l; p++) {
    size_t i = 0;
    while (i < l && _cv_to_lower(static_cast<unsigned char>(p[i])) ==
                        _cv_to_lower(static_cast<unsigned char>(s2[i])))
      i++;
    if (i == l)
      return const_cast<char *>(p);
    if (!*p)
      break;
  }
  return nullptr;
}

int _cv_qsort_string_compare(const void *a, const void *b)
{
  // The sort passes pointers to the array's elements, which are themselves pointers, hence the
  // extra dereference.
  return std::strcoll(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

char *_cv_savestring(const char *s)
{
  return savestring(s, std::strlen(s));
}

char *_cv_strdup(const char *s)
{
  return s ? _cv_savestring(s) : nullptr;
}

int _cv_multibyte(void)
{
  return MB_CUR_MAX > 1 && !cv_byte_oriented;
}

// Returns 0 at the end of the string, -1 for an invalid sequence and -2 for an incomplete one.
// After the last two, the caller's state is reset so that the next call can decode again.
int _cv_get_char_len(const char *src, mbstate_t *ps)
{
  size_t n = std::strlen(src);
  if (n == 0)
    return 0;
  mbstate_t local{};
  size_t r = std::mbrlen(src, n, ps ? ps : &local);
  if (r == static_cast<size_t>(-1) || r == static_cast<size_t>(-2)) {
    if (ps)
      *ps = mbstate_t{};
    return r == static_cast<size_t>(-1) ? -1 : -2;
  }
  return static_cast<int>(r);
}

// Length of the character at S (at most AVAIL bytes), invalid and
// incomplete bytes counting as one; 0 at NUL.  *WIDTH gets its width.
static int char_step(const char *s, size_t avail, int *width)
{
  if (avail == 0 || !*s) {
    *width = 0;
    return 0;
  }
  mbstate_t ps{};
  wchar_t wc;
  size_t r = std::mbrtowc(&wc, s, avail, &ps);
  if (r == static_cast<size_t>(-1) || r == static_cast<size_t>(-2) || r == 0) {
    *width = 1;
    return 1;
  }
  // May be -1 for a non-printing character; the stepping code tests for 0 only, so such a
  // character is still a place to stop.
  int w = wcwidth(wc);
  *width = w;
  return static_cast<int>(r);
}

// Tells how far POINT is from the next character boundary: 0 if it is on one, -1 if it is outside
// the string. In UTF-8, point 1 inside a two-byte character gives 1.
int _cv_adjust_point(const char *string, int point, mbstate_t *)
{
  int len = static_cast<int>(std::strlen(string));
  if (point < 0 || point > len)
    return -1;
  if (MB_CUR_MAX == 1)
    return 0;
  int pos = 0;
  while (pos < point) {
    int w;
    int n = char_step(string + pos, len - pos, &w);
    if (n <= 0)
      break;
    pos += n;
  }
  return pos - point;
}

int _cv_find_next_mbchar(const char *string, int seed, int count, int find_non_zero)
{
  if (seed < 0)
    seed = 0;
  if (count <= 0)
    return seed;
  int len = static_cast<int>(std::strlen(string));
  if (seed > len)
    return seed;
  int pos = seed;
  if (MB_CUR_MAX > 1) {
    int adj = _cv_adjust_point(string, seed, nullptr);
    // A seed inside a character first moves to that character's end, and this uses up one of the
    // steps.
    if (adj > 0) {
      pos += adj;
      count--;
    }
  }
  while (count > 0 && pos < len) {
    int w;
    int n = MB_CUR_MAX > 1 ? char_step(string + pos, len - pos, &w) : (w = 1, 1);
    if (n <= 0)
      break;
    pos += n;
    if (!find_non_zero || w != 0)
      count--;
  }
  // Carries the result past zero-width characters, so it stops before the next base character or
  // at the end.
  if (find_non_zero && MB_CUR_MAX > 1)
    for (;;) {
      int w;
      int n = char_step(string + pos, len - pos, &w);
      if (n <= 0 || w != 0)
        break;
      pos += n;
    }
  return pos;
}

// Walks from the start and remembers the last stop before SEED. In UTF-8, for "a", "e", a
// combining accent and "b", seed 4 gives 1, as the accent is no stop.
int _cv_find_prev_mbchar(const char *string, int seed, int find_non_zero)
{
  int len = static_cast<int>(std::strlen(string));
  if (seed < 0)
    return 0;
  if (seed > len)
    return len;
  if (MB_CUR_MAX == 1)
    return seed > 0 ? seed - 1 : 0;
  int pos = 0, prev = 0;
  while (pos < seed) {
    mbstate_t ps{};
    wchar_t wc;
    size_t r = std::mbrtowc(&wc, string + pos, len - pos, &ps);
    if (r == static_cast<size_t>(-1) || r == static_cast<size_t>(-2) || r == 0) {
      pos++; // an invalid byte is not a place to stop
      continue;
    }
    if (!find_non_zero || wcwidth(wc) != 0)
      prev = pos;
    pos += static_cast<int>(r);
  }
  return prev;
}

int _cv_compare_chars(const char *buf1, int pos1, mbstate_t *ps1, const char *buf2, int pos2,
                      mbstate_t *ps2)
{
  int l1 = _cv_get_char_len(buf1 + pos1, ps1);
  int l2 = _cv_get_char_len(buf2 + pos2, ps2);
  if (l1 <= 0 || l2 <= 0 || l1 != l2)
    return 0;
  return std::memcmp(buf1 + pos1, buf2 + pos2, l1) == 0;
}

int _cv_is_mbchar_matched(const char *string, int seed, int end, const char *mbchar, int length)
{
  // Keeps the comparison from reading beyond END.
  if (end - seed < length)
    return 0;
  return std::memcmp(string + seed, mbchar, length) == 0;
}

int _cv_init_eightbit(void)
{
  // A program starts in the "C" locale; this call adopts the one from the environment. With "C",
  // "POSIX" or a failure the flags stay as they are, otherwise eight-bit characters are let
  // through.
  const char *t = std::setlocale(LC_CTYPE, "");
  if (!t || !*t || std::strcmp(t, "C") == 0 || std::strcmp(t, "POSIX") == 0)
    return 0;
  _cv_meta_flag = 1;
  _cv_output_meta_chars = 1;
  _cv_convert_meta_chars_to_ascii = 0;
  return 1;
}
