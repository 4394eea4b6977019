/*
 * Runs the debugger's start-up calls once per process, collecting what they print in a memory
 * file. If one throws, the collected text goes to the process's own stderr and the exception
 * passes on to the caller.
 */
#include "tests/remote/remote-test-support.h"

#include <cstdio>

#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-utils.h"
#include "debugger/front/init.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/targets/target.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"

void remote_test_bring_up(void)
{
  static bool done = false;
  if (done)
    return;
  // Set before the work starts, so a start-up that threw is not tried again.
  done = true;
  ui_file *saved_out = kiv_stdout, *saved_err = kiv_stderr;
  kiv_stdout = mem_fileopen();
  kiv_stderr = kiv_stdout;
  try {
    init_cmd_lists();
    initialize_targets();
    initialize_utils();
    initialize_all_files();
    initialize_current_architecture();
    init_cli_cmds();
    set_language(language_c);
  } catch (const kiv_exception &e) {
    fprintf(stderr, "start-up failed: %s\n%s\n", error_last_message(),
            ui_file_xstrdup(kiv_stdout, nullptr));
    throw;
  }
  kiv_stdout = saved_out;
  kiv_stderr = saved_err;
}
