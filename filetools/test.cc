// test: evaluate a conditional expression given as command-line words and
// report the result through the exit status (0 true, 1 false, 2 error).
#include <cerrno>
#include <cstdarg>
#include <string>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "filetools/support.h"

namespace {

const int TEST_TRUE = 0;
const int TEST_FALSE = 1;
const int TEST_FAILURE = 2;

char **words;
int word_count;
int pos;

[[noreturn]] __attribute__((format(printf, 1, 2))) void test_syntax_error(const char *format, ...)
{
  fprintf(stderr, "%s: ", words[0]);
  va_list ap;
  va_start(ap, format);
  vfprintf(stderr, format, ap);
  va_end(ap);
  fflush(stderr);
  exit(TEST_FAILURE);
}

void advance(bool need_more)
{
  pos++;
  if (need_more && pos >= word_count)
    test_syntax_error("%s", _("argument expected\n"));
}

void unary_advance()
{
  advance(true);
  pos++;
}

enum class IntegerWord { valid, malformed, out_of_range };

// Optional blanks, a sign directly before a digit, digits, optional blanks.
// A value outside the 64-bit signed range is reported, never wrapped: a
// wrapped value would make 9223372036854775808 compare as negative.
IntegerWord test_is_integer(const char *s, int64_t *value)
{
  while (*s == ' ' || *s == '\t')
    s++;
  bool negative = false;
  if (*s == '+' || *s == '-') {
    negative = *s == '-';
    s++;
  }
  if (*s < '0' || *s > '9')
    return IntegerWord::malformed;
  const uint64_t limit = negative ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX;
  uint64_t v = 0;
  bool too_big = false;
  for (; *s >= '0' && *s <= '9'; s++) {
    unsigned digit = (unsigned)(*s - '0');
    if (too_big || v > (limit - digit) / 10)
      too_big = true;
    else
      v = v * 10 + digit;
  }
  while (*s == ' ' || *s == '\t')
    s++;
  if (*s != '\0')
    return IntegerWord::malformed;
  if (too_big)
    return IntegerWord::out_of_range;
  *value = negative ? (int64_t)(0 - v) : (int64_t)v;
  return IntegerWord::valid;
}

// The value of an integer word, or the end of the program with a message
// naming WHERE the bad operand stood.
int64_t integer_word(const char *word, const char *where)
{
  int64_t v = 0;
  switch (test_is_integer(word, &v)) {
  case IntegerWord::valid: return v;
  case IntegerWord::malformed: test_syntax_error(_("%s: integer expression expected\n"), where);
  case IntegerWord::out_of_range: test_syntax_error(_("%s: integer out of range\n"), where);
  }
  return v;
}

int64_t integer_operand(const char *word, bool is_length, const char *where)
{
  if (is_length)
    return (int64_t)strlen(word);
  return integer_word(word, where);
}

bool test_is_binary_op(const char *s)
{
  static const char *const ops[] = {"=",   "!=",  "-eq", "-ne", "-lt", "-le",
                                    "-gt", "-ge", "-nt", "-ot", "-ef", nullptr};
  for (int i = 0; ops[i]; i++)
    if (strcmp(s, ops[i]) == 0)
      return true;
  return false;
}

bool test_is_unary_op(const char *s)
{
  return s[0] == '-' && s[1] && s[2] == '\0' && strchr("abcdefghknoprstuwxzGLNOS", s[1]);
}

bool test_eaccess(const char *name, int mode)
{
  static bool ids_known = false;
  static uid_t ruid, euid;
  static gid_t rgid, egid;
  if (!ids_known) {
    ruid = getuid();
    euid = geteuid();
    rgid = getgid();
    egid = getegid();
    ids_known = true;
  }
  // access() checks the real ids; swap them so it checks the effective ones.
  if (ruid != euid && setreuid(euid, ruid) != 0)
    return false;
  if (rgid != egid && setregid(egid, rgid) != 0) {
    if (ruid != euid && setreuid(ruid, euid) != 0)
      _exit(TEST_FAILURE);
    return false;
  }
  int result = access(name, mode);
  // Failing to swap back would leave the program with the wrong identity.
  if (rgid != egid && setregid(rgid, egid) != 0)
    _exit(TEST_FAILURE);
  if (ruid != euid && setreuid(ruid, euid) != 0)
    _exit(TEST_FAILURE);
  return result == 0;
}

bool test_expr();
bool test_posix(int n);

bool test_binary(bool left_length)
{
  if (left_length)
    pos++;
  int op = pos + 1;
  bool right_length = false;
  if (op + 2 < word_count && strcmp(words[op + 1], "-l") == 0) {
    right_length = true;
    pos++;
  }
  const char *opname = words[op];
  const char *left = words[op - 1];
  const char *right = words[pos + 2];
  if (strcmp(opname, "=") == 0 || strcmp(opname, "!=") == 0) {
    // A -l operand compares as its length written in decimal.
    std::string l = left_length ? std::to_string(strlen(left)) : std::string(left);
    std::string r = right_length ? std::to_string(strlen(right)) : std::string(right);
    bool equal = l == r;
    pos += 3;
    return opname[0] == '=' ? equal : !equal;
  }
  static const struct {
    const char *name;
    const char *before;
    const char *after;
  } numeric[] = {
      {"-eq", N_("before -eq"), N_("after -eq")}, {"-ne", N_("before -ne"), N_("after -ne")},
      {"-lt", N_("before -lt"), N_("after -lt")}, {"-le", N_("before -le"), N_("after -le")},
      {"-gt", N_("before -gt"), N_("after -gt")}, {"-ge", N_("before -ge"), N_("after -ge")},
  };
  for (int i = 0; i < 6; i++) {
    if (strcmp(opname, numeric[i].name) != 0)
      continue;
    int64_t l = integer_operand(left, left_length, _(numeric[i].before));
    int64_t r = integer_operand(right, right_length, _(numeric[i].after));
    pos += 3;
    switch (i) {
    case 0: return l == r;
    case 1: return l != r;
    case 2: return l < r;
    case 3: return l <= r;
    case 4: return l > r;
    default: return l >= r;
    }
  }
  if (strcmp(opname, "-nt") == 0 || strcmp(opname, "-ot") == 0 || strcmp(opname, "-ef") == 0) {
    if (left_length || right_length)
      test_syntax_error(_("%s does not accept -l\n"), opname);
    struct stat ls, rs;
    bool lok = stat(left, &ls) == 0, rok = stat(right, &rs) == 0;
    pos += 3;
    if (opname[1] == 'n')
      return lok && (!rok || ls.st_mtime > rs.st_mtime);
    if (opname[1] == 'o')
      return rok && (!lok || ls.st_mtime < rs.st_mtime);
    return lok && rok && ls.st_dev == rs.st_dev && ls.st_ino == rs.st_ino;
  }
  test_syntax_error("%s", _("unknown binary operator\n"));
}

bool file_has(const char *name, bool (*pred)(const struct stat &))
{
  struct stat st;
  return stat(name, &st) == 0 && pred(st);
}

bool test_unary()
{
  char op = words[pos][1];
  unary_advance();
  const char *arg = words[pos - 1];
  struct stat st;
  switch (op) {
  case 'a':
  case 'e': return stat(arg, &st) == 0;
  case 'b': return file_has(arg, [](const struct stat &s) { return S_ISBLK(s.st_mode); });
  case 'c': return file_has(arg, [](const struct stat &s) { return S_ISCHR(s.st_mode); });
  case 'd': return file_has(arg, [](const struct stat &s) { return S_ISDIR(s.st_mode); });
  case 'p': return file_has(arg, [](const struct stat &s) { return S_ISFIFO(s.st_mode); });
  case 'S': return file_has(arg, [](const struct stat &s) { return S_ISSOCK(s.st_mode); });
  case 'f':
    return file_has(
        arg, [](const struct stat &s) { return S_ISREG(s.st_mode) || (s.st_mode & S_IFMT) == 0; });
  case 'g': return file_has(arg, [](const struct stat &s) { return (s.st_mode & S_ISGID) != 0; });
  case 'u': return file_has(arg, [](const struct stat &s) { return (s.st_mode & S_ISUID) != 0; });
  case 'k': return file_has(arg, [](const struct stat &s) { return (s.st_mode & S_ISVTX) != 0; });
  case 's': return file_has(arg, [](const struct stat &s) { return s.st_size > 0; });
  case 'G': return file_has(arg, [](const struct stat &s) { return s.st_gid == getegid(); });
  case 'O': return file_has(arg, [](const struct stat &s) { return s.st_uid == geteuid(); });
  case 'N':
    // Modified since last read.
    return file_has(arg, [](const struct stat &s) {
      return s.st_mtim.tv_sec > s.st_atim.tv_sec ||
             (s.st_mtim.tv_sec == s.st_atim.tv_sec && s.st_mtim.tv_nsec > s.st_atim.tv_nsec);
    });
  case 'h':
  case 'L': return *arg && lstat(arg, &st) == 0 && S_ISLNK(st.st_mode);
  case 'r': return test_eaccess(arg, R_OK);
  case 'w': return test_eaccess(arg, W_OK);
  case 'x': return test_eaccess(arg, X_OK);
  case 'n': return *arg != '\0';
  case 'z': return *arg == '\0';
  case 't': {
    int64_t fd = integer_word(arg, _("after -t"));
    return fd >= INT_MIN && fd <= INT_MAX && isatty((int)fd);
  }
  default:
    // -o names a shell option; this test knows of none that is set.
    return false;
  }
}

bool test_term()
{
  bool negated = false;
  while (pos < word_count && strcmp(words[pos], "!") == 0) {
    advance(true);
    negated = !negated;
  }
  if (pos >= word_count)
    test_syntax_error("%s", _("argument expected\n"));
  bool value;
  if (strcmp(words[pos], "(") == 0) {
    advance(true);
    int n = 1;
    while (pos + n < word_count && strcmp(words[pos + n], ")") != 0) {
      if (n == 4) {
        n = word_count - pos;
        break;
      }
      n++;
    }
    value = test_posix(n);
    if (pos >= word_count)
      test_syntax_error("%s", _("')' expected\n"));
    if (strcmp(words[pos], ")") != 0)
      test_syntax_error(_("')' expected, found %s\n"), words[pos]);
    pos++;
  } else if (word_count - pos >= 4 && strcmp(words[pos], "-l") == 0 &&
             test_is_binary_op(words[pos + 2])) {
    value = test_binary(true);
  } else if (word_count - pos >= 3 && test_is_binary_op(words[pos + 1])) {
    value = test_binary(false);
  } else if (words[pos][0] == '-' && words[pos][1] && words[pos][2] == '\0') {
    if (!test_is_unary_op(words[pos]))
      test_syntax_error(_("%s: unary operator expected\n"), words[pos]);
    value = test_unary();
  } else {
    value = words[pos][0] != '\0';
    pos++;
  }
  return value != negated;
}

bool test_and()
{
  bool value = test_term();
  while (pos < word_count && strcmp(words[pos], "-a") == 0) {
    advance(false);
    value = test_and() && value;
  }
  return value;
}

bool test_or()
{
  bool value = test_and();
  while (pos < word_count && strcmp(words[pos], "-o") == 0) {
    advance(false);
    value = test_or() || value;
  }
  return value;
}

bool test_expr()
{
  if (pos >= word_count)
    test_syntax_error("%s", _("argument expected\n"));
  return test_or();
}

bool one_word()
{
  bool value = words[pos][0] != '\0';
  pos++;
  return value;
}

bool two_words()
{
  if (strcmp(words[pos], "!") == 0) {
    advance(true);
    return !one_word();
  }
  if (words[pos][0] == '-' && words[pos][1] && words[pos][2] == '\0') {
    if (!test_is_unary_op(words[pos]))
      test_syntax_error(_("%s: unary operator expected\n"), words[pos]);
    return test_unary();
  }
  test_syntax_error("%s", _("argument expected\n"));
}

bool three_words()
{
  if (test_is_binary_op(words[pos + 1]))
    return test_binary(false);
  if (strcmp(words[pos], "!") == 0) {
    advance(true);
    return !two_words();
  }
  if (strcmp(words[pos], "(") == 0 && strcmp(words[pos + 2], ")") == 0) {
    advance(false);
    bool value = one_word();
    advance(false);
    return value;
  }
  if (strcmp(words[pos + 1], "-a") == 0 || strcmp(words[pos + 1], "-o") == 0)
    return test_expr();
  test_syntax_error(_("%s: binary operator expected\n"), words[pos + 1]);
}

bool four_words()
{
  if (strcmp(words[pos], "!") == 0) {
    advance(true);
    return !three_words();
  }
  if (strcmp(words[pos], "(") == 0 && strcmp(words[pos + 3], ")") == 0) {
    advance(false);
    bool value = two_words();
    advance(false);
    return value;
  }
  return test_expr();
}

bool test_posix(int n)
{
  switch (n) {
  case 1: return one_word();
  case 2: return two_words();
  case 3: return three_words();
  case 4: return four_words();
  default: return test_expr();
  }
}

} // namespace

int main(int argc, char **argv)
{
  init_program_locale();
  failure_status = TEST_FAILURE;
  atexit(check_stdout_at_exit);
  if (argc < 2)
    return TEST_FALSE;
  words = argv;
  word_count = argc;
  pos = 1;
  bool value = test_posix(argc - 1);
  if (pos != word_count)
    test_syntax_error("%s", _("too many arguments\n"));
  return value ? TEST_TRUE : TEST_FALSE;
}
