// Completion of a line up to the cursor against a small command table:
// commands, sub-commands, keywords of an enum setting, file names and
// locations.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cordovan/cordovan.h"
#include "debugger/command/completer.h"
#include "tests/support/kiv-state.h"

namespace {

void nop(char *, int)
{
}

const char *const styles[] = {"auto", "gnu", "lucid", nullptr};
const char *style = "auto";
cmd_entry *printlist;
cmd_entry *framelist;

class CompleterTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    printlist = framelist = nullptr;
    add_com("print", class_support, nop, "Print.");
    add_com("pwd", class_support, nop, "Pwd.");
    add_com("ptype", class_support, nop, "Ptype.");
    add_com_alias("p", "print", class_support, 1);
    add_com("step", class_support, nop, "Step.");
    add_com("stepi", class_support, nop, "Stepi.");
    add_com("source", class_support, nop, "Source.");
    set_cmd_completer(lookup_cmd_1_name("source"), filename_completer);
    add_com("break", class_support, nop, "Break.");
    set_cmd_completer(lookup_cmd_1_name("break"), location_completer);
    add_com("help", class_support, nop, "Help.");
    set_cmd_completer(lookup_cmd_1_name("help"), command_completer);
    add_com("kill", class_support, nop, "Kill.");
    set_cmd_completer(lookup_cmd_1_name("kill"), noop_completer);
    add_prefix_cmd("frame", class_support, nop, "Frame.", &framelist, "frame ", 1, &cmdlist);
    add_cmd("up", class_support, nop, "Up.", &framelist);
    add_prefix_cmd("set", class_support, nop, "Set.", &setlist, "set ", 0, &cmdlist);
    add_prefix_cmd("print", class_support, nop, "Set print.", &printlist, "set print ", 0,
                   &setlist);
    add_set_cmd("pretty", class_support, var_boolean, &pretty, "Pretty.", &printlist);
    add_set_cmd("address", class_support, var_boolean, &pretty, "Addr.", &printlist);
    add_set_enum_cmd("style", class_support, styles, &style, "Style.", &setlist);
    add_prefix_cmd("info", class_support, nop, "Info.", &infolist, "info ", 0, &cmdlist);
    add_cmd("target", class_support, nop, "T.", &infolist);
    add_cmd("terminal", class_support, nop, "T.", &infolist);
  }

  static cmd_entry *lookup_cmd_1_name(const char *name)
  {
    std::string s(name);
    char *p = &s[0];
    cmd_entry *result = nullptr;
    return lookup_cmd_1(&p, cmdlist, &result, 0);
  }

  // The sorted candidates for the line; the word is the text after the
  // last break character, as the line editor would hand it over.
  static std::vector<std::string> complete(const std::string &line, const char *breaks = nullptr)
  {
    const char *b = breaks ? breaks : default_word_break_characters();
    size_t start = line.size();
    while (start > 0 && strchr(b, line[start - 1]) == nullptr)
      start--;
    std::string text = line.substr(start);
    std::string buf = line;
    char **list = complete_line(&text[0], &buf[0], (int)buf.size());
    std::vector<std::string> result;
    for (size_t i = 0; list != nullptr && list[i] != nullptr; i++) {
      result.push_back(list[i]);
      xfree(list[i]);
    }
    xfree(list);
    std::sort(result.begin(), result.end());
    return result;
  }

  int pretty = 0;
};

typedef std::vector<std::string> names;

const names all_commands = {"break", "frame", "help", "info",   "kill", "print",
                            "ptype", "pwd",   "set",  "source", "step", "stepi"};

