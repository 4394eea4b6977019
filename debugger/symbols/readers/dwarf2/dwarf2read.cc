// The DWARF 2 reader's face to the debugger: whether an object file has
// DWARF 2, its debugging sections, the reader's settings and its start.
// The reader's subjects each have their file in this folder: forms and
// abbreviations (dwarf2-forms), DIEs (dwarf2-die), names of codes
// (dwarf2-names), units and their cache (dwarf2-units), the partial pass
// (dwarf2-psymtab), read-time locations (dwarf2-readloc), types
// (dwarf2-types, dwarf2-classes) and full symbols (dwarf2-symbols).
//
// The sections are read whole into the objfile's pool; strings and blocks
// point into those buffers and are never copied.  Every read is bounded:
// a DIE is read only up to the end of its unit, an abbreviation table only
// up to the end of ".debug_abbrev", a string only up to the end of its
// section.  Loops that follow references between DIEs (specifications,
// siblings, namespace extensions) either move strictly forward or carry a
// bound, so damaged input ends in a complaint or a Dwarf Error.

#include "debugger/symbols/readers/dwarf2/dwarf2-die.h"

#include <cstring>

#include "debugger/command/cli/cli-decode.h"
#include "debugger/command/cli/cli-setshow.h"
#include "debugger/symbols/symfile.h"
#include "debugger/base/ui/ui-file.h"
#include "kox/kox.h"

dwarf2_objfile_info *dwarf2_per_objfile;

kox_section *dwarf_info_section, *dwarf_abbrev_section, *dwarf_line_section,
    *dwarf_pubnames_section, *dwarf_aranges_section, *dwarf_loc_section, *dwarf_macinfo_section,
    *dwarf_str_section, *dwarf_ranges_section, *dwarf_frame_section, *dwarf_eh_frame_section;

int dwarf2_unit_cache_age_limit = 5;

const struct objfile_data *dwarf2_read_objfile_data;

// ---------------------------------------------------------------------------
// Sections.

// The debugging sections the reader knows: where each one's size and
// section go.
struct dwarf2_section_slot {
  const char *name;
  uint32_t dwarf2_objfile_info::*size;
  kox_section **section;
};

static const dwarf2_section_slot dwarf2_section_slots[] = {
    {".debug_info", &dwarf2_objfile_info::info_size, &dwarf_info_section},
    {".debug_abbrev", &dwarf2_objfile_info::abbrev_size, &dwarf_abbrev_section},
    {".debug_line", &dwarf2_objfile_info::line_size, &dwarf_line_section},
    {".debug_pubnames", &dwarf2_objfile_info::pubnames_size, &dwarf_pubnames_section},
    {".debug_aranges", &dwarf2_objfile_info::aranges_size, &dwarf_aranges_section},
    {".debug_loc", &dwarf2_objfile_info::loc_size, &dwarf_loc_section},
    {".debug_macinfo", &dwarf2_objfile_info::macinfo_size, &dwarf_macinfo_section},
    {".debug_str", &dwarf2_objfile_info::str_size, &dwarf_str_section},
    {".debug_frame", &dwarf2_objfile_info::frame_size, &dwarf_frame_section},
    {".eh_frame", &dwarf2_objfile_info::eh_frame_size, &dwarf_eh_frame_section},
    {".debug_ranges", &dwarf2_objfile_info::ranges_size, &dwarf_ranges_section},
};

static void dwarf2_classify_section(kox *, kox_section *sectp, void *)
{
  for (const dwarf2_section_slot &slot : dwarf2_section_slots) {
    if (strcmp(sectp->name, slot.name) != 0)
      continue;
    // An .eh_frame without contents (a placeholder) describes nothing.
    if (slot.section == &dwarf_eh_frame_section && (sectp->flags & KOX_SEC_HAS_CONTENTS) == 0)
      return;
    dwarf2_per_objfile->*slot.size = static_cast<uint32_t>(sectp->size);
    *slot.section = sectp;
    return;
  }
}

int dwarf2_has_info(objfile *objf)
{
  auto *info =
      static_cast<dwarf2_objfile_info *>(objfile_obstack_alloc(objf, sizeof(dwarf2_objfile_info)));
  memset(info, 0, sizeof *info);
  info->objfile = objf;
  info->big_endian =
      objf->obfd != nullptr && objf->obfd->target_vector->byteorder == KOX_ENDIAN_BIG;
  // A program that never registered the reader's key (a test of another
  // module) still reads; only the switch back on expansion needs the key.
  if (dwarf2_read_objfile_data != nullptr)
    set_objfile_data(objf, dwarf2_read_objfile_data, info);
  dwarf2_per_objfile = info;
  dwarf_info_section = dwarf_abbrev_section = dwarf_line_section = dwarf_pubnames_section =
      dwarf_aranges_section = dwarf_loc_section = dwarf_macinfo_section = dwarf_str_section =
          dwarf_ranges_section = dwarf_frame_section = dwarf_eh_frame_section = nullptr;
  if (objf->obfd != nullptr)
    kox_map_over_sections(objf->obfd, dwarf2_classify_section, nullptr);
  return dwarf_info_section != nullptr && dwarf_abbrev_section != nullptr;
}

