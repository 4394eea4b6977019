/* The Ada expression grammar: an LALR(1) grammar whose actions write the
   expression's elements in postfix order, with the Ada opcodes beside the
   standard ones.  Names come classified from the scanner; names with
   several overloads become placeholder symbols that overload resolution
   replaces after parsing.  Generated into ada-exp.cc by bison.  */

%{
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debugger/base/kivarch.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/lang/ada/ada-lang.h"
#include "debugger/symbols/lang/ada/ada-tokens.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/findvar.h"

#define YYMAXDEPTH 10000
#define YYINITDEPTH 200
#define YY_(msg) ada_parser_message (msg)
static const char *ada_parser_message (const char *msg)
{
  return strcmp (msg, "memory exhausted") == 0 ? "parser stack overflow" : msg;
}
#define YYFPRINTF parser_fprintf
#define YYMALLOC xmalloc
#define YYFREE xfree

/* The generated parser is _ada_parse; ada_parse below wraps it.  */
#define ada_parse _ada_parse
int _ada_parse (void);

static int ada_lex (void);

/* The type of a qualified expression while its operand is parsed.  */
static struct type *qualifier_type;

static void emit_variable (const struct block *prefix, const struct block *block,
			   struct symbol *sym);
static void emit_name_reference (const struct block *prefix,
				 const struct ada_name_value *name);
static void emit_object_renaming (const struct block *prefix, struct symbol *sym,
				  int depth);
static void emit_int (LONGEST value);
static LONGEST enum_literal_for_char (struct type *type, LONGEST code);
static struct type *address_type (void);
%}

%define api.prefix {ada_}
%define api.value.type {union ada_token_value}
%define parse.error simple

%token <typed_val> INT 258
%token NULL_PTR 259
%token <typed_val> CHARLIT 260
%token <typed_val_float> FLOAT 261
%token <tval> TYPENAME 262
%token <bval> BLOCKNAME 263
%token <sval> STRING 264
%token <ssym> NAME 265
%token <ssym> DOT_ID 266
%token <ssym> OBJECT_RENAMING 267
%token DOT_ALL 268
%token <sval> SPECIAL_VARIABLE 269
%token ASSIGN 270
%token _AND_ 271
%token OR 272
%token XOR 273
%token THEN 274
%token ELSE 275
%token NOTEQUAL 276
%token LEQ 277
%token GEQ 278
%token IN 279
%token DOTDOT 280
%token UNARY 281
%token MOD 282
%token REM 283
%token STARSTAR 284
%token ABS 285
%token NOT 286
%token TICK_ACCESS 287
%token TICK_ADDRESS 288
%token TICK_FIRST 289
%token TICK_LAST 290
%token TICK_LENGTH 291
%token TICK_MAX 292
%token TICK_MIN 293
%token TICK_MODULUS 294
%token TICK_POS 295
%token TICK_RANGE 296
%token TICK_SIZE 297
%token TICK_TAG 298
%token TICK_VAL 299
%token ARROW 300
%token NEW 301

%type <lval> arglist tick_arglist
%type <tval> type type_prefix opt_type_prefix save_qualifier
%type <bval> block

%left ';'
%nonassoc ASSIGN
%left _AND_ OR XOR THEN ELSE
%left '=' NOTEQUAL '<' '>' LEQ GEQ IN NOT DOTDOT
%left '@'
%left '+' '-' '&'
%left UNARY
%left '*' '/' MOD REM
%left STARSTAR ABS
%left DEREF '{'
%right TICK_ACCESS TICK_ADDRESS TICK_FIRST TICK_LAST TICK_LENGTH TICK_MAX TICK_MIN TICK_MODULUS TICK_POS TICK_RANGE TICK_SIZE TICK_TAG TICK_VAL
%right '.' '(' '[' DOT_ID DOT_ALL

%%

start	:	exp1
	|	type
			{ write_exp_elt_opcode (OP_TYPE);
			  write_exp_elt_type ($1);
			  write_exp_elt_opcode (OP_TYPE); }
	;

