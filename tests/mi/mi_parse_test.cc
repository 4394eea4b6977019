// The MI input parser, argument splitter and option scanner, and the
// command table's lookup.

#include <string>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/front/mi/mi-cmds.h"
#include "debugger/front/mi/mi-getopt.h"
#include "debugger/front/mi/mi-main.h"
#include "debugger/front/mi/mi-parse.h"
#include "tests/support/kiv-state.h"

namespace {

// Checks how an input line becomes a record, how options are taken off the front of its words, and
// how command names are found in the table. The parser reports a bad line by writing an error
// record to raw_stdout and returning null, so the fixture puts a memory stream there for raw() to
// read. The option cases go through scan(), which folds a whole run of mi_getopt into one string.
// The lookup tests walk mi_cmds itself and also build separate hash tables from it and from a
// small table with a repeated name.
class MiParseTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    saved_raw_ = raw_stdout;
    raw_stdout = mem_fileopen();
  }
  void TearDown() override
  {
    ui_file_delete(raw_stdout);
    raw_stdout = saved_raw_;
    KivStateTest::TearDown();
  }
  std::string raw() { return contents(raw_stdout); }
  ui_file *saved_raw_ = nullptr;
};

// Stands for a null argv. An empty vector cannot do that, because a command that takes words but
// got none, such as 5-thread-list-ids, has an argv with zero words.
const std::vector<std::string> NO_ARGV = {"<none>"};

// When parses is false only error_record is compared; op, token and command are then filler.
struct ParseCase {
  const char *line;
  bool parses;
  int op;
  const char *token;
  const char *command;
  std::vector<std::string> argv; // NO_ARGV: no word vector
  const char *args;              // null: no argument text kept
  const char *error_record;      // what the parser wrote when it failed
};

