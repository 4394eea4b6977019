// The expression evaluator: walks the prefix elements of an expression
// through its language's descriptor and computes a value with the value
// operations and arithmetic.

#include "debugger/symbols/expr/eval.h"

#include <cstring>
#include <vector>

#include "debugger/symbols/lang/c/c-lang.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/user-regs.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/lang/fortran/f-lang.h"
#include "debugger/symbols/lang/objc/objc-lang.h"
#include "debugger/symbols/values/valarith.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"

// Turns the elements of a parsed expression into a value by recursive descent. The expression is a
// flat array in prefix order, and all routines share one position in it: each must leave that
// position just past its own subexpression, whatever the mode. The mode is passed down as well:
// normal computes, no-side-effects yields a value of the right type without running or storing
// anything for calls and assignments, and skip merely moves the position. Operands come back
// through this dispatcher, so the language's own evaluator sees every level, with
// evaluate_subexp_standard handling the common operators and helpers taking calls, addresses,
// sizes and initialisers.
struct value *evaluate_subexp(struct type *expect_type, struct expression *exp, int *pos,
                              int noside)
{
  return exp_descriptor_of(exp)->evaluate_exp(expect_type, exp, pos, noside);
}

// Evaluates from element 0 with no expected type. The position is local, so the expression can be
// evaluated again later.
struct value *evaluate_expression(struct expression *exp)
{
  int pc = 0;
  return evaluate_subexp(nullptr, exp, &pc, EVAL_MODE_NORMAL);
}

// The type of the result is what counts. For many operators its contents are just zeros, as
// nothing was read or called to obtain them.
struct value *evaluate_type(struct expression *exp)
{
  int pc = 0;
  return evaluate_subexp(nullptr, exp, &pc, EVAL_MODE_NO_SIDE_EFFECTS);
}

// The result of every operator in skip mode.
static struct value *skip_result(void)
{
  // The number does not matter, but the result must be a real value: assignments and comparisons
  // take its type as the expected type of their right operand even while skipping.
  return value_from_longest(builtin_type_long, 1);
}

static void free_expression_cleanup(void *exp)
{
  free_expression((struct expression *)exp);
}

struct value *parse_and_eval(const char *exp)
{
  struct expression *expr = parse_expression(exp);
  // Registered before the evaluation, so the expression is still freed if an error leaves this
  // routine early. On the normal path do_cleanups frees it, and the value is returned afterwards.
  struct cleanup *old_chain = make_cleanup(free_expression_cleanup, expr);
  struct value *val = evaluate_expression(expr);
  do_cleanups(old_chain);
  return val;
}

LONGEST evaluate_long_argument(const char *text)
{
  return value_as_long(parse_and_eval(text));
}

CORE_ADDR evaluate_address_argument(const char *text)
{
  return value_as_address(parse_and_eval(text));
}

CORE_ADDR parse_and_eval_address_1(const char **expptr)
{
  // The caller's text pointer goes to the parser itself, not a copy of it. The last argument is
  // what differs from parse_to_comma_and_eval, which passes 1 to end at a comma.
  struct expression *expr = parse_exp_1(expptr, nullptr, 0);
  struct cleanup *old_chain = make_cleanup(free_expression_cleanup, expr);
  CORE_ADDR addr = value_as_address(evaluate_expression(expr));
  do_cleanups(old_chain);
  return addr;
}

struct value *parse_to_comma_and_eval(const char **expp)
{
  struct expression *expr = parse_exp_1(expp, nullptr, 1);
  struct cleanup *old_chain = make_cleanup(free_expression_cleanup, expr);
  struct value *val = evaluate_expression(expr);
  do_cleanups(old_chain);
  return val;
}

// Lets the expression parser read the type by wrapping the text in a cast of zero: "int *" with
// length 5 becomes "(int *)0". The type is then element 1, behind the cast's opcode. P need not
// end at LENGTH.
struct type *parse_and_eval_type(const char *p, int length)
{
  std::string text = "(" + std::string(p, (size_t)length) + ")0";
  struct expression *expr = parse_expression(text.c_str());
  if (expr->elts[0].opcode != UNOP_CAST)
    error("Internal error in eval_type.");
  return expr->elts[1].type;
}

int calc_f77_array_dims(struct type *array_type)
{
  if (TYPE_CODE(array_type) != TYPE_CODE_ARRAY)
    error("Can't get dimensions for a non-array type");
  // Starts at 1 for the outermost array and adds one for each further array among the target
  // types: an array of arrays of integers gives 2.
  int ndimen = 1;
  struct type *tmp_type = array_type;
  // A damaged file can make the target types a cycle; a second pointer
  // going twice as fast meets the first one inside it.
  struct type *fast = array_type;
  while ((tmp_type = TYPE_TARGET_TYPE(tmp_type)) != nullptr) {
    if (TYPE_CODE(tmp_type) == TYPE_CODE_ARRAY)
      ++ndimen;
    for (int i = 0; i < 2 && fast != nullptr; i++)
      fast = TYPE_TARGET_TYPE(fast);
    if (fast == tmp_type)
      error("Can't get dimensions for an array whose element types form a cycle");
  }
  return ndimen;
}

struct value *evaluate_subexp_with_coercion(struct expression *exp, int *pos, int noside)
{
  // Arrays of the C family become pointers to their first element; the
  // value operations do that (value_coerce_array) without reading more
  // than the address.
  struct value *val = evaluate_subexp(nullptr, exp, pos, noside);
  // Only an array in the program's memory has an address to point to, so register and computed
  // arrays stay arrays. Vector types are left whole, and skip mode has no real value to convert.
  if (noside != EVAL_MODE_SKIP && current_language_c_style_arrays() && val != nullptr &&
      TYPE_CODE(check_typedef(VALUE_TYPE(val))) == TYPE_CODE_ARRAY &&
      VALUE_LVAL(val) == LVAL_MEMORY && !TYPE_VECTOR(check_typedef(VALUE_TYPE(val))))
    return value_coerce_array(val);
  return val;
}

// The most bytes a value made from a type alone (a cast, {type} addr, a
// repetition, an initialiser) may have: the value holds its contents, and
// a declarator such as char [2000000000] must not make the debugger try
// to allocate gigabytes.
static const LONGEST max_value_bytes = 64 * 1024 * 1024;

static void check_value_size(struct type *t)
{
  // A negative length is refused along with one that is too large. The limit is 67108864 bytes:
  // char [2000000000] fails, while an array of 16777216 four-byte integers just fits.
  LONGEST len = TYPE_LENGTH(check_typedef(t));
  if (len < 0 || len > max_value_bytes)
    error("Value requires %lld bytes, more than the %lld a value may hold.", (long long)len,
          (long long)max_value_bytes);
}

