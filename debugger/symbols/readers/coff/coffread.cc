// The COFF reader: one pass over the symbol table makes the minimal
// symbols and the full symbol tables together (COFF symbols are not read
// through partial symbol tables).  ".file" entries open the symtab of each
// source file, ".bf"/".ef" pairs bracket a function and its line numbers,
// ".bb"/".eb" pairs its inner blocks.

#include "debugger/symbols/readers/coff/coffread.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "debugger/base/kivarch.h"
#include "debugger/symbols/buildsym.h"
#include "debugger/symbols/complaints.h"
#include "debugger/symbols/minsyms.h"
#include "debugger/symbols/objfiles.h"
#include "debugger/symbols/readers/coff/coff-internal.h"
#include "debugger/symbols/readers/coff/coff-pe-read.h"
#include "debugger/symbols/readers/dwarf2/dwarf2read.h"
#include "debugger/symbols/readers/stabs/dbxread.h"
#include "debugger/symbols/readers/stabs/stabsread.h"
#include "debugger/symbols/symfile.h"
#include "debugger/symbols/symtab.h"
#include "kox/kox.h"
#include "utility/byte-reader.h"

bool coff_file_is_pe_image(kox *abfd)
{
  unsigned char dos[0x40];
  if (kox_get_size(abfd) < sizeof dos || kox_seek(abfd, 0, SEEK_SET) != 0 ||
      kox_bread(dos, sizeof dos, abfd) != sizeof dos)
    return false;
  byte_reader r(dos, sizeof dos, byte_order::little);
  if (dos[0] != 'M' || dos[1] != 'Z')
    return false;
  uint32_t at = r.u32_at(0x3c);
  unsigned char sig[4];
  if (static_cast<uint64_t>(at) + 4 > kox_get_size(abfd) || kox_seek(abfd, at, SEEK_SET) != 0 ||
      kox_bread(sig, 4, abfd) != 4)
    return false;
  return std::memcmp(sig, "PE\0\0", 4) == 0;
}

// ---------------------------------------------------------------------------
// The symtab of one source file.

static void coff_begin_file_symtab(coff_read_state &st, const std::string &name)
{
  // A file without a ".text" entry (one that declares types only) covers
  // no code: it must not take the range of the file before it.
  st.file_start = st.file_end = 0;
  start_symtab(objfile_obstack_savestring(st.objf, name.data(), name.size()), nullptr, 0);
  record_debugformat("COFF");
}

static void coff_set_file_range(coff_read_state &st, const std::string &name, CORE_ADDR start,
                                CORE_ADDR size)
{
  last_source_file = objfile_obstack_savestring(st.objf, name.data(), name.size());
  st.file_start = start;
  st.file_end = start + size;
}

static void coff_close_file_symtab(coff_read_state &st)
{
  // Scopes left open by a missing ".ef" or ".eb" end with the file.
  while (context_stack_depth > 0) {
    context_stack_entry *ctx = pop_context();
    CORE_ADDR end = st.file_end > ctx->start_addr ? st.file_end : ctx->start_addr;
    finish_block(ctx->name, &local_symbols, ctx->old_blocks, ctx->start_addr, end, st.objf);
    local_symbols = ctx->locals;
  }
  within_function = 0;
  last_source_start_addr = st.file_start;
  symtab *s = end_symtab(st.file_end, st.objf, st.objf->sect_index_text);
  if (s != nullptr)
    free_named_symtabs(s->filename);
  last_source_file = nullptr;
  // Every scope is closed above, so each function has its block; should
  // one still have none, it becomes a static of function type at its
  // address, since a function symbol without a block would be followed by
  // every lookup that reaches it.
  for (const auto &[fn, start] : st.function_symbols)
    if (SYMBOL_BLOCK_VALUE(fn) == nullptr) {
      fn->ginfo.aclass = LOC_STATIC;
      fn->ginfo.value.address = start;
    }
  st.function_symbols.clear();
}

// ---------------------------------------------------------------------------
// Entry kinds of the walk.

static bool is_external_class(int sclass)
{
  return sclass == C_EXT || sclass == C_THUMBEXT || sclass == C_THUMBEXTFUNC;
}

