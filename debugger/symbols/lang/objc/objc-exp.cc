// The Objective-C expression parser: the C expression language with
// message expressions ([receiver sel: arg ...]), selector literals
// (@selector(...)) and string objects (@"..."), parsed by recursive
// descent over the operator precedences and written as postfix elements.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/cfamily/cfamily-lex.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/lang/objc/objc-lang.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/doublest.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/values/valprint.h"

// The look-ahead token and the error count of the last parse.
int objc_char;
int objc_nerrs;

namespace {

// A single-character operator is its own token code, so the named tokens start at 258, above every
// character value, and the two kinds can share one switch. T_END is 0.
enum objc_token {
  T_END = 0,
  INT = 258,
  FLOAT,
  STRING,
  OBJC_STRING,
  SELECTOR_TEXT,
  NAME,
  TYPENAME,
  OBJC_CLASSNAME,
  NAME_OR_INT,
  STRUCT,
  CLASS,
  UNION,
  ENUM,
  SIZEOF,
  UNSIGNED,
  COLONCOLON,
  TEMPLATE,
  ERROR,
  SIGNED_KEYWORD,
  LONG,
  SHORT,
  INT_KEYWORD,
  CONST_KEYWORD,
  VOLATILE_KEYWORD,
  DOUBLE_KEYWORD,
  VARIABLE,
  ASSIGN_MODIFY,
  ABOVE_COMMA,
  OROR,
  ANDAND,
  NOTEQUAL,
  EQUAL,
  GEQ,
  LEQ,
  RSH,
  LSH,
  DECREMENT,
  INCREMENT,
  UNARY,
  ARROW,
  BLOCKNAME,
};

// One look-ahead token. Which fields are set depends on code. A copy is enough to return to a
// token later, as long as lexptr is put back with it.
struct token {
  int code = T_END;
  const char *start = nullptr; // where the token began
  // For names this points into the input line, so a copied token keeps valid text. For strings and
  // selectors it points into bytes of the token that was lexed, so it must be used before next()
  // replaces cur.
  token_text text{nullptr, 0};
  LONGEST ival = 0;
  DOUBLEST dval = 0;
  struct type *type = nullptr;
  struct symbol *sym = nullptr;
  int is_a_field_of_this = 0;
  // Runtime address of the class, set for OBJC_CLASSNAME; parse_message writes it as the receiver.
  CORE_ADDR class_addr = 0;
  // The operator inside a compound assignment. parse_exp has to copy it before calling next(),
  // which resets cur.
  enum exp_opcode opcode = OP_NULL;
  std::string bytes; // strings and selector texts
};

token cur;

// The message-list stack: the selector texts and argument counts of the
// message expressions being read, innermost last.
struct msglist_entry {
  // Selector text gathered so far by the enclosing message, put back when the inner one ends.
  std::string selector;
  int count;
};
std::vector<msglist_entry> msglist_stack;
// The message being read now lives in these two variables; the stack holds the messages around it.
// For "[a x: [b y] z: c]" the outer "x:" state is rebuilt after "[b y]" has been finished.
std::string msglist_selector;
int msglist_count;

// Saves the enclosing message's state and starts an empty one. Each call must be paired with
// end_msglist; if an error breaks the pair, objc_parse clears the stack at the next parse.
void start_msglist(void)
{
  msglist_stack.push_back(msglist_entry{msglist_selector, msglist_count});
  msglist_selector.clear();
  msglist_count = 0;
}

// Adds one piece of a message. A name with a colon is a keyword and its argument, a name without
// one is a selector that takes no argument, a null name with a colon is an unnamed keyword, and a
// null name without one is an extra argument after a comma.
void add_msglist(const token_text *name, bool colon)
{
  if (name != nullptr)
    msglist_selector.append(name->ptr, (size_t)name->length);
  if (colon)
    msglist_selector += ':';
  // Everything but a bare name brings an argument. "[s fmt: a, b]" gives selector "fmt:" and count
  // 2, while "[s length]" gives "length" and count 0.
  if (name == nullptr || colon)
    msglist_count++;
}

// Finishes the current message and writes its selector id and argument count as two long elements.
// The caller writes OP_OBJC_MESSAGE on both sides, so these must be the only elements in between.
int end_msglist(void)
{
  // The finished values are copied out first, because restoring the outer message overwrites the
  // same two variables.
  std::string selector = msglist_selector;
  int count = msglist_count;
  msglist_entry outer = msglist_stack.back();
  msglist_stack.pop_back();
  msglist_selector = outer.selector;
  msglist_count = outer.count;
  CORE_ADDR selid = lookup_child_selector(selector.c_str());
  // A selector that the lookup cannot find ends the parse here, before its operands are written.
  if (selid == 0)
    error("Can't find selector \"%s\"", selector.c_str());
  write_exp_elt_longcst((LONGEST)selid);
  write_exp_elt_longcst(count);
  return count;
}

/* ---------------------------------------------------------------- */
/* Numbers.                                                         */

int objc_parse_number(const char *p, int len, int parsed_float, token *out)
{
  if (parsed_float) {
    std::string text(p, (size_t)len);
    long double d;
    if (sscanf(text.c_str(), "%Lg", &d) != 1)
      return ERROR;
    out->dval = d;
    // The last character picks the type: "1.5f" is a float, "1.5l" a long double, and "1.5" or
    // "1." a double. Any other ending is refused.
    char last = (char)tolower((unsigned char)p[len - 1]);
    if (last == 'f')
      out->type = builtin_type_float;
    else if (last == 'l')
      out->type = builtin_type_long_double;
    else if (isdigit((unsigned char)last) || last == '.')
      out->type = builtin_type_double;
    else
      return ERROR;
    return FLOAT;
  }
  // Both arguments go in by address, so the call can step over a radix prefix and leave just the
  // digits and suffix for the loop.
  int base = cfamily_integer_radix(&p, &len);
  ULONGEST n = 0, prevn = 0;
  int long_p = 0;
  bool unsigned_p = false, suffix = false;
  while (len-- > 0) {
    int c = tolower((unsigned char)*p++);
    // Suffix letters are not digits, so they must not scale the value. For "12ul" n goes 1, 12 and
    // stays 12, with unsigned_p set and long_p at 1.
    if (c != 'l' && c != 'u')
      n *= (ULONGEST)base;
    if (c >= '0' && c <= '9') {
      // Once a suffix letter has been seen no digit may follow, so "1u2" is an error.
      if (suffix)
        return ERROR;
      // A decimal digit can still be too big for the radix, as 9 is in octal.
      if (c - '0' >= base)
        return ERROR;
      n += (ULONGEST)(c - '0');
    } else if (base > 10 && c >= 'a' && c <= 'f') {
      if (suffix)
        return ERROR;
      if (c - 'a' + 10 >= base)
        return ERROR;
      n += (ULONGEST)(c - 'a' + 10);
    } else if (c == 'l') {
      long_p++;
      suffix = true;
      continue;
    } else if (c == 'u') {
      unsigned_p = true;
      suffix = true;
      continue;
    } else {
      return ERROR;
    }
    // Seen as signed, a value that reaches the top bit turns negative and so compares below the
    // previous one. Such a constant still fits ULONGEST but has to be unsigned.
    if (n != 0 && (LONGEST)prevn >= (LONGEST)n)
      unsigned_p = true;
    // A nonzero value that did not grow after another digit has wrapped around in ULONGEST.
    if (n != 0 && prevn >= n)
      error("Numeric constant too large.");
    prevn = n;
  }
  kivarch *a = current_kivarch;
  int int_bit = kivarch_int_bit(a), long_bit = kivarch_long_bit(a);
  ULONGEST high_bit;
  struct type *signed_type, *unsigned_type;
  // Picks the narrowest type allowed by the suffix that holds n. With a 32-bit int, 4294967295
  // stays in the int pair and 4294967296 moves on to long. The test for 64 comes first because
  // shifting a 64-bit value by its full width is undefined.
  if (long_p == 0 && (int_bit >= 64 || (n >> int_bit) == 0)) {
    high_bit = (ULONGEST)1 << (int_bit - 1);
    signed_type = builtin_type_int;
    unsigned_type = builtin_type_unsigned_int;
  } else if (long_p <= 1 && (long_bit >= 64 || (n >> long_bit) == 0)) {
    high_bit = (ULONGEST)1 << (long_bit - 1);
    signed_type = builtin_type_long;
    unsigned_type = builtin_type_unsigned_long;
  } else {
    high_bit = (ULONGEST)1 << (kivarch_long_long_bit(a) - 1);
    signed_type = builtin_type_long_long;
    unsigned_type = builtin_type_unsigned_long_long;
  }
  out->ival = (LONGEST)n;
  // A set top bit selects the unsigned type of the same width: with a 32-bit int, 2147483648
  // becomes unsigned int instead of moving to long.
  out->type = (unsigned_p || (n & high_bit) != 0) ? unsigned_type : signed_type;
  return INT;
}

/* ---------------------------------------------------------------- */
/* The lexer.                                                       */

const cfamily_lexer objc_lexer = {.assign_modify = ASSIGN_MODIFY,
                                  .increment = INCREMENT,
                                  .decrement = DECREMENT,
                                  .andand = ANDAND,
                                  .oror = OROR,
                                  .lsh = LSH,
                                  .rsh = RSH,
                                  .equal = EQUAL,
                                  .notequal = NOTEQUAL,
                                  .leq = LEQ,
                                  .geq = GEQ,
                                  .arrow = ARROW,
                                  .coloncolon = COLONCOLON,
                                  .message_end = ".",
                                  .refused_chars = "#;\\`"};

// Decodes the quoted text after an opening double quote into T->bytes.
void lex_string(token *t)
{
  cfamily_lex_string(&objc_lexer, &t->bytes);
}

// Decides what a name is, and the order sets which meaning wins: function or source file, type
// symbol, primitive type, other symbol, Objective-C class, number in a large input radix. What
// matches none of these is a plain NAME, and write_name_value reports it if it cannot be resolved.
int classify_name(token *t)
{
  std::string name(t->text.ptr, (size_t)t->text.length);
  int lang = current_language->language;
  int is_field = 0;
  struct symbol *sym = lookup_symbol(
      name.c_str(), expression_context_block, DOMAIN_VAR,
      (lang == language_cplus || lang == language_objc) ? &is_field : nullptr, nullptr);
  t->sym = sym;
  t->is_a_field_of_this = is_field;
  // The source file test applies when no symbol matches, so a variable that shares a file's name
  // stays a variable.
  if ((sym != nullptr && SYMBOL_CLASS(sym) == LOC_FUNCTION_BLOCK) ||
      (sym == nullptr && lookup_symtab(name.c_str()) != nullptr))
    return BLOCKNAME;
  if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_TYPE_NAME) {
    t->type = SYMBOL_TYPE(sym);
    // "A::B" where both are types is one type name.
    for (;;) {
      // Works on a local pointer and moves lexptr after the joined name has proved to be a type.
      // Otherwise the "::" stays in the input, and the parser reads "T::member" as a qualified
      // name.
      const char *p = lexptr;
      while (*p == ' ' || *p == '\t' || *p == '\n')
        p++;
      if (p[0] != ':' || p[1] != ':')
        break;
      p += 2;
      while (*p == ' ' || *p == '\t' || *p == '\n')
        p++;
      if (!(isalpha((unsigned char)*p) || *p == '_'))
        break;
      const char *q = p;
      while (cfamily_is_name_char(*q))
        q++;
      std::string joined = name + "::" + std::string(p, (size_t)(q - p));
      struct symbol *inner =
          lookup_symbol(joined.c_str(), expression_context_block, DOMAIN_VAR, nullptr, nullptr);
      if (inner == nullptr || SYMBOL_CLASS(inner) != LOC_TYPE_NAME)
        break;
      // The joined name becomes the new prefix, so "A::B::C" is resolved one level per turn of the
      // loop.
      name = joined;
      t->type = SYMBOL_TYPE(inner);
      lexptr = q;
      t->text.length = (int)(q - t->text.ptr);
    }
    return TYPENAME;
  }
  struct type *prim =
      language_lookup_primitive_type_by_name(current_language, current_kivarch, name.c_str());
  if (prim != nullptr) {
    t->type = prim;
    return TYPENAME;
  }
  if (sym != nullptr)
    return NAME;
  // Reached when the name has no symbol: the class is looked up by name, and its type is found
  // separately. That type may stay null, which still allows messages to the class but makes
  // parse_typebase refuse it as a type.
  CORE_ADDR cls = lookup_objc_class(name.c_str());
  if (cls != 0) {
    t->class_addr = cls;
    struct symbol *s = lookup_struct_typedef(name.c_str(), expression_context_block, 1);
    t->type = s != nullptr ? SYMBOL_TYPE(s) : nullptr;
    return OBJC_CLASSNAME;
  }
  int c = tolower((unsigned char)name[0]);
  // Above radix 10 a name may also be a number. With input_radix 16 the first letter may be a to
  // f, so "face" becomes NAME_OR_INT with value 0xface, while "fox" fails at the o and stays a
  // NAME.
  bool radix_digit = (int)input_radix > 10 && c >= 'a' && c < 'a' + (int)input_radix - 10;
  if (radix_digit) {
    token num;
    if (objc_parse_number(t->text.ptr, t->text.length, 0, &num) == INT) {
      t->ival = num.ival;
      t->type = num.type;
      return NAME_OR_INT;
    }
  }
  return NAME;
}

