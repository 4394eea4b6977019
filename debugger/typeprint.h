// Printing types: the ptype and whatis commands and the maintenance dump
// of a type.
#ifndef DEBUGGER_TYPEPRINT_H
#define DEBUGGER_TYPEPRINT_H

// "maintenance print type EXPRESSION": dumps the type chain of the
// expression's type.
void maintenance_print_type(char *type_name, int from_tty);

struct type;
struct ui_file;

// Prints TYPE as the declaration of VARSTRING (empty: the type alone) on
// STREAM: its name, or the tag of a struct, union or enum, with pointer
// and function declarators around the name.  SHOW > 0 would expand
// aggregates; this printer names them only.
void type_print(struct type *type, const char *varstring, struct ui_file *stream, int show);

#endif
