// Values: allocation and the chain of all values, the value history,
// convenience variables, conversions of contents, values from numbers,
// members and the return convention.

#include "debugger/symbols/values/values.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/types/doublest.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/lang/scheme/scm-lang.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/expr/parse.h"
#include "debugger/command/top.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "utility/floatformat.h"

const frame_id null_frame_id = {0, 0, 0, 0, 0, 0};

void (*frame_id_eq_trace_hook)(frame_id l, frame_id r, int eq);

// An invalid id equals nothing, not even itself; a code or special
// address missing on either side is a wildcard.
static int frame_id_eq_1(frame_id a, frame_id b)
{
  if (!a.stack_addr_p || !b.stack_addr_p || a.stack_addr != b.stack_addr)
    return 0;
  if (!a.code_addr_p || !b.code_addr_p)
    return 1;
  if (a.code_addr != b.code_addr)
    return 0;
  if (!a.special_addr_p || !b.special_addr_p)
    return 1;
  return a.special_addr == b.special_addr;
}

int frame_id_eq(frame_id a, frame_id b)
{
  int eq = frame_id_eq_1(a, b);
  if (frame_id_eq_trace_hook != nullptr)
    frame_id_eq_trace_hook(a, b, eq);
  return eq;
}

int current_language_c_style_arrays(void)
{
  return current_language ? current_language->c_style_arrays : 1;
}

int current_language_string_lower_bound(void)
{
  return current_language ? current_language->string_lower_bound : 0;
}

/* ---------------------------------------------------------------- */
/* Symbols of static members and methods.                           */

namespace {

// The value of a static member's symbol (found by its linkage name in the
// full symbol tables), or null when no symbol has that name.
value *static_field_symbol_value(const char *phys_name)
{
  symbol *sym = lookup_symbol(phys_name, nullptr, DOMAIN_VAR, nullptr, nullptr);
  if (sym == nullptr)
    return nullptr;
  if (symbol_read_needs_frame(sym))
    warning("static field's value depends on the current frame - bad debug info?");
  return read_var_value(sym, nullptr);
}

// The start of the function a method's linkage name names in the full
// symbol tables: 1 with *START, or 0.
int method_symbol_address(const char *physname, CORE_ADDR *start)
{
  symbol *sym = lookup_symbol(physname, nullptr, DOMAIN_VAR, nullptr, nullptr);
  if (sym == nullptr || SYMBOL_CLASS(sym) != LOC_FUNCTION_BLOCK)
    return 0;
  *start = BLOCK_START(SYMBOL_BLOCK_VALUE(sym));
  return 1;
}

} // namespace

/* ---------------------------------------------------------------- */
/* Allocation and the chain of all values.                          */

namespace {

// Spare bytes after the contents: an 8-byte bit-field word read from the
// last byte of the contents stays inside the block.
constexpr size_t spare_bytes = 12;

value *all_values;

size_t block_size(int length)
{
  return sizeof(value) + static_cast<size_t>(length > 0 ? length : 0) + spare_bytes;
}

} // namespace

unsigned char *value_contents(value *v)
{
  if (v->lazy)
    value_fetch_lazy(v);
  return VALUE_CONTENTS_RAW(v);
}

unsigned char *value_contents_all(value *v)
{
  if (v->lazy)
    value_fetch_lazy(v);
  return VALUE_CONTENTS_ALL_RAW(v);
}

value *allocate_value(type *t)
{
  type *atype = check_typedef(t);
  size_t size = block_size(TYPE_LENGTH(atype));
  // The contents are cleared too, so that no byte of a value ever comes
  // from stale heap memory.  A type of a damaged file may claim 2 GB: a
  // block that cannot be had ends the command with an error, not the
  // session with an internal one.
  value *v = static_cast<value *>(calloc(1, size));
  if (v == nullptr)
    error("Cannot allocate memory for a value of %d bytes.", TYPE_LENGTH(atype));
  v->type = t;
  v->enclosing_type = t;
  v->contents_length = TYPE_LENGTH(atype) > 0 ? TYPE_LENGTH(atype) : 0;
  v->lval = LVAL_NONE;
  v->modifiable = 1;
  v->frame_id = null_frame_id;
  v->regnum = -1;
  v->next = all_values;
  all_values = v;
  return v;
}

