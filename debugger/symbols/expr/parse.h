// Expressions: the element form every language's parser writes, the
// writers the parsers call from their grammar actions, the conversion of
// the parsers' postfix output into prefix order, operator lengths, the
// `$'-variable rules, the type stack of declarators, and the common parse
// entry points.
#ifndef DEBUGGER_PARSE_H
#define DEBUGGER_PARSE_H

#include <cstdint>
#include <cstdio>

#include "debugger/symbols/types/doublest.h"
#include "debugger/command/top.h" // parse_and_eval_long, parse_and_eval_address
#include "debugger/base/utils.h"

struct block;
struct symbol;
struct type;
struct internalvar;
struct minimal_symbol;
struct language_defn;
struct ui_file;

// Of a fixed width: the raw dump of an expression reads every element as
// an opcode, operands (addresses, lengths) included, and each must be a
// value of the type.
enum exp_opcode : int {
  OP_NULL = 0,
  BINOP_ADD = 1,
  BINOP_SUB = 2,
  BINOP_MUL = 3,
  BINOP_DIV = 4,
  BINOP_REM = 5,
  BINOP_MOD = 6,
  BINOP_LSH = 7,
  BINOP_RSH = 8,
  BINOP_LOGICAL_AND = 9,
  BINOP_LOGICAL_OR = 10,
  BINOP_BITWISE_AND = 11,
  BINOP_BITWISE_IOR = 12,
  BINOP_BITWISE_XOR = 13,
  BINOP_EQUAL = 14,
  BINOP_NOTEQUAL = 15,
  BINOP_LESS = 16,
  BINOP_GTR = 17,
  BINOP_LEQ = 18,
  BINOP_GEQ = 19,
  BINOP_REPEAT = 20,
  BINOP_ASSIGN = 21,
  BINOP_COMMA = 22,
  BINOP_SUBSCRIPT = 23,
  BINOP_EXP = 24,
  BINOP_MIN = 25,
  BINOP_MAX = 26,
  STRUCTOP_MEMBER = 27,
  STRUCTOP_MPTR = 28,
  BINOP_INTDIV = 29,
  BINOP_ASSIGN_MODIFY = 30,
  BINOP_VAL = 31,
  BINOP_INCL = 32,
  BINOP_EXCL = 33,
  BINOP_CONCAT = 34,
  BINOP_IN_SET = 35,
  BINOP_RANGE = 36,
  BINOP_END = 37,
  TERNOP_COND = 38,
  TERNOP_SLICE = 39,
  TERNOP_SLICE_COUNT = 40,
  MULTI_SUBSCRIPT = 41,
  OP_LONG = 42,
  OP_DOUBLE = 43,
  OP_VAR_VALUE = 44,
  OP_LAST = 45,
  OP_REGISTER = 46,
  OP_INTERNALVAR = 47,
  OP_FUNCALL = 48,
  OP_OBJC_MESSAGE = 49,
  OP_F77_CALL_OR_SUBSCRIPT = 50,
  OP_COMPLEX_PAIR = 51,
  OP_STRING = 52,
  OP_BITSTRING = 53,
  OP_ARRAY = 54,
  UNOP_CAST = 55,
  UNOP_MEMVAL = 56,
  UNOP_NEG = 57,
  UNOP_LOGICAL_NOT = 58,
  UNOP_COMPLEMENT = 59,
  UNOP_IND = 60,
  UNOP_ADDR = 61,
  UNOP_PREINCREMENT = 62,
  UNOP_POSTINCREMENT = 63,
  UNOP_PREDECREMENT = 64,
  UNOP_POSTDECREMENT = 65,
  UNOP_SIZEOF = 66,
  UNOP_PLUS = 67,
  UNOP_CAP = 68,
  UNOP_CHR = 69,
  UNOP_ORD = 70,
  UNOP_ABS = 71,
  UNOP_FLOAT = 72,
  UNOP_HIGH = 73,
  UNOP_MAX = 74,
  UNOP_MIN = 75,
  UNOP_ODD = 76,
  UNOP_TRUNC = 77,
  UNOP_LOWER = 78,
  UNOP_UPPER = 79,
  UNOP_LENGTH = 80,
  UNOP_RESERVED_81 = 81,
  UNOP_RESERVED_82 = 82,
  UNOP_RESERVED_83 = 83,
  OP_BOOL = 84,
  OP_M2_STRING = 85,
  STRUCTOP_STRUCT = 86,
  STRUCTOP_PTR = 87,
  OP_THIS = 88,
  OP_OBJC_SELF = 89,
  OP_OBJC_SEL_NAME = 90,
  OP_SCOPE = 91,
  OP_LABELED = 92,
  OP_TYPE = 93,
  OP_UNRESOLVED_NAME = 94,
  OP_EXPR_TEXT = 95,
  OP_OBJC_STRING = 96,
};

