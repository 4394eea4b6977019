/* The Fortran expression parser: an LALR(1) grammar whose actions write
   postfix expression elements, and its hand-written lexer (dotted
   operators and logical literals, quoted strings with doubled ticks, D
   exponents, keyword type names).  Calls, subscripts and substrings are
   all written as one argument list; the evaluator decides which is meant.
   Generated into f-exp.cc by bison.  */

%{
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debugger/base/kivarch.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/fortran/f-lang.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/values/valprint.h"

#define YYMAXDEPTH 10000
#define YYINITDEPTH 200
/* Bison's own messages, in this parser's words.  */
#define YY_(msg) f_parser_message (msg)
static const char *f_parser_message (const char *msg)
{
  return strcmp (msg, "memory exhausted") == 0 ? "parser stack overflow" : msg;
}
#define YYFPRINTF parser_fprintf
#define YYMALLOC xmalloc
#define YYFREE xfree

static int f_lex (void);
static struct type *f_follow_types (struct type *follow_type);
%}

%define api.prefix {f_}
%define parse.error simple

/* Every conflict of this grammar is settled by the precedences or by
   bison's standard resolution: a parenthesised type or declarator is read
   as a type where one can start.  */

%union
  {
    LONGEST lval;
    struct {
      LONGEST val;
      struct type *type;
    } typed_val;
    DOUBLEST dval;
    struct token_text sval;
    struct {
      struct token_text stoken;
      struct type *type;
    } tsym;
    struct {
      struct token_text stoken;
      struct symbol *sym;
      int is_a_field_of_this;
    } ssym;
    enum exp_opcode opcode;
    struct type **tvec;
    int voidval;
    struct type *tval;
    int ival;
  }

%{
static int f77_parse_number (const char *p, int len, int parsed_float, YYSTYPE *putithere);
%}

%type <voidval> exp type_exp start variable
%type <tval> type typebase ptype
%type <tvec> nonempty_typelist
%type <voidval> abs_decl direct_abs_decl func_mod

/* A type list left on the stack by a syntax error.  */
%destructor { xfree ($$); } <tvec>
%type <ssym> name_not_typename

%token <typed_val> INT
%token <dval> FLOAT
%token <sval> STRING_LITERAL
%token <lval> BOOLEAN_LITERAL
%token <ssym> NAME
%token <tsym> TYPENAME
%token <ssym> NAME_OR_INT

%token SIZEOF
%token ERROR

%token INT_KEYWORD INT_S2_KEYWORD LOGICAL_S1_KEYWORD LOGICAL_S2_KEYWORD
%token LOGICAL_KEYWORD REAL_KEYWORD REAL_S8_KEYWORD REAL_S16_KEYWORD
%token COMPLEX_S8_KEYWORD COMPLEX_S16_KEYWORD COMPLEX_S32_KEYWORD
%token BOOL_AND BOOL_OR BOOL_NOT
%token CHARACTER

%token <voidval> VARIABLE
%token <opcode> ASSIGN_MODIFY

%left ','
%left ABOVE_COMMA
%right '=' ASSIGN_MODIFY
%right '?'
%left BOOL_OR
%left BOOL_AND
%left '|'
%left '^'
%left '&'
%left EQUAL NOTEQUAL
%left LESSTHAN GREATERTHAN LEQ GEQ
%left LSH RSH
%left '@'
%left '+' '-'
%left '*' '/' '%'
%right UNARY BOOL_NOT
%right '('

%%

start   :	exp
	|	type_exp
	;

type_exp:	type
			{ write_exp_elt_opcode (OP_TYPE);
			  write_exp_elt_type ($1);
			  write_exp_elt_opcode (OP_TYPE); }
	;

exp     :       '(' exp ')'
			{ }
	;

exp	:	'*' exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_IND); }
	;

exp	:	'&' exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_ADDR); }
	;

exp	:	'-' exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_NEG); }
	;

exp	:	BOOL_NOT exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_LOGICAL_NOT); }
	;

exp	:	'~' exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_COMPLEMENT); }
	;

