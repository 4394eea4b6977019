// Full symbols of the DWARF 2 reader: the expansion queue (a partial
// symtab's unit and the units it refers to), the symtab of a unit with its
// line table, pc bounds and range lists, symbols with their locations and
// constant values, and scopes (files, functions, blocks, classes,
// enumerations, common blocks, namespaces).

#include "debugger/symbols/readers/dwarf2/dwarf2-die.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "debugger/symbols/block.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/lang/cplus/cp-support.h"
#include "debugger/symbols/lang/fortran/f-lang.h"
#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/readers/dwarf2/dwarf2-line.h"
#include "debugger/symbols/readers/dwarf2/dwarf2-macro.h"
#include "debugger/symbols/readers/dwarf2/dwarf2loc.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/ui/ui-file.h"
#include "kox/kox.h"

// ---------------------------------------------------------------------------
// Full symbols.

// How deep scopes (functions, blocks, classes, namespaces) may nest.
constexpr int DWARF2_MAX_SCOPE_DEPTH = 1000;
static int scope_depth;

// The function ranges of the unit being built, for the line program.
static std::vector<dwarf2_line_function> unit_functions;
static CORE_ADDR unit_text_offset;

// ---- The expansion queue.

struct queue_item {
  dwarf2_unit_entry *entry;
};
static std::vector<queue_item> expansion_queue;
static size_t queue_head;
int dwarf2_expanding;

void dwarf2_queue_unit(dwarf2_unit_entry *entry)
{
  entry->queued = 1;
  expansion_queue.push_back({entry});
}

static void release_queue(void *)
{
  for (size_t i = queue_head; i < expansion_queue.size(); i++) {
    dwarf2_unit_entry *e = expansion_queue[i].entry;
    if (e->queued && e->unit != nullptr)
      dwarf2_free_loaded_unit(e->unit);
    e->queued = 0;
  }
  expansion_queue.clear();
  queue_head = 0;
}

void dwarf2_load_full_unit(dwarf2_unit_entry *entry, objfile *objf)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  dwarf2_unit *unit = dwarf2_new_unit(objf);
  try {
    dwarf2_check_unit_header(&unit->header, info->info_buffer + entry->offset);
    dwarf2_read_abbrev_table(unit);
    entry->unit = unit;
    unit->entry = entry;
    unit->dies = dwarf2_read_die_tree(unit->header.first_die, unit);
    dwarf2_drop_abbrev_table(unit);
    dwarf2_attribute *lang =
        unit->dies != nullptr ? dwarf2_find_attr(unit->dies, DW_AT_language, unit) : nullptr;
    dwarf2_set_unit_language(lang != nullptr ? static_cast<unsigned>(DW_UNSND(lang)) : 0, unit);
  } catch (...) {
    entry->unit = nullptr;
    unit->entry = nullptr;
    dwarf2_free_unit(unit);
    throw;
  }
}

static void build_unit_symtab(dwarf2_unit_entry *entry);

static void process_queue(objfile *objf)
{
  // Loading a unit may queue the units it refers to; those are loaded too.
  for (size_t i = queue_head; i < expansion_queue.size(); i++) {
    dwarf2_unit_entry *e = expansion_queue[i].entry;
    if (e->unit == nullptr) {
      dwarf2_load_full_unit(e, objf);
      dwarf2_link_loaded(e);
    } else if (e->unit->dies == nullptr) {
      // Loaded for partial lookups only: load it again whole.
      dwarf2_free_loaded_unit(e->unit);
      dwarf2_load_full_unit(e, objf);
      dwarf2_link_loaded(e);
    }
    if (e->psymtab != nullptr && e->psymtab->readin)
      dwarf2_restore_die_types(e->unit->dies, e->unit);
  }
  while (queue_head < expansion_queue.size()) {
    dwarf2_unit_entry *e = expansion_queue[queue_head].entry;
    if (e->psymtab != nullptr && !e->psymtab->readin) {
      build_unit_symtab(e);
      dwarf2_keep_unit_types(e->unit);
      dwarf2_publish_unit_types(e->unit);
    }
    e->queued = 0;
    queue_head++;
  }
}

// Frees the loaded units whose symtabs are built.  Their DIE trees (a few
// megabytes for a unit of a large C++ program) serve no lookup once the
// unit is expanded: its types are kept by DIE offset when it goes, and a
// later unit that refers into it loads it again and takes them back.  The
// units loaded for partial lookups only stay in the cache.
static void free_expanded_units()
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  dwarf2_unit_entry **link = &info->loaded_units;
  while (*link != nullptr) {
    dwarf2_unit *u = (*link)->unit;
    partial_symtab *pst = (*link)->psymtab;
    if (u->dies != nullptr && pst != nullptr && pst->readin) {
      *link = u->read_in_chain;
      dwarf2_free_unit(u);
    } else {
      link = &u->read_in_chain;
    }
  }
}

static void expand_psymtab_and_deps(partial_symtab *pst, int depth)
{
  if (depth > DWARF2_MAX_REF_CHAIN)
    error("Dwarf Error: partial symtab dependencies of %s nest too deeply [in module %s]",
          pst->filename, module_name());
  for (int i = 0; i < pst->number_of_dependencies; i++) {
    partial_symtab *dep = pst->dependencies[i];
    if (dep == nullptr || dep->readin)
      continue;
    announce_dependency_read(dep);
    expand_psymtab_and_deps(dep, depth + 1);
  }
  auto *entry = static_cast<dwarf2_unit_entry *>(pst->read_symtab_private);
  if (entry == nullptr) {
    pst->readin = 1;
    return;
  }
  if (pst->readin)
    return;
  cleanup *back_to = make_cleanup(release_queue, nullptr);
  dwarf2_queue_unit(entry);
  dwarf2_expanding = 1;
  try {
    process_queue(pst->objfile);
  } catch (...) {
    dwarf2_expanding = 0;
    throw;
  }
  dwarf2_expanding = 0;
  free_expanded_units();
  dwarf2_age_loaded_units();
  do_cleanups(back_to);
}

void dwarf2_expand_psymtab(partial_symtab *pst)
{
  if (pst == nullptr)
    return;
  if (pst->readin) {
    warning("bug: psymtab for %s is already read in.", pst->filename);
    return;
  }
  if (info_verbose) {
    printf_filtered("Reading in symbols for %s...", pst->filename);
    kiv_flush(kiv_stdout);
  }
  dwarf2_objfile_info *info =
      dwarf2_read_objfile_data != nullptr
          ? static_cast<dwarf2_objfile_info *>(objfile_data(pst->objfile, dwarf2_read_objfile_data))
          : nullptr;
  if (info != nullptr)
    dwarf2_per_objfile = info;
  expand_psymtab_and_deps(pst, 0);
  if (info_verbose)
    printf_filtered("done.\n");
}

// ---- Symtab of a unit.

