// Ada packed arrays and bit fields.  A packed array's type is named with
// the marker "___XP" and the component size in bits; its real shape is the
// type of a companion symbol named by the text before the marker.  Values
// are extracted from any bit position (also for packed record components)
// and bit-field lvalues are assigned.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/symbols/lang/ada/ada-lang.h"
#include "debugger/symbols/types/kivtypes.h"
#include "debugger/symbols/values/valops.h"
#include "debugger/symbols/values/values.h"

// Element sizes beyond this many bits are not a packed encoding.
static const long max_packed_bits = 64;

// Bit numbering follows the byte order of the current architecture, which is looked up on each
// call instead of cached, so extraction and copying follow a change of target.
int ada_big_endian_bits(void)
{
  return kivarch_byte_order(current_kivarch) == KIVARCH_BIG_ENDIAN;
}

// Looks for the marker in the name of the type beneath any array descriptor; a null or unnamed
// type simply answers 0.
int ada_is_packed_array_type(struct type *type)
{
  if (type == nullptr)
    return 0;
  type = ada_descriptor_base(type);
  const char *name = ada_type_name(type);
  return type != nullptr && name != nullptr && strstr(name, "___XP") != nullptr;
}

// An array of TYPE's shape whose elements are *ELT_BITS bits wide.
static struct type *bit_sized_array_type(struct type *type, long *elt_bits, int depth)
{
  type = ada_check_typedef(type);
  if (type == nullptr || TYPE_CODE(type) != TYPE_CODE_ARRAY || depth > 64)
    return type;
  struct type *new_type = alloc_type(TYPE_OBJFILE(type));
  struct type *new_elt = bit_sized_array_type(TYPE_TARGET_TYPE(type), elt_bits, depth + 1);
  create_array_type(new_type, new_elt, TYPE_FIELD_TYPE(type, 0));
  TYPE_FIELD_BITSIZE(new_type, 0) = (unsigned)*elt_bits;
  TYPE_NAME(new_type) = const_cast<char *>(ada_type_name(type));
  LONGEST low, high;
  // An index type with unknown bounds is treated as holding a single element.
  if (get_discrete_bounds(TYPE_FIELD_TYPE(type, 0), &low, &high) < 0)
    low = high = 0;
  // An empty dimension has no bits, so the enclosing level records a component size of 0, which
  // value_subscript_packed refuses to index.
  if (high < low) {
    *elt_bits = 0;
    TYPE_LENGTH(new_type) = 0;
  } else {
    // Counts beyond what a value may hold are refused here, not by a
    // length that wrapped round.
    unsigned long long bits = (unsigned long long)*elt_bits * (unsigned long long)(high - low + 1);
    if (bits / 8 > (unsigned long long)varsize_limit * 8 || bits > (1ULL << 40))
      error("object size is larger than varsize-limit");
    *elt_bits = (long)bits;
    // Only the length is rounded up to whole bytes, 30 bits taking 4; *elt_bits keeps the exact
    // count, so rows stay packed with no padding between them.
    TYPE_LENGTH(new_type) = (int)((bits + 7) / 8);
  }
  TYPE_FLAGS(new_type) |= TYPE_FLAG_FIXED_INSTANCE;
  return new_type;
}

// Splits the type name at the marker. For a name such as "arr___XP5", the shape comes from the
// symbol "arr" and the component size is 5 bits. Returns null without a warning when the marker is
// absent, and null with a warning when the companion or the size is unusable, so callers must test
// the result.
struct type *ada_decode_packed_type(struct type *type)
{
  type = ada_descriptor_base(type);
  const char *raw_name = ada_type_name(ada_check_typedef(type));
  const char *tail = raw_name != nullptr ? strstr(raw_name, "___XP") : nullptr;
  if (tail == nullptr)
    return nullptr;
  std::string name(raw_name, (size_t)(tail - raw_name));
  struct symbol *sym = ada_plain_lookup(name.c_str(), ada_selected_block(), DOMAIN_VAR);
  if (sym == nullptr || SYMBOL_TYPE(sym) == nullptr) {
    ada_warning_limited("could not find bounds information on packed array");
    return nullptr;
  }
  struct type *shadow = ada_check_typedef(SYMBOL_TYPE(sym));
  if (TYPE_CODE(shadow) != TYPE_CODE_ARRAY) {
    ada_warning_limited("could not understand bounds information on packed array");
    return nullptr;
  }
  long bits;
  // The marker is five characters long, so the digits start at tail + 5. Text after the digits is
  // ignored by sscanf.
  if (sscanf(tail + 5, "%ld", &bits) != 1 || bits <= 0 || bits > max_packed_bits) {
    ada_warning_limited("could not understand bit size information on packed array");
    return nullptr;
  }
  return bit_sized_array_type(shadow, &bits, 0);
}

