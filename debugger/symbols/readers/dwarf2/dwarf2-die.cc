// The DWARF 2 reader's full DIEs: one DIE and a unit's whole DIE tree
// (read without recursion), DIEs skipped without decoding them, and
// attributes looked up through specifications, abstract origins and
// references (the inline parts are in dwarf2-die.h).

#include "debugger/symbols/readers/dwarf2/dwarf2-die.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "debugger/symbols/complaints.h"
#include "utility/objalloc.h"

// ---------------------------------------------------------------------------
// Full DIEs.

// LEN bytes on UNIT's DIE pool.  A unit's DIEs and attributes are many and
// small, live as long as each other and go at once.
static DWARF2_INLINE void *die_pool_alloc(dwarf2_unit *unit, size_t len)
{
  if (unit->die_pool == nullptr) {
    unit->die_pool = objalloc_create();
    if (unit->die_pool == nullptr)
      internal_error(__FILE__, __LINE__, "out of memory");
  }
  void *p = objalloc_alloc(unit->die_pool, len);
  if (p == nullptr)
    internal_error(__FILE__, __LINE__, "out of memory");
  return p;
}

static unsigned planned_value_size(uint32_t form, const dwarf2_unit *unit);

// Works out ABBREV's full plan for UNIT's sizes of addresses and offsets
// (see dwarf2_abbrev).
static void make_full_plan(dwarf2_abbrev *abbrev, const dwarf2_unit *unit)
{
  uint64_t mask = 0;
  int spec_index = -1;
  uint64_t size = 0;
  bool fixed = unit->header.address_size == 4 && unit->header.offset_size == 4;
  for (unsigned i = 0; i < abbrev->num_attrs; i++) {
    const dwarf2_attr_spec &spec = abbrev->attrs[i];
    mask |= uint64_t(1) << (spec.name % 64);
    if (spec.name == DW_AT_specification || spec.name == DW_AT_abstract_origin)
      spec_index = static_cast<int>(i);
    // Every form of a size the abbreviation gives but an address of
    // another unit, which the general path follows.
    unsigned value_size = spec.form == DW_FORM_ref_addr ? 0 : planned_value_size(spec.form, unit);
    if (value_size == 0)
      fixed = false;
    size += value_size;
  }
  // A spec_index past what an int16_t holds is left to the general path.
  abbrev->full_fixed = fixed && size <= 0xffffffffu && spec_index < 0x7fff;
  abbrev->full_size = abbrev->full_fixed ? static_cast<uint32_t>(size) : 0;
  abbrev->full_attr_mask = mask;
  abbrev->full_spec_index = static_cast<int16_t>(abbrev->full_fixed ? spec_index : -1);
  abbrev->full_plan_made = 1;
}

// Reads the values of a DIE of ABBREV whose plan is fixed, at POS, whose
// FULL_SIZE bytes lie in the unit, into ATTRS: the values read_attr gives,
// each read in place.  Returns the position after them.
static DWARF2_INLINE const unsigned char *read_fixed_values(dwarf2_attribute *attrs,
                                                            const dwarf2_abbrev *abbrev,
                                                            const unsigned char *pos,
                                                            const dwarf2_unit *unit)
{
  const uint64_t unit_offset = unit->header.offset;
  for (unsigned i = 0; i < abbrev->num_attrs; i++) {
    const dwarf2_attr_spec &spec = abbrev->attrs[i];
    dwarf2_attribute *attr = &attrs[i];
    attr->name = spec.name;
    attr->form = spec.form;
    switch (spec.form) {
    case DW_FORM_data1:
    case DW_FORM_flag:
      attr->u.unsnd = pos[0];
      pos += 1;
      break;
    case DW_FORM_ref4:
      attr->u.unsnd = clamp_offset(unit_offset + little_u32(pos));
      pos += 4;
      break;
    case DW_FORM_strp:
      // The whole value is cleared first, as read_attr clears it, where
      // a pointer is narrower than it.
      attr->u.unsnd = 0;
      attr->u.str = string_at_offset(little_u32(pos));
      pos += 4;
      break;
    case DW_FORM_data4:
    case DW_FORM_addr:
      attr->u.unsnd = little_u32(pos);
      pos += 4;
      break;
    case DW_FORM_data2:
      attr->u.unsnd = fixed_value(pos, 2, false);
      pos += 2;
      break;
    case DW_FORM_data8:
      attr->u.unsnd = fixed_value(pos, 8, false);
      pos += 8;
      break;
    case DW_FORM_ref1:
      attr->u.unsnd = clamp_offset(unit_offset + pos[0]);
      pos += 1;
      break;
    case DW_FORM_ref2:
      attr->u.unsnd = clamp_offset(unit_offset + fixed_value(pos, 2, false));
      pos += 2;
      break;
    default: // DW_FORM_ref8, the only other form of a fixed plan
      attr->u.unsnd = clamp_offset(unit_offset + fixed_value(pos, 8, false));
      pos += 8;
      break;
    }
  }
  return pos;
}

