// The editor's entry points, the per-key engine shared by the blocking
// entry and the callback interface, key dispatch through the key maps,
// numeric arguments and the abort path.

#include "cordovan/cvprivate.h"
#include "cordovan/history.h"

#include "utility/xmalloc.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

// ---- line state and configuration ----
char *cv_line_buffer;
int cv_line_buffer_len;
int cv_point, cv_end, cv_mark;
int cv_done;
char *cv_prompt;
int cv_visible_prompt_length;
int cv_already_prompted;
int cv_pending_input;
int cv_key_sequence_length;
int cv_numeric_arg = 1, cv_arg_sign = 1, cv_explicit_arg;
cv_command_func_t *cv_last_func;
int cv_dispatching;
cv_keymap cv_executing_keymap;
// The halva standard map, not filled yet: every path that reads a map
// fills the built-in ones first.
cv_keymap _cv_keymap = _cv_builtin_keymap_storage[CV_HALVA_STANDARD];
int cv_editing_mode = 1;
int cv_insert_mode = 1;
int _cv_eof_char = CTRL('D');
int _cv_last_command_was_kill;
int cv_num_chars_to_read;
int cv_erase_empty_line;
FILE *cv_instream, *cv_outstream;
FILE *_cv_in_stream, *_cv_out_stream;
const char *cv_terminal_name;
const char *cv_cordovan_name = "other";
int cv_cordovan_state;
int _cv_enable_meta = 1;

cv_hook_func_t *cv_startup_hook;
cv_hook_func_t *cv_pre_input_hook;
cv_hook_func_t *cv_event_hook;
cv_getc_func_t *cv_getc_function = cv_getc;
cv_voidfunc_t *cv_redisplay_function = cv_redisplay;
cv_vintfunc_t *cv_prep_term_function = cv_prep_terminal;
cv_voidfunc_t *cv_deprep_term_function = cv_deprep_terminal;

static int initialized;

enum { ARG_LIMIT = 1000000 };

int cv_set_prompt(const char *prompt)
{
  xfree(cv_prompt);
  cv_prompt = prompt ? _cv_savestring(prompt) : nullptr;
  cv_display_prompt = cv_prompt ? cv_prompt : "";
  cv_visible_prompt_length = cv_expand_prompt(cv_prompt);
  return 0;
}

void _cv_init_line_state(void)
{
  cv_point = cv_end = cv_mark = 0;
  if (cv_line_buffer)
    cv_line_buffer[0] = '\0';
}

static void bind_default_cursor_keys(cv_keymap map)
{
  static const char *const seqs[][2] = {
      {"A", "previous-history"}, {"B", "next-history"},      {"C", "forward-char"},
      {"D", "backward-char"},    {"H", "beginning-of-line"}, {"F", "end-of-line"},
  };
  static cv_command_func_t *const fns[] = {cv_get_previous_history, cv_get_next_history,
                                           cv_forward_char,         cv_backward_char,
                                           cv_beg_of_line,          cv_end_of_line};
  cv_keymap saved = _cv_keymap;
  _cv_keymap = map;
  for (int i = 0; i < 6; i++) {
    std::string a = std::string("\033[") + seqs[i][0];
    std::string b = std::string("\033O") + seqs[i][0];
    _cv_bind_if_unbound(a.c_str(), fns[i]);
    _cv_bind_if_unbound(b.c_str(), fns[i]);
  }
  _cv_keymap = saved;
}

static void first_time_setup(void)
{
  if (!cv_instream)
    cv_instream = stdin;
  if (!cv_outstream)
    cv_outstream = stdout;
  _cv_in_stream = cv_instream;
  _cv_out_stream = cv_outstream;
  if (!cv_line_buffer) {
    cv_line_buffer_len = 256;
    cv_line_buffer = static_cast<char *>(xmalloc(cv_line_buffer_len));
    cv_line_buffer[0] = '\0';
  }
  if (!cv_terminal_name)
    cv_terminal_name = std::getenv("TERM");
  _cv_init_terminal_io(cv_terminal_name);
  cv_tty_set_default_bindings(_cv_keymap);
  cv_initialize_funmap();
  _cv_init_eightbit();
  cv_read_init_file(nullptr);
  if (_cv_horizontal_scroll_mode && _cv_term_autowrap) {
    _cv_screenwidth--;
    if (_cv_screenchars != INT_MAX)
      _cv_screenchars -= _cv_screenheight;
  }
  cv_set_keymap_from_edit_mode();
  bind_default_cursor_keys(halva_standard_keymap);
  bind_default_cursor_keys(vi_movement_keymap);
  bind_default_cursor_keys(vi_insertion_keymap);
  if (_cv_enable_meta)
    _cv_enable_meta_key();
  if (!cv_completer_word_break_characters)
    cv_completer_word_break_characters = cv_basic_word_break_characters;
}