TEST_F(MiParseTest, LinesSplitIntoTokenCommandAndArguments)
{
  const ParseCase cases[] = {
      {"", true, CLI_COMMAND, "", "", NO_ARGV, nullptr, nullptr},
      {" \t ", true, CLI_COMMAND, "", "", NO_ARGV, nullptr, nullptr},
      {"info break", true, CLI_COMMAND, "", "info break", NO_ARGV, nullptr, nullptr},
      {"42print x  ", true, CLI_COMMAND, "42", "print x  ", NO_ARGV, nullptr, nullptr},
      {"12 -break-list", true, CLI_COMMAND, "12", "-break-list", NO_ARGV, nullptr, nullptr},
      {"123-break-list", true, MI_COMMAND, "123", "break-list", NO_ARGV, "", nullptr},
      {"-break-list", true, MI_COMMAND, "", "break-list", NO_ARGV, "", nullptr},
      {"  7-exec-next 3", true, MI_COMMAND, "7", "exec-next", NO_ARGV, "3", nullptr},
      {"\t5-thread-list-ids\t", true, MI_COMMAND, "5", "thread-list-ids", {}, nullptr, nullptr},
      {"-kiv-complete foo", true, MI_COMMAND, "", "kiv-complete", NO_ARGV, nullptr, nullptr},
      {"-var-create - * \"a\\\"b\\\\c\"",
       true,
       MI_COMMAND,
       "",
       "var-create",
       {"-", "*", "a\"b\\c"},
       nullptr,
       nullptr},
      {"-data-evaluate-expression \"\"",
       true,
       MI_COMMAND,
       "",
       "data-evaluate-expression",
       {""},
       nullptr,
       nullptr},
      {"-data-evaluate-expression \"x + 1\"",
       true,
       MI_COMMAND,
       "",
       "data-evaluate-expression",
       {"x + 1"},
       nullptr,
       nullptr},
      {"-data-evaluate-expression a\"b\\",
       true,
       MI_COMMAND,
       "",
       "data-evaluate-expression",
       {"a\"b\\"},
       nullptr,
       nullptr},
      {"-data-evaluate-expression \"\\101\\n\" \"b\"",
       true,
       MI_COMMAND,
       "",
       "data-evaluate-expression",
       {"A\n", "b"},
       nullptr,
       nullptr},
      {"-nosuch", false, 0, "", "", NO_ARGV, nullptr,
       "^error,msg=\"Undefined MI command: nosuch\"\n"},
      {"9-", false, 0, "", "", NO_ARGV, nullptr, "9^error,msg=\"Undefined MI command: \"\n"},
      {"-BREAK-LIST", false, 0, "", "", NO_ARGV, nullptr,
       "^error,msg=\"Undefined MI command: BREAK-LIST\"\n"},
      {"-a\"b\\c", false, 0, "", "", NO_ARGV, nullptr,
       "^error,msg=\"Undefined MI command: a\\\"b\\\\c\"\n"},
      {"3-var-create x \"y\"z", false, 0, "", "", NO_ARGV, nullptr,
       "3^error,msg=\"Problem parsing arguments: var-create x \\\"y\\\"z\"\n"},
      {"-var-create x \"unterminated", false, 0, "", "", NO_ARGV, nullptr,
       "^error,msg=\"Problem parsing arguments: var-create x \\\"unterminated\"\n"},
      {"-var-create x \"a\\0\"", false, 0, "", "", NO_ARGV, nullptr,
       "^error,msg=\"Problem parsing arguments: var-create x \\\"a\\\\0\\\"\"\n"},
      {"-var-create x \"a\\", false, 0, "", "", NO_ARGV, nullptr,
       "^error,msg=\"Problem parsing arguments: var-create x \\\"a\\\\\"\n"},
  };
  for (const ParseCase &c : cases) {
    ui_file_rewind(raw_stdout);
    mi_parse_record *parse = mi_parse(c.line);
    if (!c.parses) {
      EXPECT_EQ(parse, nullptr) << c.line;
      EXPECT_EQ(raw(), c.error_record) << c.line;
      // Null when the expectations hold, which mi_parse_free accepts; it matters when the parser
      // wrongly returned a record.
      mi_parse_free(parse);
      continue;
    }
    ASSERT_NE(parse, nullptr) << c.line;
    EXPECT_EQ(raw(), "") << c.line;
    EXPECT_EQ(parse->op, c.op) << c.line;
    EXPECT_STREQ(parse->token, c.token) << c.line;
    EXPECT_STREQ(parse->command, c.command) << c.line;
    EXPECT_EQ(parse->cmd == nullptr, c.op == CLI_COMMAND) << c.line;
    if (c.argv == NO_ARGV)
      EXPECT_EQ(parse->argv, nullptr) << c.line;
    else {
      ASSERT_NE(parse->argv, nullptr) << c.line;
      std::vector<std::string> words(parse->argv, parse->argv + parse->argc);
      EXPECT_EQ(words, c.argv) << c.line;
      // argc does not count the closing null, so with zero words argv[0] is already null.
      EXPECT_EQ(parse->argv[parse->argc], nullptr) << c.line;
    }
    if (c.args == nullptr)
      EXPECT_EQ(parse->args, nullptr) << c.line;
    else
      EXPECT_STREQ(parse->args, c.args) << c.line;
    mi_parse_free(parse);
  }
  mi_parse_free(nullptr);
}

// What one scan of WORDS gives: the indexes and arguments returned, the
// final index, or the error.
std::string scan(const mi_option *opts, std::vector<std::string> words)
{
  // The pointers lead into words, scan's own copy, which must not be resized while argv is in use.
  std::vector<char *> argv;
  for (std::string &w : words)
    argv.push_back(&w[0]);
  argv.push_back(nullptr);
  std::string result;
  // An error raised by mi_getopt ends the lambda and comes back as text; the options gathered
  // before it are then dropped from the answer.
  std::string err = KivStateTest::error_of([&] {
    int optind = 0;
    char *optarg;
    while (true) {
      int opt = mi_getopt("-cmd", (int)words.size(), argv.data(), opts, &optind, &optarg);
      if (opt < 0)
        break;
      result += std::to_string(opt);
      if (optarg != nullptr)
        result += std::string("(") + optarg + ")";
      result += " ";
    }
    result += "end@" + std::to_string(optind);
  });
  return err.empty() ? result : "error: " + err;
}

