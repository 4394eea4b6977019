/* The Modula-2 expression parser: an LALR(1) grammar whose actions write
   postfix expression elements, and its lexer, with the H, B and C number
   suffixes and the upper-case keywords of the language's built-in
   procedures.  Generated into m2-exp.cc by bison.  */

%{
#include <cstdlib>
#include <cstring>
#include <string>

#include "debugger/base/kivarch.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/lang/m2/m2-lang.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/values/valprint.h"

#define YYMAXDEPTH 10000
#define YYINITDEPTH 200
/* Bison's own messages, in this parser's words.  */
#define YY_(msg) m2_parser_message (msg)
static const char *m2_parser_message (const char *msg)
{
  return strcmp (msg, "memory exhausted") == 0 ? "parser stack overflow" : msg;
}
#define YYFPRINTF parser_fprintf
#define YYMALLOC xmalloc
#define YYFREE xfree

static int m2_lex (void);

/* The sign of the number being read: -1 while the operand of a unary
   minus is read, which makes integer literals INTEGERs rather than
   CARDINALs.  */
static int number_sign = 1;
%}

%define api.prefix {m2_}
%define parse.error simple

%union
  {
    LONGEST lval;
    ULONGEST ulval;
    DOUBLEST dval;
    struct symbol *sym;
    struct type *tval;
    struct token_text sval;
    int voidval;
    const struct block *bval;
    enum exp_opcode opcode;
    struct internalvar *ivar;
    struct type **tvec;
    int *ivec;
  }

%type <voidval> exp type_exp start set
%type <voidval> variable
%type <tval> type
%type <bval> block
%type <sym> fblock

%token <lval> INT HEX ERROR
%token <ulval> UINT M2_TRUE M2_FALSE CHAR
%token <dval> FLOAT

/* Both NAME and TYPENAME tokens represent symbols in the input, and both
   convey their data as strings; the lexer decides which by looking the
   name up.  */
%token <sval> STRING
%token <sval> NAME BLOCKNAME IDENT VARNAME
%token <sval> TYPENAME

%token SIZE CAP ORD HIGH ABS MIN_FUNC MAX_FUNC FLOAT_FUNC VAL CHR ODD TRUNC
%token INC DEC INCL EXCL

/* The debugger's scope operator */
%token COLONCOLON

%token <voidval> INTERNAL_VAR

/* M2 tokens */
%left ','
%left ABOVE_COMMA
%nonassoc ASSIGN
%left '<' '>' LEQ GEQ '=' NOTEQUAL '#' IN
%left OROR
%left LOGICAL_AND '&'
%left '@'
%left '+' '-'
%left '*' '/' DIV MOD
%right UNARY
%right '^' DOT '[' '('
%right NOT '~'
%left COLONCOLON QID
/* This is not an actual token ; it is used for precedence.
%right QID
*/


%%

start   :	exp
	|	type_exp
	;

type_exp:	type
		{ write_exp_elt_opcode(OP_TYPE);
		  write_exp_elt_type($1);
		  write_exp_elt_opcode(OP_TYPE);
		}
	;

/* Expressions */

exp     :       exp '^'
                        { write_exp_elt_opcode (UNOP_IND); }
	;

exp	:	'-'
			{ number_sign = -1; }
		exp    %prec UNARY
			{ number_sign = 1;
			  write_exp_elt_opcode (UNOP_NEG); }
	;

exp	:	'+' exp    %prec UNARY
		{ write_exp_elt_opcode(UNOP_PLUS); }
	;

exp	:	not_exp exp %prec UNARY
			{ write_exp_elt_opcode (UNOP_LOGICAL_NOT); }
	;

not_exp	:	NOT
	|	'~'
	;

exp	:	CAP '(' exp ')'
			{ write_exp_elt_opcode (UNOP_CAP); }
	;

exp	:	ORD '(' exp ')'
			{ write_exp_elt_opcode (UNOP_ORD); }
	;