exp1	:	exp
	|	exp1 ';' exp
			{ write_exp_elt_opcode (BINOP_COMMA); }
	;

simple_exp :	simple_exp DOT_ALL
			{ write_exp_elt_opcode (UNOP_IND); }
	;

simple_exp :	simple_exp DOT_ID
			{ write_exp_elt_opcode (STRUCTOP_STRUCT);
			  write_exp_string ($2.stoken);
			  write_exp_elt_opcode (STRUCTOP_STRUCT); }
	;

simple_exp :	simple_exp '(' arglist ')'
			{ write_exp_elt_opcode (OP_FUNCALL);
			  write_exp_elt_longcst ($3);
			  write_exp_elt_opcode (OP_FUNCALL); }
	;

simple_exp :	type '(' exp ')'
			{ write_exp_elt_opcode (UNOP_CAST);
			  write_exp_elt_type ($1);
			  write_exp_elt_opcode (UNOP_CAST); }
	;

simple_exp :	type '\'' save_qualifier { qualifier_type = $1; } '(' exp ')'
			{ write_exp_elt_opcode ((enum exp_opcode) UNOP_QUAL);
			  write_exp_elt_type ($1);
			  write_exp_elt_opcode ((enum exp_opcode) UNOP_QUAL);
			  qualifier_type = $3; }
	;

save_qualifier :	{ $$ = qualifier_type; }
	;

simple_exp :	simple_exp '(' exp DOTDOT exp ')'
			{ write_exp_elt_opcode (TERNOP_SLICE); }
	;

simple_exp :	'(' exp1 ')'	{ }
	;

simple_exp :	variable
	;

simple_exp:	SPECIAL_VARIABLE
			{ write_dollar_variable ($1); }
	;

exp	: 	simple_exp
	;

exp	: 	exp ASSIGN exp
			{ write_exp_elt_opcode (BINOP_ASSIGN); }
	;

exp	:	'-' exp	%prec UNARY
			{ write_exp_elt_opcode (UNOP_NEG); }
	;

exp	:	'+' exp	%prec UNARY
			{ write_exp_elt_opcode (UNOP_PLUS); }
	;

exp     :	NOT exp %prec UNARY
			{ write_exp_elt_opcode (UNOP_LOGICAL_NOT); }
	;

exp	:       ABS exp	   %prec UNARY
			{ write_exp_elt_opcode (UNOP_ABS); }
	;

exp	:	'*' exp		%prec DEREF
			{ write_exp_elt_opcode (UNOP_IND); }
	;

exp	:	'&' exp		%prec DEREF
			{ write_exp_elt_opcode (UNOP_ADDR); }
	;

exp	:	'{' type '}' exp  %prec DEREF
			{ write_exp_elt_opcode (UNOP_MEMVAL);
			  write_exp_elt_type ($2);
			  write_exp_elt_opcode (UNOP_MEMVAL); }
	;

exp	:	exp STARSTAR exp
			{ write_exp_elt_opcode (BINOP_EXP); }
	;

exp	:	exp '*' exp
			{ write_exp_elt_opcode (BINOP_MUL); }
	;

exp	:	exp '/' exp
			{ write_exp_elt_opcode (BINOP_DIV); }
	;

exp	:	exp REM exp
			{ write_exp_elt_opcode (BINOP_REM); }
	;

exp	:	exp MOD exp
			{ write_exp_elt_opcode (BINOP_MOD); }
	;

exp	:	exp '@' exp
			{ write_exp_elt_opcode (BINOP_REPEAT); }
	;

exp	:	exp '+' exp
			{ write_exp_elt_opcode (BINOP_ADD); }
	;

exp	:	exp '&' exp
			{ write_exp_elt_opcode (BINOP_CONCAT); }
	;

exp	:	exp '-' exp
			{ write_exp_elt_opcode (BINOP_SUB); }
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