// Lexes a word at START. Keywords are matched before any symbol lookup, so a program symbol with a
// keyword's spelling is not found through this path.
int lex_name(token *t, const char *start)
{
  const char *p = cfamily_name_end(start);
  // A null end means that the word ends the expression. lexptr is left on the word so that it
  // remains unread.
  if (p == nullptr) {
    lexptr = start;
    return T_END;
  }
  int len = (int)(p - start);
  lexptr = p;
  t->text = token_text{start, len};
  std::string w(start, (size_t)len);
  int lang = current_language->language;
  struct {
    const char *word;
    int code;
  } keywords[] = {{"int", INT_KEYWORD},   {"enum", ENUM},
                  {"long", LONG},         {"union", UNION},
                  {"short", SHORT},       {"const", CONST_KEYWORD},
                  {"struct", STRUCT},     {"signed", SIGNED_KEYWORD},
                  {"sizeof", SIZEOF},     {"double", DOUBLE_KEYWORD},
                  {"unsigned", UNSIGNED}, {"volatile", VOLATILE_KEYWORD},
                  {"class", CLASS},       {"template", TEMPLATE}};
  for (const auto &k : keywords) {
    if (w == k.word) {
      // Outside C++ these two words are ordinary names; leaving the loop sends them on to
      // classify_name.
      if ((k.code == CLASS || k.code == TEMPLATE) && lang != language_cplus)
        break;
      return k.code;
    }
  }
  if (start[0] == '$') {
    // The elements are written while lexing, so a VARIABLE token carries no value and
    // parse_primary just steps past it. It also means that reading such a token has an effect on
    // the output.
    write_dollar_variable(t->text);
    return VARIABLE;
  }
  return classify_name(t);
}

