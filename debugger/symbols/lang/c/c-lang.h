// The C, C++, assembler and minimal languages: their records, the C
// operator table, the character and string literal printers, and the
// macro-expansion front of the C parser.
#ifndef DEBUGGER_C_LANG_H
#define DEBUGGER_C_LANG_H

#include "debugger/symbols/lang/language.h"

struct ui_file;
struct type;
struct kivarch;
struct objfile;

extern const struct op_print c_op_print_tab[];

// Non-zero when HOST_CHAR is one of the C escape letters; the target code
// of the escaped character goes to *TARGET_CHAR.
int c_parse_backslash(int host_char, int *target_char);

void c_printchar(int c, struct ui_file *stream);
void c_printstr(struct ui_file *stream, const unsigned char *string, unsigned int length, int width,
                int force_ellipses);
void c_emit_char(int c, struct ui_file *stream, int quoter);
struct type *c_create_fundamental_type(struct objfile *objfile, int typeid_);
// Prints TYPE with the declarator VARSTRING (the C type printer).
void c_print_type(struct type *type, const char *varstring, struct ui_file *stream, int show,
                  int level);
void c_language_arch_info(struct kivarch *arch, struct language_arch_info *info);
// The C primitive type of the current architecture named NAME, or null.
struct type *c_lookup_primitive_type(const char *name);

// The parser slot of the C family: sets up macro expansion and parses.
int c_preprocess_and_parse(void);
// The C grammar (generated) and its error routine.
int c_parse(void);
[[noreturn]] void c_error(const char *msg);
int c_next_token(void);

// Macro scanning for the C lexer: an expansion replaces the text at the
// lexer's cursor until it is used up.
void scan_macro_expansion(char *expansion);
int scanning_macro_expansion(void);
void finished_macro_expansion(void);
// The expansion of the macro invocation at *LEXPTR (advanced past it), or
// null when none applies.
char *c_expand_macro_at(const char **lexptr);

void _initialize_c_language(void);

#endif
