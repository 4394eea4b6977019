// The partial DIEs of the DWARF 2 reader's partial pass, run at load: only
// the attributes the pass uses are decoded, the others stepped over, and
// only the DIEs its partial symbols are made from are kept (the symbols
// themselves are made in dwarf2-psymtab.cc).

#include "debugger/symbols/readers/dwarf2/dwarf2-die.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "debugger/symbols/complaints.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/symfile.h"
#include "kox/kox.h"
#include "utility/objalloc.h"

// ---------------------------------------------------------------------------
// Partial DIEs.

// Room for a partial DIE on the unit's pool; read_partial_die clears and
// fills every field, so the room is not cleared here.
static dwarf2_partial_die *new_partial_die(dwarf2_unit *unit)
{
  return static_cast<dwarf2_partial_die *>(objalloc_alloc(unit->pool, sizeof(dwarf2_partial_die)));
}

// The position after a value of FORM at POS when the form has a plain
// size and the value lies wholly before END; null otherwise, and then the
// full reader takes the value (and reports what is wrong with it).
static const unsigned char *skip_plain_value(const unsigned char *pos, uint32_t form,
                                             const unsigned char *end, const dwarf2_unit *unit)
{
  size_t room = pos < end ? static_cast<size_t>(end - pos) : 0;
  size_t size = dwarf2_fixed_form_size(form, unit->header.address_size);
  if (size != 0)
    return size <= room ? pos + size : nullptr;
  switch (form) {
  case DW_FORM_udata:
  case DW_FORM_sdata:
  case DW_FORM_ref_udata: {
    size = 0;
    while (size < room && (pos[size] & 0x80) != 0)
      size++;
    if (size == room)
      return nullptr;
    size++;
    break;
  }
  case DW_FORM_block1:
    if (room < 1)
      return nullptr;
    size = 1 + static_cast<size_t>(pos[0]);
    break;
  default: return nullptr;
  }
  return size <= room ? pos + size : nullptr;
}

// Sets PART's sibling from the ref4 value V of the DIE at OFFSET, when it
// moves forward inside the unit (else the complaint is made).
static DWARF2_INLINE void take_sibling_ref4(dwarf2_partial_die *part, uint64_t v, uint32_t offset,
                                            dwarf2_unit *unit)
{
  const unsigned char *info_buffer = dwarf2_per_objfile->info_buffer;
  uint64_t target = clamp_offset(unit->header.offset + v);
  if (target > offset &&
      target <= static_cast<uint64_t>(dwarf2_unit_end_of(&unit->header) - info_buffer)) {
    part->sibling = info_buffer + target;
    return;
  }
  dwarf2_attribute attr;
  attr.name = DW_AT_sibling;
  attr.form = DW_FORM_ref4;
  attr.u.unsnd = target;
  dwarf2_sibling_target(&attr, info_buffer + offset, unit);
}

// A linkage name TEXT names PART in place of its name (a null TEXT, an
// empty string, leaves the name).
static DWARF2_INLINE void take_linkage_name(dwarf2_partial_die *part, const char *text)
{
  if (text != nullptr) {
    part->name = text;
    part->has_linkage_name = 1;
  }
}

// The ref4 value V of a specification, abstract origin or extension.
static DWARF2_INLINE void take_specification(dwarf2_partial_die *part, uint64_t v,
                                             const dwarf2_unit *unit)
{
  part->has_specification = 1;
  part->spec_offset = clamp_offset(unit->header.offset + v);
}