// A new DIE of no attributes at OFFSET, on UNIT's pool with room for
// NUM_ATTRS attributes after it.  Every field is set one by one: a
// structure cleared whole is cleared by a string store, whose start costs
// more than the stores of a DIE's few fields.
static DWARF2_INLINE dwarf2_die *new_die(dwarf2_unit *unit, uint32_t offset, unsigned num_attrs)
{
  static_assert(std::is_trivially_copyable_v<dwarf2_die>);
  auto *die = static_cast<dwarf2_die *>(
      die_pool_alloc(unit, sizeof(dwarf2_die) + sizeof(dwarf2_attribute) * num_attrs));
  die->tag = 0;
  die->abbrev = 0;
  die->offset = offset;
  die->num_attrs = 0;
  die->attrs = nullptr;
  die->attr_mask = 0;
  die->spec_index = -1;
  die->next_ref = nullptr;
  die->child = nullptr;
  die->sibling = nullptr;
  die->parent = nullptr;
  die->type = nullptr;
  die->building_type = 0;
  die->reading_params = 0;
  die->type_shared = 0;
  die->share_mark = 0;
  return die;
}

static DWARF2_INLINE const unsigned char *read_die(dwarf2_die **diep, const unsigned char *pos,
                                                   dwarf2_unit *unit, int *has_children)
{
  const unsigned char *end = dwarf2_unit_end_of(&unit->header);
  const unsigned char *info = dwarf2_per_objfile->info_buffer;
  uint32_t offset = static_cast<uint32_t>(pos - info);
  unsigned n;
  uint64_t number = read_uleb(pos, end, &n);
  pos += n;
  if (number == 0) {
    dwarf2_die *die = new_die(unit, offset, 0);
    *has_children = 0;
    *diep = die;
    return pos;
  }
  dwarf2_abbrev *abbrev =
      number > 0xffffffffu ? nullptr : find_abbrev(static_cast<uint32_t>(number), unit);
  if (abbrev == nullptr) {
    error("Dwarf Error: could not find abbrev number %llu [in module %s]",
          static_cast<unsigned long long>(number), module_name());
  }
  // The DIE and its attributes in one piece of the pool.
  dwarf2_die *die = new_die(unit, offset, abbrev->num_attrs);
  die->tag = abbrev->tag;
  die->abbrev = abbrev->number;
  die->num_attrs = abbrev->num_attrs;
  // Every field of each attribute is set by read_attr.
  if (abbrev->num_attrs != 0)
    die->attrs = reinterpret_cast<dwarf2_attribute *>(die + 1);
  if (!abbrev->full_plan_made)
    make_full_plan(abbrev, unit);
  // Most DIEs have values of fixed sizes only: when they all lie in the
  // unit, of a unit whose numbers are read the common way, they are read
  // without a check of each.
  if (abbrev->full_fixed && static_cast<size_t>(end - pos) >= abbrev->full_size &&
      !unit->header.signed_addr_p && !dwarf2_per_objfile->big_endian) {
    die->attr_mask = abbrev->full_attr_mask;
    die->spec_index = abbrev->full_spec_index;
    pos = read_fixed_values(die->attrs, abbrev, pos, unit);
    *has_children = abbrev->has_children;
    *diep = die;
    return pos;
  }
  for (unsigned i = 0; i < abbrev->num_attrs; i++) {
    pos = read_attr(&die->attrs[i], &abbrev->attrs[i], pos, unit);
    const dwarf2_attribute *attr = &die->attrs[i];
    die->attr_mask |= uint64_t(1) << (attr->name % 64);
    if (attr->name == DW_AT_specification || attr->name == DW_AT_abstract_origin)
      die->spec_index = static_cast<int>(i);
    if (attr->form == DW_FORM_ref_addr && !offset_in_unit(attr->u.unsnd, unit)) {
      dwarf2_unit_entry *other =
          dwarf2_find_containing_comp_unit(static_cast<uint32_t>(attr->u.unsnd), unit->objfile);
      dwarf2_add_dependence(unit, other);
      // The unit referred to is read with this one: kept young when it
      // is in memory, else queued for the expansion under way.
      if (!other->queued) {
        if (other->unit != nullptr)
          other->unit->last_used = 0;
        else if (dwarf2_expanding)
          dwarf2_queue_unit(other);
      }
    }
  }
  *has_children = abbrev->has_children;
  *diep = die;
  return pos;
}

