// Translation of parsed C expressions into agent bytecode.
//
// Values on the agent's stack are kept full width: each integer is sign-
// or zero-extended to 64 bits according to its type, so code to extend is
// emitted only where a value may have outgrown its type (after arithmetic
// that can carry) or where a conversion changes width or signedness.
#include "debugger/targets/trace/ax-kiv.h"

#include <cstring>

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/top.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/overlay.h"
#include "debugger/symbols/readers/dwarf2/dwarf2loc.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/user-regs.h"
#include "debugger/targets/frame/blockframe.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/trace/ax.h"

// Shared by the emitters: when nonzero, fetches and discards also emit code that records the
// memory they touch. The entry points set it before translating and don't restore it, so a new
// entry point must set it too.
int ax_trace_mode = 0;

namespace {

const char *symbol_print_name(symbol *sym)
{
  return SYMBOL_PRINT_NAME(sym);
}

bool is_integral(type *t)
{
  // Tests the type's own code without looking through typedefs, so a typedef name answers false;
  // strip it with check_typedef first.
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_INT:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_ENUM:
  case TYPE_CODE_BOOL: return true;
  default: return false;
  }
}

// ---------------------------------------------------------------------
// Constant folding.

// The value of a constant symbol, when it has one.
bool fold_symbol_constant(symbol *sym, LONGEST *val, type **t)
{
  switch (SYMBOL_CLASS(sym)) {
  case LOC_CONSTANT:
    *val = SYMBOL_VALUE(sym);
    *t = SYMBOL_TYPE(sym);
    return true;
  case LOC_CODE_LABEL:
    *val = static_cast<LONGEST>(SYMBOL_VALUE_ADDRESS(sym));
    *t = lookup_pointer_type(SYMBOL_TYPE(sym));
    return true;
  default: return false;
  }
}

// Folds the subexpression at *PC when it is a constant; advances *PC.
bool fold_constant_expr(union exp_element **pc, LONGEST *val, type **t)
{
  // Works on a copy of the cursor and stores it back only on success, so after a failure the
  // caller can translate the same elements from the start.
  union exp_element *p = *pc;
  switch (p[0].opcode) {
  case OP_LONG:
    *t = p[1].type;
    *val = p[2].longconst;
    *pc = p + 4;
    return true;
  case OP_VAR_VALUE:
    if (!fold_symbol_constant(p[2].symbol, val, t))
      return false;
    *pc = p + 4;
    return true;
  // Folds the operand by recursion, so nested negations such as -(-5) also collapse to a single
  // constant.
  case UNOP_NEG: {
    union exp_element *inner = p + 1;
    if (!fold_constant_expr(&inner, val, t))
      return false;
    *val = -*val;
    *pc = inner;
    return true;
  }
  default: return false;
  }
}

// Emits one constant push for a foldable subexpression. When it returns false, neither the cursor
// nor the bytecode has changed, which lets gen_expr try this first and then go on normally.
bool try_fold_constant(union exp_element **pc, agent_expr *ax, axs_value *value)
{
  LONGEST val = 0;
  type *t = nullptr;
  union exp_element *p = *pc;
  if (!fold_constant_expr(&p, &val, &t))
    return false;
  *pc = p;
  ax_const_l(ax, val);
  value->kind = axs_rvalue;
  value->type = check_typedef(t);
  return true;
}

// ---------------------------------------------------------------------
// Extension, offsets and frames.

void gen_widen_signed(agent_expr *ax, type *t)
{
  // For use right after a ref opcode, which pushes its bytes zero-extended. An unsigned type is
  // then already in full-width form, and only a signed one needs code.
  if (!TYPE_UNSIGNED(t))
    ax_ext(ax, TYPE_LENGTH(t) * 8);
}

// Brings the top of the stack back to the full-width form of T, dropping the bits above its width.
// For a 4-byte signed type, 2147483648 becomes -2147483648; for an unsigned one it stays as it is.
void gen_widen(agent_expr *ax, type *t)
{
  int bits = TYPE_LENGTH(t) * 8;
  if (TYPE_UNSIGNED(t))
    ax_zero_ext(ax, bits);
  else
    ax_ext(ax, bits);
}

// Positive distances shift left, negative ones right, and zero emits nothing. The right shift
// fills with zeros, so a caller that wants a sign must extend afterwards.
void gen_shift(agent_expr *ax, int distance)
{
  if (distance > 0) {
    ax_const_l(ax, distance);
    ax_simple(ax, aop_lsh);
  } else if (distance < 0) {
    ax_const_l(ax, -distance);
    ax_simple(ax, aop_rsh_unsigned);
  }
}

// A negative offset is emitted as a subtraction of its magnitude, which saves the ext that a
// negative constant would need: -8 becomes const8 8, sub.
void gen_add_offset(agent_expr *ax, LONGEST offset)
{
  if (offset > 0) {
    ax_const_l(ax, offset);
    ax_simple(ax, aop_add);
  } else if (offset < 0) {
    ax_const_l(ax, -offset);
    ax_simple(ax, aop_sub);
  }
}

// Asks the architecture which register and offset give the frame base at the pc in ax->scope. The
// scope must therefore be the address where the code will run.
void gen_frame_base(agent_expr *ax)
{
  int reg = 0;
  LONGEST offset = 0;
  kivarch_virtual_frame_pointer(current_kivarch, ax->scope, &reg, &offset);
  ax_reg(ax, reg);
  gen_add_offset(ax, offset);
}

