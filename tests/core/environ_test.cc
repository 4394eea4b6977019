// The inferior's environment: the vector's growth and lookups, and the
// set/unset/show environment and path commands.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "debugger/targets/environ.h"
#include "tests/core/core_fixture.h"

// Exercises the environment record first by itself and then through the commands that edit it. The
// plain tests build a private record, change it through the setters and free it at the end. The
// command tests put an empty record in the global inferior_environ during set-up, run command
// lines, and check the result through a lookup or the captured output.
extern char **environ;

namespace {

// Copies the strings up to the null terminator, so the size counts live entries and not allocated
// slots, and the snapshot outlives later changes to the record.
std::vector<std::string> entries(environ_record *e)
{
  std::vector<std::string> v;
  for (char **p = environ_vector(e); *p != nullptr; ++p)
    v.emplace_back(*p);
  return v;
}

TEST(Environ, GrowsTenSlotsAtATimeAndMatchesWholeNames)
{
  environ_record *e = make_environ();
  EXPECT_EQ(e->allocated, 10);
  for (int i = 0; i < 10; ++i)
    set_in_environ(e, ("V" + std::to_string(i)).c_str(), "x");
  EXPECT_EQ(e->allocated, 10);
  // Ten names fill the ten initial slots without growth; the eleventh adds one step of ten, 10 to
  // 20. The terminator is evidently not counted in allocated.
  set_in_environ(e, "V10", "eleventh");
  EXPECT_EQ(e->allocated, 20);
  EXPECT_EQ(entries(e).size(), 11u);
  EXPECT_STREQ(get_in_environ(e, "V10"), "eleventh");

  set_in_environ(e, "PATH", "/bin");
  // One name is a prefix of the stored one and the other extends it; neither may match.
  EXPECT_EQ(get_in_environ(e, "PAT"), nullptr);
  EXPECT_EQ(get_in_environ(e, "PATHS"), nullptr);
  EXPECT_STREQ(get_in_environ(e, "PATH"), "/bin");
  // Replaced in place, not appended.
  set_in_environ(e, "V0", "again");
  EXPECT_EQ(entries(e)[0], "V0=again");
  EXPECT_EQ(entries(e).size(), 12u);

  unset_in_environ(e, "V1");
  unset_in_environ(e, "NOSUCH");
  // Removal closes the gap and keeps the order: 12 entries become 11, and V2 moves from index 2 to
  // index 1.
  std::vector<std::string> v = entries(e);
  EXPECT_EQ(v.size(), 11u);
  EXPECT_EQ(v[1], "V2=x");
  EXPECT_EQ(v.back(), "PATH=/bin");
  free_environ(e);
}

TEST(Environ, StartsAsACopyOfTheDebuggersOwn)
{
  setenv("KIV_ENVIRON_TEST", "copied", 1);
  environ_record *e = make_environ();
  // Set before init_environ to show that the copy replaces the old contents and is not merged with
  // them.
  set_in_environ(e, "OLD", "gone");
  init_environ(e);
  EXPECT_STREQ(get_in_environ(e, "KIV_ENVIRON_TEST"), "copied");
  EXPECT_EQ(get_in_environ(e, "OLD"), nullptr);
  int count = 0;
  while (environ[count] != nullptr)
    ++count;
  EXPECT_EQ(static_cast<int>(entries(e).size()), count);
  EXPECT_GE(e->allocated, count);
  // The copies are the environment's own.
  EXPECT_NE(environ_vector(e)[0], environ[0]);
  free_environ(e);
  unsetenv("KIV_ENVIRON_TEST");
}

class EnvironCommandTest : public I386TargetTest {
 protected:
  void SetUp() override
  {
    I386TargetTest::SetUp();
    add_prefix_cmd(
        "set", class_vars, [](char *, int) {}, "Set.", &setlist, "set ", 0, &cmdlist);
    add_prefix_cmd(
        "show", class_info, [](char *, int) {}, "Show.", &showlist, "show ", 0, &cmdlist);
    _initialize_environ();
    // Swapping in an empty record keeps the expected listings independent of the environment the
    // test is run from.
    free_environ(inferior_environ);
    inferior_environ = make_environ();
  }
};

TEST_F(EnvironCommandTest, SetSeparatesNameAndValue)
{
  // The first blank or equals sign ends the name, so "A B=c" sets A to "B=c". Blanks around the
  // separator are dropped, but those inside the value stay.
  const struct {
    const char *arg, *name, *value, *message;
  } cases[] = {
      {"FOO bar", "FOO", "bar", ""},
      {"FOO=bar", "FOO", "bar", ""},
      {"FOO = bar", "FOO", "bar", ""},
      {"FOO\t=  two words", "FOO", "two words", ""},
      {"A B=c", "A", "B=c", ""},
      {"EMPTY", "EMPTY", "", "Setting environment variable \"EMPTY\" to null value.\n"},
      {"EMPTY2=", "EMPTY2", "", "Setting environment variable \"EMPTY2\" to null value.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.arg);
    clear();
    run((std::string("set environment ") + c.arg).c_str());
    EXPECT_EQ(out(), c.message);
    const char *v = get_in_environ(inferior_environ, c.name);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, c.value);
  }
  EXPECT_EQ(error_of([] { run("set environment"); }),
            "Argument required (environment variable and value).");
  EXPECT_EQ(error_of([] { run("set environment =x"); }),
            "Argument required (environment variable to set).");
  EXPECT_EQ(error_of([] { run("set environment  =x"); }),
            "Argument required (environment variable to set).");
}

TEST_F(EnvironCommandTest, ShowUnsetAndPath)
{
  // B is set before A so that the listing shows insertion order and not sorted order.
  run("set environment B 2");
  run("set environment A 1");
  clear();
  run("show environment");
  EXPECT_EQ(out(), "B=2\nA=1\n");
  clear();
  run("show environment A");
  run("show environment C");
  EXPECT_EQ(out(), "A = 1\nEnvironment variable \"C\" not defined.\n");
  run("unset environment B");
  EXPECT_EQ(get_in_environ(inferior_environ, "B"), nullptr);
  // Without a name and not from a terminal, everything goes unasked.
  run("unset environment");
  EXPECT_EQ(environ_vector(inferior_environ)[0], nullptr);

  clear();
  // PATH is unset at this point, so the new directory stands alone. Later, "path /bin" finds /bin
  // already at the end of the list and moves it to the front without leaving a duplicate.
  run("path /opt/one");
  run("show paths");
  run("set environment PATH /usr/bin:/bin");
  run("path /opt/a:/opt/b");
  run("path /bin");
  run("show paths");
  EXPECT_EQ(out(), "Executable and object file path: /opt/one\n"
                   "Executable and object file path: /bin:/opt/a:/opt/b:/usr/bin\n");
}

} // namespace
