// Key-sequence text, binding with prefixes and shadow entries, the
// function-name table.

#include "cordovan/cvprivate.h"
#include "editor_harness.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checks the conversion between key text and bytes, binding and lookup in key maps, and the table
// of function names. translate turns text into bytes and uses the reported length, not a
// terminator, to build its result. The Binding tests work on a small map that their fixture builds
// and discards, so the built-in maps stay as they are for the tests that read their defaults.
std::string translate(const char *text)
{
  char buf[64];
  int len = 0;
  EXPECT_EQ(cv_translate_keyseq(text, buf, &len), 0);
  return std::string(buf, static_cast<size_t>(len));
}

TEST(KeySequence, TranslateEscapes)
{
  // Meta comes out first as ESC, in whichever order the modifiers are written, and Control on a
  // letter keeps its low five bits: h is 0x68 and gives 8. \x without digits is a plain x, an
  // unknown escape loses its backslash, and a lone backslash at the end is dropped.
  struct Case {
    const char *text;
    std::string bytes;
  } cases[] = {
      {"\\M-\\C-h", "\033\010"},
      {"\\C-\\M-h", "\033\010"},
      {"\\C-a", "\001"},
      {"\\C-A", "\001"},
      {"\\C-?", "\177"},
      {"\\x41", "A"},
      {"\\x", "x"},
      {"\\101", "A"},
      {"\\q", "q"},
      {"\\e[A", "\033[A"},
      {"\\a\\b\\d\\f\\n\\r\\t\\v\\\\", std::string("\a\b\177\f\n\r\t\v\\")},
      {"ab\\", "ab"},
      {"\\M-x", "\033x"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(translate(c.text), c.bytes) << c.text;
}

TEST(KeySequence, UntranslateAndKeyText)
{
  // 0xE1 is 0x80 plus a, hence \M-a. Escape alone is written \C-[ but after Meta \e, as 0x9B is
  // 0x80 plus 27.
  struct Case {
    int key;
    const char *text;
  } cases[] = {
      {1, "\\C-a"},   {0xE1, "\\M-a"}, {127, "\\C-?"},    {'"', "\\\""},
      {'\\', "\\\\"}, {27, "\\C-["},   {0x9B, "\\M-\\e"}, {'x', "x"},
  };
  for (const auto &c : cases)
    EXPECT_STREQ(cv_untranslate_keyseq(c.key), c.text) << c.key;

  // Unlike the function above, cv_key_text writes 27 as \e and 0x85 in octal, as 205, and its
  // result is the caller's to free.
  struct TextCase {
    int key;
    const char *text;
  } texts[] = {{27, "\\e"}, {127, "\\C-?"}, {3, "\\C-c"}, {0x85, "\\205"}, {'"', "\\\""}};
  for (const auto &c : texts) {
    char *t = cv_key_text(c.key);
    EXPECT_STREQ(t, c.text) << c.key;
    std::free(t);
  }
  char *m = cv_macro_text("a\033\001\177\"");
  EXPECT_STREQ(m, "a\\e\\C-a\\C-?\\\"");
  std::free(m);
}

class Binding : public ::testing::Test {
 protected:
  void SetUp() override
  {
    map = cv_make_keymap();
    map[CTRL('T')].function = cv_transpose_chars;
    map[ESC] = cv_keymap_entry{CV_ISKMAP, nullptr, cv_make_bare_keymap(), nullptr};
    map[CTRL('X')] = cv_keymap_entry{CV_ISKMAP, nullptr, cv_make_bare_keymap(), nullptr};
    map[ESC].map['b'].function = cv_backward_word;
  }
  void TearDown() override
  {
    cv_discard_keymap(map);
    _cv_convert_meta_chars_to_ascii = 1;
  }
  cv_keymap_entry lookup(const char *text)
  {
    int found = 0;
    std::string bytes = translate(text);
    return cv_function_of_keyseq(bytes.c_str(), map, &found);
  }
  cv_keymap map;
  cvtest::saved_editor_state saved_;
};

TEST_F(Binding, PrefixKeepsTheReplacedBindingAsShadow)
{
  // C-t held transpose-chars. Making it a prefix for C-t a moves that function to the submap's
  // CV_SHADOW_KEY entry, so the old binding is not lost.
  ASSERT_EQ(cv_set_key("\\C-ta", cv_upcase_word, map), 0);
  ASSERT_EQ(map[CTRL('T')].type, CV_ISKMAP);
  cv_keymap sub = map[CTRL('T')].map;
  EXPECT_EQ(sub['a'].function, cv_upcase_word);
  EXPECT_EQ(sub[CV_SHADOW_KEY].type, CV_ISFUNC);
  EXPECT_EQ(sub[CV_SHADOW_KEY].function, cv_transpose_chars);

  // Binding a sequence through an existing prefix leaves its neighbours.
  ASSERT_EQ(cv_set_key("\\C-xa", cv_kill_word, map), 0);
  EXPECT_EQ(map[CTRL('X')].map['a'].function, cv_kill_word);
  // C-x was a prefix from the start, with no function to displace, so its shadow stays empty.
  EXPECT_EQ(map[CTRL('X')].map[CV_SHADOW_KEY].function, nullptr);

  // Binding the prefix alone sets its shadow, not the prefix entry.
  ASSERT_EQ(cv_set_key("\\e", cv_abort, map), 0);
  EXPECT_EQ(map[ESC].type, CV_ISKMAP);
  EXPECT_EQ(map[ESC].map[CV_SHADOW_KEY].function, cv_abort);
  EXPECT_EQ(map[ESC].map['b'].function, cv_backward_word);

  EXPECT_EQ(cv_set_key("", cv_abort, map), -1);
  EXPECT_EQ(cv_set_key(nullptr, cv_abort, map), -1);
}

TEST_F(Binding, MetaKeysFollowConvertMeta)
{
  // cv_bind_key works on the current map, so map is installed for this test and has to be taken
  // out again before TearDown discards it.
  cv_keymap saved = cv_get_keymap();
  cv_set_keymap(map);
  _cv_convert_meta_chars_to_ascii = 1;
  // 0xE2 is 0x80 plus b. With conversion on it is bound as ESC b, replacing backward-word; with
  // conversion off the entry at index 226 itself is set.
  EXPECT_EQ(cv_bind_key(0xE2, cv_capitalize_word), 0);
  EXPECT_EQ(map[ESC].map['b'].function, cv_capitalize_word);
  _cv_convert_meta_chars_to_ascii = 0;
  EXPECT_EQ(cv_bind_key(0xE2, cv_downcase_word), 0);
  EXPECT_EQ(map[0xE2].function, cv_downcase_word);
  EXPECT_EQ(cv_bind_key(-1, cv_abort), -1);
  cv_set_keymap(saved);
}

TEST_F(Binding, QueriesFindSequencesAndMacros)
{
  ASSERT_EQ(cv_macro_bind("\\C-xm", "hello\\n", map), 0);
  cv_keymap_entry e = lookup("\\C-xm");
  EXPECT_EQ(e.type, CV_ISMACR);
  EXPECT_STREQ(e.macro, "hello\n");
  e = lookup("\\C-x");
  EXPECT_EQ(e.type, CV_ISKMAP);
  e = lookup("\\M-b");
  EXPECT_EQ(e.function, cv_backward_word);

  // Both the null-terminated array and its strings are the caller's to free, and the binding under
  // ESC is listed as \M-b.
  char **seqs = cv_invoking_keyseqs_in_map(cv_backward_word, map);
  ASSERT_NE(seqs, nullptr);
  EXPECT_STREQ(seqs[0], "\\M-b");
  EXPECT_EQ(seqs[1], nullptr);
  std::free(seqs[0]);
  std::free(seqs);

  EXPECT_EQ(cv_unbind_function_in_map(cv_transpose_chars, map), 1);
  EXPECT_EQ(map[CTRL('T')].function, nullptr);
  EXPECT_EQ(cv_unbind_command_in_map("no-such-command", map), 0);
}

TEST(FunctionNames, LookupIgnoresCaseAndAddedNamesSortIn)
{
  EXPECT_EQ(cv_named_function("Accept-Line"), cv_newline);
  EXPECT_EQ(cv_named_function("vi-bWord"), cv_vi_bWord);
  EXPECT_EQ(cv_named_function("no-such-function"), nullptr);

  // Added once per program: the function list keeps what it is given, so a
  // repetition of the test finds the name already there.
  if (cv_named_function("operate-and-get-next") == nullptr)
    cv_add_defun(
        "operate-and-get-next", +[](int, int) { return 0; }, -1);
  const char **names = cv_funmap_names();
  ASSERT_NE(names, nullptr);
  std::vector<std::string> got;
  for (int i = 0; names[i]; i++)
    got.push_back(names[i]);
  std::free(names);
  // The total includes the name added above, so a function added to or dropped from the table
  // changes it.
  EXPECT_EQ(got.size(), 121u);
  auto at = std::find(got.begin(), got.end(), "operate-and-get-next");
  ASSERT_NE(at, got.end());
  EXPECT_EQ(*(at - 1), "non-incremental-reverse-search-history-again");
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
}

TEST(BuiltinMaps, NamesAndDefaults)
{
  EXPECT_EQ(cv_get_keymap_by_name("HALVA"), halva_standard_keymap);
  EXPECT_EQ(cv_get_keymap_by_name("vi-command"), vi_movement_keymap);
  EXPECT_EQ(cv_get_keymap_by_name("vel-standard"), nullptr);
  EXPECT_STREQ(cv_get_keymap_name(vi_insertion_keymap), "vi-insert");
  EXPECT_EQ(halva_standard_keymap['A'].function, cv_insert);
  EXPECT_EQ(halva_meta_keymap['B'].function, cv_do_lowercase_version);
  EXPECT_EQ(halva_ctlx_keymap['('].function, cv_start_kbd_macro);
  EXPECT_EQ(vi_movement_keymap['%'].function, cv_vi_match);
  EXPECT_EQ(vi_insertion_keymap[0].function, nullptr);
  // An 8-bit key reaches these entries directly when it is not converted to an ESC sequence.
  for (int k = 128; k < 256; k++)
    EXPECT_EQ(halva_standard_keymap[k].function, cv_insert) << k;
}

} // namespace
