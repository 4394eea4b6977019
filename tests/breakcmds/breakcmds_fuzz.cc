// Runs the breakpoint commands on arbitrary arguments over a loaded
// program: the first byte of an input picks the command, the rest is its
// argument.  Every input must end in a breakpoint or a clean error, never
// a crash; the table is listed after every command, so that whatever a
// command left behind is printed too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "debugger/command/arch-utils.h"
#include "debugger/targets/break/breakpoint.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-utils.h"
#include "debugger/front/init.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/symfile.h"
#include "debugger/targets/target.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/symbols/values/values.h"
#include "utility/xstrdup.h"

namespace {

// The commands an input may pick (none reads further input lines).
const char *const commands[] = {
    "break ",       "tbreak ",        "hbreak ", "watch ",
    "rwatch ",      "awatch ",        "catch ",  "tcatch ",
    "condition ",   "ignore ",        "delete ", "enable ",
    "enable once ", "disable ",       "clear ",  "info breakpoints ",
    "rbreak ",      "enable delete ",
};

void run(const std::string &line)
{
  std::string text = line;
  try {
    execute_command(&text[0], 0);
  } catch (const kiv_exception &) {
  }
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
  set_language(language_c);
  const char *prog = getenv("BREAKCMDS_FUZZ_PROGRAM");
  if (prog == nullptr)
    abort();
  symbol_file_add_main(xstrdup(prog), 0);
  run("set breakpoint pending on");
  run("set width 0");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  if (size == 0)
    return 0;
  std::string arg(reinterpret_cast<const char *>(data) + 1, size - 1);
  arg = arg.substr(0, arg.find_first_of(std::string("\0\n", 2)));
  run(commands[data[0] % (sizeof commands / sizeof commands[0])] + arg);
  run("info breakpoints");
  // Keep the table small: every so often it starts afresh, numbers too.
  // Left to grow over a whole run, the count made a range such as 1-99999
  // print one line for each number ever used, which is not what one input
  // of a session does.
  if (breakpoint_count > 64) {
    run("delete");
    set_breakpoint_count(0);
  }
  free_all_values();
  ui_file_rewind(kiv_stdout);
  return 0;
}
