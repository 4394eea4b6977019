// The built-in key maps are filled on first use: whatever the first action
// of a process is (reading an exported map, a lookup by name or sequence,
// a binding, a terminal set-up that binds its cursor keys), it sees the
// default bindings together with every binding asked for before, in the
// order asked.  Each case runs in a child that starts the test program
// afresh, so that nothing an earlier test of the same run did to the maps
// reaches it.

#include "cordovan/cvprivate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

int lazy_first(int, int)
{
  return 0;
}

int lazy_second(int, int)
{
  return 0;
}

cv_keymap_entry lazy_lookup(const char *keys, cv_keymap map = nullptr)
{
  int found = 0;
  return cv_function_of_keyseq(keys, map, &found);
}

void lazy_tui_like_setup(void)
{
  cv_bind_key_in_map('q', lazy_first, halva_ctlx_keymap);
}

// Makes the death tests of the calling test start their child by running
// the program again, up to the death test alone, instead of forking this
// process, whose maps earlier tests have filled.
void children_start_afresh(void)
{
  GTEST_FLAG_SET(death_test_style, "threadsafe");
}

struct lazy_case {
  const char *what;
  std::function<bool()> run; // true when the maps read as they should
};

const lazy_case lazy_cases[] = {
    {"an exported map indexed first",
     [] {
       return halva_meta_keymap['b'].function == cv_backward_word &&
              halva_standard_keymap[ESC].type == CV_ISKMAP &&
              halva_standard_keymap[ESC].map == static_cast<cv_keymap>(halva_meta_keymap);
     }},
    {"a map found by name",
     [] {
       cv_keymap m = cv_get_keymap_by_name("vi-insert");
       return m && m[ESC].function == cv_vi_movement_mode && m['a'].function == cv_insert;
     }},
    {"a map named by address needs nothing filled",
     [] {
       return std::string(cv_get_keymap_name(cv_get_keymap())) == "halva" &&
              cv_get_keymap()[CTRL('A')].function == cv_beg_of_line;
     }},
    {"a sequence looked up in the current map",
     [] { return lazy_lookup("\030e").function == cv_call_last_kbd_macro; }},
    {"a key bound before anything was read",
     [] {
       cv_bind_key(CTRL('O'), lazy_first);
       return lazy_lookup("\017").function == lazy_first &&
              halva_standard_keymap[CTRL('A')].function == cv_beg_of_line;
     }},
    {"two bindings of one key keep their order",
     [] {
       cv_add_defun("lazy-first", lazy_first, CTRL('O'));
       cv_bind_key(CTRL('O'), lazy_second);
       return halva_standard_keymap[CTRL('O')].function == lazy_second &&
              cv_named_function("lazy-first") == lazy_first;
     }},
    {"a key bound first, read back through its map's name",
     [] {
       cv_bind_key('x', lazy_first);
       cv_keymap m = cv_get_keymap_by_name("halva-standard");
       return m['x'].function == lazy_first && m['y'].function == cv_insert;
     }},
    {"a meta key goes through ESC",
     [] {
       cv_bind_key(0x80 | 'b', lazy_first);
       return halva_meta_keymap['b'].function == lazy_first &&
              halva_standard_keymap[0x80 | 'b'].function == cv_insert;
     }},
    {"a meta key bound while convert-meta was off keeps its own entry",
     [] {
       _cv_convert_meta_chars_to_ascii = 0;
       cv_bind_key(0x80 | 'b', lazy_first);
       _cv_convert_meta_chars_to_ascii = 1;
       return halva_standard_keymap[0x80 | 'b'].function == lazy_first &&
              halva_meta_keymap['b'].function == cv_backward_word;
     }},
    {"a line of an init file",
     [] {
       char line[] = "\"\\C-xq\": upcase-word";
       return cv_parse_and_bind(line) == 0 && lazy_lookup("\030q").function == cv_upcase_word &&
              lazy_lookup("\030e").function == cv_call_last_kbd_macro;
     }},
    {"an application's deferred set-up",
     [] {
       cv_defer_keymap_setup(lazy_tui_like_setup);
       return halva_ctlx_keymap['q'].function == lazy_first &&
              halva_ctlx_keymap['e'].function == cv_call_last_kbd_macro;
     }},
    {"the keys of a function listed first",
     [] {
       char **seqs = cv_invoking_keyseqs(cv_call_last_kbd_macro);
       bool ok = seqs && std::string(seqs[0]) == "\\C-xe" && !seqs[1];
       if (seqs)
         free(seqs[0]);
       free(seqs);
       return ok;
     }},
};

