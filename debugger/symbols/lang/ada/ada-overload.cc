// Overload resolution for Ada expressions, run over a parsed expression:
// every placeholder name is resolved to one symbol (by operand and result
// types, or by asking the user), references to parameterless functions
// become calls, and operators on operands of non-predefined types become
// calls of the user's operator functions.  The choice menu is also the
// general interactive way of choosing among Ada symbols.

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/top.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/lang/ada/ada-lang.h"
#include "debugger/symbols/lang/ada/ada-print.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/values.h"

/* Type classes.  */

static struct type *range_base(struct type *type)
{
  // Follows the targets of nested ranges to the type beneath. A missing target, a range that
  // targets itself, or 32 steps ends the walk, so the result can still be a range; callers must
  // allow for that.
  for (int guard = 0;
       type != nullptr && TYPE_CODE(type) == TYPE_CODE_RANGE && TYPE_TARGET_TYPE(type) != nullptr &&
       TYPE_TARGET_TYPE(type) != type && guard < 32;
       guard++)
    type = TYPE_TARGET_TYPE(type);
  return type;
}

int ada_is_numeric_type(struct type *type)
{
  type = ada_check_typedef(type);
  if (type == nullptr)
    return 0;
  switch (TYPE_CODE(type)) {
  case TYPE_CODE_INT:
  case TYPE_CODE_FLT: return 1;
  // A range with no base comes back from range_base as itself, and without the first test this
  // would recurse on the same type forever.
  case TYPE_CODE_RANGE: return type != range_base(type) && ada_is_numeric_type(range_base(type));
  default: return 0;
  }
}

int ada_is_integral_type(struct type *type)
{
  type = ada_check_typedef(type);
  if (type == nullptr)
    return 0;
  switch (TYPE_CODE(type)) {
  case TYPE_CODE_INT: return 1;
  case TYPE_CODE_RANGE:
    // Only ranges over integers count. A range over an enumeration is discrete but not integral,
    // so the operators that need integers treat it as a user type.
    return type != range_base(type) && TYPE_CODE(range_base(type)) == TYPE_CODE_INT;
  default: return 0;
  }
}

int ada_is_scalar_type(struct type *type)
{
  type = ada_check_typedef(type);
  if (type == nullptr)
    return 0;
  switch (TYPE_CODE(type)) {
  case TYPE_CODE_INT:
  // Ranges are accepted without looking at their base, unlike in the numeric and integral tests.
  case TYPE_CODE_RANGE:
  case TYPE_CODE_ENUM:
  case TYPE_CODE_FLT: return 1;
  default: return 0;
  }
}

int ada_is_discrete_type(struct type *type)
{
  type = ada_check_typedef(type);
  if (type == nullptr)
    return 0;
  switch (TYPE_CODE(type)) {
  case TYPE_CODE_INT:
  case TYPE_CODE_RANGE:
  case TYPE_CODE_ENUM: return 1;
  default: return 0;
  }
}

static int is_array_or_pointer_to_array(struct type *type)
{
  type = ada_check_typedef(type);
  if (type == nullptr)
    return 0;
  if (TYPE_CODE(type) == TYPE_CODE_ARRAY)
    return 1;
  return TYPE_CODE(type) == TYPE_CODE_PTR &&
         TYPE_CODE(ada_check_typedef(TYPE_TARGET_TYPE(type))) == TYPE_CODE_ARRAY;
}

// Returns the quoted text, as ada_encode expects it. Unary and binary minus are separate table
// entries with the same text, so both lead to the same encoded function name.
const char *ada_operator_text(int op)
{
  for (int i = 0; ada_opname_table[i].encoded != nullptr; i++)
    if (ada_opname_table[i].op == op)
      return ada_opname_table[i].decoded;
  error("Could not find operator name for opcode");
}

static const char *shown_name(struct symbol *sym)
{
  return demangle ? SYMBOL_NATURAL_NAME(sym) : SYMBOL_LINKAGE_NAME(sym);
}

/* Fitting actuals.  */

