// The command table: ordering, replacement and removal of entries, word
// lookup with abbreviations, prefixes, aliases and their errors,
// deprecation warnings, help listings and completion.

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/kiv-state.h"

namespace {

std::vector<std::string> called;

void record_a(char *args, int)
{
  called.push_back(std::string("a:") + (args ? args : "(none)"));
}

void record_b(char *args, int)
{
  called.push_back(std::string("b:") + (args ? args : "(none)"));
}

std::vector<std::string> names(cmd_entry *list)
{
  std::vector<std::string> v;
  for (cmd_entry *c = list; c != nullptr; c = c->next)
    v.push_back(c->name);
  return v;
}

// Looks TEXT up in LIST; returns the entry and what is left of the text.
std::pair<cmd_entry *, std::string> lookup(const char *text, cmd_entry *list, int allow_unknown = 0,
                                           const char *cmdtype = "")
{
  std::string buf(text);
  char *p = buf.data();
  cmd_entry *c = lookup_cmd(&p, list, cmdtype, allow_unknown, 1);
  return {c, std::string(p)};
}

class CommandTable : public KivStateTest {
 protected:
  void SetUp() override
  {
    KivStateTest::SetUp();
    called.clear();
    sub_ = nullptr;
    add_com("inferior", class_run, record_a, "Select an inferior.");
    info_ = add_prefix_cmd("info", class_info, record_a, "Generic command for showing things.",
                           &sub_, "info ", 0, &cmdlist);
    add_cmd("frame", class_stack, record_b, "All about the frame.", &sub_);
    add_cmd("functions", class_stack, record_b, "All function names.", &sub_);
    add_com("print", class_vars, record_a, "Print value of expression.");
    add_com("printf", class_vars, record_b, "Formatted output.");
    add_com_alias("p", "print", class_vars, 1);
  }

  cmd_entry *sub_ = nullptr;
  cmd_entry *info_ = nullptr;
};

TEST_F(CommandTable, EntriesStaySortedAndReplaceTheirNamesakes)
{
  cmd_entry *list = nullptr;
  for (const char *n : {"m", "b", "x", "a", "b", "n"})
    add_cmd(n, class_run, record_a, "Doc.", &list);
  EXPECT_EQ(names(list), (std::vector<std::string>{"a", "b", "m", "n", "x"}));
  cmd_entry *b2 = add_cmd("b", class_run, record_b, "New doc.", &list);
  EXPECT_EQ(names(list), (std::vector<std::string>{"a", "b", "m", "n", "x"}));
  EXPECT_EQ(lookup("b", list).first, b2);
  delete_cmd("m", &list);
  delete_cmd("a", &list);
  EXPECT_EQ(names(list), (std::vector<std::string>{"b", "n", "x"}));
}

// Entries added in any order, replaced and removed, and the list's head
// reset by its owner (as init_cmd_lists does) with entries added after:
// the list always holds the model's names in order.
TEST_F(CommandTable, ListOrderHoldsThroughReplacementsRemovalsAndResets)
{
  std::vector<std::string> pool;
  for (int i = 0; i < 300; i++)
    pool.push_back("cmd" + std::to_string((i * 7919) % 300));
  cmd_entry *list = nullptr;
  std::set<std::string> model;
  unsigned seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % 1000;
  };
  for (int round = 0; round < 3; round++) {
    for (int step = 0; step < 600; step++) {
      const std::string &name = pool[next() % pool.size()];
      if (next() % 4 == 0) {
        delete_cmd(name.c_str(), &list);
        model.erase(name);
      } else {
        cmd_entry *c = add_cmd(name.c_str(), class_run, record_a, "Doc.", &list);
        ASSERT_EQ(lookup(name.c_str(), list).first, c) << name;
        model.insert(name);
      }
      if (step % 50 == 0) {
        ASSERT_EQ(names(list), std::vector<std::string>(model.begin(), model.end()));
      }
    }
    ASSERT_EQ(names(list), std::vector<std::string>(model.begin(), model.end()));
    // The owner drops the whole list and starts again.
    list = nullptr;
    model.clear();
    add_cmd("m", class_run, record_a, "Doc.", &list);
    add_cmd("a", class_run, record_a, "Doc.", &list);
    model = {"a", "m"};
    ASSERT_EQ(names(list), (std::vector<std::string>{"a", "m"}));
  }
}

