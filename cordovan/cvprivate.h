// Names shared between the editor's modules and not meant for the
// application.  Public names are in cordovan.h.
#ifndef CORDOVAN_CVPRIVATE_H
#define CORDOVAN_CVPRIVATE_H

#include "cordovan/cordovan.h"

#include <csignal>
#include <functional>
#include <cwchar>

// Declares the globals and functions through which the editor's modules work on one shared line. A
// key is read, looked up in a key map and dispatched to a command taking a count and the key; the
// command changes the line buffer, and redisplay then draws the result. The state sits in globals,
// so a nested use of the editor has to save and restore it. Built-in key maps are filled on
// demand, so code that touches a map calls _cv_need_keymaps first. The few inline functions here
// do that check and recognise the built-in maps by address.
struct history_entry;

// ---- state flags (cv_cordovan_state) ----
enum {
  // Each flag is a bit of its own, so several can be set in cv_cordovan_state at once: reading a
  // command while dispatching is 0x8 | 0x20 = 0x28. A new flag needs a bit that no other one uses.
  CV_STATE_INITIALIZING = 0x1,
  CV_STATE_INITIALIZED = 0x2,
  CV_STATE_TTY_PREPARED = 0x4,
  CV_STATE_READING_COMMAND = 0x8,
  CV_STATE_META_PENDING = 0x10,
  CV_STATE_DISPATCHING = 0x20,
  CV_STATE_MORE_INPUT = 0x40,
  CV_STATE_INC_SEARCH = 0x80,
  CV_STATE_NONINC_SEARCH = 0x100,
  CV_STATE_SEARCH = 0x200,
  CV_STATE_NUMERIC_ARG = 0x400,
  CV_STATE_MACRO_INPUT = 0x800,
  CV_STATE_MACRO_DEFINING = 0x1000,
  CV_STATE_COMPLETING = 0x4000,
  CV_STATE_IN_SIGNAL_HANDLER = 0x8000,
  CV_STATE_UNDOING = 0x10000,
  CV_STATE_INPUT_PENDING = 0x20000,
  CV_STATE_DONE = 0x80000,
};
// Sets the given bits and leaves the others as they were, so nested activities can each mark
// themselves without disturbing the rest.
#define CV_SETSTATE(x) (cv_cordovan_state |= (x))
#define CV_UNSETSTATE(x) (cv_cordovan_state &= ~(x))
// Gives the masked bits, not 0 or 1: with the state at 0x28, testing CV_STATE_DISPATCHING gives
// 0x20. Use it as a truth value and don't compare it with 1. Given several flags, it is non-zero
// as soon as one of them is set.
#define CV_ISSTATE(x) (cv_cordovan_state & (x))

enum { ESC = 27, RUBOUT = 127, NEWLINE = '\n', RETURN = '\r', TAB = '\t' };
// Keeps the low five bits, so both cases of a letter give the same key: 'a' (0x61) and 'A' (0x41)
// both become 1. '[' (0x5b) becomes 27, which is ESC, so the two can't be told apart once read.
#define CTRL(c) ((c)&0x1f)
// Sets the eighth bit: 'a' (0x61) becomes 0xe1, and UNMETA turns that back into 0x61.
#define META(c) ((c) | 0x80)
#define UNMETA(c) ((c)&0x7f)
// Expects a byte value held as a non-negative int. The byte 0xe1 in a signed char is -31 and would
// fail the test. The argument is evaluated twice, so it must have no side effects.
#define META_CHAR(c) ((c) > 127 && (c) < 256)
// True for 0 to 31. The lower bound keeps EOF, which is negative, from counting as a control
// character. RUBOUT (127) is not one by this test. The argument is evaluated twice.
#define CTRL_CHAR(c) ((c) < 0x20 && (c) >= 0)

// The abort path unwinds to the character loop with this exception.
struct cv_abort_signal {};

