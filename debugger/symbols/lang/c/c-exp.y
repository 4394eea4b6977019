/* The C and C++ expression parser: an LALR(1) grammar whose actions write
   postfix expression elements, and its lexer, which classifies names by
   looking them up while it scans.  Generated into c-exp.cc by bison.  */

%{
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unordered_set>

#include "debugger/symbols/block.h"
#include "debugger/symbols/lang/c/c-lang.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/symbols/values/charset.h"
#include "debugger/command/completer.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/values/valprint.h"

#define YYMAXDEPTH 10000
/* Bison's own messages, in this parser's words.  */
#define YY_(msg) c_parser_message (msg)
static const char *c_parser_message (const char *msg)
{
  return strcmp (msg, "memory exhausted") == 0 ? "parser stack overflow" : msg;
}
#define YYINITDEPTH 200
#define YYFPRINTF parser_fprintf
#define YYMALLOC xmalloc
#define YYFREE xfree

static int c_lex (void);
static int classify_name (const char *text, int len, int quoted);
static void push_function_piece (int list);
static void no_symbol_error (const char *name);
static void widen_innermost_block (void);


/* The builtin types of the current architecture.  */
#define BT (builtin_type (current_kivarch))
%}

%define api.prefix {c_}
%define parse.error simple

/* The qualifiers and address spaces may attach to a type on either side,
   so the grammar is ambiguous there; bison's standard resolution (shift,
   and the earlier rule on a reduce/reduce) binds a qualifier to the type
   nearest to it (the 15 reduce/reduce conflicts are all between the empty
   qualifier list and an address space that follows it).  Every other
   conflict is settled by the precedences.  */

%union
  {
    struct {
      LONGEST val;
      struct type *type;
    } typed_val_int;
    struct {
      DOUBLEST dval;
      struct type *type;
    } typed_val_float;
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
    int ival;
  }

%{
static int parse_number (const char *p, int len, int parsed_float, YYSTYPE *putithere);
%}

%type <voidval> exp exp1 type_exp start variable qualified_name lcurly
%type <ival> rcurly
%type <tval> type typebase qualified_type ptype
%type <ival> nonempty_typelist func_mod
%type <bval> block
%type <ival> array_mod
%type <voidval> abs_decl direct_abs_decl
%type <sval> name
%type <ssym> name_not_typename
%type <tsym> typename

%token <typed_val_int> INT
%token <typed_val_float> FLOAT
%token <sval> STRING
%token <ssym> NAME
%token <tsym> TYPENAME
%token <ssym> NAME_OR_INT
%token <ssym> BLOCKNAME
%token <bval> FILENAME
%token <voidval> VARIABLE
%token <opcode> ASSIGN_MODIFY

%token STRUCT CLASS UNION ENUM SIZEOF UNSIGNED COLONCOLON
%token TEMPLATE ERROR
%token SIGNED_KEYWORD LONG SHORT INT_KEYWORD CONST_KEYWORD VOLATILE_KEYWORD DOUBLE_KEYWORD
%token TRUEKEYWORD FALSEKEYWORD

%left ','
%left ABOVE_COMMA
%right '=' ASSIGN_MODIFY
%right '?'
%left OROR
%left ANDAND
%left '|'
%left '^'
%left '&'
%left EQUAL NOTEQUAL
%left '<' '>' LEQ GEQ
%left LSH RSH
%left '@'
%left '+' '-'
%left '*' '/' '%'
%right UNARY INCREMENT DECREMENT
%right ARROW '.' '[' '('
%left COLONCOLON

%%

start   :	exp1
	|	type_exp
	;

type_exp:	type
			{ write_exp_elt_opcode(OP_TYPE);
			  write_exp_elt_type($1);
			  write_exp_elt_opcode(OP_TYPE);}
	;

exp1	:	exp
	|	exp1 ',' exp
			{ write_exp_elt_opcode (BINOP_COMMA); }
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

exp	:	'!' exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_LOGICAL_NOT); }
	;

exp	:	'~' exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_COMPLEMENT); }
	;

exp	:	INCREMENT exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_PREINCREMENT); }
	;

exp	:	DECREMENT exp    %prec UNARY
			{ write_exp_elt_opcode (UNOP_PREDECREMENT); }
	;

exp	:	exp INCREMENT    %prec UNARY
			{ write_exp_elt_opcode (UNOP_POSTINCREMENT); }
	;

exp	:	exp DECREMENT    %prec UNARY
			{ write_exp_elt_opcode (UNOP_POSTDECREMENT); }
	;

exp	:	SIZEOF exp       %prec UNARY
			{ write_exp_elt_opcode (UNOP_SIZEOF); }
	;

exp	:	exp ARROW name
			{ write_exp_elt_opcode (STRUCTOP_PTR);
			  write_exp_string ($3);
			  write_exp_elt_opcode (STRUCTOP_PTR); }
	;

