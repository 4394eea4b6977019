// The Fortran value printer: logicals as .TRUE./.FALSE., complex values as
// (re,im), character strings with their run-time length and arrays of up
// to seven dimensions as nested parenthesised lists in storage order.
// Also the readers of array bounds that live in the selected frame, and
// "info common".

#include "debugger/symbols/lang/fortran/f-lang.h"

#include <cstring>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/symbols/block.h"
#include "debugger/symbols/expr/eval.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/dwarf2/dwarf2loc.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/types/typeprint.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/valprint.h"
#include "debugger/symbols/values/values.h"

// The deepest array this printer lays out.
enum { MAX_FORTRAN_DIMS = 7 };

// What a bound is when it cannot be read.
enum { DEFAULT_LOWER_BOUND = -999999, DEFAULT_UPPER_BOUND = 999999 };

/* ---------------------------------------------------------------- */
/* Bounds.                                                          */

// The base of the selected frame, which the stack bound kinds count
// from; false when there is no frame.
static bool selected_frame_base(CORE_ADDR *base)
{
  frame_info *frame = value_frames.safe_selected_frame();
  if (frame == nullptr)
    return false;
  frame_id id = value_frames.get_frame_id(frame);
  // A frame id can lack a stack address. *base is written only on the path that returns true, so a
  // caller must not read it after false.
  if (!id.stack_addr_p)
    return false;
  *base = id.stack_addr;
  return true;
}

// Bounds in the program are taken as four-byte signed integers, so a lower bound of -5 keeps its
// sign.
static int read_int32(CORE_ADDR addr)
{
  unsigned char buf[4];
  value_read_memory(addr, buf, 4);
  return (int)extract_signed_integer(buf, 4);
}

// The bound of KIND whose range-type field holds OFFSET, into *BOUND.
static int read_stack_bound(int kind, int offset, int default_value, int *bound)
{
  CORE_ADDR base;
  // The default goes into *bound, but the status is what counts: f77_compute_length and
  // f77_fill_offset_table both raise an error on BOUND_FETCH_ERROR and lay nothing out from the
  // default.
  if (!selected_frame_base(&base)) {
    *bound = default_value;
    return BOUND_FETCH_ERROR;
  }
  // Offsets may be negative. The unsigned cast wraps and the sum wraps back, so base 0x1000 with
  // offset -8 gives 0xff8.
  CORE_ADDR addr = base + (CORE_ADDR)offset;
  // For this kind the stack slot holds the address of the bound, not the bound, so one more read
  // is needed. A bound kept by value skips this and is read straight from the slot.
  if (kind == BOUND_BY_REF_ON_STACK) {
    unsigned char buf[8];
    type *ptr = builtin_type_void_data_ptr;
    value_read_memory(addr, buf, TYPE_LENGTH(ptr));
    addr = extract_typed_address(buf, ptr);
  }
  *bound = read_int32(addr);
  return BOUND_FETCH_OK;
}

// Field 0 of the range type describes the lower bound, and its bit position has two meanings: for
// BOUND_SIMPLE it is the bound itself, for the stack kinds it is the offset that read_stack_bound
// adds to the frame base. The bound kind must therefore be tested before the number is used.
int f77_get_dynamic_lowerbound(type *t, int *lower_bound)
{
  type *range = TYPE_INDEX_TYPE(t);
  switch (TYPE_ARRAY_LOWER_BOUND_TYPE(t)) {
  case BOUND_SIMPLE: *lower_bound = TYPE_FIELD_BITPOS(range, 0); return BOUND_FETCH_OK;
  case BOUND_BY_VALUE_ON_STACK:
  case BOUND_BY_REF_ON_STACK:
    return read_stack_bound(TYPE_ARRAY_LOWER_BOUND_TYPE(t), TYPE_FIELD_BITPOS(range, 0),
                            DEFAULT_LOWER_BOUND, lower_bound);
  case BOUND_CANNOT_BE_DETERMINED: error("Lower bound may not be '*' in F77");
  default: error("??? unhandled dynamic array bound type ???");
  }
}

