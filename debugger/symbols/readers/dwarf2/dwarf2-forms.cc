// The DWARF 2 reader's forms and abbreviations: the messages for damaged
// data, the slow paths of the value readers (the inline ones are in
// dwarf2-forms.h), a unit's abbreviation table, and one attribute value
// decoded for the rest of the debugger.

#include "debugger/symbols/readers/dwarf2/dwarf2-forms.h"

#include <cstring>
#include <vector>

#include "utility/objalloc.h"

// ---------------------------------------------------------------------------
// Errors.

const char *module_name(void)
{
  if (dwarf2_per_objfile != nullptr && dwarf2_per_objfile->objfile != nullptr &&
      dwarf2_per_objfile->objfile->name != nullptr)
    return dwarf2_per_objfile->objfile->name;
  return "<unknown>";
}

[[noreturn]] void dwarf2_truncated(const char *what)
{
  error("Dwarf Error: %s runs past the end of its data [in module %s]", what, module_name());
}

// ---------------------------------------------------------------------------
// Primitive readers.

uint64_t dwarf2_read_fixed(const unsigned char *pos, const unsigned char *end, unsigned size,
                           int is_signed)
{
  return read_fixed(pos, end, size, is_signed);
}

[[noreturn]] void dwarf2_bad_address_size(const dwarf2_unit *unit)
{
  error("Dwarf Error: bad address size %u in compilation unit header (offset 0x%lx) [in module "
        "%s]",
        unit->header.address_size, static_cast<unsigned long>(unit->header.offset), module_name());
}

CORE_ADDR read_address(const unsigned char *pos, const unsigned char *end, dwarf2_unit *unit,
                       unsigned *bytes_read)
{
  return read_unit_address(pos, end, unit, bytes_read);
}

uint64_t read_offset(const unsigned char *pos, const unsigned char *end,
                     const dwarf2_unit_header *cu_header, unsigned *bytes_read)
{
  unsigned size = cu_header->offset_size == 8 ? 8 : 4;
  *bytes_read = size;
  return read_fixed(pos, end, size, 0);
}

uint64_t dwarf2_read_initial_length(const unsigned char *pos, const unsigned char *end,
                                    dwarf2_unit_header *cu_header, unsigned *bytes_read)
{
  uint64_t length = read_fixed(pos, end, 4, 0);
  unsigned field, offset_size;
  if (length == 0xffffffff) {
    length = read_fixed(pos + 4, end, 8, 0);
    field = 12;
    offset_size = 8;
  } else if (length == 0) {
    length = read_fixed(pos, end, 8, 0);
    field = 8;
    offset_size = 8;
  } else {
    field = 4;
    offset_size = 4;
  }
  if (cu_header != nullptr) {
    cu_header->initial_length_size = static_cast<uint8_t>(field);
    cu_header->offset_size = static_cast<uint8_t>(offset_size);
  }
  *bytes_read = field;
  return length;
}

uint64_t dwarf2_read_leb128_slow(const unsigned char *pos, const unsigned char *end,
                                 unsigned *bytes_read, bool is_signed)
{
  uint64_t result = 0;
  unsigned shift = 0, n = 0;
  unsigned char byte;
  do {
    if (pos == nullptr || pos + n >= end)
      dwarf2_truncated("a LEB128 number");
    byte = pos[n++];
    if (shift < 64)
      result |= static_cast<uint64_t>(byte & 0x7f) << shift;
    shift += 7;
  } while (byte & 0x80);
  if (is_signed && shift < 64 && (byte & 0x40))
    result |= ~uint64_t(0) << shift;
  *bytes_read = n;
  return result;
}

uint64_t dwarf2_read_uleb128(const unsigned char *pos, const unsigned char *end,
                             unsigned *bytes_read)
{
  return read_leb128(pos, end, bytes_read, false);
}

