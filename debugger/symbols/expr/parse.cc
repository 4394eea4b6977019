// Expressions: element writers, postfix-to-prefix conversion, operator
// lengths, `$'-variables, the declarator type stack and the parse entry
// points shared by every language's parser.

#include "debugger/symbols/expr/parse.h"

#include "debugger/symbols/user-regs.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "debugger/symbols/block.h"
#include "debugger/symbols/lang/c/c-lang.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/symbols/expr/expprint.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/symbols/values/values.h"

// Builds expressions for the language parsers and turns them into the form that the evaluator and
// printer read. During a parse the writers append elements to one growing global block in postfix
// order, with operands before their operator, and the declarator type stack collects the pieces of
// a type. The parse entry point sets up this shared state, runs the parser of the current
// language, converts the block to prefix order and hands it to the caller. The conversion finds
// operand boundaries by reading operators from the end. Since the state is global, a parse must
// finish before another one starts.
struct expression *expout;
// The size counts allocated elements, and expout_ptr is the index of the next one to write, which
// is also the number written so far. Growing can move the block, so a pointer into its elements
// must not be kept across a write.
int expout_size;
int expout_ptr;
const struct block *expression_context_block;
CORE_ADDR expression_context_pc;
const struct block *innermost_block;
// The lexer's position in the input. Where it stands after the parse is handed back to the caller
// as the start of the unread text.
const char *lexptr;
const char *prev_lexptr;
// Reset to zero for each parse. A thread clause is recognised only while it is zero, that is,
// outside parentheses.
int paren_depth;
int comma_terminates;
int thread_clause_terminates;
// Counts the arguments of the innermost call being parsed; the counts of the calls around it wait
// in arglist_stack.
int arglist_len;
int expressiondebug;

// Types given to symbols that are known only from the minimal symbol table. They depend on the
// architecture and are made by build_parse.
struct type *msym_text_symbol_type;
struct type *msym_data_symbol_type;
struct type *msym_unknown_symbol_type;

// The name buffer of copy_name, as long as the longest token seen.
static std::vector<char> namecopy;

// Saved argument counts of the enclosing calls.
static std::vector<int> arglist_stack;

// The declarator type stack: pieces and integers.
static int *type_stack;
static int type_stack_size;
// The index of the next free entry. Pieces and their integers share the stack, so the depth counts
// both.
static int type_stack_depth;

DOUBLEST exp_elt_doublest(const exp_element *e)
{
  // Ten bytes are stored per floating constant. Starting from zero gives the remaining bytes of
  // the variable a defined value, and copying avoids any demand on the alignment of the element.
  long double d = 0;
  memcpy(&d, e->doublest_bytes, 10);
  return d;
}

// Makes room for NEEDED more elements. The size doubles unless that leaves too little: with 10 of
// 10 in use and 1 needed, 20 is less than 10 + 1 + 10, so the new size is 21; with 100 of 100 in
// use it becomes 200.
static void grow_expout(int needed)
{
  if (expout_ptr + needed < expout_size)
    return;
  int new_size = expout_size * 2;
  if (new_size < expout_ptr + needed + 10)
    new_size = expout_ptr + needed + 10;
  expout = (struct expression *)xrealloc(expout,
                                         sizeof(struct expression) + EXP_ELEM_TO_BYTES(new_size));
  expout_size = new_size;
}

void write_exp_elt(union exp_element expelt)
{
  if (expout_ptr >= expout_size)
    grow_expout(1);
  expout->elts[expout_ptr++] = expelt;
}

// This and the following writers clear the whole element before setting one member. The raw dump
// prints every element as a number and as bytes whatever its kind, so leftover stack contents
// would show up there.
void write_exp_elt_opcode(enum exp_opcode opcode)
{
  union exp_element e;
  memset(&e, 0, sizeof e);
  e.opcode = opcode;
  write_exp_elt(e);
}

void write_exp_elt_sym(struct symbol *sym)
{
  union exp_element e;
  memset(&e, 0, sizeof e);
  e.symbol = sym;
  write_exp_elt(e);
}

void write_exp_elt_block(const struct block *b)
{
  union exp_element e;
  memset(&e, 0, sizeof e);
  e.block = b;
  write_exp_elt(e);
}

void write_exp_elt_longcst(LONGEST value)
{
  union exp_element e;
  memset(&e, 0, sizeof e);
  e.longconst = value;
  write_exp_elt(e);
}

void write_exp_elt_dblcst(DOUBLEST value)
{
  union exp_element e;
  memset(&e, 0, sizeof e);
  long double d = value;
  memcpy(e.doublest_bytes, &d, 10);
  write_exp_elt(e);
}