const unsigned char *dwarf2_read_die(dwarf2_die **diep, const unsigned char *pos, dwarf2_unit *unit,
                                     int *has_children)
{
  return read_die(diep, pos, unit, has_children);
}

// The DIE hash has a chain for about every 32 bytes of the unit, at least
// DWARF2_DIE_HASH_MIN: a unit of a large C++ program holds a hundred
// thousand DIEs, and every type a DIE refers to is found through it.
static void make_die_hash(dwarf2_unit *unit)
{
  uint32_t chains = DWARF2_DIE_HASH_MIN;
  while (chains < DWARF2_DIE_HASH_MAX && chains < unit->header.unit_length / 32)
    chains *= 2;
  size_t size = sizeof(dwarf2_die *) * chains;
  unit->die_hash = static_cast<dwarf2_die **>(objalloc_alloc(unit->pool, size));
  if (unit->die_hash == nullptr)
    internal_error(__FILE__, __LINE__, "out of memory");
  memset(unit->die_hash, 0, size);
  unit->die_hash_mask = chains - 1;
}

static DWARF2_INLINE void hash_die(dwarf2_die *die, dwarf2_unit *unit)
{
  if (unit->die_hash == nullptr)
    make_die_hash(unit);
  uint32_t slot = die->offset & unit->die_hash_mask;
  die->next_ref = unit->die_hash[slot];
  unit->die_hash[slot] = die;
}

dwarf2_die *dwarf2_find_die(uint32_t offset, dwarf2_unit *unit)
{
  return find_die(offset, unit);
}

// Reads the tree without recursion, so that deeply nested (or damaged)
// input cannot exhaust the stack.  Each sibling list ends with its null
// DIE; a unit that ends inside open lists closes them there.
dwarf2_die *dwarf2_read_die_tree(const unsigned char *pos, dwarf2_unit *unit)
{
  const unsigned char *end = dwarf2_unit_end(unit);
  dwarf2_die *root = nullptr;
  dwarf2_die *parent = nullptr; // the DIE whose child list is being read
  dwarf2_die *last = nullptr;   // the last DIE of the list being read
  try {
    while (pos < end) {
      dwarf2_die *die;
      int has_children;
      pos = read_die(&die, pos, unit, &has_children);
      hash_die(die, unit);
      die->parent = parent;
      if (last != nullptr)
        last->sibling = die;
      else if (parent != nullptr)
        parent->child = die;
      else
        root = die;
      if (parent == nullptr && die->tag == 0) {
        // A null entry at the top level: nothing more belongs to the tree.
        last = die;
        break;
      }
      if (die->tag != 0 && has_children) {
        parent = die;
        last = nullptr;
      } else if (die->tag == 0) {
        // The list of PARENT's children is complete.
        last = parent;
        parent = parent->parent;
      } else {
        last = die;
      }
      if (parent == nullptr && last != nullptr && last->tag != 0)
        break; // the unit DIE and its children are read
    }
  } catch (...) {
    dwarf2_free_unit_dies(unit);
    throw;
  }
  if (parent != nullptr)
    complaint(&symfile_complaints, "DIE list of unit at offset 0x%lx not terminated",
              static_cast<unsigned long>(unit->header.offset));
  return root;
}

void dwarf2_free_unit_dies(dwarf2_unit *unit)
{
  if (unit->die_pool != nullptr)
    objalloc_free(unit->die_pool);
  unit->die_pool = nullptr;
  unit->dies = nullptr;
  unit->die_hash = nullptr;
}

// ---------------------------------------------------------------------------
// Skipping DIEs without decoding them.

