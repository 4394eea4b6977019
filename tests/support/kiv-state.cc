// Saving and restoring the debugger's module state around each unit test.

#include "tests/support/kiv-state.h"

#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "debugger/base/ui/cli-out.h"
#include "debugger/command/event-top.h"
#include "debugger/command/kiv-events.h"
#include "debugger/command/observer.h"

namespace {

// Clears the writer's column, line count and wrap point.  With the width
// unlimited, wrap_here flushes any text held back for a wrap point and
// forgets the point, so none of it reaches the next test.
void reset_pager(void)
{
  line_width = UINT_UNLIMITED;
  page_height = UINT_UNLIMITED;
  wrap_here(nullptr);
  // The filter is reset last, after wrap_here has written out the held text, so the counts start
  // from zero with nothing pending.
  reinitialize_more_filter();
}

} // namespace

// Holds plain copies of the globals, pointers included, so the objects behind them stay where they
// are. SetUp allocates it and TearDown deletes it.
struct KivStateTest::saved_state {
  ui_file *out, *err, *log, *targ;
  ui_out *uiout;
  internal_problem error_problem, warning_problem;
  unsigned int height, width;
  int pagination;
  const char *error_prefix, *quit_prefix, *warning_prefix;
  int quit_flag, immediate_quit;
  int max_user_call_depth;
  int observer_debug, events_debug;
  kiv_events *event_hooks;
  std::vector<cmd_entry *> lists; // one head per all_cmd_lists entry
  cleanup *cleanups;
};

void KivStateTest::SetUp()
{
  saved_ = new saved_state;
  saved_state &s = *saved_;
  s.out = kiv_stdout;
  s.err = kiv_stderr;
  s.log = kiv_stdlog;
  s.targ = kiv_stdtarg;
  s.uiout = uiout;
  s.error_problem = internal_error_problem;
  s.warning_problem = internal_warning_problem;
  s.height = page_height;
  s.width = line_width;
  s.pagination = pagination_enabled;
  s.error_prefix = error_pre_print;
  s.quit_prefix = quit_pre_print;
  s.warning_prefix = warning_pre_print;
  s.quit_flag = quit_flag;
  s.immediate_quit = immediate_quit;
  s.max_user_call_depth = max_user_call_depth;
  s.observer_debug = observer_debug;
  s.events_debug = kiv_events_debug;
  // The setter is the way the current hooks are read here: it returns the old value, so null is
  // swapped in for a moment and the hooks go straight back.
  s.event_hooks = deprecated_set_kiv_event_hooks(nullptr);
  deprecated_set_kiv_event_hooks(s.event_hooks);
  s.lists.resize(all_cmd_lists_count);
  for (size_t i = 0; i < all_cmd_lists_count; i++)
    s.lists[i] = *all_cmd_lists[i];
  // The test starts with an empty general chain; whatever it leaves there
  // is discarded at the end, and the chain of before comes back.
  s.cleanups = save_cleanups();

  // Runs after the height and width are saved, since it overwrites both, and before the streams
  // are swapped, so text held from earlier does not land in the test's output.
  reset_pager();
  out_ = mem_fileopen();
  err_ = mem_fileopen();
  kiv_stdout = out_;
  kiv_stderr = err_;
  // The log shares the error stream, so err() returns both, interleaved in the order written.
  kiv_stdlog = err_;
  kiv_stdtarg = out_;
  uiout = cli_out_new(out_);
  error_init();
  // Internal errors unwind instead of asking or dumping core.
  internal_error_problem.should_quit = AUTO_BOOLEAN_FALSE;
  internal_error_problem.should_dump_core = AUTO_BOOLEAN_FALSE;
  internal_warning_problem.should_quit = AUTO_BOOLEAN_FALSE;
  internal_warning_problem.should_dump_core = AUTO_BOOLEAN_FALSE;
  pagination_enabled = 1;
  error_pre_print = nullptr;
  quit_pre_print = nullptr;
  quit_flag = 0;
  immediate_quit = 0;
  // Empties the list heads, which is why they were copied above first.
  init_cmd_lists();
  init_prompt_stack("(kiv) ");
}

void KivStateTest::TearDown()
{
  saved_state &s = *saved_;
  // Must come first, while kiv_stdout is still the test's memory stream: held text is flushed
  // there and goes away with it.
  reset_pager();
  discard_cleanups(ALL_CLEANUPS);
  restore_cleanups(s.cleanups);
  discard_all_continuations();
  discard_all_intermediate_continuations();
  deprecated_set_kiv_event_hooks(s.event_hooks);
  init_prompt_stack("(kiv) ");

  for (size_t i = 0; i < all_cmd_lists_count; i++)
    *all_cmd_lists[i] = s.lists[i];
  max_user_call_depth = s.max_user_call_depth;
  observer_debug = s.observer_debug;
  kiv_events_debug = s.events_debug;
  quit_flag = s.quit_flag;
  immediate_quit = s.immediate_quit;
  error_pre_print = s.error_prefix;
  quit_pre_print = s.quit_prefix;
  warning_pre_print = s.warning_prefix;
  pagination_enabled = s.pagination;
  // The limits return only now because reset_pager set them to unlimited.
  page_height = s.height;
  line_width = s.width;
  internal_error_problem = s.error_problem;
  internal_warning_problem = s.warning_problem;
  uiout = s.uiout;
  kiv_stdout = s.out;
  kiv_stderr = s.err;
  kiv_stdlog = s.log;
  kiv_stdtarg = s.targ;
  // Deleted only once the globals point at the saved streams again, so none is left on a freed
  // one.
  ui_file_delete(out_);
  ui_file_delete(err_);
  out_ = err_ = nullptr;
  delete saved_;
  saved_ = nullptr;
}

std::string KivStateTest::contents(struct ui_file *f)
{
  long len;
  char *s = ui_file_xstrdup(f, &len);
  // Building from the length keeps any NUL bytes in the output.
  std::string r(s, (size_t)len);
  xfree(s);
  return r;
}

std::string KivStateTest::error_of(const std::function<void()> &f)
{
  try {
    f();
  } catch (const kiv_exception &e) {
    // Other exception types pass through to the caller.
    return e.message;
  }
  return "";
}

void KivStateTest::clear()
{
  ui_file_rewind(out_);
  ui_file_rewind(err_);
}

int child_status(const std::function<void()> &body)
{
  // Text still buffered at the fork would be copied into the child and printed twice.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0)
    return -1;
  if (pid == 0) {
    body();
    fflush(stdout);
    fflush(stderr);
    // _exit skips the exit handlers and static destructors inherited from the parent; it does not
    // flush stdio either, hence the flushes above.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid)
    return -1;
  // Failures return the raw wait status, not the exit code: on Linux _exit(3) gives 768 (3 << 8)
  // and a failed assertion 256.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : status;
}

void run_in_child(const std::function<void()> &body)
{
  int status = child_status(body);
  EXPECT_EQ(status, 0) << "the child running the test body failed (status " << status << ")";
}
