// The first stage of the mdebug reader: minimal symbols from the external
// symbols, one partial symtab per file descriptor with the names of its
// procedures, variables, types and enumerators, and the dependencies
// between the files.  Expansion is mdebug-symbols.cc.

#include "debugger/symbols/readers/mdebug/mdebugread.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "debugger/base/ui/ui-file.h"
#include "debugger/command/cli/cli-cmds.h"
#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/lang/language.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/mdebug/mdebug-internal.h"
#include "debugger/symbols/readers/stabs/dbxread.h"
#include "debugger/symbols/readers/stabs/stabsread.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "kox/kox.h"

namespace {

// One slot of the file map: the file's partial symtab and its externals.
struct file_slot {
  // Null when end_psymtab returned no table for the file, or when the file has no symbols; nothing
  // can depend on it then.
  partial_symtab *pst = nullptr;
  // A count in the first pass over the externals, then the fill position in the second, after
  // which it is the count again.
  int n_globals = 0;
  int globals_offset = 0;
};

CORE_ADDR section_offset(objfile *objf, int index, const char *what)
{
  return mdebug_section_offset(objf, index, what);
}

CORE_ADDR text_offset(objfile *objf)
{
  return section_offset(objf, objf->sect_index_text, "sect_index_text not initialized");
}
CORE_ADDR data_offset(objfile *objf)
{
  return section_offset(objf, objf->sect_index_data, "sect_index_data not initialized");
}
CORE_ADDR bss_offset(objfile *objf)
{
  return section_offset(objf, objf->sect_index_bss, "Section index is uninitialized");
}
// The offset of ".sbss", or false when the file has no such section.
bool sbss_offset(objfile *objf, CORE_ADDR *out)
{
  // Looked up by name on each call, and the index is checked against the object file's own offset
  // table before it is used.
  kox_section *s = kox_get_section_by_name(objf->obfd, ".sbss");
  if (s == nullptr || s->index < 0 || s->index >= objf->num_sections)
    return false;
  *out = objf->section_offsets[s->index];
  return true;
}

// An ELF file carrying ".mdebug": its ELF symbol table gives the minimal
// symbols.
bool ecoff_in_elf(objfile *objf)
{
  return objf->obfd->target_vector->flavour == kox_flavour_elf &&
         kox_get_section_by_name(objf->obfd, ".mdebug") != nullptr;
}

// Allocation callback for the code that reads the debug tables: COOKIE is the object file, so the
// tables last as long as it does.
void *pool_alloc(void *cookie, uint64_t size)
{
  return objfile_obstack_alloc(static_cast<objfile *>(cookie), static_cast<size_t>(size));
}

// The minimal symbol of one external symbol.
void record_external_minsym(objfile *objf, const EXTR &ext, const char *name, bool in_elf)
{
  // Turns the storage type and class into a kind and adds the offset of the section to the value.
  // For procedures and globals a missing section is an error, while a label in one is quietly
  // dropped.
  const SYMR &s = ext.asym;
  CORE_ADDR value = s.value;
  minimal_symbol_kind kind = MSYM_UNKNOWN;
  CORE_ADDR sbss;
  switch (s.st) {
  case stProc:
    kind = MSYM_TEXT;
    value += text_offset(objf);
    break;
  case stStaticProc:
    kind = MSYM_FILE_TEXT;
    value += text_offset(objf);
    break;
  case stGlobal:
    if (sc_is_common(s.sc))
      return; // the value is a size
    if (sc_is_data(s.sc)) {
      kind = MSYM_DATA;
      value += data_offset(objf);
    } else if (s.sc == scBss) {
      kind = MSYM_BSS;
      value += bss_offset(objf);
    } else if (s.sc == scSBss) {
      kind = MSYM_BSS;
      if (!sbss_offset(objf, &sbss))
        error("Section index is uninitialized [in module %s]", objf->name);
      value += sbss;
    } else {
      kind = MSYM_ABS;
    }
    break;
  case stLabel:
    if (sc_is_text(s.sc)) {
      if (objf->sect_index_text < 0)
        return;
      kind = MSYM_FILE_TEXT;
      value += text_offset(objf);
    } else if (sc_is_data(s.sc)) {
      if (objf->sect_index_data < 0)
        return;
      kind = MSYM_FILE_DATA;
      value += data_offset(objf);
    } else if (s.sc == scBss) {
      if (objf->sect_index_bss < 0)
        return;
      kind = MSYM_FILE_BSS;
      value += bss_offset(objf);
    } else if (s.sc == scSBss) {
      if (!sbss_offset(objf, &sbss))
        return;
      kind = MSYM_FILE_BSS;
      value += sbss;
    } else {
      kind = MSYM_ABS;
    }
    break;
  // Names that begin with a dot are passed over; any other name falls into the complaint below and
  // is recorded with an unknown kind.
  case stLocal:
  case stNil:
    if (name[0] == '.')
      return;
    [[fallthrough]];
  default:
    kind = MSYM_UNKNOWN;
    complaint(&symfile_complaints, "unknown external symbol %s", name);
    break;
  }
  // Tested only here, so the complaints and errors above come for ELF files as well.
  if (!in_elf)
    prim_record_minimal_symbol(name, value, kind, objf);
}

void add_psym(const char *name, int domain, int aclass, psymbol_list *list, long val,
              CORE_ADDR addr, int lang, objfile *objf)
{
  add_psymbol_to_list(name, static_cast<int>(std::strlen(name)), domain, aclass, list, val, addr,
                      lang, objf);
}

} // namespace

