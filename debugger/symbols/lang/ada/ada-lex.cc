// The Ada expression scanner: cuts the text at lexptr into the tokens of
// the Ada grammar, converts literals, folds names and classifies each name
// against the symbol tables as it is scanned.  Among the rules that match
// at a position the longest match wins, and of equally long ones the one
// listed first (so a keyword beats a name of the same length).

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/symbols/lang/ada/ada-lang.h"
#include "debugger/symbols/lang/ada/ada-tokens.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/types/kivtypes.h"

namespace {

// Hands the parser one token per call. ada_lex_token skips blanks, picks a branch by the first
// character, measures the text, moves lexptr past it and fills lval where the token carries a
// value; 0 ends the expression. Two file-level states carry context between calls: after a name
// followed by a tick, a quote does not open a character literal, and inside a string
// scan_string_body takes over. lexer_init must run before a new expression, so that no state is
// left from the last one. Folded names and other copies live in the parse space until
// ada_parse_space_reset.
enum start_state { NORMAL, STRING_BODY, AFTER_NAME_TICK };
start_state state = NORMAL;
// The state to enter after the current token.
start_state next_state = NORMAL;

// Backs the text of the last string literal. The STRING token points straight into it and the next
// opening quote clears it, so text needed longer has to be copied first.
std::string string_buffer;

// What a parse keeps until the next one: folded names, copies made by the
// classification, placeholder symbols.
std::vector<std::unique_ptr<char[]>> parse_space;

bool is_ws(char c)
{
  return c == ' ' || c == '\t' || c == '\n';
}

bool is_id_start(char c)
{
  return isalpha((unsigned char)c) || c == '_';
}

bool is_id_char(char c)
{
  return isalnum((unsigned char)c) || c == '_';
}

bool is_printable(char c)
{
  return c >= ' ' && c <= '~';
}

// Length of a numeral at P (digit, then digits and underscores), 0 if none.
int numeral_len(const char *p)
{
  if (!isdigit((unsigned char)*p))
    return 0;
  int n = 1;
  while (isdigit((unsigned char)p[n]) || p[n] == '_')
    n++;
  return n;
}

// Length of hex digits and underscores starting with a hex digit.
int based_digits_len(const char *p)
{
  if (!isxdigit((unsigned char)*p))
    return 0;
  int n = 1;
  while (isxdigit((unsigned char)p[n]) || p[n] == '_')
    n++;
  return n;
}

// An exponent at P: "e", the sign (optional unless SIGN_REQUIRED; "-"
// allowed only then), a numeral.  Its length, or 0.
int exponent_len(const char *p, bool sign_required)
{
  if (*p != 'e' && *p != 'E')
    return 0;
  int n = 1;
  // A minus is taken only where a sign is required, which the real-number rules ask for. The
  // integer rules pass false, so in 12e-3 the integer literal is just 12.
  if (p[n] == '+' || (sign_required && p[n] == '-'))
    n++;
  else if (sign_required)
    return 0;
  int d = numeral_len(p + n);
  return d == 0 ? 0 : n + d;
}

// Length of an identifier or bracketed identifier at P.
int component_len(const char *p)
{
  if (is_id_start(*p)) {
    int n = 1;
    while (is_id_char(p[n]))
      n++;
    return n;
  }
  // A < counts as part of a name only if > directly follows the identifier characters. Otherwise
  // the result is 0 and ada_lex_token goes on to read the < as an operator.
  if (*p == '<' && is_id_start(p[1])) {
    int n = 2;
    while (is_id_char(p[n]))
      n++;
    return p[n] == '>' ? n + 1 : 0;
  }
  return 0;
}

// Length of a quoted operator symbol at P.
int operator_symbol_len(const char *p)
{
  static const char *const ops[] = {"**", "/=", "<=",  ">=", "+",   "-",   "*",   "/",   "&",  "=",
                                    "<",  ">",  "and", "or", "xor", "not", "abs", "mod", "rem"};
  if (*p != '"')
    return 0;
  for (const char *op : ops) {
    size_t n = strlen(op);
    // The closing quote is part of the test, so "<" cannot match the front of "<=" and the order
    // of the table does not matter.
    if (strncasecmp(p + 1, op, n) == 0 && p[1 + n] == '"')
      return (int)n + 2;
  }
  return 0;
}

// The text of a name at P: its length without a trailing tick in *BASE,
// and with the trailing spaces and tick (when present) as the result.
int name_len(const char *p, int *base)
{
  int n = component_len(p);
  if (n == 0) {
    *base = 0;
    return 0;
  }
  // Extends the name by one dotted component per turn, with blanks allowed around the dot. n moves
  // only after a component has matched, so a dot with nothing usable behind it stays unread: in
  // a..b the length is 1 and the range operator is left for later.
  for (;;) {
    int k = n;
    while (is_ws(p[k]))
      k++;
    if (p[k] != '.')
      break;
    k++;
    while (is_ws(p[k]))
      k++;
    int c = component_len(p + k);
    if (c == 0)
      c = operator_symbol_len(p + k);
    if (c == 0)
      break;
    n = k + c;
  }
  *base = n;
  int k = n;
  // When a tick follows, the result exceeds *base; the callers compare the two to learn of it.
  while (p[k] == ' ')
    k++;
  if (p[k] == '\'')
    return k + 1;
  return n;
}

const struct {
  const char *name;
  int token;
} attributes[] = {
    {"address", ADA_TOK_TICK_ADDRESS},
    {"unchecked_access", ADA_TOK_TICK_ACCESS},
    {"unrestricted_access", ADA_TOK_TICK_ACCESS},
    {"access", ADA_TOK_TICK_ACCESS},
    {"first", ADA_TOK_TICK_FIRST},
    {"last", ADA_TOK_TICK_LAST},
    {"length", ADA_TOK_TICK_LENGTH},
    {"max", ADA_TOK_TICK_MAX},
    {"min", ADA_TOK_TICK_MIN},
    {"modulus", ADA_TOK_TICK_MODULUS},
    {"pos", ADA_TOK_TICK_POS},
    {"range", ADA_TOK_TICK_RANGE},
    {"size", ADA_TOK_TICK_SIZE},
    {"tag", ADA_TOK_TICK_TAG},
    {"val", ADA_TOK_TICK_VAL},
};

// Whether the letters of ABBREV occur in NAME in order (ignoring case).
bool subsequence_p(const std::string &abbrev, const char *name)
{
  const char *n = name;
  // Each letter is looked for behind the previous hit: lg fits length, but gl does not.
  for (char c : abbrev) {
    while (*n != '\0' && tolower((unsigned char)*n) != tolower((unsigned char)c))
      n++;
    if (*n == '\0')
      return false;
    n++;
  }
  return true;
}

int lookup_attribute(const std::string &text)
{
  // Full names go first because some are contained in others: access also fits unchecked_access
  // and unrestricted_access, and would be ambiguous in the second loop.
  for (auto &a : attributes)
    if (strcasecmp(a.name, text.c_str()) == 0)
      return a.token;
  int found = -1, count = 0;
  // An abbreviation has to fit exactly one entry: ad fits just address, while ss fits address and
  // access, among others, and is an error.
  for (auto &a : attributes)
    if (subsequence_p(text, a.name)) {
      found = a.token;
      count++;
    }
  if (count > 1)
    error("ambiguous attribute name: `%s'", text.c_str());
  if (count == 0)
    error("unrecognized attribute: `%s'", text.c_str());
  return found;
}

// Stores TEXT in the parse space.
char *save_text(const char *text, size_t len)
{
  // The returned pointer stays good when parse_space grows, since the vector moves the unique_ptr
  // and not the characters. TEXT need not be terminated.
  auto buf = std::make_unique<char[]>(len + 1);
  memcpy(buf.get(), text, len);
  buf[len] = '\0';
  char *p = buf.get();
  parse_space.push_back(std::move(buf));
  return p;
}

// The folded form of the LEN characters of a name at TEXT.
token_text make_name_token(const char *text, int len)
{
  while (len > 0 && is_ws(text[len - 1]))
    len--;
  std::string out;
  // Outside quotes and angle brackets, letters are lowered and spaces and tabs dropped; inside
  // them the characters are copied as typed and the delimiters removed. Thus Pkg . Item gives
  // pkg.item, and <Foo> gives Foo.
  for (int i = 0; i < len; i++) {
    char c = text[i];
    if (c == '\'') {
      int j = i + 1;
      while (j < len && text[j] != '\'')
        out += text[j++];
      i = j;
    } else if (c == '<') {
      int j = i + 1;
      while (j < len && text[j] != '>')
        out += text[j++];
      i = j;
    } else if (c == ' ' || c == '\t') {
      continue;
    } else if (isalnum((unsigned char)c)) {
      out += (char)tolower((unsigned char)c);
    } else {
      out += c;
    }
  }
  token_text t;
  t.ptr = save_text(out.data(), out.size());
  t.length = (int)out.size();
  return t;
}

struct type *arch_int_type(int which)
{
  const struct builtin_type *bt = builtin_type(current_kivarch);
  switch (which) {
  case 0: return bt->builtin_int;
  case 1: return bt->builtin_long;
  default: return bt->builtin_long_long;
  }
}

// RULE is the number match_number reported: 3 is decimal with an exponent, 4 plain decimal, 5 and
// 6 based with and without an exponent, 7 a 0x number. The text is copied in lower case without
// underscores, then cut in place with zero bytes into digits and exponent. For 16#F#E2 the base is
// 16, the digits are f and the exponent is 2, giving 15 * 16 * 16 = 3840.
int make_integer_literal(const char *text, int len, int rule, union ada_token_value *lval)
{
  std::string num;
  for (int i = 0; i < len; i++)
    if (text[i] != '_')
      num += (char)tolower((unsigned char)text[i]);
  int base = 10;
  const char *digits = num.c_str();
  const char *exp = nullptr;
  if (rule == 7) {
    base = 16;
    digits += 2;
  } else if (rule == 5 || rule == 6) {
    base = atoi(num.c_str());
    if (base < 2 || base > 16)
      error("Invalid base: %d.", base);
    digits = strchr(num.c_str(), '#') + 1;
    char *close = const_cast<char *>(strchr(digits, '#'));
    if (close[1] == 'e')
      exp = close + 2;
    *close = '\0';
  } else if (rule == 3) {
    size_t e = num.find('e');
    exp = num.c_str() + e + 1;
    num[e] = '\0';
    digits = num.c_str();
  }
  const char *trailer;
  // strtoulst sets errno on overflow but does not clear it on success, so an old ERANGE must be
  // wiped first.
  errno = 0;
  unsigned long long value = strtoulst(digits, &trailer, base);
  if (errno == ERANGE)
    error("Integer literal out of range");
  // Conversion stops at the first digit not below the base: 8#19# stops at the 9 and lands here.
  if (isxdigit((unsigned char)*trailer))
    error("Invalid digit `%c' in based literal", *trailer);
  if (exp != nullptr) {
    if (*exp == '+')
      exp++;
    long exponent = strtol(exp, nullptr, 10);
    // Zero stays zero whatever the exponent, and a huge exponent would
    // otherwise spin here for as long as it counts.
    for (long i = 0; i < exponent && value != 0; i++) {
      if (value > 4294967295ULL / (unsigned)base)
        error("Integer literal out of range");
      value *= (unsigned)base;
    }
  }
  kivarch *arch = current_kivarch;
  int int_bits = kivarch_int_bit(arch), long_bits = kivarch_long_bit(arch);
  struct type *type;
  // Tries int, then long, then unsigned long. With 32-bit int and long, 2147483647 is int, while
  // 3000000000 has bit 31 set and becomes unsigned long. The long_bits < 64 test keeps the shift
  // count below the width of value; a shift by 64 would be undefined.
  if ((value >> (int_bits - 1)) == 0)
    type = arch_int_type(0);
  else if ((value >> (long_bits - 1)) == 0)
    type = arch_int_type(1);
  else if (long_bits < 64 && (value >> long_bits) == 0)
    type = builtin_type_unsigned_long;
  else
    type = arch_int_type(2);
  lval->typed_val.val = (LONGEST)value;
  lval->typed_val.type = type;
  return ADA_TOK_INT;
}

int make_real_literal(const char *text, int len, union ada_token_value *lval)
{
  std::string num;
  for (int i = 0; i < len; i++)
    if (text[i] != '_')
      num += (char)tolower((unsigned char)text[i]);
  lval->typed_val_float.dval = strtold(num.c_str(), nullptr);
  const struct builtin_type *bt = builtin_type(current_kivarch);
  // Of float, double and long double, the last one with at most 12 bytes wins, and float is the
  // fallback: an 8-byte double and a 16-byte long double give double.
  struct type *type = bt->builtin_float;
  if (TYPE_LENGTH(bt->builtin_double) <= 12)
    type = bt->builtin_double;
  if (TYPE_LENGTH(bt->builtin_long_double) <= 12)
    type = bt->builtin_long_double;
  lval->typed_val_float.type = type;
  return ADA_TOK_FLOAT;
}

// The longest numeric literal at P: its length and the rule that matched.
int match_number(const char *p, int *rule)
{
  int best = 0;
  *rule = 0;
  auto consider = [&](int len, int r) {
    if (len > best) {
      best = len;
      *rule = r;
    }
  };
  int n = numeral_len(p);
  if (n == 0)
    return 0;
  int e = exponent_len(p + n, false);
  if (e > 0)
    consider(n + e, 3);
  consider(n, 4);
  if (p[n] == '#') {
    int d = based_digits_len(p + n + 1);
    if (d > 0) {
      int k = n + 1 + d;
      if (p[k] == '#') {
        int e2 = exponent_len(p + k + 1, false);
        if (e2 > 0)
          consider(k + 1 + e2, 5);
        consider(k + 1, 6);
      } else if (p[k] == '.') {
        int f = based_digits_len(p + k + 1);
        if (f > 0 && p[k + 1 + f] == '#') {
          int m = k + 2 + f;
          int e3 = exponent_len(p + m, true);
          consider(m + e3, 10);
        }
      }
    }
  }
  // For 0x1F the decimal rule matches 1 character and this one 4, so the hex reading wins. Without
  // a hex digit behind the x the literal is just 0.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && isxdigit((unsigned char)p[2])) {
    int k = 2;
    while (isxdigit((unsigned char)p[k]))
      k++;
    consider(k, 7);
  }
  // A digit must follow the dot. In 1..10 the second dot fails this test, so 1 stays an integer
  // and the range operator survives.
  if (p[n] == '.') {
    int f = numeral_len(p + n + 1);
    if (f > 0) {
      int k = n + 1 + f;
      int e4 = exponent_len(p + k, true);
      if (e4 > 0)
        consider(k + e4, 8);
      consider(k, 9);
    }
  }
  return best;
}

