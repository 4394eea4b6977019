// The interpreter registry and the console interpreter: lookup, switching
// (announced or quiet, failed resumes), the hooks reset on a switch, and
// "interpreter-exec".  The registry is global, so each test registers
// interpreters under names of its own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/base/ui/cli-out.h"
#include "debugger/command/cli/cli-interp.h"
#include "debugger/command/interps.h"
#include "debugger/command/top.h"
#include "tests/support/kiv-state.h"

namespace {

std::vector<std::string> calls;
bool resume_fails;

int fake_resume(void *data)
{
  calls.push_back(std::string("resume ") + (const char *)data);
  return !(resume_fails && std::string((const char *)data) == "switch-c");
}

int fake_suspend(void *data)
{
  calls.push_back(std::string("suspend ") + (const char *)data);
  return 1;
}

int fake_exec(void *data, const char *command)
{
  calls.push_back(std::string((const char *)data) + " runs " + command);
  if (std::string(command) == "raise")
    error("raised by %s", (const char *)data);
  return std::string(command) == "bad" ? -1 : 1;
}

void *fake_init(void)
{
  calls.push_back("init");
  return (void *)"initialised";
}

// The private data is the interpreter's name; one table also has an init
// procedure, whose result replaces it on the first activation.
const interp_procs fake_procs = {nullptr, fake_resume, fake_suspend, fake_exec, nullptr, nullptr};
const interp_procs fake_procs_with_init = {fake_init, fake_resume, fake_suspend,
                                           fake_exec, nullptr,     nullptr};

void loop_hook(void)
{
}

class InterpTest : public KivStateTest {
 protected:
  // Each test starts from the same current interpreter, a quiet one of its
  // own, whatever the tests before it switched to.
  void SetUp() override
  {
    KivStateTest::SetUp();
    _initialize_interpreter();
    interp *base = make("interp-test-base");
    interp_swap_quiet(base, 1);
    ASSERT_EQ(interp_set(base), 1);
    calls.clear();
    resume_fails = false;
    clear();
  }

  // An interpreter writing to the test's output, registered as NAME.  The
  // registry keeps what it is given for the life of the program, so a name
  // an earlier test (or an earlier repetition) registered is taken over
  // with this test's stream and procedures, as if new.
  interp *make(const char *name, const interp_procs *procs = &fake_procs)
  {
    interp *i = interp_lookup(name);
    if (i == nullptr) {
      i = interp_new(name, (void *)name, cli_out_new(out_), procs);
      interp_add(i);
      return i;
    }
    i->data = (void *)name;
    i->inited = 0;
    i->interpreter_out = cli_out_new(out_);
    i->procs = procs;
    i->quiet_p = 0;
    return i;
  }

