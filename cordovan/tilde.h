// Tilde expansion of file names: "~" is the user's home directory and
// "~name" that of user NAME.  Results are new strings; free() them.
#ifndef CORDOVAN_TILDE_H
#define CORDOVAN_TILDE_H

typedef char *tilde_hook_func_t(char *user_name);

// Null-terminated lists of texts: a tilde inside a longer string expands
// only after one of the prefixes; besides "/", a suffix ends the user name.
extern const char **tilde_additional_prefixes;
extern const char **tilde_additional_suffixes;
// Asked before the password database, and when it does not know the user;
// each returns a new string or null.
extern tilde_hook_func_t *tilde_expansion_preexpansion_hook;
extern tilde_hook_func_t *tilde_expansion_failure_hook;

// The expansion of one word (null for null).
char *tilde_expand_word(const char *word);
// TEXT with every tilde word expanded.
char *tilde_expand(const char *text);

#endif