// The twin of f77_get_dynamic_lowerbound, working on field 1 of the range type. It differs in the
// undetermined kind, which is an error for a lower bound but legal here.
int f77_get_dynamic_upperbound(type *t, int *upper_bound)
{
  type *range = TYPE_INDEX_TYPE(t);
  switch (TYPE_ARRAY_UPPER_BOUND_TYPE(t)) {
  case BOUND_SIMPLE: *upper_bound = TYPE_FIELD_BITPOS(range, 1); return BOUND_FETCH_OK;
  case BOUND_BY_VALUE_ON_STACK:
  case BOUND_BY_REF_ON_STACK:
    return read_stack_bound(TYPE_ARRAY_UPPER_BOUND_TYPE(t), TYPE_FIELD_BITPOS(range, 1),
                            DEFAULT_UPPER_BOUND, upper_bound);
  // The upper bound is made equal to the lower one, so upper - lower + 1 comes to 1 whatever the
  // lower bound is; a lower bound of 5 gives 5:5.
  case BOUND_CANNOT_BE_DETERMINED:
    // An assumed-size array: show one element.
    f77_get_dynamic_lowerbound(t, upper_bound);
    return BOUND_FETCH_OK;
  default: error("??? unhandled dynamic array bound type ???");
  }
}

// The most bytes an array laid out from run-time bounds may cover: the
// printer reads them all before printing, and a bound read from a frame
// that does not hold one can be anything.
static const LONGEST max_fortran_object_bytes = 64 * 1024 * 1024;

// Sets the length of array or string type T from its current bounds.
static void f77_compute_length(type *t)
{
  // Nested levels are sized first, because the outer length is a multiple of TYPE_LENGTH(element).
  // With 4-byte elements, inner bounds 1:3 give 12 bytes and outer bounds 1:4 then give 48. The
  // result is stored in the type itself, so a caller that needs the earlier length must save it
  // before the call.
  type *element = TYPE_TARGET_TYPE(t);
  if (element != nullptr &&
      (TYPE_CODE(element) == TYPE_CODE_ARRAY || TYPE_CODE(element) == TYPE_CODE_STRING))
    f77_compute_length(element);
  int lower = 0, upper = 0;
  if (f77_get_dynamic_lowerbound(t, &lower) == BOUND_FETCH_ERROR)
    error("Cannot obtain valid array lower bound");
  if (f77_get_dynamic_upperbound(t, &upper) == BOUND_FETCH_ERROR)
    error("Cannot obtain valid array upper bound");
  // Without an element type each position counts as one byte. The typedef is resolved so that the
  // length is that of the underlying type.
  LONGEST element_length = element != nullptr ? TYPE_LENGTH(check_typedef(element)) : 1;
  // Widened before the subtraction, since bounds such as -1:2147483647 overflow an int. Bounds 1:0
  // give a count of 0, and 5:1 gives -3, which is clamped to 0: an empty array, not an error.
  LONGEST count = (LONGEST)upper - lower + 1;
  if (count < 0)
    count = 0;
  // The count is at most 2^32 and the element length fits an int, so the product fits a 64-bit
  // LONGEST. The limit test that follows must come before the narrowing store into TYPE_LENGTH.
  LONGEST length = count * element_length;
  if (length > max_fortran_object_bytes)
    error("Array bounds %d:%d describe %lld bytes; refusing to read more than %lld.", lower, upper,
          (long long)length, (long long)max_fortran_object_bytes);
  TYPE_LENGTH(t) = (int)length;
}

/* ---------------------------------------------------------------- */
/* Arrays.                                                          */

// Byte stride and element count of each dimension of the array being
// printed; index 1 is the outermost.
struct f77_dim {
  // Bytes from one element of this dimension to the next, which is the whole size of the level
  // nested inside it.
  int stride;
  // Zero when the upper bound lies below the lower one; f77_print_level then prints nothing for
  // this dimension.
  int count;
};
// One table serves all array prints: f77_print_array has it refilled before f77_print_level reads
// it. Slot 0 is unused, hence the extra entry.
static f77_dim f77_array_offset_tbl[MAX_FORTRAN_DIMS + 1];

