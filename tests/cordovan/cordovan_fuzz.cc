// Fuzzes the text the user controls: history expansion (with the word
// tokenizer and argument extraction), init-file lines, and keys typed at a
// screen of any size (down to one line or one column), read through the
// callback interface and redisplayed after each.  The first byte picks
// which.

#include "cordovan/cordovan.h"
#include "cordovan/cvprivate.h"
#include "cordovan/history.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Rebinding a key that was a prefix drops the prefix's key map without
// freeing it: copies of key maps share their sub-maps, so the editor cannot
// know that nobody else holds it.  Those are the only leaks to overlook.
//
// Typed keys end anywhere, and each run drops the undo records (with the
// text they keep) of the line it leaves and of the history lines it
// edited, so that the next input starts from no edit at all; a line
// typed, left for a history line and never come back to also keeps its
// records in the saved line, which the editor frees without them.  The
// key runs would report those over and over, hiding anything new.
extern "C" const char *__lsan_default_suppressions()
{
  return "leak:cv_make_bare_keymap\nleak:cv_add_undo\nleak:cv_copy_text\n";
}

namespace {

const uint8_t *keys_left;
size_t keys_count;

// The keys of the input, then the end of input.
int fuzz_getc(FILE *)
{
  if (keys_count == 0)
    return EOF;
  keys_count--;
  return *keys_left++;
}

void fuzz_line(char *line)
{
  std::free(line);
}

// A fixed list of completions, enough to fill a few screens of one line.
char *fuzz_completion(const char *text, int state)
{
  static const char *const words[] = {
      "advance", "backtrace", "break",   "call",  "catch",  "clear",  "continue", "delete",
      "detach",  "disable",   "display", "down",  "enable", "finish", "frame",    "info",
      "jump",    "kill",      "list",    "next",  "nexti",  "print",  "ptype",    "run",
      "set",     "show",      "step",    "stepi", "tbreak", "until",  "up",       "watch",
  };
  static size_t next;
  if (state == 0)
    next = 0;
  size_t len = std::strlen(text);
  while (next < sizeof words / sizeof words[0]) {
    const char *w = words[next++];
    if (std::strncmp(w, text, len) == 0)
      return strdup(w);
  }
  return nullptr;
}

// Byte 0 after the selector: screen height 1-4 (bits 0-1), horizontal
// scrolling (bit 4), vi mode (bit 5), completions from the fixed list with
// "Display all N possibilities?" asked before every listing (bit 6); byte
// 1: width 1-6, or 1-128 with bit 7 set.  The rest are keys.  The end of
// the keys is an end of input for every read, as the debugger's key reader
// makes it after an interrupt: a question or "--More--" waiting then ends.
void type_keys(const uint8_t *data, size_t size)
{
  static FILE *out = nullptr;
  if (out == nullptr) {
    setenv("INPUTRC", "/nonexistent/cordovan-fuzz-inputrc", 1);
    setenv("TERM", "vt100", 1);
    out = std::fopen("/dev/null", "w");
    cv_catch_signals = 0;
    cv_catch_sigwinch = 0;
  }
  if (size < 2)
    return;
  int rows = 1 + (data[0] & 3);
  int cols = data[1] & 0x80 ? 1 + (data[1] & 0x7f) : 1 + data[1] % 6;
  keys_left = data + 2;
  keys_count = size - 2;
  cv_instream = stdin;
  cv_outstream = out;
  cv_getc_function = fuzz_getc;
  _cv_horizontal_scroll_mode = (data[0] & 0x10) != 0;
  bool asked = (data[0] & 0x40) != 0;
  cv_completion_entry_function = asked ? fuzz_completion : nullptr;
  cv_completion_query_items = asked ? 1 : 100;
  if (data[0] & 0x20)
    cv_vi_editing_mode(1, 0);
  else
    cv_halva_editing_mode(1, 0);
  cv_callback_handler_install("(kiv) ", fuzz_line);
  cordovan_echoing_p = 1;
  cv_set_screen_size(rows, cols);
  // A call that never returns (the editor going on without reading) is
  // the fuzzer's time-out.  A call may also return having read nothing (a
  // keyboard macro's keys are played one per call), so the calls are
  // bounded as well.
  size_t calls = 0;
  while (keys_count > 0 && cv_linefunc != nullptr && calls++ < 64 * size)
    cv_callback_read_char();
  // The line left unfinished is dropped, and with it every reference to
  // its undo records and to those of history lines edited and left (they
  // may share records, and the other inputs remove history lines): the
  // next input starts from no edit at all.  What that drops is the leak
  // the suppressions above overlook.
  cv_callback_handler_remove();
  for (history_entry **e = history_list(); e != nullptr && *e != nullptr; e++)
    (*e)->data = nullptr;
  if (_cv_saved_line_for_history != nullptr)
    _cv_saved_line_for_history->data = nullptr;
  _cv_free_saved_history_line();
  cv_undo_list = nullptr;
  cv_replace_line("", 0);
  cv_point = cv_end = 0;
  using_history();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready) {
    add_history("print x");
    add_history("break main.c:12 if a > 'b'");
    add_history("cat /usr/lib/x.so a b");
    ready = true;
  }
  if (size == 0)
    return 0;
  std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
  text = text.c_str(); // the interfaces take NUL-terminated text
  if (data[0] % 4 == 3) {
    type_keys(data + 1, size - 1);
    return 0;
  }
  switch (data[0] % 4) {
  case 0: {
    char *out = nullptr;
    history_expand(text.c_str(), &out);
    std::free(out);
    // ":p" adds to the list; keep it short.
    while (history_length > 10)
      free_history_entry(remove_history(3));
    using_history();
    break;
  }
  case 1: {
    char **words = history_tokenize(text.c_str());
    for (char **w = words; w && *w; w++)
      std::free(*w);
    std::free(words);
    char *arg = history_arg_extract(text.size() % 5, '$', text.c_str());
    std::free(arg);
    break;
  }
  default: {
    // Every new key sequence allocates keymaps that live as long as the
    // editor does (as in a real session); a long run of bindings would
    // grow past the fuzzer's memory limit, so the run binds a bounded
    // number of lines.
    static int binds_left = 20000;
    if (binds_left == 0)
      break;
    binds_left--;
    std::string line = text;
    cv_parse_and_bind(line.data());
    break;
  }
  }
  return 0;
}