TEST_F(MiParseTest, OptionScannerPicksOptionsOffTheFront)
{
  // Each row gives the name, the value mi_getopt returns and whether an argument follows; the null
  // name ends the list.
  static const mi_option opts[] = {
      {"h", 0, 0}, {"t", 1, 0}, {"c", 2, 1}, {"i", 3, 1}, {nullptr, 0, 0}};
  // The long case uses up six words, -c and -i taking one more each, and stops at f.c:4, hence
  // end@6. An argument is taken even if it looks like an option, so -c -t gives 2(-t). The first
  // -- is consumed and ends the scan, leaving a second one alone. Options cannot be run together:
  // -tt is one unknown name.
  struct {
    std::vector<std::string> words;
    const char *result;
  } cases[] = {
      {{}, "end@0"},
      {{"main"}, "end@0"},
      {{"-t", "main"}, "1 end@1"},
      {{"-h", "-t", "-c", "x>1", "-i", "3", "f.c:4"}, "0 1 2(x>1) 3(3) end@6"},
      {{"-c", "-t"}, "2(-t) end@2"},
      {{"--", "-t"}, "end@1"},
      {{"-t", "--", "--"}, "1 end@2"},
      {{"-c"}, "error: -cmd: Option -c requires an argument"},
      {{"-z", "main"}, "error: -cmd: Unknown option ``z''"},
      {{"-"}, "error: -cmd: Unknown option ``''"},
      {{"-tt"}, "error: -cmd: Unknown option ``tt''"},
  };
  for (auto &c : cases)
    EXPECT_EQ(scan(opts, c.words), c.result) << testing::PrintToString(c.words);

  auto noargs = [](std::vector<std::string> words) {
    std::vector<char *> argv;
    for (std::string &w : words)
      argv.push_back(&w[0]);
    argv.push_back(nullptr);
    int valid = -1;
    std::string err =
        error_of([&] { valid = mi_valid_noargs("-f", (int)words.size(), argv.data()); });
    return err.empty() ? std::to_string(valid) : err;
  };
  EXPECT_EQ(noargs({}), "1");
  EXPECT_EQ(noargs({"foo"}), "1");
  EXPECT_EQ(noargs({"-x"}), "-f: Unknown option ``x''");
}

