// Stab debug text: symbols (NAME ':' DESCRIPTOR TYPE), the numbered types
// of a unit and its header files, the type grammar, structure and class
// bodies, and the state that the symbols of one unit share (global symbols
// waiting for an address, common blocks, forward-referenced types).
#ifndef DEBUGGER_STABSREAD_H
#define DEBUGGER_STABSREAD_H

#include "debugger/base/utils.h"

struct objfile;
struct symbol;
struct type;
struct field;
struct pending;

// The language of the partial symbols being made.
extern int psymtab_language;
// The type of the previous record that the full pass processed.
extern int previous_stab_code;

// A symbol from one stab's text, or null (empty text, no ':', nameless
// types).
symbol *define_symbol(CORE_ADDR value, char *text, int desc, int type, objfile *objf);

// Type numbers: (file, index); file 0 is the unit, file F > 0 its F-th
// header file, file -1 a temporary type.
struct stabs_type_number {
  int file;
  int index;
};
// The slot that holds the type of NUMBER.
type **stabs_type_slot(stabs_type_number number);
// The slot's type, made (empty) when the slot is empty.
type *stabs_type_for_number(stabs_type_number number, objfile *objf);
// The type the slot of NUMBER holds so far, or null: no slot is made and
// nothing is reported for a number outside the tables.
type *stabs_type_held(stabs_type_number number);
// Reads "(F,N)" or "N" at *PP; -1 on a malformed number.
int stabs_read_type_number(char **pp, stabs_type_number *number);

// The type grammar.
type *stabs_read_type(char **pp, objfile *objf);
type *stabs_error_type(char **pp, objfile *objf);
long stabs_read_number(char **pp, int end, int *bits);
type *stabs_builtin_type(int number);
type *stabs_read_struct_type(char **pp, type *t, int code, objfile *objf);
field *stabs_read_method_args(char **pp, int end, objfile *objf, int *nargs, int *varargs);
// Moves *PP past the text of a continued stab ('\\' or a final '?').
void stabs_continue_text(char **pp, objfile *objf);

// Whether the tag QUALIFIED (perhaps with namespaces) names NAME.
bool stabs_tag_matches(const char *qualified, const char *name);

// The list of types referenced before their definition.
void stabs_add_undefined_type(type *t);
void cleanup_undefined_types(void);

// Common blocks (N_BCOMM / N_ECOMM).
void common_block_start(char *name, objfile *objf);
void common_block_end(objfile *objf);

// Gives the global symbols that wait for an address the address of their
// minimal symbol.
void scan_file_globals(objfile *objf);
void finish_global_stabs(objfile *objf);

// The symbol-reference map ("#N=" texts).
void ref_add(int refnum, symbol *sym, char *stabs, CORE_ADDR value);
symbol *ref_search(int refnum);
int symbol_reference_defined(char **pp);
void stabsread_clear_cache(void);

// A unit's start and end.
void start_stabs(void);
void end_stabs(void);
void stabsread_init(void);
// Drops what a unit an error cut short left waiting (forward references,
// globals waiting for an address).
void stabsread_forget_unit(void);
void stabsread_new_init(void);

// The current unit's type vector (file 0).
extern type **type_vector;
extern int type_vector_length;

void _initialize_stabsread(void);

#endif
