// Set/show: parsing each variable type, the errors that leave the old
// value, and the text a show command prints.

#include <climits>
#include <cstring>
#include <string>

#include "tests/support/kiv-state.h"
#include "debugger/command/cli/cli-setshow.h"

namespace {

// Each test registers settings on the fixture's own set and show lists, drives them through
// do_setshow_command and compares the variable, the error text and the printed sentence. The two
// helpers hide the calling convention: set() gives back the error, empty on success, and show()
// gives back the captured output. Variables are locals of each test, so the command entries point
// into its stack frame and must not be used after it ends. Several tests pick entries off the list
// heads, which makes the order of the entries part of the test.
class SetShow : public KivStateTest {
 protected:
  // Runs "set NAME ARG" on the entry made for VAR; returns the error.
  std::string set(cmd_entry *c, const char *arg)
  {
    // The command routine takes a writable char pointer, so the literal is copied first. A null
    // arg still reaches it as null, because some types treat "no argument" differently from an
    // empty one.
    std::string buf = arg ? arg : "";
    return error_of([&] { do_setshow_command(arg ? buf.data() : nullptr, 0, c); });
  }

  std::string show(cmd_entry *c)
  {
    // Without this, output of an earlier command would be returned together with this one's.
    clear();
    do_setshow_command(nullptr, 0, c);
    return out();
  }