void gen_args_base(agent_expr *ax)
{
  gen_frame_base(ax);
}

void gen_locals_base(agent_expr *ax)
{
  gen_frame_base(ax);
}

// Expects a base address on top of the stack and turns it into the variable's address.
void gen_symbol_offset(agent_expr *ax, symbol *var)
{
  gen_add_offset(ax, SYMBOL_VALUE(var));
}

// ---------------------------------------------------------------------
// Fetching and discarding.

void gen_discard_traced(agent_expr *ax, axs_value *value)
{
  if (!ax_trace_mode) {
    ax_simple(ax, aop_pop);
    return;
  }
  // Disposes of a finished value while recording what it refers to, so a value left as an lvalue
  // is collected whole and not just dropped.
  switch (value->kind) {
  case axs_rvalue: ax_simple(ax, aop_pop); break;
  case axs_lvalue_memory:
    // The address is already on the stack; trace takes it together with the size pushed here,
    // leaving nothing behind.
    ax_const_l(ax, TYPE_LENGTH(value->type));
    ax_simple(ax, aop_trace);
    break;
  case axs_lvalue_register:
    // Mentioned so that the register enters the requirement mask.
    ax_reg(ax, value->reg);
    ax_simple(ax, aop_pop);
    break;
  }
}

// Turns an lvalue into the value itself. A memory lvalue has its address on the stack, which the
// fetch replaces; a register lvalue has nothing there yet, so the register is pushed now.
void gen_rvalue(agent_expr *ax, axs_value *value)
{
  switch (value->kind) {
  case axs_rvalue: break;
  case axs_lvalue_memory: gen_fetch(ax, value->type); break;
  case axs_lvalue_register:
    ax_reg(ax, value->reg);
    // The raw register may hold more bits than the type uses, so the value is cut and extended to
    // its type.
    gen_widen(ax, value->type);
    break;
  }
  value->kind = axs_rvalue;
}

// Applies the C conversions for an operand: functions and arrays become pointers, and scalars are
// fetched. The code it emits works on the top of the stack, so it must run before another operand
// is pushed.
void gen_unary_conversions(agent_expr *ax, axs_value *value)
{
  type *t = check_typedef(value->type);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_FUNC:
    value->type = lookup_pointer_type(t);
    value->kind = axs_rvalue;
    return;
  // The address of an array is also that of its first element, so only the type and kind change.
  case TYPE_CODE_ARRAY:
    value->type = lookup_pointer_type(check_typedef(TYPE_TARGET_TYPE(t)));
    value->kind = axs_rvalue;
    return;
  // An aggregate doesn't fit in a stack slot and stays as it was, possibly an lvalue. Callers that
  // need an rvalue must check for that.
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION: return;
  case TYPE_CODE_ENUM: value->type = builtin_type_int; break;
  default: break;
  }
  gen_rvalue(ax, value);
}

// ---------------------------------------------------------------------
// Conversions.

bool type_is_wider(type *a, type *b)
{
  // At equal length unsigned counts as wider, as in C: unsigned int wins over int, but an 8-byte
  // signed type wins over both.
  return TYPE_LENGTH(a) > TYPE_LENGTH(b) ||
         (TYPE_LENGTH(a) == TYPE_LENGTH(b) && TYPE_UNSIGNED(a) && !TYPE_UNSIGNED(b));
}

type *wider_type(type *a, type *b)
{
  return type_is_wider(a, b) ? a : b;
}

// Emits code only where the 64-bit form changes. int 300 to unsigned char gives zero_ext 8 and 44;
// signed char -1 to unsigned int gives zero_ext 32 and 4294967295; unsigned char 200 to int needs
// nothing.
void gen_type_conversion(agent_expr *ax, type *from, type *to)
{
  if (TYPE_LENGTH(to) < TYPE_LENGTH(from))
    gen_widen(ax, to);
  else if (TYPE_LENGTH(to) == TYPE_LENGTH(from)) {
    if (!TYPE_UNSIGNED(from) != !TYPE_UNSIGNED(to))
      gen_widen(ax, to);
  } else if (TYPE_UNSIGNED(to))
    gen_widen(ax, to);
}

// Runs the real conversion into a throwaway buffer, so the answer can't drift from what
// gen_type_conversion does.
bool conversion_emits_code(type *from, type *to)
{
  agent_expr *scratch = new_agent_expr(0);
  cleanup *old = make_cleanup_free_agent_expr(scratch);
  gen_type_conversion(scratch, from, to);
  bool emits = scratch->len > 0;
  do_cleanups(old);
  return emits;
}

// Brings both operands to a common type at least as wide as int. V1 lies below V2 on the stack,
// and that order is kept. Pointer operands are left alone, for the addition and subtraction code
// to sort out.
void gen_binary_conversions(agent_expr *ax, axs_value *v1, axs_value *v2)
{
  if (!is_integral(v1->type) || !is_integral(v2->type))
    return;
  type *target = wider_type(builtin_type_int, wider_type(v1->type, v2->type));
  gen_type_conversion(ax, v2->type, target);
  // Only the top of the stack can be converted, so reaching V1 costs two swaps; they are left out
  // when its conversion would emit nothing.
  if (conversion_emits_code(v1->type, target)) {
    ax_simple(ax, aop_swap);
    gen_type_conversion(ax, v1->type, target);
    ax_simple(ax, aop_swap);
  }
  v1->type = v2->type = target;
}

