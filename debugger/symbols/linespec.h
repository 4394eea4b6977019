// Location specifications: the texts by which the user names a place in
// the program (LINE, +N, -N, FILE:LINE, FUNCTION, FILE:FUNCTION,
// CLASS::METHOD, NAMESPACE::NAME, *ADDRESS, $N and $VAR), decoded into
// source positions.
#ifndef DEBUGGER_LINESPEC_H
#define DEBUGGER_LINESPEC_H

#include "debugger/symbols/symtab.h"

// The positions a specification names; the caller frees SALS (xfree).
// NELTS may be 0 with no array when a name is not a function.
struct sal_list {
  symtab_and_line *sals;
  int nelts;
};

// Decodes the specification at *ARGPTR and advances it past the text
// understood and the blanks after it.  FUNFIRSTLINE moves function
// locations past their prologue and makes names that are not functions
// errors.  DEFAULT_SYMTAB and DEFAULT_LINE are the current position (null:
// the current source position).  With CANONICAL, a heap array of one text
// per position (or null) naming it independently of the current position
// is stored there.  With NOT_FOUND_PTR, an undefined function or unknown
// source file sets it to 1 and fails silently.
sal_list decode_line_1(char **argptr, int funfirstline, struct symtab *default_symtab,
                       int default_line, char ***canonical, int *not_found_ptr);

#endif
