// Overlays: address translation between load and run-time addresses, the
// mapped state of each overlay section, the simple overlay manager that
// reads the program's _ovly_table, and the "overlay" commands.
#include "debugger/symbols/overlay.h"

#include <cstring>
#include <vector>

#include "debugger/command/cli/cli-cmds.h"
#include "debugger/command/cli/cli-decode.h"
#include "debugger/symbols/values/findvar.h"
#include "debugger/base/kivarch.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/command/observer.h"
#include "debugger/symbols/values/printcmd.h"
#include "debugger/symbols/symtab.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/symbols/values/valops.h"
#include "kox/kox.h"

// The mode that gates this module. While it is ovly_off, section_is_overlay answers no for every
// section, so range tests fail and address translation returns its input unchanged.
int overlay_debugging = ovly_off;
// Set when the program may have changed its mapping. The next query in automatic mode marks every
// overlay row unknown and clears it.
int overlay_cache_invalid;
// Called with one section to learn its state, or with null to refresh them all. A null pointer
// means the target cannot report overlay state, so callers test it first.
void (*target_overlay_update)(objfile_section *osect) = refresh_overlay_states;
// Told 1 on entering automatic mode and 0 for the other two modes; skipped while null.
void (*overlay_breakpoints_hook)(int enable);

namespace {

cmd_entry *overlaylist;

// The cached copy of the program's overlay table: four words per entry
// {VMA, size, LMA, mapped}.
enum { VMA = 0, SIZE = 1, LMA = 2, MAPPED = 3 };
// Holds exactly cache_novlys * 4 words, so entry i starts at word i * 4. Empty means nothing
// usable is cached.
std::vector<uint32_t> cache_ovly_table;
int cache_novlys;
// Address the cached table was read from. It is compared with the symbol's present address before
// a single entry is refreshed, since a moved table makes the cached positions useless.
CORE_ADDR cache_ovly_table_base;

// More overlays than any overlay manager keeps: a larger count is damage.
constexpr int MAX_OVERLAYS = 1 << 16;

// Compares run-time ranges only, as half-open intervals, so sections that merely touch do not
// overlap: with 0x1000-0x1200 and 0x1200-0x1300, the second test is 0x1200 < 0x1200, which is
// false.
bool overlay_sections_overlap(kox_section *a, kox_section *b)
{
  CORE_ADDR a_start = static_cast<CORE_ADDR>(a->vma);
  CORE_ADDR a_end = a_start + static_cast<CORE_ADDR>(a->size);
  CORE_ADDR b_start = static_cast<CORE_ADDR>(b->vma);
  CORE_ADDR b_end = b_start + static_cast<CORE_ADDR>(b->size);
  return a_start < b_end && b_start < a_end;
}

// Sets each overlay row to -1, meaning unknown, which is neither mapped (1) nor unmapped (0).
// Nothing is read from the program here; overlay_row_is_mapped asks for the state when it meets a
// -1.
void invalidate_overlay_states(void)
{
  objfile *objf;
  objfile_section *osect;
  ALL_OBJFILES(objf)
  ALL_OBJFILE_OSECTIONS(objf, osect)
  if (section_is_overlay(osect->the_kox_section))
    osect->ovly_mapped = -1;
}

// Answers for one row, and in automatic mode may read the program's memory and change the states
// of other rows too. In manual mode it just reports what the map and unmap commands left.
bool overlay_row_is_mapped(objfile_section *osect)
{
  if (osect == nullptr || !section_is_overlay(osect->the_kox_section))
    return false;
  switch (overlay_debugging) {
  default:
  case ovly_off: return false;
  case ovly_auto:
    // Invalidation is put off until a query, so stops after which nobody asks about overlays cost
    // no reads. It must come before the -1 test below, or a state from before the last run would
    // be returned.
    if (overlay_cache_invalid) {
      invalidate_overlay_states();
      overlay_cache_invalid = 0;
    }
    if (osect->ovly_mapped == -1 && target_overlay_update != nullptr)
      target_overlay_update(osect);
    // Only the exact value 1 counts as mapped: a row still at -1 after the update, because no
    // table entry matched it, is reported as not mapped.
    return osect->ovly_mapped == 1;
  case ovly_on: return osect->ovly_mapped == 1;
  }
}

// Size of a long in the debugged program, not in the debugger; it sets the stride of the table in
// target memory.
int long_bytes(void)
{
  return kivarch_long_bit(current_kivarch) / 8;
}

// Reads LEN target longs at MEMADDR into 32-bit words.
void read_target_longs(CORE_ADDR memaddr, uint32_t *myaddr, int len)
{
  int size = long_bytes();
  // The buffer is sized in target longs and the result in 32-bit words. Four 8-byte longs take 32
  // bytes here but fill 16 bytes of MYADDR, each keeping its low 32 bits.
  std::vector<unsigned char> buf(static_cast<size_t>(len) * size);
  value_read_memory(memaddr, buf.data(), static_cast<int>(buf.size()));
  for (int i = 0; i < len; i++)
    myaddr[i] = static_cast<uint32_t>(extract_unsigned_integer(buf.data() + i * size, size));
}

void free_overlay_table_cache(void)
{
  cache_ovly_table.clear();
  cache_novlys = 0;
  cache_ovly_table_base = 0;
}

// Replaces the whole cache. The old copy is dropped first and the new one stored only at the end,
// so an error on the way leaves the cache empty rather than half filled.
void read_overlay_table(void)
{
  free_overlay_table_cache();
  minimal_symbol *novlys_msym = lookup_minimal_symbol("_novlys", nullptr, nullptr);
  if (novlys_msym == nullptr)
    error("Error reading inferior's overlay table: couldn't find `_novlys' variable\n"
          "in inferior.  Use `overlay manual' mode.");
  minimal_symbol *ovly_table_msym = lookup_minimal_symbol("_ovly_table", nullptr, nullptr);
  if (ovly_table_msym == nullptr)
    error("Error reading inferior's overlay table: couldn't find `_ovly_table' array\n"
          "in inferior.  Use `overlay manual' mode.");

  // The count is read as four bytes whatever the size of a target long, and as signed, so four
  // 0xff bytes give -1 and are refused below.
  unsigned char count_buf[4];
  value_read_memory(SYMBOL_VALUE_ADDRESS(novlys_msym), count_buf, 4);
  LONGEST count = extract_signed_integer(count_buf, 4);
  // This check must precede the allocation, whose size comes straight from the program's memory.
  // With the limit kept, count * 4 also fits the int passed to read_target_longs.
  if (count < 0 || count > MAX_OVERLAYS)
    error("The overlay count `_novlys' is %ld, which no overlay table holds.",
          static_cast<long>(count));
  std::vector<uint32_t> table(static_cast<size_t>(count) * 4);
  CORE_ADDR base = SYMBOL_VALUE_ADDRESS(ovly_table_msym);
  if (count > 0)
    read_target_longs(base, table.data(), static_cast<int>(count) * 4);
  cache_ovly_table = std::move(table);
  cache_novlys = static_cast<int>(count);
  cache_ovly_table_base = base;
}

// Re-reads the table entry of OSECT alone: true when it still describes
// the section (and OSECT got its state).
bool refresh_one_overlay(objfile_section *osect)
{
  kox_section *ksect = osect->the_kox_section;
  CORE_ADDR vma = static_cast<CORE_ADDR>(ksect->vma);
  CORE_ADDR lma = static_cast<CORE_ADDR>(ksect->lma);
  for (int i = 0; i < cache_novlys; i++) {
    uint32_t *entry = &cache_ovly_table[static_cast<size_t>(i) * 4];
    if (entry[VMA] == vma && entry[LMA] == lma) {
      // An entry spans four target longs, so with 4-byte longs entry 2 lies at base + 2 * 4 * 4 =
      // base + 32. The read overwrites the cached entry in place.
      read_target_longs(cache_ovly_table_base + static_cast<CORE_ADDR>(i) * 4 * long_bytes(), entry,
                        4);
      // The addresses are compared again because the fresh entry may describe another section by
      // now. In that case false makes refresh_overlay_states read the whole table again.
      if (entry[VMA] == vma && entry[LMA] == lma) {
        osect->ovly_mapped = static_cast<int>(entry[MAPPED]);
        return true;
      }
      return false;
    }
  }
  return false;
}

void overlay_command(char *, int)
{
  printf_unfiltered("\"overlay\" must be followed by the name of an overlay command.\n");
  help_list(overlaylist, "overlay ", -1, kiv_stdout);
}

// Shared by the map and unmap commands, which pass the argument to strcmp and so rely on it being
// non-null here.
void check_overlay_argument(const char *args)
{
  if (!overlay_debugging)
    error("Overlay debugging not enabled.  Use either the 'overlay auto' or\n"
          "the 'overlay manual' command.");
  if (args == nullptr || *args == '\0')
    error("Argument required: name of an overlay section");
}

// Marks the first overlay section with this name as mapped by hand. In automatic mode the mark
// lasts only until a refresh writes the row again.
void map_overlay_command(char *args, int)
{
  check_overlay_argument(args);
  objfile *objf;
  objfile_section *sec;
  ALL_OBJFILES(objf)
  ALL_OBJFILE_OSECTIONS(objf, sec)
  {
    kox_section *ksect = sec->the_kox_section;
    if (std::strcmp(ksect->name, args) != 0 || !section_is_overlay(ksect))
      continue;
    sec->ovly_mapped = 1;
    // Whatever shares its run-time addresses is no longer mapped there.
    objfile *objf2;
    objfile_section *sec2;
    // Any nonzero state is cleared here, so an overlapping row at -1 also becomes 0. Afterwards no
    // other overlapping section is left marked as mapped.
    ALL_OBJFILES(objf2)
    ALL_OBJFILE_OSECTIONS(objf2, sec2)
    if (sec2->ovly_mapped && sec2->the_kox_section != ksect &&
        overlay_sections_overlap(ksect, sec2->the_kox_section)) {
      if (info_verbose)
        printf_unfiltered("Note: section %s unmapped by overlap\n", sec2->the_kox_section->name);
      sec2->ovly_mapped = 0;
    }
    return;
  }
  error("No overlay section called %s", args);
}

// Clears the first section with the given name. Unlike mapping, this touches no other row:
// sections that were displaced earlier stay unmapped.
void unmap_overlay_command(char *args, int)
{
  check_overlay_argument(args);
  objfile *objf;
  objfile_section *sec;
  ALL_OBJFILES(objf)
  ALL_OBJFILE_OSECTIONS(objf, sec)
  if (std::strcmp(sec->the_kox_section->name, args) == 0) {
    if (!sec->ovly_mapped)
      error("Section %s is not mapped", args);
    sec->ovly_mapped = 0;
    return;
  }
  error("No overlay section called %s", args);
}

void list_overlays_command(char *, int)
{
  int nmapped = 0;
  if (overlay_debugging) {
    objfile *objf;
    objfile_section *osect;
    ALL_OBJFILES(objf)
    ALL_OBJFILE_OSECTIONS(objf, osect)
    if (overlay_row_is_mapped(osect)) {
      kox_section *k = osect->the_kox_section;
      CORE_ADDR lma = static_cast<CORE_ADDR>(k->lma);
      CORE_ADDR vma = static_cast<CORE_ADDR>(k->vma);
      CORE_ADDR size = static_cast<CORE_ADDR>(k->size);
      // Both ranges are printed with an exclusive end: start plus size, the first address after
      // the section.
      printf_filtered("Section %s, loaded at ", k->name);
      print_address_numeric(lma, 1, kiv_stdout);
      puts_filtered(" - ");
      print_address_numeric(lma + size, 1, kiv_stdout);
      printf_filtered(", mapped at ");
      print_address_numeric(vma, 1, kiv_stdout);
      puts_filtered(" - ");
      print_address_numeric(vma + size, 1, kiv_stdout);
      puts_filtered("\n");
      nmapped++;
    }
  }
  if (nmapped == 0)
    printf_filtered("No sections are mapped.\n");
}

// Changes the mode but leaves the row states as they are, so marks made earlier count again once
// debugging is turned back on.
void set_overlay_mode(int mode, const char *message)
{
  overlay_debugging = mode;
  if (overlay_breakpoints_hook != nullptr)
    overlay_breakpoints_hook(mode == ovly_auto);
  if (info_verbose)
    printf_unfiltered("%s\n", message);
}

void overlay_auto_command(char *, int)
{
  set_overlay_mode(ovly_auto, "Automatic overlay debugging enabled.");
}

void overlay_manual_command(char *, int)
{
  set_overlay_mode(ovly_on, "Overlay debugging enabled.");
}

void overlay_off_command(char *, int)
{
  set_overlay_mode(ovly_off, "Overlay debugging disabled.");
}

void overlay_load_command(char *, int)
{
  if (target_overlay_update == nullptr)
    error("This target does not know how to read its overlay state.");
  // Null asks for every section, which bypasses the single-entry shortcut and reads the table
  // afresh.
  target_overlay_update(nullptr);
}

} // namespace

