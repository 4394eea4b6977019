// The DWARF 2 reader's inline readers of single values: fixed-size
// numbers, LEB128, strings, unit addresses, abbreviations and attribute
// values.  They are the hottest code of a full read and are inlined into
// the loops over a DIE's attributes in every file of the reader that
// decodes DIEs (full, partial and skipping).  Each read is checked against
// its end and fails with a Dwarf Error; the slow paths are in
// dwarf2-forms.cc.
#ifndef DEBUGGER_DWARF2_FORMS_H
#define DEBUGGER_DWARF2_FORMS_H

#include "debugger/symbols/readers/dwarf2/dwarf2-internal.h"

// The SIZE-byte value at POS in the target's byte order.  Sizes 1, 2, 4
// and 8 (every size the readers use) are assembled without a loop.
static DWARF2_INLINE uint64_t fixed_value(const unsigned char *pos, unsigned size, bool big)
{
  switch (size) {
  case 1: return pos[0];
  case 2: return big ? (uint64_t(pos[0]) << 8) | pos[1] : (uint64_t(pos[1]) << 8) | pos[0];
  case 4:
    return big ? (uint64_t(pos[0]) << 24) | (uint64_t(pos[1]) << 16) | (uint64_t(pos[2]) << 8) |
                     pos[3]
               : (uint64_t(pos[3]) << 24) | (uint64_t(pos[2]) << 16) | (uint64_t(pos[1]) << 8) |
                     pos[0];
  default: {
    uint64_t v = 0;
    for (unsigned i = 0; i < size; i++)
      v = (v << 8) | (big ? pos[i] : pos[size - 1 - i]);
    return v;
  }
  }
}

static DWARF2_INLINE uint64_t read_fixed(const unsigned char *pos, const unsigned char *end,
                                         unsigned size, int is_signed)
{
  if (pos == nullptr || end < pos || static_cast<size_t>(end - pos) < size)
    dwarf2_truncated("a value");
  bool big = dwarf2_per_objfile != nullptr && dwarf2_per_objfile->big_endian;
  uint64_t v = fixed_value(pos, size, big);
  if (is_signed && size > 0 && size < 8 && (v >> (8 * size - 1)) & 1)
    v |= ~uint64_t(0) << (8 * size);
  return v;
}

static DWARF2_INLINE CORE_ADDR read_unit_address(const unsigned char *pos, const unsigned char *end,
                                                 dwarf2_unit *unit, unsigned *bytes_read)
{
  unsigned size = unit->header.address_size;
  if (size != 2 && size != 4 && size != 8)
    dwarf2_bad_address_size(unit);
  *bytes_read = size;
  return static_cast<CORE_ADDR>(read_fixed(pos, end, size, unit->header.signed_addr_p));
}

// The little-endian 4-byte value at POS.
static DWARF2_INLINE uint32_t little_u32(const unsigned char *pos)
{
  return uint32_t(pos[0]) | (uint32_t(pos[1]) << 8) | (uint32_t(pos[2]) << 16) |
         (uint32_t(pos[3]) << 24);
}

// One-byte numbers, by far the most common, are decoded inline.
static DWARF2_INLINE uint64_t read_leb128(const unsigned char *pos, const unsigned char *end,
                                          unsigned *bytes_read, bool is_signed)
{
  if (pos != nullptr && pos < end && (pos[0] & 0x80) == 0) {
    *bytes_read = 1;
    uint64_t v = pos[0];
    if (is_signed && (v & 0x40))
      v |= ~uint64_t(0) << 7;
    return v;
  }
  return dwarf2_read_leb128_slow(pos, end, bytes_read, is_signed);
}

static inline uint64_t read_uleb(const unsigned char *pos, const unsigned char *end,
                                 unsigned *bytes_read)
{
  return read_leb128(pos, end, bytes_read, false);
}

static inline int64_t read_sleb(const unsigned char *pos, const unsigned char *end,
                                unsigned *bytes_read)
{
  return static_cast<int64_t>(read_leb128(pos, end, bytes_read, true));
}

// The string at POS, which must end by END; null for an empty string.
// The strings in DIEs are short names: a plain loop finds their end.
static DWARF2_INLINE const char *read_inline_string(const unsigned char *pos,
                                                    const unsigned char *end, unsigned *bytes_read)
{
  const unsigned char *nul = pos;
  while (nul < end && *nul != 0)
    nul++;
  if (nul >= end)
    dwarf2_truncated("a string");
  size_t len = nul - pos;
  *bytes_read = static_cast<unsigned>(len + 1);
  return len == 0 ? nullptr : reinterpret_cast<const char *>(pos);
}