static void build_unit_symtab(dwarf2_unit_entry *entry)
{
  dwarf2_unit *unit = entry->unit;
  partial_symtab *pst = entry->psymtab;
  objfile *objf = pst->objfile;
  unit_text_offset = dwarf2_text_offset_of(objf);
  const char *saved_prefix = processing_current_prefix;
  processing_current_prefix = "";
  processing_has_namespace_info = 0;
  cp_initialize_namespace();
  buildsym_init();
  cleanup *back_to = make_cleanup(really_free_pendings, nullptr);
  unit->list_in_scope = &file_symbols;
  unit->header.base_known = 0;
  unit->header.base_address = 0;
  dwarf2_die *top = unit->dies;
  // Only a compilation unit DIE opens the symtab that the DIEs below it
  // are entered in; a unit whose first DIE is anything else is damaged and
  // gives no symbols.
  if (top != nullptr && top->tag != 0 && top->tag != DW_TAG_compile_unit)
    complaint(&symfile_complaints, "unit at offset 0x%lx begins with a %s, not a compilation unit",
              static_cast<unsigned long>(unit->header.offset), dwarf2_tag_name(top->tag));
  if (top == nullptr || top->tag != DW_TAG_compile_unit) {
    do_cleanups(back_to);
    pst->readin = 1;
    processing_current_prefix = saved_prefix;
    return;
  }
  dwarf2_attribute *attr = dwarf2_find_attr(top, DW_AT_entry_pc, unit);
  if (attr == nullptr)
    attr = dwarf2_find_attr(top, DW_AT_low_pc, unit);
  if (attr != nullptr) {
    unit->header.base_address = DW_ADDR(attr);
    unit->header.base_known = 1;
  }
  scope_depth = 0;
  try {
    process_die(top, unit);
  } catch (...) {
    processing_current_prefix = saved_prefix;
    abandon_symtab();
    throw;
  }
  CORE_ADDR lowpc, highpc;
  dwarf2_scope_pc_bounds(top, &lowpc, &highpc, unit);
  symtab *st = end_symtab(highpc + unit_text_offset, objf, objf->sect_index_text);
  if (st != nullptr && BLOCKVECTOR(st) != nullptr)
    cp_finalize_namespace(BLOCKVECTOR_BLOCK(BLOCKVECTOR(st), STATIC_BLOCK), objf->objfile_obstack);
  else
    cp_initialize_namespace();
  if (st != nullptr) {
    if (!(unit->language == language_c && st->language != language_c))
      st->language = unit->language;
  }
  pst->symtab = st;
  pst->readin = 1;
  processing_current_prefix = saved_prefix;
  do_cleanups(back_to);
}

// ---- Pc bounds.

// The range list at OFFSET in .debug_ranges, read with the unit's base
// address: the union of its ranges in *UNION_LOW..*UNION_HIGH and its first
// non-empty range (the one a function's code is entered by) in
// *FIRST_LOW..*FIRST_HIGH.  False, with a complaint where the list is
// damaged, when it holds no range.
bool dwarf2_read_range_list(uint64_t offset, dwarf2_unit *unit, CORE_ADDR *union_low,
                            CORE_ADDR *union_high, CORE_ADDR *first_low, CORE_ADDR *first_high)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  if (offset >= info->ranges_size || info->ranges_buffer == nullptr) {
    complaint(&symfile_complaints, "Offset %d out of bounds for DW_AT_ranges attribute",
              static_cast<int>(offset));
    return false;
  }
  unsigned size = unit->header.address_size;
  unsigned bits = std::min(8 * size, 32u);
  CORE_ADDR largest = bits >= 32 ? 0xffffffffu : ((CORE_ADDR(1) << bits) - 1);
  const unsigned char *p = info->ranges_buffer + offset;
  const unsigned char *end = info->ranges_buffer + info->ranges_size;
  CORE_ADDR base = unit->header.base_address;
  bool base_known = unit->header.base_known;
  unsigned n;
  bool any = false, any_first = false;
  CORE_ADDR low = 0, high = 0;
  // Little-endian 4-byte addresses (those of i386 programs) are read in
  // place: a unit of C++ templates lists hundreds of ranges.
  bool plain = size == 4 && !info->big_endian;
  // The list is bounded by the section; each entry is two addresses.
  while (p + 2 * size <= end) {
    CORE_ADDR a, b;
    if (plain) {
      a = little_u32(p);
      b = little_u32(p + 4);
      p += 8;
    } else {
      a = read_unit_address(p, end, unit, &n);
      b = read_unit_address(p + n, end, unit, &n);
      p += 2 * n;
    }
    if (a == 0 && b == 0)
      break;
    if ((a & largest) == largest) {
      base = b;
      base_known = true;
      continue;
    }
    if (!base_known) {
      complaint(&symfile_complaints, "Invalid .debug_ranges data (no base address)");
      return false;
    }
    a += base;
    b += base;
    if (!any) {
      low = a;
      high = b;
      any = true;
    } else {
      low = std::min(low, a);
      high = std::max(high, b);
    }
    if (!any_first && a < b) {
      *first_low = a;
      *first_high = b;
      any_first = true;
    }
  }
  if (!any)
    return false;
  if (!any_first) {
    *first_low = low;
    *first_high = high;
  }
  *union_low = low;
  *union_high = high;
  return true;
}

// The pc bounds of DIE; with FUNCTION_ENTRY a range list gives the range
// that holds the function's entry instead of the union of its ranges.
static int die_pc_bounds(dwarf2_die *die, CORE_ADDR *lowpc, CORE_ADDR *highpc, dwarf2_unit *unit,
                         bool function_entry)
{
  CORE_ADDR low = 0, high = 0;
  int ret;
  dwarf2_attribute *hi_attr = dwarf2_find_attr(die, DW_AT_high_pc, unit);
  if (hi_attr != nullptr) {
    dwarf2_attribute *lo_attr = dwarf2_find_attr(die, DW_AT_low_pc, unit);
    if (lo_attr == nullptr)
      return 0;
    low = DW_ADDR(lo_attr);
    high = DW_ADDR(hi_attr);
    ret = 1;
  } else {
    dwarf2_attribute *ranges = dwarf2_find_attr(die, DW_AT_ranges, unit);
    if (ranges == nullptr)
      return 0;
    CORE_ADDR first_low, first_high;
    if (!dwarf2_read_range_list(DW_UNSND(ranges), unit, &low, &high, &first_low, &first_high))
      return 0;
    if (function_entry) {
      low = first_low;
      high = first_high;
    }
    ret = -1;
  }
  if (high < low)
    return 0;
  objfile *objf = unit->objfile;
  bool relocatable =
      objf != nullptr && objf->obfd != nullptr && (objf->obfd->flags & KOX_HAS_RELOCS) != 0;
  if (low == 0 && !relocatable)
    return 0;
  *lowpc = low;
  *highpc = high;
  return ret;
}

int dwarf2_die_pc_bounds(dwarf2_die *die, CORE_ADDR *lowpc, CORE_ADDR *highpc, dwarf2_unit *unit)
{
  return die_pc_bounds(die, lowpc, highpc, unit, false);
}

