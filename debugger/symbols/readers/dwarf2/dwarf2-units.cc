// The DWARF 2 reader's units: unit headers, the table of an objfile's
// units, and the cache of units kept in memory between expansions (their
// ages, dependencies and the types built for their DIEs).

#include "debugger/symbols/readers/dwarf2/dwarf2-die.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/symbols/symtab.h"
#include "kox/kox.h"
#include "utility/objalloc.h"

// ---------------------------------------------------------------------------
// Unit headers and the unit table.

const unsigned char *read_comp_unit_head(dwarf2_unit_header *cu_header, const unsigned char *pos,
                                         const unsigned char *end)
{
  unsigned n;
  cu_header->unit_start = pos;
  uint64_t length = dwarf2_read_initial_length(pos, end, cu_header, &n);
  cu_header->unit_length = clamp_offset(length);
  pos += n;
  cu_header->version = static_cast<uint16_t>(read_fixed(pos, end, 2, 0));
  pos += 2;
  cu_header->abbrev_offset = clamp_offset(read_offset(pos, end, cu_header, &n));
  pos += n;
  cu_header->address_size = static_cast<uint8_t>(read_fixed(pos, end, 1, 0));
  pos += 1;
  int sign = dwarf2_per_objfile->objfile != nullptr && dwarf2_per_objfile->objfile->obfd != nullptr
                 ? kox_get_sign_extend_vma(dwarf2_per_objfile->objfile->obfd)
                 : 0;
  cu_header->signed_addr_p = sign > 0;
  cu_header->first_die = pos;
  return pos;
}

const unsigned char *dwarf2_check_unit_header(dwarf2_unit_header *cu_header,
                                              const unsigned char *pos)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  const unsigned char *end = info->info_buffer + info->info_size;
  uint32_t offset = static_cast<uint32_t>(pos - info->info_buffer);
  pos = read_comp_unit_head(cu_header, pos, end);
  cu_header->offset = offset;
  if (cu_header->version != 2)
    error("Dwarf Error: wrong version in compilation unit header (is %d, should be %d) [in module "
          "%s]",
          cu_header->version, 2, module_name());
  if (cu_header->abbrev_offset >= info->abbrev_size)
    error("Dwarf Error: bad offset (0x%lx) in compilation unit header (offset 0x%lx + 6) [in "
          "module %s]",
          static_cast<unsigned long>(cu_header->abbrev_offset), static_cast<unsigned long>(offset),
          module_name());
  if (uint64_t(offset) + cu_header->unit_length + cu_header->initial_length_size >
          info->info_size ||
      cu_header->first_die > dwarf2_unit_end_of(cu_header))
    error("Dwarf Error: bad length (0x%lx) in compilation unit header (offset 0x%lx + 0) [in "
          "module %s]",
          static_cast<unsigned long>(cu_header->unit_length), static_cast<unsigned long>(offset),
          module_name());
  if (cu_header->address_size != 2 && cu_header->address_size != 4 && cu_header->address_size != 8)
    error("Dwarf Error: bad address size %u in compilation unit header (offset 0x%lx) [in module "
          "%s]",
          cu_header->address_size, static_cast<unsigned long>(offset), module_name());
  return pos;
}

void dwarf2_make_unit_table(objfile *objf)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  const unsigned char *end = info->info_buffer + info->info_size;
  const unsigned char *pos = info->info_buffer;
  std::vector<dwarf2_unit_entry *> units;
  while (pos != nullptr && pos < end) {
    unsigned n;
    uint64_t length = dwarf2_read_initial_length(pos, end, nullptr, &n);
    // A 64-bit length near 2^64 must not wrap the unit's end back to its
    // start, which would leave the scan standing still.
    uint64_t total = length > UINT64_MAX - n ? UINT64_MAX : length + n;
    auto *entry =
        static_cast<dwarf2_unit_entry *>(objfile_obstack_alloc(objf, sizeof(dwarf2_unit_entry)));
    memset(entry, 0, sizeof *entry);
    entry->offset = static_cast<uint32_t>(pos - info->info_buffer);
    uint64_t room = static_cast<uint64_t>(end - pos);
    // A length past the section is caught when the unit's header is
    // checked; here the entry just ends with the section.
    entry->length = static_cast<uint32_t>(std::min(total, room));
    units.push_back(entry);
    pos += entry->length;
  }
  info->n_comp_units = static_cast<int>(units.size());
  info->all_comp_units = static_cast<dwarf2_unit_entry **>(
      objfile_obstack_alloc(objf, sizeof(dwarf2_unit_entry *) * (units.size() + 1)));
  std::copy(units.begin(), units.end(), info->all_comp_units);
}