exp	:	exp ARROW qualified_name
			{ /* exp->type::name becomes exp->*(&type::name) */
			  write_exp_elt_opcode (UNOP_ADDR);
			  write_exp_elt_opcode (STRUCTOP_MPTR); }
	;

exp	:	exp ARROW '*' exp
			{ write_exp_elt_opcode (STRUCTOP_MPTR); }
	;

exp	:	exp '.' name
			{ write_exp_elt_opcode (STRUCTOP_STRUCT);
			  write_exp_string ($3);
			  write_exp_elt_opcode (STRUCTOP_STRUCT); }
	;

exp	:	exp '.' qualified_name
			{ /* exp.type::name becomes exp.*(&type::name) */
			  write_exp_elt_opcode (UNOP_ADDR);
			  write_exp_elt_opcode (STRUCTOP_MEMBER); }
	;

exp	:	exp '.' '*' exp
			{ write_exp_elt_opcode (STRUCTOP_MEMBER); }
	;

exp	:	exp '[' exp1 ']'
			{ write_exp_elt_opcode (BINOP_SUBSCRIPT); }
	;

exp	:	exp '('
			/* This is to save the value of arglist_len
			   being accumulated by an outer function call.  */
			{ start_arglist (); }
		arglist ')'	%prec ARROW
			{ write_exp_elt_opcode (OP_FUNCALL);
			  write_exp_elt_longcst ((LONGEST) end_arglist ());
			  write_exp_elt_opcode (OP_FUNCALL); }
	;

lcurly	:	'{'
			{ start_arglist (); }
	;

arglist	:
	;

arglist	:	exp
			{ arglist_len = 1; }
	;

arglist	:	arglist ',' exp   %prec ABOVE_COMMA
			{ arglist_len++; }
	;

rcurly	:	'}'
			{ $$ = end_arglist () - 1; }
	;
exp	:	lcurly arglist rcurly	%prec ARROW
			{ write_exp_elt_opcode (OP_ARRAY);
			  write_exp_elt_longcst ((LONGEST) 0);
			  write_exp_elt_longcst ((LONGEST) $3);
			  write_exp_elt_opcode (OP_ARRAY); }
	;

exp	:	lcurly type rcurly exp  %prec UNARY
			{ write_exp_elt_opcode (UNOP_MEMVAL);
			  write_exp_elt_type ($2);
			  write_exp_elt_opcode (UNOP_MEMVAL); }
	;

exp	:	'(' type ')' exp  %prec UNARY
			{ write_exp_elt_opcode (UNOP_CAST);
			  write_exp_elt_type ($2);
			  write_exp_elt_opcode (UNOP_CAST); }
	;

exp	:	'(' exp1 ')'
			{ }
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

exp	:	exp '<' exp
			{ write_exp_elt_opcode (BINOP_LESS); }
	;

exp	:	exp '>' exp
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

exp	:	exp ANDAND exp
			{ write_exp_elt_opcode (BINOP_LOGICAL_AND); }
	;

exp	:	exp OROR exp
			{ write_exp_elt_opcode (BINOP_LOGICAL_OR); }
	;

exp	:	exp '?' exp ':' exp	%prec '?'
			{ write_exp_elt_opcode (TERNOP_COND); }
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
			/* Already written by write_dollar_variable. */
	;

exp	:	SIZEOF '(' type ')'	%prec UNARY
			{ write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type (builtin_type_int);
			  /* In C++ the size of a reference type is the size of
			     the type it refers to.  */
			  struct type *sized = check_typedef ($3);
			  if (TYPE_CODE (sized) == TYPE_CODE_REF
			      && current_language->language == language_cplus)
			    sized = check_typedef (TYPE_TARGET_TYPE (sized));
			  write_exp_elt_longcst ((LONGEST) TYPE_LENGTH (sized));
			  write_exp_elt_opcode (OP_LONG); }
	;

