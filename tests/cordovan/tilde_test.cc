// Tilde expansion of file names.

#include "cordovan/tilde.h"
#include "cordovan/shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>

namespace {

// Runs tilde expansion and shell quoting on fixed inputs and compares the strings that come back.
// The fixture pins HOME to /home/u so that the expected paths are constants, and restores the old
// state afterwards. Results go through one helper that copies the allocated string and frees it.
// The two expansion hooks are global pointers, so a test that sets one clears it again before
// going on.
std::string take(char *s)
{
  // A null result becomes "<null>", so it fails the comparison as text instead of crashing the
  // string constructor.
  std::string r = s ? s : "<null>";
  std::free(s);
  return r;
}

class Tilde : public ::testing::Test {
 protected:
  void SetUp() override
  {
    const char *h = std::getenv("HOME");
    // Kept apart from the value, so that an unset HOME is unset again and not left as an empty
    // string.
    had_home = h != nullptr;
    if (h)
      saved = h;
    setenv("HOME", "/home/u", 1);
  }
  void TearDown() override
  {
    if (had_home)
      setenv("HOME", saved.c_str(), 1);
    else
      unsetenv("HOME");
  }
  bool had_home = false;
  std::string saved;
};

TEST_F(Tilde, ExpandsWordStartsOnly)
{
  struct passwd *root = getpwnam("root");
  ASSERT_NE(root, nullptr);
  // Copied at once, because getpwnam returns storage that a later lookup may overwrite.
  std::string root_home = root->pw_dir;
  struct Case {
    std::string in, out;
  } cases[] = {
      {"~/x", "/home/u/x"},
      {"~", "/home/u"},
      {"~root/etc", root_home + "/etc"},
      {"~root", root_home},
      {"~nosuchuser_cv/x", "~nosuchuser_cv/x"},
      {"a~b", "a~b"},
      {"x ~/y", "x /home/u/y"},
      {"~/a ~/b", "/home/u/a /home/u/b"},
      {"x\t~/y", "x\t/home/u/y"},
      {"plain text", "plain text"},
      {"", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(take(tilde_expand(c.in.c_str())), c.out) << c.in;
}

TEST_F(Tilde, WordAndHooks)
{
  EXPECT_EQ(tilde_expand_word(nullptr), nullptr);
  EXPECT_EQ(take(tilde_expand_word("no-tilde")), "no-tilde");

  // Static, since a lambda without captures is needed for a plain function pointer and it can then
  // reach only static variables.
  static int calls;
  calls = 0;
  tilde_expansion_failure_hook = [](char *user) -> char * {
    calls++;
    return std::strcmp(user, "ghost_cv") == 0 ? strdup("/haunt") : nullptr;
  };
  EXPECT_EQ(take(tilde_expand_word("~ghost_cv/x")), "/haunt/x");
  EXPECT_EQ(take(tilde_expand_word("~other_cv/x")), "~other_cv/x");
  // One call for each unknown name: a null answer from the hook leaves the word as it was.
  EXPECT_EQ(calls, 2);
  tilde_expansion_failure_hook = nullptr;

  tilde_expansion_preexpansion_hook = [](char *) -> char * { return strdup("/pre"); };
  // The root user exists, so /pre/y shows that this hook is asked before the password database.
  EXPECT_EQ(take(tilde_expand_word("~root/y")), "/pre/y");
  tilde_expansion_preexpansion_hook = nullptr;
}

TEST_F(Tilde, HomeFallsBackToThePasswordDatabase)
{
  unsetenv("HOME");
  const char *pw_home = sh_get_home_dir();
  ASSERT_NE(pw_home, nullptr);
  std::string expect = std::string(pw_home) + "/f";
  EXPECT_EQ(take(tilde_expand("~/f")), expect);
}

TEST(Shell, SingleQuote)
{
  // The quote is closed, an escaped quote added, and the quoting reopened: it, \', s.
  EXPECT_EQ(take(sh_single_quote("it's")), "'it'\\''s'");
  EXPECT_EQ(take(sh_single_quote("")), "''");
}

} // namespace
