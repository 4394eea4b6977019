// The Java expression parser: a lexer for Java literals, operators and
// names, and a recursive-descent parser over the layers of Java's
// expression grammar that writes postfix elements.  Dotted names are
// resolved while parsing: a variable and its fields, a class and a
// static member, or a class type.
#include <cctype>
#include <cstdio>
#include <deque>
#include <cstring>
#include <string>

#include "debugger/base/utils.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/cfamily/cfamily-lex.h"
#include "debugger/symbols/lang/java/jv-lang.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/doublest.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/values/valprint.h"

// The look-ahead token, the error count and the trace switch of the
// parser.
int java_char;
int java_nerrs;
int java_debug;

namespace {

// Single-character operators travel as their own character codes, so the named tokens start at
// 258, above any byte value, and 0 is left for the end of input.
enum java_token {
  T_END = 0,
  INTEGER_LITERAL = 258,
  FLOATING_POINT_LITERAL,
  IDENTIFIER,
  STRING_LITERAL,
  BOOLEAN_LITERAL,
  TYPENAME,
  NAME_OR_INT,
  ERROR,
  LONG,
  SHORT,
  BYTE,
  INT,
  CHAR,
  BOOLEAN,
  DOUBLE,
  FLOAT,
  VARIABLE,
  ASSIGN_MODIFY,
  SUPER,
  NEW,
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
};

// Which fields count depends on code: text for names and strings, ival and type for integers,
// characters and NAME_OR_INT, dval and type for floating-point literals, ival alone for booleans,
// opcode for ASSIGN_MODIFY. The text is a view and not a copy, so its storage must outlive the
// token.
struct token {
  int code = T_END;
  token_text text{nullptr, 0};
  LONGEST ival = 0;
  DOUBLEST dval = 0;
  struct type *type = nullptr;
  enum exp_opcode opcode = OP_NULL;
};

token cur;
// The string-literal buffer.
std::string string_buffer;
// Texts made for qualified names that are not one slice of the input.
std::deque<std::string> made_names;

// Returns a token code and sets OUT's value and type. ERROR is left for the caller to judge:
// name_token takes it to mean an ordinary name, while lex_number reports it. An integer that does
// not fit 64 bits raises error() here instead.
int java_parse_number(const char *p, int len, int parsed_float, token *out)
{
  if (parsed_float) {
    std::string text(p, (size_t)len);
    long double d;
    char c;
    if (sscanf(text.c_str(), "%Lg%c", &d, &c) != 1)
      return ERROR;
    out->dval = d;
    char last = (char)tolower((unsigned char)p[len - 1]);
    if (last == 'f')
      out->type = builtin_type_float;
    else if (isdigit((unsigned char)last) || last == '.' || last == 'd')
      out->type = builtin_type_double;
    else
      return ERROR;
    return FLOATING_POINT_LITERAL;
  }
  int base = cfamily_integer_radix(&p, &len);
  struct type *t = java_int_type;
  if (len > 0 && (p[len - 1] == 'l' || p[len - 1] == 'L')) {
    t = java_long_type;
    len--;
  }
  // Taking off the long suffix or a radix prefix may leave no digits at all, and that is no
  // number.
  if (len <= 0)
    return ERROR;
  ULONGEST n = 0;
  for (int i = 0; i < len; i++) {
    int c = (unsigned char)p[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'z')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
      d = c - 'A' + 10;
    else
      return ERROR;
    // Letters are valued up to 35 above, so this test is what holds them to the radix: 'g' counts
    // as 16 and fails in base 16.
    if (d >= base)
      return ERROR;
    // Tests before multiplying, since the unsigned product would wrap silently. In base 10 with n
    // at 1844674407370955161, a digit 5 gives a limit equal to n and passes as the largest 64-bit
    // value, while a digit 6 lowers the limit by one and is refused.
    if (n > (~(ULONGEST)0 - (ULONGEST)d) / (ULONGEST)base)
      error("Numeric constant too large");
    n = n * (ULONGEST)base + (ULONGEST)d;
  }
  // 2147483648 itself stays int, because the minus of -2147483648 is a separate operator and the
  // literal is read without it. From 2147483649 on, an unsuffixed literal becomes an unsigned
  // 64-bit value; one with the suffix stays long.
  if (t == java_int_type && n > 0x80000000ULL)
    t = builtin_type_uint64;
  out->ival = (LONGEST)n;
  out->type = t;
  return INTEGER_LITERAL;
}

// Java has neither "->" nor "::"; its messages end without a full stop
// and '@' is no operator of it.
const cfamily_lexer java_lexer = {.assign_modify = ASSIGN_MODIFY,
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
                                  .arrow = 0,
                                  .coloncolon = 0,
                                  .message_end = "",
                                  .refused_chars = "#;@\\`"};

// The token of the name TEXT (keywords, debugger variables, numbers in
// the input radix, identifiers).
int name_token(token *t, const char *start, int len)
{
  t->text = token_text{start, len};
  std::string w(start, (size_t)len);
  struct {
    const char *word;
    int code;
    int value;
  } keywords[] = {{"boolean", BOOLEAN, 0}, {"double", DOUBLE, 0},
                  {"short", SHORT, 0},     {"false", BOOLEAN_LITERAL, 0},
                  {"super", SUPER, 0},     {"float", FLOAT, 0},
                  {"long", LONG, 0},       {"byte", BYTE, 0},
                  {"char", CHAR, 0},       {"true", BOOLEAN_LITERAL, 1},
                  {"int", INT, 0},         {"new", NEW, 0}};
  for (const auto &k : keywords)
    if (w == k.word) {
      t->ival = k.value;
      return k.code;
    }
  // The elements of a debugger variable are written here, while lexing, and not by the parser. A
  // '$' name therefore enters the expression as soon as it becomes the look-ahead, so everything
  // that belongs before it must be written before next() is called.
  if (start[0] == '$') {
    write_dollar_variable(t->text);
    return VARIABLE;
  }
  int c = (unsigned char)start[0];
  int digit = -1;
  if (c >= 'a' && c <= 'z')
    digit = c - 'a' + 10;
  else if (c >= 'A' && c <= 'Z')
    digit = c - 'A' + 10;
  // A name whose first letter is a digit of the input radix may be a number. With radix 16, "face"
  // becomes NAME_OR_INT with the value 64206 and keeps its text, while "fog" fails on 'o' and
  // stays an identifier.
  if (digit >= 0 && digit < (int)input_radix) {
    token num;
    if (java_parse_number(start, len, 0, &num) == INTEGER_LITERAL) {
      t->ival = num.ival;
      t->type = num.type;
      return NAME_OR_INT;
    }
  }
  return IDENTIFIER;
}

int lex_number(token *t)
{
  bool floating, invalid;
  const char *p = cfamily_number_end(lexptr, false, &floating, &invalid);
  int len = (int)(p - lexptr);
  int code = java_parse_number(lexptr, len, floating, t);
  if (code == ERROR)
    cfamily_invalid_number(&java_lexer, lexptr, len);
  // The position moves only after the number has been accepted, so the error call above still sees
  // its start.
  lexptr = p;
  return code;
}

int java_lex_1(token *t)
{
  int code;
  // A true result means the shared lexer has already settled the token and its code, including the
  // opcode of a compound assignment.
  if (cfamily_lex_start(&java_lexer, &prev_lexptr, &t->opcode, &code))
    return code;
  const char *p = lexptr;
  unsigned char c = (unsigned char)*p;
  switch (c) {
  case '.':
    // ".5" is a number, but the dot of "a.b" is a token of its own; one character of look-ahead
    // decides.
    if (isdigit((unsigned char)p[1]))
      return lex_number(t);
    lexptr++;
    return c;
  case '"':
    string_buffer.clear();
    lexptr++;
    cfamily_lex_string(&java_lexer, &string_buffer);
    // The text points into string_buffer, which the next string literal clears. A parser routine
    // must write the string out before it calls next().
    t->text = token_text{string_buffer.data(), (int)string_buffer.size()};
    return STRING_LITERAL;
  case '\'': {
    int v;
    token_text name;
    // Quotes may hold a character or a quoted name. A character becomes an integer literal of the
    // Java char type; otherwise the quoted text goes through name_token like an unquoted word.
    if (cfamily_lex_char(&java_lexer, &v, &name)) {
      t->ival = v;
      t->type = java_char_type;
      return INTEGER_LITERAL;
    }
    return name_token(t, name.ptr, name.length);
  }
  default: break;
  }
  if (isdigit(c))
    return lex_number(t);
  if (isalpha(c) || c == '_' || c == '$') {
    const char *q = cfamily_name_end(p);
    // A null end means the expression stops before this word; lexptr is not moved past it.
    if (q == nullptr)
      return T_END;
    lexptr = q;
    return name_token(t, p, (int)(q - p));
  }
  return cfamily_lex_single(&java_lexer);
}

void next(void)
{
  // The token is cleared first, so that no value, type or opcode of the previous one shows through
  // in a token that does not set it.
  cur = token();
  cur.code = java_lex_1(&cur);
  java_char = cur.code;
}

bool at(int code)
{
  return cur.code == code;
}

[[noreturn]] void syntax_error(void)
{
  java_nerrs++;
  java_error("syntax error");
}

void expect(int code)
{
  if (!at(code))
    syntax_error();
  next();
}

void write_op(enum exp_opcode op)
{
  write_exp_elt_opcode(op);
}

// Operators written so far: an assignment's left side is a name, a field
// or an element alone, written without any operator.
int operators_written;

// Counts one operator and writes its opcode. Subscripts, field accesses and calls go through
// write_op instead, so they leave the count alone. Only changes in the count matter, which is why
// it is not reset between parses.
void write_operator(enum exp_opcode op)
{
  operators_written++;
  write_op(op);
}

/* ---------------------------------------------------------------- */
/* Names.                                                           */

void update_innermost(bool needs_frame_test, symbol *sym)
{
  // Keeps the innermost block that the expression depends on: block_found replaces the recorded
  // block only if there is none yet or it lies inside the recorded one. It must run before another
  // symbol lookup can change block_found.
  if (!needs_frame_test || symbol_read_needs_frame(sym))
    if (innermost_block == nullptr || contained_in(block_found, innermost_block))
      innermost_block = block_found;
}

// Writes NAME as a variable or as a field of the current object and returns true. It returns false
// with nothing written if NAME is neither, or is only a type name, so that the caller can go on to
// try classes.
bool java_push_variable(token_text name)
{
  std::string n(name.ptr, (size_t)name.length);
  int is_a_field_of_this = 0;
  symbol *sym =
      lookup_symbol(n.c_str(), expression_context_block, DOMAIN_VAR, &is_a_field_of_this, nullptr);
  if (sym != nullptr && SYMBOL_CLASS(sym) != LOC_TYPE_NAME) {
    update_innermost(true, sym);
    // An element with operands carries its opcode at both ends. The closing one lets
    // is_left_hand_side tell what was written last by looking at a single element.
    write_op(OP_VAR_VALUE);
    write_exp_elt_block(nullptr);
    write_exp_elt_sym(sym);
    write_op(OP_VAR_VALUE);
    return true;
  }
  if (is_a_field_of_this) {
    if (innermost_block == nullptr || contained_in(block_found, innermost_block))
      innermost_block = block_found;
    // A bare field name is written as if it were reached through "this", which also ties the
    // expression to the block found.
    write_op(OP_THIS);
    write_op(OP_THIS);
    write_op(STRUCTOP_PTR);
    write_exp_string(name);
    write_op(STRUCTOP_PTR);
    return true;
  }
  return false;
}

// Writes one field access per dotted part, each applied to the value already written: "b.c" gives
// access to b, then to c. An empty name writes nothing.
void java_push_field_names(token_text name)
{
  const char *p = name.ptr, *end = name.ptr + name.length;
  while (p < end) {
    const char *dot = static_cast<const char *>(std::memchr(p, '.', (size_t)(end - p)));
    const char *stop = dot != nullptr ? dot : end;
    write_op(STRUCTOP_STRUCT);
    write_exp_string(token_text{p, (int)(stop - p)});
    write_op(STRUCTOP_STRUCT);
    p = stop + 1;
  }
}

// A variable named by the first part hides any class. Otherwise ever longer prefixes are tried as
// classes and the shortest match wins: for "java.lang.Foo.bar.x" they are "java", "java.lang" and
// "java.lang.Foo". If the last one is a class, bar becomes its static member and x a field of that
// member.
void java_push_qualified_name(token_text name, int dot_index)
{
  if (java_push_variable(token_text{name.ptr, dot_index})) {
    java_push_field_names(token_text{name.ptr + dot_index + 1, name.length - dot_index - 1});
    return;
  }
  struct type *t = nullptr;
  int i = dot_index;
  for (;;) {
    std::string prefix(name.ptr, (size_t)i);
    t = java_lookup_class(prefix.c_str());
    if (t != nullptr)
      break;
    // Once the whole name has been tried there is no further dot to extend to, so the search ends
    // with T still null.
    if (i >= name.length)
      break;
    const char *dot = static_cast<const char *>(
        std::memchr(name.ptr + i + 1, '.', (size_t)(name.length - i - 1)));
    i = dot != nullptr ? (int)(dot - name.ptr) : name.length;
  }
  if (t == nullptr)
    error("unknown type `%.*s'", name.length, name.ptr);
  // The whole name was the class, so there is no member to select and the result is the type
  // itself.
  if (i >= name.length) {
    write_op(OP_TYPE);
    write_exp_elt_type(t);
    write_op(OP_TYPE);
    return;
  }
  const char *member = name.ptr + i + 1;
  const char *end = name.ptr + name.length;
  const char *dot = static_cast<const char *>(std::memchr(member, '.', (size_t)(end - member)));
  const char *stop = dot != nullptr ? dot : end;
  write_op(OP_SCOPE);
  write_exp_elt_type(t);
  write_exp_string(token_text{member, (int)(stop - member)});
  write_op(OP_SCOPE);
  if (dot != nullptr)
    java_push_field_names(token_text{dot + 1, (int)(end - dot - 1)});
}

// The order decides what an ambiguous name means: variable or field of "this" first, then class,
// then linker symbol. Names with a dot take a path of their own and are not looked up among the
// linker symbols.
void java_push_name(token_text name)
{
  const char *dot = static_cast<const char *>(std::memchr(name.ptr, '.', (size_t)name.length));
  if (dot != nullptr) {
    java_push_qualified_name(name, (int)(dot - name.ptr));
    return;
  }
  if (java_push_variable(name))
    return;
  std::string n(name.ptr, (size_t)name.length);
  struct type *t = java_lookup_class(n.c_str());
  if (t != nullptr) {
    write_op(OP_TYPE);
    write_exp_elt_type(t);
    write_op(OP_TYPE);
    return;
  }
  // A minimal symbol carries no debug type, so a function is taken to return int and data to be an
  // int.
  minimal_symbol *m = lookup_minimal_symbol(n.c_str(), nullptr, nullptr);
  if (m != nullptr) {
    write_exp_msymbol(m, lookup_function_type(builtin_type_int), builtin_type_int);
    return;
  }
  if (have_full_symbols() || have_partial_symbols())
    error("No symbol \"%s\" in current context", n.c_str());
  error("No symbol table is loaded.  Use the \"file\" command");
}

// Used where brackets have already shown that the name must be a type, so variables are not
// considered.
struct type *java_class_type_of_name(token_text name)
{
  std::string n(name.ptr, (size_t)name.length);
  struct type *t = java_lookup_class(n.c_str());
  if (t == nullptr)
    error("No class named `%s'", n.c_str());
  return t;
}

// A word such as "a" under radix 16 arrives as NAME_OR_INT. After a dot it can only be a name, so
// both codes are accepted and the text is used.
bool is_simple_name(int code)
{
  return code == IDENTIFIER || code == NAME_OR_INT;
}

// A Name: IDENTIFIER ('.' SimpleName)*; the text covers the input when
// the parts are adjacent, else a text made for it.
token_text parse_name(void)
{
  token_text name = cur.text;
  next();
  while (at('.')) {
    // Remembers the place just after the dot. If no simple name follows, the dot becomes the
    // look-ahead again and is left for the caller to deal with.
    const char *save = lexptr;
    token saved = cur;
    next();
    if (!is_simple_name(cur.code)) {
      lexptr = save;
      cur = saved;
      break;
    }
    // In "a.b" the second part starts at offset 2, which is 0 + 1 + 1, so the slice can simply
    // grow. In "a . b" it starts at 4 and the name has to be assembled as a new text.
    if (cur.text.ptr == name.ptr + name.length + 1) {
      name.length += 1 + cur.text.length;
    } else {
      // A deque leaves its existing elements in place when one is appended, so views into earlier
      // names stay valid. They last until java_parse clears the container.
      made_names.push_back(std::string(name.ptr, (size_t)name.length) + "." +
                           std::string(cur.text.ptr, (size_t)cur.text.length));
      name = token_text{made_names.back().c_str(), (int)made_names.back().size()};
    }
    next();
  }
  return name;
}

/* ---------------------------------------------------------------- */
/* Expressions.                                                     */

void parse_expression_(void);
void parse_unary(void);

struct type *primitive_type_of(int code)
{
  switch (code) {
  case BOOLEAN: return java_boolean_type;
  case BYTE: return java_byte_type;
  case SHORT: return java_short_type;
  case INT: return java_int_type;
  case LONG: return java_long_type;
  case CHAR: return java_char_type;
  case FLOAT: return java_float_type;
  case DOUBLE: return java_double_type;
  default: return nullptr;
  }
}

// Dims: pairs of brackets.
int parse_dims(void)
{
  int dims = 0;
  while (at('[')) {
    next();
    expect(']');
    dims++;
  }
  return dims;
}

// Whether the look-ahead begins "[ ]".
bool at_dims(void)
{
  if (!at('['))
    return false;
  // Looks at the raw input after '[' without lexing, so "a[0]" can be told from "Foo[]" with no
  // token consumed. parse_dims alone would fail on the 0 when it expects ']'.
  const char *p = lexptr;
  while (*p == ' ' || *p == '\t' || *p == '\n')
    p++;
  return *p == ']';
}

int parse_argument_list(void)
{
  if (at(')'))
    return 0;
  int n = 1;
  parse_expression_();
  while (at(',')) {
    next();
    parse_expression_();
    n++;
  }
  return n;
}

// Decides whether a ')' closes a cast by asking if an operand can begin here. '+', '-', "++" and
// "--" are left out on purpose of the grammar: "(a) - b" has to remain a subtraction.
bool starts_unary_not_plus_minus(int code)
{
  switch (code) {
  case IDENTIFIER:
  case NAME_OR_INT:
  case INTEGER_LITERAL:
  case FLOATING_POINT_LITERAL:
  case STRING_LITERAL:
  case BOOLEAN_LITERAL:
  case VARIABLE:
  case NEW:
  case SUPER:
  case '(':
  case '{':
  case '~':
  case '!': return true;
  default: return false;
  }
}

// Applies postfix operators from left to right to the value already written, so "a[1].b"
// subscripts first and then selects b. A parenthesis after a field name is refused, as method
// calls through an object are not supported.
void parse_postfix_ops(bool allow_subscript)
{
  for (;;) {
    if (at('.')) {
      next();
      if (!is_simple_name(cur.code))
        syntax_error();
      // The name must be copied before next() overwrites the token. It is written only after the
      // look-ahead has shown that no call follows.
      token_text name = cur.text;
      next();
      if (at('('))
        error("Form of method invocation not implemented");
      java_push_field_names(name);
      continue;
    }
    if (at('[') && allow_subscript) {
      next();
      parse_expression_();
      expect(']');
      write_op(BINOP_SUBSCRIPT);
      continue;
    }
    if (at(INCREMENT)) {
      next();
      write_operator(UNOP_POSTINCREMENT);
      continue;
    }
    if (at(DECREMENT)) {
      next();
      write_operator(UNOP_POSTDECREMENT);
      continue;
    }
    return;
  }
}

void parse_primary(void)
{
  switch (cur.code) {
  // At the start of an operand a NAME_OR_INT counts as its number, so under radix 16 "a" is 10
  // here and not a variable.
  case INTEGER_LITERAL:
  case NAME_OR_INT:
    write_op(OP_LONG);
    write_exp_elt_type(cur.type);
    write_exp_elt_longcst(cur.ival);
    write_op(OP_LONG);
    next();
    parse_postfix_ops(true);
    return;
  case FLOATING_POINT_LITERAL:
    write_op(OP_DOUBLE);
    write_exp_elt_type(cur.type);
    write_exp_elt_dblcst(cur.dval);
    write_op(OP_DOUBLE);
    next();
    parse_postfix_ops(true);
    return;
  case BOOLEAN_LITERAL:
    write_op(OP_LONG);
    write_exp_elt_type(java_boolean_type);
    write_exp_elt_longcst(cur.ival);
    write_op(OP_LONG);
    next();
    parse_postfix_ops(true);
    return;
  case STRING_LITERAL:
    write_op(OP_STRING);
    // Must come before next(), which may lex another string into the buffer that this text points
    // to.
    write_exp_string(cur.text);
    write_op(OP_STRING);
    next();
    parse_postfix_ops(true);
    return;
  case VARIABLE:
    // Nothing to write: name_token wrote the variable's elements when the token was read.
    next();
    parse_postfix_ops(true);
    return;
  case NEW: {
    next();
    if (primitive_type_of(cur.code) != nullptr) {
      next();
      if (at('['))
        error("FIXME - ArrayCreationExpression");
      syntax_error();
    }
    if (cur.code != IDENTIFIER)
      syntax_error();
    parse_name();
    if (at('('))
      error("FIXME - ClassInstanceCreationExpression");
    if (at('['))
      error("FIXME - ArrayCreationExpression");
    syntax_error();
  }
  case SUPER:
    next();
    expect('.');
    if (!is_simple_name(cur.code))
      syntax_error();
    next();
    if (at('('))
      error("Form of method invocation not implemented");
    syntax_error();
  case '{': {
    next();
    start_arglist();
    if (!at('}')) {
      parse_expression_();
      arglist_len = 1;
      while (at(',')) {
        next();
        parse_expression_();
        arglist_len++;
      }
    } else {
      syntax_error();
    }
    expect('}');
    // The bounds are inclusive and start at 0: "{1, 2, 3}" has three elements and is written with
    // 0 and 2. An empty list was refused above, so the upper bound does not fall below 0.
    int last = end_arglist() - 1;
    write_op(OP_ARRAY);
    write_exp_elt_longcst(0);
    write_exp_elt_longcst(last);
    write_op(OP_ARRAY);
    parse_postfix_ops(true);
    return;
  }
  case IDENTIFIER: {
    token_text name = parse_name();
    if (at('(')) {
      // The function goes in ahead of its arguments, since the postfix order puts the callee below
      // them.
      java_push_name(name);
      next();
      start_arglist();
      parse_argument_list();
      expect(')');
      write_op(OP_FUNCALL);
      write_exp_elt_longcst(end_arglist());
      write_op(OP_FUNCALL);
      parse_postfix_ops(true);
      return;
    }
    java_push_name(name);
    parse_postfix_ops(true);
    return;
  }
  default: syntax_error();
  }
}

// '(' already consumed: a cast or a parenthesised expression.
void parse_paren(bool allow_plus_minus_operand)
{
  (void)allow_plus_minus_operand;
  // A primitive type name cannot be a value, so this is certainly a cast and its operand may begin
  // with a sign: "(int) -x" works here, whereas "(a) -x" is a subtraction.
  if (struct type *prim = primitive_type_of(cur.code)) {
    next();
    int dims = parse_dims();
    expect(')');
    parse_unary();
    write_operator(UNOP_CAST);
    write_exp_elt_type(java_array_type(prim, dims));
    write_op(UNOP_CAST);
    return;
  }
  if (at(IDENTIFIER)) {
    // "(Name [] ...)" is a cast to an array of the class.
    const char *save = lexptr;
    // Reads ahead on trial. Nothing is pushed for the name until the brackets settle its meaning,
    // so going back needs only the input position, the token and the parenthesis depth.
    token saved = cur;
    int depth = paren_depth;
    token_text name = parse_name();
    if (at_dims()) {
      int dims = parse_dims();
      expect(')');
      parse_unary();
      write_operator(UNOP_CAST);
      write_exp_elt_type(java_array_type(java_class_type_of_name(name), dims));
      write_op(UNOP_CAST);
      return;
    }
    lexptr = save;
    cur = saved;
    // The trial may already have read the ')' after the name; without this the parenthesis would
    // count twice when it is lexed again.
    paren_depth = depth;
  }
  // Marks where the parenthesised part begins, so that it can be examined and taken back if it
  // turns out to be a cast.
  int start = expout_ptr;
  parse_expression_();
  expect(')');
  if (!starts_unary_not_plus_minus(cur.code)) {
    parse_postfix_ops(true);
    return;
  }
  // A cast: the parenthesised part must be exactly one type.
  if (expout_ptr - start != 3 || expout->elts[start].opcode != OP_TYPE)
    error("Invalid cast expression");
  struct type *t = expout->elts[start + 1].type;
  // Takes the type back out. The operand is then written in its place and the cast follows it, as
  // the postfix order requires.
  expout_ptr = start;
  parse_unary();
  // Java objects are handled through references, so a cast to a class becomes a cast to a pointer
  // to it.
  if (TYPE_CODE(t) == TYPE_CODE_STRUCT)
    t = lookup_pointer_type(t);
  write_operator(UNOP_CAST);
  write_exp_elt_type(t);
  write_op(UNOP_CAST);
}

// Recurses for the operand and writes the operator after it, so "-~a" comes out as a, complement,
// negate. A unary plus writes nothing.
void parse_unary(void)
{
  enum exp_opcode op;
  switch (cur.code) {
  case '+':
    next();
    parse_unary();
    return;
  case '-': op = UNOP_NEG; break;
  case '*': op = UNOP_IND; break;
  case '~': op = UNOP_COMPLEMENT; break;
  case '!': op = UNOP_LOGICAL_NOT; break;
  case INCREMENT: op = UNOP_PREINCREMENT; break;
  case DECREMENT: op = UNOP_PREDECREMENT; break;
  case '(':
    next();
    parse_paren(true);
    return;
  default: parse_primary(); return;
  }
  next();
  parse_unary();
  write_operator(op);
}

int parse_depth;

// Precedence climbing: reads one operand, then takes in operators that bind at least as tightly as
// MINPREC. "a + b * c" is written as a, b, c, multiply, add.
void parse_binary(int minprec)
{
  // Limits how deeply calls of parse_binary may nest, so that very deep parentheses end in an
  // error message and not in an exhausted stack. The destructor takes the level back on each
  // return.
  struct depth_guard {
    depth_guard()
    {
      if (++parse_depth > 10000)
        java_error("parser stack overflow");
    }
    ~depth_guard() { parse_depth--; }
  } guard;
  parse_unary();
  for (;;) {
    int prec = cfamily_binop_prec(&java_lexer, cur.code);
    // This is the only exit, so a token that is no binary operator must rank below MINPREC. That
    // leaves '?', '=' and ',' to the callers.
    if (prec < minprec)
      return;
    int code = cur.code;
    next();
    // Asking for one level more makes operators of equal rank group to the left: in "a - b - c"
    // the right operand is b alone, and the loop then subtracts c from the result.
    parse_binary(prec + 1);
    write_operator(cfamily_binop_opcode(&java_lexer, code));
  }
}

void parse_conditional(void)
{
  parse_binary(4);
  if (at('?')) {
    next();
    parse_expression_();
    expect(':');
    // Recursing on the right makes the operator group to the right: "a ? b : c ? d : e" is a ? b :
    // (c ? d : e).
    parse_conditional();
    write_operator(TERNOP_COND);
  }
}

// Whether what was parsed since OPERATORS operators had been written is a
// left-hand side: a variable, a field, an element or a debugger variable.
bool is_left_hand_side(int operators)
{
  // A changed count means that an operator was applied somewhere in this part, as in "a + b = 1".
  // Without that, the last opcode tells a variable or field from a literal or a call.
  if (operators != operators_written || expout_ptr == 0)
    return false;
  enum exp_opcode last = expout->elts[expout_ptr - 1].opcode;
  return last == OP_VAR_VALUE || last == STRUCTOP_STRUCT || last == STRUCTOP_PTR ||
         last == BINOP_SUBSCRIPT || last == OP_INTERNALVAR || last == OP_LAST ||
         last == OP_REGISTER || last == UNOP_IND || last == OP_SCOPE;
}

void parse_expression_(void)
{
  int operators = operators_written;
  parse_conditional();
  if (at('=') || at(ASSIGN_MODIFY)) {
    // Must be checked before next() below, because reading a '$' variable on the right appends
    // elements and would change the last opcode.
    if (!is_left_hand_side(operators))
      syntax_error();
    int code = cur.code;
    // Code and opcode both live in the current token, so they are saved before the right side is
    // read.
    enum exp_opcode modify = cur.opcode;
    next();
    parse_conditional();
    if (code == '=') {
      write_operator(BINOP_ASSIGN);
    } else {
      write_operator(BINOP_ASSIGN_MODIFY);
      // The arithmetic opcode sits between two equal markers: "a += 2" is written as a, 2,
      // BINOP_ASSIGN_MODIFY, BINOP_ADD, BINOP_ASSIGN_MODIFY.
      write_op(modify);
      write_op(BINOP_ASSIGN_MODIFY);
    }
    // The right side is a conditional, so assignments do not chain: "a = b = 1" is refused, while
    // "a = (b = 1)" is accepted.
    if (at('=') || at(ASSIGN_MODIFY))
      syntax_error();
  }
}

// Only at the top level is a comma an operator; inside argument lists and braces it separates
// items. "a, b, c" groups to the left.
void parse_exp1(void)
{
  parse_expression_();
  while (at(',')) {
    next();
    parse_expression_();
    write_op(BINOP_COMMA);
  }
}

} // namespace