// Lexes a number at lexptr. lexptr is moved after the conversion, so it still stands at the
// number's start when an invalid one is reported.
int lex_number(token *t)
{
  bool floating, invalid;
  const char *start = lexptr;
  const char *p = cfamily_number_end(start, true, &floating, &invalid);
  int len = (int)(p - start);
  int code = invalid ? ERROR : objc_parse_number(start, len, floating, t);
  if (code == ERROR)
    cfamily_invalid_number(&objc_lexer, start, len);
  lexptr = p;
  return code;
}

// Reads one token at lexptr into T and returns its code. Cases needing more than one character of
// context are settled here first; the rest falls through to numbers, names and single characters.
int objc_lex_1(token *t)
{
  int code;
  // A true result means that the shared lexer has already produced the whole token, with its code
  // in code.
  if (cfamily_lex_start(&objc_lexer, &t->start, &t->opcode, &code))
    return code;
  const char *p = lexptr;
  unsigned char c = (unsigned char)*p;
  switch (c) {
  case '.':
    // A dot starts a number just when a digit follows, so ".5" is a FLOAT and the dot in "s.x" is
    // a token of its own.
    if (!isdigit((unsigned char)p[1])) {
      lexptr++;
      return c;
    }
    return lex_number(t);
  case '"':
    lexptr++;
    lex_string(t);
    t->text = token_text{t->bytes.data(), (int)t->bytes.size()};
    return STRING;
  case '\'': {
    int v;
    if (cfamily_lex_char(&objc_lexer, &v, &t->text)) {
      // Characters are treated as signed, so a value of 255 becomes -1.
      t->ival = (signed char)v;
      t->type = builtin_type_char;
      return INT;
    }
    // The quotes held a name and not a character, so the quoted text is classified like any other
    // name.
    return classify_name(t);
  }
  case '@':
    // The text in parentheses is copied as it stands, colons included: "@selector(setX:y:)" gives
    // "setX:y:". No selector lookup is done at this point.
    if (std::strncmp(p, "@selector", 9) == 0) {
      const char *open = std::strchr(p + 9, '(');
      if (open == nullptr)
        error("Missing '(' in @selector(...)");
      const char *q = open + 1;
      if (*q != '\0')
        t->bytes += *q++;
      while (*q != '\0' && *q != ')')
        t->bytes += *q++;
      if (*q != ')')
        error("Missing ')' in @selector(...)");
      lexptr = q + 1;
      t->text = token_text{t->bytes.data(), (int)t->bytes.size()};
      return SELECTOR_TEXT;
    }
    if (p[1] == '"') {
      lexptr += 2;
      lex_string(t);
      t->text = token_text{t->bytes.data(), (int)t->bytes.size()};
      return OBJC_STRING;
    }
    // Any other '@' is the repeat operator, handled by binop_prec and binop_opcode.
    lexptr++;
    return c;
  default: break;
  }
  if (isdigit(c))
    return lex_number(t);
  if (isalpha(c) || c == '_' || c == '$')
    return lex_name(t, p);
  return cfamily_lex_single(&objc_lexer);
}

