// DWARF 1 line lookup.  Compilation-unit entries are walked lazily, up to
// the first unit whose range holds the address.  Sibling offsets come from
// the file, so the walk only ever moves forward: an offset that does not
// move past the current entry ends it.
#include "kox/dwarf1.h"

#include "kox/elf-kox.h"

namespace {

constexpr unsigned TAG_padding = 0, TAG_compile_unit = 0x11, TAG_global_subroutine = 6,
                   TAG_inline_subroutine = 0x1d, TAG_subroutine = 0x14, TAG_entry_point = 3;
// The low four bits of an attribute code give the form of its value: 0x111 & 0xf is 1, FORM_ADDR,
// and 0x38 & 0xf is 8, FORM_STRING.
constexpr unsigned AT_sibling = 0x12, AT_stmt_list = 0x106, AT_low_pc = 0x111, AT_high_pc = 0x121,
                   AT_name = 0x38;
constexpr unsigned FORM_ADDR = 1, FORM_REF = 2, FORM_BLOCK2 = 3, FORM_BLOCK4 = 4, FORM_DATA2 = 5,
                   FORM_DATA4 = 6, FORM_DATA8 = 7, FORM_STRING = 8;

// Linked through prev, newest first, so a search meets the function read last before the others.
struct dwarf1_func {
  dwarf1_func *prev;
  const char *name;
  kox_vma low_pc, high_pc;
};

struct linenumber {
  uint32_t linenumber;
  kox_vma addr;
};

// Starts zeroed: a null linenumber_table or func_list means nothing has been built yet, and a null
// first_child means the unit has no children to scan.
struct dwarf1_unit {
  dwarf1_unit *prev;
  const char *name;
  kox_vma low_pc, high_pc;
  bool has_stmt_list;
  uint32_t stmt_list_offset;
  const unsigned char *first_child;
  uint32_t line_count;
  linenumber *linenumber_table;
  dwarf1_func *func_list;
};

// The section pointers are null until loaded. currentDie is the first entry not yet walked; units
// before it are in the last_unit list.
struct dwarf1_debug {
  kox *abfd;
  dwarf1_unit *last_unit;
  const unsigned char *debug_section, *debug_section_end;
  const unsigned char *line_section, *line_section_end;
  const unsigned char *currentDie;
};

// A sibling of 0 means none was given. has_stmt_list is kept apart from the offset because 0 is a
// usable offset into the line section.
struct die_info {
  uint32_t length;
  unsigned tag;
  uint32_t sibling;
  const char *name;
  kox_vma low_pc, high_pc;
  bool has_stmt_list;
  uint32_t stmt_list_offset;
};

// Parses the entry at P; false when it is malformed or runs past END.
bool parse_die(kox *abfd, die_info *d, const unsigned char *p, const unsigned char *end)
{
  *d = die_info{};
  byte_reader whole = kox_data_reader(abfd, p, static_cast<uint64_t>(end - p));
  d->length = whole.u32();
  // A zero length is refused because the caller advances by it and would otherwise stay on the
  // same entry.
  if (whole.failed() || d->length == 0 || d->length > whole.size())
    return false;
  // Too short for the 4-byte length plus a 2-byte tag, so it counts as padding with no attributes.
  if (d->length < 6) {
    d->tag = TAG_padding;
    return true;
  }
  // Confined to this entry, so no attribute can read into the next one.
  byte_reader r = whole.view(4, d->length - 4);
  d->tag = r.u16();
  while (!r.at_end()) {
    unsigned attr = r.u16();
    byte_reader value = r; // the value, read below once its extent is checked
    switch (attr & 0xf) {
    case FORM_DATA2: r.skip(2); break;
    case FORM_DATA4:
    case FORM_REF:
    case FORM_ADDR: r.skip(4); break;
    case FORM_DATA8: r.skip(8); break;
    // The block's own count is read first and then that many bytes are skipped.
    case FORM_BLOCK2: r.skip(r.u16()); break;
    case FORM_BLOCK4: r.skip(r.u32()); break;
    case FORM_STRING: {
      const char *s = r.cstr();
      if (attr == AT_name)
        d->name = s;
      break;
    }
    // With an unknown form the size of the value is unknown, so the next attribute cannot be
    // located.
    default: return false;
    }
    if (r.failed())
      return false;
    // The attributes kept all have 4-byte forms.
    if (attr == AT_sibling)
      d->sibling = value.u32();
    else if (attr == AT_stmt_list) {
      d->has_stmt_list = true;
      d->stmt_list_offset = value.u32();
    } else if (attr == AT_low_pc)
      d->low_pc = value.u32();
    else if (attr == AT_high_pc)
      d->high_pc = value.u32();
  }
  return r.ok();
}

// Reads section NAME whole into the handle's pool.
bool read_whole_section(kox *abfd, const char *name, const unsigned char **start,
                        const unsigned char **end)
{
  kox_section *msec = kox_get_section_by_name(abfd, name);
  if (msec == nullptr)
    return false;
  kox_size_type size = kox_section_read_size(msec);
  // Checked before allocating, since the size comes from the file.
  if (!_kox_section_size_plausible(abfd, msec)) {
    kox_set_error(kox_error_file_truncated);
    return false;
  }
  // An empty section still gets one byte, so that its start is not null and callers can tell it
  // from one not loaded.
  auto *buf = static_cast<unsigned char *>(kox_alloc(abfd, size ? size : 1));
  if (buf == nullptr || !kox_get_section_contents(abfd, msec, buf, 0, size))
    return false;
  *start = buf;
  *end = buf + size;
  return true;
}

// Returns true without a table when the offset or length does not fit the section; line_count then
// stays 0 and the function search can still go ahead. False means the section could not be read or
// memory ran out.
bool parse_line_table(dwarf1_debug *stash, dwarf1_unit *unit)
{
  kox *abfd = stash->abfd;
  if (stash->line_section == nullptr &&
      !read_whole_section(abfd, ".line", &stash->line_section, &stash->line_section_end))
    return false;
  uint64_t size = stash->line_section_end - stash->line_section;
  // The first test keeps the subtraction from wrapping; the second makes sure the 8-byte header
  // fits.
  if (unit->stmt_list_offset >= size || size - unit->stmt_list_offset < 8)
    return true;
  byte_reader r = kox_data_reader(abfd, stash->line_section, size);
  r.seek(unit->stmt_list_offset);
  uint32_t length = r.u32();
  kox_vma base = r.u32();
  // LENGTH includes the header. With this bound every row counted below lies inside the section; a
  // length of 38 gives (38 - 8) / 10 = 3 rows.
  if (length < 8 || length > size - unit->stmt_list_offset)
    return true;
  // Each row: the line (4 bytes), the position in the line (2), the
  // address offset from the base (4).
  uint32_t count = (length - 8) / 10;
  auto *table = static_cast<linenumber *>(
      _kox_alloc_array(abfd, count ? count : 1, sizeof(linenumber), false));
  if (table == nullptr)
    return false;
  for (uint32_t i = 0; i < count; ++i) {
    table[i].linenumber = r.u32();
    r.skip(2);
    table[i].addr = base + r.u32();
  }
  unit->line_count = count;
  unit->linenumber_table = table;
  return true;
}

// Follows the sibling chain from the first child, so entries nested inside a function are not
// visited. The chain ends at an entry without a sibling, such as padding.
bool parse_functions_in_unit(dwarf1_debug *stash, dwarf1_unit *unit)
{
  const unsigned char *eachDie = unit->first_child;
  while (eachDie != nullptr && eachDie < stash->debug_section_end) {
    die_info d;
    if (!parse_die(stash->abfd, &d, eachDie, stash->debug_section_end))
      return false;
    if (d.tag == TAG_global_subroutine || d.tag == TAG_subroutine ||
        d.tag == TAG_inline_subroutine || d.tag == TAG_entry_point) {
      auto *f = static_cast<dwarf1_func *>(kox_zalloc(stash->abfd, sizeof(dwarf1_func)));
      if (f == nullptr)
        return false;
      f->name = d.name;
      f->low_pc = d.low_pc;
      f->high_pc = d.high_pc;
      f->prev = unit->func_list;
      unit->func_list = f;
    }
    if (d.sibling == 0)
      break;
    const unsigned char *next = stash->debug_section + d.sibling;
    // The offset must land inside the section and past this entry, which guarantees that the loop
    // ends.
    if (d.sibling >= static_cast<uint64_t>(stash->debug_section_end - stash->debug_section) ||
        next <= eachDie)
      break;
    eachDie = next;
  }
  return true;
}

// Succeeds when either a line or a function is found; the output for the other keeps the null or 0
// set by the caller. A unit without a line table offset is not searched at all, not even for
// functions.
bool dwarf1_unit_find_nearest_line(dwarf1_debug *stash, dwarf1_unit *unit, kox_vma addr,
                                   const char **filename_ptr, const char **functionname_ptr,
                                   unsigned *linenumber_ptr)
{
  if (!(unit->low_pc <= addr && addr < unit->high_pc) || !unit->has_stmt_list)
    return false;
  if (unit->linenumber_table == nullptr && !parse_line_table(stash, unit))
    return false;
  if (unit->func_list == nullptr && unit->first_child != nullptr &&
      !parse_functions_in_unit(stash, unit))
    return false;
  bool line_p = false, func_p = false;
  for (uint32_t i = 0; i + 1 < unit->line_count; ++i) {
    if (unit->linenumber_table[i].addr <= addr && addr < unit->linenumber_table[i + 1].addr) {
      *filename_ptr = unit->name;
      *linenumber_ptr = unit->linenumber_table[i].linenumber;
      line_p = true;
      break;
    }
  }
  for (dwarf1_func *f = unit->func_list; f != nullptr; f = f->prev) {
    if (f->low_pc <= addr && addr < f->high_pc) {
      *functionname_ptr = f->name;
      func_p = true;
      break;
    }
  }
  return line_p || func_p;
}

} // namespace

