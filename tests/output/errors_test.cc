// Errors, catch points and cleanup chains: which reasons a catch point
// stops, what runs on the way out, and what each catch point restores.

#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/ui/ui-out.h"
#include "kox/kox.h"
#include "tests/support/kiv-state.h"

namespace {

using ErrorsTest = KivStateTest;

// Labels pushed by the cleanups, in the order they ran; the tests compare the whole vector, so a
// missing, doubled or misplaced run shows up. The tests of this file share it, so each one that
// reads it calls ran.clear() first.
std::vector<std::string> ran;

// Cleanup callback. The string is copied only when the cleanup runs, so arg must still be alive
// then; callers pass literals or arrays that outlive the chain entry.
void record(void *arg)
{
  ran.push_back((const char *)arg);
}

int raise_error(void *)
{
  error("bad %d", 42);
}
int raise_quit(void *)
{
  quit();
}
int return_zero(void *)
{
  return 0;
}
int return_seven(void *)
{
  return 7;
}

/* Each row: the function a catch point runs, its mask, and whether the
   unwinding passes through to the outer catch point.  */
struct MaskCase {
  const char *name;
  catch_errors_ftype *func;
  int mask;
  int passes_on; /* reason seen by the outer catch point, or 0 */
  // Compared only when no reason passed on. A reason that is stopped gives 0, the same as a
  // function that returns 0.
  int result;
};

TEST_F(ErrorsTest, CatchPointStopsOnlyTheReasonsInItsMask)
{
  const MaskCase cases[] = {
      {"error, all", raise_error, CATCH_ALL, 0, 0},
      {"error, errors", raise_error, CATCH_ERRORS, 0, 0},
      {"error, quits", raise_error, CATCH_QUITS, UNWIND_ERROR, 0},
      {"quit, all", raise_quit, CATCH_ALL, 0, 0},
      {"quit, errors", raise_quit, CATCH_ERRORS, UNWIND_QUIT, 0},
      {"quit, quits", raise_quit, CATCH_QUITS, 0, 0},
      {"returns 0", return_zero, CATCH_ALL, 0, 0},
      {"returns 7", return_seven, CATCH_ALL, 0, 7},
  };
  for (const MaskCase &c : cases) {
    SCOPED_TRACE(c.name);
    // -100 matches no expected result, so the comparison below can succeed only if the assignment
    // in the lambda ran.
    int result = -100;
    // Two catch points are nested here. raise_error under CATCH_QUITS leaves catch_errors by
    // unwinding, so reason is UNWIND_ERROR and result keeps -100; raise_quit under CATCH_QUITS is
    // stopped inside, so reason is 0 and result becomes 0.
    int reason = unwind_reason([&] { result = catch_errors(c.func, nullptr, "", c.mask); });
    EXPECT_EQ(reason, c.passes_on);
    if (reason == 0) {
      EXPECT_EQ(result, c.result);
    }
  }
}

struct InnerArgs {
  const char *label;
  int mask;
};

// Registers one cleanup outside and one inside a nested catch point, then quits inside it. With
// CATCH_ERRORS the quit goes through the nested call, so the return of 1 is not reached and the
// caller's catch point answers 0; a mask that stopped the quit would let the 1 out.
int inner_catch_of_quit(void *arg)
{
  InnerArgs *a = (InnerArgs *)arg;
  make_cleanup(record, (void *)"outer-registered");
  auto body = [](void *label) -> int {
    make_cleanup(record, label);
    quit();
  };
  // The unary plus turns the captureless lambda into a plain function pointer. As it can't
  // capture, the label has to travel through the void * argument.
  catch_errors(+body, (void *)a->label, "", a->mask);
  return 1;
}

TEST_F(ErrorsTest, QuitPassesAnErrorsOnlyCatchPointAfterItsCleanups)
{
  ran.clear();
  InnerArgs args = {"inner-registered", CATCH_ERRORS};
  int result = catch_errors(inner_catch_of_quit, &args, "", CATCH_ALL);
  EXPECT_EQ(result, 0);
  /* The inner cleanup ran first, then the outer catch point's own.  */
  EXPECT_EQ(ran, (std::vector<std::string>{"inner-registered", "outer-registered"}));
  EXPECT_NE(err().find("Quit\n"), std::string::npos);
}

// The cleanup is registered before arg is tested, so success and failure both leave one entry
// behind. arg doubles as the label that gets recorded.
void failing_command(char *arg, int)
{
  make_cleanup(record, arg);
  if (strcmp(arg, "fail") == 0)
    error("command failed");
}

TEST_F(ErrorsTest, CatchCommandErrorsTellsSuccessFromFailure)
{
  ran.clear();
  // Writable arrays, because failing_command takes a char * and not a const char *.
  char ok[] = "ok", fail[] = "fail";
  EXPECT_EQ(catch_command_errors(failing_command, ok, 0, CATCH_ALL), 1);
  EXPECT_EQ(catch_command_errors(failing_command, fail, 0, CATCH_ALL), 0);
  /* The command's cleanups ran on both paths.  */
  EXPECT_EQ(ran, (std::vector<std::string>{"ok", "fail"}));
  // The whole text is compared, so anything printed for the successful "ok" call would fail here
  // as well.
  EXPECT_EQ(err(), "command failed\n");
  /* catch_errors cannot tell a 0 result from a caught error.  */
  EXPECT_EQ(catch_errors(return_zero, nullptr, "", CATCH_ALL), 0);
  EXPECT_EQ(catch_errors(raise_error, nullptr, "", CATCH_ALL), 0);
}

// Stops the error in a nested catch point that has its own prefix. It then returns normally, so
// the caller's CATCH_QUITS mask has no error to let through.
int catch_with_prefix(void *)
{
  return catch_errors(raise_error, nullptr, "inner-prefix: ", CATCH_ERRORS);
}

TEST_F(ErrorsTest, ErrorPrefixesAreReplacedByCatchPointAndRestored)
{
  error_pre_print = "outer-prefix: ";
  EXPECT_EQ(unwind_reason([] { error("plain"); }), UNWIND_ERROR);
  EXPECT_EQ(err(), "outer-prefix: plain\n");

  clear();
  catch_errors(catch_with_prefix, nullptr, "", CATCH_QUITS);
  EXPECT_EQ(err(), "inner-prefix: bad 42\n");
  // Both nested catch points have been left by now, and each has to put back the prefix it found
  // for this text to return.
  EXPECT_STREQ(error_pre_print, "outer-prefix: ");
  // The prefix is a global pointer; resetting it keeps this text out of messages printed later.
  error_pre_print = nullptr;
}

TEST_F(ErrorsTest, SilentErrorIsRecordedButNotPrinted)
{
  EXPECT_EQ(unwind_reason([] { error_silent("quiet %s", "one"); }), UNWIND_ERROR);
  EXPECT_EQ(err(), "");
  // The message comes back as memory the caller owns, so each call here is paired with an xfree.
  char *msg = error_last_message();
  EXPECT_STREQ(msg, "quiet one");
  xfree(msg);

  /* error_output_message prints but leaves the last message alone.  */
  error_output_message("pre: ", "shown");
  EXPECT_EQ(err(), "pre: shown\n");
  msg = error_last_message();
  EXPECT_STREQ(msg, "quiet one");
  xfree(msg);
}

// Tells whether the global uiout was switched to the given object while the function runs: 3 if
// so, 100 if not.
int uiout_is_given(struct ui_out *u, void *)
{
  return uiout == u ? 3 : 100;
}

int exceptions_error(struct ui_out *, void *)
{
  error("from catch_exceptions");
}

TEST_F(ErrorsTest, CatchExceptionsReturnsResultOrReasonAndMessage)
{
  // Kept to check that the global is back on its former object after the call.
  struct ui_out *before = uiout;
  EXPECT_EQ(catch_exceptions(&def_uiout, uiout_is_given, nullptr, "", CATCH_ALL), 3);
  EXPECT_EQ(uiout, before);

  char *msg = nullptr;
  EXPECT_EQ(catch_exceptions_with_msg(&def_uiout, exceptions_error, nullptr, "", &msg, CATCH_ALL),
            UNWIND_ERROR);
  // An ASSERT ends the test here, so a null message does not reach the string comparison.
  ASSERT_NE(msg, nullptr);
  EXPECT_STREQ(msg, "from catch_exceptions");
  xfree(msg);

  /* Nothing caught: the message place is left as it was.  */
  msg = nullptr;
  catch_exceptions_with_msg(&def_uiout, uiout_is_given, nullptr, "", &msg, CATCH_ALL);
  EXPECT_EQ(msg, nullptr);
}

TEST_F(ErrorsTest, WarningsAndSystemMessagesAreFormatted)
{
  warning_pre_print = "warning: ";
  warning("careful %s", "now");
  EXPECT_EQ(err(), "warning: careful now\n");

  clear();
  // The expected text is built with strerror, so the test does not depend on the C library's
  // wording.
  print_sys_errmsg("open", ENOENT);
  EXPECT_EQ(err(), std::string("open: ") + strerror(ENOENT) + ".\n");

  clear();
  // With kox_error_system_call set, the message text is taken from errno. Nothing that could
  // change errno may come between these two lines and perror_with_name.
  errno = EACCES;
  kox_set_error(kox_error_system_call);
  EXPECT_EQ(unwind_reason([] { perror_with_name("/x"); }), UNWIND_ERROR);
  EXPECT_EQ(err(), std::string("/x: ") + strerror(EACCES) + ".\n");
  /* Both error states are cleared once the failure is reported.  */
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(kox_get_error(), kox_error_no_error);
}

TEST_F(ErrorsTest, InternalErrorReportsFileLineAndReason)
{
  EXPECT_EQ(unwind_reason([] { internal_error("f.cc", 12, "broke %d", 3); }), UNWIND_ERROR);
  EXPECT_NE(err().find("f.cc:12: internal-error: broke 3\n"
                       "A problem internal to KIV has been detected,\n"
                       "further debugging may prove unreliable."),
            std::string::npos);

  clear();
  // With both answers fixed to false, internal_warning returns to its caller and the reason is 0,
  // whereas internal_error above unwinds. The settings are global, so they are put back to AUTO at
  // the end.
  internal_warning_problem.should_quit = AUTO_BOOLEAN_FALSE;
  internal_warning_problem.should_dump_core = AUTO_BOOLEAN_FALSE;
  EXPECT_EQ(unwind_reason([] { internal_warning("w.cc", 5, "odd"); }), 0);
  EXPECT_NE(err().find("w.cc:5: internal-warning: odd"), std::string::npos);
  internal_warning_problem.should_quit = AUTO_BOOLEAN_AUTO;
  internal_warning_problem.should_dump_core = AUTO_BOOLEAN_AUTO;
}

TEST_F(ErrorsTest, OutOfMemoryIsAnInternalError)
{
  EXPECT_EQ(unwind_reason([] { nomem(64); }), UNWIND_ERROR);
  EXPECT_NE(err().find("virtual memory exhausted: can't allocate 64 "
                       "bytes."),
            std::string::npos);
  clear();
  // A size of 0 gives the text without a number. The search string has a period right after
  // "exhausted", so the 64-byte wording, which has a colon there, would not match.
  EXPECT_EQ(unwind_reason([] { nomem(0); }), UNWIND_ERROR);
  EXPECT_NE(err().find("virtual memory exhausted."), std::string::npos);
}

TEST_F(ErrorsTest, FormattedStringsAreFreshAllocations)
{
  char *s = xstrprintf("%s-%d", "a", 5);
  EXPECT_STREQ(s, "a-5");
  xfree(s);
  char *t = nullptr;
  xasprintf(&t, "%05d", 42);
  EXPECT_STREQ(t, "00042");
  xfree(t);
  // Plain malloc may return null for 0 bytes; xmalloc has to return a pointer that can be freed.
  // xfree in turn has to accept null.
  void *p = xmalloc(0);
  EXPECT_NE(p, nullptr);
  xfree(p);
  xfree(nullptr);
}

TEST_F(ErrorsTest, QuestionsWithoutATerminalTakeTheirDefault)
{
  /* The unit tests' input is not the user's terminal.  */
  EXPECT_EQ(query("Go on? "), 1);
  // nquery answers no and yquery yes; the plain query counts as yes. None of the three prints its
  // question, as the empty output below shows.
  EXPECT_EQ(nquery("Go on? "), 0);
  EXPECT_EQ(yquery("Go on? "), 1);
  EXPECT_EQ(out(), "");
}

/* ---- cleanup chains ---- */

TEST_F(ErrorsTest, CleanupsRunNewestFirstDownToTheMark)
{
  ran.clear();
  /* A mark is the chain as it was before the registration that
     returned it, so running to it undoes that registration too.  */
  struct cleanup *old = make_cleanup(record, (void *)"a");
  struct cleanup *mid = make_cleanup(record, (void *)"b");
  make_cleanup(record, (void *)"c");
  // mid is the chain that holds only "a", so "c" and "b" run and "a" waits for the next call.
  do_cleanups(mid);
  EXPECT_EQ(ran, (std::vector<std::string>{"c", "b"}));
  do_cleanups(old);
  EXPECT_EQ(ran, (std::vector<std::string>{"c", "b", "a"}));
}

TEST_F(ErrorsTest, DiscardToAMarkKeepsOlderEntries)
{
  ran.clear();
  make_cleanup(record, (void *)"older");
  struct cleanup *mark = make_cleanup(record, (void *)"newer");
  // Drops "newer" without running it; the mark is the chain as it stood with "older" alone.
  discard_cleanups(mark);
  do_cleanups(ALL_CLEANUPS);
  EXPECT_EQ(ran, (std::vector<std::string>{"older"}));
}

// Grows the chain from within a running cleanup. The new entry lies above the mark do_cleanups is
// heading for, so the same call has to run it too.
void registers_another(void *)
{
  ran.push_back("first");
  make_cleanup(record, (void *)"added while running");
}

TEST_F(ErrorsTest, CleanupAddedWhileRunningRunsBeforeTheMark)
{
  ran.clear();
  make_cleanup(record, (void *)"below mark");
  struct cleanup *mark = make_cleanup(registers_another, nullptr);
  do_cleanups(mark);
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "added while running"}));
  do_cleanups(ALL_CLEANUPS);
  EXPECT_EQ(ran.back(), "below mark");
}