// Whether SECT is relocated when read, as symfile_relocate_debug_section
// does for the debugging sections of relocatable objects (a linked file's
// kept relocations are applied already).
static bool debug_section_needs_relocating(const kox *abfd, const kox_section *sect)
{
  return (sect->flags & KOX_SEC_HAS_RELOCS) != 0 && (sect->flags & KOX_SEC_DEBUGGING) != 0 &&
         (abfd->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT)) == 0;
}

// The size of SECT comes from its section header: a section that runs past
// the end of the file cannot be read, and its size must not decide how much
// memory is taken for it.
void dwarf2_check_section_in_file(objfile *objf, const kox_section *sect, uint64_t size)
{
  if (objf->obfd == nullptr || (objf->obfd->flags & KOX_CONTENTS_IN_MEMORY) != 0 ||
      (sect->flags & (KOX_SEC_HAS_CONTENTS | KOX_SEC_CONTENTS_IN_MEMORY)) != KOX_SEC_HAS_CONTENTS)
    return;
  if (!kox_range_in_file(objf->obfd, sect->file_offset, size))
    error("Dwarf Error: Can't read DWARF data from '%s'", objf->name);
}

const unsigned char *dwarf2_read_section(objfile *objf, kox_section *sect)
{
  if (sect == nullptr || sect->size == 0)
    return nullptr;
  // Sections that need no relocating are used where they lie in the file,
  // mapped: their pages are read as the reader comes to them.
  if (objf->obfd != nullptr && !debug_section_needs_relocating(objf->obfd, sect)) {
    if (const unsigned char *mapped = kox_map_section_contents(objf->obfd, sect))
      return mapped;
  }
  // Relocating reads the section's whole size on disk into the buffer.
  size_t room = sect->raw_size > sect->size ? sect->raw_size : sect->size;
  dwarf2_check_section_in_file(objf, sect, room);
  auto *buf = static_cast<unsigned char *>(objfile_obstack_alloc(objf, room));
  // A relocatable object's debugging sections refer to its other sections
  // through relocations; applied, the section reads as if linked.
  if (symfile_relocate_debug_section(objf, sect, buf) != nullptr)
    return buf;
  if (!kox_get_section_contents(objf->obfd, sect, buf, 0, sect->size))
    error("Dwarf Error: Can't read DWARF data from '%s'", objf->name);
  return buf;
}

// ---------------------------------------------------------------------------
// Settings.

static cmd_entry *set_dwarf2_cmdlist;
static cmd_entry *show_dwarf2_cmdlist;

static void set_dwarf2_cmd(char *, int)
{
  help_list(set_dwarf2_cmdlist, "maintenance set dwarf2 ", -1, kiv_stdout);
}

static void show_dwarf2_cmd(char *args, int from_tty)
{
  (void)args;
  cmd_show_list(show_dwarf2_cmdlist, from_tty, "");
}

void dwarf2_add_maintenance_settings(cmd_entry **set_list, cmd_entry **show_list)
{
  add_prefix_cmd("dwarf2", class_maintenance, set_dwarf2_cmd,
                 "Set DWARF 2 specific variables.\n"
                 "Configure DWARF 2 variables such as the cache size",
                 &set_dwarf2_cmdlist, "maintenance set dwarf2 ", 0, set_list);
  add_prefix_cmd("dwarf2", class_maintenance, show_dwarf2_cmd,
                 "Show DWARF 2 specific variables\n"
                 "Show DWARF 2 variables such as the cache size",
                 &show_dwarf2_cmdlist, "maintenance show dwarf2 ", 0, show_list);
  add_setshow_zinteger_cmd("max-cache-age", class_obscure, &dwarf2_unit_cache_age_limit,
                           "Set the upper bound on the age of cached dwarf2 compilation units.",
                           "Show the upper bound on the age of cached dwarf2 compilation units.",
                           "A higher limit means that cached compilation units will be stored\n"
                           "in memory longer, and more total memory will be used.  Zero disables\n"
                           "caching, which can slow down startup.",
                           "The upper bound on the age of cached dwarf2 compilation units is %s.",
                           nullptr, nullptr, &set_dwarf2_cmdlist, &show_dwarf2_cmdlist);
}

// The units kept read between expansions live outside the objfile, and
// the reader's current-file pointer may name its data: both go with it.
static void dwarf2_release_objfile(objfile *objf)
{
  // An objfile made before the reader registered its key has no slot.
  auto *info =
      objfile_has_data_slot(objf, dwarf2_read_objfile_data)
          ? static_cast<dwarf2_objfile_info *>(objfile_data(objf, dwarf2_read_objfile_data))
          : nullptr;
  dwarf2_objfile_info *current = dwarf2_per_objfile;
  if (info != nullptr) {
    dwarf2_per_objfile = info;
    dwarf2_free_loaded_units(nullptr);
    delete info->include_scans;
    info->include_scans = nullptr;
    objf->make_deferred_psymtabs = nullptr;
    dwarf2_free_expr_table(info->expr_locations);
    info->expr_locations = nullptr;
    dwarf2_free_waiting_scans(info);
    dwarf2_free_shared_types(info);
    objf->read_deferred_psymbols = nullptr;
    objf->deferred_unit_defines_type = nullptr;
  }
  dwarf2_per_objfile =
      current != nullptr && current != info && current->objfile != objf ? current : nullptr;
}

void _initialize_dwarf2_read(void)
{
  dwarf2_read_objfile_data = register_objfile_data();
  objfile_release_reader_state_hook = dwarf2_release_objfile;
}
