// The built-in key maps, key-map records and the function-name table.

#include "cordovan/cvprivate.h"

#include "utility/xmalloc.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// Holds the built-in key maps, makes and clears other maps, and keeps the table that links
// function names to functions. The built-in maps live in static storage that starts out zeroed and
// is filled once by _cv_build_keymaps. Bindings asked for before that wait in a queue and run
// right after the fill, so they override the defaults. The function table is lazy too:
// cv_initialize_funmap adds the defaults on first lookup and moves entries added earlier behind
// them.
cv_keymap_entry _cv_builtin_keymap_storage[CV_BUILTIN_KEYMAPS][CV_KEYMAP_SIZE];
// Turns true at the start of the fill, not at its end; _cv_build_keymaps depends on that.
bool _cv_keymaps_built;

// extern is needed because a const object at namespace scope would otherwise be local to this
// file. Each object is set up from an index and no address, so defining it does not need the maps
// to be filled.
extern const cv_builtin_keymap halva_standard_keymap{CV_HALVA_STANDARD};
extern const cv_builtin_keymap halva_meta_keymap{CV_HALVA_META};
extern const cv_builtin_keymap halva_ctlx_keymap{CV_HALVA_CTLX};
extern const cv_builtin_keymap vi_movement_keymap{CV_VI_MOVEMENT};
extern const cv_builtin_keymap vi_insertion_keymap{CV_VI_INSERTION};

cv_keymap cv_builtin_keymap::get() const
{
  // A caller may go on to read bindings through the pointer, so the maps are asked for before the
  // address is given out.
  _cv_need_keymaps();
  return _cv_builtin_keymap_storage[index];
}