// ---- entry and dispatch ----
extern int cv_line_buffer_len;
// Declared in cordovan.h as well. Repeated extern declarations name the same variable only while
// their types agree, so change the type in both places.
extern char *cv_prompt;
extern char *cv_display_prompt_text;
extern int cv_visible_prompt_length;
extern int cv_already_prompted;
extern int cv_pending_input;
extern int cv_key_sequence_length;
extern int cv_numeric_arg, cv_arg_sign, cv_explicit_arg;
extern cv_command_func_t *cv_last_func;
extern int cv_dispatching;
extern cv_keymap cv_executing_keymap;
// May still hold its initial value, a built-in map that has not been filled, so call
// _cv_need_keymaps before indexing through it.
extern cv_keymap _cv_keymap;
extern cv_keymap cv_binding_keymap;
extern int cv_insert_mode;
extern int _cv_eof_char;
extern int _cv_last_command_was_kill;
// The streams in use for the current line. _cv_take_streams sets them before a line is read, so
// the editor's modules go through these and not through cv_instream and cv_outstream, which the
// application may change at other times.
extern FILE *_cv_in_stream;
extern FILE *_cv_out_stream;
extern cv_vcpfunc_t *cv_linefunc;

void cordovan_internal_setup(void);
// Takes the streams the application set for the line about to be read.
void _cv_take_streams(void);
// With the callback interface, control goes back to the application's event loop between keys.
// What must last from one key to the next therefore can't live in local variables of the reading
// code.
int cordovan_internal_char(void);
char *cordovan_internal_teardown(int eof);
// The map is a parameter because a key may lead to an entry of type CV_ISKMAP, whose own map is
// where the following key is looked up. A two-key sequence thus passes through two maps.
int _cv_dispatch(int key, cv_keymap map);
int _cv_dispatch_subseq(int key, cv_keymap map, int got_subseq);
void _cv_init_argument(void);
int cv_discard_argument(void);
// Leaves by throwing cv_abort_signal, so statements after a call don't run. Functions between here
// and the character loop are unwound: memory they hold through plain pointers has to be released
// beforehand or be reachable from elsewhere.
[[noreturn]] void _cv_abort_internal(void);
int cv_abort(int count, int key);
int cv_digit_argument(int count, int key);
int cv_universal_argument(int count, int key);
int cv_halva_editing_mode(int count, int key);
int cv_vi_editing_mode(int count, int key);
void _cv_init_line_state(void);
int _cv_arg_overflow(void);
int _cv_read_argument_loop(int key);

// ---- key maps and binding ----

// The built-in maps' storage, filled by _cv_build_keymaps on first use.
// Every path that reads or writes a map calls _cv_need_keymaps first; the
// only unfilled map a caller can hold is _cv_keymap's initial value.
enum {
  // These values are the row numbers of _cv_builtin_keymap_storage. CV_BUILTIN_KEYMAPS comes last
  // and so equals the number of maps, 5; a new map goes before it, and the array then grows with
  // it.
  CV_HALVA_STANDARD,
  CV_HALVA_META,
  CV_HALVA_CTLX,
  CV_VI_MOVEMENT,
  CV_VI_INSERTION,
  CV_BUILTIN_KEYMAPS
};
// With 8-byte pointers an entry takes 32 bytes, so the table is 5 * 257 * 32 = 41120 bytes. An
// entry of all zeros reads as CV_ISFUNC with a null function, an unbound key, so reading a map too
// early shows missing bindings and not an obvious failure.
extern cv_keymap_entry _cv_builtin_keymap_storage[CV_BUILTIN_KEYMAPS][CV_KEYMAP_SIZE];
// Deferred setups bind keys through functions that call _cv_need_keymaps themselves. The flag has
// to be true before those setups run, or the build would start again from inside itself.
extern bool _cv_keymaps_built;
void _cv_build_keymaps(void);
// Inline so that, once the maps are filled, a call costs a single test. It can be called freely at
// the start of each path that uses a map.
inline void _cv_need_keymaps(void)
{
  if (!_cv_keymaps_built)
    _cv_build_keymaps();
}
// Tells the static maps from allocated ones. A map for which this is true is part of a global
// array and must never be passed to free().
inline bool _cv_is_builtin_keymap(cv_keymap map)
{
  // Each row decays to a pointer to its first entry, and only addresses are compared. No entry is
  // read, so this works before the maps are filled and needs no _cv_need_keymaps.
  for (cv_keymap_entry *m : _cv_builtin_keymap_storage)
    if (m == map)
      return true;
  // Reached for null, for an allocated map, and for a pointer to an entry other than the first of
  // a row.
  return false;
}
// Runs SETUP once the built-in maps are filled (at once when they are):
// a binding in them asked for before then is made when they are filled,
// in the order asked, before anything can read them.
void _cv_defer_until_keymaps_built(std::function<void()> setup);

struct cv_funmap_entry {
  const char *name;
  cv_command_func_t *function;
};
extern cv_funmap_entry **funmap;

