// Objective-C: the language record, the method notation of the run time's
// method symbols, the queries that ask the program's run time for classes,
// selectors and string objects, the method lookup behind locations and the
// listing commands, the message-send trampolines, print-object, and the
// evaluation of message expressions.
#ifndef DEBUGGER_OBJC_LANG_H
#define DEBUGGER_OBJC_LANG_H

#include <vector>

#include "debugger/base/utils.h"

struct block;
struct expression;
struct minimal_symbol;
struct objfile;
struct symbol;
struct symtab;
struct type;
struct ui_file;
struct value;

// Character and string literals.
void objc_emitchar(int c, struct ui_file *stream, int quoter);
void objc_print_char(int c, struct ui_file *stream);
void objc_print_string(struct ui_file *stream, const unsigned char *string, unsigned int length,
                       int width, int force_ellipses);
struct type *objc_fundamental_type(struct objfile *objfile, int id);

// The method notation of a run-time method symbol (_i_Class__sel_ gives
// -[Class sel:]) as a malloc'd text, or null.
char *objc_demangle(const char *mangled, int options);

// The struct type named NAME seen from BLOCK; with NOERR a missing or
// non-struct name gives null instead of an error.
struct symbol *lookup_struct_typedef(const char *name, const struct block *block, int noerr);
// The program's class object named NAME, or 0 (also while the program does
// not run).
CORE_ADDR lookup_objc_class(const char *classname);
// The program's selector id of SELNAME, or 0.
CORE_ADDR lookup_child_selector(const char *selname);
// A string object of the program holding LEN bytes, or null when the
// program does not run.
struct value *value_nsstring(const char *ptr, int len);

// The language's trampoline skipper: the method a message send at PC
// reaches, else the shared-library trampoline target, else 0.
CORE_ADDR objc_trampoline_target(CORE_ADDR stop_pc);

// Methods and selectors typed by the user; both edit TEXT in place and
// return the rest, or null when it does not parse.
char *parse_selector(char *method, char **selector);
char *parse_method(char *method, char *type, char **the_class, char **category, char **selector);

// One entry of a method collection: a full (debuggable) symbol, or a
// minimal symbol when there is none.  The collection holds the full
// symbols first.
struct objc_method_ref {
  struct symbol *sym;
  struct minimal_symbol *msym;
};
// Collects the method symbols matching TYPE ('+', '-' or 0), THE_CLASS,
// CATEGORY and SELECTOR (null: any) into SYMS (null: count only).
void find_methods(struct symtab *symtab, char type, const char *the_class, const char *category,
                  const char *selector, std::vector<objc_method_ref> *syms, unsigned int *nsym,
                  unsigned int *ndebug);
// The implementations of the method or selector named by TEXT; the rest of
// TEXT after the name, or null when it names none.  SYMS ends with an
// empty entry.
const char *find_imps(struct symtab *symtab, const struct block *block, const char *text,
                      std::vector<objc_method_ref> *syms, unsigned int *nsym, unsigned int *ndebug);
int objc_selector_compare_text(const char *a, const char *b);

// A stop in a message-send function: 1 when one was recognised but no
// implementation found; *NEW_PC (when given) gets the implementation or 0.
int find_objc_msgcall(CORE_ADDR pc, CORE_ADDR *new_pc);
CORE_ADDR objc_object_find_imp(CORE_ADDR object, CORE_ADDR sel);
CORE_ADDR objc_class_find_imp(CORE_ADDR the_class, CORE_ADDR sel);

// Evaluation of the Objective-C operators of the standard evaluator: a
// message send, a selector literal and a string-object literal.
struct value *objc_evaluate_message(struct type *expect_type, struct expression *exp, int *pos,
                                    int noside);
struct value *objc_evaluate_selector(struct expression *exp, int *pos, int noside);
struct value *objc_evaluate_string_object(struct expression *exp, int *pos, int noside);

// The expression parser and its error routine.
int objc_parse(void);
[[noreturn]] void objc_error(const char *msg);

void _initialize_objc_language(void);

#endif
