// What the expression fuzz targets share: the debugger brought up with no
// program, and one input parsed and evaluated without side effects.  Every
// input must end in a value or a clean error, never a crash, and nothing
// may run in a program.

#pragma once

#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <string>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-utils.h"
#include "debugger/front/init.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"
#include "debugger/targets/target.h"

namespace expr_fuzz {

// A call into the program would be a fault: without side effects the
// evaluator must never get here.
inline value *refuse_call(value *, int, value **)
{
  __builtin_trap();
}

// Output goes to a memory stream that is emptied after every input.
inline void init()
{
  kiv_stdout = mem_fileopen();
  kiv_stderr = kiv_stdout;
  kiv_stdlog = kiv_stdout;
  kiv_stdtarg = kiv_stdout;
  init_cmd_lists();
  initialize_targets();
  initialize_utils();
  initialize_all_files();
  initialize_current_architecture();
  init_cli_cmds();
  value_target.call_function_by_hand = refuse_call;
}

inline void *parse_and_evaluate_text(void *arg)
{
  const std::string &text = *static_cast<const std::string *>(arg);
  try {
    expression *exp = parse_expression(text.c_str());
    try {
      evaluate_type(exp);
    } catch (const kiv_exception &) {
    }
    free_expression(exp);
  } catch (const kiv_exception &) {
  }
  free_all_values();
  ui_file_rewind(kiv_stdout);
  return nullptr;
}

// Parses the bytes up to the first NUL in the current language and
// evaluates the expression's type.  The work runs on a thread with a
// stack as large as the deepest expression the parser accepts needs in
// a sanitized, unoptimised build, whose frames are many times the size of
// the product's: on the usual 8 MB a few hundred nested operators would
// end the run although the program itself handles thousands.
inline void parse_and_evaluate(const uint8_t *data, size_t size)
{
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.substr(0, text.find('\0'));
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t(1) << 30);
  pthread_t worker;
  if (pthread_create(&worker, &attr, parse_and_evaluate_text, &text) != 0)
    __builtin_trap();
  pthread_join(worker, nullptr);
  pthread_attr_destroy(&attr);
}

} // namespace expr_fuzz