// The string at offset OFF in .debug_str, checked to lie in the section;
// null for an empty string.
static DWARF2_INLINE const char *string_at_offset(uint64_t off)
{
  const dwarf2_objfile_info *info = dwarf2_per_objfile;
  if (info->str_buffer == nullptr)
    error("DW_FORM_strp used without .debug_str section [in module %s]", module_name());
  if (off >= info->str_size)
    dwarf2_strp_outside();
  const unsigned char *s = info->str_buffer + off;
  // A section that ends in a zero ends every string in it; only a damaged
  // one needs the search.
  if (info->str_buffer[info->str_size - 1] != 0 &&
      memchr(s, 0, static_cast<size_t>(info->str_size - off)) == nullptr)
    dwarf2_strp_outside();
  return *s == 0 ? nullptr : reinterpret_cast<const char *>(s);
}

static DWARF2_INLINE const char *read_str_offset(const unsigned char *pos, const unsigned char *end,
                                                 dwarf2_unit *unit, unsigned *bytes_read)
{
  unsigned size = unit->header.offset_size == 8 ? 8 : 4;
  *bytes_read = size;
  return string_at_offset(read_fixed(pos, end, size, 0));
}

// The size of a value of FORM when the form alone fixes it, else 0.
static DWARF2_INLINE uint8_t dwarf2_fixed_form_size(uint32_t form, unsigned address_size)
{
  switch (form) {
  case DW_FORM_data1:
  case DW_FORM_ref1:
  case DW_FORM_flag: return 1;
  case DW_FORM_data2:
  case DW_FORM_ref2: return 2;
  case DW_FORM_data4:
  case DW_FORM_ref4: return 4;
  case DW_FORM_data8:
  case DW_FORM_ref8: return 8;
  case DW_FORM_addr:
    return address_size == 2 || address_size == 4 || address_size == 8
               ? static_cast<uint8_t>(address_size)
               : 0;
  default: return 0;
  }
}

// The abbreviation NUMBER of UNIT, or null: by the dense index, else by a
// binary search of the entries in order of number.
static DWARF2_INLINE dwarf2_abbrev *find_abbrev(uint32_t number, dwarf2_unit *unit)
{
  if (number < unit->abbrev_index_size)
    return unit->abbrev_by_number[number];
  if (unit->abbrev_by_number != nullptr || unit->abbrevs == nullptr)
    return nullptr;
  uint32_t low = 0, high = unit->num_abbrevs;
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    if (unit->abbrevs[mid].number < number)
      low = mid + 1;
    else
      high = mid;
  }
  return low < unit->num_abbrevs && unit->abbrevs[low].number == number ? &unit->abbrevs[low]
                                                                        : nullptr;
}

// The abbreviation NUMBER (as read) of UNIT; an error when the table has
// none.
static inline dwarf2_abbrev *abbrev_of_number(uint64_t number, dwarf2_unit *unit)
{
  dwarf2_abbrev *abbrev =
      number > 0xffffffffu ? nullptr : find_abbrev(static_cast<uint32_t>(number), unit);
  if (abbrev == nullptr)
    error("Dwarf Error: Could not find abbrev number %llu [in module %s]",
          static_cast<unsigned long long>(number), module_name());
  return abbrev;
}

static DWARF2_INLINE const unsigned char *dwarf2_unit_end_of(const dwarf2_unit_header *h)
{
  return h->unit_start + h->initial_length_size + h->unit_length;
}

static DWARF2_INLINE bool offset_in_unit(uint64_t offset, const dwarf2_unit *unit)
{
  return offset >= unit->header.offset && offset < uint64_t(unit->header.offset) +
                                                       unit->header.initial_length_size +
                                                       unit->header.unit_length;
}

static DWARF2_INLINE uint32_t clamp_offset(uint64_t v)
{
  return v > 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(v);
}