// Advances the look-ahead. Starting from an empty token keeps a symbol, type or string of the
// previous one from showing through, so callers must copy what they need from cur beforehand.
void next(void)
{
  cur = token();
  cur.code = objc_lex_1(&cur);
  objc_char = cur.code;
}

bool at(int code)
{
  return cur.code == code;
}

// Counts the error and leaves through objc_error, so callers need no return after it.
[[noreturn]] void syntax_error(void)
{
  objc_nerrs++;
  objc_error("syntax error");
}

void expect(int code)
{
  if (!at(code))
    syntax_error();
  next();
}

/* ---------------------------------------------------------------- */
/* Types.                                                           */

bool starts_type(void)
{
  switch (cur.code) {
  case TYPENAME:
  case OBJC_CLASSNAME:
  case INT_KEYWORD:
  case LONG:
  case SHORT:
  case DOUBLE_KEYWORD:
  case STRUCT:
  case CLASS:
  case UNION:
  case ENUM:
  case UNSIGNED:
  case SIGNED_KEYWORD:
  case TEMPLATE:
  case CONST_KEYWORD:
  case VOLATILE_KEYWORD: return true;
  default: return false;
  }
}

std::string name_text(const token &t)
{
  return std::string(t.text.ptr, (size_t)t.text.length);
}

// The classes of word that may serve as a selector part, a member or a tag. A type or block name
// is accepted as well, since classification looks at the symbol tables and not at the position in
// the expression.
bool is_name_token(int code)
{
  return code == NAME || code == BLOCKNAME || code == TYPENAME || code == OBJC_CLASSNAME ||
         code == NAME_OR_INT;
}

struct type *parse_type(void);

// Reads the type specifier without any declarator. After it returns, cur is the first token that
// does not belong to the specifier.
struct type *parse_typebase(void)
{
  switch (cur.code) {
  case TYPENAME: {
    struct type *t = cur.type;
    next();
    return t;
  }
  case OBJC_CLASSNAME: {
    // The runtime knows the class, but no type was found for it.
    if (cur.type == nullptr)
      error("No symbol \"%s\" in current context.", name_text(cur).c_str());
    struct type *t = cur.type;
    next();
    return t;
  }
  case INT_KEYWORD: next(); return builtin_type_int;
  case DOUBLE_KEYWORD: next(); return builtin_type_double;
  case SHORT:
    next();
    if (at(INT_KEYWORD))
      next();
    return builtin_type_short;
  case LONG:
    next();
    if (at(INT_KEYWORD)) {
      next();
      return builtin_type_long;
    }
    if (at(DOUBLE_KEYWORD)) {
      next();
      return builtin_type_long_double;
    }
    if (at(LONG)) {
      next();
      if (at(INT_KEYWORD))
        next();
      return builtin_type_long_long;
    }
    return builtin_type_long;
  case UNSIGNED:
    next();
    if (at(LONG)) {
      next();
      if (at(LONG)) {
        next();
        if (at(INT_KEYWORD))
          next();
        return builtin_type_unsigned_long_long;
      }
      if (at(INT_KEYWORD))
        next();
      return builtin_type_unsigned_long;
    }
    if (at(SHORT)) {
      next();
      if (at(INT_KEYWORD))
        next();
      return builtin_type_unsigned_short;
    }
    // Names such as char arrive as TYPENAME, so the unsigned form is looked up by the spelled
    // name. With nothing suitable following, "unsigned" means unsigned int.
    if (at(TYPENAME) || at(INT_KEYWORD)) {
      std::string n = at(INT_KEYWORD) ? "int" : name_text(cur);
      next();
      return lookup_unsigned_typename(n.c_str());
    }
    return builtin_type_unsigned_int;
  case SIGNED_KEYWORD:
    next();
    if (at(TYPENAME) || at(INT_KEYWORD) || at(LONG) || at(SHORT)) {
      std::string n = at(INT_KEYWORD) ? "int"
                      : at(LONG)      ? "long"
                      : at(SHORT)     ? "short"
                                      : name_text(cur);
      next();
      return lookup_signed_typename(n.c_str());
    }
    return builtin_type_int;
  case STRUCT:
  case CLASS:
  case UNION:
  case ENUM: {
    int kind = cur.code;
    next();
    if (!is_name_token(cur.code))
      syntax_error();
    std::string n = name_text(cur);
    next();
    if (kind == UNION)
      return lookup_union(n.c_str(), expression_context_block);
    if (kind == ENUM)
      return lookup_enum(n.c_str(), expression_context_block);
    return lookup_struct(n.c_str(), expression_context_block);
  }
  case TEMPLATE: {
    next();
    if (!is_name_token(cur.code))
      syntax_error();
    std::string n = name_text(cur);
    next();
    expect('<');
    struct type *arg = parse_type();
    expect('>');
    return lookup_template_type(n.c_str(), arg, expression_context_block);
  }
  case CONST_KEYWORD:
  // Leading qualifiers are skipped and leave no trace in the result: "const int" yields the plain
  // int type.
  case VOLATILE_KEYWORD: next(); return parse_typebase();
  default: syntax_error();
  }
}