exp	:	exp IN exp DOTDOT exp
			{ write_exp_elt_opcode ((enum exp_opcode) TERNOP_IN_RANGE); }
	|	exp IN exp TICK_RANGE tick_arglist
			{ write_exp_elt_opcode ((enum exp_opcode) BINOP_IN_BOUNDS);
			  write_exp_elt_longcst ($5);
			  write_exp_elt_opcode ((enum exp_opcode) BINOP_IN_BOUNDS); }
	|	exp IN TYPENAME		%prec TICK_ACCESS
			{ write_exp_elt_opcode ((enum exp_opcode) UNOP_IN_RANGE);
			  write_exp_elt_type ($3);
			  write_exp_elt_opcode ((enum exp_opcode) UNOP_IN_RANGE); }
	|	exp NOT IN exp DOTDOT exp
			{ write_exp_elt_opcode ((enum exp_opcode) TERNOP_IN_RANGE);
			  write_exp_elt_opcode (UNOP_LOGICAL_NOT); }
	|	exp NOT IN exp TICK_RANGE tick_arglist
			{ write_exp_elt_opcode ((enum exp_opcode) BINOP_IN_BOUNDS);
			  write_exp_elt_longcst ($6);
			  write_exp_elt_opcode ((enum exp_opcode) BINOP_IN_BOUNDS);
			  write_exp_elt_opcode (UNOP_LOGICAL_NOT); }
	|	exp NOT IN TYPENAME	%prec TICK_ACCESS
			{ write_exp_elt_opcode ((enum exp_opcode) UNOP_IN_RANGE);
			  write_exp_elt_type ($4);
			  write_exp_elt_opcode ((enum exp_opcode) UNOP_IN_RANGE);
			  write_exp_elt_opcode (UNOP_LOGICAL_NOT); }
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

exp     :	exp _AND_ exp
			{ write_exp_elt_opcode (BINOP_BITWISE_AND); }
	;

exp     :	exp _AND_ THEN exp	%prec _AND_
			{ write_exp_elt_opcode (BINOP_LOGICAL_AND); }
	;

exp     :	exp OR exp
			{ write_exp_elt_opcode (BINOP_BITWISE_IOR); }
	;

exp     :	exp OR ELSE exp
			{ write_exp_elt_opcode (BINOP_LOGICAL_OR); }
	;

exp     :	exp XOR exp
			{ write_exp_elt_opcode (BINOP_BITWISE_XOR); }
	;

exp	:	exp '[' exp ']'
			{ write_exp_elt_opcode (BINOP_SUBSCRIPT); }
	;

simple_exp :	simple_exp TICK_ACCESS
			{ write_exp_elt_opcode (UNOP_ADDR); }
	|	simple_exp TICK_ADDRESS
			{ write_exp_elt_opcode (UNOP_ADDR);
			  write_exp_elt_opcode (UNOP_CAST);
			  write_exp_elt_type (address_type ());
			  write_exp_elt_opcode (UNOP_CAST); }
	|	simple_exp TICK_FIRST tick_arglist
			{ emit_int ($3);
			  write_exp_elt_opcode ((enum exp_opcode) OP_ATR_FIRST); }
	|	simple_exp TICK_LAST tick_arglist
			{ emit_int ($3);
			  write_exp_elt_opcode ((enum exp_opcode) OP_ATR_LAST); }
	| 	simple_exp TICK_LENGTH tick_arglist
			{ emit_int ($3);
			  write_exp_elt_opcode ((enum exp_opcode) OP_ATR_LENGTH); }
	|       simple_exp TICK_SIZE
			{ write_exp_elt_opcode ((enum exp_opcode) OP_ATR_SIZE); }
	|	simple_exp TICK_TAG
			{ write_exp_elt_opcode ((enum exp_opcode) OP_ATR_TAG); }
	|       opt_type_prefix TICK_MIN '(' exp ',' exp ')'
			{ write_exp_elt_opcode ((enum exp_opcode) OP_ATR_MIN); }
	|       opt_type_prefix TICK_MAX '(' exp ',' exp ')'
			{ write_exp_elt_opcode ((enum exp_opcode) OP_ATR_MAX); }
	| 	opt_type_prefix TICK_POS '(' exp ')'
			{ write_exp_elt_opcode ((enum exp_opcode) OP_ATR_POS); }
	|	type_prefix TICK_FIRST tick_arglist
			{ emit_int ($3);
			  write_exp_elt_opcode ((enum exp_opcode) OP_ATR_FIRST); }
	|	type_prefix TICK_LAST tick_arglist
			{ emit_int ($3);
			  write_exp_elt_opcode ((enum exp_opcode) OP_ATR_LAST); }
	|	type_prefix TICK_LENGTH tick_arglist
			{ emit_int ($3);
			  write_exp_elt_opcode ((enum exp_opcode) OP_ATR_LENGTH); }
	|	type_prefix TICK_VAL '(' exp ')'
			{ write_exp_elt_opcode ((enum exp_opcode) OP_ATR_VAL); }
	|	type_prefix TICK_MODULUS
			{ write_exp_elt_opcode ((enum exp_opcode) OP_ATR_MODULUS); }
	;