static int formal_accepts_p(struct type *ftype, struct type *atype, int may_deref)
{
  // The test is deliberately loose, since it only has to rule out candidates. References are
  // looked through on both sides, and a missing or void type fits anything.
  ftype = ada_check_typedef(ftype);
  atype = ada_check_typedef(atype);
  if (ftype != nullptr && TYPE_CODE(ftype) == TYPE_CODE_REF)
    ftype = ada_check_typedef(TYPE_TARGET_TYPE(ftype));
  if (atype != nullptr && TYPE_CODE(atype) == TYPE_CODE_REF)
    atype = ada_check_typedef(TYPE_TARGET_TYPE(atype));
  if (ftype == nullptr || atype == nullptr || TYPE_CODE(ftype) == TYPE_CODE_VOID ||
      TYPE_CODE(atype) == TYPE_CODE_VOID)
    return 1;
  switch (TYPE_CODE(ftype)) {
  case TYPE_CODE_PTR:
    if (TYPE_CODE(atype) == TYPE_CODE_PTR)
      return formal_accepts_p(TYPE_TARGET_TYPE(ftype), TYPE_TARGET_TYPE(atype), 0);
    // A formal of pointer type also takes an object of the type it points to, but for one level
    // only: the recursive calls pass 0, so a pointer to a pointer doesn't accept the final object.
    return may_deref && formal_accepts_p(TYPE_TARGET_TYPE(ftype), atype, 0);
  // Integers, enumerations and ranges are interchangeable here, so overloads that differ only
  // among these kinds all remain and the user has to choose.
  case TYPE_CODE_INT:
  case TYPE_CODE_ENUM:
  case TYPE_CODE_RANGE:
    switch (TYPE_CODE(atype)) {
    case TYPE_CODE_INT:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_RANGE: return 1;
    default: return 0;
    }
  case TYPE_CODE_ARRAY:
    return TYPE_CODE(atype) == TYPE_CODE_ARRAY || ada_is_array_descriptor_type(atype);
  case TYPE_CODE_STRUCT:
    // An array descriptor is represented as a struct but behaves as an array: it pairs with arrays
    // and other descriptors, and an ordinary record doesn't fit it.
    if (ada_is_array_descriptor_type(ftype))
      return TYPE_CODE(atype) == TYPE_CODE_ARRAY || ada_is_array_descriptor_type(atype);
    return TYPE_CODE(atype) == TYPE_CODE_STRUCT && !ada_is_array_descriptor_type(atype);
  case TYPE_CODE_UNION:
  case TYPE_CODE_FLT: return TYPE_CODE(atype) == TYPE_CODE(ftype);
  default: return 1;
  }
}

static int actuals_fit_p(struct symbol *func, struct value **actuals, int n_actuals)
{
  // An enumeration literal acts as a function without parameters, so it can compete with real
  // functions of the same name when there are no arguments.
  if (ada_is_enum_literal(func))
    return n_actuals == 0;
  struct type *ftype = ada_check_typedef(SYMBOL_TYPE(func));
  if (ftype == nullptr || TYPE_CODE(ftype) != TYPE_CODE_FUNC)
    return 0;
  if (TYPE_NFIELDS(ftype) != n_actuals)
    return 0;
  for (int i = 0; i < n_actuals; i++) {
    // A null actual is what resolve_node returns for a type operand, and no formal can take it.
    if (actuals[i] == nullptr)
      return 0;
    if (!formal_accepts_p(TYPE_FIELD_TYPE(ftype, i), VALUE_TYPE(actuals[i]), 1))
      return 0;
  }
  return 1;
}

static int result_fits_p(struct type *func_type, struct type *context_type)
{
  if (func_type == nullptr)
    return 1;
  struct type *return_type = TYPE_CODE(func_type) == TYPE_CODE_FUNC
                                 ? range_base(TYPE_TARGET_TYPE(func_type))
                                 : range_base(func_type);
  if (return_type == nullptr)
    return 1;
  // Both sides are reduced to their base, so a function returning a subrange of an integer type
  // fits an integer context. Enumerations must be the very same type; other kinds need only the
  // same type code.
  context_type = range_base(context_type);
  if (TYPE_CODE(return_type) == TYPE_CODE_ENUM)
    return context_type == nullptr || return_type == context_type;
  // Without a context any function that returns a value fits, while procedures are left for the
  // second pass of ada_pick_overload.
  if (context_type == nullptr)
    return TYPE_CODE(return_type) != TYPE_CODE_VOID;
  return TYPE_CODE(return_type) == TYPE_CODE(context_type);
}

