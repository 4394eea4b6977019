// The token scanner shared by the C-family expression parsers.
#include "debugger/symbols/lang/cfamily/cfamily-lex.h"

#include <cctype>
#include <cstring>

#include "debugger/base/utils.h"
#include "debugger/command/completer.h"
#include "debugger/symbols/values/valprint.h"

namespace {

// Reads the expression text at the global lexptr and turns it into token codes that the language
// supplies in its cfamily_lexer. A token begins with cfamily_lex_start, which skips white space
// and tries the operator tables and then the delimiters; when it returns false, the string,
// character, name, number and single-character routines are there for the caller to choose from.
// State carries over between calls in lexptr and paren_depth. cfamily_name_end and
// cfamily_number_end only measure, so moving lexptr past the text is left to their caller.
struct compound_operator {
  const char *text;
  // Names the cfamily_lexer field that holds the token code, so one table serves every language
  // and the code is looked up at match time.
  int cfamily_lexer::*token;
  enum exp_opcode opcode;
};

const compound_operator three_char_operators[] = {
    {">>=", &cfamily_lexer::assign_modify, BINOP_RSH},
    {"<<=", &cfamily_lexer::assign_modify, BINOP_LSH},
};

// BINOP_END marks the operators that carry no assignment operation. All texts in a table have the
// same length and differ, so the order of the entries does not matter.
const compound_operator two_char_operators[] = {
    {"+=", &cfamily_lexer::assign_modify, BINOP_ADD},
    {"-=", &cfamily_lexer::assign_modify, BINOP_SUB},
    {"*=", &cfamily_lexer::assign_modify, BINOP_MUL},
    {"/=", &cfamily_lexer::assign_modify, BINOP_DIV},
    {"%=", &cfamily_lexer::assign_modify, BINOP_REM},
    {"|=", &cfamily_lexer::assign_modify, BINOP_BITWISE_IOR},
    {"&=", &cfamily_lexer::assign_modify, BINOP_BITWISE_AND},
    {"^=", &cfamily_lexer::assign_modify, BINOP_BITWISE_XOR},
    {"++", &cfamily_lexer::increment, BINOP_END},
    {"--", &cfamily_lexer::decrement, BINOP_END},
    {"->", &cfamily_lexer::arrow, BINOP_END},
    {"&&", &cfamily_lexer::andand, BINOP_END},
    {"||", &cfamily_lexer::oror, BINOP_END},
    {"::", &cfamily_lexer::coloncolon, BINOP_END},
    {"<<", &cfamily_lexer::lsh, BINOP_END},
    {">>", &cfamily_lexer::rsh, BINOP_END},
    {"==", &cfamily_lexer::equal, BINOP_END},
    {"!=", &cfamily_lexer::notequal, BINOP_END},
    {"<=", &cfamily_lexer::leq, BINOP_END},
    {">=", &cfamily_lexer::geq, BINOP_END},
};

// Compares exactly LEN characters; strncmp stops at the terminating NUL, so a short rest of the
// text is not overrun. Without a match, neither lexptr nor *OPCODE is changed.
template <size_t N>
int match_operator(const cfamily_lexer *lx, const compound_operator (&table)[N], size_t len,
                   enum exp_opcode *opcode)
{
  for (const compound_operator &o : table) {
    int token = lx->*o.token;
    // A zero code switches an operator off: with arrow 0, "->" is not matched here and its '-'
    // stays at lexptr for the later steps.
    if (token != 0 && std::strncmp(lexptr, o.text, len) == 0) {
      lexptr += len;
      *opcode = o.opcode;
      return token;
    }
  }
  return 0;
}

} // namespace

void cfamily_skip_space(void)
{
  while (*lexptr == ' ' || *lexptr == '\t' || *lexptr == '\n')
    lexptr++;
}

int cfamily_lex_operator(const cfamily_lexer *lx, enum exp_opcode *opcode)
{
  // The longer operators must go first, or ">>=" would be taken as ">>" with a stray '=' behind
  // it.
  int token = match_operator(lx, three_char_operators, 3, opcode);
  if (token == 0)
    token = match_operator(lx, two_char_operators, 2, opcode);
  return token;
}

bool cfamily_lex_delimiter(int *token)
{
  char c = *lexptr;
  switch (c) {
  // The NUL is not consumed, so a further call reports the end again.
  case '\0': *token = 0; return true;
  case '(':
    paren_depth++;
    lexptr++;
    *token = c;
    return true;
  case ')':
    // At depth 0 the ')' belongs to the text around the expression; it stays at lexptr for whoever
    // reads on from there.
    if (paren_depth == 0) {
      *token = 0;
      return true;
    }
    paren_depth--;
    lexptr++;
    *token = c;
    return true;
  case ',':
    // In "f(a,b)" the depth is 1 at the comma, so it is a token even while comma_terminates is
    // set.
    if (paren_depth == 0 && comma_terminates) {
      *token = 0;
      return true;
    }
    lexptr++;
    *token = c;
    return true;
  default: return false;
  }
}

