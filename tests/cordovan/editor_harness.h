// Drives the editor from a pipe: the keys are written to a pipe that
// becomes the editor's input, so no terminal is involved (the editor then
// skips redisplay) and the line it returns can be checked directly.
#ifndef TESTS_CORDOVAN_EDITOR_HARNESS_H
#define TESTS_CORDOVAN_EDITOR_HARNESS_H

#include "cordovan/cvprivate.h"
#include "cordovan/history.h"
#include "utility/xmalloc.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace cvtest {

// Keeps the user's own init file and terminal out of the tests.
inline void isolate_environment()
{
  setenv("INPUTRC", "/nonexistent/cordovan-test-inputrc", 1);
  setenv("TERM", "dumb", 1);
}

struct edit_result {
  bool eof = false;
  std::string line;
};

inline edit_result edit(const std::string &keys)
{
  isolate_environment();
  int fds[2];
  if (pipe(fds) != 0)
    std::abort();
  if (write(fds[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    std::abort();
  close(fds[1]);
  FILE *in = fdopen(fds[0], "r");
  FILE *out = std::fopen("/dev/null", "w");
  cv_instream = in;
  cv_outstream = out;
  char *line = cordovan("");
  edit_result r;
  r.eof = line == nullptr;
  if (line)
    r.line = line;
  std::free(line);
  std::fclose(in);
  std::fclose(out);
  cv_instream = nullptr;
  cv_outstream = nullptr;
  return r;
}

inline std::string line_of(const std::string &keys)
{
  return edit(keys).line;
}

// The editor's settings and key bindings, saved when made and put back when
// destroyed: the variables an init file sets, the five built-in keymaps,
// the editing mode and the current keymap.  A fixture that holds one leaves
// the tests after it the editor it found, whatever its test bound or set.
class saved_editor_state {
 public:
  saved_editor_state()
  {
    // The editor sets itself up on its first line (terminal, locale, init
    // file); that happens here, so that what is saved is the state every
    // later line starts from.
    edit("\n");
    for (int *v : int_settings())
      ints_.emplace_back(v, *v);
    comment_begin_ = copy(_cv_comment_begin);
    isearch_terminators_ = copy(_cv_isearch_terminators);
    for (cv_keymap m : builtin_maps())
      maps_.emplace_back(m, cv_copy_keymap(m));
    keymap_ = _cv_keymap;
  }
  ~saved_editor_state()
  {
    for (auto &[var, value] : ints_)
      *var = value;
    xfree(_cv_comment_begin);
    _cv_comment_begin = comment_begin_;
    xfree(_cv_isearch_terminators);
    _cv_isearch_terminators = isearch_terminators_;
    for (auto &[map, copy] : maps_) {
      std::memcpy(map, copy, sizeof(cv_keymap_entry) * CV_KEYMAP_SIZE);
      xfree(copy);
    }
    _cv_keymap = keymap_;
  }
  saved_editor_state(const saved_editor_state &) = delete;
  saved_editor_state &operator=(const saved_editor_state &) = delete;

 private:
  static std::vector<int *> int_settings()
  {
    return {&cv_blink_matching_paren,
            &cv_byte_oriented,
            &_cv_completion_case_fold,
            &_cv_convert_meta_chars_to_ascii,
            &cv_inhibit_completion,
            &_cv_enable_keypad,
            &cv_complete_with_tilde_expansion,
            &_cv_history_preserve_point,
            &_cv_horizontal_scroll_mode,
            &_cv_meta_flag,
            &_cv_complete_mark_directories,
            &_cv_mark_modified_lines,
            &_cv_complete_mark_symlink_dirs,
            &_cv_match_hidden_files,
            &_cv_output_meta_chars,
            &_cv_page_completions,
            &_cv_print_completions_horizontally,
            &_cv_complete_show_all,
            &cv_visible_stats,
            &_cv_bell_preference,
            &cv_completion_query_items,
            &cv_editing_mode};
  }
  static std::vector<cv_keymap> builtin_maps()
  {
    return {halva_standard_keymap, halva_meta_keymap, halva_ctlx_keymap, vi_movement_keymap,
            vi_insertion_keymap};
  }
  static char *copy(const char *s) { return s ? _cv_savestring(s) : nullptr; }

  std::vector<std::pair<int *, int>> ints_;
  char *comment_begin_;
  char *isearch_terminators_;
  std::vector<std::pair<cv_keymap, cv_keymap>> maps_;
  cv_keymap keymap_;
};

inline std::string ctrl(char c)
{
  return std::string(1, static_cast<char>(c & 0x1f));
}

inline std::string meta(const std::string &keys)
{
  return "\033" + keys;
}

// The character-type locale switched to UTF-8 for a test, with the 8-bit
// settings a UTF-8 environment gives the editor, after its first-time
// set-up (which takes both from the environment) is over; all restored at
// the end.  active is false when the system has no UTF-8 locale.
struct utf8_locale {
  std::string saved;
  int convert_meta, meta_flag, output_meta;
  bool active = false;

  utf8_locale()
  {
    edit("");
    const char *old = std::setlocale(LC_CTYPE, nullptr);
    saved = old ? old : "C";
    convert_meta = _cv_convert_meta_chars_to_ascii;
    meta_flag = _cv_meta_flag;
    output_meta = _cv_output_meta_chars;
    active = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    _cv_convert_meta_chars_to_ascii = 0;
    _cv_meta_flag = _cv_output_meta_chars = 1;
  }
  ~utf8_locale()
  {
    std::setlocale(LC_CTYPE, saved.c_str());
    _cv_convert_meta_chars_to_ascii = convert_meta;
    _cv_meta_flag = meta_flag;
    _cv_output_meta_chars = output_meta;
  }
};

} // namespace cvtest

#endif