// A section is an overlay when its load address is nonzero and differs from its run-time address.
// A load address of zero is taken as none given.
int section_is_overlay(kox_section *section)
{
  return overlay_debugging && section != nullptr && section->lma != 0 &&
         section->vma != section->lma;
}

// The mapped state lives in the objfile's row, not in the kox_section, so the row has to be
// searched for first. A section that no objfile holds counts as unmapped.
int section_is_mapped(kox_section *section)
{
  if (!overlay_debugging || !section_is_overlay(section))
    return 0;
  objfile *objf;
  objfile_section *osect;
  ALL_OBJFILES(objf)
  ALL_OBJFILE_OSECTIONS(objf, osect)
  if (osect->the_kox_section == section)
    return overlay_row_is_mapped(osect);
  return 0;
}

// Tests PC against the load range, lma up to but not including lma + size. It says nothing about
// whether the section is mapped now; pc_in_mapped_range does the same for the run-time range.
int pc_in_unmapped_range(CORE_ADDR pc, kox_section *section)
{
  if (!section_is_overlay(section))
    return 0;
  CORE_ADDR lma = static_cast<CORE_ADDR>(section->lma);
  return lma <= pc && pc < lma + static_cast<CORE_ADDR>(section->size);
}

int pc_in_mapped_range(CORE_ADDR pc, kox_section *section)
{
  if (!section_is_overlay(section))
    return 0;
  CORE_ADDR vma = static_cast<CORE_ADDR>(section->vma);
  return vma <= pc && pc < vma + static_cast<CORE_ADDR>(section->size);
}

