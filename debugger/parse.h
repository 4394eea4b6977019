// Expression parsing entry points.  For now the parser reads integer
// constants (decimal, octal with a leading 0, hexadecimal with 0x, with an
// optional sign); the C expression grammar replaces the constant reader.
#ifndef DEBUGGER_PARSE_H
#define DEBUGGER_PARSE_H

#include "debugger/utils.h"

// The value of the expression TEXT as an integer; a bad expression is an
// error.
LONGEST parse_and_eval_long(const char *text);
// The value of the expression TEXT as a target address.
CORE_ADDR parse_and_eval_address(const char *text);

void _initialize_parse(void);

#endif