// Works in two passes: going inwards it records the counts, then it comes back outwards to derive
// the strides, because an outer stride depends on the count and stride inside it. It sets no limit
// on the depth itself; f77_print_array checks the number of dimensions before calling it.
static void f77_fill_offset_table(type *t, ui_file *stream)
{
  type *level = t;
  int k = 1;
  // The string test matters only for the outermost type. Further in, the break below stops at
  // whatever is not an array, so in an array of strings the string is the element and not one more
  // dimension.
  while (TYPE_CODE(level) == TYPE_CODE_ARRAY || TYPE_CODE(level) == TYPE_CODE_STRING) {
    // f_val_print has already written the opening parenthesis, so this note appears inside it,
    // ahead of the elements.
    if (TYPE_ARRAY_UPPER_BOUND_TYPE(level) == BOUND_CANNOT_BE_DETERMINED)
      fputs_filtered("<assumed size array> ", stream);
    int upper = 0, lower = 0;
    if (f77_get_dynamic_upperbound(level, &upper) == BOUND_FETCH_ERROR)
      error("Cannot obtain dynamic upper bound");
    if (f77_get_dynamic_lowerbound(level, &lower) == BOUND_FETCH_ERROR)
      error("Cannot obtain dynamic lower bound");
    LONGEST count = (LONGEST)upper - lower + 1;
    f77_array_offset_tbl[k].count = count < 0 ? 0 : (int)count;
    level = check_typedef(TYPE_TARGET_TYPE(level));
    k++;
    if (TYPE_CODE(level) != TYPE_CODE_ARRAY)
      break;
  }
  // The innermost level steps by one element, each outer one by the
  // size of the level inside it.
  int eltlen = TYPE_LENGTH(level);
  // k has moved one past the last level recorded, and level is now the element type.
  int ndims = k - 1;
  f77_array_offset_tbl[ndims].stride = eltlen;
  // With 4-byte elements, an inner count of 3 and an outer count of 4, the inner stride is 4 and
  // the outer stride 3 * 4 = 12. An inner count of 0 makes the strides outside it 0 as well.
  for (int i = ndims - 1; i >= 1; i--) {
    LONGEST stride =
        (LONGEST)f77_array_offset_tbl[i + 1].stride * f77_array_offset_tbl[i + 1].count;
    // Checked at each step because the stride is stored as an int and is a factor of the next one
    // out.
    if (stride > max_fortran_object_bytes)
      error("Array too large to print.");
    f77_array_offset_tbl[i].stride = (int)stride;
  }
}

// Recurses from dimension nss = 1 down to ndimensions, where the elements are printed. All levels
// share one counter through elts, so print_max limits the array as a whole and not each row. Two
// rows of three integers, with the outer parentheses from f_val_print, come out as (( 1, 2, 3) (
// 4, 5, 6) ).
static void f77_print_level(int nss, int ndimensions, type *t, const unsigned char *valaddr,
                            CORE_ADDR address, ui_file *stream, int format, int deref_ref,
                            int recurse, int pretty, unsigned int *elts)
{
  const f77_dim &dim = f77_array_offset_tbl[nss];
  if (nss != ndimensions) {
    // Declared outside the loop because its final value tells whether rows were left unprinted.
    int i;
    for (i = 0; i < dim.count && *elts < print_max; i++) {
      fputs_filtered("( ", stream);
      f77_print_level(nss + 1, ndimensions, TYPE_TARGET_TYPE(t), valaddr + (LONGEST)i * dim.stride,
                      address + (CORE_ADDR)i * dim.stride, stream, format, deref_ref, recurse,
                      pretty, elts);
      fputs_filtered(") ", stream);
    }
    // With print_max at 2, the 2 by 3 example prints (( 1, 2, ...) ...): the inner level marks the
    // cut row and this line marks the missing second row.
    if (*elts >= print_max && i < dim.count)
      fputs_filtered("...", stream);
    return;
  }
  for (int i = 0; i < dim.count && *elts < print_max; i++) {
    // The contents pointer and the program address advance by the same amount, so the element
    // printer can tell where the element lives. The embedded offset is 0 because both have already
    // been moved.
    val_print(TYPE_TARGET_TYPE(t), valaddr + (LONGEST)i * dim.stride, 0,
              address + (CORE_ADDR)i * dim.stride, stream, format, deref_ref, recurse, pretty);
    if (i != dim.count - 1)
      fputs_filtered(", ", stream);
    ++*elts;
    // Tested after the increment, so the dots appear once, at the element that reaches the limit.
    // If that element ends its row, none are printed here and an outer level adds them if rows
    // remain.
    if (*elts == print_max && i != dim.count - 1)
      fputs_filtered("...", stream);
  }
}