// Moves the candidates that fit to the front of SYMS and asks the user if more than one is left.
// The result is the index of the choice, which is 0 because the chosen entry is put first, or -1
// when nothing fits. The array is reordered in either case where something fits.
int ada_pick_overload(ada_symbol_candidate *syms, int nsyms, struct value **args, int nargs,
                      const char *name, struct type *context_type)
{
  // The second pass relaxes the context. With no context given, the first pass wants a value and
  // the second accepts procedures; with a context type that nothing satisfies, the second accepts
  // any result other than void.
  struct type *fallback = context_type == nullptr ? builtin_type_void : nullptr;
  struct type *wanted = context_type;
  int m = 0;
  for (int pass = 0; pass < 2; pass++) {
    m = 0;
    for (int k = 0; k < nsyms; k++) {
      struct type *type = ada_check_typedef(SYMBOL_TYPE(syms[k].sym));
      if (actuals_fit_p(syms[k].sym, args, nargs) && result_fits_p(type, wanted)) {
        // Swapping rather than overwriting keeps all the candidates in the array, so the second
        // pass still sees the full set.
        ada_symbol_candidate c = syms[k];
        syms[k] = syms[m];
        syms[m] = c;
        m++;
      }
    }
    if (m > 0 || wanted == fallback)
      break;
    wanted = fallback;
  }
  if (m == 0)
    return -1;
  if (m > 1) {
    printf_filtered("Multiple matches for %s\n", name);
    user_select_syms(syms, m, 1);
  }
  return 0;
}

/* The choice menu.  */

int ada_encoded_name_before_p(const char *n0, const char *n1)
{
  if (n1 == nullptr)
    return 0;
  if (n0 == nullptr)
    return 1;
  int k0 = (int)strlen(n0), k1 = (int)strlen(n1);
  // K0 and K1 are where the trailing digits begin, so that homonym numbers can be compared as
  // numbers.
  while (k0 > 0 && isdigit((unsigned char)n0[k0 - 1]))
    k0--;
  while (k1 > 0 && isdigit((unsigned char)n1[k1 - 1]))
    k1--;
  int len0 = (int)strlen(n0), len1 = (int)strlen(n1);
  if (k0 > 0 && k1 > 0 && k0 < len0 && k1 < len1 && (n0[k0 - 1] == '_' || n0[k0 - 1] == '$') &&
      (n1[k1 - 1] == '_' || n1[k1 - 1] == '$')) {
    // P0 and P1 move back to the first separator character, which leaves the length of the root.
    // For foo__2 and foo__10 both are 3, the roots agree, and 2 < 10 puts foo__2 first; strcmp
    // would put it last.
    int p0 = k0 - 1, p1 = k1 - 1;
    if (n0[p0] == '_')
      while (p0 > 0 && n0[p0 - 1] == '_')
        p0--;
    if (n1[p1] == '_')
      while (p1 > 0 && n1[p1 - 1] == '_')
        p1--;
    if (p0 == p1 && strncmp(n0, n1, (size_t)p0) == 0)
      return strtoull(n0 + k0, nullptr, 10) < strtoull(n1 + k1, nullptr, 10);
  }
  return strcmp(n0, n1) < 0;
}

static void sort_choices(ada_symbol_candidate *syms, int nsyms)
{
  for (int i = 1; i < nsyms; i++) {
    ada_symbol_candidate sym = syms[i];
    int j;
    // An insertion sort that moves each entry left until it meets one whose name comes strictly
    // before it. Entries with equal names therefore end up in the reverse of their original order.
    for (j = i - 1; j >= 0; j--)
      if (ada_encoded_name_before_p(SYMBOL_LINKAGE_NAME(syms[j].sym), SYMBOL_LINKAGE_NAME(sym.sym)))
        break;
    for (int k = i; k > j + 1; k--)
      syms[k] = syms[k - 1];
    syms[j + 1] = sym;
  }
}

