/* The Pascal expression parser: an LALR(1) grammar whose actions write
   postfix expression elements, and its lexer.  Besides the grammar it
   keeps the type of the expression read so far (the current type), so
   that the lexer knows a field name after "." and a subscript of a Pascal
   string reaches its characters.  Names are looked up as written, then in
   upper case (Free Pascal's spelling), then capitalised.  Generated into
   p-exp.cc by bison.  */

%{
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/command/completer.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/lang/pascal/p-lang.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"

#define YYMAXDEPTH 10000
#define YYINITDEPTH 200
/* Bison's own messages, in this parser's words.  */
#define YY_(msg) pascal_parser_message (msg)
static const char *pascal_parser_message (const char *msg)
{
  return strcmp (msg, "memory exhausted") == 0 ? "parser stack overflow" : msg;
}
#define YYFPRINTF parser_fprintf
#define YYMALLOC xmalloc
#define YYFREE xfree

static int pascal_lex (void);

/* The type of the expression read so far, or null; whether the lexer is
   to look the next name up as a field of it; and the current types
   saved while subscripts and argument lists are read.  */
static struct type *current_type;
static int search_field;
static std::vector<struct type *> current_type_stack;

static void push_current_type (void);
static void pop_current_type (void);
static void widen_innermost_block (void);
static void no_symbol_error (const char *name);
%}

%define api.prefix {pascal_}
%define parse.error simple

%union
  {
    LONGEST lval;
    struct {
      LONGEST val;
      struct type *type;
    } typed_val_int;
    struct {
      DOUBLEST dval;
      struct type *type;
    } typed_val_float;
    struct symbol *sym;
    struct type *tval;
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
    int voidval;
    const struct block *bval;
    enum exp_opcode opcode;
  }

%{
static int parse_number (const char *p, int len, int parsed_float, YYSTYPE *putithere);
%}

%type <voidval> exp exp1 type_exp start normal_start variable qualified_name
%type <tval> type typebase
%type <bval> block
%type <sval> name
%type <ssym> name_not_typename

%token <typed_val_int> INT
%token <typed_val_float> FLOAT
%token <sval> STRING
%token <sval> FIELDNAME
%token <ssym> NAME
%token <tsym> TYPENAME
%token <ssym> NAME_OR_INT
%token <ssym> BLOCKNAME

%token STRUCT CLASS SIZEOF COLONCOLON
%token ERROR

%token <voidval> VARIABLE
%token THIS
%token <lval> TRUEKEYWORD FALSEKEYWORD

%left ','
%left ABOVE_COMMA
%right ASSIGN
%left NOT
%left OR
%left XOR
%left ANDAND
%left '=' NOTEQUAL
%left '<' '>' LEQ GEQ
%left LSH RSH
%left '@'
%left '+' '-'
/* div and mod are multiplying operators, as in Pascal itself (and in the
   operator table that prints expressions back).  */
%left '*' '/' DIV MOD
%right UNARY INCREMENT DECREMENT
%right ARROW '.' '[' '('
%left '^'
%left COLONCOLON


%%

start   :	{ current_type = NULL;
		  search_field = 0;
		}
		normal_start {}
	;

normal_start	:
		exp1
	|	type_exp
	;

type_exp:	type
			{ write_exp_elt_opcode(OP_TYPE);
			  write_exp_elt_type($1);
			  write_exp_elt_opcode(OP_TYPE);
			  current_type = $1; } ;

/* Expressions, including the comma operator.  */
exp1	:	exp
	|	exp1 ',' exp
			{ write_exp_elt_opcode (BINOP_COMMA); }
	;

/* Expressions, not including the comma operator.  */
exp	:	exp '^'   %prec UNARY
			{ write_exp_elt_opcode (UNOP_IND);
			  if (current_type)
			    current_type = TYPE_TARGET_TYPE (current_type); }
	;

exp	:	'@' exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_ADDR);
			  if (current_type)
			    current_type = TYPE_POINTER_TYPE (current_type); }
	;

exp	:	'-' exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_NEG); }
	;

exp	:	NOT exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_LOGICAL_NOT); }
	;

exp	:	INCREMENT '(' exp ')'   %prec UNARY
			{ write_exp_elt_opcode (UNOP_PREINCREMENT); }
	;

exp	:	DECREMENT  '(' exp ')'   %prec UNARY
			{ write_exp_elt_opcode (UNOP_PREDECREMENT); }
	;

