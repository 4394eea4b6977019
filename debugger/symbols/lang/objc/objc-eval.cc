// Evaluation of Objective-C message sends, selector literals and string
// objects: the run time's dispatch functions are called in the program.
#include <cstring>
#include <string>

#include "debugger/base/utils.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/objc/objc-lang.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"

namespace {

// Whether the program's run time dispatches through a lookup function
// returning the method (decided once for the debugger's run).
bool gnu_runtime = false;

struct value *skip_operands(struct expression *exp, int *pos, int n)
{
  for (int i = 0; i < n; i++)
    evaluate_subexp(nullptr, exp, pos, EVAL_MODE_SKIP);
  return value_from_longest(builtin_type_long, 1);
}

// The selector id of the first of two spellings the program knows.
CORE_ADDR selector_of(const char *first, const char *second, const char *missing)
{
  CORE_ADDR sel = lookup_child_selector(first);
  if (sel == 0)
    sel = lookup_child_selector(second);
  if (sel == 0)
    error("%s", missing);
  return sel;
}

// Calls the dispatcher with (receiver, selector, argument); with the
// lookup-style run time the function it returns is called the same way.
struct value *dispatch(struct value *dispatcher, struct value *receiver, CORE_ADDR sel,
                       CORE_ADDR arg)
{
  struct value *args[3] = {receiver, value_from_longest(builtin_type_long, (LONGEST)sel),
                           value_from_longest(builtin_type_long, (LONGEST)arg)};
  struct value *ret = value_target.call_function_by_hand(dispatcher, 3, args);
  if (gnu_runtime)
    ret = value_target.call_function_by_hand(ret, 3, args);
  return ret;
}

// Calls the program's function NAME with two word arguments; the result
// is the call's value.
struct value *call_runtime(const char *name, CORE_ADDR a, CORE_ADDR b)
{
  struct value *args[2] = {value_from_longest(builtin_type_long, (LONGEST)a),
                           value_from_longest(builtin_type_long, (LONGEST)b)};
  return value_target.call_function_by_hand(find_function_in_inferior(name), 2, args);
}

// The lookup-style run time's own answer whether the class of RECEIVER
// implements SEL: its class_respondsToSelector on the receiver's class
// (the object's first word; a class object's is its metaclass).  -1 when
// the run time has no such query.  The answer is a BOOL, one byte of the
// return register.
int runtime_class_responds(struct value *receiver, CORE_ADDR sel)
{
  if (lookup_minimal_symbol("class_respondsToSelector", nullptr, nullptr) == nullptr)
    return -1;
  unsigned char word[4];
  value_read_memory(value_as_address(receiver), word, 4);
  CORE_ADDR isa = (CORE_ADDR)extract_unsigned_integer(word, 4);
  return (value_as_long(call_runtime("class_respondsToSelector", isa, sel)) & 0xff) != 0;
}

// The return type of a function value (through one level of pointer).
struct type *function_return_type(struct value *f)
{
  struct type *t = check_typedef(VALUE_TYPE(f));
  if (TYPE_CODE(t) == TYPE_CODE_PTR)
    t = check_typedef(TYPE_TARGET_TYPE(t));
  if (TYPE_CODE(t) == TYPE_CODE_FUNC || TYPE_CODE(t) == TYPE_CODE_METHOD)
    return TYPE_TARGET_TYPE(t);
  return nullptr;
}

} // namespace

