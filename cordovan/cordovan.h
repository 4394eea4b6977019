// cordovan: the interactive line editor.  One editor per process, kept in
// module-level globals.  Lines and other strings handed to the application
// are new allocations owned by the receiver (release them with free()).
//
// Two ways to read a line: the blocking cordovan (prompt), and the
// callback interface, where the application's event loop calls
// cv_callback_read_char whenever the input stream is readable and gets
// each finished line through its handler.
#ifndef CORDOVAN_CORDOVAN_H
#define CORDOVAN_CORDOVAN_H

#include <cstdio>

// An editing command: (count, invoking key) -> 0, or non-zero after
// ringing the bell.
typedef int cv_command_func_t(int count, int key);
typedef void cv_vcpfunc_t(char *line);
typedef char *cv_compentry_func_t(const char *text, int state);
typedef int cv_hook_func_t(void);
typedef int cv_getc_func_t(FILE *stream);
typedef void cv_voidfunc_t(void);
typedef void cv_vintfunc_t(int value);

// Key maps: 256 entries for the byte values plus the shadow entry (the
// binding a prefix replaced when a longer sequence was bound through it).
enum { CV_ISFUNC = 0, CV_ISKMAP = 1, CV_ISMACR = 2 };
enum { CV_KEYMAP_SIZE = 257, CV_SHADOW_KEY = 256 };
struct cv_keymap_entry {
  unsigned char type;          // CV_ISFUNC, CV_ISKMAP or CV_ISMACR
  cv_command_func_t *function; // CV_ISFUNC (null = unbound)
  cv_keymap_entry *map;        // CV_ISKMAP
  char *macro;                 // CV_ISMACR, owned
};
typedef cv_keymap_entry *cv_keymap;

// ---- reading a line ----
char *cordovan(const char *prompt);
void cv_callback_handler_install(const char *prompt, cv_vcpfunc_t *handler);
void cv_callback_read_char(void);
void cv_callback_handler_remove(void);

// ---- the line in progress ----
int cv_set_prompt(const char *prompt);
int cv_initialize(void);
void cv_save_prompt(void);
void cv_restore_prompt(void);

// The whole editor state, saved around a nested use of the editor; it
// shares (does not copy) the buffers it points to.
struct cv_saved_state {
  int point, end, mark;
  char *buffer;
  int buflen;
  void *ul;
  char *prompt;
  int cvstate;
  int done;
  cv_keymap kmap;
  cv_command_func_t *lastfunc;
  int insmode;
  int edmode;
  int kseqlen;
  FILE *inf;
  FILE *outf;
  int pendingin;
  char *macro;
  int catchsigs;
};
int cv_save_state(cv_saved_state *sp);
int cv_restore_state(cv_saved_state *sp);

// ---- configuration and line state ----
// The prompt the editor shows, whether the application has shown it
// already (the editor then draws only the line after it), and whether
// the editor echoes what is typed; an application that draws the line
// itself (through cv_redisplay_function) reads and sets them.
extern char *cv_prompt;
extern int cv_already_prompted;
extern int cordovan_echoing_p;
extern FILE *cv_instream;
extern FILE *cv_outstream;
extern char *cv_line_buffer;
extern int cv_point;
extern int cv_end;
extern int cv_mark;
extern int cv_done;
extern const char *cv_terminal_name; // null: the TERM environment value
extern const char *cv_cordovan_name; // tested by $if in the init file
extern cv_hook_func_t *cv_startup_hook;
extern cv_hook_func_t *cv_pre_input_hook;
extern cv_hook_func_t *cv_event_hook;
extern cv_getc_func_t *cv_getc_function;
extern cv_voidfunc_t *cv_redisplay_function;
extern cv_vintfunc_t *cv_prep_term_function;
extern cv_voidfunc_t *cv_deprep_term_function;
extern int cv_editing_mode; // 1 halva (default), 0 vi
extern int cv_num_chars_to_read;
extern int cv_erase_empty_line;
extern int cv_catch_signals;
extern int cv_catch_sigwinch;
extern int cv_cordovan_state;

// ---- completion ----
extern cv_compentry_func_t *cv_completion_entry_function;
extern const char *cv_completer_word_break_characters;
extern const char *cv_completer_quote_characters;
extern const char *cv_basic_word_break_characters;
typedef char **cv_completion_func_t(const char *text, int start, int end);
typedef void cv_compdisp_func_t(char **matches, int num_matches, int max_length);
extern cv_completion_func_t *cv_attempted_completion_function;
extern int cv_attempted_completion_over;
extern cv_compdisp_func_t *cv_completion_display_matches_hook;
extern const char *cv_basic_quote_characters;
extern const char *cv_filename_quote_characters;
extern const char *cv_special_prefixes;
extern int cv_completion_append_character;
extern int cv_completion_suppress_append;
extern int cv_ignore_completion_duplicates;
extern int cv_filename_completion_desired;
extern int cv_filename_quoting_desired;
extern int cv_completion_query_items;
// The match list for TEXT: [0] the common prefix (or the only match), then
// the matches, null-terminated; null when there is none.
char **cv_completion_matches(const char *text, cv_compentry_func_t *entry);
void cv_display_match_list(char **matches, int len, int max);
char *cv_filename_completion_function(const char *text, int state);
char *cv_username_completion_function(const char *text, int state);

