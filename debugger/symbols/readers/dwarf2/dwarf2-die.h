// The DWARF 2 reader's inline helpers over full DIEs: the DIE hash,
// references, flags, names and the type of a DIE, used wherever the
// reader walks a unit's DIE tree.
#ifndef DEBUGGER_DWARF2_DIE_H
#define DEBUGGER_DWARF2_DIE_H

#include "debugger/symbols/readers/dwarf2/dwarf2-forms.h"

static DWARF2_INLINE dwarf2_die *find_die(uint32_t offset, dwarf2_unit *unit)
{
  if (unit->die_hash == nullptr)
    return nullptr;
  for (dwarf2_die *d = unit->die_hash[offset & unit->die_hash_mask]; d != nullptr; d = d->next_ref)
    if (d->offset == offset)
      return d;
  return nullptr;
}

// The end of a DIE whose skip plan measures some of its values (see
// dwarf2_abbrev), when they all lie in the unit; null otherwise.
static DWARF2_INLINE const unsigned char *
quick_skip_measured(const unsigned char *pos, const dwarf2_abbrev *abbrev, const unsigned char *end)
{
  for (unsigned k = 0; k < abbrev->skip_measured; k++) {
    if (static_cast<size_t>(end - pos) <= abbrev->skip_run[k])
      return nullptr;
    pos += abbrev->skip_run[k];
    switch (abbrev->skip_form[k]) {
    case DW_FORM_string: {
      const void *nul = memchr(pos, 0, static_cast<size_t>(end - pos));
      if (nul == nullptr)
        return nullptr;
      pos = static_cast<const unsigned char *>(nul) + 1;
      break;
    }
    case DW_FORM_block1:
      if (static_cast<size_t>(end - pos) <= pos[0])
        return nullptr;
      pos += 1 + pos[0];
      break;
    default: // a LEB128 number: only one of a single byte is taken here
      if (pos[0] & 0x80)
        return nullptr;
      pos++;
      break;
    }
  }
  if (static_cast<size_t>(end - pos) < abbrev->skip_run[abbrev->skip_measured])
    return nullptr;
  return pos + abbrev->skip_run[abbrev->skip_measured];
}

// The end of a DIE at DIE_START, with ABBREV, whose attributes start at
// POS, when its skip plan gives it at once: a DIE without children and
// without a sibling reference ends after its attributes of fixed sizes,
// and one whose sibling reference points forward inside the unit ends
// there.  Null when the general skip must measure it (and report what is
// wrong with it).  The sibling is read as dwarf2_skip_die reads it.
static DWARF2_INLINE const unsigned char *
quick_skip_die(const unsigned char *pos, const unsigned char *die_start,
               const dwarf2_abbrev *abbrev, const unsigned char *end, const dwarf2_unit *unit)
{
  if (!abbrev->skip_plan_made || pos > end)
    return nullptr;
  if (!abbrev->skip_fixed)
    return abbrev->skip_measured != 0 ? quick_skip_measured(pos, abbrev, end) : nullptr;
  if (static_cast<size_t>(end - pos) < abbrev->skip_size)
    return nullptr;
  if (abbrev->skip_sibling_at == DWARF2_NO_VALUE)
    return abbrev->has_children ? nullptr : pos + abbrev->skip_size;
  const unsigned char *info = dwarf2_per_objfile->info_buffer;
  uint64_t off =
      clamp_offset(unit->header.offset + read_fixed(pos + abbrev->skip_sibling_at, end, 4, 0));
  if (off <= static_cast<uint64_t>(die_start - info) || off > static_cast<uint64_t>(end - info))
    return nullptr;
  return info + off;
}

static DWARF2_INLINE uint32_t ref_offset(const dwarf2_attribute *attr)
{
  switch (attr->form) {
  case DW_FORM_ref_addr:
  case DW_FORM_ref1:
  case DW_FORM_ref2:
  case DW_FORM_ref4:
  case DW_FORM_ref8:
  case DW_FORM_ref_udata: return static_cast<uint32_t>(attr->u.unsnd);
  default: return dwarf2_not_a_reference(attr);
  }
}

static DWARF2_INLINE dwarf2_die *follow_ref(dwarf2_die *die, const dwarf2_attribute *attr,
                                            dwarf2_unit *unit)
{
  uint32_t offset = ref_offset(attr);
  dwarf2_unit *target = unit;
  if (!offset_in_unit(offset, unit)) {
    dwarf2_unit_entry *entry = dwarf2_find_containing_comp_unit(offset, unit->objfile);
    target = entry->unit;
  }
  dwarf2_die *found = target != nullptr ? find_die(offset, target) : nullptr;
  if (found == nullptr)
    error("Dwarf Error: Cannot find DIE at 0x%lx referenced from DIE at 0x%lx [in module %s]",
          static_cast<unsigned long>(offset), static_cast<unsigned long>(die->offset),
          module_name());
  return found;
}

static DWARF2_INLINE int attr_flag_set(dwarf2_die *die, uint32_t name, dwarf2_unit *unit)
{
  dwarf2_attribute *attr = dwarf2_find_attr(die, name, unit);
  return attr != nullptr && DW_UNSND(attr) != 0;
}

static DWARF2_INLINE const char *die_name(dwarf2_die *die, dwarf2_unit *unit)
{
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_name, unit);
  return attr != nullptr && (attr->form == DW_FORM_string || attr->form == DW_FORM_strp)
             ? DW_STRING(attr)
             : nullptr;
}

static DWARF2_INLINE const char *linkage_name(dwarf2_die *die, dwarf2_unit *unit)
{
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_MIPS_linkage_name, unit);
  if (attr != nullptr && (attr->form == DW_FORM_string || attr->form == DW_FORM_strp) &&
      DW_STRING(attr) != nullptr)
    return DW_STRING(attr);
  return die_name(die, unit);
}

static DWARF2_INLINE type *type_of_die(dwarf2_die *die, dwarf2_unit *unit)
{
  return die->type != nullptr ? die->type : dwarf2_build_type_of_die(die, unit);
}

static DWARF2_INLINE type *die_type(dwarf2_die *die, dwarf2_unit *unit)
{
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_type, unit);
  if (attr == nullptr)
    return dwarf2_cached_fundamental_type(unit->objfile, 0, unit);
  dwarf2_die *target = follow_ref(die, attr, unit);
  type *t = type_of_die(target, unit);
  if (t == nullptr) {
    dwarf2_dump_die(target);
    error("Dwarf Error: Problem turning type die at offset into kiv type [in module %s]",
          module_name());
  }
  return t;
}

#endif