// Follows references and one level of pointer, then gives the value its decoded array type. Unlike
// ada_decode_packed_type, it raises an error when the type can't be decoded.
struct value *ada_decode_packed_value(struct value *arr)
{
  arr = ada_deref_reference(arr);
  if (TYPE_CODE(ada_check_typedef(VALUE_TYPE(arr))) == TYPE_CODE_PTR)
    arr = ada_value_ind(arr);
  struct type *type = ada_decode_packed_type(VALUE_TYPE(arr));
  if (type == nullptr)
    error("can't unpack array");
  // A big-endian modular value keeps its significant bits at the low-order end, so the first
  // component is not at bit 0 and the bits must be extracted first. With a modulus of 1024 in a
  // 2-byte type, bit_size is 10 and bit_pos is 6, giving byte 0, bit 6.
  if (ada_big_endian_bits() && ada_is_modular_type(VALUE_TYPE(arr))) {
    ULONGEST mod = ada_modulus(VALUE_TYPE(arr)) - 1;
    int bit_size = 0;
    while (mod > 0) {
      bit_size++;
      mod >>= 1;
    }
    int bit_pos = 8 * TYPE_LENGTH(VALUE_TYPE(arr)) - bit_size;
    arr = ada_value_primitive_packed_val(arr, nullptr, bit_pos / 8, bit_pos % 8, bit_size, type);
  }
  return ada_value_with_type(arr, type);
}

// Walks one dimension per index and adds up a single bit offset, which works because each level's
// bit size is the exact size of what lies below it. With rows of 15 bits, components of 5 bits and
// zero-based indexes (1, 2), the offset is 15 + 10 = 25, so the component is read from byte 3, bit
// 1.
static struct value *value_subscript_packed(struct value *arr, int arity, struct value **ind)
{
  struct type *elt_type = ada_check_typedef(VALUE_TYPE(arr));
  long elt_total_bit_offset = 0;
  int elt_bits = 0;
  for (int i = 0; i < arity; i++) {
    if (TYPE_CODE(elt_type) != TYPE_CODE_ARRAY || TYPE_FIELD_BITSIZE(elt_type, 0) == 0)
      error("attempt to do packed indexing of something other than a packed array");
    LONGEST lowerbound, upperbound;
    if (get_discrete_bounds(TYPE_FIELD_TYPE(elt_type, 0), &lowerbound, &upperbound) < 0) {
      ada_warning_limited("don't know bounds of array");
      lowerbound = upperbound = 0;
    }
    LONGEST idx = ada_pos_value(ind[i]);
    if (idx < lowerbound || idx > upperbound)
      ada_warning_limited("packed array index %ld out of bounds", (long)idx);
    elt_bits = (int)TYPE_FIELD_BITSIZE(elt_type, 0);
    elt_total_bit_offset += (long)(idx - lowerbound) * elt_bits;
    elt_type = ada_check_typedef(TYPE_TARGET_TYPE(elt_type));
  }
  struct value *v = ada_value_primitive_packed_val(
      arr, nullptr, elt_total_bit_offset / 8, (int)(elt_total_bit_offset % 8), elt_bits, elt_type);
  return v;
}

struct value *ada_packed_subscript(struct value *arr, int arity, struct value **ind)
{
  return value_subscript_packed(arr, arity, ind);
}