exp	:	ABS '(' exp ')'
			{ write_exp_elt_opcode (UNOP_ABS); }
	;

exp	: 	HIGH '(' exp ')'
			{ write_exp_elt_opcode (UNOP_HIGH); }
	;

exp 	:	MIN_FUNC '(' type ')'
			{ write_exp_elt_opcode (UNOP_MIN);
			  write_exp_elt_type ($3);
			  write_exp_elt_opcode (UNOP_MIN); }
	;

exp	: 	MAX_FUNC '(' type ')'
			{ write_exp_elt_opcode (UNOP_MAX);
			  write_exp_elt_type ($3);
			  write_exp_elt_opcode (UNOP_MAX); }
	;

exp	:	FLOAT_FUNC '(' exp ')'
			{ write_exp_elt_opcode (UNOP_FLOAT); }
	;

exp	:	VAL '(' type ',' exp ')'
			{ write_exp_elt_opcode (BINOP_VAL);
			  write_exp_elt_type ($3);
			  write_exp_elt_opcode (BINOP_VAL); }
	;

exp	:	CHR '(' exp ')'
			{ write_exp_elt_opcode (UNOP_CHR); }
	;

exp	:	ODD '(' exp ')'
			{ write_exp_elt_opcode (UNOP_ODD); }
	;

exp	:	TRUNC '(' exp ')'
			{ write_exp_elt_opcode (UNOP_TRUNC); }
	;

exp	:	SIZE exp       %prec UNARY
			{ write_exp_elt_opcode (UNOP_SIZEOF); }
	;


exp	:	INC '(' exp ')'
			{ write_exp_elt_opcode(UNOP_PREINCREMENT); }
	;

exp	:	INC '(' exp ',' exp ')'
			{ write_exp_elt_opcode(BINOP_ASSIGN_MODIFY);
			  write_exp_elt_opcode(BINOP_ADD);
			  write_exp_elt_opcode(BINOP_ASSIGN_MODIFY); }
	;

exp	:	DEC '(' exp ')'
			{ write_exp_elt_opcode(UNOP_PREDECREMENT);}
	;

exp	:	DEC '(' exp ',' exp ')'
			{ write_exp_elt_opcode(BINOP_ASSIGN_MODIFY);
			  write_exp_elt_opcode(BINOP_SUB);
			  write_exp_elt_opcode(BINOP_ASSIGN_MODIFY); }
	;

exp	:	exp DOT NAME
			{ write_exp_elt_opcode (STRUCTOP_STRUCT);
			  write_exp_string ($3);
			  write_exp_elt_opcode (STRUCTOP_STRUCT); }
	;

exp	:	set
	;

exp	:	exp IN set
			{ error("Sets are not implemented.");}
	;

exp	:	INCL '(' exp ',' exp ')'
			{ error("Sets are not implemented.");}
	;

exp	:	EXCL '(' exp ',' exp ')'
			{ error("Sets are not implemented.");}
	;

set	:	'{' arglist '}'
			{ error("Sets are not implemented.");}
	|	type '{' arglist '}'
			{ error("Sets are not implemented.");}
	;


/* Modula-2 array subscript notation [a,b,c...] */
exp     :       exp '['
                        /* This function just saves the number of arguments
			   that follow in the list.  It is *not* specific to
			   function types */
                        { start_arglist(); }
                non_empty_arglist ']'  %prec DOT
                        { write_exp_elt_opcode (MULTI_SUBSCRIPT);
			  write_exp_elt_longcst ((LONGEST) end_arglist());
			  write_exp_elt_opcode (MULTI_SUBSCRIPT); }
        ;

exp	:	exp '('
			/* This is to save the value of arglist_len
			   being accumulated by an outer function call.  */
			{ start_arglist (); }
		arglist ')'	%prec DOT
			{ write_exp_elt_opcode (OP_FUNCALL);
			  write_exp_elt_longcst ((LONGEST) end_arglist ());
			  write_exp_elt_opcode (OP_FUNCALL); }
	;