// External and static entries: a minimal symbol, and a full one when the
// entry carries a type.
static void coff_external_or_static(coff_read_state &st, coff_entry &cs, coff_decoded_aux &aux)
{
  objfile *objf = st.objf;
  CORE_ADDR addr;
  int sec;
  minimal_symbol_kind kind;
  if (cs.secnum == 0) {
    // An undefined entry: no target of this system resolves names, so
    // the entry is dropped.
    return;
  }
  if (cs.secnum == -1) {
    kind = MSYM_ABS;
    addr = cs.value;
    sec = coff_symbol_section_index(st, cs);
  } else {
    sec = coff_symbol_section_index(st, cs);
    addr = cs.value;
    if (is_external_class(cs.sclass) || (cs.sclass == C_STAT && st.pe)) {
      if (sec == -1)
        internal_error(__FILE__, __LINE__, "Section index is uninitialized");
      addr += coff_section_offset(st, sec);
    }
    bool ext = is_external_class(cs.sclass);
    if (sec == objf->sect_index_text) {
      kind = ext ? MSYM_TEXT : MSYM_FILE_TEXT;
      addr = kivarch_smash_text_address(current_kivarch, addr);
    } else if (sec == objf->sect_index_data || sec == objf->sect_index_bss) {
      kind = cs.sclass == C_EXT || cs.sclass == C_THUMBEXT ? MSYM_DATA : MSYM_FILE_DATA;
    } else {
      kind = MSYM_UNKNOWN;
    }
  }
  if (cs.name[0] != '@') {
    minimal_symbol *msym = prim_record_minimal_symbol_and_info(cs.name.c_str(), addr, kind, nullptr,
                                                               sec, nullptr, objf);
    if (msym != nullptr)
      kivarch_coff_make_msymbol_special(current_kivarch, cs.sclass, msym);
  }
  if (cs.type != 0) {
    symbol *sym = coff_make_symbol(st, cs, aux);
    SYMBOL_VALUE(sym) = static_cast<long>(addr);
    sym->ginfo.section = static_cast<int16_t>(sec);
  }
}

static const char *const dropped_label_prefixes[] = {"LI%",  "LF%",  "LC%",  "LP%",
                                                     "LPB%", "LBB%", "LBE%", "LPBX%"};

// Static entries: section entries give the range of the current source
// file, compiler labels are dropped, the rest are external-or-static.
static void coff_static_entry(coff_read_state &st, coff_entry &cs, coff_decoded_aux &aux)
{
  if (cs.name[0] == '.') {
    if (cs.name == ".text") {
      if (st.in_source_file)
        coff_set_file_range(st, st.current_file, cs.value + coff_text_offset(st), aux.scn_length);
      st.in_source_file = false;
    }
    return;
  }
  if (cs.type == 0)
    for (const char *prefix : dropped_label_prefixes)
      if (cs.name.compare(0, std::strlen(prefix), prefix) == 0)
        return;
  coff_external_or_static(st, cs, aux);
}

static void coff_function_bracket(coff_read_state &st, coff_entry &cs, coff_decoded_aux &aux)
{
  if (cs.name == ".bf") {
    within_function = 1;
    if (cs.numaux != 1)
      complaint(&symfile_complaints, "`.bf' symbol %d has no aux entry", cs.symnum);
    st.fcn_first_line = aux.line_number;
    st.fcn_first_line_addr = cs.value;
    st.block_depth = 0;
    context_stack_entry *ctx = push_context(0, st.fcn_start);
    coff_decoded_aux fcn_aux = st.fcn_aux;
    ctx->name = coff_make_symbol(st, st.fcn_entry, fcn_aux);
    if (SYMBOL_CLASS(ctx->name) == LOC_FUNCTION_BLOCK) {
      // The block comes with the ".ef"; until then the address is kept
      // apart.
      st.function_symbols.emplace_back(ctx->name, static_cast<CORE_ADDR>(SYMBOL_VALUE(ctx->name)));
      SYMBOL_BLOCK_VALUE(ctx->name) = nullptr;
    }
    return;
  }
  if (cs.name != ".ef")
    return;
  if (!within_function)
    error("Bad coff function information\n");
  if (context_stack_depth <= 0) {
    complaint(&symfile_complaints,
              "`.ef' symbol without matching `.bf' symbol ignored starting at symnum %d",
              cs.symnum);
    within_function = 0;
    return;
  }
  context_stack_entry *ctx = pop_context();
  if (context_stack_depth > 0 || ctx == nullptr) {
    complaint(&symfile_complaints, "Unmatched .ef symbol(s) ignored starting at symnum %d",
              cs.symnum);
    // The scope it closes still becomes a block, so that a function's
    // symbol never goes without one.
    if (ctx != nullptr) {
      finish_block(ctx->name, &local_symbols, ctx->old_blocks, ctx->start_addr,
                   st.fcn_entry.value + st.fcn_aux.total_size + coff_text_offset(st), st.objf);
      local_symbols = ctx->locals;
    }
    within_function = 0;
    return;
  }
  int last_line;
  if (cs.numaux == 1) {
    last_line = aux.line_number;
  } else {
    complaint(&symfile_complaints, "`.ef' symbol %d has no aux entry", cs.symnum);
    last_line = 0x7fffffff;
  }
  if (last_line == 1)
    record_line(current_subfile, st.fcn_first_line, st.fcn_first_line_addr);
  else
    coff_record_function_lines(st, st.fcn_line_ptr, st.fcn_first_line, last_line);
  finish_block(ctx->name, &local_symbols, ctx->old_blocks, ctx->start_addr,
               st.fcn_entry.value + st.fcn_aux.total_size + coff_text_offset(st), st.objf);
  within_function = 0;
}