dwarf2_unit *dwarf2_new_unit(objfile *objf)
{
  auto *unit = static_cast<dwarf2_unit *>(xcalloc(1, sizeof(dwarf2_unit)));
  unit->objfile = objf;
  unit->pool = objalloc_create();
  unit->language = language_minimal;
  unit->language_defn = language_def(language_minimal);
  return unit;
}

// ---------------------------------------------------------------------------
// The unit cache.

dwarf2_unit_entry *dwarf2_find_containing_comp_unit(uint32_t offset, objfile *objf)
{
  (void)objf;
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  if (info->n_comp_units == 0)
    error("Dwarf Error: could not find partial DIE containing offset 0x%lx [in module %s]",
          static_cast<unsigned long>(offset), module_name());
  int low = 0, high = info->n_comp_units - 1;
  while (low < high) {
    int mid = low + (high - low) / 2;
    if (info->all_comp_units[mid]->offset < offset)
      low = mid + 1;
    else
      high = mid;
  }
  dwarf2_unit_entry *this_cu = info->all_comp_units[low];
  if (this_cu->offset > offset) {
    if (low == 0)
      error("Dwarf Error: could not find partial DIE containing offset 0x%lx [in module %s]",
            static_cast<unsigned long>(offset), module_name());
    return info->all_comp_units[low - 1];
  }
  if (low == info->n_comp_units - 1 &&
      uint64_t(offset) >= uint64_t(this_cu->offset) + this_cu->length)
    error("invalid dwarf2 offset %lld", static_cast<long long>(offset));
  return this_cu;
}

dwarf2_unit_entry *dwarf2_unit_at_offset(uint32_t offset, objfile *objf)
{
  dwarf2_unit_entry *entry = dwarf2_find_containing_comp_unit(offset, objf);
  if (entry->offset != offset)
    error("no compilation unit with offset %lld\n", static_cast<long long>(offset));
  return entry;
}

void dwarf2_link_loaded(dwarf2_unit_entry *entry)
{
  entry->unit->read_in_chain = dwarf2_per_objfile->loaded_units;
  dwarf2_per_objfile->loaded_units = entry;
}

void dwarf2_load_unit(dwarf2_unit_entry *entry, objfile *objf)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  dwarf2_unit *unit = dwarf2_new_unit(objf);
  try {
    const unsigned char *pos =
        dwarf2_check_unit_header(&unit->header, info->info_buffer + entry->offset);
    dwarf2_read_abbrev_table(unit);
    dwarf2_partial_die top;
    const unsigned char *after = dwarf2_read_unit_die(&top, pos, unit);
    entry->unit = unit;
    unit->entry = entry;
    if (top.has_children)
      dwarf2_read_partial_dies(after, 0, unit);
    dwarf2_drop_abbrev_table(unit);
  } catch (...) {
    entry->unit = nullptr;
    dwarf2_drop_abbrev_table(unit);
    unit->entry = nullptr;
    dwarf2_free_unit(unit);
    throw;
  }
}

bool dwarf2_step_over_class_bodies = true;

// The partial DIE at OFFSET in TABLE (kept DIEs by offset, in ascending
// order), or null.
static dwarf2_partial_die *
kept_die_at(const std::vector<std::pair<uint32_t, dwarf2_partial_die *>> &table, uint32_t offset)
{
  auto it = std::lower_bound(table.begin(), table.end(), offset,
                             [](const std::pair<uint32_t, dwarf2_partial_die *> &e, uint32_t off) {
                               return e.first < off;
                             });
  return it != table.end() && it->first == offset ? it->second : nullptr;
}

