// The stack commands over a scripted stack (no symbols, so every frame's
// function is "??" and its location line carries its pc): backtrace
// counts, the frame selection commands and their errors, frames given by
// stack address, the one-line forms of signal trampolines, and the
// neighbours info frame names.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/symbols/lang/c/c-lang.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/targets/frame/stack.h"
#include "debugger/command/top.h"
#include "debugger/symbols/values/valprint.h"
#include "tests/frame/frame_fixture.h"

namespace {

// Five frames, the outermost without a caller.
std::vector<script_frame> five_frames(void)
{
  std::vector<script_frame> s = {
      {0x1010, 0x8000, 0x1000}, {0x2020, 0x8100, 0x2000}, {0x3030, 0x8200, 0x3000},
      {0x4040, 0x8300, 0x4000}, {0x5050, 0x8400, 0x5000},
  };
  s.back().id = script_frame::OUTERMOST;
  return s;
}

// The hooks and the language that the language and parser modules install
// from their initialisers, for the whole process.
struct language_hooks {
  decltype(parse_and_eval_long_hook) eval_long = parse_and_eval_long_hook;
  decltype(parse_and_eval_address_hook) eval_address = parse_and_eval_address_hook;
  decltype(after_command_hook) after_command = after_command_hook;
  decltype(parse_backslash_hook) parse_backslash = parse_backslash_hook;
  decltype(symbol_demangle_hook) demangle = symbol_demangle_hook;
  const language_defn *language = current_language;

  void install() const
  {
    parse_and_eval_long_hook = eval_long;
    parse_and_eval_address_hook = eval_address;
    after_command_hook = after_command;
    parse_backslash_hook = parse_backslash;
    symbol_demangle_hook = demangle;
    current_language = language;
  }
};

class StackCommandTest : public FrameTest {
 protected:
  static void SetUpTestSuite()
  {
    // Frame arguments are C expressions: the language and the parser's
    // start-up registrations, once per program as at start-up.  What they
    // install is in place only while a test of this suite runs: the other
    // tests of the program read their numbers without an expression
    // parser, and their commands run without the language's checks.
    static bool done = false;
    if (done)
      return;
    done = true;
    without_ = language_hooks{};
    _initialize_language();
    _initialize_c_language();
    _initialize_parse();
    with_ = language_hooks{};
    without_.install();
  }

  void SetUp() override
  {
    FrameTest::SetUp();
    with_.install();
    language_mode = language_mode_manual;
    set_language(language_c);
    add_prefix_cmd(
        "info", class_info, [](char *, int) {}, "Generic command.", &infolist, "info ", 0,
        &cmdlist);
    _initialize_stack();
    saved_addressprint_ = addressprint;
    addressprint = 1;
    set_script(five_frames());
    select_frame(get_current_frame());
  }

  // Runs LINE as typed at a terminal (FROM_TTY 1) or read from a file;
  // returns what it printed, with its error message after "!" if any.
  std::string run(const char *line, int from_tty = 0)
  {
    clear();
    std::string text(line);
    std::string message = error_of([&] { execute_command(text.data(), from_tty); });
    return out() + (message.empty() ? "" : "!" + message);
  }

  // The backtrace line of LEVEL of the script.
  static std::string line_of(int level)
  {
    char buf[64];
    snprintf(buf, sizeof buf, "#%-2d 0x%08x in ?? ()\n", level, frame_script[level].pc);
    return buf;
  }

  static std::string lines(int from, int to)
  {
    std::string s;
    for (int i = from; i <= to; i++)
      s += line_of(i);
    return s;
  }

  static int selected_level() { return frame_relative_level(deprecated_selected_frame); }

  void TearDown() override
  {
    addressprint = saved_addressprint_;
    language_mode = language_mode_auto;
    without_.install();
    FrameTest::TearDown();
  }

