// The Scheme datum reader: one datum of the expression text, with
// constants written as SCM words, quoted forms evaluated in the program at
// once, and names left for the evaluator to look up.
#include <cctype>
#include <cstring>
#include <string>

#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/scheme/scm-lang.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/values.h"
#include "debugger/symbols/values/findvar.h"

namespace {

bool scm_is_white(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The terminating zero counts as a delimiter, which is what keeps scm_skip_token inside the text.
// Quote marks such as ' do not count, so "a'b" is one token.
bool scm_ends_token(char c)
{
  return c == '\0' || scm_is_white(c) || c == '"' || c == '(' || c == ')' || c == ';' || c == '[' ||
         c == ']';
}

// The end of the token starting at P.
const char *scm_skip_token(const char *p)
{
  while (!scm_ends_token(*p))
    p++;
  return p;
}

// The end of an extended token (after "#{"): delimiters belong to it, a
// backslash takes the next character, "}#" ends it.
const char *scm_skip_extended_token(const char *p)
{
  for (;;) {
    if (*p == '\0')
      return p;
    // The terminator is tested again after the backslash, so a text ending in "\" stops at its end
    // and is not stepped over.
    if (*p == '\\') {
      p++;
      if (*p == '\0')
        return p;
      p++;
      continue;
    }
    if (p[0] == '}' && p[1] == '#')
      return p + 2;
    p++;
  }
}

// The opcode goes in before and after the operands, as scm_write_name does for names; WORD must
// already be tagged, since it is stored unchanged.
void scm_write_constant(LONGEST word)
{
  write_exp_elt_opcode(OP_LONG);
  write_exp_elt_type(builtin_type_scm);
  write_exp_elt_longcst(word);
  write_exp_elt_opcode(OP_LONG);
}

void scm_write_name(const char *start, const char *end)
{
  token_text name{start, (int)(end - start)};
  // Names starting with "$" belong to the debugger and never reach the interpreter's lookup. START
  // is not zero-terminated at END, hence the explicit length.
  if (*start == '$') {
    write_dollar_variable(name);
    return;
  }
  write_exp_elt_opcode(OP_UNRESOLVED_NAME);
  write_exp_string(name);
  write_exp_elt_opcode(OP_UNRESOLVED_NAME);
}

void scm_read_datum(bool reading, int depth);

// LEXPTR is just after the opening bracket on entry and just after the closing one on return.
// Elements are read one level deeper, which is how scm_read_datum bounds the recursion.
void scm_read_list(bool reading, int depth)
{
  for (;;) {
    QUIT;
    while (scm_is_white(*lexptr) || *lexptr == ';') {
      if (*lexptr == ';') {
        // Stops on the newline, which the outer loop then takes as a blank, or on the terminator,
        // which is reported below as a missing paren.
        while (*lexptr != '\0' && *lexptr != '\n')
          lexptr++;
      } else {
        lexptr++;
      }
    }
    if (*lexptr == ')' || *lexptr == ']') {
      lexptr++;
      return;
    }
    if (*lexptr == '\0')
      error("missing close paren");
    scm_read_datum(reading, depth + 1);
  }
}

// Passes over "#|" ... "|#", nested; LEXPTR is after the opening "#|".
void scm_skip_block_comment(void)
{
  int nesting = 1;
  while (nesting > 0) {
    if (*lexptr == '\0')
      error("unbalanced comment");
    // Both markers are consumed whole, so the "#" of a closing "|#" cannot also open a new
    // comment: in "|#|" only the close is seen.
    if (lexptr[0] == '|' && lexptr[1] == '#') {
      nesting--;
      lexptr += 2;
    } else if (lexptr[0] == '#' && lexptr[1] == '|') {
      nesting++;
      lexptr += 2;
    } else {
      lexptr++;
    }
  }
}

// A number token or, when it is no number, a name.
void scm_read_number_or_name(const char *start, bool reading)
{
  // START is the token's first character, including a "#" prefix, while LEXPTR is already past it.
  const char *end = scm_skip_token(lexptr);
  if (end == start)
    end = start + 1;
  lexptr = end;
  if (!reading)
    return;
  // SCM_BOOL_F can serve as "no number" because number words end in the bits 10 and 8564 is a
  // multiple of 4. "12" gives the word 50; "1+" or "..." gives false and becomes a name.
  LONGEST word = scm_parse_number(start, (int)(end - start));
  if (word != SCM_BOOL_F)
    scm_write_constant(word);
  else
    scm_write_name(start, end);
}

void scm_read_datum(bool reading, int depth)
{
  // Deep nesting would only exhaust the stack.
  if (depth > 1000)
    error("Expression nested too deeply.");
  for (;;) {
    // Set anew on each round, so after a skipped prefix or comment it marks the datum itself: ",x"
    // writes the name "x".
    const char *start = lexptr;
    char c = *lexptr;
    // Nothing is written and LEXPTR stays on the terminator, so an enclosing scm_read_list still
    // sees the end and reports the missing paren.
    if (c == '\0')
      return;
    lexptr++;
    switch (c) {
    case '(':
    case '[': scm_read_list(reading, depth); return;
    case ')':
    // The closer of a list is taken by scm_read_list, so one met here stands where a datum was
    // expected, as in "')".
    case ']': error("unexpected #\\%c", c);
    case '\'':
    case '`': {
      // The inner read moves LEXPTR to the end of the datum, so START to LEXPTR covers the quote
      // mark and everything quoted, commas included. That text is what the program evaluates,
      // which takes a call into it during parsing.
      scm_read_datum(reading, depth + 1);
      if (reading) {
        struct value *v = scm_evaluate_string(start, (int)(lexptr - start));
        if (!is_scmvalue_type(VALUE_TYPE(v)))
          error("quoted scm form yields non-SCM value");
        scm_write_constant(
            extract_signed_integer(VALUE_CONTENTS(v), TYPE_LENGTH(check_typedef(VALUE_TYPE(v)))));
      }
      return;
    }
    case ',':
      if (*lexptr == '@')
        lexptr++;
      continue;
    case '"':
      for (;;) {
        if (*lexptr == '\0')
          error("non-terminated string literal");
        // An escaped character is stepped over unseen, so \" does not end the literal.
        if (*lexptr == '\\') {
          lexptr++;
          if (*lexptr == '\0')
            error("non-terminated string literal");
          lexptr++;
          continue;
        }
        if (*lexptr++ == '"')
          return;
      }
    case '#': {
      char n = *lexptr;
      switch (n) {
      case '(':
      case '[':
        lexptr++;
        scm_read_list(reading, depth);
        return;
      case 't':
      case 'T':
        lexptr++;
        if (reading)
          scm_write_constant(SCM_BOOL_T);
        return;
      case 'f':
      case 'F':
        lexptr++;
        if (reading)
          scm_write_constant(SCM_BOOL_F);
        return;
      case 'b':
      case 'B':
      case 'o':
      case 'O':
      case 'd':
      case 'D':
      case 'x':
      case 'X':
      case 'i':
      case 'I':
      case 'e':
      // Only peeked at so far: START still points at "#", so scm_parse_number gets the prefix
      // along with the digits.
      case 'E': scm_read_number_or_name(start, reading); return;
      case '*': lexptr = scm_skip_token(lexptr + 1); return;
      case '\\':
        lexptr++;
        // The character after the backslash is taken even if it is a delimiter, as in "#\(";
        // skipping the rest of the token covers longer names such as "#\space".
        if (*lexptr != '\0')
          lexptr = scm_skip_token(lexptr + 1);
        return;
      case '{': lexptr = scm_skip_extended_token(lexptr + 1); return;
      case '|':
        lexptr++;
        scm_skip_block_comment();
        // Without this the next round would take the blank as the first character of a name.
        while (scm_is_white(*lexptr))
          lexptr++;
        continue;
      default:
        // "#" before anything else: the datum that follows stands for it.
        continue;
      }
    }
    case ':': lexptr = scm_skip_token(lexptr); return;
    default:
      if (isdigit((unsigned char)c) || c == '+' || c == '-' || c == '.') {
        scm_read_number_or_name(start, reading);
        return;
      }
      lexptr = scm_skip_token(lexptr);
      if (reading)
        scm_write_name(start, lexptr);
      return;
    }
  }
}

} // namespace

// Takes prefixes, then a sign, then digits up to the end of the text. One character that is no
// digit of the radix makes the whole token no number, so "1.5" is refused.
LONGEST scm_parse_number(const char *text, int len)
{
  const char *p = text;
  const char *end = text + len;
  if (len == 1 && (*p == '+' || *p == '-'))
    return SCM_BOOL_F;
  int radix = 10;
  bool radix_seen = false, exactness_seen = false;
  // One radix and one exactness prefix may come in either order: "#x#e1F" is 31, giving the word
  // 126.
  while (end - p >= 2 && *p == '#') {
    switch (p[1]) {
    case 'b':
    case 'B':
    case 'o':
    case 'O':
    case 'd':
    case 'D':
    case 'x':
    case 'X': {
      if (radix_seen)
        return SCM_BOOL_F;
      radix_seen = true;
      char r = (char)tolower((unsigned char)p[1]);
      radix = r == 'b' ? 2 : r == 'o' ? 8 : r == 'd' ? 10 : 16;
      break;
    }
    case 'e':
    case 'E':
    case 'i':
    case 'I':
      if (exactness_seen || p[1] == 'i' || p[1] == 'I')
        return SCM_BOOL_F;
      exactness_seen = true;
      break;
    default: return SCM_BOOL_F;
    }
    p += 2;
  }
  if (p == end)
    return SCM_BOOL_F;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    p++;
    if (p == end)
      return SCM_BOOL_F;
  }
  ULONGEST value = 0;
  for (; p < end; p++) {
    int digit;
    if (*p >= '0' && *p <= '9')
      digit = *p - '0';
    else if (*p >= 'a' && *p <= 'f')
      digit = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F')
      digit = *p - 'A' + 10;
    else
      return SCM_BOOL_F;
    // Letters are decoded for every radix, so this test is what refuses "1f" in decimal or "8"
    // after "#o".
    if (digit >= radix)
      return SCM_BOOL_F;
    value = value * (ULONGEST)radix + (ULONGEST)digit;
  }
  // The arithmetic is unsigned so that negating and scaling are defined for every value. "-5"
  // becomes the word -18, and -18 >> 2 is -5 again in scm_unpack.
  if (negative)
    value = 0 - value;
  return (LONGEST)(value * 4 + 2);
}

// Reads a single datum and leaves LEXPTR behind it. Failures leave through error(), so a return
// means success; blank text writes no element.
int scm_parse(void)
{
  while (*lexptr == ' ')
    lexptr++;
  scm_read_datum(true, 0);
  return 0;
}
