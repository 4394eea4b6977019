// Calls of program functions: argument coercion and the call itself.

#include "debugger/targets/run/infcall.h"

#include <string>

#include "debugger/symbols/block.h"
#include "debugger/targets/frame/blockframe.h"
#include "debugger/targets/corefile.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/targets/frame/dummy-frame.h"
#include "debugger/targets/frame/frame.h"
#include "debugger/targets/run/infrun.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/ada/ada-lang.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/targets/regcache.h"
#include "debugger/symbols/symtab.h"
#include "debugger/targets/target.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"

int coerce_float_to_double_p = 1;
int unwind_on_signal_p = 0;

value *coerce_call_argument(value *arg, type *param_type, int is_prototyped)
{
  type *arg_type = check_typedef(VALUE_TYPE(arg));
  type *t = param_type != nullptr ? check_typedef(param_type) : arg_type;

  switch (TYPE_CODE(t)) {
  case TYPE_CODE_REF:
    // A reference parameter is passed the object's address.
    if (TYPE_CODE(arg_type) != TYPE_CODE_REF && TYPE_CODE(arg_type) != TYPE_CODE_PTR) {
      arg = value_addr(arg);
      VALUE_TYPE(arg) = param_type;
      return arg;
    }
    break;
  case TYPE_CODE_INT:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_BOOL:
  case TYPE_CODE_ENUM:
    if (TYPE_LENGTH(t) < TYPE_LENGTH(builtin_type_int))
      t = builtin_type_int;
    break;
  case TYPE_CODE_FLT:
    if (!is_prototyped && coerce_float_to_double_p) {
      if (TYPE_LENGTH(t) < TYPE_LENGTH(builtin_type_double))
        t = builtin_type_double;
      else if (TYPE_LENGTH(t) > TYPE_LENGTH(builtin_type_double))
        t = builtin_type_long_double;
    }
    break;
  case TYPE_CODE_FUNC: t = lookup_pointer_type(t); break;
  case TYPE_CODE_ARRAY:
    if (current_language->c_style_arrays && !TYPE_VECTOR(t))
      t = lookup_pointer_type(TYPE_TARGET_TYPE(t));
    break;
  default: break;
  }
  return value_cast(t, arg);
}

CORE_ADDR find_function_addr(value *function, type **retval_type)
{
  type *ftype = check_typedef(VALUE_TYPE(function));
  type *value_type;
  CORE_ADDR funaddr;

  switch (TYPE_CODE(ftype)) {
  case TYPE_CODE_FUNC:
  case TYPE_CODE_METHOD:
    funaddr = VALUE_ADDRESS(function) + function->offset;
    value_type = TYPE_TARGET_TYPE(ftype);
    break;
  case TYPE_CODE_PTR: {
    funaddr = value_as_address(function);
    type *target = check_typedef(TYPE_TARGET_TYPE(ftype));
    if (TYPE_CODE(target) == TYPE_CODE_FUNC || TYPE_CODE(target) == TYPE_CODE_METHOD) {
      funaddr = kivarch_convert_from_func_ptr_addr(current_kivarch, funaddr, &current_target);
      value_type = TYPE_TARGET_TYPE(target);
    } else {
      value_type = builtin_type_int;
    }
    break;
  }
  case TYPE_CODE_INT:
    // A function without debugging information has a one-byte symbol type;
    // its address is the entry.  Any other integer is the address itself.
    if (TYPE_LENGTH(ftype) == 1)
      funaddr = value_as_address(value_addr(function));
    else
      funaddr = (CORE_ADDR)value_as_long(function);
    value_type = builtin_type_int;
    break;
  default: error("Invalid data type for function to be called.");
  }
  if (value_type == nullptr)
    value_type = builtin_type_int;
  if (retval_type != nullptr)
    *retval_type = value_type;
  return funaddr + kivarch_deprecated_function_start_offset(current_kivarch);
}

namespace {

// The stack pointer for the dummy frame: aligned when the architecture
// aligns frames, past the red zone, and strictly beyond OLD_SP so that two
// dummy frames in a row never share an id.
CORE_ADDR dummy_frame_sp(CORE_ADDR old_sp)
{
  kivarch *arch = current_kivarch;
  if (!kivarch_frame_align_p(arch))
    return old_sp;
  bool down = kivarch_inner_than(arch, 1, 2);
  CORE_ADDR sp = kivarch_frame_align(arch, old_sp);
  int red_zone = kivarch_frame_red_zone_size(arch);
  sp = down ? sp - red_zone : sp + red_zone;
  if (sp != kivarch_frame_align(arch, sp))
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "call_function_by_hand",
                   "sp == kivarch_frame_align (current_kivarch, sp)");
  if (sp == old_sp)
    sp = kivarch_frame_align(arch, down ? sp - 1 : sp + 1);
  if (!((down && sp <= old_sp) || (!down && sp >= old_sp)))
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "call_function_by_hand",
                   "(INNER_THAN (1, 2) && sp <= old_sp) || (INNER_THAN (2, 1) && sp >= old_sp)");
  return sp;
}