// The marker is the name of the second local symbol, so a file with fewer than two has no stabs.
bool mdebug_fdr_has_stabs(const FDR &fh)
{
  SYMR sh;
  if (fh.csym < 2 || !mdebug_get_local_sym(fh, 1, &sh))
    return false;
  const char *name = mdebug_local_string(fh, sh.iss);
  return name != nullptr && std::strcmp(name, "@stabs") == 0;
}

// True for a named aggregate that is defined in no known file. With sym.index 10, the TIR is at
// 10, the relative index at 11 and, behind the escape, the file number at 12, where 0xffffffff
// stands for -1. An entry that cannot be read counts as not opaque.
bool mdebug_opaque_reference_p(const FDR &fh, const SYMR &sym)
{
  if (sym.index == indexNil)
    return false;
  TIR tir;
  if (!mdebug_get_tir(fh.iauxBase, sym.index, fh.fBigendian, &tir))
    return false;
  if (tir.bt != btStruct && tir.bt != btUnion && tir.bt != btEnum)
    return false;
  RNDXR rn;
  if (!mdebug_get_rndx(fh.iauxBase, sym.index + 1, fh.fBigendian, &rn))
    return false;
  return rn.rfd == ST_RFDESCAPE &&
         mdebug_get_aux_number(fh.iauxBase, sym.index + 2, fh.fBigendian) == 0xffffffffu;
}

static void mdebug_read_psymtab(partial_symtab *pst)
{
  if (info_verbose) {
    printf_filtered("Reading in symbols for %s...", pst->filename);
    kiv_flush(kiv_stdout);
  }
  // Set again because expansion runs later than mdebug_build_psymtabs, and this is a global that
  // other readers can set as well.
  next_symbol_text_func = mdebug_next_stab_text;
  mdebug_expand_psymtab(pst);
  scan_file_globals(pst->objfile);
  if (info_verbose)
    printf_filtered("done.\n");
}

// Keeps what the later expansion needs from the reader's current state, which the next call of
// mdebug_build_psymtabs overwrites. F is -1 for a table that stands for no file descriptor. The
// pending list is copied as a pointer, so it has to be allocated before this call or stored
// afterwards.
static mdebug_psymtab_info *new_private(objfile *objf, int f)
{
  mdebug_state &st = mdebug_cur();
  auto *p =
      static_cast<mdebug_psymtab_info *>(objfile_obstack_alloc(objf, sizeof(mdebug_psymtab_info)));
  std::memset(p, 0, sizeof *p);
  p->fdr_index = f;
  p->abfd = st.abfd;
  p->swap = st.swap;
  p->info = st.info;
  p->pending_list = st.pending_list;
  return p;
}

static partial_symtab *mdebug_new_psymtab(const char *name, objfile *objf)
{
  partial_symtab *pst = allocate_psymtab(name, objf);
  pst->section_offsets = objf->section_offsets;
  pst->read_symtab_private = new_private(objf, -1);
  pst->read_symtab = mdebug_read_psymtab;
  return pst;
}

