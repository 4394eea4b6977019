// Whether a unit's partial scan may wait until its symbols are first asked
// for.  It may when the scan, run later, gives what it would give at load:
// a quick pass walks the DIEs the scan reads, as the scan walks them, and
// shows that no error can stop the scan (a value past the unit's end, an
// unknown abbreviation or form, a string outside .debug_str, a
// specification the scan follows that names no DIE it keeps), and that every
// function lies in the text range the unit's own DIE gives, so that the
// range is known before the scan.  What the scan may complain of does not
// matter: waiting scans are only left for later while complaints are not
// shown, and they are read with complaints kept quiet.  In doubt the
// answer is no, and the unit is scanned at load as before.
//
// The pass also gathers the leads (name_lead_key) of the names the unit's
// symbols may be looked up by, so that a lookup of another name need not
// read the unit at all: every name of a DIE where the scan enters symbols
// (at the top of the unit, in a namespace, an enumerator there) and of a
// function or variable that the scan enters, and the names such DIEs take
// from their specifications; each with its demangled form's.  A lead is a
// name's last component, and a qualified name made in the scan ends with
// the name of the DIE it is made for (or of the one that lends it its
// name).  Of a C unit without namespaces, whose symbols are named by those
// names alone, it keeps the names in place of their leads (made from them
// when a lookup first needs them), so that a search by regular expression
// that none of them matches need not read the unit either.

#include <algorithm>
#include <exception>
#include <type_traits>
#include <vector>

#include "debugger/symbols/readers/dwarf2/dwarf2-die.h"
#include "debugger/symbols/readers/dwarf2/dwarf2-internal.h"
#include "debugger/symbols/symtab.h"
#include "kox/kox.h"