// Finds the symbol by pointer identity, searching the blocks of every symbol table. The storage
// class decides which blocks to look in, and the result is null when the symbol is in none of
// them.
static struct symtab *symbol_symtab(struct symbol *sym)
{
  objfile *objf;
  struct symtab *s;
  int cls = SYMBOL_CLASS(sym);
  ALL_SYMTABS(objf, s)
  {
    struct blockvector *bv = BLOCKVECTOR(s);
    switch (cls) {
    case LOC_CONSTANT:
    case LOC_STATIC:
    case LOC_TYPE_NAME:
    case LOC_CODE_LABEL:
    case LOC_FUNCTION_BLOCK:
    case LOC_CONST_BYTES:
    case LOC_IN_REGISTER:
      for (int b = GLOBAL_BLOCK; b <= STATIC_BLOCK; b++) {
        dict_iterator iter;
        struct symbol *t;
        ALL_BLOCK_SYMBOLS(BLOCKVECTOR_BLOCK(bv, b), iter, t)
        if (t == sym)
          return s;
      }
      // Registers and types can also belong to an inner scope, so these two classes go on to the
      // local blocks. The others are done with this table and move to the next.
      if (cls != LOC_IN_REGISTER && cls != LOC_TYPE_NAME)
        break;
      [[fallthrough]];
    case LOC_ARGUMENT:
    case LOC_REF_ARG:
    case LOC_REG_ARGUMENT:
    case LOC_REGPARM_ADDR:
    case LOC_LOCAL:
    case LOC_FRAME_ARGUMENT:
    case LOC_BASEREG:
    case LOC_BASEREG_ARGUMENT:
    case LOC_COMPUTED_LOCATION:
    case LOC_COMPUTED_ARGUMENT:
      for (int b = FIRST_LOCAL_BLOCK; b < BLOCKVECTOR_NBLOCKS(bv); b++) {
        dict_iterator iter;
        struct symbol *t;
        ALL_BLOCK_SYMBOLS(BLOCKVECTOR_BLOCK(bv, b), iter, t)
        if (t == sym)
          return s;
      }
      break;
    default: break;
    }
  }
  return nullptr;
}

// Reads choice numbers and leaves them in CHOICES as zero-based indices, ascending and without
// duplicates. That order matters to user_select_syms. Cancelling, empty input and bad numbers
// leave through error and don't return.
int get_selections(int *choices, int n_choices, int max_results, int is_all_choice,
                   const char *annotation_suffix)
{
  const char *ps2 = getenv("PS2");
  std::string prompt = std::string(ps2 != nullptr ? ps2 : ">") + " ";
  printf_unfiltered("%s", prompt.c_str());
  kiv_flush(kiv_stdout);
  char *args = command_line_input("", 0, annotation_suffix);
  if (args == nullptr)
    error_no_arg("one or more choice numbers");
  // Number 1 means "all" when that entry is offered, so real choices then start at 2. With three
  // symbols the accepted numbers are 0 to 4, and 4 becomes index 2.
  int first_choice = is_all_choice ? 2 : 1;
  int n_chosen = 0;
  const char *p = args;
  for (;;) {
    while (isspace((unsigned char)*p))
      p++;
    if (*p == '\0' && n_chosen == 0)
      error_no_arg("one or more choice numbers");
    if (*p == '\0')
      break;
    char *end;
    long choice = strtol(p, &end, 10);
    if (end == p || choice < 0 || choice > n_choices + first_choice - 1 ||
        (*end != '\0' && !isspace((unsigned char)*end)))
      error("Argument must be choice number");
    p = end;
    if (choice == 0)
      error("cancelled");
    // Choosing "all" replaces whatever was collected and ends the parsing, so the rest of the line
    // isn't checked.
    if (choice < first_choice) {
      n_chosen = n_choices;
      for (int j = 0; j < n_choices; j++)
        choices[j] = j;
      break;
    }
    choice -= first_choice;
    int j;
    // Looks from the end for the last stored index not greater than the new one. With 0 and 2
    // stored, a new 1 stops at position 0, the 2 moves up one place, and the 1 goes between them.
    // A repeated number matches the stored one and is ignored.
    for (j = n_chosen - 1; j >= 0 && choice < choices[j]; j--)
      ;
    if (j < 0 || choice != choices[j]) {
      if (n_chosen >= n_choices)
        continue;
      for (int k = n_chosen - 1; k > j; k--)
        choices[k + 1] = choices[k];
      choices[j + 1] = (int)choice;
      n_chosen++;
    }
  }
  if (n_chosen > max_results)
    error("Select no more than %d of the above", max_results);
  return n_chosen;
}