static void coff_block_bracket(coff_read_state &st, coff_entry &cs)
{
  if (cs.name == ".bb") {
    push_context(++st.block_depth, cs.value + coff_text_offset(st));
    return;
  }
  if (cs.name != ".eb")
    return;
  // A function's own context (the one with a name) only its ".ef" closes.
  if (context_stack_depth <= 0 || (within_function && st.block_depth <= 0) ||
      context_stack[context_stack_depth - 1].name != nullptr) {
    complaint(&symfile_complaints,
              "`.eb' symbol without matching `.bb' symbol ignored starting at symnum %d",
              cs.symnum);
    return;
  }
  context_stack_entry *ctx = pop_context();
  if (st.block_depth-- != ctx->depth) {
    complaint(&symfile_complaints, "Mismatched .eb symbol ignored starting at symnum %d",
              st.symnum);
    return;
  }
  if (local_symbols != nullptr && context_stack_depth > 0)
    finish_block(nullptr, &local_symbols, ctx->old_blocks, ctx->start_addr,
                 cs.value + coff_text_offset(st), st.objf);
  local_symbols = ctx->locals;
}

static void coff_dispatch_entry(coff_read_state &st, coff_entry &cs, coff_decoded_aux &aux)
{
  switch (cs.sclass) {
  case C_EXTDEF:
  case C_ULABEL:
  case C_USTATIC:
  case C_LINE:
  case C_ALIAS:
  case C_HIDDEN:
  case C_EFCN: complaint(&symfile_complaints, "Bad n_sclass for symbol %s", cs.name.c_str()); break;
  case C_FILE:
    st.next_file_symnum = static_cast<int>(cs.value);
    st.current_file = cs.numaux > 0 ? coff_aux_file_name(st, aux) : std::string();
    if (last_source_file != nullptr) {
      coff_close_file_symtab(st);
      coff_begin_file_symtab(st, st.current_file);
    }
    st.in_source_file = true;
    break;
  case C_LABEL:
    if (within_function)
      break;
    coff_static_entry(st, cs, aux);
    break;
  case C_STAT:
  case C_THUMBSTAT:
  case C_THUMBLABEL:
  case C_THUMBSTATFUNC: coff_static_entry(st, cs, aux); break;
  case C_EXT:
  case C_THUMBEXT:
  case C_THUMBEXTFUNC: coff_external_or_static(st, cs, aux); break;
  case C_FCN: coff_function_bracket(st, cs, aux); break;
  case C_BLOCK: coff_block_bracket(st, cs); break;
  default: coff_make_symbol(st, cs, aux); break;
  }
}

static void coff_walk_symbol_table(coff_read_state &st)
{
  objfile *objf = st.objf;
  current_objfile = objf;
  last_source_file = nullptr;
  for (auto &chain : st.opaque_chains)
    chain.clear();
  st.type_vector.assign(160, nullptr);
  coff_begin_file_symtab(st, "");
  st.symnum = 0;

  coff_entry cs;
  coff_decoded_aux aux;
  while (static_cast<uint32_t>(st.symnum) < st.symbol_count) {
    QUIT;
    coff_next_entry(st, cs, aux);

    // Everything after the last file's entries is global.
    if (cs.symnum == st.next_file_symnum && cs.sclass != C_FILE) {
      if (last_source_file != nullptr)
        coff_close_file_symtab(st);
      coff_begin_file_symtab(st, "_globals_");
      coff_set_file_range(st, "_globals_", 0, 0);
    }
    // A file that declares types only.
    if (last_source_file == nullptr && cs.type != 0 && cs.secnum == -2)
      coff_set_file_range(st, st.current_file, 0, 0);

    if (coff_is_function(st, cs.type) && cs.sclass != C_TPDEF) {
      if (cs.name[0] != '@')
        prim_record_minimal_symbol(cs.name.c_str(), cs.value + coff_text_offset(st), MSYM_TEXT,
                                   objf);
      st.fcn_entry = cs;
      st.fcn_aux = aux;
      st.fcn_start = cs.value;
      st.fcn_line_ptr = aux.line_pointer;
      continue;
    }
    coff_dispatch_entry(st, cs, aux);
  }

  if (st.symbol_count == 0 && st.pe)
    read_pe_exported_syms(objf);
  if (last_source_file != nullptr)
    coff_close_file_symtab(st);
  for (symtab *s = objf->symtabs; s != nullptr; s = s->next)
    coff_fix_opaque_types(st, s);
  current_objfile = nullptr;
}