void write_exp_elt_type(struct type *t)
{
  union exp_element e;
  memset(&e, 0, sizeof e);
  e.type = t;
  write_exp_elt(e);
}

void write_exp_elt_intern(struct internalvar *var)
{
  union exp_element e;
  memset(&e, 0, sizeof e);
  e.internalvar = var;
  write_exp_elt(e);
}

// Writes LEN, the NBYTES bytes at DATA in whole elements (zero padded),
// and LEN again.
static void write_packed(LONGEST len, const char *data, int nbytes, int nelts)
{
  // Room for both lengths and the data is reserved at once, so writing the first length does not
  // move the block and DEST stays valid until the copy is done.
  grow_expout(2 + nelts);
  write_exp_elt_longcst(len);
  char *dest = (char *)&expout->elts[expout_ptr];
  // Clearing whole elements supplies the terminating zero of a string as well as the padding.
  memset(dest, 0, EXP_ELEM_TO_BYTES(nelts));
  if (nbytes > 0)
    memcpy(dest, data, nbytes);
  expout_ptr += nelts;
  // The length stands at both ends because the block is read from both sides:
  // operator_length_standard finds it from the end, and the printer from the start. The codes
  // around the lengths are left to the caller.
  write_exp_elt_longcst(len);
}

void write_exp_string(struct token_text str)
{
  write_packed(str.length, str.ptr, str.length, BYTES_TO_EXP_ELEM(str.length + 1));
}

void write_exp_bitstring(struct token_text str)
{
  // The length of a bit string is in bits and is stored that way; the bytes are rounded up, so 9
  // bits copy 2 bytes. No terminating zero is reserved.
  int bytes = (str.length + 7) / 8;
  write_packed(str.length, str.ptr, bytes, BYTES_TO_EXP_ELEM(bytes));
}

void write_exp_msymbol(struct minimal_symbol *msymbol, struct type *text_symbol_type,
                       struct type *data_symbol_type)
{
  // The address is written as a constant and then wrapped in UNOP_MEMVAL, which gives it a type.
  // After the conversion to prefix order the UNOP_MEMVAL stands first, directly followed by the
  // constant, and print_subexp_standard looks for that arrangement.
  write_exp_elt_opcode(OP_LONG);
  write_exp_elt_type(builtin_type_CORE_ADDR);
  write_exp_elt_longcst((LONGEST)(ULONGEST)SYMBOL_VALUE_ADDRESS(msymbol));
  write_exp_elt_opcode(OP_LONG);

  write_exp_elt_opcode(UNOP_MEMVAL);
  switch (MSYMBOL_TYPE(msymbol)) {
  case MSYM_TEXT:
  case MSYM_FILE_TEXT:
  case MSYM_SOLIB_TRAMPOLINE: write_exp_elt_type(text_symbol_type); break;
  case MSYM_DATA:
  case MSYM_FILE_DATA:
  case MSYM_BSS:
  case MSYM_FILE_BSS: write_exp_elt_type(data_symbol_type); break;
  // Symbols of the remaining kinds are neither text nor data, so the types passed by the caller do
  // not apply to them.
  default: write_exp_elt_type(msym_unknown_symbol_type); break;
  }
  write_exp_elt_opcode(UNOP_MEMVAL);
}

// The register or user register of the current architecture named NAME
// (LEN bytes), or -1.
static int register_number_of(const char *name, int len)
{
  kivarch *arch = current_kivarch;
  // With no architecture there are no registers, and a `$'-name is then taken for a convenience
  // variable.
  if (arch == nullptr)
    return -1;
  return user_reg_map_name_to_regnum(arch, name, len);
}

