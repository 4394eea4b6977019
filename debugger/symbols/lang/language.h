// The language table: one record per source language holding every rule
// that differs between languages, the registry of those records, the
// current language and the type/range/case checks that follow it.
#ifndef DEBUGGER_LANGUAGE_H
#define DEBUGGER_LANGUAGE_H

#include <cstdarg>
#include <cstdint>

#include "debugger/base/utils.h"

// The symbol domains; defined with the symbol records.
enum domain_enum : uint8_t;

struct block;
struct expression;
struct exp_descriptor;
struct kivarch;
struct objfile;
struct symbol;
struct symtab;
struct type;
struct ui_file;
struct value;

// Language numbers; the per-architecture table has one pair per number.
enum language {
  language_unknown = 0,
  language_auto = 1, // "auto" and "local"
  language_c = 2,
  language_cplus = 3,
  language_objc = 4,
  language_java = 5,
  language_fortran = 6,
  language_m2 = 7,
  language_asm = 8,
  language_scheme = 9,
  language_pascal = 10,
  language_ada = 11,
  language_minimal = 12
};

// How many language numbers there are.
enum { nr_languages = 13 };

// language_mode: whether the language follows the program.
enum language_mode_kind { language_mode_auto = 0, language_mode_manual = 1 };

// range_mode, type_mode, case_mode: whether the setting follows the
// current language (auto) or was set by hand.
enum { check_mode_auto = 0, check_mode_manual = 1 };

// Values of range_check and type_check.
enum { range_check_off = 0, range_check_warn = 1, range_check_on = 2 };
enum { type_check_off = 0, type_check_warn = 1, type_check_on = 2 };

// Values of case_sensitivity.
enum { case_sensitive_on = 0, case_sensitive_off = 1 };

// Array orderings.
enum { array_row_major = 0, array_column_major = 1 };

// Binding strengths of the operator table: larger binds tighter.
enum precedence {
  PREC_NULL = 0,
  PREC_COMMA = 1,
  PREC_ABOVE_COMMA = 2, // subscripts and function arguments
  PREC_ASSIGN = 3,
  PREC_LOGICAL_OR = 4,
  PREC_LOGICAL_AND = 5,
  PREC_BITWISE_IOR = 6,
  PREC_BITWISE_AND = 7,
  PREC_BITWISE_XOR = 8,
  PREC_EQUAL = 9,
  PREC_ORDER = 10,
  PREC_SHIFT = 11,
  PREC_ADD = 12,
  PREC_MUL = 13,
  PREC_REPEAT = 14,
  PREC_HYPER = 15, // operands of the conditional expression
  PREC_PREFIX = 16,
  PREC_SUFFIX = 17,
  PREC_BUILTIN_FUNCTION = 18
};

// One row of a language's operator table; the table ends in a row whose
// text is empty.  The text is kept inline so that the tables hold no
// pointers for the loader to relocate at start-up.
struct op_print {
  char text[12];
  // The expression operator (an exp_opcode) the row prints.
  int opcode;
  enum precedence precedence;
  // Binary operator: it groups to the right.  Unary operator: its text
  // follows the operand.
  int right_assoc;
};

// A language's primitive types on one architecture.
struct language_arch_info {
  // Null-terminated vector of types, or null.
  struct type **primitive_type_vector;
  // The type of string characters, or null.
  struct type *string_char_type;
};

// The value every record's magic slot holds.
#define LANG_MAGIC 910823L

