// The editing commands, numeric arguments, keyboard macros, the kill ring,
// undo, history motion and searches, driven by keys through the editor's
// own character loop.

#include "editor_harness.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

using cvtest::ctrl;
using cvtest::line_of;
using cvtest::meta;

namespace {

// Feeds strings of raw key bytes to the line editor and compares the line it returns with the
// expected text. Most tests hand a table to run_cases, which goes through line_of to the harness,
// where one pipe and one editor call serve one line. The kill ring, the history, the last keyboard
// macro and the last search text are globals that outlive a line, so several tests depend on the
// order of their calls. The fixture empties the ring and the history before a test and puts
// settings and keymaps back after it.
class Editing : public ::testing::Test {
 protected:
  // saved_ is already constructed when this runs, so the editor's first-time set-up is over and
  // cannot undo what is set here.
  void SetUp() override
  {
    cv_halva_editing_mode(1, 0);
    clear_history();
    _cv_clear_kill_ring();
    // A nonzero count ends a line after that many characters, and saved_ does not cover this
    // variable, so it is cleared by hand.
    cv_num_chars_to_read = 0;
  }
  void TearDown() override
  {
    clear_history();
    cv_halva_editing_mode(1, 0);
  }
  // Destroyed after TearDown, so the saved mode, integer settings and built-in keymaps have the
  // last word. Hooks, the completion function and the word-break characters are not in it; a test
  // that sets one of those must reset it itself.
  cvtest::saved_editor_state saved_;
};

// The keys need no final newline: the pipe's end finishes a line that has text. Being a
// std::string, keys can also hold a NUL byte, which is the set-mark key.
struct Case {
  const char *what;
  std::string keys;
  std::string line;
};

// The cases run in order on the same ring and history, so an earlier one can affect a later one.
// EXPECT lets the rest run after a failure, and the label tells which case it was.
void run_cases(const Case *cases, size_t n)
{
  for (size_t i = 0; i < n; i++)
    EXPECT_EQ(line_of(cases[i].keys), cases[i].line) << cases[i].what;
}

TEST_F(Editing, MotionInsertionAndDeletion)
{
  // The inserted letter shows where point ended up. Searching "abcabc" from column 0 for c stops
  // at column 2, giving "abXcabc"; searching back from column 6 for a stops at 3, giving
  // "abcXabc". The NUL is built with std::string(1, '\0') because a "\0" literal would append
  // nothing. In the last case the count -5 is no position in the line, so the mark stays at 0 and
  // the exchange takes point there.
  const Case cases[] = {
      {"plain", "hello", "hello"},
      {"insert in the middle", "hllo" + ctrl('A') + ctrl('F') + "e", "hello"},
      {"beginning and end", "b" + ctrl('A') + "a" + ctrl('E') + "c", "abc"},
      {"word motion", "one two" + meta("b") + meta("b") + "X", "Xone two"},
      {"forward word", "one two" + ctrl('A') + meta("f") + "!", "one! two"},
      {"delete char", "abc" + ctrl('A') + ctrl('D'), "bc"},
      {"rubout", "abc\177", "ab"},
      {"rubout with count kills", "abcdef" + meta("3") + "\177", "abc"},
      {"delete with count", "abcdef" + ctrl('A') + meta("2") + ctrl('D'), "cdef"},
      {"transpose chars at end", "ab" + ctrl('T'), "ba"},
      {"transpose chars middle", "abc" + ctrl('B') + ctrl('T'), "acb"},
      {"transpose words", "one two" + meta("t"), "two one"},
      {"upcase word", "one two" + ctrl('A') + meta("u"), "ONE two"},
      {"capitalize", "hELLO" + ctrl('A') + meta("c") + "!", "Hello!"},
      {"capitalize before point", "hELLO x" + ctrl('B') + meta("-") + meta("c") + "!", "Hello !x"},
      {"downcase", "ABC DEF" + meta("b") + meta("l"), "ABC def"},
      {"delete horizontal space", "a    b" + ctrl('B') + ctrl('B') + meta("\\"), "ab"},
      {"tab insert", "a" + meta("\t") + "b", "a\tb"},
      {"quoted insert", "a" + ctrl('V') + ctrl('A') + "b", "a\001b"},
      {"character search", "abcabc" + ctrl('A') + ctrl(']') + "c" + "X", "abXcabc"},
      {"character search backward", "abcabc" + meta(ctrl(']')) + "a" + "X", "abcXabc"},
      {"exchange point and mark",
       "abc" + ctrl('A') + std::string(1, '\0') + ctrl('E') + ctrl('X') + ctrl('X') + "X", "Xabc"},
      {"a refused mark leaves the old one",
       "abc" + meta("-") + "5" + std::string(1, '\0') + ctrl('X') + ctrl('X') + "d", "dabc"},
  };
  run_cases(cases, sizeof cases / sizeof cases[0]);
}

// Commands not bound by default, each tried on C-o.
TEST_F(Editing, CommandsBoundByName)
{
  // The name is looked up at run time, so a row tests both the name table and the command. For
  // kill-region, two C-b from column 6 put the mark at 4, C-a moves point to 0, and killing
  // columns 0 to 4 leaves "ef".
  struct NamedCase {
    const char *function;
    std::string keys;
    std::string line;
  } cases[] = {
      {"overwrite-mode", "abc" + ctrl('A') + ctrl('O') + "XY", "XYc"},
      {"overwrite-mode", "abc" + ctrl('O') + "\177" + "Z", "abZ"},
      {"overwrite-mode", "abc" + ctrl('A') + ctrl('O') + ctrl('O') + "X", "Xabc"},
      {"forward-backward-delete-char", "abc" + ctrl('O'), "ab"},
      {"forward-backward-delete-char", "abc" + ctrl('A') + ctrl('O'), "bc"},
      {"delete-char-or-list", "abc" + ctrl('A') + ctrl('O'), "bc"},
      {"kill-whole-line", "abc def" + ctrl('B') + ctrl('O') + "x", "x"},
      {"copy-forward-word", "one two" + ctrl('A') + ctrl('O') + ctrl('E') + ctrl('Y'),
       "one twoone"},
      {"copy-backward-word", "one two" + ctrl('O') + ctrl('Y'), "one twotwo"},
      {"arrow-key-prefix", "abc" + ctrl('O') + "D" + "X", "abXc"},
      {"kill-region",
       "abcdef" + ctrl('B') + ctrl('B') + std::string(1, '\0') + ctrl('A') + ctrl('O'), "ef"},
      {"copy-region-as-kill",
       "abc" + std::string(1, '\0') + ctrl('A') + ctrl('O') + ctrl('E') + ctrl('Y'), "abcabc"},
      {"backward-byte", "ab" + ctrl('O') + "X", "aXb"},
      {"forward-byte", "ab" + ctrl('A') + ctrl('O') + "X", "aXb"},
  };
  for (const auto &c : cases) {
    cv_command_func_t *f = cv_named_function(c.function);
    // An unknown name stops the test here, before a null function could be bound to C-o.
    ASSERT_NE(f, nullptr) << c.function;
    cv_bind_key(CTRL('O'), f);
    // Some rows check a copy by yanking it, so text killed by an earlier row must not be there to
    // be yanked instead.
    _cv_clear_kill_ring();
    EXPECT_EQ(line_of(c.keys), c.line) << c.function;
  }
  cv_bind_key(CTRL('O'), cv_insert);
  // The backward kill of the line is on C-x DEL.
  EXPECT_EQ(line_of("abc def" + meta("b") + ctrl('X') + "\177"), "def");
}

TEST_F(Editing, RegionCommandsNeedAMarkInTheLine)
{
  cv_bind_key(CTRL('O'), cv_kill_region);
  // The mark at the old end lies beyond the shortened line: exchanging
  // drops it, and the region commands then refuse to act.
  EXPECT_EQ(line_of("abc" + std::string(1, '\0') + "\177" + ctrl('X') + ctrl('X') + ctrl('O')),
            "ab");
  // The mark is at column 2 and point at 0, so the region is "ab" and "c" remains.
  EXPECT_EQ(line_of("abc" + ctrl('B') + std::string(1, '\0') + ctrl('A') + ctrl('O')), "c");
  cv_bind_key(CTRL('O'), cv_insert);
}

TEST_F(Editing, NumericArguments)
{
  std::string two_thousand(2000, 'x');
  // After a meta digit, plain digits extend the argument, so M-2 followed by 000 is 2000. A lone
  // M-- counts as -1, which turns C-d into a deletion before point. 1000001 is beyond what the
  // editor accepts: the digits are swallowed, and x goes in once.
  const Case cases[] = {
      {"meta digits", meta("5") + "x", "xxxxx"},
      {"two digits", meta("1") + meta("2") + "x", std::string(12, 'x')},
      {"large count in chunks", meta("2") + "000x", two_thousand},
      {"negative", "abc" + meta("-") + ctrl('D'), "ab"},
      {"overflow drops the argument", meta("1") + "000001" + "x", "x"},
  };
  run_cases(cases, sizeof cases / sizeof cases[0]);
  cv_bind_key(CTRL('U'), cv_universal_argument);
  // A bare C-u means 4 and a second one multiplies it by 4, hence 16. Typed digits replace the 4,
  // so C-u 3 gives three.
  EXPECT_EQ(line_of(ctrl('U') + ctrl('U') + "y"), std::string(16, 'y'));
  EXPECT_EQ(line_of(ctrl('U') + "3" + "z"), "zzz");
  // KillRingKeepsTenAndYankPopCycles relies on C-u killing the line.
  cv_bind_key(CTRL('U'), cv_unix_line_discard);
}

TEST_F(Editing, MultibyteInputInUtf8)
{
  // The constructor changes the 8-bit settings even when the locale is missing; the destructor
  // restores them on the skip path too, so the object must be a local of the test.
  cvtest::utf8_locale utf8;
  if (!utf8.active)
    GTEST_SKIP() << "no UTF-8 locale";
  // The literals around "A" are split because a hex escape takes in every hex digit that follows,
  // and A is one. The byte c3 opens a two-byte character that A cannot continue, so both are kept
  // as they came. Otherwise motion, counts, rubout and transposing must treat the two or three
  // bytes of a character as one unit.
  const Case cases[] = {
      {"whole characters", "h\xc3\xa9" + ctrl('B') + "X", "hX\xc3\xa9"},
      {"an invalid byte stands alone",
       "\xc3"
       "A",
       "\xc3"
       "A"},
      {"count applies to the character", meta("3") + "\xc3\xa9", "\xc3\xa9\xc3\xa9\xc3\xa9"},
      {"rubout removes a whole character", "a\xe6\x97\xa5\177", "a"},
      {"transpose characters", "\xc3\xa9z" + ctrl('T'), "z\xc3\xa9"},
  };
  run_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(Editing, EventHookGathersTypeahead)
{
  // Static, because the hook is a plain function pointer and its lambda therefore cannot capture a
  // local. It is zeroed separately so that a repeated run in one process starts from 0.
  static int calls;
  calls = 0;
  cv_event_hook = [] {
    calls++;
    return 0;
  };
  EXPECT_EQ(line_of("pasted text" + ctrl('A') + "X"), "Xpasted text");
  cv_event_hook = nullptr;
  // How often the hook runs depends on how keys are gathered, so the test asks for at least one
  // call.
  EXPECT_GE(calls, 1);
}

TEST_F(Editing, EndOfInput)
{
  // These checks use edit, since line_of gives an empty string both for end of input and for an
  // empty line. C-d means end of input on an empty line; after "ab" the text is still returned.
  EXPECT_TRUE(cvtest::edit(ctrl('D')).eof);
  EXPECT_TRUE(cvtest::edit("").eof);
  cvtest::edit_result r = cvtest::edit("ab" + ctrl('D'));
  EXPECT_FALSE(r.eof);
  EXPECT_EQ(r.line, "ab");
  // Stuffed keys come first; a stuffed end of input ends this line and
  // makes the next read report the end.
  cv_pre_input_hook = [] {
    cv_stuff_char('a');
    cv_stuff_char('b');
    cv_stuff_char(-1);
    // The hook removes itself, so the keys are stuffed for one line and the two reads after it are
    // undisturbed.
    cv_pre_input_hook = nullptr;
    return 0;
  };
  EXPECT_EQ(line_of("xyz"), "ab");
  EXPECT_TRUE(cvtest::edit("xyz").eof);
  // The stuffed end is reported once; after that, input comes from the pipe again.
  EXPECT_EQ(line_of("xyz"), "xyz");
  // The line is returned after the third character without a newline. The unread "def" goes away
  // with its pipe.
  cv_num_chars_to_read = 3;
  EXPECT_EQ(line_of("abcdef"), "abc");
  cv_num_chars_to_read = 0;
}

TEST_F(Editing, UnboundKeysAbortWithoutHarm)
{
  // The key that fails to complete the sequence is swallowed with the prefix, so b is missing from
  // the result while the c after it is inserted normally.
  const Case cases[] = {
      {"C-x b is unbound", "ab" + ctrl('X') + "b" + "c", "abc"},
      {"C-g abandons a prefix", "ab" + ctrl('X') + ctrl('G') + "c", "abc"},
  };
  run_cases(cases, sizeof cases / sizeof cases[0]);
  // After binding C-t a, C-t b falls back to transpose-chars, then b.
  cv_set_key("\\C-ta", cv_upcase_word, halva_standard_keymap);
  EXPECT_EQ(line_of("xy" + ctrl('T') + "b"), "yxb");
  // Here the a completes the new sequence, so the word is upcased and no a is inserted.
  EXPECT_EQ(line_of("hello" + ctrl('A') + ctrl('T') + "a"), "HELLO");
  // Writing the entry directly replaces the prefix keymap that C-t got above with the plain
  // command.
  halva_standard_keymap[CTRL('T')] =
      cv_keymap_entry{CV_ISFUNC, cv_transpose_chars, nullptr, nullptr};
}

TEST_F(Editing, KillRingAppendsConsecutiveKills)
{
  // M-d takes "one" and then " two"; with no other command between them they form one entry, which
  // C-y then puts after " three".
  EXPECT_EQ(line_of("one two three" + ctrl('A') + meta("d") + meta("d") + ctrl('E') + ctrl('Y')),
            " three" + std::string("one two"));
  // ASSERT, because entry 0 is read next and must exist.
  ASSERT_EQ(_cv_kill_ring_length(), 1);
  EXPECT_STREQ(_cv_kill_ring_entry(0), "one two");

  _cv_clear_kill_ring();
  // Backward kills are joined at the front: "two" first, then "one " before it, so the entry still
  // reads in line order.
  line_of("one two" + meta("\177") + meta("\177"));
  ASSERT_EQ(_cv_kill_ring_length(), 1);
  EXPECT_STREQ(_cv_kill_ring_entry(0), "one two");

  _cv_clear_kill_ring();
  // Typing x between the kills breaks the run, so "b" and "x" become separate entries.
  line_of("a b" + ctrl('W') + "x" + ctrl('W'));
  EXPECT_EQ(_cv_kill_ring_length(), 2);
}

TEST_F(Editing, KillRingKeepsTenAndYankPopCycles)
{
  // Eleven kills, "0" to "10", kept apart by the digits typed between them. The ring holds ten, so
  // "0" drops out, entry 0 is "1" and entry 9 is "10". A yank gives "10" and two pops step back
  // through "9" to "8".
  std::string keys;
  for (int i = 0; i < 11; i++)
    keys += std::to_string(i) + ctrl('U');
  line_of(keys);
  ASSERT_EQ(_cv_kill_ring_length(), 10);
  EXPECT_STREQ(_cv_kill_ring_entry(0), "1");
  EXPECT_STREQ(_cv_kill_ring_entry(9), "10");
  EXPECT_EQ(line_of(ctrl('Y') + meta("y") + meta("y")), "8");
  // The ring and its index outlive the line: the next yank starts there,
  // and ten pops go once round the ring.
  EXPECT_EQ(line_of(ctrl('Y')), "8");
  std::string pops;
  for (int i = 0; i < 10; i++)
    pops += meta("y");
  EXPECT_EQ(line_of(ctrl('Y') + pops), "8");
  // Starting from "8", three pops go through "7" and "6" to "5".
  EXPECT_EQ(line_of(ctrl('Y') + meta("y") + meta("y") + meta("y")), "5");
  // yank-pop after anything but a yank rings and changes nothing.
  EXPECT_EQ(line_of("z" + meta("y")), "z");
}

TEST_F(Editing, Undo)
{
  // Typed characters are undone in groups of at most twenty: 25 of them make a group of 20 and one
  // of 5, and one undo removes the 5. Transposing deletes and reinserts text but must count as a
  // single step. Asking for nine undos stops quietly once nothing is left, and M-r goes back to
  // the empty line.
  const Case cases[] = {
      {"twenty-five typed, one undo", std::string(25, 'x') + ctrl('_'), std::string(20, 'x')},
      {"undo a kill", "abc def" + ctrl('W') + ctrl('_'), "abc def"},
      {"undo an upcase", "abc" + meta("b") + meta("u") + ctrl('_'), "abc"},
      {"undo transpose in one step", "abc" + ctrl('T') + ctrl('_'), "abc"},
      {"count zero does nothing", "abc" + meta("0") + ctrl('_'), "abc"},
      {"more undos than changes", "ab" + meta("9") + ctrl('_'), ""},
      {"revert line", "abc" + ctrl('W') + "xyz" + meta("r"), ""},
  };
  run_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(Editing, KeyboardMacros)
{
  // The keys act while being recorded, giving the first "abc"; C-x e replays them for the second.
  EXPECT_EQ(line_of(ctrl('X') + "(abc" + ctrl('X') + ")" + ctrl('X') + "e"), "abcabc");
  // The recorded macro outlives its line, which this line and the next depend on.
  EXPECT_EQ(line_of(ctrl('X') + "e"), "abc");
  EXPECT_EQ(line_of(meta("3") + ctrl('X') + "e"), "abcabcabc");
  // Calling the macro while recording rings and drops the e.
  EXPECT_EQ(line_of(ctrl('X') + "(q" + ctrl('X') + "e" + ctrl('X') + ")" + ctrl('X') + "e"), "qq");
  // A macro that calls another plays the inner one completely first.
  cv_macro_bind("\\C-xi", "in", halva_standard_keymap);
  // The outer macro is interrupted after "<", the inner one supplies "in", and the outer one must
  // then resume at ">".
  cv_macro_bind("\\C-xo", "<\\C-xi>", halva_standard_keymap);
  EXPECT_EQ(line_of(ctrl('X') + "o"), "<in>");
  cv_set_key("\\C-xi", nullptr, halva_standard_keymap);
  cv_set_key("\\C-xo", nullptr, halva_standard_keymap);
}

TEST_F(Editing, HistoryMotionKeepsTheTypedLine)
{
  add_history("first");
  add_history("second");
  // Leaving the unfinished line with C-p must save it, so that coming back down gives "typed" or
  // "mine" again. A motion beyond the oldest entry stays where it is.
  const Case cases[] = {
      {"previous", ctrl('P'), "second"},
      {"previous twice", ctrl('P') + ctrl('P'), "first"},
      {"back and forth", "typed" + ctrl('P') + ctrl('P') + ctrl('N') + ctrl('N'), "typed"},
      {"beginning of history", meta("<"), "first"},
      {"end of history", "mine" + ctrl('P') + meta(">"), "mine"},
      {"past the oldest", ctrl('P') + ctrl('P') + ctrl('P'), "first"},
  };
  run_cases(cases, sizeof cases / sizeof cases[0]);
  // Edits to a visited entry are returned, and the entry keeps its text.
  EXPECT_EQ(line_of(ctrl('P') + "!"), "second!");
  // Entry numbers count from 1 here, so 2 is "second".
  EXPECT_STREQ(history_get(2)->line, "second");
}

TEST_F(Editing, YankArguments)
{
  add_history("older one");
  add_history("print foo bar");
  // Repeating M-. replaces the inserted word with the last word of the next older entry, so "bar"
  // becomes "one". A count picks a word numbered from 0, making word 1 of "print foo bar" the
  // "foo"; M-C-y picks word 1 without a count.
  const Case cases[] = {
      {"last arg", meta("."), "bar"},
      {"repeated steps back", meta(".") + meta("."), "one"},
      {"nth arg", meta("1") + meta("."), "foo"},
      {"yank-nth-arg", meta(ctrl('Y')), "foo"},
  };
  run_cases(cases, sizeof cases / sizeof cases[0]);
}

TEST_F(Editing, Searches)
{
  add_history("print a");
  add_history("break b");
  add_history("print c");
  // The newline that ends a search also accepts the line. A second C-r moves from "print c" past
  // "break b" to "print a", and a third finds nothing older and stays there. C-e leaves the search
  // and still does its own work, so X lands at the end. M-p reads its whole text before searching,
  // and a leading ^ ties the match to the start of an entry.
  const Case cases[] = {
      {"reverse isearch", ctrl('R') + "pr\n", "print c"},
      {"again", ctrl('R') + "pr" + ctrl('R') + "\n", "print a"},
      {"again past the oldest", ctrl('R') + "pr" + ctrl('R') + ctrl('R') + "\n", "print a"},
      {"abort restores", "mine" + ctrl('R') + "br" + ctrl('G'), "mine"},
      {"control key ends and runs", ctrl('R') + "bre" + ctrl('E') + "X", "break bX"},
      {"rubout in the text", ctrl('R') + "brx\177" + "\n", "break b"},
      {"noninc reverse", meta("p") + "eak\n", "break b"},
      {"noninc anchored", meta("p") + "^b\n", "break b"},
      {"prefix search", "pr" + meta("1") + ctrl('A') + ctrl('E'), "pr"},
  };
  run_cases(cases, sizeof cases / sizeof cases[0]);
  // Reusing the last incremental search text.
  line_of(ctrl('R') + "bre\n");
  EXPECT_EQ(line_of(ctrl('R') + ctrl('R') + "\n"), "break b");
}

// Heap bytes in use, as the C library counts them.
size_t heap_in_use()
{
  // uordblks covers blocks taken from the heap proper and hblkhd those mapped separately, so a
  // large block is counted whichever way it was served.
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

TEST_F(Editing, NonIncrementalSearchTextLeavesNoUndoRecords)
{
  // What is typed as the search text is undone with the search, found or
  // abandoned; its undo records must not outlive it.
  add_history("break b");
  // Buffers that are allocated once and then kept must exist before the first measurement, or they
  // would look like growth.
  for (int warm = 0; warm < 2; warm++) {
    EXPECT_EQ(line_of("ab" + meta("p") + "xyz" + ctrl('G') + "\n"), "ab");
    EXPECT_EQ(line_of(meta("p") + "eak\n"), "break b");
  }
  size_t before = heap_in_use();
  // The loop makes 400 searches. Three records of 40 bytes kept per search would add up to about
  // 48000 bytes, far above the 4096 allowed for ordinary variation.
  for (int round = 0; round < 200; round++) {
    ASSERT_EQ(line_of("ab" + meta("p") + "xyz" + ctrl('G') + "\n"), "ab");
    ASSERT_EQ(line_of(meta("p") + "eak\n"), "break b");
  }
  // Three records of about 40 bytes each per search were lost before.
  EXPECT_LT(heap_in_use(), before + 4096);
  // Undo after an abandoned search undoes the line's own typing.
  EXPECT_EQ(line_of("ab" + meta("p") + "xyz" + ctrl('G') + ctrl('_') + "\n"), "");
}

TEST_F(Editing, PrefixSearchSkipsRepeats)
{
  add_history("ls a");
  add_history("ls b");
  add_history("ls b");
  cv_bind_key(CTRL('O'), cv_history_search_backward);
  EXPECT_EQ(line_of("ls" + ctrl('O')), "ls b");
  // The second search passes over the other "ls b", since showing the same text again would look
  // as if the key did nothing.
  EXPECT_EQ(line_of("ls" + ctrl('O') + ctrl('O')), "ls a");
  EXPECT_EQ(line_of(ctrl('O')), "ls b"); // at column 0: previous-history
  cv_bind_key(CTRL('O'), cv_insert);
}

TEST_F(Editing, InsertComment)
{
  EXPECT_EQ(line_of("abc" + meta("#")), "#abc");
  // With a numeric argument the command removes a comment mark that is already there.
  EXPECT_EQ(line_of("#abc" + meta("1") + meta("#")), "abc");
}

TEST_F(Editing, TildeExpandWord)
{
  // The final 1 replaces an existing HOME, so the expected path does not depend on who runs the
  // test.
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(line_of("ls ~/x" + meta("&")), "ls /home/u/x");
}

// Follows the generator protocol: state 0 starts a new scan, later calls continue it, and null
// ends it. The results are heap copies because the caller frees them.
char *fruit_generator(const char *text, int state)
{
  // "applesauce" stands after "banana" on purpose: matches are found out of alphabetical order,
  // while the insert-all case expects them sorted.
  static const char *const words[] = {"apple", "apricot", "banana", "applesauce", nullptr};
  static int i;
  if (state == 0)
    i = 0;
  size_t n = std::strlen(text);
  while (words[i]) {
    // The index moves on before the comparison, so the next call resumes after a word that was
    // returned.
    const char *w = words[i++];
    if (std::strncmp(w, text, n) == 0)
      return strdup(w);
  }
  return nullptr;
}

TEST_F(Editing, Completion)
{
  cv_completion_entry_function = fruit_generator;
  // A single match is completed with a space after it. "app" matches apple and applesauce and
  // grows to their common "apple"; "ap" also matches apricot, so nothing can be added.
  const Case cases[] = {
      {"unique", "eat ban\t", "eat banana "},
      {"common prefix", "ap\t", "ap"},
      {"longer prefix", "app\t", "apple"},
      {"insert all", "ap" + meta("*"), "apple applesauce apricot "},
      {"no match", "zz\t", "zz"},
  };
  run_cases(cases, sizeof cases / sizeof cases[0]);
  cv_bind_key(CTRL('O'), cv_menu_complete);
  EXPECT_EQ(line_of("app" + ctrl('O')), "apple ");
  EXPECT_EQ(line_of("app" + ctrl('O') + ctrl('O')), "applesauce ");
  // After the last match the menu comes round to the text as typed. A negative count on the first
  // key goes the other way, straight to the last match.
  EXPECT_EQ(line_of("app" + ctrl('O') + ctrl('O') + ctrl('O')), "app");
  EXPECT_EQ(line_of("app" + meta("-") + ctrl('O')), "applesauce ");
  cv_bind_key(CTRL('O'), cv_insert);
  // Listing asks first from completion-query-items matches on (0: always);
  // the "n" that answers is not inserted.
  const struct {
    const char *items;
    std::string line;
  } queries[] = {{"0", "ap"}, {"3", "ap"}, {"4", "apn"}};
  for (const auto &q : queries) {
    cv_variable_bind("completion-query-items", q.items);
    EXPECT_EQ(line_of("ap" + meta("?") + "n"), q.line) << q.items;
  }
  cv_variable_bind("completion-query-items", "100");
  cv_inhibit_completion = 1;
  // With completion inhibited, TAB inserts itself.
  EXPECT_EQ(line_of("ap\t"), "ap\t");
  cv_inhibit_completion = 0;
  cv_completion_entry_function = nullptr;

  // Slot 0 holds the common prefix and the matches follow from slot 1. The caller owns the list
  // and its strings.
  char **m = cv_completion_matches("ap", fruit_generator);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m[0], "ap");
  EXPECT_STREQ(m[1], "apple");
  _cv_free_match_list(m);
}

// Completes file names the way the debugger does: its words break at '/',
// so the editor's word is the last path component; while generating it
// switches to word-break characters without '/' and hands back each name
// relative to the editor's word.
char *path_component_generator(const char *text, int state)
{
  // Kept between calls, since the line is examined only at state 0 while later calls must continue
  // with the same path.
  static std::string path;
  if (state == 0) {
    // Walks back from point to the last space, to get the whole path and not just its last
    // component.
    int p = cv_point;
    while (p > 0 && cv_line_buffer[p - 1] != ' ')
      p--;
    path.assign(cv_line_buffer + p, static_cast<size_t>(cv_point - p));
    cv_completer_word_break_characters = " \t\n";
  }
  char *full = cv_filename_completion_function(path.c_str(), state);
  if (!full)
    return nullptr;
  // Cuts off the part of the path before the editor's word. For path "/tmp/d/su" and word "su" the
  // offset is 9 - 2 = 7, so "/tmp/d/subdir" becomes "subdir". This holds because the word is the
  // tail of the path.
  char *rel = strdup(full + (path.size() - std::strlen(text)));
  std::free(full);
  return rel;
}

TEST_F(Editing, FileNameCompletion)
{
  // A writable array, because mkdtemp fills in the X's in place.
  char tmpl[] = "/tmp/cv_files_XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string sub = dir + "/subdir";
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  FILE *f = std::fopen((dir + "/plainfile").c_str(), "w");
  std::fclose(f);
  f = std::fopen((dir + "/.hidden").c_str(), "w");
  std::fclose(f);
  EXPECT_EQ(line_of("cat " + dir + "/pl\t"), "cat " + dir + "/plainfile ");
  EXPECT_EQ(line_of("cd " + dir + "/su\t"), "cd " + dir + "/subdir/");
  // Names relative to a word inside the path: a directory is still known
  // as one by the path typed before the word.
  cv_completion_entry_function = path_component_generator;
  const Case relative[] = {
      {"directory in a directory", "cd " + dir + "/su\t", "cd " + dir + "/subdir/"},
      {"file in a directory", "cat " + dir + "/pl\t", "cat " + dir + "/plainfile "},
  };
  for (const Case &c : relative) {
    // The generator changes these characters during a completion, so they are set again for each
    // case.
    cv_completer_word_break_characters = " \t\n/";
    EXPECT_EQ(line_of(c.keys), c.line) << c.what;
  }
  cv_completion_entry_function = nullptr;
  cv_completer_word_break_characters = cv_basic_word_break_characters;

  std::vector<std::string> names;
  std::string prefix = dir + "/";
  // With this off, ".hidden" must be missing from the names collected below, although the prefix
  // ends in a slash and so matches everything.
  _cv_match_hidden_files = 0;
  for (int state = 0;; state++) {
    char *n = cv_filename_completion_function(prefix.c_str(), state);
    if (!n)
      break;
    names.push_back(n);
    std::free(n);
  }
  _cv_match_hidden_files = 1;
  // A directory is read in no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{prefix + "plainfile", prefix + "subdir"}));
  std::string cmd = "rm -rf '" + dir + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

} // namespace

namespace {

TEST(Callback, ReadCharWithoutHandlerReportsInsteadOfAborting)
{
  // Capturing must start before the call. No test here installs a handler, so the call takes the
  // error path, and it has to return for the message to be compared.
  testing::internal::CaptureStderr();
  cv_callback_read_char();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "cordovan: cordovan_callback_read_char() called with no handler!\r\n");
}

} // namespace