void parse_abs_decl(void);

// Reads the parenthesised, array and function parts of a declarator, pushing each on the type
// stack for follow_types. For "(*)[3]" the pushes are tp_pointer, 3, tp_array.
void parse_direct_abs_decl(void)
{
  bool any = false;
  if (at('(')) {
    // Only a parenthesised declarator ("(*)") groups here.
    const char *save = lexptr;
    // One token of look-ahead cannot tell "(*)" from a parameter list, so the position is saved.
    // If no declarator follows, it is restored and the loop below reads the same '(' as the start
    // of parameters.
    token saved = cur;
    int depth = paren_depth;
    next();
    if (at('*') || at('&') || at('(') || at('[')) {
      parse_abs_decl();
      expect(')');
      any = true;
    } else {
      lexptr = save;
      cur = saved;
      paren_depth = depth;
    }
  }
  for (;;) {
    if (at('[')) {
      next();
      // -1 marks an array written without a size. The size is pushed before its tp_array.
      int n = -1;
      if (at(INT)) {
        n = (int)cur.ival;
        next();
      }
      expect(']');
      push_type_int(n);
      push_type(tp_array);
      any = true;
    } else if (at('(')) {
      next();
      // Parameter types are parsed to get past them and then dropped; tp_function carries none of
      // them.
      while (!at(')')) {
        parse_type();
        if (at(','))
          next();
        else
          break;
      }
      expect(')');
      push_type(tp_function);
      any = true;
    } else {
      break;
    }
  }
  (void)any;
}

// The pointer or reference is pushed after the rest of the declarator, so that array and function
// parts bind tighter: "*[3]" pushes 3, tp_array, tp_pointer, the reverse grouping of "(*)[3]".
void parse_abs_decl(void)
{
  if (at('*')) {
    next();
    parse_abs_decl();
    push_type(tp_pointer);
    return;
  }
  if (at('&')) {
    next();
    parse_abs_decl();
    push_type(tp_reference);
    return;
  }
  parse_direct_abs_decl();
}

struct type *parse_type(void)
{
  struct type *base = parse_typebase();
  if (at(CONST_KEYWORD) || at(VOLATILE_KEYWORD))
    next();
  // "T::*" is a pointer to member. The syntax names no member type, so int is used.
  if (at(COLONCOLON)) {
    next();
    expect('*');
    return lookup_member_type(builtin_type_int, base);
  }
  if (at('*') || at('&') || at('(') || at('[')) {
    parse_abs_decl();
    return follow_types(base);
  }
  return base;
}

/* ---------------------------------------------------------------- */
/* Expressions.                                                     */

void parse_exp(int minprec);
void parse_exp1(void);

// Binding strengths of the binary operators, larger binds tighter: the
// C family's, with assignment, the conditional and '@' (between the shifts
// and the additive operators).
int binop_prec(int code)
{
  switch (code) {
  case '=':
  case ASSIGN_MODIFY: return 2;
  case '?': return 3;
  case '@': return 12;
  default: return cfamily_binop_prec(&objc_lexer, code);
  }
}

enum exp_opcode binop_opcode(int code)
{
  switch (code) {
  case '=': return BINOP_ASSIGN;
  case '@': return BINOP_REPEAT;
  default: return cfamily_binop_opcode(&objc_lexer, code);
  }
}

// Operators that carry operands in the element list are written twice, once on each side of them;
// plain operators are written once, after their operands.
void write_op(enum exp_opcode op)
{
  write_exp_elt_opcode(op);
}

// A name used as a value: a symbol, a member of the implicit receiver,
// or a minimal symbol.
void write_name_value(const token &t)
{
  std::string name = name_text(t);
  if (t.sym != nullptr) {
    if (symbol_read_needs_frame(t.sym)) {
      // Keeps innermost_block at the deepest block whose frame the expression needs: it is
      // replaced when unset or when the new block lies inside it.
      if (innermost_block == nullptr || contained_in(block_found, innermost_block))
        innermost_block = block_found;
    }
    write_op(OP_VAR_VALUE);
    write_exp_elt_block(nullptr);
    write_exp_elt_sym(t.sym);
    write_op(OP_VAR_VALUE);
    return;
  }
  if (t.is_a_field_of_this) {
    if (innermost_block == nullptr || contained_in(block_found, innermost_block))
      innermost_block = block_found;
    // A bare member name is written as self->name: first the receiver, then the member access.
    write_op(OP_OBJC_SELF);
    write_op(OP_OBJC_SELF);
    write_op(STRUCTOP_PTR);
    write_exp_string(t.text);
    write_op(STRUCTOP_PTR);
    return;
  }
  minimal_symbol *m = lookup_minimal_symbol(name.c_str(), nullptr, nullptr);
  if (m != nullptr) {
    // A minimal symbol has no type of its own, so it is taken as a function returning int or as an
    // int.
    write_exp_msymbol(m, lookup_function_type(builtin_type_int), builtin_type_int);
    return;
  }
  if (!have_full_symbols() && !have_partial_symbols())
    error("No symbol table is loaded.  Use the \"file\" command.");
  error("No symbol \"%s\" in current context.", name.c_str());
}

void write_long(struct type *t, LONGEST v)
{
  write_op(OP_LONG);
  write_exp_elt_type(t);
  write_exp_elt_longcst(v);
  write_op(OP_LONG);
}