namespace {

// What the pass knows of the unit.
struct plain_pass {
  dwarf2_unit *unit;
  const unsigned char *info; // .debug_info
  const unsigned char *end;  // the unit's end
  const char *str;           // .debug_str
  uint32_t unit_offset, end_offset;
  uint32_t str_size; // 0: no usable .debug_str
  CORE_ADDR low, high;
  bool relocatable;
};

// What the scan uses of one DIE it reads.
struct plain_die {
  const unsigned char *after;   // past its attributes
  const unsigned char *sibling; // its valid sibling, if any
  uint32_t spec;
  bool has_spec, declaration, has_low, has_high;
  CORE_ADDR lowpc, highpc;
  // Its first name and its last linkage name, of string forms (as the
  // scan takes them).
  const char *name, *linkage;
};

// A sibling target the scan takes (one that does not point forward inside
// the unit is ignored, with a complaint).
inline const unsigned char *plain_sibling(const plain_pass &p, uint64_t target,
                                          const unsigned char *die_start)
{
  if (target <= static_cast<uint64_t>(die_start - p.info) || target > p.end_offset)
    return nullptr;
  return p.info + target;
}

// The position after a LEB128 number at POS that ends in the unit, else
// null; its value in *V.
inline const unsigned char *plain_leb(const plain_pass &p, const unsigned char *pos, uint64_t *v)
{
  if (pos < p.end && (*pos & 0x80) == 0) {
    *v = *pos;
    return pos + 1;
  }
  uint64_t result = 0;
  unsigned shift = 0;
  while (pos < p.end) {
    unsigned char byte = *pos++;
    if (shift < 64)
      result |= static_cast<uint64_t>(byte & 0x7f) << shift;
    shift += 7;
    if ((byte & 0x80) == 0) {
      *v = result;
      return pos;
    }
  }
  return nullptr;
}

bool is_ref_form(uint32_t form)
{
  return form == DW_FORM_ref1 || form == DW_FORM_ref2 || form == DW_FORM_ref4 ||
         form == DW_FORM_ref8 || form == DW_FORM_ref_udata;
}

// Measures the value of FORM at POS as the reader reads it: the position
// after it, or null when reading it is an error (or a form the pass does
// not take).  *V takes its number: a constant, a reference made absolute,
// an address or a .debug_str offset (an inline string or a block sets
// none).  A .debug_str offset is checked here.
const unsigned char *plain_value(const plain_pass &p, uint32_t form, const unsigned char *pos,
                                 uint64_t *v)
{
  size_t room = pos < p.end ? static_cast<size_t>(p.end - pos) : 0;
  auto fixed = [&](unsigned size) -> const unsigned char * {
    if (room < size)
      return nullptr;
    *v = fixed_value(pos, size, false);
    return pos + size;
  };
  auto blocked = [&](const unsigned char *data, uint64_t size) -> const unsigned char * {
    if (data == nullptr || size > static_cast<uint64_t>(p.end - data))
      return nullptr;
    return data + size;
  };
  const unsigned char *next;
  switch (form) {
  case DW_FORM_data1:
  case DW_FORM_flag: return fixed(1);
  case DW_FORM_data2: return fixed(2);
  case DW_FORM_data4:
  case DW_FORM_addr: return fixed(4);
  case DW_FORM_strp: next = fixed(4); return next != nullptr && *v < p.str_size ? next : nullptr;
  case DW_FORM_data8: return fixed(8);
  case DW_FORM_ref1:
  case DW_FORM_ref2:
  case DW_FORM_ref4:
  case DW_FORM_ref8:
    next = fixed(form == DW_FORM_ref1   ? 1
                 : form == DW_FORM_ref2 ? 2
                 : form == DW_FORM_ref4 ? 4
                                        : 8);
    if (next != nullptr)
      *v = clamp_offset(p.unit_offset + *v);
    return next;
  case DW_FORM_ref_udata:
    next = plain_leb(p, pos, v);
    if (next != nullptr)
      *v = clamp_offset(p.unit_offset + *v);
    return next;
  case DW_FORM_udata:
  case DW_FORM_sdata: return plain_leb(p, pos, v);
  case DW_FORM_string: {
    const void *nul = room > 0 ? memchr(pos, 0, room) : nullptr;
    if (nul == nullptr)
      return nullptr;
    return static_cast<const unsigned char *>(nul) + 1;
  }
  case DW_FORM_block1: return room < 1 ? nullptr : blocked(pos + 1, pos[0]);
  case DW_FORM_block2: return room < 2 ? nullptr : blocked(pos + 2, fixed_value(pos, 2, false));
  case DW_FORM_block4: return room < 4 ? nullptr : blocked(pos + 4, fixed_value(pos, 4, false));
  case DW_FORM_block: {
    uint64_t size;
    next = plain_leb(p, pos, &size);
    return next == nullptr ? nullptr : blocked(next, size);
  }
  default: return nullptr; // indirect, references across units, unknown forms
  }
}

// Steps over the attributes of a DIE the scan skips, at POS, as
// dwarf2_skip_die does: the position after them, with *SIBLING set when a
// valid sibling gives the DIE's end; null when skipping them is an error.
const unsigned char *plain_skip_attributes(const plain_pass &p, const unsigned char *pos,
                                           const unsigned char *die_start,
                                           const dwarf2_abbrev *abbrev,
                                           const unsigned char **sibling)
{
  *sibling = nullptr;
  for (unsigned i = 0; i < abbrev->num_attrs; i++) {
    const dwarf2_attr_spec &spec = abbrev->attrs[i];
    uint64_t v = 0;
    const unsigned char *next = plain_value(p, spec.form, pos, &v);
    if (next == nullptr)
      return nullptr;
    if (spec.name == DW_AT_sibling) {
      const unsigned char *target =
          is_ref_form(spec.form) ? plain_sibling(p, v, die_start) : nullptr;
      if (target == nullptr && !is_ref_form(spec.form))
        return nullptr; // a sibling of another form: not taken here
      if (target != nullptr) {
        *sibling = target;
        return next;
      }
    }
    pos = next;
  }
  return pos;
}

const unsigned char *plain_skip_children(const plain_pass &p, const unsigned char *pos);

// The end of a DIE the scan skips whole (ABBREV, attributes at POS, the
// DIE taken to start at DIE_START), children and all, as dwarf2_skip_die
// finds it; null when skipping it is an error.
const unsigned char *plain_skip_die(const plain_pass &p, const unsigned char *pos,
                                    const unsigned char *die_start, dwarf2_abbrev *abbrev)
{
  if (!abbrev->skip_plan_made)
    dwarf2_make_skip_plan(abbrev, p.unit);
  if (const unsigned char *next = quick_skip_die(pos, die_start, abbrev, p.end, p.unit))
    return next;
  const unsigned char *sibling;
  pos = plain_skip_attributes(p, pos, die_start, abbrev, &sibling);
  if (pos == nullptr)
    return nullptr;
  if (sibling != nullptr)
    return sibling;
  if (!abbrev->has_children)
    return pos;
  return plain_skip_children(p, pos);
}

// The end of the children of a DIE that starts at POS, skipped as
// dwarf2_skip_die skips them; null when skipping them is an error.
const unsigned char *plain_skip_children(const plain_pass &p, const unsigned char *pos)
{
  const unsigned char *sibling;
  unsigned long depth = 1;
  while (depth > 0 && pos < p.end) {
    const unsigned char *start = pos;
    uint64_t number;
    pos = plain_leb(p, pos, &number);
    if (pos == nullptr)
      return nullptr;
    if (number == 0) {
      depth--;
      continue;
    }
    dwarf2_abbrev *a =
        number > 0xffffffffu ? nullptr : find_abbrev(static_cast<uint32_t>(number), p.unit);
    if (a == nullptr)
      return nullptr;
    if (!a->skip_plan_made)
      dwarf2_make_skip_plan(a, p.unit);
    if (const unsigned char *next = quick_skip_die(pos, start, a, p.end, p.unit)) {
      pos = next;
      continue;
    }
    pos = plain_skip_attributes(p, pos, start, a, &sibling);
    if (pos == nullptr)
      return nullptr;
    if (sibling != nullptr)
      pos = sibling;
    else if (a->has_children)
      depth++;
  }
  return pos;
}

// Takes the value of SPEC at POS into *D, as the scan reads it: the
// position after it; null when reading it is an error, or when it is what
// the pass does not follow (a range list of its own, pcs of other forms).
DWARF2_INLINE const unsigned char *plain_take_value(const plain_pass &p,
                                                    const dwarf2_attr_spec &spec,
                                                    const unsigned char *pos,
                                                    const unsigned char *die_start, plain_die *d)
{
  uint64_t v = 0;
  const unsigned char *next = plain_value(p, spec.form, pos, &v);
  if (next == nullptr)
    return nullptr;
  switch (spec.name) {
  case DW_AT_name:
  case DW_AT_MIPS_linkage_name: {
    const char *text = spec.form == DW_FORM_strp     ? p.str + v
                       : spec.form == DW_FORM_string ? reinterpret_cast<const char *>(pos)
                                                     : nullptr;
    if (spec.name == DW_AT_MIPS_linkage_name) {
      if (text != nullptr)
        d->linkage = text;
    } else if (d->name == nullptr) {
      d->name = text;
    }
    break;
  }
  case DW_AT_low_pc:
  case DW_AT_high_pc:
    if (spec.form != DW_FORM_addr)
      return nullptr;
    if (spec.name == DW_AT_low_pc) {
      d->has_low = true;
      d->lowpc = static_cast<CORE_ADDR>(v);
    } else {
      d->has_high = true;
      d->highpc = static_cast<CORE_ADDR>(v);
    }
    break;
  case DW_AT_declaration:
    if (spec.form == DW_FORM_string || spec.form == DW_FORM_strp || spec.form == DW_FORM_block ||
        spec.form == DW_FORM_block1 || spec.form == DW_FORM_block2 || spec.form == DW_FORM_block4)
      return nullptr;
    d->declaration = v != 0;
    break;
  case DW_AT_abstract_origin:
  case DW_AT_specification:
  case DW_AT_extension:
    if (!is_ref_form(spec.form))
      return nullptr;
    d->has_spec = true;
    d->spec = static_cast<uint32_t>(v);
    break;
  case DW_AT_sibling:
    if (!is_ref_form(spec.form))
      return nullptr;
    if (const unsigned char *target = plain_sibling(p, v, die_start))
      d->sibling = target;
    break;
  case DW_AT_ranges: return nullptr;
  default: break;
  }
  return next;
}

// Reads what the scan uses of a DIE whose abbreviation has no fixed layout
// (or does not fit) into *D, by the steps of the abbreviation's partial
// plan: a run of values the scan does not use (of sizes their forms give)
// is stepped over at once, and the forms most met in the values it uses
// are read in place; false when reading the DIE is an error, or when it
// holds what the pass does not follow.
bool plain_read_values(const plain_pass &p, const dwarf2_abbrev *abbrev, const unsigned char *pos,
                       const unsigned char *die_start, plain_die *d)
{
  const unsigned char *const end = p.end;
  const dwarf2_partial_step *step = abbrev->partial_plan;
  const dwarf2_partial_step *const last = step + abbrev->partial_steps;
  for (; step < last; step++) {
    size_t room = pos < end ? static_cast<size_t>(end - pos) : 0;
    switch (step->op) {
    case DWARF2_PARTIAL_SKIP:
      if (room < step->size)
        return false;
      pos += step->size;
      continue;
    case DWARF2_PARTIAL_NAME_STRP: {
      if (room < 4)
        return false;
      uint32_t at = little_u32(pos);
      if (at >= p.str_size)
        return false;
      if (d->name == nullptr)
        d->name = p.str + at;
      pos += 4;
      continue;
    }
    case DWARF2_PARTIAL_NAME_STRING: {
      const void *nul = room > 0 ? memchr(pos, 0, room) : nullptr;
      if (nul == nullptr)
        return false;
      if (d->name == nullptr)
        d->name = reinterpret_cast<const char *>(pos);
      pos = static_cast<const unsigned char *>(nul) + 1;
      continue;
    }
    case DWARF2_PARTIAL_EXTERNAL_FLAG:
      if (room < 1)
        return false;
      pos += 1;
      continue;
    case DWARF2_PARTIAL_LOW_ADDR:
    case DWARF2_PARTIAL_HIGH_ADDR:
      if (room < 4)
        return false;
      if (step->op == DWARF2_PARTIAL_LOW_ADDR) {
        d->has_low = true;
        d->lowpc = little_u32(pos);
      } else {
        d->has_high = true;
        d->highpc = little_u32(pos);
      }
      pos += 4;
      continue;
    case DWARF2_PARTIAL_SIBLING_REF4:
      if (room < 4)
        return false;
      if (const unsigned char *target =
              plain_sibling(p, clamp_offset(p.unit_offset + uint64_t(little_u32(pos))), die_start))
        d->sibling = target;
      pos += 4;
      continue;
    default:
      pos = plain_take_value(p, abbrev->attrs[step->attr], pos, die_start, d);
      if (pos == nullptr)
        return false;
      continue;
    }
  }
  d->after = pos;
  return true;
}

// Reads what the scan uses of the DIE at OFFSET, of ABBREV, whose values
// start at POS, into *D; false when reading it is an error.
DWARF2_INLINE bool plain_read_die(const plain_pass &p, const dwarf2_abbrev *abbrev,
                                  const unsigned char *pos, uint32_t offset, plain_die *d)
{
  d->sibling = nullptr;
  d->has_spec = d->declaration = d->has_low = d->has_high = false;
  d->lowpc = d->highpc = 0;
  d->name = d->linkage = nullptr;
  if (abbrev->partial_fixed && static_cast<size_t>(p.end - pos) >= abbrev->fixed_size) {
    // The values the scan reads at their offsets.
    if ((abbrev->name_at != DWARF2_NO_VALUE && little_u32(pos + abbrev->name_at) >= p.str_size) ||
        (abbrev->linkage_at != DWARF2_NO_VALUE &&
         little_u32(pos + abbrev->linkage_at) >= p.str_size))
      return false;
    if (abbrev->name_at != DWARF2_NO_VALUE)
      d->name = p.str + little_u32(pos + abbrev->name_at);
    if (abbrev->linkage_at != DWARF2_NO_VALUE)
      d->linkage = p.str + little_u32(pos + abbrev->linkage_at);
    if (abbrev->spec_at != DWARF2_NO_VALUE) {
      d->has_spec = true;
      d->spec = clamp_offset(p.unit_offset + uint64_t(little_u32(pos + abbrev->spec_at)));
    }
    if (abbrev->declaration_at != DWARF2_NO_VALUE)
      d->declaration = pos[abbrev->declaration_at] != 0;
    if (abbrev->low_at != DWARF2_NO_VALUE && abbrev->high_at != DWARF2_NO_VALUE) {
      d->has_low = d->has_high = true;
      d->lowpc = little_u32(pos + abbrev->low_at);
      d->highpc = little_u32(pos + abbrev->high_at);
    }
    if (abbrev->sibling_at != DWARF2_NO_VALUE) {
      uint64_t target = p.unit_offset + uint64_t(little_u32(pos + abbrev->sibling_at));
      if (target > offset && target <= p.end_offset)
        d->sibling = p.info + target;
    }
    d->after = pos + abbrev->fixed_size;
    return true;
  }
  return plain_read_values(p, abbrev, pos, p.info + offset, d);
}

// The name a DIE's symbol takes from the DIE at OFFSET, which a
// specification names: its linkage name, else its name (null for none),
// with its own specification in *D.
const char *plain_lent_name(const plain_pass &p, uint32_t offset, plain_die *d)
{
  d->has_spec = false;
  uint64_t number;
  const unsigned char *pos = plain_leb(p, p.info + offset, &number);
  dwarf2_abbrev *abbrev = pos == nullptr || number > 0xffffffffu
                              ? nullptr
                              : find_abbrev(static_cast<uint32_t>(number), p.unit);
  if (abbrev == nullptr || !abbrev->partial_interesting)
    return nullptr;
  if (!abbrev->partial_plan_made)
    dwarf2_make_partial_plan(abbrev, p.unit);
  if (!plain_read_die(p, abbrev, pos, offset, d))
    return nullptr;
  return d->linkage != nullptr ? d->linkage : d->name;
}

// What the pass works out once of an abbreviation (dwarf2_abbrev's
// wait_facts): of one it skips, whether its DIEs are stepped over as a run
// of bytes; of one it reads, what the quick path inside a class needs.
enum : uint8_t {
  WAIT_MADE = 1,
  WAIT_INTERESTING = 2,     // the scan reads its DIEs (partial_interesting)
  WAIT_SKIP_BYTES = 4,      // skipped: values of fixed sizes (skip_size bytes in
                            // all), without children or a sibling
  WAIT_CLASS_QUICK = 8,     // read: a fixed layout without a specification or a
                            // pair of addresses, not a namespace
  WAIT_ALWAYS_KEPT = 16,    // a function or variable: kept inside a class
  WAIT_CLASS_DESCENDS = 32, // an enumeration, class, structure or union with
                            // children: descended into inside a class
  WAIT_DECLARED_QUICK = 64  // a function of WAIT_CLASS_QUICK's layout with a
                            // declaration flag: one that is declared takes
                            // the quick path outside a class too
};

// What the pass asks of a DIE's tag (dwarf2_abbrev's wait_tag_facts).
enum : uint8_t {
  TAG_FUNCTION = 1,         // DW_TAG_subprogram
  TAG_VARIABLE = 2,         // DW_TAG_variable
  TAG_TYPEDEF = 4,          // DW_TAG_typedef
  TAG_BASE_OR_SUBRANGE = 8, // DW_TAG_base_type, DW_TAG_subrange_type
  TAG_ENUMERATOR = 16,      // DW_TAG_enumerator
  TAG_NAMESPACE = 32,       // DW_TAG_namespace
  TAG_CLASS = 64,           // DW_TAG_class_type, _structure_type, _union_type
  TAG_ENUMERATION = 128,    // DW_TAG_enumeration_type
  // The tags whose symbols take a scope (dwarf2_tag_takes_scope).
  TAG_TAKES_SCOPE = TAG_TYPEDEF | TAG_ENUMERATOR | TAG_NAMESPACE | TAG_CLASS | TAG_ENUMERATION,
  // The tags of the types, namespaces and enumerators the scan enters.
  TAG_RECORDED = TAG_TAKES_SCOPE | TAG_BASE_OR_SUBRANGE,
  // The tags whose DIEs at the top of the unit the scan does not keep
  // (without a specification or a declaration).
  TAG_TOP_UNKEPT = TAG_TYPEDEF | TAG_BASE_OR_SUBRANGE
};

constexpr uint8_t tag_facts_of(uint32_t tag)
{
  switch (tag) {
  case DW_TAG_subprogram: return TAG_FUNCTION;
  case DW_TAG_variable: return TAG_VARIABLE;
  case DW_TAG_typedef: return TAG_TYPEDEF;
  case DW_TAG_base_type:
  case DW_TAG_subrange_type: return TAG_BASE_OR_SUBRANGE;
  case DW_TAG_enumerator: return TAG_ENUMERATOR;
  case DW_TAG_namespace: return TAG_NAMESPACE;
  case DW_TAG_class_type:
  case DW_TAG_structure_type:
  case DW_TAG_union_type: return TAG_CLASS;
  case DW_TAG_enumeration_type: return TAG_ENUMERATION;
  default: return 0;
  }
}

// TAG_TAKES_SCOPE holds the tags dwarf2_tag_takes_scope names, no more.
constexpr bool takes_scope_facts_agree()
{
  for (uint32_t tag = 0; tag < 0x100; tag++)
    if (((tag_facts_of(tag) & TAG_TAKES_SCOPE) != 0) != dwarf2_tag_takes_scope(tag))
      return false;
  return true;
}
static_assert(takes_scope_facts_agree());

// Works out ABBREV's facts (making the plan they come from), met in UNIT.
uint8_t make_wait_facts(dwarf2_abbrev *abbrev, dwarf2_unit *unit)
{
  const uint32_t tag = abbrev->tag;
  uint8_t facts = WAIT_MADE;
  if (!abbrev->partial_interesting) {
    if (!abbrev->skip_plan_made)
      dwarf2_make_skip_plan(abbrev, unit);
    if (abbrev->skip_fixed && !abbrev->has_children && abbrev->skip_sibling_at == DWARF2_NO_VALUE)
      facts |= WAIT_SKIP_BYTES;
  } else {
    facts |= WAIT_INTERESTING;
    if (!abbrev->partial_plan_made)
      dwarf2_make_partial_plan(abbrev, unit);
    if (abbrev->partial_fixed && abbrev->spec_at == DWARF2_NO_VALUE &&
        (abbrev->low_at == DWARF2_NO_VALUE || abbrev->high_at == DWARF2_NO_VALUE) &&
        tag != DW_TAG_namespace)
      facts |= WAIT_CLASS_QUICK;
    if ((facts & WAIT_CLASS_QUICK) != 0 && tag == DW_TAG_subprogram &&
        abbrev->declaration_at != DWARF2_NO_VALUE)
      facts |= WAIT_DECLARED_QUICK;
  }
  if (tag == DW_TAG_subprogram || tag == DW_TAG_variable)
    facts |= WAIT_ALWAYS_KEPT;
  if (abbrev->has_children && (tag == DW_TAG_enumeration_type || tag == DW_TAG_class_type ||
                               tag == DW_TAG_structure_type || tag == DW_TAG_union_type))
    facts |= WAIT_CLASS_DESCENDS;
  abbrev->wait_tag_facts = tag_facts_of(tag);
  abbrev->wait_facts = facts;
  return facts;
}

// How far ahead of the walk the unit's bytes are asked of the memory: in
// a 64-bit build only, where it saves more than it costs (in a 32-bit one,
// short of registers, the fetches cost the walk more than they save).
constexpr size_t FETCH_AHEAD = sizeof(void *) == 8 ? 1024 : 0;

struct plain_parent {
  uint32_t tag;
  bool has_spec;
  bool top;      // a DIE at the top of the unit
  bool entered;  // the scan enters its children's symbols (the unit's, a
                 // namespace's, or an enumeration's there)
  bool in_class; // a class, structure or union
};

// The leads of names already found in this file's scan (most names of a
// C++ unit are those of the library's templates, the same in every unit),
// by the text's address: an open hash table of the language they were
// found for and up to two leads, with the pass that last took them, so
// that a unit takes each name's once.
struct cached_leads {
  const char *name; // null: an empty slot
  int language;
  uint32_t pass;
  uint32_t keys[2];
  uint32_t waiting; // 1 + the index of the name whose demangled lead
                    // waits (psymtab_wait_for_lead), or 0
};
std::vector<cached_leads> lead_cache;
size_t lead_cache_count;
uint32_t lead_pass;

inline size_t lead_slot_of(const char *name, size_t mask)
{
  uint64_t h = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(name)) * 0x9e3779b97f4a7c15ull;
  return static_cast<size_t>(h >> 32) & mask;
}

