// The C language.
#ifndef DEBUGGER_C_LANG_H
#define DEBUGGER_C_LANG_H

// Non-zero when HOST_CHAR is one of the C escape letters; the target code
// of the escaped character goes to *TARGET_CHAR.
int c_parse_backslash(int host_char, int *target_char);

void _initialize_c_language(void);

#endif
