// Java: classes read from the running program's class objects into types
// of a synthetic object file, the language record and its evaluator, the
// value and type printers and the expression parser.
#ifndef DEBUGGER_JV_LANG_H
#define DEBUGGER_JV_LANG_H

#include "debugger/base/utils.h"

// Gives the rest of the debugger its way into the Java support, using only pointers to the
// debugger's own structures, which is why forward declarations are enough. The value printer
// follows an object reference through java_class_from_object and type_from_class to its run-time
// type. The type printer turns array tags into readable names with java_demangle_type_signature.
// The primitive types are shared globals.
struct expression;
struct objalloc;
struct objfile;
struct symbol;
struct symtab;
struct type;
struct ui_file;
struct value;

// The primitive types.
extern struct type *java_int_type;
extern struct type *java_byte_type;
extern struct type *java_short_type;
extern struct type *java_long_type;
extern struct type *java_boolean_type;
extern struct type *java_char_type;
extern struct type *java_float_type;
extern struct type *java_double_type;
extern struct type *java_void_type;

// The run-time class reader.
struct objfile *java_dynamic_objfile(void);
struct symtab *java_class_symtab(void);
void java_class_symtab_add(struct symbol *sym);
struct symbol *java_new_class_symbol(struct type *type, CORE_ADDR addr);
struct type *java_lookup_class(const char *name);
char *java_read_utf8_name(struct objalloc *pool, struct value *name);
struct value *java_class_from_object(struct value *obj_val);
int java_class_object_is_primitive(struct value *clas);
// May yield null; java_value_print tests for that and then keeps the declared type.
struct type *type_from_class(struct value *clas);
struct type *java_fill_class_type(struct type *type, struct value *clas);
struct type *get_java_object_type(void);
// An array's four-byte length lies this many bytes past the start of the object, as
// java_print_array reads it.
int get_java_object_header_size(void);
int is_object_type(struct type *type);
struct type *java_primitive_type(int signature);
// The explicit length lets a caller look up a prefix of a longer name: for the tag int[]
// java_print_array passes 3. It takes a null result to mean that the elements are references.
struct type *java_primitive_type_from_name(const char *name, int namelen);
int java_descriptor_name_length(const char *signature);
void java_descriptor_name_copy(char *result, const char *signature);
// The caller owns the returned string and releases it with xfree.
char *java_demangle_type_signature(const char *signature);
struct type *java_array_type(struct type *type, int dims);
void java_rerun_cleanup(void);

// The language record's parts.
void java_emitchar(int c, struct ui_file *stream, int quoter);
struct type *java_fundamental_type(struct objfile *objfile, int typeid_);
char *java_demangle_name(const char *mangled, int options);
char *java_physname_class_name(const char *physname);
const char *java_last_dot_before_args(const char *text);
struct value *java_eval_subexp(struct type *expect_type, struct expression *exp, int *pos,
                               int noside);

// The printers.
int java_value_print(struct value *val, struct ui_file *stream, int format, int pretty);
int java_val_print(struct type *type, const unsigned char *valaddr, int embedded_offset,
                   CORE_ADDR address, struct ui_file *stream, int format, int deref_ref,
                   int recurse, int pretty);
// A null varstring counts as empty.
void java_print_type(struct type *type, const char *varstring, struct ui_file *stream, int show,
                     int level);

// The expression parser.
int java_parse(void);
[[noreturn]] void java_error(const char *msg);

void _initialize_java_language(void);

#endif