void grow_lead_cache()
{
  std::vector<cached_leads> old(std::max<size_t>(lead_cache.size() * 2, 1024));
  old.swap(lead_cache);
  size_t mask = lead_cache.size() - 1;
  for (const cached_leads &c : old) {
    if (c.name == nullptr)
      continue;
    size_t i = lead_slot_of(c.name, mask);
    while (lead_cache[i].name != nullptr)
      i = (i + 1) & mask;
    lead_cache[i] = c;
  }
}

// Adds the leads of NAME, the name of a DIE of UNIT, to LEADS, and the
// index of the name whose demangled lead waits, where it waits, to PENDING.
void add_name_leads(const char *name, dwarf2_unit *unit, std::vector<uint32_t> *leads,
                    std::vector<uint32_t> *pending)
{
  if (2 * (lead_cache_count + 1) > lead_cache.size())
    grow_lead_cache();
  size_t mask = lead_cache.size() - 1;
  size_t i = lead_slot_of(name, mask);
  while (lead_cache[i].name != nullptr && lead_cache[i].name != name)
    i = (i + 1) & mask;
  cached_leads &c = lead_cache[i];
  if (c.name == nullptr || c.language != unit->language) {
    if (c.name == nullptr)
      lead_cache_count++;
    if (unit->language == language_cplus && psymbol_lead_may_wait(name)) {
      // Its own key now; its demangled form's when a lookup may need it.
      size_t n;
      bool clue_applies;
      uint32_t own = psymbol_own_lead_key(name, &n, &clue_applies);
      c = {name, unit->language, 0, {own, 0}, psymtab_wait_for_lead(name, n, clue_applies) + 1};
    } else {
      // One scratch list serves every new name: most names of a large
      // program are new, and a list of their own would cost an allocation
      // each.
      static std::vector<uint32_t> keys;
      keys.clear();
      psymbol_name_leads(unit->objfile, unit->language, name, &keys);
      c = {name,
           unit->language,
           0,
           {keys.empty() ? 0u : keys[0], keys.size() < 2 ? 0u : keys[1]},
           0};
    }
  }
  if (c.pass == lead_pass)
    return;
  c.pass = lead_pass;
  for (uint32_t k : c.keys)
    if (k != 0)
      leads->push_back(k);
  if (c.waiting != 0)
    pending->push_back(c.waiting - 1);
}