exp	:	STRING
			{ /* The string becomes an array of characters with its
			     terminating zero.  */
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

exp     :       TRUEKEYWORD
                        { write_exp_elt_opcode (OP_LONG);
                          write_exp_elt_type (builtin_type_bool);
                          write_exp_elt_longcst ((LONGEST) 1);
                          write_exp_elt_opcode (OP_LONG); }
	;

exp     :       FALSEKEYWORD
                        { write_exp_elt_opcode (OP_LONG);
                          write_exp_elt_type (builtin_type_bool);
                          write_exp_elt_longcst ((LONGEST) 0);
                          write_exp_elt_opcode (OP_LONG); }
	;

block	:	BLOCKNAME
			{
			  if ($1.sym)
			    $$ = SYMBOL_BLOCK_VALUE ($1.sym);
			  else
			    error ("No file or function \"%s\".",
				   copy_name ($1.stoken));
			}
	|	FILENAME
			{
			  $$ = $1;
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
			{ struct type *type = $1;
			  if (TYPE_CODE (type) != TYPE_CODE_STRUCT
			      && TYPE_CODE (type) != TYPE_CODE_UNION
			      && TYPE_CODE (type) != TYPE_CODE_NAMESPACE)
			    error ("`%s' is not defined as an aggregate type.",
				   TYPE_NAME (type));

			  write_exp_elt_opcode (OP_SCOPE);
			  write_exp_elt_type (type);
			  write_exp_string ($3);
			  write_exp_elt_opcode (OP_SCOPE);
			}
	|	typebase COLONCOLON '~' name
			{ struct type *type = $1;
			  if (TYPE_CODE (type) != TYPE_CODE_STRUCT
			      && TYPE_CODE (type) != TYPE_CODE_UNION
			      && TYPE_CODE (type) != TYPE_CODE_NAMESPACE)
			    error ("`%s' is not defined as an aggregate type.",
				   TYPE_NAME (type));

			  std::string tilde = std::string ("~") + copy_name ($4);
			  struct token_text tmp_token;
			  tmp_token.ptr = tilde.c_str ();
			  tmp_token.length = (int) tilde.size ();
			  write_exp_elt_opcode (OP_SCOPE);
			  write_exp_elt_type (type);
			  write_exp_string (tmp_token);
			  write_exp_elt_opcode (OP_SCOPE);
			}
	;

variable:	qualified_name
	|	COLONCOLON name
			{
			  const char *name = copy_name ($2);
			  struct symbol *sym
			    = lookup_symbol (name, (const struct block *) NULL,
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
			  struct minimal_symbol *msymbol
			    = lookup_minimal_symbol (name, NULL, NULL);
			  if (msymbol != NULL)
			    write_exp_msymbol (msymbol,
					       msym_text_symbol_type,
					       msym_data_symbol_type);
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
			      /* The innermost frame running the symbol's block is
			         found when the variable is read.  */
			      write_exp_elt_block (NULL);
			      write_exp_elt_sym (sym);
			      write_exp_elt_opcode (OP_VAR_VALUE);
			      break;
			    }
			  if ($1.is_a_field_of_this)
			    {
			      /* C++: the name is a member of this's class.  */
			      widen_innermost_block ();
			      write_exp_elt_opcode (OP_THIS);
			      write_exp_elt_opcode (OP_THIS);
			      write_exp_elt_opcode (STRUCTOP_PTR);
			      write_exp_string ($1.stoken);
			      write_exp_elt_opcode (STRUCTOP_PTR);
			      break;
			    }
			  const char *arg = copy_name ($1.stoken);
			  struct minimal_symbol *msymbol
			    = lookup_minimal_symbol (arg, NULL, NULL);
			  if (msymbol != NULL)
			    write_exp_msymbol (msymbol,
					       msym_text_symbol_type,
					       msym_data_symbol_type);
			  else
			    no_symbol_error (arg);
			}
	;

space_identifier : '@' NAME
		{ push_type_address_space (copy_name ($2.stoken));
		  push_type (tp_space_identifier);
		}
	;

const_or_volatile: const_or_volatile_noopt
	|
	;

cv_with_space_id : const_or_volatile space_identifier const_or_volatile
	;

const_or_volatile_or_space_identifier_noopt: cv_with_space_id
	| const_or_volatile_noopt
	;

const_or_volatile_or_space_identifier:
		const_or_volatile_or_space_identifier_noopt
	|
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
	|	direct_abs_decl array_mod
			{
			  push_type_int ($2);
			  push_type (tp_array);
			}
	|	array_mod
			{
			  push_type_int ($1);
			  push_type (tp_array);
			  $$ = 0;
			}

	| 	direct_abs_decl func_mod
			{ push_function_piece ($2); }
	|	func_mod
			{ push_function_piece ($1); }
	;

array_mod:	'[' ']'
			{ $$ = -1; }
	|	'[' INT ']'
			{ $$ = (int) $2.val; }
	;

/* The parameter list's number, or -1 for "()" (no prototype).  */
func_mod:	'(' ')'
			{ $$ = -1; }
	|	'(' nonempty_typelist ')'
			{ $$ = $2; }
	;

/* We used to try to recognize pointer to member types here, but
   that didn't work (shift/reduce conflicts meant that these rules never
   got executed).  The problem is that
     int (foo::bar::baz::bizzle)
   is a function type but
     int (foo::bar::baz::bizzle::*)
   is a pointer to member type.  Stroustrup loses again!  */

type	:	ptype
		{ $$ = $1;
		  end_declarator (); }
	|	typebase COLONCOLON '*'
			{ $$ = lookup_member_type (builtin_type_int, $1); }
	;

typebase  /* Implements (approximately): (type-qualifier)* type-specifier */
	:	TYPENAME
			{ $$ = $1.type; }
	|	INT_KEYWORD
			{ $$ = builtin_type_int; }
	|	LONG
			{ $$ = builtin_type_long; }
	|	SHORT
			{ $$ = builtin_type_short; }
	|	LONG INT_KEYWORD
			{ $$ = builtin_type_long; }
	|	LONG SIGNED_KEYWORD INT_KEYWORD
			{ $$ = builtin_type_long; }
	|	LONG SIGNED_KEYWORD
			{ $$ = builtin_type_long; }
	|	SIGNED_KEYWORD LONG INT_KEYWORD
			{ $$ = builtin_type_long; }
	|	UNSIGNED LONG INT_KEYWORD
			{ $$ = builtin_type_unsigned_long; }
	|	LONG UNSIGNED INT_KEYWORD
			{ $$ = builtin_type_unsigned_long; }
	|	LONG UNSIGNED
			{ $$ = builtin_type_unsigned_long; }
	|	LONG LONG
			{ $$ = builtin_type_long_long; }
	|	LONG LONG INT_KEYWORD
			{ $$ = builtin_type_long_long; }
	|	LONG LONG SIGNED_KEYWORD INT_KEYWORD
			{ $$ = builtin_type_long_long; }
	|	LONG LONG SIGNED_KEYWORD
			{ $$ = builtin_type_long_long; }
	|	SIGNED_KEYWORD LONG LONG
			{ $$ = builtin_type_long_long; }
	|	SIGNED_KEYWORD LONG LONG INT_KEYWORD
			{ $$ = builtin_type_long_long; }
	|	UNSIGNED LONG LONG
			{ $$ = builtin_type_unsigned_long_long; }
	|	UNSIGNED LONG LONG INT_KEYWORD
			{ $$ = builtin_type_unsigned_long_long; }
	|	LONG LONG UNSIGNED
			{ $$ = builtin_type_unsigned_long_long; }
	|	LONG LONG UNSIGNED INT_KEYWORD
			{ $$ = builtin_type_unsigned_long_long; }
	|	SHORT INT_KEYWORD
			{ $$ = builtin_type_short; }
	|	SHORT SIGNED_KEYWORD INT_KEYWORD
			{ $$ = builtin_type_short; }
	|	SHORT SIGNED_KEYWORD
			{ $$ = builtin_type_short; }
	|	UNSIGNED SHORT INT_KEYWORD
			{ $$ = builtin_type_unsigned_short; }
	|	SHORT UNSIGNED
			{ $$ = builtin_type_unsigned_short; }
	|	SHORT UNSIGNED INT_KEYWORD
			{ $$ = builtin_type_unsigned_short; }
	|	DOUBLE_KEYWORD
			{ $$ = builtin_type_double; }
	|	LONG DOUBLE_KEYWORD
			{ $$ = builtin_type_long_double; }
	|	STRUCT name
			{ $$ = lookup_struct (copy_name ($2),
					      expression_context_block); }
	|	CLASS name
			{ $$ = lookup_struct (copy_name ($2),
					      expression_context_block); }
	|	UNION name
			{ $$ = lookup_union (copy_name ($2),
					     expression_context_block); }
	|	ENUM name
			{ $$ = lookup_enum (copy_name ($2),
					    expression_context_block); }
	|	UNSIGNED typename
			{ $$ = lookup_unsigned_typename (TYPE_NAME ($2.type)); }
	|	UNSIGNED
			{ $$ = builtin_type_unsigned_int; }
	|	SIGNED_KEYWORD typename
			{ $$ = lookup_signed_typename (TYPE_NAME ($2.type)); }
	|	SIGNED_KEYWORD
			{ $$ = builtin_type_int; }
	|	TEMPLATE name '<' type '>'
			{ $$ = lookup_template_type (copy_name ($2), $4,
						     expression_context_block);
			}
	| const_or_volatile_or_space_identifier_noopt typebase
			{ $$ = follow_qualifiers ($2); }
	| typebase const_or_volatile_or_space_identifier_noopt
			{ $$ = follow_qualifiers ($1); }
	| qualified_type
	;

qualified_type: typebase COLONCOLON name
		{
		  struct type *type = $1;
		  if (TYPE_CODE (type) != TYPE_CODE_STRUCT
		      && TYPE_CODE (type) != TYPE_CODE_UNION
		      && TYPE_CODE (type) != TYPE_CODE_NAMESPACE)
		    error ("`%s' is not defined as an aggregate type.",
			   TYPE_NAME (type));
		  std::string ncopy = copy_name ($3);
		  $$ = TYPE_CODE (type) == TYPE_CODE_UNION
		       ? NULL
		       : cp_lookup_nested_type (type, ncopy.c_str (),
						expression_context_block);
		  if ($$ == NULL)
		    error ("No type \"%s\" within class or namespace \"%s\".",
			   ncopy.c_str (), TYPE_NAME (type));
		}
	;

typename:	TYPENAME
	|	INT_KEYWORD
		{
		  $$.stoken.ptr = "int";
		  $$.stoken.length = 3;
		  $$.type = builtin_type_int;
		}
	|	LONG
		{
		  $$.stoken.ptr = "long";
		  $$.stoken.length = 4;
		  $$.type = builtin_type_long;
		}
	|	SHORT
		{
		  $$.stoken.ptr = "short";
		  $$.stoken.length = 5;
		  $$.type = builtin_type_short;
		}
	;

nonempty_typelist
	:	type
		{ $$ = new_param_list ();
		  append_param_type ($$, $1); }
	|	nonempty_typelist ',' type
		{ append_param_type ($1, $3);
		  $$ = $1; }
	;

ptype	:	typebase
		{ $$ = $1;
		  begin_declarator (); }
	|	ptype const_or_volatile_or_space_identifier abs_decl const_or_volatile_or_space_identifier
		{ $$ = follow_declarator ($1); }
	;

const_and_volatile: 	CONST_KEYWORD VOLATILE_KEYWORD
			{ push_type (tp_const);
			  push_type (tp_volatile);
			}
	| 		VOLATILE_KEYWORD CONST_KEYWORD
			{ push_type (tp_const);
			  push_type (tp_volatile);
			}
	;

const_or_volatile_noopt:  	const_and_volatile
	| 			CONST_KEYWORD
			{ push_type (tp_const); }
	| 			VOLATILE_KEYWORD
			{ push_type (tp_volatile); }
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

/* Take care of parsing a number (anything that starts with a digit).
   Set yylval and return the token type; update lexptr.
   LEN is the number of characters in it.  */

static int
parse_number (const char *p, int len, int parsed_float, YYSTYPE *putithere)
{
  if (parsed_float)
    {
      /* The text must scan as a number with nothing left but one suffix
         letter.  */
      std::string text (p, len);
      int suffix = 0;
      char last = len > 0 ? text[len - 1] : 0;
      if (last == 'f' || last == 'F' || last == 'l' || last == 'L')
        {
          suffix = tolower ((unsigned char) last);
          text.resize (len - 1);
        }
      else if (!(isdigit ((unsigned char) last) || last == '.'))
        return ERROR;
      if (text.empty ())
        return ERROR;
      char *end;
      long double d = strtold (text.c_str (), &end);
      if (*end != '\0')
        return ERROR;
      putithere->typed_val_float.dval = d;
      putithere->typed_val_float.type
        = suffix == 'f' ? builtin_type_float
          : suffix == 'l' ? builtin_type_long_double : builtin_type_double;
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
      if (c != 'l' && c != 'u')
	n *= base;
      if (c >= '0' && c <= '9')
	{
	  if (found_suffix)
	    return ERROR;
	  n += c - '0';
	  if (c - '0' >= base)
	    return ERROR;
	}
      else if (base > 10 && c >= 'a' && c <= 'f')
	{
	  if (found_suffix)
	    return ERROR;
	  n += c - 'a' + 10;
	  if (c - 'a' + 10 >= base)
	    return ERROR;
	}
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
	return ERROR;	/* Char not a digit */

      /* A digit that does not make the value grow as a signed number
         marks the constant unsigned.  Overflow of 64 bits shows in the
         division: without it, n / base gives back the previous value.
         (Comparing n with the previous value alone misses a product that
         wraps to exactly zero or past it, as 2 ** 64 does.)  */
      if (n != 0 && (LONGEST) n <= (LONGEST) prevn)
	unsigned_p = 1;
      if (n / base != prevn)
	error ("Numeric constant too large.");
      prevn = n;
    }

  int int_bit = kivarch_int_bit (current_kivarch);
  int long_bit = kivarch_long_bit (current_kivarch);
  int long_long_bit = kivarch_long_long_bit (current_kivarch);
  ULONGEST high_bit;
  struct type *signed_type, *unsigned_type;

  if (long_p == 0 && (n >> int_bit) == 0)
    {
      high_bit = ((ULONGEST) 1) << (int_bit - 1);
      unsigned_type = builtin_type_unsigned_int;
      signed_type = builtin_type_int;
    }
  else if (long_p <= 1 && (long_bit >= 64 || (n >> long_bit) == 0))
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

struct token
{
  const char *oper;
  int token;
  enum exp_opcode opcode;
};

static const struct token tokentab3[] =
  {
    {">>=", ASSIGN_MODIFY, BINOP_RSH},
    {"<<=", ASSIGN_MODIFY, BINOP_LSH}
  };

static const struct token tokentab2[] =
  {
    {"+=", ASSIGN_MODIFY, BINOP_ADD},
    {"-=", ASSIGN_MODIFY, BINOP_SUB},
    {"*=", ASSIGN_MODIFY, BINOP_MUL},
    {"/=", ASSIGN_MODIFY, BINOP_DIV},
    {"%=", ASSIGN_MODIFY, BINOP_REM},
    {"|=", ASSIGN_MODIFY, BINOP_BITWISE_IOR},
    {"&=", ASSIGN_MODIFY, BINOP_BITWISE_AND},
    {"^=", ASSIGN_MODIFY, BINOP_BITWISE_XOR},
    {"++", INCREMENT, BINOP_END},
    {"--", DECREMENT, BINOP_END},
    {"->", ARROW, BINOP_END},
    {"&&", ANDAND, BINOP_END},
    {"||", OROR, BINOP_END},
    {"::", COLONCOLON, BINOP_END},
    {"<<", LSH, BINOP_END},
    {">>", RSH, BINOP_END},
    {"==", EQUAL, BINOP_END},
    {"!=", NOTEQUAL, BINOP_END},
    {"<=", LEQ, BINOP_END},
    {">=", GEQ, BINOP_END}
  };

struct keyword
{
  const char *word;
  int token;
  int cplus_only;
};

static const struct keyword ident_tokens[] =
  {
    {"int", INT_KEYWORD, 0},
    {"enum", ENUM, 0},
    {"long", LONG, 0},
    {"true", TRUEKEYWORD, 1},
    {"false", FALSEKEYWORD, 1},
    {"class", CLASS, 1},
    {"union", UNION, 0},
    {"short", SHORT, 0},
    {"const", CONST_KEYWORD, 0},
    {"struct", STRUCT, 0},
    {"signed", SIGNED_KEYWORD, 0},
    {"sizeof", SIZEOF, 0},
    {"double", DOUBLE_KEYWORD, 0},
    {"unsigned", UNSIGNED, 0},
    {"template", TEMPLATE, 1},
    {"volatile", VOLATILE_KEYWORD, 0},
  };

/* The bytes of the last string literal; kept for later literals.  */
static std::string tempbuf;

/* Translates the host character C to the target set or raises the error
   with FMT (which takes the quoted character and the set's name).  */
static int
char_to_target (int c, const char *fmt, const char *quoted)
{
  int t;
  if (!host_char_to_target (c, &t))
    error (fmt, quoted, target_charset ());
  return t;
}

/* One escape or character of a character constant or string literal at
   *P; advances *P.  Returns -1 for an escaped newline (no character).  */
static int
literal_char (const char **p, int in_string)
{
  if (**p == '\\')
    {
      ++*p;
      int c = parse_escape (p);
      return c == -2 ? -1 : c;
    }
  char one[2] = { **p, 0 };
  std::string q = std::string ("`") + one + "'";
  int c = (unsigned char) **p;
  ++*p;
  return char_to_target (c, in_string
                         ? "There is no character corresponding to `%s' in the target character set `%s'."
                         : "There is no character corresponding to %s in the target character set `%s'.",
                         in_string ? one : q.c_str ());
}

int
c_next_token (void)
{
  int c;
  int namelen;
  const char *tokstart;

 retry:
  if (!scanning_macro_expansion ())
    {
      char *expanded = c_expand_macro_at (&lexptr);
      if (expanded != NULL)
        scan_macro_expansion (expanded);
    }

  prev_lexptr = lexptr;
  tokstart = lexptr;

  /* See if it is a special token of length 3.  */
  for (const struct token &t : tokentab3)
    if (strncmp (tokstart, t.oper, 3) == 0)
      {
	lexptr += 3;
	c_lval.opcode = t.opcode;
	return t.token;
      }

  /* See if it is a special token of length 2.  */
  for (const struct token &t : tokentab2)
    if (strncmp (tokstart, t.oper, 2) == 0)
      {
	lexptr += 2;
	c_lval.opcode = t.opcode;
	return t.token;
      }

  switch (c = *tokstart)
    {
    case 0:
      if (scanning_macro_expansion ())
        {
          finished_macro_expansion ();
          goto retry;
        }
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
            int value = literal_char (&after, 0);
            if (*after == '\'')
              {
                lexptr = after + 1;
                c_lval.typed_val_int.val = value;
                c_lval.typed_val_int.type = builtin_type_char;
                return INT;
              }
          }
        /* A quoted name: 'file.c'::var, 'operator+'.  */
        const char *end = skip_quoted (const_cast<char *> (tokstart));
        namelen = (int) (end - tokstart);
        if (namelen <= 2)
          {
            lexptr = tokstart;
            error ("Invalid character constant.");
          }
        if (tokstart[namelen - 1] != '\'')
          {
            lexptr = tokstart;
            error ("Unmatched single quote.");
          }
        lexptr = end;
        return classify_name (tokstart + 1, namelen - 2, 1);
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
      if (comma_terminates
          && paren_depth == 0
          && ! scanning_macro_expansion ())
	return 0;
      lexptr++;
      return c;

    case '.':
      /* Might be a floating point number.  */
      if (lexptr[1] < '0' || lexptr[1] > '9')
	goto symbol;		/* Nope, must be a symbol. */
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
	else if (c == '0' && (p[1]=='t' || p[1]=='T' || p[1]=='d' || p[1]=='D'))
	  {
	    p += 2;
	    hex = 0;
	  }

	for (;; ++p)
	  {
	    /* This test includes !hex because 'e' is a valid hex digit
	       and thus does not indicate a floating point number when
	       the radix is hex.  */
	    if (!hex && !got_e && (*p == 'e' || *p == 'E'))
	      got_dot = got_e = 1;
	    /* This test does not include !hex, because a '.' always indicates
	       a decimal floating point number regardless of the radix.  */
	    else if (!got_dot && *p == '.')
	      got_dot = 1;
	    else if (got_e && (p[-1] == 'e' || p[-1] == 'E')
		     && (*p == '-' || *p == '+'))
	      /* This is the sign of the exponent, not the end of the
		 number.  */
	      continue;
	    /* We will take any letters or digits.  parse_number will
	       complain if past the radix, or if L or U are not final.  */
	    else if ((*p < '0' || *p > '9')
		     && ((*p < 'a' || *p > 'z')
				  && (*p < 'A' || *p > 'Z')))
	      break;
	  }
	toktype = parse_number (tokstart, (int) (p - tokstart), got_dot|got_e, &c_lval);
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
    symbol:
      lexptr++;
      return c;

    case '"':
      {
        /* The bytes of a string literal, escapes decoded and every
           character in the target set.  */
        const char *p = tokstart + 1;
        tempbuf.clear ();
        for (;;)
          {
            if (*p == '\0')
              error ("Unterminated string in expression.");
            if (*p == '"')
              break;
            int ch = literal_char (&p, 1);
            if (ch >= 0)
              tempbuf.push_back ((char) ch);
          }
        lexptr = p + 1;
        c_lval.sval.ptr = tempbuf.c_str ();
        c_lval.sval.length = (int) tempbuf.size ();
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
      /* Template parameter lists are part of the name.  */
      if (c == '<')
	{
	  const char *p = find_template_name_end (tokstart + namelen);
	  if (p)
	    namelen = (int) (p - tokstart);
	  break;
	}
      c = tokstart[++namelen];
    }

  /* The token "if" terminates the expression and is NOT removed from
     the input stream.  It doesn't count if it appears in the expansion
     of a macro.  */
  if (namelen == 2
      && tokstart[0] == 'i'
      && tokstart[1] == 'f'
      && ! scanning_macro_expansion ())
    return 0;
  /* So does "thread N" after a breakpoint's condition.  */
  if (thread_clause_at (tokstart, namelen) && ! scanning_macro_expansion ())
    return 0;

  lexptr += namelen;
  return classify_name (tokstart, namelen, 0);
}

/* Names that no lookup found, with the block and language they were
   looked up in, for the symbol-table generation they were looked up
   under: the lexer classifies every name it reads, and an expression
   evaluated at every stop (a condition, a display) would otherwise search
   every symbol table again for the same missing names.  */
static std::unordered_set<std::string> failed_lookups;
static unsigned long failed_lookups_generation;

static std::string
failed_lookup_key (const char *name)
{
  char buf[64];
  snprintf (buf, sizeof buf, "\n%p\n%d", (const void *) expression_context_block,
            current_language->language);
  return std::string (name) + buf;
}

static bool
lookup_known_to_fail (const char *name)
{
  if (failed_lookups_generation != symtab_generation)
    {
      failed_lookups.clear ();
      failed_lookups_generation = symtab_generation;
      return false;
    }
  return failed_lookups.count (failed_lookup_key (name)) != 0;
}

static void
remember_failed_lookup (const char *name)
{
  if (failed_lookups_generation != symtab_generation)
    {
      failed_lookups.clear ();
      failed_lookups_generation = symtab_generation;
    }
  failed_lookups.insert (failed_lookup_key (name));
}

/* In C++ a type name followed by "::" and the name of a type nested in
   it (a class of a namespace, a class's own class) reads as one type
   name, so that geo::Rect in a cast or a declarator is a type rather than
   a member expression.  TYPE is the type named by TOK, the name just
   read; TOK and the input are extended over the nested names, and the
   innermost type is returned.  */
static struct type *
extend_nested_type_name (struct token_text *tok, struct type *type)
{
  for (int depth = 0; depth < 64; depth++)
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
      if (!(*p == '_' || (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
        break;
      while (*p == '_' || (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')
             || (*p >= '0' && *p <= '9'))
        p++;
      if (*p == '<')
        {
          const char *end = find_template_name_end (p);
          if (end != NULL)
            p = end;
        }
      struct type *outer = check_typedef (type);
      if (TYPE_CODE (outer) != TYPE_CODE_STRUCT
          && TYPE_CODE (outer) != TYPE_CODE_NAMESPACE)
        break;
      std::string nested (start, (size_t) (p - start));
      struct type *inner = cp_lookup_nested_type (outer, nested.c_str (),
                                                  expression_context_block);
      if (inner == NULL)
        break;
      type = inner;
      lexptr = p;
      tok->length = (int) (p - tok->ptr);
    }
  return type;
}

/* A function declarator: with a parameter list (LIST >= 0) its types
   are the function's parameters.  */
static void
push_function_piece (int list)
{
  if (list < 0)
    push_type (tp_function);
  else
    {
      push_type_int (list);
      push_type (tp_function_params);
    }
}

/* The token for the name of LEN bytes at TEXT (already consumed).  */
static int
classify_name (const char *text, int namelen, int quoted)
{
  struct token_text tok;
  tok.ptr = text;
  tok.length = namelen;

  if (!quoted)
    for (const struct keyword &k : ident_tokens)
      if ((int) strlen (k.word) == namelen
          && strncmp (text, k.word, namelen) == 0)
        {
          if (k.cplus_only && current_language->language != language_cplus)
            break;
          c_lval.opcode = BINOP_END;
          return k.token;
        }

  if (!quoted && *text == '$')
    {
      write_dollar_variable (tok);
      return VARIABLE;
    }

  const char *name = copy_name (tok);
  int is_a_field_of_this = 0;
  struct symbol *sym = NULL;
  bool known_to_fail = lookup_known_to_fail (name);
  if (!known_to_fail)
    sym = lookup_symbol (name, expression_context_block, DOMAIN_VAR,
                         current_language->language == language_cplus
                         ? &is_a_field_of_this : (int *) NULL,
                         (struct symtab **) NULL);
  if (sym && SYMBOL_CLASS (sym) == LOC_FUNCTION_BLOCK)
    {
      c_lval.ssym.sym = sym;
      c_lval.ssym.is_a_field_of_this = is_a_field_of_this;
      c_lval.ssym.stoken = tok;
      return BLOCKNAME;
    }
  if (sym && SYMBOL_CLASS (sym) == LOC_TYPE_NAME)
    {
      struct type *type = SYMBOL_TYPE (sym);
      if (!quoted && current_language->language == language_cplus
          && !scanning_macro_expansion ())
        type = extend_nested_type_name (&tok, type);
      c_lval.tsym.type = type;
      c_lval.tsym.stoken = tok;
      return TYPENAME;
    }
  if (!sym && !known_to_fail)
    {
      /* A source file's name: its static block.  */
      struct symtab *st = lookup_symtab (name);
      if (st != NULL)
        {
          c_lval.bval = BLOCKVECTOR_BLOCK (BLOCKVECTOR (st), STATIC_BLOCK);
          return FILENAME;
        }
      /* Neither a symbol nor a file: the same search would fail again
         until the symbol tables change.  */
      if (!is_a_field_of_this)
        remember_failed_lookup (name);
    }
  struct type *prim = c_lookup_primitive_type (name);
  if (prim != NULL)
    {
      c_lval.tsym.type = prim;
      c_lval.tsym.stoken = tok;
      return TYPENAME;
    }

  /* With an input radix above ten, a name that is not a symbol and reads
     as a number is one.  */
  if (!sym && input_radix > 10)
    {
      int ch = (unsigned char) text[0];
      /* In 64 bits: a radix set as high as 2^32 - 1 stays positive.  */
      long long letters = (long long) input_radix - 10;
      if ((ch >= 'a' && ch < 'a' + letters)
          || (ch >= 'A' && ch < 'A' + letters))
        {
          YYSTYPE newlval;
          int hextype = parse_number (text, namelen, 0, &newlval);
          if (hextype == INT)
            {
              c_lval.ssym.sym = NULL;
              c_lval.ssym.is_a_field_of_this = 0;
              c_lval.ssym.stoken = tok;
              return NAME_OR_INT;
            }
        }
    }

  c_lval.ssym.sym = sym;
  c_lval.ssym.is_a_field_of_this = is_a_field_of_this;
  c_lval.ssym.stoken = tok;
  return NAME;
}

/* Widens innermost_block to the block in which the last lookup found its
   symbol.  */
static void
widen_innermost_block (void)
{
  if (innermost_block == 0 || contained_in (block_found, innermost_block))
    innermost_block = block_found;
}

static int
c_lex (void)
{
  return c_next_token ();
}

static void
no_symbol_error (const char *name)
{
  if (!have_full_symbols () && !have_partial_symbols ())
    error_no_symbol_table ();
  error ("No symbol \"%s\" in current context.", name);
}

void
c_error (const char *msg)
{
  if (prev_lexptr)
    lexptr = prev_lexptr;

  error ("A %s in expression, near `%s'.", (msg ? msg : "error"), lexptr);
}