// The default dummy code: nothing but room for a breakpoint instruction
// on the stack, where the called function returns to.
CORE_ADDR generic_push_dummy_code(kivarch *arch, CORE_ADDR sp, CORE_ADDR funaddr,
                                  CORE_ADDR *real_pc, CORE_ADDR *bp_addr)
{
  if (!kivarch_frame_align_p(arch))
    internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "generic_push_dummy_code",
                   "kivarch_frame_align_p (kivarch)");
  sp = kivarch_frame_align(arch, sp);
  CORE_ADDR bppc = sp;
  int bplen;
  kivarch_breakpoint_from_pc(arch, &bppc, &bplen);
  if (kivarch_inner_than(arch, 1, 2)) {
    sp = kivarch_frame_align(arch, sp - bplen);
    *bp_addr = sp;
  } else {
    *bp_addr = sp;
    sp = kivarch_frame_align(arch, sp + bplen);
  }
  *real_pc = funaddr;
  return sp;
}

// Where the called function returns to: sets *REAL_PC and *BP_ADDR and
// gives the stack pointer after any dummy code.
CORE_ADDR place_return_breakpoint(CORE_ADDR sp, CORE_ADDR funaddr, int using_gcc, value **args,
                                  int nargs, type *values_type, CORE_ADDR *real_pc,
                                  CORE_ADDR *bp_addr)
{
  kivarch *arch = current_kivarch;
  switch (kivarch_call_dummy_location(arch)) {
  case ON_STACK:
    if (kivarch_push_dummy_code_p(arch))
      return kivarch_push_dummy_code(arch, sp, funaddr, using_gcc, args, nargs, values_type,
                                     real_pc, bp_addr);
    return generic_push_dummy_code(arch, sp, funaddr, real_pc, bp_addr);
  case AT_ENTRY_POINT:
  case AT_SYMBOL: {
    *real_pc = funaddr;
    CORE_ADDR dummy_addr = entry_point_address();
    if (kivarch_call_dummy_location(arch) == AT_SYMBOL) {
      minimal_symbol *sym = lookup_minimal_symbol("__CALL_DUMMY_ADDRESS", nullptr, nullptr);
      if (sym != nullptr)
        dummy_addr = SYMBOL_VALUE_ADDRESS(sym);
    }
    *bp_addr = kivarch_convert_from_func_ptr_addr(arch, dummy_addr, &current_target);
    return sp;
  }
  default: internal_error(__FILE__, __LINE__, "bad switch");
  }
}

// The name of the called function for the messages of an interrupted
// call.
std::string called_function_name(CORE_ADDR funaddr)
{
  if (symbol *sym = find_pc_function(funaddr))
    return SYMBOL_PRINT_NAME(sym);
  if (minimal_symbol *msym = lookup_minimal_symbol_by_pc(funaddr))
    return SYMBOL_PRINT_NAME(msym);
  return std::string("at ") + hex_string(funaddr);
}

// A computed argument for a pointer-to-function parameter whose value is
// the address of a function: code not compiled by GCC cannot take it.
void check_function_argument(value *arg, type *param_type)
{
  type *t = check_typedef(param_type);
  if (TYPE_CODE(t) != TYPE_CODE_PTR ||
      TYPE_CODE(check_typedef(TYPE_TARGET_TYPE(t))) != TYPE_CODE_FUNC ||
      VALUE_LVAL(arg) != LVAL_NONE)
    return;
  CORE_ADDR fnaddr = extract_unsigned_integer(VALUE_CONTENTS(arg), TYPE_LENGTH(t));
  const char *name;
  if (find_pc_partial_function(fnaddr, &name, nullptr, nullptr))
    error("You cannot use function <%s> as argument. \n"
          "You must use a pointer to function type variable. Command ignored.",
          name);
}

