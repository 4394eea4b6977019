#include "tests/remote/remote-test-support.h"

#include <cstdio>

#include "debugger/arch-utils.h"
#include "debugger/cli/cli-cmds.h"
#include "debugger/cli/cli-utils.h"
#include "debugger/init.h"
#include "debugger/language.h"
#include "debugger/target.h"
#include "debugger/ui-file.h"
#include "debugger/utils.h"

void remote_test_bring_up(void)
{
  static bool done = false;
  if (done)
    return;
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