// Shows a menu and moves the chosen entries to the front of SYMS, returning how many there are.
// With one entry or none it returns at once without asking.
int user_select_syms(ada_symbol_candidate *syms, int nsyms, int max_results)
{
  if (max_results < 1)
    error("Request to select 0 symbols!");
  if (nsyms <= 1)
    return nsyms;
  printf_unfiltered("[0] cancel\n");
  if (max_results > 1)
    printf_unfiltered("[1] all\n");
  // Sorting must come before the menu is printed, because the numbers shown are positions in the
  // sorted array and are used as such below.
  sort_choices(syms, nsyms);
  int first = max_results > 1 ? 2 : 1;
  for (int i = 0; i < nsyms; i++) {
    struct symbol *sym = syms[i].sym;
    if (sym == nullptr)
      continue;
    if (SYMBOL_CLASS(sym) == LOC_FUNCTION_BLOCK) {
      symtab_and_line sal = find_function_start_sal(sym, 1);
      printf_unfiltered("[%d] %s at %s:%d\n", i + first, shown_name(sym),
                        sal.symtab == nullptr ? "<no source file available>" : sal.symtab->filename,
                        sal.line);
      continue;
    }
    int is_enumeral = ada_is_enum_literal(sym);
    struct symtab *st = symbol_symtab(sym);
    if (SYMBOL_LINE(sym) != 0 && st != nullptr)
      printf_unfiltered("[%d] %s at %s:%d\n", i + first, shown_name(sym), st->filename,
                        SYMBOL_LINE(sym));
    else if (is_enumeral && TYPE_NAME(SYMBOL_TYPE(sym)) != nullptr) {
      // An enumeration literal with no known line is shown qualified by its type, which tells
      // apart literals of the same name from different types.
      printf_unfiltered("[%d] ", i + first);
      ada_print_type(SYMBOL_TYPE(sym), nullptr, kiv_stdout, -1, 0);
      printf_unfiltered("'(%s) (enumeral)\n", shown_name(sym));
    } else if (st != nullptr)
      printf_unfiltered(is_enumeral ? "[%d] %s in %s (enumeral)\n" : "[%d] %s at %s:?\n", i + first,
                        shown_name(sym), st->filename);
    else
      printf_unfiltered(is_enumeral ? "[%d] %s (enumeral)\n" : "[%d] %s at ?\n", i + first,
                        shown_name(sym));
  }
  std::vector<int> chosen((size_t)nsyms);
  int n_chosen =
      get_selections(chosen.data(), nsyms, max_results, max_results > 1, "overload-choice");
  // Copying in place works because the indices are ascending and distinct, so chosen[i] is at
  // least i and no entry is overwritten before it is read.
  for (int i = 0; i < n_chosen; i++)
    syms[i] = syms[chosen[i]];
  return n_chosen;
}

/* Resolution.  */

// Replaces NREPLACE elements at *POS by a call of SYM with NARGS arguments.
static void rewrite_as_call(struct expression **expp, int pc, int nargs, int nreplace,
                            struct symbol *sym, const struct block *block)
{
  struct expression *exp = *expp;
  // A call needs 7 elements: 3 for OP_FUNCALL and its argument count, 4 for the function's
  // OP_VAR_VALUE. Replacing a variable (4 elements) adds 3, and replacing an operator (1 element)
  // adds 6.
  int newlen = exp->nelts + 7 - nreplace;
  auto *newexp = static_cast<struct expression *>(
      xmalloc(sizeof(struct expression) + EXP_ELEM_TO_BYTES(newlen)));
  newexp->nelts = newlen;
  newexp->language_defn = exp->language_defn;
  memcpy(newexp->elts, exp->elts, EXP_ELEM_TO_BYTES(pc));
  // What followed the replaced elements moves to pc + 7. For an operator that starts with its
  // operands, which thereby become the arguments of the call without being touched.
  memcpy(newexp->elts + pc + 7, exp->elts + pc + nreplace,
         EXP_ELEM_TO_BYTES(exp->nelts - pc - nreplace));
  newexp->elts[pc].opcode = newexp->elts[pc + 2].opcode = OP_FUNCALL;
  newexp->elts[pc + 1].longconst = nargs;
  newexp->elts[pc + 3].opcode = newexp->elts[pc + 6].opcode = OP_VAR_VALUE;
  newexp->elts[pc + 4].block = block;
  newexp->elts[pc + 5].symbol = sym;
  *expp = newexp;
  // The old expression is gone from here on. A caller holding a copy of *EXPP must reload it;
  // positions up to PC keep their meaning.
  xfree(exp);
}