// Aggregates the architecture passes by address are copied to the stack;
// the argument becomes a pointer to the copy.
CORE_ADDR copy_aggregates_to_stack(CORE_ADDR sp, int using_gcc, int nargs, value **args)
{
  kivarch *arch = current_kivarch;
  if (!kivarch_deprecated_reg_struct_has_addr_p(arch))
    return sp;
  bool down = kivarch_inner_than(arch, 1, 2);
  for (int i = nargs - 1; i >= 0; i--) {
    type *arg_type = check_typedef(VALUE_TYPE(args[i]));
    int code = TYPE_CODE(arg_type);
    bool aggregate = code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION ||
                     code == TYPE_CODE_ARRAY || code == TYPE_CODE_STRING ||
                     code == TYPE_CODE_BITSTRING || code == TYPE_CODE_SET ||
                     (code == TYPE_CODE_FLT && TYPE_LENGTH(arg_type) > 8);
    if (!aggregate || !kivarch_deprecated_reg_struct_has_addr(arch, using_gcc, arg_type))
      continue;
    int len = TYPE_LENGTH(VALUE_ENCLOSING_TYPE(args[i]));
    CORE_ADDR addr;
    if (down) {
      sp -= len;
      addr = sp;
    } else {
      addr = sp;
      sp += len;
    }
    write_memory(addr, VALUE_CONTENTS_ALL(args[i]), len);
    args[i] = value_from_pointer(lookup_pointer_type(arg_type), addr);
  }
  return sp;
}

// Whether the return breakpoint DUMMY of a call that failed is still
// there, never planted and never reached: the program did not run.
bool return_breakpoint_unplanted(breakpoint *dummy)
{
  breakpoint *b;
  ALL_BREAKPOINTS(b)
  {
    if (b == dummy)
      return b->hit_count == 0 && b->loc != nullptr && !b->loc->inserted && !b->loc->duplicate;
  }
  return false;
}

// Runs the program from REAL_PC until the call returns to its return
// breakpoint DUMMY or something else stops it, with watchpoints held off
// and synchronously.  When DUMMY cannot be planted the program does not
// run: the breakpoint goes with the error and the watchpoints come back,
// or every later resume would fail on it.
void run_called_function(CORE_ADDR real_pc, breakpoint *dummy)
{
  clear_proceed_status();
  cleanup *mark = make_cleanup(null_cleanup, nullptr);
  make_cleanup([](void *) { breakpoint_auto_delete(stop_bpstat); }, nullptr);
  disable_watchpoints_before_interactive_call_start();
  proceed_to_finish = 1;
  int saved_async = 0;
  if (target_can_async_p())
    saved_async = target_async_mask(0);
  struct for_call {
    int saved = proceeding_for_call;
    for_call() { proceeding_for_call = 1; }
    ~for_call() { proceeding_for_call = saved; }
  };
  try {
    for_call scope;
    proceed(real_pc, TARGET_SIGNAL_0, 0);
  } catch (const kiv_exception &) {
    if (return_breakpoint_unplanted(dummy)) {
      delete_breakpoint(dummy);
      if (saved_async)
        target_async_mask(saved_async);
      enable_watchpoints_after_interactive_call_stop();
    }
    throw;
  }
  if (saved_async)
    target_async_mask(saved_async);
  enable_watchpoints_after_interactive_call_stop();
  discard_cleanups(mark);
}

// FUNCTION with an indirect function of the C library (one chosen when
// the program is loaded, such as strlen or memcpy) replaced by the
// implementation its resolver picks: the symbol's address is the
// resolver's, which returns the implementation's address instead of the
// function's result.  The resolver takes no arguments on this machine.
value *resolve_indirect_function(value *function)
{
  static bool resolving = false;
  if (resolving)
    return function;
  type *ftype = check_typedef(VALUE_TYPE(function));
  CORE_ADDR addr = find_function_addr(function, nullptr) -
                   kivarch_deprecated_function_start_offset(current_kivarch);
  if (!gnu_ifunc_at(addr))
    return function;

  resolving = true;
  cleanup *old_chain = make_cleanup([](void *) { resolving = false; }, nullptr);
  type *resolver_type = lookup_pointer_type(lookup_function_type(builtin_type_void_data_ptr));
  value *target = call_function_by_hand(value_from_pointer(resolver_type, addr), 0, nullptr);
  CORE_ADDR chosen = value_as_address(target);
  do_cleanups(old_chain);

  if (TYPE_CODE(ftype) == TYPE_CODE_PTR)
    return value_from_pointer(VALUE_TYPE(function), chosen);
  return value_at_lazy(VALUE_TYPE(function), chosen, nullptr);
}

} // namespace