// Steps over the subexpression at *POS.
static void skip_subexp(struct expression *exp, int *pos)
{
  evaluate_subexp(nullptr, exp, pos, EVAL_MODE_SKIP);
}

// Works out an address from the form of the operand where it can, so that the object itself need
// not be read. Forms without a shortcut are evaluated in full and then handed to value_addr.
static struct value *evaluate_subexp_address_of(struct expression *exp, int *pos, int noside)
{
  int pc = *pos;
  switch (exp->elts[pc].opcode) {
  case UNOP_MEMVAL: {
    (*pos) += 3;
    // The address of {type} addr is addr itself, seen as a pointer to that type. The operand is
    // evaluated and cast, and the memory it names is not touched.
    struct type *t = exp->elts[pc + 1].type;
    return value_cast(lookup_pointer_type(t), evaluate_subexp(nullptr, exp, pos, noside));
  }
  // Taking the address undoes the dereference, so &*p is simply p and works even where p points to
  // unreadable memory.
  case UNOP_IND: (*pos)++; return evaluate_subexp(nullptr, exp, pos, noside);
  case OP_VAR_VALUE: {
    // A variable's address comes from its symbol, without reading it: a
    // variable kept in a register, or a local of a function that is not
    // running, is refused with the reason.
    struct symbol *var = exp->elts[pc + 2].symbol;
    // The address of a reference is that of the object it refers to, which the symbol alone does
    // not give. Leaving the switch with the position unchanged lets the general path evaluate the
    // variable.
    if (TYPE_CODE(check_typedef(SYMBOL_TYPE(var))) == TYPE_CODE_REF)
      break;
    (*pos) += 4;
    if (noside == EVAL_MODE_SKIP)
      return skip_result();
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS) {
      // These classes have no place in memory, so even asking for the type of their address is an
      // error. Other classes give a zero pointer of the right type without needing a frame.
      switch (SYMBOL_CLASS(var)) {
      case LOC_CONSTANT:
      case LOC_IN_REGISTER:
      case LOC_REG_ARGUMENT:
      case LOC_CONST_BYTES: error("Attempt to take address of register or constant.");
      default: return value_zero(lookup_pointer_type(SYMBOL_TYPE(var)), LVAL_NONE);
      }
    }
    const struct block *b = exp->elts[pc + 1].block;
    frame_info *frame = nullptr;
    if (b != nullptr && symbol_read_needs_frame(var)) {
      // Only a frame running the variable's block gives it an address;
      // the selected frame may belong to another function.
      frame = value_frames.block_innermost_frame(b);
      if (frame == nullptr)
        error("Address of \"%s\" is unknown.", SYMBOL_PRINT_NAME(var));
    }
    return locate_var_value(var, frame);
  }
  default: break;
  }
  struct value *x = evaluate_subexp(nullptr, exp, pos, noside);
  if (noside == EVAL_MODE_SKIP)
    return skip_result();
  if (noside == EVAL_MODE_NO_SIDE_EFFECTS) {
    struct type *t = check_typedef(VALUE_TYPE(x));
    // A member or element made by value_zero with LVAL_MEMORY passes here, which is why the
    // no-side-effects branches of the standard evaluator mark their results so.
    if (VALUE_LVAL(x) == LVAL_MEMORY)
      return value_zero(lookup_pointer_type(VALUE_TYPE(x)), LVAL_NONE);
    if (TYPE_CODE(t) == TYPE_CODE_REF)
      return value_zero(lookup_pointer_type(TYPE_TARGET_TYPE(t)), LVAL_NONE);
    error("Attempt to take address of non-lval");
  }
  return value_addr(x);
}

// Finds the size from the type alone: the operand is evaluated without side effects, so sizeof
// (i++) leaves i as it was.
static struct value *evaluate_subexp_size_of(struct expression *exp, int *pos)
{
  int pc = *pos;
  struct type *t;
  switch (exp->elts[pc].opcode) {
  case UNOP_MEMVAL:
    (*pos) += 3;
    // The type stands in the expression itself, so the address operand is stepped over without
    // being worked out.
    skip_subexp(exp, pos);
    t = check_typedef(exp->elts[pc + 1].type);
    break;
  case UNOP_IND: {
    (*pos)++;
    // Evaluates the pointer and takes the size of its target. The dereference is not carried out,
    // so an invalid pointer does no harm here.
    struct value *val = evaluate_subexp(nullptr, exp, pos, EVAL_MODE_NO_SIDE_EFFECTS);
    t = check_typedef(VALUE_TYPE(val));
    if (TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_REF &&
        TYPE_CODE(t) != TYPE_CODE_ARRAY)
      error("Attempt to take contents of a non-pointer value.");
    t = check_typedef(TYPE_TARGET_TYPE(t));
    break;
  }
  default: {
    struct value *val = evaluate_subexp(nullptr, exp, pos, EVAL_MODE_NO_SIDE_EFFECTS);
    t = check_typedef(VALUE_TYPE(val));
    break;
  }
  }
  // In C++ the size of a reference is the size of what it refers to.
  if (TYPE_CODE(t) == TYPE_CODE_REF && current_language->language == language_cplus)
    t = check_typedef(TYPE_TARGET_TYPE(t));
  return value_from_longest(builtin_type_int, (LONGEST)TYPE_LENGTH(t));
}

// The truth value VAL in the language's boolean type.
static struct value *bool_value(int val)
{
  return value_from_longest(lang_bool_type(), (LONGEST)val);
}