// Tells whether the operand types lie outside what the built-in operator handles, so that a user's
// function should be looked for. An unknown first operand answers no. An unknown second operand of
// a binary operator fails the type tests and answers yes.
static int may_be_user_operator(int op, struct value **args)
{
  struct type *type0 = args[0] == nullptr ? nullptr : ada_check_typedef(VALUE_TYPE(args[0]));
  struct type *type1 = args[1] == nullptr ? nullptr : ada_check_typedef(VALUE_TYPE(args[1]));
  if (type0 == nullptr)
    return 0;
  switch (op) {
  case BINOP_ADD:
  case BINOP_SUB:
  case BINOP_MUL:
  case BINOP_DIV: return !(ada_is_numeric_type(type0) && ada_is_numeric_type(type1));
  case BINOP_REM:
  case BINOP_MOD:
  case BINOP_BITWISE_AND:
  case BINOP_BITWISE_IOR:
  case BINOP_BITWISE_XOR: return !(ada_is_integral_type(type0) && ada_is_integral_type(type1));
  case BINOP_EQUAL:
  case BINOP_NOTEQUAL:
  case BINOP_LESS:
  case BINOP_GTR:
  case BINOP_LEQ:
  case BINOP_GEQ: return !(ada_is_scalar_type(type0) && ada_is_scalar_type(type1));
  case BINOP_CONCAT:
    return !(is_array_or_pointer_to_array(type0) && is_array_or_pointer_to_array(type1));
  case BINOP_EXP: return !(ada_is_numeric_type(type0) && ada_is_integral_type(type1));
  case UNOP_NEG:
  case UNOP_PLUS:
  case UNOP_LOGICAL_NOT:
  case UNOP_ABS: return !ada_is_numeric_type(type0);
  default: return 0;
  }
}

static void widen_innermost(const struct block *b)
{
  // Keeps innermost_block at the deepest block used so far: it moves only to a block contained in
  // the current one. A null B changes nothing.
  if (innermost_block == nullptr || (b != nullptr && contained_in(b, innermost_block)))
    innermost_block = b;
}

static struct value *resolve_node(struct expression **expp, int *pos, int deprocedure_p,
                                  struct type *context_type, int depth);

// The resolution depth a sane expression reaches; the parser's stack
// limit keeps expressions far below it.
static const int max_resolve_depth = 20000;

// Resolves the subtree at *POS in three steps: step over the operator, resolve the operands in
// turn, then settle this node and compute its type. The expression is in prefix form and a rewrite
// may reallocate it, so nodes are addressed by index and EXP is reloaded after recursion.
// DEPROCEDURE_P allows a bare function name to become a call. The result is a value carrying the
// type, or null for a type operand.
static struct value *resolve_node(struct expression **expp, int *pos, int deprocedure_p,
                                  struct type *context_type, int depth)
{
  if (depth > max_resolve_depth)
    error("expression nested too deeply");
  struct expression *exp = *expp;
  int pc = *pos;
  if (pc >= exp->nelts)
    error("Unexpected operator during name resolution");
  int op = exp->elts[pc].opcode;
  int nargs = 0;
  std::vector<struct value *> argvec;

