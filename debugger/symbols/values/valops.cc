// Value operations: memory values, casts, assignment, addresses and
// dereferencing, complete objects; aggregate values and the program's
// allocation function.

#include "debugger/symbols/values/valops.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/symbols/lang/cplus/cp-abi.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/dictionary.h"
#include "debugger/symbols/types/doublest.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/source.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/symbols/values/valarith.h"
#include "utility/cplus-dem.h"

namespace {

// Makes debugger values from program memory and works on them: casts, assignment, addresses and
// dereferencing, member and method lookup, and the choice among overloaded functions. Memory and
// calls into the program go through the hook table value_target; frames and registers go through
// value_frames. Many values are lazy: they carry an address, and value_fetch_lazy reads their
// bytes later. The class operations rest on recursive searches that carry a running byte offset
// down through the base classes. Failures leave through error, which does not return, so code
// after such a call relies on the condition being false.
int no_memory(CORE_ADDR, unsigned char *, int)
{
  return EIO;
}

int no_memory_write(CORE_ADDR, const unsigned char *, int)
{
  return EIO;
}

// With this default in place, find_function_in_inferior and value_allocate_space_in_inferior word
// their failures as a program that has not been started.
int no_execution(void)
{
  return 0;
}

// There is no result to give back: error leaves the function, so a caller never sees a value from
// this default.
value *no_call(value *, int, value **)
{
  error("evaluation of this expression requires the target program to be active");
}

void nothing_changed(void)
{
}

// The offset in class T of its base named NAME, reached through
// non-virtual bases only.
bool nonvirtual_base_offset(type *t, const char *name, int *offset, int depth = 0)
{
  t = check_typedef(t);
  // The depth limit ends the recursion when damaged debug information makes a class its own
  // ancestor; without it such a chain would never finish.
  if (depth > 64 || !type_code_has_cplus_data(TYPE_CODE(t)))
    return false;
  for (int i = 0; i < TYPE_N_BASECLASSES(t); i++) {
    if (BASETYPE_VIA_VIRTUAL(t, i))
      continue;
    int here = TYPE_BASECLASS_BITPOS(t, i) / 8;
    const char *base_name = TYPE_BASECLASS_NAME(t, i);
    if (base_name != nullptr && strcmp_iw(base_name, name) == 0) {
      *offset = here;
      return true;
    }
    int inner;
    if (nonvirtual_base_offset(TYPE_BASECLASS(t, i), name, &inner, depth + 1)) {
      *offset = here + inner;
      return true;
    }
  }
  return false;
}

// Turns a status from the memory hooks into an error. EIO gets the plain "Cannot access" wording,
// and other codes are spelled out through safe_strerror. It never returns, so the callers need no
// path for what follows a failed access.
[[noreturn]] void memory_failure(int status, CORE_ADDR addr)
{
  if (status == EIO)
    error("Cannot access memory at address 0x%s", paddr_nz(addr));
  error("Error accessing memory address 0x%s: %s.", paddr_nz(addr), safe_strerror(status));
}

} // namespace

// Until other hooks are installed, reads and writes fail with EIO and calls into the program raise
// an error. The entries are matched to the struct's members by position, so a change of order
// there must be repeated here.
value_target_hooks value_target = {no_memory, no_memory_write, no_execution, no_call,
                                   nothing_changed};

void (*deprecated_memory_changed_hook)(CORE_ADDR addr, int len);
void (*deprecated_register_changed_hook)(int regno);

// On by default and changed by the command that _initialize_valops registers. Nothing else in this
// file reads it.
int overload_resolution = 1;

// Either fills all LEN bytes of BUF or leaves through error; earlier pieces may already be in BUF
// by then. A LEN of zero or less reads nothing. A read of 2621440 bytes goes out as two pieces of
// 1048576 and one of 524288.
void value_read_memory(CORE_ADDR addr, unsigned char *buf, int len)
{
  // A large value is read a piece at a time: a read that fails clears the
  // rest of what it was asked for, and for a type that claims gigabytes
  // (damaged debug information, a cast to a huge array) that would touch
  // every page of a block that stays untouched and zero otherwise.  The
  // error names the value's address whichever piece failed.
  constexpr int piece = 1 << 20;
  for (int done = 0; done < len;) {
    int n = len - done < piece ? len - done : piece;
    int status = value_target.read_memory(addr + static_cast<CORE_ADDR>(done), buf + done, n);
    if (status != 0)
      memory_failure(status, addr);
    done += n;
  }
}

void value_write_memory(CORE_ADDR addr, const unsigned char *buf, int len)
{
  // An empty write never reaches the hook, so it succeeds even at an address that could not be
  // written.
  if (len <= 0)
    return;
  int status = value_target.write_memory(addr, buf, len);
  if (status != 0)
    memory_failure(status, addr);
}

/* ---------------------------------------------------------------- */
/* Memory values.                                                   */

value *value_at(type *t, CORE_ADDR addr, kox_section *sect)
{
  // The typedef is resolved for the test only. The value keeps T as it was given, so it still
  // prints under the typedef's name.
  if (TYPE_CODE(check_typedef(t)) == TYPE_CODE_VOID)
    error("Attempt to dereference a generic pointer.");
  value *val = allocate_value(t);
  value_read_memory(addr, VALUE_CONTENTS_ALL_RAW(val),
                    TYPE_LENGTH(check_typedef(VALUE_ENCLOSING_TYPE(val))));
  val->lval = LVAL_MEMORY;
  val->location.address = addr;
  val->section = sect;
  return val;
}

value *value_at_lazy(type *t, CORE_ADDR addr, kox_section *sect)
{
  if (TYPE_CODE(check_typedef(t)) == TYPE_CODE_VOID)
    error("Attempt to dereference a generic pointer.");
  value *val = allocate_value(t);
  val->lval = LVAL_MEMORY;
  val->location.address = addr;
  // The contents block exists but holds no program data yet. Code that takes bytes from this value
  // must go through an access that fetches first, or test VALUE_LAZY as value_slice and
  // lookup_data_member do.
  val->lazy = 1;
  val->section = sect;
  return val;
}

// Fills the block of a lazy value from its address plus its offset, for the length of the
// enclosing type and not just the visible one, so that an embedded part and the object around it
// arrive together. The result is always 0; failures leave through error.
int value_fetch_lazy(value *val)
{
  CORE_ADDR addr = VALUE_ADDRESS(val) + static_cast<CORE_ADDR>(val->offset);
  int length = TYPE_LENGTH(check_typedef(VALUE_ENCLOSING_TYPE(val)));
  // The block holds the bytes the type had when the value was made.  The
  // type of damaged debug information may have another length by now (an
  // incomplete type completed, or a chain of them resolved further, by a
  // lookup in between): that length never sizes the read.
  if (length > val->contents_length)
    error("The value's type changed length from %d to %d bytes after the value was made.",
          val->contents_length, length);
  // A damaged type's length may be negative: such a value has no bytes
  // (its block holds none either).
  if (length > 0)
    value_read_memory(addr, VALUE_CONTENTS_ALL_RAW(val), length);
  // Cleared only after the read has succeeded. A value whose read failed stays lazy, and a later
  // use tries the memory again instead of showing a zeroed block as data.
  val->lazy = 0;
  return 0;
}

value *value_zero(type *t, int lv)
{
  // The block comes cleared, as many bytes as the type has (none for a
  // damaged type's negative length).
  value *val = allocate_value(t);
  val->lval = lv;
  return val;
}

/* ---------------------------------------------------------------- */
/* Casts.                                                           */

namespace {

// Characters and booleans are left out on purpose of the test's use: value_cast has already turned
// those codes into TYPE_CODE_INT by the time it asks.
bool is_scalar_code(int code)
{
  return code == TYPE_CODE_INT || code == TYPE_CODE_FLT || code == TYPE_CODE_ENUM ||
         code == TYPE_CODE_RANGE;
}

} // namespace

// Tries the conversions from the most specific to the most general: references, arrays of open
// length, complex numbers, base classes, numbers, pointers, then plain reuse of equally long bits,
// and last a second look at the same memory under the new type. The order matters, since the later
// cases would accept inputs that the earlier ones must convert. The result may be ARG2 itself, so
// a caller that wants to change the result must copy it first.
value *value_cast(type *t, value *arg2)
{
  if (VALUE_TYPE(arg2) == t)
    return arg2;

  type *rt = check_typedef(t);
  // From here on ARG2 is the object a reference names, and TYPE2 describes that object.
  arg2 = deref_reference_value(arg2);
  type *type2 = check_typedef(VALUE_TYPE(arg2));

  // A cast to a reference names an object of memory as the referenced
  // type: the reference holds the object's address, cast as a pointer to
  // that type would be (so a base class's reference becomes the derived
  // object's).  A pointer or a value outside memory keeps its bits as the
  // address, as a pointer passed for a reference parameter does.
  if (TYPE_CODE(rt) == TYPE_CODE_REF && TYPE_CODE(type2) != TYPE_CODE_PTR &&
      VALUE_LVAL(arg2) == LVAL_MEMORY) {
    type *target = TYPE_TARGET_TYPE(rt);
    value *p = value_cast(lookup_pointer_type(target), value_addr(arg2));
    return value_from_pointer(t, value_as_address(p));
  }

  // An array of undetermined length takes its length from the object.
  int code1 = TYPE_CODE(rt);
  if (code1 == TYPE_CODE_ARRAY) {
    type *element_type = TYPE_TARGET_TYPE(rt);
    unsigned element_length = TYPE_LENGTH(check_typedef(element_type));
    if (element_length > 0 && TYPE_ARRAY_UPPER_BOUND_TYPE(rt) == BOUND_CANNOT_BE_DETERMINED) {
      type *range_type = TYPE_INDEX_TYPE(rt);
      int val_length = TYPE_LENGTH(type2);
      LONGEST low_bound, high_bound;
      if (get_discrete_bounds(range_type, &low_bound, &high_bound) < 0)
        low_bound = high_bound = 0;
      // Ten bytes cast to an open array of 4-byte elements give 10 / 4 = 2 elements and a warning
      // about the 2 bytes left over. With a low bound of 0 the new range is 0 to 1. The element
      // length was tested above zero, so the division is defined.
      LONGEST new_length = val_length / element_length;
      if (val_length % element_length != 0)
        warning("array element type size does not divide object size in cast");
      range_type =
          create_range_type(nullptr, TYPE_TARGET_TYPE(range_type), static_cast<int>(low_bound),
                            static_cast<int>(new_length + low_bound - 1));
      // The open array case retypes the value it was given (after any reference was followed) and
      // makes no copy, so other holders of that value see the array type too.
      arg2->type = create_array_type(nullptr, element_type, range_type);
      return arg2;
    }
  }

  // A C array becomes a pointer to its first element before the codes are compared, which is why
  // an array can be cast to an integer or pointer type. The coercion needs an address, so an array
  // outside memory ends in an error here.
  if (current_language_c_style_arrays() && TYPE_CODE(type2) == TYPE_CODE_ARRAY)
    arg2 = value_coerce_array(arg2);
  if (TYPE_CODE(type2) == TYPE_CODE_FUNC)
    arg2 = value_coerce_function(arg2);
  // The two coercions may have replaced the value, so its type is read again; the old TYPE2 would
  // still say array or function.
  type2 = check_typedef(VALUE_TYPE(arg2));
  int code2 = TYPE_CODE(type2);

  if (code1 == TYPE_CODE_COMPLEX)
    return cast_into_complex(t, arg2);
  // The target's boolean nature is remembered before its code is folded into the integer case. A
  // cast of 5 to a boolean then gives 1 instead of 5 stored in the boolean's bytes.
  int convert_to_boolean = 0;
  if (code1 == TYPE_CODE_BOOL) {
    code1 = TYPE_CODE_INT;
    convert_to_boolean = 1;
  }
  if (code1 == TYPE_CODE_CHAR)
    code1 = TYPE_CODE_INT;
  if (code2 == TYPE_CODE_BOOL || code2 == TYPE_CODE_CHAR)
    code2 = TYPE_CODE_INT;
  bool scalar = is_scalar_code(code2);

  if (code1 == TYPE_CODE_STRUCT && code2 == TYPE_CODE_STRUCT && TYPE_NAME(rt) != nullptr) {
    // Searches the source class for a base named like the target. A hit gives the base part of the
    // object, retyped to T so that the caller's own spelling of the type is kept. Without a hit
    // the cast goes on to the length and memory cases below.
    value *v = lookup_data_member(type_name_no_tag(rt), arg2, 0, type2, 1);
    if (v) {
      v->type = t;
      return v;
    }
  }
  if (code1 == TYPE_CODE_FLT && scalar)
    return value_from_double(t, value_as_double(arg2));
  if ((code1 == TYPE_CODE_INT || code1 == TYPE_CODE_ENUM || code1 == TYPE_CODE_RANGE) &&
      (scalar || code2 == TYPE_CODE_PTR)) {
    LONGEST longest;
    if (code2 == TYPE_CODE_PTR)
      // The pointer's own bits, not an address conversion.
      longest =
          static_cast<LONGEST>(extract_unsigned_integer(VALUE_CONTENTS(arg2), TYPE_LENGTH(type2)));
    else
      longest = value_as_long(arg2);
    return value_from_longest(t, convert_to_boolean ? (longest ? 1 : 0) : longest);
  }
  if (code1 == TYPE_CODE_PTR &&
      (code2 == TYPE_CODE_INT || code2 == TYPE_CODE_ENUM || code2 == TYPE_CODE_RANGE)) {
    LONGEST longest = value_as_long(arg2);
    int addr_bit = kivarch_addr_bit(current_kivarch);
    // With 32 address bits the limit is 2^32: 0x100000000 draws the warning, while -1 does not,
    // since negative numbers are accepted down to -2^32 + 1. At 64 bits the test is skipped,
    // because the shift by 64 would be undefined. The warning does not stop the cast.
    if (addr_bit < 64) {
      LONGEST limit = static_cast<LONGEST>(1) << addr_bit;
      if (longest >= limit || longest <= -limit)
        warning("value truncated");
    }
    return value_from_longest(t, longest);
  }
  if (TYPE_LENGTH(rt) == TYPE_LENGTH(type2)) {
    if (code1 == TYPE_CODE_PTR && code2 == TYPE_CODE_PTR) {
      type *t1 = check_typedef(TYPE_TARGET_TYPE(rt));
      type *t2 = check_typedef(TYPE_TARGET_TYPE(type2));
      // A pointer to the same class (its qualifiers aside) keeps its address:
      // searching the class's bases for itself would need the offsets of
      // its virtual bases, read from an object.
      bool same_class = t1 == t2 || (TYPE_NAME(t1) != nullptr && TYPE_NAME(t2) != nullptr &&
                                     strcmp(type_name_no_tag(t1), type_name_no_tag(t2)) == 0);
      // A null pointer takes neither the upcast nor the downcast path. Moving it by a base's
      // offset would make it nonzero, and the upcast would try to read an object at address 0. It
      // falls through to the copy below and stays null.
      if (TYPE_CODE(t1) == TYPE_CODE_STRUCT && TYPE_CODE(t2) == TYPE_CODE_STRUCT && !same_class &&
          !value_logical_not(arg2)) {
        // Upcast: the address of the base part.
        if (TYPE_NAME(t1) != nullptr) {
          // Dereferences the pointer and finds the base part inside the object, so that even a
          // virtual base, whose place is known only from the object, gets its proper address.
          value *v = lookup_data_member(type_name_no_tag(t1), value_ind(arg2), 0, t2, 1);
          if (v) {
            v = value_addr(v);
            v->type = t;
            return v;
          }
        }
        // Downcast: back from the base part to the whole object, by the
        // base's offset in the class.  Only non-virtual bases have one in
        // the type (a virtual base's lives in an object, and a virtual base
        // cannot be cast down from).
        int boffset;
        // If the base lies at byte 8 of the derived class, a base pointer of 0x1008 becomes
        // 0x1000. The type alone decides: nothing here looks at whether the object really is of
        // the derived class.
        if (TYPE_NAME(t2) != nullptr && nonvirtual_base_offset(t1, type_name_no_tag(t2), &boffset))
          return value_from_pointer(t, value_as_address(arg2) - static_cast<CORE_ADDR>(boffset));
      }
    }
    // The bits are kept and only the type changes. The work is done on a copy so that ARG2 keeps
    // its own type, and the offset to an enclosing object is reset because it belonged to the old
    // target type.
    arg2 = value_copy(arg2);
    arg2->type = t;
    arg2 = value_change_enclosing_type(arg2, t);
    arg2->pointed_to_offset = 0;
    return arg2;
  }
  // Lengths differ, so the bits cannot be reused. For an object in memory the same address is
  // simply looked at again as T, and bytes beyond the old value may be read later.
  if (VALUE_LVAL(arg2) == LVAL_MEMORY)
    return value_at_lazy(t, VALUE_ADDRESS(arg2) + static_cast<CORE_ADDR>(arg2->offset),
                         VALUE_KOX_SECTION(arg2));
  if (code1 == TYPE_CODE_VOID)
    return value_zero(builtin_type_void, LVAL_NONE);
  error("Invalid cast.");
}

