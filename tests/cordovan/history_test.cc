// The history list, its limit and numbering, the history file and searches.

#include "cordovan/history.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Exercises the history list and its file functions against real files. The list, its limit and
// its numbering are process-wide, so the fixture resets all three before and after each test and
// gives each one a temporary directory of its own. Tests fill the list with add, read it back
// whole with lines, and use spit and slurp to set up and compare file contents byte for byte. The
// file functions return 0 on success and an errno value on failure, which is what the tests check.
class History : public ::testing::Test {
 protected:
  void SetUp() override
  {
    clear_history();
    unstifle_history();
    history_base = 1;
    char tmpl[] = "/tmp/cv_history_XXXXXX";
    dir = mkdtemp(tmpl);
  }
  void TearDown() override
  {
    clear_history();
    unstifle_history();
    history_base = 1;
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  static void add(std::initializer_list<const char *> lines)
  {
    for (const char *l : lines)
      add_history(l);
  }
  static std::vector<std::string> lines()
  {
    std::vector<std::string> out;
    // history_get takes an entry's number, not its index: with history_base 2 and three entries
    // the loop reads numbers 2, 3 and 4.
    for (int i = 0; i < history_length; i++)
      out.push_back(history_get(history_base + i)->line);
    return out;
  }
  int count_entries() const
  {
    int n = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir))
      n += e.path().filename().string()[0] != '.';
    return n;
  }
  std::string path(const char *name) const { return dir + "/" + name; }
  static std::string slurp(const std::string &p)
  {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void spit(const std::string &p, const std::string &text)
  {
    std::ofstream(p, std::ios::binary) << text;
  }
  std::string dir;
};

using strings = std::vector<std::string>;

TEST_F(History, StiflingKeepsTheNewestAndRenumbers)
{
  stifle_history(0);
  add({"lost"});
  EXPECT_EQ(history_length, 0);

  unstifle_history();
  stifle_history(3);
  // With the limit at 3 the fourth line pushes out a. The base is still 1 before that, as the
  // entry lost under limit 0 did not move it, so it becomes 2 and the kept entries are numbers 2
  // to 4.
  add({"a", "b", "c", "d"});
  EXPECT_EQ(lines(), (strings{"b", "c", "d"}));
  EXPECT_EQ(history_base, 2);
  EXPECT_EQ(history_get(1), nullptr);
  EXPECT_STREQ(history_get(4)->line, "d");

  // Stifling a longer list keeps the numbers of the entries it keeps.
  unstifle_history();
  clear_history();
  history_base = 1;
  add({"1", "2", "3", "4", "5"});
  stifle_history(2);
  EXPECT_EQ(lines(), (strings{"4", "5"}));
  EXPECT_EQ(history_base, 4);
  EXPECT_STREQ(history_get(4)->line, "4");
  EXPECT_EQ(max_input_history, 2);
  EXPECT_TRUE(history_is_stifled());
  // Lifting the limit returns it. With no limit in force the last one comes back negated, so the
  // second call gives -2.
  EXPECT_EQ(unstifle_history(), 2);
  EXPECT_EQ(unstifle_history(), -2);
}

TEST_F(History, ListGrowsPastItsFirstAllocation)
{
  for (int i = 0; i < 500; i++)
    add_history(std::to_string(i).c_str());
  ASSERT_EQ(history_length, 500);
  EXPECT_STREQ(history_get(500)->line, "499");
  EXPECT_EQ(history_list()[500], nullptr);
  // Ten one-digit, ninety two-digit and four hundred three-digit lines make 1390 bytes;
  // terminating nulls are not counted.
  EXPECT_EQ(history_total_bytes(), 10 + 90 * 2 + 400 * 3);
}