const struct {
  const char *word;
  int token;
} keywords[] = {
    {"abs", ADA_TOK_ABS}, {"and", ADA_TOK_AND}, {"else", ADA_TOK_ELSE}, {"in", ADA_TOK_IN},
    {"mod", ADA_TOK_MOD}, {"new", ADA_TOK_NEW}, {"not", ADA_TOK_NOT},   {"null", ADA_TOK_NULL_PTR},
    {"or", ADA_TOK_OR},   {"rem", ADA_TOK_REM}, {"then", ADA_TOK_THEN}, {"xor", ADA_TOK_XOR},
};

// Ends the expression here, leaving the text at P unread.
int end_expression_at(const char *p)
{
  lexptr = p;
  state = NORMAL;
  return 0;
}

// Collects the pieces of a literal whose opening quote is already consumed and whose buffer
// ada_lex_token has cleared. A bracketed code stands for one character: in A["42"]C the middle
// piece adds hex 42, the letter B, so the result is ABC.
int scan_string_body(union ada_token_value *lval)
{
  for (;;) {
    const char *p = lexptr;
    int n = 0;
    while (is_printable(p[n]) && p[n] != '"') {
      // A bracketed character ends this piece.
      if (p[n] == '[' && p[n + 1] == '"') {
        if (isxdigit((unsigned char)p[n + 2]) && isxdigit((unsigned char)p[n + 3]) &&
            p[n + 4] == '"' && p[n + 5] == ']')
          break;
        // The form ["""] spells a quote character inside the literal; without this test the inner
        // quote would end the string.
        if (p[n + 2] == '"' && p[n + 3] == '"' && p[n + 4] == ']')
          break;
      }
      n++;
    }
    string_buffer.append(p, (size_t)n);
    p += n;
    if (*p == '"') {
      lexptr = p + 1;
      state = NORMAL;
      lval->sval.ptr = string_buffer.data();
      lval->sval.length = (int)string_buffer.size();
      return ADA_TOK_STRING;
    }
    // The loop above stops at a [ only for a complete bracketed form, so the 5 and 6 characters
    // skipped here and below are known to be there.
    if (p[0] == '[' && p[1] == '"' && p[2] == '"') {
      string_buffer += '"';
      lexptr = p + 5;
      continue;
    }
    if (p[0] == '[' && p[1] == '"') {
      char hex[3] = {p[2], p[3], '\0'};
      string_buffer += (char)strtol(hex, nullptr, 16);
      lexptr = p + 6;
      continue;
    }
    if (*p == '\0') {
      lexptr = p;
      state = NORMAL;
      return 0;
    }
    error("Invalid character '%c' in expression.", *p);
  }
}