value *allocate_repeat_value(type *t, int count)
{
  int low = current_language_string_lower_bound();
  type *range = create_range_type(nullptr, builtin_type_int, low, count + low - 1);
  return allocate_value(create_array_type(nullptr, t, range));
}

value *value_mark(void)
{
  return all_values;
}

void value_free(value *v)
{
  xfree(v);
}

void value_free_to_mark(value *mark)
{
  value *v = all_values;
  while (v && v != mark) {
    value *next = v->next;
    value_free(v);
    v = next;
  }
  all_values = v;
}

void free_all_values(void)
{
  value_free_to_mark(nullptr);
}

void release_value(value *v)
{
  if (all_values == v) {
    all_values = v->next;
    v->next = nullptr;
    return;
  }
  for (value *p = all_values; p; p = p->next) {
    if (p->next == v) {
      p->next = v->next;
      v->next = nullptr;
      return;
    }
  }
}

value *value_release_to_mark(value *mark)
{
  if (mark == all_values)
    return nullptr;
  value *p = all_values;
  for (; p; p = p->next) {
    if (p->next == mark)
      break;
  }
  if (!p) {
    // The mark is not on the chain: everything is released.
    value *list = all_values;
    all_values = nullptr;
    return list;
  }
  value *list = all_values;
  p->next = nullptr;
  all_values = mark;
  return list;
}

value *value_copy(value *arg)
{
  type *encl = VALUE_ENCLOSING_TYPE(arg);
  value *v = allocate_value(encl);
  v->type = arg->type;
  v->lval = arg->lval;
  v->location = arg->location;
  v->offset = arg->offset;
  v->bitpos = arg->bitpos;
  v->bitsize = arg->bitsize;
  v->frame_id = arg->frame_id;
  v->regnum = arg->regnum;
  v->lazy = arg->lazy;
  v->optimized_out = arg->optimized_out;
  v->embedded_offset = arg->embedded_offset;
  v->pointed_to_offset = arg->pointed_to_offset;
  v->section = arg->section;
  v->modifiable = arg->modifiable;
  // No more than either block holds (a damaged type may have changed
  // length since ARG was made).
  if (!arg->lazy)
    memcpy(VALUE_CONTENTS_ALL_RAW(v), VALUE_CONTENTS_ALL_RAW(arg),
           static_cast<size_t>(std::min(v->contents_length, arg->contents_length)));
  return v;
}

value *value_change_enclosing_type(value *v, type *new_encl_type)
{
  int old_len = TYPE_LENGTH(check_typedef(VALUE_ENCLOSING_TYPE(v)));
  int new_len = TYPE_LENGTH(check_typedef(new_encl_type));
  if (new_len <= old_len) {
    v->enclosing_type = new_encl_type;
    return v;
  }
  // Find the link that points at V before the block moves.
  value **link = nullptr;
  if (all_values == v)
    link = &all_values;
  else
    for (value *p = all_values; p; p = p->next)
      if (p->next == v) {
        link = &p->next;
        break;
      }
  value *nv = static_cast<value *>(xrealloc(v, block_size(new_len)));
  memset(VALUE_CONTENTS_ALL_RAW(nv) + old_len, 0, static_cast<size_t>(new_len - old_len));
  nv->enclosing_type = new_encl_type;
  nv->contents_length = new_len;
  if (link)
    *link = nv;
  return nv;
}

/* ---------------------------------------------------------------- */
/* The value history.                                               */

namespace {

constexpr int VALUE_HISTORY_CHUNK = 60;

struct value_history_chunk {
  value_history_chunk *next;
  value *values[VALUE_HISTORY_CHUNK];
};

value_history_chunk *value_history_chain;
int value_history_count_;

} // namespace