// Decides what a token starting with `$' means. The order matters: history references come first,
// then registers, then convenience variables, so a register name cannot denote a convenience
// variable.
void write_dollar_variable(struct token_text str)
{
  int negate = 0;
  int i = 1;
  if (str.length >= 2 && str.ptr[1] == '$') {
    negate = 1;
    i = 2;
  }
  if (i == str.length) {
    // `$' is the last value, `$$' the one before.
    write_exp_elt_opcode(OP_LAST);
    write_exp_elt_longcst(negate ? -1 : 0);
    write_exp_elt_opcode(OP_LAST);
    return;
  }
  int j = i;
  // Only a token made of digits up to its end is a history number. In `$1a' the scan stops at the
  // letter, and the token goes on to be tried as a name.
  while (j < str.length && isdigit((unsigned char)str.ptr[j]))
    j++;
  if (j == str.length) {
    // A history number; the digits cannot overflow an int that anyone
    // could have recorded, but keep the count bounded all the same.
    LONGEST n = 0;
    for (int k = i; k < str.length && n < INT32_MAX; k++)
      n = n * 10 + (str.ptr[k] - '0');
    write_exp_elt_opcode(OP_LAST);
    // `$5' stores 5, and `$$3' stores -3, a number relative to the end of the history.
    write_exp_elt_longcst(negate ? -n : n);
    write_exp_elt_opcode(OP_LAST);
    return;
  }

  // The name starts behind the first `$' even if a second one follows, so `$$foo' is looked up as
  // "$foo".
  int regno = register_number_of(str.ptr + 1, str.length - 1);
  if (regno >= 0) {
    write_exp_elt_opcode(OP_REGISTER);
    write_exp_elt_longcst(regno);
    write_exp_elt_opcode(OP_REGISTER);
    return;
  }

  // The token is a stretch of the input line without a terminator, so it is copied to get one.
  std::string name(str.ptr + 1, str.length - 1);
  write_exp_elt_opcode(OP_INTERNALVAR);
  write_exp_elt_intern(lookup_internalvar(name.c_str()));
  write_exp_elt_opcode(OP_INTERNALVAR);
}

// Sets the count of the enclosing call aside when a nested argument list begins. In f (a, g (b,
// c)) the count for g starts at zero, and end_arglist brings back the one for f. The two calls
// must be paired.
void start_arglist(void)
{
  arglist_stack.push_back(arglist_len);
  arglist_len = 0;
}

int end_arglist(void)
{
  int val = arglist_len;
  // With nothing saved the current count is returned and left as it is.
  if (!arglist_stack.empty()) {
    arglist_len = arglist_stack.back();
    arglist_stack.pop_back();
  }
  return val;
}

char *copy_name(struct token_text token)
{
  // The result lives in a shared buffer and is valid until the next call. A parse sizes the buffer
  // to its whole input beforehand, so this growth serves longer tokens from elsewhere.
  if ((size_t)token.length + 1 > namecopy.size())
    namecopy.resize(token.length + 1);
  memcpy(namecopy.data(), token.ptr, token.length);
  namecopy[token.length] = '\0';
  return namecopy.data();
}

static void check_type_stack_depth(void)
{
  if (type_stack_depth == type_stack_size) {
    // Doubling needs a size above zero, which _initialize_parse provides before the first push.
    type_stack_size *= 2;
    type_stack = (int *)xrealloc(type_stack, type_stack_size * sizeof(*type_stack));
  }
}

// A piece that takes an integer is pushed after that integer, because the reader pops the piece
// first and then its argument.
void push_type(enum type_pieces tp)
{
  check_type_stack_depth();
  type_stack[type_stack_depth++] = tp;
}

void push_type_int(int n)
{
  check_type_stack_depth();
  type_stack[type_stack_depth++] = n;
}

// Only the number is pushed here. The caller adds tp_space_identifier on top of it, as the order
// of the stack requires.
void push_type_address_space(const char *string)
{
  push_type_int(address_space_name_to_int(string));
}

enum type_pieces pop_type(void)
{
  // An empty stack reads as tp_end, so a loop over the pieces ends without a separate test.
  if (type_stack_depth)
    return (enum type_pieces)type_stack[--type_stack_depth];
  return tp_end;
}

int pop_type_int(void)
{
  if (type_stack_depth)
    return type_stack[--type_stack_depth];
  return 0;
}

int type_stack_allocated(void)
{
  return type_stack_size;
}

static struct type *apply_pending(struct type *t, int *cnst, int *voltl, int *space)
{
  // Each step passes on the qualifier that the type already has, so that adding const does not
  // drop volatile and the reverse. The flags are cleared afterwards, since a qualifier belongs to
  // one level of the type.
  if (*cnst)
    t = make_cv_type(*cnst, TYPE_VOLATILE(t), t, nullptr);
  if (*voltl)
    t = make_cv_type(TYPE_CONST(t), *voltl, t, nullptr);
  if (*space)
    t = make_type_with_address_space(t, *space);
  *cnst = *voltl = *space = 0;
  return t;
}

// The parameter lists of the function declarators of the expression
// being parsed.
static std::vector<std::vector<struct type *>> param_lists;

// A list is known by its index, an int that fits on the type stack under tp_function_params. The
// index holds until the next parse clears the lists.
int new_param_list(void)
{
  param_lists.emplace_back();
  return static_cast<int>(param_lists.size() - 1);
}