exp	:	exp '.' { search_field = 1; }
		FIELDNAME
		/* name */
			{ write_exp_elt_opcode (STRUCTOP_STRUCT);
			  write_exp_string ($4);
			  write_exp_elt_opcode (STRUCTOP_STRUCT);
			  search_field = 0;
			  if (current_type)
			    {
			      while (TYPE_CODE (current_type) == TYPE_CODE_PTR)
				current_type = TYPE_TARGET_TYPE (current_type);
			      current_type = lookup_struct_elt_type (current_type,
								     copy_name ($4), 1);
			    }
			 } ;
exp	:	exp '['
			/* The subscript of a Pascal string indexes its
			   characters.  */
			{ const char *arrayname;
			  int arrayfieldindex;
			  /* Free Pascal names its string records through a
			     typedef (SHORTSTRING): look through it.  */
			  if (current_type)
			    current_type = check_typedef (current_type);
			  arrayfieldindex = is_pascal_string_type (current_type, NULL, NULL,
								   NULL, NULL, &arrayname);
			  if (arrayfieldindex)
			    {
			      struct token_text stringsval;
			      stringsval.ptr = arrayname;
			      stringsval.length = (int) strlen (arrayname);
			      write_exp_elt_opcode (STRUCTOP_STRUCT);
			      write_exp_string (stringsval);
			      write_exp_elt_opcode (STRUCTOP_STRUCT);
			      current_type = TYPE_FIELD_TYPE (current_type, arrayfieldindex - 1);
			    }
			  push_current_type ();  }
		exp1 ']'
			{ pop_current_type ();
			  write_exp_elt_opcode (BINOP_SUBSCRIPT);
			  if (current_type)
			    current_type = TYPE_TARGET_TYPE (current_type); }
	;

exp	:	exp '('
			/* This is to save the value of arglist_len
			   being accumulated by an outer function call.  */
			{ push_current_type ();
			  start_arglist (); }
		arglist ')'	%prec ARROW
			{ write_exp_elt_opcode (OP_FUNCALL);
			  write_exp_elt_longcst ((LONGEST) end_arglist ());
			  write_exp_elt_opcode (OP_FUNCALL);
			  pop_current_type (); }
	;

arglist	:
         | exp
			{ arglist_len = 1; }
	 | arglist ',' exp   %prec ABOVE_COMMA
			{ arglist_len++; }
	;

exp	:	type '(' exp ')' %prec UNARY
			{ if (current_type)
			    {
			      /* A class pointer cast to a class is the object
				 it points to.  */
			      if ((TYPE_CODE (current_type) == TYPE_CODE_PTR)
				  && (TYPE_TARGET_TYPE (current_type) != NULL)
				  && (TYPE_CODE (TYPE_TARGET_TYPE (current_type)) == TYPE_CODE_STRUCT)
				  && (TYPE_CODE ($1) == TYPE_CODE_STRUCT))
				write_exp_elt_opcode (UNOP_IND);
			    }
			  write_exp_elt_opcode (UNOP_CAST);
			  write_exp_elt_type ($1);
			  write_exp_elt_opcode (UNOP_CAST);
			  current_type = $1; }
	;

exp	:	'(' exp1 ')'
			{ }
	;

/* Binary operators in order of decreasing precedence.  */

exp	:	exp '*' exp
			{ write_exp_elt_opcode (BINOP_MUL); }
	;

exp	:	exp '/' exp
			{ write_exp_elt_opcode (BINOP_DIV); }
	;

exp	:	exp DIV exp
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

exp	:	exp LSH exp
			{ write_exp_elt_opcode (BINOP_LSH); }
	;

exp	:	exp RSH exp
			{ write_exp_elt_opcode (BINOP_RSH); }
	;

exp	:	exp '=' exp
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

exp	:	exp '<' exp
			{ write_exp_elt_opcode (BINOP_LESS); }
	;

exp	:	exp '>' exp
			{ write_exp_elt_opcode (BINOP_GTR); }
	;

exp	:	exp ANDAND exp
			{ write_exp_elt_opcode (BINOP_BITWISE_AND); }
	;

exp	:	exp XOR exp
			{ write_exp_elt_opcode (BINOP_BITWISE_XOR); }
	;

exp	:	exp OR exp
			{ write_exp_elt_opcode (BINOP_BITWISE_IOR); }
	;

