// Modula-2 types are printed by the C type printer.

#include "debugger/symbols/lang/c/c-lang.h"
#include "debugger/symbols/lang/m2/m2-lang.h"

void m2_print_type(struct type *type, const char *varstring, struct ui_file *stream, int show,
                   int level)
{
  c_print_type(type, varstring, stream, show, level);
}