bool _kox_dwarf1_find_nearest_line(kox *abfd, kox_section *section, kox_symbol **, kox_vma offset,
                                   const char **filename_ptr, const char **functionname_ptr,
                                   unsigned *linenumber_ptr)
{
  auto *stash = static_cast<dwarf1_debug *>(elf_tdata(abfd)->dwarf1_find_line_info);
  kox_vma addr = section->vma + offset;
  *filename_ptr = nullptr;
  *functionname_ptr = nullptr;
  *linenumber_ptr = 0;
  if (stash == nullptr) {
    stash = static_cast<dwarf1_debug *>(kox_zalloc(abfd, sizeof(dwarf1_debug)));
    if (stash == nullptr)
      return false;
    // Stored before the section is read, so a failed read is remembered: later calls find
    // debug_section null and return false without trying again.
    elf_tdata(abfd)->dwarf1_find_line_info = stash;
    stash->abfd = abfd;
    if (!read_whole_section(abfd, ".debug", &stash->debug_section, &stash->debug_section_end))
      return false;
    stash->currentDie = stash->debug_section;
  }
  if (stash->debug_section == nullptr)
    return false;
  // Units already walked must be searched here, because the walk below never returns to them.
  for (dwarf1_unit *u = stash->last_unit; u != nullptr; u = u->prev)
    if (u->low_pc <= addr && addr < u->high_pc)
      return dwarf1_unit_find_nearest_line(stash, u, addr, filename_ptr, functionname_ptr,
                                           linenumber_ptr);
  while (stash->currentDie < stash->debug_section_end) {
    die_info d;
    if (!parse_die(abfd, &d, stash->currentDie, stash->debug_section_end))
      return false;
    const unsigned char *here = stash->currentDie;
    // Without a sibling the walk steps to the entry right behind this one, which may be a child;
    // with one it jumps over the children.
    const unsigned char *next = here + d.length;
    if (d.sibling != 0) {
      const unsigned char *sib = stash->debug_section + d.sibling;
      // A sibling that does not lie past this entry would send the walk
      // back over entries already read, possibly for ever.
      if (d.sibling >= static_cast<uint64_t>(stash->debug_section_end - stash->debug_section) ||
          sib <= here)
        return false;
      next = sib;
    }
    // Moved on before the unit is handled, so that the next call resumes after this entry even
    // when this one returns early.
    stash->currentDie = next;
    if (d.tag != TAG_compile_unit)
      continue;
    auto *u = static_cast<dwarf1_unit *>(kox_zalloc(abfd, sizeof(dwarf1_unit)));
    if (u == nullptr)
      return false;
    u->name = d.name;
    u->low_pc = d.low_pc;
    u->high_pc = d.high_pc;
    u->has_stmt_list = d.has_stmt_list;
    u->stmt_list_offset = d.stmt_list_offset;
    // Children start right behind the unit's own entry. If the sibling starts there as well, the
    // unit has none.
    const unsigned char *child = here + d.length;
    if (d.sibling != 0 && child < stash->debug_section_end && child != next)
      u->first_child = child;
    u->prev = stash->last_unit;
    // Linked in even when it does not hold the address, so that later lookups can find it without
    // walking again.
    stash->last_unit = u;
    if (u->low_pc <= addr && addr < u->high_pc)
      return dwarf1_unit_find_nearest_line(stash, u, addr, filename_ptr, functionname_ptr,
                                           linenumber_ptr);
  }
  return false;
}