int cv_add_funmap_entry(const char *name, cv_command_func_t *function);
void cv_initialize_funmap(void);
int _cv_bind_if_unbound(const char *keyseq, cv_command_func_t *function);
const char **cv_funmap_names(void);
void cv_list_funmap_names(void);
// Binding of a key sequence: the entry reached (type and target).
cv_keymap_entry cv_function_of_keyseq(const char *keyseq, cv_keymap map, int *found);
char **cv_invoking_keyseqs_in_map(cv_command_func_t *function, cv_keymap map);
char **cv_invoking_keyseqs(cv_command_func_t *function);
// The length comes back through LEN because the translated keys may include a zero byte, as
// CTRL('@') is 0, so strlen can't measure them. No array size is passed: the caller must provide
// enough room.
int cv_translate_keyseq(const char *seq, char *array, int *len);
char *cv_untranslate_keyseq(int key);
char *cv_key_text(int key);
char *cv_macro_text(const char *macro);
int cv_do_lowercase_version(int count, int key);

// ---- init file and variables ----
extern int cv_blink_matching_paren;
// Non-zero turns off stepping by multibyte characters even in a multibyte locale; _cv_multibyte
// takes both conditions into account.
extern int cv_byte_oriented;
extern int _cv_completion_case_fold;
extern int _cv_convert_meta_chars_to_ascii;
extern int cv_inhibit_completion;
extern int _cv_enable_keypad;
extern int cv_complete_with_tilde_expansion;
extern int _cv_history_preserve_point;
extern int _cv_horizontal_scroll_mode;
extern int _cv_meta_flag;
extern int _cv_complete_mark_directories;
extern int _cv_mark_modified_lines;
extern int _cv_complete_mark_symlink_dirs;
extern int _cv_match_hidden_files;
extern int _cv_output_meta_chars;
extern int _cv_page_completions;
extern int _cv_print_completions_horizontally;
extern int _cv_complete_show_all;
extern int cv_visible_stats;
extern int _cv_bell_preference;
extern char *_cv_comment_begin;
extern char *_cv_isearch_terminators;
extern unsigned char _cv_parsing_conditionalized_out;
extern int _cv_enable_meta;
int cv_re_read_init_file(int count, int key);
int cv_variable_bind(const char *name, const char *value);
void cv_function_dumper(int readable);
void cv_macro_dumper(int readable);
void cv_variable_dumper(int readable);
int cv_dump_functions(int count, int key);
int cv_dump_macros(int count, int key);
int cv_dump_variables(int count, int key);

// ---- terminal ----
extern int _cv_screenwidth, _cv_screenheight, _cv_screenchars;
extern int _cv_term_autowrap;
extern int _cv_terminal_can_insert;
extern int cordovan_echoing_p;
extern char *_cv_term_clreol, *_cv_term_clrpag, *_cv_term_cr, *_cv_term_backspace;
extern char *_cv_term_up, *_cv_term_dc, *_cv_term_DC, *_cv_term_ic, *_cv_term_IC;
extern char *_cv_term_im, *_cv_term_ei, *_cv_term_pc;
extern char *_cv_visible_bell;
int _cv_init_terminal_io(const char *terminal_name);
void _cv_get_screen_size(int tty, int ignore_env);
void _cv_set_screen_size(int rows, int cols);
const char *cv_get_termcap(const char *cap);
// Takes and returns int, the shape termcap's tputs requires of its output callback.
int _cv_output_character_function(int c);
void _cv_output_some_chars(const char *string, int count);
int _cv_backspace(int count);
// AFFCNT is the number of lines affected, which tputs uses to scale proportional padding. The
// default of 1 suits a capability that works within one line.
void _cv_tputs(const char *cap, int affcnt = 1);
void _cv_enable_meta_key(void);
void _cv_control_keypad(int on);
void _cv_set_cursor(int im, int force);
// Matches cv_vintfunc_t, and cv_deprep_terminal matches cv_voidfunc_t, so the pair fits
// cv_prep_term_function and cv_deprep_term_function. Keep the signatures in step with those types.
void cv_prep_terminal(int meta_flag);
void cv_deprep_terminal(void);
void cv_tty_set_default_bindings(cv_keymap map);
int _cv_disable_tty_signals(void);
int _cv_restore_tty_signals(void);
int cv_restart_output(int count, int key);
int cv_stop_output(int count, int key);
int cv_tty_status(int count, int key);

