// The value printers of the C family: raw contents of any C or C++ type,
// top-level values with their pointer-type prefix, and the C++ class
// printers (base classes, static members, virtual-table pointers,
// pointers to members).
#ifndef DEBUGGER_C_VALPRINT_H
#define DEBUGGER_C_VALPRINT_H

#include "debugger/base/utils.h"

struct type;
struct value;
struct ui_file;

extern int static_field_print; // "set print static-members"
extern int vtblprint;          // "set print vtbl"
extern int objectprint;        // "set print object"

// Prints the contents at VALADDR + EMBEDDED_OFFSET of TYPE; returns the
// count of characters of a printed string, else 0.
int c_val_print(struct type *type, const unsigned char *valaddr, int embedded_offset,
                CORE_ADDR address, struct ui_file *stream, int format, int deref_ref, int recurse,
                int pretty);
// Prints VAL at top level: pointers and references with their type in
// parentheses, C++ objects as their run-time class under "set print object".
int c_value_print(struct value *val, struct ui_file *stream, int format, int pretty);

// Prints "{...}" of a structure, class or union: base classes, then the
// members.  DONT_PRINT_VB is the list of virtual bases already printed
// (null at the top), DONT_PRINT_STATMEM non-zero inside a static member.
void cp_print_value_fields(struct type *type, struct type *real_type, const unsigned char *valaddr,
                           int offset, CORE_ADDR address, struct ui_file *stream, int format,
                           int recurse, int pretty, struct type **dont_print_vb,
                           int dont_print_statmem);
// Prints the pointer to method at VALADDR of POINTER_TYPE.
void cp_print_class_method(const unsigned char *valaddr, struct type *pointer_type,
                           struct ui_file *stream);
// Prints the pointer to data member of DOMAIN at VALADDR after PREFIX.
void cp_print_class_member(const unsigned char *valaddr, struct type *domain,
                           struct ui_file *stream, const char *prefix);
// Whether TYPE is the type of virtual-table entries, or a pointer to
// (an array of) them.
int cp_is_vtbl_ptr_type(struct type *type);
int cp_is_vtbl_member(struct type *type);

void _initialize_cp_valprint(void);

#endif