// An initialiser {a, b, ...} of N elements: an array of the expected
// array type, or of the elements' own type.
static struct value *evaluate_array_initializer(struct type *expect_type, struct expression *exp,
                                                int *pos, int noside, int lo, int hi)
{
  // Both bounds are inclusive: 0 and 2 mean three elements.
  int nargs = hi - lo + 1;
  struct type *rt = expect_type != nullptr ? check_typedef(expect_type) : nullptr;
  // Skip mode takes the general path below even when an array is expected, since there the
  // elements only need to be stepped over.
  if (rt != nullptr && noside != EVAL_MODE_SKIP && TYPE_CODE(rt) == TYPE_CODE_ARRAY) {
    check_value_size(rt);
    struct value *array = allocate_value(expect_type);
    struct type *element_type = TYPE_TARGET_TYPE(rt);
    int element_size = TYPE_LENGTH(check_typedef(element_type));
    LONGEST low_bound, high_bound;
    if (element_size <= 0)
      error("Too many array elements");
    // Without usable bounds the array is taken to start at 0, and its last index comes from the
    // sizes: 12 bytes of 4-byte elements give 12 / 4 - 1 = 2.
    if (get_discrete_bounds(TYPE_INDEX_TYPE(rt), &low_bound, &high_bound) < 0) {
      low_bound = 0;
      high_bound = TYPE_LENGTH(rt) / element_size - 1;
    }
    // Elements the initialiser leaves out stay zero: {1, 2} for an array of three gives 1, 2, 0.
    memset(VALUE_CONTENTS_RAW(array), 0, TYPE_LENGTH(VALUE_TYPE(array)));
    LONGEST index = low_bound;
    for (int tem = nargs; --tem >= 0;) {
      // Passing the element type down lets a nested initialiser build an array of the proper inner
      // type. Elements of another type are converted below before their bytes are copied.
      struct value *element = evaluate_subexp(element_type, exp, pos, noside);
      if (VALUE_TYPE(element) != element_type)
        element = value_cast(element_type, element);
      // Tested before the copy, so a surplus element is refused and not written past the end of
      // the array.
      if (index > high_bound)
        error("Too many array elements");
      memcpy(VALUE_CONTENTS_RAW(array) + (index - low_bound) * element_size,
             VALUE_CONTENTS(element), element_size);
      index++;
    }
    return array;
  }

  // Has at least one slot, so its data pointer stays usable for an empty initialiser.
  std::vector<struct value *> argvec(nargs > 0 ? nargs : 1);
  for (int tem = 0; tem < nargs; tem++)
    argvec[tem] = evaluate_subexp_with_coercion(exp, pos, noside);
  if (noside == EVAL_MODE_SKIP)
    return skip_result();
  if (noside == EVAL_MODE_NO_SIDE_EFFECTS && nargs > 0) {
    // The array's type and contents without placing it in the program's
    // memory: nothing runs in the program without side effects.
    struct type *element_type = VALUE_ENCLOSING_TYPE(argvec[0]);
    int element_size = TYPE_LENGTH(check_typedef(element_type));
    struct type *range = create_range_type(nullptr, builtin_type_int, lo, hi);
    struct type *array_type = create_array_type(nullptr, element_type, range);
    struct value *array = allocate_value(array_type);
    for (int tem = 0; tem < nargs; tem++)
      memcpy(VALUE_CONTENTS_ALL_RAW(array) + tem * element_size, VALUE_CONTENTS_ALL(argvec[tem]),
             element_size);
    return array;
  }
  return value_array(lo, hi, argvec.data());
}

// STRUCTOP_MEMBER and STRUCTOP_MPTR: the object (by address for `.*'),
// then the pointer to a data member.
static struct value *evaluate_member_pointer(struct expression *exp, int *pos, int noside,
                                             enum exp_opcode op)
{
  // The object must be evaluated before the member pointer, because that is their order in the
  // expression and both move the shared position.
  struct value *arg1 = op == STRUCTOP_MEMBER ? evaluate_subexp_address_of(exp, pos, noside)
                                             : evaluate_subexp(nullptr, exp, pos, noside);
  struct value *arg2 = evaluate_subexp(nullptr, exp, pos, noside);
  if (noside == EVAL_MODE_SKIP)
    return skip_result();
  struct type *t = check_typedef(VALUE_TYPE(arg2));
  if (TYPE_CODE(t) == TYPE_CODE_PTR) {
    // The pointer's target type tells data members from member functions. Just the former can be
    // followed here.
    struct type *target = check_typedef(TYPE_TARGET_TYPE(t));
    if (TYPE_CODE(target) == TYPE_CODE_METHOD)
      error("not implemented: pointer-to-method in pointer-to-member construct");
    if (TYPE_CODE(target) == TYPE_CODE_MEMBER) {
      // A pointer to a data member holds the member's offset in its class. With the object at
      // address 1000 and an offset of 8, the member is read at 1008.
      LONGEST offset = value_as_long(arg2);
      // The cast comes before the addition: the offset counts from the start of the class that
      // declares the member, which need not be where the object's own class starts.
      arg1 = value_cast(lookup_pointer_type(TYPE_DOMAIN_TYPE(target)), arg1);
      struct value *p = value_from_longest(lookup_pointer_type(TYPE_TARGET_TYPE(target)),
                                           value_as_long(arg1) + offset);
      return value_ind(p);
    }
  }
  error("non-pointer-to-member value used in pointer-to-member construct");
}

// Whether a call in EXP chooses among C++ overloads by the arguments.
static bool cplus_overload_resolution(struct expression *exp)
{
  return overload_resolution && exp->language_defn != nullptr &&
         exp->language_defn->language == language_cplus;
}

// Whether the class of OBJ (through pointers and references) has a member
// function NAME; true also when it is no class, for overload resolution to
// report.  A class whose NAME is a data member holding a function pointer
// has none, and the call goes through the pointer.
static bool has_member_function(struct value *obj, const char *name)
{
  struct type *t = check_typedef(VALUE_TYPE(obj));
  while (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF)
    t = check_typedef(TYPE_TARGET_TYPE(t));
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    return true;
  struct value *probe = obj;
  int num_fns = 0, boffset = 0;
  struct type *basetype = nullptr;
  // A method was found, possibly in a base class. What the call stores in the other variables is
  // not used.
  if (value_find_oload_method_list(&probe, name, 0, &num_fns, &basetype, &boffset) != nullptr)
    return true;
  // A data member of that name gives false. If there is neither a method nor a data member the
  // answer is true, and overload resolution gets to report the unknown name.
  return lookup_struct_elt_type(t, name, 1) == nullptr;
}

// A call: OP_FUNCALL with NARGS arguments.
static struct value *evaluate_funcall(struct expression *exp, int *pos, int noside, int nargs)
{
  int pc = *pos;
  enum exp_opcode op = exp->elts[pc].opcode;
  // Slot 0 is the function and the arguments follow from slot 1. The extra room covers the
  // function, the object that a method call adds, and one more slot that stays null.
  std::vector<struct value *> argvec(nargs + 3, nullptr);
  int tem;