// One source language.  Records are static and never freed.  Slots
// skip_trampoline, value_of_this, demangler, class_name_from_physname and
// fill_arch_info may be null; their callers test for it.
struct language_defn {
  // The name typed in "set language".
  const char *name;
  // Language number.
  int language;
  // Null-terminated vector of pointers to type variables: the language's
  // built-in types when it has no per-architecture primitive vector.
  struct type **const *builtin_type_vector;
  int range_check_default;      // range_check_off .. range_check_on
  int type_check_default;       // type_check_off .. type_check_on
  int case_sensitivity_default; // case_sensitive_on, case_sensitive_off
  int array_ordering;           // array_row_major, array_column_major
  // Prints, measures, names, dumps and evaluates the language's
  // expression elements.
  const struct exp_descriptor *exp_desc;
  // Parses the pending expression text; 0 on success.
  int (*parser)(void);
  // Reports a parse error (message or null); does not return.
  void (*error)(const char *msg);
  // Runs over a finished expression: the expression, void-context flag.
  void (*post_parser)(struct expression **expp, int void_context_p);
  // Prints one character as a literal.
  void (*printchar)(int ch, struct ui_file *stream);
  // Prints a string literal of LENGTH characters each WIDTH bytes wide.
  void (*printstr)(struct ui_file *stream, const unsigned char *string, unsigned int length,
                   int width, int force_ellipses);
  // Prints one character inside a literal quoted by QUOTER.
  void (*emitchar)(int ch, struct ui_file *stream, int quoter);
  // Makes fundamental type ID for OBJFILE.
  struct type *(*create_fundamental_type)(struct objfile *objfile, int id);
  // Prints a type with a variable name.
  void (*print_type)(struct type *type, const char *varstring, struct ui_file *stream, int show,
                     int level);
  // Prints raw contents; returns the count of characters of a printed
  // string.  PRETTY is a val_prettyprint mode.
  int (*val_print)(struct type *type, const unsigned char *valaddr, int embedded_offset,
                   CORE_ADDR address, struct ui_file *stream, int format, int deref_ref,
                   int recurse, int pretty);
  // Prints a top-level value.
  int (*value_print)(struct value *val, struct ui_file *stream, int format, int pretty);
  // The real target of a language trampoline at PC, or 0.
  CORE_ADDR (*skip_trampoline)(CORE_ADDR pc);
  // The value of the language's self object.
  struct value *(*value_of_this)(int complain);
  // Symbol lookup beyond the local blocks.
  struct symbol *(*lookup_symbol_nonlocal)(const char *name, const char *linkage_name,
                                           const struct block *block, domain_enum domain,
                                           struct symtab **symtab);
  // The full definition of an opaque type named NAME.
  struct type *(*lookup_transparent_type)(const char *name);
  // Demangles a linkage name with the demangling option bits: a fresh
  // (malloc'd) text, or null.
  char *(*demangler)(const char *mangled, int options);
  // The class part of a method's physical name (malloc'd), or null.
  char *(*class_name_from_physname)(const char *physname);
  // The operator table.
  const struct op_print *op_print_tab;
  // Nonzero when arrays decay to pointers to their first element.
  char c_style_arrays;
  // Lower bound of the index type of arrays made from string and repeat
  // literals.
  char string_lower_bound;
  // The type variable of the default string character type, or null.
  struct type **string_char_type;
  // The characters that end a word for completion.
  const char *(*word_break_characters)(void);
  // Fills this language's pair for an architecture.
  void (*fill_arch_info)(struct kivarch *arch, struct language_arch_info *info);
  // LANG_MAGIC.
  long magic;
};

// The three pseudo-languages.
extern const language_defn unknown_language_defn;
extern const language_defn auto_language_defn;
extern const language_defn local_language_defn;

extern const language_defn *current_language;
// The language the user was last told about.
extern const language_defn *expected_language;
extern int language_mode;

extern int range_check, type_check, case_sensitivity;
extern int range_mode, type_mode, case_mode;

extern const char lang_frame_mismatch_warn[];

// Appends LANG to the registry; a record with a wrong magic number is an
// internal error.
void add_language(const language_defn *lang);
// Makes the first record numbered LANG current and returns the number of
// the previous current language; an unregistered number changes nothing.
int set_language(int lang);
// Number of the first record named exactly NAME, 0 if none.
int language_enum(const char *name);
// First record numbered LANG, or null.
const language_defn *language_def(int lang);
// Name of the first record numbered LANG, "Unknown" if none.
const char *language_str(int lang);
// Announces the current language (and with QUIETLY zero, the checks).
void language_info(int quietly);

// The type of truth values in the current language.
struct type *lang_bool_type(void);

// Report a violation according to the check in force: off prints, warn
// warns, on is an error.
void type_error(const char *fmt, ...) KIV_ATTR_PRINTF(1, 2);
void range_error(const char *fmt, ...) KIV_ATTR_PRINTF(1, 2);

// The first nonzero answer of the registered records' trampoline
// skippers for PC, else 0.
CORE_ADDR skip_language_trampoline(CORE_ADDR pc);

// LANG's demangling of MANGLED (free() it), or null.
char *language_demangle(const language_defn *lang, const char *mangled, int options);
// The class part of PHYSNAME by LANG (free() it), or null.
char *language_class_name_from_physname(const language_defn *lang, const char *physname);

// The type of the characters of LANG's strings on ARCH.
struct type *language_string_char_type(const language_defn *lang, struct kivarch *arch);
// LANG's primitive type named NAME on ARCH, or null.
struct type *language_lookup_primitive_type_by_name(const language_defn *lang, struct kivarch *arch,
                                                    const char *name);

// The language of the selected frame, or 0 when unknown.  Installed by
// the frame module; null until then.
extern int (*get_frame_language_hook)(void);

void _initialize_language(void);

#endif