// Types no wider than int become int, unsigned int stays unsigned, and wider types are kept.
// Returns the type the value now has.
type *gen_promote_integral(agent_expr *ax, type *t)
{
  type *to = t;
  if (!type_is_wider(t, builtin_type_int))
    to = builtin_type_int;
  else if (!type_is_wider(t, builtin_type_unsigned_int))
    to = builtin_type_unsigned_int;
  gen_type_conversion(ax, t, to);
  return to;
}

void gen_type_cast(agent_expr *ax, axs_value *value, type *t)
{
  // The operand is fetched before converting, since a cast yields a value and not an lvalue.
  gen_rvalue(ax, value);
  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_ARRAY:
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
  case TYPE_CODE_FUNC: error("Illegal type cast: intended type must be scalar.");
  case TYPE_CODE_ENUM:
  case TYPE_CODE_PTR:
  case TYPE_CODE_VOID: break;
  case TYPE_CODE_INT:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_BOOL: gen_type_conversion(ax, value->type, t); break;
  default: error("Casts to requested type are not yet implemented.");
  }
  value->type = t;
}

// ---------------------------------------------------------------------
// Arithmetic.

void gen_scale_by_target(agent_expr *ax, int op, type *ptr)
{
  // Scales the integer on top of the stack between elements and bytes, with OP either a multiply
  // or a divide. Elements of length 1 need no code.
  type *element = check_typedef(TYPE_TARGET_TYPE(ptr));
  if (TYPE_LENGTH(element) != 1) {
    ax_const_l(ax, TYPE_LENGTH(element));
    ax_simple(ax, op);
  }
}

// Expects V1 below V2, both already converted. Integers added to a pointer count elements: with
// 4-byte elements, p + 3 adds 12. NAME only serves the error message, because subscripting comes
// through here as well.
void gen_addition(agent_expr *ax, axs_value *value, axs_value *v1, axs_value *v2, const char *name)
{
  type *t1 = check_typedef(v1->type);
  type *t2 = check_typedef(v2->type);
  if (is_integral(t1) && TYPE_CODE(t2) == TYPE_CODE_PTR) {
    // The integer lies under the pointer and must come to the top to be scaled; the order no
    // longer matters for the add.
    ax_simple(ax, aop_swap);
    gen_scale_by_target(ax, aop_mul, t2);
    ax_simple(ax, aop_add);
    gen_widen(ax, t2);
    value->type = t2;
  } else if (TYPE_CODE(t1) == TYPE_CODE_PTR && is_integral(t2)) {
    gen_scale_by_target(ax, aop_mul, t1);
    ax_simple(ax, aop_add);
    gen_widen(ax, t1);
    value->type = t1;
  } else if (is_integral(t1) && is_integral(t2)) {
    ax_simple(ax, aop_add);
    // The 64-bit sum may have outgrown the type: for a 4-byte int, 2147483647 + 1 is wrapped to
    // -2147483648.
    gen_widen(ax, t1);
    value->type = t1;
  } else
    error("Illegal combination of types in %s.", name);
  value->kind = axs_rvalue;
}

void gen_subtraction(agent_expr *ax, axs_value *value, axs_value *v1, axs_value *v2)
{
  type *t1 = check_typedef(v1->type);
  type *t2 = check_typedef(v2->type);
  if (TYPE_CODE(t1) == TYPE_CODE_PTR) {
    if (is_integral(t2)) {
      gen_scale_by_target(ax, aop_mul, t1);
      ax_simple(ax, aop_sub);
      gen_widen(ax, t1);
      // Pointer minus integer keeps the pointer's type, while pointer minus pointer gives a signed
      // element count.
      value->type = t1;
    } else if (TYPE_CODE(t2) == TYPE_CODE_PTR &&
               TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(t1))) ==
                   TYPE_LENGTH(check_typedef(TYPE_TARGET_TYPE(t2)))) {
      // The byte distance is divided by the element size: 0x1010 - 0x1000 with 4-byte elements
      // gives 16 / 4 = 4. The division is signed because the first pointer may be the lower one.
      ax_simple(ax, aop_sub);
      gen_scale_by_target(ax, aop_div_signed, t1);
      value->type = builtin_type_long;
    } else
      error("First argument of `-' is a pointer, but second argument is neither\n"
            "an integer nor a pointer of the same type.");
  } else if (is_integral(t1) && is_integral(t2)) {
    ax_simple(ax, aop_sub);
    gen_widen(ax, t1);
    value->type = t1;
  } else
    error("Illegal combination of types in subtraction.");
  value->kind = axs_rvalue;
}

// Emits an operator that takes integers only. The operands already share a type, so V1's
// signedness picks the opcode for both. MAY_CARRY says whether the result can leave the range of
// that type.
void gen_arith_binop(agent_expr *ax, axs_value *value, axs_value *v1, axs_value *v2, int op,
                     int op_unsigned, int may_carry, const char *name)
{
  if (!is_integral(check_typedef(v1->type)) || !is_integral(check_typedef(v2->type)))
    error("Illegal combination of types in %s.", name);
  ax_simple(ax, TYPE_UNSIGNED(v1->type) ? op_unsigned : op);
  // Even a signed division can overflow: -2147483648 / -1 gives 2147483648, one past a 4-byte int.
  // The bitwise operators pass 0, since combining two extended values leaves an extended value.
  if (may_carry)
    gen_widen(ax, v1->type);
  value->kind = axs_rvalue;
  value->type = v1->type;
}

