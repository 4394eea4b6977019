// Variables and registers as values: target-order integers and addresses,
// and the values of registers and symbols.

#include "debugger/symbols/values/findvar.h"

#include "debugger/symbols/overlay.h"

#include <cstring>
#include <string>
#include <vector>

#include "debugger/symbols/block.h"
#include "debugger/symbols/readers/dwarf2/dwarf2loc.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/valops.h"

namespace {

// Chooses the byte walk for the extract and store functions below. The current architecture is
// asked on every call, so a switch of architecture takes effect at once.
bool big_endian(void)
{
  return kivarch_byte_order(current_kivarch) == KIVARCH_BIG_ENDIAN;
}

// Where the frame code has not installed its slots there is no frame.
frame_info *no_frame(void)
{
  return nullptr;
}

frame_id no_frame_id(frame_info *)
{
  return null_frame_id;
}

frame_info *no_frame_by_id(frame_id)
{
  return nullptr;
}

void no_select_frame(frame_info *)
{
}

void no_reinit(void)
{
}

// Shared failure for the slots that have no harmless answer to give. Since error does not return,
// no_frame_register_read and no_user_reg can end without a return statement.
[[noreturn]] void no_registers(void)
{
  error("No registers.");
}

void no_frame_register(frame_info *, int, int *, int *, CORE_ADDR *, int *, void *)
{
  no_registers();
}

// -1 marks the register as unavailable, which value_of_register and value_from_register turn into
// a null value.
int no_register_cached(int)
{
  return -1;
}

int no_frame_register_read(frame_info *, int, void *)
{
  no_registers();
}

void no_put_frame_register(frame_info *, int, const void *)
{
  no_registers();
}

// Zero matters for arguments: read_var_value takes a zero argument base as "no address" and
// returns null instead of reading memory near zero.
CORE_ADDR no_frame_address(frame_info *)
{
  return 0;
}

const block *no_frame_block(frame_info *)
{
  return nullptr;
}

frame_info *no_block_frame(const block *)
{
  return nullptr;
}

value *no_user_reg(int, frame_info *)
{
  no_registers();
}

} // namespace

// Filled by position, so the entries must keep the order of the members of value_frame_hooks.
// Swapping two slots of one type, such as the argument and local address slots, would still
// compile. no_reinit serves both the frame cache reset and the final notice of register writes, as
// neither has work to do without frames.
value_frame_hooks value_frames = {
    no_frame,
    no_frame,
    no_frame_id,
    no_frame_by_id,
    no_select_frame,
    no_reinit,
    no_frame_register,
    no_register_cached,
    no_frame_register_read,
    no_put_frame_register,
    no_frame_address,
    no_frame_address,
    no_frame_block,
    no_block_frame,
    no_user_reg,
    no_reinit,
};

/* ---------------------------------------------------------------- */
/* Target-order integers.                                           */

LONGEST extract_signed_integer(const void *addr, int len)
{
  const unsigned char *p = static_cast<const unsigned char *>(addr);
  if (len > 8)
    error("That operation is not available on integers of more than %d bytes.", 8);
  // Must come before the sign test: with a length of zero, p[len - 1] would read the byte before
  // the buffer.
  if (len <= 0)
    return 0;
  ULONGEST retval;
  if (big_endian()) {
    // Starting from all ones when the top byte has its sign bit set makes a short number come out
    // sign-extended, as each step shifts the fill up by 8 bits. The 2 bytes ff fe give -2, while
    // 00 fe starts from 0 and gives 254.
    retval = (p[0] & 0x80) ? ~static_cast<ULONGEST>(0) : 0;
    for (int i = 0; i < len; i++)
      retval = (retval << 8) | p[i];
  } else {
    // In little-endian order the sign is in the last byte and the walk runs backwards from it, so
    // fe ff is the same -2.
    retval = (p[len - 1] & 0x80) ? ~static_cast<ULONGEST>(0) : 0;
    for (int i = len - 1; i >= 0; i--)
      retval = (retval << 8) | p[i];
  }
  return static_cast<LONGEST>(retval);
}