void append_param_type(int list, struct type *t)
{
  // An index that names no list is ignored here; function_with_params treats such an index as a
  // function without a prototype.
  if (list >= 0 && static_cast<size_t>(list) < param_lists.size())
    param_lists[static_cast<size_t>(list)].push_back(t);
}

// The function returning RESULT with the parameters of list LIST; "(void)"
// is the list of no parameters.
static struct type *function_with_params(struct type *result, int list)
{
  if (list < 0 || static_cast<size_t>(list) >= param_lists.size())
    return lookup_function_type(result);
  const std::vector<struct type *> &params = param_lists[static_cast<size_t>(list)];
  // The typedef is resolved first, so a parameter whose type is another name for void also means
  // an empty list. Two or more parameters are never read this way.
  if (params.size() == 1 && TYPE_CODE(check_typedef(params[0])) == TYPE_CODE_VOID)
    return make_prototyped_function_type(result, 0, nullptr);
  return make_prototyped_function_type(result, static_cast<int>(params.size()), params.data());
}

// The type stack's depth where each declarator being read began: the
// pieces above it are that declarator's, those below an enclosing one's
// (a parameter's declarator inside a function declarator).
static std::vector<int> declarator_starts;

void begin_declarator(void)
{
  // Recording the depth lets the declarator of a parameter be finished while the pieces of the
  // enclosing function declarator still wait below it. Each call needs a matching end_declarator.
  declarator_starts.push_back(type_stack_depth);
}

void end_declarator(void)
{
  if (!declarator_starts.empty())
    declarator_starts.pop_back();
}

struct type *follow_declarator(struct type *follow_type)
{
  // Outside any declarator the start is 0 and the whole stack is applied, as in follow_types.
  int start = declarator_starts.empty() ? 0 : declarator_starts.back();
  return follow_types_above(follow_type, start);
}

struct type *follow_types(struct type *follow_type)
{
  return follow_types_above(follow_type, 0);
}

// Applies just the run of qualifiers on top of the stack and leaves the pieces below. An address
// space takes two entries, its number and its piece: with tp_pointer, 3, tp_space_identifier,
// tp_const the start moves from 4 to 3 and then to 1, where the pointer stops it.
struct type *follow_qualifiers(struct type *follow_type)
{
  int start = type_stack_depth;
  while (start > 0) {
    int piece = type_stack[start - 1];
    if (piece == tp_const || piece == tp_volatile)
      start--;
    else if (piece == tp_space_identifier && start >= 2)
      start -= 2;
    else
      break;
  }
  return follow_types_above(follow_type, start);
}

// Pops pieces down to START and wraps the type in each of them, the last one pushed first. A
// qualifier is popped before the pointer it belongs to and waits for it: for int with tp_pointer,
// tp_const the const is noted, int * is made, and the result is a const pointer to int.
struct type *follow_types_above(struct type *follow_type, int start)
{
  int make_const = 0, make_volatile = 0, make_addr_space = 0;
  for (;;) {
    // At START the stack counts as empty, which keeps the entries of an enclosing declarator
    // untouched.
    switch (type_stack_depth > start ? pop_type() : tp_end) {
    case tp_end: return apply_pending(follow_type, &make_const, &make_volatile, &make_addr_space);
    case tp_const: make_const = 1; break;
    case tp_volatile: make_volatile = 1; break;
    case tp_space_identifier: make_addr_space = pop_type_int(); break;
    case tp_pointer:
      follow_type = lookup_pointer_type(follow_type);
      follow_type = apply_pending(follow_type, &make_const, &make_volatile, &make_addr_space);
      break;
    case tp_reference:
      follow_type = lookup_reference_type(follow_type);
      follow_type = apply_pending(follow_type, &make_const, &make_volatile, &make_addr_space);
      break;
    case tp_array: {
      int count = pop_type_int();
      struct type *range =
          create_range_type(nullptr, builtin_type_int, 0, count >= 0 ? count - 1 : 0);
      follow_type = create_array_type(nullptr, follow_type, range);
      if (count < 0)
        TYPE_ARRAY_UPPER_BOUND_TYPE(follow_type) = BOUND_CANNOT_BE_DETERMINED;
      break;
    }
    case tp_function: follow_type = lookup_function_type(follow_type); break;
    case tp_function_params: follow_type = function_with_params(follow_type, pop_type_int()); break;
    }
  }
}