TEST_F(CompleterTest, CommandsSubCommandsAndKeywords)
{
  struct {
    const char *line;
    names expected;
  } cases[] = {
      // An empty line lists every top-level command that is not hidden.
      {"", all_commands},
      // "p" is a command, but right after it the commands beginning with it
      // are offered, not the arguments of print.
      {"p", {"print", "ptype", "pwd"}},
      {"st", {"step", "stepi"}},
      {"step", {"step", "stepi"}},
      {"  pw", {"pwd"}},
      // A complete prefix command followed by a blank: its sub-commands.
      {"set print ", {"address", "pretty"}},
      {"set print pr", {"pretty"}},
      {"set ", {"print", "style"}},
      // Keywords of an enum setting, after a blank and while typed.
      {"set style ", {"auto", "gnu", "lucid"}},
      {"set style l", {"lucid"}},
      // Ambiguous "info t": the ambiguous word completes...
      {"info t", {"target", "terminal"}},
      // ...but nothing completes after it.
      {"info t x", {}},
      // A prefix that refuses unknown sub-commands completes no argument;
      // one that allows them passes the argument to its completer.
      {"set print foo b", {}},
      // Unknown commands complete nothing.
      {"nosuch ", {}},
      {"kill x", {}},
      // A completer that lists commands.
      {"help st", {"step", "stepi"}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(complete(c.line), c.expected) << "line: \"" << c.line << "\"";
}

TEST_F(CompleterTest, CursorAndWordOutsideTheLineAreClamped)
{
  struct {
    const char *text, *line;
    int point;
    names expected;
  } cases[] = {
      {"st", "st", 99, {"step", "stepi"}}, // cursor past the end
      {"st", "st", -5, all_commands},      // before the start
      {"longer-than", "p", 1, {"print", "ptype", "pwd"}},
      {"", "break 'unterminated", 19, {}},
  };
  for (const auto &c : cases) {
    std::string text(c.text), line(c.line);
    char **list = complete_line(&text[0], &line[0], c.point);
    names got;
    for (size_t i = 0; list != nullptr && list[i] != nullptr; i++) {
      got.push_back(list[i]);
      xfree(list[i]);
    }
    xfree(list);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.expected) << c.line << " at " << c.point;
  }
}

TEST_F(CompleterTest, CommandWordsBreakWithoutDashOrUnderscore)
{
  add_com("show-me", class_support, nop, "S.");
  add_com("show_it", class_support, nop, "S.");
  complete("sho");
  EXPECT_STREQ(cv_completer_word_break_characters, kiv_command_word_break_characters);
  EXPECT_EQ(strchr(kiv_command_word_break_characters, '-'), nullptr);
  EXPECT_EQ(complete("show-", kiv_command_word_break_characters), (names{"show-me"}));
}

class FileCompletionTest : public CompleterTest {
 protected:
  void SetUp() override
  {
    CompleterTest::SetUp();
    char tmpl[] = "/tmp/kiv-complete-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    for (const char *f : {"alpha.c", "alpha.c~", "alps.h", "beta"})
      std::ofstream(dir_ + "/" + f) << "x";
    mkdir((dir_ + "/sub").c_str(), 0755);
    std::ofstream(dir_ + "/sub/inner") << "x";
  }
  void TearDown() override
  {
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    CompleterTest::TearDown();
  }
  std::string dir_;
};

TEST_F(FileCompletionTest, LastComponentWithoutBackupFiles)
{
  // The line editor breaks file names at the file-name characters once
  // the completer has set them; "/" does not break them.
  const char *fb = kiv_filename_word_break_characters;
  EXPECT_EQ(complete("source " + dir_ + "/al", fb), (names{dir_ + "/alpha.c", dir_ + "/alps.h"}));
  EXPECT_EQ(complete("source " + dir_ + "/sub/", fb), (names{dir_ + "/sub/inner"}));
  EXPECT_STREQ(cv_completer_word_break_characters, fb);
  // With the language's breaks the word starts after the last "/", and
  // the candidates are cut to match it.
  EXPECT_EQ(complete("source " + dir_ + "/al"), (names{"alpha.c", "alps.h"}));
  // After a redirection only the file name after it completes.
  EXPECT_EQ(complete("source >>" + dir_ + "/b", fb), (names{dir_ + "/beta"}));
  EXPECT_EQ(complete("source " + dir_ + "/nothing", fb), names{});
}

TEST_F(CompleterTest, SkipQuotedStopsAfterAQuotedPartOrAtABreak)
{
  struct {
    const char *text;
    size_t end;
  } cases[] = {
      {"abc def", 3}, {"'a b' c", 5}, {"'open", 5}, {"", 0}, {"x,y", 1},
  };
  for (const auto &c : cases) {
    std::string s(c.text);
    EXPECT_EQ((size_t)(skip_quoted(&s[0]) - &s[0]), c.end) << c.text;
  }
}

TEST_F(CompleterTest, LineCompletionFunctionHandsOutEachCandidateOnce)
{
  std::string buf = "st";
  cv_line_buffer = &buf[0];
  cv_point = 2;
  std::vector<std::string> got;
  for (int state = 0;; state++) {
    char *s = cordovan_line_completion_function("st", state);
    if (s == nullptr)
      break;
    got.push_back(s);
    free(s);
  }
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (names{"step", "stepi"}));
  cv_line_buffer = nullptr;
}

} // namespace