ULONGEST extract_unsigned_integer(const void *addr, int len)
{
  const unsigned char *p = static_cast<const unsigned char *>(addr);
  if (len > 8)
    error("That operation is not available on integers of more than %d bytes.", 8);
  // Without a sign fill, short numbers are zero-extended: ff fe read big-endian is 65534. A length
  // of zero enters neither loop and gives 0.
  ULONGEST retval = 0;
  if (big_endian())
    for (int i = 0; i < len; i++)
      retval = (retval << 8) | p[i];
  else
    for (int i = len - 1; i >= 0; i--)
      retval = (retval << 8) | p[i];
  return retval;
}

// Accepts a number wider than 8 bytes as long as its excess high bytes are zero. Of 10 bytes, the
// two most significant are dropped when both are zero and the other 8 are read; otherwise the
// result is 0 and *pval keeps its old contents.
int extract_long_unsigned_integer(const void *addr, int orig_len, LONGEST *pval)
{
  const unsigned char *first = static_cast<const unsigned char *>(addr);
  int len = orig_len;
  if (len <= 8) {
    *pval = static_cast<LONGEST>(extract_unsigned_integer(first, len));
    return 1;
  }
  if (big_endian()) {
    // Skip leading zeros while more than 8 bytes remain.
    while (len > 8 && *first == 0) {
      first++;
      len--;
    }
  } else {
    // Ignore trailing (most significant) zeros while more than 8 remain.
    while (len > 8 && first[len - 1] == 0)
      len--;
  }
  if (len > 8)
    return 0;
  *pval = static_cast<LONGEST>(extract_unsigned_integer(first, len));
  return 1;
}

// Writes the low LEN bytes without a range check, so 0x1234 stored in 1 byte leaves 34. In 10
// bytes, -2 gets fe, seven bytes ff from the value and two more from the fill, and so stays -2.
void store_signed_integer(void *addr, int len, LONGEST val)
{
  unsigned char *p = static_cast<unsigned char *>(addr);
  ULONGEST v = static_cast<ULONGEST>(val);
  unsigned char fill = val < 0 ? 0xff : 0;
  for (int i = 0; i < len; i++) {
    // i counts from the least significant byte and idx is where that byte lives: for i = 0 in 4
    // bytes, index 3 in big-endian order and 0 in little-endian order.
    int idx = big_endian() ? len - 1 - i : i;
    // The fill takes over after 8 bytes because shifting a 64-bit number by 64 or more is
    // undefined.
    p[idx] = i < 8 ? static_cast<unsigned char>(v >> (8 * i)) : fill;
  }
}

void store_unsigned_integer(void *addr, int len, ULONGEST val)
{
  unsigned char *p = static_cast<unsigned char *>(addr);
  for (int i = 0; i < len; i++) {
    int idx = big_endian() ? len - 1 - i : i;
    p[idx] = i < 8 ? static_cast<unsigned char>(val >> (8 * i)) : 0;
  }
}

// The type code is tested on T as given, without check_typedef, so a caller holding a typedef has
// to resolve it first, as read_var_value does for labels.
CORE_ADDR extract_typed_address(const void *buf, type *t)
{
  if (TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_REF)
    internal_error(__FILE__, __LINE__, "extract_typed_address: type is not a pointer or reference");
  return kivarch_pointer_to_address(current_kivarch, t, buf);
}

void store_typed_address(void *buf, type *t, CORE_ADDR addr)
{
  if (TYPE_CODE(t) != TYPE_CODE_PTR && TYPE_CODE(t) != TYPE_CODE_REF)
    internal_error(__FILE__, __LINE__, "store_typed_address: type is not a pointer or reference");
  kivarch_address_to_pointer(current_kivarch, t, buf, addr);
}

CORE_ADDR unsigned_pointer_to_address(type *t, const void *buf)
{
  return static_cast<CORE_ADDR>(extract_unsigned_integer(buf, TYPE_LENGTH(t)));
}

CORE_ADDR signed_pointer_to_address(type *t, const void *buf)
{
  return static_cast<CORE_ADDR>(extract_signed_integer(buf, TYPE_LENGTH(t)));
}

void unsigned_address_to_pointer(type *t, void *buf, CORE_ADDR addr)
{
  store_unsigned_integer(buf, TYPE_LENGTH(t), addr);
}