// P must point at a `<'. The result points just behind the matching `>', or is null if the text
// cannot be a template argument list or ends too early. Nested lists are followed by counting
// depth.
const char *find_template_name_end(const char *p)
{
  if (p == nullptr || *p != '<')
    return nullptr;
  int depth = 1;
  int just_seen_right = 0;
  int just_seen_colon = 0;
  while (*++p) {
    switch (*p) {
    case '\'':
    case '\"':
    case '{':
    case '}': return nullptr;
    case ':':
      // Two colons in a row are accepted as a scope operator and a third is not. The counter
      // starts again after any other accepted character.
      if (just_seen_colon >= 2)
        return nullptr;
      just_seen_colon++;
      just_seen_right = 0;
      continue;
    case '<':
      if (just_seen_colon || just_seen_right)
        return nullptr;
      depth++;
      break;
    case '>':
      // A `>' directly behind another is refused: "<b<c>>" gives null, while in "<b<c> >" the
      // blank clears the flag and the list is accepted.
      if (just_seen_colon || just_seen_right)
        return nullptr;
      if (--depth == 0)
        return p + 1;
      just_seen_colon = 0;
      just_seen_right = 1;
      continue;
    default:
      if (!isalnum((unsigned char)*p) && !strchr("_,&*()[] ", *p))
        return nullptr;
      break;
    }
    just_seen_colon = 0;
    just_seen_right = 0;
  }
  return nullptr;
}

void operator_length(struct expression *exp, int pc, int *oplenp, int *argsp)
{
  exp_descriptor_of(exp)->operator_length(exp, pc, oplenp, argsp);
}

// Describes the operator whose last element is at ENDPOS - 1: OPLEN is the number of elements of
// its own block, and ARGS the number of operands. Counts and lengths are read just before the
// trailing code, which is why blocks repeat their code and strings their length at the end.
void operator_length_standard(struct expression *expr, int endpos, int *oplenp, int *argsp)
{
  if (endpos < 1)
    error("?error in operator_length_standard");
  const union exp_element *expp = expr->elts;
  int oplen = 1, args = 0;
  LONGEST i;
  switch (expp[endpos - 1].opcode) {
  case OP_SCOPE:
    oplen = 5 + BYTES_TO_EXP_ELEM(expp[endpos - 2].longconst + 1);
    args = 0;
    break;
  case OP_LONG:
  case OP_DOUBLE:
  case OP_VAR_VALUE: oplen = 4; break;
  case OP_TYPE:
  case OP_BOOL:
  case OP_LAST:
  case OP_REGISTER:
  case OP_INTERNALVAR: oplen = 3; break;
  case OP_COMPLEX_PAIR:
    oplen = 1;
    args = 2;
    break;
  case OP_FUNCALL:
  case OP_F77_CALL_OR_SUBSCRIPT:
    oplen = 3;
    // The count covers the arguments alone, and the 1 is for the function. A call with two
    // arguments has three operands.
    args = 1 + (int)expp[endpos - 2].longconst;
    break;
  case OP_OBJC_MESSAGE:
    oplen = 4;
    args = 1 + (int)expp[endpos - 2].longconst;
    break;
  case UNOP_MAX:
  case UNOP_MIN: oplen = 3; break;
  case BINOP_VAL:
  case UNOP_CAST:
  case UNOP_MEMVAL:
    oplen = 3;
    args = 1;
    break;
  case UNOP_ABS:
  case UNOP_CAP:
  case UNOP_CHR:
  case UNOP_FLOAT:
  case UNOP_HIGH:
  case UNOP_ODD:
  case UNOP_ORD:
  case UNOP_TRUNC:
  case UNOP_LOWER:
  case UNOP_UPPER:
  case UNOP_LENGTH:
    oplen = 1;
    args = 1;
    break;
  case OP_LABELED:
  case STRUCTOP_STRUCT:
  // These carry a name and also one operand; the length of the block is computed as for a plain
  // string.
  case STRUCTOP_PTR: args = 1; [[fallthrough]];
  case OP_M2_STRING:
  case OP_STRING:
  case OP_OBJC_STRING:
  case OP_OBJC_SEL_NAME:
  case OP_UNRESOLVED_NAME:
  case OP_EXPR_TEXT: oplen = 4 + BYTES_TO_EXP_ELEM(expp[endpos - 2].longconst + 1); break;
  case OP_BITSTRING:
    oplen = (int)((expp[endpos - 2].longconst + 7) / 8);
    oplen = 4 + BYTES_TO_EXP_ELEM(oplen);
    break;
  case OP_ARRAY:
    oplen = 4;
    // The upper bound is next to the trailing code, with the lower one before it: 0 and 2 give
    // three operands.
    args = (int)(expp[endpos - 2].longconst - expp[endpos - 3].longconst + 1);
    break;
  case TERNOP_COND:
  case TERNOP_SLICE:
  case TERNOP_SLICE_COUNT: args = 3; break;
  case MULTI_SUBSCRIPT:
    oplen = 3;
    args = 1 + (int)expp[endpos - 2].longconst;
    break;
  case BINOP_ASSIGN_MODIFY:
    oplen = 3;
    args = 2;
    break;
  case OP_THIS:
  case OP_OBJC_SELF: oplen = 2; break;
  // The numbering of the codes decides: those below BINOP_END are binary, and the rest that reach
  // this point have one operand.
  default: i = expp[endpos - 1].opcode; args = 1 + (i < (int)BINOP_END);
  }
  *oplenp = oplen;
  *argsp = args;
}