int value_history_count(void)
{
  return value_history_count_;
}

int record_latest_value(value *v)
{
  if (v->lazy)
    value_fetch_lazy(v);
  // History values are kept as they are now and are never assigned to.
  v->modifiable = 0;
  release_value(v);
  int i = value_history_count_ % VALUE_HISTORY_CHUNK;
  if (i == 0) {
    auto *chunk = static_cast<value_history_chunk *>(xmalloc(sizeof(value_history_chunk)));
    memset(chunk->values, 0, sizeof chunk->values);
    chunk->next = value_history_chain;
    value_history_chain = chunk;
  }
  value_history_chain->values[i] = v;
  return ++value_history_count_;
}

value *access_value_history(int num)
{
  int absnum = num;
  if (absnum <= 0)
    absnum += value_history_count_;
  if (absnum <= 0) {
    if (num == 0)
      error("The history is empty.");
    else if (value_history_count_ == 1)
      error("There is only one value in the history.");
    else
      error("History does not go back to $$%d.", -num);
  }
  if (absnum > value_history_count_)
    error("History has not yet reached $%d.", absnum);
  absnum--;
  value_history_chunk *chunk = value_history_chain;
  for (int i = (value_history_count_ - 1) / VALUE_HISTORY_CHUNK - absnum / VALUE_HISTORY_CHUNK;
       i > 0; i--)
    chunk = chunk->next;
  return value_copy(chunk->values[absnum % VALUE_HISTORY_CHUNK]);
}

void clear_value_history(void)
{
  while (value_history_chain) {
    value_history_chunk *next = value_history_chain->next;
    for (value *v : value_history_chain->values)
      if (v)
        value_free(v);
    xfree(value_history_chain);
    value_history_chain = next;
  }
  value_history_count_ = 0;
}

void show_values(char *num_exp, int from_tty)
{
  static int num = 1;
  if (num_exp) {
    // "+" goes on from where the last listing stopped.
    if (num_exp[0] != '+' || num_exp[1] != '\0')
      num = static_cast<int>(parse_and_eval_long(num_exp)) - 5;
  } else {
    num = value_history_count_ - 9;
  }
  if (num <= 0)
    num = 1;
  for (int i = num; i < num + 10 && i <= value_history_count_; i++) {
    value *val = access_value_history(i);
    printf_filtered("$%d = ", i);
    value_print(val, kiv_stdout, 0, 0);
    printf_filtered("\n");
  }
  num += 10;
  // An empty line after "show values N" goes on with the next ten.
  if (from_tty && num_exp) {
    num_exp[0] = '+';
    num_exp[1] = '\0';
  }
}

/* ---------------------------------------------------------------- */
/* Convenience variables.                                           */

namespace {
internalvar *internalvars;
} // namespace

internalvar *lookup_internalvar(const char *name)
{
  for (internalvar *var = internalvars; var; var = var->next)
    if (strcmp(var->name, name) == 0)
      return var;
  auto *var = static_cast<internalvar *>(xmalloc(sizeof(internalvar)));
  var->name = savestring(name, strlen(name));
  var->value = allocate_value(builtin_type_void);
  release_value(var->value);
  var->next = internalvars;
  internalvars = var;
  return var;
}

value *value_of_internalvar(internalvar *var)
{
  value *val = value_copy(var->value);
  if (val->lazy)
    value_fetch_lazy(val);
  val->lval = LVAL_INTERNALVAR;
  val->location.internalvar = var;
  return val;
}

void set_internalvar_component(internalvar *var, int offset, int bitpos, int bitsize, value *newval)
{
  unsigned char *addr = VALUE_CONTENTS(var->value) + offset;
  if (bitsize)
    modify_field(addr, value_as_long(newval), bitpos, bitsize);
  else
    memcpy(addr, VALUE_CONTENTS(newval), TYPE_LENGTH(check_typedef(VALUE_TYPE(newval))));
}