// ---- redisplay ----
extern int _cv_last_c_pos, _cv_last_v_pos, _cv_vis_botlin;
extern int cv_display_fixed;
extern const char *cv_display_prompt;
int cv_expand_prompt(const char *prompt);
char *_cv_strip_prompt(const char *prompt);
int cv_on_new_line_with_prompt(void);
void cv_reset_line_state(void);
char *_cv_make_prompt_for_search(int c);
void _cv_move_cursor_relative(int col);
void _cv_move_vert(int to);
void _cv_clear_to_eol(int count);
void _cv_clear_screen(void);
void _cv_erase_entire_line(void);
void _cv_erase_at_end_of_line(int count);
// While more keys wait (a paste), the character loop defers the redisplay
// after a key; the screen then lags the line until the deferred redisplay
// runs.  Commands that draw for themselves check _cv_redisplay_deferred
// first: they either bring the screen up to date
// (_cv_finish_deferred_redisplay) or leave the drawing to the deferred
// redisplay.  Every redisplay ends the deferral.
void _cv_defer_redisplay(void);
// If "abc" is pasted, the redisplay is put off after 'a' and 'b' while more keys wait, and the
// line is drawn once after 'c'. Until then the recorded cursor position describes the old screen,
// so output computed from it would land in the wrong place.
int _cv_redisplay_deferred(void);
void _cv_finish_deferred_redisplay(void);
void _cv_update_final(void);
void _cv_redisplay_after_sigwinch(void);
void _cv_clean_up_for_exit(void);
int _cv_current_display_line(void);
int cv_character_len(int c, int pos);
int cv_show_char(int c);

// ---- input, macros, signals ----
extern char *cv_executing_macro;
int cv_read_key(void);
int cv_getc(FILE *stream);
int cv_clear_pending_input(void);
int _cv_unget_char(int key);
int _cv_any_typein(void);
void _cv_insert_typein(int c);
int cv_set_keyboard_input_timeout(int u);
int _cv_input_available(void);
int _cv_input_queued(int t);
// Whether another key can be read at once (pushed back, macro, typeahead
// or bytes waiting on the input descriptor).
int _cv_more_input_ready(void);
int _cv_read_mbchar(char *mbchar, int size);
int _cv_read_mbstring(int first, char *mb, int mlen);
void _cv_with_macro_input(char *string);
void cv_push_macro_input(char *macro);
int _cv_next_macro_key(void);
void _cv_push_executing_macro(void);
void _cv_pop_executing_macro(void);
void _cv_add_macro_char(int c);
int _cv_kill_kbd_macro(void);
int cv_start_kbd_macro(int count, int key);
int cv_end_kbd_macro(int count, int key);
int cv_call_last_kbd_macro(int count, int key);
// A catcher may do no more than record its signal: allocation and stdio are not allowed inside a
// signal handler that may have interrupted them. The rest waits for cv_check_signals.
int cv_set_signals(void);
int cv_clear_signals(void);

// ---- text primitives and commands ----
extern history_entry *_cv_saved_line_for_history;
extern int _cv_history_saved_point;
// The buffer may move when it grows. Keep offsets such as cv_point across this call, not pointers
// into cv_line_buffer.
int cv_extend_line_buffer(int len);
int _cv_replace_text(const char *text, int start, int end);
void cv_replace_line(const char *text, int clear_undo);
void _cv_fix_point(int fix_mark_too);
char *cv_copy_text(int from, int to);
int _cv_set_mark_at_pos(int position);
int _cv_insert_char(int count, int c);
int _cv_overwrite_char(int count, int c);
int _cv_rubout_char(int count, int key);
int _cv_overwrite_rubout(int count, int key);
// The target is passed as bytes and a length so that a multibyte character can be searched for; an
// "é" in UTF-8 has LEN 2. _cv_read_search_char supplies both, and its 0 at end of input must be
// handled before searching.
int _cv_char_search_internal(int count, int dir, const char *smbchar, int len);
// Reads the target of a character search (a whole multibyte character)
// into MB (at least 16 bytes); returns its length, 0 at end of input.
int _cv_read_search_char(char *mb);
int cv_maybe_save_line(void);
int cv_maybe_unsave_line(void);
int cv_maybe_replace_line(void);
void cv_replace_from_history(history_entry *entry, int flags);
void _cv_start_using_history(void);
void _cv_free_history_entry(history_entry *entry);
void _cv_free_saved_history_line(void);
void _cv_enable_paren_matching(int on);
int cv_set_paren_blink_timeout(int u);
void _cv_set_insert_mode(int im, int force);