// ---------------------------------------------------------------------------
// The reader record.

void coff_reader_new_init(objfile *)
{
}

void coff_reader_init(objfile *objf)
{
  objf->flags |= OBJF_REORDERED;
  init_entry_point_info(objf);
}

static void free_pendings_cleanup(void *)
{
  really_free_pendings(nullptr);
}

void coff_reader_read(objfile *objf, int mainline)
{
  coff_read_state &st = coff_state();
  st = coff_read_state{};
  st.objf = objf;
  st.abfd = objf->obfd;
  st.file_name = objf->name;
  const coff_file_record *cf = coff_data(st.abfd);
  st.symbol_count = cf->raw_entry_count;
  st.symesz = cf->symbol_entry_size;
  st.auxesz = cf->aux_entry_size;
  st.linesz = cf->line_entry_size;
  st.base_mask = cf->base_type_mask;
  st.base_shift = cf->base_type_shift;
  st.derived_mask = cf->derived_type_mask;
  st.derived_shift = cf->derived_type_shift;
  st.pe = coff_file_is_pe_image(st.abfd);

  if (st.symbol_count > 0) {
    int64_t start = 0, end = 0;
    coff_scan_line_range(st, start, end);
    coff_load_line_table(st, start, end > start ? static_cast<uint64_t>(end - start) : 0);
  }
  int64_t symtab_offset = cf->symbol_table_position;
  coff_load_symbol_table(st, symtab_offset);
  if (st.symbol_count > 0)
    coff_load_string_table(st, symtab_offset + static_cast<int64_t>(st.symbol_count) * st.symesz);

  init_minimal_symbol_collection();
  cleanup *back_to = make_cleanup_discard_minimal_symbols();
  buildsym_init();
  make_cleanup(free_pendings_cleanup, nullptr);
  coff_walk_symbol_table(st);
  install_minimal_symbols(objf);
  do_cleanups(back_to);

  if (mainline)
    init_psymbol_list(objf, 0);

  // The text range, and the stab sections (".stab", ".stab1", ...) in
  // section order with their one string section.
  CORE_ADDR text_addr = 0;
  uint64_t text_size = 0;
  std::vector<kox_section *> stabsects;
  kox_section *stabstr = nullptr;
  for (kox_section *s = st.abfd->sections; s != nullptr; s = s->next) {
    const char *n = s->name;
    if (std::strcmp(n, ".text") == 0) {
      text_addr = static_cast<CORE_ADDR>(s->vma);
      text_size += s->size;
    } else if (std::strncmp(n, ".text", 5) == 0) {
      text_size += s->size;
    } else if (std::strcmp(n, ".stabstr") == 0) {
      stabstr = s;
    } else if (symfile_stab_section_name_p(n)) {
      stabsects.push_back(s);
    }
  }
  if (!stabsects.empty()) {
    if (stabstr == nullptr)
      error("The debugging information in `%s' is corrupted.\nThe file has a `.stabs' section, "
            "but no `.stabstr' section.",
            objf->name);
    if (stabstr->size > UINT32_MAX || text_size > UINT32_MAX)
      error("\"%s\": the stab string section is too large", objf->name);
    coffstab_build_psymtabs(objf, 0, text_addr, static_cast<uint32_t>(text_size), stabsects,
                            stabstr->file_offset, static_cast<uint32_t>(stabstr->size));
  }

  if (dwarf2_has_info(objf))
    dwarf2_build_psymtabs(objf, 0);

  // The tables of this read are not needed any more.
  st.symbols = {};
  st.strings = {};
  st.lines = {};
}

void coff_reader_finish(objfile *objf)
{
  stabs_free_objfile_info(objf);
  stabsread_clear_cache();
}

static symtab_fns coff_reader_fns = {
    kox_flavour_coff,   coff_reader_new_init,    coff_reader_init, coff_reader_read,
    coff_reader_finish, default_symfile_offsets, nullptr,
};

void _initialize_coffread(void)
{
  add_symtab_fns(&coff_reader_fns);
}
