// Values: the value record, its allocation and lifetime on the chain of all
// values, the numbered value history and the convenience variables; and
// reading numbers, addresses and members out of a value's contents.
//
// Every value is one heap block: the header below followed by the bytes of
// its enclosing type (target byte order) and 12 spare bytes, so that an
// 8-byte bit-field read that starts inside the contents stays inside the
// block.  A new value is on the chain of all values, which the command loop
// frees after every command; a value kept longer is released from the chain
// (into the history, into a convenience variable, or by its owner).
#ifndef DEBUGGER_VALUES_H
#define DEBUGGER_VALUES_H

#include "debugger/symbols/types/doublest.h"
#include "debugger/base/utils.h"

struct type;
struct kox_section;
struct internalvar;
struct symbol;
struct ui_file;
struct method_fieldlist;

// The identity of a frame, compared by value: the frame's stack address,
// the start of its function and a third address some architectures need,
// each with a bit telling whether it is valid.  The null identity is all
// zero.
struct frame_id {
  CORE_ADDR stack_addr;
  CORE_ADDR code_addr;
  CORE_ADDR special_addr;
  unsigned int stack_addr_p : 1;
  unsigned int code_addr_p : 1;
  unsigned int special_addr_p : 1;
};
extern const frame_id null_frame_id;
int frame_id_eq(frame_id a, frame_id b);
// Told every comparison (the frame code traces them when asked to).
extern void (*frame_id_eq_trace_hook)(frame_id l, frame_id r, int eq);

// Where a value's bytes live.
enum lval_kind {
  LVAL_NONE = 0,                  // computed, not assignable
  LVAL_MEMORY = 1,                // target memory at location + offset
  LVAL_REGISTER = 2,              // register regnum of the innermost frame
  LVAL_INTERNALVAR = 3,           // the convenience variable in location
  LVAL_INTERNALVAR_COMPONENT = 4, // part of a convenience variable's value
  LVAL_REGISTER_IN_FRAME = 5,     // registers from number location of frame frame_id
};

struct alignas(8) value {
  int lval; // enum lval_kind
  int modifiable;
  union {
    CORE_ADDR address;               // memory values, and the code address of functions
    int regnum;                      // LVAL_REGISTER_IN_FRAME: the first register
    struct internalvar *internalvar; // the two convenience kinds
  } location;
  int offset;
  int bitsize;
  int bitpos;
  struct frame_id frame_id;
  struct type *type;
  struct type *enclosing_type;
  int embedded_offset;
  int pointed_to_offset;
  struct value *next;
  short regnum;
  unsigned char lazy;
  unsigned char optimized_out;
  kox_section *section;
  // How many bytes of contents the block holds: the enclosing type's
  // length when the block was made.  A lazy value is never read past
  // them, whatever length its type has by then.
  int contents_length;
  // The contents follow the header (whose size is a multiple of 8).
};

inline unsigned char *value_contents_all_raw(value *v)
{
  return reinterpret_cast<unsigned char *>(v + 1);
}

// Accessors.  VALUE_CONTENTS fetches a lazy value first; the _RAW forms
// never read the target.  The plain forms start at the embedded offset,
// the _ALL forms at the start of the enclosing object.
#define VALUE_TYPE(v) ((v)->type)
#define VALUE_ENCLOSING_TYPE(v) ((v)->enclosing_type)
#define VALUE_LVAL(v) ((v)->lval)
#define VALUE_ADDRESS(v) ((v)->location.address)
#define VALUE_INTERNALVAR(v) ((v)->location.internalvar)
#define VALUE_FRAME_REGNUM(v) ((v)->location.regnum)
#define VALUE_OFFSET(v) ((v)->offset)
#define VALUE_BITSIZE(v) ((v)->bitsize)
#define VALUE_BITPOS(v) ((v)->bitpos)
#define VALUE_FRAME_ID(v) ((v)->frame_id)
#define VALUE_EMBEDDED_OFFSET(v) ((v)->embedded_offset)
#define VALUE_POINTED_TO_OFFSET(v) ((v)->pointed_to_offset)
#define VALUE_NEXT(v) ((v)->next)
#define VALUE_REGNO(v) ((v)->regnum)
#define VALUE_LAZY(v) ((v)->lazy)
#define VALUE_OPTIMIZED_OUT(v) ((v)->optimized_out)
#define VALUE_KOX_SECTION(v) ((v)->section)
#define VALUE_MODIFIABLE(v) ((v)->modifiable)
#define VALUE_CONTENTS_ALL_RAW(v) value_contents_all_raw(v)
#define VALUE_CONTENTS_RAW(v) (value_contents_all_raw(v) + (v)->embedded_offset)
#define VALUE_CONTENTS_ALL(v) value_contents_all(v)
#define VALUE_CONTENTS(v) value_contents(v)