// The names of one walk whose leads are still to be taken, oldest first.
// Taking a name's leads reads its text (in .debug_str, where each name of
// a large program is met at a place of its own) and its slot of the cache
// of leads (a table of megabytes): both are asked of the memory when the
// name is met, and the leads are taken a few names later, once they have
// come, in the order the names were met.
class lead_queue {
 public:
  lead_queue(dwarf2_unit *unit, std::vector<uint32_t> *leads, std::vector<uint32_t> *pending)
      : unit_(unit), leads_(leads), pending_(pending)
  {
  }
  lead_queue(const lead_queue &) = delete;
  lead_queue &operator=(const lead_queue &) = delete;
  // Takes whatever waits, however the walk ends (but for an exception
  // that leaves the load).
  ~lead_queue()
  {
    if (std::uncaught_exceptions() == 0)
      flush();
  }

  void take(const char *name)
  {
    if (count_ == DEPTH)
      take_oldest();
    __builtin_prefetch(name);
    if (!lead_cache.empty())
      __builtin_prefetch(&lead_cache[lead_slot_of(name, lead_cache.size() - 1)]);
    names_[(first_ + count_) % DEPTH] = name;
    count_++;
  }

  void flush()
  {
    while (count_ != 0)
      take_oldest();
  }

 private:
  static constexpr unsigned DEPTH = 16;

