// The DWARF 1 reader's two stages: one scan of the whole ".debug" section
// makes a partial symtab per compilation unit with the names of its
// functions, variables, types and enumerators; expanding one reads the
// unit's entries and line fragment again and builds its full symtab.

#include "debugger/symbols/readers/dwarf1/dwarfread.h"

#include <cstdio>
#include <cstring>

#include "debugger/base/kivarch.h"
#include "debugger/base/ui/ui-file.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/dwarf1/dwarf1-internal.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "kox/kox.h"

// Reads SIZE bytes at OFFSET of OBJF's file into OUT; false when the file
// does not hold them.
static bool read_file_range(objfile *objf, int64_t offset, uint64_t size,
                            std::vector<unsigned char> &out)
{
  kox *abfd = objf->obfd;
  uint64_t file_size = kox_get_size(abfd);
  // The offset is checked before the subtraction, so the unsigned difference can't wrap. In a
  // 100-byte file, offset 90 leaves 10 bytes: a size of 10 passes and a size of 20 is refused
  // before anything is allocated.
  if (offset < 0 || static_cast<uint64_t>(offset) > file_size ||
      size > file_size - static_cast<uint64_t>(offset))
    return false;
  out.assign(size, 0);
  // An empty range counts as success without a seek or a read. A short read returns false, though
  // OUT has already been resized by then.
  return size == 0 ||
         (kox_seek(abfd, offset, SEEK_SET) == 0 && kox_bread(out.data(), size, abfd) == size);
}

// Both stages call this before reading anything. It sets only what follows from the object file;
// the section buffer, dbroff, baseaddr and the unit's language remain for the caller to set.
static void start_state(objfile *objf)
{
  dwarf1_read_state &st = dwarf1_state();
  st.objf = objf;
  st.file_name = objf->name;
  st.order =
      objf->obfd->target_vector->byteorder == KOX_ENDIAN_BIG ? byte_order::big : byte_order::little;
  // The architecture gives sizes in bits, so 32 becomes 4 bytes. With no current architecture both
  // sizes fall back to 4.
  st.ptr_size = current_kivarch != nullptr ? kivarch_ptr_bit(current_kivarch) / 8 : 4;
  st.long_size = current_kivarch != nullptr ? kivarch_long_bit(current_kivarch) / 8 : 4;
  st.cur_ref = 0;
  st.cur_name = nullptr;
  st.depth = 0;
}

static CORE_ADDR section0_offset(const CORE_ADDR *offsets, const objfile *objf)
{
  return objf->num_sections > 0 ? offsets[0] : 0;
}

// ---------------------------------------------------------------------------
// The scan.

static void dwarf1_add_psymbol(const dwarf1_entry &die, objfile *objf)
{
  // The caller must have checked that at_name is not null, since its length is taken at once.
  // Global tags go to the objfile's global list, everything else to its static list, under the
  // language last stored in cu_language.
  dwarf1_read_state &st = dwarf1_state();
  const char *name = die.at_name;
  int len = static_cast<int>(std::strlen(name));
  int lang = st.cu_language;
  switch (die.tag) {
  case TAG_global_subroutine:
    add_psymbol_to_list(name, len, DOMAIN_VAR, LOC_FUNCTION_BLOCK, &objf->global_psymbols, 0,
                        die.at_low_pc, lang, objf);
    break;
  case TAG_subroutine:
    add_psymbol_to_list(name, len, DOMAIN_VAR, LOC_FUNCTION_BLOCK, &objf->static_psymbols, 0,
                        die.at_low_pc, lang, objf);
    break;
  case TAG_global_variable:
    add_psymbol_to_list(name, len, DOMAIN_VAR, LOC_STATIC, &objf->global_psymbols, 0, 0, lang,
                        objf);
    break;
  case TAG_local_variable:
    add_psymbol_to_list(name, len, DOMAIN_VAR, LOC_STATIC, &objf->static_psymbols, 0, 0, lang,
                        objf);
    break;
  case TAG_typedef:
    add_psymbol_to_list(name, len, DOMAIN_VAR, LOC_TYPE_NAME, &objf->static_psymbols, 0, 0, lang,
                        objf);
    break;
  case TAG_class_type:
  case TAG_structure_type:
  case TAG_union_type:
  case TAG_enumeration_type:
    // A type entry without a byte size adds no partial symbol.
    if (die.has_byte_size) {
      add_psymbol_to_list(name, len, DOMAIN_STRUCT, LOC_TYPE_NAME, &objf->static_psymbols, 0, 0,
                          lang, objf);
      // In C++ a class, struct, union or enum tag can be used as a plain type name, so the name is
      // entered in the variable domain as well.
      if (lang == language_cplus)
        add_psymbol_to_list(name, len, DOMAIN_VAR, LOC_TYPE_NAME, &objf->static_psymbols, 0, 0,
                            lang, objf);
    }
    break;
  default: break;
  }
}