TEST_F(CommandTable, WordLookup)
{
  struct {
    const char *text;
    const char *found; // name of the entry, or null for none
    const char *rest;
  } cases[] = {
      {"print 1 + 2", "print", "1 + 2"},
      {"  print", "print", ""},
      {"print", "print", ""}, // an exact name wins over printf
      {"pri x", nullptr, ""}, // print and printf: ambiguous
      {"printf \"%d\"", "printf", "\"%d\""},
      {"p x", "print", "x"},       // alias
      {"PRINT x", "print", "x"},   // lower-case retry
      {"Info frame", "frame", ""}, // into the prefix's list
      {"info fr", "frame", ""},
      {"i", nullptr, ""}, // info and inferior: ambiguous
  };
  for (const auto &c : cases) {
    std::string buf(c.text);
    char *p = buf.data();
    cmd_entry *result_list = nullptr;
    cmd_entry *found = lookup_cmd_1(&p, cmdlist, &result_list, 1);
    if (c.found == nullptr) {
      EXPECT_EQ(found, CMD_LIST_AMBIGUOUS) << c.text;
      continue;
    }
    ASSERT_NE(found, nullptr) << c.text;
    ASSERT_NE(found, CMD_LIST_AMBIGUOUS) << c.text;
    EXPECT_STREQ(found->name, c.found) << c.text;
    std::string rest(p);
    rest.erase(0, rest.find_first_not_of(" \t"));
    EXPECT_EQ(rest, c.rest) << c.text;
  }
}

// The walk stops at the first name above the word; a word below, between
// or above every name, or one that runs past its neighbours, finds nothing.
TEST_F(CommandTable, WordsBetweenTheNamesFindNothing)
{
  for (const char *text : {"h", "j", "pa", "prints", "printfs", "zz", "info fu2", "info g"}) {
    std::string buf(text);
    char *p = buf.data();
    cmd_entry *found = lookup_cmd_1(&p, cmdlist, nullptr, 1);
    if (std::string(text).rfind("info ", 0) == 0)
      EXPECT_EQ(found, info_) << text; // the prefix itself, its word unknown
    else
      EXPECT_EQ(found, nullptr) << text;
  }
}

TEST_F(CommandTable, ResultListNamesWhereTheWordWasFound)
{
  std::string buf = "info fr";
  char *p = buf.data();
  cmd_entry *result_list = info_;
  lookup_cmd_1(&p, cmdlist, &result_list, 1);
  EXPECT_EQ(result_list, info_);

  buf = "info f"; // frame and functions
  p = buf.data();
  result_list = nullptr;
  EXPECT_EQ(lookup_cmd_1(&p, cmdlist, &result_list, 1), CMD_LIST_AMBIGUOUS);
  EXPECT_EQ(result_list, info_);
  EXPECT_STREQ(p, "f");

  buf = "print";
  p = buf.data();
  result_list = info_;
  lookup_cmd_1(&p, cmdlist, &result_list, 1);
  EXPECT_EQ(result_list, nullptr);
}