exp	:	exp ASSIGN exp
			{ write_exp_elt_opcode (BINOP_ASSIGN); }
	;

exp	:	TRUEKEYWORD
			{ write_exp_elt_opcode (OP_BOOL);
			  write_exp_elt_longcst ((LONGEST) $1);
			  write_exp_elt_opcode (OP_BOOL); }
	;

exp	:	FALSEKEYWORD
			{ write_exp_elt_opcode (OP_BOOL);
			  write_exp_elt_longcst ((LONGEST) $1);
			  write_exp_elt_opcode (OP_BOOL); }
	;

exp	:	INT
			{ write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type ($1.type);
			  write_exp_elt_longcst ((LONGEST)($1.val));
			  write_exp_elt_opcode (OP_LONG); }
	;

exp	:	NAME_OR_INT
			{ YYSTYPE val;
			  parse_number ($1.stoken.ptr, $1.stoken.length, 0, &val);
			  write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type (val.typed_val_int.type);
			  write_exp_elt_longcst ((LONGEST)val.typed_val_int.val);
			  write_exp_elt_opcode (OP_LONG);
			}
	;


exp	:	FLOAT
			{ write_exp_elt_opcode (OP_DOUBLE);
			  write_exp_elt_type ($1.type);
			  write_exp_elt_dblcst ($1.dval);
			  write_exp_elt_opcode (OP_DOUBLE); }
	;

exp	:	variable
	;

exp	:	VARIABLE
	;

exp	:	SIZEOF '(' type ')'	%prec UNARY
			{ write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type (builtin_type_int);
			  write_exp_elt_longcst ((LONGEST) TYPE_LENGTH (check_typedef ($3)));
			  write_exp_elt_opcode (OP_LONG); }
	;

exp	:	STRING
			{ /* The characters one by one, a null, and an array of
			     them.  */
			  const char *sp = $1.ptr; int count = $1.length;
			  while (count-- > 0)
			    {
			      write_exp_elt_opcode (OP_LONG);
			      write_exp_elt_type (builtin_type_char);
			      write_exp_elt_longcst ((LONGEST)(signed char)(*sp++));
			      write_exp_elt_opcode (OP_LONG);
			    }
			  write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type (builtin_type_char);
			  write_exp_elt_longcst ((LONGEST)'\0');
			  write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_opcode (OP_ARRAY);
			  write_exp_elt_longcst ((LONGEST) 0);
			  write_exp_elt_longcst ((LONGEST) ($1.length));
			  write_exp_elt_opcode (OP_ARRAY); }
	;

/* Object pascal  */
exp	:	THIS
			{ struct value *this_val;
			  struct type *this_type;
			  write_exp_elt_opcode (OP_THIS);
			  write_exp_elt_opcode (OP_THIS);
			  /* We need type of this.  */
			  this_val = value_of_this (0);
			  if (this_val)
			    this_type = VALUE_TYPE (this_val);
			  else
			    this_type = NULL;
			  if (this_type)
			    {
			      if (TYPE_CODE (this_type) == TYPE_CODE_PTR)
				{
				  this_type = TYPE_TARGET_TYPE (this_type);
				  write_exp_elt_opcode (UNOP_IND);
				}
			    }

			  current_type = this_type;
			}
	;

/* end of object pascal.  */

block	:	BLOCKNAME
			{
			  if ($1.sym != 0)
			      $$ = SYMBOL_BLOCK_VALUE ($1.sym);
			  else
			    {
			      struct symtab *tem =
				  lookup_symtab (copy_name ($1.stoken));
			      if (tem)
				$$ = BLOCKVECTOR_BLOCK (BLOCKVECTOR (tem), STATIC_BLOCK);
			      else
				error ("No file or function \"%s\".",
				       copy_name ($1.stoken));
			    }
			}
	;

block	:	block COLONCOLON name
			{ struct symbol *tem
			    = lookup_symbol (copy_name ($3), $1,
					     DOMAIN_VAR, (int *) NULL,
					     (struct symtab **) NULL);
			  if (!tem || SYMBOL_CLASS (tem) != LOC_FUNCTION_BLOCK)
			    error ("No function \"%s\" in specified context.",
				   copy_name ($3));
			  $$ = SYMBOL_BLOCK_VALUE (tem); }
	;