bool cfamily_lex_start(const cfamily_lexer *lx, const char **start, enum exp_opcode *opcode,
                       int *token)
{
  cfamily_skip_space();
  *start = lexptr;
  *token = cfamily_lex_operator(lx, opcode);
  // A zero *TOKEN is ambiguous after the operator scan but not after the delimiter scan, where
  // true with 0 means the end of the expression. Callers must test the result, not the token.
  return *token != 0 || cfamily_lex_delimiter(token);
}

// The named operators are compared one by one because their codes are known only at run time and
// cannot be case labels. In "a+b*c", '*' gets 14 against 13 for '+', so b*c groups first.
int cfamily_binop_prec(const cfamily_lexer *lx, int token)
{
  if (token == lx->oror)
    return 4;
  if (token == lx->andand)
    return 5;
  if (token == lx->equal || token == lx->notequal)
    return 9;
  if (token == lx->leq || token == lx->geq)
    return 10;
  if (token == lx->lsh || token == lx->rsh)
    return 11;
  switch (token) {
  case '|': return 6;
  case '^': return 7;
  case '&': return 8;
  case '<':
  case '>': return 10;
  case '+':
  case '-': return 13;
  case '*':
  case '/':
  case '%': return 14;
  default: return -1;
  }
}

// Covers the same tokens as cfamily_binop_prec, so an operator added to one needs its entry in the
// other. OP_NULL here corresponds to -1 there.
enum exp_opcode cfamily_binop_opcode(const cfamily_lexer *lx, int token)
{
  const struct {
    int token;
    enum exp_opcode opcode;
  } named[] = {
      {lx->oror, BINOP_LOGICAL_OR}, {lx->andand, BINOP_LOGICAL_AND},
      {lx->equal, BINOP_EQUAL},     {lx->notequal, BINOP_NOTEQUAL},
      {lx->leq, BINOP_LEQ},         {lx->geq, BINOP_GEQ},
      {lx->lsh, BINOP_LSH},         {lx->rsh, BINOP_RSH},
  };
  for (const auto &n : named)
    if (token == n.token)
      return n.opcode;
  switch (token) {
  case '|': return BINOP_BITWISE_IOR;
  case '^': return BINOP_BITWISE_XOR;
  case '&': return BINOP_BITWISE_AND;
  case '<': return BINOP_LESS;
  case '>': return BINOP_GTR;
  case '+': return BINOP_ADD;
  case '-': return BINOP_SUB;
  case '*': return BINOP_MUL;
  case '/': return BINOP_DIV;
  case '%': return BINOP_REM;
  default: return OP_NULL;
  }
}

bool cfamily_is_name_char(char c)
{
  // The cast keeps bytes above 127 from reaching isalnum as negative values, which it does not
  // accept.
  return isalnum((unsigned char)c) || c == '_' || c == '$';
}

const char *cfamily_name_end(const char *start)
{
  const char *p = start;
  for (;;) {
    if (cfamily_is_name_char(*p)) {
      p++;
      continue;
    }
    if (*p == '<') {
      // "a<b" has no '>' further on, so the name ends at "a"; in "list<int>" the name goes through
      // the '>' and the loop carries on behind it.
      const char *close = std::strchr(p, '>');
      if (close != nullptr) {
        p = close + 1;
        continue;
      }
    }
    break;
  }
  // The length test limits this to the exact word, so "iff" remains a name.
  if (p - start == 2 && start[0] == 'i' && start[1] == 'f')
    return nullptr;
  if (thread_clause_at(start, (int)(p - start)))
    return nullptr;
  return p;
}

void cfamily_lex_string(const cfamily_lexer *lx, std::string *bytes)
{
  for (;;) {
    char c = *lexptr;
    if (c == '\0')
      error("Unterminated string in expression%s", lx->message_end);
    if (c == '"') {
      lexptr++;
      return;
    }
    if (c == '\\') {
      lexptr++;
      int v = parse_escape(&lexptr);
      // A -2 from parse_escape stands for an escape that adds no byte to the string.
      if (v == -2)
        continue;
      *bytes += (char)v;
    } else {
      *bytes += c;
      lexptr++;
    }
  }
}