void set_internalvar(internalvar *var, value *val)
{
  value *newval = value_copy(val);
  newval->modifiable = 1;
  // Fetch now, so that the variable keeps its contents when the program
  // has gone.
  if (newval->lazy)
    value_fetch_lazy(newval);
  release_value(newval);
  value_free(var->value);
  var->value = newval;
}

char *internalvar_name(internalvar *var)
{
  return var->name;
}

void clear_internalvars(void)
{
  while (internalvars) {
    internalvar *var = internalvars;
    internalvars = var->next;
    xfree(var->name);
    value_free(var->value);
    xfree(var);
  }
}

static void show_convenience(char *, int)
{
  int varseen = 0;
  for (internalvar *var = internalvars; var; var = var->next) {
    varseen = 1;
    printf_filtered("$%s = ", var->name);
    value_print(var->value, kiv_stdout, 0, 0);
    printf_filtered("\n");
  }
  if (!varseen)
    printf_unfiltered("No debugger convenience variables now defined.\n"
                      "Convenience variables have names starting with \"$\";\n"
                      "use \"set\" as in \"set $foo = 5\" to define them.\n");
}

/* ---------------------------------------------------------------- */
/* Coercions.                                                       */

value *deref_reference_value(value *arg)
{
  if (TYPE_CODE(check_typedef(VALUE_TYPE(arg))) != TYPE_CODE_REF)
    return arg;
  type *target = TYPE_TARGET_TYPE(check_typedef(VALUE_TYPE(arg)));
  CORE_ADDR addr = unpack_pointer(VALUE_TYPE(arg), VALUE_CONTENTS(arg));
  // The zero reference that stands for a reference's type when nothing is
  // evaluated (whatis, ptype, sizeof) names a zero of the referenced type,
  // not the object at address 0.
  if (addr == 0 && (VALUE_LVAL(arg) == LVAL_NONE || (VALUE_LVAL(arg) == LVAL_MEMORY &&
                                                     VALUE_ADDRESS(arg) + VALUE_OFFSET(arg) == 0)))
    return value_zero(target, VALUE_LVAL(arg));
  return value_at_lazy(target, addr, VALUE_KOX_SECTION(arg));
}

value *coerce_array_and_function(value *arg)
{
  arg = deref_reference_value(arg);
  if (current_language_c_style_arrays() && TYPE_CODE(VALUE_TYPE(arg)) == TYPE_CODE_ARRAY)
    arg = value_coerce_array(arg);
  if (TYPE_CODE(VALUE_TYPE(arg)) == TYPE_CODE_FUNC)
    arg = value_coerce_function(arg);
  return arg;
}

/* ---------------------------------------------------------------- */
/* Conversions.                                                     */

LONGEST unpack_long(type *t, const unsigned char *valaddr)
{
  // Scheme's tagged words convert by their tags.
  if (current_language != nullptr && current_language->language == language_scheme &&
      is_scmvalue_type(t))
    return scm_unpack(t, valaddr, TYPE_CODE_INT);
  for (;;) {
    int code = TYPE_CODE(t);
    int len = TYPE_LENGTH(t);
    int nosign = TYPE_UNSIGNED(t);
    switch (code) {
    case TYPE_CODE_TYPEDEF: t = check_typedef(t); continue;
    case TYPE_CODE_ENUM:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_INT:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_RANGE:
      if (nosign)
        return static_cast<LONGEST>(extract_unsigned_integer(valaddr, len));
      return extract_signed_integer(valaddr, len);
    case TYPE_CODE_FLT: {
      DOUBLEST d = extract_typed_floating(valaddr, t);
      // Out-of-range floats convert to the nearest representable integer
      // instead of leaving it to the host's undefined conversion.
      if (d != d)
        return 0;
      if (d >= 9223372036854775808.0L)
        return INT64_MAX;
      if (d <= -9223372036854775808.0L)
        return INT64_MIN;
      return static_cast<LONGEST>(d);
    }
    case TYPE_CODE_PTR:
    case TYPE_CODE_REF: return static_cast<LONGEST>(extract_typed_address(valaddr, t));
    case TYPE_CODE_MEMBER: error("not implemented: member types in unpack_long");
    default: error("Value can't be converted to integer.");
    }
  }
}