// The commands below share the signature of cv_command_func_t, so each can be stored in a key map
// entry or registered by name, and can also be called directly by another command with a count of
// its choice.
int cv_forward_byte(int count, int key);
int cv_backward_byte(int count, int key);
int cv_forward_char(int count, int key);
int cv_backward_char(int count, int key);
int cv_forward(int count, int key);
int cv_backward(int count, int key);
int cv_beg_of_line(int count, int key);
int cv_end_of_line(int count, int key);
int cv_forward_word(int count, int key);
int cv_backward_word(int count, int key);
int cv_refresh_line(int count, int key);
int cv_clear_screen(int count, int key);
int cv_arrow_keys(int count, int key);
int cv_insert(int count, int key);
int cv_quoted_insert(int count, int key);
int cv_tab_insert(int count, int key);
int cv_rubout(int count, int key);
int cv_delete(int count, int key);
int cv_rubout_or_delete(int count, int key);
int cv_delete_or_show_completions(int count, int key);
int cv_delete_horizontal_space(int count, int key);
int cv_insert_comment(int count, int key);
int cv_upcase_word(int count, int key);
int cv_downcase_word(int count, int key);
int cv_capitalize_word(int count, int key);
int cv_transpose_words(int count, int key);
int cv_transpose_chars(int count, int key);
int cv_char_search(int count, int key);
int cv_backward_char_search(int count, int key);
int cv_set_mark(int count, int key);
int cv_exchange_point_and_mark(int count, int key);
int cv_overwrite_mode(int count, int key);
int cv_tilde_expand(int count, int key);
int cv_beginning_of_history(int count, int key);
int cv_end_of_history(int count, int key);
int cv_insert_close(int count, int key);

// ---- kill ring and undo ----
enum cv_undo_code { UNDO_DELETE = 0, UNDO_INSERT = 1, UNDO_BEGIN = 2, UNDO_END = 3 };
// One step of the singly linked list headed by cv_undo_list. UNDO_BEGIN and UNDO_END steps change
// no text; they bracket the steps that are to be undone together.
struct cv_undo_entry {
  cv_undo_entry *next;
  int start, end;
  // Matters for UNDO_DELETE, as the line no longer holds the removed text. An insertion can be
  // undone from start and end alone, because its text is still in the line.
  char *text;
  cv_undo_code what;
};
extern cv_undo_entry *cv_undo_list;
// A level and not a yes/no flag, so that a command which opens a group can call another one that
// does the same.
extern int _cv_undo_group_level;
// Undoing a step edits the line too. Recording has to tell those edits from the user's, or undo
// would add steps to the very list it is consuming.
extern int _cv_doing_an_undo;
void cv_add_undo(cv_undo_code what, int start, int end, char *text);
void cv_free_undo_list(void);
int cv_do_undo(void);
int _cv_fix_last_undo_of_type(int type, int start, int end);
// Pair each call with cv_end_undo_group, on early returns too; an unmatched begin leaves the group
// open for later, unrelated edits.
int cv_begin_undo_group(void);
int cv_end_undo_group(void);
int cv_modifying(int start, int end);
int cv_undo_command(int count, int key);
int cv_revert_line(int count, int key);
int cv_kill_text(int from, int to);
int cv_set_retained_kills(int num);
int cv_kill_line(int count, int key);
int cv_backward_kill_line(int count, int key);
int cv_kill_full_line(int count, int key);
int cv_kill_word(int count, int key);
int cv_backward_kill_word(int count, int key);
int cv_unix_word_rubout(int count, int key);
int cv_unix_line_discard(int count, int key);
int cv_kill_region(int count, int key);
int cv_copy_region_to_kill(int count, int key);
int cv_copy_forward_word(int count, int key);
int cv_copy_backward_word(int count, int key);
int cv_yank(int count, int key);
int cv_yank_pop(int count, int key);
int cv_yank_nth_arg(int count, int key);
int cv_yank_last_arg(int count, int key);
// The kill ring, newest last; for tests and the dumpers.
int _cv_kill_ring_length(void);
// As the newest entry is last, it is found at _cv_kill_ring_length() - 1: index 2 in a ring of 3.
const char *_cv_kill_ring_entry(int index);
void _cv_clear_kill_ring(void);