tick_arglist :			%prec '('
			{ $$ = 1; }
	| 	'(' INT ')'
			{ $$ = $2.val; }
	;

type_prefix :	TYPENAME
			{ write_exp_elt_opcode (OP_TYPE);
			  write_exp_elt_type ($1);
			  write_exp_elt_opcode (OP_TYPE);
			  $$ = $1; }
	;

opt_type_prefix :	type_prefix
			{ $$ = $1; }
	| 	/* EMPTY */
			{ write_exp_elt_opcode (OP_TYPE);
			  write_exp_elt_type (builtin_type_void);
			  write_exp_elt_opcode (OP_TYPE);
			  $$ = builtin_type_void; }
	;

exp	:	INT
			{ write_exp_elt_opcode (OP_LONG);
			  write_exp_elt_type ($1.type);
			  write_exp_elt_longcst ($1.val);
			  write_exp_elt_opcode (OP_LONG); }
	;

exp	:	CHARLIT
			{ write_exp_elt_opcode (OP_LONG);
			  if (qualifier_type != nullptr)
			    {
			      write_exp_elt_type (qualifier_type);
			      write_exp_elt_longcst (enum_literal_for_char (qualifier_type, $1.val));
			    }
			  else
			    {
			      write_exp_elt_type ($1.type);
			      write_exp_elt_longcst ($1.val);
			    }
			  write_exp_elt_opcode (OP_LONG); }
	;

exp	:	FLOAT
			{ write_exp_elt_opcode (OP_DOUBLE);
			  write_exp_elt_type ($1.type);
			  write_exp_elt_dblcst ($1.dval);
			  write_exp_elt_opcode (OP_DOUBLE); }
	;

exp	:	NULL_PTR
			{ emit_int (0); }
	;

exp	:	STRING
			{ write_exp_elt_opcode (OP_STRING);
			  write_exp_string ($1);
			  write_exp_elt_opcode (OP_STRING); }
	;

exp	: 	NEW TYPENAME
			{ error ("NEW not implemented."); }
	;

variable:	NAME
			{ emit_name_reference (nullptr, &$1); }
	|	block NAME
			{ emit_name_reference ($1, &$2); }
	|	OBJECT_RENAMING
			{ emit_object_renaming (nullptr, $1.sym, 10); }
	|	block OBJECT_RENAMING
			{ emit_object_renaming ($1, $2.sym, 10); }
	;

arglist	:		{ $$ = 0; }
	|	exp
			{ $$ = 1; }
	|	any_name ARROW exp
			{ $$ = 1; }
	|	arglist ',' exp
			{ $$ = $1 + 1; }
	|	arglist ',' any_name ARROW exp
			{ $$ = $1 + 1; }
	;

any_name :	NAME { }
	|	TYPENAME { }
	|	OBJECT_RENAMING { }
	;

block	:	BLOCKNAME  { $$ = $1; }
	| 	block BLOCKNAME { $$ = $2; }
	;

