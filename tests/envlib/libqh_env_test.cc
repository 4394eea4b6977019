// Environment overrides applied to vectors: each case gives an input vector
// and the vector that must result.  The same table runs against the shared
// library and against the relocatable object.

#include "envlib/libqh_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

struct OverrideCase {
  const char *what;
  Strings input;
  Strings expected;
};

const OverrideCase override_cases[] = {
    {"override replaces and moves to the end",
     {"PATH=/a", "QHVN_ENV_PATH=/b", "HOME=/h"},
     {"HOME=/h", "PATH=/b"}},
    {"(UNSET) removes the variable", {"A=1", "QHVN_ENV_A=(UNSET)", "B=2"}, {"B=2"}},
    {"(UNSET) of a missing variable", {"QHVN_ENV_Z=(UNSET)", "B=2"}, {"B=2"}},
    {"(UNSET) only as the whole value", {"QHVN_ENV_A=(UNSET)x"}, {"A=(UNSET)x"}},
    {"last of several overrides wins", {"QHVN_ENV_A=1", "QHVN_ENV_A=2"}, {"A=2"}},
    {"a longer name is not touched", {"AB=1", "QHVN_ENV_A=2"}, {"AB=1", "A=2"}},
    {"empty value sets the variable", {"QHVN_ENV_A="}, {"A="}},
    {"value keeps its own '='", {"QHVN_ENV_A=b=c", "A=x"}, {"A=b=c"}},
    {"overrides stand at the end in input order",
     {"QHVN_ENV_B=2", "X=1", "QHVN_ENV_A=1", "A=0", "Y=2"},
     {"X=1", "Y=2", "B=2", "A=1"}},
    {"no overrides: an equal copy", {"A=1", "B=2", "QHVN_X=3"}, {"A=1", "B=2", "QHVN_X=3"}},
    {"empty vector", {}, {}},
    // Malformed overrides name no variable: they are dropped and touch
    // nothing else.
    {"entry without '=' is dropped", {"A=1", "QHVN_ENV_FOO", "B=2"}, {"A=1", "B=2"}},
    {"bare prefix is dropped", {"QHVN_ENV_", "QHVN_ENV_A=1"}, {"A=1"}},
    {"empty name is dropped", {"=x", "QHVN_ENV_=y", "A=1"}, {"=x", "A=1"}},
    {"empty name with (UNSET) is dropped", {"=x", "QHVN_ENV_=(UNSET)"}, {"=x"}},
    {"several malformed entries", {"QHVN_ENV_A", "QHVN_ENV_=1", "QHVN_ENV_", "B=2"}, {"B=2"}},
    // An override of an override's name: the result never grows past the
    // input, in either order.
    {"override naming an override, outer first",
     {"QHVN_ENV_QHVN_ENV_B=1", "QHVN_ENV_B=2"},
     {"QHVN_ENV_B=1", "B=2"}},
    {"override naming an override, inner first",
     {"QHVN_ENV_B=2", "QHVN_ENV_QHVN_ENV_B=1"},
     {"B=2", "QHVN_ENV_B=1"}},
};

// Owns the strings of an input vector and its null-terminated pointer array.
struct Vector {
  explicit Vector(const Strings &s) : strings(s)
  {
    for (auto &str : strings)
      ptrs.push_back(str.data());
    ptrs.push_back(nullptr);
  }
  Strings strings;
  std::vector<char *> ptrs;
};

Strings to_strings(char **v)
{
  Strings out;
  for (; *v; v++)
    out.emplace_back(*v);
  return out;
}

// True when P points into one of the strings of IN (the result may hold
// only the caller's storage).
bool points_into(const Vector &in, const char *p)
{
  for (const auto &s : in.strings)
    if (p >= s.data() && p <= s.data() + s.size())
      return true;
  return false;
}

TEST(OverrideQhvnEnv, AppliesOverridesWithoutCopyingStrings)
{
  for (const auto &c : override_cases) {
    SCOPED_TRACE(c.what);
    Vector in(c.input);
    std::vector<char *> before = in.ptrs;
    char **out = override_qhvn_env(in.ptrs.data());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(to_strings(out), c.expected);
    for (char **p = out; *p; p++)
      EXPECT_TRUE(points_into(in, *p)) << *p;
    EXPECT_EQ(in.ptrs, before) << "the input vector was changed";
    EXPECT_EQ(to_strings(in.ptrs.data()), c.input);
    free(out);
  }
}

// The rewritten vector and its terminator are copied over the start of the
// caller's array; the slots after them keep what they held.
TEST(ReplaceQhvnEnv, RewritesTheStartOfTheArrayInPlace)
{
  for (const auto &c : override_cases) {
    SCOPED_TRACE(c.what);
    Vector in(c.input);
    std::vector<char *> before = in.ptrs;
    replace_qhvn_env(in.ptrs.data());
    EXPECT_EQ(to_strings(in.ptrs.data()), c.expected);
    for (size_t i = c.expected.size() + 1; i < in.ptrs.size(); i++)
      EXPECT_EQ(in.ptrs[i], before[i]) << "slot " << i;
  }
}

TEST(OverrideQhvnEnv, NullVectorGivesEmptyResult)
{
  char **out = override_qhvn_env(nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[0], nullptr);
  free(out);
  replace_qhvn_env(nullptr);
}

} // namespace