// The operand and block counts come from the expression itself, so a
// corrupt count must not walk outside it.
static void check_subexp_bounds(int endpos, int oplen, int args)
{
  // A length below 1 would keep the walk from advancing. An operand takes at least one element, so
  // a count larger than the elements up to ENDPOS cannot be right.
  if (oplen < 1 || oplen > endpos || args < 0 || args > endpos)
    error("?error in operator_length_standard");
}

// Walks the subexpression backwards, counting the operands still to be
// read, instead of recursing into each one: a long chain such as 1+1+...+1
// is as deep as it is long, and must not be as deep on the stack.
int length_of_subexp(struct expression *expr, int endpos)
{
  int total = 0;
  int pending = 1;
  while (pending > 0) {
    int oplen, args;
    operator_length(expr, endpos - total, &oplen, &args);
    check_subexp_bounds(endpos - total, oplen, args);
    total += oplen;
    // The operator just read fills one open place and opens ARGS new ones. For 1+2, stored as 4 +
    // 4 + 1 elements, the pairs of total and pending run 1 and 2, 5 and 1, 9 and 0, so the length
    // is 9.
    pending += args - 1;
  }
  return total;
}

// The evaluator, the printer and the language post-parsers recurse once per
// level of the expression's tree.  A left-nested chain (1+1+...+1) is not
// bounded by the parser's stack, so a long enough one would exhaust the
// program's own; deeper trees than the parser allows for right-nested
// ones are refused here.
static const int max_expression_depth = 10000;

// Measures the depth of the tree without recursing, by a backward walk with an explicit stack. It
// has to come before the conversion, since prefixify_subexp recurses once per level itself.
static void check_expression_depth(struct expression *expr)
{
  // For each operator still open, the number of its operands not yet read.
  std::vector<int> open;
  open.push_back(1);
  int endpos = expr->nelts;
  while (!open.empty()) {
    int oplen, args;
    operator_length(expr, endpos, &oplen, &args);
    check_subexp_bounds(endpos, oplen, args);
    endpos -= oplen;
    open.back()--;
    if (args > 0) {
      if (static_cast<int>(open.size()) > max_expression_depth)
        error("Expression nested too deeply (more than %d levels).", max_expression_depth);
      open.push_back(args);
    }
    // An operator whose last operand has just been read is done, and that may complete the one
    // around it as well. One that still has an unfinished operand stays below at zero, so the size
    // of the stack is the current depth.
    while (!open.empty() && open.back() == 0)
      open.pop_back();
  }
}

// Converts the subexpression that ends before INEND and writes it from OUTBEG on. The two
// expressions must be separate blocks, since operators move forward over places whose input is
// still to be read. For 1+2 the operator moves from element 8 to 0, and the constants go from 0
// and 4 to 1 and 5.
static void prefixify_subexp(struct expression *inexpr, struct expression *outexpr, int inend,
                             int outbeg)
{
  int oplen, args;
  operator_length(inexpr, inend, &oplen, &args);
  check_subexp_bounds(inend, oplen, args);

  // Copy the final operator itself, from the end of the input to the
  // beginning of the output.
  inend -= oplen;
  // The block of an operator is copied as a whole, so the order inside it stays the same.
  memcpy(&outexpr->elts[outbeg], &inexpr->elts[inend], EXP_ELEM_TO_BYTES(oplen));
  outbeg += oplen;

  // Find the lengths of the arg subexpressions.
  std::vector<int> arglens(args);
  // Only the end of each operand is known, so they are measured from the last to the first. INEND
  // then stands at the start of the first one, ready for the forward pass.
  for (int i = args - 1; i >= 0; i--) {
    oplen = length_of_subexp(inexpr, inend);
    arglens[i] = oplen;
    inend -= oplen;
  }
  // Now copy each subexpression, preserving the order of the
  // subexpressions, but prefixifying each one.
  for (int i = 0; i < args; i++) {
    oplen = arglens[i];
    inend += oplen;
    prefixify_subexp(inexpr, outexpr, inend, outbeg);
    outbeg += oplen;
  }
}

