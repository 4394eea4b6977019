// Macro expansion: C preprocessor macro invocations in a text expanded the
// way the preprocessor would, with the definitions in force at a source
// position.  A small preprocessor lexer, argument gathering for
// function-like macros, argument pre-expansion, substitution, rescanning
// with a guard against recursion, and spacing that keeps tokens from
// merging.  Stringification, token pasting and variadic macros are
// refused.
#ifndef DEBUGGER_MACROEXP_H
#define DEBUGGER_MACROEXP_H

#include "debugger/base/utils.h"

struct definition_body;
struct macro_source;
struct symtab_and_line;

// The definition of NAME, or null; BATON is the caller's.
typedef definition_body *(macro_lookup_ftype)(const char *name, void *baton);

// Expands every macro invocation in SOURCE, fully and with rescanning; a
// fresh (xmalloc) string.
char *macro_expand(const char *source, macro_lookup_ftype *lookup_func, void *lookup_func_baton);
// Errors: expanding one level only is not supported.
char *macro_expand_once(const char *source, macro_lookup_ftype *lookup_func,
                        void *lookup_func_baton);
// When the text at *LEXPTR starts with a macro invocation, its full
// expansion (a fresh string), with *LEXPTR moved past the invocation;
// otherwise null and *LEXPTR unchanged.
char *macro_expand_next(const char **lexptr, macro_lookup_ftype *lookup_func,
                        void *lookup_func_baton);

// The position whose definitions apply.  Allocated with xmalloc and freed
// by its user.
struct macro_scope {
  macro_source *file;
  int line;
};

// The definition of NAME in force in the scope BATON (a macro_scope).
definition_body *standard_macro_lookup(const char *name, void *baton);

// The scope of a source position: null when it has no symtab or its symtab
// no macro table.
macro_scope *sal_macro_scope(symtab_and_line sal);
// The scope of the selected frame's pc, else of the current pc when the
// program has registers, else of the listing position; null when that
// position has no macro information.
macro_scope *default_macro_scope(void);

// The pc the default scope starts from: the selected frame's, or else the
// current pc when the program has registers.  The frame code installs it
// from its initialiser; unset (or returning 0) means there is no program.
extern int (*macro_scope_pc_hook)(CORE_ADDR *pc);

#endif