value *call_function_by_hand(value *function, int nargs, value **args)
{
  if (!target_has_execution())
    noprocess();
  function = resolve_indirect_function(function);
  kivarch *arch = current_kivarch;
  // The frame to come back to is selected lazily; select it now so that
  // the saved status names it.
  get_selected_frame();

  regcache *retbuf = regcache_xmalloc(arch);
  cleanup *retbuf_cleanup = make_cleanup_regcache_xfree(retbuf);
  inferior_status *inf_status = save_inferior_status(1);
  cleanup *inf_status_cleanup = make_cleanup_restore_inferior_status(inf_status);
  regcache *caller_regcache = frame_save_as_regcache(get_current_frame());
  cleanup *caller_regcache_cleanup = make_cleanup_regcache_xfree(caller_regcache);

  CORE_ADDR sp = dummy_frame_sp(read_sp());

  type *values_type;
  CORE_ADDR funaddr = find_function_addr(function, &values_type);
  values_type = check_typedef(values_type);
  block *b = block_for_pc(funaddr);
  int using_gcc = b == nullptr ? 2 : BLOCK_GCC_COMPILED(b);
  int struct_return = using_struct_return(values_type);

  CORE_ADDR real_pc, bp_addr;
  sp =
      place_return_breakpoint(sp, funaddr, using_gcc, args, nargs, values_type, &real_pc, &bp_addr);

  type *ftype = check_typedef(VALUE_TYPE(function));
  if (TYPE_CODE(ftype) == TYPE_CODE_PTR)
    ftype = check_typedef(TYPE_TARGET_TYPE(ftype));
  bool has_params = TYPE_CODE(ftype) == TYPE_CODE_FUNC || TYPE_CODE(ftype) == TYPE_CODE_METHOD;
  int nparams = has_params ? TYPE_NFIELDS(ftype) : 0;
  if (nargs < nparams)
    error("too few arguments in function call");

  // An Ada subprogram that takes an unconstrained array expects its
  // descriptor: one is built on the stack for an array passed to it.
  if (current_language->language == language_ada)
    ada_convert_actuals(function, nargs, args, &sp);

  bool is_method = TYPE_CODE(ftype) == TYPE_CODE_METHOD;
  for (int i = nargs - 1; i >= 0; i--) {
    int prototyped = is_method ? 1 : i < nparams ? TYPE_PROTOTYPED(ftype) != 0 : 0;
    type *param_type = i < nparams ? TYPE_FIELD_TYPE(ftype, i) : nullptr;
    args[i] = coerce_call_argument(args[i], param_type, prototyped);
    if (using_gcc == 0 && param_type != nullptr && !is_method)
      check_function_argument(args[i], param_type);
  }

  sp = copy_aggregates_to_stack(sp, using_gcc, nargs, args);

  CORE_ADDR struct_addr = 0;
  if (struct_return) {
    int len = TYPE_LENGTH(values_type);
    bool align = kivarch_frame_align_p(arch);
    if (kivarch_inner_than(arch, 1, 2)) {
      sp -= len;
      if (align)
        sp = kivarch_frame_align(arch, sp);
      struct_addr = sp;
    } else {
      if (align)
        sp = kivarch_frame_align(arch, sp);
      struct_addr = sp;
      sp += len;
      if (align)
        sp = kivarch_frame_align(arch, sp);
    }
  }

  if (kivarch_push_dummy_call_p(arch))
    sp = kivarch_push_dummy_call(arch, function, current_regcache, bp_addr, nargs, args, sp,
                                 struct_return, struct_addr);
  else if (kivarch_deprecated_push_arguments_p(arch))
    sp = kivarch_deprecated_push_arguments(arch, nargs, args, sp, struct_return, struct_addr);
  else
    error("This target does not support function calls");

  // The called function returns to a breakpoint that belongs to this
  // dummy frame alone.
  frame_id dummy_id = frame_id_build(sp, bp_addr);
  symtab_and_line sal;
  init_sal(&sal);
  sal.pc = bp_addr;
  if (breakpoint_services_hooks.find_pc_overlay != nullptr)
    sal.section = breakpoint_services_hooks.find_pc_overlay(bp_addr);
  breakpoint *bpt = set_momentary_breakpoint(sal, dummy_id, bp_call_dummy);
  bpt->disposition = disp_del;
  dummy_frame_push(caller_regcache, &dummy_id);
  discard_cleanups(caller_regcache_cleanup);

  // What this call's stop says; the values of an earlier stop must not
  // stand for it (an exit during the call sets neither).
  stop_stack_dummy = 0;
  stopped_by_random_signal = 0;
  run_called_function(real_pc, bpt);

  if (!target_has_execution()) {
    // No registers to restore and no frame to go back to.
    discard_cleanups(inf_status_cleanup);
    discard_inferior_status(inf_status);
    error("The program being debugged exited while in a function called from KIV.\n"
          "Evaluation of the expression containing the function (%s) will be abandoned.",
          called_function_name(funaddr).c_str());
  }

  if (!stopped_by_random_signal && stop_stack_dummy) {
    // The stop popped the dummy frame; the registers of the return are
    // in stop_registers.
    regcache_cpy_no_passthrough(retbuf, stop_registers);
    do_cleanups(inf_status_cleanup);
    value *retval;
    if (TYPE_CODE(values_type) == TYPE_CODE_VOID) {
      retval = allocate_value(values_type);
    } else if (struct_return) {
      retval = value_at(values_type, struct_addr, nullptr);
    } else {
      if (kivarch_return_value(arch, values_type, nullptr, nullptr, nullptr) !=
          RETURN_VALUE_REGISTER_CONVENTION)
        internal_error(__FILE__, __LINE__, "%s: Assertion `%s' failed.", "call_function_by_hand",
                       "kivarch_return_value (current_kivarch, value_type, NULL, NULL, NULL) == "
                       "RETURN_VALUE_REGISTER_CONVENTION");
      retval = allocate_value(values_type);
      kivarch_return_value(arch, values_type, retbuf, VALUE_CONTENTS_RAW(retval), nullptr);
    }
    do_cleanups(retbuf_cleanup);
    return retval;
  }

  std::string name = called_function_name(funaddr);
  if (stopped_by_random_signal) {
    if (unwind_on_signal_p) {
      // Back out of the called function; the inferior status cleanup then
      // puts back the registers and state of before the call.
      frame_pop(get_current_frame());
      error("The program being debugged was signaled while in a function called from KIV.\n"
            "KIV has restored the context to what it was before the call.\n"
            "To change this behavior use \"set unwindonsignal off\"\n"
            "Evaluation of the expression containing the function (%s) will be abandoned.",
            name.c_str());
    }
    // The program stays where the signal arrived.
    discard_cleanups(inf_status_cleanup);
    discard_inferior_status(inf_status);
    error("The program being debugged was signaled while in a function called from KIV.\n"
          "KIV remains in the frame where the signal was received.\n"
          "To change this behavior use \"set unwindonsignal on\"\n"
          "Evaluation of the expression containing the function (%s) will be abandoned.",
          name.c_str());
  }
  if (!stop_stack_dummy) {
    // A breakpoint inside the function: the dummy frame stays, and its
    // breakpoint pops it when the function returns later.
    discard_cleanups(inf_status_cleanup);
    discard_inferior_status(inf_status);
    error("The program being debugged stopped while in a function called from KIV.\n"
          "When the function (%s) is done executing, KIV will silently\n"
          "stop (instead of continuing to evaluate the expression containing\n"
          "the function call).",
          name.c_str());
  }
  internal_error(__FILE__, __LINE__, "... should not be here");
}