// A function whose code the compiler split over sections (its rarely run
// part moved to ".text.unlikely") is described by a range list whose first
// range holds its entry.  The function's block is that range: the union
// of the ranges would start in the split-off part, which the program does
// not enter the function by, and would take in the functions placed
// between the parts.
int dwarf2_function_pc_bounds(dwarf2_die *die, CORE_ADDR *lowpc, CORE_ADDR *highpc,
                              dwarf2_unit *unit)
{
  return die_pc_bounds(die, lowpc, highpc, unit, true);
}

void dwarf2_scope_pc_bounds(dwarf2_die *die, CORE_ADDR *lowpc, CORE_ADDR *highpc, dwarf2_unit *unit)
{
  CORE_ADDR best_low = 0xffffffffu, best_high = 0;
  CORE_ADDR low, high;
  if (dwarf2_die_pc_bounds(die, &low, &high, unit)) {
    best_low = low;
    best_high = high;
  }
  // The scope covers its functions too: a unit whose own range leaves out
  // code placed in another section (main in ".text.startup") still holds
  // that code.
  if (die->tag == DW_TAG_compile_unit || best_low == 0xffffffffu) {
    // Namespaces nest; walk them with a stack.
    std::vector<dwarf2_die *> todo{die->child};
    while (!todo.empty()) {
      dwarf2_die *child = todo.back();
      todo.pop_back();
      for (; child != nullptr && child->tag != 0; child = child->sibling) {
        if (child->tag == DW_TAG_subprogram) {
          if (dwarf2_die_pc_bounds(child, &low, &high, unit)) {
            best_low = std::min(best_low, low);
            best_high = std::max(best_high, high);
          }
        } else if (child->tag == DW_TAG_namespace && todo.size() < 100000) {
          todo.push_back(child->child);
        }
      }
    }
  }
  *lowpc = best_low;
  *highpc = best_high;
}

// ---- Symbols.

// .debug_loc is read in blocks of this size as location lists need them: a
// program's lists take megabytes, and one unit's symbols use few of them.
constexpr uint32_t DWARF2_LOC_BLOCK = 16384;

// Reads into loc_buffer the blocks of .debug_loc not read yet that the
// bytes [START, START + LENGTH) touch (START inside the section, LENGTH
// not 0; cut at the section's end).
static void read_loc_blocks(dwarf2_objfile_info *info, objfile *objf, uint32_t start,
                            uint32_t length)
{
  uint32_t last = start + std::min(length, info->loc_size - start) - 1;
  for (uint32_t b = start / DWARF2_LOC_BLOCK; b <= last / DWARF2_LOC_BLOCK; b++) {
    if (info->loc_blocks_read[b])
      continue;
    uint32_t from = b * DWARF2_LOC_BLOCK;
    uint32_t n = std::min(DWARF2_LOC_BLOCK, info->loc_size - from);
    if (!kox_get_section_contents(objf->obfd, info->loc_section,
                                  const_cast<unsigned char *>(info->loc_buffer) + from, from, n))
      error("Dwarf Error: Can't read DWARF data from '%s'", objf->name);
    info->loc_blocks_read[b] = 1;
  }
}

// Makes sure the bytes [START, START + LENGTH) of .debug_loc (cut at its
// end) are in loc_buffer.  A range inside one block read before, the
// common case, is answered inline.
static DWARF2_INLINE void read_loc_range(dwarf2_objfile_info *info, objfile *objf, uint32_t start,
                                         uint32_t length)
{
  if (start >= info->loc_size || length == 0)
    return;
  uint32_t last = start + std::min(length, info->loc_size - start) - 1;
  if (start / DWARF2_LOC_BLOCK == last / DWARF2_LOC_BLOCK &&
      info->loc_blocks_read[start / DWARF2_LOC_BLOCK])
    return;
  read_loc_blocks(info, objf, start, length);
}

// Makes the location list at OFFSET readable in loc_buffer: the whole
// section at once when it needs relocating or lies mapped in the file, else
// the blocks the list covers, found by walking its entries up to the
// end-of-list entry (or the end of the section).  A mapped section's pages
// are read as the lists are; blocks read into a buffer would take fresh
// memory of the whole section's size, cleared by the system wherever a
// block lands.
static void read_loc_list(dwarf2_objfile_info *info, objfile *objf, uint32_t offset,
                          unsigned addr_size)
{
  if (info->loc_section == nullptr ||
      (info->loc_buffer != nullptr && info->loc_blocks_read == nullptr))
    return;
  if ((info->loc_section->flags & KOX_SEC_HAS_RELOCS) != 0 || objf->obfd == nullptr ||
      addr_size == 0 || addr_size > 8) {
    info->loc_buffer = dwarf2_read_section(objf, info->loc_section);
    return;
  }
  if (info->loc_buffer == nullptr) {
    if (const unsigned char *mapped = kox_map_section_contents(objf->obfd, info->loc_section)) {
      info->loc_buffer = mapped;
      return;
    }
    dwarf2_check_section_in_file(objf, info->loc_section, info->loc_size);
    uint32_t blocks = (info->loc_size + DWARF2_LOC_BLOCK - 1) / DWARF2_LOC_BLOCK;
    info->loc_buffer = static_cast<unsigned char *>(objfile_obstack_alloc(objf, info->loc_size));
    info->loc_blocks_read = static_cast<unsigned char *>(objfile_obstack_alloc(objf, blocks));
    memset(info->loc_blocks_read, 0, blocks);
  }
  const unsigned char *end = info->loc_buffer + info->loc_size;
  uint64_t all_ones = addr_size >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * addr_size)) - 1;
  uint32_t pos = offset;
  while (pos < info->loc_size) {
    read_loc_range(info, objf, pos, 2 * addr_size + 2);
    if (info->loc_size - pos < 2 * addr_size)
      break;
    uint64_t low = read_fixed(info->loc_buffer + pos, end, addr_size, 0);
    uint64_t high = read_fixed(info->loc_buffer + pos + addr_size, end, addr_size, 0);
    pos += 2 * addr_size;
    if (low == 0 && high == 0)
      break;
    if (low == all_ones)
      continue; // a new base address
    if (info->loc_size - pos < 2)
      break;
    uint32_t length = static_cast<uint32_t>(read_fixed(info->loc_buffer + pos, end, 2, 0));
    pos += 2;
    read_loc_range(info, objf, pos, length);
    if (info->loc_size - pos < length)
      break;
    pos += length;
  }
}

// An open-addressed table of records by the bytes of their expressions,
// at most half full.
struct dwarf2_expr_table {
  std::vector<dwarf2_expr_location *> slots;
  size_t count = 0;
};

void dwarf2_free_expr_table(dwarf2_expr_table *table)
{
  delete table;
}

static uint64_t expr_bytes_hash(const unsigned char *data, unsigned size)
{
  uint64_t h = 0x9e3779b97f4a7c15ull ^ size;
  for (unsigned i = 0; i < size; i++)
    h = (h ^ data[i]) * 0x100000001b3ull;
  return h ^ (h >> 29);
}