// The contents, fetched first when lazy (a memory error when that fails).
unsigned char *value_contents(value *v);
unsigned char *value_contents_all(value *v);

// Lifetime.
value *allocate_value(type *t);
// An array of COUNT elements of T over an int range from the current
// language's string lower bound.
value *allocate_repeat_value(type *t, int count);
value *value_mark(void);
void value_free_to_mark(value *mark);
void free_all_values(void);
void release_value(value *v);
// Detaches the values newer than MARK and returns them as a list.
value *value_release_to_mark(value *mark);
value *value_copy(value *v);
// Changes V's enclosing type; the returned value replaces V (its block may
// have moved; the chain is relinked).
value *value_change_enclosing_type(value *v, type *new_encl_type);
// Frees a value that is not on the chain (released values).
void value_free(value *v);

// The value history.
int record_latest_value(value *v);
// NUM > 0: absolute; NUM <= 0: counting back from the last (0 the last).
value *access_value_history(int num);
void clear_value_history(void);
// The number of values recorded.
int value_history_count(void);

// Convenience variables.
struct internalvar {
  internalvar *next;
  char *name; // without the "$"
  struct value *value;
};
internalvar *lookup_internalvar(const char *name);
value *value_of_internalvar(internalvar *var);
void set_internalvar(internalvar *var, value *v);
void set_internalvar_component(internalvar *var, int offset, int bitpos, int bitsize,
                               value *newvalue);
char *internalvar_name(internalvar *var);
void clear_internalvars(void);

// Coercions used throughout the value code.
value *deref_reference_value(value *v);
value *coerce_array_and_function(value *v);

// Conversions out of contents.
LONGEST value_as_long(value *v);
DOUBLEST value_as_double(value *v);
CORE_ADDR value_as_address(value *v);
LONGEST unpack_long(type *t, const unsigned char *valaddr);
DOUBLEST unpack_double(type *t, const unsigned char *valaddr, int *invp);
CORE_ADDR unpack_pointer(type *t, const unsigned char *valaddr);
LONGEST unpack_field_as_long(type *t, const unsigned char *valaddr, int fieldno);
// Stores FIELDVAL into the BITSIZE bits at BITPOS of the 8-byte word at
// ADDR (target byte order); the word must be inside the buffer.
void modify_field(unsigned char *addr, LONGEST fieldval, int bitpos, int bitsize);

// Values from host numbers and texts.
value *value_from_longest(type *t, LONGEST num);
value *value_from_pointer(type *t, CORE_ADDR addr);
value *value_from_double(type *t, DOUBLEST num);
value *value_from_string(const char *text);

// Members.
value *value_primitive_field(value *arg1, int offset, int fieldno, type *arg_type);
value *value_field(value *arg1, int fieldno);
value *value_static_field(type *t, int fieldno);
// The method J of list F as a function value (null when the program has no
// code for it); *ARG1P, when given, is converted to T.
value *value_fn_field(value **arg1p, method_fieldlist *f, int j, type *t);

// Return conventions.
int using_struct_return(type *value_type);
int generic_use_struct_convention(int gcc_p, type *value_type);

// The current language's view of arrays: whether they decay to pointers
// to their first element, and the lower bound of its strings.
int current_language_c_style_arrays(void);
int current_language_string_lower_bound(void);

// Printing of the value history: "$N = VALUE" for each of the ten values
// from NUM_EXP's number (the command "show values").
void show_values(char *num_exp, int from_tty);

void _initialize_values(void);

#endif