namespace {

void fn(cv_keymap map, int key, cv_command_func_t *f)
{
  // Replaces the whole entry, so no sub-map or macro pointer from an earlier binding stays behind.
  // Old macro text is not freed: this is meant for maps under construction.
  map[key] = cv_keymap_entry{CV_ISFUNC, f, nullptr, nullptr};
}

void fn_range(cv_keymap map, int from, int to, cv_command_func_t *f)
{
  // Both ends are included.
  for (int k = from; k <= to; k++)
    fn(map, k, f);
}

void submap(cv_keymap map, int key, cv_keymap target)
{
  // Stores the pointer alone, so several keys, in one map or in many, can lead to the same
  // sub-map.
  map[key] = cv_keymap_entry{CV_ISKMAP, nullptr, target, nullptr};
}

void fill_halva_standard(cv_keymap m)
{
  // Key 0 is what terminals commonly send for Control-Space or Control-@.
  fn(m, 0, cv_set_mark);
  fn(m, CTRL('A'), cv_beg_of_line);
  fn(m, CTRL('B'), cv_backward_char);
  fn(m, CTRL('D'), cv_delete);
  fn(m, CTRL('E'), cv_end_of_line);
  fn(m, CTRL('F'), cv_forward_char);
  fn(m, CTRL('G'), cv_abort);
  fn(m, CTRL('H'), cv_rubout);
  fn(m, TAB, cv_complete);
  fn(m, CTRL('J'), cv_newline);
  fn(m, CTRL('K'), cv_kill_line);
  fn(m, CTRL('L'), cv_clear_screen);
  // Control-M is the Return key and Control-J is Linefeed; both end the line.
  fn(m, CTRL('M'), cv_newline);
  fn(m, CTRL('N'), cv_get_next_history);
  fn(m, CTRL('P'), cv_get_previous_history);
  fn(m, CTRL('Q'), cv_quoted_insert);
  fn(m, CTRL('R'), cv_reverse_search_history);
  fn(m, CTRL('S'), cv_forward_search_history);
  fn(m, CTRL('T'), cv_transpose_chars);
  fn(m, CTRL('U'), cv_unix_line_discard);
  fn(m, CTRL('V'), cv_quoted_insert);
  fn(m, CTRL('W'), cv_unix_word_rubout);
  // The Control-X map has not been filled yet at this point. That does no harm, since only its
  // address is stored.
  submap(m, CTRL('X'), halva_ctlx_keymap);
  fn(m, CTRL('Y'), cv_yank);
  // ESC leads to the meta map, which holds the bindings for the key typed after it.
  submap(m, ESC, halva_meta_keymap);
  fn(m, CTRL(']'), cv_char_search);
  fn(m, CTRL('_'), cv_undo_command);
  // Space (32) to tilde (126) insert themselves. RUBOUT, 127, gets its own command below, and
  // inserting starts again at 128.
  fn_range(m, ' ', '~', cv_insert);
  fn(m, RUBOUT, cv_rubout);
  fn_range(m, 128, 255, cv_insert);
}

void fill_halva_meta(cv_keymap m)
{
  // Keys with no line in this function keep the zeroed entry of the static storage, with no
  // function set.
  fn(m, CTRL('G'), cv_abort);
  fn(m, CTRL('H'), cv_backward_kill_word);
  fn(m, TAB, cv_tab_insert);
  // Return and Linefeed after ESC switch to vi mode; Control-E in the vi movement map is the way
  // back.
  fn(m, CTRL('J'), cv_vi_editing_mode);
  fn(m, CTRL('M'), cv_vi_editing_mode);
  fn(m, CTRL('R'), cv_revert_line);
  fn(m, CTRL('Y'), cv_yank_nth_arg);
  // ESC pressed twice completes, like TAB in the standard map.
  fn(m, ESC, cv_complete);
  fn(m, CTRL(']'), cv_backward_char_search);
  fn(m, ' ', cv_set_mark);
  fn(m, '#', cv_insert_comment);
  fn(m, '&', cv_tilde_expand);
  fn(m, '*', cv_insert_completions);
  // The minus sign goes to the same command as the digits, so it can begin a numeric argument.
  fn(m, '-', cv_digit_argument);
  fn(m, '.', cv_yank_last_arg);
  fn_range(m, '0', '9', cv_digit_argument);
  fn(m, '<', cv_beginning_of_history);
  fn(m, '=', cv_possible_completions);
  fn(m, '>', cv_end_of_history);
  fn(m, '?', cv_possible_completions);
  // All capitals share one command; the letters bound one by one below are lower case.
  fn_range(m, 'A', 'Z', cv_do_lowercase_version);
  fn(m, '\\', cv_delete_horizontal_space);
  fn(m, '_', cv_yank_last_arg);
  fn(m, 'b', cv_backward_word);
  fn(m, 'c', cv_capitalize_word);
  fn(m, 'd', cv_kill_word);
  fn(m, 'f', cv_forward_word);
  fn(m, 'l', cv_downcase_word);
  fn(m, 'n', cv_noninc_forward_search);
  fn(m, 'p', cv_noninc_reverse_search);
  fn(m, 'r', cv_revert_line);
  fn(m, 't', cv_transpose_words);
  fn(m, 'u', cv_upcase_word);
  fn(m, 'y', cv_yank_pop);
  fn(m, '~', cv_tilde_expand);
  fn(m, RUBOUT, cv_backward_kill_word);
}

void fill_halva_ctlx(cv_keymap m)
{
  // Reached through Control-X. Start and end of macro recording are here, so ending a recording
  // takes two keys, and cv_end_kbd_macro has to cut the first of them from the text.
  fn(m, CTRL('G'), cv_abort);
  fn(m, CTRL('R'), cv_re_read_init_file);
  fn(m, CTRL('U'), cv_undo_command);
  fn(m, CTRL('X'), cv_exchange_point_and_mark);
  fn(m, '(', cv_start_kbd_macro);
  fn(m, ')', cv_end_kbd_macro);
  fn_range(m, 'A', 'Z', cv_do_lowercase_version);
  fn(m, 'e', cv_call_last_kbd_macro);
  fn(m, RUBOUT, cv_backward_kill_line);
}

void fill_vi_movement(cv_keymap m)
{
  // No key in this map is bound to cv_insert. A key without a line here, such as 'q' or TAB, has
  // no function.
  fn(m, CTRL('D'), cv_vi_eof_maybe);
  fn(m, CTRL('E'), cv_halva_editing_mode);
  fn(m, CTRL('G'), cv_abort);
  fn(m, CTRL('H'), cv_backward_char);
  fn(m, CTRL('J'), cv_newline);
  fn(m, CTRL('K'), cv_kill_line);
  fn(m, CTRL('L'), cv_clear_screen);
  fn(m, CTRL('M'), cv_newline);
  fn(m, CTRL('N'), cv_get_next_history);
  fn(m, CTRL('P'), cv_get_previous_history);
  fn(m, CTRL('Q'), cv_quoted_insert);
  fn(m, CTRL('R'), cv_reverse_search_history);
  fn(m, CTRL('S'), cv_forward_search_history);
  fn(m, CTRL('T'), cv_transpose_chars);
  fn(m, CTRL('U'), cv_unix_line_discard);
  fn(m, CTRL('V'), cv_quoted_insert);
  fn(m, CTRL('W'), cv_unix_word_rubout);
  fn(m, CTRL('Y'), cv_yank);
  fn(m, CTRL('_'), cv_vi_undo);
  fn(m, ' ', cv_forward_char);
  fn(m, '#', cv_insert_comment);
  fn(m, '$', cv_end_of_line);
  fn(m, '%', cv_vi_match);
  fn(m, '&', cv_vi_tilde_expand);
  fn(m, '*', cv_vi_complete);
  fn(m, '+', cv_get_next_history);
  fn(m, ',', cv_vi_char_search);
  fn(m, '-', cv_get_previous_history);
  fn(m, '.', cv_vi_redo);
  fn(m, '/', cv_vi_search);
  // 0 goes to the start of the line, so it is kept out of the digit range below and a count has to
  // begin with 1 to 9.
  fn(m, '0', cv_beg_of_line);
  fn_range(m, '1', '9', cv_vi_arg_digit);
  fn(m, ';', cv_vi_char_search);
  fn(m, '=', cv_vi_complete);
  fn(m, '?', cv_vi_search);
  fn(m, 'A', cv_vi_append_eol);
  fn(m, 'B', cv_vi_prev_word);
  fn(m, 'C', cv_vi_change_to);
  fn(m, 'D', cv_vi_delete_to);
  fn(m, 'E', cv_vi_end_word);
  fn(m, 'F', cv_vi_char_search);
  fn(m, 'G', cv_vi_fetch_history);
  fn(m, 'I', cv_vi_insert_beg);
  fn(m, 'N', cv_vi_search_again);
  fn(m, 'P', cv_vi_put);
  fn(m, 'R', cv_vi_replace);
  fn(m, 'S', cv_vi_subst);
  fn(m, 'T', cv_vi_char_search);
  fn(m, 'U', cv_revert_line);
  fn(m, 'W', cv_vi_next_word);
  fn(m, 'X', cv_rubout);
  fn(m, 'Y', cv_vi_yank_to);
  fn(m, '\\', cv_vi_complete);
  fn(m, '^', cv_vi_first_print);
  fn(m, '_', cv_vi_yank_arg);
  fn(m, '`', cv_vi_goto_mark);
  fn(m, 'a', cv_vi_append_mode);
  fn(m, 'b', cv_vi_prev_word);
  fn(m, 'c', cv_vi_change_to);
  fn(m, 'd', cv_vi_delete_to);
  fn(m, 'e', cv_vi_end_word);
  fn(m, 'f', cv_vi_char_search);
  fn(m, 'h', cv_backward_char);
  fn(m, 'i', cv_vi_insertion_mode);
  fn(m, 'j', cv_get_next_history);
  fn(m, 'k', cv_get_previous_history);
  fn(m, 'l', cv_forward_char);
  fn(m, 'm', cv_vi_set_mark);
  fn(m, 'n', cv_vi_search_again);
  fn(m, 'p', cv_vi_put);
  fn(m, 'r', cv_vi_change_char);
  fn(m, 's', cv_vi_subst);
  fn(m, 't', cv_vi_char_search);
  fn(m, 'u', cv_vi_undo);
  fn(m, 'w', cv_vi_next_word);
  fn(m, 'x', cv_vi_delete);
  fn(m, 'y', cv_vi_yank_to);
  fn(m, '|', cv_vi_column);
  fn(m, '~', cv_vi_change_case);
}

void fill_vi_insertion(cv_keymap m)
{
  // Makes each key but 0 insert itself, and the lines below then override the special ones. The
  // range has to come first or it would wipe them out.
  fn_range(m, 1, 255, cv_insert);
  fn(m, CTRL('D'), cv_vi_eof_maybe);
  fn(m, CTRL('H'), cv_rubout);
  fn(m, TAB, cv_complete);
  fn(m, CTRL('J'), cv_newline);
  fn(m, CTRL('M'), cv_newline);
  fn(m, CTRL('R'), cv_reverse_search_history);
  fn(m, CTRL('S'), cv_forward_search_history);
  fn(m, CTRL('T'), cv_transpose_chars);
  fn(m, CTRL('U'), cv_unix_line_discard);
  fn(m, CTRL('V'), cv_quoted_insert);
  fn(m, CTRL('W'), cv_unix_word_rubout);
  fn(m, CTRL('Y'), cv_yank);
  // ESC is a command here and not a sub-map as in the halva map, so it takes effect without a
  // second key.
  fn(m, ESC, cv_vi_movement_mode);
  fn(m, CTRL('_'), cv_vi_undo);
  fn(m, RUBOUT, cv_rubout);
}

// Bindings in the built-in maps asked for before they were filled, in the
// order asked.
std::vector<std::function<void()>> *deferred_setup;

} // namespace