variable:	block COLONCOLON name
			{ struct symbol *sym;
			  sym = lookup_symbol (copy_name ($3), $1,
					       DOMAIN_VAR, (int *) NULL,
					       (struct symtab **) NULL);
			  if (sym == 0)
			    error ("No symbol \"%s\" in specified context.",
				   copy_name ($3));

			  write_exp_elt_opcode (OP_VAR_VALUE);
			  /* block_found is set by lookup_symbol.  */
			  write_exp_elt_block (block_found);
			  write_exp_elt_sym (sym);
			  write_exp_elt_opcode (OP_VAR_VALUE); }
	;

qualified_name:	typebase COLONCOLON name
			{
			  struct type *type = $1;
			  if (TYPE_CODE (type) != TYPE_CODE_STRUCT
			      && TYPE_CODE (type) != TYPE_CODE_UNION)
			    error ("`%s' is not defined as an aggregate type.",
				   TYPE_NAME (type) != NULL ? TYPE_NAME (type) : "");

			  write_exp_elt_opcode (OP_SCOPE);
			  write_exp_elt_type (type);
			  write_exp_string ($3);
			  write_exp_elt_opcode (OP_SCOPE);
			}
	;

variable:	qualified_name
	|	COLONCOLON name
			{
			  const char *name = copy_name ($2);
			  struct symbol *sym;
			  struct minimal_symbol *msymbol;

			  sym =
			    lookup_symbol (name, (const struct block *) NULL,
					   DOMAIN_VAR, (int *) NULL,
					   (struct symtab **) NULL);
			  if (sym)
			    {
			      write_exp_elt_opcode (OP_VAR_VALUE);
			      write_exp_elt_block (NULL);
			      write_exp_elt_sym (sym);
			      write_exp_elt_opcode (OP_VAR_VALUE);
			      break;
			    }

			  msymbol = lookup_minimal_symbol (name, NULL, NULL);
			  if (msymbol != NULL)
			    write_exp_msymbol (msymbol,
					       lookup_function_type (builtin_type_int),
					       builtin_type_int);
			  else
			    no_symbol_error (name);
			}
	;

variable:	name_not_typename
			{ struct symbol *sym = $1.sym;

			  if (sym)
			    {
			      if (symbol_read_needs_frame (sym))
				widen_innermost_block ();

			      write_exp_elt_opcode (OP_VAR_VALUE);
			      /* We want to use the selected frame, not
				 another more inner frame which happens to
				 be in the same block.  */
			      write_exp_elt_block (NULL);
			      write_exp_elt_sym (sym);
			      write_exp_elt_opcode (OP_VAR_VALUE);
			      current_type = SYMBOL_TYPE (sym); }
			  else if ($1.is_a_field_of_this)
			    {
			      struct value *this_val;
			      struct type *this_type;
			      /* Object pascal: it hangs off of `this'.  Must
			         not inadvertently convert from a method call
				 to data ref.  */
			      widen_innermost_block ();
			      write_exp_elt_opcode (OP_THIS);
			      write_exp_elt_opcode (OP_THIS);
			      write_exp_elt_opcode (STRUCTOP_PTR);
			      write_exp_string ($1.stoken);
			      write_exp_elt_opcode (STRUCTOP_PTR);
			      /* We need type of this.  */
			      this_val = value_of_this (0);
			      if (this_val)
				this_type = VALUE_TYPE (this_val);
			      else
				this_type = NULL;
			      if (this_type)
				current_type = lookup_struct_elt_type (
				  this_type,
				  copy_name ($1.stoken), 1);
			      else
				current_type = NULL;
			    }
			  else
			    {
			      struct minimal_symbol *msymbol;
			      const char *arg = copy_name ($1.stoken);

			      msymbol =
				lookup_minimal_symbol (arg, NULL, NULL);
			      if (msymbol != NULL)
				write_exp_msymbol (msymbol,
						   lookup_function_type (builtin_type_int),
						   builtin_type_int);
			      else
				no_symbol_error (arg);
			    }
			}
	;


type	:	typebase
	|	typebase COLONCOLON '*'
			{ $$ = lookup_member_type (builtin_type_int, $1); }
	;

typebase  /* Implements (approximately): (type-qualifier)* type-specifier */
	:	'^' typebase
			{ $$ = lookup_pointer_type ($2); }
	|	TYPENAME
			{ $$ = $1.type; }
	|	STRUCT name
			{ $$ = lookup_struct (copy_name ($2),
					      expression_context_block); }
	|	CLASS name
			{ $$ = lookup_struct (copy_name ($2),
					      expression_context_block); }
	;

