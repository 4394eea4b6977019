// The Modula-2 language: its record and five built-in types, characters
// and strings in Modula-2 notation, its fundamental types, and the
// printers, which are the C family's.
#ifndef DEBUGGER_M2_LANG_H
#define DEBUGGER_M2_LANG_H

#include "debugger/base/utils.h"

struct exp_descriptor;
struct objfile;
struct type;
struct ui_file;

extern struct type *builtin_type_m2_int;
extern struct type *builtin_type_m2_card;
extern struct type *builtin_type_m2_real;
extern struct type *builtin_type_m2_char;
extern struct type *builtin_type_m2_bool;

// The expression operations: the standard ones with the evaluation of
// the built-in procedures, DIV and string literals.
extern const struct exp_descriptor exp_descriptor_m2;

// The parser (generated) and its error routine.
int m2_parse(void);
[[noreturn]] void m2_error(const char *msg);

// The character and string printers of the record.
void m2_emit_char(int c, struct ui_file *stream, int quoter);
void m2_printchar(int c, struct ui_file *stream);
void m2_printstr(struct ui_file *stream, const unsigned char *string, unsigned int length,
                 int width, int force_ellipses);
struct type *m2_create_fundamental_type(struct objfile *objfile, int id);

// The printers: the C family's.
void m2_print_type(struct type *type, const char *varstring, struct ui_file *stream, int show,
                   int level);
int m2_val_print(struct type *type, const unsigned char *valaddr, int embedded_offset,
                 CORE_ADDR address, struct ui_file *stream, int format, int deref_ref, int recurse,
                 int pretty);

void _initialize_m2_language(void);

#endif