// Takes the value ATTR of the DIE at OFFSET into PART.
static void take_partial_attr(dwarf2_partial_die *part, const dwarf2_attribute *attr, bool *has_low,
                              bool *has_high, uint32_t offset, dwarf2_unit *unit)
{
  // Names are read only from string forms: damaged abbreviations may
  // give a name attribute any form, whose value is no string.
  const char *text =
      attr->form == DW_FORM_string || attr->form == DW_FORM_strp ? DW_STRING(attr) : nullptr;
  switch (attr->name) {
  case DW_AT_name:
    if (part->name == nullptr)
      part->name = text;
    break;
  case DW_AT_MIPS_linkage_name: take_linkage_name(part, text); break;
  case DW_AT_comp_dir:
    if (part->dirname == nullptr)
      part->dirname = text;
    break;
  case DW_AT_low_pc:
    *has_low = true;
    part->lowpc = DW_ADDR(attr);
    break;
  case DW_AT_high_pc:
    *has_high = true;
    part->highpc = DW_ADDR(attr);
    break;
  case DW_AT_location:
    if (attr->form == DW_FORM_block || attr->form == DW_FORM_block1 ||
        attr->form == DW_FORM_block2 || attr->form == DW_FORM_block4)
      part->locdesc = DW_BLOCK(attr);
    else if (attr->form == DW_FORM_data4 || attr->form == DW_FORM_data8)
      complaint(&symfile_complaints, "location expression too complex");
    else
      complaint(&symfile_complaints, "invalid attribute class or form for '%s' in '%s'",
                "DW_AT_location", "partial symbol information");
    break;
  case DW_AT_language: part->language = static_cast<uint8_t>(DW_UNSND(attr)); break;
  case DW_AT_external: part->is_external = DW_UNSND(attr) != 0; break;
  case DW_AT_declaration: part->is_declaration = DW_UNSND(attr) != 0; break;
  case DW_AT_type: part->has_type = 1; break;
  case DW_AT_abstract_origin:
  case DW_AT_specification:
  case DW_AT_extension:
    part->has_specification = 1;
    part->spec_offset = dwarf2_ref_offset(attr);
    break;
  case DW_AT_sibling: {
    const unsigned char *die_start = dwarf2_per_objfile->info_buffer + offset;
    const unsigned char *target = dwarf2_sibling_target(attr, die_start, unit);
    if (target != nullptr)
      part->sibling = target;
    break;
  }
  case DW_AT_stmt_list:
    part->has_stmt_list = 1;
    part->line_offset = static_cast<uint32_t>(DW_UNSND(attr));
    break;
  case DW_AT_ranges:
    part->has_ranges = 1;
    part->ranges_offset = DW_UNSND(attr);
    break;
  default: break;
  }
}

// The address of SIZE bytes (2, 4 or 8) at POS, as read_unit_address reads it.
static DWARF2_INLINE CORE_ADDR fixed_address(const unsigned char *pos, unsigned size, bool big,
                                             bool is_signed)
{
  uint64_t v = fixed_value(pos, size, big);
  if (is_signed && size < 8 && (v >> (8 * size - 1)) & 1)
    v |= ~uint64_t(0) << (8 * size);
  return static_cast<CORE_ADDR>(v);
}

