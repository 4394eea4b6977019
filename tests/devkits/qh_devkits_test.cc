// Devkit tool: depends parsing, ordering, the two modes and the helpers.
#include "devkits/qh_devkits.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// A devkit list in directory order with its dependencies.
devkit_db make_db(const std::vector<std::pair<std::string, std::set<std::string>>> &kits)
{
  devkit_db db;
  for (auto &k : kits) {
    db.devkits.push_back(k.first);
    db.depends[k.first] = k.second;
  }
  // Only devkits and depends are filled above. ReorderTable expects one entry in known for each
  // devkit afterwards, so the reordering has to supply them.
  reorder_devkits(db);
  return db;
}

std::vector<std::string> order(const devkit_db &db)
{
  return {db.devkits.begin(), db.devkits.end()};
}

TEST(Devkits, ParseDepends)
{
  // Colons, blanks and newlines all separate names, and runs of them add no empty name. The result
  // is a set, so a repeated "b" counts once.
  struct {
    std::string text;
    std::set<std::string> names;
  } cases[] = {
      {"b:c\n", {"b", "c"}},
      {"  b  b\tc::d\n\n", {"b", "c", "d"}},
      {"none\n", {"none"}},
      {"", {}},
      {"last-without-newline", {"last-without-newline"}},
  };
  for (auto &c : cases) {
    std::istringstream in(c.text);
    EXPECT_EQ(parse_depends(in), c.names) << c.text;
  }
}

TEST(Devkits, ReorderTable)
{
  using kits = std::vector<std::pair<std::string, std::set<std::string>>>;
  // The first row shows that the result is not a full dependency sort: b moves behind c, but a
  // stays ahead of b although it needs b.
  struct {
    kits in;
    std::vector<std::string> out;
  } cases[] = {
      {{{"a", {"b"}}, {"b", {"c"}}, {"c", {}}}, {"a", "c", "b"}},
      {{{"c", {}}, {"b", {"c"}}, {"a", {"b"}}}, {"c", "b", "a"}},
      {{{"x", {"y", "z"}}, {"y", {}}, {"z", {}}}, {"y", "z", "x"}},
      // Missing, self and "none" dependencies never move a devkit.
      {{{"a", {"missing", "a", "none"}}, {"b", {}}}, {"a", "b"}},
      {{{"a", {"missing", "b"}}, {"b", {}}}, {"b", "a"}},
      // A cycle leaves every devkit in the list once.
      {{{"p", {"q"}}, {"q", {"p"}}}, {"p", "q"}},
  };
  for (auto &c : cases) {
    devkit_db db = make_db(c.in);
    EXPECT_EQ(order(db), c.out);
    EXPECT_EQ(db.known.size(), c.out.size());
  }
}

struct run_result {
  int status;
  std::string out, err;
};

// args[0] is the program name, as in argv, so the mode is args[1] and devkit names start at
// args[2].
run_result run(const devkit_db &db, std::vector<std::string> args)
{
  std::ostringstream out, err;
  int status = run_devkits_command(db, args, out, err);
  return {status, out.str(), err.str()};
}