exp	:	SIZEOF exp       %prec UNARY
			{ write_exp_elt_opcode (UNOP_SIZEOF); }
	;

/* A name with arguments in parentheses: a call, a subscript or a
   substring, told apart when the expression is evaluated.  */
exp	:	exp '('
			{ start_arglist (); }
		arglist ')'
			{ write_exp_elt_opcode (OP_F77_CALL_OR_SUBSCRIPT);
			  write_exp_elt_longcst ((LONGEST) end_arglist ());
			  write_exp_elt_opcode (OP_F77_CALL_OR_SUBSCRIPT); }
	;

arglist	:
	;

arglist	:	exp
			{ arglist_len = 1; }
	;

arglist :      substring
                        { arglist_len = 2; }
	;

arglist	:	arglist ',' exp   %prec ABOVE_COMMA
			{ arglist_len++; }
	;

substring:	exp ':' exp   %prec ABOVE_COMMA
			{ }
	;

complexnum:     exp ',' exp
                	{ }
        ;

exp	:	'(' complexnum ')'
                	{ write_exp_elt_opcode (OP_COMPLEX_PAIR); }
	;

exp	:	'(' type ')' exp  %prec UNARY
			{ write_exp_elt_opcode (UNOP_CAST);
			  write_exp_elt_type ($2);
			  write_exp_elt_opcode (UNOP_CAST); }
	;

/* Binary operators in order of decreasing precedence.  */

exp	:	exp '@' exp
			{ write_exp_elt_opcode (BINOP_REPEAT); }
	;

exp	:	exp '*' exp
			{ write_exp_elt_opcode (BINOP_MUL); }
	;

exp	:	exp '/' exp
			{ write_exp_elt_opcode (BINOP_DIV); }
	;

exp	:	exp '%' exp
			{ write_exp_elt_opcode (BINOP_REM); }
	;

exp	:	exp '+' exp
			{ write_exp_elt_opcode (BINOP_ADD); }
	;

exp	:	exp '-' exp
			{ write_exp_elt_opcode (BINOP_SUB); }
	;

exp	:	exp LSH exp
			{ write_exp_elt_opcode (BINOP_LSH); }
	;

exp	:	exp RSH exp
			{ write_exp_elt_opcode (BINOP_RSH); }
	;

exp	:	exp EQUAL exp
			{ write_exp_elt_opcode (BINOP_EQUAL); }
	;

exp	:	exp NOTEQUAL exp
			{ write_exp_elt_opcode (BINOP_NOTEQUAL); }
	;

exp	:	exp LEQ exp
			{ write_exp_elt_opcode (BINOP_LEQ); }
	;

exp	:	exp GEQ exp
			{ write_exp_elt_opcode (BINOP_GEQ); }
	;

exp	:	exp LESSTHAN exp
			{ write_exp_elt_opcode (BINOP_LESS); }
	;

exp	:	exp GREATERTHAN exp
			{ write_exp_elt_opcode (BINOP_GTR); }
	;

exp	:	exp '&' exp
			{ write_exp_elt_opcode (BINOP_BITWISE_AND); }
	;

exp	:	exp '^' exp
			{ write_exp_elt_opcode (BINOP_BITWISE_XOR); }
	;

exp	:	exp '|' exp
			{ write_exp_elt_opcode (BINOP_BITWISE_IOR); }
	;

exp     :       exp BOOL_AND exp
			{ write_exp_elt_opcode (BINOP_LOGICAL_AND); }
	;

exp	:	exp BOOL_OR exp
			{ write_exp_elt_opcode (BINOP_LOGICAL_OR); }
	;

exp	:	exp '=' exp
			{ write_exp_elt_opcode (BINOP_ASSIGN); }
	;

exp	:	exp ASSIGN_MODIFY exp
			{ write_exp_elt_opcode (BINOP_ASSIGN_MODIFY);
			  write_exp_elt_opcode ($2);
			  write_exp_elt_opcode (BINOP_ASSIGN_MODIFY); }
	;