int scan_name(const char *start, int total, int base, union ada_token_value *lval)
{
  int len = base;
  bool tick = total > base;
  // A trailing ".all" component is scanned again as DOT_ALL.
  if (!tick) {
    int k = len;
    // For x.all the name is x, and .all is left for the next call. The character before all must
    // be a dot, so x.ball is untouched.
    if (k >= 3 && strncasecmp(start + k - 3, "all", 3) == 0) {
      int j = k - 3;
      while (j > 0 && is_ws(start[j - 1]))
        j--;
      if (j > 0 && start[j - 1] == '.') {
        int d = j - 1;
        while (d > 0 && is_ws(start[d - 1]))
          d--;
        if (d > 0)
          len = d;
      }
    }
  }
  std::string typed(start, (size_t)len);
  token_text folded = make_name_token(start, len);
  std::string encoded = ada_encode(folded.ptr);
  int remaining = 0;
  int tok = classify_name(encoded.c_str(), typed.c_str(), 10, lval, &remaining);
  // Cleared after one name, so a block set for this name does not carry over to the next.
  block_context = nullptr;
  // A trailing tick (and the spaces before it) is handed back.
  lexptr = start + len;
  next_state = tick ? AFTER_NAME_TICK : NORMAL;
  if (remaining > 0) {
    // Cut before the dot that introduces the first left-over component.
    int cut = len;
    // Each turn first steps off the current position, or it would find the same dot again. For
    // pkg.rec.fld with one component left over, cut goes from 11 to the dot at 7, and .fld is
    // scanned next as DOT_ID.
    for (int r = 0; r < remaining; r++) {
      cut--;
      while (cut > 0 && start[cut] != '.')
        cut--;
    }
    while (cut > 0 && is_ws(start[cut - 1]))
      cut--;
    if (cut <= 0)
      error("confused by name %s", std::string(start, (size_t)total).c_str());
    lexptr = start + cut;
    next_state = NORMAL;
  }
  return tok;
}

} // namespace

