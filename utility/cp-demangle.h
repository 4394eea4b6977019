// The v3 C++ ABI demangler: a parser that reads a "_Z" symbol into a tree of
// components, and a printer that turns the tree into C++ or Java text.  The
// tree is public so that callers can inspect a symbol (is it a constructor,
// of which kind) or build one by hand for the printer.
#ifndef UTILITY_CP_DEMANGLE_H
#define UTILITY_CP_DEMANGLE_H

#include <cstddef>

enum demangle_component_type {
  DMC_NAME,
  DMC_QUALIFIED,
  DMC_LOCAL,
  DMC_FUNCTION_NAME,
  DMC_TEMPLATE_INST,
  DMC_TEMPLATE_PARAM,
  DMC_CTOR,
  DMC_DTOR,
  DMC_VTABLE,
  DMC_VTT,
  DMC_CTOR_VTABLE,
  DMC_TYPEINFO,
  DMC_TYPEINFO_NAME,
  DMC_TYPEINFO_FN,
  DMC_THUNK,
  DMC_VIRTUAL_THUNK,
  DMC_COVARIANT_THUNK,
  DMC_JAVA_CLASS,
  DMC_GUARD_VAR,
  DMC_REF_TEMPORARY,
  DMC_STD_ABBREV,
  DMC_RESTRICT,
  DMC_VOLATILE,
  DMC_CONST,
  DMC_RESTRICT_MEMBER,
  DMC_VOLATILE_MEMBER,
  DMC_CONST_MEMBER,
  DMC_VENDOR_QUALIFIER,
  DMC_POINTER,
  DMC_REFERENCE,
  DMC_COMPLEX,
  DMC_IMAGINARY,
  DMC_BUILTIN,
  DMC_VENDOR_BUILTIN,
  DMC_FUNCTION_TYPE,
  DMC_ARRAY_TYPE,
  DMC_MEMBER_POINTER,
  DMC_ARG_LIST,
  DMC_TEMPLATE_ARG_LIST,
  DMC_OPERATOR,
  DMC_VENDOR_OPERATOR,
  DMC_CAST,
  DMC_UNARY,
  DMC_BINARY,
  DMC_BINARY_OPERANDS,
  DMC_TERNARY,
  DMC_TERNARY_OPERANDS1,
  DMC_TERNARY_OPERANDS2,
  DMC_LITERAL,
  DMC_NEGATIVE_LITERAL,
};

// One row of the operator table: the two-letter code, the printed text and
// the number of operands the operator takes in an expression.
struct demangle_operator_info {
  const char *code;
  const char *name;
  int len;
  int args;
};

// How a builtin type prints as a literal's type.
enum demangle_builtin_print {
  D_PRINT_DEFAULT,
  D_PRINT_INT,
  D_PRINT_UNSIGNED,
  D_PRINT_LONG,
  D_PRINT_UNSIGNED_LONG,
  D_PRINT_LONG_LONG,
  D_PRINT_UNSIGNED_LONG_LONG,
  D_PRINT_BOOL,
  D_PRINT_FLOAT,
  D_PRINT_VOID,
};

struct demangle_builtin_type_info {
  const char *name;
  int len;
  const char *java_name;
  int java_len;
  demangle_builtin_print print;
};

struct demangle_component {
  demangle_component_type type;
  union {
    struct {
      const char *s;
      int len;
    } s_name;
    struct {
      const demangle_operator_info *op;
    } s_operator;
    struct {
      int args;
      demangle_component *name;
    } s_extended_operator;
    struct {
      int kind;
      demangle_component *name;
    } s_ctor, s_dtor;
    struct {
      const demangle_builtin_type_info *type;
    } s_builtin;
    struct {
      const char *string;
      int len;
    } s_string;
    struct {
      long number;
    } s_number;
    struct {
      demangle_component *left;
      demangle_component *right;
    } s_binary;
  } u;
};

// Parse state for one symbol.  Components and substitutions live in storage
// the caller provides (2 x length and length entries), so parsing itself
// never allocates.
struct d_info {
  const char *s;
  const char *send;
  int options;
  const char *n;
  demangle_component *comps;
  int next_comp;
  int num_comps;
  demangle_component **subs;
  int next_sub;
  int num_subs;
  int did_subs;
  demangle_component *last_name;
  int expansion;
  int depth;
};

// Sorted by code, ended by a null row.
extern const demangle_operator_info cplus_demangle_operators[];
// Indexed by code letter - 'a'.
extern const demangle_builtin_type_info cplus_demangle_builtin_types[26];

void cplus_demangle_init_info(const char *mangled, int options, size_t len, d_info *di);
demangle_component *cplus_demangle_mangled_name(d_info *di, int top_level);
demangle_component *cplus_demangle_type(d_info *di);

int cplus_demangle_fill_name(demangle_component *p, const char *s, int len);
int cplus_demangle_fill_extended_operator(demangle_component *p, int args,
                                          demangle_component *name);
int cplus_demangle_fill_ctor(demangle_component *p, int kind, demangle_component *name);
int cplus_demangle_fill_dtor(demangle_component *p, int kind, demangle_component *name);

// Prints TREE; ESTIMATE sizes the first buffer.  Returns malloc'd text, or
// null with *PALC set to 1 when memory ran out and 0 when the tree could not
// be printed.  On success *PALC receives the buffer's allocated size.
char *cplus_demangle_print(int options, const demangle_component *tree, int estimate, size_t *palc);

// Whole-symbol entry points; results are malloc'd and freed with free.
char *cplus_demangle_v3(const char *mangled, int options);
char *java_demangle_v3(const char *mangled);
// Constructor kind 1-3 (C1, C2, C3) or 0; destructor kind 1-3 (D0, D1, D2) or 0.
int is_vel_v3_mangled_ctor(const char *name);
int is_vel_v3_mangled_dtor(const char *name);

#endif