void gen_not(agent_expr *ax, axs_value *value)
{
  type *t = check_typedef(value->type);
  // Tested before the conversions, so an array or function is refused here even though it would
  // convert to a pointer.
  if (!is_integral(t) && TYPE_CODE(t) != TYPE_CODE_PTR)
    error("Illegal type of operand to `!'.");
  gen_unary_conversions(ax, value);
  ax_simple(ax, aop_log_not);
  value->type = builtin_type_int;
}

void gen_bit_complement(agent_expr *ax, axs_value *value)
{
  if (!is_integral(check_typedef(value->type)))
    error("Illegal type of operand to `~'.");
  gen_unary_conversions(ax, value);
  value->type = gen_promote_integral(ax, value->type);
  ax_simple(ax, aop_bit_not);
  // Inverting a zero-extended value also sets the bits above its width: ~5 as a 4-byte unsigned
  // must be cut back to 4294967290.
  gen_widen(ax, value->type);
}

// ---------------------------------------------------------------------
// Addresses and members.

void gen_take_address(agent_expr *, axs_value *value)
{
  // Emits no code, because a memory lvalue already has its address on the stack; only its
  // description changes.
  type *t = value->type;
  if (TYPE_CODE(t) == TYPE_CODE_FUNC) {
    value->type = lookup_pointer_type(t);
    return;
  }
  switch (value->kind) {
  case axs_rvalue: error("Operand of `&' is an rvalue, which has no address.");
  case axs_lvalue_register: error("Operand of `&' is in a register, and has no address.");
  case axs_lvalue_memory:
    value->kind = axs_rvalue;
    value->type = lookup_pointer_type(t);
    break;
  }
}

// Replaces a structure value by one of its members. Both `.' and `->' come here, and OP_NAME and
// DESCRIPTION affect only the error text.
void gen_member_ref(agent_expr *ax, axs_value *value, const char *field, const char *op_name,
                    const char *description)
{
  // Follows pointers until something else is reached, so either operator accepts a structure, a
  // pointer to one, or a pointer to such a pointer.
  while (TYPE_CODE(check_typedef(value->type)) == TYPE_CODE_PTR) {
    gen_unary_conversions(ax, value);
    gen_deref(ax, value);
  }
  type *t = check_typedef(value->type);
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    error("The left operand of `%s' is not a %s.", op_name, description);
  // Members are reached by adding to the structure's address, which a structure in a register
  // doesn't have.
  if (value->kind != axs_lvalue_memory)
    error("Structure does not live in memory.");
  int i = find_field(t, field);
  int start = TYPE_FIELD_BITPOS(t, i);
  int size = TYPE_FIELD_BITSIZE(t, i);
  // A nonzero bit size marks a bitfield, which is extracted at once and becomes an rvalue. An
  // ordinary member just moves the address and stays an lvalue, so it can still be traced whole or
  // have its address taken.
  if (size != 0)
    gen_bitfield_ref(ax, value, TYPE_FIELD_TYPE(t, i), start, start + size);
  else {
    gen_add_offset(ax, start / 8);
    value->kind = axs_lvalue_memory;
    value->type = TYPE_FIELD_TYPE(t, i);
  }
}

void gen_artificial_array(union exp_element **pc, agent_expr *ax, axs_value *value)
{
  // The object's address stays on the stack, and only the type grows into an array. A 4-byte
  // object with count 3 is thus traced as 12 bytes.
  gen_expr(pc, ax, value);
  if (value->kind != axs_lvalue_memory)
    error("Left operand of `@' must be an object in memory.");
  LONGEST count = 0;
  type *count_type = nullptr;
  // The count sets the length of the array type, so it must be known during translation; no code
  // is emitted for it.
  if (!fold_constant_expr(pc, &count, &count_type))
    error("Right operand of `@' must be a constant, in agent expressions.");
  if (!is_integral(check_typedef(count_type)))
    error("Right operand of `@' must be an integer.");
  if (count <= 0)
    error("Right operand of `@' must be positive.");
  if (count > 0x7fffffff)
    error("Right operand of `@' must be positive.");
  // Range bounds are inclusive, so a count of 3 gives 0 to 2. The earlier limit on the count keeps
  // the upper bound within an int.
  type *range = create_range_type(nullptr, builtin_type_int, 0, static_cast<int>(count - 1));
  value->type = create_array_type(nullptr, value->type, range);
}

void gen_type_size(union exp_element **pc, agent_expr *ax, axs_value *value)
{
  // The operand is translated only to learn its type.
  int start = ax->len;
  axs_value operand;
  gen_expr(pc, ax, &operand);
  // Drops the operand's code by moving len back, so nothing is evaluated or traced by the agent.
  // The operand must still translate without error.
  ax->len = start;
  ax_const_l(ax, TYPE_LENGTH(check_typedef(operand.type)));
  value->kind = axs_rvalue;
  value->type = builtin_type_int;
}

// Skips the elements of a member name: length, text, length.
const char *member_name_at(union exp_element **pc)
{
  // Leaves the cursor at the structure operand that follows the name. The result points into the
  // expression and lives only as long as it does.
  union exp_element *p = *pc;
  LONGEST len = p[1].longconst;
  const char *name = &p[2].string;
  *pc = p + 4 + BYTES_TO_EXP_ELEM(len + 1);
  return name;
}