static const unsigned char *skip_attribute(const unsigned char *pos, uint32_t form,
                                           dwarf2_unit *unit)
{
  const unsigned char *end = dwarf2_unit_end(unit);
  unsigned n;
  for (;;) {
    uint64_t size = dwarf2_fixed_form_size(form, unit->header.address_size);
    // Forms of a fixed size first; the others are measured from their bytes.
    if (size == 0) {
      switch (form) {
      case DW_FORM_addr:
      case DW_FORM_ref_addr: size = unit->header.address_size; break;
      case DW_FORM_block2: size = 2 + read_fixed(pos, end, 2, 0); break;
      case DW_FORM_block4: size = 4 + read_fixed(pos, end, 4, 0); break;
      case DW_FORM_string:
        read_inline_string(pos, end, &n);
        size = n;
        break;
      case DW_FORM_block: {
        uint64_t len = read_uleb(pos, end, &n);
        size = n + len;
        break;
      }
      case DW_FORM_block1: size = 1 + read_fixed(pos, end, 1, 0); break;
      case DW_FORM_sdata:
      case DW_FORM_udata:
      case DW_FORM_ref_udata:
        read_uleb(pos, end, &n);
        size = n;
        break;
      case DW_FORM_strp: size = unit->header.offset_size; break;
      case DW_FORM_indirect: {
        uint64_t real = read_uleb(pos, end, &n);
        pos += n;
        form = static_cast<uint32_t>(real > 0xffffffffu ? 0xffffffffu : real);
        continue;
      }
      default:
        error("Dwarf Error: Cannot handle %s in DWARF reader [in module %s]",
              dwarf2_form_name(form), module_name());
      }
    }
    if (static_cast<uint64_t>(end - pos) < size)
      dwarf2_truncated("an attribute");
    return pos + size;
  }
}

// The position named by a DW_AT_sibling of the DIE at DIE_START, or null
// when it cannot be used (an absolute reference, or one that does not
// move forward inside the unit).
const unsigned char *dwarf2_sibling_target(const dwarf2_attribute *attr,
                                           const unsigned char *die_start, dwarf2_unit *unit)
{
  if (attr->form == DW_FORM_ref_addr) {
    complaint(&symfile_complaints, "ignoring absolute DW_AT_sibling");
    return nullptr;
  }
  const unsigned char *info = dwarf2_per_objfile->info_buffer;
  uint64_t off = attr->u.unsnd;
  if (off <= static_cast<uint64_t>(die_start - info) ||
      off > static_cast<uint64_t>(dwarf2_unit_end_of(&unit->header) - info)) {
    complaint(&symfile_complaints, "DW_AT_sibling of DIE at 0x%lx points outside its unit",
              static_cast<unsigned long>(die_start - info));
    return nullptr;
  }
  return info + off;
}

// The size a value of FORM has in UNIT when the abbreviation alone gives
// it (with the unit's sizes of addresses and offsets), else 0.
static unsigned planned_value_size(uint32_t form, const dwarf2_unit *unit)
{
  unsigned address_size = unit->header.address_size;
  if (form == DW_FORM_ref_addr && (address_size == 2 || address_size == 4 || address_size == 8))
    return address_size;
  if (form == DW_FORM_strp)
    return unit->header.offset_size;
  return dwarf2_fixed_form_size(form, address_size);
}

// The measured part of ABBREV's skip plan (see dwarf2_abbrev), when it
// can have one: the data members, inheritances and template parameters a
// C++ unit's classes hold are most of the DIEs the partial reader skips.
static void make_measured_skip_plan(dwarf2_abbrev *abbrev, const dwarf2_unit *unit)
{
  unsigned measured = 0;
  uint32_t run = 0;
  for (unsigned i = 0; i < abbrev->num_attrs; i++) {
    uint32_t form = abbrev->attrs[i].form;
    if (abbrev->attrs[i].name == DW_AT_sibling)
      return;
    unsigned size = planned_value_size(form, unit);
    if (size != 0) {
      run += size;
      if (run > 0xffff)
        return;
      continue;
    }
    if ((form != DW_FORM_string && form != DW_FORM_block1 && form != DW_FORM_udata &&
         form != DW_FORM_sdata) ||
        measured == DWARF2_SKIP_MEASURED)
      return;
    abbrev->skip_run[measured] = static_cast<uint16_t>(run);
    abbrev->skip_form[measured++] = static_cast<uint8_t>(form);
    run = 0;
  }
  abbrev->skip_run[measured] = static_cast<uint16_t>(run);
  abbrev->skip_measured = static_cast<uint8_t>(measured);
}