// Both parts are first cast to the component type of T, so the two copies have equal length. The
// real part goes to byte 0 and the imaginary part directly behind it; for 8-byte components the
// second copy starts at byte 8.
value *value_literal_complex(value *arg1, value *arg2, type *t)
{
  type *real_type = TYPE_TARGET_TYPE(t);
  value *val = allocate_value(t);
  arg1 = value_cast(real_type, arg1);
  arg2 = value_cast(real_type, arg2);
  int len = TYPE_LENGTH(check_typedef(real_type));
  memcpy(VALUE_CONTENTS_RAW(val), VALUE_CONTENTS(arg1), static_cast<size_t>(len));
  memcpy(VALUE_CONTENTS_RAW(val) + len, VALUE_CONTENTS(arg2), static_cast<size_t>(len));
  return val;
}

value *cast_into_complex(type *t, value *val)
{
  type *real_type = TYPE_TARGET_TYPE(t);
  type *vtype = check_typedef(VALUE_TYPE(val));
  if (TYPE_CODE(vtype) == TYPE_CODE_COMPLEX) {
    type *val_real_type = TYPE_TARGET_TYPE(vtype);
    // The split uses the component length of the source, not of the target. An 8-byte complex of
    // two 4-byte floats is cut at byte 4, and value_literal_complex then widens each half if T has
    // larger components.
    int len = TYPE_LENGTH(check_typedef(val_real_type));
    value *re_val = allocate_value(val_real_type);
    value *im_val = allocate_value(val_real_type);
    memcpy(VALUE_CONTENTS_RAW(re_val), VALUE_CONTENTS(val), static_cast<size_t>(len));
    memcpy(VALUE_CONTENTS_RAW(im_val), VALUE_CONTENTS(val) + len, static_cast<size_t>(len));
    return value_literal_complex(re_val, im_val, t);
  }
  if (TYPE_CODE(vtype) == TYPE_CODE_FLT || TYPE_CODE(vtype) == TYPE_CODE_INT)
    return value_literal_complex(val, value_zero(real_type, LVAL_NONE), t);
  error("cannot cast non-number to complex");
}

/* ---------------------------------------------------------------- */
/* Assignment.                                                      */

namespace {

int reg_size(int regnum)
{
  return TYPE_LENGTH(check_typedef(kivarch_register_type(current_kivarch, regnum)));
}

// Stores FROMVAL into one or more registers by reading them, changing the bytes concerned and
// writing them all back, so that neighbouring bytes in the same registers survive. A value held in
// a plain register belongs to the current frame; one held in a frame's register names its frame by
// id.
void assign_to_registers(value *toval, value *fromval)
{
  frame_info *frame;
  int value_reg;
  if (VALUE_LVAL(toval) == LVAL_REGISTER) {
    frame = value_frames.current_frame();
    value_reg = VALUE_REGNO(toval);
  } else {
    frame = value_frames.find_by_id(VALUE_FRAME_ID(toval));
    value_reg = VALUE_FRAME_REGNUM(toval);
  }
  if (!frame)
    error("Value being assigned to is no longer active.");

  type *rtype = check_typedef(VALUE_TYPE(toval));
  // Where the architecture keeps this type in another form inside the register, it does the
  // storing itself; copying the raw bytes would leave the wrong representation.
  if (VALUE_LVAL(toval) == LVAL_REGISTER_IN_FRAME &&
      kivarch_convert_register_p(current_kivarch, value_reg, rtype)) {
    kivarch_value_to_register(current_kivarch, frame, value_reg, rtype, VALUE_CONTENTS(fromval));
  } else {
    // Skip the registers wholly before the value's offset.
    int reg_offset = VALUE_OFFSET(toval);
    int first_reg = value_reg;
    // With 4-byte registers and an offset of 6, the loop skips one register and leaves an offset
    // of 2. A 4-byte value then covers bytes 2 to 5 of the buffer, and two registers are read and
    // written. The size test ends the loop at a register of no size, which would otherwise never
    // use up the offset.
    while (reg_offset >= reg_size(first_reg) && reg_size(first_reg) > 0) {
      reg_offset -= reg_size(first_reg);
      first_reg++;
    }
    int byte_offset = reg_offset;
    int amount_to_copy = VALUE_BITSIZE(toval) ? byte_offset + 1 : byte_offset + TYPE_LENGTH(rtype);
    // At least 8 bytes, so that a bit-field word never runs past the end.
    std::vector<unsigned char> buffer(static_cast<size_t>(amount_to_copy) + 8, 0);
    int last_reg = first_reg;
    for (int amount = 0; amount < amount_to_copy; last_reg++) {
      int size = reg_size(last_reg);
      if (size <= 0)
        break;
      // The last register may be longer than what is still needed, so the buffer grows to hold all
      // of it plus the 8 spare bytes. The data pointer is fetched afresh for each read because a
      // resize may move the buffer.
      if (buffer.size() < static_cast<size_t>(amount + size) + 8)
        buffer.resize(static_cast<size_t>(amount + size) + 8, 0);
      value_frames.frame_register_read(frame, last_reg, buffer.data() + amount);
      amount += size;
    }
    if (VALUE_BITSIZE(toval))
      modify_field(buffer.data() + byte_offset, value_as_long(fromval), VALUE_BITPOS(toval),
                   VALUE_BITSIZE(toval));
    else
      memcpy(buffer.data() + byte_offset, VALUE_CONTENTS(fromval),
             static_cast<size_t>(TYPE_LENGTH(rtype)));
    int amount = 0;
    // The write loop covers exactly the registers that the read loop filled, with the same running
    // sum of sizes, so each one gets its own bytes back.
    for (int regno = first_reg; regno < last_reg; regno++) {
      value_frames.put_frame_register(frame, regno, buffer.data() + amount);
      amount += reg_size(regno);
    }
  }
  if (deprecated_register_changed_hook)
    deprecated_register_changed_hook(-1);
  // Runs after the last register is stored. value_assign then rebuilds the frames and selects the
  // former frame again.
  value_frames.registers_written();
  value_target.target_changed();
}

} // namespace

// Converts the source to the target's type, stores it where the target lives and returns a new
// value that describes the result. For targets other than a whole convenience variable, the
// returned value keeps the target's location, so it can itself be assigned to or have its address
// taken.
value *value_assign(value *toval, value *fromval)
{
  if (!toval->modifiable)
    error("Left operand of assignment is not a modifiable lvalue.");
  // Assigning to a reference changes the object it names, not the address it holds.
  toval = deref_reference_value(toval);

  type *t = VALUE_TYPE(toval);
  type *to_array = check_typedef(t);
  type *from_array = check_typedef(VALUE_TYPE(fromval));
  // A whole convenience variable is left out of the conversion because it has no fixed type: it
  // takes on the type of what is stored in it.
  if (VALUE_LVAL(toval) != LVAL_INTERNALVAR && TYPE_CODE(to_array) == TYPE_CODE_ARRAY &&
      TYPE_CODE(from_array) == TYPE_CODE_ARRAY) {
    // An array is stored as its elements' bytes; a cast would turn the
    // source into a pointer and store its address in their place.
    if (TYPE_LENGTH(to_array) != TYPE_LENGTH(from_array))
      error("Invalid cast.");
    fromval = value_copy(fromval);
    fromval->type = t;
    fromval = value_change_enclosing_type(fromval, t);
  } else if (VALUE_LVAL(toval) != LVAL_INTERNALVAR)
    fromval = value_cast(t, fromval);
  else
    fromval = coerce_array_and_function(fromval);
  check_typedef(t);

  // The frame is remembered by id and not by pointer, since reinit_frame_cache below discards the
  // cached frames. It has to be taken before the store, while the frames still match the program's
  // state.
  frame_id old_frame = value_frames.get_frame_id(value_frames.safe_selected_frame());

  switch (VALUE_LVAL(toval)) {
  case LVAL_INTERNALVAR: {
    set_internalvar(VALUE_INTERNALVAR(toval), fromval);
    // Returns a copy of what the variable now holds, so that changing the result does not change
    // the variable.
    value *val = value_copy(VALUE_INTERNALVAR(toval)->value);
    val = value_change_enclosing_type(val, VALUE_ENCLOSING_TYPE(fromval));
    val->embedded_offset = fromval->embedded_offset;
    val->pointed_to_offset = fromval->pointed_to_offset;
    return val;
  }
  case LVAL_INTERNALVAR_COMPONENT:
    set_internalvar_component(VALUE_INTERNALVAR(toval), VALUE_OFFSET(toval), VALUE_BITPOS(toval),
                              VALUE_BITSIZE(toval), fromval);
    break;
  case LVAL_MEMORY: {
    CORE_ADDR changed_addr;
    int changed_len;
    // A bit field is written back through an 8-byte word, whatever the
    // number of bytes the field itself spans.
    unsigned char buffer[sizeof(LONGEST)] = {0};
    const unsigned char *dest_buffer;
    if (VALUE_BITSIZE(toval)) {
      // The number of bytes is rounded up from the field's last bit. A 6-bit field at bit 5 gives
      // (5 + 6 + 7) / 8 = 2 bytes. A 60-bit field at bit 7 gives 9, which the 8-byte buffer cannot
      // hold, so it is refused.
      changed_len = (VALUE_BITPOS(toval) + VALUE_BITSIZE(toval) + 7) / 8;
      if (changed_len > static_cast<int>(sizeof(LONGEST)))
        error("Can't handle bitfields which don't fit in a %d bit word.",
              static_cast<int>(sizeof(LONGEST) * 8));
      changed_addr = VALUE_ADDRESS(toval) + static_cast<CORE_ADDR>(VALUE_OFFSET(toval));
      // The bytes are read first because the field shares them with its neighbours; writing the
      // buffer without them would clear those bits in the program.
      value_read_memory(changed_addr, buffer, changed_len);
      modify_field(buffer, value_as_long(fromval), VALUE_BITPOS(toval), VALUE_BITSIZE(toval));
      dest_buffer = buffer;
    } else {
      changed_addr = VALUE_ADDRESS(toval) + static_cast<CORE_ADDR>(VALUE_OFFSET(toval));
      changed_len = TYPE_LENGTH(check_typedef(t));
      dest_buffer = VALUE_CONTENTS(fromval);
    }
    value_write_memory(changed_addr, dest_buffer, changed_len);
    if (deprecated_memory_changed_hook)
      deprecated_memory_changed_hook(changed_addr, changed_len);
    value_target.target_changed();
    break;
  }
  case LVAL_REGISTER:
  case LVAL_REGISTER_IN_FRAME: assign_to_registers(toval, fromval); break;
  default: error("Left operand of assignment is not an lvalue.");
  }

  // A store to memory or registers may change what the stack looks like, so the frames are
  // rebuilt. If the former frame no longer exists after the store, the selection is left as the
  // rebuilding made it.
  if (VALUE_LVAL(toval) == LVAL_MEMORY || VALUE_LVAL(toval) == LVAL_REGISTER ||
      VALUE_LVAL(toval) == LVAL_REGISTER_IN_FRAME) {
    value_frames.reinit_frame_cache();
    frame_info *fi = value_frames.find_by_id(old_frame);
    if (fi)
      value_frames.select_frame(fi);
  }

  // The stored value of a bit field is what the field now holds.
  if (VALUE_BITSIZE(toval) && VALUE_BITSIZE(toval) < 64) {
    // In unsigned arithmetic: the mask of a 63-bit field is 2^63 - 1.
    ULONGEST fieldval = static_cast<ULONGEST>(value_as_long(fromval));
    // A 64-bit field is kept out by the test above, since a shift by 64 is undefined. Storing 13
    // in a signed 3-bit field keeps 13 & 7 = 5; its top bit is set, so the upper bits are filled
    // and the result reads -3. In an unsigned field it stays 5.
    ULONGEST mask = (ULONGEST{1} << VALUE_BITSIZE(toval)) - 1;
    fieldval &= mask;
    if (!TYPE_UNSIGNED(check_typedef(t)) &&
        (fieldval & (ULONGEST{1} << (VALUE_BITSIZE(toval) - 1))))
      fieldval |= ~mask;
    fromval = value_from_longest(t, static_cast<LONGEST>(fieldval));
  }

  // Starts from the target so that its location is carried over, then puts in the stored bytes.
  // The enclosing type and the offsets come from the source value, since they describe the object
  // those bytes belong to.
  value *val = value_copy(toval);
  memcpy(VALUE_CONTENTS_RAW(val), VALUE_CONTENTS(fromval),
         static_cast<size_t>(TYPE_LENGTH(check_typedef(t))));
  val->type = check_typedef(t);
  val = value_change_enclosing_type(val, VALUE_ENCLOSING_TYPE(fromval));
  val->embedded_offset = fromval->embedded_offset;
  val->pointed_to_offset = fromval->pointed_to_offset;
  return val;
}