// Moves a run-time address to its place in the load image, keeping the offset. With vma 0x1000 and
// lma 0x8000, 0x1010 becomes 0x8010; addresses outside the run-time range come back unchanged.
CORE_ADDR overlay_unmapped_address(CORE_ADDR pc, kox_section *section)
{
  if (pc_in_mapped_range(pc, section))
    return pc + static_cast<CORE_ADDR>(section->lma) - static_cast<CORE_ADDR>(section->vma);
  return pc;
}

// The inverse of overlay_unmapped_address: with the same section, 0x8010 becomes 0x1010.
CORE_ADDR overlay_mapped_address(CORE_ADDR pc, kox_section *section)
{
  if (pc_in_unmapped_range(pc, section))
    return pc + static_cast<CORE_ADDR>(section->vma) - static_cast<CORE_ADDR>(section->lma);
  return pc;
}

// Gives the address where a symbol's contents can be found now: the run-time address while its
// section is mapped, otherwise the load address.
CORE_ADDR symbol_overlayed_address(CORE_ADDR address, kox_section *section)
{
  if (overlay_debugging && section_is_overlay(section) && !section_is_mapped(section))
    return overlay_unmapped_address(address, section);
  return address;
}

// Several overlays may share a run-time range, so a mapped one containing PC wins at once.
// Otherwise the last section whose run-time or load range holds PC is returned, which means a
// result need not be mapped.
kox_section *find_pc_overlay(CORE_ADDR pc)
{
  objfile_section *best_match = nullptr;
  if (overlay_debugging) {
    objfile *objf;
    objfile_section *osect;
    ALL_OBJFILES(objf)
    ALL_OBJFILE_OSECTIONS(objf, osect)
    {
      kox_section *k = osect->the_kox_section;
      if (!section_is_overlay(k))
        continue;
      if (pc_in_mapped_range(pc, k)) {
        if (overlay_row_is_mapped(osect))
          return k;
        best_match = osect;
      } else if (pc_in_unmapped_range(pc, k))
        best_match = osect;
    }
  }
  return best_match != nullptr ? best_match->the_kox_section : nullptr;
}