// Enumerators of the enumeration or block whose entry is J.
static void mdebug_enumerator_psymbols(const FDR &fh, int64_t j, const SYMR &block, int lang,
                                       objfile *objf)
{
  SYMR sh;
  if (!mdebug_get_local_sym(fh, j + 1, &sh) || sh.st != stMember)
    return;
  // An stBlock entry does not say whether it is a structure or an enumeration, so the first member
  // decides. It passes with no type, or with a nil or void type without qualifiers; an enumeration
  // type or an index of 0 is accepted only when the block's value is 0. Otherwise the members are
  // fields and give no symbols.
  if (block.st == stBlock) {
    bool ok = sh.index == indexNil || (sh.index == 0 && block.value == 0);
    TIR tir;
    if (!ok && mdebug_get_tir(fh.iauxBase, sh.index, fh.fBigendian, &tir))
      ok = (tir.bt == btNil || tir.bt == btVoid || (tir.bt == btEnum && block.value == 0)) &&
           tir.tq0 == tqNil;
    if (!ok)
      return;
  }
  for (int64_t k = j + 1; mdebug_get_local_sym(fh, k, &sh) && sh.st == stMember; k++)
    add_psym(mdebug_sym_name(&fh, sh), DOMAIN_VAR, LOC_CONSTANT, &objf->static_psymbols, 0, 0, lang,
             objf);
}

// Widens PST's text range by the procedure at ADDR whose stEnd entry is END.
static void widen_text(partial_symtab *pst, const FDR &fh, int64_t end, CORE_ADDR addr,
                       bool relocatable)
{
  // The value of the stEnd entry is the procedure's length. A procedure at 0x2000 with length 0x40
  // raises texthigh to at least 0x2040. If END is not an stEnd entry, the range stays as it is.
  SYMR e;
  if (!mdebug_get_local_sym(fh, end, &e) || e.st != stEnd)
    return;
  // A textlow of 0 means not set yet. In a relocatable file the start chosen by
  // mdebug_build_psymtabs is kept.
  if (!relocatable && (pst->textlow == 0 || addr < pst->textlow))
    pst->textlow = addr;
  if (addr + e.value > pst->texthigh)
    pst->texthigh = addr + e.value;
}