arglist	:
	;

arglist	:	exp
			{ arglist_len = 1; }
	;

arglist	:	arglist ',' exp   %prec ABOVE_COMMA
			{ arglist_len++; }
	;

non_empty_arglist
        :       exp
                        { arglist_len = 1; }
	;

non_empty_arglist
        :       non_empty_arglist ',' exp %prec ABOVE_COMMA
     	       	    	{ arglist_len++; }
	;

/* The debugger's own construct */
exp	:	'{' type '}' exp  %prec UNARY
			{ write_exp_elt_opcode (UNOP_MEMVAL);
			  write_exp_elt_type ($2);
			  write_exp_elt_opcode (UNOP_MEMVAL); }
	;

exp     :       type '(' exp ')' %prec UNARY
                        { write_exp_elt_opcode (UNOP_CAST);
			  write_exp_elt_type ($1);
			  write_exp_elt_opcode (UNOP_CAST); }
	;

exp	:	'(' exp ')'
			{ }
	;

/* Binary operators in order of decreasing precedence.  Note that some
   of these operators are overloaded!  (ie. sets) */

/* The debugger's own construct */
exp	:	exp '@' exp
			{ write_exp_elt_opcode (BINOP_REPEAT); }
	;

exp	:	exp '*' exp
			{ write_exp_elt_opcode (BINOP_MUL); }
	;

exp	:	exp '/' exp
			{ write_exp_elt_opcode (BINOP_DIV); }
	;

exp     :       exp DIV exp
                        { write_exp_elt_opcode (BINOP_INTDIV); }
        ;

exp	:	exp MOD exp
			{ write_exp_elt_opcode (BINOP_REM); }
	;

exp	:	exp '+' exp
			{ write_exp_elt_opcode (BINOP_ADD); }
	;

exp	:	exp '-' exp
			{ write_exp_elt_opcode (BINOP_SUB); }
	;

exp	:	exp '=' exp
			{ write_exp_elt_opcode (BINOP_EQUAL); }
	;

exp	:	exp NOTEQUAL exp
			{ write_exp_elt_opcode (BINOP_NOTEQUAL); }
        |       exp '#' exp
                        { write_exp_elt_opcode (BINOP_NOTEQUAL); }
	;

exp	:	exp LEQ exp
			{ write_exp_elt_opcode (BINOP_LEQ); }
	;

exp	:	exp GEQ exp
			{ write_exp_elt_opcode (BINOP_GEQ); }
	;

exp	:	exp '<' exp
			{ write_exp_elt_opcode (BINOP_LESS); }
	;

exp	:	exp '>' exp
			{ write_exp_elt_opcode (BINOP_GTR); }
	;

exp	:	exp LOGICAL_AND exp
			{ write_exp_elt_opcode (BINOP_LOGICAL_AND); }
	;

exp	:	exp OROR exp
			{ write_exp_elt_opcode (BINOP_LOGICAL_OR); }
	;

exp	:	exp ASSIGN exp
			{ write_exp_elt_opcode (BINOP_ASSIGN); }
	;


/* Constants */

exp	:	M2_TRUE
			{ write_exp_elt_opcode (OP_BOOL);
			  write_exp_elt_longcst ((LONGEST) $1);
			  write_exp_elt_opcode (OP_BOOL); }
	;

exp	:	M2_FALSE
			{ write_exp_elt_opcode (OP_BOOL);
			  write_exp_elt_longcst ((LONGEST) $1);
			  write_exp_elt_opcode (OP_BOOL); }
	;

exp	:	INT
			{ write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type (builtin_type_m2_int);
			  write_exp_elt_longcst ((LONGEST) $1);
			  write_exp_elt_opcode (OP_LONG); }
	;

exp	:	UINT
			{
			  write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type (builtin_type_m2_card);
			  write_exp_elt_longcst ((LONGEST) $1);
			  write_exp_elt_opcode (OP_LONG);
			}
	;

