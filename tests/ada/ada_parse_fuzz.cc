// Parses arbitrary text as an Ada expression (the scanner, the grammar and
// overload resolution) and evaluates it without side effects, as ptype and
// whatis do: every input must end in a value or a clean error, never a
// crash or a hang, and nothing may run in a program.

#include <cstddef>
#include <cstdint>
#include <string>

#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-utils.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/front/init.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/targets/target.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"

namespace {

// A call into the program would be a fault: without side effects the
// evaluator must never get here.
value *refuse_call(value *, int, value **)
{
  __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  // Output goes to a memory stream that is emptied after every input.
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
  set_language(language_ada);
  value_target.call_function_by_hand = refuse_call;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.substr(0, text.find('\0'));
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
  return 0;
}