void _cv_build_keymaps(void)
{
  if (_cv_keymaps_built)
    return;
  // Set before the work is done. The fills and the queued bindings may ask for the maps again;
  // they then find them built, instead of starting the fill anew or adding to the queue being run.
  _cv_keymaps_built = true;
  fill_halva_standard(_cv_builtin_keymap_storage[CV_HALVA_STANDARD]);
  fill_halva_meta(_cv_builtin_keymap_storage[CV_HALVA_META]);
  fill_halva_ctlx(_cv_builtin_keymap_storage[CV_HALVA_CTLX]);
  fill_vi_movement(_cv_builtin_keymap_storage[CV_VI_MOVEMENT]);
  fill_vi_insertion(_cv_builtin_keymap_storage[CV_VI_INSERTION]);
  // Takes over the queue, which is then freed on return, and clears the global so that nothing
  // else refers to it.
  std::unique_ptr<std::vector<std::function<void()>>> pending(deferred_setup);
  deferred_setup = nullptr;
  if (!pending)
    return;
  // cv_binding_keymap keeps naming the map of the last binding asked for:
  // the bindings made here were asked for before it.
  cv_keymap binding = cv_binding_keymap;
  // Run after the defaults and in the order asked, so for the same key the last binding asked for
  // wins.
  for (const std::function<void()> &setup : *pending)
    setup();
  cv_binding_keymap = binding;
}