TEST_F(History, PositionMovesWithinTheList)
{
  add({"one", "two"});
  using_history();
  EXPECT_EQ(current_history(), nullptr);
  EXPECT_STREQ(previous_history()->line, "two");
  EXPECT_STREQ(previous_history()->line, "one");
  EXPECT_EQ(previous_history(), nullptr);
  EXPECT_EQ(where_history(), 0);
  EXPECT_STREQ(next_history()->line, "two");
  EXPECT_EQ(next_history(), nullptr); // to the end position
  EXPECT_EQ(where_history(), 2);
  EXPECT_EQ(history_set_pos(3), 0);
  EXPECT_EQ(history_set_pos(1), 1);
  EXPECT_STREQ(current_history()->line, "two");
}

TEST_F(History, ReplaceAndRemoveHandBackTheOldEntry)
{
  add({"a", "b", "c"});
  // The replaced entry passes to the caller, who releases it with free_history_entry. Replacing
  // and removing take an index from 0, not a history number, so 3 is already past the end of three
  // entries.
  history_entry *old = replace_history_entry(1, "B", nullptr);
  ASSERT_NE(old, nullptr);
  EXPECT_STREQ(old->line, "b");
  free_history_entry(old);
  EXPECT_EQ(replace_history_entry(3, "x", nullptr), nullptr);
  free_history_entry(remove_history(0));
  EXPECT_EQ(remove_history(-1), nullptr);
  EXPECT_EQ(lines(), (strings{"B", "c"}));
}

TEST_F(History, StateSnapshotRestoresTheList)
{
  add({"x", "y"});
  using_history();
  history_state *saved = history_get_history_state();
  EXPECT_EQ(saved->length, 2);
  EXPECT_EQ(saved->offset, 2);
  EXPECT_EQ(saved->flags, 0);
  saved->offset = 0;
  history_set_history_state(saved);
  EXPECT_STREQ(current_history()->line, "x");
  std::free(saved);
}

TEST_F(History, SearchFindsTheRightmostBackwardAndLeftmostForward)
{
  add({"abcb"});
  using_history();
  // The result is the match's offset in the line: abcb has b at 1 and 3, and searching backward
  // takes the last of them.
  EXPECT_EQ(history_search("b", -1), 3);
  history_set_pos(0);
  EXPECT_EQ(history_search("b", 1), 1);

  add({"print x", "break main", "print y"});
  using_history();
  EXPECT_EQ(history_search("", -1), -1);
  EXPECT_EQ(history_search("x", 1), -1); // forward from the end
  EXPECT_EQ(history_search_prefix("br", -1), 0);
  EXPECT_STREQ(current_history()->line, "break main");
  EXPECT_EQ(history_search_prefix("zz", -1), -1);
  EXPECT_STREQ(current_history()->line, "break main");
  int at = where_history();
  // Returns an entry's index rather than an offset, and does not move the position. The list is
  // abcb, print x, break main, print y: from 3 it matches at once, from 2 it passes break main and
  // stops at 1.
  EXPECT_EQ(history_search_pos("print", -1, 3), 3);
  EXPECT_EQ(history_search_pos("print", -1, 2), 1);
  EXPECT_EQ(where_history(), at);
}