exp	:	CHAR
			{ write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type (builtin_type_m2_char);
			  write_exp_elt_longcst ((LONGEST) $1);
			  write_exp_elt_opcode (OP_LONG); }
	;


exp	:	FLOAT
			{ write_exp_elt_opcode (OP_DOUBLE);
			  write_exp_elt_type (builtin_type_m2_real);
			  write_exp_elt_dblcst ($1);
			  write_exp_elt_opcode (OP_DOUBLE); }
	;

exp	:	variable
	;

exp	:	SIZE '(' type ')'	%prec UNARY
			{ write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type (builtin_type_int);
			  write_exp_elt_longcst ((LONGEST) TYPE_LENGTH ($3));
			  write_exp_elt_opcode (OP_LONG); }
	;

exp	:	STRING
			{ write_exp_elt_opcode (OP_M2_STRING);
			  write_exp_string ($1);
			  write_exp_elt_opcode (OP_M2_STRING); }
	;

/* This will be used for extensions later.  Like adding modules.  */
block	:	fblock
			{ $$ = SYMBOL_BLOCK_VALUE($1); }
	;

fblock	:	BLOCKNAME
			{ struct symbol *sym
			    = lookup_symbol (copy_name ($1), expression_context_block,
					     DOMAIN_VAR, 0, NULL);
			  $$ = sym;}
	;


/* The debugger's scope operator */
fblock	:	block COLONCOLON BLOCKNAME
			{ struct symbol *tem
			    = lookup_symbol (copy_name ($3), $1,
					     DOMAIN_VAR, 0, NULL);
			  if (!tem || SYMBOL_CLASS (tem) != LOC_FUNCTION_BLOCK)
			    error ("No function \"%s\" in specified context.",
				   copy_name ($3));
			  $$ = tem;
			}
	;

/* Useful for assigning to PROCEDURE variables */
variable:	fblock
			{ write_exp_elt_opcode(OP_VAR_VALUE);
			  write_exp_elt_block (NULL);
			  write_exp_elt_sym ($1);
			  write_exp_elt_opcode (OP_VAR_VALUE); }
	;

/* A convenience ($foo) variable */
variable:	INTERNAL_VAR
	;

/* The debugger's scope operator */
variable:	block COLONCOLON NAME
			{ struct symbol *sym;
			  sym = lookup_symbol (copy_name ($3), $1,
					       DOMAIN_VAR, 0, NULL);
			  if (sym == 0)
			    error ("No symbol \"%s\" in specified context.",
				   copy_name ($3));

			  write_exp_elt_opcode (OP_VAR_VALUE);
			  /* block_found is set by lookup_symbol.  */
			  write_exp_elt_block (block_found);
			  write_exp_elt_sym (sym);
			  write_exp_elt_opcode (OP_VAR_VALUE); }
	;

/* Base case for variables.  */
variable:	NAME
			{ struct symbol *sym;
			  int is_a_field_of_this;

 			  sym = lookup_symbol (copy_name ($1),
					       expression_context_block,
					       DOMAIN_VAR,
					       &is_a_field_of_this,
					       NULL);
			  if (sym)
			    {
			      if (symbol_read_needs_frame (sym))
				{
				  if (innermost_block == 0 ||
				      contained_in (block_found,
						    innermost_block))
				    innermost_block = block_found;
				}

			      write_exp_elt_opcode (OP_VAR_VALUE);
			      write_exp_elt_block (NULL);
			      write_exp_elt_sym (sym);
			      write_exp_elt_opcode (OP_VAR_VALUE);
			    }
			  else
			    {
			      struct minimal_symbol *msymbol;
			      const char *arg = copy_name ($1);

			      msymbol =
				lookup_minimal_symbol (arg, NULL, NULL);
			      if (msymbol != NULL)
				write_exp_msymbol
				  (msymbol,
				   lookup_function_type (builtin_type_int),
				   builtin_type_int);
			      else if (!have_full_symbols () && !have_partial_symbols ())
				error ("No symbol table is loaded.  Use the \"symbol-file\" command.");
			      else
				error ("No symbol \"%s\" in current context.",
				       copy_name ($1));
			    }
			}
	;