// The element list is a length followed by pairs of a long-sized value and a terminated name. The
// value is skipped, because a partial symbol needs just the name; the constant itself is recorded
// as 0.
static void dwarf1_add_enumerator_psymbols(const dwarf1_entry &die, objfile *objf)
{
  dwarf1_read_state &st = dwarf1_state();
  if (die.at_element_list == DWARF1_NONE)
    return;
  byte_reader r(st.dbbase.data(), st.dbbase.size(), st.order);
  r.seek(die.at_element_list);
  // The length field is two or four bytes wide depending on the form, and of the wide one only the
  // low 16 bits count: 0x00010008 gives a list of 8 bytes.
  uint32_t length = die.short_element_list ? r.u16() : (r.u32() & 0xffff);
  byte_reader list = r.sub(length);
  while (r.ok() && !list.at_end()) {
    list.skip(st.long_size);
    const char *name = list.cstr();
    // A name cut off by the end of the list stops the loop; enumerators added before it stay.
    if (!list.ok() || name == nullptr)
      break;
    add_psymbol_to_list(name, static_cast<int>(std::strlen(name)), DOMAIN_VAR, LOC_CONSTANT,
                        &objf->static_psymbols, 0, 0, st.cu_language, objf);
  }
}

static void dwarf1_scan_unit_entries(uint64_t start, uint64_t end, objfile *objf)
{
  uint64_t pos = start;
  while (pos < end) {
    dwarf1_entry die;
    if (!dwarf1_entry_header(pos, die))
      break;
    uint64_t next = pos + die.length;
    switch (die.tag) {
    case TAG_global_subroutine:
    case TAG_subroutine:
      dwarf1_entry_attributes(die);
      // A subroutine or variable with neither a low pc nor a location gets no partial symbol, even
      // if it has a name.
      if (die.at_name != nullptr && (die.has_at_low_pc || die.at_location != DWARF1_NONE))
        dwarf1_add_psymbol(die, objf);
      // The subroutine's own entries are skipped by its sibling.
      if (die.has_sibling) {
        dwarf1_read_state &st = dwarf1_state();
        // Sibling references are section offsets, while POS counts from the start of the buffer,
        // so dbroff is taken off. A reference below dbroff becomes the largest value and fails the
        // range test. With dbroff 0, pos 0x40 and end 0x200, a sibling of 0x90 moves the scan
        // there; one of 0x20 would lead backwards, so it draws a complaint and the scan goes on
        // with the following entry.
        uint64_t sib = die.at_sibling >= st.dbroff ? die.at_sibling - st.dbroff : ~0ull;
        if (sib > pos && sib < end)
          next = sib;
        else if (sib != pos)
          dwarf1_complain("reference to DIE (0x%x) outside compilation unit", die.at_sibling);
      }
      break;
    case TAG_global_variable:
    case TAG_local_variable:
      dwarf1_entry_attributes(die);
      if (die.at_name != nullptr && (die.has_at_low_pc || die.at_location != DWARF1_NONE))
        dwarf1_add_psymbol(die, objf);
      break;
    case TAG_typedef:
    case TAG_class_type:
    case TAG_structure_type:
    case TAG_union_type:
      // Unlike subroutines, types are not skipped by sibling: the scan steps into their children,
      // so named types nested in them are found too.
      dwarf1_entry_attributes(die);
      if (die.at_name != nullptr)
        dwarf1_add_psymbol(die, objf);
      break;
    case TAG_enumeration_type:
      dwarf1_entry_attributes(die);
      if (die.at_name != nullptr)
        dwarf1_add_psymbol(die, objf);
      // This runs for an unnamed enumeration as well, since its enumerators are still visible
      // names.
      dwarf1_add_enumerator_psymbols(die, objf);
      break;
    default: break;
    }
    pos = next;
  }
}