static void f77_print_array(type *t, const unsigned char *valaddr, CORE_ADDR address,
                            ui_file *stream, int format, int deref_ref, int recurse, int pretty)
{
  int ndimensions = calc_f77_array_dims(t);
  // This must come before f77_fill_offset_table, which writes one slot of the fixed table for each
  // level it meets.
  if (ndimensions > MAX_FORTRAN_DIMS || ndimensions < 0)
    error("Type node corrupt! F77 arrays cannot have %d subscripts (%d Max)", ndimensions,
          MAX_FORTRAN_DIMS);
  f77_fill_offset_table(t, stream);
  // Bounds read at run time may describe more than the contents the value
  // was fetched with: the elements then come from the program's memory.
  LONGEST total = (LONGEST)f77_array_offset_tbl[1].stride * f77_array_offset_tbl[1].count;
  // Declared outside the block below because valaddr may point into it until the printing is done.
  std::vector<unsigned char> fetched;
  // If the type says 40 bytes but the current bounds describe 80, all 80 are read again from
  // address. When the bounds describe fewer bytes, the contents already at hand are enough.
  if (total > TYPE_LENGTH(t)) {
    // The table fill limits the strides but not the outermost stride times its count, so the total
    // is tested here before memory is reserved.
    if (total > max_fortran_object_bytes)
      error("Array too large to print.");
    // Address 0 is taken to mean that the value has no place in memory to read the elements from.
    if (address == 0)
      error("Cannot obtain the elements of an array whose bounds changed.");
    fetched.resize((size_t)total);
    value_read_memory(address, fetched.data(), (int)total);
    valaddr = fetched.data();
  }
  unsigned int elts = 0;
  f77_print_level(1, ndimensions, t, valaddr, address, stream, format, deref_ref, recurse, pretty,
                  &elts);
}

/* ---------------------------------------------------------------- */
/* Values.                                                          */

// The type a logical of LENGTH bytes is read as.
static type *logical_of_length(int length)
{
  // A length without a case, such as 8, ends in the error, so f_val_print prints nothing for that
  // logical.
  switch (length) {
  case 1: return builtin_type_f_logical_s1;
  case 2: return builtin_type_f_logical_s2;
  case 4: return builtin_type_f_logical;
  default: error("Logicals of length %d bytes not supported", length);
  }
}