// Stricter than find_pc_overlay: load addresses never match, and an unmapped section is never
// returned. The range test comes first so that the state, which may need a read from the program,
// is asked only for sections that can match.
kox_section *find_pc_mapped_section(CORE_ADDR pc)
{
  if (overlay_debugging) {
    objfile *objf;
    objfile_section *osect;
    ALL_OBJFILES(objf)
    ALL_OBJFILE_OSECTIONS(objf, osect)
    if (pc_in_mapped_range(pc, osect->the_kox_section) && overlay_row_is_mapped(osect))
      return osect->the_kox_section;
  }
  return nullptr;
}

// Tries the cheap way first: if one section is asked for and the table has not moved, only its
// entry is re-read. Otherwise the whole table is read and every overlay row is updated, not just
// OSECT.
void refresh_overlay_states(objfile_section *osect)
{
  if (osect != nullptr && !cache_ovly_table.empty()) {
    minimal_symbol *msym = lookup_minimal_symbol("_ovly_table", nullptr, nullptr);
    if (msym != nullptr && SYMBOL_VALUE_ADDRESS(msym) == cache_ovly_table_base &&
        refresh_one_overlay(osect))
      return;
  }
  read_overlay_table();
  objfile *objf;
  objfile_section *row;
  ALL_OBJFILES(objf)
  ALL_OBJFILE_OSECTIONS(objf, row)
  {
    kox_section *k = row->the_kox_section;
    if (!section_is_overlay(k))
      continue;
    CORE_ADDR vma = static_cast<CORE_ADDR>(k->vma);
    CORE_ADDR lma = static_cast<CORE_ADDR>(k->lma);
    // Entries are matched to sections by the pair of run-time and load addresses, as overlays
    // sharing a run-time address differ only in the latter. A row without a matching entry keeps
    // the state it had.
    for (int i = 0; i < cache_novlys; i++) {
      const uint32_t *entry = &cache_ovly_table[static_cast<size_t>(i) * 4];
      if (entry[VMA] == vma && entry[LMA] == lma) {
        row->ovly_mapped = static_cast<int>(entry[MAPPED]);
        break;
      }
    }
  }
}