exp	:	INT
			{ write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type ($1.type);
			  write_exp_elt_longcst ((LONGEST)($1.val));
			  write_exp_elt_opcode (OP_LONG); }
	;

exp	:	NAME_OR_INT
			{ YYSTYPE val;
			  f77_parse_number ($1.stoken.ptr, $1.stoken.length, 0, &val);
			  write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type (val.typed_val.type);
			  write_exp_elt_longcst ((LONGEST)val.typed_val.val);
			  write_exp_elt_opcode (OP_LONG); }
	;

exp	:	FLOAT
			{ write_exp_elt_opcode (OP_DOUBLE);
			  write_exp_elt_type (builtin_type_f_real_s8);
			  write_exp_elt_dblcst ($1);
			  write_exp_elt_opcode (OP_DOUBLE); }
	;

exp	:	variable
	;

exp	:	VARIABLE
	;

exp	:	SIZEOF '(' type ')'	%prec UNARY
			{ write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type (builtin_type_f_integer);
			  write_exp_elt_longcst ((LONGEST) TYPE_LENGTH (check_typedef ($3)));
			  write_exp_elt_opcode (OP_LONG); }
	;

exp     :       BOOLEAN_LITERAL
			{ write_exp_elt_opcode (OP_BOOL);
			  write_exp_elt_longcst ((LONGEST) $1);
			  write_exp_elt_opcode (OP_BOOL);
			}
        ;

exp	:	STRING_LITERAL
			{
			  write_exp_elt_opcode (OP_STRING);
			  write_exp_string ($1);
			  write_exp_elt_opcode (OP_STRING);
			}
	;

variable:	name_not_typename
			{ struct symbol *sym = $1.sym;

			  if (sym)
			    {
			      if (symbol_read_needs_frame (sym))
				{
				  if (innermost_block == 0
				      || contained_in (block_found, innermost_block))
				    innermost_block = block_found;
				}
			      write_exp_elt_opcode (OP_VAR_VALUE);
			      write_exp_elt_block (NULL);
			      write_exp_elt_sym (sym);
			      write_exp_elt_opcode (OP_VAR_VALUE);
			    }
			  else
			    {
			      const char *arg = copy_name ($1.stoken);
			      struct minimal_symbol *msymbol
				= lookup_minimal_symbol (arg, NULL, NULL);
			      if (msymbol != NULL)
				write_exp_msymbol (msymbol,
						   lookup_function_type (builtin_type_int),
						   builtin_type_int);
			      else if (!have_full_symbols () && !have_partial_symbols ())
				error ("No symbol table is loaded.  Use the \"file\" command.");
			      else
				error ("No symbol \"%s\" in current context.", arg);
			    }
			}
	;


type    :       ptype
        ;

ptype	:	typebase
	|	typebase abs_decl
			{ $$ = f_follow_types ($1); }
	;

abs_decl:	'*'
			{ push_type (tp_pointer); $$ = 0; }
	|	'*' abs_decl
			{ push_type (tp_pointer); $$ = $2; }
	|	'&'
			{ push_type (tp_reference); $$ = 0; }
	|	'&' abs_decl
			{ push_type (tp_reference); $$ = $2; }
	|	direct_abs_decl
	;

direct_abs_decl: '(' abs_decl ')'
			{ $$ = $2; }
	| 	direct_abs_decl func_mod
			{ push_type (tp_function); }
	|	func_mod
			{ push_type (tp_function); }
	;

func_mod:	'(' ')'
			{ $$ = 0; }
	|	'(' nonempty_typelist ')'
			{ xfree ($2); $$ = 0; }
	;