CORE_ADDR unpack_pointer(type *t, const unsigned char *valaddr)
{
  return static_cast<CORE_ADDR>(unpack_long(t, valaddr));
}

DOUBLEST unpack_double(type *t, const unsigned char *valaddr, int *invp)
{
  *invp = 0;
  t = check_typedef(t);
  if (TYPE_CODE(t) == TYPE_CODE_FLT) {
    const floatformat *fmt = floatformat_from_type(t);
    if (!floatformat_is_valid(fmt, valaddr)) {
      *invp = 1;
      return 0;
    }
    return extract_typed_floating(valaddr, t);
  }
  if (TYPE_UNSIGNED(t))
    return static_cast<DOUBLEST>(static_cast<ULONGEST>(unpack_long(t, valaddr)));
  return static_cast<DOUBLEST>(unpack_long(t, valaddr));
}

LONGEST value_as_long(value *val)
{
  val = deref_reference_value(val);
  if (current_language_c_style_arrays() && TYPE_CODE(VALUE_TYPE(val)) == TYPE_CODE_ARRAY)
    val = value_coerce_array(val);
  if (TYPE_CODE(VALUE_TYPE(val)) == TYPE_CODE_FUNC)
    val = value_coerce_function(val);
  return unpack_long(VALUE_TYPE(val), VALUE_CONTENTS(val));
}

DOUBLEST value_as_double(value *val)
{
  int inv;
  DOUBLEST foo = unpack_double(VALUE_TYPE(val), VALUE_CONTENTS(val), &inv);
  if (inv)
    error("Invalid floating value found in program.");
  return foo;
}

CORE_ADDR value_as_address(value *val)
{
  int code = TYPE_CODE(VALUE_TYPE(val));
  if (code == TYPE_CODE_FUNC || code == TYPE_CODE_METHOD)
    return VALUE_ADDRESS(val);
  val = coerce_array_and_function(val);
  type *t = check_typedef(VALUE_TYPE(val));
  if (TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_REF &&
      kivarch_integer_to_address_p(current_kivarch))
    return kivarch_integer_to_address(current_kivarch, VALUE_TYPE(val), VALUE_CONTENTS(val));
  return unpack_pointer(VALUE_TYPE(val), VALUE_CONTENTS(val));
}

/* ---------------------------------------------------------------- */
/* Bit fields.                                                      */

namespace {

// The N (1..8) bytes at ADDR as an unsigned number in target order.
ULONGEST read_word(const unsigned char *addr, int n)
{
  return extract_unsigned_integer(addr, n);
}

bool big_endian_target(void)
{
  return kivarch_byte_order(current_kivarch) == KIVARCH_BIG_ENDIAN;
}

} // namespace

LONGEST unpack_field_as_long(type *t, const unsigned char *valaddr, int fieldno)
{
  int bitpos = TYPE_FIELD_BITPOS(t, fieldno);
  int bitsize = TYPE_FIELD_BITSIZE(t, fieldno);
  type *field_type = TYPE_FIELD_TYPE(t, fieldno);
  // Only the bytes that hold the field are read, never more than the
  // 8-byte word that can hold it.
  int lsbcount = bitpos % 8;
  int nbytes =
      (lsbcount + (bitsize ? bitsize : 8 * TYPE_LENGTH(check_typedef(field_type))) + 7) / 8;
  if (nbytes > 8)
    nbytes = 8;
  if (nbytes < 1)
    nbytes = 1;
  ULONGEST val = read_word(valaddr + bitpos / 8, nbytes);
  if (big_endian_target())
    lsbcount = nbytes * 8 - lsbcount - bitsize;
  if (lsbcount > 0 && lsbcount < 64)
    val >>= lsbcount;
  if (bitsize > 0 && bitsize < 64) {
    ULONGEST valmask = (static_cast<ULONGEST>(1) << bitsize) - 1;
    val &= valmask;
    if (!TYPE_UNSIGNED(check_typedef(field_type)) && (val & (valmask ^ (valmask >> 1))))
      val |= ~valmask;
  }
  return static_cast<LONGEST>(val);
}