/* ---------------------------------------------------------------- */
/* Addresses and dereferencing.                                     */

value *value_coerce_array(value *arg1)
{
  type *t = check_typedef(VALUE_TYPE(arg1));
  if (VALUE_LVAL(arg1) != LVAL_MEMORY)
    error("Attempt to take address of value not located in memory.");
  return value_from_pointer(lookup_pointer_type(TYPE_TARGET_TYPE(t)),
                            VALUE_ADDRESS(arg1) + static_cast<CORE_ADDR>(VALUE_OFFSET(arg1)));
}

value *value_coerce_function(value *arg1)
{
  if (VALUE_LVAL(arg1) != LVAL_MEMORY)
    error("Attempt to take address of value not located in memory.");
  value *retval =
      value_from_pointer(lookup_pointer_type(VALUE_TYPE(arg1)),
                         VALUE_ADDRESS(arg1) + static_cast<CORE_ADDR>(VALUE_OFFSET(arg1)));
  retval->section = arg1->section;
  return retval;
}

// Makes a pointer that still knows the object around it. For a base part at byte 8 of an object at
// 1000 the pointer is 1008, its enclosing type points to the whole object and its pointed-to
// offset is 8. value_ind subtracts that 8 again to get back to the whole object.
value *value_addr(value *arg1)
{
  type *t = check_typedef(VALUE_TYPE(arg1));
  // Handled before the test for memory: a reference already holds the address, so it can be turned
  // into a pointer even when the reference itself is not in memory.
  if (TYPE_CODE(t) == TYPE_CODE_REF) {
    // The reference's bits are the address.
    value *arg2 = value_copy(arg1);
    arg2->type = lookup_pointer_type(TYPE_TARGET_TYPE(t));
    return arg2;
  }
  // A function goes the shorter way because it has no enclosing object to record.
  if (TYPE_CODE(t) == TYPE_CODE_FUNC)
    return value_coerce_function(arg1);
  if (VALUE_LVAL(arg1) != LVAL_MEMORY)
    error("Attempt to take address of value not located in memory.");
  value *arg2 =
      value_from_pointer(lookup_pointer_type(VALUE_TYPE(arg1)),
                         VALUE_ADDRESS(arg1) + static_cast<CORE_ADDR>(VALUE_OFFSET(arg1)) +
                             static_cast<CORE_ADDR>(VALUE_EMBEDDED_OFFSET(arg1)));
  arg2 = value_change_enclosing_type(arg2, lookup_pointer_type(VALUE_ENCLOSING_TYPE(arg1)));
  arg2->pointed_to_offset = arg1->embedded_offset;
  arg2->section = arg1->section;
  return arg2;
}

// An integer is taken as the address of an int, so *1000 names the int at 1000. A pointer gives a
// value for the whole enclosing object with the pointed-to part marked inside it, and
// value_full_object may then widen it to the object's run-time type.
value *value_ind(value *arg1)
{
  arg1 = coerce_array_and_function(arg1);
  type *base_type = check_typedef(VALUE_TYPE(arg1));
  if (TYPE_CODE(base_type) == TYPE_CODE_MEMBER)
    error("not implemented: member types in value_ind");
  if (TYPE_CODE(base_type) == TYPE_CODE_INT)
    return value_at_lazy(builtin_type_int, static_cast<CORE_ADDR>(value_as_long(arg1)),
                         VALUE_KOX_SECTION(arg1));
  if (TYPE_CODE(base_type) == TYPE_CODE_PTR) {
    type *enc_type = check_typedef(VALUE_ENCLOSING_TYPE(arg1));
    enc_type = TYPE_TARGET_TYPE(enc_type);
    // The start moves back by the pointed-to offset, and the same number becomes the embedded
    // offset below. The two must stay equal, or the visible part would come from the wrong bytes
    // of the object.
    value *arg2 = value_at_lazy(
        enc_type, value_as_address(arg1) - static_cast<CORE_ADDR>(arg1->pointed_to_offset),
        VALUE_KOX_SECTION(arg1));
    // The enclosing type was used to size the contents block; the visible type is narrowed
    // afterwards to what the pointer says it points to.
    arg2->type = TYPE_TARGET_TYPE(base_type);
    arg2->embedded_offset = arg1->pointed_to_offset;
    return value_full_object(arg2, nullptr, 0, 0, 0);
  }
  error("Attempt to take contents of a non-pointer value.");
}

/* ---------------------------------------------------------------- */
/* Complete objects.                                                */

type *value_rtti_target_type(value *v, int *full, int *top, int *using_enc)
{
  value *target = value_ind(v);
  return value_rtti_type(target, full, top, using_enc);
}

// Widens a value that shows only a base part to the complete object it lies in. A caller that
// already knows the run-time type passes it with its three companions; with a null RTYPE they are
// worked out here and the passed ones are ignored. The value comes back unchanged if there is no
// run-time type or it is already the enclosing one.
value *value_full_object(value *argp, type *rtype, int xfull, int xtop, int xusing_enc)
{
  int full = 0, top = -1, using_enc = 0;
  type *real_type;
  if (rtype) {
    real_type = rtype;
    full = xfull;
    top = xtop;
    using_enc = xusing_enc;
  } else {
    real_type = value_rtti_type(argp, &full, &top, &using_enc);
  }
  if (!real_type || real_type == VALUE_ENCLOSING_TYPE(argp))
    return argp;
  // The contents already cover the complete object, so a new enclosing type is enough and no
  // memory needs to be read.
  if (full)
    return value_change_enclosing_type(argp, real_type);
  if (VALUE_LVAL(argp) != LVAL_MEMORY) {
    warning("Couldn't retrieve complete object of RTTI type %s; object may be in register(s).",
            TYPE_NAME(real_type) ? TYPE_NAME(real_type) : "");
    return argp;
  }
  // The new address and the new embedded offset always add up to the address of the part that was
  // visible before. With the value at 1000, an embedded offset of 8, a top of 8 and no use of the
  // enclosing object, the object starts at 1000 and the part at 8. With the enclosing object in
  // use and a top of 16, it starts at 984 and the part lies at 24. Both name 1008.
  CORE_ADDR addr = VALUE_ADDRESS(argp) - static_cast<CORE_ADDR>(top) +
                   (using_enc ? 0 : static_cast<CORE_ADDR>(VALUE_EMBEDDED_OFFSET(argp)));
  value *new_val = value_at_lazy(real_type, addr, VALUE_KOX_SECTION(argp));
  new_val->type = VALUE_TYPE(argp);
  new_val->embedded_offset = top + (using_enc ? VALUE_EMBEDDED_OFFSET(argp) : 0);
  return new_val;
}

/* ---------------------------------------------------------------- */
/* Variables.                                                       */

value *value_of_variable(symbol *var, const block *b)
{
  frame_info *frame = nullptr;
  if (b != nullptr && symbol_read_needs_frame(var)) {
    frame = value_frames.block_innermost_frame(b);
    if (frame == nullptr) {
      symbol *fn = BLOCK_FUNCTION(b);
      if (fn && SYMBOL_PRINT_NAME(fn))
        error("No frame is currently executing in block %s.", SYMBOL_PRINT_NAME(fn));
      error("No frame is currently executing in specified block");
    }
  }
  value *val = read_var_value(var, frame);
  if (val == nullptr)
    error("Address of symbol \"%s\" is unknown.", SYMBOL_PRINT_NAME(var));
  return val;
}

// COMPLAIN chooses between the two ways to fail: an error that names the reason, or a null result
// the caller can test. Each check below follows that pattern.
value *value_of_local(const char *name, int complain)
{
  frame_info *frame = value_frames.safe_selected_frame();
  if (frame == nullptr) {
    if (complain)
      error("no frame selected");
    return nullptr;
  }
  const block *b = value_frames.frame_block(frame);
  symbol *func = b ? block_function(b) : nullptr;
  if (func == nullptr) {
    if (complain)
      error("no `%s' in nameless context", name);
    return nullptr;
  }
  // The search is made in the function's outermost block, where its parameters are, not in the
  // inner block where the frame may have stopped. An inner variable of the same name is therefore
  // not taken for the argument.
  const block *fb = SYMBOL_BLOCK_VALUE(func);
  if (dict_empty(BLOCK_DICT(fb))) {
    if (complain)
      error("no args, no `%s'", name);
    return nullptr;
  }
  symbol *sym = lookup_block_symbol(fb, name, nullptr, DOMAIN_VAR);
  if (sym == nullptr) {
    if (complain)
      error("current stack frame does not contain a variable named `%s'", name);
    return nullptr;
  }
  value *ret = read_var_value(sym, frame);
  if (ret == nullptr && complain)
    error("`%s' argument unreadable", name);
  return ret;
}

// The object of the current method is an ordinary argument with a fixed name, so the lookup is
// that of any local. With no current language set, the name "this" is used.
value *value_of_this(int complain)
{
  if (current_language && current_language->language == language_objc)
    return value_of_local("self", complain);
  return value_of_local("this", complain);
}

/* ---------------------------------------------------------------- */
/* Aggregates and program memory.                                   */

value *value_repeat(value *arg1, int count)
{
  if (VALUE_LVAL(arg1) != LVAL_MEMORY)
    error("Only values in memory can be extended with '@'.");
  if (count < 1)
    error("Invalid number %d of repetitions.", count);
  // Refuse a count whose total size does not fit before allocating it.
  LONGEST elt_len = TYPE_LENGTH(check_typedef(VALUE_ENCLOSING_TYPE(arg1)));
  // Dividing the limit avoids an overflow in the test itself. For 4-byte elements INT_MAX / 4 is
  // 536870911, so a count of 536870912 is refused. The first test keeps an element of no length
  // from dividing by zero.
  if (elt_len > 0 && static_cast<LONGEST>(count) > INT_MAX / elt_len)
    error("Invalid number %d of repetitions.", count);
  value *val = allocate_repeat_value(VALUE_ENCLOSING_TYPE(arg1), count);
  value_read_memory(VALUE_ADDRESS(arg1) + static_cast<CORE_ADDR>(VALUE_OFFSET(arg1)),
                    VALUE_CONTENTS_ALL_RAW(val),
                    TYPE_LENGTH(check_typedef(VALUE_ENCLOSING_TYPE(val))));
  val->lval = LVAL_MEMORY;
  val->location.address = VALUE_ADDRESS(arg1) + static_cast<CORE_ADDR>(VALUE_OFFSET(arg1));
  return val;
}

CORE_ADDR push_word(CORE_ADDR sp, ULONGEST word)
{
  int len = kivarch_deprecated_register_size(current_kivarch);
  // The store goes into an 8-byte buffer, so a register size outside 1 to 8 is replaced by 4
  // before it is used as a length.
  if (len <= 0 || len > 8)
    len = 4;
  unsigned char buffer[8];
  store_unsigned_integer(buffer, len, word);
  return push_bytes(sp, buffer, len);
}

CORE_ADDR push_bytes(CORE_ADDR sp, const unsigned char *buffer, int len)
{
  // Asks whether address 1 is further in than 2, which is so on a stack that grows downwards.
  // There the pointer moves first: from 1000, four bytes are written at 996 and 996 is returned.
  // On a stack that grows upwards they are written at 1000 and 1004 is returned. The caller must
  // use the result as its new stack pointer.
  if (kivarch_inner_than(current_kivarch, 1, 2)) {
    sp -= static_cast<CORE_ADDR>(len);
    value_write_memory(sp, buffer, len);
    return sp;
  }
  value_write_memory(sp, buffer, len);
  return sp + static_cast<CORE_ADDR>(len);
}