void _cv_defer_until_keymaps_built(std::function<void()> setup)
{
  // Once the maps are built there is nothing to wait for, so the binding is made on the spot.
  if (_cv_keymaps_built) {
    setup();
    return;
  }
  // A plain static pointer is null before any constructor has run, so this also works when called
  // from static initialisers in other files.
  if (!deferred_setup)
    deferred_setup = new std::vector<std::function<void()>>;
  deferred_setup->push_back(std::move(setup));
}

void cv_defer_keymap_setup(cv_voidfunc_t *setup)
{
  _cv_defer_until_keymaps_built(setup);
}

cv_keymap cv_make_bare_keymap(void)
{
  // xcalloc leaves each entry zeroed, so apart from the capitals set below the map has no
  // bindings. The caller owns the array.
  cv_keymap m = static_cast<cv_keymap>(xcalloc(CV_KEYMAP_SIZE, sizeof(cv_keymap_entry)));
  fn_range(m, 'A', 'Z', cv_do_lowercase_version);
  return m;
}

cv_keymap cv_make_keymap(void)
{
  cv_keymap m = cv_make_bare_keymap();
  // This range covers A to Z as well, so the capitals set by cv_make_bare_keymap become plain
  // inserts.
  fn_range(m, ' ', '~', cv_insert);
  // TAB inserts itself here, where the built-in standard and vi insertion maps complete.
  fn(m, TAB, cv_insert);
  fn(m, RUBOUT, cv_rubout);
  fn(m, CTRL('H'), cv_rubout);
  fn_range(m, 128, 255, cv_insert);
  return m;
}

cv_keymap cv_copy_keymap(cv_keymap map)
{
  // The source may be a built-in map, which has to be filled before it is copied.
  _cv_need_keymaps();
  cv_keymap m = static_cast<cv_keymap>(xmalloc(CV_KEYMAP_SIZE * sizeof(cv_keymap_entry)));
  // A shallow copy: both maps hold the same sub-map and macro pointers, so a change inside a
  // shared sub-map shows in both.
  std::memcpy(m, map, CV_KEYMAP_SIZE * sizeof(cv_keymap_entry));
  return m;
}