const struct block *block_context;

char *ada_parse_save(const char *text, size_t len)
{
  return save_text(text, len);
}

// Raw zeroed storage: no destructor runs for what the caller places in it when the parse space is
// reset.
void *ada_parse_alloc(size_t len)
{
  auto buf = std::make_unique<char[]>(len);
  memset(buf.get(), 0, len);
  char *p = buf.get();
  parse_space.push_back(std::move(buf));
  return p;
}

// No pointer from save_text, ada_parse_save or ada_parse_alloc may be used after this.
void ada_parse_space_reset(void)
{
  parse_space.clear();
}

// Accepts no sign, blanks or 0x prefix. The result is 0 for an error as well as for a missing
// number, so a caller has to look at errno and *trailer.
unsigned long long strtoulst(const char *num, const char **trailer, int base)
{
  if (base < 2 || base > 16) {
    errno = EINVAL;
    if (trailer != nullptr)
      *trailer = num;
    return 0;
  }
  unsigned long long result = 0;
  bool overflow = false;
  const char *p = num;
  for (;; p++) {
    int d;
    if (isdigit((unsigned char)*p))
      d = *p - '0';
    else if (isxdigit((unsigned char)*p))
      d = tolower((unsigned char)*p) - 'a' + 10;
    else
      break;
    if (d >= base)
      break;
    // Tested before multiplying, as unsigned arithmetic wraps silently. In base 10 with
    // 1844674407370955161 read so far, the digit 5 still fits and 6 overflows. The scan goes on
    // after an overflow so that *trailer ends up behind the digits.
    if (result > (~0ULL - (unsigned)d) / (unsigned)base)
      overflow = true;
    result = result * (unsigned)base + (unsigned)d;
  }
  if (trailer != nullptr)
    *trailer = p;
  if (overflow) {
    errno = ERANGE;
    return 0;
  }
  return result;
}