// ELEMVEC must hold highbound - lowbound + 1 values; bounds of 2 and 4 take three. The element
// type comes from the first, and the others need only the same length. An empty array is refused,
// so reading the first element is always valid.
value *value_array(int lowbound, int highbound, value **elemvec)
{
  int nelem = highbound - lowbound + 1;
  if (nelem <= 0)
    error("bad array bounds (%d, %d)", lowbound, highbound);
  int typelength = TYPE_LENGTH(check_typedef(VALUE_ENCLOSING_TYPE(elemvec[0])));
  for (int idx = 1; idx < nelem; idx++)
    if (TYPE_LENGTH(check_typedef(VALUE_ENCLOSING_TYPE(elemvec[idx]))) != typelength)
      error("array elements must all be the same size");
  if (typelength > 0 && nelem > INT_MAX / typelength)
    error("bad array bounds (%d, %d)", lowbound, highbound);
  type *rangetype = create_range_type(nullptr, builtin_type_int, lowbound, highbound);
  type *arraytype = create_array_type(nullptr, VALUE_ENCLOSING_TYPE(elemvec[0]), rangetype);

  // Outside C-like languages the array stays in the debugger and needs no running program.
  if (!current_language_c_style_arrays()) {
    value *val = allocate_value(arraytype);
    for (int idx = 0; idx < nelem; idx++)
      memcpy(VALUE_CONTENTS_ALL_RAW(val) + idx * typelength, VALUE_CONTENTS_ALL(elemvec[idx]),
             static_cast<size_t>(typelength));
    val->section = elemvec[0]->section;
    return val;
  }
  // A C array must have an address to turn into a pointer, so its elements are copied into a block
  // the program allocates. This calls a function in the program, and nothing here frees the block
  // afterwards.
  CORE_ADDR addr = allocate_space_in_inferior(nelem * typelength);
  for (int idx = 0; idx < nelem; idx++)
    value_write_memory(addr + static_cast<CORE_ADDR>(idx * typelength),
                       VALUE_CONTENTS_ALL(elemvec[idx]), typelength);
  return value_at_lazy(arraytype, addr, elemvec[0]->section);
}

// Copies exactly LEN bytes and adds no terminator, so a caller that wants one must count it in
// LEN. As in value_array, the language decides whether the bytes stay in the debugger or move into
// the program.
value *value_string(const char *ptr, int len)
{
  int lowbound = current_language_string_lower_bound();
  type *rangetype = create_range_type(nullptr, builtin_type_int, lowbound, len + lowbound - 1);
  type *stringtype = create_string_type(nullptr, rangetype);
  if (!current_language_c_style_arrays()) {
    value *val = allocate_value(stringtype);
    memcpy(VALUE_CONTENTS_RAW(val), ptr, static_cast<size_t>(len));
    return val;
  }
  CORE_ADDR addr = allocate_space_in_inferior(len);
  value_write_memory(addr, reinterpret_cast<const unsigned char *>(ptr), len);
  return value_at_lazy(stringtype, addr, nullptr);
}

// LEN counts the elements of the set, one bit each, and not bytes. PTR must supply as many bytes
// as the resulting type is long.
value *value_bitstring(const char *ptr, int len)
{
  type *domain_type = create_range_type(nullptr, builtin_type_int, 0, len - 1);
  type *t = create_set_type(nullptr, domain_type);
  TYPE_CODE(t) = TYPE_CODE_BITSTRING;
  value *val = allocate_value(t);
  memcpy(VALUE_CONTENTS_RAW(val), ptr, static_cast<size_t>(TYPE_LENGTH(t)));
  return val;
}

// Prefers a full symbol, which gives the function its real type. A name known only from the
// minimal symbols is given a made-up type, pointer to a function returning a char pointer, which
// is enough for calling an allocator. A full symbol that is no function is an error and does not
// fall back to the minimal ones.
value *find_function_in_inferior(const char *name)
{
  symbol *sym = lookup_symbol(name, nullptr, DOMAIN_VAR, nullptr, nullptr);
  if (sym != nullptr) {
    if (SYMBOL_CLASS(sym) != LOC_FUNCTION_BLOCK)
      error("\"%s\" exists in this program but is not a function.", name);
    return value_of_variable(sym, nullptr);
  }
  minimal_symbol *msymbol = lookup_minimal_symbol(name, nullptr, nullptr);
  if (msymbol) {
    type *t = lookup_pointer_type(builtin_type_char);
    t = lookup_function_type(t);
    t = lookup_pointer_type(t);
    return value_from_pointer(t, SYMBOL_VALUE_ADDRESS(msymbol));
  }
  // Whether the program runs changes only the wording here: the function was not found either way.
  if (!value_target.has_execution())
    error("evaluation of this expression requires the target program to be active");
  error("evaluation of this expression requires the program to have a function \"%s\".", name);
}

// Runs the architecture's named allocation function inside the program and returns its result as a
// value. A null result becomes an error, so callers may write to the block without testing it.
value *value_allocate_space_in_inferior(int len)
{
  value *val = find_function_in_inferior(kivarch_name_of_malloc(current_kivarch));
  value *blocklen = value_from_longest(builtin_type_int, len);
  val = value_target.call_function_by_hand(val, 1, &blocklen);
  if (value_logical_not(val)) {
    if (!value_target.has_execution())
      error("No memory available to program now: you need to start the target first");
    error("No memory available to program: call to malloc failed");
  }
  return val;
}

CORE_ADDR allocate_space_in_inferior(int len)
{
  return static_cast<CORE_ADDR>(value_as_long(value_allocate_space_in_inferior(len)));
}

// Takes LENGTH elements from index LOWBOUND on, given in the array's own index range, and keeps
// that lower bound in the slice's type.
value *value_slice(value *array, int lowbound, int length)
{
  type *array_type = check_typedef(VALUE_TYPE(array));
  if (TYPE_CODE(array_type) != TYPE_CODE_ARRAY && TYPE_CODE(array_type) != TYPE_CODE_STRING &&
      TYPE_CODE(array_type) != TYPE_CODE_BITSTRING)
    error("cannot take slice of non-array");
  type *range_type = TYPE_INDEX_TYPE(array_type);
  LONGEST lowerbound, upperbound;
  if (get_discrete_bounds(range_type, &lowerbound, &upperbound) < 0)
    error("slice from bad array or bitstring");
  // The sum is made in 64 bits so that a large start cannot overflow. A length of 0 passes just
  // behind the end: for indexes 0 to 9, a start of 10 gives 10 + 0 - 1 = 9.
  if (lowbound < lowerbound || length < 0 ||
      static_cast<LONGEST>(lowbound) + length - 1 > upperbound)
    error("slice out of range");
  type *slice_range_type =
      create_range_type(nullptr, TYPE_TARGET_TYPE(range_type), lowbound, lowbound + length - 1);
  if (TYPE_CODE(array_type) == TYPE_CODE_BITSTRING) {
    type *slice_type = create_set_type(nullptr, slice_range_type);
    TYPE_CODE(slice_type) = TYPE_CODE_BITSTRING;
    value *slice = value_zero(slice_type, LVAL_NONE);
    bool big = kivarch_byte_order(current_kivarch) == KIVARCH_BIG_ENDIAN;
    for (int i = 0; i < length; i++) {
      int element = value_bit_index(array_type, VALUE_CONTENTS(array), lowbound + i);
      if (element < 0)
        error("internal error accessing bitstring");
      if (element > 0) {
        int j = i % 8;
        if (big)
          j = 7 - j;
        VALUE_CONTENTS_RAW(slice)[i / 8] |= static_cast<unsigned char>(1 << j);
      }
    }
    return slice;
  }
  type *element_type = TYPE_TARGET_TYPE(array_type);
  // For indexes that start at 2 and 4-byte elements, a slice from 5 on begins at byte (5 - 2) * 4
  // = 12.
  LONGEST offset = (lowbound - lowerbound) * TYPE_LENGTH(check_typedef(element_type));
  type *slice_type = create_array_type(nullptr, element_type, slice_range_type);
  TYPE_CODE(slice_type) = TYPE_CODE(array_type);
  // The indexes passed their test, but the declared length of the array may not agree with its
  // bounds; this keeps the copy below inside the array's bytes.
  if (offset < 0 || offset + TYPE_LENGTH(slice_type) > TYPE_LENGTH(array_type))
    error("slice out of range");
  value *slice = allocate_value(slice_type);
  // A slice of an unread array stays unread and fetches only its own part later, so a few elements
  // of a huge array cost little.
  if (VALUE_LAZY(array))
    slice->lazy = 1;
  else
    memcpy(VALUE_CONTENTS_RAW(slice), VALUE_CONTENTS(array) + offset,
           static_cast<size_t>(TYPE_LENGTH(slice_type)));
  // Part of a convenience variable is marked as a component, so that value_assign changes only
  // those bytes and does not replace the whole variable.
  slice->lval =
      VALUE_LVAL(array) == LVAL_INTERNALVAR ? LVAL_INTERNALVAR_COMPONENT : VALUE_LVAL(array);
  slice->location = array->location;
  slice->offset = array->offset + static_cast<int>(offset);
  return slice;
}

/* ---------------------------------------------------------------- */
/* Member lookup.                                                   */

namespace {

// The name a method group goes by: operator groups of the older mangling
// are demangled first.
std::string method_group_name(const char *t_field_name)
{
  if (strncmp(t_field_name, "__", 2) == 0 || strncmp(t_field_name, "op", 2) == 0 ||
      strncmp(t_field_name, "type", 4) == 0) {
    std::vector<char> dem(static_cast<size_t>(DEMANGLE_OPNAME_MAX), '\0');
    if (cplus_demangle_opname(t_field_name, dem.data(), DEMANGLE_ANSI) ||
        cplus_demangle_opname(t_field_name, dem.data(), 0))
      return std::string(dem.data());
  }
  return std::string(t_field_name);
}

// Lets lookup_data_member search a union's member called "else" as if it had no name, so the names
// inside it can be used directly.
bool is_union_else(type *t, int i)
{
  return TYPE_CODE(t) == TYPE_CODE_UNION && TYPE_FIELD_NAME(t, i) &&
         strcmp(TYPE_FIELD_NAME(t, i), "else") == 0;
}

// The offset of virtual base INDEX of T inside the object ARG1 at OFFSET;
// reads the base from memory when it lies outside the value's bytes.
int virtual_base_offset(type *t, int index, value *arg1, int offset)
{
  type *basetype = check_typedef(TYPE_BASECLASS(t, index));
  const unsigned char *base_valaddr = VALUE_CONTENTS(arg1) + offset;
  CORE_ADDR address = VALUE_ADDRESS(arg1) + static_cast<CORE_ADDR>(VALUE_OFFSET(arg1) + offset);
  std::vector<unsigned char> tmp;
  if (offset < 0 || offset >= TYPE_LENGTH(check_typedef(VALUE_TYPE(arg1)))) {
    tmp.resize(static_cast<size_t>(TYPE_LENGTH(basetype)) + 8);
    value_read_memory(address, tmp.data(), TYPE_LENGTH(basetype));
    base_valaddr = tmp.data();
  }
  int boffset = baseclass_offset(t, index, base_valaddr, address);
  if (boffset == -1)
    error("virtual baseclass botch");
  return boffset;
}

} // namespace

// Finds NAME in an object of type T that starts at OFFSET inside ARG1, or, with
// LOOKING_FOR_BASECLASS set, finds the base class of that name. A class's own members are tried
// before its bases, so a derived member hides one of the same name further up. The result is null
// when nothing matches; the caller words the error.
value *lookup_data_member(const char *name, value *arg1, int offset, type *t,
                          int looking_for_baseclass)
{
  t = check_typedef(t);
  int nbases = type_code_has_cplus_data(TYPE_CODE(t)) ? TYPE_N_BASECLASSES(t) : 0;

  if (!looking_for_baseclass)
    for (int i = TYPE_NFIELDS(t) - 1; i >= nbases; i--) {
      const char *t_field_name = TYPE_FIELD_NAME(t, i);
      if (t_field_name && strcmp_iw(t_field_name, name) == 0) {
        value *v;
        if (TYPE_FIELD_STATIC(t, i)) {
          v = value_static_field(t, i);
          if (v == nullptr)
            error("field %s is nonexistent or has been optimised out", name);
        } else {
          v = value_primitive_field(arg1, offset, i, t);
          if (v == nullptr)
            error("there is no field named %s", name);
        }
        return v;
      }
      if (t_field_name && (t_field_name[0] == '\0' || is_union_else(t, i))) {
        type *field_type = check_typedef(TYPE_FIELD_TYPE(t, i));
        if (TYPE_CODE(field_type) == TYPE_CODE_UNION || TYPE_CODE(field_type) == TYPE_CODE_STRUCT) {
          // An anonymous member: its own members are found in place.
          int new_offset = offset;
          // A structure's members are counted from its own start, so its position is added. For a
          // union this is done only if its first member is at bit 0; any other position is taken
          // as already counted from the enclosing object, and adding the union's would count it
          // twice.
          if (TYPE_CODE(field_type) == TYPE_CODE_STRUCT ||
              (TYPE_NFIELDS(field_type) > 0 && TYPE_FIELD_BITPOS(field_type, 0) == 0))
            new_offset += TYPE_FIELD_BITPOS(t, i) / 8;
          value *v = lookup_data_member(name, arg1, new_offset, field_type, looking_for_baseclass);
          if (v)
            return v;
        }
      }
    }

  for (int i = 0; i < nbases; i++) {
    type *basetype = check_typedef(TYPE_BASECLASS(t, i));
    int found_baseclass = looking_for_baseclass && TYPE_BASECLASS_NAME(t, i) != nullptr &&
                          strcmp_iw(name, TYPE_BASECLASS_NAME(t, i)) == 0;
    if (BASETYPE_VIA_VIRTUAL(t, i)) {
      // Now counted from the start of ARG1, since the offset of T within it has been added.
      int boffset = virtual_base_offset(t, i, arg1, offset) + offset;
      value *v2;
      // A base that does not lie wholly inside the object's bytes (a base
      // part's own length leaves out the virtual bases after it) is read
      // from memory.
      if (boffset < 0 ||
          boffset + TYPE_LENGTH(basetype) > TYPE_LENGTH(check_typedef(VALUE_TYPE(arg1)))) {
        CORE_ADDR base_addr = VALUE_ADDRESS(arg1) + static_cast<CORE_ADDR>(VALUE_OFFSET(arg1)) +
                              static_cast<CORE_ADDR>(boffset);
        v2 = value_at_lazy(basetype, base_addr, VALUE_KOX_SECTION(arg1));
        // The bytes are fetched here and the lazy mark is removed, so that an unreadable base is
        // reported as such at once and value_fetch_lazy does not read it again.
        if (value_target.read_memory(base_addr, VALUE_CONTENTS_RAW(v2), TYPE_LENGTH(basetype)) != 0)
          error("virtual baseclass botch");
        v2->lazy = 0;
      } else {
        v2 = allocate_value(basetype);
        v2->lval = VALUE_LVAL(arg1);
        v2->location = arg1->location;
        v2->regnum = arg1->regnum;
        v2->frame_id = arg1->frame_id;
        v2->section = arg1->section;
        // The base shares the location of the object it was cut from and differs only in its
        // offset, so that an assignment to a member found through it reaches the right place.
        v2->offset = VALUE_OFFSET(arg1) + boffset;
        if (VALUE_LAZY(arg1))
          v2->lazy = 1;
        else
          memcpy(VALUE_CONTENTS_RAW(v2), VALUE_CONTENTS_RAW(arg1) + boffset,
                 static_cast<size_t>(TYPE_LENGTH(basetype)));
      }
      if (found_baseclass)
        return v2;
      // The base now has a value of its own, so the search starts again at offset 0 in it.
      value *v = lookup_data_member(name, v2, 0, TYPE_BASECLASS(t, i), looking_for_baseclass);
      if (v)
        return v;
    } else if (found_baseclass) {
      return value_primitive_field(arg1, offset, i, t);
    } else {
      // A non-virtual base stays part of the same value and only the offset grows. A base at bit
      // 64 of a class that starts at byte 16 is searched at 16 + 8 = 24.
      value *v = lookup_data_member(name, arg1, offset + TYPE_BASECLASS_BITPOS(t, i) / 8, basetype,
                                    looking_for_baseclass);
      if (v)
        return v;
    }
  }
  return nullptr;
}