type	:	TYPENAME	{ $$ = $1; }
	|	block TYPENAME  { $$ = $2; }
	| 	TYPENAME TICK_ACCESS
				{ $$ = lookup_pointer_type ($1); }
	|	block TYPENAME TICK_ACCESS
				{ $$ = lookup_pointer_type ($2); }
	;

%%

static_assert ((int) INT == (int) ADA_TOK_INT && (int) NEW == (int) ADA_TOK_NEW
	       && (int) TICK_VAL == (int) ADA_TOK_TICK_VAL && (int) _AND_ == (int) ADA_TOK_AND
	       && (int) DOT_ALL == (int) ADA_TOK_DOT_ALL,
	       "the grammar's token numbers are the scanner's");

#undef ada_parse

static int
ada_lex (void)
{
  return ada_lex_token (&ada_lval);
}

int
ada_parse (void)
{
  lexer_init (nullptr);
  qualifier_type = nullptr;
  block_context = nullptr;
  ada_parse_space_reset ();
  return _ada_parse ();
}

void
ada_error (const char *msg)
{
  error ("A %s in expression, near `%s'.", msg != nullptr ? msg : "error", lexptr);
}

static void
emit_int (LONGEST value)
{
  write_exp_elt_opcode (OP_LONG);
  write_exp_elt_type (builtin_type (current_kivarch)->builtin_int);
  write_exp_elt_longcst (value);
  write_exp_elt_opcode (OP_LONG);
}

static struct type *
address_type (void)
{
  struct type *t = ada_primitive_type ("system__address");
  return t != nullptr ? t : lookup_pointer_type (builtin_type_void);
}

static void
emit_variable (const struct block *prefix, const struct block *block, struct symbol *sym)
{
  if (prefix == nullptr && symbol_read_needs_frame (sym))
    {
      if (innermost_block == nullptr || contained_in (block, innermost_block))
	innermost_block = block;
    }
  write_exp_elt_opcode (OP_VAR_VALUE);
  write_exp_elt_block (block);
  write_exp_elt_sym (sym);
  write_exp_elt_opcode (OP_VAR_VALUE);
}

static void
emit_name_reference (const struct block *prefix, const struct ada_name_value *name)
{
  if (name->msym != nullptr)
    write_exp_msymbol (name->msym, lookup_function_type (builtin_type_int),
		       builtin_type_int);
  else if (name->sym != nullptr)
    emit_variable (prefix, name->block, name->sym);
  else
    {
      /* A placeholder, resolved after parsing.  */
      auto *sym = (struct symbol *) ada_parse_alloc (sizeof (struct symbol));
      SYMBOL_LINKAGE_NAME (sym) = ada_parse_save (name->stoken.ptr, name->stoken.length);
      sym->ginfo.language = language_ada;
      SYMBOL_DOMAIN (sym) = DOMAIN_UNDEF;
      write_exp_elt_opcode (OP_VAR_VALUE);
      write_exp_elt_block (name->block);
      write_exp_elt_sym (sym);
      write_exp_elt_opcode (OP_VAR_VALUE);
    }
}

static LONGEST
enum_literal_for_char (struct type *type, LONGEST code)
{
  type = check_typedef (type);
  if (TYPE_CODE (type) != TYPE_CODE_ENUM)
    return code;
  char name[32];
  snprintf (name, sizeof name, "QU%02x", (unsigned) (code & 0xffffffff));
  for (int i = 0; i < TYPE_NFIELDS (type); i++)
    {
      const char *fname = TYPE_FIELD_NAME (type, i);
      if (fname != nullptr && strcmp (fname, name) == 0)
	return TYPE_FIELD_BITPOS (type, i);
    }
  return code;
}