// Decodes the attributes at POS of a DIE whose abbreviation has a fixed
// layout and all of whose bytes lie in the unit: the values it uses are
// read at their offsets.  The position after them.
static DWARF2_INLINE const unsigned char *
read_fixed_layout(dwarf2_partial_die *part, const dwarf2_abbrev *abbrev, const unsigned char *pos,
                  uint32_t offset, dwarf2_unit *unit, bool *has_low, bool *has_high)
{
  bool big = dwarf2_per_objfile->big_endian;
  if (abbrev->sibling_at != DWARF2_NO_VALUE && abbrev->sibling_first)
    take_sibling_ref4(part, fixed_value(pos + abbrev->sibling_at, 4, big), offset, unit);
  if (abbrev->name_at != DWARF2_NO_VALUE)
    part->name = string_at_offset(
        fixed_value(pos + abbrev->name_at, unit->header.offset_size == 8 ? 8 : 4, big));
  if (abbrev->linkage_at != DWARF2_NO_VALUE)
    take_linkage_name(part,
                      string_at_offset(fixed_value(pos + abbrev->linkage_at,
                                                   unit->header.offset_size == 8 ? 8 : 4, big)));
  if (abbrev->spec_at != DWARF2_NO_VALUE)
    take_specification(part, fixed_value(pos + abbrev->spec_at, 4, big), unit);
  if (abbrev->external_at != DWARF2_NO_VALUE)
    part->is_external = pos[abbrev->external_at] != 0;
  if (abbrev->declaration_at != DWARF2_NO_VALUE)
    part->is_declaration = pos[abbrev->declaration_at] != 0;
  unsigned address_size = unit->header.address_size;
  bool is_signed = unit->header.signed_addr_p != 0;
  if (abbrev->low_at != DWARF2_NO_VALUE) {
    part->lowpc = fixed_address(pos + abbrev->low_at, address_size, big, is_signed);
    *has_low = true;
  }
  if (abbrev->high_at != DWARF2_NO_VALUE) {
    part->highpc = fixed_address(pos + abbrev->high_at, address_size, big, is_signed);
    *has_high = true;
  }
  if (abbrev->sibling_at != DWARF2_NO_VALUE && !abbrev->sibling_first)
    take_sibling_ref4(part, fixed_value(pos + abbrev->sibling_at, 4, big), offset, unit);
  return pos + abbrev->fixed_size;
}

// Whether UNIT's object file is relocatable (code may lie at address 0).
static bool unit_relocatable(const dwarf2_unit *unit)
{
  objfile *objf = unit->objfile;
  return objf != nullptr && objf->obfd != nullptr && (objf->obfd->flags & KOX_HAS_RELOCS) != 0;
}