// Frees the macro text in a map and in the maps below it. The map arrays themselves are not freed
// here, and function entries need no release.
void cv_discard_keymap(cv_keymap map)
{
  if (!map)
    return;
  _cv_need_keymaps();
  for (int i = 0; i < CV_KEYMAP_SIZE; i++) {
    if (map[i].type == CV_ISKMAP && map[i].map)
      cv_discard_keymap(map[i].map);
    else if (map[i].type == CV_ISMACR) {
      xfree(map[i].macro);
      // Cleared so that a map reached by two keys does not have the same text freed twice.
      map[i].macro = nullptr;
    }
  }
}

cv_keymap cv_get_keymap(void)
{
  // The caller may read entries through the pointer, so fill the maps first.
  _cv_need_keymaps();
  return _cv_keymap;
}

void cv_set_keymap(cv_keymap map)
{
  // Null is ignored, so a failed lookup passed straight in keeps the current map.
  if (map)
    _cv_keymap = map;
}

void cv_set_keymap_from_edit_mode(void)
{
  // Mode 1 is halva; any other value gets the vi insertion map.
  _cv_keymap = cv_editing_mode == 1 ? halva_standard_keymap : vi_insertion_keymap;
}

const char *cv_get_keymap_name_from_edit_mode(void)
{
  // Unlike cv_set_keymap_from_edit_mode, this tells a value other than 0 and 1 apart and calls it
  // "none".
  if (cv_editing_mode == 1)
    return "halva";
  if (cv_editing_mode == 0)
    return "vi";
  return "none";
}

namespace {
// Names of the built-in maps, first match wins in both directions.  The
// names are held in the table itself, so it holds no pointer the loader
// would have to relocate.
struct keymap_name {
  // Sixteen bytes with the terminator, so a name may have at most 15 characters; halva-standard
  // has 14.
  char name[16];
  int index;
};
// The order decides which name a map is reported under: the first row for it, so "halva" for the
// standard map and "vi" for the movement map. The insertion map has a single name, "vi-insert".
const keymap_name keymap_names[] = {
    {"halva", CV_HALVA_STANDARD},   {"halva-standard", CV_HALVA_STANDARD},
    {"halva-meta", CV_HALVA_META},  {"halva-ctlx", CV_HALVA_CTLX},
    {"vi", CV_VI_MOVEMENT},         {"vi-move", CV_VI_MOVEMENT},
    {"vi-command", CV_VI_MOVEMENT}, {"vi-insert", CV_VI_INSERTION},
};
} // namespace

cv_keymap cv_get_keymap_by_name(const char *name)
{
  for (const keymap_name &k : keymap_names)
    if (strcasecmp(name, k.name) == 0) {
      // The fill waits until a name has matched; an unknown name returns null without asking for
      // it.
      _cv_need_keymaps();
      return _cv_builtin_keymap_storage[k.index];
    }
  return nullptr;
}

// Compares addresses only: naming a map needs none of it filled.
const char *cv_get_keymap_name(cv_keymap map)
{
  for (const keymap_name &k : keymap_names)
    if (_cv_builtin_keymap_storage[k.index] == map)
      return k.name;
  // A map made at run time has no name; cv_variable_dumper then falls back on the editing mode.
  return nullptr;
}

// ---- the function-name table ----

cv_funmap_entry **funmap;
static int funmap_size;
// Number of entries, and also the index of the null that ends the array.
static int funmap_entry;
// Index of the first entry that is not a default, known once the defaults are in.
int funmap_program_specific_entry_start;
static bool funmap_initialized;

// Appends without checking for duplicates and returns the new number of entries. The name is kept
// as a pointer and not copied, so the string must live as long as the table.
int cv_add_funmap_entry(const char *name, cv_command_func_t *function)
{
  // Keeps room for the new entry and the null after it: the first call makes 64 slots, and the
  // call that finds 62 entries grows to 128.
  if (funmap_entry + 2 >= funmap_size) {
    funmap_size += 64;
    funmap =
        static_cast<cv_funmap_entry **>(xrealloc(funmap, funmap_size * sizeof(cv_funmap_entry *)));
  }
  cv_funmap_entry *e = static_cast<cv_funmap_entry *>(xmalloc(sizeof *e));
  e->name = name;
  e->function = function;
  funmap[funmap_entry++] = e;
  funmap[funmap_entry] = nullptr;
  return funmap_entry;
}