static void
emit_object_renaming (const struct block *prefix, struct symbol *sym, int depth)
{
  if (depth <= 0)
    error ("Could not find renamed symbol");
  const struct block *orig_block = prefix != nullptr ? prefix : ada_selected_block ();

  /* The unit in which the renaming is declared.  */
  const char *lname = SYMBOL_LINKAGE_NAME (sym);
  std::string scope;
  for (size_t i = strlen (lname); i-- > 0;)
    {
      if (lname[i] == '.')
	{
	  scope.assign (lname, i + 1);
	  break;
	}
      if (i > 0 && lname[i] == '_' && lname[i - 1] == '_')
	{
	  scope.assign (lname, i + 1);
	  break;
	}
    }

  struct type *rtype = SYMBOL_TYPE (sym);
  const char *encoding = rtype != nullptr && TYPE_NFIELDS (rtype) > 0
			 ? TYPE_FIELD_NAME (rtype, 0) : nullptr;
  const char *xe = encoding != nullptr ? strstr (encoding, "___XE") : nullptr;
  if (xe == nullptr)
    error ("Internal error in encoding of renaming declaration: %s",
	   SYMBOL_NATURAL_NAME (sym));
  std::string renamed (encoding, (size_t) (xe - encoding));
  struct symtab *st;
  struct symbol *target = lookup_symbol (renamed.c_str (), orig_block, DOMAIN_VAR, nullptr, &st);
  if (target == nullptr)
    error ("Could not find renamed variable: %s", ada_decode (renamed.c_str ()));
  if (ada_is_object_renaming (target))
    emit_object_renaming (orig_block, target, depth - 1);
  else
    emit_variable (orig_block, block_found, target);

  enum { SIMPLE, LOWER_BOUND, UPPER_BOUND } slice_state = SIMPLE;
  const char *suffix = xe + 5;
  while (*suffix == 'X')
    {
      suffix += 1;
      switch (*suffix)
	{
	case 'A':
	  suffix += 1;
	  write_exp_elt_opcode (UNOP_IND);
	  break;
	case 'L':
	  slice_state = LOWER_BOUND;
	  [[fallthrough]];
	case 'S':
	  suffix += 1;
	  if (isdigit ((unsigned char) *suffix))
	    {
	      char *next;
	      long val = strtol (suffix, &next, 10);
	      suffix = next;
	      emit_int (val);
	    }
	  else
	    {
	      const char *end = strchr (suffix, 'X');
	      if (end == nullptr)
		end = suffix + strlen (suffix);
	      std::string index_name = scope + std::string (suffix, (size_t) (end - suffix));
	      suffix = end;
	      struct symbol *index_sym
		= lookup_symbol (index_name.c_str (), nullptr, DOMAIN_VAR, nullptr, nullptr);
	      if (index_sym == nullptr)
		error ("Could not find %s", index_name.c_str ());
	      emit_variable (nullptr, block_found, index_sym);
	    }
	  if (slice_state == SIMPLE)
	    {
	      write_exp_elt_opcode (OP_FUNCALL);
	      write_exp_elt_longcst (1);
	      write_exp_elt_opcode (OP_FUNCALL);
	    }
	  else if (slice_state == LOWER_BOUND)
	    slice_state = UPPER_BOUND;
	  else
	    {
	      write_exp_elt_opcode (TERNOP_SLICE);
	      slice_state = SIMPLE;
	    }
	  break;
	case 'R':
	  {
	    if (slice_state != SIMPLE)
	      goto bad;
	    suffix += 1;
	    const char *end = strchr (suffix, 'X');
	    if (end == nullptr)
	      end = suffix + strlen (suffix);
	    struct token_text field;
	    field.ptr = ada_parse_save (suffix, (size_t) (end - suffix));
	    field.length = (int) (end - suffix);
	    suffix = end;
	    write_exp_elt_opcode (STRUCTOP_STRUCT);
	    write_exp_string (field);
	    write_exp_elt_opcode (STRUCTOP_STRUCT);
	    break;
	  }
	default:
	  goto bad;
	}
    }
  if (slice_state == SIMPLE)
    return;
bad:
  error ("Internal error in encoding of renaming declaration: %s", SYMBOL_NATURAL_NAME (sym));
}
