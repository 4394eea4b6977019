// The error-catching wrappers.

#include "debugger/front/varobj/wrapper.h"

#include "debugger/base/utils.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/values/valarith.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"

// Runs F under a catch point for the reasons in MASK: 1 when it finished,
// 0 when something was caught.
template <typename F>
static int wrap(F &&f, int mask)
{
  // catch_errors takes a plain function pointer and a void pointer, and a lambda with captures
  // can't convert to the former. The static run is the plain function, and t carries the lambda's
  // address to it. Both live in this stack frame, which outlasts the call.
  struct trampoline {
    F *f;
    static int run(void *p)
    {
      (*static_cast<trampoline *>(p)->f)();
      // Nonzero, to stay distinct from the 0 that reports a caught error.
      return 1;
    }
  } t{&f};
  return catch_errors(&trampoline::run, &t, nullptr, mask);
}

int kiv_parse_exp_1(const char **stringptr, const block *block, int comma, expression **result)
{
  // The store comes after the parse returns, so on failure *result keeps its old content and
  // callers must test the return code first. A quit is outside this mask.
  return wrap([&] { *result = parse_exp_1(stringptr, block, comma); }, RETURN_MASK_ERROR);
}

int kiv_evaluate_expression(expression *exp, value **result)
{
  return wrap([&] { *result = evaluate_expression(exp); }, RETURN_MASK_ERROR);
}

int kiv_value_fetch_lazy(value *val)
{
  // There is no result to store: the contents are fetched into VAL itself.
  return wrap([&] { value_fetch_lazy(val); }, RETURN_MASK_ERROR);
}

int kiv_value_equal(value *val1, value *val2, int *result)
{
  return wrap([&] { *result = value_equal(val1, val2); }, RETURN_MASK_ERROR);
}

int kiv_value_assign(value *val1, value *val2, value **result)
{
  return wrap([&] { *result = value_assign(val1, val2); }, RETURN_MASK_ERROR);
}

int kiv_value_subscript(value *val1, value *val2, value **result)
{
  return wrap([&] { *result = value_subscript(val1, val2); }, RETURN_MASK_ERROR);
}

int kiv_value_ind(value *val, value **result)
{
  return wrap([&] { *result = value_ind(val); }, RETURN_MASK_ERROR);
}

int kiv_parse_and_eval_type(const char *p, int length, type **result)
{
  return wrap([&] { *result = parse_and_eval_type(p, length); }, RETURN_MASK_ALL);
}

int kiv_value_struct_elt(ui_out *uiout, value **result, value **argp, value **args,
                         const char *name, int *static_memfuncp, const char *err)
{
  // The callback gets a single void pointer, so the arguments travel in one struct.
  struct args_t {
    value **result, **argp, **args;
    const char *name;
    int *static_memfuncp;
    const char *err;
  } a{result, argp, args, name, static_memfuncp, err};
  return catch_exceptions(
      uiout,
      [](ui_out *, void *p) {
        args_t *a = static_cast<args_t *>(p);
        *a->result = value_struct_elt(a->argp, a->args, a->name, a->static_memfuncp, a->err);
        // Positive, so it can't be mistaken for one of the negative codes.
        return 1;
      },
      &a, nullptr, RETURN_MASK_ALL);
}