// Works out ABBREV's skip plan for UNIT's sizes of addresses and offsets.
void dwarf2_make_skip_plan(dwarf2_abbrev *abbrev, const dwarf2_unit *unit)
{
  uint64_t at = 0;
  bool fixed = true;
  abbrev->skip_sibling_at = DWARF2_NO_VALUE;
  for (unsigned i = 0; i < abbrev->num_attrs && fixed; i++) {
    uint32_t form = abbrev->attrs[i].form;
    unsigned size = planned_value_size(form, unit);
    if (abbrev->attrs[i].name == DW_AT_sibling) {
      if (form != DW_FORM_ref4 || abbrev->skip_sibling_at != DWARF2_NO_VALUE || at >= 0xfff0)
        fixed = false;
      else
        abbrev->skip_sibling_at = static_cast<uint16_t>(at);
    }
    if (size == 0)
      fixed = false;
    at += size;
  }
  abbrev->skip_fixed = fixed && at <= 0xffffffffu;
  abbrev->skip_size = abbrev->skip_fixed ? static_cast<uint32_t>(at) : 0;
  abbrev->skip_measured = 0;
  if (!abbrev->skip_fixed && !abbrev->has_children)
    make_measured_skip_plan(abbrev, unit);
  abbrev->skip_plan_made = 1;
}

// Skips the attributes of one DIE; sets *SIBLING when DW_AT_sibling gives
// the end of the DIE and its children.
static const unsigned char *skip_die_attributes(const unsigned char *pos,
                                                const unsigned char *die_start,
                                                dwarf2_abbrev *abbrev, dwarf2_unit *unit,
                                                const unsigned char **sibling)
{
  *sibling = nullptr;
  if (!abbrev->skip_plan_made)
    dwarf2_make_skip_plan(abbrev, unit);
  // Values of fixed sizes that all lie in the unit are stepped over at
  // once; otherwise each is measured (and one that does not fit reported).
  const unsigned char *end = dwarf2_unit_end(unit);
  if (abbrev->skip_fixed && pos <= end && static_cast<size_t>(end - pos) >= abbrev->skip_size) {
    if (abbrev->skip_sibling_at != DWARF2_NO_VALUE) {
      const unsigned char *at = pos + abbrev->skip_sibling_at;
      dwarf2_attribute attr;
      attr.name = DW_AT_sibling;
      attr.form = DW_FORM_ref4;
      attr.u.unsnd = clamp_offset(unit->header.offset + read_fixed(at, end, 4, 0));
      const unsigned char *target = dwarf2_sibling_target(&attr, die_start, unit);
      if (target != nullptr) {
        *sibling = target;
        return at + 4;
      }
    }
    return pos + abbrev->skip_size;
  }
  for (unsigned i = 0; i < abbrev->num_attrs; i++) {
    if (abbrev->attrs[i].name == DW_AT_sibling) {
      dwarf2_attribute attr;
      pos = read_attr(&attr, &abbrev->attrs[i], pos, unit);
      const unsigned char *target = dwarf2_sibling_target(&attr, die_start, unit);
      if (target != nullptr) {
        *sibling = target;
        return pos;
      }
    } else {
      pos = skip_attribute(pos, abbrev->attrs[i].form, unit);
    }
  }
  return pos;
}

const unsigned char *dwarf2_skip_die(const unsigned char *pos, dwarf2_abbrev *abbrev,
                                     dwarf2_unit *unit)
{
  const unsigned char *end = dwarf2_unit_end(unit);
  // POS is just past the abbreviation number of the DIE being skipped.
  const unsigned char *die_start = pos - 1;
  const unsigned char *sibling;
  pos = skip_die_attributes(pos, die_start, abbrev, unit, &sibling);
  if (sibling != nullptr)
    return sibling;
  if (!abbrev->has_children)
    return pos;
  // The children, iteratively: DEPTH counts the open child lists.
  // A unit that ends inside open lists ends them all.
  unsigned long depth = 1;
  while (depth > 0 && pos < end) {
    unsigned n;
    const unsigned char *start = pos;
    uint64_t number = read_uleb(pos, end, &n);
    pos += n;
    if (number == 0) {
      depth--;
      continue;
    }
    dwarf2_abbrev *a = abbrev_of_number(number, unit);
    if (const unsigned char *next = quick_skip_die(pos, start, a, end, unit)) {
      pos = next;
      continue;
    }
    pos = skip_die_attributes(pos, start, a, unit, &sibling);
    if (sibling != nullptr)
      pos = sibling;
    else if (a->has_children)
      depth++;
  }
  return pos;
}