int cv_initialize(void)
{
  _cv_need_keymaps();
  if (!initialized) {
    CV_SETSTATE(CV_STATE_INITIALIZING);
    first_time_setup();
    // The prompt was measured before the set-up took the locale from the
    // environment: measure it again, so that a multibyte prompt counts by
    // characters.
    cv_visible_prompt_length = cv_expand_prompt(cv_prompt);
    CV_UNSETSTATE(CV_STATE_INITIALIZING);
    CV_SETSTATE(CV_STATE_INITIALIZED);
    initialized++;
  }
  _cv_init_line_state();
  CV_UNSETSTATE(CV_STATE_DONE);
  cv_done = 0;
  _cv_start_using_history();
  cv_reset_line_state();
  _cv_parsing_conditionalized_out = 0;
  cv_last_func = nullptr;
  if (cv_editing_mode == 0)
    _cv_vi_initialize_line();
  _cv_set_insert_mode(1, 0);
  return 0;
}

// The streams the application set for this line.  An application may have
// set them back to none after the first line (a front end restoring what it
// found): the standard streams then.
void _cv_take_streams(void)
{
  _cv_in_stream = cv_instream ? cv_instream : stdin;
  _cv_out_stream = cv_outstream ? cv_outstream : stdout;
}

void cordovan_internal_setup(void)
{
  _cv_take_streams();
  if (cv_startup_hook)
    (*cv_startup_hook)();
  if (cordovan_echoing_p || cv_redisplay_function != cv_redisplay) {
    if (cv_prompt && cv_already_prompted)
      cv_on_new_line_with_prompt();
    else
      cv_on_new_line();
    (*cv_redisplay_function)();
  } else if (cv_prompt && !cv_already_prompted) {
    char *p = _cv_strip_prompt(cv_prompt);
    std::fputs(p, _cv_out_stream);
    std::fflush(_cv_out_stream);
    xfree(p);
  }
  if (cv_editing_mode == 0)
    cv_vi_insertion_mode(1, 'i');
  if (cv_pre_input_hook)
    (*cv_pre_input_hook)();
}

int cordovan_internal_char(void)
{
  for (;;) {
    try {
      int saved_kill = _cv_last_command_was_kill;
      if (cv_pending_input <= 0) {
        _cv_init_argument();
        cv_key_sequence_length = 0;
      }
      CV_SETSTATE(CV_STATE_READING_COMMAND);
      int c = cv_read_key();
      CV_UNSETSTATE(CV_STATE_READING_COMMAND);
      if (c == -1 && cv_end)
        c = NEWLINE;
      if ((c == _cv_eof_char || c == -1) && cv_end == 0) {
        CV_SETSTATE(CV_STATE_DONE);
        cv_done = 1;
        return 1;
      }
      _cv_dispatch(static_cast<unsigned char>(c), _cv_keymap);
      // Whatever a command did, the cursor stays inside the line.
      _cv_fix_point(0);
      if (cv_pending_input <= 0 && saved_kill == _cv_last_command_was_kill)
        _cv_last_command_was_kill = 0;
      if (cv_editing_mode == 0 && _cv_keymap == vi_movement_keymap)
        cv_vi_check();
      if (cv_num_chars_to_read && cv_end >= cv_num_chars_to_read) {
        (*cv_redisplay_function)();
        cv_newline(1, '\n');
      }
      // While more keys are already waiting (a paste, scripted input),
      // drawing after each one would only be overwritten: defer the
      // redisplay until input pauses (or a key has to be waited for).
      // Without echo the default redisplay draws nothing, so there is
      // nothing to defer and no need to look at the input.
      if (!cv_done) {
        bool draws = cordovan_echoing_p || cv_redisplay_function != cv_redisplay;
        if (draws && _cv_more_input_ready())
          _cv_defer_redisplay();
        else
          (*cv_redisplay_function)();
      }
      if (cv_erase_empty_line && cv_done && cv_last_func == cv_newline && cv_point == 0 &&
          cv_end == 0)
        _cv_erase_entire_line();
      return 0;
    } catch (const cv_abort_signal &) {
      // The command was abandoned; show the line as it is and go on.
      CV_UNSETSTATE(CV_STATE_READING_COMMAND | CV_STATE_DISPATCHING | CV_STATE_MORE_INPUT |
                    CV_STATE_META_PENDING | CV_STATE_NUMERIC_ARG | CV_STATE_INC_SEARCH |
                    CV_STATE_NONINC_SEARCH | CV_STATE_SEARCH | CV_STATE_COMPLETING |
                    CV_STATE_UNDOING);
      cv_dispatching = 0;
      _cv_doing_an_undo = 0;
      while (_cv_undo_group_level > 0)
        cv_end_undo_group();
      (*cv_redisplay_function)();
      return 0;
    }
  }
}