  switch (op) {
  case OP_FUNCALL:
    // An unresolved function name is stepped over (3 + 4 elements), since choosing it needs the
    // argument types that are computed later. Any other callee is resolved now, with 0 so that it
    // isn't turned into a call of its own.
    if (exp->elts[pc + 3].opcode == OP_VAR_VALUE &&
        SYMBOL_DOMAIN(exp->elts[pc + 5].symbol) == DOMAIN_UNDEF)
      *pos += 7;
    else {
      *pos += 3;
      resolve_node(expp, pos, 0, nullptr, depth + 1);
      exp = *expp;
    }
    nargs = (int)exp->elts[pc + 1].longconst;
    break;
  case UNOP_ADDR:
    *pos += 1;
    // The operand keeps its function name here, because taking the address of a function must not
    // call it.
    resolve_node(expp, pos, 0, nullptr, depth + 1);
    break;
  case UNOP_QUAL:
    *pos += 3;
    // The qualifying type becomes the context of the operand, so it can decide between overloads
    // that differ only in their result.
    resolve_node(expp, pos, 1, exp->elts[pc + 1].type, depth + 1);
    break;
  case BINOP_ASSIGN: {
    *pos += 1;
    // The left side goes first because its type is the context for the right side. A bare function
    // name on the left isn't called.
    struct value *arg1 = resolve_node(expp, pos, 0, nullptr, depth + 1);
    resolve_node(expp, pos, 1, arg1 == nullptr ? nullptr : VALUE_TYPE(arg1), depth + 1);
    break;
  }
  case BINOP_ADD:
  case BINOP_SUB:
  case BINOP_MUL:
  case BINOP_DIV:
  case BINOP_REM:
  case BINOP_MOD:
  case BINOP_LOGICAL_AND:
  case BINOP_LOGICAL_OR:
  case BINOP_BITWISE_AND:
  case BINOP_BITWISE_IOR:
  case BINOP_BITWISE_XOR:
  case BINOP_EQUAL:
  case BINOP_NOTEQUAL:
  case BINOP_LESS:
  case BINOP_GTR:
  case BINOP_LEQ:
  case BINOP_GEQ:
  case BINOP_REPEAT:
  case BINOP_COMMA:
  case BINOP_SUBSCRIPT:
  case BINOP_EXP:
  case BINOP_CONCAT:
    *pos += 1;
    nargs = 2;
    break;
  case TERNOP_SLICE:
  case TERNOP_IN_RANGE:
  case OP_ATR_MAX:
  case OP_ATR_MIN:
    *pos += 1;
    nargs = 3;
    break;
  case OP_ATR_FIRST:
  case OP_ATR_LAST:
  case OP_ATR_LENGTH:
  case OP_ATR_POS:
  case OP_ATR_VAL:
    *pos += 1;
    nargs = 2;
    break;
  case BINOP_IN_BOUNDS:
    *pos += 3;
    nargs = 2;
    break;
  case UNOP_NEG:
  case UNOP_PLUS:
  case UNOP_LOGICAL_NOT:
  case UNOP_ABS:
  case UNOP_IND:
  case OP_ATR_SIZE:
  case OP_ATR_TAG:
    *pos += 1;
    nargs = 1;
    break;
  case UNOP_CAST:
  case UNOP_MEMVAL:
  case UNOP_IN_RANGE:
    *pos += 3;
    nargs = 1;
    break;
  case STRUCTOP_STRUCT:
    *pos += 4 + BYTES_TO_EXP_ELEM(exp->elts[pc + 1].longconst + 1);
    nargs = 1;
    break;
  case OP_LONG:
  case OP_DOUBLE:
  case OP_VAR_VALUE: *pos += 4; break;
  case OP_LAST:
  case OP_REGISTER:
  case OP_INTERNALVAR:
  case OP_BOOL:
  case OP_TYPE: *pos += 3; break;
  case OP_ATR_MODULUS: *pos += 4; break;
  case OP_STRING: *pos += 3 + BYTES_TO_EXP_ELEM(exp->elts[pc + 1].longconst + 1); break;
  default: error("Unexpected operator during name resolution");
  }

  // The two extra null entries let may_be_user_operator read args[1] even for a unary operator.
  argvec.assign((size_t)nargs + 2, nullptr);
  for (int i = 0; i < nargs; i++)
    argvec[(size_t)i] = resolve_node(expp, pos, 1, nullptr, depth + 1);
  exp = *expp;