// Decodes the DIE at POS, whose abbreviation is ABBREV, into PART; the
// position after its attributes.
static const unsigned char *read_partial_die(dwarf2_partial_die *part, dwarf2_abbrev *abbrev,
                                             const unsigned char *pos, uint32_t offset,
                                             dwarf2_unit *unit)
{
  const unsigned char *unit_end = dwarf2_unit_end_of(&unit->header);
  memset(part, 0, sizeof *part);
  part->offset = offset;
  part->tag = static_cast<uint16_t>(abbrev->tag);
  part->has_children = abbrev->has_children != 0;
  bool has_low = false, has_high = false;
  unsigned n;
  if (!abbrev->partial_plan_made)
    dwarf2_make_partial_plan(abbrev, unit);
  if (abbrev->partial_fixed && pos <= unit_end &&
      static_cast<size_t>(unit_end - pos) >= abbrev->fixed_size) {
    pos = read_fixed_layout(part, abbrev, pos, offset, unit, &has_low, &has_high);
  } else {
    for (unsigned step = 0; step < abbrev->partial_steps; step++) {
      const dwarf2_partial_step *plan = &abbrev->partial_plan[step];
      switch (plan->op) {
      // Most attributes (source positions, types, frame bases) are only
      // stepped over: no value is built for them.  Most of those have a
      // form of fixed size, known from the abbreviation, and a run of them
      // is one step.  A run that does not fit is what the first value that
      // does not fit reports.
      case DWARF2_PARTIAL_SKIP:
        if (pos >= unit_end || static_cast<size_t>(unit_end - pos) < plan->size)
          dwarf2_truncated("a value");
        pos += plan->size;
        continue;
      case DWARF2_PARTIAL_NAME_STRP: {
        const char *text = read_str_offset(pos, unit_end, unit, &n);
        pos += n;
        if (part->name == nullptr)
          part->name = text;
        continue;
      }
      case DWARF2_PARTIAL_NAME_STRING: {
        const char *text = read_inline_string(pos, unit_end, &n);
        pos += n;
        if (part->name == nullptr)
          part->name = text;
        continue;
      }
      case DWARF2_PARTIAL_LOW_ADDR:
        part->lowpc = read_unit_address(pos, unit_end, unit, &n);
        pos += n;
        has_low = true;
        continue;
      case DWARF2_PARTIAL_HIGH_ADDR:
        part->highpc = read_unit_address(pos, unit_end, unit, &n);
        pos += n;
        has_high = true;
        continue;
      case DWARF2_PARTIAL_EXTERNAL_FLAG:
        part->is_external = read_fixed(pos, unit_end, 1, 0) != 0;
        pos += 1;
        continue;
      case DWARF2_PARTIAL_SIBLING_REF4: {
        uint64_t v = read_fixed(pos, unit_end, 4, 0);
        pos += 4;
        take_sibling_ref4(part, v, offset, unit);
        continue;
      }
      default: break;
      }
      const dwarf2_attr_spec *spec = &abbrev->attrs[plan->attr];
      if (!partial_attr_used(spec->name)) {
        const unsigned char *next = skip_plain_value(pos, spec->form, unit_end, unit);
        if (next != nullptr) {
          if (spec->name == DW_AT_type)
            part->has_type = 1;
          pos = next;
          continue;
        }
      }
      dwarf2_attribute attr;
      pos = read_attr(&attr, spec, pos, unit);
      take_partial_attr(part, &attr, &has_low, &has_high, offset, unit);
    }
  }
  if (abbrev->has_type_attr)
    part->has_type = 1;
  // The unit's range lists count from its low pc.
  if (part->tag == DW_TAG_compile_unit && has_low) {
    unit->header.base_address = part->lowpc;
    unit->header.base_known = 1;
  }
  if (has_low && has_high && part->lowpc < part->highpc &&
      (part->lowpc != 0 || unit_relocatable(unit))) {
    part->has_pc_info = 1;
  } else if (part->has_ranges && !has_high &&
             (part->tag == DW_TAG_subprogram || part->tag == DW_TAG_compile_unit)) {
    // Code in several sections: a unit covers all its ranges, a function
    // is known by the range that holds its entry (as its full symbol is).
    CORE_ADDR union_low, union_high, first_low, first_high;
    if (dwarf2_read_range_list(part->ranges_offset, unit, &union_low, &union_high, &first_low,
                               &first_high)) {
      bool whole = part->tag == DW_TAG_compile_unit;
      CORE_ADDR low = whole ? union_low : first_low;
      CORE_ADDR high = whole ? union_high : first_high;
      if (low < high && (low != 0 || unit_relocatable(unit))) {
        part->lowpc = low;
        part->highpc = high;
        part->has_pc_info = 1;
      }
    }
  }
  return pos;
}

// read_partial_die for the common case: a DIE of an abbreviation with a
// fixed layout (not a unit's own DIE), all of whose bytes lie in its unit,
// in a little-endian unit of 4-byte addresses and offsets, whose addresses
// are not sign-extended.
static DWARF2_INLINE const unsigned char *read_fixed_partial_die(dwarf2_partial_die *part,
                                                                 const dwarf2_abbrev *abbrev,
                                                                 const unsigned char *pos,
                                                                 uint32_t offset, dwarf2_unit *unit)
{
  *part = dwarf2_partial_die{};
  part->offset = offset;
  part->tag = static_cast<uint16_t>(abbrev->tag);
  part->has_children = abbrev->has_children != 0;
  bool sibling = abbrev->sibling_at != DWARF2_NO_VALUE;
  if (sibling && abbrev->sibling_first)
    take_sibling_ref4(part, little_u32(pos + abbrev->sibling_at), offset, unit);
  if (abbrev->name_at != DWARF2_NO_VALUE)
    part->name = string_at_offset(little_u32(pos + abbrev->name_at));
  if (abbrev->linkage_at != DWARF2_NO_VALUE)
    take_linkage_name(part, string_at_offset(little_u32(pos + abbrev->linkage_at)));
  if (abbrev->spec_at != DWARF2_NO_VALUE)
    take_specification(part, little_u32(pos + abbrev->spec_at), unit);
  if (abbrev->external_at != DWARF2_NO_VALUE)
    part->is_external = pos[abbrev->external_at] != 0;
  if (abbrev->declaration_at != DWARF2_NO_VALUE)
    part->is_declaration = pos[abbrev->declaration_at] != 0;
  bool has_low = abbrev->low_at != DWARF2_NO_VALUE, has_high = abbrev->high_at != DWARF2_NO_VALUE;
  if (has_low)
    part->lowpc = little_u32(pos + abbrev->low_at);
  if (has_high)
    part->highpc = little_u32(pos + abbrev->high_at);
  if (sibling && !abbrev->sibling_first)
    take_sibling_ref4(part, little_u32(pos + abbrev->sibling_at), offset, unit);
  if (abbrev->has_type_attr)
    part->has_type = 1;
  // A fixed layout has no range list.
  if (has_low && has_high && part->lowpc < part->highpc &&
      (part->lowpc != 0 || unit_relocatable(unit)))
    part->has_pc_info = 1;
  return pos + abbrev->fixed_size;
}