// One element of an expression: 12 bytes on every host, so that packed
// strings, element counts and dumps are the same in native and i386
// builds.  The floating member holds the host's extended value in its
// 80-bit form (10 significant bytes).
#pragma pack(push, 4)
union exp_element {
  enum exp_opcode opcode;
  struct symbol *symbol;
  const struct block *block;
  LONGEST longconst;
  unsigned char doublest_bytes[12];
  struct type *type;
  struct internalvar *internalvar;
  char string;
  unsigned char bytes[12];
};
#pragma pack(pop)
static_assert(sizeof(exp_element) == 12, "expression elements are 12 bytes");

// The floating constant of an element.
DOUBLEST exp_elt_doublest(const exp_element *e);

struct expression {
  const struct language_defn *language_defn;
  int nelts;
  union exp_element elts[1];
};

// Bytes of an expression of N elements.
#define EXP_ELEM_TO_BYTES(n) ((n) * (int)sizeof(union exp_element))
#define BYTES_TO_EXP_ELEM(b)                                                                       \
  (((b) + (int)sizeof(union exp_element) - 1) / (int)sizeof(union exp_element))

// What a language does with the codes of its expressions.
struct exp_descriptor {
  void (*print_subexp)(struct expression *exp, int *pos, struct ui_file *stream, int prec);
  void (*operator_length)(struct expression *exp, int pc, int *oplen, int *args);
  const char *(*op_name)(int opcode);
  int (*dump_subexp_body)(struct expression *exp, struct ui_file *stream, int elt);
  struct value *(*evaluate_exp)(struct type *expect_type, struct expression *exp, int *pos,
                                int noside);
};

extern const struct exp_descriptor exp_descriptor_standard;

// The descriptor of the language an expression was parsed in.
const exp_descriptor *exp_descriptor_of(const expression *exp);

// Token text handed from a lexer: not zero-terminated.
struct token_text {
  const char *ptr;
  int length;
};

enum type_pieces {
  tp_end = -1,
  tp_pointer = 0,
  tp_reference = 1,
  tp_array = 2,
  tp_function = 3,
  tp_const = 4,
  tp_volatile = 5,
  tp_space_identifier = 6,
  // A function with a parameter list: the list's number (see
  // new_param_list) is on the stack below it.
  tp_function_params = 7,
};

// Parser state: one expression is parsed at a time.
extern struct expression *expout;
extern int expout_size;
extern int expout_ptr;
extern const struct block *expression_context_block;
extern CORE_ADDR expression_context_pc;
extern const struct block *innermost_block;
extern const char *lexptr;
extern const char *prev_lexptr;
extern int paren_depth;
extern int comma_terminates;
// Set while a breakpoint command parses its condition: a top-level word
// "thread" followed by a number ends the expression there, so that
// "break LOC if COND thread N" reads the thread clause after it.
extern int thread_clause_terminates;
extern int arglist_len;
extern int expressiondebug;