static int char_loop(void)
{
  int eof = 1;
  while (!cv_done)
    eof = cordovan_internal_char();
  return eof;
}

char *cordovan_internal_teardown(int eof)
{
  history_entry *entry = current_history();
  if (entry && cv_undo_list) {
    // The line came from an edited history entry: give the entry back its
    // original text and return the edited one.
    char *edited = _cv_savestring(cv_line_buffer);
    cv_revert_line(1, 0);
    history_entry *old = replace_history_entry(where_history(), cv_line_buffer, nullptr);
    _cv_free_history_entry(old);
    cv_replace_line(edited, 0);
    xfree(edited);
  }
  if (cv_undo_list)
    cv_free_undo_list();
  _cv_set_insert_mode(1, 0);
  return eof ? nullptr : _cv_savestring(cv_line_buffer);
}

char *cordovan(const char *prompt)
{
  if (cv_pending_input == -1) {
    cv_clear_pending_input();
    return nullptr;
  }
  cv_set_prompt(prompt);
  cv_initialize();
  // The terminal made ready is the one this line is read from, not the
  // previous line's, which may be closed by now.
  _cv_take_streams();
  (*cv_prep_term_function)(_cv_meta_flag);
  cv_set_signals();
  cordovan_internal_setup();
  int eof = char_loop();
  char *line = cordovan_internal_teardown(eof);
  (*cv_deprep_term_function)();
  cv_clear_signals();
  return line;
}

// ---- dispatch ----

int _cv_dispatch(int key, cv_keymap map)
{
  return _cv_dispatch_subseq(key, map, 0);
}

static int dispatch_function(int key, cv_keymap map, cv_command_func_t *f)
{
  cv_executing_keymap = map;
  cv_dispatching = 1;
  CV_SETSTATE(CV_STATE_DISPATCHING);
  (*f)(cv_numeric_arg * cv_arg_sign, key);
  CV_UNSETSTATE(CV_STATE_DISPATCHING);
  cv_dispatching = 0;
  if (cv_pending_input <= 0 && f != cv_digit_argument)
    cv_last_func = f;
  return 0;
}

// How deep the dispatch of the current key sequence is: 1 for its first
// key, which no enclosing sequence can take back.
static int dispatch_depth;

// KEY has no binding here.  When a shorter binding (the shadow entry) or
// an enclosing sequence can take over, KEY goes back to the input and the
// caller is told so (-2 or -1); otherwise the command is abandoned.  The
// first key of a sequence has nothing to take over, whatever the map's
// shadow entry says (a map used both as a prefix's map and as the current
// map has one): sent back, it would be read and sent back for ever.
static int unbound_key(int key, bool shadowed, int got_subseq)
{
  if ((shadowed || got_subseq) && dispatch_depth > 1) {
    _cv_unget_char(key);
    return shadowed ? -2 : -1;
  }
  _cv_abort_internal();
}