// Prints one value by the code of its type and returns 0, except for a character pointer, which
// returns what val_print_string reports. Arrays and references come back through val_print for
// their parts. A type code without a case, such as a struct, raises an error.
int f_val_print(type *t, const unsigned char *valaddr, int embedded_offset, CORE_ADDR address,
                ui_file *stream, int format, int deref_ref, int recurse, int pretty)
{
  valaddr += embedded_offset;
  address += embedded_offset;
  // Kept so that the function case can print the type as it was declared, with its typedef name.
  type *original = t;
  t = check_typedef(t);
  switch (TYPE_CODE(t)) {
  case TYPE_CODE_STRING: {
    // Saved first because f77_compute_length overwrites TYPE_LENGTH(t). If 10 bytes were fetched
    // and the current length is 20, all 20 are read from address; if it is 6, only the first 6 of
    // the fetched bytes are printed.
    int fetched_length = TYPE_LENGTH(t);
    f77_compute_length(t);
    // A length read at run time beyond what was fetched: the characters
    // come from the program's memory.
    std::vector<unsigned char> chars;
    if (TYPE_LENGTH(t) > fetched_length) {
      if (address == 0)
        error("Cannot obtain the characters of a string whose length changed.");
      chars.resize((size_t)TYPE_LENGTH(t));
      value_read_memory(address, chars.data(), TYPE_LENGTH(t));
      valaddr = chars.data();
    }
    current_language->printstr(stream, valaddr, TYPE_LENGTH(t), 1, 0);
    break;
  }

  case TYPE_CODE_ARRAY:
    fputs_filtered("(", stream);
    f77_print_array(t, valaddr, address, stream, format, deref_ref, recurse, pretty);
    fputs_filtered(")", stream);
    break;

  case TYPE_CODE_PTR: {
    // Format 's' is let through: it hides the numeric address further down and leaves just the
    // string.
    if (format && format != 's') {
      print_scalar_formatted(valaddr, t, format, 0, stream);
      break;
    }
    CORE_ADDR addr = unpack_pointer(t, valaddr);
    type *target = check_typedef(TYPE_TARGET_TYPE(t));
    // A pointer to a function is shown as a code address, whatever addressprint says.
    if (TYPE_CODE(target) == TYPE_CODE_FUNC) {
      print_address_demangle(addr, stream, demangle);
      return 0;
    }
    if (addressprint && format != 's')
      print_address_numeric(addr, 1, stream);
    // A pointer to characters shows the string it points to.
    if (TYPE_LENGTH(target) == 1 && TYPE_CODE(target) == TYPE_CODE_INT && addr != 0) {
      int printed = val_print_string(addr, -1, 1, stream);
      kiv_flush(stream);
      return printed;
    }
    break;
  }

  case TYPE_CODE_FUNC:
    if (format) {
      print_scalar_formatted(valaddr, t, format, 0, stream);
      break;
    }
    fputs_filtered("{", stream);
    type_print(original, "", stream, -1);
    fputs_filtered("} ", stream);
    print_address_demangle(address, stream, demangle);
    break;

  case TYPE_CODE_INT: {
    // An explicit format wins over the output_format setting, and 0 means none was given. Logicals
    // follow the same rule, while the pointer, function and floating cases look at format alone.
    int fmt = format ? format : output_format;
    if (fmt) {
      print_scalar_formatted(valaddr, t, fmt, 0, stream);
      break;
    }
    val_print_type_code_int(t, valaddr, stream);
    // A one-byte integer is also a character.
    if (TYPE_LENGTH(t) == 1) {
      fputs_filtered(" ", stream);
      current_language->printchar((int)unpack_long(t, valaddr), stream);
    }
    break;
  }

  case TYPE_CODE_FLT:
    if (format)
      print_scalar_formatted(valaddr, t, format, 0, stream);
    else
      print_floating(valaddr, t, stream);
    break;

  case TYPE_CODE_BOOL: {
    int fmt = format ? format : output_format;
    if (fmt) {
      print_scalar_formatted(valaddr, t, fmt, 0, stream);
      break;
    }
    // The logical is read through the Fortran type of the same size, so a typedef or an unusual
    // declared type does not change how 0 and 1 are recognised.
    type *as = logical_of_length(TYPE_LENGTH(t));
    LONGEST val = unpack_long(as, valaddr);
    if (val == 0)
      fputs_filtered(".FALSE.", stream);
    else if (val == 1)
      fputs_filtered(".TRUE.", stream);
    else
      // Any other value is printed as a number.
      val_print_type_code_int(as, valaddr, stream);
    break;
  }

  case TYPE_CODE_VOID: fputs_filtered("VOID", stream); break;
  case TYPE_CODE_RANGE: fputs_filtered("<range type>", stream); break;
  case TYPE_CODE_ERROR: fputs_filtered("<error type>", stream); break;
  case TYPE_CODE_UNDEF: fputs_filtered("<incomplete type>", stream); break;

  case TYPE_CODE_COMPLEX: {
    type *part;
    // The length covers both parts, so 8 bytes means two 4-byte reals. The imaginary part starts
    // TYPE_LENGTH(part) bytes after the real one.
    switch (TYPE_LENGTH(t)) {
    case 8: part = builtin_type_f_real; break;
    case 16: part = builtin_type_f_real_s8; break;
    case 32: part = builtin_type_f_real_s16; break;
    default: error("Cannot print out complex*%d variables", TYPE_LENGTH(t));
    }
    fputs_filtered("(", stream);
    print_floating(valaddr, part, stream);
    fputs_filtered(",", stream);
    print_floating(valaddr + TYPE_LENGTH(part), part, stream);
    fputs_filtered(")", stream);
    break;
  }

  case TYPE_CODE_REF: {
    // The colon is written only if a value follows, so with deref_ref off the output is just the @
    // and the address.
    if (addressprint) {
      CORE_ADDR addr = extract_typed_address(valaddr, t);
      fputs_filtered("@", stream);
      print_address_numeric(addr, 1, stream);
      if (deref_ref)
        fputs_filtered(": ", stream);
    }
    if (deref_ref) {
      type *target = TYPE_TARGET_TYPE(t);
      // An undefined target has no layout to read, so it is replaced by question marks before any
      // memory is touched.
      if (TYPE_CODE(target) == TYPE_CODE_UNDEF) {
        fputs_filtered("???", stream);
        break;
      }
      // The bytes of the reference are unpacked as a pointer to the target type, and the value
      // found there is printed with the same options, so a reference inside it is followed too.
      value *deref =
          value_at(target, unpack_pointer(lookup_pointer_type(target), valaddr), nullptr);
      val_print(VALUE_TYPE(deref), VALUE_CONTENTS(deref), 0, VALUE_ADDRESS(deref), stream, format,
                deref_ref, recurse, pretty);
    }
    break;
  }

  default: error("Invalid F77 type code %d in symbol table.", TYPE_CODE(t));
  }
  kiv_flush(stream);
  return 0;
}

