// The command history: an ordered list of entered lines with a movable
// position, an optional length limit, absolute numbers from a settable base,
// a plain-text history file, and csh-style "!" expansion.  One list per
// process.  Every string handed out as "new" is owned by the caller, who
// releases it with free().
#ifndef CORDOVAN_HISTORY_H
#define CORDOVAN_HISTORY_H

struct history_entry {
  char *line; // owned by the entry
  void *data; // for the application; null when added by add_history
};

// A snapshot of the whole list (shares the entries, does not copy them).
struct history_state {
  history_entry **entries;
  int offset;
  int length;
  int size;
  int flags; // HS_STIFLED
};
enum { HS_STIFLED = 0x1 };

extern int history_base;
extern int history_length;
extern int history_max_entries;
extern int max_input_history;

// List and position.
void using_history(void);
history_state *history_get_history_state(void);
void history_set_history_state(const history_state *state);
int where_history(void);
int history_set_pos(int pos);
history_entry **history_list(void);
history_entry *current_history(void);
history_entry *previous_history(void);
history_entry *next_history(void);
history_entry *history_get(int number);
int history_total_bytes(void);

// Changing the list.  Removed or replaced entries go to the caller, who
// frees them with free_history_entry.
void add_history(const char *line);
history_entry *replace_history_entry(int index, const char *line, void *data);
history_entry *remove_history(int index);
void *free_history_entry(history_entry *entry); // returns its data
void stifle_history(int max);
int unstifle_history(void);
int history_is_stifled(void);
void clear_history(void);

// The history file: one line per entry, newline-terminated.  A null name is
// "$HOME/.history".  Each returns 0 or an errno value and never prints.
int read_history(const char *filename);
int read_history_range(const char *filename, int from, int to);
int write_history(const char *filename);
int append_history(int count, const char *filename);
int history_truncate_file(const char *filename, int lines);

// Searching from the current position (direction < 0 towards older).
int history_search(const char *text, int direction);
int history_search_prefix(const char *text, int direction);
int history_search_pos(const char *text, int direction, int start);

// Expansion settings.
extern char history_expansion_char;
extern char history_subst_char;
extern char history_comment_char;
extern const char *history_no_expand_chars;
extern const char *history_word_delimiters;
extern const char *history_search_delimiter_chars;
extern int history_quotes_inhibit_expansion;
typedef int history_inhibit_func_t(char *line, int index);
extern history_inhibit_func_t *history_inhibit_expansion_function;

// Expands "!" references in LINE into a new *OUTPUT.  Returns -1 on error
// (*OUTPUT holds the message), 0 when nothing was expanded, 1 when it was,
// 2 when a ":p" modifier asks only to print (the line is already in the
// history list).
int history_expand(const char *line, char **output);
// Reads the event at STRING[*INDEX] (a "!"); returns the event's line (not
// a copy) or null; *INDEX is left after the specifier.
const char *get_history_event(const char *string, int *index, int qchar);
// Words FIRST..LAST of LINE joined by blanks (36, the code of '$', is the
// last word; negative numbers count from the end), or null.
char *history_arg_extract(int first, int last, const char *line);
// The words of LINE as a new null-terminated array of new strings, or null.
char **history_tokenize(const char *line);

#endif