static void dwarf1_psymtab_to_symtab(partial_symtab *pst);

static void dwarf1_scan_units(objfile *objf, int64_t dbfoff, int64_t lnoffset)
{
  dwarf1_read_state &st = dwarf1_state();
  uint64_t end = st.dbbase.size();
  uint64_t pos = 0;
  while (pos < end) {
    QUIT;
    dwarf1_entry die;
    if (!dwarf1_entry_header(pos, die))
      break;
    // Anything between units is stepped over one entry at a time until the next compile unit.
    if (die.tag != TAG_compile_unit) {
      pos += die.length;
      continue;
    }
    dwarf1_entry_attributes(die);
    // The language has to be set before the unit's entries are scanned, because each partial
    // symbol is added with it.
    dwarf1_set_unit_language(die);
    uint64_t next = dwarf1_next_entry(die, end);
    const char *name = die.at_name != nullptr ? die.at_name : "";
    partial_symtab *pst =
        start_psymtab_common(objf, objf->section_offsets, name, die.at_low_pc,
                             objf->global_psymbols.next, objf->static_psymbols.next);
    pst->texthigh = die.at_high_pc;
    // The record lives on the objfile's obstack, because expansion reads it long after this scan
    // has returned and its buffer has been emptied.
    auto *loc = static_cast<dwarf1_unit_location *>(
        objfile_obstack_alloc(objf, sizeof(dwarf1_unit_location)));
    loc->dbfoff = dbfoff;
    // The unit's position is kept relative to the section, its extent as a length: a unit at 0x120
    // whose successor is at 0x300 gets dbroff 0x120 and dblength 0x1e0.
    loc->dbroff = static_cast<uint32_t>(pos);
    loc->dblength = static_cast<uint32_t>(next - pos);
    // Zero stands for "no line fragment", and expansion tests for exactly that.
    loc->lnfoff = die.has_stmt_list ? lnoffset + die.at_stmt_list : 0;
    pst->read_symtab_private = loc;
    pst->read_symtab = dwarf1_psymtab_to_symtab;

    dwarf1_scan_unit_entries(pos + die.length, next, objf);
    // The unit owns whatever was appended to the shared lists since its start offsets: with
    // globals_offset 10 and the next free slot at index 14, it has 4 globals.
    pst->n_global_syms = static_cast<int>(objf->global_psymbols.next -
                                          (objf->global_psymbols.list + pst->globals_offset));
    pst->n_static_syms = static_cast<int>(objf->static_psymbols.next -
                                          (objf->static_psymbols.list + pst->statics_offset));
    sort_pst_symbols(pst);
    free_named_symtabs(pst->filename);
    pos = next;
  }
}

void dwarf_build_psymtabs(objfile *objf, int mainline, int64_t dbfoff, uint32_t dbfsize,
                          int64_t lnoffset, uint32_t lnsize)
{
  (void)lnsize;
  dwarf1_read_state &st = dwarf1_state();
  start_state(objf);
  current_objfile = objf;
  if (!read_file_range(objf, dbfoff, dbfsize, st.dbbase)) {
    // error() does not return, so the shared state is put back first.
    st.dbbase.clear();
    current_objfile = nullptr;
    error("can't read DWARF data from '%s'", objf->name);
  }
  // The buffer holds the section from its beginning, so section offsets and buffer positions are
  // the same during the scan.
  st.dbroff = 0;
  // The lists are created afresh for the main file or when neither exists; otherwise new symbols
  // are appended to those already there.
  if (mainline || (objf->global_psymbols.size == 0 && objf->static_psymbols.size == 0))
    init_psymbol_list(objf, 1024);
  st.baseaddr = section0_offset(objf->section_offsets, objf);
  dwarf1_scan_units(objf, dbfoff, lnoffset);
  st.dbbase = {};
  current_objfile = nullptr;
}