  void take_oldest()
  {
    const char *name = names_[first_];
    first_ = (first_ + 1) % DEPTH;
    count_--;
    add_name_leads(name, unit_, leads_, pending_);
  }

  dwarf2_unit *unit_;
  std::vector<uint32_t> *leads_, *pending_;
  const char *names_[DEPTH];
  unsigned first_ = 0, count_ = 0;
};

// The kind of symbol a DIE of TAG makes: a function, a variable or
// enumerator, or a type (or namespace).
inline dwarf2_name_kind name_kind_of(uint32_t tag)
{
  return tag == DW_TAG_subprogram                             ? DWARF2_FUNCTION_NAMES
         : tag == DW_TAG_variable || tag == DW_TAG_enumerator ? DWARF2_DATA_NAMES
                                                              : DWARF2_TYPE_NAMES;
}

// Takes NAME, of a DIE that may name a symbol of KIND: into KEPT_NAMES
// when given, else its leads, through QUEUE.
DWARF2_INLINE void take_name(const char *name, dwarf2_name_kind kind,
                             dwarf2_symbol_names *kept_names, lead_queue &queue)
{
  if (kept_names != nullptr)
    kept_names->names[kind].push_back(name);
  else
    queue.take(name);
}

// Doubles the storage of *V (some room at first), out of line.
template <typename T>
[[gnu::noinline]] void grow_storage(std::vector<T> *v)
{
  v->resize(std::max<size_t>(2 * v->size(), 256));
}

} // namespace