static void prefixify_expression(struct expression *expr)
{
  int len = sizeof(struct expression) + EXP_ELEM_TO_BYTES(expr->nelts);
  struct expression *temp = (struct expression *)xmalloc(len);
  // The conversion can raise an error, and the cleanup frees the copy in that case too. The result
  // goes back into EXPR itself, so the caller's pointer remains good.
  struct cleanup *old = make_cleanup(xfree, temp);
  memcpy(temp, expr, len);
  check_expression_depth(temp);
  prefixify_subexp(temp, expr, expr->nelts, 0);
  do_cleanups(old);
}

void free_expression(struct expression *exp)
{
  xfree(exp);
}

// Reads the global when it runs and not when it is registered, because the block may have moved as
// it grew.
static void free_expout(void *)
{
  xfree(expout);
  expout = nullptr;
}

static void free_arglist_stack(void *)
{
  arglist_stack.clear();
}

void null_post_parser(struct expression **, int)
{
}

// Parses one expression from *STRINGPTR and returns it in prefix order. The caller owns the result
// and releases it with free_expression; *STRINGPTR is moved to the text that was not read. It is
// left unchanged if an error is raised.
static struct expression *parse_exp_in_context(const char **stringptr, const struct block *block,
                                               int comma, int void_context_p)
{
  lexptr = *stringptr;
  prev_lexptr = nullptr;
  paren_depth = 0;
  type_stack_depth = 0;
  comma_terminates = comma;

  // A null or empty string is refused before anything is allocated.
  if (lexptr == nullptr || *lexptr == '\0')
    error_no_arg("expression to compute");

  struct cleanup *old_chain = make_cleanup(free_arglist_stack, nullptr);
  arglist_stack.clear();
  arglist_len = 0;

  // Without a block, the selected frame's; with no frame, the global
  // level.
  if (block == nullptr) {
    frame_info *frame = value_frames.safe_selected_frame();
    if (frame != nullptr)
      block = value_frames.frame_block(frame);
  }
  expression_context_block = block;
  expression_context_pc = block != nullptr ? BLOCK_START(block) : 0;
  param_lists.clear();
  declarator_starts.clear();

  // No token can be longer than the input, so with this size copy_name does not have to grow the
  // buffer for tokens taken from it.
  namecopy.assign(strlen(lexptr) + 1, '\0');

  expout_size = 10;
  expout_ptr = 0;
  expout = (struct expression *)xmalloc(sizeof(struct expression) + EXP_ELEM_TO_BYTES(expout_size));
  // The language is recorded in the expression, and the descriptor is later found through it, even
  // if the current language has changed by then.
  expout->language_defn = current_language;
  make_cleanup(free_expout, nullptr);

  const language_defn *lang = current_language;
  if (lang->parser() != 0)
    lang->error(nullptr);

  // The parse has succeeded and the block must survive, so the cleanups are dropped without being
  // run. The argument counts are then cleared by hand.
  discard_cleanups(old_chain);
  arglist_stack.clear();

  // The block keeps the size it grew to.  Shrinking it in place would
  // split off a small free piece at every parse, which the allocator keeps
  // apart from its other free memory: a long session parsing an expression
  // per command would grow by that much each time.
  expout->nelts = expout_ptr;

  // This dump has to come before the conversion, while the elements are still in the order in
  // which they were written.
  if (expressiondebug)
    dump_raw_expression(expout, kiv_stdlog);

  try {
    prefixify_expression(expout);
  } catch (...) {
    // The cleanup for the block is already gone, so an error in the conversion has to free it
    // here.
    free_expout(nullptr);
    throw;
  }

  // The address of the pointer is passed, which allows the language to replace the expression; the
  // result is therefore read from the global afterwards.
  lang->post_parser(&expout, void_context_p);

  if (expressiondebug)
    dump_prefix_expression(expout, kiv_stdlog);

  *stringptr = lexptr;
  struct expression *result = expout;
  // Ownership passes to the caller. Clearing the global keeps a later free_expout from freeing a
  // block that is still in use.
  expout = nullptr;
  return result;
}