// Observers only raise the flag; the table itself is read at the next query in automatic mode.
void add_overlay_commands(void)
{
  // Whenever the program has run (or a new one is there) its overlay
  // manager may have changed the mapping.
  observer_attach_normal_stop([](bpstats *) { overlay_cache_invalid = 1; });
  observer_attach_inferior_created([](target_struct *, int) { overlay_cache_invalid = 1; });

  // Registers the prefix with overlaylist as its subcommand list, the same list the commands below
  // are added to and overlay_command prints as help.
  add_prefix_cmd("overlay", class_support, overlay_command, "Commands for debugging overlays.",
                 &overlaylist, "overlay ", 0, &cmdlist);
  add_com_alias("ovly", "overlay", class_alias, 1);
  add_com_alias("ov", "overlay", class_alias, 1);
  add_cmd("map-overlay", class_support, map_overlay_command,
          "Assert that an overlay section is mapped.", &overlaylist);
  add_cmd("unmap-overlay", class_support, unmap_overlay_command,
          "Assert that an overlay section is unmapped.", &overlaylist);
  add_cmd("list-overlays", class_support, list_overlays_command,
          "List mappings of overlay sections.", &overlaylist);
  add_cmd("manual", class_support, overlay_manual_command, "Enable overlay debugging.",
          &overlaylist);
  add_cmd("off", class_support, overlay_off_command, "Disable overlay debugging.", &overlaylist);
  add_cmd("auto", class_support, overlay_auto_command, "Enable automatic overlay debugging.",
          &overlaylist);
  add_cmd("load-target", class_support, overlay_load_command,
          "Read the overlay mapping state from the target.", &overlaylist);
}
