// Source files: the path search, finding a symtab's file through the
// source path and its compilation directory, the line-offset table,
// listing with its rendering of control characters and its errors, and
// the forward and reverse searches.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "debugger/command/arch-utils.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/targets/arch/i386/i386-linux-tdep.h"
#include "debugger/targets/arch/i386/i386-tdep.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/command/osabi.h"
#include "debugger/symbols/source.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-out.h"
#include "tests/symtab/symbuild_fixture.h"

namespace {

class SourceTest : public SymbuildTest {
 protected:
  // The builtin types of the i386, as at start-up: a search stores the
  // line it found in $_ as an int.
  static void SetUpTestSuite() { start_i386_architecture(); }

  void SetUp() override
  {
    SymbuildTest::SetUp();
    char tmpl[] = "/tmp/kiv-source-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    mkdir((dir_ + "/src").c_str(), 0755);
    init_source_path();
    clear_current_source_symtab_and_line();
    init_last_source_visited();
  }

  void TearDown() override
  {
    clear_current_source_symtab_and_line();
    init_last_source_visited();
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    SymbuildTest::TearDown();
  }

  void write_file(const std::string &rel, const std::string &text)
  {
    std::ofstream(dir_ + "/" + rel, std::ios::binary) << text;
  }

  // A symtab for FILENAME compiled in DIRNAME (null: none).
  symtab *make_symtab(const char *filename, const char *dirname)
  {
    start_symtab(const_cast<char *>(filename), const_cast<char *>(dirname), 0x1000);
    record_lines({{1, 0x1000}, {2, 0x1010}});
    symtab *s = end_symtab(0x1100, objf_, 0);
    EXPECT_NE(s, nullptr);
    return s;
  }

  std::string listing(symtab *s, int line, int stop, int noerror = 0)
  {
    clear();
    std::string error = error_of([&] { print_source_lines(s, line, stop, noerror); });
    return error.empty() ? out() : "error: " + error;
  }