// The order matters: V1 must be fetched and converted while it is on top of the stack, before V2's
// code covers it. Afterwards V2 is on top.
void gen_binary_operands(union exp_element **pc, agent_expr *ax, axs_value *v1, axs_value *v2)
{
  gen_expr(pc, ax, v1);
  gen_unary_conversions(ax, v1);
  gen_expr(pc, ax, v2);
  gen_unary_conversions(ax, v2);
  gen_binary_conversions(ax, v1, v2);
}

void free_expression_cleanup(void *x)
{
  free_expression(static_cast<expression *>(x));
}

void maint_agent_translate(char *exp, int)
{
  frame_info *fi = get_current_frame();
  if (overlay_debugging)
    error("KIV can't do agent expression translation with overlays.");
  if (exp == nullptr || *exp == '\0')
    error_no_arg("expression to translate");
  expression *expr = parse_expression(exp);
  // Registered before the translation, so that an error in it frees the expression. OLD marks this
  // cleanup, and running down to it frees the agent code as well.
  cleanup *old = make_cleanup(free_expression_cleanup, expr);
  agent_expr *agent = gen_trace_for_expr(get_frame_pc(fi), expr);
  make_cleanup_free_agent_expr(agent);
  ax_print(kiv_stdout, agent);
  do_cleanups(old);
  dont_repeat();
}

} // namespace

// ---------------------------------------------------------------------
// Published pieces.

void gen_fetch(agent_expr *ax, type *t)
{
  // Expects the address on top of the stack. In trace mode trace_quick records the bytes and
  // leaves the address there for the ref that follows; the ref consumes it.
  if (ax_trace_mode)
    ax_trace_quick(ax, TYPE_LENGTH(t));
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_PTR:
  case TYPE_CODE_ENUM:
  case TYPE_CODE_INT:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_BOOL:
    switch (TYPE_LENGTH(t)) {
    case 1: ax_simple(ax, aop_ref8); break;
    case 2: ax_simple(ax, aop_ref16); break;
    case 4: ax_simple(ax, aop_ref32); break;
    case 8: ax_simple(ax, aop_ref64); break;
    default: internal_error(__FILE__, __LINE__, "gen_fetch: strange size");
    }
    // Ref opcodes zero-extend, so signed types get their sign here.
    gen_widen_signed(ax, t);
    break;
  default: internal_error(__FILE__, __LINE__, "gen_fetch: bad type code");
  }
}

namespace {

// The agent code of a computed symbol: its reader's own operation.
void gen_computed_ref(agent_expr *ax, axs_value *value, symbol *var)
{
  const symbol_location_funcs *funcs = SYMBOL_OPS(var);
  // A reader may offer no agent operation for its symbols; that is reported as an error before the
  // call.
  if (funcs == nullptr || funcs->tracepoint_var_ref == nullptr)
    error("Cannot find value of botched symbol `%s'.", symbol_print_name(var));
  funcs->tracepoint_var_ref(var, ax, value);
}

// The emitters lent to the DWARF location code.
void agent_add(agent_expr *ax)
{
  ax_simple(ax, aop_add);
}

CORE_ADDR agent_scope(agent_expr *ax)
{
  return ax->scope;
}

// Lets the location code say where it found a variable. For memory the address must already be on
// the stack; for a register nothing is pushed, and only its number is kept.
void agent_set_value(axs_value *value, int in_register, int regnum)
{
  value->kind = in_register ? axs_lvalue_register : axs_lvalue_memory;
  if (in_register)
    value->reg = regnum;
}

} // namespace