name	:	NAME { $$ = $1.stoken; }
	|	BLOCKNAME { $$ = $1.stoken; }
	|	TYPENAME { $$ = $1.stoken; }
	|	NAME_OR_INT  { $$ = $1.stoken; }
	;

name_not_typename :	NAME
	|	BLOCKNAME
	;

%%

/* Converts the number of LEN characters at P (a floating number when
   PARSED_FLOAT) into *PUTITHERE; returns its token, or ERROR.  */

static int
parse_number (const char *p, int len, int parsed_float, YYSTYPE *putithere)
{
  if (parsed_float)
    {
      /* The whole text must be one floating number.  */
      std::string text (p, len);
      char *end;
      long double d = strtold (text.c_str (), &end);
      if (text.empty () || *end != '\0')
	return ERROR;
      putithere->typed_val_float.dval = d;
      putithere->typed_val_float.type = builtin_type_double;
      return FLOAT;
    }

  ULONGEST n = 0, prevn = 0;
  int base = input_radix;
  int unsigned_p = 0;
  int long_p = 0;
  int found_suffix = 0;

  /* Handle base-switching prefixes 0x, 0t, 0d, 0 */
  if (p[0] == '0' && len > 1)
    switch (p[1])
      {
      case 'x':
      case 'X':
	if (len >= 3)
	  {
	    p += 2;
	    base = 16;
	    len -= 2;
	  }
	break;

      case 't':
      case 'T':
      case 'd':
      case 'D':
	if (len >= 3)
	  {
	    p += 2;
	    base = 10;
	    len -= 2;
	  }
	break;

      default:
	base = 8;
	break;
      }

  while (len-- > 0)
    {
      int c = tolower ((unsigned char) *p++);
      int digit;
      if (c >= '0' && c <= '9')
	digit = c - '0';
      else if (base > 10 && c >= 'a' && c <= 'f')
	digit = c - 'a' + 10;
      else if (c == 'l')
	{
	  ++long_p;
	  found_suffix = 1;
	  continue;
	}
      else if (c == 'u')
	{
	  unsigned_p = 1;
	  found_suffix = 1;
	  continue;
	}
      else
	return ERROR;
      if (found_suffix || digit >= base)
	return ERROR;
      n = n * base + digit;

      /* A digit that leaves a non-zero value no greater than before has
	 wrapped: the number is too large (the division catches a wrap
	 past the previous value).  */
      if (n != 0 && (n <= prevn || n / base != prevn))
	error ("Numeric constant too large.");
      prevn = n;
    }

  int int_bit = kivarch_int_bit (current_kivarch);
  int long_bit = kivarch_long_bit (current_kivarch);
  int long_long_bit = kivarch_long_long_bit (current_kivarch);
  ULONGEST un = n >> 2;
  ULONGEST high_bit;
  struct type *signed_type, *unsigned_type;
  if (long_p == 0 && (un >> (int_bit - 2)) == 0)
    {
      high_bit = ((ULONGEST) 1) << (int_bit - 1);
      unsigned_type = builtin_type_unsigned_int;
      signed_type = builtin_type_int;
    }
  else if (long_p <= 1 && (un >> (long_bit - 2)) == 0)
    {
      high_bit = ((ULONGEST) 1) << (long_bit - 1);
      unsigned_type = builtin_type_unsigned_long;
      signed_type = builtin_type_long;
    }
  else
    {
      int shift = long_long_bit - 1;
      if (shift > 63)
	shift = 63;
      high_bit = ((ULONGEST) 1) << shift;
      unsigned_type = builtin_type_unsigned_long_long;
      signed_type = builtin_type_long_long;
    }

  putithere->typed_val_int.val = (LONGEST) n;
  if (unsigned_p || (n & high_bit))
    putithere->typed_val_int.type = unsigned_type;
  else
    putithere->typed_val_int.type = signed_type;
  return INT;
}

static void
push_current_type (void)
{
  current_type_stack.push_back (current_type);
  current_type = NULL;
}

static void
pop_current_type (void)
{
  if (!current_type_stack.empty ())
    {
      current_type = current_type_stack.back ();
      current_type_stack.pop_back ();
    }
}

/* Widens innermost_block to the block in which the last lookup found its
   symbol.  */