const unsigned char *dwarf2_read_unit_die(dwarf2_partial_die *top, const unsigned char *first,
                                          dwarf2_unit *unit)
{
  const unsigned char *end = dwarf2_unit_end(unit);
  unsigned n;
  uint64_t number = read_uleb(first, end, &n);
  dwarf2_abbrev *abbrev = abbrev_of_number(number, unit);
  const unsigned char *after = read_partial_die(
      top, abbrev, first + n, static_cast<uint32_t>(first - dwarf2_per_objfile->info_buffer), unit);
  dwarf2_set_unit_language(top->language, unit);
  return after;
}

// The position after PART and its children.
static const unsigned char *partial_die_sibling(dwarf2_partial_die *part, dwarf2_abbrev *abbrev,
                                                const unsigned char *after_attrs, dwarf2_unit *unit)
{
  if (part->sibling != nullptr)
    return part->sibling;
  if (!part->has_children)
    return after_attrs;
  // Skip the children: treat the rest as a DIE without attributes, whose
  // skip plan is its own (not that of the abbreviation's attributes).
  dwarf2_abbrev children_only = *abbrev;
  children_only.num_attrs = 0;
  children_only.skip_plan_made = 0;
  return dwarf2_skip_die(after_attrs, &children_only, unit);
}

// Enters PART in its unit's table of partial DIEs by offset.  A unit read
// again enters its DIEs again: an entry already there is replaced.
static void remember_partial_die(dwarf2_unit *unit, dwarf2_partial_die *part)
{
  auto &table =
      unit->reading_body != nullptr ? unit->reading_body->entries : *unit->partial_die_table;
  if (table.empty() || table.back().first < part->offset) {
    table.emplace_back(part->offset, part);
    return;
  }
  auto it = std::lower_bound(table.begin(), table.end(), part->offset,
                             [](const std::pair<uint32_t, dwarf2_partial_die *> &e, uint32_t off) {
                               return e.first < off;
                             });
  if (it != table.end() && it->first == part->offset)
    it->second = part;
  else
    table.insert(it, {part->offset, part});
}