namespace {

// A marker for "the name matched a method, but no overload fit".
value *const method_name_matched = reinterpret_cast<value *>(-1);

// 0 when ARGS fit the parameters T1 (NARGS of them); else the 1-based
// position of the first misfit.
// Whether ARG, given for a parameter of type PARM, is an integer taken
// for a pointer: only the null pointer constant (a literal 0, an integer
// that is no object) converts to one; any other would pass its value as
// an address.
// Whether a literal 0 may be taken for a null pointer (cleared while
// the overloads that need no such conversion are tried).
bool null_pointer_constants = true;

// With null pointer constants allowed, a literal 0 given for a char pointer yields false and a
// literal 5 yields true. A variable that holds 0 also yields true, because it has a location and
// is no constant. Parameters that are not pointers, and missing arguments, yield false.
bool integer_taken_for_pointer(type *parm, value *arg)
{
  type *p = check_typedef(parm);
  if (TYPE_CODE(p) != TYPE_CODE_PTR || arg == nullptr)
    return false;
  type *a = check_typedef(VALUE_TYPE(arg));
  if (TYPE_CODE(a) == TYPE_CODE_REF)
    a = check_typedef(TYPE_TARGET_TYPE(a));
  switch (TYPE_CODE(a)) {
  case TYPE_CODE_INT:
  case TYPE_CODE_CHAR:
  case TYPE_CODE_ENUM:
  case TYPE_CODE_BOOL:
  case TYPE_CODE_RANGE: break;
  default: return false;
  }
  if (null_pointer_constants && VALUE_LVAL(arg) == LVAL_NONE &&
      TYPE_CODE(check_typedef(VALUE_TYPE(arg))) != TYPE_CODE_REF && value_as_long(arg) == 0)
    return false;
  return true;
}

// T2 ends with a null entry and starts with the object, which a static method does not take and
// therefore skips. Arguments for reference parameters are replaced in the caller's list by their
// address, so the list is ready for the call when the result is 0.
int typecmp(int staticp, int varargs, int nargs, field *t1, value **t2)
{
  if (t2 == nullptr)
    internal_error(__FILE__, __LINE__, "typecmp: no argument list");
  if (staticp)
    t2++;
  int i;
  // A void type ends the parameters, which is how an empty list may be written.
  for (i = 0; i < nargs && TYPE_CODE(t1[i].type) != TYPE_CODE_VOID; i++) {
    if (t2[i] == nullptr)
      return i + 1;
    type *tt1 = check_typedef(t1[i].type);
    type *tt2 = check_typedef(VALUE_TYPE(t2[i]));
    if (integer_taken_for_pointer(tt1, t2[i]))
      return i + 1;
    if (TYPE_CODE(tt1) == TYPE_CODE_REF &&
        TYPE_CODE(tt2) == TYPE_CODE(check_typedef(TYPE_TARGET_TYPE(tt1)))) {
      if (TYPE_CODE(tt2) == TYPE_CODE_ARRAY)
        t2[i] = value_coerce_array(t2[i]);
      else
        t2[i] = value_addr(t2[i]);
      continue;
    }
    // Pointers, references and arrays are peeled off both sides and only the innermost type codes
    // are compared. If those differ, equal outer codes still count as a fit, so one kind of
    // pointer passes for another.
    while (TYPE_CODE(tt1) == TYPE_CODE_PTR || TYPE_CODE(tt1) == TYPE_CODE_REF)
      tt1 = check_typedef(TYPE_TARGET_TYPE(tt1));
    while (TYPE_CODE(tt2) == TYPE_CODE_ARRAY || TYPE_CODE(tt2) == TYPE_CODE_PTR ||
           TYPE_CODE(tt2) == TYPE_CODE_REF)
      tt2 = check_typedef(TYPE_TARGET_TYPE(tt2));
    if (TYPE_CODE(tt1) == TYPE_CODE(tt2))
      continue;
    if (TYPE_CODE(t1[i].type) != TYPE_CODE(VALUE_TYPE(t2[i])))
      return i + 1;
  }
  if (varargs || t2[i] == nullptr)
    return 0;
  return i + 1;
}

// Has three kinds of result: a method's value, null if no method has the name, and
// method_name_matched if the name exists but no overload could be used. OFFSET is the start of T
// inside *ARG1P and is needed to adjust the object for a virtual method. With null ARGS only a
// method without overloads can be named.
value *lookup_method_member(const char *name, value **arg1p, value **args, int offset,
                            int *static_memfuncp, type *t)
{
  int name_matched = 0;
  t = check_typedef(t);
  if (!type_code_has_cplus_data(TYPE_CODE(t)))
    return nullptr;
  for (int i = TYPE_NFN_FIELDS(t) - 1; i >= 0; i--) {
    std::string t_field_name = method_group_name(TYPE_FN_FIELDLIST_NAME(t, i));
    if (strcmp_iw(t_field_name.c_str(), name) != 0)
      continue;
    int len = TYPE_FN_FIELDLIST_LENGTH(t, i);
    method_field *f = TYPE_FN_FIELDLIST1(t, i);
    name_matched = 1;
    check_stub_method_group(t, i);
    if (len > 1 && args == nullptr)
      error("cannot resolve overloaded method `%s': no arguments supplied", name);
    if (len == 1 && args == nullptr) {
      if (TYPE_FN_FIELD_STATIC_P(f, 0) && static_memfuncp)
        *static_memfuncp = 1;
      value *v = value_fn_field(arg1p, &TYPE_FN_FIELDLIST(t, i), 0, t);
      if (v)
        return v;
      continue;
    }
    // The overloads that take a literal 0 as a number are tried before
    // those that would take it for a null pointer: table[0] with
    // operator[](int) and operator[](const char *) is the first.
    // An overload that takes the arguments but is not in the program (a
    // const operator[] never made beside the non-const one that is) gives
    // way to the next that takes them.
    bool matched = false;
    // Sets the shared flag back however the scope is left, including the returns inside the loops.
    // If it stayed cleared, later calls would refuse a literal 0 for pointer parameters.
    struct restore_null_pointer_constants {
      ~restore_null_pointer_constants() { null_pointer_constants = true; }
    } restore;
    // The second pass runs only if no overload took the arguments in the first, even if the one
    // that did could not be found in the program.
    for (int pass = 0; pass < 2 && !matched; pass++) {
      null_pointer_constants = pass == 1;
      for (int j = len - 1; j >= 0; j--) {
        type *mtype = TYPE_FN_FIELD_TYPE(f, j);
        if (typecmp(TYPE_FN_FIELD_STATIC_P(f, j), TYPE_VARARGS(mtype), TYPE_NFIELDS(mtype),
                    TYPE_FIELDS(mtype), args))
          continue;
        matched = true;
        // A virtual method is picked through the object's table at run time, so whether this
        // class's own version exists in the program is not asked.
        if (TYPE_FN_FIELD_VIRTUAL_P(f, j))
          return value_virtual_fn_field(arg1p, f, j, t, offset);
        value *v = value_fn_field(arg1p, &TYPE_FN_FIELDLIST(t, i), j, t);
        if (v) {
          if (TYPE_FN_FIELD_STATIC_P(f, j) && static_memfuncp)
            *static_memfuncp = 1;
          return v;
        }
      }
    }
  }

  // Reached also when the class has the name but no usable overload, so a base's method may still
  // be chosen. A match by name in any base is remembered for the final result.
  for (int i = TYPE_N_BASECLASSES(t) - 1; i >= 0; i--) {
    int base_offset;
    if (BASETYPE_VIA_VIRTUAL(t, i))
      base_offset = virtual_base_offset(t, i, *arg1p, offset);
    else
      base_offset = TYPE_BASECLASS_BITPOS(t, i) / 8;
    value *v = lookup_method_member(name, arg1p, args, base_offset + offset, static_memfuncp,
                                    TYPE_BASECLASS(t, i));
    if (v == method_name_matched)
      name_matched = 1;
    else if (v)
      return v;
  }
  return name_matched ? method_name_matched : nullptr;
}

// Follows pointers and references of *ARGP to the object itself.
value *object_through_pointers(value *arg)
{
  arg = coerce_array_and_function(arg);
  type *t = check_typedef(VALUE_TYPE(arg));
  while (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF) {
    arg = value_ind(arg);
    // A function must not be coerced here: it would become a pointer again, the loop would follow
    // that back to the function, and it would never end.
    if (TYPE_CODE(check_typedef(VALUE_TYPE(arg))) != TYPE_CODE_FUNC)
      arg = coerce_array_and_function(arg);
    t = check_typedef(VALUE_TYPE(arg));
  }
  return arg;
}

} // namespace

// The dot and arrow operators both come here, since pointers are followed to the object first and
// *ARGP is left naming that object. Null ARGS asks for a member's value; otherwise ARGS holds the
// object first, then the call's arguments, then a null, and a method to call is wanted.
value *value_struct_elt(value **argp, value **args, const char *name, int *static_memfuncp,
                        const char *err)
{
  *argp = object_through_pointers(*argp);
  type *t = check_typedef(VALUE_TYPE(*argp));
  if (TYPE_CODE(t) == TYPE_CODE_MEMBER)
    error("not implemented: member type in value_struct_elt");
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    error("Attempt to extract a component of a value that is not a %s.", err);
  if (static_memfuncp)
    *static_memfuncp = 0;

  if (!args) {
    // Without arguments a data member is preferred, and methods are searched only if there is
    // none. In a call the order is the other way round, and a data member is the last resort.
    value *v = lookup_data_member(name, *argp, 0, t, 0);
    if (v)
      return v;
    if (destructor_name_p(name, t))
      error("Cannot get value of destructor");
    v = lookup_method_member(name, argp, nullptr, 0, static_memfuncp, t);
    if (v == method_name_matched)
      error("Cannot take address of a method");
    if (v == nullptr) {
      if (TYPE_NFN_FIELDS(t))
        error("There is no member or method named %s.", name);
      error("There is no member named %s.", name);
    }
    return v;
  }

  if (destructor_name_p(name, t)) {
    // The first entry is the object itself, so a destructor call is valid only if the second ends
    // the list.
    if (args[1] != nullptr)
      error("destructor should not have any argument");
    int m_index, f_index;
    if (get_destructor_fn_field(t, &m_index, &f_index)) {
      value *v = value_fn_field(nullptr, &TYPE_FN_FIELDLIST(t, m_index), f_index, t);
      if (v)
        return v;
    }
    error("could not find destructor function named %s.", name);
  }
  value *v = lookup_method_member(name, argp, args, 0, static_memfuncp, t);
  if (v == method_name_matched)
    error("One of the arguments you tried to pass to %s could not be converted to what the "
          "function wants.",
          name);
  if (v == nullptr) {
    // A data member called as a function (a function pointer in a
    // structure) is no method: it takes no object argument, as a static
    // member function takes none.
    v = lookup_data_member(name, *argp, 0, t, 0);
    if (v != nullptr && static_memfuncp)
      *static_memfuncp = 1;
  }
  if (v == nullptr)
    error("Structure has no component named %s.", name);
  return v;
}