void _initialize_infcall(void)
{
  // Expressions call program functions through this.
  value_target.call_function_by_hand = call_function_by_hand;
  add_setshow_boolean_cmd(
      "coerce-float-to-double", class_obscure, &coerce_float_to_double_p,
      "Set coercion of floats to doubles when calling functions.",
      "Show coercion of floats to doubles when calling functions",
      "Variables of type float should generally be converted to doubles before\n"
      "calling an unprototyped function, and left alone when calling a prototyped\n"
      "function.  However, some older debug info formats do not provide enough\n"
      "information to determine that a function is prototyped.  If this flag is\n"
      "set, KIV will perform the conversion for a function it considers\n"
      "unprototyped.\n"
      "The default is to perform the conversion.\n",
      "Coercion of floats to doubles when calling functions is %s.", nullptr, nullptr, &setlist,
      &showlist);
  add_setshow_boolean_cmd(
      "unwindonsignal", no_class, &unwind_on_signal_p,
      "Set unwinding of stack if a signal is received while in a call dummy.",
      "Show unwinding of stack if a signal is received while in a call dummy.",
      "The unwindonsignal lets the user determine what kiv should do if a signal\n"
      "is received while in a function called from kiv (call dummy).  If set, kiv\n"
      "unwinds the stack and restore the context to what as it was before the call.\n"
      "The default is to stop in the frame where the signal was received.",
      "Unwinding of stack if a signal is received while in a call dummy is %s.", nullptr, nullptr,
      &setlist, &showlist);
}
