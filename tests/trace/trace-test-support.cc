/*
 * Brings the debugger's modules up once per process and runs functions with their output and error
 * message collected. Both jobs swap the global streams kiv_stdout and kiv_stderr for a memory file
 * and put streams back afterwards. Bring-up should come first, because it fills in streams that
 * are null, while capture restores just what it found.
 */
#include "tests/trace/trace-test-support.h"

#include <cstdio>

#include "debugger/base/ui/ui-file.h"
#include "debugger/base/utils.h"
#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-utils.h"
#include "debugger/front/init.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/targets/target.h"
#include "utility/xmalloc.h"

void trace_test_bring_up(void)
{
  static bool done = false;
  if (done)
    return;
  // Set before the work, so a start-up that threw is not attempted again by the next test.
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
  } catch (const kiv_exception &) {
    fprintf(stderr, "start-up failed: %s\n", error_last_message());
    throw;
  }
  // Streams the modules may write to outside a capture.
  kiv_stdout = saved_out != nullptr ? saved_out : mem_fileopen();
  kiv_stderr = saved_err != nullptr ? saved_err : mem_fileopen();
}

captured capture(const std::function<void()> &f)
{
  ui_file *saved_out = kiv_stdout, *saved_err = kiv_stderr;
  ui_file *mem = mem_fileopen();
  kiv_stdout = mem;
  // Both streams share one file, which keeps warnings and output in the order they were written.
  kiv_stderr = mem;
  captured c;
  try {
    f();
  } catch (const kiv_exception &e) {
    c.error = e.message;
  }
  kiv_stdout = saved_out;
  kiv_stderr = saved_err;
  char *text = ui_file_xstrdup(mem, nullptr);
  c.out = text;
  xfree(text);
  ui_file_delete(mem);
  return c;
}
