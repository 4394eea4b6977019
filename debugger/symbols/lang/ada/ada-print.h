// The Ada type and value printers: the language record's print_type,
// val_print, value_print, printchar, printstr and emitchar routines.
#ifndef DEBUGGER_ADA_PRINT_H
#define DEBUGGER_ADA_PRINT_H

#include "debugger/base/utils.h"

struct symbol;
struct type;
struct ui_file;
struct value;

void ada_print_type(struct type *type, const char *varstring, struct ui_file *stream, int show,
                    int level);
void ada_typedef_print(struct type *type, struct symbol *new_symbol, struct ui_file *stream);

int ada_val_print(struct type *type, const unsigned char *valaddr, int embedded_offset,
                  CORE_ADDR address, struct ui_file *stream, int format, int deref_ref, int recurse,
                  int pretty);
int ada_value_print(struct value *val, struct ui_file *stream, int format, int pretty);
void ada_print_scalar(struct type *type, LONGEST val, struct ui_file *stream);
void ada_printchar(int c, struct ui_file *stream);
void ada_printstr(struct ui_file *stream, const unsigned char *string, unsigned int length,
                  int width, int force_ellipses);
void ada_emit_char(int c, struct ui_file *stream, int quoter, int type_len);
// The language record's emitchar: one-byte characters.
void ada_emit_char_1(int c, struct ui_file *stream, int quoter);

#endif