void address_to_signed_pointer(type *t, void *buf, CORE_ADDR addr)
{
  store_signed_integer(buf, TYPE_LENGTH(t), static_cast<int32_t>(addr));
}

/* ---------------------------------------------------------------- */
/* Registers as values.                                             */

namespace {

int register_size(int regnum)
{
  return TYPE_LENGTH(check_typedef(kivarch_register_type(current_kivarch, regnum)));
}

// The register's name for a message, or its number where it has none.
std::string register_label(int regnum)
{
  const char *name = kivarch_register_name(current_kivarch, regnum);
  if (name != nullptr && *name != '\0')
    return std::string("$") + name;
  return "number " + std::to_string(regnum);
}

} // namespace

value *value_of_register(int regnum, frame_info *frame)
{
  kivarch *arch = current_kivarch;
  // Numbers past the raw and pseudo registers are user registers, so they are handed on before
  // register_size asks the architecture for a type.
  if (regnum >= kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch))
    return value_frames.value_of_user_reg(regnum, frame);

  int optim, realnum, lval;
  CORE_ADDR addr;
  int size = register_size(regnum);
  // At least one byte is allocated so that there is a buffer to pass even for a register type of
  // length 0.
  std::vector<unsigned char> raw(static_cast<size_t>(size > 0 ? size : 1));
  value_frames.frame_register(frame, regnum, &optim, &lval, &addr, &realnum, raw.data());
  if (value_frames.register_cached(regnum) < 0)
    return nullptr;

  value *reg_val = allocate_value(kivarch_register_type(arch, regnum));
  memcpy(VALUE_CONTENTS_RAW(reg_val), raw.data(), static_cast<size_t>(size));
  // The place is the one the frame code reported: a register that was saved on the stack is
  // described as memory at addr, while regnum stays the number asked for.
  reg_val->lval = lval;
  reg_val->location.address = addr;
  reg_val->regnum = static_cast<short>(regnum);
  reg_val->optimized_out = optim ? 1 : 0;
  reg_val->frame_id = value_frames.get_frame_id(frame);
  return reg_val;
}

