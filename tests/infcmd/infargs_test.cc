// The program's argument string: joining the vector from the command line
// so that /bin/sh gives the program exactly the words it was given, the
// string and vector state, and the background marker of execution
// commands.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/targets/run/infcmd.h"
#include "debugger/base/kivarch.h"
#include "debugger/base/utils.h"
#include "tests/support/kiv-state.h"
#include "utility/xstrdup.h"

namespace {

std::string join(std::vector<std::string> words)
{
  std::vector<char *> argv;
  for (std::string &w : words)
    argv.push_back(w.data());
  char *joined = default_construct_inferior_arguments(nullptr, (int)argv.size(), argv.data());
  std::string result(joined);
  xfree(joined);
  return result;
}

std::string hex(const std::string &s)
{
  std::string out;
  char buf[3];
  for (unsigned char c : s) {
    snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

// The words /bin/sh makes of COMMAND_LINE, as Python sees them in its
// argv: each hex-encoded, one per line.
std::string shell_words(const std::string &command_line)
{
  std::string cmd = std::string("exec ") + PYTHON_EXECUTABLE +
                    " -c 'import sys\nfor a in sys.argv[1:]: print(a.encode(\"utf-8\", "
                    "\"surrogateescape\").hex())' " +
                    command_line;
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr)
    return "<popen failed>";
  std::string out;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    out.append(buf, n);
  pclose(p);
  return out;
}

struct join_case {
  std::vector<std::string> words;
  const char *joined;
};

const join_case join_cases[] = {
    {{}, ""},
    {{"a"}, "a"},
    {{"a b", "", "c d"}, "a\\ b '' c\\ d"},
    {{"tab\there"}, "tab\\\there"},
    {{"two\nlines"}, "two'\n'lines"},
    {{"\n"}, "'\n'"},
    {{"$HOME", "~", "*.c", "a&b", "x;y", "p|q"}, "\\$HOME \\~ \\*.c a\\&b x\\;y p\\|q"},
    {{"it's", "say \"hi\"", "`id`"}, "it\\'s say\\ \\\"hi\\\" \\`id\\`"},
    {{"back\\slash", "(x)", "[y]", "{z}", "<in>", "?", "!", "#", "^"},
     "back\\\\slash \\(x\\) \\[y\\] \\{z\\} \\<in\\> \\? \\! \\# \\^"},
    {{"plain-_.,:+=@%/"}, "plain-_.,:+=@%/"},
    {{"caf\xc3\xa9"}, "caf\xc3\xa9"},
};

TEST(ConstructInferiorArguments, JoinsWordsWithShellQuoting)
{
  for (const join_case &c : join_cases)
    EXPECT_EQ(join(c.words), c.joined) << "first word: " << (c.words.empty() ? "" : c.words[0]);
}

TEST(ConstructInferiorArguments, TheShellSplitsTheJoinedStringIntoTheSameWords)
{
  std::vector<std::vector<std::string>> vectors;
  for (const join_case &c : join_cases)
    vectors.push_back(c.words);
  // Every byte that is special to the shell, alone and inside a word,
  // and blank, empty and newline-only words in a row.
  std::vector<std::string> every;
  for (const char *p = "\"!#$&*()\\|[]{}<>?'`~^; \t\n"; *p != '\0'; p++) {
    every.push_back(std::string(1, *p));
    every.push_back(std::string("x") + *p + "y");
  }
  vectors.push_back(every);
  vectors.push_back({"", "", " ", "\n\n", "a\n", "\nb", "'\n'"});

  for (const std::vector<std::string> &words : vectors) {
    std::string expected;
    for (const std::string &w : words)
      expected += hex(w) + "\n";
    std::string joined = join(words);
    EXPECT_EQ(shell_words(joined), expected) << "joined: " << joined;
  }
}

class InferiorArgsTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    // Installs the default joiner, and the commands on fresh lists.
    _initialize_infcmd();
    // Arguments are joined by the start-up record, as before an
    // architecture is selected: one made by another suite of the program
    // before the joiner was installed has none.
    saved_arch_ = current_kivarch;
    current_kivarch = &startup_kivarch;
  }

  void TearDown() override
  {
    xfree(set_inferior_args(nullptr));
    current_kivarch = saved_arch_;
    KivStateTest::TearDown();
  }

 private:
  kivarch *saved_arch_ = nullptr;
};

TEST_F(InferiorArgsTest, StringAndPendingVector)
{
  // No arguments at all read as an empty string.
  xfree(set_inferior_args(nullptr));
  EXPECT_STREQ(get_inferior_args(), "");

  // A vector is joined when first asked for, and replaces the string.
  char w0[] = "one", w1[] = "two words", w2[] = "";
  char *argv[] = {w0, w1, w2};
  set_inferior_args_vector(3, argv);
  EXPECT_STREQ(get_inferior_args(), "one two\\ words ''");
  // Joined once: changing the vector afterwards changes nothing.
  w0[0] = 'X';
  EXPECT_STREQ(get_inferior_args(), "one two\\ words ''");

  // A new string forgets a pending vector and hands back the old string.
  set_inferior_args_vector(3, argv);
  char *old = set_inferior_args(xstrdup("new args"));
  EXPECT_STREQ(old, "one two\\ words ''");
  xfree(old);
  EXPECT_STREQ(get_inferior_args(), "new args");
}

TEST_F(InferiorArgsTest, TtyNamesTheTerminalOfFutureRuns)
{
  EXPECT_EQ(error_of([] { tty_command(nullptr, 0); }),
            "Argument required (terminal name for running target process).");
  char first[] = "/dev/pts/7", second[] = "/dev/null";
  tty_command(first, 0);
  EXPECT_STREQ(inferior_io_terminal, "/dev/pts/7");
  // A copy: the command's text may go away.
  first[5] = 'X';
  EXPECT_STREQ(inferior_io_terminal, "/dev/pts/7");
  tty_command(second, 0);
  EXPECT_STREQ(inferior_io_terminal, "/dev/null");
  xfree(inferior_io_terminal);
  inferior_io_terminal = nullptr;
}

struct marker_case {
  const char *arg; // null: no argument
  int stripped;
  const char *rest; // null: no argument left
};

TEST(StripBackgroundMarker, RemovesOnlyATrailingFirstAmpersand)
{
  const marker_case cases[] = {
      {nullptr, 0, nullptr}, {"&", 1, nullptr},     {"5 &", 1, "5"},   {"5\t \t&", 1, "5"},
      {"main&", 1, "main"},  {"a&b &", 0, "a&b &"}, // the first "&" is not the last character
      {"a & b", 0, "a & b"}, {"&&", 0, "&&"},       {"foo", 0, "foo"}, {"  &", 1, nullptr},
  };
  for (const marker_case &c : cases) {
    std::string buf = c.arg != nullptr ? c.arg : "";
    char *arg = c.arg != nullptr ? buf.data() : nullptr;
    EXPECT_EQ(strip_background_marker(&arg), c.stripped) << (c.arg ? c.arg : "(none)");
    if (c.rest == nullptr)
      EXPECT_EQ(arg, nullptr) << (c.arg ? c.arg : "(none)");
    else
      EXPECT_STREQ(arg, c.rest) << c.arg;
  }
}

} // namespace