// Records itself before raising the error, so a second run would show as a second "failing".
void cleanup_that_fails(void *)
{
  ran.push_back("failing");
  error("cleanup failed");
}

TEST_F(ErrorsTest, FailingCleanupIsNotRunTwice)
{
  ran.clear();
  make_cleanup(record, (void *)"oldest");
  make_cleanup(cleanup_that_fails, nullptr);
  // The error leaves do_cleanups with "oldest" still registered, and the unwinding then runs it.
  // The failing entry must already be off the chain at that point, or the unwinding would meet it
  // again.
  EXPECT_EQ(unwind_reason([] { do_cleanups(ALL_CLEANUPS); }), UNWIND_ERROR);
  EXPECT_EQ(ran, (std::vector<std::string>{"failing", "oldest"}));
}

TEST_F(ErrorsTest, CatchPointDropsCleanupsLeftBehindUnrun)
{
  ran.clear();
  // Returns normally with a cleanup still registered. No unwinding takes place, so the catch point
  // itself has to drop the entry and bring back the chain that holds "outer".
  auto leaves_one = [](void *) -> int {
    make_cleanup(record, (void *)"left behind");
    return 1;
  };
  make_cleanup(record, (void *)"outer");
  EXPECT_EQ(catch_errors(+leaves_one, nullptr, "", CATCH_ALL), 1);
  do_cleanups(ALL_CLEANUPS);
  EXPECT_EQ(ran, (std::vector<std::string>{"outer"}));
}