// The partial DIE at OFFSET in the body of a class UNIT's scan stepped
// over, the body read first (with the unit's abbreviations read again
// when they are gone); null when no body holds a kept DIE there.
static dwarf2_partial_die *partial_die_in_class_body(uint32_t offset, dwarf2_unit *unit)
{
  if (unit->class_bodies == nullptr)
    return nullptr;
  std::vector<dwarf2_class_body> &bodies = *unit->class_bodies;
  auto it = std::upper_bound(bodies.begin(), bodies.end(), offset,
                             [](uint32_t o, const dwarf2_class_body &b) { return o < b.start; });
  if (it == bodies.begin() || offset >= (it - 1)->end)
    return nullptr;
  dwarf2_class_body &body = *(it - 1);
  if (!body.read) {
    // An error unwinds through the cleanups (which may free the unit): the
    // reading ends there.
    cleanup *back_to = make_cleanup(null_cleanup, nullptr);
    if (unit->abbrev_block == nullptr) {
      dwarf2_read_abbrev_table(unit);
      make_cleanup(dwarf2_drop_abbrev_table, unit);
    }
    make_cleanup(
        [](void *arg) {
          auto *reading = static_cast<dwarf2_unit *>(arg);
          if (!reading->reading_body->read)
            reading->reading_body->entries.clear();
          reading->reading_body = nullptr;
        },
        unit);
    unit->reading_body = &body;
    dwarf2_read_partial_dies(dwarf2_per_objfile->info_buffer + body.start, 0, unit, body.die);
    body.read = true;
    do_cleanups(back_to);
  }
  return kept_die_at(body.entries, offset);
}

dwarf2_partial_die *dwarf2_lookup_partial_die(uint32_t offset, dwarf2_unit *unit)
{
  dwarf2_unit *target = unit;
  if (!offset_in_unit(offset, unit)) {
    dwarf2_unit_entry *entry = dwarf2_find_containing_comp_unit(offset, unit->objfile);
    if (entry->unit == nullptr) {
      dwarf2_load_unit(entry, unit->objfile);
      dwarf2_link_loaded(entry);
    }
    entry->unit->last_used = 0;
    target = entry->unit;
  }
  dwarf2_partial_die *kept = target->partial_die_table != nullptr
                                 ? kept_die_at(*target->partial_die_table, offset)
                                 : nullptr;
  if (kept != nullptr)
    return kept;
  if (dwarf2_partial_die *in_body = partial_die_in_class_body(offset, target))
    return in_body;
  // Damaged references can name any offset; that is a DWARF error, not an
  // internal one.
  error("Dwarf Error: could not find partial DIE 0x%lx in cache [in module %s]",
        static_cast<unsigned long>(offset), module_name());
}

static void mark_unit(dwarf2_unit *unit)
{
  // Iterative marking over the dependency graph.
  std::vector<dwarf2_unit *> todo{unit};
  while (!todo.empty()) {
    dwarf2_unit *u = todo.back();
    todo.pop_back();
    if (u->mark)
      continue;
    u->mark = 1;
    if (u->dependencies != nullptr)
      for (dwarf2_unit_entry *e : *u->dependencies)
        if (e->unit != nullptr && !e->unit->mark)
          todo.push_back(e->unit);
  }
}

void dwarf2_age_loaded_units(void)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  if (info == nullptr)
    return;
  for (dwarf2_unit_entry *e = info->loaded_units; e != nullptr; e = e->unit->read_in_chain)
    e->unit->mark = 0;
  for (dwarf2_unit_entry *e = info->loaded_units; e != nullptr; e = e->unit->read_in_chain) {
    e->unit->last_used++;
    if (e->unit->last_used <= dwarf2_unit_cache_age_limit)
      mark_unit(e->unit);
  }
  dwarf2_unit_entry **link = &info->loaded_units;
  while (*link != nullptr) {
    dwarf2_unit_entry *e = *link;
    dwarf2_unit *u = e->unit;
    if (!u->mark) {
      *link = u->read_in_chain;
      dwarf2_free_unit(u);
    } else {
      link = &u->read_in_chain;
    }
  }
}