namespace {

// Finds the nearest class that declares METHOD and hands back its whole group of overloads, with
// that class and its offset in the object. The first class with the name ends the search, so a
// derived class's group hides the overloads of its bases. The three out arguments are set only on
// success.
method_field *find_method_list(value **argp, const char *method, int offset, int *num_fns,
                               type **basetype, int *boffset, type *t)
{
  t = check_typedef(t);
  if (!type_code_has_cplus_data(TYPE_CODE(t)))
    return nullptr;
  for (int i = TYPE_NFN_FIELDS(t) - 1; i >= 0; i--) {
    if (strcmp_iw(TYPE_FN_FIELDLIST_NAME(t, i), method) == 0) {
      check_stub_method_group(t, i);
      *num_fns = TYPE_FN_FIELDLIST_LENGTH(t, i);
      *basetype = t;
      *boffset = offset;
      return TYPE_FN_FIELDLIST1(t, i);
    }
  }
  for (int i = TYPE_N_BASECLASSES(t) - 1; i >= 0; i--) {
    int base_offset;
    if (BASETYPE_VIA_VIRTUAL(t, i)) {
      runtime_info *rt = TYPE_RUNTIME_PTR(t);
      if (rt && rt->has_vtable) {
        int skip = 0;
        find_rt_vbase_offset(t, TYPE_BASECLASS(t, i), VALUE_CONTENTS_ALL(*argp),
                             offset + VALUE_EMBEDDED_OFFSET(*argp), &base_offset, &skip);
        // find_rt_vbase_offset makes the count negative when it finds the base; any other number
        // means that the table has no entry for it.
        if (skip >= 0)
          error("Virtual base class offset not found in vtable");
      } else {
        base_offset = virtual_base_offset(t, i, *argp, offset);
      }
    } else {
      base_offset = TYPE_BASECLASS_BITPOS(t, i) / 8;
    }
    method_field *f = find_method_list(argp, method, base_offset + offset, num_fns, basetype,
                                       boffset, TYPE_BASECLASS(t, i));
    if (f)
      return f;
  }
  return nullptr;
}

} // namespace

method_field *value_find_oload_method_list(value **argp, const char *method, int offset,
                                           int *num_fns, type **basetype, int *boffset)
{
  *argp = object_through_pointers(*argp);
  type *t = check_typedef(VALUE_TYPE(*argp));
  if (TYPE_CODE(t) == TYPE_CODE_MEMBER)
    error("Not implemented: member type in value_find_oload_lis");
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    error("Attempt to extract a component of a value that is not a struct or union");
  return find_method_list(argp, method, offset, num_fns, basetype, boffset, t);
}

// Looks for BASETYPE among the entries of the primary bases first, as these share the object's
// table with T. Until it is found, *SKIP_P adds up how many entries those classes take; a value of
// -1 tells every outer call that the offset is in *BOFFSET_P and the search is over.
void find_rt_vbase_offset(type *t, type *basetype, const unsigned char *valaddr, int offset,
                          int *boffset_p, int *skip_p)
{
  runtime_info *rt = TYPE_RUNTIME_PTR(t);
  type *primary = rt ? rt->primary_base : nullptr;
  *boffset_p = 0;
  if (primary) {
    find_rt_vbase_offset(primary, basetype, valaddr, offset, boffset_p, skip_p);
    if (*skip_p < 0)
      return;
  } else {
    *skip_p = 0;
  }
  int index = virtual_base_index_skip_primaries(basetype, t);
  if (index < 0) {
    *skip_p += virtual_base_list_length_skip_primaries(t);
    *boffset_p = 0;
    return;
  }
  // The table pointer is the object's first word, in host order.
  int32_t vtbl;
  memcpy(&vtbl, valaddr + offset, sizeof vtbl);
  // A zero table pointer is met when the program has stopped before the constructor has run, and
  // following it would read from a meaningless address.
  if (vtbl == 0)
    error("Couldn't find virtual table -- object may not be constructed yet.");
  // The entries lie below the table's start, four bytes each. With the table at 0x1000, one entry
  // skipped and index 2, the word is read at 0x1000 - 4 - 8 - 8 = 0xfec.
  CORE_ADDR at = static_cast<CORE_ADDR>(vtbl) - 4 * static_cast<CORE_ADDR>(*skip_p) -
                 4 * static_cast<CORE_ADDR>(index) - 8;
  unsigned char word[4];
  value_read_memory(at, word, 4);
  *boffset_p = static_cast<int>(extract_signed_integer(word, 4));
  *skip_p = -1;
}

// Gives 1 for the class's destructor name and 0 for a name without "~". A "~" followed by any
// other name is an error, not a 0, so callers may treat a 0 as an ordinary member name.
int destructor_name_p(const char *name, const type *t)
{
  if (name[0] != '~')
    return 0;
  const char *dname = type_name_no_tag(t);
  if (dname) {
    // The class's name up to its template arguments: its whole name, or
    // the last component of a qualified one (a class in a namespace or in
    // another class), as a destructor's own name shows it.
    auto names_class = [name](const char *cls) {
      const char *cp = strchr(cls, '<');
      size_t len = cp ? static_cast<size_t>(cp - cls) : strlen(cls);
      return strlen(name + 1) == len && strncmp(cls, name + 1, len) == 0;
    };
    if (names_class(dname))
      return 1;
    // For "std::vector<int>" the prefix is 3 characters long, and the rest after "::" is compared
    // without its template arguments, so "~vector" matches.
    unsigned int prefix = cp_entire_prefix_len(dname);
    if (prefix > 0 && dname[prefix] == ':' && dname[prefix + 1] == ':' &&
        names_class(dname + prefix + 2))
      return 1;
  }
  error("name of destructor must equal name of class");
}

// Answers whether the object has a member called NAME. Pointers are followed in the type only, so
// a bad pointer does not matter here as it would in value_struct_elt.
int check_field(value *arg1, const char *name)
{
  arg1 = coerce_array_and_function(arg1);
  type *t = check_typedef(VALUE_TYPE(arg1));
  while (TYPE_CODE(t) == TYPE_CODE_PTR || TYPE_CODE(t) == TYPE_CODE_REF)
    t = check_typedef(TYPE_TARGET_TYPE(t));
  if (TYPE_CODE(t) == TYPE_CODE_MEMBER)
    error("not implemented: member type in check_field");
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    error("Internal error: `this' is not an aggregate");
  return check_field_in_type(t, name);
}

// Looks at data members, then the destructor, then methods, and then does the same in each base.
// For a type that cannot have methods or bases only the fields count.
int check_field_in_type(type *t, const char *name)
{
  t = check_typedef(t);
  int nbases = type_code_has_cplus_data(TYPE_CODE(t)) ? TYPE_N_BASECLASSES(t) : 0;
  for (int i = TYPE_NFIELDS(t) - 1; i >= nbases; i--)
    if (TYPE_FIELD_NAME(t, i) && strcmp_iw(TYPE_FIELD_NAME(t, i), name) == 0)
      return 1;
  if (!type_code_has_cplus_data(TYPE_CODE(t)))
    return 0;
  // Any name that begins with "~" is settled here, by a result or by the error in
  // destructor_name_p, and never reaches the bases.
  if (destructor_name_p(name, t)) {
    int m_index, f_index;
    return get_destructor_fn_field(t, &m_index, &f_index);
  }
  for (int i = TYPE_NFN_FIELDS(t) - 1; i >= 0; i--)
    if (strcmp_iw(TYPE_FN_FIELDLIST_NAME(t, i), name) == 0)
      return 1;
  for (int i = nbases - 1; i >= 0; i--)
    if (check_field_in_type(TYPE_BASECLASS(t, i), name))
      return 1;
  return 0;
}

/* ---------------------------------------------------------------- */
/* Members named through their class.                               */

namespace {

const block *selected_block(void)
{
  frame_info *frame = value_frames.safe_selected_frame();
  return frame ? value_frames.frame_block(frame) : nullptr;
}

// NAME as a member of the namespace NS: the symbol NS::NAME.
symbol *lookup_namespace_member(const char *ns, const char *name, const block *b)
{
  // The namespace's using directives first (an anonymous namespace inside
  // NS is one): those of the selected block's unit or, where no frame
  // gives a block, of the current source file's.
  const block *scope = b;
  if (scope == nullptr) {
    symtab *st = get_current_source_symtab_and_line().symtab;
    if (st != nullptr && BLOCKVECTOR(st) != nullptr)
      scope = BLOCKVECTOR_BLOCK(BLOCKVECTOR(st), STATIC_BLOCK);
  }
  if (scope != nullptr) {
    symbol *sym = cp_lookup_symbol_namespace(ns, name, nullptr, scope, DOMAIN_VAR, nullptr);
    if (sym != nullptr)
      return sym;
  }
  std::string qualified = std::string(ns) + "::" + name;
  return lookup_symbol(qualified.c_str(), b, DOMAIN_VAR, nullptr, nullptr);
}

// Null means that the name is unknown, and the caller decides whether that is an error. A type's
// name has no value, so it gives an empty value of that type when only the expression's type is
// wanted, and an error otherwise.
value *namespace_member(const char *ns, const char *name, int noside)
{
  const block *b = selected_block();
  symbol *sym = lookup_namespace_member(ns, name, b);
  if (sym == nullptr)
    return nullptr;
  if (SYMBOL_CLASS(sym) == LOC_TYPE_NAME) {
    if (noside == EVAL_MODE_NO_SIDE_EFFECTS)
      return allocate_value(SYMBOL_TYPE(sym));
    error("Cannot look up value of a typedef");
  }
  return value_of_variable(sym, b);
}

} // namespace

// Handles a name qualified by its class, with no object at hand. A static member or non-virtual
// method gives the thing itself. Other members give a reference to a member type whose bits are an
// offset, counted from the start of DOMAIN, the class the search began with. OFFSET carries the
// distance from there to CURTYPE.
value *value_struct_elt_for_reference(type *domain, int offset, type *curtype, const char *name,
                                      type *intype, int noside)
{
  type *t = check_typedef(curtype);
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    error("Internal error: non-aggregate type to value_struct_elt_for_reference");
  int nbases = TYPE_N_BASECLASSES(t);

  for (int i = TYPE_NFIELDS(t) - 1; i >= nbases; i--) {
    const char *t_field_name = TYPE_FIELD_NAME(t, i);
    if (t_field_name == nullptr || strcmp(t_field_name, name) != 0)
      continue;
    if (TYPE_FIELD_STATIC(t, i)) {
      value *v = value_static_field(t, i);
      if (v == nullptr)
        error("static field %s has been optimized out", name);
      return v;
    }
    // The result counts in whole bytes, which cannot express where a bit field starts.
    if (TYPE_FIELD_BITSIZE(t, i))
      error("pointers to bitfield members not allowed");
    // A member at bit 64 of a base that lies at byte 16 gives 16 + 8 = 24.
    return value_from_longest(
        lookup_reference_type(lookup_member_type(TYPE_FIELD_TYPE(t, i), domain)),
        offset + static_cast<LONGEST>(TYPE_FIELD_BITPOS(t, i) / 8));
  }

  if (destructor_name_p(name, t))
    error("member pointers to destructors not implemented yet");

  // A method's type is compared with the function type itself, so pointers around the requested
  // type are removed first.
  while (intype && TYPE_CODE(intype) == TYPE_CODE_PTR)
    intype = TYPE_TARGET_TYPE(intype);

  for (int i = TYPE_NFN_FIELDS(t) - 1; i >= 0; i--) {
    std::string t_field_name = method_group_name(TYPE_FN_FIELDLIST_NAME(t, i));
    if (t_field_name != name)
      continue;
    int len = TYPE_FN_FIELDLIST_LENGTH(t, i);
    method_field *f = TYPE_FN_FIELDLIST1(t, i);
    check_stub_method_group(t, i);
    int j;
    if (intype == nullptr) {
      if (len > 1)
        error("non-unique member `%s' requires type instantiation", name);
      j = 0;
    } else {
      // The types must be the same object, not merely alike. Without a requested type a group with
      // one method is unambiguous and its only entry is used.
      for (j = len - 1; j >= 0; j--)
        if (TYPE_FN_FIELD_TYPE(f, j) == intype)
          break;
      if (j < 0)
        error("no member function matches that type instantiation");
    }
    // A virtual method is described by its table offset added to 0x80000000, so offset 3 gives
    // 0x80000003; ordinary member offsets are produced without that addend.
    if (TYPE_FN_FIELD_VIRTUAL_P(f, j))
      return value_from_longest(
          lookup_reference_type(lookup_member_type(TYPE_FN_FIELD_TYPE(f, j), domain)),
          static_cast<LONGEST>(0x80000000u) + TYPE_FN_FIELD_VOFFSET(f, j));
    symbol *s = lookup_symbol(TYPE_FN_FIELD_PHYSNAME(f, j), nullptr, DOMAIN_VAR, nullptr, nullptr);
    if (s == nullptr)
      return nullptr;
    return read_var_value(s, nullptr);
  }

  for (int i = nbases - 1; i >= 0; i--) {
    int base_offset = BASETYPE_VIA_VIRTUAL(t, i) ? 0 : TYPE_BASECLASS_BITPOS(t, i) / 8;
    value *v = value_struct_elt_for_reference(domain, offset + base_offset, TYPE_BASECLASS(t, i),
                                              name, intype, noside);
    if (v)
      return v;
  }

  // The name may be a member of a namespace named like the class.
  const char *tag = TYPE_TAG_NAME(t) ? TYPE_TAG_NAME(t) : TYPE_NAME(t);
  if (tag)
    return namespace_member(tag, name, noside);
  return nullptr;
}

// The counterpart of namespace_member for callers that need the symbol and not its value. It gives
// null both for a type that is no namespace and for an unknown name.
symbol *namespace_member_symbol(type *ns_type, const char *name)
{
  type *t = check_typedef(ns_type);
  if (TYPE_CODE(t) != TYPE_CODE_NAMESPACE)
    return nullptr;
  return lookup_namespace_member(TYPE_TAG_NAME(t) ? TYPE_TAG_NAME(t) : "", name, selected_block());
}

// An unknown member of a namespace is reported here, while an unknown member of a class may come
// back as null. Callers must have checked that the type is one of the three kinds.
value *value_aggregate_elt(type *curtype, const char *name, int noside)
{
  type *t = check_typedef(curtype);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_STRUCT:
  case TYPE_CODE_UNION:
    return value_struct_elt_for_reference(curtype, 0, curtype, name, nullptr, noside);
  case TYPE_CODE_NAMESPACE: {
    const char *ns = TYPE_TAG_NAME(t) ? TYPE_TAG_NAME(t) : "";
    value *v = namespace_member(ns, name, noside);
    if (v == nullptr)
      error("No symbol \"%s\" in namespace \"%s\".", name, ns);
    return v;
  }
  default: internal_error(__FILE__, __LINE__, "non-aggregate type in value_aggregate_elt");
  }
}