void modify_field(unsigned char *addr, LONGEST fieldval, int bitpos, int bitsize)
{
  ULONGEST mask =
      bitsize >= 64 ? ~static_cast<ULONGEST>(0) : (static_cast<ULONGEST>(1) << bitsize) - 1;
  ULONGEST uval = static_cast<ULONGEST>(fieldval);
  // A negative number that fits the field loses its sign extension.
  if (fieldval < 0 && bitsize < 64 && (uval | mask) == ~static_cast<ULONGEST>(0) &&
      (uval & (static_cast<ULONGEST>(1) << (bitsize - 1))))
    uval &= mask;
  if (uval & ~mask) {
    warning("Value does not fit in %d bits.", bitsize);
    uval &= mask;
  }
  // Only the bytes that hold the field are read and written.
  int nbytes = (bitpos + bitsize + 7) / 8;
  if (nbytes > 8)
    nbytes = 8;
  ULONGEST oword = read_word(addr, nbytes);
  int pos = big_endian_target() ? nbytes * 8 - bitpos - bitsize : bitpos;
  if (pos < 0 || pos >= 64)
    return;
  oword &= ~(mask << pos);
  oword |= uval << pos;
  store_unsigned_integer(addr, nbytes, oword);
}

/* ---------------------------------------------------------------- */
/* Values from numbers and texts.                                   */

value *value_from_longest(type *t, LONGEST num)
{
  value *val = allocate_value(t);
  type *rt = check_typedef(t);
  int len = TYPE_LENGTH(rt);
  switch (TYPE_CODE(rt)) {
  case TYPE_CODE_PTR:
  case TYPE_CODE_REF:
    store_typed_address(VALUE_CONTENTS_RAW(val), rt, static_cast<CORE_ADDR>(num));
    break;
  case TYPE_CODE_INT:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_ENUM:
  case TYPE_CODE_BOOL:
  case TYPE_CODE_RANGE: store_signed_integer(VALUE_CONTENTS_RAW(val), len, num); break;
  default: error("Unexpected type (%d) encountered for integer constant.", TYPE_CODE(rt));
  }
  return val;
}

value *value_from_pointer(type *t, CORE_ADDR addr)
{
  value *val = allocate_value(t);
  store_typed_address(VALUE_CONTENTS_RAW(val), check_typedef(t), addr);
  return val;
}

value *value_from_double(type *t, DOUBLEST num)
{
  value *val = allocate_value(t);
  type *rt = check_typedef(t);
  if (TYPE_CODE(rt) != TYPE_CODE_FLT)
    error("Unexpected type encountered for floating constant.");
  store_typed_floating(VALUE_CONTENTS_RAW(val), rt, num);
  return val;
}

value *value_from_string(const char *ptr)
{
  int len = static_cast<int>(strlen(ptr));
  int low = current_language_string_lower_bound();
  type *char_type = language_string_char_type(current_language, current_kivarch);
  if (char_type == nullptr)
    char_type = builtin_type_char;
  type *range = create_range_type(nullptr, builtin_type_int, low, low + len - 1);
  type *string_type = create_array_type(nullptr, char_type, range);
  value *val = allocate_value(string_type);
  memcpy(VALUE_CONTENTS_RAW(val), ptr, static_cast<size_t>(len));
  return val;
}

/* ---------------------------------------------------------------- */
/* Members.                                                         */

