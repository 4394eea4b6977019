// The built-in commands that run other programs (the editor and the
// shell) and the user-command call depth, checked where the end-to-end
// tests cannot reach: without symbols no source line gets to the editor,
// and only a catch point inside a user command shows the depth counter.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/command/cli/cli-script.h"
#include "debugger/command/top.h"
#include "tests/support/kiv-state.h"
#include "utility/xstrdup.h"

namespace {

using CommandsTest = KivStateTest;

// A scratch directory with a recording program: each call writes its
// arguments, one a line, to "record" in the directory.
class RecorderTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    char tmpl[] = "/tmp/kiv-cli-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    recorder_ = dir_ + "/recorder";
    std::ofstream f(recorder_);
    f << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << dir_ << "/record\n";
    f.close();
    chmod(recorder_.c_str(), 0755);
  }

  void TearDown() override
  {
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    KivStateTest::TearDown();
  }

  std::vector<std::string> recorded()
  {
    std::ifstream f(dir_ + "/record");
    std::vector<std::string> lines;
    for (std::string l; std::getline(f, l);)
      lines.push_back(l);
    unlink((dir_ + "/record").c_str());
    return lines;
  }

  std::string dir_;
  std::string recorder_;
};

TEST_F(RecorderTest, EditorGetsTheLineAndThePathAsArguments)
{
  setenv("EDITOR", recorder_.c_str(), 1);
  struct {
    const char *dirname;
    const char *filename;
    int line;
    const char *path;
  } cases[] = {
      {"/src", "a.c", 12, "/src/a.c"},     {"/src/", "a.c", 1, "/src/a.c"}, // no doubled separator
      {nullptr, "a.c", 3, "./a.c"},        {"", "a.c", 3, "./a.c"},
      {"/src", "/abs/b.c", 4, "/abs/b.c"}, {"/src", nullptr, 5, "unknown"},
      {"d", "x y.c", 6, "d/x y.c"},
  };
  for (const auto &c : cases) {
    edit_source_file(c.dirname, c.filename, c.line);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"+" + std::to_string(c.line), c.path}))
        << c.path;
  }
  unsetenv("EDITOR");
}

TEST_F(RecorderTest, FileNamesCannotRunCommands)
{
  setenv("EDITOR", recorder_.c_str(), 1);
  std::string marker = dir_ + "/injected";
  std::string name = "a.c; touch " + marker + " `touch " + marker + "`";
  edit_source_file(dir_.c_str(), name.c_str(), 7);
  EXPECT_EQ(recorded(), (std::vector<std::string>{"+7", dir_ + "/" + name}));
  EXPECT_NE(access(marker.c_str(), F_OK), 0);
  unsetenv("EDITOR");
}

TEST_F(RecorderTest, FileNamesWithQuotesStayOneWord)
{
  setenv("EDITOR", recorder_.c_str(), 1);
  std::string marker = dir_ + "/injected";
  const std::string names[] = {
      "it's.c",
      "a'; touch " + marker + "; echo '.c",
      "'\\''$(touch " + marker + ")'.c",
      "two  spaces\ttab\nnewline.c",
  };
  for (const std::string &name : names) {
    edit_source_file(dir_.c_str(), name.c_str(), 2);
    std::vector<std::string> expected{"+2"};
    // The recorder writes one argument a line: a newline splits it in two.
    std::string path = dir_ + "/" + name;
    for (size_t start = 0;;) {
      size_t nl = path.find('\n', start);
      expected.push_back(path.substr(start, nl - start));
      if (nl == std::string::npos)
        break;
      start = nl + 1;
    }
    EXPECT_EQ(recorded(), expected) << name;
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << name;
  }
  unsetenv("EDITOR");
}

TEST_F(RecorderTest, EditorTextMayCarryOptions)
{
  // The editor is a command the shell reads: options after its name reach
  // it as arguments of their own.
  setenv("EDITOR", (recorder_ + " -n --wait").c_str(), 1);
  edit_source_file("/s", "f.c", 4);
  EXPECT_EQ(recorded(), (std::vector<std::string>{"-n", "--wait", "+4", "/s/f.c"}));
  unsetenv("EDITOR");
}