// Tries one character first and falls back to a name. For 'a' the closing quote follows at once
// and the value is 97; for 'foo' an 'o' follows the first character, so the text is scanned again
// from the saved opening quote.
bool cfamily_lex_char(const cfamily_lexer *lx, int *value, token_text *name)
{
  const char *quote = lexptr;
  lexptr++;
  // A quote at the end of the text, or a backslash right before the end,
  // must not step the scanner past the terminating NUL.
  if (*lexptr == '\0' || (*lexptr == '\\' && lexptr[1] == '\0'))
    error("Unmatched single quote%s", lx->message_end);
  int v;
  if (*lexptr == '\\') {
    lexptr++;
    v = parse_escape(&lexptr);
  } else if (*lexptr == '\'') {
    error("Empty character constant%s", lx->message_end);
  } else {
    // Read as unsigned, so a byte above 127 gives a positive code.
    v = (unsigned char)*lexptr++;
  }
  if (*lexptr == '\'') {
    lexptr++;
    *value = v;
    return true;
  }
  // Not one character: the quotes hold a name.
  char *end = skip_quoted(const_cast<char *>(quote));
  if (end - quote < 3)
    error("Invalid character constant%s", lx->message_end);
  if (end[-1] != '\'')
    error("Unmatched single quote%s", lx->message_end);
  // The name points into the expression text and is not a copy. For 'foo' end - quote is 5, which
  // leaves 3 characters between the quotes.
  lexptr = end;
  *name = token_text{quote + 1, (int)(end - quote - 2)};
  return false;
}

const char *cfamily_number_end(const char *start, bool strict, bool *floating, bool *invalid)
{
  const char *p = start;
  // With an input radix above 10, letters count as digits from the start, so an 'e' is no exponent
  // unless a decimal prefix clears hex.
  bool hex = input_radix > 10, got_dot = false, got_e = false;
  *invalid = false;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    hex = true;
  } else if (p[0] == '0' && (p[1] == 't' || p[1] == 'T' || p[1] == 'd' || p[1] == 'D')) {
    p += 2;
    hex = false;
  }
  for (;; p++) {
    bool exponent_letter = *p == 'e' || *p == 'E';
    if (!hex && !got_e && exponent_letter) {
      // The exponent also counts as the '.': a later one ends or spoils it.
      got_dot = got_e = true;
    } else if (strict && !hex && exponent_letter) {
      *invalid = true;
    } else if (*p == '.') {
      if (got_dot && !strict)
        break;
      if (got_dot)
        *invalid = true;
      // A sign belongs to the number only directly after an exponent letter: "1e-5" is one number,
      // while "0x1e-5" ends before the '-' because got_e is not set in hex.
      got_dot = true;
    } else if (got_e && (p[-1] == 'e' || p[-1] == 'E') && (*p == '-' || *p == '+')) {
      continue;
    } else if (isdigit((unsigned char)*p)) {
      continue;
    } else if (isalpha((unsigned char)*p)) {
      int c = tolower((unsigned char)*p);
      // The letters allowed depend on the radix: 16 accepts 'a' to 'f', an input radix of 12 only
      // 'a' and 'b'. A 0x prefix under a radix of 10 or less counts as 16.
      int digits = (int)(input_radix > 10 ? input_radix : 16);
      if (strict && !(hex && c >= 'a' && c < 'a' + digits - 10))
        *invalid = true;
    } else {
      break;
    }
  }
  *floating = got_dot || got_e;
  return p;
}

// "0x1F" gives 16 and leaves "1F" with length 2; "017" gives 8 with its leading 0 kept; a lone "0"
// takes the input radix.
int cfamily_integer_radix(const char **p, int *len)
{
  const char *s = *p;
  if (s[0] != '0' || *len < 2)
    return (int)input_radix;
  if (*len >= 3) {
    int radix = 0;
    if (s[1] == 'x' || s[1] == 'X')
      radix = 16;
    else if (s[1] == 't' || s[1] == 'T' || s[1] == 'd' || s[1] == 'D')
      radix = 10;
    if (radix != 0) {
      *p += 2;
      *len -= 2;
      return radix;
    }
  }
  return 8;
}

void cfamily_invalid_number(const cfamily_lexer *lx, const char *start, int len)
{
  error("Invalid number \"%s\"%s", std::string(start, (size_t)len).c_str(), lx->message_end);
}

bool cfamily_refused_char(const cfamily_lexer *lx, unsigned char c)
{
  return c < 0x20 || c >= 0x7f || (c != '\0' && std::strchr(lx->refused_chars, c) != nullptr);
}

void cfamily_invalid_character(const cfamily_lexer *lx, unsigned char c)
{
  error("Invalid character '%c' in expression%s", c, lx->message_end);
}

// Must come after cfamily_lex_delimiter, since a parenthesis taken here would not be counted in
// paren_depth. The code returned is the character itself, which is what the single-character cases
// of cfamily_binop_prec expect.
int cfamily_lex_single(const cfamily_lexer *lx)
{
  unsigned char c = (unsigned char)*lexptr;
  if (cfamily_refused_char(lx, c))
    cfamily_invalid_character(lx, c);
  lexptr++;
  return c;
}