TEST_F(ErrorsTest, OtherChainsIgnoreCatchPointsAndUnwinding)
{
  ran.clear();
  make_final_cleanup(record, (void *)"final");
  make_run_cleanup(record, (void *)"run");
  make_exec_error_cleanup(record, (void *)"exec-error");
  // The error unwinds the ordinary cleanup chain only; the three entries above sit on chains of
  // their own and must stay put.
  catch_errors(raise_error, nullptr, "", CATCH_ALL);
  EXPECT_TRUE(ran.empty());
  // The order of these calls decides the recorded order: "run" comes before "final" although it
  // was registered later, and "exec-error" is discarded without running.
  do_run_cleanups(ALL_CLEANUPS);
  discard_exec_error_cleanups(ALL_CLEANUPS);
  do_final_cleanups(ALL_CLEANUPS);
  EXPECT_EQ(ran, (std::vector<std::string>{"run", "final"}));
}

TEST_F(ErrorsTest, FreeCurrentContentsClearsTheVariable)
{
  char *p = (char *)xmalloc(8);
  // Gets the address of p, not its value, so the cleanup frees what p holds when it runs and can
  // set p to null.
  struct cleanup *old = make_cleanup(free_current_contents, &p);
  do_cleanups(old);
  EXPECT_EQ(p, nullptr);
  // A null argument here means there is no variable at all, which is an error; a variable that
  // holds null is a different case.
  EXPECT_EQ(unwind_reason([] { free_current_contents(nullptr); }), UNWIND_ERROR);
  EXPECT_NE(err().find("free_current_contents: NULL pointer"), std::string::npos);
}