void dwarf2_free_unit(dwarf2_unit *unit)
{
  if (unit == nullptr)
    return;
  // The types built for the unit's DIEs outlive its DIEs: a later reading
  // of the unit finds them by offset.
  dwarf2_keep_unit_types(unit);
  if (unit->entry != nullptr)
    unit->entry->unit = nullptr;
  unit->entry = nullptr;
  if (unit->pool != nullptr)
    objalloc_free(unit->pool);
  dwarf2_drop_abbrev_table(unit);
  dwarf2_free_unit_dies(unit);
  delete unit->partial_die_table;
  delete unit->class_bodies;
  delete unit->dependencies;
  delete unit->new_types;
  delete unit->function_types;
  dwarf2_free_unit_sharing(unit);
  xfree(unit);
}

void dwarf2_free_loaded_unit(dwarf2_unit *target)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  for (dwarf2_unit_entry **link = &info->loaded_units; *link != nullptr;
       link = &(*link)->unit->read_in_chain) {
    if ((*link)->unit == target) {
      *link = target->read_in_chain;
      dwarf2_free_unit(target);
      return;
    }
  }
}

void dwarf2_free_loaded_units(void *)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  if (info == nullptr)
    return;
  while (info->loaded_units != nullptr) {
    dwarf2_unit *u = info->loaded_units->unit;
    info->loaded_units = u->read_in_chain;
    dwarf2_free_unit(u);
  }
}

void dwarf2_add_dependence(dwarf2_unit *unit, dwarf2_unit_entry *entry)
{
  if (unit->dependencies == nullptr)
    unit->dependencies = new std::unordered_set<dwarf2_unit_entry *>(5);
  unit->dependencies->insert(entry);
}

// The table of a unit's types by DIE offset.  While the unit's symtab is
// built its types are listed on the heap; afterwards they are filed in the
// objfile's pool in arrays of exactly their number, since the table lives
// as long as the types it names.  Types built when the unit is read again
// (for another unit's references) go in an open-addressed table, grown by
// doubling; its old slots stay in the pool until the objfile goes.
static dwarf2_type_table::slot *type_table_find(dwarf2_type_table *table, uint32_t offset)
{
  uint32_t mask = table->size - 1;
  for (uint32_t i = offset & mask;; i = (i + 1) & mask) {
    dwarf2_type_table::slot *s = &table->slots[i];
    if (s->type == nullptr || s->offset == offset)
      return s;
  }
}

static void type_table_alloc(dwarf2_type_table *table, uint32_t size, objfile *objf)
{
  table->size = size;
  table->slots = static_cast<dwarf2_type_table::slot *>(
      objfile_obstack_alloc(objf, sizeof(dwarf2_type_table::slot) * size));
  memset(table->slots, 0, sizeof(dwarf2_type_table::slot) * size);
}

static dwarf2_type_table *unit_type_table(dwarf2_unit *unit)
{
  dwarf2_type_table *table = unit->entry->type_hash;
  if (table == nullptr) {
    table = static_cast<dwarf2_type_table *>(objfile_obstack_alloc(unit->objfile, sizeof *table));
    memset(table, 0, sizeof *table);
    unit->entry->type_hash = table;
  }
  return table;
}

// The type recorded for the DIE at OFFSET, or null.
static type *type_table_lookup(dwarf2_type_table *table, uint32_t offset)
{
  if (table->size != 0) {
    type *t = type_table_find(table, offset)->type;
    if (t != nullptr)
      return t;
  }
  const uint32_t *begin = table->kept_offsets;
  const uint32_t *end = begin + table->num_kept;
  const uint32_t *p = std::lower_bound(begin, end, offset);
  return p != end && *p == offset ? table->kept_types[p - table->kept_offsets] : nullptr;
}