// Reads a value of type T that starts in register REGNUM and may run on into the registers after
// it. A zero-length type is tied to the register without a read, and a type with a special
// register form is converted by the architecture. Anything else is gathered piece by piece, and
// where the pieces were found decides the kind of lvalue. Null means that a register was
// unavailable.
value *value_from_register(type *t, int regnum, frame_info *frame)
{
  kivarch *arch = current_kivarch;
  value *v = allocate_value(t);
  type *rt = check_typedef(t);
  int len = TYPE_LENGTH(rt);

  if (len == 0) {
    v->lval = LVAL_REGISTER;
    v->location.address = static_cast<CORE_ADDR>(regnum);
    v->regnum = static_cast<short>(regnum);
    return v;
  }

  if (kivarch_convert_register_p(arch, regnum, rt)) {
    kivarch_register_to_value(arch, frame, regnum, rt, VALUE_CONTENTS_RAW(v));
    v->lval = LVAL_REGISTER_IN_FRAME;
    v->frame_id = value_frames.get_frame_id(frame);
    v->location.regnum = regnum;
    return v;
  }

  // Gather consecutive registers until the value's length is covered.
  std::vector<unsigned char> buf;
  // mem_tracking stays set while the pieces found in memory follow one another without a gap,
  // last_addr being the address just past the previous piece. Two 4-byte registers saved at 0x1000
  // and 0x1004 keep it set; at 0x1000 and 0x1010 they clear it.
  int optimized = 0, mem_stor = 0, reg_stor = 0, mem_tracking = 1;
  CORE_ADDR last_addr = 0, first_addr = 0;
  int first_realnum = regnum;
  int first_size = register_size(regnum);
  // A value longer than the registers from REGNUM to the last one (a
  // damaged type in a register) is read no further than that register.
  const int nregs = kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch);
  for (int local_regnum = regnum; static_cast<int>(buf.size()) < len; local_regnum++) {
    if (local_regnum >= nregs)
      error("A value of %d bytes does not fit in the registers from %s on.", len,
            register_label(regnum).c_str());
    int optim, lval, realnum;
    CORE_ADDR addr;
    int size = register_size(local_regnum);
    // A register of no size ends the gathering, and what is still uncovered is filled with zeros
    // after the loop.
    if (size <= 0)
      break;
    size_t at = buf.size();
    buf.resize(at + static_cast<size_t>(size));
    value_frames.frame_register(frame, local_regnum, &optim, &lval, &addr, &realnum,
                                buf.data() + at);
    if (value_frames.register_cached(local_regnum) < 0)
      return nullptr;
    optimized += optim;
    if (lval == LVAL_REGISTER)
      reg_stor++;
    else if (lval == LVAL_MEMORY) {
      mem_stor++;
      mem_tracking = mem_tracking && (local_regnum == regnum || addr == last_addr);
    }
    last_addr = addr + static_cast<CORE_ADDR>(size);
    if (local_regnum == regnum) {
      first_addr = addr;
      first_realnum = realnum;
    }
  }
  if (static_cast<int>(buf.size()) < len)
    buf.resize(static_cast<size_t>(len), 0);

  // One address can describe the value only when it lies in a single run of memory. Pieces split
  // between registers and memory, or scattered in memory, are named by frame and register number
  // instead, from which the place of each can be worked out again.
  if ((reg_stor && mem_stor) || (mem_stor && !mem_tracking)) {
    v->lval = LVAL_REGISTER_IN_FRAME;
    v->frame_id = value_frames.get_frame_id(frame);
    v->location.regnum = regnum;
  } else if (mem_stor) {
    v->lval = LVAL_MEMORY;
    v->location.address = first_addr;
  } else if (reg_stor) {
    v->lval = LVAL_REGISTER;
    v->location.address = first_addr;
    v->regnum = static_cast<short>(first_realnum);
  } else {
    // The frame computes the register (the stack pointer of a caller is
    // its frame's address): nothing holds it that the value could name.
    error("Register %s is not stored anywhere in this frame.", register_label(regnum).c_str());
  }
  v->optimized_out = optimized ? 1 : 0;

  // In big-endian order a short value sits in the last bytes of its register: 2 bytes in a 4-byte
  // register start at offset 2. In little-endian order it starts at 0.
  int offset = 0;
  if (big_endian() && len < first_size)
    offset = first_size - len;
  v->offset = offset;
  memcpy(VALUE_CONTENTS_RAW(v), buf.data() + offset, static_cast<size_t>(len));
  return v;
}

/* ---------------------------------------------------------------- */
/* Symbols as values.                                               */

namespace {

// A symbol's address as the program sees it: with overlay debugging, an
// overlay that is not mapped is read at its load address.
CORE_ADDR overlay_mapped(CORE_ADDR addr, kox_section *section)
{
  return symbol_overlayed_address(addr, section);
}

// Names the place and leaves the contents unread. The lazy mark is also how locate_var_value
// recognises a value whose address it can give.
void lazy_memory(value *v, CORE_ADDR addr)
{
  v->location.address = addr;
  v->lval = LVAL_MEMORY;
  v->lazy = 1;
}

} // namespace

// Has to agree with read_var_value: a class that answers 0 here must be readable there with a null
// frame. Classes not listed, thread-local storage among them, answer 1.
int symbol_read_needs_frame(symbol *sym)
{
  switch (SYMBOL_CLASS(sym)) {
  case LOC_COMPUTED_LOCATION:
  case LOC_COMPUTED_ARGUMENT:
    // The symbol's own location functions know; without them, assume the
    // worst.
    if (SYMBOL_OPS(sym) == nullptr || SYMBOL_OPS(sym)->read_needs_frame == nullptr)
      return 1;
    return SYMBOL_OPS(sym)->read_needs_frame(sym);
  case LOC_UNDEFINED:
  case LOC_CONSTANT:
  case LOC_STATIC:
  case LOC_TYPE_NAME:
  case LOC_CODE_LABEL:
  case LOC_FUNCTION_BLOCK:
  case LOC_CONST_BYTES:
  case LOC_UNRESOLVED:
  case LOC_OPTIMIZED_AWAY:
  case LOC_INDIRECT_STATIC: return 0;
  default: return 1;
  }
}

