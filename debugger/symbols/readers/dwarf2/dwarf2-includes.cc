// The included files of the DWARF 2 reader's units: each file other than
// the unit's own that the unit's line program has rows of gets a partial
// symtab of its own, made at the scan or, as most commands never ask for
// an included file by name, when the objfile's partial symtabs are first
// walked in full.  With them, the line-program reader's view of a unit.

#include "debugger/symbols/readers/dwarf2/dwarf2-die.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "debugger/symbols/readers/dwarf2/dwarf2-line.h"
#include "debugger/symbols/symtab.h"
#include "debugger/symbols/objfiles.h"
#include "kox/kox.h"

// Include files: the line program says which files the unit's code comes
// from; each other than the unit's own gets a partial symtab of its own
// that depends on the unit's.
struct include_sink {
  partial_symtab *pst;
};

static void make_include_psymtab(void *arg, const char *name)
{
  auto *sink = static_cast<include_sink *>(arg);
  partial_symtab *unit_pst = sink->pst;
  // The line program names the unit's own file relative to its directory
  // while the unit names it in full: that is no include file.
  size_t name_len = strlen(name), unit_len = strlen(unit_pst->filename);
  if (name[0] != '/' && unit_len > name_len &&
      strcmp(unit_pst->filename + unit_len - name_len, name) == 0 &&
      unit_pst->filename[unit_len - name_len - 1] == '/')
    return;
  objfile *objf = unit_pst->objfile;
  partial_symtab *subpst = allocate_psymtab(name, objf);
  subpst->section_offsets = unit_pst->section_offsets;
  subpst->textlow = 0;
  subpst->texthigh = 0;
  subpst->dependencies =
      static_cast<partial_symtab **>(objfile_obstack_alloc(objf, sizeof(partial_symtab *)));
  subpst->dependencies[0] = unit_pst;
  subpst->number_of_dependencies = 1;
  subpst->globals_offset = 0;
  subpst->n_global_syms = 0;
  subpst->statics_offset = 0;
  subpst->n_static_syms = 0;
  subpst->symtab = nullptr;
  subpst->read_symtab = unit_pst->read_symtab;
  subpst->readin = 0;
  subpst->read_symtab_private = nullptr;
}

// The line-program reader's view of a unit of OBJF with the given sizes.
static void line_unit_of(dwarf2_line_unit *lu, objfile *objf, unsigned address_size,
                         bool signed_addr, CORE_ADDR text_offset)
{
  memset(lu, 0, sizeof *lu);
  lu->line_buffer = dwarf2_per_objfile->line_buffer;
  lu->line_size = dwarf2_per_objfile->line_size;
  lu->addr_size = address_size;
  lu->signed_addr = signed_addr;
  lu->big_endian = dwarf2_per_objfile->big_endian;
  lu->text_offset = text_offset;
  lu->drop_address_zero = objf != nullptr && objf->obfd != nullptr &&
                          (objf->obfd->flags & (KOX_EXECUTABLE | KOX_DYNAMIC_OBJECT)) != 0;
  lu->objfile_name = module_name();
}

void dwarf2_line_unit_for(dwarf2_line_unit *lu, dwarf2_unit *unit, CORE_ADDR text_offset)
{
  line_unit_of(lu, unit->objfile, unit->header.address_size, unit->header.signed_addr_p != 0,
               text_offset);
}

// Runs the line program of SCAN's unit for the files it has rows of; each
// gets its partial symtab, put at the head of the objfile's list.
static void scan_include_files(const dwarf2_include_scan &scan)
{
  // Only which files have rows is asked: no address is used.
  dwarf2_line_unit lu;
  line_unit_of(&lu, scan.pst->objfile, scan.address_size, scan.signed_addr != 0, 0);
  include_sink sink{scan.pst};
  lu.sink = &sink;
  lu.include_file = make_include_psymtab;
  dwarf2_line_header *lh = dwarf2_read_line_header(scan.line_offset, &lu);
  if (lh == nullptr)
    return;
  cleanup *back_to = make_cleanup_free_line_header(lh);
  dwarf2_run_line_program(lh, nullptr, &lu, scan.pst->filename);
  do_cleanups(back_to);
}

// Most commands never ask for an included file by name, and finding the
// included files means running every unit's line program: the scan leaves
// that for later, unless nothing could find the reader's data again.
void dwarf2_include_files_of(dwarf2_partial_die *top, partial_symtab *pst, dwarf2_unit *unit)
{
  dwarf2_include_scan scan{pst, top->line_offset, unit->header.address_size,
                           unit->header.signed_addr_p};
  objfile *objf = unit->objfile;
  dwarf2_objfile_info *info = dwarf2_per_objfile;
  if (reader_info_of(objf) != info) {
    scan_include_files(scan);
    return;
  }
  if (info->include_scans == nullptr)
    info->include_scans = new std::vector<dwarf2_include_scan>();
  info->include_scans->push_back(scan);
  objf->make_deferred_psymtabs = dwarf2_make_include_psymtabs;
}

void dwarf2_make_include_psymtabs(objfile *objf)
{
  dwarf2_objfile_info *info = reader_info_of(objf);
  if (info == nullptr || info->include_scans == nullptr)
    return;
  std::unique_ptr<std::vector<dwarf2_include_scan>> scans(info->include_scans);
  info->include_scans = nullptr;
  std::unordered_map<partial_symtab *, const dwarf2_include_scan *> by_unit;
  for (const dwarf2_include_scan &scan : *scans)
    by_unit.emplace(scan.pst, &scan);

  // Each unit's included files go just before its own partial symtab, where
  // the scan would have put them, so that every walk of the list meets the
  // files in the same order as when they are made at once.  The list is
  // whole again at each step, also when a step fails.
  struct restore {
    dwarf2_objfile_info *current;
    ~restore() { dwarf2_per_objfile = current; }
  } keep{dwarf2_per_objfile};
  dwarf2_per_objfile = info;
  for (partial_symtab **link = &objf->psymtabs; *link != nullptr; link = &(*link)->next) {
    auto found = by_unit.find(*link);
    if (found == by_unit.end())
      continue;
    partial_symtab *unit_pst = *link;
    partial_symtab *head = objf->psymtabs;
    objf->psymtabs = unit_pst;
    try {
      scan_include_files(*found->second);
    } catch (...) {
      // Whatever was made stays, before its unit.
      *link = objf->psymtabs;
      objf->psymtabs = link == &objf->psymtabs ? *link : head;
      throw;
    }
    // The made ones now head a list that continues with the unit.
    partial_symtab *made = objf->psymtabs;
    objf->psymtabs = link == &objf->psymtabs ? made : head;
    *link = made;
    while (*link != unit_pst)
      link = &(*link)->next;
  }
}
