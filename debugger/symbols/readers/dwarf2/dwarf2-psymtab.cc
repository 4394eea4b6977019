// The partial pass of the DWARF 2 reader, run at load: partial DIEs (only
// the attributes it uses are decoded, the others stepped over), and the
// partial symbols and partial symtabs made from them (the included files
// that each unit's line program names have dwarf2-includes.cc).

#include "debugger/symbols/readers/dwarf2/dwarf2-die.h"
#include "debugger/symbols/sightings.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "debugger/symbols/complaints.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/command/demangle.h"
#include "debugger/command/top.h"
#include "debugger/symbols/objfiles.h"
#include "kox/kox.h"
#include "utility/cplus-dem.h"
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

// Hooks of the partial-symbol recorder, run for DIEs the scan does not
// keep (top-level typedefs, base types and subranges; enumerators of
// top-level enumerations).
static void record_unkept_partial_die(dwarf2_partial_die *part, dwarf2_unit *unit);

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
        record_unkept_partial_die(part, unit);
      pos = partial_die_sibling(part, abbrev, after, unit);
      continue;
    }
    if (part->tag == DW_TAG_enumerator && parent != nullptr &&
        parent->tag == DW_TAG_enumeration_type && parent->die_parent == nullptr &&
        !parent->has_specification) {
      if (part->name == nullptr)
        complaint(&symfile_complaints, "malformed enumerator DIE ignored");
      else if (building)
        record_unkept_partial_die(part, unit);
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

// ---------------------------------------------------------------------------
// Partial symbols.

// The text section's offset in the objfile being read.
CORE_ADDR dwarf2_text_offset_of(objfile *objf)
{
  if (objf->sect_index_text < 0 || objf->section_offsets == nullptr)
    error("Dwarf Error: no text section to place the debugging information of [in module %s]",
          objf->name != nullptr ? objf->name : "<unknown>");
  return objf->section_offsets[objf->sect_index_text];
}

static void complete_partial_die(dwarf2_partial_die *part, dwarf2_unit *unit);

// The partial DIE that PART's specification points to, kept in PART when
// it is of PART's own unit (a DIE of another unit goes when that unit is
// dropped from the cache).
static dwarf2_partial_die *specified_partial_die(dwarf2_partial_die *part, dwarf2_unit *unit)
{
  if (part->spec_die != nullptr)
    return part->spec_die;
  // A specification may name a DIE of the unit that the partial pass does
  // not keep: the declaration of a static data member, a DW_TAG_member in
  // its class (the definition of a member of a class with internal
  // linkage has neither name nor linkage name of its own).  The DIE then
  // stands for itself, as one without a specification does; any other DIE
  // not kept is damage, and the lookup says so.
  if (offset_in_unit(part->spec_offset, unit)) {
    const dwarf2_objfile_info *info = dwarf2_per_objfile;
    const unsigned char *at = info->info_buffer + part->spec_offset;
    const unsigned char *end = dwarf2_unit_end(unit);
    unsigned n;
    uint64_t number = read_uleb(at, end, &n);
    const dwarf2_abbrev *abbrev = number == 0 || number > 0xffffffffu
                                      ? nullptr
                                      : find_abbrev(static_cast<uint32_t>(number), unit);
    if (abbrev != nullptr && abbrev->tag == DW_TAG_member) {
      part->spec_die = part;
      return part;
    }
  }
  dwarf2_partial_die *spec = dwarf2_lookup_partial_die(part->spec_offset, unit);
  if (offset_in_unit(part->spec_offset, unit))
    part->spec_die = spec;
  return spec;
}

// The partial DIE that defines PART: its specification chain followed.
static dwarf2_partial_die *defining_partial_die(dwarf2_partial_die *part, dwarf2_unit *unit)
{
  for (int depth = 0; part->has_specification && depth < DWARF2_MAX_REF_CHAIN; depth++) {
    dwarf2_partial_die *spec = specified_partial_die(part, unit);
    if (spec == part)
      break;
    part = spec;
  }
  return part;
}

static bool name_in_sections(const char *name);
static const char *canonical_name(const char *name);
// How intern_joined joins: as a scope's name is made from its parent's,
// or as a symbol's qualified name is (see join_scope); with the
// separator of Java or of the other languages.
enum join_kind { JOIN_SCOPE, JOIN_SCOPE_JAVA, JOIN_SYMBOL, JOIN_SYMBOL_JAVA };
struct section_name_key {
  const char *name;
  int length;
  symbol_name_key key;
};
static const section_name_key *intern_joined(const char *prefix, const char *name, join_kind kind);

// The qualified-name prefix of PART's parent scope (on the unit's pool,
// or kept for the scan when *STABLE is set), or null at the top.
static const char *partial_die_scope(dwarf2_partial_die *part, dwarf2_unit *unit,
                                     bool *stable = nullptr)
{
  dwarf2_partial_die *real = defining_partial_die(part, unit);
  dwarf2_partial_die *parent = real->die_parent;
  if (parent == nullptr)
    return nullptr;
  if (parent->scope_set) {
    if (stable != nullptr)
      *stable = parent->scope_stable;
    return parent->scope;
  }
  // Compute the chain's scopes from the outermost unset one down, without
  // recursion.
  std::vector<dwarf2_partial_die *> chain;
  for (dwarf2_partial_die *p = parent; p != nullptr && !p->scope_set; p = p->die_parent) {
    chain.push_back(p);
    if (chain.size() > 100000)
      break;
  }
  for (size_t i = chain.size(); i-- > 0;) {
    dwarf2_partial_die *p = chain[i];
    const char *grand =
        p->die_parent != nullptr && p->die_parent->scope_set ? p->die_parent->scope : nullptr;
    complete_partial_die(p, unit);
    switch (p->tag) {
    case DW_TAG_namespace:
    case DW_TAG_structure_type:
    case DW_TAG_class_type:
    case DW_TAG_union_type:
      if (grand == nullptr) {
        p->scope_stable = p->name != nullptr && name_in_sections(p->name);
        p->scope = p->scope_stable ? canonical_name(p->name) : p->name;
      } else if (p->die_parent->scope_stable && p->name != nullptr && name_in_sections(p->name)) {
        // Scopes of the same names are joined once for the whole file.
        p->scope = intern_joined(grand, p->name,
                                 unit->language == language_java ? JOIN_SCOPE_JAVA : JOIN_SCOPE)
                       ->name;
        p->scope_stable = 1;
      } else {
        std::string joined = std::string(grand) + (unit->language == language_java ? "." : "::") +
                             (p->name != nullptr ? p->name : "");
        char *mem = static_cast<char *>(objalloc_alloc(unit->pool, joined.size() + 1));
        memcpy(mem, joined.c_str(), joined.size() + 1);
        p->scope = mem;
      }
      break;
    case DW_TAG_enumeration_type:
      p->scope = grand;
      p->scope_stable = grand != nullptr && p->die_parent->scope_stable;
      break;
    default:
      complaint(&symfile_complaints, "unhandled containing DIE tag %d for DIE at %d", p->tag,
                static_cast<int>(part->offset));
      p->scope = grand;
      p->scope_stable = grand != nullptr && p->die_parent->scope_stable;
      break;
    }
    p->scope_set = 1;
  }
  if (stable != nullptr)
    *stable = parent->scope_stable;
  return parent->scope;
}

static void infer_class_name(dwarf2_partial_die *part, dwarf2_unit *unit)
{
  if (!unit_is_cplus_or_java(unit) || unit->has_namespace_info || !part->has_children)
    return;
  dwarf2_partial_die *real = defining_partial_die(part, unit);
  if (real->die_parent != nullptr)
    return;
  for (dwarf2_partial_die *child = part->die_child; child != nullptr; child = child->die_sibling) {
    if (child->tag != DW_TAG_subprogram)
      continue;
    char *cls = child->name != nullptr && unit->language_defn != nullptr
                    ? language_class_name_from_physname(unit->language_defn, child->name)
                    : nullptr;
    // A linkage name that gives no class name (one the demangler does not
    // read, such as a move constructor's) leaves the next method to try,
    // as the full symbols do.
    if (cls != nullptr) {
      size_t len = strlen(cls) + 1;
      char *mem = static_cast<char *>(objalloc_alloc(unit->pool, len));
      memcpy(mem, cls, len);
      xfree(cls);
      part->name = mem;
      break;
    }
  }
}

const char dwarf2_anonymous_class_name[] = "(anonymous class)";

static void complete_partial_die(dwarf2_partial_die *part, dwarf2_unit *unit)
{
  if (part->completing)
    return;
  part->completing = 1;
  // Follow the specification chain for a name, without recursion.
  dwarf2_partial_die *p = part;
  for (int depth = 0; part->name == nullptr && p->has_specification; depth++) {
    if (depth >= DWARF2_MAX_REF_CHAIN) {
      complaint(&symfile_complaints, "cyclic DW_AT_specification chain at DIE 0x%lx",
                static_cast<unsigned long>(part->offset));
      break;
    }
    dwarf2_partial_die *spec = specified_partial_die(p, unit);
    if (spec == p)
      break;
    if (spec->name != nullptr)
      part->name = spec->name;
    if (spec->is_external)
      part->is_external = 1;
    p = spec;
  }
  if (part->name == nullptr) {
    if (part->tag == DW_TAG_structure_type || part->tag == DW_TAG_class_type)
      part->name = dwarf2_anonymous_class_name;
    else if (part->tag == DW_TAG_namespace)
      part->name = "(anonymous namespace)";
  }
  if (part->tag == DW_TAG_structure_type || part->tag == DW_TAG_class_type ||
      part->tag == DW_TAG_union_type)
    infer_class_name(part, unit);
}

static CORE_ADDR partial_text_offset;

// The partial symbols of the unit being scanned, entered together when the
// unit's walk ends (or earlier, before a name they point to goes away):
// several at once, the memory they need arrives in parallel.
static std::vector<psymbol_request> pending_psymbols;

static void flush_pending_psymbols(objfile *objf)
{
  if (pending_psymbols.empty())
    return;
  // Cleared first: a failure inside must not enter them twice.
  std::vector<psymbol_request> requests;
  requests.swap(pending_psymbols);
  add_psymbols_to_lists(requests.data(), static_cast<int>(requests.size()), objf);
  requests.clear();
  pending_psymbols.swap(requests); // its storage serves the next unit
}

static void flush_pending_psymbols_cleanup(void *objf)
{
  flush_pending_psymbols(static_cast<objfile *>(objf));
}

// The keys of the names in the sections being scanned, by address: a name
// in .debug_str or .debug_info keeps its text for the whole scan, and the
// names of C++ units (linkage names of the library's templates, most of
// all) come back in unit after unit.  Emptied when a scan starts and ends.
static std::vector<section_name_key> section_name_keys;
static size_t section_name_count;
// The names met once: a name gets its entry when it comes again.
static sightings section_name_sightings;

static void forget_section_name_keys()
{
  std::vector<section_name_key>().swap(section_name_keys);
  section_name_count = 0;
  section_name_sightings.forget();
}

// Whether NAME lies in the scanned sections' data.
static bool name_in_sections(const char *name)
{
  const dwarf2_objfile_info *info = dwarf2_per_objfile;
  auto in = [name](const unsigned char *buf, uint32_t size) {
    auto p = reinterpret_cast<uintptr_t>(name), b = reinterpret_cast<uintptr_t>(buf);
    return buf != nullptr && p >= b && p - b < size;
  };
  return in(info->str_buffer, info->str_size) || in(info->info_buffer, info->info_size);
}

// The key of NAME, which lies in the sections; kept from the second time
// the name is asked for.  *MET is unset the first time.
static section_name_key section_name_key_of(const char *name, bool *met)
{
  uint64_t pointer_hash = reinterpret_cast<uintptr_t>(name) * 0x9e3779b97f4a7c15ull >> 20;
  *met = section_name_sightings.met_before(pointer_hash);
  if (!*met) {
    int length = static_cast<int>(strlen(name));
    return {name, length, symbol_name_key_of(name, length)};
  }
  if (2 * (section_name_count + 1) > section_name_keys.size()) {
    std::vector<section_name_key> old;
    old.swap(section_name_keys);
    section_name_keys.assign(std::max<size_t>(4096, 2 * old.size()), {nullptr, 0, {}});
    size_t mask = section_name_keys.size() - 1;
    for (const section_name_key &e : old)
      if (e.name != nullptr) {
        size_t h = (reinterpret_cast<uintptr_t>(e.name) * 0x9e3779b97f4a7c15ull >> 20) & mask;
        while (section_name_keys[h].name != nullptr)
          h = (h + 1) & mask;
        section_name_keys[h] = e;
      }
  }
  size_t mask = section_name_keys.size() - 1;
  size_t h = pointer_hash & mask;
  for (;; h = (h + 1) & mask) {
    section_name_key &e = section_name_keys[h];
    if (e.name == name)
      return e;
    if (e.name == nullptr) {
      int length = static_cast<int>(strlen(name));
      e = {name, length, symbol_name_key_of(name, length)};
      section_name_count++;
      return e;
    }
  }
}

// Names joined from names in the sections (or from names joined so), by
// the pointers they are joined from and how: the scopes of C++ units and
// the qualified names of their symbols repeat from unit to unit.  Kept,
// with their keys, for the scan of one file.
struct joined_key {
  const char *prefix, *name;
  join_kind kind;
  bool operator==(const joined_key &o) const
  {
    return prefix == o.prefix && name == o.name && kind == o.kind;
  }
};
struct joined_key_hash {
  size_t operator()(const joined_key &k) const
  {
    uint64_t h = reinterpret_cast<uintptr_t>(k.prefix) * 0x9e3779b97f4a7c15ull;
    h ^= (reinterpret_cast<uintptr_t>(k.name) + k.kind) * 0xc2b2ae3d27d4eb4full;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};
static std::unordered_map<joined_key, section_name_key *, joined_key_hash> joined_names;
static std::deque<std::string> joined_texts;
static std::deque<section_name_key> joined_entries;

// Names written in .debug_info itself (short ones, which compilers do not
// put in .debug_str) stand at another place in each unit: the first copy
// of each text stands for them all.
static std::unordered_map<std::string_view, const char *> inline_names;

static const char *canonical_name(const char *name)
{
  const dwarf2_objfile_info *info = dwarf2_per_objfile;
  auto p = reinterpret_cast<uintptr_t>(name), b = reinterpret_cast<uintptr_t>(info->str_buffer);
  if (info->str_buffer != nullptr && p >= b && p - b < info->str_size)
    return name;
  return inline_names.emplace(std::string_view(name), name).first->second;
}

static void forget_joined_names()
{
  std::unordered_map<joined_key, section_name_key *, joined_key_hash>().swap(joined_names);
  std::deque<std::string>().swap(joined_texts);
  std::deque<section_name_key>().swap(joined_entries);
  std::unordered_map<std::string_view, const char *>().swap(inline_names);
}

static const section_name_key *intern_joined(const char *prefix, const char *name, join_kind kind)
{
  name = canonical_name(name);
  joined_key key{prefix, name, kind};
  auto found = joined_names.find(key);
  if (found != joined_names.end())
    return found->second;
  bool java = kind == JOIN_SCOPE_JAVA || kind == JOIN_SYMBOL_JAVA;
  std::string text;
  if (kind == JOIN_SCOPE || kind == JOIN_SCOPE_JAVA) {
    text = std::string(prefix) + (java ? "." : "::") + name;
  } else {
    text = prefix;
    if (*prefix != '\0' && *name != '\0')
      text += java ? "." : "::";
    text += name;
  }
  joined_texts.push_back(std::move(text));
  const std::string &kept = joined_texts.back();
  int length = static_cast<int>(kept.size());
  joined_entries.push_back({kept.c_str(), length, symbol_name_key_of(kept.c_str(), length)});
  joined_names.emplace(key, &joined_entries.back());
  return &joined_entries.back();
}

static void add_psymbol(const char *name, int domain, int aclass, psymbol_list *list, long val,
                        CORE_ADDR addr, dwarf2_unit *unit, const section_name_key *known = nullptr)
{
  if (known != nullptr) {
    pending_psymbols.push_back(psymbol_request{name, known->length, domain, aclass, list, val, addr,
                                               unit->language, true, known->key.hash,
                                               known->key.text_length});
    return;
  }
  if (name_in_sections(name)) {
    bool met;
    const section_name_key e = section_name_key_of(name, &met);
    pending_psymbols.push_back(psymbol_request{name, e.length, domain, aclass, list, val, addr,
                                               unit->language, true, e.key.hash, e.key.text_length,
                                               met});
    return;
  }
  pending_psymbols.push_back(psymbol_request{name, static_cast<int>(strlen(name)), domain, aclass,
                                             list, val, addr, unit->language});
}

// SCOPE and NAME joined as dwarf2_join_names joins them, in a buffer that
// serves each partial symbol in turn (its name is copied when entered).
static const char *join_scope(const char *scope, const char *name, const dwarf2_unit *unit)
{
  static std::string joined;
  if (scope == nullptr)
    scope = "";
  if (name == nullptr)
    name = "";
  joined.assign(scope);
  if (*scope != '\0' && *name != '\0')
    joined.append(unit->language == language_java ? "." : "::");
  joined.append(name);
  return joined.c_str();
}

static void record_partial_symbol(dwarf2_partial_die *part, dwarf2_unit *unit)
{
  objfile *objf = unit->objfile;
  const char *name = part->name;
  // A name joined in join_scope's buffer, whose symbols are entered before
  // the next is joined; or one joined for the whole scan, with its key.
  const char *qualified = nullptr;
  const section_name_key *known = nullptr;
  bool joined = false;
  auto join = [&](const char *scope, bool stable) {
    if (stable && name != nullptr && name_in_sections(name)) {
      known = intern_joined(scope, name,
                            unit->language == language_java ? JOIN_SYMBOL_JAVA : JOIN_SYMBOL);
      name = known->name;
    } else {
      qualified = join_scope(scope, name, unit);
      name = qualified;
    }
    joined = true;
  };
  if (dwarf2_tag_takes_scope(part->tag)) {
    bool stable = false;
    const char *scope = partial_die_scope(part, unit, &stable);
    if (scope != nullptr)
      join(scope, stable);
  }
  bool cplus = unit_is_cplus_or_java(unit);
  // A namespace's variable or function without a linkage name (one of an
  // anonymous namespace) is named by its namespace, as its full symbol is.
  if (!joined && cplus && unit->has_namespace_info &&
      (part->tag == DW_TAG_variable || part->tag == DW_TAG_subprogram) && !part->has_linkage_name) {
    dwarf2_partial_die *decl = defining_partial_die(part, unit);
    if (!decl->has_linkage_name && decl->die_parent != nullptr &&
        decl->die_parent->tag == DW_TAG_namespace) {
      bool stable = false;
      const char *scope = partial_die_scope(part, unit, &stable);
      if (scope != nullptr && *scope != '\0')
        join(scope, stable);
    }
  }
  psymbol_list *global = &objf->global_psymbols, *statics = &objf->static_psymbols;
  // A function or variable whose qualified name is known only from its
  // linkage name (a unit without namespace entries).
  bool names_scopes = false;
  switch (part->tag) {
  case DW_TAG_subprogram:
    add_psymbol(name, DOMAIN_VAR, LOC_FUNCTION_BLOCK, part->is_external ? global : statics, 0,
                part->lowpc + partial_text_offset, unit, known);
    names_scopes = true;
    break;
  case DW_TAG_variable: {
    CORE_ADDR addr =
        part->locdesc != nullptr ? dwarf2_decode_simple_location(part->locdesc, unit) : 0;
    if (part->is_external) {
      if (part->locdesc != nullptr || part->has_type) {
        add_psymbol(name, DOMAIN_VAR, LOC_STATIC, global, 0, addr + partial_text_offset, unit,
                    known);
        names_scopes = true;
      }
    } else if (part->locdesc != nullptr) {
      add_psymbol(name, DOMAIN_VAR, LOC_STATIC, statics, 0, addr + partial_text_offset, unit,
                  known);
      names_scopes = true;
    }
    break;
  }
  case DW_TAG_typedef:
  case DW_TAG_base_type:
  case DW_TAG_subrange_type:
    add_psymbol(name, DOMAIN_VAR, LOC_TYPE_NAME, statics, 0, 0, unit, known);
    break;
  case DW_TAG_namespace:
    add_psymbol(name, DOMAIN_VAR, LOC_TYPE_NAME, global, 0, 0, unit, known);
    break;
  case DW_TAG_class_type:
  case DW_TAG_structure_type:
  case DW_TAG_union_type:
  case DW_TAG_enumeration_type:
    if (!part->has_children)
      break;
    add_psymbol(name, DOMAIN_STRUCT, LOC_TYPE_NAME, cplus ? global : statics, 0, 0, unit, known);
    if (cplus)
      add_psymbol(name, DOMAIN_VAR, LOC_TYPE_NAME, global, 0, 0, unit, known);
    break;
  case DW_TAG_enumerator:
    add_psymbol(name, DOMAIN_VAR, LOC_CONSTANT, cplus ? global : statics, 0, 0, unit, known);
    break;
  default: break;
  }
  // Without namespace entries the namespaces are known only from the
  // qualified names the linkage names demangle to: each prefix of one is a
  // possible namespace, so that "ns::name" can be looked up.
  if (names_scopes && unit->language == language_cplus && !unit->has_namespace_info) {
    char *demangled = cplus_demangle(name, DEMANGLE_PARAMS | DEMANGLE_ANSI);
    if (demangled != nullptr) {
      cp_check_possible_namespace_symbols(demangled, objf);
      xfree(demangled);
    }
  }
  if (qualified != nullptr)
    flush_pending_psymbols(objf);
}

static void record_unkept_partial_die(dwarf2_partial_die *part, dwarf2_unit *unit)
{
  record_partial_symbol(part, unit);
}

static void walk_partial_dies(dwarf2_partial_die *first, CORE_ADDR *lowpc, CORE_ADDR *highpc,
                              dwarf2_unit *unit)
{
  // Functions of a unit whose names take no scope, named by their DIEs
  // (most of a C program's partial symbols): completing them changes
  // nothing, and their symbol needs none of the scope work.
  bool scopeless = !unit_is_cplus_or_java(unit);
  objfile *objf = unit->objfile;
  // An explicit stack of sibling lists replaces recursion into namespaces.
  std::vector<dwarf2_partial_die *> todo{first};
  while (!todo.empty()) {
    dwarf2_partial_die *part = todo.back();
    todo.pop_back();
    for (; part != nullptr; part = part->die_sibling) {
      if (scopeless && part->tag == DW_TAG_subprogram && part->name != nullptr) {
        part->completing = 1;
        if (part->has_pc_info) {
          if (part->lowpc < *lowpc)
            *lowpc = part->lowpc;
          if (part->highpc > *highpc)
            *highpc = part->highpc;
          if (!part->is_declaration)
            add_psymbol(part->name, DOMAIN_VAR, LOC_FUNCTION_BLOCK,
                        part->is_external ? &objf->global_psymbols : &objf->static_psymbols, 0,
                        part->lowpc + partial_text_offset, unit);
        }
        continue;
      }
      complete_partial_die(part, unit);
      if (part->name == nullptr && part->tag != DW_TAG_namespace &&
          part->tag != DW_TAG_enumeration_type)
        continue;
      switch (part->tag) {
      case DW_TAG_subprogram:
        if (part->has_pc_info) {
          if (part->lowpc < *lowpc)
            *lowpc = part->lowpc;
          if (part->highpc > *highpc)
            *highpc = part->highpc;
          if (!part->is_declaration)
            record_partial_symbol(part, unit);
        }
        break;
      case DW_TAG_variable:
      case DW_TAG_typedef:
      case DW_TAG_union_type:
      case DW_TAG_class_type:
      case DW_TAG_structure_type:
        if (!part->is_declaration)
          record_partial_symbol(part, unit);
        break;
      case DW_TAG_enumeration_type:
        if (!part->is_declaration) {
          if (part->name != nullptr)
            record_partial_symbol(part, unit);
          for (dwarf2_partial_die *e = part->die_child; e != nullptr; e = e->die_sibling) {
            if (e->tag != DW_TAG_enumerator || e->name == nullptr)
              complaint(&symfile_complaints, "malformed enumerator DIE ignored");
            else
              record_partial_symbol(e, unit);
          }
        }
        break;
      case DW_TAG_base_type:
      case DW_TAG_subrange_type: record_partial_symbol(part, unit); break;
      case DW_TAG_namespace:
        record_partial_symbol(part, unit);
        if (part->die_child != nullptr)
          todo.push_back(part->die_child);
        break;
      default: break;
      }
    }
  }
}

static void free_stack_unit(void *arg)
{
  auto *unit = static_cast<dwarf2_unit *>(arg);
  dwarf2_free_unit(unit);
  dwarf2_age_loaded_units();
}

// The partial symbols of UNIT, whose own DIE TOP ends at AFTER, entered in
// PST, with the unit's text range.
static void scan_unit_symbols(dwarf2_partial_die *top, const unsigned char *after,
                              partial_symtab *pst, dwarf2_unit *unit)
{
  objfile *objf = unit->objfile;
  if (top->has_children) {
    CORE_ADDR lowpc = 0xffffffffu, highpc = 0;
    // Classes that name themselves (by their methods) need their children.
    delete unit->class_bodies;
    unit->class_bodies = dwarf2_step_over_class_bodies && unit->language != language_c &&
                                 (!unit_is_cplus_or_java(unit) || unit->has_namespace_info)
                             ? new std::vector<dwarf2_class_body>()
                             : nullptr;
    dwarf2_partial_die *kids = dwarf2_read_partial_dies(after, 1, unit);
    walk_partial_dies(kids, &lowpc, &highpc, unit);
    if (lowpc == 0xffffffffu)
      lowpc = highpc;
    if (!top->has_pc_info) {
      top->lowpc = lowpc;
      top->highpc = highpc;
    } else if (lowpc < highpc) {
      // Functions outside the unit's own range (placed in another section)
      // widen it, so that their pcs find this unit.
      top->lowpc = std::min(top->lowpc, lowpc);
      top->highpc = std::max(top->highpc, highpc);
    }
  }
  pst->textlow = top->lowpc + partial_text_offset;
  pst->texthigh = top->highpc + partial_text_offset;
  flush_pending_psymbols(objf);
  pst->n_global_syms = static_cast<int>(objf->global_psymbols.next -
                                        (objf->global_psymbols.list + pst->globals_offset));
  pst->n_static_syms = static_cast<int>(objf->static_psymbols.next -
                                        (objf->static_psymbols.list + pst->statics_offset));
  sort_pst_symbols_when_needed(pst);
  free_named_symtabs(pst->filename);
}

static void read_deferred_unit(partial_symtab *pst);
static bool deferred_unit_defines_type(partial_symtab *pst, const char *name);

// Whether the scan of UNIT, whose own DIE TOP ends at AFTER, may wait until
// its partial symbols are first asked for; LEADS takes the leads of the
// names they may be looked up by and FUNCTIONS the addresses of their
// functions, when *KNOWN is set, and NAMES their names where they are
// known.
static bool unit_scan_can_wait(const dwarf2_partial_die *top, const unsigned char *after,
                               dwarf2_unit *unit, std::vector<uint32_t> *leads,
                               std::vector<uint32_t> *pending,
                               std::vector<psymtab_function> *functions, bool *known,
                               dwarf2_symbol_names *names)
{
  names->known = false;
  objfile *objf = unit->objfile;
  if ((objf->flags & OBJF_READNOW) != 0 || readnow_symbol_files)
    return false;
  // What a scan complains of is shown while it reads, at load; a scan that
  // waits would show it later, or not at all.
  if (max_complaints != 0)
    return false;
  if (reader_info_of(objf) != dwarf2_per_objfile || dwarf2_per_objfile->refers_across_units)
    return false;
  // C++ names of units without namespace entries make the objfile's
  // possible namespaces as they are scanned.
  if (unit_is_cplus_or_java(unit) && !unit->has_namespace_info)
    return false;
  // Java names are kept apart in the names table, and a style that
  // decodes plain names may rewrite any: such units are read for every
  // lookup.
  *known = unit->language != language_java && !demangle_style_decodes_plain_names();
  // A C unit's symbols are named by its DIEs' names, with no demangled
  // forms.
  return dwarf2_unit_scan_can_wait(top, after, unit, *known ? leads : nullptr, pending, functions,
                                   unit->language == language_c ? names : nullptr);
}

// Scans the unit at POS; answers false, with the unit's version in
// *VERSION, when the unit is skipped because it is not DWARF 2.
static bool scan_one_unit(const unsigned char *pos, objfile *objf, unsigned *version)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  // Units of later DWARF versions (which current compilers emit by
  // default), or whose version field is damaged, are skipped whole and the
  // units around them are read; the caller tells the user.
  {
    const unsigned char *end = info->info_buffer + info->info_size;
    unsigned n;
    dwarf2_read_initial_length(pos, end, nullptr, &n);
    *version = static_cast<unsigned>(read_fixed(pos + n, end, 2, 0));
    if (*version != 2) {
      complaint(&symfile_complaints,
                "compilation unit at offset 0x%lx has DWARF version %u; only version 2 is read",
                static_cast<unsigned long>(pos - info->info_buffer), *version);
      return false;
    }
  }
  dwarf2_unit *unit = dwarf2_new_unit(objf);
  cleanup *back_to = make_cleanup(free_stack_unit, unit);
  // Symbols still pending when the scan fails are entered all the same,
  // before the unit whose names they use goes.
  pending_psymbols.clear();
  make_cleanup(flush_pending_psymbols_cleanup, objf);
  const unsigned char *first = dwarf2_check_unit_header(&unit->header, pos);
  unit->list_in_scope = &file_symbols;
  dwarf2_read_abbrev_table(unit);
  make_cleanup(dwarf2_drop_abbrev_table, unit);
  dwarf2_unit_entry *entry = dwarf2_unit_at_offset(unit->header.offset, objf);

  dwarf2_partial_die top;
  const unsigned char *after = dwarf2_read_unit_die(&top, first, unit);

  partial_text_offset = dwarf2_text_offset_of(objf);
  partial_symtab *pst =
      start_psymtab_common(objf, objf->section_offsets, top.name != nullptr ? top.name : "",
                           top.lowpc, objf->global_psymbols.next, objf->static_psymbols.next);
  if (top.dirname != nullptr)
    pst->dirname = objfile_strdup(objf, top.dirname);
  pst->read_symtab_private = entry;
  pst->read_symtab = dwarf2_expand_psymtab;

  if (entry->unit != nullptr)
    dwarf2_free_loaded_unit(entry->unit);
  entry->unit = unit;
  unit->entry = entry;
  entry->psymtab = pst;

  static std::vector<uint32_t> leads, pending;
  static std::vector<psymtab_function> functions;
  static dwarf2_symbol_names names;
  leads.clear();
  pending.clear();
  functions.clear();
  bool known = false;
  if (unit_scan_can_wait(&top, after, unit, &leads, &pending, &functions, &known, &names)) {
    pst->textlow = top.lowpc + partial_text_offset;
    pst->texthigh = top.highpc + partial_text_offset;
    if (known) {
      if (names.known) {
        // The leads are made from the names when a lookup first needs them.
        const std::vector<const char *> &fns = names.names[DWARF2_FUNCTION_NAMES],
                                        &data = names.names[DWARF2_DATA_NAMES],
                                        &types = names.names[DWARF2_TYPE_NAMES];
        size_t n = fns.size() + data.size() + types.size();
        auto *kept = static_cast<const char **>(
            objfile_obstack_alloc(objf, std::max<size_t>(n, 1) * sizeof(const char *)));
        std::copy(types.begin(), types.end(),
                  std::copy(data.begin(), data.end(), std::copy(fns.begin(), fns.end(), kept)));
        pst->deferred_names = kept;
        pst->n_deferred_names = static_cast<uint32_t>(n);
        pst->n_deferred_function_names = static_cast<uint32_t>(fns.size());
        pst->n_deferred_data_names = static_cast<uint32_t>(data.size());
      } else {
        psymtab_set_leads(pst, leads.data(), leads.size());
        psymtab_set_pending_leads(pst, pending.data(), pending.size());
      }
      for (psymtab_function &f : functions)
        f.address += partial_text_offset;
      // In the order of the DIEs: sorted by address when an address is
      // first looked up in the unit, as most units never are.
      auto *addrs = static_cast<psymtab_function *>(objfile_obstack_alloc(
          objf, std::max<size_t>(functions.size(), 1) * sizeof(psymtab_function)));
      std::copy(functions.begin(), functions.end(), addrs);
      pst->deferred_functions = addrs;
      pst->n_deferred_functions = static_cast<uint32_t>(functions.size());
    }
    pst->symbols_deferred = 1;
    objf->deferred_psymbol_units++;
    objf->read_deferred_psymbols = read_deferred_unit;
    objf->deferred_unit_defines_type = deferred_unit_defines_type;
    // Its names are made in the demangling style of the load.
    observe_demangling_style_change(read_all_deferred_psymbols);
  } else {
    scan_unit_symbols(&top, after, pst, unit);
  }
  if (top.has_stmt_list)
    dwarf2_include_files_of(&top, pst, unit);
  do_cleanups(back_to);
  return true;
}

// The scan's caches of names, which serve unit after unit of one file:
// kept with the objfile while some of its units wait for their scan.
struct dwarf2_waiting_scans {
  std::vector<psymbol_request> pending;
  std::vector<section_name_key> keys;
  size_t key_count = 0;
  sightings key_sightings;
  std::unordered_map<joined_key, section_name_key *, joined_key_hash> joined;
  std::deque<std::string> texts;
  std::deque<section_name_key> entries;
  std::unordered_map<std::string_view, const char *> inline_names;
};

// Exchanges the scan's caches with STATE.
static void swap_scan_caches(dwarf2_waiting_scans &state)
{
  pending_psymbols.swap(state.pending);
  section_name_keys.swap(state.keys);
  std::swap(section_name_count, state.key_count);
  section_name_sightings.swap(state.key_sightings);
  joined_names.swap(state.joined);
  joined_texts.swap(state.texts);
  joined_entries.swap(state.entries);
  inline_names.swap(state.inline_names);
}

void dwarf2_free_waiting_scans(dwarf2_objfile_info *info)
{
  delete info->waiting_scans;
  info->waiting_scans = nullptr;
}

static void free_waiting_unit(void *arg)
{
  // The units that an expansion in progress keeps read are left as they
  // are: only this unit goes.
  dwarf2_free_unit(static_cast<dwarf2_unit *>(arg));
}

// Reads the header, the abbreviation table (dropped by a cleanup) and the
// own DIE TOP of ENTRY's unit, which waited, into UNIT; where its other
// DIEs begin.
static const unsigned char *read_waiting_unit_head(dwarf2_unit *unit,
                                                   const dwarf2_objfile_info *info,
                                                   const dwarf2_unit_entry *entry,
                                                   dwarf2_partial_die *top)
{
  const unsigned char *first =
      dwarf2_check_unit_header(&unit->header, info->info_buffer + entry->offset);
  unit->list_in_scope = &file_symbols;
  dwarf2_read_abbrev_table(unit);
  make_cleanup(dwarf2_drop_abbrev_table, unit);
  return dwarf2_read_unit_die(top, first, unit);
}

// Scans the unit of PST, which waited: its symbols are entered as the scan
// at load would have entered them.  Asked for at any time (in the middle
// of another unit's expansion, or of another file's scan), so whatever is
// in progress is set aside and put back.
static void read_deferred_unit(partial_symtab *pst)
{
  objfile *objf = pst->objfile;
  pst->symbols_deferred = 0;
  objf->deferred_psymbol_units--;
  dwarf2_objfile_info *info = reader_info_of(objf);
  auto *entry = static_cast<dwarf2_unit_entry *>(pst->read_symtab_private);
  if (info == nullptr || entry == nullptr)
    return;
  if (info->waiting_scans == nullptr)
    info->waiting_scans = new dwarf2_waiting_scans();

  dwarf2_objfile_info *current = dwarf2_per_objfile;
  CORE_ADDR text_offset = partial_text_offset;
  psymbol_sorts_state sorts = suspend_psymbol_sorts();
  swap_scan_caches(*info->waiting_scans);
  dwarf2_per_objfile = info;
  int globals_next = static_cast<int>(objf->global_psymbols.next - objf->global_psymbols.list);
  int statics_next = static_cast<int>(objf->static_psymbols.next - objf->static_psymbols.list);
  // The scan at load would have said nothing: complaints were not shown
  // then, and are not shown now.
  int complaints_shown = max_complaints;
  max_complaints = 0;
  auto restore = [&]() {
    resume_psymbol_sorts(sorts); // ends this unit's sorts first
    swap_scan_caches(*info->waiting_scans);
    dwarf2_per_objfile = current;
    partial_text_offset = text_offset;
    max_complaints = complaints_shown;
  };
  begin_psymbol_sorts(objf);
  cleanup *back_to = make_cleanup(null_cleanup, nullptr);
  try {
    dwarf2_unit *unit = dwarf2_new_unit(objf);
    make_cleanup(free_waiting_unit, unit);
    pending_psymbols.clear();
    make_cleanup(flush_pending_psymbols_cleanup, objf);
    dwarf2_partial_die top;
    const unsigned char *after = read_waiting_unit_head(unit, info, entry, &top);
    partial_text_offset = dwarf2_text_offset_of(objf);
    if (entry->unit == nullptr) {
      entry->unit = unit;
      unit->entry = entry;
    }
    pst->globals_offset = globals_next;
    pst->statics_offset = statics_next;
    scan_unit_symbols(&top, after, pst, unit);
    do_cleanups(back_to);
  } catch (...) {
    // The unit waits again, with none of its symbols entered.
    do_cleanups(back_to);
    objf->global_psymbols.next = objf->global_psymbols.list + globals_next;
    objf->static_psymbols.next = objf->static_psymbols.list + statics_next;
    pst->n_global_syms = pst->n_static_syms = 0;
    pst->globals_unsorted = 0;
    pst->symbols_deferred = 1;
    objf->deferred_psymbol_units++;
    restore();
    throw;
  }
  restore();
  if (objf->deferred_psymbol_units == 0)
    dwarf2_free_waiting_scans(info);
}

// Whether the unit of PST, whose symbols wait, defines a class, structure,
// union or enumeration that its scan would enter under NAME, a qualified
// name of plain identifiers: a DIE of the type with children, no
// declaration, named by its own DW_AT_name as NAME's last component, in
// namespaces each named by its own name as the components before it (the
// scan names such a type by its namespaces and its name, in the global
// list).  Only the unit's partial DIEs are read, not its symbols; a type
// named any other way, a unit that cannot be read, says no, and its scan
// answers.
static bool deferred_unit_defines_type(partial_symtab *pst, const char *name)
{
  objfile *objf = pst->objfile;
  dwarf2_objfile_info *info = reader_info_of(objf);
  auto *entry = static_cast<dwarf2_unit_entry *>(pst->read_symtab_private);
  if (info == nullptr || entry == nullptr || !pst->symbols_deferred)
    return false;
  std::vector<std::string_view> parts;
  for (const char *p = name;;) {
    const char *sep = strstr(p, "::");
    parts.emplace_back(p, sep != nullptr ? static_cast<size_t>(sep - p) : strlen(p));
    if (sep == nullptr)
      break;
    p = sep + 2;
  }
  // Identifiers of the plain characters only (as the C locale reads them,
  // whatever the locale).
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::string_view part : parts) {
    if (part.empty() || !letter(part[0]) ||
        !std::all_of(part.begin(), part.end(), [&](char c) { return letter(c) || digit(c); }))
      return false;
  }

  dwarf2_objfile_info *current = dwarf2_per_objfile;
  dwarf2_per_objfile = info;
  bool found = false;
  cleanup *back_to = make_cleanup(null_cleanup, nullptr);
  try {
    dwarf2_unit *unit = dwarf2_new_unit(objf);
    make_cleanup(free_waiting_unit, unit);
    dwarf2_partial_die top;
    const unsigned char *after = read_waiting_unit_head(unit, info, entry, &top);
    if (top.has_children && unit->language == language_cplus && unit->has_namespace_info) {
      // Class bodies are stepped over as the scan steps over them.
      unit->class_bodies =
          dwarf2_step_over_class_bodies ? new std::vector<dwarf2_class_body>() : nullptr;
      // Each list of DIEs to look at, with how many of NAME's components
      // its namespaces match.
      std::vector<std::pair<dwarf2_partial_die *, size_t>> todo{
          {dwarf2_read_partial_dies(after, 0, unit), 0}};
      while (!todo.empty() && !found) {
        auto [part, depth] = todo.back();
        todo.pop_back();
        for (; part != nullptr && !found; part = part->die_sibling) {
          if (part->name == nullptr || part->has_specification || part->has_linkage_name ||
              parts[depth] != part->name)
            continue;
          if (depth + 1 < parts.size()) {
            if (part->tag == DW_TAG_namespace && part->die_child != nullptr)
              todo.emplace_back(part->die_child, depth + 1);
            continue;
          }
          found = (part->tag == DW_TAG_class_type || part->tag == DW_TAG_structure_type ||
                   part->tag == DW_TAG_union_type || part->tag == DW_TAG_enumeration_type) &&
                  part->has_children && !part->is_declaration;
        }
      }
    }
  } catch (...) {
    found = false;
  }
  do_cleanups(back_to);
  dwarf2_per_objfile = current;
  return found;
}