TEST(Devkits, CommandTable)
{
  devkit_db db =
      make_db({{"a", {"b"}}, {"b", {"c"}}, {"c", {}}, {"none", {}}, {"d", {"none", "c"}}});
  const char *usage = "Usage: qh_devkits deps   [devkit names]\n"
                      "       qh_devkits expand <devkit names>\n";
  // "deps" prints in the order of the devkit list and not of the arguments, so "b a" prints a
  // first. Names are checked before the mode: "list x" complains about x, while "list" alone
  // complains about the mode. "none" asked for by itself expands to nothing, yet it is printed as
  // a dependency of d.
  struct {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  } cases[] = {
      {{"qh_devkits"}, 1, "", usage},
      {{"qh_devkits", "deps"}, 0, "a: b\nc:\nb: c\nnone:\nd: c none\n", ""},
      {{"qh_devkits", "deps", "b", "a"}, 0, "a: b\nb: c\n", ""},
      {{"qh_devkits", "deps", "x", "a", "y"}, 1, "", "No such devkit(s): x y\n"},
      {{"qh_devkits", "list"}, 1, "", "qh_devkits: unknown output mode: list\n"},
      {{"qh_devkits", "list", "x"}, 1, "", "No such devkit(s): x\n"},
      {{"qh_devkits", "expand"}, 0, "", ""},
      {{"qh_devkits", "expand", "a"}, 0, "a\nc\nb\n", ""},
      {{"qh_devkits", "expand", "d"}, 0, "c\nnone\nd\n", ""},
      {{"qh_devkits", "expand", "none"}, 0, "", ""},
  };
  for (auto &c : cases) {
    run_result r = run(db, c.args);
    EXPECT_EQ(r.status, c.status) << c.args.size();
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  // The usage text repeats args[0] exactly as it was typed, path included.
  EXPECT_EQ(run(db, {"./tools/qh_devkits"}).err,
            "Usage: ./tools/qh_devkits deps   [devkit names]\n"
            "       ./tools/qh_devkits expand <devkit names>\n");
}

TEST(Devkits, ExpansionFollowsLongChains)
{
  // Dependencies sorting before their dependents must still be expanded.
  // One reordering pass leaves z, y, a, b, q.
  devkit_db db = make_db({{"z", {"y"}}, {"y", {"b"}}, {"b", {"a"}}, {"a", {}}, {"q", {}}});
  EXPECT_EQ(order(db), (std::vector<std::string>{"z", "y", "a", "b", "q"}));
  // z needs y, y needs b and b needs a, so all four are printed in list order even though z and y
  // stand before what they need. q is unrelated and stays out.
  run_result r = run(db, {"qh_devkits", "expand", "z"});
  EXPECT_EQ(r.out, "z\ny\na\nb\n");
}

TEST(Devkits, StringHelpers)
{
  char a[] = "  text \t\n";
  EXPECT_STREQ(trim_blanks(a), "text");
  char b[] = "\"quoted\"", c[] = "\"", d[] = "", e[] = "half\"";
  EXPECT_STREQ(strip_double_quotes(b), "quoted");
  // A lone quote is both first and last character and must be removed only once. The two ends are
  // treated independently: half" loses its closing quote without having an opening one.
  EXPECT_STREQ(strip_double_quotes(c), "");
  EXPECT_STREQ(strip_double_quotes(d), "");
  EXPECT_STREQ(strip_double_quotes(e), "half");
  // Empty pieces are kept here, unlike in parse_depends, and an empty text gives one empty piece,
  // not none.
  EXPECT_EQ(split_at_colons("a::b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(split_at_colons(""), (std::vector<std::string>{""}));
  std::vector<std::string> list = {"x", "y"};
  char **argv = build_argument_vector("first", list);
  EXPECT_STREQ(argv[0], "first");
  EXPECT_STREQ(argv[1], "x");
  EXPECT_STREQ(argv[2], "y");
  // The vector ends in a null pointer, so two list entries plus the first argument take four
  // slots.
  EXPECT_EQ(argv[3], nullptr);
  delete[] argv;
}

// Gives each test its own temporary file and points the environment variable at it, which is how
// read_environment_config finds the file.
struct ConfigTest : ::testing::Test {
  std::string path;
  void SetUp() override
  {
    char name[] = "/tmp/qh-config-XXXXXX";
    // mkstemp replaces the X's in place, so name has to be a writable array. It also creates and
    // opens the file; the descriptor is closed because the tests reopen it by path.
    close(mkstemp(name));
    path = name;
    setenv("QHVN_QUILLHAVEN_CONFIG", path.c_str(), 1);
  }
  void TearDown() override
  {
    unlink(path.c_str());
    unsetenv("QHVN_QUILLHAVEN_CONFIG");
  }
};

TEST_F(ConfigTest, ReadsKeysValuesAndComments)
{
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is read.
  std::ofstream(path) << "# comment line\n"
                         "  KEY = \"quoted value\"  # trailing comment\n"
                         "plain=1\n"
                         "no equals sign here\n"
                         "plain=2\n"
                         "a=b=c\n"
                         "unused=last line without newline";
  std::map<std::string, std::string> config;
  EXPECT_EQ(read_environment_config(config), 1);
  // The later "plain" replaces the earlier one, and "a=b=c" splits at its first equals sign. The
  // line without an equals sign is ignored, as is the last line, which has no newline.
  EXPECT_EQ(config, (std::map<std::string, std::string>{
                        {"KEY", "quoted value"}, {"plain", "2"}, {"a", "b=c"}}));
}

TEST_F(ConfigTest, OverlongLineAndMissingFile)
{
  std::ofstream(path) << std::string(5000, 'x') << "=1\n";
  std::map<std::string, std::string> config;
  try {
    read_environment_config(config);
    ADD_FAILURE() << "no error for a line of 5000 characters";
  } catch (const qh::error &e) {
    EXPECT_EQ(std::string(e.what()), "unable to read " + path);
  }
  // A missing file is reported by returning 0, not by raising. TearDown removes the file through
  // path, so redirecting the variable leaves nothing behind.
  setenv("QHVN_QUILLHAVEN_CONFIG", "/nonexistent/config", 1);
  EXPECT_EQ(read_environment_config(config), 0);
}

TEST(Devkits, ErrorJoinsItsParts)
{
  EXPECT_STREQ(qh::error("a").what(), "a");
  EXPECT_STREQ(qh::error("a", "b").what(), "ab");
  EXPECT_STREQ(qh::error("a", "b", "c").what(), "abc");
  // The copy has to carry the joined text itself, because the temporary it came from is gone by
  // the next line.
  qh::error copy = qh::error("x", "y");
  EXPECT_STREQ(copy.what(), "xy");
}

} // namespace