TEST_F(History, FileRoundTripSkipsEmptyAndUnterminatedLines)
{
  std::string f = path("h");
  spit(f, "first\n\nsecond\nthird\npartial");
  ASSERT_EQ(read_history(f.c_str()), 0);
  EXPECT_EQ(lines(), (strings{"first", "second", "third"}));

  // Empty lines count for the range but are not added.
  clear_history();
  ASSERT_EQ(read_history_range(f.c_str(), 1, 3), 0);
  EXPECT_EQ(lines(), (strings{"second"}));

  clear_history();
  add({"p 1", "b main"});
  ASSERT_EQ(write_history(f.c_str()), 0);
  EXPECT_EQ(slurp(f), "p 1\nb main\n");
  struct stat st;
  ASSERT_EQ(stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  add({"run"});
  ASSERT_EQ(append_history(1, f.c_str()), 0);
  EXPECT_EQ(slurp(f), "p 1\nb main\nrun\n");
  EXPECT_EQ(append_history(1, path("absent").c_str()), ENOENT);
  EXPECT_EQ(read_history(path("absent").c_str()), ENOENT);
}

TEST_F(History, DefaultFileIsInHome)
{
  const char *old = std::getenv("HOME");
  // Copied before setenv, which may invalidate the pointer from getenv; afterwards old only tells
  // whether HOME was set.
  std::string saved = old ? old : "";
  setenv("HOME", dir.c_str(), 1);
  add({"remembered"});
  EXPECT_EQ(write_history(nullptr), 0);
  EXPECT_EQ(slurp(path(".history")), "remembered\n");
  if (old)
    setenv("HOME", saved.c_str(), 1);
  else
    unsetenv("HOME");
}

TEST_F(History, FailedWriteLeavesTheOldFileIntact)
{
  if (geteuid() == 0)
    GTEST_SKIP() << "root ignores directory permissions";
  std::string f = path("h");
  spit(f, "old\n");
  add({"new"});
  // The file itself stays writable and only the directory refuses new names, so EACCES shows that
  // the write needs to create a file beside the old one.
  ASSERT_EQ(chmod(dir.c_str(), 0500), 0); // no new files in the directory
  int err = write_history(f.c_str());
  // Restored before any check, so that TearDown can remove the directory.
  chmod(dir.c_str(), 0700);
  EXPECT_EQ(err, EACCES);
  EXPECT_EQ(slurp(f), "old\n");
  // Nothing but the history file is left behind.
  int entries = count_entries();
  EXPECT_EQ(entries, 1);
}

TEST_F(History, WriteOverADirectoryFailsCleanly)
{
  std::string target = path("d");
  ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
  spit(target + "/inside", "kept\n");
  add({"x"});
  EXPECT_EQ(write_history(target.c_str()), EISDIR);
  EXPECT_EQ(slurp(target + "/inside"), "kept\n");
  int entries = count_entries();
  EXPECT_EQ(entries, 1); // no temporary file left behind
}

TEST_F(History, WritingThroughASymlinkKeepsTheLink)
{
  std::string target = path("real");
  std::string link = path("link");
  spit(target, "old\n");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  add({"new"});
  ASSERT_EQ(write_history(link.c_str()), 0);
  struct stat st;
  // lstat looks at the link itself; stat would follow it and could not tell a link from a plain
  // file put in its place.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(slurp(target), "new\n");
  ASSERT_EQ(history_truncate_file(link.c_str(), 0), 0);
  EXPECT_EQ(slurp(target), "");
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(History, FullDeviceIsReportedNotHidden)
{
  if (access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full";
  add({"x"});
  // The device can be opened but fails every write with ENOSPC, so a result of 0 would mean that a
  // write error went unnoticed.
  EXPECT_EQ(append_history(1, "/dev/full"), ENOSPC);
}

TEST_F(History, TruncateKeepsTheLastLines)
{
  struct Case {
    std::string before;
    int keep;
    std::string after;
  };
  const Case cases[] = {
      {"a\nb\nc\nd\n", 2, "c\nd\n"}, {"a\nb\n", 2, "a\nb\n"}, // exactly that many: untouched
      {"a\nb\n", 5, "a\nb\n"},       {"a\nb\nc\n", 1, "c\n"}, {"a\nb\nc\n", 0, ""},
  };
  std::string f = path("t");
  for (const Case &c : cases) {
    spit(f, c.before);
    EXPECT_EQ(history_truncate_file(f.c_str(), c.keep), 0) << c.before;
    EXPECT_EQ(slurp(f), c.after) << c.before << " keep " << c.keep;
  }
  EXPECT_EQ(history_truncate_file(dir.c_str(), 1), EINVAL);
  EXPECT_EQ(history_truncate_file(path("absent").c_str(), 1), ENOENT);
}

} // namespace