// ---- completion ----
int cv_complete(int count, int key);
int cv_possible_completions(int count, int key);
int cv_insert_completions(int count, int key);
int cv_menu_complete(int count, int key);
int cv_complete_internal(int what_to_do);
// The what-to-do code complete would use now if invoked through CFUNC.
int cv_completion_mode(cv_command_func_t *cfunc);
// No length is passed, so the end is known only by the null that closes a list from
// cv_completion_matches. Code that shortens or filters a list must put the null back after the
// last match.
void _cv_free_match_list(char **matches);

// ---- searches ----
int cv_reverse_search_history(int count, int key);
int cv_forward_search_history(int count, int key);
int cv_noninc_reverse_search(int count, int key);
int cv_noninc_forward_search(int count, int key);
int cv_noninc_reverse_search_again(int count, int key);
int cv_noninc_forward_search_again(int count, int key);
int cv_history_search_backward(int count, int key);
int cv_history_search_forward(int count, int key);

// ---- vi mode ----
void _cv_vi_initialize_line(void);
void _cv_vi_reset_last(void);
void _cv_vi_set_last(int key, int repeat, int sign);
int _cv_vi_textmod_command(int key);
void _cv_vi_done_inserting(void);
int cv_vi_check(void);
// clang-format off
#define VI_COMMANDS(X) \
  X(append_eol) X(append_mode) X(arg_digit) X(back_to_indent) X(bWord) X(bword) \
  X(change_case) X(change_char) X(change_to) X(char_search) X(column) X(complete) \
  X(delete) X(delete_to) X(eWord) X(end_word) X(eof_maybe) X(eword) \
  X(fWord) X(fetch_history) X(first_print) X(fword) X(goto_mark) X(insert_beg) \
  X(insertion_mode) X(match) X(movement_mode) X(next_word) X(overstrike) X(overstrike_delete) \
  X(prev_word) X(put) X(redo) X(replace) X(search) X(search_again) \
  X(set_mark) X(subst) X(tilde_expand) X(yank_arg) X(yank_to) X(undo)
// clang-format on
#define VI_DECLARE(name) int cv_vi_##name(int count, int key);
// Expands to one prototype per name: X(bWord) becomes int cv_vi_bWord(int count, int key); and
// bword is a separate command, differing only in case. VI_DECLARE is dropped afterwards, but
// VI_COMMANDS stays defined, so the same list can be expanded with another macro. A new command is
// added to the list, not declared by hand.
VI_COMMANDS(VI_DECLARE)
#undef VI_DECLARE

// ---- character classes, multibyte stepping ----
extern int _cv_allow_pathname_alphabetic_chars;
int cv_alphabetic(int c);
int _cv_digit_p(int c);
int _cv_digit_value(int c);
int _cv_lowercase_p(int c);
int _cv_uppercase_p(int c);
int _cv_pure_alphabetic(int c);
int _cv_to_lower(int c);
int _cv_to_upper(int c);
char *_cv_strindex(const char *s1, const char *s2);
// For qsort over an array of char *: each argument points to an array element, so it is a pointer
// to a string pointer. Passing the strings themselves would be wrong.
int _cv_qsort_string_compare(const void *a, const void *b);
char *_cv_savestring(const char *s);
// PS carries the decoding state from one call to the next. It must be zeroed before the first call
// on a string and not reused for unrelated text.
int _cv_get_char_len(const char *src, mbstate_t *ps);
int _cv_adjust_point(const char *string, int point, mbstate_t *ps);
// In UTF-8 "aé" is the bytes 61 C3 A9: one step forward from offset 1 gives 3, and
// _cv_find_prev_mbchar from 3 gives 1. Offset 2 lies inside a character and must not become
// cv_point.
int _cv_find_next_mbchar(const char *string, int seed, int count, int find_non_zero);
int _cv_find_prev_mbchar(const char *string, int seed, int find_non_zero);
// Each buffer has its own state because the two texts are decoded independently.
int _cv_compare_chars(const char *buf1, int pos1, mbstate_t *ps1, const char *buf2, int pos2,
                      mbstate_t *ps2);
int _cv_is_mbchar_matched(const char *string, int seed, int end, const char *mbchar, int length);
int _cv_init_eightbit(void);
// Whether the editor steps by multibyte characters (a multibyte locale and
// byte-oriented off).
int _cv_multibyte(void);

// Allocation helpers.
char *_cv_strdup(const char *s);

#endif