  cmd_entry *set_list_ = nullptr;
  cmd_entry *show_list_ = nullptr;
};

TEST_F(SetShow, BooleanWords)
{
  // A unique start is not required: "o" is also the start of "off" but counts as on. Trailing
  // blanks are ignored, letters must be lower case, and a word longer than the keyword, such as
  // "onn", fails.
  struct {
    const char *arg;
    int value; // -1: an error
  } cases[] = {
      {nullptr, 1},  {"", 1},        {"on", 1},     {"o", 1},    {"1", 1},   {"yes", 1},
      {"enable", 1}, {"en", 1},      {"on  \t", 1}, {"off", 0},  {"of", 0},  {"0", 0},
      {"no", 0},     {"disable", 0}, {"maybe", -1}, {"onn", -1}, {"ON", -1},
  };
  for (const auto &c : cases) {
    // The error branch prints c.arg without a null check, so a row with -1 must have text. The
    // null row expects 1 and takes the other branch.
    if (c.value < 0)
      EXPECT_EQ(error_of([&] { parse_binary_operation(c.arg); }), "\"on\" or \"off\" expected.")
          << c.arg;
    else
      EXPECT_EQ(parse_binary_operation(c.arg), c.value) << (c.arg ? c.arg : "(none)");
  }
}

TEST_F(SetShow, AutoBooleanWords)
{
  // Unlike the plain boolean, a missing or empty argument is an error here. "-1" means auto, but
  // its first character alone does not. The -1 marker needs the AUTO_BOOLEAN_ values to be
  // non-negative, or a good row would be tested as an error.
  struct {
    const char *arg;
    int value; // -1: an error
  } cases[] = {
      {"on", AUTO_BOOLEAN_TRUE},
      {"yes", AUTO_BOOLEAN_TRUE},
      {"off", AUTO_BOOLEAN_FALSE},
      {"disable\n", AUTO_BOOLEAN_FALSE},
      {"auto", AUTO_BOOLEAN_AUTO},
      {"a", AUTO_BOOLEAN_AUTO},
      {"-1", AUTO_BOOLEAN_AUTO},
      {"-", -1},
      {"", -1},
      {nullptr, -1},
      {"sometimes", -1},
      {"on off", -1},
  };
  for (const auto &c : cases) {
    if (c.value < 0)
      EXPECT_EQ(error_of([&] { parse_auto_binary_operation(c.arg); }),
                "\"on\", \"off\" or \"auto\" expected.")
          << (c.arg ? c.arg : "(none)");
    else
      EXPECT_EQ(parse_auto_binary_operation(c.arg), c.value) << c.arg;
  }
}

TEST_F(SetShow, IntegerTypes)
{
  unsigned int u = 7;
  int i = 7;
  int z = 7;
  add_setshow_uinteger_cmd("u", class_support, &u, "Set u.", "Show u.", nullptr, nullptr, nullptr,
                           nullptr, &set_list_, &show_list_);
  // The list has one entry at this point, so its head is u.
  cmd_entry *setu = set_list_;
  cmd_entry *showu = show_list_;
  cmd_entry *seti = add_set_cmd("i", class_support, var_integer, &i, "Set i.", &set_list_);
  cmd_entry *showi = deprecated_add_show_from_set(seti, &show_list_);
  add_setshow_zinteger_cmd("z", class_support, &z, "Set z.", "Show z.", nullptr, nullptr, nullptr,
                           nullptr, &set_list_, &show_list_);
  // The entries stand in name order, not in order of adding: i, u, z. That makes z the third, and
  // renaming a setting here would move it; the assertion below catches that for the set list.
  cmd_entry *setz = set_list_->next->next;
  cmd_entry *showz = show_list_->next->next;
  ASSERT_STREQ(setz->name, "z");

  EXPECT_EQ(set(setu, "0"), "");
  // Zero stands for "no limit" and is stored as the largest value of the type, which show turns
  // back into a word. The sentence itself comes from the show text: "Show u." gives "U is ...".
  EXPECT_EQ(u, UINT_MAX);
  EXPECT_EQ(show(showu), "U is unlimited.\n");
  EXPECT_EQ(set(setu, "0x20"), "");
  EXPECT_EQ(show(showu), "U is 32.\n");
  EXPECT_EQ(set(setu, nullptr), "Argument required (integer to set it to.).");
  EXPECT_EQ(u, 32u);

  EXPECT_EQ(set(seti, "0"), "");
  EXPECT_EQ(i, INT_MAX);
  EXPECT_EQ(show(showi), "I is unlimited.\n");
  // The refused value is printed as unsigned 32 bits, so -1 reads 4294967295.
  EXPECT_EQ(set(seti, "-1"), "integer 4294967295 out of range");
  // INT_MAX is the stored form of unlimited, so it cannot be typed as a number; 2147483646 is the
  // largest accepted.
  EXPECT_EQ(set(seti, "2147483647"), "integer 2147483647 out of range");
  EXPECT_EQ(set(seti, "2147483646"), "");
  EXPECT_EQ(show(showi), "I is 2147483646.\n");

  // For this type zero is an ordinary value, with no unlimited meaning.
  EXPECT_EQ(set(setz, "0"), "");
  EXPECT_EQ(show(showz), "Z is 0.\n");
  EXPECT_EQ(set(setz, "-2"), "");
  // The variable holds -2, but show prints it as unsigned: 4294967296 - 2 = 4294967294.
  EXPECT_EQ(show(showz), "Z is 4294967294.\n");
  EXPECT_EQ(set(setz, "1 + 1"), "Invalid number \"1 + 1\".");
  EXPECT_EQ(z, -2);
}

// A value that does not fit the variable is refused instead of wrapping
// into it, and the variable keeps its value.
TEST_F(SetShow, IntegerValuesOutOfRange)
{
  unsigned int u = 7;
  int i = 7;
  int z = 7;
  cmd_entry *setu = add_set_cmd("u", class_support, var_uinteger, &u, "Set u.", &set_list_);
  cmd_entry *seti = add_set_cmd("i", class_support, var_integer, &i, "Set i.", &set_list_);
  cmd_entry *setz = add_set_cmd("z", class_support, var_zinteger, &z, "Set z.", &set_list_);
  // Several rows would look valid if cut to 32 bits: 4294967297 would become 1 and 4294967298
  // would become 2. In the messages, a negative number that fits 32 bits may appear unsigned
  // (-2147483648 on i), while one beyond them keeps its sign.
  struct {
    cmd_entry *c;
    const char *arg;
    const char *error; // "" when accepted
    long long stored;  // the variable afterwards
  } cases[] = {
      {setu, "4294967296", "integer 4294967296 out of range", 7},
      {setu, "4294967297", "integer 4294967297 out of range", 7},
      {setu, "-1", "integer -1 out of range", 7},
      {setu, "4294967295", "", UINT_MAX},
      {setu, "4294967294", "", 4294967294u},
      {seti, "4294967297", "integer 4294967297 out of range", 7},
      {seti, "-4294967295", "integer -4294967295 out of range", 7},
      {seti, "-2147483648", "integer 2147483648 out of range", 7},
      {seti, "2147483646", "", 2147483646},
      {setz, "4294967298", "integer 4294967298 out of range", 7},
      {setz, "2147483648", "integer 2147483648 out of range", 7},
      {setz, "-2147483649", "integer -2147483649 out of range", 7},
      {setz, "2147483647", "", INT_MAX},
      {setz, "-2147483648", "", INT_MIN},
  };
  for (const auto &c : cases) {
    // Every row starts from 7, so a stored 7 proves that the refused value left no trace and that
    // no earlier row leaked in.
    u = 7;
    i = 7;
    z = 7;
    EXPECT_EQ(set(c.c, c.arg), c.error) << c.c->name << " " << c.arg;
    // The cast makes the whole expression long long. Without it, i and z would be converted to
    // unsigned and INT_MIN would compare as 2147483648.
    long long now = c.c == setu ? (long long)u : c.c == seti ? i : z;
    EXPECT_EQ(now, c.stored) << c.c->name << " " << c.arg;
  }
}

TEST_F(SetShow, StringsAndFilenames)
{
  char *s = nullptr;
  char *f = nullptr;
  char *raw = nullptr;
  add_setshow_string_cmd("s", class_support, &s, "Set s.", "Show s.", nullptr, nullptr, nullptr,
                         nullptr, &set_list_, &show_list_);
  cmd_entry *sets = set_list_;
  cmd_entry *shows = show_list_;
  add_setshow_filename_cmd("f", class_support, &f, "Set f.", "Show f.", nullptr, nullptr, nullptr,
                           nullptr, &set_list_, &show_list_);
  // f sorts before s, so the new entry has become the head of both lists; sets and shows had to be
  // read before this.
  cmd_entry *setf = set_list_;
  cmd_entry *showf = show_list_;
  cmd_entry *setr =
      add_set_cmd("r", class_support, var_string_noescape, &raw, "Set r.", &set_list_);
  cmd_entry *showr = deprecated_add_show_from_set(setr, &show_list_);

  // A setting with no value yet shows as two quotes.
  EXPECT_EQ(show(shows), "S is \"\".\n");

  // Escapes are resolved when the value is stored: octal \101 becomes "A", \000 ends the string
  // early, a backslash before a newline joins the lines, and a lone one at the end is dropped. No
  // argument stores an empty string.
  struct {
    const char *arg;
    const char *stored;
  } cases[] = {
      {"plain", "plain"},      {"ends in backslash\\", "ends in backslash"},
      {"\\101\\102", "AB"},    {"tab\\tx", "tab\tx"},
      {"cut\\000here", "cut"}, {"line\\\njoined", "linejoined"},
      {nullptr, ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(set(sets, c.arg), "");
    EXPECT_STREQ(s, c.stored) << (c.arg ? c.arg : "(none)");
  }
  set(sets, "say \"hi\"\\001");
  // Show reverses the escaping: quotes get a backslash and the byte 1 comes out as \001.
  EXPECT_EQ(show(shows), "S is \"say \\\"hi\\\"\\001\".\n");

  // The noescape type keeps the backslash and the "t" as two characters, and show does not double
  // the backslash.
  EXPECT_EQ(set(setr, "keep \\t as typed"), "");
  EXPECT_EQ(show(showr), "R is \"keep \\t as typed\".\n");

  EXPECT_EQ(set(setf, nullptr), "Argument required (filename to set it to.).");
  EXPECT_EQ(set(setf, "/abs/name"), "");
  EXPECT_EQ(show(showf), "F is \"/abs/name\".\n");
  // A known HOME makes the result of the tilde expansion predictable.
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(set(setf, "~/x"), "");
  EXPECT_STREQ(f, "/home/someone/x");
}

TEST_F(SetShow, EnumKeywords)
{
  // The null pointer ends the keyword list.
  static const char *const kinds[] = {"intel", "att", "attic", nullptr};
  const char *kind = kinds[0];
  cmd_entry *c =
      add_set_enum_cmd("flavor", class_support, kinds, &kind, "Set the flavor.", &set_list_);
  cmd_entry *sh = deprecated_add_show_from_set(c, &show_list_);

  // The rows depend on their order: the three errors expect the "attic" that the third row stored.
  // "at" begins both att and attic and matches neither exactly, so it is ambiguous.
  struct {
    const char *arg;
    const char *error;
    const char *stored;
  } cases[] = {
      {"in", "", "intel"},
      {"att", "", "att"}, // itself a keyword, though attic shares it
      {"atti", "", "attic"},
      {"at", "Ambiguous item \"at\".", "attic"},
      {"x y", "Undefined item: \"x y\".", "attic"},
      {nullptr, "Requires an argument. Valid arguments are intel, att, attic.", "attic"},
  };
  for (const auto &k : cases) {
    EXPECT_EQ(set(c, k.arg), k.error) << (k.arg ? k.arg : "(none)");
    EXPECT_STREQ(kind, k.stored) << (k.arg ? k.arg : "(none)");
  }
  EXPECT_EQ(show(sh), "The flavor is \"attic\".\n");
}

TEST_F(SetShow, AutoBooleanShowAndTheEntryRoutineRunsAfterASet)
{
  // Static, so that the lambda can count without a capture and still convert to a plain function
  // pointer. It is reset because a static survives a repeated run of the test.
  static int reactions;
  reactions = 0;
  enum auto_boolean v = AUTO_BOOLEAN_AUTO;
  add_setshow_auto_boolean_cmd(
      "probe", class_support, &v, "Set probing.", "Show probing.",
      "Auto means decide by the target.", nullptr, [](char *, int, cmd_entry *) { reactions++; },
      nullptr, &set_list_, &show_list_);
  EXPECT_EQ(show(show_list_), "Probing is auto.\n");
  EXPECT_EQ(set(set_list_, "off"), "");
  // One set and one show have run by now, so a count of 1 means that show did not call the
  // routine.
  EXPECT_EQ(reactions, 1);
  EXPECT_EQ(show(show_list_), "Probing is off.\n");
  // A rejected value keeps the old one and skips the routine.
  EXPECT_NE(set(set_list_, "perhaps"), "");
  EXPECT_EQ(v, AUTO_BOOLEAN_FALSE);
  EXPECT_EQ(reactions, 1);
  EXPECT_STREQ(set_list_->doc, "Set probing.\nAuto means decide by the target.");
}

TEST_F(SetShow, ShowListNamesNestedPrefixes)
{
  int a = 1;
  int b = 0;
  cmd_entry *sub_set = nullptr;
  cmd_entry *sub_show = nullptr;
  // Entries added to sub_show become "show print ..." commands, reached through the print prefix.
  add_prefix_cmd("print", class_support, nullptr, "Generic printing.", &sub_show, "show print ", 0,
                 &show_list_);
  add_setshow_boolean_cmd("pretty", class_support, &b, "Set pretty.", "Show pretty printing.",
                          nullptr, nullptr, nullptr, nullptr, &sub_set, &sub_show);
  add_setshow_boolean_cmd("confirm", class_support, &a, "Set confirm.", "Show confirmation.",
                          nullptr, nullptr, nullptr, nullptr, &set_list_, &show_list_);
  clear();
  // The listing goes down into the prefix and puts its name before the setting. "confirm" comes
  // first by name, although it was added last.
  cmd_show_list(show_list_, 0, "");
  EXPECT_EQ(out(), "confirm:  Confirmation is on.\n"
                   "print pretty:  Pretty printing is off.\n");
}

} // namespace
