// Completion: from the line up to the cursor, decide whether the word
// being completed is a command, a sub-command, a setting's keyword, a file
// name, a location or something the command's own completer knows, and
// list the candidates.  Also tells the line editor which characters break
// words in each case.
#ifndef DEBUGGER_COMPLETER_H
#define DEBUGGER_COMPLETER_H

// The word-break characters of command names (no "-" and no "_"), of file
// names, and the default ones of the current language.
extern const char kiv_command_word_break_characters[];
extern const char kiv_filename_word_break_characters[];
const char *default_word_break_characters(void);

// "'": the only quote character of completion.
const char *get_kiv_completer_quote_characters(void);

// The candidates for TEXT, the word before POINT in LINE_BUFFER: a
// null-terminated array of fresh strings, or null.
char **complete_line(char *text, char *line_buffer, int point);

// The generator the line editor calls: state 0 computes the list, each
// call hands out the next candidate (the caller owns it), null after the
// last.
char *cordovan_line_completion_function(const char *text, int state);

// Completers for set_cmd_completer: (text, word) -> list or null.
char **noop_completer(char *text, char *word);
char **command_completer(char *text, char *word);
char **filename_completer(char *text, char *word);
char **location_completer(char *text, char *word);
// Symbol names that begin with TEXT, through the symbol tables' hook
// (none before the symbol tables install it); the default completer of
// every command.
char **symbol_completer(char *text, char *word);
extern char **(*symbol_completion_hook)(char *text, char *word);
// Source file names that begin with TEXT, through the symbol tables' hook.
extern char **(*source_files_completion_hook)(char *text, char *word);

// NAME as a candidate for TEXT when the editor replaces from WORD: cut or
// extended by the distance between the two (a fresh string).
char *completion_for_word(const char *name, const char *text, const char *word);

// The end of the part of STR that belongs to one word: a quote opens a
// quoted part that ends at the same character; outside quotes a break
// character stops the scan.  Null sets mean the defaults.
char *skip_quoted_chars(char *str, const char *quotechars, const char *breakchars);
char *skip_quoted(char *str);

#endif