type
	:	TYPENAME
			{ $$ = lookup_typename (copy_name ($1),
						expression_context_block, 0); }

	;

%%

/* Converts the number of OLEN characters at lexptr and advances past it:
   a last H makes it hexadecimal, B octal, C octal and a character code.
   Returns its token, or ERROR for a digit outside the base.  */

static int
parse_number (int olen)
{
  const char *p = lexptr;
  ULONGEST n = 0;
  ULONGEST prevn = 0;
  int base = input_radix;
  int len = olen;
  int ischar = 0;
  int unsigned_p = number_sign == 1 ? 1 : 0;

  if (p[len - 1] == 'H')
    {
      base = 16;
      len--;
    }
  else if (p[len - 1] == 'C' || p[len - 1] == 'B')
    {
      base = 8;
      ischar = p[len - 1] == 'C';
      len--;
    }

  for (int c = 0; c < len; c++)
    {
      if (p[c] == '.' && base == 10)
	{
	  /* It's a float since it contains a point.  */
	  std::string text (p, olen);
	  m2_lval.dval = strtold (text.c_str (), NULL);
	  lexptr += olen;
	  return FLOAT;
	}
      if (p[c] == '.' && base != 10)
	error ("Floating point numbers must be base 10.");
      if (base == 10 && (p[c] < '0' || p[c] > '9'))
	error ("Invalid digit \'%c\' in number.", p[c]);
    }

  while (len-- > 0)
    {
      int c = *p++;
      int i;
      n *= base;
      if (base == 8 && (c == '8' || c == '9'))
	error ("Invalid digit \'%c\' in octal number.", c);
      if (c >= '0' && c <= '9')
	i = c - '0';
      else if (base == 16 && c >= 'A' && c <= 'F')
	i = c - 'A' + 10;
      else
	return ERROR;
      if (i >= base)
	return ERROR;
      n += i;
      /* Every significant digit must make the number grow: its low 32
	 bits for a CARDINAL, its negation shrink for an INTEGER.  */
      if (range_check != range_check_off && n != (ULONGEST) i && i)
	{
	  if ((unsigned_p && (unsigned int) prevn >= (unsigned int) n)
	      || (!unsigned_p && -(LONGEST) prevn <= -(LONGEST) n))
	    range_error ("Overflow on numeric constant.");
	}
      prevn = n;
    }

  lexptr += olen;
  if (ischar)
    {
      m2_lval.ulval = n;
      return CHAR;
    }
  if (unsigned_p)
    {
      m2_lval.ulval = n;
      return UINT;
    }
  m2_lval.lval = (LONGEST) n;
  return INT;
}


/* Some tokens */

static const struct
{
  char name[2];
  int token;
} tokentab2[] =
{
  { {'<', '>'},    NOTEQUAL 	},
  { {':', '='},    ASSIGN	},
  { {'<', '='},    LEQ	},
  { {'>', '='},    GEQ	},
  { {':', ':'},    COLONCOLON },
};

/* Some specific keywords */

struct keyword {
  const char *keyw;
  int token;
};

static const struct keyword keytab[] =
{
    {"OR" ,   OROR	 },
    {"IN",    IN         },/* Note space after IN */
    {"AND",   LOGICAL_AND},
    {"ABS",   ABS	 },
    {"CHR",   CHR	 },
    {"DEC",   DEC	 },
    {"NOT",   NOT	 },
    {"DIV",   DIV    	 },
    {"INC",   INC	 },
    {"MAX",   MAX_FUNC	 },
    {"MIN",   MIN_FUNC	 },
    {"MOD",   MOD	 },
    {"ODD",   ODD	 },
    {"CAP",   CAP	 },
    {"ORD",   ORD	 },
    {"VAL",   VAL	 },
    {"EXCL",  EXCL	 },
    {"HIGH",  HIGH       },
    {"INCL",  INCL	 },
    {"SIZE",  SIZE       },
    {"FLOAT", FLOAT_FUNC },
    {"TRUNC", TRUNC	 },
};