static void scan_native_file(int f, const FDR &fh, partial_symtab *pst, objfile *objf,
                             bool relocatable, const std::vector<EXTR> &ext_tab,
                             const file_slot &slot)
{
  auto *priv = static_cast<mdebug_psymtab_info *>(pst->read_symtab_private);
  int lang = priv->language;
  CORE_ADDR toff = text_offset(objf);
  // Walks only the outermost entries: a procedure or block names the entry behind its end, and the
  // scan jumps there, so locals and members are not seen as symbols of the file. Each such jump
  // has to go forward, or the loop would not end.
  for (int64_t cur = 0; cur < fh.csym;) {
    QUIT;
    SYMR sh;
    if (!mdebug_get_local_sym(fh, cur, &sh))
      break;
    // Symbols without an auxiliary index are passed over, except statics that are not absolute.
    if (ecoff_is_stab(sh.index) || sc_is_undef(sh.sc) || sh.sc == scNil ||
        (sh.index == indexNil && (sh.st != stStatic || sh.sc == scAbs))) {
      cur++;
      continue;
    }
    const char *name = mdebug_sym_name(&fh, sh);
    CORE_ADDR value = sh.value;
    // An stEnd value is a length and not an address, so it gets no offset.
    if ((sh.sc == scText || sh.sc == scRConst) && sh.st != stEnd)
      value += toff;
    else if (sc_is_data(sh.sc))
      value += data_offset(objf);
    else if (sh.sc == scBss || sh.sc == scSBss)
      value += bss_offset(objf);

    switch (sh.st) {
    case stStaticProc:
      prim_record_minimal_symbol_and_info(name, value, MSYM_FILE_TEXT, nullptr,
                                          objf->sect_index_text, nullptr, objf);
      [[fallthrough]];
    case stProc: {
      // The auxiliary entry holds the index just behind the procedure. For a procedure at 5 with
      // 12 in that entry, the stEnd is 11 and the scan goes on at 12.
      if (!mdebug_aux_in_range(fh.iauxBase, sh.index)) {
        complaint(&symfile_complaints, "bad aux index at symbol %s", name);
        cur++;
        continue;
      }
      int64_t end = mdebug_get_aux_number(fh.iauxBase, sh.index, fh.fBigendian);
      if (end <= cur) {
        complaint(&symfile_complaints, "bad proc end in aux found from symbol %s", name);
        // With this value widen_text is given the procedure's own entry, finds no stEnd there and
        // changes nothing.
        end = cur + 1;
      }
      // Only global procedures are held to the text class; the scan then moves on by one entry and
      // not past the body.
      if (sh.st == stProc && sh.sc != scText) {
        cur++;
        continue;
      }
      add_psym(name, DOMAIN_VAR, LOC_FUNCTION_BLOCK,
               sh.st == stProc ? &objf->global_psymbols : &objf->static_psymbols, 0, value, lang,
               objf);
      widen_text(pst, fh, end - 1, value, relocatable);
      cur = end;
      continue;
    }
    case stStatic:
      if (sc_is_data(sh.sc))
        prim_record_minimal_symbol_and_info(name, value, MSYM_FILE_DATA, nullptr,
                                            objf->sect_index_data, nullptr, objf);
      else
        prim_record_minimal_symbol_and_info(name, value, MSYM_FILE_BSS, nullptr,
                                            objf->sect_index_bss, nullptr, objf);
      add_psym(name, DOMAIN_VAR, LOC_STATIC, &objf->static_psymbols, 0, value, lang, objf);
      break;
    case stTypedef:
      // An opaque typedef names a type this file does not define, so listing it would lead lookups
      // to the wrong file.
      if (sh.iss != 0 && !mdebug_opaque_reference_p(fh, sh))
        add_psym(name, DOMAIN_VAR, LOC_TYPE_NAME, &objf->static_psymbols, 0, 0, lang, objf);
      break;
    case stConstant:
      add_psym(name, DOMAIN_VAR, LOC_CONSTANT, &objf->static_psymbols, 0, 0, lang, objf);
      break;
    case stStruct:
    case stUnion:
    case stEnum:
    case stBlock: {
      // SH.index is the entry behind the block. At entry 20 an index of 22 leaves room for nothing
      // but the end at 21, so the block has no members and is no definition worth listing.
      if ((sh.sc == scInfo || sc_is_common(sh.sc)) && sh.iss != 0 &&
          static_cast<int64_t>(sh.index) != cur + 2)
        add_psym(name, DOMAIN_STRUCT, LOC_TYPE_NAME, &objf->static_psymbols, 0, 0, lang, objf);
      // Called for unnamed blocks as well, since the constants of an unnamed enumeration are still
      // visible by name.
      mdebug_enumerator_psymbols(fh, cur, sh, lang, objf);
      int64_t next = sh.index;
      if (next <= cur) {
        complaint(&symfile_complaints, "bad aux index at block symbol %s", name);
        next = cur + 1;
      }
      cur = next;
      continue;
    }
    case stIndirect:
    case stFile:
    case stLabel:
    case stEnd:
    case stLocal: break;
    default:
      complaint(&symfile_complaints, "unknown local symbol %s", name);
      complaint(&symfile_complaints, "with type %d", static_cast<int>(sh.st));
      break;
    }
    cur++;
  }

  // The file's externals.
  priv->extern_tab = nullptr;
  priv->extern_count = slot.n_globals;
  if (slot.n_globals > 0) {
    // Copied to the obstack because EXT_TAB is a local vector of mdebug_build_psymtabs, while the
    // expansion reads these entries later.
    priv->extern_tab =
        static_cast<EXTR *>(objfile_obstack_alloc(objf, slot.n_globals * sizeof(EXTR)));
    std::memcpy(priv->extern_tab, &ext_tab[slot.globals_offset], slot.n_globals * sizeof(EXTR));
  }
  for (int i = 0; i < slot.n_globals; i++) {
    const EXTR &ext = priv->extern_tab[i];
    if (ext.ifd != f)
      internal_error(__FILE__, __LINE__, "failed internal consistency check");
    const SYMR &s = ext.asym;
    if (sc_is_undef(s.sc) || s.sc == scNil)
      continue;
    CORE_ADDR value = s.value;
    if (s.sc == scText || s.sc == scRConst)
      value += toff;
    else if (sc_is_data(s.sc))
      value += data_offset(objf);
    else if (s.sc == scBss || s.sc == scSBss)
      value += bss_offset(objf);
    const char *name = mdebug_sym_name(nullptr, s);
    switch (s.st) {
    // The scan of the local symbols above is what lists the procedures.
    case stNil:
    case stProc:
    case stStaticProc: break;
    case stLabel:
      add_psym(name, DOMAIN_VAR, LOC_CODE_LABEL, &objf->global_psymbols, 0, value, lang, objf);
      break;
    case stGlobal:
      // The value of a common symbol is a size, so there is no address to give here.
      if (!sc_is_common(s.sc))
        add_psym(name, DOMAIN_VAR, LOC_STATIC, &objf->global_psymbols, 0, value, lang, objf);
      break;
    default:
      complaint(&symfile_complaints, "unknown external symbol %s", name);
      add_psym(name, DOMAIN_VAR, LOC_STATIC, &objf->global_psymbols, 0, value, lang, objf);
      break;
    }
  }
}