  switch (op) {
  case OP_VAR_VALUE:
    if (SYMBOL_DOMAIN(exp->elts[pc + 2].symbol) == DOMAIN_UNDEF) {
      ada_symbol_candidate *candidates;
      const char *lname = SYMBOL_LINKAGE_NAME(exp->elts[pc + 2].symbol);
      int n = ada_lookup_symbol_list(lname, exp->elts[pc + 1].block, DOMAIN_VAR, &candidates);
      if (n > 1) {
        bool local = false;
        for (int j = 0; j < n; j++)
          if (ada_is_local_class(SYMBOL_CLASS(candidates[j].sym)))
            local = true;
        if (local)
          for (int j = 0; j < n;) {
            // Once a local object is among the candidates, type names are discarded. The last
            // entry fills the hole, so J stays where it is and the moved entry is examined as
            // well.
            if (SYMBOL_CLASS(candidates[j].sym) == LOC_TYPE_NAME) {
              candidates[j] = candidates[n - 1];
              n--;
            } else {
              j++;
            }
          }
      }
      int i;
      if (n == 0)
        error("No definition found for %s", shown_name(exp->elts[pc + 2].symbol));
      else if (n == 1)
        i = 0;
      else {
        // Result types can decide only if each candidate is a function or an enumeration literal
        // and a call is allowed here. One ordinary variable among them means the user is asked
        // instead.
        bool all_callable = deprocedure_p != 0;
        for (int j = 0; j < n && all_callable; j++) {
          struct type *t = SYMBOL_TYPE(candidates[j].sym);
          if (!(ada_is_enum_literal(candidates[j].sym) ||
                (t != nullptr && TYPE_CODE(t) == TYPE_CODE_FUNC)))
            all_callable = false;
        }
        if (all_callable) {
          i = ada_pick_overload(candidates, n, nullptr, 0, lname, context_type);
          if (i < 0)
            error("Could not find a match for %s", shown_name(exp->elts[pc + 2].symbol));
        } else {
          printf_filtered("Multiple matches for %s\n", shown_name(exp->elts[pc + 2].symbol));
          user_select_syms(candidates, n, 1);
          i = 0;
        }
      }
      // The placeholder is replaced in its own slots, so the expression keeps its length and no
      // reallocation is needed.
      exp->elts[pc + 1].block = candidates[i].block;
      exp->elts[pc + 2].symbol = candidates[i].sym;
      widen_innermost(candidates[i].block);
    }
    // Applies to names resolved just now and to those already bound: a variable node of 4 elements
    // becomes a call with no arguments.
    if (deprocedure_p && SYMBOL_TYPE(exp->elts[pc + 2].symbol) != nullptr &&
        TYPE_CODE(ada_check_typedef(SYMBOL_TYPE(exp->elts[pc + 2].symbol))) == TYPE_CODE_FUNC) {
      rewrite_as_call(expp, pc, 0, 4, exp->elts[pc + 2].symbol, exp->elts[pc + 1].block);
      exp = *expp;
    }
    break;
  case OP_FUNCALL:
    if (exp->elts[pc + 3].opcode == OP_VAR_VALUE &&
        SYMBOL_DOMAIN(exp->elts[pc + 5].symbol) == DOMAIN_UNDEF) {
      ada_symbol_candidate *candidates;
      const char *lname = SYMBOL_LINKAGE_NAME(exp->elts[pc + 5].symbol);
      int n = ada_lookup_symbol_list(lname, exp->elts[pc + 4].block, DOMAIN_VAR, &candidates);
      int i;
      // A single candidate is taken without comparing its parameters with the actuals. With no
      // candidates ada_pick_overload returns -1, which leads to the error below.
      if (n == 1)
        i = 0;
      else {
        i = ada_pick_overload(candidates, n, argvec.data(), nargs, lname, context_type);
        if (i < 0)
          error("Could not find a match for %s", shown_name(exp->elts[pc + 5].symbol));
      }
      exp->elts[pc + 4].block = candidates[i].block;
      exp->elts[pc + 5].symbol = candidates[i].sym;
      widen_innermost(candidates[i].block);
    }
    break;
  case BINOP_ADD:
  case BINOP_SUB:
  case BINOP_MUL:
  case BINOP_DIV:
  case BINOP_REM:
  case BINOP_MOD:
  case BINOP_CONCAT:
  case BINOP_BITWISE_AND:
  case BINOP_BITWISE_IOR:
  case BINOP_BITWISE_XOR:
  case BINOP_EQUAL:
  case BINOP_NOTEQUAL:
  case BINOP_LESS:
  case BINOP_GTR:
  case BINOP_LEQ:
  case BINOP_GEQ:
  case BINOP_EXP:
  case UNOP_NEG:
  case UNOP_PLUS:
  case UNOP_LOGICAL_NOT:
  case UNOP_ABS:
    if (may_be_user_operator(op, argvec.data())) {
      ada_symbol_candidate *candidates;
      // The operator is looked up by its encoded function name, such as Oadd for "+", with a null
      // block in place of a starting scope.
      int n = ada_lookup_symbol_list(ada_encode(ada_operator_text(op)), nullptr, DOMAIN_VAR,
                                     &candidates);
      int i =
          ada_pick_overload(candidates, n, argvec.data(), nargs, ada_operator_text(op), nullptr);
      // Finding no match isn't an error: the node stays a built-in operator and is evaluated as
      // one.
      if (i >= 0) {
        rewrite_as_call(expp, pc, nargs, 1, candidates[i].sym, candidates[i].block);
        exp = *expp;
      }
    }
    break;
  // A type has no value, so null is returned, with *POS already past its 3 elements.
  case OP_TYPE: return nullptr;
  default: break;
  }
  *pos = pc;
  return ada_evaluate_type_only(*expp, pos);
}

void ada_resolve_expression(struct expression **expp, int void_context_p)
{
  // The root starts at element 0 and may itself become a call, so the caller must use *EXPP
  // afterwards and not an earlier copy. A void context makes procedures the first choice, and
  // functions that return a value are tried if none fits.
  int pc = 0;
  resolve_node(expp, &pc, 1, void_context_p ? builtin_type_void : nullptr, 0);
}