// Emits what is needed to reach VAR and describes the result in VALUE. Memory variables leave an
// address on the stack, register variables leave nothing, and addresses of code are plain values.
void gen_var_ref(agent_expr *ax, axs_value *value, symbol *var)
{
  value->type = check_typedef(SYMBOL_TYPE(var));
  switch (SYMBOL_CLASS(var)) {
  case LOC_CONSTANT:
    ax_const_l(ax, static_cast<int32_t>(SYMBOL_VALUE(var)));
    value->kind = axs_rvalue;
    break;
  case LOC_CONST_BYTES:
    internal_error(__FILE__, __LINE__, "gen_var_ref: LOC_CONST_BYTES symbols are not supported");
  case LOC_CODE_LABEL:
    ax_const_l(ax, static_cast<LONGEST>(SYMBOL_VALUE_ADDRESS(var)));
    value->kind = axs_rvalue;
    break;
  case LOC_FUNCTION_BLOCK:
    ax_const_l(ax, static_cast<LONGEST>(BLOCK_START(SYMBOL_BLOCK_VALUE(var))));
    value->kind = axs_rvalue;
    break;
  case LOC_STATIC:
    ax_const_l(ax, static_cast<LONGEST>(SYMBOL_VALUE_ADDRESS(var)));
    value->kind = axs_lvalue_memory;
    break;
  case LOC_UNRESOLVED: {
    // The symbol itself has no address, so the linker's symbol of the same linkage name supplies
    // it.
    minimal_symbol *msym = lookup_minimal_symbol(SYMBOL_LINKAGE_NAME(var), nullptr, nullptr);
    if (msym == nullptr)
      error("Couldn't resolve symbol `%s'.", symbol_print_name(var));
    ax_const_l(ax, static_cast<LONGEST>(SYMBOL_VALUE_ADDRESS(msym)));
    value->kind = axs_lvalue_memory;
    break;
  }
  case LOC_ARGUMENT:
    gen_args_base(ax);
    gen_symbol_offset(ax, var);
    value->kind = axs_lvalue_memory;
    break;
  case LOC_REF_ARG:
    gen_args_base(ax);
    gen_symbol_offset(ax, var);
    // The argument slot holds the address of the object, so one fetch turns the slot's address
    // into the object's. In trace mode this records the slot too.
    gen_fetch(ax, lookup_pointer_type(builtin_type_void));
    value->kind = axs_lvalue_memory;
    break;
  case LOC_LOCAL:
  case LOC_FRAME_ARGUMENT:
    gen_locals_base(ax);
    gen_symbol_offset(ax, var);
    value->kind = axs_lvalue_memory;
    break;
  case LOC_IN_REGISTER:
  case LOC_REG_ARGUMENT:
    // No code yet: gen_rvalue or gen_discard_traced mentions the register once it is known how the
    // value is used.
    value->kind = axs_lvalue_register;
    value->reg = static_cast<int>(SYMBOL_VALUE(var));
    break;
  case LOC_REGPARM_ADDR:
    // Here the register holds the variable's address, so it is pushed at once and the result is a
    // memory lvalue.
    ax_reg(ax, static_cast<int>(SYMBOL_VALUE(var)));
    value->kind = axs_lvalue_memory;
    break;
  case LOC_BASEREG:
  case LOC_BASEREG_ARGUMENT:
    ax_reg(ax, SYMBOL_BASEREG(var));
    gen_symbol_offset(ax, var);
    value->kind = axs_lvalue_memory;
    break;
  case LOC_TYPE_NAME: error("Cannot compute value of typedef `%s'.", symbol_print_name(var));
  case LOC_OPTIMIZED_AWAY:
    error("The variable `%s' has been optimized out.", symbol_print_name(var));
  case LOC_COMPUTED_LOCATION:
  case LOC_COMPUTED_ARGUMENT: gen_computed_ref(ax, value, var); break;
  default: error("Cannot find value of botched symbol `%s'.", symbol_print_name(var));
  }
}

// Emits nothing: the pointer on the stack is already the address of the object, so only the type
// and kind change. The operand must be an rvalue pointer, which callers get from
// gen_unary_conversions.
void gen_deref(agent_expr *, axs_value *value)
{
  if (TYPE_CODE(check_typedef(value->type)) != TYPE_CODE_PTR)
    internal_error(__FILE__, __LINE__, "gen_deref: expected a pointer");
  value->type = check_typedef(TYPE_TARGET_TYPE(check_typedef(value->type)));
  // A function stays an rvalue, since its address is its value and there is nothing to fetch.
  value->kind = TYPE_CODE(value->type) == TYPE_CODE_FUNC ? axs_rvalue : axs_lvalue_memory;
}

// Returns the index of the first field with this name, and raises an error when there is none. An
// unnamed field met before the match stops the search with an internal error.
int find_field(type *t, const char *name)
{
  if (HAVE_CPLUS_STRUCT(t) && TYPE_N_BASECLASSES(t) > 0)
    internal_error(__FILE__, __LINE__, "find_field: derived classes supported");
  for (int i = 0; i < TYPE_NFIELDS(t); i++) {
    const char *this_name = TYPE_FIELD_NAME(t, i);
    if (this_name != nullptr && *this_name != '\0') {
      if (strcmp(name, this_name) == 0)
        return i;
    } else
      internal_error(__FILE__, __LINE__, "find_field: anonymous unions not supported");
  }
  error("Couldn't find member named `%s' in struct/union `%s'", name,
        TYPE_TAG_NAME(t) != nullptr ? TYPE_TAG_NAME(t) : "");
}

// Extracts bits START up to but not including END of the structure whose address is on the stack.
// The bytes around the field are read in pieces, shifted into place, joined with bit_or, and
// extended from the field's width.
void gen_bitfield_ref(agent_expr *ax, axs_value *value, type *t, int start, int end)
{
  static const struct {
    int bits;
    int op;
  } ops[] = {{64, aop_ref64}, {32, aop_ref32}, {16, aop_ref16}, {8, aop_ref8}};
  t = check_typedef(t);
  if (end - start > 128)
    internal_error(__FILE__, __LINE__, "gen_bitfield_ref: bitfield too wide");
  // Rounds outward to whole bytes. Bits 3 to 20 give 0 to 24, which is read as a 16-bit piece at
  // byte 0 and an 8-bit piece at byte 2.
  int bound_start = start & ~7;
  int bound_end = (end + 7) & ~7;
  int offset = bound_start;
  int fragment_count = 0;
  bool big_endian = kivarch_byte_order(current_kivarch) == KIVARCH_BIG_ENDIAN;
  // Trying each size once, largest first, splits the range like the digits of a binary number: 56
  // bits are read as 32, 16 and 8.
  for (const auto &o : ops) {
    if (offset + o.bits > bound_end)
      continue;
    bool last = offset + o.bits == bound_end;
    // Each piece but the last needs a copy of the base address. The swap after the fetch brings
    // that address back on top, so finished pieces collect below it.
    if (!last)
      ax_simple(ax, aop_dup);
    gen_add_offset(ax, offset / 8);
    if (ax_trace_mode)
      ax_trace_quick(ax, o.bits / 8);
    ax_simple(ax, o.op);
    // Places the piece relative to the field's low end. For bits 3 to 20, little-endian shifts are
    // right 3 and left 13; big-endian ones are left 4 and right 4.
    if (big_endian)
      gen_shift(ax, end - (offset + o.bits));
    else
      gen_shift(ax, offset - start);
    if (!last)
      ax_simple(ax, aop_swap);
    offset += o.bits;
    fragment_count++;
  }
  for (int i = 1; i < fragment_count; i++)
    ax_simple(ax, aop_bit_or);
  // The shifts leave neighbouring bits above the field, and this extension removes them as it sets
  // the sign.
  if (TYPE_UNSIGNED(t))
    ax_zero_ext(ax, end - start);
  else
    ax_ext(ax, end - start);
  value->kind = axs_rvalue;
  value->type = t;
}