/* Read one token, getting characters through lexptr.  */

static int
m2_lex (void)
{
  int c;
  int namelen;
  const char *tokstart;
  char quote;

 retry:

  prev_lexptr = lexptr;

  tokstart = lexptr;


  /* See if it is a special token of length 2 */
  for (const auto &t : tokentab2)
    if (tokstart[0] == t.name[0] && tokstart[1] == t.name[1])
      {
	lexptr += 2;
	return t.token;
      }

  switch (c = (unsigned char) tokstart[0])
    {
    case 0:
      return 0;

    case ' ':
    case '\t':
    case '\n':
      lexptr++;
      goto retry;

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
      if (tokstart[1] >= '0' && tokstart[1] <= '9')
	break;			/* Falls into number code.  */
      else
	{
	  lexptr++;
	  return DOT;
	}

/* These are character tokens that appear as-is in the YACC grammar */
    case '+':
    case '-':
    case '*':
    case '/':
    case '^':
    case '<':
    case '>':
    case '[':
    case ']':
    case '=':
    case '{':
    case '}':
    case '#':
    case '@':
    case '~':
    case '&':
      lexptr++;
      return c;

    case '\'' :
    case '"':
      {
	quote = c;
	int count;
	for (count = 1; tokstart[count] != quote && tokstart[count] != '\0'; count++)
	  if (tokstart[count] == '\\')
	    {
	      /* An escape is skipped over: the character after the
		 backslash, and up to two more digits after a digit.  */
	      count++;
	      if (tokstart[count] >= '0' && tokstart[count] <= '9')
		{
		  int more = 0;
		  while (more < 2 && tokstart[count + 1] >= '0' && tokstart[count + 1] <= '9')
		    {
		      count++;
		      more++;
		    }
		}
	      else if (tokstart[count] == '\0')
		break;
	    }
	if (tokstart[count] == '\0')
	  error ("Unterminated string or character constant.");
	lexptr += count + 1;
	if (count == 2)	/* One character between the quotes.  */
	  {
	    m2_lval.ulval = (ULONGEST) (LONGEST) (signed char) tokstart[1];
	    return CHAR;
	  }
	m2_lval.sval.ptr = tokstart + 1;
	m2_lval.sval.length = count - 1;
	return STRING;
      }
    }

  /* Is it a number?  */
  /* Note:  We have already dealt with the case of the token '.'.
     See case '.' above.  */
  if ((c >= '0' && c <= '9'))
    {
      /* It's a number.  */
      int got_dot = 0, got_e = 0;
      const char *p = tokstart;
      int toktype;

      for (++p ;; ++p)
	{
	  if (!got_e && (*p == 'e' || *p == 'E'))
	    got_dot = got_e = 1;
	  else if (!got_dot && *p == '.')
	    got_dot = 1;
	  else if (got_e && (p[-1] == 'e' || p[-1] == 'E')
		   && (*p == '-' || *p == '+'))
	    /* This is the sign of the exponent, not the end of the
	       number.  */
	    continue;
	  else if ((*p < '0' || *p > '9') &&
		   (*p < 'A' || *p > 'F') &&
		   (*p != 'H'))  /* Modula-2 hexadecimal number */
	    break;
	}
	toktype = parse_number ((int) (p - tokstart));
        if (toktype == ERROR)
	  {
	    std::string err_copy (tokstart, p - tokstart);
	    error ("Invalid number \"%s\".", err_copy.c_str ());
	  }
	return toktype;
    }

  if (!(c == '_' || c == '$'
	|| (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
    /* We must have come across a bad character (e.g. ';').  */
    error ("Invalid character '%c' in expression.", c);

  /* It's a name.  See how long it is.  */
  namelen = 0;
  for (c = tokstart[namelen];
       (c == '_' || c == '$' || (c >= '0' && c <= '9')
	|| (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
       c = tokstart[++namelen])
    ;

  /* The token "if" terminates the expression and is NOT
     removed from the input stream.  */
  if (namelen == 2 && tokstart[0] == 'i' && tokstart[1] == 'f')
    {
      return 0;
    }
  /* So does "thread N" after a breakpoint's condition.  */
  if (thread_clause_at (tokstart, namelen))
    return 0;

  lexptr += namelen;

  /*  Lookup special keywords */
  for (const struct keyword &k : keytab)
    if (namelen == (int) strlen (k.keyw) && strncmp (tokstart, k.keyw, namelen) == 0)
      return k.token;

  m2_lval.sval.ptr = tokstart;
  m2_lval.sval.length = namelen;

  if (*tokstart == '$')
    {
      write_dollar_variable (m2_lval.sval);
      return INTERNAL_VAR;
    }

  /* Use token-type BLOCKNAME for symbols that happen to be defined as
     functions.  If this is not so, then ...
     Use token-type TYPENAME for symbols that happen to be defined
     currently as names of types; NAME for other symbols.
     The caller is not constrained to care about the distinction.  */
  {
    const char *tmp = copy_name (m2_lval.sval);
    struct symbol *sym;

    if (lookup_partial_symtab (tmp))
      return BLOCKNAME;
    sym = lookup_symbol (tmp, expression_context_block,
			 DOMAIN_VAR, 0, NULL);
    if (sym && SYMBOL_CLASS (sym) == LOC_FUNCTION_BLOCK)
      return BLOCKNAME;
    if (lookup_typename (copy_name (m2_lval.sval), expression_context_block, 1))
      return TYPENAME;

    if (sym)
      {
	switch (SYMBOL_CLASS (sym))
	  {
	  case LOC_STATIC:
	  case LOC_IN_REGISTER:
	  case LOC_ARGUMENT:
	  case LOC_REF_ARG:
	  case LOC_REG_ARGUMENT:
	  case LOC_REGPARM_ADDR:
	  case LOC_LOCAL:
	  case LOC_FRAME_ARGUMENT:
	  case LOC_CONSTANT:
	  case LOC_BASEREG:
	  case LOC_BASEREG_ARGUMENT:
	  case LOC_CONST_BYTES:
	  case LOC_OPTIMIZED_AWAY:
	  case LOC_COMPUTED_LOCATION:
	  case LOC_COMPUTED_ARGUMENT:
	    return NAME;

	  case LOC_TYPE_NAME:
	    return TYPENAME;

	  case LOC_FUNCTION_BLOCK:
	    return BLOCKNAME;

	  case LOC_UNDEFINED:
	    error ("internal:  Undefined class in m2lex()");

	  case LOC_CODE_LABEL:
	  case LOC_UNRESOLVED:
	    error ("internal:  Unforseen case in m2lex()");

	  default:
	    error ("unhandled token in m2lex()");
	  }
      }
    else
      {
	/* Built-in BOOLEAN type.  This is sort of a hack.  */
	if (strncmp (tokstart, "TRUE", 4) == 0)
	  {
	    m2_lval.ulval = 1;
	    return M2_TRUE;
	  }
	else if (strncmp (tokstart, "FALSE", 5) == 0)
	  {
	    m2_lval.ulval = 0;
	    return M2_FALSE;
	  }
      }

    /* Must be another type of name...  */
    return NAME;
  }
}

void
m2_error (const char *msg)
{
  if (prev_lexptr)
    lexptr = prev_lexptr;

  error ("A %s in expression, near `%s'.", (msg ? msg : "error"), lexptr);
}
