// The Pascal language: its record, the two Pascal string layouts, Pascal
// character and string literals (#10 for control characters), the
// fundamental types, the type printer, the value printer and the
// expression parser.
#ifndef DEBUGGER_P_LANG_H
#define DEBUGGER_P_LANG_H

#include "debugger/base/utils.h"

struct objfile;
struct type;
struct ui_file;
struct value;

// 0 when TYPE is no Pascal string; 2 for a short string {length, st}, 3
// for a schema string {Capacity, length, ...}.  Each out-argument may be
// null.
int is_pascal_string_type(struct type *type, int *length_pos, int *length_size, int *string_pos,
                          int *char_size, const char **arrayname);

void pascal_printchar(int c, struct ui_file *stream);
void pascal_printstr(struct ui_file *stream, const unsigned char *string, unsigned int length,
                     int width, int force_ellipses);
struct type *pascal_create_fundamental_type(struct objfile *objfile, int id);

// The parser (generated) and its error routine.
int pascal_parse(void);
[[noreturn]] void pascal_error(const char *msg);

// The type printer.
void pascal_print_type(struct type *type, const char *varstring, struct ui_file *stream, int show,
                       int level);
void pascal_type_print_varspec_prefix(struct type *type, struct ui_file *stream, int show,
                                      int passed_a_ptr);
void pascal_type_print_base(struct type *type, struct ui_file *stream, int show, int level);
void pascal_type_print_method_args(const char *physname, const char *methodname,
                                   struct ui_file *stream);

// The value printer.
extern int pascal_static_field_print; // "set print pascal_static-members"
int pascal_val_print(struct type *type, const unsigned char *valaddr, int embedded_offset,
                     CORE_ADDR address, struct ui_file *stream, int format, int deref_ref,
                     int recurse, int pretty);
int pascal_value_print(struct value *val, struct ui_file *stream, int format, int pretty);
void pascal_object_print_value_fields(struct type *type, const unsigned char *valaddr,
                                      CORE_ADDR address, struct ui_file *stream, int format,
                                      int recurse, int pretty, struct type **dont_print_vb,
                                      int dont_print_statmem);
int pascal_object_is_vtbl_ptr_type(struct type *type);
int pascal_object_is_vtbl_member(struct type *type);

void _initialize_pascal_language(void);
void _initialize_pascal_valprint(void);

#endif