void dwarf2_set_die_type(dwarf2_die *die, type *t, dwarf2_unit *unit)
{
  die->type = t;
  // A DIE of another unit, reached by a reference, is that unit's: its
  // type is kept with that unit's types, which a later reading of the
  // unit takes back.
  if (t != nullptr && !offset_in_unit(die->offset, unit)) {
    dwarf2_unit_entry *owner = dwarf2_find_containing_comp_unit(die->offset, unit->objfile);
    if (owner->unit != nullptr)
      unit = owner->unit;
  }
  if (unit->entry == nullptr || t == nullptr)
    return;
  partial_symtab *pst = unit->entry->psymtab;
  if (pst == nullptr || !pst->readin) {
    if (unit->new_types == nullptr) {
      unit->new_types = new std::vector<dwarf2_type_table::slot>;
      unit->new_types->reserve(unit->header.unit_length / 64);
    }
    unit->new_types->push_back({die->offset, t});
    return;
  }
  objfile *objf = unit->objfile;
  dwarf2_type_table *table = unit_type_table(unit);
  if (table->size == 0) {
    type_table_alloc(table, 16, objf);
    table->count = 0;
  }
  if (2 * (table->count + 1) > table->size) {
    dwarf2_type_table old = *table;
    type_table_alloc(table, old.size * 2, objf);
    for (uint32_t i = 0; i < old.size; i++)
      if (old.slots[i].type != nullptr)
        *type_table_find(table, old.slots[i].offset) = old.slots[i];
  }
  dwarf2_type_table::slot *s = type_table_find(table, die->offset);
  if (s->type == nullptr)
    table->count++;
  s->offset = die->offset;
  s->type = t;
}

void dwarf2_keep_unit_types(dwarf2_unit *unit)
{
  std::unique_ptr<std::vector<dwarf2_type_table::slot>> made(unit->new_types);
  unit->new_types = nullptr;
  if (made == nullptr || unit->entry == nullptr || made->empty())
    return;
  // Nothing reads the unit again when no DIE of the file can refer into
  // it: a large C++ program's tables were a twentieth of what -readnow
  // keeps.
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  if (info != nullptr && info->objfile == unit->objfile && !info->refers_across_units)
    return;
  dwarf2_type_table *table = unit_type_table(unit);
  // Types kept before come first, so that a DIE built again keeps its
  // later type, as a DIE given a type twice does.
  std::vector<dwarf2_type_table::slot> all;
  all.reserve(table->num_kept + made->size());
  for (uint32_t i = 0; i < table->num_kept; i++)
    all.push_back({table->kept_offsets[i], table->kept_types[i]});
  all.insert(all.end(), made->begin(), made->end());
  made.reset();
  std::stable_sort(all.begin(), all.end(),
                   [](const dwarf2_type_table::slot &a, const dwarf2_type_table::slot &b) {
                     return a.offset < b.offset;
                   });
  size_t n = 0;
  for (const dwarf2_type_table::slot &s : all) {
    if (n != 0 && all[n - 1].offset == s.offset)
      all[n - 1] = s;
    else
      all[n++] = s;
  }
  objfile *objf = unit->objfile;
  table->num_kept = static_cast<uint32_t>(n);
  table->kept_offsets = static_cast<uint32_t *>(objfile_obstack_alloc(objf, sizeof(uint32_t) * n));
  table->kept_types = static_cast<type **>(objfile_obstack_alloc(objf, sizeof(type *) * n));
  for (size_t i = 0; i < n; i++) {
    table->kept_offsets[i] = all[i].offset;
    table->kept_types[i] = all[i].type;
  }
}

void dwarf2_restore_die_types(dwarf2_die *die, dwarf2_unit *unit)
{
  if (unit->entry == nullptr || unit->entry->type_hash == nullptr)
    return;
  dwarf2_type_table *table = unit->entry->type_hash;
  // Iterative pre-order walk over children and siblings.
  std::vector<dwarf2_die *> todo{die};
  while (!todo.empty()) {
    dwarf2_die *d = todo.back();
    todo.pop_back();
    for (; d != nullptr; d = d->sibling) {
      d->type = type_table_lookup(table, d->offset);
      if (d->child != nullptr)
        todo.push_back(d->child);
    }
  }
}