typebase  /* Implements (approximately): (type-qualifier)* type-specifier */
	:	TYPENAME
			{ $$ = $1.type; }
	|	INT_KEYWORD
			{ $$ = builtin_type_f_integer; }
	|	INT_S2_KEYWORD
			{ $$ = builtin_type_f_integer_s2; }
	|	CHARACTER
			{ $$ = builtin_type_f_character; }
	|	LOGICAL_KEYWORD
			{ $$ = builtin_type_f_logical;}
	|	LOGICAL_S2_KEYWORD
			{ $$ = builtin_type_f_logical_s2;}
	|	LOGICAL_S1_KEYWORD
			{ $$ = builtin_type_f_logical_s1;}
	|	REAL_KEYWORD
			{ $$ = builtin_type_f_real;}
	|       REAL_S8_KEYWORD
			{ $$ = builtin_type_f_real_s8;}
	|	REAL_S16_KEYWORD
			{ $$ = builtin_type_f_real_s16;}
	|	COMPLEX_S8_KEYWORD
			{ $$ = builtin_type_f_complex_s8;}
	|	COMPLEX_S16_KEYWORD
			{ $$ = builtin_type_f_complex_s16;}
	|	COMPLEX_S32_KEYWORD
			{ $$ = builtin_type_f_complex_s32;}
	;

nonempty_typelist
	:	type
		{ /* Slot 0 holds the count of the types that follow.  */
		  $$ = (struct type **) xmalloc (sizeof (struct type *) * 2);
		  $$[0] = (struct type *) (uintptr_t) 1;
		  $$[1] = $1;
		}
	|	nonempty_typelist ',' type
		{ uintptr_t n = (uintptr_t) $1[0] + 1;
		  $$ = (struct type **) xrealloc ($1, sizeof (struct type *) * (n + 1));
		  $$[0] = (struct type *) n;
		  $$[n] = $3;
		}
	;

name_not_typename :	NAME
	;

%%

/* The type of the declarator pieces on the type stack applied to
   FOLLOW_TYPE.  An array piece of size N is an array indexed 0 to N-1 (a
   pointer when N is -1); qualifiers are not Fortran and are ignored.  */
static struct type *
f_follow_types (struct type *follow_type)
{
  for (;;)
    switch (pop_type ())
      {
      case tp_end:
	return follow_type;
      case tp_pointer:
	follow_type = lookup_pointer_type (follow_type);
	break;
      case tp_reference:
	follow_type = lookup_reference_type (follow_type);
	break;
      case tp_array:
	{
	  int array_size = pop_type_int ();
	  if (array_size != -1)
	    {
	      struct type *range
		= create_range_type (NULL, builtin_type_f_integer, 0, array_size - 1);
	      follow_type = create_array_type (NULL, follow_type, range);
	    }
	  else
	    follow_type = lookup_pointer_type (follow_type);
	}
	break;
      case tp_function:
	follow_type = lookup_function_type (follow_type);
	break;
      default:
	break;
      }
}

/* Converts the number of LEN characters at P (a real when PARSED_FLOAT)
   into *PUTITHERE; returns its token, or ERROR.  */