namespace {

// Debug information may place a member outside its object; its bytes are
// then not in the value, and reading them would run past the contents.
void check_member_inside(value *arg1, int offset, int fieldno, type *arg_type)
{
  LONGEST encl_len = TYPE_LENGTH(check_typedef(VALUE_ENCLOSING_TYPE(arg1)));
  LONGEST bitpos = TYPE_FIELD_BITPOS(arg_type, fieldno);
  LONGEST bitsize = TYPE_FIELD_BITSIZE(arg_type, fieldno);
  LONGEST start = static_cast<LONGEST>(arg1->embedded_offset) + offset + bitpos / 8;
  LONGEST len = bitsize ? (bitpos % 8 + bitsize + 7) / 8
                        : TYPE_LENGTH(check_typedef(TYPE_FIELD_TYPE(arg_type, fieldno)));
  if (bitpos < 0 || start < 0 || start + len > encl_len) {
    const char *name = TYPE_FIELD_NAME(arg_type, fieldno);
    error("Member %s lies outside its %d-byte object.", name && *name ? name : "<anonymous>",
          static_cast<int>(encl_len));
  }
}

} // namespace

value *value_primitive_field(value *arg1, int offset, int fieldno, type *arg_type)
{
  arg_type = check_typedef(arg_type);
  type *field_type = TYPE_FIELD_TYPE(arg_type, fieldno);
  bool is_base = TYPE_CPLUS_SPECIFIC(arg_type) && type_code_has_cplus_data(TYPE_CODE(arg_type)) &&
                 fieldno < TYPE_N_BASECLASSES(arg_type);
  // Bytes copied out of the value must be inside it; a lazy member is read
  // from the program instead.
  if (!is_base && (TYPE_FIELD_BITSIZE(arg_type, fieldno) || !arg1->lazy))
    check_member_inside(arg1, offset, fieldno, arg_type);
  value *v;
  if (TYPE_FIELD_BITSIZE(arg_type, fieldno)) {
    // A bit field is read out into a value of its own.
    LONGEST num = unpack_field_as_long(arg_type, VALUE_CONTENTS(arg1) + offset, fieldno);
    v = value_from_longest(field_type, num);
    v->bitpos = TYPE_FIELD_BITPOS(arg_type, fieldno) % 8;
    v->bitsize = TYPE_FIELD_BITSIZE(arg_type, fieldno);
    v->offset = arg1->offset + offset + TYPE_FIELD_BITPOS(arg_type, fieldno) / 8;
  } else if (is_base) {
    // A base part shares the whole object.
    v = allocate_value(VALUE_ENCLOSING_TYPE(arg1));
    v->type = field_type;
    if (arg1->lazy)
      v->lazy = 1;
    else
      memcpy(VALUE_CONTENTS_ALL_RAW(v), VALUE_CONTENTS_ALL_RAW(arg1),
             TYPE_LENGTH(check_typedef(VALUE_ENCLOSING_TYPE(arg1))));
    v->offset = arg1->offset;
    v->embedded_offset = offset + arg1->embedded_offset + TYPE_FIELD_BITPOS(arg_type, fieldno) / 8;
  } else {
    v = allocate_value(field_type);
    int byte = TYPE_FIELD_BITPOS(arg_type, fieldno) / 8;
    if (arg1->lazy)
      v->lazy = 1;
    else
      memcpy(VALUE_CONTENTS_RAW(v), VALUE_CONTENTS_RAW(arg1) + offset + byte,
             TYPE_LENGTH(check_typedef(field_type)));
    v->offset = arg1->offset + arg1->embedded_offset + offset + byte;
  }
  v->lval = arg1->lval == LVAL_INTERNALVAR ? LVAL_INTERNALVAR_COMPONENT : arg1->lval;
  v->location = arg1->location;
  v->regnum = arg1->regnum;
  v->frame_id = arg1->frame_id;
  v->section = arg1->section;
  return v;
}

value *value_field(value *arg1, int fieldno)
{
  return value_primitive_field(arg1, 0, fieldno, VALUE_TYPE(arg1));
}