TEST_F(CommandTable, LookupErrors)
{
  struct {
    const char *text;
    const char *message;
  } cases[] = {
      {"nosuch 1", "Undefined command: \"nosuch\".  Try \"help\"."},
      {"info nosuch", "Undefined info command: \"nosuch\".  Try \"help "
                      "info\"."},
      {"i x", "Ambiguous command \"i x\": inferior, info."},
      {"info f", "Ambiguous info command \"f\": frame, functions."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(error_of([&] { lookup(c.text, cmdlist); }), c.message) << c.text;
}

TEST_F(CommandTable, AmbiguousCandidatesStopBeforeAHundredCharacters)
{
  cmd_entry *list = nullptr;
  static std::vector<std::string> long_names;
  long_names.clear();
  for (int i = 0; i < 12; i++)
    long_names.push_back("candidate-number-" + std::to_string(10 + i));
  for (const std::string &n : long_names)
    add_cmd(n.c_str(), class_run, record_a, "Doc.", &list);
  std::string message = error_of([&] { lookup("cand", list); });
  std::string prefix = "Ambiguous command \"cand\": ";
  ASSERT_EQ(message.compare(0, prefix.size(), prefix), 0) << message;
  std::string candidates = message.substr(prefix.size());
  EXPECT_EQ(candidates,
            "candidate-number-10, candidate-number-11, candidate-number-12, "
            "candidate-number-13..."); // ".." ends the list, "." the message
}

TEST_F(CommandTable, PrefixThatAcceptsUnknownWords)
{
  cmd_entry *set_sub = nullptr;
  cmd_entry *set =
      add_prefix_cmd("set", class_vars, record_a, "Set.", &set_sub, "set ", 1, &cmdlist);
  add_cmd("width", class_support, record_b, "Set width.", &set_sub);
  add_cmd("wrap", class_support, record_b, "Set wrap.", &set_sub);
  auto r = lookup("set x = 3", cmdlist);
  EXPECT_EQ(r.first, set);
  EXPECT_EQ(r.second, "x = 3");
  EXPECT_EQ(error_of([&] { lookup("set w 1", cmdlist); }),
            "Ambiguous set command \"w 1\": width, wrap.");
  // A prefix whose allow-unknown is negative takes an ambiguous word
  // itself.
  set->allow_unknown = -1;
  EXPECT_EQ(lookup("set w 1", cmdlist).first, set);
}

TEST_F(CommandTable, UnknownWordsAllowed)
{
  EXPECT_EQ(lookup("nosuch", cmdlist, 1).first, nullptr);
}

TEST_F(CommandTable, AliasSharesTheCommandAndItsSubList)
{
  cmd_entry *alias = add_alias_cmd("in", "info", class_info, 0, &cmdlist);
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(alias->sub_list, info_->sub_list);
  EXPECT_STREQ(lookup("in frame", cmdlist).first->name, "frame");
  // An alias of an unknown command is not made, and an old entry of the
  // new name goes.
  add_com("zz", class_run, record_a, "Doc.");
  EXPECT_EQ(add_alias_cmd("zz", "nosuch", class_run, 0, &cmdlist), nullptr);
  EXPECT_EQ(lookup("zz", cmdlist, 1).first, nullptr);
}

TEST_F(CommandTable, RemovingACommandLeavesNoLinkToIt)
{
  cmd_entry *print = lookup("print", cmdlist).first;
  cmd_entry *hook = add_com("hook-print", class_user, record_a, "Hook.");
  print->hook_pre = hook;
  hook->hookee_pre = print;
  delete_cmd("print", &cmdlist);
  EXPECT_EQ(hook->hookee_pre, nullptr);
  // The alias no longer refers to the removed entry, and still runs the
  // routine it was made for.
  auto r = lookup("p 5", cmdlist);
  ASSERT_NE(r.first, nullptr);
  EXPECT_STREQ(r.first->name, "p");
  EXPECT_EQ(r.first->aliased, nullptr);
  cmd_func(r.first, r.second.data(), 0);
  EXPECT_EQ(called, (std::vector<std::string>{"a:5"}));

  delete_cmd("hook-print", &cmdlist);
  EXPECT_EQ(names(cmdlist), (std::vector<std::string>{"inferior", "info", "p", "printf"}));
}

TEST_F(CommandTable, DeprecatedAliasWarnsOnce)
{
  cmd_entry *alias = add_com_alias("pr", "print", class_vars, 0);
  deprecate_cmd(alias, "print");
  for (int i = 0; i < 2; i++) {
    std::string buf = "pr 1";
    char *p = buf.data();
    lookup_cmd(&p, cmdlist, "", 0, 1);
  }
  EXPECT_EQ(out(), "Warning: 'pr', an alias for the command 'print' is "
                   "deprecated.\nUse 'print'.\n\n");

  // An alias inside a prefix's list names its prefix.
  clear();
  cmd_entry *fr = add_alias_cmd("fr", "frame", class_stack, 0, &sub_);
  deprecate_cmd(fr, "info frame");
  lookup("info fr", cmdlist);
  EXPECT_EQ(out(), "Warning: 'fr', an alias for the command 'info frame' "
                   "is deprecated.\nUse 'info frame'.\n\n");

  clear();
  cmd_entry *frame = lookup("info frame", cmdlist).first;
  deprecate_cmd(frame, nullptr);
  std::string buf = "info frame";
  char *p = buf.data();
  deprecated_cmd_warning(&p);
  deprecated_cmd_warning(&p);
  EXPECT_EQ(out(), "Warning: command 'info frame' is deprecated.\n"
                   "No alternative known.\n\n");
}

TEST_F(CommandTable, HelpListsAClassAndAPrefix)
{
  add_cmd("stack", class_stack, nullptr, "Examining the stack.", &cmdlist);
  char topic[] = "stack";
  help_cmd(topic, kiv_stdout);
  EXPECT_EQ(out(), "Examining the stack.\n\nList of commands:\n\n"
                   "info frame -- All about the frame\n"
                   "info functions -- All function names\n\n"
                   "Type \"help\" followed by command name for full "
                   "documentation.\nCommand name abbreviations are allowed "
                   "if unambiguous.\n");
  clear();
  char command[] = "info";
  help_cmd(command, kiv_stdout);
  EXPECT_EQ(out(), "Generic command for showing things.\n\n"
                   "List of info subcommands:\n\n"
                   "info frame -- All about the frame\n"
                   "info functions -- All function names\n\n"
                   "Type \"help info\" followed by info subcommand name "
                   "for full documentation.\nCommand name abbreviations "
                   "are allowed if unambiguous.\n");
}

TEST_F(CommandTable, ShortDescriptionEndsAtTheFirstStop)
{
  struct {
    const char *doc;
    const char *line;
  } cases[] = {
      {"lower case start.  More.", "Lower case start"},
      {"One, two", "One"},
      {"Line one\nLine two", "Line one"},
      {"", ""},
  };
  for (const auto &c : cases) {
    clear();
    print_doc_line(kiv_stdout, c.doc);
    EXPECT_EQ(out(), c.line) << c.doc;
  }
}

TEST_F(CommandTable, CompletionOfNamesAndKeywords)
{
  auto collect = [](char **list) {
    std::vector<std::string> v;
    for (size_t i = 0; list != nullptr && list[i] != nullptr; i++) {
      v.push_back(list[i]);
      xfree(list[i]);
    }
    xfree(list);
    return v;
  };
  char line[] = "xx pri";
  char *text = line + 3;
  // Abbreviation aliases ("p") are not offered.
  EXPECT_EQ(collect(complete_on_cmdlist(cmdlist, text, text)),
            (std::vector<std::string>{"print", "printf"}));
  // The word starts after the text: names are cut to the word.
  EXPECT_EQ(collect(complete_on_cmdlist(cmdlist, text, text + 2)),
            (std::vector<std::string>{"int", "intf"}));
  // The word starts before the text: what lies between is put in front.
  EXPECT_EQ(collect(complete_on_cmdlist(cmdlist, text, line)),
            (std::vector<std::string>{"xx print", "xx printf"}));
  char none[] = "zz";
  EXPECT_EQ(complete_on_cmdlist(cmdlist, none, none), nullptr);

  static const char *const keywords[] = {"on", "off", "auto", nullptr};
  char o[] = "o";
  EXPECT_EQ(collect(complete_on_enum(keywords, o, o)), (std::vector<std::string>{"on", "off"}));
}

TEST_F(CommandTable, RegistrationMistakesAreInternalErrors)
{
  // The fixture makes internal errors unwind without asking.
  int v = 0;
  cmd_entry *list = nullptr;
  bool unwound = false;
  try {
    add_set_or_show_cmd("x", 3, class_support, var_boolean, &v, "Set x.", &list);
  } catch (const kiv_exception &) {
    unwound = true;
  }
  EXPECT_TRUE(unwound);
  EXPECT_NE(err().find("add_set_or_show_cmd: Assertion `type == set_cmd "
                       "|| type == show_cmd' failed."),
            std::string::npos)
      << err();
  clear();
  cmd_entry *bad = add_set_cmd("y", class_support, var_boolean, &v, "Choose y.", &list);
  unwound = false;
  try {
    deprecated_add_show_from_set(bad, &list);
  } catch (const kiv_exception &) {
    unwound = true;
  }
  EXPECT_TRUE(unwound);
  EXPECT_NE(err().find("deprecated_add_show_from_set: Assertion"), std::string::npos) << err();
}

} // namespace
