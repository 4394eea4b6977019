// Host and target character sets.  ASCII and ISO-8859-1 are translated by
// table; the EBCDIC sets through the C library's iconv, with one cached
// descriptor per direction.

#include "debugger/symbols/values/charset.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

namespace {

// Translates single characters between the host's set and the debugged program's set, and holds
// the commands that choose the two. Selection goes through set_host_and_target_charsets, which
// looks both names up in a fixed table, opens iconv descriptors if the pair needs them, and only
// then switches the current sets. Conversions, printability tests and control characters
// afterwards work from those current pointers. They start out null, so _initialize_charset has to
// select a pair before anything here is asked to convert or print.
struct charset {
  const char *name;
  int valid_host_charset;
  int (*print_literally)(int c);
  // Returns 0 when the set has no control form for the character, in which case the output is left
  // untouched.
  int (*to_control_char)(int c, int *ctrl);
};

int ascii_print_literally(int c)
{
  // Masking lets callers pass a sign-extended char: -1 is treated as 0xff.
  c &= 0xff;
  return 0x20 <= c && c <= 0x7e;
}

int iso_8859_print_literally(int c)
{
  c &= 0xff;
  // Codes 0x80 to 0x9f are control characters in ISO-8859-1 and are not printed literally; 0xa0
  // and up are, unless strings are limited to seven bits.
  return (0x20 <= c && c <= 0x7e) || (!sevenbit_strings && 0xa0 <= c && c <= 0xff);
}

int ebcdic_print_literally(int c)
{
  c &= 0xff;
  return 0x40 <= c && c <= 0xfe;
}

int ascii_control(int c, int *ctrl)
{
  *ctrl = c & 0x1f;
  return 1;
}

// Bit 7 is kept, so 0xc1 becomes 0x81, where the ASCII version would give 0x01.
int iso_8859_control(int c, int *ctrl)
{
  *ctrl = c & 0x9f;
  return 1;
}

int no_control(int, int *)
{
  return 0;
}

// The two ASCII-family sets must stay in the first two places, since is_ascii_family recognises
// them by address. Sets are compared by pointer throughout, so these entries must not be copied.
const charset charsets[] = {
    {"ASCII", 1, ascii_print_literally, ascii_control},
    {"ISO-8859-1", 1, iso_8859_print_literally, iso_8859_control},
    {"EBCDIC-US", 0, ebcdic_print_literally, no_control},
    {"IBM1047", 0, ebcdic_print_literally, no_control},
};

// The match is exact, including case; an unknown name gives null, which the caller turns into an
// error.
const charset *lookup_charset(const char *name)
{
  for (const charset &cs : charsets)
    if (strcmp(cs.name, name) == 0)
      return &cs;
  return nullptr;
}

bool is_ascii_family(const charset *cs)
{
  return cs == &charsets[0] || cs == &charsets[1];
}

// One direction of conversion through iconv.
struct iconv_cache {
  const charset *from = nullptr;
  const charset *to = nullptr;
  iconv_t i = (iconv_t)0;
};

iconv_cache to_target_cache, to_host_cache;

// Keeps an open descriptor if it already serves this direction; otherwise closes it and opens
// another. Returns false when iconv does not offer the conversion, leaving the cache marked empty.
bool check_iconv_cache(iconv_cache *ci, const charset *from, const charset *to)
{
  if (ci->from == from && ci->to == to && ci->i != (iconv_t)0)
    return true;
  if (ci->i != (iconv_t)0) {
    if (iconv_close(ci->i) == -1)
      error("Error closing `iconv' descriptor for `%s'-to-`%s' character conversion: %s",
            ci->from->name, ci->to->name, safe_strerror(errno));
    ci->i = (iconv_t)0;
  }
  // Note the argument order: iconv_open takes the destination set first.
  iconv_t i = iconv_open(to->name, from->name);
  if (i == (iconv_t)-1) {
    ci->from = ci->to = nullptr;
    return false;
  }
  ci->i = i;
  ci->from = from;
  ci->to = to;
  return true;
}

int cached_iconv_convert(iconv_cache *ci, int from_char, int *to_char)
{
  // The descriptor must have been opened by check_iconv_cache when the pair was selected; this
  // function does not open one itself.
  kiv_assert(ci->i != (iconv_t)0);
  char from = (char)from_char;
  char to = 0;
  char *from_ptr = &from, *to_ptr = &to;
  // The sets in the table use one byte per character, so one byte goes in and room for one is
  // offered.
  size_t from_left = 1, to_left = 1;
  if (iconv(ci->i, &from_ptr, &from_left, &to_ptr, &to_left) == (size_t)-1) {
    // Reset the shift state for the next character.
    iconv(ci->i, nullptr, nullptr, nullptr, nullptr);
    if (errno == EILSEQ || errno == EINVAL)
      return 0;
    error("Error converting character `%d' from `%s' to `%s' character set: %s", from_char,
          ci->from->name, ci->to->name, safe_strerror(errno));
  }
  // Success must have used the input byte and filled the output byte. The cast below keeps the
  // result within 0 to 255 even where plain char is signed.
  kiv_assert(from_left == 0 && to_left == 0);
  *to_char = (unsigned char)to;
  return 1;
}

const charset *current_host_charset;
const charset *current_target_charset;
const char *host_charset_name = "ISO-8859-1";
const char *target_charset_name = "ISO-8859-1";

// Converts C between two sets: identity for the same set, the table of
// the ASCII family, or iconv through CACHE.
int convert_char(const charset *from, const charset *to, iconv_cache *cache, int c, int *out)
{
  c &= 0xff;
  // This test has to come before the ASCII-family one, which refuses codes above 127: 0xe9 passes
  // unchanged from ISO-8859-1 to itself but has no ASCII counterpart.
  if (from == to) {
    *out = c;
    return 1;
  }
  if (is_ascii_family(from) && is_ascii_family(to)) {
    // ASCII and ISO-8859-1 agree on 0..127; ASCII has nothing above.
    if (c > 127)
      return 0;
    *out = c;
    return 1;
  }
  // Here one side is an EBCDIC set, so codes really change: host 'A', 0x41, becomes 0xC1.
  return cached_iconv_convert(cache, c, out);
}

} // namespace