  int saved_addressprint_ = 0;
  static language_hooks without_, with_;
};

language_hooks StackCommandTest::without_, StackCommandTest::with_;

TEST_F(StackCommandTest, BacktraceCounts)
{
  const std::string more = "(More stack frames follow...)\n";
  struct bt_case {
    const char *line;
    int from_tty;
    std::string printed;
  };
  const bt_case cases[] = {
      {"backtrace", 0, lines(0, 4)},
      {"bt 2", 0, lines(0, 1)},
      {"bt 2", 1, lines(0, 1) + more},
      {"bt 5", 1, lines(0, 4)},
      {"bt 100", 1, lines(0, 4)},
      {"bt -2", 1, lines(3, 4)},
      {"bt -5", 0, lines(0, 4)},
      {"bt -100", 0, lines(0, 4)},
      {"bt 0", 1, more},
      {"bt 0", 0, ""},
      {"where 1", 0, lines(0, 0)},
      {"info stack 3", 0, lines(0, 2)},
  };
  for (const bt_case &c : cases)
    EXPECT_EQ(run(c.line, c.from_tty), c.printed) << c.line << " from_tty " << c.from_tty;
}

TEST_F(StackCommandTest, FullQualifierInAnyCaseAndPlace)
{
  // Without symbols every frame's locals are unknown.
  const std::string nolocals = "No symbol table info available.\n";
  struct full_case {
    const char *line;
    std::string printed;
  };
  const full_case cases[] = {
      {"bt full 1", line_of(0) + nolocals},
      {"bt FULL 1", line_of(0) + nolocals},
      {"bt f 2", line_of(0) + nolocals + line_of(1) + nolocals},
      {"bt 1 Fu", line_of(0) + nolocals},
      {"bt full", lines(0, 0) + nolocals + line_of(1) + nolocals + line_of(2) + nolocals +
                      line_of(3) + nolocals + line_of(4) + nolocals},
      {"bt full -1", line_of(4) + nolocals},
      // "fullest" is no qualifier but a count expression.
      {"bt fullest", "!"},
  };
  for (const full_case &c : cases) {
    std::string got = run(c.line);
    if (c.printed[0] == '!') {
      // The count expression is evaluated as typed.
      EXPECT_EQ(got.substr(0, 1), "!") << c.line << ": " << got;
    } else
      EXPECT_EQ(got, c.printed) << c.line;
  }
}

TEST_F(StackCommandTest, MovingTheSelection)
{
  struct move {
    const char *line;
    int level;         // selected afterwards
    const char *error; // or null
  };
  const move moves[] = {
      {"up", 1, nullptr},
      {"up 2", 3, nullptr},
      {"up", 4, nullptr},
      {"up", 4, "Initial frame selected; you cannot go up."},
      {"up 100", 4, nullptr},
      {"down", 3, nullptr},
      {"down 2", 1, nullptr},
      {"do", 0, nullptr},
      {"down", 0, "Bottom (i.e., innermost) frame selected; you cannot go down."},
      {"down 9999", 0, nullptr},
      {"up-silently 3", 3, nullptr},
      {"down-silently", 2, nullptr},
      {"up -1", 1, nullptr},
      {"down -3", 4, nullptr},
      {"frame 2", 2, nullptr},
      {"select-frame 4", 4, nullptr},
      {"f 0", 0, nullptr},
      // A level past the outermost frame is no stack address either.
      {"frame 7", 0, "No frame at level 7."},
      {"select-frame 4095", 0, "No frame at level 4095."},
      {"frame 1 2", 0, "Too many args in frame specification"},
      {"frame 1 2 3 4 5", 0, "Too many args in frame specification"},
  };
  for (const move &m : moves) {
    std::string got = run(m.line);
    if (m.error != nullptr)
      EXPECT_EQ(got, std::string("!") + m.error) << m.line;
    else
      EXPECT_EQ(got.find('!'), std::string::npos) << m.line << ": " << got;
    EXPECT_EQ(selected_level(), m.level) << m.line;
  }
}

TEST_F(StackCommandTest, SelectionCommandsPrintTheSelectedFrame)
{
  struct print_case {
    const char *line;
    std::string printed;
  };
  const print_case cases[] = {
      {"up", line_of(1)},    {"up 2", line_of(3)},    {"down", line_of(2)},
      {"frame", line_of(2)}, {"frame 4", line_of(4)}, {"select-frame 1", ""},
      {"up-silently", ""},   {"down-silently 2", ""}, {"frame", line_of(0)},
  };
  for (const print_case &c : cases)
    EXPECT_EQ(run(c.line), c.printed) << c.line;
}

TEST_F(StackCommandTest, FrameByStackAddress)
{
  // A level beyond the chain is taken as a stack address: the frame whose
  // base it is, or a stand-alone frame at it.
  EXPECT_EQ(run("frame 0x8200"), line_of(2));
  EXPECT_EQ(selected_level(), 2);
  EXPECT_EQ(run("select-frame 0x8300"), "");
  EXPECT_EQ(selected_level(), 3);

  EXPECT_EQ(run("select-frame 0x9000"), "");
  ASSERT_NE(deprecated_selected_frame, nullptr);
  EXPECT_EQ(get_frame_base(deprecated_selected_frame), 0x9000u);
  EXPECT_EQ(get_frame_pc(deprecated_selected_frame), 0u);

  // Frames sharing a base: the outermost of them is the one named.
  std::vector<script_frame> s = five_frames();
  s[2].sp = s[1].sp;
  set_script(s);
  select_frame(get_current_frame());
  EXPECT_EQ(run("select-frame 0x8100"), "");
  EXPECT_EQ(selected_level(), 2);
}

TEST_F(StackCommandTest, SignalTrampolineIsOneLine)
{
  std::vector<script_frame> s = five_frames();
  s[2].type = SIGTRAMP_FRAME;
  set_script(s);
  select_frame(get_current_frame());
  EXPECT_EQ(run("bt"),
            line_of(0) + line_of(1) + "#2  <signal handler called>\n" + line_of(3) + line_of(4));
  EXPECT_EQ(run("frame 2"), "#2  <signal handler called>\n");
}

TEST_F(StackCommandTest, InfoFrameNamesTheNeighbours)
{
  struct neighbour_case {
    const char *select;
    bool called_by, caller_of;
  };
  const neighbour_case cases[] = {
      {"frame 0", true, false},
      {"frame 2", true, true},
      {"frame 4", false, true},
  };
  for (const neighbour_case &c : cases) {
    run(c.select);
    std::string info = run("info frame");
    // Without symbols the pc has no function name.
    char head[96];
    snprintf(head, sizeof head, "Stack level %d, frame at 0x%x:\n pc = 0x%x; saved pc 0x%x\n",
             selected_level(), (unsigned)get_frame_base(deprecated_selected_frame),
             frame_script[selected_level()].pc, frame_script[std::min(selected_level() + 1, 4)].pc);
    EXPECT_EQ(info.rfind(head, 0), 0u) << c.select << ":\n" << info;
    EXPECT_EQ(info.find(" called by frame at ") != std::string::npos, c.called_by)
        << c.select << ":\n"
        << info;
    EXPECT_EQ(info.find(" caller of frame at ") != std::string::npos, c.caller_of)
        << c.select << ":\n"
        << info;
    // fp is saved at the frame's stack address in every frame.
    char saved[64];
    snprintf(saved, sizeof saved, " Saved registers:\n  fp at 0x%x",
             frame_script[selected_level()].sp);
    EXPECT_NE(info.find(saved), std::string::npos) << c.select << ":\n" << info;
  }
  // A frame named by address is reported as "Stack frame at".
  std::string info = run("info frame 0x8100");
  EXPECT_EQ(info.rfind("Stack frame at 0x8100:\n", 0), 0u) << info;
}

TEST_F(StackCommandTest, LocalsAndArgumentsWithoutSymbols)
{
  EXPECT_EQ(run("info locals"), "No symbol table info available.\n");
  EXPECT_EQ(run("info args"), "No symbol table info available.\n");
  select_frame(nullptr);
  EXPECT_EQ(run("info locals"), "!No frame selected.");
  EXPECT_EQ(run("info args"), "!No frame selected.");
}

// Answers queries with query_answer_stack and keeps the question.
int query_answer_stack;
std::string last_question;

int answer_query_stack(const char *fmt, va_list args)
{
  char buf[256];
  vsnprintf(buf, sizeof buf, fmt, args);
  last_question = buf;
  return query_answer_stack;
}

TEST_F(StackCommandTest, ReturnPopsUpToTheSelectedFrame)
{
  int (*saved_hook)(const char *, va_list) = deprecated_query_hook;
  deprecated_query_hook = answer_query_stack;

  // From a terminal the question comes first; "no" changes nothing.
  query_answer_stack = 0;
  run("up");
  EXPECT_EQ(run("return", 1), "!Not confirmed");
  EXPECT_EQ(last_question, "Make selected stack frame return now? ");
  EXPECT_EQ(get_frame_pc(get_current_frame()), 0x1010u);

  // Returning from frame 1 pops frames 0 and 1: the caller of frame 1 is
  // now the innermost frame, and the selection goes to it.
  query_answer_stack = 1;
  EXPECT_EQ(run("return", 1), line_of(2).replace(1, 1, "0"));
  EXPECT_EQ(get_frame_pc(get_current_frame()), 0x3030u);
  EXPECT_EQ(get_frame_sp(get_current_frame()), 0x8200u);
  EXPECT_EQ(selected_level(), 0);

  // From a command file nothing is asked or printed.
  last_question.clear();
  EXPECT_EQ(run("return"), "");
  EXPECT_EQ(last_question, "");
  EXPECT_EQ(get_frame_pc(get_current_frame()), 0x4040u);

  deprecated_query_hook = saved_hook;
}

TEST_F(StackCommandTest, FindRelativeFrameCountsWhatItCouldNotTake)
{
  struct relative_case {
    int from, count;
    int level, left;
  };
  const relative_case cases[] = {
      {0, 3, 3, 0}, {0, 7, 4, 3}, {4, -2, 2, 0}, {1, -5, 0, -4}, {2, 0, 2, 0},
  };
  for (const relative_case &c : cases) {
    frame_info *f = get_current_frame();
    int n = c.from;
    f = find_relative_frame(f, &n);
    int count = c.count;
    frame_info *g = find_relative_frame(f, &count);
    EXPECT_EQ(frame_relative_level(g), c.level) << c.from << " by " << c.count;
    EXPECT_EQ(count, c.left) << c.from << " by " << c.count;
  }
}

} // namespace