// ---------------------------------------------------------------------------
// Expansion.

static void dwarf1_read_unit_symtab(partial_symtab *pst)
{
  dwarf1_read_state &st = dwarf1_state();
  auto *loc = static_cast<dwarf1_unit_location *>(pst->read_symtab_private);
  objfile *objf = pst->objfile;
  start_state(objf);
  current_objfile = objf;
  st.diecount = 0;
  st.list_in_scope = &file_symbols;
  // Only this unit's bytes are loaded, not the whole section. Setting dbroff to the unit's section
  // offset keeps references usable: with dbroff 0x120, a reference to 0x150 is position 0x30 in
  // the buffer.
  if (!read_file_range(objf, loc->dbfoff + loc->dbroff, loc->dblength, st.dbbase))
    error("can't read DWARF data");
  st.dbroff = loc->dbroff;
  st.baseaddr = section0_offset(pst->section_offsets, objf);
  st.lnbase.clear();
  if (loc->lnfoff != 0) {
    std::vector<unsigned char> lenbuf;
    if (!read_file_range(objf, loc->lnfoff, 4, lenbuf))
      error("can't read DWARF line number table size");
    uint32_t length = byte_reader(lenbuf.data(), 4, st.order).u32();
    // The second read starts at the same offset as the first, so the fragment's length counts its
    // own 4 bytes and lnbase begins with that length word.
    if (!read_file_range(objf, loc->lnfoff, length, st.lnbase))
      error("can't read DWARF line numbers");
  }
  current_subfile = nullptr;
  dwarf1_process_entries(0, st.dbbase.size());
  st.dbbase = {};
  st.lnbase = {};
  st.utypes = {};
  // The head of the objfile's list is taken as the symtab just built, so this must directly follow
  // the processing of the entries.
  pst->symtab = objf->symtabs;
  current_objfile = nullptr;
}

static void free_pendings_cleanup(void *)
{
  really_free_pendings(nullptr);
}

static void dwarf1_expand_psymtab(partial_symtab *pst)
{
  // Dependencies are expanded first, depth first, and those already read are passed over. The
  // readin mark is set last, so a unit whose reading ends in error() is not marked as read.
  if (pst->readin)
    return;
  for (int i = 0; i < pst->number_of_dependencies; i++) {
    partial_symtab *dep = pst->dependencies[i];
    if (dep->readin)
      continue;
    announce_dependency_read(dep);
    dwarf1_expand_psymtab(dep);
  }
  auto *loc = static_cast<dwarf1_unit_location *>(pst->read_symtab_private);
  if (loc->dblength != 0) {
    buildsym_init();
    // Registered before reading starts, so the pending symbol lists are released both by
    // do_cleanups below and when error() leaves the function early.
    cleanup *old = make_cleanup(free_pendings_cleanup, nullptr);
    dwarf1_read_unit_symtab(pst);
    if (info_verbose) {
      printf_filtered("%d DIE's, sorting...", dwarf1_state().diecount);
      wrap_here("");
      kiv_flush(kiv_stdout);
    }
    do_cleanups(old);
  }
  pst->readin = 1;
}

static void dwarf1_psymtab_to_symtab(partial_symtab *pst)
{
  if (pst->readin) {
    warning("psymtab for %s already read in.  Shouldn't happen.", pst->filename);
    return;
  }
  auto *loc = static_cast<dwarf1_unit_location *>(pst->read_symtab_private);
  // A unit with no bytes and no dependencies has nothing to expand; it returns without being
  // marked as read.
  if (loc->dblength == 0 && pst->number_of_dependencies == 0)
    return;
  if (info_verbose) {
    printf_filtered("Reading in symbols for %s...", pst->filename);
    kiv_flush(kiv_stdout);
  }
  dwarf1_expand_psymtab(pst);
  if (info_verbose)
    printf_filtered("done.\n");
}