// A message expression after its '['.
void parse_message(void)
{
  if (at(TYPENAME)) {
    // A class that also has a type symbol arrives as TYPENAME without a class address, so the
    // address is looked up here.
    std::string n = name_text(cur);
    CORE_ADDR cls = lookup_objc_class(n.c_str());
    if (cls == 0)
      error("%s is not an ObjC Class", n.c_str());
    write_long(builtin_type_int, (LONGEST)cls);
    next();
    start_msglist();
  } else if (at(OBJC_CLASSNAME)) {
    write_long(builtin_type_int, (LONGEST)cur.class_addr);
    next();
    start_msglist();
  } else {
    parse_exp(2);
    start_msglist();
  }
  if (is_name_token(cur.code)) {
    // The name is copied because next() replaces cur, and whether it is a whole selector or a
    // keyword depends on the token after it.
    token name = cur;
    next();
    if (at(']')) {
      add_msglist(&name.text, false);
    } else {
      expect(':');
      parse_exp(2);
      add_msglist(&name.text, true);
    }
  }
  while (!at(']')) {
    if (is_name_token(cur.code)) {
      token name = cur;
      next();
      expect(':');
      // An argument may itself contain a message; start_msglist and end_msglist keep its selector
      // apart from this one.
      parse_exp(2);
      add_msglist(&name.text, true);
    } else if (at(':')) {
      next();
      parse_exp(2);
      add_msglist(nullptr, true);
    } else if (at(',')) {
      next();
      // A further argument after a comma adds to the count but not to the selector.
      parse_exp(2);
      add_msglist(nullptr, false);
    } else {
      syntax_error();
    }
  }
  next();
  write_op(OP_OBJC_MESSAGE);
  end_msglist();
  write_op(OP_OBJC_MESSAGE);
}

// The block a BLOCKNAME stands for.
const struct block *blockname_block(const token &t)
{
  if (t.sym != nullptr)
    return SYMBOL_BLOCK_VALUE(t.sym);
  std::string n = name_text(t);
  struct symtab *st = lookup_symtab(n.c_str());
  if (st == nullptr || st->blockvector == nullptr)
    error("No file or function \"%s\".", n.c_str());
  // For a source file the scope is its static block, where the file's own symbols are looked up.
  return BLOCKVECTOR_BLOCK(st->blockvector, STATIC_BLOCK);
}

void parse_variable_after_coloncolon(void)
{
  if (!is_name_token(cur.code))
    syntax_error();
  std::string n = name_text(cur);
  next();
  // The null block makes this a lookup outside any local scope, so "::x" passes over a local x.
  struct symbol *sym = lookup_symbol(n.c_str(), nullptr, DOMAIN_VAR, nullptr, nullptr);
  if (sym != nullptr) {
    write_op(OP_VAR_VALUE);
    write_exp_elt_block(nullptr);
    write_exp_elt_sym(sym);
    write_op(OP_VAR_VALUE);
    return;
  }
  minimal_symbol *m = lookup_minimal_symbol(n.c_str(), nullptr, nullptr);
  if (m != nullptr) {
    write_exp_msymbol(m, lookup_function_type(builtin_type_int), builtin_type_int);
    return;
  }
  if (!have_full_symbols() && !have_partial_symbols())
    error("No symbol table is loaded.  Use the \"file\" command.");
  error("No symbol \"%s\" in current context.", n.c_str());
}

// Parses comma-separated arguments up to CLOSE, which is left for the caller. With no arguments
// arglist_len keeps the 0 that the caller has set.
void parse_arglist(int close)
{
  if (at(close))
    return;
  parse_exp(2);
  // Set after the first argument is parsed, as that argument may contain a call that uses the same
  // counter.
  arglist_len = 1;
  while (at(',')) {
    next();
    parse_exp(2);
    arglist_len++;
  }
}

// What follows "TYPE ::" in a qualified name: a member, or the type's
// destructor, written as the member of the type's scope.
void parse_qualified_member(struct type *t)
{
  bool destructor = at('~');
  if (destructor)
    next();
  if (!is_name_token(cur.code))
    syntax_error();
  std::string n = name_text(cur);
  next();
  // Typedefs are resolved for the aggregate test, while the name check and the written element use
  // the type as given.
  struct type *ct = check_typedef(t);
  if (TYPE_CODE(ct) != TYPE_CODE_STRUCT && TYPE_CODE(ct) != TYPE_CODE_UNION)
    error("`%s' is not defined as an aggregate type.", TYPE_NAME(t) ? TYPE_NAME(t) : "");
  if (destructor && (TYPE_NAME(t) == nullptr || n != TYPE_NAME(t)))
    error("invalid destructor `%s::~%s'", TYPE_NAME(t) ? TYPE_NAME(t) : "", n.c_str());
  std::string member = destructor ? "~" + n : n;
  write_op(OP_SCOPE);
  write_exp_elt_type(t);
  write_exp_string(token_text{member.c_str(), (int)member.size()});
  write_op(OP_SCOPE);
}

// Whether the look-ahead starts a qualified name "TYPE :: member": a type
// keyword, or a type or class name followed by "::".  A type or class name
// alone is a member's name.
bool at_qualified_name(void)
{
  if (at(TYPENAME) || at(OBJC_CLASSNAME)) {
    const char *save = lexptr;
    token saved = cur;
    int depth = paren_depth;
    // Reads one token ahead and then puts lexptr, cur and paren_depth back, so the caller sees an
    // unchanged position.
    next();
    bool scope = at(COLONCOLON);
    lexptr = save;
    cur = saved;
    paren_depth = depth;
    return scope;
  }
  return starts_type();
}

