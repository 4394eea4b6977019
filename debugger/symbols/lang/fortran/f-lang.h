// The Fortran language: its record, the Fortran built-in types shared by
// the parser, the printers and the debug readers, characters and strings
// in Fortran notation, the dynamic array-bound readers and the list of
// COMMON blocks.
#ifndef DEBUGGER_F_LANG_H
#define DEBUGGER_F_LANG_H

#include "debugger/base/utils.h"

struct objfile;
struct symbol;
struct type;
struct ui_file;

// The Fortran built-in types of the current architecture (rebuilt with
// it).
extern struct type *builtin_type_f_void;
extern struct type *builtin_type_f_character;
extern struct type *builtin_type_f_logical_s1;
extern struct type *builtin_type_f_integer_s2;
extern struct type *builtin_type_f_logical_s2;
extern struct type *builtin_type_f_integer;
extern struct type *builtin_type_f_logical;
extern struct type *builtin_type_f_real;
extern struct type *builtin_type_f_real_s8;
extern struct type *builtin_type_f_real_s16;
extern struct type *builtin_type_f_complex_s8;
extern struct type *builtin_type_f_complex_s16;
extern struct type *builtin_type_f_complex_s32;

// One member of a COMMON block.
struct common_entry {
  struct symbol *symbol;
  struct common_entry *next;
};

// A COMMON block as seen from one function.
struct saved_f77_common {
  char *name;
  char *owning_function;
  struct common_entry *entries;
  struct saved_f77_common *next;
};

// The COMMON blocks a debug reader found in OBJFILE, in the order it read
// them (null when none).  They live in the objfile's storage and go with
// it.
struct saved_f77_common *f77_objfile_common_list(struct objfile *objfile);

// Records the COMMON block NAME as the function FUNCNAME (null: none) sees
// it, with its COUNT MEMBERS, in OBJFILE's list.  The names are copied.
void f77_add_common_block(struct objfile *objfile, const char *name, const char *funcname,
                          struct symbol *const *members, size_t count);

// The name blank COMMON is known by.
#define F77_BLANK_COMMON_NAME "__BLANK"

// The block NAME of function FUNCNAME in any objfile, or null.
struct saved_f77_common *find_common_for_function(const char *name, const char *funcname);

// Characters and strings in Fortran notation.
void f77_emit_char(int c, struct ui_file *stream, int quoter);
void f77_print_char(int c, struct ui_file *stream);
void f77_print_string(struct ui_file *stream, const unsigned char *string, unsigned int length,
                      int width, int force_ellipses);

// Fundamental type ID as a Fortran type of OBJFILE.
struct type *f77_make_fundamental_type(struct objfile *objfile, int id);

// The parser (generated) and its error routine.
int f_parse(void);
[[noreturn]] void f_error(const char *msg);

// The type printer.
void f_print_type(struct type *type, const char *varstring, struct ui_file *stream, int show,
                  int level);
void f_type_print_base(struct type *type, struct ui_file *stream, int show, int level);
void f_type_print_varspec_prefix(struct type *type, struct ui_file *stream, int show,
                                 int passed_a_ptr);

// The value printer.
int f_val_print(struct type *type, const unsigned char *valaddr, int embedded_offset,
                CORE_ADDR address, struct ui_file *stream, int format, int deref_ref, int recurse,
                int pretty);

// What a bound reader returns: the bound was read, or it could not be
// (no frame to read it from).
enum { BOUND_FETCH_OK = 1, BOUND_FETCH_ERROR = -999 };

// The lower or upper bound of the array or string TYPE, read from the
// selected frame when it is not a constant.
int f77_get_dynamic_lowerbound(struct type *type, int *lower_bound);
int f77_get_dynamic_upperbound(struct type *type, int *upper_bound);

// Evaluates the OP_F77_CALL_OR_SUBSCRIPT at *POS (a subscript, a substring
// or a call, by the type of the name) and steps past it.
struct expression;
struct value;
struct value *f77_evaluate_call_or_subscript(struct expression *exp, int *pos, int noside);

void _initialize_f_language(void);
void _initialize_f_valprint(void);

#endif