// The record of the expression of SIZE bytes at DATA in OBJF: the one an
// earlier symbol with the same bytes has, else a new one.  Equal bytes
// are read, evaluated and described the same way wherever they lie.
static dwarf2_expr_location *shared_expr_location(dwarf2_objfile_info *info, objfile *objf,
                                                  const unsigned char *data, unsigned size)
{
  if (info->expr_locations == nullptr)
    info->expr_locations = new dwarf2_expr_table;
  dwarf2_expr_table &table = *info->expr_locations;
  if (2 * (table.count + 1) > table.slots.size()) {
    std::vector<dwarf2_expr_location *> old(std::max<size_t>(64, 2 * table.slots.size()));
    old.swap(table.slots);
    size_t mask = table.slots.size() - 1;
    for (dwarf2_expr_location *e : old) {
      if (e == nullptr)
        continue;
      size_t i = expr_bytes_hash(e->data, e->size) & mask;
      while (table.slots[i] != nullptr)
        i = (i + 1) & mask;
      table.slots[i] = e;
    }
  }
  size_t mask = table.slots.size() - 1;
  size_t i = expr_bytes_hash(data, size) & mask;
  for (; table.slots[i] != nullptr; i = (i + 1) & mask) {
    dwarf2_expr_location *e = table.slots[i];
    if (e->size == size && (size == 0 || memcmp(e->data, data, size) == 0))
      return e;
  }
  auto *baton = static_cast<dwarf2_expr_location *>(
      objfile_obstack_alloc(objf, sizeof(dwarf2_expr_location)));
  baton->head.funcs = &dwarf2_locexpr_funcs;
  baton->objfile = objf;
  baton->data = data;
  baton->size = size;
  table.slots[i] = baton;
  table.count++;
  return baton;
}

void dwarf2_mark_computed(dwarf2_attribute *attr, symbol *sym, dwarf2_unit *unit)
{
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  objfile *objf = unit->objfile;
  if (attr->form == DW_FORM_data4 || attr->form == DW_FORM_data8) {
    auto *baton = static_cast<dwarf2_list_location *>(
        objfile_obstack_alloc(objf, sizeof(dwarf2_list_location)));
    uint64_t offset = DW_UNSND(attr);
    baton->objfile = objf;
    baton->base_address = unit->header.base_address;
    if (offset < info->loc_size)
      read_loc_list(info, objf, static_cast<uint32_t>(offset), unit->header.address_size);
    if (info->loc_buffer != nullptr && offset < info->loc_size) {
      baton->data = info->loc_buffer + offset;
      baton->size = static_cast<uint32_t>(info->loc_size - offset);
    } else {
      complaint(&symfile_complaints, "Location list offset 0x%lx outside .debug_loc",
                static_cast<unsigned long>(offset));
      baton->data = nullptr;
      baton->size = 0;
    }
    if (!unit->header.base_known)
      complaint(&symfile_complaints, "Location list used without specifying the CU base address.");
    baton->head.funcs = &dwarf2_loclist_funcs;
    symbol_set_location_record(sym, &baton->head);
  } else if (is_block_form(attr->form)) {
    dwarf2_expr_location *baton =
        shared_expr_location(info, objf, DW_BLOCK(attr)->data, DW_BLOCK(attr)->size);
    symbol_set_location_record(sym, &baton->head);
  } else {
    complaint(&symfile_complaints, "invalid attribute class or form for '%s' in '%s'",
              "location description", SYMBOL_NATURAL_NAME(sym));
    auto *baton = static_cast<dwarf2_expr_location *>(
        objfile_obstack_alloc(objf, sizeof(dwarf2_expr_location)));
    baton->head.funcs = &dwarf2_locexpr_funcs;
    baton->objfile = objf;
    baton->data = nullptr;
    baton->size = 0;
    symbol_set_location_record(sym, &baton->head);
  }
}

bool dwarf2_const_value_integer(dwarf2_attribute *attr, type *t, LONGEST *out)
{
  switch (attr->form) {
  case DW_FORM_data1:
  case DW_FORM_data2:
  case DW_FORM_data4:
  case DW_FORM_data8: {
    unsigned bits = attr->form == DW_FORM_data1   ? 8
                    : attr->form == DW_FORM_data2 ? 16
                    : attr->form == DW_FORM_data4 ? 32
                                                  : 64;
    uint64_t v = DW_UNSND(attr);
    int type_length = t != nullptr ? TYPE_LENGTH(t) : 0;
    bool is_unsigned = t != nullptr && TYPE_UNSIGNED(check_typedef(t));
    // Producers write an enumerator's negative values as DW_FORM_sdata and
    // its others in the smallest data form that holds them, so a form
    // narrower than the enumeration is a value of that width, not a
    // negative number to widen (200 in one byte is 200, not -56).
    if (t != nullptr && TYPE_CODE(check_typedef(t)) == TYPE_CODE_ENUM &&
        bits < 8u * static_cast<unsigned>(type_length))
      is_unsigned = true;
    if (bits < 64) {
      uint64_t mask = (uint64_t(1) << bits) - 1;
      v &= mask;
      if (!is_unsigned && (v >> (bits - 1)) & 1)
        v |= ~mask;
    }
    *out = static_cast<LONGEST>(v);
    return true;
  }
  case DW_FORM_sdata: *out = DW_SND(attr); return true;
  case DW_FORM_udata: *out = static_cast<LONGEST>(DW_UNSND(attr)); return true;
  default: return false;
  }
}

// Makes SYM the constant V of a TYPE_LENGTH-byte type.  A value wider
// than a host long (an enumerator of a 64-bit enumeration on a host whose
// long is 32 bits) is kept as its bytes in target order.
static void set_const_integer(symbol *sym, LONGEST v, int type_length, objfile *objf)
{
  if (type_length <= static_cast<int>(sizeof(long)) ||
      static_cast<LONGEST>(static_cast<long>(v)) == v) {
    SYMBOL_VALUE(sym) = static_cast<long>(v);
    sym->ginfo.aclass = LOC_CONSTANT;
    return;
  }
  unsigned size = static_cast<unsigned>(type_length);
  auto *bytes = static_cast<unsigned char *>(objfile_obstack_alloc(objf, size));
  for (unsigned i = 0; i < size; i++) {
    unsigned shift = dwarf2_per_objfile->big_endian ? 8 * (size - 1 - i) : 8 * i;
    bytes[i] = shift < 64 ? static_cast<unsigned char>(static_cast<uint64_t>(v) >> shift)
                          : (v < 0 ? 0xff : 0);
  }
  SYMBOL_VALUE_BYTES(sym) = bytes;
  sym->ginfo.aclass = LOC_CONST_BYTES;
}