void parse_primary(void)
{
  switch (cur.code) {
  case INT:
    write_long(cur.type, cur.ival);
    next();
    return;
  case NAME_OR_INT:
    write_long(cur.type, cur.ival);
    next();
    return;
  case FLOAT:
    write_op(OP_DOUBLE);
    write_exp_elt_type(cur.type);
    write_exp_elt_dblcst(cur.dval);
    write_op(OP_DOUBLE);
    next();
    return;
  case VARIABLE: next(); return;
  case SELECTOR_TEXT:
    write_op(OP_OBJC_SEL_NAME);
    write_exp_string(cur.text);
    write_op(OP_OBJC_SEL_NAME);
    next();
    return;
  case OBJC_STRING:
    write_op(OP_OBJC_STRING);
    write_exp_string(cur.text);
    write_op(OP_OBJC_STRING);
    next();
    return;
  case STRING: {
    // A string becomes an array of chars with a closing zero. The bounds are inclusive, so "ab"
    // writes three elements and the range 0 to 2.
    for (char c : cur.bytes)
      write_long(builtin_type_char, (LONGEST)(signed char)c);
    write_long(builtin_type_char, 0);
    write_op(OP_ARRAY);
    write_exp_elt_longcst(0);
    write_exp_elt_longcst((LONGEST)cur.bytes.size());
    write_op(OP_ARRAY);
    next();
    return;
  }
  case SIZEOF: {
    next();
    if (at('(')) {
      // "sizeof (" may open a type or an expression. If no type follows, the parenthesis is reread
      // as part of the operand.
      const char *save = lexptr;
      token saved = cur;
      int depth = paren_depth;
      next();
      if (starts_type()) {
        struct type *t = parse_type();
        expect(')');
        // The size of a type is known now, so it is written as an int constant; an expression
        // operand gets UNOP_SIZEOF instead.
        write_long(builtin_type_int, TYPE_LENGTH(check_typedef(t)));
        return;
      }
      lexptr = save;
      cur = saved;
      paren_depth = depth;
    }
    parse_exp(15);
    write_op(UNOP_SIZEOF);
    return;
  }
  case '[':
    next();
    parse_message();
    return;
  case '(':
    next();
    if (starts_type()) {
      struct type *t = parse_type();
      expect(')');
      // A cast applies to a unary operand, postfix parts included: "(T)p->x" casts p->x, and "(T)a
      // + b" casts just a.
      parse_exp(15);
      write_op(UNOP_CAST);
      write_exp_elt_type(t);
      write_op(UNOP_CAST);
      return;
    }
    parse_exp1();
    expect(')');
    return;
  case '{':
    next();
    start_arglist();
    if (starts_type()) {
      struct type *t = parse_type();
      expect('}');
      // The braces hold a type and not a list, so the list opened above is closed and its count
      // ignored.
      end_arglist();
      parse_exp(15);
      write_op(UNOP_MEMVAL);
      write_exp_elt_type(t);
      write_op(UNOP_MEMVAL);
      return;
    }
    arglist_len = 0;
    parse_arglist('}');
    expect('}');
    {
      // The array is written with its inclusive upper bound: {1, 2, 3} gives 0 and 2.
      int last = end_arglist() - 1;
      write_op(OP_ARRAY);
      write_exp_elt_longcst(0);
      write_exp_elt_longcst(last);
      write_op(OP_ARRAY);
    }
    return;
  case COLONCOLON:
    next();
    parse_variable_after_coloncolon();
    return;
  case BLOCKNAME: {
    token name = cur;
    next();
    // Without "::" the name is an ordinary value, such as a function used in a call.
    if (!at(COLONCOLON)) {
      write_name_value(name);
      return;
    }
    const struct block *b = blockname_block(name);
    while (at(COLONCOLON)) {
      next();
      if (!is_name_token(cur.code))
        syntax_error();
      std::string n = name_text(cur);
      token inner = cur;
      next();
      if (at(COLONCOLON)) {
        // A name with another "::" after it has to be a function, whose block becomes the scope
        // for the next name. "f.c::main::x" goes from the file's static block to main's block and
        // finds x there.
        struct symbol *fn = lookup_symbol(n.c_str(), b, DOMAIN_VAR, nullptr, nullptr);
        if (fn == nullptr || SYMBOL_CLASS(fn) != LOC_FUNCTION_BLOCK)
          error("No function \"%s\" in specified context.", n.c_str());
        b = SYMBOL_BLOCK_VALUE(fn);
        continue;
      }
      struct symbol *sym = lookup_symbol(n.c_str(), b, DOMAIN_VAR, nullptr, nullptr);
      if (sym == nullptr)
        error("No symbol \"%s\" in specified context.", n.c_str());
      write_op(OP_VAR_VALUE);
      write_exp_elt_block(block_found);
      write_exp_elt_sym(sym);
      write_op(OP_VAR_VALUE);
      (void)inner;
    }
    return;
  }
  case NAME:
    // Must come before next(), which replaces cur.
    write_name_value(cur);
    next();
    return;
  case TYPENAME:
  case OBJC_CLASSNAME: {
    // Alone, neither is a value.
    if (!at_qualified_name())
      syntax_error();
    struct type *t = parse_typebase();
    if (!at(COLONCOLON))
      syntax_error();
    next();
    parse_qualified_member(t);
    return;
  }
  default: syntax_error();
  }
}

