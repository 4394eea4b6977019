// Calls of program functions from expressions ("print f(2, 3)", "call"):
// the arguments are coerced and pushed in a dummy frame, the program runs
// until the function returns to a breakpoint at the dummy frame's return
// address, and the value is taken from the registers of that stop.
#ifndef DEBUGGER_INFCALL_H
#define DEBUGGER_INFCALL_H

#include "debugger/base/utils.h"

struct value;
struct type;

// "set coerce-float-to-double" (on by default) and "set unwindonsignal"
// (off by default).
extern int coerce_float_to_double_p;
extern int unwind_on_signal_p;

// Calls FUNCTION with the NARGS values in ARGS, which are replaced one by
// one by the coerced arguments, and returns its result (a value of type
// void for a void function).
value *call_function_by_hand(value *function, int nargs, value **args);

// The entry address of the function that FUNCTION names; *RETVAL_TYPE (when
// given) receives its return type.
CORE_ADDR find_function_addr(value *function, type **retval_type);

// ARG converted as a call passes it: to PARAM_TYPE when known, else to its
// own type, with the promotions of calls (short integers to int; floats
// to double for an unprototyped function while coerce-float-to-double is
// on; functions and C arrays to pointers; a reference parameter takes the
// argument's address).
value *coerce_call_argument(value *arg, type *param_type, int is_prototyped);

void _initialize_infcall(void);

#endif