// Decides whether an extracted field is sign-extended. A range counts as signed when its low
// bound, held as the bit position of field 0, is below zero: -4 .. 3 is extended with its sign and
// 0 .. 7 with zeros.
static int has_negatives(struct type *type)
{
  switch (TYPE_CODE(type)) {
  case TYPE_CODE_INT: return !TYPE_UNSIGNED(type);
  case TYPE_CODE_RANGE: return TYPE_FIELD_BITPOS(type, 0) < 0;
  default: return 0;
  }
}

// Extracts BIT_SIZE bits that start BIT_OFFSET bits into the byte at OFFSET, reading from VALADDR
// when OBJ is null and from OBJ otherwise. The callers here reduce BIT_OFFSET modulo 8 and put
// whole bytes into OFFSET. A result taken from OBJ also records its bit position and size, which
// ada_assign_value needs to store back into the field.
struct value *ada_value_primitive_packed_val(struct value *obj, const unsigned char *valaddr,
                                             long offset, int bit_offset, int bit_size,
                                             struct type *type)
{
  type = ada_check_typedef(type);
  if (bit_size < 0 || bit_size > 8 * 65536 || bit_offset < 0)
    error("invalid bit field of %d bits at bit %d", bit_size, bit_offset);
  // Counts every byte the field touches, not just its size: 5 bits at bit 6 span 2 bytes.
  int len = (bit_size + bit_offset + 7) / 8;
  int big_endian = ada_big_endian_bits();
  struct value *v;
  std::vector<unsigned char> fetched;
  const unsigned char *bytes;

  if (obj == nullptr) {
    v = allocate_value(type);
    bytes = valaddr + offset;
  } else if (VALUE_LAZY(obj)) {
    CORE_ADDR addr = VALUE_ADDRESS(obj) + VALUE_OFFSET(obj) + (CORE_ADDR)offset;
    v = value_at_lazy(type, addr, nullptr);
    // Only the bytes covering the field are read from the target, so a large lazy array is not
    // fetched to get one component.
    fetched.resize((size_t)len);
    value_read_memory(addr, fetched.data(), len);
    bytes = fetched.data();
  } else {
    v = allocate_value(type);
    bytes = VALUE_CONTENTS(obj) + offset;
  }

  if (obj != nullptr) {
    VALUE_LVAL(v) =
        VALUE_LVAL(obj) == LVAL_INTERNALVAR ? LVAL_INTERNALVAR_COMPONENT : VALUE_LVAL(obj);
    if (VALUE_LVAL(obj) == LVAL_INTERNALVAR || VALUE_LVAL(obj) == LVAL_INTERNALVAR_COMPONENT)
      VALUE_INTERNALVAR(v) = VALUE_INTERNALVAR(obj);
    else
      VALUE_ADDRESS(v) = VALUE_ADDRESS(obj) + VALUE_OFFSET(obj) + (CORE_ADDR)offset;
    VALUE_BITPOS(v) = bit_offset + VALUE_BITPOS(obj);
    VALUE_BITSIZE(v) = bit_size;
    // Two positions below 8 add up to at most 14, so one carry into the next byte is enough.
    if (VALUE_BITPOS(v) >= 8) {
      VALUE_ADDRESS(v) += 1;
      VALUE_BITPOS(v) -= 8;
    }
  } else {
    VALUE_BITSIZE(v) = bit_size;
  }
  VALUE_LAZY(v) = 0;
  unsigned char *unpacked = VALUE_CONTENTS_RAW(v);
  int type_len = TYPE_LENGTH(type);
  // Clearing comes before the zero-size return, so an empty field yields a value of all zeros.
  memset(unpacked, 0, (size_t)type_len);
  if (bit_size == 0)
    return v;

  int src_idx, unpacked_idx, unpacked_bytes_left, src_bytes_left = len, delta;
  unsigned long accum = 0;
  int accum_size, unused_right;
  unsigned char sign = 0;
  int srcbits_left = bit_size;