// Makes sure every file descriptor has been converted and lies inside the
// tables; a file descriptor that does not is damage of the whole file.
static void convert_fdrs(objfile *objf, ecoff_debug_info *info)
{
  mdebug_state &st = mdebug_cur();
  int n = info->symbolic_header.ifdMax;
  // Converted only when the reader of the tables has not done so already. The check below runs in
  // either case.
  if (info->fdr == nullptr && n > 0) {
    auto *fdrs = static_cast<FDR *>(objfile_obstack_alloc(objf, n * sizeof(FDR)));
    for (int i = 0; i < n; i++)
      st.swap->swap_fdr_in(st.abfd, info->external_fdr + i * st.swap->external_fdr_size, &fdrs[i]);
    info->fdr = fdrs;
  }
  for (int i = 0; i < n; i++) {
    const char *why = mdebug_check_fdr(info->fdr[i]);
    if (why != nullptr)
      error("Error reading ECOFF debugging information: file descriptor %d: %s [in module %s]", i,
            why, objf->name);
  }
}

void mdebug_build_psymtabs(objfile *objf, const ecoff_debug_swap *swap, ecoff_debug_info *info)
{
  // The state is filled before anything else because the helpers that read symbols, auxiliary
  // entries and file descriptors take their tables from it and not from parameters.
  mdebug_state &st = mdebug_cur();
  st.abfd = objf->obfd;
  st.swap = swap;
  st.info = info;
  st.objf = objf;
  st.module = objf->name;
  stabsread_new_init();
  buildsym_new_init();
  free_header_files();
  init_header_files();

  const HDRR &hdr = info->symbolic_header;
  int nfd = hdr.ifdMax;
  // Comes before the first use of info->fdr, which may still be null here.
  convert_fdrs(objf, info);

  kox_section *text = kox_get_section_by_name(objf->obfd, ".text");
  bool relocatable = text != nullptr && (text->flags & KOX_SEC_HAS_RELOCS) != 0;

  std::vector<EXTR> ext_tab(hdr.iextMax > 0 ? hdr.iextMax : 0);
  next_symbol_text_func = mdebug_next_stab_text;
  last_source_file = nullptr;

  // Slot 0 of the map is file index -1.
  std::vector<file_slot> fmap(nfd + 1);
  // Shifted by one so that externals without a file, whose ifd is -1, can be counted and stored
  // like the others.
  file_slot *slot = &fmap[1];
  partial_symtab *extra = mdebug_new_psymtab("", objf);
  slot[-1].pst = extra;

  st.pending_list = static_cast<mdebug_pending_type **>(
      objfile_obstack_alloc(objf, (nfd > 0 ? nfd : 1) * sizeof(mdebug_pending_type *)));
  std::memset(st.pending_list, 0, (nfd > 0 ? nfd : 1) * sizeof(mdebug_pending_type *));
  // The extra table was made before the list existed, so it is given the pointer now; tables made
  // further down copy it in new_private.
  static_cast<mdebug_psymtab_info *>(extra->read_symtab_private)->pending_list = st.pending_list;

  std::vector<EXTR> all(ext_tab.size());
  for (size_t i = 0; i < all.size(); i++)
    mdebug_get_ext(static_cast<int64_t>(i), &all[i]);

  // Count each file's externals, then give the files their slices.
  for (const EXTR &e : all)
    if (e.ifd >= -1 && e.ifd < nfd && e.asym.iss >= 0 && e.asym.iss < hdr.issExtMax)
      slot[e.ifd].n_globals++;
  // Turns the counts into starting positions: counts of 2, 3 and 1 for files -1, 0 and 1 give
  // offsets 0, 2 and 5. The counts go back to zero because the next loop uses them as fill
  // positions.
  int offset = 0;
  for (int f = -1; f < nfd; f++) {
    slot[f].globals_offset = offset;
    offset += slot[f].n_globals;
    slot[f].n_globals = 0;
  }

  bool in_elf = ecoff_in_elf(objf);
  for (const EXTR &e : all) {
    // The two tests here have to reject the same externals as the counting loop does; one more
    // accepted here would run into the next file's slice.
    if (e.ifd < -1 || e.ifd >= nfd) {
      complaint(&symfile_complaints, "bad ifd for external symbol: %d (max %ld)", e.ifd,
                static_cast<long>(nfd));
      continue;
    }
    if (e.asym.iss < 0 || e.asym.iss >= hdr.issExtMax) {
      complaint(&symfile_complaints, "bad iss for external symbol: %ld (max %ld)",
                static_cast<long>(e.asym.iss), static_cast<long>(hdr.issExtMax));
      continue;
    }
    file_slot &s = slot[e.ifd];
    ext_tab[s.globals_offset + s.n_globals++] = e;
    // An undefined external keeps its place in the slice but gives no minimal symbol.
    if (sc_is_undef(e.asym.sc) || e.asym.sc == scNil)
      continue;
    record_external_minsym(objf, e, info->ssext + e.asym.iss, in_elf);
  }

  int prev_language = language_unknown;
  // Not asked for when there are no files, since a missing text section is an error.
  CORE_ADDR toff = nfd > 0 ? text_offset(objf) : 0;
  for (int f = 0; f < nfd; f++) {
    const FDR &fh = info->fdr[f];
    if (fh.csym <= 0)
      continue;
    CORE_ADDR textlow = 0;
    // Without procedures the start stays 0. In a file that is not relocatable an address of 0
    // stays 0 too, so that widen_text can still take it as not set.
    if (fh.cpd != 0)
      textlow = fh.adr + ((relocatable || fh.adr != 0) ? toff : 0);
    // The current ends of the two symbol lists are noted as the start of this table's share, so
    // its symbols have to be added before the next table is started.
    partial_symtab *pst =
        start_psymtab_common(objf, objf->section_offsets, mdebug_fdr_name(fh), textlow,
                             objf->global_psymbols.next, objf->static_psymbols.next);
    auto *priv = new_private(objf, f);
    pst->read_symtab_private = priv;
    pst->read_symtab = mdebug_read_psymtab;
    // The range starts empty and grows as procedures are found.
    pst->texthigh = pst->textlow;

    int lang = fh.lang == langCplusplusV2 ? language_cplus
                                          : deduce_language_from_filename(mdebug_fdr_name(fh));
    // A name that says nothing about the language takes that of the file before it.
    if (lang == language_unknown)
      lang = prev_language;
    prev_language = lang;
    priv->language = lang;

    int textlow_not_set = 0;
    std::vector<std::string> includes;
    if (mdebug_fdr_has_stabs(fh)) {
      processing_tzo_compilation = 2;
      mdebug_scan_stabs_file(f, fh, pst, objf, relocatable, textlow_not_set, includes);
    } else {
      processing_tzo_compilation = 0;
      scan_native_file(f, fh, pst, objf, relocatable, ext_tab, slot[f]);
    }
    // These pointers reach into the strings of INCLUDES, so they are collected after the scan has
    // finished adding to it, and INCLUDES has to live until end_psymtab returns.
    std::vector<char *> include_names;
    for (std::string &name : includes)
      include_names.push_back(name.data());
    partial_symtab *kept =
        end_psymtab(pst, include_names.data(), static_cast<int>(include_names.size()), -1,
                    pst->texthigh, nullptr, 0, textlow_not_set);
    slot[f].pst = kept;

    // A table that starts inside another's range and reaches past it means
    // the functions are not in file order.
    if (kept != nullptr && kept->textlow != 0 && !(objf->flags & OBJF_REORDERED)) {
      // With an existing table at 0x1000 to 0x2000, a new one at 0x1800 to 0x2400 sets the flag,
      // while one at 0x1800 to 0x1c00 lies wholly inside and does not. Once set, the flag ends the
      // search for all later files.
      for (partial_symtab *p = objf->psymtabs; p != nullptr; p = p->next) {
        if (p != kept && kept->textlow >= p->textlow && kept->textlow < p->texthigh &&
            kept->texthigh > p->texthigh) {
          objf->flags |= OBJF_REORDERED;
          break;
        }
      }
    }
  }

  // Dependencies: relative file entries 1.. name the files this one uses.
  for (int f = 0; f < nfd; f++) {
    const FDR &fh = info->fdr[f];
    partial_symtab *pst = slot[f].pst;
    // Without a relative file table the entries are file numbers
    // themselves: none past the last file can name one.
    int crfd = fh.rfdBase == 0 ? std::min(fh.crfd, nfd + 1) : fh.crfd;
    if (pst == nullptr || crfd <= 1)
      continue;
    // Room for the largest possible number; bad numbers, the file itself and files without a table
    // are left out, so N can be smaller.
    auto **deps = static_cast<partial_symtab **>(
        objfile_obstack_alloc(objf, (crfd - 1) * sizeof(partial_symtab *)));
    int n = 0;
    for (int r = 1; r < crfd; r++) {
      int64_t raw;
      int dep = mdebug_file_of_rfd(f, r, &raw);
      if (dep < 0 || dep >= nfd) {
        complaint(&symfile_complaints, "bad file number %ld", static_cast<long>(raw));
        continue;
      }
      if (dep == f || slot[dep].pst == nullptr)
        continue;
      deps[n++] = slot[dep].pst;
    }
    pst->dependencies = deps;
    pst->number_of_dependencies = n;
  }

  // A stripped file ends with no partial symtab at all.
  if (objf->psymtabs != nullptr && objf->psymtabs->next == nullptr &&
      objf->psymtabs->number_of_dependencies == 0 && objf->psymtabs->n_global_syms == 0 &&
      objf->psymtabs->n_static_syms == 0)
    objf->psymtabs = nullptr;
}