static void const_value(dwarf2_attribute *attr, symbol *sym, dwarf2_unit *unit)
{
  objfile *objf = unit->objfile;
  type *t = SYMBOL_TYPE(sym);
  int type_length = t != nullptr ? TYPE_LENGTH(t) : 0;
  switch (attr->form) {
  case DW_FORM_addr: {
    unsigned size = unit->header.address_size;
    if (type_length != static_cast<int>(size))
      complaint(&symfile_complaints, "const value length mismatch for '%s', got %d, expected %d",
                SYMBOL_PRINT_NAME(sym), static_cast<int>(size), type_length);
    auto *bytes = static_cast<unsigned char *>(objfile_obstack_alloc(objf, size));
    uint64_t v = DW_UNSND(attr);
    for (unsigned i = 0; i < size; i++) {
      unsigned shift = dwarf2_per_objfile->big_endian ? 8 * (size - 1 - i) : 8 * i;
      bytes[i] = shift < 64 ? static_cast<unsigned char>(v >> shift) : 0;
    }
    SYMBOL_VALUE_BYTES(sym) = bytes;
    sym->ginfo.aclass = LOC_CONST_BYTES;
    break;
  }
  case DW_FORM_block1:
  case DW_FORM_block2:
  case DW_FORM_block4:
  case DW_FORM_block: {
    dwarf2_block *blk = DW_BLOCK(attr);
    if (type_length != static_cast<int>(blk->size))
      complaint(&symfile_complaints, "const value length mismatch for '%s', got %d, expected %d",
                SYMBOL_PRINT_NAME(sym), static_cast<int>(blk->size), type_length);
    auto *bytes = static_cast<unsigned char *>(objfile_obstack_alloc(objf, blk->size + 1));
    if (blk->size != 0)
      memcpy(bytes, blk->data, blk->size);
    SYMBOL_VALUE_BYTES(sym) = bytes;
    sym->ginfo.aclass = LOC_CONST_BYTES;
    break;
  }
  case DW_FORM_data1:
  case DW_FORM_data2:
  case DW_FORM_data4:
  case DW_FORM_data8:
  case DW_FORM_sdata:
  case DW_FORM_udata: {
    LONGEST v = 0;
    dwarf2_const_value_integer(attr, t, &v);
    set_const_integer(sym, v, type_length, objf);
    break;
  }
  default:
    complaint(&symfile_complaints, "unsupported const value attribute form: '%s'",
              dwarf2_form_name(attr->form));
    SYMBOL_VALUE(sym) = 0;
    sym->ginfo.aclass = LOC_CONSTANT;
    break;
  }
}

static void decode_location(dwarf2_attribute *attr, symbol *sym, dwarf2_unit *unit)
{
  if (is_block_form(attr->form) && DW_BLOCK(attr)->size == 0) {
    sym->ginfo.aclass = LOC_OPTIMIZED_AWAY;
    return;
  }
  if (is_block_form(attr->form) && DW_BLOCK(attr)->size == 1u + unit->header.address_size &&
      DW_BLOCK(attr)->data[0] == DW_OP_addr) {
    unsigned n;
    const unsigned char *d = DW_BLOCK(attr)->data;
    SYMBOL_VALUE_ADDRESS(sym) = read_address(d + 1, d + DW_BLOCK(attr)->size, unit, &n);
    objfile *objf = unit->objfile;
    fixup_symbol_section(sym, objf);
    int sect = SYMBOL_SECTION(sym);
    // A symbol whose section cannot be found keeps the text offset, the
    // one every section shares in a program placed as a whole.
    CORE_ADDR offset = sect >= 0 && sect < objf->num_sections && objf->section_offsets != nullptr
                           ? objf->section_offsets[sect]
                           : unit_text_offset;
    SYMBOL_VALUE_ADDRESS(sym) += offset;
    sym->ginfo.aclass = LOC_STATIC;
    return;
  }
  dwarf2_mark_computed(attr, sym, unit);
  sym->ginfo.aclass = LOC_COMPUTED_LOCATION;
}

// The variable type of a variable without debug information.
static type *no_debug_int_type(objfile *objf)
{
  int bytes = current_kivarch != nullptr ? kivarch_int_bit(current_kivarch) / 8 : 4;
  return init_type(TYPE_CODE_INT, bytes, 0, "<variable, no debug info>", objf);
}