  void run(const char *command)
  {
    std::string s(command);
    execute_command(&s[0], 0);
  }
};

TEST_F(InterpTest, LookupFindsExactNamesOnly)
{
  make("lookup-one");
  EXPECT_EQ(interp_lookup(nullptr), nullptr);
  EXPECT_EQ(interp_lookup(""), nullptr);
  EXPECT_EQ(interp_lookup("lookup"), nullptr);
  EXPECT_EQ(interp_lookup("lookup-one-more"), nullptr);
  ASSERT_NE(interp_lookup("lookup-one"), nullptr);
  EXPECT_STREQ(interp_lookup("lookup-one")->name, "lookup-one");
}

TEST_F(InterpTest, SwitchesAnnounceUnlessQuietAndFailedResumeGoesBack)
{
  interp *a = make("switch-a");
  interp *b = make("switch-b-with-a-name-longer-than-24", &fake_procs_with_init);
  ASSERT_EQ(interp_set(a), 1);
  calls.clear();
  clear();

  deprecated_command_loop_hook = loop_hook;
  ASSERT_EQ(interp_set(b), 1);
  EXPECT_EQ(deprecated_command_loop_hook, nullptr);
  EXPECT_TRUE(current_interp_named_p(b->name));
  EXPECT_EQ(out(), "Switching to interpreter \"switch-b-with-a-name-lon\".\n");
  EXPECT_EQ(calls, (std::vector<std::string>{"suspend switch-a", "init", "resume initialised"}));

  // A quiet interpreter is switched to silently.
  clear();
  EXPECT_EQ(interp_swap_quiet(a, 1), 0);
  ASSERT_EQ(interp_set(a), 1);
  EXPECT_EQ(out(), "");
  interp_swap_quiet(a, 0);

  // A resume that fails brings the old interpreter back.
  calls.clear();
  interp *c = make("switch-c");
  resume_fails = true;
  EXPECT_EQ(interp_set(c), 0);
  resume_fails = false;
  EXPECT_TRUE(current_interp_named_p("switch-a"));
  EXPECT_EQ(calls, (std::vector<std::string>{"suspend switch-a", "resume switch-c",
                                             "suspend switch-c", "resume switch-a"}));
}

TEST_F(InterpTest, InterpreterExecRunsEachCommandAndSwitchesBack)
{
  interp *home = make("exec-home");
  interp *other = make("exec-other");
  ASSERT_EQ(interp_set(home), 1);
  clear();
  calls.clear();

  run("interpreter-exec exec-other one \"two words\"");
  EXPECT_TRUE(current_interp_named_p("exec-home"));
  EXPECT_EQ(out(), ""); // both were quiet meanwhile
  EXPECT_EQ(interp_quiet_p(home), 0);
  EXPECT_EQ(interp_quiet_p(other), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"suspend exec-home", "resume exec-other",
                                             "exec-other runs one", "exec-other runs two words",
                                             "suspend exec-other", "resume exec-home"}));

  // The first failing command stops the rest and is named.
  calls.clear();
  EXPECT_EQ(error_of([&] { run("interpreter-exec exec-other bad after"); }),
            "error in command: \"bad\".");
  EXPECT_TRUE(current_interp_named_p("exec-home"));
  EXPECT_EQ(interp_quiet_p(other), 0);
  for (const std::string &call : calls)
    EXPECT_NE(call, "exec-other runs after");

  // An exec procedure that raises an error still gets the old one back.
  EXPECT_EQ(error_of([&] { run("interpreter-exec exec-other raise"); }), "raised by exec-other");
  EXPECT_TRUE(current_interp_named_p("exec-home"));
  EXPECT_EQ(interp_quiet_p(home), 0);

  struct {
    const char *command;
    const char *message;
  } errors[] = {
      {"interpreter-exec", "usage: interpreter-exec <interpreter> [ <command> "
                           "... ]"},
      {"interpreter-exec exec-other", "usage: interpreter-exec <interpreter> "
                                      "[ <command> ... ]"},
      {"interpreter-exec nosuch x", "Could not find interpreter \"nosuch\"."},
  };
  for (const auto &e : errors)
    EXPECT_EQ(error_of([&] { run(e.command); }), e.message) << e.command;
}

void succeed_command(char *, int)
{
  printf_filtered("done\n");
}

TEST_F(InterpTest, ConsoleExecReportsTheOutcomeAndKeepsItsStream)
{
  static bool registered;
  if (!registered) {
    _initialize_cli_interp();
    registered = true;
  }
  add_com("succeed", class_support, succeed_command, "Succeed.");
  interp *console = interp_lookup(INTERP_CONSOLE);
  ASSERT_NE(console, nullptr);
  ui_out *console_out = interp_ui_out(console);
  ui_file *log = mem_fileopen();
  cli_out_set_stream(console_out, log);

  EXPECT_EQ(interp_exec(console, "succeed"), 2);
  EXPECT_EQ(interp_exec(console, "nosuch"), -1);
  EXPECT_EQ(err(), "Undefined command: \"nosuch\".  Try \"help\".\n");
  // The stream it had before is back after either outcome.
  EXPECT_EQ(cli_out_set_stream(console_out, kiv_stdout), log);
  ui_file_delete(log);
}

} // namespace