struct value *objc_evaluate_message(struct type *expect_type, struct expression *exp, int *pos,
                                    int noside)
{
  int pc = *pos;
  CORE_ADDR selector = (CORE_ADDR)exp->elts[pc + 1].longconst;
  int nargs = longest_to_int(exp->elts[pc + 2].longconst);
  *pos += 4;
  if (noside == EVAL_MODE_SKIP)
    return skip_operands(exp, pos, nargs + 1);

  struct value *target = evaluate_subexp(builtin_type_void_data_ptr, exp, pos, EVAL_MODE_NORMAL);
  if (value_as_long(target) == 0) {
    skip_operands(exp, pos, nargs);
    return value_from_longest(builtin_type_long, 0);
  }

  if (lookup_minimal_symbol("objc_msg_lookup", nullptr, nullptr) != nullptr)
    gnu_runtime = true;
  struct value *msg_send, *msg_send_stret;
  if (gnu_runtime) {
    struct type *type = lookup_pointer_type(builtin_type_void);
    type = lookup_function_type(type);
    type = lookup_pointer_type(type);
    type = lookup_function_type(type);
    type = lookup_pointer_type(type);
    msg_send = find_function_in_inferior("objc_msg_lookup");
    msg_send_stret = find_function_in_inferior("objc_msg_lookup");
    msg_send = value_from_pointer(type, value_as_address(msg_send));
    msg_send_stret = value_from_pointer(type, value_as_address(msg_send_stret));
  } else {
    msg_send = find_function_in_inferior("objc_msgSend");
    msg_send_stret = find_function_in_inferior("objc_msgSend_stret");
  }

  CORE_ADDR responds = selector_of(
      "respondsToSelector:", "respondsTo:", "no 'respondsTo:' or 'respondsToSelector:' method");
  CORE_ADDR method_for = selector_of(
      "methodForSelector:", "methodFor:", "no 'methodFor:' or 'methodForSelector:' method");
  // A class of the lookup-style run time may implement neither query (the
  // run time's root Object answers none): a send of one would go to the
  // run time's forwarding, which kills the program.  The run time then
  // answers for the class, and its lookup gives the method.
  bool ask_responds = !(gnu_runtime && runtime_class_responds(target, responds) == 0);
  bool ask_method_for = !(gnu_runtime && runtime_class_responds(target, method_for) == 0);
  if (ask_responds ? value_as_long(dispatch(msg_send, target, responds, selector)) == 0
                   : runtime_class_responds(target, selector) == 0)
    error("Target does not respond to this message selector.");
  CORE_ADDR addr;
  if (ask_method_for) {
    addr = value_as_address(dispatch(msg_send, target, method_for, selector));
  } else {
    struct value *args[2] = {target, value_from_longest(builtin_type_long, (LONGEST)selector)};
    addr = value_as_address(value_target.call_function_by_hand(msg_send, 2, args));
  }

  struct value *method = nullptr;
  block *b = block_for_pc(addr);
  symbol *sym = b != nullptr ? block_function(b) : nullptr;
  if (sym != nullptr)
    method = value_of_variable(sym, nullptr);

  struct value *called_method;
  bool struct_return = false;
  if (method != nullptr) {
    struct type *val_type = function_return_type(method);
    if ((val_type == nullptr || TYPE_CODE(val_type) == TYPE_CODE_ERROR) && expect_type != nullptr)
      val_type = expect_type;
    struct_return = val_type != nullptr && using_struct_return(val_type);
    if (TYPE_CODE(check_typedef(VALUE_TYPE(method))) != TYPE_CODE_FUNC)
      error("method address has symbol information with non-function type; skipping");
    CORE_ADDR dispatcher = value_as_address(struct_return ? msg_send_stret : msg_send);
    if (gnu_runtime) {
      // objc_msg_lookup, typed to return a pointer to the method.
      called_method = value_from_pointer(
          lookup_pointer_type(lookup_function_type(lookup_pointer_type(VALUE_TYPE(method)))),
          dispatcher);
    } else {
      called_method = value_from_pointer(lookup_pointer_type(VALUE_TYPE(method)), dispatcher);
    }
  } else {
    if (expect_type != nullptr)
      struct_return = using_struct_return(expect_type);
    called_method = struct_return ? msg_send_stret : msg_send;
  }

  if (noside == EVAL_MODE_NO_SIDE_EFFECTS) {
    skip_operands(exp, pos, nargs);
    struct type *type = function_return_type(called_method);
    if (gnu_runtime && method != nullptr)
      type = function_return_type(method);
    if ((type == nullptr || TYPE_CODE(type) == TYPE_CODE_ERROR) && expect_type != nullptr)
      type = expect_type;
    if (type == nullptr)
      error("Expression of type other than \"method returning ...\" used as a method");
    return allocate_value(type);
  }

  std::vector<struct value *> args;
  args.push_back(target);
  args.push_back(value_from_longest(builtin_type_long, (LONGEST)selector));
  for (int i = 0; i < nargs; i++)
    args.push_back(evaluate_subexp_with_coercion(exp, pos, noside));
  if (gnu_runtime && method != nullptr) {
    struct value *imp =
        value_target.call_function_by_hand(called_method, (int)args.size(), args.data());
    return value_target.call_function_by_hand(imp, (int)args.size(), args.data());
  }
  return value_target.call_function_by_hand(called_method, (int)args.size(), args.data());
}

struct value *objc_evaluate_selector(struct expression *exp, int *pos, int noside)
{
  int pc = *pos;
  int len = longest_to_int(exp->elts[pc + 1].longconst);
  // The opcode, the length, the text and the length and opcode again.
  *pos += 4 + BYTES_TO_EXP_ELEM(len + 1);
  if (noside == EVAL_MODE_SKIP)
    return value_from_longest(builtin_type_long, 1);
  std::string name(&exp->elts[pc + 2].string, (size_t)len);
  return value_from_pointer(lookup_pointer_type(builtin_type_void),
                            lookup_child_selector(name.c_str()));
}

struct value *objc_evaluate_string_object(struct expression *exp, int *pos, int noside)
{
  int pc = *pos;
  int len = longest_to_int(exp->elts[pc + 1].longconst);
  // The opcode, the length, the text and the length and opcode again.
  *pos += 4 + BYTES_TO_EXP_ELEM(len + 1);
  if (noside == EVAL_MODE_SKIP)
    return value_from_longest(builtin_type_long, 1);
  struct value *v = value_nsstring(&exp->elts[pc + 2].string, len + 1);
  if (v == nullptr)
    error("evaluation of this expression requires the target program to be active");
  return v;
}