// The types that stand for minimal symbols without debug information.
extern struct type *msym_text_symbol_type;
extern struct type *msym_data_symbol_type;
extern struct type *msym_unknown_symbol_type;

void write_exp_elt(union exp_element expelt);
void write_exp_elt_opcode(enum exp_opcode opcode);
void write_exp_elt_sym(struct symbol *sym);
void write_exp_elt_block(const struct block *b);
void write_exp_elt_longcst(LONGEST value);
void write_exp_elt_dblcst(DOUBLEST value);
void write_exp_elt_type(struct type *t);
void write_exp_elt_intern(struct internalvar *var);
void write_exp_string(struct token_text str);
void write_exp_bitstring(struct token_text str);
void write_exp_msymbol(struct minimal_symbol *msymbol, struct type *text_symbol_type,
                       struct type *data_symbol_type);
void write_dollar_variable(struct token_text str);

void start_arglist(void);
int end_arglist(void);

// The token's text, zero-terminated, in a buffer that lives until the
// next parse.
char *copy_name(struct token_text token);

void push_type(enum type_pieces tp);
void push_type_int(int n);
void push_type_address_space(const char *string);
enum type_pieces pop_type(void);
int pop_type_int(void);
struct type *follow_types(struct type *follow_type);
// The pieces above the type stack depth START applied to FOLLOW_TYPE.
struct type *follow_types_above(struct type *follow_type, int start);
// Only the const, volatile and address-space pieces on top of the stack
// applied to FOLLOW_TYPE ("const char" inside a parameter list leaves the
// enclosing declarator's pieces alone).
struct type *follow_qualifiers(struct type *follow_type);
// Declarators that nest (a parameter list's inside a function
// declarator): begin_declarator marks where the pieces of the one being
// read start, follow_declarator applies only those, end_declarator drops
// the mark.
void begin_declarator(void);
void end_declarator(void);
struct type *follow_declarator(struct type *follow_type);
// Parameter lists of function declarators ("float (*)(float)"), kept for
// the parse: a new empty list's number, and a type appended to a list.
int new_param_list(void);
void append_param_type(int list, struct type *t);
// The type stack's allocated size, in entries.
int type_stack_allocated(void);

const char *find_template_name_end(const char *p);

int length_of_subexp(struct expression *exp, int endpos);
void operator_length(struct expression *exp, int pc, int *oplenp, int *argsp);
void operator_length_standard(struct expression *exp, int pc, int *oplenp, int *argsp);

// Parses the text at *STRINGPTR in BLOCK (null: the selected block); a
// top-level comma ends the expression when COMMA is nonzero.  Advances
// *STRINGPTR past what was parsed.  The caller frees the result.
struct expression *parse_exp_1(const char **stringptr, const struct block *block, int comma);
// The same, with the expression ending before a top-level "thread N"
// (see thread_clause_terminates).
struct expression *parse_exp_before_thread_clause(const char **stringptr,
                                                  const struct block *block);
// Whether the name of NAMELEN characters at TOKSTART ends the expression
// as the start of a thread clause: only while thread_clause_terminates is
// set, outside parentheses, and when blanks and a digit follow it (a
// variable called "thread" stays one elsewhere).
bool thread_clause_at(const char *tokstart, int namelen);
// Parses the whole of STRING; text left over is an error.
struct expression *parse_expression(const char *string);
struct expression *parse_expression_in_context(const char *string, int void_context_p);
void null_post_parser(struct expression **exp, int void_context_p);

// Frees an expression (one heap block).
void free_expression(struct expression *exp);

void parser_fprintf(FILE *x, const char *y, ...) KIV_ATTR_PRINTF(2, 3);

// Nonzero when the parse of a language that has hpacc nested class names
// replaced the name; never in this system.
int parse_nested_classes_for_hpacc(const char *name, int len, const char **token, int *class_prefix,
                                   const char **argptr);

void _initialize_parse(void);

#endif