value *value_static_field(type *t, int fieldno)
{
  type *field_type = TYPE_FIELD_TYPE(t, fieldno);
  if (TYPE_FIELD_STATIC_HAS_ADDR(t, fieldno))
    return value_at(field_type, TYPE_FIELD_STATIC_PHYSADDR(t, fieldno), nullptr);
  const char *phys_name = TYPE_FIELD_STATIC_PHYSNAME(t, fieldno);
  if (phys_name == nullptr)
    return nullptr;
  value *retval = static_field_symbol_value(phys_name);
  if (retval == nullptr) {
    minimal_symbol *msym = lookup_minimal_symbol(phys_name, nullptr, nullptr);
    if (msym == nullptr)
      return nullptr;
    retval = value_at(field_type, SYMBOL_VALUE_ADDRESS(msym), SYMBOL_KOX_SECTION(msym));
  }
  if (retval && VALUE_LVAL(retval) == LVAL_MEMORY) {
    // Remember the address so that the name is looked up only once.
    TYPE_FIELD(t, fieldno).static_kind = 2;
    TYPE_FIELD_STATIC_PHYSADDR(t, fieldno) = VALUE_ADDRESS(retval);
  }
  return retval;
}

value *value_fn_field(value **arg1p, method_fieldlist *f, int j, type *t)
{
  method_field *m = &f->methods[j];
  type *ftype = m->type;
  CORE_ADDR start;
  if (!method_symbol_address(m->physname, &start)) {
    minimal_symbol *msym = lookup_minimal_symbol(m->physname, nullptr, nullptr);
    if (msym == nullptr)
      return nullptr;
    start = SYMBOL_VALUE_ADDRESS(msym);
  }
  value *v = allocate_value(ftype);
  v->lval = LVAL_NONE;
  v->location.address = start;
  if (arg1p && VALUE_TYPE(*arg1p) != t)
    // The object as the method's class sees it.
    *arg1p = value_ind(value_cast(lookup_pointer_type(t), value_addr(*arg1p)));
  return v;
}

/* ---------------------------------------------------------------- */
/* Return conventions.                                              */

int generic_use_struct_convention(int, type *value_type)
{
  int len = TYPE_LENGTH(value_type);
  return !(len == 1 || len == 2 || len == 4 || len == 8);
}

int using_struct_return(type *value_type)
{
  int code = TYPE_CODE(check_typedef(value_type));
  if (code == TYPE_CODE_ERROR)
    error("Function return type unknown.");
  if (code == TYPE_CODE_VOID)
    return 0;
  return kivarch_return_value(current_kivarch, value_type, nullptr, nullptr, nullptr) !=
         RETURN_VALUE_REGISTER_CONVENTION;
}

// Each command starts with no temporary values, and with nothing known of
// names absent from the symbol tables.
static void (*previous_before_command_hook)(void);

static void start_command(void)
{
  if (previous_before_command_hook != nullptr)
    previous_before_command_hook();
  free_all_values();
  forget_type_lookups();
}

void _initialize_values(void)
{
  previous_before_command_hook = before_command_hook;
  before_command_hook = start_command;

  // The generic pointer conversions, for every architecture that does not
  // bring its own.
  kivarch_upper_defaults.pointer_to_address = unsigned_pointer_to_address;
  kivarch_upper_defaults.address_to_pointer = unsigned_address_to_pointer;

  add_cmd("convenience", no_class, show_convenience,
          "Debugger convenience (\"$foo\") variables.\n"
          "These variables are created when you assign them values;\n"
          "thus, \"print $foo=1\" gives \"$foo\" the value 1.  Values may be any type.\n\n"
          "A few convenience variables are given values automatically:\n"
          "\"$_\"holds the last address examined with \"x\" or \"info lines\",\n"
          "\"$__\" holds the contents of the last address examined with \"x\".",
          &showlist);
  add_cmd("values", no_class, show_values,
          "Elements of value history around item number IDX (or last ten).", &showlist);
}