  if (op == STRUCTOP_STRUCT || op == STRUCTOP_PTR) {
    // A method by name: the object is the first argument.
    LONGEST len = exp->elts[pc + 1].longconst;
    std::string name(&exp->elts[pc + 2].string, (size_t)len);
    (*pos) += 4 + BYTES_TO_EXP_ELEM((int)len + 1);
    // From here on the object is counted as an argument: obj.f(1, 2) arrives with 2 and goes on
    // with 3.
    nargs++;
    if (noside == EVAL_MODE_SKIP) {
      for (tem = 0; tem < nargs; tem++)
        skip_subexp(exp, pos);
      return skip_result();
    }
    // For "." the object's address is computed and for "->" the operand already is a pointer, so
    // temp is a pointer in both cases. Overload resolution uses it in that form.
    struct value *temp = op == STRUCTOP_STRUCT ? evaluate_subexp_address_of(exp, pos, noside)
                                               : evaluate_subexp(nullptr, exp, pos, noside);
    argvec[1] = op == STRUCTOP_STRUCT ? value_ind(temp) : temp;
    for (tem = 2; tem <= nargs; tem++)
      argvec[tem] = evaluate_subexp_with_coercion(exp, pos, noside);
    int static_memfuncp = 0;
    if (cplus_overload_resolution(exp) && has_member_function(temp, name.c_str())) {
      // The overload whose parameters fit the arguments best; the object
      // takes part as a pointer, as the method's `this' parameter.
      std::vector<struct type *> arg_types(static_cast<size_t>(nargs));
      // The types line up with the arguments from slot 1 on. For obj.f(1, 2) they are the type of
      // the object pointer, then those of 1 and 2, three in all.
      arg_types[0] = VALUE_TYPE(temp);
      for (tem = 2; tem <= nargs; tem++)
        arg_types[static_cast<size_t>(tem - 1)] = VALUE_TYPE(argvec[tem]);
      // The match may replace the object, so it gets a variable of its own, and the result goes
      // back to slot 1 as the first argument.
      struct value *obj = temp;
      struct value *method = nullptr;
      find_overload_match(arg_types.data(), nargs, name.c_str(), 1, &obj, nullptr, &method, nullptr,
                          &static_memfuncp, argvec.data() + 1);
      argvec[0] = method;
      argvec[1] = obj;
    } else {
      // Without overload resolution the member is looked up by name with the arguments at hand.
      // This also serves data members that hold a function pointer.
      struct value *obj = argvec[1];
      argvec[0] = value_struct_elt(&obj, argvec.data() + 1, name.c_str(), &static_memfuncp,
                                   op == STRUCTOP_STRUCT ? "structure" : "structure pointer");
      argvec[1] = obj;
    }
    // The object is passed by its address, as the method's `this'.
    if (TYPE_CODE(check_typedef(VALUE_TYPE(argvec[1]))) != TYPE_CODE_PTR)
      argvec[1] = value_addr(argvec[1]);
    // A static member function takes no object. The function moves into the object's slot and the
    // count drops by one: for obj.f(1, 2) it sits in slot 1, and the two arguments are passed from
    // slot 2.
    if (static_memfuncp) {
      argvec[1] = argvec[0];
      nargs--;
      if (argvec[1] == nullptr)
        return nullptr;
      if (noside == EVAL_MODE_NO_SIDE_EFFECTS) {
        // The result type of the function, called directly or (a data
        // member) through a pointer.
        struct type *ftype = check_typedef(VALUE_TYPE(argvec[1]));
        if (TYPE_CODE(ftype) == TYPE_CODE_PTR)
          ftype = check_typedef(TYPE_TARGET_TYPE(ftype));
        if (TYPE_TARGET_TYPE(ftype) == nullptr)
          error("Expression of type other than \"Function returning ...\" used as function");
        return allocate_value(TYPE_TARGET_TYPE(ftype));
      }
      return value_target.call_function_by_hand(argvec[1], nargs, argvec.data() + 2);
    }
  } else if (op == STRUCTOP_MEMBER || op == STRUCTOP_MPTR) {
    (*pos)++;
    nargs++;
    if (noside == EVAL_MODE_SKIP) {
      // The count already includes one operand more than the arguments, and the loop adds another:
      // the object, the member pointer and each argument are stepped over.
      for (tem = 0; tem < nargs + 1; tem++)
        skip_subexp(exp, pos);
      return skip_result();
    }
    error("not implemented: pointer-to-method in pointer-to-member construct");
  } else {
    // A plain function; the parameters of a prototyped function give
    // the expected types of the first arguments.
    int function_pos = *pos;
    argvec[0] = evaluate_subexp_with_coercion(exp, pos, noside);
    struct type *type = noside == EVAL_MODE_SKIP ? nullptr : check_typedef(VALUE_TYPE(argvec[0]));
    // A call through a function pointer uses the parameter types of the function pointed to.
    if (type != nullptr && TYPE_CODE(type) == TYPE_CODE_PTR)
      type = check_typedef(TYPE_TARGET_TYPE(type));
    for (tem = 1; tem <= nargs; tem++) {
      // Parameter types guide arguments such as initialisers. Arguments beyond the declared
      // parameters, or for a function without them, have no expected type and get the usual array
      // coercion.
      struct type *expect = nullptr;
      if (type != nullptr && TYPE_CODE(type) == TYPE_CODE_FUNC && tem - 1 < TYPE_NFIELDS(type))
        expect = TYPE_FIELD_TYPE(type, tem - 1);
      argvec[tem] = expect != nullptr ? evaluate_subexp(expect, exp, pos, noside)
                                      : evaluate_subexp_with_coercion(exp, pos, noside);
    }
    if (op == OP_VAR_VALUE && noside != EVAL_MODE_SKIP && cplus_overload_resolution(exp)) {
      // The function of that name whose parameters fit the arguments
      // best.  The expression keeps the choice (a breakpoint condition or
      // a display calls the same overload again), and the function is
      // evaluated afresh from it.
      std::vector<struct type *> arg_types(static_cast<size_t>(nargs > 0 ? nargs : 1));
      for (tem = 1; tem <= nargs; tem++)
        arg_types[static_cast<size_t>(tem - 1)] = VALUE_TYPE(argvec[tem]);
      struct symbol *chosen = nullptr;
      find_overload_match(arg_types.data(), nargs, nullptr, 0, nullptr, exp->elts[pc + 2].symbol,
                          nullptr, &chosen, nullptr, argvec.data() + 1);
      // Writes the choice over the symbol in the expression and evaluates the function from its
      // saved place. The shared position is not disturbed, as it already stands behind the
      // arguments.
      if (chosen != nullptr && chosen != exp->elts[pc + 2].symbol) {
        exp->elts[pc + 2].symbol = chosen;
        argvec[0] = evaluate_subexp_with_coercion(exp, &function_pos, noside);
      }
    }
    if (op == OP_SCOPE && noside != EVAL_MODE_SKIP && cplus_overload_resolution(exp)) {
      // A function named with its namespace (`ns::f (...)'): the
      // namespace's functions of that name are its overloads, as for a
      // function named alone.
      std::string name(&exp->elts[pc + 3].string, (size_t)exp->elts[pc + 2].longconst);
      // The lookup gives one function as the starting point for the overloads. A name that is no
      // function, such as a pointer variable in the namespace, keeps the value evaluated above.
      struct symbol *named = namespace_member_symbol(exp->elts[pc + 1].type, name.c_str());
      if (named != nullptr && SYMBOL_CLASS(named) == LOC_FUNCTION_BLOCK) {
        std::vector<struct type *> arg_types(static_cast<size_t>(nargs > 0 ? nargs : 1));
        for (tem = 1; tem <= nargs; tem++)
          arg_types[static_cast<size_t>(tem - 1)] = VALUE_TYPE(argvec[tem]);
        struct symbol *chosen = nullptr;
        find_overload_match(arg_types.data(), nargs, nullptr, 0, nullptr, named, nullptr, &chosen,
                            nullptr, argvec.data() + 1);
        if (chosen != nullptr && chosen != named)
          argvec[0] = value_of_variable(chosen, nullptr);
      }
    }
  }

