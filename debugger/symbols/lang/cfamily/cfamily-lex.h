// The token scanner that the hand-written C-family expression parsers
// (Java, Objective-C) share: the compound operators, white space and the
// delimiters that track parentheses, string and character literals with
// their escapes, quoted names, the extent of names and numbers, and the
// radix prefixes of integers.  What differs between the languages stays
// with them and reaches the scanner through a cfamily_lexer: their token
// codes, whether "->" and "::" are operators, the ending of their
// messages and the characters they refuse.  Keywords, the classification
// of names and the conversion of numbers are each language's own.
#ifndef DEBUGGER_CFAMILY_LEX_H
#define DEBUGGER_CFAMILY_LEX_H

#include <string>

#include "debugger/symbols/expr/parse.h"

struct cfamily_lexer {
  // The language's token codes for the operators the scanner reads.
  int assign_modify;
  int increment, decrement;
  int andand, oror;
  int lsh, rsh;
  int equal, notequal, leq, geq;
  // "->" and "::": 0 when they are no operators of the language.
  int arrow;
  int coloncolon;
  // Put after every message the scanner raises ("" or ".").
  const char *message_end;
  // Printable characters that may not appear in an expression (control
  // characters, DEL and bytes above 127 never may).
  const char *refused_chars;
};

// Skips spaces, tabs and newlines at lexptr.
void cfamily_skip_space(void);

// A compound operator at lexptr ("<<=", "+=", "&&", ...): its token code,
// with *OPCODE the operation of an assignment operator (BINOP_END for the
// others), and lexptr moved past it; 0 and nothing moved when there is
// none.
int cfamily_lex_operator(const cfamily_lexer *lx, enum exp_opcode *opcode);

// The end of the text, a parenthesis or a comma at lexptr.  True when it
// is one of them, with *TOKEN its code or 0 where the expression ends
// there: at the end of the text, at a ')' that closes no '(', and at a
// ',' outside parentheses while commas end expressions.  A parenthesis
// counted in paren_depth, and a comma that is a token, are consumed.
bool cfamily_lex_delimiter(int *token);

// Whether C may continue a name.
bool cfamily_is_name_char(char c);

// The end of the name that starts at START: letters, digits, '_' and
// '$', a '<' taking it on to the next '>' when there is one.  Null for
// the name "if", which ends an expression ("print x if y"), and for the
// start of a breakpoint's thread clause (thread_clause_at).
const char *cfamily_name_end(const char *start);

// A string literal whose opening double quote lexptr has just passed: its
// bytes, escapes decoded, appended to *BYTES, and lexptr moved past the
// closing quote.
void cfamily_lex_string(const cfamily_lexer *lx, std::string *bytes);

// A character literal or a quoted name at lexptr, which points at its
// opening single quote.  A character gives true with *VALUE its code; a
// quoted name gives false with *NAME the text between the quotes.  Either
// way lexptr ends past the closing quote.
bool cfamily_lex_char(const cfamily_lexer *lx, int *value, token_text *name);

// The extent of a number that starts at START (a digit, or a '.' before
// one).  With STRICT (the C rules), a second '.', a second exponent and
// letters that are no digits of the radix mark the number *INVALID and
// it goes on; without, a second '.' ends it and letters are left to the
// conversion.  *FLOATING tells a '.' or an exponent.
const char *cfamily_number_end(const char *start, bool strict, bool *floating, bool *invalid);

// The radix of the integer text *P of *LEN characters: a leading 0x or
// 0X (16) and 0t, 0T, 0d or 0D (10) are skipped when the text has at
// least three characters, any other leading 0 is octal, anything else is
// in the input radix.
int cfamily_integer_radix(const char **p, int *len);

// The start of every token: white space skipped, *START set to where the
// token begins, then a compound operator (cfamily_lex_operator) or a
// delimiter (cfamily_lex_delimiter).  True when it was one of them, with
// *TOKEN its code; false leaves lexptr at the token's first character.
bool cfamily_lex_start(const cfamily_lexer *lx, const char **start, enum exp_opcode *opcode,
                       int *token);

// The binary operators the C family shares, from '||' up to '*', '/' and
// '%': their binding strengths (larger binds tighter; -1 for a token that
// is none of them) and their operations.  Rank 12, between the shifts and
// the additive operators, is left free for a language's own operator
// there (Objective-C's '@'); ranks below 4 are the languages' own too.
int cfamily_binop_prec(const cfamily_lexer *lx, int token);
enum exp_opcode cfamily_binop_opcode(const cfamily_lexer *lx, int token);

// The errors of a number and of a refused character, in the language's
// words.
[[noreturn]] void cfamily_invalid_number(const cfamily_lexer *lx, const char *start, int len);
bool cfamily_refused_char(const cfamily_lexer *lx, unsigned char c);
[[noreturn]] void cfamily_invalid_character(const cfamily_lexer *lx, unsigned char c);

// The character at lexptr as a token by itself, consumed; a refused one
// is the error of cfamily_invalid_character.
int cfamily_lex_single(const cfamily_lexer *lx);

#endif