  // Either way the loop below runs from the least significant source byte to the most significant.
  // On big-endian targets that means backwards from the last byte, and the sign is the field's
  // first bit.
  if (big_endian) {
    src_idx = len - 1;
    if (has_negatives(type) && ((bytes[0] << bit_offset) & (1 << 7)) != 0)
      sign = 0xff;
    // Bits to the right of the field in its last byte: 5 bits at bit 1 leave 2.
    unused_right = (8 - (bit_size + bit_offset) % 8) % 8;
    switch (TYPE_CODE(type)) {
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_UNION:
    case TYPE_CODE_STRUCT:
      // Aggregates are padded at the low-order end, so a 12-bit one starts with 4 zero bits
      // already in the accumulator. Scalars start empty and fill from the last byte of the type,
      // which right-justifies them.
      accum_size = (8 - bit_size % 8) % 8;
      unpacked_idx = len - 1;
      break;
    default:
      accum_size = 0;
      unpacked_idx = type_len - 1;
      break;
    }
    delta = -1;
  } else {
    int sign_bit_offset = (bit_size + bit_offset - 1) % 8;
    src_idx = unpacked_idx = 0;
    unused_right = bit_offset;
    accum_size = 0;
    if (has_negatives(type) && (bytes[len - 1] & (1 << sign_bit_offset)))
      sign = 0xff;
    delta = 1;
  }
  // Bytes outside the value's own length are never written.
  unpacked_bytes_left = type_len;

  // Little-endian example: 5 bits at bit 6 of the bytes C0 05, signed, into one byte. The first
  // pass takes 3 from the top two bits, the second takes 5 from the low three, giving 10111 in
  // binary; with the sign filled in above, the stored byte is F7, or -9.
  while (src_bytes_left > 0) {
    unsigned int unusedLS = (unsigned)unused_right;
    unsigned int mask = srcbits_left >= 8  ? 0xffu
                        : srcbits_left > 0 ? (1u << srcbits_left) - 1
                                           : 0u;
    // Bits above the end of the field belong to a neighbour; the mask drops them and the sign
    // takes their place.
    unsigned int sign_fill = sign & ~mask & 0xff;
    accum |= (((bytes[src_idx] >> unusedLS) & mask) | sign_fill) << accum_size;
    accum_size += 8 - (int)unusedLS;
    if (accum_size >= 8) {
      if (unpacked_idx >= 0 && unpacked_idx < type_len && unpacked_bytes_left > 0) {
        unpacked[unpacked_idx] = (unsigned char)(accum & 0xff);
        unpacked_bytes_left -= 1;
      }
      accum >>= 8;
      accum_size -= 8;
      unpacked_idx += delta;
    }
    srcbits_left -= 8 - (int)unusedLS;
    unused_right = 0;
    src_bytes_left -= 1;
    src_idx += delta;
  }
  // Fills the rest of a type wider than the field with sign or zero bits, after first flushing any
  // bits still in the accumulator. accum_size may drop below zero here, hence the clamp on the
  // shift.
  while (unpacked_bytes_left > 0 && unpacked_idx >= 0 && unpacked_idx < type_len) {
    accum |= (unsigned long)sign << (accum_size > 0 ? accum_size : 0);
    unpacked[unpacked_idx] = (unsigned char)(accum & 0xff);
    accum_size -= 8;
    accum >>= 8;
    unpacked_bytes_left -= 1;
    unpacked_idx += delta;
  }
  return v;
}