const char *host_charset(void)
{
  return current_host_charset->name;
}

const char *target_charset(void)
{
  return current_target_charset->name;
}

int host_char_print_literally(int host_char)
{
  return current_host_charset->print_literally(host_char);
}

int host_char_to_target(int host_char, int *target_char)
{
  return convert_char(current_host_charset, current_target_charset, &to_target_cache, host_char,
                      target_char);
}

int target_char_to_host(int target_char, int *host_char)
{
  return convert_char(current_target_charset, current_host_charset, &to_host_cache, target_char,
                      host_char);
}

int target_char_to_control_char(int target_char, int *target_ctrl_char)
{
  return current_target_charset->to_control_char(target_char, target_ctrl_char);
}

// Returns the letter that follows the backslash, without the backslash itself. The character is
// converted first because the case labels are host characters: an EBCDIC tab, 0x05, becomes '\t'
// and gives "t". No host counterpart and no escape both give null.
const char *c_target_char_has_backslash_escape(int target_char)
{
  int host;
  if (!target_char_to_host(target_char, &host))
    return nullptr;
  switch (host) {
  case '\a': return "a";
  case '\b': return "b";
  case '\f': return "f";
  case '\n': return "n";
  case '\r': return "r";
  case '\t': return "t";
  case '\v': return "v";
  case '\0': return "0";
  default: return nullptr;
  }
}

void set_host_and_target_charsets(const char *host_name, const char *target_name)
{
  const charset *host = lookup_charset(host_name);
  const charset *target = lookup_charset(target_name);
  if (host == nullptr)
    error("KIV doesn't know of any character set named `%s'.", host_name);
  if (target == nullptr)
    error("KIV doesn't know of any character set named `%s'.", target_name);
  // The EBCDIC sets are refused as host sets but accepted as targets.
  if (!host->valid_host_charset)
    error("KIV can't use `%s' as its host character set.", host_name);
  // Equal sets and pairs within the ASCII family need no descriptor. Other pairs need one for each
  // direction, as text is converted both ways.
  if (host != target) {
    bool tables = is_ascii_family(host) && is_ascii_family(target);
    if (!tables && !check_iconv_cache(&to_target_cache, host, target))
      error("KIV can't convert from the `%s' character set to `%s'.", host->name, target->name);
    if (!tables && !check_iconv_cache(&to_host_cache, target, host))
      error("KIV can't convert from the `%s' character set to `%s'.", target->name, host->name);
  }
  // Assigned only after every check has passed, so an error leaves the current sets and their
  // names as they were.
  current_host_charset = host;
  current_target_charset = target;
  host_charset_name = host->name;
  target_charset_name = target->name;
}