// Translates the prefix-form subexpression at *PC and leaves the cursor just past it, recursing
// for operands. The result may still be an lvalue, so that `&', sizeof and tracing can use its
// location; callers that need the number convert it themselves.
void gen_expr(union exp_element **pc, agent_expr *ax, axs_value *value)
{
  if (try_fold_constant(pc, ax, value))
    return;

  union exp_element *p = *pc;
  enum exp_opcode op = p[0].opcode;
  axs_value v1, v2;
  switch (op) {
  case BINOP_ADD:
  case BINOP_SUB:
  case BINOP_MUL:
  case BINOP_DIV:
  case BINOP_REM:
  case BINOP_BITWISE_AND:
  case BINOP_BITWISE_IOR:
  case BINOP_BITWISE_XOR:
  case BINOP_SUBSCRIPT:
    *pc = p + 1;
    gen_binary_operands(pc, ax, &v1, &v2);
    switch (op) {
    case BINOP_ADD: gen_addition(ax, value, &v1, &v2, "addition"); break;
    case BINOP_SUB: gen_subtraction(ax, value, &v1, &v2); break;
    case BINOP_MUL:
      gen_arith_binop(ax, value, &v1, &v2, aop_mul, aop_mul, 1, "multiplication");
      break;
    case BINOP_DIV:
      gen_arith_binop(ax, value, &v1, &v2, aop_div_signed, aop_div_unsigned, 1, "division");
      break;
    case BINOP_REM:
      gen_arith_binop(ax, value, &v1, &v2, aop_rem_signed, aop_rem_unsigned, 1, "remainder");
      break;
    case BINOP_BITWISE_AND:
      gen_arith_binop(ax, value, &v1, &v2, aop_bit_and, aop_bit_and, 0, "bitwise and");
      break;
    case BINOP_BITWISE_IOR:
      gen_arith_binop(ax, value, &v1, &v2, aop_bit_or, aop_bit_or, 0, "bitwise or");
      break;
    case BINOP_BITWISE_XOR:
      gen_arith_binop(ax, value, &v1, &v2, aop_bit_xor, aop_bit_xor, 0, "bitwise exclusive-or");
      break;
    case BINOP_SUBSCRIPT:
      gen_addition(ax, value, &v1, &v2, "array subscripting");
      // gen_addition also accepts two integers, so the sum has to be checked before it can serve
      // as an element's address.
      if (TYPE_CODE(check_typedef(value->type)) != TYPE_CODE_PTR)
        error("Illegal combination of types in array subscripting.");
      gen_deref(ax, value);
      break;
    default: break;
    }
    break;
  case BINOP_REPEAT:
    *pc = p + 1;
    gen_artificial_array(pc, ax, value);
    break;
  case BINOP_COMMA:
    *pc = p + 1;
    gen_expr(pc, ax, value);
    // The left operand is dropped through here and not with a plain pop, so in trace mode an
    // lvalue there is still collected.
    gen_discard_traced(ax, value);
    gen_expr(pc, ax, value);
    break;
  case OP_VAR_VALUE:
    *pc = p + 4;
    gen_var_ref(ax, value, p[2].symbol);
    break;
  case OP_REGISTER: {
    int reg = static_cast<int>(p[1].longconst);
    *pc = p + 3;
    // User registers such as $pc are mapped to a number the agent knows; a negative result means
    // there is none.
    reg = agent_register_number(reg);
    if (reg < 0)
      error("Unsupported operator in expression.");
    value->kind = axs_lvalue_register;
    value->reg = reg;
    value->type = kivarch_register_type(current_kivarch, reg);
    break;
  }
  case OP_INTERNALVAR: error("KIV agent expressions cannot use convenience variables.");
  case UNOP_CAST: {
    type *t = p[1].type;
    *pc = p + 3;
    gen_expr(pc, ax, value);
    gen_type_cast(ax, value, t);
    break;
  }
  case UNOP_MEMVAL: {
    type *t = check_typedef(p[1].type);
    *pc = p + 3;
    gen_expr(pc, ax, value);
    // The operand is taken as an address the way the evaluator takes it:
    // an array gives its first element's address, a function its own, a
    // scalar in memory or a register is fetched.
    gen_unary_conversions(ax, value);
    // A structure in memory passes through the conversions unchanged and can't serve as an
    // address, so it stops here.
    if (value->kind != axs_rvalue)
      error("Invalid type combination in memory reference.");
    value->type = t;
    // The number on the stack now counts as the address of an object of type T, without any code.
    value->kind = axs_lvalue_memory;
    break;
  }
  case UNOP_NEG:
    *pc = p + 1;
    // Negation is translated as 0 - x. The zero goes first because subtraction expects its left
    // operand below the right one. Constants don't get here, having been folded above.
    ax_const_l(ax, 0);
    v1.kind = axs_rvalue;
    v1.type = builtin_type_int;
    gen_expr(pc, ax, &v2);
    gen_unary_conversions(ax, &v2);
    gen_binary_conversions(ax, &v1, &v2);
    gen_subtraction(ax, value, &v1, &v2);
    break;
  case UNOP_LOGICAL_NOT:
    *pc = p + 1;
    gen_expr(pc, ax, value);
    gen_not(ax, value);
    break;
  case UNOP_COMPLEMENT:
    *pc = p + 1;
    gen_expr(pc, ax, value);
    gen_bit_complement(ax, value);
    break;
  case UNOP_IND:
    *pc = p + 1;
    gen_expr(pc, ax, value);
    gen_unary_conversions(ax, value);
    if (TYPE_CODE(check_typedef(value->type)) != TYPE_CODE_PTR)
      error("Argument of unary `*' is not a pointer.");
    gen_deref(ax, value);
    break;
  case UNOP_ADDR:
    *pc = p + 1;
    gen_expr(pc, ax, value);
    gen_take_address(ax, value);
    break;
  case UNOP_SIZEOF:
    *pc = p + 1;
    gen_type_size(pc, ax, value);
    break;
  case STRUCTOP_STRUCT:
  case STRUCTOP_PTR: {
    // The member name comes before the structure operand, so it must be read first to move the
    // cursor there.
    const char *name = member_name_at(pc);
    gen_expr(pc, ax, value);
    if (op == STRUCTOP_STRUCT)
      gen_member_ref(ax, value, name, ".", "structure or union");
    else
      gen_member_ref(ax, value, name, "->", "pointer to a structure or union");
    break;
  }
  case OP_TYPE: error("Attempt to use a type name as an expression.");
  default: error("Unsupported operator in expression.");
  }
}