symbol *dwarf2_new_symbol(dwarf2_die *die, type *t, dwarf2_unit *unit)
{
  objfile *objf = unit->objfile;
  const char *name;
  if (die->tag == DW_TAG_namespace)
    name = die->type != nullptr ? TYPE_NAME(die->type) : nullptr;
  else
    name = linkage_name(die, unit);
  if (name == nullptr)
    return nullptr;

  auto *sym = static_cast<symbol *>(objfile_obstack_alloc(objf, sizeof(symbol)));
  memset(sym, 0, sizeof *sym);
  objf->stats.n_syms++;
  symbol_init_language_specific(&sym->ginfo, unit->language);
  std::string qualified;
  bool cplus = unit_is_cplus_or_java(unit);
  if ((die->tag == DW_TAG_typedef || die->tag == DW_TAG_enumerator) &&
      processing_has_namespace_info && *processing_current_prefix != '\0') {
    qualified = std::string(processing_current_prefix) + "::" + name;
    name = qualified.c_str();
  } else if (cplus && processing_has_namespace_info &&
             (die->tag == DW_TAG_variable || die->tag == DW_TAG_subprogram) &&
             dwarf2_find_attr(die, DW_AT_MIPS_linkage_name, unit) == nullptr) {
    // A namespace's variable or function without a linkage name (one of
    // an anonymous namespace has internal linkage) is named by its
    // namespace, as those with one are by their demangled names.
    dwarf2_die *decl = die;
    if (dwarf2_find_attr(die, DW_AT_specification, unit) != nullptr)
      decl = dwarf2_die_specification(die, unit);
    if (decl != nullptr && decl->parent != nullptr && decl->parent->tag == DW_TAG_namespace) {
      char *scope = dwarf2_scope_prefix(decl, unit);
      if (scope != nullptr && *scope != '\0') {
        qualified = std::string(scope) + "::" + name;
        name = qualified.c_str();
      }
      xfree(scope);
    }
  }
  symbol_set_names(&sym->ginfo, name, static_cast<int>(strlen(name)), objf);
  sym->ginfo.domain = DOMAIN_VAR;
  sym->ginfo.aclass = LOC_STATIC;
  sym->type = t != nullptr ? t : die_type(die, unit);
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_decl_line, unit);
  if (attr != nullptr)
    sym->ginfo.line = static_cast<unsigned>(DW_UNSND(attr));

  pending **list_to_add = nullptr;
  switch (die->tag) {
  case DW_TAG_label: {
    attr = dwarf2_find_attr(die, DW_AT_low_pc, unit);
    if (attr != nullptr)
      SYMBOL_VALUE_ADDRESS(sym) = DW_ADDR(attr) + unit_text_offset;
    sym->ginfo.aclass = LOC_CODE_LABEL;
    break;
  }
  case DW_TAG_subprogram:
    sym->ginfo.aclass = LOC_FUNCTION_BLOCK;
    list_to_add = attr_flag_set(die, DW_AT_external, unit) ? &global_symbols : unit->list_in_scope;
    break;
  case DW_TAG_variable: {
    if (TYPE_CODE(sym->type) == TYPE_CODE_VOID)
      sym->type = no_debug_int_type(objf);
    bool external = attr_flag_set(die, DW_AT_external, unit);
    if ((attr = dwarf2_find_attr(die, DW_AT_const_value, unit)) != nullptr) {
      const_value(attr, sym, unit);
      list_to_add = external ? &global_symbols : unit->list_in_scope;
    } else if ((attr = dwarf2_find_attr(die, DW_AT_location, unit)) != nullptr) {
      decode_location(attr, sym, unit);
      list_to_add = external ? &global_symbols : unit->list_in_scope;
    } else if (external && dwarf2_find_attr(die, DW_AT_type, unit) != nullptr) {
      sym->ginfo.aclass = LOC_UNRESOLVED;
      list_to_add = &global_symbols;
    }
    break;
  }
  case DW_TAG_formal_parameter:
    if ((attr = dwarf2_find_attr(die, DW_AT_location, unit)) != nullptr) {
      decode_location(attr, sym, unit);
      if (sym->ginfo.aclass == LOC_COMPUTED_LOCATION)
        sym->ginfo.aclass = LOC_COMPUTED_ARGUMENT;
    }
    if ((attr = dwarf2_find_attr(die, DW_AT_const_value, unit)) != nullptr)
      const_value(attr, sym, unit);
    list_to_add = unit->list_in_scope;
    break;
  case DW_TAG_unspecified_parameters: break;
  case DW_TAG_class_type:
  case DW_TAG_structure_type:
  case DW_TAG_union_type:
  case DW_TAG_enumeration_type:
    sym->ginfo.aclass = LOC_TYPE_NAME;
    sym->ginfo.domain = DOMAIN_STRUCT;
    if (cplus && sym->type != nullptr && TYPE_TAG_NAME(sym->type) != nullptr)
      symbol_set_names(&sym->ginfo, TYPE_TAG_NAME(sym->type),
                       static_cast<int>(strlen(TYPE_TAG_NAME(sym->type))), objf);
    list_to_add =
        unit->list_in_scope == &file_symbols && cplus ? &global_symbols : unit->list_in_scope;
    if (cplus) {
      if (sym->type != nullptr && TYPE_NAME(sym->type) == nullptr)
        TYPE_NAME(sym->type) = SYMBOL_NATURAL_NAME(sym);
      auto *typedef_sym = static_cast<symbol *>(objfile_obstack_alloc(objf, sizeof(symbol)));
      *typedef_sym = *sym;
      typedef_sym->ginfo.domain = DOMAIN_VAR;
      typedef_sym->hash_next = nullptr;
      objf->stats.n_syms++;
      add_symbol_to_list(typedef_sym, list_to_add);
    }
    break;
  case DW_TAG_typedef:
  case DW_TAG_base_type:
  case DW_TAG_subrange_type:
    sym->ginfo.aclass = LOC_TYPE_NAME;
    sym->ginfo.domain = DOMAIN_VAR;
    list_to_add = unit->list_in_scope;
    break;
  case DW_TAG_enumerator:
    if ((attr = dwarf2_find_attr(die, DW_AT_const_value, unit)) != nullptr)
      const_value(attr, sym, unit);
    list_to_add =
        unit->list_in_scope == &file_symbols && cplus ? &global_symbols : unit->list_in_scope;
    break;
  case DW_TAG_namespace:
    sym->ginfo.aclass = LOC_TYPE_NAME;
    list_to_add = &global_symbols;
    break;
  default:
    complaint(&symfile_complaints, "unsupported tag: '%s'", dwarf2_tag_name(die->tag));
    break;
  }
  if (list_to_add != nullptr)
    add_symbol_to_list(sym, list_to_add);
  return sym;
}

// ---- Scopes.

static void process_children(dwarf2_die *die, dwarf2_unit *unit)
{
  for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0; child = child->sibling)
    process_die(child, unit);
}

static void read_file_scope(dwarf2_die *die, dwarf2_unit *unit)
{
  objfile *objf = unit->objfile;
  CORE_ADDR lowpc, highpc;
  dwarf2_scope_pc_bounds(die, &lowpc, &highpc, unit);
  if (lowpc == 0xffffffffu)
    lowpc = highpc;
  lowpc += unit_text_offset;
  highpc += unit_text_offset;
  const char *name = dwarf2_name(die, unit);
  if (name == nullptr)
    name = "<unknown>";
  const char *comp_dir = nullptr;
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_comp_dir, unit);
  if (attr != nullptr && (attr->form == DW_FORM_string || attr->form == DW_FORM_strp))
    comp_dir = DW_STRING(attr);
  if (comp_dir != nullptr) {
    // "host.:/path": a machine-name prefix in front of an absolute path.
    const char *colon = strchr(comp_dir, ':');
    if (colon != nullptr && colon != comp_dir && colon[-1] == '.' && colon[1] == '/')
      comp_dir = colon + 1;
  }
  attr = dwarf2_find_attr(die, DW_AT_language, unit);
  if (attr != nullptr)
    dwarf2_set_unit_language(static_cast<unsigned>(DW_UNSND(attr)), unit);
  attr = dwarf2_find_attr(die, DW_AT_producer, unit);
  if (attr != nullptr && (attr->form == DW_FORM_string || attr->form == DW_FORM_strp))
    unit->producer = DW_STRING(attr);
  processing_tzo_compilation = 2;
  memset(unit->ftypes, 0, sizeof unit->ftypes);
  start_symtab(objfile_strdup(objf, name), comp_dir, lowpc);
  record_debugformat("DWARF 2");
  unit_functions.clear();
  process_children(die, unit);

  attr = dwarf2_find_attr(die, DW_AT_stmt_list, unit);
  if (attr != nullptr) {
    dwarf2_line_unit lu;
    dwarf2_line_unit_for(&lu, unit, unit_text_offset);
    lu.functions = unit_functions.empty() ? nullptr : unit_functions.data();
    lu.num_functions = static_cast<int>(unit_functions.size());
    // Files and rows go straight to the builder's subfiles (null
    // start_subfile and record_line).
    dwarf2_line_header *lh = dwarf2_read_line_header(static_cast<unsigned>(DW_UNSND(attr)), &lu);
    if (lh != nullptr) {
      cleanup *back_to = make_cleanup_free_line_header(lh);
      dwarf2_run_line_program(lh, comp_dir, &lu, nullptr);
      dwarf2_attribute *mac = dwarf2_find_attr(die, DW_AT_macro_info, unit);
      if (mac != nullptr) {
        dwarf2_objfile_info *info = dwarf2_per_objfile;
        if (info->macinfo_buffer == nullptr && info->macinfo_section != nullptr)
          info->macinfo_buffer = dwarf2_read_section(objf, info->macinfo_section);
        dwarf2_macro_unit mu;
        mu.macinfo_buffer = dwarf2_per_objfile->macinfo_buffer;
        mu.macinfo_size = dwarf2_per_objfile->macinfo_size;
        mu.pending_macros = &pending_macros;
        mu.objf = objf;
        dwarf2_read_macros(lh, static_cast<unsigned>(DW_UNSND(mac)), comp_dir, &mu);
      }
      do_cleanups(back_to);
    }
  }
}

