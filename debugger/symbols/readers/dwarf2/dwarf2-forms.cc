// The DWARF 2 reader's forms and abbreviations: the messages for damaged
// data, the slow paths of the value readers (the inline ones are in
// dwarf2-forms.h), a unit's abbreviation table, and one attribute value
// decoded for the rest of the debugger.

#include "debugger/symbols/readers/dwarf2/dwarf2-forms.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <unordered_set>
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
// The plan's room has a step per attribute.  Also decides whether the
// abbreviation has a fixed layout and where its values lie in it.
static void make_partial_plan_afresh(dwarf2_abbrev *abbrev, const dwarf2_unit *unit)
{
  dwarf2_partial_step *plan = abbrev->partial_plan;
  unsigned steps = 0;
  unsigned offset_size = unit->header.offset_size == 8 ? 8 : 4;
  bool fixed = true;
  uint32_t at = 0;
  abbrev->name_at = abbrev->external_at = abbrev->declaration_at = DWARF2_NO_VALUE;
  abbrev->low_at = abbrev->high_at = abbrev->sibling_at = DWARF2_NO_VALUE;
  abbrev->linkage_at = abbrev->spec_at = DWARF2_NO_VALUE;
  // Names in .debug_str seen so far; a sibling between two of them would
  // be reported between their failures, which the fixed reading cannot.
  unsigned strings_seen = 0;
  for (unsigned i = 0; i < abbrev->num_attrs; i++) {
    const dwarf2_attr_spec &spec = abbrev->attrs[i];
    if (spec.name == DW_AT_type)
      abbrev->has_type_attr = 1;
    // An attribute the partial reader has no use for, whose form has a
    // size of its own (not given by the value), is stepped over at once.
    uint8_t skip = partial_attr_used(spec.name)
                       ? 0
                       : dwarf2_fixed_form_size(spec.form, unit->header.address_size);
    uint32_t size = spec.form == DW_FORM_strp
                        ? offset_size
                        : dwarf2_fixed_form_size(spec.form, unit->header.address_size);
    bool flag = spec.form == DW_FORM_flag || spec.form == DW_FORM_data1;
    uint16_t here = at <= 0xfff0 ? static_cast<uint16_t>(at) : DWARF2_NO_VALUE;
    if (size == 0 || here == DWARF2_NO_VALUE)
      fixed = false;
    else if (skip != 0)
      ; // stepped over
    else if (spec.name == DW_AT_name && spec.form == DW_FORM_strp &&
             abbrev->name_at == DWARF2_NO_VALUE) {
      abbrev->name_at = here;
      if (strings_seen++ > 0 && abbrev->sibling_at != DWARF2_NO_VALUE && !abbrev->sibling_first)
        fixed = false;
    } else if (spec.name == DW_AT_MIPS_linkage_name && spec.form == DW_FORM_strp &&
               abbrev->linkage_at == DWARF2_NO_VALUE) {
      abbrev->linkage_at = here;
      if (strings_seen++ > 0 && abbrev->sibling_at != DWARF2_NO_VALUE && !abbrev->sibling_first)
        fixed = false;
    } else if ((spec.name == DW_AT_specification || spec.name == DW_AT_abstract_origin ||
                spec.name == DW_AT_extension) &&
               spec.form == DW_FORM_ref4 && abbrev->spec_at == DWARF2_NO_VALUE)
      abbrev->spec_at = here;
    else if (spec.name == DW_AT_external && flag && abbrev->external_at == DWARF2_NO_VALUE)
      abbrev->external_at = here;
    else if (spec.name == DW_AT_declaration && flag && abbrev->declaration_at == DWARF2_NO_VALUE)
      abbrev->declaration_at = here;
    else if (spec.name == DW_AT_low_pc && spec.form == DW_FORM_addr &&
             abbrev->low_at == DWARF2_NO_VALUE)
      abbrev->low_at = here;
    else if (spec.name == DW_AT_high_pc && spec.form == DW_FORM_addr &&
             abbrev->high_at == DWARF2_NO_VALUE)
      abbrev->high_at = here;
    else if (spec.name == DW_AT_sibling && spec.form == DW_FORM_ref4 &&
             abbrev->sibling_at == DWARF2_NO_VALUE) {
      abbrev->sibling_at = here;
      abbrev->sibling_first = strings_seen == 0;
    } else
      fixed = false; // another used value (or a second one), or a string to check
    at += size;

    if (skip != 0) {
      if (steps > 0 && plan[steps - 1].op == DWARF2_PARTIAL_SKIP)
        plan[steps - 1].size += skip;
      else
        plan[steps++] = {DWARF2_PARTIAL_SKIP, static_cast<uint16_t>(i), skip};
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
    else if (spec.name == DW_AT_external && flag)
      op = DWARF2_PARTIAL_EXTERNAL_FLAG;
    else if (spec.name == DW_AT_sibling && spec.form == DW_FORM_ref4)
      op = DWARF2_PARTIAL_SIBLING_REF4;
    plan[steps++] = {op, static_cast<uint16_t>(i), 0};
  }
  abbrev->partial_steps = static_cast<uint16_t>(steps);
  abbrev->partial_plan_made = 1;
  abbrev->partial_fixed = fixed;
  abbrev->fixed_size = fixed ? at : 0;
}

namespace {

// The plans already made, by what a plan is made of: the abbreviation's
// attributes (names and forms, in order) and its unit's address and
// offset sizes.  The units of a program number the same few thousand
// shapes of abbreviation afresh in each table; each shape's plan is made
// once.  An open hash table (at most half full) of entries whose
// attributes and steps lie in two shared pools.
struct made_plan {
  uint64_t hash; // 0: an empty slot
  uint32_t specs_at, steps_at;
  uint16_t num_attrs, partial_steps;
  uint8_t address_size, offset_size, has_type_attr, partial_fixed, sibling_first;
  uint32_t fixed_size;
  uint16_t name_at, external_at, declaration_at, low_at, high_at, sibling_at, linkage_at, spec_at;
};
std::vector<made_plan> made_plans;
size_t made_plan_count;
std::vector<dwarf2_attr_spec> made_plan_specs;
std::vector<dwarf2_partial_step> made_plan_steps;
// Past this many shapes (a damaged or generated file's) the table starts
// again rather than grow without end.
constexpr size_t MADE_PLANS_MAX = 1u << 16;

uint64_t plan_hash(const dwarf2_abbrev *abbrev, const dwarf2_unit *unit)
{
  uint64_t h = 0xcbf29ce484222325ull ^ (uint64_t(unit->header.address_size) << 8) ^
               (uint64_t(unit->header.offset_size) << 16) ^ (uint64_t(abbrev->num_attrs) << 24);
  // An attribute's name and form as one word, as they lie in memory.
  static_assert(sizeof(dwarf2_attr_spec) == sizeof(uint64_t));
  for (unsigned i = 0; i < abbrev->num_attrs; i++) {
    uint64_t word;
    memcpy(&word, &abbrev->attrs[i], sizeof word);
    h = (h ^ word) * 0x100000001b3ull;
  }
  h ^= h >> 29;
  return h != 0 ? h : 1;
}

bool plan_made_for(const made_plan &m, uint64_t hash, const dwarf2_abbrev *abbrev,
                   const dwarf2_unit *unit)
{
  if (m.hash != hash || m.num_attrs != abbrev->num_attrs ||
      m.address_size != unit->header.address_size || m.offset_size != unit->header.offset_size)
    return false;
  // The attributes (of two 32-bit fields, without padding) compare as
  // bytes.
  static_assert(sizeof(dwarf2_attr_spec) == 2 * sizeof(uint32_t));
  return abbrev->num_attrs == 0 || memcmp(made_plan_specs.data() + m.specs_at, abbrev->attrs,
                                          abbrev->num_attrs * sizeof(dwarf2_attr_spec)) == 0;
}

void remember_plan(const dwarf2_abbrev *abbrev, const dwarf2_unit *unit, uint64_t hash)
{
  if (made_plan_count >= MADE_PLANS_MAX)
    dwarf2_forget_partial_plans();
  if (2 * (made_plan_count + 1) > made_plans.size()) {
    std::vector<made_plan> old(std::max<size_t>(made_plans.size() * 2, 1024));
    old.swap(made_plans);
    size_t mask = made_plans.size() - 1;
    for (const made_plan &m : old) {
      if (m.hash == 0)
        continue;
      size_t i = m.hash & mask;
      while (made_plans[i].hash != 0)
        i = (i + 1) & mask;
      made_plans[i] = m;
    }
  }
  size_t mask = made_plans.size() - 1;
  size_t i = hash & mask;
  while (made_plans[i].hash != 0)
    i = (i + 1) & mask;
  made_plan &m = made_plans[i];
  m.hash = hash;
  m.specs_at = static_cast<uint32_t>(made_plan_specs.size());
  m.steps_at = static_cast<uint32_t>(made_plan_steps.size());
  m.num_attrs = abbrev->num_attrs;
  m.partial_steps = abbrev->partial_steps;
  m.address_size = static_cast<uint8_t>(unit->header.address_size);
  m.offset_size = static_cast<uint8_t>(unit->header.offset_size);
  m.has_type_attr = abbrev->has_type_attr;
  m.partial_fixed = abbrev->partial_fixed;
  m.sibling_first = abbrev->sibling_first;
  m.fixed_size = abbrev->fixed_size;
  m.name_at = abbrev->name_at;
  m.external_at = abbrev->external_at;
  m.declaration_at = abbrev->declaration_at;
  m.low_at = abbrev->low_at;
  m.high_at = abbrev->high_at;
  m.sibling_at = abbrev->sibling_at;
  m.linkage_at = abbrev->linkage_at;
  m.spec_at = abbrev->spec_at;
  made_plan_specs.insert(made_plan_specs.end(), abbrev->attrs, abbrev->attrs + abbrev->num_attrs);
  made_plan_steps.insert(made_plan_steps.end(), abbrev->partial_plan,
                         abbrev->partial_plan + abbrev->partial_steps);
  made_plan_count++;
}

} // namespace

void dwarf2_forget_partial_plans()
{
  std::vector<made_plan>().swap(made_plans);
  std::vector<dwarf2_attr_spec>().swap(made_plan_specs);
  std::vector<dwarf2_partial_step>().swap(made_plan_steps);
  made_plan_count = 0;
}

void dwarf2_make_partial_plan(dwarf2_abbrev *abbrev, dwarf2_unit *unit)
{
  uint64_t hash = plan_hash(abbrev, unit);
  if (!made_plans.empty()) {
    size_t mask = made_plans.size() - 1;
    for (size_t i = hash & mask; made_plans[i].hash != 0; i = (i + 1) & mask) {
      const made_plan &m = made_plans[i];
      if (!plan_made_for(m, hash, abbrev, unit))
        continue;
      std::copy(made_plan_steps.begin() + m.steps_at,
                made_plan_steps.begin() + m.steps_at + m.partial_steps, abbrev->partial_plan);
      if (m.has_type_attr)
        abbrev->has_type_attr = 1;
      abbrev->partial_steps = m.partial_steps;
      abbrev->partial_fixed = m.partial_fixed;
      abbrev->sibling_first = m.sibling_first;
      abbrev->fixed_size = m.fixed_size;
      abbrev->name_at = m.name_at;
      abbrev->external_at = m.external_at;
      abbrev->declaration_at = m.declaration_at;
      abbrev->low_at = m.low_at;
      abbrev->high_at = m.high_at;
      abbrev->sibling_at = m.sibling_at;
      abbrev->linkage_at = m.linkage_at;
      abbrev->spec_at = m.spec_at;
      abbrev->partial_plan_made = 1;
      return;
    }
  }
  make_partial_plan_afresh(abbrev, unit);
  remember_plan(abbrev, unit, hash);
}

// The block that holds one table, shared by the units that read the
// same table: its users count, then the attributes, the room for the
// plans, the entries and the index by number.
struct abbrev_block_header {
  size_t users;
  dwarf2_abbrev *abbrevs;
  uint32_t num_abbrevs;
  uint32_t index_size;
  dwarf2_abbrev **by_number;
  bool namespace_info;
  // Some attribute may name a DIE of another unit (DW_FORM_ref_addr, or
  // a form the DIE gives).
  bool refers_across_units;
};

static void release_abbrev_block(void *block)
{
  auto *header = static_cast<abbrev_block_header *>(block);
  if (header != nullptr && --header->users == 0)
    xfree(header);
}

namespace {

constexpr size_t ABBREV_HEADER_SIZE =
    (sizeof(abbrev_block_header) + alignof(dwarf2_abbrev) - 1) & ~(alignof(dwarf2_abbrev) - 1);
static_assert(alignof(abbrev_block_header) >= alignof(dwarf2_abbrev));
static_assert(ABBREV_HEADER_SIZE % alignof(dwarf2_attr_spec) == 0);
static_assert(sizeof(dwarf2_attr_spec) % alignof(dwarf2_partial_step) == 0);
static_assert((sizeof(dwarf2_attr_spec) + sizeof(dwarf2_partial_step)) % alignof(dwarf2_abbrev) ==
              0);
static_assert(sizeof(dwarf2_abbrev) % alignof(dwarf2_abbrev *) == 0);

// The room a new block starts with, enough for most tables' attributes:
// the block is cut to its table's size in place once the table is read,
// and grown while the table's attributes outgrow it.  Below the size
// malloc maps pages of its own for.
constexpr size_t ABBREV_BLOCK_ROOM = 64 * 1024;

// What the reader keeps of one abbreviation until the table's block is
// made; its attributes are read into the block at once.
struct abbrev_head {
  uint32_t number;
  uint32_t tag;
  uint32_t first_attr; // in the block's attributes
  uint16_t has_children;
  uint16_t num_attrs;
};

// What the reader of one abbreviation table keeps from one table to the
// next, so that reading a table allocates nothing but its block.
struct abbrev_scratch {
  // The abbreviations of the table being read, in order (as many as the
  // reader counts; the vector grows, and is never cleared).
  std::vector<abbrev_head> heads;
  // The block of the table being read (of BLOCK_SIZE bytes), which the
  // table takes once it is read; a table that ends in an error, or has no
  // abbreviations, leaves it to the next one.
  unsigned char *block = nullptr;
  size_t block_size = 0;
  // The numbers read so far: small ones by the stamp of the table being
  // read, the others in a set.
  std::vector<uint32_t> stamps;
  uint32_t stamp = 0;
  std::unordered_set<uint32_t> large;
};

constexpr uint32_t ABBREV_STAMPED_NUMBERS = 1u << 16;

abbrev_scratch &scratch_for_new_table()
{
  static abbrev_scratch s;
  s.large.clear();
  if (++s.stamp == 0) {
    std::fill(s.stamps.begin(), s.stamps.end(), 0);
    s.stamp = 1;
  }
  if (s.block == nullptr) {
    s.block = static_cast<unsigned char *>(xmalloc(ABBREV_BLOCK_ROOM));
    s.block_size = ABBREV_BLOCK_ROOM;
  }
  return s;
}

// number_read_before for a number past the stamps (there is room for a
// stamp of each small number, or NUMBER is large).
[[gnu::noinline]] bool number_read_before_slow(abbrev_scratch &s, uint32_t number)
{
  if (number < ABBREV_STAMPED_NUMBERS) {
    s.stamps.resize(std::max<size_t>(
        number + 1, std::min<size_t>(2 * s.stamps.size(), ABBREV_STAMPED_NUMBERS)));
    s.stamps[number] = s.stamp;
    return false;
  }
  return !s.large.insert(number).second;
}

// Whether NUMBER was read before in the table being read; it is marked
// read.
inline bool number_read_before(abbrev_scratch &s, uint32_t number)
{
  if (number >= s.stamps.size())
    return number_read_before_slow(s, number);
  if (s.stamps[number] == s.stamp)
    return true;
  s.stamps[number] = s.stamp;
  return false;
}

// A LEB128 number at POS: those of one and two bytes (abbreviation numbers
// past 127, the vendors' tags and attributes) at once.
inline uint64_t read_short_uleb(const unsigned char *pos, const unsigned char *end,
                                unsigned *bytes_read)
{
  if (pos < end && (pos[0] & 0x80) == 0) {
    *bytes_read = 1;
    return pos[0];
  }
  if (end - pos >= 2 && (pos[1] & 0x80) == 0) {
    *bytes_read = 2;
    return (pos[0] & 0x7fu) | (unsigned(pos[1]) << 7);
  }
  return dwarf2_read_leb128_slow(pos, end, bytes_read, false);
}

dwarf2_attr_spec *block_attrs(unsigned char *block)
{
  return reinterpret_cast<dwarf2_attr_spec *>(block + ABBREV_HEADER_SIZE);
}

// The last table read: the bytes it was read from, through the number
// that ended it, and its block.  A unit whose table has the same bytes,
// and the same address and offset sizes (on which the plans depend),
// shares the block: compilers give units of one shape tables alike.
struct last_abbrev_table {
  std::vector<unsigned char> bytes;
  unsigned address_size = 0, offset_size = 0;
  abbrev_block_header *block = nullptr;
};

last_abbrev_table last_table;

void use_abbrev_block(dwarf2_unit *unit, abbrev_block_header *header)
{
  header->users++;
  unit->abbrevs = header->abbrevs;
  unit->num_abbrevs = header->num_abbrevs;
  unit->abbrev_index_size = header->index_size;
  unit->abbrev_by_number = header->by_number;
  unit->abbrev_block = header;
  if (header->namespace_info)
    unit->has_namespace_info = 1;
  if (header->refers_across_units && dwarf2_per_objfile != nullptr)
    dwarf2_per_objfile->refers_across_units = 1;
}

} // namespace

void dwarf2_read_abbrev_table(dwarf2_unit *unit)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  dwarf2_drop_abbrev_table(unit);
  if (unit->header.abbrev_offset >= info->abbrev_size)
    return;
  const unsigned char *end = info->abbrev_buffer + info->abbrev_size;
  const unsigned char *start = info->abbrev_buffer + unit->header.abbrev_offset;
  const unsigned char *pos = start;
  // The same bytes are read the same way while they all lie before the
  // section's end.
  if (last_table.block != nullptr && last_table.address_size == unit->header.address_size &&
      last_table.offset_size == unit->header.offset_size &&
      static_cast<size_t>(end - start) >= last_table.bytes.size() &&
      memcmp(start, last_table.bytes.data(), last_table.bytes.size()) == 0) {
    use_abbrev_block(unit, last_table.block);
    return;
  }
  abbrev_scratch &s = scratch_for_new_table();
  // The attributes go into the block, one after another; ROOM_END ends
  // the room they have in it.
  dwarf2_attr_spec *attrs = block_attrs(s.block);
  dwarf2_attr_spec *out = attrs;
  dwarf2_attr_spec *room_end =
      attrs + (s.block_size - ABBREV_HEADER_SIZE) / sizeof(dwarf2_attr_spec);
  // The forms of one byte met (by the byte), of which only those of
  // DW_FORM_ref_addr and DW_FORM_indirect are looked at: marking any
  // form costs one store where comparing it costs two tests.
  unsigned char form_met[128];
  form_met[DW_FORM_ref_addr] = form_met[DW_FORM_indirect] = 0;
  bool refers_across_units = false;
  bool namespace_info = false;
  bool delimited = false;              // ended by its own bytes, not by the section's end
  const unsigned char *last = end - 1; // before it, a pair of bytes
  size_t count = 0;                    // of S.HEADS
  unsigned n;
  uint64_t number = read_short_uleb(pos, end, &n);
  pos += n;
  number_read_before(s, static_cast<uint32_t>(number));
  uint32_t max_number = 0;
  while (number != 0) {
    abbrev_head head;
    head.number = static_cast<uint32_t>(number);
    head.tag = static_cast<uint32_t>(read_short_uleb(pos, end, &n));
    pos += n;
    if (pos >= end)
      dwarf2_truncated("a value");
    head.has_children = *pos++;
    if (head.tag == DW_TAG_namespace)
      namespace_info = true;
    dwarf2_attr_spec *first = out;
    // Past LIMIT the abbreviation has too many attributes, or the block
    // has no room for the next.
    dwarf2_attr_spec *limit = room_end - first > 0xffff ? first + 0xffff : room_end;
    // Before QUICK_END every two bytes may be a name and a form of one
    // byte each (by far the most common) with room for them: each such
    // attribute takes two bytes and one entry.
    auto quick_end_from = [&last, &limit](const unsigned char *at, dwarf2_attr_spec *to) {
      ptrdiff_t room = limit - to;
      return last - at > 2 * room ? at + 2 * room : last;
    };
    const unsigned char *quick_end = quick_end_from(pos, out);
    for (;;) {
      if (pos < quick_end && ((pos[0] | pos[1]) & 0x80) == 0) {
        uint32_t name = pos[0], form = pos[1];
        pos += 2;
        if (name == 0)
          break;
        form_met[form] = 1;
        *out++ = {name, form};
        continue;
      }
      uint64_t name = read_short_uleb(pos, end, &n);
      pos += n;
      uint32_t form = static_cast<uint32_t>(read_short_uleb(pos, end, &n));
      pos += n;
      if (name == 0)
        break;
      if (form == DW_FORM_ref_addr || form == DW_FORM_indirect)
        refers_across_units = true;
      if (out == limit) {
        if (out - first == 0xffff)
          error("Dwarf Error: abbrev number %u has too many attributes [in module %s]", head.number,
                module_name());
        size_t first_at = first - attrs, out_at = out - attrs;
        s.block_size *= 2;
        s.block = static_cast<unsigned char *>(xrealloc(s.block, s.block_size));
        attrs = block_attrs(s.block);
        first = attrs + first_at;
        out = attrs + out_at;
        room_end = attrs + (s.block_size - ABBREV_HEADER_SIZE) / sizeof(dwarf2_attr_spec);
        limit = room_end - first > 0xffff ? first + 0xffff : room_end;
      }
      *out++ = {static_cast<uint32_t>(name), form};
      quick_end = quick_end_from(pos, out);
    }
    head.first_attr = static_cast<uint32_t>(first - attrs);
    head.num_attrs = static_cast<uint16_t>(out - first);
    if (count == s.heads.size())
      s.heads.resize(std::max<size_t>(2 * count, 256));
    s.heads[count++] = head;
    max_number = std::max(max_number, head.number);

    // A table that is not terminated by 0 runs into the next one; stop at
    // the end of the section or at a number already read.
    if (pos >= end)
      break;
    number = read_short_uleb(pos, end, &n);
    pos += n;
    if (number > 0xffffffffu || number_read_before(s, static_cast<uint32_t>(number))) {
      delimited = true;
      break;
    }
  }
  if (number == 0)
    delimited = true;
  if (namespace_info)
    unit->has_namespace_info = 1;
  if (count == 0)
    return;
  if (form_met[DW_FORM_ref_addr] || form_met[DW_FORM_indirect])
    refers_across_units = true;

  // The block takes its final size, in place when it shrinks: the
  // attributes read, the room for the plans, the entries, and the index
  // by number when the numbers are dense (as producers number them: from
  // 1 up).
  size_t total = static_cast<size_t>(out - attrs);
  bool dense = max_number < 2 * count + 64;
  size_t index_size = dense ? size_t(max_number) + 1 : 0;
  size_t bytes = ABBREV_HEADER_SIZE +
                 total * (sizeof(dwarf2_attr_spec) + sizeof(dwarf2_partial_step)) +
                 count * sizeof(dwarf2_abbrev) + index_size * sizeof(dwarf2_abbrev *);
  auto *block = static_cast<unsigned char *>(xrealloc(s.block, bytes));
  s.block = nullptr;
  s.block_size = 0;
  auto *header = reinterpret_cast<abbrev_block_header *>(block);
  attrs = block_attrs(block);
  auto *plans = reinterpret_cast<dwarf2_partial_step *>(attrs + total);
  auto *abbrevs = reinterpret_cast<dwarf2_abbrev *>(plans + total);
  auto *index = reinterpret_cast<dwarf2_abbrev **>(abbrevs + count);
  // The entries start cleared, all at once (a plain structure: cleared
  // one by one, each costs a string store's start).
  static_assert(std::is_trivially_copyable_v<dwarf2_abbrev> &&
                std::is_trivially_default_constructible_v<dwarf2_abbrev>);
  std::memset(static_cast<void *>(abbrevs), 0, count * sizeof(dwarf2_abbrev));
  for (size_t i = 0; i < count; i++) {
    const abbrev_head &head = s.heads[i];
    dwarf2_abbrev *a = &abbrevs[i];
    a->number = head.number;
    a->tag = head.tag;
    a->has_children = head.has_children;
    a->num_attrs = head.num_attrs;
    a->attrs = head.num_attrs != 0 ? attrs + head.first_attr : nullptr;
    a->partial_plan = plans + head.first_attr;
    a->partial_interesting = partial_die_interesting(head.tag);
  }
  if (dense) {
    std::fill(index, index + index_size, nullptr);
    for (size_t i = 0; i < count; i++)
      index[abbrevs[i].number] = &abbrevs[i];
  } else {
    std::sort(abbrevs, abbrevs + count,
              [](const dwarf2_abbrev &x, const dwarf2_abbrev &y) { return x.number < y.number; });
  }
  header->users = 0;
  header->abbrevs = abbrevs;
  header->num_abbrevs = static_cast<uint32_t>(count);
  header->index_size = static_cast<uint32_t>(index_size);
  header->by_number = dense ? index : nullptr;
  header->namespace_info = namespace_info;
  header->refers_across_units = refers_across_units;
  use_abbrev_block(unit, header);
  if (delimited) {
    release_abbrev_block(last_table.block);
    header->users++;
    last_table.block = header;
    last_table.bytes.assign(start, pos);
    last_table.address_size = unit->header.address_size;
    last_table.offset_size = unit->header.offset_size;
  }
}

void dwarf2_drop_abbrev_table(void *arg)
{
  auto *unit = static_cast<dwarf2_unit *>(arg);
  release_abbrev_block(unit->abbrev_block);
  unit->abbrev_block = nullptr;
  unit->abbrevs = nullptr;
  unit->num_abbrevs = 0;
  unit->abbrev_index_size = 0;
  unit->abbrev_by_number = nullptr;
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