TEST(ShellQuote, QuotedTextReadsBackUnchanged)
{
  const char *cases[] = {"", "plain", "it's", "''", "a b", "$HOME", "`x`", "\\", "\"q\""};
  for (const char *text : cases) {
    std::string cmd = "printf '%s' " + shell_quote(text);
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    for (int c; (c = fgetc(p)) != EOF;)
      out += static_cast<char>(c);
    EXPECT_EQ(pclose(p), 0) << text;
    EXPECT_EQ(out, text);
  }
}

TEST_F(RecorderTest, EditorFoundThroughThePath)
{
  std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (dir_ + ":" + old_path).c_str(), 1);
  setenv("EDITOR", "recorder", 1);
  edit_source_file("/s", "f.c", 9);
  EXPECT_EQ(recorded(), (std::vector<std::string>{"+9", "/s/f.c"}));
  setenv("PATH", old_path.c_str(), 1);
  unsetenv("EDITOR");
}

// The command entry NAME of the top-level list.
cmd_entry *command(const char *name)
{
  std::string buf(name);
  char *p = buf.data();
  return lookup_cmd(&p, cmdlist, "", 0, 1);
}

TEST_F(CommandsTest, ShellLeavesOtherChildrenAlone)
{
  init_cli_cmds();
  setenv("SHELL", "/bin/sh", 1);

  // A child that has already ended, as a debugged program may have.
  pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0)
    _exit(7);
  siginfo_t info;
  ASSERT_EQ(waitid(P_PID, other, &info, WEXITED | WNOWAIT), 0);

  std::string text = "exit 3";
  cmd_func(command("shell"), text.data(), 0);

  // Its status is still there for its own waiter.
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, WNOHANG), other);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  unsetenv("SHELL");
}

/* ---------------------------------------------------------------- */
/* User-command call depth.                                         */

std::vector<std::string> marks;

void mark_command(char *args, int)
{
  marks.push_back(args != nullptr ? args : "");
}

// Runs the user command "failing" under a catch point of its own, the
// way a command that protects a step of its work does.
void guarded_command(char *, int)
{
  catch_errors(
      [](void *) -> int {
        std::string cmd = "failing";
        execute_command(cmd.data(), 0);
        return 1;
      },
      nullptr, "", RETURN_MASK_ALL);
}

cmd_entry *define_user(const char *name, std::vector<const char *> lines)
{
  cmd_entry *c = add_cmd(name, class_user, mark_command, "Test.", &cmdlist);
  command_line **tail = &c->user_commands;
  for (const char *l : lines) {
    command_line *cl = new command_line();
    cl->line = xstrdup(l);
    cl->control_type = simple_control;
    *tail = cl;
    tail = &cl->next;
  }
  return c;
}

TEST_F(CommandsTest, CallDepthIsRestoredWhenAnErrorIsCaughtInside)
{
  add_com("mark", class_support, mark_command, "Test.");
  add_com("guarded", class_support, guarded_command, "Test.");
  cmd_entry *user[] = {
      define_user("failing", {"mark fail", "no-such-command"}),
      define_user("outer", {"guarded", "mark outer"}),
      define_user("chain1", {"chain2"}),
      define_user("chain2", {"chain3"}),
      define_user("chain3", {"mark deepest"}),
  };
  max_user_call_depth = 2; // the fixture restores it
  marks.clear();

  // Twice: a counter that drifted after the caught error would let the
  // second round go one call deeper than the limit.
  for (int round = 0; round < 2; round++) {
    std::string cmd = "outer";
    execute_command(cmd.data(), 0);
    cmd = "chain1";
    EXPECT_EQ(error_of([&] { execute_command(cmd.data(), 0); }),
              "Max user call depth exceeded -- command aborted\n");
  }
  EXPECT_EQ(marks, (std::vector<std::string>{"fail", "outer", "fail", "outer"}));

  for (cmd_entry *c : user)
    free_command_lines(&c->user_commands);
}

} // namespace