  if (noside == EVAL_MODE_SKIP)
    return skip_result();
  if (argvec[0] == nullptr)
    error("Cannot evaluate function -- may be inlined");
  if (noside == EVAL_MODE_NO_SIDE_EFFECTS) {
    // The call's type without calling it.
    struct type *ftype = check_typedef(VALUE_TYPE(argvec[0]));
    // A pointer to a function has the call's type one level further down, so the pointer is
    // removed before the return type is taken.
    if (TYPE_CODE(ftype) == TYPE_CODE_PTR)
      ftype = check_typedef(TYPE_TARGET_TYPE(ftype));
    struct type *ret = TYPE_TARGET_TYPE(ftype);
    if (ret == nullptr ||
        (TYPE_CODE(ftype) != TYPE_CODE_FUNC && TYPE_CODE(ftype) != TYPE_CODE_METHOD))
      error("Expression of type other than \"Function returning ...\" used as function");
    return allocate_value(ret);
  }
  return value_target.call_function_by_hand(argvec[0], nargs, argvec.data() + 1);
}

// The codes the standard evaluator does not handle.
static bool unevaluable_code(int op)
{
  switch (op) {
  case OP_NULL:
  case BINOP_EXP:
  case BINOP_MIN:
  case BINOP_MAX:
  case BINOP_INTDIV:
  case BINOP_VAL:
  case BINOP_INCL:
  case BINOP_EXCL:
  case BINOP_END:
  case UNOP_PLUS:
  case UNOP_MAX:
  case UNOP_MIN:
  case OP_M2_STRING:
  case OP_LABELED:
  case OP_UNRESOLVED_NAME:
  case OP_EXPR_TEXT: return true;
  // Besides the listed codes, the range from UNOP_CAP to UNOP_RESERVED_83 and the codes above
  // OP_OBJC_STRING are refused. A new operator numbered in either range must be let through here
  // as well as handled in the evaluator.
  default: return (op >= UNOP_CAP && op <= UNOP_RESERVED_83) || op > OP_OBJC_STRING;
  }
}