void dwarf2_forget_lead_cache()
{
  std::vector<cached_leads>().swap(lead_cache);
  lead_cache_count = 0;
}

bool dwarf2_unit_scan_can_wait(const dwarf2_partial_die *top, const unsigned char *after,
                               dwarf2_unit *unit, std::vector<uint32_t> *leads,
                               std::vector<uint32_t> *pending,
                               std::vector<psymtab_function> *functions, dwarf2_symbol_names *names)
{
  const bool cplus = unit->language == language_cplus;
  // The names of a C unit are kept as they are (their leads are made
  // when a lookup first needs them); other units' leads are made here.
  dwarf2_symbol_names *kept_names = nullptr;
  if (names != nullptr) {
    for (std::vector<const char *> &run : names->names)
      run.clear();
    names->known = leads != nullptr;
    if (names->known)
      kept_names = names;
  }
  // Each pass takes a name's leads once (0 is never a pass's number).
  if (++lead_pass == 0) {
    for (cached_leads &c : lead_cache)
      c.pass = 0;
    lead_pass = 1;
  }
  const dwarf2_objfile_info *info = dwarf2_per_objfile;
  // Units whose values the scan reads in the common way only.
  if (info->big_endian || unit->header.address_size != 4 || unit->header.offset_size != 4 ||
      unit->header.signed_addr_p || !top->has_pc_info)
    return false;
  plain_pass p;
  p.unit = unit;
  p.info = info->info_buffer;
  p.end = dwarf2_unit_end(unit);
  p.str = reinterpret_cast<const char *>(info->str_buffer);
  p.unit_offset = unit->header.offset;
  p.end_offset = static_cast<uint32_t>(dwarf2_unit_end_of(&unit->header) - info->info_buffer);
  // A .debug_str that does not end in a zero has strings the scan must
  // search for their end: such units are scanned at once.
  p.str_size =
      info->str_buffer != nullptr && info->str_size > 0 && info->str_buffer[info->str_size - 1] == 0
          ? info->str_size
          : 0;
  p.low = top->lowpc;
  p.high = top->highpc;
  p.relocatable = unit->objfile != nullptr && unit->objfile->obfd != nullptr &&
                  (unit->objfile->obfd->flags & KOX_HAS_RELOCS) != 0;
  if (!top->has_children)
    return true;
  if (p.end < after || p.end_offset < p.unit_offset)
    return false;
  // The map of kept DIEs, a byte for each byte of the unit: each pass
  // marks with a stamp of its own, so that the map is cleared only when
  // the stamps wrap, every 255 passes.
  static std::vector<uint8_t> kept_map;
  static uint8_t last_stamp;
  const size_t length = p.end_offset - p.unit_offset;
  if (kept_map.size() < length)
    kept_map.resize(length);
  if (++last_stamp == 0) {
    std::fill(kept_map.begin(), kept_map.end(), uint8_t{0});
    last_stamp = 1;
  }
  uint8_t *const kept = kept_map.data();
  auto keep = [kept, unit_offset = p.unit_offset, stamp = last_stamp](uint32_t offset) {
    kept[offset - unit_offset] = stamp;
  };
  auto is_kept = [kept, unit_offset = p.unit_offset, stamp = last_stamp](uint32_t offset) {
    return kept[offset - unit_offset] == stamp;
  };
  // Specifications the scan may follow, checked at the end, with what the
  // DIE that has one wants of the chain: nothing more, the name it lends,
  // or the name a function's symbol (at LOWPC) takes.
  enum wants : uint8_t { NOTHING, NAME, FUNCTION_NAME };
  struct followed_spec {
    uint32_t spec;
    wants want;
    dwarf2_name_kind kind; // of the symbol that takes the name
    CORE_ADDR lowpc;
  };
  // The first N_FOLLOWED entries of FOLLOWED (storage kept from one unit
  // to the next, grown out of line): the walk adds to them at most once a
  // DIE, inline.
  static std::vector<followed_spec> followed;
  size_t n_followed = 0;
  auto follow = [&](uint32_t spec) {
    if (n_followed == followed.size())
      grow_storage(&followed);
    followed[n_followed++] = {spec, NOTHING, DWARF2_TYPE_NAMES, 0};
  };
  static std::vector<plain_parent> parents;
  parents.clear();
  // The bodies of the classes the scan stepped over (by their siblings),
  // by offset, with the parent their children have.  Inside a class the
  // scan only marks the DIEs a specification may name, and most classes of
  // a C++ unit are those of its headers, which no specification of the
  // unit names: as the later scan does (dwarf2_read_partial_dies), the
  // walk of the unit steps over the bodies of the classes it meets, and a
  // body is walked, whole, when a specification names a DIE in it.
  struct skipped_body {
    uint32_t start, end;
    plain_parent parent;
    bool walked;
  };
  static std::vector<skipped_body> bodies;
  bodies.clear();
  lead_queue queue(unit, leads, pending);
  // The walk reads the unit forward, stepping over runs of it: every line
  // of the next stretch is asked of the memory ahead of it, whether the
  // walk reads it or steps over it, into the second-level cache (the lines
  // it steps over need not take room in the first).
  const unsigned char *fetched = after;
  const bool classes_descend = unit->language != language_c;
  const bool step_over_bodies = classes_descend && dwarf2_step_over_class_bodies;

  // Walks the DIEs from POS to the end of the list they are in (PARENT's
  // children; the unit's at the top).  The walk of a class's body
  // (IN_BODY) steps over no other body.
  auto walk = [&](auto in_body, const unsigned char *pos, plain_parent parent) -> bool {
    const uint32_t unit_offset = p.unit_offset, end_offset = p.end_offset;
    const unsigned char *const info_buffer = p.info, *const end = p.end;
    while (pos < end) {
      if (FETCH_AHEAD != 0 && fetched < pos + FETCH_AHEAD) {
        if (fetched < pos)
          fetched = pos;
        for (const unsigned char *to = pos + FETCH_AHEAD; fetched < to; fetched += 64)
          __builtin_prefetch(fetched, 0, 2);
      }
      uint32_t offset = static_cast<uint32_t>(pos - info_buffer);
      uint64_t number;
      if ((*pos & 0x80) == 0) {
        number = *pos++;
      } else {
        pos = plain_leb(p, pos, &number);
        if (pos == nullptr)
          return false;
      }
      if (number == 0) {
        if (parents.empty())
          break;
        parent = parents.back();
        parents.pop_back();
        continue;
      }
      dwarf2_abbrev *abbrev =
          number > 0xffffffffu ? nullptr : find_abbrev(static_cast<uint32_t>(number), unit);
      if (abbrev == nullptr)
        return false;
      uint8_t facts = abbrev->wait_facts;
      if (facts == 0)
        facts = make_wait_facts(abbrev, unit);
      if ((facts & WAIT_INTERESTING) == 0) {
        // Most such DIEs have values of fixed sizes, and no children.
        if ((facts & WAIT_SKIP_BYTES) != 0 && static_cast<size_t>(end - pos) >= abbrev->skip_size) {
          pos += abbrev->skip_size;
          continue;
        }
        pos = plain_skip_die(p, pos, pos - 1, abbrev);
        if (pos == nullptr)
          return false;
        continue;
      }
      const uint32_t tag = abbrev->tag;
      // Inside a class the scan enters no symbols: it keeps a DIE there only
      // so that a specification may name it.  One of a fixed layout without
      // a specification of its own or a pair of addresses (a member
      // function's declaration, a typedef, a static member: most DIEs of a
      // C++ unit) needs no more than its names checked, its mark and its end.
      // A function's declaration elsewhere (most functions a header
      // declares) is kept, and nothing more, as inside a class.
      if ((facts & WAIT_CLASS_QUICK) != 0 && static_cast<size_t>(end - pos) >= abbrev->fixed_size &&
          (parent.in_class ||
           ((facts & WAIT_DECLARED_QUICK) != 0 && pos[abbrev->declaration_at] != 0))) {
        if ((abbrev->name_at != DWARF2_NO_VALUE &&
             little_u32(pos + abbrev->name_at) >= p.str_size) ||
            (abbrev->linkage_at != DWARF2_NO_VALUE &&
             little_u32(pos + abbrev->linkage_at) >= p.str_size))
          return false;
        if ((facts & WAIT_ALWAYS_KEPT) != 0 ||
            (abbrev->declaration_at != DWARF2_NO_VALUE && pos[abbrev->declaration_at] != 0))
          keep(offset);
        const unsigned char *values_end = pos + abbrev->fixed_size;
        if ((facts & WAIT_CLASS_DESCENDS) != 0) {
          if (!decltype(in_body)::value && step_over_bodies && tag != DW_TAG_enumeration_type &&
              abbrev->sibling_at != DWARF2_NO_VALUE) {
            uint64_t target = unit_offset + uint64_t(little_u32(pos + abbrev->sibling_at));
            if (target >= static_cast<uint64_t>(values_end - info_buffer) && target <= end_offset) {
              bodies.push_back({static_cast<uint32_t>(values_end - info_buffer),
                                static_cast<uint32_t>(target),
                                {tag, false, false, false, true},
                                false});
              pos = info_buffer + target;
              continue;
            }
          }
          parents.push_back(parent);
          parent = {tag, false, false, false, tag != DW_TAG_enumeration_type};
          pos = values_end;
          continue;
        }
        if (abbrev->sibling_at != DWARF2_NO_VALUE) {
          uint64_t target = unit_offset + uint64_t(little_u32(pos + abbrev->sibling_at));
          if (target > offset && target <= end_offset) {
            pos = info_buffer + target;
            continue;
          }
        }
        if (!abbrev->has_children) {
          pos = values_end;
          continue;
        }
        if ((pos = plain_skip_children(p, values_end)) == nullptr)
          return false;
        continue;
      }
      plain_die d;
      if (!plain_read_die(p, abbrev, pos, offset, &d))
        return false;
      const uint8_t tag_facts = abbrev->wait_tag_facts;
      const bool function = (tag_facts & TAG_FUNCTION) != 0,
                 variable = (tag_facts & TAG_VARIABLE) != 0;
      // A specification the scan may follow names a DIE it keeps in its
      // table: one of a DIE without a name of its own (which takes the name
      // the chain lends), of a DIE whose symbol takes a scope, or of a C++
      // function or variable without a linkage name (whose scope the DIE
      // at the chain's end gives).  Others the scan never follows.
      if (d.has_spec &&
          ((d.name == nullptr && d.linkage == nullptr) || (tag_facts & TAG_TAKES_SCOPE) != 0 ||
           ((function || variable) && d.linkage == nullptr))) {
        if (d.spec < unit_offset || d.spec >= end_offset)
          return false;
        follow(d.spec);
      }
      if (leads != nullptr) {
        // A function or variable has a symbol of its own only where the
        // scan enters symbols, and only as a definition (of code); as a
        // declaration it may still lend its names to one.
        bool has_pc =
            d.has_low && d.has_high && d.lowpc < d.highpc && (d.lowpc != 0 || p.relocatable);
        bool entered =
            (function || variable) && parent.entered && !d.declaration && (variable || has_pc);
        // Of the others, the scan enters the definitions of types and
        // namespaces, and enumerators.
        bool recorded = function || variable
                            ? entered
                            : parent.entered && !d.declaration && (tag_facts & TAG_RECORDED) != 0;
        if (recorded) {
          // The scan names a DIE by its linkage name where it has one.
          if (const char *own = d.linkage != nullptr ? d.linkage : d.name)
            take_name(own, name_kind_of(tag), kept_names, queue);
          bool named_here = d.linkage != nullptr || d.name != nullptr;
          // One without a name of its own may take the name the scan gives
          // such types (when no specification lends it one).
          if (kept_names != nullptr && !named_here &&
              (tag == DW_TAG_structure_type || tag == DW_TAG_class_type))
            kept_names->names[DWARF2_TYPE_NAMES].push_back(dwarf2_anonymous_class_name);
          if (!named_here && d.has_spec) {
            // Its specification is followed (it has no name of its own).
            followed_spec &last = followed[n_followed - 1];
            last.want = function ? FUNCTION_NAME : NAME;
            last.kind = name_kind_of(tag);
            last.lowpc = d.lowpc;
          } else if (function && named_here) {
            // The name its symbol takes: its own, unless a C++ function
            // without a linkage name takes its namespace's (left unknown).
            const char *own = d.linkage != nullptr ? d.linkage : d.name;
            if (cplus && d.linkage == nullptr && (d.has_spec || parent.tag == DW_TAG_namespace))
              own = nullptr;
            functions->push_back({d.lowpc, own});
          }
        }
      }
      // DIEs the scan reads but does not keep.
      bool unkept =
          (parent.tag == 0 && !d.has_spec && !d.declaration && (tag_facts & TAG_TOP_UNKEPT) != 0) ||
          ((tag_facts & TAG_ENUMERATOR) != 0 && parent.tag == DW_TAG_enumeration_type &&
           parent.top && !parent.has_spec);
      if (!unkept) {
        if (d.declaration || (tag_facts & (TAG_FUNCTION | TAG_VARIABLE | TAG_NAMESPACE)) != 0)
          keep(offset);
        // A function outside the unit's range would widen it.
        if (d.has_low && d.has_high && function && d.lowpc < d.highpc &&
            (d.lowpc != 0 || p.relocatable) && (d.lowpc < p.low || d.highpc > p.high))
          return false;
        if (!decltype(in_body)::value && step_over_bodies && (tag_facts & TAG_CLASS) != 0 &&
            abbrev->has_children && d.sibling != nullptr && d.sibling >= d.after) {
          bodies.push_back({static_cast<uint32_t>(d.after - info_buffer),
                            static_cast<uint32_t>(d.sibling - info_buffer),
                            {tag, d.has_spec, parent.tag == 0, false, true},
                            false});
          pos = d.sibling;
          continue;
        }
        if (abbrev->has_children && (tag_facts & (TAG_NAMESPACE | TAG_ENUMERATION |
                                                  (classes_descend ? TAG_CLASS : 0))) != 0) {
          parents.push_back(parent);
          // A namespace's symbols take its name as their scope: their names
          // are not the DIEs' own, and the leads of those kept so far are
          // made.
          if (kept_names != nullptr && tag == DW_TAG_namespace) {
            for (std::vector<const char *> &run : kept_names->names) {
              for (const char *name : run)
                if (name != dwarf2_anonymous_class_name)
                  queue.take(name);
              run.clear();
            }
            kept_names->known = false;
            kept_names = nullptr;
          }
          parent = {tag, d.has_spec, parent.tag == 0,
                    parent.entered && (tag == DW_TAG_namespace || tag == DW_TAG_enumeration_type),
                    tag != DW_TAG_namespace && tag != DW_TAG_enumeration_type};
          pos = d.after;
          continue;
        }
      }
      if (d.sibling != nullptr)
        pos = d.sibling;
      else if (!abbrev->has_children)
        pos = d.after;
      else if ((pos = plain_skip_children(p, d.after)) == nullptr)
        return false;
    }
    return true;
  };
  const uint32_t unit_offset = p.unit_offset, end_offset = p.end_offset;
  const unsigned char *const info_buffer = p.info;
  if (!walk(std::false_type{}, after, plain_parent{0, false, false, true, false}))
    return false;
  // Whether the DIE at OFFSET is kept, once the body holding it is walked.
  auto kept_once_walked = [&](uint32_t offset) {
    if (is_kept(offset))
      return true;
    auto it = std::upper_bound(bodies.begin(), bodies.end(), offset,
                               [](uint32_t o, const skipped_body &b) { return o < b.start; });
    if (it == bodies.begin() || offset >= (it - 1)->end || (it - 1)->walked)
      return false;
    (it - 1)->walked = true;
    return walk(std::true_type{}, info_buffer + (it - 1)->start, (it - 1)->parent) &&
           is_kept(offset);
  };
  // Along each chain followed, every specification names a kept DIE; a
  // DIE without a name of its own takes the first the chain lends.  (A
  // body walked may add chains.)
  for (size_t i = 0; i < n_followed; i++) {
    const followed_spec f = followed[i];
    uint32_t spec = f.spec;
    bool named = f.want == NOTHING;
    for (int depth = 0; depth < DWARF2_MAX_REF_CHAIN; depth++) {
      if (!kept_once_walked(spec))
        return false;
      plain_die at;
      const char *lent = plain_lent_name(p, spec, &at);
      if (!named && lent != nullptr) {
        named = true;
        take_name(lent, f.kind, kept_names, queue);
        // A C++ function takes the name its specification lends when that
        // DIE has a linkage name and ends the chain; other cases are left
        // unknown.
        if (f.want == FUNCTION_NAME)
          functions->push_back(
              {f.lowpc, cplus && (at.linkage == nullptr || at.has_spec) ? nullptr : lent});
      }
      if (!at.has_spec || at.spec == spec)
        break;
      if (at.spec < unit_offset || at.spec >= end_offset)
        return false;
      spec = at.spec;
    }
  }
  return true;
}