static int
f77_parse_number (const char *p, int len, int parsed_float, YYSTYPE *putithere)
{
  if (parsed_float)
    {
      /* D exponents are E exponents to the C library.  */
      std::string text (p, len);
      for (char &c : text)
	if (c == 'd' || c == 'D')
	  c = 'e';
      putithere->dval = strtold (text.c_str (), NULL);
      return FLOAT;
    }

  ULONGEST n = 0, prevn = 0;
  int base = input_radix;
  int unsigned_p = 0;
  int long_p = 0;

  /* Base-switching prefixes 0x, 0t, 0d, and a leading 0 for octal.  */
  if (len > 0 && p[0] == '0')
    {
      if (len > 2 && (p[1] == 'x' || p[1] == 'X'))
	{
	  p += 2;
	  len -= 2;
	  base = 16;
	}
      else if (len > 2 && (p[1] == 't' || p[1] == 'T' || p[1] == 'd' || p[1] == 'D'))
	{
	  p += 2;
	  len -= 2;
	  base = 10;
	}
      else
	base = 8;
    }

  for (int i = 0; i < len; i++)
    {
      int c = p[i];
      if (c >= 'A' && c <= 'Z')
	c += 'a' - 'A';
      if (i == len - 1 && (c == 'l' || c == 'u'))
	{
	  if (c == 'l')
	    long_p = 1;
	  else
	    unsigned_p = 1;
	  break;
	}
      int digit;
      if (c >= '0' && c <= '9')
	digit = c - '0';
      else if (c >= 'a' && c <= 'f')
	digit = c - 'a' + 10;
      else
	return ERROR;
      if (digit >= base)
	return ERROR;
      n = n * base + digit;

      /* A value that does not grow has wrapped: the number is taken as
	 unsigned, and a wrap of its low 32 bits is reported under range
	 checking.  */
      if (n <= prevn && n != 0)
	unsigned_p = 1;
      if (range_check != range_check_off && n != 0 && unsigned_p
	  && (unsigned int) prevn >= (unsigned int) n)
	range_error ("Overflow on numeric constant.");
      prevn = n;
    }

  int int_bit = kivarch_int_bit (current_kivarch);
  int long_bit = kivarch_long_bit (current_kivarch);
  ULONGEST high_bit;
  struct type *signed_type, *unsigned_type;
  if (long_p || (int_bit != long_bit && int_bit < 64 && (n >> int_bit) != 0))
    {
      high_bit = ((ULONGEST) 1) << (long_bit - 1);
      unsigned_type = builtin_type_unsigned_long;
      signed_type = builtin_type_long;
    }
  else
    {
      high_bit = ((ULONGEST) 1) << (int_bit - 1);
      unsigned_type = builtin_type_unsigned_int;
      signed_type = builtin_type_int;
    }

  putithere->typed_val.val = (LONGEST) n;
  putithere->typed_val.type = (unsigned_p || (n & high_bit)) ? unsigned_type : signed_type;
  return INT;
}

struct token
{
  const char *oper;
  int token;
  enum exp_opcode opcode;
};

/* The logical literals, then the dotted operators; each is tried in turn
   as a prefix of the input (case matters).  */
static const struct token boolean_values[] =
{
  { ".true.", 1, OP_NULL },
  { ".TRUE.", 1, OP_NULL },
  { ".false.", 0, OP_NULL },
  { ".FALSE.", 0, OP_NULL },
};

static const struct token dot_ops[] =
{
  { ".and.", BOOL_AND, BINOP_END },
  { ".AND.", BOOL_AND, BINOP_END },
  { ".or.", BOOL_OR, BINOP_END },
  { ".OR.", BOOL_OR, BINOP_END },
  { ".not.", BOOL_NOT, BINOP_END },
  { ".NOT.", BOOL_NOT, BINOP_END },
  { ".eq.", EQUAL, BINOP_END },
  { ".EQ.", EQUAL, BINOP_END },
  { ".eqv.", EQUAL, BINOP_END },
  { ".NEQV.", NOTEQUAL, BINOP_END },
  { ".neqv.", NOTEQUAL, BINOP_END },
  { ".EQV.", EQUAL, BINOP_END },
  { ".ne.", NOTEQUAL, BINOP_END },
  { ".NE.", NOTEQUAL, BINOP_END },
  { ".le.", LEQ, BINOP_END },
  { ".LE.", LEQ, BINOP_END },
  { ".ge.", GEQ, BINOP_END },
  { ".GE.", GEQ, BINOP_END },
  { ".gt.", GREATERTHAN, BINOP_END },
  { ".GT.", GREATERTHAN, BINOP_END },
  { ".lt.", LESSTHAN, BINOP_END },
  { ".LT.", LESSTHAN, BINOP_END },
};

/* The type keywords and sizeof, tried in this order as prefixes of a
   name: the longer spellings come first.  */
static const struct token f77_keywords[] =
{
  { "complex_16", COMPLEX_S16_KEYWORD, BINOP_END },
  { "complex_32", COMPLEX_S32_KEYWORD, BINOP_END },
  { "character", CHARACTER, BINOP_END },
  { "integer_2", INT_S2_KEYWORD, BINOP_END },
  { "logical_1", LOGICAL_S1_KEYWORD, BINOP_END },
  { "logical_2", LOGICAL_S2_KEYWORD, BINOP_END },
  { "complex_8", COMPLEX_S8_KEYWORD, BINOP_END },
  { "integer", INT_KEYWORD, BINOP_END },
  { "logical", LOGICAL_KEYWORD, BINOP_END },
  { "real_16", REAL_S16_KEYWORD, BINOP_END },
  { "complex", COMPLEX_S8_KEYWORD, BINOP_END },
  { "sizeof", SIZEOF, BINOP_END },
  { "real_8", REAL_S8_KEYWORD, BINOP_END },
  { "real", REAL_KEYWORD, BINOP_END },
};