// Applies postfix operators from left to right, each to everything written so far, so "a.b[1]"
// subscripts the member.
void parse_postfix(void)
{
  parse_primary();
  for (;;) {
    switch (cur.code) {
    case INCREMENT:
      next();
      write_op(UNOP_POSTINCREMENT);
      continue;
    case DECREMENT:
      next();
      write_op(UNOP_POSTDECREMENT);
      continue;
    case ARROW:
    case '.': {
      bool arrow = at(ARROW);
      next();
      if (at('*')) {
        next();
        // The operand of ".*" and "->*" is a unary expression, so a following binary operator
        // applies to the whole member access.
        parse_exp(15);
        write_op(arrow ? STRUCTOP_MPTR : STRUCTOP_MEMBER);
        continue;
      }
      if (at_qualified_name()) {
        // p->T::m is p->*(&T::m), and s.T::m is s.*(&T::m).
        struct type *t = parse_typebase();
        if (!at(COLONCOLON))
          syntax_error();
        next();
        parse_qualified_member(t);
        write_op(UNOP_ADDR);
        write_op(arrow ? STRUCTOP_MPTR : STRUCTOP_MEMBER);
        continue;
      }
      if (!is_name_token(cur.code))
        syntax_error();
      enum exp_opcode op = arrow ? STRUCTOP_PTR : STRUCTOP_STRUCT;
      write_op(op);
      write_exp_string(cur.text);
      write_op(op);
      next();
      continue;
    }
    case '[':
      next();
      parse_exp1();
      expect(']');
      write_op(BINOP_SUBSCRIPT);
      continue;
    case '(': {
      next();
      // Opens a fresh argument count, so that a call inside an argument of another call does not
      // disturb the outer count; end_arglist closes it.
      start_arglist();
      arglist_len = 0;
      parse_arglist(')');
      expect(')');
      write_op(OP_FUNCALL);
      write_exp_elt_longcst(end_arglist());
      write_op(OP_FUNCALL);
      continue;
    }
    default: return;
    }
  }
}

void parse_unary(void)
{
  enum exp_opcode op;
  switch (cur.code) {
  case '*': op = UNOP_IND; break;
  case '&': op = UNOP_ADDR; break;
  case '-': op = UNOP_NEG; break;
  case '!': op = UNOP_LOGICAL_NOT; break;
  case '~': op = UNOP_COMPLEMENT; break;
  case INCREMENT: op = UNOP_PREINCREMENT; break;
  case DECREMENT: op = UNOP_PREDECREMENT; break;
  default: parse_postfix(); return;
  }
  next();
  // The operand is written before its operator, so "-*p" becomes p, UNOP_IND, UNOP_NEG.
  parse_unary();
  write_op(op);
}

// Depth of the expressions being parsed: deep nesting is refused before
// it exhausts the stack.
int parse_depth;

// Precedence climbing: parses an operand, then takes operators that bind at least as tightly as
// MINPREC. 2 admits everything but the comma, which separates arguments, and 15 or more admits a
// unary expression alone.
void parse_exp(int minprec)
{
  struct depth_guard {
    depth_guard()
    {
      // If this raises an error the destructor does not run for this guard, so objc_parse sets the
      // depth to 0 before each parse.
      if (++parse_depth > 10000)
        objc_error("parser stack overflow");
    }
    ~depth_guard() { parse_depth--; }
  } guard;
  if (minprec >= 15) {
    parse_unary();
    return;
  }
  parse_unary();
  for (;;) {
    int prec = binop_prec(cur.code);
    if (prec < 0 || prec < minprec)
      return;
    int code = cur.code;
    enum exp_opcode modify = cur.opcode;
    next();
    if (code == '?') {
      parse_exp1();
      expect(':');
      // Parsing the last part at the conditional's own level makes it group to the right: "a ? b :
      // c ? d : e" is a ? b : (c ? d : e).
      parse_exp(3);
      write_op(TERNOP_COND);
      continue;
    }
    if (code == '=' || code == ASSIGN_MODIFY) {
      // The same level again on the right side, so "a = b = c" assigns c to b first.
      parse_exp(2);
      if (code == '=') {
        write_op(BINOP_ASSIGN);
      } else {
        write_op(BINOP_ASSIGN_MODIFY);
        write_op(modify);
        write_op(BINOP_ASSIGN_MODIFY);
      }
      continue;
    }
    // One level higher on the right makes equal operators group to the left: in "a - b - c" the
    // inner call stops at the second minus, and this loop then takes it.
    parse_exp(prec + 1);
    write_op(binop_opcode(code));
  }
}

// A full expression, comma operator included. Used at the top level and inside parentheses,
// subscripts and the middle of a conditional.
void parse_exp1(void)
{
  parse_exp(2);
  while (at(',')) {
    next();
    parse_exp(2);
    write_op(BINOP_COMMA);
  }
}

} // namespace

void objc_error(const char *msg)
{
  // lexptr already stands after the look-ahead token, so the quoted text begins there.
  const char *rest = lexptr;
  if (rest == nullptr || *rest == '\0')
    error("A %s near end of expression.", msg != nullptr ? msg : "error");
  error("A %s in expression, near `%s'.", msg != nullptr ? msg : "error", rest);
}

// Parses the text at lexptr and writes its elements. It returns 0 on success; a failure leaves
// through error() instead of returning.
int objc_parse(void)
{
  // An earlier parse may have ended in an error halfway through, so the state is reset before the
  // first token is read.
  objc_nerrs = 0;
  parse_depth = 0;
  msglist_stack.clear();
  msglist_selector.clear();
  msglist_count = 0;
  next();
  // A bare Objective-C class name is sent to the expression parser, which accepts it there when
  // "::" follows.
  if (starts_type() && !at(OBJC_CLASSNAME)) {
    // A type alone, or the start of a qualified name.
    if (at(TYPENAME)) {
      const char *save = lexptr;
      token saved = cur;
      next();
      bool scope = at(COLONCOLON);
      lexptr = save;
      cur = saved;
      if (scope) {
        parse_exp1();
        if (!at(T_END))
          syntax_error();
        return 0;
      }
    }
    struct type *t = parse_type();
    if (!at(T_END))
      syntax_error();
    // A type on its own is written as OP_TYPE, so the result stands for the type and not for a
    // value.
    write_op(OP_TYPE);
    write_exp_elt_type(t);
    write_op(OP_TYPE);
    return 0;
  }
  parse_exp1();
  if (!at(T_END))
    syntax_error();
  return 0;
}