static void read_function_scope(dwarf2_die *die, dwarf2_unit *unit)
{
  objfile *objf = unit->objfile;
  const char *name = linkage_name(die, unit);
  CORE_ADDR lowpc, highpc;
  if (name == nullptr || !dwarf2_function_pc_bounds(die, &lowpc, &highpc, unit))
    return;
  const char *saved_prefix = processing_current_prefix;
  char *prefix = nullptr;
  if (unit_is_cplus_or_java(unit) && dwarf2_find_attr(die, DW_AT_specification, unit) != nullptr) {
    dwarf2_die *spec = dwarf2_die_specification(die, unit);
    prefix = spec != nullptr ? dwarf2_scope_prefix(spec, unit) : nullptr;
    if (prefix != nullptr)
      processing_current_prefix = prefix;
  }
  lowpc += unit_text_offset;
  highpc += unit_text_offset;
  unit_functions.push_back({name, lowpc, highpc, 0});

  try {
    context_stack_entry *ctx = push_context(0, lowpc);
    ctx->name = dwarf2_new_symbol(die, die->type, unit);
    dwarf2_attribute *fb = dwarf2_find_attr(die, DW_AT_frame_base, unit);
    if (fb != nullptr && ctx->name != nullptr)
      dwarf2_mark_computed(fb, ctx->name, unit);
    unit->list_in_scope = &local_symbols;
    process_children(die, unit);
    ctx = pop_context();
    finish_block(ctx->name, &local_symbols, ctx->old_blocks, lowpc, highpc, objf);
    // A C++ function's block names the namespace its code belongs to.
    if (ctx->name != nullptr && unit_is_cplus_or_java(unit) && processing_has_namespace_info &&
        *processing_current_prefix != '\0')
      block_set_scope(SYMBOL_BLOCK_VALUE(ctx->name),
                      objfile_intern(objf, processing_current_prefix), objf->objfile_obstack);
    local_symbols = ctx->locals;
    param_symbols = ctx->params;
    if (context_stack_depth == 0)
      unit->list_in_scope = &file_symbols;
  } catch (...) {
    processing_current_prefix = saved_prefix;
    xfree(prefix);
    throw;
  }
  processing_current_prefix = saved_prefix;
  if (prefix != nullptr) // most functions have no scope prefix
    xfree(prefix);
}

static void read_block_scope(dwarf2_die *die, dwarf2_unit *unit)
{
  CORE_ADDR lowpc, highpc;
  if (!dwarf2_die_pc_bounds(die, &lowpc, &highpc, unit))
    return;
  lowpc += unit_text_offset;
  highpc += unit_text_offset;
  push_context(0, lowpc);
  process_children(die, unit);
  context_stack_entry *ctx = pop_context();
  if (local_symbols != nullptr)
    finish_block(nullptr, &local_symbols, ctx->old_blocks, ctx->start_addr, highpc, unit->objfile);
  local_symbols = ctx->locals;
}

static void process_class_scope(dwarf2_die *die, dwarf2_unit *unit)
{
  type *t = die->type;
  const char *saved_prefix = processing_current_prefix;
  if (t != nullptr && TYPE_TAG_NAME(t) != nullptr)
    processing_current_prefix = TYPE_TAG_NAME(t);
  if (die->child != nullptr) {
    try {
      for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
           child = child->sibling)
        if (child->tag != DW_TAG_member && child->tag != DW_TAG_variable &&
            child->tag != DW_TAG_inheritance)
          process_die(child, unit);
    } catch (...) {
      processing_current_prefix = saved_prefix;
      throw;
    }
    if (!dwarf2_die_is_declaration(die, unit))
      dwarf2_new_symbol(die, t, unit);
  }
  processing_current_prefix = saved_prefix;
}

static void process_enum_scope(dwarf2_die *die, dwarf2_unit *unit)
{
  type *t = die->type;
  // An enumeration taken from an earlier unit has its values: only the
  // symbols of this unit are made.
  if (die->child != nullptr && die->type_shared) {
    for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
         child = child->sibling)
      if (child->tag == DW_TAG_enumerator && dwarf2_name(child, unit) != nullptr)
        dwarf2_new_symbol(child, t, unit);
  } else if (die->child != nullptr) {
    std::vector<field> fields;
    // Whether the enumeration is signed is settled before its values are
    // read: the data forms of a full-width value are read by it, and on a
    // host whose long is 32 bits an unsigned value with the top bit set
    // would otherwise look negative.  A value is negative only when
    // written as a negative DW_FORM_sdata.
    bool negative = false;
    for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
         child = child->sibling) {
      dwarf2_attribute *attr = child->tag == DW_TAG_enumerator
                                   ? dwarf2_find_attr(child, DW_AT_const_value, unit)
                                   : nullptr;
      if (attr != nullptr && attr->form == DW_FORM_sdata && DW_SND(attr) < 0)
        negative = true;
    }
    if (!negative)
      TYPE_FLAGS(t) |= TYPE_FLAG_UNSIGNED;
    for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
         child = child->sibling) {
      if (child->tag != DW_TAG_enumerator) {
        process_die(child, unit);
        continue;
      }
      if (dwarf2_name(child, unit) == nullptr)
        continue;
      symbol *sym = dwarf2_new_symbol(child, t, unit);
      if (sym == nullptr)
        continue;
      field f{};
      dwarf2_attribute *value = dwarf2_find_attr(child, DW_AT_const_value, unit);
      LONGEST v = 0;
      if (value != nullptr)
        dwarf2_const_value_integer(value, t, &v);
      f.loc.bitpos = v;
      f.name = SYMBOL_LINKAGE_NAME(sym);
      fields.push_back(f);
    }
    if (!fields.empty()) {
      size_t n = std::min<size_t>(fields.size(), 0x7fff);
      TYPE_NFIELDS(t) = static_cast<short>(n);
      TYPE_FIELDS(t) = static_cast<field *>(type_zalloc(t, sizeof(field) * n));
      std::copy(fields.begin(), fields.begin() + n, TYPE_FIELDS(t));
    }
  }
  dwarf2_new_symbol(die, t, unit);
}

// Lists the COMMON block DIE with its MEMBERS for the function being
// read (info common finds it by the block's and the function's names).
// gfortran calls blank COMMON "__BLNK__"; it is listed under the name the
// command knows it by.
static void record_common_block(dwarf2_die *die, const std::vector<symbol *> &members,
                                dwarf2_unit *unit)
{
  const char *name = dwarf2_name(die, unit);
  if (name == nullptr || strcmp(name, "__BLNK__") == 0)
    name = F77_BLANK_COMMON_NAME;
  const char *funcname = nullptr;
  for (int i = context_stack_depth - 1; i >= 0 && funcname == nullptr; i--)
    if (context_stack[i].name != nullptr)
      funcname = SYMBOL_LINKAGE_NAME(context_stack[i].name);
  f77_add_common_block(unit->objfile, name, funcname, members.data(), members.size());
}