/* ---------------------------------------------------------------- */
/* Overload resolution.                                             */

namespace {

bool word_in(const char *name, const char *word)
{
  return name != nullptr && strstr(name, word) != nullptr;
}

// Whether two integer type names name the same width: "short", then
// "long", then "char" decide; names with none of them match.
int integer_names_match_p(const char *a, const char *b)
{
  for (const char *word : {"short", "long", "char"}) {
    bool in_a = word_in(a, word), in_b = word_in(b, word);
    if (in_a != in_b)
      return 0;
    if (in_a)
      return 1;
  }
  return 1;
}

// Separates types that have the same size but different names or signs. Where int and long are
// equally long, an int given for a long ranks as a promotion and a long given for an int as a
// conversion, so an exact int overload is still preferred.
int rank_equal_length_ints(type *parm, type *arg)
{
  if (TYPE_NOSIGN(parm))
    return TYPE_NOSIGN(arg) ? EXACT_MATCH_BADNESS : INTEGER_CONVERSION_BADNESS;
  if (TYPE_UNSIGNED(parm)) {
    if (!TYPE_UNSIGNED(arg))
      return INTEGER_CONVERSION_BADNESS;
    if (integer_names_match_p(TYPE_NAME(parm), TYPE_NAME(arg)))
      return EXACT_MATCH_BADNESS;
    if (word_in(TYPE_NAME(arg), "int") && word_in(TYPE_NAME(parm), "long"))
      return INTEGER_PROMOTION_BADNESS;
    return INTEGER_CONVERSION_BADNESS;
  }
  if (TYPE_NOSIGN(arg) || TYPE_UNSIGNED(arg))
    return INTEGER_CONVERSION_BADNESS;
  if (integer_names_match_p(TYPE_NAME(parm), TYPE_NAME(arg)))
    return EXACT_MATCH_BADNESS;
  if (word_in(TYPE_NAME(arg), "int") && word_in(TYPE_NAME(parm), "long"))
    return INTEGER_PROMOTION_BADNESS;
  return INTEGER_CONVERSION_BADNESS;
}

// Follows the same idea for characters. A signed character given for an unsigned one ranks as a
// promotion, the reverse as a conversion.
int rank_char_arg(type *parm, type *arg)
{
  if (TYPE_NOSIGN(parm))
    return TYPE_NOSIGN(arg) ? EXACT_MATCH_BADNESS : INTEGER_CONVERSION_BADNESS;
  if (TYPE_UNSIGNED(parm))
    return TYPE_UNSIGNED(arg) ? EXACT_MATCH_BADNESS : INTEGER_PROMOTION_BADNESS;
  if (TYPE_NOSIGN(arg) || TYPE_UNSIGNED(arg))
    return INTEGER_CONVERSION_BADNESS;
  return EXACT_MATCH_BADNESS;
}

bool code_in(int code, std::initializer_list<int> codes)
{
  for (int c : codes)
    if (code == c)
      return true;
  return false;
}

} // namespace

// Says how badly ARG fits PARM: lower is better, and the ranks of several arguments are compared
// one by one in compare_badness. It sees types only, so it cannot tell a literal 0 from other
// integers; rank_function deals with that before it asks here.
int rank_one_type(type *parm, type *arg)
{
  if (parm == arg)
    return EXACT_MATCH_BADNESS;
  if (TYPE_CODE(parm) == TYPE_CODE_TYPEDEF)
    parm = check_typedef(parm);
  if (TYPE_CODE(arg) == TYPE_CODE_TYPEDEF)
    arg = check_typedef(arg);
  // Types from different parts of the debug information can be separate objects for the same
  // class, so equal names count as the same type.
  if (TYPE_NAME(parm) && TYPE_NAME(arg) && strcmp(TYPE_NAME(parm), TYPE_NAME(arg)) == 0)
    return EXACT_MATCH_BADNESS;
  if (parm == arg)
    return EXACT_MATCH_BADNESS;

  // Each reference that is removed adds its cost to the rank of what lies below. When both sides
  // are distinct unnamed references to the same type, the cost is added twice, once in each call.
  if (TYPE_CODE(arg) == TYPE_CODE_REF)
    return rank_one_type(parm, TYPE_TARGET_TYPE(arg)) + REFERENCE_CONVERSION_BADNESS;
  if (TYPE_CODE(parm) == TYPE_CODE_REF)
    return rank_one_type(TYPE_TARGET_TYPE(parm), arg) + REFERENCE_CONVERSION_BADNESS;

  if (overload_debug)
    fprintf_filtered(kiv_stderr, "------ Arg is %s [%d], parm is %s [%d]\n",
                     TYPE_NAME(arg) ? TYPE_NAME(arg) : "", TYPE_CODE(arg),
                     TYPE_NAME(parm) ? TYPE_NAME(parm) : "", TYPE_CODE(parm));

  int acode = TYPE_CODE(arg);
  switch (TYPE_CODE(parm)) {
  case TYPE_CODE_PTR:
    switch (acode) {
    case TYPE_CODE_PTR:
      if (TYPE_CODE(TYPE_TARGET_TYPE(parm)) == TYPE_CODE_VOID)
        return VOID_PTR_CONVERSION_BADNESS;
      // Pointers are ranked by what they point to, so a pointer to a derived class fits a pointer
      // to its base as the classes themselves do. The void pointer is handled first, since it
      // accepts every pointer at one fixed rank.
      return rank_one_type(TYPE_TARGET_TYPE(parm), TYPE_TARGET_TYPE(arg));
    case TYPE_CODE_ARRAY: return rank_one_type(TYPE_TARGET_TYPE(parm), TYPE_TARGET_TYPE(arg));
    case TYPE_CODE_FUNC: return rank_one_type(TYPE_TARGET_TYPE(parm), arg);
    case TYPE_CODE_INT:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_RANGE:
    case TYPE_CODE_BOOL: return INTEGER_CONVERSION_BADNESS;
    default: return INCOMPATIBLE_TYPE_BADNESS;
    }
  case TYPE_CODE_ARRAY:
    if (acode == TYPE_CODE_PTR || acode == TYPE_CODE_ARRAY)
      return rank_one_type(TYPE_TARGET_TYPE(parm), TYPE_TARGET_TYPE(arg));
    return INCOMPATIBLE_TYPE_BADNESS;
  case TYPE_CODE_FUNC:
    if (acode == TYPE_CODE_PTR)
      return rank_one_type(parm, TYPE_TARGET_TYPE(arg));
    return INCOMPATIBLE_TYPE_BADNESS;
  case TYPE_CODE_STRUCT:
    if (acode == TYPE_CODE_STRUCT && is_ancestor(parm, arg))
      return BASE_CONVERSION_BADNESS;
    return INCOMPATIBLE_TYPE_BADNESS;
  case TYPE_CODE_ENUM:
  case TYPE_CODE_RANGE:
    if (code_in(acode, {TYPE_CODE_INT, TYPE_CODE_CHAR, TYPE_CODE_RANGE, TYPE_CODE_BOOL,
                        TYPE_CODE_ENUM, TYPE_CODE_FLT}))
      return INTEGER_CONVERSION_BADNESS;
    return INCOMPATIBLE_TYPE_BADNESS;
  case TYPE_CODE_INT:
    switch (acode) {
    case TYPE_CODE_INT:
      if (TYPE_LENGTH(arg) == TYPE_LENGTH(parm))
        return rank_equal_length_ints(parm, arg);
      if (TYPE_LENGTH(arg) < TYPE_LENGTH(parm))
        return INTEGER_PROMOTION_BADNESS;
      return INTEGER_CONVERSION_BADNESS;
    case TYPE_CODE_ENUM:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_RANGE:
    case TYPE_CODE_BOOL: return INTEGER_PROMOTION_BADNESS;
    case TYPE_CODE_FLT: return INT_FLOAT_CONVERSION_BADNESS;
    case TYPE_CODE_PTR: return NS_POINTER_CONVERSION_BADNESS;
    default: return INCOMPATIBLE_TYPE_BADNESS;
    }
  case TYPE_CODE_FLT:
    if (acode == TYPE_CODE_FLT) {
      if (TYPE_LENGTH(arg) < TYPE_LENGTH(parm))
        return FLOAT_PROMOTION_BADNESS;
      if (TYPE_LENGTH(arg) == TYPE_LENGTH(parm))
        return EXACT_MATCH_BADNESS;
      return INTEGER_CONVERSION_BADNESS;
    }
    if (code_in(acode,
                {TYPE_CODE_INT, TYPE_CODE_BOOL, TYPE_CODE_ENUM, TYPE_CODE_RANGE, TYPE_CODE_CHAR}))
      return INT_FLOAT_CONVERSION_BADNESS;
    return INCOMPATIBLE_TYPE_BADNESS;
  case TYPE_CODE_COMPLEX:
    if (acode == TYPE_CODE_FLT)
      return FLOAT_PROMOTION_BADNESS;
    if (acode == TYPE_CODE_COMPLEX)
      return EXACT_MATCH_BADNESS;
    return INCOMPATIBLE_TYPE_BADNESS;
  case TYPE_CODE_CHAR:
    switch (acode) {
    case TYPE_CODE_RANGE:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_FLT: return INTEGER_CONVERSION_BADNESS;
    case TYPE_CODE_INT:
      if (TYPE_LENGTH(arg) > TYPE_LENGTH(parm))
        return INTEGER_CONVERSION_BADNESS;
      if (TYPE_LENGTH(arg) < TYPE_LENGTH(parm))
        return INTEGER_PROMOTION_BADNESS;
      return rank_char_arg(parm, arg);
    case TYPE_CODE_CHAR: return rank_char_arg(parm, arg);
    default: return INCOMPATIBLE_TYPE_BADNESS;
    }
  case TYPE_CODE_BOOL:
    if (code_in(acode, {TYPE_CODE_INT, TYPE_CODE_CHAR, TYPE_CODE_RANGE, TYPE_CODE_ENUM,
                        TYPE_CODE_FLT, TYPE_CODE_PTR}))
      return BOOLEAN_CONVERSION_BADNESS;
    if (acode == TYPE_CODE_BOOL)
      return EXACT_MATCH_BADNESS;
    return INCOMPATIBLE_TYPE_BADNESS;
  case TYPE_CODE_SET:
    if (acode == TYPE_CODE_SET)
      return rank_one_type(TYPE_FIELD_TYPE(parm, 0), TYPE_FIELD_TYPE(arg, 0));
    return INCOMPATIBLE_TYPE_BADNESS;
  default: return INCOMPATIBLE_TYPE_BADNESS;
  }
}

// The argument values of the overload resolution in progress, beside
// its argument types (null when only the types are known).
static value **overload_arg_values;

// Builds one rank per argument, plus one at index 0 for the number of parameters. Two arguments
// for three parameters put the misfit only in rank[0]; three arguments for two also give rank[3]
// the too-few mark. ARG_VALUES may be null when only types are known. The caller owns the vector
// and releases it with free_badness_vector.
badness_vector *rank_function(type **parms, int nparms, type **args, int nargs,
                              value *const *arg_values)
{
  auto *bv = static_cast<badness_vector *>(xmalloc(sizeof(badness_vector)));
  bv->length = nargs + 1;
  bv->rank = static_cast<int *>(xmalloc(static_cast<size_t>(bv->length) * sizeof(int)));
  bv->rank[0] = nparms == nargs ? 0 : LENGTH_MATCH_BADNESS;
  int i;
  for (i = 1; i <= nargs && i <= nparms; i++)
    bv->rank[i] =
        arg_values != nullptr && integer_taken_for_pointer(parms[i - 1], arg_values[i - 1])
            ? INCOMPATIBLE_TYPE_BADNESS
            : rank_one_type(parms[i - 1], args[i - 1]);
  for (; i <= nargs; i++)
    bv->rank[i] = TOO_FEW_PARAMS_BADNESS;
  return bv;
}

// The ranks are a separate block and must go before the vector that points to them. Null is
// accepted, which the champion searches use for their first candidate.
void free_badness_vector(badness_vector *bv)
{
  if (!bv)
    return;
  xfree(bv->rank);
  xfree(bv);
}

// Gives 0 for equal vectors, 2 if A is better, 3 if B is better, and 1 if they cannot be ordered.
// Ranks 0, 0, 5 against 0, 1, 5 give 2; 0, 0, 5 against 0, 1, 2 give 1, because each is better
// somewhere. Vectors of different lengths also give 1.
int compare_badness(badness_vector *a, badness_vector *b)
{
  if (a->length != b->length)
    return 1;
  bool found_pos = false, found_neg = false;
  for (int i = 0; i < a->length; i++) {
    int tmp = a->rank[i] - b->rank[i];
    if (tmp > 0)
      found_pos = true;
    else if (tmp < 0)
      found_neg = true;
  }
  if (found_pos)
    return found_neg ? 1 : 3;
  return found_neg ? 2 : 0;
}