  std::string dir_;
};

TEST_F(SourceTest, OpenpSearchesThePathOnlyWhereAllowed)
{
  write_file("src/a.c", "int a;\n");
  std::string path = "/nonexistent:" + dir_ + "/src";
  const struct {
    const char *name;
    int opts;
    bool found;
  } cases[] = {
      {"a.c", 0, true},
      {"./a.c", 0, true}, // leading "./" dropped for the search
      {"sub/a.c", OPF_TRY_CWD_FIRST, false},
      {"x/a.c", OPF_TRY_CWD_FIRST | OPF_SEARCH_IN_PATH, false},
      {"missing.c", OPF_SEARCH_IN_PATH, false},
  };
  for (const auto &c : cases) {
    char *full = (char *)"unset";
    int fd = openp(path.c_str(), c.opts, c.name, O_RDONLY, 0, &full);
    EXPECT_EQ(fd >= 0, c.found) << c.name;
    if (fd >= 0) {
      EXPECT_EQ(std::string(full), dir_ + "/src/a.c") << c.name;
      close(fd);
      xfree(full);
    } else
      EXPECT_EQ(full, nullptr) << c.name;
  }
  // An absolute name is tried as it stands; a directory is no file.
  int fd = openp(path.c_str(), 0, (dir_ + "/src/a.c").c_str(), O_RDONLY, 0, nullptr);
  EXPECT_GE(fd, 0);
  close(fd);
  EXPECT_LT(openp(dir_.c_str(), 0, "src", O_RDONLY, 0, nullptr), 0);
}

TEST_F(SourceTest, CompilationDirectoryStandsForCdir)
{
  write_file("src/prog.c", "one\n");
  symtab *s = make_symtab("prog.c", (dir_ + "/src").c_str());
  ASSERT_NE(s, nullptr);
  // Default path "$cdir:$cwd": found in the compilation directory.
  char *full = symtab_to_fullname(s);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(std::string(full), dir_ + "/src/prog.c");
  // "$cdirx" is no "$cdir" element.
  xfree(source_path);
  source_path = xstrdup("$cdirx:/nonexistent");
  forget_cached_source_info();
  EXPECT_EQ(symtab_to_fullname(s), nullptr);
  // A name with a directory part falls back to its base name.
  source_path = xstrdup((dir_ + "/src").c_str());
  symtab *t = make_symtab("/elsewhere/prog.c", nullptr);
  full = symtab_to_fullname(t);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(std::string(full), dir_ + "/src/prog.c");
}

TEST_F(SourceTest, LineOffsetTable)
{
  const struct {
    const char *text;
    std::vector<int> starts;
  } cases[] = {
      {"a\nbb\nc\n", {0, 2, 5}}, // a final newline starts no line
      {"a\nbb\nc", {0, 2, 5}},
      {"", {0}}, // an empty file has one line
      {"\n\n", {0, 1}},
  };
  for (const auto &c : cases) {
    write_file("src/t.c", c.text);
    symtab *s = make_symtab("t.c", (dir_ + "/src").c_str());
    int fd = open_source_file(s);
    ASSERT_GE(fd, 0);
    find_source_lines(s, fd);
    close(fd);
    EXPECT_EQ(std::vector<int>(s->line_charpos, s->line_charpos + s->nlines), c.starts) << c.text;
  }
}

TEST_F(SourceTest, ListingShowsControlCharactersAndChecksTheRange)
{
  write_file("src/prog.c", "first\n\tsecond\x0c\nthird\x7f\r\nfourth");
  symtab *s = make_symtab("prog.c", (dir_ + "/src").c_str());
  EXPECT_EQ(listing(s, 1, 5), "1\tfirst\n2\t\tsecond^L\n3\tthird^?\r\n4\tfourth");
  EXPECT_EQ(get_first_line_listed(), 1);
  symtab_and_line cur = get_current_source_symtab_and_line();
  EXPECT_EQ(cur.symtab, s);
  EXPECT_EQ(cur.line, 5);
  EXPECT_EQ(listing(s, 2, 3), "2\t\tsecond^L\n");
  EXPECT_EQ(listing(s, 5, 6), "error: Line number 5 out of range; prog.c has 4 lines.");
  EXPECT_EQ(listing(s, 0, 2), "error: Line number 0 out of range; prog.c has 4 lines.");
}

TEST_F(SourceTest, MissingFileReportsTheSystemErrorOnce)
{
  symtab *s = make_symtab("gone.c", (dir_ + "/src").c_str());
  EXPECT_EQ(listing(s, 3, 5), "\tin gone.c\n");
  EXPECT_EQ(err(), "3\tgone.c: No such file or directory.\n");
  EXPECT_EQ(listing(s, 7, 9), "7\tin gone.c\n");
  EXPECT_EQ(err(), "");
}

TEST_F(SourceTest, SearchesStartNextToTheLastListedLine)
{
  write_file("src/prog.c", "alpha\nbeta\ngamma\nalpha two\ndelta\n");
  symtab *s = make_symtab("prog.c", (dir_ + "/src").c_str());
  select_source_symtab(s);
  listing(s, 1, 2);
  auto search = [&](const char *cmd, const char *re) {
    clear();
    std::string line = std::string(cmd) + " " + re;
    std::string error = error_of([&] { execute_command(line.data(), 0); });
    return error.empty() ? out() : "error: " + error;
  };
  _initialize_source();
  EXPECT_EQ(search("forward-search", "alpha"), "4\talpha two\n");
  EXPECT_EQ(search("search", "^de"), "5\tdelta\n");
  // After the last line there is nothing further.
  EXPECT_EQ(search("forward-search", "a"), "error: Expression not found");
  EXPECT_EQ(search("reverse-search", "^al"), "4\talpha two\n");
  EXPECT_EQ(search("reverse-search", "^al"), "1\talpha\n");
  EXPECT_EQ(search("reverse-search", "zzz"), "error: Expression not found");
  listing(s, 3, 4);
  EXPECT_EQ(search("reverse-search", "zzz"), "Expression not found\n");
  EXPECT_EQ(search("forward-search", "a\\("), "error: Unmatched ( or \\(");
}

} // namespace