// ---- key maps and binding ----

// One of the five built-in key maps.  They are filled when one of them is
// first used, so a run that never edits a line never touches their 40 KB;
// the handle converts to cv_keymap and indexes like the array, filling
// the maps first.
struct cv_builtin_keymap {
  int index;
  cv_keymap get() const;
  operator cv_keymap() const { return get(); }
  cv_keymap_entry &operator[](int key) const { return get()[key]; }
};
extern const cv_builtin_keymap halva_standard_keymap;
extern const cv_builtin_keymap halva_meta_keymap;
extern const cv_builtin_keymap halva_ctlx_keymap;
extern const cv_builtin_keymap vi_movement_keymap;
extern const cv_builtin_keymap vi_insertion_keymap;
// Runs SETUP when the built-in key maps are filled, after the bindings
// asked for before it (at once when they are filled already): an
// application binds its keys in them this way at start-up without
// filling them in a run that never reads a key.
void cv_defer_keymap_setup(cv_voidfunc_t *setup);
cv_keymap cv_make_bare_keymap(void);
cv_keymap cv_make_keymap(void);
cv_keymap cv_copy_keymap(cv_keymap map);
void cv_discard_keymap(cv_keymap map);
void cv_set_keymap_from_edit_mode(void);
const char *cv_get_keymap_name_from_edit_mode(void);
const char *cv_get_keymap_name(cv_keymap map);
int cv_unbind_key(int key);
int cv_unbind_key_in_map(int key, cv_keymap map);
int cv_unbind_function_in_map(cv_command_func_t *function, cv_keymap map);
int cv_unbind_command_in_map(const char *command, cv_keymap map);
// Binds the key sequence text KEYSEQ (with backslash escapes such as
// \C-x, \M-a, \e) in MAP; 0, or -1 for an empty or bad sequence.
int cv_set_key(const char *keyseq, cv_command_func_t *function, cv_keymap map);
int cv_macro_bind(const char *keyseq, const char *macro, cv_keymap map);
int cv_generic_bind(int type, const char *keyseq, void *data, cv_keymap map);
int cv_add_defun(const char *name, cv_command_func_t *function, int key);
int cv_bind_key(int key, cv_command_func_t *function);
int cv_bind_key_in_map(int key, cv_command_func_t *function, cv_keymap map);
int cv_parse_and_bind(char *line);
int cv_read_init_file(const char *filename);
cv_command_func_t *cv_named_function(const char *name);
cv_keymap cv_get_keymap(void);
void cv_set_keymap(cv_keymap map);
cv_keymap cv_get_keymap_by_name(const char *name);

// ---- screen and terminal ----
void cv_redisplay(void);
int cv_reset_terminal(const char *terminal_name);
void cv_get_screen_size(int *rows, int *cols);
void cv_set_screen_size(int rows, int cols);
int cv_on_new_line(void);
int cv_forced_update_display(void);
int cv_crlf(void);
int cv_ding(void);
int cv_message(const char *format, ...) __attribute__((format(printf, 1, 2)));
int cv_clear_message(void);
void cv_resize_terminal(void);
// The editor's signal catchers only record a signal; the work (restoring
// the terminal, passing the signal on to the application's handler, taking
// the terminal back, redrawing after a resize) is done here, in normal
// context.  The editor calls it itself when a read is interrupted; an
// application that drives the callback interface calls it when its own
// wait for input is interrupted (EINTR).  Returns 1 when a signal was
// handled.
int cv_check_signals(void);
// Whether a caught signal waits for cv_check_signals.  Safe to call with
// signals blocked: an application that blocks them before waiting asks this
// first, so a signal that came just before the block is not left waiting.
int cv_signal_pending(void);
void cv_cleanup_after_signal(void);
void cv_reset_after_signal(void);
void cv_free_line_state(void);

// ---- editing commands the application binds or calls ----
int cv_newline(int count, int key);
int cv_get_previous_history(int count, int key);
int cv_get_next_history(int count, int key);
int cv_insert_text(const char *text);
int cv_delete_text(int from, int to);
int cv_stuff_char(int key);
int cv_execute_next(int key);

#endif