namespace {

// NARGS counts the object, while the vector of a static method was made without it. Subtracting
// STATIC_OFFSET keeps the loop within the ranks that rank_function filled.
oload_classification classify_oload_match(badness_vector *bv, int nargs, int static_offset)
{
  // A parameter count that differs from the argument count cannot be
  // called: more arguments than parameters also rank 100 each below, and
  // fewer arguments than parameters show only in the length rank.
  if (bv->rank[0] >= LENGTH_MATCH_BADNESS)
    return INCOMPATIBLE;
  for (int ix = 1; ix <= nargs - static_offset; ix++) {
    if (bv->rank[ix] >= 100)
      return INCOMPATIBLE;
    if (bv->rank[ix] >= 10)
      return NON_STANDARD;
  }
  return STANDARD;
}

// The champion among the overloads FNS_PTR (NUM_FNS of them) for the
// argument types ARGS; *OLOAD_CHAMP_BV receives its vector.
int find_oload_champ(type **args, int nargs, method_field *fns_ptr, int num_fns,
                     badness_vector **oload_champ_bv)
{
  int oload_champ = -1;
  int oload_ambiguous = 0;
  *oload_champ_bv = nullptr;
  for (int ix = 0; ix < num_fns; ix++) {
    // A static method has no parameter for the object, so both the types and the values are taken
    // from the second argument on.
    int static_offset = TYPE_FN_FIELD_STATIC_P(fns_ptr, ix) ? 1 : 0;
    type *mtype = TYPE_FN_FIELD_TYPE(fns_ptr, ix);
    int nparms = TYPE_NFIELDS(mtype);
    std::vector<type *> parm_types(static_cast<size_t>(nparms > 0 ? nparms : 1));
    for (int jj = 0; jj < nparms; jj++)
      parm_types[static_cast<size_t>(jj)] = TYPE_FIELD_TYPE(mtype, jj);
    badness_vector *bv = rank_function(
        parm_types.data(), nparms, args + static_offset, nargs - static_offset,
        overload_arg_values != nullptr ? overload_arg_values + static_offset : nullptr);
    bool keep = false;
    if (!*oload_champ_bv) {
      oload_champ = 0;
      keep = true;
    } else {
      switch (compare_badness(bv, *oload_champ_bv)) {
      case 0: oload_ambiguous = 1; break;
      case 1: oload_ambiguous = 2; break;
      case 2:
        oload_ambiguous = 0;
        oload_champ = ix;
        keep = true;
        break;
      default: break;
      }
    }
    if (overload_debug) {
      fprintf_filtered(kiv_stderr, "Overloaded method instance %s, # of parms %d\n",
                       fns_ptr[ix].physname ? fns_ptr[ix].physname : "", nparms);
      for (int jj = 0; jj < nargs - static_offset; jj++)
        fprintf_filtered(kiv_stderr, "...Badness @ %d : %d\n", jj, bv->rank[jj]);
      fprintf_filtered(kiv_stderr, "Overload resolution champion is %d, ambiguous? %d\n",
                       oload_champ, oload_ambiguous);
    }
    // Each vector has one owner: it either becomes the champion's, and the former champion's is
    // released, or it is released itself.
    if (keep) {
      free_badness_vector(*oload_champ_bv);
      *oload_champ_bv = bv;
    } else {
      free_badness_vector(bv);
    }
  }
  return oload_champ;
}

} // namespace

namespace {

// NAME without its parameter list: the text before the "(" matching the
// last ")", without blanks before it; NAME itself when it has none.
std::string without_params(const char *name)
{
  char *stripped = cp_strip_params(name);
  if (stripped == nullptr)
    return name;
  std::string result(stripped);
  xfree(stripped);
  return result;
}

// The components of a qualified name ("a::b<c::d>::f" gives a, b<c::d>,
// f): "::" inside template arguments or parameter lists does not split.
std::vector<std::string> name_components(const std::string &name)
{
  std::vector<std::string> parts;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < name.size(); i++) {
    char c = name[i];
    if (c == '<' || c == '(')
      depth++;
    else if ((c == '>' || c == ')') && depth > 0)
      depth--;
    else if (c == ':' && depth == 0 && i + 1 < name.size() && name[i + 1] == ':') {
      parts.push_back(name.substr(start, i - start));
      i++;
      start = i + 1;
    }
  }
  parts.push_back(name.substr(start));
  return parts;
}

// The function symbols that overload FUNC_NAME in namespace NS (the
// program's global and static scopes, the partial tables that name it read
// in first), each linkage name once.
std::vector<symbol *> function_overloads(const std::string &func_name, const std::string &ns)
{
  std::string qualified = ns.empty() ? func_name : ns + "::" + func_name;
  objfile *objf;
  partial_symtab *pst;
  ALL_NAMED_PSYMTABS(objf, pst)
  {
    QUIT;
    if (pst->readin)
      continue;
    // Both the global and the static names of a partial table are tried. The second loop sees only
    // tables that have been read in, so an overload in an unread file would otherwise be missed.
    if (lookup_partial_symbol(pst, qualified.c_str(), nullptr, 1, DOMAIN_VAR) ||
        lookup_partial_symbol(pst, qualified.c_str(), nullptr, 0, DOMAIN_VAR))
      psymtab_to_symtab(pst);
  }
  std::vector<symbol *> found;
  symtab *st;
  ALL_SYMTABS(objf, st)
  {
    QUIT;
    if (!st->primary)
      continue;
    for (int which : {GLOBAL_BLOCK, STATIC_BLOCK}) {
      const block *b = BLOCKVECTOR_BLOCK(BLOCKVECTOR(st), which);
      dict_iterator iter;
      symbol *sym;
      ALL_BLOCK_SYMBOLS(b, iter, sym)
      {
        if (SYMBOL_TYPE(sym) == nullptr || SYMBOL_DOMAIN(sym) != DOMAIN_VAR)
          continue;
        if (without_params(SYMBOL_NATURAL_NAME(sym)) != qualified)
          continue;
        // The same function can turn up in several symbol tables. A second copy would tie with the
        // first and be counted as an ambiguity.
        bool seen = false;
        for (symbol *other : found)
          if (strcmp(SYMBOL_LINKAGE_NAME(other), SYMBOL_LINKAGE_NAME(sym)) == 0)
            seen = true;
        if (!seen)
          found.push_back(sym);
      }
    }
  }
  return found;
}

// The champion among the function symbols CANDS for the argument types
// ARGS; *CHAMP_BV receives its vector.
int find_function_champ(type **args, int nargs, const std::vector<symbol *> &cands,
                        badness_vector **champ_bv)
{
  int champ = -1, ambiguous = 0;
  *champ_bv = nullptr;
  for (size_t ix = 0; ix < cands.size(); ix++) {
    type *ftype = check_typedef(SYMBOL_TYPE(cands[ix]));
    int nparms = TYPE_NFIELDS(ftype);
    std::vector<type *> parms(static_cast<size_t>(nparms > 0 ? nparms : 1));
    for (int jj = 0; jj < nparms; jj++)
      parms[static_cast<size_t>(jj)] = TYPE_FIELD_TYPE(ftype, jj);
    badness_vector *bv = rank_function(parms.data(), nparms, args, nargs, overload_arg_values);
    bool keep = false;
    if (*champ_bv == nullptr) {
      champ = 0;
      keep = true;
    } else {
      switch (compare_badness(bv, *champ_bv)) {
      case 0: ambiguous = 1; break;
      case 1: ambiguous = 2; break;
      case 2:
        ambiguous = 0;
        champ = static_cast<int>(ix);
        keep = true;
        break;
      default: break;
      }
    }
    if (overload_debug) {
      fprintf_filtered(kiv_stderr, "Overloaded function instance %s # of parms %d\n",
                       SYMBOL_DEMANGLED_NAME(cands[ix]) ? SYMBOL_DEMANGLED_NAME(cands[ix]) : "",
                       nparms);
      for (int jj = 0; jj < nargs; jj++)
        fprintf_filtered(kiv_stderr, "...Badness @ %d : %d\n", jj, bv->rank[jj]);
      fprintf_filtered(kiv_stderr, "Overload resolution champion is %d, ambiguous? %d\n", champ,
                       ambiguous);
    }
    if (keep) {
      free_badness_vector(*champ_bv);
      *champ_bv = bv;
    } else {
      free_badness_vector(bv);
    }
  }
  return champ;
}

// The overload of the function FSYM that fits ARGS, searched from the
// innermost namespace of its name outwards; 0 standard, 10 non-standard.
int find_function_overload(type **arg_types, int nargs, symbol *fsym, symbol **symp)
{
  const char *qualified = fsym ? SYMBOL_DEMANGLED_NAME(fsym) : nullptr;
  if (qualified == nullptr || strchr(qualified, ')') == nullptr) {
    // Not a C++ function: nothing to choose among.
    if (symp)
      *symp = fsym;
    return 0;
  }
  std::vector<std::string> parts = name_components(without_params(qualified));
  std::string func_name = parts.back();
  parts.pop_back();

  symbol *champion = nullptr;
  oload_classification match = INCOMPATIBLE;
  // For a::b::f(int) the scopes tried are "a::b", then "a", then the global one with an empty
  // name. The search ends at the first scope with a standard match.
  for (int level = static_cast<int>(parts.size()); level >= 0; level--) {
    std::string ns;
    for (int i = 0; i < level; i++)
      ns += (i ? "::" : "") + parts[static_cast<size_t>(i)];
    std::vector<symbol *> cands = function_overloads(func_name, ns);
    // The innermost scope is the one FSYM's own name gives, so at least that function must be
    // found there; an empty list means the symbol tables contradict each other. Outer scopes may
    // well have no such function.
    if (cands.empty()) {
      if (level == static_cast<int>(parts.size()))
        internal_error(__FILE__, __LINE__, "new_oload_champ != -1");
      continue;
    }
    badness_vector *bv = nullptr;
    int champ = find_function_champ(arg_types, nargs, cands, &bv);
    oload_classification level_match = classify_oload_match(bv, nargs, 0);
    free_badness_vector(bv);
    // The innermost level's champion stands unless an outer level has a
    // standard match.
    if (champion == nullptr || level_match == STANDARD) {
      champion = cands[static_cast<size_t>(champ)];
      match = level_match;
    }
    if (level_match == STANDARD)
      break;
  }
  if (match == INCOMPATIBLE)
    error("Cannot resolve function %s to any overloaded instance", func_name.c_str());
  if (match == NON_STANDARD)
    warning("Using non-standard conversion to match function %s to supplied arguments",
            func_name.c_str());
  if (symp)
    *symp = champion;
  return match == NON_STANDARD ? 10 : 0;
}

} // namespace

// Chooses the method or function that best fits the argument types. For a method, the object is
// the first argument, and the result goes to VALP; for a function, FSYM gives the name and the
// result goes to SYMP. The result is 0 for a standard match and 10 for one that needs unusual
// conversions, which also gives a warning. No usable overload is an error.
int find_overload_match(type **arg_types, int nargs, const char *name, int method, value **objp,
                        symbol *fsym, value **valp, symbol **symp, int *staticp, value **arg_values)
{
  // The arguments themselves, where given, rule out an integer other
  // than a literal 0 for a pointer parameter.
  struct restore_values {
    value **saved = overload_arg_values;
    ~restore_values() { overload_arg_values = saved; }
  } restore;
  overload_arg_values = arg_values;
  if (!method)
    return find_function_overload(arg_types, nargs, fsym, symp);

  // The search changes a local copy, since it follows pointers down to the object; *OBJP is
  // updated only at the end.
  value *temp = *objp;
  type *obj_type = check_typedef(VALUE_TYPE(temp));
  const char *obj_type_name = TYPE_NAME(obj_type);
  if ((obj_type_name == nullptr || *obj_type_name == '\0') && TYPE_CODE(obj_type) == TYPE_CODE_PTR)
    obj_type_name = TYPE_NAME(TYPE_TARGET_TYPE(obj_type));
  if (obj_type_name == nullptr)
    obj_type_name = "";
  const char *sep = *obj_type_name ? "::" : "";

  int num_fns = 0, boffset = 0;
  type *basetype = nullptr;
  method_field *fns_ptr =
      value_find_oload_method_list(&temp, name, 0, &num_fns, &basetype, &boffset);
  if (!fns_ptr || !num_fns)
    error("Couldn't find method %s%s%s", obj_type_name, sep, name);
  if (TYPE_DOMAIN_TYPE(fns_ptr[0].type) == nullptr)
    internal_error(__FILE__, __LINE__, "TYPE_DOMAIN_TYPE (fns_ptr[0].type) != NULL");

  badness_vector *champ_bv = nullptr;
  int champ = find_oload_champ(arg_types, nargs, fns_ptr, num_fns, &champ_bv);
  int static_offset = TYPE_FN_FIELD_STATIC_P(fns_ptr, champ) ? 1 : 0;
  oload_classification match = classify_oload_match(champ_bv, nargs, static_offset);
  free_badness_vector(champ_bv);
  if (match == INCOMPATIBLE)
    error("Cannot resolve method %s%s%s to any overloaded instance", obj_type_name, sep, name);
  if (match == NON_STANDARD)
    warning("Using non-standard conversion to match method %s%s%s to supplied arguments",
            obj_type_name, sep, name);

  if (staticp)
    *staticp = static_offset;
  value *fn;
  if (TYPE_FN_FIELD_VIRTUAL_P(fns_ptr, champ)) {
    fn = value_virtual_fn_field(&temp, fns_ptr, champ, basetype, boffset);
  } else {
    // value_fn_field wants a named group, so the bare array of overloads is wrapped in a temporary
    // one with no name.
    method_fieldlist list = {nullptr, num_fns, fns_ptr};
    fn = value_fn_field(&temp, &list, champ, basetype);
  }
  if (valp)
    *valp = fn;

  if (objp) {
    // A caller that passed a pointer gets a pointer back.
    if (TYPE_CODE(check_typedef(VALUE_TYPE(*objp))) == TYPE_CODE_PTR &&
        TYPE_CODE(check_typedef(VALUE_TYPE(temp))) != TYPE_CODE_PTR)
      temp = value_addr(temp);
    *objp = temp;
  }
  return match == NON_STANDARD ? 10 : 0;
}

// Makes the flag overload_resolution available to the user under the set and show commands.
void _initialize_valops(void)
{
  add_setshow_boolean_cmd("overload-resolution", class_support, &overload_resolution,
                          "Set overload resolution in evaluating C++ functions.",
                          "Show overload resolution in evaluating C++ functions.", nullptr, nullptr,
                          nullptr, nullptr, &setlist, &showlist);
}