// ---------------------------------------------------------------------------
// Attribute lookup and references.

uint32_t dwarf2_not_a_reference(const dwarf2_attribute *attr)
{
  complaint(&symfile_complaints, "unsupported die ref attribute form: '%s'",
            dwarf2_form_name(attr->form));
  return 0;
}

uint32_t dwarf2_ref_offset(const dwarf2_attribute *attr)
{
  return ref_offset(attr);
}

dwarf2_die *dwarf2_follow_ref(dwarf2_die *die, const dwarf2_attribute *attr, dwarf2_unit *unit)
{
  return follow_ref(die, attr, unit);
}

// DIE itself lacks NAME and has a specification or abstract origin.
dwarf2_attribute *dwarf2_find_attr_through_spec(dwarf2_die *die, uint32_t name, dwarf2_unit *unit)
{
  for (int depth = 0; die != nullptr; depth++) {
    if (depth > 0 && (die->attr_mask & (uint64_t(1) << (name % 64))))
      for (unsigned i = 0; i < die->num_attrs; i++)
        if (die->attrs[i].name == name)
          return &die->attrs[i];
    if (die->spec_index < 0)
      return nullptr;
    dwarf2_attribute *spec = &die->attrs[die->spec_index];
    if (depth >= DWARF2_MAX_REF_CHAIN) {
      complaint(&symfile_complaints, "cyclic DW_AT_specification chain at DIE 0x%lx",
                static_cast<unsigned long>(die->offset));
      return nullptr;
    }
    dwarf2_die *next = follow_ref(die, spec, unit);
    if (next == die)
      return nullptr;
    die = next;
  }
  return nullptr;
}

int dwarf2_attr_flag_set(dwarf2_die *die, uint32_t name, dwarf2_unit *unit)
{
  return attr_flag_set(die, name, unit);
}

int dwarf2_die_is_declaration(dwarf2_die *die, dwarf2_unit *unit)
{
  return dwarf2_attr_flag_set(die, DW_AT_declaration, unit) &&
         dwarf2_find_attr(die, DW_AT_specification, unit) == nullptr;
}

dwarf2_die *dwarf2_die_specification(dwarf2_die *die, dwarf2_unit *unit)
{
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_specification, unit);
  return attr == nullptr ? nullptr : dwarf2_follow_ref(die, attr, unit);
}

int64_t dwarf2_attr_constant(const dwarf2_attribute *attr, int64_t default_value)
{
  switch (attr->form) {
  case DW_FORM_data1:
  case DW_FORM_data2:
  case DW_FORM_data4:
  case DW_FORM_data8:
  case DW_FORM_udata: return static_cast<int64_t>(attr->u.unsnd);
  case DW_FORM_sdata: return attr->u.snd;
  default:
    complaint(&symfile_complaints, "Attribute value is not a constant (%s)",
              dwarf2_form_name(attr->form));
    return default_value;
  }
}

void dwarf2_set_unit_language(unsigned lang, dwarf2_unit *unit)
{
  switch (lang) {
  case DW_LANG_C89:
  case DW_LANG_C: unit->language = language_c; break;
  case DW_LANG_C_plus_plus: unit->language = language_cplus; break;
  case DW_LANG_Fortran77:
  case DW_LANG_Fortran90:
  case DW_LANG_Fortran95: unit->language = language_fortran; break;
  case DW_LANG_Mips_Assembler: unit->language = language_asm; break;
  case DW_LANG_Pascal83: unit->language = language_pascal; break;
  case DW_LANG_Modula2: unit->language = language_m2; break;
  case DW_LANG_Java: unit->language = language_java; break;
  case DW_LANG_ObjC: unit->language = language_objc; break;
  case DW_LANG_Ada83:
  case DW_LANG_Ada95: unit->language = language_ada; break;
  default: unit->language = language_minimal; break;
  }
  unit->language_defn = language_def(unit->language);
}