int _cv_dispatch_subseq(int key, cv_keymap map, int got_subseq)
{
  struct depth {
    depth() { dispatch_depth++; }
    ~depth() { dispatch_depth--; }
  } d;
  _cv_need_keymaps();
  if (META_CHAR(key) && _cv_convert_meta_chars_to_ascii) {
    if (map[ESC].type == CV_ISKMAP && map[ESC].map) {
      if (CV_ISSTATE(CV_STATE_MACRO_DEFINING))
        _cv_add_macro_char(ESC);
      cv_key_sequence_length += 2;
      return _cv_dispatch(UNMETA(key), map[ESC].map);
    }
    cv_ding();
    return 0;
  }
  if (CV_ISSTATE(CV_STATE_MACRO_DEFINING))
    _cv_add_macro_char(key);

  int r = 0;
  cv_keymap_entry &e = map[key];
  switch (e.type) {
  case CV_ISFUNC: {
    cv_command_func_t *f = e.function;
    if (f == cv_do_lowercase_version) {
      // An upper-case key runs its lower-case binding; when there is
      // none it is an unbound key itself (so that, inside a sequence,
      // it is this key that goes back to the input).
      int lower = _cv_to_lower(key);
      const cv_keymap_entry &le = map[lower];
      if (lower != key && (le.type != CV_ISFUNC || (le.function && le.function != f)))
        return _cv_dispatch_subseq(lower, map, got_subseq);
      f = nullptr;
    }
    if (f) {
      r = dispatch_function(key, map, f);
      break;
    }
  }
    return unbound_key(key, map[CV_SHADOW_KEY].type == CV_ISFUNC && map[CV_SHADOW_KEY].function,
                       got_subseq);

  case CV_ISKMAP: {
    if (!e.map)
      _cv_abort_internal();
    if (cv_editing_mode == 0 && key == ESC && map == vi_insertion_keymap && !_cv_input_queued(0))
      return _cv_dispatch(CV_SHADOW_KEY, e.map);
    cv_key_sequence_length++;
    CV_SETSTATE(CV_STATE_MORE_INPUT);
    if (key == ESC)
      CV_SETSTATE(CV_STATE_META_PENDING);
    int next = cv_read_key();
    CV_UNSETSTATE(CV_STATE_MORE_INPUT | CV_STATE_META_PENDING);
    if (next < 0)
      _cv_abort_internal();
    bool shadowed = map[CV_SHADOW_KEY].type != CV_ISFUNC || map[CV_SHADOW_KEY].function;
    int sub = _cv_dispatch_subseq(next, e.map, got_subseq || shadowed);
    if (sub == -2)
      r = _cv_dispatch(CV_SHADOW_KEY, e.map);
    else if (sub)
      return unbound_key(key, shadowed, got_subseq);
    break;
  }

  case CV_ISMACR:
    if (e.macro) {
      _cv_with_macro_input(_cv_savestring(e.macro));
      return 0;
    }
    break;
  }
  if (cv_editing_mode == 0 && _cv_keymap == vi_movement_keymap && key != CV_SHADOW_KEY &&
      _cv_vi_textmod_command(key))
    _cv_vi_set_last(key, cv_numeric_arg, cv_arg_sign);
  return r;
}

// ---- numeric arguments ----

void _cv_init_argument(void)
{
  cv_numeric_arg = cv_arg_sign = 1;
  cv_explicit_arg = 0;
}

int cv_discard_argument(void)
{
  cv_ding();
  cv_clear_message();
  _cv_init_argument();
  return 0;
}

int _cv_arg_overflow(void)
{
  if (cv_numeric_arg > ARG_LIMIT) {
    cv_explicit_arg = cv_numeric_arg = 0;
    cv_ding();
    cv_restore_prompt();
    cv_clear_message();
    CV_UNSETSTATE(CV_STATE_NUMERIC_ARG);
    return 1;
  }
  return 0;
}