// The default names, in table order.  Written as calls rather than as a
// table of {name, function} pointers, which the loader would relocate at
// every start whether or not a name is ever looked up.
static void add_default_funmap_entries(void)
{
  // A function needs an entry in this table before an init file can bind it by name. The order
  // does not show in listings, since cv_funmap_names sorts its own copy.
  cv_add_funmap_entry("abort", cv_abort);
  cv_add_funmap_entry("accept-line", cv_newline);
  cv_add_funmap_entry("arrow-key-prefix", cv_arrow_keys);
  cv_add_funmap_entry("backward-byte", cv_backward_byte);
  cv_add_funmap_entry("backward-char", cv_backward_char);
  cv_add_funmap_entry("backward-delete-char", cv_rubout);
  cv_add_funmap_entry("backward-kill-line", cv_backward_kill_line);
  cv_add_funmap_entry("backward-kill-word", cv_backward_kill_word);
  cv_add_funmap_entry("backward-word", cv_backward_word);
  cv_add_funmap_entry("beginning-of-history", cv_beginning_of_history);
  cv_add_funmap_entry("beginning-of-line", cv_beg_of_line);
  cv_add_funmap_entry("call-last-kbd-macro", cv_call_last_kbd_macro);
  cv_add_funmap_entry("capitalize-word", cv_capitalize_word);
  cv_add_funmap_entry("character-search", cv_char_search);
  cv_add_funmap_entry("character-search-backward", cv_backward_char_search);
  cv_add_funmap_entry("clear-screen", cv_clear_screen);
  cv_add_funmap_entry("complete", cv_complete);
  cv_add_funmap_entry("copy-backward-word", cv_copy_backward_word);
  cv_add_funmap_entry("copy-forward-word", cv_copy_forward_word);
  cv_add_funmap_entry("copy-region-as-kill", cv_copy_region_to_kill);
  cv_add_funmap_entry("delete-char", cv_delete);
  cv_add_funmap_entry("delete-char-or-list", cv_delete_or_show_completions);
  cv_add_funmap_entry("delete-horizontal-space", cv_delete_horizontal_space);
  cv_add_funmap_entry("digit-argument", cv_digit_argument);
  cv_add_funmap_entry("do-lowercase-version", cv_do_lowercase_version);
  cv_add_funmap_entry("downcase-word", cv_downcase_word);
  cv_add_funmap_entry("dump-functions", cv_dump_functions);
  cv_add_funmap_entry("dump-macros", cv_dump_macros);
  cv_add_funmap_entry("dump-variables", cv_dump_variables);
  cv_add_funmap_entry("halva-editing-mode", cv_halva_editing_mode);
  cv_add_funmap_entry("end-kbd-macro", cv_end_kbd_macro);
  cv_add_funmap_entry("end-of-history", cv_end_of_history);
  cv_add_funmap_entry("end-of-line", cv_end_of_line);
  cv_add_funmap_entry("exchange-point-and-mark", cv_exchange_point_and_mark);
  cv_add_funmap_entry("forward-backward-delete-char", cv_rubout_or_delete);
  cv_add_funmap_entry("forward-byte", cv_forward_byte);
  cv_add_funmap_entry("forward-char", cv_forward_char);
  cv_add_funmap_entry("forward-search-history", cv_forward_search_history);
  cv_add_funmap_entry("forward-word", cv_forward_word);
  cv_add_funmap_entry("history-search-backward", cv_history_search_backward);
  cv_add_funmap_entry("history-search-forward", cv_history_search_forward);
  cv_add_funmap_entry("insert-comment", cv_insert_comment);
  cv_add_funmap_entry("insert-completions", cv_insert_completions);
  cv_add_funmap_entry("kill-whole-line", cv_kill_full_line);
  cv_add_funmap_entry("kill-line", cv_kill_line);
  cv_add_funmap_entry("kill-region", cv_kill_region);
  cv_add_funmap_entry("kill-word", cv_kill_word);
  cv_add_funmap_entry("menu-complete", cv_menu_complete);
  cv_add_funmap_entry("next-history", cv_get_next_history);
  cv_add_funmap_entry("non-incremental-forward-search-history", cv_noninc_forward_search);
  cv_add_funmap_entry("non-incremental-reverse-search-history", cv_noninc_reverse_search);
  cv_add_funmap_entry("non-incremental-forward-search-history-again",
                      cv_noninc_forward_search_again);
  cv_add_funmap_entry("non-incremental-reverse-search-history-again",
                      cv_noninc_reverse_search_again);
  cv_add_funmap_entry("overwrite-mode", cv_overwrite_mode);
  cv_add_funmap_entry("possible-completions", cv_possible_completions);
  cv_add_funmap_entry("previous-history", cv_get_previous_history);
  cv_add_funmap_entry("quoted-insert", cv_quoted_insert);
  cv_add_funmap_entry("re-read-init-file", cv_re_read_init_file);
  cv_add_funmap_entry("redraw-current-line", cv_refresh_line);
  cv_add_funmap_entry("reverse-search-history", cv_reverse_search_history);
  cv_add_funmap_entry("revert-line", cv_revert_line);
  cv_add_funmap_entry("self-insert", cv_insert);
  cv_add_funmap_entry("set-mark", cv_set_mark);
  cv_add_funmap_entry("start-kbd-macro", cv_start_kbd_macro);
  cv_add_funmap_entry("tab-insert", cv_tab_insert);
  cv_add_funmap_entry("tilde-expand", cv_tilde_expand);
  cv_add_funmap_entry("transpose-chars", cv_transpose_chars);
  cv_add_funmap_entry("transpose-words", cv_transpose_words);
  cv_add_funmap_entry("tty-status", cv_tty_status);
  cv_add_funmap_entry("undo", cv_undo_command);
  cv_add_funmap_entry("universal-argument", cv_universal_argument);
  cv_add_funmap_entry("unix-line-discard", cv_unix_line_discard);
  cv_add_funmap_entry("unix-word-rubout", cv_unix_word_rubout);
  cv_add_funmap_entry("upcase-word", cv_upcase_word);
  cv_add_funmap_entry("yank", cv_yank);
  cv_add_funmap_entry("yank-last-arg", cv_yank_last_arg);
  cv_add_funmap_entry("yank-nth-arg", cv_yank_nth_arg);
  cv_add_funmap_entry("yank-pop", cv_yank_pop);
  cv_add_funmap_entry("vi-append-eol", cv_vi_append_eol);
  cv_add_funmap_entry("vi-append-mode", cv_vi_append_mode);
  cv_add_funmap_entry("vi-arg-digit", cv_vi_arg_digit);
  cv_add_funmap_entry("vi-back-to-indent", cv_vi_back_to_indent);
  cv_add_funmap_entry("vi-bWord", cv_vi_bWord);
  cv_add_funmap_entry("vi-bword", cv_vi_bword);
  cv_add_funmap_entry("vi-change-case", cv_vi_change_case);
  cv_add_funmap_entry("vi-change-char", cv_vi_change_char);
  cv_add_funmap_entry("vi-change-to", cv_vi_change_to);
  cv_add_funmap_entry("vi-char-search", cv_vi_char_search);
  cv_add_funmap_entry("vi-column", cv_vi_column);
  cv_add_funmap_entry("vi-complete", cv_vi_complete);
  cv_add_funmap_entry("vi-delete", cv_vi_delete);
  cv_add_funmap_entry("vi-delete-to", cv_vi_delete_to);
  cv_add_funmap_entry("vi-eWord", cv_vi_eWord);
  cv_add_funmap_entry("vi-editing-mode", cv_vi_editing_mode);
  cv_add_funmap_entry("vi-end-word", cv_vi_end_word);
  cv_add_funmap_entry("vi-eof-maybe", cv_vi_eof_maybe);
  cv_add_funmap_entry("vi-eword", cv_vi_eword);
  cv_add_funmap_entry("vi-fWord", cv_vi_fWord);
  cv_add_funmap_entry("vi-fetch-history", cv_vi_fetch_history);
  cv_add_funmap_entry("vi-first-print", cv_vi_first_print);
  cv_add_funmap_entry("vi-fword", cv_vi_fword);
  cv_add_funmap_entry("vi-goto-mark", cv_vi_goto_mark);
  cv_add_funmap_entry("vi-insert-beg", cv_vi_insert_beg);
  cv_add_funmap_entry("vi-insertion-mode", cv_vi_insertion_mode);
  cv_add_funmap_entry("vi-match", cv_vi_match);
  cv_add_funmap_entry("vi-movement-mode", cv_vi_movement_mode);
  cv_add_funmap_entry("vi-next-word", cv_vi_next_word);
  cv_add_funmap_entry("vi-overstrike", cv_vi_overstrike);
  cv_add_funmap_entry("vi-overstrike-delete", cv_vi_overstrike_delete);
  cv_add_funmap_entry("vi-prev-word", cv_vi_prev_word);
  cv_add_funmap_entry("vi-put", cv_vi_put);
  cv_add_funmap_entry("vi-redo", cv_vi_redo);
  cv_add_funmap_entry("vi-replace", cv_vi_replace);
  cv_add_funmap_entry("vi-search", cv_vi_search);
  cv_add_funmap_entry("vi-search-again", cv_vi_search_again);
  cv_add_funmap_entry("vi-set-mark", cv_vi_set_mark);
  cv_add_funmap_entry("vi-subst", cv_vi_subst);
  cv_add_funmap_entry("vi-tilde-expand", cv_vi_tilde_expand);
  cv_add_funmap_entry("vi-yank-arg", cv_vi_yank_arg);
  cv_add_funmap_entry("vi-yank-to", cv_vi_yank_to);
}