TEST_F(MiParseTest, EveryCommandNameIsFound)
{
  int rows = 0, cli = 0, args = 0, argv = 0;
  for (const mi_cmd *c = mi_cmds; c->name[0] != '\0'; c++, rows++) {
    EXPECT_EQ(mi_lookup(c->name), c) << c->name;
    bool has_cli = c->cli.cmd[0] != '\0';
    // A row may have at most one way to run, and having none is allowed. As the three kinds do not
    // overlap, the totals below leave 131 - (16 + 12 + 38) = 65 rows with none, and they change
    // whenever a command is added or gains a handler.
    int ways = has_cli + (c->args_func() != nullptr) + (c->argv_func() != nullptr);
    EXPECT_LE(ways, 1) << c->name;
    cli += has_cli;
    args += c->args_func() != nullptr;
    argv += c->argv_func() != nullptr;
  }
  EXPECT_EQ(rows, 131);
  EXPECT_EQ(cli, 16);
  EXPECT_EQ(args, 12);
  EXPECT_EQ(argv, 38);

  // These are 16 different names, as many as the CLI rows counted above, so together they cover
  // all of them. break-info and break-list share one CLI command and differ only in the args_p
  // flag.
  struct {
    const char *name;
    const char *cli;
    int append;
  } cli_rows[] = {
      {"break-after", "ignore", 1},
      {"break-condition", "cond", 1},
      {"break-delete", "delete breakpoint", 1},
      {"break-disable", "disable breakpoint", 1},
      {"break-enable", "enable breakpoint", 1},
      {"break-info", "info break", 1},
      {"break-list", "info break", 0},
      {"exec-arguments", "set args", 1},
      {"file-exec-and-symbols", "file", 1},
      {"file-exec-file", "exec-file", 1},
      {"file-symbol-file", "symbol-file", 1},
      {"kiv-set", "set", 1},
      {"kiv-show", "show", 1},
      {"kiv-version", "show version", 0},
      {"target-detach", "detach", 0},
      {"target-disconnect", "disconnect", 0},
  };
  for (auto &r : cli_rows) {
    const mi_cmd *c = mi_lookup(r.name);
    ASSERT_NE(c, nullptr) << r.name;
    EXPECT_STREQ(c->cli.cmd, r.cli) << r.name;
    EXPECT_EQ(c->cli.args_p, r.append) << r.name;
  }
  EXPECT_EQ(mi_lookup("exec-next")->args_func(), mi_cmd_exec_next);
  EXPECT_EQ(mi_lookup("target-select")->args_func(), mi_cmd_target_select);
  EXPECT_EQ(mi_lookup("stack-list-arguments")->argv_func(), mi_cmd_stack_list_args);
  EXPECT_EQ(mi_lookup("data-disassemble")->argv_func(), mi_cmd_disassemble);
  EXPECT_EQ(mi_lookup("environment-directory")->argv_func(), mi_cmd_env_dir);
  // A name can be in the table with nothing behind it, so callers of mi_lookup cannot take a found
  // row as one that runs.
  const mi_cmd *reserved = mi_lookup("kiv-complete");
  ASSERT_NE(reserved, nullptr);
  EXPECT_TRUE(reserved->cli.cmd[0] == '\0' && reserved->args_func() == nullptr &&
              reserved->argv_func() == nullptr);
}

TEST_F(MiParseTest, UnknownNamesAreNotFound)
{
  // Matching is exact in case, spaces and length, and the empty name must not find the row that
  // ends the table.
  for (const char *name : {"", "BREAK-LIST", "break-list ", " break-list", "break", "break-listx",
                           "-break-list", "exec_next", "debugger-exit"})
    EXPECT_EQ(mi_lookup(name), nullptr) << '"' << name << '"';
}

TEST_F(MiParseTest, ADuplicateNameInTheTableIsAnInternalError)
{
  static const mi_cmd table[] = {{"a", {"x", 0}, 0}, {"b", {"y", 0}, 0}, {"a", {"z", 0}, 0}, {}};
  // Passed in without initial values, so mi_build_command_hash has to clear the slots before it
  // probes them.
  const mi_cmd *slots[MI_CMD_HASH_SIZE];
  clear();
  EXPECT_EQ(unwind_reason([&] { mi_build_command_hash(table, slots); }), UNWIND_ERROR);
  EXPECT_NE(err().find("command `a' appears to be duplicated"), std::string::npos) << err();

  // Names that share a slot are both found, in probe order.
  const mi_cmd *full[MI_CMD_HASH_SIZE];
  mi_build_command_hash(mi_cmds, full);
  int collisions = 0;
  // Counts the names whose own hash slot holds another row. Those are reached only by probing
  // further, so with none of them the lookup of every name in EveryCommandNameIsFound would say
  // nothing about probing.
  for (const mi_cmd *c = mi_cmds; c->name[0] != '\0'; c++)
    collisions += full[mi_cmd_hash(c->name)] != c;
  EXPECT_GT(collisions, 0) << "the table exercises probing past a taken slot";
}

} // namespace