/* The characters of the last string literal; kept between parses.  */
static std::string f77_string_buffer;

/* Reads the string literal whose opening tick is at START into the
   buffer; two ticks stand for one.  Returns the position after the
   closing tick, or null for an unterminated or empty literal.  */
static const char *
f77_match_string (const char *start)
{
  const char *p = start + 1;
  f77_string_buffer.clear ();
  for (;;)
    {
      if (*p == '\0')
	return NULL;
      if (*p == '\'')
	{
	  if (p[1] == '\'')
	    {
	      f77_string_buffer.push_back ('\'');
	      p += 2;
	      continue;
	    }
	  break;
	}
      f77_string_buffer.push_back (*p++);
    }
  if (f77_string_buffer.empty ())
    return NULL;
  return p + 1;
}

static int
f77_lex (void)
{
  int c;
  const char *tokstart;

 retry:
  prev_lexptr = lexptr;
  tokstart = lexptr;

  if (*lexptr == '.')
    {
      for (const struct token &t : boolean_values)
	if (strncmp (tokstart, t.oper, strlen (t.oper)) == 0)
	  {
	    lexptr += strlen (t.oper);
	    f_lval.lval = t.token;
	    return BOOLEAN_LITERAL;
	  }
      for (const struct token &t : dot_ops)
	if (strncmp (tokstart, t.oper, strlen (t.oper)) == 0)
	  {
	    lexptr += strlen (t.oper);
	    f_lval.opcode = t.opcode;
	    return t.token;
	  }
    }

  switch (c = (unsigned char) *tokstart)
    {
    case 0:
      return 0;

    case ' ':
    case '\t':
    case '\n':
      lexptr++;
      goto retry;

    case '\'':
      {
	const char *after = f77_match_string (tokstart);
	if (after == NULL)
	  error ("Invalid character '%c' in expression.", c);
	lexptr = after;
	f_lval.sval.ptr = f77_string_buffer.c_str ();
	f_lval.sval.length = (int) f77_string_buffer.size ();
	return STRING_LITERAL;
      }

    case '(':
      paren_depth++;
      lexptr++;
      return c;

    case ')':
      if (paren_depth == 0)
	return 0;
      paren_depth--;
      lexptr++;
      return c;

    case ',':
      if (comma_terminates && paren_depth == 0)
	return 0;
      lexptr++;
      return c;

    case '.':
      /* Might be a floating point number.  */
      if (lexptr[1] < '0' || lexptr[1] > '9')
	{
	  lexptr++;
	  return c;
	}
      [[fallthrough]];

    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      {
	/* It's a number.  */
	int got_dot = 0, got_e = 0, got_d = 0, toktype;
	const char *p = tokstart;
	int hex = input_radix > 10;

	if (c == '0' && (p[1] == 'x' || p[1] == 'X'))
	  {
	    p += 2;
	    hex = 1;
	  }
	else if (c == '0' && (p[1] == 't' || p[1] == 'T' || p[1] == 'd' || p[1] == 'D'))
	  {
	    p += 2;
	    hex = 0;
	  }

	for (;; ++p)
	  {
	    if (!hex && !got_e && (*p == 'e' || *p == 'E'))
	      got_dot = got_e = 1;
	    else if (!hex && !got_d && (*p == 'd' || *p == 'D'))
	      got_dot = got_d = 1;
	    else if (!hex && !got_dot && *p == '.')
	      got_dot = 1;
	    else if (p > tokstart
		     && ((got_e && (p[-1] == 'e' || p[-1] == 'E'))
			 || (got_d && (p[-1] == 'd' || p[-1] == 'D')))
		     && (*p == '-' || *p == '+'))
	      /* The sign of the exponent.  */
	      continue;
	    else if ((*p < '0' || *p > '9')
		     && (*p < 'a' || *p > 'z')
		     && (*p < 'A' || *p > 'Z'))
	      break;
	  }
	toktype = f77_parse_number (tokstart, (int) (p - tokstart),
				    got_dot | got_e | got_d, &f_lval);
	if (toktype == ERROR)
	  {
	    std::string err_copy (tokstart, p - tokstart);
	    error ("Invalid number \"%s\".", err_copy.c_str ());
	  }
	lexptr = p;
	return toktype;
      }

    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '|':
    case '&':
    case '^':
    case '~':
    case '!':
    case '@':
    case '<':
    case '>':
    case '[':
    case ']':
    case '?':
    case ':':
    case '=':
    case '{':
    case '}':
      lexptr++;
      return c;
    }

  if (!(c == '_' || c == '$'
	|| (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
    /* We must have come across a bad character (e.g. ';').  */
    error ("Invalid character '%c' in expression.", c);

  int namelen = 0;
  for (c = tokstart[namelen];
       (c == '_' || c == '$' || (c >= '0' && c <= '9')
	|| (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
       c = tokstart[++namelen])
    ;

  /* The token "if" terminates the expression and is NOT removed from the
     input stream.  */
  if (namelen == 2 && tokstart[0] == 'i' && tokstart[1] == 'f')
    return 0;
  /* So does "thread N" after a breakpoint's condition.  */
  if (thread_clause_at (tokstart, namelen))
    return 0;

  lexptr += namelen;

  for (const struct token &k : f77_keywords)
    if (strncmp (tokstart, k.oper, strlen (k.oper)) == 0)
      {
	f_lval.opcode = k.opcode;
	return k.token;
      }

  f_lval.sval.ptr = tokstart;
  f_lval.sval.length = namelen;

  if (*tokstart == '$')
    {
      write_dollar_variable (f_lval.sval);
      return VARIABLE;
    }

  /* Symbols: a typedef names a type; so does one of the language's
     primitive types.  */
  {
    struct token_text tok = { tokstart, namelen };
    const char *name = copy_name (tok);
    int is_a_field_of_this = 0;
    struct symbol *sym
      = lookup_symbol (name, expression_context_block, DOMAIN_VAR,
		       current_language->language == language_cplus
		       ? &is_a_field_of_this : NULL,
		       NULL);
    if (sym && SYMBOL_CLASS (sym) == LOC_TYPE_NAME)
      {
	f_lval.tsym.type = SYMBOL_TYPE (sym);
	f_lval.tsym.stoken = tok;
	return TYPENAME;
      }
    struct type *prim
      = language_lookup_primitive_type_by_name (current_language, current_kivarch, name);
    if (prim != NULL)
      {
	f_lval.tsym.type = prim;
	f_lval.tsym.stoken = tok;
	return TYPENAME;
      }

    /* A name that is not a symbol and reads as a number in the input
       radix is one.  */
    if (!sym
	&& ((tokstart[0] >= 'a' && tokstart[0] < 'a' + (long long) input_radix - 10)
	    || (tokstart[0] >= 'A' && tokstart[0] < 'A' + (long long) input_radix - 10)))
      {
	YYSTYPE newlval;
	if (f77_parse_number (tokstart, namelen, 0, &newlval) == INT)
	  {
	    f_lval.ssym.sym = NULL;
	    f_lval.ssym.is_a_field_of_this = 0;
	    f_lval.ssym.stoken = tok;
	    return NAME_OR_INT;
	  }
      }

    f_lval.ssym.sym = sym;
    f_lval.ssym.is_a_field_of_this = is_a_field_of_this;
    f_lval.ssym.stoken = tok;
    return NAME;
  }
}

static int
f_lex (void)
{
  return f77_lex ();
}

void
f_error (const char *msg)
{
  if (prev_lexptr)
    lexptr = prev_lexptr;

  error ("A %s in expression, near `%s'.", (msg ? msg : "error"), lexptr);
}