/* ---- continuations ---- */

int continuation_runs;

// Adds itself again only when its argument holds a positive integer, and passes null the second
// time. So an argument of 1 gives two runs in total and the chain ends.
void adds_a_continuation(struct continuation_arg *arg)
{
  continuation_runs++;
  if (arg != nullptr && arg->data.integer > 0)
    add_continuation(adds_a_continuation, nullptr);
}

TEST_F(ErrorsTest, ContinuationAddedWhileRunningWaitsForTheNextCall)
{
  continuation_runs = 0;
  struct continuation_arg arg = {nullptr, {}};
  arg.data.integer = 1;
  add_continuation(adds_a_continuation, &arg);
  do_all_continuations();
  // One run, not two: the entry added during the call stays in cmd_continuation for the next call.
  // Cleanup chains differ, as they run such an entry at once.
  EXPECT_EQ(continuation_runs, 1);
  ASSERT_NE(cmd_continuation, nullptr);
  do_all_continuations();
  EXPECT_EQ(continuation_runs, 2);
  EXPECT_EQ(cmd_continuation, nullptr);

  add_intermediate_continuation(adds_a_continuation, nullptr);
  discard_all_intermediate_continuations();
  do_all_intermediate_continuations();
  // Still 2, because the intermediate continuation was discarded before the chain was run.
  EXPECT_EQ(continuation_runs, 2);
}

} // namespace