struct value *evaluate_subexp_standard(struct type *expect_type, struct expression *exp, int *pos,
                                       int noside)
{
  // The opcode is stepped over at once while pc keeps its place. The cases read their fixed
  // elements relative to pc and add the remaining elements of the operator to the position before
  // evaluating operands.
  int pc = (*pos)++;
  enum exp_opcode op = exp->elts[pc].opcode;
  struct value *arg1, *arg2, *arg3;
  int tem, nargs;

  // Refused before an operand is looked at, and in skip mode too, since the number of elements to
  // step over is not known for these codes.
  if (unevaluable_code(op))
    error("KIV does not (yet) know how to evaluate that kind of expression");

  switch (op) {
  case OP_SCOPE: {
    // The name's length comes first, as the number of elements that the text fills depends on it.
    // Counting the opcode, five fixed elements surround the text.
    tem = (int)exp->elts[pc + 2].longconst;
    (*pos) += 4 + BYTES_TO_EXP_ELEM(tem + 1);
    if (noside == EVAL_MODE_SKIP)
      return skip_result();
    std::string name(&exp->elts[pc + 3].string, (size_t)tem);
    arg1 = value_aggregate_elt(exp->elts[pc + 1].type, name.c_str(), noside);
    if (arg1 == nullptr)
      error("There is no field named %s", name.c_str());
    return arg1;
  }

  // Occupies four elements: the opcode, the type, the number and a closing one that is not read.
  // Constants need no skip test, because making the value has no effect on the program.
  case OP_LONG:
    (*pos) += 3;
    return value_from_longest(exp->elts[pc + 1].type, exp->elts[pc + 2].longconst);

  case OP_DOUBLE:
    (*pos) += 3;
    return value_from_double(exp->elts[pc + 1].type, exp_elt_doublest(&exp->elts[pc + 2]));

  case OP_VAR_VALUE:
    (*pos) += 3;
    // Tested before the variable is touched, so a skipped operand may name a variable that cannot
    // be read at the moment.
    if (noside == EVAL_MODE_SKIP)
      return skip_result();
    return value_of_variable(exp->elts[pc + 2].symbol, exp->elts[pc + 1].block);

  case OP_LAST:
    (*pos) += 2;
    return access_value_history(longest_to_int(exp->elts[pc + 1].longconst));

  case OP_REGISTER: {
    int regno = (int)exp->elts[pc + 1].longconst;
    (*pos) += 2;
    // Registers belong to a frame, so without a running program or another source of frames there
    // is nothing to read.
    frame_info *frame = value_frames.safe_selected_frame();
    if (frame == nullptr)
      error("No registers.");
    struct value *val = value_of_register(regno, frame);
    if (val == nullptr) {
      // Raw, pseudo or user register ($pc, $sp, $fp): named as typed.
      const char *name = user_reg_map_regnum_to_name(current_kivarch, regno);
      error("Value of register %s not available.", name != nullptr ? name : "");
    }
    return val;
  }

  case OP_BOOL:
    (*pos) += 2;
    return value_from_longest(lang_bool_type(), exp->elts[pc + 1].longconst);

  case OP_INTERNALVAR: (*pos) += 2; return value_of_internalvar(exp->elts[pc + 1].internalvar);

  case OP_STRING:
    tem = (int)exp->elts[pc + 1].longconst;
    (*pos) += 3 + BYTES_TO_EXP_ELEM(tem + 1);
    if (noside == EVAL_MODE_SKIP)
      return skip_result();
    return value_string(&exp->elts[pc + 2].string, tem);

  case OP_BITSTRING:
    // The length is in bits and is rounded up to bytes: 12 bits take (12 + 7) / 8 = 2. Unlike for
    // a string, no byte is added for a terminator.
    tem = (int)exp->elts[pc + 1].longconst;
    (*pos) += 3 + BYTES_TO_EXP_ELEM((tem + 7) / 8);
    if (noside == EVAL_MODE_SKIP)
      return skip_result();
    return value_bitstring(&exp->elts[pc + 2].string, tem);

  case OP_ARRAY: {
    (*pos) += 3;
    int lo = longest_to_int(exp->elts[pc + 1].longconst);
    int hi = longest_to_int(exp->elts[pc + 2].longconst);
    return evaluate_array_initializer(expect_type, exp, pos, noside, lo, hi);
  }

  // The two forms differ in the third operand, which is the last index in one and the length in
  // the other. A slice from 2 to 5 has 5 - 2 + 1 = 4 elements.
  case TERNOP_SLICE:
  case TERNOP_SLICE_COUNT: {
    struct value *array = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(nullptr, exp, pos, noside);
    arg3 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return skip_result();
    int lowbound = (int)value_as_long(arg2);
    int upper = (int)value_as_long(arg3);
    return value_slice(array, lowbound, op == TERNOP_SLICE ? upper - lowbound + 1 : upper);
  }

  case TERNOP_COND:
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    // One arm is evaluated and the other skipped, in the order they are stored. Skipping is still
    // needed for the unused arm, as the position must end up behind both.
    if (noside != EVAL_MODE_SKIP && value_logical_not(arg1)) {
      skip_subexp(exp, pos);
      return evaluate_subexp(nullptr, exp, pos, noside);
    } else {
      arg2 = evaluate_subexp(nullptr, exp, pos, noside);
      skip_subexp(exp, pos);
      return noside == EVAL_MODE_SKIP ? skip_result() : arg2;
    }

  case OP_FUNCALL:
    (*pos) += 2;
    nargs = longest_to_int(exp->elts[pc + 1].longconst);
    return evaluate_funcall(exp, pos, noside, nargs);

  case OP_COMPLEX_PAIR:
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(nullptr, exp, pos, noside);
    return value_literal_complex(arg1, arg2, builtin_type_f_complex_s16);

  // These evaluators read their own opcode, so the position is put back on it before they are
  // called.
  case OP_OBJC_MESSAGE: *pos = pc; return objc_evaluate_message(expect_type, exp, pos, noside);
  case OP_OBJC_SEL_NAME: *pos = pc; return objc_evaluate_selector(exp, pos, noside);
  case OP_OBJC_STRING: *pos = pc; return objc_evaluate_string_object(exp, pos, noside);

  case OP_F77_CALL_OR_SUBSCRIPT: *pos = pc; return f77_evaluate_call_or_subscript(exp, pos, noside);

  case STRUCTOP_STRUCT: {
    tem = (int)exp->elts[pc + 1].longconst;
    (*pos) += 3 + BYTES_TO_EXP_ELEM(tem + 1);
    std::string name(&exp->elts[pc + 2].string, (size_t)tem);
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return skip_result();
    // Finds the member's type without reading the object. Marking it as memory allows its address
    // to be taken in the same mode.
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return value_zero(lookup_struct_elt_type(VALUE_TYPE(arg1), name.c_str(), 0), LVAL_MEMORY);
    return value_struct_elt(&arg1, nullptr, name.c_str(), nullptr, "structure");
  }

  case STRUCTOP_PTR: {
    tem = (int)exp->elts[pc + 1].longconst;
    (*pos) += 3 + BYTES_TO_EXP_ELEM(tem + 1);
    std::string name(&exp->elts[pc + 2].string, (size_t)tem);
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return skip_result();
    // With "set print object", the object's run-time type replaces the
    // pointer's target.
    if (objectprint && TYPE_TARGET_TYPE(VALUE_TYPE(arg1)) != nullptr &&
        TYPE_CODE(check_typedef(TYPE_TARGET_TYPE(VALUE_TYPE(arg1)))) == TYPE_CODE_STRUCT) {
      int full, top, using_enc;
      struct type *real_type = value_rtti_target_type(arg1, &full, &top, &using_enc);
      if (real_type != nullptr) {
        // The run-time type is wrapped the same way as the operand, as a pointer or as a
        // reference, so that the cast changes the class but not the kind of value.
        if (TYPE_CODE(VALUE_TYPE(arg1)) == TYPE_CODE_PTR)
          real_type = lookup_pointer_type(real_type);
        else
          real_type = lookup_reference_type(real_type);
        arg1 = value_cast(real_type, arg1);
      }
    }
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return value_zero(lookup_struct_elt_type(VALUE_TYPE(arg1), name.c_str(), 0), LVAL_MEMORY);
    return value_struct_elt(&arg1, nullptr, name.c_str(), nullptr, "structure pointer");
  }

  case STRUCTOP_MEMBER:
  case STRUCTOP_MPTR: return evaluate_member_pointer(exp, pos, noside, op);

  case BINOP_CONCAT:
    arg1 = evaluate_subexp_with_coercion(exp, pos, noside);
    arg2 = evaluate_subexp_with_coercion(exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return skip_result();
    if (binop_user_defined_p(op, arg1, arg2))
      return value_x_binop(arg1, arg2, op, OP_NULL, noside);
    return value_concat(arg1, arg2);

  // The left side goes first because its type is the expected type of the right: in a = {1, 2} the
  // initialiser becomes an array of a's type. Outside normal mode the unchanged left value is the
  // result.
  case BINOP_ASSIGN:
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(VALUE_TYPE(arg1), exp, pos, noside);
    if (noside == EVAL_MODE_SKIP || noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return arg1;
    if (binop_user_defined_p(op, arg1, arg2))
      return value_x_binop(arg1, arg2, op, OP_NULL, noside);
    return value_assign(arg1, arg2);

  case BINOP_ASSIGN_MODIFY: {
    (*pos) += 2;
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(VALUE_TYPE(arg1), exp, pos, noside);
    if (noside == EVAL_MODE_SKIP || noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return arg1;
    // The arithmetic operator is stored behind the opcode. For x += 3 with x at 5, the sum 8 is
    // computed first and then assigned to the left operand, which was evaluated just once.
    enum exp_opcode modop = exp->elts[pc + 1].opcode;
    if (binop_user_defined_p(modop, arg1, arg2))
      return value_x_binop(arg1, arg2, BINOP_ASSIGN_MODIFY, modop, noside);
    if (modop == BINOP_ADD)
      arg2 = value_add(arg1, arg2);
    else if (modop == BINOP_SUB)
      arg2 = value_sub(arg1, arg2);
    else
      arg2 = value_binop(arg1, arg2, modop);
    return value_assign(arg1, arg2);
  }

  // Both operands are coerced, so an array in memory takes part as a pointer to its first element.
  // A user-defined operator is preferred to the built-in arithmetic, here as in the other
  // operators.
  case BINOP_ADD:
  case BINOP_SUB:
    arg1 = evaluate_subexp_with_coercion(exp, pos, noside);
    arg2 = evaluate_subexp_with_coercion(exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return skip_result();
    if (binop_user_defined_p(op, arg1, arg2))
      return value_x_binop(arg1, arg2, op, OP_NULL, noside);
    return op == BINOP_ADD ? value_add(arg1, arg2) : value_sub(arg1, arg2);

  case BINOP_MUL:
  case BINOP_DIV:
  case BINOP_REM:
  case BINOP_MOD:
  case BINOP_LSH:
  case BINOP_RSH:
  case BINOP_BITWISE_AND:
  case BINOP_BITWISE_IOR:
  case BINOP_BITWISE_XOR:
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return skip_result();
    if (binop_user_defined_p(op, arg1, arg2))
      return value_x_binop(arg1, arg2, op, OP_NULL, noside);
    // No division happens without side effects: the type is the left
    // operand's.
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS &&
        (op == BINOP_DIV || op == BINOP_REM || op == BINOP_MOD))
      return value_zero(VALUE_TYPE(arg1), LVAL_NONE);
    return value_binop(arg1, arg2, op);

  // Both operands are still walked, so that skipping a range leaves the position right. In the
  // other modes a range is not a value by itself.
  case BINOP_RANGE:
    evaluate_subexp(nullptr, exp, pos, noside);
    evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return skip_result();
    error("':' operator used in invalid context");

  case BINOP_SUBSCRIPT: {
    arg1 = evaluate_subexp_with_coercion(exp, pos, noside);
    arg2 = evaluate_subexp_with_coercion(exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return skip_result();
    if (binop_user_defined_p(op, arg1, arg2))
      return value_x_binop(arg1, arg2, op, OP_NULL, noside);
    // A reference is replaced by the object it refers to.
    if (TYPE_CODE(check_typedef(VALUE_TYPE(arg1))) == TYPE_CODE_REF)
      arg1 = value_at_lazy(TYPE_TARGET_TYPE(check_typedef(VALUE_TYPE(arg1))),
                           unpack_pointer(VALUE_TYPE(arg1), VALUE_CONTENTS(arg1)),
                           VALUE_KOX_SECTION(arg1));
    struct type *t = check_typedef(VALUE_TYPE(arg1));
    if (TYPE_CODE(t) != TYPE_CODE_ARRAY && TYPE_CODE(t) != TYPE_CODE_PTR) {
      if (TYPE_NAME(VALUE_TYPE(arg1)) != nullptr)
        error("cannot subscript something of type `%s'", TYPE_NAME(VALUE_TYPE(arg1)));
      error("cannot subscript requested type");
    }
    // An element of an array or of what a pointer points to lies in
    // memory whether or not the array operand was itself an lvalue (it is
    // a pointer once arrays are coerced), so its address can be taken.
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return value_zero(TYPE_TARGET_TYPE(t), LVAL_MEMORY);
    return value_subscript(arg1, arg2);
  }

  case BINOP_IN_SET:
    arg1 = evaluate_subexp_with_coercion(exp, pos, noside);
    arg2 = evaluate_subexp_with_coercion(exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return skip_result();
    return value_in(arg1, arg2);

  case MULTI_SUBSCRIPT: {
    (*pos) += 2;
    nargs = longest_to_int(exp->elts[pc + 1].longconst);
    arg1 = evaluate_subexp_with_coercion(exp, pos, noside);
    // The indices are applied from left to right, each to the result of the one before: a[1, 2]
    // takes element 1 of a, then element 2 of that.
    while (nargs-- > 0) {
      arg2 = evaluate_subexp_with_coercion(exp, pos, noside);
      if (noside == EVAL_MODE_SKIP) {
        if (nargs > 0)
          continue;
        return skip_result();
      }
      if (noside == EVAL_MODE_NO_SIDE_EFFECTS) {
        struct type *target = TYPE_TARGET_TYPE(check_typedef(VALUE_TYPE(arg1)));
        if (target == nullptr)
          error("cannot subscript something of type `%s'",
                TYPE_NAME(VALUE_TYPE(arg1)) ? TYPE_NAME(VALUE_TYPE(arg1)) : "");
        arg1 = value_zero(target, VALUE_LVAL(arg1));
        noside = EVAL_MODE_SKIP;
        continue;
      }
      if (binop_user_defined_p(op, arg1, arg2))
        arg1 = value_x_binop(arg1, arg2, op, OP_NULL, noside);
      else
        arg1 = value_subscript(arg1, arg2);
    }
    return noside == EVAL_MODE_SKIP ? skip_result() : arg1;
  }

  case BINOP_LOGICAL_AND:
  case BINOP_LOGICAL_OR: {
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP) {
      skip_subexp(exp, pos);
      return skip_result();
    }
    // A user-defined operator is recognised by the types of both operands, so the right one is
    // first evaluated for its type. The position is then put back, and the operand is evaluated or
    // skipped for real.
    int oldpos = *pos;
    arg2 = evaluate_subexp(nullptr, exp, pos, EVAL_MODE_NO_SIDE_EFFECTS);
    *pos = oldpos;
    if (binop_user_defined_p(op, arg1, arg2)) {
      arg2 = evaluate_subexp(nullptr, exp, pos, noside);
      return value_x_binop(arg1, arg2, op, OP_NULL, noside);
    }
    // A user-defined operator has returned by now, with both operands evaluated as for a function
    // call. The short-circuit rule below is for the built-in operators.
    tem = value_logical_not(arg1);
    // The right operand runs only when the left does not settle it.
    bool skip_right = op == BINOP_LOGICAL_AND ? tem : !tem;
    arg2 = evaluate_subexp(nullptr, exp, pos, skip_right ? EVAL_MODE_SKIP : noside);
    // The left operand is tested first, so the placeholder of a skipped right operand does not
    // reach the result: with 0 && f() the call is skipped and the answer is false.
    if (op == BINOP_LOGICAL_AND)
      return bool_value(!tem && !value_logical_not(arg2));
    return bool_value(!tem || !value_logical_not(arg2));
  }

  case BINOP_EQUAL:
  case BINOP_NOTEQUAL:
  case BINOP_LESS:
  case BINOP_GTR:
  case BINOP_LEQ:
  case BINOP_GEQ: {
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    // The right operand is evaluated with the left one's type as expected type, so the order of
    // the two lines matters.
    arg2 = evaluate_subexp(VALUE_TYPE(arg1), exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return skip_result();
    if (binop_user_defined_p(op, arg1, arg2))
      return value_x_binop(arg1, arg2, op, OP_NULL, noside);
    // Everything is built from "less" and "equal", with the operands swapped for "greater". The
    // two inclusive tests are not written as negations, which would hold for operands that are
    // neither less, greater nor equal, such as a NaN.
    switch (op) {
    case BINOP_EQUAL: tem = value_equal(arg1, arg2); break;
    case BINOP_NOTEQUAL: tem = !value_equal(arg1, arg2); break;
    case BINOP_LESS: tem = value_less(arg1, arg2); break;
    case BINOP_GTR: tem = value_less(arg2, arg1); break;
    case BINOP_LEQ: tem = value_less(arg1, arg2) || value_equal(arg1, arg2); break;
    default: tem = value_less(arg2, arg1) || value_equal(arg1, arg2); break;
    }
    return bool_value(tem);
  }

  case BINOP_REPEAT: {
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    arg2 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return skip_result();
    struct type *t = check_typedef(VALUE_TYPE(arg2));
    if (TYPE_CODE(t) != TYPE_CODE_INT && TYPE_CODE(t) != TYPE_CODE_ENUM &&
        TYPE_CODE(t) != TYPE_CODE_CHAR && TYPE_CODE(t) != TYPE_CODE_BOOL &&
        TYPE_CODE(t) != TYPE_CODE_RANGE)
      error("Non-integral right operand for \"@\" operator.");
    // The count is narrowed from the wide integer type after the type check, which keeps
    // floating-point and pointer counts out.
    int count = longest_to_int(value_as_long(arg2));
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS) {
      // The checks of value_repeat, before anything is allocated.
      LONGEST elt_len = TYPE_LENGTH(check_typedef(VALUE_TYPE(arg1)));
      if (count < 1 || (elt_len > 0 && (LONGEST)count > max_value_bytes / elt_len))
        error("Invalid number %d of repetitions.", count);
      return allocate_repeat_value(VALUE_TYPE(arg1), count);
    }
    return value_repeat(arg1, count);
  }

  // The left operand is evaluated for its effects and its value is dropped.
  case BINOP_COMMA:
    evaluate_subexp(nullptr, exp, pos, noside);
    return evaluate_subexp(nullptr, exp, pos, noside);

  case UNOP_NEG:
  case UNOP_COMPLEMENT:
  case UNOP_LOGICAL_NOT:
    arg1 = evaluate_subexp(nullptr, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return skip_result();
    if (unop_user_defined_p(op, arg1))
      return value_x_unop(arg1, op, noside);
    if (op == UNOP_NEG)
      return value_neg(arg1);
    if (op == UNOP_COMPLEMENT)
      return value_complement(arg1);
    return bool_value(value_logical_not(arg1));

  case UNOP_IND: {
    struct type *expect = nullptr;
    if (expect_type != nullptr && TYPE_CODE(expect_type) == TYPE_CODE_PTR)
      expect = check_typedef(TYPE_TARGET_TYPE(expect_type));
    arg1 = evaluate_subexp(expect, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return skip_result();
    struct type *t = check_typedef(VALUE_TYPE(arg1));
    if (TYPE_TARGET_TYPE(t) != nullptr && (TYPE_CODE(TYPE_TARGET_TYPE(t)) == TYPE_CODE_MEMBER ||
                                           TYPE_CODE(TYPE_TARGET_TYPE(t)) == TYPE_CODE_METHOD))
      error("Attempt to dereference pointer to member without an object");
    if (unop_user_defined_p(op, arg1))
      return value_x_unop(arg1, op, noside);
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS) {
      // The target type as declared, typedef name and qualifiers kept:
      // whatis *p with a "const Char *p" is "const Char".
      if (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF ||
          TYPE_CODE(t) == TYPE_CODE_ARRAY)
        return value_zero(TYPE_TARGET_TYPE(t), LVAL_MEMORY);
      // A plain integer can be used as an address, and what it points to is then given the type
      // int.
      if (TYPE_CODE(t) == TYPE_CODE_INT)
        return value_zero(builtin_type_int, LVAL_MEMORY);
      error("Attempt to take contents of a non-pointer value.");
    }
    return value_ind(arg1);
  }

  case UNOP_ADDR:
    // Skipping needs no address, so the operand is just stepped over, without the refusals for
    // registers and constants.
    if (noside == EVAL_MODE_SKIP) {
      skip_subexp(exp, pos);
      return skip_result();
    }
    return evaluate_subexp_address_of(exp, pos, noside);

  case UNOP_SIZEOF:
    if (noside == EVAL_MODE_SKIP) {
      skip_subexp(exp, pos);
      return skip_result();
    }
    return evaluate_subexp_size_of(exp, pos);

  case UNOP_CAST: {
    (*pos) += 2;
    struct type *t = exp->elts[pc + 1].type;
    // The target type is also the expected type, so an initialiser under a cast to an array type
    // is built in that type directly and needs no conversion afterwards.
    arg1 = evaluate_subexp(t, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return skip_result();
    check_value_size(t);
    if (t != VALUE_TYPE(arg1))
      arg1 = value_cast(t, arg1);
    return arg1;
  }

  case UNOP_MEMVAL: {
    (*pos) += 2;
    struct type *t = exp->elts[pc + 1].type;
    arg1 = evaluate_subexp(expect_type, exp, pos, noside);
    if (noside == EVAL_MODE_SKIP)
      return skip_result();
    // The size is tested in the no-side-effects mode too, since value_zero below also makes a
    // value of the full size.
    check_value_size(t);
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return value_zero(t, LVAL_MEMORY);
    return value_at_lazy(t, value_as_address(arg1), nullptr);
  }

  case UNOP_PREINCREMENT:
  case UNOP_PREDECREMENT:
  case UNOP_POSTINCREMENT:
  case UNOP_POSTDECREMENT: {
    arg1 = evaluate_subexp(expect_type, exp, pos, noside);
    // Without side effects the operand stands for the result: its type is right and nothing is
    // stored.
    if (noside == EVAL_MODE_SKIP || noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return arg1;
    if (unop_user_defined_p(op, arg1))
      return value_x_unop(arg1, op, noside);
    struct value *one = value_from_longest(builtin_type_char, 1);
    bool inc = op == UNOP_PREINCREMENT || op == UNOP_POSTINCREMENT;
    arg2 = inc ? value_add(arg1, one) : value_sub(arg1, one);
    if (op == UNOP_POSTINCREMENT || op == UNOP_POSTDECREMENT) {
      // The copy is made before the assignment and is no longer an lvalue, because it is a past
      // value and not the variable. With x at 5, x++ stores 6 and returns 5, while ++x returns the
      // result of the assignment.
      struct value *old = value_copy(arg1);
      VALUE_LVAL(old) = LVAL_NONE;
      value_assign(arg1, arg2);
      return old;
    }
    return value_assign(arg1, arg2);
  }

  case OP_THIS: (*pos) += 1; return value_of_this(1);

  case OP_OBJC_SELF: (*pos) += 1; return value_of_local("self", 1);

  case OP_TYPE: error("Attempt to use a type name as an expression");

  // Catches codes that passed the first test but have no case above, so an operator added without
  // a case ends in an error and not in a wrong value.
  default: error("KIV does not (yet) know how to evaluate that kind of expression");
  }
}
