// The Scheme language: tagged SCM words of a Scheme interpreter in the
// program, their printing and conversion to integers, and the evaluation
// of names and forms through the interpreter's own functions.
#ifndef DEBUGGER_SCM_LANG_H
#define DEBUGGER_SCM_LANG_H

#include "debugger/base/utils.h"

struct type;
struct ui_file;
struct value;

// The integer type "SCM", as long as the architecture's long.
extern struct type *builtin_type_scm;

// Tagged words with a fixed meaning: false (also the end of a list) and
// true.
enum : LONGEST { SCM_BOOL_F = 8564, SCM_BOOL_T = 9076 };

// Whether T is the SCM integer type (also behind a typedef named SCM).
int is_scmvalue_type(struct type *t);
// Bytes of one SCM word.
int scm_word_size(void);
// Field INDEX of the cell at WORD, read from the program.
LONGEST scm_get_field(LONGEST word, int index);
// An SCM value as an integer; CONTEXT is the wanted type code (the boolean
// code asks for truth).  Any other type goes through unpack_long.
LONGEST scm_unpack(struct type *t, const unsigned char *valaddr, int context);

void scm_printchar(int c, struct ui_file *stream);
void scm_printstr(struct ui_file *stream, const unsigned char *string, unsigned int length,
                  int width, int force_ellipses);

// Evaluates Scheme source text in the program ("scm_evstr").
struct value *scm_evaluate_string(const char *text, int len);
// The value of a Scheme name: the interpreter's binding, else a debugger
// symbol of that name.
struct value *scm_lookup_name(const char *name, int len);

// Printers of the language record.
int scm_val_print(struct type *type, const unsigned char *valaddr, int embedded_offset,
                  CORE_ADDR address, struct ui_file *stream, int format, int deref_ref, int recurse,
                  int pretty);
int scm_value_print(struct value *val, struct ui_file *stream, int format, int pretty);
void scm_scmval_print(LONGEST word, struct ui_file *stream, int format, int deref_ref, int recurse,
                      int pretty);

// The datum reader (the record's parser) and its number conversion: the
// immediate word of the number in TEXT, or SCM_BOOL_F when it is none.
int scm_parse(void);
LONGEST scm_parse_number(const char *text, int len);

void _initialize_scheme_language(void);

#endif