dwarf2_partial_die *dwarf2_read_partial_dies(const unsigned char *pos, int building,
                                             dwarf2_unit *unit, dwarf2_partial_die *under)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  const unsigned char *end = dwarf2_unit_end(unit);
  if (unit->partial_die_table == nullptr) {
    unit->partial_die_table = new std::vector<std::pair<uint32_t, dwarf2_partial_die *>>();
    // Room for about as many entries as a unit of functions has: one per
    // few dozen bytes of the unit, so that the table seldom grows.
    unit->partial_die_table->reserve(std::min<size_t>(unit->header.unit_length / 64, 4096));
  }
  // Units whose values read_fixed_partial_die decodes.
  bool plain_unit = !info->big_endian && unit->header.address_size == 4 &&
                    unit->header.offset_size == 4 && !unit->header.signed_addr_p;
  int level = 1;
  dwarf2_partial_die *parent = under, *last = under, *first = nullptr;
  auto *part = new_partial_die(unit);
  while (pos < end) {
    uint32_t offset = static_cast<uint32_t>(pos - info->info_buffer);
    unsigned n;
    uint64_t number = read_uleb(pos, end, &n);
    pos += n;
    if (number == 0) {
      if (--level == 0)
        return first;
      last = parent;
      parent = parent != nullptr ? parent->die_parent : nullptr;
      continue;
    }
    dwarf2_abbrev *abbrev = abbrev_of_number(number, unit);
    if (!abbrev->partial_interesting) {
      // dwarf2_skip_die takes the DIE to start just before POS.
      const unsigned char *next = quick_skip_die(pos, pos - 1, abbrev, end, unit);
      pos = next != nullptr ? next : dwarf2_skip_die(pos, abbrev, unit);
      continue;
    }
    const unsigned char *after = plain_unit && abbrev->partial_plan_made && abbrev->partial_fixed &&
                                         abbrev->tag != DW_TAG_compile_unit &&
                                         static_cast<size_t>(end - pos) >= abbrev->fixed_size
                                     ? read_fixed_partial_die(part, abbrev, pos, offset, unit)
                                     : read_partial_die(part, abbrev, pos, offset, unit);
    part->die_parent = parent;

    if (parent == nullptr && !part->has_specification && !part->is_declaration &&
        (part->tag == DW_TAG_typedef || part->tag == DW_TAG_base_type ||
         part->tag == DW_TAG_subrange_type)) {
      if (building && part->name != nullptr)
        dwarf2_record_unkept_partial_die(part, unit);
      pos = partial_die_sibling(part, abbrev, after, unit);
      continue;
    }
    if (part->tag == DW_TAG_enumerator && parent != nullptr &&
        parent->tag == DW_TAG_enumeration_type && parent->die_parent == nullptr &&
        !parent->has_specification) {
      if (part->name == nullptr)
        complaint(&symfile_complaints, "malformed enumerator DIE ignored");
      else if (building)
        dwarf2_record_unkept_partial_die(part, unit);
      pos = partial_die_sibling(part, abbrev, after, unit);
      continue;
    }

    // Keep it.
    if (last == parent && parent != nullptr)
      parent->die_child = part;
    else if (last != nullptr)
      last->die_sibling = part;
    if (first == nullptr)
      first = part;
    if (part->tag == DW_TAG_subprogram || part->tag == DW_TAG_variable ||
        part->tag == DW_TAG_namespace || part->is_declaration)
      remember_partial_die(unit, part);
    last = part;
    dwarf2_partial_die *kept = part;
    part = new_partial_die(unit);

    bool descend = kept->has_children &&
                   (kept->tag == DW_TAG_namespace || kept->tag == DW_TAG_enumeration_type ||
                    ((kept->tag == DW_TAG_class_type || kept->tag == DW_TAG_structure_type ||
                      kept->tag == DW_TAG_union_type) &&
                     unit->language != language_c));
    // A class's children matter only to the references that name them: its
    // body is read then (dwarf2_lookup_partial_die).
    if (descend && under == nullptr && unit->class_bodies != nullptr && kept->sibling != nullptr &&
        kept->sibling >= after && kept->tag != DW_TAG_namespace &&
        kept->tag != DW_TAG_enumeration_type) {
      unit->class_bodies->emplace_back(static_cast<uint32_t>(after - info->info_buffer),
                                       static_cast<uint32_t>(kept->sibling - info->info_buffer),
                                       kept);
      descend = false;
    }
    if (descend) {
      level++;
      parent = kept;
      last = kept;
      pos = after;
    } else {
      pos = partial_die_sibling(kept, abbrev, after, unit);
    }
  }
  // The unit ended inside open lists.
  return first;
}