// Turns a symbol into a value according to its class. Variables in memory come back lazy, with
// only the pointers that lead to them read now; constants and registers are filled in at once.
// Null means that a needed frame, address or location function is missing, while a symbol that
// cannot have a value is an error.
value *read_var_value(symbol *var, frame_info *frame)
{
  type *t = SYMBOL_TYPE(var);
  value *v = allocate_value(t);
  v->lval = LVAL_MEMORY;
  v->section = SYMBOL_KOX_SECTION(var);
  // The selected frame stands in for a missing one but may be null too, which is why the
  // frame-based classes test again.
  if (frame == nullptr)
    frame = value_frames.safe_selected_frame();
  int len = TYPE_LENGTH(check_typedef(t));

  switch (SYMBOL_CLASS(var)) {
  case LOC_CONSTANT:
    store_signed_integer(VALUE_CONTENTS_RAW(v), len, SYMBOL_VALUE(var));
    v->lval = LVAL_NONE;
    return v;
  case LOC_CODE_LABEL:
    store_typed_address(VALUE_CONTENTS_RAW(v), check_typedef(t),
                        overlay_mapped(SYMBOL_VALUE_ADDRESS(var), SYMBOL_KOX_SECTION(var)));
    v->lval = LVAL_NONE;
    return v;
  case LOC_CONST_BYTES:
    memcpy(VALUE_CONTENTS_RAW(v), SYMBOL_VALUE_BYTES(var), static_cast<size_t>(len));
    v->lval = LVAL_NONE;
    return v;
  case LOC_STATIC:
    lazy_memory(v, overlay_mapped(SYMBOL_VALUE_ADDRESS(var), SYMBOL_KOX_SECTION(var)));
    return v;
  case LOC_INDIRECT_STATIC: {
    // The symbol's address is that of a cell holding the variable's own address, which the dynamic
    // loader fills in, so the cell is read only once there is a running program.
    if (!value_target.has_execution())
      error("Attempt to access variable defined in different shared object or load module "
            "when\naddresses have not been bound by the dynamic loader. Try again when "
            "executable is running.");
    value *ptr = value_at(lookup_pointer_type(t), SYMBOL_VALUE_ADDRESS(var), nullptr);
    lazy_memory(v, value_as_address(ptr));
    return v;
  }
  case LOC_ARGUMENT:
  case LOC_REF_ARG: {
    if (frame == nullptr)
      return nullptr;
    CORE_ADDR base = value_frames.frame_args_address(frame);
    if (base == 0)
      return nullptr;
    CORE_ADDR addr = base + static_cast<CORE_ADDR>(SYMBOL_VALUE(var));
    // The slot of a LOC_REF_ARG holds a pointer to the object. With base 0x2000 and offset 8, the
    // pointer at 0x2008 is read now and what it points to becomes the lazy value.
    if (SYMBOL_CLASS(var) == LOC_REF_ARG) {
      value *ref = value_at(lookup_pointer_type(t), addr, nullptr);
      addr = value_as_address(ref);
    }
    lazy_memory(v, addr);
    return v;
  }
  case LOC_LOCAL:
  case LOC_FRAME_ARGUMENT:
    if (frame == nullptr)
      return nullptr;
    lazy_memory(v, value_frames.frame_locals_address(frame) +
                       static_cast<CORE_ADDR>(SYMBOL_VALUE(var)));
    return v;
  case LOC_BASEREG:
  case LOC_BASEREG_ARGUMENT:
  case LOC_THREAD_LOCAL_STATIC: {
    if (frame == nullptr)
      return nullptr;
    value *regval = value_from_register(lookup_pointer_type(t), SYMBOL_BASEREG(var), frame);
    if (regval == nullptr)
      error("Value of base register not available.");
    lazy_memory(v, value_as_address(regval) + static_cast<CORE_ADDR>(SYMBOL_VALUE(var)));
    return v;
  }
  case LOC_TYPE_NAME: error("Cannot look up value of a typedef");
  case LOC_FUNCTION_BLOCK:
    // A damaged file's function may have been read without its code.
    if (SYMBOL_BLOCK_VALUE(var) == nullptr)
      error("Function \"%s\" has no code.", SYMBOL_PRINT_NAME(var));
    // The value is not marked lazy, so locate_var_value has to test for a function type besides
    // testing for laziness.
    v->location.address =
        overlay_mapped(BLOCK_START(SYMBOL_BLOCK_VALUE(var)), SYMBOL_KOX_SECTION(var));
    return v;
  case LOC_IN_REGISTER:
  case LOC_REG_ARGUMENT:
  case LOC_REGPARM_ADDR: {
    if (frame == nullptr)
      return nullptr;
    int regno = static_cast<int>(SYMBOL_VALUE(var));
    // LOC_REGPARM_ADDR keeps the argument's address in the register. The other two classes keep
    // the value itself there, so value_from_register's result is returned in place of V.
    if (SYMBOL_CLASS(var) == LOC_REGPARM_ADDR) {
      value *regval = value_from_register(lookup_pointer_type(t), regno, frame);
      if (regval == nullptr)
        error("Value of register variable not available.");
      lazy_memory(v, value_as_address(regval));
      return v;
    }
    value *regval = value_from_register(t, regno, frame);
    if (regval == nullptr)
      error("Value of register variable not available.");
    return regval;
  }
  case LOC_COMPUTED_LOCATION:
  case LOC_COMPUTED_ARGUMENT:
    if (frame == nullptr && symbol_read_needs_frame(var))
      return nullptr;
    if (SYMBOL_OPS(var) == nullptr || SYMBOL_OPS(var)->read_variable == nullptr)
      return nullptr;
    return SYMBOL_OPS(var)->read_variable(var, frame);
  case LOC_UNRESOLVED: {
    minimal_symbol *msym = lookup_minimal_symbol(SYMBOL_LINKAGE_NAME(var), nullptr, nullptr);
    if (msym == nullptr)
      return nullptr;
    lazy_memory(v, overlay_mapped(SYMBOL_VALUE_ADDRESS(msym), SYMBOL_KOX_SECTION(msym)));
    return v;
  }
  case LOC_OPTIMIZED_AWAY:
    v->lval = LVAL_NONE;
    v->optimized_out = 1;
    return v;
  default: break;
  }
  error("Cannot look up value of a botched symbol.");
}

