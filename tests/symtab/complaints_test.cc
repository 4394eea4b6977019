// Complaints: counting per distinct complaint, the printing limit, and
// the explained series the symbol readers print while a file is read.

#include <string>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/symbols/complaints.h"
#include "tests/support/kiv-state.h"

namespace {

// Checks what reaches the user and what is merely counted when complaints are raised through
// symfile_complaints or a private category. Printing depends on the globals max_complaints and
// info_verbose and on the mode given to clear_complaints, so the fixture saves the two globals and
// puts them back afterwards. A case clears both the complaint state and the captured output,
// raises complaints, then compares the captured text and the counts.
class ComplaintsTest : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    saved_limit_ = max_complaints;
    saved_verbose_ = info_verbose;
    info_verbose = 0;
    clear_complaints(&symfile_complaints, 0, 0);
    clear();
  }
  void TearDown() override
  {
    clear_complaints(&symfile_complaints, 0, 0);
    max_complaints = saved_limit_;
    info_verbose = saved_verbose_;
    KivStateTest::TearDown();
  }

  // Raises the complaint of one call site with ARG.
  static void raise_bad_entry(int arg) { complaint(&symfile_complaints, "bad entry %d", arg); }
  static void raise_other() { complaint(&symfile_complaints, "other oddity"); }

  int saved_limit_ = 0;
  int saved_verbose_ = 0;
};

TEST_F(ComplaintsTest, TheLimitCountsPerComplaintBetweenClears)
{
  // The limit cuts off printing, not counting: with limit 2 and five complaints, two lines appear
  // and the count is 5. Zero prints nothing, and -1 lifts the limit, so seven out of seven are
  // printed.
  struct {
    int limit;
    int raised;
    int printed;
  } cases[] = {{0, 3, 0}, {2, 5, 2}, {5, 5, 5}, {-1, 7, 7}};
  for (const auto &c : cases) {
    max_complaints = c.limit;
    clear_complaints(&symfile_complaints, 0, 0);
    clear();
    for (int i = 0; i < c.raised; i++)
      raise_bad_entry(i);
    std::string printed = err();
    int lines = 0;
    for (size_t pos = printed.find("During symbol reading, bad entry"); pos != std::string::npos;
         pos = printed.find("During symbol reading, bad entry", pos + 1))
      lines++;
    EXPECT_EQ(lines, c.printed) << "limit " << c.limit;
    // Counted whether printed or not.
    EXPECT_EQ(complaint_count(&symfile_complaints, "bad entry %d"), c.raised);
  }
  // After a clear the same site may print again.
  max_complaints = 2;
  clear_complaints(&symfile_complaints, 0, 0);
  clear();
  raise_bad_entry(1);
  EXPECT_EQ(err(), "During symbol reading, bad entry 1.\n");
}

TEST_F(ComplaintsTest, SameTextFromAnotherCallSiteCountsApart)
{
  max_complaints = 1;
  // Complaints are told apart by the address of the format, not by its text. Two named arrays are
  // sure to have different addresses, whereas equal literals may be merged into one. With a limit
  // of 1, "b" is held back and "c" still prints.
  static const char first_site[] = "odd %s";
  static const char second_site[] = "odd %s";
  complaint(&symfile_complaints, first_site, "a");
  complaint(&symfile_complaints, first_site, "b");
  complaint(&symfile_complaints, second_site, "c");
  EXPECT_EQ(err(), "During symbol reading, odd a.\nDuring symbol reading, odd c.\n");
}

TEST_F(ComplaintsTest, SeriesWhileReadingAFile)
{
  max_complaints = 10;
  struct {
    int less_verbose, noisy, verbose;
    // The first complaint of a terse series carries the prefix and the next is appended after the
    // dots. In noisy or verbose mode the prefix is left out, as {1, 1, 0} and {0, 0, 1} show.
    const char *printed;
  } cases[] = {
      {0, 0, 0, "During symbol reading, bad entry 1.\nDuring symbol reading, other oddity.\n"},
      {1, 0, 0, "During symbol reading...bad entry 1...other oddity...\n"},
      {1, 1, 0, "bad entry 1...other oddity...\n"},
      {0, 0, 1, "bad entry 1...other oddity...\n"},
  };
  for (const auto &c : cases) {
    info_verbose = c.verbose;
    clear_complaints(&symfile_complaints, c.less_verbose, c.noisy);
    clear();
    raise_bad_entry(1);
    raise_other();
    // The clear at the end of reading closes an open series with one
    // newline.
    clear_complaints(&symfile_complaints, 0, c.noisy);
    // Both streams are joined, error text first, so the check does not depend on which of them
    // gets the closing newline.
    std::string all = err() + out();
    EXPECT_EQ(all, c.printed) << c.less_verbose << c.noisy << c.verbose;
    info_verbose = 0;
  }
  // With no series open a clear prints nothing.
  clear();
  clear_complaints(&symfile_complaints, 0, 0);
  EXPECT_EQ(err(), "");
}

TEST_F(ComplaintsTest, ACategoryWithoutExplanationsWarns)
{
  // A null category is legal: the first complaint creates it through the pointer passed in. It has
  // no explanations for a series, so the message comes out as an ordinary warning.
  complaints *mine = nullptr;
  max_complaints = 1;
  complaint(&mine, "plain %d", 7);
  ASSERT_NE(mine, nullptr);
  EXPECT_NE(err().find("warning: plain 7"), std::string::npos) << err();
  EXPECT_EQ(complaint_count(&mine, "plain %d"), 1);
  clear();
  // The limit of 1 is already used up for "plain %d", but this format has a count of its own and
  // still prints, with the file and line in front.
  internal_complaint(&mine, "reader.c", 42, "broken %s", "thing");
  EXPECT_NE(err().find("reader.c:42"), std::string::npos) << err();
  EXPECT_NE(err().find("broken thing"), std::string::npos) << err();
}

} // namespace