/* ---------------------------------------------------------------- */
/* info common.                                                     */

// The linkage name of the function the selected frame runs, or null.
static const char *selected_function_name(frame_info *frame)
{
  // Either hook may be absent. Without the first there is no function symbol; without the second
  // the minimal symbol lookup is made with pc 0.
  symbol *func = dwarf2_loc_target.get_frame_function != nullptr
                     ? dwarf2_loc_target.get_frame_function(frame)
                     : nullptr;
  CORE_ADDR pc =
      dwarf2_loc_target.get_frame_pc != nullptr ? dwarf2_loc_target.get_frame_pc(frame) : 0;
  minimal_symbol *msymbol = lookup_minimal_symbol_by_pc(pc);
  if (func == nullptr)
    return msymbol != nullptr ? SYMBOL_LINKAGE_NAME(msymbol) : nullptr;
  // A minimal symbol inside the function's block names the code more
  // closely (an entry point of its own).
  if (msymbol != nullptr && SYMBOL_VALUE_ADDRESS(msymbol) > BLOCK_START(SYMBOL_BLOCK_VALUE(func)))
    return SYMBOL_LINKAGE_NAME(msymbol);
  // With a block starting at 0x1000, a minimal symbol at 0x1040 has already supplied the name
  // above; one at exactly 0x1000 fails the greater-than test and the function symbol's own name is
  // used.
  return SYMBOL_LINKAGE_NAME(func);
}

static void f77_list_common_blocks(const char *funname)
{
  // The heading is printed even when no function is known; the list under it is then empty.
  printf_filtered("All COMMON blocks visible at this level:\n\n");
  if (funname == nullptr)
    return;
  objfile *objf;
  ALL_OBJFILES(objf)
  for (saved_f77_common *c = f77_objfile_common_list(objf); c != nullptr; c = c->next)
    if (strcmp(c->owning_function, funname) == 0)
      printf_filtered("%s\n", c->name);
}

static void f77_info_common_command(char *comname, int)
{
  frame_info *frame = value_frames.safe_selected_frame();
  if (frame == nullptr)
    error("No frame selected");
  // May be null. The listing then stops after its heading, and a search by name is skipped and
  // reported with an empty function name.
  const char *funname = selected_function_name(frame);

  if (comname == nullptr || *comname == '\0') {
    f77_list_common_blocks(funname);
    return;
  }

  saved_f77_common *the_common =
      funname != nullptr ? find_common_for_function(comname, funname) : nullptr;
  if (the_common == nullptr) {
    printf_filtered("Cannot locate the common block %s in function '%s'\n", comname,
                    funname != nullptr ? funname : "");
    return;
  }
  // The blank block is stored under F77_BLANK_COMMON_NAME, so that name has to be given as the
  // argument to see it.
  if (strcmp(comname, F77_BLANK_COMMON_NAME) == 0)
    printf_filtered("Contents of blank COMMON block:\n");
  else
    printf_filtered("Contents of F77 COMMON block '%s':\n", comname);
  printf_filtered("\n");
  for (common_entry *e = the_common->entries; e != nullptr; e = e->next) {
    printf_filtered("%s = ", SYMBOL_LINKAGE_NAME(e->symbol));
    // Each member is read in the selected frame, the same one that supplied the function name.
    print_variable_value(e->symbol, frame, kiv_stdout);
    printf_filtered("\n");
  }
}

void _initialize_f_valprint(void)
{
  add_info("common", f77_info_common_command,
           "Print out the values contained in a Fortran COMMON block.");
  // xdb_commands is looked at once, when this runs, so changing it later neither adds nor removes
  // lc.
  if (xdb_commands)
    add_com("lc", class_info, f77_info_common_command,
            "Print out the values contained in a Fortran COMMON block.");
}