void java_error(const char *msg)
{
  // Goes back to the start of the last token, so that the message quotes the input from there on
  // and not from behind it.
  if (prev_lexptr != nullptr)
    lexptr = prev_lexptr;
  if (msg != nullptr)
    error("%s: near `%s'", msg, lexptr);
  error("error in expression, near `%s'", lexptr);
}

// Tries a type standing alone first, then a general expression. The return value is 0 on every
// path that returns, since failures leave through error().
int java_parse(void)
{
  java_nerrs = 0;
  // If java_error leaves from the guard's constructor, its destructor does not run and the depth
  // stays one too high, so each parse starts again from zero.
  parse_depth = 0;
  made_names.clear();
  next();
  // A primitive type name starts no ordinary expression, so only bracket pairs may follow:
  // "int[][]" is written as an int array type with two dimensions.
  if (struct type *prim = primitive_type_of(cur.code)) {
    next();
    int dims = parse_dims();
    if (!at(T_END))
      syntax_error();
    write_op(OP_TYPE);
    write_exp_elt_type(java_array_type(prim, dims));
    write_op(OP_TYPE);
    return 0;
  }
  if (at(IDENTIFIER)) {
    // "Name []" is an array type.
    const char *save = lexptr;
    token saved = cur;
    int depth = paren_depth;
    token_text name = parse_name();
    if (at_dims()) {
      int dims = parse_dims();
      if (!at(T_END))
        syntax_error();
      write_op(OP_TYPE);
      write_exp_elt_type(java_array_type(java_class_type_of_name(name), dims));
      write_op(OP_TYPE);
      return 0;
    }
    // Not an array type, so the name is read again as part of an ordinary expression. "Foo[0]" and
    // a plain "Foo" both come this way.
    lexptr = save;
    cur = saved;
    paren_depth = depth;
  }
  parse_exp1();
  // The whole input has to be used: text left over after a complete expression, as in "a b", is an
  // error.
  if (!at(T_END))
    syntax_error();
  return 0;
}