static DWARF2_INLINE const unsigned char *
read_attr_value(dwarf2_attribute *attr, uint32_t form, const unsigned char *pos, dwarf2_unit *unit)
{
  const unsigned char *end = dwarf2_unit_end_of(&unit->header);
  unsigned n = 0;
  // An indirect form names the real one in front of the value; follow such
  // names one after another (each takes at least one byte, so this ends).
  while (form == DW_FORM_indirect) {
    uint64_t real = read_uleb(pos, end, &n);
    pos += n;
    form = static_cast<uint32_t>(real > 0xffffffffu ? 0xffffffffu : real);
  }
  attr->form = form;
  attr->u.unsnd = 0;
  // The forms compilers use most are tested first, one by one: the switch
  // below becomes an indirect jump, which costs an emulated run dearly.
  if (form == DW_FORM_data1 || form == DW_FORM_flag) {
    attr->u.unsnd = read_fixed(pos, end, 1, 0);
    return pos + 1;
  }
  if (form == DW_FORM_ref4) {
    attr->u.unsnd = clamp_offset(unit->header.offset + read_fixed(pos, end, 4, 0));
    return pos + 4;
  }
  if (form == DW_FORM_strp) {
    attr->u.str = read_str_offset(pos, end, unit, &n);
    return pos + n;
  }
  switch (form) {
  case DW_FORM_addr: attr->u.unsnd = read_unit_address(pos, end, unit, &n); return pos + n;
  case DW_FORM_ref_addr:
    attr->u.unsnd = clamp_offset(read_unit_address(pos, end, unit, &n));
    return pos + n;
  case DW_FORM_block2: {
    uint64_t size = read_fixed(pos, end, 2, 0);
    attr->u.blk = dwarf2_make_block(unit, pos + 2, end, size);
    return pos + 2 + size;
  }
  case DW_FORM_block4: {
    uint64_t size = read_fixed(pos, end, 4, 0);
    attr->u.blk = dwarf2_make_block(unit, pos + 4, end, size);
    return pos + 4 + size;
  }
  case DW_FORM_block: {
    uint64_t size = read_uleb(pos, end, &n);
    attr->u.blk = dwarf2_make_block(unit, pos + n, end, size);
    return pos + n + size;
  }
  case DW_FORM_block1: {
    uint64_t size = read_fixed(pos, end, 1, 0);
    attr->u.blk = dwarf2_make_block(unit, pos + 1, end, size);
    return pos + 1 + size;
  }
  case DW_FORM_data1:
  case DW_FORM_flag: attr->u.unsnd = read_fixed(pos, end, 1, 0); return pos + 1;
  case DW_FORM_data2: attr->u.unsnd = read_fixed(pos, end, 2, 0); return pos + 2;
  case DW_FORM_data4: attr->u.unsnd = read_fixed(pos, end, 4, 0); return pos + 4;
  case DW_FORM_data8: attr->u.unsnd = read_fixed(pos, end, 8, 0); return pos + 8;
  case DW_FORM_string: attr->u.str = read_inline_string(pos, end, &n); return pos + n;
  case DW_FORM_strp: attr->u.str = read_str_offset(pos, end, unit, &n); return pos + n;
  case DW_FORM_sdata: attr->u.snd = read_sleb(pos, end, &n); return pos + n;
  case DW_FORM_udata: attr->u.unsnd = read_uleb(pos, end, &n); return pos + n;
  case DW_FORM_ref1:
  case DW_FORM_ref2:
  case DW_FORM_ref4:
  case DW_FORM_ref8: {
    unsigned size = form == DW_FORM_ref1   ? 1
                    : form == DW_FORM_ref2 ? 2
                    : form == DW_FORM_ref4 ? 4
                                           : 8;
    uint64_t v = read_fixed(pos, end, size, 0);
    attr->u.unsnd = clamp_offset(unit->header.offset + v);
    return pos + size;
  }
  case DW_FORM_ref_udata: {
    uint64_t v = read_uleb(pos, end, &n);
    attr->u.unsnd = clamp_offset(unit->header.offset + v);
    return pos + n;
  }
  default:
    error("Dwarf Error: Cannot handle %s in DWARF reader [in module %s]", dwarf2_form_name(form),
          module_name());
  }
}

static DWARF2_INLINE const unsigned char *read_attr(dwarf2_attribute *attr,
                                                    const dwarf2_attr_spec *spec,
                                                    const unsigned char *pos, dwarf2_unit *unit)
{
  attr->name = spec->name;
  return read_attr_value(attr, spec->form, pos, unit);
}

#endif