// The EBCDIC sets are absent because they cannot be host sets. This list also serves "set
// charset", which sets both sides at once.
static const char *const host_charset_enum[] = {"ASCII", "ISO-8859-1", nullptr};
static const char *const target_charset_enum[] = {"ASCII", "ISO-8859-1", "EBCDIC-US", "IBM1047",
                                                  nullptr};

// The setting texts as the generic setter leaves them; the sets change
// only when the selection succeeds.
static const char *host_charset_setting = "ISO-8859-1";
static const char *target_charset_setting = "ISO-8859-1";
static const char *charset_setting = "ISO-8859-1";

static void set_charset_sfunc(char *, int, cmd_entry *)
{
  try {
    set_host_and_target_charsets(charset_setting, charset_setting);
  } catch (...) {
    // The setter has already stored the new text, while host_charset_name still holds the set in
    // force, so the text is put back. Rethrowing lets the command fail visibly.
    charset_setting = host_charset_name;
    throw;
  }
  // Both sides now use the same set, so the separate settings must follow or they would show stale
  // names.
  host_charset_setting = target_charset_setting = charset_setting;
}

static void set_host_charset_sfunc(char *, int, cmd_entry *)
{
  try {
    // The target is passed by its name in force, so only the host changes, though the new pair is
    // still checked as a whole.
    set_host_and_target_charsets(host_charset_setting, target_charset_name);
  } catch (...) {
    host_charset_setting = host_charset_name;
    throw;
  }
  // The combined setting follows the host set; changing the target alone leaves it as it is.
  charset_setting = host_charset_setting;
}

static void set_target_charset_sfunc(char *, int, cmd_entry *)
{
  try {
    set_host_and_target_charsets(host_charset_name, target_charset_setting);
  } catch (...) {
    target_charset_setting = target_charset_name;
    throw;
  }
}

static void show_charset(char *, int)
{
  if (current_host_charset == current_target_charset)
    printf_filtered("The current host and target character set is `%s'.\n", host_charset());
  else {
    printf_filtered("The current host character set is `%s'.\n", host_charset());
    printf_filtered("The current target character set is `%s'.\n", target_charset());
  }
}

void _initialize_charset(void)
{
  // Needs no iconv, since both sides are the same set. It fills the current pointers that
  // host_charset and the converters dereference.
  set_host_and_target_charsets("ISO-8859-1", "ISO-8859-1");

  cmd_entry *c = add_set_enum_cmd(
      "charset", class_support, host_charset_enum, &charset_setting,
      "Set the host and target character sets.\n"
      "The `host character set' is the one used by the system KIV is running on.\n"
      "The `target character set' is the one used by the program being debugged.\n"
      "You may only use supersets of ASCII for your host character set; KIV does\n"
      "not support any others.\n"
      "To see a list of the character sets KIV supports, type `set charset <TAB>'.",
      &setlist);
  set_cmd_sfunc(c, set_charset_sfunc);
  // This setting has a show command of its own because it may have two sets to report; the other
  // two derive theirs from the set command.
  add_cmd("charset", class_support, show_charset,
          "Show the host and target character sets.\n"
          "The `host character set' is the one used by the system KIV is running on.\n"
          "The `target character set' is the one used by the program being debugged.\n"
          "You may only use supersets of ASCII for your host character set; KIV does\n"
          "not support any others.\n"
          "To see a list of the character sets KIV supports, type `set charset <TAB>'.",
          &showlist);

  c = add_set_enum_cmd(
      "host-charset", class_support, host_charset_enum, &host_charset_setting,
      "Set the host character set.\n"
      "The `host character set' is the one used by the system KIV is running on.\n"
      "You may only use supersets of ASCII for your host character set; KIV does\n"
      "not support any others.\n"
      "To see a list of the character sets KIV supports, type `set host-charset <TAB>'.",
      &setlist);
  set_cmd_sfunc(c, set_host_charset_sfunc);
  deprecated_add_show_from_set(c, &showlist);

  c = add_set_enum_cmd(
      "target-charset", class_support, target_charset_enum, &target_charset_setting,
      "Set the target character set.\n"
      "The `target character set' is the one used by the program being debugged.\n"
      "KIV translates characters and strings between the host and target\n"
      "character sets as needed.\n"
      "To see a list of the character sets KIV supports, type `set target-charset'<TAB>",
      &setlist);
  set_cmd_sfunc(c, set_target_charset_sfunc);
  deprecated_add_show_from_set(c, &showlist);

  // parse_escape converts through these sets.
  host_char_to_target_hook = host_char_to_target;
  target_char_to_control_char_hook = target_char_to_control_char;
  target_charset_hook = target_charset;
}