// Gets the address without fetching the variable: read_var_value finds the place, and address plus
// offset becomes the pointer. A value that is neither lazy nor a function ends in an error, which
// names the register where there is one.
value *locate_var_value(symbol *var, frame_info *frame)
{
  value *lazy_value = read_var_value(var, frame);
  if (lazy_value == nullptr)
    error("Address of \"%s\" is unknown.", SYMBOL_PRINT_NAME(var));
  type *t = SYMBOL_TYPE(var);
  if (VALUE_LAZY(lazy_value) || TYPE_CODE(t) == TYPE_CODE_FUNC) {
    CORE_ADDR addr = VALUE_ADDRESS(lazy_value) + static_cast<CORE_ADDR>(VALUE_OFFSET(lazy_value));
    value *val = value_from_pointer(lookup_pointer_type(t), addr);
    val->section = lazy_value->section;
    return val;
  }
  switch (VALUE_LVAL(lazy_value)) {
  case LVAL_REGISTER: {
    const char *name = kivarch_register_name(current_kivarch, VALUE_REGNO(lazy_value));
    if (name == nullptr || *name == '\0')
      internal_error(__FILE__, __LINE__, "locate_var_value: register without a name");
    error("Address requested for identifier \"%s\" which is in register $%s",
          SYMBOL_PRINT_NAME(var), name);
  }
  case LVAL_REGISTER_IN_FRAME: {
    const char *name = kivarch_register_name(current_kivarch, VALUE_FRAME_REGNUM(lazy_value));
    if (name == nullptr || *name == '\0')
      internal_error(__FILE__, __LINE__, "locate_var_value: register without a name");
    error("Address requested for identifier \"%s\" which is in frame register $%s",
          SYMBOL_PRINT_NAME(var), name);
  }
  default: error("Can't take address of \"%s\" which isn't an lvalue.", SYMBOL_PRINT_NAME(var));
  }
}