// Builds complete code that collects what EXPR refers to at pc SCOPE. The caller owns the result.
agent_expr *gen_trace_for_expr(CORE_ADDR scope, expression *expr)
{
  agent_expr *ax = new_agent_expr(scope);
  cleanup *old = make_cleanup_free_agent_expr(ax);
  union exp_element *pc = &expr->elts[0];
  axs_value value;
  ax_trace_mode = 1;
  gen_expr(&pc, ax, &value);
  // If the expression ends as an lvalue, nothing has fetched it yet, and this step is what records
  // it.
  gen_discard_traced(ax, &value);
  ax_simple(ax, aop_end);
  // Until here an error frees the buffer; from now on it belongs to the caller.
  discard_cleanups(old);
  return ax;
}

// Same steps as gen_trace_for_expr, starting from a symbol in place of a parsed expression.
agent_expr *gen_trace_for_var(CORE_ADDR scope, symbol *var)
{
  agent_expr *ax = new_agent_expr(scope);
  cleanup *old = make_cleanup_free_agent_expr(ax);
  axs_value value;
  ax_trace_mode = 1;
  gen_var_ref(ax, &value, var);
  gen_discard_traced(ax, &value);
  ax_simple(ax, aop_end);
  discard_cleanups(old);
  return ax;
}

// Builds code that evaluates without tracing. The result is neither fetched nor discarded and no
// end opcode is added: VALUE tells the caller whether the stack holds a value or an address, or
// whether the result is in a register.
agent_expr *expr_to_agent(expression *expr, axs_value *value)
{
  agent_expr *ax = new_agent_expr(0);
  cleanup *old = make_cleanup_free_agent_expr(ax);
  union exp_element *pc = &expr->elts[0];
  ax_trace_mode = 0;
  gen_expr(&pc, ax, value);
  discard_cleanups(old);
  return ax;
}

// Numbers within the architecture's raw and pseudo registers are returned as they are. Higher ones
// are looked up by name, and -1 means the agent has no register for it.
int agent_register_number(int regnum)
{
  kivarch *arch = current_kivarch;
  int count = kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch);
  if (regnum >= 0 && regnum < count)
    return regnum;
  // $pc, $sp and $ps stand for registers of the architecture; other user
  // registers ($fp) are computed and have no number.
  const char *name = user_reg_map_regnum_to_name(arch, regnum);
  int raw = -1;
  if (name == nullptr)
    return -1;
  if (strcmp(name, "pc") == 0)
    raw = kivarch_pc_regnum(arch);
  else if (strcmp(name, "sp") == 0)
    raw = kivarch_sp_regnum(arch);
  else if (strcmp(name, "ps") == 0)
    raw = kivarch_ps_regnum(arch);
  // An architecture may lack one of these registers, so its answer is range-checked too.
  return raw >= 0 && raw < count ? raw : -1;
}

// Fills in the table through which the DWARF location code emits bytecode, so this must run before
// a computed symbol is translated with it.
void _initialize_ax_kiv(void)
{
  dwarf2_loc_agent.ax_reg = ax_reg;
  dwarf2_loc_agent.ax_const_l = ax_const_l;
  dwarf2_loc_agent.ax_add = agent_add;
  dwarf2_loc_agent.scope = agent_scope;
  dwarf2_loc_agent.set_value = agent_set_value;
  add_cmd("agent", class_maintenance, maint_agent_translate,
          "Translate an expression into remote agent bytecode.", &maintenancelist);
}