int64_t dwarf2_read_sleb128(const unsigned char *pos, const unsigned char *end,
                            unsigned *bytes_read)
{
  return static_cast<int64_t>(read_leb128(pos, end, bytes_read, true));
}

[[noreturn]] void dwarf2_strp_outside(void)
{
  error("DW_FORM_strp pointing outside of .debug_str section [in module %s]", module_name());
}

// ---------------------------------------------------------------------------
// Abbreviations.

// The partial reader's plan for ABBREV: unused values of fixed size next
// to one another become one step over their total size, the forms the
// partial pass meets most in the attributes it uses get steps of their
// own, and every other attribute is left to the general path.
// PLAN has room for a step per attribute.
static void make_partial_plan(dwarf2_abbrev *abbrev, dwarf2_unit *unit, dwarf2_partial_step *plan)
{
  unsigned steps = 0;
  for (unsigned i = 0; i < abbrev->num_attrs; i++) {
    const dwarf2_attr_spec &spec = abbrev->attrs[i];
    if (spec.name == DW_AT_type)
      abbrev->has_type_attr = 1;
    if (spec.partial_skip != 0) {
      if (steps > 0 && plan[steps - 1].op == DWARF2_PARTIAL_SKIP)
        plan[steps - 1].size += spec.partial_skip;
      else
        plan[steps++] = {DWARF2_PARTIAL_SKIP, static_cast<uint16_t>(i), spec.partial_skip};
      continue;
    }
    uint8_t op = DWARF2_PARTIAL_ATTR;
    bool addr =
        spec.form == DW_FORM_addr && dwarf2_fixed_form_size(spec.form, unit->header.address_size);
    if (spec.name == DW_AT_name && spec.form == DW_FORM_strp)
      op = DWARF2_PARTIAL_NAME_STRP;
    else if (spec.name == DW_AT_name && spec.form == DW_FORM_string)
      op = DWARF2_PARTIAL_NAME_STRING;
    else if (spec.name == DW_AT_low_pc && addr)
      op = DWARF2_PARTIAL_LOW_ADDR;
    else if (spec.name == DW_AT_high_pc && addr)
      op = DWARF2_PARTIAL_HIGH_ADDR;
    else if (spec.name == DW_AT_external &&
             (spec.form == DW_FORM_flag || spec.form == DW_FORM_data1))
      op = DWARF2_PARTIAL_EXTERNAL_FLAG;
    else if (spec.name == DW_AT_sibling && spec.form == DW_FORM_ref4)
      op = DWARF2_PARTIAL_SIBLING_REF4;
    plan[steps++] = {op, static_cast<uint16_t>(i), 0};
  }
  abbrev->partial_plan = plan;
  abbrev->partial_steps = static_cast<uint16_t>(steps);
}

