// Printing types: the ptype and whatis commands and the maintenance dump
// of a type.
#ifndef DEBUGGER_TYPEPRINT_H
#define DEBUGGER_TYPEPRINT_H

// "maintenance print type EXPRESSION": dumps the type chain of the
// expression's type.
void maintenance_print_type(char *type_name, int from_tty);

#endif