TEST(LazyKeymaps, FirstActionSeesTheDefaultsAndEarlierBindings)
{
  children_start_afresh();
  for (const lazy_case &c : lazy_cases)
    EXPECT_EXIT(std::exit(c.run() ? 0 : 1), ::testing::ExitedWithCode(0), "") << c.what;
}

// The terminal's cursor keys are read when the debugger asks for the
// screen size, long before a line is edited; they are bound where unbound
// once the maps are filled, after the bindings asked for before them and
// before those asked for after.
TEST(LazyKeymaps, TerminalCursorKeysKeepTheirPlaceInTheOrder)
{
  children_start_afresh();
  auto check = [] {
    // Before: the cursor keys count ESC bound to vi-movement-mode as
    // unbound, make it their prefix and keep it as the prefix's fallback.
    cv_bind_key(ESC, cv_vi_movement_mode);
    cv_reset_terminal("xterm");
    const char *up = cv_get_termcap("ku");
    if (!up || up[0] != ESC) {
      std::fprintf(stderr, "no cursor-up key for xterm\n");
      return false;
    }
    std::string seq(up);
    // After: a later binding of ESC replaces the prefix the cursor keys
    // made in the vi movement map.
    cv_bind_key_in_map(ESC, cv_vi_movement_mode, vi_movement_keymap);
    cv_keymap esc = halva_standard_keymap[ESC].map;
    return halva_standard_keymap[ESC].type == CV_ISKMAP &&
           esc[CV_SHADOW_KEY].function == cv_vi_movement_mode && esc['b'].function == nullptr &&
           lazy_lookup(seq.c_str()).function == cv_get_previous_history &&
           lazy_lookup(seq.c_str(), vi_insertion_keymap).function == cv_get_previous_history &&
           vi_movement_keymap[ESC].type == CV_ISFUNC &&
           vi_movement_keymap[ESC].function == cv_vi_movement_mode;
  };
  EXPECT_EXIT(std::exit(check() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// A terminal whose cursor keys send 8-bit bytes (CSI A): where they are
// bound depends on convert-meta as it was when the terminal was read, even
// when it changes before the maps are filled.
TEST(LazyKeymaps, EightBitCursorKeysFollowConvertMetaAsItWasWhenRead)
{
  children_start_afresh();
  std::string dir = ::testing::TempDir() + "lazy_keymap_terminfo." + std::to_string(getpid());
  std::string src = dir + ".src";
  FILE *f = std::fopen(src.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("kivcsi8|terminal with 8-bit cursor keys,\n\tkcuu1=\\233A,\n", f);
  std::fclose(f);
  std::string tic = "tic -o '" + dir + "' '" + src + "' 2>/dev/null";
  int compiled = std::system(tic.c_str());
  std::remove(src.c_str());
  if (compiled != 0) {
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "no tic to compile the terminal entry";
  }
  auto check = [&dir] {
    setenv("TERMINFO", dir.c_str(), 1);
    cv_reset_terminal("kivcsi8");
    // The child, started afresh, made a directory of its own (its name
    // has the child's process id), which the parent does not remove.
    std::filesystem::remove_all(dir);
    const char *up = cv_get_termcap("ku");
    if (!up || std::string(up) != "\233A") {
      std::fprintf(stderr, "the terminal entry was not read\n");
      return false;
    }
    _cv_convert_meta_chars_to_ascii = 0;
    // Read with convert-meta on, CSI went through ESC: the halva map has
    // ESC ESC bound (complete), so nothing changed there; the vi movement
    // map had ESC unbound and now has it as the key's prefix.
    cv_keymap esc = vi_movement_keymap[ESC].map;
    bool ok =
        halva_meta_keymap[ESC].function == cv_complete &&
        halva_standard_keymap[0x9b].function == cv_insert &&
        vi_movement_keymap[ESC].type == CV_ISKMAP && esc['A'].function == cv_get_previous_history &&
        vi_movement_keymap[0x9b].type == CV_ISFUNC && vi_movement_keymap[0x9b].function == nullptr;
    return ok;
  };
  EXPECT_EXIT(std::exit(check() ? 0 : 1), ::testing::ExitedWithCode(0), "");
  std::filesystem::remove_all(dir);
}

} // namespace