void cv_initialize_funmap(void)
{
  if (funmap_initialized)
    return;
  funmap_initialized = true;
  // Entries the application added before the table was filled stay after
  // the defaults.
  cv_funmap_entry **early = funmap;
  // Remember the early table and start again from an empty one; with the pointer and both counters
  // reset, the next add allocates a new array.
  int early_count = funmap_entry;
  funmap = nullptr;
  funmap_size = funmap_entry = 0;
  add_default_funmap_entries();
  funmap_program_specific_entry_start = funmap_entry;
  for (int i = 0; i < early_count; i++) {
    // The record is made anew but the name pointer carries over, so just the old record and then
    // the old array are freed.
    cv_add_funmap_entry(early[i]->name, early[i]->function);
    xfree(early[i]);
  }
  xfree(early);
}

// Returns a sorted array ended by a null. The caller frees the array with xfree, but not the
// strings, which belong to the table.
const char **cv_funmap_names(void)
{
  cv_initialize_funmap();
  int size = 0, n = 0;
  const char **result = nullptr;
  for (int i = 0; funmap[i]; i++) {
    // Grows by 20 with room for the null, so the 19th name takes the array to 40.
    if (n + 2 >= size) {
      size += 20;
      result = static_cast<const char **>(xrealloc(result, size * sizeof(char *)));
    }
    result[n++] = funmap[i]->name;
    result[n] = nullptr;
  }
  // Sorting n elements leaves the closing null in its place.
  if (result)
    std::qsort(result, n, sizeof(char *), _cv_qsort_string_compare);
  return result;
}

void cv_list_funmap_names(void)
{
  const char **names = cv_funmap_names();
  if (!names)
    return;
  FILE *out = cv_outstream ? cv_outstream : stdout;
  for (int i = 0; names[i]; i++)
    std::fprintf(out, "%s\n", names[i]);
  xfree(names);
}

// A linear search that ignores case and stops at the first match, or returns null for an unknown
// name. The defaults come first, so an entry the program adds under a default name does not
// replace it.
cv_command_func_t *cv_named_function(const char *name)
{
  cv_initialize_funmap();
  for (int i = 0; funmap[i]; i++)
    if (strcasecmp(funmap[i]->name, name) == 0)
      return funmap[i]->function;
  return nullptr;
}

int cv_add_defun(const char *name, cv_command_func_t *function, int key)
{
  // A key of -1 means the function gets a name but no binding.
  if (key != -1)
    cv_bind_key(key, function);
  // The name string is kept by pointer, so it must not be a temporary.
  cv_add_funmap_entry(name, function);
  return 0;
}