// Copies N bits between arbitrary bit positions, leaving the other bits of the target bytes
// unchanged. Offsets may exceed 7, as whole bytes are moved into the pointers first. Each pass
// fills at most one target byte.
void ada_copy_bits(unsigned char *target, int targ_offset, const unsigned char *source,
                   int src_offset, int n)
{
  target += targ_offset / 8;
  targ_offset %= 8;
  source += src_offset / 8;
  src_offset %= 8;
  if (n <= 0)
    return;
  if (ada_big_endian_bits()) {
    // Bit 0 is the most significant bit of a byte.
    unsigned int accum = *source++ & ((1u << (8 - src_offset)) - 1);
    int accum_bits = 8 - src_offset;
    while (n > 0) {
      int chunk_size = 8 - targ_offset;
      if (chunk_size > n)
        chunk_size = n;
      // Another source byte is read only when the pending bits can't fill this chunk, so reading
      // stops with the last byte needed.
      if (accum_bits < chunk_size) {
        accum = (accum << 8) | *source++;
        accum_bits += 8;
      }
      int unused_right = 8 - (chunk_size + targ_offset);
      unsigned int mask = ((1u << chunk_size) - 1) << unused_right;
      *target = (unsigned char)((*target & ~mask) |
                                (((accum >> (accum_bits - chunk_size)) << unused_right) & mask));
      n -= chunk_size;
      accum_bits -= chunk_size;
      // Drops the bits just written, so that they are not shifted up again with the next byte.
      accum &= (1u << accum_bits) - 1;
      target += 1;
      targ_offset = 0;
    }
  } else {
    // Here the low-order bits go first. Writing 10111 in binary at target bit 6 puts 11 in the top
    // two bits of the first byte and 101 in the low three of the next.
    unsigned int accum = (unsigned int)(*source++) >> src_offset;
    int accum_bits = 8 - src_offset;
    while (n > 0) {
      if (accum_bits < n) {
        accum = accum | ((unsigned int)(*source++) << accum_bits);
        accum_bits += 8;
      }
      int chunk_size = 8 - targ_offset;
      if (chunk_size > n)
        chunk_size = n;
      unsigned int mask = ((1u << chunk_size) - 1) << targ_offset;
      *target = (unsigned char)((*target & ~mask) | ((accum << targ_offset) & mask));
      n -= chunk_size;
      accum_bits -= chunk_size;
      accum >>= chunk_size;
      target += 1;
      targ_offset = 0;
    }
  }
}

// Handles float and record bit fields in memory itself and leaves other assignments to
// value_assign. The result is a copy of the target holding the new contents.
struct value *ada_assign_value(struct value *toval, struct value *fromval)
{
  if (!VALUE_MODIFIABLE(toval))
    error("Left operand of assignment is not a modifiable lvalue.");
  if (TYPE_CODE(VALUE_TYPE(toval)) == TYPE_CODE_REF)
    toval = ada_deref_reference(toval);
  struct type *type = ada_check_typedef(VALUE_TYPE(toval));
  if (VALUE_LVAL(toval) == LVAL_MEMORY && VALUE_BITSIZE(toval) > 0 &&
      (TYPE_CODE(type) == TYPE_CODE_FLT || TYPE_CODE(type) == TYPE_CODE_STRUCT)) {
    int len = (VALUE_BITPOS(toval) + VALUE_BITSIZE(toval) + 7) / 8;
    std::vector<unsigned char> buffer((size_t)len);
    CORE_ADDR to_addr = VALUE_ADDRESS(toval) + VALUE_OFFSET(toval);
    if (TYPE_CODE(type) == TYPE_CODE_FLT)
      fromval = value_cast(type, fromval);
    // The covering bytes are read first so that neighbouring fields sharing them are written back
    // unchanged.
    value_read_memory(to_addr, buffer.data(), len);
    int from_size = TYPE_LENGTH(VALUE_TYPE(fromval));
    if (ada_big_endian_bits())
      ada_copy_bits(buffer.data(), VALUE_BITPOS(toval), VALUE_CONTENTS(fromval),
                    from_size * 8 - VALUE_BITSIZE(toval), VALUE_BITSIZE(toval));
    else
      ada_copy_bits(buffer.data(), VALUE_BITPOS(toval), VALUE_CONTENTS(fromval), 0,
                    VALUE_BITSIZE(toval));
    value_write_memory(to_addr, buffer.data(), len);
    struct value *val = value_copy(toval);
    // The shorter length bounds the copy, since source and target types may differ in size.
    int n = TYPE_LENGTH(type) < from_size ? TYPE_LENGTH(type) : from_size;
    memcpy(VALUE_CONTENTS_RAW(val), VALUE_CONTENTS(fromval), (size_t)n);
    VALUE_TYPE(val) = VALUE_TYPE(toval);
    return val;
  }
  return value_assign(toval, fromval);
}
