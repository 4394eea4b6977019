// Parses arbitrary text as a Fortran, Pascal or Modula-2 expression (the
// first byte picks the language) and evaluates it without side effects:
// every input must end in a value or a clean error, never a crash, and
// nothing may run in a program.

#include <cstddef>
#include <cstdint>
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
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"
#include "debugger/targets/target.h"

namespace {

value *refuse_call(value *, int, value **)
{
  __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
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
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size == 0)
    return 0;
  static const int languages[] = {language_fortran, language_pascal, language_m2};
  set_language(languages[data[0] % 3]);
  // The second byte, when it is a digit, is the input radix (2 to 16).
  input_radix = 10;
  if (size > 1 && data[1] >= '2' && data[1] <= '9')
    input_radix = data[1] == '9' ? 16 : (unsigned)(data[1] - '0');
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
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