void dwarf2_read_abbrev_table(dwarf2_unit *unit)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  unit->abbrev_pool = objalloc_create();
  unit->dwarf2_abbrevs = static_cast<dwarf2_abbrev **>(
      objalloc_alloc(unit->abbrev_pool, sizeof(dwarf2_abbrev *) * DWARF2_ABBREV_HASH_SIZE));
  memset(unit->dwarf2_abbrevs, 0, sizeof(dwarf2_abbrev *) * DWARF2_ABBREV_HASH_SIZE);

  if (unit->header.abbrev_offset >= info->abbrev_size)
    return;
  const unsigned char *end = info->abbrev_buffer + info->abbrev_size;
  const unsigned char *pos = info->abbrev_buffer + unit->header.abbrev_offset;
  unsigned n;
  uint64_t number = read_uleb(pos, end, &n);
  pos += n;
  std::vector<dwarf2_attr_spec> specs;
  while (number != 0) {
    auto *abbrev =
        static_cast<dwarf2_abbrev *>(objalloc_alloc(unit->abbrev_pool, sizeof(dwarf2_abbrev)));
    memset(abbrev, 0, sizeof *abbrev);
    abbrev->number = static_cast<uint32_t>(number);
    abbrev->tag = static_cast<uint32_t>(read_uleb(pos, end, &n));
    pos += n;
    abbrev->has_children = static_cast<uint16_t>(read_fixed(pos, end, 1, 0));
    pos += 1;
    if (abbrev->tag == DW_TAG_namespace)
      unit->has_namespace_info = 1;
    specs.clear();
    for (;;) {
      uint64_t name = read_uleb(pos, end, &n);
      pos += n;
      uint64_t form = read_uleb(pos, end, &n);
      pos += n;
      if (name == 0)
        break;
      if (specs.size() == 0xffff)
        error("Dwarf Error: abbrev number %u has too many attributes [in module %s]",
              abbrev->number, module_name());
      uint8_t skip =
          partial_attr_used(static_cast<uint32_t>(name))
              ? 0
              : dwarf2_fixed_form_size(static_cast<uint32_t>(form), unit->header.address_size);
      specs.push_back({static_cast<uint32_t>(name), static_cast<uint32_t>(form), skip});
    }
    abbrev->num_attrs = static_cast<uint16_t>(specs.size());
    if (!specs.empty()) {
      // The attributes and the plan share one piece of the pool.
      static_assert(sizeof(dwarf2_attr_spec) % alignof(dwarf2_partial_step) == 0);
      size_t specs_size = specs.size() * sizeof(dwarf2_attr_spec);
      auto *room = static_cast<unsigned char *>(objalloc_alloc(
          unit->abbrev_pool, specs_size + specs.size() * sizeof(dwarf2_partial_step)));
      abbrev->attrs = reinterpret_cast<dwarf2_attr_spec *>(room);
      memcpy(abbrev->attrs, specs.data(), specs_size);
      make_partial_plan(abbrev, unit, reinterpret_cast<dwarf2_partial_step *>(room + specs_size));
    }
    unsigned slot = abbrev->number % DWARF2_ABBREV_HASH_SIZE;
    abbrev->next = unit->dwarf2_abbrevs[slot];
    unit->dwarf2_abbrevs[slot] = abbrev;

    // A table that is not terminated by 0 runs into the next one; stop at
    // the end of the section or at a number already read.
    if (pos >= end)
      break;
    number = read_uleb(pos, end, &n);
    pos += n;
    if (number > 0xffffffffu || dwarf2_find_abbrev(static_cast<uint32_t>(number), unit) != nullptr)
      break;
  }
}

void dwarf2_drop_abbrev_table(void *arg)
{
  auto *unit = static_cast<dwarf2_unit *>(arg);
  if (unit->abbrev_pool != nullptr)
    objalloc_free(unit->abbrev_pool);
  unit->abbrev_pool = nullptr;
  unit->dwarf2_abbrevs = nullptr;
}

dwarf2_abbrev *dwarf2_find_abbrev(uint32_t number, dwarf2_unit *unit)
{
  return find_abbrev(number, unit);
}

// ---------------------------------------------------------------------------
// Attribute values.

const unsigned char *dwarf2_unit_end(const dwarf2_unit *unit)
{
  return dwarf2_unit_end_of(&unit->header);
}

// A block of SIZE bytes at POS, which must end by END.
dwarf2_block *dwarf2_make_block(dwarf2_unit *unit, const unsigned char *pos,
                                const unsigned char *end, uint64_t size)
{
  if (pos > end || static_cast<uint64_t>(end - pos) < size)
    dwarf2_truncated("a block");
  auto *blk = static_cast<dwarf2_block *>(objalloc_alloc(unit->pool, sizeof(dwarf2_block)));
  blk->size = static_cast<uint32_t>(size);
  blk->data = pos;
  return blk;
}

const unsigned char *dwarf2_read_attr_value(dwarf2_attribute *attr, uint32_t form,
                                            const unsigned char *pos, dwarf2_unit *unit)
{
  return read_attr_value(attr, form, pos, unit);
}
