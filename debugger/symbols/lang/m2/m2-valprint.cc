// Modula-2 values are printed by the C value printer.  The embedded offset
// goes through: the C printer finds each field of a record by it, so
// dropping it would print every field from the record's first byte.

#include "debugger/symbols/lang/c/c-valprint.h"
#include "debugger/symbols/lang/m2/m2-lang.h"

int m2_val_print(struct type *type, const unsigned char *valaddr, int embedded_offset,
                 CORE_ADDR address, struct ui_file *stream, int format, int deref_ref, int recurse,
                 int pretty)
{
  return c_val_print(type, valaddr, embedded_offset, address, stream, format, deref_ref, recurse,
                     pretty);
}