struct expression *parse_exp_1(const char **stringptr, const struct block *block, int comma)
{
  return parse_exp_in_context(stringptr, block, comma, 0);
}

struct expression *parse_exp_before_thread_clause(const char **stringptr, const struct block *block)
{
  // The destructor puts the old flag back on a normal return and also when the parse raises an
  // error. Otherwise later expressions would stop at the word thread as well.
  struct restore_flag {
    int saved = thread_clause_terminates;
    ~restore_flag() { thread_clause_terminates = saved; }
  } restore;
  thread_clause_terminates = 1;
  return parse_exp_in_context(stringptr, block, 0, 0);
}

bool thread_clause_at(const char *tokstart, int namelen)
{
  if (!thread_clause_terminates || paren_depth != 0 || namelen != 6 ||
      strncmp(tokstart, "thread", 6) != 0)
    return false;
  const char *p = tokstart + namelen;
  // The word counts as a clause only if blanks and a digit follow: "thread 3" ends the expression,
  // while in "thread + 1" it remains an ordinary name.
  if (*p != ' ' && *p != '\t')
    return false;
  while (*p == ' ' || *p == '\t')
    p++;
  return *p >= '0' && *p <= '9';
}

struct expression *parse_expression_in_context(const char *string, int void_context_p)
{
  struct expression *exp = parse_exp_in_context(&string, nullptr, 0, void_context_p);
  if (*string) {
    // The error leaves this function, so the expression has to be freed first.
    free_expression(exp);
    error("Junk after end of expression.");
  }
  return exp;
}

struct expression *parse_expression(const char *string)
{
  return parse_expression_in_context(string, 0);
}

void parser_fprintf(FILE *x, const char *y, ...)
{
  va_list args;
  va_start(args, y);
  // Another stream only causes a notice; the message goes to kiv_stderr in either case.
  if (x != stderr)
    fputs_unfiltered(" Unknown FILE used.\n", kiv_stderr);
  vfprintf_unfiltered(kiv_stderr, y, args);
  va_end(args);
}

int parse_nested_classes_for_hpacc(const char *, int, const char **, int *, const char **)
{
  // Only one foreign object format has these names, and no reader of this
  // system produces it.
  return 0;
}

static void build_parse(void)
{
  msym_text_symbol_type =
      init_type(TYPE_CODE_FUNC, 1, 0, "<text variable, no debug info>", nullptr);
  // Text symbols are given the type of a function returning int, and data symbols an integer of
  // the architecture's int size.
  TYPE_TARGET_TYPE(msym_text_symbol_type) = builtin_type_int;
  msym_data_symbol_type = init_type(TYPE_CODE_INT, kivarch_int_bit(current_kivarch) / 8, 0,
                                    "<data variable, no debug info>", nullptr);
  msym_unknown_symbol_type =
      init_type(TYPE_CODE_INT, 1, 0, "<variable (not text or data), no debug info>", nullptr);
}

// The standard set of operations behind the dispatchers. The initialisers are positional and must
// keep the order of the members of exp_descriptor.
const struct exp_descriptor exp_descriptor_standard = {
    print_subexp_standard, operator_length_standard, op_name_standard, dump_subexp_body_standard,
    evaluate_subexp_standard};

const exp_descriptor *exp_descriptor_of(const expression *exp)
{
  return exp->language_defn->exp_desc;
}

void _initialize_parse(void)
{
  // The command layer reaches the evaluator through these hooks.
  parse_and_eval_long_hook = evaluate_long_argument;
  parse_and_eval_address_hook = evaluate_address_argument;

  type_stack_size = 80;
  type_stack_depth = 0;
  type_stack = (int *)xmalloc(type_stack_size * sizeof(*type_stack));

  // The types must exist before their addresses are registered below, and making them reads the
  // current architecture. They are registered as per-architecture data, with build_parse passed
  // along with the last of them.
  build_parse();
  deprecated_register_kivarch_swap(&msym_text_symbol_type, sizeof(msym_text_symbol_type), nullptr);
  deprecated_register_kivarch_swap(&msym_data_symbol_type, sizeof(msym_data_symbol_type), nullptr);
  deprecated_register_kivarch_swap(&msym_unknown_symbol_type, sizeof(msym_unknown_symbol_type),
                                   build_parse);

  cmd_entry *c = add_set_cmd("expression", class_maintenance, var_zinteger, &expressiondebug,
                             "Set expression debugging.\n"
                             "When non-zero, the internal representation of expressions will be "
                             "printed.",
                             &setdebuglist);
  deprecated_add_show_from_set(c, &showdebuglist);
}