// Reads the rest of a numeric argument, then dispatches the key that ends
// it.
static int read_numeric_argument(void)
{
  cv_save_prompt();
  CV_SETSTATE(CV_STATE_NUMERIC_ARG);
  bool saw_minus = false;
  int key;
  for (;;) {
    if (_cv_arg_overflow())
      return 1;
    cv_message("(arg: %d) ", cv_arg_sign * cv_numeric_arg);
    CV_SETSTATE(CV_STATE_MORE_INPUT);
    key = cv_read_key();
    CV_UNSETSTATE(CV_STATE_MORE_INPUT);
    if (key < 0) {
      cv_restore_prompt();
      _cv_abort_internal();
    }
    if (_cv_keymap[key].type == CV_ISFUNC && _cv_keymap[key].function == cv_universal_argument) {
      if (!cv_explicit_arg) {
        cv_numeric_arg *= 4;
        continue;
      }
      key = cv_read_key();
      break;
    }
    int c = UNMETA(key);
    if (_cv_digit_p(c)) {
      cv_numeric_arg = cv_explicit_arg ? cv_numeric_arg * 10 + (c - '0') : (c - '0');
      cv_explicit_arg = 1;
    } else if (c == '-' && !cv_explicit_arg) {
      cv_numeric_arg = 1;
      cv_arg_sign = -1;
      saw_minus = true;
    } else {
      if (saw_minus && cv_numeric_arg == 1 && !cv_explicit_arg)
        cv_explicit_arg = 1;
      break;
    }
  }
  cv_restore_prompt();
  cv_clear_message();
  CV_UNSETSTATE(CV_STATE_NUMERIC_ARG);
  if (key < 0)
    _cv_abort_internal();
  return _cv_dispatch(key, _cv_keymap);
}

int cv_digit_argument(int, int key)
{
  cv_execute_next(key);
  return read_numeric_argument();
}

int cv_universal_argument(int, int)
{
  cv_numeric_arg *= 4;
  return read_numeric_argument();
}

// ---- abort ----

[[noreturn]] void _cv_abort_internal(void)
{
  cv_ding();
  cv_clear_message();
  _cv_init_argument();
  cv_clear_pending_input();
  CV_UNSETSTATE(CV_STATE_MACRO_DEFINING);
  while (cv_executing_macro)
    _cv_pop_executing_macro();
  cv_last_func = nullptr;
  throw cv_abort_signal{};
}

int cv_abort(int, int)
{
  _cv_abort_internal();
}

// ---- modes ----

int cv_halva_editing_mode(int, int)
{
  cv_editing_mode = 1;
  _cv_set_insert_mode(1, 1);
  _cv_keymap = halva_standard_keymap;
  return 0;
}

int cv_vi_editing_mode(int, int)
{
  _cv_set_insert_mode(1, 1);
  cv_editing_mode = 0;
  cv_vi_insertion_mode(1, 'i');
  return 0;
}

// ---- saving and restoring the whole state ----

int cv_save_state(cv_saved_state *sp)
{
  if (!sp)
    return -1;
  sp->point = cv_point;
  sp->end = cv_end;
  sp->mark = cv_mark;
  sp->buffer = cv_line_buffer;
  sp->buflen = cv_line_buffer_len;
  sp->ul = cv_undo_list;
  sp->prompt = cv_prompt;
  sp->cvstate = cv_cordovan_state;
  sp->done = cv_done;
  sp->kmap = _cv_keymap;
  sp->lastfunc = cv_last_func;
  sp->insmode = cv_insert_mode;
  sp->edmode = cv_editing_mode;
  sp->kseqlen = cv_key_sequence_length;
  sp->inf = cv_instream;
  sp->outf = cv_outstream;
  sp->pendingin = cv_pending_input;
  sp->macro = cv_executing_macro;
  sp->catchsigs = cv_catch_signals;
  return 0;
}

int cv_restore_state(cv_saved_state *sp)
{
  if (!sp)
    return -1;
  cv_point = sp->point;
  cv_end = sp->end;
  cv_mark = sp->mark;
  cv_line_buffer = sp->buffer;
  cv_line_buffer_len = sp->buflen;
  cv_undo_list = static_cast<cv_undo_entry *>(sp->ul);
  cv_prompt = sp->prompt;
  cv_cordovan_state = sp->cvstate;
  cv_done = sp->done;
  _cv_keymap = sp->kmap;
  cv_last_func = sp->lastfunc;
  cv_insert_mode = sp->insmode;
  cv_editing_mode = sp->edmode;
  cv_key_sequence_length = sp->kseqlen;
  cv_instream = sp->inf;
  cv_outstream = sp->outf;
  cv_pending_input = sp->pendingin;
  cv_executing_macro = sp->macro;
  cv_catch_signals = sp->catchsigs;
  return 0;
}
