// The macro commands: macro expand, macro expand-once, info macro, and the
// user-definition commands macro define, macro undef and macro list.
#ifndef DEBUGGER_MACROCMD_H
#define DEBUGGER_MACROCMD_H

struct macro_table;

// The table of macros the user defines (empty: nothing fills it yet).
extern macro_table *macro_user_macros;

void _initialize_macrocmd(void);

#endif