void dwarf2_build_psymtabs(objfile *objf, int mainline)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  info->info_buffer = dwarf2_read_section(objf, dwarf_info_section);
  info->abbrev_buffer = dwarf2_read_section(objf, dwarf_abbrev_section);
  info->line_buffer = dwarf2_read_section(objf, dwarf_line_section);
  info->str_buffer = dwarf2_read_section(objf, dwarf_str_section);
  info->macinfo_buffer = nullptr;
  info->macinfo_section = info->macinfo_size > 0 ? dwarf_macinfo_section : nullptr;
  info->ranges_buffer = dwarf2_read_section(objf, dwarf_ranges_section);
  info->loc_buffer = nullptr;
  info->loc_blocks_read = nullptr;
  info->loc_section = info->loc_size > 0 ? dwarf_loc_section : nullptr;
  if (info->info_buffer == nullptr)
    info->info_size = 0;
  if (info->abbrev_buffer == nullptr)
    info->abbrev_size = 0;
  if (mainline || (objf->global_psymbols.size == 0 && objf->static_psymbols.size == 0))
    init_psymbol_list(objf, 1024);

  dwarf2_scan_all_units(objf);
}

void dwarf2_scan_all_units(objfile *objf)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  cleanup *back_to = make_cleanup(dwarf2_free_loaded_units, nullptr);
  begin_psymbol_sorts(objf);
  forget_section_name_keys();
  forget_joined_names();
  dwarf2_forget_lead_cache();
  begin_pending_leads(objf);
  make_cleanup(
      [](void *arg) {
        end_psymbol_sorts();
        // The caches serve the units that wait.
        auto *objf = static_cast<objfile *>(arg);
        dwarf2_objfile_info *info = reader_info_of(objf);
        if (objf->deferred_psymbol_units > 0 && info != nullptr) {
          if (info->waiting_scans == nullptr)
            info->waiting_scans = new dwarf2_waiting_scans();
          swap_scan_caches(*info->waiting_scans);
          pending_psymbols.clear();
        }
        forget_section_name_keys();
        forget_joined_names();
        dwarf2_forget_lead_cache();
        end_pending_leads(objf);
      },
      objf);
  dwarf2_make_unit_table(objf);
  // Skipped units are reported once for the file, with the first version
  // found, so that a program built with a compiler's default debugging
  // format does not load as if it had no debugging information.
  int skipped = 0;
  unsigned first_version = 0;
  for (int i = 0; i < info->n_comp_units; i++) {
    unsigned version;
    if (!scan_one_unit(info->info_buffer + info->all_comp_units[i]->offset, objf, &version) &&
        skipped++ == 0) {
      first_version = version;
      objf->skipped_debug_units = 1;
      objf->skipped_debug_version = version;
    }
  }
  if (skipped != 0)
    warning("%s: %d of %d compilation units skipped: DWARF version %u is not read, only version "
            "2 (compile with -gdwarf-2).",
            module_name(), skipped, info->n_comp_units, first_version);
  do_cleanups(back_to);
  // A unit that names a DIE of another unit may have named one of a unit
  // that waits: the units read at once then, each after the last.
  if (info->refers_across_units)
    read_objfile_deferred_psymbols(objf);
}