static void
widen_innermost_block (void)
{
  if (innermost_block == 0 || contained_in (block_found, innermost_block))
    innermost_block = block_found;
}

static void
no_symbol_error (const char *name)
{
  if (!have_full_symbols () && !have_partial_symbols ())
    error ("No symbol table is loaded.  Use the \"file\" command.");
  error ("No symbol \"%s\" in current context.", name);
}

struct token
{
  const char *oper;
  int token;
  enum exp_opcode opcode;
};

/* Operators that are words: they count only as whole words, and in any
   case.  */
static const struct token tokentab3[] =
  {
    {"shr", RSH, BINOP_END},
    {"shl", LSH, BINOP_END},
    {"and", ANDAND, BINOP_END},
    {"div", DIV, BINOP_END},
    {"not", NOT, BINOP_END},
    {"mod", MOD, BINOP_END},
    {"inc", INCREMENT, BINOP_END},
    {"dec", DECREMENT, BINOP_END},
    {"xor", XOR, BINOP_END}
  };

static const struct token tokentab2[] =
  {
    {"or", OR, BINOP_END},
    {"<>", NOTEQUAL, BINOP_END},
    {"<=", LEQ, BINOP_END},
    {">=", GEQ, BINOP_END},
    {":=", ASSIGN, BINOP_END},
    {"::", COLONCOLON, BINOP_END} };

/* Whether C may continue a word.  */
static int
word_char (int c)
{
  return isalnum ((unsigned char) c) || c == '_';
}

/* Whether the N characters at TEXT are OPER in any case, followed by a
   character that cannot continue a word when OPER is a word.  */
static int
match_operator (const char *text, const char *oper, int n)
{
  for (int i = 0; i < n; i++)
    if (tolower ((unsigned char) text[i]) != oper[i])
      return 0;
  if (isalpha ((unsigned char) oper[0]) && word_char (text[n]))
    return 0;
  return 1;
}

/* The characters of the last string literal or field name; kept for
   later parses.  */
static std::string tempbuf;

/* The spellings a name was found under, for the tokens of this parse.  */
static std::deque<std::string> respelled_names;

/* One character of a character constant or string literal at *P,
   escapes decoded; advances *P.  -1 for an escape that yields no
   character.  */
static int
literal_char (const char **p)
{
  if (**p == '\\')
    {
      ++*p;
      int c = parse_escape (p);
      return c == -2 ? -1 : c;
    }
  return (unsigned char) *(*p)++;
}

static int classify_name (const char *tokstart, int namelen);

/* Read one token, getting characters through lexptr.  */