// Resets the two scanner states and nothing else; lexptr, paren_depth and comma_terminates are
// left as they are.
void lexer_init(FILE *)
{
  state = NORMAL;
  next_state = NORMAL;
}

int ada_lex_token(union ada_token_value *lval)
{
  if (state == STRING_BODY)
    return scan_string_body(lval);

  while (is_ws(*lexptr))
    lexptr++;
  const char *p = lexptr;
  char c = *p;
  if (c == '\0')
    return 0;

  // The state is taken and reset at once, so the tick context holds for one token and is not left
  // behind by an error thrown below.
  start_state in_state = state;
  state = NORMAL;

  // A comment ends the expression. The test must precede the single-character operators, or --
  // would come out as two minus signs.
  if (c == '-' && p[1] == '-') {
    while (*lexptr != '\0' && *lexptr != '\n')
      lexptr++;
    return 0;
  }

  if (isdigit((unsigned char)c)) {
    int rule;
    int len = match_number(p, &rule);
    lexptr = p + len;
    if (rule == 10)
      error("Based real literals not implemented yet.");
    if (rule == 8 || rule == 9)
      return make_real_literal(p, len, lval);
    return make_integer_literal(p, len, rule, lval);
  }

  if (c == '\'') {
    // Character literals (not right after a name), attributes, quoted
    // block prefixes and the lone tick.
    int best = 0, rule = 0;
    // After a name the quote is a tick: in character'('a') the three characters '(' would
    // otherwise be read as a literal. No other rule matches there, so rule 39 returns the bare
    // tick.
    if (in_state != AFTER_NAME_TICK) {
      if (is_printable(p[1]) && p[2] == '\'') {
        best = 3;
        rule = 12;
      }
      if (p[1] == '[' && p[2] == '"' && isxdigit((unsigned char)p[3]) &&
          isxdigit((unsigned char)p[4]) && p[5] == '"' && p[6] == ']' && p[7] == '\'') {
        best = 8;
        rule = 13;
      }
    }
    int k = 1;
    while (is_ws(p[k]))
      k++;
    if (isalpha((unsigned char)p[k]) && isalpha((unsigned char)p[k + 1])) {
      int a = k;
      while (isalpha((unsigned char)p[a]))
        a++;
      if (a > best) {
        best = a;
        rule = 31;
      }
    }
    // For 'file.adb'::x the attribute rule covers 5 characters and this one 12, so the quoted
    // block name wins.
    if (p[1] != '\'' && p[1] != '\0') {
      const char *close = strchr(p + 1, '\'');
      if (close != nullptr) {
        const char *q = close + 1;
        while (is_ws(*q))
          q++;
        if (q[0] == ':' && q[1] == ':' && q + 2 - p > best) {
          best = (int)(q + 2 - p);
          rule = 47;
        }
      }
    }
    if (best == 0 && in_state == AFTER_NAME_TICK) {
      best = 1;
      rule = 39;
    }
    lexptr = p + best;
    switch (rule) {
    case 12:
      lval->typed_val.val = (signed char)p[1];
      lval->typed_val.type = language_string_char_type(current_language, current_kivarch);
      return ADA_TOK_CHARLIT;
    case 13: {
      char hex[3] = {p[3], p[4], '\0'};
      lval->typed_val.val = strtol(hex, nullptr, 16);
      lval->typed_val.type = language_string_char_type(current_language, current_kivarch);
      return ADA_TOK_CHARLIT;
    }
    case 31: return lookup_attribute(std::string(p + k, (size_t)(best - k)));
    case 47: {
      const char *close = strchr(p + 1, '\'');
      std::string quoted(p + 1, (size_t)(close - p - 1));
      char *name = save_text(quoted.data(), quoted.size());
      lval->bval = lookup_block_prefix(name, name);
      return ADA_TOK_BLOCKNAME;
    }
    case 39: return '\'';
    default: lexptr = p + 1; error("Invalid character '%c' in expression.", c);
    }
  }

  if (c == '"') {
    lexptr = p + 1;
    string_buffer.clear();
    state = STRING_BODY;
    return scan_string_body(lval);
  }

  if (is_id_start(c) || (c == '<' && component_len(p) > 0)) {
    int base;
    int total = name_len(p, &base);
    // A keyword of the same length as the name wins.
    if (total == base) {
      if (base == 2 && strncasecmp(p, "if", 2) == 0)
        return end_expression_at(p);
      // So does "thread N" after a breakpoint's condition.
      if (thread_clause_at(p, base))
        return end_expression_at(p);
      // The lengths must agree, so model is not cut to mod.
      for (auto &kw : keywords)
        if ((int)strlen(kw.word) == base && strncasecmp(p, kw.word, (size_t)base) == 0) {
          lexptr = p + base;
          return kw.token;
        }
    }
    // A block prefix: the name, white space, "::".
    int k = base;
    while (is_ws(p[k]))
      k++;
    if (p[k] == ':' && p[k + 1] == ':') {
      token_text folded = make_name_token(p, base);
      std::string encoded = ada_encode(folded.ptr);
      char *name = save_text(encoded.data(), encoded.size());
      lexptr = p + k + 2;
      lval->bval = lookup_block_prefix(name, std::string(p, (size_t)base).c_str());
      return ADA_TOK_BLOCKNAME;
    }
    int tok = scan_name(p, total, base, lval);
    state = next_state;
    return tok;
  }

  if (c == '.') {
    int k = 1;
    while (is_ws(p[k]))
      k++;
    if (p[1] == '.') {
      lexptr = p + 2;
      return ADA_TOK_DOTDOT;
    }
    int n = component_len(p + k);
    if (n > 0) {
      lexptr = p + k + n;
      if (n == 3 && strncasecmp(p + k, "all", 3) == 0)
        return ADA_TOK_DOT_ALL;
      lval->ssym.stoken = make_name_token(p + k, n);
      lval->ssym.sym = nullptr;
      return ADA_TOK_DOT_ID;
    }
    lexptr = p + 1;
    return '.';
  }

  static const struct {
    const char *text;
    int token;
  } pairs[] = {{"=>", ADA_TOK_ARROW},    {"**", ADA_TOK_STARSTAR}, {":=", ADA_TOK_ASSIGN},
               {"/=", ADA_TOK_NOTEQUAL}, {"<=", ADA_TOK_LEQ},      {">=", ADA_TOK_GEQ}};
  // Has to come before the single characters, or := would come out as a colon and an equals sign.
  for (auto &pr : pairs)
    if (p[0] == pr.text[0] && p[1] == pr.text[1]) {
      lexptr = p + 2;
      return pr.token;
    }

  switch (c) {
  case ',':
    // Inside parentheses a comma is an ordinary token; at depth 0 it ends the expression if
    // comma_terminates asks for that, and stays unread.
    if (paren_depth == 0 && comma_terminates)
      return end_expression_at(p);
    lexptr = p + 1;
    return ',';
  case '(':
    paren_depth++;
    lexptr = p + 1;
    return '(';
  case ')':
    // An unmatched ) belongs to the surrounding text, so it is left unread and paren_depth does
    // not go negative.
    if (paren_depth == 0)
      return end_expression_at(p);
    paren_depth--;
    lexptr = p + 1;
    return ')';
  case '$': {
    int n = 1;
    while (is_id_char(p[n]) || p[n] == '$')
      n++;
    lexptr = p + n;
    lval->sval.ptr = save_text(p, (size_t)n);
    lval->sval.length = n;
    return ADA_TOK_SPECIAL_VARIABLE;
  }
  default: break;
  }
  // c is not zero here, since the end of the text has returned above; strchr would otherwise find
  // its own terminator and accept it.
  if (strchr("&*+-/:;<=>[]|@{}", c) != nullptr) {
    lexptr = p + 1;
    return c;
  }
  lexptr = p + 1;
  error("Invalid character '%c' in expression.", c);
}
