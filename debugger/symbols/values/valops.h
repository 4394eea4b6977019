// Value operations: memory values (now or lazily), casts, assignment,
// addresses and dereferencing, complete objects of C++ base parts,
// variables in the frame that runs their block; aggregate values (arrays,
// strings, bit strings, repetitions, slices), the program's allocation
// function and its this pointer; member lookup; overload resolution.
#ifndef DEBUGGER_VALOPS_H
#define DEBUGGER_VALOPS_H

#include "debugger/base/utils.h"
#include "debugger/symbols/values/values.h"

struct type;
struct symbol;
struct block;
struct kox_section;
struct method_field;
struct method_fieldlist;

// Target memory and the running program as the value code reaches them.
// The targets layer installs these slots from its initialisers; until then
// every memory transfer fails (a memory error), nothing executes and no
// function can be called.  No slot is ever null.
struct value_target_hooks {
  // 0 or an errno value; never raise.
  int (*read_memory)(CORE_ADDR addr, unsigned char *buf, int len);
  int (*write_memory)(CORE_ADDR addr, const unsigned char *buf, int len);
  int (*has_execution)(void);
  // Calls FUNCTION in the program with NARGS ARGS and returns its result.
  value *(*call_function_by_hand)(value *function, int nargs, value **args);
  // Told after a successful assignment to memory or registers.
  void (*target_changed)(void);
};
extern value_target_hooks value_target;

// Reads or writes target memory through value_target; a failure is the
// memory error ("Cannot access memory at address 0x..." for EIO).
void value_read_memory(CORE_ADDR addr, unsigned char *buf, int len);
void value_write_memory(CORE_ADDR addr, const unsigned char *buf, int len);

// Front-end hooks (null when not installed).
extern void (*deprecated_memory_changed_hook)(CORE_ADDR addr, int len);
extern void (*deprecated_register_changed_hook)(int regno);

// "set overload-resolution".
extern int overload_resolution;

// Memory values.
value *value_at(type *t, CORE_ADDR addr, kox_section *sect);
value *value_at_lazy(type *t, CORE_ADDR addr, kox_section *sect);
int value_fetch_lazy(value *v);
value *value_zero(type *t, int lv);

// Conversions.
value *value_cast(type *t, value *arg2);
value *value_literal_complex(value *arg1, value *arg2, type *t);
value *cast_into_complex(type *t, value *val);

// Assignment: returns the value now stored.
value *value_assign(value *toval, value *fromval);

// Addresses and dereferencing.
value *value_coerce_array(value *arg1);
value *value_coerce_function(value *arg1);
value *value_addr(value *arg1);
value *value_ind(value *arg1);

// Complete objects.
type *value_rtti_target_type(value *v, int *full, int *top, int *using_enc);
value *value_full_object(value *argp, type *rtype, int xfull, int xtop, int xusing_enc);

value *value_of_variable(symbol *var, const block *b);

// Aggregates and program memory.
value *value_repeat(value *arg1, int count);
CORE_ADDR push_word(CORE_ADDR sp, ULONGEST word);
CORE_ADDR push_bytes(CORE_ADDR sp, const unsigned char *buffer, int len);
value *value_array(int lowbound, int highbound, value **elemvec);
value *value_string(const char *ptr, int len);
value *value_bitstring(const char *ptr, int len);
value *find_function_in_inferior(const char *name);
value *value_allocate_space_in_inferior(int len);
CORE_ADDR allocate_space_in_inferior(int len);
value *value_of_local(const char *name, int complain);
value *value_of_this(int complain);
value *value_slice(value *array, int lowbound, int length);

// Member lookup.
// The member or method NAME of *ARGP (through pointers and references);
// ARGS (null: none given) are the method's arguments, the object first,
// ending with a null entry.
value *value_struct_elt(value **argp, value **args, const char *name, int *static_memfuncp,
                        const char *err);
// The method list of the nearest class of *ARGP that has a method NAME.
method_field *value_find_oload_method_list(value **argp, const char *method, int offset,
                                           int *num_fns, type **basetype, int *boffset);
void find_rt_vbase_offset(type *t, type *basetype, const unsigned char *valaddr, int offset,
                          int *boffset_p, int *skip_p);
// The member or namespace element NAME of T; NOSIDE is the evaluator's mode.
value *value_aggregate_elt(type *curtype, const char *name, int noside);
// The symbol that NAME names in the namespace type NS_TYPE, found as
// value_aggregate_elt finds it; null when there is none.
symbol *namespace_member_symbol(type *ns_type, const char *name);
value *value_struct_elt_for_reference(type *domain, int offset, type *curtype, const char *name,
                                      type *intype, int noside);
int check_field(value *arg1, const char *name);
// The same question asked of a class type.
int check_field_in_type(type *t, const char *name);
int destructor_name_p(const char *name, const type *t);
// The data member (or, with LOOKING_FOR_BASECLASS, the base part) NAME of
// ARG1 at OFFSET; null when there is none.
value *lookup_data_member(const char *name, value *arg1, int offset, type *t,
                          int looking_for_baseclass);

// Overload resolution.
struct badness_vector {
  int length;
  int *rank;
};
// Ranks of one argument against one parameter.
enum {
  LENGTH_MATCH_BADNESS = 100,
  TOO_FEW_PARAMS_BADNESS = 100,
  INCOMPATIBLE_TYPE_BADNESS = 100,
  EXACT_MATCH_BADNESS = 0,
  INTEGER_PROMOTION_BADNESS = 1,
  FLOAT_PROMOTION_BADNESS = 1,
  INTEGER_CONVERSION_BADNESS = 2,
  INT_FLOAT_CONVERSION_BADNESS = 2,
  VOID_PTR_CONVERSION_BADNESS = 2,
  BOOLEAN_CONVERSION_BADNESS = 2,
  BASE_CONVERSION_BADNESS = 2,
  REFERENCE_CONVERSION_BADNESS = 2,
  NS_POINTER_CONVERSION_BADNESS = 10,
};
// Match classes of a champion.
enum oload_classification { STANDARD = 0, NON_STANDARD = 1, INCOMPATIBLE = 2 };

int rank_one_type(type *parm, type *arg);
// A new vector (free with free_badness_vector).
// ARG_VALUES, when given, are the arguments whose types ARGS are: an
// integer other than a literal 0 is then incompatible with a pointer.
badness_vector *rank_function(type **parms, int nparms, type **args, int nargs,
                              value *const *arg_values = nullptr);
void free_badness_vector(badness_vector *bv);
// 0 equally good, 1 incomparable, 2 A better, 3 B better.
int compare_badness(badness_vector *a, badness_vector *b);
// Chooses among the overloads of NAME (a method of *OBJP when METHOD is
// set, else the function FSYM across namespaces); 0 for a standard match,
// 10 for a non-standard one.
int find_overload_match(type **arg_types, int nargs, const char *name, int method, value **objp,
                        symbol *fsym, value **valp, symbol **symp, int *staticp,
                        value **arg_values = nullptr);

void _initialize_valops(void);

#endif