static void read_common_block(dwarf2_die *die, dwarf2_unit *unit)
{
  CORE_ADDR base = 0;
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_location, unit);
  if (attr != nullptr) {
    if (is_block_form(attr->form))
      base = dwarf2_decode_simple_location(DW_BLOCK(attr), unit);
    else if (attr->form == DW_FORM_data4 || attr->form == DW_FORM_data8)
      complaint(&symfile_complaints, "location expression too complex");
    else
      complaint(&symfile_complaints, "invalid attribute class or form for '%s' in '%s'",
                "DW_AT_location", "common block member");
  }
  std::vector<symbol *> members;
  for (dwarf2_die *child = die->child; child != nullptr && child->tag != 0;
       child = child->sibling) {
    symbol *sym = dwarf2_new_symbol(child, nullptr, unit);
    dwarf2_attribute *loc = dwarf2_find_attr(child, DW_AT_data_member_location, unit);
    if (sym != nullptr && loc != nullptr) {
      SYMBOL_VALUE_ADDRESS(sym) = base + dwarf2_decode_member_location(loc, unit);
      add_symbol_to_list(sym, &global_symbols);
    }
    if (sym != nullptr)
      members.push_back(sym);
  }
  record_common_block(die, members, unit);
}

static void read_namespace(dwarf2_die *die, dwarf2_unit *unit)
{
  objfile *objf = unit->objfile;
  int anonymous;
  const char *name = dwarf2_namespace_name(die, &anonymous, unit);
  const char *saved_prefix = processing_current_prefix;
  std::string prefix =
      *saved_prefix == '\0' ? std::string(name) : std::string(saved_prefix) + "::" + name;
  char *new_prefix = objfile_intern(objf, prefix.c_str());
  processing_current_prefix = new_prefix;
  if (dwarf2_find_attr(die, DW_AT_extension, unit) == nullptr) {
    type *t = init_type(TYPE_CODE_NAMESPACE, 0, 0, nullptr, objf);
    TYPE_NAME(t) = new_prefix;
    TYPE_TAG_NAME(t) = new_prefix;
    dwarf2_set_die_type(die, t, unit);
    dwarf2_new_symbol(die, t, unit);
    // The names of an anonymous namespace are names of the enclosing one.
    if (anonymous)
      cp_add_using_directive(new_prefix, static_cast<unsigned int>(strlen(saved_prefix)),
                             static_cast<unsigned int>(strlen(new_prefix)));
  }
  try {
    process_children(die, unit);
  } catch (...) {
    processing_current_prefix = saved_prefix;
    throw;
  }
  processing_current_prefix = saved_prefix;
}

// A using directive of the unit: the imported namespace's names become
// visible in the namespace being read.  The directive's text names the
// outer namespace as a prefix of the inner one, so only a namespace nested
// in the current one (or any namespace, at global scope) is recorded.
static void record_using_directive(dwarf2_die *die, dwarf2_unit *unit)
{
  dwarf2_attribute *attr = dwarf2_find_attr(die, DW_AT_import, unit);
  if (attr == nullptr)
    return;
  dwarf2_die *target = dwarf2_follow_ref(die, attr, unit);
  if (target == nullptr || target->tag != DW_TAG_namespace)
    return;
  int anonymous;
  const char *name = dwarf2_namespace_name(target, &anonymous, unit);
  char *target_prefix = dwarf2_scope_prefix(target, unit);
  std::string inner = target_prefix != nullptr && *target_prefix != '\0'
                          ? std::string(target_prefix) + "::" + name
                          : std::string(name);
  xfree(target_prefix);
  std::string outer = processing_current_prefix;
  if (outer.empty())
    cp_add_using_directive(inner.c_str(), 0, static_cast<unsigned int>(inner.size()));
  else if (inner.size() > outer.size() + 2 && inner.compare(0, outer.size(), outer) == 0 &&
           inner.compare(outer.size(), 2, "::") == 0)
    cp_add_using_directive(inner.c_str(), static_cast<unsigned int>(outer.size()),
                           static_cast<unsigned int>(inner.size()));
}

void process_die(dwarf2_die *die, dwarf2_unit *unit)
{
  if (scope_depth >= DWARF2_MAX_SCOPE_DEPTH)
    error("Dwarf Error: scopes nested too deeply at DIE 0x%lx [in module %s]",
          static_cast<unsigned long>(die->offset), module_name());
  scope_depth++;
  try {
    switch (die->tag) {
    case 0:
    case DW_TAG_common_inclusion:
    case DW_TAG_inlined_subroutine: break;
    case DW_TAG_compile_unit:
      // Only a unit's first DIE starts a symtab: one found among other
      // DIEs (damaged information) would restart the symtab being built
      // under the scopes still open.
      if (die->parent != nullptr) {
        complaint(&symfile_complaints, "compilation unit DIE at 0x%lx inside another DIE",
                  static_cast<unsigned long>(die->offset));
        break;
      }
      read_file_scope(die, unit);
      break;
    case DW_TAG_subprogram:
      read_type_die(die, unit);
      read_function_scope(die, unit);
      break;
    case DW_TAG_lexical_block:
    case DW_TAG_try_block:
    case DW_TAG_catch_block: read_block_scope(die, unit); break;
    case DW_TAG_class_type:
    case DW_TAG_structure_type:
    case DW_TAG_union_type:
      read_type_die(die, unit);
      process_class_scope(die, unit);
      break;
    case DW_TAG_enumeration_type:
      read_type_die(die, unit);
      if (die->type != nullptr)
        process_enum_scope(die, unit);
      break;
    case DW_TAG_array_type:
    case DW_TAG_pointer_type:
    case DW_TAG_ptr_to_member_type:
    case DW_TAG_reference_type:
    case DW_TAG_string_type:
    case DW_TAG_subroutine_type: read_type_die(die, unit); break;
    case DW_TAG_base_type:
    case DW_TAG_subrange_type:
      read_type_die(die, unit);
      if (die->type != nullptr)
        dwarf2_new_symbol(die, die->type, unit);
      break;
    case DW_TAG_common_block: read_common_block(die, unit); break;
    case DW_TAG_namespace:
      processing_has_namespace_info = 1;
      read_namespace(die, unit);
      break;
    case DW_TAG_imported_declaration:
    case DW_TAG_imported_module:
      // A using declaration or directive says nothing of the scopes the
      // unit's own names live in (a unit of strict DWARF 2 has them but no
      // namespace entries): class names are still taken from the linkage
      // names of their methods, as the partial symbols take them.
      if (die->child != nullptr)
        complaint(&symfile_complaints, "using directive at DIE 0x%lx has children",
                  static_cast<unsigned long>(die->offset));
      if (die->tag == DW_TAG_imported_module)
        record_using_directive(die, unit);
      break;
    default: dwarf2_new_symbol(die, nullptr, unit); break;
    }
  } catch (...) {
    scope_depth--;
    throw;
  }
  scope_depth--;
}
