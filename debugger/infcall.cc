// Calls of program functions: argument coercion and the call itself.

#include "debugger/infcall.h"

#include "debugger/cli/cli-cmds.h"
#include "debugger/cli/cli-decode.h"
#include "debugger/kivarch.h"
#include "debugger/kivtypes.h"
#include "debugger/language.h"
#include "debugger/target.h"
#include "debugger/valops.h"
#include "debugger/values.h"

// Prepares two parts of a call into the program: the value passed for an argument and the address
// to jump to. coerce_call_argument settles on a target type and casts the argument to it, while
// find_function_addr turns a function value into an entry address and a return type. Neither calls
// the other. _initialize_infcall makes the two flags user settings, and the float case of the
// argument coercion reads the first of them.
int coerce_float_to_double_p = 1;
int unwind_on_signal_p = 0;

// A null param_type means the parameter's type is not known; the argument's own type then picks
// the case, so the promotions still apply.
value *coerce_call_argument(value *arg, type *param_type, int is_prototyped)
{
  type *arg_type = check_typedef(VALUE_TYPE(arg));
  type *t = param_type != nullptr ? check_typedef(param_type) : arg_type;

  switch (TYPE_CODE(t)) {
  case TYPE_CODE_REF:
    // A reference parameter is passed the object's address.
    if (TYPE_CODE(arg_type) != TYPE_CODE_REF && TYPE_CODE(arg_type) != TYPE_CODE_PTR) {
      arg = value_addr(arg);
      // value_addr yields a pointer, and relabelling it with the declared type, typedef included,
      // makes it a reference without a cast.
      VALUE_TYPE(arg) = param_type;
      return arg;
    }
    break;
  case TYPE_CODE_INT:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_BOOL:
  case TYPE_CODE_ENUM:
    // Narrow integers are widened even for prototyped functions: with a 4-byte int, a 1-byte char
    // is cast to int, while an 8-byte integer keeps its type.
    if (TYPE_LENGTH(t) < TYPE_LENGTH(builtin_type_int))
      t = builtin_type_int;
    break;
  case TYPE_CODE_FLT:
    // With an 8-byte double, a 4-byte float becomes double, a 12-byte one becomes long double and
    // an 8-byte one is unchanged.
    if (!is_prototyped && coerce_float_to_double_p) {
      if (TYPE_LENGTH(t) < TYPE_LENGTH(builtin_type_double))
        t = builtin_type_double;
      else if (TYPE_LENGTH(t) > TYPE_LENGTH(builtin_type_double))
        t = builtin_type_long_double;
    }
    break;
  case TYPE_CODE_FUNC: t = lookup_pointer_type(t); break;
  case TYPE_CODE_ARRAY:
    // A C array decays to a pointer to its element type; a vector keeps its own type and is not
    // turned into a pointer.
    if (current_language->c_style_arrays && !TYPE_VECTOR(t))
      t = lookup_pointer_type(TYPE_TARGET_TYPE(t));
    break;
  default: break;
  }
  return value_cast(t, arg);
}

// Type codes other than function, method, pointer and integer end in an error. retval_type may be
// null when only the address is wanted.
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
      // On some architectures a function pointer holds the address of a descriptor, so the
      // architecture turns it into the code address.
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
      funaddr = VALUE_ADDRESS(value_addr(function));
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
  // The architecture's start offset is added whichever case produced the address.
  return funaddr + kivarch_deprecated_function_start_offset(current_kivarch);
}

void _initialize_infcall(void)
{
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
