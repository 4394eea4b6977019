// The C and C++ type printer: declarators built from a base type, a
// prefix ("*", "&", "(", "Class::") before the name and a suffix (array
// bounds, parameter lists) after it, with structure, union, class and
// enumeration bodies when asked to expand them.
#ifndef DEBUGGER_C_TYPEPRINT_H
#define DEBUGGER_C_TYPEPRINT_H

struct type;
struct ui_file;

// Prints TYPE as the declaration of VARSTRING.  SHOW > 0 expands one more
// level of bodies, 0 prints named types by name, < 0 prints "{...}" for
// unnamed aggregates.  LEVEL is the indentation of the current body.
void c_print_type(struct type *type, const char *varstring, struct ui_file *stream, int show,
                  int level);
// The base of the declarator: the type's name, or its body.
void c_type_print_base(struct type *type, struct ui_file *stream, int show, int level);
// What follows the name: array bounds, parameter lists, closing parentheses.
void c_type_print_varspec_suffix(struct type *type, struct ui_file *stream, int show,
                                 int passed_a_ptr, int demangled_args);

// NAME with everything up to its last top-level "::" removed.
const char *strip_scope_qualifiers(const char *name);
// Whether METHOD of GROUP names a conversion operator ("operator int").
int is_conversion_operator_name(const char *group_name);

#endif