void elfmdebug_build_psymtabs(objfile *objf, const ecoff_debug_swap *swap, kox_section *sec)
{
  // A collection the caller has installed already is freed before this one
  // starts, rather than dropped.
  do_cleanups(make_cleanup_discard_minimal_symbols());
  init_minimal_symbol_collection();
  // Throws the collection away if an error leaves this function early. On the normal path it runs
  // at the end, after the symbols have been installed.
  cleanup *back_to = make_cleanup_discard_minimal_symbols();
  // Lives on the obstack because the private data of each partial symtab keeps a pointer to it for
  // the expansion.
  auto *info =
      static_cast<ecoff_debug_info *>(objfile_obstack_alloc(objf, sizeof(ecoff_debug_info)));
  std::memset(info, 0, sizeof *info);
  // The callback and its cookie have to be in place before read_debug_info is called.
  info->alloc = pool_alloc;
  info->alloc_cookie = objf;
  if (!swap->read_debug_info(objf->obfd, sec, info))
    error("Error reading ECOFF debugging information: %s", kox_errmsg(kox_get_error()));
  mdebug_build_psymtabs(objf, swap, info);
  // Needed even though ELF externals are not recorded: scan_native_file still adds static
  // procedures and static data.
  install_minimal_symbols(objf);
  do_cleanups(back_to);
}

CORE_ADDR mdebug_section_offset(objfile *objf, int index, const char *what)
{
  // A file without the section (hostile input) is an error naming it.
  if (index < 0 || index >= objf->num_sections)
    error("%s [in module %s]", what, objf->name);
  return objf->section_offsets[index];
}

// Chosen by the byte order of the target alone; the table decides how the external records are
// converted.
const ecoff_debug_swap *elf_mdebug_swap_table(const kox *abfd)
{
  return abfd->target_vector->byteorder == KOX_ENDIAN_BIG ? &ecoff_swap_big : &ecoff_swap_little;
}

// The symbol's value bytes hold a pointer to the procedure's record. DELTA is added to the address
// in place, so the call must be made once for each move; a symbol without a record is left alone.
void ecoff_relocate_efi(symbol *sym, CORE_ADDR delta)
{
  auto *pinfo = reinterpret_cast<mdebug_proc_info *>(SYMBOL_VALUE_BYTES(sym));
  if (pinfo != nullptr)
    pinfo->pdr.adr += delta;
}

void _initialize_mdebugread(void)
{
  mdebug_make_types();
}