static int
pascal_lex (void)
{
  int c;
  int namelen;
  const char *tokstart;

 retry:

  prev_lexptr = lexptr;

  tokstart = lexptr;
  size_t remaining = strlen (tokstart);

  /* See if it is a special token of length 3.  */
  if (remaining >= 3)
    for (const struct token &t : tokentab3)
      if (match_operator (tokstart, t.oper, 3))
	{
	  lexptr += 3;
	  pascal_lval.opcode = t.opcode;
	  return t.token;
	}

  /* See if it is a special token of length 2.  */
  if (remaining >= 2)
    for (const struct token &t : tokentab2)
      if (match_operator (tokstart, t.oper, 2))
	{
	  lexptr += 2;
	  pascal_lval.opcode = t.opcode;
	  return t.token;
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
	/* A character constant, or a quoted name.  */
	lexptr++;
	c = (unsigned char) *lexptr;
	if (c == '\'')
	  error ("Empty character constant.");
	if (c != 0)
	  {
	    const char *after = lexptr;
	    int value = literal_char (&after);
	    if (*after == '\'')
	      {
		lexptr = after + 1;
		pascal_lval.typed_val_int.val = value;
		pascal_lval.typed_val_int.type = builtin_type_char;
		return INT;
	      }
	  }
	std::string copy (tokstart);
	const char *end = skip_quoted (&copy[0]);
	namelen = (int) (end - copy.c_str ());
	if (namelen < 3)
	  {
	    lexptr = tokstart;
	    error ("Invalid character constant.");
	  }
	if (tokstart[namelen - 1] != '\'')
	  {
	    lexptr = tokstart;
	    error ("Unmatched single quote.");
	  }
	lexptr = tokstart + namelen;
	return classify_name (tokstart + 1, namelen - 2);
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
	int got_dot = 0, got_e = 0, toktype;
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
	    else if (!got_dot && *p == '.')
	      got_dot = 1;
	    else if (got_e && (p[-1] == 'e' || p[-1] == 'E')
		     && (*p == '-' || *p == '+'))
	      /* This is the sign of the exponent, not the end of the
		 number.  */
	      continue;
	    else if ((*p < '0' || *p > '9')
		     && ((*p < 'a' || *p > 'z')
			 && (*p < 'A' || *p > 'Z')))
	      break;
	  }
	toktype = parse_number (tokstart, (int) (p - tokstart), got_dot | got_e, &pascal_lval);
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

    case '"':
      {
	/* A string literal, escapes decoded.  */
	const char *p = tokstart + 1;
	tempbuf.clear ();
	for (;;)
	  {
	    if (*p == '\0')
	      error ("Unterminated string in expression.");
	    if (*p == '"')
	      break;
	    int ch = literal_char (&p);
	    if (ch >= 0)
	      tempbuf.push_back ((char) ch);
	  }
	lexptr = p + 1;
	pascal_lval.sval.ptr = tempbuf.c_str ();
	pascal_lval.sval.length = (int) tempbuf.size ();
	return STRING;
      }
    }

  if (!(c == '_' || c == '$'
	|| (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
    /* We must have come across a bad character (e.g. ';').  */
    error ("Invalid character '%c' in expression.", c);

  /* It's a name.  See how long it is.  */
  namelen = 0;
  for (c = tokstart[namelen];
       (c == '_' || c == '$' || (c >= '0' && c <= '9')
	|| (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '<');)
    {
      /* A template argument list whose ">" follows is part of the
	 name.  */
      if (c == '<')
	{
	  int i = namelen;
	  int nesting_level = 1;
	  while (tokstart[++i])
	    {
	      if (tokstart[i] == '<')
		nesting_level++;
	      else if (tokstart[i] == '>')
		{
		  if (--nesting_level == 0)
		    break;
		}
	    }
	  if (tokstart[i] == '>')
	    namelen = i;
	  else
	    break;
	}

      c = tokstart[++namelen];
    }

  /* The token "if" terminates the expression and is NOT removed from
     the input stream.  */
  if (namelen == 2
      && (tokstart[0] == 'i' || tokstart[0] == 'I')
      && (tokstart[1] == 'f' || tokstart[1] == 'F'))
    return 0;
  /* So does "thread N" after a breakpoint's condition.  */
  if (thread_clause_at (tokstart, namelen))
    return 0;

  lexptr += namelen;
  return classify_name (tokstart, namelen);
}

/* The token of the name of NAMELEN characters at TOKSTART (already
   consumed).  */
static int
classify_name (const char *tokstart, int namelen)
{
  std::string upper (tokstart, namelen);
  for (char &ch : upper)
    ch = (char) toupper ((unsigned char) ch);

  /* Catch specific keywords.  */
  if (upper == "OBJECT" || upper == "CLASS")
    return CLASS;
  if (upper == "RECORD")
    return STRUCT;
  if (upper == "SIZEOF")
    return SIZEOF;
  if (upper == "FALSE")
    {
      pascal_lval.lval = 0;
      return FALSEKEYWORD;
    }
  if (upper == "TRUE")
    {
      pascal_lval.lval = 1;
      return TRUEKEYWORD;
    }
  if (upper == "SELF")
    {
      /* Self is "this" when the context has one.  */
      if (lookup_symbol ("this", expression_context_block, DOMAIN_VAR, NULL, NULL))
	return THIS;
    }

  pascal_lval.sval.ptr = tokstart;
  pascal_lval.sval.length = namelen;

  if (*tokstart == '$')
    {
      write_dollar_variable (pascal_lval.sval);
      return VARIABLE;
    }

  /* The name as written, then upper case, then capitalised: the first
     spelling that is a field of the current type or a symbol wins.  */
  std::string as_written (tokstart, namelen);
  std::string capitalised = as_written;
  for (size_t i = 0; i < capitalised.size (); i++)
    capitalised[i] = (char) (i == 0 ? toupper ((unsigned char) capitalised[i])
			     : tolower ((unsigned char) capitalised[i]));
  const std::string *spellings[] = { &as_written, &upper, &capitalised };

  struct symbol *sym = NULL;
  int is_a_field_of_this = 0;
  int is_a_field = 0;
  const std::string *found = &as_written;
  for (const std::string *s : spellings)
    {
      found = s;
      if (search_field && current_type)
	is_a_field = lookup_struct_elt_type (current_type, s->c_str (), 1) != NULL;
      if (is_a_field)
	break;
      sym = lookup_symbol (s->c_str (), expression_context_block, DOMAIN_VAR,
			   &is_a_field_of_this, NULL);
      if (sym || is_a_field_of_this)
	break;
    }

  /* The text of the token is the spelling that was found.  */
  struct token_text tok = { tokstart, namelen };
  if (found != &as_written && (is_a_field || sym || is_a_field_of_this))
    {
      respelled_names.push_back (*found);
      if (respelled_names.size () > 64)
	respelled_names.pop_front ();
      tok.ptr = respelled_names.back ().c_str ();
    }
  pascal_lval.sval = tok;

  if (is_a_field)
    {
      tempbuf = *found;
      pascal_lval.sval.ptr = tempbuf.c_str ();
      pascal_lval.sval.length = (int) tempbuf.size ();
      return FIELDNAME;
    }

  if ((sym && SYMBOL_CLASS (sym) == LOC_FUNCTION_BLOCK)
      || (!sym && lookup_symtab (found->c_str ()) != NULL))
    {
      pascal_lval.ssym.sym = sym;
      pascal_lval.ssym.is_a_field_of_this = is_a_field_of_this;
      pascal_lval.ssym.stoken = tok;
      return BLOCKNAME;
    }
  if (sym && SYMBOL_CLASS (sym) == LOC_TYPE_NAME)
    {
      /* A nested type: Outer::Inner, taken while the joined name is a
	 type too.  */
      std::string joined = *found;
      struct type *best = SYMBOL_TYPE (sym);
      for (;;)
	{
	  const char *p = lexptr;
	  while (*p == ' ' || *p == '\t')
	    p++;
	  if (p[0] != ':' || p[1] != ':')
	    break;
	  p += 2;
	  while (*p == ' ' || *p == '\t')
	    p++;
	  const char *start = p;
	  while (word_char (*p) || *p == '$')
	    p++;
	  if (p == start)
	    break;
	  std::string candidate = joined + "::" + std::string (start, p - start);
	  struct symbol *cur
	    = lookup_symbol (candidate.c_str (), expression_context_block, DOMAIN_VAR,
			     NULL, NULL);
	  if (cur == NULL || SYMBOL_CLASS (cur) != LOC_TYPE_NAME)
	    break;
	  joined = candidate;
	  best = SYMBOL_TYPE (cur);
	  lexptr = p;
	}
      pascal_lval.tsym.type = best;
      pascal_lval.tsym.stoken = tok;
      return TYPENAME;
    }
  /* A primitive type under any of the spellings, as written first.  */
  struct type *prim = NULL;
  for (const std::string *s : spellings)
    if (prim == NULL)
      prim = language_lookup_primitive_type_by_name (current_language, current_kivarch,
						     s->c_str ());
  if (prim != NULL)
    {
      pascal_lval.tsym.type = prim;
      pascal_lval.tsym.stoken = tok;
      return TYPENAME;
    }

  /* Input names that aren't symbols but ARE valid hex numbers, when the
     input radix permits them, can be names or numbers depending on the
     parse.  Note we support radixes > 16 here.  */
  if (!sym
      && ((tokstart[0] >= 'a' && tokstart[0] < 'a' + (long long) input_radix - 10)
	  || (tokstart[0] >= 'A' && tokstart[0] < 'A' + (long long) input_radix - 10)))
    {
      YYSTYPE newlval;	/* Its value is ignored.  */
      if (parse_number (tokstart, namelen, 0, &newlval) == INT)
	{
	  pascal_lval.ssym.sym = NULL;
	  pascal_lval.ssym.is_a_field_of_this = is_a_field_of_this;
	  pascal_lval.ssym.stoken = tok;
	  return NAME_OR_INT;
	}
    }

  /* Any other kind of symbol */
  pascal_lval.ssym.sym = sym;
  pascal_lval.ssym.is_a_field_of_this = is_a_field_of_this;
  pascal_lval.ssym.stoken = tok;
  return NAME;
}

void
pascal_error (const char *msg)
{
  if (prev_lexptr)
    lexptr = prev_lexptr;

  error ("A %s in expression, near `%s'.", (msg ? msg : "error"), lexptr);
}
